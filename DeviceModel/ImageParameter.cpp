/*
 * Refuses the value operations of an image parameter: each accessor here throws a
 * std::runtime_error with a localized text.
 */
#include "DeviceModel/ImageParameter.h"

#include <stdexcept>

#include "foundation/LanguageSupport.h"
#include "platform/win32/Utf16.h"

namespace {
// Being noreturn, it lets overrides with a return type consist of this call alone. The text
// becomes UTF-8 because std::runtime_error takes narrow characters.
[[noreturn]] void UnsupportedOperation() {
  throw std::runtime_error(platform::ToUtf8(GetText(L"DATATYPE_UNSUPPORTED_OPERATION").wstr()));
}
}  // namespace

void CImageParameter::SetRawValue(const BYTE*) { UnsupportedOperation(); }
const BYTE* CImageParameter::GetRawValue() { UnsupportedOperation(); }
const BYTE* CImageParameter::GetRawValueDirect() { UnsupportedOperation(); }
CValueWrapper* CImageParameter::GetValueWrapper() { UnsupportedOperation(); }
_bstr_t CImageParameter::GetEngineeringValue() { UnsupportedOperation(); }
bool CImageParameter::SetFromEngineeringValue(const _bstr_t&, _bstr_t&) { UnsupportedOperation(); }
_bstr_t CImageParameter::GetUnitText() { UnsupportedOperation(); }
