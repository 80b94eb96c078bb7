// The parameter-table engine on small fixture tables, through the same initializer, guard and
// closing pass as the device's table: each kind's steps, the departures a row can ask for, the
// pre-read actions, and what a failing row leaves behind and logs.
#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/DateParameter.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/HARTIndexArray.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/StringParameter.h"
#include "DeviceModel/UpdaterBase.h"
#include "DeviceModel/VirtualMemory.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "foundation/BaseException.h"
#include "platform/com/ComError.h"
#include "tests/DtmSpecific/TableRig.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/StandInLanguageSupport.h"

namespace {

// The place that a failing table's log entry names first. Texts from a nested failure follow it,
// so some tests compare the start of the location and others the whole of it.
const std::wstring kTableLocation = L"CParameterInitializer::Initialize (.\\DtmSpecific\\ParameterInitializer:9443)";

using dtmspecific_test::W;

// Searching backwards from position 0 can match at the very start and nowhere else; a text shorter
// than the start gives false.
bool StartsWith(const std::wstring& text, const std::wstring& start) { return text.rfind(start, 0) == 0; }

// A memory with its log channel, with or without the standard parameters 0, 1 and 2.
struct MemoryUnderTest {
  // Runs after the members below are built, so the standard parameters are in the memory before a
  // test builds its table on top of them.
  explicit MemoryUnderTest(bool standardParameters) {
    if (standardParameters) CStandardHartParameterInitializer(&memory, &services, nullptr).Initialize();
  }
  // Runs the fixture table through the initializer under test. A failure in a row does not come
  // out of this call; the tests find it in the log and in what the memory holds afterwards.
  void Build(const ParameterTable& table, COperations* operations = nullptr) {
    CParameterInitializer(&memory, &services, operations, table).Initialize();
  }
  CPrimitiveParameter* Primitive(ULONG id) { return memory.GetPrimitiveParameter(id); }
  // Gives null when the parameter is of another class, so comparing the result with null also
  // checks which class the row's type code produced.
  template <class Parameter>
  Parameter* As(ULONG id) {
    return dynamic_cast<Parameter*>(memory.GetParameter(id));
  }

  // Declared before the memory, which takes its address: it is built first and destroyed last.
  CCommonServices services;
  CVirtualMemory memory{nullptr, &services, L"OnlineParameters", true};
};

// Counts its runs; the table attaches it but never runs it.
class CountingUpdater : public CUpdaterBase {
 public:
  // The arguments are the memory and operations that the table was built with; the first test
  // reads both back from the attached updater.
  CountingUpdater(CVirtualMemory* memory, COperations* operations) : CUpdaterBase(memory, operations) {}
  // Both notifications count, so a total of 0 shows that no step of the build, the reset's write
  // included, reached the updater.
  void OnValueSet() override { ++runs; }
  void OnRawValueSet() override { ++runs; }
  int runs = 0;
};

// Rows of every kind, with the departures a row can ask for.
const ParameterTableEntry kEnumEntries[] = {{5}, {6, L"own_six", L"own_six_help"}};
// An entry gives its value, key, help key and state. Null keys are derived from the row's name and
// the value; given keys are used as they stand. The states 7 and 4 take effect because the row
// that uses these entries has the entry-state flag.
const ParameterTableEntry kBits16[] = {{1, nullptr, nullptr, 7}, {4, L"own_bit", L"own_bit_help", 4}};
// Has a state as well, but its row lacks the flag, so the state must read 0 and not 3.
const ParameterTableEntry kBits8[] = {{1, nullptr, nullptr, 3}};

// Fields that a row leaves out keep the row type's defaults, and several checks rest on that. Row
// 20 has the default 8 outside its range of 0 to 1, which makes the order of the steps visible.
// Row 22 has the second of its two entries as default. A run includes both ends, so {0, 255} gives
// 256 entries, and {5, 4}, with its end below its start, gives none. Row 28 asks for no reset, so
// its default must not reach the value.
const ParameterTableRow kEveryKind[] = {
    {.id = 20, .name = L"fixture_float", .type = 50, .format = L"%.2f", .minimum = 0, .maximum = 1, .factor = 100,
     .numericDefault = 8, .handling = 2, .visible = true, .dynamic = true, .valueExpires = false, .signalType = 2,
     .flags = PARAMETER_ROW_CONSTANT_UNIT, .updater = MakeParameterUpdater<CountingUpdater>},
    {.id = 21, .name = L"fixture_byte", .type = 10, .minimum = 0, .maximum = 200, .handling = 0, .visible = false},
    {.id = 22, .name = L"fixture_enum", .type = 60, .label = L"own_enum_label", .enumDefault = 6, .displayStyle = 2,
     .handling = 3, .visible = true, .dynamic = true, .flags = PARAMETER_ROW_DYNAMIC_AFTER_HANDLING,
     .entries = kEnumEntries},
    {.id = 23, .name = L"fixture_every_byte", .type = 60, .entryRun = ParameterTableEntryRun{0, 255}},
    {.id = 24, .name = L"fixture_bits", .type = 71, .help = L"fixture_bits_help", .displayStyle = 1, .dynamic = true,
     .flags = PARAMETER_ROW_ENTRY_STATES, .entries = kBits16},
    {.id = 25, .name = L"fixture_bits8", .type = 70, .entries = kBits8},
    {.id = 26, .name = L"fixture_text", .type = 81, .length = 8, .label = L"own_text_label", .help = L"own_text_help",
     .handling = 1, .visible = true, .flags = PARAMETER_ROW_NO_RESET},
    {.id = 27, .name = L"fixture_date", .type = PARAMETER_TABLE_DATE, .unit = L"own_unit",
     .flags = PARAMETER_ROW_NO_LABEL},
    {.id = 28, .name = L"fixture_unreset", .type = 50, .numericDefault = 3, .flags = PARAMETER_ROW_NO_RESET},
    {.id = 29, .name = L"fixture_empty_run", .type = 60, .entryRun = ParameterTableEntryRun{5, 4}},
};
// Pairs of a parameter id and the action it gets. They are kept apart from the rows and applied
// after them, so a failing row leaves them unapplied.
const ParameterTablePreReadAction kPreRead[] = {{20, 20013}, {28, 20014}};
// The ids for the closing pass. 0, 1 and 2 are not rows of this table; they exist only where the
// standard parameters were created first, and the pass has to skip them otherwise.
const ULONG kEveryKindNotify[] = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 0, 1, 2};
const ParameterTable kEveryKindTable{kEveryKind, kPreRead, kEveryKindNotify};

TEST(ParameterTableEngine, EachKindGetsTheStepsItsRowGives) {
  MemoryUnderTest rig(false);
  // Aligned bytes that provide a distinct address. There is no COperations object behind it, so no
  // step of this table may call through the pointer; the updater has to carry it unchanged and
  // nothing more.
  alignas(std::max_align_t) unsigned char operationsStandIn[16] = {};
  auto* operations = reinterpret_cast<COperations*>(operationsStandIn);
  rig.Build(kEveryKindTable, operations);

  // The numeric default comes before the reset, the reset before the range and the factor: the
  // stored value is the default itself, outside the range and unscaled.
  auto* number = rig.As<CNumericParameter>(20);
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->GetFloatValue(), 8.0f);
  // The stored 8 is multiplied by the factor 100 and written with the row's "%.2f", which gives
  // 800.00. The factor acts on the displayed value, not on the stored one.
  EXPECT_EQ(W(number->GetEngineeringValue()), L"800.00");
  EXPECT_EQ(number->GetFactor(), 100.0);
  ASSERT_NE(number->GetRanges(), nullptr);
  EXPECT_EQ(number->GetRanges()->GetMinimum(), 0.0);
  EXPECT_EQ(number->GetRanges()->GetMaximum(), 1.0);
  // Without a label of its own the row gets its name plus "_Label". A help text is not derived in
  // the same way: a row without one has none. The constant-unit flag makes the unit key from the
  // name.
  EXPECT_EQ(W(number->GetLabel()), L"fixture_float_Label");
  EXPECT_EQ(W(number->GetHelp()), L"");
  EXPECT_EQ(W(number->GetUnit()), L"fixture_float_ConstantUnit");
  EXPECT_EQ(number->GetExtraFlags(), 2);
  EXPECT_TRUE(number->IsDynamic());
  EXPECT_FALSE(number->GetValueExpires());
  EXPECT_EQ(number->GetPreReadAction(), 20013);
  ASSERT_EQ(number->GetUpdaters().size(), 1u);
  auto* updater = dynamic_cast<CountingUpdater*>(number->GetUpdaters()[0]);
  ASSERT_NE(updater, nullptr);
  EXPECT_EQ(updater->GetMemory(), &rig.memory);
  EXPECT_EQ(updater->GetOperations(), operations);
  // The reset had already written the default when this is read, yet the updater has not run.
  EXPECT_EQ(updater->runs, 0);

  // Without a format the factory's "%u" stays; without a factor, 1.
  auto* byte = rig.As<CNumericParameter>(21);
  ASSERT_NE(byte, nullptr);
  EXPECT_EQ(W(byte->GetNumericOptions()->GetEditFormat()), L"%u");
  EXPECT_EQ(byte->GetFactor(), 1.0);
  EXPECT_EQ(byte->GetRanges()->GetMaximum(), 200.0);
  EXPECT_EQ(byte->GetHandling(), 0);
  EXPECT_FALSE(byte->IsVisible());
  // Row 21 says nothing about expiry, so this is the default, unlike row 20, which switches it
  // off.
  EXPECT_TRUE(byte->GetValueExpires());
  EXPECT_FALSE(byte->HasUpdaters());

  auto* choice = rig.As<CEnumParameter>(22);
  ASSERT_NE(choice, nullptr);
  ASSERT_EQ(choice->GetEntryCount(), 2u);
  // Value 5 has no key of its own, so the key is built from the row's name and the value. For a
  // plain enumeration the second key stays empty, whereas a bit enumeration derives a help key
  // too.
  EXPECT_EQ(W(choice->GetEntryKey(5)), L"fixture_enum_5_EnumDescr");
  EXPECT_EQ(W(choice->GetEntrySecondKey(5)), L"");
  EXPECT_EQ(W(choice->GetEntryKey(6)), L"own_six");
  EXPECT_EQ(W(choice->GetEntrySecondKey(6)), L"own_six_help");
  // The row's default is 6, and the reset has made it the current value.
  EXPECT_EQ(W(choice->GetEngineeringValue()), L"6");
  // The row's display style arrives as the extra number, here 2 and for the bit enumeration below
  // 1.
  EXPECT_EQ(choice->GetExtraNumber(), 2);
  EXPECT_EQ(W(choice->GetLabel()), L"own_enum_label");
  // The row's flag asks for the dynamic mark to be set after the handling; both must still hold at
  // the end.
  EXPECT_EQ(choice->GetHandling(), 3);
  EXPECT_TRUE(choice->IsDynamic());

  auto* everyByte = rig.As<CEnumParameter>(23);
  ASSERT_NE(everyByte, nullptr);
  ASSERT_EQ(everyByte->GetEntryCount(), 256u);
  for (ULONG index : {0u, 1u, 128u, 255u}) {
    // Lies outside the run, so a call that reports success without filling in the value is caught.
    ULONG value = 9999;
    ASSERT_TRUE(everyByte->GetEntryValueAt(index, value));
    // The run starts at 0, so position and value are equal; the first, second, middle and last are
    // sampled.
    EXPECT_EQ(value, index);
  }
  EXPECT_EQ(W(everyByte->GetEntryKey(255)), L"fixture_every_byte_255_EnumDescr");
  // The row gives no default, and the value is 0.
  EXPECT_EQ(W(everyByte->GetEngineeringValue()), L"0");
  EXPECT_EQ(everyByte->GetHandling(), 2);  // the class's default: the row gives none
  EXPECT_TRUE(everyByte->IsVisible());
  ASSERT_NE(rig.As<CEnumParameter>(29), nullptr);
  // An empty run is not an error: the parameter exists, without entries.
  EXPECT_EQ(rig.As<CEnumParameter>(29)->GetEntryCount(), 0u);

  auto* bits = rig.As<CBitEnumParameter>(24);
  ASSERT_NE(bits, nullptr);
  ASSERT_EQ(bits->GetEntryCount(), 2u);
  // Here the entries are asked for by position, while the keys and states below are asked for by
  // bit value: position 1 holds bit value 4.
  EXPECT_EQ(bits->GetBitValueAt(0), 1u);
  EXPECT_EQ(bits->GetBitValueAt(1), 4u);
  EXPECT_EQ(W(bits->GetEntryKey(1)), L"fixture_bits_1_BitEnumDescr");
  EXPECT_EQ(W(bits->GetEntrySecondKey(1)), L"fixture_bits_1_BitEnumHelp");
  EXPECT_EQ(W(bits->GetEntryKey(4)), L"own_bit");
  EXPECT_EQ(W(bits->GetEntrySecondKey(4)), L"own_bit_help");
  EXPECT_EQ(bits->GetBitState(1), 7);
  EXPECT_EQ(bits->GetBitState(4), 4);
  EXPECT_EQ(bits->GetExtraNumber(), 1);
  EXPECT_EQ(W(bits->GetHelp()), L"fixture_bits_help");
  EXPECT_TRUE(bits->IsDynamic());
  EXPECT_EQ(W(bits->GetEngineeringValue()), L"0");

  // Without the row's flag the states of the data are not applied.
  auto* bits8 = rig.As<CBitEnumParameter>(25);
  ASSERT_NE(bits8, nullptr);
  // The data gives 3 for this bit.
  EXPECT_EQ(bits8->GetBitState(1), 0);

  auto* text = rig.As<CStringParameter>(26);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetValueType(), 81);
  EXPECT_EQ(text->GetSize(), 8u);
  EXPECT_EQ(W(text->GetLabel()), L"own_text_label");
  EXPECT_EQ(W(text->GetHelp()), L"own_text_help");
  EXPECT_EQ(text->GetHandling(), 1);

  auto* date = rig.As<CDateParameter>(27);
  ASSERT_NE(date, nullptr);
  // The flag leaves the label empty where the name plus "_Label" would otherwise stand.
  EXPECT_EQ(W(date->GetLabel()), L"");
  EXPECT_EQ(W(date->GetUnit()), L"own_unit");
  // The row gives no default, so this is the date that the parameter starts with.
  EXPECT_EQ(W(date->GetEngineeringValue()), L"2000-01-01");

  // No reset: the default is set but not written.
  auto* unreset = rig.As<CNumericParameter>(28);
  ASSERT_NE(unreset, nullptr);
  EXPECT_EQ(unreset->GetFloatValue(), 0.0f);
  // The options hold 3 while the stored value above is still 0, so the default was set but not
  // used. The pre-read action does not depend on the reset.
  EXPECT_EQ(unreset->GetNumericOptions()->GetDefaultValue(), 3.0);
  EXPECT_EQ(unreset->GetPreReadAction(), 20014);

  for (ULONG id : kEveryKindNotify) {
    SCOPED_TRACE(id);
    // The rig was made without the standard parameters, so of the listed ids just those from 20 up
    // exist. The check also shows that the closing pass does not create what it misses.
    EXPECT_EQ(rig.memory.Contains(id), id >= 20);
    if (rig.memory.Contains(id)) {
      EXPECT_TRUE(rig.memory.GetParameter(id)->IsNotifyEnabled());
    }
  }
}

TEST(ParameterTableEngine, ATableWithoutFailureLogsNothingWithOrWithoutTheStandardParameters) {
  for (bool standard : {true, false}) {
    SCOPED_TRACE(standard ? "with 0, 1 and 2" : "without 0, 1 and 2");
    MemoryUnderTest rig(standard);
    // Set up after the rig, so the entries can come from the table's run alone and not from the
    // creation of the standard parameters.
    CapturingLogger log;
    // No operations are passed here; the updater of row 20 is built with a null pointer, and that
    // must not count as a failure.
    rig.Build(kEveryKindTable);
    EXPECT_TRUE(log.Entries().empty());
    for (ULONG id : {STANDARD_HART_DEVICE_STATUS_ID, STANDARD_HART_POLLING_ADDRESS_ID, STANDARD_HART_TAG_ID}) {
      SCOPED_TRACE(id);
      EXPECT_EQ(rig.memory.Contains(id), standard);
      if (standard) {
        EXPECT_TRUE(rig.memory.GetParameter(id)->IsNotifyEnabled());
      }
    }
    // Without the standard parameters the cast would give null, so the status is read in the first
    // round only.
    if (standard) {
      EXPECT_EQ(rig.As<CBitEnumParameter>(STANDARD_HART_DEVICE_STATUS_ID)->GetExtraNumber(), 1);
    }
  }
}

// A third row that adds member 0 twice.
const ParameterTableEntry kTwoEntries[] = {{0}, {1}};
// A member gives its index, parameter id, name key and help key. The two members name different
// parameters, 10 and 11, so the repeated index 0 is what collides.
const ParameterTableMember kMemberZeroTwice[] = {{0, 10, L"first", L"first_help"}, {0, 11, L"second", L""}};
// Two complete rows stand before the failing group and one behind it, so the test can tell apart
// what was finished, what was begun and what was not reached.
const ParameterTableRow kDuplicateMember[] = {
    {.id = 10, .name = L"fixture_number", .type = 50, .help = L"fixture_number_help", .format = L"%.1f",
     .minimum = -5, .maximum = 5, .factor = 1, .handling = 2, .visible = true},
    {.id = 11, .name = L"fixture_choice", .type = 60, .handling = 0, .visible = false, .entries = kTwoEntries},
    {.id = 500, .name = L"fixture_group", .type = PARAMETER_TABLE_COLLECTION, .members = kMemberZeroTwice},
    {.id = 12, .name = L"fixture_later", .type = 50, .handling = 0},
};
const ParameterTablePreReadAction kPreReadOn10[] = {{10, 20013}};
// 12 is listed although its row is not reached, with 1 and 2 behind it, so the pass has to go on
// after a missing id. The group 500 is not listed.
const ULONG kDuplicateNotify[] = {10, 11, 0, 12, 1, 2};
const ParameterTable kDuplicateMemberTable{kDuplicateMember, kPreReadOn10, kDuplicateNotify};

TEST(ParameterTableEngine, AFailingRowEndsTheTableIsLoggedOnceAndTheClosingPassStillRuns) {
  StandInLanguageSupport texts;
  // Has to be set before the build, because the failure's text is looked up by this key and then
  // expected in the log.
  texts.SetText(L"COLLECTION_DUPLICATE_PARAMETER", L"The member is already in the collection");
  MemoryUnderTest rig(true);
  CapturingLogger log;
  // The failure must end inside the initializer; the caller learns of it from the log.
  EXPECT_NO_THROW(rig.Build(kDuplicateMemberTable));

  // The rows before the failure are complete.
  auto* number = rig.As<CNumericParameter>(10);
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(W(number->GetLabel()), L"fixture_number_Label");
  EXPECT_EQ(W(number->GetHelp()), L"fixture_number_help");
  EXPECT_EQ(W(number->GetNumericOptions()->GetEditFormat()), L"%.1f");
  EXPECT_EQ(number->GetRanges()->GetMaximum(), 5.0);
  EXPECT_EQ(number->GetHandling(), 2);
  auto* choice = rig.As<CEnumParameter>(11);
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->GetEntryCount(), 2u);
  EXPECT_FALSE(choice->IsVisible());
  EXPECT_EQ(choice->GetHandling(), 0);
  // The failing row keeps its first member; nothing after it exists, not even the pre-read action.
  auto* group = rig.As<CStandardCollectionParameter>(500);
  ASSERT_NE(group, nullptr);
  const auto members = group->GetMembers();
  // The member added first stays: the failure does not undo the part of the row that was already
  // done.
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members.at(0).parameterId, 10u);
  EXPECT_EQ(W(members.at(0).nameKey), L"first");
  EXPECT_FALSE(rig.memory.Contains(12));
  // The table gives 20013 to this parameter, but the actions come after the rows and the failure
  // skipped them.
  EXPECT_EQ(number->GetPreReadAction(), 0);

  const auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, 1);
  EXPECT_EQ(entries[0].context, L"");
  EXPECT_TRUE(StartsWith(entries[0].location, kTableLocation)) << std::string(entries[0].location.begin(), entries[0].location.end());
  // Searched for as a part, since the information may hold more than this text.
  EXPECT_NE(entries[0].additionalInfo.find(L"The member is already in the collection"), std::wstring::npos);

  // The closing pass: every listed id that exists, the standard ones included; not the container.
  for (ULONG id : {10u, 11u, 0u, 1u, 2u}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(rig.memory.GetParameter(id)->IsNotifyEnabled());
  }
  // The group exists but is not among the listed ids, so the pass leaves it alone.
  EXPECT_FALSE(group->IsNotifyEnabled());
}

// Rows that cannot be built.
const ParameterTableElement kIndexOneTwice[] = {{1, 10, -1, true, L"a", L""}, {1, 10, -1, true, L"b", L""}};
// A plain row put before each failing one; it must survive the failure and still be reached by the
// closing pass.
const ParameterTableRow kFirstRow = {.id = 10, .name = L"fixture_first", .type = 50, .handling = 0};

TEST(ParameterTableEngine, RowsThatCannotBeBuiltEndTheTableWithTheirReason) {
  StandInLanguageSupport texts;
  texts.SetText(L"COLLECTION_DUPLICATE_PARAMETER", L"duplicate entry");
  struct Case {
    const char* name;
    ParameterTableRow failing;
    // Tells at which point the row fails. The array is already in the memory when its second
    // element collides, so it stays; a row with an unknown type fails before there is a parameter
    // to keep.
    bool failingRowExists;
    const wchar_t* reason;  // in the additional information
  };
  // The repeated element has the same index and the same parameter id. The unknown types lie among
  // the numeric codes, among the enumeration codes and below zero, and each message names the
  // row's id, name and type.
  const Case cases[] = {
      {"an index given twice", {.id = 600, .name = L"fixture_array", .type = PARAMETER_TABLE_INDEX_ARRAY,
                                .elements = kIndexOneTwice}, true, L"duplicate entry"},
      {"a named numeric type no class has", {.id = 601, .name = L"fixture_int40", .type = 14}, false,
       L"Parameter 601 (fixture_int40) has the unknown type 14"},
      {"a code in a gap of the enumerations", {.id = 602, .name = L"fixture_enum64", .type = 64}, false,
       L"Parameter 602 (fixture_enum64) has the unknown type 64"},
      {"an unknown kind", {.id = 603, .name = L"fixture_kind", .type = -9}, false,
       L"Parameter 603 (fixture_kind) has the unknown type -9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row in the middle fails, so the last one must not exist afterwards.
    const ParameterTableRow rows[] = {kFirstRow, c.failing, {.id = 11, .name = L"fixture_after", .type = 50}};
    const ULONG notify[] = {10, c.failing.id, 11};
    MemoryUnderTest rig(false);
    CapturingLogger log;
    rig.Build(ParameterTable{rows, {}, notify});
    EXPECT_TRUE(rig.memory.Contains(10));
    EXPECT_EQ(rig.memory.Contains(c.failing.id), c.failingRowExists);
    EXPECT_FALSE(rig.memory.Contains(11));
    // Id 10 is enabled although the other listed ids may be missing from the memory.
    EXPECT_TRUE(rig.memory.GetParameter(10)->IsNotifyEnabled());
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(StartsWith(entries[0].location, kTableLocation));
    EXPECT_NE(entries[0].additionalInfo.find(c.reason), std::wstring::npos)
        << std::string(entries[0].additionalInfo.begin(), entries[0].additionalInfo.end());
  }
}

// The six kinds of failure, each thrown by the updater step of the second row.
class FixtureAdapter : public IBaseExceptionAdapter {
 public:
  // 0x230 is 560 in decimal, the number by which the message text is looked up.
  WORD GetErrorCode() const override { return 0x230; }
  _bstr_t GetErrorLocation() const override { return L"CFixture::Adapter (.\\Fixture:3)"; }
  _bstr_t GetErrorDescription() const override { return L"adapter text"; }
};

// The code 0x20B is 523 in decimal. It must survive up to the log entry, together with the
// location and the information given here.
CUpdaterBase* ThrowBaseException(CVirtualMemory*, COperations*) {
  throw CBaseException(L"CInner::Step (.\\Inner:5)", static_cast<WORD>(0x20B), L"inner information");
}
CUpdaterBase* ThrowComError(CVirtualMemory*, COperations*) { throw _com_error(E_POINTER); }
// The thrown text itself becomes the message, without a code and without additional information.
CUpdaterBase* ThrowText(CVirtualMemory*, COperations*) { throw _bstr_t(L"thrown text"); }
CUpdaterBase* ThrowStdException(CVirtualMemory*, COperations*) { throw std::runtime_error("runtime text"); }
CUpdaterBase* ThrowAdapter(CVirtualMemory*, COperations*) { throw FixtureAdapter(); }
// An int fits none of the other kinds, so it stands for whatever else may be thrown.
CUpdaterBase* ThrowInt(CVirtualMemory*, COperations*) { throw 42; }

TEST(ParameterTableEngine, EachKindOfFailureIsRecordedWithItsCodeAndTexts) {
  StandInLanguageSupport texts;
  // The keys hold the code in decimal. 523 and 560 come with the thrown objects; 549 and 550 are
  // what a COM error and a standard exception are recorded under.
  for (const wchar_t* code : {L"523", L"549", L"550", L"560"})
    texts.SetText((std::wstring(L"ERROR_TEXT_") + code).c_str(), (std::wstring(L"text of ") + code).c_str());
  struct Case {
    const char* name;
    ParameterUpdaterMaker thrower;
    std::wstring chainAfterLocation;  // what follows the table's location line in the chain
    std::wstring message;
    std::wstring info;
  };
  // The base exception's own location follows the table's on a new line. For the adapter the chain
  // gets the line break alone, so its location text must not appear, while its description becomes
  // the additional information. The other kinds add nothing to the location.
  const Case cases[] = {
      {"CBaseException keeps its code and chain", ThrowBaseException, L"\nCInner::Step (.\\Inner:5)", L"text of 523",
       L"inner information"},
      {"_com_error", ThrowComError, L"", L"text of 549", W(GetComErrorReport(_com_error(E_POINTER)))},
      {"thrown text", ThrowText, L"", L"thrown text", L""},
      {"std::exception", ThrowStdException, L"", L"text of 550", L"runtime text"},
      {"IBaseExceptionAdapter", ThrowAdapter, L"\n", L"text of 560", L"adapter text"},
      {"anything else", ThrowInt, L"", L"Unknown error", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParameterTableRow rows[] = {
        {.id = 10, .name = L"fixture_first", .type = 50, .handling = 0},
        {.id = 11, .name = L"fixture_failing", .type = 50, .handling = 1, .updater = c.thrower},
        {.id = 12, .name = L"fixture_after", .type = 50},
    };
    const ULONG notify[] = {10, 11, 12};
    MemoryUnderTest rig(false);
    CapturingLogger log;
    EXPECT_NO_THROW(rig.Build(ParameterTable{rows, {}, notify}));
    // The failing row keeps the steps before its updater.
    ASSERT_TRUE(rig.memory.Contains(11));
    // Handling is set before the updater step that throws, so it is kept.
    EXPECT_EQ(rig.Primitive(11)->GetHandling(), 1);
    // The maker threw before it returned an updater, so there was nothing to attach.
    EXPECT_FALSE(rig.Primitive(11)->HasUpdaters());
    EXPECT_FALSE(rig.memory.Contains(12));
    // The closing pass also reaches the half-built parameter, because it goes by the listed ids
    // that exist and not by the rows that were completed.
    EXPECT_TRUE(rig.Primitive(11)->IsNotifyEnabled());
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, 1);
    EXPECT_EQ(entries[0].context, L"");
    // Compared in full, so an additional line in the chain would fail as well.
    EXPECT_EQ(entries[0].location, kTableLocation + c.chainAfterLocation);
    EXPECT_EQ(entries[0].message, c.message);
    EXPECT_EQ(entries[0].additionalInfo, c.info);
  }
}

}  // namespace
