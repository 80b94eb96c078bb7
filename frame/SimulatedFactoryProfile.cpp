#include "frame/SimulatedFactoryProfile.h"

#include <cstdint>
#include <string>

namespace frame::simulated {
namespace {

FactoryValue U(std::string field, uint32_t value) { return {std::move(field), value}; }
FactoryValue F(std::string field, float value) { return {std::move(field), value}; }
FactoryValue T(std::string field, std::string text) { return {std::move(field), std::move(text)}; }

// Where the DTM shows a value in percent multiplied by 100 (the characteristic, the signals of
// command 164, the cut-off points, the diagnostic thresholds), the device holds the fraction:
// 0.4175 for 41.75 percent.
std::vector<FactoryValue> MakeProfile() {
  std::vector<FactoryValue> profile = {
      // Identity (0, 11): manufacturer 0xE7, device type 0x8B, hardware revision 2 on Bell 202.
      U("manufacturer_id", 0xE7), U("device_type", 0x8B), U("request_preambles", 5), U("universal_revision", 6),
      U("transmitter_revision", 1), U("software_revision", 3), U("cmd0_byte7", 2u << 3 | 0), U("device_flags", 0),
      U("device_id", 0x3A5C71), U("response_preambles", 5), U("max_num_device_variables", 4),
      U("config_change_counter", 7), U("extended_fld_device_status", 0),
      // Process values and the sensor (1, 2, 3, 14): 57 percent, 32 degrees Celsius.
      U("sensor_units", 57), F("sensor_value", 42.5f), F("analog_value", 10.8f), F("input_percent_range", 42.25f),
      U("sensor2_units", 32), F("sensor2_value", 24.75f), U("sensor_serial_number", 0x004D2A),
      F("sensor_upper_limit", 105.0f), F("sensor_lower_limit", -5.0f), F("sensor_minimum_span", 10.0f),
      // Output information (15) and its settings (34, 35, 44, 47).
      U("analog_alarm_code", 0), U("input_transfer_function", 0), U("input_range_units", 57),
      F("input_upper_value", 100.0f), F("input_lower_value", 0.0f), F("sensor_damping_value", 1.0f),
      U("write_protect", 0), U("private_label_distributor", 0xE7), U("polling_address", 0),
      // Texts (12, 13, 16 to 20, 22).
      T("tag", "FCV-101"), T("descriptor", "FEED CONTROL VLV"), {"date", DateValue{15, 6, 2024}},
      T("message", "FACTORY SETTINGS"), U("final_assembly_number", 0x0186A2), T("long_tag", "FCV-101 FEED WATER"),
      // Additional device status (48).
      U("xmtr_specific_status_0", 0), U("xmtr_specific_status_1", 0), U("xmtr_specific_status_2", 0),
      // Travel-rate counters (130, 131): the argument, and counters 1, 1, 2 then thirteen 0.
      U("arg_diag_param_wr_travel", 8),
      // Configuration block (133): 10 03 40 01.
      U("cmd133_byte0", 0x10), U("valve_chara_byte", 3), U("cmd133_byte2", 0x40), U("cmd133_byte3", 0x01),
      U("actuator_action_byte", 1), U("positioner_action_byte", 0), U("dummy_byte_cmd_133", 0),
      U("valve_action_byte", 1), U("actuator_size", 0), U("hysteresis_size", 1),
      // Status summary (135): nothing to report.
      U("cmd135_status", 0), U("rlm_software_ver", 1), U("rlm_fail_safe_direction", 1),
      // Control parameters (138 to 141).
      F("p_data4", 1.5f), F("i_data4", 0.8f), F("d_data4", 0.05f), F("ge_data4", 0.45f), F("gp_data4", 1.2f),
      F("gi_data4", 0.25f), F("gd_data4", 0.02f),
      // Shut and open degrees, error and speed (158, 159), simulated signals (161, 163), process
      // values (164), ramp (177).
      F("rlm_shut_degree_data4", 0.55f), F("rlm_open_degree_data4", 99.25f), F("rlm_error_data4", 0.0125f),
      F("rlm_speed_data4", 0.1275f), F("rlm_persent_iil_data4", 0.375f), F("rlm_duty_drive_signal_data4", 0.5275f),
      F("rlm_iin_ma_data4", 10.08f), F("rlm_travel_data4", 0.4175f), F("rlm_temp_data4", 24.5f),
      F("rlm_drive_signal_data4", 0.4725f), F("rlm_iin_persent_data4", 0.38f), F("v_start_or_target_sp", 0.305f),
      F("v_write_ramp_time", 15.0f), F("v_write_ramp_end_time", 60.5f),
      // Diagnostic alarm switches (188, 189): stick-slip and total-stroke alarms on.
      U("cmd188_byte0", 0x03), U("cmd188_byte1", 0x01),
      // Factory number and process values (192 to 195, 206), mode (196), input-signal range (198,
      // 200), cut-off points (202, 204), maintenance status (251).
      T("vf_factory_num", "FN2024000117"), F("f_iin_ma", 10.12f), F("f_travel_persent", 41.5f),
      F("f_drive_signal_persent", 47.5f), U("f_inst_mode", 0), F("f_iin_range_high", 19.5f),
      F("f_iin_range_low", 4.25f), F("f_cutoff_high", 0.995f), F("f_cutoff_low", 0.0075f), F("f_temp_degc", 24.25f),
      U("v_read_value_maintenance_required", 0),
      // Diagnostic block (208, 209).
      U("v_stick_slip_N", 12), F("v_stick_slip_X", 0.35f), F("v_stick_slip_Y", 0.15f), U("v_stick_slip_count", 3),
      F("v_stick_slip_xy_threshold", 1.75f), U("v_stick_slip_count_threshold", 10), F("v_total_stroke", 1234.5f),
      F("v_total_stroke_DB", 0.6f), F("v_total_stroke_threshold", 100000.0f), U("vf_cycle_count", 4321),
      F("v_cycle_hi", 0.905f), F("v_cycle_lo", 0.1075f), U("v_cycle_count_threshold", 1000000),
      F("v_travel_err_db_puls", 0.055f), F("v_travel_err_db_minus", 0.0525f), F("vf_travel_err_db_time", 61.0f),
      F("v_travel_err", 0.125f), U("v_shut_off_threshold", 10000), U("v_shut_off_count", 17),
      F("v_max_speed_threshold_plus", 0.5f), F("v_max_speed_threshold_minus", 0.455f), F("v_max_speed_plus", 0.225f),
      F("v_max_speed_minus", 0.215f), F("v_deviation_threshold_plus", 0.105f), F("v_deviation_threshold_minus", 0.095f),
      F("vf_deviation_time", 30.0f), F("v_deviation_value", 0.0275f), F("v_temp_threshold_hi", 80.0f),
      F("v_temp_threshold_lo", -20.0f), F("vf_temp_time", 62.0f), F("v_temp_value", 24.0f),
  };
  // The characteristic (142 to 157): both series ascend from near 0 to near 1 (0 to 100 percent shown).
  for (int n = 1; n <= 16; ++n) {
    profile.push_back(F("rlm_in" + std::to_string(n) + "_data4", 0.003f + 0.066f * static_cast<float>(n - 1)));
    profile.push_back(F("rlm_out" + std::to_string(n) + "_data4", 0.007f + 0.0654f * static_cast<float>(n - 1)));
  }
  const uint32_t counters[16] = {1, 1, 2};
  for (int n = 1; n <= 16; ++n) profile.push_back(U("v_travel_rate_count" + std::to_string(n), counters[n - 1]));
  // The travel segments ascend below 3, the clamp of the first fifteen.
  for (int n = 1; n <= 16; ++n)
    profile.push_back(F("v_travel_seg" + std::to_string(n), -1.0f + 0.19f * static_cast<float>(n)));
  return profile;
}

}  // namespace

const std::vector<FactoryValue>& FactoryProfile() {
  static const std::vector<FactoryValue> profile = MakeProfile();
  return profile;
}

}  // namespace frame::simulated
