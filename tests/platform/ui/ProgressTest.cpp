// The progress bar: range and position answers, clamping, and the filled length as the pixels
// show it (smooth, vertical, in blocks), through the WTL wrapper; the picture of a smooth and a
// vertical bar.
#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "UiTestSupport.h"
#include "platform/ui/atl/AtlCtrls.h"
#include "platform/ui/controls/Progress.h"

namespace {

class ProgressTest : public uitest::UiTest {
 protected:
  void SetUp() override { parent_ = Top(L"PARENT", WS_POPUP | WS_VISIBLE, RECT{20, 20, 260, 180}); }
  HWND Bar(DWORD style, RECT rect) {
    HWND bar = Child(parent_, 5, WS_VISIBLE | style, rect, 0, L"", PROGRESS_CLASSW);
    return bar;
  }
  HWND parent_ = nullptr;
};

// Highlight pixels along the bar's middle line (left to right, or bottom to top when vertical):
// their number and the first one that is not, counted from the inner edge.
struct Fill {
  int count = 0;
  int run = 0;  // the unbroken run from the start
};
Fill FillOf(HWND bar, bool vertical) {
  RECT client;
  GetClientRect(bar, &client);
  UpdateWindow(bar);
  HDC dc = GetDC(bar);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  Fill fill;
  bool broken = false;
  const int extent = (vertical ? client.bottom : client.right) - 2;
  for (int i = 0; i < extent; ++i) {
    const COLORREF pixel = vertical ? GetPixel(dc, client.right / 2, client.bottom - 2 - i) : GetPixel(dc, 1 + i, client.bottom / 2);
    if (pixel == highlight) {
      ++fill.count;
      if (!broken) ++fill.run;
    } else {
      broken = true;
    }
  }
  ReleaseDC(bar, dc);
  return fill;
}

TEST_F(ProgressTest, PositionIsClampedAndFillsItsShareOfTheBar) {
  // 102 x 20 (or 20 x 102): 100 pixels inside the frame.
  struct Case {
    const char* what;
    DWORD style;
    int low, high, pos;
    int expectedPos;
    int filled;
  } cases[] = {
      {"empty", PBS_SMOOTH, 0, 100, 0, 0, 0},
      {"37 of 100", PBS_SMOOTH, 0, 100, 37, 37, 37},
      {"full", PBS_SMOOTH, 0, 100, 100, 100, 100},
      {"150 clamped to 100", PBS_SMOOTH, 0, 100, 150, 100, 100},
      {"below the range clamped to low", PBS_SMOOTH, 10, 60, 3, 10, 0},
      {"a range not from 0", PBS_SMOOTH, 50, 250, 100, 100, 25},
      {"vertical 37, from the bottom", PBS_SMOOTH | PBS_VERTICAL, 0, 100, 37, 37, 37},
      {"vertical 150 clamped", PBS_SMOOTH | PBS_VERTICAL, 0, 100, 150, 100, 100},
  };
  for (const Case& c : cases) {
    const bool vertical = (c.style & PBS_VERTICAL) != 0;
    WTL::CProgressBarCtrl bar(Bar(c.style, vertical ? RECT{10, 10, 30, 112} : RECT{10, 10, 112, 30}));
    EXPECT_EQ(bar.SetRange32(c.low, c.high), MAKELONG(0, 100)) << c.what;  // the range at creation
    bar.SetPos(c.pos);
    EXPECT_EQ(bar.GetPos(), c.expectedPos) << c.what;
    const Fill fill = FillOf(bar, vertical);
    EXPECT_EQ(fill.count, c.filled) << c.what;
    EXPECT_EQ(fill.run, c.filled) << c.what;
    bar.DestroyWindow();
  }
}

TEST_F(ProgressTest, MessagesAnswerThePreviousValues) {
  HWND bar = Bar(0, RECT{10, 10, 112, 30});
  EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 40, 0), 0);
  EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 70, 0), 40);
  // A narrower range answers the previous one and pulls the position inside.
  EXPECT_EQ(SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 50)), MAKELONG(0, 100));
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 50);
  EXPECT_EQ(SendMessageW(bar, PBM_SETRANGE32, 5, 500), MAKELONG(0, 50));
  PBRANGE range{};
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), 5);
  EXPECT_EQ(range.iLow, 5);
  EXPECT_EQ(range.iHigh, 500);
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 500);
  EXPECT_EQ(SendMessageW(bar, PBM_DELTAPOS, 30, 0), 50);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 80);
  // Stepping past the high end starts again from the low end.
  SendMessageW(bar, PBM_SETRANGE32, 0, 100);
  SendMessageW(bar, PBM_SETPOS, 95, 0);
  EXPECT_EQ(SendMessageW(bar, PBM_SETSTEP, 10, 0), 10);
  EXPECT_EQ(SendMessageW(bar, PBM_STEPIT, 0, 0), 95);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 5);
}

TEST_F(ProgressTest, WithoutSmoothTheFillIsMadeOfBlocks) {
  // 18 pixels high inside: blocks of 12 with gaps of 2, whole blocks up to the position.
  HWND bar = Bar(0, RECT{10, 10, 112, 30});
  SendMessageW(bar, PBM_SETPOS, 50, 0);
  const Fill fill = FillOf(bar, false);
  EXPECT_EQ(fill.run, 12);
  EXPECT_EQ(fill.count, 4 * 12);  // blocks start at 0, 14, 28 and 42
  SendMessageW(bar, PBM_SETPOS, 0, 0);
  EXPECT_EQ(FillOf(bar, false).count, 0);
}

TEST_F(ProgressTest, SmoothAndVerticalBarsLookAsBefore) {
  HWND panel = Child(parent_, 9, WS_VISIBLE, RECT{0, 0, 160, 80}, 0, L"",
                     uitest::PaneClassWith(L"FacePane", 0, GetSysColorBrush(COLOR_BTNFACE)));
  CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 8, 8, 120, 18, panel, nullptr, nullptr, nullptr);
  HWND blocks = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 8, 34, 120, 18, panel, nullptr, nullptr, nullptr);
  HWND vertical = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH | PBS_VERTICAL, 136, 8, 16, 64,
                                  panel, nullptr, nullptr, nullptr);
  for (HWND bar : {GetWindow(panel, GW_CHILD), blocks, vertical}) SendMessageW(bar, PBM_SETPOS, 60, 0);
  platform::ui::test::PumpUntilIdle();
  uitest::ExpectMatchesGolden(platform::ui::CaptureWindow(panel), "progress-bars");
}

}  // namespace
