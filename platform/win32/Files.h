// Files and folders. Path texts may use "\" or "/" (a "\" becomes "/" at the file system) and may
// start with ".\"; a relative path is taken from the current directory. Text is wide; names on
// the file system are UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/WinTypes.h"
#include "platform/win32/BaseTypes.h"
#include "platform/win32/WinError.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define DELETE 0x00010000u
#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFFu)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)

struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
typedef OVERLAPPED* LPOVERLAPPED;
typedef LARGE_INTEGER* PLARGE_INTEGER;
typedef LONG* PLONG;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;
typedef WIN32_FIND_DATAW WIN32_FIND_DATA;
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATA;

// Opens or creates a file. Sharing is enforced between the opens of this process: an open that
// the share modes of another open forbid fails with ERROR_SHARING_VIOLATION. CREATE_ALWAYS and
// OPEN_ALWAYS on an existing file succeed with GetLastError() == ERROR_ALREADY_EXISTS; CREATE_NEW
// on one fails with ERROR_FILE_EXISTS. A missing file gives ERROR_FILE_NOT_FOUND, a missing
// folder on the way ERROR_PATH_NOT_FOUND. Folders open only with FILE_FLAG_BACKUP_SEMANTICS.
// The handle is closed with CloseHandle; it cannot be waited for.
PLATFORM_API HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                                LPSECURITY_ATTRIBUTES attributes, DWORD creationDisposition,
                                DWORD flagsAndAttributes, HANDLE templateFile);
// Synchronous only: an OVERLAPPED is taken as the file position to use.
PLATFORM_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                           LPOVERLAPPED overlapped);
PLATFORM_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                            LPOVERLAPPED overlapped);
PLATFORM_API DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
PLATFORM_API BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER fileSize);
PLATFORM_API DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
PLATFORM_API BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPointer,
                                   DWORD moveMethod);
PLATFORM_API BOOL SetEndOfFile(HANDLE file);
PLATFORM_API BOOL FlushFileBuffers(HANDLE file);

// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_NORMAL for a plain file (with
// FILE_ATTRIBUTE_READONLY when nobody may write it); INVALID_FILE_ATTRIBUTES when it is missing.
PLATFORM_API DWORD GetFileAttributesW(LPCWSTR fileName);

// Lists the entries of a folder whose names match the last part of the pattern ("*" any run,
// "?" any one character, letters compared without case; "*.*" matches every name). The entries
// come "." and ".." first (when they match), then in name order (letters without case, then
// UTF-16 code units), so the order does not depend on the file system.
PLATFORM_API HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
PLATFORM_API BOOL FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findData);
PLATFORM_API BOOL FindClose(HANDLE findFile);

// The absolute form of a path, from the current directory; "." and ".." parts are resolved and
// the separators become "/" (the file system is not asked). Answers the length without the
// terminator, or the buffer size needed (with it) when the buffer is too small.
PLATFORM_API DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);
PLATFORM_API DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);

// ERROR_ALREADY_EXISTS when the folder exists, ERROR_PATH_NOT_FOUND when its parent is missing.
PLATFORM_API BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES attributes);
PLATFORM_API BOOL RemoveDirectoryW(LPCWSTR pathName);
PLATFORM_API BOOL DeleteFileW(LPCWSTR fileName);

inline HANDLE CreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes,
                         DWORD disposition, DWORD flags, HANDLE templateFile) {
  return CreateFileW(name, access, share, attributes, disposition, flags, templateFile);
}
inline DWORD GetFileAttributes(LPCWSTR name) { return GetFileAttributesW(name); }
inline HANDLE FindFirstFile(LPCWSTR name, LPWIN32_FIND_DATAW data) { return FindFirstFileW(name, data); }
inline BOOL FindNextFile(HANDLE find, LPWIN32_FIND_DATAW data) { return FindNextFileW(find, data); }
inline DWORD GetFullPathName(LPCWSTR name, DWORD length, LPWSTR buffer, LPWSTR* filePart) {
  return GetFullPathNameW(name, length, buffer, filePart);
}
inline BOOL CreateDirectory(LPCWSTR name, LPSECURITY_ATTRIBUTES attributes) {
  return CreateDirectoryW(name, attributes);
}
inline BOOL RemoveDirectory(LPCWSTR name) { return RemoveDirectoryW(name); }
inline BOOL DeleteFile(LPCWSTR name) { return DeleteFileW(name); }

namespace platform {
// The file-system form of a path text: "\" becomes "/", the text becomes its bytes
// (ToNativeBytes of Utf16.h: UTF-8, with the bytes of a name that is no valid UTF-8 kept).
PLATFORM_API std::string NativePath(std::wstring_view path);
// A file-system path as wide text (FromNativeBytes of Utf16.h).
PLATFORM_API std::wstring WidePath(std::string_view nativePath);
// The Win32 error of a failed open, stat or unlink of a file-system path (errno of the call), as
// Windows reports it: a missing entry in an existing folder is ERROR_FILE_NOT_FOUND, a missing
// folder (or a file) on the way ERROR_PATH_NOT_FOUND, an entry that must not exist yet
// ERROR_FILE_EXISTS; every other errno as Win32ErrorFromErrno maps it.
PLATFORM_API DWORD Win32ErrorForPath(int error, const std::string& nativePath);
}  // namespace platform
