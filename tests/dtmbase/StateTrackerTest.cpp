/*
 * Checks how a CStateTracker passes a state change to its observers: which are called, in what
 * order, with what argument, and how a throwing or removed observer affects the others. A test
 * registers observers for a new state or for a pair of previous and new state, calls Notify and
 * examines what was recorded. The fixture's three observers share one log, so it also shows the
 * order of calls across observers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "dtmbase/DTMStateMachine.h"
#include "dtmbase/StateTracker.h"
#include "foundation/BaseException.h"
#include "foundation/ErrorCodes.h"
#include "tests/dtmbase/ObserverLog.h"
#include "tests/support/CapturingLogger.h"

namespace {

using namespace DTMState;

class StateTrackerTest : public testing::Test {
 protected:
  // Leaves the argument of each entry empty, matching the L"" that the tests using this list pass
  // to Notify.
  std::vector<ObservedChange> Expected(std::initializer_list<std::tuple<const char*, LONG, LONG>> changes) {
    std::vector<ObservedChange> expected;
    for (const auto& [observer, previous, next] : changes) expected.push_back({observer, previous, next, L"", {}});
    return expected;
  }

  CStateTracker tracker;
  // Must stay above the observers: members are constructed in declaration order, and a, b and c
  // are built from the log.
  ObserverLog log;
  LoggingObserver a{log, "a"};
  LoggingObserver b{log, "b"};
  LoggingObserver c{log, "c"};
};

TEST_F(StateTrackerTest, ObserversOfAChangeAreCalledInRegistrationOrder) {
  tracker.AddStateObserver(Online, &b);
  tracker.AddTransitionObserver(GoingOnline, Online, &c);
  tracker.AddStateObserver(Online, &a);
  tracker.Notify(GoingOnline, Online, L"");
  EXPECT_EQ(Expected({{"b", GoingOnline, Online}, {"c", GoingOnline, Online}, {"a", GoingOnline, Online}}),
            log.Changes());
}

TEST_F(StateTrackerTest, TransitionObserversAreCalledOnlyForTheirPair) {
  tracker.AddStateObserver(Online, &a);
  tracker.AddTransitionObserver(CommunicationSet, Online, &b);
  tracker.AddTransitionObserver(Configured, CommunicationSet, &c);
  // Two of the five changes reach nobody: Online to CommunicationSet has the new state of c's pair
  // but not its previous one, and nothing is registered for Destroyed. The last change matches
  // both a's state and b's pair.
  const struct {
    LONG previous;
    LONG next;
  } changes[] = {{GoingOnline, Online}, {Online, CommunicationSet}, {Configured, CommunicationSet},
                 {Configured, Destroyed}, {CommunicationSet, Online}};
  for (const auto& change : changes) tracker.Notify(change.previous, change.next, L"");
  EXPECT_EQ(Expected({{"a", GoingOnline, Online},
                      {"c", Configured, CommunicationSet},
                      {"a", CommunicationSet, Online},
                      {"b", CommunicationSet, Online}}),
            log.Changes());
}

TEST_F(StateTrackerTest, TheArgumentReachesEveryObserverOfTheChange) {
  tracker.AddStateObserver(CommunicationSet, &a);
  tracker.AddTransitionObserver(Online, CommunicationSet, &b);
  tracker.Notify(Online, CommunicationSet, L"<FDT>aborted</FDT>");
  // Stops here on a wrong count, because the loop below would pass without checking anything if
  // the log were empty.
  ASSERT_EQ(2u, log.Changes().size());
  for (const ObservedChange& change : log.Changes()) EXPECT_EQ(L"<FDT>aborted</FDT>", change.argument);
}

TEST_F(StateTrackerTest, AThrowingObserverIsLoggedAndTheNextOneIsStillCalled) {
  const struct {
    const char* kind;
    std::function<void()> raise;
    std::wstring message;
  } cases[] = {
      {"CBaseException", [] { throw CBaseException(L"Observer::OnStateChanged", DTM_E_ITEM_NOT_FOUND, L"detail"); },
       L"Item was not found in the collection"},
      {"std::exception", [] { throw std::runtime_error("broken"); }, L"C++ Exception"},
      {"anything else", [] { throw 42; }, L"Unhandled Exception"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.kind);
    // Hides the fixture's tracker, as the next line hides its log, so registrations and entries of
    // one case don't add to the next.
    CStateTracker tracker;
    ObserverLog log;
    auto thrower = CallingObserver([&](LONG, LONG, const _bstr_t&) { test.raise(); });
    LoggingObserver next(log, "next");
    // The thrower goes first; since calls follow registration order, the entry from next proves
    // that the notification went on after the exception.
    tracker.AddStateObserver(Configured, &thrower);
    tracker.AddStateObserver(Configured, &next);
    CapturingLogger logger;
    tracker.Notify(Running, Configured, L"");
    EXPECT_EQ(1u, log.Changes().size());
    const std::vector<LoggedEntry> entries = logger.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(1, entries[0].level);
    EXPECT_EQ(L"", entries[0].context);
    EXPECT_EQ(test.message, entries[0].message);
  }
}

TEST_F(StateTrackerTest, RemovedObserversAreNoLongerCalled) {
  const ULONG first = tracker.AddStateObserver(Online, &a);
  tracker.AddStateObserver(Online, &b);
  tracker.RemoveObserver(first);
  tracker.RemoveObserver(first);  // no registration any more: nothing changes
  tracker.Notify(GoingOnline, Online, L"");
  EXPECT_EQ(Expected({{"b", GoingOnline, Online}}), log.Changes());
  tracker.RemoveAll();
  tracker.Notify(GoingOnline, Online, L"");
  // Still the single entry from the first Notify, so the second one called nobody.
  EXPECT_EQ(1u, log.Changes().size());
}

TEST_F(StateTrackerTest, AnObserverMayRemoveRegistrationsDuringItsCall) {
  // Captured by reference because the ids are assigned only after the lambda exists; by the time
  // of Notify it sees the real values.
  ULONG ofA = 0, ofSelf = 0;
  auto remover = CallingObserver([&](LONG, LONG, const _bstr_t&) {
    tracker.RemoveObserver(ofSelf);
    tracker.RemoveObserver(ofA);
  });
  ofSelf = tracker.AddStateObserver(Online, &remover);
  ofA = tracker.AddStateObserver(Online, &a);
  tracker.AddStateObserver(Online, &b);
  tracker.Notify(GoingOnline, Online, L"");
  tracker.Notify(GoingOnline, Online, L"");
  // No entry from a, not even for the first change: its removal takes effect within the running
  // notification, while b, registered behind it, is still reached.
  EXPECT_EQ(Expected({{"b", GoingOnline, Online}, {"b", GoingOnline, Online}}), log.Changes());
}

}  // namespace
