// CMXTDeviceModel: the device model of the valve positioner family, the class the DTM core
// creates. Everything of the HART model applies; the identification service is the HART one.
#pragma once

#include "DeviceModel/HARTDeviceModel.h"

class CMXTDeviceModel : public CHARTDeviceModel {
 public:
  CMXTDeviceModel() = default;
  void Callback_CreateIdentificationService() override;
};
