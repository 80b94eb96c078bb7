// XDR schemas ("urn:schemas-microsoft-com:xml-data"): the model of one schema, its parser, and
// the set of schemas by namespace URI that documents are validated against.
//
// A schema is bound to the namespace it is added under ("x-schema:" and its file name for the FDT
// schemas). References to ElementTypes and AttributeTypes of other schemas go through the
// schema's own namespace prefixes (type="fdt:DtmDeviceType" with
// xmlns:fdt="x-schema:FDTDataTypesSchema.xml"); they are kept as namespace and name and resolved
// from the set at validation time, so schemas may be added in any order. References within the
// schema are checked when it is parsed.
#pragma once

#include <libxml/tree.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/win32/WinTypes.h"
#include "platform/xml/XdrDataType.h"
#include "platform/xml/XdrError.h"

namespace platform::xml {

inline constexpr const char* kXdrNamespace = "urn:schemas-microsoft-com:xml-data";
inline constexpr const char* kXdrDataTypesNamespace = "urn:schemas-microsoft-com:datatypes";

enum class XdrContent { Empty, TextOnly, EltOnly, Mixed };
enum class XdrModel { Open, Closed };
enum class XdrOrder { Seq, One, Many };

// An expanded name: namespace URI (empty for none) and local name.
struct XdrName {
  std::string ns;
  std::string local;
  bool operator==(const XdrName&) const = default;
};

// AttributeType: a declared attribute with its data type, allowed values, default and demand.
struct XdrAttributeType {
  std::string name;
  std::optional<XdrDataType> type;     // none: untyped text
  std::vector<std::string> values;     // dt:values of an enumeration
  std::optional<std::string> defaultValue;
  bool required = false;
};

// attribute: the use of an AttributeType on an ElementType.
struct XdrAttributeUse {
  XdrName name;         // the instance attribute's name: no namespace for an unprefixed type
  std::string display;  // the type reference as the schema writes it
  // The declaration within this schema; null for one of another schema (resolved from the set).
  const XdrAttributeType* declaration = nullptr;
  std::optional<std::string> defaultValue;  // the use's own, in place of the declaration's
  std::optional<bool> required;
};

// The content model of an eltOnly ElementType as a finite automaton over child element names.
// Each state has either one symbol transition or only empty transitions.
struct XdrContentModel {
  struct Symbol {
    XdrName name;
    std::string display;  // the element reference as the schema writes it
  };
  struct State {
    int symbol = -1;  // index into symbols, -1 for none
    int next = -1;    // target of the symbol transition
    std::vector<int> empty;
  };
  std::vector<Symbol> symbols;
  std::vector<State> states;
  int start = 0;
  int accept = 0;

  int FindSymbol(std::string_view ns, std::string_view local) const;
};

// ElementType.
struct XdrElementType {
  std::string name;
  XdrContent content = XdrContent::Mixed;
  XdrModel model = XdrModel::Open;
  XdrOrder order = XdrOrder::Many;
  std::optional<XdrDataType> type;  // a typed ElementType has textOnly content
  std::vector<std::string> values;
  std::map<std::string, XdrAttributeType> localAttributeTypes;
  std::vector<XdrAttributeUse> attributes;
  XdrContentModel contentModel;  // the element references and groups

  const XdrAttributeUse* FindAttribute(std::string_view ns, std::string_view local) const;
};

class PLATFORM_API XdrSchema {
 public:
  // Parses a schema document (its root must be the XDR "Schema" element) for the namespace it is
  // added under. Null with `err` filled when the document is not a valid schema.
  static std::shared_ptr<const XdrSchema> Parse(const xmlDoc* doc, std::string_view namespaceURI,
                                                XdrError* err);
  // Reads and parses a schema file ("\" and "/" both separate folders), as ParseText.
  static std::shared_ptr<const XdrSchema> ParseFile(const std::string& path, std::string_view namespaceURI,
                                                    XdrError* err);
  // Parses a schema text (UTF-8, or the encoding its byte-order mark or declaration names) with
  // the DOM's parser and its safety rules (XmlParser): no network access, no external DTD, no
  // entity declaration, the input size and element depth limited. A text that is not well-formed
  // fails with XDR_E_SCHEMA_NOT_WELL_FORMED and its place in the text; what the rules refuse keeps
  // the parser's code (E_ACCESSDENIED for an entity declaration, E_ABORT for a limit).
  static std::shared_ptr<const XdrSchema> ParseText(std::string_view text, std::string_view namespaceURI,
                                                    XdrError* err);

  const std::string& NamespaceURI() const { return namespaceURI_; }
  const std::string& Name() const { return name_; }  // the Schema element's name attribute
  const XdrElementType* FindElementType(std::string_view name) const;
  const XdrAttributeType* FindAttributeType(std::string_view name) const;  // global ones

 private:
  friend class XdrSchemaParser;
  std::string namespaceURI_;
  std::string name_;
  std::map<std::string, XdrElementType, std::less<>> elementTypes_;
  std::map<std::string, XdrAttributeType, std::less<>> attributeTypes_;
};

// The schemas a document is validated against, by namespace URI, in the order they were added.
// Schemas are immutable and shared, so copying a set is cheap.
class PLATFORM_API XdrSchemaSet {
 public:
  // Adds the schema under its namespace URI; a schema already there for that URI is replaced.
  void Add(std::shared_ptr<const XdrSchema> schema);
  bool Remove(std::string_view namespaceURI);
  const XdrSchema* Find(std::string_view namespaceURI) const;
  std::shared_ptr<const XdrSchema> Get(std::string_view namespaceURI) const;
  size_t Size() const { return schemas_.size(); }
  const std::string& NamespaceAt(size_t index) const { return schemas_.at(index)->NamespaceURI(); }

 private:
  std::vector<std::shared_ptr<const XdrSchema>> schemas_;
};

}  // namespace platform::xml
