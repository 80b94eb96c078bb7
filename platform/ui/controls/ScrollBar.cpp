// The window scroll bars and ScrollWindowEx.
#include "platform/ui/controls/ScrollBar.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/win32/RectList.h"
#include "platform/win32/UpdateRegion.h"
#include "platform/win32/WaitEngine.h"
#include "platform/win32/WindowFrame.h"
#include "platform/win32/WindowManager.h"

namespace platform::ui::scrollbars {

namespace {

using win32::RectList;
using win32::ScrollBarState;
using win32::WaitEngine;
using win32::WindowManager;

// Besides the thickness of a bar, this is the longest an arrow gets and the length of the thumb
// when no page is set.
constexpr int kBar = win32::kScrollBar;
// Floor for a thumb sized by its page, so that a tiny page in a huge range can still be grabbed. A
// track shorter than the thumb gets no thumb at all.
constexpr int kMinThumb = 8;
// The repeat of a held arrow or page area: Windows documents no numbers; the first repeat comes
// after 400 ms, the next ones every 100 ms.
constexpr UINT kFirstRepeat = 400;
constexpr UINT kRepeat = 100;
// The timer of a held arrow or page area (a TIMERPROC, so the window procedure never sees it).
constexpr UINT_PTR kRepeatTimer = 0xFFFF5C01u;

// Named for a vertical bar; on a horizontal one up means left and down means right. kNone also
// covers the stretch between the arrows of a bar without a thumb.
enum class Part { kNone, kLineUp, kPageUp, kThumb, kPageDown, kLineDown };

// A copy of what layout and drawing need, taken under the lock, so that GDI calls and messages to
// the window can run after the lock is released. The bars are indexed by SB_HORZ (0) and SB_VERT
// (1).
struct Snapshot {
  DWORD style = 0;
  RECT window{};  // screen coordinates
  RECT client{};  // window coordinates
  ScrollBarState bars[2];
};

// Fails for a null or unknown handle and for a window whose threadId is 0, leaving out untouched.
// It takes the lock itself, a plain std::mutex, so no caller may hold it already.
bool Read(HWND hwnd, Snapshot& out) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  WindowManager& manager = WindowManager::Instance();
  auto window = hwnd ? manager.FindLocked(hwnd) : nullptr;
  if (!window || window->threadId == 0) return false;
  out.style = window->style;
  out.client = window->clientRect;
  // Both rectangles share one origin, so taking off the window's corner leaves the client area
  // relative to the window: a window at x 100 with its client area at 103 gives 3.
  OffsetRect(&out.client, RectList::Negated(window->windowRect.left), RectList::Negated(window->windowRect.top));
  out.window = window->windowRect;
  // A window with a parent is placed relative to the parent's client area; adding that area's
  // screen origin makes the rectangle comparable with the screen points of non-client mouse
  // messages.
  if (auto parent = manager.FindLocked(window->parent)) {
    const POINT origin = manager.ClientOriginLocked(*parent);
    OffsetRect(&out.window, origin.x, origin.y);
  }
  out.bars[0] = window->scrollBars[0];
  out.bars[1] = window->scrollBars[1];
  return true;
}

DWORD StyleBit(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

// The positions the thumb can take: min .. max - max(page - 1, 0).
int64_t PositionSpan(const ScrollBarState& s) {
  // With 0..99 and a page of 10 the span is 99 - 9 = 90, so the last position, 90, shows 90..99.
  // Pages 0 and 1 both take nothing off. The arithmetic is 64-bit because max - min can exceed an
  // int.
  return int64_t{s.max} - s.min - std::max<int64_t>(int64_t{s.page} - 1, 0);
}

// A single disabled arrow leaves the bar usable; callers test that arrow's bit themselves. A span
// of 0 leaves nowhere to scroll to.
bool Usable(const ScrollBarState& s, DWORD style) {
  return !(style & WS_DISABLED) && !s.idle && s.disabled != ESB_DISABLE_BOTH && PositionSpan(s) > 0;
}

// A bar along one axis: its rectangle (window coordinates), arrows and thumb as offsets from its
// start.
struct Layout {
  bool vertical = true;
  RECT rect{};
  int length = 0;
  int arrow = 0;
  int thumbStart = 0;
  int thumbLength = 0;  // 0: no thumb
};

// The position is a parameter rather than read from the state, because a drag is drawn at trackPos
// while hit testing uses pos. An unusable bar still gets its rectangle and arrows, with
// thumbLength left at 0.
Layout MakeLayout(const Snapshot& snap, int bar, int pos) {
  Layout l;
  l.vertical = bar == SB_VERT;
  const RECT& c = snap.client;
  // A bar lies just outside the client area and is as long as the client side it touches. With
  // both bars present, this leaves a square at the bottom right that neither covers.
  l.rect = l.vertical ? RECT{c.right, c.top, c.right + kBar, c.bottom} : RECT{c.left, c.bottom, c.right, c.bottom + kBar};
  l.length = std::max<int>(0, l.vertical ? c.bottom - c.top : c.right - c.left);
  // A bar too short for two full arrows is split between them, which leaves a track of 0 or 1
  // pixel.
  l.arrow = std::min(kBar, l.length / 2);
  const int track = l.length - 2 * l.arrow;
  const ScrollBarState& s = snap.bars[bar];
  if (!Usable(s, snap.style) || track <= 0) return l;
  int thumb = kBar;
  if (s.page > 0) {
    const int64_t range = int64_t{s.max} - s.min + 1;
    // The thumb is to the track as the page is to the range: track 200, range 100 and page 10 give
    // 20 pixels; page 1 would give 2 and is raised to 8.
    thumb = static_cast<int>(std::max<int64_t>(int64_t{track} * s.page / range, kMinThumb));
  }
  if (thumb > track) return l;
  const int64_t span = PositionSpan(s);
  // Spreads the positions over the room the thumb has: track 200, thumb 20 and span 90 put
  // position 45 at 180 * 45 / 90 = 90, and position 90 at 180, where the thumb touches the second
  // arrow. A position outside the range is drawn at the nearer end.
  const int64_t offset = span > 0 ? int64_t{track - thumb} * (std::clamp<int64_t>(pos, s.min, s.min + span) - s.min) / span : 0;
  l.thumbStart = l.arrow + static_cast<int>(offset);
  l.thumbLength = thumb;
  return l;
}

// How far along the bar a point in window coordinates lies.
int Along(const Layout& l, POINT p) { return l.vertical ? p.y - l.rect.top : p.x - l.rect.left; }

// Looks along the bar only; whether the point is beside it is for the caller to check. The arrows
// are tested before the thumb, so they are found even when there is no thumb. Every stretch
// includes its start and excludes its end.
Part PartAt(const Layout& l, int along) {
  if (along < 0 || along >= l.length) return Part::kNone;
  if (along < l.arrow) return Part::kLineUp;
  if (along >= l.length - l.arrow) return Part::kLineDown;
  if (l.thumbLength == 0) return Part::kNone;
  if (along < l.thumbStart) return Part::kPageUp;
  if (along < l.thumbStart + l.thumbLength) return Part::kThumb;
  return Part::kPageDown;
}

// One mapping serves both directions, since SB_LINELEFT equals SB_LINEUP and so on. The default is
// the thumb.
int CodeOf(Part part) {
  switch (part) {
    case Part::kLineUp: return SB_LINEUP;
    case Part::kLineDown: return SB_LINEDOWN;
    case Part::kPageUp: return SB_PAGEUP;
    case Part::kPageDown: return SB_PAGEDOWN;
    default: return SB_THUMBTRACK;
  }
}

// RECT of a stretch of the bar.
RECT Stretch(const Layout& l, int from, int to) {
  return l.vertical ? RECT{l.rect.left, l.rect.top + from, l.rect.right, l.rect.top + to}
                    : RECT{l.rect.left + from, l.rect.top, l.rect.left + to, l.rect.bottom};
}

// The gesture of the mouse on a bar; one at a time per thread (one mouse).
struct Gesture {
  // Null means that no gesture is running; the mouse and timer code tests this before trusting the
  // other fields.
  HWND hwnd = nullptr;
  int bar = SB_VERT;
  Part part = Part::kNone;
  bool over = true;   // the mouse is over the part it went down on
  int grab = 0;       // thumb: where in it the mouse went down
  POINT last{};       // window coordinates
};
// Being per thread, it is used without the lock. The track position is kept in the window's shared
// state instead and does need it.
thread_local Gesture t_gesture;

void Face(HDC hdc, RECT r, bool pressed) {
  FillRect(hdc, &r, GetSysColorBrush(COLOR_3DFACE));
  if (pressed)
    FrameRect(hdc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
  else
    DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT);
}

// A small triangle pointing along the bar: up/left for the first arrow, down/right for the second.
void Arrow(HDC hdc, const RECT& r, bool vertical, bool forward, bool enabled, bool pressed) {
  HBRUSH brush = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  const int shift = pressed ? 1 : 0;
  const int cx = (r.left + r.right) / 2 + shift, cy = (r.top + r.bottom) / 2 + shift;
  // A button of 16 by 16 gets 4 rows, 1, 3, 5 and 7 pixels wide, placed from 2 pixels before the
  // centre to 1 after it, or mirrored for the forward arrow. The minimum of one row keeps a dot on
  // a tiny button.
  const int rows = std::max(1, std::min(r.right - r.left, r.bottom - r.top) / 4);
  for (int i = 0; i < rows; ++i) {
    // Row i from the tip: 2i+1 pixels wide.
    const int at = forward ? (rows / 2 - i) : (i - rows / 2);
    RECT line = vertical ? RECT{cx - i, cy + at, cx + i + 1, cy + at + 1} : RECT{cx + at, cy - i, cx + at + 1, cy + i + 1};
    FillRect(hdc, &line, brush);
  }
}

void DrawBar(HDC hdc, const Snapshot& snap, int bar) {
  const ScrollBarState& s = snap.bars[bar];
  const bool dragging = t_gesture.hwnd && t_gesture.bar == bar && t_gesture.part == Part::kThumb;
  // During a drag the thumb follows the mouse through trackPos, even if the window never takes
  // over the tracked position as its own.
  const Layout l = MakeLayout(snap, bar, dragging ? s.trackPos : s.pos);
  if (l.length <= 0) return;
  const bool usable = Usable(s, snap.style);
  // Sliding off the held part makes it look released while the gesture goes on; sliding back
  // presses it again.
  auto pressed = [&](Part part) {
    return t_gesture.hwnd && t_gesture.bar == bar && t_gesture.part == part && t_gesture.over;
  };
  // Painted from back to front: the trough covers the whole bar first, and the held page area, the
  // thumb and the arrows go on top of it.
  FillRect(hdc, &l.rect, GetSysColorBrush(COLOR_SCROLLBAR));
  if (l.thumbLength > 0) {
    // The page areas are bounded by the thumb, so without one there is nothing to shade.
    if (pressed(Part::kPageUp)) {
      const RECT r = Stretch(l, l.arrow, l.thumbStart);
      FillRect(hdc, &r, GetSysColorBrush(COLOR_3DDKSHADOW));
    }
    if (pressed(Part::kPageDown)) {
      const RECT r = Stretch(l, l.thumbStart + l.thumbLength, l.length - l.arrow);
      FillRect(hdc, &r, GetSysColorBrush(COLOR_3DDKSHADOW));
    }
    Face(hdc, Stretch(l, l.thumbStart, l.thumbStart + l.thumbLength), false);
  }
  const RECT up = Stretch(l, 0, l.arrow), down = Stretch(l, l.length - l.arrow, l.length);
  Face(hdc, up, pressed(Part::kLineUp));
  Face(hdc, down, pressed(Part::kLineDown));
  // An arrow can be grey by its own bit while the rest of the bar still works.
  Arrow(hdc, up, l.vertical, false, usable && !(s.disabled & ESB_DISABLE_LTUP), pressed(Part::kLineUp));
  Arrow(hdc, down, l.vertical, true, usable && !(s.disabled & ESB_DISABLE_RTDN), pressed(Part::kLineDown));
}

// Paints at once instead of waiting for a paint message, through a window DC because the bars lie
// outside the client area. Call it without the lock, which Read takes.
void DrawNow(HWND hwnd) {
  if (!IsWindowVisible(hwnd)) return;
  Snapshot snap;
  if (!Read(hwnd, snap) || !(snap.style & (WS_HSCROLL | WS_VSCROLL))) return;
  HDC hdc = GetWindowDC(hwnd);
  if (!hdc) return;
  DrawWindowBars(hdc, hwnd, snap.client);
  ReleaseDC(hwnd, hdc);
}

// The window procedure runs before this returns and may end the gesture, change the bar or destroy
// the window, so callers hold no lock and check again afterwards where it matters. The message
// carries 16 bits of the position: 70000 arrives as 4464. GetScrollInfo gives the full value
// during a drag.
void Send(HWND hwnd, int bar, int code, int pos) {
  SendMessageW(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL,
               MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), 0);
}

void End(HWND hwnd) {
  // The gesture is copied and cleared before anything is sent. ReleaseCapture below causes
  // WM_CAPTURECHANGED, which comes back through DefaultMouse; finding no gesture, it does not end
  // this one a second time.
  const Gesture gesture = t_gesture;
  t_gesture = Gesture{};
  KillTimer(hwnd, kRepeatTimer);
  if (gesture.part == Part::kThumb) {
    int trackPos = 0;
    {
      std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
      if (auto window = WindowManager::Instance().FindLocked(hwnd)) trackPos = window->scrollBars[gesture.bar].trackPos;
    }
    Send(hwnd, gesture.bar, SB_THUMBPOSITION, trackPos);
  }
  // When the gesture ends because the capture was lost, another window may hold it by now, and
  // that one must keep it.
  if (GetCapture() == hwnd) ReleaseCapture();
  Send(hwnd, gesture.bar, SB_ENDSCROLL, 0);
  // With the gesture gone the bar is drawn at pos again, so the thumb jumps back if the window did
  // not adopt the tracked position.
  DrawNow(hwnd);
}

// Whether the held part is (still) under the mouse; a page area shrinks as the thumb comes
// towards the mouse, and the repeat stops when the thumb reaches it.
bool OverPart(HWND hwnd, const Gesture& gesture) {
  Snapshot snap;
  if (!Read(hwnd, snap)) return false;
  // The layout is made afresh from the current position. If the mouse is held at 150 and paging
  // brings the thumb to 140..160, the point is now on the thumb and no longer on the page area.
  const Layout l = MakeLayout(snap, gesture.bar, snap.bars[gesture.bar].pos);
  const LONG across = l.vertical ? gesture.last.x : gesture.last.y;
  const LONG from = l.vertical ? l.rect.left : l.rect.top, to = l.vertical ? l.rect.right : l.rect.bottom;
  // PartAt knows nothing of the direction across the bar, so a mouse that strayed sideways is
  // caught here.
  if (across < from || across >= to) return false;
  return PartAt(l, Along(l, gesture.last)) == gesture.part;
}

void CALLBACK Repeat(HWND hwnd, UINT, UINT_PTR, DWORD) {
  // A timer that outlived its gesture removes itself.
  if (t_gesture.hwnd != hwnd) {
    KillTimer(hwnd, kRepeatTimer);
    return;
  }
  // Setting the same timer again replaces the longer first delay with the shorter one. It comes
  // before Send, so that if the window ends the gesture while handling the message, End kills this
  // timer too.
  SetTimer(hwnd, kRepeatTimer, kRepeat, Repeat);
  // The timer keeps running while the mouse is off the part, so scrolling resumes when the mouse
  // returns.
  if (!OverPart(hwnd, t_gesture)) return;
  Send(hwnd, t_gesture.bar, CodeOf(t_gesture.part), 0);
}

// True means that the press belonged to the bar, even if it starts nothing; false means that the
// window has no such bar and the message is left to others.
bool Begin(HWND hwnd, int bar, POINT screen) {
  if (t_gesture.hwnd && !IsWindow(t_gesture.hwnd)) t_gesture = Gesture{};  // its window went
  // A further press during a gesture is swallowed, so the running one keeps its part and its
  // timer.
  if (t_gesture.hwnd) return true;
  Snapshot snap;
  if (!Read(hwnd, snap) || !(snap.style & StyleBit(bar))) return false;
  const ScrollBarState& s = snap.bars[bar];
  const POINT p{screen.x - snap.window.left, screen.y - snap.window.top};
  const Layout l = MakeLayout(snap, bar, s.pos);
  const Part part = PartAt(l, Along(l, p));
  if (part == Part::kNone || !Usable(s, snap.style)) return true;
  if (part == Part::kLineUp && (s.disabled & ESB_DISABLE_LTUP)) return true;
  if (part == Part::kLineDown && (s.disabled & ESB_DISABLE_RTDN)) return true;
  Gesture gesture;
  gesture.hwnd = hwnd;
  gesture.bar = bar;
  gesture.part = part;
  gesture.last = p;
  // Pressing at 47 on a thumb that starts at 40 gives 7; Move subtracts it so that the thumb does
  // not jump to the mouse. It has no use for the other parts.
  gesture.grab = Along(l, p) - l.thumbStart;
  // Taking the capture can send WM_CAPTURECHANGED. The gesture is stored afterwards, so that
  // message cannot end it before it has begun.
  SetCapture(hwnd);
  t_gesture = gesture;
  // DrawBar uses trackPos as soon as a thumb gesture exists, so it must start at the current
  // position before the bar is drawn.
  if (part == Part::kThumb) {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    if (auto window = WindowManager::Instance().FindLocked(hwnd))
      window->scrollBars[bar].trackPos = window->scrollBars[bar].pos;
  }
  DrawNow(hwnd);
  if (part != Part::kThumb) {
    Send(hwnd, bar, CodeOf(part), 0);
    // The window may have ended the gesture while handling the first message; a timer started then
    // would belong to no gesture.
    if (t_gesture.hwnd == hwnd) SetTimer(hwnd, kRepeatTimer, kFirstRepeat, Repeat);
  }
  return true;
}

void Move(HWND hwnd, POINT clientPoint) {
  Snapshot snap;
  if (!Read(hwnd, snap)) return;
  // Client mouse messages count from the client area, the layout from the window's corner.
  const POINT p{clientPoint.x + snap.client.left, clientPoint.y + snap.client.top};
  t_gesture.last = p;
  const int bar = t_gesture.bar;
  // For arrows and page areas a move changes just the pressed look; the timer does the scrolling.
  if (t_gesture.part != Part::kThumb) {
    const bool over = OverPart(hwnd, t_gesture);
    if (over != t_gesture.over) {
      t_gesture.over = over;
      DrawNow(hwnd);
    }
    return;
  }
  const ScrollBarState& s = snap.bars[bar];
  const Layout l = MakeLayout(snap, bar, s.pos);
  const int track = l.length - 2 * l.arrow;
  const int room = track - l.thumbLength;
  if (l.thumbLength == 0 || room <= 0) return;
  // Where the thumb would start within its room, held to the track however far the mouse goes past
  // the ends.
  const int offset = std::clamp(Along(l, p) - t_gesture.grab - l.arrow, 0, room);
  const int64_t span = PositionSpan(s);
  // The reverse of the offset in MakeLayout, rounded to the nearest position by adding half the
  // room: room 180, span 90 and offset 91 give (8190 + 90) / 180 = 46. The check above keeps the
  // divisor above 0.
  const int trackPos = s.min + static_cast<int>((int64_t{offset} * span + room / 2) / room);
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    if (auto window = WindowManager::Instance().FindLocked(hwnd)) {
      // Several pixels can mean the same position; the window hears of a move when the position
      // differs. It is stored before the message goes out, so that a handler can ask for it with
      // SIF_TRACKPOS.
      changed = window->scrollBars[bar].trackPos != trackPos;
      window->scrollBars[bar].trackPos = trackPos;
    }
  }
  if (!changed) return;
  DrawNow(hwnd);
  Send(hwnd, bar, SB_THUMBTRACK, trackPos);
}

}  // namespace

void DrawWindowBars(HDC hdc, HWND hwnd, const RECT& client) {
  Snapshot snap;
  if (!Read(hwnd, snap)) return;
  // The caller's rectangle replaces the stored one, so the bars line up with the frame being
  // drawn.
  snap.client = client;
  if (snap.style & WS_VSCROLL) DrawBar(hdc, snap, SB_VERT);
  if (snap.style & WS_HSCROLL) DrawBar(hdc, snap, SB_HORZ);
  if ((snap.style & WS_VSCROLL) && (snap.style & WS_HSCROLL)) {
    const RECT corner{client.right, client.bottom, client.right + kBar, client.bottom + kBar};
    FillRect(hdc, &corner, GetSysColorBrush(COLOR_3DFACE));
  }
}

// A press arrives in screen coordinates, moves and releases in client coordinates. The latter are
// read as signed values, since under the capture the mouse can be left of or above the client
// area.
bool DefaultMouse(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  switch (message) {
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:  // a second click on a bar is one more press
      if (wParam != HTVSCROLL && wParam != HTHSCROLL) return false;
      return Begin(hwnd, wParam == HTVSCROLL ? SB_VERT : SB_HORZ, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_MOUSEMOVE:
      if (t_gesture.hwnd != hwnd) return false;
      Move(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return true;
    case WM_LBUTTONUP:
      if (t_gesture.hwnd != hwnd) return false;
      // The release point is applied as a last move, so SB_THUMBPOSITION reports where the button
      // came up even if no WM_MOUSEMOVE came before it.
      Move(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      End(hwnd);
      return true;
    case WM_CAPTURECHANGED:
      // Losing the capture ends the gesture as letting go would.
      if (t_gesture.hwnd != hwnd) return false;
      End(hwnd);
      return true;
    default:
      return false;
  }
}

}  // namespace platform::ui::scrollbars

using platform::win32::ScrollBarState;
using platform::win32::WaitEngine;
using platform::win32::WindowManager;

namespace {

// Guards the index into the window's two bar states; SB_CTL and SB_BOTH would fall outside them.
bool WindowBar(int bar) { return bar == SB_HORZ || bar == SB_VERT; }

// Whether a bar with this state is needed: its range exceeds its page.
bool Needed(const ScrollBarState& s) {
  if (s.max <= s.min) return false;
  // The range 0..99 holds 100 units: a page of 99 still needs the bar, a page of 100 does not.
  // Page 0 means no page was set, so any range above a single value needs it.
  return s.page == 0 || int64_t{s.page} <= int64_t{s.max} - s.min;
}

// The order matters: the range limits the page, and both limit the position. With 0..99 and page
// 10, position 95 becomes 90. A reversed range shrinks to its minimum.
void Clamp(ScrollBarState& s) {
  if (s.max < s.min) s.max = s.min;
  const int64_t range = int64_t{s.max} - s.min + 1;
  // The cast cannot lose anything, because the range is smaller here than a page that is itself a
  // UINT.
  if (int64_t{s.page} > range) s.page = static_cast<UINT>(range);
  const int64_t last = int64_t{s.max} - std::max<int64_t>(int64_t{s.page} - 1, 0);
  s.pos = static_cast<int>(std::clamp<int64_t>(s.pos, s.min, std::max<int64_t>(last, s.min)));
}

// Shows or hides bars by their style bits; a change recalculates the client area.
void SetBarStyle(HWND hwnd, DWORD bits, bool show) {
  bool changed = false;
  {
    // The lock covers the style change alone; SetWindowPos below sends messages to the window,
    // whose handlers may call back into these functions.
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    auto window = WindowManager::Instance().FindLocked(hwnd);
    if (!window) return;
    const DWORD style = show ? (window->style | bits) : (window->style & ~bits);
    changed = style != window->style;
    window->style = style;
  }
  if (changed)
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace

int SetScrollInfo(HWND hWnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  // A structure that ends before nTrackPos is accepted too: 24 bytes instead of 28.
  if (!WindowBar(bar) || !info || info->cbSize < offsetof(SCROLLINFO, nTrackPos)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int pos = 0;
  bool show = false, visibility = false, hasBar = false;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    auto window = WindowManager::Instance().FindLocked(hWnd);
    if (!hWnd || !window || window->threadId == 0) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    ScrollBarState& s = window->scrollBars[bar];
    // All the requested fields are stored before the one Clamp, so a new position is measured
    // against the new range and page, not the old ones.
    if (info->fMask & SIF_RANGE) {
      s.min = info->nMin;
      s.max = info->nMax;
    }
    if (info->fMask & SIF_PAGE) s.page = info->nPage;
    if (info->fMask & SIF_POS) s.pos = info->nPos;
    Clamp(s);
    pos = s.pos;
    hasBar = (window->style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
    // A call that sets just the position neither shows nor hides the bar.
    if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
      visibility = true;
      const bool needed = Needed(s);
      show = needed || (info->fMask & SIF_DISABLENOSCROLL);
      // Range 0..9 with page 20 is cut to page 10 and needs no bar: it is hidden, or with
      // SIF_DISABLENOSCROLL stays visible but idle, which Usable treats as disabled.
      s.idle = !needed && show;
    }
  }
  // Showing or hiding goes through a frame change, so the direct drawing is left to calls that
  // keep the bar as it was.
  if (visibility && show != hasBar)
    SetBarStyle(hWnd, bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL, show);
  else if (redraw)
    platform::ui::scrollbars::DrawNow(hWnd);
  return pos;
}

BOOL GetScrollInfo(HWND hWnd, int bar, LPSCROLLINFO info) {
  if (!WindowBar(bar) || !info || info->cbSize < offsetof(SCROLLINFO, nTrackPos)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto window = WindowManager::Instance().FindLocked(hWnd);
  if (!hWnd || !window || window->threadId == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const ScrollBarState& s = window->scrollBars[bar];
  // Fields that the mask does not ask for keep what the caller had in them.
  if (info->fMask & SIF_RANGE) {
    info->nMin = s.min;
    info->nMax = s.max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = s.page;
  if (info->fMask & SIF_POS) info->nPos = s.pos;
  // Outside a drag the track position is the position.
  if ((info->fMask & SIF_TRACKPOS) && info->cbSize >= sizeof(SCROLLINFO)) {
    const bool dragging = platform::ui::scrollbars::t_gesture.hwnd == hWnd &&
                          platform::ui::scrollbars::t_gesture.bar == bar &&
                          platform::ui::scrollbars::t_gesture.part == platform::ui::scrollbars::Part::kThumb;
    info->nTrackPos = dragging ? s.trackPos : s.pos;
  }
  return TRUE;
}

// The old position is read and the new one written under separate locks. A result of 0 can mean
// failure as well as a previous position of 0.
int SetScrollPos(HWND hWnd, int bar, int pos, BOOL redraw) {
  SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hWnd, bar, &info)) return 0;
  const int previous = info.nPos;
  info.nPos = pos;
  SetScrollInfo(hWnd, bar, &info, redraw);
  return previous;
}

int GetScrollPos(HWND hWnd, int bar) {
  SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hWnd, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND hWnd, int bar, int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO info{sizeof info, SIF_RANGE, minPos, maxPos, 0, 0, 0};
  // Checked here because SetScrollInfo answers a position, whose 0 cannot be told from failure.
  if (!WindowBar(bar) || !IsWindow(hWnd)) {
    SetLastError(WindowBar(bar) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SetScrollInfo(hWnd, bar, &info, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hWnd, int bar, LPINT minPos, LPINT maxPos) {
  SCROLLINFO info{sizeof info, SIF_RANGE, 0, 0, 0, 0, 0};
  if (!minPos || !maxPos || !GetScrollInfo(hWnd, bar, &info)) return FALSE;
  *minPos = info.nMin;
  *maxPos = info.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hWnd, int bar, BOOL show) {
  DWORD bits = 0;
  switch (bar) {
    case SB_HORZ: bits = WS_HSCROLL; break;
    case SB_VERT: bits = WS_VSCROLL; break;
    case SB_BOTH: bits = WS_HSCROLL | WS_VSCROLL; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  {
    // An explicit call lifts the idle state left by SIF_DISABLENOSCROLL, but the bar still needs
    // room to scroll before Usable accepts it.
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    if (auto window = WindowManager::Instance().FindLocked(hWnd))
      for (int b : {SB_HORZ, SB_VERT})
        if (bits & (b == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) window->scrollBars[b].idle = false;
  }
  SetBarStyle(hWnd, bits, show != FALSE);
  return TRUE;
}

BOOL EnableScrollBar(HWND hWnd, UINT bar, UINT arrows) {
  if (bar != SB_HORZ && bar != SB_VERT && bar != SB_BOTH) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    auto window = WindowManager::Instance().FindLocked(hWnd);
    if (!hWnd || !window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    for (int b : {SB_HORZ, SB_VERT}) {
      if (bar != SB_BOTH && static_cast<int>(bar) != b) continue;
      // Compared before the new bits are stored, and gathered over both bars, so SB_BOTH counts as
      // a change if either differed.
      changed = changed || window->scrollBars[b].disabled != (arrows & ESB_DISABLE_BOTH);
      window->scrollBars[b].disabled = arrows & ESB_DISABLE_BOTH;
    }
  }
  if (changed) platform::ui::scrollbars::DrawNow(hWnd);
  return changed ? TRUE : FALSE;
}

int ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN updateRegion, LPRECT update,
                   UINT flags) {
  using platform::win32::RectList;
  (void)updateRegion;
  RECT client;
  if (!GetClientRect(hWnd, &client)) return 0;
  RECT area = client;
  // IntersectRect answers false when nothing overlaps; the area is then empty, and the blit and
  // the update region steps are skipped.
  if (scroll && !IntersectRect(&area, scroll, &client)) SetRectEmpty(&area);
  if (clip && !IntersectRect(&area, &area, clip)) SetRectEmpty(&area);
  // Where moved pixels land inside the area, and what is left uncovered.
  RECT moved = area;
  OffsetRect(&moved, dx, dy);
  if (!IntersectRect(&moved, &moved, &area)) SetRectEmpty(&moved);
  RectList uncovered;
  if (!RectList::Empty(area)) uncovered.Add(area);
  // For a client area of 100 by 100 and dy = -10, the pixels land in rows 0..90 and rows 90..100
  // are uncovered. A shift larger than the area leaves moved empty and uncovers all of it.
  uncovered.Subtract(moved);
  if (!RectList::Empty(moved) && IsWindowVisible(hWnd)) {
    if (HDC hdc = GetDC(hWnd)) {
      // The source is the target shifted back, which stays inside the area. Source and target may
      // overlap on the same DC; BitBlt copes with that.
      BitBlt(hdc, moved.left, moved.top, moved.right - moved.left, moved.bottom - moved.top, hdc, moved.left - dx,
             moved.top - dy, SRCCOPY);
      ReleaseDC(hWnd, hdc);
    }
  }
  {
    // The part of the update region inside the area moves with the pixels.
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    if (auto window = WindowManager::Instance().FindLocked(hWnd); window && !RectList::Empty(area)) {
      // The pending part is copied before it is cut out, then shifted and clipped again: rows
      // 50..60 waiting for paint become 40..50 with dy = -10, and what leaves the area is dropped.
      // This runs before the uncovered part is invalidated, or that part would be shifted as well.
      RectList inside = window->update;
      inside.Intersect(area);
      window->update.Subtract(area);
      inside.Offset(dx, dy);
      inside.Intersect(area);
      window->update.Add(inside);
      platform::win32::SyncPaintFlagLocked(*window);
    }
  }
  if (flags & SW_INVALIDATE)
    for (const RECT& r : uncovered.Rects()) InvalidateRect(hWnd, &r, (flags & SW_ERASE) ? TRUE : FALSE);
  if (update) *update = uncovered.Bounds();
  if (flags & SW_SCROLLCHILDREN) {
    // The children move as their pixels did: each is drawn again where it lands; where one was,
    // the parent is drawn again only when WS_CLIPCHILDREN kept the blit from filling it.
    const bool clipsChildren = (GetWindowLongW(hWnd, GWL_STYLE) & WS_CLIPCHILDREN) != 0;
    // The list is complete before the first child moves, since moving one sends messages whose
    // handlers may change the order of the siblings.
    std::vector<HWND> children;
    for (HWND child = GetWindow(hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) children.push_back(child);
    for (HWND child : children) {
      RECT rect;
      // A child destroyed by an earlier handler is passed over.
      if (!GetWindowRect(child, &rect)) continue;
      MapWindowPoints(nullptr, hWnd, reinterpret_cast<LPPOINT>(&rect), 2);
      RECT overlap;
      // With a scroll rectangle, children that do not touch it stay where they are; the clip
      // rectangle plays no part in this.
      if (scroll && !IntersectRect(&overlap, &rect, scroll)) continue;
      SetWindowPos(child, nullptr, rect.left + dx, rect.top + dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
      if (flags & SW_INVALIDATE) {
        InvalidateRect(child, nullptr, TRUE);
        if (clipsChildren) InvalidateRect(hWnd, &rect, (flags & SW_ERASE) ? TRUE : FALSE);
      }
    }
  }
  if (uncovered.IsEmpty()) return NULLREGION;
  // A shift along one axis uncovers a single strip, a diagonal one an L shape that takes more than
  // one rectangle.
  return uncovered.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL ScrollWindow(HWND hWnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  const UINT flags = SW_INVALIDATE | SW_ERASE | (scroll ? 0u : SW_SCROLLCHILDREN);
  // NULLREGION is not 0, so a scroll that uncovers nothing still counts as success.
  return ScrollWindowEx(hWnd, dx, dy, scroll, clip, nullptr, nullptr, flags) != 0 ? TRUE : FALSE;
}
