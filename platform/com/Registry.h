// The registry: a hierarchical store of keys and typed values kept in one text file.
//
// Location: the file named by the environment variable VALVEPOS_REGISTRY (read on every call, so
// a process can switch files), else "$XDG_DATA_HOME/valvepos/registry.txt" (XDG_DATA_HOME
// defaults to "~/.local/share"). Every change is written at once: to a temporary file beside it,
// then renamed over it, under an exclusive lock on "<file>.lock" that also guards readers
// (shared lock) against writers of other processes. A file changed by another process is read
// again before the next call.
//
// The four roots are separate trees (HKEY_CLASSES_ROOT is not merged from the other two).
// Key and value names compare without regard to case and keep the case they were created with.
// Subkeys enumerate in name order (case-insensitive), values in the order they were first set.
// Key names may not contain control characters, and keys lie at most 512 levels below their root
// (both ERROR_INVALID_PARAMETER). A key line of the file that breaks either is skipped.
//
// Text values (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) are wide text in memory: their byte counts
// are counted in sizeof(WCHAR) units, like the code that calls these functions computes them.
// A text value is stored without its terminating null and read back with exactly one.
// Results are Win32 error codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA, ...).
// A key opened with KEY_READ cannot be written (ERROR_ACCESS_DENIED), as on Windows.
#pragma once

#include <string>

#include "platform/win32/WinTypes.h"

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;
typedef LONG LSTATUS;
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x20019u
#define KEY_EXECUTE 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu
#define DELETE 0x00010000u

#define REG_OPTION_NON_VOLATILE 0x0u
#define REG_OPTION_VOLATILE 0x1u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

STDAPI_(LSTATUS) RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
STDAPI_(LSTATUS) RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                                 REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                 LPDWORD lpdwDisposition);
STDAPI_(LSTATUS) RegCloseKey(HKEY hKey);
STDAPI_(LSTATUS) RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                                  LPDWORD lpcbData);
STDAPI_(LSTATUS) RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                                DWORD cbData);
// Deletes a key without subkeys (a key with subkeys: ERROR_ACCESS_DENIED).
STDAPI_(LSTATUS) RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// Deletes a key with all its subkeys and values; a null or empty subkey empties the key itself.
STDAPI_(LSTATUS) RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
STDAPI_(LSTATUS) RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// lpcchName: in, the buffer size in characters; out, the name's length without the null.
STDAPI_(LSTATUS) RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                               LPWSTR lpClass, LPDWORD lpcchClass, FILETIME* lpftLastWriteTime);
STDAPI_(LSTATUS) RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                               LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
STDAPI_(LSTATUS) RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                  LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                  LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                  LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime);

#define RegOpenKeyEx RegOpenKeyExW
#define RegCreateKeyEx RegCreateKeyExW
#define RegQueryValueEx RegQueryValueExW
#define RegSetValueEx RegSetValueExW
#define RegDeleteKey RegDeleteKeyW
#define RegDeleteTree RegDeleteTreeW
#define RegDeleteValue RegDeleteValueW
#define RegEnumKeyEx RegEnumKeyExW
#define RegEnumValue RegEnumValueW
#define RegQueryInfoKey RegQueryInfoKeyW

namespace platform {

// The file the registry functions use now.
PLATFORM_API std::string RegistryFilePath();

// Groups registry calls of the constructing thread into one change: the file is read once, kept
// locked against other processes and other threads, and written once when the outermost group
// ends. Used by the registrar so that a script is applied as a whole.
class PLATFORM_API RegistryBatch {
 public:
  RegistryBatch();
  ~RegistryBatch();
  RegistryBatch(const RegistryBatch&) = delete;
  RegistryBatch& operator=(const RegistryBatch&) = delete;
  // The result of writing the file so far (ERROR_SUCCESS, or ERROR_CANTWRITE).
  static LONG LastWriteResult();
};

// Convenience readers over the functions above: a REG_SZ / REG_EXPAND_SZ value of a subkey
// (null or empty value name: the default value). False when the key or value is missing or has
// another type.
PLATFORM_API bool RegistryReadString(HKEY root, const std::wstring& subKey, const wchar_t* valueName,
                                     std::wstring* out);
PLATFORM_API bool RegistryKeyExists(HKEY root, const std::wstring& subKey);

}  // namespace platform
