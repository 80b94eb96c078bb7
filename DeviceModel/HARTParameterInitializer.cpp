/*
 * Fills one memory with its parameters in two passes that share the same memory, services and
 * operations: the standard HART parameters first, then the device's own. The standard pass creates
 * each parameter through a factory and then sets its texts, visibility and handling. The order
 * matters, because the device pass may alter what the standard pass made.
 */
#include "DeviceModel/HARTParameterInitializer.h"

#include <string>

#include "DeviceModel/DescriptionInitializers.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/ParameterFactory.h"
#include "DeviceModel/StringParameter.h"
#include "DeviceModel/VirtualMemory.h"

void CHARTParameterInitializer::Initialize() {
  CStandardHartParameterInitializer standard(m_pMemory, m_pCommonServices, m_pOperations);
  // An exception here leaves the function before the device pass begins, so that pass never runs
  // without the standard parameters.
  standard.Initialize();
  CParameterInitializerCustom device(m_pMemory, m_pCommonServices, m_pOperations);
  device.Initialize();
}

namespace {

// The bits of the HART field-device status byte with their status classes.
struct StatusBit {
  ULONG bit;
  const wchar_t* key;
  LONG state;
};
// Each entry is a single bit, so several can apply at once: a status of 0x41 means
// PV_out_of_limits and configuration_changed together.
constexpr StatusBit kDeviceStatusBits[] = {
    {0x01, L"PV_out_of_limits", 1},
    {0x02, L"Non_PV_out_of_limits", 1},
    {0x04, L"PV_analog_output_saturated", 1},
    {0x08, L"PV_analog_output_fixed", 1},
    {0x10, L"more_status_available", 0},
    {0x20, L"cold_start", 0},
    {0x40, L"configuration_changed", 0},
    {0x80, L"device_malfunction", 2},
};

constexpr ULONG kPollingAddresses = 16;

}  // namespace

void CStandardHartParameterInitializer::Initialize() {
  CParameterFactory factory(m_pMemory, m_pCommonServices);

  CEnumParameter* pollingAddress = factory.CreateEnumParameter(STANDARD_HART_POLLING_ADDRESS_ID, L"polling_address", 60);
  pollingAddress->SetLabel(L"STANDARD_HART_ADDRESS_LABEL");
  pollingAddress->SetHelp(L"STANDARD_HART_ADDRESS_HELP");
  pollingAddress->SetVisible(true);
  pollingAddress->SetHandling(PARAMETER_HANDLING_READ_WRITE);
  // The value stored is the address itself, and its text key is built from the same number:
  // address 15 gets "DIGIT_15".
  for (ULONG address = 0; address < kPollingAddresses; ++address)
    pollingAddress->AddEntry(address, (L"DIGIT_" + std::to_wstring(address)).c_str(), L"");

  CStringParameter* tag = factory.CreateStringParameter(STANDARD_HART_TAG_ID, L"tag", 80, 8);
  tag->SetLabel(L"STANDARD_HART_TAG_LABEL");
  tag->SetHelp(L"STANDARD_HART_TAG_HELP");
  tag->SetVisible(true);
  tag->SetHandling(PARAMETER_HANDLING_READ_WRITE);

  CBitEnumParameter* deviceStatus = factory.CreateBitEnumParameter(STANDARD_HART_DEVICE_STATUS_ID, L"device_status", 70);
  // A bit-enumeration control rather than LEDs.
  deviceStatus->SetExtraNumber(2);
  // Entry and state are set from the same table row, so a bit added to the table gets both.
  for (const StatusBit& status : kDeviceStatusBits) {
    deviceStatus->AddEntry(status.bit, status.key, L"");
    deviceStatus->SetBitState(status.bit, status.state);
  }
  deviceStatus->SetHelp(L"FIELD_DEVICE_STATUS_HELP");
  deviceStatus->SetVisible(true);
  deviceStatus->SetHandling(PARAMETER_HANDLING_READ_ONLY);
  deviceStatus->SetLabel(L"STANDARD_HART_DEVICE_STATUS_LABEL");
  deviceStatus->SetDynamic(true);
}
