// Window rectangles, the non-client edge, z-order, visibility and the enabled state.
#include <algorithm>
#include <mutex>

#include "platform/win32/Input.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Messages.h"
#include "platform/win32/Threads.h"
#include "platform/win32/UpdateRegion.h"
#include "platform/win32/WaitEngine.h"
#include "platform/win32/Window.h"
#include "platform/win32/WindowFrame.h"
#include "platform/win32/WindowManager.h"

namespace platform::win32 {

namespace {

// The frame proper: sizing frame, dialog frame or border line, then the extended edges.
int FrameWidth(DWORD style, DWORD exStyle) {
  // The first matching style decides the frame, so the widths do not add up: a window with
  // WS_THICKFRAME and WS_BORDER gets kSizingFrame alone. WS_CAPTION contains the WS_DLGFRAME bit,
  // so a captioned window without a sizing frame gets kDialogFrame.
  int width = 0;
  if (style & WS_THICKFRAME)
    width = kSizingFrame;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    width = kDialogFrame;
  else if (style & WS_BORDER)
    width = kBorder;
  // The extended edges add to whichever frame was chosen, and to each other when both are set.
  if (exStyle & WS_EX_CLIENTEDGE) width += kEdge;
  if (exStyle & WS_EX_STATICEDGE) width += kBorder;
  return width;
}

int CaptionHeight(DWORD style, DWORD exStyle) {
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together. Testing for a nonzero result would
  // give a caption to a window that has only a border.
  if ((style & WS_CAPTION) != WS_CAPTION) return 0;
  return (exStyle & WS_EX_TOOLWINDOW) ? kSmallCaption : kCaption;
}

LONG Width(const RECT& rect) { return rect.right - rect.left; }
LONG Height(const RECT& rect) { return rect.bottom - rect.top; }

// An edge at from + extent, kept within the coordinate range.
LONG Edge(LONG from, int64_t extent) {
  // The sum is made in 64 bits and then clamped: from 2147483600 with extent 100 gives 2147483647,
  // where a 32-bit addition would overflow.
  return static_cast<LONG>(std::clamp<int64_t>(int64_t{from} + extent, INT32_MIN, INT32_MAX));
}

// Right and bottom are exclusive: a rectangle from 0 to 10 contains 0 and 9 but not 10. Adjoining
// rectangles share no point, and an empty one contains none.
bool Contains(const RECT& rect, LONG x, LONG y) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// A client rectangle is never turned inside out by a frame wider than the window.
void KeepOrdered(RECT& rect) {
  // The far edge collapses onto the near one: left 10 and right 4 become 10 and 10, a width of 0
  // instead of -6.
  if (rect.right < rect.left) rect.right = rect.left;
  if (rect.bottom < rect.top) rect.bottom = rect.top;
}

// A copy of a window's geometry and styles, so that callers can send messages without holding the
// lock. It goes stale as soon as a window procedure runs, which is why some callers take a second
// one after a send.
struct Snapshot {
  RECT window{};
  RECT client{};
  DWORD style = 0;
  DWORD exStyle = 0;
  bool child = false;
  bool messageOnly = false;
};

// Locked read of a window's geometry; false (last error set) when there is no such window.
bool TakeSnapshot(HWND hwnd, Snapshot& out, bool allowDesktop = false) {
  // The mutex is not recursive, so the caller must not hold it already.
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto window = WindowManager::Instance().FindLocked(hwnd);
  if (!window || !hwnd) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // The desktop is refused here, which makes SetWindowPos and ShowWindow fail on it before they
  // send anything.
  if (window->threadId == 0 && !allowDesktop) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  out.window = window->windowRect;
  out.client = window->clientRect;
  out.style = window->style;
  out.exStyle = window->exStyle;
  out.child = window->parent != nullptr;
  out.messageOnly = window->messageOnly;
  return true;
}

// Locked: moves a window within its siblings.
void ReorderLocked(WindowObject& window, HWND insertAfter) {
  WindowManager& manager = WindowManager::Instance();
  std::vector<HWND>* siblings = manager.SiblingsLocked(window);
  if (!siblings) return;
  // SiblingsLocked returns a pointer into the tables, so comparing addresses tells whether this is
  // the top-level list. Only there does the topmost state matter.
  const bool topLevel = siblings == &manager.topLevels;
  auto self = std::find(siblings->begin(), siblings->end(), window.hwnd);
  if (self == siblings->end()) return;
  // The four special values are not windows and need no lookup. Any other handle is checked before
  // the erase, so that a refused request leaves the list untouched.
  if (insertAfter != HWND_TOP && insertAfter != HWND_BOTTOM && insertAfter != HWND_TOPMOST &&
      insertAfter != HWND_NOTOPMOST) {
    // A window that is not a sibling leaves the z-order as it is (Windows says nothing of it).
    if (insertAfter == window.hwnd || std::find(siblings->begin(), siblings->end(), insertAfter) == siblings->end())
      return;
  }
  // The erase invalidates iterators into the vector, so insertAfter is looked up again below.
  // Moving A after B in A, B, C: the erase leaves B, C, and inserting behind B gives B, A, C.
  siblings->erase(self);
  if (topLevel) {
    // The style must change before the partition at the end, which sorts by it. HWND_TOP and a
    // sibling's handle leave the topmost state as it was.
    if (insertAfter == HWND_TOPMOST) window.exStyle |= WS_EX_TOPMOST;
    // A topmost window sent to the bottom loses its topmost state, as on Windows.
    if (insertAfter == HWND_NOTOPMOST || insertAfter == HWND_BOTTOM) window.exStyle &= ~WS_EX_TOPMOST;
  }
  if (insertAfter == HWND_BOTTOM) {
    siblings->push_back(window.hwnd);
  } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
    siblings->insert(siblings->begin(), window.hwnd);
  } else {
    auto after = std::find(siblings->begin(), siblings->end(), insertAfter);
    siblings->insert(after + 1, window.hwnd);
  }
  if (topLevel) {
    // Topmost windows stay above all others.
    std::stable_partition(siblings->begin(), siblings->end(), [&](HWND hwnd) {
      // The partition is stable, so each group keeps its own order. With T topmost, raising B in
      // T, A, B first gives B, T, A and then T, B, A: B ends at the top of the ordinary windows.
      auto other = manager.FindLocked(hwnd);
      return other && (other->exStyle & WS_EX_TOPMOST);
    });
  }
}

// Sends WM_PARENTNOTIFY up the chain of parents: each child without WS_EX_NOPARENTNOTIFY tells
// its parent, so the message climbs until a window has that style or is not a child.
void NotifyParents(HWND hwnd, UINT event) {
  WindowManager& manager = WindowManager::Instance();
  HWND current = hwnd;
  WORD id = 0;
  // The bound ends the climb even if the parent links formed a loop.
  for (int depth = 0; depth < 1000; ++depth) {
    HWND parent;
    {
      // The lock covers only the lookup and is released before the send, since the parent's
      // procedure may call back into these functions. Each round looks the window up again, so the
      // climb stops if a handler destroyed it.
      std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
      auto window = manager.FindLocked(current);
      if (!window || !window->parent || !(window->style & WS_CHILD) || (window->exStyle & WS_EX_NOPARENTNOTIFY))
        return;
      // The id is taken once, from the window the event is about. For a button in a panel in a
      // dialog, both panel and dialog receive the button's id and handle, not the panel's.
      if (current == hwnd) id = static_cast<WORD>(window->id);
      parent = window->parent;
    }
    SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, id), reinterpret_cast<LPARAM>(hwnd));
    current = parent;
  }
}

}  // namespace

// The frame is the same on all four sides; caption and menu bar add to the top only.
Insets FrameInsets(DWORD style, DWORD exStyle, bool menu) {
  const int frame = FrameWidth(style, exStyle);
  Insets insets{frame, frame, frame, frame};
  insets.top += CaptionHeight(style, exStyle);
  if (menu) insets.top += kMenuBar;
  return insets;
}

Insets NonClientInsets(DWORD style, DWORD exStyle) {
  // Top-level menu bars are not drawn by this window system (no window of the system has one).
  Insets insets = FrameInsets(style, exStyle, false);
  // The style bits alone reserve the room for the bars, whatever their range or enabled state.
  if (style & WS_VSCROLL) insets.right += kScrollBar;
  if (style & WS_HSCROLL) insets.bottom += kScrollBar;
  return insets;
}

bool AsksMinMaxInfo(DWORD style) {
  // Sizable windows and overlapped top-level windows, as DefWindowProc's WM_WINDOWPOSCHANGING
  // documents it.
  if (style & WS_CHILD) return false;
  // WS_OVERLAPPED is zero and cannot be tested for, so a top-level window counts as overlapped
  // when WS_POPUP is absent. A popup is asked only if it has a sizing frame.
  return (style & WS_THICKFRAME) || !(style & WS_POPUP);
}

// Fills in defaults and lets the window procedure overwrite them through WM_GETMINMAXINFO. It
// sends a message, so the engine lock must not be held.
MINMAXINFO QueryMinMaxInfo(HWND hwnd, DWORD style, DWORD exStyle) {
  const int frame = FrameWidth(style, exStyle);
  MINMAXINFO info{};
  // The maximized size exceeds the screen by one frame on each side and the position starts one
  // frame outside it, so the frame itself lies off the screen.
  info.ptMaxSize = {kScreenWidth + 2 * frame, kScreenHeight + 2 * frame};
  info.ptMaxPosition = {-frame, -frame};
  info.ptMinTrackSize = {kMinTrackWidth, kMinTrackHeight};
  info.ptMaxTrackSize = {kMaxTrackWidth, kMaxTrackHeight};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

LRESULT DefaultNcCalcSize(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  if (!lParam) return 0;
  // With wParam set, lParam points to NCCALCSIZE_PARAMS and only its first rectangle is changed;
  // otherwise it points to a single RECT. In both forms the window rectangle comes in and the
  // client rectangle goes out, in the same coordinates.
  RECT* rect = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
  Snapshot window;
  if (!TakeSnapshot(hwnd, window)) return 0;
  const Insets insets = NonClientInsets(window.style, window.exStyle);
  rect->left = AddWrapping(rect->left, insets.left);
  rect->top = AddWrapping(rect->top, insets.top);
  rect->right = AddWrapping(rect->right, -insets.right);
  rect->bottom = AddWrapping(rect->bottom, -insets.bottom);
  KeepOrdered(*rect);
  return 0;
}

LRESULT DefaultNcHitTest(HWND hwnd, LPARAM lParam) {
  // The macros sign-extend each 16-bit half, so a point left of or above the screen origin stays
  // negative: 0xFFF6 reads as -10.
  const LONG x = GET_X_LPARAM(lParam);
  const LONG y = GET_Y_LPARAM(lParam);
  RECT window{}, client{};
  DWORD style, exStyle;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    WindowManager& manager = WindowManager::Instance();
    auto object = manager.FindLocked(hwnd);
    if (!object) return HTNOWHERE;
    // Both rectangles in screen coordinates.
    POINT origin{0, 0};
    // A child's rectangles are stored relative to its parent's client area, so the parent's client
    // origin is added. Those of a top-level window are screen coordinates already.
    if (auto parent = manager.FindLocked(object->parent)) origin = manager.ClientOriginLocked(*parent);
    window = object->windowRect;
    client = object->clientRect;
    for (RECT* rect : {&window, &client}) OffsetRect(rect, origin.x, origin.y);
    style = object->style;
    exStyle = object->exStyle;
  }
  if (!Contains(window, x, y)) return HTNOWHERE;
  if (Contains(client, x, y)) return HTCLIENT;
  // In 64 bits: edges near the ends of the coordinate range do not overflow.
  const int64_t px = x, py = y;
  // The bars are looked for directly outside the stored client rectangle, vertical to the right
  // and horizontal below. The corner where two bars meet is beside neither range and falls through
  // to HTBORDER.
  if ((style & WS_VSCROLL) && px >= client.right && px < int64_t{client.right} + kScrollBar && py >= client.top &&
      py < client.bottom)
    return HTVSCROLL;
  if ((style & WS_HSCROLL) && py >= client.bottom && py < int64_t{client.bottom} + kScrollBar && px >= client.left &&
      px < client.right)
    return HTHSCROLL;
  const int64_t frame = FrameWidth(style, exStyle);
  const int64_t caption = CaptionHeight(style, exStyle);
  if (caption && py >= window.top + frame && py < window.top + frame + caption && px >= window.left + frame &&
      px < window.right - frame)
    return HTCAPTION;
  // The sizing frame answers HTBORDER too: no window of the system is sized by its frame.
  return HTBORDER;
}

LRESULT DefaultWindowPosChanging(HWND hwnd, LPARAM lParam) {
  auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
  // pos belongs to the sender, and changes made here are what SetWindowPos goes on to use. With
  // SWP_NOSIZE there is no new size to limit.
  if (!pos || (pos->flags & SWP_NOSIZE)) return 0;
  Snapshot window;
  if (!TakeSnapshot(hwnd, window) || window.child || !AsksMinMaxInfo(window.style)) return 0;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    auto object = WindowManager::Instance().FindLocked(hwnd);
    if (!object || object->messageOnly) return 0;
  }
  const MINMAXINFO info = QueryMinMaxInfo(hwnd, window.style, window.exStyle);
  // std::clamp requires an upper bound no lower than the lower one, and the window procedure may
  // have answered otherwise. With a minimum of 300 and a maximum of 200 the bounds become 300 and
  // 300, so the minimum wins.
  pos->cx = std::clamp<int>(pos->cx, info.ptMinTrackSize.x, std::max(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
  pos->cy = std::clamp<int>(pos->cy, info.ptMinTrackSize.y, std::max(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
  return 0;
}

// Turns WM_WINDOWPOSCHANGED into WM_MOVE and WM_SIZE. SetWindowPos does not send these two itself,
// so a procedure that keeps the message from this default does not get them from a position
// change.
LRESULT DefaultWindowPosChanged(HWND hwnd, LPARAM lParam) {
  auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
  if (!pos) return 0;
  Snapshot window;
  if (!TakeSnapshot(hwnd, window)) return 0;
  // A frame change can move or resize the client area while the window rectangle stays. If a
  // caption is added, SetWindowPos reports SWP_NOMOVE and SWP_NOSIZE, yet the client top shifts
  // and both messages are still due.
  const bool frameChanged = (pos->flags & SWP_FRAMECHANGED) != 0;
  const bool moved = !(pos->flags & kSwpNoClientMove) && (frameChanged || !(pos->flags & SWP_NOMOVE));
  const bool sized = !(pos->flags & kSwpNoClientSize) && (frameChanged || !(pos->flags & SWP_NOSIZE));
  if (moved) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(window.client.left, window.client.top));
  if (sized) {
    // The WM_MOVE handler may have resized or destroyed the window, so the size is read afresh.
    if (!TakeSnapshot(hwnd, window)) return 0;
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(window.client), Height(window.client)));
  }
  return 0;
}

void CalcCreatedClient(HWND hwnd) {
  Snapshot window;
  if (!TakeSnapshot(hwnd, window)) return;
  RECT client = window.window;
  // The FALSE form passes one RECT, which starts as the window rectangle and comes back as the
  // client rectangle.
  SendMessageW(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
  KeepOrdered(client);
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  // Looked up again because the procedure ran in between and may have destroyed the window.
  if (auto object = WindowManager::Instance().FindLocked(hwnd)) object->clientRect = client;
}

// Sends WM_SIZE, then WM_MOVE, then tells the parents, and shows the window last. Any of these
// handlers may destroy it, hence the check before each further step.
void FinishCreatedWindow(HWND hwnd, bool show) {
  Snapshot window;
  if (!TakeSnapshot(hwnd, window)) return;
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(window.client), Height(window.client)));
  if (!TakeSnapshot(hwnd, window)) return;
  SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(window.client.left, window.client.top));
  if (!IsWindow(hwnd)) return;
  NotifyParents(hwnd, WM_CREATE);
  if (show && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
}

// The window must still be in the tables with its parent link, or the climb ends at its first
// lookup.
void NotifyParentOfDestroy(HWND hwnd) { NotifyParents(hwnd, WM_DESTROY); }

}  // namespace platform::win32

using platform::win32::Snapshot;
using platform::win32::WaitEngine;
using platform::win32::WindowManager;

// Asks the window with WM_WINDOWPOSCHANGING, works out the new rectangles, stores them under the
// lock and reports with WM_WINDOWPOSCHANGED. Messages go out with the lock released, and until the
// result is stored each one is followed by a check that the window still exists.
BOOL SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Snapshot before;
  if (!platform::win32::TakeSnapshot(hWnd, before)) return FALSE;
  // Showing a visible window or hiding a hidden one is no change.
  if (before.style & WS_VISIBLE) flags &= ~SWP_SHOWWINDOW;
  else flags &= ~SWP_HIDEWINDOW;
  if (flags & SWP_SHOWWINDOW) flags &= ~SWP_HIDEWINDOW;
  // The two client flags are results, worked out at the end for DefaultWindowPosChanged. They are
  // stripped from the caller's flags here and again from what the window's handler leaves in pos.
  flags &= ~(platform::win32::kSwpNoClientSize | platform::win32::kSwpNoClientMove);

  // What the window is told it will get: the kept values where a flag keeps them.
  WINDOWPOS pos{hWnd, insertAfter, x, y, cx, cy, flags};
  if (flags & SWP_NOMOVE) {
    pos.x = before.window.left;
    pos.y = before.window.top;
  }
  if (flags & SWP_NOSIZE) {
    pos.cx = platform::win32::Width(before.window);
    pos.cy = platform::win32::Height(before.window);
  }
  if (!(flags & SWP_NOSENDCHANGING)) {
    SendMessageW(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!IsWindow(hWnd)) return FALSE;
  }
  flags = pos.flags & ~(platform::win32::kSwpNoClientSize | platform::win32::kSwpNoClientMove);

  using platform::win32::Edge;
  RECT window = before.window;
  if (!(flags & SWP_NOMOVE))
    window = {pos.x, pos.y, Edge(pos.x, platform::win32::Width(window)), Edge(pos.y, platform::win32::Height(window))};
  if (!(flags & SWP_NOSIZE)) {
    // Applied after the move, so the size counts from the new corner: 10,10-110,60 moved to 20,20
    // is first 20,20-120,70, and a size of 200 by 100 then makes it 20,20-220,120. A negative size
    // becomes zero.
    window.right = Edge(window.left, std::max(pos.cx, 0));
    window.bottom = Edge(window.top, std::max(pos.cy, 0));
  }
  // Judged by the rectangles and not by the flags, so a request for the present position and size
  // counts as no change.
  const bool sized = platform::win32::Width(window) != platform::win32::Width(before.window) ||
                     platform::win32::Height(window) != platform::win32::Height(before.window);
  const bool moved = window.left != before.window.left || window.top != before.window.top;

  RECT client = before.client;
  if (sized || (flags & SWP_FRAMECHANGED)) {
    // The procedure receives the new window, old window and old client rectangles, in that order,
    // and turns the first into the new client rectangle.
    NCCALCSIZE_PARAMS params{{window, before.window, before.client}, &pos};
    SendMessageW(hWnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    if (!IsWindow(hWnd)) return FALSE;
    client = params.rgrc[0];
    platform::win32::KeepOrdered(client);
  } else {
    // With size and frame unchanged the client area just travels with the window, and the
    // procedure is not asked.
    const int64_t dx = int64_t{window.left} - before.window.left;
    const int64_t dy = int64_t{window.top} - before.window.top;
    client = {Edge(client.left, dx), Edge(client.top, dy), Edge(client.right, dx), Edge(client.bottom, dy)};
  }

  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    auto object = WindowManager::Instance().FindLocked(hWnd);
    if (!object) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Read again from the object, because handlers that ran since the snapshot may have moved the
    // window.
    const RECT oldWindow = object->windowRect;
    const RECT oldClient = object->clientRect;
    object->windowRect = window;
    object->clientRect = client;
    if (flags & SWP_SHOWWINDOW) object->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) object->style &= ~WS_VISIBLE;
    bool reordered = false;
    if (!(flags & SWP_NOZORDER)) {
      std::vector<HWND>* siblings = WindowManager::Instance().SiblingsLocked(*object);
      // The place is compared before and after, so raising a window that is already on top does
      // not count as reordering. A window without a sibling list gives 0 both times.
      const auto place = [&] {
        return siblings ? std::find(siblings->begin(), siblings->end(), hWnd) - siblings->begin() : 0;
      };
      const auto before = place();
      platform::win32::ReorderLocked(*object, pos.hwndInsertAfter);
      reordered = place() != before;
    }
    platform::win32::AfterWindowPosLocked(*object, oldWindow, oldClient, flags, reordered);
  }
  // A hidden focus gives the focus to the parent (Windows leaves open whether before or after
  // WM_WINDOWPOSCHANGED; here before).
  if (flags & SWP_HIDEWINDOW) platform::win32::FocusAfterHide(hWnd);

  // The final flags tell what really happened: a move or resize that changed nothing is marked
  // SWP_NOMOVE or SWP_NOSIZE even if the caller asked for it.
  UINT changed = flags;
  if (!moved) changed |= SWP_NOMOVE;
  if (!sized) changed |= SWP_NOSIZE;
  if (platform::win32::Width(client) == platform::win32::Width(before.client) &&
      platform::win32::Height(client) == platform::win32::Height(before.client))
    changed |= platform::win32::kSwpNoClientSize;
  if (client.left == before.client.left && client.top == before.client.top)
    changed |= platform::win32::kSwpNoClientMove;
  WINDOWPOS done{hWnd, pos.hwndInsertAfter, window.left, window.top, platform::win32::Width(window),
                 platform::win32::Height(window), changed};
  SendMessageW(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
  // Without SWP_NOACTIVATE a visible top-level window is activated, after its new position.
  if (!(flags & SWP_NOACTIVATE) && !before.child && !before.messageOnly && IsWindowVisible(hWnd) &&
      GetWindowThreadProcessId(hWnd, nullptr) == GetCurrentThreadId())
    SetActiveWindow(hWnd);
  return TRUE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint) {
  // The null insertAfter equals HWND_TOP but has no effect, as SWP_NOZORDER is set.
  return SetWindowPos(hWnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

// SWP_NOACTIVATE is left out, so a visible top-level window of the calling thread is activated as
// well as raised.
BOOL BringWindowToTop(HWND hWnd) { return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// Returns whether the window was visible before, not whether the call succeeded. FALSE can
// therefore mean a hidden window that is now shown.
BOOL ShowWindow(HWND hWnd, int command) {
  Snapshot window;
  if (!platform::win32::TakeSnapshot(hWnd, window)) return FALSE;
  const bool wasVisible = (window.style & WS_VISIBLE) != 0;
  const bool show = command != SW_HIDE;
  if (show == wasVisible) return wasVisible ? TRUE : FALSE;
  // Sent before the style changes, so a handler that calls IsWindowVisible still sees the old
  // state.
  SendMessageW(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  if (!IsWindow(hWnd)) return wasVisible ? TRUE : FALSE;
  // The z-order stays: a shown child keeps its place among its siblings (and so its tab order).
  UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
  // Without this flag SetWindowPos ends by activating a visible top-level window.
  if (window.child || command == SW_HIDE || command == SW_SHOWNOACTIVATE || command == SW_SHOWNA ||
      command == SW_SHOWMINNOACTIVE)
    flags |= SWP_NOACTIVATE;
  SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, flags);
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
  if (!hWnd) return FALSE;
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  WindowManager& manager = WindowManager::Instance();
  auto window = manager.FindLocked(hWnd);
  // A window counts as visible only if it and every ancestor have WS_VISIBLE. Owners are not
  // consulted. A parent missing from the tables, or a chain beyond the bound, gives FALSE.
  for (int depth = 0; window && depth < 1000; ++depth) {
    if (!(window->style & WS_VISIBLE)) return FALSE;
    if (!window->parent) return TRUE;
    window = manager.FindLocked(window->parent);
  }
  return FALSE;
}

BOOL EnableWindow(HWND hWnd, BOOL enable) {
  bool wasDisabled;
  if (!enable) {
    // Before a window is disabled it is told to end what it is in the middle of (capture,
    // menus), as on Windows; then the state changes and the focus leaves it.
    std::unique_lock<std::mutex> lock(WaitEngine::Instance().Lock());
    auto window = WindowManager::Instance().FindLocked(hWnd);
    // WM_CANCELMODE is sent only when the state will really change, not to a window already
    // disabled.
    const bool disabling = window && hWnd && window->threadId != 0 && !(window->style & WS_DISABLED);
    lock.unlock();
    if (disabling) SendMessageW(hWnd, WM_CANCELMODE, 0, 0);
  }
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    // A fresh lookup, since the WM_CANCELMODE handler may have destroyed the window or changed its
    // state.
    auto window = WindowManager::Instance().FindLocked(hWnd);
    if (!window || !hWnd) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (window->threadId == 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    wasDisabled = (window->style & WS_DISABLED) != 0;
    // Already in the requested state: enabling an enabled window compares false with false and
    // returns FALSE, without WM_ENABLE.
    if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
    if (enable) window->style &= ~WS_DISABLED;
    else window->style |= WS_DISABLED;
  }
  if (!enable) platform::win32::FocusAfterDisable(hWnd);
  SendMessageW(hWnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd) {
  if (!hWnd) return FALSE;
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto window = WindowManager::Instance().FindLocked(hWnd);
  // Only the window's own bit counts; unlike IsWindowVisible, this does not look at the parents.
  return window && !(window->style & WS_DISABLED) ? TRUE : FALSE;
}
