/*
 * Runs the progress ticker on a virtual clock, so that its reports can be checked to the
 * millisecond without real waiting. A test initializes the ticker with a ProgressLog as receiver,
 * starts a run and then takes turns with the ticker's thread: wait until that thread waits for
 * time, move the clock, wait again, and only then read the log. A plain integer as second argument
 * of RunProgress makes a run step-based, a DWORD makes it time-based. A run ends with a hidden
 * report of 100, which follows the completion when the total time was used up.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "dtmbase/ProgressTickerImpl.h"
#include "foundation/BaseException.h"
#include "foundation/Factories.h"
#include "tests/dtmbase/SilentFrameLink.h"
#include "tests/dtmbase/ThreadRig.h"
#include "tests/foundation/XmlTestSupport.h"
#include "tests/support/CapturingLogger.h"

namespace {

using platform::VirtualClock;
using Strings = std::vector<std::wstring>;

// What the frame hears of a ticker: each report as its percentage, followed by " hidden" when it
// is not to be shown, and the completion as "completed", in the order they came.
class ProgressLog : public SilentNotification, public IProgressCompletion {
 public:
  void SignalParameterChanged() override {}
  bool SignalSaveRequest() override { return false; }
  void SignalFunctionChanged() override {}
  void SignalFunctionFinished(_bstr_t, bool) override {}
  void SingalApplicationClosed(_bstr_t) override {}
  // Called on the ticker's thread. The entry is stored before onReport runs, so a callback that
  // throws or blocks still leaves its report in the log.
  void SignalProgress(const _bstr_t& title, SHORT percent, bool show) override {
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Entries.push_back(std::to_wstring(percent) + (show ? L"" : L" hidden"));
      m_Titles.insert(title.wstr());
      m_Threads.insert(GetCurrentThreadId());
    }
    // Outside the lock, so that a callback that waits does not keep the test's thread from reading
    // the log.
    if (onReport) onReport(percent, show);
  }
  void OnProgressCompleted() override {
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Entries.push_back(L"completed");
    }
    if (onCompleted) onCompleted();
  }

  Strings Entries() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Entries;
  }
  size_t Count() { return Entries().size(); }
  std::set<std::wstring> Titles() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Titles;
  }
  std::set<DWORD> Threads() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Threads;
  }

  // Set before a run starts; they run on the ticker's thread.
  std::function<void(SHORT, bool)> onReport;
  std::function<void()> onCompleted;

 private:
  std::mutex m_Lock;
  Strings m_Entries;
  std::set<std::wstring> m_Titles;
  std::set<DWORD> m_Threads;
};

// A ticker on the virtual clock (standing at the start tick) and its log. The ticker goes first.
struct TickerRig {
  explicit TickerRig(ULONGLONG startTick = 0) : clock(startTick) {}
  // Members are destroyed in reverse order: the ticker ends its run first, while the log it
  // reports to and the clock it waits on still exist. The clock stands first so that it is in
  // place before the ticker is created.
  VirtualClock::Scope clock;
  ProgressLog log;
  CProgressTickerImpl ticker;
};

// Waits until the ticker's thread waits for time again (so it has made every report that was
// due) or its run has ended. True when it waits for time.
bool WaitsForTime(CProgressTicker& ticker) {
  // The count belongs to the clock, not to this ticker, so the helper suits one waiting ticker at
  // a time. The check for the idle state ends the wait when the run is over and will not wait for
  // time again.
  SpinUntil([&] { return VirtualClock::TimedWaiterCount() >= 1 || ticker.GetState() == PROGRESS_IDLE; });
  return VirtualClock::TimedWaiterCount() >= 1;
}

// Moves the clock on by ms once the ticker's thread waits for time; false when its run has ended.
bool Tick(CProgressTicker& ticker, DWORD milliseconds) {
  // The wait comes first because a thread still busy with its last report could otherwise take the
  // new time as the start of its next interval.
  if (!WaitsForTime(ticker)) return false;
  VirtualClock::Advance(milliseconds);
  return true;
}

Strings Then(Strings reports, const std::wstring& last) {
  reports.push_back(last);
  return reports;
}

TEST(ProgressTickerSteps, ReportsRiseByTheStepEachIntervalAndStartAgainAfter100) {
  struct Case {
    LONG step;
    Strings reports;  // before Stop
  };
  // With step 30, 90 + 30 is over 100 and is reported as 100; the next round goes on with 30,
  // without another 0. Step 100 therefore repeats 100.
  const Case cases[] = {
      {30, {L"0", L"30", L"60", L"90", L"100", L"30"}},
      {10, {L"0", L"10", L"20", L"30", L"40", L"50", L"60", L"70", L"80", L"90", L"100", L"10"}},
      {100, {L"0", L"100", L"100", L"100"}},
      {1, {L"0", L"1", L"2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    TickerRig rig;
    ASSERT_TRUE(rig.ticker.Initialize(&rig.log, nullptr, true));
    EXPECT_EQ(PROGRESS_IDLE, rig.ticker.GetState());
    ASSERT_TRUE(rig.ticker.RunProgress(500, c.step, L"Shutting down"));
    EXPECT_EQ(PROGRESS_STEP_BASED, rig.ticker.GetState());
    // done is the number of reports made so far. It starts at 1 because the 0 is reported at once,
    // before time has passed. 499 ms add nothing, and one more makes the next report due.
    for (size_t done = 1; done < c.reports.size(); ++done) {
      // Nothing is due a millisecond before the interval is over.
      ASSERT_TRUE(Tick(rig.ticker, 499));
      ASSERT_TRUE(WaitsForTime(rig.ticker));
      EXPECT_EQ(done, rig.log.Count());
      VirtualClock::Advance(1);
    }
    ASSERT_TRUE(WaitsForTime(rig.ticker));
    rig.ticker.Stop(false);
    EXPECT_EQ(PROGRESS_IDLE, rig.ticker.GetState());
    EXPECT_EQ(Then(c.reports, L"100 hidden"), rig.log.Entries());
    EXPECT_EQ(std::set<std::wstring>{L"Shutting down"}, rig.log.Titles());
    const std::set<DWORD> threads = rig.log.Threads();
    EXPECT_EQ(1u, threads.size());
    EXPECT_EQ(0u, threads.count(GetCurrentThreadId())) << "reports come from the ticker's own thread";
  }
}

TEST(ProgressTickerTime, ReportsTheShareOfTheTotalTimeThenCallsTheCompletion) {
  struct Case {
    const char* name;
    ULONGLONG startTick;
    DWORD interval;
    DWORD totalTime;
    std::vector<DWORD> advances;  // each wakes the ticker once
    Strings entries;
  };
  // 1000 of 3000 ms is 33.3 percent, reported as 33, and 2000 is 66.7, reported as 67. In the runs
  // with interval 300 the last advance is just 100, because the wait is cut to the time left after
  // 900; the interval of 5000 is cut to 1000 likewise. The start tick 0xFFFFFF00 is 256 ms before
  // a 32-bit count wraps, so the wrap falls into the first interval.
  const Case cases[] = {
      {"interval of 300 in 1000", 0, 300, 1000, {300, 300, 300, 100},
       {L"0", L"30", L"60", L"90", L"completed", L"100 hidden"}},
      {"rounded to the nearest percent", 0, 1000, 3000, {1000, 1000, 1000},
       {L"0", L"33", L"67", L"completed", L"100 hidden"}},
      {"the tick count wraps during the run", 0xFFFFFF00, 300, 1000, {300, 300, 300, 100},
       {L"0", L"30", L"60", L"90", L"completed", L"100 hidden"}},
      {"an interval beyond the total time", 0, 5000, 1000, {1000}, {L"0", L"completed", L"100 hidden"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TickerRig rig(c.startTick);
    ASSERT_TRUE(rig.ticker.Initialize(&rig.log, &rig.log, true));
    ASSERT_TRUE(rig.ticker.RunProgress(c.interval, c.totalTime, L"Preparing"));
    EXPECT_EQ(PROGRESS_TIME_BASED, rig.ticker.GetState());
    for (DWORD advance : c.advances) ASSERT_TRUE(Tick(rig.ticker, advance));
    EXPECT_FALSE(WaitsForTime(rig.ticker)) << "the run ends when the total time is up";
    EXPECT_EQ(PROGRESS_IDLE, rig.ticker.GetState());
    EXPECT_EQ(c.entries, rig.log.Entries());
    EXPECT_EQ(std::set<std::wstring>{L"Preparing"}, rig.log.Titles());
  }
}

TEST(ProgressTickerArguments, StepsOutside1To100AndAnEndlessTotalTimeAreRefused) {
  TickerRig rig;
  ASSERT_TRUE(rig.ticker.Initialize(&rig.log, nullptr, true));
  // 65546 would be a step of 10 if it were cut to 16 bits before the check.
  for (LONG step : {101, 0, -1, -30, 32767, -32768, 65546}) {
    SCOPED_TRACE(step);
    CBaseException error = CaughtBaseException([&] { rig.ticker.RunProgress(500, step, L"t"); });
    EXPECT_EQ(DTM_E_INVALID_ARGUMENT, error.GetErrorCode());
    EXPECT_EQ(L"dwPercentStep=" + std::to_wstring(step), error.GetAdditionalInfo().wstr());
    EXPECT_EQ(0u, error.GetLocation().wstr().rfind(L"CProgressTickerImpl::RunProgress", 0));
    EXPECT_EQ(PROGRESS_IDLE, rig.ticker.GetState());
  }
  // An endless total time is refused by returning false, whereas a bad step throws and names the
  // argument. Neither leaves the idle state or makes a report.
  EXPECT_FALSE(rig.ticker.RunProgress(300, DWORD(0xFFFFFFFF), L"t"));
  EXPECT_EQ(PROGRESS_IDLE, rig.ticker.GetState());
  EXPECT_TRUE(rig.log.Entries().empty());
}

TEST(ProgressTickerLife, ATickerThatIsNotInitializedRunsNothing) {
  VirtualClock::Scope clock;
  std::unique_ptr<CProgressTicker> ticker(CreateProgressTicker());
  ASSERT_NE(nullptr, ticker);
  EXPECT_EQ(PROGRESS_NOT_INITIALIZED, ticker->GetState());
  const std::function<void()> runs[] = {
      [&] { ticker->RunProgress(500, 10, L"t"); },
      [&] { ticker->RunProgress(300, DWORD(1000), L"t"); },
  };
  for (const auto& run : runs) {
    CBaseException error = CaughtBaseException(run);
    EXPECT_EQ(DTM_E_NOT_INITIALIZED, error.GetErrorCode());
    EXPECT_EQ(0u, error.GetLocation().wstr().rfind(L"CProgressTickerImpl::RunProgress", 0));
  }
  // On a ticker that is not initialized both calls have nothing to end and leave the state as it
  // is.
  ticker->Stop(true);
  ticker->Terminate();
  EXPECT_EQ(PROGRESS_NOT_INITIALIZED, ticker->GetState());
}

TEST(ProgressTickerLife, TerminateEndsARunAndAFreshInitializeStartsOver) {
  TickerRig rig;
  ASSERT_TRUE(rig.ticker.Initialize(&rig.log, nullptr, true));
  ASSERT_TRUE(rig.ticker.RunProgress(500, 10, L"t"));
  ASSERT_TRUE(Tick(rig.ticker, 500));
  ASSERT_TRUE(WaitsForTime(rig.ticker));
  rig.ticker.Terminate();
  EXPECT_EQ(PROGRESS_NOT_INITIALIZED, rig.ticker.GetState());
  EXPECT_EQ(Strings({L"0", L"10", L"100 hidden"}), rig.log.Entries());
  EXPECT_EQ(DTM_E_NOT_INITIALIZED,
            CaughtBaseException([&] { rig.ticker.RunProgress(500, 10, L"t"); }).GetErrorCode());

  // Declared after the rig and so destroyed before its ticker, which is why the run has to be
  // ended by Terminate while this log still exists.
  ProgressLog second;
  ASSERT_TRUE(rig.ticker.Initialize(&second, nullptr, true));
  ASSERT_TRUE(rig.ticker.RunProgress(500, 50, L"t"));
  ASSERT_TRUE(Tick(rig.ticker, 500));
  ASSERT_TRUE(WaitsForTime(rig.ticker));
  rig.ticker.Terminate();
  EXPECT_EQ(Strings({L"0", L"50", L"100 hidden"}), second.Entries());

  // A ticker destroyed during a run ends the run as Terminate does.
  ProgressLog third;
  {
    CProgressTickerImpl other;
    ASSERT_TRUE(other.Initialize(&third, nullptr, true));
    ASSERT_TRUE(other.RunProgress(500, 10, L"t"));
    ASSERT_TRUE(WaitsForTime(other));
  }
  EXPECT_EQ(Strings({L"0", L"100 hidden"}), third.Entries());
}

TEST(ProgressTickerLife, ASecondInitializeKeepsTheThreadAndTakesTheNewReceiverAndFlag) {
  TickerRig rig;
  ProgressLog second;
  ASSERT_TRUE(rig.ticker.Initialize(&rig.log, nullptr, true));
  // The flag applies to the running reports too: with false, 0 and 25 arrive hidden like the final
  // 100. The first receiver hears nothing, as the run starts after it was replaced.
  ASSERT_TRUE(rig.ticker.Initialize(&second, nullptr, false));
  EXPECT_EQ(PROGRESS_IDLE, rig.ticker.GetState());
  ASSERT_TRUE(rig.ticker.RunProgress(500, 25, L"t"));
  ASSERT_TRUE(Tick(rig.ticker, 500));
  ASSERT_TRUE(WaitsForTime(rig.ticker));
  rig.ticker.Stop(false);
  EXPECT_EQ(Strings({L"0 hidden", L"25 hidden", L"100 hidden"}), second.Entries());
  EXPECT_TRUE(rig.log.Entries().empty());
}

TEST(ProgressTickerRuns, ASecondRunWhileOneIsGoingOnIsRefusedAndChangesNothing) {
  TickerRig rig;
  ASSERT_TRUE(rig.ticker.Initialize(&rig.log, nullptr, true));
  ASSERT_TRUE(rig.ticker.RunProgress(500, 30, L"First"));
  EXPECT_FALSE(rig.ticker.RunProgress(100, 10, L"Second"));
  EXPECT_FALSE(rig.ticker.RunProgress(100, DWORD(1000), L"Third"));
  EXPECT_EQ(PROGRESS_STEP_BASED, rig.ticker.GetState());
  // Still the first run's interval and step.
  ASSERT_TRUE(Tick(rig.ticker, 100));
  // 100 ms is the interval of the refused runs: had one of them taken effect, a second report
  // would be in the log now. The further 400 complete the first run's 500.
  ASSERT_TRUE(WaitsForTime(rig.ticker));
  EXPECT_EQ(Strings({L"0"}), rig.log.Entries());
  VirtualClock::Advance(400);
  ASSERT_TRUE(WaitsForTime(rig.ticker));
  rig.ticker.Stop(false);
  EXPECT_EQ(Strings({L"0", L"30", L"100 hidden"}), rig.log.Entries());
  EXPECT_EQ(std::set<std::wstring>{L"First"}, rig.log.Titles());
}

TEST(ProgressTickerStop, AStopRightAfterRunProgressEndsTheRun) {
  struct Case {
    const char* name;
    std::function<bool(CProgressTicker&)> run;
  };
  const Case cases[] = {
      {"step-based", [](CProgressTicker& t) { return t.RunProgress(500, 10, L"t"); }},
      {"time-based", [](CProgressTicker& t) { return t.RunProgress(300, DWORD(1000), L"t"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TickerRig rig;
    ASSERT_TRUE(rig.ticker.Initialize(&rig.log, &rig.log, true));
    ASSERT_TRUE(c.run(rig.ticker));
    // The ticker's thread may not have begun the run yet, but the 0 and the final report are still
    // made. In the time-based case the completion stays out of the log although it is registered,
    // since the total time was not used up.
    rig.ticker.Stop(false);
    EXPECT_EQ(PROGRESS_IDLE, rig.ticker.GetState());
    EXPECT_EQ(Strings({L"0", L"100 hidden"}), rig.log.Entries());
  }
}

TEST(ProgressTickerStop, AnEarlierStopDoesNotEndTheNextRun) {
  struct Case {
    const char* name;
    std::function<void(TickerRig&)> before;
  };
  const Case cases[] = {
      {"stop on the idle ticker", [](TickerRig& rig) { rig.ticker.Stop(false); }},
      {"stop after a time-based run ended by itself",
       [](TickerRig& rig) {
         // A run whose total time equals its interval ends after one advance, so the Stop below
         // meets a ticker that is idle again.
         ASSERT_TRUE(rig.ticker.RunProgress(100, DWORD(100), L"t"));
         ASSERT_TRUE(Tick(rig.ticker, 100));
         ASSERT_FALSE(WaitsForTime(rig.ticker));
         rig.ticker.Stop(false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TickerRig rig;
    ASSERT_TRUE(rig.ticker.Initialize(&rig.log, nullptr, true));
    c.before(rig);
    EXPECT_EQ(PROGRESS_IDLE, rig.ticker.GetState());
    // The earlier run leaves its own entries in the log, so only those from here on are compared.
    const size_t before = rig.log.Count();
    ASSERT_TRUE(rig.ticker.RunProgress(500, 30, L"t"));
    // A stop request left over from before would end the run before it waits for time, and Tick
    // would return false.
    ASSERT_TRUE(Tick(rig.ticker, 500)) << "the run ended at once";
    ASSERT_TRUE(WaitsForTime(rig.ticker));
    rig.ticker.Stop(false);
    const Strings entries = rig.log.Entries();
    EXPECT_EQ(Strings({L"0", L"30", L"100 hidden"}), Strings(entries.begin() + before, entries.end()));
  }
}

// The final report stands for a frame interface of the caller's apartment: it is delivered as a
// message to a window of the caller's thread and waits until that thread has handled it, so the
// run ends only while the caller serves its windows.
TEST(ProgressTickerWaits, StopWithPumpingAndTerminateServeTheCallersWindowsMeanwhile) {
  constexpr UINT kDeliver = WM_APP + 7;
  struct Case {
    const char* name;
    std::function<void(CProgressTicker&)> end;
    LONG stateAfter;
  };
  const Case cases[] = {
      {"Stop(true)", [](CProgressTicker& t) { t.Stop(true); }, PROGRESS_IDLE},
      {"Terminate", [](CProgressTicker& t) { t.Terminate(); }, PROGRESS_NOT_INITIALIZED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TickerRig rig;
    TestEvent delivered;
    RecordingWindow window([&](UINT) { delivered.Set(); });
    // Runs on the ticker's thread. The hidden final report posts the message and then blocks until
    // the window's handler has set the event, which needs the caller's thread to pump. If
    // Stop(true) or Terminate waited without pumping, the two threads would wait for each other
    // for ever.
    rig.log.onReport = [&](SHORT, bool show) {
      if (show) return;
      window.Post(kDeliver);
      delivered.Wait();
    };
    ASSERT_TRUE(rig.ticker.Initialize(&rig.log, nullptr, true));
    ASSERT_TRUE(rig.ticker.RunProgress(500, 10, L"t"));
    ASSERT_TRUE(WaitsForTime(rig.ticker));
    c.end(rig.ticker);
    EXPECT_EQ(c.stateAfter, rig.ticker.GetState());
    EXPECT_EQ(std::vector<UINT>{kDeliver}, window.Messages());
    EXPECT_EQ(Strings({L"0", L"100 hidden"}), rig.log.Entries());
  }
}

TEST(ProgressTickerRuns, ACompletionThatStopsTheTickerDoesNotWaitForItself) {
  TickerRig rig;
  // The completion runs on the ticker's own thread, so a Stop that waited there for the run to end
  // would wait for itself. The run still closes with its hidden 100 once the completion has
  // returned.
  rig.log.onCompleted = [&] { rig.ticker.Stop(false); };
  ASSERT_TRUE(rig.ticker.Initialize(&rig.log, &rig.log, true));
  ASSERT_TRUE(rig.ticker.RunProgress(500, DWORD(500), L"t"));
  ASSERT_TRUE(Tick(rig.ticker, 500));
  EXPECT_FALSE(WaitsForTime(rig.ticker));
  EXPECT_EQ(Strings({L"0", L"completed", L"100 hidden"}), rig.log.Entries());
}

TEST(ProgressTickerRuns, ReceiversThatThrowAreLoggedAndTheRunGoesOn) {
  CapturingLogger logger;
  TickerRig rig;
  // 30 is the second report, so the ones after it show that the run went on. The completion throws
  // as well, and the hidden 100 must still follow it.
  rig.log.onReport = [](SHORT percent, bool) {
    if (percent == 30) throw std::runtime_error("report refused");
  };
  rig.log.onCompleted = [] { throw std::runtime_error("completion refused"); };
  ASSERT_TRUE(rig.ticker.Initialize(&rig.log, &rig.log, true));
  ASSERT_TRUE(rig.ticker.RunProgress(300, DWORD(1000), L"t"));
  for (DWORD advance : {300, 300, 300, 100}) ASSERT_TRUE(Tick(rig.ticker, advance));
  EXPECT_FALSE(WaitsForTime(rig.ticker));
  EXPECT_EQ(Strings({L"0", L"30", L"60", L"90", L"completed", L"100 hidden"}), rig.log.Entries());
  Strings logged;
  for (const LoggedEntry& entry : logger.Entries()) logged.push_back(entry.additionalInfo);
  // One log line for each exception, with its text, in the order in which they were thrown.
  EXPECT_EQ(Strings({L"report refused", L"completion refused"}), logged);
}

}  // namespace
