// The toolbar control.
#include "platform/ui/controls/Toolbar.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/ControlSupport.h"

namespace {

// Keeps one state per toolbar window and turns window messages into changes to its list of
// buttons. No rectangle is stored: painting, hit testing, the tooltip's tools and TB_GETITEMRECT
// compute them anew from that list through Layout, so they agree. A click runs from Press, which
// takes the capture and records the button's index, through Track to Release, which clears that
// record before it tells the parent. Code that changes the number or size of the buttons calls
// UpdateTools and Redraw afterwards. The state is created in WM_NCCREATE and dropped in
// WM_NCDESTROY.
constexpr SIZE kDefaultButton{24, 22};
constexpr SIZE kDefaultBitmap{16, 15};
constexpr int kImagePadX = 8, kImagePadY = 7;  // a button around its image
constexpr int kSeparatorWidth = 8;
constexpr int kPadY = 2;  // above and below the buttons

// Positions in buttons are the indexes that the TB_ messages use, and tracking is such an index
// too, so a change to the order or number of buttons must adjust tracking as TB_DELETEBUTTON does.
struct ToolbarState {
  std::vector<TBBUTTON> buttons;
  std::vector<std::wstring> strings;
  // Borrowed from the caller: the bar does not destroy the list, and TB_SETIMAGELIST hands the
  // previous one back.
  HIMAGELIST images = nullptr;
  // The size of a whole button. It changes together with bitmap, the image's size, when an image
  // list is set.
  SIZE button = kDefaultButton;
  SIZE bitmap = kDefaultBitmap;
  UINT structSize = sizeof(TBBUTTON);
  HFONT font = nullptr;
  HWND tooltip = nullptr;
  std::vector<UINT_PTR> tools;  // the command ids that have a tool
  int tracking = -1;            // the button pressed with the capture
};

// constinit means that the table needs no run-time initialiser, so it is ready before g_registered
// registers the class.
constinit platform::ui::StateTable<std::shared_ptr<ToolbarState>> g_states;

// Hands out a shared reference, so a caller's state stays valid even if the window is destroyed
// while the caller is sending a message. It is null before WM_NCCREATE and after WM_NCDESTROY.
std::shared_ptr<ToolbarState> StateOf(HWND bar) {
  return g_states.Visit(bar, [](std::shared_ptr<ToolbarState>* entry) { return entry ? *entry : nullptr; });
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

bool IsSeparator(const TBBUTTON& b) { return (b.fsStyle & TBSTYLE_SEP) != 0; }

// The buttons' rectangles (empty for hidden ones).
std::vector<RECT> Layout(const ToolbarState& s) {
  // The result has one rectangle per button, hidden ones included, so that rects[i] belongs to
  // buttons[i].
  std::vector<RECT> rects;
  int x = 0;
  for (const TBBUTTON& b : s.buttons) {
    if (b.fsState & TBSTATE_HIDDEN) {
      // An empty rectangle at the current x keeps the indexes in step, and x does not advance, so
      // the next button closes the gap.
      rects.push_back(RECT{x, kPadY, x, kPadY});
      continue;
    }
    // With the default sizes a button, a separator with iBitmap 0 and another button span x 0 to
    // 24, 24 to 32 and 32 to 56.
    const int width = IsSeparator(b) ? (b.iBitmap > 0 ? b.iBitmap : kSeparatorWidth) : s.button.cx;
    rects.push_back(RECT{x, kPadY, x + width, kPadY + s.button.cy});
    x += width;
  }
  return rects;
}

// The first match wins when two buttons share a command id. Separators and hidden buttons are
// searched too, as they also have an idCommand.
int IndexOf(const ToolbarState& s, int command) {
  for (size_t i = 0; i < s.buttons.size(); ++i)
    if (s.buttons[i].idCommand == command) return static_cast<int>(i);
  return -1;
}

// The button (not a separator, not hidden) under a point, -1 for none.
int HitButton(const ToolbarState& s, POINT p) {
  const std::vector<RECT> rects = Layout(s);
  for (size_t i = 0; i < rects.size(); ++i)
    if (!IsSeparator(s.buttons[i]) && !(s.buttons[i].fsState & TBSTATE_HIDDEN) && PtInRect(&rects[i], p))
      return static_cast<int>(i);
  return -1;
}

void Redraw(HWND bar) { InvalidateRect(bar, nullptr, TRUE); }

// One tool per button (not separators), with the button's rectangle.
void UpdateTools(HWND bar) {
  std::shared_ptr<ToolbarState> s = StateOf(bar);
  // A bar without TBSTYLE_TOOLTIPS has no tooltip and leaves here.
  if (!s || !s->tooltip) return;
  const std::vector<RECT> rects = Layout(*s);
  std::vector<UINT_PTR> now;
  for (size_t i = 0; i < s->buttons.size(); ++i) {
    const TBBUTTON& b = s->buttons[i];
    if (IsSeparator(b)) continue;
    // uFlags stays 0, so uId is a plain id and rect is in the bar's client coordinates.
    TOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = bar;
    info.uId = static_cast<UINT_PTR>(b.idCommand);
    // A hidden button keeps its tool, but with an empty rectangle that no point can hit.
    info.rect = rects[i];
    info.lpszText = LPSTR_TEXTCALLBACKW;
    // Adding a tool whose window and id are already known replaces its record, so this also moves
    // the tools of buttons that have shifted.
    SendMessageW(s->tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    now.push_back(info.uId);
  }
  // Ids that had a tool after the last call but no longer belong to a button are removed. After a
  // change from ids 10, 11, 12 to 10, 12 this deletes the tool of 11.
  for (UINT_PTR id : s->tools)
    if (std::find(now.begin(), now.end(), id) == now.end()) {
      TOOLINFOW info{};
      info.cbSize = TTTOOLINFOW_V2_SIZE;
      info.hwnd = bar;
      info.uId = id;
      SendMessageW(s->tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
  s->tools = std::move(now);
}

// Spans the parent's width at its top (or bottom) with the bar's own height, as the CCS_ styles say.
void AutoSize(HWND bar) {
  std::shared_ptr<ToolbarState> s = StateOf(bar);
  const DWORD style = StyleOf(bar);
  if (!s || (style & CCS_NORESIZE)) return;
  // 22 + 2 * 2 = 26 pixels with the default button.
  const int height = s->button.cy + 2 * kPadY;
  // Without a parent the area stays zero, and the bar then gets no width.
  RECT area{};
  if (HWND parent = GetParent(bar)) GetClientRect(parent, &area);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (style & CCS_NOPARENTALIGN) flags |= SWP_NOMOVE;
  // CCS_BOTTOM has both low bits set and shares them with CCS_TOP and CCS_NOMOVEY, so the two bits
  // are compared as one value and not tested singly.
  const int y = (style & 3u) == CCS_BOTTOM ? area.bottom - height : area.top;
  // This may send WM_SIZE, which calls AutoSize again. That ends because a second call asks for
  // the size the bar already has.
  SetWindowPos(bar, nullptr, area.left, y, area.right - area.left, height, flags);
}

// Replaces the whole state byte, so callers must pass the bits they want to keep. An equal state
// returns early, which avoids a repaint for each mouse move while a button is held.
void SetButtonState(HWND bar, size_t index, BYTE state) {
  std::shared_ptr<ToolbarState> s = StateOf(bar);
  if (!s || index >= s->buttons.size() || s->buttons[index].fsState == state) return;
  s->buttons[index].fsState = state;
  // Just this button is repainted, which is enough for changes of the pressed, checked and enabled
  // bits, as these do not move the other buttons.
  const RECT rect = Layout(*s)[index];
  InvalidateRect(bar, &rect, TRUE);
}

// The image in the button's colours, or embossed in the shadow and highlight colours when greyed.
void DrawImage(HDC hdc, const ToolbarState& s, int image, int x, int y, bool greyed) {
  // A negative or too large index draws nothing, so a button may go without an image.
  if (!s.images || image < 0 || image >= ImageList_GetImageCount(s.images)) return;
  if (!greyed) {
    ImageList_Draw(s.images, image, hdc, x, y, ILD_NORMAL);
    return;
  }
  int cx = 0, cy = 0;
  ImageList_GetIconSize(s.images, &cx, &cy);
  // Marks the pixels that the image leaves uncovered: the memory bitmap is filled with this colour
  // first, and what still has it after the drawing counts as transparent.
  const COLORREF key = RGB(1, 2, 3);
  HDC memory = CreateCompatibleDC(hdc);
  HBITMAP bitmap = CreateCompatibleBitmap(hdc, cx, cy);
  HGDIOBJ old = SelectObject(memory, bitmap);
  HBRUSH keyBrush = CreateSolidBrush(key);
  RECT all{0, 0, cx, cy};
  FillRect(memory, &all, keyBrush);
  DeleteObject(keyBrush);
  ImageList_Draw(s.images, image, memory, 0, 0, ILD_NORMAL);
  const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
  // The silhouette is drawn twice: first in the highlight colour one pixel right and down, then in
  // the shadow colour in place. The second pass has to be the shadow, as it covers the highlight
  // where they overlap and leaves just a light rim.
  for (int pass = 0; pass < 2; ++pass)
    for (int j = 0; j < cy; ++j)
      for (int i = 0; i < cx; ++i)
        if (GetPixel(memory, i, j) != key)
          SetPixel(hdc, x + i + (pass == 0 ? 1 : 0), y + j + (pass == 0 ? 1 : 0), pass == 0 ? highlight : shadow);
  // A bitmap has to be selected out of its device context before it can be deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

void Paint(HWND bar, HDC hdc) {
  std::shared_ptr<ToolbarState> s = StateOf(bar);
  if (!s) return;
  RECT client;
  GetClientRect(bar, &client);
  // WM_ERASEBKGND draws nothing, so the whole background is filled here.
  FillRect(hdc, &client, GetSysColorBrush(COLOR_BTNFACE));
  const bool flat = (StyleOf(bar) & TBSTYLE_FLAT) != 0;
  const std::vector<RECT> rects = Layout(*s);
  for (size_t i = 0; i < s->buttons.size(); ++i) {
    const TBBUTTON& b = s->buttons[i];
    RECT r = rects[i];
    if ((b.fsState & TBSTATE_HIDDEN) || r.right <= r.left) continue;
    if (IsSeparator(b)) {
      if (flat) {
        // A strip of 2 pixels around the middle: a separator from 24 to 32 has its middle at 28
        // and the line from 27 to 29.
        RECT line{(r.left + r.right) / 2 - 1, r.top, (r.left + r.right) / 2 + 1, r.bottom};
        DrawEdge(hdc, &line, EDGE_ETCHED, BF_LEFT);
      }
      continue;
    }
    const bool enabled = (b.fsState & TBSTATE_ENABLED) != 0;
    const bool down = (b.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED)) != 0;
    // A checked button that is not being pressed gets a light face. The fill comes before the
    // frame and stays one pixel inside it.
    if (b.fsState & TBSTATE_CHECKED && !(b.fsState & TBSTATE_PRESSED)) {
      RECT inside = r;
      InflateRect(&inside, -1, -1);
      FillRect(hdc, &inside, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    }
    if (down)
      DrawEdge(hdc, &r, flat ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
    else if (!flat)
      DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT);
    const int offset = down ? 1 : 0;
    // Centres the image: a 16 x 15 image in a 24 x 22 button starts 4 pixels from the left and 3
    // from the top, or 5 and 4 when the button is down.
    const int x = r.left + (r.right - r.left - s->bitmap.cx) / 2 + offset;
    const int y = r.top + (r.bottom - r.top - s->bitmap.cy) / 2 + offset;
    DrawImage(hdc, *s, b.iBitmap, x, y, !enabled);
  }
}

void Relay(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ToolbarState> s = StateOf(bar);
  if (s) platform::ui::RelayToTooltip(s->tooltip, bar, message, wParam, lParam);
}

POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// Starts a click. Nothing is sent to the parent yet; that waits for Release.
void Press(HWND bar, POINT p) {
  std::shared_ptr<ToolbarState> s = StateOf(bar);
  if (!s) return;
  const int index = HitButton(*s, p);
  if (index < 0 || !(s->buttons[static_cast<size_t>(index)].fsState & TBSTATE_ENABLED)) return;
  s->tracking = index;
  // The capture brings the moves and the release to the bar even when the pointer is outside it.
  SetCapture(bar);
  SetButtonState(bar, static_cast<size_t>(index), s->buttons[static_cast<size_t>(index)].fsState | TBSTATE_PRESSED);
}

// Does nothing unless a press is under way. HitButton answers -1 off the buttons, which never
// equals tracking here, so the button is drawn raised until the pointer comes back.
void Track(HWND bar, POINT p) {
  std::shared_ptr<ToolbarState> s = StateOf(bar);
  if (!s || s->tracking < 0) return;
  const auto index = static_cast<size_t>(s->tracking);
  if (index >= s->buttons.size()) return;
  const BYTE state = s->buttons[index].fsState;
  const bool over = HitButton(*s, p) == s->tracking;
  SetButtonState(bar, index, over ? (state | TBSTATE_PRESSED) : (state & ~TBSTATE_PRESSED));
}

// The release: on the pressed button a check button toggles, then the parent hears the command.
void Release(HWND bar, POINT p) {
  std::shared_ptr<ToolbarState> s = StateOf(bar);
  if (!s || s->tracking < 0) return;
  // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; with tracking at -1 that
  // message finds no press to cancel.
  const int index = std::exchange(s->tracking, -1);
  if (GetCapture() == bar) ReleaseCapture();
  if (index >= static_cast<int>(s->buttons.size())) return;
  const auto i = static_cast<size_t>(index);
  BYTE state = static_cast<BYTE>(s->buttons[i].fsState & ~TBSTATE_PRESSED);
  // The enabled bit is tested again because the button may have been disabled while it was held
  // down.
  const bool clicked = HitButton(*s, p) == index && (state & TBSTATE_ENABLED);
  if (clicked && (s->buttons[i].fsStyle & TBSTYLE_CHECK)) state ^= TBSTATE_CHECKED;
  // The new state is stored before the command goes out, so a parent that asks TB_ISBUTTONCHECKED
  // from its WM_COMMAND handler gets the toggled value.
  SetButtonState(bar, i, state);
  if (!clicked) return;
  const int command = s->buttons[i].idCommand;
  // The last step, as the parent may change or destroy the bar while it handles the command.
  SendMessageW(GetParent(bar), WM_COMMAND, MAKEWPARAM(command, 0), reinterpret_cast<LPARAM>(bar));
}

// Cuts the text to fit and ends it with a zero: "Open" with a capacity of 4 becomes "Ope". A null
// buffer or a capacity of 0 is left alone.
void CopyOut(const std::wstring& text, LPWSTR buffer, size_t capacity) {
  if (!buffer || capacity == 0) return;
  const size_t n = std::min(text.size(), capacity - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = L'\0';
}

// A message naming a button by command id: f(state, index) with a valid index, else the fallback.
template <typename F>
LRESULT WithButton(HWND bar, WPARAM command, LRESULT fallback, F&& f) {
  std::shared_ptr<ToolbarState> s = StateOf(bar);
  const int index = s ? IndexOf(*s, static_cast<int>(command)) : -1;
  return index < 0 ? fallback : f(*s, static_cast<size_t>(index));
}

LRESULT CALLBACK ToolbarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      // The state has to exist before WM_CREATE, which stores the tooltip in it.
      g_states.Put(bar, std::make_shared<ToolbarState>());
      return DefWindowProcW(bar, message, wParam, lParam);
    case WM_CREATE:
      if (StyleOf(bar) & TBSTYLE_TOOLTIPS) {
        HWND tip = platform::ui::CreateOwnedTooltip(bar);
        if (auto s = StateOf(bar)) s->tooltip = tip;
      }
      // The tools need no update here, since there are no buttons yet.
      AutoSize(bar);
      return 0;
    case WM_DESTROY:
      // The tooltip goes first, while the bar's state still exists.
      if (auto s = StateOf(bar)) platform::ui::DestroyOwnedTooltip(s->tooltip);
      return 0;
    case WM_NCDESTROY:
      g_states.Erase(bar);
      return DefWindowProcW(bar, message, wParam, lParam);
    case WM_ERASEBKGND:
      // Claims the erasing as done, which avoids flicker, because Paint covers the whole client
      // area.
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return platform::ui::AnswerPaint(bar, message, wParam, Paint);
    case WM_SIZE:
      AutoSize(bar);
      return 0;
    case WM_SETFONT:
      if (auto s = StateOf(bar)) s->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) Redraw(bar);
      return 0;
    case WM_GETFONT: {
      auto s = StateOf(bar);
      return reinterpret_cast<LRESULT>(s ? s->font : nullptr);
    }
    case WM_LBUTTONDOWN:
    // With CS_DBLCLKS the second of two quick presses arrives as this message. It is handled as a
    // press, or every second fast click would be lost.
    case WM_LBUTTONDBLCLK:
      Relay(bar, message, wParam, lParam);
      Press(bar, PointOf(lParam));
      return 0;
    case WM_MOUSEMOVE:
      Relay(bar, message, wParam, lParam);
      Track(bar, PointOf(lParam));
      return 0;
    case WM_LBUTTONUP:
      // Relayed before Release, as the parent may destroy the bar during the command that Release
      // sends.
      Relay(bar, message, wParam, lParam);
      Release(bar, PointOf(lParam));
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      Relay(bar, message, wParam, lParam);
      return DefWindowProcW(bar, message, wParam, lParam);
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the press is cancelled without a command. When the bar
      // takes a capture it already has, lParam is the bar itself and the press goes on.
      if (auto s = StateOf(bar); s && s->tracking >= 0 && reinterpret_cast<HWND>(lParam) != bar) {
        const auto index = static_cast<size_t>(std::exchange(s->tracking, -1));
        if (index < s->buttons.size()) SetButtonState(bar, index, s->buttons[index].fsState & ~TBSTATE_PRESSED);
      }
      return 0;
    case WM_NOTIFY: {
      // The tooltip asks for a button's text: the parent answers.
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      auto s = StateOf(bar);
      if (header && s && header->hwndFrom == s->tooltip && header->code == TTN_GETDISPINFOW)
        return SendMessageW(GetParent(bar), WM_NOTIFY, wParam, lParam);
      return 0;
    }
    case TB_BUTTONSTRUCTSIZE:
      if (auto s = StateOf(bar)) s->structSize = static_cast<UINT>(wParam);
      return 0;
    case TB_SETIMAGELIST: {
      auto s = StateOf(bar);
      if (!s) return 0;
      HIMAGELIST previous = std::exchange(s->images, reinterpret_cast<HIMAGELIST>(lParam));
      int cx = 0, cy = 0;
      // A null list leaves the last sizes as they were. A list of 16 x 16 images gives buttons of
      // 24 x 23.
      if (s->images && ImageList_GetIconSize(s->images, &cx, &cy)) {
        s->bitmap = SIZE{cx, cy};
        s->button = SIZE{cx + kImagePadX, cy + kImagePadY};
      }
      // New button sizes move the rectangles, so the tools have to follow. The bar's own height
      // follows at the next AutoSize.
      UpdateTools(bar);
      Redraw(bar);
      return reinterpret_cast<LRESULT>(previous);
    }
    case TB_GETIMAGELIST: {
      auto s = StateOf(bar);
      return reinterpret_cast<LRESULT>(s ? s->images : nullptr);
    }
    case TB_ADDBUTTONSW: {
      auto s = StateOf(bar);
      const auto* records = reinterpret_cast<const TBBUTTON*>(lParam);
      // A null pointer is accepted with a count of 0, which adds nothing and still answers TRUE.
      if (!s || (!records && wParam)) return FALSE;
      s->buttons.insert(s->buttons.end(), records, records + wParam);
      UpdateTools(bar);
      Redraw(bar);
      return TRUE;
    }
    case TB_DELETEBUTTON: {
      auto s = StateOf(bar);
      const auto index = static_cast<size_t>(wParam);
      if (!s || index >= s->buttons.size()) return FALSE;
      // A press under way has to survive the removal: deleting the pressed button cancels it, and
      // deleting one before it moves the index down, so deleting 1 while 3 is pressed leaves 2.
      if (s->tracking >= 0) {
        if (s->tracking == static_cast<int>(index)) {
          // Cleared before the capture is released, for the same reason as in Release.
          s->tracking = -1;
          if (GetCapture() == bar) ReleaseCapture();
        } else if (s->tracking > static_cast<int>(index)) {
          --s->tracking;
        }
      }
      s->buttons.erase(s->buttons.begin() + static_cast<std::ptrdiff_t>(index));
      UpdateTools(bar);
      Redraw(bar);
      return TRUE;
    }
    case TB_GETBUTTON: {
      auto s = StateOf(bar);
      auto* record = reinterpret_cast<TBBUTTON*>(lParam);
      const auto index = static_cast<size_t>(wParam);
      if (!s || !record || index >= s->buttons.size()) return FALSE;
      *record = s->buttons[index];
      return TRUE;
    }
    case TB_BUTTONCOUNT: {
      auto s = StateOf(bar);
      return s ? static_cast<LRESULT>(s->buttons.size()) : 0;
    }
    case TB_COMMANDTOINDEX:
      return WithButton(bar, wParam, -1, [](ToolbarState&, size_t index) { return static_cast<LRESULT>(index); });
    case TB_GETITEMRECT: {
      auto s = StateOf(bar);
      auto* rect = reinterpret_cast<RECT*>(lParam);
      const auto index = static_cast<size_t>(wParam);
      // A hidden button has no rectangle to report, so it counts as a failure like a bad index.
      if (!s || !rect || index >= s->buttons.size() || (s->buttons[index].fsState & TBSTATE_HIDDEN)) return FALSE;
      *rect = Layout(*s)[index];
      return TRUE;
    }
    case TB_ENABLEBUTTON:
    case TB_CHECKBUTTON:
      return WithButton(bar, wParam, FALSE, [&](ToolbarState& s, size_t index) -> LRESULT {
        const BYTE flag = message == TB_ENABLEBUTTON ? TBSTATE_ENABLED : TBSTATE_CHECKED;
        const BYTE state = s.buttons[index].fsState;
        // Just the one bit changes, so a button that is held down stays pressed. Checking a button
        // this way sends the parent no command.
        SetButtonState(bar, index, LOWORD(lParam) ? (state | flag) : (state & ~flag));
        return TRUE;
      });
    case TB_ISBUTTONENABLED:
      return WithButton(bar, wParam, 0, [](ToolbarState& s, size_t index) -> LRESULT {
        return (s.buttons[index].fsState & TBSTATE_ENABLED) ? TRUE : FALSE;
      });
    case TB_ISBUTTONCHECKED:
      return WithButton(bar, wParam, 0, [](ToolbarState& s, size_t index) -> LRESULT {
        return (s.buttons[index].fsState & TBSTATE_CHECKED) ? TRUE : FALSE;
      });
    case TB_GETSTATE:
      return WithButton(bar, wParam, -1, [](ToolbarState& s, size_t index) -> LRESULT { return s.buttons[index].fsState; });
    case TB_AUTOSIZE:
      // The tools are updated after the bar has its new size, from the same button rectangles that
      // Paint uses.
      AutoSize(bar);
      UpdateTools(bar);
      return 0;
    case TB_GETTOOLTIPS: {
      auto s = StateOf(bar);
      return reinterpret_cast<LRESULT>(s ? s->tooltip : nullptr);
    }
    case TB_ADDSTRINGW: {
      auto s = StateOf(bar);
      const auto* list = reinterpret_cast<LPCWSTR>(lParam);
      if (!s || wParam != 0 || !list) return -1;  // string resources are not built
      const auto first = static_cast<LRESULT>(s->strings.size());
      // Reads zero-ended texts until an empty one: with two strings stored, the list "Cut", "Copy"
      // answers 2 and makes four. A list that is empty from the start adds nothing and answers the
      // current count.
      while (*list) {
        const std::wstring text(list);
        s->strings.push_back(text);
        list += text.size() + 1;
      }
      return first;
    }
    case TB_GETSTRINGW: {
      auto s = StateOf(bar);
      const size_t index = HIWORD(wParam);
      if (!s || index >= s->strings.size()) return -1;
      const std::wstring& text = s->strings[index];
      // A null buffer is skipped, so a caller can ask for the length first. The answer is the full
      // length even when the copy was cut.
      CopyOut(text, reinterpret_cast<LPWSTR>(lParam), LOWORD(wParam));
      return static_cast<LRESULT>(text.size());
    }
    default:
      return DefWindowProcW(bar, message, wParam, lParam);
  }
}

// Registered when the library loads, as Windows has its common classes once they are loaded.
const bool g_registered = (platform::ui::RegisterToolbarClass(), true);

}  // namespace

namespace platform::ui {

// The static flag is shared by all calls, so the call made at load and later ones refer to a
// single registration.
void RegisterToolbarClass() {
  static std::once_flag once;
  RegisterControlClass(once, ControlClass{TOOLBARCLASSNAMEW, ToolbarProc, CS_GLOBALCLASS | CS_DBLCLKS, IDC_ARROW});
}

}  // namespace platform::ui
