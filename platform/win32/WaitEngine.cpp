/*
 * Keeps the process's handles, named objects, blocked threads and clock behind one mutex; methods
 * ending in Locked expect it to be held. A wait registers a Waiter with its objects and in
 * waiters_, then sleeps on its thread's condition variable until SignaledLocked or
 * QueueChangedLocked marks it done or its deadline passes. The clock is either the steady clock or
 * a stored tick that only Advance moves forward. Advance wakes the sleepers at each due instant
 * and blocks on quiet_ until due waits have left and the clock clients are idle.
 */
#include "platform/win32/WaitEngine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/win32/WinError.h"

namespace platform::win32 {

namespace {

constexpr uintptr_t kCurrentThreadPseudoHandle = static_cast<uintptr_t>(-2);

// The steady clock never runs backwards, so changing the system time does not disturb deadlines.
ULONGLONG RealTicks() {
  using namespace std::chrono;
  return static_cast<ULONGLONG>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

LONGLONG RealWallMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// How long Advance waits, in real time, for work due at one instant before it moves on anyway
// (a timer callback stuck on something only the advancing thread could release).
constexpr auto kQuietCap = std::chrono::seconds(10);

}  // namespace

// Returns true only when the mutex had been abandoned. A repeated acquire by the owner just raises
// the count. Any other owner is overwritten unchecked, so callers test IsSignaledFor first, under
// the same lock.
bool MutexObject::Acquire(DWORD threadId) {
  if (owner == threadId) {
    ++count;
    return false;
  }
  owner = threadId;
  count = 1;
  bool wasAbandoned = abandoned;
  // Clearing the flag here means an abandonment is reported to one acquirer only.
  abandoned = false;
  return wasAbandoned;
}

WaitEngine::WaitEngine() = default;

WaitEngine& WaitEngine::Instance() {
  // Never destroyed: threads may still wait while the process ends.
  static WaitEngine* engine = new WaitEngine;
  return *engine;
}

HANDLE WaitEngine::AddHandleLocked(std::shared_ptr<KernelObject> object) {
  uintptr_t value = nextHandle_;
  // Values only go up, so a closed handle's value is not given to a later object.
  nextHandle_ += 4;
  handles_.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

HANDLE WaitEngine::AddHandle(std::shared_ptr<KernelObject> object) {
  std::lock_guard<std::mutex> lock(mutex_);
  return AddHandleLocked(std::move(object));
}

std::shared_ptr<KernelObject> WaitEngine::LookupLocked(HANDLE handle) const {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  if (value == kCurrentThreadPseudoHandle) return ThreadState::Current().object;
  auto it = handles_.find(value);
  return it == handles_.end() ? nullptr : it->second;
}

// The pseudo-handle stands for the calling thread and is not in the table, so it is resolved
// without the lock.
std::shared_ptr<KernelObject> WaitEngine::Lookup(HANDLE handle) {
  if (reinterpret_cast<uintptr_t>(handle) == kCurrentThreadPseudoHandle)
    return ThreadState::Current().object;
  std::lock_guard<std::mutex> lock(mutex_);
  return LookupLocked(handle);
}

std::shared_ptr<KernelObject> WaitEngine::RemoveHandleLocked(HANDLE handle) {
  auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
  if (it == handles_.end()) return nullptr;
  // The caller gets the table's reference. Closing a handle does not destroy an object that a
  // waiter still holds.
  std::shared_ptr<KernelObject> object = std::move(it->second);
  handles_.erase(it);
  return object;
}

std::shared_ptr<KernelObject> WaitEngine::FindNamedLocked(const std::wstring& name) {
  auto it = named_.find(name);
  if (it == named_.end()) return nullptr;
  // The name table holds weak references, so a name does not keep its object alive; an expired
  // entry is removed when next looked up.
  std::shared_ptr<KernelObject> object = it->second.lock();
  if (!object) named_.erase(it);
  return object;
}

void WaitEngine::AddNamedLocked(const std::shared_ptr<KernelObject>& object) {
  named_[object->name] = object;
}

DWORD WaitEngine::NewThreadId() {
  static std::atomic<DWORD> next{0x1000};
  return next.fetch_add(4);
}

// Tests and acquires in one step under the lock and sets the result. It neither marks the waiter
// done nor detaches it; a caller whose waiter is registered must do both.
bool WaitEngine::TrySatisfyLocked(Waiter& waiter) {
  ThreadState& thread = *waiter.thread;
  const DWORD tid = thread.Id();
  const size_t count = waiter.objects.size();
  auto inputReady = [&] {
    return waiter.wakeMask != 0 && thread.queue &&
           thread.queue->HasWakeInput(waiter.wakeMask, waiter.inputAvailable);
  };

  // Every object is tested before any is acquired, so a wait that cannot finish yet takes nothing.
  // The count check keeps an empty set from passing as all signaled.
  if (waiter.waitAll && count > 0) {
    for (const auto& object : waiter.objects)
      if (!object->IsSignaledFor(tid)) return false;
    // Waiting for all objects together with the queue ends only when both are ready.
    if (waiter.wakeMask != 0 && !inputReady()) return false;
    // The value count stands for none abandoned. If objects 1 and 2 of three were abandoned, the
    // first is reported: WAIT_ABANDONED_0 + 1.
    size_t abandonedIndex = count;
    for (size_t i = 0; i < count; ++i) {
      if (waiter.objects[i]->Acquire(tid) && abandonedIndex == count) abandonedIndex = i;
      NoteAcquiredLocked(thread, *waiter.objects[i], waiter.objects[i]);
    }
    waiter.result = abandonedIndex == count ? WAIT_OBJECT_0
                                            : WAIT_ABANDONED_0 + static_cast<DWORD>(abandonedIndex);
    return true;
  }

  // The lowest signaled index wins, and only that object is acquired.
  for (size_t i = 0; i < count; ++i) {
    KernelObject& object = *waiter.objects[i];
    if (!object.IsSignaledFor(tid)) continue;
    bool abandoned = object.Acquire(tid);
    NoteAcquiredLocked(thread, object, waiter.objects[i]);
    waiter.result = (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
    return true;
  }
  if (inputReady()) {
    // The queue counts as the entry after the last handle: with two handles, input gives
    // WAIT_OBJECT_0 + 2.
    waiter.result = WAIT_OBJECT_0 + static_cast<DWORD>(count);
    return true;
  }
  return false;
}

void WaitEngine::NoteAcquiredLocked(ThreadState& thread, KernelObject& object,
                                    const std::shared_ptr<KernelObject>& shared) {
  if (object.GetType() != KernelObject::Type::Mutex) return;
  auto& mutex = static_cast<MutexObject&>(object);
  // The count is 1 only on the first acquire, so a recursive one does not list the mutex twice.
  if (mutex.count == 1)
    thread.ownedMutexes.push_back(std::static_pointer_cast<MutexObject>(shared));
}

void WaitEngine::DetachLocked(Waiter& waiter) {
  for (const auto& object : waiter.objects) {
    auto& list = object->waiters;
    // A wait for any object may name the same one twice; this removes all its entries at once.
    list.erase(std::remove(list.begin(), list.end(), &waiter), list.end());
  }
}

DWORD WaitEngine::WaitLocked(std::unique_lock<std::mutex>& lock, Waiter& waiter, DWORD timeoutMs) {
  ThreadState& thread = *waiter.thread;
  // On the real clock, queue input that has fallen due is handed over before the first test, so
  // that a poll with time-out 0 sees it too.
  if (!virtual_ && waiter.wakeMask != 0 && thread.queue) thread.queue->TimeReachedLocked(NowLocked());
  if (TrySatisfyLocked(waiter)) return waiter.result;
  if (timeoutMs == 0) return WAIT_TIMEOUT;
  if (timeoutMs != INFINITE) {
    waiter.hasDeadline = true;
    waiter.deadline = NowLocked() + timeoutMs;
  }
  // The lock has been held since the test above, so no signal can slip in between testing and
  // registering.
  for (const auto& object : waiter.objects) object->waiters.push_back(&waiter);
  waiters_.push_back(&waiter);
  thread.waiter = &waiter;
  ++thread.blocked;
  NotifyQuietLocked();

  // State is checked again after every wake, so a spurious or general wake-up does no harm.
  // Another thread sets done after acquiring the objects on this thread's behalf.
  while (!waiter.done) {
    // On the real clock a message wait also wakes when queue input that comes with time falls
    // due (the virtual clock hands that out itself when Advance reaches it).
    ULONGLONG timedInput = 0;
    const bool hasTimedInput = !virtual_ && waiter.wakeMask != 0 && thread.queue &&
                               thread.queue->NextTimedInputLocked(timedInput);
    if (!waiter.hasDeadline && !hasTimedInput) {
      thread.wake.wait(lock);
      continue;
    }
    ULONGLONG now = NowLocked();
    if (hasTimedInput && now >= timedInput) {
      thread.queue->TimeReachedLocked(now);
      // done is checked again because handing over the input may already have finished this wait,
      // and a second attempt could acquire the objects twice.
      if (!waiter.done && TrySatisfyLocked(waiter)) {
        waiter.done = true;
        DetachLocked(waiter);
      }
      continue;
    }
    if (waiter.hasDeadline && now >= waiter.deadline) break;
    // A virtual deadline cannot be slept out in real time, so the thread waits for a wake-up and
    // then compares again.
    if (virtual_ && waiter.hasDeadline) {
      thread.wake.wait(lock);  // Advance wakes it
      continue;
    }
    // Sleeps until the nearer of the two times. At 1000, with the deadline at 1500 and input due
    // at 1200, it sleeps 200 ms, hands over the input and loops.
    ULONGLONG until = waiter.hasDeadline ? waiter.deadline : timedInput;
    if (hasTimedInput && timedInput < until) until = timedInput;
    thread.wake.wait_for(lock, std::chrono::milliseconds(until - now));
  }

  // Whoever set done has already detached the waiter, so only a time-out detaches here.
  if (!waiter.done) DetachLocked(waiter);
  // Advance treats a due wait as pending until it leaves this list, so this must happen before
  // quiet_ is notified.
  waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), &waiter), waiters_.end());
  thread.waiter = nullptr;
  --thread.blocked;
  NotifyQuietLocked();
  return waiter.done ? waiter.result : WAIT_TIMEOUT;
}

DWORD WaitEngine::WaitForHandles(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds,
                                 DWORD wakeMask, bool inputAvailable) {
  // A message wait leaves one slot of the 64 for the queue.
  const DWORD limit = wakeMask ? MAXIMUM_WAIT_OBJECTS - 1 : MAXIMUM_WAIT_OBJECTS;
  // Zero handles are allowed only when there is queue input to wait for.
  if ((count == 0 && wakeMask == 0) || count > limit || (count > 0 && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  Waiter waiter;
  waiter.thread = &ThreadState::Current();
  waiter.waitAll = waitAll;
  waiter.wakeMask = wakeMask;
  waiter.inputAvailable = inputAvailable;
  std::unique_lock<std::mutex> lock(mutex_);
  for (DWORD i = 0; i < count; ++i) {
    auto object = LookupLocked(handles[i]);
    if (!object || !object->IsWaitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (waitAll) {
      // Objects are compared, not handle values, so two handles to one object also count as a
      // duplicate. The check applies only to waiting for all.
      for (const auto& earlier : waiter.objects)
        if (earlier == object) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
    }
    waiter.objects.push_back(std::move(object));
  }
  return WaitLocked(lock, waiter, milliseconds);
}

// Call after the object's state has changed. Waiters are tried in the order they registered; once
// an Acquire uses up the signal, later ones fail the test and go on waiting.
void WaitEngine::SignaledLocked(KernelObject& object) {
  // Copy: satisfying a wait detaches it from the list.
  std::vector<Waiter*> waiting = object.waiters;
  for (Waiter* waiter : waiting) {
    if (waiter->done) continue;
    if (!TrySatisfyLocked(*waiter)) continue;
    waiter->done = true;
    DetachLocked(*waiter);
    waiter->thread->wake.notify_all();
  }
}

// Call after the thread's queue input has changed; only a wait that asked for queue input is
// tried.
void WaitEngine::QueueChangedLocked(ThreadState& thread) {
  Waiter* waiter = thread.waiter;
  if (!waiter || waiter->done || waiter->wakeMask == 0) return;
  if (!TrySatisfyLocked(*waiter)) return;
  waiter->done = true;
  DetachLocked(*waiter);
  thread.wake.notify_all();
}

void WaitEngine::BlockLocked(ThreadState& thread) {
  ++thread.blocked;
  NotifyQuietLocked();
}

void WaitEngine::UnblockLocked(ThreadState& thread) {
  --thread.blocked;
  NotifyQuietLocked();
}

// ---- clock ----

ULONGLONG WaitEngine::NowLocked() const { return virtual_ ? virtualNow_ : RealTicks(); }

ULONGLONG WaitEngine::Now() {
  std::lock_guard<std::mutex> lock(mutex_);
  return NowLocked();
}

LONGLONG WaitEngine::WallMillisecondsLocked() const {
  if (!virtual_) return RealWallMilliseconds();
  // Wall time moves with the tick: with a start tick of 1000 and a current tick of 1500, it stands
  // 500 ms after its start.
  return virtualWallStart_ + static_cast<LONGLONG>(virtualNow_ - virtualStart_);
}

LONGLONG WaitEngine::WallMilliseconds() {
  std::lock_guard<std::mutex> lock(mutex_);
  return WallMillisecondsLocked();
}

LONG WaitEngine::LocalOffsetMinutesLocked(LONGLONG wallMs) const {
  if (fixedOffset_) return offsetMinutes_;
  time_t seconds = static_cast<time_t>(wallMs / 1000);
  struct tm local {};
  localtime_r(&seconds, &local);
  // tm_gmtoff is in seconds east of UTC, so 3600 gives 60. Looking it up for the given moment
  // takes daylight saving into account.
  return static_cast<LONG>(local.tm_gmtoff / 60);
}

void WaitEngine::WakeAllLocked() {
  for (Waiter* waiter : waiters_) waiter->thread->wake.notify_all();
}

void WaitEngine::RebaseLocked(ULONGLONG oldNow, ULONGLONG newNow) {
  // Keeps the time each wait and timer still has to go.
  for (Waiter* waiter : waiters_) {
    if (!waiter->hasDeadline) continue;
    // A deadline of 5000 at old time 4000 has 1000 left, so with a new time of 100 it becomes
    // 1100. One already passed becomes due at once.
    ULONGLONG remaining = waiter->deadline > oldNow ? waiter->deadline - oldNow : 0;
    waiter->deadline = newNow + remaining;
  }
  // The unsigned difference wraps when the clock moves back, and the cast makes it a signed shift:
  // from 4000 to 100 gives -3900.
  for (ClockClient* client : clients_) client->RebaseLocked(static_cast<LONGLONG>(newNow - oldNow));
}

void WaitEngine::EnableVirtual(ULONGLONG startTick, LONGLONG wallStartMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Must be read before virtual_ changes, or the remaining times would be measured on the wrong
  // clock.
  ULONGLONG oldNow = NowLocked();
  virtual_ = true;
  virtualNow_ = startTick;
  virtualStart_ = startTick;
  virtualWallStart_ = wallStartMs;
  RebaseLocked(oldNow, startTick);
  // Threads in a real timed sleep must wake to see the rebased deadline and switch to waiting for
  // Advance.
  WakeAllLocked();
}

void WaitEngine::DisableVirtual() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!virtual_) return;
  ULONGLONG oldNow = virtualNow_;
  virtual_ = false;
  fixedOffset_ = false;
  RebaseLocked(oldNow, RealTicks());
  WakeAllLocked();
}

bool WaitEngine::IsVirtual() {
  std::lock_guard<std::mutex> lock(mutex_);
  return virtual_;
}

void WaitEngine::SetLocalOffset(bool fixed, LONG minutes) {
  std::lock_guard<std::mutex> lock(mutex_);
  fixedOffset_ = fixed;
  offsetMinutes_ = minutes;
}

bool WaitEngine::QuietLocked() const {
  // A waiter that is done or due but still listed has not yet returned from its wait, so the
  // instant is not settled.
  for (const Waiter* waiter : waiters_)
    if (waiter->done || (waiter->hasDeadline && waiter->deadline <= virtualNow_)) return false;
  for (const ClockClient* client : clients_)
    if (client->BusyLocked(virtualNow_)) return false;
  return true;
}

void WaitEngine::WaitQuietLocked(std::unique_lock<std::mutex>& lock) {
  // One limit covers the whole wait, so repeated notifications do not extend it.
  auto limit = std::chrono::steady_clock::now() + kQuietCap;
  while (!QuietLocked()) {
    // Work may settle just as the time runs out, so the state is tested once more before giving
    // up.
    if (quiet_.wait_until(lock, limit) == std::cv_status::timeout && !QuietLocked()) {
      std::fprintf(stderr,
                   "VirtualClock::Advance: work due at tick %llu did not settle; moving on\n",
                   static_cast<unsigned long long>(virtualNow_));
      return;
    }
  }
}

// Finds the earliest event strictly later than after, and leaves next alone when there is none.
// Waiters marked idleTimer are skipped.
bool WaitEngine::NextEventAfterLocked(ULONGLONG after, ULONGLONG& next) const {
  bool found = false;
  auto consider = [&](ULONGLONG tick) {
    if (tick > after && (!found || tick < next)) {
      next = tick;
      found = true;
    }
  };
  for (const Waiter* waiter : waiters_)
    if (waiter->hasDeadline && !waiter->done && !waiter->idleTimer) consider(waiter->deadline);
  for (const ClockClient* client : clients_) {
    ULONGLONG due = 0;
    if (client->NextDueLocked(due)) consider(due);
  }
  return found;
}

bool WaitEngine::Advance(ULONGLONG milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!virtual_) return false;
  const ULONGLONG target = virtualNow_ + milliseconds;
  // First settle what is already due, then step from one due instant to the next.
  for (ClockClient* client : clients_) client->ReachedLocked(virtualNow_);
  WakeAllLocked();
  WaitQuietLocked(lock);
  // WaitQuietLocked releases the lock while it waits, so the virtual clock may have been disabled
  // meanwhile. From 100, Advance(50) with deadlines at 120 and 200 stops at 120 and then at 150.
  while (virtual_ && virtualNow_ < target) {
    ULONGLONG next = target;
    ULONGLONG event = 0;
    // Searched afresh at each step, so a wait registered during the last stop gets its own stop if
    // it falls before the target.
    if (NextEventAfterLocked(virtualNow_, event) && event < target) next = event;
    virtualNow_ = next;
    for (ClockClient* client : clients_) client->ReachedLocked(virtualNow_);
    WakeAllLocked();
    WaitQuietLocked(lock);
  }
  return true;
}

size_t WaitEngine::TimedWaiterCountLocked() const {
  // Threads that belong to clock clients are left out, so the count covers only other threads'
  // timed waits.
  auto clientThread = [&](DWORD id) {
    for (const ClockClient* client : clients_)
      if (client->ThreadIdLocked() == id) return true;
    return false;
  };
  size_t count = 0;
  for (const Waiter* waiter : waiters_)
    if (waiter->hasDeadline && !waiter->done && !waiter->idleTimer && !clientThread(waiter->thread->Id())) ++count;
  return count;
}

size_t WaitEngine::TimedWaiterCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return TimedWaiterCountLocked();
}

bool WaitEngine::WaitForTimedWaiters(size_t count, DWORD realTimeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto enough = [&] { return TimedWaiterCountLocked() >= count; };
  if (realTimeoutMs == INFINITE) {
    quiet_.wait(lock, enough);
    return true;
  }
  // Returns the condition's final state, so reaching the count right at the time-out still gives
  // true.
  return quiet_.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), enough);
}

bool WaitEngine::NextDeadline(ULONGLONG& tick) {
  std::lock_guard<std::mutex> lock(mutex_);
  ULONGLONG now = NowLocked();
  // The search is strictly later than its start, so beginning one tick back includes an event due
  // now: at 500 it looks after 499. Zero stays zero because the unsigned value would wrap.
  return NextEventAfterLocked(now == 0 ? 0 : now - 1, tick);
}

}  // namespace platform::win32
