// The response queue: responses taken at once or delivered to the one waiter, refused while
// disabled, time-outs on the virtual clock, waits that serve calls into the waiting thread's
// apartment, and pushes and waits on two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "communication/ResponseQueue.h"
#include "dtmbase/WorkerQueue.h"
#include "platform/com/ComApartment.h"
#include "platform/com/ComApi.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/VirtualClock.h"
#include "platform/win32/Windows.h"
#include "tests/communication/HartDocumentRig.h"

namespace {

using hartdocs::Text;

using platform::VirtualClock;
using Request = CCommunicationRequest;

// A response record of the invoke id as the response handlers file it.
std::unique_ptr<Request> Response(const std::wstring& invokeId, const std::wstring& document) {
  auto response = std::make_unique<Request>(Request::RequestTransaction, invokeId.c_str(), false);
  response->SetResponse(document.c_str());
  return response;
}

// The caller's record of a wait for the invoke id.
Request Waiter(const std::wstring& invokeId) { return Request(Request::RequestAny, invokeId.c_str(), false); }

// The result of a wait that does not block, and the response it got.
struct Outcome {
  int result;
  std::wstring response;
  bool operator==(const Outcome&) const = default;
};
void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << outcome.result << " \"" << std::string(outcome.response.begin(), outcome.response.end()) << "\"";
}
Outcome WaitNow(CResponseQueue& queue, const std::wstring& invokeId) {
  Request record = Waiter(invokeId);
  const int result = queue.Wait(record, 0);
  return {result, Text(record.GetResponse())};
}
const Outcome kNothing{CResponseQueue::WaitTimedOut, L""};

// A response record that tells when it is deleted.
class TrackedResponse : public Request {
 public:
  explicit TrackedResponse(std::atomic<bool>& deleted) : Request(Request::RequestTransaction, L"late", false), m_Deleted(deleted) {}
  ~TrackedResponse() override { m_Deleted = true; }

 private:
  std::atomic<bool>& m_Deleted;
};

// One wait on a thread of its own; the virtual clock lets the test see when it blocks.
class BackgroundWait {
 public:
  BackgroundWait(CResponseQueue& queue, const std::wstring& invokeId, DWORD timeoutMs)
      : m_Record(Waiter(invokeId)), m_Thread([this, &queue, timeoutMs] { m_Result = queue.Wait(m_Record, timeoutMs); }) {
    EXPECT_TRUE(VirtualClock::WaitForTimedWaiters(1));
  }
  ~BackgroundWait() {
    if (m_Thread.joinable()) m_Thread.join();
  }
  int Join() {
    m_Thread.join();
    return m_Result;
  }
  bool Returned() const { return m_Result != -1; }
  const Request& Record() const { return m_Record; }

 private:
  Request m_Record;
  std::atomic<int> m_Result{-1};
  std::thread m_Thread;
};

constexpr DWORD kLong = 60000;  // a time-out that the tests never reach on the virtual clock

TEST(ResponseQueue, AResponseQueuedBeforeTheWaitIsTakenAtOnceAndOnlyOnce) {
  CResponseQueue queue;
  EXPECT_FALSE(queue.Push(nullptr));
  ASSERT_TRUE(queue.Push(Response(L"A", L"<A/>")));
  EXPECT_EQ((Outcome{CResponseQueue::WaitResponse, L"<A/>"}), WaitNow(queue, L"A"));
  EXPECT_EQ(kNothing, WaitNow(queue, L"A"));
}

TEST(ResponseQueue, AResponseForAnotherInvokeIdIsQueuedWithoutWakingTheWaiter) {
  VirtualClock::Scope clock;
  CResponseQueue queue;
  BackgroundWait wait(queue, L"A", kLong);
  ASSERT_TRUE(queue.Push(Response(L"B", L"<B/>")));
  EXPECT_FALSE(wait.Returned());
  ASSERT_TRUE(queue.Push(Response(L"A", L"<A/>")));
  EXPECT_EQ(CResponseQueue::WaitResponse, wait.Join());
  EXPECT_EQ(L"<A/>", Text(wait.Record().GetResponse()));

  EXPECT_EQ((Outcome{CResponseQueue::WaitResponse, L"<B/>"}), WaitNow(queue, L"B"));
}

TEST(ResponseQueue, QueuedResponsesAreTakenByTheirOwnWaitsInEitherOrder) {
  const std::pair<const wchar_t*, const wchar_t*> orders[] = {{L"A", L"B"}, {L"B", L"A"}};
  for (const auto& [first, second] : orders) {
    SCOPED_TRACE(std::string(1, static_cast<char>(*first)));
    CResponseQueue queue;
    ASSERT_TRUE(queue.Push(Response(L"A", L"<A/>")));
    ASSERT_TRUE(queue.Push(Response(L"B", L"<B/>")));
    for (const wchar_t* id : {first, second})
      EXPECT_EQ((Outcome{CResponseQueue::WaitResponse, L"<" + std::wstring(id) + L"/>"}), WaitNow(queue, id));
  }
}

TEST(ResponseQueue, RemoveMatchingDropsTheOldestOfTheInvokeIdAndClearDropsAll) {
  CResponseQueue queue;
  ASSERT_TRUE(queue.Push(Response(L"A", L"<first/>")));
  ASSERT_TRUE(queue.Push(Response(L"A", L"<second/>")));
  ASSERT_TRUE(queue.Push(Response(L"B", L"<B/>")));
  queue.RemoveMatching(L"A");
  EXPECT_EQ((Outcome{CResponseQueue::WaitResponse, L"<second/>"}), WaitNow(queue, L"A"));

  queue.Clear();
  EXPECT_EQ(kNothing, WaitNow(queue, L"B"));
}

TEST(ResponseQueue, DisablingWakesTheWaiterAndRefusesResponsesUntilEnabledAgain) {
  VirtualClock::Scope clock;
  CResponseQueue queue;
  BackgroundWait wait(queue, L"A", kLong);
  queue.Enable(false);
  EXPECT_EQ(CResponseQueue::WaitEnded, wait.Join());

  std::atomic<bool> deleted{false};
  EXPECT_FALSE(queue.Push(std::make_unique<TrackedResponse>(deleted)));
  EXPECT_TRUE(deleted);
  Request whileDisabled = Waiter(L"late");
  EXPECT_EQ(CResponseQueue::WaitEnded, queue.Wait(whileDisabled, kLong));

  queue.Enable(true);
  EXPECT_EQ(kNothing, WaitNow(queue, L"late"));
  ASSERT_TRUE(queue.Push(Response(L"late", L"<late/>")));
  EXPECT_EQ((Outcome{CResponseQueue::WaitResponse, L"<late/>"}), WaitNow(queue, L"late"));
}

TEST(ResponseQueue, ASecondWaiterGetsOccupiedAtOnceAndItsResponseStaysQueued) {
  VirtualClock::Scope clock;
  CResponseQueue queue;
  BackgroundWait wait(queue, L"A", kLong);
  EXPECT_EQ((Outcome{CResponseQueue::WaitOccupied, L""}), WaitNow(queue, L"C"));
  ASSERT_TRUE(queue.Push(Response(L"C", L"<C/>")));
  EXPECT_FALSE(wait.Returned());
  ASSERT_TRUE(queue.Push(Response(L"A", L"<A/>")));
  EXPECT_EQ(CResponseQueue::WaitResponse, wait.Join());

  EXPECT_EQ((Outcome{CResponseQueue::WaitResponse, L"<C/>"}), WaitNow(queue, L"C"));
}

TEST(ResponseQueue, AWaitTimesOutOnTheVirtualClockAndFreesTheWaiterSlot) {
  VirtualClock::Scope clock;
  CResponseQueue queue;
  const ULONGLONG start = VirtualClock::Now();
  BackgroundWait wait(queue, L"A", 100);
  VirtualClock::Advance(99);
  EXPECT_FALSE(wait.Returned());
  VirtualClock::Advance(1);
  EXPECT_EQ(CResponseQueue::WaitTimedOut, wait.Join());
  EXPECT_EQ(100u, VirtualClock::Now() - start);
  EXPECT_EQ(L"", Text(wait.Record().GetResponse()));

  // The slot is free again, and a response that comes late stays for a later wait.
  EXPECT_EQ(kNothing, WaitNow(queue, L"B"));
  ASSERT_TRUE(queue.Push(Response(L"A", L"<A/>")));
  EXPECT_EQ((Outcome{CResponseQueue::WaitResponse, L"<A/>"}), WaitNow(queue, L"A"));
}

// A thread of a single-threaded apartment, and a call into that apartment from another thread.
class ApartmentCall {
 public:
  // Starts a multithreaded caller that runs work in the apartment of the thread.
  ApartmentCall(DWORD apartmentThread, std::function<void()> work)
      : m_Caller([this, apartmentThread, work = std::move(work)] {
          CoInitializeEx(nullptr, COINIT_MULTITHREADED);
          m_Result = platform::com::RunInApartment(platform::com::ComApartment::OfThread(apartmentThread), [&] {
            work();
            return S_OK;
          });
          m_Done = true;
          CoUninitialize();
        }) {}
  ~ApartmentCall() { m_Caller.join(); }
  bool Done() const { return m_Done; }
  HRESULT Result() const { return m_Result; }

 private:
  std::atomic<bool> m_Done{false};
  std::atomic<HRESULT> m_Result{E_FAIL};
  std::thread m_Caller;
};

TEST(ResponseQueue, WithDispatchMessagesTheWaitServesCallsIntoItsApartment) {
  CResponseQueue queue;
  queue.SetDispatchMessages(true);
  std::atomic<bool> waitReturned{false};
  std::atomic<bool> ranDuringWait{false};
  std::thread waiting([&] {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    const DWORD self = GetCurrentThreadId();
    // The call files the response, as the communication sink's callbacks do.
    ApartmentCall call(self, [&] {
      ranDuringWait = !waitReturned;
      queue.Push(Response(L"A", L"<A/>"));
    });
    Request record = Waiter(L"A");
    EXPECT_EQ(CResponseQueue::WaitResponse, queue.Wait(record, INFINITE));
    waitReturned = true;
    EXPECT_EQ(L"<A/>", Text(record.GetResponse()));
    while (!call.Done()) Threading::PumpMessages();
    EXPECT_EQ(S_OK, call.Result());
    CoUninitialize();
  });
  waiting.join();
  EXPECT_TRUE(ranDuringWait);
}

// Posted the way calls into an apartment travel, once the wait has begun: a plain wait leaves the
// call in the queue until the thread looks at its queue again.
TEST(ResponseQueue, WithoutDispatchMessagesACallIntoTheApartmentWaitsUntilTheWaitEnds) {
  VirtualClock::Scope clock;
  CResponseQueue queue;
  std::atomic<DWORD> waitingId{0};
  std::atomic<bool> waitReturned{false};
  std::atomic<bool> ran{false};
  std::atomic<bool> ranDuringWait{false};
  std::thread waiting([&] {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    waitingId = GetCurrentThreadId();
    Request record = Waiter(L"A");
    EXPECT_EQ(CResponseQueue::WaitTimedOut, queue.Wait(record, 100));
    waitReturned = true;
    EXPECT_FALSE(ran);
    while (!ran) Threading::PumpMessages();
    CoUninitialize();
  });
  ASSERT_TRUE(VirtualClock::WaitForTimedWaiters(1));
  ASSERT_TRUE(platform::win32::PostCallToThread(
      waitingId,
      [&] {
        ranDuringWait = !waitReturned;
        ran = true;
      },
      [] {}));
  VirtualClock::Advance(100);
  waiting.join();
  EXPECT_FALSE(ranDuringWait);
}

// A message served while the wait pumps may run past the time-out and deliver the response in the
// same turn: the record holds it and the queue no longer does, so the wait answers the response.
TEST(ResponseQueue, AResponseDeliveredAsThePumpedWaitTimesOutIsNotLost) {
  VirtualClock::Scope clock;
  CResponseQueue queue;
  queue.SetDispatchMessages(true);
  std::atomic<bool> finished{false};
  std::thread waiting([&] {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ApartmentCall call(GetCurrentThreadId(), [&] {
      VirtualClock::Advance(150);
      queue.Push(Response(L"A", L"<A/>"));
    });
    Request record = Waiter(L"A");
    EXPECT_EQ(CResponseQueue::WaitResponse, queue.Wait(record, 100));
    EXPECT_EQ(L"<A/>", Text(record.GetResponse()));
    while (!call.Done()) Threading::PumpMessages();
    CoUninitialize();
    finished = true;
  });
  // A wait that does not pump would never see its time-out (the clock moves only inside the call)
  // and would hang here until ctest's time-out ends the test.
  waiting.join();
  EXPECT_TRUE(finished);
  EXPECT_EQ(kNothing, WaitNow(queue, L"A"));
}

TEST(ResponseQueue, PushesOnOneThreadReachTheWaitsOnAnotherInOrder) {
  constexpr int kCount = 200;
  for (const bool dispatch : {false, true}) {
    SCOPED_TRACE(dispatch ? "dispatching" : "plain");
    CResponseQueue queue;
    queue.SetDispatchMessages(dispatch);
    std::thread pusher([&] {
      for (int i = 0; i < kCount; ++i) queue.Push(Response(std::to_wstring(i), L"<R" + std::to_wstring(i) + L"/>"));
    });
    for (int i = 0; i < kCount; ++i) {
      Request record = Waiter(std::to_wstring(i));
      ASSERT_EQ(CResponseQueue::WaitResponse, queue.Wait(record, INFINITE)) << i;
      ASSERT_EQ(L"<R" + std::to_wstring(i) + L"/>", Text(record.GetResponse())) << i;
    }
    pusher.join();
    EXPECT_EQ(kNothing, WaitNow(queue, L""));
  }
}

}  // namespace
