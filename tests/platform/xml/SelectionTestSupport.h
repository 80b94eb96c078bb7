// Helpers for the selection tests: parse a document as the DOM loads it (no blank text nodes, no
// network, no external entities), name nodes by readable paths, find a context node by such a
// path without the code under test.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/Selection.h"

namespace selection_test {

struct DocDeleter {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

// Without keepBlanks, white-space-only text between elements is dropped, as MSXML does by default.
inline DocPtr Parse(std::string_view text, bool keepBlanks = false) {
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  if (!keepBlanks) options |= XML_PARSE_NOBLANKS;
  xmlDoc* d = xmlReadMemory(text.data(), static_cast<int>(text.size()), "test.xml", nullptr, options);
  if (!d) throw std::runtime_error("test document does not parse: " + std::string(text));
  return DocPtr(d);
}

inline std::string QualifiedName(const xmlNode* n) {
  const xmlNs* ns = n->type == XML_ATTRIBUTE_NODE ? reinterpret_cast<const xmlAttr*>(n)->ns : n->ns;
  std::string name = reinterpret_cast<const char*>(n->name);
  if (ns && ns->prefix) return reinterpret_cast<const char*>(ns->prefix) + std::string(":") + name;
  return name;
}

// "/FDT/DtmDevice/@fdt:tag": qualified names from the root down; "#k" (0-based) follows an element
// that has siblings of the same name; "=value" follows an attribute; "text()" names a text node.
// A detached subtree's path starts with its top node without the leading "/".
inline std::string PathOf(const xmlNode* n) {
  if (n->type == XML_DOCUMENT_NODE) return "/";
  if (n->type == XML_ATTRIBUTE_NODE) {
    std::string value;
    for (const xmlNode* c = n->children; c; c = c->next)
      if (c->content) value += reinterpret_cast<const char*>(c->content);
    return PathOf(n->parent) + "/@" + QualifiedName(n) + "=" + value;
  }
  std::string self;
  if (n->type == XML_ELEMENT_NODE) {
    self = QualifiedName(n);
    int index = 0, same = 0;
    if (n->parent) {
      for (const xmlNode* c = n->parent->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || QualifiedName(c) != self) continue;
        if (c == n) index = same;
        ++same;
      }
    }
    if (same > 1) self += "#" + std::to_string(index);
  } else if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
    self = "text()";
  } else if (n->type == XML_COMMENT_NODE) {
    self = "comment()";
  } else {
    self = "?";
  }
  if (!n->parent) return self;
  std::string up = PathOf(n->parent);
  return (up == "/" ? "" : up) + "/" + self;
}

inline std::vector<std::string> Paths(const std::vector<xmlNodePtr>& nodes) {
  std::vector<std::string> out;
  for (xmlNodePtr n : nodes) out.push_back(PathOf(n));
  return out;
}

// The element that a path of PathOf's form (elements only) names, or null.
inline xmlNodePtr Find(xmlDoc* doc, std::string_view path) {
  xmlNodePtr current = reinterpret_cast<xmlNodePtr>(doc);
  size_t i = 0;
  while (i < path.size()) {
    if (path[i] != '/') return nullptr;
    size_t next = path.find('/', i + 1);
    std::string_view part = path.substr(i + 1, next == std::string_view::npos ? std::string_view::npos : next - i - 1);
    int wanted = 0;
    std::string name(part);
    if (size_t hash = part.find('#'); hash != std::string_view::npos) {
      name = std::string(part.substr(0, hash));
      wanted = std::stoi(std::string(part.substr(hash + 1)));
    }
    xmlNodePtr found = nullptr;
    int seen = 0;
    for (xmlNodePtr c = current->children; c; c = c->next) {
      if (c->type == XML_ELEMENT_NODE && QualifiedName(c) == name && seen++ == wanted) {
        found = c;
        break;
      }
    }
    if (!found) return nullptr;
    current = found;
    if (next == std::string_view::npos) break;
    i = next;
  }
  return current;
}

}  // namespace selection_test
