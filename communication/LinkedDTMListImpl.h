// CLinkedDTMListImpl: the list of the DTM's linked child DTMs that the frame link object holds.
// It receives the frame link's container services at the frame link's initialization; Refresh
// replaces the entries by the child DTMs that the frame reports, each read through a proxy
// (CLinkedDTMImpl). The list owns its entries and deletes them with itself.
//
// No locks: the list is refreshed and read by one thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "communication/LinkedDTM.h"
#include "communication/LinkedDTMList.h"

class CLinkedDTMListImpl : public CLinkedDTMList {
 public:
  CLinkedDTMListImpl();
  ~CLinkedDTMListImpl() override;

  int GetCount() override;
  // 0x201 for an index that is negative or not below the count.
  CLinkedDTM* GetAt(int index) override;
  void Clear() override;
  // 0x210 without container services. Otherwise the entries are cleared and, for every system
  // tag the frame reports (failures of that call are only logged), in the frame's order, an entry
  // is read; a child that cannot be read is left out (one level-1 line). 0x22D with the protocol
  // id as soon as there is a child and no bus information for the protocol; the entries read
  // before stay.
  void Refresh(const _bstr_t& systemTag, const _bstr_t& channelPath, const _bstr_t& protocolId) override;
  void SetContainerServices(IContainerServices* services) override { m_ContainerServices = services; }
  IContainerServices* GetContainerServices() const { return m_ContainerServices; }

 private:
  std::vector<std::unique_ptr<CLinkedDTM>> m_Entries;
  IContainerServices* m_ContainerServices = nullptr;
};
