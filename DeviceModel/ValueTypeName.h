// ValueTypeName: the name of a value-type code, as the documents for the user interfaces write it
// ("EUInt8", "EFloat", "EEnum8", ...). The one table of these names, and the tests of a code's
// group that the builders and the parameter table share.
#pragma once

#include "platform/win32/WinTypes.h"

// Whether the code lies in the range, both ends included.
inline bool IsValueTypeWithin(LONG valueType, LONG first, LONG last) { return valueType >= first && valueType <= last; }
// The numeric codes: the unsigned and signed integers up to 32 bits, float and double.
inline bool IsNumericValueType(LONG valueType) {
  return IsValueTypeWithin(valueType, 10, 13) || IsValueTypeWithin(valueType, 18, 21) || valueType == 50 ||
         valueType == 51;
}

// The name of the code; "EUnknownValueType" for a code that has none (the gaps between the
// groups included). The text is static.
const wchar_t* ValueTypeName(LONG valueType);
