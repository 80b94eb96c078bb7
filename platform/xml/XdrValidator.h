// Validation of a parsed document against XDR schemas, as MSXML 3.0 applies them on load.
//
// How the schemas apply:
// - Every element whose namespace has a schema in the set is validated against that schema's
//   ElementType of its name, wherever it stands; an element of such a namespace without an
//   ElementType is refused. Elements of namespaces the set lacks are not validated (nor are their
//   attributes); their children are looked at on their own.
// - A validated parent checks each child element against its content: an element its content
//   model names must fit the model's order and counts; any other element (of any namespace,
//   declared or not, validated or not) is admitted by an open model (the default) and refused by a
//   closed one. Empty content admits no element, textOnly content only such other elements under an
//   open model. Text other than white space is refused in empty and eltOnly content.
// - Attributes: those the ElementType uses are checked against their AttributeType. Others are
//   refused by a closed model; under an open model an attribute of a namespace the set has must be
//   a global AttributeType of that namespace's schema (and is checked against it), and other
//   undeclared attributes are admitted. xml:* attributes and dt:dt are always admitted.
// - A required attribute that is missing is refused; a required attribute with a default must
//   have the default as its value. A missing attribute with a default is added to the element with
//   its default value as an ordinary attribute, after the element's own attributes, so that it is
//   read and serialized like one written in the text (a namespace declaration is added for a
//   qualified default whose namespace has no prefix in scope). Defaults are added only to a
//   document that is valid: a refused document is left as it was.
// - order="many" admits its items in any order and number (their counts do not apply); mixed
//   content admits its named elements in any order and number.
// - id values are unique in the document; idref and idrefs values name an id of the document.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/win32/WinTypes.h"
#include "platform/xml/XdrError.h"
#include "platform/xml/XdrSchema.h"

namespace platform::xml {

// The dt:type name ("ui1", "boolean", ...) of every element and attribute the validation typed,
// by node; attributes are keyed by their xmlAttr cast to xmlNode.
using XdrTypeMap = std::unordered_map<const xmlNode*, std::string>;

// Validates `doc` against the schemas of `set`. When it is valid, adds the default attributes to
// it and the data type of every typed element and attribute to `types` (when not null); otherwise
// leaves it and `types` unchanged, returns false and fills `err` (when not null) with the first
// error in document order. `sourceUtf8` is the text the document was parsed from, as UTF-8; with
// it the error carries the line and column (after the start tag of the element at fault, or after
// its end tag for an error in its content as a whole) and the source line; without it only the
// line libxml2 recorded for the element.
PLATFORM_API bool ValidateDocument(xmlDocPtr doc, const XdrSchemaSet& set, XdrTypeMap* types, XdrError* err,
                                   std::string_view sourceUtf8 = {});
// The same with the source as wide text (the DOM's loadXML text, a file's decoded text).
PLATFORM_API bool ValidateDocument(xmlDocPtr doc, const XdrSchemaSet& set, XdrTypeMap* types, XdrError* err,
                                   std::wstring_view sourceText);

}  // namespace platform::xml
