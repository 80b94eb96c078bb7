// The shell's folder functions: special folders and creating a folder with its parents.
//
// Special folders are the XDG folders of the user:
//   CSIDL_APPDATA, CSIDL_LOCAL_APPDATA  $XDG_DATA_HOME, else ~/.local/share
//   CSIDL_PERSONAL (My Documents)      $XDG_DOCUMENTS_DIR, else ~/Documents
//   CSIDL_DESKTOP, CSIDL_DESKTOPDIRECTORY  $XDG_DESKTOP_DIR, else ~/Desktop
//   CSIDL_PROFILE                      $HOME
//   CSIDL_COMMON_APPDATA               the first folder of $XDG_DATA_DIRS, else /usr/local/share
//   CSIDL_COMMON_DOCUMENTS             the same as CSIDL_COMMON_APPDATA
// A variable that holds a relative path is ignored (as XDG asks); SHGFP_TYPE_DEFAULT ignores
// the variables altogether. The user's own folders are created when missing, since on Windows
// they always exist; the common ones only with CSIDL_FLAG_CREATE.
#pragma once

#include "platform/win32/WinTypes.h"
#include "platform/win32/BaseTypes.h"

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_APPDATA 0x001A
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_PROFILE 0x0028
#define CSIDL_COMMON_DOCUMENTS 0x002E
#define CSIDL_FLAG_DONT_VERIFY 0x4000
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

// Writes the folder (at most MAX_PATH characters with the terminator, separators "/") into path.
// S_OK; E_INVALIDARG for an unknown folder id; E_FAIL when the folder does not exist and cannot
// be made, or its path is too long.
STDAPI SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

// Creates a folder and every missing folder above it. Answers ERROR_SUCCESS,
// ERROR_ALREADY_EXISTS when the folder exists, ERROR_FILE_EXISTS when a file has its name,
// ERROR_BAD_PATHNAME for a relative path, ERROR_FILENAME_EXCED_RANGE for a path of MAX_PATH
// characters or more, ERROR_PATH_NOT_FOUND when a file stands in the way, or the file system's
// error.
STDAPI_(int) SHCreateDirectoryExW(HWND owner, LPCWSTR path, const SECURITY_ATTRIBUTES* attributes);
STDAPI_(int) SHCreateDirectory(HWND owner, LPCWSTR path);

inline HRESULT SHGetFolderPath(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path) {
  return SHGetFolderPathW(owner, folder, token, flags, path);
}
inline int SHCreateDirectoryEx(HWND owner, LPCWSTR path, const SECURITY_ATTRIBUTES* attributes) {
  return SHCreateDirectoryExW(owner, path, attributes);
}
