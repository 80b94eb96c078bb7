// Icons: made from a colour bitmap and a mask, or loaded (LoadImageW, LoadIconW), and drawn as
// Windows draws them: by the alpha channel where the icon has one, else through the mask (AND
// with the mask, then XOR with the colour image).
#pragma once

#include "platform/ui/gdi/Bitmaps.h"

struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};
typedef ICONINFO* PICONINFO;

#define DI_MASK 0x0001u
#define DI_IMAGE 0x0002u
#define DI_NORMAL 0x0003u
#define DI_COMPAT 0x0004u
#define DI_DEFAULTSIZE 0x0008u
#define DI_NOMIRROR 0x0010u

// Stock icons (LoadIconW with a null instance).
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK

// The mask: a set (white) pixel is transparent. The colour bitmap's alpha counts when it is a
// 32-bit DIB section with any alpha other than 0. A null colour bitmap takes a mask twice as high
// (AND mask above, XOR image below).
PLATFORM_API HICON CreateIconIndirect(PICONINFO info);
// New colour bitmap and mask; the caller deletes both.
PLATFORM_API BOOL GetIconInfo(HICON icon, PICONINFO info);
// cx/cy 0: the icon's size (DI_DEFAULTSIZE: SM_CXICON); other sizes scale.
PLATFORM_API BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flickerFree, UINT flags);
// At the default icon size (SM_CXICON x SM_CYICON), as DrawIconEx with DI_DEFAULTSIZE.
PLATFORM_API BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
PLATFORM_API BOOL DestroyIcon(HICON icon);
// A module's icon at SM_CXICON; with a null instance the stock icons IDI_*.
PLATFORM_API HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
#define LoadIcon LoadIconW
