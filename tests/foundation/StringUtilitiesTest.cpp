/*
 * Fixes the edge behaviour of the CStringUtilities helpers with a table of small calls. Each row
 * holds a lambda that makes one call and turns its answer into a std::wstring, so helpers
 * returning texts and helpers returning bools share one comparison. A second test runs ToLower
 * under several process locales and puts back the one it found.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>

#include "foundation/StringUtilities.h"

namespace {

using namespace CStringUtilities;

std::wstring W(const _bstr_t& s) { return s.wstr(); }
std::wstring B(bool b) { return b ? L"true" : L"false"; }

// An empty pattern is not contained in a text, and a null text behaves like an empty one in Trim
// and Compare. The second argument of SubstringBefore is a set of characters: "a.b:c" with ":." is
// cut at the dot, the first of either to appear.
TEST(StringUtilities, Helpers) {
  // Mid does not shorten a range that passes the end but answers an empty text: start 2 plus count
  // 2 is 4, beyond the 3 characters of "abc". The huge count guards against overflow, since 1 +
  // 0xFFFFFFFF wraps to 0 in 32 bits. ReplaceFirst does not search its own replacement again, so
  // "{0}" can become "{0}{0}".
  const struct {
    const char* name;
    std::function<std::wstring()> call;
    std::wstring expected;
  } cases[] = {
      {"TrimLeft", [] { return W(TrimLeft(L" \t\r\nab c \n")); }, L"ab c \n"},
      {"TrimRight", [] { return W(TrimRight(L" \tab c \r\n")); }, L" \tab c"},
      {"Trim", [] { return W(Trim(L"\n ab c\t ")); }, L"ab c"},
      {"Trim keeps other spaces", [] { return W(Trim(L"\v\u00a0x\u00a0")); }, L"\v\u00a0x\u00a0"},
      {"Trim only blanks", [] { return W(Trim(L" \t ")); }, L""},
      {"Trim null", [] { return W(Trim(_bstr_t())); }, L""},
      {"ToLower", [] { return W(ToLower(L"AbC-{F5078F32-C551}")); }, L"abc-{f5078f32-c551}"},
      {"Compare equal", [] { return B(Compare(L"abc", L"abc", false)); }, L"true"},
      {"Compare case", [] { return B(Compare(L"abc", L"ABC", false)); }, L"false"},
      {"Compare ignore case", [] { return B(Compare(L"abc", L"ABC", true)); }, L"true"},
      {"Compare lengths", [] { return B(Compare(L"abc", L"abcd", true)); }, L"false"},
      {"Compare empty and null", [] { return B(Compare(L"", _bstr_t(), false)); }, L"true"},
      {"Contains", [] { return B(Contains(L"x-schema:FDT", L"schema")); }, L"true"},
      {"Contains not", [] { return B(Contains(L"x-schema:FDT", L"Schema")); }, L"false"},
      {"Contains in empty", [] { return B(Contains(L"", L"a")); }, L"false"},
      {"Contains empty pattern", [] { return B(Contains(L"abc", L"")); }, L"false"},
      {"StartsWith", [] { return B(StartsWith(L"ERROR_TEXT_525", L"ERROR_")); }, L"true"},
      {"StartsWith later", [] { return B(StartsWith(L"xERROR_", L"ERROR_")); }, L"false"},
      {"StartsWith longer pattern", [] { return B(StartsWith(L"ab", L"abc")); }, L"false"},
      {"EndsWith", [] { return B(EndsWith(L"file.xml", L".xml")); }, L"true"},
      {"EndsWith repeated", [] { return B(EndsWith(L"a.xml.xml", L".xml")); }, L"true"},
      {"EndsWith not", [] { return B(EndsWith(L"file.xml.bak", L".xml")); }, L"false"},
      {"EndsWith longer pattern", [] { return B(EndsWith(L"ml", L".xml")); }, L"false"},
      {"SubstringBefore", [] { return W(SubstringBefore(L"a.b:c", L":.")); }, L"a"},
      {"SubstringBefore none", [] { return W(SubstringBefore(L"abc", L":.")); }, L"abc"},
      {"SubstringBefore first char", [] { return W(SubstringBefore(L".abc", L".")); }, L""},
      {"SubstringAfterLast", [] { return W(SubstringAfterLast(L"Root/Channel/7", L"/")); }, L"7"},
      {"SubstringAfterLast none", [] { return W(SubstringAfterLast(L"Channel7", L"/")); }, L"Channel7"},
      {"SubstringAfterLast at end", [] { return W(SubstringAfterLast(L"a/", L"/")); }, L""},
      {"Mid past end", [] { return W(Mid(L"abc", 2, 2)); }, L""},
      {"Mid last two", [] { return W(Mid(L"abc", 1, 2)); }, L"bc"},
      {"Mid whole", [] { return W(Mid(L"abc", 0, 3)); }, L"abc"},
      {"Mid huge count", [] { return W(Mid(L"abc", 1, 0xFFFFFFFFu)); }, L""},
      {"ReplaceFirst", [] { return W(ReplaceFirst(L"{0} and {0}", L"{0}", L"x")); }, L"x and {0}"},
      {"ReplaceFirst absent", [] { return W(ReplaceFirst(L"no arg", L"{0}", L"x")); }, L"no arg"},
      {"ReplaceFirst with pattern", [] { return W(ReplaceFirst(L"{0}", L"{0}", L"{0}{0}")); }, L"{0}{0}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, c.call()) << c.name;
  EXPECT_TRUE(IsWhiteSpace(L'\t') && IsWhiteSpace(L'\n') && IsWhiteSpace(L'\r') && IsWhiteSpace(L' '));
  // These stay outside the set, which is why Trim leaves a vertical tab in place.
  EXPECT_FALSE(IsWhiteSpace(L'\v') || IsWhiteSpace(L'\f') || IsWhiteSpace(L'x') || IsWhiteSpace(0x3000));
}

// Lowering follows the Unicode simple case mappings in every process locale: the C locale's own
// lowering stops at ASCII, a Turkish one would lower "I" to a dotless i.
TEST(StringUtilities, ToLowerIsTheSameInEveryLocale) {
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "C.UTF-8", "tr_TR.UTF-8"}) {
    if (!std::setlocale(LC_ALL, locale)) continue;  // not installed here
    // The title-case U+01C5 becomes U+01C6, U+0130 becomes a plain i without a combining dot, and
    // U+10400 tests a character beyond U+FFFF. The digit and U+00DF stay as they are.
    EXPECT_EQ(W(ToLower(L"I \u00C4\u03A3\u0416 \u01C5 \u0130 \U00010400 1\u00DF")),
              L"i \u00E4\u03C3\u0436 \u01C6 i \U00010428 1\u00DF")
        << locale;
  }
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
