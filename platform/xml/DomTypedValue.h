// Typed values of nodes by their data type (the dt:type names of
// "urn:schemas-microsoft-com:datatypes"), as MSXML maps them to VARIANT:
// string, number, uri, uuid, id, idref, idrefs, nmtoken, nmtokens, enumeration, entity, entities,
// notation: VT_BSTR; int and i4: VT_I4; i1 VT_I1; i2 VT_I2; i8 VT_I8; ui1 VT_UI1; ui2 VT_UI2;
// ui4 VT_UI4; ui8 VT_UI8; r4 VT_R4; r8 and float VT_R8; boolean VT_BOOL; char VT_UI2;
// fixed.14.4 VT_CY; date, dateTime, dateTime.tz, time, time.tz VT_DATE (the clock time as
// written, a zone not applied); bin.hex and bin.base64 VT_ARRAY | VT_UI1.
// Which texts are values of a type is decided by the type's one parser (XdrParseValue), so a
// text that validation refuses is refused here too, also for the types given as text.
#pragma once

#include <string>

#include "platform/com/Variant.h"

namespace platform::xml {

bool IsKnownDataType(const std::wstring& dataType);
// The typed value of a text; DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW when it is not a value of
// the type.
HRESULT TypedValueFromText(const std::wstring& dataType, const std::wstring& text, VARIANT* value);
// The text that stands for a typed value.
HRESULT TextFromTypedValue(const std::wstring& dataType, const VARIANT& value, std::wstring& text);

}  // namespace platform::xml
