/*
 * Converts between Gregorian dates and day numbers by integer arithmetic alone, and derives
 * weekday, leap year and month length without shared state.
 */
#include "platform/win32/CivilCalendar.h"

namespace platform {

// Counted in 400-year eras of 146097 days from 0000-03-01, so that the leap day ends a year;
// 719468 days lie between 0000-03-01 and 1970-01-01.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // gives era -1 and yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468 + kUnixEpochDay;
}

void CivilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d) {
  const int64_t z = days - kUnixEpochDay + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365; the era's last day, doe 146096, gives 145999 /
  // 365 = 399, not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

unsigned DayOfWeek(int64_t days) {
  // The remainder can be negative for days before -6: day -7 gives -1, which becomes 6, Saturday.
  const int64_t dow = (days + 6) % 7;  // 1899-12-30 was a Saturday
  return static_cast<unsigned>(dow < 0 ? dow + 7 : dow);
}

bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(int64_t y, unsigned m) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

}  // namespace platform
