// The device's online, print and offline menu trees (MenuTree.h). Parameters are given by id with
// their names in the parameter table beside them; "RO" marks an entry shown read-only.
#include "DtmSpecific/MenuKeys.h"
#include "DtmSpecific/MenuTree.h"

namespace {

using K = MenuTreeEntryKind;

// Text, id and flag keep their defaults, because the caption's key comes from the item: an item
// with the word Menu_Device shows {Menu_Device_Label}, and an item with a labelWord uses that word
// instead. Each entry array in this table starts with this entry.
constexpr MenuTreeEntry Own() { return {K::OwnCaption}; }
// The key is written with its braces, as in {STATIC_TEXT_1}. The record keeps only the pointer, so
// the text has to live as long as the table, which string literals do.
constexpr MenuTreeEntry Caption(const wchar_t* key) { return {K::Caption, key}; }
// A gap has no kind of its own: it is a Caption entry with an empty text. The arrays use it to set
// groups of entries apart.
constexpr MenuTreeEntry Empty() { return {K::Caption, L""}; }
// The id comes first in the call but after the text in the record: P(18, L"rlm_iin_ma_data4")
// becomes kind Parameter, text rlm_iin_ma_data4, parameterId 18, readOnly false. The id selects
// the parameter, so id and name have to be changed together.
constexpr MenuTreeEntry P(ULONG id, const wchar_t* name) { return {K::Parameter, name, id, false}; }
// Differs from P only in the flag, which belongs to the entry and not to the parameter: 96 is
// read-only in the review but not on the stick-slip page.
constexpr MenuTreeEntry RO(ULONG id, const wchar_t* name) { return {K::Parameter, name, id, true}; }
// No id is stored, so the name has to match a row of kMethodRegistry (MethodInitializer.cpp)
// letter for letter. The registry's pre_read_travel_seg is the one method without a button in
// these trees.
constexpr MenuTreeEntry Method(const wchar_t* name) { return {K::Method, name}; }
// A layout marker without text or id; it acts through its place between the entries, so moving a
// neighbour across it changes the layout.
constexpr MenuTreeEntry Column() { return {K::NewColumn}; }
// Like Column, it works by position alone: the entries after it belong to the new row.
constexpr MenuTreeEntry Row() { return {K::NewRow}; }

// The print root has the same name prefix as the online root, so its item is named "Online menu:
// print". The numbers are negative and the item ids positive, so an item's parent field can't mean
// both a root and an item.
constexpr MenuTreeRoot kRoots[] = {
    {MENU_TREE_ONLINE_ROOT, kOnlineMenuKey, L"Online menu: "},
    {MENU_TREE_PRINT_ROOT, kPrintMenuKey, L"Online menu: "},
    {MENU_TREE_OFFLINE_ROOT, kOfflineMenuKey, L"Offline menu: "},
};

// An item that holds only its own caption (and its child items).
constexpr MenuTreeEntry kOwnOnly[] = {Own()};

// The array order is the display order, not the id order: 18, 22, 19, 21, 20. The review and the
// print tree repeat these five in the same order after their read-only part.
constexpr MenuTreeEntry kProcessVariables[] = {
    Own(),
    P(18, L"rlm_iin_ma_data4"), P(22, L"rlm_iin_persent_data4"), P(19, L"rlm_travel_data4"),
    P(21, L"rlm_drive_signal_data4"), P(20, L"rlm_temp_data4"),
};

// The page offers no parameters, just the button for the method registered under 20000.
constexpr MenuTreeEntry kBasicSetup[] = {Own(), Method(L"auto_setup_method")};

// The low end comes before the high end although its id is the larger one (89 before 88); the
// review and the print tree keep that order.
constexpr MenuTreeEntry kInputSignalRange[] = {Own(), P(89, L"f_iin_range_low"), P(88, L"f_iin_range_high")};

// The empty captions stand between the three action bytes, so each is set apart from the next. The
// review lists the same three, 10, 12 and 9, without the gaps.
constexpr MenuTreeEntry kValveSystemConfiguration[] = {
    Own(), P(10, L"actuator_action_byte"), Empty(), P(12, L"valve_action_byte"), Empty(), P(9, L"positioner_action_byte"),
};

// The two sizes come first, then the run of ids 25 to 31. The review and the print tree show the
// same nine parameters in this order, read-only, so a parameter added here has to be added there
// too if it is to appear in them.
constexpr MenuTreeEntry kDynamicCharacteristics[] = {
    Own(),
    P(14, L"actuator_size"), P(15, L"hysteresis_size"),
    P(25, L"p_data4"), P(26, L"i_data4"), P(27, L"d_data4"), P(28, L"ge_data4"), P(29, L"gp_data4"), P(30, L"gi_data4"),
    P(31, L"gd_data4"),
};

// The cut-off points and the characteristic beside each other, then the input points in one row
// and the output points in the next.
constexpr MenuTreeEntry kInOutCharacteristics[] = {
    Own(),
    Caption(L"{STATIC_TEXT_1}"), Column(), P(90, L"f_cutoff_high"), Column(), P(91, L"f_cutoff_low"), Column(),
    Caption(L"{STATIC_TEXT_2}"), Column(), P(11, L"valve_chara_byte"), Column(),
    P(36, L"rlm_in1_data4"), P(37, L"rlm_in2_data4"), P(38, L"rlm_in3_data4"), P(39, L"rlm_in4_data4"),
    P(40, L"rlm_in5_data4"), P(41, L"rlm_in6_data4"), P(42, L"rlm_in7_data4"), P(43, L"rlm_in8_data4"),
    P(44, L"rlm_in9_data4"), P(45, L"rlm_in10_data4"), P(46, L"rlm_in11_data4"), P(47, L"rlm_in12_data4"),
    P(48, L"rlm_in13_data4"), P(49, L"rlm_in14_data4"), P(50, L"rlm_in15_data4"), P(51, L"rlm_in16_data4"),
    Row(),
    P(52, L"rlm_out1_data4"), P(53, L"rlm_out2_data4"), P(54, L"rlm_out3_data4"), P(55, L"rlm_out4_data4"),
    P(56, L"rlm_out5_data4"), P(57, L"rlm_out6_data4"), P(58, L"rlm_out7_data4"), P(59, L"rlm_out8_data4"),
    P(60, L"rlm_out9_data4"), P(61, L"rlm_out10_data4"), P(62, L"rlm_out11_data4"), P(63, L"rlm_out12_data4"),
    P(64, L"rlm_out13_data4"), P(65, L"rlm_out14_data4"), P(66, L"rlm_out15_data4"), P(67, L"rlm_out16_data4"),
};

// Four groups, split by empty captions: the X and Y values, the count with the button that clears
// it, the thresholds, and the alarm's enable flag. The button follows directly on the count it
// belongs to. The enable flag's id, 161, lies outside the run 231 to 236 that the next six alarm
// pages use; the temperature page's flag is 162.
constexpr MenuTreeEntry kStickSlip[] = {
    Own(),
    P(96, L"v_stick_slip_X"), P(97, L"v_stick_slip_Y"),
    Empty(),
    P(98, L"v_stick_slip_count"), Method(L"dp_clear_stick_slip_count_method"),
    Empty(),
    P(100, L"v_stick_slip_xy_threshold"), P(99, L"v_stick_slip_count_threshold"),
    Empty(),
    P(161, L"v_diag_alarm_stick_slip_enabled"),
};

// The enable flag stands last, after a gap, as on the other alarm pages. The review and the print
// tree take the same four parameters but drop the gap inside the group.
constexpr MenuTreeEntry kTotalStroke[] = {
    Own(),
    P(101, L"v_total_stroke"), P(102, L"v_total_stroke_DB"), P(103, L"v_total_stroke_threshold"),
    Empty(),
    P(231, L"v_diag_alarm_total_stroke_enabled"),
};

// The count appears as one value (104) and also as a high and a low part (105 and 106), followed
// by its threshold. All of them are separate parameters of the table; nothing is computed here.
constexpr MenuTreeEntry kCycleCount[] = {
    Own(),
    P(104, L"vf_cycle_count"), P(105, L"v_cycle_hi"), P(106, L"v_cycle_lo"), P(107, L"v_cycle_count_threshold"),
    Empty(),
    P(232, L"v_diag_alarm_cycle_count_enabled"),
};

// Two runs of sixteen in step with each other: ratio n has the id 107 + n and segment n the id 123
// + n, so number 5 is 112 in the first row and 128 in the second. The order within both runs has
// to stay the same for the numbers to correspond. The clear button closes the first row, and the
// caption opens the second. The page has no enable flag, and neither the review nor the print tree
// shows any of its parameters.
constexpr MenuTreeEntry kTravelHistogram[] = {
    Own(),
    P(108, L"v_travel_rate_ratio1"), P(109, L"v_travel_rate_ratio2"), P(110, L"v_travel_rate_ratio3"), P(111, L"v_travel_rate_ratio4"),
    P(112, L"v_travel_rate_ratio5"), P(113, L"v_travel_rate_ratio6"), P(114, L"v_travel_rate_ratio7"), P(115, L"v_travel_rate_ratio8"),
    P(116, L"v_travel_rate_ratio9"), P(117, L"v_travel_rate_ratio10"), P(118, L"v_travel_rate_ratio11"), P(119, L"v_travel_rate_ratio12"),
    P(120, L"v_travel_rate_ratio13"), P(121, L"v_travel_rate_ratio14"), P(122, L"v_travel_rate_ratio15"), P(123, L"v_travel_rate_ratio16"),
    Method(L"clear_travel_rate_count_method"),
    Row(),
    Caption(L"{STATIC_TEXT_3}"),
    P(124, L"v_travel_seg1"), P(125, L"v_travel_seg2"), P(126, L"v_travel_seg3"), P(127, L"v_travel_seg4"),
    P(128, L"v_travel_seg5"), P(129, L"v_travel_seg6"), P(130, L"v_travel_seg7"), P(131, L"v_travel_seg8"),
    P(132, L"v_travel_seg9"), P(133, L"v_travel_seg10"), P(134, L"v_travel_seg11"), P(135, L"v_travel_seg12"),
    P(136, L"v_travel_seg13"), P(137, L"v_travel_seg14"), P(138, L"v_travel_seg15"), P(139, L"v_travel_seg16"),
};

// The plus and minus dead-band entries come first, then the time, and after the gap the enable
// flag 233. The spelling "puls" is part of the parameter's name as used in each place of this
// table, so a search for "plus" does not find it.
constexpr MenuTreeEntry kTravelErrorZero[] = {
    Own(),
    P(140, L"v_travel_err_db_puls"), P(141, L"v_travel_err_db_minus"), P(142, L"vf_travel_err_db_time"),
    Empty(),
    P(233, L"v_diag_alarm_zero_travel_error_enabled"),
};

// The count is shown before its threshold, so the ids run 145, 144. Unlike the stick-slip count,
// this one has no clear button on its page.
constexpr MenuTreeEntry kShutOffCount[] = {
    Own(),
    P(145, L"v_shut_off_count"), P(144, L"v_shut_off_threshold"),
    Empty(),
    P(234, L"v_diag_alarm_shut_off_count_enabled"),
};

// The two measured maxima stand with the button that clears them; their thresholds form a group of
// their own after the gap. Values come before limits here, so 148 and 149 precede 146 and 147.
constexpr MenuTreeEntry kMaxTravelSpeed[] = {
    Own(),
    P(148, L"v_max_speed_plus"), P(149, L"v_max_speed_minus"), Method(L"dp_max_travel_data_clear_method"),
    Empty(),
    P(146, L"v_max_speed_threshold_plus"), P(147, L"v_max_speed_threshold_minus"),
    Empty(),
    P(235, L"v_diag_alarm_max_travel_speed_enabled"),
};

// The current value leads, followed by the limits and the time, so 153 comes before 150 to 152.
// The enable flag is 236, the last of the run that starts with 231 on the total-stroke page.
constexpr MenuTreeEntry kDeviationAlarm[] = {
    Own(),
    P(153, L"v_deviation_value"), P(150, L"v_deviation_threshold_plus"), P(151, L"v_deviation_threshold_minus"),
    P(152, L"vf_deviation_time"),
    Empty(),
    P(236, L"v_diag_alarm_deviation_alert_enabled"),
};

// Built like the deviation page: value, two limits and time, then the enable flag after a gap. The
// flag is 162, next to the stick-slip flag 161 and not in the run 231 to 236.
constexpr MenuTreeEntry kTemperatureAlarm[] = {
    Own(),
    P(157, L"v_temp_value"), P(154, L"v_temp_threshold_hi"), P(155, L"v_temp_threshold_lo"), P(156, L"vf_temp_time"),
    Empty(),
    P(162, L"v_diag_alarm_temperature_alert_enabled"),
};

// Only the final assembly number is marked read-only by its entry. For the others the flag is
// false here, while the review and the print tree show them with the flag set. Those two leave out
// the device id (218) and the final assembly number (224), and the print tree also the long tag
// (237), so this page is the fullest list. The two captions head the revision group and the
// preamble group.
constexpr MenuTreeEntry kDeviceInformation[] = {
    Own(),
    P(209, L"manufacturer_id"), P(210, L"device_type"), P(218, L"device_id"), P(2, L"tag"), P(237, L"long_tag"),
    P(221, L"date"), P(220, L"descriptor"), P(219, L"message"), P(94, L"vf_factory_num"),
    RO(224, L"final_assembly_number"),
    Caption(L"{STATIC_TEXT_4}"),
    P(212, L"universal_revision"), P(213, L"transmitter_revision"), P(214, L"software_revision"),
    P(230, L"rlm_software_ver"),
    Caption(L"{STATIC_TEXT_5}"),
    P(211, L"request_preambles"),
};

// One button for each end of the input range, the 4 mA end first. The two are separate methods,
// registered under 20010 and 20011, and this table sets no order in which they have to be run.
constexpr MenuTreeEntry kInputSignalCalibration[] = {
    Own(), Method(L"input_sig_calib_4ma_method"), Method(L"input_sig_calib_20ma_method"),
};

// Two buttons and no parameters; the methods are registered under 20005 and 20006.
constexpr MenuTreeEntry kZeroSpanCalibration[] = {Own(), Method(L"angle_adjust_method"), Method(L"manual_adjust_method")};

// The buttons for the input signal and the drive signal, registered under 20001 and 20002.
constexpr MenuTreeEntry kSimulation[] = {Own(), Method(L"dmy_input_sig_method"), Method(L"dmy_drive_sig_method")};

// Both methods work on the device from a button alone: the page shows no parameter beside them.
// They are registered under 20003 and 20004.
constexpr MenuTreeEntry kMaintenance[] = {Own(), Method(L"user_data_save_method"), Method(L"reset_correct_method")};

// Everything read-only, but the process values and the status at the end.
constexpr MenuTreeEntry kReview[] = {
    Own(),
    RO(2, L"tag"),
    RO(237, L"long_tag"),
    RO(209, L"manufacturer_id"), RO(210, L"device_type"), RO(94, L"vf_factory_num"),
    RO(230, L"rlm_software_ver"), RO(221, L"date"), RO(220, L"descriptor"), RO(219, L"message"),
    Empty(),
    RO(212, L"universal_revision"), RO(213, L"transmitter_revision"), RO(214, L"software_revision"),
    Empty(),
    RO(211, L"request_preambles"),
    Empty(),
    RO(89, L"f_iin_range_low"), RO(88, L"f_iin_range_high"),
    Empty(),
    RO(10, L"actuator_action_byte"), RO(12, L"valve_action_byte"), RO(9, L"positioner_action_byte"),
    RO(14, L"actuator_size"), RO(15, L"hysteresis_size"),
    RO(25, L"p_data4"), RO(26, L"i_data4"), RO(27, L"d_data4"), RO(28, L"ge_data4"), RO(29, L"gp_data4"),
    RO(30, L"gi_data4"), RO(31, L"gd_data4"),
    Empty(),
    RO(90, L"f_cutoff_high"), RO(91, L"f_cutoff_low"), RO(11, L"valve_chara_byte"),
    RO(36, L"rlm_in1_data4"), RO(52, L"rlm_out1_data4"), RO(37, L"rlm_in2_data4"), RO(53, L"rlm_out2_data4"),
    RO(38, L"rlm_in3_data4"), RO(54, L"rlm_out3_data4"), RO(39, L"rlm_in4_data4"), RO(55, L"rlm_out4_data4"),
    RO(40, L"rlm_in5_data4"), RO(56, L"rlm_out5_data4"), RO(41, L"rlm_in6_data4"), RO(57, L"rlm_out6_data4"),
    RO(42, L"rlm_in7_data4"), RO(58, L"rlm_out7_data4"), RO(43, L"rlm_in8_data4"), RO(59, L"rlm_out8_data4"),
    RO(44, L"rlm_in9_data4"), RO(60, L"rlm_out9_data4"), RO(45, L"rlm_in10_data4"), RO(61, L"rlm_out10_data4"),
    RO(46, L"rlm_in11_data4"), RO(62, L"rlm_out11_data4"), RO(47, L"rlm_in12_data4"), RO(63, L"rlm_out12_data4"),
    RO(48, L"rlm_in13_data4"), RO(64, L"rlm_out13_data4"), RO(49, L"rlm_in14_data4"), RO(65, L"rlm_out14_data4"),
    RO(50, L"rlm_in15_data4"), RO(66, L"rlm_out15_data4"), RO(51, L"rlm_in16_data4"), RO(67, L"rlm_out16_data4"),
    Empty(),
    RO(96, L"v_stick_slip_X"), RO(97, L"v_stick_slip_Y"), RO(98, L"v_stick_slip_count"),
    RO(100, L"v_stick_slip_xy_threshold"), RO(99, L"v_stick_slip_count_threshold"),
    RO(161, L"v_diag_alarm_stick_slip_enabled"),
    Empty(),
    RO(101, L"v_total_stroke"), RO(102, L"v_total_stroke_DB"), RO(103, L"v_total_stroke_threshold"),
    RO(231, L"v_diag_alarm_total_stroke_enabled"),
    Empty(),
    RO(104, L"vf_cycle_count"), RO(105, L"v_cycle_hi"), RO(106, L"v_cycle_lo"), RO(107, L"v_cycle_count_threshold"),
    RO(232, L"v_diag_alarm_cycle_count_enabled"),
    Empty(),
    RO(140, L"v_travel_err_db_puls"), RO(141, L"v_travel_err_db_minus"), RO(142, L"vf_travel_err_db_time"),
    RO(233, L"v_diag_alarm_zero_travel_error_enabled"),
    Empty(),
    RO(145, L"v_shut_off_count"), RO(144, L"v_shut_off_threshold"), RO(234, L"v_diag_alarm_shut_off_count_enabled"),
    Empty(),
    RO(148, L"v_max_speed_plus"), RO(149, L"v_max_speed_minus"), RO(146, L"v_max_speed_threshold_plus"),
    RO(147, L"v_max_speed_threshold_minus"), RO(235, L"v_diag_alarm_max_travel_speed_enabled"),
    Empty(),
    RO(153, L"v_deviation_value"), RO(150, L"v_deviation_threshold_plus"), RO(151, L"v_deviation_threshold_minus"),
    RO(152, L"vf_deviation_time"), RO(236, L"v_diag_alarm_deviation_alert_enabled"),
    Empty(),
    RO(157, L"v_temp_value"), RO(154, L"v_temp_threshold_hi"), RO(155, L"v_temp_threshold_lo"),
    RO(156, L"vf_temp_time"), RO(162, L"v_diag_alarm_temperature_alert_enabled"),
    Empty(),
    RO(32, L"rlm_shut_degree_data4"), RO(33, L"rlm_open_degree_data4"), RO(34, L"rlm_speed_data4"),
    RO(35, L"rlm_error_data4"),
    Empty(),
    P(18, L"rlm_iin_ma_data4"), P(22, L"rlm_iin_persent_data4"), P(19, L"rlm_travel_data4"),
    P(21, L"rlm_drive_signal_data4"), P(20, L"rlm_temp_data4"),
    Empty(),
    P(168, L"rlm_status_failures"),
    Empty(),
    P(169, L"rlm_status_function_check"),
    Empty(),
    P(170, L"rlm_status_out_of_spec"),
    Empty(),
    P(171, L"v_read_value_maintenance_required"),
};

// Three of the four status parameters. The fourth, 171, has the valve diagnostics' alarm page to
// itself; the review and the print tree show all four together.
constexpr MenuTreeEntry kPositionerDiagnosticsStatus[] = {
    Own(),
    P(168, L"rlm_status_failures"),
    Empty(),
    P(169, L"rlm_status_function_check"),
    Empty(),
    P(170, L"rlm_status_out_of_spec"),
};

// Collects the measured values of five setup pages without their thresholds and enable flags. Each
// of the eight is read-only here but carries no read-only flag on its own setup page, so a change
// of id has to be made in both places.
constexpr MenuTreeEntry kValveDiagnosticsStatus[] = {
    Own(),
    RO(96, L"v_stick_slip_X"), RO(97, L"v_stick_slip_Y"), RO(98, L"v_stick_slip_count"), RO(101, L"v_total_stroke"),
    RO(104, L"vf_cycle_count"), RO(145, L"v_shut_off_count"), RO(148, L"v_max_speed_plus"),
    RO(149, L"v_max_speed_minus"),
};

// The status parameter that the positioner's status page leaves out.
constexpr MenuTreeEntry kValveDiagnosticsAlarm[] = {Own(), P(171, L"v_read_value_maintenance_required")};

// The review's entries without the long tag.
constexpr MenuTreeEntry kPrint[] = {
    Own(),
    RO(2, L"tag"),
    RO(209, L"manufacturer_id"), RO(210, L"device_type"), RO(94, L"vf_factory_num"),
    RO(230, L"rlm_software_ver"), RO(221, L"date"), RO(220, L"descriptor"), RO(219, L"message"),
    Empty(),
    RO(212, L"universal_revision"), RO(213, L"transmitter_revision"), RO(214, L"software_revision"),
    Empty(),
    RO(211, L"request_preambles"),
    Empty(),
    RO(89, L"f_iin_range_low"), RO(88, L"f_iin_range_high"),
    Empty(),
    RO(10, L"actuator_action_byte"), RO(12, L"valve_action_byte"), RO(9, L"positioner_action_byte"),
    RO(14, L"actuator_size"), RO(15, L"hysteresis_size"),
    RO(25, L"p_data4"), RO(26, L"i_data4"), RO(27, L"d_data4"), RO(28, L"ge_data4"), RO(29, L"gp_data4"),
    RO(30, L"gi_data4"), RO(31, L"gd_data4"),
    Empty(),
    RO(90, L"f_cutoff_high"), RO(91, L"f_cutoff_low"), RO(11, L"valve_chara_byte"),
    RO(36, L"rlm_in1_data4"), RO(52, L"rlm_out1_data4"), RO(37, L"rlm_in2_data4"), RO(53, L"rlm_out2_data4"),
    RO(38, L"rlm_in3_data4"), RO(54, L"rlm_out3_data4"), RO(39, L"rlm_in4_data4"), RO(55, L"rlm_out4_data4"),
    RO(40, L"rlm_in5_data4"), RO(56, L"rlm_out5_data4"), RO(41, L"rlm_in6_data4"), RO(57, L"rlm_out6_data4"),
    RO(42, L"rlm_in7_data4"), RO(58, L"rlm_out7_data4"), RO(43, L"rlm_in8_data4"), RO(59, L"rlm_out8_data4"),
    RO(44, L"rlm_in9_data4"), RO(60, L"rlm_out9_data4"), RO(45, L"rlm_in10_data4"), RO(61, L"rlm_out10_data4"),
    RO(46, L"rlm_in11_data4"), RO(62, L"rlm_out11_data4"), RO(47, L"rlm_in12_data4"), RO(63, L"rlm_out12_data4"),
    RO(48, L"rlm_in13_data4"), RO(64, L"rlm_out13_data4"), RO(49, L"rlm_in14_data4"), RO(65, L"rlm_out14_data4"),
    RO(50, L"rlm_in15_data4"), RO(66, L"rlm_out15_data4"), RO(51, L"rlm_in16_data4"), RO(67, L"rlm_out16_data4"),
    Empty(),
    RO(96, L"v_stick_slip_X"), RO(97, L"v_stick_slip_Y"), RO(98, L"v_stick_slip_count"),
    RO(100, L"v_stick_slip_xy_threshold"), RO(99, L"v_stick_slip_count_threshold"),
    RO(161, L"v_diag_alarm_stick_slip_enabled"),
    Empty(),
    RO(101, L"v_total_stroke"), RO(102, L"v_total_stroke_DB"), RO(103, L"v_total_stroke_threshold"),
    RO(231, L"v_diag_alarm_total_stroke_enabled"),
    Empty(),
    RO(104, L"vf_cycle_count"), RO(105, L"v_cycle_hi"), RO(106, L"v_cycle_lo"), RO(107, L"v_cycle_count_threshold"),
    RO(232, L"v_diag_alarm_cycle_count_enabled"),
    Empty(),
    RO(140, L"v_travel_err_db_puls"), RO(141, L"v_travel_err_db_minus"), RO(142, L"vf_travel_err_db_time"),
    RO(233, L"v_diag_alarm_zero_travel_error_enabled"),
    Empty(),
    RO(145, L"v_shut_off_count"), RO(144, L"v_shut_off_threshold"), RO(234, L"v_diag_alarm_shut_off_count_enabled"),
    Empty(),
    RO(148, L"v_max_speed_plus"), RO(149, L"v_max_speed_minus"), RO(146, L"v_max_speed_threshold_plus"),
    RO(147, L"v_max_speed_threshold_minus"), RO(235, L"v_diag_alarm_max_travel_speed_enabled"),
    Empty(),
    RO(153, L"v_deviation_value"), RO(150, L"v_deviation_threshold_plus"), RO(151, L"v_deviation_threshold_minus"),
    RO(152, L"vf_deviation_time"), RO(236, L"v_diag_alarm_deviation_alert_enabled"),
    Empty(),
    RO(157, L"v_temp_value"), RO(154, L"v_temp_threshold_hi"), RO(155, L"v_temp_threshold_lo"),
    RO(156, L"vf_temp_time"), RO(162, L"v_diag_alarm_temperature_alert_enabled"),
    Empty(),
    RO(32, L"rlm_shut_degree_data4"), RO(33, L"rlm_open_degree_data4"), RO(34, L"rlm_speed_data4"),
    RO(35, L"rlm_error_data4"),
    Empty(),
    P(18, L"rlm_iin_ma_data4"), P(22, L"rlm_iin_persent_data4"), P(19, L"rlm_travel_data4"),
    P(21, L"rlm_drive_signal_data4"), P(20, L"rlm_temp_data4"),
    Empty(),
    P(168, L"rlm_status_failures"),
    Empty(),
    P(169, L"rlm_status_function_check"),
    Empty(),
    P(170, L"rlm_status_out_of_spec"),
    Empty(),
    P(171, L"v_read_value_maintenance_required"),
};

// Nesting comes from the parent field and sibling order from the row order; the ids settle
// neither. Menu_Stick_Slip, for example, goes 1005019, 1005008, 1005004, 1005002 and then the
// online root. The ids jump because children stand directly below their parent: 1005017 is
// followed by 1005008. An item's word goes into both its name and its label key, so its spelling
// and case matter, as with MENU_Temperature_Alarm. The print item sets a labelWord: it is named
// "print" but labelled with {Menu_Review_Label}. The offline tree is a single item with its
// caption.
constexpr MenuTreeItem kItems[] = {
    {1005002, L"online_root_menu", MENU_TREE_ONLINE_ROOT, kOwnOnly},
    {1005003, L"Menu_Process_Variables", 1005002, kProcessVariables},
    {1005004, L"Menu_Device", 1005002, kOwnOnly},
    {1005006, L"Menu_Basic_Setup", 1005004, kBasicSetup},
    {1005007, L"Menu_Detailed_Setup", 1005004, kOwnOnly},
    {1005014, L"Menu_Input_Signal_Range", 1005007, kInputSignalRange},
    {1005015, L"Menu_Valve_System_Configuration", 1005007, kValveSystemConfiguration},
    {1005016, L"Menu_Dynamic_Characteristics", 1005007, kDynamicCharacteristics},
    {1005017, L"Menu_In_Out_Characteristics", 1005007, kInOutCharacteristics},
    {1005008, L"Menu_Valve_Diagnostics_Setup", 1005004, kOwnOnly},
    {1005019, L"Menu_Stick_Slip", 1005008, kStickSlip},
    {1005020, L"Menu_Total_Stroke", 1005008, kTotalStroke},
    {1005021, L"Menu_Cycle_Count", 1005008, kCycleCount},
    {1005022, L"Menu_Travel_Histogram", 1005008, kTravelHistogram},
    {1005023, L"Menu_TravelError_0Percent", 1005008, kTravelErrorZero},
    {1005024, L"Menu_Shut_Off_Count", 1005008, kShutOffCount},
    {1005025, L"Menu_Max_Travel_Speed", 1005008, kMaxTravelSpeed},
    {1005026, L"Menu_Deviation_Alarm", 1005008, kDeviationAlarm},
    {1005027, L"MENU_Temperature_Alarm", 1005008, kTemperatureAlarm},
    {1005009, L"Menu_Device_Information", 1005004, kDeviceInformation},
    {1005010, L"Menu_Calibration", 1005004, kOwnOnly},
    {1005028, L"Menu_Input_Signal_Calibration", 1005010, kInputSignalCalibration},
    {1005029, L"Menu_Zero_Span_Calibration", 1005010, kZeroSpanCalibration},
    {1005011, L"Menu_Simulation", 1005004, kSimulation},
    {1005012, L"Menu_Maintenance", 1005004, kMaintenance},
    {1005013, L"Menu_Review", 1005004, kReview},
    {1005005, L"Menu_Diagnostics", 1005002, kOwnOnly},
    {1005030, L"Menu_Positioner_Diagnostics_Status", 1005005, kPositionerDiagnosticsStatus},
    {1005031, L"Menu_Valve_Diagnostics", 1005005, kOwnOnly},
    {1005032, L"Menu_Valve_Diagnostics_Status", 1005031, kValveDiagnosticsStatus},
    {1005033, L"Menu_Valve_Diagnostics_Alarm", 1005031, kValveDiagnosticsAlarm},
    {1005034, L"print", MENU_TREE_PRINT_ROOT, kPrint, L"Menu_Review"},
    {1010000, L"offline_root_menu", MENU_TREE_OFFLINE_ROOT, kOwnOnly},
};

}  // namespace

// The extern declaration in the header gives this const object external linkage; without that
// include it would be private to this source file. The span takes its length from the array, so a
// new root needs no count changed.
const std::span<const MenuTreeRoot> kMenuRoots{kRoots};
// A view and not a copy: the items and the entry arrays they point to have static storage, so the
// span stays valid for the whole run.
const std::span<const MenuTreeItem> kMenuTree{kItems};
