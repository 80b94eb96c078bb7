// IBuiltInMasks / CHARTBuiltInMasks: the masks under which the send built-ins of a method turn
// the device status, the response code and communication errors into aborts or retries.
#pragma once

#include "platform/win32/WinTypes.h"

class IBuiltInMasks {
 public:
  virtual ~IBuiltInMasks() = default;
  // Back to the defaults; the retry limit stays.
  virtual void ResetMasks() = 0;
};

class CHARTBuiltInMasks : public IBuiltInMasks {
 public:
  // The defaults, and a retry limit of 3.
  CHARTBuiltInMasks() { ResetMasks(); }
  void ResetMasks() override;

  // Each clears one pair of masks.
  void IgnoreAllResponseCodes() { m_ResponseCodeAbortMask = m_ResponseCodeRetryMask = 0; }
  void IgnoreAllAdditionalResponseCodes() { m_AdditionalResponseCodeAbortMask = m_AdditionalResponseCodeRetryMask = 0; }
  void IgnoreAllDeviceStatus() { m_DeviceStatusAbortMask = m_DeviceStatusRetryMask = 0; }
  void IgnoreAllAdditionalStatus() { m_AdditionalStatusAbortMask = m_AdditionalStatusSecondMask = 0; }

  // In their order; the send built-ins consult the response-code, device-status,
  // additional-status (of the command-48 reply) and communication-status masks and the limit.
  BYTE m_ResponseCodeAbortMask = 0;
  BYTE m_ResponseCodeRetryMask = 0;
  BYTE m_AdditionalResponseCodeAbortMask = 0;
  BYTE m_AdditionalResponseCodeRetryMask = 0;
  BYTE m_DeviceStatusAbortMask = 0;
  BYTE m_DeviceStatusRetryMask = 0;
  BYTE m_AdditionalStatusAbortMask = 0;
  BYTE m_AdditionalStatusRetryMask = 0;
  BYTE m_Reserved9 = 0;
  BYTE m_CommunicationStatusRetryMask = 0;
  BYTE m_Reserved11 = 0;
  BYTE m_AdditionalStatusSecondMask = 0;
  BYTE m_Reserved13 = 0;
  BYTE m_Reserved14 = 0;
  BYTE m_CommunicationStatusAbortMask = 0;
  BYTE m_Reserved16 = 0;
  BYTE m_Reserved17 = 0;
  BYTE m_Reserved18 = 0;  // no default of its own; 0 from construction on
  BYTE m_Reserved19 = 0;
  BYTE m_Reserved20 = 0;
  BYTE m_Reserved21 = 0;
  BYTE m_Reserved22 = 0;
  BYTE m_RetryLimit = 3;
};
