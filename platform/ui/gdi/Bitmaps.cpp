// Bitmaps, stretching, DIB bits and the loading of bitmaps and icons.
#include "platform/ui/gdi/Bitmaps.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/ui/Resources.h"
#include "platform/ui/Screen.h"
#include "platform/ui/gdi/Icons.h"
#include "platform/ui/gdi/Objects.h"
#include "platform/win32/Files.h"
#include "platform/win32/WaitEngine.h"
#include "platform/win32/Window.h"
#include "platform/win32/WindowManager.h"
#include "platform/win32/WinError.h"

namespace platform::ui::gdi {

namespace {

// Larger images are refused (no picture of the system comes near this).
constexpr int64_t kMaxSide = 16384;
// The area limit is tighter than the side limit taken twice: a 16384 pixel wide image may be at
// most 1024 rows high. Keeping the product this small also bounds the memory that a size read from
// a file can make the decoders allocate.
constexpr int64_t kMaxPixels = int64_t{4096} * 4096;

// These two read little-endian values byte by byte, so the pointer needs no alignment. They check
// no bounds; callers must have proved that four or two bytes are there.
uint32_t U32(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// One channel of a BI_BITFIELDS pixel scaled to 8 bits; 0 without a mask.
uint32_t Channel(uint32_t value, uint32_t mask) {
  // This test must come first: without a set bit the loop below would have nothing to stop at.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1u)) ++shift;
  // The mask is moved down to bit 0 so that its run of ones can be counted; that run gives the
  // channel's width in bits.
  const uint32_t bits = mask >> shift;
  int width = 0;
  while ((bits >> width) & 1u) ++width;
  const uint32_t v = (value & mask) >> shift;
  const uint32_t max = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
  // Adding half of max rounds to the nearest value instead of down. With a 5-bit channel max is
  // 31, and v = 16 gives (4080 + 15) / 31 = 132; 0 stays 0 and 31 becomes 255. The 64-bit product
  // keeps wide channels from overflowing.
  return static_cast<uint32_t>((uint64_t{v} * 255 + max / 2) / max);
}

// A decoded DIB: pixels top-down as 0xAARRGGBB.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> mask;  // icons: 1 transparent
  bool alpha = false;         // a 32-bit image with an alpha other than 0
  // The depth stored in the source, not that of pixels, which are 32-bit here. FinishBitmap uses
  // it to choose between a 24-bit and a 32-bit DIB section.
  int bitsPerPixel = 0;
};

// Decodes a DIB (header, colour table, bits) at data. For a bitmap file the bits lie at bitsAt
// (from data); for an icon image they follow the colour table, the height counts the XOR image
// and the AND mask, and the mask follows the bits.
bool DecodeDib(const uint8_t* data, size_t size, std::optional<size_t> bitsAt, bool icon, Decoded& out) {
  // The fields up to offset 40 are read without further checks, so a shorter block is refused
  // before anything is touched.
  if (size < 40) return false;
  const uint32_t headerSize = U32(data);
  if (headerSize < 40 || headerSize > size) return false;
  // Width and height are signed in the header. They are widened to 64 bits so that taking the
  // absolute value of the lowest 32-bit height and multiplying the sides cannot overflow.
  const int64_t width = static_cast<int32_t>(U32(data + 4));
  int64_t height = static_cast<int32_t>(U32(data + 8));
  const int bpp = U16(data + 14);
  const uint32_t compression = U32(data + 16);
  const uint32_t used = U32(data + 32);
  // Halving comes before the sign and the limits are looked at, so the limits apply to the visible
  // picture: an icon header with height 64 describes a 32-row image.
  if (icon) height /= 2;
  const bool topDown = height < 0;
  height = std::llabs(height);
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || width * height > kMaxPixels) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  // Default channel masks in the order red, green, blue, alpha. Uncompressed 32-bit images keep
  // the alpha mask, so their fourth byte is read and judged after the pixel loop.
  uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
  // Uncompressed 16-bit pixels hold five bits per channel, with the top bit unused.
  if (bpp == 16) masks[0] = 0x7C00u, masks[1] = 0x03E0u, masks[2] = 0x001Fu, masks[3] = 0;
  size_t tableAt = headerSize;
  if (compression == BI_BITFIELDS) {
    if (bpp != 16 && bpp != 32) return false;
    // Headers of 52 bytes or more contain the colour masks themselves, and from 56 bytes on an
    // alpha mask too. With a 40-byte header the three masks follow it, which moves whatever comes
    // next to offset 52.
    if (headerSize >= 52) {
      for (int i = 0; i < 3; ++i) masks[i] = U32(data + 40 + 4 * i);
      masks[3] = headerSize >= 56 ? U32(data + 52) : 0;
    } else {
      if (size < 52) return false;
      for (int i = 0; i < 3; ++i) masks[i] = U32(data + 40 + 4 * i);
      masks[3] = 0;
      tableAt = 52;
    }
  } else if (compression != BI_RGB) {
    return false;  // run-length and embedded formats are not read
  }
  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    // A colour count of 0 in the header means the full table: 2, 16 or 256 entries for 1, 4 or 8
    // bits. Larger counts are cut to 256, which an 8-bit index cannot exceed.
    const size_t count = used ? std::min<size_t>(used, 256) : (size_t{1} << bpp);
    if (tableAt + count * 4 > size) return false;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* q = data + tableAt + i * 4;
      // Table entries are stored blue, green, red and an unused byte, so the alpha is set here.
      palette.push_back(0xFF000000u | (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0]);
    }
    tableAt += count * 4;
  }
  const size_t start = bitsAt ? *bitsAt : tableAt;
  // Rows are padded to a multiple of four bytes. Three pixels at 24 bits are 72 bits, and (72 +
  // 31) / 32 * 4 gives 12 bytes instead of 9. The one-bit mask rows follow the same rule.
  const size_t stride = static_cast<size_t>((width * bpp + 31) / 32) * 4;
  const size_t maskStride = static_cast<size_t>((width + 31) / 32) * 4;
  const size_t need = stride * height + (icon ? maskStride * height : 0);
  // Comparing start with size first makes the subtraction valid, and subtracting instead of adding
  // keeps a large start from wrapping around. After this test the row loops need no bounds checks
  // of their own.
  if (start > size || size - start < need) return false;
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.bitsPerPixel = bpp;
  out.pixels.assign(static_cast<size_t>(width * height), 0);
  bool anyAlpha = false;
  for (int64_t y = 0; y < height; ++y) {
    // Rows are stored bottom-up unless the height was negative, so output row 0 normally comes
    // from the last stored row.
    const uint8_t* row = data + start + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
    uint32_t* line = out.pixels.data() + y * width;
    for (int64_t x = 0; x < width; ++x) {
      uint32_t pixel = 0;
      switch (bpp) {
        case 1: case 4: case 8: {
          const size_t bit = static_cast<size_t>(x) * bpp;
          // The leftmost pixel lies in the highest bits of its byte. At 4 bits, x = 1 starts at
          // bit 4, so the shift is 8 - 4 - 4 = 0 and the low half of the byte is taken; x = 0
          // shifts by 4.
          const uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
          // A short colour table can leave indices without an entry; those pixels become opaque
          // black instead of reading past the table.
          pixel = index < palette.size() ? palette[index] : 0xFF000000u;
          break;
        }
        case 16: case 32: {
          const uint32_t value = bpp == 16 ? U16(row + x * 2) : U32(row + x * 4);
          const uint32_t a = masks[3] ? Channel(value, masks[3]) : 0;
          // One pixel with an alpha above 0 is enough to treat the fourth channel of a 32-bit
          // image as real, and then its fully transparent pixels stay transparent.
          if (a) anyAlpha = true;
          pixel = (a << 24) | (Channel(value, masks[0]) << 16) | (Channel(value, masks[1]) << 8) | Channel(value, masks[2]);
          break;
        }
        case 24: {
          const uint8_t* q = row + x * 3;
          pixel = 0xFF000000u | (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0];
          break;
        }
      }
      line[x] = pixel;
    }
  }
  // Without any alpha the fourth byte is unused: every pixel is opaque.
  out.alpha = anyAlpha;
  if (bpp == 16 || (bpp == 32 && !anyAlpha))
    for (uint32_t& pixel : out.pixels) pixel |= 0xFF000000u;
  if (icon) {
    out.mask.assign(out.pixels.size(), 0);
    // The mask starts right behind the colour rows, whose padded length is stride * height. It
    // runs in the same row order as the colours and is unpacked here to one byte per pixel.
    const uint8_t* maskBits = data + start + stride * height;
    for (int64_t y = 0; y < height; ++y) {
      const uint8_t* row = maskBits + maskStride * static_cast<size_t>(topDown ? y : height - 1 - y);
      for (int64_t x = 0; x < width; ++x) out.mask[y * width + x] = (row[x / 8] >> (7 - x % 8)) & 1;
    }
  }
  return true;
}

// Reads the file into bytes and sets the last error itself on failure, so LoadImageW returns at
// once without setting another. An empty file succeeds with no bytes, and the decoders then refuse
// it by size.
bool ReadWholeFile(LPCWSTR name, std::vector<uint8_t>& bytes) {
  std::ifstream in(NativePath(name), std::ios::binary);
  if (!in) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  // A failed position query gives a negative length. The upper limit of 256 MiB is checked before
  // the buffer is allocated.
  if (length < 0 || length > (std::streamoff{1} << 28)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  in.seekg(0);
  bytes.resize(static_cast<size_t>(length));
  if (length && !in.read(reinterpret_cast<char*>(bytes.data()), length)) {
    SetLastError(ERROR_READ_FAULT);
    return false;
  }
  return true;
}

// Needs at least 54 bytes: the 14-byte file header and the smallest DIB header DecodeDib accepts.
// Failure sets no last error; the caller does that.
bool DecodeBmpFile(const std::vector<uint8_t>& bytes, Decoded& out) {
  if (bytes.size() < 14 + 40 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const uint32_t offset = U32(bytes.data() + 10);
  if (offset < 14 || offset > bytes.size()) return false;
  // The file header counts the offset of the bits from the start of the file, DecodeDib from the
  // start of the DIB, so 14 is taken off: the common offset 54 becomes 40. The test above keeps
  // this from going below 0.
  return DecodeDib(bytes.data() + 14, bytes.size() - 14, offset - 14, false, out);
}

// Cairo's read callback. The closure is a pair of the next byte and the count of bytes left, and
// both move on with each read; asking for more than is left fails the whole decoding.
cairo_status_t ReadPngChunk(void* closure, unsigned char* data, unsigned int length) {
  auto* cursor = static_cast<std::pair<const uint8_t*, size_t>*>(closure);
  if (cursor->second < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, cursor->first, length);
  cursor->first += length;
  cursor->second -= length;
  return CAIRO_STATUS_SUCCESS;
}

// An icon image stored as PNG (as Windows keeps large icons).
bool DecodePng(const uint8_t* data, size_t size, IconImage& out) {
  std::pair<const uint8_t*, size_t> cursor{data, size};
  cairo_surface_t* png = cairo_image_surface_create_from_png_stream(ReadPngChunk, &cursor);
  // Only ARGB32 surfaces pass, because the loop below takes the top byte of a pixel as its alpha.
  // Cairo hands back a surface object even on failure, so the status call and the destroy at the
  // end are valid on both paths.
  const bool ok = cairo_surface_status(png) == CAIRO_STATUS_SUCCESS &&
                  cairo_image_surface_get_format(png) == CAIRO_FORMAT_ARGB32;
  if (ok) {
    out.width = cairo_image_surface_get_width(png);
    out.height = cairo_image_surface_get_height(png);
    out.alpha = true;
    out.color.resize(static_cast<size_t>(out.width) * out.height);
    out.mask.resize(out.color.size());
    for (int y = 0; y < out.height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(png) +
                                                          static_cast<size_t>(y) * cairo_image_surface_get_stride(png));
      for (int x = 0; x < out.width; ++x) {
        // Cairo's pixels are premultiplied; an icon's are not.
        const uint32_t p = row[x], a = p >> 24;
        // Undoes the premultiplication with rounding: alpha 128 and a stored channel of 64 give
        // (16320 + 64) / 128 = 128. Alpha 0 has no colour to recover and would divide by zero, so
        // it gives 0; the cap holds back channels larger than their alpha.
        auto un = [a](uint32_t c) { return a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
        const size_t at = static_cast<size_t>(y) * out.width + x;
        out.color[at] = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
        // The PNG has no AND mask, so one is derived: fully transparent pixels are marked 1,
        // partly transparent ones are left to their alpha.
        out.mask[at] = a == 0;
      }
    }
  }
  cairo_surface_destroy(png);
  return ok;
}

// Takes over the decoded buffers instead of copying them. The colours must be moved before the
// mask line, which takes its size from image.color when there is no mask and then marks nothing
// transparent.
IconImage FromDecoded(Decoded&& d) {
  IconImage image;
  image.width = d.width;
  image.height = d.height;
  image.alpha = d.alpha;
  image.color = std::move(d.pixels);
  image.mask = d.mask.empty() ? std::vector<uint8_t>(image.color.size(), 0) : std::move(d.mask);
  return image;
}

// Which of the sizes (w, h, depth) suits the asked size best: the nearest, then the deepest.
// cx 0: the first.
size_t Nearest(const std::vector<std::array<int, 3>>& sizes, int cx, int cy) {
  // The result is used as an index, so sizes must not be empty; both callers refuse a count of 0
  // first.
  if (cx <= 0 && cy <= 0) return 0;
  size_t best = 0;
  for (size_t i = 1; i < sizes.size(); ++i) {
    // The distance is the sum of the width and height differences. Asked for 40 x 40, images of 32
    // and 48 both lie 16 away; the one with more bits per pixel wins, and at equal depth the
    // earlier one stays.
    const int64_t d = std::llabs(int64_t{sizes[i][0]} - cx) + std::llabs(int64_t{sizes[i][1]} - cy);
    const int64_t bestD = std::llabs(int64_t{sizes[best][0]} - cx) + std::llabs(int64_t{sizes[best][1]} - cy);
    if (d < bestD || (d == bestD && sizes[i][2] > sizes[best][2])) best = i;
  }
  return best;
}

bool DecodeIcoFile(const std::vector<uint8_t>& bytes, int cx, int cy, IconImage& out) {
  // The directory header must start with a zero word followed by type 1 (icon) or 2 (cursor).
  if (bytes.size() < 6 || U16(bytes.data()) != 0 || (U16(bytes.data() + 2) != 1 && U16(bytes.data() + 2) != 2))
    return false;
  const size_t count = U16(bytes.data() + 4);
  // Six bytes of header and 16 per entry must be present before the directory is walked. A count
  // of 0 is refused because Nearest needs at least one size.
  if (count == 0 || bytes.size() < 6 + 16 * count) return false;
  std::vector<std::array<int, 3>> sizes;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = bytes.data() + 6 + 16 * i;
    // The directory stores each side in one byte, so 256 is written as 0.
    sizes.push_back({e[0] ? e[0] : 256, e[1] ? e[1] : 256, U16(e + 6)});
  }
  const uint8_t* e = bytes.data() + 6 + 16 * Nearest(sizes, cx, cy);
  const uint32_t length = U32(e + 8), offset = U32(e + 12);
  // The offset is compared first so that the subtraction cannot wrap. At least eight bytes are
  // needed because the PNG signature is compared next.
  if (offset > bytes.size() || bytes.size() - offset < length || length < 8) return false;
  const uint8_t* image = bytes.data() + offset;
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The entry does not say how its image is stored, so the signature decides: PNG data goes to
  // DecodePng, all else is taken as a DIB with an AND mask and no file header.
  if (std::memcmp(image, kPng, 8) == 0) return DecodePng(image, length, out);
  Decoded decoded;
  if (!DecodeDib(image, length, std::nullopt, true, decoded)) return false;
  out = FromDecoded(std::move(decoded));
  return true;
}

IconImage FromResourceImage(const PlatformImage& image) {
  IconImage out;
  // An unusable image comes back as the default IconImage; the callers recognise that by a width
  // that is not above 0.
  if (image.width <= 0 || image.height <= 0 || image.width > kMaxSide || image.height > kMaxSide || !image.pixels) return out;
  out.width = image.width;
  out.height = image.height;
  out.color.assign(image.pixels, image.pixels + static_cast<size_t>(image.width) * image.height);
  out.mask.resize(out.color.size());
  out.alpha = true;
  for (size_t i = 0; i < out.color.size(); ++i) out.mask[i] = (out.color[i] >> 24) == 0;
  return out;
}

// Scales to the nearest pixel without blending, so no new colours arise. The caller must pass
// positive target sizes and a block of exactly width * height pixels.
std::vector<uint32_t> ScalePixels(const std::vector<uint32_t>& pixels, int width, int height, int cx, int cy) {
  if (cx == width && cy == height) return pixels;
  std::vector<uint32_t> out(static_cast<size_t>(cx) * cy);
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x) {
      // Samples at the centre of the target pixel. From 4 columns to 2, x = 0 gives 1 * 4 / 4 = 1
      // and x = 1 gives 3 * 4 / 4 = 3. The largest x still lands below width, so no clamp is
      // needed.
      const int sx = static_cast<int>((int64_t{x} * 2 + 1) * width / (int64_t{cx} * 2));
      const int sy = static_cast<int>((int64_t{y} * 2 + 1) * height / (int64_t{cy} * 2));
      out[static_cast<size_t>(y) * cx + x] = pixels[static_cast<size_t>(sy) * width + sx];
    }
  return out;
}

// Resamples a block to width x height: the average of the source area under each pixel, or the
// nearest source pixel.
Pixels Resample(const Pixels& in, int width, int height, bool average) {
  Pixels out;
  out.width = width;
  out.height = height;
  out.values.assign(static_cast<size_t>(width) * height, 0);
  // Every target pixel starts as absent. One that finds no source pixel keeps have at 0, which
  // tells it apart from a pixel that is really black.
  out.have.assign(out.values.size(), 0);
  if (in.width <= 0 || in.height <= 0) return out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t at = static_cast<size_t>(y) * width + x;
      if (!average) {
        // Same centre rule as in ScalePixels; the presence flag travels with the value.
        const int sx = static_cast<int>((int64_t{x} * 2 + 1) * in.width / (int64_t{width} * 2));
        const int sy = static_cast<int>((int64_t{y} * 2 + 1) * in.height / (int64_t{height} * 2));
        const size_t from = static_cast<size_t>(sy) * in.width + sx;
        out.values[at] = in.values[from];
        out.have[at] = in.have[from];
        continue;
      }
      // The source area [x0, x1) x [y0, y1) in source pixels, with partial pixels at its edges.
      const double x0 = double(x) * in.width / width, x1 = double(x + 1) * in.width / width;
      const double y0 = double(y) * in.height / height, y1 = double(y + 1) * in.height / height;
      // One sum per byte of the pixel, and the total weight of the source pixels that were
      // present.
      double sum[4] = {0, 0, 0, 0}, total = 0;
      for (int sy = static_cast<int>(y0); sy < in.height && sy < y1; ++sy) {
        // The weight is the length of the overlap. From 3 rows to 2, target row 0 covers 0 to 1.5,
        // so source row 0 counts with 1 and row 1 with 0.5.
        const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        for (int sx = static_cast<int>(x0); sx < in.width && sx < x1; ++sx) {
          const double w = wy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
          const size_t from = static_cast<size_t>(sy) * in.width + sx;
          // Absent source pixels are left out of the weight as well as the sum, so they do not
          // darken the edge of the picture.
          if (w <= 0 || !in.have[from]) continue;
          const uint32_t p = in.values[from];
          for (int c = 0; c < 4; ++c) sum[c] += w * ((p >> (8 * c)) & 0xFF);
          total += w;
        }
      }
      if (total <= 0) continue;
      uint32_t value = 0;
      // Dividing by the weight actually gathered gives a true average, which stays within 0 to
      // 255, so no byte spills into its neighbour.
      for (int c = 0; c < 4; ++c) value |= static_cast<uint32_t>(std::lround(sum[c] / total)) << (8 * c);
      out.values[at] = value;
      out.have[at] = 1;
    }
  return out;
}

// Writes into a second block while reading from the first; swapping in place in this loop would
// read pixels already overwritten. Applied to 4 columns, column 0 takes its value from column 3.
Pixels Mirrored(Pixels in, bool horizontal, bool vertical) {
  Pixels out = in;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) {
      const size_t from = static_cast<size_t>(vertical ? in.height - 1 - y : y) * in.width + (horizontal ? in.width - 1 - x : x);
      out.values[static_cast<size_t>(y) * in.width + x] = in.values[from];
      out.have[static_cast<size_t>(y) * in.width + x] = in.have[from];
    }
  return out;
}

// The dynamic cast makes this null for a handle of another kind of object as well as for one that
// is not found, so callers need just one test.
std::shared_ptr<Bitmap> BitmapOf(HGDIOBJ handle) { return std::dynamic_pointer_cast<Bitmap>(FindObject(handle)); }

}  // namespace

// Makes the surface and hands it to the object table. With dibBits it also gets
// application-visible bits, zeroed; pixels may be null for an empty bitmap. reportedBits only
// changes the depth that is reported, and dibBits overrides it.
HBITMAP NewBitmap(int width, int height, const std::vector<uint32_t>* pixels, int dibBits, bool topDown, int reportedBits) {
  auto bitmap = std::make_shared<Bitmap>();
  if (reportedBits) bitmap->bitsPerPixel = reportedBits;
  bitmap->surface = std::make_shared<Surface>(width, height);
  Surface& surface = *bitmap->surface;
  if (dibBits) {
    auto dib = std::make_unique<Surface::Dib>();
    dib->bitsPerPixel = dibBits;
    dib->topDown = topDown;
    dib->stride = static_cast<size_t>((surface.width * dibBits + 31) / 32) * 4;
    dib->bits.assign(dib->stride * surface.height, 0);
    // The DIB is attached before the pixels are filled in, so that it is already in place when
    // PushLocked runs below.
    surface.dib = std::move(dib);
    bitmap->bitsPerPixel = dibBits;
  }
  // The block is copied only when it has exactly the surface's pixel count; otherwise the bitmap
  // keeps its initial contents.
  if (pixels && pixels->size() == static_cast<size_t>(surface.width) * surface.height) {
    // Cairo requires a flush before its image memory is written directly and a dirty mark
    // afterwards, or it may work with stale contents.
    cairo_surface_flush(surface.image);
    for (int y = 0; y < surface.height; ++y)
      std::memcpy(surface.Row(y), pixels->data() + static_cast<size_t>(y) * surface.width, static_cast<size_t>(surface.width) * 4);
    cairo_surface_mark_dirty(surface.image);
    surface.PushLocked();  // nobody else holds the surface yet
  }
  return reinterpret_cast<HBITMAP>(AddObject(std::move(bitmap)));
}

// Copies the bitmap out as top-down 32-bit pixels. False means that the handle is no bitmap, and
// then the outputs are untouched and no last error is set; the callers choose the code.
bool BitmapPixels(HBITMAP handle, int& width, int& height, std::vector<uint32_t>& pixels, bool* dibWithAlpha) {
  auto bitmap = BitmapOf(handle);
  if (!bitmap) return false;
  Surface& surface = *bitmap->surface;
  std::lock_guard<std::mutex> lock(surface.mutex);
  // PullLocked must run under the surface's lock and before the rows are copied. The lock is held
  // to the end because the alpha test still looks at the DIB.
  surface.PullLocked();
  cairo_surface_flush(surface.image);
  width = surface.width;
  height = surface.height;
  pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    std::memcpy(pixels.data() + static_cast<size_t>(y) * width, surface.Row(y), static_cast<size_t>(width) * 4);
  if (dibWithAlpha) {
    *dibWithAlpha = surface.dib && surface.dib->bitsPerPixel == 32 &&
                    std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) != 0; });
  }
  return true;
}

// Answers -1 when the object is not a bitmap, which a caller can tell from the 0 for a buffer that
// is too small. A null buffer asks for the size needed.
int BitmapObject(HGDIOBJ object, int size, LPVOID buffer) {
  auto bitmap = BitmapOf(object);
  if (!bitmap) return -1;
  if (!buffer) return static_cast<int>(sizeof(BITMAP));
  if (size < static_cast<int>(sizeof(BITMAP))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  BITMAP info{};
  Surface& surface = *bitmap->surface;
  info.bmWidth = surface.width;
  info.bmHeight = surface.height;
  info.bmPlanes = 1;
  info.bmBitsPixel = static_cast<WORD>(bitmap->bitsPerPixel);
  if (surface.dib) {
    info.bmWidthBytes = static_cast<LONG>(surface.dib->stride);
    // This is the live memory of the DIB, not a copy, so it may be used only as long as the bitmap
    // exists. Without a DIB the field stays null.
    info.bmBits = surface.dib->bits.data();
  } else {
    // Rows of a device-dependent bitmap are rounded to two bytes, not four: 17 pixels at one bit
    // give 32 / 16 * 2 = 4 bytes.
    info.bmWidthBytes = (surface.width * bitmap->bitsPerPixel + 15) / 16 * 2;
  }
  std::memcpy(buffer, &info, sizeof(info));
  return static_cast<int>(sizeof(BITMAP));
}

// An image list counts as two GDI objects here.
size_t GdiObjectCountWithLists() { return GdiObjectCount() + 2 * ImageListCount(); }

namespace {

// Shared last step of loading and copying: size, transparent colour, scaling, then the handle. A
// side of 0 keeps the source's own length, each side on its own, so giving one does not preserve
// the proportions.
HANDLE FinishBitmap(std::vector<uint32_t> pixels, int width, int height, int depth, int cx, int cy, UINT flags) {
  if (cx <= 0) cx = width;
  if (cy <= 0) cy = height;
  // The requested size comes from the application, so it is checked before ScalePixels allocates
  // for it.
  if (cx > kMaxSide || cy > kMaxSide || int64_t{cx} * cy > kMaxPixels) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The top-left pixel's colour becomes the window colour.
  if ((flags & LR_LOADTRANSPARENT) && !pixels.empty()) {
    // The blocks passed in run top-down, so element 0 is the top-left pixel. Only the low 24 bits
    // are compared, so pixels of that colour are replaced whatever their alpha.
    const uint32_t key = pixels[0] & 0xFFFFFFu, window = Opaque(GetSysColor(COLOR_WINDOW));
    for (uint32_t& p : pixels)
      if ((p & 0xFFFFFFu) == key) p = window;
  }
  pixels = ScalePixels(pixels, width, height, cx, cy);
  // Without LR_CREATEDIBSECTION the result has no DIB bits. With it, 32-bit sources keep their
  // fourth byte and all other depths become 24-bit.
  const int dibBits = (flags & LR_CREATEDIBSECTION) ? (depth == 32 ? 32 : 24) : 0;
  return NewBitmap(cx, cy, &pixels, dibBits, false);
}

HANDLE FinishIcon(IconImage image, int cx, int cy) {
  // FromResourceImage reports failure through an empty image, which is turned into an error here.
  if (image.width <= 0) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (cx <= 0) cx = image.width;
  if (cy <= 0) cy = image.height;
  // Icons are limited to 256 on a side; a larger source without a requested size is refused too,
  // since the size has been filled in by now.
  if (cx > 256 || cy > 256) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return AddIcon(ScaleIcon(image, cx, cy));
}

}  // namespace

}  // namespace platform::ui::gdi

using platform::ui::gdi::DeviceContext;
using platform::ui::gdi::FindDC;
using platform::ui::gdi::Pixels;

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** ppvBits, HANDLE, DWORD) {
  // Cleared before any check, so that the caller never keeps an old pointer when the call fails.
  if (ppvBits) *ppvBits = nullptr;
  if (!info || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // Widened first, because the absolute value of the lowest 32-bit height does not fit in 32 bits.
  // The sign is used further down: negative means that the first row in memory is the top one.
  const int64_t height = std::llabs(int64_t{h.biHeight});
  const bool depthOk = (h.biBitCount == 32 && (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS)) ||
                       (h.biBitCount == 24 && h.biCompression == BI_RGB);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || !depthOk || h.biWidth <= 0 || height == 0 || h.biWidth > 4096 || height > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HBITMAP bitmap = platform::ui::gdi::NewBitmap(h.biWidth, static_cast<int>(height), nullptr, h.biBitCount, h.biHeight < 0);
  if (ppvBits) {
    // The handle was made a moment ago by NewBitmap with a depth of 24 or 32, so the unchecked
    // cast and the use of dib hold. The bits belong to the surface; the caller must not use them
    // after deleting the bitmap.
    auto object = std::static_pointer_cast<platform::ui::gdi::Bitmap>(platform::ui::gdi::FindObject(bitmap));
    *ppvBits = object->surface->dib->bits.data();
  }
  return bitmap;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width < 0 || height < 0 || width > 4096 || height > 4096 || planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Without bits a monochrome bitmap starts opaque black, since its pixels have no alpha of their
  // own, and a 32-bit one starts as zero.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, bitsPerPixel == 1 ? 0xFF000000u : 0);
  if (bits) {
    const auto* in = static_cast<const uint8_t*>(bits);
    // One-bit rows are padded to two bytes here, unlike the four of a DIB: 9 pixels take (9 + 15)
    // / 16 * 2 = 2 bytes. The first row is the top one.
    const size_t stride = bitsPerPixel == 1 ? static_cast<size_t>((width + 15) / 16) * 2 : static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t* row = in + stride * y;
        pixels[static_cast<size_t>(y) * width + x] =
            bitsPerPixel == 1 ? (((row[x / 8] >> (7 - x % 8)) & 1) ? 0xFFFFFFFFu : 0xFF000000u)
                              : platform::ui::gdi::U32(row + 4 * x);
      }
  }
  // The surface holds 32-bit pixels in both cases. The depth asked for is passed on just to be
  // reported, so a monochrome bitmap still says 1.
  return platform::ui::gdi::NewBitmap(width, height, &pixels, 0, true, static_cast<int>(bitsPerPixel));
}

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage) {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  // The order matters: info is tested before anything reads it, and BitmapPixels runs last, as it
  // copies the whole image.
  if (!info || usage != DIB_RGB_COLORS || !platform::ui::gdi::BitmapPixels(bitmap, width, height, pixels, nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER& h = info->bmiHeader;
  // Without a buffer this is a query. A bit count of 0 asks for the header to be filled in, with a
  // positive height and so bottom-up; otherwise the header is left as it is. Both answer the
  // number of rows.
  if (!bits) {
    if (h.biBitCount == 0) {
      h.biWidth = width;
      h.biHeight = height;
      h.biPlanes = 1;
      h.biBitCount = 32;
      h.biCompression = BI_RGB;
      h.biSizeImage = static_cast<DWORD>(width) * height * 4;
    }
    return height;
  }
  // Rows are not scaled or converted to other depths, so the width must match the bitmap's
  // exactly.
  if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB || h.biWidth != width) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool topDown = h.biHeight < 0;
  const size_t stride = static_cast<size_t>((width * h.biBitCount + 31) / 32) * 4;
  int copied = 0;
  for (UINT line = start; line < start + lines && line < static_cast<UINT>(height); ++line, ++copied) {
    // Line n of a bottom-up DIB is the image's row height - 1 - n.
    const int row = topDown ? static_cast<int>(line) : height - 1 - static_cast<int>(line);
    // Output starts at the beginning of the buffer even when start is not 0. Padding bytes at the
    // end of a 24-bit row are not written.
    uint8_t* out = static_cast<uint8_t*>(bits) + stride * (line - start);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(row) * width + x];
      uint8_t* q = out + static_cast<size_t>(x) * (h.biBitCount / 8);
      q[0] = p & 0xFF;
      q[1] = (p >> 8) & 0xFF;
      q[2] = (p >> 16) & 0xFF;
      if (h.biBitCount == 32) q[3] = p >> 24;
    }
  }
  return copied;
}

// Answers the previous mode so that the caller can restore it; 0 means failure and is no valid
// mode. StretchBlt distinguishes just HALFTONE, which averages, from the others, which take the
// nearest pixel.
int SetStretchBltMode(HDC hdc, int mode) {
  auto dc = FindDC(hdc);
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return std::exchange(dc->state.stretchMode, mode);
}

int GetStretchBltMode(HDC hdc) {
  auto dc = FindDC(hdc);
  return dc ? dc->state.stretchMode : 0;
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  auto dc = FindDC(hdc);
  if (!dc) return FALSE;
  // The old origin must be copied out before the next line replaces it.
  if (old) *old = dc->state.brushOrigin;
  dc->state.brushOrigin = POINT{x, y};
  return TRUE;
}

namespace {

// The source block of a stretch, resampled to the destination's size and mirrored where the
// signs of the sizes differ.
bool StretchedSource(DeviceContext& from, int width, int height, int sx, int sy, int sw, int sh, bool average,
                     Pixels& out) {
  // False tells the callers that there is nothing to draw, and they still answer TRUE. It also
  // keeps Resample from being asked for an empty target.
  if (width == 0 || height == 0 || sw == 0 || sh == 0) return false;
  const int64_t absW = std::llabs(int64_t{width}), absH = std::llabs(int64_t{height});
  if (absW > 4096 || absH > 4096) return false;
  // A negative extent runs back from the point, which it includes: x, w -4 covers x - 3 .. x.
  const int left = sw < 0 ? sx + sw + 1 : sx, top = sh < 0 ? sy + sh + 1 : sy;
  const Pixels source = platform::ui::gdi::ReadPixels(from, left, top, std::abs(sw), std::abs(sh));
  out = platform::ui::gdi::Resample(source, static_cast<int>(absW), static_cast<int>(absH), average);
  // Two negative extents cancel out: the picture is mirrored along an axis only when source and
  // destination run in opposite directions.
  const bool flipX = (width < 0) != (sw < 0), flipY = (height < 0) != (sh < 0);
  if (flipX || flipY) out = platform::ui::gdi::Mirrored(std::move(out), flipX, flipY);
  return true;
}

}  // namespace

BOOL StretchBlt(HDC hdc, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh, DWORD rop) {
  // An unscaled copy goes to BitBlt with its raster operation unchanged. This must come before the
  // check below, which accepts SRCCOPY alone for real stretches. Negative sizes take the long way
  // because their origin has to be shifted.
  if (width == sw && height == sh && width > 0 && height > 0) return BitBlt(hdc, x, y, width, height, source, sx, sy, rop);
  auto dc = FindDC(hdc);
  auto from = FindDC(source);
  if (!dc || !from) return FALSE;
  if (rop != SRCCOPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Pixels pixels;
  if (!StretchedSource(*from, width, height, sx, sy, sw, sh, dc->state.stretchMode == HALFTONE, pixels)) return TRUE;
  // WritePixels gets the top-left corner, while a negative extent starts at its far end: x = 10
  // with width -4 covers 7 to 10, and 10 - 4 + 1 = 7. The source value replaces the destination,
  // alpha included.
  platform::ui::gdi::WritePixels(*dc, width < 0 ? x + width + 1 : x, height < 0 ? y + height + 1 : y, pixels,
                                 [](uint32_t, uint32_t src, size_t) { return src; });
  return TRUE;
}

BOOL TransparentBlt(HDC hdc, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                    UINT transparent) {
  auto dc = FindDC(hdc);
  auto from = FindDC(source);
  if (!dc || !from) return FALSE;
  if (width <= 0 || height <= 0 || sw <= 0 || sh <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Pixels pixels;
  // Averaging is switched off whatever the stretch mode is: blended pixels at the edges would no
  // longer equal the transparent colour and would show as a fringe.
  if (!StretchedSource(*from, width, height, sx, sy, sw, sh, false, pixels)) return TRUE;
  // The colour is brought into the pixels' form by Opaque and its alpha is dropped again, so that
  // the comparison looks at the colour alone.
  const uint32_t key = platform::ui::gdi::Opaque(transparent & 0xFFFFFFu) & 0xFFFFFFu;
  for (size_t i = 0; i < pixels.values.size(); ++i)
    if ((pixels.values[i] & 0xFFFFFFu) == key) pixels.have[i] = 0;
  // Pixels of the transparent colour were marked absent above; the rest are written fully opaque,
  // so an alpha in the source has no effect.
  platform::ui::gdi::WritePixels(*dc, x, y, pixels, [](uint32_t, uint32_t src, size_t) { return src | 0xFF000000u; });
  return TRUE;
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  using namespace platform::ui::gdi;
  if (!name || (type != IMAGE_BITMAP && type != IMAGE_ICON) || cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The system size replaces only a side given as 0. Without this flag a 0 stays, which makes
  // Nearest pick the first image and FinishIcon keep that image's own size.
  if (type == IMAGE_ICON && (flags & LR_DEFAULTSIZE)) {
    if (cx == 0) cx = GetSystemMetrics(SM_CXICON);
    if (cy == 0) cy = GetSystemMetrics(SM_CYICON);
  }
  // Files are handled before the instance is looked at, so the instance plays no part for them.
  if (flags & LR_LOADFROMFILE) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(name, bytes)) return nullptr;
    if (type == IMAGE_BITMAP) {
      Decoded decoded;
      if (!DecodeBmpFile(bytes, decoded)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
      }
      // The pixels are moved but the other fields are plain numbers, so reading them in the same
      // call is valid.
      return FinishBitmap(std::move(decoded.pixels), decoded.width, decoded.height, decoded.bitsPerPixel, cx, cy, flags);
    }
    IconImage icon;
    if (!DecodeIcoFile(bytes, cx, cy, icon)) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    return FinishIcon(std::move(icon), cx, cy);
  }
  // Without a module an icon name is passed to LoadIconW, and the size and flags are not used;
  // bitmaps have no such source.
  if (!instance) {
    if (type == IMAGE_ICON) return LoadIconW(nullptr, name);
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const PlatformResource* entry =
      platform::ui::FindModuleResource(instance, name, type == IMAGE_BITMAP ? RT_BITMAP : RT_GROUP_ICON);
  if (!entry) return nullptr;
  if (!entry->data) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  if (type == IMAGE_BITMAP) {
    const IconImage image = FromResourceImage(*static_cast<const PlatformImage*>(entry->data));
    if (image.width <= 0) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    // Resource images carry no depth, so it is derived: one pixel that is not fully opaque makes
    // the picture 32-bit, otherwise 24-bit is enough.
    const bool alpha = std::any_of(image.color.begin(), image.color.end(), [](uint32_t p) { return (p >> 24) != 0xFF; });
    return FinishBitmap(image.color, image.width, image.height, alpha ? 32 : 24, cx, cy, flags);
  }
  const auto& group = *static_cast<const PlatformIconGroup*>(entry->data);
  if (group.count <= 0 || !group.images) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  std::vector<std::array<int, 3>> sizes;
  // All images get the same depth, so at equal distance Nearest keeps the earlier one.
  for (int i = 0; i < group.count; ++i) sizes.push_back({group.images[i].width, group.images[i].height, 32});
  return FinishIcon(FromResourceImage(group.images[Nearest(sizes, cx, cy)]), cx, cy);
}

HANDLE CopyImage(HANDLE image, UINT type, int cx, int cy, UINT flags) {
  using namespace platform::ui::gdi;
  if (cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HANDLE copy = nullptr;
  if (type == IMAGE_BITMAP) {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool alpha = false;
    if (!BitmapPixels(static_cast<HBITMAP>(image), width, height, pixels, &alpha)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // Just the DIB section flag is passed on, so a copy never has its top-left colour replaced,
    // even if the caller sets LR_LOADTRANSPARENT.
    copy = FinishBitmap(std::move(pixels), width, height, alpha ? 32 : 24, cx, cy, flags & LR_CREATEDIBSECTION);
    // The original is deleted only after the copy succeeded; on failure the caller still owns a
    // valid handle. Icons follow the same rule below.
    if (copy && (flags & LR_COPYDELETEORG)) DeleteObject(image);
  } else if (type == IMAGE_ICON) {
    auto icon = FindIcon(static_cast<HICON>(image));
    if (!icon) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // FinishIcon takes its image by value, so the scaling works on a copy and the original icon is
    // unchanged. A size of 0 keeps the icon's own.
    copy = FinishIcon(*icon, cx, cy);
    if (copy && (flags & LR_COPYDELETEORG)) DestroyIcon(static_cast<HICON>(image));
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
  }
  return copy;
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  // Zero sizes and no flags: the bitmap comes at its own size and without DIB bits.
  return static_cast<HBITMAP>(LoadImageW(instance, name, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

DWORD GetGuiResources(HANDLE, DWORD flags) {
  // This process is the only one there is: every handle names it.
  switch (flags) {
    case GR_GDIOBJECTS: return static_cast<DWORD>(platform::ui::gdi::GdiObjectCountWithLists());
    case GR_USEROBJECTS: {
      size_t windows = 0;
      {
        // The window map is walked under the wait engine's lock, so it cannot change during the
        // count. The inner block releases the lock before IconCount is called.
        std::lock_guard<std::mutex> lock(platform::win32::WaitEngine::Instance().Lock());
        for (const auto& entry : platform::win32::WindowManager::Instance().windows)
          if (entry.second->threadId != 0) ++windows;  // not the desktop window
      }
      return static_cast<DWORD>(windows + platform::ui::gdi::IconCount());
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}
