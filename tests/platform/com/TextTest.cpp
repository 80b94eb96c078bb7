// UTF-16 forms, BSTR and its wrappers.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/ComError.h"
#include "platform/win32/Utf16.h"

namespace {

const std::wstring kClef = L"\U0001D11E";  // beyond U+FFFF: a surrogate pair in UTF-16

TEST(Utf16Test, LengthAndBytesOfCharacterBeyondBmp) {
  EXPECT_EQ(platform::Utf16Length(L"abc"), 3u);
  EXPECT_EQ(platform::Utf16Length(L"a" + kClef + L"b"), 4u);
  std::vector<uint8_t> bytes = platform::EncodeUtf16LE(L"A" + kClef);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x41, 0x00, 0x34, 0xD8, 0x1E, 0xDD}));
  EXPECT_EQ(platform::DecodeUtf16LE(bytes.data(), bytes.size()), L"A" + kClef);
  // An odd trailing byte is dropped; a lone surrogate survives the round trip.
  EXPECT_EQ(platform::DecodeUtf16LE(bytes.data(), 3), L"A");
  std::wstring lone(1, static_cast<wchar_t>(0xDC00));
  std::vector<uint8_t> loneBytes = platform::EncodeUtf16LE(lone);
  EXPECT_EQ(platform::DecodeUtf16LE(loneBytes.data(), loneBytes.size()), lone);
}

TEST(Utf16Test, OrderIsUtf16CodeUnitOrder) {
  // In UTF-32 order U+FF21 sorts below U+1D11E; in UTF-16 the pair starts with 0xD834, below 0xFF21,
  // so the character beyond U+FFFF sorts first.
  std::wstring fullwidthA = L"\uFF21";
  EXPECT_LT(fullwidthA, kClef);  // wide-character (UTF-32) order
  EXPECT_GT(platform::CompareUtf16(fullwidthA, kClef), 0);
  EXPECT_LT(platform::CompareUtf16(kClef, fullwidthA), 0);
  EXPECT_LT(platform::CompareUtf16(L"\uD7FF", kClef), 0);
  EXPECT_EQ(platform::CompareUtf16(L"x" + kClef, L"x" + kClef), 0);
  EXPECT_LT(platform::CompareUtf16(L"ab", L"abc"), 0);
  EXPECT_GT(platform::CompareUtf16(L"b", L"abc"), 0);

  std::vector<std::wstring> names = {fullwidthA, kClef, L"z", L"\uE000"};
  std::sort(names.begin(), names.end(), platform::Utf16Less());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"z", kClef, L"\uE000", fullwidthA}));
}

TEST(Utf16Test, Utf8RoundTripAndInvalidInput) {
  std::wstring text = L"Gr\u00FC\u00DFe " + kClef;
  EXPECT_EQ(platform::ToUtf8(text), "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9D\x84\x9E");
  EXPECT_EQ(platform::FromUtf8(platform::ToUtf8(text)), text);
  EXPECT_EQ(platform::FromUtf8("a\xFF" "b"), L"a\uFFFDb");
  EXPECT_EQ(platform::FromUtf8("\xC0\xAF"), L"\uFFFD\uFFFD");  // overlong form
  std::wstring out;
  EXPECT_FALSE(platform::FromUtf8Strict("a\xE2\x82", out));
  EXPECT_TRUE(platform::FromUtf8Strict("\xE2\x82\xAC", out));
  EXPECT_EQ(out, L"\u20AC");
}

// Decoding is strict: each byte of an invalid sequence is U+FFFD in text, and in the form of
// file-system names a lone surrogate U+DC00 + byte that gives the same bytes back.
TEST(Utf16Test, InvalidUtf8NeverDecodesToACharacter) {
  struct Case {
    const char* what;
    std::string bytes;
    std::wstring text;
    std::wstring name;
  };
  const Case cases[] = {
      {"valid", "a\xC3\xA4\xF0\x9D\x84\x9E", L"a\u00E4" + kClef, L"a\u00E4" + kClef},
      {"overlong dot", "\xC0\xAE", L"\uFFFD\uFFFD", L"\xDCC0\xDCAE"},
      {"overlong three-byte slash", "\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD", L"\xDCE0\xDC80\xDCAF"},
      {"surrogate", "\xED\xB0\x80", L"\uFFFD\uFFFD\uFFFD", L"\xDCED\xDCB0\xDC80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD", L"\xDCF4\xDC90\xDC80\xDC80"},
      {"truncated before a letter", "\xE2\x82z", L"\uFFFD\uFFFDz", L"\xDCE2\xDC82z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::FromUtf8(c.bytes), c.text);
    EXPECT_EQ(platform::FromNativeBytes(c.bytes), c.name);
    EXPECT_EQ(platform::ToNativeBytes(c.name), c.bytes);
  }
  // A lone surrogate that keeps no byte, and a value beyond Unicode, are written as U+FFFD.
  EXPECT_EQ(platform::ToNativeBytes(std::wstring{L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)}),
            "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(BstrTest, LengthsPrefixAndNullHandling) {
  BSTR b = SysAllocString(L"abc");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(SysStringByteLen(b), 3u * sizeof(OLECHAR));
  EXPECT_EQ(reinterpret_cast<const DWORD*>(b)[-1], 3u * sizeof(OLECHAR));
  EXPECT_EQ(b[3], L'\0');
  SysFreeString(b);

  // Embedded NULs count; a null BSTR is the empty text.
  BSTR e = SysAllocStringLen(L"a\0b", 3);
  EXPECT_EQ(SysStringLen(e), 3u);
  EXPECT_EQ(platform::BstrToWString(e), std::wstring(L"a\0b", 3));
  SysFreeString(e);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);

  // SysAllocStringLen without a source gives zeroed room; a byte length keeps its count.
  BSTR room = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(SysStringLen(room), 4u);
  EXPECT_EQ(room[0], 0);
  SysFreeString(room);
  BSTR bytes = SysAllocStringByteLen("hello", 5);
  EXPECT_EQ(SysStringByteLen(bytes), 5u);
  EXPECT_EQ(SysStringLen(bytes), 5u / sizeof(OLECHAR));
  EXPECT_EQ(std::memcmp(bytes, "hello", 5), 0);
  SysFreeString(bytes);
}

TEST(BstrTest, ReAllocFromItsOwnText) {
  BSTR b = SysAllocString(L"abcdef");
  ASSERT_TRUE(SysReAllocString(&b, b + 2));
  EXPECT_EQ(platform::BstrToWString(b), L"cdef");
  ASSERT_TRUE(SysReAllocStringLen(&b, b, 2));
  EXPECT_EQ(platform::BstrToWString(b), L"cd");
  ASSERT_TRUE(SysReAllocString(&b, nullptr));
  EXPECT_EQ(b, nullptr);
  EXPECT_FALSE(SysReAllocString(nullptr, L"x"));
}

TEST(BstrTest, BstrTShares) {
  _bstr_t a(L"text");
  _bstr_t b = a;
  EXPECT_EQ(static_cast<const wchar_t*>(a), static_cast<const wchar_t*>(b));  // one shared BSTR
  b += L" more";
  EXPECT_EQ(a, _bstr_t(L"text"));
  EXPECT_EQ(b.length(), 9u);
  EXPECT_STREQ(static_cast<const char*>(_bstr_t(L"\u00E9t\u00E9")), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(_bstr_t("\xC3\xA9"), _bstr_t(L"\u00E9"));

  _bstr_t null;
  EXPECT_TRUE(!null);
  EXPECT_EQ(static_cast<const wchar_t*>(null), nullptr);
  EXPECT_EQ(null.length(), 0u);
  EXPECT_TRUE(null == _bstr_t(L""));
  EXPECT_TRUE(_bstr_t((L"x" + kClef).c_str()) < _bstr_t(L"x\uFF21"));  // UTF-16 order
  EXPECT_EQ(L"pre" + _bstr_t(L"fix"), _bstr_t(L"prefix"));

  BSTR copy = a.copy();
  EXPECT_NE(copy, static_cast<const wchar_t*>(a));
  EXPECT_EQ(platform::BstrToWString(copy), L"text");
  SysFreeString(copy);

  // Detach from a shared text leaves the other copies intact.
  _bstr_t c = a;
  BSTR detached = c.Detach();
  EXPECT_EQ(platform::BstrToWString(detached), L"text");
  EXPECT_EQ(a, _bstr_t(L"text"));
  c.Attach(detached);
  EXPECT_EQ(c, a);

  _bstr_t out;
  *out.GetAddress() = SysAllocString(L"filled");
  EXPECT_EQ(out, _bstr_t(L"filled"));
}

TEST(BstrTest, BstrTThrownByValue) {
  try {
    throw _bstr_t(L"message");
  } catch (_bstr_t& s) {
    EXPECT_EQ(s, _bstr_t(L"message"));
  }
}

TEST(BstrTest, CComBstrAppendCopyAndAddress) {
  CComBSTR s(L"ab");
  EXPECT_EQ(s.Append(L"cd"), S_OK);
  EXPECT_EQ(s.AppendBSTR(s.m_str), S_OK);  // appending itself
  EXPECT_TRUE(s == L"abcdabcd");
  EXPECT_EQ(s.Length(), 8u);
  BSTR out = nullptr;
  EXPECT_EQ(s.CopyTo(&out), S_OK);
  EXPECT_EQ(platform::BstrToWString(out), L"abcdabcd");
  SysFreeString(out);
  EXPECT_EQ(s.CopyTo(nullptr), E_POINTER);

  CComBSTR empty;
  EXPECT_TRUE(empty == nullptr);
  EXPECT_TRUE(empty == L"");
  EXPECT_EQ(empty.Append(L"x", 1), S_OK);
  EXPECT_TRUE(empty == L"x");
  BSTR* addr = &empty;
  EXPECT_EQ(*addr, empty.m_str);

  CComBSTR narrow("\xC3\xA9");
  EXPECT_TRUE(narrow == L"\u00E9");
  BSTR d = narrow.Detach();
  EXPECT_EQ(narrow.m_str, nullptr);
  SysFreeString(d);
}

}  // namespace
