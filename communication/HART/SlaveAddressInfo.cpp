#include "communication/HART/SlaveAddressInfo.h"

#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/StringUtilities.h"
#include "foundation/XMLUtilities.h"

namespace {
const char kFile[] = ".\\SlaveAddressInfo";
}  // namespace

bool CSlaveAddressInfo::Parse(const _bstr_t& xml) {
  return TryAndRethrow(CODE_LOCATION(L"CSlaveAddressInfo::Parse", kFile), [&] {
    IXMLDOMDocument2Ptr document = LoadDocument(xml);
    // Read into locals first, so that a bad value leaves the address held before.
    _bstr_t address = L"";
    _bstr_t readAccess = L"";
    _bstr_t writeAccess = L"";
    bool present = document->selectSingleNode(L"//BusInformation/SlaveAddress") != nullptr;
    if (present) {
      address = CXMLUtilities::GetNodeValue(document, L"//BusInformation/SlaveAddress/@slaveAddress", true);
      CConversions::to_ulong(address, 10);
      readAccess = CXMLUtilities::GetNodeValue(document, L"//BusInformation/SlaveAddress/@fdt:readAccess");
      writeAccess = CXMLUtilities::GetNodeValue(document, L"//BusInformation/SlaveAddress/@fdt:writeAccess");
    }
    m_SlaveAddress = address;
    m_ReadAccess = readAccess;
    m_WriteAccess = writeAccess;
    m_Modified = true;
    return present;
  });
}

_bstr_t CSlaveAddressInfo::GetXML() {
  return ElementStart(L"SlaveAddress") + Attribute(L"slaveAddress", m_SlaveAddress) +
         OptionalAttribute(L"fdt:readAccess", m_ReadAccess) + OptionalAttribute(L"fdt:writeAccess", m_WriteAccess) +
         ElementEnd();
}

bool CSlaveAddressInfo::IsEqual(CBusInformation* other) {
  bool equal = false;
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    if (!other)
      throw CBaseException(FormatLocation(L"CSlaveAddressInfo::IsEqual", kFile, __LINE__), DTM_E_INVALID_ARGUMENT, L"");
    CSlaveAddressInfo& same = dynamic_cast<CSlaveAddressInfo&>(*other);
    equal = CStringUtilities::Compare(m_SlaveAddress, same.m_SlaveAddress, false);
  });
  return equal;
}

CBusInformation* CSlaveAddressInfo::Clone() {
  CSlaveAddressInfo* copy = new CSlaveAddressInfo(*this);
  copy->m_Modified = true;
  return copy;
}

IXMLDOMNodePtr CSlaveAddressInfo::GetClonedNode() {
  return CloneElement(CODE_LOCATION(L"CSlaveAddressInfo::GetClonedNode", kFile));
}

BYTE CSlaveAddressInfo::GetSlaveAddress() {
  return TryAndRethrow(CODE_LOCATION(L"CSlaveAddressInfo::GetSlaveAddress", kFile),
                       [&] { return CConversions::to_uint8(m_SlaveAddress, 10); });
}

void CSlaveAddressInfo::SetSlaveAddress(LONG address) {
  _bstr_t text = CConversions::to_string(address);
  if (CStringUtilities::Compare(text, m_SlaveAddress, false)) return;
  m_SlaveAddress = text;
  m_Modified = true;
}
