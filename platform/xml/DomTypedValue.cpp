#include "platform/xml/DomTypedValue.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/com/OleDate.h"
#include "platform/xml/DomNode.h"
#include "platform/xml/XdrDataType.h"
#include "platform/xml/XmlChars.h"

namespace platform::xml {
namespace {

enum class Kind { Text, Signed, Unsigned, R4, R8, Boolean, Char, Fixed, Date, DateTime, Time, BinHex, Base64 };

struct TypeInfo {
  const wchar_t* name;
  Kind kind;
  VARTYPE vt;
  int bits;  // integer width
};

const TypeInfo kTypes[] = {
    {L"string", Kind::Text, VT_BSTR, 0},       {L"number", Kind::Text, VT_BSTR, 0},
    {L"uri", Kind::Text, VT_BSTR, 0},          {L"uuid", Kind::Text, VT_BSTR, 0},
    {L"id", Kind::Text, VT_BSTR, 0},           {L"idref", Kind::Text, VT_BSTR, 0},
    {L"idrefs", Kind::Text, VT_BSTR, 0},       {L"nmtoken", Kind::Text, VT_BSTR, 0},
    {L"nmtokens", Kind::Text, VT_BSTR, 0},     {L"enumeration", Kind::Text, VT_BSTR, 0},
    {L"entity", Kind::Text, VT_BSTR, 0},       {L"entities", Kind::Text, VT_BSTR, 0},
    {L"notation", Kind::Text, VT_BSTR, 0},     {L"int", Kind::Signed, VT_I4, 32},
    {L"i1", Kind::Signed, VT_I1, 8},           {L"i2", Kind::Signed, VT_I2, 16},
    {L"i4", Kind::Signed, VT_I4, 32},          {L"i8", Kind::Signed, VT_I8, 64},
    {L"ui1", Kind::Unsigned, VT_UI1, 8},       {L"ui2", Kind::Unsigned, VT_UI2, 16},
    {L"ui4", Kind::Unsigned, VT_UI4, 32},      {L"ui8", Kind::Unsigned, VT_UI8, 64},
    {L"r4", Kind::R4, VT_R4, 0},               {L"r8", Kind::R8, VT_R8, 0},
    {L"float", Kind::R8, VT_R8, 0},            {L"boolean", Kind::Boolean, VT_BOOL, 0},
    {L"char", Kind::Char, VT_UI2, 0},          {L"fixed.14.4", Kind::Fixed, VT_CY, 0},
    {L"date", Kind::Date, VT_DATE, 0},         {L"dateTime", Kind::DateTime, VT_DATE, 0},
    {L"dateTime.tz", Kind::DateTime, VT_DATE, 0}, {L"time", Kind::Time, VT_DATE, 0},
    {L"time.tz", Kind::Time, VT_DATE, 0},      {L"bin.hex", Kind::BinHex, VT_ARRAY | VT_UI1, 0},
    {L"bin.base64", Kind::Base64, VT_ARRAY | VT_UI1, 0},
};

const TypeInfo* Find(const std::wstring& name) {
  for (const TypeInfo& t : kTypes)
    if (name == t.name) return &t;
  return nullptr;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

std::string Trimmed(const std::wstring& text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  std::string out;
  for (size_t i = b; i < e; ++i) {
    if (text[i] > 0x7F) return std::string("\x01");  // never a valid number, date or binary text
    out += static_cast<char>(text[i]);
  }
  return out;
}

bool ParseSigned(const std::string& s, int bits, int64_t& v) {
  std::string_view t = s;
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return false;
  if (bits < 64) {
    int64_t lo = -(int64_t(1) << (bits - 1)), hi = (int64_t(1) << (bits - 1)) - 1;
    if (v < lo || v > hi) return false;
  }
  return true;
}

bool ParseUnsigned(const std::string& s, int bits, uint64_t& v) {
  std::string_view t = s;
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty() || t[0] == '-') return false;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return false;
  if (bits < 64 && v > ((uint64_t(1) << bits) - 1)) return false;
  return true;
}

bool ParseDouble(const std::string& s, double& v) {
  std::string_view t = s;
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return ec == std::errc() && p == t.data() + t.size() && std::isfinite(v);
}

bool Digits(std::string_view s, size_t at, size_t n, int& v) {
  if (at + n > s.size()) return false;
  v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  return true;
}

// "hh:mm[:ss[.fff]]" followed by an optional zone (ignored: the clock time counts as written).
bool ParseTime(std::string_view s, double& fraction) {
  int h, mi, sec = 0;
  if (!Digits(s, 0, 2, h) || s.size() < 5 || s[2] != ':' || !Digits(s, 3, 2, mi)) return false;
  size_t at = 5;
  double frac = 0;
  if (at < s.size() && s[at] == ':') {
    if (!Digits(s, at + 1, 2, sec)) return false;
    at += 3;
    if (at < s.size() && s[at] == '.') {
      size_t b = ++at;
      while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
      if (at == b) return false;
      frac = std::stod("0." + std::string(s.substr(b, at - b)));
    }
  }
  if (at < s.size()) {
    std::string_view zone = s.substr(at);
    int zh, zm;
    bool ok = zone == "Z" ||
              (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && Digits(zone, 1, 2, zh) && zone[3] == ':' &&
               Digits(zone, 4, 2, zm));
    if (!ok) return false;
  }
  if (h > 24 || mi > 59 || sec > 60) return false;
  fraction = (h * 3600 + mi * 60 + sec + frac) / 86400.0;
  return true;
}

bool ParseDate(std::string_view s, int64_t& days) {
  int y, m, d;
  if (s.size() != 10 || !Digits(s, 0, 4, y) || s[4] != '-' || !Digits(s, 5, 2, m) || s[7] != '-' || !Digits(s, 8, 2, d))
    return false;
  if (m < 1 || m > 12 || d < 1 || d > 31) return false;
  int64_t z = platform::DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
  int64_t cy;
  unsigned cm, cd;
  platform::CivilFromDays(z, cy, cm, cd);
  if (cd != static_cast<unsigned>(d)) return false;  // 2001-02-30 and the like
  days = z;
  return true;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool DecodeBase64(const std::string& s, std::vector<uint8_t>& out) {
  uint32_t acc = 0;
  int bits = 0;
  bool padding = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    int v = Base64Value(c);
    if (v < 0 || padding) return false;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return true;
}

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

std::wstring Ascii(const std::string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

bool IsKnownDataType(const std::wstring& dataType) { return Find(dataType) != nullptr; }

HRESULT TypedValueFromText(const std::wstring& dataType, const std::wstring& text, VARIANT* value) {
  VariantInit(value);
  const TypeInfo* t = Find(dataType);
  if (!t || t->kind == Kind::Text) {
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
  }
  if (t->kind == Kind::Char) {
    if (text.size() != 1) return DISP_E_TYPEMISMATCH;
    value->vt = VT_UI2;
    value->uiVal = static_cast<USHORT>(text[0]);
    return S_OK;
  }
  std::string s = Trimmed(text);
  switch (t->kind) {
    case Kind::Signed: {
      int64_t v;
      if (!ParseSigned(s, t->bits, v)) return DISP_E_TYPEMISMATCH;
      value->vt = t->vt;
      if (t->bits == 8) value->cVal = static_cast<CHAR>(v);
      else if (t->bits == 16) value->iVal = static_cast<SHORT>(v);
      else if (t->bits == 32) value->lVal = static_cast<LONG>(v);
      else value->llVal = v;
      return S_OK;
    }
    case Kind::Unsigned: {
      uint64_t v;
      if (!ParseUnsigned(s, t->bits, v)) return DISP_E_TYPEMISMATCH;
      value->vt = t->vt;
      if (t->bits == 8) value->bVal = static_cast<BYTE>(v);
      else if (t->bits == 16) value->uiVal = static_cast<USHORT>(v);
      else if (t->bits == 32) value->ulVal = static_cast<ULONG>(v);
      else value->ullVal = v;
      return S_OK;
    }
    case Kind::R4:
    case Kind::R8: {
      double v;
      if (!ParseDouble(s, v)) return DISP_E_TYPEMISMATCH;
      if (t->kind == Kind::R4) {
        if (std::fabs(v) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
        value->vt = VT_R4;
        value->fltVal = static_cast<float>(v);
      } else {
        value->vt = VT_R8;
        value->dblVal = v;
      }
      return S_OK;
    }
    case Kind::Boolean:
      if (s == "1" || s == "true") {
        value->vt = VT_BOOL;
        value->boolVal = VARIANT_TRUE;
        return S_OK;
      }
      if (s == "0" || s == "false") {
        value->vt = VT_BOOL;
        value->boolVal = VARIANT_FALSE;
        return S_OK;
      }
      return DISP_E_TYPEMISMATCH;
    case Kind::Fixed: {
      double v;
      if (!ParseDouble(s, v)) return DISP_E_TYPEMISMATCH;
      if (std::fabs(v) >= 922337203685477.0) return DISP_E_OVERFLOW;
      value->vt = VT_CY;
      value->cyVal.int64 = static_cast<LONGLONG>(std::llround(v * 10000.0));
      return S_OK;
    }
    case Kind::Date:
    case Kind::DateTime: {
      std::string_view sv = s;
      int64_t days;
      double fraction = 0;
      if (t->kind == Kind::Date) {
        if (!ParseDate(sv, days)) return DISP_E_TYPEMISMATCH;
      } else {
        if (sv.size() < 10 || !ParseDate(sv.substr(0, 10), days)) return DISP_E_TYPEMISMATCH;
        if (sv.size() > 10 && (sv[10] != 'T' || !ParseTime(sv.substr(11), fraction))) return DISP_E_TYPEMISMATCH;
      }
      value->vt = VT_DATE;
      value->date = static_cast<double>(days) + (days >= 0 ? fraction : -fraction);
      return S_OK;
    }
    case Kind::Time: {
      double fraction;
      if (!ParseTime(s, fraction)) return DISP_E_TYPEMISMATCH;
      value->vt = VT_DATE;
      value->date = fraction;
      return S_OK;
    }
    case Kind::BinHex: {
      std::vector<uint8_t> bytes;
      if (!XdrParseBinHex(s, &bytes)) return DISP_E_TYPEMISMATCH;
      return ByteArray(bytes, value);
    }
    case Kind::Base64: {
      std::vector<uint8_t> bytes;
      if (!DecodeBase64(s, bytes)) return DISP_E_TYPEMISMATCH;
      return ByteArray(bytes, value);
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

HRESULT TextFromTypedValue(const std::wstring& dataType, const VARIANT& value, std::wstring& text) {
  const TypeInfo* t = Find(dataType);
  if (!t || t->kind == Kind::Text) return VariantText(value, text);
  if (value.vt == VT_BSTR) {
    // A text must be a value of the type.
    std::wstring candidate = platform::BstrToWString(value.bstrVal);
    VARIANT probe;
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
      int64_t days = static_cast<int64_t>(std::floor(std::fabs(d))) * (d < 0 ? -1 : 1);
      double frac = std::fabs(d - static_cast<double>(days));
      int64_t secs = std::llround(frac * 86400.0);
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
        for (; i + 2 < bytes.size(); i += 3) {
          uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
          s += b64[v >> 18];
          s += b64[(v >> 12) & 63];
          s += b64[(v >> 6) & 63];
          s += b64[v & 63];
        }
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
