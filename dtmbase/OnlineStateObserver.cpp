#include "dtmbase/OnlineStateObserver.h"

#include "dtmbase/StateTracker.h"

void COnlineStateObserver::Subscribe(CStateTracker* tracker, IContainerServices* containerServices, IDTMStatus* status,
                                     CUIManager* uiManager) {
  m_StateTracker = tracker;
  m_ContainerServices = containerServices;
  m_Status = status;
  m_UIManager = uiManager;
  if (!tracker) return;
  for (int i = 0; i < kObservedStateCount; ++i) m_Registrations[i] = tracker->AddStateObserver(kObservedStates[i], this);
}

void COnlineStateObserver::Unsubscribe() {
  if (!m_StateTracker) return;
  for (ULONG& id : m_Registrations) {
    if (id) m_StateTracker->RemoveObserver(id);
    id = 0;
  }
}

// The frame events and the status fragments come with the online-state part of the frame link.
void COnlineStateObserver::OnStateChanged(LONG, LONG, const _bstr_t&) {}
