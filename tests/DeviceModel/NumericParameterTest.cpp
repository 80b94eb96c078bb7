/*
 * Runs numeric parameter classes of several widths through text input, display, bounds,
 * validation, defaults, range chains and option events. Most tests are tables whose rows carry a
 * factory instead of a parameter. The loop hands that factory to a new OneParameter, which
 * supplies the memory, registers the result and attaches an observer, so no row sees values left
 * by another. Rows then store through the value wrapper or the parameter itself and compare value,
 * text, message or event count. A factory must keep using id 1, because OneParameter registers
 * under that id.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "DeviceModel/NumericParameter.h"
#include "tests/DeviceModel/support/EventRig.h"
#include "tests/DeviceModel/support/MemoryRig.h"
#include "tests/support/StandInLanguageSupport.h"

namespace {

using namespace devicemodel_test;

// The language texts the numeric parameters answer with.
struct NumericTexts {
  // The expected messages in the tables are this pattern with both bounds printed by %g, which
  // keeps six significant digits. That is why the UInt32 maximum 4294967295 reads 4.29497e+09
  // there.
  NumericTexts() {
    texts.SetText(L"EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE", L"between %g and %g");
    texts.SetText(L"EDMERROR_INVALID_NUMBER_FORMAT", L"not a number");
  }
  // No test passes this object on. It takes effect by existing, so a test that expects message
  // texts keeps it as a local for its whole body.
  StandInLanguageSupport texts;
};

using Make = std::function<CNumericParameter*(IVirtualMemory*)>;

// Returns a factory because a parameter needs its memory at construction, and that memory is
// created only when the row runs.
template <class Parameter>
Make Plain() {
  return [](IVirtualMemory* memory) -> CNumericParameter* { return new Parameter(1, L"value", memory); };
}

template <class Parameter>
Make Ranged(double minimum, double maximum) {
  // The bounds are captured by value, since the lambda runs long after Ranged has returned.
  return [minimum, maximum](IVirtualMemory* memory) -> CNumericParameter* {
    Parameter* parameter = new Parameter(1, L"value", memory);
    // Both calls address index 0, so they shape one and the same range. The minimum alone would
    // leave the class's own maximum in place, as the UInt16 row of the bounds test shows.
    parameter->SetMinimumValue(minimum, 0);
    parameter->SetMaximumValue(maximum, 0);
    return parameter;
  };
}

template <class Parameter>
Make Formatted(const wchar_t* format, double factor = 1.0) {
  // Only the pointer to the format is captured, not its characters. The text must still exist when
  // the factory runs, which string literals guarantee.
  return [format, factor](IVirtualMemory* memory) -> CNumericParameter* {
    Parameter* parameter = new Parameter(1, L"value", memory);
    parameter->GetNumericOptions()->SetEditFormat(format);
    parameter->SetFactor(factor);
    return parameter;
  };
}

// A memory holding the parameter that the maker creates, registered under id 1.
struct OneParameter {
  // The factory already needs the memory's address here, so rig has to be constructed before
  // parameter.
  explicit OneParameter(const Make& make) : parameter(make(&rig.memory)) {
    rig.memory.RegisterParameter(parameter, 1);
    parameter->AddObserver(&rig.observer);
  }
  // Must stay declared above parameter: members are initialised in declaration order, whatever the
  // order in the initialiser list.
  MemoryRig rig;
  CNumericParameter* parameter;
};

// Text is divided by the factor, so "50" with factor 100 stores 0.5. Explicit ranges are checked
// before rounding: 100.00002 is refused on [0, 100] although it would round to 100. The type's own
// bounds are checked after rounding: -32768.4 becomes -32768 and passes, -32768.5 becomes -32769
// and fails. Halves round away from zero, as 12.5 to 13 and -0.5 to -1 show.
TEST(NumericParameters, EngineeringTextIsParsedScaledRangeCheckedRoundedAndStored) {
  NumericTexts texts;
  struct Case {
    const char* name;
    Make make;
    const wchar_t* text;
    bool accepted;
    double stored;         // afterwards; 7 is the value before
    std::wstring message;  // when refused
  };
  const Case cases[] = {
      {"12.345 on UInt8 [0, 100]", Ranged<CUInt8Parameter>(0, 100), L"12.345", true, 12, L""},
      {"12.5 on UInt8 [0, 100]", Ranged<CUInt8Parameter>(0, 100), L"12.5", true, 13, L""},
      {"-0.4 on Int8 [-1, 1]", Ranged<CInt8Parameter>(-1, 1), L"-0.4", true, 0, L""},
      {"-0.5 on Int8 [-1, 1]", Ranged<CInt8Parameter>(-1, 1), L"-0.5", true, -1, L""},
      {"within the tolerance", Ranged<CUInt8Parameter>(0, 100), L"100.000005", true, 100, L""},
      {"beyond the tolerance", Ranged<CUInt8Parameter>(0, 100), L"100.00002", false, 7, L"between 0 and 100"},
      {"factor 100 on a float", Formatted<CFloatParameter>(L"%.2f", 100), L"50", true, 0.5, L""},
      {"not a number", Plain<CInt16Parameter>(), L"12a", false, 7, L"not a number"},
      {"empty", Plain<CDoubleParameter>(), L"", false, 7, L"not a number"},
      {"300 on UInt8 without ranges", Plain<CUInt8Parameter>(), L"300", false, 7, L"between 0 and 255"},
      {"-1 on UInt8 without ranges", Plain<CUInt8Parameter>(), L"-1", false, 7, L"between 0 and 255"},
      {"2^32 on UInt32", Plain<CUInt32Parameter>(), L"4294967296", false, 7, L"between 0 and 4.29497e+09"},
      {"2^32 - 1 on UInt32", Plain<CUInt32Parameter>(), L"4294967295", true, 4294967295.0, L""},
      {"beyond Int24", Plain<CInt24Parameter>(), L"8388608", false, 7, L"between -8.38861e+06 and 8.38861e+06"},
      {"beyond UInt24 within wider ranges", Ranged<CUInt24Parameter>(0, 1e9), L"16777216", false, 7,
       L"between 0 and 1.67772e+07"},
      {"-32768.4 on Int16 rounds into range", Plain<CInt16Parameter>(), L"-32768.4", true, -32768, L""},
      {"-32768.5 on Int16 rounds out of range", Plain<CInt16Parameter>(), L"-32768.5", false, 7, L"between -32768 and 32767"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneParameter one(c.make);
    // The same 8-bit write presets each parameter type, and a refused text must leave this 7 in
    // place.
    one.parameter->GetValueWrapper()->SetInt8(7);
    // Taken after the preset, so that a notification caused by writing 7 is not counted.
    const size_t before = one.rig.observer.Count();
    _bstr_t message(L"");
    EXPECT_EQ(c.accepted, one.parameter->SetFromEngineeringValue(c.text, message));
    EXPECT_DOUBLE_EQ(c.stored, one.parameter->GetValueWrapper()->GetDouble());
    EXPECT_EQ(c.message, message.wstr());
    // One notification is due for an accepted text that changes the value, none for a refused one.
    // A row that stores 7 again would expect none either.
    EXPECT_EQ(before + (c.accepted && c.stored != 7 ? 1 : 0), one.rig.observer.Count());
  }
}

// The display multiplies by the factor: 0.5 times 100 gives 50.00, and -3 times 0.5 gives -1.5.
TEST(NumericParameters, EngineeringValuesAreShownThroughTheEditFormat) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    Make make;
    // The raw value as it lies in the memory, before the factor is applied.
    double stored;
    std::wstring text;
  };
  // With %g, large values use an exponent while small ones get two decimals, and -0.001 loses its
  // sign. %d cuts -2.75 to -2 instead of rounding. %u shows an Int16 of -1 as 4294967295, so the
  // value is widened to 32 bits first. Not-a-number and the infinities bypass the format and
  // appear as fixed symbols.
  const Case cases[] = {
      {"factor 100, %.2f", Formatted<CFloatParameter>(L"%.2f", 100), 0.5, L"50.00"},
      {"empty float format, large", Formatted<CFloatParameter>(L""), 1234567890.5, L"1.23457E+09"},
      {"empty float format, small", Formatted<CFloatParameter>(L""), 0.004, L"0.00"},
      {"empty float format, negative zero", Formatted<CDoubleParameter>(L""), -0.001, L"0.00"},
      {"%g, large", Formatted<CFloatParameter>(L"%g"), 1234567890.5, L"1.23457E+09"},
      {"%g, small", Formatted<CDoubleParameter>(L"%g"), 0.004, L"0.00"},
      {"%g, negative zero", Formatted<CFloatParameter>(L"%g"), -0.001, L"0.00"},
      {"%08X on UInt32", Formatted<CUInt32Parameter>(L"%08X"), 43981, L"0000abcd"},
      {"%d on a float", Formatted<CFloatParameter>(L"%d"), -2.75, L"-2"},
      {"%5u on UInt16", Formatted<CUInt16Parameter>(L"%5u"), 42, L"   42"},
      {"%.1f on Int8 with factor 0.5", Formatted<CInt8Parameter>(L"%.1f", 0.5), -3, L"-1.5"},
      {"empty format on UInt32", Formatted<CUInt32Parameter>(L""), 4294967295.0, L"4294967295"},
      {"empty format on Int32", Formatted<CInt32Parameter>(L""), -2147483648.0, L"-2147483648"},
      {"%u on Int16", Formatted<CInt16Parameter>(L"%u"), -1, L"4294967295"},
      {"float NaN", Formatted<CFloatParameter>(L"%.2f"), nan, L"-/-"},
      {"double +INF", Formatted<CDoubleParameter>(L"%.2f"), inf, L">>>"},
      {"float -INF", Formatted<CFloatParameter>(L""), -inf, L"<<<"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneParameter one(c.make);
    CValueWrapper& wrapper = *one.parameter->GetValueWrapper();
    // The column is a double, so each type needs its own cast. A row with a further value type
    // needs a case here, because the default casts to ULONG, and converting NaN or a double of -1
    // or less to an unsigned type is undefined.
    switch (one.parameter->GetValueType()) {
      case 50: wrapper.SetFloat(static_cast<float>(c.stored)); break;
      case 51: wrapper.SetDouble(c.stored); break;
      case 18: wrapper.SetInt8(static_cast<signed char>(c.stored)); break;
      case 19: wrapper.SetInt16(static_cast<SHORT>(c.stored)); break;
      case 21: wrapper.SetInt32(static_cast<LONG>(c.stored)); break;
      case 11: wrapper.SetUInt16(static_cast<USHORT>(c.stored)); break;
      default: wrapper.SetUInt32(static_cast<ULONG>(c.stored)); break;
    }
    EXPECT_EQ(c.text, one.parameter->GetEngineeringValue().wstr());
  }
  OneParameter hex(Formatted<CUInt32Parameter>(L"%08X"));
  // Called only for its side effect: showing the value rewrites the format held by the options,
  // which the next line reads back.
  hex.parameter->GetEngineeringValue();
  EXPECT_EQ(std::wstring(L"%08x"), hex.parameter->GetNumericOptions()->GetEditFormat().wstr()) << "lower-cased in place";
}

TEST(NumericParameters, BoundTextsShowTheFirstRangeOrTheClassesOwnBounds) {
  struct Case {
    const char* name;
    Make make;
    std::wstring minimum;
    std::wstring maximum;
  };
  // Without a range or format, the bounds appear in full, a float's with 17 significant digits,
  // unlike the shortened %g numbers of the error messages.
  const Case cases[] = {
      {"Int16 without ranges", Plain<CInt16Parameter>(), L"-32768", L"32767"},
      {"Int16 [-40, 85] with %.2f",
       [](IVirtualMemory* m) -> CNumericParameter* {
         CNumericParameter* p = Ranged<CInt16Parameter>(-40, 85)(m);
         p->GetNumericOptions()->SetEditFormat(L"%.2f");
         return p;
       },
       L"-40.00", L"85.00"},
      {"UInt16 after SetMinimumValue (0, 0) alone",
       [](IVirtualMemory* m) -> CNumericParameter* {
         CNumericParameter* p = Plain<CUInt16Parameter>()(m);
         // Setting only the minimum still yields a usable range: its maximum falls back to the
         // class bound 65535.
         p->SetMinimumValue(0, 0);
         return p;
       },
       L"0", L"65535"},
      {"UInt32 without ranges", Plain<CUInt32Parameter>(), L"0", L"4294967295"},
      {"float without ranges", Plain<CFloatParameter>(), L"-3.4028234663852886e+38", L"3.4028234663852886e+38"},
      {"float [0, 1] with factor 100 and %.1f",
       [](IVirtualMemory* m) -> CNumericParameter* {
         CNumericParameter* p = Ranged<CFloatParameter>(0, 1)(m);
         p->GetNumericOptions()->SetEditFormat(L"%.1f");
         // The range was given in stored units, so the factor set afterwards scales its text: a
         // maximum of 1 reads 100.0.
         p->SetFactor(100);
         return p;
       },
       L"0.0", L"100.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneParameter one(c.make);
    EXPECT_EQ(c.minimum, one.parameter->GetMinimumText().wstr());
    EXPECT_EQ(c.maximum, one.parameter->GetMaximumText().wstr());
  }
}

// NaN fails even without ranges, and the message then names the class's own bounds. A double of
// +INF passes when there are no ranges. With several ranges one match is enough: 35 lies outside
// [10, 20] but inside the added [30, 40].
TEST(NumericParameters, ValidationFailsOutsideTheRangesAndForFloatsThatAreNoNumbers) {
  NumericTexts texts;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    Make make;
    // Writes through the wrapper instead of parsing text, which lets a value outside the ranges,
    // such as 5 for [10, 20], reach the validation.
    std::function<void(CValueWrapper&)> store;
    bool valid;
    std::wstring message;
  };
  const Case cases[] = {
      {"float NaN without ranges", Plain<CFloatParameter>(), [nan](CValueWrapper& w) { w.SetFloat(nan); }, false,
       L"between -3.40282e+38 and 3.40282e+38"},
      {"float +INF in [0, 1]", Ranged<CFloatParameter>(0, 1), [inf](CValueWrapper& w) { w.SetFloat(inf); }, false, L"between 0 and 1"},
      {"double NaN", Ranged<CDoubleParameter>(0, 1), [nan](CValueWrapper& w) { w.SetDouble(nan); }, false, L"between 0 and 1"},
      {"double +INF without ranges", Plain<CDoubleParameter>(), [inf](CValueWrapper& w) { w.SetDouble(inf); }, true, L""},
      {"float within its range", Ranged<CFloatParameter>(0, 1), [](CValueWrapper& w) { w.SetFloat(0.5f); }, true, L""},
      {"UInt8 below its range", Ranged<CUInt8Parameter>(10, 20), [](CValueWrapper& w) { w.SetUInt8(5); }, false, L"between 10 and 20"},
      {"UInt8 in the second range",
       [](IVirtualMemory* m) -> CNumericParameter* {
         CNumericParameter* p = Ranged<CUInt8Parameter>(10, 20)(m);
         p->AddRange(30, 40);
         return p;
       },
       [](CValueWrapper& w) { w.SetUInt8(35); }, true, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneParameter one(c.make);
    c.store(*one.parameter->GetValueWrapper());
    _bstr_t message(L"");
    EXPECT_EQ(c.valid, one.parameter->ValidateValue(message));
    EXPECT_EQ(c.message, message.wstr());
  }
}

// The default is given in engineering units: 150 with factor 100 resets to 1.5. A default that
// does not fit the type or the range leaves the old value, it is not clamped.
TEST(NumericParameters, ResetToDefaultSetsTheDefaultOrKeepsTheValue) {
  struct Case {
    const char* name;
    Make make;
    double defaultValue;
    double stored;
  };
  const Case cases[] = {
      {"UInt8 42", Plain<CUInt8Parameter>(), 42, 42},
      {"UInt8 300 is refused", Plain<CUInt8Parameter>(), 300, 7},
      {"beyond the range", Ranged<CInt16Parameter>(0, 10), 11, 7},
      {"float 1.5 with factor 100", Formatted<CFloatParameter>(L"", 100), 150, 1.5},
      {"double 1e-300", Plain<CDoubleParameter>(), 1e-300, 1e-300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneParameter one(c.make);
    one.parameter->GetValueWrapper()->SetInt8(7);
    one.parameter->SetDefaultValue(c.defaultValue);
    one.parameter->ResetToDefault();
    // This comparison allows a few units in the last place, not a fixed distance, so a default of
    // 1e-300 lost to zero would still fail.
    EXPECT_DOUBLE_EQ(c.stored, one.parameter->GetValueWrapper()->GetDouble());
  }
}

TEST(NumericParameters, AnInt8IgnoresA32BitValueThatDoesNotFitAlsoThroughItsAccessors) {
  MemoryRig rig;
  CInt8Parameter* parameter = new CInt8Parameter(1, L"value", &rig.memory);
  rig.memory.RegisterParameter(parameter, 1);
  parameter->SetInt32Value(-100);
  // The sum -200 does not fit into 8 bits and is dropped whole. Clamping would give -128 and
  // wrapping 56, so the -100 expected next rules out both.
  parameter->AddInt32Value(-100);  // -200
  EXPECT_EQ(-100, parameter->GetInt32Value());
  parameter->AddInt32Value(227);  // 127
  EXPECT_EQ(127, parameter->GetInt32Value());
  parameter->AddInt32Value(1);  // 128
  EXPECT_EQ(127, parameter->GetInt32Value());

  CInt32Parameter* wide = new CInt32Parameter(2, L"wide", &rig.memory);
  rig.memory.RegisterParameter(wide, 2);
  wide->SetInt32Value(2147483647);
  wide->AddInt32Value(1);
  // Written as a subtraction because 2147483648 does not fit into a 32-bit int, so the minimum
  // cannot be formed by negating it.
  EXPECT_EQ(-2147483647 - 1, wide->GetInt32Value()) << "wraps at 32 bits";
}

TEST(NumericParameters, RangesFormAChainAndOnlyOneFullRangeCounts) {
  MemoryRig rig;
  CUInt8Parameter* parameter = new CUInt8Parameter(1, L"value", &rig.memory);
  rig.memory.RegisterParameter(parameter, 1);
  // Having no ranges is not the same as a full range: this answers false, yet the next check
  // accepts even 1000, which no UInt8 can hold.
  EXPECT_FALSE(parameter->IsFullRange());
  EXPECT_TRUE(parameter->IsInRange(1000)) << "no ranges";
  parameter->AddRange(0, 255);
  EXPECT_TRUE(parameter->IsFullRange());
  // A second range ends the full-range state although the first still covers 0 to 255.
  parameter->AddRange(new CNumericRange(nullptr, 300, 400));
  EXPECT_FALSE(parameter->IsFullRange());
  // Index 0 is the head of the chain, which shrinks to [0, 10]. So 200 is refused below, while 350
  // still matches the second range.
  parameter->SetMaximumValue(10, 0);
  parameter->SetMaximumValue(99, 5);  // beyond the chain: nothing
  EXPECT_TRUE(parameter->IsInRange(10.000001));
  EXPECT_FALSE(parameter->IsInRange(200));
  EXPECT_TRUE(parameter->IsInRange(350));
  EXPECT_FALSE(parameter->IsInRange(std::nan("")));
  // Replaces the whole chain, not just its head: 350 no longer matches and the new range has no
  // successor.
  parameter->SetRanges(new CNumericRange(nullptr, 5, 6));
  EXPECT_FALSE(parameter->IsInRange(350));
  EXPECT_EQ(nullptr, parameter->GetRanges()->GetNext());
}

// Each setter runs twice, before and after notification is enabled, and exactly one event is
// expected. The second call repeats the same argument, so an announcement does not depend on a
// changed value. Changes made through the options object or by AddRange stay silent.
TEST(NumericParameters, OptionSettersRaise110OnceNotificationIsEnabled) {
  struct Case {
    const char* name;
    std::function<void(CNumericParameter&)> set;
    bool announced;
  };
  const Case cases[] = {
      {"edit format", [](CNumericParameter& p) { p.SetEditFormat(L"%.2f"); }, true},
      {"edit format override", [](CNumericParameter& p) { p.SetEditFormatOverride(L"%.1f"); }, true},
      {"factor", [](CNumericParameter& p) { p.SetFactor(100); }, true},
      {"offset", [](CNumericParameter& p) { p.SetOffset(0); }, true},
      {"default", [](CNumericParameter& p) { p.SetDefaultValue(1); }, true},
      {"ranges", [](CNumericParameter& p) { p.SetRanges(new CNumericRange(nullptr, 0, 1)); }, true},
      {"minimum", [](CNumericParameter& p) { p.SetMinimumValue(0, 0); }, true},
      {"options' own edit format", [](CNumericParameter& p) { p.GetNumericOptions()->SetEditFormat(L"%d"); }, false},
      {"added range", [](CNumericParameter& p) { p.AddRange(0, 1); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the memory rig and therefore destroyed after it, so the event sink outlives
    // the memory that reports to it.
    EventRig ui;
    MemoryRig rig;
    rig.memory.SetEventSink(ui.Manager());
    rig.memory.AddListener(kListener);
    CFloatParameter* parameter = new CFloatParameter(3, L"value", &rig.memory);
    rig.memory.RegisterParameter(parameter, 3);
    c.set(*parameter);
    parameter->SetNotifyEnabled(true);
    c.set(*parameter);
    // The event carries the parameter's id as text, hence the 3 used at construction.
    EXPECT_EQ(c.announced ? (ReceivedEvents{{110, L"3"}}) : ReceivedEvents(), ui.Events());
  }
}

}  // namespace
