#include "platform/xml/DocumentPath.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "platform/win32/Utf16.h"

namespace platform::xml {

namespace {

bool StartsWithNoCase(const std::wstring& s, const wchar_t* prefix) {
  size_t n = std::wcslen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::towlower(s[i]) != std::towlower(prefix[i])) return false;
  return true;
}

}  // namespace

std::string FilePath(std::wstring path) {
  if (StartsWithNoCase(path, L"file:///"))
    path = path.substr(7);
  else if (StartsWithNoCase(path, L"file://"))
    path = path.substr(7);
  else if (StartsWithNoCase(path, L"file:"))
    path = path.substr(5);
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return platform::ToUtf8(path);
}

bool IsNetworkLocation(const std::wstring& path) {
  return StartsWithNoCase(path, L"http:") || StartsWithNoCase(path, L"https:") || StartsWithNoCase(path, L"ftp:") ||
         StartsWithNoCase(path, L"//") || StartsWithNoCase(path, L"\\\\");
}

}  // namespace platform::xml
