/*
 * Ties a function's availability and its run to the user-interface manager, which knows the open
 * controls.
 */
#include "dtmbase/FunctionActiveX.h"

#include "dtmbase/DTMNotification.h"
#include "dtmbase/UIManager.h"

CFunctionActiveX::CFunctionActiveX(LONG functionId, const _bstr_t& progId, CUIManager* uiManager)
    : CFunctionBase(functionId), m_ProgId(progId), m_UIManager(uiManager) {}

bool CFunctionActiveX::IsEnabled(LONG operationPhase) {
  if (!CFunctionBase::IsEnabled(operationPhase)) return false;
  // Without a manager the base's answer stands.
  return !m_UIManager || !m_UIManager->IsControlRegistered(m_ProgId, GetId());
}

void CFunctionActiveX::Execute(const _bstr_t& invokeId, IDTMNotification* notification) {
  bool requested = m_UIManager && m_UIManager->RequestFunctionCall(*this);
  // Sent for a refused request or a missing manager too, with false.
  if (notification) notification->SignalFunctionFinished(invokeId, requested);
}
