/*
 * Passes the observed state changes of the DTM on as an event for the frame and a state fragment
 * for the open user interfaces. OnStateChanged picks the frame's interface by the FDT version in
 * the status, then notifies the user interfaces whether or not the frame took the event. The
 * pointers stored by Subscribe are borrowed and must stay valid while the registrations last.
 * Errors on the way to the frame end in the log, so they do not disturb the state change itself.
 */
#include "dtmbase/OnlineStateObserver.h"

#include "dtmbase/ContainerServices.h"
#include "dtmbase/DTMStatus.h"
#include "dtmbase/StateTracker.h"
#include "dtmbase/UIManager.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/Logger.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"

namespace {

constexpr const char* kSourceFile = ".\\OnlineStateObserver";
constexpr LONG kStatusNotification = 1;

// The state-transition document of an FDT 1.2.1 frame; "\t" are tab characters.
constexpr wchar_t kTransitionTemplate[] =
    L"<FDT xmlns='x-schema:DTMStateSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >\t<DtmStateTransition>"
    L"\t\t<PreviousState fdt:dtmStateMachine='' />\t\t<CurrentState fdt:dtmStateMachine='' /></DtmStateTransition></FDT>";

// A state as the transition document names it; empty for the states that are not online states.
const wchar_t* TransitionText(LONG state) {
  switch (state) {
    case DTMState::Online: return L"online";
    case DTMState::GoingOnline: return L"goingOnline";
    case DTMState::GoingOffline: return L"goingOffline";
    case DTMState::CommunicationSet: return L"communicationSet";
    default: return L"";
  }
}

}  // namespace

void COnlineStateObserver::Subscribe(CStateTracker* tracker, IContainerServices* containerServices, IDTMStatus* status,
                                     CUIManager* uiManager) {
  m_StateTracker = tracker;
  m_ContainerServices = containerServices;
  m_Status = status;
  m_UIManager = uiManager;
  // Without a tracker the other pointers are still kept, but no id is stored and Unsubscribe has
  // nothing to do.
  if (!tracker) return;
  // Each id is stored at the index of its state and is needed to remove that registration; a
  // second call would overwrite ids still in use.
  for (int i = 0; i < kObservedStateCount; ++i) m_Registrations[i] = tracker->AddStateObserver(kObservedStates[i], this);
}

void COnlineStateObserver::Unsubscribe() {
  if (!m_StateTracker) return;
  for (ULONG& id : m_Registrations) {
    // An id of 0 stands for no registration; resetting it after the removal lets a second call
    // remove nothing.
    if (id) m_StateTracker->RemoveObserver(id);
    id = 0;
  }
}

_bstr_t COnlineStateObserver::LogContext() noexcept {
  try {
    if (m_Status) return m_Status->GetDeviceTag();
  } catch (...) {
  }
  return L"";
}

void COnlineStateObserver::OnStateChanged(LONG previousState, LONG newState, const _bstr_t& argument) {
  // Setting and releasing the communication are no online-state events of the frame.
  if (previousState != DTMState::Configured && newState != DTMState::Configured && m_Status) {
    // A negative version matches neither branch: the frame gets no event, while the user
    // interfaces still get their fragment below.
    const LONG version = m_Status->GetFdtVersion();
    if (version >= 1)
      UseIDtmEvents2(previousState, newState, argument);
    else if (version == 0)
      UseIDtmEvents(previousState, newState);
  }
  // Online to CommunicationSet with an argument shows as 'Aborted' in the user interfaces; without
  // one they get the plain state name. A version 0 frame hears "offline" in both cases.
  const bool aborted = newState == DTMState::CommunicationSet && argument.length() > 0;
  const _bstr_t fragment = aborted ? _bstr_t(L"<DTMInfo state='Aborted' />")
                                   : _bstr_t(L"<DTMInfo state='") + CDTMStateMachine::GetStateName(newState) + L"' />";
  if (m_UIManager) m_UIManager->NotifyAll(kStatusNotification, fragment);
}

void COnlineStateObserver::UseIDtmEvents(LONG previousState, LONG newState) {
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    VARIANT_BOOL online;
    // GoingOnline to CommunicationSet, an attempt that did not get online, matches neither case
    // and returns: the frame was not told of going online, so there is nothing to take back.
    if (previousState == DTMState::GoingOnline && newState == DTMState::Online)
      online = VARIANT_TRUE;
    else if ((previousState == DTMState::GoingOffline || previousState == DTMState::Online) &&
             newState == DTMState::CommunicationSet)
      online = VARIANT_FALSE;
    else
      return;
    IDtmEventsPtr events(m_ContainerServices ? m_ContainerServices->GetFrameContainer() : nullptr);
    const HRESULT hr = events ? events->OnOnlineStateChanged(m_Status->GetSystemTag(), online) : E_FAIL;
    LogFailure(L"COnlineStateObserver::UseIDtmEvents", hr);
  });
}

void COnlineStateObserver::UseIDtmEvents2(LONG previousState, LONG newState, const _bstr_t& argument) {
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    IDtmEvents2Ptr events(m_ContainerServices ? m_ContainerServices->GetFrameContainer() : nullptr);
    HRESULT hr = E_FAIL;
    if (events) hr = events->OnStateChanged(m_Status->GetSystemTag(), MakeTransitionDocument(previousState, newState, argument));
    LogFailure(L"COnlineStateObserver::UseIDtmEvents2", hr);
  });
}

void COnlineStateObserver::LogFailure(const wchar_t* function, HRESULT hr) noexcept {
  if (SUCCEEDED(hr)) return;
  try {
    // The line number is the same for both callers; the function name passed in tells them apart.
    GetLogger()->Log(LOG_LEVEL_ERROR, LogContext(), FormatLocation(function, kSourceFile, __LINE__), L"Failed!",
                     CConversions::to_long_string(hr));
  } catch (...) {
  }
}

_bstr_t COnlineStateObserver::MakeTransitionDocument(LONG previousState, LONG newState, const _bstr_t& argument) {
  IXMLDOMNodePtr error;
  if (argument.length() > 0) {
    // An argument that is not XML leaves the document without an error.
    TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
      IXMLDOMDocument2Ptr arguments = GetXMLLoader()->LoadFromString(argument, false, GetFdtCommonNamespaceManager());
      // Without a match the node stays null and no error is appended; a found node is held by its
      // own reference once the parsed argument goes out of scope.
      error = arguments->selectSingleNode(L"//fdt:CommunicationError");
    });
  }
  // Parsed anew for each call, so an error appended for one transition cannot show up in the next.
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(kTransitionTemplate, false, GetFdtCommonNamespaceManager());
  if (error) SelectAndAppendXMLNode(document, L"//DtmStateTransition", error, true, false);
  // Online to GoingOffline, for example, fills the template's two empty attributes with "online"
  // and "goingOffline".
  CXMLUtilities::SetNodeValue(document, L"//PreviousState/@fdt:dtmStateMachine", TransitionText(previousState));
  CXMLUtilities::SetNodeValue(document, L"//CurrentState/@fdt:dtmStateMachine", TransitionText(newState));
  const _bstr_t xml = document->Getxml();
  GetLogger()->Log(LOG_LEVEL_LIBRARY_TRACE, LogContext(),
                   FormatLocation(L"COnlineStateObserver::MakeTransitionDocument", kSourceFile, __LINE__), xml, L"");
  return xml;
}
