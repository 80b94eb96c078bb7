// The one reader of the XML declaration. The parser finds the declaration at the start of a text,
// the DOM keeps its content (what stands between "<?xml" and "?>") as the data of the processing
// instruction "xml", and save and the serializer read the encoding from that data.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::xml {

// One pseudo-attribute (version, encoding, standalone) and where it stands in the content.
struct DeclarationItem {
  std::string name;
  std::string value;
  size_t begin = 0;  // the name's first character
  size_t end = 0;    // after the closing quote
};

// The pseudo-attributes of a declaration's content in their order: name="value" or name='value',
// separated by white space. Reading stops at the first item without a quoted value.
std::vector<DeclarationItem> ReadDeclaration(std::string_view content);

// The content of the declaration a text starts with ("<?xml", white space, ..., "?>", after a
// byte-order mark) as UTF-8; none when the text does not start with one.
std::optional<std::string> DeclarationAtStart(std::wstring_view text);

// The value of one pseudo-attribute of the content; empty when it has none.
std::string DeclarationValue(std::string_view content, std::string_view name);

// The content in the DOM's form: the items as name="value", separated by one space.
std::string NormalizedDeclaration(std::string_view content);

// The content without one pseudo-attribute and the white space before it.
std::string DeclarationWithout(std::string_view content, std::string_view name);

}  // namespace platform::xml
