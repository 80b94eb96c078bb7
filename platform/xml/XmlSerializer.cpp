/*
 * Turns a libxml2 node and its subtree into UTF-8 text by walking it recursively and appending to
 * one string. Node picks the form for a node's type, and elements come back to it for their
 * children. Beside the text the writer keeps a stack of the namespace bindings written so far. An
 * element compares what it and its attributes need with that stack, writes the declarations that
 * are lacking, and drops its entries once it is closed. The stack must mirror the written text, or
 * names would read back in the wrong namespace.
 */
#include "platform/xml/XmlSerializer.h"

#include <libxml/tree.h>

#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/xml/XmlChars.h"
#include "platform/xml/XmlDeclaration.h"

namespace platform::xml {
namespace {

// One instance serves one call, since out and scope_ start empty and grow together. The options
// are held by reference and have to outlive the writer.
class Writer {
 public:
  Writer(const XmlSerializer::Options& options) : options_(options) {}

  std::string out;

  // Stack use grows with the depth of the tree. A node type without a case adds nothing to the
  // text.
  void Node(xmlNodePtr n) {
    switch (n->type) {
      case XML_DOCUMENT_NODE:
      case XML_HTML_DOCUMENT_NODE:
        for (xmlNodePtr c = n->children; c; c = c->next) {
          Node(c);
          out += "\r\n";
        }
        break;
      case XML_DOCUMENT_FRAG_NODE:
        for (xmlNodePtr c = n->children; c; c = c->next) Node(c);
        break;
      case XML_ELEMENT_NODE:
        Element(n);
        break;
      case XML_ATTRIBUTE_NODE:
        Attribute(reinterpret_cast<xmlAttrPtr>(n));
        break;
      case XML_TEXT_NODE:
        Text(View(n->content));
        break;
      case XML_CDATA_SECTION_NODE:
        CData(View(n->content));
        break;
      case XML_COMMENT_NODE:
        out += "<!--";
        out += View(n->content);
        out += "-->";
        break;
      case XML_PI_NODE:
        Pi(n);
        break;
      case XML_ENTITY_REF_NODE:
        out += '&';
        out += View(n->name);
        out += ';';
        break;
      case XML_DTD_NODE:
        Dtd(reinterpret_cast<xmlDtdPtr>(n));
        break;
      default:
        break;
    }
  }

 private:
  const XmlSerializer::Options& options_;
  // Bindings written so far: (prefix or none, URI), innermost last.
  std::vector<std::pair<std::optional<std::string>, std::string>> scope_;

  bool IsUnresolved(xmlNodePtr n) const { return options_.unresolved && options_.unresolved->count(n) != 0; }

  // Searches from the innermost binding outwards, so an inner declaration hides an outer one. No
  // value means "not declared", which differs from a default namespace set to the empty URI. The
  // view points into scope_ and holds only until scope_ changes.
  std::optional<std::string_view> Lookup(const xmlChar* prefix) const {
    for (auto it = scope_.rbegin(); it != scope_.rend(); ++it) {
      if (!prefix && !it->first) return std::string_view(it->second);
      if (prefix && it->first && *it->first == View(prefix)) return std::string_view(it->second);
    }
    return std::nullopt;
  }

  // Writes into the start tag that is still open and records the binding in the same step; later
  // lookups rely on both being done.
  void Declare(const xmlChar* prefix, const xmlChar* href) {
    out += prefix ? " xmlns:" : " xmlns";
    if (prefix) out += View(prefix);
    out += "=\"";
    AttributeText(View(href));
    out += '"';
    scope_.emplace_back(prefix ? std::optional<std::string>(std::string(View(prefix))) : std::nullopt,
                        std::string(View(href)));
  }

  // Declares the binding when the written text does not already make it. One prefix is never
  // declared twice on an element (`mark` is where the element's own bindings begin): false when
  // the element already binds the prefix to another URI.
  bool Need(const xmlChar* prefix, const xmlChar* href, size_t mark) {
    if (prefix && View(prefix) == "xml") return true;
    std::string_view want = View(href);
    for (size_t i = mark; i < scope_.size(); ++i) {
      const auto& p = scope_[i].first;
      if ((!prefix && !p) || (prefix && p && *p == View(prefix))) return scope_[i].second == want;
    }
    std::optional<std::string_view> bound = Lookup(prefix);
    // An undeclared default namespace counts as the empty URI: an element without namespace needs
    // nothing at the top, but inside a written xmlns="u" it gets xmlns="".
    if (!prefix) {
      if (bound.value_or(std::string_view()) == want) return true;
    } else if (bound && *bound == want) {
      return true;
    }
    if (prefix && want.empty()) return true;  // a prefix cannot be bound to no namespace
    Declare(prefix, href);
    return true;
  }

  // A prefix for an attribute of namespace `href` whose own prefix the element binds otherwise:
  // one already bound to `href` where the attribute stands, else a fresh one declared here.
  std::string PrefixFor(const xmlChar* prefix, const xmlChar* href) {
    std::string_view want = View(href);
    // An inner declaration of the same prefix may hide this binding, so it counts only if looking
    // its prefix up again still gives the wanted URI. Default bindings are passed over, as they do
    // not apply to attributes.
    for (auto it = scope_.rbegin(); it != scope_.rend(); ++it)
      if (it->first && it->second == want && Lookup(BAD_CAST it->first->c_str()) == want) return *it->first;
    std::string fresh;
    // Tries p0, p1 and so on for p until one is unbound in the whole scope, so the new declaration
    // neither repeats nor hides another.
    for (int i = 0; fresh.empty() || Lookup(BAD_CAST fresh.c_str()); ++i) fresh = std::string(View(prefix)) + std::to_string(i);
    Declare(BAD_CAST fresh.c_str(), href);
    return fresh;
  }

  static void QName(std::string& s, const xmlNs* ns, const xmlChar* name) {
    if (ns && ns->prefix) {
      s += View(ns->prefix);
      s += ':';
    }
    s += View(name);
  }

  void Element(xmlNodePtr n) {
    // The element's own bindings start at this index; cutting back to it at the end keeps them
    // from the siblings that follow.
    size_t mark = scope_.size();
    std::string name;
    QName(name, n->ns, n->name);
    out += '<';
    out += name;
    for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next) Declare(ns->prefix, ns->href);
    // The element's name is already written, so its namespace is settled first and a clashing
    // attribute gives way. With nothing declared yet, p:a in u1 with an attribute p:x in u2 gets
    // xmlns:p="u1" and xmlns:p0="u2", and the attribute becomes p0:x.
    if (!IsUnresolved(n)) {
      if (n->ns)
        Need(n->ns->prefix, n->ns->href, mark);
      else if (!std::strchr(reinterpret_cast<const char*>(n->name), ':'))
        Need(nullptr, BAD_CAST "", mark);
    }
    // The prefixes the attributes are written with, where theirs is taken on this element.
    std::vector<std::pair<xmlAttrPtr, std::string>> renamed;
    // Need and PrefixFor write declarations at once, so this pass ends before the first attribute
    // is written.
    for (xmlAttrPtr a = n->properties; a; a = a->next)
      if (a->ns && a->ns->prefix && !IsUnresolved(reinterpret_cast<xmlNodePtr>(a)) &&
          !Need(a->ns->prefix, a->ns->href, mark))
        renamed.emplace_back(a, PrefixFor(a->ns->prefix, a->ns->href));
    for (xmlAttrPtr a = n->properties; a; a = a->next) {
      out += ' ';
      const std::string* prefix = nullptr;
      for (const auto& [attr, p] : renamed)
        if (attr == a) prefix = &p;
      Attribute(a, prefix);
    }
    if (!n->children) {
      out += "/>";
    } else {
      out += '>';
      for (xmlNodePtr c = n->children; c; c = c->next) Node(c);
      out += "</";
      out += name;
      out += '>';
    }
    scope_.resize(mark);
  }

  // An attribute as name="value"; `prefix` in place of its own when given.
  void Attribute(xmlAttrPtr a, const std::string* prefix = nullptr) {
    if (prefix) {
      out += *prefix;
      out += ':';
      out += View(a->name);
    } else {
      QName(out, a->ns, a->name);
    }
    out += "=\"";
    for (xmlNodePtr c = a->children; c; c = c->next) {
      if (c->type == XML_TEXT_NODE) {
        AttributeText(View(c->content));
      } else if (c->type == XML_ENTITY_REF_NODE) {
        out += '&';
        out += View(c->name);
        out += ';';
      }
    }
    out += '"';
  }

  // A parser turns a literal tab or line break in an attribute value into a space, hence the
  // character references. Going byte by byte suits UTF-8, whose multi-byte characters contain no
  // ASCII bytes.
  void AttributeText(std::string_view s) {
    for (char c : s) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c; break;
      }
    }
  }

  // A literal carriage return would read back as a line feed; tab and line feed survive in text.
  // Escaping > also keeps ]]> out of text, where it is not allowed.
  void Text(std::string_view s) {
    for (char c : s) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c; break;
      }
    }
  }

  void CData(std::string_view s) {
    out += "<![CDATA[";
    size_t pos = 0;
    // A section cannot hold its own end mark, so the mark is split: a]]>b becomes one section with
    // a]] and a second with >b.
    for (size_t end; (end = s.find("]]>", pos)) != std::string_view::npos; pos = end + 2) {
      out += s.substr(pos, end + 2 - pos);
      out += "]]><![CDATA[";
    }
    out += s.substr(pos);
    out += "]]>";
  }

  void Pi(xmlNodePtr n) {
    std::string_view target = View(n->name);
    std::string data(View(n->content));
    // Works on a copy, so the tree keeps its encoding.
    if (target == "xml" && !options_.keepDeclarationEncoding) data = DeclarationWithout(data, "encoding");
    out += "<?";
    out += target;
    if (!data.empty()) {
      out += ' ';
      out += data;
    }
    out += "?>";
  }

  void Dtd(xmlDtdPtr dtd) {
    out += "<!DOCTYPE ";
    out += View(dtd->name);
    if (dtd->ExternalID) {
      out += " PUBLIC \"";
      out += View(dtd->ExternalID);
      out += "\" \"";
      out += View(dtd->SystemID);
      out += '"';
    } else if (dtd->SystemID) {
      out += " SYSTEM \"";
      out += View(dtd->SystemID);
      out += '"';
    }
    // The declarations inside the document type have no case in Node, so libxml2 writes them,
    // without indentation.
    if (dtd->children) {
      out += " [";
      xmlBufferPtr buf = xmlBufferCreate();
      for (xmlNodePtr c = dtd->children; c; c = c->next) xmlNodeDump(buf, dtd->doc, c, 0, 0);
      out += View(xmlBufferContent(buf));
      xmlBufferFree(buf);
      out += ']';
    }
    out += '>';
  }
};

}  // namespace

// A null node gives an empty string.
std::string XmlSerializer::Serialize(xmlNodePtr node, const Options& options) {
  Writer w(options);
  if (node) w.Node(node);
  return std::move(w.out);
}

}  // namespace platform::xml
