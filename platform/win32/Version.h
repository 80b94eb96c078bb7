// The version of the platform as GetVersionEx reports it: Windows NT 6.2, build 9200 (what
// Windows reports to programs that do not declare newer versions).
#pragma once

#include "platform/win32/WinTypes.h"

#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 0x0000001

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
typedef OSVERSIONINFOW* LPOSVERSIONINFOW;
typedef OSVERSIONINFOW OSVERSIONINFO;

struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
typedef OSVERSIONINFOEXW* LPOSVERSIONINFOEXW;
typedef OSVERSIONINFOEXW OSVERSIONINFOEX;

// dwOSVersionInfoSize must be the size of one of the two structures (ERROR_INSUFFICIENT_BUFFER
// otherwise).
PLATFORM_API BOOL GetVersionExW(LPOSVERSIONINFOW info);
inline BOOL GetVersionEx(LPOSVERSIONINFOW info) { return GetVersionExW(info); }
inline BOOL GetVersionEx(LPOSVERSIONINFOEXW info) { return GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(info)); }
// Major version in the low byte, minor in the next, build in the high word.
PLATFORM_API DWORD GetVersion();
