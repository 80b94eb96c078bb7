/*
 * Implements critical sections, events, mutexes, semaphores, handle calls and waits. A critical
 * section is a recursive mutex on the heap that turns to the wait engine only when an entry has to
 * block. Kernel objects are reached through handles of the one WaitEngine, whose lock guards their
 * state: CreateNamed and OpenNamed find or make an object and add a handle for it, while
 * WithObject turns a handle back into a typed object and changes it under the lock. Changes that
 * can let a waiter go on are followed by SignaledLocked, and waits are passed on to
 * WaitForHandles.
 */
#include "platform/win32/Synchronization.h"

#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/win32/WaitEngine.h"

using platform::win32::EventObject;
using platform::win32::KernelObject;
using platform::win32::MutexObject;
using platform::win32::SemaphoreObject;
using platform::win32::ThreadState;
using platform::win32::WaitEngine;

namespace {

// The value GetCurrentProcess returns; DuplicateHandle compares against it and never looks it up
// as a real handle.
constexpr uintptr_t kCurrentProcessPseudoHandle = static_cast<uintptr_t>(-1);

std::recursive_mutex* LockOf(LPCRITICAL_SECTION section) {
  return static_cast<std::recursive_mutex*>(section->LockImpl);
}

// Creates a kernel object, or opens the existing one of the same name.
template <typename Object, typename Make>
HANDLE CreateNamed(LPCWSTR name, KernelObject::Type type, Make make, void (*initialize)(Object&)) {
  // The lock is held from the name lookup to the new handle, so two threads creating the same name
  // cannot both miss it and make two objects. make and initialize run under it and must not take
  // it again, as std::mutex is not recursive.
  WaitEngine& engine = WaitEngine::Instance();
  ThreadState::Current();  // the creating thread may become an owner
  std::lock_guard<std::mutex> lock(engine.Lock());
  if (name && *name) {
    if (auto existing = engine.FindNamedLocked(name)) {
      // All types share one set of names: asking for a mutex under the name of an existing event
      // fails instead of making a second object.
      if (existing->GetType() != type) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
      }
      // The existing object keeps its state; make is not called, so the caller's initial values
      // are ignored.
      HANDLE handle = engine.AddHandleLocked(existing);
      SetLastError(ERROR_ALREADY_EXISTS);
      return handle;
    }
  }
  std::shared_ptr<Object> object = make();
  if (name && *name) {
    object->name = name;
    engine.AddNamedLocked(object);
  }
  if (initialize) initialize(*object);
  HANDLE handle = engine.AddHandleLocked(object);
  // Success is stored explicitly because callers tell a new object from an opened one by the last
  // error, as CreateMutexW does; a stale ERROR_ALREADY_EXISTS would mislead them.
  SetLastError(ERROR_SUCCESS);
  return handle;
}

// Never creates anything: a missing name is an error here, whereas CreateNamed takes it as a
// request for an unnamed object.
HANDLE OpenNamed(LPCWSTR name, KernelObject::Type type) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  WaitEngine& engine = WaitEngine::Instance();
  std::lock_guard<std::mutex> lock(engine.Lock());
  auto existing = engine.FindNamedLocked(name);
  if (!existing) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (existing->GetType() != type) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return engine.AddHandleLocked(existing);
}

// Runs an operation on the object of a handle of one type, under the engine lock.
template <typename Object, typename Operation>
BOOL WithObject(HANDLE handle, KernelObject::Type type, Operation operation) {
  // The operation runs with the engine lock held, so it may call only the engine's Locked
  // functions. The local shared pointer keeps the object alive until the operation has returned,
  // even if that drops another reference.
  WaitEngine& engine = WaitEngine::Instance();
  ThreadState& thread = ThreadState::Current();
  std::lock_guard<std::mutex> lock(engine.Lock());
  auto object = engine.LookupLocked(handle);
  if (!object || object->GetType() != type) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The cast relies on the type check above, so Object and type have to be passed as a matching
  // pair.
  return operation(engine, thread, static_cast<Object&>(*object), object);
}

}  // namespace

// ---- critical sections ----

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  // The section owns this mutex until DeleteCriticalSection; initializing a section again before
  // that would leak it. RecursionCount and OwningThread are kept alongside because
  // std::recursive_mutex does not reveal its depth or owner.
  section->LockImpl = new std::recursive_mutex;
  section->RecursionCount = 0;
  section->OwningThread = 0;
  section->SpinCount = 0;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount) {
  InitializeCriticalSection(section);
  // Set after the initialization, which zeroes it. The count is only stored and reported back;
  // entering a section does not spin by it.
  section->SpinCount = spinCount;
  return TRUE;
}

BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION section, DWORD spinCount, DWORD) {
  return InitializeCriticalSectionAndSpinCount(section, spinCount);
}

DWORD SetCriticalSectionSpinCount(LPCRITICAL_SECTION section, DWORD spinCount) {
  DWORD previous = static_cast<DWORD>(section->SpinCount);
  section->SpinCount = spinCount;
  return previous;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  std::recursive_mutex* lock = LockOf(section);
  ThreadState& thread = ThreadState::Current();
  // An uncontended or recursive entry succeeds here without touching the engine lock.
  if (!lock->try_lock()) {
    // Blocking here counts as blocked for the virtual clock, like a wait does.
    WaitEngine& engine = WaitEngine::Instance();
    {
      // This guard must end before the blocking call below: holding the engine lock while asleep
      // would stop the section's owner in its next engine call, perhaps before it could leave the
      // section.
      std::lock_guard<std::mutex> guard(engine.Lock());
      engine.BlockLocked(thread);
    }
    lock->lock();
    std::lock_guard<std::mutex> guard(engine.Lock());
    engine.UnblockLocked(thread);
  }
  // Written only once the mutex is held, so a thread still waiting cannot overwrite the owner's
  // fields.
  section->OwningThread = thread.Id();
  ++section->RecursionCount;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  // A failed attempt returns at once, so there is no blocked state to report to the engine.
  if (!LockOf(section)->try_lock()) return FALSE;
  section->OwningThread = ThreadState::Current().Id();
  ++section->RecursionCount;
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  // The fields change before the unlock, while this thread still holds the mutex; afterwards the
  // next owner may already be writing them. After two entries the first leave takes the count from
  // 2 to 1 and keeps the owner, and the second clears it.
  if (--section->RecursionCount == 0) section->OwningThread = 0;
  LockOf(section)->unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  // No thread may hold the section or wait for it now, since destroying a mutex in use is
  // undefined. LockImpl is null afterwards, so the section needs initializing before it is entered
  // again.
  delete LockOf(section);
  section->LockImpl = nullptr;
  section->RecursionCount = 0;
  section->OwningThread = 0;
}

// ---- events ----

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return CreateNamed<EventObject>(
      name, KernelObject::Type::Event,
      [&] { return std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE); }, nullptr);
}

HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD) {
  return CreateEventW(attributes, (flags & CREATE_EVENT_MANUAL_RESET) != 0,
                      (flags & CREATE_EVENT_INITIAL_SET) != 0, name);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) { return OpenNamed(name, KernelObject::Type::Event); }

BOOL SetEvent(HANDLE event) {
  return WithObject<EventObject>(event, KernelObject::Type::Event,
                                 [](WaitEngine& engine, ThreadState&, EventObject& e, auto&) {
                                   // The flag is set before SignaledLocked, so the engine sees the
                                   // event as signaled when it looks for waiters.
                                   e.signaled = true;
                                   engine.SignaledLocked(e);
                                   return TRUE;
                                 });
}

BOOL ResetEvent(HANDLE event) {
  return WithObject<EventObject>(event, KernelObject::Type::Event,
                                 [](WaitEngine&, ThreadState&, EventObject& e, auto&) {
                                   e.signaled = false;
                                   return TRUE;
                                 });
}

BOOL PulseEvent(HANDLE event) {
  return WithObject<EventObject>(event, KernelObject::Type::Event,
                                 [](WaitEngine& engine, ThreadState&, EventObject& e, auto&) {
                                   // The event counts as signaled only during the SignaledLocked
                                   // call. The engine lock is held throughout, so a thread that
                                   // takes it later finds the event reset, even if it was set
                                   // before the pulse.
                                   e.signaled = true;
                                   engine.SignaledLocked(e);
                                   e.signaled = false;
                                   return TRUE;
                                 });
}

// ---- mutexes ----

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  ThreadState& thread = ThreadState::Current();
  WaitEngine& engine = WaitEngine::Instance();
  HANDLE handle = CreateNamed<MutexObject>(
      name, KernelObject::Type::Mutex, [] { return std::make_shared<MutexObject>(); }, nullptr);
  // A new mutex asked for with an initial owner is owned by the creating thread; an existing one
  // of the same name is not taken over (as on Windows).
  if (handle && initialOwner && GetLastError() != ERROR_ALREADY_EXISTS) {
    // CreateNamed has released the lock by now, so it is taken again here, and the object is
    // looked up anew through its handle.
    std::lock_guard<std::mutex> lock(engine.Lock());
    auto object = engine.LookupLocked(handle);
    object->Acquire(thread.Id());
    // Acquire changes the mutex itself; this call tells the engine which thread now has it, with
    // the shared pointer to the object.
    engine.NoteAcquiredLocked(thread, *object, object);
  }
  return handle;
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) { return OpenNamed(name, KernelObject::Type::Mutex); }

BOOL ReleaseMutex(HANDLE mutex) {
  return WithObject<MutexObject>(mutex, KernelObject::Type::Mutex,
                                 [](WaitEngine& engine, ThreadState& thread, MutexObject& m, auto&) {
                                   // Only the owning thread may release; a mutex nobody holds is
                                   // refused as well.
                                   if (m.owner != thread.Id() || m.count == 0) {
                                     SetLastError(ERROR_NOT_OWNER);
                                     return FALSE;
                                   }
                                   // Each release undoes one acquisition: from 2 the count drops
                                   // to 1 and the thread stays owner, and only at 0 is the mutex
                                   // given up and signaled.
                                   if (--m.count == 0) {
                                     m.owner = 0;
                                     auto& owned = thread.ownedMutexes;
                                     for (auto it = owned.begin(); it != owned.end(); ++it)
                                       if (it->get() == &m) {
                                         // Erasing drops the thread's reference and invalidates
                                         // the iterator, hence the break. The mutex stays valid
                                         // for the call below because WithObject still holds a
                                         // reference.
                                         owned.erase(it);
                                         break;
                                       }
                                     engine.SignaledLocked(m);
                                   }
                                   return TRUE;
                                 });
}

// ---- semaphores ----

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  // Establishes 0 <= count <= maximum with a maximum of at least 1, which ReleaseSemaphore builds
  // on. It is checked before the name, so bad counts fail even when the semaphore already exists.
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateNamed<SemaphoreObject>(
      name, KernelObject::Type::Semaphore,
      [&] { return std::make_shared<SemaphoreObject>(initialCount, maximumCount); }, nullptr);
}

HANDLE OpenSemaphoreW(DWORD, BOOL, LPCWSTR name) { return OpenNamed(name, KernelObject::Type::Semaphore); }

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
  return WithObject<SemaphoreObject>(
      semaphore, KernelObject::Type::Semaphore, [&](WaitEngine& engine, ThreadState&, SemaphoreObject& s, auto&) {
        if (releaseCount <= 0) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return FALSE;
        }
        // Subtracting avoids the overflow that count + releaseCount could cause. With a maximum of
        // 5 and a count of 3, releasing 2 is allowed and releasing 3 fails with the count
        // unchanged, never partly applied.
        if (releaseCount > s.maximum - s.count) {
          SetLastError(ERROR_TOO_MANY_POSTS);
          return FALSE;
        }
        // Stores the count from before the release, and only on success; a refused release leaves
        // the caller's variable alone.
        if (previousCount) *previousCount = s.count;
        s.count += releaseCount;
        engine.SignaledLocked(s);
        return TRUE;
      });
}

// ---- handles ----

BOOL CloseHandle(HANDLE handle) {
  WaitEngine& engine = WaitEngine::Instance();
  // Declared outside the locked block so that this reference outlives the lock.
  std::shared_ptr<KernelObject> object;
  {
    std::lock_guard<std::mutex> lock(engine.Lock());
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value == static_cast<uintptr_t>(-2)) return TRUE;  // pseudo handles need no closing
    object = engine.LookupLocked(handle);
    // A search handle is closed by FindClose, not here.
    if (!object || object->GetType() == KernelObject::Type::Search) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    engine.RemoveHandleLocked(handle);
  }
  // The last reference may go here (a file closes its descriptor), outside the lock.
  object.reset();
  return TRUE;
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(kCurrentProcessPseudoHandle); }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD, BOOL,
                     DWORD options) {
  // Both processes must be the current one's pseudo handle; handles cannot be duplicated into or
  // out of another process.
  if (reinterpret_cast<uintptr_t>(sourceProcess) != kCurrentProcessPseudoHandle ||
      reinterpret_cast<uintptr_t>(targetProcess) != kCurrentProcessPseudoHandle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  WaitEngine& engine = WaitEngine::Instance();
  // Declared before the lock guard and so destroyed after it: when the closed source held the last
  // handle, the final reference goes once the lock is free. The object pointer below is destroyed
  // earlier, while this one still holds on.
  std::shared_ptr<KernelObject> removed;
  std::lock_guard<std::mutex> lock(engine.Lock());
  auto object = engine.LookupLocked(source);
  if (!object || object->GetType() == KernelObject::Type::Search) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The new handle refers to the same object, not a copy. It is added before the source is
  // removed, so the object is never without a handle in between; with a null target,
  // DUPLICATE_CLOSE_SOURCE merely closes the source.
  if (target) *target = engine.AddHandleLocked(object);
  if (options & DUPLICATE_CLOSE_SOURCE) removed = engine.RemoveHandleLocked(source);
  return TRUE;
}

// ---- waits ----

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  // A single wait is a wait on an array of one, so waiting for any or for all would mean the same.
  return WaitEngine::Instance().WaitForHandles(1, &handle, false, milliseconds, 0, false);
}

DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL) {
  // The alertable flag is ignored, which makes this the same wait as WaitForSingleObject.
  return WaitEngine::Instance().WaitForHandles(1, &handle, false, milliseconds, 0, false);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  // The comparison turns any nonzero BOOL into true before it reaches the engine.
  return WaitEngine::Instance().WaitForHandles(count, handles, waitAll != FALSE, milliseconds, 0, false);
}

DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, BOOL) {
  return WaitEngine::Instance().WaitForHandles(count, handles, waitAll != FALSE, milliseconds, 0, false);
}
