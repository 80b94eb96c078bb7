// The virtual screen of the window system: one monitor of 1024 x 768 pixels at (0, 0) whose work
// area is the whole monitor (while the presenter shows the windows on a display: the display's
// size and work area), the system metrics of that screen, and the monitor functions.
#pragma once

#include "platform/win32/BaseTypes.h"
#include "platform/win32/WinTypes.h"
#include "platform/win32/WindowTypes.h"

struct HMONITOR__;
typedef HMONITOR__* HMONITOR;

// GetSystemMetrics
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_MOUSEPRESENT 19
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_SWAPBUTTON 23
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXICONSPACING 38
#define SM_CYICONSPACING 39
#define SM_CMOUSEBUTTONS 43
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CYSMCAPTION 51
#define SM_CXMAXTRACK 59
#define SM_CYMAXTRACK 60
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_CXDRAG 68
#define SM_CYDRAG 69
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
#define SM_SAMEDISPLAYFORMAT 81
#define SM_CXFOCUSBORDER 83
#define SM_CYFOCUSBORDER 84
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME

// MonitorFromPoint, MonitorFromRect, MonitorFromWindow
#define MONITOR_DEFAULTTONULL 0x00000000u
#define MONITOR_DEFAULTTOPRIMARY 0x00000001u
#define MONITOR_DEFAULTTONEAREST 0x00000002u
#define MONITORINFOF_PRIMARY 0x00000001u
#define CCHDEVICENAME 32

struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
typedef MONITORINFO* LPMONITORINFO;

struct MONITORINFOEXW : MONITORINFO {
  WCHAR szDevice[CCHDEVICENAME];
};
typedef MONITORINFOEXW* LPMONITORINFOEXW;

// SystemParametersInfo
#define SPI_GETWORKAREA 0x0030u
#define SPI_GETWHEELSCROLLLINES 0x0068u

// The metric in pixels (0 for an unknown index). Sizes are those of Windows at 96 dpi with the
// classic frame: border 1, 3-D edge 2, dialog frame 3, sizing frame 4, caption and menu bar 19,
// scroll bars 17, icons 32 and small icons 16, the double-click square 4.
PLATFORM_API int GetSystemMetrics(int index);

// The one monitor when the point, rectangle or window lies on it; otherwise the monitor for
// MONITOR_DEFAULTTOPRIMARY and MONITOR_DEFAULTTONEAREST, null for MONITOR_DEFAULTTONULL.
PLATFORM_API HMONITOR MonitorFromPoint(POINT point, DWORD flags);
PLATFORM_API HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags);
PLATFORM_API HMONITOR MonitorFromWindow(HWND hWnd, DWORD flags);
// cbSize must be that of MONITORINFO or MONITORINFOEXW (device name "\\.\DISPLAY1").
PLATFORM_API BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);
inline BOOL GetMonitorInfo(HMONITOR monitor, LPMONITORINFO info) { return GetMonitorInfoW(monitor, info); }

// SPI_GETWHEELSCROLLLINES (pvParam: a UINT, 3 lines), SPI_GETWORKAREA (pvParam: a RECT) and
// SPI_GETNONCLIENTMETRICS (pvParam: a NONCLIENTMETRICSW
// with its cbSize set); other actions fail with ERROR_INVALID_PARAMETER.
PLATFORM_API BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);
inline BOOL SystemParametersInfo(UINT action, UINT uiParam, PVOID pvParam, UINT winIni) {
  return SystemParametersInfoW(action, uiParam, pvParam, winIni);
}

namespace platform::ui {

// The presenter's: the monitor becomes the display's size, its work area the one given (cut to
// the monitor; all of it when they do not meet). ResetScreen gives back the virtual screen.
PLATFORM_API void SetScreenFromDisplay(int width, int height, RECT work);
PLATFORM_API void ResetScreen();
// For tests: a second monitor (not the primary one) beside the first, with its work area; the
// monitor functions answer it, the screen metrics stay the first monitor's. ResetScreen removes it.
PLATFORM_API void SetTestSecondMonitor(RECT monitor, RECT work);

}  // namespace platform::ui
