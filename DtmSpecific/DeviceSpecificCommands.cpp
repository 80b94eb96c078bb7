// The device's own commands: configuration, characteristic, action and alarm-switch commands
// (130 to 189), the process values, mode, range and cut-off commands (192 to 206, 251) and the
// diagnostic block behind one selector byte (208 read, 209 write). Parameters are named by id with
// their names beside them.
#include "DtmSpecific/CommandTable.h"

namespace {

// Local short names that keep the table rows readable. The role says whether a row transfers
// parameter values and in which direction; it is stored apart from the item lists, so a row can
// carry request data and still have no role, as 172 does.
constexpr CommandRole kRead = CommandRole::kRead;
// Marks rows that send parameter values to the device. Only 134 and transaction 8 of 131 name it
// directly; the other writing rows get it through Write.
constexpr CommandRole kWrite = CommandRole::kWrite;
// Used where a command number must be in the table although no parameter value is obtained or
// changed by it: the plain actions, 172, and transaction 0 of 130 and 131, whose data moves under
// transaction 8 instead.
constexpr CommandRole kNone = CommandRole::kNone;

// Builds a transaction 0 row with an empty request, so it only fits commands that are asked
// without an argument; transaction 8 of 130 sends one and is therefore spelled out. The list is
// taken by value: passing a shared constant such as kControl copies it and leaves it intact for
// the matching Write, and the move then spares a second copy. The letter goes into the row
// unchanged; among the Read rows only 135 ('B') and 192 ('F') replace the default.
CommandRow Read(LONG command, std::vector<CommandItem> reply, char codes = 'A') {
  return {command, 0, kRead, {}, std::move(reply), false, codes};
}

// Counterpart of Read: the items go into the request, the reply list stays empty and the flag
// after it is true. Row 134 cannot use this helper because it lists a reply of its own and has the
// flag false, and 131 cannot because its data belongs to transaction 8.
CommandRow Write(LONG command, std::vector<CommandItem> request, char codes = 'A') {
  return {command, 0, kWrite, std::move(request), {}, true, codes};
}

// A command without data that no parameter is read or written by.
CommandRow Action(LONG command, char codes = 'A') { return {command, 0, kNone, {}, {}, false, codes}; }

// The argument of the travel-rate counter commands and the sixteen counters it returns.
const std::vector<CommandItem> kArgumentAndCounters = {
    Param(190, L"arg_diag_param_wr_travel"), Param(174, L"v_travel_rate_count1"),
    Param(175, L"v_travel_rate_count2"),     Param(176, L"v_travel_rate_count3"),
    Param(177, L"v_travel_rate_count4"),     Param(178, L"v_travel_rate_count5"),
    Param(179, L"v_travel_rate_count6"),     Param(180, L"v_travel_rate_count7"),
    Param(181, L"v_travel_rate_count8"),     Param(182, L"v_travel_rate_count9"),
    Param(183, L"v_travel_rate_count10"),    Param(184, L"v_travel_rate_count11"),
    Param(185, L"v_travel_rate_count12"),    Param(186, L"v_travel_rate_count13"),
    Param(187, L"v_travel_rate_count14"),    Param(188, L"v_travel_rate_count15"),
    Param(189, L"v_travel_rate_count16"),
};

// The configuration block of 133 and 134: four bytes, three of them shared by two parameters.
const std::vector<CommandItem> kConfigurationBlock = {
    Param(10, L"actuator_action_byte", 0xF0), Param(9, L"positioner_action_byte", 0x0F),
    Param(11, L"valve_chara_byte"),           Param(13, L"dummy_byte_cmd_133", 0xBF),
    Param(12, L"valve_action_byte", 0x40),    Param(14, L"actuator_size", 0xF8),
    Param(15, L"hysteresis_size", 0x07),
};

// Seven alarm switches in byte 0 (bit 0x08 unused); the temperature switch's mask overlaps the
// bits taken and so opens byte 1.
const std::vector<CommandItem> kAlarmSwitches = {
    Param(236, L"v_diag_alarm_deviation_alert_enabled", 0x80),
    Param(235, L"v_diag_alarm_max_travel_speed_enabled", 0x40),
    Param(234, L"v_diag_alarm_shut_off_count_enabled", 0x20),
    Param(233, L"v_diag_alarm_zero_travel_error_enabled", 0x10),
    Param(232, L"v_diag_alarm_cycle_count_enabled", 0x04),
    Param(231, L"v_diag_alarm_total_stroke_enabled", 0x02),
    Param(161, L"v_diag_alarm_stick_slip_enabled", 0x01),
    Param(162, L"v_diag_alarm_temperature_alert_enabled", 0x01),
};

// Shared by 138 and 139, so one edit changes the read and the write layout together. The order of
// the items is the order of the values in the data, not a matter of style. These lists must stay
// above the tables: objects in one source file are initialized from top to bottom, and the tables
// copy from them.
const std::vector<CommandItem> kControl = {Param(25, L"p_data4"), Param(26, L"i_data4"), Param(27, L"d_data4")};
// Four values for 140 and 141, kept apart from the three of kControl because each list is the
// complete data of its own command pair.
const std::vector<CommandItem> kGains = {Param(28, L"ge_data4"), Param(29, L"gp_data4"), Param(30, L"gi_data4"),
                                         Param(31, L"gd_data4")};
// The sixteen input points are split into four lists of four. Input n has parameter id 35 + n and
// is read by command 142 + 2 * ((n - 1) / 4) in integer division, with the write one number
// higher. Input 7, for example, is id 42, read by 144 and written by 145.
const std::vector<CommandItem> kInput1To4 = {Param(36, L"rlm_in1_data4"), Param(37, L"rlm_in2_data4"),
                                             Param(38, L"rlm_in3_data4"), Param(39, L"rlm_in4_data4")};
// Data of 144 and 145. Writing one of these inputs means sending its three neighbours too, as the
// request holds all four.
const std::vector<CommandItem> kInput5To8 = {Param(40, L"rlm_in5_data4"), Param(41, L"rlm_in6_data4"),
                                             Param(42, L"rlm_in7_data4"), Param(43, L"rlm_in8_data4")};
// Data of 146 and 147, ids 44 to 47.
const std::vector<CommandItem> kInput9To12 = {Param(44, L"rlm_in9_data4"), Param(45, L"rlm_in10_data4"),
                                              Param(46, L"rlm_in11_data4"), Param(47, L"rlm_in12_data4")};
// Data of 148 and 149; id 51 ends the inputs, and the outputs continue at 52 without a gap.
const std::vector<CommandItem> kInput13To16 = {Param(48, L"rlm_in13_data4"), Param(49, L"rlm_in14_data4"),
                                               Param(50, L"rlm_in15_data4"), Param(51, L"rlm_in16_data4")};
// Outputs follow the same pattern as the inputs, with id 51 + n and read command 150 + 2 * ((n -
// 1) / 4). Output 10 is id 61, read by 154 and written by 155.
const std::vector<CommandItem> kOutput1To4 = {Param(52, L"rlm_out1_data4"), Param(53, L"rlm_out2_data4"),
                                              Param(54, L"rlm_out3_data4"), Param(55, L"rlm_out4_data4")};
// Data of 152 and 153, ids 56 to 59.
const std::vector<CommandItem> kOutput5To8 = {Param(56, L"rlm_out5_data4"), Param(57, L"rlm_out6_data4"),
                                              Param(58, L"rlm_out7_data4"), Param(59, L"rlm_out8_data4")};
// Data of 154 and 155, ids 60 to 63.
const std::vector<CommandItem> kOutput9To12 = {Param(60, L"rlm_out9_data4"), Param(61, L"rlm_out10_data4"),
                                               Param(62, L"rlm_out11_data4"), Param(63, L"rlm_out12_data4")};
// Data of 156 and 157, which completes the sixteen outputs at id 67.
const std::vector<CommandItem> kOutput13To16 = {Param(64, L"rlm_out13_data4"), Param(65, L"rlm_out14_data4"),
                                                Param(66, L"rlm_out15_data4"), Param(67, L"rlm_out16_data4")};
// The error (35) comes before the speed (34) here, so sorting this list by id would exchange the
// two values in both 158 and 159.
const std::vector<CommandItem> kDegreesErrorSpeed = {Param(32, L"rlm_shut_degree_data4"),
                                                     Param(33, L"rlm_open_degree_data4"),
                                                     Param(35, L"rlm_error_data4"), Param(34, L"rlm_speed_data4")};

}  // namespace

// Item order and masks together fix each layout. In 133, 0xF0 and 0x0F fill byte 0, the unmasked
// id 11 takes byte 1, 0xBF and 0x40 fill byte 2, and 0xF8 and 0x07 fill byte 3. The masks of 135
// are likewise disjoint, so its three summaries stay in one group; an overlapping bit would open
// another. Command numbers and parameter ids are separate series: command 161 writes parameter 23,
// while parameter 161 is an alarm switch in 188 and 189. Row 172 is spelled out because Action
// would drop its constant zero byte.
const std::vector<CommandRow> kDeviceSpecificCommands = {
    // Travel-rate counters: used through transaction 8 only. 130 sends the argument and reads it back
    // with the counters, all of them read candidates; 131 writes the same 67 bytes.
    {130, 0, kNone, {}, {}, false, 'A'},
    {130, 8, kRead, {Param(190, L"arg_diag_param_wr_travel")}, kArgumentAndCounters, false, 'A'},
    {131, 0, kNone, {}, {}, false, 'A'},
    {131, 8, kWrite, kArgumentAndCounters, {}, true, 'A'},
    Read(133, kConfigurationBlock),
    // The reply names the two parameters of byte 2 the other way round; the masks do not overlap,
    // so the layout is that of the request.
    {134,
     0,
     kWrite,
     kConfigurationBlock,
     {Param(10, L"actuator_action_byte", 0xF0), Param(9, L"positioner_action_byte", 0x0F),
      Param(11, L"valve_chara_byte"), Param(12, L"valve_action_byte", 0x40), Param(13, L"dummy_byte_cmd_133", 0xBF),
      Param(14, L"actuator_size", 0xF8), Param(15, L"hysteresis_size", 0x07)},
     false,
     'A'},
    // Three 24-bit status summaries in one 3-byte group.
    Read(135,
         {Param(168, L"rlm_status_failures", 0x710000), Param(169, L"rlm_status_function_check", 0x000C0F),
          Param(170, L"rlm_status_out_of_spec", 0x024100), Param(230, L"rlm_software_ver"),
          Param(17, L"rlm_fail_safe_direction")},
         'B'),
    Read(138, kControl),
    Write(139, kControl),
    Read(140, kGains),
    Write(141, kGains),
    Read(142, kInput1To4),
    Write(143, kInput1To4),
    Read(144, kInput5To8),
    Write(145, kInput5To8),
    Read(146, kInput9To12),
    Write(147, kInput9To12),
    Read(148, kInput13To16),
    Write(149, kInput13To16),
    Read(150, kOutput1To4),
    Write(151, kOutput1To4),
    Read(152, kOutput5To8),
    Write(153, kOutput5To8),
    Read(154, kOutput9To12),
    Write(155, kOutput9To12),
    Read(156, kOutput13To16),
    Write(157, kOutput13To16),
    Read(158, kDegreesErrorSpeed),
    Write(159, kDegreesErrorSpeed),
    // Simulated input and drive signals.
    Write(161, {Param(23, L"rlm_persent_iil_data4")}),
    Write(163, {Param(24, L"rlm_duty_drive_signal_data4")}),
    Read(164,
         {Param(18, L"rlm_iin_ma_data4"), Param(19, L"rlm_travel_data4"), Param(20, L"rlm_temp_data4"),
          Param(21, L"rlm_drive_signal_data4"), Param(22, L"rlm_iin_persent_data4")}),
    // Actions, sent by number from the device methods.
    Action(165),
    Action(166),
    Action(167, 'C'),
    Action(168, 'D'),
    Action(169),
    Action(170),
    Action(171),
    {172, 0, kNone, {Constant(0x00)}, {}, false, 'E'},
    Write(177, {Param(167, L"v_start_or_target_sp"), Param(165, L"v_write_ramp_time"),
                Param(166, L"v_write_ramp_end_time")}),
    Action(178),
    Action(184, 'B'),
    Read(188, kAlarmSwitches),
    Write(189, kAlarmSwitches),
};

// Each row carries a single parameter. From 196 to 205 an even number reads and the next odd
// number writes the same id, so a value written by 199 and one read by 198 belong to the same
// parameter 88. The rows for 192 to 195, 206 and 251 have no writing partner.
const std::vector<CommandRow> kProcessValueCommands = {
    Read(192, {Param(94, L"vf_factory_num")}, 'F'),
    Read(193, {Param(84, L"f_iin_ma")}),
    Read(194, {Param(85, L"f_travel_persent")}),
    Read(195, {Param(86, L"f_drive_signal_persent")}),
    Read(196, {Param(87, L"f_inst_mode")}),
    Write(197, {Param(87, L"f_inst_mode")}),
    Read(198, {Param(88, L"f_iin_range_high")}),
    Write(199, {Param(88, L"f_iin_range_high")}),
    Read(200, {Param(89, L"f_iin_range_low")}),
    Write(201, {Param(89, L"f_iin_range_low")}),
    Read(202, {Param(90, L"f_cutoff_high")}),
    Write(203, {Param(90, L"f_cutoff_high")}),
    Read(204, {Param(91, L"f_cutoff_low")}),
    Write(205, {Param(91, L"f_cutoff_low")}),
    Read(206, {Param(92, L"f_temp_degc")}),
    Read(251, {Param(171, L"v_read_value_maintenance_required")}),
};

// Each entry pairs a selector with one item list and records no direction, so both commands share
// the layout. Selectors 12 to 15 are absent, which makes position and selector differ: the entry
// at index 12 has selector 16, so look entries up by the stored number. Travel segment n sits
// under selector 16 + (n - 1) / 4 with id 123 + n; segment 10 is selector 18, id 133. Selectors 3
// and 4 hold ids 100 and 99 in that order, so ids cannot be derived by counting on from the start.
const std::vector<DiagnosticTransaction> kDiagnosticBlock = {
    {0, {Param(95, L"v_stick_slip_N")}},
    {1, {Param(96, L"v_stick_slip_X"), Param(97, L"v_stick_slip_Y")}},
    {2, {Param(98, L"v_stick_slip_count")}},
    {3, {Param(100, L"v_stick_slip_xy_threshold")}},
    {4, {Param(99, L"v_stick_slip_count_threshold")}},
    {5, {Param(101, L"v_total_stroke")}},
    {6, {Param(102, L"v_total_stroke_DB")}},
    {7, {Param(103, L"v_total_stroke_threshold")}},
    {8, {Param(104, L"vf_cycle_count")}},
    {9, {Param(105, L"v_cycle_hi")}},
    {10, {Param(106, L"v_cycle_lo")}},
    {11, {Param(107, L"v_cycle_count_threshold")}},
    {16, {Param(124, L"v_travel_seg1"), Param(125, L"v_travel_seg2"), Param(126, L"v_travel_seg3"),
          Param(127, L"v_travel_seg4")}},
    {17, {Param(128, L"v_travel_seg5"), Param(129, L"v_travel_seg6"), Param(130, L"v_travel_seg7"),
          Param(131, L"v_travel_seg8")}},
    {18, {Param(132, L"v_travel_seg9"), Param(133, L"v_travel_seg10"), Param(134, L"v_travel_seg11"),
          Param(135, L"v_travel_seg12")}},
    {19, {Param(136, L"v_travel_seg13"), Param(137, L"v_travel_seg14"), Param(138, L"v_travel_seg15"),
          Param(139, L"v_travel_seg16")}},
    {20, {Param(140, L"v_travel_err_db_puls")}},
    {21, {Param(141, L"v_travel_err_db_minus")}},
    {22, {Param(142, L"vf_travel_err_db_time")}},
    {23, {Param(143, L"v_travel_err")}},
    {24, {Param(144, L"v_shut_off_threshold")}},
    {25, {Param(145, L"v_shut_off_count")}},
    {26, {Param(146, L"v_max_speed_threshold_plus")}},
    {27, {Param(147, L"v_max_speed_threshold_minus")}},
    {28, {Param(148, L"v_max_speed_plus")}},
    {29, {Param(149, L"v_max_speed_minus")}},
    {30, {Param(150, L"v_deviation_threshold_plus")}},
    {31, {Param(151, L"v_deviation_threshold_minus")}},
    {32, {Param(152, L"vf_deviation_time")}},
    {33, {Param(153, L"v_deviation_value")}},
    {34, {Param(154, L"v_temp_threshold_hi")}},
    {35, {Param(155, L"v_temp_threshold_lo")}},
    {36, {Param(156, L"vf_temp_time")}},
    {37, {Param(157, L"v_temp_value")}},
};
