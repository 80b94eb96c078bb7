// The field-value, valve-diagnostics and travel-rate rows (84 to 123) and the travel-segment,
// alarm-threshold and ramp rows (124 to 167), checked against a transcription typed here from the
// device's documentation, before any updater has run.
#include <gtest/gtest.h>

#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/StringParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "tests/DtmSpecific/TableRig.h"
#include "tests/support/StandInLanguageSupport.h"

namespace {

using dtmspecific_test::kFloatHigh;
using dtmspecific_test::kFloatLow;
using dtmspecific_test::TableRig;
using dtmspecific_test::W;

// Unit: "" none, "C" the name and "_ConstantUnit", else the key. Format: the edit format the
// parameter holds (an integer row without its own one keeps "%u").
struct NumericRow {
  ULONG id;
  const wchar_t* name;
  LONG type;
  const wchar_t* unit;
  const wchar_t* format;
  // Both bounds are in the stored scale, before the factor is applied: the maximum 1 of parameter
  // 102 is shown as 100.00.
  double minimum;
  double maximum;
  // Shown value = stored value * factor. With 100, a stored 0.5 is shown as 50.00, and an entered
  // 50 is stored as 0.5.
  double factor;
  LONG handling;
  bool dynamic;
  bool expires;
};
// Handling as plain numbers: 0 read, 1 write, 2 both. The underscore keeps W_ apart from the text
// helper W.
constexpr LONG R = 0, W_ = 1, RW = 2;
// L and H mark a side of the range that has no limit of its own in the row.
constexpr double L = kFloatLow, H = kFloatHigh;
constexpr LONG U8 = 10, U16 = 11, U32 = 13, F = 50;

// 22 rows for 84 to 107. 87 is an enumeration and 94 a string, so they have their own checks. 93
// is the one row here that doesn't expire, which fits that no command reads or writes it.
const NumericRow kFieldAndDiagnosticRows[] = {
    {84, L"f_iin_ma", F, L"C", L"%.2f", 4, H, 1, R, true, true},
    {85, L"f_travel_persent", F, L"Percent", L"%.2f", L, H, 1, R, true, true},
    {86, L"f_drive_signal_persent", F, L"Percent", L"%.2f", L, H, 1, R, true, true},
    {88, L"f_iin_range_high", F, L"mA", L"%.2f", 3.5, 24, 1, R, false, true},
    {89, L"f_iin_range_low", F, L"mA", L"%.2f", 3.5, 24, 1, R, false, true},
    {90, L"f_cutoff_high", F, L"Percent", L"%.2f", L, 199.99, 100, R, false, true},
    {91, L"f_cutoff_low", F, L"Percent", L"%.2f", -199.99, H, 100, R, false, true},
    {92, L"f_temp_degc", F, L"", L"%.2f", L, H, 1, R, false, true},
    {93, L"f_temp_degf", F, L"", L"%.2f", L, H, 1, RW, false, false},
    {95, L"v_stick_slip_N", U16, L"", L"%5u", 0, 65535, 1, RW, false, true},
    {96, L"v_stick_slip_X", F, L"", L"%.8f", L, H, 1, R, false, true},
    {97, L"v_stick_slip_Y", F, L"", L"%.8f", L, H, 1, R, false, true},
    {98, L"v_stick_slip_count", U8, L"", L"%3u", 0, 255, 1, R, false, true},
    {99, L"v_stick_slip_count_threshold", U8, L"", L"%3u", 0, 255, 1, RW, false, true},
    {100, L"v_stick_slip_xy_threshold", F, L"", L"%.2f", 1, 100000000, 1, RW, false, true},
    {101, L"v_total_stroke", F, L"Percent", L"%.2f", 0, 10000000, 100, RW, false, true},
    {102, L"v_total_stroke_DB", F, L"Percent", L"%.2f", 0, 1, 100, RW, false, true},
    {103, L"v_total_stroke_threshold", F, L"Percent", L"%.2f", 0, 10000000, 100, RW, false, true},
    {104, L"vf_cycle_count", U32, L"C", L"%u", 0, 100000, 1, RW, false, true},
    {105, L"v_cycle_hi", F, L"Percent", L"%.2f", L, 1, 100, RW, false, true},
    {106, L"v_cycle_lo", F, L"Percent", L"%.2f", -0.1, H, 100, RW, false, true},
    {107, L"v_cycle_count_threshold", U32, L"C", L"%u", 0, 100000, 1, RW, false, true},
};

// 26 rows for 140 to 167, without the enumerations 161 and 162. The three rows 158 to 160 don't
// expire, unlike the others in this list.
const NumericRow kAlarmRows[] = {
    {140, L"v_travel_err_db_puls", F, L"Percent", L"%.2f", 0, 1, 100, RW, false, true},
    {141, L"v_travel_err_db_minus", F, L"Percent", L"%.2f", -1, 0, 100, RW, false, true},
    {142, L"vf_travel_err_db_time", F, L"sec", L"%.2f", 0, 3600, 1, RW, false, true},
    {143, L"v_travel_err", F, L"Percent", L"%.2f", L, H, 100, R, false, true},
    {144, L"v_shut_off_threshold", U32, L"C", L"%u", 0, 100000, 1, RW, false, true},
    {145, L"v_shut_off_count", U32, L"C", L"%u", 0, 100000, 1, RW, false, true},
    {146, L"v_max_speed_threshold_plus", F, L"C", L"%.2f", 0, 10, 100, RW, false, true},
    {147, L"v_max_speed_threshold_minus", F, L"C", L"%.2f", -10, 0, 100, RW, false, true},
    {148, L"v_max_speed_plus", F, L"C", L"%.2f", L, H, 100, R, false, true},
    {149, L"v_max_speed_minus", F, L"C", L"%.2f", L, H, 100, R, false, true},
    {150, L"v_deviation_threshold_plus", F, L"Percent", L"%.2f", L, 2, 100, RW, false, true},
    {151, L"v_deviation_threshold_minus", F, L"Percent", L"%.2f", -1, H, 100, RW, false, true},
    {152, L"vf_deviation_time", F, L"sec", L"%.2f", 0, 19800, 1, RW, false, true},
    {153, L"v_deviation_value", F, L"Percent", L"%.2f", L, H, 100, R, false, true},
    {154, L"v_temp_threshold_hi", F, L"C", L"%.2f", L, 200, 1, RW, false, true},
    {155, L"v_temp_threshold_lo", F, L"C", L"%.2f", -100, H, 1, RW, false, true},
    {156, L"vf_temp_time", F, L"sec", L"%.2f", 0, 600000, 1, RW, false, true},
    {157, L"v_temp_value", F, L"C", L"%.2f", L, H, 1, R, false, true},
    {158, L"v_local_temp_threshold_hi", F, L"", L"%.2f", L, H, 1, RW, false, false},
    {159, L"v_local_temp_threshold_lo", F, L"", L"%.2f", L, H, 1, RW, false, false},
    {160, L"v_local_temp_value", F, L"", L"%.2f", L, H, 1, RW, false, false},
    {163, L"v_read_valve_alert1", U8, L"", L"%u", 0, 255, 1, R, false, true},
    {164, L"v_read_valve_alert2", U8, L"", L"%u", 0, 255, 1, R, false, true},
    {165, L"v_write_ramp_time", F, L"sec", L"%.0f", L, 600, 1, W_, false, true},
    {166, L"v_write_ramp_end_time", F, L"sec", L"%.0f", L, H, 1, W_, false, true},
    {167, L"v_start_or_target_sp", F, L"Percent", L"%.2f", L, H, 100, W_, false, true},
};

// The sixteen travel rate ratios and the sixteen segments, each series typed as one row.
const std::vector<NumericRow>& Series() {
  // Must stay static and complete before the rows are built: each row keeps a pointer from c_str()
  // of one of these strings. If the strings were local to the builder or the vector grew later,
  // those pointers would dangle.
  static const std::vector<std::wstring> names = [] {
    std::vector<std::wstring> all;
    for (ULONG n = 1; n <= 16; ++n) all.push_back(L"v_travel_rate_ratio" + std::to_wstring(n));
    for (ULONG n = 1; n <= 16; ++n) all.push_back(L"v_travel_seg" + std::to_wstring(n));
    return all;
  }();
  static const std::vector<NumericRow> rows = [] {
    std::vector<NumericRow> all;
    // n = 1 gives id 108 and n = 16 gives 123. The maximum is chosen in the stored scale:
    // 21474836.47 * 100 is 2147483647.
    for (ULONG n = 1; n <= 16; ++n)
      all.push_back({107 + n, names[n - 1].c_str(), F, L"Percent", L"%.2f", 0, 21474836.47, 100, R, false, true});
    // n = 1 gives id 124 and names[16], the first name after the sixteen ratios. Just the outer
    // ends of the series have fixed limits, -1 for the first segment and 3 for the last. The
    // bounds in between are still open, as no updater has run.
    for (ULONG n = 1; n <= 16; ++n)
      all.push_back({123 + n, names[15 + n].c_str(), F, L"Percent", L"%.2f", n == 1 ? -1 : L, n == 16 ? 3 : H, 100,
                     RW, false, true});
    return all;
  }();
  return rows;
}

struct EnumRow {
  ULONG id;
  const wchar_t* name;
  // Compared with the parameter's extra number: 0 for the mode and 2 for the two alarm switches.
  LONG style;
  bool hasDefault;
  // The value expected in a fresh memory. It is checked for rows without a default too, and those
  // start at 0.
  ULONG initial;
  bool dynamic;
};
const EnumRow kEnumRows[] = {
    {87, L"f_inst_mode", 0, true, 1, true},
    {161, L"v_diag_alarm_stick_slip_enabled", 2, false, 0, false},
    {162, L"v_diag_alarm_temperature_alert_enabled", 2, false, 0, false},
};

// The rows that carry an updater (one each): the mode, the four threshold pairs and the segments.
bool HasRule(ULONG id) {
  static const std::set<ULONG> owners = [] {
    // The pairs are 90/91, 105/106, 150/151 and 154/155. Both members of a pair are listed,
    // because each carries an updater of its own.
    std::set<ULONG> ids = {87, 90, 91, 105, 106, 150, 151, 154, 155};
    for (ULONG id = 124; id <= 139; ++id) ids.insert(id);
    return ids;
  }();
  return owners.count(id) == 1;
}

void ExpectNumericRow(TableRig& rig, const NumericRow& row) {
  // Adds what this range of ids knows to the shared check: the expected updater count, 1 for an id
  // in HasRule and 0 otherwise. A lost updater and an unexpected one both fail.
  dtmspecific_test::ExpectNumericRow(rig, row, true, row.expires, HasRule(row.id) ? 1 : 0);
}

TEST(DiagnosticsAndAlarmRows, TheMemoryHoldsEveryIdFromEightyFourToOneHundredSixtySeven) {
  TableRig rig;
  for (ULONG id = 84; id <= 167; ++id) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(rig.memory.Contains(id));
  }
  // 22 + 26 + 32 + 3 rows, plus 1 for the factory number 94, make the 84 ids from 84 to 167. A row
  // left out of the lists would otherwise just go unchecked.
  EXPECT_EQ(std::size(kFieldAndDiagnosticRows) + std::size(kAlarmRows) + Series().size() + std::size(kEnumRows) + 1,
            84u);
}

TEST(DiagnosticsAndAlarmRows, NumericRowsHaveTheirAttributes) {
  // One rig serves the three lists, since the checks are about the attributes of a freshly built
  // table.
  TableRig rig;
  for (const NumericRow& row : kFieldAndDiagnosticRows) ExpectNumericRow(rig, row);
  for (const NumericRow& row : kAlarmRows) ExpectNumericRow(rig, row);
  for (const NumericRow& row : Series()) ExpectNumericRow(rig, row);
}

TEST(DiagnosticsAndAlarmRows, EnumerationsHaveTwoEntriesTheirStyleAndStartValue) {
  TableRig rig;
  for (const EnumRow& row : kEnumRows) {
    SCOPED_TRACE(row.id);
    auto* choice = rig.As<CEnumParameter>(row.id);
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(W(choice->GetName()), row.name);
    EXPECT_EQ(choice->GetValueType(), 60);
    EXPECT_EQ(W(choice->GetLabel()), std::wstring(row.name) + L"_Label");
    EXPECT_EQ(W(choice->GetHelp()), L"");
    EXPECT_EQ(W(choice->GetUnit()), L"");
    ASSERT_EQ(choice->GetEntryCount(), 2u);
    for (ULONG index = 0; index < 2; ++index) {
      // No entry has this value, so a call that returns true without setting it can't pass. With 0
      // as the start, the first entry would match by accident.
      ULONG value = 9999;
      ASSERT_TRUE(choice->GetEntryValueAt(index, value));
      EXPECT_EQ(value, index);
      // For entry 1 of the mode this is f_inst_mode_1_EnumDescr.
      EXPECT_EQ(W(choice->GetEntryKey(value)), std::wstring(row.name) + L"_" + std::to_wstring(index) + L"_EnumDescr");
      EXPECT_EQ(W(choice->GetEntrySecondKey(value)), L"");
    }
    EXPECT_EQ(choice->GetExtraNumber(), row.style);
    EXPECT_EQ(choice->HasDefaultValue(), row.hasDefault);
    EXPECT_EQ(choice->GetValueWrapper()->GetUInt32(), row.initial);
    EXPECT_EQ(choice->GetHandling(), RW);
    EXPECT_TRUE(choice->IsVisible());
    EXPECT_EQ(choice->IsDynamic(), row.dynamic);
    EXPECT_TRUE(choice->GetValueExpires());
    EXPECT_EQ(choice->GetUpdaters().size(), HasRule(row.id) ? 1u : 0u);
    EXPECT_TRUE(choice->IsNotifyEnabled());
  }
}

TEST(DiagnosticsAndAlarmRows, TheFactoryNumberIsTwelvePackedCharactersWithoutDefault) {
  TableRig rig;
  auto* number = rig.As<CPrimitiveParameter>(94);
  ASSERT_NE(number, nullptr);
  EXPECT_NE(dynamic_cast<CStringPackedAsciiParameter*>(number), nullptr);
  EXPECT_EQ(W(number->GetName()), L"vf_factory_num");
  EXPECT_EQ(number->GetValueType(), 80);
  EXPECT_EQ(W(number->GetLabel()), L"vf_factory_num_Label");
  EXPECT_EQ(W(number->GetUnit()), L"");
  EXPECT_EQ(number->GetHandling(), R);
  EXPECT_TRUE(number->IsVisible());
  EXPECT_TRUE(number->GetValueExpires());
  EXPECT_FALSE(number->HasUpdaters());
  // With no data from the device, the text has its full length already, filled with question
  // marks. Packed characters take six bits each, so the twelve fit into the nine bytes that
  // command 192 returns.
  EXPECT_EQ(W(number->GetEngineeringValue()), std::wstring(12, L'?'));
}

TEST(DiagnosticsAndAlarmRows, OnlyTheFirstSegmentHasAPreReadAction) {
  TableRig rig;
  // Walks the ids of the whole memory, not just 84 to 167, so the action may not turn up on a
  // parameter of another range either.
  for (ULONG id : rig.Ids()) {
    auto* primitive = dynamic_cast<CPrimitiveParameter*>(rig.memory.GetParameter(id));
    // Parameters that aren't primitive have no pre-read action to compare.
    if (!primitive) continue;
    SCOPED_TRACE(id);
    EXPECT_EQ(primitive->GetPreReadAction(), id == 124 ? 20013 : 0);
  }
}

TEST(DiagnosticsAndAlarmRows, ValuesAreShownScaledAndEnteredValuesAreChecked) {
  StandInLanguageSupport texts;
  // Gives the error key a known text, so that a refusal's message can be compared word for word,
  // including the two bounds put into it.
  texts.SetText(L"EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE", L"between %g and %g");
  TableRig rig;
  // The reset ran before the range existed: these start below their minimum.
  for (ULONG id : {84u, 88u, 89u, 100u}) {
    SCOPED_TRACE(id);
    auto* number = rig.As<CNumericParameter>(id);
    EXPECT_EQ(number->GetValueWrapper()->GetDouble(), 0.0);
    // The minimums are 4, 3.5, 3.5 and 1 while the stored value is 0. A new range therefore
    // doesn't pull an existing value into its bounds.
    EXPECT_GT(number->GetRanges()->GetMinimum(), 0.0);
  }

  struct Entry {
    ULONG id;
    const wchar_t* text;
    bool accepted;
    // After a refusal this is the value from before the entry, which shows that a refused text
    // leaves the parameter untouched.
    double stored;  // after the entry
    const wchar_t* message;  // of a refusal, when checked
  };
  // The order matters, because the entries share one rig: the refused 150 for parameter 102
  // expects the 0.5 stored by the entry before it. 150 / 100 is 1.5 and exceeds the maximum of 1,
  // and the message names the bounds as shown, 0 and 100. Entries that hit a bound exactly are
  // accepted, such as 1000 for 146, stored as 10, while 1000.01 is refused.
  const Entry entries[] = {
      {102, L"50", true, 0.5f, nullptr},
      {102, L"150", false, 0.5f, L"between 0 and 100"},
      {100, L"1", true, 1, nullptr},
      {100, L"0.99", false, 1, nullptr},
      {101, L"1000000000", true, 10000000, nullptr},
      {154, L"200", true, 200, nullptr},
      {154, L"200.01", false, 200, nullptr},
      {150, L"200", true, 2, nullptr},
      {146, L"0.00", true, 0, nullptr},
      {146, L"1000.00", true, 10, nullptr},
      {146, L"1000.01", false, 10, nullptr},
      {146, L"-0.01", false, 10, nullptr},
      {147, L"-1000.00", true, -10, nullptr},
      {147, L"0.00", true, 0, nullptr},
      {147, L"0.01", false, 0, nullptr},
      {147, L"-1000.01", false, 0, nullptr},
      {124, L"-100.00", true, -1, nullptr},
      {124, L"-100.01", false, -1, nullptr},
      {139, L"300.00", true, 3, nullptr},
      {139, L"300.01", false, 3, nullptr},
  };
  for (const Entry& entry : entries) {
    SCOPED_TRACE(std::to_string(entry.id) + " " + std::string(entry.text, entry.text + std::wcslen(entry.text)));
    auto* number = rig.As<CNumericParameter>(entry.id);
    _bstr_t message;
    EXPECT_EQ(number->SetFromEngineeringValue(entry.text, message), entry.accepted);
    // The parameter keeps a four-byte float, so the expected value is narrowed in the same way
    // before the comparison.
    EXPECT_EQ(number->GetValueWrapper()->GetDouble(), static_cast<double>(static_cast<float>(entry.stored)));
    if (entry.message) {
      EXPECT_EQ(W(message), entry.message);
    }
  }

  struct Shown {
    ULONG id;
    double stored;
    const wchar_t* text;
  };
  // The width in the format pads small integers: %5u shows 123 with two leading blanks, whereas %u
  // adds none. %.0f rounds, so 12.4 becomes 12 and 7.6 becomes 8. With factor 100, a stored 0.125
  // is shown as 12.50.
  const Shown shown[] = {
      {95, 0, L"    0"},       {95, 123, L"  123"},      {98, 7, L"  7"},          {104, 100000, L"100000"},
      {107, 42, L"42"},        {144, 5, L"5"},           {145, 99, L"99"},         {96, 0.5, L"0.50000000"},
      {165, 12.4, L"12"},      {166, 7.6, L"8"},         {167, 0.5, L"50.00"},     {90, 0.25, L"25.00"},
      {108, 0.125, L"12.50"},  {84, 12.345, L"12.35"},
  };
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.id);
    auto* number = rig.As<CNumericParameter>(s.id);
    if (number->GetValueType() == F) {
      // Float rows get their value in the stored scale, without passing through text. The integer
      // rows in this list have factor 1, so entering the stored number as text gives the same
      // value.
      number->SetFloatValue(static_cast<float>(s.stored));
    } else {
      _bstr_t message;
      ASSERT_TRUE(number->SetFromEngineeringValue(std::to_wstring(static_cast<ULONG>(s.stored)).c_str(), message));
    }
    EXPECT_EQ(W(number->GetEngineeringValue()), s.text);
  }
}

TEST(DiagnosticsAndAlarmRows, RangeBoundsAreShownScaled) {
  TableRig rig;
  struct Bound {
    ULONG id;
    bool minimum;
    const wchar_t* text;
  };
  std::vector<Bound> bounds = {{124, true, L"-100.00"}, {139, false, L"300.00"}, {102, false, L"100.00"},
                               {88, true, L"3.50"},     {154, false, L"200.00"}, {146, false, L"1000.00"}};
  // 21474836.47 * 100 has to come out as exactly 2147483647.00. A four-byte float can't hold that
  // number and would give 2147483648.00, so the bound must keep double precision up to the text.
  for (ULONG id = 108; id <= 123; ++id) bounds.push_back({id, false, L"2147483647.00"});
  for (const Bound& b : bounds) {
    SCOPED_TRACE(b.id);
    auto* number = rig.As<CNumericParameter>(b.id);
    // Bounds are formatted like values, with factor and edit format: the minimum -1 of 124 becomes
    // -100.00, and 3.5 of 88, with factor 1, becomes 3.50.
    EXPECT_EQ(W(b.minimum ? number->GetMinimumText() : number->GetMaximumText()), b.text);
  }
}

}  // namespace
