// The one wait engine of the process: the handle table, every wait on kernel objects and on a
// thread's message queue, and the platform clock that all time-outs, sleeps and timers read.
//
// One lock guards the kernel objects, the handle table, the waits and the clock, so that a
// wait-all takes all its objects at once and a signal hands an object to the oldest wait it
// satisfies. No code outside the engine runs while the lock is held.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/win32/BaseTypes.h"
#include "platform/win32/KernelObject.h"
#include "platform/win32/ThreadState.h"

namespace platform::win32 {

// One blocked (or polling) wait of one thread.
struct Waiter {
  ThreadState* thread = nullptr;
  std::vector<std::shared_ptr<KernelObject>> objects;
  bool waitAll = false;
  DWORD wakeMask = 0;           // QS_* kinds of queue input that end the wait; 0: none
  bool inputAvailable = false;  // any such input counts, not only input that is new
  bool hasDeadline = false;
  ULONGLONG deadline = 0;       // in clock ticks
  bool idleTimer = false;       // the timer thread waiting for its next due time (the clock's
                                // client reports that time itself)
  bool done = false;            // the wait was satisfied; result holds the answer
  DWORD result = WAIT_TIMEOUT;
};

// Work driven by the clock beside the waits: the multimedia timers, the window timers.
class ClockClient {
 public:
  virtual ~ClockClient() = default;
  // Locked: the earliest tick at which work is due; false when there is none.
  virtual bool NextDueLocked(ULONGLONG& due) const = 0;
  // Locked: whether work due at or before now is still waiting or running. Work that runs on a
  // thread blocked in the platform (in a wait, or on a busy critical section) does not count.
  virtual bool BusyLocked(ULONGLONG now) const = 0;
  // Locked: moves every due time by delta ticks (the clock was switched).
  virtual void RebaseLocked(LONGLONG delta) = 0;
  // Locked: the id of the thread on which its work runs (0 when none); its own waits are not
  // counted as waiters of the clock.
  virtual DWORD ThreadIdLocked() const = 0;
  // Locked: the virtual clock has stopped at now: work due by then is handed out before the
  // clock looks whether all is settled.
  virtual void ReachedLocked(ULONGLONG now) { (void)now; }
};

class WaitEngine {
 public:
  static WaitEngine& Instance();

  std::mutex& Lock() { return mutex_; }

  // Handle table. Values are multiples of 4 and are never reused.
  HANDLE AddHandleLocked(std::shared_ptr<KernelObject> object);
  HANDLE AddHandle(std::shared_ptr<KernelObject> object);
  // The object of a handle; GetCurrentThread's pseudo handle gives the calling thread. Null for
  // an unknown or closed handle.
  std::shared_ptr<KernelObject> LookupLocked(HANDLE handle) const;
  std::shared_ptr<KernelObject> Lookup(HANDLE handle);
  // Removes a handle; the object lives on while others still refer to it.
  std::shared_ptr<KernelObject> RemoveHandleLocked(HANDLE handle);

  // Named events, mutexes and semaphores (one name space, as on Windows).
  std::shared_ptr<KernelObject> FindNamedLocked(const std::wstring& name);
  void AddNamedLocked(const std::shared_ptr<KernelObject>& object);

  // A new thread id: a multiple of 4, never 0, never reused.
  static DWORD NewThreadId();

  // The wait functions: waits for the objects of the handles and, with a wake mask, for input in
  // the calling thread's message queue (answered as WAIT_OBJECT_0 + count). Sets the last error
  // and answers WAIT_FAILED for a bad handle, a bad count or a handle twice in a wait-all.
  DWORD WaitForHandles(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds, DWORD wakeMask,
                       bool inputAvailable);

  // Waits until the waiter is satisfied or the time-out (ms, INFINITE for none) passes; answers
  // the waiter's result or WAIT_TIMEOUT. A time-out of 0 only looks.
  DWORD WaitLocked(std::unique_lock<std::mutex>& lock, Waiter& waiter, DWORD timeoutMs);
  // The object may now satisfy waits: hands it to its waiters, oldest first.
  void SignaledLocked(KernelObject& object);
  // The thread's queue received input: ends its wait when the input counts for it.
  void QueueChangedLocked(ThreadState& thread);
  // Records a mutex that a thread has just taken (for release when the thread ends).
  void NoteAcquiredLocked(ThreadState& thread, KernelObject& object,
                          const std::shared_ptr<KernelObject>& shared);

  // A thread blocks or unblocks outside a wait (a busy critical section).
  void BlockLocked(ThreadState& thread);
  void UnblockLocked(ThreadState& thread);

  // Clock. Ticks are milliseconds.
  ULONGLONG NowLocked() const;
  ULONGLONG Now();
  // Milliseconds since 1970-01-01 UTC.
  LONGLONG WallMillisecondsLocked() const;
  LONGLONG WallMilliseconds();
  // Minutes to add to UTC for local time at the given UTC milliseconds.
  LONG LocalOffsetMinutesLocked(LONGLONG wallMs) const;
  bool IsVirtualLocked() const { return virtual_; }

  void EnableVirtual(ULONGLONG startTick, LONGLONG wallStartMs);
  void DisableVirtual();
  bool IsVirtual();
  bool Advance(ULONGLONG milliseconds);
  void SetLocalOffset(bool fixed, LONG minutes);
  size_t TimedWaiterCount();
  bool WaitForTimedWaiters(size_t count, DWORD realTimeoutMs);
  bool NextDeadline(ULONGLONG& tick);

  // Registers a client for the life of the process.
  void AddClockClientLocked(ClockClient* client) { clients_.push_back(client); }
  // Something Advance or WaitForTimedWaiters waits for has changed.
  void NotifyQuietLocked() { quiet_.notify_all(); }

 private:
  WaitEngine();
  bool TrySatisfyLocked(Waiter& waiter);
  void DetachLocked(Waiter& waiter);
  void WakeAllLocked();
  void RebaseLocked(ULONGLONG oldNow, ULONGLONG newNow);
  bool QuietLocked() const;
  void WaitQuietLocked(std::unique_lock<std::mutex>& lock);
  bool NextEventAfterLocked(ULONGLONG after, ULONGLONG& next) const;
  size_t TimedWaiterCountLocked() const;

  std::mutex mutex_;
  std::condition_variable quiet_;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> handles_;
  uintptr_t nextHandle_ = 0x100;
  std::unordered_map<std::wstring, std::weak_ptr<KernelObject>> named_;
  std::vector<Waiter*> waiters_;  // every registered wait
  std::vector<ClockClient*> clients_;

  bool virtual_ = false;
  ULONGLONG virtualNow_ = 0;
  ULONGLONG virtualStart_ = 0;
  LONGLONG virtualWallStart_ = 0;
  bool fixedOffset_ = false;
  LONG offsetMinutes_ = 0;
};

}  // namespace platform::win32
