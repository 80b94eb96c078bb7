/*
 * Reads, sets, removes, replaces, copies and inserts DOM nodes that are given directly or selected
 * by XPath. The functions keep no state: each checks its node arguments, selects a target and
 * works on the live document, so changes are visible at once to other holders of its nodes. Where
 * raw_ calls are used, a failure becomes a CBaseException, while the wrapped calls raise
 * _com_error.
 */
#include "foundation/XMLUtilities.h"

#include "foundation/BaseException.h"

namespace {

const char kFile[] = ".\\XMLUtilities";

// Since this never returns, the callers can use the checked pointer right after the test.
[[noreturn]] void ThrowInvalidArgument(const wchar_t* function, LONG line) {
  throw CBaseException(FormatLocation(function, kFile, line), DTM_E_INVALID_ARGUMENT, L"");
}

// The value of a node as text; an element (whose node value is null) gives its text.
_bstr_t ValueText(IXMLDOMNode* node) {
  _variant_t value = node->GetnodeValue();
  // The text of an element includes that of its descendants: <a>x<b>y</b></a> gives "xy".
  if (value.vt == VT_NULL || value.vt == VT_EMPTY) return node->Gettext();
  return static_cast<_bstr_t>(value);
}

// An empty string is not a valid XPath expression, so it is caught here and stands for the node
// itself. A null result means that nothing was selected.
IXMLDOMNodePtr SelectTarget(IXMLDOMNode* node, const _bstr_t& xpath) {
  if (xpath.length() == 0) return IXMLDOMNodePtr(node);
  return node->selectSingleNode(xpath);
}

// insertBefore takes its reference child as a variant holding an IDispatch, not as a node pointer.
_variant_t NodeReference(IXMLDOMNode* node) { return _variant_t(static_cast<IDispatch*>(node)); }

}  // namespace

namespace CXMLUtilities {

_bstr_t GetNodeValue(IXMLDOMNode* context, const _bstr_t& xpath, bool required) {
  if (!context) ThrowInvalidArgument(L"CXMLUtilities::GetNodeValue", __LINE__);
  // Unlike the attribute functions, this passes the XPath on even when it is empty; use "." for
  // the context node itself.
  IXMLDOMNodePtr selected = context->selectSingleNode(xpath);
  if (!selected) {
    if (required)
      throw CBaseException(FormatLocation(L"CXMLUtilities::GetNodeValue", kFile, __LINE__), DTM_E_INVALID_XPATH, xpath);
    return L"";
  }
  return ValueText(selected);
}

_bstr_t GetAttributeValue(IXMLDOMNode* node, const _bstr_t& xpath, const _bstr_t& name, bool required) {
  if (!node) ThrowInvalidArgument(L"CXMLUtilities::GetAttributeValue", __LINE__);
  IXMLDOMNodePtr selected = SelectTarget(node, xpath);
  if (!selected) {
    if (required)
      throw CBaseException(FormatLocation(L"CXMLUtilities::GetAttributeValue", kFile, __LINE__), DTM_E_INVALID_XPATH,
                           xpath);
    return L"";
  }
  // Only elements carry attributes; other nodes answer no attribute map.
  IXMLDOMNamedNodeMapPtr attributes = selected->Getattributes();
  // A node without an attribute map counts as having none and so ends in the same
  // missing-attribute handling below.
  LONG count = attributes ? attributes->Getlength() : 0;
  for (LONG i = 0; i < count; ++i) {
    IXMLDOMNodePtr attribute = attributes->Getitem(i);
    // An attribute "p:type" is found both as "type" and as "p:type". With several matches the
    // first in map order wins.
    if (attribute->GetbaseName() == name || attribute->GetnodeName() == name) return ValueText(attribute);
  }
  if (required)
    throw CBaseException(FormatLocation(L"CXMLUtilities::GetAttributeValue", kFile, __LINE__),
                         DTM_E_MISSING_XML_ATTRIBUTE, name);
  return L"";
}

void SetAttributeValue(IXMLDOMNode* node, const _bstr_t& xpath, const _bstr_t& name, const _bstr_t& value) {
  if (!node) ThrowInvalidArgument(L"CXMLUtilities::SetAttributeValue", __LINE__);
  IXMLDOMNodePtr target = SelectTarget(node, xpath);
  if (!target) return;
  // The name becomes part of an XPath, so a prefixed name needs its prefix installed in the
  // document.
  IXMLDOMNodePtr attribute = target->selectSingleNode(_bstr_t(L"./@") + name);
  if (attribute) {
    attribute->PutnodeValue(_variant_t(value));
    return;
  }
  // The attribute is created by the target's own document and becomes part of the element only
  // through setNamedItem. The target must be an element here, as other nodes have no map to add
  // to.
  IXMLDOMAttributePtr created = target->GetownerDocument()->createAttribute(name);
  created->PutnodeValue(_variant_t(value));
  target->Getattributes()->setNamedItem(created);
}

void SetAttributeValue(IXMLDOMNode* node, const _bstr_t& name, const _bstr_t& value) {
  if (!node) ThrowInvalidArgument(L"CXMLUtilities::SetAttributeValue", __LINE__);
  SetAttributeValue(node, L"", name, value);
}

void SetNodeValue(IXMLDOMNode* context, const _bstr_t& xpath, const _bstr_t& value) {
  if (!context) return;
  IXMLDOMNodePtr selected = context->selectSingleNode(xpath);
  if (!selected) return;
  // An element has no node value of its own: its value is its text.
  if (selected->GetnodeType() == NODE_ELEMENT)
    selected->Puttext(value);
  else
    selected->PutnodeValue(_variant_t(value));
}

void RemoveXMLAttribute(IXMLDOMNode* element, const _bstr_t& name) {
  if (!element) ThrowInvalidArgument(L"CXMLUtilities::RemoveXMLAttribute", __LINE__);
  // The conversion asks the node for its element interface and yields null for other node types,
  // which the next check turns into the invalid-argument exception.
  IXMLDOMElementPtr asElement(element);
  if (!asElement || FAILED(asElement->raw_removeAttribute(name)))
    ThrowInvalidArgument(L"CXMLUtilities::RemoveXMLAttribute", __LINE__);
}

void RemoveXMLElement(IXMLDOMNode* node) {
  if (!node) ThrowInvalidArgument(L"CXMLUtilities::RemoveXMLElement", __LINE__);
  // The DOM removes a node only through its parent, so a document node or an already detached node
  // is refused.
  IXMLDOMNodePtr parent = node->GetparentNode();
  if (!parent) ThrowInvalidArgument(L"CXMLUtilities::RemoveXMLElement", __LINE__);
  IXMLDOMNode* removed = nullptr;
  if (FAILED(parent->raw_removeChild(node, &removed)) || !removed)
    ThrowInvalidArgument(L"CXMLUtilities::RemoveXMLElement", __LINE__);
  // removeChild hands out a reference to the removed node; releasing it here leaves only the
  // references that others hold.
  removed->Release();
}

void RemoveXMLElement(IXMLDOMNode* node, const _bstr_t& xpath) {
  if (!node) ThrowInvalidArgument(L"CXMLUtilities::RemoveXMLElement", __LINE__);
  IXMLDOMNodePtr selected = SelectTarget(node, xpath);
  if (selected) RemoveXMLElement(selected);
}

void ReplaceXMLElement(IXMLDOMNode* oldNode, IXMLDOMNode* newNode) {
  if (!oldNode || !newNode) ThrowInvalidArgument(L"CXMLUtilities::ReplaceXMLElement", __LINE__);
  IXMLDOMNodePtr parent = oldNode->GetparentNode();
  if (!parent) ThrowInvalidArgument(L"CXMLUtilities::ReplaceXMLElement", __LINE__);
  IXMLDOMNode* replaced = nullptr;
  // The new node is moved, not copied: if it already had a parent, it leaves that place.
  if (FAILED(parent->raw_replaceChild(newNode, oldNode, &replaced)) || !replaced)
    ThrowInvalidArgument(L"CXMLUtilities::ReplaceXMLElement", __LINE__);
  replaced->Release();
}

// Builds the element anew because the DOM cannot rename an existing one. Cloning <a
// x="1"><b/>t</a> with the name "c" gives <c x="1"><b/>t</c>. The result has no parent yet, so the
// caller must insert it.
IXMLDOMNodePtr CloneNode(IXMLDOMNode* node, const _bstr_t& newName) {
  if (!node) ThrowInvalidArgument(L"CXMLUtilities::CloneNode", __LINE__);
  IXMLDOMDocumentPtr document = node->GetownerDocument();
  _bstr_t name = newName.length() != 0 ? newName : node->GetnodeName();
  IXMLDOMNode* raw = nullptr;
  // The order matters: the document is tested before it is used, since a document node has no
  // owner document.
  if (!document || FAILED(document->raw_createNode(_variant_t(static_cast<int>(NODE_ELEMENT)), name,
                                                   node->GetnamespaceURI(), &raw)) ||
      !raw)
    throw CBaseException(FormatLocation(L"CXMLUtilities::CloneNode", kFile, __LINE__), DTM_E_UNKNOWN,
                         L"Fail to create new XML node.");
  IXMLDOMNodePtr copy(raw, false);
  IXMLDOMElementPtr copyElement(copy);
  IXMLDOMNamedNodeMapPtr attributes = node->Getattributes();
  LONG count = attributes ? attributes->Getlength() : 0;
  for (LONG i = 0; i < count; ++i) {
    IXMLDOMNodePtr attribute = attributes->Getitem(i);
    copyElement->setAttribute(attribute->GetnodeName(), attribute->GetnodeValue());
  }
  // Element children are copied the same way; text, comments and the like as they are.
  for (IXMLDOMNodePtr child = node->GetfirstChild(); child; child = child->GetnextSibling()) {
    // The empty name makes each nested element keep its own name, so only the topmost one is
    // renamed.
    if (child->GetnodeType() == NODE_ELEMENT)
      copy->appendChild(CloneNode(child, L""));
    else
      copy->appendChild(child->cloneNode(VARIANT_TRUE));
  }
  return copy;
}

}  // namespace CXMLUtilities

void AppendXMLNode(IXMLDOMNode* parent, IXMLDOMNode* node, bool clone, bool first) {
  if (!parent) _com_issue_error(E_POINTER);
  // Without clone the node itself is moved and disappears from its former parent.
  IXMLDOMNodePtr added = clone ? node->cloneNode(VARIANT_TRUE) : IXMLDOMNodePtr(node);
  // An empty parent has no first child to insert before, so first then falls through to appending.
  if (first && parent->hasChildNodes() == VARIANT_TRUE)
    parent->insertBefore(added, NodeReference(parent->GetfirstChild()));
  else
    parent->appendChild(added);
}

void SelectAndAppendXMLNode(IXMLDOMNode* context, const _bstr_t& xpath, IXMLDOMNode* node, bool clone, bool first) {
  if (!context) _com_issue_error(E_POINTER);
  // When nothing is selected, the null result arrives as the parent and raises E_POINTER there.
  AppendXMLNode(context->selectSingleNode(xpath), node, clone, first);
}

void InsertXMLNodeSkipping(IXMLDOMNode* parent, IXMLDOMNode* node, const std::vector<_bstr_t>& names) {
  if (!parent) _com_issue_error(E_POINTER);
  // With the children A, B, C, A and the list {A, B}, the node goes before C: the search stops at
  // the first unlisted child, and the later A is not looked at. A text child counts as unlisted
  // unless "#text" is in the list.
  for (IXMLDOMNodePtr child = parent->GetfirstChild(); child; child = child->GetnextSibling()) {
    _bstr_t nodeName = child->GetnodeName();
    if (nodeName == L"#comment") continue;
    _bstr_t baseName = child->GetbaseName();
    bool listed = false;
    for (const _bstr_t& name : names)
      if (name == nodeName || name == baseName) listed = true;
    if (listed) continue;
    parent->insertBefore(node, NodeReference(child));
    return;
  }
  parent->appendChild(node);
}
