// The data types of XDR schemas ("urn:schemas-microsoft-com:datatypes"): their names and the
// check of a value's text against a type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/WinTypes.h"

namespace platform::xml {

enum class XdrDataType {
  String,
  Number,
  Int,
  I1,
  I2,
  I4,
  I8,
  Ui1,
  Ui2,
  Ui4,
  Ui8,
  R4,
  R8,
  Float,
  Boolean,
  Uuid,
  Id,
  Idref,
  Idrefs,
  Nmtoken,
  Nmtokens,
  Enumeration,
  Date,
  DateTime,
  DateTimeTz,
  Time,
  TimeTz,
  BinHex,
  BinBase64,
  Char,
  Fixed14_4,
  Uri,
};

// The type of a dt:type name ("ui1", "dateTime", "bin.hex", ...); false for a name XDR does not
// define or this validator does not support (entity, entities, notation: there is no DTD).
PLATFORM_API bool XdrDataTypeFromName(std::string_view name, XdrDataType* type);

// The dt:type name of a type, as schemas write it.
PLATFORM_API const char* XdrDataTypeName(XdrDataType type);

// Whether a value's text (UTF-8) is a valid value of the type. Leading and trailing white space
// is ignored for every type but string, uri and char. For enumeration, `values` lists the allowed
// values (dt:values). id, idref and idrefs are checked for their form only; their references are
// the validator's concern.
PLATFORM_API bool XdrCheckValue(XdrDataType type, std::string_view text,
                                const std::vector<std::string>& values = {});

// The value's text without the white space the check ignores for this type.
PLATFORM_API std::string_view XdrTrimValue(XdrDataType type, std::string_view text);

// The white-space separated items of a list value (dt:values, idrefs, nmtokens).
PLATFORM_API std::vector<std::string> XdrSplitList(std::string_view text);

// The bytes of a bin.hex value (pairs of hexadecimal digits, nothing else); false when the text is
// not one. bytes may be null.
bool XdrParseBinHex(std::string_view text, std::vector<uint8_t>* bytes);

}  // namespace platform::xml
