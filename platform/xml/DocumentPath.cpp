/*
 * Turns a path or "file:" URL into a native file name, and tells network locations by their
 * prefix, ignoring case.
 */
#include "platform/xml/DocumentPath.h"

#include "platform/win32/Files.h"
#include "platform/win32/TextCase.h"

namespace platform::xml {

std::string FilePath(std::wstring path) {
  if (StartsWithNoCase(path, L"file:///"))
    path = path.substr(7);
  else if (StartsWithNoCase(path, L"file://"))
    path = path.substr(7);
  else if (StartsWithNoCase(path, L"file:"))
    path = path.substr(5);
  return platform::NativePath(path);
}

bool IsNetworkLocation(const std::wstring& path) {
  return StartsWithNoCase(path, L"http:") || StartsWithNoCase(path, L"https:") || StartsWithNoCase(path, L"ftp:") ||
         StartsWithNoCase(path, L"//") || StartsWithNoCase(path, L"\\\\");
}

}  // namespace platform::xml
