#include "foundation/Conversions.h"

#include <cerrno>
#include <stdexcept>
#include <string>

#include "foundation/StringUtilities.h"
#include "platform/com/Format.h"
#include "platform/win32/Utf16.h"

using CStringUtilities::MakeBstr;

namespace {

[[noreturn]] void ThrowEmpty() { throw std::invalid_argument("Input is empty"); }
[[noreturn]] void ThrowFormat() { throw std::runtime_error("Input format is not valid"); }
[[noreturn]] void ThrowRange() { throw std::runtime_error("Value is out of range"); }

// The parsers see the whole text, embedded NULs included: anything after the number, a NUL among
// it, is left over.
template <class Value, class Parse>
Value ParseWhole(const _bstr_t& text, Parse parse) {
  const std::wstring s = text.wstr();
  if (s.empty()) ThrowEmpty();
  wchar_t* end = nullptr;
  errno = 0;
  Value value = parse(s.c_str(), &end);
  const int error = errno;
  if (end != s.c_str() + s.size()) ThrowFormat();
  if (error == ERANGE) ThrowRange();
  return value;
}

// A "-" is refused by the unsigned parsers wherever it stands: the C library's parser takes it
// after leading white space and wraps the value around, and anywhere else it is left over anyway.
void RefuseMinus(const _bstr_t& text) {
  if (text.wstr().find(L'-') != std::wstring::npos) ThrowFormat();
}

}  // namespace

namespace CConversions {

_bstr_t to_bool_string(bool value) { return _bstr_t(value ? L"1" : L"0"); }

_bstr_t to_variant_bool_string(VARIANT_BOOL value) {
  return _bstr_t(value == VARIANT_TRUE ? L"VARIANT_TRUE" : L"VARIANT_FALSE");
}

_bstr_t to_long_string(LONG value) { return MakeBstr(platform::FormatW(L"%ld", value)); }
_bstr_t to_ulong_string(ULONG value) { return MakeBstr(platform::FormatW(L"%lu", value)); }
_bstr_t to_string(INT value) { return MakeBstr(platform::FormatW(L"%d", value)); }
_bstr_t to_uint_string(UINT value) { return MakeBstr(platform::FormatW(L"%u", value)); }
_bstr_t to_double_string(double value) { return MakeBstr(platform::FormatW(L"%.18g", value)); }
_bstr_t to_char_string(signed char value) { return MakeBstr(platform::FormatW(L"%d", static_cast<int>(value))); }
_bstr_t to_uchar_string(unsigned char value) { return MakeBstr(platform::FormatW(L"%d", static_cast<int>(value))); }

_bstr_t to_hex_string(const BYTE* bytes, ULONG count) {
  if (!bytes && count == 0) return _bstr_t(L"");
  if (!bytes || count == 0) throw std::invalid_argument("Input values are inconsistent");
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring text;
  text.reserve(2 * static_cast<size_t>(count));
  for (ULONG i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return MakeBstr(text);
}

VARIANT_BOOL to_variant_bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }
bool from_variant_bool(VARIANT_BOOL value) { return value == VARIANT_TRUE; }

_bstr_t copy_string(const _bstr_t& text) {
  const std::wstring s = text.wstr();
  return MakeBstr(std::wstring_view(s).substr(0, s.find(L'\0')));
}

LONG to_long(const _bstr_t& text, int radix) {
  return ParseWhole<LONG>(text, [radix](const wchar_t* s, wchar_t** end) { return platform::WinWcstol(s, end, radix); });
}

INT to_int(const _bstr_t& text, int radix) { return to_long(text, radix); }

ULONG to_ulong(const _bstr_t& text, int radix) {
  if (text.length() == 0) ThrowEmpty();
  RefuseMinus(text);
  return ParseWhole<ULONG>(text, [radix](const wchar_t* s, wchar_t** end) { return platform::WinWcstoul(s, end, radix); });
}

UINT to_uint(const _bstr_t& text, int radix) { return to_ulong(text, radix); }

USHORT to_uint16(const _bstr_t& text, int radix) {
  const ULONG value = to_ulong(text, radix);
  if (value > 0xFFFF) ThrowRange();
  return static_cast<USHORT>(value);
}

BYTE to_uint8(const _bstr_t& text, int radix) {
  const ULONG value = to_ulong(text, radix);
  if (value > 0xFF) ThrowRange();
  return static_cast<BYTE>(value);
}

double to_double(const _bstr_t& text) {
  return ParseWhole<double>(text, [](const wchar_t* s, wchar_t** end) { return platform::WinWcstod(s, end); });
}

bool to_bool(const _bstr_t& text) {
  const std::wstring s = text.wstr();
  if (s.empty() || s == L"0" || s == L"false") return false;
  if (s == L"1" || s == L"true") return true;
  ThrowFormat();
}

std::vector<BYTE> to_byte_array(const _bstr_t& text, bool cutAtNul) {
  std::wstring s = text.wstr();
  if (cutAtNul) s = s.substr(0, s.find(L'\0'));
  std::vector<BYTE> bytes;
  if (s.empty()) return bytes;
  if (s.size() % 2 != 0) throw std::invalid_argument("Invalid argument at CConversions::to_byte_array");
  bytes.reserve(s.size() / 2);
  for (size_t i = 0; i < s.size(); i += 2) {
    // Each pair is read on its own by wcstol in radix 16, which must take both characters: so a
    // leading blank or sign is part of the pair (" F" is 0x0F, "-1" is -1 and gives 0xFF), while
    // a blank at its end, "0x" or a NUL are not.
    const wchar_t pair[3] = {s[i], s[i + 1], L'\0'};
    wchar_t* end = nullptr;
    const LONG value = platform::WinWcstol(pair, &end, 16);
    if (end != pair + 2) ThrowFormat();
    bytes.push_back(static_cast<BYTE>(value));
  }
  return bytes;
}

}  // namespace CConversions
