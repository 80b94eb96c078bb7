/*
 * Builds a DOM document from the top down around a current element. Each new element is appended
 * below the current one and becomes current itself, so successive creations nest; MoveToParent
 * steps back up before a sibling is added.
 */
#include "foundation/XMLDocumentWriter.h"

#include "foundation/BaseException.h"
#include "platform/com/ComApi.h"

namespace {
const char kFile[] = ".\\XMLDocumentWriter";
}

CXMLDocumentWriter::CXMLDocumentWriter() {
  IXMLDOMDocument2* document = nullptr;
  if (FAILED(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_ALL, IID_IXMLDOMDocument2,
                              reinterpret_cast<void**>(&document))) ||
      !document)
    throw CBaseException(FormatLocation(L"CXMLDocumentWriter::CXMLDocumentWriter", kFile, __LINE__),
                         DTM_E_COM_OBJECT_NOT_CREATED, L"CLSID_DOMDocument30");
  // Attach takes over the reference that CoCreateInstance returned, without counting it again.
  m_Document.Attach(document);
}

// Continues in an existing document; with a null element the next addition goes directly under the
// document.
CXMLDocumentWriter::CXMLDocumentWriter(IXMLDOMDocument2* document, IXMLDOMNode* element)
    : m_Document(document), m_CurrentElement(element) {}

CXMLDocumentWriter::~CXMLDocumentWriter() {
  m_CurrentElement = nullptr;
  m_Document = nullptr;
}

void CXMLDocumentWriter::Add(IXMLDOMNodePtr element) {
  if (m_CurrentElement)
    m_CurrentElement->appendChild(element);
  else
    m_Document->appendChild(element);
  // Moved only after the append, so an append that throws leaves the position unchanged.
  m_CurrentElement = element;
}

void CXMLDocumentWriter::CreateRoot(const _bstr_t& name) {
  Add(IXMLDOMNodePtr(m_Document->createElement(name)));
}

void CXMLDocumentWriter::CreateElement(const _bstr_t& name, const _bstr_t& namespaceURI) {
  Add(m_Document->createNode(_variant_t(static_cast<int>(NODE_ELEMENT)), name, namespaceURI));
}

void CXMLDocumentWriter::SetAttribute(const _bstr_t& name, const _variant_t& value) {
  // Needs a current element, so an element must have been created or passed in first.
  IXMLDOMElementPtr element(m_CurrentElement);
  element->setAttribute(name, value);
}

void CXMLDocumentWriter::MoveToParent() {
  if (!m_CurrentElement) return;
  IXMLDOMNodePtr parent = m_CurrentElement->GetparentNode();
  // The root's parent is the document node, not an element, so moving up from the root leaves no
  // current element.
  m_CurrentElement = parent && parent->GetnodeType() == NODE_ELEMENT ? parent : IXMLDOMNodePtr();
}

_bstr_t CXMLDocumentWriter::GetXML() const { return m_Document->Getxml(); }
