/*
 * Tests critical sections, events, mutexes, semaphores, multiple waits, named objects, handle
 * lifetime and the interlocked functions. A wait with timeout 0 serves as a probe: it tells
 * whether an object is signalled, but it also takes an auto-reset event, a mutex or a semaphore
 * count, so the order of the probes matters. Tests of real blocking start a second thread. Where a
 * timeout must run out, or waiters must be in place first, the test installs a virtual clock,
 * waits until the timed waiters are counted and then pulses or advances.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/win32/VirtualClock.h"
#include "platform/win32/Windows.h"

namespace {

// Closes the collected handles when the test ends, also when a failed ASSERT returns early. A
// handle added here must not be closed by the test itself.
struct Handles {
  std::vector<HANDLE> list;
  ~Handles() {
    for (HANDLE h : list) CloseHandle(h);
  }
  // Returns the handle so that a creation call can be wrapped in place.
  HANDLE Add(HANDLE h) {
    list.push_back(h);
    return h;
  }
};

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));  // same thread again
  bool otherGotIt = true;
  // The attempt needs another thread, since the owner would simply enter again. Joining first
  // makes the result ready to read.
  std::thread([&] { otherGotIt = TryEnterCriticalSection(&section) != FALSE; }).join();
  EXPECT_FALSE(otherGotIt);
  // The section was entered twice, so this drops the count from 2 to 1 and others stay locked out.
  LeaveCriticalSection(&section);
  std::thread([&] { otherGotIt = TryEnterCriticalSection(&section) != FALSE; }).join();
  EXPECT_FALSE(otherGotIt) << "still held once";
  LeaveCriticalSection(&section);
  std::thread([&] {
    otherGotIt = TryEnterCriticalSection(&section) != FALSE;
    // The thread that entered must also leave, or the section would still be held when it is
    // deleted.
    if (otherGotIt) LeaveCriticalSection(&section);
  }).join();
  EXPECT_TRUE(otherGotIt);
  DeleteCriticalSection(&section);
}

TEST(CriticalSection, SerializesIncrements) {
  CRITICAL_SECTION section;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&section, 4000));
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        EnterCriticalSection(&section);
        // A plain long, so increments would get lost without the section; 4 threads times 20000
        // rounds must give exactly 80000.
        ++counter;
        LeaveCriticalSection(&section);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  DeleteCriticalSection(&section);
}

TEST(Event, AutoResetWakesOneWaitAndManualResetStaysSet) {
  Handles h;
  // The second argument chooses manual reset and the third the initial state: this event resets
  // itself and starts signalled.
  HANDLE autoEvent = h.Add(CreateEventW(nullptr, FALSE, TRUE, nullptr));
  HANDLE manualEvent = h.Add(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT) << "consumed by the first wait";
  EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(manualEvent));
  EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_TIMEOUT);
}

TEST(Event, SetWakesABlockedWaiter) {
  Handles h;
  HANDLE event = h.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  DWORD result = 0;
  std::thread waiter([&] { result = WaitForSingleObject(event, INFINITE); });
  // It does not matter whether the waiter blocks before or after this call, because an auto-reset
  // event stays set until one wait takes it.
  SetEvent(event);
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "the waiter consumed the signal";
}

TEST(Event, PulseReleasesCurrentWaitersAndLeavesEventClear) {
  // On the virtual clock the timeouts below cannot run out while the threads are still starting.
  platform::VirtualClock::Scope clock(1000);
  Handles h;
  HANDLE manual = h.Add(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      // The timeout is finite so that the thread is counted by WaitForTimedWaiters.
      if (WaitForSingleObject(manual, 60000) == WAIT_OBJECT_0) ++released;
    });
  // A pulse reaches only threads that are already waiting, so all three must be in place before
  // it.
  ASSERT_TRUE(platform::VirtualClock::WaitForTimedWaiters(3));
  ASSERT_TRUE(PulseEvent(manual));
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released, 3);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  HANDLE autoEvent = h.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  released = 0;
  // The joined threads must be dropped, or the later loop would join them a second time.
  waiters.clear();
  for (int i = 0; i < 2; ++i)
    waiters.emplace_back([&] {
      if (WaitForSingleObject(autoEvent, 5000) == WAIT_OBJECT_0) ++released;
    });
  ASSERT_TRUE(platform::VirtualClock::WaitForTimedWaiters(2));
  ASSERT_TRUE(PulseEvent(autoEvent));
  // The pulse frees one of the two waiters; moving the clock to the deadline lets the other return
  // with WAIT_TIMEOUT, so that both can be joined.
  platform::VirtualClock::Advance(5000);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released, 1) << "an auto-reset pulse releases one waiter";
}

TEST(WaitForMultipleObjects, WaitAnyAnswersLowestSignalledIndexAndTakesOnlyThatOne) {
  struct Case {
    std::vector<int> signalled;
    DWORD expected;
  };
  // The last case sets event 2 before event 1 and still expects 1: the index decides, not the
  // order of signalling.
  const Case cases[] = {{{0}, 0}, {{2}, 2}, {{1, 2}, 1}, {{0, 1, 2}, 0}, {{2, 1}, 1}};
  for (const Case& c : cases) {
    Handles h;
    HANDLE events[3];
    for (HANDLE& e : events) e = h.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    for (int i : c.signalled) SetEvent(events[i]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + c.expected);
    // For {1, 2} the wait answers 1, so event 1 must now be clear while event 2 is still set.
    for (int i : c.signalled) {
      DWORD expectedState = static_cast<DWORD>(i) == c.expected ? WAIT_TIMEOUT : WAIT_OBJECT_0;
      EXPECT_EQ(WaitForSingleObject(events[i], 0), expectedState) << "event " << i;
    }
  }
}

TEST(WaitForMultipleObjects, WaitAllTakesEveryObjectOnlyWhenAllAreSignalled) {
  Handles h;
  HANDLE events[2] = {h.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
                      h.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr))};
  SetEvent(events[0]);
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_TIMEOUT);
  // This probe takes the signal of event 0, which is why it is set again further down.
  EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0) << "a failed wait-all takes nothing";

  DWORD result = 0;
  std::thread waiter([&] { result = WaitForMultipleObjects(2, events, TRUE, INFINITE); });
  SetEvent(events[0]);
  SetEvent(events[1]);
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  // A wait for any of them would succeed if just one event had stayed signalled.
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT) << "both were taken";
}

TEST(WaitForMultipleObjects, TimesOutOnTheVirtualClockOnlyWhenTheDeadlinePasses) {
  platform::VirtualClock::Scope clock(5000);
  Handles h;
  HANDLE events[2] = {h.Add(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
                      h.Add(CreateEventW(nullptr, TRUE, FALSE, nullptr))};
  DWORD result = 0;
  ULONGLONG wokeAt = 0;
  std::thread waiter([&] {
    // The wait starts at 5000, so its deadline is 5250.
    result = WaitForMultipleObjects(2, events, FALSE, 250);
    wokeAt = GetTickCount64();
  });
  // Without this the clock could move before the wait begins; a wait started after the first step
  // would have its deadline at 5499 and never end here.
  ASSERT_TRUE(platform::VirtualClock::WaitForTimedWaiters(1));
  platform::VirtualClock::Advance(249);
  EXPECT_EQ(platform::VirtualClock::TimedWaiterCount(), 1u) << "still waiting 1 ms before the deadline";
  platform::VirtualClock::Advance(1);
  waiter.join();
  EXPECT_EQ(result, WAIT_TIMEOUT);
  EXPECT_EQ(wokeAt, 5250u);
}

TEST(WaitForMultipleObjects, BadHandlesFailWithInvalidHandle) {
  Handles h;
  HANDLE good = h.Add(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  // Closed at once and kept out of the Handles list, which would close it a second time.
  HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(closed);
  const HANDLE bad[] = {nullptr, closed, INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(0x12345)};
  for (HANDLE b : bad) {
    // Clears the code so that the value read afterwards must come from this wait.
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The signalled event stands first, so the wait must check every handle before it answers for
    // one of them. Manual reset keeps it signalled through the whole loop.
    HANDLE pair[2] = {good, b};
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, 0), WAIT_FAILED) << "even when another is signalled";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  EXPECT_FALSE(CloseHandle(closed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  HANDLE twice[2] = {good, good};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED) << "wait-all on one handle twice";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
}

TEST(Mutex, IsReentrantForItsOwnerAndReleasedByItOnly) {
  Handles h;
  // The second argument makes this thread the owner from the start, with a count of 1.
  HANDLE mutex = h.Add(CreateMutexW(nullptr, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // owner again: count 2
  DWORD otherResult = 0, otherError = 0;
  BOOL otherRelease = TRUE;
  std::thread([&] {
    otherResult = WaitForSingleObject(mutex, 0);
    otherRelease = ReleaseMutex(mutex);
    // Read on the same thread as the failed release, because the last error is kept per thread.
    otherError = GetLastError();
  }).join();
  EXPECT_EQ(otherResult, WAIT_TIMEOUT);
  EXPECT_FALSE(otherRelease);
  EXPECT_EQ(otherError, static_cast<DWORD>(ERROR_NOT_OWNER));

  // The count goes from 2 to 1 here and to 0 with the next release, so the third one fails.
  EXPECT_TRUE(ReleaseMutex(mutex));
  std::thread([&] { otherResult = WaitForSingleObject(mutex, 0); }).join();
  EXPECT_EQ(otherResult, WAIT_TIMEOUT) << "owned once more";
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex)) << "released more often than taken";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
}

TEST(Mutex, TimedWaitOnAnOwnedMutexTimesOut) {
  platform::VirtualClock::Scope clock;
  Handles h;
  HANDLE mutex = h.Add(CreateMutexW(nullptr, TRUE, nullptr));
  DWORD result = 0;
  std::thread waiter([&] { result = WaitForSingleObject(mutex, 100); });
  // The waiter must be registered before the clock moves, or its 100 ms would start after the step
  // and never run out.
  ASSERT_TRUE(platform::VirtualClock::WaitForTimedWaiters(1));
  platform::VirtualClock::Advance(100);
  waiter.join();
  EXPECT_EQ(result, WAIT_TIMEOUT);
  ReleaseMutex(mutex);
}

TEST(Mutex, OwnerEndingWithoutReleaseAbandonsIt) {
  Handles h;
  HANDLE mutex = h.Add(CreateMutexW(nullptr, FALSE, nullptr));
  HANDLE other = h.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  // The thread ends while it owns the mutex, which abandons it.
  std::thread([&] { ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); }).join();

  HANDLE both[2] = {other, mutex};
  // The mutex has index 1 in the array, hence the + 1. An abandoned result still makes the caller
  // the owner.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 1000), WAIT_ABANDONED_0 + 1);
  // The new owner holds it normally from now on.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  // Two releases match the two successful waits. The wait after them answers WAIT_OBJECT_0, as
  // abandonment is reported just once.
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST(Mutex, ThreadEndingWhileOthersWaitHandsItOverAbandoned) {
  Handles h;
  HANDLE mutex = h.Add(CreateMutexW(nullptr, FALSE, nullptr));
  HANDLE taken = h.Add(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE finish = h.Add(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread owner([&] {
    WaitForSingleObject(mutex, INFINITE);
    SetEvent(taken);
    WaitForSingleObject(finish, INFINITE);
  });
  // Makes sure the owner has the mutex before the waiter starts; otherwise the waiter could take
  // it first and see no abandonment.
  WaitForSingleObject(taken, INFINITE);
  DWORD result = 0;
  std::thread waiter([&] {
    result = WaitForSingleObject(mutex, INFINITE);
    // An abandoned wait gives ownership, so the thread releases the mutex before it ends and does
    // not abandon it again.
    if (result == WAIT_ABANDONED) ReleaseMutex(mutex);
  });
  SetEvent(finish);
  owner.join();
  waiter.join();
  EXPECT_EQ(result, WAIT_ABANDONED);
}

TEST(Semaphore, CountsDownAndRefusesReleaseBeyondMaximum) {
  Handles h;
  // Starts at 2 with a maximum of 3, so two waits succeed and the third finds 0.
  HANDLE semaphore = h.Add(CreateSemaphoreW(nullptr, 2, 3, nullptr));
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  // Going from 0 to 3 just reaches the maximum; one more would make 4 and is refused.
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 3, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  // An initial count above the maximum creates nothing.
  EXPECT_EQ(CreateSemaphoreW(nullptr, 4, 3, nullptr), nullptr);
}

TEST(NamedObjects, SecondCreateOpensTheSameObject) {
  Handles h;
  HANDLE first = h.Add(CreateEventW(nullptr, TRUE, FALSE, L"win32-test-event"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE second = h.Add(CreateEventW(nullptr, TRUE, FALSE, L"win32-test-event"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_NE(second, nullptr);
  // Two different handles refer to one object, so the signal set through the first is seen through
  // the second.
  EXPECT_NE(first, second);
  SetEvent(first);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  HANDLE opened = h.Add(OpenEventW(EVENT_ALL_ACCESS, FALSE, L"win32-test-event"));
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
  // Events and mutexes share one set of names, so a name in use by another kind cannot be created.
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, L"win32-test-event"), nullptr) << "the name holds an event";
  EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, L"win32-test-missing"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Handles, ObjectOutlivesAClosedHandleWhileAnotherRefersToIt) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE copy = nullptr;
  // DUPLICATE_SAME_ACCESS copies the access rights of the source, so the 0 passed as access is
  // ignored.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  ASSERT_TRUE(CloseHandle(event));
  // The closed handle value is dead although the event lives on through the copy.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
  EXPECT_TRUE(SetEvent(copy));
  EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(copy));
}

TEST(Interlocked, OperationsAnswerTheDocumentedValues) {
  LONG value = 5;
  // Increment and decrement answer the new value, while the exchange forms answer the old one.
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
  EXPECT_EQ(value, 12);
  // The arguments are target, new value, comparand: 12 is not 7, so the value stays.
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 7), 12) << "no exchange when the comparand differs";
  EXPECT_EQ(value, 12);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 12), 12);
  EXPECT_EQ(value, 1);
  ULONG count = 0xFFFFFFFFu;
  // The unsigned form wraps from the largest value to 0.
  EXPECT_EQ(InterlockedIncrement(&count), 0u);
  int a = 0, b = 0;
  PVOID pointer = &a;
  EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &b, &a), &a);
  EXPECT_EQ(pointer, &b);
  EXPECT_EQ(InterlockedExchangePointer(&pointer, nullptr), &b);
  // Too large for 32 bits, so a truncated operation would show.
  LONG64 big = 1LL << 40;
  EXPECT_EQ(InterlockedIncrement64(&big), (1LL << 40) + 1);

  LONG shared = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) InterlockedIncrement(&shared);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared, 40000);
}

}  // namespace
