// The device's parameter table. The rows stand in creation order, which fixes every value's place
// in the value buffer: do not reorder them, add the missing rows in their places.
//
// Present so far: the primary and secondary variable's sensor, range and analog values (68 to 83)
// and the containers that group them (41000 pv, 41001 sv, 46000 dynamic_variables).
#include "DtmSpecific/ParameterInitializer.h"

namespace {

constexpr LONG kUInt24 = 12;
constexpr LONG kFloat = 50;
constexpr LONG kEnum8 = 60;

constexpr LONG kRead = 0;
constexpr LONG kReadWrite = 2;

constexpr LONG kSignalInput = 1;

constexpr double kFloatMin = PARAMETER_TABLE_FLOAT_MINIMUM;
constexpr double kFloatMax = PARAMETER_TABLE_FLOAT_MAXIMUM;

// Entries of the HART engineering-unit, alarm-selection and transfer-function codes.
constexpr ParameterTableEntry kSensorUnits[] = {
    {32, L"degC", L""}, {33, L"degF", L""}, {34, L"degR", L""}, {35, L"Kelvin", L""}};
constexpr ParameterTableEntry kAnalogAlarmCodes[] = {{0}, {1}, {250}};
constexpr ParameterTableEntry kTransferFunctions[] = {{0, L"linear", L""}, {1, L"square_root", L""}};
constexpr ParameterTableEntry kRangeUnits[] = {{32, L"degC", L""},   {33, L"degF", L""}, {34, L"degR", L""},
                                               {35, L"Kelvin", L""}, {36, L"mV", L""},   {37, L"Ohm", L""},
                                               {58, L"v", L""}};
constexpr ParameterTableEntry kSensor2Units[] = {{32, L"degC", L""}, {33, L"degF", L""}};

constexpr ParameterTableMember kPvMembers[] = {
    {0, 69, L"units", L"digital_units_help"},
    {1, 68, L"blank", L"digital_value_help"},
    {2, 69, L"sensor_unit", L"digital_units_help"},
    {3, 70, L"pv_UPPER_SENSOR_LIMIT_Descr", L"upper_sensor_limit_help"},
    {4, 71, L"pv_LOWER_SENSOR_LIMIT_Descr", L"lower_sensor_limit_help"},
    {5, 72, L"minimum_span", L"minimum_span_help"},
    {6, 73, L"damping_value", L"seconds_damping_value_help"},
    {7, 74, L"analog_output_value", L"analog_value_help"},
    {8, 75, L"alarm_select", L"alarm_code_help"},
    {9, 76, L"percent_of_range", L"percent_of_range_help"},
    {10, 77, L"transfer_function", L"transfer_function_help"},
    {11, 78, L"range_units", L"range_units_help"},
    {12, 79, L"urv", L"upper_range_value_help"},
    {13, 80, L"lrv", L"lower_range_value_help"},
    {14, 81, L"sensor_serial_number", L"sensor_serial_number_help"},
};
constexpr ParameterTableMember kSvMembers[] = {
    {0, 83, L"units", L"digital_units_help"},
    {1, 82, L"blank", L"digital_value_help"},
};
constexpr ParameterTableElement kDynamicVariables[] = {
    {1, 41000, -1, true, L"pv", L""},
    {2, 41001, -1, true, L"sv", L""},
};

const ParameterTableRow kRows[] = {
    // Sensor, input-range and analog values of the primary and secondary variable.
    {.id = 68, .name = L"sensor_value", .type = kFloat, .help = L"digital_value_help", .format = L"%.2f",
     .minimum = kFloatMin, .maximum = kFloatMax, .factor = 1, .handling = kRead, .visible = true},
    {.id = 69, .name = L"sensor_units", .type = kEnum8, .help = L"digital_units_help", .handling = kRead,
     .visible = true, .entries = kSensorUnits},
    {.id = 70, .name = L"sensor_upper_limit", .type = kFloat, .help = L"upper_sensor_limit_help", .format = L"%.2f",
     .minimum = kFloatMin, .maximum = kFloatMax, .factor = 1, .handling = kRead, .visible = true},
    {.id = 71, .name = L"sensor_lower_limit", .type = kFloat, .help = L"lower_sensor_limit_help", .format = L"%.2f",
     .minimum = kFloatMin, .maximum = kFloatMax, .factor = 1, .handling = kRead, .visible = true},
    {.id = 72, .name = L"sensor_minimum_span", .type = kFloat, .label = L"pv_minimum_span", .help = L"minimum_span_help",
     .format = L"%.3f", .minimum = kFloatMin, .maximum = kFloatMax, .factor = 1, .handling = kRead, .visible = true},
    {.id = 73, .name = L"sensor_damping_value", .type = kFloat, .help = L"seconds_damping_value_help", .unit = L"sec",
     .format = L"%.2f", .minimum = kFloatMin, .maximum = kFloatMax, .factor = 1, .handling = kReadWrite, .visible = true},
    {.id = 74, .name = L"analog_value", .type = kFloat, .help = L"analog_value_help", .unit = L"mA", .format = L"%.3f",
     .minimum = kFloatMin, .maximum = kFloatMax, .factor = 1, .handling = kRead, .visible = true},
    {.id = 75, .name = L"analog_alarm_code", .type = kEnum8, .handling = kRead, .visible = true,
     .entries = kAnalogAlarmCodes},
    {.id = 76, .name = L"input_percent_range", .type = kFloat, .help = L"percent_of_range_help", .unit = L"Percent",
     .format = L"%.2f", .minimum = kFloatMin, .maximum = kFloatMax, .factor = 1, .handling = kRead, .visible = true,
     .signalType = kSignalInput},
    {.id = 77, .name = L"input_transfer_function", .type = kEnum8, .label = L"transfer_function",
     .help = L"transfer_function_help", .handling = kReadWrite, .visible = true, .signalType = kSignalInput,
     .entries = kTransferFunctions},
    {.id = 78, .name = L"input_range_units", .type = kEnum8, .label = L"pv_range_units", .help = L"range_units_help",
     .handling = kRead, .visible = true, .signalType = kSignalInput, .entries = kRangeUnits},
    {.id = 79, .name = L"input_upper_value", .type = kFloat, .label = L"pv_urv", .help = L"upper_range_value_help",
     .format = L"%.2f", .minimum = kFloatMin, .maximum = kFloatMax, .factor = 1, .handling = kReadWrite,
     .visible = true, .signalType = kSignalInput},
    {.id = 80, .name = L"input_lower_value", .type = kFloat, .label = L"pv_lrv", .help = L"lower_range_value_help",
     .format = L"%.2f", .minimum = kFloatMin, .maximum = kFloatMax, .factor = 1, .handling = kReadWrite,
     .visible = true, .signalType = kSignalInput},
    {.id = 81, .name = L"sensor_serial_number", .type = kUInt24, .help = L"sensor_serial_number_help",
     .format = L"%08X", .minimum = 0, .maximum = 16777215, .factor = 1, .handling = kRead, .visible = true},
    {.id = 82, .name = L"sensor2_value", .type = kFloat, .label = L"sv", .help = L"digital_value_help", .format = L"%.2f",
     .minimum = kFloatMin, .maximum = kFloatMax, .factor = 1, .handling = kRead, .visible = true},
    {.id = 83, .name = L"sensor2_units", .type = kEnum8, .help = L"digital_units_help", .handling = kRead,
     .visible = true, .entries = kSensor2Units},

    // The containers of the dynamic variables, after every parameter they refer to.
    {.id = 41000, .name = L"pv", .type = PARAMETER_TABLE_COLLECTION, .members = kPvMembers},
    {.id = 41001, .name = L"sv", .type = PARAMETER_TABLE_COLLECTION, .members = kSvMembers},
    {.id = 46000, .name = L"dynamic_variables", .type = PARAMETER_TABLE_INDEX_ARRAY, .elements = kDynamicVariables},
};

// Every primitive row of the table except long_tag (237), in table order, and the standard
// parameters (device_status after 208, polling_address and tag after 241; until those rows are in
// the table they stand last).
constexpr ULONG kNotifyIds[] = {68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 0, 1, 2};

const ParameterTable kTable{kRows, {}, kNotifyIds};

}  // namespace

const ParameterTable& DeviceParameterTable() { return kTable; }
