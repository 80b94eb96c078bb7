/*
 * Keeps the unsigned values of enumerated and bit-enumerated parameters, turning decimal text into
 * a stored value and a stored value into its text key. Parsing and storing go through
 * CUnsignedValueAccess, which picks the conversion and the wrapper setter by width. For the
 * enumerated kind the entry list decides which numbers are accepted; for the bit kind it supplies
 * keys and status classes but does not limit the value. An enumerated parameter also remembers the
 * value it held before a text entry, and OnValueSet needs it to convert dependent temperatures, so
 * SetFromEngineeringValue has to come first.
 */
#include "DeviceModel/EnumParameter.h"

#include <exception>
#include <stdexcept>

#include "DeviceModel/NumericParameter.h"
#include "foundation/Conversions.h"
#include "foundation/LanguageSupport.h"
#include "platform/win32/Utf16.h"

// Entries are held as raw owning pointers, so each is deleted before the vector drops it. Pointers
// obtained from Find or At dangle after this call.
void CPossibleEnumValues::Clear() {
  for (CPossibleEnumValue* entry : m_Entries) delete entry;
  m_Entries.clear();
}

CPossibleEnumValue* CPossibleEnumValues::Find(ULONG value) const {
  const LONG index = IndexOf(value);
  return index < 0 ? nullptr : m_Entries[static_cast<size_t>(index)];
}

// Both sides are cut to the parameter's width: at width 1 the mask is 0xFF, so an entry defined as
// 0x1FF matches the value 0xFF.
LONG CPossibleEnumValues::IndexOf(ULONG value) const {
  for (size_t i = 0; i < m_Entries.size(); ++i)
    if ((m_Entries[i]->GetValue() & m_Mask) == (value & m_Mask)) return static_cast<LONG>(i);
  return -1;
}

// Width 3 has no conversion of its own: 16777216 parses here and is left to the 24-bit wrapper to
// refuse in StoreValue.
ULONG CUnsignedValueAccess::ParseValue(const _bstr_t& text, ULONG width) {
  if (width == 1) return CConversions::to_uint8(text, 10);
  if (width == 2) return CConversions::to_uint16(text, 10);
  return CConversions::to_uint(text, 10);
}

void CUnsignedValueAccess::StoreValue(CValueWrapper& wrapper, ULONG value) {
  const ULONG width = wrapper.GetSize();
  if (width == 1) {
    // Checked before the cast, which would silently keep the low byte and store 256 as 0.
    if (value > 0xFFu) CValueWrapper::ThrowEngineeringValueOutOfRange(0, 0xFFu);
    wrapper.SetUInt8(static_cast<BYTE>(value));
  } else if (width == 2) {
    if (value > 0xFFFFu) CValueWrapper::ThrowEngineeringValueOutOfRange(0, 0xFFFFu);
    wrapper.SetUInt16(static_cast<USHORT>(value));
  } else {
    wrapper.SetUInt32(value);  // the 24-bit wrapper checks its own range
  }
}

// Enumerated parameters.

CEnumParameter::CEnumParameter(IVirtualMemory* memory, LONG id, const _bstr_t& name, LONG valueType, CValueWrapper* wrapper)
    : CPrimitiveParameter(memory, id), m_Entries(wrapper->GetSize()) {
  // The initializer has already read the wrapper's size for the comparison mask, so the wrapper
  // must not be null.
  m_Name = name;
  SetValueType(valueType);
  SetValueWrapper(wrapper);
  SetKeepByteOrder(0);
}

_bstr_t CEnumParameter::GetValueKey() { return GetEntryKey(GetValueWrapper()->GetUInt32()); }

_bstr_t CEnumParameter::GetValueSecondKey() { return GetEntrySecondKey(GetValueWrapper()->GetUInt32()); }

// A result of 0 can mean the first entry or no match at all; HasValue tells the two apart.
ULONG CEnumParameter::GetCurrentIndex() {
  const LONG index = m_Entries.IndexOf(GetValueWrapper()->GetUInt32());
  return index < 0 ? 0 : static_cast<ULONG>(index);
}

void CEnumParameter::SetDefaultValue(ULONG value) {
  m_DefaultValue = value;
  m_HasDefault = true;
}

// The flag is tested, not the number, because 0 is a valid default. Neither branch touches
// m_PreviousValue.
void CEnumParameter::ResetToDefault() {
  if (m_HasDefault)
    CUnsignedValueAccess::StoreValue(*GetValueWrapper(), m_DefaultValue);
  else if (m_Entries.Count() > 0)
    CUnsignedValueAccess::StoreValue(*GetValueWrapper(), m_Entries.At(0)->GetValue());
}

bool CEnumParameter::OnValueSet() {
  return HandleValueSet(false, [this] { ConvertTemperatureDependents(); });
}

bool CEnumParameter::SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) {
  try {
    // Taken before any check, so a refused text leaves the previous and current values equal and
    // ConvertTemperatureDependents then finds no change of unit.
    m_PreviousValue = GetValueWrapper()->GetUInt32();
    if (text.length() == 0) {
      message = GetText(L"ENUMPARAMETER_EMPTY_STRING");
      return false;
    }
    const ULONG value = CUnsignedValueAccess::ParseValue(text, GetValueWrapper()->GetSize());
    // The match is masked but the parsed number is what gets stored. In a 24-bit parameter
    // 16777217 finds entry 1, then fails the wrapper's range check and ends as an invalid value,
    // not an undefined one.
    if (!m_Entries.Find(value)) {
      message = GetText(L"ENUMPARAMETER_VALUE_NOT_DEFINED");
      return false;
    }
    CUnsignedValueAccess::StoreValue(*GetValueWrapper(), value);
    return true;
  } catch (...) {
    message = GetText(L"ENUMPARAMETER_INVALID_VALUE");
    return false;
  }
}

bool CEnumParameter::GetEntryValueAt(ULONG index, ULONG& value) {
  const CPossibleEnumValue* entry = m_Entries.At(index);
  if (!entry) return false;
  value = entry->GetValue();
  return true;
}

_bstr_t CEnumParameter::GetEntryKey(ULONG value) {
  const CPossibleEnumValue* entry = m_Entries.Find(value);
  return entry ? entry->GetDescriptionKey() : _bstr_t(ENUM_UNKNOWN_VALUE);
}

_bstr_t CEnumParameter::GetEntrySecondKey(ULONG value) {
  const CPossibleEnumValue* entry = m_Entries.Find(value);
  return entry ? entry->GetSecondKey() : _bstr_t(ENUM_UNKNOWN_VALUE);
}

namespace {
enum : ULONG { kKelvin = 1000, kCelsius = 1001, kFahrenheit = 1002 };

bool IsTemperatureUnit(ULONG unit) { return unit == kKelvin || unit == kCelsius || unit == kFahrenheit; }

// Celsius is the common step between units, so two functions cover every pair: 212 in Fahrenheit
// becomes (212 - 32) / 1.8 = 100.
double ToCelsius(double value, ULONG unit) {
  if (unit == kKelvin) return value - 273.15;
  if (unit == kFahrenheit) return (value - 32) / 1.8;
  return value;
}

double FromCelsius(double value, ULONG unit) {
  if (unit == kKelvin) return value + 273.15;
  if (unit == kFahrenheit) return value * 1.8 + 32;
  return value;
}
}  // namespace

// Expects one call for each change of unit, because m_PreviousValue still holds the old unit
// afterwards.
void CEnumParameter::ConvertTemperatureDependents() {
  if (m_TemperatureUnitSelector != 1 || GetDependents().empty()) return;
  const ULONG from = m_PreviousValue;
  const ULONG to = GetValueWrapper()->GetUInt32();
  if (!IsTemperatureUnit(from) || !IsTemperatureUnit(to) || from == to) return;
  for (CPrimitiveParameter* dependent : GetDependents()) {
    CFloatParameter* temperature = dynamic_cast<CFloatParameter*>(dependent);
    if (!temperature || !temperature->GetUnitParameter()) continue;
    const double value = temperature->GetValueWrapper()->GetDouble();
    // Written straight to the wrapper, without the dependent's text handling. Going from 1002 to
    // 1000, a stored 212 passes through 100 and is saved as 373.15.
    temperature->GetValueWrapper()->SetFloat(static_cast<float>(FromCelsius(ToCelsius(value, from), to)));
  }
}

// Bit-enumerated parameters.

CBitEnumParameter::CBitEnumParameter(IVirtualMemory* memory, LONG id, const _bstr_t& name, LONG valueType,
                                     CValueWrapper* wrapper)
    : CPrimitiveParameter(memory, id), m_Entries(wrapper->GetSize()) {
  m_Name = name;
  SetValueType(valueType);
  SetValueWrapper(wrapper);
  SetKeepByteOrder(0);
}

void CBitEnumParameter::SetDefaultValue(ULONG value) {
  m_DefaultValue = value;
  m_HasDefault = true;
}

// No entry serves as a fallback here, unlike in the enumerated kind; 0 simply means that no bit is
// set.
void CBitEnumParameter::ResetToDefault() {
  CUnsignedValueAccess::StoreValue(*GetValueWrapper(), m_HasDefault ? m_DefaultValue : 0);
}

bool CBitEnumParameter::SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) {
  try {
    if (text.length() == 0) {
      message = GetText(L"ENUMPARAMETER_EMPTY_STRING");
      return false;
    }
    // Entries are not consulted, since a sum of bits is a legal value without being an entry: 5 is
    // accepted when only 1 and 4 are defined.
    CUnsignedValueAccess::StoreValue(*GetValueWrapper(), CUnsignedValueAccess::ParseValue(text, GetValueWrapper()->GetSize()));
    return true;
  } catch (...) {
    message = GetText(L"ENUMPARAMETER_INVALID_VALUE");
    return false;
  }
}

bool CBitEnumParameter::GetEntryValueAt(ULONG index, ULONG& value) {
  const CPossibleEnumValue* entry = m_Entries.At(index);
  if (!entry) return false;
  value = entry->GetValue();
  return true;
}

// Compares the whole argument with each entry and does not split it into bits, so callers pass one
// bit mask at a time to get its key.
_bstr_t CBitEnumParameter::GetEntryKey(ULONG bit) {
  const CPossibleEnumValue* entry = m_Entries.Find(bit);
  return entry ? entry->GetDescriptionKey() : _bstr_t(ENUM_UNKNOWN_VALUE);
}

_bstr_t CBitEnumParameter::GetEntrySecondKey(ULONG bit) {
  const CPossibleEnumValue* entry = m_Entries.Find(bit);
  return entry ? entry->GetSecondKey() : _bstr_t(ENUM_UNKNOWN_VALUE);
}

LONG CBitEnumParameter::GetBitState(ULONG bit) {
  const CPossibleEnumValue* entry = m_Entries.Find(bit);
  return entry ? entry->GetState() : 2;
}

void CBitEnumParameter::SetBitState(ULONG bit, LONG state) {
  if (CPossibleEnumValue* entry = m_Entries.Find(bit)) entry->SetState(state);
}

ULONG CBitEnumParameter::GetBitValueAt(ULONG index) {
  const CPossibleEnumValue* entry = m_Entries.At(index);
  if (!entry) throw std::runtime_error("Invalid index");
  return entry->GetValue();
}
