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

void Append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c <= 0x1FFFFF) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xFF);  // never valid UTF-8: the parser refuses it
  }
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
  return IsXmlName(name.substr(colon + 1));
}

bool ToUtf8Strict(std::wstring_view text, std::string& out) {
  if (!IsXmlText(text)) return false;
  out = platform::ToUtf8(text);  // every character allowed in XML is a scalar value: nothing replaced
  return true;
}

std::string ToUtf8Lenient(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) Append(out, static_cast<char32_t>(static_cast<uint32_t>(c)));
  return out;
}

std::wstring FromUtf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    char32_t c;
    size_t len;
    if (b < 0x80) {
      c = b;
      len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      len = 4;
    } else {
      out += L'\xFFFD';
      ++i;
      continue;
    }
    if (i + len > text.size()) {
      out += L'\xFFFD';
      break;
    }
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      unsigned char t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (t & 0x3F);
    }
    if (!ok) {
      out += L'\xFFFD';
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(c);
    i += len;
  }
  return out;
}

}  // namespace platform::xml
