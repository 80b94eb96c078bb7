// The window scroll bars: range, page and position kept consistent, bars that come and go with
// the range and resize the client area, the mouse on the arrows, page areas and thumb, a held
// arrow repeating on the virtual clock, and ScrollWindowEx.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "UiTestSupport.h"
#include "platform/win32/VirtualClock.h"

namespace {

namespace t = platform::ui::test;
using platform::VirtualClock;

// The scroll codes a window got (LOWORD of WM_VSCROLL/WM_HSCROLL), with the position of the
// thumb codes.
struct Code {
  UINT message;
  int code;
  int pos;
  bool operator==(const Code&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Code& c) {
  return out << (c.message == WM_VSCROLL ? "V" : "H") << c.code << "@" << c.pos;
}

std::vector<Code> ScrollCodes(const t::MessageLog& log) {
  std::vector<Code> codes;
  for (const auto& e : log.Entries())
    if (e.message == WM_VSCROLL || e.message == WM_HSCROLL) {
      const int code = LOWORD(e.wParam);
      codes.push_back({e.message, code, code == SB_THUMBTRACK || code == SB_THUMBPOSITION ? HIWORD(e.wParam) : 0});
    }
  return codes;
}

SCROLLINFO Info(HWND hwnd, int bar) {
  SCROLLINFO info{sizeof info, SIF_ALL, -1, -1, 0, -1, -1};
  EXPECT_TRUE(GetScrollInfo(hwnd, bar, &info));
  return info;
}

class ScrollBarTest : public uitest::UiTest {
 protected:
  // Holds still for ms of virtual time, running what falls due on the way, as time passes for a
  // user (one AdvanceAndPump over the whole time would coalesce the repeats into one WM_TIMER).
  static void Hold(int ms) {
    for (int i = 0; i < ms; i += 10) t::AdvanceAndPump(static_cast<ULONGLONG>(std::min(10, ms - i)));
  }
  VirtualClock::Scope clock_{1000};
};

TEST_F(ScrollBarTest, InfoIsKeptConsistentAndBarsFollowTheRange) {
  struct Case {
    const char* what;
    UINT mask;
    int min, max;
    UINT page;
    int pos;
    // Afterwards:
    bool shown;
    int gotPos;
    UINT gotPage;
    int clientWidth;
  };
  // A 200 x 100 window; the vertical bar takes 17 pixels of the client width when shown.
  const Case cases[] = {
      {"range with a page", SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 20, true, 20, 10, 183},
      {"position past the end", SIF_POS, 0, 0, 0, 500, true, 90, 10, 183},
      {"negative position", SIF_POS, 0, 0, 0, -5, true, 0, 10, 183},
      {"page covers the range", SIF_PAGE, 0, 0, 100, 0, false, 0, 100, 200},
      {"page larger than the range", SIF_PAGE, 0, 0, 500, 0, false, 0, 100, 200},
      {"kept, disabled", SIF_PAGE | SIF_DISABLENOSCROLL, 0, 0, 100, 0, true, 0, 100, 183},
      {"needed again", SIF_PAGE, 0, 0, 50, 0, true, 0, 50, 183},
      {"equal ends", SIF_RANGE, 5, 5, 0, 0, false, 5, 1, 200},
      {"range without a page", SIF_RANGE | SIF_PAGE | SIF_POS, 0, 10, 0, 10, true, 10, 0, 183},
  };
  HWND window = Top(L"W", WS_POPUP | WS_VISIBLE, {0, 0, 200, 100});
  std::vector<LPARAM> sizes;
  On(WM_SIZE, [&](HWND hwnd, UINT, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    if (hwnd == window) sizes.push_back(lParam);
    return 0;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool before = GetWindowLongW(window, GWL_STYLE) & WS_VSCROLL;
    sizes.clear();
    SCROLLINFO info{sizeof info, c.mask, c.min, c.max, c.page, c.pos, 0};
    EXPECT_EQ(SetScrollInfo(window, SB_VERT, &info, TRUE), c.gotPos);
    const SCROLLINFO got = Info(window, SB_VERT);
    EXPECT_EQ(got.nPos, c.gotPos);
    EXPECT_EQ(got.nPage, c.gotPage);
    EXPECT_EQ(got.nTrackPos, c.gotPos);
    EXPECT_EQ((GetWindowLongW(window, GWL_STYLE) & WS_VSCROLL) != 0, c.shown);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, c.clientWidth);
    // A bar that comes or goes resizes the client area; one that stays does not.
    EXPECT_EQ(sizes.size(), before != c.shown ? 1u : 0u);
    if (!sizes.empty()) {
      EXPECT_EQ(LOWORD(sizes.back()), c.clientWidth);
    }
  }
  // The other calls of the family.
  EXPECT_TRUE(SetScrollRange(window, SB_VERT, 0, 40, TRUE));
  EXPECT_EQ(SetScrollPos(window, SB_VERT, 30, TRUE), 10);
  EXPECT_EQ(GetScrollPos(window, SB_VERT), 30);
  int low = -1, high = -1;
  EXPECT_TRUE(GetScrollRange(window, SB_VERT, &low, &high));
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 40);
  EXPECT_TRUE(ShowScrollBar(window, SB_BOTH, TRUE));
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client, (RECT{0, 0, 183, 83}));
  EXPECT_TRUE(ShowScrollBar(window, SB_HORZ, FALSE));
  GetClientRect(window, &client);
  EXPECT_EQ(client, (RECT{0, 0, 183, 100}));
  // Errors: SB_CTL, a short record, no window.
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetScrollInfo(window, SB_CTL, &info));
  info.cbSize = 8;
  EXPECT_EQ(SetScrollInfo(window, SB_VERT, &info, TRUE), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  info.cbSize = sizeof info;
  EXPECT_FALSE(GetScrollInfo(nullptr, SB_VERT, &info));
  EXPECT_FALSE(EnableScrollBar(window, SB_VERT, ESB_ENABLE_BOTH)) << "nothing changed";
  EXPECT_TRUE(EnableScrollBar(window, SB_VERT, ESB_DISABLE_BOTH));
}

// A 200 x 150 window with a vertical bar over 0..99, page 10: client 183 wide; arrows 0..17 and
// 133..150, the thumb 11 pixels from 17 at position 0.
class ScrollBarMouseTest : public ScrollBarTest {
 protected:
  void SetUp() override {
    window_ = Top(L"W", WS_POPUP | WS_VISIBLE | WS_VSCROLL, {100, 100, 300, 250});
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
    SetScrollInfo(window_, SB_VERT, &info, TRUE);
  }
  HWND window_ = nullptr;
};

TEST_F(ScrollBarMouseTest, GesturesSendTheirCodesAndEndWithEndScroll) {
  enum class Gesture { kClick, kDrag, kDisabledClick };
  struct Case {
    const char* what;
    Gesture gesture;
    POINT from, to;  // client coordinates of the window
    std::vector<Code> codes;
  };
  const Case cases[] = {
      {"down arrow", Gesture::kClick, {191, 140}, {}, {{WM_VSCROLL, SB_LINEDOWN, 0}, {WM_VSCROLL, SB_ENDSCROLL, 0}}},
      {"up arrow", Gesture::kClick, {191, 5}, {}, {{WM_VSCROLL, SB_LINEUP, 0}, {WM_VSCROLL, SB_ENDSCROLL, 0}}},
      {"below the thumb", Gesture::kClick, {191, 100}, {}, {{WM_VSCROLL, SB_PAGEDOWN, 0}, {WM_VSCROLL, SB_ENDSCROLL, 0}}},
      // Grabbed 5 pixels into the thumb, moved 50: offset 50 of 105 pixels over 90 positions.
      {"thumb drag",
       Gesture::kDrag,
       {191, 22},
       {191, 72},
       {{WM_VSCROLL, SB_THUMBTRACK, 43}, {WM_VSCROLL, SB_THUMBPOSITION, 43}, {WM_VSCROLL, SB_ENDSCROLL, 0}}},
      {"thumb dragged past the end",
       Gesture::kDrag,
       {191, 22},
       {191, 400},
       {{WM_VSCROLL, SB_THUMBTRACK, 90}, {WM_VSCROLL, SB_THUMBPOSITION, 90}, {WM_VSCROLL, SB_ENDSCROLL, 0}}},
      {"thumb clicked without a move", Gesture::kClick, {191, 22}, {}, {{WM_VSCROLL, SB_THUMBPOSITION, 0}, {WM_VSCROLL, SB_ENDSCROLL, 0}}},
      {"client area", Gesture::kClick, {100, 100}, {}, {}},
      {"disabled down arrow", Gesture::kDisabledClick, {191, 140}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnableScrollBar(window_, SB_VERT, c.gesture == Gesture::kDisabledClick ? ESB_DISABLE_DOWN : ESB_ENABLE_BOTH);
    t::MessageLog log;
    log.Window(window_);
    if (c.gesture == Gesture::kDrag) {
      t::MouseDown(window_, c.from);
      t::PumpUntilIdle();
      EXPECT_EQ(GetCapture(), window_);
      t::MouseMove(window_, c.to);
      t::PumpUntilIdle();
      // While dragging, the track position follows the thumb and the position stays.
      const SCROLLINFO during = Info(window_, SB_VERT);
      EXPECT_EQ(during.nTrackPos, c.codes.front().pos);
      EXPECT_EQ(during.nPos, 0);
      t::MouseUp(window_, c.to);
    } else {
      t::Click(window_, c.from);
    }
    t::PumpUntilIdle();
    EXPECT_EQ(ScrollCodes(log), c.codes);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetScrollPos(window_, SB_VERT), 0) << "the bar leaves the position to the window";
  }
}

TEST_F(ScrollBarMouseTest, AHeldArrowRepeatsUntilReleased) {
  t::MessageLog log;
  log.Window(window_);
  t::MouseDown(window_, POINT{191, 140});
  t::PumpUntilIdle();
  EXPECT_EQ(ScrollCodes(log).size(), 1u);
  Hold(399);
  EXPECT_EQ(ScrollCodes(log).size(), 1u) << "the first repeat comes after 400 ms";
  Hold(1);
  EXPECT_EQ(ScrollCodes(log).size(), 2u);
  Hold(600);
  EXPECT_EQ(ScrollCodes(log).size(), 8u) << "then every 100 ms";
  // Moving off the arrow pauses the repeat; back on it resumes.
  t::MouseMove(window_, POINT{100, 140});
  Hold(300);
  EXPECT_EQ(ScrollCodes(log).size(), 8u);
  t::MouseMove(window_, POINT{191, 140});
  Hold(100);
  EXPECT_EQ(ScrollCodes(log).size(), 9u);
  t::MouseUp(window_, POINT{191, 140});
  t::PumpUntilIdle();
  Hold(1000);
  const std::vector<Code> codes = ScrollCodes(log);
  ASSERT_EQ(codes.size(), 10u) << "released: no more repeats";
  for (size_t i = 0; i + 1 < codes.size(); ++i) EXPECT_EQ(codes[i].code, SB_LINEDOWN);
  EXPECT_EQ(codes.back().code, SB_ENDSCROLL);
}

TEST_F(ScrollBarMouseTest, APageRepeatStopsWhenTheThumbReachesTheMouse) {
  // The window moves its position as asked, so the thumb comes towards the held point.
  On(WM_VSCROLL, [this](HWND hwnd, UINT, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (hwnd == window_ && LOWORD(wParam) == SB_PAGEDOWN) SetScrollPos(hwnd, SB_VERT, GetScrollPos(hwnd, SB_VERT) + 10, TRUE);
    return 0;
  });
  t::MessageLog log;
  log.Window(window_);
  t::MouseDown(window_, POINT{191, 60});
  Hold(3000);
  t::MouseUp(window_, POINT{191, 60});
  t::PumpUntilIdle();
  // Thumb offsets at positions 0, 10, 20, 30 are 0, 11, 23, 35 of 105 pixels (from y = 17): at
  // position 30 the thumb covers y = 52..63, so the third page is the last.
  EXPECT_EQ(GetScrollPos(window_, SB_VERT), 30);
  EXPECT_EQ(ScrollCodes(log).size(), 4u);
}

TEST_F(ScrollBarTest, TheHorizontalBarSendsWmHScroll) {
  // 200 x 100 with a horizontal bar over 0..49, page 10: arrows at x 0..17 and 183..200.
  HWND window = Top(L"H", WS_POPUP | WS_VISIBLE | WS_HSCROLL, {100, 100, 300, 200});
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 49, 10, 20, 0};
  SetScrollInfo(window, SB_HORZ, &info, TRUE);
  t::MessageLog log;
  log.Window(window);
  t::Click(window, POINT{190, 91});
  t::Click(window, POINT{5, 91});
  t::PumpUntilIdle();
  EXPECT_EQ(ScrollCodes(log), (std::vector<Code>{{WM_HSCROLL, SB_LINERIGHT, 0},
                                                 {WM_HSCROLL, SB_ENDSCROLL, 0},
                                                 {WM_HSCROLL, SB_LINELEFT, 0},
                                                 {WM_HSCROLL, SB_ENDSCROLL, 0}}));
  EXPECT_EQ(GetScrollPos(window, SB_HORZ), 20);
}

TEST_F(ScrollBarTest, ScrollWindowExMovesPixelsUpdateRegionAndChildren) {
  struct Case {
    const char* what;
    int dx, dy;
    bool withRect;
    UINT flags;
    int answer;
    RECT uncovered;
    POINT childAt;  // the child's place afterwards
  };
  // Client 100 x 80; the child at (10, 10).
  const Case cases[] = {
      {"up by 10", 0, -10, false, SW_INVALIDATE | SW_SCROLLCHILDREN, SIMPLEREGION, {0, 70, 100, 80}, {10, 0}},
      {"right by 30", 30, 0, false, SW_INVALIDATE, SIMPLEREGION, {0, 0, 30, 80}, {10, 10}},
      {"both ways", 10, 10, false, SW_INVALIDATE | SW_ERASE, COMPLEXREGION, {0, 0, 100, 80}, {10, 10}},
      {"inside a rectangle", 0, 5, true, SW_INVALIDATE | SW_SCROLLCHILDREN, SIMPLEREGION, {50, 0, 100, 5}, {10, 10}},
      {"by nothing", 0, 0, false, SW_INVALIDATE, NULLREGION, {0, 0, 0, 0}, {10, 10}},
      {"all away", 0, 200, false, SW_INVALIDATE, SIMPLEREGION, {0, 0, 100, 80}, {10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND window = Top(L"W", WS_POPUP | WS_VISIBLE, {0, 0, 100, 80}, 0, nullptr,
                      uitest::PaneClassWith(L"WhitePane", 0, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
    HWND child = Child(window, 1, WS_VISIBLE, {10, 10, 30, 20});
    UpdateWindow(window);
    UpdateWindow(child);
    // A black row at y = 40 and a pending update at (0, 40)-(10, 50).
    HDC hdc = GetDC(window);
    RECT row{0, 40, 100, 41};
    FillRect(hdc, &row, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(window, hdc);
    RECT pending{0, 40, 10, 50};
    InvalidateRect(window, &pending, FALSE);
    t::MessageLog log;
    log.Window(child).Range(WM_MOVE, WM_MOVE);
    const RECT area{50, 0, 100, 80};
    RECT uncovered{-1, -1, -1, -1};
    EXPECT_EQ(ScrollWindowEx(window, c.dx, c.dy, c.withRect ? &area : nullptr, nullptr, nullptr, &uncovered, c.flags),
              c.answer);
    EXPECT_EQ(uncovered, c.uncovered);
    const bool moved = c.childAt.x != 10 || c.childAt.y != 10;
    EXPECT_EQ(log.Messages().size(), moved ? 1u : 0u);
    EXPECT_EQ(UiTest::RectInParent(child).left, c.childAt.x);
    EXPECT_EQ(UiTest::RectInParent(child).top, c.childAt.y);
    // The black row moved with the pixels (where it is still inside).
    const platform::ui::Capture image = platform::ui::CaptureWindow(window);
    const int x = c.withRect ? 60 : 50 + c.dx;
    const int y = 40 + c.dy;
    if (y >= 0 && y < 80 && x >= 0 && x < 100) {
      EXPECT_EQ(image.Pixel(x, y), RGB(0, 0, 0));
    }
    // The pending update moved too (outside a rectangle that excludes it, it stays).
    RECT update{};
    GetUpdateRect(window, &update, FALSE);
    RECT expected = pending;
    if (!c.withRect) OffsetRect(&expected, c.dx, c.dy);
    RECT client{0, 0, 100, 80};
    IntersectRect(&expected, &expected, &client);
    UnionRect(&expected, &expected, &c.uncovered);
    EXPECT_EQ(update, expected);
    DestroyWindow(window);
  }
  // ScrollWindow without a rectangle moves the children and invalidates what it uncovers.
  HWND window = Top(L"W", WS_POPUP | WS_VISIBLE, {0, 0, 100, 80});
  HWND child = Child(window, 1, WS_VISIBLE, {10, 10, 30, 20});
  UpdateWindow(window);
  EXPECT_TRUE(ScrollWindow(window, -5, 0, nullptr, nullptr));
  EXPECT_EQ(UiTest::RectInParent(child).left, 5);
  RECT update{};
  EXPECT_TRUE(GetUpdateRect(window, &update, FALSE));
  EXPECT_EQ(update, (RECT{95, 0, 100, 80}));
}

}  // namespace
