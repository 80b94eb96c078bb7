// The platform clock that GetTickCount, GetLocalTime, Sleep, every wait time-out and the
// multimedia timers read, and its virtual form for tests.
//
// With the virtual clock enabled, time stands still until a test advances it: a Sleep or a
// timed wait returns when Advance has moved the clock past its deadline, and timers fire when
// Advance reaches their due time, without real waiting.
//
// What Advance(ms) guarantees when it returns:
//  - the clock stands at the old time + ms, and it moved there in steps: it stopped at every
//    deadline and timer due time on the way, in time order;
//  - at each stop, every timer callback due by then has run to its end (callbacks see
//    GetTickCount at their due time; a periodic timer fires once per period passed), and every
//    Sleep or wait whose deadline was reached has returned from the wait call;
//  - it does not wait for what a woken thread does after its wait returns. A thread that sleeps
//    again at once is caught by the same Advance only if its new deadline is registered before
//    the clock passes it; tests that need that step the clock with WaitForTimedWaiters.
// A timer callback that is blocked in the platform (a wait, a busy critical section) counts as
// settled. Work that does not settle within 10 s of real time is reported on stderr and passed.
#pragma once

#include "platform/win32/WinTypes.h"

namespace platform {

class PLATFORM_API VirtualClock {
 public:
  // Switches the process to the virtual clock with GetTickCount64() == startTick (choose a start
  // near 0xFFFFFFFF to see GetTickCount wrap). Local and system time start at the given UTC
  // time (milliseconds since 1970-01-01), by default at the real time of the call. Waits and
  // timers running at the switch keep the time they still had to go.
  static void Enable(ULONGLONG startTick = 0);
  static void Enable(ULONGLONG startTick, LONGLONG utcStartMilliseconds);
  static void Enable(ULONGLONG startTick, const SYSTEMTIME& utcStart);
  // Back to the real clock.
  static void Disable();
  static bool IsEnabled();

  // Moves the virtual clock forward (see the guarantees above). False, doing nothing, when the
  // virtual clock is not enabled.
  static bool Advance(ULONGLONG milliseconds);

  // Current tick count of the platform clock (virtual or real).
  static ULONGLONG Now();
  // The earliest deadline or timer due time from now on; false when nothing waits for time.
  static bool NextDeadline(ULONGLONG& tick);
  // Number of threads in a Sleep or a wait with a time-out (the timer thread not counted).
  static size_t TimedWaiterCount();
  // Waits in real time, at most realTimeoutMs (INFINITE, the default: without bound), until at
  // least count threads are in a Sleep or a timed wait. True when they are.
  static bool WaitForTimedWaiters(size_t count, DWORD realTimeoutMs = INFINITE);

  // Local time = UTC + the given minutes while the virtual clock is enabled (default: the
  // process's time zone). Reset by Disable.
  static void SetUtcOffsetMinutes(LONG minutes);

  // Enables the virtual clock for a scope.
  class Scope {
   public:
    explicit Scope(ULONGLONG startTick = 0) { Enable(startTick); }
    Scope(ULONGLONG startTick, LONGLONG utcStartMilliseconds) { Enable(startTick, utcStartMilliseconds); }
    ~Scope() { Disable(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };
};

}  // namespace platform
