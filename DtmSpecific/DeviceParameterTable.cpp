// The device's parameter table. The rows stand in creation order, which fixes every value's place
// in the value buffer: do not reorder them, add the missing rows in their places.
//
// Present so far: the long tag (237), the configuration, process and tuning values (4 to 35), the
// input and output characteristic points (36 to 67), the primary and secondary variable's sensor,
// range and analog values (68 to 83), the field values, valve diagnostics and travel rate ratios
// (84 to 123), the travel segments, alarm thresholds and ramp values (124 to 167), the status bits,
// device-type variant and travel rate counters (168 to 191), the HART code tables (192 to 208), the
// identity and device information (209 to 241 without 229 and 237) and the containers that group
// them (41000 pv, 41001 sv, 46000 dynamic_variables).
#include "DeviceModel/VirtualMemory.h"
#include "DtmSpecific/CharacteristicPointUpdaters.h"
#include "DtmSpecific/DeviceIdentity.h"
#include "DtmSpecific/HartCodeTables.h"
#include "DtmSpecific/InstrumentModeUpdater.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "DtmSpecific/ThresholdUpdaters.h"
#include "DtmSpecific/TravelSegmentUpdaters.h"
#include "DtmSpecific/Updaters.h"

namespace {

// These codes fill a row's type field, while the date and container rows take theirs from the
// PARAMETER_TABLE_ constants. An 8-bit row usually spans 0 to 255, the full range of a byte. The
// exceptions narrow it on purpose: request_preambles runs from 2 to 20, and the universal,
// transmitter and software revisions stop at 253.
constexpr LONG kUInt8 = 10;
// Used by v_stick_slip_N and config_change_counter. Both give 65535 as their maximum, which is
// 2^16 - 1, so the limit in the row matches the width of the type. Change the two together.
constexpr LONG kUInt16 = 11;
// HART sends the sensor serial number, the device id and the final assembly number as three bytes.
// The rows of this type therefore end at 16777215, which is 2^24 - 1 or FFFFFF in hexadecimal. A
// larger limit would admit numbers that three bytes cannot carry.
constexpr LONG kUInt24 = 12;
// The type does not set the limit, the row does. The travel rate counters use the full 4294967295,
// but the cycle and shut-off counts and their thresholds stop at 100000, far below what 32 bits
// can hold.
constexpr LONG kUInt32 = 13;
// The limits of a float row are in stored units, before the factor is applied for display. With
// factor 100, v_total_stroke_DB has the limits 0 and 1 and shows 0.00 to 100.00. With factor 1 the
// stored and the shown number are the same, as for the seconds and mA rows. Check the factor
// before changing a limit.
constexpr LONG kFloat = 50;
// A row of this type takes its choices from one of two places: an entries array, where codes have
// gaps or fixed text keys, or an entryRun, where the codes are consecutive. No row here sets both.
constexpr LONG kEnum8 = 60;
// HART packs four 6-bit characters into three bytes, so the length of such a row counts characters
// and not bytes. The message's 32 characters take 24 bytes on the wire, the descriptor's 16 take
// 12 and the factory number's 12 take 9. Six bits have no room for lower-case letters, and a
// length that is a multiple of four fills whole three-byte groups.
constexpr LONG kPackedAscii = 80;
// Plain text with one byte per character, used by long_tag alone. Its 32 characters therefore take
// 32 bytes, where a packed text of the same length takes 24, so the two text types cannot be
// exchanged for one another.
constexpr LONG kAscii = 81;

// The handling says in which direction a value may travel. For some rows it is only the starting
// state: the characteristic points begin as kRead, and the updaters of two other parameters change
// that later.
constexpr LONG kRead = 0;
// For values that are sent but not read back, such as the two simulated signal values, the three
// ramp values and the argument of the travel counter commands. What such a row holds is what was
// last put in it, not a measurement of the device's state.
constexpr LONG kWrite = 1;
// Besides settings, this also marks counts that can be written back, such as v_total_stroke,
// vf_cycle_count and the travel rate counters. Do not take it to mean that the value is a pure
// setting.
constexpr LONG kReadWrite = 2;

// A display style, chosen row by row and not derived from the number of choices. valve_chara_byte
// uses it with four codes, while f_inst_mode and write_protect have two codes and do without it.
constexpr LONG kOptionButtons = 2;

// Marks the five rows 76 to 80 that describe the input signal together: its percent of range,
// transfer function, range units, and upper and lower range values. The sensor and analog rows
// around them leave the signal type unset.
constexpr LONG kSignalInput = 1;

// Stands for a lower end with no limit of its own. In a row that has an updater it is a starting
// value: v_deviation_threshold_plus begins with this minimum and a fixed maximum of 2, and the
// lower end depends on its partner threshold.
constexpr double kFloatMin = PARAMETER_TABLE_FLOAT_MINIMUM;
// The open upper end, the counterpart of kFloatMin. In a pair of thresholds the two are used
// crosswise: the high one has a fixed maximum and an open minimum, the low one a fixed minimum and
// an open maximum. For the temperatures that gives 200 as the top of one and -100 as the bottom of
// the other.
constexpr double kFloatMax = PARAMETER_TABLE_FLOAT_MAXIMUM;

// Entries of the HART engineering-unit, alarm-selection and transfer-function codes.
constexpr ParameterTableEntry kSensorUnits[] = {
    {32, L"degC", L""}, {33, L"degF", L""}, {34, L"degR", L""}, {35, L"Kelvin", L""}};
// Only the codes are given, so the text keys are the generated ones, as with kManufacturerEntry
// below. The codes have a gap between 1 and 250, which is why the row needs a list and cannot use
// an entryRun.
constexpr ParameterTableEntry kAnalogAlarmCodes[] = {{0}, {1}, {250}};
// The choices for input_transfer_function, which is writable, so this list also bounds what can be
// selected there. The general HART list is a separate table, transfer_function_code (197);
// extending one does not extend the other.
constexpr ParameterTableEntry kTransferFunctions[] = {{0, L"linear", L""}, {1, L"square_root", L""}};
// The four temperature units of kSensorUnits plus mV, Ohm and v, because the input range can also
// be electrical. The codes must stay the HART unit codes: 58 does not follow 37, so the position
// in the list says nothing about the code.
constexpr ParameterTableEntry kRangeUnits[] = {{32, L"degC", L""},   {33, L"degF", L""}, {34, L"degR", L""},
                                               {35, L"Kelvin", L""}, {36, L"mV", L""},   {37, L"Ohm", L""},
                                               {58, L"v", L""}};
// The first two entries of kSensorUnits, kept as a list of its own so that the secondary variable
// has fewer units than the primary one. A unit added to kSensorUnits does not appear here.
constexpr ParameterTableEntry kSensor2Units[] = {{32, L"degC", L""}, {33, L"degF", L""}};

// The first number is the member's index and the second the id of the parameter it shows.
// Parameter 69 stands here twice, as member 0 (units) and member 2 (sensor_unit), so both show the
// same stored value. The fifteen members thus cover fourteen parameters, 68 to 81. The label and
// help keys given here belong to the member and may differ from the row's own: 79 is labelled urv
// here and pv_urv in its row.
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
// Follows the order of kPvMembers for its first two members: the unit has index 0 and the value
// index 1, although the value has the lower parameter id (82 before 83). Keep the indices the same
// in both lists, so that a given index means the same thing in pv and sv.
constexpr ParameterTableMember kSvMembers[] = {
    {0, 83, L"units", L"digital_units_help"},
    {1, 82, L"blank", L"digital_value_help"},
};
// The elements are numbered from 1, not 0: element 1 is the primary variable and element 2 the
// secondary. The second number is the id of a container row, not of a parameter, so a value is
// reached in two steps. For example, element 2 leads to 41001, and its member 1 leads to parameter
// 82.
constexpr ParameterTableElement kDynamicVariables[] = {
    {1, 41000, -1, true, L"pv", L""},
    {2, 41001, -1, true, L"sv", L""},
};

// Shared by the six tuning rows 25 to 27 and 29 to 31. Their factor is 1, so these are also the
// numbers the user sees. The rows differ only in the number of decimals, three or four, which the
// format sets and not the limit.
constexpr double kTuningMin = -19999;
// ge_data4 (28) stands among the tuning rows but does not use this pair. It is a fraction from 0
// to 1 with factor 100, shown as 0.00 to 100.00 percent.
constexpr double kTuningMax = 19999;

// The outer bounds of a characteristic series, in stored units (a fraction; shown in percent).
constexpr double kPointLowest = -199.99;
// Multiplied by the factor 100 this shows as 19999.00 percent, and kPointLowest as -19999.00. Only
// the ends of a series use them: the lowest bounds points 36 and 52, the highest points 51 and 67.
// f_cutoff_high and f_cutoff_low have the same numbers written out in their rows, so a change here
// does not reach them.
constexpr double kPointHighest = 199.99;

// The rows with this flag leave their unit field out, so in this table a row names a unit or has
// the flag, never both. The reverse does not hold: rows such as sensor_value and f_temp_degc have
// neither. Do not add the flag just because a unit is absent.
constexpr unsigned kConstantUnit = PARAMETER_ROW_CONSTANT_UNIT;

// A characteristic point: a fraction shown in percent, invisible and read only until the updaters
// of valve_chara_byte and f_inst_mode decide; its own updater keeps its neighbours' limits.
constexpr ParameterTableRow Point(ULONG id, const wchar_t* name, double minimum, double maximum,
                                  ParameterUpdaterMaker updater = nullptr) {
  // A stored 0.5 shows as 50.00, and both limits are compared in the stored form, so pass 1 and
  // not 100 for one hundred percent. The updater defaults to none, but every point in the table
  // passes its own. Without it, a point would keep the open float range and could be set past its
  // neighbours.
  return {.id = id, .name = name, .type = kFloat, .unit = L"Percent", .format = L"%.2f", .minimum = minimum,
          .maximum = maximum, .factor = 100, .handling = kRead, .visible = false, .updater = updater};
}

// A travel rate ratio: a fraction shown in percent, at most 21474836.47 (2147483647.00 shown).
constexpr ParameterTableRow TravelRateRatio(ULONG id, const wchar_t* name) {
  // Read only, because the value is calculated from the counters and not entered. If one counter
  // holds 5 and all sixteen add up to 20, its ratio is stored as 0.25 and shown as 25.00. A true
  // share stays between 0 and 1, so the large maximum does not act as a check on the result.
  return {.id = id, .name = name, .type = kFloat, .unit = L"Percent", .format = L"%.2f", .minimum = 0,
          .maximum = 21474836.47, .factor = 100, .handling = kRead, .visible = true};
}

// The outer ends of the travel segment chain, in stored units (-100.00 and 300.00 shown).
constexpr double kSegmentLowest = -1;
// Used once, as the maximum of boundary 16, just as kSegmentLowest is used once, as the minimum of
// boundary 1. The fourteen boundaries between them, and the inner side of these two, start with
// the open float range.
constexpr double kSegmentHighest = 3;

// A travel segment boundary: a fraction shown in percent, writable.
constexpr ParameterTableRow TravelSegment(ULONG id, const wchar_t* name, double minimum, double maximum,
                                          ParameterUpdaterMaker updater = nullptr) {
  // Built like a characteristic point with the same factor of 100, but visible and writable from
  // the start, since no other parameter has to release it. A boundary at 25 percent is stored as
  // 0.25, and the neighbours' limits must be in the same stored form. The updater is what keeps
  // the sixteen values ascending when one of them is edited.
  return {.id = id, .name = name, .type = kFloat, .unit = L"Percent", .format = L"%.2f", .minimum = minimum,
          .maximum = maximum, .factor = 100, .handling = kReadWrite, .visible = true, .updater = updater};
}

// Status bits, the device-type variant, special device-type codes and the identity rows.
constexpr LONG kBitEnum8 = 70;
// Used for v_read_value_maintenance_required alone. Its highest listed bit is 32768, which is 2^15
// and so the last one that fits in 16 bits. A further bit above it would need the wider type.
constexpr LONG kBitEnum16 = 71;
// For the three status rows 168 to 170. The entries listed for them go no higher than 2048 (2^11),
// so the width follows from the size of the field and not from the bits named here. Narrowing the
// type to the listed bits would change what the row describes.
constexpr LONG kBitEnum24 = 72;
// Neither read nor written: these rows hold lists of codes, not values of the device. They also
// set valueExpires to false, because with no exchange there is nothing that could bring an
// outdated value up to date. Keep the two settings together.
constexpr LONG kNoHandling = 3;
// Another value of the display style field that kOptionButtons also uses. The StatusBits rows set
// it. The transmitter status bytes are bit enumerations too, but leave the style unset and so are
// not drawn as lamps.
constexpr LONG kLamps = 1;
// This is different from leaving the label field out. Rows such as device_type and sensor_value
// give no label and do not have this flag, while the code tables, unique_device_type_code and
// comm_status state that they have none.
constexpr unsigned kNoLabel = PARAMETER_ROW_NO_LABEL;
// Goes with entries that give a fourth number, the status class. StatusBits sets it, and the four
// lists passed to StatusBits give a class for every entry. kByteBits has no classes, and the rows
// that use it do not carry the flag.
constexpr unsigned kEntryStates = PARAMETER_ROW_ENTRY_STATES;

// The status bits with their status class (7 failure, 6 function check, 5 outside its limits,
// 4 maintenance required); keys and help keys are the generated ones.
constexpr ParameterTableEntry kFailureBits[] = {
    {1, nullptr, nullptr, 7}, {16, nullptr, nullptr, 7}, {32, nullptr, nullptr, 7}, {64, nullptr, nullptr, 7}};
// The first number of an entry is a bit mask and not a position, so several entries can apply at
// once. A value of 1034 is 1024 + 8 + 2 and sets three of these bits. The entries are not sorted
// by mask, so do not look for a bit by its place in the list.
constexpr ParameterTableEntry kFunctionCheckBits[] = {{8, nullptr, nullptr, 6},
                                                      {4, nullptr, nullptr, 6},
                                                      {2, nullptr, nullptr, 6},
                                                      {1024, nullptr, nullptr, 6},
                                                      {2048, nullptr, nullptr, 6}};
// A mask has a meaning only together with its row: 64 and 1 are also in kFailureBits, where they
// have class 7 instead of 5. Each list belongs to one status parameter, so do not merge the lists
// or move an entry from one to another.
constexpr ParameterTableEntry kOutOfSpecificationBits[] = {
    {512, nullptr, nullptr, 5}, {64, nullptr, nullptr, 5}, {1, nullptr, nullptr, 5}};
// Twelve of the sixteen bits have an entry; 16, 32, 64 and 128 have none. A value of 40960 is
// 32768 + 8192 and sets two of the listed bits, while a value of 16 matches no entry at all.
constexpr ParameterTableEntry kMaintenanceBits[] = {
    {8192, nullptr, nullptr, 4}, {256, nullptr, nullptr, 4},   {1024, nullptr, nullptr, 4},
    {4, nullptr, nullptr, 4},    {8, nullptr, nullptr, 4},     {512, nullptr, nullptr, 4},
    {2048, nullptr, nullptr, 4}, {4096, nullptr, nullptr, 4},  {16384, nullptr, nullptr, 4},
    {32768, nullptr, nullptr, 4}, {1, nullptr, nullptr, 4},    {2, nullptr, nullptr, 4}};
// The codes 0, 253 and 254 are far apart, so they are listed one by one. The text keys are fixed
// and the empty help key means that there is no help. The row that uses them (191) is not
// exchanged with the device.
constexpr ParameterTableEntry kUniqueDeviceTypeCodes[] = {
    {0, L"ascii_term", L""}, {253, L"special", L""}, {254, L"expansion", L""}};

// The identity's single-entry enumerations: the generated key of the manufacturer code, the fixed
// key of the device type.
constexpr ParameterTableEntry kManufacturerEntry[] = {{kDeviceManufacturerId}};
// The code is the same constant that kExpectedIdentity passes to the identification service, so
// this entry and the check cannot drift apart when it changes. The text key is a literal and does
// not follow the constant: after a change of the code it has to be adapted by hand.
constexpr ParameterTableEntry kDeviceTypeEntry[] = {{kDeviceTypeCode, L"device_type_3_EnumDescr", L""}};
// The choices for the device's own value in physical_signaling_code (216). The similar
// physical_signaling_codes (203) is the general HART table and holds no value of this device, so
// the two lists are maintained separately.
constexpr ParameterTableEntry kPhysicalSignalingEntries[] = {
    {0, L"bell_202_current", L""}, {1, L"bell_202_voltage", L""}, {2, L"rs_485", L""}};
// Bit masks again: a reply of 3 sets the first two flags and 4 only the third. The entries have
// fixed text keys, no help and no status class, since they describe properties of the device and
// not its condition.
constexpr ParameterTableEntry kDeviceFlagBits[] = {
    {1, L"Multisens_Dev", L""}, {2, L"EEPROM_Ctrl", L""}, {4, L"protocol_bridge_device", L""}};
// A value of 3 means that both conditions apply, and 0 that neither does. Bits above 2 have no
// entry here, so they have no text even if the device sets them. No status class is given,
// although the row shows a status, so it goes without kEntryStates.
constexpr ParameterTableEntry kExtendedStatusBits[] = {
    {1, L"maintenance_required", L""}, {2, L"device_variable_alert", L""}};
// Every bit of a byte, with the generated key and no help key.
constexpr ParameterTableEntry kByteBits[] = {{1, nullptr, L""},  {2, nullptr, L""},  {4, nullptr, L""},
                                             {8, nullptr, L""},  {16, nullptr, L""}, {32, nullptr, L""},
                                             {64, nullptr, L""}, {128, nullptr, L""}};

// A status bit enumeration: read only, refreshed cyclically, drawn as LED lamps.
constexpr ParameterTableRow StatusBits(ULONG id, const wchar_t* name, LONG type,
                                       std::span<const ParameterTableEntry> bits) {
  // The entries arrive as a span, which points to the array and does not copy it. That works
  // because the bit lists are constants at namespace scope and live as long as the program; a list
  // built inside a function would leave the row pointing to memory that is gone. The empty help
  // applies to the row itself, while the entries keep their generated help keys.
  return {.id = id, .name = name, .type = type, .help = L"", .displayStyle = kLamps, .handling = kRead,
          .visible = true, .dynamic = true, .flags = kEntryStates, .entries = bits};
}

// A travel rate counter of the histogram.
constexpr ParameterTableRow TravelRateCount(ULONG id, const wchar_t* name) {
  // The maximum is 2^32 - 1, written as a floating-point literal because it exceeds a signed
  // 32-bit LONG; a double holds it exactly. Unlike the ratios, the counters are raw numbers with
  // factor 1, and they are writable because a write command exists for them as well as a read
  // command.
  return {.id = id, .name = name, .type = kUInt32, .help = L"", .minimum = 0, .maximum = 4294967295.0, .factor = 1,
          .handling = kReadWrite, .visible = true};
}

// A HART code table: no label, never exchanged with the device, never outdated.
constexpr ParameterTableRow CodeTable(ULONG id, const wchar_t* name, std::span<const ParameterTableEntry> entries,
                                      const wchar_t* help = L"") {
  // An empty help key is the default, and response_code is the one table that passes its own.
  // comm_status also uses a HART table but is written out as a full row, because it has a value
  // that changes and is exchanged. Do not convert it to this helper, which would turn both off.
  return {.id = id, .name = name, .type = kEnum8, .help = help, .handling = kNoHandling, .visible = true,
          .valueExpires = false, .flags = kNoLabel, .entries = entries};
}

// An identity byte or counter read from the device.
constexpr ParameterTableRow IdentityNumber(ULONG id, const wchar_t* name, LONG type, const wchar_t* label,
                                           const wchar_t* help, double maximum, double minimum = 0,
                                           LONG handling = kRead) {
  // Mind the order of the arguments: the maximum comes before the minimum, so the 20, 2 of
  // request_preambles means 2 to 20. The minimum and the handling have defaults, but to pass a
  // handling the minimum must be given too, which is why final_assembly_number spells out its 0. A
  // null label is not an empty one: it leaves the field as if the row had not named it.
  return {.id = id, .name = name, .type = type, .label = label, .help = help, .minimum = minimum,
          .maximum = maximum, .factor = 1, .handling = handling, .visible = true};
}

// A transmitter-specific status byte: every bit, refreshed cyclically.
constexpr ParameterTableRow TransmitterStatus(ULONG id, const wchar_t* name, const wchar_t* help) {
  // The parameter's name also serves as its label key, so renaming a row changes which text is
  // looked up. All eight bits have an entry, because the masks in kByteBits add up to 255, so no
  // bit the device sets goes without one. None of them has a status class.
  return {.id = id, .name = name, .type = kBitEnum8, .label = name, .help = help, .handling = kRead,
          .visible = true, .dynamic = true, .entries = kByteBits};
}

// A valve diagnostic alarm switch: off or on, as option buttons.
constexpr ParameterTableRow AlarmEnable(ULONG id, const wchar_t* name) {
  // The two numbers of an entryRun are the first and the last code, so {0, 1} gives the two
  // choices 0 and 1, and {0, 255} elsewhere gives 256. The stick-slip and temperature switches
  // (161 and 162) look the same but are written out in full: they do not set an empty help key, so
  // using this helper for them would change their help.
  return {.id = id, .name = name, .type = kEnum8, .help = L"", .displayStyle = kOptionButtons,
          .handling = kReadWrite, .visible = true, .entryRun = ParameterTableEntryRun{0, 1}};
}

// The position of a row counts, not its id: 237 comes first, and 238 to 241 stand between 218 and
// 219. Keep that in mind before sorting by id. The fields of a row must be named in the order in
// which ParameterTableRow declares them, as C++ requires of designated initializers. A new
// parameter also needs its id in kNotifyIds at the matching place. Limits are in stored units, so
// a row with factor 100 and maximum 2 accepts up to 200 percent.
const ParameterTableRow kRows[] = {
    // The long tag: no reset, it keeps the text it was created with.
    {.id = 237, .name = L"long_tag", .type = kAscii, .length = 32, .label = L"long_tag_label", .help = L"long_tag_help",
     .handling = kReadWrite, .visible = true, .flags = PARAMETER_ROW_NO_RESET},

    // Command number and slot bytes.
    {.id = 4, .name = L"mxt_cmd_num", .type = kUInt8, .minimum = 0, .maximum = 255, .factor = 1, .handling = kRead,
     .visible = true},
    {.id = 5, .name = L"mxt_slot0", .type = kUInt8, .minimum = 0, .maximum = 255, .factor = 1, .handling = kRead,
     .visible = true},
    {.id = 6, .name = L"mxt_slot1", .type = kUInt8, .minimum = 0, .maximum = 255, .factor = 1, .handling = kRead,
     .visible = true},
    {.id = 7, .name = L"mxt_slot2", .type = kUInt8, .minimum = 0, .maximum = 255, .factor = 1, .handling = kRead,
     .visible = true},
    {.id = 8, .name = L"mxt_slot3", .type = kUInt8, .minimum = 0, .maximum = 255, .factor = 1, .handling = kRead,
     .visible = true},

    // Configuration and version bytes.
    {.id = 9, .name = L"positioner_action_byte", .type = kEnum8, .displayStyle = kOptionButtons, .handling = kRead,
     .visible = true, .entryRun = ParameterTableEntryRun{0, 1}},
    {.id = 10, .name = L"actuator_action_byte", .type = kEnum8, .displayStyle = kOptionButtons, .handling = kRead,
     .visible = true, .entryRun = ParameterTableEntryRun{0, 1}},
    {.id = 11, .name = L"valve_chara_byte", .type = kEnum8, .displayStyle = kOptionButtons, .handling = kRead,
     .visible = true, .entryRun = ParameterTableEntryRun{0, 3},
     .updater = MakeParameterUpdater<CUpdater_valve_chara_byte>},
    {.id = 12, .name = L"valve_action_byte", .type = kEnum8, .displayStyle = kOptionButtons, .handling = kRead,
     .visible = true, .entryRun = ParameterTableEntryRun{0, 1}},
    {.id = 13, .name = L"dummy_byte_cmd_133", .type = kUInt8, .minimum = 0, .maximum = 255, .factor = 1,
     .handling = kReadWrite, .visible = true},
    {.id = 14, .name = L"actuator_size", .type = kEnum8, .handling = kRead, .visible = true,
     .entryRun = ParameterTableEntryRun{0, 9}, .updater = MakeParameterUpdater<CUpdater_actuator_size>},
    {.id = 15, .name = L"hysteresis_size", .type = kEnum8, .handling = kRead, .visible = false,
     .entryRun = ParameterTableEntryRun{0, 2}},
    {.id = 16, .name = L"rlm_software_ver_dsp", .type = kEnum8, .handling = kRead, .visible = true,
     .valueExpires = false, .entryRun = ParameterTableEntryRun{0, 255}},
    {.id = 17, .name = L"rlm_fail_safe_direction", .type = kUInt8, .minimum = 0, .maximum = 255, .factor = 1,
     .handling = kRead, .visible = true},

    // Process values.
    {.id = 18, .name = L"rlm_iin_ma_data4", .type = kFloat, .format = L"%.2f", .minimum = kFloatMin,
     .maximum = kFloatMax, .factor = 1, .handling = kRead, .visible = true, .dynamic = true, .flags = kConstantUnit},
    {.id = 19, .name = L"rlm_travel_data4", .type = kFloat, .unit = L"Percent", .format = L"%.2f", .minimum = kFloatMin,
     .maximum = kFloatMax, .factor = 100, .handling = kRead, .visible = true, .dynamic = true},
    {.id = 20, .name = L"rlm_temp_data4", .type = kFloat, .format = L"%.2f", .minimum = kFloatMin, .maximum = kFloatMax,
     .factor = 1, .handling = kRead, .visible = true, .dynamic = true, .flags = kConstantUnit},
    {.id = 21, .name = L"rlm_drive_signal_data4", .type = kFloat, .unit = L"Percent", .format = L"%.2f",
     .minimum = kFloatMin, .maximum = kFloatMax, .factor = 100, .handling = kRead, .visible = true, .dynamic = true},
    {.id = 22, .name = L"rlm_iin_persent_data4", .type = kFloat, .unit = L"Percent", .format = L"%.2f",
     .minimum = kFloatMin, .maximum = kFloatMax, .factor = 100, .handling = kRead, .visible = true, .dynamic = true},

    // Signal values that only commands write.
    {.id = 23, .name = L"rlm_persent_iil_data4", .type = kFloat, .unit = L"Percent", .format = L"%.2f",
     .minimum = kFloatMin, .maximum = kFloatMax, .factor = 100, .handling = kWrite, .visible = true},
    {.id = 24, .name = L"rlm_duty_drive_signal_data4", .type = kFloat, .unit = L"Percent", .format = L"%.2f",
     .minimum = kFloatMin, .maximum = kFloatMax, .factor = 100, .handling = kWrite, .visible = true},

    // Control tuning; actuator_size and ge_data4 decide which of them show.
    {.id = 25, .name = L"p_data4", .type = kFloat, .format = L"%.3f", .minimum = kTuningMin, .maximum = kTuningMax,
     .factor = 1, .handling = kRead, .visible = false, .flags = kConstantUnit},
    {.id = 26, .name = L"i_data4", .type = kFloat, .format = L"%.3f", .minimum = kTuningMin, .maximum = kTuningMax,
     .factor = 1, .handling = kRead, .visible = false, .flags = kConstantUnit},
    {.id = 27, .name = L"d_data4", .type = kFloat, .format = L"%.4f", .minimum = kTuningMin, .maximum = kTuningMax,
     .factor = 1, .handling = kRead, .visible = false, .flags = kConstantUnit},
    {.id = 28, .name = L"ge_data4", .type = kFloat, .unit = L"Percent", .format = L"%.2f", .minimum = 0, .maximum = 1,
     .factor = 100, .handling = kRead, .visible = false, .updater = MakeParameterUpdater<CUpdater_GE>},
    {.id = 29, .name = L"gp_data4", .type = kFloat, .format = L"%.4f", .minimum = kTuningMin, .maximum = kTuningMax,
     .factor = 1, .handling = kRead, .visible = false, .flags = kConstantUnit},
    {.id = 30, .name = L"gi_data4", .type = kFloat, .format = L"%.3f", .minimum = kTuningMin, .maximum = kTuningMax,
     .factor = 1, .handling = kRead, .visible = false, .flags = kConstantUnit},
    {.id = 31, .name = L"gd_data4", .type = kFloat, .format = L"%.4f", .minimum = kTuningMin, .maximum = kTuningMax,
     .factor = 1, .handling = kRead, .visible = false, .flags = kConstantUnit},

    // Valve travel.
    {.id = 32, .name = L"rlm_shut_degree_data4", .type = kFloat, .format = L"%.3f", .minimum = kFloatMin,
     .maximum = kFloatMax, .factor = 1, .handling = kReadWrite, .visible = true, .flags = kConstantUnit},
    {.id = 33, .name = L"rlm_open_degree_data4", .type = kFloat, .format = L"%.3f", .minimum = kFloatMin,
     .maximum = kFloatMax, .factor = 1, .handling = kReadWrite, .visible = true, .flags = kConstantUnit},
    {.id = 34, .name = L"rlm_speed_data4", .type = kFloat, .format = L"%.2f", .minimum = kFloatMin,
     .maximum = kFloatMax, .factor = 100, .handling = kReadWrite, .visible = true, .flags = kConstantUnit},
    {.id = 35, .name = L"rlm_error_data4", .type = kFloat, .format = L"%.2f", .minimum = kFloatMin,
     .maximum = kFloatMax, .factor = 100, .handling = kReadWrite, .visible = true},

    // The characteristic points, input series then output series; the outer bounds are fixed, the
    // others are the float range until the points' updaters set them from the neighbours.
    Point(36, L"rlm_in1_data4", kPointLowest, kFloatMax, MakeParameterUpdater<CUpdater_rlm_in1_data4>),
    Point(37, L"rlm_in2_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_in2_data4>),
    Point(38, L"rlm_in3_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_in3_data4>),
    Point(39, L"rlm_in4_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_in4_data4>),
    Point(40, L"rlm_in5_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_in5_data4>),
    Point(41, L"rlm_in6_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_in6_data4>),
    Point(42, L"rlm_in7_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_in7_data4>),
    Point(43, L"rlm_in8_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_in8_data4>),
    Point(44, L"rlm_in9_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_in9_data4>),
    Point(45, L"rlm_in10_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_in10_data4>),
    Point(46, L"rlm_in11_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_in11_data4>),
    Point(47, L"rlm_in12_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_in12_data4>),
    Point(48, L"rlm_in13_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_in13_data4>),
    Point(49, L"rlm_in14_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_in14_data4>),
    Point(50, L"rlm_in15_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_in15_data4>),
    Point(51, L"rlm_in16_data4", kFloatMin, kPointHighest, MakeParameterUpdater<CUpdater_rlm_in16_data4>),
    Point(52, L"rlm_out1_data4", kPointLowest, kFloatMax, MakeParameterUpdater<CUpdater_rlm_out1_data4>),
    Point(53, L"rlm_out2_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_out2_data4>),
    Point(54, L"rlm_out3_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_out3_data4>),
    Point(55, L"rlm_out4_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_out4_data4>),
    Point(56, L"rlm_out5_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_out5_data4>),
    Point(57, L"rlm_out6_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_out6_data4>),
    Point(58, L"rlm_out7_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_out7_data4>),
    Point(59, L"rlm_out8_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_out8_data4>),
    Point(60, L"rlm_out9_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_out9_data4>),
    Point(61, L"rlm_out10_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_out10_data4>),
    Point(62, L"rlm_out11_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_out11_data4>),
    Point(63, L"rlm_out12_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_out12_data4>),
    Point(64, L"rlm_out13_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_out13_data4>),
    Point(65, L"rlm_out14_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_out14_data4>),
    Point(66, L"rlm_out15_data4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_rlm_out15_data4>),
    Point(67, L"rlm_out16_data4", kFloatMin, kPointHighest, MakeParameterUpdater<CUpdater_rlm_out16_data4>),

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

    // Field values: input current, travel, drive signal, the instrument mode, the input range,
    // the cut-off points and the temperatures. 84, 88 and 89 start at 0, below their minimum: the
    // reset runs before the range exists.
    {.id = 84, .name = L"f_iin_ma", .type = kFloat, .format = L"%.2f", .minimum = 4, .maximum = kFloatMax,
     .factor = 1, .handling = kRead, .visible = true, .dynamic = true, .flags = kConstantUnit},
    {.id = 85, .name = L"f_travel_persent", .type = kFloat, .unit = L"Percent", .format = L"%.2f", .minimum = kFloatMin,
     .maximum = kFloatMax, .factor = 1, .handling = kRead, .visible = true, .dynamic = true},
    {.id = 86, .name = L"f_drive_signal_persent", .type = kFloat, .unit = L"Percent", .format = L"%.2f",
     .minimum = kFloatMin, .maximum = kFloatMax, .factor = 1, .handling = kRead, .visible = true, .dynamic = true},
    {.id = 87, .name = L"f_inst_mode", .type = kEnum8, .enumDefault = 1, .handling = kReadWrite, .visible = true,
     .dynamic = true, .flags = PARAMETER_ROW_DYNAMIC_AFTER_HANDLING, .entryRun = ParameterTableEntryRun{0, 1},
     .updater = MakeParameterUpdater<CUpdater_f_inst_mode>},
    {.id = 88, .name = L"f_iin_range_high", .type = kFloat, .unit = L"mA", .format = L"%.2f", .minimum = 3.5,
     .maximum = 24, .factor = 1, .handling = kRead, .visible = true},
    {.id = 89, .name = L"f_iin_range_low", .type = kFloat, .unit = L"mA", .format = L"%.2f", .minimum = 3.5,
     .maximum = 24, .factor = 1, .handling = kRead, .visible = true},
    {.id = 90, .name = L"f_cutoff_high", .type = kFloat, .unit = L"Percent", .format = L"%.2f", .minimum = kFloatMin,
     .maximum = 199.99, .factor = 100, .handling = kRead, .visible = true,
     .updater = MakeParameterUpdater<CUpdater_f_cutoff_high>},
    {.id = 91, .name = L"f_cutoff_low", .type = kFloat, .unit = L"Percent", .format = L"%.2f", .minimum = -199.99,
     .maximum = kFloatMax, .factor = 100, .handling = kRead, .visible = true,
     .updater = MakeParameterUpdater<CUpdater_f_cutoff_low>},
    {.id = 92, .name = L"f_temp_degc", .type = kFloat, .format = L"%.2f", .minimum = kFloatMin, .maximum = kFloatMax,
     .factor = 1, .handling = kRead, .visible = true},
    {.id = 93, .name = L"f_temp_degf", .type = kFloat, .format = L"%.2f", .minimum = kFloatMin, .maximum = kFloatMax,
     .factor = 1, .handling = kReadWrite, .visible = true, .valueExpires = false},

    // The factory number: no default, it keeps its creation text until the device sends one.
    {.id = 94, .name = L"vf_factory_num", .type = kPackedAscii, .length = 12, .handling = kRead, .visible = true},

    // Stick-slip, total-stroke and cycle-count diagnostics with their thresholds.
    {.id = 95, .name = L"v_stick_slip_N", .type = kUInt16, .format = L"%5u", .minimum = 0, .maximum = 65535,
     .factor = 1, .handling = kReadWrite, .visible = true},
    {.id = 96, .name = L"v_stick_slip_X", .type = kFloat, .format = L"%.8f", .minimum = kFloatMin,
     .maximum = kFloatMax, .factor = 1, .handling = kRead, .visible = true},
    {.id = 97, .name = L"v_stick_slip_Y", .type = kFloat, .format = L"%.8f", .minimum = kFloatMin,
     .maximum = kFloatMax, .factor = 1, .handling = kRead, .visible = true},
    {.id = 98, .name = L"v_stick_slip_count", .type = kUInt8, .format = L"%3u", .minimum = 0, .maximum = 255,
     .factor = 1, .handling = kRead, .visible = true},
    {.id = 99, .name = L"v_stick_slip_count_threshold", .type = kUInt8, .format = L"%3u", .minimum = 0,
     .maximum = 255, .factor = 1, .handling = kReadWrite, .visible = true},
    {.id = 100, .name = L"v_stick_slip_xy_threshold", .type = kFloat, .format = L"%.2f", .minimum = 1,
     .maximum = 100000000, .factor = 1, .handling = kReadWrite, .visible = true},
    {.id = 101, .name = L"v_total_stroke", .type = kFloat, .unit = L"Percent", .format = L"%.2f", .minimum = 0,
     .maximum = 10000000, .factor = 100, .handling = kReadWrite, .visible = true},
    {.id = 102, .name = L"v_total_stroke_DB", .type = kFloat, .unit = L"Percent", .format = L"%.2f", .minimum = 0,
     .maximum = 1, .factor = 100, .handling = kReadWrite, .visible = true},
    {.id = 103, .name = L"v_total_stroke_threshold", .type = kFloat, .unit = L"Percent", .format = L"%.2f",
     .minimum = 0, .maximum = 10000000, .factor = 100, .handling = kReadWrite, .visible = true},
    {.id = 104, .name = L"vf_cycle_count", .type = kUInt32, .minimum = 0, .maximum = 100000, .factor = 1,
     .handling = kReadWrite, .visible = true, .flags = kConstantUnit},
    {.id = 105, .name = L"v_cycle_hi", .type = kFloat, .unit = L"Percent", .format = L"%.2f", .minimum = kFloatMin,
     .maximum = 1, .factor = 100, .handling = kReadWrite, .visible = true,
     .updater = MakeParameterUpdater<CUpdater_v_cycle_hi>},
    {.id = 106, .name = L"v_cycle_lo", .type = kFloat, .unit = L"Percent", .format = L"%.2f", .minimum = -0.1,
     .maximum = kFloatMax, .factor = 100, .handling = kReadWrite, .visible = true,
     .updater = MakeParameterUpdater<CUpdater_v_cycle_lo>},
    {.id = 107, .name = L"v_cycle_count_threshold", .type = kUInt32, .minimum = 0, .maximum = 100000, .factor = 1,
     .handling = kReadWrite, .visible = true, .flags = kConstantUnit},

    // The travel rate ratios, each counter's share of all sixteen (filled by pre_read_travel_seg).
    TravelRateRatio(108, L"v_travel_rate_ratio1"),
    TravelRateRatio(109, L"v_travel_rate_ratio2"),
    TravelRateRatio(110, L"v_travel_rate_ratio3"),
    TravelRateRatio(111, L"v_travel_rate_ratio4"),
    TravelRateRatio(112, L"v_travel_rate_ratio5"),
    TravelRateRatio(113, L"v_travel_rate_ratio6"),
    TravelRateRatio(114, L"v_travel_rate_ratio7"),
    TravelRateRatio(115, L"v_travel_rate_ratio8"),
    TravelRateRatio(116, L"v_travel_rate_ratio9"),
    TravelRateRatio(117, L"v_travel_rate_ratio10"),
    TravelRateRatio(118, L"v_travel_rate_ratio11"),
    TravelRateRatio(119, L"v_travel_rate_ratio12"),
    TravelRateRatio(120, L"v_travel_rate_ratio13"),
    TravelRateRatio(121, L"v_travel_rate_ratio14"),
    TravelRateRatio(122, L"v_travel_rate_ratio15"),
    TravelRateRatio(123, L"v_travel_rate_ratio16"),

    // The ascending boundaries of the travel histogram's segments; only the outer ends are fixed,
    // the segments' updaters narrow each between its neighbours.
    TravelSegment(124, L"v_travel_seg1", kSegmentLowest, kFloatMax, MakeParameterUpdater<CUpdater_v_travel_seg1>),
    TravelSegment(125, L"v_travel_seg2", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_v_travel_seg2>),
    TravelSegment(126, L"v_travel_seg3", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_v_travel_seg3>),
    TravelSegment(127, L"v_travel_seg4", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_v_travel_seg4>),
    TravelSegment(128, L"v_travel_seg5", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_v_travel_seg5>),
    TravelSegment(129, L"v_travel_seg6", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_v_travel_seg6>),
    TravelSegment(130, L"v_travel_seg7", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_v_travel_seg7>),
    TravelSegment(131, L"v_travel_seg8", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_v_travel_seg8>),
    TravelSegment(132, L"v_travel_seg9", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_v_travel_seg9>),
    TravelSegment(133, L"v_travel_seg10", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_v_travel_seg10>),
    TravelSegment(134, L"v_travel_seg11", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_v_travel_seg11>),
    TravelSegment(135, L"v_travel_seg12", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_v_travel_seg12>),
    TravelSegment(136, L"v_travel_seg13", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_v_travel_seg13>),
    TravelSegment(137, L"v_travel_seg14", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_v_travel_seg14>),
    TravelSegment(138, L"v_travel_seg15", kFloatMin, kFloatMax, MakeParameterUpdater<CUpdater_v_travel_seg15>),
    TravelSegment(139, L"v_travel_seg16", kFloatMin, kSegmentHighest, MakeParameterUpdater<CUpdater_v_travel_seg16>),

    // Travel error, shut-off and travel-speed alarms.
    {.id = 140, .name = L"v_travel_err_db_puls", .type = kFloat, .unit = L"Percent", .format = L"%.2f", .minimum = 0,
     .maximum = 1, .factor = 100, .handling = kReadWrite, .visible = true},
    {.id = 141, .name = L"v_travel_err_db_minus", .type = kFloat, .unit = L"Percent", .format = L"%.2f",
     .minimum = -1, .maximum = 0, .factor = 100, .handling = kReadWrite, .visible = true},
    {.id = 142, .name = L"vf_travel_err_db_time", .type = kFloat, .unit = L"sec", .format = L"%.2f", .minimum = 0,
     .maximum = 3600, .factor = 1, .handling = kReadWrite, .visible = true},
    {.id = 143, .name = L"v_travel_err", .type = kFloat, .unit = L"Percent", .format = L"%.2f", .minimum = kFloatMin,
     .maximum = kFloatMax, .factor = 100, .handling = kRead, .visible = true},
    {.id = 144, .name = L"v_shut_off_threshold", .type = kUInt32, .minimum = 0, .maximum = 100000, .factor = 1,
     .handling = kReadWrite, .visible = true, .flags = kConstantUnit},
    {.id = 145, .name = L"v_shut_off_count", .type = kUInt32, .minimum = 0, .maximum = 100000, .factor = 1,
     .handling = kReadWrite, .visible = true, .flags = kConstantUnit},
    {.id = 146, .name = L"v_max_speed_threshold_plus", .type = kFloat, .format = L"%.2f", .minimum = 0,
     .maximum = 10, .factor = 100, .handling = kReadWrite, .visible = true, .flags = kConstantUnit},
    {.id = 147, .name = L"v_max_speed_threshold_minus", .type = kFloat, .format = L"%.2f", .minimum = -10,
     .maximum = 0, .factor = 100, .handling = kReadWrite, .visible = true, .flags = kConstantUnit},
    {.id = 148, .name = L"v_max_speed_plus", .type = kFloat, .format = L"%.2f", .minimum = kFloatMin,
     .maximum = kFloatMax, .factor = 100, .handling = kRead, .visible = true, .flags = kConstantUnit},
    {.id = 149, .name = L"v_max_speed_minus", .type = kFloat, .format = L"%.2f", .minimum = kFloatMin,
     .maximum = kFloatMax, .factor = 100, .handling = kRead, .visible = true, .flags = kConstantUnit},

    // Deviation and temperature alarms; each pair keeps its high threshold above its low one.
    {.id = 150, .name = L"v_deviation_threshold_plus", .type = kFloat, .unit = L"Percent", .format = L"%.2f",
     .minimum = kFloatMin, .maximum = 2, .factor = 100, .handling = kReadWrite, .visible = true,
     .updater = MakeParameterUpdater<CUpdater_v_deviation_threshold_plus>},
    {.id = 151, .name = L"v_deviation_threshold_minus", .type = kFloat, .unit = L"Percent", .format = L"%.2f",
     .minimum = -1, .maximum = kFloatMax, .factor = 100, .handling = kReadWrite, .visible = true,
     .updater = MakeParameterUpdater<CUpdater_v_deviation_threshold_minus>},
    {.id = 152, .name = L"vf_deviation_time", .type = kFloat, .unit = L"sec", .format = L"%.2f", .minimum = 0,
     .maximum = 19800, .factor = 1, .handling = kReadWrite, .visible = true},
    {.id = 153, .name = L"v_deviation_value", .type = kFloat, .unit = L"Percent", .format = L"%.2f",
     .minimum = kFloatMin, .maximum = kFloatMax, .factor = 100, .handling = kRead, .visible = true},
    {.id = 154, .name = L"v_temp_threshold_hi", .type = kFloat, .format = L"%.2f", .minimum = kFloatMin,
     .maximum = 200, .factor = 1, .handling = kReadWrite, .visible = true, .flags = kConstantUnit,
     .updater = MakeParameterUpdater<CUpdater_v_temp_threshold_hi>},
    {.id = 155, .name = L"v_temp_threshold_lo", .type = kFloat, .format = L"%.2f", .minimum = -100,
     .maximum = kFloatMax, .factor = 1, .handling = kReadWrite, .visible = true, .flags = kConstantUnit,
     .updater = MakeParameterUpdater<CUpdater_v_temp_threshold_lo>},
    {.id = 156, .name = L"vf_temp_time", .type = kFloat, .unit = L"sec", .format = L"%.2f", .minimum = 0,
     .maximum = 600000, .factor = 1, .handling = kReadWrite, .visible = true},
    {.id = 157, .name = L"v_temp_value", .type = kFloat, .format = L"%.2f", .minimum = kFloatMin,
     .maximum = kFloatMax, .factor = 1, .handling = kRead, .visible = true, .flags = kConstantUnit},

    // Local temperatures, which no command carries: their values never count as outdated.
    {.id = 158, .name = L"v_local_temp_threshold_hi", .type = kFloat, .format = L"%.2f", .minimum = kFloatMin,
     .maximum = kFloatMax, .factor = 1, .handling = kReadWrite, .visible = true, .valueExpires = false},
    {.id = 159, .name = L"v_local_temp_threshold_lo", .type = kFloat, .format = L"%.2f", .minimum = kFloatMin,
     .maximum = kFloatMax, .factor = 1, .handling = kReadWrite, .visible = true, .valueExpires = false},
    {.id = 160, .name = L"v_local_temp_value", .type = kFloat, .format = L"%.2f", .minimum = kFloatMin,
     .maximum = kFloatMax, .factor = 1, .handling = kReadWrite, .visible = true, .valueExpires = false},

    // The two alarm enables, shown as option buttons, and the valve alerts.
    {.id = 161, .name = L"v_diag_alarm_stick_slip_enabled", .type = kEnum8, .displayStyle = kOptionButtons,
     .handling = kReadWrite, .visible = true, .entryRun = ParameterTableEntryRun{0, 1}},
    {.id = 162, .name = L"v_diag_alarm_temperature_alert_enabled", .type = kEnum8, .displayStyle = kOptionButtons,
     .handling = kReadWrite, .visible = true, .entryRun = ParameterTableEntryRun{0, 1}},
    {.id = 163, .name = L"v_read_valve_alert1", .type = kUInt8, .minimum = 0, .maximum = 255, .factor = 1,
     .handling = kRead, .visible = true},
    {.id = 164, .name = L"v_read_valve_alert2", .type = kUInt8, .minimum = 0, .maximum = 255, .factor = 1,
     .handling = kRead, .visible = true},

    // The ramp that one write command sends; nothing reads these back.
    {.id = 165, .name = L"v_write_ramp_time", .type = kFloat, .unit = L"sec", .format = L"%.0f", .minimum = kFloatMin,
     .maximum = 600, .factor = 1, .handling = kWrite, .visible = true},
    {.id = 166, .name = L"v_write_ramp_end_time", .type = kFloat, .unit = L"sec", .format = L"%.0f",
     .minimum = kFloatMin, .maximum = kFloatMax, .factor = 1, .handling = kWrite, .visible = true},
    {.id = 167, .name = L"v_start_or_target_sp", .type = kFloat, .unit = L"Percent", .format = L"%.2f",
     .minimum = kFloatMin, .maximum = kFloatMax, .factor = 100, .handling = kWrite, .visible = true},

    // Status bits of the positioner, with their status classes.
    StatusBits(168, L"rlm_status_failures", kBitEnum24, kFailureBits),
    StatusBits(169, L"rlm_status_function_check", kBitEnum24, kFunctionCheckBits),
    StatusBits(170, L"rlm_status_out_of_spec", kBitEnum24, kOutOfSpecificationBits),
    StatusBits(171, L"v_read_value_maintenance_required", kBitEnum16, kMaintenanceBits),

    // The device-type variant; the DTM core sets it in the online memory.
    {.id = 173, .name = L"var_DTMDeviceType", .type = kEnum8, .help = L"", .enumDefault = 0, .handling = kReadWrite,
     .visible = true, .entryRun = ParameterTableEntryRun{0, 3}},

    // The travel rate counters of the histogram.
    TravelRateCount(174, L"v_travel_rate_count1"),
    TravelRateCount(175, L"v_travel_rate_count2"),
    TravelRateCount(176, L"v_travel_rate_count3"),
    TravelRateCount(177, L"v_travel_rate_count4"),
    TravelRateCount(178, L"v_travel_rate_count5"),
    TravelRateCount(179, L"v_travel_rate_count6"),
    TravelRateCount(180, L"v_travel_rate_count7"),
    TravelRateCount(181, L"v_travel_rate_count8"),
    TravelRateCount(182, L"v_travel_rate_count9"),
    TravelRateCount(183, L"v_travel_rate_count10"),
    TravelRateCount(184, L"v_travel_rate_count11"),
    TravelRateCount(185, L"v_travel_rate_count12"),
    TravelRateCount(186, L"v_travel_rate_count13"),
    TravelRateCount(187, L"v_travel_rate_count14"),
    TravelRateCount(188, L"v_travel_rate_count15"),
    TravelRateCount(189, L"v_travel_rate_count16"),

    // The argument of the counters' read and write commands: 8 until the device echoes another.
    {.id = 190, .name = L"arg_diag_param_wr_travel", .type = kUInt24, .help = L"", .minimum = 0, .maximum = 16777215,
     .factor = 1, .numericDefault = 8, .handling = kWrite, .visible = true, .valueExpires = false},
    {.id = 191, .name = L"unique_device_type_code", .type = kEnum8, .help = L"", .handling = kNoHandling,
     .visible = true, .valueExpires = false, .flags = kNoLabel, .entries = kUniqueDeviceTypeCodes},

    // The HART standard code tables (HartCodeTables.h).
    CodeTable(192, L"rosemount_model_code", hart_code_tables::kRosemountModelCodes),
    CodeTable(193, L"rosemount_analytical_model_code", hart_code_tables::kRosemountAnalyticalModelCodes),
    CodeTable(194, L"kayray_model_code", hart_code_tables::kKayrayModelCodes),
    CodeTable(195, L"micro_motion_model_code", hart_code_tables::kMicroMotionModelCodes),
    CodeTable(196, L"units_code", hart_code_tables::kUnitsCodes),
    CodeTable(197, L"transfer_function_code", hart_code_tables::kTransferFunctionCodes),
    CodeTable(198, L"material_code", hart_code_tables::kMaterialCodes),
    CodeTable(199, L"alarm_selection_code", hart_code_tables::kAlarmSelectionCodes),
    CodeTable(200, L"write_protect_code", hart_code_tables::kWriteProtectCodes),
    CodeTable(201, L"company_identification_code", hart_code_tables::kCompanyIdentificationCodes),
    CodeTable(203, L"physical_signaling_codes", hart_code_tables::kPhysicalSignalingCodes),
    CodeTable(204, L"flag_assignment", hart_code_tables::kFlagAssignments),
    CodeTable(205, L"operating_mode_code", hart_code_tables::kOperatingModeCodes),
    CodeTable(206, L"analog_output_numbers_code", hart_code_tables::kAnalogOutputNumberCodes),
    CodeTable(207, L"response_code", hart_code_tables::kResponseCodes, L"command_specific_response_code_help"),
    // The communication status bits: the one code table with a device value's handling and refresh.
    {.id = 208, .name = L"comm_status", .type = kBitEnum8, .help = L"communications_error_summary_help",
     .handling = kReadWrite, .visible = true, .dynamic = true, .flags = kNoLabel,
     .entries = hart_code_tables::kCommunicationStatusBits},

    // The identity of the command-0 reply, in the reply's order. request_preambles starts at 0,
    // below its minimum: the reset runs before the range exists.
    {.id = 209, .name = L"manufacturer_id", .type = kEnum8, .label = L"manufacturer_id",
     .help = L"manufacturer_id_code_help", .handling = kRead, .visible = true, .entries = kManufacturerEntry},
    {.id = 210, .name = L"device_type", .type = kEnum8, .help = L"manufacturers_device_type_help", .handling = kRead,
     .visible = true, .entries = kDeviceTypeEntry},
    IdentityNumber(211, L"request_preambles", kUInt8, nullptr, L"number_of_request_preambles_help", 20, 2),
    IdentityNumber(212, L"universal_revision", kUInt8, nullptr, L"universal_revision_help", 253),
    IdentityNumber(213, L"transmitter_revision", kUInt8, nullptr, L"field_device_revision_help", 253),
    IdentityNumber(214, L"software_revision", kUInt8, nullptr, L"field_device_software_revision_help", 253),
    IdentityNumber(215, L"hardware_revision", kUInt8, L"hardware_revision", L"hardware_revision_help", 255),
    {.id = 216, .name = L"physical_signaling_code", .type = kEnum8, .label = L"physical_signalling_code",
     .help = L"physical_signalling_code_help", .handling = kRead, .visible = true,
     .entries = kPhysicalSignalingEntries},
    {.id = 217, .name = L"device_flags", .type = kBitEnum8, .label = L"device_flags", .help = L"field_device_flags_help",
     .handling = kRead, .visible = true, .entries = kDeviceFlagBits},
    IdentityNumber(218, L"device_id", kUInt24, nullptr, L"field_device_identification_help", 16777215),
    IdentityNumber(238, L"response_preambles", kUInt8, nullptr, L"number_of_response_preambles_help", 255),
    IdentityNumber(239, L"max_num_device_variables", kUInt8, L"maximum_number_of_device_variables",
                   L"maximum_number_of_device_variables_help", 255),
    {.id = 240, .name = L"config_change_counter", .type = kUInt16, .label = L"configuration_change_counter",
     .help = L"configuration_change_counter_help", .minimum = 0, .maximum = 65535, .factor = 1, .handling = kRead,
     .visible = true, .dynamic = true},
    {.id = 241, .name = L"extended_fld_device_status", .type = kBitEnum8, .label = L"extended_field_device_status",
     .help = L"extended_field_device_status_help", .handling = kRead, .visible = true,
     .entries = kExtendedStatusBits},

    // Message, descriptor and date (no default text: they keep their creation value until the
    // device sends one), write protection, distributor, final assembly number and the
    // transmitter-specific status bytes.
    {.id = 219, .name = L"message", .type = kPackedAscii, .length = 32, .label = L"message", .help = L"message_help",
     .handling = kReadWrite, .visible = true},
    {.id = 220, .name = L"descriptor", .type = kPackedAscii, .length = 16, .label = L"descriptor",
     .help = L"discriptor_help", .handling = kReadWrite, .visible = true},
    {.id = 221, .name = L"date", .type = PARAMETER_TABLE_DATE, .label = L"date", .help = L"date_help",
     .handling = kReadWrite, .visible = true},
    {.id = 222, .name = L"write_protect", .type = kEnum8, .label = L"write_protect", .help = L"write_protect_mode_help",
     .handling = kReadWrite, .visible = true, .entryRun = ParameterTableEntryRun{0, 1}},
    {.id = 223, .name = L"private_label_distributor", .type = kEnum8, .help = L"private_label_distributor_help",
     .handling = kRead, .visible = true, .entries = kManufacturerEntry},
    IdentityNumber(224, L"final_assembly_number", kUInt24, nullptr, L"final_assembly_number_help", 16777215, 0,
                   kReadWrite),
    TransmitterStatus(225, L"xmtr_specific_status_0", L"field_device_status_0_help"),
    TransmitterStatus(226, L"xmtr_specific_status_1", L"field_device_status_1_help"),
    TransmitterStatus(227, L"xmtr_specific_status_2", L"field_device_status_2_help"),
    TransmitterStatus(228, L"xmtr_specific_status_3", L"field_device_status_3_help"),

    // The software version and the switches of the valve diagnostic alarms.
    {.id = 230, .name = L"rlm_software_ver", .type = kEnum8, .help = L"", .handling = kRead, .visible = true,
     .entryRun = ParameterTableEntryRun{0, 255}},
    AlarmEnable(231, L"v_diag_alarm_total_stroke_enabled"),
    AlarmEnable(232, L"v_diag_alarm_cycle_count_enabled"),
    AlarmEnable(233, L"v_diag_alarm_zero_travel_error_enabled"),
    AlarmEnable(234, L"v_diag_alarm_shut_off_count_enabled"),
    AlarmEnable(235, L"v_diag_alarm_max_travel_speed_enabled"),
    AlarmEnable(236, L"v_diag_alarm_deviation_alert_enabled"),

    // The containers of the dynamic variables, after every parameter they refer to.
    {.id = 41000, .name = L"pv", .type = PARAMETER_TABLE_COLLECTION, .members = kPvMembers},
    {.id = 41001, .name = L"sv", .type = PARAMETER_TABLE_COLLECTION, .members = kSvMembers},
    {.id = 46000, .name = L"dynamic_variables", .type = PARAMETER_TABLE_INDEX_ARRAY, .elements = kDynamicVariables},
};

// Every primitive row of the table except long_tag (237), in table order, and the standard
// parameters: device_status after 208, polling_address and tag after 241.
constexpr ULONG kNotifyIds[] = {4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
                                46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66,
                                67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83,
                                // The field-value, diagnostics, travel-segment and alarm rows.
                                84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103,
                                104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120,
                                121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137,
                                138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154,
                                155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167,
                                // The status, counter, code-table and identity rows.
                                168, 169, 170, 171, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185,
                                186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 203,
                                204, 205, 206, 207, 208, 0, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 238, 239,
                                240, 241, 1, 2, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 230, 231, 232, 233,
                                234, 235, 236};

// Before boundary 1 is read from the device, pre_read_travel_seg runs.
constexpr ParameterTablePreReadAction kPreReadActions[] = {{124, 20013}};

// Joins the rows, the pre-read actions and the notification ids into one object. It has to stand
// below the three arrays, because objects in one source file are initialized from top to bottom.
// The lists refer to each other only by number: the 124 of the pre-read action must remain the id
// of the first travel segment, and a renumbered row must be renumbered in kNotifyIds too, since
// the compiler checks neither.
const ParameterTable kTable{kRows, kPreReadActions, kNotifyIds};

}  // namespace

// The one way to reach the table from outside, as everything else here is in the unnamed
// namespace. It returns a reference to the same constant object on each call, so callers may keep
// the reference for the life of the program, must not delete it and cannot change a row through
// it. Limits or visibility that change at run time therefore have to be kept outside the table.
const ParameterTable& DeviceParameterTable() { return kTable; }
