// The simulated positioner's fields and command layouts. Offsets are byte positions in the
// command's data field; every item gives its width, which the device checks against the field's
// width when it starts.
#include "frame/SimulatedHartCommands.h"

#include <string>
#include <utility>

#include "frame/SimulatedHartDevice.h"

namespace frame::simulated {
namespace {

using Identity = SimulatedHartIdentity;

// --- fields ------------------------------------------------------------------------------------------

FieldSpec U(std::string name, size_t width, uint32_t initial = 0) {
  // Width is in bytes. The uint32_t parameter makes a literal such as 57 reach the initial value
  // as an unsigned number, where Fl hands over a float.
  return {std::move(name), FieldType::Unsigned, width, initial};
}
// An enum field is one byte wide here, so a wider code needs another helper.
FieldSpec E(std::string name, uint32_t initial = 0) { return {std::move(name), FieldType::Enum, 1, initial}; }
// The width is given because bit sets here span one to three bytes: device_flags takes one,
// v_read_value_maintenance_required two and cmd135_status three.
FieldSpec B(std::string name, size_t width, uint32_t initial = 0) {
  return {std::move(name), FieldType::BitEnum, width, initial};
}
// Four bytes is also the width that Floats gives each item, so a field made here can be listed
// there by name alone.
FieldSpec Fl(std::string name, float initial = 0.0f) { return {std::move(name), FieldType::Float, 4, initial}; }
// Packed ASCII puts four characters into three bytes, so the width is smaller than the text: 8
// characters take 6 bytes, 12 take 9, 16 take 12 and 32 take 24. The division comes first, so the
// character count must be a multiple of 4; 10 characters would give only 6 bytes.
FieldSpec Packed(std::string name, size_t characters, std::string initial) {
  return {std::move(name), FieldType::PackedAscii, characters / 4 * 3, std::move(initial)};
}

// Layouts, masked fields and the factory profile refer to these fields by name, so a renamed field
// has to be renamed in each of them, and a changed width has to be changed in the layout items
// too. A byte shared by several masked fields is listed once, as a whole, under a name such as
// cmd133_byte0.
std::vector<FieldSpec> MakeFields() {
  std::vector<FieldSpec> fields = {
      // Identity (commands 0 and 11).
      E("manufacturer_id", Identity::kManufacturerId),
      E("device_type", Identity::kDeviceTypeCode),
      U("request_preambles", 1, Identity::kRequestPreambles),
      U("universal_revision", 1, Identity::kUniversalRevision),
      U("transmitter_revision", 1, Identity::kTransmitterRevision),
      U("software_revision", 1, Identity::kSoftwareRevision),
      U("cmd0_byte7", 1, uint32_t{Identity::kHardwareRevision} << 3 | Identity::kPhysicalSignalingCode),
      B("device_flags", 1, Identity::kDeviceFlags),
      U("device_id", 3, Identity::kDeviceId),
      U("response_preambles", 1, Identity::kResponsePreambles),
      U("max_num_device_variables", 1, Identity::kMaxDeviceVariables),
      U("config_change_counter", 2),
      B("extended_fld_device_status", 1),
      // Process values and the sensor (1, 2, 3, 14); units are HART unit codes (57 percent,
      // 39 milliamperes, 32 degrees Celsius).
      E("sensor_units", 57),
      Fl("sensor_value", 25.0f),
      Fl("analog_value", 8.0f),
      Fl("input_percent_range", 25.0f),
      E("sensor2_units", 32),
      Fl("sensor2_value", 23.5f),
      U("sensor_serial_number", 3, 0x004D2A),
      Fl("sensor_upper_limit", 100.0f),
      Fl("sensor_lower_limit", 0.0f),
      Fl("sensor_minimum_span", 10.0f),
      // Output information (15) and the settings written by 34, 35, 44, 47.
      E("analog_alarm_code"),
      E("input_transfer_function"),
      E("input_range_units", 57),
      Fl("input_upper_value", 100.0f),
      Fl("input_lower_value", 0.0f),
      Fl("sensor_damping_value", 0.0f),
      E("write_protect"),
      E("private_label_distributor", Identity::kManufacturerId),
      E("polling_address"),
      // Texts (12, 13, 16 to 20, 22).
      Packed("tag", 8, "VALVE-01"),
      Packed("descriptor", 16, "VALVE POSITIONER"),
      {"date", FieldType::Date, 3, DateValue{1, 3, 2024}},
      Packed("message", 32, ""),
      U("final_assembly_number", 3, 0x0186A1),
      {"long_tag", FieldType::Ascii, 32, std::string("VALVE-01")},
      // Additional device status (48).
      B("xmtr_specific_status_0", 1),
      B("xmtr_specific_status_1", 1),
      B("xmtr_specific_status_2", 1),

      // Travel-rate counters (130, 131).
      U("arg_diag_param_wr_travel", 3),
      // Configuration block (133, 134): bytes 0, 2 and 3 are shared by masked fields.
      U("cmd133_byte0", 1),
      E("valve_chara_byte"),
      U("cmd133_byte2", 1),
      U("cmd133_byte3", 1),
      // Status summary (135).
      B("cmd135_status", 3),
      E("rlm_software_ver", 1),
      U("rlm_fail_safe_direction", 1),
      // Control parameters (138 to 141).
      Fl("p_data4", 1.5f), Fl("i_data4", 0.8f), Fl("d_data4", 0.05f),
      Fl("ge_data4", 0.5f), Fl("gp_data4", 1.0f), Fl("gi_data4", 0.2f), Fl("gd_data4", 0.0f),
      // Shut and open degrees, error and speed (158, 159), simulated signals (161, 163), process
      // values (164), ramp set-point (177).
      Fl("rlm_shut_degree_data4", 0.5f), Fl("rlm_open_degree_data4", 99.5f), Fl("rlm_error_data4", 1.0f),
      Fl("rlm_speed_data4", 10.0f),
      Fl("rlm_persent_iil_data4"), Fl("rlm_duty_drive_signal_data4"),
      Fl("rlm_iin_ma_data4", 8.0f), Fl("rlm_travel_data4", 25.0f), Fl("rlm_temp_data4", 23.5f),
      Fl("rlm_drive_signal_data4", 48.0f), Fl("rlm_iin_persent_data4", 25.0f),
      Fl("v_start_or_target_sp"), Fl("v_write_ramp_time"), Fl("v_write_ramp_end_time"),
      // Diagnostic alarm switches (188, 189).
      U("cmd188_byte0", 1),
      U("cmd188_byte1", 1),

      // Factory number and process values (192 to 195, 206), mode (196, 197), input-signal range
      // (198 to 201), cut-off points (202 to 205), maintenance status (251).
      Packed("vf_factory_num", 12, "FN2024000117"),
      Fl("f_iin_ma", 8.0f), Fl("f_travel_persent", 25.0f), Fl("f_drive_signal_persent", 48.0f),
      E("f_inst_mode"),
      Fl("f_iin_range_high", 20.0f), Fl("f_iin_range_low", 4.0f),
      Fl("f_cutoff_high", 100.0f), Fl("f_cutoff_low", 0.0f),
      Fl("f_temp_degc", 23.5f),
      B("v_read_value_maintenance_required", 2),

      // Diagnostic block (208, 209).
      U("v_stick_slip_N", 2), Fl("v_stick_slip_X"), Fl("v_stick_slip_Y"), U("v_stick_slip_count", 1),
      Fl("v_stick_slip_xy_threshold", 1.0f), U("v_stick_slip_count_threshold", 1, 10),
      Fl("v_total_stroke"), Fl("v_total_stroke_DB", 0.5f), Fl("v_total_stroke_threshold", 100000.0f),
      U("vf_cycle_count", 4), Fl("v_cycle_hi", 90.0f), Fl("v_cycle_lo", 10.0f),
      U("v_cycle_count_threshold", 4, 1000000),
      Fl("v_travel_err_db_puls", 5.0f), Fl("v_travel_err_db_minus", 5.0f), Fl("vf_travel_err_db_time", 60.0f),
      Fl("v_travel_err"),
      U("v_shut_off_threshold", 4, 10000), U("v_shut_off_count", 4),
      Fl("v_max_speed_threshold_plus", 50.0f), Fl("v_max_speed_threshold_minus", 50.0f),
      Fl("v_max_speed_plus"), Fl("v_max_speed_minus"),
      Fl("v_deviation_threshold_plus", 10.0f), Fl("v_deviation_threshold_minus", 10.0f),
      Fl("vf_deviation_time", 30.0f), Fl("v_deviation_value"),
      Fl("v_temp_threshold_hi", 80.0f), Fl("v_temp_threshold_lo", -20.0f), Fl("vf_temp_time", 60.0f),
      Fl("v_temp_value", 23.5f),
  };
  // The 16-point characteristic (142 to 157) starts linear: point n at (n - 1) * 100 / 15 percent.
  for (int n = 1; n <= 16; ++n) {
    // Multiplying before dividing keeps the end point exact: n = 16 gives 1500 / 15 = 100, n = 4
    // gives 300 / 15 = 20 and n = 1 gives 0.
    const float point = static_cast<float>(n - 1) * 100.0f / 15.0f;
    // Input and output of a point get the same value, which is what makes the curve linear. The
    // names run from rlm_in1_data4 to rlm_in16_data4 and must match those that MakeCommands puts
    // together for commands 142 to 157.
    fields.push_back(Fl("rlm_in" + std::to_string(n) + "_data4", point));
    fields.push_back(Fl("rlm_out" + std::to_string(n) + "_data4", point));
  }
  // TravelRateCounters builds the same names with the same numbering from 1, so both loops have to
  // change together.
  for (int n = 1; n <= 16; ++n) fields.push_back(U("v_travel_rate_count" + std::to_string(n), 4));
  // DiagnosticBlock spells these sixteen names out, four for each of the selectors 0x10 to 0x13.
  for (int n = 1; n <= 16; ++n) fields.push_back(Fl("v_travel_seg" + std::to_string(n)));
  return fields;
}

// Each entry names a part of a whole field: its own name, the field that holds it, the mask of its
// bits, its type and the width of the holding field in bytes. With the factory values,
// cmd133_byte0 = 0x10 holds actuator_action_byte 1 under 0xF0 and positioner_action_byte 0 under
// 0x0F. Masks on the same field do not overlap, so a part can change without touching its
// neighbours. A mask may have gaps: 0xBF leaves out bit 0x40, which belongs to valve_action_byte.
std::vector<MaskedFieldSpec> MakeMaskedFields() {
  return {
      {"hardware_revision", "cmd0_byte7", 0xF8, FieldType::Unsigned, 1},
      {"physical_signaling_code", "cmd0_byte7", 0x07, FieldType::Enum, 1},
      {"actuator_action_byte", "cmd133_byte0", 0xF0, FieldType::Enum, 1},
      {"positioner_action_byte", "cmd133_byte0", 0x0F, FieldType::Enum, 1},
      {"dummy_byte_cmd_133", "cmd133_byte2", 0xBF, FieldType::Unsigned, 1},
      {"valve_action_byte", "cmd133_byte2", 0x40, FieldType::Enum, 1},
      {"actuator_size", "cmd133_byte3", 0xF8, FieldType::Enum, 1},
      {"hysteresis_size", "cmd133_byte3", 0x07, FieldType::Enum, 1},
      {"rlm_status_failures", "cmd135_status", 0x710000, FieldType::BitEnum, 3},
      {"rlm_status_function_check", "cmd135_status", 0x000C0F, FieldType::BitEnum, 3},
      {"rlm_status_out_of_spec", "cmd135_status", 0x024100, FieldType::BitEnum, 3},
      {"v_diag_alarm_deviation_alert_enabled", "cmd188_byte0", 0x80, FieldType::Enum, 1},
      {"v_diag_alarm_max_travel_speed_enabled", "cmd188_byte0", 0x40, FieldType::Enum, 1},
      {"v_diag_alarm_shut_off_count_enabled", "cmd188_byte0", 0x20, FieldType::Enum, 1},
      {"v_diag_alarm_zero_travel_error_enabled", "cmd188_byte0", 0x10, FieldType::Enum, 1},
      {"v_diag_alarm_cycle_count_enabled", "cmd188_byte0", 0x04, FieldType::Enum, 1},
      {"v_diag_alarm_total_stroke_enabled", "cmd188_byte0", 0x02, FieldType::Enum, 1},
      {"v_diag_alarm_stick_slip_enabled", "cmd188_byte0", 0x01, FieldType::Enum, 1},
      {"v_diag_alarm_temperature_alert_enabled", "cmd188_byte1", 0x01, FieldType::Enum, 1},
  };
}

// --- layouts -----------------------------------------------------------------------------------------

using Items = std::vector<LayoutItem>;

// Takes the name before the width, while LayoutItem holds the width before the kind and the name.
// The trailing 0 fills the constant, which a field item has no use for.
LayoutItem F(size_t offset, std::string field, size_t width) {
  return {offset, width, ItemKind::Field, std::move(field), 0};
}
// A constant is one byte and has no field name. The layouts use it for the leading 0xFE of the
// identity reply, for the selector bytes of 208 and 209 and for the request byte of 172.
LayoutItem C(size_t offset, BYTE constant) { return {offset, 1, ItemKind::Constant, {}, constant}; }
// Used in the replies of commands 40 and 130, for a value that also stands at offset 0 of the
// request with the same field and width. Neither command has the Write role.
LayoutItem EchoOf(size_t offset, std::string field, size_t width) {
  return {offset, width, ItemKind::Echo, std::move(field), 0};
}
// Used only in the request of command 11, for the six packed bytes of the tag.
LayoutItem MatchOf(size_t offset, std::string field, size_t width) {
  return {offset, width, ItemKind::Match, std::move(field), 0};
}

// Items of four-byte fields one after the other from offset first.
Items Floats(size_t first, std::initializer_list<const char*> names) {
  // Offsets follow from the position in the list, so the order of the names is the order on the
  // wire. Floats(1, ...) with four names gives offsets 1, 5, 9 and 13. Each name must belong to a
  // four-byte field, because the width is not taken from the field table.
  Items items;
  size_t offset = first;
  for (const char* name : names) {
    items.push_back(F(offset, name, 4));
    offset += 4;
  }
  return items;
}

// Offsets are not shifted: the tail keeps the ones it was built with, so it must already start
// behind the head. A selector at offset 0 goes with items from offset 1, and the three-byte
// argument with counters from offset 3. The head is taken by value and extended, so the caller's
// list stays as it was.
Items Concat(Items head, const Items& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The request layout is empty, since a plain read carries no data. Its one transaction has number
// 0.
CommandSpec Read(BYTE number, Items reply) { return {number, Selection::Single, {{0, Role::Read, {}, std::move(reply)}}}; }
// A write whose reply is the same as the request.
CommandSpec Write(BYTE number, Items request) {
  // The copy has to be made first, because the next line moves request away.
  Items reply = request;
  return {number, Selection::Single, {{0, Role::Write, std::move(request), std::move(reply)}}};
}
// For commands that neither read nor write in the sense of the two helpers above: 11, 40, 43, 172
// and the action commands. Request and reply are given separately because they can differ, as in
// 11, which takes a tag and returns the identity.
CommandSpec Other(BYTE number, Items request, Items reply) {
  return {number, Selection::Single, {{0, Role::None, std::move(request), std::move(reply)}}};
}

// The reply of commands 0 and 11.
Items IdentityReply() {
  // The items follow each other without a gap, 17 bytes in all: the three-byte device_id at 9 is
  // followed by offset 12, and the two-byte counter at 14 by offset 16. Widening one of them moves
  // everything after it, in both commands at once.
  return {C(0, 0xFE),
          F(1, "manufacturer_id", 1),
          F(2, "device_type", 1),
          F(3, "request_preambles", 1),
          F(4, "universal_revision", 1),
          F(5, "transmitter_revision", 1),
          F(6, "software_revision", 1),
          F(7, "cmd0_byte7", 1),  // hardware_revision 0xF8, physical_signaling_code 0x07
          F(8, "device_flags", 1),
          F(9, "device_id", 3),
          F(12, "response_preambles", 1),
          F(13, "max_num_device_variables", 1),
          F(14, "config_change_counter", 2),
          F(16, "extended_fld_device_status", 1)};
}

// The sixteen counters from offset first.
Items TravelRateCounters(size_t first) {
  // Sixteen four-byte counters take 64 bytes. Starting at 3, the first lies at offset 3 and the
  // last at 3 + 4 * 15 = 63, so the data ends at 67 bytes.
  Items items;
  for (int n = 1; n <= 16; ++n) items.push_back(F(first + 4 * (n - 1), "v_travel_rate_count" + std::to_string(n), 4));
  return items;
}

// The parameters of each diagnostic-block transaction after its selector byte.
struct DiagnosticTransaction {
  // Serves both as the transaction number and as the constant at offset 0 of the data.
  BYTE selector;
  // Offsets count from the start of the data field, selector included, so the first item lies at
  // 1.
  Items items;
};

// One table feeds both 208 and 209, so a parameter added here can be read and written at once, and
// the two layouts cannot drift apart.
std::vector<DiagnosticTransaction> DiagnosticBlock() {
  // The selectors run from 0x00 to 0x0B and from 0x10 to 0x25, with nothing from 0x0C to 0x0F.
  // Most carry a single parameter; 0x01 carries two floats and 0x10 to 0x13 four each, which makes
  // 1 + 16 = 17 bytes with the selector. Integer parameters use F with their own width, as Floats
  // would give them four bytes.
  std::vector<DiagnosticTransaction> block = {
      {0x00, {F(1, "v_stick_slip_N", 2)}},
      {0x01, Floats(1, {"v_stick_slip_X", "v_stick_slip_Y"})},
      {0x02, {F(1, "v_stick_slip_count", 1)}},
      {0x03, Floats(1, {"v_stick_slip_xy_threshold"})},
      {0x04, {F(1, "v_stick_slip_count_threshold", 1)}},
      {0x05, Floats(1, {"v_total_stroke"})},
      {0x06, Floats(1, {"v_total_stroke_DB"})},
      {0x07, Floats(1, {"v_total_stroke_threshold"})},
      {0x08, {F(1, "vf_cycle_count", 4)}},
      {0x09, Floats(1, {"v_cycle_hi"})},
      {0x0A, Floats(1, {"v_cycle_lo"})},
      {0x0B, {F(1, "v_cycle_count_threshold", 4)}},
      {0x10, Floats(1, {"v_travel_seg1", "v_travel_seg2", "v_travel_seg3", "v_travel_seg4"})},
      {0x11, Floats(1, {"v_travel_seg5", "v_travel_seg6", "v_travel_seg7", "v_travel_seg8"})},
      {0x12, Floats(1, {"v_travel_seg9", "v_travel_seg10", "v_travel_seg11", "v_travel_seg12"})},
      {0x13, Floats(1, {"v_travel_seg13", "v_travel_seg14", "v_travel_seg15", "v_travel_seg16"})},
      {0x14, Floats(1, {"v_travel_err_db_puls"})},
      {0x15, Floats(1, {"v_travel_err_db_minus"})},
      {0x16, Floats(1, {"vf_travel_err_db_time"})},
      {0x17, Floats(1, {"v_travel_err"})},
      {0x18, {F(1, "v_shut_off_threshold", 4)}},
      {0x19, {F(1, "v_shut_off_count", 4)}},
      {0x1A, Floats(1, {"v_max_speed_threshold_plus"})},
      {0x1B, Floats(1, {"v_max_speed_threshold_minus"})},
      {0x1C, Floats(1, {"v_max_speed_plus"})},
      {0x1D, Floats(1, {"v_max_speed_minus"})},
      {0x1E, Floats(1, {"v_deviation_threshold_plus"})},
      {0x1F, Floats(1, {"v_deviation_threshold_minus"})},
      {0x20, Floats(1, {"vf_deviation_time"})},
      {0x21, Floats(1, {"v_deviation_value"})},
      {0x22, Floats(1, {"v_temp_threshold_hi"})},
      {0x23, Floats(1, {"v_temp_threshold_lo"})},
      {0x24, Floats(1, {"vf_temp_time"})},
      {0x25, Floats(1, {"v_temp_value"})},
  };
  return block;
}

// 208 reads a transaction of the block (request: the selector byte alone), 209 writes it
// (request and reply: the selector byte and the parameters).
std::vector<CommandSpec> DiagnosticCommands() {
  // Both specs start without transactions and get one per entry of the block in the loop, which
  // keeps them in the same order.
  CommandSpec read{208, Selection::SelectorByte, {}};
  CommandSpec write{209, Selection::SelectorByte, {}};
  for (const DiagnosticTransaction& t : DiagnosticBlock()) {
    // Puts the selector in front of the parameters. For 0x01 this gives the constant at 0 and
    // floats at 1 and 5, nine bytes in all.
    const Items withSelector = Concat({C(0, t.selector)}, t.items);
    // The request holds the selector alone, one byte, whatever the length of the reply.
    read.transactions.push_back({t.selector, Role::Read, {C(0, t.selector)}, withSelector});
    // Request and reply are the same layout, so the reply to a write has the form of the reply to
    // a read with the same selector.
    write.transactions.push_back({t.selector, Role::Write, withSelector, withSelector});
  }
  return {read, write};
}

// Commands that touch the same value name the same field, and this is how a setting written by one
// shows up in another: 34 writes sensor_damping_value, which 15 returns at offset 11, and 44
// writes sensor_units, which 1, 3 and 14 return. Most commands have a single transaction; 130 and
// 131 choose theirs by the data, 208 and 209 by the selector byte.
std::vector<CommandSpec> MakeCommands() {
  // Shared by the read 13 and the write 18: 6 + 12 + 3 = 21 bytes, with tag and descriptor in
  // their packed widths, not their character counts.
  const Items tagDescriptorDate = {F(0, "tag", 6), F(6, "descriptor", 12), F(18, "date", 3)};
  // Shared by 133 and 134. The items name the whole bytes; the masked fields travel inside them,
  // so a write of 134 always carries all the parts of a byte together. The factory values give 10
  // 03 40 01 on the wire.
  const Items configurationBlock = {F(0, "cmd133_byte0", 1),  // actuator_action_byte 0xF0, positioner_action_byte 0x0F
                                    F(1, "valve_chara_byte", 1),
                                    F(2, "cmd133_byte2", 1),  // dummy_byte_cmd_133 0xBF, valve_action_byte 0x40
                                    F(3, "cmd133_byte3", 1)};  // actuator_size 0xF8, hysteresis_size 0x07
  // Request and reply of transaction 8 of command 131, 67 bytes long. Command 130 has the same
  // form in its reply, but echoes the argument, since its request carries only those three bytes.
  const Items argumentAndCounters = Concat({F(0, "arg_diag_param_wr_travel", 3)}, TravelRateCounters(3));
  // Shared by 188 and 189. Like the configuration block it names whole bytes, so one write sets
  // the switches of both bytes together.
  const Items alarmSwitches = {F(0, "cmd188_byte0", 1),  // seven switches, bit 0x08 unused
                               F(1, "cmd188_byte1", 1)};  // v_diag_alarm_temperature_alert_enabled 0x01

  // Commands 0 and 11 both use IdentityReply, and the pairs that read and write a value repeat the
  // same field list, so a changed layout has to be changed on both sides where the list is written
  // out twice.
  std::vector<CommandSpec> commands = {
      // Universal and common-practice commands.
      Read(0, IdentityReply()),
      Read(1, {F(0, "sensor_units", 1), F(1, "sensor_value", 4)}),
      Read(2, Floats(0, {"analog_value", "input_percent_range"})),
      Read(3, {F(0, "analog_value", 4), F(4, "sensor_units", 1), F(5, "sensor_value", 4), F(9, "sensor2_units", 1),
               F(10, "sensor2_value", 4)}),
      Write(6, {F(0, "polling_address", 1)}),
      Other(11, {MatchOf(0, "tag", 6)}, IdentityReply()),
      Read(12, {F(0, "message", 24)}),
      Read(13, tagDescriptorDate),
      Read(14, {F(0, "sensor_serial_number", 3), F(3, "sensor_units", 1), F(4, "sensor_upper_limit", 4),
                F(8, "sensor_lower_limit", 4), F(12, "sensor_minimum_span", 4)}),
      Read(15, {F(0, "analog_alarm_code", 1), F(1, "input_transfer_function", 1), F(2, "input_range_units", 1),
                F(3, "input_upper_value", 4), F(7, "input_lower_value", 4), F(11, "sensor_damping_value", 4),
                F(15, "write_protect", 1), F(16, "private_label_distributor", 1)}),
      Read(16, {F(0, "final_assembly_number", 3)}),
      Write(17, {F(0, "message", 24)}),
      Write(18, tagDescriptorDate),
      Write(19, {F(0, "final_assembly_number", 3)}),
      Read(20, {F(0, "long_tag", 32)}),
      Write(22, {F(0, "long_tag", 32)}),
      Write(34, {F(0, "sensor_damping_value", 4)}),
      Write(35, {F(0, "input_range_units", 1), F(1, "input_upper_value", 4), F(5, "input_lower_value", 4)}),
      Other(40, {F(0, "analog_value", 4)}, {EchoOf(0, "analog_value", 4)}),
      Other(43, {}, {}),
      Write(44, {F(0, "sensor_units", 1)}),
      Write(47, {F(0, "input_transfer_function", 1)}),
      Read(48, {F(0, "xmtr_specific_status_0", 1), F(1, "xmtr_specific_status_1", 1),
                F(2, "xmtr_specific_status_2", 1)}),

      // Travel-rate counters: transaction 0 carries nothing, transaction 8 the argument and the
      // counters.
      {130, Selection::ByData, {{0, Role::None, {}, {}},
                                {8, Role::Read, {F(0, "arg_diag_param_wr_travel", 3)},
                                 Concat({EchoOf(0, "arg_diag_param_wr_travel", 3)}, TravelRateCounters(3))}}},
      {131, Selection::ByData, {{0, Role::None, {}, {}},
                                {8, Role::Write, argumentAndCounters, argumentAndCounters}}},
      Read(133, configurationBlock),
      Write(134, configurationBlock),
      Read(135, {F(0, "cmd135_status", 3),  // rlm_status_failures 0x710000, _function_check 0x000C0F, _out_of_spec 0x024100
                 F(3, "rlm_software_ver", 1), F(4, "rlm_fail_safe_direction", 1)}),
      Read(138, Floats(0, {"p_data4", "i_data4", "d_data4"})),
      Write(139, Floats(0, {"p_data4", "i_data4", "d_data4"})),
      Read(140, Floats(0, {"ge_data4", "gp_data4", "gi_data4", "gd_data4"})),
      Write(141, Floats(0, {"ge_data4", "gp_data4", "gi_data4", "gd_data4"})),
      Read(158, Floats(0, {"rlm_shut_degree_data4", "rlm_open_degree_data4", "rlm_error_data4", "rlm_speed_data4"})),
      Write(159, Floats(0, {"rlm_shut_degree_data4", "rlm_open_degree_data4", "rlm_error_data4", "rlm_speed_data4"})),
      Write(161, Floats(0, {"rlm_persent_iil_data4"})),
      Write(163, Floats(0, {"rlm_duty_drive_signal_data4"})),
      Read(164, Floats(0, {"rlm_iin_ma_data4", "rlm_travel_data4", "rlm_temp_data4", "rlm_drive_signal_data4",
                           "rlm_iin_persent_data4"})),
      Other(172, {C(0, 0x00)}, {}),
      Write(177, Floats(0, {"v_start_or_target_sp", "v_write_ramp_time", "v_write_ramp_end_time"})),
      Read(188, alarmSwitches),
      Write(189, alarmSwitches),

      // Factory number, process values, mode, input-signal range, cut-off points, maintenance.
      Read(192, {F(0, "vf_factory_num", 9)}),
      Read(193, Floats(0, {"f_iin_ma"})),
      Read(194, Floats(0, {"f_travel_persent"})),
      Read(195, Floats(0, {"f_drive_signal_persent"})),
      Read(196, {F(0, "f_inst_mode", 1)}),
      Write(197, {F(0, "f_inst_mode", 1)}),
      Read(198, Floats(0, {"f_iin_range_high"})),
      Write(199, Floats(0, {"f_iin_range_high"})),
      Read(200, Floats(0, {"f_iin_range_low"})),
      Write(201, Floats(0, {"f_iin_range_low"})),
      Read(202, Floats(0, {"f_cutoff_high"})),
      Write(203, Floats(0, {"f_cutoff_high"})),
      Read(204, Floats(0, {"f_cutoff_low"})),
      Write(205, Floats(0, {"f_cutoff_low"})),
      Read(206, Floats(0, {"f_temp_degc"})),
      Read(251, {F(0, "v_read_value_maintenance_required", 2)}),
  };

  // The characteristic: 142/143 to 148/149 the input points 1-16, 150/151 to 156/157 the output
  // points, four per command.
  for (int block = 0; block < 8; ++block) {
    // Blocks 0 to 3 are the input side and blocks 4 to 7 the output side.
    const char* side = block < 4 ? "rlm_in" : "rlm_out";
    // The point number starts again at 1 on the output side, hence the remainder. Block 5 gives (5
    // % 4) * 4 + 1 = 5, so it covers rlm_out5_data4 to rlm_out8_data4.
    const int first = (block % 4) * 4 + 1;
    Items points;
    // The four floats lie at offsets 0, 4, 8 and 12, so each command carries 16 bytes.
    for (int n = 0; n < 4; ++n) points.push_back(F(4 * n, side + std::to_string(first + n) + "_data4", 4));
    // Each block takes two numbers, the even one to read and the next one to write. Block 5 gives
    // 142 + 10 = 152 and 153, and the last block gives 156 and 157.
    const BYTE number = static_cast<BYTE>(142 + 2 * block);
    // The points are copied here, not moved, because the write below needs them again.
    commands.push_back(Read(number, points));
    commands.push_back(Write(static_cast<BYTE>(number + 1), points));
  }
  // The action commands without data.
  for (BYTE number : {BYTE{165}, BYTE{166}, BYTE{167}, BYTE{168}, BYTE{169}, BYTE{170}, BYTE{171}, BYTE{178},
                      BYTE{184}}) {
    // Both layouts are empty, so only the command number tells these apart. Command 172 is not in
    // the list because its request carries a constant byte.
    commands.push_back(Other(number, {}, {}));
  }
  // The returned vector lives until the loop ends, and the reference is not const, so each spec
  // can be moved out of it with its long transaction list instead of being copied.
  for (CommandSpec& command : DiagnosticCommands()) commands.push_back(std::move(command));
  return commands;
}

}  // namespace

// The table is built on the first call and kept until the program ends, so callers may hold on to
// the reference. Since C++11 the first call is also safe from several threads at once.
const std::vector<FieldSpec>& Fields() {
  static const std::vector<FieldSpec> fields = MakeFields();
  return fields;
}

// Built apart from Fields and tied to it by name only: the second entry of each spec must be a
// field listed there.
const std::vector<MaskedFieldSpec>& MaskedFields() {
  static const std::vector<MaskedFieldSpec> fields = MakeMaskedFields();
  return fields;
}

// Building the layouts does not consult the field table, so a misspelled name or a wrong width
// still compiles and goes unnoticed in this function.
const std::vector<CommandSpec>& Commands() {
  static const std::vector<CommandSpec> commands = MakeCommands();
  return commands;
}

}  // namespace frame::simulated
