// Code-page conversion between narrow and wide text. The ANSI and OEM code pages are UTF-8 here.
#pragma once

#include "platform/win32/WinTypes.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

typedef const char* LPCCH;
typedef const wchar_t* LPCWCH;

// Code pages: CP_ACP, CP_OEMCP, CP_MACCP, CP_THREAD_ACP and CP_UTF8 (all UTF-8), 1252 (Western),
// 28591 (ISO 8859-1) and 20127 (US-ASCII). A length of -1 means "up to and including the
// terminator". Invalid UTF-8 becomes U+FFFD unless MB_ERR_INVALID_CHARS is given, which fails the
// call. Returns the number of characters written (or needed, when the output size is 0), 0 on
// failure.
STDAPI_(int) MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                 LPWSTR lpWideCharStr, int cchWideChar);
// For the UTF-8 code pages lpDefaultChar and lpUsedDefaultChar must be null (as on Windows); a lone
// surrogate becomes U+FFFD, or fails with WC_ERR_INVALID_CHARS. For the single-byte code pages a
// character outside the page becomes the default character ("?" unless given) and sets
// *lpUsedDefaultChar.
STDAPI_(int) WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                 LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar);

STDAPI_(UINT) GetACP();
STDAPI_(UINT) GetOEMCP();
