// CXMLDocumentWriter: builds one DOM document top-down; each new element becomes the current one.
#pragma once

#include "platform/xml/MsXml.h"

class CXMLDocumentWriter {
 public:
  // A new, empty MSXML 3.0 document; throws CBaseException 0x216 when it cannot be created.
  CXMLDocumentWriter();
  // Continues below the element of an existing document (no current element when it is null).
  CXMLDocumentWriter(IXMLDOMDocument2* document, IXMLDOMNode* element);
  ~CXMLDocumentWriter();
  CXMLDocumentWriter(const CXMLDocumentWriter&) = delete;
  CXMLDocumentWriter& operator=(const CXMLDocumentWriter&) = delete;

  // An element without namespace: the document's root when there is no current element, else the
  // last child of the current element; it becomes the current element.
  void CreateRoot(const _bstr_t& name);
  // The same for an element in the namespace.
  void CreateElement(const _bstr_t& name, const _bstr_t& namespaceURI);
  // Sets an attribute of the current element (E_POINTER without one).
  void SetAttribute(const _bstr_t& name, const _variant_t& value);
  // The parent element of the current element becomes the current one; above the root element
  // there is no current element any more. Nothing happens without a current element.
  void MoveToParent();

  IXMLDOMDocument2Ptr GetDocument() const { return m_Document; }
  IXMLDOMNodePtr GetCurrentElement() const { return m_CurrentElement; }
  // The document's XML text.
  _bstr_t GetXML() const;

 private:
  void Add(IXMLDOMNodePtr element);

  IXMLDOMDocument2Ptr m_Document;
  IXMLDOMNodePtr m_CurrentElement;
};
