// A small device description for the device-model tests. It defines the initializers that the
// device-model library names but leaves to the device description, with a parameter table of its
// own; the standard HART parameters 0, 1 and 2 come first, from the library.
//
//   20 sensor_units          Enum8, entries 57 (percent) and 39 (milliamperes), default 57
//   21 sensor_value          Float "%.2f", range [-10, 110], unit key, read only, dynamic
//   22 descriptor            packed ASCII of 16 characters
//   23 date                  Date
//   24 sensor_damping_value  Float "%.3f", range [0, 32]; its rule sets the maximum of 21's range
//                            to 110 plus the damping value
//   25-27 xmtr_specific_status_0 to _2   BitEnum8 of two bits each, read only, dynamic
//
// Its process-channel parameters: 21 and 24.
//
// After those, the parameters that the DTM core sets up and reads in the online memory (in both
// memories, as a generated table makes them), each Enum8 with its entries: 173 var_DTMDeviceType (0 to 3), the eleven horizontal-row enumerations 10, 12, 9, 161,
// 231 to 236 and 162 (0 and 1, shown as option buttons), and 87 f_inst_mode (0 and 1).
//
// Then the Float parameters (range [0, 1], notification on) under ids whose ranges the DTM core
// widens for a print: 90, 91, 105, 106, 150, 151, 154, 155 and 124 to 139 (not 36 to 67, which the
// device-model tests use for parameters of their own); 90 has a rule that sets its range back to
// [0, 1].
//
// Its services initializer sets the identity below as the expected one and prepares the process
// channels once; its method initializer enters test_method (20000); its menu initializer builds
// the menu items kMenuItems, the first with the entries 9 (kPositionerActionRow), 21 (read-only,
// help context 12) and a caption.
//
// Every parameter's notification is switched on at the end of the table.
//
// Its HART commands, with the layouts of the device's universal commands (so that the simulated
// device answers them), each in transaction 0 and each with the response codes 0 (type 0,
// "no_command_specific_errors") and 16 (type 4, "access_restricted"):
//
//   1   read   reply 20, 21
//   13  read   reply 2, 22, 23
//   18  write  request and reply 2, 22, 23
//   34  write  request and reply 24; also response code 8 (type 2, "set_to_nearest_possible_value")
//   48  read   reply 25, 26, 27
//
// Upload list 21, 20, 2, 22, 23, 24; download list 2, 22, 23, 24.
#pragma once

#include "DeviceModel/UpdaterBase.h"
#include "platform/win32/WinTypes.h"

namespace devicemodel_test {

inline constexpr ULONG kSensorUnits = 20;
inline constexpr ULONG kSensorValue = 21;
inline constexpr ULONG kDescriptor = 22;
inline constexpr ULONG kDate = 23;
inline constexpr ULONG kSensorDampingValue = 24;
inline constexpr ULONG kXmtrSpecificStatus0 = 25;
inline constexpr ULONG kXmtrSpecificStatus1 = 26;
inline constexpr ULONG kXmtrSpecificStatus2 = 27;

inline constexpr LONG kReadPrimaryVariable = 1;
inline constexpr LONG kReadTagDescriptorDate = 13;
inline constexpr LONG kWriteTagDescriptorDate = 18;
inline constexpr LONG kWriteDamping = 34;
inline constexpr LONG kReadAdditionalStatus = 48;

// The identity the description expects in command 0's reply bytes 1 and 2: the simulated device's.
inline constexpr BYTE kExpectedManufacturer = 0xE7;
inline constexpr BYTE kExpectedDeviceType = 0x8B;
inline constexpr BYTE kExpectedThirdByte = 0x01;

// The parameters the description lists as process channels, in its order.
inline constexpr ULONG kProcessChannelParameters[] = {kSensorValue, kSensorDampingValue};

inline constexpr ULONG kDtmDeviceType = 173;
inline constexpr ULONG kInstrumentMode = 87;
struct HorizontalRow {
  ULONG id;
  const wchar_t* name;
};
inline constexpr HorizontalRow kHorizontalRows[] = {
    {10, L"actuator_action_byte"},
    {12, L"valve_action_byte"},
    {9, L"positioner_action_byte"},
    {161, L"v_diag_alarm_stick_slip_enabled"},
    {231, L"v_diag_alarm_total_stroke_enabled"},
    {232, L"v_diag_alarm_cycle_count_enabled"},
    {233, L"v_diag_alarm_zero_travel_error_enabled"},
    {234, L"v_diag_alarm_shut_off_count_enabled"},
    {235, L"v_diag_alarm_max_travel_speed_enabled"},
    {236, L"v_diag_alarm_deviation_alert_enabled"},
    {162, L"v_diag_alarm_temperature_alert_enabled"},
};

struct PrintRangeIds {
  ULONG first;
  ULONG last;
};
inline constexpr PrintRangeIds kPrintRangeIds[] = {{90, 91}, {105, 106}, {124, 139}, {150, 151}, {154, 155}};
inline constexpr ULONG kPrintRangeWithRule = 90;

// The menu items of the menu initializer: two that the DTM's help table names and one it lacks.
inline constexpr LONG kMenuItems[] = {1005002, 1005013, 1005901};
inline constexpr LONG kPositionerActionRow = 9;

inline constexpr ULONG kUnitPercent = 57;
inline constexpr ULONG kUnitMilliamperes = 39;
inline constexpr double kSensorValueMaximum = 110.0;

// While one lives, the parameter table of the calling thread throws before it creates the
// parameter with the id (as a fault in a generated table would).
class ScopedTableFault {
 public:
  explicit ScopedTableFault(ULONG failingId);
  ~ScopedTableFault();
  ScopedTableFault(const ScopedTableFault&) = delete;
  ScopedTableFault& operator=(const ScopedTableFault&) = delete;

 private:
  LONG m_Previous;
};

}  // namespace devicemodel_test

// The rule of sensor_damping_value, named as the device description names its rules.
class CUpdater_sensor_damping_value : public CUpdaterBase {
 public:
  using CUpdaterBase::CUpdaterBase;
  void OnValueSet() override { Update(); }
  void OnRawValueSet() override { Update(); }
  void Update();
};
