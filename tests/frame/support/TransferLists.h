// The HART transactions of an upload and a download, derived from the device's two lists and the
// simulated device's factory values, independently of the DTM's code: the first read or write
// command of each entry and when the entry sends it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "frame/SimulatedHartDevice.h"

namespace transfer_lists {

// The condition under which a list entry sends its command; Sends turns it into yes or no from the
// three factory values. A new value needs its own case there, because without one it ends in the
// final return false and its entries silently drop out of the expected sequence.
enum class When {
  Always,
  Never,            // no read command, or a parameter the device only reads out (handling read)
  Characteristic,   // visible only while valve_chara_byte is 3
  ActuatorSize,     // visible only while actuator_size is 0
  Mode,             // writable only in instrument mode 0
  ModeSize,         // both of the last two
  // Writable only in mode 0 and visible only while valve_chara_byte is 3; both must hold.
  ModeCharacteristic,
};
// One row of a device list. Derived copies command into the sequence as text, uses parameter only
// to name the row in a failed check, and expects position to count up from 1 without gaps.
struct ListEntry {
  int position;
  const char* parameter;
  const char* command;  // "208/16": command 208, transaction 16
  When when;
};

// Row order is the expected sending order, which is not command order: 208/10 comes before 208/9.
// Rows that share a command each send it, so command 1 is expected twice, for sensor_value and
// sensor_units. 59 of the 71 rows send whatever the factory values are; the eight Characteristic
// and two ActuatorSize rows can raise that to 69. A Never row still takes up its position.
inline const ListEntry kUploadList[] = {
    {1, "f_inst_mode", "196", When::Always}, {2, "actuator_size", "133", When::Always},
    {3, "rlm_in2_data4", "142", When::Characteristic}, {4, "rlm_in5_data4", "144", When::Characteristic},
    {5, "rlm_in9_data4", "146", When::Characteristic}, {6, "rlm_in13_data4", "148", When::Characteristic},
    {7, "rlm_out2_data4", "150", When::Characteristic}, {8, "rlm_out5_data4", "152", When::Characteristic},
    {9, "rlm_out9_data4", "154", When::Characteristic}, {10, "rlm_out13_data4", "156", When::Characteristic},
    {11, "f_cutoff_low", "204", When::Always}, {12, "f_cutoff_high", "202", When::Always},
    {13, "v_cycle_lo", "208/10", When::Always}, {14, "v_cycle_hi", "208/9", When::Always},
    {15, "v_travel_seg2", "208/16", When::Always}, {16, "v_travel_seg5", "208/17", When::Always},
    {17, "v_travel_seg9", "208/18", When::Always}, {18, "v_travel_seg13", "208/19", When::Always},
    {19, "v_deviation_threshold_minus", "208/31", When::Always}, {20, "v_deviation_threshold_plus", "208/30", When::Always},
    {21, "v_temp_threshold_lo", "208/35", When::Always}, {22, "v_temp_threshold_hi", "208/34", When::Always},
    {23, "mxt_cmd_num", "", When::Never}, {24, "rlm_fail_safe_direction", "135", When::Always},
    {25, "rlm_iin_ma_data4", "164", When::Always}, {26, "p_data4", "138", When::ActuatorSize},
    {27, "ge_data4", "140", When::ActuatorSize}, {28, "rlm_shut_degree_data4", "158", When::Always},
    {29, "sensor_value", "1", When::Always}, {30, "sensor_units", "1", When::Always},
    {31, "sensor_damping_value", "15", When::Always}, {32, "input_percent_range", "2", When::Always},
    {33, "f_iin_ma", "193", When::Always}, {34, "f_travel_persent", "194", When::Always},
    {35, "f_drive_signal_persent", "195", When::Always}, {36, "f_iin_range_high", "198", When::Always},
    {37, "f_iin_range_low", "200", When::Always}, {38, "f_temp_degc", "206", When::Always},
    {39, "vf_factory_num", "192", When::Always}, {40, "v_stick_slip_N", "208/0", When::Always},
    {41, "v_stick_slip_X", "208/1", When::Always}, {42, "v_stick_slip_count", "208/2", When::Always},
    {43, "v_stick_slip_count_threshold", "208/4", When::Always}, {44, "v_stick_slip_xy_threshold", "208/3", When::Always},
    {45, "v_total_stroke", "208/5", When::Always}, {46, "v_total_stroke_DB", "208/6", When::Always},
    {47, "v_total_stroke_threshold", "208/7", When::Always}, {48, "vf_cycle_count", "208/8", When::Always},
    {49, "v_cycle_count_threshold", "208/11", When::Always}, {50, "v_travel_err_db_puls", "208/20", When::Always},
    {51, "v_travel_err_db_minus", "208/21", When::Always}, {52, "vf_travel_err_db_time", "208/22", When::Always},
    {53, "v_travel_err", "208/23", When::Always}, {54, "v_shut_off_threshold", "208/24", When::Always},
    {55, "v_shut_off_count", "208/25", When::Always}, {56, "v_max_speed_threshold_plus", "208/26", When::Always},
    {57, "v_max_speed_threshold_minus", "208/27", When::Always}, {58, "v_max_speed_plus", "208/28", When::Always},
    {59, "v_max_speed_minus", "208/29", When::Always}, {60, "vf_deviation_time", "208/32", When::Always},
    {61, "v_deviation_value", "208/33", When::Always}, {62, "vf_temp_time", "208/36", When::Always},
    {63, "v_temp_value", "208/37", When::Always}, {64, "v_diag_alarm_stick_slip_enabled", "188", When::Always},
    {65, "v_read_value_maintenance_required", "251", When::Always}, {66, "v_travel_rate_count1", "130/8", When::Always},
    {67, "response_code", "", When::Never}, {68, "manufacturer_id", "0", When::Always},
    {69, "tag", "13", When::Always}, {70, "message", "12", When::Always},
    {71, "final_assembly_number", "16", When::Always},
};

// Here the Never rows do carry a command, such as 209/23 for v_travel_err, but it must not appear
// in the sequence. 42 of the 65 rows send in every mode. Mode 0 adds five more, and up to ten
// others that also depend on the actuator size or the characteristic, 57 at most. Command 35 is
// expected twice in succession, for the upper and then the lower input value.
inline const ListEntry kDownloadList[] = {
    {1, "positioner_action_byte", "134", When::Mode}, {2, "rlm_persent_iil_data4", "161", When::Always},
    {3, "rlm_duty_drive_signal_data4", "163", When::Always}, {4, "p_data4", "139", When::ModeSize},
    {5, "ge_data4", "141", When::ModeSize}, {6, "rlm_shut_degree_data4", "159", When::Always},
    {7, "rlm_in1_data4", "143", When::ModeCharacteristic}, {8, "rlm_in5_data4", "145", When::ModeCharacteristic},
    {9, "rlm_in9_data4", "147", When::ModeCharacteristic}, {10, "rlm_in13_data4", "149", When::ModeCharacteristic},
    {11, "rlm_out1_data4", "151", When::ModeCharacteristic}, {12, "rlm_out5_data4", "153", When::ModeCharacteristic},
    {13, "rlm_out9_data4", "155", When::ModeCharacteristic}, {14, "rlm_out13_data4", "157", When::ModeCharacteristic},
    {15, "sensor_units", "44", When::Never}, {16, "sensor_damping_value", "34", When::Always},
    {17, "input_transfer_function", "47", When::Always}, {18, "input_upper_value", "35", When::Always},
    {19, "input_lower_value", "35", When::Always}, {20, "f_inst_mode", "197", When::Always},
    {21, "f_iin_range_high", "199", When::Mode}, {22, "f_iin_range_low", "201", When::Mode},
    {23, "f_cutoff_high", "203", When::Mode}, {24, "f_cutoff_low", "205", When::Mode},
    {25, "v_stick_slip_N", "209/0", When::Always}, {26, "v_stick_slip_X", "209/1", When::Never},
    {27, "v_stick_slip_count", "209/2", When::Never}, {28, "v_stick_slip_count_threshold", "209/4", When::Always},
    {29, "v_stick_slip_xy_threshold", "209/3", When::Always}, {30, "v_total_stroke", "209/5", When::Always},
    {31, "v_total_stroke_DB", "209/6", When::Always}, {32, "v_total_stroke_threshold", "209/7", When::Always},
    {33, "vf_cycle_count", "209/8", When::Always}, {34, "v_cycle_hi", "209/9", When::Always},
    {35, "v_cycle_lo", "209/10", When::Always}, {36, "v_cycle_count_threshold", "209/11", When::Always},
    {37, "v_travel_seg1", "209/16", When::Always}, {38, "v_travel_seg5", "209/17", When::Always},
    {39, "v_travel_seg9", "209/18", When::Always}, {40, "v_travel_seg13", "209/19", When::Always},
    {41, "v_travel_err_db_puls", "209/20", When::Always}, {42, "v_travel_err_db_minus", "209/21", When::Always},
    {43, "vf_travel_err_db_time", "209/22", When::Always}, {44, "v_travel_err", "209/23", When::Never},
    {45, "v_shut_off_threshold", "209/24", When::Always}, {46, "v_shut_off_count", "209/25", When::Always},
    {47, "v_max_speed_threshold_plus", "209/26", When::Always}, {48, "v_max_speed_threshold_minus", "209/27", When::Always},
    {49, "v_max_speed_plus", "209/28", When::Never}, {50, "v_max_speed_minus", "209/29", When::Never},
    {51, "v_deviation_threshold_plus", "209/30", When::Always}, {52, "v_deviation_threshold_minus", "209/31", When::Always},
    {53, "vf_deviation_time", "209/32", When::Always}, {54, "v_deviation_value", "209/33", When::Never},
    {55, "v_temp_threshold_hi", "209/34", When::Always}, {56, "v_temp_threshold_lo", "209/35", When::Always},
    {57, "vf_temp_time", "209/36", When::Always}, {58, "v_temp_value", "209/37", When::Never},
    {59, "v_diag_alarm_stick_slip_enabled", "189", When::Always}, {60, "v_write_ramp_time", "177", When::Always},
    {61, "v_travel_rate_count1", "131/8", When::Always}, {62, "polling_address", "6", When::Always},
    {63, "tag", "18", When::Always}, {64, "message", "17", When::Always},
    {65, "final_assembly_number", "19", When::Always},
};

// The three device fields that the conditional rows depend on. Factory fills them by position and
// they share one type, so reordering them here alone would still compile and quietly exchange the
// conditions.
struct FactoryValues {
  uint32_t characteristic, actuatorSize, mode;
};
// Reads the fields from a device constructed just for this call, not from one that a test has
// already written to.
inline FactoryValues Factory() {
  const frame::SimulatedHartDevice device;
  return {device.UnsignedField("valve_chara_byte"), device.UnsignedField("actuator_size"),
          device.UnsignedField("f_inst_mode")};
}

// Compares each field with the one value that enables its rows, then combines the results. With
// characteristic 3, actuator size 1 and mode 0, the Mode and ModeCharacteristic rows send, while
// ActuatorSize and ModeSize rows do not.
inline bool Sends(When when, const FactoryValues& v) {
  const bool characteristic = v.characteristic == 3, size = v.actuatorSize == 0, mode = v.mode == 0;
  switch (when) {
    case When::Always: return true;
    case When::Never: return false;
    case When::Characteristic: return characteristic;
    case When::ActuatorSize: return size;
    case When::Mode: return mode;
    case When::ModeSize: return mode && size;
    case When::ModeCharacteristic: return mode && characteristic;
  }
  // Reached only by a value without a case. Leaving out a default label lets compilers warn when
  // an enumerator is not handled above.
  return false;
}

// One command 0 of the identity check, then each entry that sends; reading v_travel_seg2 reads
// the whole of 208/16, whose v_travel_seg1 runs its pre-read method (130/8) first.
inline std::vector<std::string> Derived(const ListEntry* begin, const ListEntry* end, const FactoryValues& values) {
  // The leading 0 is present even if no row sends. In an upload, manufacturer_id at position 68
  // later adds a second 0 of its own.
  std::vector<std::string> sequence = {"0"};
  int position = 0;
  for (const ListEntry* entry = begin; entry != end; ++entry) {
    // Checked before the skip below, so a numbering slip in a row that does not send is found too.
    // The expectation is not fatal: the sequence is still completed, and a missing row shows up as
    // a mismatch on every row after it.
    EXPECT_EQ(entry->position, ++position) << entry->parameter;
    // The same values hold for the whole list. The write of f_inst_mode at download position 20
    // therefore does not change whether the Mode rows after it are expected.
    if (!Sends(entry->when, values)) continue;
    // Converted to a string because comparing the two pointers would compare addresses, not text.
    // This adds to the 130/8 that v_travel_rate_count1 sends at position 66, so an upload expects
    // that command twice. No download row holds 208/16.
    if (std::string(entry->command) == "208/16") sequence.push_back("130/8");
    sequence.push_back(entry->command);
  }
  return sequence;
}
// Two commands longer than the number of rows that send, for the leading 0 and the pre-read: 59
// sending rows give 61 commands.
inline std::vector<std::string> DerivedUpload() { return Derived(std::begin(kUploadList), std::end(kUploadList), Factory()); }
// Without a pre-read it is only one longer than the number of sending rows: 43 commands when the
// mode is not 0.
inline std::vector<std::string> DerivedDownload() {
  return Derived(std::begin(kDownloadList), std::end(kDownloadList), Factory());
}

// The progress a transfer of n list entries reports: 0, then i / n x 100 truncated after each
// entry; an upload adds 99 before its 100.
inline std::vector<std::string> Progress(int entries, bool upload) {
  // This 0 stands before the first entry. The loop adds another for i = 0, so any list with
  // entries starts with two zeros, and both are kept.
  std::vector<std::string> percents = {"0"};
  // Multiplying before dividing matters, since i / entries alone would be 0 in integers. For 71
  // entries, i = 1 gives 100 / 71 = 1 and i = 70 gives 7000 / 71 = 98. With no entries the loop,
  // and so the division, is never reached.
  for (int i = 0; i < entries; ++i) percents.push_back(std::to_string(i * 100 / entries));
  // For 71 entries the upload ends 98, 99, 100 and has 74 values; a download of 65 ends 98, 100
  // and has 67.
  if (upload) percents.push_back("99");
  percents.push_back("100");
  return percents;
}

// The words of a printed line or sequence, as the frame separates them by spaces.
inline std::vector<std::string> Words(const std::string& text) {
  // Extraction skips whitespace of any kind and length, so repeated spaces or a trailing newline
  // yield no empty words, and empty text yields an empty vector.
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

}  // namespace transfer_lists
