#include "communication/Profibus/MasterSlaveBusInfo.h"

#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/StringUtilities.h"
#include "foundation/XMLUtilities.h"

namespace {
const char kFile[] = ".\\MasterSlaveBusInfo";
}  // namespace

bool CMasterSlaveBusInfo::Parse(const _bstr_t& xml) {
  return TryAndRethrow(CODE_LOCATION(L"CMasterSlaveBusInfo::Parse", kFile), [&] {
    IXMLDOMDocument2Ptr document = LoadDocument(xml);
    // Read into locals first, so that a bad value leaves the values held before.
    _bstr_t busAddress = L"";
    _bstr_t configurationPart = L"";
    _bstr_t readAccess = L"";
    _bstr_t writeAccess = L"";
    bool present = document->selectSingleNode(L"//BusInformation") != nullptr;
    if (present) {
      busAddress = CXMLUtilities::GetNodeValue(document, L"//BusInformation/MasterSlaveBus/@busAddress", true);
      CConversions::to_ulong(busAddress, 10);
      configurationPart =
          CXMLUtilities::GetNodeValue(document, L"//BusInformation/MasterSlaveBus/@busMasterConfigurationPart", true);
      readAccess = CXMLUtilities::GetNodeValue(document, L"//BusInformation/MasterSlaveBus/@fdt:readAccess");
      writeAccess = CXMLUtilities::GetNodeValue(document, L"//BusInformation/MasterSlaveBus/@fdt:writeAccess");
    }
    m_BusAddress = busAddress;
    m_BusMasterConfigurationPart = configurationPart;
    m_ReadAccess = readAccess;
    m_WriteAccess = writeAccess;
    m_Modified = true;
    return present;
  });
}

_bstr_t CMasterSlaveBusInfo::GetXML() {
  return ElementStart(L"MasterSlaveBus") + Attribute(L"busAddress", m_BusAddress) +
         Attribute(L"busMasterConfigurationPart", m_BusMasterConfigurationPart) +
         OptionalAttribute(L"fdt:readAccess", m_ReadAccess) + OptionalAttribute(L"fdt:writeAccess", m_WriteAccess) +
         ElementEnd();
}

bool CMasterSlaveBusInfo::IsEqual(CBusInformation* other) {
  bool equal = false;
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    if (!other)
      throw CBaseException(FormatLocation(L"CMasterSlaveBusInfo::IsEqual", kFile, __LINE__), DTM_E_INVALID_ARGUMENT,
                           L"");
    CMasterSlaveBusInfo& same = dynamic_cast<CMasterSlaveBusInfo&>(*other);
    equal = CStringUtilities::Compare(m_BusAddress, same.m_BusAddress, false) &&
            CStringUtilities::Compare(m_BusMasterConfigurationPart, same.m_BusMasterConfigurationPart, false);
  });
  return equal;
}

CBusInformation* CMasterSlaveBusInfo::Clone() {
  CMasterSlaveBusInfo* copy = new CMasterSlaveBusInfo(*this);
  copy->m_Modified = true;
  return copy;
}

// The location keeps the name under which this operation reports its failures.
IXMLDOMNodePtr CMasterSlaveBusInfo::GetClonedNode() {
  return CloneElement(CODE_LOCATION(L"CMasterSlaveBusInfo::GetNode", kFile));
}
