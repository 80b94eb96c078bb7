// Resource tables of modules.
#include "platform/ui/Resources.h"

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

#include "platform/win32/Module.h"
#include "platform/win32/WinError.h"

namespace platform::ui {

namespace {

// A module without the export yields null, which the search below treats like a table without
// entries.
const PlatformResourceTable* TableOf(HMODULE module) {
  auto proc = reinterpret_cast<PlatformModuleResourcesProc>(GetProcAddress(module, "PlatformModuleResources"));
  return proc ? proc() : nullptr;
}

// "#12" is the id 12, as on Windows.
ULONG_PTR IdOf(LPCWSTR name) {
  // This test must come first, because an integer name is no pointer to read; null also leaves
  // here as 0, the answer for "not an id".
  if (IS_INTRESOURCE(name)) return reinterpret_cast<ULONG_PTR>(name);
  if (name[0] != L'#' || name[1] == 0) return 0;
  ULONG_PTR id = 0;
  for (const wchar_t* p = name + 1; *p; ++p) {
    // Testing id before the next digit is added keeps long digit strings from overflowing;
    // "#65536" passes the loop and is refused by the range check after it.
    if (*p < L'0' || *p > L'9' || id > 0xFFFF) return 0;
    id = id * 10 + static_cast<ULONG_PTR>(*p - L'0');
  }
  return id <= 0xFFFF ? id : 0;
}

bool SameName(LPCWSTR a, LPCWSTR b) {
  const ULONG_PTR ia = IdOf(a), ib = IdOf(b);
  // An id matches only an equal id, so "#12" finds MAKEINTRESOURCEW(12), while an id against a
  // text is a mismatch.
  if (ia || ib) return ia == ib && ia != 0;
  if (!a || !b) return false;
  for (; *a && *b; ++a, ++b)
    if (std::towupper(static_cast<wint_t>(*a)) != std::towupper(static_cast<wint_t>(*b))) return false;
  // Equal only when both texts end together: "ICON" against "ICONS" stops with 0 against 'S'.
  return *a == *b;
}

}  // namespace

const PlatformResource* FindModuleResource(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const PlatformResourceTable* table = TableOf(module);
  bool typeSeen = false;
  if (table) {
    for (int i = 0; i < table->count; ++i) {
      const PlatformResource& entry = table->entries[i];
      if (!SameName(entry.type, type)) continue;
      typeSeen = true;
      if (SameName(entry.name, name)) return &entry;
    }
  }
  SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

}  // namespace platform::ui

// The handle is the address of the table entry itself; LoadResource and SizeofResource cast it
// back.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  return reinterpret_cast<HRSRC>(const_cast<PlatformResource*>(platform::ui::FindModuleResource(module, name, type)));
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  if (!resource) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // No copy is made, so the pointer is good only as long as the module's table.
  return const_cast<void*>(reinterpret_cast<const PlatformResource*>(resource)->data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE, HRSRC resource) {
  return resource ? reinterpret_cast<const PlatformResource*>(resource)->size : 0;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int max) {
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const PlatformResource* entry = id <= 0xFFFF ? platform::ui::FindModuleResource(instance, MAKEINTRESOURCEW(id), RT_STRING) : nullptr;
  const auto* text = entry ? static_cast<const wchar_t*>(entry->data) : nullptr;
  const int length = text ? static_cast<int>(std::wcslen(text)) : 0;
  if (max == 0) {
    // The buffer receives a pointer to the text itself.
    *reinterpret_cast<const wchar_t**>(buffer) = text;
    return length;
  }
  if (max < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // One place is kept for the terminator: "abcde" with max 4 copies 3 characters. A missing string
  // has length 0, so the null text is not read.
  const int copied = std::min(length, max - 1);
  if (copied > 0) std::wmemcpy(buffer, text, static_cast<size_t>(copied));
  buffer[copied] = 0;
  return copied;
}
