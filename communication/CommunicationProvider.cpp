/*
 * Runs the DTM's communication over its parent channel: a request checks the DTM state, files a
 * pending record under its invoke id and calls the channel, and the answer comes back on a
 * separate events thread. There a handler takes the record out, moves the DTM state on and pushes
 * the record into the response queue, where WaitForResponse picks it up. The state lock keeps a
 * state step and its pending record together, the value lock covers single fields and the pending
 * lock the map; where the state lock is held with another, it is taken first. Channel requests and
 * aborts go out with none of them held. Initialize must succeed before a request is accepted, and
 * Terminate shuts the path down again.
 */
#include "communication/CommunicationProvider.h"

#include <utility>

#include "communication/CommunicationEventsProxy.h"
#include "communication/DefaultConnectResponse.h"
#include "dtmbase/AutoLock.h"
#include "dtmbase/WorkerQueue.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/CommunicationErrorDocument.h"
#include "foundation/Conversions.h"
#include "foundation/GIT.h"
#include "foundation/NamespaceManager.h"
#include "foundation/StringUtilities.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "platform/com/AtlCom.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComError.h"
#include "platform/win32/Messages.h"
#include "platform/win32/Threads.h"

// What the events thread starts with. The thread holds it for its whole life, the provider only
// while it waits for the thread to come up, so the thread never reaches into the provider.
struct CEventsThreadStart {
  CEventsThreadStart() : ready(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~CEventsThreadStart() { CloseHandle(ready); }
  CEventsThreadStart(const CEventsThreadStart&) = delete;
  CEventsThreadStart& operator=(const CEventsThreadStart&) = delete;

  // The sink receives this link before it is registered, so a callback finds its way to the
  // provider from the start.
  std::shared_ptr<CCommunicationEventsLink> link;
  HANDLE ready;                // auto-reset; set once the sink is registered (or could not be)
  // Written before the event is set and read after the wait, so the provider sees the final value.
  std::atomic<DWORD> cookie{0};  // the sink's cookie in the interface table; 0 when none
};

namespace {

constexpr char kSourceFile[] = ".\\CommunicationProvider";
constexpr DWORD kEventsThreadStartMs = 10000;
// After its message loop the events thread waits this many steps for the frame to let go of the sink.
constexpr int kSinkWaitSteps = 500;
// 500 steps of 20 ms bound the idle waiting at about 10 seconds; arriving messages cut a step
// short.
constexpr DWORD kSinkWaitStepMs = 20;
constexpr wchar_t kNullReference[] = L"00000000-0000-0000-0000-000000000000";
// The FDT communication error "abort".
constexpr LONG kAbortCommunicationError = 1;

_bstr_t Location(const wchar_t* function, LONG line) { return FormatLocation(function, kSourceFile, line); }

// A failure of a call the operation made leaves with the operation's location added.
template <class Body>
void WithLocation(const _bstr_t& location, Body&& body) {
  // Only CBaseException is caught; an exception of another type passes through without the
  // location.
  try {
    std::forward<Body>(body)();
  } catch (CBaseException& e) {
    e.Rethrow(location);
  }
}

// A request the frame did not take: refused (0x237), or failed (0x225 with its HRESULT).
CBaseException NotTaken(const _bstr_t& location, HRESULT hr) {
  // Builds the exception and leaves the throw to the caller, which first undoes its pending entry.
  // A success code with the accepted flag still false counts as a refusal.
  if (FAILED(hr)) return CBaseException(location, DTM_E_COM_EXCEPTION, CConversions::to_long_string(hr));
  return CBaseException(location, DTM_E_REQUEST_DENIED, L"");
}

// The text as an attribute value between single quotes.
std::wstring AttributeText(const std::wstring& text) {
  // Works in one pass over the input, so the ampersands that the replacements bring in are not
  // escaped a second time.
  std::wstring escaped;
  for (wchar_t c : text) {
    switch (c) {
      case L'&': escaped += L"&amp;"; break;
      case L'<': escaped += L"&lt;"; break;
      case L'>': escaped += L"&gt;"; break;
      case L'\'': escaped += L"&apos;"; break;
      case L'"': escaped += L"&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// Lower case makes the lookup ignore case: a request filed as "AB1" is found by an answer to
// "ab1".
std::wstring PendingKey(const _bstr_t& invokeId) { return CStringUtilities::ToLower(invokeId).wstr(); }

// The events thread: a single-threaded apartment whose message loop owns the sink.
void RunEventsThread(CEventsThreadStart& start) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  MSG msg;
  // The queue exists before the provider learns of the thread, so that its WM_QUIT arrives.
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  // Stays 0 when creating or registering the sink fails. The failure is logged and swallowed, so
  // that the event below is still set and the provider does not wait out its full timeout.
  DWORD cookie = 0;
  TryAndLog(L"", CATCH_LOCATION(kSourceFile), [&] {
    CComObject<CCommunicationEventsProxy>* proxy = nullptr;
    HRESULT hr = CComObject<CCommunicationEventsProxy>::CreateInstance(&proxy);
    if (FAILED(hr)) _com_issue_error(hr);
    proxy->SetLink(start.link);
    // Held here until the table holds it; a failure below destroys it.
    IFdtCommunicationEventsPtr sink(static_cast<IFdtCommunicationEvents*>(proxy));
    cookie = GetGIT()->RegisterInterface(sink, IID_IFdtCommunicationEvents);
  });
  // The cookie has to be stored before the event is set, because the waiting provider reads it as
  // soon as it wakes.
  start.cookie.store(cookie);
  SetEvent(start.ready);
  if (cookie != 0) {
    // Ends on WM_QUIT, where GetMessageW returns 0, and also on its error value -1.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Calls that still arrive reach no provider.
    start.link->Clear(false);
    // Revoked after the link is cleared. This drops the table's own reference; the sink itself
    // lives on until other holders have released theirs.
    GetGIT()->RevokeInterfaceFromGlobal(cookie);
    // The frame lets go of its references through this thread's queue; the wait ends as soon as
    // the sink is gone.
    for (int step = 0; step < kSinkWaitSteps && !start.link->IsSinkDestroyed(); ++step) {
      Threading::PumpMessages();
      // Tested again after pumping, so that a sink released by those messages does not cost
      // another wait step.
      if (start.link->IsSinkDestroyed()) break;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, kSinkWaitStepMs, QS_ALLINPUT);
    }
  }
  // Ends the apartment: what the frame still holds of the sink is let go here.
  CoUninitialize();
}

// The argument is a heap-allocated shared pointer that this thread takes over and deletes. The
// inner block ends before the module lock is given back, so the start record and the link are
// released while the library is still sure to be loaded.
unsigned __stdcall EventsThreadMain(void* argument) {
  {
    auto* passed = static_cast<std::shared_ptr<CEventsThreadStart>*>(argument);
    std::shared_ptr<CEventsThreadStart> start = std::move(*passed);
    delete passed;
    RunEventsThread(*start);
  }
  // The lock taken for this thread when it was started goes last, so that DllCanUnloadNow does
  // not allow unloading while the thread still runs the library's code.
  platform::atl::ModuleUnlock();
  return 0;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Construction and destruction

_bstr_t CCommunicationProvider::BuildTerminationAbort(const _bstr_t& communicationReference) {
  // The reference is escaped because it stands between single quotes; a quote inside it would
  // otherwise end the attribute early.
  return _bstr_t((L"<?xml version='1.0' ?><FDT>\t<Abort communicationReference='" +
                  AttributeText(communicationReference.wstr()) + L"' /></FDT>")
                     .c_str());
}

CCommunicationProvider::CCommunicationProvider() : m_OwnershipMutex(CreateMutexW(nullptr, FALSE, nullptr)) {
  // The ownership mutex created above has no owner at first, so the first WaitForOwnership gets it
  // at once.
  InitializeCriticalSection(&m_StateLock);
  InitializeCriticalSection(&m_PendingLock);
  InitializeCriticalSection(&m_ValueLock);
}

CCommunicationProvider::~CCommunicationProvider() {
  // Before anything goes: no frame callback reaches the provider from here on, and one that runs
  // now is waited for. On the events thread itself the running callback is further up this very
  // thread and cannot be waited for.
  if (m_EventsLink) m_EventsLink->Clear(GetCurrentThreadId() != m_EventsThreadId);
  // The thread is told to quit but not waited for. It works on its own share of the start record
  // and the link, so it may outlast the provider while it waits for the frame to release the sink.
  if (m_EventsThread || m_EventsThreadId) {
    m_SinkCookie.store(0);
    PostThreadMessageW(m_EventsThreadId, WM_QUIT, 0, 0);
    if (m_EventsThread) CloseHandle(m_EventsThread);
  }
  // Map and held channel are emptied before the locks are deleted, so nothing that still needs
  // releasing is left for the time after.
  m_PendingRequests.clear();
  m_HeldChannel = nullptr;
  DeleteCriticalSection(&m_ValueLock);
  DeleteCriticalSection(&m_PendingLock);
  DeleteCriticalSection(&m_StateLock);
  CloseHandle(m_OwnershipMutex);
}

// ------------------------------------------------------------------------------------------------
// Initialization and shut-down

void CCommunicationProvider::Initialize(IDTMStatus* status, IFdtInterfaceAccess* access) {
  // Takes the provider into service. A failure on the way leaves m_Initialized false, so requests
  // keep being turned away with DTM_E_NOT_INITIALIZED.
  const _bstr_t location = Location(L"CCommunicationProvider::Initialize", __LINE__);
  if (!status) throw CBaseException(location, DTM_E_INVALID_ARGUMENT, L"poDTMStatus == NULL");
  // The frame link carries both faces.
  if (!access) access = dynamic_cast<IFdtInterfaceAccess*>(status);
  {
    CAutoLock state(&m_StateLock);
    CAutoLock values(&m_ValueLock);
    m_Status = status;
    m_InterfaceAccess = access;
  }
  if (!access) throw CBaseException(location, DTM_E_INVALID_ARGUMENT, L"");
  try {
    // Thread and queue come up before the initialized flag is set, so a request that passes
    // CheckedStatus finds the sink's thread and an enabled queue.
    StartEventsThread();
    m_ResponseQueue.Enable(true);
  } catch (...) {
    RethrowCurrentException(location);
  }
  CAutoLock state(&m_StateLock);
  CAutoLock values(&m_ValueLock);
  // Written under both locks: handlers that hold the state lock see no change in the middle of a
  // step, and the plain readers take just the value lock.
  m_Initialized = true;
}

void CCommunicationProvider::StartEventsThread() {
  // Terminate leaves the thread running, so a later Initialize finds it here and goes on with the
  // same sink.
  if (m_EventsThread || m_EventsThreadId) return;
  auto start = std::make_shared<CEventsThreadStart>();
  // The link keeps plain pointers to this object, which is why the destructor clears it before
  // anything else.
  start->link = std::make_shared<CCommunicationEventsLink>(static_cast<_IFdtCommunicationEvents*>(this),
                                                           static_cast<_IFdtCommunicationEvents2*>(this));
  m_EventsLink = start->link;
  const _bstr_t location = Location(L"CCommunicationProvider::StartEventsThread", __LINE__);
  auto* argument = new std::shared_ptr<CEventsThreadStart>(start);
  // The thread keeps the library locked until it has ended.
  platform::atl::ModuleLock();
  // The module lock is already taken at this point; taken inside the new thread, it could come too
  // late to keep the library loaded.
  unsigned id = 0;
  const uintptr_t handle = _beginthreadex(nullptr, 0, &EventsThreadMain, argument, 0, &id);
  // No thread exists to take over the argument or give back the module lock, so both are undone
  // here.
  if (handle == 0) {
    delete argument;
    platform::atl::ModuleUnlock();
    throw CBaseException(location, DTM_E_THREAD_NOT_CREATED, L"");
  }
  m_EventsThread = reinterpret_cast<HANDLE>(handle);
  m_EventsThreadId = static_cast<DWORD>(id);
  // After a timeout the thread may still come up. It then sets an event that its own share of the
  // start record keeps alive, even if the provider is gone.
  if (WaitForSingleObject(start->ready, kEventsThreadStartMs) != WAIT_OBJECT_0)
    throw CBaseException(location, DTM_E_THREAD_NOT_CREATED, L"");
  // The cookie is 0 when the sink could not be registered; FetchSink then answers null.
  m_SinkCookie.store(start->cookie.load());
}

// Shuts communication down in a fixed order: flag, queue, termination abort, leftovers, status,
// held channel. The status must outlast the abort, because StateStep does nothing without it. A
// repeated call returns at once.
void CCommunicationProvider::Terminate() {
  {
    CAutoLock state(&m_StateLock);
    CAutoLock values(&m_ValueLock);
    if (!m_Initialized) return;
    // From here the handlers change no state: an answer that is still on its way cannot open a
    // connection behind the termination abort.
    m_Initialized = false;
  }
  // The queue goes first: a waiter wakes with the disabled queue, never with the aborted record
  // that the termination abort would file, so it learns the same way however the two race.
  m_ResponseQueue.Enable(false);
  SendTerminationAbort();
  ClearRequestsAndResponses();
  {
    // A handler that took its pending entry before finds no status afterwards and does nothing.
    CAutoLock state(&m_StateLock);
    CAutoLock values(&m_ValueLock);
    m_Status = nullptr;
  }
  ReleaseHeldCommunication();
}

void CCommunicationProvider::SendTerminationAbort() {
  // A failure is logged and goes no further, so Terminate completes its remaining steps even when
  // the channel or the state machine fails.
  TryAndLog(LogContext(), CODE_LOCATION(L"CCommunicationProvider::SendTerminationAbort", kSourceFile), [&] {
    IFdtCommunicationPtr channel;
    _bstr_t document;
    {
      CAutoLock state(&m_StateLock);
      const _bstr_t reference = GetCommunicationReference();
      // Without a reference there is no connection to abort. Pending records are then left to
      // ClearRequestsAndResponses.
      if (reference.length() == 0) return;
      document = BuildTerminationAbort(reference);
      AbortPendingRequests();
      if (IFdtInterfaceAccess* access = Access()) channel = access->GetFdtCommunication();
    }
    // Called with no lock held, because the channel may call back on the events thread, whose
    // handlers take the state lock. Its result is not looked at; the reset follows either way.
    if (channel) channel->Abort(document);
    CAutoLock state(&m_StateLock);
    ResetToCommunicationSet();
  });
}

// ------------------------------------------------------------------------------------------------
// Values

IDTMStatus* CCommunicationProvider::Status() {
  CAutoLock values(&m_ValueLock);
  return m_Status;
}

IFdtInterfaceAccess* CCommunicationProvider::Access() {
  CAutoLock values(&m_ValueLock);
  return m_InterfaceAccess;
}

IDTMStatus* CCommunicationProvider::InitializedStatus() {
  // Flag and pointer are read under one lock, so a caller cannot combine an old flag with a status
  // that Terminate has just cleared.
  CAutoLock values(&m_ValueLock);
  return m_Initialized ? m_Status : nullptr;
}

bool CCommunicationProvider::IsInitialized() {
  CAutoLock values(&m_ValueLock);
  return m_Initialized;
}

bool CCommunicationProvider::IsConnected() {
  // GetState is called after the value lock is released, so the state machine is not entered while
  // the provider's values are locked.
  IDTMStatus* status = InitializedStatus();
  return status && status->GetState() == DTMState::Online;
}

CCommunicationProvider::CommunicationState CCommunicationProvider::GetCommunicationState() {
  CAutoLock values(&m_ValueLock);
  return m_CommunicationState;
}

_bstr_t CCommunicationProvider::GetCommunicationReference() {
  CAutoLock values(&m_ValueLock);
  return m_CommunicationReference;
}

SchemaVersion CCommunicationProvider::GetParentVersion() {
  CAutoLock values(&m_ValueLock);
  return m_ParentVersion;
}

// Lets no exception out. The callers evaluate it as an argument of TryAndLog, which is before that
// guard is in place, so a failing device tag becomes an empty context.
_bstr_t CCommunicationProvider::LogContext() {
  IDTMStatus* status = Status();
  if (!status) return L"";
  try {
    return status->GetDeviceTag();
  } catch (...) {
    return L"";
  }
}

// ------------------------------------------------------------------------------------------------
// State steps

void CCommunicationProvider::StateStep(LONG dtmState, CommunicationState state, const _bstr_t* reference,
                                       const _bstr_t& document) {
  // Common path of the state changes: the provider's values and the DTM state move together or not
  // at all. Callers hold the state lock, so the values put back after a failure cannot overwrite
  // another thread's step. A null reference pointer keeps the current reference, and without a
  // status nothing happens.
  IDTMStatus* status = Status();
  if (!status) return;
  CommunicationState previousState;
  _bstr_t previousReference;
  {
    // Set first, so that the state observers read the new values.
    CAutoLock values(&m_ValueLock);
    previousState = m_CommunicationState;
    previousReference = m_CommunicationReference;
    m_CommunicationState = state;
    if (reference) m_CommunicationReference = *reference;
  }
  try {
    // The value lock is free again here, because observers that SetState runs may call the
    // getters, possibly from another thread.
    status->SetState(dtmState, false, document);
  } catch (...) {
    CAutoLock values(&m_ValueLock);
    m_CommunicationState = previousState;
    m_CommunicationReference = previousReference;
    throw;
  }
}

// Keeps the reference, so a failed disconnect returns to the connection it had before.
void CCommunicationProvider::SetOnline() { StateStep(DTMState::Online, Connected, nullptr, L""); }

// Stores the new reference in the same step as the state, so no reader sees Connected with the old
// one.
void CCommunicationProvider::SetConnected(const _bstr_t& reference) {
  StateStep(DTMState::Online, Connected, &reference, L"");
}

void CCommunicationProvider::SetGoingOnline() { StateStep(DTMState::GoingOnline, Connecting, nullptr, L""); }

// The reference stays in place while the disconnect runs; it is still needed if the connection
// survives and to recognise an abort of it.
void CCommunicationProvider::SetGoingOffline() { StateStep(DTMState::GoingOffline, Disconnecting, nullptr, L""); }

// Passes an empty text, not a null pointer, so the reference is really cleared; ConnectRequest
// refuses to run while one is set.
void CCommunicationProvider::ResetToCommunicationSet() {
  const _bstr_t none(L"");
  StateStep(DTMState::CommunicationSet, NotConnected, &none, L"");
}

// Differs from ResetToCommunicationSet in leaving the state Aborted and in handing the state
// machine an error document that names the device tag.
void CCommunicationProvider::ResetAfterAbort() {
  IDTMStatus* status = Status();
  if (!status) return;
  const _bstr_t document = BuildCommunicationErrorXML(kAbortCommunicationError, status->GetDeviceTag(), L"", L"", L"");
  const _bstr_t none(L"");
  StateStep(DTMState::CommunicationSet, Aborted, &none, document);
}

// ------------------------------------------------------------------------------------------------
// Pending requests

void CCommunicationProvider::AddPendingRequest(LONG type, const _bstr_t& invokeId, bool keep) {
  auto record = std::make_unique<CCommunicationRequest>(type, invokeId, keep);
  const std::wstring key = PendingKey(invokeId);
  CAutoLock pending(&m_PendingLock);
  // A second request with the same invoke id replaces the earlier record, which then no longer
  // receives an answer.
  m_PendingRequests[key] = std::move(record);
}

// Gives the caller ownership of the record, or null when the id is unknown. Taking it out also
// decides races: of two answers to one id, the second finds nothing.
std::unique_ptr<CCommunicationRequest> CCommunicationProvider::TakePendingRequest(const _bstr_t& invokeId,
                                                                                 bool copyIfKept) {
  const std::wstring key = PendingKey(invokeId);
  CAutoLock pending(&m_PendingLock);
  auto it = m_PendingRequests.find(key);
  if (it == m_PendingRequests.end()) return nullptr;
  // A kept request can be answered repeatedly, so its record stays filed and each answer gets its
  // own copy.
  if (copyIfKept && it->second->IsKept()) return std::make_unique<CCommunicationRequest>(*it->second);
  std::unique_ptr<CCommunicationRequest> record = std::move(it->second);
  m_PendingRequests.erase(it);
  return record;
}

bool CCommunicationProvider::IsPendingKept(const _bstr_t& invokeId) {
  const std::wstring key = PendingKey(invokeId);
  CAutoLock pending(&m_PendingLock);
  auto it = m_PendingRequests.find(key);
  return it != m_PendingRequests.end() && it->second->IsKept();
}

// Withdraws a request that was not taken or has timed out, and undoes the state step made for it.
// It pushes nothing into the queue. An entry that is already gone makes it a no-op, so it may
// follow an answer that came first.
void CCommunicationProvider::RemovePendingRequest(const _bstr_t& invokeId) {
  std::unique_ptr<CCommunicationRequest> record;
  {
    const std::wstring key = PendingKey(invokeId);
    CAutoLock pending(&m_PendingLock);
    auto it = m_PendingRequests.find(key);
    if (it == m_PendingRequests.end()) return;
    record = std::move(it->second);
    m_PendingRequests.erase(it);
  }
  // The pending-map lock is let go before the state lock is taken.
  CAutoLock state(&m_StateLock);
  // Requests call this with the state lock already held; a critical section can be entered again
  // by its own thread.
  IDTMStatus* status = Status();
  if (!status) return;
  TryAndLog(LogContext(), CODE_LOCATION(L"CCommunicationProvider::RemovePendingRequest", kSourceFile), [&] {
    // The DTM state is checked as well as the type, so the withdrawal leaves a state alone that
    // has moved on. A connect in GoingOnline falls back to CommunicationSet, a disconnect in
    // GoingOffline to Online, and a transaction changes nothing.
    const LONG dtmState = status->GetState();
    if (record->GetType() == CCommunicationRequest::RequestConnect && dtmState == DTMState::GoingOnline)
      ResetToCommunicationSet();
    else if (record->GetType() == CCommunicationRequest::RequestDisconnect && dtmState == DTMState::GoingOffline)
      SetOnline();
  });
}

void CCommunicationProvider::DropPendingRequests() {
  // Declared before the lock and therefore destroyed after it, so the records are freed once the
  // map is available again.
  std::map<std::wstring, std::unique_ptr<CCommunicationRequest>> dropped;
  CAutoLock pending(&m_PendingLock);
  dropped.swap(m_PendingRequests);
}

// Hands the pending records, kept ones included, to the queue with an abort mark, so that a waiter
// wakes with an aborted record instead of running into its timeout.
void CCommunicationProvider::AbortPendingRequests() {
  CAutoLock pending(&m_PendingLock);
  for (auto& entry : m_PendingRequests) {
    entry.second->MarkAborted();
    m_ResponseQueue.Push(std::move(entry.second));
  }
  // Removes the entries whose records have just been moved away; they hold null pointers by now.
  m_PendingRequests.clear();
}

void CCommunicationProvider::ClearRequestsAndResponses() {
  // Pending records go first, so that an answer arriving after this line finds no entry and does
  // not refill the queue.
  DropPendingRequests();
  m_ResponseQueue.Clear();
}

size_t CCommunicationProvider::GetPendingRequestCount() {
  CAutoLock pending(&m_PendingLock);
  return m_PendingRequests.size();
}

// Waits for the answer to one request and cleans up after a timeout. Withdrawing the entry also
// takes the state back: a connect that times out in GoingOnline returns to CommunicationSet, and
// its late answer is then ignored for want of an entry.
int CCommunicationProvider::WaitForResponse(const _bstr_t& invokeId, CCommunicationRequest& record, DWORD timeoutMs) {
  record.SetInvokeId(invokeId);
  // Any type matches, so the invoke id alone selects the response.
  record.SetType(CCommunicationRequest::RequestAny);
  const int result = m_ResponseQueue.Wait(record, timeoutMs);
  // An empty id names no single request to withdraw, and a kept request stays filed because
  // further answers to it may follow this timeout.
  if (result == CResponseQueue::WaitTimedOut && invokeId.length() != 0 && !IsPendingKept(invokeId)) {
    // A response that came in meanwhile is dropped, and so is one that comes later.
    m_ResponseQueue.RemoveMatching(invokeId);
    RemovePendingRequest(invokeId);
  }
  return result;
}

// ------------------------------------------------------------------------------------------------
// Requests

IDTMStatus* CCommunicationProvider::CheckedStatus(const _bstr_t& location, IncomingCondition condition) {
  // Tells two refusals apart: a provider not in service throws DTM_E_NOT_INITIALIZED, while a
  // failure of the state machine's own check keeps its error and gains the caller's location.
  IDTMStatus* status = InitializedStatus();
  if (!status) throw CBaseException(location, DTM_E_NOT_INITIALIZED, L"");
  WithLocation(location, [&] { status->VerifyCondition(condition); });
  return status;
}

// The channel is fetched anew for each request and not kept, so a changed parent is picked up by
// the next one. A missing channel throws instead of returning null.
IFdtCommunicationPtr CCommunicationProvider::ParentChannel(const _bstr_t& location) {
  IFdtInterfaceAccess* access = Access();
  IFdtCommunicationPtr channel = access ? access->GetFdtCommunication() : nullptr;
  if (!channel) throw CBaseException(location, DTM_E_INVALID_COMMUNICATION_POINTER, L"");
  return channel;
}

IFdtCommunicationEventsPtr CCommunicationProvider::FetchSink() noexcept {
  try {
    const DWORD cookie = m_SinkCookie.load();
    if (cookie == 0) return nullptr;
    // The interface table gives out a pointer that the calling thread's apartment may use, which
    // the sink's raw pointer would not be. The table's reference is already counted, hence
    // attached without another AddRef.
    _com_ptr_t<IUnknown> unknown(GetGIT()->GetInterfaceFromGlobal(cookie, IID_IUnknown), false);
    return IFdtCommunicationEventsPtr(unknown);
  } catch (...) {
    return nullptr;
  }
}

// Opens a connection. When it returns, the request has been accepted but the state is still
// Connecting; the connect response decides whether it becomes Connected.
void CCommunicationProvider::ConnectRequest(const _bstr_t& invokeId, const _bstr_t& protocolId,
                                            const _bstr_t& requestXml) {
  const _bstr_t location = Location(L"CCommunicationProvider::ConnectRequest", __LINE__);
  IFdtCommunicationPtr channel;
  IFdtCommunicationEventsPtr sink;
  {
    CAutoLock state(&m_StateLock);
    CheckedStatus(location, IncomingCondition::IFdtCommunication_ConnectRequest);
    // One connection at a time: a reference that is still set means the previous one has not
    // ended.
    if (GetCommunicationReference().length() != 0) throw CBaseException(location, DTM_E_CONNECTION_EXISTS, L"");
    channel = ParentChannel(location);
    WithLocation(location, [&] { SetGoingOnline(); });
    // Filed after the state step, so a state machine that refuses the step leaves no orphaned
    // entry behind.
    AddPendingRequest(CCommunicationRequest::RequestConnect, invokeId, false);
  }
  // No lock is held while the frame works: an answer it gives at once finds its entry.
  sink = FetchSink();
  VARIANT_BOOL accepted = VARIANT_FALSE;
  const HRESULT hr = channel->ConnectRequest(sink, invokeId, protocolId, requestXml, &accepted);
  CAutoLock state(&m_StateLock);
  // Both conditions count: a success code alone does not mean that the channel accepted the
  // request.
  if (SUCCEEDED(hr) && accepted == VARIANT_TRUE) return;
  // Drops the entry first, so that an answer arriving after the refusal cannot bring the
  // connection up; the reset below then also clears the reference.
  RemovePendingRequest(invokeId);
  WithLocation(location, [&] { ResetToCommunicationSet(); });
  throw NotTaken(location, hr);
}

void CCommunicationProvider::DisconnectRequest(const _bstr_t& invokeId, const _bstr_t& requestXml) {
  const _bstr_t location = Location(L"CCommunicationProvider::DisconnectRequest", __LINE__);
  IFdtCommunicationPtr channel;
  {
    CAutoLock state(&m_StateLock);
    CheckedStatus(location, IncomingCondition::IFdtCommunication_DisconnectRequest);
    // The DTM state alone is not enough; without a reference there is no connection to close.
    if (GetCommunicationReference().length() == 0)
      throw CBaseException(location, DTM_E_INVALID_COMMUNICATION_REFERENCE, L"");
    channel = ParentChannel(location);
    WithLocation(location, [&] { SetGoingOffline(); });
    AddPendingRequest(CCommunicationRequest::RequestDisconnect, invokeId, false);
  }
  // The frame answers on the sink it was given with the connect.
  VARIANT_BOOL accepted = VARIANT_FALSE;
  const HRESULT hr = channel->DisconnectRequest(invokeId, requestXml, &accepted);
  CAutoLock state(&m_StateLock);
  if (SUCCEEDED(hr) && accepted == VARIANT_TRUE) return;
  RemovePendingRequest(invokeId);
  // The removal above has normally gone back to Online already. The test keeps an abort that
  // arrived during the call from being overwritten with Connected.
  if (GetCommunicationState() == Disconnecting) WithLocation(location, [&] { SetOnline(); });
  throw NotTaken(location, hr);
}

// Leaves the DTM state alone, so transactions may overlap as long as their invoke ids differ. With
// keepPending the entry survives its answers until it is withdrawn, dropped or aborted.
void CCommunicationProvider::TransactionRequest(const _bstr_t& invokeId, const _bstr_t& requestXml, bool keepPending) {
  const _bstr_t location = Location(L"CCommunicationProvider::TransactionRequest", __LINE__);
  IFdtCommunicationPtr channel;
  {
    CAutoLock state(&m_StateLock);
    CheckedStatus(location, IncomingCondition::IFdtCommunication_TransactionRequest);
    if (GetCommunicationReference().length() == 0)
      throw CBaseException(location, DTM_E_INVALID_COMMUNICATION_REFERENCE, L"");
    channel = ParentChannel(location);
    AddPendingRequest(CCommunicationRequest::RequestTransaction, invokeId, keepPending);
  }
  VARIANT_BOOL accepted = VARIANT_FALSE;
  const HRESULT hr = channel->TransactionRequest(invokeId, requestXml, &accepted);
  if (SUCCEEDED(hr) && accepted == VARIANT_TRUE) return;
  RemovePendingRequest(invokeId);
  throw NotTaken(location, hr);
}

void CCommunicationProvider::Abort(const _bstr_t& abortXml) {
  const _bstr_t location = Location(L"CCommunicationProvider::Abort", __LINE__);
  IFdtCommunicationPtr channel;
  {
    CAutoLock state(&m_StateLock);
    CheckedStatus(location, IncomingCondition::IFdtCommunication_Abort);
    channel = ParentChannel(location);
    // Done before the channel is called, so waiting threads wake without depending on how long the
    // frame takes. An answer that arrives later finds no entry.
    AbortPendingRequests();
  }
  // The connection is given up whatever the frame answers.
  channel->Abort(abortXml);
  CAutoLock state(&m_StateLock);
  WithLocation(location, [&] { ResetToCommunicationSet(); });
}

_bstr_t CCommunicationProvider::GetSupportedProtocols() {
  const _bstr_t location = Location(L"CCommunicationProvider::GetSupportedProtocols", __LINE__);
  CheckedStatus(location, IncomingCondition::IFdtCommunication_GetSupportedProtocols);
  IFdtCommunicationPtr channel = ParentChannel(location);
  BSTR protocols = nullptr;
  const HRESULT hr = channel->GetSupportedProtocols(&protocols);
  // Attached before the result is checked, so the string is freed on the failure path as well.
  _bstr_t result(protocols, false);
  if (FAILED(hr)) throw CBaseException(location, DTM_E_COM_EXCEPTION, CConversions::to_long_string(hr));
  return result;
}

void CCommunicationProvider::RefuseSequence(const wchar_t* function, LONG line, IncomingCondition condition) {
  const _bstr_t location = Location(function, line);
  // The state check comes first, so a caller in the wrong state hears about that and not that
  // sequences are unsupported.
  CheckedStatus(location, condition);
  throw CBaseException(location, DTM_E_NOT_SUPPORTED, L"");
}

void CCommunicationProvider::SequenceBegin() {
  RefuseSequence(L"CCommunicationProvider::SequenceBegin", __LINE__, IncomingCondition::IFdtCommunication_SequenceBegin);
}

void CCommunicationProvider::SequenceStart() {
  RefuseSequence(L"CCommunicationProvider::SequenceStart", __LINE__, IncomingCondition::IFdtCommunication_SequenceStart);
}

void CCommunicationProvider::SequenceEnd() {
  RefuseSequence(L"CCommunicationProvider::SequenceEnd", __LINE__, IncomingCondition::IFdtCommunication_SequenceEnd);
}

// ------------------------------------------------------------------------------------------------
// Documents

bool CCommunicationProvider::HasCommunicationError(const _bstr_t& xml) {
  // Starts as true, so a response that cannot be loaded counts as an error. For a disconnect this
  // means the connection is kept, not given up on an unreadable answer.
  bool result = true;
  TryAndLog(LogContext(), CODE_LOCATION(L"CCommunicationProvider::HasCommunicationError", kSourceFile), [&] {
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, false, GetNullNamespaceManager());
    result = CXMLUtilities::GetNodeValue(document, L"//@communicationError").length() != 0;
  });
  return result;
}

// The return value is true when there is no reference, which is easy to read the wrong way round.
// A document that does not load also gives true with an empty reference, and the connect handler
// then falls back to CommunicationSet.
bool CCommunicationProvider::ExtractCommunicationReference(const _bstr_t& xml, _bstr_t& reference) {
  reference = L"";
  bool none = true;
  TryAndLog(LogContext(), CODE_LOCATION(L"CCommunicationProvider::ExtractCommunicationReference", kSourceFile), [&] {
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, false, GetNullNamespaceManager());
    _bstr_t value = CXMLUtilities::GetNodeValue(document, L"//@communicationReference");
    // Tried second, for documents that write the attribute with the namespace prefix.
    if (value.length() == 0) value = CXMLUtilities::GetNodeValue(document, L"//@fftypes:communicationReference");
    // The null reference is treated like a missing one, so such a response does not count as
    // connected.
    if (value.length() == 0 || value == _bstr_t(kNullReference)) return;
    reference = value;
    none = false;
  });
  return none;
}

SchemaVersion CCommunicationProvider::ReadParentVersion(const _bstr_t& parentVersionXml) {
  SchemaVersion version;
  const CodeLocation location = CODE_LOCATION(L"CCommunicationProvider::OnConnectResponse2Handler", kSourceFile);
  // The logged failure names the handler, whatever failed inside.
  const bool read = TryAndLog(LogContext(), location, [&] {
    TryAndRethrow(location, [&] {
        CNamespaceManager namespaces;
        namespaces.AddNamespace(L"dtmInfo", L"x-schema:DTMInformationSchema.xml");
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(parentVersionXml, false, namespaces);
        IXMLDOMNodePtr node = document->selectSingleNode(L"//dtmInfo:FDTVersion");
        if (!node) throw CBaseException(L"", DTM_E_XML_ELEMENT_NOT_FOUND, L"//dtmInfo:FDTVersion");
        auto part = [&](const wchar_t* name) {
          return static_cast<LONG>(CConversions::to_ulong(CXMLUtilities::GetAttributeValue(node, L"", name, true)));
        };
        const LONG major = part(L"major");
        const LONG minor = part(L"minor");
        const LONG release = part(L"release");
        const LONG build = part(L"build");
        // Set once all four parts have been converted, so a failure at the third does not leave a
        // half-filled version.
        version.Set(major, minor, release, build);
    });
  });
  // A parent that names no usable version is taken for one that names none.
  if (!read) version.Clear();
  return version;
}

// ------------------------------------------------------------------------------------------------
// Entry points and handlers (events thread)

void CCommunicationProvider::AbortReceived(const _bstr_t& communicationReference) {
  // Failures are logged here and do not travel back through the sink to the frame. The response
  // entry points below work the same way.
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    if (IsInitialized()) OnAbortHandler(communicationReference);
  });
}

void CCommunicationProvider::ConnectResponseReceived(const _bstr_t& invokeId, const _bstr_t& response) {
  // Not filtered by the initialized flag: the handler still delivers the record to the queue and
  // checks the flag just for the state change.
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] { OnConnectResponseHandler(invokeId, response); });
}

void CCommunicationProvider::DisconnectResponseReceived(const _bstr_t& invokeId, const _bstr_t& response) {
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] { OnDisconnectResponseHandler(invokeId, response); });
}

void CCommunicationProvider::TransactionResponseReceived(const _bstr_t& invokeId, const _bstr_t& response) {
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] { OnTransactionResponseHandler(invokeId, response); });
}

void CCommunicationProvider::ConnectResponse2Received(const _bstr_t& invokeId, const _bstr_t& parentVersionXml,
                                                      const _bstr_t& response) {
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile),
            [&] { OnConnectResponse2Handler(invokeId, parentVersionXml, response); });
}

void CCommunicationProvider::OnAbortHandler(const _bstr_t& communicationReference) {
  CAutoLock state(&m_StateLock);
  if (!InitializedStatus()) return;
  // Only the live connection's abort counts; with no connection there is nothing to abort.
  const _bstr_t live = GetCommunicationReference();
  if (live.length() == 0 || communicationReference != live) return;
  // The failure is held back until the pending requests have been aborted; otherwise a state
  // machine that throws would leave their waiters without an answer.
  const CBaseException failure =
      TryAndTranslate(CODE_LOCATION(L"CCommunicationProvider::OnAbortHandler", kSourceFile), [&] { ResetAfterAbort(); });
  AbortPendingRequests();
  if (failure.IsSet()) throw failure;
}

void CCommunicationProvider::OnConnectResponseHandler(const _bstr_t& invokeId, const _bstr_t& response) {
  // The older callback brings no version document, so the default one stands in and both callbacks
  // share one path.
  OnConnectResponse2Handler(invokeId, kDefaultFdtConnectResponse, response);
}

void CCommunicationProvider::OnConnectResponse2Handler(const _bstr_t& invokeId, const _bstr_t& parentVersionXml,
                                                       const _bstr_t& response) {
  // Parsed before the state lock is taken, so loading the document holds up no other step. The
  // version is stored even when the invoke id turns out to be unknown.
  const SchemaVersion parentVersion = ReadParentVersion(parentVersionXml);
  {
    CAutoLock values(&m_ValueLock);
    m_ParentVersion = parentVersion;
  }
  std::unique_ptr<CCommunicationRequest> record = TakePendingRequest(invokeId, false);
  // An unknown id, for instance that of a request that has timed out, is dropped without touching
  // the state.
  if (!record) return;
  CBaseException failure;
  {
    CAutoLock state(&m_StateLock);
    // Once Terminate has begun, the state is left alone, but the record still goes to the queue
    // below.
    if (InitializedStatus()) {
      failure = TryAndTranslate(CODE_LOCATION(L"CCommunicationProvider::OnConnectResponse2Handler", kSourceFile), [&] {
        _bstr_t reference;
        if (ExtractCommunicationReference(response, reference))
          ResetToCommunicationSet();
        else
          SetConnected(reference);
      });
    }
  }
  // The waiter gets its answer also when the state could not follow it.
  record->SetResponse(response);
  // Pushed after the state step, so a waiter that wakes with this record already sees the new
  // state and reference.
  m_ResponseQueue.Push(std::move(record));
  if (failure.IsSet()) throw failure;
}

// Mirrors the connect path: take the entry, step the state, deliver the record, then report a
// failed step.
void CCommunicationProvider::OnDisconnectResponseHandler(const _bstr_t& invokeId, const _bstr_t& response) {
  std::unique_ptr<CCommunicationRequest> record = TakePendingRequest(invokeId, false);
  if (!record) return;
  CBaseException failure;
  {
    CAutoLock state(&m_StateLock);
    if (InitializedStatus()) {
      failure = TryAndTranslate(CODE_LOCATION(L"CCommunicationProvider::OnDisconnectResponseHandler", kSourceFile), [&] {
        // An answer without an error ends the connection and clears the reference. With an error
        // the state goes back to Connected, unless something else has already moved it away from
        // Disconnecting.
        if (!HasCommunicationError(response))
          ResetToCommunicationSet();
        else if (GetCommunicationState() == Disconnecting)
          SetOnline();  // the disconnect failed: the connection stays
      });
    }
  }
  record->SetResponse(response);
  m_ResponseQueue.Push(std::move(record));
  if (failure.IsSet()) throw failure;
}

void CCommunicationProvider::OnTransactionResponseHandler(const _bstr_t& invokeId, const _bstr_t& response) {
  // Asks for a copy of a kept record, so three answers to one kept request put three separate
  // records into the queue.
  std::unique_ptr<CCommunicationRequest> record = TakePendingRequest(invokeId, true);
  if (!record) return;
  record->SetResponse(response);
  m_ResponseQueue.Push(std::move(record));
}

// ------------------------------------------------------------------------------------------------
// Ownership and the held channel

bool CCommunicationProvider::WaitForOwnership(DWORD timeoutMs) {
  // A timeout gives false. The mutex counts entries of its owning thread, so a thread that gets it
  // twice must release it twice.
  const DWORD result = WaitForSingleObject(m_OwnershipMutex, timeoutMs);
  // An owner thread that ended without releasing leaves the mutex to the next one.
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

// Must run on the thread that obtained the ownership, since Windows ties a mutex to its owner.
void CCommunicationProvider::ReleaseOwnershipMutex() { ReleaseMutex(m_OwnershipMutex); }

void CCommunicationProvider::HoldCommunicationForThread() {
  // Fetches the channel before the value lock is taken, so the frame is not called with the lock
  // held. Without a channel the thread id is recorded all the same.
  IFdtInterfaceAccess* access = Access();
  IFdtCommunicationPtr channel = access ? access->GetFdtCommunication() : nullptr;
  IFdtCommunicationPtr previous;
  {
    CAutoLock values(&m_ValueLock);
    previous = std::move(m_HeldChannel);
    m_HeldChannel = channel;
    m_HolderThreadId = GetCurrentThreadId();
  }
  // What was held before is let go outside the lock.
}

void CCommunicationProvider::ReleaseHeldCommunication() {
  IFdtCommunicationPtr held;
  {
    CAutoLock values(&m_ValueLock);
    // The thread id is tested too, because a hold without a channel still has to be reset.
    if (!m_HeldChannel && m_HolderThreadId == 0) return;
    // Moved out under the lock and released after it, since letting go of a COM pointer can run
    // foreign code that should not find the values locked.
    held = std::move(m_HeldChannel);
    m_HolderThreadId = 0;
  }
  try {
    held = nullptr;
  } catch (...) {
    // A channel that fails while it is let go changes nothing here.
  }
}
