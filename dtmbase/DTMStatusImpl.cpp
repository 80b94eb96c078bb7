/*
 * Keeps the run-time status of one DTM object and reports its changes to the attached
 * collaborators. State changes go to the state machine; the flags and the data-set state go
 * through Store, which swaps the value and broadcasts it under one lock. Incoming calls are
 * checked against the state machine's table, outgoing ones by the version extender, which must
 * therefore be installed before the first outgoing check. The texts have a lock of their own, so
 * reading one does not wait for a broadcast.
 */
#include "dtmbase/DTMStatusImpl.h"

#include "documents/FdtEnumerations.h"
#include "dtmbase/AutoLock.h"
#include "dtmbase/DTMBaseCallback.h"
#include "dtmbase/DTMNotification.h"
#include "dtmbase/FdtVersionExtender_1_2_1.h"
#include "dtmbase/PersistenceManager.h"
#include "dtmbase/UIManager.h"
#include "foundation/CatchCascade.h"
#include "foundation/ErrorCodes.h"
#include "foundation/Logger.h"

// The status is a face of the frame link object: its locations carry that object's name.
namespace {

constexpr LONG kStatusNotification = 1;
constexpr const char* kSourceFile = ".\\DTMBaseImpl";

_bstr_t FlagText(bool value) { return value ? _bstr_t(L"1") : _bstr_t(L"0"); }

// Example: Config refused in state 0 gives "IDtm::Config [State:Up]".
_bstr_t RefusalText(const _bstr_t& conditionName, LONG state) {
  return conditionName + _bstr_t(L" [State:") + CDTMStateMachine::GetStateName(state) + _bstr_t(L"]");
}

}  // namespace

CDTMStatusImpl::CDTMStatusImpl() {
  InitializeCriticalSection(&m_BroadcastLock);
  InitializeCriticalSection(&m_TextLock);
}

CDTMStatusImpl::~CDTMStatusImpl() {
  // The extender was built with a pointer to this status, so it goes first, while the status is
  // still whole.
  m_VersionExtender.reset();
  DeleteCriticalSection(&m_TextLock);
  DeleteCriticalSection(&m_BroadcastLock);
}

void CDTMStatusImpl::Initialize(IDTMBaseCallback* callback, CPersistenceManager* persistenceManager,
                                CUIManager* uiManager, IDTMNotification* notification) {
  Attach(callback, persistenceManager, uiManager, notification);
  InstallVersionExtender();
}

// The pointers are stored without a lock and used later without one. They must be set before other
// threads call in, and the objects must outlive those calls.
void CDTMStatusImpl::Attach(IDTMBaseCallback* callback, CPersistenceManager* persistenceManager,
                            CUIManager* uiManager, IDTMNotification* notification) {
  m_Callback = callback;
  m_PersistenceManager = persistenceManager;
  m_UIManager = uiManager;
  m_Notification = notification;
}

// Unlike SetFdtVersion(0), this builds a fresh extender even when the current one is already 1.2,
// and it takes a 1.2.1 status back to 1.2.
void CDTMStatusImpl::InstallVersionExtender() { m_VersionExtender = std::make_unique<CFdtVersionExtender_1_2>(this); }

void CDTMStatusImpl::SetFdtVersion(LONG version) {
  if (m_VersionExtender && m_VersionExtender->GetFdtVersion() == version) return;
  CLogger* log = GetLogger();
  // The new extender is built in a local, so the current one stays in place if construction
  // throws.
  std::unique_ptr<CFdtVersionExtenderBase> extender;
  if (version == FDT_VERSION_1_2_1) {
    extender = std::make_unique<CFdtVersionExtender_1_2_1>(this);
  } else {
    if (version != FDT_VERSION_1_2) {
      log->Log(LOG_LEVEL_WARNING, GetDeviceTag(), FormatLocation(L"CDTMBaseImpl::SetFdtVersion", kSourceFile, __LINE__),
               L"Unknown Fdt Version, fall back to 1.2", L"");
    }
    extender = std::make_unique<CFdtVersionExtender_1_2>(this);
  }
  // Destroys the previous extender; a pointer obtained earlier from GetVersionExtender is invalid
  // from here on.
  m_VersionExtender = std::move(extender);
  // Asks the extender rather than repeating the argument, so after a fallback the line names the
  // version in effect.
  log->Log(LOG_LEVEL_LIBRARY_TRACE, GetDeviceTag(), FormatLocation(L"CDTMBaseImpl::SetFdtVersion", kSourceFile, __LINE__),
           _bstr_t(L"Running in ") + FdtVersionToString(m_VersionExtender->GetFdtVersion()), L"");
}

// Before an extender is installed this answers 1.2, the version that Initialize installs.
LONG CDTMStatusImpl::GetFdtVersion() { return m_VersionExtender ? m_VersionExtender->GetFdtVersion() : FDT_VERSION_1_2; }

void CDTMStatusImpl::SetState(LONG newState, bool force, const _bstr_t& argument) {
  TryAndRethrow(CODE_LOCATION(L"CDTMBaseImpl::SetState", kSourceFile), [&] {
    // The state machine compares with the current state under its lock and answers whether the
    // state changed; an unchanged state raises nothing.
    if (m_StateMachine.SetState(newState, force, argument)) RaiseStatusKind(1);
  });
}

template <class T>
bool CDTMStatusImpl::Store(std::atomic<T>& member, T value, bool markDirty, const wchar_t* attribute,
                           const _bstr_t& text) {
  // Held across both the swap and the broadcast. Otherwise one thread could store a value, a
  // second could store and announce a newer one, and the older fragment would arrive last. Getters
  // do not take this lock, so they may see a value before its fragment is sent.
  CAutoLock lock(&m_BroadcastLock);
  // The exchange returns the old value. Calling SetIsCommunicating(true) twice from false gets
  // false the first time and sends isCommunicating='1'; the second time it gets true and stops
  // here.
  if (member.exchange(value) == value) return false;
  if (markDirty && m_PersistenceManager) m_PersistenceManager->SetDirty();
  if (m_UIManager) {
    m_UIManager->NotifyAll(kStatusNotification,
                           _bstr_t(L"<DTMInfo ") + _bstr_t(attribute) + _bstr_t(L"='") + text + _bstr_t(L"' />"));
  }
  return true;
}

void CDTMStatusImpl::SetDataSetState(LONG value) {
  TryAndRethrow(CODE_LOCATION(L"CDTMBaseImpl::SetDataSetState", kSourceFile),
                [&] { Store(m_DataSetState, value, true, L"dataSetState", FdtDataSetStateToString(value)); });
}

// A changed communication flag is broadcast but does not mark the data set dirty, unlike the
// data-set state.
void CDTMStatusImpl::SetIsCommunicating(bool value) {
  TryAndRethrow(CODE_LOCATION(L"CDTMBaseImpl::SetIsCommunicating", kSourceFile),
                [&] { Store(m_IsCommunicating, value, false, L"isCommunicating", FlagText(value)); });
}

void CDTMStatusImpl::CanOpenPrivateDialog(bool value) {
  // Store must stay the left operand: the flag has to be stored and broadcast even when no
  // notification object is attached.
  TryAndRethrow(CODE_LOCATION(L"CDTMBaseImpl::CanOpenPrivateDialog", kSourceFile), [&] {
    // The functions document depends on the flag. The frame is told after the broadcast lock is
    // left, since the call may wait for the frame's thread.
    if (Store(m_IsPrivateDialogEnabled, value, false, L"isPrivateDialogEnabled", FlagText(value)) && m_Notification)
      m_Notification->SignalFunctionChanged();
  });
}

// Marks the data set dirty on a change in either direction, so clearing the flag counts too.
void CDTMStatusImpl::SetIsModifiedInDevice(bool value) {
  TryAndRethrow(CODE_LOCATION(L"CDTMBaseImpl::SetIsModifiedInDevice", kSourceFile),
                [&] { Store(m_ModifiedInDevice, value, true, L"modifiedInDevice", FlagText(value)); });
}

void CDTMStatusImpl::VerifyCondition(IncomingCondition condition) {
  // One reading of the state serves the check and the text.
  const LONG state = m_StateMachine.GetState();
  if (CDTMStateMachine::IsCallAllowedInState(condition, state)) return;
  throw CBaseException(FormatLocation(L"CDTMBaseImpl::VerifyCondition", kSourceFile, __LINE__),
                       DTM_E_REJECTED_BY_STATE_MACHINE, RefusalText(CDTMStateMachine::GetConditionName(condition), state));
}

// Asks the extender because it is the object that is exchanged with the FDT version; the state
// machine only supplies the state for the message.
void CDTMStatusImpl::VerifyCondition(OutgoingCondition condition) {
  const _bstr_t location = FormatLocation(L"CDTMBaseImpl::VerifyCondition (outgoing)", kSourceFile, __LINE__);
  // Before Initialize there is no extender to ask.
  if (!m_VersionExtender) throw CBaseException(location, DTM_E_NOT_INITIALIZED, L"");
  if (m_VersionExtender->IsCallPermitted(condition)) return;
  throw CBaseException(location, DTM_E_REJECTED_BY_STATE_MACHINE,
                       RefusalText(m_VersionExtender->GetOutgoingConditionName(condition), m_StateMachine.GetState()));
}

// Has a fallback instead of an exception because log lines use the tag as their context, also
// before a core is attached. GetVersionInfo throws in the same situation.
_bstr_t CDTMStatusImpl::GetDeviceTag() {
  return m_Callback ? m_Callback->Callback_GetTag() : _bstr_t(L"_tag_not_available");
}

_bstr_t CDTMStatusImpl::GetVersionInfo() {
  if (!m_Callback) {
    throw CBaseException(FormatLocation(L"CDTMBaseImpl::GetVersionInfo", kSourceFile, __LINE__), DTM_E_NOT_INITIALIZED,
                         L"");
  }
  return m_Callback->Callback_GetVersionInfo();
}

// The parameter must remain a reference: passed by value, the member would be copied by the caller
// before the lock is taken. The returned copy is made before the lock is released.
_bstr_t CDTMStatusImpl::ReadText(const _bstr_t& text) {
  CAutoLock lock(&m_TextLock);
  return text;
}

_bstr_t CDTMStatusImpl::GetSystemTag() { return ReadText(m_SystemTag); }
_bstr_t CDTMStatusImpl::GetStatusNote() { return ReadText(m_StatusNote); }
_bstr_t CDTMStatusImpl::GetLanguage() { return ReadText(m_Language); }

void CDTMStatusImpl::SetSystemTag(const _bstr_t& systemTag) {
  CAutoLock lock(&m_TextLock);
  m_SystemTag = systemTag;
}

void CDTMStatusImpl::SetLanguage(const _bstr_t& language) {
  CAutoLock lock(&m_TextLock);
  m_Language = language;
}

void CDTMStatusImpl::SetStatusNote(const _bstr_t& value) {
  {
    // The lock ends with this block, so the core is called without it and another thread can read
    // the new note meanwhile.
    CAutoLock lock(&m_TextLock);
    m_StatusNote = value;
  }
  // Raised on every call, since the new note is not compared with the old one.
  RaiseStatusKind(6);
}

bool CDTMStatusImpl::RaiseStatusKind(LONG kind) {
  // The range test comes before the index; with seven kinds, 6 is the last valid one, and any
  // other number counts as off.
  const bool on = kind >= 0 && kind < kStatusKinds && m_StatusKindFlags[kind];
  if (on && m_Callback) m_Callback->Callback_OnStatusKind(kind);
  return on;
}
