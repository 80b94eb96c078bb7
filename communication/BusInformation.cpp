#include "communication/BusInformation.h"

#include "communication/HART/SlaveAddressInfo.h"
#include "communication/Profibus/MasterSlaveBusInfo.h"
#include "foundation/BusInformationRegistry.h"
#include "foundation/CatchCascade.h"
#include "foundation/StringUtilities.h"
#include "foundation/XMLLoader.h"
#include "platform/fdt/FdtTypes.h"

namespace {

const char kFile[] = ".\\BusInformation";

// The characters that a single-quoted attribute value cannot hold as they are, as character
// references; white space other than the blank too, so that the value reads back unchanged.
std::wstring EscapeAttributeValue(const std::wstring& value) {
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
    Parse(xml);
    m_Modified = false;
  });
}

_bstr_t CBusInformation::WriteToXML() { return GetXML(); }

IXMLDOMDocument2Ptr CBusInformation::LoadDocument(const _bstr_t& xml) {
  return GetXMLLoader()->LoadFromString(xml, false, GetNullNamespaceManager());
}

IXMLDOMNodePtr CBusInformation::CloneElement(const CodeLocation& location) {
  return TryAndRethrow(location, [&] {
    IXMLDOMDocument2Ptr document = LoadDocument(GetXML());
    return document->selectSingleNode(L"//BusInformation")->cloneNode(VARIANT_TRUE);
  });
}

_bstr_t CBusInformation::ElementStart(const wchar_t* elementName) {
  return _bstr_t(L"<BusInformation xmlns='x-schema:DTMParameterSchema.xml' "
                 L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >\n<") +
         elementName + L" ";
}

_bstr_t CBusInformation::ElementEnd() { return L"/>\n</BusInformation>"; }

_bstr_t CBusInformation::Attribute(const wchar_t* name, const _bstr_t& value) {
  return _bstr_t(name) + L"='" + EscapeAttributeValue(value.wstr()).c_str() + L"' ";
}

_bstr_t CBusInformation::OptionalAttribute(const wchar_t* name, const _bstr_t& value) {
  return value.length() != 0 ? Attribute(name, value) : _bstr_t(L"");
}

CBusInformation* CreateBusInformation(const _bstr_t& protocolId) {
  if (CStringUtilities::Compare(protocolId, kMasterSlaveBusProtocolId, true)) return new CMasterSlaveBusInfo();
  if (CStringUtilities::Compare(protocolId, FdtHartProtocolId, true)) return new CSlaveAddressInfo();
  std::shared_ptr<CBusInformation> prototype = BusInformationRegistry::Find(protocolId);
  return prototype ? prototype->Clone() : nullptr;
}
