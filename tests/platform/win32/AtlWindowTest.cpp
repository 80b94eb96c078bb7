/*
 * Runs ATL::CWindowImpl on message-only windows and checks which procedure answers a message and
 * when an object may go away. TestWindow's handlers append to g_log, and the tests compare it with
 * the expected order of handlers, destruction and final message. SuperWindow and Hook place
 * BaseProc behind their message maps, once as superclass and once as the subclassed procedure, and
 * g_baseSeen records what gets through to it. Both logs are shared by the whole program, so they
 * are emptied before the part that is compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/AtlWindow.h"
#include "platform/win32/Windows.h"

namespace {

// These offsets stay clear of WM_APP + 10 to 19, which the range handler of TestWindow takes.
constexpr UINT kClose = WM_APP + 99;     // the window closes itself
constexpr UINT kDestroyNow = WM_APP + 98;  // the window destroys itself and goes on
constexpr UINT kNested = WM_APP + 97;     // sends kClose to itself, then goes on

// Lives outside the window object, so it can still be read after the object has deleted itself.
std::vector<std::string> g_log;

// A message window as the system builds one: a map, a self-close, and a final message that
// deletes the object.
class TestWindow : public ATL::CWindowImpl<TestWindow, ATL::CWindow, ATL::CWinTraits<0, 0>> {
 public:
  // A non-null pointer also makes OnFinalMessage delete the object, so pass one only for an object
  // made with new. A window on the stack keeps the null default.
  explicit TestWindow(bool* deleted = nullptr) : deleted_(deleted) {}
  ~TestWindow() override {
    if (deleted_) *deleted_ = true;
  }

  // Entries before ALT_MSG_MAP form map 0, which serves the window's own messages. WM_APP + 1
  // stands in map 1 alone and is reached only when that map number is asked for.
  BEGIN_MSG_MAP(TestWindow)
    MESSAGE_HANDLER(WM_APP, OnApp)
    MESSAGE_HANDLER(kClose, OnClose)
    MESSAGE_HANDLER(kDestroyNow, OnDestroyNow)
    MESSAGE_HANDLER(kNested, OnNested)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_RANGE_HANDLER(WM_APP + 10, WM_APP + 19, OnRange)
  ALT_MSG_MAP(1)
    MESSAGE_HANDLER(WM_APP + 1, OnApp)
  END_MSG_MAP()

  LRESULT OnApp(UINT message, WPARAM wParam, LPARAM, BOOL& handled) {
    // Inside a dispatch this is the message being handled; the suffix in the log shows that it
    // matches.
    const ATL::_ATL_MSG* current = GetCurrentMessage();
    g_log.push_back("app " + std::to_string(wParam) + (current && current->message == message ? " current" : ""));
    // Clearing the flag discards the 5 below: the sender gets the default procedure's result, 0.
    if (wParam == 0) handled = FALSE;  // left to the default procedure
    return 5;
  }
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&) {
    g_log.push_back("close");
    SendMessage(WM_CLOSE);  // not in the map: the default procedure destroys the window
    // The window is already destroyed here, but the handle is cleared only when the outermost
    // message has returned.
    g_log.push_back(std::string("after close, handle ") + (m_hWnd ? "kept" : "empty"));
    return 1;
  }
  LRESULT OnDestroyNow(UINT, WPARAM, LPARAM, BOOL&) {
    ::DestroyWindow(m_hWnd);
    // DestroyWindow sends WM_DESTROY before it returns, so "destroy" is logged first. The object
    // must still exist here, because its final message would delete it.
    g_log.push_back("still running");
    return 2;
  }
  LRESULT OnNested(UINT, WPARAM, LPARAM, BOOL&) {
    // Destroys the window two sends deep, while this handler is still on the stack and about to
    // use the object again.
    SendMessage(kClose);
    g_log.push_back("outer done");
    return 3;
  }
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    g_log.push_back("destroy");
    // Only logged here; the default processing of WM_DESTROY still takes place.
    handled = FALSE;
    return 0;
  }
  LRESULT OnRange(UINT message, WPARAM, LPARAM, BOOL&) {
    g_log.push_back("range " + std::to_string(message - WM_APP));
    return 0;
  }
  void OnFinalMessage(HWND hWnd) override {
    // "gone" needs a real handle whose window no longer exists, so a final message that comes too
    // early shows up as "?".
    g_log.push_back(std::string("final ") + (hWnd && !::IsWindow(hWnd) ? "gone" : "?"));
    // Must stay the last statement, since no member may be touched after it.
    if (deleted_) delete this;
  }

 private:
  bool* deleted_;
};

class AtlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { g_log.clear(); }
};

TEST_F(AtlWindowTest, MessageMapHandlesMapZeroAndLeavesTheRestToTheDefault) {
  TestWindow window;
  ASSERT_NE(window.Create(HWND_MESSAGE), nullptr);
  EXPECT_EQ(window.SendMessage(WM_APP, 3), 5);
  EXPECT_EQ(window.SendMessage(WM_APP, 0), 0) << "unhandled: the default procedure answers";
  EXPECT_EQ(window.SendMessage(WM_APP + 1, 4), 0) << "only map 0 is used for the window";
  window.SendMessage(WM_APP + 12);
  EXPECT_TRUE(window.SetWindowText(L"text"));
  wchar_t text[8] = {};
  window.GetWindowText(text, 8);
  EXPECT_EQ(std::wstring(text), L"text");
  // The unhandled WM_APP + 1 with 4 left no entry. The comparison comes before the direct map call
  // below, which logs one more line.
  EXPECT_EQ(g_log, (std::vector<std::string>{"app 3 current", "app 0 current", "range 12"}));
  EXPECT_EQ(window.GetCurrentMessage(), nullptr) << "no message outside a handler";
  LRESULT result = 0;
  // Calls map 1 by hand, past the window procedure, so OnApp answers although the window itself
  // never uses that map.
  EXPECT_TRUE(window.ProcessWindowMessage(window, WM_APP + 1, 8, 0, result, 1));
  EXPECT_EQ(result, 5);
  window.DestroyWindow();
  EXPECT_EQ(window.m_hWnd, nullptr);
}

TEST_F(AtlWindowTest, SelfCloseDestroysOnceAndTheFinalMessageDeletesTheObject) {
  bool deleted = false;
  auto* window = new TestWindow(&deleted);
  HWND hWnd = window->Create(HWND_MESSAGE);
  ASSERT_NE(hWnd, nullptr);
  // Posted, not sent, so that kClose is the outermost message when the loop dispatches it.
  ASSERT_TRUE(PostMessageW(hWnd, kClose, 0, 0));
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  // From here on the object is deleted: only the copied handle and the flag on the stack may be
  // used.
  EXPECT_EQ(g_log, (std::vector<std::string>{"close", "destroy", "after close, handle kept", "final gone"}));
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(IsWindow(hWnd));
}

TEST_F(AtlWindowTest, FinalMessageWaitsForTheOutermostMessage) {
  struct Case {
    UINT message;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {kDestroyNow, {"destroy", "still running", "final gone"}},
      {kNested, {"close", "destroy", "after close, handle kept", "outer done", "final gone"}},
  };
  for (const Case& c : cases) {
    // The fixture clears the log once per test, but this test runs two cases.
    g_log.clear();
    bool deleted = false;
    auto* window = new TestWindow(&deleted);
    HWND hWnd = window->Create(HWND_MESSAGE);
    SendMessageW(hWnd, c.message, 0, 0);
    EXPECT_EQ(g_log, c.log);
    EXPECT_TRUE(deleted);
  }
}

// The window-procedure chain: a class of its own as the superclass, and a procedure of the
// derived class installed through the virtual GetWindowProc.
std::vector<UINT> g_baseSeen;
LRESULT CALLBACK BaseProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Leaves out the system's creation messages, so the recorded list holds just the test's own
  // messages and the end of the window.
  if (message >= WM_APP || message == WM_NCDESTROY) g_baseSeen.push_back(message);
  // The 55 proves that this procedure answered, since the default procedure would give 0.
  return message == WM_APP + 5 ? 55 : DefWindowProcW(hWnd, message, wParam, lParam);
}

class SuperWindow : public ATL::CWindowImpl<SuperWindow> {
 public:
  // The new class is built from the registered AtlWindowTest.Base, so that class must exist before
  // the first Create.
  DECLARE_WND_SUPERCLASS(L"AtlWindowTest.Super", L"AtlWindowTest.Base")
  BEGIN_MSG_MAP(SuperWindow)
    MESSAGE_HANDLER(WM_APP + 6, OnSix)
  END_MSG_MAP()
  LRESULT OnSix(UINT, WPARAM, LPARAM, BOOL&) { return 66; }

  WNDPROC GetWindowProc() override { return CountingProc; }
  static LRESULT CALLBACK CountingProc(HWND self, UINT message, WPARAM wParam, LPARAM lParam) {
    // The first argument carries the object's pointer in place of a window handle. It is cast to
    // the ATL base first and then down to the derived class.
    ++static_cast<SuperWindow*>(reinterpret_cast<ATL::CWindowImplBaseT<>*>(self))->counted;
    // Without this call neither the map nor the superclass procedure would see the message.
    return WindowProc(self, message, wParam, lParam);
  }
  int counted = 0;
};

TEST_F(AtlWindowTest, SuperclassProcedureGetsTheUnhandledMessagesThroughTheOverriddenProcedure) {
  // Both classes stay registered for the process, as ATL keeps the classes it registers; the
  // superclass's cached class information then stays valid when the case runs again.
  static const ATOM base = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = BaseProc;
    wc.lpszClassName = L"AtlWindowTest.Base";
    return RegisterClassExW(&wc);
  }();
  ASSERT_NE(base, 0);
  g_baseSeen.clear();
  SuperWindow window;
  HWND hWnd = window.Create(HWND_MESSAGE);
  ASSERT_NE(hWnd, nullptr);
  EXPECT_EQ(window.m_pfnSuperWindowProc, &BaseProc);
  EXPECT_EQ(window.SendMessage(WM_APP + 6), 66);
  EXPECT_EQ(window.SendMessage(WM_APP + 5), 55);
  // Two messages were sent, and others during creation may add to the count, hence a lower bound.
  const int counted = window.counted;
  EXPECT_GE(counted, 2) << "every message went through the overridden procedure";
  window.DestroyWindow();
  // WM_APP + 6 is absent because the map answered it.
  EXPECT_EQ(g_baseSeen, (std::vector<UINT>{WM_APP + 5, WM_NCDESTROY}));
  EXPECT_EQ(window.m_hWnd, nullptr);
}

class Hook : public ATL::CWindowImpl<Hook> {
 public:
  BEGIN_MSG_MAP(Hook)
    MESSAGE_HANDLER(WM_APP + 7, OnSeven)
  END_MSG_MAP()
  LRESULT OnSeven(UINT, WPARAM, LPARAM, BOOL&) { return 77; }
};

TEST_F(AtlWindowTest, SubclassingAnExistingWindowAndGivingItBack) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = BaseProc;
  wc.lpszClassName = L"AtlWindowTest.Plain";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND plain = CreateWindowExW(0, L"AtlWindowTest.Plain", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  g_baseSeen.clear();
  Hook hook;
  // Puts the map in front of BaseProc and keeps BaseProc for whatever the map does not handle.
  ASSERT_TRUE(hook.SubclassWindow(plain));
  EXPECT_EQ(SendMessageW(plain, WM_APP + 7, 0, 0), 77);
  EXPECT_EQ(SendMessageW(plain, WM_APP + 5, 0, 0), 55) << "the original procedure gets the rest";
  EXPECT_EQ(hook.UnsubclassWindow(), plain);
  EXPECT_EQ(SendMessageW(plain, WM_APP + 7, 0, 0), 0) << "no longer hooked";
  EXPECT_EQ(GetWindowLongPtrW(plain, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&BaseProc));
  // The window goes first, as a class with a live window cannot be unregistered. Unregistering
  // lets the test register the name again when it is repeated.
  DestroyWindow(plain);
  UnregisterClassW(L"AtlWindowTest.Plain", nullptr);
}

}  // namespace
