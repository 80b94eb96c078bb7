/*
 * Serves the Windows time calls and the VirtualClock interface from one WaitEngine instance, which
 * decides whether time is real or virtual. Milliseconds since 1970 are the middle form: SYSTEMTIME
 * and FILETIME values are converted into it, shifted if needed, and converted out again. The
 * VirtualClock methods and the tick calls pass straight through to the engine, and Sleep is an
 * engine wait with nothing but a time-out to end it. Engine methods ending in Locked are called
 * here with engine.Lock() held.
 */
#include "platform/win32/Time.h"

#include <sched.h>

#include <mutex>

#include "platform/win32/BaseTypes.h"
#include "platform/win32/CivilCalendar.h"
#include "platform/win32/VirtualClock.h"
#include "platform/win32/WaitEngine.h"
#include "platform/win32/WinError.h"

using platform::win32::ThreadState;
using platform::win32::WaitEngine;
using platform::win32::Waiter;

namespace {

constexpr LONGLONG kMsPerDay = 86400000LL;
// Milliseconds from 1601-01-01 to 1970-01-01.
constexpr LONGLONG kEpochDifferenceMs = 11644473600000LL;

SYSTEMTIME SystemTimeFromUnixMs(LONGLONG ms) {
  // Division truncates toward zero, so a time before 1970 leaves a negative rest that is moved
  // into the previous day. For ms = -1 the rest becomes 86399999 and the day drops by one, giving
  // 1969-12-31 23:59:59.999.
  LONGLONG days = ms / kMsPerDay + platform::kUnixEpochDay;
  LONGLONG rest = ms % kMsPerDay;
  if (rest < 0) {
    rest += kMsPerDay;
    --days;
  }
  int64_t year;
  unsigned month, day;
  platform::CivilFromDays(days, year, month, day);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  st.wDayOfWeek = static_cast<WORD>(platform::DayOfWeek(days));
  st.wHour = static_cast<WORD>(rest / 3600000);
  st.wMinute = static_cast<WORD>(rest / 60000 % 60);
  st.wSecond = static_cast<WORD>(rest / 1000 % 60);
  st.wMilliseconds = static_cast<WORD>(rest % 1000);
  return st;
}

// Returns false and leaves ms alone when a field is out of range, including a day the month does
// not have. wDayOfWeek is not checked or used.
bool UnixMsFromSystemTime(const SYSTEMTIME& st, LONGLONG& ms) {
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > platform::DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
      st.wMilliseconds > 999)
    return false;
  const LONGLONG days = platform::DaysFromCivil(st.wYear, st.wMonth, st.wDay) - platform::kUnixEpochDay;
  // The LL factors keep the sum in 64 bits. 1970-01-02 00:00:01.500 has days = 1 and gives
  // 86400000 + 1000 + 500 = 86401500.
  ms = days * kMsPerDay + st.wHour * 3600000LL + st.wMinute * 60000LL + st.wSecond * 1000LL + st.wMilliseconds;
  return true;
}

}  // namespace

namespace platform {

FILETIME FileTimeFromUnixMilliseconds(LONGLONG milliseconds) {
  // One millisecond is 10000 ticks of 100 ns. The epoch shift comes before the unsigned cast, so
  // times from 1601 on are non-negative by then; 0 ms gives 116444736000000000 ticks.
  ULONGLONG ticks = static_cast<ULONGLONG>(milliseconds + kEpochDifferenceMs) * 10000ULL;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The division drops the part below a millisecond, so a FILETIME sent through this and back can
// lose up to 9999 ticks.
LONGLONG UnixMillisecondsFromFileTime(const FILETIME& time) {
  ULONGLONG ticks = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<LONGLONG>(ticks / 10000ULL) - kEpochDifferenceMs;
}

// ---- VirtualClock ----

void VirtualClock::Enable(ULONGLONG startTick) {
  // The wall time is read before the switch, so if the virtual clock is already on, its current
  // wall time carries over.
  WaitEngine::Instance().EnableVirtual(startTick, WaitEngine::Instance().WallMilliseconds());
}

void VirtualClock::Enable(ULONGLONG startTick, LONGLONG utcStartMilliseconds) {
  WaitEngine::Instance().EnableVirtual(startTick, utcStartMilliseconds);
}

void VirtualClock::Enable(ULONGLONG startTick, const SYSTEMTIME& utcStart) {
  LONGLONG ms = 0;
  // An invalid start time raises no error; the clock then starts at the current wall time.
  if (!UnixMsFromSystemTime(utcStart, ms)) ms = WaitEngine::Instance().WallMilliseconds();
  WaitEngine::Instance().EnableVirtual(startTick, ms);
}

void VirtualClock::Disable() { WaitEngine::Instance().DisableVirtual(); }

bool VirtualClock::IsEnabled() { return WaitEngine::Instance().IsVirtual(); }

bool VirtualClock::Advance(ULONGLONG milliseconds) { return WaitEngine::Instance().Advance(milliseconds); }

ULONGLONG VirtualClock::Now() { return WaitEngine::Instance().Now(); }

bool VirtualClock::NextDeadline(ULONGLONG& tick) { return WaitEngine::Instance().NextDeadline(tick); }

size_t VirtualClock::TimedWaiterCount() { return WaitEngine::Instance().TimedWaiterCount(); }

bool VirtualClock::WaitForTimedWaiters(size_t count, DWORD realTimeoutMs) {
  return WaitEngine::Instance().WaitForTimedWaiters(count, realTimeoutMs);
}

// Passing true makes the engine use these minutes in place of the process's time zone; turning the
// virtual clock off clears that again.
void VirtualClock::SetUtcOffsetMinutes(LONG minutes) { WaitEngine::Instance().SetLocalOffset(true, minutes); }

}  // namespace platform

// The cast keeps the low 32 bits, which produces the wrap: tick 0x100000005 reads as 5.
DWORD GetTickCount() { return static_cast<DWORD>(WaitEngine::Instance().Now()); }

ULONGLONG GetTickCount64() { return WaitEngine::Instance().Now(); }

void GetSystemTime(LPSYSTEMTIME time) {
  if (time) *time = SystemTimeFromUnixMs(WaitEngine::Instance().WallMilliseconds());
}

void GetLocalTime(LPSYSTEMTIME time) {
  if (!time) return;
  WaitEngine& engine = WaitEngine::Instance();
  // One lock covers both reads, so the clock cannot be switched between taking the wall time and
  // taking the offset that belongs to it.
  std::lock_guard<std::mutex> lock(engine.Lock());
  LONGLONG wall = engine.WallMillisecondsLocked();
  *time = SystemTimeFromUnixMs(wall + engine.LocalOffsetMinutesLocked(wall) * 60000LL);
}

void GetSystemTimeAsFileTime(LPFILETIME time) {
  if (time) *time = platform::FileTimeFromUnixMilliseconds(WaitEngine::Instance().WallMilliseconds());
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
  // A set top bit would make the 64-bit tick count negative when read as signed, so such values
  // are refused along with null pointers.
  if (!fileTime || !systemTime || (fileTime->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG ticks = (static_cast<ULONGLONG>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
  LONGLONG ms = static_cast<LONGLONG>(ticks / 10000ULL) - kEpochDifferenceMs;
  *systemTime = SystemTimeFromUnixMs(ms);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime) {
  LONGLONG ms = 0;
  // The null tests come first, so the conversion only dereferences a valid pointer, and fileTime
  // is written only after every check has passed.
  if (!systemTime || !fileTime || !UnixMsFromSystemTime(*systemTime, ms)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *fileTime = platform::FileTimeFromUnixMilliseconds(ms);
  return TRUE;
}

namespace {
// Moves a FILETIME by the local offset: direction 1 adds it, -1 subtracts it. With an offset of
// 120 minutes and direction 1, the time moves 7200000 ms later. Going through milliseconds drops
// any finer ticks.
BOOL ShiftFileTime(const FILETIME* in, LPFILETIME out, int direction) {
  if (!in || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WaitEngine& engine = WaitEngine::Instance();
  LONGLONG ms = platform::UnixMillisecondsFromFileTime(*in);
  LONG offset;
  {
    // Only the offset lookup reads engine state, so the lock is released before the conversion.
    std::lock_guard<std::mutex> lock(engine.Lock());
    offset = engine.LocalOffsetMinutesLocked(ms);
  }
  *out = platform::FileTimeFromUnixMilliseconds(ms + direction * offset * 60000LL);
  return TRUE;
}
}  // namespace

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime) {
  return ShiftFileTime(fileTime, localFileTime, 1);
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime) {
  return ShiftFileTime(localFileTime, fileTime, -1);
}

void Sleep(DWORD milliseconds) {
  // A zero sleep never reaches the engine, so it returns without an Advance even on the virtual
  // clock.
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  WaitEngine& engine = WaitEngine::Instance();
  // No objects are added, so only the deadline ends this wait; INFINITE sets none. The waiter can
  // live on the stack because WaitLocked removes the engine's pointers to it before returning.
  Waiter waiter;
  waiter.thread = &ThreadState::Current();
  std::unique_lock<std::mutex> lock(engine.Lock());
  engine.WaitLocked(lock, waiter, milliseconds);
}

// The alertable flag is ignored, and the result is 0, as after a sleep that ran its full time.
DWORD SleepEx(DWORD milliseconds, BOOL) {
  Sleep(milliseconds);
  return 0;
}
