/*
 * Tests periodic, one-shot and event-setting multimedia timers, and how they are killed. Where a
 * VirtualClock::Scope is in place, time moves by Advance, so the tick times can be compared
 * exactly. Recorder is passed as the user value of a timer, and its static callback notes the time
 * and thread of each tick under a mutex. The test that kills from another thread has no such scope
 * and orders its steps by events instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/VirtualClock.h"
#include "platform/win32/Windows.h"

namespace {

using platform::VirtualClock;

struct Recorder {
  std::mutex mutex;
  std::vector<DWORD> ticks;
  std::vector<DWORD> threads;
  UINT id = 0;
  size_t killAfter = 0;  // kill the timer from inside its callback after this many ticks
  // Starts at a value other than TIMERR_NOERROR, so a kill that never ran cannot pass as a
  // successful one.
  MMRESULT killResult = 0xFFFF;

  static void CALLBACK Tick(UINT timerId, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* self = reinterpret_cast<Recorder*>(user);
    std::lock_guard<std::mutex> lock(self->mutex);
    // The id must be stored before the first tick, as the callback compares against it.
    EXPECT_EQ(timerId, self->id);
    self->ticks.push_back(GetTickCount());
    self->threads.push_back(GetCurrentThreadId());
    // The tick is already in the list here, so with killAfter 3 the third tick is recorded and
    // then ends the timer.
    if (self->killAfter != 0 && self->ticks.size() == self->killAfter) self->killResult = timeKillEvent(timerId);
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return ticks.size();
  }
};

TEST(MultimediaTimer, PeriodicTimerFiresOncePerPeriodOnTheVirtualClock) {
  VirtualClock::Scope clock(10000);
  Recorder recorder;
  recorder.id = timeSetEvent(1000, 500, Recorder::Tick, reinterpret_cast<DWORD_PTR>(&recorder), TIME_PERIODIC);
  ASSERT_NE(recorder.id, 0u);
  VirtualClock::Advance(999);
  EXPECT_EQ(recorder.Count(), 0u);
  VirtualClock::Advance(1);
  EXPECT_EQ(recorder.Count(), 1u);
  // The clock goes from 11000 to 14500, which covers the ticks due at 12000, 13000 and 14000 but
  // not 15000. Each callback must see its own due time rather than 14500.
  VirtualClock::Advance(3500);
  // Counting straight after Advance requires that Advance returns only once the due callbacks have
  // run. The assertion also guards the indexes 0 and 3 below.
  ASSERT_EQ(recorder.Count(), 4u);
  EXPECT_EQ(recorder.ticks, (std::vector<DWORD>{11000, 12000, 13000, 14000}));
  EXPECT_NE(recorder.threads[0], GetCurrentThreadId()) << "callbacks run on the timer thread";
  EXPECT_EQ(recorder.threads[0], recorder.threads[3]);
  EXPECT_EQ(timeKillEvent(recorder.id), static_cast<MMRESULT>(TIMERR_NOERROR));
  VirtualClock::Advance(5000);
  EXPECT_EQ(recorder.Count(), 4u);
  EXPECT_EQ(timeKillEvent(recorder.id), static_cast<MMRESULT>(MMSYSERR_INVALPARAM)) << "already gone";
}

TEST(MultimediaTimer, KillFromInsideItsOwnCallbackStopsIt) {
  VirtualClock::Scope clock;
  Recorder recorder;
  recorder.killAfter = 3;
  {
    // Tick takes the same mutex, so it cannot read the id before the assignment is complete.
    std::lock_guard<std::mutex> lock(recorder.mutex);
    recorder.id = timeSetEvent(1000, 500, Recorder::Tick, reinterpret_cast<DWORD_PTR>(&recorder), TIME_PERIODIC);
  }
  VirtualClock::Advance(10000);
  EXPECT_EQ(recorder.Count(), 3u);
  EXPECT_EQ(recorder.killResult, static_cast<MMRESULT>(TIMERR_NOERROR));
}

TEST(MultimediaTimer, TimersDueInOneAdvanceFireInTimeOrder) {
  VirtualClock::Scope clock;
  Recorder slow, fast, once;
  slow.id = timeSetEvent(700, 0, Recorder::Tick, reinterpret_cast<DWORD_PTR>(&slow), TIME_PERIODIC);
  fast.id = timeSetEvent(300, 0, Recorder::Tick, reinterpret_cast<DWORD_PTR>(&fast), TIME_PERIODIC);
  once.id = timeSetEvent(500, 0, Recorder::Tick, reinterpret_cast<DWORD_PTR>(&once), TIME_ONESHOT);
  // The clock has to stop at each due time in turn: 300, 500, 600, 700, 900, 1200, 1400, 1500. A
  // tick due exactly at the end of the step still fires.
  VirtualClock::Advance(1500);
  EXPECT_EQ(fast.ticks, (std::vector<DWORD>{300, 600, 900, 1200, 1500}));
  EXPECT_EQ(slow.ticks, (std::vector<DWORD>{700, 1400}));
  EXPECT_EQ(once.ticks, (std::vector<DWORD>{500}));
  EXPECT_EQ(timeKillEvent(once.id), static_cast<MMRESULT>(MMSYSERR_INVALPARAM)) << "a one-shot timer ends itself";
  timeKillEvent(slow.id);
  timeKillEvent(fast.id);
}

TEST(MultimediaTimer, EventFormSetsTheEvent) {
  VirtualClock::Scope clock;
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // With TIME_CALLBACK_EVENT_SET the third argument carries an event handle instead of a function,
  // hence the cast.
  UINT id = timeSetEvent(100, 0, reinterpret_cast<LPTIMECALLBACK>(event), 0, TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  VirtualClock::Advance(100);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  CloseHandle(event);
}

TEST(MultimediaTimer, KillFromAnotherThreadWaitsForTheRunningCallback) {
  // Static, because the timer callback is a lambda without captures that converts to a plain
  // function pointer. They are set anew below so that a repeated run starts fresh.
  static HANDLE entered, release;
  static std::atomic<bool> finished;
  entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  finished = false;
  UINT id = timeSetEvent(
      5, 0,
      [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
        SetEvent(entered);
        WaitForSingleObject(release, INFINITE);
        finished = true;
      },
      0, TIME_ONESHOT);
  ASSERT_EQ(WaitForSingleObject(entered, INFINITE), WAIT_OBJECT_0);
  // The event is set from a further thread because this one is about to block in timeKillEvent;
  // setting it after that call would deadlock. The short sleep gives the kill time to start
  // waiting.
  std::thread releaser([] {
    Sleep(5);
    SetEvent(release);
  });
  // A one-shot timer whose callback still runs counts as existing, unlike the finished one above,
  // which gave MMSYSERR_INVALPARAM.
  EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_TRUE(finished) << "timeKillEvent returned while the callback still ran";
  releaser.join();
  CloseHandle(entered);
  CloseHandle(release);
}

TEST(MultimediaTimer, RefusesInvalidArguments) {
  Recorder recorder;
  EXPECT_EQ(timeSetEvent(0, 0, Recorder::Tick, 0, TIME_PERIODIC), 0u);
  // One millisecond more than the longest period, 1000000, that Windows timers accept.
  EXPECT_EQ(timeSetEvent(1000001, 0, Recorder::Tick, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(10, 0, nullptr, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeKillEvent(0), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
}

}  // namespace
