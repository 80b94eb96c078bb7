/*
 * Takes the calls that reach the DTM object and passes them to the frame link, a shared
 * CDTMBaseImpl. The life-cycle and persistence workers run inside LifeCycleCall and
 * PersistenceCall, which take a share of the link and turn a throw into a logged line and a
 * failure result; the operations of the faces go through Forward and ForwardVoid, which let a
 * throw of the link pass. Initialize has to come first. The end runs from _PrepareToRelease
 * through the message window to AsynchronousReleaseDTM, which terminates the link and drops the
 * self reference. m_Impl is read and swapped under m_LinkLock, and the work itself runs outside
 * that lock on the caller's own share.
 */
#include "dtmbase/DTMBase.h"

#include "documents/DeviceType.h"
#include "dtmbase/AutoLock.h"
#include "dtmbase/DTMBaseImpl.h"
#include "dtmbase/MessageDecoupler.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/LanguageSupport.h"
#include "foundation/Logger.h"
#include "foundation/XMLLoader.h"

namespace {

// Goes into the log and exception locations together with __LINE__. As a fixed text it does not
// change with the build folder, as __FILE__ could.
constexpr const char* kSourceFile = ".\\DTMBase";
// A locale id as text: 1033 is 0x0409, English (United States). Initialize falls back to it when
// the language support gives an empty code.
constexpr wchar_t kDefaultLanguage[] = L"1033";

}  // namespace

// CurrentLink enters this lock, so it has to exist before the first call, even one that comes
// before Initialize and finds no link.
CDTMBase::CDTMBase() { InitializeCriticalSection(&m_LinkLock); }

CDTMBase::~CDTMBase() {
  // The frame link is gone by now: no device tag to ask for.
  GetLogger()->Log(LOG_LEVEL_LIBRARY_TRACE, L"", FormatLocation(L"CDTMBase::~CDTMBase", kSourceFile, __LINE__), L"", L"");
  // Already empty after AsynchronousReleaseDTM or UndoInitialize, and then nothing is released
  // here. Clearing it by hand puts a release that is still due ahead of the lock's deletion; left
  // to the member's own destructor it would come after this body.
  m_SelfReference = nullptr;
  // No thread may be in CurrentLink, or enter it, from here on: a deleted critical section must
  // not be used again.
  DeleteCriticalSection(&m_LinkLock);
}

// --- the frame link for one call -------------------------------------------------------------

std::shared_ptr<CDTMBaseImpl> CDTMBase::CurrentLink() {
  // The lock covers just the copy of the shared pointer. The returned share is made before the
  // lock object is destroyed, so a Terminate on another thread either comes first and leaves an
  // empty pointer, or comes later and leaves the caller's share intact.
  CAutoLock lock(&m_LinkLock);
  return m_Impl;
}

// For callers that need an exception instead of a failure value. Some of them run inside a logging
// cascade that catches it; LoadSchemaCache, AddChannel, VerifyCondition and
// InvokeOnChannelDictionary let it out to their own caller.
std::shared_ptr<CDTMBaseImpl> CDTMBase::Link(const wchar_t* function, LONG line) {
  std::shared_ptr<CDTMBaseImpl> link = CurrentLink();
  if (!link) throw CBaseException(FormatLocation(function, kSourceFile, line), DTM_E_NOT_INITIALIZED, L"");
  return link;
}

// Builds the exception just to log it and does not throw it. Whatever the logging throws is
// swallowed, because an exception leaving a noexcept function ends the process.
void CDTMBase::LogNotInitialized(const wchar_t* function, LONG line) noexcept {
  try {
    LogException(LogContext(), CBaseException(FormatLocation(function, kSourceFile, line), DTM_E_NOT_INITIALIZED, L""));
  } catch (...) {
  }
}

// Result is deduced from the failure value, not from the call, so the failure value must have the
// exact type to be returned. With a bare L"" Result would be a wchar_t pointer, and a _bstr_t
// answer would shrink to a pointer into a dead temporary; hence _bstr_t(L"") and LONG{0} at the
// callers.
template <class Result, class Call>
Result CDTMBase::Forward(const wchar_t* function, LONG line, Result failure, Call call) {
  // The share lives until the call has returned, so the link cannot be deleted under it. An
  // exception from the call is not caught here.
  if (std::shared_ptr<CDTMBaseImpl> link = CurrentLink()) return call(*link);
  LogNotInitialized(function, line);
  return failure;
}

template <class Call>
void CDTMBase::ForwardVoid(const wchar_t* function, LONG line, Call call) {
  // Returning the call's result compiles because the lambdas passed in return void; one that gave
  // back a value would not fit this function.
  if (std::shared_ptr<CDTMBaseImpl> link = CurrentLink()) return call(*link);
  LogNotInitialized(function, line);
}

// Looks in two places, unlike Forward. While Terminate runs, m_Impl is already empty but the link
// is still alive in Terminate's local share, and m_Created finds it there. Code that the link
// calls during its shutdown can therefore still reach the managers. The share ends on return, so
// the raw pointer handed out is good just as long as something else holds the link.
template <class Get>
auto CDTMBase::Member(const wchar_t* function, LONG line, Get get) -> decltype(get(std::declval<CDTMBaseImpl&>())) {
  std::shared_ptr<CDTMBaseImpl> link = CurrentLink();
  if (!link) link = m_Created.lock();
  if (link) return get(*link);
  LogNotInitialized(function, line);
  return nullptr;
}

// Evaluated as an argument of TryAndLog, before that cascade begins, so an exception of the core's
// tag callback would escape the worker. It is caught here and the log line goes out without a tag.
_bstr_t CDTMBase::LogContext() noexcept {
  try {
    return GetDeviceTag();
  } catch (...) {
  }
  return L"";
}

// Called outside the logging cascades, at the entry of workers and at the end of Initialize, so a
// failing logger must not be able to stop the call being traced.
void CDTMBase::Trace(const wchar_t* function, LONG line, const _bstr_t& message) noexcept {
  try {
    GetLogger()->Log(LOG_LEVEL_LIBRARY_TRACE, LogContext(), FormatLocation(function, kSourceFile, line), message, L"");
  } catch (...) {
  }
}

// --- life of the object ----------------------------------------------------------------------

void CDTMBase::UndoInitialize() noexcept {
  // The window's final message must not reach an object whose creation failed.
  if (CMessageDecoupler* window = m_MessageWindow.exchange(nullptr)) window->Discard();
  // The failed creation deletes the COM object; a release from its destructor would run on a
  // half-destroyed object.
  m_SelfReference = nullptr;
}

// Runs in three stages with different outcomes: without a window it fails before a link exists; a
// throw from the logger set-up or the link's start fails it with the window taken down; a throw in
// the language step is logged and the answer stays true.
bool CDTMBase::Initialize(HMODULE module, IDtm* self) {
  // Taken before anything else, so the COM object's count holds this reference while the window
  // and the link are built. UndoInitialize gives it back on failure.
  m_SelfReference = self;
  // A plain pointer, because the window deletes itself after its final message. This class does
  // not delete it; a failed start-up calls Discard on it instead.
  auto* window = new CMessageDecoupler();
  m_MessageWindow = window;
  // Created ahead of the link, since the link's Initialize is handed the window.
  if (!window->Create(this)) {
    LogException(LogContext(), CBaseException(FormatLocation(L"CDTMBase::Initialize", kSourceFile, __LINE__),
                                              DTM_E_CANNOT_CREATE_OBJECT, L"CMessageDecoupler"));
    UndoInitialize();
    Trace(L"CDTMBase::Initialize", __LINE__);
    return false;
  }

  bool result = false;
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    ConfigureLogger();
    auto link = std::make_shared<CDTMBaseImpl>();
    {
      // Published before its Initialize runs, so that calls the link makes back into this object
      // already find it. If that Initialize throws, the link stays in m_Impl for a later
      // Terminate.
      CAutoLock lock(&m_LinkLock);
      m_Impl = link;
    }
    // A weak pointer does not prolong the link's life; it lets Member find the link after
    // Terminate has taken it out of m_Impl.
    m_Created = link;
    link->Initialize(this, module, window);
    // Set here and not at the end: a throw above leaves false and leads to UndoInitialize, a throw
    // in the language step below leaves true and the DTM usable.
    result = true;
    _bstr_t language = GetLanguageSupport()->GetLanguageCode();
    if (language.length() == 0) language = kDefaultLanguage;
    // The core learns the language first. If it throws, the link is not told, and a later
    // _SetLanguage still sees a difference and tries again.
    Callback_SetLanguage(language);
    link->SetLanguage(language);
  });
  if (!result) UndoInitialize();
  Trace(L"CDTMBase::Initialize", __LINE__);
  return result;
}

void CDTMBase::Terminate() {
  Trace(L"CDTMBase::Terminate", __LINE__);
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    // Taken out first: from here on calls answer 0x210, and a second Terminate finds nothing.
    std::shared_ptr<CDTMBaseImpl> link;
    {
      CAutoLock lock(&m_LinkLock);
      // Swapping with an empty pointer takes the link and clears the member in one step, so of two
      // threads that call Terminate at once just one gets the link and the other returns below.
      link.swap(m_Impl);
    }
    if (!link) return;
    try {
      // Runs outside m_LinkLock, so other threads that ask for the link meanwhile get their empty
      // answer at once and do not wait for the shutdown.
      link->Terminate();
    } catch (...) {
      CAutoLock lock(&m_LinkLock);
      // A failed shutdown puts the link back so that Terminate can be tried again, unless another
      // link has been set in the meantime. The rethrow lets the outer cascade log the failure, and
      // m_Terminated stays false.
      if (!m_Impl) m_Impl = link;
      throw;
    }
    // Reached after a shutdown without a throw. From here GetState without a link answers Zombie
    // in place of Up.
    m_Terminated = true;
    // The link goes with the last call that still holds a share of it.
  });
}

void CDTMBase::SetFdtVersion(LONG version) {
  ForwardVoid(L"CDTMBase::SetFdtVersion", __LINE__, [&](CDTMBaseImpl& link) { link.SetFdtVersion(version); });
}

void CDTMBase::LoadSchemaCache() {
  // The share lasts for this statement. The path is kept as a string of its own, so loading the
  // schemas does not hold on to the link.
  const _bstr_t path = Link(L"CDTMBase::LoadSchemaCache", __LINE__)->GetSchemaPath();
  if (path.length() > 0) GetXMLLoader()->LoadSchemasFromFolder(path, true);
}

CUIManager* CDTMBase::GetUIManager() {
  return Member(L"CDTMBase::GetUIManager", __LINE__, [](CDTMBaseImpl& link) { return link.GetUIManager(); });
}
CFunctionManagerImpl* CDTMBase::GetFunctionManager() {
  return Member(L"CDTMBase::GetFunctionManager", __LINE__, [](CDTMBaseImpl& link) { return link.GetFunctionManager(); });
}
CPersistenceManager* CDTMBase::GetPersistenceManager() {
  return Member(L"CDTMBase::GetPersistenceManager", __LINE__, [](CDTMBaseImpl& link) { return link.GetPersistenceManager(); });
}
CDTMStateMachine* CDTMBase::GetStateMachine() {
  return Member(L"CDTMBase::GetStateMachine", __LINE__, [](CDTMBaseImpl& link) { return link.GetStateMachine(); });
}
CDeviceType* CDTMBase::GetDeviceType() {
  return Member(L"CDTMBase::GetDeviceType", __LINE__, [](CDTMBaseImpl& link) { return link.GetDeviceType(); });
}
CUserInfo* CDTMBase::GetUserInfo() {
  return Member(L"CDTMBase::GetUserInfo", __LINE__, [](CDTMBaseImpl& link) { return link.GetUserInfo(); });
}

// --- the worker patterns ---------------------------------------------------------------------

template <class Work>
HRESULT CDTMBase::LifeCycleCall(const wchar_t* function, LONG line, VARIANT_BOOL* result, IncomingCondition condition,
                                Work work) {
  // Traced before the pointer check, so a call with a null result still leaves its entry line.
  Trace(function, line);
  // Past this check the HRESULT is S_OK whatever happens; success or failure is told through the
  // result alone.
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  TryAndLog(LogContext(), CodeLocation{L"", kSourceFile, line}, [&] {
    std::shared_ptr<CDTMBaseImpl> link = Link(function, line);
    // Checked before the work, so a call that the current state does not allow throws here and
    // changes nothing.
    link->VerifyCondition(condition);
    // Written after the work has returned. A work that answers false and one that throws look the
    // same to the caller, S_OK with VARIANT_FALSE; the throw also leaves a logged failure.
    if (work(*link)) *result = VARIANT_TRUE;
  });
  return S_OK;
}

template <class Work>
HRESULT CDTMBase::PersistenceCall(const wchar_t* function, LONG line, HRESULT failure, Work work) {
  Trace(function, line);
  // Stands until the work returns, so a missing link or a throw yields the worker's own failure
  // value: E_FAIL for _Save, S_FALSE for _IsDirty. There is no condition check here; workers that
  // need one make it inside their work.
  HRESULT result = failure;
  TryAndLog(LogContext(), CodeLocation{L"", kSourceFile, line}, [&] {
    std::shared_ptr<CDTMBaseImpl> link = Link(function, line);
    result = work(*link);
  });
  return result;
}

// --- IPersistStreamInit ----------------------------------------------------------------------

HRESULT CDTMBase::_InitNew() {
  return PersistenceCall(L"CDTMBase::_InitNew (IPersistInit)", __LINE__, E_FAIL, [](CDTMBaseImpl& link) {
    link.VerifyCondition(IncomingCondition::IPersistXXX_InitNew);
    // This state decides the later path: _Environment takes NewCreated to NewEnabled, and a
    // successful _InitNew with a device type goes on to Running. A loaded DTM is ExistingCreated
    // and goes from _Environment straight to Running.
    link.SetState(DTMState::NewCreated, false, L"");
    return S_OK;
  });
}

HRESULT CDTMBase::_Load(IStream* stream) {
  // Holds a reference of its own, so the stream outlives the whole load even if the caller's
  // reference goes away meanwhile.
  CComPtr<IStream> held(stream);
  return PersistenceCall(L"CDTMBase::_Load", __LINE__, E_FAIL, [&](CDTMBaseImpl& link) {
    link.VerifyCondition(IncomingCondition::IPersistXXX_Load);
    // A load that fails leaves the state as it was.
    link.GetPersistenceManager()->Load(held);
    link.SetState(DTMState::ExistingCreated, false, L"");
    return S_OK;
  });
}

HRESULT CDTMBase::_Save(IStream* stream, BOOL clearDirty) {
  CComPtr<IStream> held(stream);
  return PersistenceCall(L"CDTMBase::_Save", __LINE__, E_FAIL, [&](CDTMBaseImpl& link) {
    link.VerifyCondition(IncomingCondition::IPersistXXX_Save);
    // BOOL is an int, so the comparison turns each nonzero value into true. Saving leaves the
    // life-cycle state alone.
    link.GetPersistenceManager()->Save(held, clearDirty != 0);
    return S_OK;
  });
}

HRESULT CDTMBase::_GetClassID(CLSID* classId) {
  // Checked outside the pattern, which has no pointer check. The pattern's entry trace is then not
  // reached either, so this branch writes its own.
  if (!classId) {
    Trace(L"CDTMBase::_GetClassID", __LINE__);
    return E_POINTER;
  }
  // The link is not used, but it must exist: without one the callback is not asked and the answer
  // is E_FAIL. The id itself comes from the core.
  return PersistenceCall(L"CDTMBase::_GetClassID", __LINE__, E_FAIL, [&](CDTMBaseImpl&) {
    Callback_GetClassID(classId);
    return S_OK;
  });
}

HRESULT CDTMBase::_IsDirty() {
  return PersistenceCall(L"CDTMBase::_IsDirty", __LINE__, S_FALSE, [](CDTMBaseImpl& link) {
    // In IPersistStreamInit terms S_OK means changed and S_FALSE unchanged. An answer of 1 gives
    // S_OK and other values give S_FALSE, which is also the answer without a link.
    return link.GetPersistenceManager()->IsDirty() == 1 ? S_OK : S_FALSE;
  });
}

HRESULT CDTMBase::_GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) {
    Trace(L"CDTMBase::_GetSizeMax", __LINE__);
    return E_POINTER;
  }
  // Cleared first, so a caller that reads the size after a failure finds 0 and not an old value.
  size->QuadPart = 0;
  return PersistenceCall(L"CDTMBase::_GetSizeMax", __LINE__, E_FAIL, [&](CDTMBaseImpl& link) {
    // The size is a 32-bit value in the low half; with the high half 0, a size of 4096 reads as
    // QuadPart 4096.
    size->u.LowPart = link.GetPersistenceManager()->CalculatePersistSize();
    size->u.HighPart = 0;
    return S_OK;
  });
}

// --- IDtm: the life cycle --------------------------------------------------------------------

HRESULT CDTMBase::_Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) {
  IFdtContainerPtr held(container);
  return LifeCycleCall(L"CDTMBase::_Environment", __LINE__, result, IncomingCondition::IDtm_Environment,
                       [&](CDTMBaseImpl& link) {
                         link.SetSystemTag(_bstr_t(systemTag));
                         // The tag and the container go in before the schemas are loaded, because
                         // the schema folder is the frame's. If loading throws, both stay set but
                         // the state does not move and the result is VARIANT_FALSE.
                         link.SetFrameContainer(held);
                         LoadSchemaCache();
                         // The condition allows NewCreated and ExistingCreated only.
                         const LONG next = link.GetState() == DTMState::NewCreated ? DTMState::NewEnabled : DTMState::Running;
                         link.SetState(next, false, L"");
                         return true;
                       });
}

HRESULT CDTMBase::_InitNew(FdtXmlDocument deviceTypeDocument, VARIANT_BOOL* result) {
  return LifeCycleCall(L"CDTMBase::_InitNew", __LINE__, result, IncomingCondition::IDtm_InitNew, [&](CDTMBaseImpl& link) {
    const _bstr_t document(deviceTypeDocument);
    // Lives on the stack for this call. The core gets its address in two callbacks and must not
    // keep that pointer past them.
    CDeviceType deviceType(document, static_cast<IDTMStatus*>(this));
    // The default callback answers false, so a core that does not override it refuses every device
    // type.
    if (Callback_IsDeviceTypeSupported(&deviceType)) {
      // The core takes the type first, then the link, and Running comes last; a throw at one of
      // these steps leaves the state as it was.
      Callback_SetDeviceType(&deviceType);
      link.SetDeviceType(deviceType);
      link.SetState(DTMState::Running, false, L"");
      return true;
    }
    // Built for its error text and not thrown: the frame gets the text through SignalError, the
    // log gets the refused document, and the state stays unchanged.
    const CBaseException refusal(FormatLocation(L"CDTMBase::_InitNew", kSourceFile, __LINE__),
                                 DTM_E_DEVICE_TYPE_NOT_SUPPORTED, L"");
    link.SignalError(refusal.GetErrorText());
    GetLogger()->Log(LOG_LEVEL_ERROR, LogContext(), FormatLocation(L"CDTMBase::_InitNew", kSourceFile, __LINE__),
                     L"Device type was not accepted!", document);
    return false;
  });
}

HRESULT CDTMBase::_Config(FdtXmlDocument userInformation, VARIANT_BOOL* result) {
  return LifeCycleCall(L"CDTMBase::_Config", __LINE__, result, IncomingCondition::IDtm_Config, [&](CDTMBaseImpl& link) {
    // Goes before the state change, so user information that makes this throw does not leave the
    // DTM Configured.
    link.SetUserInfo(_bstr_t(userInformation));
    link.SetState(DTMState::Configured, false, L"");
    return true;
  });
}

HRESULT CDTMBase::_SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) {
  IFdtCommunicationPtr held(communication);
  return LifeCycleCall(L"CDTMBase::_SetCommunication", __LINE__, result, IncomingCondition::IDtm_SetCommunication,
                       [&](CDTMBaseImpl& link) {
                         // The channel and the new state are in place before the core is asked, so
                         // its callback can already use the communication.
                         link.SetCommunication(held);
                         link.SetState(DTMState::CommunicationSet, false, L"");
                         bool ready = false;
                         // Has a cascade of its own so that a throw counts as not ready. Without
                         // it the exception would go past the lines that undo the step, and the
                         // DTM would stay in CommunicationSet with a channel the core had
                         // rejected.
                         TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] { ready = Callback_SetCommunication(); });
                         if (ready) return true;
                         // The core is not ready: the channel goes back.
                         link.SetCommunication(nullptr);
                         link.SetState(DTMState::Configured, false, L"");
                         return false;
                       });
}

HRESULT CDTMBase::_PrepareToReleaseCommunication(VARIANT_BOOL* result) {
  return LifeCycleCall(
      L"CDTMBase::_PrepareToReleaseCommunication", __LINE__, result, IncomingCondition::IDtm_PrepareToReleaseCommunication,
      [&](CDTMBaseImpl& link) {
        // Throws instead of answering false: the frame sees VARIANT_FALSE either way, but the log
        // then names the busy DTM as the reason.
        if (link.IsBusy()) {
          throw CBaseException(FormatLocation(L"CDTMBase::_PrepareToReleaseCommunication", kSourceFile, __LINE__),
                               DTM_E_BUSY, L"");
        }
        // False unless the core sets it, so with the default callback the frame is told by this
        // worker. The state does not change here; that is left to _ReleaseCommunication.
        bool signalsItself = false;
        if (!Callback_PrepareToReleaseCommunication(signalsItself)) return false;
        // Otherwise the core tells the frame once its connection is closed.
        if (!signalsItself) link.SignalPreparedToReleaseCommunication();
        return true;
      });
}

HRESULT CDTMBase::_ReleaseCommunication(VARIANT_BOOL* result) {
  return LifeCycleCall(L"CDTMBase::_ReleaseCommunication", __LINE__, result, IncomingCondition::IDtm_ReleaseCommunication,
                       [&](CDTMBaseImpl& link) {
                         // A refusal keeps both the channel and the state, so the connection goes
                         // on as before.
                         if (!Callback_ReleaseCommunication()) return false;
                         link.SetCommunication(nullptr);
                         link.SetState(DTMState::Configured, false, L"");
                         return true;
                       });
}

HRESULT CDTMBase::_PrepareToDelete(VARIANT_BOOL* result) {
  return LifeCycleCall(L"CDTMBase::_PrepareToDelete", __LINE__, result, IncomingCondition::IDtm_PrepareToDelete,
                       [&](CDTMBaseImpl& link) {
                         if (link.IsBusy())
                           throw CBaseException(FormatLocation(L"CDTMBase::PrepareToDelete", kSourceFile, __LINE__), DTM_E_BUSY, L"");
                         // The core is asked before the views are checked, so views that it closes
                         // in this callback no longer count as open. A refusal ends here with the
                         // state unchanged.
                         if (!Callback_PrepareToDelete()) return false;
                         if (link.GetUIManager()->IsBusy()) {
                           throw CBaseException(FormatLocation(L"CDTMBase::PrepareToDelete", kSourceFile, __LINE__),
                                                DTM_E_OPEN_VIEWS, L"");
                         }
                         link.SetState(DTMState::Destroyed, false, L"");
                         return true;
                       });
}

HRESULT CDTMBase::_PrepareToRelease(VARIANT_BOOL* result) {
  return LifeCycleCall(L"CDTMBase::_PrepareToRelease", __LINE__, result, IncomingCondition::IDtm_PrepareToRelease,
                       [&](CDTMBaseImpl& link) {
                         if (link.IsBusy())
                           throw CBaseException(FormatLocation(L"CDTMBase::PrepareToRelease", kSourceFile, __LINE__), DTM_E_BUSY, L"");
                         if (!Callback_PrepareToRelease()) return false;
                         // The user interface goes down before the save and before the state
                         // changes; a throw here or in the save keeps the DTM out of Zombie and
                         // the closing message unposted.
                         link.GetUIManager()->Shutdown();
                         // Has to come before the change to Zombie, which would make this
                         // comparison fail. A DTM in Running, for example, is released without
                         // this save.
                         if (link.GetState() == DTMState::Configured) link.GetPersistenceManager()->SaveIfDirty();
                         link.SetState(DTMState::Zombie, false, L"");
                         Trace(L"CDTMBase::_PrepareToRelease", __LINE__, L"DTM is in zombie state");
                         // The window's final message completes the release on the creating thread.
                         if (CMessageDecoupler* window = m_MessageWindow.load()) window->PostClose();
                         return true;
                       });
}

HRESULT CDTMBase::_SetLanguage(LONG languageId, VARIANT_BOOL* result) {
  return LifeCycleCall(L"CDTMBase::_SetLanguage", __LINE__, result, IncomingCondition::IDtm_SetLanguage,
                       [&](CDTMBaseImpl& link) {
                         const _bstr_t language = CConversions::to_long_string(languageId);
                         // Setting the language that is already in use answers true without
                         // calling the core or signalling the frame.
                         if (language != link.GetLanguage()) {
                           // The core goes first: if it throws, the link keeps the old language,
                           // so a repeated call with the same id is not taken for unchanged.
                           Callback_SetLanguage(language);
                           link.SetLanguage(language);
                           // The function labels follow the language.
                           link.SignalFunctionChanged();
                         }
                         return true;
                       });
}

HRESULT CDTMBase::_PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) {
  return LifeCycleCall(L"CDTMBase::_PrivateDialogEnabled", __LINE__, result, IncomingCondition::IDtm_PrivateDialogEnabled,
                       [&](CDTMBaseImpl& link) {
                         link.CanOpenPrivateDialog(enabled == VARIANT_TRUE);
                         return true;
                       });
}

// --- IFdtEvents ------------------------------------------------------------------------------

HRESULT CDTMBase::_OnChildParameterChanged(BSTR systemTag) {
  Trace(L"CDTMBase::_OnChildParameterChanged", __LINE__);
  const _bstr_t tag(systemTag);
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    // Called for its exception alone; the returned share is dropped. Without a link the throw
    // skips the core's callback, and the caller still gets S_OK.
    Link(L"CDTMBase::_OnChildParameterChanged", __LINE__);
    Callback_OnChildParameterChanged(tag);
  });
  return S_OK;
}

HRESULT CDTMBase::_OnParameterChanged(BSTR, FdtXmlDocument) {
  Trace(L"CDTMBase::_OnParameterChanged", __LINE__);
  // The event needs no action here. The link is looked up just so that a call after the release
  // leaves the same log line as the other workers.
  if (!CurrentLink()) LogNotInitialized(L"CDTMBase::_OnParameterChanged", __LINE__);
  return S_OK;
}

HRESULT CDTMBase::_OnLockDataSet(BSTR, BSTR) {
  Trace(L"CDTMBase::_OnLockDataSet", __LINE__);
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    // The temporary share lasts to the end of the statement, so the persistence manager cannot go
    // away while the flag is set.
    Link(L"CDTMBase::_OnLockDataSet", __LINE__)->GetPersistenceManager()->SetLockedByOtherParty(true);
  });
  return S_OK;
}

HRESULT CDTMBase::_OnUnlockDataSet(BSTR, BSTR, VARIANT_BOOL* result) {
  Trace(L"CDTMBase::_OnUnlockDataSet", __LINE__);
  // Comes before the flag is touched: a call with a null result leaves the data set marked as
  // locked.
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    Link(L"CDTMBase::_OnUnlockDataSet", __LINE__)->GetPersistenceManager()->SetLockedByOtherParty(false);
  });
  return S_OK;
}

// --- IDecoupledMessages ----------------------------------------------------------------------

void CDTMBase::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  // Returns before wParam is read, because taking the text also takes ownership, and the parameter
  // of another message is not such a holder.
  if (message != WM_DECOUPLED_CALL) return;
  // The holder is the receiver's from here, whatever follows.
  const _bstr_t invokeId = TakeDecoupledText(wParam);
  if (std::shared_ptr<CDTMBaseImpl> link = CurrentLink())
    link->CloseActiveXRequest(invokeId, false);
  else
    LogNotInitialized(L"CDTMBase::OnMessage", __LINE__);
}

// Detach empties m_SelfReference before Release is called, so if that release destroys this
// object, its destructor finds nothing left to give back.
void CDTMBase::AsynchronousReleaseDTM() {
  Trace(L"CDTMBase::AsynchronousReleaseDTM", __LINE__);
  // The window deletes itself after this, its final message.
  m_MessageWindow = nullptr;
  // Must come before Terminate: afterwards ForwardVoid would find no link and the frame would not
  // be told.
  SignalPreparedToRelease();
  Terminate();
  // Last: the release may destroy this object.
  if (IDtm* self = m_SelfReference.Detach()) self->Release();
}

// --- IDTMNotification ------------------------------------------------------------------------

#define DTMBASE_FORWARD_VOID(name, call) ForwardVoid(L"CDTMBase::" name, __LINE__, [&](CDTMBaseImpl& link) { link.call; })
// Contains the return itself, so it ends the function that uses it. The name has to be a wide
// literal, since it is joined to L"CDTMBase::", and __LINE__ gives the line of use. The call is
// made on the lambda's link parameter; without that prefix it would call this class's own method
// again.
#define DTMBASE_FORWARD(name, failure, call) \
  return Forward(L"CDTMBase::" name, __LINE__, failure, [&](CDTMBaseImpl& link) { return link.call; })

void CDTMBase::SignalParameterChanged() { DTMBASE_FORWARD_VOID(L"SignalParameterChanged", SignalParameterChanged()); }
// False can mean two things: the link answered so, or there was no link, in which case a line was
// logged.
bool CDTMBase::SignalSaveRequest() { DTMBASE_FORWARD(L"SignalSaveRequest", false, SignalSaveRequest()); }
void CDTMBase::SignalFunctionChanged() { DTMBASE_FORWARD_VOID(L"SignalFunctionChanged", SignalFunctionChanged()); }
void CDTMBase::SignalFunctionFinished(_bstr_t invokeId, bool success) {
  DTMBASE_FORWARD_VOID(L"SignalFunctionFinished", SignalFunctionFinished(invokeId, success));
}
void CDTMBase::SingalApplicationClosed(_bstr_t invokeId) {
  DTMBASE_FORWARD_VOID(L"SingalApplicationClosed", SingalApplicationClosed(invokeId));
}
void CDTMBase::SignalPreparedToRelease() { DTMBASE_FORWARD_VOID(L"SignalPreparedToRelease", SignalPreparedToRelease()); }
void CDTMBase::SignalScanResponse(_bstr_t invokeId, _bstr_t response) {
  DTMBASE_FORWARD_VOID(L"SignalScanResponse", SignalScanResponse(invokeId, response));
}
void CDTMBase::SignalError(_bstr_t message) { DTMBASE_FORWARD_VOID(L"SignalError", SignalError(message)); }
void CDTMBase::SignalOnlineStateChanged(bool online) {
  DTMBASE_FORWARD_VOID(L"SignalOnlineStateChanged", SignalOnlineStateChanged(online));
}
void CDTMBase::SignalPreparedToReleaseCommunication() {
  DTMBASE_FORWARD_VOID(L"SignalPreparedToReleaseCommunication", SignalPreparedToReleaseCommunication());
}
void CDTMBase::SignalProgress(const _bstr_t& title, SHORT percent, bool show) {
  DTMBASE_FORWARD_VOID(L"SignalProgress", SignalProgress(title, percent, show));
}
void CDTMBase::SignalUploadFinished(const _bstr_t& invokeId, bool success) {
  DTMBASE_FORWARD_VOID(L"SignalUploadFinished", SignalUploadFinished(invokeId, success));
}
void CDTMBase::SignalDownloadFinished(const _bstr_t& invokeId, bool success) {
  DTMBASE_FORWARD_VOID(L"SignalDownloadFinished", SignalDownloadFinished(invokeId, success));
}
void CDTMBase::SignalPrint(LONG functionId, bool check) { DTMBASE_FORWARD_VOID(L"SignalPrint", SignalPrint(functionId, check)); }
bool CDTMBase::SignalAuditTrailTransaction(bool start) {
  DTMBASE_FORWARD(L"SignalAuditTrailTransaction", false, SignalAuditTrailTransaction(start));
}
void CDTMBase::SignalAuditTrailEvent(const _bstr_t& eventDocument) {
  DTMBASE_FORWARD_VOID(L"SignalAuditTrailEvent", SignalAuditTrailEvent(eventDocument));
}
void CDTMBase::SignalNavigationA(const _bstr_t& first, const _bstr_t& second) {
  DTMBASE_FORWARD_VOID(L"SignalNavigationA", SignalNavigationA(first, second));
}
void CDTMBase::SignalNavigationB(const _bstr_t& first, const _bstr_t& second) {
  DTMBASE_FORWARD_VOID(L"SignalNavigationB", SignalNavigationB(first, second));
}
void CDTMBase::SignalNavigationC(const _bstr_t& first, const _bstr_t& second) {
  DTMBASE_FORWARD_VOID(L"SignalNavigationC", SignalNavigationC(first, second));
}

// --- IContainerServices ----------------------------------------------------------------------

bool CDTMBase::OpenActiveXRequest(const _bstr_t& functionCall) {
  DTMBASE_FORWARD(L"OpenActiveXRequest", false, OpenActiveXRequest(functionCall));
}
bool CDTMBase::CloseActiveXRequest(const _bstr_t& invokeId, bool decoupled) {
  DTMBASE_FORWARD(L"CloseActiveXRequest", false, CloseActiveXRequest(invokeId, decoupled));
}
bool CDTMBase::LockDataSet() { DTMBASE_FORWARD(L"LockDataSet", false, LockDataSet()); }
bool CDTMBase::UnlockDataSet() { DTMBASE_FORWARD(L"UnlockDataSet", false, UnlockDataSet()); }
IDtmPtr CDTMBase::GetDTMForSystemTag(const _bstr_t& systemTag) {
  DTMBASE_FORWARD(L"GetDTMForSystemTag", IDtmPtr(), GetDTMForSystemTag(systemTag));
}
bool CDTMBase::ReleaseDTMForSystemTag(const _bstr_t& systemTag) {
  DTMBASE_FORWARD(L"ReleaseDTMForSystemTag", false, ReleaseDTMForSystemTag(systemTag));
}
bool CDTMBase::IsProtocolRequired(const _bstr_t& systemTag, const _bstr_t& protocolId) {
  DTMBASE_FORWARD(L"IsProtocolRequired", false, IsProtocolRequired(systemTag, protocolId));
}
// Without a link the vector keeps what the caller passed in, so a caller that reads it as the
// answer should pass it in empty.
void CDTMBase::GetLinkedDTMs(const _bstr_t& systemTag, const _bstr_t& channelPath, std::vector<_bstr_t>& systemTags) {
  DTMBASE_FORWARD_VOID(L"GetLinkedDTMs", GetLinkedDTMs(systemTag, channelPath, systemTags));
}
_bstr_t CDTMBase::UserDialog(const _bstr_t& userMessage) {
  DTMBASE_FORWARD(L"UserDialog", _bstr_t(L""), UserDialog(userMessage));
}
IFdtContainerPtr CDTMBase::GetFrameContainer() {
  DTMBASE_FORWARD(L"GetFrameContainer", IFdtContainerPtr(), GetFrameContainer());
}
void CDTMBase::GetChildren(const _bstr_t& channelName, std::vector<_bstr_t>& systemTags) {
  DTMBASE_FORWARD_VOID(L"GetChildren", GetChildren(channelName, systemTags));
}
void CDTMBase::DeleteChild(const _bstr_t& channelName, const _bstr_t& childSystemTag) {
  DTMBASE_FORWARD_VOID(L"DeleteChild", DeleteChild(channelName, childSystemTag));
}
// An empty tag also stands for a missing link. The same holds for the empty string from
// UserDialog.
_bstr_t CDTMBase::CreateChild(const _bstr_t& channelName, const _bstr_t& childDescription) {
  DTMBASE_FORWARD(L"CreateChild", _bstr_t(L""), CreateChild(channelName, childDescription));
}

// --- IDTMStatus ------------------------------------------------------------------------------

void CDTMBase::SetState(LONG newState, bool force, const _bstr_t& argument) {
  DTMBASE_FORWARD_VOID(L"SetState", SetState(newState, force, argument));
}
void CDTMBase::SetDataSetState(LONG value) { DTMBASE_FORWARD_VOID(L"SetDataSetState", SetDataSetState(value)); }
void CDTMBase::SetIsCommunicating(bool value) { DTMBASE_FORWARD_VOID(L"SetIsCommunicating", SetIsCommunicating(value)); }
// The fallback counts just when there is no link. After a Terminate that threw, the link is back
// in place and its own state is the answer.
LONG CDTMBase::GetState() {
  // After the release the DTM stays a zombie: nothing can start it again.
  const LONG gone = m_Terminated.load() ? static_cast<LONG>(DTMState::Zombie) : static_cast<LONG>(DTMState::Up);
  DTMBASE_FORWARD(L"GetState", gone, GetState());
}
LONG CDTMBase::GetDataSetState() { DTMBASE_FORWARD(L"GetDataSetState", LONG{0}, GetDataSetState()); }
// Throws without a link, because a quiet return would read as permission to go on.
void CDTMBase::VerifyCondition(OutgoingCondition condition) {
  Link(L"CDTMBase::VerifyCondition", __LINE__)->VerifyCondition(condition);
}
void CDTMBase::VerifyCondition(IncomingCondition condition) {
  Link(L"CDTMBase::VerifyCondition", __LINE__)->VerifyCondition(condition);
}
bool CDTMBase::IsBusy() { DTMBASE_FORWARD(L"IsBusy", false, IsBusy()); }
void CDTMBase::SetBusy(bool value) { DTMBASE_FORWARD_VOID(L"SetBusy", SetBusy(value)); }
// Must work without the link, since log lines ask for the tag. An override of Callback_GetTag must
// not use a forwarded operation such as GetSystemTag: without a link that logs the missing link,
// which asks for the tag again, without end.
_bstr_t CDTMBase::GetDeviceTag() { return Callback_GetTag(); }
_bstr_t CDTMBase::GetSystemTag() { DTMBASE_FORWARD(L"GetSystemTag", _bstr_t(L""), GetSystemTag()); }
_bstr_t CDTMBase::GetVersionInfo() { return Callback_GetVersionInfo(); }
bool CDTMBase::IsPrivateDialogEnabled() { DTMBASE_FORWARD(L"IsPrivateDialogEnabled", false, IsPrivateDialogEnabled()); }
void CDTMBase::CanOpenPrivateDialog(bool value) { DTMBASE_FORWARD_VOID(L"CanOpenPrivateDialog", CanOpenPrivateDialog(value)); }
LONG CDTMBase::GetFdtVersion() { DTMBASE_FORWARD(L"GetFdtVersion", LONG{0}, GetFdtVersion()); }
_bstr_t CDTMBase::GetStatusNote() { DTMBASE_FORWARD(L"GetStatusNote", _bstr_t(L""), GetStatusNote()); }
void CDTMBase::SetStatusNote(const _bstr_t& value) { DTMBASE_FORWARD_VOID(L"SetStatusNote", SetStatusNote(value)); }
void CDTMBase::SetIsModifiedInDevice(bool value) { DTMBASE_FORWARD_VOID(L"SetIsModifiedInDevice", SetIsModifiedInDevice(value)); }
bool CDTMBase::GetModifiedInDevice() { DTMBASE_FORWARD(L"GetModifiedInDevice", false, GetModifiedInDevice()); }
_bstr_t CDTMBase::GetLanguage() { DTMBASE_FORWARD(L"GetLanguage", _bstr_t(L""), GetLanguage()); }

// --- IFdtInterfaceAccess ---------------------------------------------------------------------

IFdtCommunicationPtr CDTMBase::GetFdtCommunication() {
  DTMBASE_FORWARD(L"GetFdtCommunication", IFdtCommunicationPtr(), GetFdtCommunication());
}
IDtmEventsPtr CDTMBase::GetDtmEvents() { DTMBASE_FORWARD(L"GetDtmEvents", IDtmEventsPtr(), GetDtmEvents()); }
IDtmEvents2Ptr CDTMBase::GetDtmEvents2() { DTMBASE_FORWARD(L"GetDtmEvents2", IDtmEvents2Ptr(), GetDtmEvents2()); }
IFrameScanEventsPtr CDTMBase::GetFrameEventInterface() {
  DTMBASE_FORWARD(L"GetFrameEventInterface", IFrameScanEventsPtr(), GetFrameEventInterface());
}
IDtmAuditTrailEventsPtr CDTMBase::GetDtmAuditTrailEvents() {
  DTMBASE_FORWARD(L"GetDtmAuditTrailEvents", IDtmAuditTrailEventsPtr(), GetDtmAuditTrailEvents());
}

// --- IChannelAdministration ------------------------------------------------------------------

void CDTMBase::AddChannel(const _bstr_t& name, IUnknown* channel) {
  CComPtr<IUnknown> held(channel);
  // An exception, from a missing link or from the entry's creation, goes to the caller, who would
  // otherwise take the channel as added.
  Link(L"CDTMBase::AddChannel", __LINE__)->CreateChannelEntry(name, held);
}
IFdtChannelPtr CDTMBase::CreateChannel(LONG, CDTMBase*, LONG, LONG, LONG) { return IFdtChannelPtr(); }
IFdtChannelCollectionPtr CDTMBase::GetChannelDictionary() {
  DTMBASE_FORWARD(L"GetChannelDictionary", IFdtChannelCollectionPtr(), GetChannelDictionary());
}
void CDTMBase::InvokeOnChannelDictionary() { Link(L"CDTMBase::InvokeOnChannelDictionary", __LINE__)->InvokeOnChannelDictionary(); }

#undef DTMBASE_FORWARD
#undef DTMBASE_FORWARD_VOID

// --- IDTMBaseCallback: the defaults ----------------------------------------------------------

void CDTMBase::Callback_SetLanguage(const _bstr_t&) {}
bool CDTMBase::Callback_IsDeviceTypeSupported(CDeviceType*) { return false; }
_bstr_t CDTMBase::Callback_GetVersionInfo() { return L""; }
void CDTMBase::Callback_FillInformationDocument(CDTMInformationDocument*) {}
_bstr_t CDTMBase::Callback_GetInformationDocument() { return L""; }
void CDTMBase::Callback_GetClassID(CLSID* classId) {
  if (classId) *classId = GUID_NULL;
}
// Runs in Initialize before the link exists, so an override cannot use forwarded operations yet.
// If it throws, Initialize fails.
void CDTMBase::ConfigureLogger() {}
void CDTMBase::Callback_SetDeviceType(CDeviceType*) {}
_bstr_t CDTMBase::Callback_GetTag() { return L"_tag_not_available"; }
bool CDTMBase::Callback_SetCommunication() { return true; }
// An override that sets the flag takes over the duty to call SignalPreparedToReleaseCommunication
// once its connection is closed; the worker then stays silent.
bool CDTMBase::Callback_PrepareToReleaseCommunication(bool&) { return true; }
bool CDTMBase::Callback_ReleaseCommunication() { return true; }
// Asked before the user interface is shut down and the data saved, so an override that answers
// false stops the release with both untouched.
bool CDTMBase::Callback_PrepareToRelease() { return true; }
bool CDTMBase::Callback_PrepareToDelete() { return true; }
// The flag and the return value say different things: handled false means the core did not take
// the function on, so the false returned with it is no failed run.
bool CDTMBase::Callback_ExecuteFunction(LONG, const _bstr_t&, _bstr_t&, bool& handled) {
  handled = false;
  return false;
}
void CDTMBase::Callback_GetParameters(CDTMParameterDocument*) {}
bool CDTMBase::Callback_SetParameters(CDTMParameterDocument*) { return false; }
void CDTMBase::Callback_Reserved1(const _variant_t&, const _variant_t&, const _variant_t&) {}
void CDTMBase::Callback_OnStatusKind(LONG) {}
// The pointer arrives by value, so this drops the parameter's own reference; the caller's pointer
// and the document stay as they are.
void CDTMBase::Callback_AdjustFunctionsDocument(IXMLDOMNodePtr document, LONG) { document = nullptr; }
void CDTMBase::Callback_GetItem(const _bstr_t&, _variant_t&) {}
bool CDTMBase::Callback_SetItem(const _bstr_t&, const _variant_t&) { return true; }
// Runs inside the cascade of _OnChildParameterChanged, so an exception of an override is logged
// and the frame still gets S_OK.
void CDTMBase::Callback_OnChildParameterChanged(const _bstr_t&) {}
bool CDTMBase::Callback_Reserved2(const _variant_t&) { return true; }
bool CDTMBase::Callback_Reserved3(const _variant_t&) { return true; }
_bstr_t CDTMBase::Callback_GetDeviceIdentification(CDeviceType*, const _bstr_t&) { return L""; }
