// The long tag, the configuration, process-value and tuning rows (237, 4 to 35) and the input and
// output characteristic points (36 to 67), checked against a transcription typed here from the
// device's documentation, before any updater has run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/StringParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "tests/DeviceModel/support/EventRig.h"
#include "tests/DtmSpecific/TableRig.h"
#include "tests/support/StandInLanguageSupport.h"

namespace {

using devicemodel_test::EventRig;
using devicemodel_test::kListener;
using devicemodel_test::ReceivedEvents;
using dtmspecific_test::kFloatHigh;
using dtmspecific_test::kFloatLow;
using dtmspecific_test::W;

// The table online, without the standard rows.
using RowsRig = dtmspecific_test::TableRig;

// Unit: "" none, "C" the name and "_ConstantUnit", else the key.
struct NumericRow {
  ULONG id;
  const wchar_t* name;
  // The number GetValueType must return. In the table, 10 goes with rows shown by %u and bounded
  // to 0 to 255, and 50 with rows shown with decimals, whose values the tests below write as
  // floats.
  LONG type;
  const wchar_t* unit;
  const wchar_t* format;
  // The bounds apply to the stored value, before the factor. Row 28 is stored as 0 to 1 with
  // factor 100, so the user may enter 0 to 100 and an entry of 101 is refused.
  double minimum;
  double maximum;
  // The shown value is the stored value times this factor, and an entry is divided by it: with
  // 100, a stored 0.5 is shown as 50.00.
  double factor;
  LONG handling;
  bool visible;
  bool dynamic;
};
// These are plain codes, not bits to combine: RW is 2, which is not W_ joined with R. The
// underscore keeps W_ apart from the text conversion W brought in above.
constexpr LONG R = 0, W_ = 1, RW = 2;
constexpr double L = kFloatLow, H = kFloatHigh;
// Together with kEnumRows this table covers ids 4 to 35 without a gap or an overlap, so an id
// moved between the two kinds must leave one table and enter the other. The points from 36 on and
// the long tag have tests of their own.
const NumericRow kNumericRows[] = {
    {4, L"mxt_cmd_num", 10, L"", L"%u", 0, 255, 1, R, true, false},
    {5, L"mxt_slot0", 10, L"", L"%u", 0, 255, 1, R, true, false},
    {6, L"mxt_slot1", 10, L"", L"%u", 0, 255, 1, R, true, false},
    {7, L"mxt_slot2", 10, L"", L"%u", 0, 255, 1, R, true, false},
    {8, L"mxt_slot3", 10, L"", L"%u", 0, 255, 1, R, true, false},
    {13, L"dummy_byte_cmd_133", 10, L"", L"%u", 0, 255, 1, RW, true, false},
    {17, L"rlm_fail_safe_direction", 10, L"", L"%u", 0, 255, 1, R, true, false},
    {18, L"rlm_iin_ma_data4", 50, L"C", L"%.2f", L, H, 1, R, true, true},
    {19, L"rlm_travel_data4", 50, L"Percent", L"%.2f", L, H, 100, R, true, true},
    {20, L"rlm_temp_data4", 50, L"C", L"%.2f", L, H, 1, R, true, true},
    {21, L"rlm_drive_signal_data4", 50, L"Percent", L"%.2f", L, H, 100, R, true, true},
    {22, L"rlm_iin_persent_data4", 50, L"Percent", L"%.2f", L, H, 100, R, true, true},
    {23, L"rlm_persent_iil_data4", 50, L"Percent", L"%.2f", L, H, 100, W_, true, false},
    {24, L"rlm_duty_drive_signal_data4", 50, L"Percent", L"%.2f", L, H, 100, W_, true, false},
    {25, L"p_data4", 50, L"C", L"%.3f", -19999, 19999, 1, R, false, false},
    {26, L"i_data4", 50, L"C", L"%.3f", -19999, 19999, 1, R, false, false},
    {27, L"d_data4", 50, L"C", L"%.4f", -19999, 19999, 1, R, false, false},
    {28, L"ge_data4", 50, L"Percent", L"%.2f", 0, 1, 100, R, false, false},
    {29, L"gp_data4", 50, L"C", L"%.4f", -19999, 19999, 1, R, false, false},
    {30, L"gi_data4", 50, L"C", L"%.3f", -19999, 19999, 1, R, false, false},
    {31, L"gd_data4", 50, L"C", L"%.4f", -19999, 19999, 1, R, false, false},
    {32, L"rlm_shut_degree_data4", 50, L"C", L"%.3f", L, H, 1, RW, true, false},
    {33, L"rlm_open_degree_data4", 50, L"C", L"%.3f", L, H, 1, RW, true, false},
    {34, L"rlm_speed_data4", 50, L"C", L"%.2f", L, H, 100, RW, true, false},
    {35, L"rlm_error_data4", 50, L"", L"%.2f", L, H, 100, RW, true, false},
};

struct EnumRow {
  ULONG id;
  const wchar_t* name;
  ULONG entries;  // values 0 to entries - 1
  // Compared with GetExtraNumber. The first four enumerations have 2, the last three 0.
  LONG style;
  bool visible;
  bool expires;
  bool updater;
};
const EnumRow kEnumRows[] = {
    {9, L"positioner_action_byte", 2, 2, true, true, false},
    {10, L"actuator_action_byte", 2, 2, true, true, false},
    {11, L"valve_chara_byte", 4, 2, true, true, true},
    {12, L"valve_action_byte", 2, 2, true, true, false},
    {14, L"actuator_size", 10, 0, true, true, true},
    {15, L"hysteresis_size", 3, 0, false, true, false},
    {16, L"rlm_software_ver_dsp", 256, 0, true, false, false},
};

// Ids 0 to 3 must be absent because the rig holds the device's table alone. Id 237 lies outside
// the loop and is asked for separately.
TEST(ConfigurationRows, TheMemoryHoldsTheLongTagAndEveryIdFromFourToSixtySeven) {
  RowsRig rig;
  for (ULONG id = 0; id < 68; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(rig.memory.Contains(id), id >= 4);
  }
  EXPECT_TRUE(rig.memory.Contains(237));
}

TEST(ConfigurationRows, NumericRowsHaveTheirAttributes) {
  // NumericRow has no field for updaters, so the expected number comes from the condition in the
  // call. A numeric row that gains or loses an updater needs that condition changed, not the
  // table.
  RowsRig rig;
  // Only the gain's row (28) carries an updater.
  for (const NumericRow& row : kNumericRows)
    dtmspecific_test::ExpectNumericRow(rig, row, row.visible, true, row.id == 28 ? 1 : 0);
}

// Entry values must equal their index, so each list runs from 0 without a gap. The keys follow
// name, value and suffix: row 11 has 4 entries, so its last key is valve_chara_byte_3_EnumDescr.
TEST(ConfigurationRows, EnumerationsHaveTheirEntriesStyleAndFirstValue) {
  RowsRig rig;
  for (const EnumRow& row : kEnumRows) {
    SCOPED_TRACE(row.id);
    auto* choice = rig.As<CEnumParameter>(row.id);
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(W(choice->GetName()), row.name);
    EXPECT_EQ(choice->GetValueType(), 60);
    EXPECT_EQ(W(choice->GetLabel()), std::wstring(row.name) + L"_Label");
    EXPECT_EQ(W(choice->GetHelp()), L"");
    EXPECT_EQ(W(choice->GetUnit()), L"");
    // This must stop the test on a mismatch, because the loop and the look-up of the last key
    // below take row.entries as the true number of entries.
    ASSERT_EQ(choice->GetEntryCount(), row.entries);
    for (ULONG index = 0; index < row.entries; ++index) {
      // No entry has the value 9999, the largest being 255, so a look-up that reports success
      // without writing its result is noticed.
      ULONG value = 9999;
      ASSERT_TRUE(choice->GetEntryValueAt(index, value));
      EXPECT_EQ(value, index);
    }
    const ULONG last = row.entries - 1;
    EXPECT_EQ(W(choice->GetEntryKey(last)), std::wstring(row.name) + L"_" + std::to_wstring(last) + L"_EnumDescr");
    EXPECT_EQ(W(choice->GetEntrySecondKey(last)), L"");
    EXPECT_EQ(choice->GetExtraNumber(), row.style);
    // Without a default the value still reads as 0, which is also the value of the first entry.
    EXPECT_FALSE(choice->HasDefaultValue());
    EXPECT_EQ(choice->GetValueWrapper()->GetUInt32(), 0u);
    EXPECT_EQ(choice->GetHandling(), R);
    EXPECT_EQ(choice->IsVisible(), row.visible);
    EXPECT_FALSE(choice->IsDynamic());
    EXPECT_EQ(choice->GetValueExpires(), row.expires);
    EXPECT_EQ(choice->HasUpdaters(), row.updater);
    EXPECT_TRUE(choice->IsNotifyEnabled());
  }
  // These two keys are written out in full, so the key format is also held against literal text
  // and not just against the concatenation used in the loop. They cover the first entry of one
  // list and the last of the longest.
  EXPECT_EQ(W(rig.As<CEnumParameter>(16)->GetEntryKey(255)), L"rlm_software_ver_dsp_255_EnumDescr");
  EXPECT_EQ(W(rig.As<CEnumParameter>(9)->GetEntryKey(0)), L"positioner_action_byte_0_EnumDescr");
}

TEST(ConfigurationRows, TheLongTagKeepsItsCreationTextAndAnnouncesNoAttributeChange) {
  RowsRig rig;
  auto* tag = rig.As<CPrimitiveParameter>(237);
  ASSERT_NE(tag, nullptr);
  EXPECT_NE(dynamic_cast<CStringParameter*>(tag), nullptr);
  EXPECT_EQ(W(tag->GetName()), L"long_tag");
  EXPECT_EQ(tag->GetValueType(), 81);
  EXPECT_EQ(tag->GetSize(), 32u);
  EXPECT_EQ(W(tag->GetLabel()), L"long_tag_label");
  EXPECT_EQ(W(tag->GetHelp()), L"long_tag_help");
  EXPECT_EQ(W(tag->GetUnit()), L"");
  EXPECT_EQ(tag->GetHandling(), RW);
  EXPECT_TRUE(tag->IsVisible());
  EXPECT_FALSE(tag->HasUpdaters());
  // The creation text fills the whole size of the tag, 32 question marks for the 32 checked above.
  EXPECT_EQ(W(tag->GetEngineeringValue()), std::wstring(32, L'?'));
  EXPECT_FALSE(tag->IsNotifyEnabled());

  EventRig ui;
  rig.memory.SetEventSink(ui.Manager());
  rig.memory.AddListener(kListener);
  tag->SetVisible(false);
  EXPECT_EQ(ui.Events(), ReceivedEvents());
  // The same call on row 4 is the control: its event proves that sink and listener are connected,
  // so the empty list for the tag means that the tag itself stays silent. Row 4 starts visible,
  // which makes this a real change.
  rig.As<CPrimitiveParameter>(4)->SetVisible(false);
  EXPECT_EQ(ui.Events(), (ReceivedEvents{{110, L"4"}}));
}

TEST(ConfigurationRows, ValuesAreShownScaledAndEnteredValuesAreChecked) {
  StandInLanguageSupport texts;
  // The placeholders let the message show the limits it was given, so the test can see that they
  // are scaled for the user.
  texts.SetText(L"EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE", L"between %g and %g");
  RowsRig rig;
  struct Entry {
    ULONG id;
    const wchar_t* text;
    bool accepted;
    double stored;  // after the entry
  };
  // The entries share one rig and run in order, so a refused entry must leave what the entry
  // before it stored: row 4 takes 255, then refuses 256 and still holds 255. Row 6 has no accepted
  // entry before its refusal and stays at its initial 0.
  const Entry entries[] = {
      {4, L"0", true, 0},      {4, L"255", true, 255},  {4, L"256", false, 255}, {5, L"255", true, 255},
      {6, L"256", false, 0},   {7, L"255", true, 255},  {8, L"256", false, 0},   {13, L"255", true, 255},
      {13, L"256", false, 255}, {17, L"255", true, 255}, {17, L"256", false, 255}, {28, L"100", true, 1},
      {28, L"101", false, 1},  {36, L"50", true, 0.5},  {67, L"-50", true, -0.5}, {25, L"-19999", true, -19999},
      {25, L"-20000", false, -19999},
  };
  for (const Entry& entry : entries) {
    SCOPED_TRACE(std::to_string(entry.id) + " " + std::string(entry.text, entry.text + wcslen(entry.text)));
    auto* number = rig.As<CNumericParameter>(entry.id);
    _bstr_t message;
    EXPECT_EQ(number->SetFromEngineeringValue(entry.text, message), entry.accepted);
    // Exact comparison works because the expected values, such as 0.5 for an entered 50 with
    // factor 100, have exact binary forms.
    EXPECT_EQ(number->GetValueWrapper()->GetDouble(), entry.stored);
    if (!entry.accepted && entry.id == 28) {
      EXPECT_EQ(W(message), L"between 0 and 100");
    }
  }

  struct Shown {
    ULONG id;
    float stored;
    const wchar_t* text;
  };
  const Shown shown[] = {
      {19, 0.5f, L"50.00"},   {18, 12.3456f, L"12.35"}, {34, 0.125f, L"12.50"}, {35, 0.5f, L"50.00"},
      {25, 1.5f, L"1.500"},   {27, 1.5f, L"1.5000"},    {30, 1.5f, L"1.500"},   {36, 0.25f, L"25.00"},
      {67, 0.25f, L"25.00"},  {4, 0, L"255"},  // 4 as entered above
  };
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.id);
    auto* number = rig.As<CNumericParameter>(s.id);
    // Row 4 is not written here and must still show the 255 of the first loop, so both loops need
    // the same rig.
    if (s.id != 4) number->SetFloatValue(s.stored);
    EXPECT_EQ(W(number->GetEngineeringValue()), s.text);
  }
}

// This state exists only until the updaters run: their start-up pass replaces the wide inner
// bounds, so the rig must not start them. With 36 and 52 as first ids, n = 16 gives 51 and 67, the
// ends of the two series.
TEST(ConfigurationRows, CharacteristicPointsStartAlikeWithFixedOuterBounds) {
  RowsRig rig;
  for (const auto& [first, series] : {std::pair{36u, L"rlm_in"}, std::pair{52u, L"rlm_out"}}) {
    for (ULONG n = 1; n <= 16; ++n) {
      const ULONG id = first + n - 1;
      SCOPED_TRACE(id);
      auto* point = rig.As<CNumericParameter>(id);
      ASSERT_NE(point, nullptr);
      const std::wstring name = std::wstring(series) + std::to_wstring(n) + L"_data4";
      EXPECT_EQ(W(point->GetName()), name);
      EXPECT_EQ(point->GetValueType(), 50);
      EXPECT_EQ(W(point->GetLabel()), name + L"_Label");
      EXPECT_EQ(W(point->GetHelp()), L"");
      EXPECT_EQ(W(point->GetUnit()), L"Percent");
      EXPECT_EQ(W(point->GetNumericOptions()->GetEditFormat()), L"%.2f");
      CNumericRange* range = point->GetRanges();
      ASSERT_NE(range, nullptr);
      EXPECT_EQ(range->GetNext(), nullptr);
      // Only the lower bound of point 1 and the upper bound of point 16 are narrower than the
      // float limits. They are stored values: with factor 100, 199.99 stands for an entry of
      // 19999.
      EXPECT_EQ(range->GetMinimum(), n == 1 ? -199.99 : kFloatLow);
      EXPECT_EQ(range->GetMaximum(), n == 16 ? 199.99 : kFloatHigh);
      EXPECT_EQ(point->GetFactor(), 100.0);
      EXPECT_EQ(point->GetFloatValue(), 0.0f);
      EXPECT_EQ(point->GetHandling(), R);
      EXPECT_FALSE(point->IsVisible());
      EXPECT_FALSE(point->IsDynamic());
      EXPECT_TRUE(point->IsNotifyEnabled());
    }
  }
}

}  // namespace
