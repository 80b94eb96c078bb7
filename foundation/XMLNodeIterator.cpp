/*
 * Loads a text, selects nodes by XPath and steps through them one by one, with MoveNext required
 * before the first node is current.
 */
#include "foundation/XMLNodeIterator.h"

#include "foundation/XMLLoader.h"

void CXMLNodeIterator::Open(const _bstr_t& xml, const _bstr_t& xpath, bool validate, INamespaceManager& manager) {
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, validate, manager);
  // Assigned only after the load succeeded, so a failed Open leaves the earlier document and
  // selection in place.
  m_Document = document;
  m_XPath = xpath;
  Select();
}

void CXMLNodeIterator::Select() {
  if (!m_Document) _com_issue_error(E_POINTER);
  m_CurrentNode = nullptr;
  m_NodeList = m_Document->selectNodes(m_XPath);
  m_NodeList->reset();
}

bool CXMLNodeIterator::MoveNext() {
  // Without a list, that is before Open, this answers false just as at the end.
  m_CurrentNode = m_NodeList ? m_NodeList->nextNode() : IXMLDOMNodePtr();
  return static_cast<bool>(m_CurrentNode);
}
