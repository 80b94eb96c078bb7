// Update regions, paint scheduling, UpdateWindow and LockWindowUpdate.
#include "platform/win32/Painting.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/win32/MessageQueue.h"
#include "platform/win32/Messages.h"
#include "platform/win32/UpdateRegion.h"
#include "platform/win32/WaitEngine.h"
#include "platform/win32/Window.h"

namespace platform::win32 {

namespace {

// May name a window that is gone; readers look it up and clear it before relying on it.
HWND g_lockedWindow = nullptr;  // engine lock

// Extents in 64 bits, kept within the coordinate range.
LONG Span(LONG from, LONG to) { return static_cast<LONG>(std::clamp<int64_t>(int64_t{to} - from, INT32_MIN, INT32_MAX)); }
LONG Width(const RECT& r) { return Span(r.left, r.right); }
LONG Height(const RECT& r) { return Span(r.top, r.bottom); }

// windowRect and clientRect are in the parent's client coordinates, while update regions are in
// the window's own, with the client area starting at 0,0.
RECT ClientBox(const WindowObject& window) {
  return RECT{0, 0, Width(window.clientRect), Height(window.clientRect)};
}

bool HasFrame(const WindowObject& window) { return !EqualRect(&window.windowRect, &window.clientRect); }

// Rectangles that do not meet give an inverted result (0..10 and 20..30 give left 20, right 10),
// so callers test it with RectList::Empty.
RECT Intersection(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// A hidden window forgets what it had to paint, with its children.
void ForgetUpdateLocked(WindowObject& window, int depth = 0) {
  window.update.Clear();
  window.eraseBackground = false;
  window.frameInvalid = false;
  SyncPaintFlagLocked(window);
  if (depth > 1000) return;
  WindowManager& manager = WindowManager::Instance();
  for (HWND hwnd : window.children)
    if (auto child = manager.FindLocked(hwnd)) ForgetUpdateLocked(*child, depth + 1);
}

// rect is in the window's own client coordinates and may reach past the client area; null means
// all of it. Each level clips the rectangle to itself, then passes every visible child its share
// in that child's coordinates.
void InvalidateDepth(WindowObject& window, const RECT* rect, bool erase, bool frame, bool allChildren, int depth) {
  if (window.threadId == 0 || window.state != WindowObject::State::Alive || depth > 1000) return;
  const RECT box = ClientBox(window);
  const RECT area = rect ? Intersection(*rect, box) : box;
  if (!RectList::Empty(area)) {
    window.update.Add(area);
    // Only ever set here: a later call without erase does not cancel an erase still owed.
    if (erase) window.eraseBackground = true;
  }
  if (frame && HasFrame(window)) window.frameInvalid = true;
  SyncPaintFlagLocked(window);
  if ((window.style & WS_CLIPCHILDREN) && !allChildren) return;
  // The part of the frame the caller asked for is the window rectangle's; in parent client
  // coordinates the whole window is the client box grown by the frame.
  RECT reach = rect ? *rect : box;
  if (!rect && frame) {
    // For a window at {10,10,110,90} with its client area at {14,30,106,86}, reach becomes
    // {-4,-20,96,60}.
    reach = window.windowRect;
    OffsetRect(&reach, RectList::Negated(window.clientRect.left), RectList::Negated(window.clientRect.top));
  }
  WindowManager& manager = WindowManager::Instance();
  for (HWND hwnd : window.children) {
    auto child = manager.FindLocked(hwnd);
    if (!child || !(child->style & WS_VISIBLE)) continue;
    RECT part = Intersection(reach, child->windowRect);
    if (RectList::Empty(part)) continue;
    // Still in the parent's coordinates here, as are both rectangles of the child; this test must
    // come before the offset below.
    const bool touchesFrame =
        part.left < child->clientRect.left || part.top < child->clientRect.top ||
        part.right > child->clientRect.right || part.bottom > child->clientRect.bottom;
    // With the child's client area at 22,22, a part {20,20,40,40} becomes {-2,-2,18,18}. The child
    // adds {0,0,18,18} to its update region, and the overhang has set touchesFrame.
    OffsetRect(&part, RectList::Negated(child->clientRect.left), RectList::Negated(child->clientRect.top));
    InvalidateDepth(*child, &part, erase, touchesFrame, allChildren, depth + 1);
  }
}

}  // namespace

// Visible only if every ancestor has WS_VISIBLE too. A parent that cannot be found, or a chain of
// 1000 windows, answers false.
bool VisibleLocked(const WindowObject& window) {
  WindowManager& manager = WindowManager::Instance();
  const WindowObject* current = &window;
  // Holds the parent alive while current points into it.
  std::shared_ptr<WindowObject> keep;
  for (int depth = 0; current && depth < 1000; ++depth) {
    if (!(current->style & WS_VISIBLE)) return false;
    if (!current->parent) return true;
    keep = manager.FindLocked(current->parent);
    current = keep.get();
  }
  return false;
}

// Must follow every change to update or frameInvalid, or the pending paint flag no longer matches
// them. An erase request alone does not make a paint pending.
void SyncPaintFlagLocked(WindowObject& window) {
  SetPaintPendingLocked(window.hwnd, !window.update.IsEmpty() || window.frameInvalid);
}

void InvalidateLocked(WindowObject& window, const RECT* rect, bool erase, bool frame, bool allChildren) {
  // Nothing is recorded for a hidden window; showing it invalidates everything through
  // AfterWindowPosLocked. The ancestors are checked here once, so the recursion looks only at each
  // child's own style.
  if (!VisibleLocked(window)) return;
  InvalidateDepth(window, rect, erase, frame, allChildren, 0);
}

bool TakeFrameLocked(WindowObject& window) {
  const bool frame = window.frameInvalid;
  window.frameInvalid = false;
  SyncPaintFlagLocked(window);
  return frame;
}

// Hands the region over and resets it in one step under the lock, so whatever is invalidated while
// the caller paints is kept for the next paint.
RectList TakeUpdateLocked(WindowObject& window, bool& erase) {
  RectList update;
  std::swap(update, window.update);
  erase = window.eraseBackground;
  window.eraseBackground = false;
  SyncPaintFlagLocked(window);
  return update;
}

// Called once the window holds its new rectangles; the old ones are in the same parent
// coordinates. Hiding and showing are settled first, before SWP_NOREDRAW is looked at.
void AfterWindowPosLocked(WindowObject& window, const RECT& oldWindow, const RECT& oldClient, UINT flags,
                          bool reordered) {
  WindowManager& manager = WindowManager::Instance();
  auto parent = window.parent ? manager.FindLocked(window.parent) : nullptr;
  if (flags & SWP_HIDEWINDOW) {
    ForgetUpdateLocked(window);
    // The place it covered shows what lies below it.
    if (parent) InvalidateLocked(*parent, &oldWindow, true, false, true);
    return;
  }
  if (flags & SWP_SHOWWINDOW) {
    InvalidateLocked(window, nullptr, true, true, true);
    return;
  }
  if ((flags & SWP_NOREDRAW) || !VisibleLocked(window)) return;
  const bool moved = window.windowRect.left != oldWindow.left || window.windowRect.top != oldWindow.top;
  const bool widthChanged = Width(window.windowRect) != Width(oldWindow);
  const bool heightChanged = Height(window.windowRect) != Height(oldWindow);
  // Compares the client area's offset inside the window, so a plain move does not count: window
  // left 10 to 50 with client left 14 to 54 is 4 both times.
  const bool clientMoved = Span(window.windowRect.left, window.clientRect.left) != Span(oldWindow.left, oldClient.left) ||
                           Span(window.windowRect.top, window.clientRect.top) != Span(oldWindow.top, oldClient.top);
  if (parent && (moved || widthChanged || heightChanged || reordered)) {
    // A change of z-order alone uncovers nothing at an old place, so the parent is invalidated
    // only after a move or a resize.
    if (moved || widthChanged || heightChanged) InvalidateLocked(*parent, &oldWindow, true, false, true);
    InvalidateLocked(window, nullptr, true, true, true);
    return;
  }
  // A top-level window that only moved or was reordered gets past the block above and, without
  // SWP_FRAMECHANGED, needs no painting here.
  if (widthChanged || heightChanged || (flags & SWP_FRAMECHANGED)) {
    const UINT classStyle = window.windowClass ? window.windowClass->info.style : 0;
    // All of it, as InvalidateRect would (the children too unless WS_CLIPCHILDREN).
    if (clientMoved || (widthChanged && (classStyle & CS_HREDRAW)) || (heightChanged && (classStyle & CS_VREDRAW))) {
      InvalidateLocked(window, nullptr, true, true, false);
      return;
    }
    // Only what is new of the client area, and the frame around it.
    RectList fresh(ClientBox(window));
    // Growing from 100x50 to 120x50 leaves {100,0,120,50}; a client area that only shrank leaves
    // nothing.
    fresh.Subtract(RECT{0, 0, Width(oldClient), Height(oldClient)});
    for (const RECT& part : fresh.Rects()) InvalidateLocked(window, &part, true, false, false);
    // An empty rectangle, not null, which would mean the whole client area: nothing is added to an
    // update region, and only frameInvalid is set.
    const RECT frameOnly{0, 0, 0, 0};
    InvalidateLocked(window, &frameOnly, false, true, false);
  }
}

HWND LockedUpdateWindowLocked() {
  if (g_lockedWindow && !WindowManager::Instance().FindLocked(g_lockedWindow)) g_lockedWindow = nullptr;
  return g_lockedWindow;
}

HWND LockedUpdateWindow() {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  return LockedUpdateWindowLocked();
}

}  // namespace platform::win32

using platform::win32::WaitEngine;
using platform::win32::WindowManager;
using platform::win32::WindowObject;

BOOL InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  WindowManager& manager = WindowManager::Instance();
  if (!hWnd) {
    // Every top-level window, frame and children included.
    for (HWND top : manager.topLevels)
      if (auto window = manager.FindLocked(top)) platform::win32::InvalidateLocked(*window, nullptr, erase, true, true);
    return TRUE;
  }
  auto window = manager.FindLocked(hWnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // InvalidateDepth ignores a window with thread id 0, so the call goes to all top-level windows
  // instead, in full whatever rect says.
  if (window->threadId == 0) {
    for (HWND top : manager.topLevels)
      if (auto each = manager.FindLocked(top)) platform::win32::InvalidateLocked(*each, nullptr, erase, true, true);
    return TRUE;
  }
  platform::win32::InvalidateLocked(*window, rect, erase != FALSE, false, false);
  return TRUE;
}

// Touches only this window's client area: its children and an invalid frame keep their pending
// paint.
BOOL ValidateRect(HWND hWnd, const RECT* rect) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto window = WindowManager::Instance().FindLocked(hWnd);
  if (!window || !hWnd) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (rect) {
    window->update.Subtract(*rect);
  } else {
    window->update.Clear();
  }
  // The erase request is kept while part of the region still has to be painted.
  if (window->update.IsEmpty()) window->eraseBackground = false;
  platform::win32::SyncPaintFlagLocked(*window);
  return TRUE;
}

BOOL UpdateWindow(HWND hWnd) {
  std::vector<HWND> order;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    WindowManager& manager = WindowManager::Instance();
    if (!hWnd || !manager.FindLocked(hWnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // The window, then its descendants: parents before children, siblings top first.
    order.push_back(hWnd);
    // Inserting the children right behind their parent gives the depth-first order: A with
    // children B and C, and D under B, grows from A to A B C to A B D C.
    for (size_t i = 0; i < order.size() && i < 100000; ++i)
      if (auto window = manager.FindLocked(order[i]))
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(i) + 1, window->children.begin(),
                     window->children.end());
  }
  for (HWND hwnd : order) {
    bool pending;
    {
      std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
      // Looked up afresh for each window, because an earlier WM_PAINT may have destroyed it,
      // painted it or invalidated more.
      auto window = WindowManager::Instance().FindLocked(hwnd);
      pending = window && (!window->update.IsEmpty() || window->frameInvalid);
    }
    // Sent with the engine lock released, since the window procedure may call functions here that
    // take it.
    if (pending) SendMessageW(hwnd, WM_PAINT, 0, 0);
  }
  return TRUE;
}

// A handle locks that window and null unlocks it. FALSE also means that a lock is already held,
// even on the same window, or that there was none to release.
BOOL LockWindowUpdate(HWND hWnd) {
  HWND unlocked = nullptr;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    WindowManager& manager = WindowManager::Instance();
    HWND& locked = platform::win32::g_lockedWindow;
    // A destroyed window must not keep the lock, or no other window could be locked.
    if (locked && !manager.FindLocked(locked)) locked = nullptr;
    if (hWnd) {
      if (!manager.FindLocked(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
      }
      if (locked) return FALSE;  // one window at a time
      locked = hWnd;
      return TRUE;
    }
    if (!locked) return FALSE;
    unlocked = locked;
    locked = nullptr;
    // What was drawn while locked was clipped away: all of it is painted again.
    if (auto window = manager.FindLocked(unlocked)) platform::win32::InvalidateLocked(*window, nullptr, true, true, true);
  }
  return TRUE;
}
