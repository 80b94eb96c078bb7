/*
 * Validates a libxml2 document against a set of XDR schemas in one recursive walk, then settles
 * what needs the whole document. Elements advance their parent's content automaton, and those with
 * a schema have their attributes and typed text checked, leaving types, IDs, ID references and
 * defaults in lists shared across the walk. The first violation is thrown as a Fault, which Run
 * catches and turns into an XdrError, placing it with the tag positions scanned from the source
 * text. ID references are resolved after the walk, and the tree and the caller's type map change
 * only after that, so a refused document stays as it was.
 */
#include "platform/xml/XdrValidator.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/xml/XdrText.h"
#include "platform/xml/XmlChars.h"

namespace platform::xml {

using xdrtext::Wide;

namespace {

constexpr const char* kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// A place in the source text.
struct Pos {
  // Line and column count from 1 once a scan has started; the column counts UTF-16 units.
  LONG line = 0;
  LONG col = 0;
  // Offset in UTF-16 units from 0, not counting a byte-order mark, whereas `byte` is the offset in
  // the UTF-8 source and does count it.
  LONG filepos = 0;
  size_t byte = 0;
};

// Begin is the place of the '<' and End the place just after the '>'. For a tag such as <a/> both
// end positions equal startEnd.
struct TagPos {
  Pos startBegin, startEnd, endBegin, endEnd;
};

enum class At { StartBegin, StartEnd, EndBegin, EndEnd };

// Where each element's tags are in the source: the start tags in the text are the elements of
// the tree in document order. Used only when the two agree.
class SourceMap {
 public:
  // A text that is empty or can't be scanned leaves the map empty. Find then returns null for each
  // node and Report falls back to libxml2's line number.
  SourceMap(std::string_view src, xmlDocPtr doc) : src_(src) {
    if (src.empty()) return;
    std::vector<TagPos> tags;
    if (!Scan(tags)) return;
    std::vector<const xmlNode*> elements;
    CollectElements(reinterpret_cast<xmlNode*>(doc), elements);
    // Tags and elements are paired by index alone, so with differing counts a position could
    // belong to another element; no map is better than a wrong one.
    if (elements.size() != tags.size()) return;
    for (size_t i = 0; i < elements.size(); ++i) map_.emplace(elements[i], tags[i]);
  }

  const TagPos* Find(const xmlNode* node) const {
    auto it = map_.find(node);
    return it == map_.end() ? nullptr : &it->second;
  }

  // The line of the text that holds `p`, without its line break.
  std::wstring LineText(const Pos& p) const {
    // The clamp keeps the scan below inside the text. From there it widens in both directions to
    // the nearest CR or LF.
    size_t b = std::min(p.byte, src_.size());
    size_t begin = b;
    while (begin > 0 && src_[begin - 1] != '\n' && src_[begin - 1] != '\r') --begin;
    // A position right after a line's last tag belongs to that line.
    size_t end = b;
    while (end < src_.size() && src_[end] != '\n' && src_[end] != '\r') ++end;
    return Wide(src_.substr(begin, end - begin));
  }

 private:
  // Pushes an element before its children, which gives the same order as the start tags in the
  // text.
  static void CollectElements(const xmlNode* node, std::vector<const xmlNode*>& out) {
    for (const xmlNode* c = node->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      out.push_back(c);
      CollectElements(c, out);
    }
  }

  // Moves the cursor forward to byte `target`, counting lines and UTF-16 columns.
  Pos At(size_t target) {
    while (cursor_.byte < target && cursor_.byte < src_.size()) {
      unsigned char c = static_cast<unsigned char>(src_[cursor_.byte]);
      // A lone CR ends a line just as LF does; the look-ahead keeps CR LF from counting as two
      // lines.
      if (c == '\n' || (c == '\r' && (cursor_.byte + 1 >= src_.size() || src_[cursor_.byte + 1] != '\n'))) {
        ++cursor_.line;
        cursor_.col = 1;
        ++cursor_.filepos;
      } else if (c == '\r') {
        ++cursor_.filepos;  // the CR of a CR LF pair; the LF ends the line
      } else if ((c & 0xC0) != 0x80) {
        // A lead byte from 0xF0 up starts a four-byte sequence, which is a surrogate pair in
        // UTF-16. Continuation bytes (10xxxxxx) match no branch and only advance the byte offset.
        LONG units = c >= 0xF0 ? 2 : 1;
        cursor_.col += units;
        cursor_.filepos += units;
      }
      ++cursor_.byte;
    }
    return cursor_;
  }

  // Gives the offset just past the terminator, or npos when it is absent, which makes Scan fail.
  size_t Skip(size_t from, std::string_view terminator) {
    size_t e = src_.find(terminator, from);
    return e == std::string_view::npos ? std::string_view::npos : e + terminator.size();
  }

  // Fills `tags` in start tag order; false means the positions can't be used. Names of start and
  // end tags are not compared, only their nesting is counted.
  bool Scan(std::vector<TagPos>& tags) {
    cursor_ = Pos{1, 1, 0, 0};
    // Only the byte offset passes the byte-order mark; line, column and filepos still describe the
    // first character after it.
    if (src_.substr(0, 3) == "\xEF\xBB\xBF") cursor_.byte = 3;
    // Holds indexes into `tags` and not pointers, because the vector may reallocate while elements
    // are still open.
    std::vector<size_t> open;
    size_t i = cursor_.byte;
    while ((i = src_.find('<', i)) != std::string_view::npos) {
      std::string_view rest = src_.substr(i);
      size_t next;
      if (rest.substr(0, 4) == "<!--") {
        next = Skip(i + 4, "-->");
      } else if (rest.substr(0, 9) == "<![CDATA[") {
        next = Skip(i + 9, "]]>");
      } else if (rest.substr(0, 2) == "<?") {
        next = Skip(i + 2, "?>");
      } else if (rest.substr(0, 2) == "<!") {
        next = SkipDeclaration(i + 2);
      } else if (rest.substr(0, 2) == "</") {
        next = Skip(i + 2, ">");
        if (next == std::string_view::npos || open.empty()) return false;
        TagPos& t = tags[open.back()];
        open.pop_back();
        // The two calls must stay in this order, since At only moves forward.
        t.endBegin = At(i);
        t.endEnd = At(next);
      } else {
        next = TagEnd(i + 1);
        if (next == std::string_view::npos) return false;
        TagPos t;
        t.startBegin = At(i);
        t.startEnd = At(next);
        // `next` is just past the '>', so next - 2 is the character before it. For "<a/>" at
        // offset 0 `next` is 4 and src_[2] is '/'.
        if (src_[next - 2] == '/') {
          t.endBegin = t.endEnd = t.startEnd;
        } else {
          // The size before the push_back below is the index this tag is about to get.
          open.push_back(tags.size());
        }
        tags.push_back(t);
      }
      if (next == std::string_view::npos) return false;
      i = next;
    }
    return open.empty();
  }

  // After the '>' of a start tag whose name begins at `from`; quoted values may hold '>'.
  size_t TagEnd(size_t from) {
    // In <a t="x>y"> the first '>' lies between quotes and is passed over, so the tag ends at the
    // second one. A quote of the other kind inside a value is plain text.
    char quote = 0;
    for (size_t j = from; j < src_.size(); ++j) {
      char c = src_[j];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        return j + 1;
      }
    }
    return std::string_view::npos;
  }

  // After the '>' of a declaration such as <!DOCTYPE ... [ ... ]>.
  size_t SkipDeclaration(size_t from) {
    // A '>' ends the declaration only outside quotes and brackets. In <!DOCTYPE r [<!ELEMENT r
    // ANY>]> the first '>' is met at depth 1 and skipped, and the last one at depth 0 ends it.
    char quote = 0;
    int depth = 0;
    for (size_t j = from; j < src_.size(); ++j) {
      char c = src_[j];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (src_.substr(j, 4) == "<!--") {
        size_t e = Skip(j + 4, "-->");
        if (e == std::string_view::npos) return e;
        // The loop's ++j then lands on the first character after the comment. Comments are skipped
        // whole because an apostrophe in one would otherwise open a quote.
        j = e - 1;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']') {
        --depth;
      } else if (c == '>' && depth <= 0) {
        return j + 1;
      }
    }
    return std::string_view::npos;
  }

  // A view, not a copy: the source text must outlive the map, as LineText reads it when an error
  // is reported.
  std::string_view src_;
  Pos cursor_;
  std::unordered_map<const xmlNode*, TagPos> map_;
};

// A validation error on its way out of the walk.
struct Fault {
  // `node` is looked up in the source map and `at` picks which of its four tag positions is
  // reported, so `node` should be an element.
  HRESULT code;
  std::string reason;
  const xmlNode* node;
  At at;
};

std::string QName(const xmlNode* node) {
  std::string name(View(node->name));
  if (node->ns && node->ns->prefix) return std::string(View(node->ns->prefix)) + ":" + name;
  return name;
}

std::string QName(const xmlAttr* attr) {
  std::string name(View(attr->name));
  if (attr->ns && attr->ns->prefix) return std::string(View(attr->ns->prefix)) + ":" + name;
  return name;
}

// No namespace becomes an empty string, the same convention as XdrName, so the two can be compared
// directly.
std::string_view NamespaceOf(const xmlNs* ns) { return ns && ns->href ? View(ns->href) : std::string_view(); }

// True for an empty string as well, so empty text never counts as content.
bool IsWhiteSpace(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// The last argument asks libxml2 to substitute entity references. The result is an allocated
// string that has to be released with xmlFree; null stands for an empty value here.
std::string AttrValue(const xmlAttr* attr) {
  xmlChar* v = xmlNodeListGetString(attr->doc, attr->children, 1);
  std::string s = v ? reinterpret_cast<const char*>(v) : "";
  if (v) xmlFree(v);
  return s;
}

const xmlAttr* FindAttr(const xmlNode* el, std::string_view ns, std::string_view local) {
  for (const xmlAttr* a = el->properties; a; a = a->next)
    if (View(a->name) == local && NamespaceOf(a->ns) == ns) return a;
  return nullptr;
}

// Made for a single Run: the collected IDs, types and defaults are never cleared, so a second run
// would find every ID duplicated.
class Validator {
 public:
  Validator(xmlDocPtr doc, const XdrSchemaSet& set, XdrTypeMap* types, std::string_view src)
      : doc_(doc), set_(set), types_(types), source_(src, doc) {}

  bool Run(XdrError* err) {
    try {
      for (xmlNode* c = doc_->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) Element(c, nullptr);
      // Checked after the walk because a reference may come before the element that carries its
      // ID.
      for (const auto& ref : idrefs_) {
        if (!ids_.count(ref.value))
          throw Fault{XDR_E_ELEMENT_ID_NOT_FOUND,
                      "The attribute '" + ref.name + "' references the ID '" + ref.value +
                          "' which is not defined anywhere in the document.",
                      ref.element, At::StartEnd};
      }
    } catch (const Fault& f) {
      if (err) Report(f, err);
      return false;
    }
    // Only a valid document is changed: its missing attributes with defaults are added now.
    for (const Default& d : defaults_) {
      // An attribute without a namespace needs no declaration; for others one is found or added on
      // the element. Adding attributes during the walk would have altered the tree before a later
      // error was found.
      xmlNs* ns = d.use->name.ns.empty() ? nullptr : NamespaceFor(d.element, *d.use);
      xmlAttr* added = xmlNewNsProp(d.element, ns, reinterpret_cast<const xmlChar*>(d.use->name.local.c_str()),
                                    reinterpret_cast<const xmlChar*>(d.value.c_str()));
      if (added && d.type) typed_[reinterpret_cast<const xmlNode*>(added)] = *d.type;
    }
    // Existing entries of the caller's map are kept unless the same node occurs again.
    if (types_)
      for (auto& [node, type] : typed_) (*types_)[node] = XdrDataTypeName(type);
    return true;
  }

 private:
  // One frame lives on the call stack per element being walked. Children get a pointer to it and
  // replace `states` as they are matched.
  struct Frame {
    const XdrSchema* schema;
    const XdrElementType* type;
    const xmlNode* node;
    std::vector<int> states;  // the content model's automaton, for eltOnly content
  };

  struct IdRef {
    std::string value;
    std::string name;
    const xmlNode* element;
  };

  // A missing attribute with a default, added once the document has proven valid.
  struct Default {
    // `use` points into a schema of the set, so the set has to keep that schema until Run has
    // finished.
    xmlNode* element;
    const XdrAttributeUse* use;
    std::string value;
    std::optional<XdrDataType> type;
  };

  // The parent's content model is checked before the element itself, so a misplaced element is
  // reported as unexpected even if it is also undeclared.
  void Element(xmlNode* el, Frame* parent) {
    std::string_view ns = NamespaceOf(el->ns);
    if (parent) CheckChild(*parent, el, ns);
    const XdrSchema* schema = set_.Find(ns);
    if (!schema) {
      // Without a schema for its namespace the element and its attributes are accepted unchecked.
      // Its children are still walked, with no parent to check them against, so a nested element
      // of a known namespace is validated.
      for (xmlNode* c = el->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) Element(c, nullptr);
      return;
    }
    const XdrElementType* et = schema->FindElementType(View(el->name));
    if (!et)
      throw Fault{XDR_E_ELEMENT_UNDECLARED,
                  "The element '" + QName(el) + "' is used but not declared in the DTD/Schema.", el, At::StartEnd};
    Frame frame{schema, et, el, {}};
    // The start state together with all that is reachable over empty transitions, so optional
    // leading parts are already open to the first child.
    if (et->content == XdrContent::EltOnly) frame.states = ClosureOf(et->contentModel, {et->contentModel.start});
    CheckAttributes(el, *et);

    std::string text;
    for (xmlNode* c = el->children; c; c = c->next) {
      switch (c->type) {
        case XML_ELEMENT_NODE:
          Element(c, &frame);
          break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_ENTITY_REF_NODE: {
          // An unexpanded entity reference counts as "&", which is not white space, so it is
          // refused wherever text is.
          std::string_view content = c->type == XML_ENTITY_REF_NODE ? "&" : View(c->content);
          if ((et->content == XdrContent::Empty || et->content == XdrContent::EltOnly) && !IsWhiteSpace(content))
            TextFault(el, c);
          if (et->type) text += content;
          break;
        }
        default:
          break;
      }
    }

    // Can only be decided after the last child: the content is complete when one of the current
    // states is the accept state.
    if (et->content == XdrContent::EltOnly && !Accepts(et->contentModel, frame.states))
      throw Fault{XDR_E_ELEMENT_NOT_COMPLETE,
                  "The content of element '" + QName(el) + "' is incomplete according to the DTD/Schema." +
                      Expecting(et->contentModel, frame.states),
                  el, At::EndEnd};
    // Runs for elements without any text too, with an empty value, so the data type decides
    // whether empty is allowed.
    if (et->type) {
      if (!XdrCheckValue(*et->type, text, et->values)) {
        std::string shown(XdrTrimValue(*et->type, text));
        if (*et->type == XdrDataType::Enumeration)
          throw Fault{XDR_E_ENUM_VALUE,
                      "The value '" + shown + "' of element '" + QName(el) + "' is not one of the values allowed by the DTD/Schema.",
                      el, At::EndEnd};
        throw Fault{XDR_E_DATATYPE_PARSE,
                    "Error parsing '" + shown + "' as " + XdrDataTypeName(*et->type) + " datatype.\r\nThe element '" +
                        QName(el) + "' with value '" + shown + "' failed to parse.",
                    el, At::EndEnd};
      }
      CollectIds(*et->type, text, QName(el), el);
      typed_[el] = *et->type;
    }
  }

  [[noreturn]] void TextFault(const xmlNode* el, const xmlNode* text) {
    // The error is placed at the start tag of the next sibling element, or at the end tag of `el`
    // when none follows. In <a>x<b/></a> it points to <b/>, in <a><b/>x</a> to </a>.
    const xmlNode* next = text->next;
    while (next && next->type != XML_ELEMENT_NODE) next = next->next;
    throw Fault{XDR_E_ILLEGAL_TEXT,
                "Text is not allowed in the context of element '" + QName(el) + "' according to DTD/Schema.",
                next ? next : el, next ? At::StartBegin : At::EndBegin};
  }

  // The parent's content admits the child here?
  void CheckChild(Frame& parent, const xmlNode* el, std::string_view ns) {
    const XdrElementType& pt = *parent.type;
    const XdrContentModel& m = pt.contentModel;
    int sym = -1;
    switch (pt.content) {
      case XdrContent::Empty:
        // Unexpected never returns, so this case doesn't run on into the next. An empty element
        // refuses children even under an open model.
        Unexpected(parent, el, {});
      case XdrContent::TextOnly:
        if (pt.model == XdrModel::Closed) Unexpected(parent, el, {});
        return;
      case XdrContent::Mixed:
        sym = m.FindSymbol(ns, View(el->name));
        // Mixed content only checks that the name is listed; order and number of children are not
        // looked at.
        if (sym < 0 && pt.model == XdrModel::Closed) Unexpected(parent, el, Expecting(m, AllSymbolsState(m)));
        return;
      case XdrContent::EltOnly: {
        sym = m.FindSymbol(ns, View(el->name));
        if (sym < 0) {
          if (pt.model == XdrModel::Closed) Unexpected(parent, el, Expecting(m, parent.states));
          // The states stay as they are, so foreign children may stand between listed ones without
          // disturbing the sequence.
          return;  // other content under an open model
        }
        // An element the model lists must also come at a permitted place, even under an open
        // model. For a sequence a, b a first child b gives no next state and is refused, and the
        // message names a.
        std::vector<int> next = Step(m, parent.states, sym);
        if (next.empty()) Unexpected(parent, el, Expecting(m, parent.states));
        parent.states = std::move(next);
        return;
      }
    }
  }

  [[noreturn]] void Unexpected(const Frame& parent, const xmlNode* el, const std::string& expecting) {
    throw Fault{XDR_E_INVALID_CONTENT,
                "Element '" + QName(el) + "' is unexpected according to content model of parent element '" +
                    QName(parent.node) + "'." + expecting,
                el, At::StartEnd};
  }

  // The AttributeType behind a use: within its schema, or a global one of its namespace's schema.
  const XdrAttributeType* Declaration(const XdrAttributeUse& use) const {
    // May be null when the set holds no schema for the namespace or that schema lacks the name;
    // the value is then treated as untyped.
    if (use.declaration) return use.declaration;
    const XdrSchema* s = set_.Find(use.name.ns);
    return s ? s->FindAttributeType(use.name.local) : nullptr;
  }

  void CheckAttributes(xmlNode* el, const XdrElementType& et) {
    for (xmlAttr* a = el->properties; a; a = a->next) {
      std::string_view ns = NamespaceOf(a->ns);
      std::string_view local = View(a->name);
      // xml: attributes and dt:dt are accepted on every element without a declaration.
      if (ns == kXmlNamespace || (ns == kXdrDataTypesNamespace && local == "dt")) continue;
      const XdrAttributeUse* use = et.FindAttribute(ns, local);
      const XdrAttributeType* decl = nullptr;
      if (use) {
        decl = Declaration(*use);
      } else {
        const XdrSchema* other = ns.empty() ? nullptr : set_.Find(ns);
        // Reached for attributes the ElementType doesn't list. A closed model refuses them all. An
        // open one accepts them unchecked if they have no namespace or one without a schema, but a
        // namespace with a schema must declare the attribute globally.
        if (et.model == XdrModel::Closed || other) {
          decl = other ? other->FindAttributeType(local) : nullptr;
          if (!decl || et.model == XdrModel::Closed)
            throw Fault{XDR_E_ATTRIBUTE_NOT_DEFINED,
                        "The attribute '" + QName(a) + "' on this element is not defined in the DTD/Schema.", el,
                        At::StartEnd};
        }
      }
      // xmlAttr and xmlNode begin with the same fields in libxml2, so attributes can share one map
      // with elements through this cast.
      if (auto type = CheckAttributeValue(el, QName(a), AttrValue(a), use, decl))
        typed_[reinterpret_cast<const xmlNode*>(a)] = *type;
    }
    // Missing attributes: refused when required, checked and kept for adding when they have a
    // default.
    for (const XdrAttributeUse& use : et.attributes) {
      if (FindAttr(el, use.name.ns, use.name.local)) continue;
      const XdrAttributeType* decl = Declaration(use);
      // The use's own setting wins even when it is false, so it can make an attribute optional
      // that its declaration requires.
      bool required = use.required ? *use.required : (decl && decl->required);
      std::optional<std::string> def = use.defaultValue;
      if (!def && decl) def = decl->defaultValue;
      // Comes before the default is used: a required attribute must be written out even if it has
      // a default.
      if (required)
        throw Fault{XDR_E_REQUIRED_ATTRIBUTE_MISSING, "Required attribute '" + use.display + "' is missing.", el,
                    At::StartEnd};
      if (!def) continue;
      // The default is checked like a written value, so a bad one makes the document fail, and an
      // ID it supplies is collected before the references are resolved.
      auto type = CheckAttributeValue(el, use.display, *def, &use, decl);
      defaults_.push_back({el, &use, *def, type});
    }
  }

  // Checks an attribute's value against its declaration; the data type it has, if any.
  std::optional<XdrDataType> CheckAttributeValue(const xmlNode* el, const std::string& name, const std::string& value,
                                                 const XdrAttributeUse* use, const XdrAttributeType* decl) {
    // Required together with a default means a fixed value: with the default "1.0" a written "1.1"
    // is refused. If the attribute is not required, any value of its type may replace the default.
    bool required = use && use->required ? *use->required : (decl && decl->required);
    std::optional<std::string> def;
    if (use && use->defaultValue) def = use->defaultValue;
    else if (decl) def = decl->defaultValue;
    // Untyped values are compared with the fixed value character by character; typed ones further
    // down are trimmed by the rules of their type first.
    if (!decl || !decl->type) {
      if (required && def && value != *def) FixedFault(el, name);
      return std::nullopt;
    }
    XdrDataType type = *decl->type;
    if (!XdrCheckValue(type, value, decl->values)) {
      std::string shown(XdrTrimValue(type, value));
      if (type == XdrDataType::Enumeration)
        throw Fault{XDR_E_ENUM_VALUE,
                    "The value '" + shown + "' of attribute '" + name + "' is not one of the values allowed by the DTD/Schema.",
                    el, At::StartEnd};
      throw Fault{XDR_E_DATATYPE_PARSE,
                  "Error parsing '" + shown + "' as " + XdrDataTypeName(type) + " datatype.\r\nThe attribute '" + name +
                      "' with value '" + shown + "' failed to parse.",
                  el, At::StartEnd};
    }
    if (required && def && XdrTrimValue(type, value) != XdrTrimValue(type, *def)) FixedFault(el, name);
    CollectIds(type, value, name, el);
    return type;
  }

  [[noreturn]] void FixedFault(const xmlNode* el, const std::string& name) {
    throw Fault{XDR_E_ATTRIBUTE_FIXED,
                "Attribute '" + name + "' has a value that does not match the fixed value defined in the DTD/Schema.", el,
                At::StartEnd};
  }

  // Ids and references to them are collected for the whole document.
  void CollectIds(XdrDataType type, const std::string& value, const std::string& name, const xmlNode* el) {
    std::string_view v = XdrTrimValue(type, value);
    if (type == XdrDataType::Id) {
      // emplace reports false when the ID is already there. IDs of elements and attributes share
      // this one set, so they must be unique across both.
      if (!ids_.emplace(v).second)
        throw Fault{XDR_E_ID_DUPLICATED, "The ID '" + std::string(v) + "' is duplicated.", el, At::StartEnd};
    } else if (type == XdrDataType::Idref) {
      idrefs_.push_back({std::string(v), name, el});
    } else if (type == XdrDataType::Idrefs) {
      // Each item of the list gets its own entry, so an error names the one ID that is not
      // defined.
      for (auto& item : XdrSplitList(v)) idrefs_.push_back({item, name, el});
    }
  }

  // A namespace declaration in scope at `el` with a prefix for the use's namespace; one is added
  // to `el` when there is none.
  xmlNs* NamespaceFor(xmlNode* el, const XdrAttributeUse& use) {
    for (xmlNode* n = el; n && n->type == XML_ELEMENT_NODE; n = n->parent) {
      for (xmlNs* d = n->nsDef; d; d = d->next) {
        // Declarations without a prefix are passed over, because in XML a default namespace
        // doesn't apply to attributes.
        if (!d->prefix || NamespaceOf(d) != use.name.ns) continue;
        if (xmlSearchNs(doc_, el, d->prefix) == d) return d;  // not hidden by a closer declaration
      }
    }
    // Starts from the prefix the schema itself uses: "fdt:name" gives "fdt". If that is already
    // bound at `el`, "fdt0", "fdt1" and so on are tried until one is free, so no existing prefix
    // is redefined.
    std::string prefix = use.display.substr(0, use.display.find(':'));
    std::string candidate = prefix;
    for (int i = 0; xmlSearchNs(doc_, el, reinterpret_cast<const xmlChar*>(candidate.c_str())); ++i)
      candidate = prefix + std::to_string(i);
    return xmlNewNs(el, reinterpret_cast<const xmlChar*>(use.name.ns.c_str()),
                    reinterpret_cast<const xmlChar*>(candidate.c_str()));
  }

  // The automaton's state sets.
  static void AddClosure(const XdrContentModel& m, int s, std::vector<char>& seen, std::vector<int>& out) {
    // Walks the empty transitions with its own stack. `seen` stops loops of empty transitions from
    // running forever and keeps each state in `out` once.
    std::vector<int> stack{s};
    while (!stack.empty()) {
      int t = stack.back();
      stack.pop_back();
      if (seen[t]) continue;
      seen[t] = 1;
      out.push_back(t);
      for (int n : m.states[t].empty) stack.push_back(n);
    }
  }

  // `seen` is shared by all seeds, so states reachable from several of them appear only once in
  // the result.
  static std::vector<int> ClosureOf(const XdrContentModel& m, const std::vector<int>& seed) {
    std::vector<char> seen(m.states.size(), 0);
    std::vector<int> out;
    for (int s : seed) AddClosure(m, s, seen, out);
    return out;
  }

  // Moves from all current states at once over the symbol, so alternatives are followed in
  // parallel without backtracking. An empty result means that no state takes the symbol.
  static std::vector<int> Step(const XdrContentModel& m, const std::vector<int>& states, int sym) {
    std::vector<int> targets;
    for (int s : states)
      if (m.states[s].symbol == sym) targets.push_back(m.states[s].next);
    return targets.empty() ? targets : ClosureOf(m, targets);
  }

  static bool Accepts(const XdrContentModel& m, const std::vector<int>& states) {
    return std::find(states.begin(), states.end(), m.accept) != states.end();
  }

  // Not a state the automaton would reach, but every state with a symbol, so that Expecting can
  // list all names of a mixed model.
  static std::vector<int> AllSymbolsState(const XdrContentModel& m) {
    std::vector<int> all;
    for (size_t i = 0; i < m.states.size(); ++i)
      if (m.states[i].symbol >= 0) all.push_back(static_cast<int>(i));
    return all;
  }

  // "\r\nExpecting: a, b." for the elements that may come next; empty when none may.
  static std::string Expecting(const XdrContentModel& m, const std::vector<int>& states) {
    std::vector<int> syms;
    for (int s : states)
      if (m.states[s].symbol >= 0) syms.push_back(m.states[s].symbol);
    // Several states may wait for the same element. Symbols 2, 0, 2 become 0, 2, so each is named
    // once, in the order of the symbol table.
    std::sort(syms.begin(), syms.end());
    syms.erase(std::unique(syms.begin(), syms.end()), syms.end());
    if (syms.empty()) return {};
    std::string out = "\r\nExpecting: ";
    for (size_t i = 0; i < syms.size(); ++i) out += (i ? ", " : "") + m.symbols[syms[i]].display;
    return out + ".";
  }

  void Report(const Fault& f, XdrError* err) const {
    *err = XdrError{};
    err->code = f.code;
    err->reason = Wide(f.reason) + L"\r\n";
    // Without a map entry only the line number from libxml2 is filled in; column, offset and
    // source text keep the values of a fresh XdrError.
    if (const TagPos* t = source_.Find(f.node)) {
      const Pos& p = f.at == At::StartBegin ? t->startBegin
                     : f.at == At::StartEnd ? t->startEnd
                     : f.at == At::EndBegin ? t->endBegin
                                            : t->endEnd;
      err->line = p.line;
      err->linepos = p.col;
      err->filepos = p.filepos;
      err->srcText = source_.LineText(p);
    } else {
      long line = xmlGetLineNo(f.node);
      err->line = line > 0 ? static_cast<LONG>(line) : 0;
    }
  }

  xmlDocPtr doc_;
  // Held by reference, so the set must outlive the Validator.
  const XdrSchemaSet& set_;
  XdrTypeMap* types_;
  SourceMap source_;
  std::unordered_map<const xmlNode*, XdrDataType> typed_;
  std::unordered_set<std::string> ids_;
  std::vector<IdRef> idrefs_;
  std::vector<Default> defaults_;
};

}  // namespace

// `types` and `err` may be null. On success `err` is left untouched, so the return value tells the
// outcome, not the error's code.
bool ValidateDocument(xmlDocPtr doc, const XdrSchemaSet& set, XdrTypeMap* types, XdrError* err,
                      std::string_view sourceUtf8) {
  if (!doc) {
    if (err) {
      *err = XdrError{};
      err->code = E_INVALIDARG;
      err->reason = L"No document.\r\n";
    }
    return false;
  }
  return Validator(doc, set, types, sourceUtf8).Run(err);
}

// The temporary UTF-8 copy lives until the whole return expression is done, which covers the inner
// call and its views of the text. Columns and offsets are counted in UTF-16 units, so they fit the
// caller's wide text.
bool ValidateDocument(xmlDocPtr doc, const XdrSchemaSet& set, XdrTypeMap* types, XdrError* err,
                      std::wstring_view sourceText) {
  return ValidateDocument(doc, set, types, err, std::string_view(xdrtext::Utf8(sourceText)));
}

}  // namespace platform::xml
