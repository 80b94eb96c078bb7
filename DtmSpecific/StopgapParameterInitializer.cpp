// STOPGAP, to be replaced whole by the device description: only the parameters that the core's set-up needs.
//
// Each memory gets the device-type variant 173 and the eleven enumerations that the online user
// interface shows as a horizontal row, all one-byte enumerations; nothing else of the device's
// table. Data sets saved with this table do not load with the device's real table.
#include "DeviceModel/DescriptionInitializers.h"

#include <string>

#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/ParameterFactory.h"
#include "DeviceModel/VirtualMemory.h"

namespace {

constexpr LONG kEnum8 = 60;
constexpr ULONG kDeviceTypeId = 173;

struct Row {
  ULONG id;
  const wchar_t* name;
};

// In the order of the device's table, which fixes each value's place in the value buffer.
const Row kRows[] = {
    {9, L"positioner_action_byte"},
    {10, L"actuator_action_byte"},
    {12, L"valve_action_byte"},
    {161, L"v_diag_alarm_stick_slip_enabled"},
    {162, L"v_diag_alarm_temperature_alert_enabled"},
    {kDeviceTypeId, L"var_DTMDeviceType"},
    {231, L"v_diag_alarm_total_stroke_enabled"},
    {232, L"v_diag_alarm_cycle_count_enabled"},
    {233, L"v_diag_alarm_zero_travel_error_enabled"},
    {234, L"v_diag_alarm_shut_off_count_enabled"},
    {235, L"v_diag_alarm_max_travel_speed_enabled"},
    {236, L"v_diag_alarm_deviation_alert_enabled"},
};

_bstr_t Key(const wchar_t* name, const std::wstring& suffix) { return (std::wstring(name) + suffix).c_str(); }

// The device-type variant: one entry per variant 0 to 3, default 0.
void DescribeDeviceType(CEnumParameter* parameter, const wchar_t* name) {
  for (ULONG variant = 0; variant <= 3; ++variant)
    parameter->AddEntry(variant, Key(name, L"_" + std::to_wstring(variant) + L"_EnumDescr"), L"");
  parameter->SetDefaultValue(0);
  parameter->ResetToDefault();
}

}  // namespace

CParameterInitializerCustom::CParameterInitializerCustom(CVirtualMemory* memory, ICommonServices* commonServices,
                                                         COperations* operations)
    : CParameterInitializerBase(memory, commonServices, operations) {}

CParameterInitializerCustom::~CParameterInitializerCustom() = default;

void CParameterInitializerCustom::Initialize() {
  try {
    CParameterFactory factory(m_pMemory, m_pCommonServices);
    for (const Row& row : kRows) {
      CEnumParameter* parameter = factory.CreateEnumParameter(row.id, row.name, kEnum8);
      parameter->SetLabel(Key(row.name, L"_Label"));
      if (row.id == kDeviceTypeId) DescribeDeviceType(parameter, row.name);
    }
  } catch (...) {
    // As the device's table: whatever it raises is dropped, and start-up goes on with what exists.
  }
}
