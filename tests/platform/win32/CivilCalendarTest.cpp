// The one calendar of the platform: days from 1899-12-30, dates and weekdays.
#include <gtest/gtest.h>

#include "platform/win32/CivilCalendar.h"

namespace {

TEST(CivilCalendar, DaysDatesAndWeekdays) {
  struct Case {
    int64_t year;
    unsigned month, day;
    int64_t days;
    unsigned weekday;  // 0 Sunday
  };
  // Day 0 is a Saturday. For 1 March 1900, two days lead to 1 January, then 31 and 28 more give
  // 61.
  const Case cases[] = {
      {1899, 12, 30, 0, 6},
      {1970, 1, 1, platform::kUnixEpochDay, 4},
      {1601, 1, 1, -109205, 1},
      {2000, 2, 29, 36585, 2},
      {1900, 3, 1, 61, 4},  // 1900 has no 29 February
      {100, 1, 1, -657434, 5},
      {9999, 12, 31, 2958465, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(platform::DaysFromCivil(c.year, c.month, c.day), c.days);
    int64_t y = 0;
    unsigned m = 0, d = 0;
    platform::CivilFromDays(c.days, y, m, d);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
    // Days before 1899-12-30 are negative, and the weekday must still come out as 0 to 6: -109205
    // is a Monday, 1.
    EXPECT_EQ(platform::DayOfWeek(c.days), c.weekday);
  }
  // A century year is a leap year only when 400 divides it.
  EXPECT_EQ(platform::DaysInMonth(1900, 2), 28u);
  EXPECT_EQ(platform::DaysInMonth(2000, 2), 29u);
  EXPECT_EQ(platform::DaysInMonth(2023, 4), 30u);
}

// Every date of four centuries, in order: each day is the one after the day before.
TEST(CivilCalendar, ConsecutiveDatesAreConsecutiveDays) {
  // Counts on by one per date without consulting the calendar again, so a gap or a repeated day
  // shows at once.
  int64_t expected = platform::DaysFromCivil(1600, 1, 1);
  for (int64_t y = 1600; y < 2000; ++y)
    for (unsigned m = 1; m <= 12; ++m)
      for (unsigned d = 1; d <= platform::DaysInMonth(y, m); ++d, ++expected) {
        ASSERT_EQ(platform::DaysFromCivil(y, m, d), expected) << y << "-" << m << "-" << d;
        int64_t by;
        unsigned bm, bd;
        platform::CivilFromDays(expected, by, bm, bd);
        ASSERT_TRUE(by == y && bm == m && bd == d) << y << "-" << m << "-" << d;
      }
  // The last step of the loop has moved the count past 31 December 1999.
  EXPECT_EQ(expected, platform::DaysFromCivil(2000, 1, 1));
  // 400 times 365 is 146000, plus 97 leap days.
  EXPECT_EQ(expected - platform::DaysFromCivil(1600, 1, 1), 146097) << "400 years";
}

}  // namespace
