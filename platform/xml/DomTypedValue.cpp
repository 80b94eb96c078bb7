/*
 * Converts between the text of a node and a VARIANT, steered by the name of a data type. Find
 * turns the name into a TypeInfo, whose kind selects the branch in both directions and whose
 * VARTYPE tags the result. Reading hands the text to XdrParseValue and stores the parsed field in
 * the matching VARIANT member; writing coerces the VARIANT to the type, or takes the bytes of its
 * array, and formats the result. A string offered for a non-text type is read through
 * TypedValueFromText first, so both directions accept the same texts.
 */
#include "platform/xml/DomTypedValue.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/com/OleDate.h"
#include "platform/xml/DomNode.h"
#include "platform/xml/XdrDataType.h"
#include "platform/xml/XdrText.h"

namespace platform::xml {
namespace {

// Several type names can share a kind, as int and i4 do. A new kind needs a branch in both
// TypedValueFromText and TextFromTypedValue: without one the first refuses the text and the second
// falls back to VariantText.
enum class Kind { Text, Signed, Unsigned, R4, R8, Boolean, Char, Fixed, Date, DateTime, Time, BinHex, Base64 };

// The typed-value form of a data type; the text it reads is checked by the type's one parser
// (XdrParseValue).
struct TypeInfo {
  // The defaults describe plain text, so TypeInfo{} and the types that reach the default case in
  // Find come out as VT_BSTR.
  Kind kind = Kind::Text;
  VARTYPE vt = VT_BSTR;
  int bits = 0;  // integer width
  std::optional<XdrDataType> type;  // none for the DTD's entity, entities and notation
};

// An empty result means an unknown name. The three DTD names are known but have no XdrDataType, so
// their text is not parsed later on.
std::optional<TypeInfo> Find(const std::wstring& name) {
  XdrDataType type;
  if (!XdrDataTypeFromName(xdrtext::Utf8(name), &type)) {
    if (name == L"entity" || name == L"entities" || name == L"notation") return TypeInfo{};
    return std::nullopt;
  }
  TypeInfo t;
  t.type = type;
  auto set = [&](Kind kind, VARTYPE vt, int bits = 0) {
    t.kind = kind;
    t.vt = vt;
    t.bits = bits;
  };
  switch (type) {
    case XdrDataType::Int:
    case XdrDataType::I4: set(Kind::Signed, VT_I4, 32); break;
    case XdrDataType::I1: set(Kind::Signed, VT_I1, 8); break;
    case XdrDataType::I2: set(Kind::Signed, VT_I2, 16); break;
    case XdrDataType::I8: set(Kind::Signed, VT_I8, 64); break;
    case XdrDataType::Ui1: set(Kind::Unsigned, VT_UI1, 8); break;
    case XdrDataType::Ui2: set(Kind::Unsigned, VT_UI2, 16); break;
    case XdrDataType::Ui4: set(Kind::Unsigned, VT_UI4, 32); break;
    case XdrDataType::Ui8: set(Kind::Unsigned, VT_UI8, 64); break;
    case XdrDataType::R4: set(Kind::R4, VT_R4); break;
    case XdrDataType::R8:
    case XdrDataType::Float: set(Kind::R8, VT_R8); break;
    case XdrDataType::Boolean: set(Kind::Boolean, VT_BOOL); break;
    // char shares VT_UI2 with ui2, so only the kind tells them apart: the number 65 is written as
    // "A" for char and as "65" for ui2.
    case XdrDataType::Char: set(Kind::Char, VT_UI2); break;
    case XdrDataType::Fixed14_4: set(Kind::Fixed, VT_CY); break;
    case XdrDataType::Date: set(Kind::Date, VT_DATE); break;
    case XdrDataType::DateTime:
    case XdrDataType::DateTimeTz: set(Kind::DateTime, VT_DATE); break;
    case XdrDataType::Time:
    case XdrDataType::TimeTz: set(Kind::Time, VT_DATE); break;
    case XdrDataType::BinHex: set(Kind::BinHex, VT_ARRAY | VT_UI1); break;
    case XdrDataType::BinBase64: set(Kind::Base64, VT_ARRAY | VT_UI1); break;
    default: break;  // string, number, uri, uuid, id, idref(s), nmtoken(s), enumeration: text
  }
  return t;
}

// The clock time as a fraction of a day; a zone is not applied (the time counts as written).
double DayFraction(const XdrDateTime& t) {
  // The divisor is a floating one, so the quotient keeps its fraction: 18:00:00 gives 64800 /
  // 86400.0 = 0.75.
  return (t.hour * 3600 + t.minute * 60 + t.second + t.fraction) / 86400.0;
}

// The new array passes to value and is freed when that is cleared. No bytes at all give an array
// of length zero, not a failure.
HRESULT ByteArray(const std::vector<uint8_t>& bytes, VARIANT* value) {
  SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!sa) return E_OUTOFMEMORY;
  void* data = nullptr;
  if (!bytes.empty()) {
    SafeArrayAccessData(sa, &data);
    std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(data));
    SafeArrayUnaccessData(sa);
  }
  value->vt = VT_ARRAY | VT_UI1;
  value->parray = sa;
  return S_OK;
}

// Appends to out. The count comes from the bounds, and data points at the first element whatever
// the lower bound is: bounds 1 to 3 are read as p[0] to p[2], and an empty array, whose upper
// bound is one below the lower, skips the loop.
bool BytesOf(const VARIANT& v, std::vector<uint8_t>& out) {
  if (v.vt != (VT_ARRAY | VT_UI1) || !v.parray) return false;
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(v.parray, 1, &lo);
  SafeArrayGetUBound(v.parray, 1, &hi);
  void* data = nullptr;
  SafeArrayAccessData(v.parray, &data);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (LONG i = 0; i <= hi - lo; ++i) out.push_back(p[i]);
  SafeArrayUnaccessData(v.parray);
  return true;
}

// Widening char by char is right only for ASCII; the callers pass digits, signs, date punctuation,
// hex and Base64 characters.
std::wstring Ascii(const std::string& s) { return std::wstring(s.begin(), s.end()); }

HRESULT BstrValue(const std::wstring& text, VARIANT* value) {
  value->vt = VT_BSTR;
  value->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  // A null BSTR stands for the empty string, so null counts as a failed allocation only when there
  // was text to copy.
  return value->bstrVal || text.empty() ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

bool IsKnownDataType(const std::wstring& dataType) { return Find(dataType).has_value(); }

// Overwrites value without clearing it, so it must not own anything on entry. An unknown type name
// is not refused here but gives a VT_BSTR; IsKnownDataType tells the two cases apart.
HRESULT TypedValueFromText(const std::wstring& dataType, const std::wstring& text, VARIANT* value) {
  VariantInit(value);
  std::optional<TypeInfo> t = Find(dataType);
  // An enumeration's allowed values are the schema's, not known here: its text is taken as it is.
  if (!t || !t->type || *t->type == XdrDataType::Enumeration) return BstrValue(text, value);
  XdrValue v;
  // The tag is set only after this succeeds, so a refused text leaves value as VT_EMPTY.
  if (!XdrParseValue(*t->type, xdrtext::Utf8(text), &v)) return DISP_E_TYPEMISMATCH;
  value->vt = t->vt;
  switch (t->kind) {
    case Kind::Text:
      // For text types the parser serves as a check only; the result is the text as given.
      return BstrValue(text, value);
    case Kind::Signed:
      // The width selects the VARIANT member. No range test is made here, since the parser has
      // already judged the text.
      if (t->bits == 8) value->cVal = static_cast<CHAR>(v.integer);
      else if (t->bits == 16) value->iVal = static_cast<SHORT>(v.integer);
      else if (t->bits == 32) value->lVal = static_cast<LONG>(v.integer);
      else value->llVal = v.integer;
      return S_OK;
    case Kind::Unsigned:
      if (t->bits == 8) value->bVal = static_cast<BYTE>(v.unsignedInteger);
      else if (t->bits == 16) value->uiVal = static_cast<USHORT>(v.unsignedInteger);
      else if (t->bits == 32) value->ulVal = static_cast<ULONG>(v.unsignedInteger);
      else value->ullVal = v.unsignedInteger;
      return S_OK;
    case Kind::R4:
      value->fltVal = static_cast<float>(v.real);
      return S_OK;
    case Kind::R8:
      value->dblVal = v.real;
      return S_OK;
    case Kind::Boolean:
      value->boolVal = v.boolean ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    case Kind::Char:
      value->uiVal = static_cast<USHORT>(v.character);
      return S_OK;
    case Kind::Fixed:
      // VT_CY counts ten-thousandths and the integer is stored unscaled, so the parser has to
      // deliver 1.5 as 15000.
      value->cyVal.int64 = v.integer;
      return S_OK;
    case Kind::Date:
    case Kind::DateTime: {
      const XdrDateTime& d = v.dateTime;
      int64_t days = platform::DaysFromCivil(d.year, static_cast<unsigned>(d.month), static_cast<unsigned>(d.day));
      double fraction = DayFraction(d);
      // In an OLE date the sign belongs to the whole days and the fraction counts away from zero:
      // day -1 (1899-12-29) at 18:00 is -1.75, not -0.25.
      value->date = static_cast<double>(days) + (days >= 0 ? fraction : -fraction);
      return S_OK;
    }
    case Kind::Time:
      value->date = DayFraction(v.dateTime);
      return S_OK;
    case Kind::BinHex:
    case Kind::Base64:
      return ByteArray(v.bytes, value);
  }
  return DISP_E_TYPEMISMATCH;
}

HRESULT TextFromTypedValue(const std::wstring& dataType, const VARIANT& value, std::wstring& text) {
  std::optional<TypeInfo> t = Find(dataType);
  if (!t || t->kind == Kind::Text) return VariantText(value, text);
  if (value.vt == VT_BSTR) {
    // A text must be a value of the type.
    std::wstring candidate = platform::BstrToWString(value.bstrVal);
    VARIANT probe;
    // Only the result code matters; the candidate is kept as written, not reformatted from the
    // parsed value.
    HRESULT hr = TypedValueFromText(dataType, candidate, &probe);
    VariantClear(&probe);
    if (FAILED(hr)) return hr;
    text = candidate;
    return S_OK;
  }
  switch (t->kind) {
    case Kind::Signed:
    case Kind::Unsigned:
    case Kind::R4:
    case Kind::R8: {
      VARIANT v;
      VariantInit(&v);
      // Going through the type's own VARTYPE enforces its range: 300 for ui1 fails here, whereas a
      // direct change to VT_BSTR would let it pass.
      HRESULT hr = VariantChangeType(&v, const_cast<VARIANT*>(&value), 0, t->vt);
      if (FAILED(hr)) return hr;
      hr = VariantChangeType(&v, &v, 0, VT_BSTR);
      if (FAILED(hr)) return hr;
      text = platform::BstrToWString(v.bstrVal);
      VariantClear(&v);
      return S_OK;
    }
    case Kind::Boolean: {
      VARIANT v;
      VariantInit(&v);
      HRESULT hr = VariantChangeType(&v, const_cast<VARIANT*>(&value), 0, VT_BOOL);
      if (FAILED(hr)) return hr;
      text = v.boolVal ? L"1" : L"0";
      return S_OK;
    }
    case Kind::Char: {
      VARIANT v;
      VariantInit(&v);
      HRESULT hr = VariantChangeType(&v, const_cast<VARIANT*>(&value), 0, VT_UI2);
      if (FAILED(hr)) return hr;
      text.assign(1, static_cast<wchar_t>(v.uiVal));
      return S_OK;
    }
    case Kind::Fixed: {
      VARIANT v;
      VariantInit(&v);
      HRESULT hr = VariantChangeType(&v, const_cast<VARIANT*>(&value), 0, VT_CY);
      if (FAILED(hr)) return hr;
      LONGLONG c = v.cyVal.int64;
      char buf[48];
      // The negation is done unsigned because the lowest LONGLONG has no positive counterpart. The
      // sign is printed apart, as the whole part may be zero: -5000 gives "-", 0 and 5000, so
      // "-0.5000".
      unsigned long long mag = c < 0 ? 0ull - static_cast<unsigned long long>(c) : static_cast<unsigned long long>(c);
      std::snprintf(buf, sizeof buf, "%s%llu.%04llu", c < 0 ? "-" : "", mag / 10000, mag % 10000);
      text = Ascii(buf);
      return S_OK;
    }
    case Kind::Date:
    case Kind::DateTime:
    case Kind::Time: {
      VARIANT v;
      VariantInit(&v);
      HRESULT hr = VariantChangeType(&v, const_cast<VARIANT*>(&value), 0, VT_DATE);
      if (FAILED(hr)) return hr;
      double d = v.date;
      // Undoes the signed form: -1.75 splits into day -1 and fraction 0.75, which is 64800 seconds
      // or 18:00.
      int64_t days = static_cast<int64_t>(std::floor(std::fabs(d))) * (d < 0 ? -1 : 1);
      double frac = std::fabs(d - static_cast<double>(days));
      int64_t secs = std::llround(frac * 86400.0);
      // Rounding to whole seconds can reach a full day: a fraction of 0.999999 gives 86400, which
      // must become 00:00:00 of the next day, not 24:00:00.
      if (secs >= 86400) {
        secs -= 86400;
        ++days;
      }
      int64_t y;
      unsigned m, dd;
      platform::CivilFromDays(days, y, m, dd);
      char buf[64];
      if (t->kind == Kind::Date)
        std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, dd);
      else if (t->kind == Kind::Time)
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(secs / 3600),
                      static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
      else
        std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", static_cast<long long>(y), m, dd,
                      static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60),
                      static_cast<long long>(secs % 60));
      text = Ascii(buf);
      return S_OK;
    }
    case Kind::BinHex:
    case Kind::Base64: {
      std::vector<uint8_t> bytes;
      // Bytes are not coerced: anything but a VT_UI1 array is a mismatch.
      if (!BytesOf(value, bytes)) return DISP_E_TYPEMISMATCH;
      std::string s;
      if (t->kind == Kind::BinHex) {
        static const char hex[] = "0123456789abcdef";
        for (uint8_t b : bytes) {
          s += hex[b >> 4];
          s += hex[b & 15];
        }
      } else {
        static const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        size_t i = 0;
        // Three bytes make four characters of six bits: 4D 61 6E becomes "TWFu". Writing i + 2 <
        // size, not i < size - 2, keeps an empty vector from wrapping round.
        for (; i + 2 < bytes.size(); i += 3) {
          uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
          s += b64[v >> 18];
          s += b64[(v >> 12) & 63];
          s += b64[(v >> 6) & 63];
          s += b64[v & 63];
        }
        // A rest of one or two bytes is filled with zero bits and padded to four characters: 4D
        // gives "TQ==", 4D 61 gives "TWE=".
        if (i + 1 == bytes.size()) {
          uint32_t v = bytes[i] << 16;
          s += b64[v >> 18];
          s += b64[(v >> 12) & 63];
          s += "==";
        } else if (i + 2 == bytes.size()) {
          uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
          s += b64[v >> 18];
          s += b64[(v >> 12) & 63];
          s += b64[(v >> 6) & 63];
          s += '=';
        }
      }
      text = Ascii(s);
      return S_OK;
    }
    default:
      return VariantText(value, text);
  }
}

}  // namespace platform::xml
