/*
 * Checks whether the connected device is the expected one by comparing two identity bytes of its
 * command 0 reply with stored codes. The check takes the HART access, connects if needed, fetches
 * the reply as hexadecimal text and compares it, all in one translated block, so an exception at
 * any step becomes a logged error and a false result. The expected codes start at zero and must be
 * set before the check.
 */
#include "DeviceModel/HARTIdentificationService.h"

#include "DeviceModel/AutoHARTAccessRelease.h"
#include "communication/HART/HartAccessSynchron.h"
#include "foundation/BaseException.h"
#include "foundation/BinaryData.h"
#include "foundation/CatchCascade.h"
#include "foundation/LanguageSupport.h"
#include "platform/com/Format.h"

namespace {

const char kSourceFile[] = ".\\HARTIdentificationService";
constexpr DWORD kAccessTimeoutMs = 10000;

}  // namespace

CHARTIdentificationService::CHARTIdentificationService(CHartAccessSynchron* access)
    : m_HartAccess(access), m_ErrorText(GetText(L"ERROR_IDENTIFICATION")) {}

CHARTIdentificationService::~CHARTIdentificationService() = default;

void CHARTIdentificationService::SetExpectedIdentity(BYTE manufacturer, BYTE deviceType, BYTE thirdByte) {
  m_ExpectedManufacturer = manufacturer;
  m_ExpectedDeviceType = deviceType;
  m_ThirdIdentityByte = thirdByte;
}

bool CHARTIdentificationService::IsExpectedDeviceTypeConnected() {
  bool result = false;
  const CBaseException error =
      TryAndTranslate(CODE_LOCATION(L"CHARTIdentificationService::IsExpectedDeviceTypeConnected", kSourceFile), [&] {
        if (!m_HartAccess) throw CBaseException(L"", 0x200, L"No HART access object");
        // The guard lives to the end of the lambda, so it spans the connect, the exchange and the
        // comparison.
        CAutoHARTAccessRelease access(m_HartAccess, kAccessTimeoutMs);
        if (!m_HartAccess->IsConnected()) m_HartAccess->ConnectWithStoredParameters();
        const _bstr_t reply = PerformDataExchange();
        result = CheckCommand0Reply(reply);
      });
  if (error.IsSet()) {
    LogException(L"", error);
    result = false;
  }
  return result;
}

_bstr_t CHARTIdentificationService::PerformDataExchange() {
  try {
    HartResponseStatus status;
    return m_HartAccess->DataExchange(0, status, L"");
  } catch (...) {
    // Set before rethrowing, because the caller only logs the exception; otherwise GetErrorText
    // would still return the earlier text.
    m_ErrorText = GetText(L"ERROR_READING_COMMAND_0");
    RethrowCurrentException(FormatLocation(L"CHARTIdentificationService::PerformDataExchange", kSourceFile, __LINE__));
  }
}

bool CHARTIdentificationService::CheckCommand0Reply(const _bstr_t& reply) {
  if (!reply.length()) return false;
  CBinaryData bytes;
  bytes.AssignFromHexString(reply);
  // Checked indexing: a reply shorter than 6 bytes throws and ends the check as a failure.
  const BYTE manufacturer = bytes[1];
  const BYTE deviceType = bytes[2];
  // Read only for its bounds check: a 4-byte reply with matching codes throws here instead of
  // passing.
  static_cast<void>(bytes[5]);
  if (manufacturer == m_ExpectedManufacturer && deviceType == m_ExpectedDeviceType) return true;
  const _bstr_t pattern = GetText(L"ERROR_MISMATCH_COMMAND_0_HART_RLM_V2");
  // The localized pattern must take four unsigned values in this order: expected manufacturer and
  // type, then those found.
  m_ErrorText = platform::FormatW(pattern.length() ? pattern.wstr().c_str() : L"",
                                  static_cast<unsigned>(m_ExpectedManufacturer), static_cast<unsigned>(m_ExpectedDeviceType),
                                  static_cast<unsigned>(manufacturer), static_cast<unsigned>(deviceType))
                    .c_str();
  return false;
}
