// The order, the pairs and the threads of state-change notifications when changes meet: from two
// threads at once, from within an observer, and from a thread that a delivering observer waits for.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <random>
#include <thread>
#include <vector>

#include "dtmbase/DTMStateMachine.h"
#include "tests/dtmbase/ObserverLog.h"

namespace {

using namespace DTMState;

TEST(StateDelivery, ChangesFromTwoThreadsAreNotifiedAsTheChainTheyMade) {
  CDTMStateMachine machine;
  ObserverLog log;
  LoggingObserver observer(log, "any");
  for (LONG state = 0; state < Count; ++state) machine.GetStateTracker()->AddStateObserver(state, &observer);

  constexpr int kChangesPerThread = 2000;
  std::atomic<int> changed{0};
  std::latch start(2);
  auto changer = [&](unsigned seed) {
    std::minstd_rand random(seed);
    start.arrive_and_wait();
    for (int i = 0; i < kChangesPerThread; ++i) {
      if (machine.SetState(static_cast<LONG>(random() % Count), true, L"")) ++changed;
    }
  };
  std::thread first(changer, 1u), second(changer, 2u);
  first.join();
  second.join();

  // Every change is notified once, with the state it left and the state it made, in the order
  // of the changes: each notification starts where the one before ended.
  const std::vector<ObservedChange> changes = log.Changes();
  ASSERT_EQ(static_cast<size_t>(changed.load()), changes.size());
  LONG state = Up;
  for (size_t i = 0; i < changes.size(); ++i) {
    ASSERT_EQ(state, changes[i].previousState) << "notification " << i;
    ASSERT_NE(changes[i].previousState, changes[i].newState) << "notification " << i;
    state = changes[i].newState;
  }
  EXPECT_EQ(machine.GetState(), state);
}

TEST(StateDelivery, AChangeMadeByAnObserverIsNotifiedAfterAllObserversOfTheChangeBefore) {
  CDTMStateMachine machine;
  ObserverLog log;
  bool nestedChanged = false;
  auto changer = CallingObserver([&](LONG, LONG, const _bstr_t&) {
    nestedChanged = machine.SetState(CommunicationSet, false, L"");
    log.Add({"changer", Running, Configured, L"", {}});
  });
  LoggingObserver after(log, "after");
  machine.GetStateTracker()->AddStateObserver(Configured, &changer);
  machine.GetStateTracker()->AddStateObserver(Configured, &after);
  machine.GetStateTracker()->AddStateObserver(CommunicationSet, &after);
  machine.SetState(Running, true, L"");
  machine.SetState(Configured, false, L"");

  EXPECT_TRUE(nestedChanged);
  EXPECT_EQ(CommunicationSet, machine.GetState());
  EXPECT_EQ(std::vector<ObservedChange>({{"changer", Running, Configured, L"", {}},
                                         {"after", Running, Configured, L"", {}},
                                         {"after", Configured, CommunicationSet, L"", {}}}),
            log.Changes());
}

// An observer that waits for another thread which itself changes the state, as an observer does
// that calls the frame through a proxy while the frame's thread changes the state.
TEST(StateDelivery, AnObserverWaitingForAThreadThatChangesTheStateDoesNotDeadlock) {
  CDTMStateMachine machine;
  ObserverLog log;
  size_t notifiedWhenTheOtherThreadReturned = 0;
  bool otherThreadReturned = false;
  auto waiter = CallingObserver([&](LONG, LONG, const _bstr_t&) {
    std::promise<void> returned;
    std::future<void> done = returned.get_future();
    std::thread other([&] {
      machine.SetState(CommunicationSet, false, L"from the other thread");
      returned.set_value();
    });
    // A deadlock hangs here (ctest's time-out ends it).
    done.wait();
    otherThreadReturned = true;
    other.join();
    notifiedWhenTheOtherThreadReturned = log.Changes().size();
  });
  LoggingObserver logger(log, "logger");
  machine.GetStateTracker()->AddStateObserver(Configured, &waiter);
  machine.GetStateTracker()->AddStateObserver(CommunicationSet, &logger);
  machine.SetState(Configured, true, L"");

  ASSERT_TRUE(otherThreadReturned);
  // The other thread's change waited for the delivery under way and was then delivered by the
  // thread that was delivering, before that thread's SetState returned.
  EXPECT_EQ(0u, notifiedWhenTheOtherThreadReturned);
  const std::vector<ObservedChange> changes = log.Changes();
  ASSERT_EQ(1u, changes.size());
  EXPECT_EQ((ObservedChange{"logger", Configured, CommunicationSet, L"from the other thread", {}}), changes[0]);
  EXPECT_EQ(std::this_thread::get_id(), changes[0].thread);
}

}  // namespace
