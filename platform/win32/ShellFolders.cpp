/*
 * Turns a folder id into a path and creates chains of directories. Resolve only composes a string
 * from the environment and the account's home; SHGetFolderPathW then checks its length, looks at
 * the disk and copies the result out. CreateChain does the creating and answers Win32 error codes,
 * which SHGetFolderPathW folds into an HRESULT and SHCreateDirectoryExW hands back unchanged.
 * Nothing is cached between calls, so a changed variable counts from the next call on.
 */
#include "platform/win32/ShellFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/win32/Files.h"
#include "platform/win32/WinError.h"

namespace {

// A HOME that is unset, empty or relative is passed over for the account's password entry, and
// "/tmp" is the last resort.
std::string Home() {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return home;
  if (struct passwd* entry = getpwuid(getuid())) return entry->pw_dir;
  return "/tmp";
}

// An XDG variable when it holds an absolute path (and the current value is asked for).
bool FromVariable(const char* name, bool useVariables, std::string& value) {
  if (!useVariables) return false;
  const char* text = std::getenv(name);
  if (!text || *text != '/') return false;
  value = text;
  return true;
}

std::string FirstDataDir(bool useVariables) {
  std::string dirs;
  if (FromVariable("XDG_DATA_DIRS", useVariables, dirs)) {
    // Without a colon find gives npos and substr takes the whole text; "/opt/share:/usr/share"
    // gives "/opt/share".
    size_t colon = dirs.find(':');
    std::string first = dirs.substr(0, colon);
    if (!first.empty() && first[0] == '/') return first;
  }
  return "/usr/local/share";
}

struct Folder {
  std::string path;
  bool perUser;
};

bool Resolve(int folder, bool useVariables, Folder& out) {
  std::string value;
  switch (folder) {
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
      // The condition runs before either branch, so value is already filled when it is chosen.
      out = {FromVariable("XDG_DATA_HOME", useVariables, value) ? value : Home() + "/.local/share", true};
      return true;
    case CSIDL_PERSONAL:
      out = {FromVariable("XDG_DOCUMENTS_DIR", useVariables, value) ? value : Home() + "/Documents", true};
      return true;
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
      out = {FromVariable("XDG_DESKTOP_DIR", useVariables, value) ? value : Home() + "/Desktop", true};
      return true;
    case CSIDL_PROFILE:
      out = {Home(), true};
      return true;
    case CSIDL_COMMON_APPDATA:
    case CSIDL_COMMON_DOCUMENTS:
      out = {FirstDataDir(useVariables), false};
      return true;
    default:
      return false;
  }
}

// There are no drives: a path is absolute when it starts with a separator.
bool IsAbsolute(std::wstring_view path) { return !path.empty() && (path[0] == L'/' || path[0] == L'\\'); }

// Creates the folder and its missing parents (native path, "/" separators).
int CreateChain(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a directory counts as an existing folder.
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
  size_t position = 0;
  while (position != std::string::npos) {
    // Searching from position + 1 skips the root slash: "/a/b" yields "/a", then npos makes part
    // the whole "/a/b" and ends the loop.
    position = path.find('/', position + 1);
    std::string part = path.substr(0, position);
    // A doubled or trailing slash gives a part such as "/a/", whose folder was handled one step
    // earlier.
    if (part.empty() || part.back() == '/') continue;
    if (stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
      continue;
    }
    // EEXIST is accepted because another process may create the folder between the stat and this
    // mkdir.
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      int error = errno;
      return error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                 : static_cast<int>(platform::Win32ErrorFromErrno(error));
    }
  }
  return ERROR_SUCCESS;
}

}  // namespace

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD flags, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  // Cleared first, so that a failing call leaves an empty string.
  path[0] = L'\0';
  Folder resolved;
  // The mask strips the option bits before the lookup: 0x801A becomes 0x001A, CSIDL_APPDATA.
  if (!Resolve(folder & ~CSIDL_FLAG_MASK, flags != SHGFP_TYPE_DEFAULT, resolved)) return E_INVALIDARG;
  std::wstring wide = platform::WidePath(resolved.path);
  while (wide.size() > 1 && wide.back() == L'/') wide.pop_back();
  // Equality fails too, since the terminator needs a place; checking here also means no folder is
  // created for a path that cannot be returned.
  if (wide.size() >= MAX_PATH) return E_FAIL;
  if (!(folder & CSIDL_FLAG_DONT_VERIFY)) {
    struct stat st;
    bool exists = stat(resolved.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!exists && (resolved.perUser || (folder & CSIDL_FLAG_CREATE))) {
      int result = CreateChain(resolved.path);
      // ERROR_ALREADY_EXISTS is a success here: the folder may have appeared since the stat above.
      exists = result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS;
    }
    if (!exists) return E_FAIL;
  }
  std::wmemcpy(path, wide.c_str(), wide.size() + 1);
  return S_OK;
}

int SHCreateDirectoryExW(HWND, LPCWSTR path, const SECURITY_ATTRIBUTES*) {
  if (!path || !*path || !IsAbsolute(path)) return ERROR_BAD_PATHNAME;
  if (std::wcslen(path) >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  std::string native = platform::NativePath(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  int result = CreateChain(native);
  SetLastError(static_cast<DWORD>(result));
  return result;
}

int SHCreateDirectory(HWND owner, LPCWSTR path) { return SHCreateDirectoryExW(owner, path, nullptr); }
