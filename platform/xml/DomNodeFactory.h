// The wrapper object for a libxml2 node, by node type, and the node kinds without behaviour of
// their own beyond IXMLDOMNode.
#pragma once

#include "platform/xml/DomNode.h"

namespace platform::xml {

// A new wrapper (one reference) for a node of the document; null for a node type the DOM does not
// show (declarations inside a document type).
DomNodeBase* CreateNodeWrapper(DomDocument* doc, xmlNodePtr node);

class DomProcessingInstruction final : public DomNodeImpl<IXMLDOMProcessingInstruction> {
 public:
  DomProcessingInstruction(DomDocument* doc, xmlNodePtr node) : DomNodeImpl(doc, node) {}
  STDMETHODIMP get_target(BSTR* name) override { return NodeName(name); }
  STDMETHODIMP get_data(BSTR* value) override { return Text(value); }
  STDMETHODIMP put_data(BSTR value) override { return PutText(value); }
};

class DomDocumentFragment final : public DomNodeImpl<IXMLDOMDocumentFragment> {
 public:
  DomDocumentFragment(DomDocument* doc, xmlNodePtr node) : DomNodeImpl(doc, node) {}
};

class DomEntityReference final : public DomNodeImpl<IXMLDOMEntityReference> {
 public:
  DomEntityReference(DomDocument* doc, xmlNodePtr node) : DomNodeImpl(doc, node) {}
};

// The document type; its entities and notations are empty (entity declarations are refused).
class DomDocumentType final : public DomNodeImpl<IXMLDOMDocumentType> {
 public:
  DomDocumentType(DomDocument* doc, xmlNodePtr node) : DomNodeImpl(doc, node) {}
  STDMETHODIMP get_name(BSTR* rootName) override { return NodeName(rootName); }
  STDMETHODIMP get_entities(IXMLDOMNamedNodeMap** map) override;
  STDMETHODIMP get_notations(IXMLDOMNamedNodeMap** map) override;
};

}  // namespace platform::xml
