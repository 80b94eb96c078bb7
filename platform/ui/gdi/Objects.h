// GDI objects, device contexts and backing images (internal).
//
// Lock order: the wait engine's lock, then an image's mutex; drawing holds only the image's.
// The handle table has a mutex of its own, never held while another is taken.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/gdi/Text.h"
#include "platform/win32/RectList.h"

namespace platform::ui::gdi {

using win32::RectList;

// An image: a top-level window's backing image or a bitmap.
struct Surface {
  Surface(int width, int height);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  std::mutex mutex;
  cairo_surface_t* image = nullptr;
  int width = 0;
  int height = 0;
  bool window = false;       // a window's backing image: drawing adds damage
  std::vector<RECT> damage;  // mutex

  // A DIB section's bits as its owner sees them (CreateDIBSection's ppvBits), in the section's
  // own layout: they are read into the image before each use of the image and written back after
  // each drawing, so writes on either side show on the other, as Windows shares one memory.
  struct Dib {
    std::vector<uint8_t> bits;  // never resized: the owner holds a pointer into it
    int bitsPerPixel = 32;      // 24 or 32
    bool topDown = false;
    size_t stride = 0;          // bytes per row, a multiple of 4
  };
  std::unique_ptr<Dib> dib;  // set once at creation
  // Locked: the bits into the image, and back.
  void PullLocked();
  void PushLocked();

  // Locked: a new image of another size keeps what fits of the old one.
  void ResizeLocked(int newWidth, int newHeight);
  uint32_t* Row(int y) { return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image) +
                                                           static_cast<size_t>(y) * cairo_image_surface_get_stride(image)); }
};

struct Object {
  explicit Object(DWORD type) : type(type) {}
  virtual ~Object() = default;
  DWORD type;
  bool permanent = false;  // stock objects and system colour brushes
  int selections = 0;      // table mutex: how many contexts (or saved states) hold it
};

struct Pen : Object {
  Pen() : Object(OBJ_PEN) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct Brush : Object {
  Brush() : Object(OBJ_BRUSH) {}
  bool null = false;
  COLORREF color = 0;
  // A pattern brush (CreatePatternBrush): 8 x 8 pixels, row by row. A monochrome one paints its
  // white pixels in the DC's background colour and its black ones in the text colour.
  bool patterned = false;
  bool monochrome = false;
  COLORREF pattern[64] = {};
};

struct Font : Object {
  Font() : Object(OBJ_FONT) {}
  LOGFONTW logfont{};
};

struct DeviceContext;

// The pixels of an icon or of one image of an image list.
struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> color;  // 0xAARRGGBB, top-down; the alpha counts only with alpha set
  std::vector<uint8_t> mask;    // 1: transparent (the AND mask)
  bool alpha = false;           // drawn by its alpha channel, not by the mask
};
// Nearest-pixel scaling of an icon image.
IconImage ScaleIcon(const IconImage& image, int width, int height);
// Draws an icon image into a context at a logical rectangle (DI_* flags).
void DrawIconImage(DeviceContext& dc, int x, int y, int width, int height, const IconImage& image, UINT flags);
// The icon behind a handle; null for what is not an icon.
std::shared_ptr<const IconImage> FindIcon(HICON icon);
HICON AddIcon(IconImage image);
size_t IconCount();
// Image lists: the count of live ones (each holds an image and a mask bitmap, as on Windows).
size_t ImageListCount();
size_t GdiObjectCount();

// A new bitmap of the pixels (null: cleared); dibBits 24 or 32 makes it a DIB section of that
// layout, 0 a plain one; reportedBits (when not 0) is the depth GetObject answers.
HBITMAP NewBitmap(int width, int height, const std::vector<uint32_t>* pixels, int dibBits, bool topDown,
                  int reportedBits = 0);
// A bitmap's pixels; dibWithAlpha: a 32-bit DIB section with an alpha other than 0.
bool BitmapPixels(HBITMAP bitmap, int& width, int& height, std::vector<uint32_t>& pixels, bool* dibWithAlpha);
// GetObjectW of a bitmap; -1 when the object is not one.
int BitmapObject(HGDIOBJ object, int size, LPVOID buffer);

struct Bitmap : Object {
  Bitmap() : Object(OBJ_BITMAP) {}
  std::shared_ptr<Surface> surface;
  int bitsPerPixel = 32;  // what GetObject answers (1 for a monochrome CreateBitmap)
  HDC selectedIn = nullptr;  // table mutex
};

// What SaveDC keeps.
struct DcState {
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
  POINT position{0, 0};
  POINT viewport{0, 0};
  std::optional<RectList> clip;  // device coordinates; none: no clipping of the caller's own
  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF textColor = RGB(0, 0, 0);
  int bkMode = OPAQUE;
  int stretchMode = BLACKONWHITE;
  POINT brushOrigin{0, 0};
};

struct DeviceContext : Object {
  enum class Kind { Window, Memory, Screen };
  explicit DeviceContext(Kind kind) : Object(kind == Kind::Memory ? OBJ_MEMDC : OBJ_DC), kind(kind) {}
  Kind kind;
  HWND hwnd = nullptr;        // a window's context
  bool paint = false;         // BeginPaint's
  std::shared_ptr<Surface> surface;
  POINT origin{0, 0};         // where device (0, 0) lies in the image
  RectList visible;           // device coordinates: what the window lets it draw on
  HGDIOBJ bitmap = nullptr;   // a memory context's selected bitmap
  DcState state;
  std::vector<DcState> saved;
};

// The handle table.
HGDIOBJ AddObject(std::shared_ptr<Object> object);
std::shared_ptr<Object> FindObject(HGDIOBJ handle);
std::shared_ptr<DeviceContext> FindDC(HDC hdc);
// A brush handle or a COLOR_* index plus 1; null when it is neither.
std::shared_ptr<Brush> BrushOf(HBRUSH brush);
std::shared_ptr<Pen> PenOf(HGDIOBJ pen);
// The font selected into a context.
LOGFONTW FontOf(const DeviceContext& dc);
// The logical font of a stock font (SYSTEM_FONT, DEFAULT_GUI_FONT).
LOGFONTW StockLogFont(int index);

// Adds a new context to the table with the default objects selected.
HDC AddDC(std::shared_ptr<DeviceContext> dc);
// Removes a context when allowed says so, letting go of what it holds.
bool RemoveDC(HDC hdc, const std::function<bool(const DeviceContext&)>& allowed);
// A window's context (client: the client area, else the whole window); clip narrows it further
// (device coordinates). Answers null when the window is not there.
HDC MakeWindowDC(HWND hwnd, bool client, const RectList* clip, bool paint);
// Runs a drawing on a Cairo context of the context's image whose space is the context's device
// coordinates, clipped to the touched device rectangle and the context's clipping (with the
// image's mutex held); adds the damage.
void DrawWithCairo(DeviceContext& dc, const RECT& touched, const std::function<void(cairo_t*)>& draw);
// A block of pixels read from a context; have marks those that lay inside its image.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> values;  // 0xAARRGGBB, row by row
  std::vector<uint8_t> have;
};
// The pixels under a logical rectangle of a context (its clipping does not apply, as for a blit's
// source).
Pixels ReadPixels(DeviceContext& dc, int x, int y, int width, int height);
// Combines a block into a context at a logical point, within its clipping; pixels without have
// are left alone.
void WritePixels(DeviceContext& dc, int x, int y, const Pixels& pixels,
                 const std::function<uint32_t(uint32_t dest, uint32_t src, size_t at)>& combine);

// The effective clipping of a context in device coordinates.
RectList EffectiveClip(const DeviceContext& dc);

// The image a window draws into and the window's rectangle in it; false when there is no such
// window (the image is null before anything was drawn).
bool WindowArea(HWND hwnd, std::shared_ptr<Surface>& surface, RECT& area);

// DefWindowProc's painting messages.
void DefaultNcPaint(HWND hwnd);
LRESULT DefaultEraseBackground(HWND hwnd, HDC hdc);
void DefaultPrint(HWND hwnd, HDC hdc, LPARAM flags);

// The frame of a window as DefWindowProc draws it, into a context whose origin is the window's
// corner.
void DrawFrame(HDC hdc, HWND hwnd);

// Colours as the image holds them.
inline uint32_t Opaque(COLORREF color) {
  return 0xFF000000u | (uint32_t{GetRValue(color)} << 16) | (uint32_t{GetGValue(color)} << 8) | GetBValue(color);
}
inline COLORREF FromPixel(uint32_t pixel) {
  return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

}  // namespace platform::ui::gdi
