/*
 * Reports one fixed Windows version, either in a caller-supplied structure or packed into a DWORD.
 */
#include "platform/win32/Version.h"

#include <cstring>

#include "platform/win32/WinError.h"

namespace {
constexpr DWORD kMajor = 6;
constexpr DWORD kMinor = 2;
constexpr DWORD kBuild = 9200;
}  // namespace

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = info->dwOSVersionInfoSize;
  // The caller's size tells which structure it passed, and so how many bytes may be written.
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // This also clears the size field, hence its rewrite below.
  std::memset(info, 0, size);
  info->dwOSVersionInfoSize = size;
  info->dwMajorVersion = kMajor;
  info->dwMinorVersion = kMinor;
  info->dwBuildNumber = kBuild;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  if (size == sizeof(OSVERSIONINFOEXW))
    reinterpret_cast<LPOSVERSIONINFOEXW>(info)->wProductType = VER_NT_WORKSTATION;
  return TRUE;
}

// Gives 0x23F00206: build 0x23F0, minor 2, major 6.
DWORD GetVersion() { return kMajor | (kMinor << 8) | (kBuild << 16); }
