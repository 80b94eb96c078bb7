/*
 * Sets the defaults that the send built-ins test bit by bit: 0x50 aborts on response code 0x10 but
 * lets 0x05 pass. m_Reserved18 and m_RetryLimit keep their values.
 */
#include "DeviceModel/BuiltInMasks.h"

void CHARTBuiltInMasks::ResetMasks() {
  m_ResponseCodeAbortMask = 0x50;
  m_ResponseCodeRetryMask = 0x00;
  m_AdditionalResponseCodeAbortMask = 0x50;
  m_AdditionalResponseCodeRetryMask = 0x00;
  m_DeviceStatusAbortMask = 0x80;
  m_DeviceStatusRetryMask = 0x00;
  m_AdditionalStatusAbortMask = 0x80;
  m_AdditionalStatusRetryMask = 0x00;
  m_Reserved9 = 0x00;
  // Has no effect while the abort mask is 0xFF too, since the send built-ins test that one first.
  m_CommunicationStatusRetryMask = 0xFF;
  m_Reserved11 = 0x00;
  m_AdditionalStatusSecondMask = 0xFF;
  m_Reserved13 = 0xFF;
  m_Reserved14 = 0x00;
  m_CommunicationStatusAbortMask = 0xFF;
  m_Reserved16 = 0x00;
  m_Reserved17 = 0xFF;
  m_Reserved19 = 0xFF;
  m_Reserved20 = 0x00;
  m_Reserved21 = 0x00;
  m_Reserved22 = 0x00;
}
