// The update regions of windows (internal): what the window core and the device contexts
// (platform/ui/gdi) share. Functions ending in Locked need the wait engine's lock.
#pragma once

#include "platform/win32/RectList.h"
#include "platform/win32/WindowManager.h"

namespace platform::win32 {

// Whether the window and all its parents have WS_VISIBLE.
bool VisibleLocked(const WindowObject& window);
// Adds a rectangle of the client area (null: all of it) to the window's update region; frame
// marks the non-client frame too. The children under it follow when allChildren is set or the
// window lacks WS_CLIPCHILDREN. Hidden windows are left alone.
void InvalidateLocked(WindowObject& window, const RECT* rect, bool erase, bool frame, bool allChildren);
// What a window's geometry change invalidates (SetWindowPos, after the new rectangles and
// visibility are recorded). reordered: the window changed its place among its siblings.
void AfterWindowPosLocked(WindowObject& window, const RECT& oldWindow, const RECT& oldClient, UINT flags,
                          bool reordered);
// Takes the frame flag (true when it was set).
bool TakeFrameLocked(WindowObject& window);
// Takes the update region and the erase flag, validating the client area.
RectList TakeUpdateLocked(WindowObject& window, bool& erase);
// The window LockWindowUpdate holds, or null.
HWND LockedUpdateWindowLocked();
// The window's paint flag follows its region and frame flag.
void SyncPaintFlagLocked(WindowObject& window);

}  // namespace platform::win32
