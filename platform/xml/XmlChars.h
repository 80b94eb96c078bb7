// Characters and names of XML 1.0, and the UTF-8 forms that libxml2 stores.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/WinTypes.h"

namespace platform::xml {

// A character that XML 1.0 allows in a document: #x9 | #xA | #xD | [#x20-#xD7FF] |
// [#xE000-#xFFFD] | [#x10000-#x10FFFF].
constexpr bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// True when every character of the text is allowed in XML.
bool IsXmlText(std::wstring_view text);

// An XML 1.0 Name (colons allowed anywhere a name character is).
bool IsXmlName(std::wstring_view name);
// A qualified name: a Name with at most one colon, neither first nor last.
bool IsQualifiedName(std::wstring_view name);

// UTF-8 of a wide text. Strict: false when a character is not allowed in XML (the value is then
// refused by the caller). Lenient: every code point is written as UTF-8 would write it, so that
// the parser reports an invalid one as an error at its place.
bool ToUtf8Strict(std::wstring_view text, std::string& out);
std::string ToUtf8Lenient(std::wstring_view text);
// Wide text of UTF-8 (platform::FromUtf8: strict, each byte of an invalid sequence becomes U+FFFD).
std::wstring FromUtf8(std::string_view text);
inline std::wstring FromXmlChar(const unsigned char* text) {
  return text ? FromUtf8(reinterpret_cast<const char*>(text)) : std::wstring();
}
// libxml2's UTF-8 text as it stands (empty for null).
inline std::string_view View(const unsigned char* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// Number of UTF-16 code units of a code point (positions are counted in them, as on Windows).
constexpr int Utf16Units(char32_t c) { return c >= 0x10000 ? 2 : 1; }

}  // namespace platform::xml
