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

// A date and time of the date and time types: the clock time as written, with its zone (time.tz,
// dateTime.tz) when one was given.
struct XdrDateTime {
  int year = 0, month = 0, day = 0;  // 0 for time and time.tz
  int hour = 0, minute = 0, second = 0;
  double fraction = 0;  // of a second
  bool hasZone = false;
  int zoneMinutes = 0;  // offset of local time from UTC
};

// A value as its type's parser reads it; the member that holds it follows from the type:
// integer for int and i1 .. i8 (and fixed.14.4, scaled by 10000), unsignedInteger for ui1 .. ui8,
// real for number, r4, r8 and float, boolean, character for char (one UTF-16 unit), dateTime for
// the date and time types, bytes for bin.hex, bin.base64 and uuid (16 bytes). The text types
// (string, uri, id, idref(s), nmtoken(s), enumeration) are checked for their form only.
struct XdrValue {
  int64_t integer = 0;
  uint64_t unsignedInteger = 0;
  double real = 0;
  bool boolean = false;
  uint32_t character = 0;
  XdrDateTime dateTime;
  std::vector<uint8_t> bytes;
};

// The one parser of each type's values, used by validation and by the DOM's typed values alike.
// The forms are those MSXML documents for the XDR data types: boolean is "0" or "1"; date is
// yyyy-mm-dd; time is hh:mm[:ss[.fraction]] with hours 00..23 and minutes and seconds 00..59 (no
// 24:00 and no leap second); dateTime is a date with an optional "T" and time, without a zone;
// the .tz forms take an optional "Z" or +hh:mm / -hh:mm; fixed.14.4 has at most 14 digits before
// and 4 after the point, no exponent; char is one character of the Basic Multilingual Plane;
// bin.base64 has its padding (white space between its characters is ignored). Leading and
// trailing white space is ignored for every type but string, uri and char. For enumeration,
// `values` lists the allowed values (dt:values). id, idref and idrefs are checked for their form
// only; their references are the validator's concern. `text` is UTF-8; `value` may be null.
PLATFORM_API bool XdrParseValue(XdrDataType type, std::string_view text, XdrValue* value,
                                const std::vector<std::string>& values = {});

// Whether a value's text (UTF-8) is a valid value of the type (XdrParseValue without the value).
PLATFORM_API bool XdrCheckValue(XdrDataType type, std::string_view text,
                                const std::vector<std::string>& values = {});

// The value's text without the white space the check ignores for this type.
PLATFORM_API std::string_view XdrTrimValue(XdrDataType type, std::string_view text);

// The white-space separated items of a list value (dt:values, idrefs, nmtokens).
PLATFORM_API std::vector<std::string> XdrSplitList(std::string_view text);

}  // namespace platform::xml
