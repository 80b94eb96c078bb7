// MultiByteToWideChar / WideCharToMultiByte.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/CodePage.h"

namespace {

// Asks for the length first and then converts into a string of that size. A length of 0 is taken
// as failure, so empty input also gives "<fail>".
std::wstring ToWide(UINT cp, const std::string& s, DWORD flags = 0) {
  int n = MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  if (n && MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), out.data(), n) != n) return L"<fail>";
  return n ? out : L"<fail>";
}

TEST(CodePageTest, AnsiIsUtf8) {
  EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
  // The literal is split before the e because a hex escape takes in every hex digit that follows,
  // and e is one.
  EXPECT_EQ(ToWide(CP_ACP, "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9D\x84\x9E"), L"Gr\u00FC\u00DFe \U0001D11E");
  EXPECT_EQ(ToWide(CP_UTF8, "a\xFF"), L"a\uFFFD");
  EXPECT_EQ(ToWide(CP_UTF8, "a\xFF", MB_ERR_INVALID_CHARS), L"<fail>");
  EXPECT_EQ(ToWide(1252, "\x80\xE9"), L"\u20AC\u00E9");

  // -1: the terminator is converted and counted.
  wchar_t buf[8];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, buf, 8), 4);
  EXPECT_STREQ(buf, L"abc");
  // Ten characters and the terminator need 11 places, but the buffer has 8.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdefghij", -1, buf, 8), 0);  // too small
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", -1, buf, 8), 0);         // unknown code page
}

TEST(CodePageTest, WideToNarrow) {
  char buf[16];
  int n = WideCharToMultiByte(CP_ACP, 0, L"\u00E9\u20AC", -1, buf, 16, nullptr, nullptr);
  // Two bytes for U+00E9, three for U+20AC and one for the terminator.
  EXPECT_EQ(n, 6);
  EXPECT_STREQ(buf, "\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"abc", 3, nullptr, 0, nullptr, nullptr), 3);
  // UTF-8 takes no default character (as on Windows).
  BOOL used = FALSE;
  // The mere presence of the used pointer makes the UTF-8 conversion fail, even though every
  // character could be converted.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"abc", 3, buf, 16, nullptr, &used), 0);
  std::wstring lone(1, static_cast<wchar_t>(0xD800));
  // A surrogate without its partner is invalid: the strict flag refuses it, while the call below
  // writes a three-byte replacement.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone.c_str(), 1, buf, 16, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone.c_str(), 1, buf, 16, nullptr, nullptr), 3);  // U+FFFD
  // A single-byte page replaces what it lacks and says so.
  n = WideCharToMultiByte(28591, 0, L"\u00E9\u20AC", 2, buf, 16, "#", &used);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(std::string(buf, 2), "\xE9#");
  EXPECT_TRUE(used);
  // Page 1252 does have the euro sign, so nothing is replaced, and used has to be reset from the
  // TRUE left by the call before.
  EXPECT_EQ(WideCharToMultiByte(1252, 0, L"\u20AC", 1, buf, 16, nullptr, &used), 1);
  EXPECT_EQ(buf[0], '\x80');
  EXPECT_FALSE(used);
}

}  // namespace
