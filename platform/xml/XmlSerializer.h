// The DOM's one serialization style (the xml property and save):
// - nothing is added or dropped inside the document element: no indentation, whitespace text
//   kept as it is;
// - attributes in the order of the element (namespace declarations first, then the other
//   attributes in their order), values in double quotes;
// - an element without children is written "<a/>";
// - the XML declaration is the processing instruction "xml" and is written as one
//   ("<?xml version="1.0"?>"); in the xml property its encoding is left out, because the text is
//   no longer in that encoding (save keeps it);
// - each node at the top level of a document is followed by "\r\n";
// - the subtree of an element carries the namespace declarations it uses: where a prefix or the
//   default namespace of an element or attribute is not declared by the written text itself, a
//   declaration is added to the element (xmlns="" where an element without namespace stands in
//   a written default namespace); an attribute whose prefix the element already binds to another
//   URI is written with a prefix bound to its own URI (one in scope, else a fresh one, the prefix
//   and a number, declared on the element), so that the text reads back in the same namespaces;
// - escaping: & < > in text, & < > " and tab, line feed, carriage return in attribute values,
//   carriage return in text, so that every value reads back unchanged.
#pragma once

#include <string>
#include <unordered_set>

struct _xmlNode;
typedef _xmlNode* xmlNodePtr;

namespace platform::xml {

class XmlSerializer {
 public:
  struct Options {
    // Keep the encoding of the XML declaration (save).
    bool keepDeclarationEncoding = false;
    // Nodes created by a qualified name whose prefix was not bound where they stand: their name
    // is written as it was given, and no declaration is made for it.
    const std::unordered_set<xmlNodePtr>* unresolved = nullptr;
  };

  // The UTF-8 text of the node and its subtree (a document, element, attribute, text, CDATA
  // section, comment, processing instruction, entity reference, fragment or document type).
  static std::string Serialize(xmlNodePtr node, const Options& options);
};

}  // namespace platform::xml
