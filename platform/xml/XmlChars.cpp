/*
 * Tests characters and names against XML 1.0 and converts between wide text and UTF-8. The tests
 * take each wchar_t as one whole code point, so a surrogate fails them and a character beyond
 * U+FFFF must come as a single unit. IsQualifiedName narrows what IsXmlName accepts, and
 * ToUtf8Strict lets the converter run only after IsXmlText has passed.
 */
#include "platform/xml/XmlChars.h"

#include "platform/win32/Utf16.h"

namespace platform::xml {
namespace {

bool IsNameStartChar(char32_t c) {
  return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

bool IsXmlText(std::wstring_view text) {
  for (wchar_t c : text)
    if (!IsXmlChar(static_cast<char32_t>(c))) return false;
  return true;
}

bool IsXmlName(std::wstring_view name) {
  if (name.empty() || !IsNameStartChar(static_cast<char32_t>(name[0]))) return false;
  for (wchar_t c : name.substr(1))
    if (!IsNameChar(static_cast<char32_t>(c))) return false;
  return true;
}

bool IsQualifiedName(std::wstring_view name) {
  if (!IsXmlName(name)) return false;
  size_t colon = name.find(L':');
  if (colon == std::wstring_view::npos) return true;
  if (colon == 0 || colon + 1 == name.size() || name.find(L':', colon + 1) != std::wstring_view::npos) return false;
  // The part after the colon must be a name by itself: "a:1" passes IsXmlName as a whole, since a
  // digit may follow the first character, but is refused here.
  return IsXmlName(name.substr(colon + 1));
}

bool ToUtf8Strict(std::wstring_view text, std::string& out) {
  // On failure out keeps its old value.
  if (!IsXmlText(text)) return false;
  out = platform::ToUtf8(text);  // every character allowed in XML is a scalar value: nothing replaced
  return true;
}

std::string ToUtf8Lenient(std::wstring_view text) { return platform::ToUtf8Unchecked(text); }

std::wstring FromUtf8(std::string_view text) { return platform::FromUtf8(text); }

}  // namespace platform::xml
