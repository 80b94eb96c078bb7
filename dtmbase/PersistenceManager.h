// CPersistenceManager: the DTM's data set as the frame stores it in its project: the device type,
// the FDT data-set state, the modified-in-device flag, a repository of named values and the state
// of the objects registered with it. It knows whether the data set changed since it was saved or
// loaded, reads and writes it as one stream, and holds the data-set lock: a counted hold on the
// frame's lock of this DTM's data set, asked of the frame at the first hold and given back (after
// a save request for a changed data set) at the last release.
//
// The stream, all integers little-endian, strings as a u32 byte count and UTF-16LE text:
//   marker "786733B6-1A38-4008-8279-35199C31106C", version (4), count of registered objects,
//   device type (its XML element), data-set state (u32), modified in device (u32, 1 or 0),
//   repository (u32 item count, then name and value per item), one string per registered object.
// Older streams: version 0 is the device type and the object strings alone; version 1 has the
// header, the device type and the objects; version 2 adds the data-set state, version 3 the
// modified-in-device flag, version 4 the repository. A higher version is read as version 4.
//
// Threads: the frame's thread and the request-queue thread both use the manager. The lock count,
// the dirty flag, the other party's lock and the object list are guarded by the manager's own
// lock, which is never held across a call to the frame or to a registered object: the frame's
// Save re-enters on its own thread while the manager waits for the frame.
#pragma once

#include <memory>
#include <vector>

#include "dtmbase/Repository.h"
#include "dtmbase/StorageHeader.h"
#include "foundation/Persistence.h"
#include "platform/com/Stream.h"
#include "platform/win32/Synchronization.h"

class CDeviceType;
class IContainerServices;
class IDTMBaseCallback;
class IDTMNotification;
class IDTMStatus;

class CPersistenceManager {
 public:
  // No collaborators, no objects, no hold; dirty.
  CPersistenceManager();
  CPersistenceManager(const CPersistenceManager&) = delete;
  CPersistenceManager& operator=(const CPersistenceManager&) = delete;
  // With a hold left, logs "Missing UnlockDataSet!" and neither unlocks nor saves.
  virtual ~CPersistenceManager();

  // Stores the collaborators (none owned), once, before the manager is used from two threads.
  void Initialize(IDTMStatus* status, IDTMNotification* notification, IContainerServices* containerServices,
                  IDTMBaseCallback* callback, CDeviceType* deviceType);
  // Appends the object (not owned; no check for duplicates or null).
  void AddPersistentObject(IPersistence* object);

  // Takes one hold: false while another party holds the frame's lock or before Initialize; the
  // first hold asks the frame, the others only count. A hold asked for while another thread's
  // first hold waits for the frame shares that hold's answer (the frame is asked once); the wait
  // serves the thread's messages, so the frame's thread may wait here while its own frame call
  // runs for the other thread.
  bool LockDataSet();
  // Releases one hold: false while another party holds the lock, before Initialize and without a
  // hold. The last hold first asks the frame to save a changed data set, then asks the frame to
  // unlock; a refused unlock keeps the hold. A hold taken meanwhile keeps the frame's lock.
  bool UnlockDataSet();
  // A hold is taken and no other party holds the lock.
  bool IsDataSetLocked();
  // Another party (another DTM, the frame) took or gave back the frame's lock of this data set.
  void SetLockedByOtherParty(bool locked);

  void SetDirty();
  // 1 when the dirty flag is set, the device type is modified, the repository is dirty or a
  // registered object is modified (asked in registration order); else 0.
  LONG IsDirty();
  // Clears the dirty flag and the repository's, as saving them with clear-dirty does.
  void ClearDirty();
  // A changed data set is offered to the frame: under a hold (a temporary one when none is held)
  // the frame is asked to save. Nothing happens before Initialize or while another party holds
  // the lock.
  void SaveIfDirty();

  CRepository* GetRepository() { return &m_Repository; }

  // WriteToStream(stream, clearDirty, with the status-kind notification).
  void Save(IStream* stream, bool clearDirty);
  // ReadFromStream(stream).
  void Load(IStream* stream);
  // The byte size of what Save would write now; every registered object writes its text, and no
  // dirty state changes.
  ULONG CalculatePersistSize();

  // Writes the data set at the stream's position. With clearDirty the device type, the repository,
  // the objects and the manager are reset to unchanged as far as they were written (a change made
  // meanwhile stays), and the frame hears of a saved change (SignalParameterChanged). Failures
  // leave as a CBaseException; what was written before stays in the stream.
  void WriteToStream(IStream* stream, bool clearDirty, bool withoutNotification);
  // Reads the data set and applies it. A stream whose device type the core does not support
  // (0x23F), a first load in state Zombie (0x20D) and a stream that cannot be read completely are
  // refused before anything is applied. On a first load the core then sets itself up for the
  // device type and registers its objects; when their texts are missing or an object refuses its
  // text, the objects registered by that set-up are forgotten and the DTM keeps no device type, so
  // that it can still be started as new. A first load ends clean, a reload (the DTM has a device
  // type already, which stays) dirty.
  void ReadFromStream(IStream* stream);

 private:
  // The frame call of a first hold or of a last release while it runs.
  struct Transition;

  std::vector<IPersistence*> Objects();
  // The core's status-kind notification, with a failure logged under the context.
  void NotifyStatusKind(LONG kind, const wchar_t* function, LONG line);
  // Ends a transition with the frame's answer and wakes the holds that wait for it.
  void Finish(const std::shared_ptr<Transition>& transition, bool granted);

  CStorageHeader m_Header;
  bool m_LockedByOtherParty = false;
  std::vector<IPersistence*> m_Objects;
  ULONG m_LockCount = 0;
  bool m_Dirty = true;
  // Counts SetDirty, so that a save clears the flag only when nothing changed while it wrote.
  ULONGLONG m_DirtyChanges = 0;
  IDTMStatus* m_Status = nullptr;
  IDTMNotification* m_Notification = nullptr;
  IContainerServices* m_ContainerServices = nullptr;
  IDTMBaseCallback* m_Callback = nullptr;
  CDeviceType* m_DeviceType = nullptr;
  CRepository m_Repository;
  std::shared_ptr<Transition> m_Transition;
  CRITICAL_SECTION m_Lock;
};
