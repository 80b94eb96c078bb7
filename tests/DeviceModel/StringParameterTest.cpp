/*
 * Checks the text-like parameter kinds (packed ASCII, ASCII, bit string, octet string and date)
 * from the text a user enters down to the bytes in the memory. The maker functions create one
 * parameter of a kind, OneParameter registers and observes it in a memory of its own, and the
 * tests run tables of cases over these pairs. A case usually sets a text and then compares the
 * answer, the stored bytes, the text read back or the number of notifications. Tests that compare
 * localized messages first keep a language support object alive that supplies short texts for the
 * message keys.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "DeviceModel/DateParameter.h"
#include "DeviceModel/StringParameter.h"
#include "tests/DeviceModel/support/MemoryRig.h"
#include "tests/support/StandInLanguageSupport.h"

namespace {

using namespace devicemodel_test;

// A test only keeps an instance alive while it runs; it never hands it to a parameter. The short
// texts make it plain which check refused a value.
struct StringTexts {
  StringTexts() {
    // The placeholder receives the limit of the kind under test, giving "at most 8" or "at most 4"
    // in the cases below.
    texts.SetText(L"EDMERROR_ENGINEERING_VALUE_STRING_LENGTH_EXCEEDED", L"at most %d");
    texts.SetText(L"EDMERROR_INVALID_PACKED_ASCII_STRING", L"not packed ASCII");
    texts.SetText(L"EDMERROR_INVALID_PACKED_ASCII_STRING_LENGTH", L"length not a multiple of 4");
    texts.SetText(L"EDMERROR_INVALID_BIT_STRING_FORMAT", L"not bits");
    texts.SetText(L"FF_OCTET_PARAMETER_INVALID_FORMAT", L"not hexadecimal");
    texts.SetText(L"DATEPARAMETER_INVALID_DATE_FORMAT", L"not a date");
  }
  StandInLanguageSupport texts;
};

using Make = std::function<CPrimitiveParameter*(IVirtualMemory*)>;

// A memory holding the parameter that the maker creates, registered under id 1 and observed.
struct OneParameter {
  explicit OneParameter(const Make& make) : parameter(make(&rig.memory)) {
    // The id has to agree with the 1 that the makers pass to the constructors.
    rig.memory.RegisterParameter(parameter, 1);
    parameter->AddObserver(&rig.observer);
  }
  Bytes Stored() { return rig.Base(parameter); }
  // Must stay declared before the parameter: members are initialized in this order, and the maker
  // already needs the memory.
  MemoryRig rig;
  CPrimitiveParameter* parameter;
};

// The second argument is the length in the kind's own unit. Eight packed characters take 6 bytes,
// four ASCII characters 4, eight bits 1, and two octets 2 bytes written as four hexadecimal
// digits. A date takes no length and stores 3 bytes.
const Make kPackedAscii8 = [](IVirtualMemory* m) -> CPrimitiveParameter* { return new CStringPackedAsciiParameter(1, 8, L"tag", m); };
const Make kAscii4 = [](IVirtualMemory* m) -> CPrimitiveParameter* { return new CStringAsciiParameter(1, 4, L"long_tag", m); };
const Make kBits8 = [](IVirtualMemory* m) -> CPrimitiveParameter* { return new CStringBitStringParameter(1, 8, L"bits", m); };
const Make kOctets2 = [](IVirtualMemory* m) -> CPrimitiveParameter* { return new COctetStringParameter(1, 2, L"octets", m); };
const Make kDate = [](IVirtualMemory* m) -> CPrimitiveParameter* { return new CDateParameter(1, L"date", m); };

TEST(TextParameters, TextsAreCheckedConvertedAndStoredAsTheKindWants) {
  StringTexts texts;
  struct Case {
    const char* name;
    Make make;
    const wchar_t* text;
    bool accepted;
    Bytes stored;          // afterwards
    std::wstring reads;    // afterwards
    std::wstring message;  // when refused
  };
  const Bytes newPacked = {0, 0, 0, 0, 0, 0};
  // The bytes are day, month and year minus 1900, so 100 is the year 2000. One byte for the year
  // gives the range 1900 to 2155, which is why 1899 is refused and 2155 is stored as 255.
  const Bytes newDate = {1, 1, 100};
  // Packed ASCII keeps the low six bits of each upper-case character and pads with spaces. "ab"
  // becomes A = 000001, B = 000010 and six times 100000; the first four codes give 04 28 20, the
  // last four 82 08 20. Trailing spaces are dropped on reading, but a text of spaces alone reads
  // as one space. Bit and octet strings want their exact length, so seven bits for eight also get
  // the length message, and the octet limit counts bytes, not digits.
  const Case cases[] = {
      {"packed ASCII ab", kPackedAscii8, L"ab", true, {0x04, 0x28, 0x20, 0x82, 0x08, 0x20}, L"AB", L""},
      {"packed ASCII with a brace", kPackedAscii8, L"a{", false, newPacked, L"????????", L"not packed ASCII"},
      {"packed ASCII with a grave accent", kPackedAscii8, L"`", false, newPacked, L"????????", L"not packed ASCII"},
      {"packed ASCII beyond ASCII", kPackedAscii8, L"\u00e4", false, newPacked, L"????????", L"not packed ASCII"},
      {"packed ASCII of 12 characters", kPackedAscii8, L"ABCDEFGHIJKL", false, newPacked, L"????????", L"at most 8"},
      {"packed ASCII of 9 characters", kPackedAscii8, L"ABCDEFGHI", false, newPacked, L"????????", L"at most 8"},
      {"packed ASCII of spaces", kPackedAscii8, L"   ", true, {0x82, 0x08, 0x20, 0x82, 0x08, 0x20}, L" ", L""},
      {"ASCII AB", kAscii4, L"AB", true, {'A', 'B', 0, 0}, L"AB", L""},
      {"ASCII of 5 characters", kAscii4, L"ABCDE", false, {0x3F, 0x3F, 0x3F, 0x3F}, L"????", L"at most 4"},
      {"ASCII takes any characters", kAscii4, L"a{`", true, {'a', '{', '`', 0}, L"a{`", L""},
      {"bits 10000001", kBits8, L"10000001", true, {0x81}, L"10000001", L""},
      {"seven bits", kBits8, L"1000000", false, {0}, L"00000000", L"at most 8"},
      {"a bit that is 2", kBits8, L"10000002", false, {0}, L"00000000", L"not bits"},
      {"octets 0a1F", kOctets2, L"0a1F", true, {0x0A, 0x1F}, L"0A1F", L""},
      {"three digits", kOctets2, L"0A1", false, {0, 0}, L"0000", L"at most 2"},
      {"the letter G", kOctets2, L"0G1F", false, {0, 0}, L"0000", L"not hexadecimal"},
      {"date 2012-1-5", kDate, L"2012-1-5", true, {5, 1, 112}, L"2012-01-05", L""},
      {"date with slashes", kDate, L"2012/01/05", false, newDate, L"2000-01-01", L"not a date"},
      {"date in 1899", kDate, L"1899-12-31", false, newDate, L"2000-01-01", L"not a date"},
      {"date in month 13", kDate, L"2012-13-05", false, newDate, L"2000-01-01", L"not a date"},
      {"date on day 0", kDate, L"2012-12-00", false, newDate, L"2000-01-01", L"not a date"},
      {"date on the 31st of February", kDate, L"2012-02-31", true, {31, 2, 112}, L"2012-02-31", L""},
      {"date in 2155", kDate, L"2155-12-31", true, {31, 12, 255}, L"2155-12-31", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new parameter for each case, so a refused text can be checked against the starting bytes
    // and no case depends on the one before.
    OneParameter one(c.make);
    // Starts empty and must still be empty after an accepted text.
    _bstr_t message(L"");
    EXPECT_EQ(c.accepted, one.parameter->SetFromEngineeringValue(c.text, message));
    EXPECT_EQ(c.stored, one.Stored());
    EXPECT_EQ(c.reads, one.parameter->GetEngineeringValue().wstr());
    EXPECT_EQ(c.message, message.wstr());
  }
}

TEST(TextParameters, TheSameTextAgainNeitherWritesNorNotifies) {
  struct Case {
    const char* name;
    Make make;
    const wchar_t* text;
    // Often another spelling of the same value, such as "ab" and "AB" or "2012-1-5" and
    // "2012-01-05": sameness is decided on the converted value, not on the characters typed.
    const wchar_t* sameText;
    // One stands for the first text alone. The date row expects 0 because its first text already
    // equals the value a new date has.
    size_t notifications;  // after both
  };
  const Case cases[] = {
      {"packed ASCII", kPackedAscii8, L"ab", L"AB", 1},
      {"bit string", kBits8, L"01010101", L"01010101", 1},
      {"octet string", kOctets2, L"abcd", L"ABCD", 1},
      {"date", kDate, L"2012-1-5", L"2012-01-05", 1},
      {"the date a new parameter has", kDate, L"2000-01-01", L"2000-1-1", 0},
      {"ASCII, which writes without telling the memory", kAscii4, L"AB", L"AB", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneParameter one(c.make);
    _bstr_t message;
    // Has to come before BeginEdit; inside the edit, this first change would itself count as
    // uncommitted.
    EXPECT_TRUE(one.parameter->SetFromEngineeringValue(c.text, message));
    one.rig.memory.BeginEdit();  // a write now would make the edit copy differ
    EXPECT_TRUE(one.parameter->SetFromEngineeringValue(c.sameText, message));
    EXPECT_EQ(c.notifications, one.rig.observer.Count());
    EXPECT_FALSE(one.rig.memory.HasUncommittedChanges());
  }
}

TEST(TextParameters, NewValuesReadAsTheirKindStarts) {
  struct Case {
    const char* name;
    Make make;
    std::wstring reads;
  };
  // Both ASCII kinds read as question marks, one for each character of their length. For plain
  // ASCII these are stored 0x3F bytes, while a new packed parameter stores zeros, as the first
  // table shows.
  const Case cases[] = {
      {"packed ASCII", kPackedAscii8, L"????????"},
      {"ASCII", kAscii4, L"????"},
      {"bit string", kBits8, L"00000000"},
      {"octet string", kOctets2, L"0000"},
      {"date", kDate, L"2000-01-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneParameter one(c.make);
    EXPECT_EQ(c.reads, one.parameter->GetEngineeringValue().wstr());
  }
}

TEST(TextParameters, LengthsTheBytesCannotHoldAreRefusedAtConstruction) {
  StringTexts texts;
  MemoryRig rig;
  try {
    // Four packed characters fill three bytes, so the length must be a multiple of 4, and 6 is
    // not.
    CStringPackedAsciiParameter(1, 6, L"tag", &rig.memory);
    ADD_FAILURE() << "no exception";
  } catch (const std::range_error& e) {
    EXPECT_STREQ("length not a multiple of 4", e.what());
  }
  // Twelve bits do not fill whole bytes, and a negative length is refused as well.
  EXPECT_THROW(CStringBitStringParameter(2, 12, L"bits", &rig.memory), std::range_error);
  EXPECT_THROW(CStringAsciiParameter(3, -1, L"text", &rig.memory), std::range_error);
  // The length check has to come before space is reserved, or a failed constructor would leave a
  // gap in the buffer. Must be read before the valid parameter below takes its two bytes.
  EXPECT_EQ(0u, rig.memory.GetBuffer(false)->GetLength()) << "nothing reserved";
  CStringBitStringParameter sixteen(4, 16, L"bits", &rig.memory);
  EXPECT_EQ(2u, sixteen.GetSize());
}

TEST(TextParameters, DefaultTextsAreCheckedByTheKindAndApplied) {
  struct Case {
    const char* name;
    Make make;
    const wchar_t* text;
    const char* refusal;  // null: accepted
    std::wstring reads;   // after ResetToDefault
  };
  // Default texts are judged more strictly than entered ones: "valve" and "beef" are refused here,
  // while lower-case input is converted by SetFromEngineeringValue. The refusals are fixed texts,
  // so no language support is set up.
  const Case cases[] = {
      {"packed ASCII", kPackedAscii8, L"VALVE", nullptr, L"VALVE"},
      {"lower-case packed ASCII", kPackedAscii8, L"valve", "Not a valid packed ascii string", L"????????"},
      {"ASCII, unchecked", kAscii4, L"a\u00e4", nullptr, L"a\u00e4"},
      {"bit string", kBits8, L"11110000", nullptr, L"11110000"},
      {"short bit string", kBits8, L"1111", "not a valid string for ff bit string", L"00000000"},
      {"octet string", kOctets2, L"BEEF", nullptr, L"BEEF"},
      {"lower-case octet string", kOctets2, L"beef", "not a valid ff octet string", L"0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneParameter one(c.make);
    CStringParameter* parameter = dynamic_cast<CStringParameter*>(one.parameter);
    ASSERT_NE(nullptr, parameter);
    if (c.refusal) {
      try {
        parameter->SetDefaultText(c.text);
        ADD_FAILURE() << "no exception";
      } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(c.refusal, e.what());
      }
    } else {
      parameter->SetDefaultText(c.text);
    }
    // Run after a refusal too: the parameter must then return to its starting text, which shows
    // that the refused default was not kept.
    parameter->ResetToDefault();
    EXPECT_EQ(c.reads, parameter->GetEngineeringValue().wstr());
  }
  OneParameter octets(kOctets2);
  EXPECT_EQ(std::wstring(L"0000"), dynamic_cast<CStringParameter*>(octets.parameter)->GetDefaultText().wstr());
  EXPECT_EQ(std::wstring(L"hex"), octets.parameter->GetUnit().wstr());
}

TEST(TextParameters, DatePartsAreCheckedOneByOne) {
  StandInLanguageSupport texts;
  texts.SetText(L"DATETIME_PARAMETER_INVALID_FORMAT_DAYOFMONTH", L"day");
  texts.SetText(L"DATETIME_PARAMETER_INVALID_FORMAT_MONTH", L"month");
  texts.SetText(L"DATETIME_PARAMETER_INVALID_FORMAT_YEAR", L"year");
  struct Case {
    const char* name;
    std::function<void(CValueWrapper&)> set;
    const char* error;  // null: accepted
    std::wstring reads;
  };
  // The year limits follow from the stored byte: 1900 is 0 and is accepted, 2156 would be 256 and
  // is refused. In the last row month and day are both wrong; the day is reported, and the date
  // stays as it was.
  const Case cases[] = {
      {"day 31", [](CValueWrapper& w) { w.SetDay(31); }, nullptr, L"2000-01-31"},
      {"day 32", [](CValueWrapper& w) { w.SetDay(32); }, "day", L"2000-01-01"},
      {"month 0", [](CValueWrapper& w) { w.SetMonth(0); }, "month", L"2000-01-01"},
      {"year 2156", [](CValueWrapper& w) { w.SetYear(2156); }, "year", L"2000-01-01"},
      {"year 1900", [](CValueWrapper& w) { w.SetYear(1900); }, nullptr, L"1900-01-01"},
      {"a text with month 13 on day 40", [](CValueWrapper& w) { w.SetValueAsText(L"2012-13-40"); }, "day", L"2000-01-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneParameter one(kDate);
    CValueWrapper& wrapper = *one.parameter->GetValueWrapper();
    if (c.error) {
      try {
        c.set(wrapper);
        ADD_FAILURE() << "no exception";
      } catch (const std::range_error& e) {
        EXPECT_STREQ(c.error, e.what());
      }
    } else {
      c.set(wrapper);
    }
    EXPECT_EQ(c.reads, wrapper.GetValueAsText().wstr());
    // A refused part must not notify, and an accepted one notifies once.
    EXPECT_EQ(c.error ? 0u : 1u, one.rig.observer.Count());
  }
  OneParameter date(kDate);
  date.parameter->GetValueWrapper()->SetValueAsText(L"2012-1-5");
  date.parameter->ResetToDefault();
  EXPECT_EQ(std::wstring(L"2000-01-01"), date.parameter->GetEngineeringValue().wstr());
  // The wrapper gives the full year, not the stored offset of 100.
  EXPECT_EQ(2000, date.parameter->GetValueWrapper()->GetYear());
  EXPECT_TRUE(date.parameter->GetValueWrapper()->IsNumeric());
}

}  // namespace
