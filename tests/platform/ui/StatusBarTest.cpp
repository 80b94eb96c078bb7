// The status bar: nine parts laid out from the bar's borders, texts with their types and tabs,
// icons, the tips of parts that show an icon alone or a cut-off text, placement at the bottom of
// the parent, a timer reaching a contained-window subclass of the bar, and the picture of a bar
// with icons and texts. Mostly through the WTL multi-pane wrapper, as the online shell uses it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GoldenImage.h"
#include "UiTestSupport.h"
#include "platform/ui/atl/AtlCtrls.h"
#include "platform/ui/atl/AtlDialog.h"
#include "platform/ui/controls/StatusBar.h"
#include "platform/ui/controls/Tooltip.h"
#include "platform/win32/VirtualClock.h"

namespace {

namespace t = platform::ui::test;
using platform::VirtualClock;

constexpr int kPaneIds[] = {500, 501, 502, 503, 504, 505, 506, 507, 508};

// A 16 x 16 icon of one opaque colour.
HICON SolidIcon(COLORREF color) {
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = 16;
  header.bmiHeader.biHeight = -16;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP image = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* pixels = static_cast<uint32_t*>(bits);
  for (int i = 0; i < 256; ++i) pixels[i] = 0xFF000000u | (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, image};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  DeleteObject(image);
  return icon;
}

// The visible tooltip windows' texts.
std::vector<std::wstring> ShowingTips() { return uitest::VisibleTopLevelTexts(TOOLTIPS_CLASSW); }

// Receives the bar's own messages in its alternate map 1, as the status area does for its timer.
class TimerSink : public ATL::CMessageMap {
 public:
  BEGIN_MSG_MAP(TimerSink)
  ALT_MSG_MAP(1)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
  END_MSG_MAP()

  LRESULT OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
    if (wParam != 65001) {
      handled = FALSE;
      return 0;
    }
    fired.push_back(platform::VirtualClock::Now());
    KillTimer(bar.m_hWnd, 65001);
    return 0;
  }

  ATL::CContainedWindow bar{this, 1};
  std::vector<ULONGLONG> fired;
};

class StatusBarTest : public uitest::UiTest {
 protected:
  void SetUp() override { parent_ = Top(L"PARENT", WS_POPUP | WS_VISIBLE, RECT{30, 30, 630, 430}); }
  void TearDown() override {
    if (bar_.IsWindow()) bar_.DestroyWindow();
    UiTest::TearDown();
  }
  // The bar as the status area makes it: 0x56000800, id 0xE801, the nine panes, the edges from
  // the bar's spacing.
  void MakeAreaBar() {
    ASSERT_NE(bar_.Create(parent_, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | SBARS_TOOLTIPS, 0xE801),
              nullptr);
    ASSERT_TRUE(bar_.SetPanes(kPaneIds, 9, false));
    int horizontal = -1, vertical = -1, spacing = -1;
    ASSERT_TRUE(bar_.GetBorders(horizontal, vertical, spacing));
    const int widths[] = {120, 24, 140, 24, 24, 24, 24, 24};
    int edges[9];
    edges[0] = widths[0];
    for (int i = 1; i < 8; ++i) edges[i] = widths[i] + edges[i - 1] + spacing;
    edges[8] = -1;
    ASSERT_TRUE(bar_.SetParts(9, edges));
  }
  VirtualClock::Scope clock_{1000};
  HWND parent_ = nullptr;
  WTL::CMultiPaneStatusBarCtrl bar_;
};

TEST_F(StatusBarTest, NinePartsSitWhereTheWidthsAndTheSpacingPutThem) {
  MakeAreaBar();
  int borders[3] = {-1, -1, -1};
  ASSERT_TRUE(bar_.GetBorders(borders));
  EXPECT_EQ(std::vector<int>(borders, borders + 3), (std::vector<int>{0, 2, 2}));
  EXPECT_EQ(GetDlgCtrlID(bar_), 0xE801);
  // The bar spans the parent's 600 pixels at its bottom.
  const RECT placed = RectInParent(bar_);
  EXPECT_EQ(placed.left, 0);
  EXPECT_EQ(placed.right, 600);
  EXPECT_EQ(placed.bottom, 400);
  EXPECT_EQ(placed.top, 378) << "the font's 13 pixels (16 for the icons) and 6";
  constexpr int bottom = 20;
  const RECT expected[9] = {{0, 2, 120, bottom},   {122, 2, 146, bottom}, {148, 2, 288, bottom},
                            {290, 2, 314, bottom}, {316, 2, 340, bottom}, {342, 2, 366, bottom},
                            {368, 2, 392, bottom}, {394, 2, 418, bottom}, {420, 2, 600, bottom}};
  for (int i = 0; i < 9; ++i) {
    RECT rect{};
    EXPECT_TRUE(bar_.GetRect(i, &rect)) << i;
    EXPECT_EQ(rect, expected[i]) << "part " << i;
    RECT byId{};
    EXPECT_TRUE(bar_.GetPaneRect(kPaneIds[i], &byId));
    EXPECT_EQ(byId, expected[i]) << "pane " << kPaneIds[i];
  }
  RECT none{};
  EXPECT_FALSE(bar_.GetRect(9, &none));
  int edges[12] = {};
  EXPECT_EQ(bar_.GetParts(12, edges), 9);
  EXPECT_EQ(edges[0], 120);
  EXPECT_EQ(edges[7], 418);
  EXPECT_EQ(edges[8], -1);
  // Too many parts are refused and change nothing.
  std::vector<int> many(257, 10);
  EXPECT_FALSE(bar_.SetParts(257, many.data()));
  EXPECT_EQ(bar_.GetParts(0, nullptr), 9);
  // The parent grows: the bar follows its bottom and the last part its width.
  SetWindowPos(parent_, nullptr, 0, 0, 700, 300, SWP_NOMOVE | SWP_NOZORDER);
  SendMessageW(bar_, WM_SIZE, 0, 0);  // the parent passes its WM_SIZE on
  EXPECT_EQ(RectInParent(bar_).bottom, 300);
  RECT last{};
  bar_.GetRect(8, &last);
  EXPECT_EQ(last.right, 700);
}

TEST_F(StatusBarTest, TheCcsStylesSayWhereTheBarGoes) {
  // The parent's client area is 600 x 400; the bar is 22 high.
  struct Case {
    const char* what;
    DWORD style;
    RECT expected;
  } cases[] = {
      {"bottom by default", 0, {0, 378, 600, 400}},
      {"CCS_BOTTOM", CCS_BOTTOM, {0, 378, 600, 400}},
      {"CCS_TOP", CCS_TOP, {0, 0, 600, 22}},
      {"CCS_NOPARENTALIGN keeps the place", CCS_NOPARENTALIGN, {10, 50, 610, 72}},
      {"CCS_NORESIZE keeps place and size", CCS_NORESIZE, {10, 50, 110, 70}},
  };
  for (const Case& c : cases) {
    HWND bar = Child(parent_, 1, WS_VISIBLE | c.style, RECT{10, 50, 110, 70}, 0, L"", STATUSCLASSNAMEW);
    EXPECT_EQ(RectInParent(bar), c.expected) << c.what;
    // A parent's WM_SIZE passed on puts it there again.
    SetWindowPos(bar, nullptr, 10, 50, 100, 20, SWP_NOZORDER);
    SendMessageW(bar, WM_SIZE, 0, 0);
    EXPECT_EQ(RectInParent(bar), c.expected) << c.what;
    DestroyWindow(bar);
  }
}

TEST_F(StatusBarTest, TextsKeepTheirTypeAndPanesAreFoundById) {
  MakeAreaBar();
  EXPECT_EQ(bar_.GetPaneIndexFromID(502), 2);
  EXPECT_EQ(bar_.GetPaneIndexFromID(999), -1);
  EXPECT_FALSE(bar_.SetPaneText(999, L"x"));
  struct Case {
    int part;
    const wchar_t* text;
    int type;
  } cases[] = {
      {0, L"Connected", 0},
      {8, L"Left\tCentre\tRight", SBT_NOBORDERS},
      {2, L"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(bar_.SetText(c.part, c.text, c.type));
    wchar_t buffer[64] = {};
    int type = -1;
    EXPECT_EQ(bar_.GetText(c.part, buffer, &type), static_cast<int>(wcslen(c.text))) << c.part;
    EXPECT_EQ(std::wstring(buffer), c.text);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(bar_.GetTextLength(c.part, &type), static_cast<int>(wcslen(c.text)));
    EXPECT_EQ(type, c.type);
  }
  // A new text replaces the type with its own.
  EXPECT_TRUE(bar_.SetPaneText(508, L"Plain"));
  int type = -1;
  bar_.GetTextLength(8, &type);
  EXPECT_EQ(type, 0);
  EXPECT_FALSE(bar_.SetText(9, L"no such part"));
  // Icons are kept by handle; tips round-trip, cut to the caller's buffer.
  HICON icon = SolidIcon(RGB(0, 128, 0));
  EXPECT_TRUE(bar_.SetPaneIcon(501, icon));
  EXPECT_EQ(bar_.GetIcon(1), icon);
  EXPECT_EQ(bar_.GetIcon(0), nullptr);
  bar_.SetPaneTipText(503, L"ValidModified");
  wchar_t tip[6] = {};
  bar_.GetTipText(3, tip, 6);
  EXPECT_EQ(std::wstring(tip), L"Valid");
  bar_.SetIcon(1, nullptr);
  DestroyIcon(icon);
}

TEST_F(StatusBarTest, TipsShowForIconOnlyAndCutOffParts) {
  MakeAreaBar();
  HICON icon = SolidIcon(RGB(200, 0, 0));
  bar_.SetPaneIcon(501, icon);  // 24 pixels: an icon alone
  bar_.SetPaneTipText(501, L"Communication with device is in progress");
  bar_.SetPaneText(500, L"Connected");  // fits in 120 pixels
  bar_.SetPaneTipText(500, L"Online tip");
  bar_.SetPaneText(503, L"A text far too long for 24 pixels");
  bar_.SetPaneTipText(503, L"Cut off tip");
  t::PumpUntilIdle();
  struct Case {
    int part;
    const wchar_t* shows;  // nullptr: no tip
  } cases[] = {{1, L"Communication with device is in progress"}, {0, nullptr}, {3, L"Cut off tip"}};
  for (const Case& c : cases) {
    RECT rect{};
    bar_.GetRect(c.part, &rect);
    // Off the bar first, so that each part starts from the initial delay.
    t::MouseMove(parent_, POINT{300, 10});
    t::PumpUntilIdle();
    t::MouseMove(bar_, POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    t::PumpUntilIdle();
    t::AdvanceAndPump(499);
    EXPECT_TRUE(ShowingTips().empty()) << c.part;
    t::AdvanceAndPump(1);
    if (c.shows)
      EXPECT_EQ(ShowingTips(), std::vector<std::wstring>{c.shows}) << c.part;
    else
      EXPECT_TRUE(ShowingTips().empty()) << c.part;
  }
  bar_.DestroyWindow();
  DestroyIcon(icon);
}

TEST_F(StatusBarTest, AOneShotTimerReachesTheContainedWindowSubclass) {
  MakeAreaBar();
  TimerSink sink;
  ASSERT_TRUE(sink.bar.SubclassWindow(bar_));
  const ULONGLONG start = VirtualClock::Now();
  ASSERT_NE(SetTimer(bar_, 65001, 100, nullptr), 0u);
  t::AdvanceAndPump(99);
  EXPECT_TRUE(sink.fired.empty());
  t::AdvanceAndPump(1);
  EXPECT_EQ(sink.fired, std::vector<ULONGLONG>{start + 100});
  t::AdvanceAndPump(300);  // killed by the handler: once only
  EXPECT_EQ(sink.fired.size(), 1u);
  // The bar still works under the subclass.
  EXPECT_TRUE(bar_.SetPaneText(508, L"still"));
  sink.bar.UnsubclassWindow();
}

TEST_F(StatusBarTest, IconsAndTextsLookAsBefore) {
  MakeAreaBar();
  HICON green = SolidIcon(RGB(0, 160, 0));
  HICON red = SolidIcon(RGB(200, 0, 0));
  bar_.SetPaneIcon(500, green);
  bar_.SetPaneText(500, L"Connected");
  bar_.SetPaneIcon(501, red);
  bar_.SetPaneText(502, L"Data set locked");
  bar_.SetPaneText(508, L"Ready\tcentre\tright", SBT_NOBORDERS);
  t::PumpUntilIdle();
  uitest::ExpectMatchesGolden(platform::ui::CaptureWindow(bar_), "status-bar");
  bar_.DestroyWindow();
  DestroyIcon(green);
  DestroyIcon(red);
}

}  // namespace
