// Fonts and text. Every face the system's code asks for is drawn with Liberation Sans (regular or
// bold, DejaVu Sans for glyphs it lacks) from a font set-up of the layer's own, at 96 dpi, so that
// text extents and pixels are the same on every machine whatever fonts the machine has.
//
// A font's height follows Windows: a negative lfHeight is the character (em) height in pixels, a
// positive one the cell height (ascent plus descent), 0 the default (the 11-pixel GUI font).
#pragma once

#include <string>

#include "platform/ui/StockFonts.h"
#include "platform/win32/BaseTypes.h"
#include "platform/win32/WinTypes.h"
#include "platform/win32/WindowTypes.h"

#define LF_FACESIZE 32

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900

#define DEFAULT_CHARSET 1
#define ANSI_CHARSET 0
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DEFAULT_PITCH 0
#define FF_DONTCARE 0
#define FF_SWISS 0x20

struct LOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;  // tenths of a degree: 900 runs up, 2700 down
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONTW* LPLOGFONTW;
typedef LOGFONTW LOGFONT;

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
typedef TEXTMETRICW* LPTEXTMETRICW;
typedef TEXTMETRICW TEXTMETRIC;

struct NONCLIENTMETRICSW {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTW lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTW lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTW lfMenuFont;
  LOGFONTW lfStatusFont;
  LOGFONTW lfMessageFont;
  int iPaddedBorderWidth;
};
typedef NONCLIENTMETRICSW NONCLIENTMETRICS;

#define SPI_GETNONCLIENTMETRICS 0x0029u

// ExtTextOut
#define ETO_OPAQUE 0x0002u
#define ETO_CLIPPED 0x0004u

// DrawText
#define DT_TOP 0x0000u
#define DT_LEFT 0x0000u
#define DT_CENTER 0x0001u
#define DT_RIGHT 0x0002u
#define DT_VCENTER 0x0004u
#define DT_BOTTOM 0x0008u
#define DT_WORDBREAK 0x0010u
#define DT_SINGLELINE 0x0020u
#define DT_EXPANDTABS 0x0040u
#define DT_NOCLIP 0x0100u
#define DT_CALCRECT 0x0400u
#define DT_NOPREFIX 0x0800u
#define DT_END_ELLIPSIS 0x8000u

typedef HANDLE HGDIOBJ;
struct HFONT__;
typedef HFONT__* HFONT;

PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW* font);
PLATFORM_API HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                               DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                               DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
inline HFONT CreateFontIndirect(const LOGFONTW* font) { return CreateFontIndirectW(font); }
// A font (OBJ_FONT): copies at most size bytes of its LOGFONTW and answers how many were copied.
// A bitmap: fills a BITMAP (0 when size is smaller). A null buffer answers the structure's size;
// anything else answers 0.
PLATFORM_API int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
inline int GetObject(HGDIOBJ object, int size, LPVOID buffer) { return GetObjectW(object, size, buffer); }

// Extents in the context's font: the width of the string and the font's height.
PLATFORM_API BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size);
inline BOOL GetTextExtentPoint32(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  return GetTextExtentPoint32W(hdc, text, count, size);
}
PLATFORM_API BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW metrics);
inline BOOL GetTextMetrics(HDC hdc, LPTEXTMETRICW metrics) { return GetTextMetricsW(hdc, metrics); }
// Copies the face name the font was asked with; answers the characters copied, the terminator
// included (without a buffer: the length the name needs).
PLATFORM_API int GetTextFaceW(HDC hdc, int count, LPWSTR face);
// Draws at the point (the cell's top-left corner), the background filled first in OPAQUE mode.
PLATFORM_API BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count);
inline BOOL TextOut(HDC hdc, int x, int y, LPCWSTR text, int count) { return TextOutW(hdc, x, y, text, count); }
// ETO_OPAQUE fills the rectangle with the background colour; ETO_CLIPPED keeps the text within it.
// dx (the widths of each character) is not supported and must be null.
PLATFORM_API BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                              const INT* dx);
inline BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                       const INT* dx) {
  return ExtTextOutW(hdc, x, y, options, rect, text, count, dx);
}
// Answers the height of the text drawn (with DT_CALCRECT: measured, the rectangle set to the
// text's size, nothing drawn); 0 on failure. count -1: a terminated string.
PLATFORM_API int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format);
inline int DrawText(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  return DrawTextW(hdc, text, count, rect, format);
}
// The dialog base units of SYSTEM_FONT: width in the low word, height in the high word.
PLATFORM_API LONG GetDialogBaseUnits();
// number * numerator / denominator rounded half away from zero; -1 for a zero denominator or an
// answer beyond 32 bits.
PLATFORM_API int MulDiv(int number, int numerator, int denominator);

namespace platform::ui {

// The dialog base units of a font, as Windows computes them for a dialog: width = (the extent of
// "A".."Z""a".."z" / 26 + 1) / 2, height = tmHeight. Null font: SYSTEM_FONT.
PLATFORM_API SIZE DialogBaseUnits(HFONT font);

// Starts the text engine when it has not started: empty when it runs, else why it refused to
// start (a pinned font file is missing or unreadable; it never falls back to another font). A
// refused engine measures every text as empty and draws none; the reason is also written to
// standard error once.
PLATFORM_API std::string TextEngineStartError();

namespace test {

// Looks for the pinned font files under another folder instead of /usr/share/fonts/truetype;
// only before the engine has started (false after).
PLATFORM_API bool SetFontFolder(const std::string& folder);

enum class TextMetricsMode {
  Fonts,      // the pinned fonts
  FixedGrid,  // every character 6 pixels wide, every line 13 pixels high
};
// For tests whose examples give widths in pixels; applies to the whole process.
PLATFORM_API void SetTextMetricsMode(TextMetricsMode mode);
PLATFORM_API TextMetricsMode GetTextMetricsMode();

}  // namespace test
}  // namespace platform::ui
