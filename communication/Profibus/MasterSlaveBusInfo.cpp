/*
 * Keeps a bus address, a master configuration part and access attributes as text, and converts
 * them from and to XML. Parse and ParseStored both go through Read, which differs for them only in
 * accepting an empty address. Two objects denote the same place when address and configuration
 * part both match.
 */
#include "communication/Profibus/MasterSlaveBusInfo.h"

#include "foundation/StringUtilities.h"
#include "foundation/XMLUtilities.h"

namespace {
const char kFile[] = ".\\MasterSlaveBusInfo";
}  // namespace

bool CMasterSlaveBusInfo::Parse(const _bstr_t& xml) { return Read(xml, false); }

bool CMasterSlaveBusInfo::ParseStored(const _bstr_t& xml) { return Read(xml, true); }

bool CMasterSlaveBusInfo::Read(const _bstr_t& xml, bool emptyAllowed) {
  // The selection names the outer element, so a BusInformation that holds another form's child
  // counts as present and fails on the missing address instead of answering false.
  return ParseValues(CODE_LOCATION(L"CMasterSlaveBusInfo::Parse", kFile), xml, L"//BusInformation", m_Values,
                     [emptyAllowed](IXMLDOMDocument2* document) {
                       Values values;
                       values.busAddress =
                           ReadNumberText(document, L"//BusInformation/MasterSlaveBus/@busAddress", emptyAllowed);
                       // The last argument makes the attribute mandatory. This holds for stored
                       // texts too, because emptyAllowed reaches only the bus address.
                       values.busMasterConfigurationPart = CXMLUtilities::GetNodeValue(
                           document, L"//BusInformation/MasterSlaveBus/@busMasterConfigurationPart", true);
                       values.access = ReadAccess(document, L"//BusInformation/MasterSlaveBus");
                       return values;
                     });
}

_bstr_t CMasterSlaveBusInfo::GetXML() {
  return ElementStart(L"MasterSlaveBus") + Attribute(L"busAddress", m_Values.busAddress) +
         Attribute(L"busMasterConfigurationPart", m_Values.busMasterConfigurationPart) +
         AccessAttributes(m_Values.access) + ElementEnd();
}

bool CMasterSlaveBusInfo::IsSamePlace(CBusInformation& other) {
  // Throws std::bad_cast when the other object is of a different form. The comparison below is
  // textual, so '3' and '03' are different addresses.
  CMasterSlaveBusInfo& same = dynamic_cast<CMasterSlaveBusInfo&>(other);
  return CStringUtilities::Compare(m_Values.busAddress, same.m_Values.busAddress, false) &&
         CStringUtilities::Compare(m_Values.busMasterConfigurationPart, same.m_Values.busMasterConfigurationPart, false);
}

CBusInformation* CMasterSlaveBusInfo::Clone() {
  CMasterSlaveBusInfo* copy = new CMasterSlaveBusInfo(*this);
  // A clone counts as modified even if its source does not; the caller has to delete it.
  copy->m_Modified = true;
  return copy;
}

// The location keeps the name under which this operation reports its failures.
IXMLDOMNodePtr CMasterSlaveBusInfo::GetClonedNode() {
  return CloneElement(CODE_LOCATION(L"CMasterSlaveBusInfo::GetNode", kFile));
}
