/*
 * Converts wide text, one code point per character, to and from UTF-16 and UTF-8. EachUnit splits
 * characters into UTF-16 units for a sink, which stores, serializes or counts them, and Join does
 * the reverse for both units and raw bytes. The UTF-8 writers share EncodeEach and AppendUtf8, and
 * the readers share DecodeOne; they differ in what they do with values or bytes that are not
 * valid. The functions keep no state between calls.
 */
#include "platform/win32/Utf16.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

template <class Sink>
void EachUnit(std::wstring_view text, Sink sink) {
  for (wchar_t wc : text) {
    // The unsigned cast turns a negative wchar_t into a value above 0x10FFFF, so it ends up as the
    // replacement character.
    uint32_t c = static_cast<uint32_t>(wc);
    if (c < 0x10000) {
      sink(static_cast<char16_t>(c));
    } else if (c <= 0x10FFFF) {
      // U+1F600 less 0x10000 is 0xF600; its top ten bits, 0x3D, give 0xD83D and its low ten bits,
      // 0x200, give 0xDE00.
      c -= 0x10000;
      sink(static_cast<char16_t>(0xD800 + (c >> 10)));
      sink(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      sink(static_cast<char16_t>(kReplacement));
    }
  }
}

// Calls next() for each code unit; joins pairs.
template <class Next>
std::wstring Join(size_t count, Next next) {
  std::wstring out;
  // Joining only shrinks the text, so count is an upper bound.
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t u = next(i);
    // The bound check keeps next() inside the input; a high surrogate in last place falls through
    // and is kept as it is.
    if (IsHighSurrogate(u) && i + 1 < count) {
      uint32_t v = next(i + 1);
      if (IsLowSurrogate(v)) {
        // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The index moves past the
        // second unit only when a pair was joined, so after a mismatch that unit is examined again
        // and may start a pair of its own.
        out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00)));
        ++i;
        continue;
      }
    }
    out.push_back(static_cast<wchar_t>(u));
  }
  return out;
}

}  // namespace

std::u16string ToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  EachUnit(text, [&](char16_t u) { out.push_back(u); });
  return out;
}

std::wstring FromUtf16(std::u16string_view units) { return FromUtf16(units.data(), units.size()); }

std::wstring FromUtf16(const char16_t* units, size_t count) {
  return Join(count, [&](size_t i) { return static_cast<uint32_t>(units[i]); });
}

std::vector<uint8_t> EncodeUtf16LE(std::wstring_view text) {
  std::vector<uint8_t> out;
  AppendUtf16LE(text, out);
  return out;
}

void AppendUtf16LE(std::wstring_view text, std::vector<uint8_t>& out) {
  // Two bytes per character is the least needed; surrogate pairs take four and may make the buffer
  // grow.
  out.reserve(out.size() + text.size() * 2);
  EachUnit(text, [&](char16_t u) {
    // Low byte first: 0xD83D is stored as 3D D8.
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  });
}

std::wstring DecodeUtf16LE(const void* bytes, size_t byteCount) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  // A null pointer gives empty text whatever the byte count.
  if (b == nullptr) return std::wstring();
  // Units are put together from single bytes, so the buffer needs no alignment and the result does
  // not depend on the machine's byte order.
  return Join(byteCount / 2, [&](size_t i) { return static_cast<uint32_t>(b[2 * i] | (b[2 * i + 1] << 8)); });
}

size_t Utf16Length(std::wstring_view text) {
  size_t n = 0;
  EachUnit(text, [&](char16_t) { ++n; });
  return n;
}

// U+10000 against U+FFFF compares 0xD800 with 0xFFFF and gives -1, although the code points order
// the other way.
int CompareUtf16(std::wstring_view a, std::wstring_view b) {
  // Walks both texts unit by unit, so that lone surrogates and pairs compare as in UTF-16.
  auto units = [](wchar_t wc, char16_t u[2]) -> int {
    uint32_t c = static_cast<uint32_t>(wc);
    if (c < 0x10000) {
      u[0] = static_cast<char16_t>(c);
      return 1;
    }
    if (c > 0x10FFFF) {
      u[0] = static_cast<char16_t>(kReplacement);
      return 1;
    }
    c -= 0x10000;
    u[0] = static_cast<char16_t>(0xD800 + (c >> 10));
    u[1] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    return 2;
  };
  // i and j are the next characters to read, na and nb the units held in ua and ub, and pa and pb
  // how many of those are used. A buffer is refilled only when used up, so a pair on one side can
  // line up with two single units on the other.
  size_t i = 0, j = 0;
  char16_t ua[2], ub[2];
  int na = 0, nb = 0, pa = 0, pb = 0;
  for (;;) {
    if (pa == na) {
      if (i == a.size()) break;
      na = units(a[i++], ua), pa = 0;
    }
    if (pb == nb) {
      if (j == b.size()) break;
      nb = units(b[j++], ub), pb = 0;
    }
    if (ua[pa] != ub[pb]) return ua[pa] < ub[pb] ? -1 : 1;
    ++pa, ++pb;
  }
  // One text ran out with all units equal so far, and the shorter one sorts first. For "a" against
  // "ab" the loop stops with j at 1 of 2, so only aDone holds and the result is -1.
  bool aDone = pa == na && i == a.size();
  bool bDone = pb == nb && j == b.size();
  if (aDone && bDone) return 0;
  return aDone ? -1 : 1;
}

namespace {

// The UTF-8 bytes of one code point (a scalar value).
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC becomes E2 82 AC: the top four bits go into the lead byte and six bits into each
    // following byte.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool IsScalarValue(uint32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// The wide character that keeps a byte of a file-system name that is no valid UTF-8.
constexpr uint32_t kByteEscape = 0xDC00;
// Escapes start at byte 0x80 because lower bytes decode as themselves and never need one.
bool IsByteEscape(uint32_t c) { return c >= kByteEscape + 0x80 && c <= kByteEscape + 0xFF; }

// The bytes of a text: write(out, c) appends those of each character.
template <class Write>
std::string EncodeEach(std::wstring_view text, Write write) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) write(out, static_cast<uint32_t>(wc));
  return out;
}

}  // namespace

std::string ToUtf8(std::wstring_view text) {
  return EncodeEach(text, [](std::string& out, uint32_t c) { AppendUtf8(out, IsScalarValue(c) ? c : kReplacement); });
}

std::string ToUtf8Unchecked(std::wstring_view text) {
  return EncodeEach(text, [](std::string& out, uint32_t c) {
    // Four bytes carry 21 bits, so 0x1FFFFF is the largest value whose high bits still fit the
    // lead byte.
    if (c <= 0x1FFFFF)
      AppendUtf8(out, c);
    else
      out.push_back(static_cast<char>(0xFF));  // no UTF-8 byte at all
  });
}

std::string ToNativeBytes(std::wstring_view text) {
  return EncodeEach(text, [](std::string& out, uint32_t c) {
    // The escape test must come first: these values are surrogates, and the scalar test would turn
    // them into U+FFFD. U+DCE9 becomes the byte E9.
    if (IsByteEscape(c))
      out.push_back(static_cast<char>(c - kByteEscape));
    else
      AppendUtf8(out, IsScalarValue(c) ? c : kReplacement);
  });
}

namespace {
// Decodes one UTF-8 sequence at s[i]; returns false for an invalid one (then consumes one byte).
bool DecodeOne(std::string_view s, size_t& i, char32_t& c) {
  uint8_t b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) {
    c = b0;
    ++i;
    return true;
  }
  int len;
  char32_t min;
  // C0 and C1 could only start overlong forms and F5 upward only values above U+10FFFF; like stray
  // continuation bytes, they reach the last branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, min = 0x80, c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, min = 0x800, c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, min = 0x10000, c = b0 & 0x07;
  } else {
    ++i;
    return false;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (i + len > s.size()) {
    ++i;
    return false;
  }
  for (int k = 1; k < len; ++k) {
    uint8_t b = static_cast<uint8_t>(s[i + k]);
    // Only the lead byte is consumed, so the byte that broke the sequence is decoded afresh: E2 41
    // fails once and then yields "A".
    if ((b & 0xC0) != 0x80) {
      ++i;
      return false;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // The minimum catches overlong forms: E0 80 AF decodes to 0x2F, below the 0x800 a three-byte
  // form must reach.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return false;
  }
  i += len;
  return true;
}
}  // namespace

std::wstring FromUtf8(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    char32_t c;
    // DecodeOne may leave c unset or half built on failure, so it must be replaced. Each failed
    // byte yields its own U+FFFD; a truncated E2 82 gives two.
    if (!DecodeOne(bytes, i, c)) c = kReplacement;
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

std::wstring FromNativeBytes(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    // DecodeOne moves i even on failure, so the position of the refused byte is kept for the
    // escape.
    const size_t at = i;
    char32_t c;
    if (!DecodeOne(bytes, i, c)) c = kByteEscape + static_cast<uint8_t>(bytes[at]);  // one byte consumed
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

bool FromUtf8Strict(std::string_view bytes, std::wstring& out) {
  out.clear();
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    char32_t c;
    if (!DecodeOne(bytes, i, c)) return false;
    out.push_back(static_cast<wchar_t>(c));
  }
  return true;
}

}  // namespace platform
