// Modules: shared libraries loaded by their Windows-style names, their handles and file names.
//
// A module handle (HMODULE / HINSTANCE) is the address at which the module's image is mapped, as
// on Windows: the same value whether it came from LoadLibrary, GetModuleHandle or ThisModule().
//
// Library names. Code names libraries as on Windows ("dtmPellium_01.dll", "C:\dir\x.dll",
// ".\XML\x.dll"). A name is turned into shared-library file names like this:
//   - "\" and "/" both separate folders; a name with a folder that names an existing file as it
//     stands is used;
//   - a file name ending in ".dll" (any case) is looked for as "lib<stem>.so", then "<stem>.so";
//     a name ending in ".so" is looked for as it stands; a name without an extension as
//     "lib<name>.so", "<name>.so" and "<name>"; so "dtmPellium_01.dll" -> "libdtmPellium_01.so";
//   - inside a folder the file name matches without regard to case when no file of the exact
//     spelling exists (Windows file names are case-insensitive);
//   - a name with a folder is looked for only there (a relative folder is taken from the current
//     directory); a bare name is looked for in the executable's folder, then in the system
//     folder (GetSystemDirectory), then by the dynamic linker's own search (LD_LIBRARY_PATH ...).
//     The current directory is not searched for a bare name, so that whoever can write there
//     cannot plant a library: the order of Windows' safe search (LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)
//     rather than the standard one, which also looks in the current directory.
//
// Failures set the thread's last error (ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND,
// ERROR_INSUFFICIENT_BUFFER for a truncated file name, ERROR_INVALID_HANDLE).
//
// The system folder is the value of the environment variable VALVEPOS_SYSTEM_DIR when it is set,
// else the folder that holds the platform library itself (where the build puts every library).
#pragma once

#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"

// A procedure address; the type void (*)() converts to any function type without a warning.
typedef void (*FARPROC)();

#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020u

STDAPI_(HMODULE) LoadLibraryW(LPCWSTR lpLibFileName);
STDAPI_(HMODULE) LoadLibraryA(LPCSTR lpLibFileName);
// The flags are accepted; a data-file load maps the library like a normal load.
STDAPI_(HMODULE) LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
// Only exports of the module itself are found (not those of libraries it depends on).
STDAPI_(FARPROC) GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
STDAPI_(BOOL) FreeLibrary(HMODULE hLibModule);
// NULL: the executable. A name: a module already loaded whose file matches the name's mapping.
STDAPI_(HMODULE) GetModuleHandleW(LPCWSTR lpModuleName);
STDAPI_(HMODULE) GetModuleHandleA(LPCSTR lpModuleName);
// The module's full path ("/" separators). NULL: the executable. Answers the count of characters
// written without the terminating null; a buffer too small gets the truncated, null-terminated
// path and the answer nSize. An unknown handle answers 0.
STDAPI_(DWORD) GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
STDAPI_(DWORD) GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
// The system folder without a trailing separator. Answers its length, or the buffer size needed
// (including the terminating null) when uSize is too small.
STDAPI_(UINT) GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);

#define LoadLibrary LoadLibraryW
#define LoadLibraryEx LoadLibraryExW
#define GetModuleHandle GetModuleHandleW
#define GetModuleFileName GetModuleFileNameW
#define GetSystemDirectory GetSystemDirectoryW

namespace platform {
// The handle of the module whose image contains the address; null when none does.
PLATFORM_API HMODULE ModuleFromAddress(const void* address);
// The full path of a module (empty for an unknown handle); null: the executable.
PLATFORM_API std::wstring ModuleFileName(HMODULE module);
// The system folder as GetSystemDirectory answers it.
PLATFORM_API std::wstring SystemDirectory();
// The shared-library file names that a Windows-style file name maps to, in search order
// (file names only, without folder): "x.dll" -> {"libx.so", "x.so"}.
PLATFORM_API std::vector<std::wstring> SharedLibraryNames(const std::wstring& fileName);

// Each module (shared library or executable) that includes this header has its own copy of these
// two: hidden symbols are not shared between modules.
inline __attribute__((visibility("hidden"))) const char kThisModuleAnchor = 0;
// The handle of the module that calls this (ATL's __ImageBase / _AtlBaseModule.GetModuleInstance).
inline __attribute__((visibility("hidden"))) HMODULE ThisModule() { return ModuleFromAddress(&kThisModuleAnchor); }
}  // namespace platform
