// IFdtInterfaceAccess: the frame's FDT interfaces for the calling thread. The frame link keeps the
// container and the parent channel only as cookies in the global interface table and fetches them
// anew on every call; the event interfaces are queried from the fetched container each time. A
// pointer answered here is valid on the calling thread only and is not kept beyond its use.
#pragma once

#include "platform/fdt/FdtInterfaces.h"
#include "platform/fdt/FrameExtensions.h"

class IFdtInterfaceAccess {
 public:
  virtual ~IFdtInterfaceAccess() = default;
  // Each answers one reference, empty when the interface is not available.
  virtual IFdtCommunicationPtr GetFdtCommunication() = 0;  // the parent channel's
  virtual IFdtContainerPtr GetFdtContainer() = 0;
  virtual IDtmEventsPtr GetDtmEvents() = 0;
  virtual IDtmEvents2Ptr GetDtmEvents2() = 0;
  virtual IFrameScanEventsPtr GetFrameEventInterface() = 0;
  virtual IDtmAuditTrailEventsPtr GetDtmAuditTrailEvents() = 0;
};
