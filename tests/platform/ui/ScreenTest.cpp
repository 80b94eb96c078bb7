/*
 * Pins down the simulated display: one primary monitor of 1024 x 768, its work area, the system
 * metrics and the system colours. The first test reads the desktop rectangle and one monitor
 * handle, then uses them as the reference for lookups by point, rectangle and window. The second
 * compares metrics and colours with fixed values, including indexes that have no entry.
 */
#include "UiTestSupport.h"

namespace {

// The fixed screen that every later test of the user interface counts on.
TEST(ScreenTest, OneMonitorOf1024By768WithTheWholeScreenAsWorkArea) {
  RECT desktop{};
  ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desktop));
  EXPECT_EQ(desktop, (RECT{0, 0, 1024, 768}));
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work, desktop);
  EXPECT_FALSE(SystemParametersInfoW(0x0029, 0, &work, 0)) << "an action the platform does not know";

  struct Case {
    POINT point;
    DWORD flags;
    bool found;
  };
  // Right and bottom edges are exclusive: (1023, 767) is the last point on the screen and x = 1024
  // is already off it. Off the screen, the flag decides between null and the monitor.
  const Case cases[] = {
      {{0, 0}, MONITOR_DEFAULTTONULL, true},       {{1023, 767}, MONITOR_DEFAULTTONULL, true},
      {{1024, 10}, MONITOR_DEFAULTTONULL, false},  {{-5, 10}, MONITOR_DEFAULTTONULL, false},
      {{-5, 10}, MONITOR_DEFAULTTONEAREST, true},  {{2000, 2000}, MONITOR_DEFAULTTOPRIMARY, true},
  };
  const HMONITOR monitor = MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL);
  ASSERT_NE(monitor, nullptr);
  for (const Case& c : cases)
    EXPECT_EQ(MonitorFromPoint(c.point, c.flags), c.found ? monitor : nullptr) << c.point << " " << c.flags;

  MONITORINFOEXW info{};
  // The size tells the call whether it got a MONITORINFO or the longer record with the device
  // name, so it must be set first.
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
  EXPECT_EQ(info.rcMonitor, desktop);
  EXPECT_EQ(info.rcWork, desktop);
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_EQ(std::wstring(info.szDevice), L"\\\\.\\DISPLAY1");
  MONITORINFO bad{};
  // A size that fits neither record is refused.
  bad.cbSize = 3;
  EXPECT_FALSE(GetMonitorInfoW(monitor, &bad));
  EXPECT_FALSE(GetMonitorInfoW(nullptr, &info));

  RECT off{2000, 0, 2100, 100};
  EXPECT_EQ(MonitorFromRect(&off, MONITOR_DEFAULTTONULL), nullptr);
  // The rectangle now spans x 1000 to 2100 and shares the columns 1000 to 1023 with the screen.
  off.left = 1000;
  EXPECT_EQ(MonitorFromRect(&off, MONITOR_DEFAULTTONULL), monitor) << "overlapping the screen";
  // The popup covers -300 to -200 both ways, entirely off the screen.
  HWND window = CreateWindowExW(0, uitest::PaneClass(), L"", WS_POPUP, -300, -300, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
  EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), monitor);
  DestroyWindow(window);
}

TEST(ScreenTest, MetricsAndColoursAreTheRecordedOnes) {
  struct Metric {
    int index;
    int value;
  };
  // The last entry is an unknown index, which answers 0.
  const Metric metrics[] = {
      {SM_CXSCREEN, 1024}, {SM_CYSCREEN, 768},   {SM_CXEDGE, 2},       {SM_CYEDGE, 2},
      {SM_CXBORDER, 1},    {SM_CYBORDER, 1},     {SM_CXICON, 32},      {SM_CYICON, 32},
      {SM_CXSMICON, 16},   {SM_CYSMICON, 16},    {SM_CXDOUBLECLK, 4},  {SM_CYDOUBLECLK, 4},
      {SM_CXVSCROLL, 17},  {SM_CYHSCROLL, 17},   {SM_CYCAPTION, 19},   {SM_CXDLGFRAME, 3},
      {SM_CXFRAME, 4},     {SM_CMONITORS, 1},    {SM_CXVIRTUALSCREEN, 1024}, {12345, 0},
  };
  for (const Metric& m : metrics) EXPECT_EQ(GetSystemMetrics(m.index), m.value) << m.index;

  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(0xF0, 0xF0, 0xF0));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(0xA0, 0xA0, 0xA0));
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(0, 120, 215));
  // Indexes below and above the colour table answer 0, which is also the value of black.
  EXPECT_EQ(GetSysColor(-1), 0u);
  EXPECT_EQ(GetSysColor(31), 0u);
  // Red sits in the lowest byte, so RGB(1, 2, 3) is 0x00030201.
  EXPECT_EQ(GetRValue(RGB(1, 2, 3)), 1);
  EXPECT_EQ(GetGValue(RGB(1, 2, 3)), 2);
  EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
}

}  // namespace
