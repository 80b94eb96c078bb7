// UTF-16 and UTF-8 forms of wide text. Text is wide (UTF-32) in memory; these helpers give the
// byte forms that leave the process and the lengths and orderings defined in UTF-16 code units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/WinTypes.h"

namespace platform {

// UTF-16 code units of a wide text. A character beyond U+FFFF becomes a surrogate pair; a lone
// surrogate value is kept as one unit (as Windows keeps it), anything above U+10FFFF becomes U+FFFD.
PLATFORM_API std::u16string ToUtf16(std::wstring_view text);
// Wide text from UTF-16 code units. Surrogate pairs are joined; a lone surrogate is kept as it is.
PLATFORM_API std::wstring FromUtf16(std::u16string_view units);
PLATFORM_API std::wstring FromUtf16(const char16_t* units, size_t count);

// UTF-16LE bytes of a wide text (no terminator, no byte-order mark).
PLATFORM_API std::vector<uint8_t> EncodeUtf16LE(std::wstring_view text);
// Appends the UTF-16LE bytes of a text to a byte buffer.
PLATFORM_API void AppendUtf16LE(std::wstring_view text, std::vector<uint8_t>& out);
// Wide text from UTF-16LE bytes; an odd last byte is ignored.
PLATFORM_API std::wstring DecodeUtf16LE(const void* bytes, size_t byteCount);

// Number of UTF-16 code units of a text (a character beyond U+FFFF counts 2).
PLATFORM_API size_t Utf16Length(std::wstring_view text);
// Compares two texts in UTF-16 code-unit order (the order Windows' ordinal comparison gives):
// negative, 0 or positive. Differs from wide-character order for characters beyond U+FFFF,
// which sort below U+E000..U+FFFF in UTF-16.
PLATFORM_API int CompareUtf16(std::wstring_view a, std::wstring_view b);

// Ordering functor for containers sorted in UTF-16 code-unit order.
struct Utf16Less {
  bool operator()(std::wstring_view a, std::wstring_view b) const { return CompareUtf16(a, b) < 0; }
};

// UTF-8 forms. Invalid input becomes U+FFFD; a lone surrogate is written as U+FFFD.
PLATFORM_API std::string ToUtf8(std::wstring_view text);
PLATFORM_API std::wstring FromUtf8(std::string_view bytes);
// Strict decoding: false on any invalid sequence (the result is then unspecified).
PLATFORM_API bool FromUtf8Strict(std::string_view bytes, std::wstring& out);
// Every value written in the UTF-8 pattern, surrogates and values above U+10FFFF included (up
// to 0x1FFFFF; anything larger as the byte 0xFF), so that a strict reader refuses it at its place.
PLATFORM_API std::string ToUtf8Unchecked(std::wstring_view text);

// The form of names the operating system gives and takes (file names, paths): UTF-8 where the
// bytes are valid UTF-8 (the decoding above: no overlong forms, no surrogates, nothing above
// U+10FFFF). Every byte that is not part of a valid sequence is kept as the lone surrogate
// U+DC00 + byte (U+DC80..U+DCFF), which no valid UTF-8 yields, so the name comes back to the
// same bytes and no invalid byte ever reads as "/", "\" or ".". On the way back such a
// surrogate becomes its byte again; any other lone surrogate or value above U+10FFFF is U+FFFD.
PLATFORM_API std::wstring FromNativeBytes(std::string_view bytes);
PLATFORM_API std::string ToNativeBytes(std::wstring_view text);

}  // namespace platform
