/*
 * Scans the pseudo-attributes of an XML declaration in one forward pass; lookup, normalizing and
 * removal all work on the items that pass yields. The items carry offsets into the content they
 * were read from, so they fit only that same text. DeclarationAtStart cuts this content out of a
 * document's text.
 */
#include "platform/xml/XmlDeclaration.h"

#include "platform/xml/XmlChars.h"

namespace platform::xml {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

}  // namespace

std::vector<DeclarationItem> ReadDeclaration(std::string_view content) {
  std::vector<DeclarationItem> items;
  size_t i = 0;
  while (i < content.size()) {
    while (i < content.size() && IsBlank(content[i])) ++i;
    size_t nameStart = i;
    while (i < content.size() && content[i] != '=' && !IsBlank(content[i])) ++i;
    std::string_view name = content.substr(nameStart, i - nameStart);
    while (i < content.size() && content[i] != '=') ++i;
    // Without '=' or an opening quote the scan ends, and the items read so far stand.
    if (i >= content.size()) break;
    ++i;
    while (i < content.size() && content[i] != '\'' && content[i] != '"') ++i;
    if (i >= content.size()) break;
    char quote = content[i++];
    size_t valueStart = i;
    while (i < content.size() && content[i] != quote) ++i;
    std::string_view value = content.substr(valueStart, i - valueStart);
    // An unclosed value runs to the end of the content, and the item's end is then content.size().
    if (i < content.size()) ++i;
    if (name.empty()) continue;
    items.push_back({std::string(name), std::string(value), nameStart, i});
  }
  return items;
}

std::optional<std::string> DeclarationAtStart(std::wstring_view text) {
  if (!text.empty() && text[0] == 0xFEFF) text.remove_prefix(1);
  // The blank after "<?xml" keeps out other targets such as "xml-stylesheet".
  if (text.size() < 6 || text.substr(0, 5) != L"<?xml" || !IsBlank(text[5])) return std::nullopt;
  size_t end = text.find(L"?>");
  if (end == std::wstring_view::npos) return std::nullopt;
  return ToUtf8Lenient(text.substr(5, end - 5));
}

std::string DeclarationValue(std::string_view content, std::string_view name) {
  // Of two items with the same name the first counts.
  for (const DeclarationItem& item : ReadDeclaration(content))
    if (item.name == name) return item.value;
  return {};
}

std::string NormalizedDeclaration(std::string_view content) {
  std::string out;
  for (const DeclarationItem& item : ReadDeclaration(content)) {
    if (!out.empty()) out += ' ';
    out += item.name + "=\"" + item.value + '"';
  }
  return out;
}

std::string DeclarationWithout(std::string_view content, std::string_view name) {
  for (const DeclarationItem& item : ReadDeclaration(content)) {
    if (item.name != name) continue;
    // Taking the white space before the item turns version="1.0" encoding="UTF-8" without encoding
    // into version="1.0".
    size_t begin = item.begin;
    while (begin > 0 && IsBlank(content[begin - 1])) --begin;
    size_t end = item.end;
    if (begin == 0)  // the first item: the white space after it goes instead
      while (end < content.size() && IsBlank(content[end])) ++end;
    return std::string(content.substr(0, begin)) + std::string(content.substr(end));
  }
  return std::string(content);
}

}  // namespace platform::xml
