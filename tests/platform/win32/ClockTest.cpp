/*
 * Checks tick counts, sleeps, waits and calendar time against a clock that the tests move by hand,
 * and timed waits on the real clock. A test with a helper thread first waits until that thread is
 * counted as a timed waiter, then advances to just before or past its deadline. The virtual clock
 * is shared by the whole process, so it is switched on for a test's duration only, and the
 * RealClock test requires it to be off.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win32/VirtualClock.h"
#include "platform/win32/Windows.h"

namespace {

using platform::VirtualClock;

TEST(VirtualClock, TickCountStartsWhereAskedAndWrapsAt32Bits) {
  VirtualClock::Scope clock(0xFFFFFF00ull);
  EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
  // 0xFFFFFF00 + 0x1FF is 0x1000000FF: the 64-bit count keeps the carry, the 32-bit ones show
  // 0xFF.
  EXPECT_TRUE(VirtualClock::Advance(0x1FF));
  EXPECT_EQ(GetTickCount(), 0xFFu);
  EXPECT_EQ(GetTickCount64(), 0x1000000FFull);
  EXPECT_EQ(timeGetTime(), 0xFFu);
}

TEST(VirtualClock, SleepAcrossTheWrapEndsOnlyAtItsDeadline) {
  VirtualClock::Scope clock(0xFFFFFFF0ull);
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    Sleep(0x40);
    woke = true;
  });
  // Without this the clock could advance before the thread sleeps. The deadline would then lie
  // later and join would hang.
  ASSERT_TRUE(VirtualClock::WaitForTimedWaiters(1));
  // The deadline is 0x100000030, and this stops one millisecond short. In 32 bits the deadline is
  // 0x30, which is below the starting count and must not pass for already reached.
  VirtualClock::Advance(0x3F);
  EXPECT_EQ(VirtualClock::TimedWaiterCount(), 1u);
  EXPECT_FALSE(woke);
  VirtualClock::Advance(1);
  sleeper.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(GetTickCount(), 0x30u);
}

TEST(VirtualClock, NextDeadlineNamesTheEarliestWait) {
  VirtualClock::Scope clock(100);
  ULONGLONG next = 0;
  EXPECT_FALSE(VirtualClock::NextDeadline(next));
  std::thread a([] { Sleep(300); });
  std::thread b([] { Sleep(50); });
  ASSERT_TRUE(VirtualClock::WaitForTimedWaiters(2));
  ASSERT_TRUE(VirtualClock::NextDeadline(next));
  // The waits end at 400 and 150, whichever thread began first.
  EXPECT_EQ(next, 150u);
  VirtualClock::Advance(300);
  a.join();
  b.join();
  EXPECT_EQ(VirtualClock::TimedWaiterCount(), 0u);
}

TEST(VirtualClock, WaitsRunningAtTheSwitchKeepTheirRemainingTime) {
  // The wait runs on the real clock first, so how much of it is left at the switch depends on
  // how long the machine takes: the test measures that span (with the steady clock, which the
  // real platform clock reads) instead of assuming a bound for it.
  using std::chrono::steady_clock;
  auto realMs = [] {
    return static_cast<ULONGLONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch()).count());
  };
  constexpr ULONGLONG kTimeout = 60000;
  constexpr ULONGLONG kWaited = 20;  // real time that passes in the wait before the switch, at least
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD result = 0;
  // Taken before the thread starts, so the measured span covers at least the whole real part of
  // the wait.
  const ULONGLONG before = realMs();
  std::thread waiter([&] { result = WaitForSingleObject(never, static_cast<DWORD>(kTimeout)); });
  // Kept in a variable and checked later: an assertion that left the test here would destroy a
  // thread not yet joined.
  bool waiting = VirtualClock::WaitForTimedWaiters(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(kWaited));
  // Virtual time starts at 0, so the deadline read below equals the time that remains.
  VirtualClock::Enable(0);
  const ULONGLONG after = realMs();
  ULONGLONG next = 0;
  bool found = VirtualClock::NextDeadline(next);
  EXPECT_TRUE(waiting);
  EXPECT_TRUE(found);
  // At most 59980 of the 60000 milliseconds can be left.
  EXPECT_LE(next, kTimeout - kWaited) << "the time already waited is gone";
  EXPECT_GE(next, kTimeout - (after - before)) << "no more is gone than the real time that passed";
  if (found) {
    VirtualClock::Advance(next - 1);
    EXPECT_EQ(VirtualClock::TimedWaiterCount(), 1u) << "the wait ends no earlier than its deadline";
  }
  VirtualClock::Advance(kTimeout);
  SetEvent(never);  // ends a wait that the clock missed: a fault fails the test instead of hanging it
  waiter.join();
  EXPECT_EQ(result, WAIT_TIMEOUT);
  VirtualClock::Disable();
  EXPECT_FALSE(VirtualClock::IsEnabled());
  EXPECT_FALSE(VirtualClock::Advance(10)) << "no advancing the real clock";
  CloseHandle(never);
}

TEST(VirtualClock, LocalAndSystemTimeFollowTheClock) {
  SYSTEMTIME start{};
  start.wYear = 2024;
  start.wMonth = 2;
  start.wDay = 28;
  start.wHour = 23;
  start.wMinute = 59;
  start.wSecond = 59;
  start.wMilliseconds = 500;
  // 600 ms after 23:59:59.500 is 00:00:00.100 on the next day. The offset of 90 minutes makes that
  // 01:30 local time.
  VirtualClock::Enable(0, start);
  VirtualClock::SetUtcOffsetMinutes(90);
  VirtualClock::Advance(600);
  SYSTEMTIME utc{}, local{};
  GetSystemTime(&utc);
  GetLocalTime(&local);
  // Both times are read before this, while the virtual clock still supplies them.
  VirtualClock::Disable();
  EXPECT_EQ(utc.wYear, 2024);
  EXPECT_EQ(utc.wMonth, 2);
  EXPECT_EQ(utc.wDay, 29) << "2024 is a leap year";
  EXPECT_EQ(utc.wDayOfWeek, 4) << "a Thursday";
  EXPECT_EQ(utc.wHour, 0);
  EXPECT_EQ(utc.wSecond, 0);
  EXPECT_EQ(utc.wMilliseconds, 100);
  EXPECT_EQ(local.wDay, 29);
  EXPECT_EQ(local.wHour, 1);
  EXPECT_EQ(local.wMinute, 30);
}

TEST(Time, FileTimeAndSystemTimeConvertBothWays) {
  struct Case {
    SYSTEMTIME time;
    ULONGLONG ticks;
  };
  // SYSTEMTIME holds the weekday between month and day, so the last row is Wednesday, 1 March
  // 2000. The ticks are 100 ns units from 1601.
  const Case cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0ull},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
      {{2000, 3, 3, 1, 12, 34, 56, 789}, 125963876967890000ull},
  };
  for (const Case& c : cases) {
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.time, &ft));
    EXPECT_EQ((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.ticks);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.time.wYear);
    EXPECT_EQ(back.wMonth, c.time.wMonth);
    EXPECT_EQ(back.wDay, c.time.wDay);
    EXPECT_EQ(back.wDayOfWeek, c.time.wDayOfWeek);
    EXPECT_EQ(back.wMilliseconds, c.time.wMilliseconds);
  }
  // The 0 is the weekday and 29 the day.
  SYSTEMTIME bad{2023, 2, 0, 29, 0, 0, 0, 0};
  FILETIME ft{};
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft)) << "no 29 February in 2023";
}

TEST(RealClock, TimedWaitLastsAtLeastItsTimeOut) {
  ASSERT_FALSE(VirtualClock::IsEnabled());
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ULONGLONG before = GetTickCount64();
  EXPECT_EQ(WaitForSingleObject(never, 15), WAIT_TIMEOUT);
  // Only a lower bound: a busy machine may wake the thread later, but never before its time-out.
  EXPECT_GE(GetTickCount64() - before, 15u);
  before = GetTickCount64();
  Sleep(5);
  EXPECT_GE(GetTickCount64() - before, 5u);
  CloseHandle(never);
}

}  // namespace
