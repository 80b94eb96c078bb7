// The status bits, the device-type variant, the travel rate counters and their argument (168 to
// 191), the HART code tables (192 to 208) and the identity and device-information rows (209 to
// 241 without 229 and 237), checked against a transcription typed here from the device's
// documentation.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/StringParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "DtmSpecific/DeviceIdentity.h"
#include "frame/SimulatedHartDevice.h"
#include "tests/DtmSpecific/TableRig.h"

namespace {

using dtmspecific_test::TableRig;
using dtmspecific_test::W;

// These are compared directly with what GetHandling() returns, so the numbers have to stay those
// of the device model.
constexpr LONG R = 0, WO = 1, RW = 2, NONE = 3;
// The label column: the name and "_Label" (kRule), no label at all (kNoLabel), else the key.
const wchar_t* const kRule = nullptr;
// Differs from kRule by being a real, empty string: the row test looks for a null pointer, so the
// empty string demands an empty label while null demands the name with "_Label".
const wchar_t* const kNoLabel = L"";

// One expected parameter. The texts are bare pointers that the row does not own; literals live
// long enough, but a name built at run time has to be kept elsewhere.
struct Row {
  ULONG id;
  const wchar_t* name;
  LONG type;
  const wchar_t* label;
  const wchar_t* help;
  LONG handling;
  bool dynamic;
  bool expires;
  LONG style;    // display style of an enumeration or bit enumeration
  ULONG initial;  // the value after the table ran (numerics, enumerations, bit enumerations)
};

// The manufacturer code and the device-type code the README's notes give for the device family.
constexpr ULONG kManufacturer = 0xE7;
// 0x8B is 139, yet the key of its single entry is "device_type_3_EnumDescr": the number in that
// key is not the value. For the manufacturer the two agree, 0xE7 being the 231 in its keys.
constexpr ULONG kDeviceType = 0x8B;

// The result is not ready for use as it stands: the sixteen counter rows still have null names,
// and a std::wstring built from one would be undefined. The tests therefore go through TypedTable.
std::vector<Row> TypedRows() {
  // The third column is the value type. The texts have 80 and the date 90, and the row test relies
  // on this when it compares initial values for the types below 80 alone.
  std::vector<Row> rows = {
      {168, L"rlm_status_failures", 72, kRule, L"", R, true, true, 1, 0},
      {169, L"rlm_status_function_check", 72, kRule, L"", R, true, true, 1, 0},
      {170, L"rlm_status_out_of_spec", 72, kRule, L"", R, true, true, 1, 0},
      {171, L"v_read_value_maintenance_required", 71, kRule, L"", R, true, true, 1, 0},
      {173, L"var_DTMDeviceType", 60, kRule, L"", RW, false, true, 0, 0},
  };
  // The counters 174 to 189; TypedTable gives them their names.
  for (ULONG n = 1; n <= 16; ++n) rows.push_back({173 + n, nullptr, 13, kRule, L"", RW, false, true, 0, 0});
  // An enumeration starts on its first entry, not on its lowest value: 196 starts at 32 because
  // that entry is created first, though the table also holds 1. Changing the order of entries can
  // therefore change the last column. Row 190 is a plain number that starts at 8.
  const std::vector<Row> rest = {
      {190, L"arg_diag_param_wr_travel", 12, kRule, L"", WO, false, false, 0, 8},
      {191, L"unique_device_type_code", 60, kNoLabel, L"", NONE, false, false, 0, 0},
      {192, L"rosemount_model_code", 60, kNoLabel, L"", NONE, false, false, 0, 1},
      {193, L"rosemount_analytical_model_code", 60, kNoLabel, L"", NONE, false, false, 0, 6},
      {194, L"kayray_model_code", 60, kNoLabel, L"", NONE, false, false, 0, 8},
      {195, L"micro_motion_model_code", 60, kNoLabel, L"", NONE, false, false, 0, 7},
      {196, L"units_code", 60, kNoLabel, L"", NONE, false, false, 0, 32},
      {197, L"transfer_function_code", 60, kNoLabel, L"", NONE, false, false, 0, 0},
      {198, L"material_code", 60, kNoLabel, L"", NONE, false, false, 0, 0},
      {199, L"alarm_selection_code", 60, kNoLabel, L"", NONE, false, false, 0, 0},
      {200, L"write_protect_code", 60, kNoLabel, L"", NONE, false, false, 0, 0},
      {201, L"company_identification_code", 60, kNoLabel, L"", NONE, false, false, 0, 1},
      {203, L"physical_signaling_codes", 60, kNoLabel, L"", NONE, false, false, 0, 0},
      {204, L"flag_assignment", 60, kNoLabel, L"", NONE, false, false, 0, 1},
      {205, L"operating_mode_code", 60, kNoLabel, L"", NONE, false, false, 0, 0},
      {206, L"analog_output_numbers_code", 60, kNoLabel, L"", NONE, false, false, 0, 1},
      {207, L"response_code", 60, kNoLabel, L"command_specific_response_code_help", NONE, false, false, 0, 0},
      {208, L"comm_status", 70, kNoLabel, L"communications_error_summary_help", RW, true, true, 0, 0},
      {209, L"manufacturer_id", 60, L"manufacturer_id", L"manufacturer_id_code_help", R, false, true, 0, kManufacturer},
      {210, L"device_type", 60, kRule, L"manufacturers_device_type_help", R, false, true, 0, kDeviceType},
      {211, L"request_preambles", 10, kRule, L"number_of_request_preambles_help", R, false, true, 0, 0},
      {212, L"universal_revision", 10, kRule, L"universal_revision_help", R, false, true, 0, 0},
      {213, L"transmitter_revision", 10, kRule, L"field_device_revision_help", R, false, true, 0, 0},
      {214, L"software_revision", 10, kRule, L"field_device_software_revision_help", R, false, true, 0, 0},
      {215, L"hardware_revision", 10, L"hardware_revision", L"hardware_revision_help", R, false, true, 0, 0},
      {216, L"physical_signaling_code", 60, L"physical_signalling_code", L"physical_signalling_code_help", R, false,
       true, 0, 0},
      {217, L"device_flags", 70, L"device_flags", L"field_device_flags_help", R, false, true, 0, 0},
      {218, L"device_id", 12, kRule, L"field_device_identification_help", R, false, true, 0, 0},
      {219, L"message", 80, L"message", L"message_help", RW, false, true, 0, 0},
      {220, L"descriptor", 80, L"descriptor", L"discriptor_help", RW, false, true, 0, 0},
      {221, L"date", 90, L"date", L"date_help", RW, false, true, 0, 0},
      {222, L"write_protect", 60, L"write_protect", L"write_protect_mode_help", RW, false, true, 0, 0},
      {223, L"private_label_distributor", 60, kRule, L"private_label_distributor_help", R, false, true, 0,
       kManufacturer},
      {224, L"final_assembly_number", 12, kRule, L"final_assembly_number_help", RW, false, true, 0, 0},
      {225, L"xmtr_specific_status_0", 70, L"xmtr_specific_status_0", L"field_device_status_0_help", R, true, true, 0,
       0},
      {226, L"xmtr_specific_status_1", 70, L"xmtr_specific_status_1", L"field_device_status_1_help", R, true, true, 0,
       0},
      {227, L"xmtr_specific_status_2", 70, L"xmtr_specific_status_2", L"field_device_status_2_help", R, true, true, 0,
       0},
      {228, L"xmtr_specific_status_3", 70, L"xmtr_specific_status_3", L"field_device_status_3_help", R, true, true, 0,
       0},
      {230, L"rlm_software_ver", 60, kRule, L"", R, false, true, 0, 0},
      {231, L"v_diag_alarm_total_stroke_enabled", 60, kRule, L"", RW, false, true, 2, 0},
      {232, L"v_diag_alarm_cycle_count_enabled", 60, kRule, L"", RW, false, true, 2, 0},
      {233, L"v_diag_alarm_zero_travel_error_enabled", 60, kRule, L"", RW, false, true, 2, 0},
      {234, L"v_diag_alarm_shut_off_count_enabled", 60, kRule, L"", RW, false, true, 2, 0},
      {235, L"v_diag_alarm_max_travel_speed_enabled", 60, kRule, L"", RW, false, true, 2, 0},
      {236, L"v_diag_alarm_deviation_alert_enabled", 60, kRule, L"", RW, false, true, 2, 0},
      {238, L"response_preambles", 10, kRule, L"number_of_response_preambles_help", R, false, true, 0, 0},
      {239, L"max_num_device_variables", 10, L"maximum_number_of_device_variables",
       L"maximum_number_of_device_variables_help", R, false, true, 0, 0},
      {240, L"config_change_counter", 11, L"configuration_change_counter", L"configuration_change_counter_help", R,
       true, true, 0, 0},
      {241, L"extended_fld_device_status", 70, L"extended_field_device_status", L"extended_field_device_status_help",
       R, false, true, 0, 0},
  };
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

// The rows with the counters' names "v_travel_rate_count1" to "v_travel_rate_count16".
struct TypedTable {
  // The names are completed in one loop and pointed to in the next. Were the pointers taken while
  // counterNames still grew, a reallocation could leave them dangling.
  TypedTable() {
    rows = TypedRows();
    for (ULONG n = 1; n <= 16; ++n) counterNames.push_back(L"v_travel_rate_count" + std::to_wstring(n));
    // The number counts from 1 and the index from 0: id 174 takes element 0,
    // "v_travel_rate_count1", and id 189 takes element 15, "v_travel_rate_count16".
    for (Row& row : rows)
      if (row.id >= 174 && row.id <= 189) row.name = counterNames[row.id - 174].c_str();
  }
  // Sixteen of these rows point into counterNames, so the two members belong together: a copy of
  // the object would still point to the strings of the original, and counterNames must not change
  // afterwards.
  std::vector<Row> rows;
  std::vector<std::wstring> counterNames;
};

TEST(StatusAndIdentityRows, EveryRowHasItsAttributes) {
  const TypedTable typed;
  // The sum is 70, one term for each group: the status bits, the device-type variant, the
  // counters, 190 and 191, the code tables, and 209 to 241 without two. It guards the typed list
  // itself against a lost row.
  ASSERT_EQ(typed.rows.size(), 4u + 1 + 16 + 2 + 16 + 31);
  TableRig rig;
  for (const Row& row : typed.rows) {
    SCOPED_TRACE(row.id);
    auto* parameter = rig.As<CPrimitiveParameter>(row.id);
    // Stops the test, as every check below goes through the pointer.
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(W(parameter->GetName()), row.name);
    EXPECT_EQ(parameter->GetValueType(), row.type);
    // A null label builds the expected text from the name, so "rlm_status_failures" expects
    // "rlm_status_failures_Label"; any other label, the empty one included, is taken literally.
    EXPECT_EQ(W(parameter->GetLabel()), row.label ? std::wstring(row.label) : std::wstring(row.name) + L"_Label");
    EXPECT_EQ(W(parameter->GetHelp()), row.help);
    EXPECT_EQ(W(parameter->GetUnit()), L"");
    EXPECT_EQ(parameter->GetHandling(), row.handling);
    EXPECT_TRUE(parameter->IsVisible());
    EXPECT_EQ(parameter->IsDynamic(), row.dynamic);
    EXPECT_EQ(parameter->GetValueExpires(), row.expires);
    EXPECT_EQ(parameter->GetExtraFlags(), 0);
    EXPECT_FALSE(parameter->HasUpdaters());
    EXPECT_EQ(parameter->GetPreReadAction(), 0);
    EXPECT_TRUE(parameter->IsNotifyEnabled());
    // The class of the parameter decides whether the style column counts. Numbers, texts and the
    // date pass neither cast, and their 0 in that column is not compared.
    if (auto* choice = dynamic_cast<CEnumParameter*>(parameter)) {
      EXPECT_EQ(choice->GetExtraNumber(), row.style);
      // Row 173 is the single enumeration here that is expected to have a default value.
      EXPECT_EQ(choice->HasDefaultValue(), row.id == 173);
    } else if (auto* bits = dynamic_cast<CBitEnumParameter*>(parameter)) {
      EXPECT_EQ(bits->GetExtraNumber(), row.style);
      EXPECT_FALSE(bits->HasDefaultValue());
    }
    // Texts and the date have no number to compare; their creation values are checked as text in a
    // test of their own.
    if (row.type < 80) {
      EXPECT_EQ(parameter->GetValueWrapper()->GetUInt32(), row.initial);
    }
  }
  // Numbers inside the covered span that have to stay free. A parameter created under one of them
  // would not be noticed by the loop above, which asks for the typed rows alone.
  for (ULONG unused : {172u, 202u, 229u}) EXPECT_FALSE(rig.memory.Contains(unused)) << unused;
}

// Covers all the rows with types 10 to 13: the eleven listed singly and the sixteen counters.
TEST(StatusAndIdentityRows, NumericRowsHaveTheirRangeFactorAndFormat) {
  struct Range {
    ULONG id;
    double minimum;
    double maximum;
  };
  // Some limits are those of the storage, others are narrower. 16777215 is the largest value of
  // three bytes and 65535 that of two, while 253 and 20 stop short of what a byte can hold, so
  // they cannot be derived from the width.
  std::vector<Range> ranges = {
      {190, 0, 16777215}, {211, 2, 20},  {212, 0, 253},        {213, 0, 253},        {214, 0, 253}, {215, 0, 255},
      {218, 0, 16777215}, {224, 0, 16777215}, {238, 0, 255}, {239, 0, 255}, {240, 0, 65535},
  };
  // The largest value of four bytes. A double holds it exactly, so the comparison for equality
  // below is sound.
  for (ULONG id = 174; id <= 189; ++id) ranges.push_back({id, 0, 4294967295.0});
  TableRig rig;
  for (const Range& range : ranges) {
    SCOPED_TRACE(range.id);
    auto* number = rig.As<CNumericParameter>(range.id);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->GetFactor(), 1.0);
    EXPECT_EQ(W(number->GetNumericOptions()->GetEditFormat()), L"%u");
    CNumericRange* first = number->GetRanges();
    ASSERT_NE(first, nullptr);
    // One range and no second: a value outside it has no other range that could accept it.
    EXPECT_EQ(first->GetNext(), nullptr);
    EXPECT_EQ(first->GetMinimum(), range.minimum);
    EXPECT_EQ(first->GetMaximum(), range.maximum);
  }
}

// Tries values at the limits and just beyond them. A rejected entry has to leave the parameter as
// it was, which the last column checks.
TEST(StatusAndIdentityRows, EnteredValuesAreCheckedAgainstTheRanges) {
  struct Case {
    ULONG id;
    const wchar_t* text;
    bool accepted;
    // For a rejected entry this is the starting value: 190 still shows 8 after 16777216, the
    // others show 0.
    const wchar_t* shown;  // after the entry
  };
  // Row 211 shows that the range binds entries and not the starting value: it begins at 0, below
  // its minimum of 2, and still shows 0 after 1 or 21 has been refused.
  const Case cases[] = {
      {174, L"4294967295", true, L"4294967295"}, {174, L"4294967296", false, L"0"},
      {189, L"4294967295", true, L"4294967295"}, {190, L"16777215", true, L"16777215"},
      {190, L"16777216", false, L"8"},           {211, L"1", false, L"0"},
      {211, L"2", true, L"2"},                   {211, L"21", false, L"0"},
      {212, L"253", true, L"253"},               {212, L"254", false, L"0"},
      {215, L"255", true, L"255"},               {218, L"16777215", true, L"16777215"},
      {224, L"16777216", false, L"0"},           {240, L"65535", true, L"65535"},
  };
  for (const Case& c : cases) {
    // The text is narrowed character by character for the trace, which suffices for digits.
    SCOPED_TRACE(testing::Message() << c.id << " " << std::string(c.text, c.text + wcslen(c.text)));
    // A new table for each case, because several cases share an id: after an accepted 2, row 211
    // would no longer show 0 when 21 is refused.
    TableRig rig;
    auto* number = rig.As<CNumericParameter>(c.id);
    _bstr_t message;
    EXPECT_EQ(number->SetFromEngineeringValue(c.text, message), c.accepted);
    EXPECT_EQ(W(number->GetEngineeringValue()), c.shown);
  }
}

// The status bits in entry order with their generated keys and the class of every bit.
TEST(StatusAndIdentityRows, StatusBitsCarryTheirClassesInEntryOrder) {
  struct Status {
    ULONG id;
    const wchar_t* name;
    // In the order of creation, which is not that of size: 169 begins 8, 4, 2. The test asks by
    // position, so sorting the list would break it.
    std::vector<ULONG> bits;
    // One class for all the bits of the parameter; the four parameters differ in it, from 7 for
    // the failures down to 4 for the maintenance bits.
    LONG state;
    // In bytes, and not to be concluded from the bits: 170 is three bytes wide although its
    // highest entry, 512, would fit in two.
    ULONG width;
  };
  const Status statuses[] = {
      {168, L"rlm_status_failures", {1, 16, 32, 64}, 7, 3},
      {169, L"rlm_status_function_check", {8, 4, 2, 1024, 2048}, 6, 3},
      {170, L"rlm_status_out_of_spec", {512, 64, 1}, 5, 3},
      {171, L"v_read_value_maintenance_required", {8192, 256, 1024, 4, 8, 512, 2048, 4096, 16384, 32768, 1, 2}, 4, 2},
  };
  TableRig rig;
  for (const Status& status : statuses) {
    SCOPED_TRACE(status.id);
    auto* bits = rig.As<CBitEnumParameter>(status.id);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits->GetValueWrapper()->GetSize(), status.width);
    // Stops on a different count, since the loop below asks for each position of the typed list.
    ASSERT_EQ(bits->GetEntryCount(), status.bits.size());
    for (ULONG index = 0; index < status.bits.size(); ++index) {
      const ULONG bit = status.bits[index];
      SCOPED_TRACE(bit);
      // The entry is asked for by its position here, while the state and the keys below are asked
      // for by the bit's value.
      EXPECT_EQ(bits->GetBitValueAt(index), bit);
      EXPECT_EQ(bits->GetBitState(bit), status.state);
      const std::wstring stem = std::wstring(status.name) + L"_" + std::to_wstring(bit);
      EXPECT_EQ(W(bits->GetEntryKey(bit)), stem + L"_BitEnumDescr");
      EXPECT_EQ(W(bits->GetEntrySecondKey(bit)), stem + L"_BitEnumHelp");
    }
  }
  // One pair of keys written out in full, as a check on the rule by which the loop puts them
  // together.
  auto* failures = rig.As<CBitEnumParameter>(168);
  EXPECT_EQ(W(failures->GetEntryKey(1)), L"rlm_status_failures_1_BitEnumDescr");
  EXPECT_EQ(W(failures->GetEntrySecondKey(1)), L"rlm_status_failures_1_BitEnumHelp");
  // 169's command mask also selects bit 1, which has no entry: it counts as an error.
  EXPECT_EQ(rig.As<CBitEnumParameter>(169)->GetBitState(1), 2);
}

// Entry counts of every enumeration, with spot entries: (value, key, help key) at a position.
struct Spot {
  // Position in creation order, counted from 0. It often differs from the value: in table 198
  // position 29 holds the value 30.
  ULONG index;
  ULONG value;
  const wchar_t* key;
  const wchar_t* help;
};
// The count covers the whole enumeration, whereas the spots are samples. An exchange of two
// entries outside the spots would go unnoticed here; for 196 and 201 another test compares the
// full order.
struct Enumeration {
  ULONG id;
  ULONG count;
  std::vector<Spot> spots;
};

// A failed ASSERT leaves this function and not the test, so the caller goes on to the next
// enumeration and one run reports all that differ.
void ExpectEntries(TableRig& rig, const Enumeration& expected) {
  SCOPED_TRACE(expected.id);
  auto* choice = rig.As<CEnumParameter>(expected.id);
  ASSERT_NE(choice, nullptr);
  ASSERT_EQ(choice->GetEntryCount(), expected.count);
  for (const Spot& spot : expected.spots) {
    SCOPED_TRACE(spot.value);
    // A number that none of the expected entries has, so a call that reports success without
    // setting the value still fails the comparison.
    ULONG value = 99999;
    ASSERT_TRUE(choice->GetEntryValueAt(spot.index, value));
    EXPECT_EQ(value, spot.value);
    // The keys are looked up by value and not by position, so this also shows that the value leads
    // back to its own entry.
    EXPECT_EQ(W(choice->GetEntryKey(spot.value)), spot.key);
    EXPECT_EQ(W(choice->GetEntrySecondKey(spot.value)), spot.help);
  }
}

TEST(StatusAndIdentityRows, TheCodeTablesHaveTheirEntriesInCreationOrder) {
  // For most tables the last spot is the last entry, one below the count: 34 of 35 in 192, 164 of
  // 165 in 196, 116 of 117 in 201. An entry inserted anywhere before it shifts it and shows up.
  const Enumeration tables[] = {
      {192, 35, {{0, 1, L"pressure_3051", L""}, {6, 11, L"pressure_3001l", L""}, {34, 39, L"pressure_2090s", L""}}},
      {193, 8, {{0, 6, L"ph_1181", L""}, {7, 81, L"c_54", L""}}},
      {194, 3, {{0, 8, L"level_4050", L""}, {2, 15, L"steam_quality_3280", L""}}},
      {195, 4, {{0, 7, L"mass_flow_9712", L""}, {3, 30, L"mass_flow_9701", L""}}},
      {196,
       165,
       {{0, 32, L"degC", L"degrees_celsius_help"},
        {1, 33, L"degF", L"degF_help"},
        {2, 34, L"degR", L"degR_help"},
        {3, 35, L"Kelvin", L"Kelvin_help"},
        {4, 1, L"InH2O", L"inches_of_water_68_degrees_F_help"},
        {5, 2, L"InHg", L"InHg_help"},
        {10, 7, L"bar", L"bars_help"},
        {18, 237, L"mega_pascals", L"mega_pascals_help"},
        {142, 57, L"Percent", L"percent_help"},
        {157, 151, L"Ftin16", L""},
        {161, 250, L"not_used", L""},
        {162, 251, L"none", L""},
        {163, 252, L"unknown", L""},
        {164, 253, L"special", L""}}},
      {197,
       13,
       {{0, 0, L"linear", L"linear_help"},
        {7, 232, L"square_root_to_the_third_power_plus_special_curve", L"square_root_third_power_plus_special_curve_help"},
        {12, 253, L"special", L""}}},
      {198,
       46,
       {{0, 0, L"carbon_steel", L"carbon_steel_help"},
        {7, 7, L"pt_ir", L"platinum_iridium_help"},
        {25, 25, L"aluminium", L"aluminum_help"},
        {28, 28, L"stainless_steel_316_ti", L"stainless_steel_316_ti_help"},
        {29, 30, L"hastelloy_c276", L"hastelloy_c_276_help"},
        {42, 250, L"not_used", L""}}},
      {199, 7, {{2, 239, L"hold_last_output_value", L"hold_last_output_value_help"}, {6, 253, L"special", L""}}},
      {200, 6, {{0, 0, L"no", L"not_write_protected"}, {1, 1, L"yes", L"write_protected"}}},
      {201,
       117,
       {{0, 1, L"company_identification_code_1_EnumDescr", L""},
        {16, 17, L"company_identification_code_17_EnumDescr", L""},
        {112, 113, L"company_identification_code_113_EnumDescr", L""},
        {113, 250, L"not_used", L""},
        {116, 253, L"special", L""}}},
      {203, 5, {{0, 0, L"bell_202_current", L""}, {3, 3, L"rs_232", L"rs_232_help"}, {4, 6, L"special", L""}}},
      {204, 3, {{0, 1, L"Multisens_Dev", L"multi_sensor_fld_dev"}, {2, 4, L"protocol_bridge_device", L""}}},
      {205, 5, {{0, 0, L"normal", L""}, {4, 253, L"special", L""}}},
      {206, 4, {{0, 1, L"analog_output_1", L"analog_output_1_help"}, {3, 4, L"analog_output_4", L"analog_output_4_help"}}},
      {207, 1, {{0, 0, L"success", L""}}},
  };
  TableRig rig;
  for (const Enumeration& table : tables) ExpectEntries(rig, table);
}

// The units and the manufacturer codes in full order: the units as typed from the documentation,
// the manufacturers ascending.
TEST(StatusAndIdentityRows, UnitsAndManufacturerCodesKeepTheirWholeOrder) {
  // The order is that of creation and follows no numeric rule, so it has to be typed: 237 to 239
  // stand between 14 and 15. Its 165 values agree with the count given for table 196 above.
  const std::vector<ULONG> units = {
      32,  33,  34,  35,  1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  237, 238, 239,
      15,  16,  17,  18,  19,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  121, 122, 123, 130, 131, 132,
      133, 134, 135, 136, 137, 138, 235, 20,  21,  114, 115, 116, 120, 40,  41,  42,  43,  46,  110, 111, 112,
      113, 124, 166, 167, 168, 236, 44,  45,  47,  48,  49,  50,  51,  52,  53,  60,  61,  62,  63,  64,  65,
      125, 70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  90,
      91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 102, 103, 104, 54,  55,  36,  58,  39,  37,  163, 69,
      89,  126, 128, 164, 165, 162, 127, 129, 140, 141, 142, 117, 118, 119, 38,  56,  57,  59,  66,  67,  68,
      101, 105, 106, 107, 108, 109, 139, 143, 144, 150, 151, 152, 153, 160, 250, 251, 252, 253};
  // 113 codes without a gap and the four closing ones make the 117 entries of table 201.
  std::vector<ULONG> manufacturers;
  for (ULONG code = 1; code <= 113; ++code) manufacturers.push_back(code);
  for (ULONG code : {250u, 251u, 252u, 253u}) manufacturers.push_back(code);

  TableRig rig;
  for (const auto& [id, expected] : {std::pair{196u, units}, std::pair{201u, manufacturers}}) {
    SCOPED_TRACE(id);
    auto* choice = rig.As<CEnumParameter>(id);
    std::vector<ULONG> values;
    ULONG value = 0;
    // The walk ends at the first position the parameter refuses, not at the length of the expected
    // list, so surplus entries are collected as well and make the comparison fail.
    for (ULONG index = 0; choice->GetEntryValueAt(index, value); ++index) values.push_back(value);
    EXPECT_EQ(values, expected);
  }
  // Every unit but 151 and the closing codes has a help key, and every manufacturer code 1 to 113
  // its own key.
  auto* unitsCode = rig.As<CEnumParameter>(196);
  for (ULONG unit : units) {
    // Compared for equality with the emptiness of the key, so the check works both ways: a help
    // key that is gone fails, and so does one that appears on 151 or on 250 to 253.
    const bool helpless = unit == 151 || unit >= 250;
    EXPECT_EQ(W(unitsCode->GetEntrySecondKey(unit)).empty(), helpless) << unit;
  }
  auto* companies = rig.As<CEnumParameter>(201);
  for (ULONG code = 1; code <= 113; ++code)
    EXPECT_EQ(W(companies->GetEntryKey(code)), L"company_identification_code_" + std::to_wstring(code) + L"_EnumDescr");
}

TEST(StatusAndIdentityRows, TheOtherEnumerationsHaveTheirEntries) {
  // Enumeration 230 has 256 entries, one for each value of a byte; the first and the last stand
  // for the rest, together with the count.
  const Enumeration enumerations[] = {
      {173,
       4,
       {{0, 0, L"var_DTMDeviceType_0_EnumDescr", L""},
        {1, 1, L"var_DTMDeviceType_1_EnumDescr", L""},
        {2, 2, L"var_DTMDeviceType_2_EnumDescr", L""},
        {3, 3, L"var_DTMDeviceType_3_EnumDescr", L""}}},
      {191, 3, {{0, 0, L"ascii_term", L""}, {1, 253, L"special", L""}, {2, 254, L"expansion", L""}}},
      {209, 1, {{0, kManufacturer, L"manufacturer_id_231_EnumDescr", L""}}},
      {210, 1, {{0, kDeviceType, L"device_type_3_EnumDescr", L""}}},
      {216, 3, {{0, 0, L"bell_202_current", L""}, {1, 1, L"bell_202_voltage", L""}, {2, 2, L"rs_485", L""}}},
      {222, 2, {{0, 0, L"write_protect_0_EnumDescr", L""}, {1, 1, L"write_protect_1_EnumDescr", L""}}},
      {223, 1, {{0, kManufacturer, L"private_label_distributor_231_EnumDescr", L""}}},
      {230, 256, {{0, 0, L"rlm_software_ver_0_EnumDescr", L""}, {255, 255, L"rlm_software_ver_255_EnumDescr", L""}}},
  };
  TableRig rig;
  for (const Enumeration& enumeration : enumerations) ExpectEntries(rig, enumeration);
  // The position gives the id, 231 for the first name up to 236 for the last, so the order has to
  // follow the ids.
  const wchar_t* alarms[] = {L"v_diag_alarm_total_stroke_enabled",     L"v_diag_alarm_cycle_count_enabled",
                             L"v_diag_alarm_zero_travel_error_enabled", L"v_diag_alarm_shut_off_count_enabled",
                             L"v_diag_alarm_max_travel_speed_enabled",  L"v_diag_alarm_deviation_alert_enabled"};
  for (ULONG n = 0; n < 6; ++n) {
    const std::wstring name = alarms[n];
    // The spots keep bare pointers into the strings built here. These temporaries live until the
    // end of the full expression, that is, until ExpectEntries has returned; an Enumeration stored
    // in a variable first would be left with dangling pointers.
    ExpectEntries(rig, {231 + n, 2, {{0, 0, (name + L"_0_EnumDescr").c_str(), L""},
                                     {1, 1, (name + L"_1_EnumDescr").c_str(), L""}}});
  }
}

TEST(StatusAndIdentityRows, TheBitEnumerationsHaveOnlyTheirBits) {
  struct Bits {
    ULONG id;
    // The keys are owned strings and not pointers as in Spot, because those of 225 to 228 are put
    // together in a loop and have to outlive it.
    std::vector<std::pair<ULONG, std::wstring>> entries;  // no entry has a help key
  };
  // The values are single bits, and gaps are part of the expectation: 208 has no entry for 1, 4 or
  // 128.
  std::vector<Bits> expected = {
      {208,
       {{2, L"buffer_overflow"},
        {8, L"longitudinal_parity_error"},
        {16, L"framing_error"},
        {32, L"overrun_error"},
        {64, L"vertical_parity_error"}}},
      {217, {{1, L"Multisens_Dev"}, {2, L"EEPROM_Ctrl"}, {4, L"protocol_bridge_device"}}},
      {241, {{1, L"maintenance_required"}, {2, L"device_variable_alert"}}},
  };
  for (ULONG n = 0; n < 4; ++n) {
    Bits status{225 + n, {}};
    // Gives the eight bits of a byte in rising order. The variable is wider than a byte so that it
    // can reach 256 and end the loop; in a BYTE the bit would be shifted out to 0 and the
    // condition would hold for ever.
    for (ULONG bit = 1; bit <= 128; bit <<= 1)
      status.entries.push_back(
          {bit, L"xmtr_specific_status_" + std::to_wstring(n) + L"_" + std::to_wstring(bit) + L"_BitEnumDescr"});
    expected.push_back(status);
  }
  TableRig rig;
  for (const Bits& bits : expected) {
    SCOPED_TRACE(bits.id);
    auto* parameter = rig.As<CBitEnumParameter>(bits.id);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->GetValueWrapper()->GetSize(), 1u);
    // The equal count, together with the match at each position, is what proves that no further
    // bit has an entry.
    ASSERT_EQ(parameter->GetEntryCount(), bits.entries.size());
    for (ULONG index = 0; index < bits.entries.size(); ++index) {
      const auto& [bit, key] = bits.entries[index];
      EXPECT_EQ(parameter->GetBitValueAt(index), bit);
      EXPECT_EQ(W(parameter->GetEntryKey(bit)), key);
      EXPECT_EQ(W(parameter->GetEntrySecondKey(bit)), L"");
    }
  }
  // A key written out in full for the last bit of the last status, as a check on the loop that
  // builds the expected ones.
  EXPECT_EQ(W(rig.As<CBitEnumParameter>(228)->GetEntryKey(128)), L"xmtr_specific_status_3_128_BitEnumDescr");
}

// The identity codes are the pair the simulated device answers in command 0.
TEST(StatusAndIdentityRows, TheIdentityCodesAreTheSimulatedDevicesPair) {
  // Both sides are compared with the typed numbers and not merely with each other, so a change
  // made to the DTM and the simulated device alike still fails.
  EXPECT_EQ(kDeviceManufacturerId, kManufacturer);
  EXPECT_EQ(kDeviceTypeCode, kDeviceType);
  EXPECT_EQ(frame::SimulatedHartIdentity::kManufacturerId, kManufacturer);
  EXPECT_EQ(frame::SimulatedHartIdentity::kDeviceTypeCode, kDeviceType);
}

TEST(StatusAndIdentityRows, MessageDescriptorAndDateKeepTheirCreationValueAndWidth) {
  TableRig rig;
  struct Text {
    ULONG id;
    LONG length;
    // In bytes, whereas length counts characters. Packed ASCII puts four characters of six bits
    // into three bytes, so 32 characters take 24 bytes and 16 take 12.
    ULONG width;
    std::wstring shown;
  };
  // The question mark is the packed ASCII code with all six bits set; a freshly created text shows
  // it in each of its places.
  const Text texts[] = {
      {219, 32, 24, std::wstring(32, L'?')},
      {220, 16, 12, std::wstring(16, L'?')},
  };
  for (const Text& text : texts) {
    SCOPED_TRACE(text.id);
    auto* parameter = rig.As<CStringPackedAsciiParameter>(text.id);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->GetLength(), text.length);
    EXPECT_EQ(parameter->GetValueWrapper()->GetSize(), text.width);
    EXPECT_EQ(W(parameter->GetEngineeringValue()), text.shown);
  }
  auto* date = rig.As<CPrimitiveParameter>(221);
  // The date is stored in three bytes, far fewer than the ten characters of its text, so the next
  // check reads it through the value wrapper's text form.
  EXPECT_EQ(date->GetValueWrapper()->GetSize(), 3u);
  EXPECT_EQ(W(date->GetValueWrapper()->GetValueAsText()), L"2000-01-01");

  // A message that arrives replaces the question marks.
  _bstr_t message;
  auto* text = rig.As<CStringPackedAsciiParameter>(219);
  ASSERT_TRUE(text->SetFromEngineeringValue(L"VALVE 7", message));
  // Only the first seven characters are compared, the length of "VALVE 7"; what fills the other 25
  // places is left open.
  EXPECT_EQ(W(text->GetEngineeringValue()).substr(0, 7), L"VALVE 7");
}

TEST(StatusAndIdentityRows, WidthsInTheValueBuffer) {
  // Samples of the kinds of value, in bytes. The widths of the numbers agree with their ranges:
  // 190, 218 and 224 reach 16777215 in three bytes, 240 reaches 65535 in two, and the counters
  // reach 4294967295 in four.
  const std::map<ULONG, ULONG> widths = {{168, 3}, {169, 3}, {170, 3}, {171, 2}, {173, 1}, {174, 4}, {189, 4},
                                         {190, 3}, {191, 1}, {196, 1}, {208, 1}, {211, 1}, {218, 3}, {219, 24},
                                         {220, 12}, {221, 3}, {224, 3}, {240, 2}, {241, 1}, {230, 1}};
  TableRig rig;
  for (const auto& [id, width] : widths) {
    SCOPED_TRACE(id);
    EXPECT_EQ(rig.As<CPrimitiveParameter>(id)->GetValueWrapper()->GetSize(), width);
  }
}

}  // namespace
