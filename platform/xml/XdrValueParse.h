// Parsers of the value forms of the XDR data types, shared by the value check and the typed
// value conversion. Inputs are trimmed UTF-8 texts.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/xml/XdrDataType.h"

namespace platform::xml {

struct XdrDateTimeValue {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  double fraction = 0;  // of a second
  bool hasZone = false;
  int zoneMinutes = 0;  // offset of local time from UTC
};

bool XdrParseSigned(std::string_view s, int64_t min, int64_t max, int64_t* value);
bool XdrParseUnsigned(std::string_view s, uint64_t max, uint64_t* value);
bool XdrParseReal(std::string_view s, double* value);
bool XdrParseFixed(std::string_view s, int64_t* scaled);
bool XdrParseDateTime(XdrDataType type, std::string_view s, XdrDateTimeValue* value);
bool XdrParseBinHex(std::string_view s, std::vector<uint8_t>* bytes);
bool XdrParseBase64(std::string_view s, std::vector<uint8_t>* bytes);
bool XdrParseUuid(std::string_view s, uint8_t bytes[16]);
bool XdrParseChar(std::string_view s, uint32_t* codePoint);

}  // namespace platform::xml
