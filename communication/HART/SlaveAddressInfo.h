// CSlaveAddressInfo: the HART form of the bus information, the device's short (polling) address:
//
//   <BusInformation xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >
//   <SlaveAddress slaveAddress='5' fdt:readAccess='...' fdt:writeAccess='...' />
//   </BusInformation>
//
// The access attributes are written only when they are not empty.
#pragma once

#include "communication/BusInformation.h"

class CSlaveAddressInfo : public CBusInformation {
 public:
  CSlaveAddressInfo() = default;
  ~CSlaveAddressInfo() override = default;

  // The element "//BusInformation/SlaveAddress". Present, it must carry a slave address that is
  // an unsigned decimal number (0x22E without it, 0x226 for another text).
  bool Parse(const _bstr_t& xml) override;
  _bstr_t GetXML() override;
  CBusInformation* Clone() override;
  IXMLDOMNodePtr GetClonedNode() override;

  // The address as a number; 0x226 for an empty text, another text or a value above 255.
  BYTE GetSlaveAddress();
  // Stores the decimal text; modified only when it differs from the text held.
  void SetSlaveAddress(LONG address);

  _bstr_t GetSlaveAddressText() const { return m_Values.slaveAddress; }
  _bstr_t GetReadAccess() const { return m_Values.access.readAccess; }
  _bstr_t GetWriteAccess() const { return m_Values.access.writeAccess; }

 protected:
  // Equal slave-address texts.
  bool IsSamePlace(CBusInformation& other) override;
  bool ParseStored(const _bstr_t& xml) override;

 private:
  struct Values {
    _bstr_t slaveAddress{L""};
    Access access;
  };

  CSlaveAddressInfo(const CSlaveAddressInfo&) = default;
  // Parse, with an empty address taken where emptyAllowed.
  bool Read(const _bstr_t& xml, bool emptyAllowed);

  Values m_Values;
};
