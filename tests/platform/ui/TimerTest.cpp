/*
 * Checks timers by counting the WM_TIMER messages that reach a window procedure while the test
 * moves a virtual clock by hand. The fixture's handler collects the timer ids, and the tests
 * compare that list after advancing time and pumping the queue. Advancing and pumping are separate
 * steps, because a due timer becomes a message only when a thread asks for one. Ownership by
 * thread and window, timer procedures and a blocked GetMessageW are covered as well, the last also
 * on the real clock.
 */
#include "UiTestSupport.h"

#include <thread>

#include "platform/win32/VirtualClock.h"

namespace {

using platform::ui::test::AdvanceAndPump;
using platform::ui::test::PumpUntilIdle;
using platform::VirtualClock;
using uitest::UiTest;

class TimerTest : public UiTest {
 protected:
  void SetUp() override {
    window_ = Top(L"W", WS_POPUP, {0, 0, 10, 10});
    // The id is recorded before the one-shot is killed, so its single firing still counts. Timers
    // of other windows are not recorded.
    On(WM_TIMER, [this](HWND hwnd, UINT, WPARAM id, LPARAM) -> std::optional<LRESULT> {
      if (hwnd == window_) fired_.push_back(id);
      if (id == kOneShot) KillTimer(hwnd, id);
      return 0;
    });
  }
  static constexpr UINT_PTR kOneShot = 65001;
  // The clock starts at 1000, so tick values seen by a timer procedure are 1000 plus the time
  // advanced.
  VirtualClock::Scope clock_{1000};
  HWND window_ = nullptr;
  std::vector<WPARAM> fired_;
};

TEST_F(TimerTest, TimersFireOnTheVirtualClockAndCoalesce) {
  enum class Do { AdvanceAndPump, Advance, Pump, SetAgain, Kill };
  struct Step {
    Do what;
    ULONGLONG ms;
    // Counted from the start of the case, not per step.
    size_t firedSoFar;
  };
  struct Case {
    const char* what;
    UINT_PTR id;
    UINT elapse;
    std::vector<Step> steps;
  };
  // Due times stay on a fixed grid. With a period of 100, a pump at 150 delivers the message due
  // at 100, and the next one still comes at 200, 50 ms later, then at 300. Periods missed between
  // pumps give one message: after two advances of 5000 the next is due at 15000. An elapse of 1 is
  // raised to 10, so 9 ms bring nothing and the tenth does.
  const Case cases[] = {
      {"a one-shot killed in its handler fires once", kOneShot, 100,
       {{Do::AdvanceAndPump, 99, 0}, {Do::AdvanceAndPump, 1, 1}, {Do::AdvanceAndPump, 1000, 1}}},
      {"three periods in one step come as one message", 7, 5000, {{Do::AdvanceAndPump, 15000, 1}}},
      {"three steps of a period come as three", 7, 5000,
       {{Do::AdvanceAndPump, 5000, 1}, {Do::AdvanceAndPump, 5000, 2}, {Do::AdvanceAndPump, 5000, 3}}},
      {"periods without a pump between them coalesce", 7, 5000,
       {{Do::Advance, 5000, 0}, {Do::Advance, 5000, 0}, {Do::Pump, 0, 1}, {Do::AdvanceAndPump, 4999, 1},
        {Do::AdvanceAndPump, 1, 2}}},
      {"setting it again restarts the period", 7, 5000,
       {{Do::AdvanceAndPump, 4000, 0}, {Do::SetAgain, 0, 0}, {Do::AdvanceAndPump, 4000, 0},
        {Do::AdvanceAndPump, 1000, 1}}},
      {"setting it again takes back a due message", 7, 5000,
       {{Do::Advance, 5000, 0}, {Do::SetAgain, 0, 0}, {Do::Pump, 0, 0}, {Do::AdvanceAndPump, 5000, 1}}},
      {"a kill drops the due message", 7, 100, {{Do::Advance, 100, 0}, {Do::Kill, 0, 0}, {Do::Pump, 0, 0}}},
      {"the schedule stays when the message is late", 7, 100,
       {{Do::AdvanceAndPump, 150, 1}, {Do::AdvanceAndPump, 50, 2}, {Do::AdvanceAndPump, 99, 2},
        {Do::AdvanceAndPump, 1, 3}}},
      {"below the minimum is the minimum", 7, 1, {{Do::AdvanceAndPump, 9, 0}, {Do::AdvanceAndPump, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fired_.clear();
    ASSERT_EQ(SetTimer(window_, c.id, c.elapse, nullptr), c.id);
    for (const Step& step : c.steps) {
      switch (step.what) {
        case Do::AdvanceAndPump: AdvanceAndPump(step.ms); break;
        case Do::Advance: VirtualClock::Advance(step.ms); break;
        case Do::Pump: PumpUntilIdle(); break;
        case Do::SetAgain: SetTimer(window_, c.id, c.elapse, nullptr); break;
        case Do::Kill: EXPECT_TRUE(KillTimer(window_, c.id)); break;
      }
      EXPECT_EQ(fired_.size(), step.firedSoFar) << "after a step of " << step.ms << " ms";
    }
    for (WPARAM id : fired_) EXPECT_EQ(id, c.id);
    // The result is ignored because the one-shot and the kill case have already removed their
    // timer. The others must go here, or they would fire into the next case's count.
    KillTimer(window_, c.id);
  }
}

TEST_F(TimerTest, ATimerBelongsToAWindowOfTheCallingThreadAndDiesWithIt) {
  EXPECT_EQ(SetTimer(nullptr, 1, 100, nullptr), 0u) << "no thread timers";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Starts at a nonzero value so that the 0 expected below can only come from SetTimer.
  UINT_PTR fromOther = 1;
  DWORD error = 0;
  // The last error is kept per thread, so it has to be read inside the lambda. The join ends the
  // thread before the two locals are checked.
  std::thread([&] {
    fromOther = SetTimer(window_, 1, 100, nullptr);
    error = GetLastError();
  }).join();
  EXPECT_EQ(fromOther, 0u);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));

  HWND doomed = Top(L"DOOMED", WS_POPUP, {0, 0, 10, 10});
  ASSERT_EQ(SetTimer(doomed, 3, 100, nullptr), 3u);
  // Advancing without a pump leaves the timer due but undelivered, which is the state the
  // destruction has to clean up.
  VirtualClock::Advance(100);
  DestroyWindow(doomed);
  EXPECT_FALSE(KillTimer(doomed, 3));
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE)) << "its due message went with it";
  EXPECT_FALSE(KillTimer(window_, 99));
}

TEST_F(TimerTest, DueTimersAreMadeOnlyAtRetrievalAndPassTheirProcedure) {
  // Static because a lambda converts to a TIMERPROC only if it captures nothing. It outlives the
  // test, hence the clear before use.
  static std::vector<std::pair<UINT_PTR, DWORD>> procCalls;
  procCalls.clear();
  TIMERPROC proc = [](HWND, UINT, UINT_PTR id, DWORD tick) { procCalls.emplace_back(id, tick); };
  SetTimer(window_, 4, 200, proc);
  SetTimer(window_, 5, 100, nullptr);
  // The high word holds what is in the queue now; the low word would tell what was added since the
  // last call.
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_TIMER)), 0u);
  // At 1200 timer 4 is due for the first time and timer 5 has been due since 1100. Timer 5's two
  // periods coalesce, so the pump below handles two messages, not three.
  VirtualClock::Advance(200);
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_TIMER)), QS_TIMER);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 5u) << "the one due first comes first";
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 5u) << "a look does not take it";
  EXPECT_EQ(PumpUntilIdle(), 2u);
  EXPECT_EQ(fired_, std::vector<WPARAM>{5}) << "the window procedure gets the timer without a procedure";
  EXPECT_EQ(procCalls, (std::vector<std::pair<UINT_PTR, DWORD>>{{4, 1200}}));
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_TIMER)), 0u);
  KillTimer(window_, 4);
  KillTimer(window_, 5);
}

// A thread blocked in GetMessage wakes when its timer falls due: on the virtual clock when the
// clock is advanced, on the real clock by itself.
TEST_F(TimerTest, AWaitingThreadWakesForItsTimer) {
  for (bool virtualClock : {true, false}) {
    SCOPED_TRACE(virtualClock ? "virtual clock" : "real clock");
    // The virtual round runs first; the clock then stays off until the end of the test.
    if (!virtualClock) VirtualClock::Disable();
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    UINT_PTR got = 0;
    std::thread thread([&] {
      // The window is made on the waiting thread, since SetTimer refuses a window of another
      // thread.
      HWND own = CreateWindowExW(0, uitest::PaneClass(), L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
      SetTimer(own, 9, USER_TIMER_MINIMUM, nullptr);
      // Signalled only after the timer is set. If the clock were advanced earlier, the timer would
      // count from the later time, never fall due, and the join would hang.
      SetEvent(ready);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != WM_TIMER) {
      }
      got = msg.wParam;
      DestroyWindow(own);
    });
    WaitForSingleObject(ready, INFINITE);
    if (virtualClock) {
      VirtualClock::Advance(USER_TIMER_MINIMUM);
    }
    thread.join();
    CloseHandle(ready);
    EXPECT_EQ(got, 9u);
  }
  // Puts the virtual clock back before the fixture's clock scope ends.
  VirtualClock::Enable(1000);
}

}  // namespace
