// Attribute nodes, including namespace declarations shown as attributes.
#pragma once

#include "platform/xml/DomNode.h"

namespace platform::xml {

// The constructor chooses what stands behind the node; the name and value methods go to the shared
// node methods and so serve both kinds.
class DomAttribute final : public DomNodeImpl<IXMLDOMAttribute> {
 public:
  DomAttribute(DomDocument* doc, xmlNodePtr attr) : DomNodeImpl(doc, attr) {}
  // The owner is null while a declaration is not set on an element.
  DomAttribute(DomDocument* doc, xmlNsPtr ns, xmlNodePtr owner) : DomNodeImpl(doc, ns, owner) {}

  STDMETHODIMP get_name(BSTR* name) override { return NodeName(name); }
  STDMETHODIMP get_value(VARIANT* value) override { return NodeValue(value); }
  STDMETHODIMP put_value(VARIANT value) override { return PutNodeValue(value); }
};

}  // namespace platform::xml
