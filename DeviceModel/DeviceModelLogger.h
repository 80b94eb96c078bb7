// IDeviceModelLogger / CDeviceModelLogger: the device model's log channel. Its entries go to the
// framework log with the context ">>DeviceModel<<" and an empty location.
#pragma once

#include "platform/com/Bstr.h"

class IDeviceModelLogger {
 public:
  virtual ~IDeviceModelLogger() = default;
  // Level codes: 0 error, 1 warning, 2 information, any other value trace.
  virtual void Log(LONG levelCode, const _bstr_t& message, const _bstr_t& extra) = 0;
  // Log (2, message, extra).
  virtual void LogInfo(const _bstr_t& message, const _bstr_t& extra) = 0;
};

class CDeviceModelLogger : public IDeviceModelLogger {
 public:
  // The level codes of the channel.
  static constexpr LONG kError = 0;
  static constexpr LONG kWarning = 1;
  static constexpr LONG kInfo = 2;

  // Logs "Device Model Logger created.".
  CDeviceModelLogger();
  // Logs "Device Model Logger terminated."; a failure to log is dropped.
  ~CDeviceModelLogger() override;
  CDeviceModelLogger(const CDeviceModelLogger&) = delete;
  CDeviceModelLogger& operator=(const CDeviceModelLogger&) = delete;

  // One framework entry at level 1, 2, 3 for the codes 0, 1, 2 and at level 4 for any other code;
  // whether it is written is the framework logger's decision.
  void Log(LONG levelCode, const _bstr_t& message, const _bstr_t& extra) override;
  void LogInfo(const _bstr_t& message, const _bstr_t& extra) override;
};
