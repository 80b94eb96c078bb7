// Update regions and paint scheduling.
//
// Each window keeps the invalid part of its client area (its update region, a list of
// rectangles), whether that part is to be erased, and whether its non-client frame is to be drawn
// again. While any of it is set the window's thread gets a WM_PAINT for it once nothing but
// timers is left in its queue: parents before children, siblings top first, top-level windows in
// z-order. BeginPaint (platform/ui/gdi) takes the region; a WM_PAINT left to DefWindowProc does
// that too, so it is not delivered again.
//
// Hidden windows have nothing to paint: invalidating one does nothing, hiding one forgets its
// region, showing one invalidates all of it, frame and children included, with erase. Each
// top-level window draws into an image of its own that the screen composes, so moving, hiding or
// overlapping top-level windows invalidates nothing in the others (as on the composed desktop).
// Inside a top-level window a child moved or sized is invalidated whole (no bits are copied) and
// the place it left is invalidated in its parent; a window sized is invalidated whole when its
// class has CS_HREDRAW (width) or CS_VREDRAW (height) for what changed, else only the parts of
// the client area that are new, and its frame is drawn again.
#pragma once

#include "platform/win32/BaseTypes.h"
#include "platform/win32/WinTypes.h"
#include "platform/win32/WindowTypes.h"

// WM_PRINT's options.
#define PRF_CHECKVISIBLE 0x00000001u
#define PRF_NONCLIENT 0x00000002u
#define PRF_CLIENT 0x00000004u
#define PRF_ERASEBKGND 0x00000008u
#define PRF_CHILDREN 0x00000010u
#define PRF_OWNED 0x00000020u

// Adds the rectangle (client coordinates; null: the whole client area) to the update region; erase
// marks it for WM_ERASEBKGND. Without WS_CLIPCHILDREN the children under the rectangle are
// invalidated too, as on Windows. A null window invalidates every top-level window.
PLATFORM_API BOOL InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase);
// Takes the rectangle (null: all) out of the update region.
PLATFORM_API BOOL ValidateRect(HWND hWnd, const RECT* rect);
// The bounding rectangle of the update region (client coordinates); nonzero when it is not
// empty. With erase a pending erase is done now (WM_ERASEBKGND).
PLATFORM_API BOOL GetUpdateRect(HWND hWnd, LPRECT rect, BOOL erase);
// Sends WM_PAINT at once to the window, then to its children, when they have something to paint.
PLATFORM_API BOOL UpdateWindow(HWND hWnd);
// Locks one window at a time (FALSE when another is locked); null unlocks. Drawing into the
// locked window and its children is clipped away while invalidations are kept; unlocking
// invalidates the window and its children with erase, so what was hidden is painted again.
PLATFORM_API BOOL LockWindowUpdate(HWND hWnd);

namespace platform::win32 {

// The window LockWindowUpdate holds, or null.
PLATFORM_API HWND LockedUpdateWindow();

}  // namespace platform::win32
