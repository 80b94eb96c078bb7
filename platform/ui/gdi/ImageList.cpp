// Image lists.
#include "platform/ui/gdi/ImageList.h"

#include <mutex>
#include <optional>
#include <utility>
#include <unordered_map>

#include "platform/ui/gdi/Objects.h"
#include "platform/win32/WinError.h"

namespace platform::ui::gdi {

namespace {

// Holds image lists by handle, each a row of equally sized icon images with a mask or alpha per
// pixel. Adding cuts a bitmap into such images or scales an icon to the list's size; drawing
// copies one image out and passes it to DrawIconImage. Nearly every operation goes through
// WithList, which holds the one table lock while it runs. Icons are looked up before that lock is
// taken and created after it is released, so the icon table's lock is not nested inside it.
struct ImageListData {
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  COLORREF background = CLR_NONE;
  std::vector<IconImage> images;
};

struct ListTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<ImageListData>> lists;
  uintptr_t next = 0x50000000;  // apart from the GDI and icon handles
};

ListTable& Lists() {
  static ListTable* table = new ListTable;  // kept until exit
  return *table;
}

// Runs an operation on a list under the table's lock; false for an unknown list.
template <class Op>
bool WithList(HIMAGELIST list, Op op) {
  // The operation runs with the lock held, so it must not call WithList or anything else that
  // locks this table. True means only that the list was found: an operation that returns early on
  // a bad index still answers true, so callers track success in a variable of their own.
  ListTable& table = Lists();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.lists.find(reinterpret_cast<uintptr_t>(list));
  if (it == table.lists.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  op(*it->second);
  return true;
}

// Cuts a bitmap into images of the list's size; each pixel's mask from the mask bitmap or the key.
int AddImages(HIMAGELIST list, HBITMAP image, HBITMAP maskBitmap, std::optional<COLORREF> key) {
  int width = 0, height = 0, mw = 0, mh = 0;
  std::vector<uint32_t> pixels, mask;
  bool alpha = false;
  if (!BitmapPixels(image, width, height, pixels, &alpha)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  // A mask that cannot be read is treated as if none had been given.
  if (maskBitmap && !BitmapPixels(maskBitmap, mw, mh, mask, nullptr)) maskBitmap = nullptr;
  // Stays -1 when the list is unknown or the bitmap is narrower than one image; otherwise it
  // becomes the index of the first image added.
  int first = -1;
  WithList(list, [&](ImageListData& data) {
    if (data.cx <= 0 || width < data.cx) return;
    const bool masked = data.flags & ILC_MASK;
    // Alpha is kept only if the bitmap has it and the list's colour format is ILC_COLOR32.
    const bool keepAlpha = alpha && (data.flags & 0xFE) == ILC_COLOR32;
    first = static_cast<int>(data.images.size());
    // Only full widths count: a bitmap 50 wide with cx 16 gives images at 0, 16 and 32, and its
    // last 2 columns are dropped.
    for (int left = 0; left + data.cx <= width; left += data.cx) {
      IconImage out;
      out.width = data.cx;
      out.height = data.cy;
      out.alpha = keepAlpha;
      // Rows below a bitmap that is too short keep this opaque black; rows beyond cy are not read.
      out.color.assign(static_cast<size_t>(data.cx) * data.cy, 0xFF000000u);
      out.mask.assign(out.color.size(), 0);
      for (int y = 0; y < data.cy && y < height; ++y)
        for (int x = 0; x < data.cx; ++x) {
          const size_t at = static_cast<size_t>(y) * data.cx + x;
          uint32_t p = pixels[static_cast<size_t>(y) * width + left + x];
          bool transparent = false;
          if (key) {
            // The key is a COLORREF, so Opaque first puts it into pixel order; the top byte is
            // left out of the comparison.
            transparent = (p & 0xFFFFFFu) == (Opaque(*key) & 0xFFFFFFu);
            // Black also matters for drawing: the XOR in DrawIconImage then leaves the destination
            // as it was under a masked pixel.
            if (transparent) p = 0xFF000000u;  // as Windows does: keyed pixels turn black
          } else if (maskBitmap && left + x < mw && y < mh) {
            // Pixels outside a smaller mask bitmap stay opaque.
            transparent = (mask[static_cast<size_t>(y) * mw + left + x] & 0xFFFFFFu) != 0;
          }
          if (keepAlpha) transparent = (p >> 24) == 0;
          out.color[at] = keepAlpha ? p : (p | 0xFF000000u);
          // Without ILC_MASK the mask stays 0 throughout, whatever key or mask was passed.
          out.mask[at] = masked && transparent;
        }
      data.images.push_back(std::move(out));
    }
  });
  return first;
}

}  // namespace

size_t ImageListCount() {
  ListTable& table = Lists();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.lists.size();
}

}  // namespace platform::ui::gdi

using platform::ui::gdi::IconImage;
using platform::ui::gdi::ImageListData;

// The two unnamed growth parameters are ignored, since the vector grows as needed. Each side must
// be 1 to 256.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
  if (cx <= 0 || cy <= 0 || cx > 256 || cy > 256) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto data = std::make_shared<ImageListData>();
  data->cx = cx;
  data->cy = cy;
  data->flags = flags;
  auto& table = platform::ui::gdi::Lists();
  std::lock_guard<std::mutex> lock(table.mutex);
  const uintptr_t value = table.next;
  table.next += 4;
  table.lists[value] = std::move(data);
  return reinterpret_cast<HIMAGELIST>(value);
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  auto& table = platform::ui::gdi::Lists();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Since WithList holds the same lock, no operation can be running on the list as it goes.
  if (table.lists.erase(reinterpret_cast<uintptr_t>(list)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  return platform::ui::gdi::AddImages(list, image, mask, std::nullopt);
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF key) {
  return platform::ui::gdi::AddImages(list, image, nullptr, key & 0xFFFFFFu);
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  // Looked up before the list's lock is taken; the shared pointer keeps the icon valid through the
  // scaling.
  auto image = platform::ui::gdi::FindIcon(icon);
  if (!image) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  int answer = -1;
  platform::ui::gdi::WithList(list, [&](ImageListData& data) {
    IconImage scaled = platform::ui::gdi::ScaleIcon(*image, data.cx, data.cy);
    // A list without masks shows an icon without alpha as a full rectangle, so its mask is cleared
    // to opaque.
    if (!(data.flags & ILC_MASK) && !scaled.alpha) scaled.mask.assign(scaled.mask.size(), 0);
    // Index -1 appends, an existing index is overwritten, and anything else leaves the list alone
    // and answers -1.
    if (index == -1) {
      data.images.push_back(std::move(scaled));
      answer = static_cast<int>(data.images.size()) - 1;
    } else if (index >= 0 && index < static_cast<int>(data.images.size())) {
      data.images[static_cast<size_t>(index)] = std::move(scaled);
      answer = index;
    }
  });
  return answer;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  BOOL done = FALSE;
  platform::ui::gdi::WithList(list, [&](ImageListData& data) {
    if (index == -1) {
      data.images.clear();
      done = TRUE;
    } else if (index >= 0 && index < static_cast<int>(data.images.size())) {
      // Later images move down by one, so indexes the caller kept beyond this one no longer fit.
      data.images.erase(data.images.begin() + index);
      done = TRUE;
    }
  });
  return done;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  int count = 0;
  platform::ui::gdi::WithList(list, [&](ImageListData& data) { count = static_cast<int>(data.images.size()); });
  return count;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  // Both pointers are needed; if either is null nothing is written.
  if (!cx || !cy) return FALSE;
  return platform::ui::gdi::WithList(list, [&](ImageListData& data) {
    *cx = data.cx;
    *cy = data.cy;
  });
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
  // An unknown list also answers CLR_NONE, the same as a list with no background set; only the
  // last error set by WithList tells them apart.
  COLORREF old = CLR_NONE;
  platform::ui::gdi::WithList(list, [&](ImageListData& data) { old = std::exchange(data.background, color); });
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
  COLORREF color = CLR_NONE;
  platform::ui::gdi::WithList(list, [&](ImageListData& data) { color = data.background; });
  return color;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style) {
  auto dc = platform::ui::gdi::FindDC(hdc);
  if (!dc) return FALSE;
  IconImage image;
  COLORREF background = CLR_NONE;
  bool masked = false;
  if (!platform::ui::gdi::WithList(list, [&](ImageListData& data) {
        if (index < 0 || index >= static_cast<int>(data.images.size())) return;
        // A copy, so that drawing runs outside the lock and the blending below does not alter the
        // list's image. A bad index leaves the width 0, which the check after the call turns into
        // FALSE.
        image = data.images[static_cast<size_t>(index)];
        background = data.background;
        masked = data.flags & ILC_MASK;
      }) ||
      image.width == 0)
    return FALSE;
  // Draws the mask alone: opaque pixels turn black and the others keep the destination.
  if (style & ILD_MASK) {
    platform::ui::gdi::DrawIconImage(*dc, x, y, image.width, image.height, image, DI_MASK);
    return TRUE;
  }
  const bool transparent = (style & ILD_TRANSPARENT) || background == CLR_NONE;
  // With neither mask nor alpha nothing can show through, so the whole rectangle is copied and the
  // background colour plays no part.
  if (!masked && !image.alpha) {
    platform::ui::gdi::DrawIconImage(*dc, x, y, image.width, image.height, image, DI_IMAGE);
    return TRUE;
  }
  if (!transparent) {
    // The transparent pixels show the list's background colour.
    const uint32_t fill = platform::ui::gdi::Opaque(background & 0xFFFFFFu);
    // Mixes the background into the image before drawing. With alpha, a channel of 0 at alpha 64
    // over 255 gives (255 * 191 + 127) / 255 = 191; without alpha, masked pixels are simply
    // replaced.
    for (size_t i = 0; i < image.color.size(); ++i) {
      if (image.alpha) {
        const uint32_t a = image.color[i] >> 24;
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8)
          out |= ((((image.color[i] >> shift) & 0xFF) * a + ((fill >> shift) & 0xFF) * (255 - a) + 127) / 255) << shift;
        image.color[i] = out;
      } else if (image.mask[i]) {
        image.color[i] = fill;
      }
    }
    // The pixels are opaque now, so a plain copy of the colours is enough.
    image.alpha = false;
    platform::ui::gdi::DrawIconImage(*dc, x, y, image.width, image.height, image, DI_IMAGE);
    return TRUE;
  }
  // The destination shows through: by alpha where the image has it, else through the mask.
  platform::ui::gdi::DrawIconImage(*dc, x, y, image.width, image.height, image, DI_NORMAL);
  return TRUE;
}

HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT) {
  IconImage image;
  platform::ui::gdi::WithList(list, [&](ImageListData& data) {
    if (index >= 0 && index < static_cast<int>(data.images.size())) image = data.images[static_cast<size_t>(index)];
  });
  // Covers both an unknown list and a bad index. The icon made below is independent of the list:
  // it outlives it and has to be destroyed with DestroyIcon.
  if (image.width == 0) return nullptr;
  return platform::ui::gdi::AddIcon(std::move(image));
}
