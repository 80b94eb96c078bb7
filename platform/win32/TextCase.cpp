/*
 * Looks each character up in sorted tables of case runs, and builds the text conversions,
 * comparisons and in-place buffer calls on that one lookup. Comparisons fold both sides to upper
 * case, so equality, order and affix tests agree. One character maps to one character, so texts of
 * different length can be ruled out before any mapping.
 */
#include "platform/win32/TextCase.h"

#include <algorithm>
#include <iterator>

#include "platform/win32/CaseTables.h"
#include "platform/win32/Utf16.h"

namespace platform {
namespace {

using win32::casetables::CaseRun;

// The binary search needs runs sorted by first and not overlapping, since only one candidate run
// is examined.
template <size_t N>
wchar_t Map(const CaseRun (&runs)[N], wchar_t wc) {
  const char32_t c = static_cast<char32_t>(static_cast<uint32_t>(wc));
  // The last run that starts at or before c.
  auto after = std::upper_bound(std::begin(runs), std::end(runs), c,
                                [](char32_t value, const CaseRun& run) { return value < run.first; });
  if (after == std::begin(runs)) return wc;
  const CaseRun& run = *std::prev(after);
  // A stride above 1 covers alternating letters: with first 0x100, stride 2 and delta 1, 0x102
  // becomes 0x103, while 0x103 has offset 3 and stays unchanged.
  if (c > run.last || (c - run.first) % run.stride != 0) return wc;
  return static_cast<wchar_t>(static_cast<int32_t>(c) + run.delta);
}

}  // namespace

wchar_t LowerChar(wchar_t c) { return Map(win32::casetables::kLower, c); }

wchar_t UpperChar(wchar_t c) { return Map(win32::casetables::kUpper, c); }

std::wstring LowerText(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = LowerChar(c);
  return out;
}

std::wstring UpperText(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = UpperChar(c);
  return out;
}

bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return UpperChar(x) == UpperChar(y); });
}

int CompareNoCase(std::wstring_view a, std::wstring_view b) {
  // Equal characters give equal code units; from the first that differs the UTF-16 order decides.
  size_t i = 0;
  while (i < a.size() && i < b.size() && UpperChar(a[i]) == UpperChar(b[i])) ++i;
  // One text is used up, so the shorter sorts first: "AB" against "abc" gives -1.
  if (i == a.size() || i == b.size()) return a.size() == b.size() ? 0 : i == a.size() ? -1 : 1;
  return CompareUtf16(UpperText(a.substr(i)), UpperText(b.substr(i)));
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::wstring_view text, std::wstring_view suffix) {
  // The size test must come first, or the subtraction would wrap and substr would throw. An empty
  // suffix matches every text.
  return text.size() >= suffix.size() && EqualNoCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace platform

DWORD CharLowerBuffW(LPWSTR text, DWORD length) {
  if (!text) return 0;
  for (DWORD i = 0; i < length; ++i) text[i] = platform::LowerChar(text[i]);
  return length;
}

DWORD CharUpperBuffW(LPWSTR text, DWORD length) {
  if (!text) return 0;
  for (DWORD i = 0; i < length; ++i) text[i] = platform::UpperChar(text[i]);
  return length;
}
