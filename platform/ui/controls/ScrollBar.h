// The standard scroll bars of a window (WS_HSCROLL, WS_VSCROLL): their range, page and position
// (SetScrollInfo and its family), their place in the non-client area, their drawing, and the
// mouse on them, which sends WM_HSCROLL/WM_VSCROLL to the window. Also ScrollWindowEx, which
// moves the pixels and the children of a client area.
//
// A bar shows when its range exceeds its page and hides otherwise (SIF_DISABLENOSCROLL keeps it,
// disabled); showing or hiding one recalculates the client area (WM_NCCALCSIZE, WM_SIZE).
//
// The mouse: a button down on a bar (HTVSCROLL, HTHSCROLL) takes the capture. The arrows and the
// page areas send SB_LINE*/SB_PAGE* at once and again on a timer while the button is held over
// the part; the thumb sends SB_THUMBTRACK as it moves and SB_THUMBPOSITION where it is let go;
// every gesture ends with SB_ENDSCROLL. Windows runs such a gesture in a modal loop inside
// DefWindowProc; here it runs on the window's own messages under the capture (WM_MOUSEMOVE,
// WM_LBUTTONUP, WM_CAPTURECHANGED reaching DefWindowProc), so that a test can advance the
// virtual clock while the button is held. A window that takes those messages itself without
// handing them on ends nothing: the capture's loss (WM_CAPTURECHANGED) always ends the gesture.
#pragma once

#include "platform/win32/Windows.h"

#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3

#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

#define SIF_RANGE 0x0001u
#define SIF_PAGE 0x0002u
#define SIF_POS 0x0004u
#define SIF_DISABLENOSCROLL 0x0008u
#define SIF_TRACKPOS 0x0010u
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

#define ESB_ENABLE_BOTH 0x0000u
#define ESB_DISABLE_BOTH 0x0003u
#define ESB_DISABLE_LEFT 0x0001u
#define ESB_DISABLE_RIGHT 0x0002u
#define ESB_DISABLE_UP 0x0001u
#define ESB_DISABLE_DOWN 0x0002u
#define ESB_DISABLE_LTUP ESB_DISABLE_LEFT
#define ESB_DISABLE_RTDN ESB_DISABLE_RIGHT

#define SW_SCROLLCHILDREN 0x0001u
#define SW_INVALIDATE 0x0002u
#define SW_ERASE 0x0004u

typedef struct tagSCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;
typedef int* LPINT;

// The window bars (SB_HORZ, SB_VERT); SB_CTL (scroll-bar controls) is not made here and fails
// with ERROR_INVALID_PARAMETER. A new range, page or position is kept consistent: the page
// within 0..max-min+1, the position within min..max-max(page-1,0). SetScrollInfo answers the
// position; with redraw the bar is drawn again at once.
PLATFORM_API int SetScrollInfo(HWND hWnd, int bar, LPCSCROLLINFO info, BOOL redraw);
PLATFORM_API BOOL GetScrollInfo(HWND hWnd, int bar, LPSCROLLINFO info);
// Answers the previous position.
PLATFORM_API int SetScrollPos(HWND hWnd, int bar, int pos, BOOL redraw);
PLATFORM_API int GetScrollPos(HWND hWnd, int bar);
PLATFORM_API BOOL SetScrollRange(HWND hWnd, int bar, int minPos, int maxPos, BOOL redraw);
PLATFORM_API BOOL GetScrollRange(HWND hWnd, int bar, LPINT minPos, LPINT maxPos);
// SB_HORZ, SB_VERT or SB_BOTH.
PLATFORM_API BOOL ShowScrollBar(HWND hWnd, int bar, BOOL show);
// ESB_* arrows to disable; FALSE when nothing changed.
PLATFORM_API BOOL EnableScrollBar(HWND hWnd, UINT bar, UINT arrows);

// Moves the pixels of the client area (or of scroll, clipped to clip) by dx, dy. The bounds of
// the uncovered part go to update (client coordinates) and, with SW_INVALIDATE, the part into the
// window's update region (erased with SW_ERASE); the update region that was there moves with the
// pixels. SW_SCROLLCHILDREN moves every child (each gets WM_MOVE). Regions do not exist here:
// updateRegion must be null. Answers SIMPLEREGION when something was uncovered, NULLREGION when
// not, ERROR (0) for a window that is not there.
PLATFORM_API int ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN updateRegion,
                                LPRECT update, UINT flags);
// ScrollWindowEx that invalidates and erases the uncovered part; without a rectangle the children
// move too, as documented.
PLATFORM_API BOOL ScrollWindow(HWND hWnd, int dx, int dy, const RECT* scroll, const RECT* clip);

namespace platform::ui::scrollbars {

// Internal, for the window core and the frame drawing.
// Draws the window's bars (client: its client rectangle in window coordinates) into a DC of the
// whole window.
void DrawWindowBars(HDC hdc, HWND hwnd, const RECT& client);
// DefWindowProc's part of the mouse on the bars: true when the message was the bars' (answer in
// result).
bool DefaultMouse(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

}  // namespace platform::ui::scrollbars
