/*
 * Presents the namespace declarations and attributes of one element as a single MSXML named node
 * map. Lookups produce a pair with one half set, Wrap turns that pair into a wrapper with a new
 * reference, and Out or Remove passes the reference on to the caller. Nothing is cached except the
 * element and the iteration position, so each call reads the element's lists afresh. A map without
 * an element answers reads with nothing and refuses changes.
 */
#include "platform/xml/DomNamedNodeMap.h"

#include "platform/xml/DomDocument.h"
#include "platform/xml/XmlChars.h"

namespace platform::xml {
namespace {

// The namespace that declarations themselves belong to; FindQualified matches them under this URI.
const wchar_t kXmlnsUri[] = L"http://www.w3.org/2000/xmlns/";

std::wstring AttrQName(xmlAttrPtr a) {
  std::wstring name = FromXmlChar(a->name);
  if (a->ns && a->ns->prefix) return FromXmlChar(a->ns->prefix) + L":" + name;
  return name;
}

std::wstring AttrLocalName(xmlAttrPtr a) {
  std::wstring name = FromXmlChar(a->name);
  // With a namespace record the stored name is already local. Without one a prefix may still be
  // part of the name, so "p:a" gives "a".
  if (a->ns) return name;
  size_t colon = name.find(L':');
  return colon == std::wstring::npos ? name : name.substr(colon + 1);
}

HRESULT Out(DomNodeBase* w, IXMLDOMNode** item) {
  if (!w) return S_FALSE;
  *item = w->Node();
  return S_OK;
}

// Removes the attribute w (a new reference, may be null) from element; *item (when asked for)
// takes over the reference.
HRESULT Remove(DomNodeBase* element, DomNodeBase* w, IXMLDOMNode** item) {
  if (!w) return S_FALSE;
  HRESULT hr = element->Document()->RemoveAttributeNode(element->XmlNode(), w);
  // Without a taker for the removed attribute, the reference has to be dropped here.
  if (FAILED(hr) || !item) {
    w->ReleaseNode();
    return hr;
  }
  *item = w->Node();
  return S_OK;
}

}  // namespace

DomNamedNodeMap::DomNamedNodeMap(DomNodeBase* element) : element_(element) {
  // Keeps the element alive while the map exists, and with it the document, to which the wrapper
  // holds a reference.
  if (element_) element_->AddRefNode();
}

DomNamedNodeMap::~DomNamedNodeMap() {
  if (element_) element_->ReleaseNode();
}

std::vector<std::pair<xmlNsPtr, xmlAttrPtr>> DomNamedNodeMap::ItemsOf(xmlNodePtr element) {
  std::vector<std::pair<xmlNsPtr, xmlAttrPtr>> items;
  if (!element) return items;
  // The order between a declaration and an attribute in the source text is not kept: a="1"
  // xmlns:p="u" lists the declaration p first.
  for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) items.emplace_back(ns, nullptr);
  for (xmlAttrPtr a = element->properties; a; a = a->next) items.emplace_back(nullptr, a);
  return items;
}

std::pair<xmlNsPtr, xmlAttrPtr> DomNamedNodeMap::FindByName(xmlNodePtr element, const std::wstring& name) {
  if (!element) return {nullptr, nullptr};
  if (name == L"xmlns" || name.rfind(L"xmlns:", 0) == 0) {
    // "xmlns" has 5 characters and leaves the prefix empty, meaning the default declaration;
    // "xmlns:p" has 7, and what follows the first 6 is "p".
    std::wstring prefix = name.size() > 5 ? name.substr(6) : std::wstring();
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
      bool same = prefix.empty() ? ns->prefix == nullptr : (ns->prefix && FromXmlChar(ns->prefix) == prefix);
      if (same) return {ns, nullptr};
    }
  }
  // An xmlns name without a matching declaration also ends up here, so an attribute stored under
  // that literal name is still found.
  for (xmlAttrPtr a = element->properties; a; a = a->next)
    if (AttrQName(a) == name) return {nullptr, a};
  return {nullptr, nullptr};
}

DomNodeBase* DomNamedNodeMap::Wrap(DomNodeBase* element, const std::pair<xmlNsPtr, xmlAttrPtr>& item) {
  DomDocument* doc = element->Document();
  // An xmlNs has no pointer back to its element, so the owner must be passed along.
  if (item.first) return doc->WrapNsDecl(item.first, element->XmlNode());
  // The cast relies on xmlAttr starting with the same fields as xmlNode, as libxml2 lays them out.
  if (item.second) return doc->Wrap(reinterpret_cast<xmlNodePtr>(item.second));
  return nullptr;
}

std::pair<xmlNsPtr, xmlAttrPtr> DomNamedNodeMap::FindQualified(BSTR baseName, BSTR namespaceURI) const {
  if (!element_) return {nullptr, nullptr};
  std::wstring local = platform::BstrToWString(baseName);
  std::wstring uri = platform::BstrToWString(namespaceURI);
  for (const auto& item : ItemsOf(element_->XmlNode())) {
    if (item.first) {
      // The default declaration goes by the local name "xmlns", a prefixed one by its prefix:
      // xmlns:p="u" is found as "p".
      std::wstring p = item.first->prefix ? FromXmlChar(item.first->prefix) : L"xmlns";
      if (uri == kXmlnsUri && p == local) return item;
    } else {
      xmlAttrPtr a = item.second;
      // An attribute without a namespace counts as having an empty URI.
      std::wstring u = a->ns && a->ns->href ? FromXmlChar(a->ns->href) : std::wstring();
      if (u == uri && AttrLocalName(a) == local) return item;
    }
  }
  return {nullptr, nullptr};
}

STDMETHODIMP DomNamedNodeMap::raw_getNamedItem(BSTR name, IXMLDOMNode** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (!element_) return S_FALSE;
  return Out(Wrap(element_, FindByName(element_->XmlNode(), platform::BstrToWString(name))), item);
}

STDMETHODIMP DomNamedNodeMap::raw_setNamedItem(IXMLDOMNode* newItem, IXMLDOMNode** item) {
  if (item) *item = nullptr;
  if (!element_) return DomError(E_FAIL, L"This collection is read-only.");
  DomNodeBase* attr = DomNodeBase::From(newItem);
  if (!attr || attr->Type() != XML_ATTRIBUTE_NODE)
    return DomError(E_INVALIDARG, L"Only attribute nodes can be added to the attributes of an element.");
  DomNodeBase* old = nullptr;
  HRESULT hr = element_->Document()->SetAttributeNode(element_->XmlNode(), attr, &old);
  // The displaced attribute is not reported to the caller; item receives the attribute that was
  // added.
  if (old) old->ReleaseNode();
  if (FAILED(hr)) return hr;
  if (item) {
    *item = attr->Node();
    // From returned a borrowed pointer, so the caller's result needs its own reference.
    attr->AddRefNode();
  }
  return S_OK;
}

STDMETHODIMP DomNamedNodeMap::raw_removeNamedItem(BSTR name, IXMLDOMNode** item) {
  if (item) *item = nullptr;
  if (!element_) return DomError(E_FAIL, L"This collection is read-only.");
  return Remove(element_, Wrap(element_, FindByName(element_->XmlNode(), platform::BstrToWString(name))), item);
}

STDMETHODIMP DomNamedNodeMap::get_item(LONG index, IXMLDOMNode** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (!element_ || index < 0) return S_FALSE;
  // The list is rebuilt on each call, so a loop over all indexes takes quadratic time in the
  // number of attributes.
  auto items = ItemsOf(element_->XmlNode());
  if (static_cast<size_t>(index) >= items.size()) return S_FALSE;
  return Out(Wrap(element_, items[static_cast<size_t>(index)]), item);
}

STDMETHODIMP DomNamedNodeMap::get_length(LONG* length) {
  if (!length) return E_POINTER;
  *length = element_ ? static_cast<LONG>(ItemsOf(element_->XmlNode()).size()) : 0;
  return S_OK;
}

STDMETHODIMP DomNamedNodeMap::raw_getQualifiedItem(BSTR baseName, BSTR namespaceURI, IXMLDOMNode** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (!element_) return S_FALSE;
  return Out(Wrap(element_, FindQualified(baseName, namespaceURI)), item);
}

STDMETHODIMP DomNamedNodeMap::raw_removeQualifiedItem(BSTR baseName, BSTR namespaceURI, IXMLDOMNode** item) {
  if (item) *item = nullptr;
  if (!element_) return DomError(E_FAIL, L"This collection is read-only.");
  return Remove(element_, Wrap(element_, FindQualified(baseName, namespaceURI)), item);
}

STDMETHODIMP DomNamedNodeMap::raw_nextNode(IXMLDOMNode** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (!element_) return S_FALSE;
  auto items = ItemsOf(element_->XmlNode());
  if (next_ >= items.size()) return S_FALSE;
  // The position is an index into the current items, not a node. If A, B, C loses A after A was
  // returned, index 1 now means C.
  return Out(Wrap(element_, items[next_++]), item);
}

STDMETHODIMP DomNamedNodeMap::raw_reset() {
  next_ = 0;
  return S_OK;
}

STDMETHODIMP DomNamedNodeMap::get__newEnum(IUnknown** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  return E_NOTIMPL;
}

}  // namespace platform::xml
