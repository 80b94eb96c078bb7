/*
 * Checks how enumeration and bit enumeration parameters turn text into a stored number, look up
 * their entries, fall back to a default and pass a change of unit on to dependent floats. Tests
 * build a MemoryRig, register parameters in its memory through Register, and then change them
 * either by SetFromEngineeringValue, which validates, or directly through the value wrapper, which
 * lets a test store an undefined value. Refusal messages come from the language support, so tests
 * that compare messages keep an EnumTexts alive meanwhile. The two families differ in one main
 * rule: an enumeration takes only values that have an entry, a bit enumeration takes any number
 * that fits its width.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/NumericParameter.h"
#include "tests/DeviceModel/support/MemoryRig.h"
#include "tests/support/StandInLanguageSupport.h"

namespace {

using namespace devicemodel_test;

// Gives the three refusal messages short texts that can be told apart. It is kept as a local for
// the whole test, since the parameters are never handed it as an argument.
struct EnumTexts {
  EnumTexts() {
    texts.SetText(L"ENUMPARAMETER_EMPTY_STRING", L"empty");
    texts.SetText(L"ENUMPARAMETER_VALUE_NOT_DEFINED", L"not defined");
    texts.SetText(L"ENUMPARAMETER_INVALID_VALUE", L"invalid");
  }
  StandInLanguageSupport texts;
};

// Returns the parameter with its concrete type, so that creating and registering fit in one
// expression. Ids must differ within one rig, as the memory files the parameter under its own id;
// the tests leave the object to the rig and do not delete it.
template <class Parameter>
Parameter* Register(MemoryRig& rig, Parameter* parameter) {
  rig.memory.RegisterParameter(parameter, static_cast<ULONG>(parameter->GetId()));
  parameter->AddObserver(&rig.observer);
  return parameter;
}

// An 8-bit enumeration with the values 1 and 2, holding 1.
CEnum8Parameter* Mode(MemoryRig& rig) {
  CEnum8Parameter* mode = Register(rig, new CEnum8Parameter(1, L"mode", &rig.memory));
  mode->AddEntry(1, L"mode_1_EnumDescr", L"");
  mode->AddEntry(2, L"mode_2_EnumDescr", L"second");
  // This is what makes the value 1: without a default the reset takes the first entry, so the
  // entries have to be added before it.
  mode->ResetToDefault();
  return mode;
}

TEST(EnumeratedParameters, TextsOtherThanADefinedValueAreRefusedAndLeaveTheValue) {
  EnumTexts texts;
  struct Case {
    const char* name;
    const wchar_t* text;
    bool accepted;
    ULONG stored;
    std::wstring message;
  };
  // The number is checked against the width before the entries are searched. 3 fits 8 bits but has
  // no entry, so it is "not defined"; 256 is the first number that does not fit and is "invalid",
  // like text that is no number.
  const Case cases[] = {
      {"empty", L"", false, 1, L"empty"},
      {"an undefined number", L"3", false, 1, L"not defined"},
      {"not a number", L"abc", false, 1, L"invalid"},
      {"beyond 8 bits", L"256", false, 1, L"invalid"},
      {"negative", L"-1", false, 1, L"invalid"},
      {"a defined value", L"2", true, 2, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case, so that an accepted 2 does not become the starting value of another
    // case.
    MemoryRig rig;
    CEnum8Parameter* mode = Mode(rig);
    // A default-constructed _bstr_t returns a null wstr(), which cannot be compared with a
    // std::wstring. Starting with an empty text keeps the comparison valid for the accepted case,
    // where no message is expected.
    _bstr_t message(L"");
    EXPECT_EQ(c.accepted, mode->SetFromEngineeringValue(c.text, message));
    EXPECT_EQ(c.stored, mode->GetValueWrapper()->GetUInt32());
    EXPECT_EQ(c.message, message.wstr());
    EXPECT_EQ(1u, mode->GetPreviousValue()) << "the value before the call";
  }
  MemoryRig rig;
  CEnum8Parameter* mode = Mode(rig);
  _bstr_t message;
  // Three calls in a row: 1 to 1 and 1 to 2 both leave 1 as the previous value, then 2 to 2 makes
  // it 2. The previous value thus follows every call, not just every change.
  EXPECT_TRUE(mode->SetFromEngineeringValue(L"1", message));
  EXPECT_EQ(1u, mode->GetPreviousValue()) << "also for an equal value";
  EXPECT_TRUE(mode->SetFromEngineeringValue(L"2", message));
  EXPECT_TRUE(mode->SetFromEngineeringValue(L"2", message));
  EXPECT_EQ(2u, mode->GetPreviousValue());
}

TEST(EnumeratedParameters, KeysAndIndexOfTheCurrentValue) {
  MemoryRig rig;
  CEnum8Parameter* mode = Mode(rig);
  EXPECT_EQ(0u, mode->GetCurrentIndex());
  EXPECT_EQ(std::wstring(L"mode_1_EnumDescr"), mode->GetValueKey().wstr());
  mode->GetValueWrapper()->SetUInt8(2);
  EXPECT_EQ(1u, mode->GetCurrentIndex());
  EXPECT_EQ(std::wstring(L"second"), mode->GetValueSecondKey().wstr());
  mode->GetValueWrapper()->SetUInt8(9);
  // The index 0 is also that of the first entry, so it does not tell an undefined value apart; the
  // key UNKNOWN_VALUE does.
  EXPECT_EQ(0u, mode->GetCurrentIndex()) << "undefined";
  EXPECT_EQ(std::wstring(L"UNKNOWN_VALUE"), mode->GetValueKey().wstr());
  EXPECT_EQ(std::wstring(L"UNKNOWN_VALUE"), mode->GetEntrySecondKey(9).wstr());
  ULONG value = 0;
  EXPECT_TRUE(mode->GetEntryValueAt(1, value));
  EXPECT_EQ(2u, value);
  // Two entries have the indexes 0 and 1. An index past the end returns false here, whereas
  // GetBitValueAt of the bit enumerations throws.
  EXPECT_FALSE(mode->GetEntryValueAt(2, value));
  mode->AddEntry(0x101, L"wide", L"");  // compared at 8 bits: the value 1 already has an entry
  // The lookup cuts its argument to 8 bits as well, so 0x101 finds the entry of 1, whose key was
  // not replaced by the later one.
  EXPECT_EQ(std::wstring(L"mode_1_EnumDescr"), mode->GetEntryKey(0x101).wstr());
  mode->ClearEntries();
  EXPECT_EQ(0u, mode->GetEntryCount());
}

TEST(EnumeratedParameters, ResetToDefaultTakesTheDefaultOrTheFirstEntryOrKeepsTheValue) {
  struct Case {
    const char* name;
    bool withEntries;
    bool withDefault;
    ULONG stored;
  };
  const Case cases[] = {
      {"neither", false, false, 7},
      {"entries", true, false, 40},
      {"a default", true, true, 41},
      {"a default without entries", false, true, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRig rig;
    CEnum16Parameter* unit = Register(rig, new CEnum16Parameter(1, L"unit", &rig.memory));
    // 7 is neither the first entry nor the default, so finding it afterwards means that the reset
    // left the value alone.
    unit->GetValueWrapper()->SetUInt16(7);
    if (c.withEntries) {
      unit->AddEntry(40, L"unit_40_EnumDescr", L"");
      unit->AddEntry(41, L"unit_41_EnumDescr", L"");
    }
    // The default is the second entry, which tells it apart from the fallback to the first one. It
    // is also taken when there are no entries at all, so the reset does not look for an entry.
    if (c.withDefault) unit->SetDefaultValue(41);
    unit->ResetToDefault();
    EXPECT_EQ(c.stored, unit->GetValueWrapper()->GetUInt32());
  }
}

TEST(EnumeratedParameters, AChangedTemperatureUnitConvertsItsFloatDependents) {
  struct Case {
    const char* name;
    ULONG from;
    ULONG to;
    float before;
    float after;
  };
  // Worked through for the second case: 373.15 K less 273.15 is 100 deg C, times 1.8 plus 32 is
  // 212 deg F. When either code is not one of 1000, 1001 and 1002, the number must stay as it is.
  const Case cases[] = {
      {"K to deg C", 1000, 1001, 273.15f, 0.0f},
      {"K to deg F", 1000, 1002, 373.15f, 212.0f},
      {"deg C to K", 1001, 1000, 0.0f, 273.15f},
      {"deg C to deg F", 1001, 1002, 100.0f, 212.0f},
      {"deg F to K", 1002, 1000, 32.0f, 273.15f},
      {"deg F to deg C", 1002, 1001, 212.0f, 100.0f},
      {"unchanged unit", 1001, 1001, 20.0f, 20.0f},
      {"from no temperature unit", 1003, 1001, 20.0f, 20.0f},
      {"to no temperature unit", 1001, 57, 20.0f, 20.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRig rig;
    CEnum16Parameter* unit = Register(rig, new CEnum16Parameter(1, L"temperature_unit", &rig.memory));
    // Each code needs an entry, also those that are no temperature unit for the conversion, or the
    // change of unit itself would be refused as undefined.
    for (ULONG code : {1000u, 1001u, 1002u, 1003u, 57u}) unit->AddEntry(code, L"unit", L"");
    CFloatParameter* temperature = Register(rig, new CFloatParameter(2, L"temperature", &rig.memory));
    CFloatParameter* other = Register(rig, new CFloatParameter(3, L"other", &rig.memory));
    // Conversion needs both links: the float names its unit parameter, and the unit lists the
    // float as a dependent. The float "other" has only the second link.
    temperature->SetUnitParameter(unit);
    unit->AddDependent(temperature);
    unit->AddDependent(other);  // without a unit parameter: not converted
    unit->SetTemperatureUnitSelector(1);
    // The starting unit is stored before the floats get their numbers, so only the later change of
    // unit can convert them.
    unit->GetValueWrapper()->SetUInt16(static_cast<USHORT>(c.from));
    temperature->SetFloatValue(c.before);
    other->SetFloatValue(c.before);
    _bstr_t message;
    ASSERT_TRUE(unit->SetFromEngineeringValue(std::to_wstring(c.to).c_str(), message));
    // Converted floats carry rounding errors, hence a tolerance; the unconverted one has to match
    // exactly.
    EXPECT_NEAR(c.after, temperature->GetFloatValue(), 1e-4);
    EXPECT_EQ(c.before, other->GetFloatValue());
  }
}

TEST(EnumeratedParameters, AUnitParameterThatIsAnEnumerationGivesItsEntrysText) {
  StandInLanguageSupport texts;
  texts.SetText(L"mode_2_EnumDescr", L"bar");
  MemoryRig rig;
  CEnum8Parameter* mode = Mode(rig);
  CFloatParameter* pressure = Register(rig, new CFloatParameter(2, L"pressure", &rig.memory));
  pressure->SetUnitParameter(mode);
  mode->GetValueWrapper()->SetUInt8(2);
  // The text belongs to the entry's first key, mode_2_EnumDescr; its second key "second" plays no
  // part.
  EXPECT_EQ(std::wstring(L"bar"), pressure->GetUnitText().wstr());
  mode->GetValueWrapper()->SetUInt8(3);
  // 3 has no entry, so the key is UNKNOWN_VALUE. No text was set for that key, and it comes back
  // marked with ##.
  EXPECT_EQ(std::wstring(L"##UNKNOWN_VALUE"), pressure->GetUnitText().wstr());
}

TEST(BitEnumeratedParameters, AnyNumberOfTheWidthIsTakenWhateverBitsAreDefined) {
  EnumTexts texts;
  struct Case {
    const char* name;
    std::function<CBitEnumParameter*(MemoryRig&)> make;
    const wchar_t* text;
    bool accepted;
    ULONG stored;
    std::wstring message;
  };
  // Both makers return the base type, so 8-bit and 24-bit parameters share one table of cases.
  const auto eight = [](MemoryRig& rig) -> CBitEnumParameter* {
    CBitEnum8Parameter* status = Register(rig, new CBitEnum8Parameter(1, L"status", &rig.memory));
    status->AddEntry(0x01, L"status_1_EnumDescr", L"");
    status->AddEntry(0x80, L"status_128_EnumDescr", L"");
    return status;
  };
  // Has no entries at all, and still takes every number up to 2^24 - 1 = 16777215.
  const auto twentyFour = [](MemoryRig& rig) -> CBitEnumParameter* {
    return Register(rig, new CBitEnum24Parameter(1, L"alarms", &rig.memory));
  };
  // 255 sets all eight bits although just 0x01 and 0x80 have entries. "0x01" is refused: the text
  // has to be a decimal number. A refused text leaves the initial 0.
  const Case cases[] = {
      {"255 with two bits defined", eight, L"255", true, 255, L""},
      {"empty", eight, L"", false, 0, L"empty"},
      {"256 on 8 bits", eight, L"256", false, 0, L"invalid"},
      {"not a number", eight, L"0x01", false, 0, L"invalid"},
      {"the largest 24-bit value", twentyFour, L"16777215", true, 16777215, L""},
      {"beyond 24 bits", twentyFour, L"16777216", false, 0, L"invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRig rig;
    CBitEnumParameter* parameter = c.make(rig);
    _bstr_t message(L"");
    EXPECT_EQ(c.accepted, parameter->SetFromEngineeringValue(c.text, message));
    EXPECT_EQ(c.stored, parameter->GetValueWrapper()->GetUInt32());
    EXPECT_EQ(c.message, message.wstr());
  }
}

TEST(BitEnumeratedParameters, BitStatesDefaultsAndIndexes) {
  MemoryRig rig;
  CBitEnum16Parameter* status = Register(rig, new CBitEnum16Parameter(1, L"status", &rig.memory));
  status->AddEntry(0x0100, L"status_256_EnumDescr", L"");
  status->SetBitState(0x0100, 7);
  // The state for an undefined bit is dropped: the read below gives 2, the answer for a bit
  // without an entry, and not 5.
  status->SetBitState(0x0200, 5);  // no such bit
  EXPECT_EQ(7, status->GetBitState(0x0100));
  EXPECT_EQ(2, status->GetBitState(0x0200));
  EXPECT_EQ(0x0100u, status->GetBitValueAt(0));
  // One entry makes 1 the first invalid index. An exception of another type is not caught and
  // fails the test too.
  try {
    status->GetBitValueAt(1);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("Invalid index", e.what());
  }
  // Any number but 0 would do; it makes the reset to 0 visible.
  status->GetValueWrapper()->SetUInt16(0x1234);
  status->ResetToDefault();
  EXPECT_EQ(0u, status->GetValueWrapper()->GetUInt32()) << "without a default";
  // Bit 0x0001 has no entry, and the reset stores it all the same: the default is not masked with
  // the defined bits.
  status->SetDefaultValue(0x0101);
  status->ResetToDefault();
  EXPECT_EQ(0x0101u, status->GetValueWrapper()->GetUInt32());
}

}  // namespace
