/*
 * Holds what the kinds of bus information have in common: reading from and writing to XML,
 * comparison, and the pieces from which an element's text is put together. ReadFromXML hands the
 * parsing to ParseStored, and writing and cloning both start from GetXML, so they show the same
 * content. An element's text is ElementStart, then attributes, then ElementEnd, in that order.
 * CreateBusInformation chooses the class for a protocol id.
 */
#include "communication/BusInformation.h"

#include "communication/HART/SlaveAddressInfo.h"
#include "communication/Profibus/MasterSlaveBusInfo.h"
#include "foundation/BusInformationRegistry.h"
#include "foundation/Conversions.h"
#include "foundation/StringUtilities.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "platform/fdt/FdtTypes.h"

namespace {

const char kFile[] = ".\\BusInformation";

// The characters that a single-quoted attribute value cannot hold as they are, as character
// references; white space other than the blank too, so that the value reads back unchanged.
std::wstring EscapeAttributeValue(const std::wstring& value) {
  // One pass over the input, so the ampersands of the references added here are not escaped again:
  // a<b' becomes a&#60;b&#39;. A double quote may stand as it is between single quotes.
  std::wstring escaped;
  escaped.reserve(value.size());
  for (wchar_t c : value) {
    switch (c) {
      case L'&': escaped += L"&#38;"; break;
      case L'<': escaped += L"&#60;"; break;
      case L'\'': escaped += L"&#39;"; break;
      case L'\t': escaped += L"&#9;"; break;
      case L'\n': escaped += L"&#10;"; break;
      case L'\r': escaped += L"&#13;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace

void CBusInformation::ReadFromXML(const _bstr_t& xml) {
  TryAndRethrow(CODE_LOCATION(L"CBusInformation::ReadFromXML", kFile), [&] {
    ParseStored(xml);
    // Reached only when ParseStored has returned; a failed read does not clear the flag.
    m_Modified = false;
  });
}

_bstr_t CBusInformation::WriteToXML() { return GetXML(); }

bool CBusInformation::IsEqual(CBusInformation* other) {
  // Set only by a finished comparison, so a null other or an exception in IsSamePlace leaves it
  // false.
  bool equal = false;
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    if (!other)
      throw CBaseException(FormatLocation(L"CBusInformation::IsEqual", kFile, __LINE__), DTM_E_INVALID_ARGUMENT, L"");
    equal = IsSamePlace(*other);
  });
  return equal;
}

_bstr_t CBusInformation::ReadNumberText(IXMLDOMDocument2* document, const wchar_t* attributePath,
                                        bool emptyAllowed) {
  _bstr_t text = CXMLUtilities::GetNodeValue(document, attributePath, true);
  // Where empty text is not allowed, it goes on to the number check like any other text.
  if (emptyAllowed && text.length() == 0) return text;
  CConversions::to_ulong(text, 10);  // only checked: the text is what is kept
  // Returned as written, so 007 keeps its zeros.
  return text;
}

CBusInformation::Access CBusInformation::ReadAccess(IXMLDOMDocument2* document, const wchar_t* elementPath) {
  std::wstring path = elementPath;
  return {CXMLUtilities::GetNodeValue(document, (path + L"/@fdt:readAccess").c_str()),
          CXMLUtilities::GetNodeValue(document, (path + L"/@fdt:writeAccess").c_str())};
}

IXMLDOMDocument2Ptr CBusInformation::LoadDocument(const _bstr_t& xml) {
  return GetXMLLoader()->LoadFromString(xml, false, GetNullNamespaceManager());
}

IXMLDOMNodePtr CBusInformation::CloneElement(const CodeLocation& location) {
  return TryAndRethrow(location, [&] {
    IXMLDOMDocument2Ptr document = LoadDocument(GetXML());
    // A deep copy, children included, taken from a document parsed afresh from the current
    // content; changing it does not touch this object.
    return document->selectSingleNode(L"//BusInformation")->cloneNode(VARIANT_TRUE);
  });
}

// Leaves the inner element's start tag open for attributes. The fdt prefix declared here is the
// one the access attributes use.
_bstr_t CBusInformation::ElementStart(const wchar_t* elementName) {
  return _bstr_t(L"<BusInformation xmlns='x-schema:DTMParameterSchema.xml' "
                 L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >\n<") +
         elementName + L" ";
}

// Closes the inner element as an empty one, so it can carry attributes but no children.
_bstr_t CBusInformation::ElementEnd() { return L"/>\n</BusInformation>"; }

// The trailing blank separates it from the next attribute. Only the value is escaped; the name
// must already be valid XML.
_bstr_t CBusInformation::Attribute(const wchar_t* name, const _bstr_t& value) {
  return _bstr_t(name) + L"='" + EscapeAttributeValue(value.wstr()).c_str() + L"' ";
}

// An empty right is left out altogether instead of being written as an empty attribute.
_bstr_t CBusInformation::AccessAttributes(const Access& access) {
  _bstr_t text = L"";
  if (access.readAccess.length() != 0) text += Attribute(L"fdt:readAccess", access.readAccess);
  if (access.writeAccess.length() != 0) text += Attribute(L"fdt:writeAccess", access.writeAccess);
  return text;
}

// The two built-in protocols are tried first, so a prototype registered under one of their ids is
// not used. Other ids get a clone while the prototype stays in the registry; an unknown id gives
// null. The caller owns the object returned.
CBusInformation* CreateBusInformation(const _bstr_t& protocolId) {
  if (CStringUtilities::Compare(protocolId, kMasterSlaveBusProtocolId, true)) return new CMasterSlaveBusInfo();
  if (CStringUtilities::Compare(protocolId, FdtHartProtocolId, true)) return new CSlaveAddressInfo();
  std::shared_ptr<CBusInformation> prototype = BusInformationRegistry::Find(protocolId);
  return prototype ? prototype->Clone() : nullptr;
}
