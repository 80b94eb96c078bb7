// Module resources. A module (shared library or executable) that has resources exports one C
// function, PlatformModuleResources, answering its table; the resource calls find it through the
// module handle, also for a module loaded with LOAD_LIBRARY_AS_DATAFILE.
//
// The data of an entry, by type:
//   RT_BITMAP      a PlatformImage (pixels 0xAARRGGBB; alpha 0 is transparent, 255 opaque);
//   RT_GROUP_ICON  a PlatformIconGroup: the sizes of one icon (RT_ICON entries are not needed);
//   RT_STRING      one entry per string, named by the string's id: a null-terminated wide text
//                  (size: its bytes without the terminator);
//   RT_DIALOG      the dialog template record of the dialog layer;
//   anything else  bytes.
#pragma once

#include <cstdint>

#include "platform/win32/WinTypes.h"
#include "platform/win32/WindowTypes.h"

typedef HANDLE HGLOBAL;
struct HRSRC__;
typedef HRSRC__* HRSRC;

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

extern "C" {

struct PlatformImage {
  int width;
  int height;
  const uint32_t* pixels;  // width x height, row by row from the top
};

struct PlatformIconGroup {
  int count;
  const PlatformImage* images;  // the first one is the icon's default size
};

struct PlatformResource {
  const wchar_t* type;  // RT_* (MAKEINTRESOURCEW) or a name
  const wchar_t* name;  // MAKEINTRESOURCEW(id) or a name (matched without regard to case)
  const void* data;
  DWORD size;
};

struct PlatformResourceTable {
  int count;
  const PlatformResource* entries;
};

// What a module exports; the table lives as long as the module.
typedef const PlatformResourceTable* (*PlatformModuleResourcesProc)();

}  // extern "C"

// A null module is the executable. Names and types are MAKEINTRESOURCEW ids or texts ("#12" is
// id 12). Failure answers null with ERROR_RESOURCE_TYPE_NOT_FOUND / _NAME_NOT_FOUND.
PLATFORM_API HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
PLATFORM_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
PLATFORM_API LPVOID LockResource(HGLOBAL data);
PLATFORM_API DWORD SizeofResource(HMODULE module, HRSRC resource);
PLATFORM_API BOOL FreeResource(HGLOBAL data);
// Copies string id into the buffer (at most max - 1 characters and a terminator) and answers the
// characters copied; max 0 stores a pointer to the read-only text in the buffer and answers its
// length. A missing string answers 0 (and an empty buffer).
PLATFORM_API int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int max);
#define FindResource FindResourceW
#define LoadString LoadStringW

namespace platform::ui {
// The resource of a module, or null (with the last error set).
PLATFORM_API const PlatformResource* FindModuleResource(HMODULE module, LPCWSTR name, LPCWSTR type);
}  // namespace platform::ui
