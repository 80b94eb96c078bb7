// The tooltip control.
#include "platform/ui/controls/Tooltip.h"

#include "platform/ui/Resources.h"
#include "platform/ui/controls/ControlSupport.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// Decides from relayed mouse messages when a tip appears, and draws it. Relay finds the tool under
// the pointer and starts the show timer; when that fires with the pointer still there, Show
// fetches the text, measures and places the window and starts the pop timer. Pop hides the tip
// after that timer, a click or a move off the tool. TextOf, Show and Pop send notifications to the
// tool's owner, which can re-enter this code, so pointers to the state are fetched again after
// them.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
constexpr UINT kDispInfoSetItem = 0x8000u;  // TTF_DI_SETITEM: the answer becomes the tool's text

// Sizes: a plain tip is the text with 4 x 2 pixels of padding inside a 1-pixel frame and sits 20
// pixels below the pointer (under the arrow cursor); a balloon pads by 8 x 6, rounds its corners
// by 7 and has a stem 12 high and 14 wide whose tip is the point.
constexpr int kPadX = 4, kPadY = 2;
// kStemInset is how far left of the point a balloon starts, so its stem normally stands 16 pixels
// in from its left edge.
constexpr int kBalloonPadX = 8, kBalloonPadY = 6, kRadius = 7, kStemHeight = 12, kStemWidth = 14, kStemInset = 16;
constexpr int kBelowCursor = 20;

// Identifies a tool by its window and id together, so two windows may use the same id. The state
// remembers tools by key and not by pointer, because adding or deleting tools can move the
// vector's elements.
struct Key {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  bool operator==(const Key&) const = default;
};

// The text comes from one of three sources: callback is looked at first, then a nonzero resource,
// then text. ReadTool fills in at most one of them.
struct Tool {
  Key key;
  UINT flags = 0;
  // In client coordinates of key.hwnd. It is not used with TTF_IDISHWND, where the window's own
  // rectangle counts.
  RECT rect{};
  HINSTANCE hinst = nullptr;
  std::wstring text;
  UINT resource = 0;  // a string id of hinst in place of text
  bool callback = false;
  LPARAM lParam = 0;
};

// hover and shown are separate: a tool can be hovered while its tip still waits or is suppressed.
// A tip is visible while shown has a value, and Pop is what clears it.
struct TipState {
  std::vector<Tool> tools;
  bool active = true;
  // Zero or less means one line without wrapping.
  int maxWidth = -1;
  // WM_NCCREATE replaces these values with ones derived from the double-click time.
  UINT initial = 500, autopop = 5000, reshow = 100;
  HFONT font = nullptr;
  std::optional<Key> hover;  // the tool under the pointer
  bool waiting = false;      // the show timer runs
  // The delay last passed to Wait, so that a move over the same tool restarts the wait with the
  // same length, be it initial or reshow.
  UINT waitDelay = 0;
  std::optional<Key> shown;  // the tool whose tip shows
  bool suppressed = false;   // hidden by a click, TTM_POP or the auto-pop: not again on this tool
  POINT point{};             // the pointer (screen) at the last relayed move
  std::wstring text;         // the text showing
  bool stemBelow = false;    // balloon placed above the point
  int stemX = 0;             // balloon: where the stem's tip is, in the tip's client coordinates
  // Stored row by row, backdropSize.cx pixels to a row. Empty for a plain tip.
  std::vector<COLORREF> backdrop;  // balloon: the screen under the tip when it appeared
  SIZE backdropSize{};
};

// A tip's state is used only on the tip's thread; the lock guards the table. Every use looks the
// state up again after a notification, as the owner may have destroyed the tip meanwhile.
constinit platform::ui::StateTable<std::unique_ptr<TipState>> g_states;

TipState* StateOf(HWND tip) { return g_states.Get(tip); }

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
bool Balloon(HWND tip) { return (StyleOf(tip) & TTS_BALLOON) != 0; }

// The pointer leads into the vector, so it must not be kept across adding or deleting a tool, nor
// across a notification.
Tool* Find(TipState& s, const Key& key) {
  for (Tool& tool : s.tools)
    if (tool.key == key) return &tool;
  return nullptr;
}

// With TTF_IDISHWND the id is itself a window handle and key.hwnd is the owner that gets the
// notifications.
HWND ToolWindow(const Tool& tool) {
  return (tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.key.id) : tool.key.hwnd;
}

// Without TTS_ALWAYSTIP a tip shows only while the tool's top-level window is active.
bool MayShow(HWND tip, const Tool& tool) {
  if (StyleOf(tip) & TTS_ALWAYSTIP) return true;
  HWND root = GetAncestor(ToolWindow(tool), GA_ROOT);
  // GetActiveWindow sees just the calling thread's windows, so the tip and the tool's window have
  // to be on the same thread for this to hold.
  return root && GetActiveWindow() == root;
}

// The first match in the order of adding wins where tools overlap. A tool that is a window also
// matches when the message went to one of its children; a rectangle tool needs the message to have
// gone to exactly its own window.
std::optional<Key> ToolAt(const TipState& s, HWND target, POINT screen) {
  for (const Tool& tool : s.tools) {
    if (tool.flags & TTF_IDISHWND) {
      HWND window = reinterpret_cast<HWND>(tool.key.id);
      if (!IsWindowVisible(window) || (target != window && !IsChild(window, target))) continue;
      RECT rect;
      if (GetWindowRect(window, &rect) && PtInRect(&rect, screen)) return tool.key;
    } else if (target == tool.key.hwnd) {
      POINT p = screen;
      // The tool's rectangle is in client coordinates, so the point is converted for this test
      // alone.
      ScreenToClient(tool.key.hwnd, &p);
      if (PtInRect(&tool.rect, p)) return tool.key;
    }
  }
  return std::nullopt;
}

// A string longer than the buffer is cut, and a missing one gives an empty text, which keeps Show
// from showing a tip.
std::wstring LoadText(HINSTANCE instance, UINT id) {
  WCHAR buffer[512] = {};
  const int n = LoadStringW(instance, id, buffer, 512);
  return std::wstring(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

// A tool's text now: its own, its string resource, or the owner's answer to TTN_GETDISPINFOW.
std::wstring TextOf(HWND tip, const Key& key) {
  TipState* s = StateOf(tip);
  Tool* tool = s ? Find(*s, key) : nullptr;
  if (!tool) return L"";
  // Text and resource tools end here without a notification, so just callback tools can run the
  // owner's code.
  if (!tool->callback) return tool->resource ? LoadText(tool->hinst, tool->resource) : tool->text;
  NMTTDISPINFOW info{};
  info.hdr = NMHDR{tip, key.id, TTN_GETDISPINFOW};
  // The owner can answer by writing into szText, by pointing lpszText at its own text, or by
  // giving a string id together with hinst.
  info.lpszText = info.szText;
  info.hinst = nullptr;
  info.uFlags = tool->flags;
  info.lParam = tool->lParam;
  SendMessageW(key.hwnd, WM_NOTIFY, key.id, reinterpret_cast<LPARAM>(&info));
  std::wstring text;
  if (info.lpszText == info.szText) {
    // The owner may have filled all 80 characters, so the last one is forced to zero before the
    // array is read as a string.
    info.szText[79] = L'\0';
    text = info.szText;
  } else if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACKW) {
    if (IS_INTRESOURCE(info.lpszText))
      text = info.hinst ? LoadText(info.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(info.lpszText))) : L"";
    else
      text = info.lpszText;
  }
  // The owner wants to be asked just once: the answer is stored as the tool's own text and the
  // callback is turned off.
  if (info.uFlags & kDispInfoSetItem) {
    // The owner may have destroyed the tip or removed the tool while answering, so both are looked
    // up again before anything is stored.
    s = StateOf(tip);
    if (Tool* again = s ? Find(*s, key) : nullptr) {
      again->callback = false;
      again->resource = 0;
      again->text = text;
    }
  }
  return text;
}

// Measure and DrawText both take their flags from here. If they differed, the text could break or
// show prefixes differently from how it was measured.
UINT TextFormat(HWND tip, int maxWidth) {
  UINT format = maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE;
  if (StyleOf(tip) & TTS_NOPREFIX) format |= DT_NOPREFIX;
  return format;
}

// A font set by WM_SETFONT still belongs to its sender, and a stock font needs no deletion, so the
// result is never deleted here.
HFONT FontOf(const TipState& s) { return s.font ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// The tip's size for the text.
SIZE Measure(HWND tip, const TipState& s, const std::wstring& text) {
  RECT r{0, 0, s.maxWidth > 0 ? s.maxWidth : 0x7FFF, 0};
  HDC hdc = GetDC(tip);
  HGDIOBJ old = SelectObject(hdc, FontOf(s));
  // DT_CALCRECT draws nothing and sets r to the size the text needs, with maxWidth as the width to
  // wrap at.
  DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | TextFormat(tip, s.maxWidth));
  SelectObject(hdc, old);
  ReleaseDC(tip, hdc);
  // The extra 1 on each side is the frame. A text of 50 x 13 gives a balloon of 68 x 39, of which
  // 12 rows are the stem, and a plain tip of 60 x 19.
  if (Balloon(tip)) return SIZE{r.right + 2 * (kBalloonPadX + 1), r.bottom + 2 * (kBalloonPadY + 1) + kStemHeight};
  return SIZE{r.right + 2 * (kPadX + 1), r.bottom + 2 * (kPadY + 1)};
}

// Below the point, inside the work area of the point's monitor (above the point when there is no
// room below).
POINT Place(HWND tip, TipState& s, SIZE size) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(s.point, MONITOR_DEFAULTTONEAREST), &info);
  const RECT& work = info.rcWork;
  const bool balloon = Balloon(tip);
  // For the point (100, 200) a balloon starts at (84, 200) and a plain tip at (100, 220).
  POINT at{balloon ? s.point.x - kStemInset : s.point.x, balloon ? s.point.y : s.point.y + kBelowCursor};
  s.stemBelow = false;
  // With a work area ending at 1040, a plain tip 19 high for a point at y 1030 would end at 1069,
  // so it moves up to 1030 - 19 - 2 = 1009.
  if (at.y + size.cy > work.bottom) {
    at.y = balloon ? s.point.y - size.cy : s.point.y - size.cy - 2;
    s.stemBelow = balloon;
  }
  // The lower limit is applied last, so a tip larger than the work area keeps its left and top
  // edges in view.
  at.x = std::max<LONG>(std::min<LONG>(at.x, work.right - size.cx), work.left);
  at.y = std::max<LONG>(std::min<LONG>(at.y, work.bottom - size.cy), work.top);
  // Follows the point after at.x was moved, but stays off the rounded corners: from 8 to 46 in a
  // balloon 68 wide. A point 5 pixels from the left edge gives 8. The inner max keeps the upper
  // limit from falling below the lower one, which std::clamp requires for narrow balloons.
  s.stemX = std::clamp<int>(s.point.x - at.x, kRadius + 1, std::max<int>(kRadius + 1, size.cx - kRadius - kStemWidth - 1));
  return at;
}

// Does nothing when no tip shows. It leaves hover and suppressed alone, so the caller decides
// whether the tip may come back on the same tool.
void Pop(HWND tip) {
  TipState* s = StateOf(tip);
  if (!s || !s->shown) return;
  // A copy, since the owner may destroy the state during the notification while the key is still
  // in use.
  const Key key = *s->shown;
  KillTimer(tip, kPopTimer);
  // The owner is told before the window is hidden.
  NMHDR pop{tip, key.id, TTN_POP};
  SendMessageW(key.hwnd, WM_NOTIFY, key.id, reinterpret_cast<LPARAM>(&pop));
  s = StateOf(tip);
  if (!s) return;
  s->shown.reset();
  SetWindowPos(tip, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void StopWaiting(HWND tip, TipState& s) {
  if (s.waiting) KillTimer(tip, kShowTimer);
  s.waiting = false;
}

// Setting a timer with the same id restarts it, so there is at most one show timer for a tip.
void Wait(HWND tip, TipState& s, UINT delay) {
  s.waiting = true;
  s.waitDelay = delay;
  SetTimer(tip, kShowTimer, std::max<UINT>(delay, 1), nullptr);
}

// A window is a rectangle, so a balloon paints the pixels around its shape with this copy of the
// screen. A plain tip fills its rectangle and needs none.
void TakeBackdrop(HWND tip, TipState& s, POINT at, SIZE size) {
  s.backdrop.clear();
  s.backdropSize = SIZE{0, 0};
  if (!Balloon(tip)) return;
  const platform::ui::Capture screen = platform::ui::CaptureScreen();
  s.backdropSize = size;
  // Multiplied as size_t, not as LONG. A balloon of 68 x 39 takes 2652 pixels.
  s.backdrop.resize(static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy));
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x) s.backdrop[static_cast<size_t>(y) * size.cx + x] = screen.Pixel(at.x + x, at.y + y);
}

// Shows the tip of a tool at the last point (the owner may place it itself: a nonzero answer
// to TTN_SHOW).
void Show(HWND tip, const Key& key) {
  TipState* s = StateOf(tip);
  Tool* tool = s ? Find(*s, key) : nullptr;
  // The conditions are checked again here, as the window may have become inactive during the
  // delay.
  if (!tool || !s->active || !MayShow(tip, *tool)) return;
  const std::wstring text = TextOf(tip, key);
  s = StateOf(tip);
  // An empty text means no tip, so an owner can refuse one by answering nothing.
  if (!s || !Find(*s, key) || text.empty()) return;
  s->text = text;
  SetWindowTextW(tip, text.c_str());  // the window text is the tip's text, as on Windows
  const SIZE size = Measure(tip, *s, text);
  POINT at = Place(tip, *s, size);
  // The window gets its place while still hidden, so that an owner handling TTN_SHOW can read its
  // rectangle or move it.
  SetWindowPos(tip, nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  NMHDR show{tip, key.id, TTN_SHOW};
  const bool placed = SendMessageW(key.hwnd, WM_NOTIFY, key.id, reinterpret_cast<LPARAM>(&show)) != 0;
  s = StateOf(tip);
  if (!s || !Find(*s, key)) return;
  // The owner's position is taken over, but the size stays the measured one.
  if (placed) {
    RECT rect;
    GetWindowRect(tip, &rect);
    at = POINT{rect.left, rect.top};
  }
  // Taken while the window is still hidden, or the copy would hold the tip itself.
  TakeBackdrop(tip, *s, at, size);
  // Set before the window appears, so that a paint or a relayed event that follows already counts
  // the tip as showing.
  s->shown = key;
  SetWindowPos(tip, HWND_TOPMOST, at.x, at.y, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(tip, nullptr, TRUE);
  // Limits how long the tip stays. Refresh does not restart this timer, so a new text does not
  // prolong the tip.
  SetTimer(tip, kPopTimer, std::max<UINT>(s->autopop, 1), nullptr);
}

// A showing tip whose text or width changed: new text, size and place.
void Refresh(HWND tip) {
  TipState* s = StateOf(tip);
  if (!s || !s->shown) return;
  const Key key = *s->shown;
  const std::wstring text = TextOf(tip, key);
  s = StateOf(tip);
  // TextOf may have run the owner's code, which can also have hidden the tip, so shown is tested
  // again and not just the state.
  if (!s || !s->shown) return;
  if (text.empty()) {
    Pop(tip);
    return;
  }
  s->text = text;
  SetWindowTextW(tip, text.c_str());
  const SIZE size = Measure(tip, *s, text);
  const POINT at = Place(tip, *s, size);
  TakeBackdrop(tip, *s, at, size);
  SetWindowPos(tip, HWND_TOPMOST, at.x, at.y, size.cx, size.cy, SWP_NOACTIVATE);
  InvalidateRect(tip, nullptr, TRUE);
}

void Relay(HWND tip, const MSG* msg) {
  TipState* s = StateOf(tip);
  if (!s || !msg || !s->active) return;
  switch (msg->message) {
    case WM_MOUSEMOVE: {
      POINT p{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
      // Tools can be in different windows and the tip is placed on the screen, so screen
      // coordinates are the common ground.
      ClientToScreen(msg->hwnd, &p);
      std::optional<Key> hit = ToolAt(*s, msg->hwnd, p);
      if (hit) {
        const Tool* tool = Find(*s, *hit);
        // A tool that may not show now is treated as if the pointer were on no tool at all.
        if (!tool || !MayShow(tip, *tool)) hit.reset();
      }
      if (!hit) {
        // Off the tools: the tip goes, and a new tool starts from the initial delay.
        s->hover.reset();
        s->suppressed = false;
        StopWaiting(tip, *s);
        Pop(tip);
        return;
      }
      if (s->hover != hit) {
        // Read before Pop clears it: it selects the delay below. With a double-click time of 500
        // that is 100 when another tip was up and 500 otherwise.
        const bool showing = s->shown.has_value();
        s->hover = hit;
        s->suppressed = false;
        s->point = p;
        StopWaiting(tip, *s);
        if (showing) Pop(tip);
        // Pop notifies the owner, so the state is looked up again, and no timer is started if the
        // tip is gone.
        if ((s = StateOf(tip))) Wait(tip, *s, showing ? s->reshow : s->initial);
        return;
      }
      // The same tool: the pointer must stay still for the delay.
      if (s->suppressed || s->shown) return;
      // Windows also sends moves when the pointer has not moved. These must not restart the wait,
      // or the tip could be put off again and again.
      if (p.x != s->point.x || p.y != s->point.y) {
        s->point = p;
        StopWaiting(tip, *s);
        Wait(tip, *s, s->waitDelay ? s->waitDelay : s->initial);
      }
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
      StopWaiting(tip, *s);
      // The tip stays away until the pointer leaves the tool or enters another one. Off the tools
      // there is nothing to suppress.
      if (s->hover) s->suppressed = true;
      Pop(tip);
      return;
    default:
      return;
  }
}

void DrawText(HDC hdc, HWND tip, const TipState& s, RECT r) {
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(COLOR_INFOTEXT));
  HGDIOBJ old = SelectObject(hdc, FontOf(s));
  DrawTextW(hdc, s.text.c_str(), static_cast<int>(s.text.size()), &r, TextFormat(tip, s.maxWidth));
  SelectObject(hdc, old);
}

// The balloon: a rounded body with a stem whose tip is at (stemX, 0) or (stemX, height - 1).
bool InBalloon(const TipState& s, int width, int height, int x, int y) {
  // The stem takes kStemHeight rows at one end, and the body fills the rest. Measure reserved
  // those rows.
  const int bodyTop = s.stemBelow ? 0 : kStemHeight;
  const int bodyBottom = s.stemBelow ? height - kStemHeight : height;
  if (y >= bodyTop && y < bodyBottom && x >= 0 && x < width) {
    // The corners: outside the circles of radius kRadius at the four inner corners.
    const int cx = x < kRadius ? kRadius : (x >= width - kRadius ? width - kRadius - 1 : x);
    // Together with cx this is the nearest corner centre, or the pixel's own coordinate along the
    // straight edges, where the distance is then too small to exclude it.
    const int cy = y < bodyTop + kRadius ? bodyTop + kRadius : (y >= bodyBottom - kRadius ? bodyBottom - kRadius - 1 : y);
    const int dx = x - cx, dy = y - cy;
    // In a body starting at y 12, the pixel (0, 12) has its centre at (7, 19) and 49 + 49 is more
    // than 49, so it is outside. (7, 12) gives 0 + 49 and is inside.
    return dx * dx + dy * dy <= kRadius * kRadius;
  }
  // The stem: a right triangle with its vertical side at stemX, widening towards the body.
  const int d = s.stemBelow ? (height - 1 - y) : y;  // 0 at the stem's tip
  if (d < 0 || d >= kStemHeight || x < s.stemX) return false;
  // Row 0 is the single pixel at stemX. In row 6 the reach is 14 * 6 / 12 = 7 pixels to the right
  // of it.
  return x - s.stemX <= kStemWidth * d / kStemHeight;
}

void Paint(HWND tip, HDC hdc) {
  TipState* s = StateOf(tip);
  if (!s) return;
  RECT client;
  GetClientRect(tip, &client);
  if (!Balloon(tip)) {
    FillRect(hdc, &client, GetSysColorBrush(COLOR_INFOBK));
    FrameRect(hdc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
    RECT text = client;
    // Takes off the same padding and frame that Measure added, so the text gets exactly the room
    // it was measured for.
    InflateRect(&text, -(kPadX + 1), -(kPadY + 1));
    DrawText(hdc, tip, *s, text);
    return;
  }
  const int width = client.right, height = client.bottom;
  FillRect(hdc, &client, GetSysColorBrush(COLOR_INFOBK));
  const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (InBalloon(*s, width, height, x, y)) {
        // A pixel of the shape with at least one of its four neighbours outside belongs to the
        // frame. This outlines body and stem as one figure, with no line between them.
        const bool edge = !InBalloon(*s, width, height, x - 1, y) || !InBalloon(*s, width, height, x + 1, y) ||
                          !InBalloon(*s, width, height, x, y - 1) || !InBalloon(*s, width, height, x, y + 1);
        if (edge) SetPixel(hdc, x, y, frame);
      } else {
        // The client area can be larger than the copy, for instance after the owner resized the
        // window, and the rest then gets the window colour.
        const bool known = x < s->backdropSize.cx && y < s->backdropSize.cy;
        SetPixel(hdc, x, y, known ? s->backdrop[static_cast<size_t>(y) * s->backdropSize.cx + x] : GetSysColor(COLOR_WINDOW));
      }
    }
  RECT text{0, s->stemBelow ? 0 : kStemHeight, width, s->stemBelow ? height - kStemHeight : height};
  InflateRect(&text, -(kBalloonPadX + 1), -(kBalloonPadY + 1));
  DrawText(hdc, tip, *s, text);
}

// Overwrites all fields of tool, so leftovers of an earlier record cannot mix with the new one. On
// failure tool is left untouched.
bool ReadTool(const TOOLINFOW* info, Tool& tool) {
  if (!info || info->cbSize < TTTOOLINFOW_V1_SIZE) return false;
  tool.key = Key{info->hwnd, info->uId};
  tool.flags = info->uFlags;
  tool.rect = info->rect;
  tool.hinst = info->hinst;
  // The shorter V1 record ends before lParam, so it is read just when cbSize says that it is
  // there.
  tool.lParam = info->cbSize >= TTTOOLINFOW_V2_SIZE ? info->lParam : 0;
  // Tested before the text is looked at, as LPSTR_TEXTCALLBACKW is a marker and not a pointer that
  // can be read.
  tool.callback = info->lpszText == LPSTR_TEXTCALLBACKW;
  tool.resource = 0;
  tool.text.clear();
  if (!tool.callback && info->lpszText) {
    if (IS_INTRESOURCE(info->lpszText))
      tool.resource = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(info->lpszText));
    else
      tool.text = info->lpszText;
  }
  return true;
}

void CopyText(const std::wstring& text, LPWSTR buffer, size_t capacity) {
  if (!buffer || capacity == 0) return;
  const size_t n = std::min(text.size(), capacity - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = L'\0';
}

// A double-click time of 500 gives 500 for the initial delay, 5000 for the auto-pop and 100 for
// the reshow. An unknown value of which gets the initial delay.
UINT DefaultDelay(int which) {
  const UINT base = GetDoubleClickTime();
  switch (which) {
    case TTDT_AUTOPOP: return base * 10;
    case TTDT_RESHOW: return base / 5;
    default: return base;
  }
}

LRESULT CALLBACK TooltipProc(HWND tip, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      auto state = std::make_unique<TipState>();
      state->initial = DefaultDelay(TTDT_INITIAL);
      state->autopop = DefaultDelay(TTDT_AUTOPOP);
      state->reshow = DefaultDelay(TTDT_RESHOW);
      g_states.Put(tip, std::move(state));
      // WS_EX_TOOLWINDOW keeps the tip out of the taskbar.
      SetWindowLongW(tip, GWL_EXSTYLE, static_cast<LONG>(GetWindowLongW(tip, GWL_EXSTYLE) | WS_EX_TOOLWINDOW));
      return DefWindowProcW(tip, message, wParam, lParam);
    }
    case WM_CREATE:
      SetWindowPos(tip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return 0;
    case WM_NCDESTROY:
      g_states.Erase(tip);
      return DefWindowProcW(tip, message, wParam, lParam);
    case WM_NCHITTEST:
      // The mouse passes through to the window below on the same thread, so a tip that covers its
      // tool does not take the tool's mouse moves.
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      // A click must not take the activation from the tool's window.
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return platform::ui::AnswerPaint(tip, message, wParam, Paint);
    case WM_SETFONT:
      if (TipState* s = StateOf(tip)) s->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) Refresh(tip);
      return 0;
    case WM_GETFONT: {
      TipState* s = StateOf(tip);
      return reinterpret_cast<LRESULT>(s ? s->font : nullptr);
    }
    case WM_TIMER: {
      TipState* s = StateOf(tip);
      if (!s) return 0;
      if (wParam == kShowTimer) {
        // A timer repeats until it is killed, and this one is meant to fire once.
        KillTimer(tip, kShowTimer);
        s->waiting = false;
        if (s->hover && !s->suppressed && !s->shown) Show(tip, *s->hover);
      } else if (wParam == kPopTimer) {
        KillTimer(tip, kPopTimer);
        // Set before Pop, or the next move over the same tool would start a new wait and bring the
        // tip back.
        s->suppressed = true;
        Pop(tip);
      }
      return 0;
    }
    case TTM_ACTIVATE: {
      TipState* s = StateOf(tip);
      if (!s) return 0;
      s->active = wParam != 0;
      if (!s->active) {
        StopWaiting(tip, *s);
        // Forgetting the tool makes the first move after a new activation count as entering it,
        // with a fresh delay.
        s->hover.reset();
        Pop(tip);
      }
      return 0;
    }
    case TTM_SETDELAYTIME: {
      TipState* s = StateOf(tip);
      if (!s) return 0;
      // The low word is read as signed, so 0xFFFF is -1 and asks for the default. The longest
      // delay that can be set is 32767.
      const int value = static_cast<short>(LOWORD(lParam));
      const int which = static_cast<int>(wParam);
      if (which == TTDT_AUTOMATIC) {
        // The other two keep their ratio to the initial delay: 400 sets the auto-pop to 4000 and
        // the reshow to 80.
        const UINT base = value < 0 ? GetDoubleClickTime() : static_cast<UINT>(value);
        s->initial = base;
        s->autopop = base * 10;
        s->reshow = base / 5;
      } else {
        const UINT delay = value < 0 ? DefaultDelay(which) : static_cast<UINT>(value);
        if (which == TTDT_INITIAL) s->initial = delay;
        if (which == TTDT_AUTOPOP) s->autopop = delay;
        if (which == TTDT_RESHOW) s->reshow = delay;
      }
      return 0;
    }
    case TTM_GETDELAYTIME: {
      TipState* s = StateOf(tip);
      if (!s) return 0;
      switch (static_cast<int>(wParam)) {
        case TTDT_AUTOPOP: return s->autopop;
        case TTDT_RESHOW: return s->reshow;
        default: return s->initial;
      }
    }
    case TTM_RELAYEVENT:
      Relay(tip, reinterpret_cast<const MSG*>(lParam));
      return 0;
    case TTM_GETTOOLCOUNT: {
      TipState* s = StateOf(tip);
      return s ? static_cast<LRESULT>(s->tools.size()) : 0;
    }
    case TTM_SETMAXTIPWIDTH: {
      TipState* s = StateOf(tip);
      if (!s) return -1;
      const int previous = s->maxWidth;
      s->maxWidth = static_cast<int>(lParam);
      // A new limit can change the line breaks, so a showing tip is measured and placed again.
      Refresh(tip);
      return previous;
    }
    case TTM_GETMAXTIPWIDTH: {
      TipState* s = StateOf(tip);
      return s ? s->maxWidth : -1;
    }
    case TTM_POP: {
      TipState* s = StateOf(tip);
      if (!s) return 0;
      StopWaiting(tip, *s);
      // Treated like a click: without this the tip would return at the next move over the tool.
      if (s->hover) s->suppressed = true;
      Pop(tip);
      return 0;
    }
    case TTM_ADDTOOLW: {
      TipState* s = StateOf(tip);
      Tool tool;
      if (!s || !ReadTool(reinterpret_cast<const TOOLINFOW*>(lParam), tool)) return FALSE;
      // A second record for the same tool replaces the first.
      if (Tool* existing = Find(*s, tool.key))
        *existing = tool;
      else
        s->tools.push_back(tool);
      return TRUE;
    }
    case TTM_DELTOOLW: {
      TipState* s = StateOf(tip);
      const auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
      if (!s || !info || info->cbSize < TTTOOLINFOW_V1_SIZE) return 0;
      const Key key{info->hwnd, info->uId};
      // Popped while the tool is still in the list, so the owner can still ask about it during
      // TTN_POP.
      if (s->shown == key) Pop(tip);
      if (!(s = StateOf(tip))) return 0;
      // A wait for the deleted tool is stopped as well, so the show timer does not fire for it.
      if (s->hover == key) {
        StopWaiting(tip, *s);
        s->hover.reset();
      }
      std::erase_if(s->tools, [&](const Tool& tool) { return tool.key == key; });
      return 0;
    }
    case TTM_GETTOOLINFOW: {
      TipState* s = StateOf(tip);
      auto* info = reinterpret_cast<TOOLINFOW*>(lParam);
      if (!s || !info || info->cbSize < TTTOOLINFOW_V1_SIZE) return FALSE;
      const Tool* tool = Find(*s, Key{info->hwnd, info->uId});
      if (!tool) return FALSE;
      info->uFlags = tool->flags;
      info->rect = tool->rect;
      info->hinst = tool->hinst;
      if (info->cbSize >= TTTOOLINFOW_V2_SIZE) info->lParam = tool->lParam;
      // The answer has the form in which the text was given. Just a plain text is copied into the
      // caller's buffer; the other two replace the pointer.
      if (tool->callback)
        info->lpszText = LPSTR_TEXTCALLBACKW;
      else if (tool->resource)
        info->lpszText = MAKEINTRESOURCEW(tool->resource);
      else
        CopyText(tool->text, info->lpszText, 80);  // the documented size of the caller's buffer
      return TRUE;
    }
    case TTM_GETTEXTW: {
      auto* info = reinterpret_cast<TOOLINFOW*>(lParam);
      if (!info || info->cbSize < TTTOOLINFOW_V1_SIZE || !info->lpszText) return 0;
      // For a callback tool this asks the owner, even when no tip shows.
      const std::wstring text = TextOf(tip, Key{info->hwnd, info->uId});
      CopyText(text, info->lpszText, wParam ? static_cast<size_t>(wParam) : 80);
      // Counts the characters copied without the zero: a text of 20 with a wParam of 10 answers 9.
      return static_cast<LRESULT>(std::min(text.size(), wParam ? static_cast<size_t>(wParam) - 1 : size_t{79}));
    }
    case TTM_UPDATETIPTEXTW: {
      TipState* s = StateOf(tip);
      const auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
      Tool update;
      if (!s || !ReadTool(info, update)) return 0;
      Tool* tool = Find(*s, update.key);
      if (!tool) return 0;
      // Just the source of the text is replaced. The tool's flags, rectangle and lParam stay as
      // they were added.
      tool->hinst = update.hinst;
      tool->text = update.text;
      tool->resource = update.resource;
      tool->callback = update.callback;
      if (s->shown == update.key) Refresh(tip);
      return 0;
    }
    default:
      return DefWindowProcW(tip, message, wParam, lParam);
  }
}

// Registered when the library loads, as Windows has its common classes once they are loaded.
const bool g_registered = (platform::ui::RegisterTooltipClass(), true);

}  // namespace

namespace platform::ui {

// May be called again after the call at load, since the static flag is the same for all calls.
void RegisterTooltipClass() {
  static std::once_flag once;
  // CS_SAVEBITS lets the system keep the screen under a tip and put it back when the tip goes, so
  // that the windows below need not repaint.
  RegisterControlClass(once, {.name = TOOLTIPS_CLASSW, .proc = TooltipProc, .style = CS_GLOBALCLASS | CS_DBLCLKS | CS_SAVEBITS});
}

}  // namespace platform::ui
