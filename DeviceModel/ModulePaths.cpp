/*
 * Derives folder paths from the location of the running module and from the shell's folder
 * functions.
 */
#include "DeviceModel/ModulePaths.h"

#include <cwchar>

#include "foundation/PathHelpers.h"
#include "platform/win32/Module.h"
#include "platform/win32/ShellFolders.h"

_bstr_t GetOwnModuleDirectory() { return GetModuleDirectory(platform::ThisModule()); }

_bstr_t MakeAbsolutePath(const _bstr_t& path) {
  // The null test comes first because an empty _bstr_t can convert to a null pointer, which wcsstr
  // must not get.
  const wchar_t* text = static_cast<const wchar_t*>(path);
  // The platform's absolute paths begin with "/"; a Windows one names a drive.
  if (text && (std::wcsstr(text, L":\\") || text[0] == L'/')) return path;
  return CombinePath(GetOwnModuleDirectory(), path);
}

bool CreateDirectoryPath(const _bstr_t& path) {
  // The shell function reports an existing folder with an error code.
  return SHCreateDirectoryExW(nullptr, static_cast<const wchar_t*>(path), nullptr) == ERROR_SUCCESS;
}

_bstr_t GetApplicationDataFolder() {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) return L"";
  return folder;
}
