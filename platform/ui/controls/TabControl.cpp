// The tab control.
#include "platform/ui/controls/TabControl.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/ControlSupport.h"

namespace {

// Keeps a list of tabs for each tab window and draws them as a single row above a raised frame.
// Nothing about positions is stored: Layout measures the row afresh for painting, hit testing,
// scrolling and TCM_GETITEMRECT, so these agree as long as they all use it. A click or arrow key
// goes through Choose, which asks the parent and then tells it, while TCM_SETCURSEL calls Select
// directly and sends no notification. The state lives from WM_NCCREATE to WM_NCDESTROY.
constexpr int kPadX = 6, kPadY = 3;  // around a tab's text
constexpr int kRowLeft = 2, kRowTop = 2;
constexpr int kRaise = 2;       // the selected tab grows by this to the sides and the top
constexpr int kArrowWidth = 16;  // each of the two scroll buttons

// Only the text affects layout and drawing; image, param and state are stored and handed back by
// TCM_GETITEMW.
struct Item {
  std::wstring text;
  int image = -1;
  LPARAM param = 0;
  DWORD state = 0;
};

struct TabState {
  std::vector<Item> items;
  // Either -1 for no selection or a valid index; inserting and deleting tabs shift it so that it
  // stays on the same tab.
  int current = -1;
  int first = 0;  // the first tab shown when the row is scrolled
  HFONT font = nullptr;
};

// Constant-initialized, so it exists before g_registered registers the class during dynamic
// initialization.
constinit platform::ui::StateTable<std::shared_ptr<TabState>> g_states;

// The shared copy keeps the state alive through calls to the parent, which may destroy the window.
std::shared_ptr<TabState> StateOf(HWND tab) {
  return g_states.Visit(tab, [](std::shared_ptr<TabState>* entry) { return entry ? *entry : nullptr; });
}

HFONT FontOf(const TabState& s) { return s.font ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// The row: each tab's rectangle as it lies unscrolled, and whether the arrows show.
struct Row {
  std::vector<RECT> tabs;  // shifted by the scroll: tabs before the first one lie left of the row
  bool arrows = false;
  // Left empty while arrows is false, so test arrows before using them.
  RECT left{}, right{};   // the arrow buttons
  int height = 0;
};

// Tabs lie edge to edge: texts 40 and 50 pixels wide give tabs from 2 to 54 and from 54 to 116,
// each width being the text plus 12. The rectangles are those of unselected tabs; DrawTab adds the
// raise.
Row Layout(HWND tab, const TabState& s) {
  Row row;
  HDC hdc = GetDC(tab);
  HGDIOBJ old = SelectObject(hdc, FontOf(s));
  TEXTMETRICW metrics{};
  GetTextMetricsW(hdc, &metrics);
  row.height = static_cast<int>(metrics.tmHeight) + 2 * kPadY;
  int x = kRowLeft;
  for (const Item& item : s.items) {
    SIZE size{};
    GetTextExtentPoint32W(hdc, item.text.c_str(), static_cast<int>(item.text.size()), &size);
    const int width = static_cast<int>(size.cx) + 2 * kPadX;
    row.tabs.push_back(RECT{x, kRowTop, x + width, kRowTop + row.height});
    x += width;
  }
  SelectObject(hdc, old);
  ReleaseDC(tab, hdc);
  RECT client;
  GetClientRect(tab, &client);
  // The selected tab grows to the right, so the last one needs that room too: a row ending at 116
  // fits a client width of 118 but not 117.
  row.arrows = x + kRaise > client.right;
  if (row.arrows) {
    // An empty list gives 0 here, and the next line then avoids indexing the empty row.
    const int first = std::clamp(s.first, 0, std::max(0, static_cast<int>(s.items.size()) - 1));
    // With the second tab first, the shift is 54 - 2 = 52: the first tab moves to -50 to 2 and the
    // second to 2 to 64.
    const int shift = row.tabs.empty() ? 0 : row.tabs[first].left - kRowLeft;
    for (RECT& r : row.tabs) OffsetRect(&r, -shift, 0);
    // The arrows take the last 32 pixels: in a client area 100 wide they start at 68, where the
    // visible part of the row ends.
    row.right = RECT{client.right - kArrowWidth, kRowTop, client.right, kRowTop + row.height};
    row.left = RECT{row.right.left - kArrowWidth, kRowTop, row.right.left, kRowTop + row.height};
  }
  return row;
}

// The tab under a point of the client area, -1 for none.
int HitTab(const Row& row, POINT p) {
  // Tabs may continue under the arrows, so points from there on never count as a tab.
  if (row.arrows && p.x >= row.left.left) return -1;
  // PtInRect leaves out the right and bottom edges, so a point on the border of two tabs belongs
  // to the right one. The raise is not considered: a click on the selected tab's overhang goes to
  // its neighbour.
  for (size_t i = 0; i < row.tabs.size(); ++i)
    if (p.x >= std::max<LONG>(row.tabs[i].left, kRowLeft) && PtInRect(&row.tabs[i], p)) return static_cast<int>(i);
  return -1;
}

// Scrolls the row so that the tab is inside it (only while the arrows show).
void ScrollIntoView(HWND tab, int index) {
  std::shared_ptr<TabState> s = StateOf(tab);
  if (!s || index < 0 || index >= static_cast<int>(s->items.size())) return;
  // A tab left of the visible ones becomes the first one shown.
  if (index < s->first) {
    s->first = index;
    return;
  }
  for (;;) {
    const Row row = Layout(tab, *s);
    // Stops when the tab ends before the arrows or is itself the first one, so a tab wider than
    // the row shows from its left edge. With tabs ending at 54 and 116 and arrows at 68, showing
    // the second takes one step.
    if (!row.arrows || s->first >= index || row.tabs[index].right <= row.left.left) return;
    ++s->first;
  }
}

void Redraw(HWND tab) { InvalidateRect(tab, nullptr, TRUE); }

// Returns the previous selection, so -1 means either a bad index or that nothing was selected. A
// bad index leaves the selection as it is. The parent is not notified.
int Select(HWND tab, int index) {
  std::shared_ptr<TabState> s = StateOf(tab);
  if (!s || index < 0 || index >= static_cast<int>(s->items.size())) return -1;
  const int previous = s->current;
  s->current = index;
  ScrollIntoView(tab, index);
  Redraw(tab);
  return previous;
}

// The header lives on the stack, which is enough because SendMessageW returns only after the
// parent has handled it.
LRESULT Notify(HWND tab, UINT code) {
  NMHDR header{tab, static_cast<UINT_PTR>(GetDlgCtrlID(tab)), code};
  return SendMessageW(GetParent(tab), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// A user's choice: the parent may veto it; then the tab is selected and the parent told.
void Choose(HWND tab, int index) {
  std::shared_ptr<TabState> s = StateOf(tab);
  // Also catches the -1 of HitTab for a click beside the tabs, and a click on the tab already
  // selected, which sends nothing.
  if (!s || index < 0 || index >= static_cast<int>(s->items.size()) || index == s->current) return;
  // The parent runs its own code here and may change the tabs; Select therefore looks up the state
  // and checks the index again.
  if (Notify(tab, TCN_SELCHANGING) != 0) return;
  Select(tab, index);
  Notify(tab, TCN_SELCHANGE);
}

void DrawArrow(HDC hdc, RECT r, bool toRight, bool enabled) {
  RECT face = r;
  FillRect(hdc, &face, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(hdc, &face, EDGE_RAISED, BF_RECT);
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  HGDIOBJ old = SelectObject(hdc, pen);
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // Four vertical lines of 7, 5, 3 and 1 pixels form the triangle, as LineTo leaves out its end
  // point. The shortest is the tip, on the side the arrow points to.
  for (int i = 0; i < 4; ++i) {
    const int x = toRight ? cx - 2 + i : cx + 1 - i;
    MoveToEx(hdc, x, cy - 3 + i, nullptr);
    LineTo(hdc, x, cy + 4 - i);
  }
  SelectObject(hdc, old);
  DeleteObject(pen);
}

void DrawTab(HDC hdc, const Item& item, RECT r, bool selected) {
  if (selected) {
    // A tab at 2 to 54 with its top at 2 becomes 0 to 56 with its top at 0, which is why the row
    // starts 2 pixels in from the left and top.
    r.left -= kRaise;
    r.right += kRaise;
    r.top -= kRaise;
    r.bottom += 1;  // over the display frame's top edge
  }
  FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
  RECT frame = r;
  // No bottom edge is drawn, so the selected tab runs into the frame below it.
  DrawEdge(hdc, &frame, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
  RECT text = r;
  DrawTextW(hdc, item.text.c_str(), static_cast<int>(item.text.size()), &text,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void Paint(HWND tab, HDC hdc) {
  std::shared_ptr<TabState> s = StateOf(tab);
  if (!s) return;
  RECT client;
  GetClientRect(tab, &client);
  FillRect(hdc, &client, GetSysColorBrush(COLOR_BTNFACE));
  const Row row = Layout(tab, *s);
  RECT body{client.left, kRowTop + row.height, client.right, client.bottom};
  // Drawn before the tabs, because the selected one must cover a piece of its top edge.
  if (body.bottom > body.top) DrawEdge(hdc, &body, EDGE_RAISED, BF_RECT);
  HGDIOBJ oldFont = SelectObject(hdc, FontOf(*s));
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
  const int saved = SaveDC(hdc);
  // Keeps the tabs out of the arrows' area. The clip has to be undone before the arrows are drawn,
  // since they lie outside it.
  IntersectClipRect(hdc, 0, 0, row.arrows ? row.left.left : client.right, client.bottom);
  // The selected tab comes last because its raised sides overlap its neighbours.
  for (size_t i = 0; i < s->items.size(); ++i)
    if (static_cast<int>(i) != s->current) DrawTab(hdc, s->items[i], row.tabs[i], false);
  if (s->current >= 0 && s->current < static_cast<int>(s->items.size()))
    DrawTab(hdc, s->items[s->current], row.tabs[s->current], true);
  RestoreDC(hdc, saved);
  SelectObject(hdc, oldFont);
  if (row.arrows) {
    DrawArrow(hdc, row.left, false, s->first > 0);
    // Enabled while the last tab still runs under the arrows, the same test by which
    // WM_LBUTTONDOWN decides whether to scroll on.
    DrawArrow(hdc, row.right, true, !row.tabs.empty() && row.tabs.back().right > row.left.left);
  }
}

// The capacity counts the terminator; zero or less copies nothing.
void CopyOut(const std::wstring& text, LPWSTR buffer, int capacity) {
  if (!buffer || capacity <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(capacity) - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = L'\0';
}

// Fields outside the mask keep their values, so the same code serves a new item and a partial
// change.
void Apply(Item& item, const TCITEMW& record) {
  // Callback texts are not asked for; such a tab gets an empty text, as it does for a null
  // pointer.
  if (record.mask & TCIF_TEXT) item.text = record.pszText && record.pszText != LPSTR_TEXTCALLBACKW ? record.pszText : L"";
  if (record.mask & TCIF_IMAGE) item.image = record.iImage;
  if (record.mask & TCIF_PARAM) item.param = record.lParam;
  // Only bits in the state mask change: state 3 with mask 2 and new bits 0 becomes 1.
  if (record.mask & TCIF_STATE) item.state = (item.state & ~record.dwStateMask) | (record.dwState & record.dwStateMask);
}

LRESULT CALLBACK TabProc(HWND tab, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      g_states.Put(tab, std::make_shared<TabState>());
      return DefWindowProcW(tab, message, wParam, lParam);
    case WM_NCDESTROY:
      g_states.Erase(tab);
      return DefWindowProcW(tab, message, wParam, lParam);
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return platform::ui::AnswerPaint(tab, message, wParam, Paint);
    case WM_SIZE:
      Redraw(tab);
      return 0;
    case WM_SETFONT:
      if (auto s = StateOf(tab)) s->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) Redraw(tab);
      return 0;
    case WM_GETFONT: {
      auto s = StateOf(tab);
      return reinterpret_cast<LRESULT>(s ? s->font : nullptr);
    }
    case WM_GETDLGCODE:
      // Without this a dialog would use the arrow keys to move the focus, and WM_KEYDOWN would not
      // see them.
      return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Redraw(tab);
      return 0;
    case WM_LBUTTONDOWN: {
      auto s = StateOf(tab);
      if (!s) return 0;
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Laid out as Paint does it, so the click meets what is on the screen.
      const Row row = Layout(tab, *s);
      if (row.arrows && PtInRect(&row.left, p)) {
        if (s->first > 0) --s->first;
        Redraw(tab);
      } else if (row.arrows && PtInRect(&row.right, p)) {
        if (!row.tabs.empty() && row.tabs.back().right > row.left.left) ++s->first;
        Redraw(tab);
      } else {
        Choose(tab, HitTab(row, p));
      }
      return 0;
    }
    case WM_KEYDOWN: {
      auto s = StateOf(tab);
      if (!s) return 0;
      if (wParam == VK_LEFT || wParam == VK_RIGHT) {
        // There is no wrap at the ends. With no selection, right gives 0 and selects the first
        // tab, while left gives -2 and is refused.
        const int next = s->current + (wParam == VK_LEFT ? -1 : 1);
        if (next >= 0 && next < static_cast<int>(s->items.size())) Choose(tab, next);
        return 0;
      }
      return DefWindowProcW(tab, message, wParam, lParam);
    }
    case TCM_GETITEMCOUNT: {
      auto s = StateOf(tab);
      return s ? static_cast<LRESULT>(s->items.size()) : 0;
    }
    case TCM_INSERTITEMW: {
      auto s = StateOf(tab);
      const auto* record = reinterpret_cast<const TCITEMW*>(lParam);
      const int index = static_cast<int>(wParam);
      if (!s || !record || index < 0) return -1;
      // An index past the end appends: 9 with three tabs inserts at 3, and 3 is returned.
      const int at = std::min(index, static_cast<int>(s->items.size()));
      Item item;
      Apply(item, *record);
      s->items.insert(s->items.begin() + at, std::move(item));
      // The first tab in an empty control is selected without a notification. Otherwise a
      // selection at or after the new tab moves along: with tab 1 selected, inserting at 0 or 1
      // makes it 2.
      if (s->current < 0 && s->items.size() == 1)
        s->current = 0;
      else if (s->current >= at)
        ++s->current;
      Redraw(tab);
      return at;
    }
    case TCM_SETITEMW:
    case TCM_GETITEMW: {
      auto s = StateOf(tab);
      auto* record = reinterpret_cast<TCITEMW*>(lParam);
      const auto index = static_cast<size_t>(wParam);
      // A negative index turns into a huge unsigned one and fails this test as well.
      if (!s || !record || index >= s->items.size()) return FALSE;
      Item& item = s->items[index];
      if (message == TCM_SETITEMW) {
        Apply(item, *record);
        Redraw(tab);
        return TRUE;
      }
      if (record->mask & TCIF_TEXT) CopyOut(item.text, record->pszText, record->cchTextMax);
      if (record->mask & TCIF_IMAGE) record->iImage = item.image;
      if (record->mask & TCIF_PARAM) record->lParam = item.param;
      if (record->mask & TCIF_STATE) record->dwState = item.state & record->dwStateMask;
      return TRUE;
    }
    case TCM_DELETEITEM: {
      auto s = StateOf(tab);
      const auto index = static_cast<int>(wParam);
      if (!s || index < 0 || index >= static_cast<int>(s->items.size())) return FALSE;
      s->items.erase(s->items.begin() + index);
      // Deleting the selected tab leaves nothing selected, and no neighbour takes its place.
      // Deleting tab 1 while 3 is selected makes the selection 2.
      if (s->current == index)
        s->current = -1;
      else if (s->current > index)
        --s->current;
      // Keeps the scroll position on an existing tab, or at 0 when none is left.
      s->first = std::clamp(s->first, 0, std::max(0, static_cast<int>(s->items.size()) - 1));
      Redraw(tab);
      return TRUE;
    }
    case TCM_DELETEALLITEMS: {
      auto s = StateOf(tab);
      if (!s) return FALSE;
      s->items.clear();
      s->current = -1;
      s->first = 0;
      Redraw(tab);
      return TRUE;
    }
    case TCM_GETITEMRECT: {
      auto s = StateOf(tab);
      auto* rect = reinterpret_cast<RECT*>(lParam);
      const auto index = static_cast<size_t>(wParam);
      // The answer follows the scroll, so a tab scrolled out to the left has negative coordinates.
      if (!s || !rect || index >= s->items.size()) return FALSE;
      *rect = Layout(tab, *s).tabs[index];
      return TRUE;
    }
    case TCM_GETCURSEL: {
      auto s = StateOf(tab);
      return s ? s->current : -1;
    }
    case TCM_SETCURSEL:
      return Select(tab, static_cast<int>(wParam));
    case TCM_GETROWCOUNT:
      return 1;
    default:
      return DefWindowProcW(tab, message, wParam, lParam);
  }
}

// Registered when the library loads, as Windows has its common classes once they are loaded.
const bool g_registered = (platform::ui::RegisterTabControlClass(), true);

}  // namespace

namespace platform::ui {

// Runs while the library initializes, through g_registered. CS_HREDRAW and CS_VREDRAW repaint
// everything on a size change, since the width decides whether the arrows show.
void RegisterTabControlClass() {
  static std::once_flag once;
  RegisterControlClass(once, ControlClass{WC_TABCONTROLW, TabProc, CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                                          IDC_ARROW});
}

}  // namespace platform::ui
