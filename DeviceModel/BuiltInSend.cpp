/*
 * Runs one HART command for a method body and decides from the reply whether to finish, abort or
 * try again. Execute hands its own counter to ExecuteAttempt, which checks the limit and turns
 * errors from Exchange into aborts. Exchange sends the command, tests the masks and, for a retry,
 * calls ExecuteAttempt again, so retries nest inside the first call and share one counter.
 */
#include "DeviceModel/BuiltInSend.h"

#include "DeviceModel/BuiltInMasks.h"
#include "DeviceModel/HARTCommunicationService.h"
#include "DeviceModel/MethodExceptions.h"
#include "foundation/CatchCascade.h"
#include "platform/com/Format.h"
#include "platform/win32/Time.h"

namespace {

constexpr DWORD kRetryWaitMs = 200;

[[noreturn]] void Abort() { throw CBuiltInAbortException(CBuiltInAbortException::kMaskHit, L""); }

}  // namespace

void CBuiltInSend::Execute() {
  ExecuteAttempt(m_Attempts, m_CommandIdentifier, m_pStatus, L"CBuiltInSend::Execute",
                 "..\\..\\..\\DeviceModel\\BuiltInSend", 83);
}

void CHARTBuiltInComBase::ExecuteAttempt(ULONG& attempts, const CCommandIdentifier& identifier, BYTE* statusTarget,
                                         const wchar_t* function, const char* file, LONG line) {
  // The test comes before the count, so a limit of 3 lets counts 0 to 3 pass: the first send and
  // three retries. The next attempt finds 4 and throws.
  if (attempts > m_pMasks->m_RetryLimit) {
    m_State = 2;
    throw CBuiltInAbortException(CBuiltInAbortException::kRetriesExceeded,
                                 platform::FormatW(L"The number of retries is %d, it is exceeded",
                                                   static_cast<LONG>(m_pMasks->m_RetryLimit))
                                     .c_str());
  }
  ++attempts;
  auto* hart = dynamic_cast<IHARTCommunication*>(m_pCommunication);
  // A null m_pCommunication ends here as well, because casting a null pointer gives null.
  if (!hart)
    throw CBuiltInAbortException(CBuiltInAbortException::kWrongProtocol, L"Wrong communication protocol selected");
  const CBaseException error = TryAndTranslate(CodeLocation{function, file, line}, [&] {
    Exchange(*hart, attempts, identifier, statusTarget, function, file, line);
  });
  if (error.IsSet()) {
    m_State = 2;
    throw CBuiltInAbortException(CBuiltInAbortException::kExchangeFailed, error.GetErrorText(), error.GetLocation());
  }
}

void CHARTBuiltInComBase::Exchange(IHARTCommunication& hart, ULONG& attempts, const CCommandIdentifier& identifier,
                                   BYTE* statusTarget, const wchar_t* function, const char* file, LONG line) {
  const CHARTBuiltInMasks& masks = *m_pMasks;
  // A retry is a whole attempt of its own: its outcome (state, status bytes, command 48) is the
  // outcome of the call, and this attempt does nothing further.
  const auto retry = [&] {
    // The wait comes before the limit check in ExecuteAttempt, so even a retry that is refused
    // takes 200 ms.
    Sleep(kRetryWaitMs);
    ExecuteAttempt(attempts, identifier, statusTarget, function, file, line);
  };
  const HARTExchangeStatus status = hart.ExecuteCommand(identifier);
  const bool communicationStatus = status.statusKind == 0;

  // Both abort tests come before the retry tests, so a bit set in an abort mask and its retry mask
  // aborts.
  if (status.deviceStatus & masks.m_DeviceStatusAbortMask) Abort();
  if (status.value & (communicationStatus ? masks.m_CommunicationStatusAbortMask : masks.m_ResponseCodeAbortMask))
    Abort();

  if (status.deviceStatus & masks.m_DeviceStatusRetryMask) return retry();
  if (status.value & (communicationStatus ? masks.m_CommunicationStatusRetryMask : masks.m_ResponseCodeRetryMask))
    return retry();

  // A retry has already returned by now, so this older reply cannot overwrite the bytes its nested
  // attempt stored.
  if (statusTarget) {
    statusTarget[0] = status.value;
    statusTarget[1] = status.value;
    statusTarget[2] = status.deviceStatus;
  }

  // The status bytes are stored before command 48 is sent, so the target is already filled when
  // its reply causes an abort or a retry.
  if (hart.GetAutoCommand48() && (status.deviceStatus & HART_DEVICE_STATUS_MORE_STATUS_AVAILABLE)) {
    HARTExchangeStatus more{0, 1, 0};
    hart.ExecuteCommandRaw(CCommandIdentifier(HART_COMMAND_READ_ADDITIONAL_STATUS, 0), more);
    if (more.deviceStatus & masks.m_AdditionalStatusAbortMask) Abort();
    if (more.deviceStatus & masks.m_AdditionalStatusRetryMask) return retry();
  }
  m_State = 0;
}
