/*
 * Turns the text of a typed XML value into a number, date, byte array or character, and reports
 * whether it is well formed for its type. XdrParseValue is the hub: it clears the result, trims
 * the text with XdrTrimValue, then hands it to one parser per family of types; XdrCheckValue runs
 * the same path and drops the value. The parsers share no state except a cached locale. The date
 * and time helpers pass one position along the text, each starting where the one before stopped,
 * and the caller checks that nothing is left over.
 */
#include "platform/xml/XdrDataType.h"

#include <libxml/tree.h>

#include <cfloat>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/win32/CivilCalendar.h"
#include "platform/win32/Utf16.h"

namespace platform::xml {

namespace {

struct TypeName {
  const char* name;
  XdrDataType type;
};

// Searched from the front in both directions. Each name and each type occurs once, so the mapping
// is reversible; a second entry for a type would never be returned by XdrDataTypeName.
constexpr TypeName kTypeNames[] = {
    {"string", XdrDataType::String},
    {"number", XdrDataType::Number},
    {"int", XdrDataType::Int},
    {"i1", XdrDataType::I1},
    {"i2", XdrDataType::I2},
    {"i4", XdrDataType::I4},
    {"i8", XdrDataType::I8},
    {"ui1", XdrDataType::Ui1},
    {"ui2", XdrDataType::Ui2},
    {"ui4", XdrDataType::Ui4},
    {"ui8", XdrDataType::Ui8},
    {"r4", XdrDataType::R4},
    {"r8", XdrDataType::R8},
    {"float", XdrDataType::Float},
    {"boolean", XdrDataType::Boolean},
    {"uuid", XdrDataType::Uuid},
    {"id", XdrDataType::Id},
    {"idref", XdrDataType::Idref},
    {"idrefs", XdrDataType::Idrefs},
    {"nmtoken", XdrDataType::Nmtoken},
    {"nmtokens", XdrDataType::Nmtokens},
    {"enumeration", XdrDataType::Enumeration},
    {"date", XdrDataType::Date},
    {"dateTime", XdrDataType::DateTime},
    {"dateTime.tz", XdrDataType::DateTimeTz},
    {"time", XdrDataType::Time},
    {"time.tz", XdrDataType::TimeTz},
    {"bin.hex", XdrDataType::BinHex},
    {"bin.base64", XdrDataType::BinBase64},
    {"char", XdrDataType::Char},
    {"fixed.14.4", XdrDataType::Fixed14_4},
    {"uri", XdrDataType::Uri},
};

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a character that is no hex digit, so callers must test the sign before combining
// digits.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Reads exactly n digits at s[pos...] as a number.
bool Digits(std::string_view s, size_t& pos, size_t n, int* value) {
  // Checking the length first keeps the loop inside the view. On failure neither pos nor *value
  // changes.
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  pos += n;
  *value = v;
  return true;
}

// Expects yyyy-mm-dd with fixed widths. The fields are filled as they are read, so a failed call
// can leave some of them set.
bool ParseDatePart(std::string_view s, size_t& pos, XdrDateTime* v) {
  if (!Digits(s, pos, 4, &v->year)) return false;
  // The bounds test must come first, because the second operand both reads the separator and steps
  // over it.
  if (pos >= s.size() || s[pos++] != '-') return false;
  if (!Digits(s, pos, 2, &v->month)) return false;
  if (pos >= s.size() || s[pos++] != '-') return false;
  if (!Digits(s, pos, 2, &v->day)) return false;
  // The month is range-checked before DaysInMonth is called, so that function only gets 1 to 12.
  // Year 0000 is refused here, although Digits accepts it.
  if (v->year < 1 || v->month < 1 || v->month > 12) return false;
  return v->day >= 1 &&
         static_cast<unsigned>(v->day) <= platform::DaysInMonth(v->year, static_cast<unsigned>(v->month));
}

// hh:mm[:ss[.fraction]]
bool ParseTimePart(std::string_view s, size_t& pos, XdrDateTime* v) {
  if (!Digits(s, pos, 2, &v->hour)) return false;
  if (pos >= s.size() || s[pos++] != ':') return false;
  if (!Digits(s, pos, 2, &v->minute)) return false;
  // Seconds are optional, and a fraction can only follow seconds: "10:30" and "10:30:15.25" pass,
  // "10:30.5" leaves ".5" unread and fails in the caller's end check.
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    if (!Digits(s, pos, 2, &v->second)) return false;
    if (pos < s.size() && s[pos] == '.') {
      ++pos;
      size_t start = pos;
      double scale = 0.1;
      while (pos < s.size() && IsDigit(s[pos])) {
        // Adds to the existing fraction, so the caller must have reset it. For ".25" the sum is 2
        // * 0.1 + 5 * 0.01 = 0.25.
        v->fraction += (s[pos] - '0') * scale;
        scale /= 10;
        ++pos;
      }
      // A point without a digit after it is an error.
      if (pos == start) return false;
    }
  }
  return v->hour <= 23 && v->minute <= 59 && v->second <= 59;
}

// Z, +hh:mm or -hh:mm; absent is allowed.
bool ParseZone(std::string_view s, size_t& pos, XdrDateTime* v) {
  // A missing zone succeeds with hasZone untouched, which lets a consumer tell "no zone" from "Z".
  if (pos == s.size()) return true;
  if (s[pos] == 'Z') {
    ++pos;
    v->hasZone = true;
    return true;
  }
  if (s[pos] != '+' && s[pos] != '-') return false;
  int sign = s[pos++] == '-' ? -1 : 1;
  int h = 0, m = 0;
  if (!Digits(s, pos, 2, &h)) return false;
  if (pos >= s.size() || s[pos++] != ':') return false;
  if (!Digits(s, pos, 2, &m)) return false;
  if (h > 14 || m > 59) return false;
  v->hasZone = true;
  // The sign covers hours and minutes together: "-05:30" gives -(5 * 60 + 30) = -330.
  v->zoneMinutes = sign * (h * 60 + m);
  return true;
}

// libxml2 returns 0 for a valid name, and the 0 argument forbids surrounding blanks. The parameter
// is a std::string because the call needs a terminated buffer.
bool IsName(const std::string& s) {
  return !s.empty() && xmlValidateName(reinterpret_cast<const xmlChar*>(s.c_str()), 0) == 0;
}

bool IsNmtoken(const std::string& s) {
  return !s.empty() && xmlValidateNMToken(reinterpret_cast<const xmlChar*>(s.c_str()), 0) == 0;
}

// One code point of UTF-8 in the Basic Multilingual Plane (one UTF-16 unit, as char demands).
bool ParseChar(std::string_view s, uint32_t* cp) {
  std::wstring text;
  // With a 32-bit wchar_t a code point above 0xFFFF is still one element, so the size test alone
  // would let it through.
  if (!platform::FromUtf8Strict(s, text) || text.size() != 1 || static_cast<uint32_t>(text[0]) > 0xFFFF) return false;
  *cp = static_cast<uint32_t>(text[0]);
  return true;
}

}  // namespace

// The match is exact and case-sensitive. *type is written only on success.
bool XdrDataTypeFromName(std::string_view name, XdrDataType* type) {
  for (const auto& t : kTypeNames) {
    if (name == t.name) {
      *type = t.type;
      return true;
    }
  }
  return false;
}

// A type without a table entry is reported as "string", so the result is never null.
const char* XdrDataTypeName(XdrDataType type) {
  for (const auto& t : kTypeNames)
    if (t.type == type) return t.name;
  return "string";
}

// White space is content for these three types: a char value of one blank would become empty if
// trimmed. The result is a view into the caller's text and must not outlive it.
std::string_view XdrTrimValue(XdrDataType type, std::string_view text) {
  if (type == XdrDataType::String || type == XdrDataType::Uri || type == XdrDataType::Char) return text;
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Runs of blanks count as one separator, so no item is ever empty. Empty or all-blank text gives
// an empty list, which XdrParseValue rejects for the list types.
std::vector<std::string> XdrSplitList(std::string_view text) {
  std::vector<std::string> items;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsXmlSpace(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !IsXmlSpace(text[i])) ++i;
    if (i > start) items.emplace_back(text.substr(start, i - start));
  }
  return items;
}

namespace {

// Collects the digits as an unsigned magnitude and applies the sign last, so the lowest value of a
// type can be read without overflow. min must be negative.
bool XdrParseSigned(std::string_view s, int64_t min, int64_t max, int64_t* value) {
  size_t pos = 0;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  if (pos == s.size()) return false;
  uint64_t magnitude = 0;
  for (; pos < s.size(); ++pos) {
    if (!IsDigit(s[pos])) return false;
    uint64_t d = static_cast<uint64_t>(s[pos] - '0');
    // Tests before multiplying whether magnitude * 10 + d still fits in 64 bits; afterwards the
    // wrapped result could look valid.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10) return false;
    magnitude = magnitude * 10 + d;
  }
  if (negative) {
    // Negating min directly would overflow for INT64_MIN, hence the shift by one. For i1 the limit
    // is -(-128 + 1) + 1 = 128, so "-128" passes and becomes -(127) - 1, while "-129" fails.
    if (magnitude > static_cast<uint64_t>(-(min + 1)) + 1) return false;
    *value = magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1;
  } else {
    if (magnitude > static_cast<uint64_t>(max)) return false;
    *value = static_cast<int64_t>(magnitude);
  }
  return true;
}

// A leading "+" is accepted but "-" is not, so even "-0" fails.
bool XdrParseUnsigned(std::string_view s, uint64_t max, uint64_t* value) {
  size_t pos = 0;
  if (pos < s.size() && s[pos] == '+') ++pos;
  if (pos == s.size()) return false;
  uint64_t v = 0;
  for (; pos < s.size(); ++pos) {
    if (!IsDigit(s[pos])) return false;
    uint64_t d = static_cast<uint64_t>(s[pos] - '0');
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return false;
    v = v * 10 + d;
  }
  if (v > max) return false;
  *value = v;
  return true;
}

// [+-] digits [. digits] [e [+-] digits], with at least one digit before the exponent; the
// decimal point is always ".".
bool XdrParseReal(std::string_view s, double* value) {
  size_t pos = 0;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
  size_t mantissaDigits = 0;
  while (pos < s.size() && IsDigit(s[pos])) ++pos, ++mantissaDigits;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    while (pos < s.size() && IsDigit(s[pos])) ++pos, ++mantissaDigits;
  }
  // Digits on either side of the point are enough: "5." and ".5" pass, "." does not.
  if (mantissaDigits == 0) return false;
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    ++pos;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
    size_t expDigits = 0;
    while (pos < s.size() && IsDigit(s[pos])) ++pos, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (pos != s.size()) return false;
  // strtod in the "C" locale: the decimal point is "." whatever the process locale is; it tells an
  // overflow (HUGE_VAL) from an underflow (a value near zero, taken as it comes).
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  // A string_view need not be terminated, so strtod_l gets a copy.
  std::string body(s);
  char* end = nullptr;
  double v = strtod_l(body.c_str(), &end, cLocale);
  if (end != body.c_str() + body.size()) return false;
  // "1e400" is refused here, whereas "1e-400" is accepted as the tiny or zero result it rounds to.
  if (v == HUGE_VAL || v == -HUGE_VAL) return false;
  if (!std::isfinite(v)) return false;
  *value = v;
  return true;
}

// At most 14 digits before and 4 after the decimal point; the value scaled by 10000.
bool XdrParseFixed(std::string_view s, int64_t* scaled) {
  size_t pos = 0;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  int64_t whole = 0, frac = 0;
  size_t wholeDigits = 0, fracDigits = 0;
  while (pos < s.size() && IsDigit(s[pos])) {
    whole = whole * 10 + (s[pos++] - '0');
    // The digit limits also keep the arithmetic in range: 14 digits times 10000 plus 9999 stays
    // below 10^18, which int64_t holds. Leading zeros count as digits.
    if (++wholeDigits > 14) return false;
  }
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    while (pos < s.size() && IsDigit(s[pos])) {
      frac = frac * 10 + (s[pos++] - '0');
      if (++fracDigits > 4) return false;
    }
  }
  if (pos != s.size() || wholeDigits + fracDigits == 0) return false;
  // Pads the fraction to four places. "-1.5" has frac 5, which becomes 5000, so the result is -(1
  // * 10000 + 5000) = -15000.
  for (size_t i = fracDigits; i < 4; ++i) frac *= 10;
  int64_t v = whole * 10000 + frac;
  *scaled = negative ? -v : v;
  return true;
}

// Resets *v first, since ParseTimePart accumulates into the fraction and ParseZone leaves fields
// alone when there is no zone.
bool XdrParseDateTime(XdrDataType type, std::string_view s, XdrDateTime* v) {
  *v = XdrDateTime{};
  size_t pos = 0;
  switch (type) {
    case XdrDataType::Date:
      if (!ParseDatePart(s, pos, v)) return false;
      break;
    case XdrDataType::DateTime:
    case XdrDataType::DateTimeTz:
      if (!ParseDatePart(s, pos, v)) return false;
      // The time is optional, so a plain date is a valid dateTime. For dateTime.tz the zone is
      // tried even then, which makes "2020-01-01Z" acceptable.
      if (pos < s.size() && s[pos] == 'T') {
        ++pos;
        if (!ParseTimePart(s, pos, v)) return false;
      }
      if (type == XdrDataType::DateTimeTz && !ParseZone(s, pos, v)) return false;
      break;
    case XdrDataType::Time:
    case XdrDataType::TimeTz:
      if (!ParseTimePart(s, pos, v)) return false;
      if (type == XdrDataType::TimeTz && !ParseZone(s, pos, v)) return false;
      break;
    default:
      return false;
  }
  // Rejects leftovers, such as a zone on a type without ".tz" or a time after a date.
  return pos == s.size();
}

// Base64 with its padding; white space between the characters is ignored (encoders break lines).
bool XdrParseBase64(std::string_view s, std::vector<uint8_t>* bytes) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0, chars = 0, padding = 0;
  for (char c : s) {
    if (IsXmlSpace(c)) continue;
    if (c == '=') {
      ++padding;
      ++chars;
      continue;
    }
    int v = Base64Value(c);
    // Once padding has begun, only more "=" or white space may follow.
    if (v < 0 || padding > 0) return false;
    ++chars;
    // Old bits fall off the top of acc harmlessly, because at most the lowest 12 are still needed.
    // "TQ==" gives 19 * 64 + 16 = 1232; shifted right by 4 that is the byte 77, with four zero
    // bits left.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
    }
  }
  if (chars % 4 != 0 || padding > 2) return false;
  // The bits left over by the padding must be zero.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return false;
  // Ties the padding to the leftover bits: one "=" goes with 2, two with 4, none with 0. Empty
  // input meets this and yields no bytes.
  if ((padding == 1 && bits != 2) || (padding == 2 && bits != 4) || (padding == 0 && bits != 0)) return false;
  if (bytes) *bytes = std::move(out);
  return true;
}

// 32 hexadecimal digits; hyphens between them are ignored.
bool XdrParseUuid(std::string_view s, std::vector<uint8_t>* bytes) {
  uint8_t out[16];
  int n = 0;
  // hi holds the first digit of a pair, and -1 means that a new pair starts.
  int hi = -1;
  for (char c : s) {
    if (c == '-') continue;
    int v = HexValue(c);
    // The n == 16 test stops a 33rd digit before it can lead to a write past the array.
    if (v < 0 || n == 16) return false;
    if (hi < 0) {
      hi = v;
    } else {
      out[n] = static_cast<uint8_t>(hi * 16 + v);
      ++n;
      hi = -1;
    }
  }
  // The count is tested first, so front() and back() are never called on an empty view. Bytes keep
  // the order of the text, with no swapping of fields.
  if (n != 16 || hi >= 0 || s.front() == '-' || s.back() == '-') return false;
  if (bytes) bytes->assign(out, out + 16);
  return true;
}

bool XdrParseChar(std::string_view s, uint32_t* codePoint) {
  uint32_t cp = 0;
  if (!ParseChar(s, &cp)) return false;
  if (codePoint) *codePoint = cp;
  return true;
}

// Unlike the base64 parser, this one allows no white space between digits. Empty text is valid and
// gives no bytes.
bool XdrParseBinHex(std::string_view s, std::vector<uint8_t>* bytes) {
  if (s.size() % 2 != 0) return false;
  std::vector<uint8_t> out;
  out.reserve(s.size() / 2);
  for (size_t i = 0; i < s.size(); i += 2) {
    int hi = HexValue(s[i]), lo = HexValue(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  if (bytes) *bytes = std::move(out);
  return true;
}

}  // namespace

bool XdrParseValue(XdrDataType type, std::string_view text, XdrValue* value, const std::vector<std::string>& values) {
  XdrValue scratch;
  // A null value selects the scratch object, so the parsers can write without testing for null.
  // After a false return the result may be partly filled and must not be used.
  XdrValue& v = value ? *value : scratch;
  v = XdrValue{};
  std::string_view s = XdrTrimValue(type, text);
  switch (type) {
    case XdrDataType::String:
    case XdrDataType::Uri:
      // Any text is valid and nothing is stored; the caller already has the text.
      return true;
    case XdrDataType::Number:
    case XdrDataType::R8:
    case XdrDataType::Float:
      return XdrParseReal(s, &v.real);
    case XdrDataType::R4:
      // The range is checked but the value stays a double, so it is not rounded to float
      // precision. "1e39" passes for r8 and fails here.
      return XdrParseReal(s, &v.real) && std::fabs(v.real) <= FLT_MAX;
    case XdrDataType::I1:
      return XdrParseSigned(s, INT8_MIN, INT8_MAX, &v.integer);
    case XdrDataType::I2:
      return XdrParseSigned(s, INT16_MIN, INT16_MAX, &v.integer);
    case XdrDataType::Int:
    case XdrDataType::I4:
      return XdrParseSigned(s, INT32_MIN, INT32_MAX, &v.integer);
    case XdrDataType::I8:
      return XdrParseSigned(s, INT64_MIN, INT64_MAX, &v.integer);
    case XdrDataType::Ui1:
      return XdrParseUnsigned(s, UINT8_MAX, &v.unsignedInteger);
    case XdrDataType::Ui2:
      return XdrParseUnsigned(s, UINT16_MAX, &v.unsignedInteger);
    case XdrDataType::Ui4:
      return XdrParseUnsigned(s, UINT32_MAX, &v.unsignedInteger);
    case XdrDataType::Ui8:
      return XdrParseUnsigned(s, UINT64_MAX, &v.unsignedInteger);
    case XdrDataType::Fixed14_4:
      return XdrParseFixed(s, &v.integer);
    case XdrDataType::Boolean:
      v.boolean = s == "1";
      return s == "0" || s == "1";
    case XdrDataType::Uuid:
      return XdrParseUuid(s, &v.bytes);
    case XdrDataType::Id:
    case XdrDataType::Idref:
      return IsName(std::string(s));
    case XdrDataType::Idrefs: {
      auto items = XdrSplitList(s);
      if (items.empty()) return false;
      for (const auto& item : items)
        if (!IsName(item)) return false;
      return true;
    }
    case XdrDataType::Nmtoken:
      return IsNmtoken(std::string(s));
    case XdrDataType::Nmtokens: {
      auto items = XdrSplitList(s);
      if (items.empty()) return false;
      for (const auto& item : items)
        if (!IsNmtoken(item)) return false;
      return true;
    }
    // Only this type uses values. The trimmed text must equal an entry exactly, so an empty list
    // accepts nothing.
    case XdrDataType::Enumeration:
      for (const auto& allowed : values)
        if (s == allowed) return true;
      return false;
    case XdrDataType::Date:
    case XdrDataType::DateTime:
    case XdrDataType::DateTimeTz:
    case XdrDataType::Time:
    case XdrDataType::TimeTz:
      return XdrParseDateTime(type, s, &v.dateTime);
    case XdrDataType::BinHex:
      return XdrParseBinHex(s, &v.bytes);
    case XdrDataType::BinBase64:
      return XdrParseBase64(s, &v.bytes);
    case XdrDataType::Char:
      return XdrParseChar(s, &v.character);
  }
  // Reached only for a type outside the cases above; the switch has no default.
  return false;
}

bool XdrCheckValue(XdrDataType type, std::string_view text, const std::vector<std::string>& values) {
  return XdrParseValue(type, text, nullptr, values);
}

}  // namespace platform::xml
