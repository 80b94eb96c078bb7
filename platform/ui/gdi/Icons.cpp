// Icons: a table of their own (they are not GDI objects), drawing and the stock icons.
#include "platform/ui/gdi/Icons.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "platform/ui/Screen.h"
#include "platform/ui/gdi/Objects.h"
#include "platform/win32/WinError.h"

namespace platform::ui::gdi {

namespace {

// Keeps icons in a process-wide table by handle and draws them into device contexts. An icon
// enters through AddIcon, whether made from bitmaps, drawn as a stock icon or copied out of an
// image list, and does not change afterwards. FindIcon hands out shared ownership, so drawing
// needs no table lock and may go on while another thread destroys the handle. Drawing scales
// first, then combines each pixel with the destination by alpha or through the mask. The table's
// mutex is not recursive: code that holds it must not call FindIcon, AddIcon or IconCount.
struct IconTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<const IconImage>> icons;
  std::unordered_map<uintptr_t, bool> shared;  // stock icons: never destroyed
  uintptr_t next = 0x40000000;  // apart from the GDI handles
};

IconTable& Icons() {
  static IconTable* table = new IconTable;  // kept until exit: icons may be destroyed late
  return *table;
}

// Mixes each channel by the source's alpha, which must not be premultiplied; adding 127 rounds to
// the nearest value. With source 200, destination 100 and alpha 128: (200 * 128 + 100 * 127 + 127)
// / 255 = 150. Alpha 0 gives the destination back, 255 the source, and the result is always
// opaque.
uint32_t Blend(uint32_t dest, uint32_t src) {
  const uint32_t a = src >> 24;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t s = (src >> shift) & 0xFF, d = (dest >> shift) & 0xFF;
    out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

// The stock icons, drawn here: a disc of a colour with a light centre mark, 32 x 32.
IconImage StockIcon(uintptr_t id) {
  COLORREF color;
  switch (id) {
    case 32512: color = RGB(0, 120, 215); break;   // application
    case 32513: color = RGB(200, 30, 30); break;   // error
    case 32514: color = RGB(30, 90, 200); break;   // question
    case 32515: color = RGB(235, 180, 0); break;   // warning
    case 32516: color = RGB(20, 110, 220); break;  // information
    // The empty image has width 0, which LoadIconW takes as "no such icon".
    default: return {};
  }
  IconImage image;
  image.width = image.height = 32;
  image.alpha = true;
  image.color.assign(32 * 32, 0);
  // Starts fully transparent (colour 0, mask 1); the loop then makes only the disc's pixels
  // opaque, so alpha and mask agree.
  image.mask.assign(32 * 32, 1);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // 15.5 is the middle of pixels 0 to 31, which keeps the disc symmetric.
      const double d = std::hypot(x - 15.5, y - 15.5);
      const size_t at = static_cast<size_t>(y) * 32 + x;
      if (d > 14.5) continue;
      // Columns 14 to 17 in rows 8 to 24; leaving out rows 19 and 20 parts the stem (8 to 18) from
      // the dot (21 to 24).
      const bool mark = std::abs(x - 15.5) < 2.5 && y >= 8 && y <= 24 && y != 20 && y != 19;
      image.color[at] = mark ? 0xFFFFFFFFu : Opaque(color);
      image.mask[at] = 0;
    }
  return image;
}

}  // namespace

// Takes the nearest source pixel without mixing neighbours, so mask values stay 0 or 1 and match
// their colours. Width and height must be positive, and the source must not be empty.
IconImage ScaleIcon(const IconImage& image, int width, int height) {
  if (width == image.width && height == image.height) return image;
  IconImage out;
  out.width = width;
  out.height = height;
  out.alpha = image.alpha;
  out.color.resize(static_cast<size_t>(width) * height);
  out.mask.resize(out.color.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Samples at the centre of the target pixel. From 32 to 16 pixels, x = 0 reads column 1 and
      // x = 15 reads column 31; from 16 to 32, x = 0 and 1 both read column 0. The result stays
      // below the source's width, and 64-bit arithmetic keeps the product from overflowing.
      const int sx = static_cast<int>((int64_t{x} * 2 + 1) * image.width / (int64_t{width} * 2));
      const int sy = static_cast<int>((int64_t{y} * 2 + 1) * image.height / (int64_t{height} * 2));
      const size_t from = static_cast<size_t>(sy) * image.width + sx, to = static_cast<size_t>(y) * width + x;
      out.color[to] = image.color[from];
      out.mask[to] = image.mask[from];
    }
  return out;
}

void DrawIconImage(DeviceContext& dc, int x, int y, int width, int height, const IconImage& source, UINT flags) {
  if (width <= 0 || height <= 0 || source.width <= 0 || !(flags & DI_NORMAL)) return;
  // The cap bounds the memory a huge requested size would take; a larger request is drawn at 4096
  // pixels.
  const IconImage image = ScaleIcon(source, std::min(width, 4096), std::min(height, 4096));
  Pixels pixels;
  pixels.width = image.width;
  pixels.height = image.height;
  pixels.values = image.color;
  pixels.have.assign(pixels.values.size(), 1);
  const bool useMask = flags & DI_MASK, useImage = flags & DI_IMAGE;
  WritePixels(dc, x, y, pixels, [&](uint32_t dest, uint32_t src, size_t at) {
    // With alpha the stored mask is not consulted: DI_NORMAL blends, DI_IMAGE alone copies the
    // colours as opaque. DI_MASK alone falls through to the mask below.
    if (image.alpha && useImage) return useMask ? Blend(dest, src) : (src | 0xFF000000u);
    // Through the mask: AND with the mask, then XOR with the colour image.
    uint32_t out = dest;
    // An opaque pixel (mask 0) clears the destination, so the XOR then yields the icon's own
    // colour. Where the mask is 1 the destination stays: black leaves it unchanged, while white
    // inverts it.
    if (useMask && !image.mask[at]) out = 0;
    if (useImage) out = useMask ? (out ^ (src & 0xFFFFFFu)) : src;
    return out | 0xFF000000u;
  });
}

// The shared pointer keeps the image alive after the lock is gone, even if the icon is destroyed
// meanwhile.
std::shared_ptr<const IconImage> FindIcon(HICON icon) {
  IconTable& table = Icons();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.icons.find(reinterpret_cast<uintptr_t>(icon));
  return it == table.icons.end() ? nullptr : it->second;
}

HICON AddIcon(IconImage image) {
  IconTable& table = Icons();
  std::lock_guard<std::mutex> lock(table.mutex);
  const uintptr_t value = table.next;
  // The counter only rises, so the handle of a destroyed icon is not given to a later one.
  table.next += 4;
  table.icons[value] = std::make_shared<const IconImage>(std::move(image));
  return reinterpret_cast<HICON>(value);
}

size_t IconCount() {
  IconTable& table = Icons();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.icons.size();
}

}  // namespace platform::ui::gdi

using platform::ui::gdi::IconImage;

HICON CreateIconIndirect(PICONINFO info) {
  using namespace platform::ui::gdi;
  if (!info || !info->hbmMask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int mw = 0, mh = 0;
  std::vector<uint32_t> maskPixels;
  if (!BitmapPixels(info->hbmMask, mw, mh, maskPixels, nullptr)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  IconImage image;
  int cw = 0, ch = 0;
  std::vector<uint32_t> colorPixels;
  bool alpha = false;
  if (info->hbmColor) {
    if (!BitmapPixels(info->hbmColor, cw, ch, colorPixels, &alpha)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  } else {
    // A monochrome icon: the AND mask above, the XOR image below.
    cw = mw;
    // A 32 x 64 mask gives a 32 x 32 icon: pixels 0 to 1023 are the AND mask, 1024 to 2047 the XOR
    // image. With an odd height the last row is dropped.
    ch = mh / 2;
    colorPixels.assign(maskPixels.begin() + static_cast<ptrdiff_t>(cw) * ch, maskPixels.begin() + static_cast<ptrdiff_t>(cw) * ch * 2);
    // Only after the lower half has been copied out, since this cuts it off.
    maskPixels.resize(static_cast<size_t>(cw) * ch);
    mh = ch;
  }
  if (cw <= 0 || ch <= 0 || cw > 256 || ch > 256) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  image.width = cw;
  image.height = ch;
  image.alpha = alpha;
  image.color = std::move(colorPixels);
  image.mask.assign(image.color.size(), 0);
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      const size_t at = static_cast<size_t>(y) * cw + x;
      // A set (white) mask pixel is transparent; outside the mask's size the icon is opaque.
      if (x < mw && y < mh) image.mask[at] = (maskPixels[static_cast<size_t>(y) * mw + x] & 0xFFFFFFu) != 0;
      // Without alpha the top byte carries no meaning, so it is set to opaque.
      if (!alpha) image.color[at] |= 0xFF000000u;
    }
  return AddIcon(std::move(image));
}

BOOL GetIconInfo(HICON icon, PICONINFO info) {
  using namespace platform::ui::gdi;
  auto image = FindIcon(icon);
  if (!image || !info) {
    // An unknown icon is reported before a null info.
    SetLastError(image ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::vector<uint32_t> mask(image->mask.size());
  // The reverse of what CreateIconIndirect reads: white for transparent, black for opaque, so the
  // mask survives the round trip.
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = image->mask[i] ? 0xFFFFFFFFu : 0xFF000000u;
  info->fIcon = TRUE;
  // CreateIconIndirect does not read a hotspot, so the centre is answered: 16 for a width of 32.
  info->xHotspot = static_cast<DWORD>(image->width / 2);
  info->yHotspot = static_cast<DWORD>(image->height / 2);
  // An icon with alpha gives a 32-bit section, so that a new icon made of it keeps the alpha.
  info->hbmColor = NewBitmap(image->width, image->height, &image->color, image->alpha ? 32 : 0, true);
  info->hbmMask = NewBitmap(image->width, image->height, &mask, 0, true, 1);
  return TRUE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT flags) {
  using namespace platform::ui::gdi;
  auto dc = FindDC(hdc);
  if (!dc) return FALSE;
  auto image = FindIcon(icon);
  if (!image) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Each dimension is defaulted on its own, so one may be given and the other left 0. A negative
  // size passes through; DrawIconImage then draws nothing and the answer is still TRUE.
  if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : image->width;
  if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : image->height;
  // With neither bit set DrawIconImage would return at once, so this case draws as DI_NORMAL.
  if ((flags & DI_NORMAL) == 0) flags |= DI_NORMAL;
  DrawIconImage(*dc, x, y, cx, cy, *image, flags);
  return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) { return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE); }

BOOL DestroyIcon(HICON icon) {
  auto& table = platform::ui::gdi::Icons();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Must come before the erase: a stock icon answers TRUE but stays, because LoadIconW goes on
  // handing out the same handle.
  if (table.shared.count(reinterpret_cast<uintptr_t>(icon))) return TRUE;
  if (table.icons.erase(reinterpret_cast<uintptr_t>(icon)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  if (!instance) {
    // The stock icons are shared: each load answers the same handle, never destroyed.
    static std::mutex mutex;
    static std::unordered_map<uintptr_t, HICON> loaded;
    const auto id = reinterpret_cast<uintptr_t>(name);
    // A value below 0x10000 is a resource number, not a pointer to a name; a real string finds no
    // stock icon here.
    IconImage image = id < 0x10000 ? platform::ui::gdi::StockIcon(id) : IconImage{};
    if (image.width == 0) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    // Held from lookup to registration, so two threads loading the same icon first cannot create
    // two handles. The order is this mutex, then the table's.
    std::lock_guard<std::mutex> lock(mutex);
    HICON& icon = loaded[id];
    if (!icon) {
      // AddIcon locks the table itself, so it has to finish before tableLock is taken below.
      icon = platform::ui::gdi::AddIcon(std::move(image));
      auto& table = platform::ui::gdi::Icons();
      std::lock_guard<std::mutex> tableLock(table.mutex);
      table.shared[reinterpret_cast<uintptr_t>(icon)] = true;
    }
    return icon;
  }
  return static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
}
