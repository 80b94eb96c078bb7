// IContainerServices: the services of the frame's container that the DTM's own objects ask for.
// Here: the lock of the DTM's data set in the frame's project; the frame link brings the other
// services (user interfaces, other DTMs, dialogs, the container itself) and makes every call.
#pragma once

class IContainerServices {
 public:
  virtual ~IContainerServices() = default;
  // The frame's IFdtContainer::LockDataSet and UnlockDataSet: true when the frame agreed; a
  // failing call answers false.
  virtual bool LockDataSet() = 0;
  virtual bool UnlockDataSet() = 0;
};
