/*
 * Derives a function's availability from the DTM's communication state and its label from the
 * current language texts.
 */
#include "dtmbase/FunctionBase.h"

#include "dtmbase/DTMStatus.h"
#include "foundation/LanguageSupport.h"

CFunctionBase::CFunctionBase(LONG functionId) : m_Id(functionId) {}

void CFunctionBase::SetLabel(const _bstr_t& labelKey) {
  m_LabelKey = labelKey;
  m_HasLabel = true;
}

bool CFunctionBase::IsEnabled(LONG) {
  // Any mode other than these two returns before the status is touched, so it works without one.
  if (m_AvailabilityMode != FunctionAvailability::WhileCommunicating &&
      m_AvailabilityMode != FunctionAvailability::WhileNotCommunicating)
    return true;
  if (!m_Status) return false;
  bool communicating = CDTMStateMachine::IsCommunicationState(m_Status->GetState());
  // While communicating, mode 0 gives true and mode 1 false.
  return m_AvailabilityMode == FunctionAvailability::WhileCommunicating ? communicating : !communicating;
}

_bstr_t CFunctionBase::GetLabel() {
  // One look-up, so that a language loaded meanwhile cannot come between a test and the read.
  _bstr_t text;
  if (GetLanguageSupport()->FindText(m_LabelKey, text)) return text;
  return m_LabelKey;
}
