// The GDI handle table, objects and device contexts.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/ui/gdi/Objects.h"
#include "platform/win32/UpdateRegion.h"
#include "platform/win32/WaitEngine.h"
#include "platform/win32/Window.h"
#include "platform/win32/WindowFrame.h"
#include "platform/win32/WindowManager.h"

namespace platform::ui::gdi {

namespace {

using win32::WaitEngine;
using win32::WindowManager;
using win32::WindowObject;

// Images larger than this are cut (no window of the system comes near it).
constexpr int kMaxImageSide = 4096;

// Maps handle values to objects. The mutex guards the map and the selection counts; the three
// handle members below are filled once by Objects() and not changed after, which is why they can
// be read without the lock.
struct Table {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
  uintptr_t next = 0x100000;  // above every COLOR_* index plus 1
  HGDIOBJ stock[DEFAULT_GUI_FONT + 1] = {};
  HGDIOBJ sysBrushes[kSysColorCount] = {};
  HGDIOBJ defaultBitmap = nullptr;
};

// The caller holds the table's mutex. Values go up by 4 (0x100000, 0x100004, ...) and a freed one
// is not handed out again, so a stale handle does not find a newer object.
HGDIOBJ AddLocked(Table& table, std::shared_ptr<Object> object) {
  const uintptr_t value = table.next;
  table.next += 4;
  table.objects[value] = std::move(object);
  return reinterpret_cast<HGDIOBJ>(value);
}

std::shared_ptr<Brush> MakeBrush(COLORREF color, bool null = false) {
  auto brush = std::make_shared<Brush>();
  brush->color = color;
  brush->null = null;
  return brush;
}

std::shared_ptr<Pen> MakePen(int style, int width, COLORREF color) {
  auto pen = std::make_shared<Pen>();
  pen->style = style;
  // A width of 0 or less becomes 1, so a pen is at least one pixel wide.
  pen->width = std::clamp(width, 1, 4096);  // wider ones would cover any image
  pen->color = color;
  return pen;
}

// Builds the table on the first call; the static initialiser makes that happen once even with
// several threads. The table is not deleted, so handles still resolve while other statics are
// being destroyed at exit.
Table& Objects() {
  static Table* table = [] {
    auto* t = new Table;
    // The position in this list becomes the stock index, so the order must follow the stock
    // constants: the five brushes take 0 to 4, the null brush 5 and the three pens 6 to 8.
    const COLORREF brushes[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                RGB(0, 0, 0)};
    std::vector<std::shared_ptr<Object>> stock;
    for (COLORREF color : brushes) stock.push_back(MakeBrush(color));
    stock.push_back(MakeBrush(0, true));
    stock.push_back(MakePen(PS_SOLID, 1, RGB(255, 255, 255)));
    stock.push_back(MakePen(PS_SOLID, 1, RGB(0, 0, 0)));
    stock.push_back(MakePen(PS_NULL, 1, 0));
    for (size_t i = 0; i < stock.size(); ++i) {
      // Permanent objects survive DeleteObject and are left out of GdiObjectCount.
      stock[i]->permanent = true;
      t->stock[i] = AddLocked(*t, stock[i]);
    }
    // The fonts' indexes do not follow on from the list above, so they are stored by name. Indexes
    // that nothing fills stay null.
    for (int index : {SYSTEM_FONT, DEFAULT_GUI_FONT}) {
      auto font = std::make_shared<Font>();
      font->logfont = StockLogFont(index);
      font->permanent = true;
      t->stock[index] = AddLocked(*t, font);
    }
    for (int i = 0; i < kSysColorCount; ++i) {
      auto brush = MakeBrush(platform::ui::SysColors[i]);
      brush->permanent = true;
      t->sysBrushes[i] = AddLocked(*t, brush);
    }
    auto bitmap = std::make_shared<Bitmap>();
    // One single-pixel image is shared by the memory contexts that have no bitmap of their own
    // selected yet.
    bitmap->surface = std::make_shared<Surface>(1, 1);
    bitmap->permanent = true;
    t->defaultBitmap = AddLocked(*t, bitmap);
    return t;
  }();
  return *table;
}

// Answers a shared pointer, so the object stays valid for the caller even if its handle is erased
// once the lock is released.
std::shared_ptr<Object> FindLocked(Table& table, HGDIOBJ handle) {
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == table.objects.end() ? nullptr : it->second;
}

// Adjusts the count that DeleteObject checks before it erases. Null and unknown handles are
// ignored, so callers need not test them.
void HoldLocked(Table& table, HGDIOBJ handle, int delta) {
  if (auto object = FindLocked(table, handle)) object->selections += delta;
}

// Each copy of a state, current or saved, holds its pen, brush and font once. The selected bitmap
// is not part of the state and is counted separately.
void HoldStateLocked(Table& table, const DcState& state, int delta) {
  HoldLocked(table, state.pen, delta);
  HoldLocked(table, state.brush, delta);
  HoldLocked(table, state.font, delta);
}

DcState DefaultState(Table& table) {
  DcState state;
  state.pen = table.stock[BLACK_PEN];
  state.brush = table.stock[WHITE_BRUSH];
  state.font = table.stock[SYSTEM_FONT];
  return state;
}

}  // namespace

// Gives a context its default state and its handle. Any state set earlier is overwritten; the
// surface, origin and visible region of a window context are left as its maker set them.
HDC AddDC(std::shared_ptr<DeviceContext> dc) {
  Table& table = Objects();
  std::lock_guard<std::mutex> lock(table.mutex);
  dc->state = DefaultState(table);
  HoldStateLocked(table, dc->state, 1);
  if (dc->kind == DeviceContext::Kind::Memory) {
    dc->bitmap = table.defaultBitmap;
    HoldLocked(table, dc->bitmap, 1);
    dc->surface = std::static_pointer_cast<Bitmap>(FindLocked(table, dc->bitmap))->surface;
    // Until a bitmap is selected, drawing is confined to the single pixel of the default one.
    dc->visible = RectList(RECT{0, 0, 1, 1});
  }
  return reinterpret_cast<HDC>(AddLocked(table, std::move(dc)));
}

// The test runs with the table's mutex held, so it must not call anything that takes that mutex
// again, such as FindObject. False means an unknown handle, one that is no context, or a refusal
// by the test.
bool RemoveDC(HDC hdc, const std::function<bool(const DeviceContext&)>& allowed) {
  Table& table = Objects();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto object = FindLocked(table, hdc);
  auto dc = std::dynamic_pointer_cast<DeviceContext>(object);
  if (!dc || !allowed(*dc)) return false;
  // The holds of the current state and of every level still saved are given back; otherwise their
  // pens, brushes and fonts could not be deleted any more.
  HoldStateLocked(table, dc->state, -1);
  for (const DcState& state : dc->saved) HoldStateLocked(table, state, -1);
  if (dc->bitmap) {
    if (auto bitmap = std::dynamic_pointer_cast<Bitmap>(FindLocked(table, dc->bitmap))) {
      --bitmap->selections;
      // Clearing the owner lets the bitmap be selected into another context.
      if (bitmap->selectedIn == hdc) bitmap->selectedIn = nullptr;
    }
  }
  table.objects.erase(reinterpret_cast<uintptr_t>(hdc));
  return true;
}

namespace {

// Locked: the rectangles of a window in its top-level window's image.
struct Placement {
  RECT window{};
  RECT client{};
};

// Starts with the top-level window and works down to chain[index], since a child's rectangles are
// relative to its parent's client area. With a parent client origin of (4, 24) and a child at (10,
// 10), the child lands at (14, 34) in the image.
Placement PlaceLocked(const std::vector<std::shared_ptr<WindowObject>>& chain, size_t index) {
  // chain: the window first, its top-level window last.
  const WindowObject& top = *chain.back();
  Placement place{top.windowRect, top.clientRect};
  // A top-level window's rectangles are in screen coordinates. Subtracting its own corner puts the
  // window at (0, 0) of its image, so a window at (100, 50) with its client area at (104, 74) has
  // that area at (4, 24).
  OffsetRect(&place.window, RectList::Negated(top.windowRect.left), RectList::Negated(top.windowRect.top));
  OffsetRect(&place.client, RectList::Negated(top.windowRect.left), RectList::Negated(top.windowRect.top));
  for (size_t i = chain.size() - 1; i > index; --i) {
    const WindowObject& child = *chain[i - 1];
    // Copied before place.client is overwritten, because both of the child's rectangles need the
    // parent's origin.
    const POINT origin{place.client.left, place.client.top};
    place.window = child.windowRect;
    place.client = child.clientRect;
    OffsetRect(&place.window, origin.x, origin.y);
    OffsetRect(&place.client, origin.x, origin.y);
  }
  return place;
}

RECT OffsetCopy(RECT rect, POINT by) {
  OffsetRect(&rect, by.x, by.y);
  return rect;
}

}  // namespace

// Sizes are cut to 0..4096, so width and height may be smaller than what was asked; code that
// needs the real size has to read the members.
Surface::Surface(int w, int h) : width(std::clamp(w, 0, kMaxImageSide)), height(std::clamp(h, 0, kMaxImageSide)) {
  image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
}

Surface::~Surface() { cairo_surface_destroy(image); }

// Refreshes the image from the DIB bits; without a DIB there is nothing to do. The caller holds
// the surface's mutex. Every pixel is overwritten, so drawing that was not sent back with
// PushLocked is lost.
void Surface::PullLocked() {
  if (!dib) return;
  cairo_surface_flush(image);
  for (int y = 0; y < height; ++y) {
    // In a bottom-up section the first row in memory is the lowest: at height 10, image row 0 is
    // read from stored row 9.
    const uint8_t* in = dib->bits.data() + static_cast<size_t>(dib->topDown ? y : height - 1 - y) * dib->stride;
    uint32_t* out = Row(y);
    for (int x = 0; x < width; ++x, in += dib->bitsPerPixel / 8) {
      // A 24-bit section has no alpha byte, so its pixels become opaque.
      const uint32_t alpha = dib->bitsPerPixel == 32 ? uint32_t{in[3]} << 24 : 0xFF000000u;
      out[x] = alpha | (uint32_t{in[2]} << 16) | (uint32_t{in[1]} << 8) | in[0];
    }
  }
  cairo_surface_mark_dirty(image);
}

// The way back from PullLocked: drawing on the image becomes visible to whoever reads the DIB
// bits. A 24-bit section drops the alpha. The caller holds the surface's mutex.
void Surface::PushLocked() {
  if (!dib) return;
  cairo_surface_flush(image);
  for (int y = 0; y < height; ++y) {
    uint8_t* out = dib->bits.data() + static_cast<size_t>(dib->topDown ? y : height - 1 - y) * dib->stride;
    const uint32_t* in = Row(y);
    for (int x = 0; x < width; ++x, out += dib->bitsPerPixel / 8) {
      out[0] = in[x] & 0xFF;
      out[1] = (in[x] >> 8) & 0xFF;
      out[2] = (in[x] >> 16) & 0xFF;
      if (dib->bitsPerPixel == 32) out[3] = in[x] >> 24;
    }
  }
}

// Keeps the top left part common to both sizes; growth adds transparent pixels, since cairo clears
// a new image. The caller holds the surface's mutex, and row pointers taken before a change of
// size are invalid after it.
void Surface::ResizeLocked(int newWidth, int newHeight) {
  newWidth = std::clamp(newWidth, 0, kMaxImageSide);
  newHeight = std::clamp(newHeight, 0, kMaxImageSide);
  // An unchanged size is the usual case when a context is made again, and returning here saves a
  // new image and a full copy.
  if (newWidth == width && newHeight == height) return;
  cairo_surface_t* next = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, newWidth, newHeight);
  cairo_surface_flush(image);
  cairo_surface_flush(next);
  const int rows = std::min(height, newHeight);
  const int columns = std::min(width, newWidth);
  for (int y = 0; y < rows; ++y)
    std::memcpy(cairo_image_surface_get_data(next) + static_cast<size_t>(y) * cairo_image_surface_get_stride(next),
                Row(y), static_cast<size_t>(columns) * 4);
  cairo_surface_mark_dirty(next);
  cairo_surface_destroy(image);
  image = next;
  width = newWidth;
  height = newHeight;
}

HGDIOBJ AddObject(std::shared_ptr<Object> object) {
  Table& table = Objects();
  std::lock_guard<std::mutex> lock(table.mutex);
  return AddLocked(table, std::move(object));
}

// Counts contexts too, as they live in the same table; stock objects, system colour brushes and
// the default bitmap are left out.
size_t GdiObjectCount() {
  Table& table = Objects();
  std::lock_guard<std::mutex> lock(table.mutex);
  return static_cast<size_t>(std::count_if(table.objects.begin(), table.objects.end(),
                                           [](const auto& entry) { return !entry.second->permanent; }));
}

std::shared_ptr<Object> FindObject(HGDIOBJ handle) {
  if (!handle) return nullptr;
  Table& table = Objects();
  std::lock_guard<std::mutex> lock(table.mutex);
  return FindLocked(table, handle);
}

// A handle of another kind, such as a pen's, fails like an unknown one. The table's mutex is taken
// inside, so callers must not hold it.
std::shared_ptr<DeviceContext> FindDC(HDC hdc) {
  auto dc = std::dynamic_pointer_cast<DeviceContext>(FindObject(hdc));
  if (!dc) SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

std::shared_ptr<Brush> BrushOf(HBRUSH brush) {
  const auto value = reinterpret_cast<uintptr_t>(brush);
  // A brush handle may also be a system colour index plus 1: the value 6 means sysBrushes[5]. Real
  // handles start at 0x100000, so the two ranges cannot meet.
  if (value >= 1 && value <= static_cast<uintptr_t>(kSysColorCount)) {
    Table& table = Objects();
    std::lock_guard<std::mutex> lock(table.mutex);
    return std::static_pointer_cast<Brush>(FindLocked(table, table.sysBrushes[value - 1]));
  }
  return std::dynamic_pointer_cast<Brush>(FindObject(brush));
}

std::shared_ptr<Pen> PenOf(HGDIOBJ pen) { return std::dynamic_pointer_cast<Pen>(FindObject(pen)); }

LOGFONTW FontOf(const DeviceContext& dc) {
  // The handle is looked up afresh on each call, and the system font stands in when it does not
  // name a font.
  if (auto font = std::dynamic_pointer_cast<Font>(FindObject(dc.state.font))) return font->logfont;
  return StockLogFont(SYSTEM_FONT);
}

LOGFONTW StockLogFont(int index) {
  LOGFONTW font{};
  const FontMapping& mapping = index == DEFAULT_GUI_FONT ? kGuiFont : kSystemFont;
  // As Windows describes them: the GUI font by its character height, the system font by its cell.
  font.lfHeight = index == DEFAULT_GUI_FONT ? -mapping.pixels : 16;
  font.lfWeight = mapping.bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  // The structure was zeroed and at most LF_FACESIZE - 1 characters are copied, so the name stays
  // terminated even when it is cut.
  std::wcsncpy(font.lfFaceName, mapping.face, LF_FACESIZE - 1);
  return font;
}

// Finds the window's ancestors, makes sure the top-level window has an image of the right size,
// and works out which part of that image the window may draw on. The region is built in image
// coordinates and moved to the context's own only at the end.
HDC MakeWindowDC(HWND hwnd, bool client, const RectList* clip, bool paint) {
  auto dc = std::make_shared<DeviceContext>(DeviceContext::Kind::Window);
  dc->hwnd = hwnd;
  dc->paint = paint;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    WindowManager& manager = WindowManager::Instance();
    std::vector<std::shared_ptr<WindowObject>> chain;
    // The limit of 1000 ends the walk if the parent links form a loop. The last window then still
    // has a parent, which the check below rejects.
    for (auto window = manager.FindLocked(hwnd); window && chain.size() < 1000;
         window = window->parent ? manager.FindLocked(window->parent) : nullptr)
      chain.push_back(window);
    if (!hwnd || chain.empty() || chain.front()->threadId == 0 || chain.back()->parent) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    WindowObject& top = *chain.back();
    const int width = static_cast<int>(std::clamp<int64_t>(int64_t{top.windowRect.right} - top.windowRect.left, 0, kMaxImageSide));
    const int height = static_cast<int>(std::clamp<int64_t>(int64_t{top.windowRect.bottom} - top.windowRect.top, 0, kMaxImageSide));
    if (!top.backing) {
      // The image is created when the first context of the window tree is asked for; child windows
      // draw into their top-level window's image.
      top.backing = std::make_shared<Surface>(width, height);
      top.backing->window = true;
    } else {
      // The surface's mutex is taken inside the manager's lock. Taking them the other way round
      // elsewhere could deadlock.
      std::lock_guard<std::mutex> surfaceLock(top.backing->mutex);
      top.backing->ResizeLocked(width, height);
    }
    dc->surface = top.backing;

    const Placement self = PlaceLocked(chain, 0);
    const RECT area = client ? self.client : self.window;
    RectList region(area);
    HWND locked = win32::LockedUpdateWindowLocked();
    bool shown = true;
    // One hidden window, or one locked against updates, anywhere up the chain empties the region.
    // The context is still created, and drawing on it shows nothing.
    for (const auto& window : chain) {
      if (!(window->style & WS_VISIBLE)) shown = false;
      if (locked && window->hwnd == locked) shown = false;
    }
    if (!shown) region.Clear();
    // Each ancestor's client area cuts the region, so a child reaching over its parent's edge is
    // clipped there. A top-level window has no ancestors and keeps its full area.
    for (size_t i = 1; i < chain.size(); ++i) region.Intersect(PlaceLocked(chain, i).client);
    const WindowObject& window = *chain.front();
    // A window DC's clipping is the whole window, children included (what a ghost bar or a
    // tracking frame drawn over them needs); client DCs leave WS_CLIPCHILDREN's children out.
    if (client && (window.style & WS_CLIPCHILDREN)) {
      for (HWND hwndChild : window.children) {
        auto child = manager.FindLocked(hwndChild);
        if (child && (child->style & WS_VISIBLE))
          region.Subtract(OffsetCopy(child->windowRect, POINT{self.client.left, self.client.top}));
      }
    }
    // Siblings above clip a window with WS_CLIPSIBLINGS, and so its parents with that style.
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
      const WindowObject& each = *chain[i];
      if (!(each.style & WS_CLIPSIBLINGS)) continue;
      const Placement parent = PlaceLocked(chain, i + 1);
      for (HWND sibling : chain[i + 1]->children) {
        // The children are listed from the top down, so those met before the window itself lie
        // above it and the rest cannot cover it.
        if (sibling == each.hwnd) break;
        auto other = manager.FindLocked(sibling);
        if (other && (other->style & WS_VISIBLE))
          region.Subtract(OffsetCopy(other->windowRect, POINT{parent.client.left, parent.client.top}));
      }
    }
    dc->origin = POINT{area.left, area.top};
    // Moves the region so that the area's corner is (0, 0). This has to come before the next step,
    // because the caller's clip is given in those coordinates.
    region.Offset(RectList::Negated(area.left), RectList::Negated(area.top));
    if (clip) region.Intersect(*clip);
    dc->visible = std::move(region);
  }
  // The manager's lock has been released by now, so it is not held while AddDC takes the table's
  // mutex.
  return AddDC(std::move(dc));
}

// Follows the same chain as MakeWindowDC but creates and resizes nothing, so true can come with a
// null surface when the window tree has not been drawn on yet.
bool WindowArea(HWND hwnd, std::shared_ptr<Surface>& surface, RECT& area) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  WindowManager& manager = WindowManager::Instance();
  std::vector<std::shared_ptr<WindowObject>> chain;
  for (auto window = manager.FindLocked(hwnd); window && chain.size() < 1000;
       window = window->parent ? manager.FindLocked(window->parent) : nullptr)
    chain.push_back(window);
  if (!hwnd || chain.empty() || chain.front()->threadId == 0 || chain.back()->parent) return false;
  surface = chain.back()->backing;
  area = PlaceLocked(chain, 0).window;
  return true;
}

// Works on a copy of the visible region. A state without a clip does not narrow it, whereas an
// empty clip leaves nothing.
RectList EffectiveClip(const DeviceContext& dc) {
  RectList clip = dc.visible;
  if (dc.state.clip) clip.Intersect(*dc.state.clip);
  return clip;
}

}  // namespace platform::ui::gdi

using platform::ui::gdi::DeviceContext;
using platform::ui::gdi::FindDC;
using platform::ui::gdi::RectList;

// Null and the desktop window give a screen context, which is not tied to a window's image.
HDC GetDC(HWND hWnd) {
  if (!hWnd || hWnd == GetDesktopWindow()) return platform::ui::gdi::AddDC(std::make_shared<DeviceContext>(DeviceContext::Kind::Screen));
  return platform::ui::gdi::MakeWindowDC(hWnd, true, nullptr, false);
}

HDC GetWindowDC(HWND hWnd) {
  if (!hWnd || hWnd == GetDesktopWindow()) return GetDC(nullptr);
  return platform::ui::gdi::MakeWindowDC(hWnd, false, nullptr, false);
}

// The window argument is not looked at. Memory contexts and those made for painting are refused
// with 0 and stay in the table.
int ReleaseDC(HWND, HDC hdc) {
  return platform::ui::gdi::RemoveDC(hdc, [](const DeviceContext& dc) {
           return dc.kind != DeviceContext::Kind::Memory && !dc.paint;
         })
             ? 1
             : 0;
}

HDC CreateCompatibleDC(HDC) {
  return platform::ui::gdi::AddDC(std::make_shared<DeviceContext>(DeviceContext::Kind::Memory));
}

BOOL DeleteDC(HDC hdc) {
  // Unlike ReleaseDC this also takes memory contexts; a context made for painting is refused here
  // too.
  return platform::ui::gdi::RemoveDC(hdc, [](const DeviceContext& dc) { return !dc.paint; }) ? TRUE : FALSE;
}

// Answers the new depth, counted from 1, which RestoreDC accepts as its level. FindDC comes before
// the lock because it takes the same mutex, which is not recursive.
int SaveDC(HDC hdc) {
  auto dc = FindDC(hdc);
  if (!dc) return 0;
  auto& table = platform::ui::gdi::Objects();
  std::lock_guard<std::mutex> lock(table.mutex);
  dc->saved.push_back(dc->state);
  platform::ui::gdi::HoldStateLocked(table, dc->state, 1);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int savedDC) {
  auto dc = FindDC(hdc);
  if (!dc) return FALSE;
  const int count = static_cast<int>(dc->saved.size());
  // A negative number counts back from the latest save: with three saved, -1 gives 3 + 1 - 1 = 3
  // and -3 gives 1. A positive one is the level itself.
  const int level = savedDC < 0 ? count + 1 + savedDC : savedDC;
  if (savedDC == 0 || level < 1 || level > count) return FALSE;
  auto& table = platform::ui::gdi::Objects();
  std::lock_guard<std::mutex> lock(table.mutex);
  platform::ui::gdi::HoldStateLocked(table, dc->state, -1);
  // Releases the levels above the wanted one. With three saved and level 2, saved[2] is released
  // here, while the hold of saved[1] passes to the current state and so is not touched.
  for (int i = count - 1; i >= level; --i) platform::ui::gdi::HoldStateLocked(table, dc->saved[i], -1);
  dc->state = dc->saved[level - 1];
  // The restored level is removed as well, so it cannot be restored twice.
  dc->saved.resize(level - 1);
  return TRUE;
}

// The answers do not depend on the context, which is not even checked; an index not listed gives
// 0.
int GetDeviceCaps(HDC, int index) {
  switch (index) {
    case HORZRES: return 1024;
    case VERTRES: return 768;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}

namespace {

int RegionKind(const RectList& region) {
  if (region.IsEmpty()) return NULLREGION;
  return region.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Adds in 64 bits and cuts to plus or minus 2^30, the same limits as the unrestricted clip in
// OwnClip, so a far-off viewport cannot wrap a coordinate round.
LONG Device(int64_t logical, LONG viewport) {
  return static_cast<LONG>(std::clamp<int64_t>(logical + viewport, -(int64_t{1} << 30), int64_t{1} << 30));
}

// Corners may come in either order: left 50 and right 10 with a viewport x of 5 give 15 to 55.
RECT DeviceRect(const DeviceContext& dc, int left, int top, int right, int bottom) {
  return RECT{Device(std::min(left, right), dc.state.viewport.x), Device(std::min(top, bottom), dc.state.viewport.y),
              Device(std::max(left, right), dc.state.viewport.x), Device(std::max(top, bottom), dc.state.viewport.y)};
}

// The caller's clipping as it stands: without one of its own, all of the device.
RectList& OwnClip(DeviceContext& dc) {
  // Subtracting needs a region to start from, so an absent clip is first replaced by one that
  // covers the whole device range.
  if (!dc.state.clip) dc.state.clip = RectList(RECT{-0x40000000, -0x40000000, 0x40000000, 0x40000000});
  return *dc.state.clip;
}

}  // namespace

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = FindDC(hdc);
  if (!dc) return ERROR;
  // The rectangle is turned into device coordinates now, so moving the viewport later does not
  // move the clip. The answer describes the clip combined with the visible region, not the
  // caller's clip alone.
  OwnClip(*dc).Intersect(DeviceRect(*dc, left, top, right, bottom));
  return RegionKind(platform::ui::gdi::EffectiveClip(*dc));
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = FindDC(hdc);
  if (!dc) return ERROR;
  OwnClip(*dc).Subtract(DeviceRect(*dc, left, top, right, bottom));
  return RegionKind(platform::ui::gdi::EffectiveClip(*dc));
}

int GetClipBox(HDC hdc, LPRECT rect) {
  auto dc = FindDC(hdc);
  if (!dc || !rect) return ERROR;
  const RectList clip = platform::ui::gdi::EffectiveClip(*dc);
  *rect = clip.Bounds();
  // The bounds are in device coordinates and are taken back to the caller's by removing the
  // viewport origin; an empty box is left as it is.
  if (!clip.IsEmpty()) OffsetRect(rect, RectList::Negated(dc->state.viewport.x), RectList::Negated(dc->state.viewport.y));
  return RegionKind(clip);
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  auto dc = FindDC(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->state.viewport;
  dc->state.viewport = POINT{x, y};
  return TRUE;
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  auto dc = FindDC(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->state.viewport;
  // Wraps on overflow instead of running into undefined signed arithmetic.
  dc->state.viewport.x = platform::win32::AddWrapping(dc->state.viewport.x, dx);
  dc->state.viewport.y = platform::win32::AddWrapping(dc->state.viewport.y, dy);
  return TRUE;
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin) {
  auto dc = FindDC(hdc);
  if (!dc || !origin) return FALSE;
  *origin = dc->state.viewport;
  return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  // The top byte of a COLORREF is dropped, so a colour keeps just its blue, green and red.
  return reinterpret_cast<HBRUSH>(platform::ui::gdi::AddObject(platform::ui::gdi::MakeBrush(color & 0xFFFFFFu)));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto source = std::dynamic_pointer_cast<platform::ui::gdi::Bitmap>(platform::ui::gdi::FindObject(bitmap));
  if (!source) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The pixels are copied at creation, so later drawing on the bitmap, or deleting it, does not
  // change the brush.
  const platform::ui::Capture pixels = platform::ui::CaptureBitmap(bitmap);
  if (pixels.width <= 0 || pixels.height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto brush = platform::ui::gdi::MakeBrush(0);
  brush->patterned = true;
  brush->monochrome = source->bitsPerPixel == 1;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) brush->pattern[y * 8 + x] = pixels.Pixel(x % pixels.width, y % pixels.height) & 0xFFFFFFu;
  return reinterpret_cast<HBRUSH>(platform::ui::gdi::AddObject(brush));
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= platform::ui::kSysColorCount) return nullptr;
  return reinterpret_cast<HBRUSH>(platform::ui::gdi::Objects().sysBrushes[index]);
}

HGDIOBJ GetStockObject(int index) {
  // Indexes within the range that have no stock object also answer null, as their slots were not
  // filled.
  if (index < 0 || index > DEFAULT_GUI_FONT) return nullptr;
  return platform::ui::gdi::Objects().stock[index];
}

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return reinterpret_cast<HPEN>(platform::ui::gdi::AddObject(platform::ui::gdi::MakePen(style, width, color & 0xFFFFFFu)));
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  // Zero sizes are accepted, and sides above 4096 are cut by the Surface constructor instead of
  // failing.
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto bitmap = std::make_shared<platform::ui::gdi::Bitmap>();
  bitmap->surface = std::make_shared<platform::ui::gdi::Surface>(width, height);
  return reinterpret_cast<HBITMAP>(platform::ui::gdi::AddObject(std::move(bitmap)));
}

// Everything happens under one hold of the table's mutex, so the lookups use FindLocked; FindDC
// would try to take it again. The object's type decides which slot of the context is exchanged.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  auto& table = platform::ui::gdi::Objects();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto dc = std::dynamic_pointer_cast<DeviceContext>(platform::ui::gdi::FindLocked(table, hdc));
  auto selected = platform::ui::gdi::FindLocked(table, object);
  if (!dc || !selected) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ previous = nullptr;
  switch (selected->type) {
    case OBJ_PEN:
      previous = dc->state.pen;
      dc->state.pen = object;
      break;
    case OBJ_BRUSH:
      previous = dc->state.brush;
      dc->state.brush = object;
      break;
    case OBJ_FONT:
      previous = dc->state.font;
      dc->state.font = object;
      break;
    case OBJ_BITMAP: {
      auto bitmap = std::static_pointer_cast<platform::ui::gdi::Bitmap>(selected);
      // Bitmaps go into memory contexts only. This refusal and the one for a bitmap in use
      // elsewhere answer null without setting the last error.
      if (dc->kind != DeviceContext::Kind::Memory) return nullptr;
      // Returns before the counting at the end, as nothing changes hands.
      if (object == dc->bitmap) return object;
      // A bitmap is selected into one memory context at a time (the default one into any).
      if (!bitmap->permanent && bitmap->selectedIn && bitmap->selectedIn != hdc) return nullptr;
      previous = dc->bitmap;
      if (auto old = std::dynamic_pointer_cast<platform::ui::gdi::Bitmap>(platform::ui::gdi::FindLocked(table, previous)))
        if (old->selectedIn == hdc) old->selectedIn = nullptr;
      // The default bitmap gets no owner because many contexts have it selected at once.
      if (!bitmap->permanent) bitmap->selectedIn = hdc;
      dc->bitmap = object;
      dc->surface = bitmap->surface;
      // The visible region follows the new bitmap's size, while a clip set by the caller stays in
      // the state and still applies.
      dc->visible = RectList(RECT{0, 0, bitmap->surface->width, bitmap->surface->height});
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  // The new object gains a hold and the previous one loses its own, so choosing the pen that is
  // already selected leaves its count unchanged.
  selected->selections += 1;
  platform::ui::gdi::HoldLocked(table, previous, -1);
  return previous;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  auto dc = FindDC(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->state.pen;
    case OBJ_BRUSH: return dc->state.brush;
    case OBJ_FONT: return dc->state.font;
    case OBJ_BITMAP: return dc->bitmap;
    default: return nullptr;
  }
}

BOOL DeleteObject(HGDIOBJ object) {
  auto& table = platform::ui::gdi::Objects();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = platform::ui::gdi::FindLocked(table, object);
  // Contexts have to go through RemoveDC, which also gives back the objects they hold.
  if (!found || found->type == OBJ_DC || found->type == OBJ_MEMDC) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (found->permanent) return TRUE;
  // An object that is selected, or sits in a saved state, cannot be deleted: a pen saved by SaveDC
  // blocks this until the level is restored or the context removed.
  if (found->selections > 0) return FALSE;
  // Only the table's reference goes; code that already fetched the object can finish using it.
  table.objects.erase(reinterpret_cast<uintptr_t>(object));
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ object) {
  auto found = platform::ui::gdi::FindObject(object);
  if (!found) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return found->type;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  auto dc = FindDC(hdc);
  if (!dc) return CLR_INVALID;
  // Stores the new colour and answers the old one. With the top byte masked off, a stored colour
  // cannot be mistaken for CLR_INVALID.
  return std::exchange(dc->state.bkColor, color & 0xFFFFFFu);
}

COLORREF GetBkColor(HDC hdc) {
  auto dc = FindDC(hdc);
  return dc ? dc->state.bkColor : CLR_INVALID;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  auto dc = FindDC(hdc);
  if (!dc) return CLR_INVALID;
  return std::exchange(dc->state.textColor, color & 0xFFFFFFu);
}

COLORREF GetTextColor(HDC hdc) {
  auto dc = FindDC(hdc);
  return dc ? dc->state.textColor : CLR_INVALID;
}

int SetBkMode(HDC hdc, int mode) {
  auto dc = FindDC(hdc);
  // 0 stands for failure; an unknown mode leaves the current one in place.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(dc->state.bkMode, mode);
}

int GetBkMode(HDC hdc) {
  auto dc = FindDC(hdc);
  return dc ? dc->state.bkMode : 0;
}
