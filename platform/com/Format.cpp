/*
 * Formats text by walking the format string once: FormatWArgs copies plain characters, collects
 * each conversion's flags, width, precision and size into a Spec, takes the next argument and
 * passes both to the helper for that conversion. Integers, texts and pointers are built by hand
 * and end in Pad, while floating point goes through snprintf under the "C" locale. FormatAArgs
 * converts to wide text and back around the same engine. The second half parses numbers:
 * ParseInteger yields a sign and a 64-bit magnitude, and each integer WinWcs function applies its
 * own range to them.
 */
#include "platform/com/Format.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <locale.h>
#include <vector>

#include "platform/win32/Utf16.h"

namespace platform {

int64_t FormatArg::AsInt() const noexcept {
  switch (kind_) {
    case kInt:
      return i_;
    case kUInt:
      // Keeps the bits, so UINT64_MAX reads as -1; AsUInt returns a kUInt value directly and does
      // not come through here.
      return static_cast<int64_t>(u_);
    case kDouble:
      // Casting a double outside the int64_t range is undefined, so NaN, infinities and magnitudes
      // from 9.2e18 up, just below 2^63, give 0.
      return std::isfinite(d_) && std::fabs(d_) < 9.2e18 ? static_cast<int64_t>(d_) : 0;
    case kPointer:
      return static_cast<int64_t>(reinterpret_cast<uintptr_t>(p_));
    default:
      return 0;
  }
}

uint64_t FormatArg::AsUInt() const noexcept { return kind_ == kUInt ? u_ : static_cast<uint64_t>(AsInt()); }

double FormatArg::AsDouble() const noexcept {
  switch (kind_) {
    case kDouble:
      return d_;
    case kInt:
      return static_cast<double>(i_);
    case kUInt:
      return static_cast<double>(u_);
    default:
      return 0;
  }
}

const void* FormatArg::pointer() const noexcept {
  switch (kind_) {
    case kPointer:
      return p_;
    case kWide:
      return ws_;
    case kNarrow:
      return ns_;
    // Lets "%p" print an integer argument as an address; for texts it is the address of the
    // characters.
    case kInt:
    case kUInt:
      return reinterpret_cast<const void*>(static_cast<uintptr_t>(u_));
    default:
      return nullptr;
  }
}

namespace {

// The "C" locale for the C library's floating-point formatting, whatever the process locale is.
locale_t CLocale() {
  // Created on first use and kept for the life of the process; the initialization of a local
  // static is thread-safe.
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = -1;
  // -1 means not given, which differs from 0: "%d" of 0 prints "0", "%.0d" of 0 prints nothing.
  int precision = -1;
  int bits = 32;  // size of an integer argument
  bool wideSize = false, narrowSize = false;
  wchar_t conv = 0;
};

// The width is a minimum, so a longer body is never cut. "ab" in width 5 becomes three blanks and
// "ab", or "ab" and three blanks with the left flag. The zero flag is not looked at here;
// FormatInteger adds its zeros beforehand.
void Pad(std::wstring& out, const std::wstring& body, const Spec& s) {
  size_t w = s.width > 0 ? static_cast<size_t>(s.width) : 0;
  if (body.size() >= w) {
    out += body;
  } else if (s.left) {
    out += body;
    out.append(w - body.size(), L' ');
  } else {
    out.append(w - body.size(), L' ');
    out += body;
  }
}

std::wstring Digits(uint64_t v, unsigned base, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::wstring d;
  // The loop runs at least once, so 0 gives "0" and not an empty text.
  do {
    d.insert(d.begin(), static_cast<wchar_t>(set[v % base]));
    v /= base;
  } while (v);
  return d;
}

void FormatInteger(std::wstring& out, const FormatArg& a, const Spec& s) {
  bool isSigned = s.conv == L'd' || s.conv == L'i';
  uint64_t bits = a.AsUInt();
  // A shift by 64 would be undefined, hence the separate case for the full mask.
  uint64_t mask = s.bits >= 64 ? ~0ull : ((1ull << s.bits) - 1);
  bits &= mask;
  bool neg = false;
  uint64_t mag = bits;
  // The sign is the top bit of the cut value, not the sign of the argument. With 8 bits, 255 has
  // bit 7 set, so the magnitude is (~255 & 255) + 1 = 1 and the result is "-1".
  if (isSigned && s.bits < 64 && (bits >> (s.bits - 1)) & 1) {
    neg = true;
    mag = ((~bits) & mask) + 1;
  } else if (isSigned && s.bits >= 64 && static_cast<int64_t>(bits) < 0) {
    neg = true;
    // Negating as unsigned also works for the lowest value, whose magnitude 2^63 does not fit in
    // int64_t.
    mag = ~bits + 1;
  }
  unsigned base = (s.conv == L'x' || s.conv == L'X') ? 16 : s.conv == L'o' ? 8 : 10;
  std::wstring digits = (s.precision == 0 && mag == 0) ? std::wstring() : Digits(mag, base, s.conv == L'X');
  if (s.precision > 0 && digits.size() < static_cast<size_t>(s.precision))
    digits.insert(0, static_cast<size_t>(s.precision) - digits.size(), L'0');
  std::wstring prefix;
  if (isSigned) {
    if (neg) prefix = L"-";
    else if (s.plus) prefix = L"+";
    else if (s.space) prefix = L" ";
  }
  if (s.alt && mag != 0) {
    if (base == 16) prefix += s.conv == L'X' ? L"0X" : L"0x";
    // The octal mark is a digit, not a prefix, and is left out when precision zeros already begin
    // the number.
    if (base == 8 && (digits.empty() || digits[0] != L'0')) digits.insert(0, 1, L'0');
  }
  // Zeros go between prefix and digits: "%05d" of -42 has length 3, gets two zeros and becomes
  // "-0042". A precision or the left flag turns this off, and Pad then fills with blanks.
  if (s.zero && !s.left && s.precision < 0 && s.width > 0) {
    size_t len = prefix.size() + digits.size();
    if (len < static_cast<size_t>(s.width)) digits.insert(0, static_cast<size_t>(s.width) - len, L'0');
  }
  Pad(out, prefix + digits, s);
}

void FormatFloat(std::wstring& out, const FormatArg& a, const Spec& s) {
  // The longest format is "%", five flags, "*.*", the conversion and the terminator, 11 characters
  // in all.
  char fmt[32];
  int n = 0;
  fmt[n++] = '%';
  if (s.left) fmt[n++] = '-';
  if (s.plus) fmt[n++] = '+';
  if (s.space) fmt[n++] = ' ';
  if (s.alt) fmt[n++] = '#';
  if (s.zero) fmt[n++] = '0';
  fmt[n++] = '*';
  fmt[n++] = '.';
  fmt[n++] = '*';
  fmt[n++] = static_cast<char>(s.conv);
  fmt[n] = 0;
  double v = a.AsDouble();
  // snprintf would read a negative width as the left flag, so -1 (not given) must become 0.
  int width = s.width > 0 ? s.width : 0;
  int precision = s.precision >= 0 ? s.precision : 6;
  // 13 hexadecimal digits hold the 52 fraction bits of a double exactly.
  if (s.precision < 0 && (s.conv == L'a' || s.conv == L'A')) precision = 13;
  // uselocale changes the calling thread only; the old locale has to be put back before returning.
  locale_t old = uselocale(CLocale());
  std::vector<char> buf(64);
  int len = std::snprintf(buf.data(), buf.size(), fmt, width, precision, v);
  // snprintf returns the full length even when it cuts the text. "%f" of 1e100 needs 108
  // characters, so the buffer grows to 109 and the call is repeated.
  if (len >= 0 && static_cast<size_t>(len) >= buf.size()) {
    buf.resize(static_cast<size_t>(len) + 1);
    len = std::snprintf(buf.data(), buf.size(), fmt, width, precision, v);
  }
  uselocale(old);
  for (int i = 0; i < len; ++i) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(buf[i])));
}

// An argument that is not a text, or is a null text, prints as "(null)". The text must be
// null-terminated even when a precision is given, because it is copied whole before the cut.
void FormatText(std::wstring& out, const FormatArg& a, const Spec& s) {
  std::wstring body;
  if (const wchar_t* w = a.wide()) {
    body = w;
  } else if (const char* n = a.narrow()) {
    body = FromUtf8(n);
  } else {
    body = L"(null)";
  }
  if (s.precision >= 0 && body.size() > static_cast<size_t>(s.precision)) body.resize(static_cast<size_t>(s.precision));
  Pad(out, body, s);
}

void FormatPointer(std::wstring& out, const FormatArg& a, const Spec& s) {
  std::wstring d = Digits(reinterpret_cast<uintptr_t>(a.pointer()), 16, true);
  // Fills to the full pointer width, 16 digits for 8-byte pointers. Digits never returns more than
  // that, so the subtraction cannot wrap.
  d.insert(0, sizeof(void*) * 2 - d.size(), L'0');
  Pad(out, d, s);
}

}  // namespace

std::wstring FormatWArgs(std::wstring_view f, const FormatArg* args, size_t count) {
  std::wstring out;
  size_t next = 0;
  // Arguments are used strictly in order, including those for "*"; once they run out, each further
  // call returns null.
  auto take = [&]() -> const FormatArg* { return next < count ? &args[next++] : nullptr; };
  size_t i = 0;
  while (i < f.size()) {
    wchar_t c = f[i++];
    if (c != L'%') {
      out.push_back(c);
      continue;
    }
    // A lone "%" at the end of the format is dropped.
    if (i >= f.size()) break;
    if (f[i] == L'%') {
      out.push_back(L'%');
      ++i;
      continue;
    }
    // Position of the "%", kept so that an unfinished or unknown conversion can be copied
    // unchanged.
    size_t start = i - 1;
    Spec s;
    for (; i < f.size(); ++i) {
      wchar_t k = f[i];
      if (k == L'-') s.left = true;
      else if (k == L'+') s.plus = true;
      else if (k == L' ') s.space = true;
      else if (k == L'#') s.alt = true;
      else if (k == L'0') s.zero = true;
      else break;
    }
    if (i < f.size() && f[i] == L'*') {
      ++i;
      const FormatArg* w = take();
      int64_t v = w ? static_cast<int32_t>(w->AsInt()) : 0;
      // A negative "*" width means left-aligned: -8 becomes the left flag and width 8. In 64 bits
      // even INT32_MIN can be negated.
      if (v < 0) s.left = true, v = -v;
      s.width = static_cast<int>(v > 100000 ? 100000 : v);
    } else {
      // Stays -1 when no digit follows. Limiting the value to 100000 after each digit keeps a long
      // digit run from overflowing.
      int64_t v = -1;
      while (i < f.size() && f[i] >= L'0' && f[i] <= L'9') v = (v < 0 ? 0 : v) * 10 + (f[i++] - L'0'), v = v > 100000 ? 100000 : v;
      s.width = static_cast<int>(v);
    }
    if (i < f.size() && f[i] == L'.') {
      ++i;
      if (i < f.size() && f[i] == L'*') {
        ++i;
        const FormatArg* p = take();
        int64_t v = p ? static_cast<int32_t>(p->AsInt()) : 0;
        // A negative "*" precision counts as not given.
        s.precision = v < 0 ? -1 : static_cast<int>(v > 100000 ? 100000 : v);
      } else {
        // A point without digits means precision 0.
        int64_t v = 0;
        while (i < f.size() && f[i] >= L'0' && f[i] <= L'9') v = v * 10 + (f[i++] - L'0'), v = v > 100000 ? 100000 : v;
        s.precision = static_cast<int>(v);
      }
    }
    // Size.
    if (f.compare(i, 3, L"I64") == 0) {
      s.bits = 64, i += 3;
    } else if (f.compare(i, 3, L"I32") == 0) {
      s.bits = 32, i += 3;
    } else if (i < f.size()) {
      switch (f[i]) {
        case L'h':
          ++i;
          if (i < f.size() && f[i] == L'h') s.bits = 8, ++i;
          else s.bits = 16, s.narrowSize = true;
          break;
        case L'l':
          ++i;
          if (i < f.size() && f[i] == L'l') s.bits = 64, ++i;
          else s.wideSize = true;  // "l" keeps 32 bits for integers
          break;
        case L'w':
          s.wideSize = true, ++i;
          break;
        // "I64" and "I32" were tested before, so this is a bare "I".
        case L'I':
        case L'z':
        case L'j':
        case L't':
          s.bits = 64, ++i;
          break;
        case L'L':
        case L'q':
          s.bits = 64, ++i;
          break;
        default:
          break;
      }
    }
    if (i >= f.size()) {
      // The format ended before a conversion letter: "%5" prints as "%5".
      out.append(f.substr(start));
      break;
    }
    s.conv = f[i++];
    const FormatArg* a = nullptr;
    switch (s.conv) {
      case L'd':
      case L'i':
      case L'u':
      case L'o':
      case L'x':
      case L'X':
        if ((a = take())) FormatInteger(out, *a, s);
        break;
      case L'f':
      case L'F':
      case L'e':
      case L'E':
      case L'g':
      case L'G':
      case L'a':
      case L'A':
        if ((a = take())) FormatFloat(out, *a, s);
        break;
      case L'c':
      case L'C':
        if ((a = take())) {
          // The narrow mask also removes sign extension: a signed char of -23 becomes 0xE9.
          std::wstring ch(1, static_cast<wchar_t>(a->AsUInt() & (s.narrowSize || s.conv == L'C' ? 0xFFu : 0x10FFFFu)));
          // A zero character would put a terminator inside the result; it prints as empty, though
          // the width still applies.
          if (ch[0] == 0) ch.clear();
          Spec t = s;
          t.precision = -1;
          Pad(out, ch, t);
        }
        break;
      case L's':
      case L'S':
      case L'Z':
        if ((a = take())) FormatText(out, *a, s);
        break;
      case L'p':
        if ((a = take())) FormatPointer(out, *a, s);
        break;
      case L'n':
        // The argument is still consumed, so the conversions after it keep their own arguments.
        take();  // never writes through the argument
        break;
      default:
        out.append(f.substr(start, i - start));  // not a format: kept as it stands
        break;
    }
  }
  return out;
}

std::string FormatAArgs(std::string_view format, const FormatArg* args, size_t count) {
  // Width and precision therefore count wide characters, not UTF-8 bytes: "%3s" of a two-byte "é"
  // gets two blanks.
  return ToUtf8(FormatWArgs(FromUtf8(format), args, count));
}

// ---- parsers ----

namespace {

int DigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'z') return c - L'a' + 10;
  if (c >= L'A' && c <= L'Z') return c - L'A' + 10;
  // Above every allowed base, so any other character, the terminator included, ends the number.
  return 99;
}

// Parses an integer's sign and magnitude; overflow is set when it exceeds 64 bits.
bool ParseInteger(const wchar_t* text, wchar_t** end, int base, bool& neg, uint64_t& mag, bool& overflow) {
  neg = false;
  mag = 0;
  overflow = false;
  if (end) *end = const_cast<wchar_t*>(text);
  if (!text || base < 0 || base == 1 || base > 36) {
    errno = EINVAL;
    return false;
  }
  const wchar_t* p = text;
  while (std::iswspace(*p)) ++p;
  if (*p == L'+' || *p == L'-') neg = *p++ == L'-';
  // The prefix counts only when a hexadecimal digit follows; "0xg" is read as "0" and end points
  // at the "x".
  if ((base == 0 || base == 16) && p[0] == L'0' && (p[1] == L'x' || p[1] == L'X') && DigitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = p[0] == L'0' ? 8 : 10;
  }
  const wchar_t* digits = p;
  for (; DigitValue(*p) < base; ++p) {
    unsigned d = static_cast<unsigned>(DigitValue(*p));
    // Tests before multiplying, so mag never wraps. For 18446744073709551616 the last step has mag
    // 1844674407370955161 against a limit of 1844674407370955160. The loop goes on to put end
    // after the whole number; mag means nothing once overflow is set, so callers must check
    // overflow too.
    if (mag > (UINT64_MAX - d) / static_cast<unsigned>(base)) overflow = true;
    else mag = mag * static_cast<unsigned>(base) + d;
  }
  if (p == digits) return false;  // no number: end stays at the text
  if (end) *end = const_cast<wchar_t*>(p);
  return true;
}

}  // namespace

LONG WinWcstol(const wchar_t* text, wchar_t** end, int base) {
  bool neg, overflow;
  uint64_t mag;
  if (!ParseInteger(text, end, base, neg, mag, overflow)) return 0;
  if (neg) {
    // The negative side reaches one further: "-2147483648" is valid, "-2147483649" is out of
    // range.
    if (overflow || mag > 0x80000000ull) {
      errno = ERANGE;
      return INT32_MIN;
    }
    return static_cast<LONG>(-static_cast<int64_t>(mag));
  }
  if (overflow || mag > 0x7FFFFFFFull) {
    errno = ERANGE;
    return INT32_MAX;
  }
  return static_cast<LONG>(mag);
}

ULONG WinWcstoul(const wchar_t* text, wchar_t** end, int base) {
  bool neg, overflow;
  uint64_t mag;
  if (!ParseInteger(text, end, base, neg, mag, overflow)) return 0;
  // The range applies to the magnitude before the sign, so "-4294967296" is out of range while
  // "-2" wraps to 4294967294.
  if (overflow || mag > 0xFFFFFFFFull) {
    errno = ERANGE;
    return UINT32_MAX;
  }
  return neg ? static_cast<ULONG>(0u - static_cast<uint32_t>(mag)) : static_cast<ULONG>(mag);
}

LONGLONG WinWcstoll(const wchar_t* text, wchar_t** end, int base) {
  bool neg, overflow;
  uint64_t mag;
  if (!ParseInteger(text, end, base, neg, mag, overflow)) return 0;
  if (neg) {
    if (overflow || mag > 0x8000000000000000ull) {
      errno = ERANGE;
      return INT64_MIN;
    }
    // 2^63 has no positive int64_t form to negate, so it is answered directly.
    return mag == 0x8000000000000000ull ? INT64_MIN : -static_cast<int64_t>(mag);
  }
  if (overflow || mag > 0x7FFFFFFFFFFFFFFFull) {
    errno = ERANGE;
    return INT64_MAX;
  }
  return static_cast<LONGLONG>(mag);
}

ULONGLONG WinWcstoull(const wchar_t* text, wchar_t** end, int base) {
  bool neg, overflow;
  uint64_t mag;
  if (!ParseInteger(text, end, base, neg, mag, overflow)) return 0;
  if (overflow) {
    errno = ERANGE;
    return UINT64_MAX;
  }
  return neg ? 0 - mag : mag;
}

double WinWcstod(const wchar_t* text, wchar_t** end) {
  if (!text) {
    if (end) *end = nullptr;
    errno = EINVAL;
    return 0;
  }
  // errno is cleared so that a leftover ERANGE is not taken for one from this call, then restored
  // unless the call set ERANGE.
  int saved = errno;
  errno = 0;
  double v = wcstod_l(text, end, CLocale());
  if (errno != ERANGE) errno = saved;
  return v;
}

}  // namespace platform
