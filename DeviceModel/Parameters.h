// IParameters: the registry of the device model's parameter memories ("OfflineParameters" id 1,
// "OnlineParameters" id 2) with the selected one, and the one critical section that guards
// parameter access across threads. CParameters, which carries it out, comes with the registry.
#pragma once

#include "platform/win32/Synchronization.h"

class IVirtualMemory;

class IParameters {
 public:
  virtual ~IParameters() = default;
  // False, changing nothing, when the id is taken; otherwise registers the memory and tells it its
  // owner and id.
  virtual bool AddMemory(IVirtualMemory* memory, ULONG id) = 0;
  virtual void SelectMemory(ULONG id) = 0;
  // Selects the first registered memory whose name equals the given memory's name.
  virtual void SelectMemoryByName(IVirtualMemory* memory) = 0;
  virtual IVirtualMemory* GetMemory(ULONG id) = 0;
  virtual IVirtualMemory* GetSelectedMemory() = 0;
  virtual ULONG GetSelectedMemoryId() = 0;
  // Recursive; the lock of every parameter access.
  virtual CRITICAL_SECTION* GetCriticalSection() = 0;
  virtual bool IsMemoryModified(ULONG id) = 0;
};
