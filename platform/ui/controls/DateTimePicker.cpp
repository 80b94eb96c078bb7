// The date-time picker (short date) and its drop-down month calendar.
#include "platform/ui/controls/DateTimePicker.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/Screen.h"
#include "platform/ui/controls/ControlSupport.h"
#include "platform/win32/CivilCalendar.h"
#include "platform/win32/DebugOutput.h"
#include "platform/win32/Time.h"

namespace {

// Used both to register the popup's class and to create the popup in WM_CREATE, so the two cannot
// drift apart.
constexpr const wchar_t* kCalendarClass = MONTHCAL_CLASSW;
// One of these bits in the window's style is enough for WM_NCCREATE to refuse the window.
// DTS_SHORTDATEFORMAT is zero, so it passes the test.
constexpr DWORD kUnbuiltStyles = DTS_UPDOWN | DTS_SHOWNONE | DTS_LONGDATEFORMAT | DTS_TIMEFORMAT;
// The space left of the text. PaintField and the hit test in WM_LBUTTONDOWN both add it to the
// token spans; a change in just one would make clicks choose the wrong part.
constexpr int kTextInset = 2;
// The range that SetDay and SetDate keep to. The upper end also lets TypeDigit take four digits
// without checking for a year that is too large.
constexpr int kFirstYear = 1601, kLastYear = 9999;

// The calendar's layout: a title with the month and the buttons, the names of the days, six weeks
// of days and a line with today's date, inside a margin.
constexpr int kMargin = 4, kCellWidth = 22, kCellHeight = 15, kTitleHeight = 22, kHeaderHeight = 16, kFooterHeight = 18;
constexpr int kButtonWidth = 18;
// 2 * 4 + 7 * 22 = 162 pixels of client area; Open adds the window's border.
constexpr int kCalendarWidth = 2 * kMargin + 7 * kCellWidth;
// 4 + 22 + 16 = 42, the top of the first week.
constexpr int kGridTop = kMargin + kTitleHeight + kHeaderHeight;
// 42 + 6 * 15 + 18 + 4 = 154.
constexpr int kCalendarHeight = kGridTop + 6 * kCellHeight + kFooterHeight + kMargin;
constexpr COLORREF kTodayFrame = RGB(255, 0, 0);

const wchar_t* const kMonthNames[] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                      L"July",    L"August",   L"September", L"October", L"November", L"December"};
// Sunday comes first, matching the weekday number 0 that FirstCellDay subtracts; starting the week
// on another day means changing both.
const wchar_t* const kDayNames[] = {L"Su", L"Mo", L"Tu", L"We", L"Th", L"Fr", L"Sa"};

// The user locale's short date format. The platform has no locale database: this is en-US's, the
// one place to change when GetLocaleInfoW(LOCALE_SSHORTDATE) exists.
const wchar_t* ShortDateFormat() { return L"M/d/yyyy"; }

enum class Kind { Month, Day, Year, Literal };
// One piece of the format. The token list is parallel to the spans from TokenSpans, so an index
// into one is good for the other.
struct Token {
  Kind kind;
  int width;          // M or MM, d or dd, yy or yyyy
  std::wstring text;  // a literal's text
};

// The format's tokens: runs of M, d and y are the parts, everything else is literal.
const std::vector<Token>& Tokens() {
  // Built on the first call and then shared, so the reference handed out stays valid and indices
  // into it keep their meaning. M/d/yyyy gives five tokens: M, a slash, d, a slash, and y with
  // width 4.
  static const std::vector<Token> tokens = [] {
    std::vector<Token> out;
    const std::wstring format = ShortDateFormat();
    for (size_t i = 0; i < format.size();) {
      const wchar_t c = format[i];
      size_t j = i;
      while (j < format.size() && format[j] == c) ++j;
      const int run = static_cast<int>(j - i);
      if (c == L'M') out.push_back({Kind::Month, run, L""});
      else if (c == L'd') out.push_back({Kind::Day, run, L""});
      else if (c == L'y') out.push_back({Kind::Year, run, L""});
      else if (!out.empty() && out.back().kind == Kind::Literal) out.back().text += format.substr(i, j - i);
      else out.push_back({Kind::Literal, 0, format.substr(i, j - i)});
      i = j;
    }
    return out;
  }();
  return tokens;
}

// The parts in the order the format shows them.
std::vector<Kind> Parts() {
  // PickerState::part is an index into this list, not into Tokens(): for M/d/yyyy the year is part
  // 2 but token 4.
  std::vector<Kind> parts;
  for (const Token& t : Tokens())
    if (t.kind != Kind::Literal) parts.push_back(t.kind);
  return parts;
}

// The width is a minimum: 5 at width 2 gives 05, while 12 at width 1 stays 12.
std::wstring Padded(int value, int width) {
  std::wstring text = std::to_wstring(value);
  while (static_cast<int>(text.size()) < width) text.insert(text.begin(), L'0');
  return text;
}

std::wstring TokenText(const Token& t, const SYSTEMTIME& date) {
  switch (t.kind) {
    case Kind::Month: return Padded(date.wMonth, t.width);
    case Kind::Day: return Padded(date.wDay, t.width);
    // A run of one or two y shows the last two digits, so 2005 gives 05; a longer run shows four.
    case Kind::Year: return t.width <= 2 ? Padded(date.wYear % 100, 2) : Padded(date.wYear, 4);
    default: return t.text;
  }
}

std::wstring FormatDate(const SYSTEMTIME& date) {
  std::wstring text;
  for (const Token& t : Tokens()) text += TokenText(t, date);
  return text;
}

int DaysIn(int year, int month) { return static_cast<int>(platform::DaysInMonth(year, static_cast<unsigned>(month))); }

// The month is tested before DaysIn is called, so DaysIn gets a month from 1 to 12 here.
bool ValidDate(int year, int month, int day) {
  return year >= kFirstYear && year <= kLastYear && month >= 1 && month <= 12 && day >= 1 && day <= DaysIn(year, month);
}

// The weekday is not tested, as DTM_SETSYSTEMTIME computes it anew from the date.
bool ValidTime(const SYSTEMTIME& t) {
  return ValidDate(t.wYear, t.wMonth, t.wDay) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// Time of day and weekday are left out, so two moments of one day count as the same date.
bool SameDate(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

// A running count of days, which makes steps across months and years plain addition and lets days
// be compared as single numbers.
int64_t DayNumber(const SYSTEMTIME& t) { return platform::DaysFromCivil(t.wYear, t.wMonth, t.wDay); }

// Sets date and weekday from a day number and keeps the time of day. A day outside the year range
// leaves t as it was, so moving on from 31 December 9999 does nothing.
void SetDay(SYSTEMTIME& t, int64_t day) {
  int64_t year;
  unsigned month, dayOfMonth;
  platform::CivilFromDays(day, year, month, dayOfMonth);
  if (year < kFirstYear || year > kLastYear) return;
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(dayOfMonth);
  t.wDayOfWeek = static_cast<WORD>(platform::DayOfWeek(day));
}

// Makes a valid date out of one whose day may be too large for the month: 31 January moved to
// February 2023 becomes the 28th. The year is clamped first because the length of February depends
// on it. The month must already be from 1 to 12.
void SetDate(SYSTEMTIME& t, int year, int month, int day) {
  year = std::clamp(year, kFirstYear, kLastYear);
  day = std::min(day, DaysIn(year, month));
  SetDay(t, platform::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
}

// What one picker remembers. time is the control's value; pick is a trial value while the calendar
// is open, and it reaches time through Close with take or is dropped.
struct PickerState {
  SYSTEMTIME time{};
  HFONT font = nullptr;
  bool focused = false;
  size_t part = 0;     // the part the keys act on
  std::wstring typed;  // the digits typed into it so far
  // Null before WM_CREATE and again from WM_DESTROY on, so code that runs after a notification has
  // to test it.
  HWND calendar = nullptr;
  // Set to true by Open alone; the keys, the mouse handling and the look of the button depend on
  // it.
  bool dropped = false;
  SYSTEMTIME pick{};        // the calendar's picked day
  // The month counts from 1; the year has no meaning until Open calls ShowMonthOf.
  int viewYear = 0, viewMonth = 1;  // the month the calendar shows
};

// A state is used on its window's thread only; shared pointers keep it alive while a
// notification runs that may destroy the window.
constinit platform::ui::StateTable<std::shared_ptr<PickerState>> g_states;
// Copies the pointer under the table's lock and uses it after the lock is left, so a notification
// can re-enter the control without a deadlock. Gives null before WM_NCCREATE has stored a state
// and after WM_NCDESTROY; unlike With or Share, it creates none.
std::shared_ptr<PickerState> StateOf(HWND picker) {
  return g_states.Visit(picker, [](std::shared_ptr<PickerState>* s) { return s ? *s : nullptr; });
}

// The picker's handle sits in the calendar's extra window bytes, written by WM_CREATE. These start
// as zero, so a message that arrives during the calendar's creation finds a null handle and,
// through StateOf, no state.
HWND PickerOfCalendar(HWND calendar) { return reinterpret_cast<HWND>(GetWindowLongPtrW(calendar, 0)); }

// The font belongs to whoever sent WM_SETFONT; the control selects it but does not delete it.
HFONT FontOf(const PickerState& s) { return s.font ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// Every repaint erases, so that WM_ERASEBKGND (and a subclass's answer to it) lays the background.
void Redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// The parent runs inside this call and may destroy the picker or change its date, so Open and
// Close check the window again before they go on.
void NotifyCode(HWND picker, UINT code) {
  NMHDR header{picker, static_cast<UINT_PTR>(GetDlgCtrlID(picker)), code};
  SendMessageW(GetParent(picker), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// The user changed the date: the new one is kept and the parent told.
void ChangeDate(HWND picker, PickerState& s, const SYSTEMTIME& date) {
  // Choosing the date that is already set sends no DTN_DATETIMECHANGE.
  if (SameDate(date, s.time)) return;
  s.time.wYear = date.wYear;
  s.time.wMonth = date.wMonth;
  s.time.wDay = date.wDay;
  // Computed after the three fields are in place, as it is derived from them. The time of day is
  // left alone.
  s.time.wDayOfWeek = static_cast<WORD>(platform::DayOfWeek(DayNumber(s.time)));
  Redraw(picker);
  // Sent last, when the state is complete, so a parent that asks for the date from its handler
  // gets the new one.
  NMDATETIMECHANGE change{};
  change.nmhdr = NMHDR{picker, static_cast<UINT_PTR>(GetDlgCtrlID(picker)), DTN_DATETIMECHANGE};
  change.dwFlags = GDT_VALID;
  change.st = s.time;
  SendMessageW(GetParent(picker), WM_NOTIFY, change.nmhdr.idFrom, reinterpret_cast<LPARAM>(&change));
}

// ---- the field ----

void Step(HWND picker, PickerState& s, int delta) {
  // Moves the current part up or down by delta. Month and day wrap around without carrying into
  // the next part, while the year stops at the ends of its range through SetDate's clamp.
  SYSTEMTIME date = s.time;
  const Kind part = Parts()[s.part];
  // Adding 12 keeps the dividend from going negative: January with delta -1 gives (0 - 1 + 12) %
  // 12 + 1 = 12, December of the same year. SetDate then shortens a day that the new month lacks.
  if (part == Kind::Month) SetDate(date, date.wYear, (date.wMonth - 1 + delta % 12 + 12) % 12 + 1, date.wDay);
  if (part == Kind::Day) {
    const int n = DaysIn(date.wYear, date.wMonth);
    // The same wrap over the month's length: the 31st of January stepped up becomes the 1st of
    // January.
    SetDate(date, date.wYear, date.wMonth, (date.wDay - 1 + delta % n + n) % n + 1);
  }
  if (part == Kind::Year) SetDate(date, date.wYear + delta, date.wMonth, date.wDay);
  s.typed.clear();
  ChangeDate(picker, s, date);
}

void ChoosePart(HWND picker, PickerState& s, size_t part) {
  // The remainder lets callers pass an index past the end and wrap to the first part.
  s.part = part % Parts().size();
  // Digits typed so far belong to the part being left and must not be joined to those of the next.
  s.typed.clear();
  Redraw(picker);
}

// A digit typed into the current part. Month and day take the digits while they still make a
// value of the part; the part is done (and the next one chosen) when one more digit could not.
void TypeDigit(HWND picker, PickerState& s, int digit) {
  const Kind part = Parts()[s.part];
  SYSTEMTIME date = s.time;
  // A year is taken when its fourth digit arrives; until then the field goes on showing the old
  // one.
  if (part == Kind::Year) {
    s.typed += static_cast<wchar_t>(L'0' + digit);
    if (s.typed.size() < 4) return;
    const int year = std::stoi(s.typed);
    s.typed.clear();
    // A year below the range, such as 0099, is dropped and the date stays. The year remains the
    // current part either way.
    if (year >= kFirstYear) {
      SetDate(date, year, date.wMonth, date.wDay);
      ChangeDate(picker, s, date);
    }
    return;
  }
  const int most = part == Kind::Month ? 12 : DaysIn(date.wYear, date.wMonth);
  std::wstring typed = s.typed + static_cast<wchar_t>(L'0' + digit);
  // A digit that would make the value too large starts a new number: in the month, 1 followed by 3
  // would be 13, so the 3 stands alone as March.
  if (std::stoi(typed) > most) typed = std::wstring(1, static_cast<wchar_t>(L'0' + digit));
  const int value = std::stoi(typed);
  s.typed = typed;
  // A leading zero changes nothing yet but is kept, so 0 followed by 5 gives 5.
  if (value >= 1) {
    if (part == Kind::Month)
      SetDate(date, date.wYear, value, date.wDay);
    else
      SetDate(date, date.wYear, date.wMonth, value);
    ChangeDate(picker, s, date);
  }
  // In the month, 1 waits for a second digit because 10 is still a month, while 2 is complete
  // since 20 is not. In a day of a 31-day month, 3 waits and 4 is complete. Two digits end the
  // part even when they are 00.
  if (typed.size() >= 2 || value * 10 > most) {
    s.typed.clear();
    // The last part stays chosen instead of wrapping, so typing cannot run on into the first part.
    if (s.part + 1 < Parts().size()) ChoosePart(picker, s, s.part + 1);
  }
}

// The field's text laid out: each token's left and right, from the text's left.
std::vector<std::pair<int, int>> TokenSpans(HDC hdc, const SYSTEMTIME& date) {
  // The DC must already have the control's font selected, or the widths will not match what is
  // painted. Painting and hit testing both use this function, so they agree on where each part
  // lies.
  std::vector<std::pair<int, int>> spans;
  int x = 0;
  for (const Token& t : Tokens()) {
    const std::wstring text = TokenText(t, date);
    SIZE size{};
    GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
    spans.emplace_back(x, x + size.cx);
    x += size.cx;
  }
  return spans;
}

RECT ButtonRect(HWND picker) {
  RECT client;
  GetClientRect(picker, &client);
  // In a control narrower than a scroll bar the button takes the whole width and its left edge
  // does not become negative.
  const int width = std::min<int>(GetSystemMetrics(SM_CXVSCROLL), client.right);
  return RECT{client.right - width, client.top, client.right, client.bottom};
}

// Draws text and button, not the background, which WM_ERASEBKGND has laid before. Text is cut off
// at the button's left edge.
void PaintField(HWND picker, HDC hdc) {
  std::shared_ptr<PickerState> s = StateOf(picker);
  if (!s) return;
  const bool enabled = IsWindowEnabled(picker) != FALSE;
  RECT client;
  GetClientRect(picker, &client);
  const RECT button = ButtonRect(picker);
  HGDIOBJ old = SelectObject(hdc, FontOf(*s));
  TEXTMETRICW metrics{};
  GetTextMetricsW(hdc, &metrics);
  // Centred vertically; a font taller than the control starts at the top edge instead of above it.
  const int top = std::max(0, (static_cast<int>(client.bottom) - static_cast<int>(metrics.tmHeight)) / 2);
  const auto spans = TokenSpans(hdc, s->time);
  SetBkMode(hdc, TRANSPARENT);
  size_t partIndex = 0;
  for (size_t i = 0; i < Tokens().size(); ++i) {
    const Token& t = Tokens()[i];
    // partIndex must advance for each token that is not a literal, so its increment stands before
    // the tests that can end the expression early. Were it after the focus test, the count would
    // stand still whenever that test failed.
    const bool current = t.kind != Kind::Literal && partIndex++ == s->part && s->focused && enabled && !s->dropped;
    const std::wstring text = TokenText(t, s->time);
    const int x = kTextInset + spans[i].first;
    // Tokens run from left to right, so once one starts under the button the rest do too.
    if (x >= button.left) break;
    if (current) {
      RECT band{x, top, std::min<int>(kTextInset + spans[i].second, button.left), top + metrics.tmHeight};
      FillRect(hdc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    SetTextColor(hdc, GetSysColor(!enabled ? COLOR_GRAYTEXT : current ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT clip{x, client.top, button.left, client.bottom};
    ExtTextOutW(hdc, x, top, ETO_CLIPPED, &clip, text.c_str(), static_cast<UINT>(text.size()), nullptr);
  }
  SelectObject(hdc, old);
  // A copy, because DrawEdge takes a rectangle it may change, and the arrow still needs the
  // original.
  RECT face = button;
  FillRect(hdc, &face, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(hdc, &face, s->dropped ? BDR_SUNKENOUTER : EDGE_RAISED, BF_RECT | (s->dropped ? BF_FLAT : 0u));
  platform::ui::DrawDropArrow(hdc, button, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT), s->dropped ? 1 : 0);
}

// ---- the calendar ----

// The day shown in the first cell of the grid: the Sunday on or before the month's first day.
int64_t FirstCellDay(const PickerState& s) {
  // If the 1st is a Wednesday, weekday 3, the grid begins three days earlier. At worst a 31-day
  // month starts on a Saturday and takes 6 + 31 = 37 cells, so the 42 cells hold any month.
  const int64_t first = platform::DaysFromCivil(s.viewYear, static_cast<unsigned>(s.viewMonth), 1);
  return first - platform::DayOfWeek(first);
}

// Index 9 is column 2 of row 1: left 4 + 2 * 22 = 48, top 42 + 15 = 57. PaintCalendar and the
// mouse release use the same rectangles, so a click meets the day drawn there.
RECT CellRect(int index) {
  const int column = index % 7, row = index / 7;
  const int left = kMargin + column * kCellWidth, top = kGridTop + row * kCellHeight;
  return RECT{left, top, left + kCellWidth, top + kCellHeight};
}

RECT PrevButton() { return RECT{kMargin + 2, kMargin + 2, kMargin + 2 + kButtonWidth, kMargin + kTitleHeight - 2}; }
RECT NextButton() {
  return RECT{kCalendarWidth - kMargin - 2 - kButtonWidth, kMargin + 2, kCalendarWidth - kMargin - 2, kMargin + kTitleHeight - 2};
}

void ShowMonthOf(PickerState& s, const SYSTEMTIME& day) {
  s.viewYear = day.wYear;
  s.viewMonth = day.wMonth;
}

// Moves the trial day and turns the calendar to its month. The picker's own date stays unchanged
// until Close takes the pick.
void MovePick(PickerState& s, int64_t days) {
  SetDay(s.pick, DayNumber(s.pick) + days);
  ShowMonthOf(s, s.pick);
  if (s.calendar) Redraw(s.calendar);
}

void MovePickMonths(PickerState& s, int months) {
  // Months counted as one number make year changes simple: January 2024 is 24288, one less is
  // 24287, which divides into year 2023 and month index 11, December.
  const int index = s.pick.wYear * 12 + (s.pick.wMonth - 1) + months;
  // Stops here instead of relying on SetDate's clamp, which would turn a step back from January
  // 1601 into December 1601.
  if (index / 12 < kFirstYear || index / 12 > kLastYear) return;
  // The day is shortened where needed, and a later step does not restore it: from 31 March back to
  // February and forward again ends on the 28th or 29th.
  SetDate(s.pick, index / 12, index % 12 + 1, s.pick.wDay);
  ShowMonthOf(s, s.pick);
  if (s.calendar) Redraw(s.calendar);
}

// Four columns, 1, 3, 5 and 7 pixels high, grow away from the tip. Both directions cover x from cx
// - 2 to cx + 1, so the arrows mirror each other.
void DrawSideArrow(HDC hdc, const RECT& r, bool left, COLORREF color) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  for (int col = 0; col < 4; ++col) {
    const int x = left ? cx - 2 + col : cx + 1 - col;
    for (int y = cy - col; y <= cy + col; ++y) SetPixel(hdc, x, y, color);
  }
}

// Covers the whole client area itself, which is why CalendarProc can answer WM_ERASEBKGND without
// drawing.
void PaintCalendar(HWND calendar, HDC hdc) {
  HWND picker = PickerOfCalendar(calendar);
  std::shared_ptr<PickerState> s = StateOf(picker);
  if (!s) return;
  RECT client;
  GetClientRect(calendar, &client);
  FillRect(hdc, &client, GetSysColorBrush(COLOR_WINDOW));
  HGDIOBJ old = SelectObject(hdc, FontOf(*s));
  SetBkMode(hdc, TRANSPARENT);
  // The title: month and year between the two buttons.
  RECT title{kMargin, kMargin, kCalendarWidth - kMargin, kMargin + kTitleHeight};
  FillRect(hdc, &title, GetSysColorBrush(COLOR_ACTIVECAPTION));
  SetTextColor(hdc, GetSysColor(COLOR_CAPTIONTEXT));
  const std::wstring heading = std::wstring(kMonthNames[s->viewMonth - 1]) + L" " + std::to_wstring(s->viewYear);
  DrawTextW(hdc, heading.c_str(), static_cast<int>(heading.size()), &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  for (const bool left : {true, false}) {
    RECT b = left ? PrevButton() : NextButton();
    FillRect(hdc, &b, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(hdc, &b, EDGE_RAISED, BF_RECT);
    DrawSideArrow(hdc, b, left, GetSysColor(COLOR_BTNTEXT));
  }
  // The names of the days over a line.
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  for (int d = 0; d < 7; ++d) {
    RECT r{kMargin + d * kCellWidth, kMargin + kTitleHeight, kMargin + (d + 1) * kCellWidth, kGridTop - 2};
    DrawTextW(hdc, kDayNames[d], 2, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  RECT line{kMargin, kGridTop - 2, kCalendarWidth - kMargin, kGridTop - 1};
  FillRect(hdc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
  // The days; those of the months before and after in grey.
  SYSTEMTIME today{};
  GetLocalTime(&today);
  // The day numbers are worked out once, so each cell needs just an integer comparison.
  const int64_t todayNumber = DayNumber(today), pickNumber = DayNumber(s->pick), first = FirstCellDay(*s);
  for (int i = 0; i < 42; ++i) {
    const int64_t day = first + i;
    int64_t year;
    unsigned month, dayOfMonth;
    platform::CivilFromDays(day, year, month, dayOfMonth);
    RECT cell = CellRect(i);
    const bool picked = day == pickNumber;
    if (picked) FillRect(hdc, &cell, GetSysColorBrush(COLOR_HIGHLIGHT));
    // The month number alone is enough, as 42 days in a row cannot reach the same month of another
    // year.
    const bool inMonth = static_cast<int>(month) == s->viewMonth;
    SetTextColor(hdc, GetSysColor(picked ? COLOR_HIGHLIGHTTEXT : inMonth ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    const std::wstring number = std::to_wstring(dayOfMonth);
    DrawTextW(hdc, number.c_str(), static_cast<int>(number.size()), &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // Drawn after the highlight and the number, so that today's frame still shows when today is
    // also the picked day.
    if (day == todayNumber) {
      HBRUSH frame = CreateSolidBrush(kTodayFrame);
      FrameRect(hdc, &cell, frame);
      DeleteObject(frame);
    }
  }
  // Today's date below the grid.
  const int footerTop = kGridTop + 6 * kCellHeight + 2;
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  const std::wstring footer = L"Today: " + FormatDate(today);
  RECT footerRect{kMargin + 4, footerTop, kCalendarWidth - kMargin, footerTop + kFooterHeight};
  DrawTextW(hdc, footer.c_str(), static_cast<int>(footer.size()), &footerRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(hdc, old);
}

// Shows the calendar under or over the field without taking the focus: keys keep going to the
// picker, which passes them on to the pick, and the mouse is captured by the calendar.
void Open(HWND picker) {
  std::shared_ptr<PickerState> s = StateOf(picker);
  if (!s || s->dropped || !IsWindowEnabled(picker) || !s->calendar) return;
  NotifyCode(picker, DTN_DROPDOWN);  // before the calendar shows
  // The parent's handler may have destroyed the picker or opened the calendar by itself.
  if (!IsWindow(picker) || s->dropped || !s->calendar) return;
  s->typed.clear();
  // Copied after the notification, so a date the parent sets while handling DTN_DROPDOWN is the
  // one the calendar starts from.
  s->pick = s->time;
  ShowMonthOf(*s, s->pick);
  RECT field;
  GetWindowRect(picker, &field);
  RECT frame{0, 0, kCalendarWidth, kCalendarHeight};
  // The layout constants are for the client area; this adds the border that the popup's styles
  // call for.
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(s->calendar, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(s->calendar, GWL_EXSTYLE)));
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  const RECT work = platform::ui::WorkAreaNear(picker);
  const int y = platform::ui::DropDownTop(field, height, work);
  // Lines up with the field, moved left where it would pass the right edge: with a work area
  // ending at 1920, a width of 164 and a field at 1800, x is 1756. In a work area narrower than
  // the calendar, the left edge wins.
  const int x = std::max<int>(work.left, std::min<int>(field.left, work.right - width));
  // Set before the window is shown and captures the mouse, as the messages those calls cause look
  // at it.
  s->dropped = true;
  SetWindowPos(s->calendar, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  Redraw(s->calendar);
  // With the capture, a press outside the calendar also reaches CalendarProc, which closes it.
  SetCapture(s->calendar);
  Redraw(picker);
}

// Closes the calendar; with take, its picked day becomes the date first.
void Close(HWND picker, bool take) {
  std::shared_ptr<PickerState> s = StateOf(picker);
  if (!s || !s->dropped) return;
  s->dropped = false;  // first: the capture's loss below must not close again
  // The parent therefore gets DTN_DATETIMECHANGE, if the date differs, before DTN_CLOSEUP.
  if (take) ChangeDate(picker, *s, s->pick);
  // The handler for the date change may have destroyed the picker, and the calendar with it.
  if (!IsWindow(picker)) return;
  platform::ui::HideDropDown(s->calendar);
  Redraw(picker);
  NotifyCode(picker, DTN_CLOSEUP);
}

LRESULT CALLBACK CalendarProc(HWND calendar, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEACTIVATE:
      // A click must not activate the popup: the picker would lose the focus, and WM_KILLFOCUS
      // would close the calendar in the middle of the click.
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return platform::ui::AnswerPaint(calendar, message, wParam, PaintCalendar);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      HWND picker = PickerOfCalendar(calendar);
      std::shared_ptr<PickerState> s = StateOf(picker);
      if (!s || !s->dropped) return 0;
      // Under the capture the point may lie left of or above the window, so the coordinates must
      // be read as signed.
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      POINT screen = p;
      ClientToScreen(calendar, &screen);
      RECT window;
      GetWindowRect(calendar, &window);
      // Tested against the window rectangle in screen coordinates, so a press on the border counts
      // as inside.
      if (!PtInRect(&window, screen)) {
        Close(picker, false);  // a click outside: eaten
        return 0;
      }
      const RECT prev = PrevButton(), next = NextButton();
      if (PtInRect(&prev, p)) MovePickMonths(*s, -1);
      if (PtInRect(&next, p)) MovePickMonths(*s, 1);
      return 0;
    }
    case WM_LBUTTONUP: {
      HWND picker = PickerOfCalendar(calendar);
      std::shared_ptr<PickerState> s = StateOf(picker);
      if (!s || !s->dropped) return 0;
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      for (int i = 0; i < 42; ++i) {
        const RECT cell = CellRect(i);
        if (PtInRect(&cell, p)) {
          // The grey days of the neighbouring months can be picked as well. A day outside the year
          // range leaves the pick as it was.
          SetDay(s->pick, FirstCellDay(*s) + i);
          Close(picker, true);
          return 0;
        }
      }
      return 0;  // the release of the click that opened it, or off the days
    }
    case WM_CAPTURECHANGED: {
      HWND picker = PickerOfCalendar(calendar);
      std::shared_ptr<PickerState> s = StateOf(picker);
      // Another window took the mouse, so the calendar closes without taking the pick. Close
      // clears dropped before it releases the capture, which makes this test fail for that
      // release.
      if (s && s->dropped && reinterpret_cast<HWND>(lParam) != calendar) Close(picker, false);
      return 0;
    }
    default:
      return DefWindowProcW(calendar, message, wParam, lParam);
  }
}

// ---- the picker's window ----

LRESULT KeyDown(HWND picker, WPARAM key) {
  std::shared_ptr<PickerState> s = StateOf(picker);
  if (!s) return 0;
  // While the calendar is open the keys move the pick, and those not listed are swallowed so that
  // they do not alter the field behind it.
  if (s->dropped) {
    switch (key) {
      case VK_LEFT: MovePick(*s, -1); break;
      case VK_RIGHT: MovePick(*s, 1); break;
      case VK_UP: MovePick(*s, -7); break;
      case VK_DOWN: MovePick(*s, 7); break;
      case VK_PRIOR: MovePickMonths(*s, -1); break;
      case VK_NEXT: MovePickMonths(*s, 1); break;
      case VK_RETURN: Close(picker, true); break;
      case VK_ESCAPE:
      case VK_F4: Close(picker, false); break;
      default: break;
    }
    return 0;
  }
  const size_t parts = Parts().size();
  switch (key) {
    case VK_F4: Open(picker); break;
    // The index is unsigned, so a step left is written as adding parts - 1: from part 0 of three
    // it gives 2, and ChoosePart's remainder handles the other cases.
    case VK_LEFT: ChoosePart(picker, *s, s->part + parts - 1); break;
    case VK_RIGHT: ChoosePart(picker, *s, s->part + 1); break;
    // Up raises the value here, while in the open calendar it moves to an earlier week.
    case VK_UP: Step(picker, *s, 1); break;
    case VK_DOWN: Step(picker, *s, -1); break;
    default: break;
  }
  return 0;
}

void Character(HWND picker, wchar_t c) {
  std::shared_ptr<PickerState> s = StateOf(picker);
  if (!s || s->dropped) return;
  if (c >= L'0' && c <= L'9') {
    TypeDigit(picker, *s, c - L'0');
    return;
  }
  // A separator of the format chooses the next part.
  for (const Token& t : Tokens())
    if (t.kind == Kind::Literal && t.text.find(c) != std::wstring::npos) {
      // Typing 1 and then a slash ends the month at January without waiting for a second digit. In
      // the last part a separator does nothing.
      if (s->part + 1 < Parts().size()) ChoosePart(picker, *s, s->part + 1);
      return;
    }
}

// WM_NCCREATE stores the state, WM_CREATE makes the hidden calendar, WM_DESTROY takes that down
// and WM_NCDESTROY drops the state. The handlers between fetch the state anew and hold their own
// pointer, so a notification that destroys the window leaves them with valid memory.
LRESULT CALLBACK PickerProc(HWND picker, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (create->style & kUnbuiltStyles) {
        OutputDebugStringW(
            L"SysDateTimePick32: only DTS_SHORTDATEFORMAT is supported; DTS_UPDOWN, DTS_SHOWNONE, DTS_LONGDATEFORMAT and "
            L"DTS_TIMEFORMAT fail creation\n");
        // Returning FALSE makes CreateWindowExW fail. No state has been stored at this point.
        return FALSE;
      }
      auto state = std::make_shared<PickerState>();
      GetLocalTime(&state->time);
      // Stored before the remaining creation messages arrive, since WM_CREATE uses the state
      // without testing for null.
      g_states.Put(picker, std::move(state));
      return DefWindowProcW(picker, message, wParam, lParam);
    }
    case WM_CREATE: {
      std::shared_ptr<PickerState> s = StateOf(picker);
      // Created hidden and without a size, with the picker given as its owner; Open gives it place
      // and size each time.
      s->calendar = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kCalendarClass, L"", WS_POPUP | WS_BORDER, 0, 0, 0, 0,
                                    picker, nullptr, nullptr, nullptr);
      if (!s->calendar) return -1;
      SetWindowLongPtrW(s->calendar, 0, reinterpret_cast<LONG_PTR>(picker));
      return 0;
    }
    case WM_DESTROY: {
      std::shared_ptr<PickerState> s = StateOf(picker);
      if (s && s->calendar) {
        // Both fields are cleared before DestroyWindow, so a loss of capture during the
        // destruction finds nothing to close and sends the parent no DTN_CLOSEUP.
        s->dropped = false;
        HWND calendar = s->calendar;
        s->calendar = nullptr;
        DestroyWindow(calendar);
      }
      return 0;
    }
    case WM_NCDESTROY:
      // A function still running further up the stack keeps the state through its own shared
      // pointer.
      g_states.Erase(picker);
      return DefWindowProcW(picker, message, wParam, lParam);
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      std::shared_ptr<PickerState> s = StateOf(picker);
      const auto* msg = reinterpret_cast<const MSG*>(lParam);
      // In a dialog, Enter and Escape normally press the default and cancel buttons. They are
      // claimed just while the calendar is open, where they take or discard the pick.
      if (s && s->dropped && msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_KEYDOWN:
      if (!IsWindowEnabled(picker)) return 0;
      return KeyDown(picker, wParam);
    case WM_SYSKEYDOWN:
      // Alt+Down opens or closes the calendar. Other Alt combinations go on to DefWindowProcW, so
      // Alt+F4 still works.
      if (wParam == VK_DOWN) {
        if (!IsWindowEnabled(picker)) return 0;
        if (std::shared_ptr<PickerState> s = StateOf(picker); s && s->dropped)
          Close(picker, false);
        else
          Open(picker);
        return 0;
      }
      return DefWindowProcW(picker, message, wParam, lParam);
    case WM_CHAR:
      if (IsWindowEnabled(picker)) Character(picker, static_cast<wchar_t>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != picker) SetFocus(picker);
      std::shared_ptr<PickerState> s = StateOf(picker);
      // Changing the focus runs other handlers, which may destroy the picker or move the focus
      // elsewhere; then the click does nothing more.
      if (!s || GetFocus() != picker) return 0;
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const RECT button = ButtonRect(picker);
      if (PtInRect(&button, p)) {
        Open(picker);
        return 0;
      }
      // The part under the pointer (the nearest one to its left).
      HDC hdc = GetDC(picker);
      // The DC from GetDC has the system font, so the control's font is selected before measuring.
      HGDIOBJ old = SelectObject(hdc, FontOf(*s));
      const auto spans = TokenSpans(hdc, s->time);
      SelectObject(hdc, old);
      ReleaseDC(picker, hdc);
      size_t part = 0, index = 0;
      for (size_t i = 0; i < Tokens().size(); ++i) {
        if (Tokens()[i].kind == Kind::Literal) continue;
        // Later parts overwrite earlier ones, so the last part starting at or before the pointer
        // wins. A click on a slash chooses the part before it, and one left of the text chooses
        // the first.
        if (p.x >= kTextInset + spans[i].first) part = index;
        ++index;
      }
      ChoosePart(picker, *s, part);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      std::shared_ptr<PickerState> s = StateOf(picker);
      if (!s) return 0;
      // Leaving the picker cancels an open calendar. It comes first because closing notifies the
      // parent, which may destroy the window.
      if (message == WM_KILLFOCUS) Close(picker, false);
      if (!IsWindow(picker)) return 0;
      s->focused = message == WM_SETFOCUS;
      s->typed.clear();
      Redraw(picker);
      return 0;
    }
    case WM_ENABLE:
      if (!wParam) Close(picker, false);
      if (IsWindow(picker)) Redraw(picker);
      return 0;
    case WM_SETFONT: {
      std::shared_ptr<PickerState> s = StateOf(picker);
      if (!s) return 0;
      s->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) Redraw(picker);
      return 0;
    }
    case WM_GETFONT: {
      std::shared_ptr<PickerState> s = StateOf(picker);
      // Null while the default font is in use, as WM_SETFONT has then set none.
      return reinterpret_cast<LRESULT>(s ? s->font : nullptr);
    }
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(picker, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client,
               GetSysColorBrush(IsWindowEnabled(picker) ? COLOR_WINDOW : COLOR_BTNFACE));
      return 1;
    }
    case WM_PRINTCLIENT:
      // There is no BeginPaint on this path to cause the erase, so it is done when the caller asks
      // for it. Sending the message lets a subclass supply the background here too.
      if (lParam & PRF_ERASEBKGND) SendMessageW(picker, WM_ERASEBKGND, wParam, 0);
      return platform::ui::AnswerPaint(picker, message, wParam, PaintField);
    case WM_PAINT:
      return platform::ui::AnswerPaint(picker, message, wParam, PaintField);
    case WM_SIZE:
      // The button follows the right edge and the text is centred by height, so the whole field is
      // drawn again.
      Redraw(picker);
      return 0;
    case DTM_GETSYSTEMTIME: {
      std::shared_ptr<PickerState> s = StateOf(picker);
      auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
      if (!s || !out) return GDT_ERROR;
      *out = s->time;
      return GDT_VALID;
    }
    case DTM_SETSYSTEMTIME: {
      // GDT_NONE needs DTS_SHOWNONE, which is not built; a date that does not exist fails.
      std::shared_ptr<PickerState> s = StateOf(picker);
      const auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam);
      if (!s || wParam != GDT_VALID || !in || !ValidTime(*in)) return FALSE;
      // Takes the time of day along with the date. The parent gets no DTN_DATETIMECHANGE, which
      // ChangeDate sends for the user's changes.
      s->time = *in;
      s->time.wDayOfWeek = static_cast<WORD>(platform::DayOfWeek(DayNumber(s->time)));
      s->typed.clear();
      // An open calendar moves to the new date; otherwise its old pick would replace that date
      // when taken.
      if (s->dropped) {
        s->pick = s->time;
        ShowMonthOf(*s, s->pick);
        Redraw(s->calendar);
      }
      Redraw(picker);
      return TRUE;
    }
    default:
      return DefWindowProcW(picker, message, wParam, lParam);
  }
}

// Registered when the library loads, as Windows has its common classes once they are loaded.
const bool g_registered = (platform::ui::RegisterDateTimePickerClass(), true);

}  // namespace

namespace platform::ui {

void RegisterDateTimePickerClass() {
  // One flag for each class, as a shared one would let the first registration block the second.
  // Local statics also work for the call made while this file's globals are being initialised.
  static std::once_flag picker, calendar;
  // CS_DBLCLKS turns the second of two quick presses into WM_LBUTTONDBLCLK, which PickerProc
  // handles like a single press.
  RegisterControlClass(picker, {.name = DATETIMEPICK_CLASSW,
                                .proc = PickerProc,
                                .style = CS_GLOBALCLASS | CS_DBLCLKS,
                                .cursor = IDC_ARROW});
  // The extra bytes hold the picker's handle that PickerOfCalendar reads; without them
  // SetWindowLongPtrW at index 0 would fail.
  RegisterControlClass(calendar, {.name = kCalendarClass,
                                  .proc = CalendarProc,
                                  .style = CS_GLOBALCLASS | CS_SAVEBITS,
                                  .cursor = IDC_ARROW,
                                  .windowExtra = sizeof(LONG_PTR)});
}

}  // namespace platform::ui
