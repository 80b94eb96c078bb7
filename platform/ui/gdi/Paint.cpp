// BeginPaint and EndPaint, GetUpdateRect, and DefWindowProc's painting: the frame (WM_NCPAINT),
// the background (WM_ERASEBKGND) and WM_PRINT.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/ui/Caret.h"
#include "platform/ui/controls/ScrollBar.h"
#include "platform/ui/gdi/Objects.h"
#include "platform/win32/Input.h"
#include "platform/win32/Messages.h"
#include "platform/win32/Painting.h"
#include "platform/win32/UpdateRegion.h"
#include "platform/win32/WaitEngine.h"
#include "platform/win32/Window.h"
#include "platform/win32/WindowFrame.h"

namespace platform::ui::gdi {

namespace {

using win32::WaitEngine;
using win32::WindowManager;
using win32::WindowObject;

// Painting here starts from a copy of a window's geometry taken under the wait engine's lock; the
// GDI calls and messages that follow run without that lock. The default handlers draw the frame,
// fill the class background or print a window and its children from such a copy. BeginPaint has
// the frame painted first, then takes the update region, makes a context clipped to it and asks
// for the erasing. A successful BeginPaint must be matched by EndPaint, which removes the context
// and ends the caret's pause.
struct Geometry {
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT window{};  // window coordinates: (0, 0, width, height)
  RECT client{};  // window coordinates
  HBRUSH background = nullptr;
  std::vector<std::pair<HWND, RECT>> children;  // visible ones, bottom first, window rectangles
};

// Fails for a null or unknown handle and for a window whose threadId is 0. Both rectangles are
// rebased to the window's corner: a window at (100, 50, 300, 200) with its client at (104, 73,
// 296, 196) gives (0, 0, 200, 150) and (4, 23, 196, 146).
bool Snapshot(HWND hwnd, Geometry& out) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  WindowManager& manager = WindowManager::Instance();
  auto window = manager.FindLocked(hwnd);
  if (!hwnd || !window || window->threadId == 0) return false;
  out.style = window->style;
  out.exStyle = window->exStyle;
  out.window = window->windowRect;
  out.client = window->clientRect;
  // The client is shifted first, since it needs the window's original corner, which the next call
  // turns into (0, 0).
  OffsetRect(&out.client, RectList::Negated(out.window.left), RectList::Negated(out.window.top));
  OffsetRect(&out.window, RectList::Negated(out.window.left), RectList::Negated(out.window.top));
  out.background = window->windowClass ? window->windowClass->info.hbrBackground : nullptr;
  for (auto it = window->children.rbegin(); it != window->children.rend(); ++it) {
    auto child = manager.FindLocked(*it);
    if (child && (child->style & WS_VISIBLE)) out.children.emplace_back(*it, child->windowRect);
  }
  return true;
}

// The difference is taken in 64 bits, so coordinates far apart cannot overflow; a reversed pair
// such as 10 and 4 gives 0.
LONG Span(LONG from, LONG to) { return static_cast<LONG>(std::clamp<int64_t>(int64_t{to} - from, 0, INT32_MAX)); }

// A band of the given width along the inside of a rectangle.
void Ring(HDC hdc, const RECT& r, int width, HBRUSH brush) {
  const RECT bands[] = {{r.left, r.top, r.right, r.top + width},
                        {r.left, r.bottom - width, r.right, r.bottom},
                        {r.left, r.top + width, r.left + width, r.bottom - width},
                        {r.right - width, r.top + width, r.right, r.bottom - width}};
  for (const RECT& band : bands) FillRect(hdc, &band, brush);
}

}  // namespace

void DrawFrame(HDC hdc, HWND hwnd) {
  Geometry g;
  if (!Snapshot(hwnd, g) || EqualRect(&g.window, &g.client)) return;
  RECT r = g.window;
  // The frame proper: a sizing frame or a dialog frame is a raised edge with the face colour
  // inside it; a border is a line in the window-frame colour.
  if (g.style & WS_THICKFRAME) {
    // BF_ADJUST shrinks r past the two-pixel edge, which is why the ring and the inset below take
    // the frame's width less 2.
    DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    Ring(hdc, r, win32::kSizingFrame - 2, GetSysColorBrush(COLOR_ACTIVEBORDER));
    InflateRect(&r, -(win32::kSizingFrame - 2), -(win32::kSizingFrame - 2));
  } else if ((g.style & WS_DLGFRAME) || (g.exStyle & WS_EX_DLGMODALFRAME)) {
    DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    Ring(hdc, r, win32::kDialogFrame - 2, GetSysColorBrush(COLOR_3DFACE));
    InflateRect(&r, -(win32::kDialogFrame - 2), -(win32::kDialogFrame - 2));
  } else if (g.style & WS_BORDER) {
    FrameRect(hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -win32::kBorder, -win32::kBorder);
  }
  // WS_CAPTION is made of WS_BORDER and WS_DLGFRAME, so both bits must be there; a plain & test
  // would give a merely bordered window a caption.
  if ((g.style & WS_CAPTION) == WS_CAPTION) {
    // The caption band (its text comes with the fonts).
    const int height = (g.exStyle & WS_EX_TOOLWINDOW) ? win32::kSmallCaption : win32::kCaption;
    const RECT caption{r.left, r.top, r.right, r.top + height};
    FillRect(hdc, &caption, GetSysColorBrush(GetActiveWindow() == hwnd ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    r.top += height;
  }
  if (g.exStyle & WS_EX_CLIENTEDGE) DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (g.exStyle & WS_EX_STATICEDGE) DrawEdge(hdc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  if (g.style & (WS_VSCROLL | WS_HSCROLL)) scrollbars::DrawWindowBars(hdc, hwnd, g.client);
}

void DefaultNcPaint(HWND hwnd) {
  Geometry g;
  if (!Snapshot(hwnd, g) || EqualRect(&g.window, &g.client)) return;
  HDC hdc = GetWindowDC(hwnd);
  if (!hdc) return;
  ExcludeClipRect(hdc, g.client.left, g.client.top, g.client.right, g.client.bottom);
  DrawFrame(hdc, hwnd);
  ReleaseDC(hwnd, hdc);
}

LRESULT DefaultEraseBackground(HWND hwnd, HDC hdc) {
  Geometry g;
  if (!Snapshot(hwnd, g) || !g.background) return 0;
  const RECT client{0, 0, Span(g.client.left, g.client.right), Span(g.client.top, g.client.bottom)};
  return FillRect(hdc, &client, g.background) ? 1 : 0;
}

// Expects the context's origin at the window's corner. Children get WM_PRINT with the same flags
// once the origin is moved to their own corner, so a child that falls back on this handler prints
// its children in turn.
void DefaultPrint(HWND hwnd, HDC hdc, LPARAM flags) {
  if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(hwnd)) return;
  Geometry g;
  if (!Snapshot(hwnd, g) || !FindDC(hdc)) return;
  if (flags & PRF_NONCLIENT) {
    // The exclusion has to be undone before the client part, which would otherwise be clipped
    // away.
    SaveDC(hdc);
    ExcludeClipRect(hdc, g.client.left, g.client.top, g.client.right, g.client.bottom);
    DrawFrame(hdc, hwnd);
    RestoreDC(hdc, -1);
  }
  // The level is kept so that the last RestoreDC gets back to it even if a message handler left
  // states of its own saved.
  const int saved = SaveDC(hdc);
  OffsetViewportOrgEx(hdc, g.client.left, g.client.top, nullptr);
  IntersectClipRect(hdc, 0, 0, Span(g.client.left, g.client.right), Span(g.client.top, g.client.bottom));
  if (flags & PRF_ERASEBKGND) SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
  if (flags & PRF_CLIENT) SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(hdc), flags);
  if (flags & PRF_CHILDREN) {
    // Bottom first, so the ones above are drawn over them.
    for (const auto& [child, rect] : g.children) {
      SaveDC(hdc);
      OffsetViewportOrgEx(hdc, rect.left, rect.top, nullptr);
      IntersectClipRect(hdc, 0, 0, Span(rect.left, rect.right), Span(rect.top, rect.bottom));
      SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(hdc), flags);
      RestoreDC(hdc, -1);
    }
  }
  RestoreDC(hdc, saved);
}

}  // namespace platform::ui::gdi

using platform::ui::gdi::RectList;
using platform::win32::WaitEngine;
using platform::win32::WindowManager;

// The lock is let go between the two lookups because the WM_NCPAINT handler may call functions
// that take this non-recursive mutex. The second lookup is needed since the handler may have
// destroyed the window.
HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT paint) {
  if (!paint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::memset(paint, 0, sizeof *paint);
  bool frame;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    auto window = WindowManager::Instance().FindLocked(hWnd);
    if (!hWnd || !window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    frame = platform::win32::TakeFrameLocked(*window);
  }
  // The caret is off while the thread paints (EndPaint draws it again).
  platform::ui::CaretPaintBegins();
  if (frame) SendMessageW(hWnd, WM_NCPAINT, 1, 0);
  RectList update;
  bool erase = false;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    auto window = WindowManager::Instance().FindLocked(hWnd);
    if (!window) {
      // Failures from here on end the caret's pause themselves: paint->hdc is still null, so
      // EndPaint would skip that step.
      platform::ui::CaretPaintEnds();
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    update = platform::win32::TakeUpdateLocked(*window, erase);
  }
  HDC hdc = platform::ui::gdi::MakeWindowDC(hWnd, true, &update, true);
  if (!hdc) {
    platform::ui::CaretPaintEnds();
    return nullptr;
  }
  paint->hdc = hdc;
  paint->rcPaint = update.Bounds();
  // A zero answer leaves the erasing to the caller.
  if (erase) paint->fErase = SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
  return hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* paint) {
  if (paint && paint->hdc) {
    // The test lets go of a context made by BeginPaint for this same window and leaves one from
    // GetDC, or of another window, in the table.
    platform::ui::gdi::RemoveDC(paint->hdc, [hWnd](const platform::ui::gdi::DeviceContext& dc) {
      return dc.paint && dc.hwnd == hWnd;
    });
    platform::ui::CaretPaintEnds();
  }
  return TRUE;
}

// Works on a copy of the region, so unlike BeginPaint it leaves the window still to be painted.
// The rectangle and the answer come from that copy, made before the erase message is sent.
BOOL GetUpdateRect(HWND hWnd, LPRECT rect, BOOL erase) {
  RectList update;
  bool eraseNow = false;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    auto window = WindowManager::Instance().FindLocked(hWnd);
    if (!hWnd || !window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    update = window->update;
    eraseNow = erase && window->eraseBackground && !update.IsEmpty();
  }
  if (eraseNow) {
    if (HDC hdc = platform::ui::gdi::MakeWindowDC(hWnd, true, &update, false)) {
      const bool erased = SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) != 0;
      ReleaseDC(hWnd, hdc);
      std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
      // The request to erase is dropped only if the handler answered non-zero; after a zero it
      // stands.
      if (auto window = WindowManager::Instance().FindLocked(hWnd); window && erased) window->eraseBackground = false;
    }
  }
  if (rect) *rect = update.Bounds();
  return update.IsEmpty() ? FALSE : TRUE;
}
