/*
 * Keeps a slave address and its access attributes as text, reads them from XML and writes them
 * back. Parse and ParseStored share Read and differ only in whether an empty address is accepted.
 * The address becomes a number only in GetSlaveAddress; comparisons and change detection work on
 * the text.
 */
#include "communication/HART/SlaveAddressInfo.h"

#include "foundation/Conversions.h"
#include "foundation/StringUtilities.h"

namespace {
const char kFile[] = ".\\SlaveAddressInfo";
}  // namespace

bool CSlaveAddressInfo::Parse(const _bstr_t& xml) { return Read(xml, false); }

bool CSlaveAddressInfo::ParseStored(const _bstr_t& xml) { return Read(xml, true); }

bool CSlaveAddressInfo::Read(const _bstr_t& xml, bool emptyAllowed) {
  return ParseValues(CODE_LOCATION(L"CSlaveAddressInfo::Parse", kFile), xml, L"//BusInformation/SlaveAddress", m_Values,
                     [emptyAllowed](IXMLDOMDocument2* document) {
                       // The values are gathered in a separate object and returned together, so a
                       // read that throws halfway hands over no partial set.
                       Values values;
                       values.slaveAddress =
                           ReadNumberText(document, L"//BusInformation/SlaveAddress/@slaveAddress", emptyAllowed);
                       values.access = ReadAccess(document, L"//BusInformation/SlaveAddress");
                       return values;
                     });
}

_bstr_t CSlaveAddressInfo::GetXML() {
  return ElementStart(L"SlaveAddress") + Attribute(L"slaveAddress", m_Values.slaveAddress) +
         AccessAttributes(m_Values.access) + ElementEnd();
}

bool CSlaveAddressInfo::IsSamePlace(CBusInformation& other) {
  // The other object must be of this class too; the reference cast throws std::bad_cast for a
  // different form. The texts are compared, not the numbers, so '5' and '05' count as different
  // places.
  CSlaveAddressInfo& same = dynamic_cast<CSlaveAddressInfo&>(other);
  return CStringUtilities::Compare(m_Values.slaveAddress, same.m_Values.slaveAddress, false);
}

CBusInformation* CSlaveAddressInfo::Clone() {
  CSlaveAddressInfo* copy = new CSlaveAddressInfo(*this);
  // The copy counts as modified whatever the state of its source. The caller owns it.
  copy->m_Modified = true;
  return copy;
}

IXMLDOMNodePtr CSlaveAddressInfo::GetClonedNode() {
  return CloneElement(CODE_LOCATION(L"CSlaveAddressInfo::GetClonedNode", kFile));
}

BYTE CSlaveAddressInfo::GetSlaveAddress() {
  return TryAndRethrow(CODE_LOCATION(L"CSlaveAddressInfo::GetSlaveAddress", kFile),
                       [&] { return CConversions::to_uint8(m_Values.slaveAddress, 10); });
}

void CSlaveAddressInfo::SetSlaveAddress(LONG address) {
  _bstr_t text = CConversions::to_string(address);
  // Setting the address already held leaves the modified flag alone. With '05' held, setting 5
  // yields the text '5', which differs, so it is stored and flagged.
  if (CStringUtilities::Compare(text, m_Values.slaveAddress, false)) return;
  m_Values.slaveAddress = text;
  m_Modified = true;
}
