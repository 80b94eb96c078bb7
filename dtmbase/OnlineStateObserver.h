// COnlineStateObserver: follows the DTM through the states of its connection (CommunicationSet,
// GoingOnline, Online, GoingOffline, and back to Configured) and tells the frame and the open user
// interfaces. The frame link object embeds one and subscribes it at its start-up.
#pragma once

#include "dtmbase/StateObserver.h"

class CStateTracker;
class CUIManager;
class IContainerServices;
class IDTMStatus;

class COnlineStateObserver : public IStateObserver {
 public:
  // The states whose every entry the observer follows, in the order of its registrations.
  static constexpr LONG kObservedStates[] = {7, 10, 6, 8, 5};
  static constexpr int kObservedStateCount = 5;

  COnlineStateObserver() = default;
  COnlineStateObserver(const COnlineStateObserver&) = delete;
  COnlineStateObserver& operator=(const COnlineStateObserver&) = delete;
  // Does not unsubscribe: the frame link does that at its Terminate.
  ~COnlineStateObserver() override = default;

  // Keeps the four (none owned) and registers for every entry into Online, CommunicationSet,
  // GoingOffline, GoingOnline and Configured, in this order. Called once, before another thread
  // changes the state.
  void Subscribe(CStateTracker* tracker, IContainerServices* containerServices, IDTMStatus* status,
                 CUIManager* uiManager);
  // Removes the registrations; nothing without a subscription.
  void Unsubscribe();

  void OnStateChanged(LONG previousState, LONG newState, const _bstr_t& argument) override;

 private:
  IContainerServices* m_ContainerServices = nullptr;
  CStateTracker* m_StateTracker = nullptr;
  IDTMStatus* m_Status = nullptr;
  CUIManager* m_UIManager = nullptr;
  ULONG m_Registrations[kObservedStateCount] = {};
};
