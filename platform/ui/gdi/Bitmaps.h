// Bitmaps: device-independent sections, stretching and transparent blits, DIB bits, and loading
// bitmaps and icons from files (BMP, ICO) and from module resources.
//
// Every bitmap is held as 32-bit pixels; a DIB section also keeps its bits in the layout it was
// created with (24 or 32 bits, top-down or bottom-up), shared with the image both ways.
#pragma once

#include "platform/ui/gdi/Gdi.h"

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
#pragma pack(pop)

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // positive: bottom-up rows; negative: top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
typedef BITMAPINFOHEADER* LPBITMAPINFOHEADER;

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
typedef BITMAPINFO* LPBITMAPINFO;

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;  // a DIB section's bits, else null
};
typedef BITMAP* LPBITMAP;

#define BI_RGB 0u
#define BI_BITFIELDS 3u
#define DIB_RGB_COLORS 0u

// SetStretchBltMode
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// LoadImage, CopyImage
#define IMAGE_BITMAP 0u
#define IMAGE_ICON 1u
#define IMAGE_CURSOR 2u
#define LR_DEFAULTCOLOR 0x0000u
#define LR_MONOCHROME 0x0001u
#define LR_COPYRETURNORG 0x0004u
#define LR_COPYDELETEORG 0x0008u
#define LR_LOADFROMFILE 0x0010u
#define LR_LOADTRANSPARENT 0x0020u
#define LR_DEFAULTSIZE 0x0040u
#define LR_VGACOLOR 0x0080u
#define LR_LOADMAP3DCOLORS 0x1000u
#define LR_CREATEDIBSECTION 0x2000u
#define LR_SHARED 0x8000u

// GetGuiResources
#define GR_GDIOBJECTS 0u
#define GR_USEROBJECTS 1u

// A 32-bit (BI_RGB or BI_BITFIELDS) or 24-bit section; ppvBits receives its bits. Other depths,
// a zero or too large size answer null with ERROR_INVALID_PARAMETER.
PLATFORM_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** ppvBits, HANDLE section,
                                      DWORD offset);
// 1 bit (rows of whole 16-bit words: a set bit is white) or 32 bits (BGRA); bits may be null.
PLATFORM_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// The rows start .. start + lines of the bitmap in the layout the header asks (24 or 32 bits; the
// header's height sign chooses bottom-up or top-down); answers the rows copied. With null bits and
// biBitCount 0 the header is filled in with the bitmap's size and depth.
PLATFORM_API int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage);

PLATFORM_API int SetStretchBltMode(HDC hdc, int mode);
PLATFORM_API int GetStretchBltMode(HDC hdc);
PLATFORM_API BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old);
// SRCCOPY stretching (other operations as BitBlt's, unscaled). HALFTONE averages the source area
// under each destination pixel; the other modes take the nearest source pixel. A negative width
// or height mirrors.
PLATFORM_API BOOL StretchBlt(HDC hdc, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                             DWORD rop);
// Copies, stretched by nearest pixel, every source pixel whose colour is not the key.
PLATFORM_API BOOL TransparentBlt(HDC hdc, int x, int y, int width, int height, HDC source, int sx, int sy, int sw,
                                 int sh, UINT transparent);

// Bitmaps and icons from a file (LR_LOADFROMFILE: name is the path) or from the resource table of
// a module. cx/cy 0: an icon's first size, a bitmap's own (LR_DEFAULTSIZE: SM_CXICON for icons);
// other sizes scale. Failure answers null with the last error set (ERROR_FILE_NOT_FOUND,
// ERROR_INVALID_DATA for a malformed file, ERROR_RESOURCE_NAME_NOT_FOUND).
PLATFORM_API HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
// A scaled copy (0: the same size); LR_COPYDELETEORG deletes the original.
PLATFORM_API HANDLE CopyImage(HANDLE image, UINT type, int cx, int cy, UINT flags);
PLATFORM_API HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
#define LoadImage LoadImageW
#define LoadBitmap LoadBitmapW

// GR_GDIOBJECTS: the live GDI objects of the process (bitmaps, brushes, pens, fonts, contexts; an
// image list holds two); GR_USEROBJECTS: its live windows and icons.
PLATFORM_API DWORD GetGuiResources(HANDLE process, DWORD flags);
