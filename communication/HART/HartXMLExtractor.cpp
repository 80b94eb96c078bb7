/*
 * Reads values out of one loaded XML document by XPath selections. LoadXML must succeed before the
 * getters are used, since each of them passes through GetNode, which refuses to work without a
 * document. The numeric getters go on through GetByte, which demands its node, while GetByteArray
 * accepts a missing one.
 */
#include "communication/HART/HartXMLExtractor.h"

#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/XMLLoader.h"

namespace {
const char kFile[] = ".\\HartXMLExtractor";
}  // namespace

CHartXMLExtractor::CHartXMLExtractor() {
  m_Namespaces.AddNamespace(L"fdt", L"x-schema:FDTDataTypesSchema.xml");
  m_Namespaces.AddNamespace(L"fdthart", L"x-schema:FDTHARTCommunicationSchema.xml");
  m_Namespaces.AddNamespace(L"dtmInfo", L"x-schema:DTMInformationSchema.xml");
  m_Namespaces.AddNamespace(L"dt", L"urn:schemas-microsoft-com:datatypes");
  m_Namespaces.AddNamespace(L"hartident", L"x-schema:FDTHARTIdentSchema.xml");
  m_Namespaces.AddNamespace(L"ident", L"x-schema:DTMIdentSchema.xml");
  m_Namespaces.AddNamespace(L"appId", L"x-schema:FDTApplicationIdSchema.xml");
}

void CHartXMLExtractor::LoadXML(const _bstr_t& xml) {
  // The member is assigned only after the load has returned, so a text that fails to load leaves
  // the earlier document in place and the getters go on answering from it.
  TryAndRethrow(CODE_LOCATION(L"CHartXMLExtractor::LoadXML", kFile),
                [&] { m_Document = GetXMLLoader()->LoadFromString(xml, false, m_Namespaces); });
}

IXMLDOMNodePtr CHartXMLExtractor::GetNode(const _bstr_t& selection, bool mustExist) {
  if (!m_Document)
    throw CBaseException(FormatLocation(L"CHartXMLExtractor::GetNode", kFile, __LINE__), DTM_E_NOT_INITIALIZED, L"");
  IXMLDOMNodePtr node = m_Document->selectSingleNode(selection);
  if (!node && mustExist)
    throw CBaseException(FormatLocation(L"CHartXMLExtractor::GetNode", kFile, __LINE__), DTM_E_MISSING_XML_ATTRIBUTE,
                         selection);
  return node;
}

_bstr_t CHartXMLExtractor::GetByteArray() {
  // An absent attribute and an empty one give the same empty text; a caller that must tell them
  // apart has to use GetNode.
  IXMLDOMNodePtr attribute = GetNode(L"//@byteArray", false);
  return attribute ? attribute->Gettext() : _bstr_t(L"");
}

BYTE CHartXMLExtractor::GetCommandNumber() { return GetByte(L"//@commandNumber"); }

HartResponseStatus CHartXMLExtractor::GetStatus() {
  HartResponseStatus status;
  status.deviceStatus = GetByte(L"//Status/@deviceStatus");
  // CommunicationStatus is looked for first and decides the kind even if a CommandResponse stands
  // beside it.
  if (GetNode(L"//Status/CommunicationStatus", false)) {
    status.statusKind = 0;
  } else {
    GetNode(L"//Status/CommandResponse", true);
    status.statusKind = 1;
  }
  // The wildcard serves both kinds, because it takes the value of whichever child of Status
  // carries one first in document order.
  status.value = GetByte(L"//Status/*/@value");
  return status;
}

// The node's typed value converted as a VARIANT to VT_UI1: a decimal text of 0..255 in a document
// that was not validated; anything else throws _com_error.
BYTE CHartXMLExtractor::GetByte(const wchar_t* selection) {
  return static_cast<BYTE>(GetNode(selection, true)->GetnodeTypedValue());
}
