/*
 * Tests thread creation, exit codes, suspension, ids, priorities and the last error of each
 * thread. Gate carries two events and the id seen by the new thread, so a test can hold a thread
 * at a known point and let it go on. A thread handle is signalled when its thread ends, and
 * waiting for it comes before reading what the thread left behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/win32/Windows.h"

namespace {

// Both events are manual-reset, so a signal given before the other side waits is not lost.
struct Gate {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD seenId = 0;
  ~Gate() {
    CloseHandle(go);
    CloseHandle(done);
  }
};

// Stores its id before it blocks, then stays alive until go is set; 42 becomes the exit code.
DWORD WINAPI WaitThenAnswer(LPVOID parameter) {
  auto* gate = static_cast<Gate*>(parameter);
  gate->seenId = GetCurrentThreadId();
  WaitForSingleObject(gate->go, INFINITE);
  SetEvent(gate->done);
  return 42;
}

// Does not wait for the gate, so it ends without help from the test.
unsigned __stdcall BeginThreadRoutine(void* parameter) {
  auto* gate = static_cast<Gate*>(parameter);
  gate->seenId = GetCurrentThreadId();
  return 0xBEEF;
}

TEST(Thread, HandleIsSignalledAtTheEndAndCarriesTheExitCode) {
  Gate gate;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, WaitThenAnswer, &gate, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  // Certain at this point, because the thread cannot pass the gate until go is set below.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  SetEvent(gate.go);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(gate.seenId, id);
  EXPECT_EQ(GetThreadId(thread), id);
  EXPECT_TRUE(CloseHandle(thread));
}

TEST(Thread, ClosingTheHandleLeavesTheThreadRunning) {
  Gate gate;
  HANDLE thread = CreateThread(nullptr, 0, WaitThenAnswer, &gate, 0, nullptr);
  ASSERT_TRUE(CloseHandle(thread));
  SetEvent(gate.go);
  // With the thread handle closed, this event is the sign that the thread ran on.
  EXPECT_EQ(WaitForSingleObject(gate.done, INFINITE), WAIT_OBJECT_0);
}

TEST(Thread, BeginThreadExReturnsAWaitableHandleAndTheId) {
  Gate gate;
  unsigned id = 0;
  uintptr_t value = _beginthreadex(nullptr, 0, BeginThreadRoutine, &gate, 0, &id);
  ASSERT_NE(value, 0u);
  HANDLE thread = reinterpret_cast<HANDLE>(value);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 0xBEEFu);
  EXPECT_EQ(gate.seenId, id);
  CloseHandle(thread);
  // Failure is reported as 0 here, so a missing routine must give 0.
  EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr), 0u);
}

TEST(Thread, ExitThreadUnwindsAndSetsTheCode) {
  // Static, because neither a member of a local struct nor a lambda without captures can use a
  // local variable of the test.
  static std::atomic<bool> destroyed;
  destroyed = false;
  struct Guard {
    ~Guard() { destroyed = true; }
  };
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        Guard guard;
        // Does not return, so the lambda needs no return statement. The guard is destroyed only if
        // ending the thread unwinds its stack.
        _endthreadex(7);
      },
      nullptr, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(destroyed);
  CloseHandle(thread);
}

TEST(Thread, CreatedSuspendedRunsOnlyAfterResume) {
  Gate gate;
  // The gate is open beforehand, so nothing but the suspension can hold the thread back.
  SetEvent(gate.go);
  HANDLE thread = CreateThread(nullptr, 0, WaitThenAnswer, &gate, CREATE_SUSPENDED, nullptr);
  EXPECT_EQ(WaitForSingleObject(gate.done, 20), WAIT_TIMEOUT);
  // The answer is the suspend count before the call: 1 here, and 0 for the finished thread below.
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ResumeThread(thread), 0u);
  CloseHandle(thread);
}

TEST(Thread, IdsAreStableNonZeroAndDistinct) {
  DWORD mine = GetCurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(GetCurrentThreadId(), mine);
  std::set<DWORD> ids{mine};
  for (int i = 0; i < 4; ++i) {
    DWORD first = 0, second = 0;
    std::thread([&] {
      first = GetCurrentThreadId();
      second = GetCurrentThreadId();
    }).join();
    EXPECT_EQ(first, second);
    // Each thread has ended before the next starts, so this also demands that the id of an ended
    // thread is not handed out again.
    EXPECT_TRUE(ids.insert(first).second) << "id reused";
  }
}

TEST(Thread, CurrentThreadPseudoHandleStandsForTheCaller) {
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
  EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 99));
  // Later tests run on this same thread, so the normal priority is put back.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

TEST(LastError, IsKeptPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  // Starts at 1 so that the 0 expected below must have been read in the new thread.
  DWORD seenByOther = 1;
  std::thread([&] {
    seenByOther = GetLastError();
    SetLastError(ERROR_SHARING_VIOLATION);
  }).join();
  EXPECT_EQ(seenByOther, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
