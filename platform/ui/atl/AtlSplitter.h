// A WTL-like vertical splitter window: two panes side by side (left 0, right 1) with a bar
// between them that the mouse moves.
//
// The toolkit's defaults: the bar is SM_CXSIZEFRAME wide, plus an edge of 2 x SM_CXEDGE when the
// splitter has WS_EX_CLIENTEDGE; the panes have no minimum size; SPLIT_PROPORTIONAL keeps the
// bar's share of the width when the splitter is resized; full drag is on (m_bFullDrag).
// The position is the left pane's width; -1 puts the bar in the middle, and every position is
// kept within the minimum pane sizes.
//
// Mouse: over the bar the cursor is IDC_SIZEWE; a press there captures the mouse and the bar
// follows it. With full drag the panes move as it goes; without, a ghost bar (the 8 x 8 halftone
// pattern inverted into the window DC) follows the mouse and the panes move on the release. Esc
// during a drag puts the bar back; a double click centres it. WM_SETFOCUS passes the focus to the
// single pane or the default active pane; the panes' WM_COMMAND and WM_NOTIFY go on to the
// splitter's parent.
//
// Not built (nothing uses them): horizontal splitters, SPLIT_NONINTERACTIVE, SPLIT_RIGHTALIGNED,
// SPLIT_BOTTOMALIGNED, keyboard moving of the bar.
#pragma once

#include <algorithm>

#include "platform/ui/Screen.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/gdi/Bitmaps.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/win32/AtlWindow.h"
#include "platform/win32/Windows.h"

#define SPLIT_PANE_LEFT 0
#define SPLIT_PANE_RIGHT 1
#define SPLIT_PANE_TOP SPLIT_PANE_LEFT
#define SPLIT_PANE_BOTTOM SPLIT_PANE_RIGHT
#define SPLIT_PANE_NONE (-1)

#define SPLIT_PROPORTIONAL 0x00000001u
#define SPLIT_NONINTERACTIVE 0x00000002u
#define SPLIT_RIGHTALIGNED 0x00000004u

namespace WTL {

template <class T, bool t_bVertical = true>
class CSplitterImpl {
  static_assert(t_bVertical, "only vertical splitters are built");

 public:
  enum { m_nPanesCount = 2, m_nPropMax = 10000 };

  HWND m_hWndPane[m_nPanesCount] = {nullptr, nullptr};
  RECT m_rcSplitter{0, 0, 0, 0};
  int m_xySplitterPos = -1;
  int m_nDefActivePane = SPLIT_PANE_NONE;
  int m_cxySplitBar = 4;
  int m_cxyMin = 0;
  int m_cxyBarEdge = 0;
  bool m_bFullDrag = true;
  int m_cxyDragOffset = 0;
  int m_nProportionalPos = 0;
  bool m_bUpdateProportionalPos = true;
  DWORD m_dwExtendedStyle = SPLIT_PROPORTIONAL;
  int m_nSinglePane = SPLIT_PANE_NONE;
  // A drag under way: where the bar was when it began, and whether the ghost shows.
  bool m_bDragging = false;
  int m_xyDragStartPos = -1;
  bool m_bGhostShown = false;
  int m_xyGhostPos = -1;

  // ---- panes ----

  void SetSplitterPanes(HWND left, HWND right, bool update = true) {
    m_hWndPane[SPLIT_PANE_LEFT] = left;
    m_hWndPane[SPLIT_PANE_RIGHT] = right;
    if (update) UpdateSplitterLayout();
  }
  bool SetSplitterPane(int pane, HWND window, bool update = true) {
    if (pane != SPLIT_PANE_LEFT && pane != SPLIT_PANE_RIGHT) return false;
    m_hWndPane[pane] = window;
    if (update) UpdateSplitterLayout();
    return true;
  }
  HWND GetSplitterPane(int pane) const {
    if (pane != SPLIT_PANE_LEFT && pane != SPLIT_PANE_RIGHT) return nullptr;
    return m_hWndPane[pane];
  }

  bool SetActivePane(int pane) {
    if ((pane != SPLIT_PANE_LEFT && pane != SPLIT_PANE_RIGHT) || !m_hWndPane[pane]) return false;
    if (m_nSinglePane != SPLIT_PANE_NONE && pane != m_nSinglePane) return false;
    ::SetFocus(m_hWndPane[pane]);
    m_nDefActivePane = pane;
    return true;
  }
  int GetActivePane() const {
    HWND focus = ::GetFocus();
    for (int pane = 0; pane < m_nPanesCount; ++pane)
      if (m_hWndPane[pane] && (focus == m_hWndPane[pane] || ::IsChild(m_hWndPane[pane], focus))) return pane;
    return SPLIT_PANE_NONE;
  }
  bool SetDefaultActivePane(int pane) {
    if (pane != SPLIT_PANE_LEFT && pane != SPLIT_PANE_RIGHT) return false;
    m_nDefActivePane = pane;
    return true;
  }
  bool SetDefaultActivePane(HWND window) {
    for (int pane = 0; pane < m_nPanesCount; ++pane)
      if (window == m_hWndPane[pane]) {
        m_nDefActivePane = pane;
        return true;
      }
    return false;
  }
  int GetDefaultActivePane() const { return m_nDefActivePane; }

  bool SetSinglePaneMode(int pane = SPLIT_PANE_NONE) {
    if (pane != SPLIT_PANE_LEFT && pane != SPLIT_PANE_RIGHT && pane != SPLIT_PANE_NONE) return false;
    if (pane != SPLIT_PANE_NONE) {
      if (m_hWndPane[pane] && !::IsWindowVisible(m_hWndPane[pane])) ::ShowWindow(m_hWndPane[pane], SW_SHOW);
      const int other = pane == SPLIT_PANE_LEFT ? SPLIT_PANE_RIGHT : SPLIT_PANE_LEFT;
      if (m_hWndPane[other]) ::ShowWindow(m_hWndPane[other], SW_HIDE);
      if (m_nDefActivePane != pane) m_nDefActivePane = pane;
    } else if (m_nSinglePane != SPLIT_PANE_NONE) {
      const int other = m_nSinglePane == SPLIT_PANE_LEFT ? SPLIT_PANE_RIGHT : SPLIT_PANE_LEFT;
      if (m_hWndPane[other]) ::ShowWindow(m_hWndPane[other], SW_SHOW);
    }
    m_nSinglePane = pane;
    UpdateSplitterLayout();
    return true;
  }
  int GetSinglePaneMode() const { return m_nSinglePane; }

  DWORD GetSplitterExtendedStyle() const { return m_dwExtendedStyle; }
  DWORD SetSplitterExtendedStyle(DWORD style, DWORD mask = 0) {
    const DWORD previous = m_dwExtendedStyle;
    m_dwExtendedStyle = mask == 0 ? style : ((m_dwExtendedStyle & ~mask) | (style & mask));
    return previous;
  }

  // ---- geometry ----

  void SetSplitterRect(const RECT* rect = nullptr, bool update = true) {
    if (rect) {
      m_rcSplitter = *rect;
    } else {
      ::GetClientRect(Self()->m_hWnd, &m_rcSplitter);
    }
    if ((m_dwExtendedStyle & SPLIT_PROPORTIONAL) && m_xySplitterPos != -1 && !m_bUpdateProportionalPos)
      UpdateByProportionalPos();
    if (update) UpdateSplitterLayout();
  }
  void GetSplitterRect(RECT* rect) const {
    if (rect) *rect = m_rcSplitter;
  }

  // Moves the bar (the left pane's width; -1: the middle), kept within the minimum pane sizes.
  // Answers whether the position changed.
  bool SetSplitterPos(int pos = -1, bool update = true) {
    const int total = m_rcSplitter.right - m_rcSplitter.left;
    if (pos == -1) pos = (total - m_cxySplitBar - m_cxyBarEdge) / 2;
    if (pos < m_cxyMin + m_cxyBarEdge)
      pos = m_cxyMin;
    else if (pos > total - m_cxySplitBar - m_cxyBarEdge - m_cxyMin)
      pos = total - m_cxySplitBar - m_cxyBarEdge - m_cxyMin;
    pos = std::max(pos, 0);
    const bool changed = pos != m_xySplitterPos;
    m_xySplitterPos = pos;
    m_bUpdateProportionalPos = false;
    if (m_dwExtendedStyle & SPLIT_PROPORTIONAL) StoreProportionalPos();
    if (update && changed) UpdateSplitterLayout();
    return changed;
  }
  int GetSplitterPos() const { return m_xySplitterPos; }

  // The panes to their places (the single pane to the whole rectangle), the bar repainted.
  void UpdateSplitterLayout() {
    T* self = Self();
    if (!self->m_hWnd || !::IsWindow(self->m_hWnd)) return;
    if (m_nSinglePane == SPLIT_PANE_NONE && m_xySplitterPos == -1) {
      SetSplitterPos(-1, false);
    }
    if (m_nSinglePane != SPLIT_PANE_NONE) {
      if (HWND pane = m_hWndPane[m_nSinglePane])
        ::SetWindowPos(pane, nullptr, m_rcSplitter.left, m_rcSplitter.top, m_rcSplitter.right - m_rcSplitter.left,
                       m_rcSplitter.bottom - m_rcSplitter.top, SWP_NOZORDER);
      const int other = m_nSinglePane == SPLIT_PANE_LEFT ? SPLIT_PANE_RIGHT : SPLIT_PANE_LEFT;
      if (m_hWndPane[other]) ::ShowWindow(m_hWndPane[other], SW_HIDE);
      ::InvalidateRect(self->m_hWnd, nullptr, TRUE);
      return;
    }
    for (int pane = 0; pane < m_nPanesCount; ++pane) {
      RECT rect{};
      GetSplitterPaneRect(pane, &rect);
      if (m_hWndPane[pane])
        ::SetWindowPos(m_hWndPane[pane], nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                       SWP_NOZORDER);
      else
        ::InvalidateRect(self->m_hWnd, &rect, TRUE);
    }
    RECT bar{};
    if (GetSplitterBarRect(&bar)) ::InvalidateRect(self->m_hWnd, &bar, TRUE);
  }

  bool GetSplitterBarRect(RECT* rect) const {
    if (!rect || m_xySplitterPos == -1 || m_nSinglePane != SPLIT_PANE_NONE) return false;
    *rect = RECT{m_rcSplitter.left + m_xySplitterPos, m_rcSplitter.top,
                 m_rcSplitter.left + m_xySplitterPos + m_cxySplitBar + m_cxyBarEdge, m_rcSplitter.bottom};
    return true;
  }
  bool GetSplitterPaneRect(int pane, RECT* rect) const {
    if (!rect) return false;
    if (m_nSinglePane != SPLIT_PANE_NONE) {
      if (pane != m_nSinglePane) return false;
      *rect = m_rcSplitter;
      return true;
    }
    if (pane == SPLIT_PANE_LEFT) {
      *rect = RECT{m_rcSplitter.left, m_rcSplitter.top, m_rcSplitter.left + m_xySplitterPos, m_rcSplitter.bottom};
      return true;
    }
    if (pane == SPLIT_PANE_RIGHT) {
      *rect = RECT{m_rcSplitter.left + m_xySplitterPos + m_cxySplitBar + m_cxyBarEdge, m_rcSplitter.top,
                   m_rcSplitter.right, m_rcSplitter.bottom};
      return true;
    }
    return false;
  }
  bool IsOverSplitterBar(int x, int y) const {
    RECT bar{};
    if (!GetSplitterBarRect(&bar)) return false;
    return x >= bar.left && x < bar.right && y >= bar.top && y < bar.bottom;
  }

  // ---- drawing ----

  // The bar: the face colour, with raised edges when there is a bar edge; empty panes in the
  // application-workspace colour.
  void DrawSplitter(HDC hdc) {
    RECT bar{};
    if (GetSplitterBarRect(&bar)) {
      if (m_cxyBarEdge > 0) {
        RECT edge = bar;
        ::DrawEdge(hdc, &edge, EDGE_RAISED, BF_LEFT | BF_RIGHT | BF_ADJUST | BF_MIDDLE);
      } else {
        ::FillRect(hdc, &bar, ::GetSysColorBrush(COLOR_3DFACE));
      }
    }
    for (int pane = 0; pane < m_nPanesCount; ++pane) {
      RECT rect{};
      if (!m_hWndPane[pane] && GetSplitterPaneRect(pane, &rect)) ::FillRect(hdc, &rect, ::GetSysColorBrush(COLOR_APPWORKSPACE));
    }
  }

  // Inverts the bar at a position in the window DC with the halftone pattern (twice: gone again).
  void DrawGhostBar(int pos) {
    T* self = Self();
    RECT rect{m_rcSplitter.left + pos, m_rcSplitter.top, m_rcSplitter.left + pos + m_cxySplitBar + m_cxyBarEdge,
              m_rcSplitter.bottom};
    // Client to window coordinates.
    RECT window{};
    ::GetWindowRect(self->m_hWnd, &window);
    POINT origin{0, 0};
    ::ClientToScreen(self->m_hWnd, &origin);
    ::OffsetRect(&rect, origin.x - window.left, origin.y - window.top);
    HDC hdc = ::GetWindowDC(self->m_hWnd);
    HBRUSH brush = HalftoneBrush();
    HGDIOBJ old = ::SelectObject(hdc, brush);
    ::SetTextColor(hdc, RGB(0, 0, 0));
    ::SetBkColor(hdc, RGB(255, 255, 255));
    ::PatBlt(hdc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, PATINVERT);
    ::SelectObject(hdc, old);
    ::ReleaseDC(self->m_hWnd, hdc);
  }

  // ---- messages ----

  BEGIN_MSG_MAP(CSplitterImpl)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPaint)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDoubleClick)
    MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
    MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
    MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
    MESSAGE_HANDLER(WM_COMMAND, OnForward)
    MESSAGE_HANDLER(WM_NOTIFY, OnForward)
  END_MSG_MAP()

  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL& handled) {
    GetSystemSettings();
    handled = FALSE;
    return 1;
  }

  LRESULT OnPaint(UINT message, WPARAM wParam, LPARAM, BOOL&) {
    T* self = Self();
    if (message == WM_PRINTCLIENT) {
      Self()->DrawSplitter(reinterpret_cast<HDC>(wParam));
      return 0;
    }
    PAINTSTRUCT paint;
    if (HDC hdc = ::BeginPaint(self->m_hWnd, &paint)) {
      self->DrawSplitter(hdc);
      ::EndPaint(self->m_hWnd, &paint);
    }
    // A ghost drawn before the paint is gone: paint it again.
    if (m_bGhostShown) DrawGhostBar(m_xyGhostPos);
    return 0;
  }

  LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }  // the panes cover the rest

  LRESULT OnSize(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
    if (wParam != SIZE_MINIMIZED) SetSplitterRect();
    handled = FALSE;
    return 1;
  }

  LRESULT OnSetCursor(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    T* self = Self();
    if (reinterpret_cast<HWND>(wParam) == self->m_hWnd && LOWORD(lParam) == HTCLIENT) {
      const DWORD pos = ::GetMessagePos();
      POINT p{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
      ::ScreenToClient(self->m_hWnd, &p);
      if (IsOverSplitterBar(p.x, p.y)) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
        return 1;
      }
    }
    handled = FALSE;
    return 0;
  }

  LRESULT OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL&) {
    T* self = Self();
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    if (m_bDragging && ::GetCapture() == self->m_hWnd) {
      const int before = m_xySplitterPos;
      SetSplitterPos(x - m_rcSplitter.left - m_cxyDragOffset, false);
      if (m_xySplitterPos != before) {
        if (m_bFullDrag) {
          UpdateSplitterLayout();
          ::UpdateWindow(self->m_hWnd);
        } else {
          MoveGhost(m_xySplitterPos);
        }
      }
    } else if (IsOverSplitterBar(x, y)) {
      ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
    }
    return 0;
  }

  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL&) {
    T* self = Self();
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    if (!m_bDragging && IsOverSplitterBar(x, y)) {
      m_bDragging = true;
      m_xyDragStartPos = m_xySplitterPos;
      m_cxyDragOffset = x - m_rcSplitter.left - m_xySplitterPos;
      // The keys come here while the bar moves (Esc cancels).
      m_hWndFocusSave = ::GetFocus();
      ::SetCapture(self->m_hWnd);
      ::SetFocus(self->m_hWnd);
      ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
      if (!m_bFullDrag) MoveGhost(m_xySplitterPos);
    }
    return 0;
  }

  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&) {
    if (m_bDragging) EndDrag(false);
    return 0;
  }

  LRESULT OnLButtonDoubleClick(UINT, WPARAM, LPARAM, BOOL&) {
    SetSplitterPos();  // the middle
    return 0;
  }

  LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM lParam, BOOL&) {
    if (m_bDragging && reinterpret_cast<HWND>(lParam) != Self()->m_hWnd) EndDrag(false);
    return 0;
  }

  LRESULT OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
    if (m_bDragging && wParam == VK_ESCAPE) {
      EndDrag(true);
      return 0;
    }
    handled = FALSE;
    return 0;
  }

  LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL& handled) {
    if (m_bDragging) return 0;
    if (m_nSinglePane == SPLIT_PANE_NONE) {
      if (m_nDefActivePane == SPLIT_PANE_LEFT || m_nDefActivePane == SPLIT_PANE_RIGHT) {
        if (HWND pane = m_hWndPane[m_nDefActivePane]) {
          ::SetFocus(pane);
          return 0;
        }
      }
    } else if (HWND pane = m_hWndPane[m_nSinglePane]) {
      ::SetFocus(pane);
      return 0;
    }
    handled = FALSE;
    return 0;
  }

  // The panes' commands and notifications go on to the parent, whose answer is theirs.
  LRESULT OnForward(UINT message, WPARAM wParam, LPARAM lParam, BOOL&) {
    HWND parent = ::GetParent(Self()->m_hWnd);
    return parent ? ::SendMessageW(parent, message, wParam, lParam) : 0;
  }

  void GetSystemSettings() {
    m_cxySplitBar = ::GetSystemMetrics(SM_CXSIZEFRAME);
    const LONG exStyle = ::GetWindowLongW(Self()->m_hWnd, GWL_EXSTYLE);
    m_cxyBarEdge = (exStyle & WS_EX_CLIENTEDGE) ? 2 * ::GetSystemMetrics(SM_CXEDGE) : 0;
    m_cxyMin = 0;
  }

 protected:
  HWND m_hWndFocusSave = nullptr;

  T* Self() { return static_cast<T*>(this); }
  const T* Self() const { return static_cast<const T*>(this); }

  int TotalWidth() const { return m_rcSplitter.right - m_rcSplitter.left - m_cxySplitBar - m_cxyBarEdge; }

  void StoreProportionalPos() {
    const int total = TotalWidth();
    m_nProportionalPos = total > 0 ? ::MulDiv(m_xySplitterPos, m_nPropMax, total) : 0;
  }
  void UpdateByProportionalPos() {
    const int total = TotalWidth();
    const int pos = total > 0 ? ::MulDiv(m_nProportionalPos, total, m_nPropMax) : 0;
    const int keep = m_nProportionalPos;
    SetSplitterPos(pos, false);
    m_nProportionalPos = keep;  // the share stays what the user made it, not what rounding gives
  }

  void MoveGhost(int pos) {
    if (m_bGhostShown) DrawGhostBar(m_xyGhostPos);
    DrawGhostBar(pos);
    m_bGhostShown = true;
    m_xyGhostPos = pos;
  }
  void HideGhost() {
    if (m_bGhostShown) DrawGhostBar(m_xyGhostPos);
    m_bGhostShown = false;
  }

  // Ends a drag: the panes go where the bar is (cancel: where it was when the drag began).
  void EndDrag(bool cancel) {
    T* self = Self();
    m_bDragging = false;
    HideGhost();
    if (cancel) SetSplitterPos(m_xyDragStartPos, false);
    if (::GetCapture() == self->m_hWnd) ::ReleaseCapture();
    if (m_hWndFocusSave && ::IsWindow(m_hWndFocusSave)) ::SetFocus(m_hWndFocusSave);
    m_hWndFocusSave = nullptr;
    UpdateSplitterLayout();
    ::UpdateWindow(self->m_hWnd);
  }

  static HBRUSH HalftoneBrush() {
    // The 8 x 8 checker pattern, made once and kept.
    static HBRUSH brush = [] {
      const WORD rows[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
      HBITMAP bitmap = ::CreateBitmap(8, 8, 1, 1, rows);
      HBRUSH made = ::CreatePatternBrush(bitmap);
      ::DeleteObject(bitmap);
      return made;
    }();
    return brush;
  }
};

template <class T, bool t_bVertical = true, class TBase = ATL::CWindow, class TWinTraits = ATL::CControlWinTraits>
class CSplitterWindowImpl : public ATL::CWindowImpl<T, TBase, TWinTraits>, public CSplitterImpl<T, t_bVertical> {
 public:
  using ATL::CWindowImpl<T, TBase, TWinTraits>::StartWindowProc;
  DECLARE_WND_CLASS_EX(nullptr, CS_DBLCLKS, COLOR_WINDOW)

  typedef CSplitterImpl<T, t_bVertical> SplitterBase;

  BEGIN_MSG_MAP(CSplitterWindowImpl)
    CHAIN_MSG_MAP(SplitterBase)
  END_MSG_MAP()
};

template <bool t_bVertical = true>
class CSplitterWindowT : public CSplitterWindowImpl<CSplitterWindowT<t_bVertical>, t_bVertical> {
 public:
  using CSplitterWindowImpl<CSplitterWindowT<t_bVertical>, t_bVertical>::StartWindowProc;
  DECLARE_WND_CLASS_EX(L"WTL_SplitterWindow", CS_DBLCLKS, COLOR_WINDOW)
};

typedef CSplitterWindowT<true> CSplitterWindow;

}  // namespace WTL
