// CStringUtilities: helpers on BSTR texts, and the length-prefixed UTF-16LE form of a text on a
// stream. A null text counts as the empty text everywhere.
#pragma once

#include <string_view>

#include "platform/com/Bstr.h"

struct IStream;

namespace CStringUtilities {

// A new BSTR text holding the characters, embedded NULs included.
_bstr_t MakeBstr(std::wstring_view text);

// Tab, line feed, carriage return and blank.
bool IsWhiteSpace(wchar_t c);
_bstr_t TrimLeft(const _bstr_t& text);
_bstr_t TrimRight(const _bstr_t& text);
_bstr_t Trim(const _bstr_t& text);
// Lowers by the Unicode simple case mappings (CharLowerBuffW), whatever the process locale.
_bstr_t ToLower(const _bstr_t& text);
// Texts of different length differ; two empty texts are equal; otherwise an exact comparison or,
// with ignoreCase, one that ignores case.
bool Compare(const _bstr_t& a, const _bstr_t& b, bool ignoreCase);
// The three tests answer false for an empty text or an empty pattern.
bool Contains(const _bstr_t& text, const _bstr_t& pattern);
bool StartsWith(const _bstr_t& text, const _bstr_t& pattern);
bool EndsWith(const _bstr_t& text, const _bstr_t& pattern);
// The part before the first of the separator characters; the whole text when none occurs.
_bstr_t SubstringBefore(const _bstr_t& text, const _bstr_t& separators);
// The part from one character after the start of the last occurrence of the separator; the whole
// text when it does not occur. Meant for one-character separators.
_bstr_t SubstringAfterLast(const _bstr_t& text, const _bstr_t& separator);
// count characters from start; empty when the text is shorter than start + count.
_bstr_t Mid(const _bstr_t& text, ULONG start, ULONG count);
// The text with the first occurrence of the pattern replaced; unchanged when it does not occur.
_bstr_t ReplaceFirst(const _bstr_t& text, const _bstr_t& pattern, const _bstr_t& replacement);

// Writes the 32-bit little-endian byte length of the text's UTF-16 form, then that form.
// Throws std::invalid_argument for a null stream, std::runtime_error when a write fails.
void WriteToStream(const _bstr_t& text, IStream* stream);
// Reads a text written by WriteToStream. Throws std::invalid_argument for a null stream and
// std::runtime_error when a read fails or the stated length is odd or beyond the stream's end.
_bstr_t ReadFromStream(IStream* stream);

}  // namespace CStringUtilities
