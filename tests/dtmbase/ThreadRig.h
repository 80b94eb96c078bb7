// Helpers for tests of threads that wait and pump: a platform event, a hidden window that records
// the messages posted to it, and a driver of the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/AtlWindow.h"
#include "platform/win32/VirtualClock.h"
#include "platform/win32/Windows.h"

// A platform event (manual reset unless asked otherwise), closed with the object.
class TestEvent {
 public:
  explicit TestEvent(bool manualReset = true) : m_Handle(CreateEventW(nullptr, manualReset, FALSE, nullptr)) {}
  ~TestEvent() { CloseHandle(m_Handle); }
  TestEvent(const TestEvent&) = delete;
  TestEvent& operator=(const TestEvent&) = delete;

  void Set() { SetEvent(m_Handle); }
  // Waits without a time-out; a test that never gets its signal is ended by the test runner.
  void Wait() { WaitForSingleObject(m_Handle, INFINITE); }
  bool IsSet() { return WaitForSingleObject(m_Handle, 0) == WAIT_OBJECT_0; }
  HANDLE Handle() const { return m_Handle; }

 private:
  HANDLE m_Handle;
};

// A hidden window of the creating thread. It takes the messages posted through Post (marked by
// their wParam), records their numbers in the order of handling and runs the callback for each.
class RecordingWindow : public ATL::CWindowImpl<RecordingWindow, ATL::CWindow, ATL::CWinTraits<0, 0>> {
 public:
  static constexpr WPARAM kMark = 0x5A5A;

  explicit RecordingWindow(std::function<void(UINT)> onMessage = {}) : m_OnMessage(std::move(onMessage)) {
    Create(nullptr);
  }
  ~RecordingWindow() override {
    if (m_hWnd) DestroyWindow();
  }

  BOOL ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result, DWORD mapId) override {
    if (mapId != 0 || wParam != kMark) return FALSE;
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Messages.push_back(message);
    }
    if (m_OnMessage) m_OnMessage(message);
    result = 0;
    return TRUE;
  }

  // Callable from any thread.
  bool Post(UINT message) { return ::PostMessageW(m_hWnd, message, kMark, 0) != FALSE; }
  std::vector<UINT> Messages() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Messages;
  }

 private:
  std::function<void(UINT)> m_OnMessage;
  std::mutex m_Lock;
  std::vector<UINT> m_Messages;
};

// Runs work on a thread of its own while the virtual clock stands still, and moves the clock on
// by step ms each time that thread waits for time, until the work returns. beforeStep sees the
// time elapsed so far before each step. Answers the time elapsed when the work returned. The
// virtual clock must be enabled; no other thread may wait for time meanwhile.
inline ULONGLONG RunOnVirtualClock(const std::function<void()>& work, ULONGLONG step = 10,
                                   const std::function<void(ULONGLONG)>& beforeStep = {}) {
  const ULONGLONG start = platform::VirtualClock::Now();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  for (;;) {
    while (!done && platform::VirtualClock::TimedWaiterCount() == 0) std::this_thread::yield();
    if (done) break;
    if (beforeStep) beforeStep(platform::VirtualClock::Now() - start);
    platform::VirtualClock::Advance(step);
  }
  worker.join();
  return platform::VirtualClock::Now() - start;
}

// Spins (yielding) until the condition holds.
inline void SpinUntil(const std::function<bool()>& condition) {
  while (!condition()) std::this_thread::yield();
}
