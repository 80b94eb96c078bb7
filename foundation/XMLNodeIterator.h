// CXMLNodeIterator: a cursor over the nodes that an XPath selects in a loaded document.
#pragma once

#include "foundation/NamespaceManager.h"
#include "platform/xml/MsXml.h"

class CXMLNodeIterator {
 public:
  // Loads the text with the process-wide loader (CBaseException 0x20E when it does not load),
  // keeps the document and the XPath and selects.
  void Open(const _bstr_t& xml, const _bstr_t& xpath, bool validate, INamespaceManager& manager);
  // Selects the nodes of the XPath anew and starts before the first of them (E_POINTER before
  // Open).
  void Select();
  // The next selected node becomes the current one; false (and no current node) after the last.
  bool MoveNext();

  IXMLDOMNodePtr GetCurrentNode() const { return m_CurrentNode; }
  IXMLDOMDocument2Ptr GetDocument() const { return m_Document; }

 private:
  IXMLDOMDocument2Ptr m_Document;
  IXMLDOMNodeListPtr m_NodeList;
  IXMLDOMNodePtr m_CurrentNode;
  _bstr_t m_XPath = L"";
};
