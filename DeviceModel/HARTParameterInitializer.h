// The parameter initializers of the device-model library. CStandardHartParameterInitializer
// creates the three parameters that every HART device model has; CHARTParameterInitializer builds
// the whole parameter table of one memory: those three first, then the device's own table, which
// may change their attributes. The standard parameters therefore take the first places in every
// memory's value buffer, in the order "polling_address", "tag", "device_status".
#pragma once

#include "DeviceModel/Initializer.h"
#include "platform/win32/WinTypes.h"

// The ids of the standard HART parameters.
inline constexpr ULONG STANDARD_HART_DEVICE_STATUS_ID = 0;
inline constexpr ULONG STANDARD_HART_POLLING_ADDRESS_ID = 1;
inline constexpr ULONG STANDARD_HART_TAG_ID = 2;

class CHARTParameterInitializer : public CParameterInitializerBase {
 public:
  using CParameterInitializerBase::CParameterInitializerBase;
  // The standard parameters, whose failure passes to the caller, then the device's table
  // (CParameterInitializerCustom), whose failure does not.
  void Initialize() override;
};

class CStandardHartParameterInitializer : public CParameterInitializerBase {
 public:
  using CParameterInitializerBase::CParameterInitializerBase;
  // "polling_address" (1, 8-bit enumeration of the addresses 0 to 15), "tag" (2, packed ASCII of 8
  // characters) and "device_status" (0, the field-device status byte as a bit enumeration, read
  // only, refreshed cyclically). Their attribute changes raise no events: notification is off
  // until the device's table switches it on. Failures pass to the caller.
  void Initialize() override;
};
