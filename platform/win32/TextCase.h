// Letter case of wide text by the Unicode simple case mappings (one character to one character,
// as in UnicodeData.txt; CaseTables.h), the same whatever locale the process runs in, and the
// comparisons that ignore case. Windows compares without case by the upper-case form, so these do.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/WinTypes.h"

// Lowers (raises) the first `length` characters of the buffer in place; answers how many it
// processed (0 for a null buffer). Characters without case stay as they are.
PLATFORM_API DWORD CharLowerBuffW(LPWSTR text, DWORD length);
PLATFORM_API DWORD CharUpperBuffW(LPWSTR text, DWORD length);
#define CharLowerBuff CharLowerBuffW
#define CharUpperBuff CharUpperBuffW

namespace platform {

PLATFORM_API wchar_t LowerChar(wchar_t c);
PLATFORM_API wchar_t UpperChar(wchar_t c);
PLATFORM_API std::wstring LowerText(std::wstring_view text);
PLATFORM_API std::wstring UpperText(std::wstring_view text);

// Equality, order and affixes of texts compared by their upper-case forms. The order is that
// of UTF-16 code units (as Windows' ordinal comparison gives it): negative, 0 or positive.
PLATFORM_API bool EqualNoCase(std::wstring_view a, std::wstring_view b);
PLATFORM_API int CompareNoCase(std::wstring_view a, std::wstring_view b);
PLATFORM_API bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix);
PLATFORM_API bool EndsWithNoCase(std::wstring_view text, std::wstring_view suffix);

// Ordering functor for containers keyed by texts without case.
struct NoCaseLess {
  bool operator()(std::wstring_view a, std::wstring_view b) const { return CompareNoCase(a, b) < 0; }
};

}  // namespace platform
