// CLinkedDTMImpl: a linked child DTM read through a CDTMProxy, which obtains the child for each
// read or write and gives it back at once.
#pragma once

#include <memory>

#include "communication/LinkedDTM.h"

class CLinkedDTMImpl : public CLinkedDTM {
 public:
  CLinkedDTMImpl();
  ~CLinkedDTMImpl() override;

  // Answers Update.
  bool Initialize(const _bstr_t& systemTag, CBusInformation* busInformation, IContainerServices* services) override;
  // The text is parsed into a copy of the held bus information (its form), which the proxy sets
  // on the child (0x21D when the child does not keep it); then Update. 0x227 for a text without
  // the form's element (nothing is sent). Failures reach the caller;
  // 0x210 before Initialize.
  void SetBusInformation(const _bstr_t& busInformation) override;
  // The empty text before Initialize.
  _bstr_t GetBusInformation() override;
  _bstr_t GetTag() override { return m_Tag; }
  _bstr_t GetDeviceTypeName() override { return m_DeviceTypeName; }

  _bstr_t GetSystemTag() const { return m_SystemTag; }

 private:
  // Reads the child's parameter document: its tag ("//DtmDevice/@fdt:tag"), the name of its
  // device type ("//fdt:DtmDeviceType/fdt:VersionInformation/@name"), each empty when absent, and
  // its BusInformation into the held bus information. Any failure is logged at level 1 and
  // answers false; the values then stay as they were.
  bool Update();

  IContainerServices* m_Services = nullptr;
  _bstr_t m_SystemTag{L""};
  std::unique_ptr<CBusInformation> m_Bus;
  _bstr_t m_Tag{L""};
  _bstr_t m_DeviceTypeName{L""};
};
