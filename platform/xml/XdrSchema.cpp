/*
 * Turns an XDR schema document into an immutable lookup structure and keeps such schemas in a set
 * keyed by namespace. Loading runs from file to text to libxml2 tree to schema, and each stage
 * reports failure as a null result plus an optional XdrError. The parser first walks the tree and
 * collects declarations with their unresolved references, then resolves them in a second pass, so
 * a declaration may be used before it appears. That second pass also compiles element content into
 * an automaton with empty transitions. Any fault while parsing is thrown as a SchemaFault and
 * caught at a single point.
 */
#include "platform/xml/XdrSchema.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/xml/XdrText.h"
#include "platform/xml/XmlChars.h"
#include "platform/xml/XmlParser.h"

namespace platform::xml {

using xdrtext::Wide;

// Returns an index rather than a pointer because the automaton's states refer to symbols by
// position. Namespace and local name must both match; -1 means the name is not in the model yet.
int XdrContentModel::FindSymbol(std::string_view ns, std::string_view local) const {
  for (size_t i = 0; i < symbols.size(); ++i)
    if (symbols[i].name.local == local && symbols[i].name.ns == ns) return static_cast<int>(i);
  return -1;
}

// The result points into the attributes vector, so appending to that vector can invalidate it.
// Resolve relies on null here to detect a repeated attribute before it appends the next one.
const XdrAttributeUse* XdrElementType::FindAttribute(std::string_view ns, std::string_view local) const {
  for (const auto& a : attributes)
    if (a.name.local == local && a.name.ns == ns) return &a;
  return nullptr;
}

const XdrElementType* XdrSchema::FindElementType(std::string_view name) const {
  auto it = elementTypes_.find(name);
  return it == elementTypes_.end() ? nullptr : &it->second;
}

const XdrAttributeType* XdrSchema::FindAttributeType(std::string_view name) const {
  auto it = attributeTypes_.find(name);
  return it == attributeTypes_.end() ? nullptr : &it->second;
}

namespace {

// Thrown inside the parser; turned into the XdrError of Parse.
struct SchemaFault {
  // The text is UTF-8 without a line ending; Parse widens it and appends "\r\n".
  std::string reason;
  // Borrowed from the document being parsed and read for its line number only. It may be null, as
  // when the document has no root element.
  const xmlNode* node;
};

[[noreturn]] void Fail(const xmlNode* node, std::string reason) { throw SchemaFault{std::move(reason), node}; }

// Keeps an absent attribute (nullopt) apart from one that is present but empty. Without ns, only
// attributes in no namespace match, so a plain "type" is not confused with "dt:type".
std::optional<std::string> Attr(const xmlNode* node, const char* name, const char* ns = nullptr) {
  xmlChar* v = ns ? xmlGetNsProp(node, reinterpret_cast<const xmlChar*>(name), reinterpret_cast<const xmlChar*>(ns))
                  : xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!v) return std::nullopt;
  std::string s(reinterpret_cast<const char*>(v));
  // libxml2 returns an allocated copy that the caller has to free, hence the copy into a
  // std::string first.
  xmlFree(v);
  return s;
}

// Compares the namespace URI, not the prefix, so a schema may bind the XDR namespace to any prefix
// or make it the default. The node must not be null.
bool IsXdr(const xmlNode* node, const char* local) {
  return node->type == XML_ELEMENT_NODE && node->ns && View(node->ns->href) == kXdrNamespace &&
         View(node->name) == local;
}

bool IsXdrElement(const xmlNode* node) {
  return node->type == XML_ELEMENT_NODE && node->ns && View(node->ns->href) == kXdrNamespace;
}

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// A parsed but not yet compiled element reference or group.
struct Particle {
  // Selects which fields count: a group uses order and items, an element reference uses name and
  // display. Both use the occurrence limits and node.
  bool group = false;
  XdrOrder order = XdrOrder::Seq;
  int minOccurs = 1;
  int maxOccurs = 1;  // -1: unbounded
  XdrName name;
  std::string display;
  std::vector<Particle> items;
  const xmlNode* node = nullptr;
};

// An attribute reference as read from the schema, held until Resolve can look up its declaration.
struct PendingUse {
  std::string typeRef;
  std::optional<std::string> prefix;  // set when the reference is prefixed
  std::string ns;
  std::string local;
  std::optional<std::string> defaultValue;
  // Three states: nullopt means the reference says nothing about it, which is different from an
  // explicit "no".
  std::optional<bool> required;
  const xmlNode* node;
};

struct PendingElementType {
  std::vector<PendingUse> uses;
  std::vector<Particle> particles;
  const xmlNode* node;
};

bool ParseYesNo(const xmlNode* node, const char* attr, const std::string& v) {
  if (v == "yes") return true;
  if (v == "no") return false;
  Fail(node, "The value " + Quoted(v) + " of attribute '" + attr + "' must be 'yes' or 'no'.");
}

// An absent attribute gives nullopt, meaning untyped, while a name that is present but unknown is
// an error.
std::optional<XdrDataType> ParseDtType(const xmlNode* node, const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  XdrDataType t;
  if (!XdrDataTypeFromName(*v, &t)) Fail(node, "The datatype " + Quoted(*v) + " is not supported.");
  return t;
}

// dt:type given as attribute or by a <datatype dt:type="..."/> child.
void SetType(const xmlNode* node, std::optional<XdrDataType>& slot, std::optional<XdrDataType> t) {
  if (!t) return;
  // Naming the same type in both places is accepted; only a conflict fails. A missing type leaves
  // the slot as it was, so the two sources can be applied in either order.
  if (slot && *slot != *t) Fail(node, "The datatype is declared twice with different types.");
  slot = t;
}

// An absent attribute leaves the particle's default of exactly one. The accepted values give four
// ranges: 1..1, 0..1, 1..unbounded and 0..unbounded.
void CheckOccurs(const xmlNode* node, Particle& p) {
  if (auto v = Attr(node, "minOccurs")) {
    if (*v == "0") p.minOccurs = 0;
    else if (*v == "1") p.minOccurs = 1;
    else Fail(node, "The value " + Quoted(*v) + " of attribute 'minOccurs' must be '0' or '1'.");
  }
  if (auto v = Attr(node, "maxOccurs")) {
    if (*v == "1") p.maxOccurs = 1;
    else if (*v == "*") p.maxOccurs = -1;
    else Fail(node, "The value " + Quoted(*v) + " of attribute 'maxOccurs' must be '1' or '*'.");
  }
}

XdrOrder ParseOrder(const xmlNode* node, const std::string& v) {
  if (v == "seq") return XdrOrder::Seq;
  if (v == "one") return XdrOrder::One;
  if (v == "many") return XdrOrder::Many;
  Fail(node, "The value " + Quoted(v) + " of attribute 'order' must be 'seq', 'one' or 'many'.");
}

// Builds the automaton of a content model (Thompson's construction).
class AutomatonBuilder {
 public:
  explicit AutomatonBuilder(XdrContentModel& m) : m_(m) {}

  struct Fragment {
    int start, end;
  };

  // Each fragment has one entry and one exit state. For a sequence of a, then b with 0..unbounded:
  // the group takes states 0 and 1, a takes 2 and 3, b takes 4 and 5, and its repetition takes 6
  // and 7. The links are 0 to 2, 3 to 6, 6 to 4, 6 to 7, 5 to 4, 5 to 7 and 7 to 1, so both "a"
  // and "a b b" reach state 1.
  Fragment Build(const Particle& p) {
    Fragment f = p.group ? Group(p) : Element(p);
    return Occurs(f, p.minOccurs, p.maxOccurs);
  }

 private:
  // Hands out an index because growing the vector may move the states; a reference kept across a
  // call to Build could dangle.
  int NewState() {
    m_.states.emplace_back();
    return static_cast<int>(m_.states.size()) - 1;
  }
  // Adds a transition that consumes no child element.
  void Link(int from, int to) { m_.states[from].empty.push_back(to); }

  Fragment Element(const Particle& p) {
    // Repeated references to one name share a symbol, which keeps the display text of the first
    // reference.
    int sym = m_.FindSymbol(p.name.ns, p.name.local);
    if (sym < 0) {
      m_.symbols.push_back({p.name, p.display});
      sym = static_cast<int>(m_.symbols.size()) - 1;
    }
    // Every occurrence gets its own pair of states even when the symbol is shared, so the same
    // element at two places in a model leads on to different successors.
    int s = NewState(), e = NewState();
    m_.states[s].symbol = sym;
    m_.states[s].next = e;
    return {s, e};
  }

  Fragment Group(const Particle& p) {
    int s = NewState(), e = NewState();
    switch (p.order) {
      case XdrOrder::Seq: {
        // Tracks the exit of the last item linked. With no items it is still the group's entry, so
        // an empty sequence links straight to its exit and matches no children.
        int at = s;
        for (const auto& item : p.items) {
          Fragment f = Build(item);
          Link(at, f.start);
          at = f.end;
        }
        Link(at, e);
        break;
      }
      case XdrOrder::One:
        // Without this link an empty choice would have no path to its exit, and nothing that
        // contains it could be accepted.
        if (p.items.empty()) Link(s, e);
        for (const auto& item : p.items) {
          Fragment f = Build(item);
          Link(s, f.start);
          Link(f.end, e);
        }
        break;
      case XdrOrder::Many:
        // Any of the items, in any order, any number of times.
        Link(s, e);
        // Each item leads back to the entry, which already links to the exit. An item with
        // minOccurs 1 is therefore not mandatory inside such a group.
        for (const auto& item : p.items) {
          Fragment f = Build(item);
          Link(s, f.start);
          Link(f.end, s);
        }
        break;
    }
    return {s, e};
  }

  // Wraps a fragment in outer states: min 0 adds a link around it, an unbounded max adds one from
  // its end back to its start. Exactly one needs neither, so the fragment is returned unchanged.
  Fragment Occurs(Fragment f, int min, int max) {
    if (min == 1 && max == 1) return f;
    int s = NewState(), e = NewState();
    Link(s, f.start);
    Link(f.end, e);
    if (min == 0) Link(s, e);
    if (max < 0) Link(f.end, f.start);
    return {s, e};
  }

  // The model being filled, owned by the caller; states and symbols are appended to it directly.
  XdrContentModel& m_;
};

}  // namespace

class XdrSchemaParser {
 public:
  // The const_cast is there because xmlSearchNs takes a non-const document.
  XdrSchemaParser(const xmlDoc* doc, std::string_view ns) : doc_(const_cast<xmlDoc*>(doc)) {
    schema_ = std::make_shared<XdrSchema>();
    schema_->namespaceURI_ = std::string(ns);
  }

  std::shared_ptr<XdrSchema> Run() {
    const xmlNode* root = xmlDocGetRootElement(doc_);
    // The null test comes first because IsXdr dereferences its node; Fail itself accepts a null
    // one.
    if (!root || !IsXdr(root, "Schema")) Fail(root, "Incorrect definition for the root element in schema.");
    schema_->name_ = Attr(root, "name").value_or("");
    for (const xmlNode* c = root->children; c; c = c->next) {
      if (!IsXdrElement(c)) continue;  // elements of other namespaces annotate the schema
      if (IsXdr(c, "ElementType")) {
        ElementType(c);
      } else if (IsXdr(c, "AttributeType")) {
        XdrAttributeType at = AttributeType(c);
        // Copied before the move because the duplicate message still needs the name afterwards.
        std::string name = at.name;
        if (!schema_->attributeTypes_.emplace(name, std::move(at)).second)
          Fail(c, "The AttributeType " + Quoted(name) + " is declared twice.");
      } else if (!IsXdr(c, "description")) {
        Fail(c, "The element " + Quoted(View(c->name)) + " is not allowed in a Schema.");
      }
    }
    // Has to follow the loop: references may point forward, and the declarations have to be in
    // their final maps before pointers to them are taken.
    Resolve();
    return schema_;
  }

 private:
  // Splits a type reference "prefix:name" and finds the namespace the prefix has where it is used.
  void Reference(const xmlNode* node, const std::string& ref, std::string* ns, std::string* local,
                 std::optional<std::string>* prefixOut = nullptr) {
    auto colon = ref.find(':');
    // A name without a colon belongs to the schema's own namespace, and prefixOut stays unset so
    // the caller can tell this from a prefixed reference to that same namespace.
    if (colon == std::string::npos) {
      *ns = schema_->namespaceURI_;
      *local = ref;
      return;
    }
    std::string prefix = ref.substr(0, colon);
    *local = ref.substr(colon + 1);
    // The search starts at the referencing node and goes outward, so a prefix redeclared on an
    // inner element takes precedence over the root's.
    xmlNs* found = xmlSearchNs(doc_, const_cast<xmlNode*>(node), reinterpret_cast<const xmlChar*>(prefix.c_str()));
    if (!found || !found->href) Fail(node, "The prefix " + Quoted(prefix) + " of " + Quoted(ref) + " is not declared.");
    *ns = std::string(View(found->href));
    if (prefixOut) *prefixOut = prefix;
  }

  static std::string RequiredName(const xmlNode* node, const char* attr) {
    auto v = Attr(node, attr);
    // An empty value counts as missing, so callers can rely on a non-empty string.
    if (!v || v->empty()) Fail(node, "The attribute '" + std::string(attr) + "' is missing on " + Quoted(View(node->name)) + ".");
    return *v;
  }

  static void CheckNCName(const xmlNode* node, const std::string& name) {
    // Zero means valid here. The second argument of 0 disallows surrounding blanks, and an NCName
    // excludes colons, so a declared name cannot look like a prefixed reference.
    if (xmlValidateNCName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) != 0)
      Fail(node, "The name " + Quoted(name) + " is not a valid name.");
  }

  // Handles declarations both at schema level and inside an ElementType; the caller decides where
  // the result is stored and checks for duplicates.
  XdrAttributeType AttributeType(const xmlNode* node) {
    XdrAttributeType at;
    at.name = RequiredName(node, "name");
    CheckNCName(node, at.name);
    SetType(node, at.type, ParseDtType(node, Attr(node, "type", kXdrDataTypesNamespace)));
    if (auto v = Attr(node, "values", kXdrDataTypesNamespace)) at.values = XdrSplitList(*v);
    if (auto v = Attr(node, "required")) at.required = ParseYesNo(node, "required", *v);
    at.defaultValue = Attr(node, "default");
    for (const xmlNode* c = node->children; c; c = c->next) {
      if (!IsXdrElement(c)) continue;
      if (IsXdr(c, "datatype")) {
        SetType(c, at.type, ParseDtType(c, Attr(c, "type", kXdrDataTypesNamespace)));
        // Values on the datatype child replace those given on the declaration; the two lists are
        // not merged.
        if (auto v = Attr(c, "values", kXdrDataTypesNamespace)) at.values = XdrSplitList(*v);
      } else if (!IsXdr(c, "description")) {
        Fail(c, "The element " + Quoted(View(c->name)) + " is not allowed in an AttributeType.");
      }
    }
    if (at.type == XdrDataType::Enumeration && at.values.empty())
      Fail(node, "The AttributeType " + Quoted(at.name) + " of type enumeration has no dt:values.");
    // Checked after the children because a datatype child may supply the type or the allowed
    // values.
    if (at.defaultValue) CheckDefault(node, at, *at.defaultValue);
    return at;
  }

  // Also called from Resolve for a default given on a reference. Without a datatype any text is
  // accepted.
  static void CheckDefault(const xmlNode* node, const XdrAttributeType& at, const std::string& value) {
    if (at.type && !XdrCheckValue(*at.type, value, at.values))
      Fail(node, "The default value " + Quoted(value) + " is not valid for the AttributeType " + Quoted(at.name) + ".");
  }

  // Only resolves the prefix to a namespace; whether the element type exists is left to
  // CheckOwnReferences.
  Particle ElementRef(const xmlNode* node) {
    Particle p;
    p.node = node;
    p.display = RequiredName(node, "type");
    Reference(node, p.display, &p.name.ns, &p.name.local);
    CheckOccurs(node, p);
    return p;
  }

  // Recurses for nested groups, so the particle tree mirrors the nesting in the schema. The order
  // defaults to a sequence.
  Particle Group(const xmlNode* node) {
    Particle p;
    p.group = true;
    p.node = node;
    if (auto v = Attr(node, "order")) p.order = ParseOrder(node, *v);
    CheckOccurs(node, p);
    for (const xmlNode* c = node->children; c; c = c->next) {
      if (!IsXdrElement(c)) continue;
      if (IsXdr(c, "element")) p.items.push_back(ElementRef(c));
      else if (IsXdr(c, "group")) p.items.push_back(Group(c));
      else if (!IsXdr(c, "description")) Fail(c, "The element " + Quoted(View(c->name)) + " is not allowed in a group.");
    }
    return p;
  }

  // Reads the children before judging content, because a datatype child affects the default
  // content and which combinations are allowed. References go to the pending record, not to the
  // element type.
  void ElementType(const xmlNode* node) {
    XdrElementType et;
    PendingElementType pending;
    pending.node = node;
    et.name = RequiredName(node, "name");
    CheckNCName(node, et.name);
    auto content = Attr(node, "content");
    auto model = Attr(node, "model");
    auto order = Attr(node, "order");
    SetType(node, et.type, ParseDtType(node, Attr(node, "type", kXdrDataTypesNamespace)));
    if (auto v = Attr(node, "values", kXdrDataTypesNamespace)) et.values = XdrSplitList(*v);

    for (const xmlNode* c = node->children; c; c = c->next) {
      if (!IsXdrElement(c)) continue;
      if (IsXdr(c, "description")) continue;
      if (IsXdr(c, "datatype")) {
        SetType(c, et.type, ParseDtType(c, Attr(c, "type", kXdrDataTypesNamespace)));
        if (auto v = Attr(c, "values", kXdrDataTypesNamespace)) et.values = XdrSplitList(*v);
      } else if (IsXdr(c, "AttributeType")) {
        XdrAttributeType at = AttributeType(c);
        std::string name = at.name;
        if (!et.localAttributeTypes.emplace(name, std::move(at)).second)
          Fail(c, "The AttributeType " + Quoted(name) + " is declared twice in ElementType " + Quoted(et.name) + ".");
      } else if (IsXdr(c, "attribute")) {
        PendingUse use;
        use.node = c;
        use.typeRef = RequiredName(c, "type");
        Reference(c, use.typeRef, &use.ns, &use.local, &use.prefix);
        use.defaultValue = Attr(c, "default");
        if (auto v = Attr(c, "required")) use.required = ParseYesNo(c, "required", *v);
        pending.uses.push_back(std::move(use));
      } else if (IsXdr(c, "element")) {
        pending.particles.push_back(ElementRef(c));
      } else if (IsXdr(c, "group")) {
        pending.particles.push_back(Group(c));
      } else {
        Fail(c, "The element " + Quoted(View(c->name)) + " is not allowed in an ElementType.");
      }
    }

    if (content) {
      if (*content == "empty") et.content = XdrContent::Empty;
      else if (*content == "textOnly") et.content = XdrContent::TextOnly;
      else if (*content == "eltOnly") et.content = XdrContent::EltOnly;
      else if (*content == "mixed") et.content = XdrContent::Mixed;
      else Fail(node, "The value " + Quoted(*content) + " of attribute 'content' must be 'empty', 'textOnly', 'eltOnly' or 'mixed'.");
    } else {
      // With no content attribute, a datatype implies text only; otherwise text and elements may
      // mix.
      et.content = et.type ? XdrContent::TextOnly : XdrContent::Mixed;
    }
    if (et.type && et.content != XdrContent::TextOnly)
      Fail(node, "The ElementType " + Quoted(et.name) + " has a datatype, so its content must be 'textOnly'.");
    if (et.type == XdrDataType::Enumeration && et.values.empty())
      Fail(node, "The ElementType " + Quoted(et.name) + " of type enumeration has no dt:values.");
    if (model) {
      if (*model == "open") et.model = XdrModel::Open;
      else if (*model == "closed") et.model = XdrModel::Closed;
      else Fail(node, "The value " + Quoted(*model) + " of attribute 'model' must be 'open' or 'closed'.");
    }
    if (et.content == XdrContent::Mixed) {
      if (order && *order != "many")
        Fail(node, "The ElementType " + Quoted(et.name) + " has mixed content, so its order must be 'many'.");
      // Mixed content without an order attribute becomes "many", unlike the other kinds, which
      // default to "seq".
      et.order = XdrOrder::Many;
    } else {
      et.order = order ? ParseOrder(node, *order) : XdrOrder::Seq;
    }
    // Child elements are checked here rather than in the loop above since the content kind was not
    // settled then. The fault names the child's node, so the reported line is that of the
    // offending reference.
    for (const auto& p : pending.particles) {
      if (et.content == XdrContent::Empty || et.content == XdrContent::TextOnly)
        Fail(p.node, "The ElementType " + Quoted(et.name) + " with content '" +
                         (et.content == XdrContent::Empty ? "empty" : "textOnly") + "' cannot declare child elements.");
      if (et.content == XdrContent::Mixed && p.group)
        Fail(p.node, "The ElementType " + Quoted(et.name) + " has mixed content, which allows no group.");
    }

    std::string name = et.name;
    if (!schema_->elementTypes_.emplace(name, std::move(et)).second)
      Fail(node, "The ElementType " + Quoted(name) + " is declared twice.");
    // Stored under the same name as the element type, and only once the duplicate test has passed,
    // so the lookup in Resolve finds an entry for each element type.
    pending_.emplace(name, std::move(pending));
  }

  // Checks the references within the schema and compiles the content models, now that every
  // declaration of the schema is known.
  void Resolve() {
    for (auto& [name, et] : schema_->elementTypes_) {
      PendingElementType& pending = pending_.at(name);
      for (const auto& p : pending.particles) CheckOwnReferences(p);
      for (auto& use : pending.uses) {
        XdrAttributeUse u;
        u.display = use.typeRef;
        u.name.local = use.local;
        // An unprefixed attribute in an instance document has no namespace, so the name to match
        // has an empty one although its declaration is looked up in this schema.
        u.name.ns = use.prefix ? use.ns : std::string();
        if (!use.prefix) {
          // A declaration inside the ElementType hides a schema-level one of the same name. A
          // prefixed reference skips the local ones.
          auto local = et.localAttributeTypes.find(use.local);
          if (local != et.localAttributeTypes.end()) u.declaration = &local->second;
          else u.declaration = schema_->FindAttributeType(use.local);
        } else if (use.ns == schema_->namespaceURI_) {
          u.declaration = schema_->FindAttributeType(use.local);
        }
        // A reference into another namespace is allowed to stay without a declaration, since that
        // schema is not available here.
        if (!u.declaration && (!use.prefix || use.ns == schema_->namespaceURI_))
          Fail(use.node, "The AttributeType " + Quoted(use.typeRef) + " used by ElementType " + Quoted(name) + " is not declared.");
        u.defaultValue = use.defaultValue;
        u.required = use.required;
        if (u.declaration && u.defaultValue) CheckDefault(use.node, *u.declaration, *u.defaultValue);
        // Compares resolved names, not spelling: "x:a" and "y:a" clash when both prefixes have the
        // same namespace, while "a" and "x:a" do not.
        if (et.FindAttribute(u.name.ns, u.name.local))
          Fail(use.node, "The attribute " + Quoted(use.typeRef) + " is used twice by ElementType " + Quoted(name) + ".");
        et.attributes.push_back(std::move(u));
      }
      // Empty and text-only types get no automaton.
      if (et.content == XdrContent::EltOnly || et.content == XdrContent::Mixed) {
        // The top-level particles become the items of one group that occurs once, so the
        // ElementType's order is compiled the same way as that of a nested group.
        Particle root;
        root.group = true;
        root.order = et.order;
        root.items = pending.particles;
        // The "many" loop already permits any number of each item, so setting both limits to 1
        // just keeps Occurs from adding states.
        if (et.content == XdrContent::Mixed)
          for (auto& item : root.items) item.minOccurs = 1, item.maxOccurs = 1;  // counts do not apply
        AutomatonBuilder builder(et.contentModel);
        auto f = builder.Build(root);
        et.contentModel.start = f.start;
        et.contentModel.accept = f.end;
      }
    }
  }

  // Descends into groups and reports the first undeclared element of this schema's namespace.
  // Names from other namespaces pass unchecked.
  void CheckOwnReferences(const Particle& p) {
    if (p.group) {
      for (const auto& item : p.items) CheckOwnReferences(item);
    } else if (p.name.ns == schema_->namespaceURI_ && !schema_->FindElementType(p.name.local)) {
      Fail(p.node, "The ElementType " + Quoted(p.display) + " is used but not declared in the schema.");
    }
  }

  xmlDoc* doc_;
  std::shared_ptr<XdrSchema> schema_;
  // Needed only during parsing. The records hold node pointers, so the document has to stay alive
  // until Run returns.
  std::map<std::string, PendingElementType> pending_;
};

// The document remains the caller's. Only SchemaFault becomes a null result; other exceptions pass
// through. On success err is left untouched.
std::shared_ptr<const XdrSchema> XdrSchema::Parse(const xmlDoc* doc, std::string_view namespaceURI, XdrError* err) {
  try {
    return XdrSchemaParser(doc, namespaceURI).Run();
  } catch (const SchemaFault& f) {
    if (err) {
      *err = XdrError{};
      err->code = XDR_E_INVALID_SCHEMA;
      err->reason = Wide(f.reason) + L"\r\n";
      err->line = f.node ? static_cast<LONG>(xmlGetLineNo(f.node)) : 0;
      // libxml2 reports -1 when it has no line, while XdrError uses 0 for unknown.
      if (err->line < 0) err->line = 0;
    }
    return nullptr;
  }
}

std::shared_ptr<const XdrSchema> XdrSchema::ParseText(std::string_view text, std::string_view namespaceURI,
                                                      XdrError* err) {
  // The DOM's parser and its safety rules: no entities, no network, size and depth limited. Its
  // syntax errors (MSXML's parse codes) make the schema not well-formed; its refusals keep their
  // code (E_ACCESSDENIED for an entity declaration, E_ABORT for a limit).
  ParseErrorInfo error;
  xmlDocPtr doc = XmlParser::ParseBytes(text, std::wstring(), error);
  if (!doc) {
    if (err) {
      *err = XdrError{};
      // Clears the low 12 bits so that any code from 0xC00CE000 to 0xC00CEFFF counts as syntax:
      // 0xC00CE504 does, E_ABORT (0x80004004) does not. The cast avoids comparing a signed HRESULT
      // with an unsigned constant.
      bool syntax = (static_cast<uint32_t>(error.errorCode) & 0xFFFFF000u) == 0xC00CE000u;
      err->code = syntax ? XDR_E_SCHEMA_NOT_WELL_FORMED : error.errorCode;
      err->reason = error.reason;
      err->line = error.line;
      err->linepos = error.linepos;
      err->filepos = error.filepos;
      err->srcText = error.srcText;
    }
    return nullptr;
  }
  std::shared_ptr<const XdrSchema> schema = Parse(doc, namespaceURI, err);
  // The document can go at once because the schema holds copies of its strings and no nodes. It is
  // released whether or not Parse succeeded.
  xmlFreeDoc(doc);
  return schema;
}

std::shared_ptr<const XdrSchema> XdrSchema::ParseFile(const std::string& path, std::string_view namespaceURI,
                                                      XdrError* err) {
  std::string p = path;
  // Windows-style separators are converted so that "dir\a.xml" also opens where only "/" separates
  // directories.
  std::replace(p.begin(), p.end(), '\\', '/');
  auto fail = [&](HRESULT code, std::wstring reason) {
    if (err) {
      *err = XdrError{};
      err->code = code;
      err->reason = std::move(reason);
    }
    return nullptr;
  };
  std::error_code ec;
  auto size = std::filesystem::file_size(p, ec);
  // On failure file_size sets ec and returns the largest possible value, so without the ec test a
  // file that does not exist would be reported as too large. Such a file falls through to the open
  // below, which reports it as not found.
  if (!ec && size > XmlParser::Limits().maxInputSize)
    return fail(E_ABORT, L"The schema is larger than the limit of " + std::to_wstring(XmlParser::Limits().maxInputSize) +
                             L" bytes.\r\n");
  // Binary mode keeps line ends and encoding bytes unchanged for the XML parser.
  std::ifstream in(p, std::ios::binary);
  if (!in) return fail(XDR_E_SCHEMA_NOT_FOUND, L"The system cannot locate the object specified.\r\n");
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseText(text, namespaceURI, err);
}

void XdrSchemaSet::Add(std::shared_ptr<const XdrSchema> schema) {
  // Lets a caller pass on the null result of a failed parse without changing the set.
  if (!schema) return;
  for (auto& s : schemas_) {
    if (s->NamespaceURI() == schema->NamespaceURI()) {
      // A schema for the same namespace is replaced in its slot, so the set holds at most one per
      // namespace and keeps its order.
      s = std::move(schema);
      return;
    }
  }
  schemas_.push_back(std::move(schema));
}

// Drops the set's share only; a schema obtained earlier through Get lives on. Returns false when
// the namespace is not in the set.
bool XdrSchemaSet::Remove(std::string_view namespaceURI) {
  auto it = std::find_if(schemas_.begin(), schemas_.end(),
                         [&](const auto& s) { return s->NamespaceURI() == namespaceURI; });
  if (it == schemas_.end()) return false;
  schemas_.erase(it);
  return true;
}

// The pointer does not keep the schema alive: it is usable only while the set or another
// shared_ptr still holds it. Use Get when the schema must outlive a Remove or a replacing Add.
const XdrSchema* XdrSchemaSet::Find(std::string_view namespaceURI) const { return Get(namespaceURI).get(); }

std::shared_ptr<const XdrSchema> XdrSchemaSet::Get(std::string_view namespaceURI) const {
  for (const auto& s : schemas_)
    if (s->NamespaceURI() == namespaceURI) return s;
  return nullptr;
}

}  // namespace platform::xml
