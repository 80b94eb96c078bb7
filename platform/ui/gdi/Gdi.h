// Device contexts, GDI objects and drawing.
//
// Every top-level window draws into one backing image of its own (a Cairo ARGB32 image surface
// the size of the window), its children included; the virtual screen composes the visible
// top-level windows in z-order. A window's device context has its origin at the client area
// (GetDC, BeginPaint) or at the window's corner (GetWindowDC) and is clipped to the part of the
// window that can be seen as the context is obtained: within every parent's client area, less the
// visible children for WS_CLIPCHILDREN (client contexts only: a window context's clipping is the
// whole window, children included) and the visible siblings above for WS_CLIPSIBLINGS (also
// those of the parents), nothing while the window is hidden or under LockWindowUpdate. Each
// GetDC answers a context of its own (CS_OWNDC and CS_CLASSDC keep none).
//
// Drawing is exact: rectangles and lines are not antialiased, so a pixel is either drawn or not.
// Coordinates are logical ones: device coordinates less the viewport origin (no other mapping).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/SysColors.h"
#include "platform/win32/BaseTypes.h"
#include "platform/win32/WinTypes.h"
#include "platform/win32/WindowTypes.h"
#include "platform/ui/gdi/Text.h"

typedef HANDLE HGDIOBJ;
struct HPEN__;
typedef HPEN__* HPEN;
struct HBITMAP__;
typedef HBITMAP__* HBITMAP;
struct HFONT__;
typedef HFONT__* HFONT;
struct HRGN__;
typedef HRGN__* HRGN;

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

// GetStockObject
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8

// GetObjectType
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10

// Pen styles
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6

// Region kinds answered by the clipping functions
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR

// Raster operations of PatBlt and BitBlt
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define PATCOPY 0x00F00021u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// DrawEdge
#define BDR_RAISEDOUTER 0x0001u
#define BDR_SUNKENOUTER 0x0002u
#define BDR_RAISEDINNER 0x0004u
#define BDR_SUNKENINNER 0x0008u
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001u
#define BF_TOP 0x0002u
#define BF_RIGHT 0x0004u
#define BF_BOTTOM 0x0008u
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800u
#define BF_SOFT 0x1000u
#define BF_ADJUST 0x2000u
#define BF_FLAT 0x4000u
#define BF_MONO 0x8000u

// Background modes
#define TRANSPARENT 1
#define OPAQUE 2

// GetDeviceCaps
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90

#define CLR_INVALID 0xFFFFFFFFu

// ---- painting ----

// Sends WM_NCPAINT when the frame is invalid, takes the update region (the window counts as
// painted from here on), and answers a context clipped to that region; with erase asked it sends
// WM_ERASEBKGND first, and fErase stays set when that answers 0. rcPaint is the region's bounding
// rectangle.
PLATFORM_API HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT paint);
PLATFORM_API BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* paint);

// ---- device contexts ----

// The client area's context (null or the desktop window: the screen's, which draws nowhere).
PLATFORM_API HDC GetDC(HWND hWnd);
// The whole window's context, frame included.
PLATFORM_API HDC GetWindowDC(HWND hWnd);
// Answers 1 when the context was one of the window's.
PLATFORM_API int ReleaseDC(HWND hWnd, HDC hdc);
// A memory context; its image is a 1 x 1 bitmap until another is selected. The bitmaps made for
// it have the screen's format (32 bits), whatever is selected.
PLATFORM_API HDC CreateCompatibleDC(HDC hdc);
PLATFORM_API BOOL DeleteDC(HDC hdc);
// Saves pen, brush, font, colours, position, viewport origin and clipping; answers the new level.
PLATFORM_API int SaveDC(HDC hdc);
// A positive level restores that one (and drops those above), a negative one counts back.
PLATFORM_API BOOL RestoreDC(HDC hdc, int savedDC);
PLATFORM_API int GetDeviceCaps(HDC hdc, int index);

// Clipping (logical coordinates); the answer is the kind of region left.
PLATFORM_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API int GetClipBox(HDC hdc, LPRECT rect);
PLATFORM_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old);
PLATFORM_API BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
PLATFORM_API BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin);

// ---- objects ----

PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
// A brush of the top-left 8 x 8 pixels of a bitmap (a monochrome CreateBitmap one: white in the
// background colour, black in the text colour of the DC it paints in). PatBlt (PATCOPY,
// PATINVERT) and FillRect tile it from the DC's origin.
PLATFORM_API HBRUSH CreatePatternBrush(HBITMAP bitmap);
// The brush of a system colour; it belongs to the system and is never deleted.
PLATFORM_API HBRUSH GetSysColorBrush(int index);
PLATFORM_API HGDIOBJ GetStockObject(int index);
// PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT (width 1: the dash patterns; wider ones
// draw solid, as on Windows), PS_NULL and PS_INSIDEFRAME.
PLATFORM_API HPEN CreatePen(int style, int width, COLORREF color);
PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// Answers the object of the same kind selected before; null on failure (a bitmap selected into
// another context, a bitmap into a window's context).
PLATFORM_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
PLATFORM_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
// Refuses (FALSE) an object selected into a context. Stock objects and system colour brushes are
// kept and the answer is TRUE: deleting them is harmless, as on Windows.
PLATFORM_API BOOL DeleteObject(HGDIOBJ object);
// OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP, OBJ_DC, OBJ_MEMDC; 0 for what is not a GDI object.
PLATFORM_API DWORD GetObjectType(HGDIOBJ object);

PLATFORM_API COLORREF SetBkColor(HDC hdc, COLORREF color);
PLATFORM_API COLORREF GetBkColor(HDC hdc);
PLATFORM_API COLORREF SetTextColor(HDC hdc, COLORREF color);
PLATFORM_API COLORREF GetTextColor(HDC hdc);
PLATFORM_API int SetBkMode(HDC hdc, int mode);
PLATFORM_API int GetBkMode(HDC hdc);

// ---- drawing ----

// The brush may be a COLOR_* index plus 1 in place of a brush.
PLATFORM_API int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
PLATFORM_API int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
// Outline with the pen (on the rectangle's inner edge), inside with the brush; with the null pen
// the filled area is one pixel narrower and lower, as on Windows.
PLATFORM_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old);
// A line from the current position up to, not including, the point, which becomes the position.
PLATFORM_API BOOL LineTo(HDC hdc, int x, int y);
PLATFORM_API BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags);
// Inverts every other pixel of the rectangle's 1-pixel border, so a second call takes it away.
PLATFORM_API BOOL DrawFocusRect(HDC hdc, const RECT* rect);
PLATFORM_API BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
// SRCCOPY copies the source's pixels (the source's clipping does not apply); SRCAND, SRCPAINT,
// SRCINVERT, SRCERASE and NOTSRCCOPY combine them with the destination's; others are PatBlt's.
PLATFORM_API BOOL BitBlt(HDC hdc, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
// Answers the colour set, or CLR_INVALID outside the clipping.
PLATFORM_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
// CLR_INVALID outside the clipping.
PLATFORM_API COLORREF GetPixel(HDC hdc, int x, int y);

namespace platform::ui {

// A window's pixels as they were last painted, its children included: width x height pixels,
// row by row, each 0xAARRGGBB (alpha 0 where nothing was drawn).
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  // The colour at a point (0 outside the image).
  COLORREF Pixel(int x, int y) const;
};

// The window rectangle of any window (a child is cut from its top-level window's image).
PLATFORM_API Capture CaptureWindow(HWND hwnd);
// The virtual screen: the visible top-level windows in z-order over the desktop colour.
PLATFORM_API Capture CaptureScreen();
// The pixels of a bitmap (CreateCompatibleBitmap).
PLATFORM_API Capture CaptureBitmap(HBITMAP bitmap);
// Writes a capture as PNG; false when the file cannot be written.
PLATFORM_API bool SaveCapturePng(const Capture& capture, const std::string& path);
PLATFORM_API bool SaveCapturePng(HWND hwnd, const std::string& path);
// Reads a PNG written by SaveCapturePng; an empty capture when it cannot be read.
PLATFORM_API Capture LoadPng(const std::string& path);

// The presenter's view of the backing images: each drawing call adds the rectangle it touched (in
// its top-level window's coordinates) to that window's damage list and sets the event, when one
// is given (null: none). A list nobody takes is merged into its bounds past 64 rectangles.
PLATFORM_API void SetDamageEvent(HANDLE event);
// The same for a function (the presenter's wake-up, which must not block); null: none.
PLATFORM_API void SetDamageNotify(void (*notify)());
// Takes the damage list of a top-level window.
PLATFORM_API std::vector<RECT> TakeDamage(HWND topLevel);

}  // namespace platform::ui

#include "platform/ui/gdi/Bitmaps.h"
#include "platform/ui/gdi/Icons.h"
#include "platform/ui/gdi/ImageList.h"
