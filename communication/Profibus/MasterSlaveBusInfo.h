// CMasterSlaveBusInfo: the master/slave-bus form of the bus information (the form for PROFIBUS):
//
//   <BusInformation xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >
//   <MasterSlaveBus busAddress='3' busMasterConfigurationPart='...' fdt:readAccess='...' fdt:writeAccess='...' />
//   </BusInformation>
//
// The bus address and the configuration part are always written, the access attributes only
// when they are not empty.
#pragma once

#include "communication/BusInformation.h"

class CMasterSlaveBusInfo : public CBusInformation {
 public:
  CMasterSlaveBusInfo() = default;
  ~CMasterSlaveBusInfo() override = default;

  // Present is the element "//BusInformation" (whatever it holds): its "MasterSlaveBus" must then
  // carry a bus address that is an unsigned decimal number and a configuration part (0x22E
  // without either, 0x226 for an address of another text).
  bool Parse(const _bstr_t& xml) override;
  _bstr_t GetXML() override;
  CBusInformation* Clone() override;
  IXMLDOMNodePtr GetClonedNode() override;

  _bstr_t GetBusAddress() const { return m_Values.busAddress; }
  _bstr_t GetBusMasterConfigurationPart() const { return m_Values.busMasterConfigurationPart; }
  _bstr_t GetReadAccess() const { return m_Values.access.readAccess; }
  _bstr_t GetWriteAccess() const { return m_Values.access.writeAccess; }

 protected:
  // Equal bus-address texts and equal configuration parts.
  bool IsSamePlace(CBusInformation& other) override;
  bool ParseStored(const _bstr_t& xml) override;

 private:
  struct Values {
    _bstr_t busAddress{L""};
    _bstr_t busMasterConfigurationPart{L""};
    Access access;
  };

  CMasterSlaveBusInfo(const CMasterSlaveBusInfo&) = default;
  // Parse, with an empty bus address taken where emptyAllowed.
  bool Read(const _bstr_t& xml, bool emptyAllowed);

  Values m_Values;
};
