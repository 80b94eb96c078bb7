// The HART identity of the device family: the manufacturer identification code and the device-type
// code that the device answers in commands 0 and 11, the same for every device type of the family.
// The description's identity parameters (manufacturer_id, private_label_distributor, device_type)
// carry them as their only entries, the identification check expects them, and the simulated device
// answers them.
#pragma once

#include "platform/win32/WinTypes.h"

inline constexpr BYTE kDeviceManufacturerId = 0xE7;  // 231
inline constexpr BYTE kDeviceTypeCode = 0x8B;        // 139
