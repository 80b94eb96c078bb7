// The drawing calls. Solid areas are filled by Cairo without antialiasing on whole pixels;
// inverting calls and single pixels work on the image's pixels directly.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>

#include "platform/ui/gdi/Objects.h"
#include "platform/win32/Synchronization.h"

namespace platform::ui::gdi {

namespace {

// Signal reads both hooks on whichever thread is drawing while the setters at the end of the file
// may replace them, hence the atomics. A null hook is skipped.
std::atomic<HANDLE> g_damageEvent{nullptr};
std::atomic<void (*)()> g_damageNotify{nullptr};

// The part of a device rectangle the context may draw on, in image coordinates.
RectList ImageArea(const DeviceContext& dc, const RECT& touched) {
  // The order matters: the clip and the touched rectangle are both in device coordinates, so they
  // are intersected before the origin moves the result. With origin (10, 20), a touched (0, 0, 5,
  // 5) becomes (10, 20, 15, 25).
  RectList area = EffectiveClip(dc);
  area.Intersect(touched);
  area.Offset(dc.origin.x, dc.origin.y);
  return area;
}

// A list nobody takes stays small: past this many rectangles it becomes their bounds.
constexpr size_t kMaxDamage = 64;

// Callers hold the surface's mutex, which guards the damage list. Only the bounds of the area are
// recorded, so a list entry may cover pixels that were not drawn. Surfaces without a window record
// nothing.
void Damaged(Surface& surface, const RectList& area) {
  if (!surface.window || area.IsEmpty()) return;
  surface.damage.push_back(area.Bounds());
  // The 65th entry triggers the merge, leaving a single rectangle around all of them.
  if (surface.damage.size() > kMaxDamage) {
    RECT bounds = surface.damage.front();
    for (const RECT& r : surface.damage) UnionRect(&bounds, &bounds, &r);
    surface.damage.assign(1, bounds);
  }
}

// Drawing calls come here after releasing the surface's mutex, so a woken thread or the callback
// can take it at once. Each hook is loaded once into a local, so the value tested is also the
// value used even if a setter runs in between.
void Signal() {
  if (HANDLE event = g_damageEvent.load()) SetEvent(event);
  if (void (*notify)() = g_damageNotify.load()) notify();
}

// Fills device rectangles with a colour, within the clipping.
void FillDevice(DeviceContext& dc, const std::vector<RECT>& rects, COLORREF color) {
  if (!dc.surface || rects.empty()) return;
  RECT bounds = rects.front();
  // The union serves only to limit the clip work; the rectangles themselves are what gets filled.
  for (const RECT& r : rects) UnionRect(&bounds, &bounds, &r);
  Surface& surface = *dc.surface;
  {
    std::lock_guard<std::mutex> lock(surface.mutex);
    // The mutex is held from here until the damage is recorded. If nothing remains after clipping
    // and cutting to the image, the function returns without drawing, damage or signal.
    RectList area = ImageArea(dc, bounds);
    area.Intersect(RECT{0, 0, surface.width, surface.height});
    if (area.IsEmpty()) return;
    // PullLocked comes before the image is touched and PushLocked after the change is complete,
    // both under the mutex. Every function here that changes pixels keeps this order.
    surface.PullLocked();
    cairo_t* cr = cairo_create(surface.image);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // The clip is already in image coordinates, so the origin is not added here, unlike for the
    // rectangles filled below.
    for (const RECT& r : area.Rects()) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr);
    // SOURCE replaces the old pixels instead of blending with them, and the colour is set without
    // alpha, so the result is opaque.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
    for (const RECT& r : rects) {
      // cairo_rectangle accepts negative sizes and would paint the mirrored area. Reversed
      // rectangles do arrive here: the interior Rectangle computes for a one-pixel-wide shape has
      // its right edge left of its left edge.
      if (RectList::Empty(r)) continue;
      cairo_rectangle(cr, r.left + dc.origin.x, r.top + dc.origin.y, r.right - r.left, r.bottom - r.top);
    }
    // All rectangles form one path filled once, so overlapping ones, such as the corners of a
    // frame, do no harm.
    cairo_fill(cr);
    cairo_destroy(cr);
    surface.PushLocked();
    Damaged(surface, area);
  }
  Signal();
}

// Runs an operation on each pixel of a device rectangle within the clipping.
template <class Op>
void EachPixel(DeviceContext& dc, const RECT& rect, Op op) {
  // The operation gets a reference to the image pixel plus its device coordinates. It runs with
  // the surface's mutex held, and that mutex is not recursive, so it must not call a drawing
  // function on the same surface.
  if (!dc.surface || RectList::Empty(rect)) return;
  Surface& surface = *dc.surface;
  {
    std::lock_guard<std::mutex> lock(surface.mutex);
    RectList area = ImageArea(dc, rect);
    area.Intersect(RECT{0, 0, surface.width, surface.height});
    if (area.IsEmpty()) return;
    surface.PullLocked();
    // Cairo may hold drawing back, so it is flushed before the memory is accessed directly, and
    // told afterwards with cairo_surface_mark_dirty that the pixels changed under it.
    cairo_surface_flush(surface.image);
    for (const RECT& r : area.Rects())
      for (LONG y = r.top; y < r.bottom; ++y) {
        uint32_t* row = surface.Row(y);
        // Subtracting the origin turns the image position back into device coordinates, which
        // brush patterns and the focus checkerboard are aligned to.
        for (LONG x = r.left; x < r.right; ++x) op(row[x], x - dc.origin.x, y - dc.origin.y);
      }
    cairo_surface_mark_dirty(surface.image);
    surface.PushLocked();
    Damaged(surface, area);
  }
  Signal();
}

// Device coordinates are kept within +-2^30, so that no sum of them overflows.
LONG Device(int64_t logical, LONG viewport) {
  // The sum is made in 64 bits before clamping, so a logical 2147483647 with viewport 10 gives
  // 1073741824 instead of wrapping.
  return static_cast<LONG>(std::clamp<int64_t>(logical + viewport, -(int64_t{1} << 30), int64_t{1} << 30));
}

// Only the viewport offset is applied, and the edges are not put in order; callers that accept
// reversed rectangles wrap this in Ordered. The 64-bit parameters let them pass x + width without
// overflow.
RECT Logical(const DeviceContext& dc, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return RECT{Device(left, dc.state.viewport.x), Device(top, dc.state.viewport.y), Device(right, dc.state.viewport.x),
              Device(bottom, dc.state.viewport.y)};
}

POINT LogicalPoint(const DeviceContext& dc, int64_t x, int64_t y) {
  return POINT{Device(x, dc.state.viewport.x), Device(y, dc.state.viewport.y)};
}

RECT Ordered(RECT r) {
  // Edges are swapped without shifting: left 10, right 4 becomes left 4, right 10.
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  return r;
}

// The dash pattern of a 1-pixel pen: lengths of drawn and skipped runs, alternating.
std::vector<int> Pattern(int style) {
  // Even positions are drawn and odd ones skipped. An empty list means a solid line.
  switch (style) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    default: return {};
  }
}

// The pixels of a line from a to b (device coordinates), b left out, as the pen draws them.
std::vector<RECT> LinePixels(const Pen& pen, POINT a, POINT b) {
  std::vector<RECT> out;
  if (pen.style == PS_NULL) return out;
  // Dashes apply to 1-pixel pens only; a wider pen gets the empty pattern and draws solid.
  const std::vector<int> pattern = pen.width == 1 ? Pattern(pen.style) : std::vector<int>{};
  int patternTotal = 0;
  for (int n : pattern) patternTotal += n;
  // An odd width is centred on the line: width 3 at x = 10 covers 9 to 11. An even width leans
  // right and down: width 2 covers 10 and 11.
  const int half = (pen.width - 1) / 2;
  const int64_t dx = std::abs(int64_t{b.x} - a.x), dy = -std::abs(int64_t{b.y} - a.y);
  const LONG sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  // This is Bresenham's algorithm with dy kept negative, so one error term serves all directions.
  // From (0, 0) to (4, 2), err starts at 4 - 2 = 2 and the pixels are (0, 0), (1, 1), (2, 1), (3,
  // 2).
  int64_t err = dx + dy;
  LONG x = a.x, y = a.y;
  // Equal ends produce no pixels. The step limit bounds time and memory for far-away ends, since
  // clipping happens only later in FillDevice; a longer line stops there.
  for (long step = 0; !(x == b.x && y == b.y) && step < 100000; ++step) {
    bool on = true;
    if (patternTotal) {
      // The step is reduced to one pattern period, then walked through the runs. For PS_DASH, step
      // 20 of 24 passes the run of 18 with 2 left, which falls in the skipped run of 6.
      int at = static_cast<int>(step % patternTotal);
      for (size_t i = 0; i < pattern.size(); ++i) {
        if (at < pattern[i]) {
          on = (i % 2) == 0;
          break;
        }
        at -= pattern[i];
      }
    }
    if (on) out.push_back(RECT{x - half, y - half, x - half + pen.width, y - half + pen.width});
    // Both tests use the same doubled error, taken before either update, so one step can move in
    // x, in y or diagonally.
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  return out;
}

// Adds a one-pixel band for each requested side and then shrinks r past those sides, so a second
// call draws directly inside the first. With all four sides, (0, 0, 10, 10) leaves r at (1, 1, 9,
// 9).
void EdgeBand(std::vector<std::pair<RECT, COLORREF>>& out, RECT& r, UINT flags, COLORREF topLeft,
              COLORREF bottomRight) {
  if (RectList::Empty(r)) return;
  // The top and left bands stop one pixel short where a right or bottom band follows, which gives
  // the shared corners to the bottom-right colour. In a ten-pixel square the top band covers x 0
  // to 8.
  const LONG rightCut = (flags & BF_RIGHT) ? 1 : 0;
  const LONG bottomCut = (flags & BF_BOTTOM) ? 1 : 0;
  if (flags & BF_TOP) out.push_back({RECT{r.left, r.top, r.right - rightCut, r.top + 1}, topLeft});
  if (flags & BF_LEFT) out.push_back({RECT{r.left, r.top, r.left + 1, r.bottom - bottomCut}, topLeft});
  if (flags & BF_BOTTOM) out.push_back({RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight});
  if (flags & BF_RIGHT) out.push_back({RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight});
  if (flags & BF_LEFT) ++r.left;
  if (flags & BF_TOP) ++r.top;
  if (flags & BF_RIGHT) --r.right;
  if (flags & BF_BOTTOM) --r.bottom;
}

}  // namespace

}  // namespace platform::ui::gdi

using namespace platform::ui::gdi;

// The colour of a pattern brush at a point of a context.
COLORREF PatternColor(const DeviceContext& dc, const Brush& brush, LONG x, LONG y) {
  // The 8 by 8 pattern is anchored to the device origin, not to the filled rectangle, so adjacent
  // fills join without a seam. The mask also works for negative coordinates: -1 & 7 is 7.
  const COLORREF c = brush.pattern[(y & 7) * 8 + (x & 7)];
  if (!brush.monochrome) return c;
  // In a monochrome pattern, black stands for the context's text colour and anything else for its
  // background colour, both looked up at drawing time.
  return c == RGB(0, 0, 0) ? dc.state.textColor : dc.state.bkColor;
}

// PATCOPY and PATINVERT of a pattern brush over a device rectangle.
void PatternFill(DeviceContext& dc, const Brush& brush, const RECT& r, bool invert) {
  EachPixel(dc, r, [&](uint32_t& pixel, LONG x, LONG y) {
    // The top byte is cleared so that the XOR touches colour bits only; the pixel is then made
    // opaque again.
    const uint32_t bits = Opaque(PatternColor(dc, brush, x, y)) & 0x00FFFFFFu;
    pixel = (invert ? (pixel ^ bits) : bits) | 0xFF000000u;
  });
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  auto dc = FindDC(hdc);
  auto fill = BrushOf(brush);
  if (!dc || !rect || !fill) return 0;
  if (fill->patterned) {
    PatternFill(*dc, *fill, Ordered(Logical(*dc, rect->left, rect->top, int64_t{rect->right}, int64_t{rect->bottom})), false);
    return 1;
  }
  // A null brush draws nothing but still counts as success.
  if (!fill->null) FillDevice(*dc, {Logical(*dc, rect->left, rect->top, rect->right, rect->bottom)}, fill->color);
  return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  auto dc = FindDC(hdc);
  auto fill = BrushOf(brush);
  if (!dc || !rect || !fill) return 0;
  const RECT r = Logical(*dc, rect->left, rect->top, rect->right, rect->bottom);
  if (fill->null || RectList::Empty(r)) return 1;
  // The frame is one pixel thick whatever pen is selected, because the brush supplies the colour.
  // The bands overlap at the corners, which is harmless for a solid fill.
  FillDevice(*dc,
             {RECT{r.left, r.top, r.right, r.top + 1}, RECT{r.left, r.bottom - 1, r.right, r.bottom},
              RECT{r.left, r.top, r.left + 1, r.bottom}, RECT{r.right - 1, r.top, r.right, r.bottom}},
             fill->color);
  return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = FindDC(hdc);
  if (!dc) return FALSE;
  auto pen = PenOf(dc->state.pen);
  auto brush = BrushOf(reinterpret_cast<HBRUSH>(dc->state.brush));
  const RECT r = Ordered(Logical(*dc, left, top, right, bottom));
  // Without a pen object nothing is drawn, not even the interior, yet the call succeeds.
  if (!pen || RectList::Empty(r)) return TRUE;
  if (pen->style == PS_NULL) {
    // With a null pen the filled area ends one pixel earlier at the right and bottom: (0, 0, 10,
    // 8) fills 9 by 7 pixels.
    if (brush && !brush->null) FillDevice(*dc, {RECT{r.left, r.top, r.right - 1, r.bottom - 1}}, brush->color);
    return TRUE;
  }
  const LONG w = pen->width;
  // The interior is inset by the pen width so that it does not lie under the outline. When the
  // outline takes up everything, this rectangle is empty or reversed and FillDevice skips it.
  if (brush && !brush->null) FillDevice(*dc, {RECT{r.left + w, r.top + w, r.right - w, r.bottom - w}}, brush->color);
  if (w == 1) {
    // The outline as four lines, each pixel once: the dash pattern runs along it.
    const POINT corners[] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1},
                             {r.left, r.bottom - 1}, {r.left, r.top}};
    std::vector<RECT> pixels;
    // LinePixels leaves out the end of each line, and the next line starts there, so corners are
    // not repeated. A 3 by 3 rectangle gives four lines of two pixels, eight in total.
    for (int i = 0; i < 4; ++i) {
      auto part = LinePixels(*pen, corners[i], corners[i + 1]);
      pixels.insert(pixels.end(), part.begin(), part.end());
    }
    // A shape one pixel thick is added whole. For a single pixel all corners coincide, so the four
    // lines yield nothing and this is the only thing drawn.
    if (r.right - r.left == 1 || r.bottom - r.top == 1) pixels.push_back(r);
    FillDevice(*dc, pixels, pen->color);
  } else {
    // Wide pens draw inside the rectangle (solid).
    FillDevice(*dc,
               {RECT{r.left, r.top, r.right, r.top + w}, RECT{r.left, r.bottom - w, r.right, r.bottom},
                RECT{r.left, r.top, r.left + w, r.bottom}, RECT{r.right - w, r.top, r.right, r.bottom}},
               pen->color);
  }
  return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  auto dc = FindDC(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->state.position;
  // The position is stored in logical coordinates, so a viewport change before the next LineTo
  // moves the starting point too.
  dc->state.position = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  auto dc = FindDC(hdc);
  if (!dc) return FALSE;
  auto pen = PenOf(dc->state.pen);
  const POINT from = LogicalPoint(*dc, dc->state.position.x, dc->state.position.y);
  const POINT to = LogicalPoint(*dc, x, y);
  // The end pixel is left for the next LineTo, which starts on it, so connected lines do not draw
  // their joints twice.
  if (pen) FillDevice(*dc, LinePixels(*pen, from, to), pen->color);
  // The position advances even when there is no pen or everything was clipped.
  dc->state.position = POINT{x, y};
  return TRUE;
}

BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags) {
  auto dc = FindDC(hdc);
  if (!dc || !rect) return FALSE;
  RECT r = Logical(*dc, rect->left, rect->top, rect->right, rect->bottom);
  std::vector<std::pair<RECT, COLORREF>> bands;
  const bool mono = (flags & BF_MONO) != 0;
  const bool flat = (flags & BF_FLAT) != 0;
  // The outer edge must come first: EdgeBand shrinks r, and the inner edge is then placed within
  // what remains. BF_MONO takes precedence over BF_FLAT in both.
  if (edge & BDR_OUTER) {
    COLORREF tl, br;
    if (mono) tl = br = GetSysColor(COLOR_WINDOWFRAME);
    else if (flat) tl = br = GetSysColor(COLOR_3DSHADOW);
    else if (edge & BDR_RAISEDOUTER) {
      // BF_SOFT exchanges the two light shades between the outer and inner raised edges.
      tl = GetSysColor((flags & BF_SOFT) ? COLOR_3DHILIGHT : COLOR_3DLIGHT);
      br = GetSysColor(COLOR_3DDKSHADOW);
    } else {
      tl = GetSysColor(COLOR_3DSHADOW);
      br = GetSysColor(COLOR_3DHILIGHT);
    }
    EdgeBand(bands, r, flags, tl, br);
  }
  if (edge & BDR_INNER) {
    COLORREF tl, br;
    if (mono) tl = br = GetSysColor(COLOR_WINDOW);
    else if (flat) tl = br = GetSysColor(COLOR_3DFACE);
    else if (edge & BDR_RAISEDINNER) {
      tl = GetSysColor((flags & BF_SOFT) ? COLOR_3DLIGHT : COLOR_3DHILIGHT);
      br = GetSysColor(COLOR_3DSHADOW);
    } else {
      tl = GetSysColor(COLOR_3DDKSHADOW);
      br = GetSysColor(COLOR_3DLIGHT);
    }
    EdgeBand(bands, r, flags, tl, br);
  }
  // Each band is a separate call because FillDevice takes one colour for all its rectangles.
  for (const auto& [band, color] : bands) FillDevice(*dc, {band}, color);
  // By now r is the area inside the edges that were drawn.
  if ((flags & BF_MIDDLE) && !RectList::Empty(r))
    FillDevice(*dc, {r}, GetSysColor(mono ? COLOR_WINDOW : COLOR_3DFACE));
  if (flags & BF_ADJUST) {
    // Takes the viewport offset out again, since the caller's rectangle is logical. With viewport
    // (5, 5) and both edges on all sides, (0, 0, 20, 20) comes back as (2, 2, 18, 18).
    OffsetRect(&r, RectList::Negated(dc->state.viewport.x), RectList::Negated(dc->state.viewport.y));
    *rect = r;
  }
  return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  auto dc = FindDC(hdc);
  if (!dc || !rect) return FALSE;
  const RECT r = Logical(*dc, rect->left, rect->top, rect->right, rect->bottom);
  if (RectList::Empty(r)) return TRUE;
  // Every other pixel of the border, counted from the device's corner, each pixel once.
  auto invert = [](uint32_t& pixel, LONG x, LONG y) {
    // Inverting is its own undo: a second call with the same rectangle restores the colours,
    // provided each pixel is touched once per call.
    if (((x + y) & 1) == 0) pixel = (pixel ^ 0x00FFFFFFu) | 0xFF000000u;
  };
  EachPixel(*dc, RECT{r.left, r.top, r.right, r.top + 1}, invert);
  // With a height of one, the top and bottom rows are the same, and inverting it twice would erase
  // it. The side columns below leave out the first and last rows for the same reason.
  if (r.bottom - r.top > 1) EachPixel(*dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, invert);
  EachPixel(*dc, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, invert);
  if (r.right - r.left > 1) EachPixel(*dc, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, invert);
  return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  auto dc = FindDC(hdc);
  if (!dc) return FALSE;
  // Negative sizes extend to the left or up: x = 10 with width -4 covers 6 to 9.
  const RECT r = Ordered(Logical(*dc, x, y, int64_t{x} + width, int64_t{y} + height));
  auto brush = BrushOf(reinterpret_cast<HBRUSH>(dc->state.brush));
  // Only these two operations use the pattern; the others continue to the switch, where the brush
  // is ignored or the operation is refused.
  if (brush && brush->patterned && (rop == PATCOPY || rop == PATINVERT)) {
    PatternFill(*dc, *brush, r, rop == PATINVERT);
    return TRUE;
  }
  switch (rop) {
    case PATCOPY:
      if (brush && !brush->null) FillDevice(*dc, {r}, brush->color);
      return TRUE;
    case BLACKNESS:
      FillDevice(*dc, {r}, RGB(0, 0, 0));
      return TRUE;
    case WHITENESS:
      FillDevice(*dc, {r}, RGB(255, 255, 255));
      return TRUE;
    case DSTINVERT:
      EachPixel(*dc, r, [](uint32_t& pixel, LONG, LONG) { pixel = (pixel ^ 0x00FFFFFFu) | 0xFF000000u; });
      return TRUE;
    case PATINVERT: {
      // A missing or null brush leaves the pixels alone and still succeeds.
      if (!brush || brush->null) return TRUE;
      const uint32_t bits = Opaque(brush->color) & 0x00FFFFFFu;
      EachPixel(*dc, r, [bits](uint32_t& pixel, LONG, LONG) { pixel = (pixel ^ bits) | 0xFF000000u; });
      return TRUE;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

BOOL BitBlt(HDC hdc, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  const bool usesSource = rop == SRCCOPY || rop == SRCAND || rop == SRCPAINT || rop == SRCINVERT ||
                          rop == NOTSRCCOPY || rop == SRCERASE;
  // Operations without a source go to PatBlt before the source handle is looked up, so it may be
  // null for them. PatBlt also rejects unknown codes.
  if (!usesSource) return PatBlt(hdc, x, y, width, height, rop);
  auto dc = FindDC(hdc);
  auto from = FindDC(source);
  if (!dc || !from) return FALSE;
  // Unlike PatBlt, a negative size is not mirrored here; it draws nothing.
  if (width <= 0 || height <= 0) return TRUE;
  // The source's pixels first (its image may be the destination's).
  const platform::ui::gdi::Pixels pixels = platform::ui::gdi::ReadPixels(*from, sx, sy, width, height);
  platform::ui::gdi::WritePixels(*dc, x, y, pixels, [rop](uint32_t dest, uint32_t src, size_t) {
    // Every combination forces the top byte to opaque, because the bit operations would otherwise
    // alter it too; NOTSRCCOPY, for one, would turn 0xFF into 0. A plain copy keeps the source's
    // value.
    switch (rop) {
      case SRCAND: return 0xFF000000u | (dest & src);
      case SRCPAINT: return 0xFF000000u | dest | src;
      case SRCINVERT: return 0xFF000000u | (dest ^ src);
      case NOTSRCCOPY: return 0xFF000000u | ~src;
      case SRCERASE: return 0xFF000000u | (~dest & src);
      default: return src;
    }
  });
  return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  auto dc = FindDC(hdc);
  if (!dc) return CLR_INVALID;
  const POINT p = LogicalPoint(*dc, x, y);
  // The clip is tested here only for the return value; EachPixel applies it again. A point inside
  // the clip but outside the image changes nothing and still returns the colour.
  if (!EffectiveClip(*dc).Contains(p.x, p.y)) return CLR_INVALID;
  const uint32_t value = Opaque(color & 0xFFFFFFu);
  EachPixel(*dc, RECT{p.x, p.y, p.x + 1, p.y + 1}, [value](uint32_t& pixel, LONG, LONG) { pixel = value; });
  return color & 0xFFFFFFu;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  auto dc = FindDC(hdc);
  if (!dc || !dc->surface) return CLR_INVALID;
  const POINT p = LogicalPoint(*dc, x, y);
  if (!EffectiveClip(*dc).Contains(p.x, p.y)) return CLR_INVALID;
  Surface& surface = *dc->surface;
  std::lock_guard<std::mutex> lock(surface.mutex);
  const int64_t ix = int64_t{p.x} + dc->origin.x, iy = int64_t{p.y} + dc->origin.y;
  // The clip does not guarantee that the point lies in the image, so this check protects the row
  // access below.
  if (ix < 0 || iy < 0 || ix >= surface.width || iy >= surface.height) return CLR_INVALID;
  surface.PullLocked();
  cairo_surface_flush(surface.image);
  return FromPixel(surface.Row(iy)[ix]);
}

namespace platform::ui::gdi {

Pixels ReadPixels(DeviceContext& dc, int x, int y, int width, int height) {
  Pixels out;
  // No image is larger than this: the rest would be cut anyway.
  out.width = std::clamp(width, 0, 4096);
  out.height = std::clamp(height, 0, 4096);
  // The have array marks which values were really read. Positions outside the image keep 0 there,
  // and WritePixels leaves their destination pixels unchanged.
  out.values.assign(static_cast<size_t>(out.width) * out.height, 0);
  out.have.assign(out.values.size(), 0);
  if (!dc.surface) return out;
  // The start is in image coordinates, with origin and viewport both applied. The context's
  // clipping is not consulted for reading.
  const POINT start{Device(int64_t{x} + dc.origin.x, dc.state.viewport.x), Device(int64_t{y} + dc.origin.y, dc.state.viewport.y)};
  Surface& surface = *dc.surface;
  std::lock_guard<std::mutex> lock(surface.mutex);
  surface.PullLocked();
  cairo_surface_flush(surface.image);
  for (int row = 0; row < out.height; ++row) {
    const int64_t sourceY = int64_t{start.y} + row;
    // Skipped rows and columns keep their place in the output, so a block that begins left of the
    // image is not shifted.
    if (sourceY < 0 || sourceY >= surface.height) continue;
    const uint32_t* line = surface.Row(sourceY);
    for (int column = 0; column < out.width; ++column) {
      const int64_t sourceX = int64_t{start.x} + column;
      if (sourceX < 0 || sourceX >= surface.width) continue;
      out.values[static_cast<size_t>(row) * out.width + column] = line[sourceX];
      out.have[static_cast<size_t>(row) * out.width + column] = 1;
    }
  }
  return out;
}

void WritePixels(DeviceContext& dc, int x, int y, const Pixels& pixels,
                 const std::function<uint32_t(uint32_t dest, uint32_t src, size_t at)>& combine) {
  if (pixels.width <= 0 || pixels.height <= 0) return;
  const RECT r = Logical(dc, x, y, int64_t{x} + pixels.width, int64_t{y} + pixels.height);
  // Clipping may skip pixels, so the index is computed from the device position rather than
  // counted. For a block 4 wide at (10, 20), pixel (12, 21) is index 1 * 4 + 2 = 6. The same index
  // goes to combine, so a caller can look up data of its own per pixel.
  EachPixel(dc, r, [&](uint32_t& pixel, LONG dx, LONG dy) {
    const size_t at = static_cast<size_t>(dy - r.top) * pixels.width + static_cast<size_t>(dx - r.left);
    if (pixels.have[at]) pixel = combine(pixel, pixels.values[at], at);
  });
}

// The touched rectangle is in device coordinates and must enclose what draw paints, since anything
// outside it is clipped away. The callback runs under the surface's mutex and must not call other
// drawing functions on that surface.
void DrawWithCairo(DeviceContext& dc, const RECT& touched, const std::function<void(cairo_t*)>& draw) {
  if (!dc.surface || RectList::Empty(touched)) return;
  Surface& surface = *dc.surface;
  {
    std::lock_guard<std::mutex> lock(surface.mutex);
    RectList area = ImageArea(dc, touched);
    area.Intersect(RECT{0, 0, surface.width, surface.height});
    if (area.IsEmpty()) return;
    surface.PullLocked();
    cairo_t* cr = cairo_create(surface.image);
    for (const RECT& r : area.Rects()) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr);
    // The translation follows the clip because the clip is in image coordinates, while draw
    // expects device coordinates.
    cairo_translate(cr, dc.origin.x, dc.origin.y);
    draw(cr);
    cairo_destroy(cr);
    // Completes pending Cairo drawing so that the pixels are up to date before PushLocked.
    cairo_surface_flush(surface.image);
    surface.PushLocked();
    Damaged(surface, area);
  }
  Signal();
}

}  // namespace platform::ui::gdi

namespace platform::ui {

// The handle is neither duplicated nor closed here, so it must stay valid while it is set. Passing
// null turns the event off.
void SetDamageEvent(HANDLE event) { gdi::g_damageEvent.store(event); }

// The callback runs on the thread that drew, after each drawing call that reached any pixels,
// including those on surfaces without a window.
void SetDamageNotify(void (*notify)()) { gdi::g_damageNotify.store(notify); }

}  // namespace platform::ui
