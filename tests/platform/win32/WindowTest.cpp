/*
 * Checks how windows are registered, created, destroyed and given data, mostly by the messages
 * they receive. One window procedure writes creation and destruction messages to a shared log, and
 * the tests compare that log with the expected sequence. Two more globals decide how the procedure
 * answers the creation messages, so a test can make creation fail at either step. The fixture
 * registers the window class once for the suite and resets the globals before each test. A test
 * interested only in later messages clears the log after making its windows.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/win32/Windows.h"

namespace {

// Shared without a lock. The one test that writes it from a second thread joins that thread before
// reading.
std::vector<std::wstring> g_log;
// The answer to WM_CREATE: 0 lets creation go on, -1 makes CreateWindowExW destroy the window and
// return null.
LRESULT g_createAnswer = 0;
// The answer to WM_NCCREATE: FALSE ends the creation before WM_CREATE is sent.
BOOL g_ncCreateAnswer = TRUE;

std::wstring Name(HWND hWnd) {
  // A "?" in the log means that the call left the buffer untouched. Names longer than 63
  // characters would be cut.
  wchar_t text[64] = L"?";
  // The text is read directly: during WM_NCDESTROY a window is on its way out.
  GetWindowTextW(hWnd, text, 64);
  return text;
}

LRESULT CALLBACK LoggingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      // The name comes from the creation data because the window has no text until the default
      // procedure has handled this message. It must not be null, since it is appended as a string.
      g_log.push_back(std::wstring(L"nccreate ") + create->lpszName);
      // The default procedure stores the window text that Name reads from WM_CREATE on. Its answer
      // is dropped, so that g_ncCreateAnswer alone decides.
      DefWindowProcW(hWnd, message, wParam, lParam);
      return g_ncCreateAnswer;
    }
    case WM_CREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      // The creation parameter is logged as a number: a pointer made from 42 gives "create x 42",
      // and a null one gives 0.
      g_log.push_back(L"create " + Name(hWnd) + L" " + std::to_wstring(reinterpret_cast<uintptr_t>(create->lpCreateParams)));
      return g_createAnswer;
    }
    case WM_DESTROY:
      // Records whether the handle still counts as a window while the message is being handled,
      // not only after DestroyWindow returns.
      g_log.push_back(L"destroy " + Name(hWnd) + (IsWindow(hWnd) ? L" live" : L" gone"));
      return 0;
    case WM_NCDESTROY:
      g_log.push_back(L"ncdestroy " + Name(hWnd) + (IsWindow(hWnd) ? L" live" : L" gone"));
      return 0;
    // WM_CLOSE has no case here, so the nested call reaches DefWindowProcW, which destroys the
    // window. Both destroy entries are thus logged before the "after close" one, and from there on
    // the handle may only be tested, not asked for its name.
    case WM_APP + 1:
      // Closes itself from inside a message: destroyed at once, synchronously.
      SendMessageW(hWnd, WM_CLOSE, 0, 0);
      g_log.push_back(L"after close " + std::wstring(IsWindow(hWnd) ? L"live" : L"gone"));
      return 1;
  }
  return DefWindowProcW(hWnd, message, wParam, lParam);
}

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = LoggingProc;
    // Room for two pointer-sized values. With 8-byte pointers the offsets 0 and 8 are usable and
    // 16 is the first one outside.
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    wc.lpszClassName = L"WindowTest.Logging";
    atom_ = RegisterClassExW(&wc);
  }
  // A class with live windows cannot be unregistered, so the tests have to destroy the windows
  // they make.
  static void TearDownTestSuite() { UnregisterClassW(L"WindowTest.Logging", nullptr); }
  void SetUp() override {
    // Registration runs in a static function whose failure would otherwise go unseen. A fatal
    // failure here keeps the test body from running without a class.
    ASSERT_NE(atom_, 0);
    g_log.clear();
    g_createAnswer = 0;
    g_ncCreateAnswer = TRUE;
  }
  // The default parent makes a message-only window. A null parent makes a top-level one, and
  // WS_CHILD needs a real parent.
  HWND Make(const wchar_t* name, HWND parent = HWND_MESSAGE, DWORD style = 0, void* param = nullptr) {
    return CreateWindowExW(0, L"WindowTest.Logging", name, style, 0, 0, 0, 0, parent, nullptr, nullptr, param);
  }
  static inline ATOM atom_ = 0;
};

TEST_F(WindowTest, ClassesAreRegisteredOnceAndKeptWhileWindowsExist) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"windowtest.LOGGING";  // names compare without case
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  HWND window = Make(L"w");
  // The window made above must still be alive for this refusal. If the call succeeded, the later
  // tests would have no class to use.
  EXPECT_FALSE(UnregisterClassW(L"WindowTest.Logging", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(window);
  EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  HWND byAtom = CreateWindowExW(0, MAKEINTATOM(atom_), L"a", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  EXPECT_NE(byAtom, nullptr);
  DestroyWindow(byAtom);
  WNDCLASSEXW info{};
  // Shows that the refused registration left the class as it was: its procedure is still
  // LoggingProc, not DefWindowProcW.
  EXPECT_TRUE(GetClassInfoExW(nullptr, L"WindowTest.Logging", &info));
  EXPECT_EQ(info.lpfnWndProc, &LoggingProc);
}

TEST_F(WindowTest, CreationSendsNcCreateThenCreateAndFailuresDestroyAgain) {
  struct Case {
    BOOL ncCreate;
    LRESULT create;
    bool made;
    std::vector<std::wstring> log;
  };
  // With -1 from WM_CREATE the window already exists, so it gets both destroy messages. With FALSE
  // from WM_NCCREATE it was never fully created, so WM_DESTROY is left out and only WM_NCDESTROY
  // comes.
  const Case cases[] = {
      {TRUE, 0, true, {L"nccreate x", L"create x 42"}},
      {TRUE, -1, false, {L"nccreate x", L"create x 42", L"destroy x live", L"ncdestroy x live"}},
      {FALSE, 0, false, {L"nccreate x", L"ncdestroy x live"}},
  };
  for (const Case& c : cases) {
    g_log.clear();
    g_ncCreateAnswer = c.ncCreate;
    g_createAnswer = c.create;
    HWND window = Make(L"x", HWND_MESSAGE, 0, reinterpret_cast<void*>(42));
    EXPECT_EQ(window != nullptr, c.made);
    EXPECT_EQ(g_log, c.log);
    // Destroyed after the log was compared, so these entries do not count. The next round clears
    // them.
    if (window) DestroyWindow(window);
  }
}

TEST_F(WindowTest, DestroyWindowSendsDestroyThenChildrenThenNcDestroy) {
  HWND parent = Make(L"p", nullptr);
  HWND child = Make(L"c", parent, WS_CHILD);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_TRUE(IsChild(parent, child));
  g_log.clear();
  ASSERT_TRUE(DestroyWindow(parent));
  // The parent hears of its end first but finishes last: the child is completely gone before the
  // parent's WM_NCDESTROY.
  EXPECT_EQ(g_log, (std::vector<std::wstring>{L"destroy p live", L"destroy c live", L"ncdestroy c live",
                                              L"ncdestroy p live"}));
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(DestroyWindow(parent));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(Make(L"orphan", nullptr, WS_CHILD), nullptr) << "a child needs a parent";
}

TEST_F(WindowTest, OnlyTheOwningThreadDestroysAWindow) {
  HWND window = Make(L"w");
  // Starts as TRUE so that a FALSE afterwards can only come from the call in the thread.
  BOOL destroyed = TRUE;
  DWORD error = 0;
  std::thread([&] {
    destroyed = DestroyWindow(window);
    // The last error belongs to the calling thread, so it has to be read there and carried out.
    error = GetLastError();
  }).join();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(IsWindow(window));
  DestroyWindow(window);
}

TEST_F(WindowTest, CloseFromInsideAMessageDestroysAtOnce) {
  HWND window = Make(L"w");
  g_log.clear();
  // The procedure still returns its own 1 to the sender, although its window was destroyed halfway
  // through.
  EXPECT_EQ(SendMessageW(window, WM_APP + 1, 0, 0), 1);
  EXPECT_EQ(g_log, (std::vector<std::wstring>{L"destroy w live", L"ncdestroy w live", L"after close gone"}));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(SendMessageW(window, WM_APP + 1, 0, 0), 0) << "messages to a destroyed window do nothing";
}

LRESULT CALLBACK Subclass(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The procedure to forward to is looked up for each message. The property must therefore be set
  // before the window gets a message that is passed on, and must stay until Subclass is taken off.
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(hWnd, L"previous"));
  if (message == WM_APP + 2) return 77;
  return CallWindowProcW(previous, hWnd, message, wParam, lParam);
}

TEST_F(WindowTest, WindowDataAndSubclassing) {
  HWND window = Make(L"w");
  // Leaves an old error behind: the call below must set it to 0, because its answer 0 could mean
  // either a failure or the previous value.
  SetLastError(5);
  EXPECT_EQ(SetWindowLongPtrW(window, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetLastError(), 0u) << "a previous value of 0 is told from a failure";
  EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), 1234);
  EXPECT_EQ(SetWindowLongPtrW(window, sizeof(LONG_PTR), -5), 0);
  EXPECT_EQ(GetWindowLongPtrW(window, sizeof(LONG_PTR)), -5);
  EXPECT_EQ(GetWindowLongPtrW(window, 2 * sizeof(LONG_PTR)), 0) << "beyond the extra bytes";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));

  auto original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
  EXPECT_EQ(original, &LoggingProc);
  SetPropW(window, L"PREVIOUS", reinterpret_cast<HANDLE>(original));  // property names ignore case
  EXPECT_EQ(SendMessageW(window, WM_APP + 2, 0, 0), 77);
  EXPECT_TRUE(SetWindowTextW(window, L"renamed")) << "reaches the default procedure through the chain";
  EXPECT_EQ(Name(window), L"renamed");
  EXPECT_EQ(GetWindowTextLengthW(window), 7);
  EXPECT_EQ(RemovePropW(window, L"previous"), reinterpret_cast<HANDLE>(original));
  EXPECT_EQ(GetPropW(window, L"previous"), nullptr);
  // With the property removed Subclass has nothing to forward to, so the original procedure goes
  // back before DestroyWindow sends its messages.
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
  DestroyWindow(window);
  EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, WindowsOfAnEndedThreadAreGoneWithoutMessages) {
  HWND window = nullptr;
  std::thread([&] {
    window = Make(L"t");
    // Clears the creation entries inside the thread, so that anything logged later would come from
    // the thread's end.
    g_log.clear();
  }).join();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(g_log.empty());
  EXPECT_FALSE(PostMessageW(window, WM_APP, 0, 0));
}

TEST_F(WindowTest, DesktopWindowExistsAndCannotBeDestroyed) {
  HWND desktop = GetDesktopWindow();
  EXPECT_TRUE(IsWindow(desktop));
  EXPECT_FALSE(DestroyWindow(desktop));
  EXPECT_TRUE(IsWindow(desktop));
  EXPECT_EQ(SendMessageW(desktop, WM_APP, 0, 0), 0);
}

}  // namespace
