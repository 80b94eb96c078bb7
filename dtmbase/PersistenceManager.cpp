/*
 * Stores and restores the DTM's data as one stream, shares the frame's single data-set lock among
 * nested holds, and tracks whether anything needs saving. The parts meet in the last release of
 * the lock, which first asks the frame to save dirty data, and in a save, which clears the dirty
 * marks it has written. The critical section guards the hold count, the transition, the object
 * list, the header and the dirty flag; it is left before the container, the callback or a
 * persistent object is called, since such calls may come back here. WriteToStream and
 * ReadFromStream must keep the same field order.
 */
#include "dtmbase/PersistenceManager.h"

#include <algorithm>
#include <exception>

#include "documents/DeviceType.h"
#include "dtmbase/AutoLock.h"
#include "dtmbase/ContainerServices.h"
#include "dtmbase/DTMBaseCallback.h"
#include "dtmbase/DTMNotification.h"
#include "dtmbase/DTMStatus.h"
#include "dtmbase/MessagePump.h"
#include "dtmbase/StreamWrapper.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/Logger.h"
#include "platform/win32/Windows.h"

namespace {

const char kFile[] = ".\\PersistenceManager";

// The object texts at the end of a stream, read before anything is applied. How many the DTM
// needs is known only once the core has registered its objects, so as many as the stream holds
// (at most its count) are read, with the position behind each and the failure that ended them.
struct ObjectTexts {
  std::vector<_bstr_t> texts;
  // endPositions[i] is the stream position just behind texts[i].
  std::vector<ULONGLONG> endPositions;
  ULONGLONG start = 0;
  std::exception_ptr failure;

  // An uncounted read ends only by an exception, so its failure is set in any case; a counted one
  // has a failure only when the stream ran short. With a count of 3 and two texts present, Take
  // accepts up to 2 and rethrows for 3.
  void Read(CStreamWrapper& wrapper, bool counted, DWORD count) {
    start = wrapper.GetPosition();
    try {
      while (!counted || texts.size() < count) {
        texts.push_back(wrapper.ReadString());
        endPositions.push_back(wrapper.GetPosition());
      }
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // Leaves the stream behind the needed texts; the failure that ended the texts when there are
  // fewer.
  void Take(CStreamWrapper& wrapper, size_t needed) {
    // Needs a stored failure: the caller asks for no more than the count, so too few texts mean
    // that Read was ended by an exception.
    if (texts.size() < needed) std::rethrow_exception(failure);
    // Read has run ahead of what is needed, so the position is set back; for 0 there is no end
    // position to look up and the start is used.
    wrapper.SetPosition(needed == 0 ? start : endPositions[needed - 1]);
  }
};

}  // namespace

// One call to the frame under way, either the first hold or the last release. At most one exists
// at a time; other threads that want the lock share ownership of it, so the event stays open until
// the last waiter is done.
struct CPersistenceManager::Transition {
  enum Kind { Locking, Unlocking };

  // A manual-reset event: one SetEvent releases all waiting threads, and one that begins to wait
  // afterwards passes at once.
  explicit Transition(Kind kind) : kind(kind), done(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Transition() { CloseHandle(done); }
  Transition(const Transition&) = delete;
  Transition& operator=(const Transition&) = delete;

  const Kind kind;
  const DWORD thread = GetCurrentThreadId();
  const HANDLE done;  // set once the frame answered
  // Guarded by the manager's lock:
  bool granted = false;
  ULONG joined = 0;  // the holds of other threads that wait for a first hold's answer
};

CPersistenceManager::CPersistenceManager() { InitializeCriticalSection(&m_Lock); }

CPersistenceManager::~CPersistenceManager() {
  if (m_LockCount > 0)
    GetLogger()->Log(LOG_LEVEL_ERROR, L"",
                     FormatLocation(L"CPersistenceManager::~CPersistenceManager", kFile, __LINE__),
                     L"Missing UnlockDataSet!", L"");
  // The list holds plain pointers; clearing it deletes no object.
  m_Objects.clear();
  DeleteCriticalSection(&m_Lock);
}

void CPersistenceManager::Initialize(IDTMStatus* status, IDTMNotification* notification,
                                     IContainerServices* containerServices, IDTMBaseCallback* callback,
                                     CDeviceType* deviceType) {
  CAutoLock lock(&m_Lock);
  m_Status = status;
  m_Notification = notification;
  m_ContainerServices = containerServices;
  m_Callback = callback;
  m_DeviceType = deviceType;
}

void CPersistenceManager::AddPersistentObject(IPersistence* object) {
  CAutoLock lock(&m_Lock);
  // The order of registration is the order of the object texts in the stream, so changing it would
  // hand stored texts to the wrong objects.
  m_Objects.push_back(object);
}

std::vector<IPersistence*> CPersistenceManager::Objects() {
  CAutoLock lock(&m_Lock);
  // A copy, so that callers can call the objects without the lock while further ones are
  // registered.
  return m_Objects;
}

// ---------------------------------------------------------------------------------------------
// The data-set lock

void CPersistenceManager::Finish(const std::shared_ptr<Transition>& transition, bool granted) {
  {
    CAutoLock lock(&m_Lock);
    transition->granted = granted;
    if (transition->kind == Transition::Locking) {
      // The joined holds are counted before their threads wake: with two waiters a granted lock
      // starts at 3. A refusal leaves the count at 0 and the waiters fail as well.
      if (granted) m_LockCount = 1 + transition->joined;
    } else if (granted) {
      // If the frame refuses the release, the count stays at 1 and the hold can be given back
      // again later.
      m_LockCount = 0;
    }
    // Cleared before the event is set; otherwise a woken thread that tries anew could find the
    // finished transition and wait on it again.
    m_Transition.reset();
  }
  SetEvent(transition->done);
}

bool CPersistenceManager::LockDataSet() {
  for (;;) {
    std::shared_ptr<Transition> transition;
    IContainerServices* container = nullptr;
    {
      CAutoLock lock(&m_Lock);
      // Checked before the count, so a further hold is refused too while another party has the
      // data set.
      if (m_LockedByOtherParty || !m_ContainerServices) return false;
      if (m_Transition) {
        // A frame call of this thread that comes back here cannot wait for its own answer.
        if (m_Transition->thread == GetCurrentThreadId()) return false;
        transition = m_Transition;
        if (transition->kind == Transition::Locking) ++transition->joined;
      } else if (m_LockCount != 0) {
        ++m_LockCount;
        return true;
      } else {
        m_Transition = std::make_shared<Transition>(Transition::Locking);
        transition = m_Transition;
        // Set just for the thread that starts the transition; that thread makes the frame call,
        // the others wait.
        container = m_ContainerServices;
      }
    }
    if (container) {
      const bool granted = container->LockDataSet();
      Finish(transition, granted);
      return granted;
    }
    // Messages are served during the wait, because the thread that asks the frame may need a call
    // into this one before it gets its answer.
    WaitWithMessagePump(1, &transition->done, false, INFINITE);
    // A first hold's answer counted this hold with it; after a last release it is decided anew.
    if (transition->kind == Transition::Locking) {
      CAutoLock lock(&m_Lock);
      return transition->granted;
    }
  }
}

bool CPersistenceManager::UnlockDataSet() {
  {
    CAutoLock lock(&m_Lock);
    if (m_LockedByOtherParty || !m_ContainerServices) return false;
    if (m_LockCount == 0) return false;
    if (m_LockCount > 1) {
      --m_LockCount;
      return true;
    }
    // The one hold left is already being given back.
    if (m_Transition) return false;
  }
  // Saving comes before the release, while the frame's lock is still held. SaveIfDirty takes no
  // hold of its own here, so the two functions do not recurse endlessly.
  SaveIfDirty();
  std::shared_ptr<Transition> transition;
  IContainerServices* container = nullptr;
  {
    CAutoLock lock(&m_Lock);
    // A hold taken while the frame saved keeps the frame's lock for its holder.
    if (m_LockCount > 1) {
      --m_LockCount;
      return true;
    }
    // The lock was left for the save, so the count and the transition are checked again: another
    // thread may have finished or begun the release meanwhile.
    if (m_LockCount == 0 || m_Transition) return false;
    m_Transition = std::make_shared<Transition>(Transition::Unlocking);
    transition = m_Transition;
    container = m_ContainerServices;
  }
  const bool unlocked = container->UnlockDataSet();
  Finish(transition, unlocked);
  return unlocked;
}

bool CPersistenceManager::IsDataSetLocked() {
  CAutoLock lock(&m_Lock);
  return m_LockCount >= 1 && !m_LockedByOtherParty;
}

void CPersistenceManager::SetLockedByOtherParty(bool locked) {
  CAutoLock lock(&m_Lock);
  // The count is left as it is; existing holds show again in IsDataSetLocked once the flag is
  // cleared.
  m_LockedByOtherParty = locked;
}

// ---------------------------------------------------------------------------------------------
// Dirty state

void CPersistenceManager::SetDirty() {
  CAutoLock lock(&m_Lock);
  m_Dirty = true;
  // The counter lets WriteToStream notice a change made during a save, which the flag alone would
  // not show if it was already set.
  ++m_DirtyChanges;
}

void CPersistenceManager::ClearDirty() {
  {
    CAutoLock lock(&m_Lock);
    m_Dirty = false;
  }
  // The modified marks of the device type and the objects are not touched, so IsDirty may still
  // answer 1 afterwards.
  m_Repository.ResetDirty();
}

LONG CPersistenceManager::IsDirty() {
  std::vector<IPersistence*> objects;
  {
    CAutoLock lock(&m_Lock);
    if (m_Dirty) return 1;
    objects = m_Objects;
  }
  if (m_DeviceType && m_DeviceType->IsModified()) return 1;
  if (m_Repository.IsDirty()) return 1;
  for (IPersistence* object : objects)
    if (object->IsModified()) return 1;
  return 0;
}

void CPersistenceManager::SaveIfDirty() {
  if (!m_Notification || IsDirty() != 1) return;
  // A hold is taken only when none is counted. If the lock is refused, no save is requested and
  // the data stays dirty.
  const bool tookHold = !IsDataSetLocked() && LockDataSet();
  if (IsDataSetLocked()) m_Notification->SignalSaveRequest();
  // The last release asks for the save again when the frame did not save meanwhile.
  if (tookHold) UnlockDataSet();
}

// ---------------------------------------------------------------------------------------------
// The stream

void CPersistenceManager::NotifyStatusKind(LONG kind, const wchar_t* function, LONG line) {
  if (!m_Callback) return;
  // A failing callback is only logged, so it cannot turn a successful save or load into a failure.
  TryAndLog(FormatLocation(function, kFile, line), CATCH_LOCATION(kFile),
            [&] { m_Callback->Callback_OnStatusKind(kind); });
}

void CPersistenceManager::Save(IStream* stream, bool clearDirty) { WriteToStream(stream, clearDirty, false); }

void CPersistenceManager::Load(IStream* stream) { ReadFromStream(stream); }

ULONG CPersistenceManager::CalculatePersistSize() {
  return TryAndRethrow(CODE_LOCATION(L"CPersistenceManager::CalculatePersistSize", kFile), [&] {
    CComPtr<IStream> memory = CStreamWrapper::CreateMemoryStream();
    // A complete write into memory gives the size; it sends no status notifications and leaves the
    // dirty marks alone.
    WriteToStream(memory, false, true);
    return GetStreamEndPosition(memory);
  });
}

void CPersistenceManager::WriteToStream(IStream* stream, bool clearDirty, bool withoutNotification) {
  const wchar_t* const function = L"CPersistenceManager::WriteToStream";
  CComPtr<IStream> held(stream);
  // Noted before writing, because the resets below would hide it from the notification at the end.
  const bool wasDirty = IsDirty() == 1;
  ULONGLONG dirtyChange = 0;
  {
    CAutoLock lock(&m_Lock);
    // If this reads 7 and SetDirty makes it 8 during the write, the flag stays set and the late
    // change is saved next time.
    dirtyChange = m_DirtyChanges;
  }
  // Errors are kept until the closing notification (kind 5) is out, so each start (kind 4) is
  // followed by an end.
  CBaseException error;
  try {
    if (!withoutNotification) NotifyStatusKind(4, function, __LINE__);
    if (!m_DeviceType || !m_Status)
      throw CBaseException(FormatLocation(function, kFile, __LINE__), DTM_E_NOT_INITIALIZED, L"");
    CStreamWrapper wrapper(held);
    // One snapshot serves both the header's count and the loop below, so the count matches the
    // texts even if an object is registered meanwhile.
    const std::vector<IPersistence*> objects = Objects();
    CStorageHeader header;
    header.SetCount(static_cast<DWORD>(objects.size()));
    header.Write(wrapper);
    wrapper.WriteString(m_DeviceType->WriteToXML());
    if (clearDirty) m_DeviceType->ResetModified();
    wrapper.WriteDWORD(static_cast<DWORD>(m_Status->GetDataSetState()));
    wrapper.WriteDWORD(m_Status->GetModifiedInDevice() ? 1 : 0);
    const ULONGLONG repositoryChange = m_Repository.WriteItems(wrapper);
    // The repository keeps its dirty mark if an item changed after it was written out.
    if (clearDirty) m_Repository.ResetDirtyIfUnchanged(repositoryChange);
    for (IPersistence* object : objects) {
      wrapper.WriteString(object->WriteToXML());
      if (clearDirty) object->ResetModified();
    }
    {
      CAutoLock lock(&m_Lock);
      m_Header = header;
      if (clearDirty && m_DirtyChanges == dirtyChange) m_Dirty = false;
    }
    if (clearDirty && wasDirty && m_Notification) m_Notification->SignalParameterChanged();
  } catch (...) {
    error = TranslateCurrentException(function);
  }
  if (!withoutNotification) NotifyStatusKind(5, function, __LINE__);
  if (error.IsSet()) error.Rethrow(FormatLocation(function, kFile, __LINE__));
}

void CPersistenceManager::ReadFromStream(IStream* stream) {
  const wchar_t* const function = L"CPersistenceManager::ReadFromStream";
  CComPtr<IStream> held(stream);
  CBaseException error;
  try {
    if (!m_DeviceType || !m_Status || !m_Callback)
      throw CBaseException(FormatLocation(function, kFile, __LINE__), DTM_E_NOT_INITIALIZED, L"");
    CStreamWrapper wrapper(held);
    wrapper.FindInitialReadPosition();
    CStorageHeader header;
    {
      CAutoLock lock(&m_Lock);
      // The stream's header is read into a copy; the member is replaced only after the whole load
      // has succeeded.
      header = m_Header;
    }
    header.Read(wrapper);
    // A stream with a higher version than the current one is read by the current layout.
    const DWORD version = std::min(header.GetVersion(), CStorageHeader::kCurrentVersion);

    // Kept with the DTM's status, which a copy into the DTM's device type hands on.
    CDeviceType deviceType(wrapper.ReadString(), m_Status);
    // From here on a modified mark means that the device type was changed during the load; the
    // dirty flag of a first load is derived from it.
    deviceType.ResetModified();
    if (!m_Callback->Callback_IsDeviceTypeSupported(&deviceType))
      throw CBaseException(FormatLocation(function, kFile, __LINE__), DTM_E_DEVICE_TYPE_NOT_SUPPORTED, L"");
    // The DTM's device type has no document until a load or a new start gives it one; later loads
    // are reloads.
    const bool firstLoad = !m_DeviceType->GetDocument();
    if (firstLoad && m_Status->GetState() == DTMState::Zombie)
      throw CBaseException(FormatLocation(function, kFile, __LINE__), DTM_E_REJECTED_BY_STATE_MACHINE,
                           L"Reload in state Zombie not allowed!");

    // Everything the stream holds is read before anything is applied.
    DWORD dataSetState = 0;
    DWORD modifiedInDevice = 0;
    // Later versions added fields: version 2 has the data-set state, 3 also the modified flag, 4
    // also the repository. A version 3 stream thus goes straight from the flag to the object
    // texts.
    if (version >= 2) dataSetState = wrapper.ReadDWORD();
    if (version >= 3) modifiedInDevice = wrapper.ReadDWORD();
    CRepository items;
    if (version >= 4) items.ReadFromStream(wrapper);
    ObjectTexts texts;
    texts.Read(wrapper, version != 0, header.GetCount());

    size_t registeredBefore = 0;
    {
      CAutoLock lock(&m_Lock);
      registeredBefore = m_Objects.size();
    }
    try {
      if (firstLoad) m_Callback->Callback_SetDeviceType(&deviceType);
      NotifyStatusKind(2, function, __LINE__);
      // Fetched only now, because setting the device type on a first load lets the core register
      // its objects.
      const std::vector<IPersistence*> objects = Objects();
      // With 5 objects and a count of 3, the first three are restored and the others keep their
      // state; with 3 objects and a count of 5, the last two texts are left unread. Version 0 has
      // no usable count and needs a text for each object.
      const size_t needed = version == 0 ? objects.size() : std::min<size_t>(objects.size(), header.GetCount());
      texts.Take(wrapper, needed);
      for (size_t i = 0; i < needed; ++i) objects[i]->ReadFromXML(texts.texts[i]);
    } catch (...) {
      // The DTM keeps no device type, so it may still be started as new; the core registers its
      // objects again when it sets itself up once more.
      if (firstLoad) {
        CAutoLock lock(&m_Lock);
        // New objects are appended, so cutting the list back to its old length removes just those
        // added during this load.
        if (m_Objects.size() > registeredBefore) m_Objects.resize(registeredBefore);
      }
      throw;
    }

    if (version >= 2) m_Status->SetDataSetState(static_cast<LONG>(dataSetState));
    if (version >= 3) m_Status->SetIsModifiedInDevice(modifiedInDevice != 0);
    if (version >= 4) {
      items.CopyItemsTo(m_Repository);
      // Values that come from the stream are not changes to be saved.
      m_Repository.ResetDirty();
    }
    // Copied last, so a first load that failed earlier leaves the DTM without a document and the
    // next attempt is a first load again.
    if (firstLoad) deviceType.CopyTo(*m_DeviceType);
    {
      CAutoLock lock(&m_Lock);
      m_Header = header;
      // A reload marks the data dirty in any case; a first load does so only if the device type
      // was changed while it was being set.
      m_Dirty = firstLoad ? deviceType.IsModified() : true;
    }
  } catch (...) {
    error = TranslateCurrentException(function);
  }
  // Sent after a failure too, even one that came before kind 2 was sent.
  NotifyStatusKind(3, function, __LINE__);
  if (error.IsSet()) error.Rethrow(FormatLocation(function, kFile, __LINE__));
}
