// What the platform keeps per thread: the thread's id, its waitable thread object, the mutexes
// it owns, the wait it is blocked in and (once created) its message queue.
#pragma once

#include <condition_variable>
#include <memory>
#include <vector>

#include "platform/win32/WinTypes.h"
#include "platform/win32/KernelObject.h"

namespace platform::win32 {

struct Waiter;

// A thread's message queue as the wait engine sees it (the queue itself belongs to the message
// functions). Its methods are called under the engine lock.
class WaitableQueue {
 public:
  virtual ~WaitableQueue() = default;
  // Whether input of the wake-mask kinds (QS_* bits) would end a wait: with inputAvailable
  // any such input in the queue counts, otherwise only input that arrived since the thread last
  // looked at its queue.
  virtual bool HasWakeInput(DWORD wakeMask, bool inputAvailable) const = 0;
  // When input that comes with time (a window timer falling due) next arrives; a wait on the
  // real clock wakes then. False when none is ahead.
  virtual bool NextTimedInputLocked(ULONGLONG& tick) const {
    (void)tick;
    return false;
  }
  // The clock has reached now: such input due by then counts as arrived.
  virtual void TimeReachedLocked(ULONGLONG now) { (void)now; }
};

class ThreadState {
 public:
  // The calling thread's state, created on first use (also for threads that the platform did not
  // start).
  static ThreadState& Current();
  static std::shared_ptr<ThreadState> CurrentShared();
  // A live thread by id, or null. May be called with the engine lock held.
  static std::shared_ptr<ThreadState> Find(DWORD id);

  // Called first thing by a thread that CreateThread started: takes the id and thread object the
  // creator already handed out.
  static void Adopt(std::shared_ptr<ThreadObject> object);

  // Cleanup steps that run when a thread ends, before its mutexes are abandoned and its thread
  // object is signalled; lower ranks run first. Registered once per process.
  typedef void (*ExitHook)(ThreadState& thread);
  static void AddExitHook(int rank, ExitHook hook);

  explicit ThreadState(std::shared_ptr<ThreadObject> object);
  DWORD Id() const { return object->id; }

  const std::shared_ptr<ThreadObject> object;
  std::condition_variable wake;                          // a wait of this thread sleeps on it
  Waiter* waiter = nullptr;                              // locked: the wait it is in
  int blocked = 0;                                       // locked: > 0 while blocked in the platform
  std::vector<std::shared_ptr<MutexObject>> ownedMutexes;  // locked
  std::unique_ptr<WaitableQueue> queue;                  // locked: created on first use
  bool ending = false;                                   // locked: the thread is running its exit steps

 private:
  friend struct ThreadExitRunner;
  void RunExit();
};

}  // namespace platform::win32
