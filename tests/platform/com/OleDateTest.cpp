// Variant dates, their calendar form and their text forms.
#include <gtest/gtest.h>

#include "platform/com/OleDate.h"
#include "platform/com/Variant.h"
#include "platform/win32/VirtualClock.h"

namespace {

SYSTEMTIME Calendar(WORD y, WORD m, WORD d, WORD hh = 0, WORD mm = 0, WORD ss = 0) {
  SYSTEMTIME st{};
  st.wYear = y, st.wMonth = m, st.wDay = d, st.wHour = hh, st.wMinute = mm, st.wSecond = ss;
  return st;
}

// Restores the default short-date format after a test that sets one.
class ShortDate : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetShortDateFormat(L""); }
};

TEST(OleDateTest, CalendarAndVariantTimeAgree) {
  struct Case {
    SYSTEMTIME st;
    double vtime;
  } cases[] = {
      {Calendar(1899, 12, 30), 0.0},
      {Calendar(1900, 1, 1), 2.0},
      {Calendar(2008, 4, 3), 39541.0},
      {Calendar(2000, 2, 29, 12), 36585.5},
      {Calendar(1899, 12, 29, 6), -1.25},  // before the epoch the fraction still counts forward
      {Calendar(100, 1, 1), -657434.0},
      {Calendar(9999, 12, 31, 23, 59, 59), 2958465.0 + 86399.0 / 86400.0},
  };
  for (const Case& c : cases) {
    SYSTEMTIME st = c.st;
    double v = -1;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &v)) << c.vtime;
    EXPECT_DOUBLE_EQ(v, c.vtime);
    SYSTEMTIME back{};
    ASSERT_TRUE(VariantTimeToSystemTime(c.vtime, &back)) << c.vtime;
    EXPECT_EQ(back.wYear, c.st.wYear);
    EXPECT_EQ(back.wMonth, c.st.wMonth);
    EXPECT_EQ(back.wDay, c.st.wDay);
    EXPECT_EQ(back.wHour, c.st.wHour);
    EXPECT_EQ(back.wMinute, c.st.wMinute);
    EXPECT_EQ(back.wSecond, c.st.wSecond);
  }
  SYSTEMTIME st{};
  ASSERT_TRUE(VariantTimeToSystemTime(39541.0, &st));
  EXPECT_EQ(st.wDayOfWeek, 4);  // 2008-04-03 was a Thursday
  // Rounds to the nearest second, carrying into the next day.
  ASSERT_TRUE(VariantTimeToSystemTime(39541.0 + 86399.6 / 86400.0, &st));
  EXPECT_EQ(st.wDay, 4);
  EXPECT_EQ(st.wHour, 0);
  // Two-digit years; invalid dates; out of range.
  SYSTEMTIME two = Calendar(8, 4, 3);
  double v;
  ASSERT_TRUE(SystemTimeToVariantTime(&two, &v));
  EXPECT_EQ(v, 39541.0);
  SYSTEMTIME feb = Calendar(2007, 2, 29);
  EXPECT_FALSE(SystemTimeToVariantTime(&feb, &v));
  SYSTEMTIME hour = Calendar(2007, 1, 1, 24);
  EXPECT_FALSE(SystemTimeToVariantTime(&hour, &v));
  EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &st));
  EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &st));
}

TEST_F(ShortDate, TextToDate) {
  struct Case {
    const wchar_t* text;
    HRESULT hr;
    double want;
  } cases[] = {
      {L"2008-04-03", S_OK, 39541.0},
      {L"2008-04-03T12:00:00", S_OK, 39541.5},
      {L"04/03/2008", S_OK, 39541.0},            // default format: month first
      {L"4/3/08 6:00 PM", S_OK, 39541.75},
      {L"13/04/2008", S_OK, 39551.0},            // a "month" above 12 is read as the day
      {L"18:00", S_OK, 0.75},
      {L" 2008-4-3 ", S_OK, 39541.0},
      {L"2008-02-30", DISP_E_TYPEMISMATCH, 0},
      {L"25:00", DISP_E_TYPEMISMATCH, 0},
      {L"yesterday", DISP_E_TYPEMISMATCH, 0},
      {L"", DISP_E_TYPEMISMATCH, 0},
      {L"2008-04-03x", DISP_E_TYPEMISMATCH, 0},
  };
  for (const Case& c : cases) {
    DATE d = -1;
    EXPECT_EQ(VarDateFromStr(c.text, LOCALE_USER_DEFAULT, 0, &d), c.hr) << c.text;
    if (c.hr == S_OK) {
      EXPECT_DOUBLE_EQ(d, c.want) << c.text;
    }
  }
  // The order of the fields follows the user's short-date format.
  platform::SetShortDateFormat(L"dd.MM.yyyy");
  DATE d = 0;
  ASSERT_EQ(VarDateFromStr(L"04.03.2008", LOCALE_USER_DEFAULT, 0, &d), S_OK);
  EXPECT_EQ(d, 39511.0);  // 4 March 2008
}

TEST_F(ShortDate, DateToTextInShortDateFormat) {
  _variant_t date(39541.75, VT_DATE);
  EXPECT_EQ(platform::VariantToText(date), L"04/03/2008 18:00:00");
  EXPECT_EQ(platform::VariantToText(_variant_t(39541.0, VT_DATE)), L"04/03/2008");
  EXPECT_EQ(platform::VariantToText(_variant_t(0.75, VT_DATE)), L"18:00:00");
  platform::SetShortDateFormat(L"d. MMMM yy");
  EXPECT_EQ(platform::VariantToText(_variant_t(39541.0, VT_DATE)), L"3. April 08");

  // Round trip text -> date -> calendar -> formatted, as device-type dates are shown.
  platform::SetShortDateFormat(L"dd.MM.yyyy");
  _variant_t text(L"2008-04-03");
  _variant_t asDate;
  ASSERT_EQ(VariantChangeType(&asDate, &text, 0, VT_DATE), S_OK);
  SYSTEMTIME st{};
  ASSERT_TRUE(VariantTimeToSystemTime(asDate.date, &st));
  wchar_t buf[255];
  int n = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buf, 255);
  EXPECT_EQ(n, 11);
  EXPECT_STREQ(buf, L"03.04.2008");
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, nullptr, 0), 11);
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buf, 5), 0);
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &st, L"dddd', the 'd'' MMM yyyy", buf, 255), 26);
  EXPECT_STREQ(buf, L"Thursday, the 3' Apr 2008");

  _variant_t bad(L"not a date");
  EXPECT_EQ(VariantChangeType(&asDate, &bad, 0, VT_DATE), DISP_E_TYPEMISMATCH);
}

// Without a date the day is today's on the platform clock (local time), as the virtual clock sets it.
TEST_F(ShortDate, WithoutADateTodayComesFromThePlatformClock) {
  platform::VirtualClock::Enable(0, Calendar(2001, 2, 3, 23, 30));
  platform::VirtualClock::SetUtcOffsetMinutes(60);
  wchar_t buf[32] = {};
  const int n = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, buf, 32);
  platform::VirtualClock::Disable();
  EXPECT_EQ(n, 11);
  EXPECT_STREQ(buf, L"02/04/2001");
}

}  // namespace
