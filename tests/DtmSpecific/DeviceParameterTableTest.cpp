// The device's parameter table: the sensor, input-range and analog rows 68 to 83 and the
// containers of the dynamic variables (the rows before them: ConfigurationRowsTest.cpp; the status,
// code-table and identity rows: StatusAndIdentityRowsTest.cpp), checked against a transcription
// typed here from the device's documentation; where the values lie in the buffer; the online and
// offline runs.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DeviceModel/BinaryBuffer.h"
#include "DeviceModel/CommandDataAssembler.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/HARTIndexArray.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/LookupService.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "tests/DeviceModel/support/EventRig.h"
#include "tests/DtmSpecific/TableRig.h"
#include "tests/support/CapturingLogger.h"

namespace {

using devicemodel_test::EventRig;
using devicemodel_test::kListener;
using devicemodel_test::ReceivedEvents;
using dtmspecific_test::kFloatHigh;
using dtmspecific_test::kFloatLow;
using dtmspecific_test::TableRig;
using dtmspecific_test::W;

// The ids the table defines, ascending: 4 to 241 without 172, 202 and 229 (the long tag 237 among
// them), the containers.
const std::vector<ULONG> kTableIds = [] {
  // Yields 238 ids: 235 rows (238 numbers from 4 to 241, less the three gaps) and three
  // containers. The tests compare this vector with rig.Ids() position by position, so a new id has
  // to be inserted in ascending place.
  std::vector<ULONG> ids;
  for (ULONG id = 4; id <= 241; ++id)
    if (id != 172 && id != 202 && id != 229) ids.push_back(id);
  for (ULONG id : {41000u, 41001u, 46000u}) ids.push_back(id);
  return ids;
}();

// The rows, as the device's documentation lists them. Label null: the name and "_Label".
struct Row {
  ULONG id;
  const wchar_t* name;
  // Decides which checks apply in EveryRowHasItsAttributes: 50 and 12 are numeric rows, 12 being
  // limited to 0 to 16777215, and 60 is an enumeration.
  LONG type;
  // For example, row 68 has null here and must report the label "sensor_value_Label", while row 72
  // reports "pv_minimum_span".
  const wchar_t* label;
  const wchar_t* help;
  const wchar_t* unit;
  // Must be null for an enumeration row; the attribute test fails on a format given there as well
  // as on one missing from a numeric row.
  const wchar_t* format;  // numeric rows
  LONG handling;
  // Compared as text, so the decimals count: "0.000" goes with "%.3f". Enumeration rows show the
  // number and not the entry's key; 69, 78 and 83 start at 32, their first entry.
  const wchar_t* initial;  // the engineering value after the table ran
};
constexpr LONG R = 0, RW = 2;
const Row kRows[] = {
    {68, L"sensor_value", 50, nullptr, L"digital_value_help", L"", L"%.2f", R, L"0.00"},
    {69, L"sensor_units", 60, nullptr, L"digital_units_help", L"", nullptr, R, L"32"},
    {70, L"sensor_upper_limit", 50, nullptr, L"upper_sensor_limit_help", L"", L"%.2f", R, L"0.00"},
    {71, L"sensor_lower_limit", 50, nullptr, L"lower_sensor_limit_help", L"", L"%.2f", R, L"0.00"},
    {72, L"sensor_minimum_span", 50, L"pv_minimum_span", L"minimum_span_help", L"", L"%.3f", R, L"0.000"},
    {73, L"sensor_damping_value", 50, nullptr, L"seconds_damping_value_help", L"sec", L"%.2f", RW, L"0.00"},
    {74, L"analog_value", 50, nullptr, L"analog_value_help", L"mA", L"%.3f", R, L"0.000"},
    {75, L"analog_alarm_code", 60, nullptr, L"", L"", nullptr, R, L"0"},
    {76, L"input_percent_range", 50, nullptr, L"percent_of_range_help", L"Percent", L"%.2f", R, L"0.00"},
    {77, L"input_transfer_function", 60, L"transfer_function", L"transfer_function_help", L"", nullptr, RW, L"0"},
    {78, L"input_range_units", 60, L"pv_range_units", L"range_units_help", L"", nullptr, R, L"32"},
    {79, L"input_upper_value", 50, L"pv_urv", L"upper_range_value_help", L"", L"%.2f", RW, L"0.00"},
    {80, L"input_lower_value", 50, L"pv_lrv", L"lower_range_value_help", L"", L"%.2f", RW, L"0.00"},
    {81, L"sensor_serial_number", 12, nullptr, L"sensor_serial_number_help", L"", L"%08X", R, L"00000000"},
    {82, L"sensor2_value", 50, L"sv", L"digital_value_help", L"", L"%.2f", R, L"0.00"},
    {83, L"sensor2_units", 60, nullptr, L"digital_units_help", L"", nullptr, R, L"32"},
};

TEST(DeviceParameterTable, TheMemoryHoldsExactlyTheRowsAndTheContainers) {
  TableRig rig;
  EXPECT_EQ(rig.Ids(), kTableIds);
}

// Walks kRows and compares each parameter with its row. An ASSERT that fails ends the whole test,
// so the rows after it go unchecked; an EXPECT lets the loop go on.
TEST(DeviceParameterTable, EveryRowHasItsAttributes) {
  TableRig rig;
  for (const Row& row : kRows) {
    // Adds the row's id to each failure message of this pass; without it a failure in the loop
    // would not tell which row it belongs to.
    SCOPED_TRACE(row.id);
    auto* parameter = rig.As<CPrimitiveParameter>(row.id);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->GetValueType(), row.type);
    EXPECT_EQ(W(parameter->GetName()), row.name);
    EXPECT_EQ(W(parameter->GetLabel()), row.label ? std::wstring(row.label) : std::wstring(row.name) + L"_Label");
    EXPECT_EQ(W(parameter->GetHelp()), row.help);
    EXPECT_EQ(W(parameter->GetUnit()), row.unit);
    EXPECT_EQ(parameter->GetHandling(), row.handling);
    EXPECT_TRUE(parameter->IsVisible());
    EXPECT_FALSE(parameter->IsDynamic());
    EXPECT_TRUE(parameter->GetValueExpires());
    EXPECT_FALSE(parameter->HasUpdaters());
    // The conditional applies to the whole range test: rows 76 to 80 must carry 1, and neighbours
    // such as 75 and 81 must carry 0.
    EXPECT_EQ(parameter->GetExtraFlags(), row.id >= 76 && row.id <= 80 ? 1 : 0);
    EXPECT_EQ(parameter->GetPreReadAction(), 0);
    EXPECT_TRUE(parameter->IsNotifyEnabled());
    // The cast, not row.type, picks the branch. Each branch then checks row.format against it, so
    // a row created as the wrong kind fails here.
    if (auto* number = dynamic_cast<CNumericParameter*>(parameter)) {
      ASSERT_NE(row.format, nullptr);
      EXPECT_EQ(W(number->GetNumericOptions()->GetEditFormat()), row.format);
      EXPECT_EQ(number->GetFactor(), 1.0);
      CNumericRange* range = number->GetRanges();
      ASSERT_NE(range, nullptr);
      // Exactly one range is allowed; a second one would make the two limit checks below cover
      // only part of what the parameter accepts.
      EXPECT_EQ(range->GetNext(), nullptr);
      EXPECT_EQ(range->GetMinimum(), row.type == 12 ? 0.0 : kFloatLow);
      // 16777215 is 2^24 - 1, the largest value that fits the three bytes the serial number
      // occupies in the buffer.
      EXPECT_EQ(range->GetMaximum(), row.type == 12 ? 16777215.0 : kFloatHigh);
    } else {
      EXPECT_EQ(row.format, nullptr);
      auto* choice = dynamic_cast<CEnumParameter*>(parameter);
      ASSERT_NE(choice, nullptr);
      EXPECT_EQ(choice->GetExtraNumber(), 0);
      EXPECT_FALSE(choice->HasDefaultValue());
    }
    // After the format check: printing lowers the format text in place.
    EXPECT_EQ(W(parameter->GetEngineeringValue()), row.initial);
  }
}

TEST(DeviceParameterTable, EnumerationsHaveTheirEntriesInOrder) {
  using Entries = std::vector<std::pair<ULONG, std::wstring>>;
  // The position in each vector is the expected entry index, so the order matters here, unlike the
  // order of the ids, which the map sorts.
  const std::map<ULONG, Entries> expected = {
      {69, {{32, L"degC"}, {33, L"degF"}, {34, L"degR"}, {35, L"Kelvin"}}},
      {75, {{0, L"analog_alarm_code_0_EnumDescr"}, {1, L"analog_alarm_code_1_EnumDescr"},
            {250, L"analog_alarm_code_250_EnumDescr"}}},
      {77, {{0, L"linear"}, {1, L"square_root"}}},
      {78, {{32, L"degC"}, {33, L"degF"}, {34, L"degR"}, {35, L"Kelvin"}, {36, L"mV"}, {37, L"Ohm"}, {58, L"v"}}},
      {83, {{32, L"degC"}, {33, L"degF"}}},
  };
  TableRig rig;
  for (const auto& [id, entries] : expected) {
    SCOPED_TRACE(id);
    auto* choice = rig.As<CEnumParameter>(id);
    ASSERT_NE(choice, nullptr);
    // Has to hold before the loop, which runs to the expected size: a surplus entry in the
    // parameter would otherwise go unnoticed.
    ASSERT_EQ(choice->GetEntryCount(), entries.size());
    for (ULONG index = 0; index < entries.size(); ++index) {
      // A number none of the expected entries uses, so a call that reports success without writing
      // the value still fails the comparison.
      ULONG value = 9999;
      ASSERT_TRUE(choice->GetEntryValueAt(index, value));
      EXPECT_EQ(value, entries[index].first);
      // The keys are looked up by value, not by index. In row 75 index 2 yields the value 250, and
      // it is 250 that must lead to the third description.
      EXPECT_EQ(W(choice->GetEntryKey(value)), entries[index].second);
      EXPECT_EQ(W(choice->GetEntrySecondKey(value)), L"");
    }
  }
}

TEST(DeviceParameterTable, ValuesShowAndAreCheckedAsTheRowsSay) {
  TableRig rig;
  // Percent of range is stored in percent: factor 1.
  auto* percent = rig.As<CNumericParameter>(76);
  // With factor 1 and the format "%.2f", 42.5 shows as "42.50"; a factor that scaled the value
  // would change this text.
  percent->SetFloatValue(42.5f);
  EXPECT_EQ(W(percent->GetEngineeringValue()), L"42.50");

  // A range unit without an entry is described as unknown.
  auto* rangeUnits = rig.As<CEnumParameter>(78);
  // The raw value is handed over by address, and row 78 occupies a single byte, hence a BYTE. 40
  // lies between the entries 37 and 58 and matches neither.
  const BYTE forty = 40;
  rangeUnits->SetRawValue(&forty);
  EXPECT_EQ(W(rangeUnits->GetValueKey()), L"UNKNOWN_VALUE");

  // The serial number takes the full 24-bit range and shows eight hexadecimal digits.
  auto* serial = rig.As<CNumericParameter>(81);
  _bstr_t message;
  EXPECT_TRUE(serial->SetFromEngineeringValue(L"16777215", message));
  EXPECT_EQ(serial->GetValueWrapper()->GetUInt32(), 16777215u);
  // 16777216 is 2^24, one above the maximum. The refused text must leave the earlier value in
  // place, which the next line checks.
  EXPECT_FALSE(serial->SetFromEngineeringValue(L"16777216", message));
  EXPECT_EQ(serial->GetValueWrapper()->GetUInt32(), 16777215u);
  // The text is entered in decimal although it is shown in hexadecimal. The digits come back in
  // lower case despite the row's "%08X" because printing lowers the format text.
  EXPECT_TRUE(serial->SetFromEngineeringValue(L"11259375", message));  // 0xABCDEF
  EXPECT_EQ(W(serial->GetEngineeringValue()), L"00abcdef");
}

// The long tag (32 bytes) first, then 4 to 17 a byte each, 18 to 67 four bytes each, then the
// sensor and range rows, then the field values (the factory number packs 12 characters into 9
// bytes), the diagnostics, the ratios, the segments and the alarms; then the status bits (three
// bytes, 171 two), the counters (four bytes each), the 24-bit argument 190, the code tables a byte
// each, and the identity rows in their creation order, with the packed message (24 bytes),
// descriptor (12) and date (3).
TEST(DeviceParameterTable, OnAMemoryWithoutTheStandardParametersTheValuesLieInCreationOrder) {
  // The first argument selects the online run, the second whether the standard parameters 0 to 2
  // are created first. They are left out here so that the table's own values start at address 0.
  TableRig rig(true, false);
  // The last value, row 236, is one byte at 779, which makes 780. Any row that changes size or is
  // added changes this total.
  EXPECT_EQ(rig.memory.GetBuffer(false)->GetLength(), 780u);
  // A sample; rows not listed are covered by the distance between their neighbours. From 75 at
  // 271, the sizes 1, 4, 1, 1, 4 and 4 of rows 75 to 80 lead to 286 for row 81, and its three
  // bytes lead to 289 for row 82.
  const std::map<ULONG, ULONG> addresses = {
      {237, 0},   {4, 32},    {17, 45},   {18, 46},   {35, 114},  {36, 118},  {67, 242},  {68, 246},
      {69, 250},  {74, 267},  {75, 271},  {81, 286},  {82, 289},  {83, 293},  {84, 294},  {87, 306},
      {88, 307},  {93, 327},  {94, 331},  {95, 340},  {96, 342},  {98, 350},  {99, 351},  {100, 352},
      {104, 368}, {107, 380}, {108, 384}, {123, 444}, {124, 448}, {139, 508}, {140, 512}, {144, 528},
      {146, 536}, {160, 592}, {161, 596}, {162, 597}, {163, 598}, {165, 600}, {167, 608},
      {168, 612}, {169, 615}, {170, 618}, {171, 621}, {173, 623}, {174, 624}, {189, 684}, {190, 688}, {191, 691},
      {192, 692}, {201, 701}, {203, 702}, {208, 707}, {209, 708}, {211, 710}, {217, 716}, {218, 717}, {238, 720},
      {240, 722}, {241, 724}, {219, 725}, {220, 749}, {221, 761}, {222, 764}, {224, 766}, {225, 769}, {228, 772},
      {230, 773}, {231, 774}, {236, 779}};
  for (const auto& [id, address] : addresses) {
    SCOPED_TRACE(id);
    EXPECT_EQ(rig.As<CPrimitiveParameter>(id)->GetValueWrapper()->GetAddress(), address);
  }
}

TEST(DeviceParameterTable, TheCollectionsListTheirMembersInNumberOrder) {
  struct Member {
    // Different members may lead to the same parameter: in pv, members 0 and 2 both name 69 under
    // different keys.
    ULONG parameterId;
    const wchar_t* key;
    // The member's own help key, which may differ from the parameter's: row 75 has an empty help,
    // but its member has "alarm_code_help".
    const wchar_t* help;
  };
  // The position in the vector is the member number, so inserting a line shifts all later ones.
  // The index chains of the next test depend on it, for instance member 12 being 79.
  const std::vector<Member> pv = {
      {69, L"units", L"digital_units_help"},
      {68, L"blank", L"digital_value_help"},
      {69, L"sensor_unit", L"digital_units_help"},
      {70, L"pv_UPPER_SENSOR_LIMIT_Descr", L"upper_sensor_limit_help"},
      {71, L"pv_LOWER_SENSOR_LIMIT_Descr", L"lower_sensor_limit_help"},
      {72, L"minimum_span", L"minimum_span_help"},
      {73, L"damping_value", L"seconds_damping_value_help"},
      {74, L"analog_output_value", L"analog_value_help"},
      {75, L"alarm_select", L"alarm_code_help"},
      {76, L"percent_of_range", L"percent_of_range_help"},
      {77, L"transfer_function", L"transfer_function_help"},
      {78, L"range_units", L"range_units_help"},
      {79, L"urv", L"upper_range_value_help"},
      {80, L"lrv", L"lower_range_value_help"},
      {81, L"sensor_serial_number", L"sensor_serial_number_help"},
  };
  const std::vector<Member> sv = {{83, L"units", L"digital_units_help"}, {82, L"blank", L"digital_value_help"}};
  TableRig rig;
  for (const auto& [id, name, expected] :
       {std::tuple{41000u, L"pv", pv}, std::tuple{41001u, L"sv", sv}}) {
    SCOPED_TRACE(id);
    auto* collection = rig.As<CStandardCollectionParameter>(id);
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(W(collection->GetName()), name);
    EXPECT_FALSE(collection->IsNotifyEnabled());
    const auto members = collection->GetMembers();
    ASSERT_EQ(members.size(), expected.size());
    LONG number = 0;
    for (const auto& [memberNumber, member] : members) {
      SCOPED_TRACE(memberNumber);
      // Numbers must run from 0 without a gap, since the same counter also picks the expected
      // entry.
      EXPECT_EQ(memberNumber, number);
      EXPECT_EQ(member.parameterId, expected[number].parameterId);
      EXPECT_EQ(W(member.nameKey), expected[number].key);
      EXPECT_EQ(W(member.helpKey), expected[number].help);
      // Compares pointers: the collection must lead to the very object the memory holds, not to a
      // copy with equal attributes.
      EXPECT_EQ(collection->GetMember(memberNumber), rig.memory.GetParameter(expected[number].parameterId));
      ++number;
    }
  }
}

TEST(DeviceParameterTable, TheDynamicVariablesLeadToTheCollectionsAndTheirMembers) {
  TableRig rig;
  auto* array = rig.As<CHARTIndexArray>(46000);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(W(array->GetName()), L"dynamic_variables");
  EXPECT_FALSE(array->IsNotifyEnabled());
  const auto elements = array->GetElements();
  ASSERT_EQ(elements.size(), 2u);
  const ULONG collections[] = {41000, 41001};
  const wchar_t* keys[] = {L"pv", L"sv"};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The array counts its elements from 1, while the collections count their members from 0.
    EXPECT_EQ(elements[i].index, static_cast<LONG>(i + 1));
    EXPECT_EQ(elements[i].parameterId, collections[i]);
    EXPECT_EQ(elements[i].subIndexValue, -1);
    EXPECT_TRUE(elements[i].subIndexIsParameter);
    EXPECT_EQ(W(elements[i].nameKey), keys[i]);
    EXPECT_EQ(W(elements[i].helpKey), L"");
  }

  struct Case {
    CIndexChain steps;
    ULONG reached;
  };
  // The first step picks the array element by its index, the second the member of the collection
  // reached. {1, 0}, {12, 0} goes through pv (41000) to member 12, "urv", which is 79; {2, 0}, {1,
  // 0} goes through sv (41001) to member 1, which is 82. A single step ends at the collection
  // itself.
  const Case cases[] = {
      {{{1, 0}, {12, 0}}, 79},
      {{{2, 0}, {1, 0}}, 82},
      {{{1, 0}, {0, 0}}, 69},
      {{{1, 0}}, 41000},
      {{{2, 0}}, 41001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reached);
    EXPECT_EQ(ResolveIndexedParameter(&rig.memory, 46000, &c.steps), rig.memory.GetParameter(c.reached));
  }
}

// Both runs must create the same parameters; they differ only in whether the name lookup is
// filled.
TEST(DeviceParameterTable, OnlyTheOnlineRunRecordsTheNames) {
  for (bool online : {true, false}) {
    SCOPED_TRACE(online ? "online" : "offline");
    TableRig rig(online);
    EXPECT_EQ(rig.Ids(), kTableIds);
    INameLookup* lookup = rig.services.GetNameLookup();
    const std::map<std::wstring, ULONG> names = {
        {L"sensor_value", 68}, {L"sensor_units", 69}, {L"sensor_serial_number", 81}, {L"sensor2_units", 83},
        {L"pv", 41000},        {L"sv", 41001},        {L"dynamic_variables", 46000}};
    for (const auto& [name, id] : names) {
      SCOPED_TRACE(std::string(name.begin(), name.end()));
      // Expects the name to be present online and absent offline; the id is asked for only where
      // the name exists.
      ASSERT_EQ(lookup->HasName(name.c_str()), online);
      if (online) {
        EXPECT_EQ(lookup->GetIDForName(name.c_str()), id);
      }
    }
  }
}

TEST(DeviceParameterTable, AfterTheStandardParametersTheTableDrawsDeviceStatusAsLampsAndNotifiesForThem) {
  // Constructed before the rig so that it is already there for what is logged while the rig runs
  // the table.
  CapturingLogger log;
  TableRig rig(true, true);
  // The standard parameters have the lowest ids and therefore precede the table's ids in the
  // expected list.
  std::vector<ULONG> expected = {0, 1, 2};
  expected.insert(expected.end(), kTableIds.begin(), kTableIds.end());
  EXPECT_EQ(rig.Ids(), expected);
  // The enumeration rows of kRows expect 0 here; the table has to set 1 on this parameter, which
  // it did not create itself.
  EXPECT_EQ(rig.As<CBitEnumParameter>(STANDARD_HART_DEVICE_STATUS_ID)->GetExtraNumber(), 1);
  for (ULONG id : {0u, 1u, 2u}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(rig.memory.GetParameter(id)->IsNotifyEnabled());
  }
  // No entry may have level 1 or below; an empty log passes too.
  for (const LoggedEntry& entry : log.Entries()) EXPECT_GT(entry.level, 1);
}

TEST(DeviceParameterTable, AfterTheRunRowsAnnounceAttributeChangesAndContainersDoNot) {
  TableRig rig;
  EventRig ui;
  // Connected only after the rig has run the table, so events come solely from the changes made
  // below.
  rig.memory.SetEventSink(ui.Manager());
  rig.memory.AddListener(kListener);
  // A real change, since the rows are visible after the run. It must give exactly one event,
  // carrying the id as text.
  rig.As<CPrimitiveParameter>(68)->SetVisible(false);
  EXPECT_EQ(ui.Events(), (ReceivedEvents{{110, L"68"}}));
  rig.memory.GetParameter(41000)->SetLabel(L"other_label");
  rig.memory.GetParameter(46000)->SetHelp(L"other_help");
  // Empty only if Events() hands each event out once, so the one for row 68 does not return here.
  // Containers have notification off, so their new label and help raise nothing.
  EXPECT_EQ(ui.Events(), ReceivedEvents());
}

// Examines the static table itself without running it, so no rig is needed.
TEST(DeviceParameterTable, TheClosingListIsEveryPrimitiveRowButTheLongTagWithTheStandardParametersAmongThem) {
  const ParameterTable& table = DeviceParameterTable();
  std::vector<ULONG> expected;
  for (const ParameterTableRow& row : table.rows) {
    // Rows with another negative type are left out of the list, as is 237; the date type is
    // therefore named separately.
    if ((row.type >= 0 || row.type == PARAMETER_TABLE_DATE) && row.id != 237) expected.push_back(row.id);
    // The standard ids are not rows of the table, so they are inserted at fixed places: 0 directly
    // after 208, then 1 and 2 directly after 241.
    if (row.id == 208) expected.push_back(0);
    if (row.id == 241) expected.insert(expected.end(), {1, 2});
  }
  std::vector<ULONG> listed(table.notifyIds.begin(), table.notifyIds.end());
  // Order and duplicates count in this comparison, so moving a row in the table requires the same
  // move in notifyIds.
  EXPECT_EQ(listed, expected);
  // Before the first travel segment is read, pre_read_travel_seg runs; nothing else has one.
  ASSERT_EQ(table.preReadActions.size(), 1u);
  EXPECT_EQ(table.preReadActions[0].parameterId, 124u);
  EXPECT_EQ(table.preReadActions[0].methodId, 20013);
}

}  // namespace
