/*
 * Forwards the device model's entries to the framework log, turning the channel's own level codes
 * into framework levels and adding a fixed context; the logger object also logs its own creation
 * and end.
 */
#include "DeviceModel/DeviceModelLogger.h"

#include "foundation/Logger.h"

namespace {
constexpr const wchar_t* kContext = L">>DeviceModel<<";

LONG FrameworkLevel(LONG levelCode) {
  switch (levelCode) {
    case CDeviceModelLogger::kError:
      return LOG_LEVEL_ERROR;
    case CDeviceModelLogger::kWarning:
      return LOG_LEVEL_WARNING;
    case CDeviceModelLogger::kInfo:
      return LOG_LEVEL_INFO;
    default:
      // A code outside 0 to 2, such as 7 or -1, is logged as trace and not refused.
      return LOG_LEVEL_TRACE;
  }
}
}  // namespace

CDeviceModelLogger::CDeviceModelLogger() { LogInfo(L"Device Model Logger created.", L""); }

CDeviceModelLogger::~CDeviceModelLogger() {
  try {
    LogInfo(L"Device Model Logger terminated.", L"");
  } catch (...) {
    // Nothing may leave the destructor; the entry is lost.
  }
}

void CDeviceModelLogger::Log(LONG levelCode, const _bstr_t& message, const _bstr_t& extra) {
  GetLogger()->Log(FrameworkLevel(levelCode), kContext, L"", message, extra);
}

void CDeviceModelLogger::LogInfo(const _bstr_t& message, const _bstr_t& extra) { Log(kInfo, message, extra); }
