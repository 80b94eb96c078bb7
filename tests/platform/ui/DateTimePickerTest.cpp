// The short-date picker on the virtual clock: setting and reading the date, the keys in the field
// and their DTN_DATETIMECHANGE, the calendar opened by F4 or Alt+Down and closed by Enter, Escape,
// a click or the focus leaving, today's mark following the clock, a disabled picker, the erase
// message a subclass paints in, the styles that are refused, and the picture of the open calendar.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GoldenImage.h"
#include "UiTestSupport.h"
#include "platform/ui/atl/AtlCtrls.h"
#include "platform/ui/controls/DateTimePicker.h"
#include "platform/win32/CivilCalendar.h"
#include "platform/win32/DebugOutput.h"
#include "platform/win32/VirtualClock.h"

namespace {

namespace t = platform::ui::test;
using uitest::PumpDialog;
using platform::VirtualClock;

constexpr int kPickerId = 30;
constexpr DWORD kPickerStyle = 0x52010000u;  // child, visible, clipping siblings, tab stop; short date

// Writes month/day/year without leading zeros, as in 1/15/2027. The time of day is dropped, so
// tests that care about it compare the fields themselves.
std::wstring Short(const SYSTEMTIME& st) {
  return std::to_wstring(st.wMonth) + L"/" + std::to_wstring(st.wDay) + L"/" + std::to_wstring(st.wYear);
}

// Null means that no calendar is visible, which covers one that exists but is not shown yet.
// ParentProc depends on this to tell the two moments apart.
HWND OpenCalendar() { return uitest::VisibleTopLevelOf(L"SysMonthCal32"); }

struct Parent {
  std::vector<std::wstring> log;
};
// The dialog procedure is a plain function, so it reaches the running test's log through this
// pointer. It is set before the dialog is made and cleared after the dialog is gone; while it is
// null, ParentProc ignores everything.
Parent* g_parent = nullptr;

INT_PTR CALLBACK ParentProc(HWND, UINT message, WPARAM, LPARAM lParam) {
  if (!g_parent || message != WM_NOTIFY) return FALSE;
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header->idFrom != kPickerId) return FALSE;
  // The picker has to notify before the calendar is on the screen. If the order were reversed, the
  // line would read "DROPDOWN (shown)" and no expected log would match.
  if (header->code == DTN_DROPDOWN) g_parent->log.push_back(OpenCalendar() ? L"DROPDOWN (shown)" : L"DROPDOWN");
  if (header->code == DTN_CLOSEUP) g_parent->log.push_back(L"CLOSEUP");
  if (header->code == DTN_DATETIMECHANGE) {
    // NMHDR is the first member of NMDATETIMECHANGE, so the same lParam can be read as the larger
    // structure once the code is known.
    const auto* change = reinterpret_cast<const NMDATETIMECHANGE*>(lParam);
    g_parent->log.push_back(L"CHANGE " + Short(change->st) + (change->dwFlags == GDT_VALID ? L"" : L" (not valid)"));
  }
  return TRUE;
}

// Counts whole days from the epoch, then adds hours and minutes. 15 January 2027 10:30 is 20833
// days on, giving 30000150 minutes or 1800009000000 ms; the 64-bit day count keeps the product
// from overflowing.
LONGLONG UtcMilliseconds(int year, int month, int day, int hour, int minute) {
  const int64_t days = platform::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - platform::kUnixEpochDay;
  return ((days * 24 + hour) * 60 + minute) * 60000LL;
}

// Nothing is checked here, so a test can build 30 February or hour 24 on purpose. wDayOfWeek stays
// 0 whatever the date, so a right weekday read back from the picker was worked out by the picker.
SYSTEMTIME Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  st.wMilliseconds = static_cast<WORD>(ms);
  return st;
}

// The box around the pure red pixels of a capture (today's frame); empty when there are none.
RECT RedBox(const platform::ui::Capture& image) {
  // The box starts inside out, so the first red pixel sets all four edges. Right and bottom are
  // exclusive: a single pixel at (5, 7) gives {5, 7, 6, 8}. A right edge still at -1 means that
  // nothing was found.
  RECT box{image.width, image.height, -1, -1};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.Pixel(x, y) == RGB(255, 0, 0)) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  if (box.right < 0) return RECT{0, 0, 0, 0};
  return box;
}

// Each test gets a dialog with the picker and an edit control beside it. The clock is virtual and
// moves when a test advances it, so "today" is known. Tests that run several cases reuse one
// picker and call Start to bring it back to a known state.
class DateTimePickerTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    // Friday, 15 January 2027, 10:30 local (= UTC).
    VirtualClock::Enable(0, UtcMilliseconds(2027, 1, 15, 10, 30));
    // With no offset, local time equals UTC, so the value passed to Enable is also what the picker
    // shows.
    VirtualClock::SetUtcOffsetMinutes(0);
    g_parent = &parent_;
    // The edit control gives the focus somewhere to go: Start and the Tab step both take it away
    // from the picker.
    const DialogItemTemplate items[] = {
        {L"EDIT", 31, WS_VISIBLE | WS_TABSTOP, WS_EX_CLIENTEDGE, 120, 4, 40, 12, L""},
    };
    dialog_ = uitest::CreateTestDialog(items, 180, 150, ParentProc);
    ASSERT_NE(dialog_, nullptr);
    other_ = GetDlgItem(dialog_, 31);
    // Made by hand and not from the template, so the position is in pixels, the id travels in the
    // menu parameter, and the font has to be sent separately.
    picker_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"SysDateTimePick32", L"", kPickerStyle, 10, 10, 150, 24, dialog_,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPickerId)), nullptr, nullptr);
    ASSERT_NE(picker_, nullptr);
    SendMessageW(picker_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    // Moves the picker ahead of the edit control in the sibling order, which is also the Tab
    // order. The zeros are ignored because of the flags.
    SetWindowPos(picker_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetFocus(picker_);
    PumpDialog(dialog_);
  }
  void TearDown() override {
    // The dialog goes first and its remaining messages are pumped while the log pointer and the
    // virtual clock still hold; after that both can be withdrawn. IsWindow covers a SetUp that
    // stopped before the dialog existed.
    if (IsWindow(dialog_)) DestroyWindow(dialog_);
    t::PumpUntilIdle();
    g_parent = nullptr;
    VirtualClock::Disable();
    uitest::UiTest::TearDown();
  }
  SYSTEMTIME Get() const {
    SYSTEMTIME st{};
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(SendMessageW(picker_, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)), GDT_VALID);
    return st;
  }
  void Set(const SYSTEMTIME& st) {
    // A failure here leaves this helper only; the calling test goes on.
    ASSERT_TRUE(SendMessageW(picker_, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st)));
  }
  // A fresh start: the date set, the field's first part chosen, the log empty.
  void Start(const SYSTEMTIME& st) {
    // The trip to the edit control and back also closes a calendar that an earlier case left open,
    // since losing the focus closes it. The log is cleared last, so nothing notified on the way
    // counts.
    Set(st);
    SetFocus(other_);
    SetFocus(picker_);
    // The month is the first part after a click at the text's left.
    t::Click(picker_, POINT{3, 8});
    PumpDialog(dialog_);
    parent_.log.clear();
  }

  // g_parent points at this log. The picker and the edit control below are children of dialog_ and
  // are destroyed with it.
  Parent parent_;
  HWND dialog_ = nullptr;
  HWND picker_ = nullptr;
  HWND other_ = nullptr;
};

TEST_F(DateTimePickerTest, SetAndGetRoundTripWithoutNotification) {
  WTL::CDateTimePickerCtrl picker(picker_);
  SYSTEMTIME now = Get();
  EXPECT_EQ(Short(now), L"1/15/2027") << "a new picker shows the local time";
  SYSTEMTIME set = Date(2026, 3, 5, 14, 20, 7, 123);
  ASSERT_TRUE(picker.SetSystemTime(GDT_VALID, &set));
  SYSTEMTIME got{};
  EXPECT_EQ(picker.GetSystemTime(&got), static_cast<DWORD>(GDT_VALID));
  EXPECT_EQ(Short(got), L"3/5/2026");
  EXPECT_EQ(got.wHour, 14);
  EXPECT_EQ(got.wMinute, 20);
  EXPECT_EQ(got.wSecond, 7);
  EXPECT_EQ(got.wMilliseconds, 123);
  // Date left the weekday at 0, so the 4 was derived from 5 March 2026.
  EXPECT_EQ(got.wDayOfWeek, 4) << "a Thursday";
  wchar_t text[32] = {};
  GetWindowTextW(picker_, text, 32);
  struct Bad {
    const char* what;
    WPARAM flag;
    SYSTEMTIME time;
  };
  // Each of these must be refused as a whole and leave 3/5/2026 in place. The hour 24 entry has a
  // valid date, which shows that the time is checked as well; 29 February is accepted further down
  // for 2028, a leap year.
  const Bad bad[] = {
      {"30 February", GDT_VALID, Date(2027, 2, 30)},
      {"29 February of a common year", GDT_VALID, Date(2027, 2, 29)},
      {"month 13", GDT_VALID, Date(2027, 13, 1)},
      {"day 0", GDT_VALID, Date(2027, 1, 0)},
      {"hour 24", GDT_VALID, Date(2027, 1, 1, 24)},
      {"no date without DTS_SHOWNONE", GDT_NONE, Date(2027, 1, 1)},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_FALSE(SendMessageW(picker_, DTM_SETSYSTEMTIME, b.flag, reinterpret_cast<LPARAM>(&b.time)));
    EXPECT_EQ(Short(Get()), L"3/5/2026");
  }
  SYSTEMTIME leap = Date(2028, 2, 29);
  EXPECT_TRUE(picker.SetSystemTime(GDT_VALID, &leap));
  // Pumping first gives a posted notification the chance to arrive, so the empty log means
  // something.
  PumpDialog(dialog_);
  EXPECT_EQ(parent_.log, std::vector<std::wstring>{}) << "setting notifies nothing";
}

TEST_F(DateTimePickerTest, KeysInTheFieldChangeOnePartEach) {
  using Step = std::function<void()>;
  // Both helpers only build a step; the input is sent when the loop runs it. The captured text
  // pointer stays good because the cases pass string literals.
  const auto key = [](UINT vk) { return Step([=] { t::Key(vk); }); };
  const auto type = [](const wchar_t* text) { return Step([=] { t::Type(text); }); };
  struct Case {
    const char* what;
    SYSTEMTIME start;
    std::vector<Step> steps;
    std::vector<std::wstring> log;
    std::wstring date;
  };
  const SYSTEMTIME jan31 = Date(2027, 1, 31, 8, 15);
  // A digit takes effect at once. In "315" the 3 cannot begin a two-digit month, so it completes
  // the month and the next digits go to the day: 3/31, then 3/1, then 3/15. In "12" the 1 is
  // January, which the date already has, so only the 2 is logged. Arrows wrap within their part
  // and leave the others alone, except that the day is clamped to the month's length.
  const Case cases[] = {
      {"Up on the month: 31 January and a month clamps the day", jan31, {key(VK_UP)}, {L"CHANGE 2/28/2027"}, L"2/28/2027"},
      {"Down on the month wraps to December", jan31, {key(VK_DOWN)}, {L"CHANGE 12/31/2027"}, L"12/31/2027"},
      {"Up on the day wraps to the first", jan31, {key(VK_RIGHT), key(VK_UP)}, {L"CHANGE 1/1/2027"}, L"1/1/2027"},
      {"Down on the year", jan31, {key(VK_RIGHT), key(VK_RIGHT), key(VK_DOWN)}, {L"CHANGE 1/31/2026"}, L"1/31/2026"},
      {"Right past the year is the month again", jan31, {key(VK_RIGHT), key(VK_RIGHT), key(VK_RIGHT), key(VK_UP)},
       {L"CHANGE 2/28/2027"}, L"2/28/2027"},
      {"Left from the month is the year", jan31, {key(VK_LEFT), key(VK_UP)}, {L"CHANGE 1/31/2028"}, L"1/31/2028"},
      {"29 February and a year up clamps", Date(2028, 2, 29), {key(VK_LEFT), key(VK_UP)}, {L"CHANGE 2/28/2029"}, L"2/28/2029"},
      {"typing month, then day", jan31, {type(L"315")}, {L"CHANGE 3/31/2027", L"CHANGE 3/1/2027", L"CHANGE 3/15/2027"},
       L"3/15/2027"},
      {"typing two digits of the month", jan31, {type(L"12")}, {L"CHANGE 12/31/2027"}, L"12/31/2027"},
      {"a separator chooses the next part", jan31, {type(L"1/2")}, {L"CHANGE 1/2/2027"}, L"1/2/2027"},
      {"typing a year takes four digits", jan31, {key(VK_RIGHT), key(VK_RIGHT), type(L"203"), type(L"0")},
       {L"CHANGE 1/31/2030"}, L"1/31/2030"},
      {"a day digit no second digit can follow ends the part", Date(2027, 2, 10), {key(VK_RIGHT), type(L"3")}, {L"CHANGE 2/3/2027"},
       L"2/3/2027"},
      {"letters do nothing", jan31, {type(L"ab")}, {}, L"1/31/2027"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.start);
    for (const Step& step : c.steps) {
      step();
      // Each step is pumped before the next, so the notifications are logged in the order of the
      // steps.
      PumpDialog(dialog_);
    }
    EXPECT_EQ(parent_.log, c.log);
    const SYSTEMTIME now = Get();
    EXPECT_EQ(Short(now), c.date);
    EXPECT_EQ(now.wHour, c.start.wHour) << "the time of day stays";
    EXPECT_EQ(now.wMinute, c.start.wMinute);
    // The weekday has to follow every change of the date, so it is recomputed here independently.
    EXPECT_EQ(now.wDayOfWeek, platform::DayOfWeek(platform::DaysFromCivil(now.wYear, now.wMonth, now.wDay)));
  }
}

TEST_F(DateTimePickerTest, TheCalendarOpensBeforeItIsShownAndClosesWithOrWithoutAChange) {
  using Step = std::function<void(HWND dialog)>;
  const auto key = [](UINT vk, unsigned modifiers = 0) {
    return Step([=](HWND dialog) {
      t::Key(vk, modifiers);
      PumpDialog(dialog);
    });
  };
  // The point is in the dialog's client area and has to stay clear of both the picker and the
  // dropped calendar.
  const Step clickOutside = [](HWND dialog) {
    t::Click(dialog, POINT{260, 200});
    PumpDialog(dialog);
  };
  const Step tabAway = [](HWND dialog) {
    t::Key(VK_TAB);
    PumpDialog(dialog);
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::wstring> log;
    std::wstring date;
  };
  // Moves inside the calendar are not logged. Enter takes the chosen day, and then CHANGE comes
  // between DROPDOWN and CLOSEUP, but only if the date differs. From 31 January, Right gives 2/1,
  // two Downs add 14 days for 2/14, and Page Down clamps to 2/28.
  const Case cases[] = {
      {"F4, Right, Enter: the next day", {key(VK_F4), key(VK_RIGHT), key(VK_RETURN)},
       {L"DROPDOWN", L"CHANGE 2/1/2027", L"CLOSEUP"}, L"2/1/2027"},
      {"F4, Escape: no change", {key(VK_F4), key(VK_ESCAPE)}, {L"DROPDOWN", L"CLOSEUP"}, L"1/31/2027"},
      {"F4, Right, Escape: the move is dropped", {key(VK_F4), key(VK_RIGHT), key(VK_ESCAPE)}, {L"DROPDOWN", L"CLOSEUP"}, L"1/31/2027"},
      {"F4, Enter: the same day, no change", {key(VK_F4), key(VK_RETURN)}, {L"DROPDOWN", L"CLOSEUP"}, L"1/31/2027"},
      {"Alt+Down, two weeks on, Enter", {key(VK_DOWN, t::kAlt), key(VK_DOWN), key(VK_DOWN), key(VK_RETURN)},
       {L"DROPDOWN", L"CHANGE 2/14/2027", L"CLOSEUP"}, L"2/14/2027"},
      {"a month on clamps the day", {key(VK_F4), key(VK_NEXT), key(VK_RETURN)}, {L"DROPDOWN", L"CHANGE 2/28/2027", L"CLOSEUP"},
       L"2/28/2027"},
      {"a week back, Up", {key(VK_F4), key(VK_UP), key(VK_RETURN)}, {L"DROPDOWN", L"CHANGE 1/24/2027", L"CLOSEUP"}, L"1/24/2027"},
      {"a click outside", {key(VK_F4), key(VK_LEFT), clickOutside}, {L"DROPDOWN", L"CLOSEUP"}, L"1/31/2027"},
      {"the focus leaving", {key(VK_F4), key(VK_LEFT), tabAway}, {L"DROPDOWN", L"CLOSEUP"}, L"1/31/2027"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One minute before midnight, so a time of day that was lost or rounded would show.
    Start(Date(2027, 1, 31, 23, 59));
    for (const Step& step : c.steps) step(dialog_);
    EXPECT_EQ(parent_.log, c.log);
    EXPECT_EQ(Short(Get()), c.date);
    EXPECT_EQ(Get().wHour, 23) << "the time of day stays";
    EXPECT_EQ(OpenCalendar(), nullptr);
    // A capture left behind would keep drawing later mouse input to its window.
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

TEST_F(DateTimePickerTest, TodaysMarkFollowsTheVirtualClock) {
  // Opens the calendar, measures today's frame and closes again with Escape, so the picker's date
  // is unchanged and the next call starts with a closed calendar.
  const auto markWhenOpen = [&] {
    t::Key(VK_F4);
    PumpDialog(dialog_);
    HWND calendar = OpenCalendar();
    EXPECT_NE(calendar, nullptr);
    const RECT box = calendar ? RedBox(platform::ui::CaptureWindow(calendar)) : RECT{};
    t::Key(VK_ESCAPE);
    PumpDialog(dialog_);
    return box;
  };
  // The 10th is chosen so that the selected day and today are different cells.
  Start(Date(2027, 1, 10));
  const RECT friday = markWhenOpen();  // the 15th
  // The width proves that a mark was found at all; the comparisons below would mean little with an
  // empty box.
  ASSERT_GT(friday.right - friday.left, 10);
  VirtualClock::Advance(24 * 3600 * 1000ULL);
  PumpDialog(dialog_);
  const RECT saturday = markWhenOpen();
  EXPECT_GT(saturday.left, friday.left) << "one column on";
  EXPECT_EQ(saturday.top, friday.top);
  EXPECT_EQ(saturday.right - saturday.left, friday.right - friday.left);
  VirtualClock::Advance(24 * 3600 * 1000ULL);
  PumpDialog(dialog_);
  // Two days on it is Sunday the 17th. Weeks start on Sunday, so the mark drops one row and
  // returns to the left.
  const RECT sunday = markWhenOpen();
  EXPECT_GT(sunday.top, friday.top) << "the next week's row";
  EXPECT_LT(sunday.left, friday.left) << "its first column";
  // A month without today shows no mark.
  Start(Date(2027, 3, 10));
  const RECT march = markWhenOpen();
  EXPECT_EQ(march.right - march.left, 0);
  // A click on today's mark picks today.
  Start(Date(2027, 1, 10, 6));
  t::Key(VK_F4);
  PumpDialog(dialog_);
  HWND calendar = OpenCalendar();
  ASSERT_NE(calendar, nullptr);
  const RECT mark = RedBox(platform::ui::CaptureWindow(calendar));
  RECT window, client;
  GetWindowRect(calendar, &window);
  GetClientRect(calendar, &client);
  // The capture starts at the window's outer corner, but a click is given in client coordinates.
  // Half the difference in width is the border on one side, and it is taken off both coordinates.
  const int border = ((window.right - window.left) - client.right) / 2;
  t::Click(calendar, POINT{(mark.left + mark.right) / 2 - border, (mark.top + mark.bottom) / 2 - border});
  PumpDialog(dialog_);
  EXPECT_EQ(parent_.log, (std::vector<std::wstring>{L"DROPDOWN", L"CHANGE 1/17/2027", L"CLOSEUP"}));
  // The picker keeps its own 6 o'clock; the clock's 10:30 is not taken over with the date.
  EXPECT_EQ(Get().wHour, 6);
}

TEST_F(DateTimePickerTest, TheButtonsBesideTheTitleTurnTheMonth) {
  struct Case {
    const char* what;
    bool next;
    int clicks;
    std::wstring date;
  };
  // Each click clamps in turn: two months back from 31 January goes through 31 December to 30
  // November.
  const Case cases[] = {
      {"next month: the day clamped", true, 1, L"2/28/2027"},
      {"two months back", false, 2, L"11/30/2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(Date(2027, 1, 31));
    t::Key(VK_F4);
    PumpDialog(dialog_);
    HWND calendar = OpenCalendar();
    ASSERT_NE(calendar, nullptr);
    RECT client;
    GetClientRect(calendar, &client);
    // The buttons sit at the two ends of the title, the calendar's top row.
    const POINT button{c.next ? client.right - 14 : 14, 14};
    for (int i = 0; i < c.clicks; ++i) {
      t::Click(calendar, button);
      PumpDialog(dialog_);
    }
    EXPECT_NE(OpenCalendar(), nullptr) << "the buttons do not close the calendar";
    t::Key(VK_RETURN);
    PumpDialog(dialog_);
    // However many clicks were made, a single CHANGE comes, on Enter.
    EXPECT_EQ(parent_.log, (std::vector<std::wstring>{L"DROPDOWN", L"CHANGE " + c.date, L"CLOSEUP"}));
  }
}

TEST_F(DateTimePickerTest, ADisabledPickerIgnoresKeysAndDoesNotOpen) {
  Start(Date(2027, 1, 31));
  EnableWindow(picker_, FALSE);
  SetFocus(picker_);
  PumpDialog(dialog_);
  // F4 here and Alt+Down below are the two keys that open the calendar, so both are tried.
  for (UINT vk : {VK_UP, VK_DOWN, VK_RIGHT, VK_F4}) {
    t::Key(vk);
    PumpDialog(dialog_);
  }
  t::Key(VK_DOWN, t::kAlt);
  t::Type(L"12");
  PumpDialog(dialog_);
  EXPECT_EQ(OpenCalendar(), nullptr);
  EXPECT_EQ(parent_.log, std::vector<std::wstring>{});
  EXPECT_EQ(Short(Get()), L"1/31/2027");
  // Disabling closes an open calendar without a change.
  EnableWindow(picker_, TRUE);
  SetFocus(picker_);
  t::Key(VK_F4);
  t::Key(VK_RIGHT);
  PumpDialog(dialog_);
  // The move to 1 February is still pending at this point and is dropped, just as Escape would
  // drop it.
  EnableWindow(picker_, FALSE);
  PumpDialog(dialog_);
  EXPECT_EQ(OpenCalendar(), nullptr);
  EXPECT_EQ(parent_.log, (std::vector<std::wstring>{L"DROPDOWN", L"CLOSEUP"}));
  EXPECT_EQ(Short(Get()), L"1/31/2027");
}

// The picker's own procedure, kept so that ErasingProc can forward to it and the test can put it
// back.
WNDPROC g_pickerProc = nullptr;
HBRUSH g_eraseBrush = nullptr;
LRESULT CALLBACK ErasingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) {
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(reinterpret_cast<HDC>(wParam), &client, g_eraseBrush);
    // Nonzero says that the background is erased; the picker's own procedure never sees this
    // message.
    return 1;
  }
  return CallWindowProcW(g_pickerProc, hwnd, message, wParam, lParam);
}

TEST_F(DateTimePickerTest, ASubclassThatFillsTheBackgroundInEraseShowsItsBrush) {
  Start(Date(2027, 1, 31));
  SetFocus(other_);
  PumpDialog(dialog_);
  RECT client;
  GetClientRect(picker_, &client);
  // Just left of the drop button and halfway down, away from the date's text at the left.
  const POINT spot{client.right - GetSystemMetrics(SM_CXVSCROLL) - 6, client.bottom / 2};
  const auto colourAt = [&] {
    const platform::ui::Capture picture = platform::ui::CaptureWindow(picker_);
    RECT window;
    GetWindowRect(picker_, &window);
    const int border = ((window.right - window.left) - client.right) / 2;
    return picture.Pixel(spot.x + border, spot.y + border);
  };
  // Taken before subclassing, to show that the later colour comes from the brush.
  EXPECT_EQ(colourAt(), GetSysColor(COLOR_WINDOW));
  g_eraseBrush = CreateSolidBrush(RGB(255, 220, 180));
  g_pickerProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(picker_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ErasingProc)));
  // The picker's own repaint after a change asks for the erase.
  SetFocus(picker_);
  t::Key(VK_UP);
  PumpDialog(dialog_);
  EXPECT_EQ(colourAt(), RGB(255, 220, 180));
  // The old procedure goes back before the brush is deleted, so no later erase can paint with a
  // dead handle.
  SetWindowLongPtrW(picker_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_pickerProc));
  DeleteObject(g_eraseBrush);
}

TEST_F(DateTimePickerTest, StylesNotBuiltAreRefusedWithALogLine) {
  for (DWORD style : {DTS_UPDOWN, DTS_SHOWNONE, DTS_LONGDATEFORMAT, DTS_TIMEFORMAT}) {
    // A new capture for each style, so the count of one line belongs to this creation alone.
    platform::DebugOutputCapture output;
    HWND picker = CreateWindowExW(0, L"SysDateTimePick32", L"", WS_CHILD | style, 0, 0, 100, 20, dialog_, nullptr, nullptr,
                                  nullptr);
    EXPECT_EQ(picker, nullptr) << style;
    ASSERT_EQ(output.Texts().size(), 1u);
    EXPECT_NE(output.Texts()[0].find(L"DTS_SHORTDATEFORMAT"), std::wstring::npos);
  }
}

TEST_F(DateTimePickerTest, PictureOfThePickerWithItsCalendarOpen) {
  Start(Date(2027, 1, 31));
  t::Key(VK_F4);
  t::Key(VK_LEFT);
  PumpDialog(dialog_);
  HWND calendar = OpenCalendar();
  ASSERT_NE(calendar, nullptr);
  RECT field, dropped, both;
  GetWindowRect(picker_, &field);
  GetWindowRect(calendar, &dropped);
  UnionRect(&both, &field, &dropped);
  // The picker and the calendar are separate windows, so neither one's own capture holds both. The
  // screen is captured and the rectangle around the two is cut out of it, row by row, using screen
  // coordinates as indexes.
  const platform::ui::Capture screen = platform::ui::CaptureScreen();
  platform::ui::Capture picture;
  picture.width = both.right - both.left;
  picture.height = both.bottom - both.top;
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      picture.pixels[static_cast<size_t>(y) * picture.width + x] =
          screen.pixels[static_cast<size_t>(both.top + y) * screen.width + (both.left + x)];
  uitest::ExpectMatchesGolden(picture, "datepicker-calendar-open");
  t::Key(VK_ESCAPE);
  PumpDialog(dialog_);
}

}  // namespace
