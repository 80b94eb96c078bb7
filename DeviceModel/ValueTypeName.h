// ValueTypeName: the name of a value-type code, as the documents for the user interfaces write it
// ("EUInt8", "EFloat", "EEnum8", ...). The one table of these names.
#pragma once

#include "platform/win32/WinTypes.h"

// The name of the code; "EUnknownValueType" for a code that has none (the gaps between the
// groups included). The text is static.
const wchar_t* ValueTypeName(LONG valueType);
