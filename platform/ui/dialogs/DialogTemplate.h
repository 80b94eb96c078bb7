// Dialog templates as in-code records (a module keeps them in its resource table under
// RT_DIALOG), and their dialog units: positions and sizes are in dialog units of the template's
// font, x in quarters of the font's average character width, y in eighths of its height.
#pragma once

#include "platform/ui/Resources.h"
#include "platform/ui/gdi/Gdi.h"

// Dialog styles
#define DS_ABSALIGN 0x01u
#define DS_SYSMODAL 0x02u
#define DS_3DLOOK 0x04u
#define DS_FIXEDSYS 0x08u
#define DS_NOFAILCREATE 0x10u
#define DS_LOCALEDIT 0x20u
#define DS_SETFONT 0x40u
#define DS_MODALFRAME 0x80u
#define DS_NOIDLEMSG 0x100u
#define DS_SETFOREGROUND 0x200u
#define DS_CONTROL 0x400u
#define DS_CENTER 0x800u
#define DS_CENTERMOUSE 0x1000u
#define DS_CONTEXTHELP 0x2000u
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

extern "C" {

// One control of a template.
struct DialogItemTemplate {
  const wchar_t* className;  // "BUTTON", "STATIC", ... or any registered class
  WORD id;
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;  // dialog units
  const wchar_t* text;
};

// A dialog: its window, the font (face and point size count with DS_SETFONT) and its items in
// tab order. The size is the client area's.
struct DialogTemplate {
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;  // dialog units
  const wchar_t* face;
  WORD pointSize;
  WORD weight;  // 0: FW_NORMAL
  BYTE italic;
  const wchar_t* caption;
  int itemCount;
  const DialogItemTemplate* items;
};

}  // extern "C"

namespace platform::ui {

// The font a template asks for (DS_SETFONT: its face at its point size at 96 dpi); null without
// DS_SETFONT, where the dialog uses SYSTEM_FONT. The caller deletes it.
PLATFORM_API HFONT CreateTemplateFont(const DialogTemplate& dialogTemplate);
// The base units of a font (null: SYSTEM_FONT, as GetDialogBaseUnits answers them).
PLATFORM_API SIZE BaseUnitsOf(HFONT font);
// Dialog units to pixels: x * width / 4 and y * height / 8, each rounded half away from zero
// (MulDiv), as MapDialogRect converts.
PLATFORM_API RECT DialogUnitsToPixels(const RECT& units, SIZE baseUnits);
// The client size in pixels of a dialog made from the template.
PLATFORM_API SIZE TemplateClientSize(const DialogTemplate& dialogTemplate);
// A module's RT_DIALOG resource; null (with the last error set) when it has none of that name.
PLATFORM_API const DialogTemplate* FindDialogTemplate(HMODULE module, LPCWSTR name);

}  // namespace platform::ui
