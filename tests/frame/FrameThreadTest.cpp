// The frame thread: an apartment of its own whose message loop serves both the work a test hands
// it and the window messages of windows made on it (a DTM's hidden message window).
#include <atomic>
#include <stdexcept>
#include <thread>

#include "FrameTestSupport.h"
#include "platform/com/ComInitialization.h"
#include "platform/win32/Messages.h"
#include "platform/win32/Synchronization.h"
#include "platform/win32/Window.h"

namespace {

std::atomic<DWORD> g_procThread{0};
HANDLE g_handled = nullptr;

LRESULT CALLBACK NoteProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP + 1) {
    g_procThread = GetCurrentThreadId();
    SetEvent(g_handled);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(FrameTest, TheFrameThreadIsASingleThreadedApartment) {
  platform::ApartmentKind kind = platform::ApartmentKind::None;
  DWORD thread = 0;
  frame_->RunOnFrameThread([&] {
    kind = platform::CurrentApartmentKind();
    thread = GetCurrentThreadId();
    // Work handed over from the frame thread itself runs at once.
    frame_->RunOnFrameThread([&] { EXPECT_EQ(GetCurrentThreadId(), thread); });
  });
  EXPECT_EQ(kind, platform::ApartmentKind::SingleThreaded);
  EXPECT_EQ(thread, frame_->FrameThreadId());
  EXPECT_NE(thread, GetCurrentThreadId());
}

TEST_F(FrameTest, AFailureOfTheWorkReachesTheCaller) {
  EXPECT_THROW(frame_->RunOnFrameThread([] { throw std::runtime_error("no"); }), std::runtime_error);
  bool ran = false;
  frame_->RunOnFrameThread([&] { ran = true; });
  EXPECT_TRUE(ran) << "the thread goes on after a failure";
}

TEST_F(FrameTest, ServesTheMessagesOfWindowsMadeOnTheFrameThread) {
  g_handled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND window = nullptr;
  frame_->RunOnFrameThread([&] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &NoteProc;
    wc.lpszClassName = L"FrameThreadTestWindow";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, L"FrameThreadTestWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  });
  ASSERT_NE(window, nullptr);
  // Posted from here, handled there by the frame's loop.
  ASSERT_TRUE(PostMessageW(window, WM_APP + 1, 0, 0));
  EXPECT_EQ(WaitForSingleObject(g_handled, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(g_procThread, frame_->FrameThreadId());
  frame_->RunOnFrameThread([&] {
    DestroyWindow(window);
    UnregisterClassW(L"FrameThreadTestWindow", nullptr);
  });
  CloseHandle(g_handled);
}

LRESULT CALLBACK AnswerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP + 2) return static_cast<LRESULT>(GetCurrentThreadId());
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(FrameTest, ACallerInAnApartmentIsServedWhileItWaitsForTheFrame) {
  DWORD caller = 0;
  LRESULT answeredOn = 0;
  std::thread apartment([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    caller = GetCurrentThreadId();
    WNDCLASSW wc{};
    wc.lpfnWndProc = &AnswerProc;
    wc.lpszClassName = L"FrameCallerWindow";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, L"FrameCallerWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // The frame's work calls back into the waiting caller's apartment.
    frame_->RunOnFrameThread([&] { answeredOn = SendMessageW(window, WM_APP + 2, 0, 0); });
    DestroyWindow(window);
    UnregisterClassW(L"FrameCallerWindow", nullptr);
    CoUninitialize();
  });
  apartment.join();
  EXPECT_EQ(static_cast<DWORD>(answeredOn), caller);
}

}  // namespace
