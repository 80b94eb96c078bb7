// The document's tree: creation, the wrappers and ownership of its nodes, structural changes,
// node creation and the namespaces the document uses.
#include "platform/xml/DomDocument.h"

#include <libxml/valid.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/com/Activation.h"
#include "platform/win32/TextCase.h"
#include "platform/win32/Utf16.h"
#include "platform/xml/DomAttribute.h"
#include "platform/xml/DomElement.h"
#include "platform/xml/DomNamedNodeMap.h"
#include "platform/xml/DomNodeFactory.h"
#include "platform/xml/DomNodeList.h"
#include "platform/xml/DomObject.h"
#include "platform/xml/XmlChars.h"

namespace platform::xml {

namespace {

// Calls f for root and every node below it: attributes and their text included, the content of
// entity references and the declarations of a document type not.
template <class F>
void ForEach(xmlNodePtr root, F&& f) {
  // Uses a stack of its own instead of recursion, so a deep tree cannot exhaust the call stack. A
  // parent comes before what is below it, but siblings come last to first, so callers must not
  // count on document order. f runs before the children are read and must not free the node.
  std::vector<xmlNodePtr> stack{root};
  while (!stack.empty()) {
    xmlNodePtr n = stack.back();
    stack.pop_back();
    f(n);
    // The child of an entity reference is the declaration that belongs to the document type, and
    // what a document type holds are declarations, not ordinary nodes; neither may be walked as
    // part of this tree.
    if (n->type == XML_ENTITY_REF_NODE || n->type == XML_DTD_NODE) continue;
    if (n->type == XML_ELEMENT_NODE)
      for (xmlAttrPtr a = n->properties; a; a = a->next) stack.push_back(reinterpret_cast<xmlNodePtr>(a));
    for (xmlNodePtr c = n->children; c; c = c->next) stack.push_back(c);
  }
}

// Sets the pointers by hand because xmlAddChild and its kin merge neighbouring text nodes and free
// one of them, which a wrapper may still point to. The child must be unlinked already, and before
// must be a child of parent or null to append.
void Link(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
  child->parent = parent;
  if (before) {
    child->next = before;
    child->prev = before->prev;
    if (before->prev)
      before->prev->next = child;
    else
      parent->children = child;
    before->prev = child;
  } else {
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last)
      parent->last->next = child;
    else
      parent->children = child;
    parent->last = child;
  }
}

// The same for the attributes of an element. That list has no pointer to its end, so appending
// walks it.
void LinkAttribute(xmlNodePtr element, xmlAttrPtr attr, xmlAttrPtr before) {
  attr->parent = element;
  if (before) {
    attr->next = before;
    attr->prev = before->prev;
    if (before->prev)
      before->prev->next = attr;
    else
      element->properties = attr;
    before->prev = attr;
  } else {
    attr->next = nullptr;
    xmlAttrPtr last = element->properties;
    while (last && last->next) last = last->next;
    attr->prev = last;
    if (last)
      last->next = attr;
    else
      element->properties = attr;
  }
}

std::string Utf8(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// Gives "p:a" for a resolved node, whose name is "a" with prefix p in its namespace, and for an
// unresolved one, whose name still holds the whole "p:a".
std::string QName(xmlNodePtr n) {
  std::string name = Utf8(n->name);
  if (n->ns && n->ns->prefix) return Utf8(n->ns->prefix) + ":" + name;
  return name;
}

std::string LocalName(xmlNodePtr n) {
  std::string name = Utf8(n->name);
  // With a namespace the name is already the local part; without one a prefix may still be in it,
  // so "p:a" is cut to "a".
  if (n->ns) return name;
  size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

bool SameAttributeName(xmlNodePtr a, xmlNodePtr b) {
  // Names match as written, or by namespace URI and local part: p:a and q:a are the same attribute
  // when p and q stand for the same URI.
  if (QName(a) == QName(b)) return true;
  return a->ns && b->ns && Utf8(a->ns->href) == Utf8(b->ns->href) && LocalName(a) == LocalName(b);
}

// A declaration of prefix (null: the default namespace) as href on the element would contradict
// the namespace of the element itself or of one of its attributes.
bool DeclarationConflicts(xmlNodePtr element, const std::unordered_set<xmlNodePtr>& unresolved, const xmlChar* prefix,
                          const std::string& href) {
  // An unresolved element has no namespace yet and cannot contradict one; it takes its namespace
  // from the declarations around it later.
  if (!unresolved.count(element)) {
    if (element->ns && xmlStrEqual(element->ns->prefix, prefix) && Utf8(element->ns->href) != href) return true;
    // A resolved element without prefix and namespace would be read back as part of the new
    // default namespace. An empty URI declares no namespace and does no harm.
    if (!element->ns && !prefix && !href.empty() && !std::strchr(reinterpret_cast<const char*>(element->name), ':'))
      return true;
  }
  // The default namespace does not apply to attributes, so they matter only when a prefix is
  // declared.
  if (prefix)
    for (xmlAttrPtr a = element->properties; a; a = a->next)
      if (a->ns && xmlStrEqual(a->ns->prefix, prefix) && Utf8(a->ns->href) != href) return true;
  return false;
}

HRESULT ConflictError() {
  return DomError(E_FAIL, L"The namespace declaration conflicts with the namespace of the element or its attributes.");
}

// True for "xmlns" and "xmlns:p", not for a name such as "xmlnsp".
bool IsXmlnsName(const std::wstring& name) { return name == L"xmlns" || name.rfind(L"xmlns:", 0) == 0; }

HRESULT WrongTypeFor(xmlElementType t) {
  static const std::pair<xmlElementType, const wchar_t*> names[] = {
      {XML_ELEMENT_NODE, L"ELEMENT"},         {XML_ATTRIBUTE_NODE, L"ATTRIBUTE"},
      {XML_TEXT_NODE, L"TEXT"},               {XML_CDATA_SECTION_NODE, L"CDATASECTION"},
      {XML_ENTITY_REF_NODE, L"ENTITYREFERENCE"}, {XML_PI_NODE, L"PROCESSINGINSTRUCTION"},
      {XML_COMMENT_NODE, L"COMMENT"},         {XML_DOCUMENT_NODE, L"DOCUMENT"},
      {XML_DTD_NODE, L"DOCUMENTTYPE"},        {XML_DOCUMENT_FRAG_NODE, L"DOCUMENTFRAGMENT"}};
  // The fallback for a type that is not in the table.
  std::wstring name = L"NODE";
  for (const auto& [type, text] : names)
    if (type == t) name = text;
  return DomError(E_FAIL, L"This operation can not be performed with a Node of type " + name + L".");
}

HRESULT BadName(const std::wstring& name) {
  return DomError(E_FAIL, L"The name '" + name + L"' is not a valid XML name.");
}

HRESULT BadValue() { return DomError(E_INVALIDARG, L"The value contains a character that is not allowed in XML."); }

// ---------------------------------------------------------------------------------------------

class DomImplementation final : public DomObject<IXMLDOMImplementation> {
 public:
  STDMETHODIMP raw_hasFeature(BSTR feature, BSTR version, VARIANT_BOOL* has) override {
    if (!has) return E_POINTER;
    const std::wstring f = platform::UpperText(platform::BstrToWString(feature));
    std::wstring v = platform::BstrToWString(version);
    // The feature is compared without regard to case. An empty version asks for any version;
    // otherwise only "1.0" matches.
    bool yes = (f == L"XML" || f == L"DOM" || f == L"MS-DOM") && (v.empty() || v == L"1.0");
    *has = yes ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
};

// The namespace URIs a document declares or uses, in document order (read-only).
class DomNamespaceCollection final : public DomObject<IXMLDOMSchemaCollection> {
 public:
  // Holds a copy of the list made when it was asked for, so later changes to the document do not
  // show in it.
  explicit DomNamespaceCollection(std::vector<std::wstring> uris) : uris_(std::move(uris)) {}

  STDMETHODIMP raw_add(BSTR, VARIANT) override { return DomError(E_NOTIMPL, L"This collection is read-only."); }
  STDMETHODIMP raw_get(BSTR, IXMLDOMNode** node) override {
    // The result is cleared even though the call fails, so the caller is not left with a stale
    // pointer.
    if (node) *node = nullptr;
    return DomError(E_NOTIMPL, L"This collection holds no schemas.");
  }
  STDMETHODIMP raw_remove(BSTR) override { return DomError(E_NOTIMPL, L"This collection is read-only."); }
  STDMETHODIMP get_length(LONG* length) override {
    if (!length) return E_POINTER;
    *length = static_cast<LONG>(uris_.size());
    return S_OK;
  }
  STDMETHODIMP get_namespaceURI(LONG index, BSTR* uri) override {
    if (!uri) return E_POINTER;
    *uri = nullptr;
    if (index < 0 || static_cast<size_t>(index) >= uris_.size())
      return DomError(E_INVALIDARG, L"The index is outside the collection.");
    return ReturnBstr(uris_[static_cast<size_t>(index)], uri);
  }
  STDMETHODIMP raw_addCollection(IXMLDOMSchemaCollection*) override {
    return DomError(E_NOTIMPL, L"This collection is read-only.");
  }
  STDMETHODIMP get__newEnum(IUnknown** enumerator) override {
    if (enumerator) *enumerator = nullptr;
    return E_NOTIMPL;
  }

 private:
  std::vector<std::wstring> uris_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation

DomDocument::DomDocument() : DomNodeImpl(nullptr, static_cast<xmlNodePtr>(nullptr)) {
  // The base is built with null pointers because the libxml document does not exist yet; the lines
  // below fill them in. The parser set-up comes before the first libxml call.
  XmlParser::Initialize();
  xdoc_ = xmlNewDoc(BAD_CAST "1.0");
  node_ = reinterpret_cast<xmlNodePtr>(xdoc_);
  // Stored as DomNodeBase*, and every reader must cast back to that type first and only then to
  // DomDocument: a void* keeps no type, and the two addresses may differ.
  xdoc_->_private = static_cast<DomNodeBase*>(this);
  doc_ = this;
  VariantInit(&schemas_);
}

DomDocument::~DomDocument() = default;

void DomDocument::Destroy() {
  // Detached trees hang on no document, so xmlFreeDoc would not reach them. FreeTree also moves
  // their namespaces into nsPool_, which is why the pool is emptied after this.
  for (xmlNodePtr root : std::vector<xmlNodePtr>(orphans_.begin(), orphans_.end())) FreeTree(root);
  orphans_.clear();
  xdoc_->_private = nullptr;
  xmlFreeDoc(xdoc_);
  // Last of the libxml data, as nodes freed above may point to these namespaces. The pool holds no
  // namespace that is still declared on an element, since xmlFreeDoc has freed those.
  for (xmlNsPtr ns : nsPool_) {
    ns->next = nullptr;
    xmlFreeNs(ns);
  }
  VariantClear(&schemas_);
  // A document must therefore be made with new and not be touched after this call.
  delete this;
}

// A class factory function in the COM manner: the result is cleared first and aggregation is
// refused.
HRESULT CreateDomDocument(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* doc = new DomDocument();
  HRESULT hr = doc->QueryNode(riid, ppv);
  // A new document starts with one reference. Dropping it leaves the caller's reference from
  // QueryNode, or ends the document if that interface was not found.
  doc->ReleaseNode();
  return hr;
}

namespace {
// The constructor of the one static object registers both class names at program start, with the
// same creation function.
struct Registration {
  Registration() {
    platform::RegisterBuiltinClass(CLSID_DOMDocument30, L"Msxml2.DOMDocument.3.0", nullptr, &CreateDomDocument);
    platform::RegisterBuiltinClass(CLSID_DOMDocument, L"Msxml2.DOMDocument", nullptr, &CreateDomDocument);
  }
} g_registration;
}  // namespace

void* DomDocument::CastMore(REFIID riid) {
  if (riid == __uuidof(IXMLDOMDocument)) return static_cast<IXMLDOMDocument*>(this);
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Wrappers and ownership of nodes

DomNodeBase* DomDocument::Wrap(xmlNodePtr node) {
  // Returns the wrapper with a reference that the caller must release or hand on. A node has one
  // wrapper at a time, found through _private, so asking twice for a node gives the same object.
  if (!node) return nullptr;
  // The document is its own wrapper, so only its count goes up.
  if (node == reinterpret_cast<xmlNodePtr>(xdoc_)) {
    AddRefNode();
    return this;
  }
  if (node->_private) {
    auto* w = static_cast<DomNodeBase*>(node->_private);
    w->AddRefNode();
    return w;
  }
  // A node without a wrapper that belongs to another document is refused, since its wrapper would
  // be tied to the wrong owner.
  if (node->doc != xdoc_) return nullptr;
  return CreateNodeWrapper(this, node);
}

DomNodeBase* DomDocument::WrapNsDecl(xmlNsPtr ns, xmlNodePtr owner) {
  // A declaration is no xmlNode, but xmlNs has a _private field of its own that serves the same
  // purpose. The caller gets a reference here too.
  if (ns->_private) {
    auto* w = static_cast<DomNodeBase*>(ns->_private);
    w->AddRefNode();
    return w;
  }
  return new DomAttribute(this, ns, owner);
}

bool DomDocument::HasWrappers(xmlNodePtr root) const {
  // Stops at the first referenced node: removed subtrees are usually held by their top node.
  std::vector<xmlNodePtr> stack{root};
  while (!stack.empty()) {
    xmlNodePtr n = stack.back();
    stack.pop_back();
    if (n->_private) return true;
    // The same limits as in ForEach: what lies below these nodes is not part of this subtree.
    if (n->type == XML_ENTITY_REF_NODE || n->type == XML_DTD_NODE) continue;
    if (n->type == XML_ELEMENT_NODE) {
      // A namespace declaration may be held as an attribute by a caller, and that keeps its
      // element alive just as a wrapped child does.
      for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
        if (ns->_private) return true;
      for (xmlAttrPtr a = n->properties; a; a = a->next) stack.push_back(reinterpret_cast<xmlNodePtr>(a));
    }
    for (xmlNodePtr c = n->children; c; c = c->next) stack.push_back(c);
  }
  return false;
}

void DomDocument::FreeTree(xmlNodePtr root) {
  ForEach(root, [&](xmlNodePtr n) {
    // These tables are keyed by address. An entry left behind would later apply to an unrelated
    // node that libxml happens to allocate at the same place.
    unresolved_.erase(n);
    types_.erase(n);
    if (n->type == XML_ELEMENT_NODE && n->nsDef) {
      // Nodes elsewhere may still use these namespaces: the document keeps them.
      for (xmlNsPtr ns = n->nsDef; ns;) {
        // Read before the entry is cut loose, as clearing next would otherwise end the loop after
        // the first declaration.
        xmlNsPtr next = ns->next;
        ns->next = nullptr;
        nsPool_.push_back(ns);
        ns = next;
      }
      // Keeps xmlFreeNode from freeing the declarations that now belong to the pool.
      n->nsDef = nullptr;
    }
  });
  xmlFreeNode(root);
}

// The single way to let go of a node that has no parent. If a wrapper points anywhere into the
// subtree, the whole of it is kept as an orphan until WrapperGone or Destroy; otherwise it is
// freed at once and must not be used again.
void DomDocument::Discard(xmlNodePtr node) {
  if (HasWrappers(node))
    orphans_.insert(node);
  else
    FreeTree(node);
}

// Climbs from the node to the top of its tree. Nodes in the document stay; a detached tree goes
// when no wrapper is left in it. The wrapper must have cleared its _private before this call, or
// HasWrappers would still find it.
void DomDocument::WrapperGone(xmlNodePtr node) {
  xmlNodePtr root = node;
  while (root->parent) root = root->parent;
  if (root == reinterpret_cast<xmlNodePtr>(xdoc_)) return;
  auto it = orphans_.find(root);
  // A top node that is not listed as an orphan is still in somebody's hands and is left alone.
  if (it == orphans_.end() || HasWrappers(root)) return;
  orphans_.erase(it);
  FreeTree(root);
}

xmlNsPtr DomDocument::PoolNs(const xmlChar* prefix, const xmlChar* href) {
  if (prefix && xmlStrEqual(prefix, BAD_CAST "xml")) return xmlSearchNs(xdoc_, nullptr, BAD_CAST "xml");
  // The "p" keeps a missing prefix apart from an empty one: prefix a with URI u has the key ("pa",
  // "u"), no prefix has ("", "u").
  std::pair<std::string, std::string> key(prefix ? "p" + Utf8(prefix) : "", Utf8(href));
  auto it = nsIndex_.find(key);
  if (it != nsIndex_.end()) return it->second;
  // Made without an element, the namespace is declared nowhere in the tree. Nodes may point to it,
  // and the pool owns it until the document ends or DeclareNs moves it to an element.
  xmlNsPtr ns = xmlNewNs(nullptr, href ? href : BAD_CAST "", prefix);
  if (!ns) return nullptr;
  nsPool_.push_back(ns);
  nsIndex_[key] = ns;
  return ns;
}

// Unlike PoolNs this makes a new object for each call and does not enter it in nsIndex_, so a
// declaration held as an attribute of its own is not shared with nodes that use the same prefix
// and URI.
xmlNsPtr DomDocument::NewDetachedNs(const xmlChar* prefix, const xmlChar* href) {
  xmlNsPtr ns = xmlNewNs(nullptr, href ? href : BAD_CAST "", prefix);
  if (ns) nsPool_.push_back(ns);
  return ns;
}

// Takes a declaration off its element without freeing it, because nodes may still point to it as
// their namespace. Does nothing when the element does not declare it.
void DomDocument::RetireNs(xmlNodePtr element, xmlNsPtr ns) {
  xmlNsPtr* link = &element->nsDef;
  while (*link && *link != ns) link = &(*link)->next;
  if (!*link) return;
  *link = ns->next;
  ns->next = nullptr;
  nsPool_.push_back(ns);
  // The attribute a caller holds for this declaration lives on, but without an owner element.
  if (ns->_private) static_cast<DomNodeBase*>(ns->_private)->SetNsDecl(ns, nullptr);
}

// The way back from RetireNs and NewDetachedNs: the declaration passes from the pool to the
// element, at the end of its list.
void DomDocument::DeclareNs(xmlNodePtr element, xmlNsPtr ns) {
  auto it = std::find(nsPool_.begin(), nsPool_.end(), ns);
  // It must have one owner only. Left in the pool, it would be freed once with the element and
  // again by Destroy.
  if (it != nsPool_.end()) nsPool_.erase(it);
  // PoolNs must not hand out a namespace whose life now depends on an element. A namespace has at
  // most one entry here, so the search ends with it.
  for (auto i = nsIndex_.begin(); i != nsIndex_.end(); ++i)
    if (i->second == ns) {
      nsIndex_.erase(i);
      break;
    }
  ns->next = nullptr;
  xmlNsPtr* link = &element->nsDef;
  while (*link) link = &(*link)->next;
  *link = ns;
}

XmlSerializer::Options DomDocument::SerializerOptions() const {
  XmlSerializer::Options o;
  // A pointer to the document's own set, so the options must not outlive the document.
  o.unresolved = &unresolved_;
  return o;
}

// ---------------------------------------------------------------------------------------------
// Structure

void DomDocument::Resolve(xmlNodePtr subtree) {
  // Gives nodes made by name alone their namespace once the declarations around them are known.
  // The subtree must be linked into its place first, since the search climbs through the parents.
  // With nothing unresolved the walk is saved.
  if (unresolved_.empty()) return;
  std::vector<xmlNodePtr> pending;
  ForEach(subtree, [&](xmlNodePtr n) {
    if (unresolved_.count(n)) pending.push_back(n);
  });
  for (xmlNodePtr n : pending) {
    std::string name = Utf8(n->name);
    size_t colon = name.find(':');
    std::string prefix = colon == std::string::npos ? std::string() : name.substr(0, colon);
    xmlNsPtr ns = nullptr;
    if (n->type == XML_ELEMENT_NODE) {
      // An element without a prefix takes the default namespace in force at its place.
      ns = xmlSearchNs(xdoc_, n, colon == std::string::npos ? nullptr : BAD_CAST prefix.c_str());
    } else if (n->type == XML_ATTRIBUTE_NODE) {
      // An attribute without a prefix has no namespace, and one without an element has nowhere to
      // look.
      if (colon == std::string::npos || !n->parent) continue;
      ns = xmlSearchNs(xdoc_, n->parent, BAD_CAST prefix.c_str());
    }
    // Not found here: the node keeps its full name and stays in unresolved_, so that a later move
    // or declaration can still settle it.
    if (!ns || !ns->href || !*ns->href) continue;
    // The prefix now comes from the namespace. "p:a" becomes the name "a"; keeping the whole name
    // would make QName give "p:p:a".
    if (colon != std::string::npos) xmlNodeSetName(n, BAD_CAST name.substr(colon + 1).c_str());
    n->ns = ns;
    unresolved_.erase(n);
  }
}

// Moves a subtree and everything recorded about it from another document to this one. It must
// already be out of the other document's tree and orphans.
void DomDocument::Adopt(xmlNodePtr subtree, DomDocument* from) {
  // The namespaces declared inside the subtree travel with it and stay valid.
  std::unordered_set<xmlNsPtr> inside;
  ForEach(subtree, [&](xmlNodePtr n) {
    if (n->type == XML_ELEMENT_NODE)
      for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next) inside.insert(ns);
  });
  std::vector<DomNodeBase*> wrappers;
  ForEach(subtree, [&](xmlNodePtr n) {
    // Any other namespace belongs to the other document and would be left dangling when that ends,
    // so an equal one from this document's pool takes its place.
    if ((n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) && n->ns && !inside.count(n->ns))
      n->ns = PoolNs(n->ns->prefix, n->ns->href);
    // The marks move with the node, as both tables are kept per document and keyed by address.
    if (from->unresolved_.erase(n)) unresolved_.insert(n);
    auto t = from->types_.find(n);
    if (t != from->types_.end()) {
      types_[n] = t->second;
      from->types_.erase(t);
    }
    // Only collected here: the loop still reads the tables of the other document, which must stay
    // alive until it is done.
    if (n->_private) wrappers.push_back(static_cast<DomNodeBase*>(n->_private));
    if (n->type == XML_ELEMENT_NODE)
      for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
        if (ns->_private) wrappers.push_back(static_cast<DomNodeBase*>(ns->_private));
  });
  xmlSetTreeDoc(subtree, xdoc_);
  // Last: this may release the other document for good.
  for (DomNodeBase* w : wrappers) w->SetDocument(this);
}

// Inserts before a given child, or at the end when before is null. Attributes and namespace
// declarations are refused, as they go through SetAttributeNode.
HRESULT DomDocument::InsertChild(xmlNodePtr parent, DomNodeBase* child, xmlNodePtr before) {
  if (child->NsDecl() || child->Type() == XML_ATTRIBUTE_NODE) return WrongTypeFor(XML_ATTRIBUTE_NODE);
  xmlNodePtr c = child->XmlNode();
  if (c->type == XML_DOCUMENT_NODE) return WrongTypeFor(XML_DOCUMENT_NODE);
  DomDocument* from = child->Document();
  if (c->type == XML_DOCUMENT_FRAG_NODE) {
    // The children are listed first because InsertOne unlinks each from the fragment and so
    // changes the chain being walked. Inserting them all before the same node keeps their order.
    std::vector<xmlNodePtr> kids;
    for (xmlNodePtr k = c->children; k; k = k->next) kids.push_back(k);
    for (xmlNodePtr k : kids) {
      HRESULT hr = InsertOne(parent, k, from, before);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  return InsertOne(parent, c, from, before);
}

// Makes all its checks before it changes anything, so a refused node stays where it was.
HRESULT DomDocument::InsertOne(xmlNodePtr parent, xmlNodePtr c, DomDocument* from, xmlNodePtr before) {
  xmlElementType pt = parent->type;
  xmlElementType ct = c->type;
  if (pt == XML_ATTRIBUTE_NODE) {
    if (ct != XML_TEXT_NODE && ct != XML_ENTITY_REF_NODE) return WrongTypeFor(ct);
  } else if (pt == XML_ELEMENT_NODE || pt == XML_DOCUMENT_FRAG_NODE) {
    if (ct == XML_DTD_NODE) return WrongTypeFor(ct);
  } else if (pt == XML_DOCUMENT_NODE) {
    // Text, CDATA and entity references may not stand beside the root element.
    if (ct == XML_TEXT_NODE || ct == XML_CDATA_SECTION_NODE || ct == XML_ENTITY_REF_NODE) return WrongTypeFor(ct);
    for (xmlNodePtr x = parent->children; x; x = x->next) {
      // The node itself does not count as a second one, so the root element can be moved within
      // its own document.
      if (x == c) continue;
      if (ct == XML_ELEMENT_NODE && x->type == XML_ELEMENT_NODE)
        return DomError(E_FAIL, L"Only one top level element is allowed in an XML document.");
      if (ct == XML_DTD_NODE && x->type == XML_DTD_NODE)
        return DomError(E_FAIL, L"Only one document type is allowed in an XML document.");
    }
  } else {
    return WrongTypeFor(pt);
  }
  // Climbs from the new parent to the top. Meeting the node on the way means that it would end up
  // inside itself and the tree would become a ring.
  for (xmlNodePtr x = parent; x; x = x->parent)
    if (x == c) return DomError(E_FAIL, L"Inserting a Node or its ancestor under itself is not allowed.");
  // The node is about to be unlinked and cannot mark its own place; its next sibling marks the
  // same spot.
  if (before == c) before = c->next;

  if (c->parent)
    xmlUnlinkNode(c);
  else
    from->orphans_.erase(c);
  if (from != this) Adopt(c, from);  // `from` may be gone after this
  Link(parent, c, before);
  // libxml finds the document type through this pointer, which Link does not set and xmlUnlinkNode
  // clears when the type is moved.
  if (ct == XML_DTD_NODE && pt == XML_DOCUMENT_NODE) xdoc_->intSubset = reinterpret_cast<xmlDtdPtr>(c);
  // Only now can the search for prefixes climb from the node into its new surroundings.
  Resolve(c);
  return S_OK;
}

// The caller still holds the child through its wrapper, so Discard keeps it as an orphan that can
// be inserted again.
HRESULT DomDocument::RemoveChildNode(xmlNodePtr parent, DomNodeBase* child) {
  xmlNodePtr c = child->XmlNode();
  if (!c || c->parent != parent) return DomError(E_INVALIDARG, L"The parameter Node is not a child of this Node.");
  xmlUnlinkNode(c);
  Discard(c);
  return S_OK;
}

void DomDocument::SetAttributeText(xmlAttrPtr attribute, const std::string& utf8) {
  xmlNodePtr a = reinterpret_cast<xmlNodePtr>(attribute);
  // Each old child goes through Discard, as a caller may hold a wrapper of the attribute's text.
  while (a->children) {
    xmlNodePtr c = a->children;
    xmlUnlinkNode(c);
    Discard(c);
  }
  // An empty value is an attribute without children rather than one with an empty text node.
  if (!utf8.empty()) {
    xmlNodePtr t = xmlNewDocText(xdoc_, BAD_CAST utf8.c_str());
    Link(a, t, nullptr);
  }
}

HRESULT DomDocument::ReplaceChildrenByText(xmlNodePtr node, const std::string& utf8) {
  if (node->type == XML_ATTRIBUTE_NODE) {
    SetAttributeText(reinterpret_cast<xmlAttrPtr>(node), utf8);
    return S_OK;
  }
  while (node->children) {
    xmlNodePtr c = node->children;
    xmlUnlinkNode(c);
    Discard(c);
  }
  if (!utf8.empty()) Link(node, xmlNewDocText(xdoc_, BAD_CAST utf8.c_str()), nullptr);
  return S_OK;
}

// On success old receives the attribute that was replaced, with a reference for the caller, or
// null. Namespace declarations and ordinary attributes take separate paths, since libxml keeps
// them in separate lists.
HRESULT DomDocument::SetAttributeNode(xmlNodePtr element, DomNodeBase* attribute, DomNodeBase** old) {
  *old = nullptr;
  if (xmlNsPtr ns = attribute->NsDecl()) {
    // Setting an attribute on the element that already has it changes nothing.
    if (attribute->NsOwner() == element) return S_OK;
    if (attribute->NsOwner())
      return DomError(E_FAIL, L"The attribute is already an attribute of another element.");
    // Checked before the old declaration is retired, so a refusal leaves the element unchanged.
    if (DeclarationConflicts(element, unresolved_, ns->prefix, Utf8(ns->href))) return ConflictError();
    for (xmlNsPtr x = element->nsDef; x; x = x->next) {
      // An element declares a prefix once, so the search ends here. It also has to: RetireNs
      // clears x->next.
      if (xmlStrEqual(x->prefix, ns->prefix)) {
        *old = WrapNsDecl(x, element);
        // Comes after the wrapper is made, so that the wrapper learns it has lost its owner.
        RetireNs(element, x);
        break;
      }
    }
    // A free declaration of this document is put on the element itself. One from another document
    // belongs to that document's pool, so the element gets a copy and the wrapper is pointed to
    // it.
    if (attribute->Document() == this && std::find(nsPool_.begin(), nsPool_.end(), ns) != nsPool_.end()) {
      DeclareNs(element, ns);
      attribute->SetNsDecl(ns, element);
    } else {
      xmlNsPtr copy = xmlNewNs(element, ns->href, ns->prefix);
      if (!copy) return E_OUTOFMEMORY;
      attribute->SetNsDecl(copy, element);
      attribute->SetDocument(this);
    }
    // Elements and attributes below may have been waiting for this prefix.
    Resolve(element);
    return S_OK;
  }

  xmlNodePtr a = attribute->XmlNode();
  if (a->parent == element) return S_OK;
  if (a->parent)
    return DomError(E_FAIL,
                    L"The Attribute node cannot be inserted because it is already an attribute of another element.");
  DomDocument* from = attribute->Document();
  // The element is about to own the attribute, so it leaves the orphans before Adopt, after which
  // the other document may be gone.
  from->orphans_.erase(a);
  if (from != this) Adopt(a, from);
  LinkAttribute(element, reinterpret_cast<xmlAttrPtr>(a), nullptr);
  // Comes before the search for duplicates, because names can be matched by URI only once the
  // attribute has its namespace.
  Resolve(a);
  // The new attribute takes the place of one with the same name.
  xmlAttrPtr first = nullptr;
  for (xmlAttrPtr x = element->properties; x; x = x->next)
    if (x != reinterpret_cast<xmlAttrPtr>(a) && SameAttributeName(reinterpret_cast<xmlNodePtr>(x), a)) {
      first = x;
      break;
    }
  // The attribute was appended at first; with a duplicate found it moves to that one's position,
  // so a replaced value keeps its place in the order.
  if (first) {
    xmlUnlinkNode(a);
    LinkAttribute(element, reinterpret_cast<xmlAttrPtr>(a), first);
    for (xmlAttrPtr x = element->properties; x;) {
      xmlAttrPtr next = x->next;
      if (x != reinterpret_cast<xmlAttrPtr>(a) && SameAttributeName(reinterpret_cast<xmlNodePtr>(x), a)) {
        // Wrapped before it is discarded: the wrapper makes Discard keep the attribute for the
        // caller instead of freeing it.
        DomNodeBase* w = Wrap(reinterpret_cast<xmlNodePtr>(x));
        xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(x));
        Discard(reinterpret_cast<xmlNodePtr>(x));
        // The first one replaced is handed to the caller. For a further one the reference is
        // dropped.
        if (!*old)
          *old = w;
        else if (w)
          w->ReleaseNode();
      }
      x = next;
    }
  }
  return S_OK;
}

HRESULT DomDocument::RemoveAttributeNode(xmlNodePtr element, DomNodeBase* attribute) {
  if (xmlNsPtr ns = attribute->NsDecl()) {
    if (attribute->NsOwner() != element)
      return DomError(E_INVALIDARG, L"The attribute is not an attribute of this element.");
    // The declaration moves to the pool, and nodes that use it keep their namespace.
    RetireNs(element, ns);
    return S_OK;
  }
  xmlNodePtr a = attribute->XmlNode();
  if (!a || a->parent != element) return DomError(E_INVALIDARG, L"The attribute is not an attribute of this element.");
  xmlUnlinkNode(a);
  Discard(a);
  return S_OK;
}

// Sets an attribute from its name and text. "xmlns" and "xmlns:p" add or change a declaration; for
// another name the attribute is changed in place or created.
HRESULT DomDocument::SetAttributeByName(xmlNodePtr element, const std::wstring& name, const std::wstring& value) {
  if (!IsQualifiedName(name)) return BadName(name);
  std::string utf8;
  if (!ToUtf8Strict(value, utf8)) return BadValue();
  if (IsXmlnsName(name)) {
    // "xmlns:p" gives the prefix "p" from position 6 on; plain "xmlns" has 5 characters and gives
    // an empty prefix, the default namespace.
    std::string prefix = name.size() > 5 ? ToUtf8Lenient(name.substr(6)) : std::string();
    if (prefix == "xml" || prefix == "xmlns") return DomError(E_FAIL, L"The prefix '" + name.substr(6) + L"' is reserved.");
    const xmlChar* p = prefix.empty() ? nullptr : BAD_CAST prefix.c_str();
    if (DeclarationConflicts(element, unresolved_, p, utf8)) return ConflictError();
    for (xmlNsPtr x = element->nsDef; x; x = x->next) {
      if (xmlStrEqual(x->prefix, p)) {
        // The same URI again changes nothing, which also spares a wrapper of the declaration from
        // losing its owner.
        if (Utf8(x->href) == utf8) return S_OK;
        // The old declaration is not edited, because nodes further down may point to it and would
        // silently change their namespace.
        RetireNs(element, x);
        break;
      }
    }
    if (!xmlNewNs(element, BAD_CAST utf8.c_str(), p)) return E_OUTOFMEMORY;
    Resolve(element);
    return S_OK;
  }
  // An existing attribute keeps its node and its wrappers; only its text is exchanged.
  auto item = DomNamedNodeMap::FindByName(element, name);
  if (item.second) {
    SetAttributeText(item.second, utf8);
    return S_OK;
  }
  std::string qname = ToUtf8Lenient(name);
  xmlAttrPtr a = xmlNewDocProp(xdoc_, BAD_CAST qname.c_str(), nullptr);
  if (!a) return E_OUTOFMEMORY;
  LinkAttribute(element, a, nullptr);
  SetAttributeText(a, utf8);
  // Only a prefix calls for a search. It must follow the linking, since Resolve skips an attribute
  // that has no element.
  if (qname.find(':') != std::string::npos) {
    unresolved_.insert(reinterpret_cast<xmlNodePtr>(a));
    Resolve(reinterpret_cast<xmlNodePtr>(a));
  }
  return S_OK;
}

// Copies a node, of this or another document, into a node of this one without parent or wrapper.
// The caller must link it or discard it. Kinds that cannot be copied alone, such as a document,
// give null.
xmlNodePtr DomDocument::CopyNode(xmlNodePtr node, bool deep) {
  // The source's tables are needed for the marks of its nodes. A libxml document without a
  // DomDocument behind it has none, and this document stands in.
  DomDocument* source = node->doc && node->doc->_private
                            ? static_cast<DomDocument*>(static_cast<DomNodeBase*>(node->doc->_private))
                            : this;
  std::unordered_map<xmlNsPtr, xmlNsPtr> nsMap;
  auto mapNs = [&](xmlNsPtr ns) -> xmlNsPtr {
    if (!ns) return nullptr;
    // First choice is the copy of a declaration made within this subtree, so that the copied nodes
    // use the copied declarations and do not depend on the original.
    auto it = nsMap.find(ns);
    if (it != nsMap.end()) return it->second;
    if (source == this) return ns;  // owned by this document, valid as long as it lives
    // A namespace of another document must not be pointed to, as it ends with that document.
    return PoolNs(ns->prefix, ns->href);
  };
  auto flags = [&](xmlNodePtr from, xmlNodePtr to) {
    // An unresolved original gives an unresolved copy, which finds its namespace where it is
    // inserted.
    if (source->unresolved_.count(from)) unresolved_.insert(to);
    auto t = source->types_.find(from);
    if (t != source->types_.end()) types_[to] = t->second;
  };
  auto copyAttr = [&](xmlAttrPtr a) -> xmlAttrPtr {
    xmlAttrPtr c = xmlNewDocProp(xdoc_, a->name, nullptr);
    if (!c) return nullptr;
    c->ns = mapNs(a->ns);
    // Several text nodes of a value are joined: "a" and "b" become one text "ab".
    std::string value;
    for (xmlNodePtr t = a->children; t; t = t->next)
      if (t->type == XML_TEXT_NODE && t->content) value += reinterpret_cast<const char*>(t->content);
    if (!value.empty()) Link(reinterpret_cast<xmlNodePtr>(c), xmlNewDocText(xdoc_, BAD_CAST value.c_str()), nullptr);
    flags(reinterpret_cast<xmlNodePtr>(a), reinterpret_cast<xmlNodePtr>(c));
    return c;
  };
  std::function<xmlNodePtr(xmlNodePtr, bool)> copy = [&](xmlNodePtr n, bool withChildren) -> xmlNodePtr {
    xmlNodePtr c = nullptr;
    switch (n->type) {
      case XML_ELEMENT_NODE: {
        c = xmlNewDocNode(xdoc_, nullptr, n->name, nullptr);
        // The declarations come first, since the element's own namespace and those of its
        // attributes are looked up in nsMap right after.
        for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next) {
          xmlNsPtr d = xmlNewNs(c, ns->href, ns->prefix);
          if (d) nsMap[ns] = d;
        }
        c->ns = mapNs(n->ns);
        // Attributes belong to the element and are copied even when its children are not.
        for (xmlAttrPtr a = n->properties; a; a = a->next) {
          xmlAttrPtr ca = copyAttr(a);
          if (ca) LinkAttribute(c, ca, nullptr);
        }
        break;
      }
      case XML_ATTRIBUTE_NODE:
        return reinterpret_cast<xmlNodePtr>(copyAttr(reinterpret_cast<xmlAttrPtr>(n)));
      case XML_TEXT_NODE:
        c = xmlNewDocText(xdoc_, n->content);
        break;
      case XML_CDATA_SECTION_NODE:
        c = xmlNewCDataBlock(xdoc_, n->content, n->content ? xmlStrlen(n->content) : 0);
        break;
      case XML_COMMENT_NODE:
        c = xmlNewDocComment(xdoc_, n->content);
        break;
      case XML_PI_NODE:
        c = xmlNewDocPI(xdoc_, n->name, n->content);
        break;
      case XML_ENTITY_REF_NODE:
        c = xmlNewReference(xdoc_, n->name);
        // xmlNewReference sets the child pointer to the entity's declaration if there is one.
        // Linking copies below it would write into the document type.
        withChildren = false;
        break;
      case XML_DOCUMENT_FRAG_NODE:
        c = xmlNewDocFragment(xdoc_);
        break;
      case XML_DTD_NODE:
        c = reinterpret_cast<xmlNodePtr>(xmlCopyDtd(reinterpret_cast<xmlDtdPtr>(n)));
        // xmlCopyDtd makes a document type that belongs to no document yet.
        if (c) xmlSetTreeDoc(c, xdoc_);
        return c;
      default:
        return nullptr;
    }
    if (!c) return nullptr;
    c->_private = nullptr;
    flags(n, c);
    // Linked one by one with Link, so neighbouring text nodes stay separate as in the original.
    if (withChildren)
      for (xmlNodePtr k = n->children; k; k = k->next)
        if (xmlNodePtr ck = copy(k, true)) Link(c, ck, nullptr);
    return c;
  };
  return copy(node, deep);
}

// Replaces the whole content by a copy. The other document must not be this one, because the
// content is cleared before anything is read.
HRESULT DomDocument::CopyContentFrom(DomDocument* other) {
  ClearContent();
  for (xmlNodePtr c = other->xdoc_->children; c; c = c->next) {
    xmlNodePtr copy = CopyNode(c, true);
    if (!copy) continue;
    Link(reinterpret_cast<xmlNodePtr>(xdoc_), copy, nullptr);
    // Link does not know about document types, so the pointer is set by hand.
    if (copy->type == XML_DTD_NODE) xdoc_->intSubset = reinterpret_cast<xmlDtdPtr>(copy);
  }
  return S_OK;
}

// The clone gets settings of this document and, when deep, a copy of its content; otherwise it is
// empty. The caller receives the reference that a new document starts with.
HRESULT DomDocument::CloneDocument(bool deep, IXMLDOMNode** clone) {
  auto* d = new DomDocument();
  d->async_ = async_;
  d->validateOnParse_ = validateOnParse_;
  d->resolveExternals_ = resolveExternals_;
  d->preserveWhiteSpace_ = preserveWhiteSpace_;
  d->selectionNamespaces_ = selectionNamespaces_;
  d->serverHttpRequest_ = serverHttpRequest_;
  d->prohibitDtd_ = prohibitDtd_;
  d->maxElementDepth_ = maxElementDepth_;
  // The collection itself is shared: both documents hold a reference to the same object.
  VariantCopy(&d->schemas_, &schemas_);
  if (deep) d->CopyContentFrom(this);
  *clone = static_cast<IXMLDOMDocument2*>(d);
  return S_OK;
}

// Takes out the top nodes one at a time. Parts that callers still hold live on as orphans, the
// rest is freed.
void DomDocument::ClearContent() {
  while (xdoc_->children) {
    xmlNodePtr c = xdoc_->children;
    xmlUnlinkNode(c);
    Discard(c);
  }
  xdoc_->intSubset = nullptr;
}

// Moves the nodes of a freshly parsed document into this one without copying them. It owns parsed
// from here on and frees the emptied shell, so the caller must not use it again.
void DomDocument::TakeContent(xmlDocPtr parsed) {
  ClearContent();
  for (xmlNodePtr c = parsed->children; c;) {
    // Remembered before unlinking, which clears the link to the next node.
    xmlNodePtr next = c->next;
    xmlUnlinkNode(c);
    xmlSetTreeDoc(c, xdoc_);
    Link(reinterpret_cast<xmlNodePtr>(xdoc_), c, nullptr);
    if (c->type == XML_DTD_NODE) xdoc_->intSubset = reinterpret_cast<xmlDtdPtr>(c);
    c = next;
  }
  if (parsed->oldNs) {  // the "xml" namespace of xml:lang and the like
    // Attributes that were just moved still point to this namespace. The pool takes it over, and
    // the pointer is cleared so that xmlFreeDoc does not free it as well.
    nsPool_.push_back(parsed->oldNs);
    parsed->oldNs = nullptr;
  }
  xmlFreeDoc(parsed);
}

// ---------------------------------------------------------------------------------------------
// IXMLDOMDocument

STDMETHODIMP DomDocument::get_doctype(IXMLDOMDocumentType** documentType) {
  if (!documentType) return E_POINTER;
  *documentType = nullptr;
  xmlNodePtr dtd = reinterpret_cast<xmlNodePtr>(xdoc_->intSubset);
  // A missing document type is no error: the caller gets null and S_FALSE.
  if (!dtd) return S_FALSE;
  return WrapAs(dtd, documentType);
}

STDMETHODIMP DomDocument::get_implementation(IXMLDOMImplementation** impl) {
  if (!impl) return E_POINTER;
  *impl = new DomImplementation();
  return S_OK;
}

STDMETHODIMP DomDocument::get_documentElement(IXMLDOMElement** element) {
  if (!element) return E_POINTER;
  *element = nullptr;
  xmlNodePtr root = xmlDocGetRootElement(xdoc_);
  if (!root) return S_FALSE;
  return WrapAs(root, element);
}

// Replaces the root element, or sets the first one. Setting the present root again does nothing.
STDMETHODIMP DomDocument::putref_documentElement(IXMLDOMElement* element) {
  DomNodeBase* e = DomNodeBase::From(element);
  if (!e || e->Type() != XML_ELEMENT_NODE) return DomError(E_INVALIDARG, L"The node is not an element.");
  xmlNodePtr root = xmlDocGetRootElement(xdoc_);
  if (root == e->XmlNode()) return S_OK;
  xmlNodePtr before = nullptr;
  if (root) {
    // The node behind the old root marks the place for the new one, so comments and instructions
    // around it keep their order.
    before = root->next;
    // The old root has to go first, since InsertOne refuses a second top element.
    xmlUnlinkNode(root);
    Discard(root);
  }
  return InsertChild(reinterpret_cast<xmlNodePtr>(xdoc_), e, before);
}

// Makes an element that is not yet in the tree. Its name is kept whole, prefix included, and the
// namespace is found when the element is inserted.
STDMETHODIMP DomDocument::raw_createElement(BSTR tagName, IXMLDOMElement** element) {
  if (!element) return E_POINTER;
  *element = nullptr;
  std::wstring name = platform::BstrToWString(tagName);
  if (!IsQualifiedName(name)) return BadName(name);
  std::string utf8 = ToUtf8Lenient(name);
  xmlNodePtr e = xmlNewDocNode(xdoc_, nullptr, BAD_CAST utf8.c_str(), nullptr);
  if (!e) return E_OUTOFMEMORY;
  // Marked before Discard, so that a node which is freed there also loses its mark.
  unresolved_.insert(e);
  HRESULT hr = WrapAs(e, element);
  // With a wrapper the element becomes an orphan, owned by the document until it is inserted or
  // its last wrapper goes. If no wrapper could be made, it is freed here. The other creation
  // methods end the same way.
  Discard(e);
  return hr;
}

STDMETHODIMP DomDocument::raw_createDocumentFragment(IXMLDOMDocumentFragment** fragment) {
  if (!fragment) return E_POINTER;
  *fragment = nullptr;
  xmlNodePtr f = xmlNewDocFragment(xdoc_);
  if (!f) return E_OUTOFMEMORY;
  HRESULT hr = WrapAs(f, fragment);
  Discard(f);
  return hr;
}

STDMETHODIMP DomDocument::raw_createTextNode(BSTR data, IXMLDOMText** text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  std::string utf8;
  // The strict conversion refuses characters that XML does not allow, so that they cannot reach
  // the tree and spoil the saved document.
  if (!ToUtf8Strict(platform::BstrToWString(data), utf8)) return BadValue();
  xmlNodePtr t = xmlNewDocTextLen(xdoc_, BAD_CAST utf8.c_str(), static_cast<int>(utf8.size()));
  if (!t) return E_OUTOFMEMORY;
  HRESULT hr = WrapAs(t, text);
  Discard(t);
  return hr;
}

STDMETHODIMP DomDocument::raw_createComment(BSTR data, IXMLDOMComment** comment) {
  if (!comment) return E_POINTER;
  *comment = nullptr;
  std::string utf8;
  if (!ToUtf8Strict(platform::BstrToWString(data), utf8)) return BadValue();
  // A comment cannot escape these. Text ending in "-" would be written as "--->", which is not
  // well-formed.
  if (utf8.find("--") != std::string::npos || (!utf8.empty() && utf8.back() == '-'))
    return DomError(E_INVALIDARG, L"A comment may not contain '--' or end with '-'.");
  xmlNodePtr c = xmlNewDocComment(xdoc_, BAD_CAST utf8.c_str());
  if (!c) return E_OUTOFMEMORY;
  HRESULT hr = WrapAs(c, comment);
  Discard(c);
  return hr;
}

STDMETHODIMP DomDocument::raw_createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) {
  if (!cdata) return E_POINTER;
  *cdata = nullptr;
  std::string utf8;
  if (!ToUtf8Strict(platform::BstrToWString(data), utf8)) return BadValue();
  xmlNodePtr c = xmlNewCDataBlock(xdoc_, BAD_CAST utf8.c_str(), static_cast<int>(utf8.size()));
  if (!c) return E_OUTOFMEMORY;
  HRESULT hr = WrapAs(c, cdata);
  Discard(c);
  return hr;
}

STDMETHODIMP DomDocument::raw_createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) {
  if (!pi) return E_POINTER;
  *pi = nullptr;
  std::wstring t = platform::BstrToWString(target);
  if (!IsXmlName(t)) return BadName(t);
  std::string utf8;
  if (!ToUtf8Strict(platform::BstrToWString(data), utf8)) return BadValue();
  // The first "?>" would end the instruction when the document is read again.
  if (utf8.find("?>") != std::string::npos)
    return DomError(E_INVALIDARG, L"A processing instruction may not contain '?>'.");
  std::string target8 = ToUtf8Lenient(t);
  xmlNodePtr p = xmlNewDocPI(xdoc_, BAD_CAST target8.c_str(), BAD_CAST utf8.c_str());
  if (!p) return E_OUTOFMEMORY;
  HRESULT hr = WrapAs(p, pi);
  Discard(p);
  return hr;
}

STDMETHODIMP DomDocument::raw_createAttribute(BSTR name, IXMLDOMAttribute** attribute) {
  if (!attribute) return E_POINTER;
  *attribute = nullptr;
  std::wstring n = platform::BstrToWString(name);
  if (!IsQualifiedName(n)) return BadName(n);
  // A declaration made as an attribute starts with an empty URI and no owner element. The pool
  // owns it until SetAttributeNode puts it on an element.
  if (IsXmlnsName(n)) {
    std::string prefix = n.size() > 5 ? ToUtf8Lenient(n.substr(6)) : std::string();
    xmlNsPtr ns = NewDetachedNs(prefix.empty() ? nullptr : BAD_CAST prefix.c_str(), BAD_CAST "");
    // xmlNewNs returns null for the prefix "xml" when the URI is not the one reserved for it.
    if (!ns) return DomError(E_FAIL, L"The prefix '" + n.substr(6) + L"' is reserved.");
    DomNodeBase* w = WrapNsDecl(ns, nullptr);
    HRESULT hr = w->QueryNode(__uuidof(IXMLDOMAttribute), reinterpret_cast<void**>(attribute));
    w->ReleaseNode();
    return hr;
  }
  std::string utf8 = ToUtf8Lenient(n);
  xmlAttrPtr a = xmlNewDocProp(xdoc_, BAD_CAST utf8.c_str(), nullptr);
  if (!a) return E_OUTOFMEMORY;
  xmlNodePtr an = reinterpret_cast<xmlNodePtr>(a);
  // Without a prefix there is no namespace to wait for, so only prefixed names are marked.
  if (utf8.find(':') != std::string::npos) unresolved_.insert(an);
  HRESULT hr = WrapAs(an, attribute);
  Discard(an);
  return hr;
}

STDMETHODIMP DomDocument::raw_createEntityReference(BSTR name, IXMLDOMEntityReference** entityRef) {
  if (!entityRef) return E_POINTER;
  *entityRef = nullptr;
  std::wstring n = platform::BstrToWString(name);
  if (!IsXmlName(n)) return BadName(n);
  std::string utf8 = ToUtf8Lenient(n);
  xmlNodePtr r = xmlNewReference(xdoc_, BAD_CAST utf8.c_str());
  if (!r) return E_OUTOFMEMORY;
  HRESULT hr = WrapAs(r, entityRef);
  Discard(r);
  return hr;
}

STDMETHODIMP DomDocument::raw_getElementsByTagName(BSTR tagName, IXMLDOMNodeList** list) {
  if (!list) return E_POINTER;
  *list = new DomNodeList(ElementsByTagName(this, reinterpret_cast<xmlNodePtr>(xdoc_), platform::BstrToWString(tagName)));
  return S_OK;
}

STDMETHODIMP DomDocument::raw_createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  // The type may come as a name or as a number. A name is compared in lower case only, so an
  // unknown one, the text "1" included, leaves NODE_INVALID and ends in the default case.
  LONG kind = NODE_INVALID;
  if (type.vt == VT_BSTR) {
    std::wstring t = platform::BstrToWString(type.bstrVal);
    static const std::pair<const wchar_t*, DOMNodeType> names[] = {
        {L"element", NODE_ELEMENT},       {L"attribute", NODE_ATTRIBUTE},
        {L"text", NODE_TEXT},             {L"cdatasection", NODE_CDATA_SECTION},
        {L"entityreference", NODE_ENTITY_REFERENCE}, {L"processinginstruction", NODE_PROCESSING_INSTRUCTION},
        {L"comment", NODE_COMMENT},       {L"documentfragment", NODE_DOCUMENT_FRAGMENT}};
    for (const auto& [text, value] : names)
      if (t == text) kind = value;
  } else {
    VARIANT v;
    VariantInit(&v);
    if (FAILED(VariantChangeType(&v, &type, 0, VT_I4))) return DomError(E_INVALIDARG, L"Unknown node type.");
    kind = v.lVal;
  }
  std::wstring n = platform::BstrToWString(name);
  std::wstring uri = platform::BstrToWString(namespaceURI);
  BSTR empty = nullptr;
  auto as = [&](auto* created, HRESULT hr) {
    if (SUCCEEDED(hr) && created) {
      hr = created->QueryInterface(__uuidof(IXMLDOMNode), reinterpret_cast<void**>(node));
      created->Release();
    }
    return hr;
  };
  switch (kind) {
    case NODE_ELEMENT: {
      if (uri.empty()) {
        IXMLDOMElement* e = nullptr;
        return as(e, raw_createElement(name, &e));
      }
      if (!IsQualifiedName(n)) return BadName(n);
      std::string q = ToUtf8Lenient(n), u = ToUtf8Lenient(uri);
      size_t colon = q.find(':');
      std::string prefix = colon == std::string::npos ? std::string() : q.substr(0, colon);
      std::string local = colon == std::string::npos ? q : q.substr(colon + 1);
      // The URI is given, so the element is resolved from the start: "p:a" is split into prefix
      // "p" and local name "a". No element declares the namespace yet, so it comes from the pool.
      xmlNsPtr ns = PoolNs(prefix.empty() ? nullptr : BAD_CAST prefix.c_str(), BAD_CAST u.c_str());
      xmlNodePtr e = xmlNewDocNode(xdoc_, ns, BAD_CAST local.c_str(), nullptr);
      if (!e) return E_OUTOFMEMORY;
      HRESULT hr = WrapAs(e, node);
      Discard(e);
      return hr;
    }
    case NODE_ATTRIBUTE: {
      // A declaration is made by its name alone, whatever URI comes with it.
      if (uri.empty() || IsXmlnsName(n)) {
        IXMLDOMAttribute* a = nullptr;
        return as(a, raw_createAttribute(name, &a));
      }
      if (!IsQualifiedName(n)) return BadName(n);
      std::string q = ToUtf8Lenient(n), u = ToUtf8Lenient(uri);
      size_t colon = q.find(':');
      std::string prefix = colon == std::string::npos ? std::string() : q.substr(0, colon);
      std::string local = colon == std::string::npos ? q : q.substr(colon + 1);
      xmlAttrPtr a = xmlNewDocProp(xdoc_, BAD_CAST local.c_str(), nullptr);
      if (!a) return E_OUTOFMEMORY;
      // Set directly, so the attribute is not marked as unresolved and keeps this URI wherever it
      // is inserted.
      a->ns = PoolNs(prefix.empty() ? nullptr : BAD_CAST prefix.c_str(), BAD_CAST u.c_str());
      HRESULT hr = WrapAs(reinterpret_cast<xmlNodePtr>(a), node);
      Discard(reinterpret_cast<xmlNodePtr>(a));
      return hr;
    }
    case NODE_TEXT: {
      IXMLDOMText* t = nullptr;
      return as(t, raw_createTextNode(empty, &t));
    }
    case NODE_CDATA_SECTION: {
      IXMLDOMCDATASection* c = nullptr;
      return as(c, raw_createCDATASection(empty, &c));
    }
    case NODE_COMMENT: {
      IXMLDOMComment* c = nullptr;
      return as(c, raw_createComment(empty, &c));
    }
    case NODE_PROCESSING_INSTRUCTION: {
      IXMLDOMProcessingInstruction* p = nullptr;
      return as(p, raw_createProcessingInstruction(name, empty, &p));
    }
    case NODE_DOCUMENT_FRAGMENT: {
      IXMLDOMDocumentFragment* f = nullptr;
      return as(f, raw_createDocumentFragment(&f));
    }
    case NODE_ENTITY_REFERENCE: {
      IXMLDOMEntityReference* r = nullptr;
      return as(r, raw_createEntityReference(name, &r));
    }
    default:
      return DomError(E_INVALIDARG, L"This node type cannot be created.");
  }
}

STDMETHODIMP DomDocument::raw_nodeFromID(BSTR id, IXMLDOMNode** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  std::string utf8 = ToUtf8Lenient(platform::BstrToWString(id));
  xmlAttrPtr a = xmlGetID(xdoc_, BAD_CAST utf8.c_str());
  // libxml finds the attribute that holds the ID; the result is the element that carries it.
  // S_FALSE with a null node means that nothing was found.
  if (!a || !a->parent) return S_FALSE;
  DomNodeBase* w = Wrap(a->parent);
  if (!w) return S_FALSE;
  *node = w->Node();
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IXMLDOMDocument2

STDMETHODIMP DomDocument::get_namespaces(IXMLDOMSchemaCollection** namespaces) {
  if (!namespaces) return E_POINTER;
  std::vector<std::wstring> uris;
  auto add = [&](const xmlChar* href) {
    // An empty URI undeclares the default namespace and is no namespace to list.
    if (!href || !*href) return;
    std::wstring u = FromXmlChar(href);
    // Keeps the first occurrence only, so a URI bound to two prefixes is listed once.
    if (std::find(uris.begin(), uris.end(), u) == uris.end()) uris.push_back(u);
  };
  std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr n) {
    for (xmlNodePtr c = n->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      // Declared namespaces come before used ones. Both are needed, because a node made with a URI
      // can use a pool namespace that no element declares.
      for (xmlNsPtr ns = c->nsDef; ns; ns = ns->next) add(ns->href);
      if (c->ns) add(c->ns->href);
      for (xmlAttrPtr a = c->properties; a; a = a->next)
        if (a->ns && !(a->ns->prefix && xmlStrEqual(a->ns->prefix, BAD_CAST "xml"))) add(a->ns->href);
      walk(c);
    }
  };
  walk(reinterpret_cast<xmlNodePtr>(xdoc_));
  *namespaces = new DomNamespaceCollection(std::move(uris));
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Access for the rest of the platform

xmlNodePtr XmlNodeOf(IUnknown* domNode) {
  // The pointer is lent: it stays under the document's ownership, and the caller must not free it.
  // An object that is no node of this implementation gives null.
  DomNodeBase* n = DomNodeBase::From(domNode);
  return n ? n->XmlNode() : nullptr;
}

xmlDocPtr XmlDocOf(IUnknown* domNode) {
  DomNodeBase* n = DomNodeBase::From(domNode);
  return n ? n->Document()->XmlDoc() : nullptr;
}

TypeAnnotations* TypeAnnotationsOf(IUnknown* domNode) {
  DomNodeBase* n = DomNodeBase::From(domNode);
  // Points at the document's own table, so changes made through it take effect in the document.
  return n ? &n->Document()->Types() : nullptr;
}

IXMLDOMNode* DomNodeOf(xmlNodePtr node) {
  // Finds the DomDocument through the libxml document. One that has none behind it, or whose
  // DomDocument is being destroyed, has a null _private and gives null.
  if (!node || !node->doc || !node->doc->_private) return nullptr;
  auto* doc = static_cast<DomDocument*>(static_cast<DomNodeBase*>(node->doc->_private));
  DomNodeBase* w = doc->Wrap(node);
  // Hands the reference from Wrap to the caller, who must release it.
  return w ? w->Node() : nullptr;
}


}  // namespace platform::xml
