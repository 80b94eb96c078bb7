/*
 * Holds a date as three bytes, day, month and year since 1900, and converts it to and from text
 * such as "2024-03-15". The wrapper does the parsing, the range tests and the access to the block.
 * The parameter installs that wrapper and sends both its default and entered text through it, so
 * the same tests apply to both. The years 1900 to 2155 are exactly what the third byte can hold,
 * as 2155 - 1900 is 255.
 */
#include "DeviceModel/DateParameter.h"

#include <cwctype>
#include <stdexcept>
#include <string>

#include "foundation/LanguageSupport.h"
#include "platform/com/Format.h"
#include "platform/win32/Utf16.h"

namespace {

// Positions in the block; the initial value and SetValueAsText list their bytes in this same
// order.
enum : size_t { kDay = 0, kMonth = 1, kYear = 2 };

[[noreturn]] void ThrowRange(const wchar_t* key) { throw std::range_error(platform::ToUtf8(GetText(key).wstr())); }

// One "%Nd" of scanf: blanks skipped, an optional sign and digits, at most width characters in
// all. False when no digit is there.
bool ScanNumber(const wchar_t*& text, size_t width, LONG& value) {
  while (*text && std::iswspace(static_cast<wint_t>(*text))) ++text;
  // The width is counted from here, so skipped blanks are free but a sign uses up one place.
  const wchar_t* start = text;
  bool negative = false;
  if (*text == L'-' || *text == L'+') negative = *text++ == L'-';
  long long number = 0;
  size_t digits = 0;
  while (*text >= L'0' && *text <= L'9' && static_cast<size_t>(text - start) < width) {
    // Further digits are consumed but no longer added once the number has nine, which keeps it
    // within a LONG.
    if (number < 100000000) number = number * 10 + (*text - L'0');
    ++text;
    ++digits;
  }
  if (digits == 0) return false;
  value = static_cast<LONG>(negative ? -number : number);
  return true;
}

// Year, month and day of a "%04d-%02d-%02d" text; false unless all three were read.
bool ScanDate(const std::wstring& text, LONG& year, LONG& month, LONG& day) {
  const wchar_t* p = text.c_str();
  // The comparison also steps over the dash. At the end of the text it meets the terminator and
  // returns, so p is not read beyond it.
  if (!ScanNumber(p, 4, year) || *p++ != L'-') return false;
  if (!ScanNumber(p, 2, month) || *p++ != L'-') return false;
  // What follows the day is not looked at, and leading zeros are optional: "2024-03-15 10:00" and
  // "2024-3-5" are both read.
  return ScanNumber(p, 2, day);
}

// Each part is tested by itself, so the setters can be called in any order.
void CheckDay(LONG day) {
  if (day < 1 || day > 31) ThrowRange(L"DATETIME_PARAMETER_INVALID_FORMAT_DAYOFMONTH");
}
void CheckMonth(LONG month) {
  if (month < 1 || month > 12) ThrowRange(L"DATETIME_PARAMETER_INVALID_FORMAT_MONTH");
}
void CheckYear(LONG year) {
  if (year < 1900 || year > 2155) ThrowRange(L"DATETIME_PARAMETER_INVALID_FORMAT_YEAR");
}

}  // namespace

CDateParameter::CDateValueWrapper::CDateValueWrapper(IVirtualMemory* memory, LONG parameterId)
    : CByteBlockValueWrapper(13, memory, parameterId, {1, 1, 2000 - 1900}) {}

_bstr_t CDateParameter::CDateValueWrapper::GetValueAsText(USHORT) {
  return platform::FormatW(L"%04d-%02d-%02d", GetYear(), GetMonth(), GetDay()).c_str();
}

void CDateParameter::CDateValueWrapper::SetValueAsText(const _bstr_t& text, USHORT) {
  LONG year = 0, month = 0, day = 0;
  if (!ScanDate(text.length() ? text.wstr() : std::wstring(), year, month, day))
    throw std::runtime_error(platform::ToUtf8(GetText(L"DATEPARAMETER_INVALID_DATE_FORMAT").wstr()));
  // All tests come before the write, so a rejected text leaves the stored date as it was.
  CheckDay(day);
  CheckMonth(month);
  CheckYear(year);
  // "2024-03-15" becomes the bytes 15, 3 and 124.
  const std::vector<BYTE> bytes = {static_cast<BYTE>(day), static_cast<BYTE>(month), static_cast<BYTE>(year - 1900)};
  if (bytes == ReadBlock()) return;
  WriteBlock(bytes, true);
}

// Replaces one byte but writes the whole block back. The value is not tested here: callers check
// the range first and pass one of the three positions.
void CDateParameter::CDateValueWrapper::SetPart(size_t part, BYTE value) {
  std::vector<BYTE> bytes = ReadBlock();
  if (bytes[part] == value) return;
  bytes[part] = value;
  WriteBlock(bytes, true);
}

void CDateParameter::CDateValueWrapper::SetDay(LONG day, USHORT) {
  CheckDay(day);
  SetPart(kDay, static_cast<BYTE>(day));
}

LONG CDateParameter::CDateValueWrapper::GetDay(USHORT) { return ReadBlock()[kDay]; }

void CDateParameter::CDateValueWrapper::SetMonth(LONG month, USHORT) {
  CheckMonth(month);
  SetPart(kMonth, static_cast<BYTE>(month));
}

LONG CDateParameter::CDateValueWrapper::GetMonth(USHORT) { return ReadBlock()[kMonth]; }

void CDateParameter::CDateValueWrapper::SetYear(LONG year, USHORT) {
  CheckYear(year);
  SetPart(kYear, static_cast<BYTE>(year - 1900));
}

LONG CDateParameter::CDateValueWrapper::GetYear(USHORT) { return ReadBlock()[kYear] + 1900; }

CDateParameter::CDateParameter(LONG id, const _bstr_t& name, IVirtualMemory* memory) : CPrimitiveParameter(memory, id) {
  m_Name = name;
  SetValueType(90);
  SetValueWrapper(new CDateValueWrapper(memory, id));
}

void CDateParameter::ResetToDefault() {
  CValueWrapper* wrapper = GetValueWrapper();
  // A stored default text is parsed like any other and throws if it is no valid date.
  if (m_HasDefault) {
    wrapper->SetValueAsText(m_DefaultText);
    return;
  }
  // Three separate writes. January comes first, and since it has 31 days the old day fits at each
  // step: 2024-03-15 passes through 2024-01-15 and 2000-01-15 to 2000-01-01.
  wrapper->SetMonth(1);
  wrapper->SetYear(2000);
  wrapper->SetDay(1);
}

bool CDateParameter::SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) {
  try {
    GetValueWrapper()->SetValueAsText(text);
    return true;
  } catch (...) {
    // Every failure gives this one message, including a part out of range, whose own text is
    // dropped. On success the message is left untouched.
    message = GetText(L"DATEPARAMETER_INVALID_DATE_FORMAT");
    return false;
  }
}
