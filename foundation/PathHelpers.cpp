#include "foundation/PathHelpers.h"

#include <string>

#include "foundation/StringUtilities.h"
#include "platform/win32/Files.h"
#include "platform/win32/Module.h"

using CStringUtilities::MakeBstr;

namespace {
// The platform's file functions take "\" and "/" alike, so both end a folder.
bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
}  // namespace

_bstr_t CombinePath(const _bstr_t& folder, const _bstr_t& name) {
  std::wstring path = folder.wstr();
  if (path.empty()) path = L".\\";
  if (!IsSeparator(path.back())) path += L'\\';
  path += name.wstr();
  return MakeBstr(path);
}

_bstr_t CombineURL(const _bstr_t& base, const _bstr_t& part) {
  std::wstring url = base.wstr();
  if (url.empty() || url.back() != L'/') url += L'/';
  url += part.wstr();
  return MakeBstr(url);
}

bool FileExists(const _bstr_t& path) {
  const std::wstring p = path.wstr();
  return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES;
}

_bstr_t GetModuleDirectory(HMODULE module) {
  // Paths here may be longer than MAX_PATH: the buffers grow until the whole path fits, so a long
  // path is never cut into a wrong folder.
  std::wstring moduleName;
  for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
    moduleName.assign(size, L'\0');
    const DWORD length = GetModuleFileNameW(module, moduleName.data(), size);
    if (length == 0) return _bstr_t(L"");
    if (length < size) {
      moduleName.resize(length);
      break;
    }
    if (size * 2 > 32768) return _bstr_t(L"");
  }
  std::wstring fullPath(MAX_PATH, L'\0');
  wchar_t* filePart = nullptr;
  DWORD fullLength = GetFullPathNameW(moduleName.c_str(), static_cast<DWORD>(fullPath.size()), fullPath.data(), &filePart);
  if (fullLength >= fullPath.size()) {
    // The answer is the size needed, terminator included.
    fullPath.assign(fullLength, L'\0');
    fullLength = GetFullPathNameW(moduleName.c_str(), static_cast<DWORD>(fullPath.size()), fullPath.data(), &filePart);
    if (fullLength >= fullPath.size()) return _bstr_t(L"");
  }
  if (fullLength == 0) return _bstr_t(L"");
  fullPath.resize(fullLength);
  const size_t last = fullPath.find_last_of(L"\\/");
  return MakeBstr(last == std::wstring::npos ? std::wstring() : fullPath.substr(0, last + 1));
}
