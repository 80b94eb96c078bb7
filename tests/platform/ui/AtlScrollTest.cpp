// CScrollImpl: a 200 x 150 view over a 400 x 600 content with ten child windows, scrolled by the
// bars' mouse gestures, the wheel, SetScrollOffset and a resize; the offset, the bars, the
// children's places and the scroll codes after each step, and the picture of a scrolled view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GoldenImage.h"
#include "UiTestSupport.h"
#include "platform/ui/atl/AtlDialog.h"
#include "platform/ui/atl/AtlScroll.h"
#include "platform/win32/AtlWindow.h"
#include "platform/win32/VirtualClock.h"

namespace {

namespace t = platform::ui::test;
using platform::VirtualClock;

// Content: bands 20 pixels high, alternately light and darker by row, and a red mark per band
// at x = 20 * band, so a picture shows both offsets.
class ScrollView : public ATL::CWindowImpl<ScrollView, ATL::CWindow, ATL::CWinTraits<WS_POPUP | WS_VISIBLE, 0>>,
                   public WTL::CScrollImpl<ScrollView> {
 public:
  DECLARE_WND_CLASS_EX(L"ScrollView", CS_HREDRAW | CS_VREDRAW, COLOR_WINDOW)
  BEGIN_MSG_MAP(ScrollView)
    CHAIN_MSG_MAP(WTL::CScrollImpl<ScrollView>)
  END_MSG_MAP()

  void DoPaint(HDC hdc) {
    HBRUSH light = CreateSolidBrush(RGB(230, 240, 255)), dark = CreateSolidBrush(RGB(120, 160, 220));
    HBRUSH red = CreateSolidBrush(RGB(220, 0, 0));
    for (int band = 0; band < 30; ++band) {
      const RECT row{0, band * 20, 400, band * 20 + 20};
      FillRect(hdc, &row, band % 2 ? dark : light);
      const RECT mark{band * 13, band * 20 + 5, band * 13 + 10, band * 20 + 15};
      FillRect(hdc, &mark, red);
    }
    DeleteObject(light);
    DeleteObject(dark);
    DeleteObject(red);
  }
};

class AtlScrollTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    RECT rect{100, 100, 300, 250};
    ASSERT_NE(view_.Create(nullptr, rect), nullptr);
    for (int i = 0; i < 10; ++i)
      children_.push_back(Child(view_, 100 + i, WS_VISIBLE, {10 + 30 * i, 10 + 60 * i, 110 + 30 * i, 30 + 60 * i}, 0, L"",
                                uitest::PaneClassWith(L"GreyPane", 0, GetSysColorBrush(COLOR_BTNSHADOW))));
    view_.SetScrollSize(400, 600);
  }
  void TearDown() override {
    if (view_.IsWindow()) view_.DestroyWindow();
    UiTest::TearDown();
  }
  void Paint() {
    UpdateWindow(view_);
    for (HWND child : children_) UpdateWindow(child);
  }
  VirtualClock::Scope clock_{1000};
  ScrollView view_;
  std::vector<HWND> children_;
};

std::vector<int> VScrollCodes(const t::MessageLog& log) {
  std::vector<int> codes;
  for (const auto& e : log.Entries())
    if (e.message == WM_VSCROLL) codes.push_back(LOWORD(e.wParam));
  return codes;
}

TEST_F(AtlScrollTest, StepsMoveTheOffsetTheBarsAndTheChildren) {
  // Both bars shown: client 183 x 133. Vertical: 0..599, page 133, line 6, at most 467; its
  // thumb is 21 of 99 track pixels (78 to travel over 467 positions).
  RECT client;
  GetClientRect(view_, &client);
  ASSERT_EQ(client, (RECT{0, 0, 183, 133}));
  enum class Step { kClick, kDrag, kWheel, kOffset, kResize };
  struct Case {
    const char* what;
    Step step;
    POINT at, to;  // client coordinates; wheel: at and its delta in to.x; offset: at; resize: width, height in at
    POINT offset;
    UINT vPage;
    bool horizontalBar;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"down arrow", Step::kClick, {191, 125}, {}, {0, 6}, 133, true, {SB_LINEDOWN, SB_ENDSCROLL}},
      {"page area below the thumb", Step::kClick, {191, 100}, {}, {0, 139}, 133, true, {SB_PAGEDOWN, SB_ENDSCROLL}},
      // At 139 the thumb starts at 17 + 78 * 139 / 467 = 40; grabbed at 45, moved by 39: 62 of 78.
      {"thumb drag", Step::kDrag, {191, 45}, {191, 84}, {0, 371}, 133, true, {SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}},
      {"wheel away from the user", Step::kWheel, {50, 50}, {120, 0}, {0, 353}, 133, true, {}},
      {"wheel towards the user twice", Step::kWheel, {50, 50}, {-240, 0}, {0, 389}, 133, true, {}},
      {"offset beyond the end", Step::kOffset, {1000, 1000}, {}, {217, 467}, 133, true, {}},
      {"wider: no horizontal bar", Step::kResize, {450, 150}, {}, {0, 450}, 150, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t::MessageLog log;
    log.Window(view_);
    switch (c.step) {
      case Step::kClick: t::Click(view_, c.at); break;
      case Step::kDrag: t::Drag(view_, c.at, c.to); break;
      case Step::kWheel: t::Wheel(view_, c.at, c.to.x); break;
      case Step::kOffset: view_.SetScrollOffset(c.at.x, c.at.y); break;
      case Step::kResize: view_.SetWindowPos(nullptr, 0, 0, c.at.x, c.at.y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); break;
    }
    t::PumpUntilIdle();
    POINT offset{};
    view_.GetScrollOffset(offset);
    EXPECT_EQ(offset, c.offset);
    const SCROLLINFO v = [&] {
      SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
      GetScrollInfo(view_, SB_VERT, &info);
      return info;
    }();
    EXPECT_EQ(v.nPos, c.offset.y);
    EXPECT_EQ(v.nMax, 599);
    EXPECT_EQ(v.nPage, c.vPage);
    EXPECT_EQ((view_.GetStyle() & WS_HSCROLL) != 0, c.horizontalBar);
    if (c.horizontalBar) {
      EXPECT_EQ(GetScrollPos(view_, SB_HORZ), c.offset.x);
    }
    // Every child sits at its content place less the offset.
    for (int i = 0; i < 10; ++i) {
      const RECT r = UiTest::RectInParent(children_[i]);
      EXPECT_EQ(r.left, 10 + 30 * i - c.offset.x) << i;
      EXPECT_EQ(r.top, 10 + 60 * i - c.offset.y) << i;
    }
    EXPECT_EQ(VScrollCodes(log), c.codes);
  }
}

TEST_F(AtlScrollTest, LineAndPageCallsAndDefaults) {
  SIZE size{}, line{}, page{};
  view_.GetScrollSize(size);
  view_.GetScrollLine(line);
  view_.GetScrollPage(page);
  EXPECT_EQ(size.cx, 400);
  EXPECT_EQ(size.cy, 600);
  EXPECT_EQ(line.cx, 4);
  EXPECT_EQ(line.cy, 6);
  EXPECT_EQ(page.cx, 183);
  EXPECT_EQ(page.cy, 133);
  using Scroll = WTL::CScrollImpl<ScrollView>;
  struct Case {
    void (Scroll::*call)();
    LONG y;
  };
  const Case cases[] = {{&Scroll::ScrollLineDown, 6},   {&Scroll::ScrollPageDown, 139}, {&Scroll::ScrollBottom, 467},
                        {&Scroll::ScrollLineDown, 467}, {&Scroll::ScrollPageUp, 334},   {&Scroll::ScrollLineUp, 328},
                        {&Scroll::ScrollTop, 0},        {&Scroll::ScrollLineUp, 0}};
  Scroll& scroll = view_;
  for (const Case& c : cases) {
    (scroll.*c.call)();
    POINT offset{};
    view_.GetScrollOffset(offset);
    EXPECT_EQ(offset.y, c.y);
  }
  // A small content: line at least 1, no bars; a new size resets the offset.
  view_.SetScrollOffset(0, 100);
  view_.SetScrollSize(50, 50);
  view_.GetScrollLine(line);
  EXPECT_EQ(line.cx, 1);
  EXPECT_EQ(line.cy, 1);
  EXPECT_EQ(view_.GetStyle() & (WS_HSCROLL | WS_VSCROLL), 0u);
  POINT offset{};
  view_.GetScrollOffset(offset);
  EXPECT_EQ(offset, (POINT{0, 0}));
  EXPECT_EQ(UiTest::RectInParent(children_[1]).top, 70);
}

TEST_F(AtlScrollTest, AHeldDownArrowScrollsUntilReleasedAndDrawsTheView) {
  t::MessageLog log;
  log.Window(view_);
  t::MouseDown(view_, POINT{191, 125});
  t::PumpUntilIdle();
  // Held for 1 s, time passing in steps of 10 ms (one step of 1 s would coalesce the repeats).
  for (int ms = 0; ms < 1000; ms += 10) t::AdvanceAndPump(10);
  POINT held{};
  view_.GetScrollOffset(held);
  // One line at once, one after 400 ms, then one every 100 ms: 8 lines of 6.
  EXPECT_EQ(held.y, 48);
  t::MouseUp(view_, POINT{191, 125});
  t::PumpUntilIdle();
  t::AdvanceAndPump(1000);
  POINT after{};
  view_.GetScrollOffset(after);
  EXPECT_EQ(after.y, held.y);
  const std::vector<int> codes = VScrollCodes(log);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), SB_ENDSCROLL);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), SB_LINEDOWN), 8);
  Paint();
  const platform::ui::Capture image = platform::ui::CaptureWindow(view_);
  uitest::SaveScreenshot(view_, "scrolled");
  uitest::ExpectMatchesGolden(image, "scrolled-view");
  // What the golden image shows: at offset 48 the client's first row is content row 48 (band 2,
  // light), the bars' arrows, and child 1 (content 40, 70) at (40, 22).
  EXPECT_EQ(image.Pixel(150, 0), RGB(230, 240, 255));
  EXPECT_EQ(image.Pixel(150, 13), RGB(120, 160, 220));
  EXPECT_EQ(image.Pixel(45, 25), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(image.Pixel(191, 5), GetSysColor(COLOR_3DFACE));
}

TEST_F(AtlScrollTest, PaintingIsShiftedByTheOffset) {
  view_.SetScrollOffset(13, 40);
  Paint();
  const platform::ui::Capture image = platform::ui::CaptureWindow(view_);
  // Content band 2 (rows 40..59) has its red mark at x 26..35: at client x 13..22, y 5..14.
  EXPECT_EQ(image.Pixel(13, 5), RGB(220, 0, 0));
  EXPECT_EQ(image.Pixel(22, 14), RGB(220, 0, 0));
  EXPECT_NE(image.Pixel(23, 14), RGB(220, 0, 0));
  EXPECT_EQ(image.Pixel(150, 19), RGB(230, 240, 255));
  EXPECT_EQ(image.Pixel(150, 20), RGB(120, 160, 220));
}

// A view as the system builds them: a dialog that scrolls.
const DialogItemTemplate kViewItems[] = {{L"Pane", 5, WS_VISIBLE, 0, 10, 100, 40, 14, L""}};
const DialogTemplate kViewTemplate = {DS_SETFONT | WS_POPUP | WS_VISIBLE, 0, 0, 0, 120, 80, L"MS Shell Dlg", 8,
                                      0, 0, nullptr, 1, kViewItems};

class ScrollDialog : public ATL::CDialogImpl<ScrollDialog>, public WTL::CScrollImpl<ScrollDialog> {
 public:
  enum { IDD = 1 };
  static const DialogTemplate* FindTemplate() { return &kViewTemplate; }
  BEGIN_MSG_MAP(ScrollDialog)
    CHAIN_MSG_MAP(WTL::CScrollImpl<ScrollDialog>)
  END_MSG_MAP()
};

TEST_F(AtlScrollTest, ADialogScrollsItsItems) {
  uitest::PaneClass();
  ScrollDialog dialog;
  ASSERT_NE(dialog.Create(nullptr), nullptr);
  RECT item = UiTest::RectInParent(dialog.GetDlgItem(5));
  dialog.SetScrollSize(100, 1000);
  EXPECT_TRUE(dialog.GetStyle() & WS_VSCROLL);
  EXPECT_FALSE(dialog.GetStyle() & WS_HSCROLL);
  // The dialog's own WM_VSCROLL goes through the chained map (answered through DWLP_MSGRESULT).
  dialog.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
  dialog.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
  POINT offset{};
  dialog.GetScrollOffset(offset);
  EXPECT_EQ(offset, (POINT{0, 20}));
  EXPECT_EQ(UiTest::RectInParent(dialog.GetDlgItem(5)).top, item.top - 20);
  dialog.SetScrollOffset(POINT{0, 100});
  EXPECT_EQ(UiTest::RectInParent(dialog.GetDlgItem(5)).top, item.top - 100);
  EXPECT_EQ(GetScrollPos(dialog, SB_VERT), 100);
  dialog.DestroyWindow();
}

}  // namespace
