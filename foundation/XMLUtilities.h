// Reading and editing DOM nodes by XPath. Selections use the prefixes that the document's
// namespace manager installed when it was loaded; a DOM call that fails raises the platform's
// _com_error.
#pragma once

#include <vector>

#include "platform/xml/MsXml.h"

namespace CXMLUtilities {

// The value (as text) of the first node the XPath selects from the context node; the text of an
// element. Nothing selected: the empty text, or with required CBaseException 0x22E (the XPath).
// A null context node throws 0x227, as every function here but SetNodeValue does.
_bstr_t GetNodeValue(IXMLDOMNode* context, const _bstr_t& xpath, bool required = false);
// The value of the first attribute whose base name or full name is the name, on the node the
// XPath selects (the node itself for an empty XPath). Absent and not required: the empty text.
// Required: 0x22E (the XPath) when nothing is selected, 0x221 (the name) without the attribute.
_bstr_t GetAttributeValue(IXMLDOMNode* node, const _bstr_t& xpath, const _bstr_t& name, bool required = false);
// Sets the attribute on the node the XPath selects (the node itself for an empty XPath), creating
// it when missing; nothing happens when nothing is selected.
void SetAttributeValue(IXMLDOMNode* node, const _bstr_t& xpath, const _bstr_t& name, const _bstr_t& value);
void SetAttributeValue(IXMLDOMNode* node, const _bstr_t& name, const _bstr_t& value);
// Sets the value of the node the XPath selects (the text of an element); nothing happens for a
// null context node or when nothing is selected. Never creates a node.
void SetNodeValue(IXMLDOMNode* context, const _bstr_t& xpath, const _bstr_t& value);
// 0x227 also when the node is not an element or the removal fails.
void RemoveXMLAttribute(IXMLDOMNode* element, const _bstr_t& name);
// Removes the node from its parent; 0x227 also without a parent or when the removal fails.
void RemoveXMLElement(IXMLDOMNode* node);
// Removes the first node the XPath selects from the node (the node itself for an empty XPath);
// nothing happens when nothing is selected, 0x227 when the selected node has no parent.
void RemoveXMLElement(IXMLDOMNode* node, const _bstr_t& xpath);
// Puts the new node in the old one's place; 0x227 when either is null, the old node has no parent
// or the replacement fails.
void ReplaceXMLElement(IXMLDOMNode* oldNode, IXMLDOMNode* newNode);
// A new element of the node's document and namespace, named newName (the node's own name when
// empty), with copies of the node's attributes and, below it, copies of its children in order.
// 0x204 "Fail to create new XML node." when the document does not create an element.
IXMLDOMNodePtr CloneNode(IXMLDOMNode* node, const _bstr_t& newName);

}  // namespace CXMLUtilities

// Puts the node (a deep copy of it with clone) under the parent: before the first child with
// first (when there are children), else as the last child. A null parent fails with E_POINTER.
void AppendXMLNode(IXMLDOMNode* parent, IXMLDOMNode* node, bool clone, bool first);
// AppendXMLNode under the first node the XPath selects from the context node; a null context or
// nothing selected fails with E_POINTER.
void SelectAndAppendXMLNode(IXMLDOMNode* context, const _bstr_t& xpath, IXMLDOMNode* node, bool clone, bool first);
// Inserts the node before the parent's first child that is neither a comment nor named (by node
// name or base name) in the list; at the end when every child is one of those.
void InsertXMLNodeSkipping(IXMLDOMNode* parent, IXMLDOMNode* node, const std::vector<_bstr_t>& names);

// The names under which the document builders call two of the functions above.
inline void InsertXMLNodeInOrder(IXMLDOMNode* parent, IXMLDOMNode* node, const std::vector<_bstr_t>& names) {
  InsertXMLNodeSkipping(parent, node, names);
}
inline void SetXMLNodeValue(IXMLDOMNode* context, const _bstr_t& xpath, const _bstr_t& value) {
  CXMLUtilities::SetNodeValue(context, xpath, value);
}
