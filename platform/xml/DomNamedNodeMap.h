// The attributes of an element as a named node map. The map is live: it always shows the
// element's current attributes, namespace declarations first, then the other attributes in
// their order.
#pragma once

#include <utility>
#include <vector>

#include "platform/xml/DomNode.h"
#include "platform/xml/DomObject.h"

namespace platform::xml {

class DomNamedNodeMap final : public DomObject<IXMLDOMNamedNodeMap> {
 public:
  // The attributes of element (holds a reference); null gives an empty, read-only map.
  explicit DomNamedNodeMap(DomNodeBase* element);

  STDMETHODIMP raw_getNamedItem(BSTR name, IXMLDOMNode** item) override;
  STDMETHODIMP raw_setNamedItem(IXMLDOMNode* newItem, IXMLDOMNode** item) override;
  STDMETHODIMP raw_removeNamedItem(BSTR name, IXMLDOMNode** item) override;
  STDMETHODIMP get_item(LONG index, IXMLDOMNode** item) override;
  STDMETHODIMP get_length(LONG* length) override;
  STDMETHODIMP raw_getQualifiedItem(BSTR baseName, BSTR namespaceURI, IXMLDOMNode** item) override;
  STDMETHODIMP raw_removeQualifiedItem(BSTR baseName, BSTR namespaceURI, IXMLDOMNode** item) override;
  STDMETHODIMP raw_nextNode(IXMLDOMNode** item) override;
  STDMETHODIMP raw_reset() override;
  STDMETHODIMP get__newEnum(IUnknown** enumerator) override;

  // The attributes of an element in map order: (namespace declaration, null) or (null, attribute).
  static std::vector<std::pair<xmlNsPtr, xmlAttrPtr>> ItemsOf(xmlNodePtr element);
  // The item of an element by qualified name ("xmlns:p" for a declaration).
  static std::pair<xmlNsPtr, xmlAttrPtr> FindByName(xmlNodePtr element, const std::wstring& name);
  // The wrapper of an item of element (a new reference); null for none.
  static DomNodeBase* Wrap(DomNodeBase* element, const std::pair<xmlNsPtr, xmlAttrPtr>& item);

 private:
  ~DomNamedNodeMap() override;
  std::pair<xmlNsPtr, xmlAttrPtr> FindQualified(BSTR baseName, BSTR namespaceURI) const;

  DomNodeBase* element_;
  size_t next_ = 0;
};

}  // namespace platform::xml
