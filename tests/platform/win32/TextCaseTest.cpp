// Letter case by the Unicode simple case mappings, independent of the process locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/win32/Utf16.h"
#include "platform/win32/Windows.h"

namespace {

// Sets a locale for the scope of a test, if it is installed, and restores the one before.
class ProcessLocale {
 public:
  // A query with a null name returns a pointer that a later setlocale may overwrite, so the name
  // is copied into a string before the locale changes.
  explicit ProcessLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
    set_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  // The saved name is also set when the constructor's change failed, which then alters nothing.
  ~ProcessLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  bool IsSet() const { return set_; }

 private:
  std::string saved_;
  bool set_ = false;
};

// One row gives a character and the results of lowering and raising it. Both are single
// characters, as simple mappings never change the length.
struct Mapping {
  const char* what;
  wchar_t c;
  wchar_t lower;
  wchar_t upper;
};
// Values after the label are in the order character, lower, upper. The mappings need not lead
// back: U+0130 lowers to "i", which rises to "I". The title case letter U+01C5 differs from both
// of its results. Characters beyond U+FFFF fill one element, so this needs a 32-bit wchar_t.
const Mapping kMappings[] = {
    {"ASCII", L'A', L'a', L'A'},
    {"ASCII lower", L'z', L'z', L'Z'},
    {"ASCII I, no Turkish rule", L'I', L'i', L'I'},
    {"digit", L'7', L'7', L'7'},
    {"Latin-1", L'\u00C4', L'\u00E4', L'\u00C4'},
    {"Latin-1 sign without case", L'\u00D7', L'\u00D7', L'\u00D7'},
    {"sharp s has no single upper case", L'\u00DF', L'\u00DF', L'\u00DF'},
    {"y with diaeresis rises to Latin Extended-A", L'\u00FF', L'\u00FF', L'\u0178'},
    {"Latin Extended-A pair", L'\u0100', L'\u0101', L'\u0100'},
    {"capital I with dot", L'\u0130', L'i', L'\u0130'},
    {"dotless i", L'\u0131', L'\u0131', L'I'},
    {"long s", L'\u017F', L'\u017F', L'S'},
    {"Latin Extended-B title case", L'\u01C5', L'\u01C6', L'\u01C4'},
    {"Latin Extended-B pair", L'\u01CD', L'\u01CE', L'\u01CD'},
    {"Greek capital sigma", L'\u03A3', L'\u03C3', L'\u03A3'},
    {"Greek final sigma", L'\u03C2', L'\u03C2', L'\u03A3'},
    {"Greek with tonos", L'\u0386', L'\u03AC', L'\u0386'},
    {"Cyrillic", L'\u0416', L'\u0436', L'\u0416'},
    {"Cyrillic with grave", L'\u0400', L'\u0450', L'\u0400'},
    {"Cyrillic pair", L'\u0461', L'\u0461', L'\u0460'},
    {"Armenian", L'\u0531', L'\u0561', L'\u0531'},
    {"Georgian Asomtavruli", L'\u10A0', L'\u2D00', L'\u10A0'},
    {"Georgian Mtavruli", L'\u1C90', L'\u10D0', L'\u1C90'},
    {"Latin Extended Additional", L'\u1E00', L'\u1E01', L'\u1E00'},
    {"capital sharp s", L'\u1E9E', L'\u00DF', L'\u1E9E'},
    {"Greek Extended with prosgegrammeni", L'\u1F88', L'\u1F80', L'\u1F88'},
    {"Greek Extended with ypogegrammeni", L'\u1F80', L'\u1F80', L'\u1F88'},
    {"ohm sign", L'\u2126', L'\u03C9', L'\u2126'},
    {"kelvin sign", L'\u212A', L'k', L'\u212A'},
    {"Roman numeral", L'\u2160', L'\u2170', L'\u2160'},
    {"circled letter", L'\u24D0', L'\u24D0', L'\u24B6'},
    {"Glagolitic", L'\u2C00', L'\u2C30', L'\u2C00'},
    {"fullwidth", L'\uFF21', L'\uFF41', L'\uFF21'},
    {"CJK without case", L'\u4E2D', L'\u4E2D', L'\u4E2D'},
    {"euro sign", L'\u20AC', L'\u20AC', L'\u20AC'},
    {"Deseret", L'\U00010400', L'\U00010428', L'\U00010400'},
    {"Adlam", L'\U0001E922', L'\U0001E922', L'\U0001E900'},
    {"lone surrogate", static_cast<wchar_t>(0xDC80), static_cast<wchar_t>(0xDC80), static_cast<wchar_t>(0xDC80)},
    {"beyond Unicode", static_cast<wchar_t>(0x110041), static_cast<wchar_t>(0x110041), static_cast<wchar_t>(0x110041)},
};

TEST(TextCase, SimpleCaseMappingsInEveryLocale) {
  // The Turkish locale is the hard case: there the C library may pair "I" with dotless i, while
  // the table expects "i" in every locale.
  for (const char* locale : {"C", "C.UTF-8", "tr_TR.UTF-8"}) {
    ProcessLocale scope(locale);
    if (!scope.IsSet()) continue;  // not installed here
    for (const Mapping& m : kMappings) {
      // One failed expectation would not tell the row or the locale, so both are added to the
      // message.
      SCOPED_TRACE(std::string(m.what) + " in " + locale);
      EXPECT_EQ(platform::LowerChar(m.c), m.lower);
      EXPECT_EQ(platform::UpperChar(m.c), m.upper);
    }
  }
}

TEST(TextCase, CharLowerAndUpperBuffChangeTheGivenLengthInPlace) {
  std::wstring text = L"\u00C4b\u03A3\u0416 XYZ";
  // The count covers the first four of eight characters and is also the answer.
  EXPECT_EQ(CharLowerBuffW(text.data(), 4), 4u);
  EXPECT_EQ(text, L"\u00E4b\u03C3\u0436 XYZ") << "only the first four characters";
  EXPECT_EQ(CharUpperBuff(text.data(), static_cast<DWORD>(text.size())), text.size());
  // The result is not the starting text: the "b" was small at first and is raised too.
  EXPECT_EQ(text, L"\u00C4B\u03A3\u0416 XYZ");
  // A null buffer gives 0 whatever the length says.
  EXPECT_EQ(CharLowerBuffW(nullptr, 5), 0u);
  EXPECT_EQ(CharUpperBuffW(nullptr, 5), 0u);
  // U+0130 becomes a plain "i" without a combining dot, so the text keeps its length.
  EXPECT_EQ(platform::LowerText(L"\U00010400\u0130X"), L"\U00010428ix");
  // Sharp s stays as it is, since "SS" would be two characters; dotless i rises to "I".
  EXPECT_EQ(platform::UpperText(L"\u00DF\u0131x"), L"\u00DFIX");
}

TEST(TextCase, ComparisonsWithoutCase) {
  struct Case {
    std::wstring a, b;
    int order;  // sign of CompareNoCase
  };
  // For the pair U+10428 and U+FF21, the first rises to U+10400, whose leading UTF-16 unit is
  // D801. That is less than FF21, so it sorts first although its code point is larger.
  const Case cases[] = {
      {L"ProgId.Class", L"PROGID.class", 0},
      {L"\u00C4rger", L"\u00E4RGER", 0},
      {L"\u03A3\u03C3\u03C2", L"\u03C3\u03A3\u03A3", 0},  // both sigmas rise to one capital
      {L"a", L"B", -1},
      {L"b", L"A", 1},
      {L"_", L"a", 1},  // by the upper-case form: "_" sorts after "Z"
      {L"ab", L"AbC", -1},
      {L"", L"", 0},
      // UTF-16 order: a character beyond U+FFFF sorts below U+E000..U+FFFF.
      {L"\U00010428", L"\uFF21", -1},
      {L"\U00010400", L"\U00010428", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.a) + " / " + platform::ToUtf8(c.b));
    const int order = platform::CompareNoCase(c.a, c.b);
    // Reduces the answer to -1, 0 or 1, because only its sign matters: 5 gives 1 - 0 = 1 and -5
    // gives 0 - 1 = -1.
    EXPECT_EQ((order > 0) - (order < 0), c.order);
    EXPECT_EQ(platform::EqualNoCase(c.a, c.b), c.order == 0);
    // The three functions must agree: equal texts are not less than each other, as an ordered
    // container requires.
    EXPECT_EQ(platform::NoCaseLess()(c.a, c.b), c.order < 0);
  }
  EXPECT_TRUE(platform::StartsWithNoCase(L"FILE:///x", L"file:"));
  // A text shorter than the prefix or suffix must answer false rather than compare beyond its end.
  EXPECT_FALSE(platform::StartsWithNoCase(L"fil", L"file:"));
  EXPECT_TRUE(platform::EndsWithNoCase(L"Support.DLL", L".dll"));
  EXPECT_FALSE(platform::EndsWithNoCase(L"dll", L".dll"));
}

}  // namespace
