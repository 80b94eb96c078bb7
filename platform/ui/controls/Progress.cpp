// The progress bar control.
#include "platform/ui/controls/Progress.h"

#include <algorithm>

#include "platform/ui/controls/ControlSupport.h"

namespace {

// Keeps a range, position and step per window and draws them as a bar. ProgressProc turns the PBM
// messages into calls of SetPos and SetRange, which hold the position between the two bounds and
// invalidate the window; the next WM_PAINT draws from a copy of the state. The bounds may be given
// in reverse order, so clamping sorts them first, and equal bounds give an empty bar.
struct ProgressState {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
};

constinit platform::ui::StateTable<ProgressState> g_states;

constexpr int kBlockGap = 2;

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

// Sets the position (clamped) and answers the previous one; a change repaints.
int SetPos(HWND hwnd, int pos) {
  int previous = 0;
  const bool changed = g_states.With(hwnd, [&](ProgressState& s) {
    previous = s.pos;
    // std::clamp needs its lower bound first, so a reversed range such as 100 to 0 is sorted here.
    s.pos = std::clamp(pos, std::min(s.low, s.high), std::max(s.low, s.high));
    return s.pos != previous;
  });
  // Invalidated after the table access has ended, and skipped when clamping leaves the position as
  // it was.
  if (changed) InvalidateRect(hwnd, nullptr, TRUE);
  return previous;
}

// Sets the range and answers the previous one as MAKELRESULT(low, high).
LRESULT SetRange(HWND hwnd, int low, int high) {
  const LRESULT previous = g_states.With(hwnd, [&](ProgressState& s) {
    // Taken before the bounds change; each is cut to 16 bits, so 70000 is answered as 4464.
    // PBM_GETRANGE gives the full values.
    const LRESULT old = MAKELRESULT(static_cast<WORD>(s.low), static_cast<WORD>(s.high));
    s.low = low;
    s.high = high;
    s.pos = std::clamp(s.pos, std::min(low, high), std::max(low, high));
    return old;
  });
  InvalidateRect(hwnd, nullptr, TRUE);
  return previous;
}

void Paint(HWND hwnd, HDC hdc) {
  const ProgressState s = g_states.With(hwnd, [](ProgressState& state) { return state; });
  const DWORD style = StyleOf(hwnd);
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(hdc, &client, GetSysColorBrush(COLOR_BTNFACE));
  RECT frame = client;
  DrawEdge(hdc, &frame, BDR_SUNKENOUTER, BF_RECT);
  RECT inner = client;
  // Keeps the bar inside the one-pixel edge just drawn.
  InflateRect(&inner, -1, -1);
  const bool vertical = (style & PBS_VERTICAL) != 0;
  const int extent = vertical ? inner.bottom - inner.top : inner.right - inner.left;
  const int thickness = vertical ? inner.right - inner.left : inner.bottom - inner.top;
  // Leaves just background and frame; equal bounds would divide by zero below.
  if (extent <= 0 || thickness <= 0 || s.high == s.low) return;
  // The filled length: the proportion of the range below the position, rounded down.
  const long long filled = static_cast<long long>(s.pos - s.low) * extent / (s.high - s.low);
  const int length = static_cast<int>(std::clamp<long long>(filled, 0, extent));
  HBRUSH fill = GetSysColorBrush(COLOR_HIGHLIGHT);
  // from and to are distances from the bar's start, which is the left edge, or the bottom edge
  // when vertical, so the callers need not know the direction.
  auto part = [&](int from, int to) {
    RECT r = inner;
    if (vertical) {
      r.bottom = inner.bottom - from;
      r.top = inner.bottom - to;
    } else {
      r.left = inner.left + from;
      r.right = inner.left + to;
    }
    FillRect(hdc, &r, fill);
  };
  if (style & PBS_SMOOTH) {
    if (length > 0) part(0, length);
    return;
  }
  // Blocks: as many as start inside the filled length, the last cut at the bar's end.
  const int block = std::max(1, thickness * 2 / 3);
  for (int at = 0; at < length; at += block + kBlockGap) part(at, std::min(at + block, extent));
}

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      g_states.Put(hwnd, ProgressState{});
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_NCDESTROY:
      g_states.Erase(hwnd);
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return platform::ui::AnswerPaint(hwnd, message, wParam, Paint);
    case PBM_SETRANGE:
      // LOWORD and HIWORD are unsigned, so negative bounds can be set with PBM_SETRANGE32 but not
      // here.
      return SetRange(hwnd, static_cast<int>(LOWORD(lParam)), static_cast<int>(HIWORD(lParam)));
    case PBM_SETRANGE32:
      return SetRange(hwnd, static_cast<int>(wParam), static_cast<int>(lParam));
    case PBM_GETRANGE: {
      const ProgressState s = g_states.With(hwnd, [](ProgressState& state) { return state; });
      // The structure is optional; the return value gives one bound in either case, the low one
      // when wParam is nonzero.
      if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) *range = PBRANGE{s.low, s.high};
      return wParam ? s.low : s.high;
    }
    case PBM_SETPOS:
      return SetPos(hwnd, static_cast<int>(wParam));
    case PBM_GETPOS:
      return g_states.With(hwnd, [](ProgressState& s) { return s.pos; });
    case PBM_DELTAPOS: {
      const int pos = g_states.With(hwnd, [](ProgressState& s) { return s.pos; });
      // The cast brings back the sign, so a negative delta moves the bar backwards.
      return SetPos(hwnd, pos + static_cast<int>(wParam));
    }
    case PBM_SETSTEP:
      return g_states.With(hwnd, [&](ProgressState& s) { return std::exchange(s.step, static_cast<int>(wParam)); });
    case PBM_STEPIT: {
      // Past the high end the position starts again from the low end, as documented.
      const ProgressState s = g_states.With(hwnd, [](ProgressState& state) { return state; });
      // With 0 to 100 and step 10, position 95 goes to 105 and wraps to 5. Landing exactly on 100
      // stays there, and the step after that gives 10.
      int next = s.pos + s.step;
      if (s.high > s.low && next > s.high) next = s.low + (next - s.high) % std::max(1, s.high - s.low);
      // A negative step does not wrap; it stops at the low end. Without low < high neither rule
      // applies, and SetPos clamps.
      if (s.high > s.low && next < s.low) next = s.low;
      return SetPos(hwnd, next);
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// Registered when the library loads, as Windows has its common classes once they are loaded.
const bool g_registered = (platform::ui::RegisterProgressClass(), true);

}  // namespace

namespace platform::ui {

void RegisterProgressClass() {
  static std::once_flag once;
  // The redraw styles repaint the whole bar on resizing, since its filled length and block size
  // depend on the client size.
  RegisterControlClass(once, ControlClass{PROGRESS_CLASSW, ProgressProc, CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW, IDC_ARROW});
}

}  // namespace platform::ui
