#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "dtmbase/WorkerQueue.h"
#include "foundation/BaseException.h"
#include "platform/com/ComInitialization.h"
#include "tests/dtmbase/ThreadRig.h"
#include "tests/support/CapturingLogger.h"

namespace {

using platform::VirtualClock;

struct Served {
  int id;
  DWORD thread;
  platform::ApartmentKind apartment;
};

class Recorder;

// A request with an id and what its handler does besides recording it.
struct TestRequest {
  TestRequest(int id, std::atomic<int>& deletions, std::function<void()> action = {})
      : id(id), deletions(deletions), action(std::move(action)) {}
  ~TestRequest() { ++deletions; }
  int id;
  std::atomic<int>& deletions;
  std::function<void()> action;
};

using Queue = Threading::CWorkerQueue<Recorder, TestRequest>;

// The owner of a queue: its handler records each request and runs the request's action.
class Recorder {
 public:
  void Handle(TestRequest* request) {
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Served.push_back({request->id, GetCurrentThreadId(), platform::CurrentApartmentKind()});
    }
    if (request->action) request->action();
  }
  std::vector<int> Ids() {
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<int> ids;
    for (const Served& served : m_Served) {
      if (served.id >= 0) ids.push_back(served.id);
    }
    return ids;
  }
  std::vector<Served> All() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Served;
  }

 private:
  std::mutex m_Lock;
  std::vector<Served> m_Served;
};

constexpr int kProbe = -1;  // a request posted only to learn whether posts are accepted

// A queue started on a recorder, with a gate: a first request that holds the worker until the
// test opens it, so that the test can queue behind it.
struct QueueRig {
  explicit QueueRig(bool ownsRequests = true) : owns(ownsRequests), queue(ownsRequests, 1) {
    queue.Start(&recorder, &Recorder::Handle);
  }
  // A queue that does not own its requests leaves them to the rig.
  ~QueueRig() {
    queue.Stop(false);
    for (TestRequest* request : kept) delete request;
  }

  // A request that the test is sure to post.
  TestRequest* Make(int id, std::function<void()> action = {}) {
    auto* request = new TestRequest(id, deletions, std::move(action));
    Keep(request);
    return request;
  }
  bool Post(int id, std::function<void()> action = {}) {
    auto* request = new TestRequest(id, deletions, std::move(action));
    if (!queue.Enqueue(request)) {
      delete request;
      return false;
    }
    Keep(request);
    return true;
  }
  void Keep(TestRequest* request) {
    if (owns) return;
    std::lock_guard<std::mutex> lock(keptLock);
    kept.push_back(request);
  }
  // Posts the gate (id 0) and returns once the worker holds it.
  void CloseGate() {
    ASSERT_TRUE(Post(0, [this] {
      gateEntered.Set();
      gate.Wait();
    }));
    gateEntered.Wait();
  }
  // Spins until Stop has begun, which the first refused post shows.
  void AwaitStopping() {
    SpinUntil([this] { return !Post(kProbe); });
  }

  const bool owns;
  Recorder recorder;
  std::atomic<int> deletions{0};
  std::mutex keptLock;
  std::vector<TestRequest*> kept;
  TestEvent gateEntered, gate;
  Queue queue;
};

TEST(WorkerQueue, WithoutAWorkerPostsAreRefusedAndTheRequestStaysWithThePoster) {
  Recorder recorder;
  std::atomic<int> deletions{0};
  Queue queue(true, 1);
  TestRequest request(1, deletions);
  auto refusesEverything = [&] {
    EXPECT_FALSE(queue.IsRunning());
    EXPECT_FALSE(queue.Enqueue(&request));
    EXPECT_FALSE(queue.EnqueueFront(&request));
    EXPECT_EQ(nullptr, queue.Dequeue());
    EXPECT_EQ(0u, queue.GetCount());
  };
  SCOPED_TRACE("never started");
  refusesEverything();
  queue.Stop(false);
  queue.Start(&recorder, &Recorder::Handle);
  EXPECT_TRUE(queue.IsRunning());
  queue.Stop(true);
  SCOPED_TRACE("stopped");
  refusesEverything();
  EXPECT_EQ(0, deletions.load());
  EXPECT_TRUE(recorder.Ids().empty());
}

TEST(WorkerQueue, ServesFrontPostsFirstThenBackPostsInOrderOnOneApartmentThreadOfItsFirstOwner) {
  QueueRig rig;
  Recorder other;
  rig.queue.Start(&other, &Recorder::Handle);  // running already: nothing changes
  rig.CloseGate();
  for (int id : {1, 2, 3}) ASSERT_TRUE(rig.Post(id));
  ASSERT_TRUE(rig.queue.EnqueueFront(rig.Make(4)));
  ASSERT_TRUE(rig.Post(5));
  EXPECT_EQ(5u, rig.queue.GetCount());
  rig.gate.Set();
  rig.queue.Stop(false);

  EXPECT_EQ(std::vector<int>({0, 4, 1, 2, 3, 5}), rig.recorder.Ids());
  EXPECT_TRUE(other.All().empty());
  const auto served = rig.recorder.All();
  for (const Served& s : served) {
    EXPECT_EQ(served[0].thread, s.thread);
    EXPECT_EQ(platform::ApartmentKind::SingleThreaded, s.apartment);
  }
  EXPECT_NE(GetCurrentThreadId(), served[0].thread);
  EXPECT_EQ(6, rig.deletions.load());
}

TEST(WorkerQueue, StopServesEveryQueuedRequestAndRefusesThePostsOfTheirHandlers) {
  const struct {
    const char* name;
    bool pump;
  } cases[] = {{"without pumping: the gate opens once Stop has begun", false},
               {"with pumping: the gate opens when the stopping thread dispatches its message", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestEvent opened;
    RecordingWindow window([&](UINT) { opened.Set(); });
    QueueRig rig;
    ASSERT_TRUE(rig.Post(0, [&] {
      if (c.pump) {
        window.Post(WM_APP);
      } else {
        rig.AwaitStopping();
        opened.Set();
      }
      opened.Wait();
    }));
    std::atomic<int> refusedFromHandler{0};
    for (int id = 1; id <= 5; ++id) {
      ASSERT_TRUE(rig.Post(id, [&, id] {
        if (id == 3 && !rig.Post(30)) ++refusedFromHandler;
      }));
    }
    rig.queue.Stop(c.pump);

    EXPECT_FALSE(rig.queue.IsRunning());
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3, 4, 5}), rig.recorder.Ids());
    EXPECT_EQ(1, refusedFromHandler.load());
    EXPECT_EQ(c.pump ? std::vector<UINT>{WM_APP} : std::vector<UINT>{}, window.Messages());
  }
}

struct EvenIds : Threading::CPredicateBase<TestRequest> {
  bool operator()(TestRequest* request) const override { return request->id % 2 == 0; }
};

TEST(WorkerQueue, RemoveIfTakesOutOnlyTheSelectedRequestsAndDeletesThemWhenTheQueueOwnsThem) {
  for (bool owns : {true, false}) {
    SCOPED_TRACE(owns ? "owning queue" : "queue that does not own its requests");
    {
      QueueRig rig(owns);
      rig.CloseGate();
      for (int id = 1; id <= 6; ++id) ASSERT_TRUE(rig.queue.Enqueue(rig.Make(id)));
      EXPECT_EQ(0u, rig.queue.RemoveIf(Threading::CPredicateBase<TestRequest>()));
      EXPECT_EQ(3u, rig.queue.RemoveIf(EvenIds()));
      EXPECT_EQ(3u, rig.queue.GetCount());
      EXPECT_EQ(owns ? 3 : 0, rig.deletions.load());
      rig.gate.Set();
      rig.queue.Stop(false);
      EXPECT_EQ(std::vector<int>({0, 1, 3, 5}), rig.recorder.Ids());
      EXPECT_EQ(owns ? 7 : 0, rig.deletions.load());
    }
  }
}

TEST(WorkerQueue, PausedWorkerWaitsBetweenRequestsUntilResumeOrAPostIntoAnEmptyQueue) {
  SCOPED_TRACE("Resume releases a worker that paused with a request queued");
  {
    QueueRig rig;
    rig.CloseGate();
    ASSERT_TRUE(rig.Post(1));
    rig.queue.Pause(false);
    rig.gate.Set();
    SpinUntil([&] { return rig.queue.IsPaused(); });
    // A post into a queue that is not empty leaves the worker paused.
    ASSERT_TRUE(rig.Post(2));
    EXPECT_TRUE(rig.queue.IsPaused());
    EXPECT_EQ(2u, rig.queue.GetCount());
    EXPECT_EQ(std::vector<int>({0}), rig.recorder.Ids());
    rig.queue.Resume();
    rig.queue.Stop(false);
    EXPECT_EQ(std::vector<int>({0, 1, 2}), rig.recorder.Ids());
  }
  SCOPED_TRACE("a post into the empty queue releases the paused worker");
  {
    QueueRig rig;
    rig.queue.Pause(false);
    SpinUntil([&] { return rig.queue.IsPaused(); });
    TestEvent served;
    ASSERT_TRUE(rig.Post(1, [&] { served.Set(); }));
    served.Wait();
    EXPECT_FALSE(rig.queue.IsPaused());
  }
}

// Pause with wait returns when the worker pauses, at the time it pauses: the clock moves in 1 ms
// steps, and before each step a worker that is free to pause gets the real time it needs (a spin
// without bound), so a wait that polls in steps of its own hangs there instead of returning.
TEST(WorkerQueue, PauseWithWaitReturnsOnceTheWorkerPausedAndGivesUpAfterAHundredMilliseconds) {
  const struct {
    const char* name;
    bool pausedBefore;
    bool busy;             // the worker holds a request (the gate) when the wait begins
    ULONGLONG openGateAt;  // 0: a busy worker stays busy during the wait
    ULONGLONG returnedAt;
  } cases[] = {
      {"worker paused already", true, false, 0, 0},
      {"idle worker", false, false, 0, 0},
      {"worker pauses after its request, at 30 ms", false, true, 30, 30},
      {"worker busy throughout", false, true, 0, 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualClock::Scope clock(1000);
    QueueRig rig;
    if (c.pausedBefore) {
      rig.queue.Pause(false);
      SpinUntil([&] { return rig.queue.IsPaused(); });
    } else if (c.busy) {
      rig.CloseGate();
    }
    const ULONGLONG start = VirtualClock::Now();
    std::atomic<bool> returned{false};
    std::atomic<ULONGLONG> returnedAt{0};
    bool busy = c.busy;
    RunOnVirtualClock(
        [&] {
          rig.queue.Pause(true);
          returnedAt = VirtualClock::Now() - start;
          returned = true;
        },
        1,
        [&](ULONGLONG now) {
          if (busy && c.openGateAt != 0 && now == c.openGateAt) {
            rig.gate.Set();
            busy = false;
          }
          if (busy) return;
          // Once the worker is free, the wait ends on its signal, not on the clock.
          SpinUntil([&] { return rig.queue.IsPaused(); });
          SpinUntil([&] { return returned.load(); });
        });
    EXPECT_TRUE(returned);
    EXPECT_EQ(c.returnedAt, returnedAt.load());
    EXPECT_EQ(!c.busy || c.openGateAt != 0, rig.queue.IsPaused());
    rig.gate.Set();
  }
}

TEST(WorkerQueue, AnExceptionFromAHandlerIsLoggedTheRequestDeletedAndTheNextOneServed) {
  const struct {
    const char* name;
    std::function<void()> raise;
    const wchar_t* message;
  } cases[] = {
      {"standard exception", [] { throw std::runtime_error("handler failed"); }, L"C++ Exception"},
      {"framework exception", [] { throw CBaseException(L"Handler (.\\H:1)", WORD(0x20E), L""); }, L"Invalid XML format"},
      {"anything else", [] { throw 7; }, L"Unhandled Exception"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CapturingLogger log;
    QueueRig rig;
    ASSERT_TRUE(rig.Post(1, c.raise));
    ASSERT_TRUE(rig.Post(2));
    rig.queue.Stop(false);
    EXPECT_EQ(std::vector<int>({1, 2}), rig.recorder.Ids());
    EXPECT_EQ(2, rig.deletions.load());
    const auto entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(LOG_LEVEL_ERROR, entries[0].level);
    EXPECT_EQ(c.message, entries[0].message);
  }
}

TEST(WorkerQueue, ConcurrentStoppersAllReturnOnceTheQueueIsStoppedAndItCanStartAgain) {
  QueueRig rig;
  std::atomic<bool> gatePassed{false};
  ASSERT_TRUE(rig.Post(0, [&] {
    rig.gateEntered.Set();
    rig.gate.Wait();
    gatePassed = true;
  }));
  rig.gateEntered.Wait();

  struct Seen {
    std::atomic<bool> gatePassed{false}, running{true};
  } first, second;
  auto stop = [&](Seen& seen, bool pump) {
    rig.queue.Stop(pump);
    seen.gatePassed = gatePassed.load();
    seen.running = rig.queue.IsRunning();
  };
  std::thread firstStopper([&] { stop(first, false); });
  rig.AwaitStopping();
  // The second stopper pumps while it waits; the message posted to its window shows that it is
  // inside Stop before the worker may finish.
  TestEvent windowReady, insideStop;
  std::unique_ptr<RecordingWindow> secondWindow;
  std::thread secondStopper([&] {
    secondWindow = std::make_unique<RecordingWindow>([&](UINT) { insideStop.Set(); });
    windowReady.Set();
    stop(second, true);
    secondWindow.reset();
  });
  windowReady.Wait();
  secondWindow->Post(WM_APP);
  insideStop.Wait();
  rig.gate.Set();
  firstStopper.join();
  secondStopper.join();

  for (Seen* seen : {&first, &second}) {
    EXPECT_TRUE(seen->gatePassed);
    EXPECT_FALSE(seen->running);
  }
  rig.queue.Start(&rig.recorder, &Recorder::Handle);
  ASSERT_TRUE(rig.Post(1));
  rig.queue.Stop(false);
  EXPECT_EQ(std::vector<int>({0, 1}), rig.recorder.Ids());
}

// A timed stop whose worker is still busy gives up at its time-out and leaves the queue stopping
// (posts refused, the worker alive); the next stop takes it over, and the worker then serves
// what was queued and ends. A worker that ends within the time-out stops the queue at once.
TEST(WorkerQueue, TimedStopGivesUpAfterItsTimeOutAndTheNextStopFinishesIt) {
  const struct {
    const char* name;
    ULONGLONG openGateAt;  // 0: the gate stays closed during the timed stop
    bool stopped;
    ULONGLONG returnedAt;
  } cases[] = {
      {"worker ends at 400 ms", 400, true, 400},
      {"worker busy beyond the time-out", 0, false, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualClock::Scope clock(1000);
    QueueRig rig;
    rig.CloseGate();
    ASSERT_TRUE(rig.Post(1));
    const ULONGLONG start = VirtualClock::Now();
    std::atomic<bool> returned{false};
    std::atomic<bool> stopped{!c.stopped};
    std::atomic<ULONGLONG> returnedAt{0};
    RunOnVirtualClock(
        [&] {
          stopped = rig.queue.Stop(false, 1000);
          returnedAt = VirtualClock::Now() - start;
          returned = true;
        },
        100,
        [&](ULONGLONG now) {
          if (c.openGateAt == 0 || now != c.openGateAt) return;
          rig.gate.Set();
          // The worker ends without waiting for time, and the stop returns before the clock moves on.
          SpinUntil([&] { return returned.load(); });
        });
    EXPECT_EQ(stopped.load(), c.stopped);
    EXPECT_EQ(returnedAt.load(), c.returnedAt);
    EXPECT_EQ(rig.queue.IsRunning(), !c.stopped);
    EXPECT_FALSE(rig.Post(2)) << "a stopping queue refuses posts";
    rig.gate.Set();
    EXPECT_TRUE(rig.queue.Stop(false));
    EXPECT_FALSE(rig.queue.IsRunning());
    EXPECT_EQ(std::vector<int>({0, 1}), rig.recorder.Ids());
  }
}

TEST(MessagePump, PumpMessagesDispatchesPostedMessagesAndDropsKeyboardAndMouseInput) {
  const struct {
    UINT message;
    bool dispatched;
  } cases[] = {
      {0x00FF, true},  {WM_KEYFIRST, false},   {WM_KEYLAST, false},  {WM_UNICHAR, true},
      {0x01FF, true},  {WM_MOUSEFIRST, false}, {WM_LBUTTONDOWN, false}, {WM_MOUSELAST, false},
      {0x020E, true},  {WM_APP, true},
  };
  RecordingWindow window;
  std::vector<UINT> expected;
  for (const auto& c : cases) {
    ASSERT_TRUE(window.Post(c.message));
    if (c.dispatched) expected.push_back(c.message);
  }
  EXPECT_EQ(0, Threading::PumpMessages());
  EXPECT_EQ(expected, window.Messages());
  MSG left{};
  EXPECT_FALSE(PeekMessageW(&left, nullptr, 0, 0, PM_NOREMOVE)) << "nothing is left in the queue";
}

constexpr ULONGLONG kNever = ~0ull;

TEST(MessagePump, WaitWithMessagePumpServesMessagesUntilAHandleAnswersOrTheTimeOutHasPassed) {
  const struct {
    const char* name;
    DWORD timeout;
    ULONGLONG signalAt;
    DWORD result;
    ULONGLONG elapsed;
  } cases[] = {
      {"time-out while messages keep arriving", 100, kNever, WAIT_TIMEOUT, 100},
      {"handle signalled before the time-out", 100, 50, WAIT_OBJECT_0, 50},
      {"handle signalled during an infinite wait", INFINITE, 50, WAIT_OBJECT_0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualClock::Scope clock(0xFFFFFFF0ull);  // the tick count wraps during the wait
    TestEvent handle, dispatched(false);
    RecordingWindow window([&](UINT) { dispatched.Set(); });
    // Every 10 ms (or, without a time-out, every round) one message and one key press arrive.
    std::thread sender([&] {
      for (ULONGLONG round = 0;; round += 10) {
        if (round == c.signalAt) {
          handle.Set();
          return;
        }
        if (c.timeout != INFINITE && round >= c.timeout) return;
        window.Post(WM_KEYDOWN);
        window.Post(WM_APP);
        dispatched.Wait();
        if (c.timeout != INFINITE) {
          SpinUntil([] { return VirtualClock::TimedWaiterCount() > 0; });
          VirtualClock::Advance(10);
        }
      }
    });
    HANDLE handles[] = {handle.Handle()};
    const DWORD start = GetTickCount();
    const DWORD result = Threading::WaitWithMessagePump(1, handles, FALSE, c.timeout);
    const DWORD elapsed = GetTickCount() - start;
    sender.join();
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.elapsed, elapsed);
    const std::vector<UINT> messages = window.Messages();
    EXPECT_FALSE(messages.empty());
    EXPECT_EQ(std::vector<UINT>(messages.size(), WM_APP), messages);
  }
}

}  // namespace
