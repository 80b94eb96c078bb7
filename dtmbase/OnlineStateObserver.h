// COnlineStateObserver: follows the DTM through the states of its connection (CommunicationSet,
// GoingOnline, Online, GoingOffline, and back to Configured) and tells the frame and the open user
// interfaces. An FDT 1.2 frame hears of going online and offline (IDtmEvents::OnOnlineStateChanged);
// an FDT 1.2.1 frame gets every transition between the online states as a state-transition
// document (IDtmEvents2::OnStateChanged), with the communication error that caused it. The user
// interfaces get a "DTMInfo" state fragment for every entry ("Aborted" for a connection that ended
// in an error). The frame link object embeds one and subscribes it at its start-up.
//
// It runs on the thread that changed the state and fetches the frame's container anew for every
// event; a failure of the frame's event is only logged.
#pragma once

#include "dtmbase/StateObserver.h"
#include "platform/win32/WinTypes.h"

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

  // The FDT 1.2 event: going online (GoingOnline -> Online) and offline (GoingOffline or Online ->
  // CommunicationSet); other transitions send nothing. A frame without IDtmEvents counts as
  // E_FAIL. Failures are logged, never thrown.
  void UseIDtmEvents(LONG previousState, LONG newState);
  // The FDT 1.2.1 event, for every transition that reaches it; as UseIDtmEvents otherwise.
  void UseIDtmEvents2(LONG previousState, LONG newState, const _bstr_t& argument);
  // The state-transition document: the two states' texts ("online", "goingOnline", "goingOffline",
  // "communicationSet", empty for any other state) and, last, the fdt:CommunicationError element
  // of the argument when it holds one (an argument that is not XML is logged and adds nothing).
  _bstr_t MakeTransitionDocument(LONG previousState, LONG newState, const _bstr_t& argument);

 private:
  _bstr_t LogContext() noexcept;
  // A failed result as one level-1 line "Failed!" with the result in signed decimal.
  void LogFailure(const wchar_t* function, HRESULT hr) noexcept;

  IContainerServices* m_ContainerServices = nullptr;
  CStateTracker* m_StateTracker = nullptr;
  IDTMStatus* m_Status = nullptr;
  CUIManager* m_UIManager = nullptr;
  ULONG m_Registrations[kObservedStateCount] = {};
};
