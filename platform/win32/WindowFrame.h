// The screen and the non-client edge of windows (internal): the fixed metrics of the one virtual
// screen, the width of each kind of frame, and the default handling of the non-client and
// position messages.
//
// The metrics are those of Windows at 96 dpi with the classic frame: a border line 1 pixel, a
// 3-D edge 2, a dialog frame 3, a sizing frame 4, a caption 19 (a tool window's 15) and a menu
// bar 19 pixels high, scroll bars 17 pixels wide.
#pragma once

#include <cstdint>

#include "platform/win32/WindowTypes.h"

namespace platform::win32 {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

constexpr int kBorder = 1;
constexpr int kEdge = 2;
constexpr int kDialogFrame = 3;
constexpr int kSizingFrame = 4;
constexpr int kCaption = 19;
constexpr int kSmallCaption = 15;
constexpr int kMenuBar = 19;
constexpr int kScrollBar = 17;
// The smallest and largest size the frame lets a sizable window take (WM_GETMINMAXINFO's
// defaults).
constexpr int kMinTrackWidth = 112;
constexpr int kMinTrackHeight = 27;
constexpr int kMaxTrackWidth = kScreenWidth + 12;
constexpr int kMaxTrackHeight = kScreenHeight + 12;
// Top-level windows made with CW_USEDEFAULT: eight places, each 26 pixels right of and below the
// last, and three quarters of the screen as the default size.
constexpr int kCascadeStep = 26;
constexpr int kCascadePlaces = 8;
constexpr int kDefaultWidth = kScreenWidth * 3 / 4;
constexpr int kDefaultHeight = kScreenHeight * 3 / 4;

// Coordinates add as 32-bit numbers that wrap, as on Windows (never undefined overflow).
inline LONG AddWrapping(LONG a, LONG b) {
  return static_cast<LONG>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline LONG SubtractWrapping(LONG a, LONG b) {
  return static_cast<LONG>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// How far the client area lies inside the window rectangle on each side.
struct Insets {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The frame, edges, caption and menu bar: what AdjustWindowRectEx adds to a client rectangle.
Insets FrameInsets(DWORD style, DWORD exStyle, bool menu);
// FrameInsets and the scroll bars: what the default WM_NCCALCSIZE takes off.
Insets NonClientInsets(DWORD style, DWORD exStyle);

// Default handling (DefWindowProc) of the geometry messages.
LRESULT DefaultNcCalcSize(HWND hwnd, WPARAM wParam, LPARAM lParam);
LRESULT DefaultNcHitTest(HWND hwnd, LPARAM lParam);
LRESULT DefaultWindowPosChanging(HWND hwnd, LPARAM lParam);
LRESULT DefaultWindowPosChanged(HWND hwnd, LPARAM lParam);

// Fills a MINMAXINFO with the defaults for a window of the style and sends WM_GETMINMAXINFO.
MINMAXINFO QueryMinMaxInfo(HWND hwnd, DWORD style, DWORD exStyle);
// Whether a top-level window of the style is asked WM_GETMINMAXINFO before it is sized.
bool AsksMinMaxInfo(DWORD style);

// Flags that SetWindowPos adds to the WINDOWPOS of WM_WINDOWPOSCHANGED when the client area kept
// its size or place; the default handling then leaves out WM_SIZE or WM_MOVE.
constexpr UINT kSwpNoClientSize = 0x0800u;
constexpr UINT kSwpNoClientMove = 0x1000u;

// The steps of CreateWindowEx after WM_NCCREATE: the client rectangle (WM_NCCALCSIZE), then, after
// WM_CREATE, WM_SIZE and WM_MOVE, WM_PARENTNOTIFY and the show of a WS_VISIBLE window.
void CalcCreatedClient(HWND hwnd);
void FinishCreatedWindow(HWND hwnd, bool show);
// The notification of the ancestors that a child is being destroyed (before WM_DESTROY).
void NotifyParentOfDestroy(HWND hwnd);

}  // namespace platform::win32
