/*
 * Converts text between narrow code pages and wide characters behind the two Win32 conversion
 * calls. Both calls take the same path: the code page number is reduced to a Page, the arguments
 * are checked, the whole result is built in a temporary string, and Deliver copies it out or only
 * reports its size. UTF-8 goes through the Utf16.h helpers, while the single-byte pages are mapped
 * one character at a time. Nothing is shared between calls except a constant table.
 */
#include "platform/com/CodePage.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "platform/win32/Utf16.h"

namespace {

enum class Page { Utf8, Cp1252, Latin1, Ascii, Unsupported };

// Numbers not listed, CP_UTF7 among them, give Unsupported, which makes both conversions return 0.
Page PageOf(UINT cp) {
  switch (cp) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_MACCP:
    case CP_THREAD_ACP:
    case CP_UTF8:
      return Page::Utf8;
    case 1252:
      return Page::Cp1252;
    case 28591:
      return Page::Latin1;
    case 20127:
      return Page::Ascii;
    default:
      return Page::Unsupported;
  }
}

// Windows-1252 characters 0x80..0x9F (0 where the page has no character; those map to U+0080+n as
// Windows maps them).
const wchar_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                 0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

wchar_t SingleByteToWide(Page p, unsigned char b) {
  if (b < 0x80) return b;
  // One-way: 0xC1 becomes 0x41 ('A'), but WideToSingleByte refuses everything from 0x80 up for
  // this page.
  if (p == Page::Ascii) return static_cast<wchar_t>(b & 0x7F);  // as Windows does for 20127
  if (p == Page::Cp1252 && b < 0xA0) return kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : static_cast<wchar_t>(b);
  return static_cast<wchar_t>(b);
}

// -1 when the character is not in the page.
int WideToSingleByte(Page p, wchar_t c) {
  uint32_t u = static_cast<uint32_t>(c);
  if (u < 0x80) return static_cast<int>(u);
  if (p == Page::Ascii) return -1;
  if (p == Page::Cp1252) {
    // The gaps mirror SingleByteToWide, so byte 0x81 becomes U+0081 and comes back as 0x81. U+0080
    // has no such gap, as 0x80 is U+20AC, and ends as -1. A 0 entry can't match a NUL, which has
    // already returned above.
    for (int i = 0; i < 32; ++i)
      if (kCp1252High[i] == c || (kCp1252High[i] == 0 && u == 0x80u + i)) return 0x80 + i;
    if (u >= 0xA0 && u <= 0xFF) return static_cast<int>(u);
    return -1;
  }
  return u <= 0xFF ? static_cast<int>(u) : -1;
}

// Copies a result into the caller's buffer: the count when it fits (or when only the size is
// asked), 0 when the buffer is too small.
template <class C>
int Deliver(const std::basic_string<C>& s, C* out, int cap) {
  if (s.size() > static_cast<size_t>(INT32_MAX)) return 0;
  int n = static_cast<int>(s.size());
  // Must precede the size comparison, and out may be null here.
  if (cap == 0) return n;
  if (n > cap) return 0;  // ERROR_INSUFFICIENT_BUFFER
  std::memcpy(out, s.data(), s.size() * sizeof(C));
  return n;
}

}  // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar) {
  Page p = PageOf(CodePage);
  if (p == Page::Unsupported || !lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr) ||
      (lpWideCharStr && static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr)))
    return 0;
  // With -1 the terminator is converted and counted: "abc" gives 4, but 3 with an explicit length
  // of 3, and then no terminator is written.
  size_t len = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  std::string_view in(lpMultiByteStr, len);
  std::wstring out;
  if (p == Page::Utf8) {
    if (dwFlags & MB_ERR_INVALID_CHARS) {
      if (!platform::FromUtf8Strict(in, out)) return 0;  // ERROR_NO_UNICODE_TRANSLATION
    } else {
      out = platform::FromUtf8(in);
    }
  } else {
    out.reserve(len);
    // The cast keeps bytes from 0x80 up positive where char is signed; the table index relies on
    // it.
    for (char c : in) out.push_back(SingleByteToWide(p, static_cast<unsigned char>(c)));
  }
  return Deliver(out, lpWideCharStr, cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  Page p = PageOf(CodePage);
  if (p == Page::Unsupported || !lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr) ||
      (lpMultiByteStr && static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr)))
    return 0;
  size_t len = cchWideChar == -1 ? std::wcslen(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
  std::wstring_view in(lpWideCharStr, len);
  std::string out;
  // Cleared before the UTF-8 check below, so a call refused there has still written FALSE.
  if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
  if (p == Page::Utf8) {
    if (lpDefaultChar || lpUsedDefaultChar) return 0;  // ERROR_INVALID_PARAMETER
    if (dwFlags & WC_ERR_INVALID_CHARS) {
      for (wchar_t c : in) {
        uint32_t u = static_cast<uint32_t>(c);
        if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) return 0;  // ERROR_NO_UNICODE_TRANSLATION
      }
    }
    out = platform::ToUtf8(in);
  } else {
    // Only the first char of the default is used, and it isn't checked against the page.
    char def = lpDefaultChar ? *lpDefaultChar : '?';
    out.reserve(len);
    for (wchar_t c : in) {
      int b = WideToSingleByte(p, c);
      if (b < 0) {
        out.push_back(def);
        // Also set when only the size is asked or the buffer proves too small.
        if (lpUsedDefaultChar) *lpUsedDefaultChar = TRUE;
      } else {
        out.push_back(static_cast<char>(b));
      }
    }
  }
  return Deliver(out, lpMultiByteStr, cbMultiByte);
}

UINT GetACP() { return CP_UTF8; }
UINT GetOEMCP() { return CP_UTF8; }
