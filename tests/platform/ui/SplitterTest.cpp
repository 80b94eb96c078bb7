// The vertical splitter window: the panes' places for a table of positions, a drag of the bar with
// and without full drag (the ghost bar in the picture, the panes moving on the release), Esc
// during a drag, the double click, single-pane mode, proportional resizing, the cursor, the focus
// and the forwarding of the panes' notifications; and the halftone pattern brush the ghost uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GoldenImage.h"
#include "UiTestSupport.h"
#include "platform/ui/atl/AtlSplitter.h"
#include "platform/win32/VirtualClock.h"

namespace {

namespace t = platform::ui::test;
using platform::VirtualClock;

// As the main window makes it: WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP
// with WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE.
constexpr DWORD kStyle = 0x56010000u;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE;

class SplitterTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    top_ = Top(L"TOP", WS_POPUP | WS_VISIBLE, RECT{50, 50, 650, 350});
    RECT place{0, 0, 500, 200};
    ASSERT_NE(splitter_.Create(top_, place, nullptr, kStyle, kExStyle), nullptr);
    splitter_.m_bFullDrag = false;
    const wchar_t* paneClass = uitest::PaneClassWith(L"WhitePane", 0, GetSysColorBrush(COLOR_WINDOW));
    left_ = Child(splitter_, 1, WS_VISIBLE, RECT{0, 0, 10, 10}, 0, L"", paneClass);
    right_ = Child(splitter_, 2, WS_VISIBLE, RECT{0, 0, 10, 10}, 0, L"", paneClass);
    splitter_.SetSplitterPanes(left_, right_);
    splitter_.SetSplitterPos(200);
    t::PumpUntilIdle();
  }
  void TearDown() override {
    if (splitter_.IsWindow()) splitter_.DestroyWindow();
    uitest::UiTest::TearDown();
  }

  int Width(HWND pane) const {
    const RECT r = RectInParent(pane);
    return r.right - r.left;
  }
  int Left(HWND pane) const { return RectInParent(pane).left; }
  // The splitter's client width: 500 less the two 2-pixel client edges.
  static constexpr int kClient = 496;
  // The bar: SM_CXSIZEFRAME (4) and the edge of the client-edge style (2 x SM_CXEDGE).
  static constexpr int kBar = 8;

  VirtualClock::Scope clock_{1000};
  HWND top_ = nullptr;
  WTL::CSplitterWindow splitter_;
  HWND left_ = nullptr;
  HWND right_ = nullptr;
};

TEST_F(SplitterTest, PanesSitEitherSideOfTheBar) {
  EXPECT_EQ(splitter_.m_cxySplitBar, 4);
  EXPECT_EQ(splitter_.m_cxyBarEdge, 4);
  struct Case {
    int asked, pos;
  };
  const Case cases[] = {
      {200, 200},
      {-1, (kClient - kBar) / 2},        // the middle
      {0, 0},
      {-7, 0},                           // kept within the minimum size (0)
      {2, 0},                            // closer to the edge than the bar's edge
      {kClient, kClient - kBar},         // the right pane keeps its minimum
      {kClient - kBar, kClient - kBar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    splitter_.SetSplitterPos(c.asked);
    EXPECT_EQ(splitter_.GetSplitterPos(), c.pos);
    EXPECT_EQ(Width(left_), c.pos);
    EXPECT_EQ(Left(right_), c.pos + kBar);
    EXPECT_EQ(Left(right_) + Width(right_), kClient);
  }
}

TEST_F(SplitterTest, AGhostDragMovesThePanesOnTheRelease) {
  const int y = 100;
  t::MouseMove(splitter_, POINT{204, y});
  t::PumpUntilIdle();
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZEWE));
  t::MouseDown(splitter_, POINT{204, y});
  t::MouseMove(splitter_, POINT{304, y});
  t::PumpUntilIdle();
  EXPECT_EQ(GetCapture(), splitter_.m_hWnd);
  EXPECT_EQ(Width(left_), 200) << "the panes wait for the release";
  EXPECT_EQ(Left(right_), 208);
  // The ghost: the halftone pattern inverted over the white right pane at 300..308, in the
  // splitter's window coordinates 2 to the right and down of its client area.
  const platform::ui::Capture image = platform::ui::CaptureWindow(splitter_);
  const COLORREF a = image.Pixel(2 + 302, 2 + y), b = image.Pixel(2 + 303, 2 + y);
  EXPECT_NE(a, b) << "a checker pattern";
  EXPECT_TRUE((a == RGB(0, 0, 0) && b == RGB(255, 255, 255)) || (a == RGB(255, 255, 255) && b == RGB(0, 0, 0)));
  EXPECT_EQ(image.Pixel(2 + 320, 2 + y), RGB(255, 255, 255)) << "beside the ghost";
  uitest::ExpectMatchesGolden(image, "splitter-ghost");
  t::MouseUp(splitter_, POINT{304, y});
  t::PumpUntilIdle();
  EXPECT_EQ(splitter_.GetSplitterPos(), 300);
  EXPECT_EQ(Width(left_), 300);
  EXPECT_EQ(Left(right_), 308);
  EXPECT_EQ(GetCapture(), nullptr);
  const platform::ui::Capture after = platform::ui::CaptureWindow(splitter_);
  EXPECT_EQ(after.Pixel(2 + 304, 2 + y), GetSysColor(COLOR_3DFACE)) << "the bar at its new place";
  EXPECT_EQ(after.Pixel(2 + 204, 2 + y), RGB(255, 255, 255)) << "the left pane where the bar was";
  EXPECT_EQ(after.Pixel(2 + 303, 2 + y), after.Pixel(2 + 305, 2 + y)) << "no ghost left";
}

TEST_F(SplitterTest, FullDragMovesThePanesAsTheMouseGoes) {
  splitter_.m_bFullDrag = true;
  t::MouseDown(splitter_, POINT{204, 50});
  t::MouseMove(splitter_, POINT{154, 50});
  t::PumpUntilIdle();
  EXPECT_EQ(Width(left_), 150);
  t::MouseUp(splitter_, POINT{154, 50});
  t::PumpUntilIdle();
  EXPECT_EQ(splitter_.GetSplitterPos(), 150);
}

TEST_F(SplitterTest, EscDuringADragPutsTheBarBack) {
  SetFocus(right_);
  t::MouseDown(splitter_, POINT{204, 100});
  t::MouseMove(splitter_, POINT{304, 100});
  t::PumpUntilIdle();
  t::Key(VK_ESCAPE);
  t::PumpUntilIdle();
  EXPECT_EQ(splitter_.GetSplitterPos(), 200);
  EXPECT_EQ(Width(left_), 200);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetFocus(), right_) << "the focus goes back";
  const platform::ui::Capture image = platform::ui::CaptureWindow(splitter_);
  EXPECT_EQ(image.Pixel(2 + 302, 2 + 100), image.Pixel(2 + 303, 2 + 100)) << "the ghost is gone";
  // The release afterwards moves nothing.
  t::MouseUp(splitter_, POINT{304, 100});
  t::PumpUntilIdle();
  EXPECT_EQ(splitter_.GetSplitterPos(), 200);
}

TEST_F(SplitterTest, ADoubleClickOnTheBarCentresIt) {
  t::DoubleClick(splitter_, POINT{204, 100});
  t::PumpUntilIdle();
  EXPECT_EQ(splitter_.GetSplitterPos(), (kClient - kBar) / 2);
}

// A splitter of its own that takes some messages before the splitter's map, as an application's
// does: the double click swallowed, the release seen and passed on.
class OwnSplitter : public WTL::CSplitterWindowImpl<OwnSplitter> {
 public:
  DECLARE_WND_CLASS_EX(L"OwnSplitter", CS_DBLCLKS, COLOR_WINDOW)
  typedef WTL::CSplitterWindowImpl<OwnSplitter> Base;
  BEGIN_MSG_MAP(OwnSplitter)
    MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnDoubleClick)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnRelease)
    CHAIN_MSG_MAP(Base)
  END_MSG_MAP()
  LRESULT OnDoubleClick(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
  LRESULT OnRelease(UINT, WPARAM, LPARAM, BOOL& handled) {
    ++releases;
    handled = FALSE;
    return 0;
  }
  int releases = 0;
};

TEST_F(SplitterTest, AnOwnSplitterChainsTheMessagesItLeaves) {
  OwnSplitter own;
  RECT place{0, 205, 500, 295};  // below the fixture's splitter
  ASSERT_NE(own.Create(top_, place, nullptr, kStyle, kExStyle), nullptr);
  own.m_bFullDrag = false;
  own.SetSplitterPos(100);
  t::PumpUntilIdle();
  t::DoubleClick(own, POINT{104, 50});
  t::PumpUntilIdle();
  EXPECT_EQ(own.GetSplitterPos(), 100) << "the double click is swallowed";
  t::Drag(own, POINT{104, 50}, POINT{154, 50});
  t::PumpUntilIdle();
  EXPECT_EQ(own.GetSplitterPos(), 150) << "the release reached the splitter";
  EXPECT_EQ(own.releases, 3);
  own.DestroyWindow();
}

TEST_F(SplitterTest, SinglePaneModeHidesTheOtherPane) {
  EXPECT_TRUE(splitter_.SetSinglePaneMode(SPLIT_PANE_RIGHT));
  EXPECT_FALSE(IsWindowVisible(left_));
  EXPECT_TRUE(IsWindowVisible(right_));
  EXPECT_EQ(RectInParent(right_), (RECT{0, 0, kClient, 196}));
  RECT bar{};
  EXPECT_FALSE(splitter_.GetSplitterBarRect(&bar));
  SetFocus(splitter_);
  EXPECT_EQ(GetFocus(), right_) << "the single pane takes the focus";
  EXPECT_TRUE(splitter_.SetSinglePaneMode(SPLIT_PANE_NONE));
  EXPECT_TRUE(IsWindowVisible(left_));
  EXPECT_EQ(Width(left_), 200);
  EXPECT_FALSE(splitter_.SetSinglePaneMode(5));
}

TEST_F(SplitterTest, ResizingKeepsTheProportion) {
  splitter_.SetWindowPos(nullptr, 0, 0, 800, 200, SWP_NOMOVE | SWP_NOZORDER);
  // 200 of 488 before; 796 - 8 after.
  EXPECT_NEAR(splitter_.GetSplitterPos(), 200.0 * 788 / 488, 1.0);
  splitter_.SetWindowPos(nullptr, 0, 0, 500, 200, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(splitter_.GetSplitterPos(), 200) << "and back, without drifting";
  // Without SPLIT_PROPORTIONAL the left pane keeps its width.
  splitter_.SetSplitterExtendedStyle(0);
  splitter_.SetWindowPos(nullptr, 0, 0, 800, 200, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(splitter_.GetSplitterPos(), 200);
}

TEST_F(SplitterTest, TheFocusGoesToTheDefaultPaneAndNotificationsToTheParent) {
  EXPECT_TRUE(splitter_.SetDefaultActivePane(SPLIT_PANE_LEFT));
  SetFocus(splitter_);
  EXPECT_EQ(GetFocus(), left_);
  EXPECT_EQ(splitter_.GetActivePane(), SPLIT_PANE_LEFT);
  EXPECT_TRUE(splitter_.SetActivePane(SPLIT_PANE_RIGHT));
  EXPECT_EQ(GetFocus(), right_);
  std::vector<UINT> got;
  On(WM_NOTIFY, [&](HWND hwnd, UINT, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    if (hwnd != top_) return std::nullopt;
    got.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
    return 42;
  });
  On(WM_COMMAND, [&](HWND hwnd, UINT, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (hwnd != top_) return std::nullopt;
    got.push_back(LOWORD(wParam));
    return 0;
  });
  NMHDR header{left_, 1, static_cast<UINT>(-5)};
  EXPECT_EQ(SendMessageW(splitter_, WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&header)), 42) << "the parent's answer";
  SendMessageW(splitter_, WM_COMMAND, MAKEWPARAM(7, 0), reinterpret_cast<LPARAM>(right_));
  EXPECT_EQ(got, (std::vector<UINT>{static_cast<UINT>(-5), 7u}));
}

// The pattern brush: a monochrome bitmap paints in the DC's text and background colours, and
// PATINVERT twice gives the picture back.
TEST_F(SplitterTest, AHalftonePatternBrushInverts) {
  const WORD rows[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH brush = CreatePatternBrush(pattern);
  ASSERT_NE(brush, nullptr);
  HDC screen = GetDC(nullptr);
  HBITMAP target = CreateCompatibleBitmap(screen, 16, 4);
  ReleaseDC(nullptr, screen);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ oldBitmap = SelectObject(memory, target);
  RECT all{0, 0, 16, 4};
  HBRUSH grey = CreateSolidBrush(RGB(100, 100, 100));
  FillRect(memory, &all, grey);
  HGDIOBJ oldBrush = SelectObject(memory, brush);
  SetTextColor(memory, RGB(0, 0, 0));
  SetBkColor(memory, RGB(255, 255, 255));
  PatBlt(memory, 0, 0, 16, 4, PATINVERT);
  const COLORREF inverted = RGB(155, 155, 155);
  EXPECT_NE(GetPixel(memory, 0, 0), GetPixel(memory, 1, 0));
  EXPECT_EQ(GetPixel(memory, 0, 0), GetPixel(memory, 1, 1)) << "rows alternate";
  EXPECT_TRUE(GetPixel(memory, 0, 0) == inverted || GetPixel(memory, 1, 0) == inverted);
  EXPECT_EQ(GetPixel(memory, 0, 0), GetPixel(memory, 8, 0)) << "tiled every 8 pixels";
  PatBlt(memory, 0, 0, 16, 4, PATINVERT);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(GetPixel(memory, x, 2), RGB(100, 100, 100)) << x;
  // PATCOPY and FillRect paint the pattern in the text and background colours.
  SetTextColor(memory, RGB(255, 0, 0));
  SetBkColor(memory, RGB(0, 0, 255));
  FillRect(memory, &all, brush);
  const COLORREF p0 = GetPixel(memory, 0, 0), p1 = GetPixel(memory, 1, 0);
  EXPECT_TRUE((p0 == RGB(255, 0, 0) && p1 == RGB(0, 0, 255)) || (p0 == RGB(0, 0, 255) && p1 == RGB(255, 0, 0)));
  SelectObject(memory, oldBrush);
  SelectObject(memory, oldBitmap);
  DeleteDC(memory);
  DeleteObject(target);
  DeleteObject(grey);
  DeleteObject(brush);
  DeleteObject(pattern);
}

}  // namespace
