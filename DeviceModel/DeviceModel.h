// IDeviceModel: the device model root as the DTM core holds it. The core owns its one device
// model through this face and deletes it first when it goes; the accessors of the model's
// services come with the device model itself.
#pragma once

class IDeviceModel {
 public:
  virtual ~IDeviceModel() = default;
};
