/*
 * Carries a numeric value between its stored form in the value wrapper, its engineering form and
 * text. Reading takes the stored value, scales it and formats it; writing parses the text, undoes
 * the scaling, checks the ranges and ends in StoreValue, which each type class supplies to round
 * or narrow the value for its wrapper. The options object is created by the first call that needs
 * it, so a null m_Options means no ranges and no scaling.
 */
#include "DeviceModel/NumericParameter.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>

#include "DeviceModel/VirtualMemory.h"
#include "foundation/Conversions.h"
#include "foundation/LanguageSupport.h"
#include "platform/com/Format.h"
#include "platform/win32/TextCase.h"

namespace {

// A double cut toward zero to 32 bits. Out of range or NaN gives the x86 "integer indefinite"
// value, INT32_MIN, which is what the conversion yields on Windows.
LONG TruncatedInt32(double value) {
  // The cast cuts toward zero, so the limits lie one beyond the 32-bit range and are themselves
  // excluded: 2147483647.9 still gives 2147483647. A NaN fails both comparisons and is caught by
  // the negation. Casting a value outside the limits would be undefined.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<LONG>(value);
}

// A double cut toward zero to 64 bits and reduced to its low 32 bits (out of range or NaN: the
// 64-bit indefinite value, whose low bits are 0).
ULONG LowUInt32(double value) {
  // Negative values wrap: -1.0 gives 4294967295. The excluded lower limit loses nothing, since its
  // low 32 bits are 0 as well.
  if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) return 0;
  return static_cast<ULONG>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

// The search skips the first character, normally the percent sign; on an empty format it finds
// nothing.
bool Contains(const std::wstring& format, wchar_t letter) { return format.find(letter, 1) != std::wstring::npos; }

_bstr_t Text(const std::wstring& text) { return _bstr_t(text.c_str()); }

}  // namespace

CNumericParameter::CNumericParameter(IVirtualMemory* memory, LONG id, const _bstr_t& name, LONG valueType,
                                     CValueWrapper* wrapper)
    : CPrimitiveParameter(memory, id) {
  m_Name = name;
  SetValueType(valueType);
  SetValueWrapper(wrapper);
  SetKeepByteOrder(0);
}

CNumericParameter::~CNumericParameter() { delete m_Options; }

CNumericOptions* CNumericParameter::GetNumericOptions() {
  // Queries such as IsInRange and GetRanges test m_Options directly, so that they do not create
  // it.
  if (!m_Options) m_Options = new CNumericOptions();
  return m_Options;
}

// Adding a range, unlike setting the chain, announces no attribute change.
void CNumericParameter::AddRange(CNumericRange* range) { GetNumericOptions()->AddRange(range); }

void CNumericParameter::AddRange(double minimum, double maximum) {
  GetNumericOptions()->AddRange(new CNumericRange(nullptr, minimum, maximum));
}

void CNumericParameter::SetRanges(CNumericRange* range) {
  // The previous chain is deleted here, so pointers obtained earlier from GetRanges become
  // invalid.
  GetNumericOptions()->SetRanges(range);
  NotifyAttributesChanged();
}

void CNumericParameter::SetMaximumValue(double value, ULONG index) {
  CNumericRange* range = GetNumericOptions()->GetRanges();
  // The index counts from 0 along the chain; one past its end changes nothing and announces
  // nothing.
  for (ULONG i = 0; range && i < index; ++i) range = range->GetNext();
  if (!range) return;
  range->SetMaximum(value);
  NotifyAttributesChanged();
}

void CNumericParameter::SetMinimumValue(double value, ULONG index) {
  CNumericOptions* options = GetNumericOptions();
  CNumericRange* range = options->GetRanges();
  if (!range) {
    // Without a range the index is ignored and a range with an open upper end is created.
    // SetMaximumValue creates none, so on a parameter without ranges the minimum has to be set
    // first.
    options->SetRanges(new CNumericRange(nullptr, value, NUMERIC_RANGE_OPEN_BOUND));
  } else {
    for (ULONG i = 0; range && i < index; ++i) range = range->GetNext();
    if (!range) return;
    range->SetMinimum(value);
  }
  NotifyAttributesChanged();
}

bool CNumericParameter::IsInRange(double value) {
  // Without ranges every value passes, even a NaN. Otherwise the ranges are alternatives and one
  // match is enough.
  if (!m_Options || !m_Options->GetRanges()) return true;
  for (const CNumericRange* range = m_Options->GetRanges(); range; range = range->GetNext())
    if (range->Contains(value)) return true;
  return false;
}

bool CNumericParameter::IsValueInRange() { return IsInRange(GetValueWrapper()->GetDouble()); }

bool CNumericParameter::IsFullRange() {
  // Needs exactly one range with exactly the type's limits; a parameter without ranges gives
  // false, although it accepts every value.
  const CNumericRange* range = m_Options ? m_Options->GetRanges() : nullptr;
  return range && !range->GetNext() && range->GetMinimum() == FullRangeMinimum() &&
         range->GetMaximum() == FullRangeMaximum();
}

CNumericRange* CNumericParameter::GetRanges() { return m_Options ? m_Options->GetRanges() : nullptr; }

void CNumericParameter::SetEditFormat(const _bstr_t& format) {
  GetNumericOptions()->SetEditFormat(format);
  NotifyAttributesChanged();
}

void CNumericParameter::SetEditFormatOverride(const _bstr_t& format) {
  GetNumericOptions()->SetEditFormatOverride(format);
  NotifyAttributesChanged();
}

void CNumericParameter::SetFactor(double factor) {
  GetNumericOptions()->SetFactor(factor);
  NotifyAttributesChanged();
}

double CNumericParameter::GetFactor() { return GetNumericOptions()->GetFactor(); }

void CNumericParameter::SetOffset(double offset) {
  GetNumericOptions()->SetOffset(offset);
  NotifyAttributesChanged();
}

double CNumericParameter::GetOffset() { return GetNumericOptions()->GetOffset(); }

void CNumericParameter::SetDefaultValue(double value) {
  GetNumericOptions()->SetDefaultValue(value);
  NotifyAttributesChanged();
}

void CNumericParameter::AddInt32Value(LONG n) {
  // The sum is formed unsigned because signed overflow is undefined: 2147483647 plus 1 wraps to
  // -2147483648.
  SetInt32Value(static_cast<LONG>(static_cast<ULONG>(GetInt32Value()) + static_cast<ULONG>(n)));
}

_bstr_t CNumericParameter::FormatValue(double value) {
  CNumericOptions* options = GetNumericOptions();
  // The stored format itself is lower-cased, so that "%08X" prints lower-case digits.
  const std::wstring format = platform::LowerText(options->GetEditFormat().length() ? options->GetEditFormat().wstr() : L"");
  // Written through the options, not the parameter's own SetEditFormat, so that formatting a value
  // announces no attribute change. The letter tests below rely on the lower case.
  options->SetEditFormat(Text(format));

  if (IsIntegerType()) {
    if (format.empty())
      return IsUnsignedType() ? Text(platform::FormatW(L"%u", LowUInt32(value))) : Text(platform::FormatW(L"%d", TruncatedInt32(value)));
    // Only an "f" format keeps the fraction of a scaled integer; the other branches cut it, so 2.7
    // prints as 2.
    if (Contains(format, L'f')) return Text(platform::FormatW(format, value));
    // A signed type is printed as unsigned only when "u" is the sole integer letter: -1 gives
    // 4294967295 with "%u" but -1 with "%d".
    if (IsUnsignedType() || (Contains(format, L'u') && !Contains(format, L'd') && !Contains(format, L'x')))
      return Text(platform::FormatW(format, LowUInt32(value)));
    return Text(platform::FormatW(format, TruncatedInt32(value)));
  }

  if (format.empty() || Contains(format, L'g')) {
    // A "g" format only selects this branch; its width and precision are not used. 1234.5 prints
    // as 1234.50 and 2.5e9 as 2.5E+09.
    std::wstring text = std::fabs(value) > 1e9 ? platform::FormatW(L"%G", value) : platform::FormatW(L"%01.2f", value);
    // A small negative value such as -0.001 rounds to a zero with a sign, which is dropped.
    if (text == L"-0.00") text = L"0.00";
    return Text(text);
  }
  // The first letter found in the order f, d, u, x picks the argument type: 3.9 prints as 3 with
  // "%d", while "%e" matches none and gets the double.
  if (Contains(format, L'f')) return Text(platform::FormatW(format, value));
  if (Contains(format, L'd')) return Text(platform::FormatW(format, TruncatedInt32(value)));
  if (Contains(format, L'u')) return Text(platform::FormatW(format, LowUInt32(value)));
  if (Contains(format, L'x')) return Text(platform::FormatW(format, TruncatedInt32(value)));
  return Text(platform::FormatW(format, value));
}

_bstr_t CNumericParameter::GetEngineeringValue() {
  const double stored = GetValueWrapper()->GetDouble();
  const double engineering = (stored + GetNumericOptions()->GetOffset()) * GetNumericOptions()->GetFactor();
  // Integer types hold no NaN or infinity, so the substitute texts concern the floating-point
  // types alone.
  if (!IsIntegerType()) {
    if (std::isnan(engineering)) return L"-/-";
    if (std::isinf(engineering)) return engineering > 0 ? L">>>" : L"<<<";
  }
  return FormatValue(engineering);
}

bool CNumericParameter::SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) {
  double engineering;
  try {
    engineering = CConversions::to_double(text);
  } catch (const std::exception&) {
    message = GetFormatErrorText();
    return false;
  }
  // Inverts the scaling: with offset 10 and factor 0.5, the text "30" gives 30 / 0.5 - 10 = 50.
  // The ranges are in the stored unit, so the check follows this step. It also precedes rounding:
  // with a maximum of 10, an entry that yields 10.4 is refused even for an integer type.
  const double stored = m_Options ? engineering / m_Options->GetFactor() - m_Options->GetOffset() : engineering;
  if (!IsInRange(stored)) {
    message = GetRangeErrorText();
    return false;
  }
  return StoreValue(stored, message);
}

bool CNumericParameter::RoundIntoFullRange(double value, double& rounded, _bstr_t& message) {
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The limits are tested after
  // rounding, so with a limit of 255 the value 255.4 passes and 255.5 does not. A NaN fails both
  // comparisons. On failure the output still holds the rejected value and must not be stored.
  rounded = std::trunc(value >= 0 ? value + 0.5 : value - 0.5);
  if (rounded >= FullRangeMinimum() && rounded <= FullRangeMaximum()) return true;
  message = RangeErrorText(FullRangeMinimum(), FullRangeMaximum());
  return false;
}

_bstr_t CNumericParameter::RangeErrorText(double minimum, double maximum) {
  const double factor = GetNumericOptions()->GetFactor();
  // The language text is a format for two doubles; the typed formatter reads nothing else.
  return Text(platform::FormatW(GetText(L"EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE").wstr(), minimum * factor, maximum * factor));
}

_bstr_t CNumericParameter::GetRangeErrorText() {
  const CNumericRange* range = GetRanges();
  if (!range) return RangeErrorText(FullRangeMinimum(), FullRangeMaximum());
  return RangeErrorText(range->GetMinimum(), range->GetMaximum());
}

_bstr_t CNumericParameter::GetFormatErrorText() { return GetText(L"EDMERROR_INVALID_NUMBER_FORMAT"); }

_bstr_t CNumericParameter::GetRangeBoundText(const CNumericRange* range, bool minimum) {
  if (range) {
    const double bound = minimum ? range->GetMinimum() : range->GetMaximum();
    // An open bound is a marker, not a number to show; the type's own limit is printed instead, as
    // when there is no range.
    if (bound != (minimum ? -NUMERIC_RANGE_OPEN_BOUND : NUMERIC_RANGE_OPEN_BOUND))
      return FormatValue(bound * GetNumericOptions()->GetFactor());
  }
  const double own = minimum ? FullRangeMinimum() : FullRangeMaximum();
  if (IsIntegerType()) return Text(platform::FormatW(L"%.0f", own));
  return Text(platform::FormatW(L"%.18g", own));
}

_bstr_t CNumericParameter::GetMinimumText() { return GetRangeBoundText(GetRanges(), true); }

_bstr_t CNumericParameter::GetMaximumText() { return GetRangeBoundText(GetRanges(), false); }

bool CNumericParameter::ValidateValue(_bstr_t& message) {
  if (!IsValueInRange()) {
    message = GetRangeErrorText();
    return false;
  }
  return Validate(message);
}

void CNumericParameter::ResetToDefault() {
  _bstr_t message;
  // The default takes the same path as entered text, so it is an engineering value and subject to
  // the ranges. If it is refused, the stored value stays and the message is dropped. Eighteen
  // digits are enough for the text to parse back to the same double.
  SetFromEngineeringValue(Text(platform::FormatW(L"%.18g", GetNumericOptions()->GetDefaultValue())), message);
}

// The integer classes.

#define DEFINE_INTEGER_PARAMETER(Class, Code, Wrapper, Setter, Type)                               \
  Class::Class(LONG id, const _bstr_t& name, IVirtualMemory* memory)                               \
      : CNumericParameter(memory, id, name, Code, new Wrapper(memory, id)) {}                      \
  bool Class::StoreValue(double value, _bstr_t& message) {                                         \
    double rounded;                                                                                \
    if (!RoundIntoFullRange(value, rounded, message)) return false;                                \
    GetValueWrapper()->Setter(static_cast<Type>(rounded));                                         \
    return true;                                                                                   \
  }

// Each line ties a type code to its wrapper, setter and cast type. The full-range check must come
// before the cast, which is undefined for a double that the target type cannot hold. C++ has no
// 24-bit type, so those classes go through the 32-bit setters.
DEFINE_INTEGER_PARAMETER(CUInt8Parameter, 10, CUInt8ValueWrapper, SetUInt8, BYTE)
DEFINE_INTEGER_PARAMETER(CUInt16Parameter, 11, CUInt16ValueWrapper, SetUInt16, USHORT)
DEFINE_INTEGER_PARAMETER(CUInt24Parameter, 12, CUInt24ValueWrapper, SetUInt32, ULONG)
DEFINE_INTEGER_PARAMETER(CUInt32Parameter, 13, CUInt32ValueWrapper, SetUInt32, ULONG)
DEFINE_INTEGER_PARAMETER(CInt8Parameter, 18, CInt8ValueWrapper, SetInt8, signed char)
DEFINE_INTEGER_PARAMETER(CInt16Parameter, 19, CInt16ValueWrapper, SetInt16, SHORT)
DEFINE_INTEGER_PARAMETER(CInt24Parameter, 20, CInt24ValueWrapper, SetInt32, LONG)
DEFINE_INTEGER_PARAMETER(CInt32Parameter, 21, CInt32ValueWrapper, SetInt32, LONG)

#undef DEFINE_INTEGER_PARAMETER

CFloatParameter::CFloatParameter(LONG id, const _bstr_t& name, IVirtualMemory* memory)
    : CNumericParameter(memory, id, name, 50, new CFloatValueWrapper(memory, id)) {}

bool CFloatParameter::StoreValue(double value, _bstr_t&) {
  // Beyond the float range the narrowed value is the infinity of its sign, as IEEE 754 gives it.
  float narrowed;
  // The explicit branch avoids a cast that C++ leaves undefined. For example, 1e39 is stored as
  // infinity, which ValidateValue then refuses. A NaN or an infinity goes through the cast
  // unchanged.
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
    narrowed = value > 0 ? HUGE_VALF : -HUGE_VALF;
  else
    narrowed = static_cast<float>(value);
  GetValueWrapper()->SetFloat(narrowed);
  return true;
}

bool CFloatParameter::ValidateValue(_bstr_t& message) {
  // Needed ahead of the range check, which would accept an infinity or a NaN when there are no
  // ranges.
  if (!std::isfinite(GetValueWrapper()->GetFloat())) {
    message = GetRangeErrorText();
    return false;
  }
  return CNumericParameter::ValidateValue(message);
}

CDoubleParameter::CDoubleParameter(LONG id, const _bstr_t& name, IVirtualMemory* memory)
    : CNumericParameter(memory, id, name, 51, new CDoubleValueWrapper(memory, id)) {}

bool CDoubleParameter::StoreValue(double value, _bstr_t&) {
  GetValueWrapper()->SetDouble(value);
  return true;
}

bool CDoubleParameter::ValidateValue(_bstr_t& message) {
  // Only a NaN is refused here; an infinity is left to the range check.
  if (std::isnan(GetValueWrapper()->GetDouble())) {
    message = GetRangeErrorText();
    return false;
  }
  return CNumericParameter::ValidateValue(message);
}
