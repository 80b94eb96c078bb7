// The COMBOBOX class (drop-down list) and its list window, ComboLBox.
#include "platform/ui/controls/ComboBox.h"

#include <algorithm>
#include <cwctype>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/Screen.h"
#include "platform/ui/controls/ControlSupport.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/ScrollBar.h"
#include "platform/win32/DebugOutput.h"

namespace {

constexpr const wchar_t* kListClass = L"ComboLBox";
constexpr int kListBorder = 1;  // WS_BORDER of the list
constexpr int kTextInset = 2;   // the text's distance from the left of a row or the field

struct Entry {
  std::wstring text;
  LPARAM data = 0;
};

struct ComboState {
  std::vector<Entry> entries;
  int selection = -1;
  HFONT font = nullptr;
  int itemHeight = 13;
  int requestedHeight = 0;  // closed field plus dropped list, as the window was last sized
  HWND list = nullptr;
  bool dropped = false;
  int openSelection = -1;  // the selection when the list opened, for a cancel
  int top = 0;             // the first entry the list shows
  int rows = 1;            // the rows the open list shows
  int hot = -1;            // the entry the open list highlights
  bool focused = false;
};

// A state is used on its window's thread only; shared pointers keep it alive while a
// notification runs that may destroy the window.
constinit platform::ui::StateTable<std::shared_ptr<ComboState>> g_states;
std::shared_ptr<ComboState> StateOf(HWND combo) {
  return g_states.Visit(combo, [](std::shared_ptr<ComboState>* s) { return s ? *s : nullptr; });
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
int Count(const ComboState& s) { return static_cast<int>(s.entries.size()); }
int FieldHeight(const ComboState& s) { return s.itemHeight + 2; }

HWND ComboOfList(HWND list) { return reinterpret_cast<HWND>(GetWindowLongPtrW(list, 0)); }

void Notify(HWND combo, int code) {
  SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), code), reinterpret_cast<LPARAM>(combo));
}

HFONT FontOf(const ComboState& s) { return s.font ? s.font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)); }

int MeasureItemHeight(HWND combo, HFONT font) {
  HDC hdc = GetDC(combo);
  HGDIOBJ old = SelectObject(hdc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(hdc, &metrics);
  SelectObject(hdc, old);
  ReleaseDC(combo, hdc);
  return metrics.tmHeight > 0 ? static_cast<int>(metrics.tmHeight) : 13;
}

// The closed window's height: the selection field, a pixel above and below it, and the
// window's non-client edges.
int ClosedHeight(HWND combo, const ComboState& s) {
  RECT r{0, 0, 0, FieldHeight(s) + 2};
  AdjustWindowRectEx(&r, StyleOf(combo) & ~(WS_VSCROLL | WS_HSCROLL), FALSE,
                     static_cast<DWORD>(GetWindowLongW(combo, GWL_EXSTYLE)));
  return r.bottom - r.top;
}

// The window text follows the selection, as WM_GETTEXT of a drop-down list answers it.
void SyncText(HWND combo, const ComboState& s) {
  const wchar_t* text = s.selection >= 0 ? s.entries[static_cast<size_t>(s.selection)].text.c_str() : L"";
  DefWindowProcW(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void SetSelection(HWND combo, ComboState& s, int index) {
  s.selection = index >= 0 && index < Count(s) ? index : -1;
  SyncText(combo, s);
  InvalidateRect(combo, nullptr, FALSE);
}

// The list's scroll position keeps the entry in view.
void ScrollTo(ComboState& s, int index) {
  if (index < 0) return;
  if (index < s.top) s.top = index;
  if (index >= s.top + s.rows) s.top = index - s.rows + 1;
  s.top = std::clamp(s.top, 0, std::max(0, Count(s) - s.rows));
}

void UpdateListBar(const ComboState& s) {
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, Count(s) - 1),
                  static_cast<UINT>(s.rows), s.top, 0};
  SetScrollInfo(s.list, SB_VERT, &info, TRUE);
}

void ShowHot(ComboState& s, int index) {
  s.hot = index;
  ScrollTo(s, index);
  if (s.list) {
    UpdateListBar(s);
    InvalidateRect(s.list, nullptr, FALSE);
  }
}

void Open(HWND combo) {
  std::shared_ptr<ComboState> s = StateOf(combo);
  if (!s || s->dropped || !IsWindowEnabled(combo)) return;
  // The handler may resize the window: the height it leaves decides this opening's list.
  Notify(combo, CBN_DROPDOWN);
  if (!IsWindow(combo) || s->dropped || !s->list) return;
  RECT field;
  GetWindowRect(combo, &field);
  const int below = s->requestedHeight - ClosedHeight(combo, *s) - 2 * kListBorder;
  // Rows enough to fill the height below the field, the last one whole.
  const int wanted = below > 0 ? (below + s->itemHeight - 1) / s->itemHeight : 1;
  s->rows = std::max(1, std::min(wanted, Count(*s)));
  const bool scrolls = Count(*s) > s->rows;
  const DWORD listStyle = StyleOf(s->list);
  SetWindowLongW(s->list, GWL_STYLE, static_cast<LONG>(scrolls ? (listStyle | WS_VSCROLL) : (listStyle & ~WS_VSCROLL)));
  const int height = s->rows * s->itemHeight + 2 * kListBorder;
  const int y = platform::ui::DropDownTop(field, height, platform::ui::WorkAreaNear(combo));
  s->dropped = true;
  s->openSelection = s->selection;
  s->top = 0;
  ShowHot(*s, s->selection);
  SetWindowPos(s->list, HWND_TOPMOST, field.left, y, field.right - field.left, height, SWP_NOACTIVATE | SWP_FRAMECHANGED);
  UpdateListBar(*s);
  SetWindowPos(s->list, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  SetCapture(s->list);
  InvalidateRect(combo, nullptr, FALSE);
}

void HideList(HWND combo, ComboState& s) {
  platform::ui::HideDropDown(s.list);
  InvalidateRect(combo, nullptr, FALSE);
}

enum class CloseHow { Pick, Cancel, Quiet };

// Closes the open list. Windows leaves the place of CBN_SELCHANGE against CBN_CLOSEUP open; here
// it always comes last, so a handler of either sees the list closed and the final selection.
void Close(HWND combo, CloseHow how) {
  std::shared_ptr<ComboState> s = StateOf(combo);
  if (!s || !s->dropped) return;
  s->dropped = false;  // first: the capture's loss below must not close again
  const int before = s->selection;
  if (how == CloseHow::Quiet) {
    HideList(combo, *s);
    Notify(combo, CBN_CLOSEUP);
    return;
  }
  if (how == CloseHow::Pick) {
    if (s->hot >= 0) SetSelection(combo, *s, s->hot);
    // A handler that selects another entry here (the old one back) has the last word.
    Notify(combo, CBN_SELENDOK);
  } else {
    Notify(combo, CBN_SELENDCANCEL);
    if (IsWindow(combo)) SetSelection(combo, *s, s->openSelection);
  }
  if (!IsWindow(combo)) return;
  HideList(combo, *s);
  Notify(combo, CBN_CLOSEUP);
  if (IsWindow(combo) && s->selection != before) Notify(combo, CBN_SELCHANGE);
}

// A change of the selection by the keyboard: one CBN_SELCHANGE, none when it stays.
void MoveSelection(HWND combo, int index) {
  std::shared_ptr<ComboState> s = StateOf(combo);
  if (!s || Count(*s) == 0) return;
  index = std::clamp(index, 0, Count(*s) - 1);
  if (index == s->selection) return;
  SetSelection(combo, *s, index);
  if (s->dropped) ShowHot(*s, index);
  Notify(combo, CBN_SELCHANGE);
}

// The next entry after the selection whose text starts with the character (any case), from the
// top again after the last.
void SelectByCharacter(HWND combo, wchar_t c) {
  std::shared_ptr<ComboState> s = StateOf(combo);
  if (!s || Count(*s) == 0) return;
  const wchar_t wanted = static_cast<wchar_t>(std::towlower(c));
  const int n = Count(*s);
  for (int step = 1; step <= n; ++step) {
    const int i = ((s->selection < 0 ? -1 : s->selection) + step) % n;
    const std::wstring& text = s->entries[static_cast<size_t>(i)].text;
    if (!text.empty() && static_cast<wchar_t>(std::towlower(text[0])) == wanted) {
      MoveSelection(combo, i);
      return;
    }
  }
}

void Toggle(HWND combo) {
  std::shared_ptr<ComboState> s = StateOf(combo);
  if (!s) return;
  if (s->dropped)
    Close(combo, CloseHow::Pick);
  else
    Open(combo);
}

LRESULT KeyDown(HWND combo, WPARAM key) {
  std::shared_ptr<ComboState> s = StateOf(combo);
  if (!s) return 0;
  switch (key) {
    case VK_F4:
      Toggle(combo);
      return 0;
    case VK_DOWN:
    case VK_RIGHT:
      MoveSelection(combo, s->selection < 0 ? 0 : s->selection + 1);
      return 0;
    case VK_UP:
    case VK_LEFT:
      MoveSelection(combo, s->selection < 0 ? 0 : s->selection - 1);
      return 0;
    case VK_HOME:
      MoveSelection(combo, 0);
      return 0;
    case VK_END:
      MoveSelection(combo, Count(*s) - 1);
      return 0;
    case VK_PRIOR:
    case VK_NEXT: {
      const int page = std::max(1, (s->dropped ? s->rows : 1) - 1);
      const int from = s->selection < 0 ? 0 : s->selection;
      MoveSelection(combo, key == VK_NEXT ? from + page : from - page);
      return 0;
    }
    case VK_RETURN:
      if (s->dropped) Close(combo, CloseHow::Pick);
      return 0;
    case VK_ESCAPE:
      if (s->dropped) Close(combo, CloseHow::Cancel);
      return 0;
    default:
      return 0;
  }
}

// The colours of a part: the answer of the window asked, else the system's.
HBRUSH AskBrush(HWND asked, UINT message, HDC hdc, HWND from, int fallback) {
  auto brush = reinterpret_cast<HBRUSH>(SendMessageW(asked, message, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(from)));
  return brush ? brush : GetSysColorBrush(fallback);
}

void PaintCombo(HWND combo, HDC hdc) {
  std::shared_ptr<ComboState> s = StateOf(combo);
  if (!s) return;
  const bool enabled = IsWindowEnabled(combo) != FALSE;
  RECT client;
  GetClientRect(combo, &client);
  const int buttonWidth = std::min<int>(GetSystemMetrics(SM_CXVSCROLL), client.right);
  SetTextColor(hdc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  SetBkColor(hdc, GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  // The field asks its parent as an edit field does (a static one while disabled).
  HBRUSH background = AskBrush(GetParent(combo), enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, hdc, combo,
                               enabled ? COLOR_WINDOW : COLOR_BTNFACE);
  RECT field{client.left, client.top, client.right - buttonWidth, client.bottom};
  FillRect(hdc, &field, background);
  RECT inner = field;
  InflateRect(&inner, -1, -1);
  const bool highlighted = enabled && s->focused;
  if (highlighted) {
    FillRect(hdc, &inner, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  }
  if (s->selection >= 0) {
    const std::wstring& text = s->entries[static_cast<size_t>(s->selection)].text;
    SetBkMode(hdc, TRANSPARENT);
    HGDIOBJ old = SelectObject(hdc, FontOf(*s));
    RECT textRect{inner.left + kTextInset - 1, inner.top, inner.right, inner.bottom};
    DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(hdc, old);
  }
  if (highlighted) DrawFocusRect(hdc, &inner);
  RECT button{client.right - buttonWidth, client.top, client.right, client.bottom};
  FillRect(hdc, &button, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(hdc, &button, s->dropped ? BDR_SUNKENOUTER : EDGE_RAISED, BF_RECT | (s->dropped ? BF_FLAT : 0u));
  platform::ui::DrawDropArrow(hdc, button, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT), s->dropped ? 1 : 0);
}

void PaintList(HWND list, HDC hdc) {
  HWND combo = ComboOfList(list);
  std::shared_ptr<ComboState> s = StateOf(combo);
  if (!s) return;
  RECT client;
  GetClientRect(list, &client);
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
  // The list asks the combo box, whose default asks the combo box's parent.
  FillRect(hdc, &client, AskBrush(combo, WM_CTLCOLORLISTBOX, hdc, list, COLOR_WINDOW));
  const COLORREF text = GetTextColor(hdc);
  SetBkMode(hdc, TRANSPARENT);
  HGDIOBJ old = SelectObject(hdc, FontOf(*s));
  for (int row = 0; row < s->rows && s->top + row < Count(*s); ++row) {
    const int index = s->top + row;
    RECT r{client.left, row * s->itemHeight, client.right, (row + 1) * s->itemHeight};
    if (index == s->hot) {
      FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(hdc, text);
    }
    const std::wstring& item = s->entries[static_cast<size_t>(index)].text;
    RECT textRect{r.left + kTextInset, r.top, r.right, r.bottom};
    DrawTextW(hdc, item.c_str(), static_cast<int>(item.size()), &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  SelectObject(hdc, old);
}

// The entry at a point of the list's client area, -1 for none.
int EntryAt(HWND list, const ComboState& s, POINT p) {
  RECT client;
  GetClientRect(list, &client);
  if (!PtInRect(&client, p)) return -1;
  const int index = s.top + p.y / s.itemHeight;
  return index < Count(s) ? index : -1;
}

void ScrollList(ComboState& s, int top) {
  s.top = std::clamp(top, 0, std::max(0, Count(s) - s.rows));
  UpdateListBar(s);
  InvalidateRect(s.list, nullptr, FALSE);
}

// A button down on the list's scroll bar (the list has the capture, so it comes as a client
// message outside the client area): the arrows scroll a row, the rest a page.
void ScrollBarClick(HWND list, ComboState& s, POINT p) {
  RECT client;
  GetClientRect(list, &client);
  const int arrow = GetSystemMetrics(SM_CYVSCROLL);
  if (p.y < arrow)
    ScrollList(s, s.top - 1);
  else if (p.y >= client.bottom - arrow)
    ScrollList(s, s.top + 1);
  else if (p.y < client.bottom / 2)
    ScrollList(s, s.top - s.rows);
  else
    ScrollList(s, s.top + s.rows);
}

LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return platform::ui::AnswerPaint(list, message, wParam, PaintList);
    case WM_MOUSEMOVE: {
      HWND combo = ComboOfList(list);
      std::shared_ptr<ComboState> s = StateOf(combo);
      if (!s || !s->dropped) return 0;
      const int at = EntryAt(list, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (at >= 0 && at != s->hot) {
        s->hot = at;
        InvalidateRect(list, nullptr, FALSE);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      HWND combo = ComboOfList(list);
      std::shared_ptr<ComboState> s = StateOf(combo);
      if (!s || !s->dropped) return 0;
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      POINT screen = p;
      ClientToScreen(list, &screen);
      RECT window, client;
      GetWindowRect(list, &window);
      GetClientRect(list, &client);
      if (!PtInRect(&window, screen)) {
        Close(combo, CloseHow::Cancel);  // a click outside: eaten, as on Windows
        return 0;
      }
      if (p.x >= client.right && p.y >= 0 && p.y < client.bottom) {
        ScrollBarClick(list, *s, p);
        return 0;
      }
      const int at = EntryAt(list, *s, p);
      if (at >= 0) {
        s->hot = at;
        InvalidateRect(list, nullptr, FALSE);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      HWND combo = ComboOfList(list);
      std::shared_ptr<ComboState> s = StateOf(combo);
      if (!s || !s->dropped) return 0;
      const int at = EntryAt(list, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (at < 0) return 0;  // the release of the click that opened the list, or off the entries
      s->hot = at;
      Close(combo, CloseHow::Pick);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      std::shared_ptr<ComboState> s = StateOf(ComboOfList(list));
      if (s && s->dropped) ScrollList(*s, s->top - 3 * GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
      return 0;
    }
    case WM_CAPTURECHANGED: {
      // Another window took the mouse: the list closes as for a click outside.
      HWND combo = ComboOfList(list);
      std::shared_ptr<ComboState> s = StateOf(combo);
      if (s && s->dropped && reinterpret_cast<HWND>(lParam) != list) Close(combo, CloseHow::Cancel);
      return 0;
    }
    default:
      return DefWindowProcW(list, message, wParam, lParam);
  }
}

LRESULT CALLBACK ComboProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if ((create->style & 3u) != CBS_DROPDOWNLIST) {
        OutputDebugStringW(L"COMBOBOX: only CBS_DROPDOWNLIST is supported; CBS_SIMPLE and CBS_DROPDOWN fail creation\n");
        return FALSE;
      }
      g_states.Put(combo, std::make_shared<ComboState>());
      // The scroll-bar styles are the list's: the field has no bars of its own.
      if (create->style & (WS_VSCROLL | WS_HSCROLL))
        SetWindowLongW(combo, GWL_STYLE, static_cast<LONG>(create->style & ~(WS_VSCROLL | WS_HSCROLL)));
      return DefWindowProcW(combo, message, wParam, lParam);
    }
    case WM_CREATE: {
      std::shared_ptr<ComboState> s = StateOf(combo);
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      s->itemHeight = MeasureItemHeight(combo, FontOf(*s));
      s->list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kListClass, L"", WS_POPUP | WS_BORDER, 0, 0, 0, 0, combo,
                                nullptr, nullptr, nullptr);
      if (!s->list) return -1;
      SetWindowLongPtrW(s->list, 0, reinterpret_cast<LONG_PTR>(combo));
      s->requestedHeight = create->cy;
      SetWindowPos(combo, nullptr, 0, 0, create->cx, create->cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      SyncText(combo, *s);
      return 0;
    }
    case WM_WINDOWPOSCHANGING: {
      // The height asked for is the field's and the dropped list's; the window keeps the field's.
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      if (std::shared_ptr<ComboState> s = StateOf(combo); s && !(pos->flags & SWP_NOSIZE)) {
        const int closed = ClosedHeight(combo, *s);
        if (pos->cy != closed) s->requestedHeight = pos->cy;
        pos->cy = closed;
      }
      return DefWindowProcW(combo, message, wParam, lParam);
    }
    case WM_DESTROY: {
      std::shared_ptr<ComboState> s = StateOf(combo);
      if (s && s->list) {
        s->dropped = false;
        HWND list = s->list;
        s->list = nullptr;
        DestroyWindow(list);
      }
      return 0;
    }
    case WM_NCDESTROY:
      g_states.Erase(combo);
      return DefWindowProcW(combo, message, wParam, lParam);
    case WM_SETFONT: {
      std::shared_ptr<ComboState> s = StateOf(combo);
      if (!s) return 0;
      s->font = reinterpret_cast<HFONT>(wParam);
      s->itemHeight = MeasureItemHeight(combo, FontOf(*s));
      RECT r;
      GetWindowRect(combo, &r);
      const int requested = s->requestedHeight;
      SetWindowPos(combo, nullptr, 0, 0, r.right - r.left, requested, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      s->requestedHeight = requested;
      if (lParam) InvalidateRect(combo, nullptr, TRUE);
      return 0;
    }
    case WM_GETFONT: {
      std::shared_ptr<ComboState> s = StateOf(combo);
      return reinterpret_cast<LRESULT>(s ? s->font : nullptr);
    }
    case WM_GETDLGCODE: {
      // Enter and Escape belong to an open list, not to the dialog.
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      std::shared_ptr<ComboState> s = StateOf(combo);
      const auto* msg = reinterpret_cast<const MSG*>(lParam);
      if (s && s->dropped && msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_KEYDOWN:
      return KeyDown(combo, wParam);
    case WM_SYSKEYDOWN:
      if (wParam == VK_DOWN || wParam == VK_UP) {
        Toggle(combo);
        return 0;
      }
      return DefWindowProcW(combo, message, wParam, lParam);
    case WM_CHAR:
      if (wParam >= 0x20 && wParam != 0x7F) SelectByCharacter(combo, static_cast<wchar_t>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (GetFocus() != combo) SetFocus(combo);
      if (GetFocus() == combo) Open(combo);
      return 0;
    case WM_SETFOCUS: {
      std::shared_ptr<ComboState> s = StateOf(combo);
      if (!s) return 0;
      s->focused = true;
      InvalidateRect(combo, nullptr, FALSE);
      Notify(combo, CBN_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS: {
      std::shared_ptr<ComboState> s = StateOf(combo);
      if (!s) return 0;
      Close(combo, CloseHow::Cancel);
      if (!IsWindow(combo)) return 0;
      s->focused = false;
      InvalidateRect(combo, nullptr, FALSE);
      Notify(combo, CBN_KILLFOCUS);
      return 0;
    }
    case WM_ENABLE:
      if (!wParam) Close(combo, CloseHow::Cancel);
      if (IsWindow(combo)) InvalidateRect(combo, nullptr, FALSE);
      return 0;
    case WM_CTLCOLORLISTBOX:
      // The list's colours: the combo box's parent decides (a subclass may answer first).
      return SendMessageW(GetParent(combo), message, wParam, lParam);
    case WM_CLEAR:
    case WM_CUT:
    case WM_PASTE:
      return 0;  // these act on the edit field of CBS_DROPDOWN; a drop-down list has none
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the whole client area
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return platform::ui::AnswerPaint(combo, message, wParam, PaintCombo);
    case WM_SIZE:
      InvalidateRect(combo, nullptr, FALSE);
      return 0;
    case CB_ADDSTRING: {
      std::shared_ptr<ComboState> s = StateOf(combo);
      if (!s) return CB_ERR;
      s->entries.push_back(Entry{lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"", 0});
      if (s->dropped) ShowHot(*s, s->hot);
      return Count(*s) - 1;
    }
    case CB_DELETESTRING: {
      std::shared_ptr<ComboState> s = StateOf(combo);
      const int index = static_cast<int>(wParam);
      if (!s || index < 0 || index >= Count(*s)) return CB_ERR;
      s->entries.erase(s->entries.begin() + index);
      if (s->selection == index)
        SetSelection(combo, *s, -1);
      else if (s->selection > index)
        --s->selection;
      if (s->hot >= Count(*s)) s->hot = -1;
      if (s->dropped) ShowHot(*s, s->hot);
      return Count(*s);
    }
    case CB_GETCOUNT: {
      std::shared_ptr<ComboState> s = StateOf(combo);
      return s ? Count(*s) : 0;
    }
    case CB_GETCURSEL: {
      std::shared_ptr<ComboState> s = StateOf(combo);
      return s ? s->selection : CB_ERR;
    }
    case CB_GETLBTEXT:
    case CB_GETLBTEXTLEN: {
      std::shared_ptr<ComboState> s = StateOf(combo);
      const int index = static_cast<int>(wParam);
      if (!s || index < 0 || index >= Count(*s)) return CB_ERR;
      const std::wstring& text = s->entries[static_cast<size_t>(index)].text;
      if (message == CB_GETLBTEXT) {
        // The buffer must hold the text and its end, as documented.
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        if (!buffer) return CB_ERR;
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = L'\0';
      }
      return static_cast<LRESULT>(text.size());
    }
    case CB_RESETCONTENT: {
      std::shared_ptr<ComboState> s = StateOf(combo);
      if (!s) return CB_ERR;
      s->entries.clear();
      s->hot = -1;
      s->top = 0;
      SetSelection(combo, *s, -1);
      if (s->dropped) ShowHot(*s, -1);
      return CB_OKAY;
    }
    case CB_SETCURSEL: {
      // -1 or an index past the entries clears the selection and answers CB_ERR.
      std::shared_ptr<ComboState> s = StateOf(combo);
      if (!s) return CB_ERR;
      const int index = static_cast<int>(wParam);
      SetSelection(combo, *s, index);
      if (s->dropped) ShowHot(*s, s->selection);
      return s->selection == index && index >= 0 ? index : CB_ERR;
    }
    case CB_SHOWDROPDOWN:
      if (wParam)
        Open(combo);
      else
        Close(combo, CloseHow::Quiet);
      return TRUE;
    case CB_GETDROPPEDSTATE: {
      std::shared_ptr<ComboState> s = StateOf(combo);
      return s && s->dropped ? TRUE : FALSE;
    }
    case CB_GETITEMDATA:
    case CB_SETITEMDATA: {
      std::shared_ptr<ComboState> s = StateOf(combo);
      const int index = static_cast<int>(wParam);
      if (!s || index < 0 || index >= Count(*s)) return CB_ERR;
      LPARAM& data = s->entries[static_cast<size_t>(index)].data;
      if (message == CB_GETITEMDATA) return data;
      data = lParam;
      return TRUE;
    }
    case CB_GETITEMHEIGHT: {
      std::shared_ptr<ComboState> s = StateOf(combo);
      if (!s) return CB_ERR;
      return static_cast<int>(wParam) == -1 ? FieldHeight(*s) : s->itemHeight;
    }
    default:
      return DefWindowProcW(combo, message, wParam, lParam);
  }
}

// Registered when the library loads, as Windows has its system classes from the start.
const bool g_registered = (platform::ui::RegisterComboBoxClass(), true);

}  // namespace

namespace platform::ui {

void RegisterComboBoxClass() {
  static std::once_flag combo, list;
  RegisterControlClass(combo, {.name = WC_COMBOBOXW,
                               .proc = ComboProc,
                               .style = CS_GLOBALCLASS | CS_DBLCLKS | CS_PARENTDC,
                               .cursor = IDC_ARROW});
  RegisterControlClass(list, {.name = kListClass,
                              .proc = ListProc,
                              .style = CS_GLOBALCLASS | CS_DBLCLKS | CS_SAVEBITS,
                              .cursor = IDC_ARROW,
                              .windowExtra = sizeof(LONG_PTR)});
}

}  // namespace platform::ui
