/*
 * Checks the conversions between text and numbers, truth values and byte arrays, using tables of
 * input, expected result and expected failure. Each parse row wraps its call in a lambda that
 * turns the result into text, so functions with different return types share one loop and throw
 * inside its try block. Two kinds of failure are kept apart: std::invalid_argument for input
 * unusable as a whole, such as empty number text or an odd count of hex characters, and
 * std::runtime_error for a bad format or range. The exact messages are compared too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/Conversions.h"

namespace {

using namespace CConversions;

// Reads through a plain pointer, so the result ends at the first NUL.
std::wstring W(const _bstr_t& s) { return s.wstr(); }
// Types narrower than int are promoted, so a byte 255 reads "255" and true reads "1". A double
// gets six decimals, which is why the expected value for -1.5e3 is built with Num as well.
template <class T>
std::wstring Num(T v) { return std::to_wstring(v); }

// The bytes as two-digit upper-case hexadecimal numbers, separated by blanks.
std::wstring Bytes(const std::vector<BYTE>& bytes) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring text;
  for (BYTE b : bytes) {
    if (!text.empty()) text += L' ';
    // High half first: 0x0A gives 0 from the shift by four and A from the mask, so both digits are
    // present even for small values.
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

// Builds text with a NUL inside. The NUL is appended as a character, because a pointer to a
// literal would end there. The _bstr_t takes over the allocated string (false means no copy) and
// releases it, so it must not be freed here.
_bstr_t WithNul(const wchar_t* before, const wchar_t* after) {
  std::wstring s = before;
  s += L'\0';
  s += after;
  return _bstr_t(platform::AllocBstr(s), false);
}

enum class Failure { None, InvalidArgument, RuntimeError };

struct ParseCase {
  const char* name;
  std::function<std::wstring()> call;
  std::wstring value;  // expected result when it does not fail
  Failure failure;
  const char* message;
};

// Numbers may have leading blanks and a sign, but must use up the whole text: "12 " fails, and so
// does 12, NUL, 3, whose four characters all count. The unsigned functions refuse a minus sign
// even after blanks and before zero, instead of wrapping to a large value. The narrower ones check
// their own range, so 65536 fails for 16 bits. The second argument is the radix: "10" in radix 8
// gives 8.
TEST(Conversions, TextToValueEdgeCases) {
  // Hex text is read in pairs, each by itself, and a blank, tab or sign may take the place of the
  // first digit. A minus negates the digit and the low byte is kept: "-F" is -15, stored as F1,
  // and "-1" gives FF. So " F0a-1" becomes 0F 0A FF, while "F " fails because the blank comes
  // second. The NUL rows have four characters, an even count, so without cutting the failure is
  // one of format and not of length.
  const ParseCase cases[] = {
      {"to_long 12", [] { return Num(to_long(L"12")); }, L"12", Failure::None, ""},
      {"to_long blanks and sign", [] { return Num(to_long(L"  -7")); }, L"-7", Failure::None, ""},
      {"to_long plus sign", [] { return Num(to_long(L"+7")); }, L"7", Failure::None, ""},
      {"to_long hex radix", [] { return Num(to_long(L"7fffffff", 16)); }, L"2147483647", Failure::None, ""},
      {"to_long minimum", [] { return Num(to_long(L"-2147483648")); }, L"-2147483648", Failure::None, ""},
      {"to_long digits and letter", [] { return Num(to_long(L"12a")); }, L"", Failure::RuntimeError, "Input format is not valid"},
      {"to_long trailing blank", [] { return Num(to_long(L"12 ")); }, L"", Failure::RuntimeError, "Input format is not valid"},
      {"to_long only blanks", [] { return Num(to_long(L"   ")); }, L"", Failure::RuntimeError, "Input format is not valid"},
      {"to_long empty", [] { return Num(to_long(L"")); }, L"", Failure::InvalidArgument, "Input is empty"},
      {"to_long null", [] { return Num(to_long(_bstr_t())); }, L"", Failure::InvalidArgument, "Input is empty"},
      {"to_long eleven nines", [] { return Num(to_long(L"99999999999")); }, L"", Failure::RuntimeError, "Value is out of range"},
      {"to_long above 32 bits", [] { return Num(to_long(L"2147483648")); }, L"", Failure::RuntimeError, "Value is out of range"},
      {"to_long below 32 bits", [] { return Num(to_long(L"-2147483649")); }, L"", Failure::RuntimeError, "Value is out of range"},
      {"to_long embedded NUL", [] { return Num(to_long(WithNul(L"12", L"3"))); }, L"", Failure::RuntimeError, "Input format is not valid"},
      {"to_int", [] { return Num(to_int(L"-5")); }, L"-5", Failure::None, ""},
      {"to_ulong maximum", [] { return Num(to_ulong(L"4294967295")); }, L"4294967295", Failure::None, ""},
      {"to_ulong hex", [] { return Num(to_ulong(L"FFFFFFFF", 16)); }, L"4294967295", Failure::None, ""},
      {"to_ulong above 32 bits", [] { return Num(to_ulong(L"4294967296")); }, L"", Failure::RuntimeError, "Value is out of range"},
      {"to_ulong minus one", [] { return Num(to_ulong(L"-1")); }, L"", Failure::RuntimeError, "Input format is not valid"},
      {"to_ulong blank minus one", [] { return Num(to_ulong(L" -1")); }, L"", Failure::RuntimeError, "Input format is not valid"},
      {"to_ulong tab minus zero", [] { return Num(to_ulong(L"\t-0")); }, L"", Failure::RuntimeError, "Input format is not valid"},
      {"to_ulong empty", [] { return Num(to_ulong(L"")); }, L"", Failure::InvalidArgument, "Input is empty"},
      {"to_ulong leading blank", [] { return Num(to_ulong(L" 8")); }, L"8", Failure::None, ""},
      {"to_uint", [] { return Num(to_uint(L"10", 8)); }, L"8", Failure::None, ""},
      {"to_uint16 65535", [] { return Num(to_uint16(L"65535")); }, L"65535", Failure::None, ""},
      {"to_uint16 65536", [] { return Num(to_uint16(L"65536")); }, L"", Failure::RuntimeError, "Value is out of range"},
      {"to_uint8 255", [] { return Num(to_uint8(L"255")); }, L"255", Failure::None, ""},
      {"to_uint8 256", [] { return Num(to_uint8(L"256")); }, L"", Failure::RuntimeError, "Value is out of range"},
      {"to_uint8 minus", [] { return Num(to_uint8(L" -1")); }, L"", Failure::RuntimeError, "Input format is not valid"},
      {"to_double", [] { return Num(to_double(L"-1.5e3")); }, Num(-1500.0), Failure::None, ""},
      {"to_double comma", [] { return Num(to_double(L"1,5")); }, L"", Failure::RuntimeError, "Input format is not valid"},
      {"to_double overflow", [] { return Num(to_double(L"1e400")); }, L"", Failure::RuntimeError, "Value is out of range"},
      {"to_double empty", [] { return Num(to_double(L"")); }, L"", Failure::InvalidArgument, "Input is empty"},
      {"to_bool 1", [] { return Num(to_bool(L"1")); }, L"1", Failure::None, ""},
      {"to_bool true", [] { return Num(to_bool(L"true")); }, L"1", Failure::None, ""},
      {"to_bool 0", [] { return Num(to_bool(L"0")); }, L"0", Failure::None, ""},
      {"to_bool false", [] { return Num(to_bool(L"false")); }, L"0", Failure::None, ""},
      {"to_bool empty", [] { return Num(to_bool(L"")); }, L"0", Failure::None, ""},
      {"to_bool TRUE", [] { return Num(to_bool(L"TRUE")); }, L"", Failure::RuntimeError, "Input format is not valid"},
      {"to_bool blank", [] { return Num(to_bool(L" 1")); }, L"", Failure::RuntimeError, "Input format is not valid"},
      {"to_byte_array 0aFF", [] { return Bytes(to_byte_array(L"0aFF")); }, L"0A FF", Failure::None, ""},
      {"to_byte_array empty", [] { return Bytes(to_byte_array(L"")); }, L"", Failure::None, ""},
      {"to_byte_array 0g", [] { return Bytes(to_byte_array(L"0g")); }, L"", Failure::RuntimeError, "Input format is not valid"},
      {"to_byte_array blank before digit", [] { return Bytes(to_byte_array(L" F")); }, L"0F", Failure::None, ""},
      {"to_byte_array tab before digit", [] { return Bytes(to_byte_array(L"\tA")); }, L"0A", Failure::None, ""},
      {"to_byte_array plus before digit", [] { return Bytes(to_byte_array(L"+F")); }, L"0F", Failure::None, ""},
      {"to_byte_array minus one", [] { return Bytes(to_byte_array(L"-1")); }, L"FF", Failure::None, ""},
      {"to_byte_array minus F", [] { return Bytes(to_byte_array(L"-F")); }, L"F1", Failure::None, ""},
      {"to_byte_array each pair alone", [] { return Bytes(to_byte_array(L" F0a-1")); }, L"0F 0A FF", Failure::None, ""},
      {"to_byte_array blank after digit", [] { return Bytes(to_byte_array(L"F ")); }, L"", Failure::RuntimeError, "Input format is not valid"},
      {"to_byte_array two blanks", [] { return Bytes(to_byte_array(L"  ")); }, L"", Failure::RuntimeError, "Input format is not valid"},
      {"to_byte_array 0x", [] { return Bytes(to_byte_array(L"0x")); }, L"", Failure::RuntimeError, "Input format is not valid"},
      {"to_byte_array sign after digit", [] { return Bytes(to_byte_array(L"1-")); }, L"", Failure::RuntimeError, "Input format is not valid"},
      {"to_byte_array bad second pair", [] { return Bytes(to_byte_array(L"0AF ")); }, L"", Failure::RuntimeError,
       "Input format is not valid"},
      {"to_byte_array three characters", [] { return Bytes(to_byte_array(L"0aF")); }, L"", Failure::InvalidArgument,
       "Invalid argument at CConversions::to_byte_array"},
      {"to_byte_array cut at NUL", [] { return Bytes(to_byte_array(WithNul(L"0a", L"F"), true)); }, L"0A", Failure::None, ""},
      {"to_byte_array not cut", [] { return Bytes(to_byte_array(WithNul(L"0a", L"F"), false)); }, L"", Failure::RuntimeError,
       "Input format is not valid"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // The two caught types lie on separate branches of the standard exceptions, so the handler
      // that runs tells which kind was thrown. An exception of another family escapes the loop and
      // fails the test.
      const std::wstring value = c.call();
      EXPECT_EQ(Failure::None, c.failure) << "no exception";
      EXPECT_EQ(c.value, value);
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(Failure::InvalidArgument, c.failure);
      EXPECT_STREQ(c.message, e.what());
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(Failure::RuntimeError, c.failure);
      EXPECT_STREQ(c.message, e.what());
    }
  }
}

TEST(Conversions, ValueToText) {
  // VARIANT_TRUE is -1, so the value 1 is written as VARIANT_FALSE and, further down, read as
  // false. Doubles are printed with up to 18 significant digits and no trailing zeros, which
  // exposes the stored value: 0.1 becomes 0.100000000000000006, while 2.0 stays 2.
  const struct {
    const char* name;
    _bstr_t text;
    const wchar_t* expected;
  } cases[] = {
      {"bool true", to_bool_string(true), L"1"},
      {"bool false", to_bool_string(false), L"0"},
      {"VARIANT_TRUE", to_variant_bool_string(VARIANT_TRUE), L"VARIANT_TRUE"},
      {"VARIANT_BOOL 1", to_variant_bool_string(1), L"VARIANT_FALSE"},
      {"long", to_long_string(-2147467259), L"-2147467259"},
      {"ulong", to_ulong_string(4294967295u), L"4294967295"},
      {"int", to_string(-12), L"-12"},
      {"uint", to_uint_string(3000000000u), L"3000000000"},
      {"double", to_double_string(0.1), L"0.100000000000000006"},
      {"double integral", to_double_string(2.0), L"2"},
      {"double large", to_double_string(1e300), L"1.00000000000000005e+300"},
      {"char", to_char_string(-128), L"-128"},
      {"uchar", to_uchar_string(255), L"255"},
      {"copy_string cut", copy_string(WithNul(L"ab", L"cd")), L"ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, W(c.text)) << c.name;
  EXPECT_EQ(VARIANT_TRUE, to_variant_bool(true));
  EXPECT_EQ(VARIANT_FALSE, to_variant_bool(false));
  EXPECT_TRUE(from_variant_bool(VARIANT_TRUE));
  EXPECT_FALSE(from_variant_bool(1));
}

// Bytes and count must agree: both absent gives empty text, while one without the other is
// refused.
TEST(Conversions, HexString) {
  const BYTE bytes[] = {0x0A, 0xFF, 0x00, 0x5C};
  const struct {
    const char* name;
    const BYTE* bytes;
    ULONG count;
    const wchar_t* expected;  // null: throws "Input values are inconsistent"
  } cases[] = {
      {"four bytes", bytes, 4, L"0AFF005C"},
      {"one byte", bytes + 1, 1, L"FF"},
      {"neither bytes nor count", nullptr, 0, L""},
      {"bytes with count 0", bytes, 0, nullptr},
      {"count without bytes", nullptr, 3, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const std::wstring text = W(to_hex_string(c.bytes, c.count));
      // This check has to stop the test: going on would compare the text with a null pointer.
      ASSERT_NE(nullptr, c.expected) << "no exception";
      EXPECT_EQ(c.expected, text);
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(nullptr, c.expected) << "threw " << e.what();
      EXPECT_STREQ("Input values are inconsistent", e.what());
    }
  }
  // The text made from the bytes must parse back to the same bytes, including the zero byte in the
  // middle.
  const std::vector<BYTE> back = to_byte_array(to_hex_string(bytes, 4));
  EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 4), back);
}

}  // namespace
