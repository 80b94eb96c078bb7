/*
 * Implements the element calls of the MSXML DOM interface on top of a libxml2 element node.
 * Attribute access by name goes through the lookup in DomNamedNodeMap, which answers with either a
 * namespace declaration or an ordinary attribute, since libxml2 keeps the two in separate lists.
 * Attribute changes are handed to the owning document, while reading, searching and normalizing
 * walk the libxml2 tree directly.
 */
#include "platform/xml/DomElement.h"

#include "platform/xml/DomDocument.h"
#include "platform/xml/DomNamedNodeMap.h"
#include "platform/xml/DomNodeList.h"
#include "platform/xml/XmlChars.h"

namespace platform::xml {
namespace {

// libxml2 stores the prefix in the namespace record, so "p:item" has to be joined again. An
// element in a default namespace has a record without a prefix and gives the bare name.
std::wstring ElementQName(xmlNodePtr n) {
  std::wstring name = FromXmlChar(n->name);
  if (n->ns && n->ns->prefix) return FromXmlChar(n->ns->prefix) + L":" + name;
  return name;
}

void Collect(DomDocument* doc, xmlNodePtr parent, const std::wstring& name, std::vector<DomNodeBase*>& out) {
  for (xmlNodePtr c = parent->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (name == L"*" || ElementQName(c) == name) {
      DomNodeBase* w = doc->Wrap(c);
      if (w) out.push_back(w);
    }
    // Descends into matching elements too, so nested elements of the same name are found. Adding
    // the parent before its descendants is what gives document order.
    Collect(doc, c, name, out);
  }
}

}  // namespace

std::vector<DomNodeBase*> ElementsByTagName(DomDocument* doc, xmlNodePtr root, const std::wstring& name) {
  std::vector<DomNodeBase*> out;
  Collect(doc, root, name, out);
  return out;
}

STDMETHODIMP DomElement::get_tagName(BSTR* tagName) { return NodeName(tagName); }

STDMETHODIMP DomElement::raw_getAttribute(BSTR name, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  auto item = DomNamedNodeMap::FindByName(node_, platform::BstrToWString(name));
  std::wstring text;
  if (item.first) {
    // A declaration has no child nodes; its value is the namespace URI.
    text = FromXmlChar(item.first->href);
  } else if (item.second) {
    std::string s;
    for (xmlNodePtr c = item.second->children; c; c = c->next)
      if (c->type == XML_TEXT_NODE && c->content) s += reinterpret_cast<const char*>(c->content);
    text = FromUtf8(s);
  } else {
    value->vt = VT_NULL;
    return S_FALSE;
  }
  value->vt = VT_BSTR;
  value->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return S_OK;
}

STDMETHODIMP DomElement::raw_setAttribute(BSTR name, VARIANT value) {
  std::wstring text;
  // Converting first means that a value without a text form leaves the element unchanged.
  HRESULT hr = VariantText(value, text);
  if (FAILED(hr)) return DomError(hr, L"The value cannot be converted to text.");
  return doc_->SetAttributeByName(node_, platform::BstrToWString(name), text);
}

STDMETHODIMP DomElement::raw_removeAttribute(BSTR name) {
  DomNodeBase* w = DomNamedNodeMap::Wrap(this, DomNamedNodeMap::FindByName(node_, platform::BstrToWString(name)));
  if (!w) return S_FALSE;
  HRESULT hr = doc_->RemoveAttributeNode(node_, w);
  // Gives back the reference from Wrap, which kept the wrapper alive during the removal.
  w->ReleaseNode();
  return hr;
}

STDMETHODIMP DomElement::raw_getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) {
  if (!attribute) return E_POINTER;
  *attribute = nullptr;
  DomNodeBase* w = DomNamedNodeMap::Wrap(this, DomNamedNodeMap::FindByName(node_, platform::BstrToWString(name)));
  if (!w) return S_FALSE;
  HRESULT hr = w->QueryNode(__uuidof(IXMLDOMAttribute), reinterpret_cast<void**>(attribute));
  // QueryNode has added the caller's own reference on success, so the one from Wrap is released
  // either way.
  w->ReleaseNode();
  return hr;
}

STDMETHODIMP DomElement::raw_setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** old) {
  if (old) *old = nullptr;
  DomNodeBase* attr = DomNodeBase::From(attribute);
  if (!attr || attr->Type() != XML_ATTRIBUTE_NODE)
    return DomError(E_INVALIDARG, L"The node is not an attribute of this DOM.");
  DomNodeBase* replaced = nullptr;
  HRESULT hr = doc_->SetAttributeNode(node_, attr, &replaced);
  // The replaced attribute arrives with a reference that must be released here even if the caller
  // did not ask for it.
  if (replaced) {
    if (SUCCEEDED(hr) && old) replaced->QueryNode(__uuidof(IXMLDOMAttribute), reinterpret_cast<void**>(old));
    replaced->ReleaseNode();
  }
  return hr;
}

STDMETHODIMP DomElement::raw_removeAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed) {
  if (removed) *removed = nullptr;
  DomNodeBase* attr = DomNodeBase::From(attribute);
  if (!attr || attr->Type() != XML_ATTRIBUTE_NODE)
    return DomError(E_INVALIDARG, L"The node is not an attribute of this element.");
  HRESULT hr = doc_->RemoveAttributeNode(node_, attr);
  if (SUCCEEDED(hr) && removed) attr->QueryNode(__uuidof(IXMLDOMAttribute), reinterpret_cast<void**>(removed));
  return hr;
}

STDMETHODIMP DomElement::raw_getElementsByTagName(BSTR tagName, IXMLDOMNodeList** list) {
  if (!list) return E_POINTER;
  *list = new DomNodeList(ElementsByTagName(doc_, node_, platform::BstrToWString(tagName)));
  return S_OK;
}

STDMETHODIMP DomElement::raw_normalize() {
  // Joins adjacent text nodes and drops empty ones below this element.
  std::vector<xmlNodePtr> stack{node_};
  // An explicit stack keeps deep nesting off the call stack; the order in which elements are
  // visited does not matter.
  while (!stack.empty()) {
    xmlNodePtr parent = stack.back();
    stack.pop_back();
    xmlNodePtr c = parent->children;
    while (c) {
      xmlNodePtr next = c->next;
      if (c->type == XML_TEXT_NODE) {
        while (next && next->type == XML_TEXT_NODE) {
          xmlNodeAddContent(c, next->content);
          xmlNodePtr gone = next;
          // Step on before unlinking, because xmlUnlinkNode clears the node's sibling pointers.
          next = next->next;
          xmlUnlinkNode(gone);
          doc_->Discard(gone);
        }
        // Tested after joining: "" followed by "x" keeps the first node, now holding "x".
        if (!c->content || !*c->content) {
          xmlUnlinkNode(c);
          doc_->Discard(c);
        }
      } else if (c->type == XML_ELEMENT_NODE) {
        stack.push_back(c);
      }
      c = next;
    }
  }
  return S_OK;
}

}  // namespace platform::xml
