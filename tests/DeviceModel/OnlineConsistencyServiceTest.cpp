// The online consistency service: which parameters a run reads, its notifications and progress,
// and the state it leaves (consistent flag, optimizer, committed memory) after success, a failing
// read and a cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DeviceModel/BaseLibraryInterfaces.h"
#include "DeviceModel/BinaryBuffer.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/Communication.h"
#include "DeviceModel/CommunicationOptimizer.h"
#include "DeviceModel/OnlineConsistencyService.h"
#include "DeviceModel/UpdaterBase.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "foundation/BaseException.h"
#include "foundation/ErrorCodes.h"
#include "tests/DeviceModel/support/EventRig.h"
#include "tests/DeviceModel/support/FrameFaces.h"
#include "tests/DeviceModel/support/ScriptedCommunication.h"
#include "tests/DeviceModel/support/TestParameter.h"

using namespace devicemodel_test;

namespace {

// The progress reports to the frame, as "title percent running".
class ProgressRecorder : public SilentNotification {
 public:
  // Joins the arguments with bars, so an empty title, 33 and true become "|33|true". In the tables
  // the last report of a run is the one with false as its flag.
  void SignalProgress(const _bstr_t& title, SHORT percent, bool show) override {
    calls.Note(Text(title) + L"|" + std::to_wstring(percent) + L"|" + Flag(show));
  }
  CallRecord calls;
};

// Keeps the ids it is told to keep; covers what it is given.
class KeepingOptimizer : public ICommunicationOptimizer {
 public:
  explicit KeepingOptimizer(std::set<ULONG> keep) : m_Keep(std::move(keep)) {}
  void Remove(ULONG id) override { covered.erase(id); }
  void Add(ULONG id) override { covered.insert(id); }
  // Answers from the fixed keep set alone. What the service adds or removes during a run therefore
  // changes only the covered set, never which parameters it is told to read.
  bool NeedsRead(ULONG id) override { return m_Keep.count(id) > 0; }
  void Clear() override { covered.clear(); }
  void InvalidateCommand(ULONG) override {}

  std::set<ULONG> covered;

 private:
  std::set<ULONG> m_Keep;
};

class CountingUpdater : public CDummyUpdater {
 public:
  explicit CountingUpdater(std::atomic<int>& runs) : m_Runs(runs) {}
  void Update() override { ++m_Runs; }

 private:
  std::atomic<int>& m_Runs;
};

// Members are initialised in the order they are declared, and several constructors take addresses
// of earlier ones: the memory needs the services, the bundle needs the progress recorder and the
// events, and the service needs the communication, memory and bundle. Keep that order when adding
// members.
struct ConsistencyRig {
  // Parameters 30, 31, ... one per handling given; with updaters when asked.
  ConsistencyRig(std::vector<LONG> handlings, bool withUpdaters) {
    for (size_t i = 0; i < handlings.size(); ++i) {
      TestParameter* parameter = AddParameter(memory, static_cast<LONG>(30 + i), 10);
      parameter->SetHandling(handlings[i]);
      if (withUpdaters) parameter->AddUpdater(new CountingUpdater(updaterRuns));
    }
    // An edit that only a commit takes into the base buffer.
    memory.BeginEdit();
    const BYTE changed = 0x5A;
    // Without handlings no parameter was added, so there is no byte to change. The setter test
    // builds such an empty rig.
    if (!handlings.empty()) memory.GetBuffer(true)->Write(1, &changed, 0);
  }

  // IsModified stands in for the commit: the cases expect true after every run that succeeds and
  // false after a failed or cancelled one, where the edit has not reached the base buffer.
  bool Committed() { return memory.IsModified(); }

  EventRig events;
  ProgressRecorder progress;
  CCommonServices services;
  CVirtualMemory memory{nullptr, &services, L"OnlineParameters", true};
  ScriptedCommunication communication;
  CBaseLibraryInterfaces bundle{&progress, events.Manager(), L"", nullptr, nullptr, nullptr, nullptr, nullptr};
  COnlineConsistencyService service{&communication, &memory, &bundle};
  std::atomic<int> updaterRuns{0};
};

const LONG kRW = PARAMETER_HANDLING_READ_WRITE;

TEST(OnlineConsistencyService, RunsAndTheStateTheyLeave) {
  struct Case {
    const char* name;
    std::vector<LONG> handlings;
    bool withUpdaters;
    LONG selection;
    bool optimizer;
    std::set<ULONG> kept;           // by the optimizer
    // Counted from 1. The failing read is still recorded: with 2, the expected reads are 30 and
    // 31.
    int failingRead;                // 0: none
    bool cancelBefore;              // while no run is active
    int cancelDuringRead;           // the read (from 1) during which a cancel comes; 0: none
    bool result;
    std::vector<LONG> reads;
    ReceivedEvents notifications;
    std::vector<std::wstring> progress;
    std::set<ULONG> covered;        // afterwards
    bool committed;
    // On success the updaters of all selected parameters run, even of those the optimizer let the
    // run skip (2 reads, 4 updater runs). A failed or cancelled run leaves this at 0.
    int updaterRuns;
  };
  const ReceivedEvent started{141, L""};
  const ReceivedEvent at0{140, L"0"}, at25{140, L"25"}, at50{140, L"50"}, at100{140, L"100"};
  const ReceivedEvent success{142, L"success"}, canceled{142, L"canceled"}, error{142, L"error"};
  // The percentage is the reads done against the parameters selected, cut to a whole number: 1 of
  // 3 gives 33, 2 of 3 gives 66. Parameters the optimizer skips stay in the total, so 2 reads of 4
  // end at 50 before the closing 100. Parameters that cannot be read are left out of it, so 2
  // readable of 4 give 50 and 100. When everything is read, 100 comes twice, once for the last
  // read and once for the end.
  const Case cases[] = {
      {"selection 0 without dependency rules reads nothing", {kRW, kRW}, false, 0, false, {}, 0, false, 0, true, {},
       {started, at0, at100, success}, {L"|0|true", L"|100|true", L"|100|false"}, {}, true, 0},
      {"selection 0 reads the parameters with rules", {kRW, kRW, kRW}, true, 0, false, {}, 0, false, 0, true,
       {30, 31, 32},
       {started, at0, {140, L"33"}, {140, L"66"}, at100, at100, success},
       {L"|0|true", L"|33|true", L"|66|true", L"|100|true", L"|100|true", L"|100|false"}, {}, true, 3},
      {"an optimizer that keeps 2 of 4", {kRW, kRW, kRW, kRW}, true, 0, true, {31, 33}, 0, false, 0, true, {31, 33},
       {started, at0, at25, at50, at100, success}, {L"|0|true", L"|25|true", L"|50|true", L"|100|true", L"|100|false"},
       {31, 33}, true, 4},
      {"another selection reads what can be read",
       {PARAMETER_HANDLING_READ_ONLY, PARAMETER_HANDLING_WRITE_ONLY, kRW, PARAMETER_HANDLING_NONE}, false, 1, false, {},
       0, false, 0, true, {30, 32}, {started, at0, at50, at100, at100, success},
       {L"|0|true", L"|50|true", L"|100|true", L"|100|true", L"|100|false"}, {}, true, 0},
      {"the second read fails", {kRW, kRW, kRW, kRW}, true, 0, true, {30, 31, 32, 33}, 2, false, 0, false, {30, 31},
       {started, at0, at25, at100, error}, {L"|0|true", L"|25|true", L"|100|true", L"|100|false"}, {}, false, 0},
      {"a cancel made while no run is active", {kRW, kRW}, true, 0, true, {30, 31}, 0, true, 0, false, {},
       {at100, canceled}, {L"|100|true", L"|100|false"}, {}, false, 0},
      {"a cancel during the first read", {kRW, kRW, kRW, kRW}, true, 0, true, {30, 31, 32, 33}, 0, false, 1, false,
       {30}, {started, at0, at25, at100, canceled}, {L"|0|true", L"|25|true", L"|100|true", L"|100|false"}, {}, false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsistencyRig t(c.handlings, c.withUpdaters);
    KeepingOptimizer optimizer(c.kept);
    // In the other cases the optimizer stays unattached, so its covered set is empty by
    // construction.
    if (c.optimizer) t.communication.optimizer = &optimizer;
    t.communication.failingRead = c.failingRead;
    t.communication.beforeRead = [&](LONG) {
      // The current read is already in the list when the hook runs, so 1 means the first read and
      // 0 never matches.
      if (static_cast<int>(t.communication.reads.size()) == c.cancelDuringRead) t.service.CancelOnlineConsistency();
    };
    t.service.SetParameterSelection(c.selection);
    // Set beforehand, so that a false flag after a failed or cancelled run shows that the run
    // itself took it back.
    t.service.SetOnlineDataSetConsistent();
    if (c.cancelBefore) t.service.CancelOnlineConsistency();
    // Drops whatever was counted during the set-up, so that only updater runs of the call below
    // are compared.
    t.updaterRuns = 0;

    EXPECT_EQ(c.result, t.service.CreateConsistentOnlineDataSet());
    EXPECT_EQ(c.result, t.service.IsOnlineDataSetConsistent());
    EXPECT_EQ(c.reads, t.communication.reads);
    EXPECT_EQ(c.notifications, t.events.Events());
    EXPECT_EQ(c.progress, t.progress.calls.Take());
    EXPECT_EQ(c.covered, optimizer.covered);
    EXPECT_EQ(c.committed, t.Committed());
    EXPECT_EQ(c.updaterRuns, t.updaterRuns.load());
  }
}

TEST(OnlineConsistencyService, CancelDoesNotCarryOverIntoTheNextRun) {
  struct Case {
    const char* name;
    bool cancelBefore;
    int cancelDuringRead;
    bool firstResult;
  };
  const Case cases[] = {
      {"noticed at the start", true, 0, false},
      {"noticed before the second read", false, 1, false},
      // No device access follows the last read: the run succeeds, and its end drops the request.
      {"made during the last read", false, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The updaters are needed: the selection is still 0, which reads only parameters with rules.
    // Without them there would be no read during which to cancel.
    ConsistencyRig t({kRW, kRW}, true);
    t.communication.beforeRead = [&](LONG) {
      if (static_cast<int>(t.communication.reads.size()) == c.cancelDuringRead) t.service.CancelOnlineConsistency();
    };
    if (c.cancelBefore) t.service.CancelOnlineConsistency();
    EXPECT_EQ(c.firstResult, t.service.CreateConsistentOnlineDataSet());
    // The second run gets no cancel of its own, so only a request left over from the first could
    // make it fail.
    t.communication.beforeRead = nullptr;
    t.events.Events();
    EXPECT_TRUE(t.service.CreateConsistentOnlineDataSet());
    EXPECT_TRUE(t.service.IsOnlineDataSetConsistent());
    const ReceivedEvents events = t.events.Events();
    // Stops here when nothing was received, because back() on an empty list is undefined.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ((ReceivedEvent{142, L"success"}), events.back());
  }
}

TEST(OnlineConsistencyService, ConsistentFlagFollowsItsSetters) {
  ConsistencyRig t({}, false);
  EXPECT_FALSE(t.service.IsOnlineDataSetConsistent());
  t.service.SetOnlineDataSetConsistent();
  EXPECT_TRUE(t.service.IsOnlineDataSetConsistent());
  t.service.InvalidateOnlineDataSet();
  EXPECT_FALSE(t.service.IsOnlineDataSetConsistent());
  // Zero is the selection of a new service, which the tests that never set one build on.
  EXPECT_EQ(0, t.service.GetParameterSelection());
  t.service.SetParameterSelection(7);
  EXPECT_EQ(7, t.service.GetParameterSelection());
}

// The DTM core asks for the flag on the frame's thread while a run goes on on the request-queue
// thread, and a cancel may come from a third.
TEST(OnlineConsistencyService, FlagAndCancelFromOtherThreadsDuringRuns) {
  ConsistencyRig t({kRW, kRW, kRW}, true);
  std::atomic<bool> done{false};
  std::atomic<int> started{0};
  std::atomic<int> consistentSeen{0};
  std::thread frame([&] {
    ++started;
    while (!done) {
      // Counted, so that the compiler keeps the read.
      consistentSeen.fetch_add(t.service.IsOnlineDataSetConsistent() ? 1 : 0, std::memory_order_relaxed);
      // Writes back the value just read, so both accessors run against the service's thread while
      // the selection stays 0.
      t.service.SetParameterSelection(t.service.GetParameterSelection());
      std::this_thread::yield();
    }
  });
  std::thread canceller([&] {
    ++started;
    while (!done) {
      // Cancels land at arbitrary points, so which runs succeed depends on timing. The test
      // therefore checks only how many results arrive, not which.
      t.service.CancelOnlineConsistency();
      std::this_thread::yield();
    }
  });
  std::thread queue([&] {
    // The runs overlap the other threads' calls.
    while (started < 2) std::this_thread::yield();
    for (int run = 0; run < 50; ++run) t.service.CreateConsistentOnlineDataSet();
    // Both other loops run until this is set, so it must follow the last run and precede their
    // joins.
    done = true;
  });
  queue.join();
  frame.join();
  canceller.join();
  // Every run ended, each with one result word.
  size_t results = 0;
  // The comparison adds 1 for each event with the result code 142 and 0 for the start and progress
  // events.
  for (const ReceivedEvent& event : t.events.Events()) results += event.code == 142;
  EXPECT_EQ(50u, results);
}

}  // namespace
