// printf-style formatting with the Windows meaning of the formats, independent of the locale
// (the decimal point is always "."), and the C library's text-to-number parsers with the 32-bit
// ranges of Windows.
//
// Formats: %d %i %u %o %x %X %c %s %S %f %F %e %E %g %G %a %A %p %% with the flags "-+ #0",
// width and precision (also "*"), and the sizes h, hh, l, ll, I64, I32, I, z, j, t, w, L.
// As on Windows, no size and "l" mean 32 bits ("%ld" of -2147467259 is "-2147467259"), "I64" and
// "ll" 64 bits; an argument is cut to that size. "%s" is the formatter's own text width, "%S" the
// other one, "%ls"/"%ws" wide and "%hs" narrow; since the arguments carry their types, a text of
// either width prints correctly with any of these. A missing argument prints nothing, "%n" is
// ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/win32/WinTypes.h"

namespace platform {

// One formatting argument; made implicitly from numbers, characters, texts and pointers.
class FormatArg {
 public:
  enum Kind { kNone, kInt, kUInt, kDouble, kWide, kNarrow, kPointer };

  template <class T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
  FormatArg(T v) noexcept {
    if constexpr (std::is_enum_v<T>) {
      using U = std::underlying_type_t<T>;
      *this = FormatArg(static_cast<U>(v));
    } else if constexpr (std::is_same_v<T, bool>) {
      kind_ = kInt, i_ = v ? 1 : 0;
    } else if constexpr (std::is_signed_v<T>) {
      kind_ = kInt, i_ = static_cast<int64_t>(v);
    } else {
      kind_ = kUInt, u_ = static_cast<uint64_t>(v);
    }
  }
  FormatArg(double v) noexcept : kind_(kDouble), d_(v) {}
  FormatArg(float v) noexcept : kind_(kDouble), d_(v) {}
  FormatArg(long double v) noexcept : kind_(kDouble), d_(static_cast<double>(v)) {}
  FormatArg(const wchar_t* s) noexcept : kind_(kWide), ws_(s) {}
  FormatArg(const char* s) noexcept : kind_(kNarrow), ns_(s) {}
  FormatArg(const std::wstring& s) noexcept : kind_(kWide), ws_(s.c_str()) {}
  FormatArg(const std::string& s) noexcept : kind_(kNarrow), ns_(s.c_str()) {}
  FormatArg(const void* p) noexcept : kind_(kPointer), p_(p) {}
  FormatArg(std::nullptr_t) noexcept : kind_(kPointer), p_(nullptr) {}

  Kind kind() const noexcept { return kind_; }
  int64_t AsInt() const noexcept;
  uint64_t AsUInt() const noexcept;
  double AsDouble() const noexcept;
  const wchar_t* wide() const noexcept { return kind_ == kWide ? ws_ : nullptr; }
  const char* narrow() const noexcept { return kind_ == kNarrow ? ns_ : nullptr; }
  const void* pointer() const noexcept;

 private:
  Kind kind_ = kNone;
  union {
    int64_t i_;
    uint64_t u_;
    double d_;
    const wchar_t* ws_;
    const char* ns_;
    const void* p_;
  };
};

// The engine: formats with the arguments of an array.
PLATFORM_API std::wstring FormatWArgs(std::wstring_view format, const FormatArg* args, size_t count);
// Narrow form: format and texts are UTF-8 (the ANSI code page here).
PLATFORM_API std::string FormatAArgs(std::string_view format, const FormatArg* args, size_t count);

template <class... A>
std::wstring FormatW(std::wstring_view format, const A&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return FormatWArgs(format, list, sizeof...(A));
}

template <class... A>
std::string FormatA(std::string_view format, const A&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return FormatAArgs(format, list, sizeof...(A));
}

// swprintf_s-like: writes the text and its terminator into buffer; when it does not fit, the
// buffer becomes empty and the result is -1. Otherwise the number of characters written.
template <class... A>
int WinSwprintf(wchar_t* buffer, size_t count, std::wstring_view format, const A&... args) {
  if (!buffer || count == 0) return -1;
  std::wstring s = FormatW(format, args...);
  if (s.size() + 1 > count) {
    buffer[0] = 0;
    return -1;
  }
  s.copy(buffer, s.size());
  buffer[s.size()] = 0;
  return static_cast<int>(s.size());
}

// wcstol / wcstoul / wcstod with the Windows ranges: LONG and ULONG are 32-bit. Leading blanks and a
// sign are accepted; a base of 0 detects "0x" and "0". Out of range: errno = ERANGE and the limit
// (LONG_MIN / LONG_MAX, ULONG_MAX, +-HUGE_VAL; 0 on underflow). errno is left alone otherwise.
// As in C, wcstoul takes "-1" as 4294967295. wcstod reads "." as the decimal point in any locale.
PLATFORM_API LONG WinWcstol(const wchar_t* text, wchar_t** end, int base);
PLATFORM_API ULONG WinWcstoul(const wchar_t* text, wchar_t** end, int base);
PLATFORM_API LONGLONG WinWcstoll(const wchar_t* text, wchar_t** end, int base);
PLATFORM_API ULONGLONG WinWcstoull(const wchar_t* text, wchar_t** end, int base);
PLATFORM_API double WinWcstod(const wchar_t* text, wchar_t** end);

}  // namespace platform
