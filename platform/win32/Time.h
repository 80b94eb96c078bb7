// Tick counts, system and local time, and Sleep, all read from the platform clock
// (platform/win32/VirtualClock.h).
#pragma once

#include "platform/win32/WinTypes.h"

// Milliseconds since the clock's start; the 32-bit form wraps after 49.7 days.
PLATFORM_API DWORD GetTickCount();
PLATFORM_API ULONGLONG GetTickCount64();

PLATFORM_API void GetSystemTime(LPSYSTEMTIME time);
PLATFORM_API void GetLocalTime(LPSYSTEMTIME time);
PLATFORM_API void GetSystemTimeAsFileTime(LPFILETIME time);
PLATFORM_API BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
PLATFORM_API BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
PLATFORM_API BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
PLATFORM_API BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);

// Sleep(0) yields; Sleep(INFINITE) never returns.
PLATFORM_API void Sleep(DWORD milliseconds);
PLATFORM_API DWORD SleepEx(DWORD milliseconds, BOOL alertable);

namespace platform {
// FILETIME (100 ns since 1601-01-01) for milliseconds since 1970-01-01, and back.
PLATFORM_API FILETIME FileTimeFromUnixMilliseconds(LONGLONG milliseconds);
PLATFORM_API LONGLONG UnixMillisecondsFromFileTime(const FILETIME& time);
}  // namespace platform
