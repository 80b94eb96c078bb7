/*
 * Checks what the window system answers and sends when windows are shown, hidden, enabled, moved,
 * nested or hit by a point. Each test starts with one visible popup, makes the further windows it
 * needs, calls the system and compares return values, messages or found windows with the expected
 * ones. The windows are made anew for each test, and the fixture's teardown empties the message
 * handlers, so nothing carries over. One test works across two threads and depends on a running
 * message loop in the second.
 */
#include "UiTestSupport.h"

#include <thread>

namespace {

using platform::ui::test::MessageLog;
using uitest::UiTest;

class VisibilityTest : public UiTest {
 protected:
  // The popup has no border or caption and sits at the screen origin, so its client coordinates
  // are also screen coordinates. The point tests rely on this: ChildWindowFromPointEx takes a
  // client point and WindowFromPoint a screen point, and both are given (50, 50).
  void SetUp() override { top_ = Top(L"TOP", WS_POPUP | WS_VISIBLE, {0, 0, 400, 300}); }
  HWND top_ = nullptr;
};

TEST_F(VisibilityTest, ShowAndEnableAnswerTheOldStateAndTellOnlyChanges) {
  struct Case {
    const char* what;
    DWORD style;  // at creation
    std::function<BOOL(HWND)> call;
    // For ShowWindow, whether the window was visible before; for EnableWindow, whether it was
    // disabled before. Hiding a visible window thus answers TRUE, enabling an enabled one FALSE.
    BOOL answer;
    std::vector<std::wstring> lines;
    bool visible;
    bool enabled;
  };
  const std::vector<std::wstring> showing{L"W <- WM_SHOWWINDOW", L"W <- WM_WINDOWPOSCHANGING",
                                          L"W <- WM_WINDOWPOSCHANGED"};
  const Case cases[] = {
      {"show a hidden window", 0, [](HWND w) { return ShowWindow(w, SW_SHOW); }, FALSE, showing, true, true},
      {"show a visible window", WS_VISIBLE, [](HWND w) { return ShowWindow(w, SW_SHOWNORMAL); }, TRUE, {}, true,
       true},
      {"hide a visible window", WS_VISIBLE, [](HWND w) { return ShowWindow(w, SW_HIDE); }, TRUE, showing, false,
       true},
      {"hide a hidden window", 0, [](HWND w) { return ShowWindow(w, SW_HIDE); }, FALSE, {}, false, true},
      {"show without activation", 0, [](HWND w) { return ShowWindow(w, SW_SHOWNOACTIVATE); }, FALSE, showing, true,
       true},
      {"disable", WS_VISIBLE, [](HWND w) { return EnableWindow(w, FALSE); }, FALSE,
       {L"W <- WM_CANCELMODE", L"W <- WM_ENABLE"}, true, false},
      {"disable a disabled window", WS_DISABLED, [](HWND w) { return EnableWindow(w, FALSE); }, TRUE, {}, false,
       false},
      {"enable a disabled window", WS_DISABLED, [](HWND w) { return EnableWindow(w, TRUE); }, TRUE,
       {L"W <- WM_ENABLE"}, false, true},
      {"enable an enabled window", 0, [](HWND w) { return EnableWindow(w, TRUE); }, FALSE, {}, false, true},
      {"show through SetWindowPos", 0,
       [](HWND w) { return SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW); }, TRUE,
       {L"W <- WM_WINDOWPOSCHANGING", L"W <- WM_WINDOWPOSCHANGED"}, true, true},
      {"a style edit shows without messages", 0,
       [](HWND w) { return SetWindowLongW(w, GWL_EXSTYLE, 0) == 0 ? TRUE : FALSE; }, TRUE,
       {L"W <- WM_STYLECHANGING", L"W <- WM_STYLECHANGED"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND window = Child(top_, 1, c.style, {10, 10, 50, 50});
    platform::ui::test::SetLogName(window, L"W");
    // Made after the window, so that the messages of its creation are not among the compared
    // lines.
    MessageLog log;
    log.Window(window);
    EXPECT_EQ(c.call(window), c.answer);
    EXPECT_EQ(log.Lines(), c.lines);
    EXPECT_EQ(IsWindowVisible(window) != FALSE, c.visible);
    EXPECT_EQ(IsWindowEnabled(window) != FALSE, c.enabled);
    // wParam: the new state.
    for (const MessageLog::Entry& entry : log.Entries()) {
      // Showing through SetWindowPos sends no WM_SHOWWINDOW, so for that case only the lines and
      // the final state above count.
      if (entry.message == WM_SHOWWINDOW) {
        EXPECT_EQ(entry.wParam != 0, c.visible);
      } else if (entry.message == WM_ENABLE) {
        EXPECT_EQ(entry.wParam != 0, c.enabled);
      }
    }
    DestroyWindow(window);
  }
}

TEST_F(VisibilityTest, AWindowOfAnotherThreadGetsItsMessagesOnItsOwnThread) {
  std::vector<std::pair<UINT, DWORD>> seen;  // written by the window's thread until it is joined
  // The handlers are set before the thread starts and stay unchanged until it is joined, because
  // PaneProc reads the map on that thread without a lock.
  for (UINT message : {WM_SHOWWINDOW, WM_WINDOWPOSCHANGED, WM_MOVE, WM_ENABLE})
    On(message, [&seen](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      seen.emplace_back(m, GetCurrentThreadId());
      // No answer lets DefWindowProcW run as well, which is what turns WM_WINDOWPOSCHANGED into
      // WM_MOVE.
      return std::nullopt;
    });
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND window = nullptr;
  DWORD owner = 0;
  std::thread thread([&] {
    window = CreateWindowExW(0, uitest::PaneClass(), L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    owner = GetCurrentThreadId();
    // Drops what creation recorded; it must come before the event, which lets the test go on.
    seen.clear();
    SetEvent(ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // A window can be destroyed only by the thread that made it, so this cannot wait until after
    // the join.
    DestroyWindow(window);
  });
  // After this, window and owner are set. The calls below send to the other thread and return once
  // its GetMessageW loop has let the messages in.
  WaitForSingleObject(ready, INFINITE);
  EXPECT_FALSE(ShowWindow(window, SW_SHOW));
  EXPECT_TRUE(MoveWindow(window, 10, 10, 50, 50, TRUE));
  EXPECT_FALSE(EnableWindow(window, FALSE));
  EXPECT_TRUE(IsWindowVisible(window));
  PostThreadMessageW(owner, WM_QUIT, 0, 0);
  thread.join();
  CloseHandle(ready);
  // Showing gives the first two entries, the move to (10, 10) the next two, and disabling the
  // last.
  const std::vector<std::pair<UINT, DWORD>> expected{
      {WM_SHOWWINDOW, owner}, {WM_WINDOWPOSCHANGED, owner}, {WM_WINDOWPOSCHANGED, owner}, {WM_MOVE, owner},
      {WM_ENABLE, owner}};
  EXPECT_EQ(seen, expected);
}

TEST_F(VisibilityTest, AWindowIsVisibleOnlyWithAllItsParents) {
  HWND middle = Child(top_, 1, 0, {0, 0, 200, 200});
  HWND inner = Child(middle, 2, WS_VISIBLE, {0, 0, 50, 50});
  // The style bit belongs to the window alone, while IsWindowVisible also asks every parent; the
  // bit of inner stays set throughout.
  EXPECT_TRUE(GetWindowLongW(inner, GWL_STYLE) & WS_VISIBLE);
  EXPECT_FALSE(IsWindowVisible(inner)) << "a visible child of a hidden parent";
  ShowWindow(middle, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(inner));
  ShowWindow(top_, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(inner));
  EXPECT_FALSE(IsWindowVisible(nullptr));
  EXPECT_TRUE(IsWindowVisible(GetDesktopWindow()));
}

TEST_F(VisibilityTest, ChildWindowFromPointExPassesOverWhatTheFlagsSkip) {
  // Three children over the point (50, 50): a hidden one on top, a disabled one, a plain one.
  HWND hidden = Child(top_, 1, 0, {0, 0, 100, 100});
  HWND disabled = Child(top_, 2, WS_VISIBLE | WS_DISABLED, {20, 20, 120, 120});
  HWND plain = Child(top_, 3, WS_VISIBLE, {40, 40, 140, 140});
  struct Case {
    UINT flags;
    POINT point;
    HWND found;
  };
  // Siblings are searched from the top, and the child made first is topmost. Right and bottom
  // edges are exclusive: x = 400 is already outside a parent 400 wide.
  const Case cases[] = {
      {CWP_ALL, {50, 50}, hidden},
      {CWP_SKIPDISABLED, {50, 50}, hidden},
      {CWP_SKIPINVISIBLE, {50, 50}, disabled},
      {CWP_SKIPINVISIBLE | CWP_SKIPDISABLED, {50, 50}, plain},
      {CWP_SKIPINVISIBLE | CWP_SKIPDISABLED, {10, 10}, top_},  // in the parent, in no child it looks at
      {CWP_ALL, {350, 250}, top_},
      {CWP_ALL, {400, 10}, nullptr},  // outside the parent
      {CWP_ALL, {-1, 10}, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChildWindowFromPointEx(top_, c.point, c.flags), c.found) << c.flags << " at " << c.point;
  }
  EXPECT_EQ(ChildWindowFromPoint(top_, POINT{50, 50}), hidden);
  // The screen point goes to the deepest visible, enabled window.
  EXPECT_EQ(WindowFromPoint(POINT{50, 50}), plain);
  // Here lie only the hidden and the disabled child, as the plain one starts at 40, so the parent
  // is found.
  EXPECT_EQ(WindowFromPoint(POINT{30, 30}), top_);
  EXPECT_EQ(WindowFromPoint(POINT{1000, 700}), nullptr);
}

TEST_F(VisibilityTest, TheDefaultHitTestNamesThePartOfTheWindow) {
  // A caption window at (100, 100), 200 x 150: frame 3, caption 19, a vertical scroll bar.
  HWND window = Top(L"W", WS_POPUP | WS_CAPTION | WS_VSCROLL | WS_VISIBLE, {100, 100, 300, 250});
  struct Case {
    POINT screen;
    LRESULT part;
  };
  // The client area starts at x = 100 + 3 = 103 and y = 100 + 3 + 19 = 122, so (103, 122) is its
  // first pixel and x = 102 the last of the left frame. The bottom frame covers y = 247 to 249.
  const Case cases[] = {
      {{150, 200}, HTCLIENT}, {{103, 122}, HTCLIENT}, {{102, 200}, HTBORDER},  {{150, 105}, HTCAPTION},
      {{290, 200}, HTVSCROLL}, {{150, 248}, HTBORDER}, {{99, 200}, HTNOWHERE}, {{300, 200}, HTNOWHERE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(c.screen.x, c.screen.y)), c.part) << c.screen;
}

}  // namespace
