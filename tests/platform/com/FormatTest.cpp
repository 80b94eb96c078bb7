// The printf-style formatter and the number parsers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <string>

#include "platform/com/Format.h"

namespace {

// The expected texts follow the Windows type sizes, where long has 32 bits: 0x100000001 printed
// with %ld keeps only its low half, 1. In the same way %hd keeps 16 bits, so 70000 becomes 70000 -
// 65536 = 4464. In a wide format %s takes wide text, while %S and %hs take narrow text, read as
// UTF-8.
TEST(FormatTest, WindowsMeaningOfFormats) {
  struct Case {
    // Filled while the table is built, so the formatter has run for the whole table before the
    // loop compares the first row.
    std::wstring got;
    const wchar_t* want;
  } cases[] = {
      {platform::FormatW(L"%ld", E_FAIL), L"-2147467259"},
      {platform::FormatW(L"%d", static_cast<HRESULT>(0x80004005)), L"-2147467259"},
      {platform::FormatW(L"%lu", static_cast<LONG>(-1)), L"4294967295"},
      {platform::FormatW(L"%u", 4000000000u), L"4000000000"},
      {platform::FormatW(L"%ld", 0x100000001L), L"1"},  // a 64-bit value is cut to 32 bits
      {platform::FormatW(L"%I64d", -9000000000LL), L"-9000000000"},
      {platform::FormatW(L"%I64u", 18446744073709551615ull), L"18446744073709551615"},
      {platform::FormatW(L"%lld", INT64_MIN), L"-9223372036854775808"},
      {platform::FormatW(L"%x|%X|%lx", 255, 255, 0xDEADBEEFu), L"ff|FF|deadbeef"},
      {platform::FormatW(L"%08X", static_cast<HRESULT>(0x8000FFFF)), L"8000FFFF"},
      {platform::FormatW(L"%08X", 0x1Fu), L"0000001F"},
      {platform::FormatW(L"%#x %#o", 255, 8), L"0xff 010"},
      {platform::FormatW(L"%5d|%-5d|%05d|%+d|% d", 42, 42, -42, 42, 42), L"   42|42   |-0042|+42| 42"},
      {platform::FormatW(L"%.3d|%.0d|", 7, 0), L"007||"},
      {platform::FormatW(L"%*d|%-*d|", 4, 1, 3, 2), L"   1|2  |"},
      {platform::FormatW(L"%hd %hu", 70000, -1), L"4464 65535"},
      {platform::FormatW(L"%04d-%02d-%02d", 2008, 4, 3), L"2008-04-03"},
      {platform::FormatW(L"%s and %ls", L"wide", L"also"), L"wide and also"},
      {platform::FormatW(L"%S and %hs", "narrow", "\xC3\xA9"), L"narrow and \u00E9"},
      {platform::FormatW(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)"},
      {platform::FormatW(L"[%6s|%-6s|%.2s]", L"ab", L"ab", L"abcdef"), L"[    ab|ab    |ab]"},
      {platform::FormatW(L"%c%c", L'\u00E9', 'x'), L"\u00E9x"},
      {platform::FormatW(L"%g", 0.1), L"0.1"},
      {platform::FormatW(L"%g|%G", 1e20, 1e-20), L"1e+20|1E-20"},
      {platform::FormatW(L"%g", 100000.0), L"100000"},
      {platform::FormatW(L"%g", 1234567.0), L"1.23457e+06"},
      {platform::FormatW(L"%.18g", 0.1), L"0.100000000000000006"},
      {platform::FormatW(L"%.18g", 1.7976931348623157e308), L"1.79769313486231571e+308"},
      {platform::FormatW(L"%.18g", 3.0), L"3"},
      {platform::FormatW(L"%.2f|%.0f|%6.2f|%-7.1f|", 2.345, 2.5, 3.14159, -1.25), L"2.35|2|  3.14|-1.2   |"},
      {platform::FormatW(L"%e|%E", 12345.678, 0.0), L"1.234568e+04|0.000000E+00"},
      {platform::FormatW(L"%.2f", 1), L"1.00"},  // an integer argument to a float format
      {platform::FormatW(L"100%%"), L"100%"},
      {platform::FormatW(L"%d %d", 1), L"1 "},  // a missing argument prints nothing
      {platform::FormatW(L"%y"), L"%y"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FormatTest, NarrowFormatterAndBuffer) {
  // In the narrow formatter the meaning of the two string formats is swapped: %s takes narrow text
  // and %S wide text, which is written as UTF-8, so U+00E9 becomes the two bytes C3 A9.
  EXPECT_EQ(platform::FormatA("%s=%ld (%S)", "code", E_FAIL, L"\u00E9"), "code=-2147467259 (\xC3\xA9)");
  EXPECT_EQ(platform::FormatA("%.18g", 0.5), "0.5");
  wchar_t buf[8];
  // Seven digits and the terminator fill the eight elements exactly.
  EXPECT_EQ(platform::WinSwprintf(buf, 8, L"%d", 1234567), 7);
  EXPECT_STREQ(buf, L"1234567");
  // An eighth digit leaves no room for the terminator. The result is then -1 and the buffer is
  // emptied, not left with a truncated number.
  EXPECT_EQ(platform::WinSwprintf(buf, 8, L"%d", 12345678), -1);
  EXPECT_STREQ(buf, L"");
}

TEST(ParserTest, ThirtyTwoBitRangesAndErrno) {
  // Both parsers read the same text, but their results and range flags are listed apart because
  // their limits differ: 2147483648 is cut to INT32_MAX with ERANGE by the signed parser and fits
  // the unsigned one.
  struct Case {
    const wchar_t* text;
    int base;
    LONG l;
    bool lRange;
    // A minus sign wraps the unsigned result without a range error as long as the digits fit in 32
    // bits: -42 gives 4294967296 - 42 = 4294967254. Digits that do not fit give UINT32_MAX and
    // ERANGE.
    ULONG ul;
    bool ulRange;
    // Counted from the start of the text, with leading blanks and the sign included, so "  -42xyz"
    // gives 5. Text without a number consumes nothing, and "0x" without a hex digit consumes just
    // the zero.
    size_t consumed;
  } cases[] = {
      {L"123", 10, 123, false, 123, false, 3},
      {L"  -42xyz", 10, -42, false, 4294967254u, false, 5},
      {L"99999999999", 10, INT32_MAX, true, UINT32_MAX, true, 11},
      {L"-99999999999", 10, INT32_MIN, true, UINT32_MAX, true, 12},
      {L"2147483647", 10, INT32_MAX, false, 2147483647u, false, 10},
      {L"2147483648", 10, INT32_MAX, true, 2147483648u, false, 10},
      {L"-2147483648", 10, INT32_MIN, false, 2147483648u, false, 11},
      {L"4294967295", 10, INT32_MAX, true, UINT32_MAX, false, 10},
      {L"4294967296", 10, INT32_MAX, true, UINT32_MAX, true, 10},
      {L"-1", 10, -1, false, UINT32_MAX, false, 2},
      {L"ff", 16, 255, false, 255, false, 2},
      {L"0x1A", 0, 26, false, 26, false, 4},
      {L"0x", 16, 0, false, 0, false, 1},
      {L"017", 0, 15, false, 15, false, 3},
      {L"zz", 10, 0, false, 0, false, 0},
      {L"", 10, 0, false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "text \"" << std::string(c.text, c.text + std::wcslen(c.text)) << "\"");
    wchar_t* end = nullptr;
    // Cleared before the call, or an ERANGE left by an earlier parse would be taken for this
    // one's.
    errno = 0;
    EXPECT_EQ(platform::WinWcstol(c.text, &end, c.base), c.l);
    EXPECT_EQ(errno == ERANGE, c.lRange);
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed);
    errno = 0;
    EXPECT_EQ(platform::WinWcstoul(c.text, &end, c.base), c.ul);
    EXPECT_EQ(errno == ERANGE, c.ulRange);
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed);
  }
  errno = 0;
  // The value that overflowed the 32-bit parsers fits here, and a null end pointer is accepted.
  EXPECT_EQ(platform::WinWcstoll(L"99999999999", nullptr, 10), 99999999999LL);
  EXPECT_EQ(errno, 0);
}

TEST(ParserTest, Wcstod) {
  wchar_t* end = nullptr;
  errno = 0;
  // The exponent belongs to the number, -1.25 * 100 = -125, and parsing stops at the first
  // character that cannot continue it.
  EXPECT_EQ(platform::WinWcstod(L" -1.25e2abc", &end), -125.0);
  EXPECT_EQ(std::wstring(end), L"abc");
  EXPECT_EQ(errno, 0);
  EXPECT_TRUE(std::isinf(platform::WinWcstod(L"1e999", &end)));
  EXPECT_EQ(errno, ERANGE);
  errno = 0;
  const wchar_t* text = L"x1";
  EXPECT_EQ(platform::WinWcstod(text, &end), 0.0);
  // When nothing could be parsed, end points back at the start; this is how a caller tells a
  // failure from a real zero.
  EXPECT_EQ(end, text);
}

}  // namespace
