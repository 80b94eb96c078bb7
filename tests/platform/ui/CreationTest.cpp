/*
 * Creates windows with the fixture's Top and Child helpers and with CreateWindowExW, then checks
 * what creation sends, where the window lands and when it turns visible. The tests observe in two
 * ways: a MessageLog lists the messages that arrive, and On handlers run inside a message,
 * returning nullopt to let it go on or a value to answer it. Where the parent's own creation must
 * not count, the observer is put in place after the parent exists.
 */
#include "UiTestSupport.h"

namespace {

using platform::ui::test::MessageLog;
using uitest::UiTest;

class CreationTest : public UiTest {};

TEST_F(CreationTest, MessagesComeInTheOrderOfWindows) {
  struct Case {
    const char* what;
    bool child;
    DWORD style;
    DWORD exStyle;
    std::vector<std::wstring> lines;
  };
  // The lists differ by what is left out. A hidden child stops after the notice to its parent,
  // WS_EX_NOPARENTNOTIFY removes just the TOP line, and the sizable top-level window is asked for
  // its size limits before WM_NCCREATE.
  const Case cases[] = {
      {"visible child with a client edge", true, WS_VISIBLE, WS_EX_CLIENTEDGE,
       {L"Pane#7 <- WM_NCCREATE", L"Pane#7 <- WM_NCCALCSIZE", L"Pane#7 <- WM_CREATE", L"Pane#7 <- WM_SIZE",
        L"Pane#7 <- WM_MOVE", L"TOP <- WM_PARENTNOTIFY WM_CREATE id=7", L"Pane#7 <- WM_SHOWWINDOW",
        L"Pane#7 <- WM_WINDOWPOSCHANGING", L"Pane#7 <- WM_WINDOWPOSCHANGED"}},
      {"hidden child", true, 0, WS_EX_CLIENTEDGE,
       {L"Pane#7 <- WM_NCCREATE", L"Pane#7 <- WM_NCCALCSIZE", L"Pane#7 <- WM_CREATE", L"Pane#7 <- WM_SIZE",
        L"Pane#7 <- WM_MOVE", L"TOP <- WM_PARENTNOTIFY WM_CREATE id=7"}},
      {"child that does not notify", true, WS_VISIBLE, WS_EX_NOPARENTNOTIFY,
       {L"Pane#7 <- WM_NCCREATE", L"Pane#7 <- WM_NCCALCSIZE", L"Pane#7 <- WM_CREATE", L"Pane#7 <- WM_SIZE",
        L"Pane#7 <- WM_MOVE", L"Pane#7 <- WM_SHOWWINDOW", L"Pane#7 <- WM_WINDOWPOSCHANGING",
        L"Pane#7 <- WM_WINDOWPOSCHANGED"}},
      {"sizable top-level window", false, WS_OVERLAPPEDWINDOW, 0,
       {L"Pane <- WM_GETMINMAXINFO", L"Pane <- WM_NCCREATE", L"Pane <- WM_NCCALCSIZE", L"Pane <- WM_CREATE",
        L"Pane <- WM_SIZE", L"Pane <- WM_MOVE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND top = Top(L"TOP", WS_POPUP | WS_VISIBLE, {0, 0, 300, 200});
    // A fresh log for each case, made after TOP exists, keeps TOP's own creation messages out of
    // the comparison.
    MessageLog log;
    HWND made = c.child ? Child(top, 7, c.style, {10, 20, 110, 70}, c.exStyle)
                        : CreateWindowExW(c.exStyle, uitest::PaneClass(), L"", c.style, 10, 20, 200, 100, nullptr,
                                          nullptr, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(log.Lines(), c.lines);
    EXPECT_EQ(IsWindowVisible(made) != FALSE, (c.style & WS_VISIBLE) != 0);
    // A child goes with TOP, but the top-level window has no owner and would outlive it.
    if (!c.child) DestroyWindow(made);
    DestroyWindow(top);
  }
}

TEST_F(CreationTest, TheClientEdgeTakesTwoPixelsOffEachSide) {
  HWND top = Top(L"TOP", WS_POPUP | WS_VISIBLE, {100, 50, 400, 250});
  MessageLog log;
  HWND child = Child(top, 7, WS_VISIBLE, {10, 20, 110, 70}, WS_EX_CLIENTEDGE);
  RECT client{};
  ASSERT_TRUE(GetClientRect(child, &client));
  // 100 x 50 outside, less 2 pixels on each side, leaves 96 x 46.
  EXPECT_EQ(client, (RECT{0, 0, 96, 46}));
  RECT window{};
  GetWindowRect(child, &window);
  EXPECT_EQ(window, (RECT{110, 70, 210, 120}));
  POINT origin{0, 0};
  ClientToScreen(child, &origin);
  EXPECT_EQ(origin, (POINT{112, 72}));
  // WM_SIZE tells the client size, WM_MOVE where the client area starts in the parent.
  for (const MessageLog::Entry& entry : log.Entries()) {
    if (entry.message == WM_SIZE) {
      EXPECT_EQ(entry.lParam, MAKELPARAM(96, 46));
    } else if (entry.message == WM_MOVE) {
      EXPECT_EQ(entry.lParam, MAKELPARAM(12, 22));
    } else if (entry.message == WM_SHOWWINDOW) {
      EXPECT_EQ(entry.wParam, static_cast<WPARAM>(TRUE));
    }
  }
}

TEST_F(CreationTest, AWindowIsNotVisibleBeforeItsCreationEnds) {
  HWND top = Top(L"TOP", WS_POPUP | WS_VISIBLE, {0, 0, 300, 200});
  std::vector<std::pair<UINT, bool>> seen;
  auto note = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // The style bit is read because IsWindowVisible would also depend on the parents.
    if (hwnd != top) seen.emplace_back(message, (GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0);
    return std::nullopt;
  };
  On(WM_CREATE, note);
  On(WM_SIZE, note);
  On(WM_SHOWWINDOW, note);
  On(WM_WINDOWPOSCHANGED, note);
  Child(top, 1, WS_VISIBLE, {0, 0, 10, 10});
  // WM_SHOWWINDOW still sees the bit clear because it comes ahead of the change;
  // WM_WINDOWPOSCHANGED reports the change once made.
  EXPECT_EQ(seen, (std::vector<std::pair<UINT, bool>>{
                      {WM_CREATE, false}, {WM_SIZE, false}, {WM_SHOWWINDOW, false}, {WM_WINDOWPOSCHANGED, true}}));
}

TEST_F(CreationTest, DefaultPositionsCascadeForTopLevelWindowsOnly) {
  HWND first = CreateWindowExW(0, uitest::PaneClass(), L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  // CW_USEDEFAULT as x or width makes the y or height beside it ignored, so the zeros here do not
  // count.
  HWND second = CreateWindowExW(0, uitest::PaneClass(), L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT,
                                0, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExW(0, uitest::PaneClass(), L"", WS_CHILD, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, first, nullptr, nullptr, nullptr);
  RECT rect{};
  GetWindowRect(first, &rect);
  EXPECT_EQ(rect, (RECT{26, 26, 26 + 768, 26 + 576}));
  GetWindowRect(second, &rect);
  EXPECT_EQ(rect, (RECT{52, 52, 52 + 768, 52 + 576}));
  // A child gets no default place or size: the same four values give it zeros.
  EXPECT_EQ(RectInParent(child), (RECT{0, 0, 0, 0}));
  EXPECT_EQ(GetWindowLongW(first, GWL_STYLE) & WS_CAPTION, static_cast<LONG>(WS_CAPTION));
  DestroyWindow(second);
  DestroyWindow(first);
}

TEST_F(CreationTest, TheMinMaxAnswerBoundsTheCreationSize) {
  On(WM_GETMINMAXINFO, [](HWND, UINT, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    // The limits hold for the whole window: 900 x 700 is cut to 300 x 200, and 20 x 20 is raised
    // to 150 x 100.
    info->ptMaxTrackSize = {300, 200};
    info->ptMinTrackSize = {150, 100};
    return 0;
  });
  HWND big = Top(L"BIG", WS_OVERLAPPEDWINDOW, {0, 0, 900, 700});
  HWND small = Top(L"SMALL", WS_OVERLAPPEDWINDOW, {0, 0, 20, 20});
  EXPECT_EQ(RectInParent(big), (RECT{0, 0, 300, 200}));
  EXPECT_EQ(RectInParent(small), (RECT{0, 0, 150, 100}));
  // Sizing later is bounded the same way.
  MoveWindow(big, 0, 0, 1000, 50, TRUE);
  // 1000 is over the maximum width and 50 under the minimum height, so each side meets a different
  // limit.
  EXPECT_EQ(RectInParent(big), (RECT{0, 0, 300, 100}));
}

}  // namespace
