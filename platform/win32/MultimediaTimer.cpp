/*
 * Runs timed callbacks on one dedicated thread that starts with the first timeSetEvent. Callers
 * change the timer map under the engine lock and signal kick_; the loop then picks the timer due
 * soonest, fires it with the lock released, or waits on kick_ until that due time. The same object
 * is registered with the engine as a clock client, answering when the next timer is due and
 * whether timer work is under way. running_ ties the two sides together: it lets timeKillEvent
 * wait for a callback in progress.
 */
#include "platform/win32/MultimediaTimer.h"

#include <map>
#include <mutex>

#include "platform/win32/Synchronization.h"
#include "platform/win32/Threads.h"
#include "platform/win32/WaitEngine.h"

using platform::win32::ClockClient;
using platform::win32::EventObject;
using platform::win32::ThreadState;
using platform::win32::WaitEngine;
using platform::win32::Waiter;

namespace {

constexpr UINT kMaximumDelay = 1000000;

// The timer thread and its timers. Everything is guarded by the engine lock.
class TimerThread : public ClockClient {
 public:
  static TimerThread& Instance() {
    static TimerThread* timers = new TimerThread;  // never destroyed, like its thread
    return *timers;
  }

  MMRESULT Add(UINT delay, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
    // Must come before the engine lock is taken, because Start locks it itself. If the thread
    // could not be created, started_ stays false and this and later calls answer 0.
    std::call_once(startOnce_, [this] { Start(); });
    WaitEngine& engine = WaitEngine::Instance();
    std::lock_guard<std::mutex> lock(engine.Lock());
    if (!started_) return 0;
    UINT id = nextId_++;
    // Id 0 means failure to the caller and "none" in running_, so the counter skips it when it
    // wraps.
    if (nextId_ == 0) nextId_ = 1;
    timers_[id] = Timer{engine.NowLocked() + delay, delay, (flags & TIME_PERIODIC) != 0, callback, user, flags};
    kick_->signaled = true;
    engine.SignaledLocked(*kick_);
    return id;
  }

  MMRESULT Kill(UINT id) {
    if (id == 0) return MMSYSERR_INVALPARAM;
    WaitEngine& engine = WaitEngine::Instance();
    ThreadState& caller = ThreadState::Current();
    std::unique_lock<std::mutex> lock(engine.Lock());
    // A one-shot timer leaves the map before its callback runs, so while it runs only running_
    // still knows the id.
    if (timers_.erase(id) == 0 && running_ != id) return MMSYSERR_INVALPARAM;
    // The timer thread looks again at what is due.
    kick_->signaled = true;
    engine.SignaledLocked(*kick_);
    // The timer thread must not wait for itself when a callback kills its own timer. For other
    // threads the wait releases the engine lock, which the loop needs to reset running_; the
    // erased entry cannot fire again meanwhile.
    if (running_ == id && caller.Id() != threadId_) {
      engine.BlockLocked(caller);
      callbackDone_.wait(lock, [&] { return running_ != id; });
      engine.UnblockLocked(caller);
    }
    return TIMERR_NOERROR;
  }

  // ClockClient
  bool NextDueLocked(ULONGLONG& due) const override {
    bool found = false;
    for (const auto& [id, timer] : timers_)
      if (!found || timer.due < due) {
        due = timer.due;
        found = true;
      }
    return found;
  }
  // A running callback counts as busy unless it has itself blocked in a wait. With no callback
  // running, a timer already due counts as busy even before the thread has picked it up.
  bool BusyLocked(ULONGLONG now) const override {
    if (running_ != 0) return thread_ == nullptr || thread_->blocked == 0;
    for (const auto& [id, timer] : timers_)
      if (timer.due <= now) return true;
    return false;
  }
  // The unsigned addition wraps, so a negative delta works too: -5 becomes 2^64 - 5, and adding
  // that moves due back by 5.
  void RebaseLocked(LONGLONG delta) override {
    for (auto& [id, timer] : timers_) timer.due += static_cast<ULONGLONG>(delta);
  }
  DWORD ThreadIdLocked() const override { return threadId_; }

 private:
  struct Timer {
    ULONGLONG due;
    UINT period;
    bool periodic;
    LPTIMECALLBACK callback;
    DWORD_PTR user;
    UINT flags;
  };

  TimerThread() : kick_(std::make_shared<EventObject>(false, false)) {}

  // The new thread may enter Loop before the fields below are set; it then finds no timers and
  // waits. Add cannot insert one until call_once has returned.
  void Start() {
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, &TimerThread::Run, this, 0, &id);
    if (!thread) return;
    // The thread's handle is not needed; the thread runs for the life of the process.
    CloseHandle(thread);
    WaitEngine& engine = WaitEngine::Instance();
    std::lock_guard<std::mutex> lock(engine.Lock());
    threadId_ = id;
    started_ = true;
    engine.AddClockClientLocked(this);
  }

  static DWORD WINAPI Run(LPVOID self) {
    static_cast<TimerThread*>(self)->Loop();
    return 0;
  }

  void Loop() {
    WaitEngine& engine = WaitEngine::Instance();
    ThreadState& self = ThreadState::Current();
    std::unique_lock<std::mutex> lock(engine.Lock());
    thread_ = &self;
    for (;;) {
      const ULONGLONG now = engine.NowLocked();
      // The map is ordered by id and the comparison is strict, so of timers due at the same time
      // the lowest id fires first.
      auto next = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (next == timers_.end() || it->second.due < next->second.due) next = it;

      if (next != timers_.end() && next->second.due <= now) {
        const UINT id = next->first;
        // A copy, since the entry is erased below or may be killed while the lock is released.
        const Timer timer = next->second;
        if (timer.periodic) {
          // Advanced before the callback and from the old due time, so the callback's length adds
          // no drift. With period 10, due 100 and now 135, the real clock goes to 110 and then to
          // 145; the virtual clock fires for 110, 120 and 130 as well.
          next->second.due += timer.period;
          // On the real clock, periods missed while the thread was late are skipped instead of
          // fired in a burst; the virtual clock fires each one.
          if (!engine.IsVirtualLocked() && next->second.due <= now) next->second.due = now + timer.period;
        } else {
          timers_.erase(next);
        }
        running_ = id;
        // Released so that the callback can start and kill timers, which takes this lock.
        lock.unlock();
        Fire(id, timer);
        lock.lock();
        running_ = 0;
        callbackDone_.notify_all();
        // Clearing running_ can change the answer of BusyLocked, so the engine is told.
        engine.NotifyQuietLocked();
        continue;
      }

      Waiter waiter;
      waiter.thread = &self;
      waiter.idleTimer = true;
      waiter.objects.push_back(kick_);
      DWORD timeout = INFINITE;
      if (next != timers_.end()) {
        ULONGLONG remaining = next->second.due - now;
        // Capped below INFINITE so that a long wait is not taken for an endless one; the loop
        // works out the rest after waking.
        timeout = remaining >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(remaining);
      }
      engine.WaitLocked(lock, waiter, timeout);
    }
  }

  // For the event flags the callback field holds an event handle, not a function. SET wins when
  // both flags are given.
  static void Fire(UINT id, const Timer& timer) {
    if (timer.flags & TIME_CALLBACK_EVENT_SET)
      SetEvent(reinterpret_cast<HANDLE>(timer.callback));
    else if (timer.flags & TIME_CALLBACK_EVENT_PULSE)
      PulseEvent(reinterpret_cast<HANDLE>(timer.callback));
    else
      timer.callback(id, 0, timer.user, 0, 0);
  }

  std::map<UINT, Timer> timers_;
  UINT nextId_ = 1;
  UINT running_ = 0;            // the timer whose callback runs, 0 when none
  bool started_ = false;
  std::once_flag startOnce_;
  DWORD threadId_ = 0;
  ThreadState* thread_ = nullptr;
  std::shared_ptr<EventObject> kick_;  // wakes the thread when the timers change
  std::condition_variable callbackDone_;
};

}  // namespace

MMRESULT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
  // The null test also covers the event forms, where the callback is the event handle.
  if (delay == 0 || delay > kMaximumDelay || !callback) return 0;
  return TimerThread::Instance().Add(delay, callback, user, flags);
}

MMRESULT timeKillEvent(UINT timerId) { return TimerThread::Instance().Kill(timerId); }

// Cut to 32 bits, so it wraps after about 49.7 days; unsigned differences between two readings
// stay right across one wrap.
DWORD timeGetTime() { return static_cast<DWORD>(WaitEngine::Instance().Now()); }

MMRESULT timeBeginPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }

MMRESULT timeEndPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }
