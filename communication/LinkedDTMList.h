// CLinkedDTMList: the list of the DTM's linked child DTMs below one channel path of the frame's
// topology, refreshed from the frame.
#pragma once

#include "platform/com/Bstr.h"

class CLinkedDTM;
class IContainerServices;

class CLinkedDTMList {
 public:
  virtual int GetCount() = 0;
  // The entry at the position; the list keeps ownership.
  virtual CLinkedDTM* GetAt(int index) = 0;
  virtual void Clear() = 0;
  // Reads the linked DTMs that the frame reports below the channel path of the DTM of the system
  // tag, each with the bus information of the protocol.
  virtual void Refresh(const _bstr_t& systemTag, const _bstr_t& channelPath, const _bstr_t& protocolId) = 0;
  virtual ~CLinkedDTMList() = default;
  // Keeps the services (not owned) through which the list reaches the frame.
  virtual void SetContainerServices(IContainerServices* services) = 0;

 protected:
  CLinkedDTMList() = default;
  CLinkedDTMList(const CLinkedDTMList&) = delete;
  CLinkedDTMList& operator=(const CLinkedDTMList&) = delete;
};
