// CScrollImpl<T>: a window (or dialog) whose content is larger than its client area, scrolled by
// its own scroll bars, the keyboard-free scroll calls and the mouse wheel. T derives from it and
// from a CWindowImpl or CDialogImpl, chains its message map (CHAIN_MSG_MAP(CScrollImpl<T>)) and
// may give DoPaint(HDC), which paints the content in content coordinates (the viewport origin is
// moved by the offset).
//
// Defaults, as the WTL documents them: a line is a hundredth of the content size (at least 1), a
// page is the client size; the wheel scrolls SPI_GETWHEELSCROLLLINES lines per WHEEL_DELTA
// (a page with WHEEL_PAGESCROLL). The offset always stays within 0 .. content - client.
// The scroll flags default to SW_INVALIDATE | SW_ERASE | SW_SCROLLCHILDREN, so that child
// controls of a view move with its content; SetScrollExtendedStyle changes them.
#pragma once

#include <algorithm>

#include "platform/win32/AtlWindow.h"
#include "platform/win32/Windows.h"

#define SCRL_SCROLLCHILDREN 0x00000001u
#define SCRL_ERASEBACKGROUND 0x00000002u
#define WHEEL_PAGESCROLL 0xFFFFFFFFu

namespace WTL {

template <class T>
class CScrollImpl {
 public:
  POINT m_ptOffset{0, 0};
  SIZE m_sizeAll{0, 0};
  SIZE m_sizeLine{0, 0};
  SIZE m_sizePage{0, 0};
  SIZE m_sizeClient{0, 0};
  int m_zDelta = 0;  // wheel turns not yet scrolled (less than WHEEL_DELTA)
  UINT m_nWheelLines = 3;
  UINT m_uScrollFlags = SW_INVALIDATE | SW_ERASE | SW_SCROLLCHILDREN;
  DWORD m_dwExtendedStyle = SCRL_SCROLLCHILDREN | SCRL_ERASEBACKGROUND;

  CScrollImpl() { ReadWheelLines(); }

  DWORD GetScrollExtendedStyle() const { return m_dwExtendedStyle; }
  DWORD SetScrollExtendedStyle(DWORD style, DWORD mask = 0) {
    const DWORD previous = m_dwExtendedStyle;
    m_dwExtendedStyle = mask == 0 ? style : ((m_dwExtendedStyle & ~mask) | (style & mask));
    m_uScrollFlags = SW_INVALIDATE | ((m_dwExtendedStyle & SCRL_SCROLLCHILDREN) ? SW_SCROLLCHILDREN : 0u) |
                     ((m_dwExtendedStyle & SCRL_ERASEBACKGROUND) ? SW_ERASE : 0u);
    return previous;
  }

  // The content size; the offset goes back to (0, 0) unless resetOffset is false (then it is kept
  // in range). Line and page sizes return to their defaults.
  void SetScrollSize(int cx, int cy, BOOL redraw = TRUE, bool resetOffset = true) {
    m_sizeAll = SIZE{std::max(cx, 0), std::max(cy, 0)};
    if (resetOffset) MoveTo(0, 0, FALSE);
    m_sizeLine = SIZE{0, 0};
    m_sizePage = SIZE{0, 0};
    UpdateBars(redraw);
    SetScrollLine(0, 0);
    SetScrollPage(0, 0);
    SetScrollOffset(m_ptOffset.x, m_ptOffset.y, redraw);
    if (redraw) ::InvalidateRect(Window(), nullptr, TRUE);
  }
  void SetScrollSize(SIZE size, BOOL redraw = TRUE, bool resetOffset = true) {
    SetScrollSize(size.cx, size.cy, redraw, resetOffset);
  }
  void GetScrollSize(SIZE& size) const { size = m_sizeAll; }

  // Scrolls so that (x, y) of the content is at the client area's corner (kept in range).
  void SetScrollOffset(int x, int y, BOOL redraw = TRUE) { MoveTo(x, y, redraw); }
  void SetScrollOffset(POINT offset, BOOL redraw = TRUE) { MoveTo(offset.x, offset.y, redraw); }
  void GetScrollOffset(POINT& offset) const { offset = m_ptOffset; }

  // 0 takes the default (a hundredth of the content, at least 1).
  void SetScrollLine(int cx, int cy) {
    m_sizeLine.cx = cx > 0 ? cx : std::max<int>(m_sizeAll.cx / 100, 1);
    m_sizeLine.cy = cy > 0 ? cy : std::max<int>(m_sizeAll.cy / 100, 1);
  }
  void SetScrollLine(SIZE size) { SetScrollLine(size.cx, size.cy); }
  void GetScrollLine(SIZE& size) const { size = m_sizeLine; }
  // 0 takes the default (the client size).
  void SetScrollPage(int cx, int cy) {
    m_sizePage.cx = cx > 0 ? cx : std::max<int>(m_sizeClient.cx, 1);
    m_sizePage.cy = cy > 0 ? cy : std::max<int>(m_sizeClient.cy, 1);
  }
  void SetScrollPage(SIZE size) { SetScrollPage(size.cx, size.cy); }
  void GetScrollPage(SIZE& size) const { size = m_sizePage; }

  void ScrollLineDown() { DoScroll(SB_VERT, SB_LINEDOWN); }
  void ScrollLineUp() { DoScroll(SB_VERT, SB_LINEUP); }
  void ScrollPageDown() { DoScroll(SB_VERT, SB_PAGEDOWN); }
  void ScrollPageUp() { DoScroll(SB_VERT, SB_PAGEUP); }
  void ScrollTop() { DoScroll(SB_VERT, SB_TOP); }
  void ScrollBottom() { DoScroll(SB_VERT, SB_BOTTOM); }
  void ScrollLineRight() { DoScroll(SB_HORZ, SB_LINEDOWN); }
  void ScrollLineLeft() { DoScroll(SB_HORZ, SB_LINEUP); }
  void ScrollPageRight() { DoScroll(SB_HORZ, SB_PAGEDOWN); }
  void ScrollPageLeft() { DoScroll(SB_HORZ, SB_PAGEUP); }
  void ScrollAllLeft() { DoScroll(SB_HORZ, SB_TOP); }
  void ScrollAllRight() { DoScroll(SB_HORZ, SB_BOTTOM); }

  // One scroll-bar code on one bar; the thumb codes take the 32-bit track position.
  void DoScroll(int bar, int code) {
    const bool vertical = bar == SB_VERT;
    const LONG offset = vertical ? m_ptOffset.y : m_ptOffset.x;
    const LONG line = vertical ? m_sizeLine.cy : m_sizeLine.cx;
    const LONG page = vertical ? m_sizePage.cy : m_sizePage.cx;
    LONG target = offset;
    switch (code) {
      case SB_LINEUP: target = offset - line; break;
      case SB_LINEDOWN: target = offset + line; break;
      case SB_PAGEUP: target = offset - page; break;
      case SB_PAGEDOWN: target = offset + page; break;
      case SB_TOP: target = 0; break;
      case SB_BOTTOM: target = MaxOffset(bar); break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: {
        SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        if (::GetScrollInfo(Window(), bar, &info)) target = info.nTrackPos;
        break;
      }
      default: return;  // SB_ENDSCROLL and unknown codes
    }
    if (vertical)
      MoveTo(m_ptOffset.x, target, TRUE);
    else
      MoveTo(target, m_ptOffset.y, TRUE);
  }

  // T may give its own.
  void DoPaint(HDC hdc) { (void)hdc; }

  BEGIN_MSG_MAP(CScrollImpl)
    MESSAGE_HANDLER(WM_VSCROLL, OnVScroll)
    MESSAGE_HANDLER(WM_HSCROLL, OnHScroll)
    MESSAGE_HANDLER(WM_MOUSEWHEEL, OnMouseWheel)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_SETTINGCHANGE, OnSettingChange)
  END_MSG_MAP()

  LRESULT OnVScroll(UINT, WPARAM wParam, LPARAM, BOOL&) {
    Self()->DoScroll(SB_VERT, static_cast<int>(LOWORD(wParam)));
    return 0;
  }
  LRESULT OnHScroll(UINT, WPARAM wParam, LPARAM, BOOL&) {
    Self()->DoScroll(SB_HORZ, static_cast<int>(LOWORD(wParam)));
    return 0;
  }
  // Each whole WHEEL_DELTA scrolls the wheel lines (or a page); towards the user is down. A view
  // without vertical room scrolls sideways.
  LRESULT OnMouseWheel(UINT, WPARAM wParam, LPARAM, BOOL&) {
    m_zDelta += GET_WHEEL_DELTA_WPARAM(wParam);
    const int turns = m_zDelta / WHEEL_DELTA;
    m_zDelta %= WHEEL_DELTA;
    if (turns == 0) return 0;
    const int bar = MaxOffset(SB_VERT) > 0 || MaxOffset(SB_HORZ) == 0 ? SB_VERT : SB_HORZ;
    const bool vertical = bar == SB_VERT;
    const LONG step = m_nWheelLines == WHEEL_PAGESCROLL ? (vertical ? m_sizePage.cy : m_sizePage.cx)
                                                        : static_cast<LONG>(m_nWheelLines) * (vertical ? m_sizeLine.cy : m_sizeLine.cx);
    const LONG by = -turns * step;
    if (vertical)
      MoveTo(m_ptOffset.x, m_ptOffset.y + by, TRUE);
    else
      MoveTo(m_ptOffset.x + by, m_ptOffset.y, TRUE);
    return 0;
  }
  // The page follows the client size; the offset stays in range. Others see WM_SIZE too.
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL& handled) {
    UpdateBars(TRUE);
    SetScrollPage(0, 0);
    MoveTo(m_ptOffset.x, m_ptOffset.y, TRUE);
    handled = FALSE;
    return 0;
  }
  LRESULT OnPaint(UINT, WPARAM wParam, LPARAM, BOOL&) {
    T* self = Self();
    if (wParam) {
      const HDC hdc = reinterpret_cast<HDC>(wParam);
      POINT previous;
      ::SetViewportOrgEx(hdc, -m_ptOffset.x, -m_ptOffset.y, &previous);
      self->DoPaint(hdc);
      ::SetViewportOrgEx(hdc, previous.x, previous.y, nullptr);
      return 0;
    }
    PAINTSTRUCT paint;
    const HDC hdc = ::BeginPaint(Window(), &paint);
    if (!hdc) return 0;
    ::SetViewportOrgEx(hdc, -m_ptOffset.x, -m_ptOffset.y, nullptr);
    self->DoPaint(hdc);
    ::EndPaint(Window(), &paint);
    return 0;
  }
  LRESULT OnSettingChange(UINT, WPARAM, LPARAM, BOOL& handled) {
    ReadWheelLines();
    handled = FALSE;
    return 0;
  }

 private:
  T* Self() { return static_cast<T*>(this); }
  HWND Window() { return Self()->m_hWnd; }

  void ReadWheelLines() {
    UINT lines = 3;
    if (::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) m_nWheelLines = lines;
  }

  LONG MaxOffset(int bar) const {
    return bar == SB_VERT ? std::max<LONG>(m_sizeAll.cy - m_sizeClient.cy, 0)
                          : std::max<LONG>(m_sizeAll.cx - m_sizeClient.cx, 0);
  }

  // The bars from the content and client sizes. Showing or hiding a bar changes the client area,
  // which comes back here through WM_SIZE.
  void UpdateBars(BOOL redraw) {
    HWND hwnd = Window();
    if (!::IsWindow(hwnd)) return;
    RECT client{};
    ::GetClientRect(hwnd, &client);
    m_sizeClient = SIZE{client.right, client.bottom};
    SCROLLINFO horizontal{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, static_cast<int>(m_sizeAll.cx) - 1,
                          static_cast<UINT>(std::max<LONG>(m_sizeClient.cx, 0)), static_cast<int>(m_ptOffset.x), 0};
    ::SetScrollInfo(hwnd, SB_HORZ, &horizontal, redraw);
    ::GetClientRect(hwnd, &client);
    m_sizeClient = SIZE{client.right, client.bottom};
    SCROLLINFO vertical{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, static_cast<int>(m_sizeAll.cy) - 1,
                        static_cast<UINT>(std::max<LONG>(m_sizeClient.cy, 0)), static_cast<int>(m_ptOffset.y), 0};
    ::SetScrollInfo(hwnd, SB_VERT, &vertical, redraw);
    ::GetClientRect(hwnd, &client);
    m_sizeClient = SIZE{client.right, client.bottom};
  }

  // The offset, clamped; the pixels and (with the flags) the children move by the difference.
  void MoveTo(LONG x, LONG y, BOOL redraw) {
    x = std::clamp<LONG>(x, 0, MaxOffset(SB_HORZ));
    y = std::clamp<LONG>(y, 0, MaxOffset(SB_VERT));
    const LONG dx = m_ptOffset.x - x, dy = m_ptOffset.y - y;
    m_ptOffset = POINT{x, y};
    HWND hwnd = Window();
    if (!::IsWindow(hwnd)) return;
    ::SetScrollPos(hwnd, SB_HORZ, static_cast<int>(x), redraw);
    ::SetScrollPos(hwnd, SB_VERT, static_cast<int>(y), redraw);
    if (dx == 0 && dy == 0) return;
    const UINT flags = redraw ? m_uScrollFlags : (m_uScrollFlags & SW_SCROLLCHILDREN);
    ::ScrollWindowEx(hwnd, static_cast<int>(dx), static_cast<int>(dy), nullptr, nullptr, nullptr, nullptr, flags);
  }
};

}  // namespace WTL
