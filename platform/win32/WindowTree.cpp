// The window tree (ancestors, siblings, children, enumeration), coordinate mapping, windows at a
// point, and the rectangle helpers.
#include <algorithm>
#include <mutex>

#include "platform/win32/WaitEngine.h"
#include "platform/win32/Window.h"
#include "platform/win32/WindowFrame.h"
#include "platform/win32/WindowManager.h"

namespace platform::win32 {

namespace {

// Needs the engine lock. A null handle and an unknown one both give null and set the last error,
// so callers can simply return.
std::shared_ptr<WindowObject> FindOrFail(HWND hwnd) {
  auto window = hwnd ? WindowManager::Instance().FindLocked(hwnd) : nullptr;
  if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

// Locked: the top-level window above a window (itself when it is one).
std::shared_ptr<WindowObject> RootLocked(std::shared_ptr<WindowObject> window) {
  WindowManager& manager = WindowManager::Instance();
  // The depth limit ends the climb even if the parent links should form a loop. A parent that
  // cannot be found makes the result null.
  for (int depth = 0; window && window->parent && depth < 1000; ++depth) window = manager.FindLocked(window->parent);
  return window;
}

// Locked: a window's rectangle in screen coordinates.
RECT ScreenRectLocked(const WindowObject& window) {
  WindowManager& manager = WindowManager::Instance();
  RECT rect = window.windowRect;
  // A child's windowRect is relative to its parent's client area, so the origin of that area is
  // added: a child at (10, 20) in a parent whose client area starts at (108, 130) lies at (118,
  // 150) on the screen. Without a parent the rectangle is already in screen coordinates.
  if (auto parent = manager.FindLocked(window.parent)) {
    const POINT origin = manager.ClientOriginLocked(*parent);
    OffsetRect(&rect, origin.x, origin.y);
  }
  return rect;
}

// Locked: the descendants of a window, depth first, each before its own children.
void CollectDescendantsLocked(HWND hwnd, std::vector<HWND>& out, int depth) {
  if (depth > 1000) return;
  const std::vector<HWND>* children = WindowManager::Instance().ChildrenLocked(hwnd);
  if (!children) return;
  for (HWND child : *children) {
    out.push_back(child);
    CollectDescendantsLocked(child, out, depth + 1);
  }
}

// Runs on a copied list and must be called without the engine lock: the mutex is not recursive, so
// a callback that used GetWindow or GetWindowRect would otherwise lock it twice.
BOOL CallForEach(const std::vector<HWND>& windows, WNDENUMPROC proc, LPARAM lParam) {
  for (HWND hwnd : windows) {
    // The list is a snapshot, and an earlier callback may have destroyed a window in it.
    if (!IsWindow(hwnd)) continue;  // destroyed during the enumeration
    if (!proc(hwnd, lParam)) break;
  }
  return TRUE;
}

// Each flag rules out one kind of window; with none of the three set, no window is skipped.
bool Skipped(const WindowObject& window, UINT flags) {
  if ((flags & CWP_SKIPINVISIBLE) && !(window.style & WS_VISIBLE)) return true;
  if ((flags & CWP_SKIPDISABLED) && (window.style & WS_DISABLED)) return true;
  if ((flags & CWP_SKIPTRANSPARENT) && (window.exStyle & WS_EX_TRANSPARENT)) return true;
  return false;
}

}  // namespace

}  // namespace platform::win32

using platform::win32::WaitEngine;
using platform::win32::WindowManager;
using platform::win32::WindowObject;

// ---- relations ----

HWND GetAncestor(HWND hWnd, UINT flags) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  WindowManager& manager = WindowManager::Instance();
  auto window = platform::win32::FindOrFail(hWnd);
  // The desktop has no ancestor, whatever the flags.
  if (!window || hWnd == GetDesktopWindow()) return nullptr;
  switch (flags) {
    case GA_PARENT:
      // A child gives its parent and an ordinary top-level window the desktop, but a message-only
      // window without a parent gives null.
      if (window->parent) return window->parent;
      return window->messageOnly ? nullptr : GetDesktopWindow();
    case GA_ROOT:
      return platform::win32::RootLocked(window)->hwnd;
    case GA_ROOTOWNER: {
      // Through the chain that GetParent gives: parents, and the owners of popup windows.
      auto root = platform::win32::RootLocked(window);
      // Each round steps from a popup to its owner and then climbs to that owner's root, since the
      // owner may itself be a child. It ends at a root that is no popup or has no owner, and the
      // depth limit guards against owners in a loop.
      for (int depth = 0; root && (root->style & WS_POPUP) && root->owner && depth < 1000; ++depth) {
        auto owner = manager.FindLocked(root->owner);
        // An owner that no longer exists ends the chain at the last root found.
        if (!owner) break;
        root = platform::win32::RootLocked(owner);
      }
      return root ? root->hwnd : nullptr;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetWindow(HWND hWnd, UINT command) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  WindowManager& manager = WindowManager::Instance();
  auto window = platform::win32::FindOrFail(hWnd);
  if (!window) return nullptr;
  switch (command) {
    case GW_CHILD: {
      // The front of a child list is the top of the stacking order, so this is the topmost child;
      // a window without children gives null and no error.
      const std::vector<HWND>* children = manager.ChildrenLocked(hWnd);
      return children && !children->empty() ? children->front() : nullptr;
    }
    case GW_HWNDFIRST:
    case GW_HWNDLAST:
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
      const std::vector<HWND>* siblings = manager.SiblingsLocked(*window);
      // A window without a sibling list counts as its own first and last, with nothing before or
      // after it.
      if (!siblings) return command == GW_HWNDFIRST || command == GW_HWNDLAST ? hWnd : nullptr;
      if (command == GW_HWNDFIRST) return siblings->front();
      if (command == GW_HWNDLAST) return siblings->back();
      auto self = std::find(siblings->begin(), siblings->end(), hWnd);
      if (self == siblings->end()) return nullptr;
      // The ends are tested before stepping, as moving past end or before begin is undefined for
      // an iterator. The last sibling has no next one and the first no previous one; both give
      // null.
      if (command == GW_HWNDNEXT) return self + 1 == siblings->end() ? nullptr : *(self + 1);
      return self == siblings->begin() ? nullptr : *(self - 1);
    }
    case GW_OWNER:
      return window->owner;
    case GW_ENABLEDPOPUP:
      // The top visible, enabled popup window that the window owns.
      for (HWND top : manager.topLevels) {
        auto other = manager.FindLocked(top);
        if (other && other->owner == hWnd && (other->style & WS_POPUP) && (other->style & WS_VISIBLE) &&
            !(other->style & WS_DISABLED))
          return top;
      }
      return nullptr;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

// A null window means the desktop, so this gives the topmost child of the desktop.
HWND GetTopWindow(HWND hWnd) { return GetWindow(hWnd ? hWnd : GetDesktopWindow(), GW_CHILD); }

HWND GetNextWindow(HWND hWnd, UINT command) { return GetWindow(hWnd, command); }

// Looks at direct children only, not deeper descendants. When several share an id, the topmost one
// is returned.
HWND GetDlgItem(HWND dialog, int id) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  WindowManager& manager = WindowManager::Instance();
  if (!platform::win32::FindOrFail(dialog)) return nullptr;
  if (const std::vector<HWND>* children = manager.ChildrenLocked(dialog)) {
    for (HWND child : *children) {
      auto window = manager.FindLocked(child);
      if (window && static_cast<int>(window->id) == id) return child;
    }
  }
  // This error tells a missing control apart from a bad dialog handle, for which FindOrFail has
  // set its own.
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

// A result of 0 may be a real id or a failure; only the failure sets the last error here.
int GetDlgCtrlID(HWND hWnd) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto window = platform::win32::FindOrFail(hWnd);
  return window ? static_cast<int>(window->id) : 0;
}

int GetClassNameW(HWND hWnd, LPWSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto window = platform::win32::FindOrFail(hWnd);
  if (!window || !window->windowClass) return 0;
  // Truncated to the buffer, always terminated.
  const std::wstring& name = window->windowClass->name;
  // One place is kept for the terminator: the name Button with maxCount 4 gives n = 3, so the
  // buffer holds But and a zero, and the result is 3. With maxCount 1 only the terminator is
  // written.
  const int n = std::min(static_cast<int>(name.size()), maxCount - 1);
  std::copy_n(name.begin(), n, buffer);
  buffer[n] = 0;
  return n;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  // Has to come before the lock is taken, because EnumWindows takes the same one.
  if (!parent) return EnumWindows(proc, lParam);
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Filled under the lock and walked after the inner block has released it, so the callback is
  // free to call window functions.
  std::vector<HWND> windows;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    if (!platform::win32::FindOrFail(parent)) return FALSE;
    platform::win32::CollectDescendantsLocked(parent, windows, 0);
  }
  return platform::win32::CallForEach(windows, proc, lParam);
}

// Copies the list of top-level windows, so the callback may create, destroy or reorder windows
// without disturbing the walk.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<HWND> windows;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    windows = WindowManager::Instance().topLevels;
  }
  return platform::win32::CallForEach(windows, proc, lParam);
}

// ---- rectangles and points ----

BOOL GetWindowRect(HWND hWnd, LPRECT rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto window = platform::win32::FindOrFail(hWnd);
  if (!window) return FALSE;
  *rect = platform::win32::ScreenRectLocked(*window);
  return TRUE;
}

// Only the size is reported: a stored client rectangle of (108, 130, 292, 192) comes back as (0,
// 0, 184, 62).
BOOL GetClientRect(HWND hWnd, LPRECT rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto window = platform::win32::FindOrFail(hWnd);
  if (!window) return FALSE;
  *rect = {0, 0, window->clientRect.right - window->clientRect.left, window->clientRect.bottom - window->clientRect.top};
  return TRUE;
}

namespace {

// Locked: the screen origin of a window's client area; null stands for the screen.
bool OriginLocked(HWND hwnd, POINT& origin) {
  origin = {0, 0};
  if (!hwnd) return true;
  auto window = platform::win32::FindOrFail(hwnd);
  if (!window) return false;
  origin = WindowManager::Instance().ClientOriginLocked(*window);
  return true;
}

}  // namespace

BOOL ClientToScreen(HWND hWnd, LPPOINT point) {
  if (!point) return FALSE;
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  POINT origin;
  // OriginLocked would accept null as the screen, so null has to be refused here first.
  if (!hWnd || !OriginLocked(hWnd, origin)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  point->x = platform::win32::AddWrapping(point->x, origin.x);
  point->y = platform::win32::AddWrapping(point->y, origin.y);
  return TRUE;
}

// The inverse of ClientToScreen: it subtracts the same origin, so a point taken through both comes
// back unchanged as long as the window has not moved in between.
BOOL ScreenToClient(HWND hWnd, LPPOINT point) {
  if (!point) return FALSE;
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  POINT origin;
  if (!hWnd || !OriginLocked(hWnd, origin)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  point->x = platform::win32::SubtractWrapping(point->x, origin.x);
  point->y = platform::win32::SubtractWrapping(point->y, origin.y);
  return TRUE;
}

// Either window may be null for the screen. Both origins are found before a point is touched, so a
// failure leaves the array as it was.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  POINT fromOrigin, toOrigin;
  if (!OriginLocked(from, fromOrigin) || !OriginLocked(to, toOrigin)) return 0;
  using platform::win32::AddWrapping;
  // One shift serves all points. With origins (100, 50) and (30, 70) it is (70, -20), so the point
  // (5, 5) becomes (75, -15).
  const LONG dx = platform::win32::SubtractWrapping(fromOrigin.x, toOrigin.x);
  const LONG dy = platform::win32::SubtractWrapping(fromOrigin.y, toOrigin.y);
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x = AddWrapping(points[i].x, dx);
    points[i].y = AddWrapping(points[i].y, dy);
  }
  // A result of 0 is told from a failure by the last error.
  SetLastError(ERROR_SUCCESS);
  // Packs the shift into two 16-bit halves, x in the low one. A shift of (70, -20) gives 70 and
  // 0xFFEC, and larger shifts lose their upper bits here though not in the points.
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// Turns a wanted client rectangle into the window rectangle around it by moving each edge outwards
// by the frame's inset. The style, extended style and menu flag decide the insets; no window is
// needed.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const platform::win32::Insets insets = platform::win32::FrameInsets(style, exStyle, menu != FALSE);
  using platform::win32::AddWrapping;
  rect->left = platform::win32::SubtractWrapping(rect->left, insets.left);
  rect->top = platform::win32::SubtractWrapping(rect->top, insets.top);
  rect->right = AddWrapping(rect->right, insets.right);
  rect->bottom = AddWrapping(rect->bottom, insets.bottom);
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

// Tests the direct children only, in stacking order, and gives the parent when the point is inside
// it but on no accepted child. A point outside the parent gives null.
HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  WindowManager& manager = WindowManager::Instance();
  auto window = platform::win32::FindOrFail(parent);
  if (!window) return nullptr;
  // The parent's window rectangle in its own client coordinates.
  // The point in the parent's window rectangle, which it is given relative to the client area.
  const POINT inWindow{platform::win32::AddWrapping(point.x, window->clientRect.left),
                       platform::win32::AddWrapping(point.y, window->clientRect.top)};
  // The frame counts as inside. With a window rectangle of (100, 100, 300, 200) and a client area
  // starting at (108, 130), the point (-5, -5) becomes (103, 125) and passes.
  if (!PtInRect(&window->windowRect, inWindow)) return nullptr;
  if (const std::vector<HWND>* children = manager.ChildrenLocked(parent)) {
    for (HWND hwnd : *children) {
      auto child = manager.FindLocked(hwnd);
      if (!child || platform::win32::Skipped(*child, flags)) continue;
      // Child rectangles are relative to the parent's client area, as the point is, so it is used
      // unshifted.
      if (PtInRect(&child->windowRect, point)) return hwnd;
    }
  }
  return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) { return ChildWindowFromPointEx(parent, point, CWP_ALL); }

HWND WindowFromPoint(POINT point) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  WindowManager& manager = WindowManager::Instance();
  // Hidden and disabled windows are passed over as if they were not there, as Windows documents.
  const UINT skip = CWP_SKIPINVISIBLE | CWP_SKIPDISABLED;
  std::shared_ptr<WindowObject> found;
  // Picks the topmost window that contains the screen point; the loop after it then goes down one
  // level at a time to the deepest child there.
  for (HWND top : manager.topLevels) {
    auto window = manager.FindLocked(top);
    if (!window || platform::win32::Skipped(*window, skip)) continue;
    if (PtInRect(&window->windowRect, point)) {
      found = window;
      break;
    }
  }
  for (int depth = 0; found && depth < 1000; ++depth) {
    // Children are seen only inside their parent's client area.
    const POINT origin = manager.ClientOriginLocked(*found);
    const RECT& client = found->clientRect;
    const POINT local{platform::win32::SubtractWrapping(point.x, origin.x),
                      platform::win32::SubtractWrapping(point.y, origin.y)};
    const RECT clientSize{0, 0, client.right - client.left, client.bottom - client.top};
    // A point on the frame belongs to the window itself, so the descent ends here.
    if (!PtInRect(&clientSize, local)) break;
    std::shared_ptr<WindowObject> next;
    for (HWND hwnd : found->children) {
      auto child = manager.FindLocked(hwnd);
      // The first child that fits hides those below it; a skipped child lets the point through to
      // the next sibling.
      if (child && !platform::win32::Skipped(*child, skip) && PtInRect(&child->windowRect, local)) {
        next = child;
        break;
      }
    }
    if (!next) break;
    found = next;
  }
  return found ? found->hwnd : nullptr;
}

// ---- rectangle helpers ----

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = {left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT to, const RECT* from) {
  if (!to || !from) return FALSE;
  *to = *from;
  return TRUE;
}

// A null rectangle counts as empty, and so does one whose edges are swapped, not only one with
// zero width or height.
BOOL IsRectEmpty(const RECT* rect) {
  return !rect || rect->right <= rect->left || rect->bottom <= rect->top ? TRUE : FALSE;
}

// The left and top edges belong to the rectangle, the right and bottom ones do not: in (0, 0, 10,
// 10) the point (0, 0) is inside and (10, 5) is not. Adjoining rectangles thus never share a
// point.
BOOL PtInRect(const RECT* rect, POINT point) {
  return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom
             ? TRUE
             : FALSE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  using platform::win32::AddWrapping;
  rect->left = AddWrapping(rect->left, dx);
  rect->right = AddWrapping(rect->right, dx);
  rect->top = AddWrapping(rect->top, dy);
  rect->bottom = AddWrapping(rect->bottom, dy);
  return TRUE;
}

// Moves both opposite edges, so the width changes by twice dx; negative values shrink the
// rectangle and may leave it empty.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  using platform::win32::AddWrapping;
  rect->left = platform::win32::SubtractWrapping(rect->left, dx);
  rect->right = AddWrapping(rect->right, dx);
  rect->top = platform::win32::SubtractWrapping(rect->top, dy);
  rect->bottom = AddWrapping(rect->bottom, dy);
  return TRUE;
}

BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  // Computed in a local first, so out may be the same rectangle as a or b.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  // Rectangles that only touch do not intersect: (0, 0, 10, 10) and (10, 0, 20, 10) give left 10
  // and right 10, so out becomes all zeros and the result is FALSE.
  if (IsRectEmpty(&r)) {
    SetRectEmpty(out);
    return FALSE;
  }
  *out = r;
  return TRUE;
}

// Gives the smallest rectangle that holds both, including any gap between them. The result is
// FALSE only for a null argument or when both are empty.
BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  // An empty rectangle adds nothing.
  if (IsRectEmpty(a)) {
    if (IsRectEmpty(b)) {
      SetRectEmpty(out);
      return FALSE;
    }
    *out = *b;
    return TRUE;
  }
  if (IsRectEmpty(b)) {
    *out = *a;
    return TRUE;
  }
  *out = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
          std::max(a->bottom, b->bottom)};
  return TRUE;
}

// Compares the edges exactly, so two empty rectangles with different edges are not equal. A null
// argument gives FALSE.
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom ? TRUE
                                                                                                           : FALSE;
}
