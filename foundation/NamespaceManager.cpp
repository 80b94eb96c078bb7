/*
 * Builds the xmlns declaration text that tells a DOM document which prefixes its selections may
 * use. Declarations collect in one string, and ApplyNamespaces hands the whole string to the
 * document as a single property. A declaration added after that call reaches the document only
 * when the manager is applied again.
 */
#include "foundation/NamespaceManager.h"

#include "foundation/StringUtilities.h"

namespace {

// Prefix "p" and URI "u" give "xmlns:p='u' ". The blank at the end separates this declaration from
// the next one, since callers simply append.
_bstr_t Declaration(const _bstr_t& prefix, const _bstr_t& namespaceURI) {
  _bstr_t text = CStringUtilities::ReplaceFirst(L"xmlns:{0}='{1}' ", L"{0}", prefix);
  return CStringUtilities::ReplaceFirst(text, L"{1}", namespaceURI);
}

void SetSelectionNamespaces(IXMLDOMDocument2Ptr& document, const _bstr_t& declarations) {
  // With nothing declared the property is not touched, so a value already set on the document
  // stays in force.
  if (declarations.length() == 0) return;
  document->setProperty(L"SelectionNamespaces", _variant_t(declarations));
}

}  // namespace

void CNullNamespaceManager::ApplyNamespaces(IXMLDOMDocument2Ptr) {}

void CNullNamespaceManager::AddNamespace(const _bstr_t&, const _bstr_t&) {}

void CNamespaceManager::ApplyNamespaces(IXMLDOMDocument2Ptr document) {
  SetSelectionNamespaces(document, m_Declarations);
}

void CNamespaceManager::AddNamespace(const _bstr_t& prefix, const _bstr_t& namespaceURI) {
  m_Declarations += Declaration(prefix, namespaceURI);
}

CFdtCommonNamespaceManager::CFdtCommonNamespaceManager() {
  m_Declarations += Declaration(L"fdt", L"x-schema:FDTDataTypesSchema.xml");
  m_Declarations += Declaration(L"dtmInfo", L"x-schema:DTMInformationSchema.xml");
  m_Declarations += Declaration(L"appId", L"x-schema:FDTApplicationIdSchema.xml");
  m_Declarations += Declaration(L"func", L"x-schema:DTMFunctionsSchema.xml");
  m_Declarations += Declaration(L"ops", L"x-schema:FDTOperationPhaseSchema.xml");
}

void CFdtCommonNamespaceManager::ApplyNamespaces(IXMLDOMDocument2Ptr document) {
  SetSelectionNamespaces(document, m_Declarations);
}

void CFdtCommonNamespaceManager::AddNamespace(const _bstr_t&, const _bstr_t&) {}
