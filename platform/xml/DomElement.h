// Element nodes.
#pragma once

#include <string>
#include <vector>

#include "platform/xml/DomNode.h"

namespace platform::xml {

class DomElement final : public DomNodeImpl<IXMLDOMElement> {
 public:
  DomElement(DomDocument* doc, xmlNodePtr node) : DomNodeImpl(doc, node) {}

  STDMETHODIMP get_tagName(BSTR* tagName) override;
  // A missing attribute gives VT_NULL and S_FALSE.
  STDMETHODIMP raw_getAttribute(BSTR name, VARIANT* value) override;
  STDMETHODIMP raw_setAttribute(BSTR name, VARIANT value) override;
  STDMETHODIMP raw_removeAttribute(BSTR name) override;
  STDMETHODIMP raw_getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) override;
  STDMETHODIMP raw_setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** old) override;
  STDMETHODIMP raw_removeAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed) override;
  STDMETHODIMP raw_getElementsByTagName(BSTR tagName, IXMLDOMNodeList** list) override;
  STDMETHODIMP raw_normalize() override;
};

// The elements below `root` (not root itself) in document order whose qualified name is `name`
// ("*" for all), as wrappers (new references).
std::vector<DomNodeBase*> ElementsByTagName(DomDocument* doc, xmlNodePtr root, const std::wstring& name);

}  // namespace platform::xml
