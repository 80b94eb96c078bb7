// CLinkedDTM: one linked child DTM of the DTM as the linked-DTM list keeps it: its system tag,
// its tag, the name of its device type and its bus information, read from the child's parameter
// document.
#pragma once

#include "platform/com/Bstr.h"

class CBusInformation;
class IContainerServices;

class CLinkedDTM {
 public:
  virtual ~CLinkedDTM() = default;
  // Keeps the tag, the bus information (owned from here on) and the services (not owned), then
  // reads the child; false when the child could not be read.
  virtual bool Initialize(const _bstr_t& systemTag, CBusInformation* busInformation, IContainerServices* services) = 0;
  // Sets the bus information that the text describes on the child, then reads the child again.
  virtual void SetBusInformation(const _bstr_t& busInformation) = 0;
  // The bus information as its BusInformation element text.
  virtual _bstr_t GetBusInformation() = 0;
  virtual _bstr_t GetTag() = 0;
  virtual _bstr_t GetDeviceTypeName() = 0;

 protected:
  CLinkedDTM() = default;
  CLinkedDTM(const CLinkedDTM&) = delete;
  CLinkedDTM& operator=(const CLinkedDTM&) = delete;
};
