// The status bar control.
#include "platform/ui/controls/StatusBar.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/ControlSupport.h"

namespace {

// Keeps one BarState per status bar window and turns the SB_ messages into changes to it, followed
// by a repaint. PartRect is the single source of geometry: painting, partial repaints, tooltip
// tools and SB_GETRECT all go through it. StatusBarProc creates the state at WM_NCCREATE and drops
// it at WM_NCDESTROY, so every handler looks it up and copes with finding none. Place sizes the
// bar from its parent and then moves the tooltip tools, whose texts are fetched only when a tip is
// about to show.
constexpr int kBorderX = 0, kBorderY = 2, kSpacing = 2;
constexpr int kMaxParts = 256;
constexpr int kIconSize = 16;
constexpr int kTextMargin = 2;  // inside a part's frame, before the icon and the text

struct Part {
  int edge = -1;  // the right edge, -1 to the end of the bar
  std::wstring text;
  UINT type = 0;  // the high byte of SB_SETTEXT's wParam (SBT_NOBORDERS, ...)
  // Borrowed: the bar draws the icon but never destroys it, so it must outlive its use here.
  HICON icon = nullptr;
  std::wstring tip;
};

// There is always at least one part: it starts with one reaching the end of the bar, and
// SB_SETPARTS refuses a count of 0. WM_CREATE relies on this when it writes parts[0] without a
// check.
struct BarState {
  std::vector<Part> parts = std::vector<Part>(1);
  // Null stands for the default GUI font, which FontOf fills in; WM_GETFONT still answers null
  // then. The font is not owned.
  HFONT font = nullptr;
  int minHeight = 0;
  HWND tooltip = nullptr;
  size_t tools = 0;  // tools added to the tooltip (one per part, uId the part)
};

// Constant-initialized, so the table is ready before g_registered registers the class during
// dynamic initialization.
constinit platform::ui::StateTable<std::shared_ptr<BarState>> g_states;

// Returns a shared copy, so a handler's state stays alive even if a nested message erases the
// table entry. Null before WM_NCCREATE and after WM_NCDESTROY.
std::shared_ptr<BarState> StateOf(HWND bar) {
  return g_states.Visit(bar, [](std::shared_ptr<BarState>* entry) { return entry ? *entry : nullptr; });
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

HFONT FontOf(const BarState& s) { return s.font ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// The grip is a square as wide as the bar's client area is high. Without SBARS_SIZEGRIP the width
// is 0, which also tells Paint to draw none.
int GripWidth(HWND bar) {
  if (!(StyleOf(bar) & SBARS_SIZEGRIP)) return 0;
  RECT client;
  GetClientRect(bar, &client);
  return client.bottom;
}

// The part's rectangle in the bar's client area.
bool PartRect(HWND bar, const BarState& s, size_t index, RECT& rect) {
  // On failure rect is left as it was, so callers must test the result before using it.
  if (index >= s.parts.size()) return false;
  RECT client;
  GetClientRect(bar, &client);
  const int end = client.right - GripWidth(bar);
  // With edges 100, 200 and -1 in a bar 400 wide without a grip, the parts span 0 to 100, 102 to
  // 200 and 202 to 400. The grip shortens only a part whose edge is -1; explicit edges are taken
  // as given.
  rect.left = index == 0 ? kBorderX : s.parts[index - 1].edge + kSpacing;
  rect.right = s.parts[index].edge < 0 ? end : s.parts[index].edge;
  // A part after one that already reaches the end has no room left, so it starts at the end
  // instead of at -1 plus the spacing.
  if (index > 0 && s.parts[index - 1].edge < 0) rect.left = end;
  // Edges that run backwards give an empty rectangle, never a negative width; Paint skips such
  // parts.
  rect.right = std::max(rect.right, rect.left);
  rect.top = kBorderY;
  rect.bottom = std::max<LONG>(client.bottom - kBorderY, rect.top);
  return true;
}

// Only the first two tabs split; later ones stay in the third piece, so "a\tb\tc\td" gives "a",
// "b" and "c\td". The result has one to three pieces, one empty piece for an empty text, and Paint
// indexes its alignment table by that. A leading tab leaves the left piece empty and centres the
// text.
std::vector<std::wstring> Pieces(const std::wstring& text) {
  std::vector<std::wstring> pieces(1);
  for (wchar_t c : text) {
    if (c == L'\t' && pieces.size() < 3)
      pieces.emplace_back();
    else
      pieces.back() += c;
  }
  return pieces;
}

// The room for the text in a part's rectangle: right of the icon, inside the margins.
RECT TextRoom(const Part& part, RECT rect) {
  // The text starts 2 pixels in without an icon and 20 (2 + 16 + 2) with one. In a very narrow
  // part the right side can end up left of the left side.
  rect.left += kTextMargin + (part.icon ? kIconSize + kTextMargin : 0);
  rect.right -= kTextMargin;
  return rect;
}

// Whether the part's text needs more room than it has.
bool TextCutOff(HWND bar, const BarState& s, size_t index) {
  RECT rect;
  if (!PartRect(bar, s, index, rect)) return false;
  const Part& part = s.parts[index];
  const RECT room = TextRoom(part, rect);
  HDC hdc = GetDC(bar);
  // Measured with the font Paint uses, as the DC would otherwise report widths for its own default
  // font.
  HGDIOBJ old = SelectObject(hdc, FontOf(s));
  int width = 0;
  for (const std::wstring& piece : Pieces(part.text)) {
    SIZE size{};
    GetTextExtentPoint32W(hdc, piece.c_str(), static_cast<int>(piece.size()), &size);
    // The pieces share one rectangle, so their widths add up: 30, 40 and 50 need 120 and count as
    // cut off in a room of 110, although each would fit alone.
    width += size.cx;
  }
  SelectObject(hdc, old);
  ReleaseDC(bar, hdc);
  return width > room.right - room.left;
}

// The tallest of the font, the icon and the minimum height decides, plus 6 for borders and frame:
// a 13 pixel font gives 16 + 6 = 22, a 20 pixel font 26.
int Height(HWND bar, const BarState& s) {
  HDC hdc = GetDC(bar);
  HGDIOBJ old = SelectObject(hdc, FontOf(s));
  TEXTMETRICW metrics{};
  GetTextMetricsW(hdc, &metrics);
  SelectObject(hdc, old);
  ReleaseDC(bar, hdc);
  return std::max({static_cast<int>(metrics.tmHeight), kIconSize, s.minHeight}) + 2 * kBorderY + 2;
}

// The tools follow the parts: one per part with the part's rectangle.
void UpdateTools(HWND bar) {
  std::shared_ptr<BarState> s = StateOf(bar);
  if (!s || !s->tooltip) return;
  // Runs over the larger of the two counts so that surplus tools go too: after a change from 5
  // parts to 3, tools 3 and 4 are deleted.
  for (size_t i = 0; i < std::max(s->parts.size(), s->tools); ++i) {
    TOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = bar;
    // The window and this id together name the tool, and the id comes back as hdr.idFrom, from
    // which AnswerTip finds the part.
    info.uId = i;
    if (i >= s->parts.size()) {
      SendMessageW(s->tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
      continue;
    }
    PartRect(bar, *s, i, info.rect);
    // The text is asked for when the tip is about to show, so changing a part's text, icon or tip
    // needs no update of the tools.
    info.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(s->tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  }
  s->tools = s->parts.size();
}

// Spans the parent's width at its bottom (or top) with the bar's own height, as the CCS_ styles say.
void Place(HWND bar) {
  std::shared_ptr<BarState> s = StateOf(bar);
  const DWORD style = StyleOf(bar);
  if (!s || (style & CCS_NORESIZE)) return;
  const int height = Height(bar, *s);
  HWND parent = GetParent(bar);
  RECT area{};
  if (parent) GetClientRect(parent, &area);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  // The low two bits hold the position; anything but CCS_TOP goes to the bottom. In a parent 400
  // high, a bar of 22 lands at y = 378.
  int y = (style & 3u) == CCS_TOP ? area.top : area.bottom - height;
  // Only the position is kept; the width still follows the parent.
  if (style & CCS_NOPARENTALIGN) {
    flags |= SWP_NOMOVE;
    y = 0;
  }
  // A changed size brings WM_SIZE and so a nested Place, which asks for the same size again;
  // nothing changes then and the recursion ends.
  SetWindowPos(bar, nullptr, area.left, y, area.right - area.left, height, flags);
  UpdateTools(bar);
}

void Paint(HWND bar, HDC hdc) {
  std::shared_ptr<BarState> s = StateOf(bar);
  if (!s) return;
  RECT client;
  GetClientRect(bar, &client);
  // The whole background is filled here because WM_ERASEBKGND is answered without erasing.
  FillRect(hdc, &client, GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ oldFont = SelectObject(hdc, FontOf(*s));
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
  for (size_t i = 0; i < s->parts.size(); ++i) {
    RECT rect;
    PartRect(bar, *s, i, rect);
    if (rect.right <= rect.left) continue;
    const Part& part = s->parts[i];
    // The type is stored already shifted down by 8 bits, so the flag has to be shifted to match.
    if (!(part.type & (SBT_NOBORDERS >> 8))) {
      RECT frame = rect;
      DrawEdge(hdc, &frame, BDR_SUNKENOUTER, BF_RECT);
    }
    // The clip is narrowed for each part and must be undone before the next: clips intersect, and
    // two neighbouring parts have no pixel in common, so the second would not be drawn at all.
    const int saved = SaveDC(hdc);
    IntersectClipRect(hdc, rect.left, rect.top, rect.right, rect.bottom);
    if (part.icon)
      DrawIconEx(hdc, rect.left + kTextMargin, rect.top + (rect.bottom - rect.top - kIconSize) / 2, part.icon, kIconSize, kIconSize,
                 0, nullptr, DI_NORMAL);
    // All pieces are drawn into this same rectangle and differ only in alignment, so long ones can
    // overlap.
    RECT room = TextRoom(part, rect);
    const std::vector<std::wstring> pieces = Pieces(part.text);
    const UINT align[] = {DT_LEFT, DT_CENTER, DT_RIGHT};
    for (size_t p = 0; p < pieces.size(); ++p)
      DrawTextW(hdc, pieces[p].c_str(), static_cast<int>(pieces[p].size()), &room,
                align[p] | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    RestoreDC(hdc, saved);
  }
  SelectObject(hdc, oldFont);
  if (const int grip = GripWidth(bar)) {
    // Three pairs of diagonal lines in the corner.
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ oldPen = SelectObject(hdc, dark);
    // A low bar gets fewer pairs: from 13 pixels on d takes 3, 7 and 11, at 10 only 3 and 7.
    for (int d = 3; d < std::min(grip, 13); d += 4) {
      SelectObject(hdc, dark);
      MoveToEx(hdc, client.right - d, client.bottom - 1, nullptr);
      LineTo(hdc, client.right, client.bottom - 1 - d);
      SelectObject(hdc, light);
      MoveToEx(hdc, client.right - d - 1, client.bottom - 1, nullptr);
      LineTo(hdc, client.right, client.bottom - 2 - d);
    }
    // The pens must be out of the DC before they are deleted.
    SelectObject(hdc, oldPen);
    DeleteObject(light);
    DeleteObject(dark);
  }
}

void InvalidatePart(HWND bar, const BarState& s, size_t index) {
  RECT rect;
  if (PartRect(bar, s, index, rect)) InvalidateRect(bar, &rect, TRUE);
}

// The capacity counts the terminator: "Ready" into 4 characters gives "Rea" and a null. Testing
// for 0 first keeps capacity - 1 from wrapping round.
void CopyOut(const std::wstring& text, LPWSTR buffer, size_t capacity) {
  if (!buffer || capacity == 0) return;
  const size_t n = std::min(text.size(), capacity - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = L'\0';
}

// The answer to a part's TTN_GETDISPINFOW: its tip when it shows an icon alone or its text is cut off.
void AnswerTip(HWND bar, NMTTDISPINFOW* info) {
  std::shared_ptr<BarState> s = StateOf(bar);
  // Emptied first, so that each path that does not copy a tip answers with an empty text.
  info->szText[0] = L'\0';
  info->lpszText = info->szText;
  const size_t index = info->hdr.idFrom;
  if (!s || index >= s->parts.size()) return;
  const Part& part = s->parts[index];
  const bool iconOnly = part.icon && part.text.empty();
  // 80 is the size of szText, so longer tips are cut to 79 characters.
  if (iconOnly || (!part.text.empty() && TextCutOff(bar, *s, index))) CopyOut(part.tip, info->szText, 80);
}

LRESULT CALLBACK StatusBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      g_states.Put(bar, std::make_shared<BarState>());
      return DefWindowProcW(bar, message, wParam, lParam);
    case WM_CREATE: {
      // The window's name at creation becomes the text of part 0.
      if (const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam); create && create->lpszName && *create->lpszName)
        if (auto s = StateOf(bar)) s->parts[0].text = create->lpszName;
      if (StyleOf(bar) & SBARS_TOOLTIPS) {
        HWND tip = platform::ui::CreateOwnedTooltip(bar);
        if (auto s = StateOf(bar)) s->tooltip = tip;
      }
      Place(bar);
      // Place returns early under CCS_NORESIZE, so this call is what creates the tools in that
      // case.
      UpdateTools(bar);
      return 0;
    }
    case WM_DESTROY: {
      // The tooltip goes while the state still holds its handle; the state itself is dropped at
      // WM_NCDESTROY.
      if (std::shared_ptr<BarState> s = StateOf(bar)) platform::ui::DestroyOwnedTooltip(s->tooltip);
      return 0;
    }
    case WM_NCDESTROY:
      g_states.Erase(bar);
      return DefWindowProcW(bar, message, wParam, lParam);
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return platform::ui::AnswerPaint(bar, message, wParam, Paint);
    case WM_SIZE:
      // The size in the message is not used: Place works it out again from the parent, which is
      // why a parent only has to forward its own WM_SIZE.
      Place(bar);
      InvalidateRect(bar, nullptr, TRUE);
      return 0;
    case WM_SETFONT: {
      if (auto s = StateOf(bar)) s->font = reinterpret_cast<HFONT>(wParam);
      // The font's height can change the bar's height, so the bar is placed again even when no
      // redraw is asked for.
      Place(bar);
      if (lParam) InvalidateRect(bar, nullptr, TRUE);
      return 0;
    }
    case WM_GETFONT: {
      auto s = StateOf(bar);
      return reinterpret_cast<LRESULT>(s ? s->font : nullptr);
    }
    case WM_SETTEXT:
      // Sets part 0 with type 0, which also brings back its frame if it had SBT_NOBORDERS. The
      // default procedure then stores the same text as the window's own.
      SendMessageW(bar, SB_SETTEXTW, 0, lParam);
      return DefWindowProcW(bar, message, wParam, lParam);
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
      if (auto s = StateOf(bar)) platform::ui::RelayToTooltip(s->tooltip, bar, message, wParam, lParam);
      return DefWindowProcW(bar, message, wParam, lParam);
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      auto s = StateOf(bar);
      if (header && s && header->hwndFrom == s->tooltip && header->code == TTN_GETDISPINFOW)
        AnswerTip(bar, reinterpret_cast<NMTTDISPINFOW*>(lParam));
      return 0;
    }
    case SB_SETPARTS: {
      auto s = StateOf(bar);
      const auto* edges = reinterpret_cast<const int*>(lParam);
      const auto count = static_cast<size_t>(wParam);
      if (!s || !edges || count == 0 || count > kMaxParts) return FALSE;
      // Parts that remain keep their text, icon and tip, new ones start empty and those past the
      // count are lost.
      s->parts.resize(count);
      for (size_t i = 0; i < count; ++i) s->parts[i].edge = edges[i];
      UpdateTools(bar);
      InvalidateRect(bar, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETPARTS: {
      auto s = StateOf(bar);
      if (!s) return 0;
      // Copies no more than the caller has room for but returns the full count, so a null pointer
      // can be used to ask for the count alone.
      if (auto* edges = reinterpret_cast<int*>(lParam))
        for (size_t i = 0; i < std::min(s->parts.size(), static_cast<size_t>(wParam)); ++i) edges[i] = s->parts[i].edge;
      return static_cast<LRESULT>(s->parts.size());
    }
    case SB_GETBORDERS: {
      auto* borders = reinterpret_cast<int*>(lParam);
      if (!borders) return FALSE;
      borders[0] = kBorderX;
      borders[1] = kBorderY;
      borders[2] = kSpacing;
      return TRUE;
    }
    case SB_SETMINHEIGHT:
      // Only stored; the bar takes the new height at the next Place, for instance on WM_SIZE.
      if (auto s = StateOf(bar)) s->minHeight = static_cast<int>(wParam);
      return 0;
    case SB_GETRECT: {
      auto s = StateOf(bar);
      auto* rect = reinterpret_cast<RECT*>(lParam);
      return s && rect && PartRect(bar, *s, static_cast<size_t>(wParam), *rect) ? TRUE : FALSE;
    }
    case SB_SETTEXTW: {
      auto s = StateOf(bar);
      // A wParam of 0x0102 means part 2 with type 1, which is SBT_NOBORDERS.
      const size_t index = LOBYTE(LOWORD(wParam));
      if (!s || index >= s->parts.size()) return FALSE;  // 255 is the simple mode, which is not built
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      s->parts[index].text = text ? text : L"";
      s->parts[index].type = HIBYTE(LOWORD(wParam));
      InvalidatePart(bar, *s, index);
      return TRUE;
    }
    case SB_GETTEXTLENGTHW:
    case SB_GETTEXTW: {
      auto s = StateOf(bar);
      const auto index = static_cast<size_t>(wParam);
      if (!s || index >= s->parts.size()) return 0;
      const Part& part = s->parts[index];
      // SB_GETTEXT has no buffer size: the caller's buffer takes the whole text, as documented.
      if (message == SB_GETTEXTW && lParam)
        CopyOut(part.text, reinterpret_cast<LPWSTR>(lParam), part.text.size() + 1);
      // The type moves back to its SBT_ position in the high word: 5 characters without borders
      // give 0x01000005.
      return MAKELRESULT(static_cast<WORD>(part.text.size()), static_cast<WORD>(part.type << 8));
    }
    case SB_SETICON: {
      auto s = StateOf(bar);
      const auto index = static_cast<size_t>(wParam);
      if (!s || index >= s->parts.size()) return FALSE;
      s->parts[index].icon = reinterpret_cast<HICON>(lParam);
      InvalidatePart(bar, *s, index);
      return TRUE;
    }
    case SB_GETICON: {
      auto s = StateOf(bar);
      const auto index = static_cast<size_t>(wParam);
      return s && index < s->parts.size() ? reinterpret_cast<LRESULT>(s->parts[index].icon) : 0;
    }
    case SB_SETTIPTEXTW: {
      auto s = StateOf(bar);
      const auto index = static_cast<size_t>(wParam);
      if (!s || index >= s->parts.size()) return 0;
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      s->parts[index].tip = text ? text : L"";
      return 0;
    }
    case SB_GETTIPTEXTW: {
      auto s = StateOf(bar);
      // Here the low word is the part and the high word the buffer's capacity, terminator
      // included.
      const size_t index = LOWORD(wParam);
      if (s && index < s->parts.size()) CopyOut(s->parts[index].tip, reinterpret_cast<LPWSTR>(lParam), HIWORD(wParam));
      return 0;
    }
    default:
      return DefWindowProcW(bar, message, wParam, lParam);
  }
}

// Registered when the library loads, as Windows has its common classes once they are loaded.
const bool g_registered = (platform::ui::RegisterStatusBarClass(), true);

}  // namespace

namespace platform::ui {

// The flag is local to the function, so it is usable when g_registered makes this call during
// initialization. CS_HREDRAW and CS_VREDRAW repaint the whole bar on a size change, which moves
// the last part's end and the grip.
void RegisterStatusBarClass() {
  static std::once_flag once;
  RegisterControlClass(once, ControlClass{STATUSCLASSNAMEW, StatusBarProc, CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                                          IDC_ARROW});
}

}  // namespace platform::ui
