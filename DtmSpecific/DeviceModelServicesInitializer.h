// The settings that the device model's generic services take from this device: the identity that
// the identification check expects behind the connection, and the parameters exported as FDT
// process channels.
#pragma once

#include <array>

#include "DtmSpecific/DeviceIdentity.h"
#include "platform/win32/WinTypes.h"

// Manufacturer id and device type as command 0 answers them in bytes 1 and 2, and a third byte
// that the check keeps but does not compare.
inline constexpr std::array<BYTE, 3> kExpectedIdentity{kDeviceManufacturerId, kDeviceTypeCode, 1};

// Input current in mA and in percent, travel, drive signal, temperature: all read by command 164.
inline constexpr std::array<LONG, 5> kExportedParameters{18, 22, 19, 21, 20};
