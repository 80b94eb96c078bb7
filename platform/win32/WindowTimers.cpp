/*
 * Keeps the window timers of all threads in one table and turns a due timer into a WM_TIMER only
 * when asked for one. SetTimer stores an absolute due time; the clock asks the table for the next
 * one and, once it is reached, the table tells the queue of each thread concerned.
 * AnnounceTimersLocked marks what a thread has been told of, and TakeTimerLocked builds the
 * message and moves the timer on. SetTimer and KillTimer take the engine lock themselves, while
 * the functions ending in Locked need it held already.
 */
#include "platform/win32/WindowTimers.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/win32/MessageQueue.h"
#include "platform/win32/Messages.h"
#include "platform/win32/WaitEngine.h"
#include "platform/win32/WindowManager.h"

namespace platform::win32 {

namespace {

struct WindowTimer {
  HWND hwnd;
  UINT_PTR id;
  DWORD threadId;
  UINT elapse;
  // An absolute time on the engine's clock, not a remaining wait, so it has to be shifted whenever
  // that clock is rebased.
  ULONGLONG due;
  TIMERPROC proc;
  bool announced;  // its queue has been told that it fell due
};

// The timers of all threads, in the order they were set; guarded by the engine lock. A clock
// client, so that the virtual clock stops at each due time and wakes the waiting thread.
class TimerTable : public ClockClient {
 public:
  static TimerTable& Instance() {
    static auto* table = new TimerTable;  // never destroyed: the engine keeps a pointer
    return *table;
  }

  // Called by SetTimer before it stores a timer; the flag keeps the table from being added to the
  // engine twice.
  void EnsureRegisteredLocked() {
    if (registered_) return;
    WaitEngine::Instance().AddClockClientLocked(this);
    registered_ = true;
  }

  std::vector<WindowTimer> timers;

  // ClockClient
  bool NextDueLocked(ULONGLONG& due) const override {
    bool found = false;
    for (const WindowTimer& timer : timers)
      if (!timer.announced && (!found || timer.due < due)) {
        due = timer.due;
        found = true;
      }
    return found;
  }
  bool BusyLocked(ULONGLONG) const override { return false; }
  // A negative delta works too, because unsigned addition wraps: due 500 with delta -200 becomes
  // 300.
  void RebaseLocked(LONGLONG delta) override {
    for (WindowTimer& timer : timers) timer.due += static_cast<ULONGLONG>(delta);
  }
  DWORD ThreadIdLocked() const override { return 0; }
  // Gathers the thread ids first, each once, so a thread with several due timers is told a single
  // time and the walk over the timers is finished before any queue is called.
  void ReachedLocked(ULONGLONG now) override {
    std::vector<DWORD> threads;
    for (const WindowTimer& timer : timers)
      if (!timer.announced && timer.due <= now && std::find(threads.begin(), threads.end(), timer.threadId) == threads.end())
        threads.push_back(timer.threadId);
    for (DWORD id : threads) {
      auto thread = ThreadState::Find(id);
      MessageQueue* queue = thread ? MessageQueue::OfLocked(*thread) : nullptr;
      // A thread that is gone or has no queue has nobody to tell.
      if (!queue) continue;
      queue->TimeReachedLocked(now);
      WaitEngine::Instance().QueueChangedLocked(*thread);
    }
  }

 private:
  TimerTable() = default;
  bool registered_ = false;
};

}  // namespace

// Goes by the due time alone, announced or not. Among equal due times the timer set first wins,
// because the comparison is strict. Without remove the timer stays as it is, so the next call
// finds it again.
bool TakeTimerLocked(DWORD threadId, const MessageFilter& filter, bool remove, ULONGLONG now, MSG& out) {
  auto& timers = TimerTable::Instance().timers;
  // The earliest due first (Windows leaves the order of several due timers open).
  WindowTimer* found = nullptr;
  for (WindowTimer& timer : timers)
    if (timer.threadId == threadId && timer.due <= now && (!found || timer.due < found->due) &&
        filter(timer.hwnd, WM_TIMER))
      found = &timer;
  if (!found) return false;
  out = MSG{found->hwnd, WM_TIMER, found->id, reinterpret_cast<LPARAM>(found->proc), static_cast<DWORD>(now), {0, 0}};
  if (remove) {
    // However many periods have passed, one message stands for them: the next due time is the
    // first of the timer's schedule after now.
    const ULONGLONG periods = (now - found->due) / found->elapse + 1;
    // With due 1000, elapse 100 and now 1250, periods is 2 + 1 = 3 and the new due time is 1300.
    // The + 1 moves the timer past now even when now equals due. The division relies on SetTimer
    // never storing an elapse of 0.
    found->due += periods * found->elapse;
    found->announced = false;
  }
  return true;
}

// Counts announced timers as well, so a timer whose message has not been taken yet still answers
// true.
bool HasDueTimerLocked(DWORD threadId, ULONGLONG now) {
  for (const WindowTimer& timer : TimerTable::Instance().timers)
    if (timer.threadId == threadId && timer.due <= now) return true;
  return false;
}

bool NextUnannouncedTimerLocked(DWORD threadId, ULONGLONG& due) {
  bool found = false;
  for (const WindowTimer& timer : TimerTable::Instance().timers)
    if (timer.threadId == threadId && !timer.announced && (!found || timer.due < due)) {
      due = timer.due;
      found = true;
    }
  return found;
}

// Answers true only for timers newly marked, so a second call with the same now answers false
// unless a timer was set or taken in between.
bool AnnounceTimersLocked(DWORD threadId, ULONGLONG now) {
  bool any = false;
  for (WindowTimer& timer : TimerTable::Instance().timers)
    if (timer.threadId == threadId && !timer.announced && timer.due <= now) {
      timer.announced = true;
      any = true;
    }
  return any;
}

void DropWindowTimersLocked(HWND hwnd) {
  auto& timers = TimerTable::Instance().timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const WindowTimer& t) { return t.hwnd == hwnd; }),
               timers.end());
}

void DropThreadTimersLocked(DWORD threadId) {
  auto& timers = TimerTable::Instance().timers;
  timers.erase(
      std::remove_if(timers.begin(), timers.end(), [&](const WindowTimer& t) { return t.threadId == threadId; }),
      timers.end());
}

}  // namespace platform::win32

using platform::win32::TimerTable;
using platform::win32::WaitEngine;
using platform::win32::WindowTimer;

UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (!hWnd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD me = platform::win32::ThreadState::Current().Id();
  WaitEngine& engine = WaitEngine::Instance();
  std::lock_guard<std::mutex> lock(engine.Lock());
  auto window = platform::win32::WindowManager::Instance().FindLocked(hWnd);
  if (!window || window->state != platform::win32::WindowObject::State::Alive) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (window->threadId != me) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  // An elapse of 0 becomes 10, which also keeps the division in TakeTimerLocked valid.
  elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  TimerTable& table = TimerTable::Instance();
  table.EnsureRegisteredLocked();
  const ULONGLONG due = engine.NowLocked() + elapse;
  auto it = std::find_if(table.timers.begin(), table.timers.end(),
                         [&](const WindowTimer& t) { return t.hwnd == hWnd && t.id == id; });
  if (it != table.timers.end()) {
    // The same timer again: a new period from now, and a pending WM_TIMER is taken back.
    it->elapse = elapse;
    it->due = due;
    it->proc = proc;
    // The new due time lies after now, so the timer has to be announced again when it arrives.
    it->announced = false;
  } else {
    table.timers.push_back(WindowTimer{hWnd, id, me, elapse, due, proc, false});
  }
  return id ? id : 1;
}

BOOL KillTimer(HWND hWnd, UINT_PTR id) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto& timers = TimerTable::Instance().timers;
  auto it = std::find_if(timers.begin(), timers.end(), [&](const WindowTimer& t) { return t.hwnd == hWnd && t.id == id; });
  if (it == timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  timers.erase(it);
  return TRUE;
}
