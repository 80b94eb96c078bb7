#include "foundation/StringUtilities.h"

#include <string>
#include <vector>

namespace {

_bstr_t MakeBstr(std::wstring_view text) { return _bstr_t(platform::AllocBstr(text), false); }

// Case folding of the C locale, as the comparison that ignores case uses it.
wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace

namespace CStringUtilities {

bool IsWhiteSpace(wchar_t c) { return c == L'\t' || c == L'\n' || c == L'\r' || c == L' '; }

_bstr_t TrimLeft(const _bstr_t& text) {
  std::wstring s = text.wstr();
  size_t first = 0;
  while (first < s.size() && IsWhiteSpace(s[first])) ++first;
  return MakeBstr(std::wstring_view(s).substr(first));
}

_bstr_t TrimRight(const _bstr_t& text) {
  std::wstring s = text.wstr();
  size_t end = s.size();
  while (end > 0 && IsWhiteSpace(s[end - 1])) --end;
  return MakeBstr(std::wstring_view(s).substr(0, end));
}

_bstr_t Trim(const _bstr_t& text) { return TrimLeft(TrimRight(text)); }

_bstr_t ToLower(const _bstr_t& text) {
  CComBSTR lower(std::wstring_view(text.wstr()));
  lower.ToLower();
  return _bstr_t(lower.Detach(), false);
}

bool Compare(const _bstr_t& a, const _bstr_t& b, bool ignoreCase) {
  const std::wstring x = a.wstr(), y = b.wstr();
  if (x.size() != y.size()) return false;
  if (!ignoreCase) return x == y;
  for (size_t i = 0; i < x.size(); ++i)
    if (FoldAscii(x[i]) != FoldAscii(y[i])) return false;
  return true;
}

bool Contains(const _bstr_t& text, const _bstr_t& pattern) {
  const std::wstring s = text.wstr(), p = pattern.wstr();
  return !s.empty() && !p.empty() && s.find(p) != std::wstring::npos;
}

bool StartsWith(const _bstr_t& text, const _bstr_t& pattern) {
  const std::wstring s = text.wstr(), p = pattern.wstr();
  return !s.empty() && !p.empty() && s.compare(0, p.size(), p) == 0;
}

bool EndsWith(const _bstr_t& text, const _bstr_t& pattern) {
  const std::wstring s = text.wstr(), p = pattern.wstr();
  return !s.empty() && !p.empty() && s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

_bstr_t SubstringBefore(const _bstr_t& text, const _bstr_t& separators) {
  const std::wstring s = text.wstr(), set = separators.wstr();
  if (set.empty()) return text;
  size_t pos = s.find_first_of(set);
  return pos == std::wstring::npos ? text : MakeBstr(std::wstring_view(s).substr(0, pos));
}

_bstr_t SubstringAfterLast(const _bstr_t& text, const _bstr_t& separator) {
  const std::wstring s = text.wstr(), sep = separator.wstr();
  if (sep.empty()) return text;
  size_t pos = s.rfind(sep);
  return pos == std::wstring::npos ? text : MakeBstr(std::wstring_view(s).substr(pos + 1));
}

_bstr_t Mid(const _bstr_t& text, ULONG start, ULONG count) {
  const std::wstring s = text.wstr();
  if (s.size() < static_cast<ULONGLONG>(start) + count) return _bstr_t(L"");
  return MakeBstr(std::wstring_view(s).substr(start, count));
}

_bstr_t ReplaceFirst(const _bstr_t& text, const _bstr_t& pattern, const _bstr_t& replacement) {
  std::wstring s = text.wstr();
  const std::wstring p = pattern.wstr();
  if (p.empty()) return text;
  size_t pos = s.find(p);
  if (pos == std::wstring::npos) return text;
  s.replace(pos, p.size(), replacement.wstr());
  return MakeBstr(s);
}

}  // namespace CStringUtilities
