// Bitmaps and icons: DIB sections, blits and stretching, loading BMP and ICO files, icons drawn
// through their masks or alpha, image lists, and a golden image of a panel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "GoldenImage.h"
#include "UiTestSupport.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/win32/Windows.h"

namespace {

namespace fs = std::filesystem;

// ---- file builders ----

void Put16(std::string& out, uint32_t v) { out.push_back(char(v & 0xFF)), out.push_back(char((v >> 8) & 0xFF)); }
// Low half first, which gives the little-endian order of BMP and ICO files: 0x00FF0000 becomes the
// bytes 00 00 FF 00.
void Put32(std::string& out, uint32_t v) { Put16(out, v & 0xFFFF), Put16(out, v >> 16); }

// A DIB: header, colour table and rows. pixels are 0xRRGGBB (or palette indices for <= 8 bits),
// top row first; the rows are stored bottom-up unless topDown. mask (icons): 1 = transparent.
std::string Dib(int width, int height, int bpp, const std::vector<uint32_t>& pixels, bool topDown,
                const std::vector<uint32_t>& palette = {}, bool bitfields = false, const std::vector<uint8_t>* mask = nullptr) {
  std::string out;
  // The size of a BITMAPINFOHEADER. The fields below follow in its order, and a reader finds them
  // by position.
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  // An icon's header gives twice the image height, since it counts the mask rows stored after the
  // colour rows.
  const int storedHeight = mask ? height * 2 : height;
  Put32(out, static_cast<uint32_t>(topDown ? -storedHeight : storedHeight));
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(bpp));
  // 3 is BI_BITFIELDS: three channel masks follow the header. 0 is plain, uncompressed data.
  Put32(out, bitfields ? 3 : 0);
  // The last five header fields. The fourth is the number of colours used; without it a reader
  // would expect 256 entries for 8 bits, where these tests store four.
  for (int i = 0; i < 5; ++i) Put32(out, i == 3 ? static_cast<uint32_t>(palette.size()) : 0);
  if (bitfields) Put32(out, 0x00FF0000u), Put32(out, 0x0000FF00u), Put32(out, 0x000000FFu);
  // Written low byte first, 0x00RRGGBB lies in the file as blue, green, red and a zero, which is
  // the layout of a palette entry.
  for (uint32_t c : palette) Put32(out, c);
  // Rows are padded to whole 32-bit words. Three pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, so 12 bytes; three of 1 bit still take 4.
  const size_t stride = static_cast<size_t>((width * bpp + 31) / 32) * 4;
  for (int r = 0; r < height; ++r) {
    // Picks the image row to store next. Bottom-up with two rows, the first one stored is y = 1.
    const int y = topDown ? r : height - 1 - r;
    // Starting from zeros matters twice: the padding is defined, and the packed pixels below can
    // be ORed in.
    std::string row(stride, '\0');
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      // The leftmost pixel takes the highest bits. At 4 bits, x = 0 is shifted by 4 and x = 1 by 0
      // in byte 0, and x = 2 by 4 in byte 1.
      if (bpp <= 8) row[x * bpp / 8] = char(row[x * bpp / 8] | (p << (8 - bpp - (x * bpp) % 8)));
      else for (int b = 0; b < bpp / 8; ++b) row[x * (bpp / 8) + b] = char((p >> (8 * b)) & 0xFF);
    }
    out += row;
  }
  if (mask) {
    // The mask has one bit a pixel whatever the image's depth, so it needs its own stride: 4 bytes
    // for a width of 16 as for 32.
    const size_t maskStride = static_cast<size_t>((width + 31) / 32) * 4;
    for (int r = 0; r < height; ++r) {
      const int y = topDown ? r : height - 1 - r;
      std::string row(maskStride, '\0');
      for (int x = 0; x < width; ++x)
        if ((*mask)[static_cast<size_t>(y) * width + x]) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
      out += row;
    }
  }
  return out;
}

// Puts the 14-byte file header before a DIB. paletteBytes is whatever lies between the 40-byte
// header and the rows, so the three bit-field masks count as 12.
std::string BmpFile(const std::string& dib, size_t paletteBytes) {
  std::string out = "BM";
  Put32(out, static_cast<uint32_t>(14 + dib.size()));
  Put32(out, 0);
  // Where the pixel rows start. With a palette of four entries that is 14 + 40 + 16 = 70.
  Put32(out, static_cast<uint32_t>(14 + 40 + paletteBytes));
  return out + dib;
}

// An icon file of square images of one colour each (24 bits and a mask: the top-left pixel
// transparent).
std::string IcoFile(const std::vector<std::pair<int, uint32_t>>& images) {
  // The images are built first because the directory, which comes before them in the file, needs
  // their sizes and offsets.
  std::vector<std::string> dibs;
  for (auto [size, color] : images) {
    std::vector<uint8_t> mask(static_cast<size_t>(size) * size, 0);
    mask[0] = 1;
    std::vector<uint32_t> pixels(mask.size(), color);
    // The transparent pixel is also black, so it adds no colour of its own where the mask lets the
    // background through.
    pixels[0] = 0;
    dibs.push_back(Dib(size, size, 24, pixels, false, {}, false, &mask));
  }
  std::string out;
  // The directory header: a reserved zero, type 1 for icons, and the number of images.
  Put16(out, 0), Put16(out, 1), Put16(out, static_cast<uint32_t>(images.size()));
  // The first image follows the 6-byte header and one 16-byte entry per image, so with two images
  // it starts at 38.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    // Width and height take one byte each, so a size has to stay below 256 to be stored as itself.
    out.push_back(char(images[i].first)), out.push_back(char(images[i].first)), out.push_back(0), out.push_back(0);
    Put16(out, 1), Put16(out, 24), Put32(out, static_cast<uint32_t>(dibs[i].size())), Put32(out, offset);
    // A 16 x 16 image takes 40 + 16 * 48 + 16 * 4 = 872 bytes, which puts the second image at 38 +
    // 872 = 910.
    offset += static_cast<uint32_t>(dibs[i].size());
  }
  for (const std::string& d : dibs) out += d;
  return out;
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X's in place, so it needs a writable string, and the pattern then holds
    // the real name.
    std::string pattern = (fs::temp_directory_path() / "image-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDir() { fs::remove_all(path_); }
  std::wstring Write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before its path is returned.
    std::ofstream((path_ / name).string(), std::ios::binary) << bytes;
    return (path_ / name).wstring();
  }

 private:
  fs::path path_;
};

// ---- drawing helpers ----

// A memory context holding a bitmap (deleted with it).
class MemoryDc {
 public:
  // Takes over the bitmap: the caller must not delete it, nor use it once this object is gone.
  explicit MemoryDc(HBITMAP bitmap) : bitmap_(bitmap) {
    dc_ = CreateCompatibleDC(nullptr);
    // The bitmap selected before is kept, because the destructor needs it to take ours out of the
    // context again.
    old_ = SelectObject(dc_, bitmap_);
  }
  // The delegated constructor has finished by the time the body runs, so the context is ready for
  // the fill.
  MemoryDc(int width, int height, COLORREF fill) : MemoryDc(CreateCompatibleBitmap(nullptr, width, height)) {
    HBRUSH brush = CreateSolidBrush(fill);
    RECT all{0, 0, width, height};
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
  }
  ~MemoryDc() {
    // The order matters: GDI does not delete a bitmap that is still selected into a context, so it
    // is taken out first.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  // A copy would delete the same context and bitmap a second time.
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }

 private:
  HBITMAP bitmap_;
  HDC dc_;
  HGDIOBJ old_;
};

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  // GetObjectW returns the number of bytes written, so a full BITMAP shows that the handle was a
  // live bitmap.
  EXPECT_EQ(GetObjectW(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  return SIZE{info.bmWidth, info.bmHeight};
}

// ---- tests ----

struct LoadCase {
  const char* name;
  std::string bytes;
  UINT type;
  // The size asked for. Two zeros without LR_DEFAULTSIZE take the size from the file.
  int cx, cy;
  UINT flags;
  SIZE size;                             // expected; {0, 0}: the load fails
  std::vector<std::pair<POINT, COLORREF>> pixels;  // expected colours
};

TEST(ImageTest, LoadImageReadsBmpAndIcoFiles) {
  const std::vector<uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
  const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // Through the palette the top row reads red, green, blue, the same as in the colours above.
  const std::vector<uint32_t> indices = {1, 2, 3, 0, 3, 2};
  const std::string bottomUp24 = BmpFile(Dib(3, 2, 24, colours, false), 0);
  const std::string palette8 = BmpFile(Dib(3, 2, 8, indices, false, palette), 16);
  const std::string palette4 = BmpFile(Dib(3, 2, 4, indices, true, palette), 16);
  // The top row is white, black, white and the bottom row its inverse, so rows in the wrong order
  // would show.
  const std::string mono = BmpFile(Dib(3, 2, 1, {1, 0, 1, 0, 1, 0}, false, {0x000000, 0xFFFFFF}), 8);
  // The 12 covers the three channel masks, which stand where a palette would.
  const std::string fields32 = BmpFile(Dib(3, 2, 32, colours, true, {}, true), 12);
  // One colour for each size, so a single pixel tells which of the two images was loaded.
  const std::string twoIcons = IcoFile({{16, 0x00FF0000}, {32, 0x000000FF}});
  // A COLORREF keeps red in its lowest byte, the reverse of 0xRRGGBB: 0xFF0000 becomes 0x0000FF.
  auto colour = [](uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); };
  const std::vector<std::pair<POINT, COLORREF>> all = {
      {{0, 0}, colour(0xFF0000)}, {{1, 0}, colour(0x00FF00)}, {{2, 0}, colour(0x0000FF)},
      {{0, 1}, colour(0xFFFFFF)}, {{1, 1}, colour(0x000000)}, {{2, 1}, colour(0x808080)}};
  const std::vector<std::pair<POINT, COLORREF>> fromPalette = {
      {{0, 0}, RGB(255, 0, 0)}, {{1, 0}, RGB(0, 255, 0)}, {{2, 0}, RGB(0, 0, 255)}, {{0, 1}, RGB(0, 0, 0)}};
  // Scaling 3 x 2 to 6 x 4 doubles each pixel, so (5, 3) shows the grey of (2, 1). An icon asked
  // at 20 is 4 away from 16 and 12 from 32. The header case ends at byte 30 of the 54 header
  // bytes, and the cut icon loses the end of its 32 x 32 image, the one it asks for.
  const std::vector<LoadCase> cases = {
      {"24-bit bottom-up", bottomUp24, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE, {3, 2}, all},
      {"24-bit as DIB section", bottomUp24, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION | LR_DEFAULTSIZE, {3, 2}, all},
      {"8-bit palette", palette8, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE, {3, 2}, fromPalette},
      {"4-bit palette top-down", palette4, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE, {3, 2}, fromPalette},
      {"1-bit", mono, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE, {3, 2}, {{{0, 0}, RGB(255, 255, 255)}, {{1, 0}, RGB(0, 0, 0)}, {{1, 1}, RGB(255, 255, 255)}}},
      {"32-bit bitfields top-down", fields32, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE, {3, 2}, all},
      {"scaled to 6 x 4", bottomUp24, IMAGE_BITMAP, 6, 4, LR_LOADFROMFILE, {6, 4}, {{{1, 1}, RGB(255, 0, 0)}, {{5, 3}, RGB(128, 128, 128)}}},
      {"icon asked at 16", twoIcons, IMAGE_ICON, 16, 16, LR_LOADFROMFILE, {16, 16}, {{{5, 5}, RGB(255, 0, 0)}}},
      {"icon asked at 32", twoIcons, IMAGE_ICON, 32, 32, LR_LOADFROMFILE, {32, 32}, {{{5, 5}, RGB(0, 0, 255)}}},
      {"icon asked at 20: the nearest", twoIcons, IMAGE_ICON, 20, 20, LR_LOADFROMFILE, {20, 20}, {{{5, 5}, RGB(255, 0, 0)}}},
      {"icon of the default size", twoIcons, IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE, {32, 32}, {{{5, 5}, RGB(0, 0, 255)}}},
      {"icon without a size: the first", twoIcons, IMAGE_ICON, 0, 0, LR_LOADFROMFILE, {16, 16}, {{{5, 5}, RGB(255, 0, 0)}}},
      {"truncated bitmap", bottomUp24.substr(0, bottomUp24.size() - 4), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE, {0, 0}, {}},
      {"truncated header", bottomUp24.substr(0, 30), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE, {0, 0}, {}},
      {"truncated icon", twoIcons.substr(0, twoIcons.size() - 100), IMAGE_ICON, 32, 32, LR_LOADFROMFILE, {0, 0}, {}},
      {"not a bitmap", std::string("GIF89a and some more bytes of a picture that is no bitmap at all"), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE, {0, 0}, {}},
      {"an icon read as a bitmap", twoIcons, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE, {0, 0}, {}},
  };
  TempDir dir;
  int n = 0;
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The numbered names carry no extension, so the loader has to go by the requested type and the
    // content.
    const std::wstring path = dir.Write("image" + std::to_string(n++), c.bytes);
    // Clears the error of an earlier case, so the code read after a failure comes from this load.
    SetLastError(0);
    HANDLE image = LoadImageW(nullptr, path.c_str(), c.type, c.cx, c.cy, c.flags);
    if (c.size.cx == 0) {
      EXPECT_EQ(image, nullptr);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
      continue;
    }
    ASSERT_NE(image, nullptr);
    if (c.type == IMAGE_BITMAP) {
      EXPECT_EQ(BitmapSize(static_cast<HBITMAP>(image)).cx, c.size.cx);
      EXPECT_EQ(BitmapSize(static_cast<HBITMAP>(image)).cy, c.size.cy);
      // The context takes over the loaded bitmap and deletes it at the end of this block.
      MemoryDc dc(static_cast<HBITMAP>(image));
      for (auto [at, expected] : c.pixels) EXPECT_EQ(dc.At(at.x, at.y), expected) << at.x << "," << at.y;
    } else {
      ICONINFO info{};
      ASSERT_TRUE(GetIconInfo(static_cast<HICON>(image), &info));
      EXPECT_EQ(BitmapSize(info.hbmColor).cx, c.size.cx);
      EXPECT_EQ(BitmapSize(info.hbmColor).cy, c.size.cy);
      // GetIconInfo made both bitmaps for the caller, so they are deleted here, apart from the
      // icon itself.
      DeleteObject(info.hbmColor);
      DeleteObject(info.hbmMask);
      // No test icon contains this background colour, so finding it again at the corner proves
      // that nothing was drawn there.
      MemoryDc dc(c.size.cx, c.size.cy, RGB(1, 2, 3));
      ASSERT_TRUE(DrawIconEx(dc.dc(), 0, 0, static_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL));
      for (auto [at, expected] : c.pixels) EXPECT_EQ(dc.At(at.x, at.y), expected);
      EXPECT_EQ(dc.At(0, 0), RGB(1, 2, 3)) << "the masked corner shows the background";
      EXPECT_TRUE(DestroyIcon(static_cast<HICON>(image)));
    }
  }
  SetLastError(0);
  EXPECT_EQ(LoadImageW(nullptr, L"/no/such/folder/x.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  // A missing file is told apart from a file with bad content, which gives ERROR_INVALID_DATA
  // above.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(ImageTest, DibSectionsShareTheirBits) {
  struct Case {
    int bpp;
    bool topDown;
  };
  for (Case c : {Case{32, true}, Case{32, false}, Case{24, true}, Case{24, false}}) {
    SCOPED_TRACE(std::to_string(c.bpp) + (c.topDown ? " top-down" : " bottom-up"));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 3;
    // A negative height asks for rows stored top-down.
    info.bmiHeader.biHeight = c.topDown ? -2 : 2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(c.bpp);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bits, nullptr);
    BITMAP object{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof object, &object), static_cast<int>(sizeof object));
    EXPECT_EQ(object.bmBitsPixel, c.bpp);
    // The section reports the very memory it handed out, not a copy, which is what the writes
    // below depend on.
    EXPECT_EQ(object.bmBits, bits);
    const size_t stride = static_cast<size_t>(object.bmWidthBytes);
    EXPECT_EQ(stride, c.bpp == 32 ? 12u : 12u);  // 9 bytes of 24-bit pixels padded to 12
    // The caller writes blue into pixel (1, 0) of the image: row 0 is the last in memory
    // bottom-up.
    auto* byte = static_cast<uint8_t*>(bits) + (c.topDown ? 0 : stride) + static_cast<size_t>(c.bpp / 8);
    // Blue is the first byte of a pixel. For 24 bits bottom-up the offset is 12 + 3 = 15: the
    // second stored row, second pixel.
    byte[0] = 0xFF;
    // This deletes the section at the end of the round, so bits must not be used after that.
    MemoryDc dc(bitmap);
    EXPECT_EQ(dc.At(1, 0), RGB(0, 0, 255));
    EXPECT_EQ(dc.At(1, 1), RGB(0, 0, 0));
    // GDI drawing shows in the bits.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Right and bottom are exclusive, so this is the single pixel (2, 1).
    RECT cell{2, 1, 3, 2};
    FillRect(dc.dc(), &cell, red);
    DeleteObject(red);
    // Image row 1 is the second row in memory top-down and the first bottom-up. Red is the third
    // byte of a pixel, hence the index 2 below.
    const uint8_t* drawn = static_cast<uint8_t*>(bits) + (c.topDown ? stride : 0) + 2 * static_cast<size_t>(c.bpp / 8);
    EXPECT_EQ(drawn[2], 0xFF);
    EXPECT_EQ(drawn[0], 0x00);
    // GetDIBits answers the rows in the layout asked for.
    BITMAPINFO bottomUp{};
    bottomUp.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bottomUp.bmiHeader.biWidth = 3;
    bottomUp.bmiHeader.biHeight = 2;
    bottomUp.bmiHeader.biPlanes = 1;
    bottomUp.bmiHeader.biBitCount = 32;
    uint32_t rows[6] = {};
    EXPECT_EQ(GetDIBits(dc.dc(), bitmap, 0, 2, rows, &bottomUp, DIB_RGB_COLORS), 2);
    // Each row is three words, so rows[2] is image pixel (2, 1), the red cell. The top byte is
    // masked off because it carries no colour.
    EXPECT_EQ(rows[2] & 0xFFFFFF, 0xFF0000u) << "image row 1 comes first bottom-up";
    // The second stored row is image row 0, so this is pixel (1, 0), where the blue was written
    // straight into memory.
    EXPECT_EQ(rows[3 + 1] & 0xFFFFFF, 0x0000FFu);
  }
  BITMAPINFO bad{};
  bad.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bad.bmiHeader.biWidth = 3;
  bad.bmiHeader.biHeight = 2;
  bad.bmiHeader.biBitCount = 16;
  // Starts out non-null, so the null expected below shows that the failing call cleared it.
  void* bits = &bad;
  EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  // The depth is made valid again, which leaves the zero width as the cause of the next failure.
  bad.bmiHeader.biBitCount = 32;
  bad.bmiHeader.biWidth = 0;
  EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

TEST(ImageTest, BlitsCombineAndStretch) {
  // Raster operations of BitBlt on a source of 0x0F0F0F over a destination of 0x3C3C3C.
  struct RopCase {
    DWORD rop;
    COLORREF expected;
  };
  // Worked on one channel: 0F and 3C is 0C, or gives 3F, exclusive or gives 33, and the inverted
  // source is F0. SRCERASE is the source and the inverted destination: 0F and C3 is 03.
  for (RopCase c : {RopCase{SRCCOPY, RGB(0x0F, 0x0F, 0x0F)}, RopCase{SRCAND, RGB(0x0C, 0x0C, 0x0C)},
                    RopCase{SRCPAINT, RGB(0x3F, 0x3F, 0x3F)}, RopCase{SRCINVERT, RGB(0x33, 0x33, 0x33)},
                    RopCase{NOTSRCCOPY, RGB(0xF0, 0xF0, 0xF0)}, RopCase{SRCERASE, RGB(0x03, 0x03, 0x03)}}) {
    MemoryDc source(2, 2, RGB(0x0F, 0x0F, 0x0F));
    // A blit changes its destination, so each operation starts from a fresh one.
    MemoryDc dest(2, 2, RGB(0x3C, 0x3C, 0x3C));
    EXPECT_TRUE(BitBlt(dest.dc(), 0, 0, 2, 2, source.dc(), 0, 0, c.rop));
    EXPECT_EQ(dest.At(1, 1), c.expected) << std::hex << c.rop;
  }

  // A 2 x 2 checkerboard of black and white to one pixel: halftone answers the average,
  // colour-on-colour one of the squares.
  MemoryDc board(2, 2, RGB(0, 0, 0));
  SetPixel(board.dc(), 1, 0, RGB(255, 255, 255));
  SetPixel(board.dc(), 0, 1, RGB(255, 255, 255));
  struct StretchCase {
    int mode;
    bool averaged;
  };
  for (StretchCase c : {StretchCase{HALFTONE, true}, StretchCase{COLORONCOLOR, false}}) {
    // The starting colour is neither grey, black nor white, so a stretch that draws nothing fails
    // in both modes.
    MemoryDc one(1, 1, RGB(10, 200, 30));
    // The return value is the mode set before, and 0 means failure.
    EXPECT_NE(SetStretchBltMode(one.dc(), c.mode), 0);
    EXPECT_EQ(GetStretchBltMode(one.dc()), c.mode);
    EXPECT_TRUE(StretchBlt(one.dc(), 0, 0, 1, 1, board.dc(), 0, 0, 2, 2, SRCCOPY));
    const COLORREF got = one.At(0, 0);
    if (c.averaged) {
      // Two black and two white pixels average 127.5, so rounding either way is accepted.
      EXPECT_NEAR(GetRValue(got), 128, 1);
      EXPECT_EQ(GetRValue(got), GetGValue(got));
    } else {
      EXPECT_TRUE(got == RGB(0, 0, 0) || got == RGB(255, 255, 255)) << std::hex << got;
    }
  }
  // Enlarging by nearest pixel repeats each pixel; a negative width mirrors.
  MemoryDc big(4, 4, RGB(10, 200, 30));
  // Each source pixel covers a 2 x 2 block, so (3, 1) falls on source pixel (1, 0), which is
  // white.
  EXPECT_TRUE(StretchBlt(big.dc(), 0, 0, 4, 4, board.dc(), 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(big.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(big.At(1, 1), RGB(0, 0, 0));
  EXPECT_EQ(big.At(2, 0), RGB(255, 255, 255));
  EXPECT_EQ(big.At(3, 1), RGB(255, 255, 255));
  // From x = 3 a width of -4 runs left to column 0, so the source's left column lands on the
  // right.
  EXPECT_TRUE(StretchBlt(big.dc(), 3, 0, -4, 4, board.dc(), 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(big.At(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(big.At(3, 0), RGB(0, 0, 0));

  // TransparentBlt with the source's top-left colour leaves the destination there.
  MemoryDc picture(3, 3, RGB(0, 255, 0));
  SetPixel(picture.dc(), 1, 1, RGB(200, 0, 0));
  MemoryDc target(6, 6, RGB(0, 0, 90));
  // Doubling the 3 x 3 picture puts its red centre on columns and rows 2 and 3, and the green key
  // colour around it is left out.
  EXPECT_TRUE(TransparentBlt(target.dc(), 0, 0, 6, 6, picture.dc(), 0, 0, 3, 3, GetPixel(picture.dc(), 0, 0)));
  EXPECT_EQ(target.At(0, 0), RGB(0, 0, 90));
  EXPECT_EQ(target.At(5, 5), RGB(0, 0, 90));
  EXPECT_EQ(target.At(2, 2), RGB(200, 0, 0));
  EXPECT_EQ(target.At(3, 3), RGB(200, 0, 0));
  // An empty destination is an error, not a blit that succeeds without drawing.
  EXPECT_FALSE(TransparentBlt(target.dc(), 0, 0, 0, 6, picture.dc(), 0, 0, 3, 3, 0));
}

TEST(ImageTest, CreateBitmapAndCopyImage) {
  // A 1-bit bitmap: rows of whole 16-bit words, a set bit white.
  const uint8_t bits[] = {0xA0, 0x00, 0x40, 0x00};
  // The set bits of 0xA0 give the top row 1 0 1, those of 0x40 the bottom row 0 1 0; the second
  // byte of each row is padding.
  HBITMAP mono = CreateBitmap(3, 2, 1, 1, bits);
  ASSERT_NE(mono, nullptr);
  BITMAP info{};
  ASSERT_EQ(GetObjectW(mono, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmBitsPixel, 1);
  EXPECT_EQ(info.bmWidthBytes, 2);
  // An ordinary bitmap has no memory the caller may touch, unlike a DIB section.
  EXPECT_EQ(info.bmBits, nullptr);
  EXPECT_EQ(GetObjectW(mono, 4, &info), 0) << "a buffer too small for BITMAP";
  {
    // At double size (4, 1) comes from (2, 0) and (2, 2) from (1, 1), both set and so white, while
    // (2, 0) comes from the clear bit (1, 0).
    HBITMAP copy = static_cast<HBITMAP>(CopyImage(mono, IMAGE_BITMAP, 6, 4, 0));
    ASSERT_NE(copy, nullptr);
    MemoryDc dc(copy);
    EXPECT_EQ(dc.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(dc.At(2, 0), RGB(0, 0, 0));
    EXPECT_EQ(dc.At(4, 1), RGB(255, 255, 255));
    EXPECT_EQ(dc.At(2, 2), RGB(255, 255, 255));
    EXPECT_EQ(BitmapSize(copy).cx, 6);
  }
  // LR_COPYDELETEORG deletes the original.
  HBITMAP copy = static_cast<HBITMAP>(CopyImage(mono, IMAGE_BITMAP, 0, 0, LR_COPYDELETEORG));
  ASSERT_NE(copy, nullptr);
  // GetObjectType answers 0 for a handle that no longer names an object.
  EXPECT_EQ(GetObjectType(mono), 0u);
  EXPECT_EQ(BitmapSize(copy).cx, 3);
  DeleteObject(copy);
  EXPECT_EQ(CreateBitmap(3, 2, 1, 8, nullptr), nullptr);
  // The original went with LR_COPYDELETEORG above, so copying it again has to fail.
  EXPECT_EQ(CopyImage(mono, IMAGE_BITMAP, 0, 0, 0), nullptr);
}

// An icon of 4 x 4: red with the left column transparent by the mask, and one of alpha: blue at
// half alpha.
HICON MaskedIcon() {
  MemoryDc color(4, 4, RGB(255, 0, 0));
  RECT left{0, 0, 1, 4};
  // The column that the mask makes transparent is black in the colour bitmap. That black is what
  // DI_IMAGE shows, as it leaves the mask out.
  FillRect(color.dc(), &left, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Four rows of two bytes each; 0x80 sets the leftmost pixel of a row.
  const uint8_t maskBits[] = {0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0};
  HBITMAP mask = CreateBitmap(4, 4, 1, 1, maskBits);
  ICONINFO info{TRUE, 0, 0, mask, color.bitmap()};
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so the mask is deleted here and the colour bitmap when
  // its context goes out of scope. The caller owns the icon.
  DeleteObject(mask);
  return icon;
}

HICON AlphaIcon() {
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = 4;
  // Top-down, so pixels[0] below is the top-left corner.
  header.bmiHeader.biHeight = -4;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP color = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* pixels = static_cast<uint32_t*>(bits);
  // The blue is stored at full strength, not multiplied by the alpha; drawing does that, which is
  // why 128 is expected for it later.
  for (int i = 0; i < 16; ++i) pixels[i] = 0x800000FFu;  // blue, alpha 128
  pixels[0] = 0;                                         // fully transparent
  HBITMAP mask = CreateBitmap(4, 4, 1, 1, nullptr);       // all opaque: the alpha rules
  ICONINFO info{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  DeleteObject(color);
  return icon;
}

TEST(ImageTest, IconsDrawThroughMaskOrAlpha) {
  HICON masked = MaskedIcon();
  HICON alpha = AlphaIcon();
  ASSERT_NE(masked, nullptr);
  ASSERT_NE(alpha, nullptr);
  struct Case {
    const char* name;
    HICON icon;
    UINT flags;
    POINT at;
    COLORREF expected;  // over a background of (0, 200, 0)
  };
  // The mask is ANDed in: opaque pixels turn black and transparent ones keep the background. Half
  // alpha keeps 127 / 255 of the green, 200 * 127 / 255 = 99.6, and adds 255 * 128 / 255 = 128 of
  // blue.
  const Case cases[] = {
      {"normal: transparent column", masked, DI_NORMAL, {0, 1}, RGB(0, 200, 0)},
      {"normal: the image", masked, DI_NORMAL, {2, 1}, RGB(255, 0, 0)},
      {"mask: opaque part black", masked, DI_MASK, {2, 1}, RGB(0, 0, 0)},
      {"mask: transparent part kept", masked, DI_MASK, {0, 1}, RGB(0, 200, 0)},
      {"image alone: no mask", masked, DI_IMAGE, {0, 1}, RGB(0, 0, 0)},
      {"alpha: half blended", alpha, DI_NORMAL, {2, 2}, RGB(0, 100, 128)},
      {"alpha: zero keeps the background", alpha, DI_NORMAL, {0, 0}, RGB(0, 200, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Twice the icon's size, so that (5, 5) shows whether drawing stays inside the 4 x 4 pixels.
    MemoryDc dc(8, 8, RGB(0, 200, 0));
    EXPECT_TRUE(DrawIconEx(dc.dc(), 0, 0, c.icon, 0, 0, 0, nullptr, c.flags));
    const COLORREF got = dc.At(c.at.x, c.at.y);
    // One step either way allows for rounding in the blend.
    EXPECT_NEAR(GetRValue(got), GetRValue(c.expected), 1);
    EXPECT_NEAR(GetGValue(got), GetGValue(c.expected), 1);
    EXPECT_NEAR(GetBValue(got), GetBValue(c.expected), 1);
    EXPECT_EQ(dc.At(5, 5), RGB(0, 200, 0)) << "outside the icon";
  }
  // Scaled to 8 x 8 the transparent column is two pixels wide; DrawIcon uses the default size.
  MemoryDc dc(40, 40, RGB(0, 200, 0));
  EXPECT_TRUE(DrawIconEx(dc.dc(), 0, 0, masked, 8, 8, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(dc.At(1, 7), RGB(0, 200, 0));
  EXPECT_EQ(dc.At(2, 7), RGB(255, 0, 0));
  EXPECT_TRUE(DrawIcon(dc.dc(), 0, 0, masked));
  EXPECT_EQ(dc.At(31, 31), RGB(255, 0, 0));
  // At 32 x 32 each icon pixel is eight wide, so the transparent column covers x = 0 to 7. Row 31
  // is below the 8 x 8 icon drawn before, so the background there is untouched.
  EXPECT_EQ(dc.At(7, 31), RGB(0, 200, 0));
  EXPECT_EQ(dc.At(32, 32), RGB(0, 200, 0));

  // GetIconInfo hands out two new bitmaps that the caller deletes.
  const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(masked, &info));
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before + 2);
  {
    // The context takes over the mask and deletes it at the end of the block, as the next block
    // does with the colour bitmap. The count is back at its start after both.
    MemoryDc maskDc(info.hbmMask);
    // White is a set mask bit, which means transparent.
    EXPECT_EQ(maskDc.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(maskDc.At(1, 0), RGB(0, 0, 0));
  }
  {
    MemoryDc colorDc(info.hbmColor);
    EXPECT_EQ(colorDc.At(3, 3), RGB(255, 0, 0));
  }
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before);

  // Icons are counted among the user objects, apart from the bitmaps counted above.
  const DWORD icons = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  EXPECT_TRUE(DestroyIcon(masked));
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), icons - 1);
  // The handle is dead after the first call, so destroying it again and drawing it both have to
  // fail.
  EXPECT_FALSE(DestroyIcon(masked));
  EXPECT_FALSE(DrawIconEx(dc.dc(), 0, 0, masked, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_TRUE(DestroyIcon(alpha));
  // The stock icons are shared and survive DestroyIcon.
  HICON stock = LoadIconW(nullptr, IDI_WARNING);
  ASSERT_NE(stock, nullptr);
  // Loading the same stock icon twice gives one handle, not a second icon.
  EXPECT_EQ(LoadIconW(nullptr, IDI_WARNING), stock);
  EXPECT_TRUE(DestroyIcon(stock));
  EXPECT_TRUE(DrawIconEx(dc.dc(), 0, 0, stock, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
}

TEST(ImageTest, ImageListsHoldDrawAndRemove) {
  // At a height of 15 the images are not square, so width and height mixed up would show.
  for (int height : {16, 15}) {
    SCOPED_TRACE(height);
    CImageList list;
    ASSERT_TRUE(list.Create(16, height, ILC_MASK | ILC_COLOR32, 4, 4));
    int cx = 0, cy = 0;
    EXPECT_TRUE(list.GetIconSize(cx, cy));
    EXPECT_EQ(cy, height);
    // A strip of two images, magenta as the key colour: green and blue squares with a magenta
    // corner pixel each.
    MemoryDc strip(32, height, RGB(0, 255, 0));
    RECT right{16, 0, 32, height};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(strip.dc(), &right, blue);
    DeleteObject(blue);
    SetPixel(strip.dc(), 0, 0, RGB(255, 0, 255));
    SetPixel(strip.dc(), 16, 0, RGB(255, 0, 255));
    SelectObject(strip.dc(), GetStockObject(BLACK_BRUSH));  // keep the bitmap selected: ImageList_Add only reads
    // Cuts the 32-pixel strip into two images of 16 and returns the index of the first.
    EXPECT_EQ(list.Add(strip.bitmap(), RGB(255, 0, 255)), 0);
    EXPECT_EQ(list.GetImageCount(), 2);
    HICON icon = MaskedIcon();
    EXPECT_EQ(list.AddIcon(icon), 2);
    // Replacing keeps the index and the count. The list is now the icon, the blue square, the
    // icon.
    EXPECT_EQ(list.ReplaceIcon(0, icon), 0);
    // An index past the end is refused and must not append, as the count of 3 checks next.
    EXPECT_EQ(list.ReplaceIcon(7, icon), -1);
    EXPECT_EQ(list.GetImageCount(), 3);
    // Destroyed before anything is drawn, so the cases below also show that the list keeps its own
    // copy.
    DestroyIcon(icon);

    struct DrawCase {
      int index;
      UINT style;
      POINT at;
      COLORREF expected;  // over (200, 200, 200)
    };
    // The 4-pixel icon is stretched to the list's size, so its masked column covers x = 0 to 3 and
    // x = 9 falls in the red.
    const DrawCase draws[] = {
        {1, ILD_TRANSPARENT, {0, 0}, RGB(200, 200, 200)},  // the keyed corner
        {1, ILD_TRANSPARENT, {5, 5}, RGB(0, 0, 255)},
        {1, ILD_NORMAL, {0, 0}, RGB(200, 200, 200)},       // no background colour: transparent
        {0, ILD_TRANSPARENT, {1, 8}, RGB(200, 200, 200)},  // the icon's masked column, scaled
        {0, ILD_TRANSPARENT, {9, 8}, RGB(255, 0, 0)},
        {2, ILD_MASK, {9, 8}, RGB(0, 0, 0)},
    };
    for (const DrawCase& d : draws) {
      // Larger than the list's images, so (17, 17) has to keep the background in each case.
      MemoryDc dc(20, 20, RGB(200, 200, 200));
      EXPECT_TRUE(list.Draw(dc.dc(), d.index, 0, 0, d.style));
      EXPECT_EQ(dc.At(d.at.x, d.at.y), d.expected) << d.index << " style " << d.style;
      EXPECT_EQ(dc.At(17, 17), RGB(200, 200, 200));
    }
    // With a background colour ILD_NORMAL fills the transparent pixels with it.
    list.SetBkColor(RGB(9, 9, 9));
    MemoryDc dc(20, 20, RGB(200, 200, 200));
    EXPECT_TRUE(list.Draw(dc.dc(), 1, 0, 0, ILD_NORMAL));
    EXPECT_EQ(dc.At(0, 0), RGB(9, 9, 9));
    // The valid indices are 0 to 2 here, so 3 is just past the end.
    EXPECT_FALSE(list.Draw(dc.dc(), 3, 0, 0, ILD_NORMAL));

    EXPECT_TRUE(list.Remove(0));
    EXPECT_EQ(list.GetImageCount(), 2);
    EXPECT_FALSE(list.Remove(5));
    EXPECT_TRUE(list.RemoveAll());
    EXPECT_EQ(list.GetImageCount(), 0);
    EXPECT_TRUE(list.Destroy());
    EXPECT_TRUE(list.IsNull());
  }
  // Without ILC_MASK an image is drawn whole: the key colour stays.
  HIMAGELIST plain = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
  MemoryDc square(16, 16, RGB(255, 0, 255));
  // The key colour does not occur in the square, and with no mask in the list there is nothing to
  // hold it either.
  EXPECT_EQ(ImageList_AddMasked(plain, square.bitmap(), RGB(1, 1, 1)), 0);
  EXPECT_EQ(ImageList_Add(plain, square.bitmap(), nullptr), 1);
  MemoryDc dc(16, 16, RGB(200, 200, 200));
  // ILD_TRANSPARENT has no effect without a mask: the magenta is drawn like other colours.
  EXPECT_TRUE(ImageList_Draw(plain, 1, dc.dc(), 0, 0, ILD_TRANSPARENT));
  EXPECT_EQ(dc.At(3, 3), RGB(255, 0, 255));
  EXPECT_TRUE(ImageList_Destroy(plain));
  EXPECT_FALSE(ImageList_Destroy(plain));
  // A destroyed list counts as empty instead of failing in some other way.
  EXPECT_EQ(ImageList_GetImageCount(plain), 0);
  EXPECT_EQ(ImageList_Create(0, 16, ILC_MASK, 1, 1), nullptr);
}

TEST(ImageTest, FourThreadsMakeDrawAndFreeImages) {
  // Each thread makes, draws and frees its own bitmaps, icons and image lists; the tables they
  // share must keep every answer right and lose or keep nothing.
  const DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  const DWORD user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  // Each thread writes its own element alone, so the counts need no lock; they are read after the
  // joins.
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < 20; ++round) {
        HICON icon = MaskedIcon();
        HIMAGELIST list = ImageList_Create(16, 16, ILC_MASK | ILC_COLOR32, 1, 1);
        // An index of -1 appends, and the first image of a new list gets index 0.
        if (ImageList_ReplaceIcon(list, -1, icon) != 0) ++failures[t];
        MemoryDc dc(16, 16, RGB(0, 200, 0));
        ImageList_Draw(list, 0, dc.dc(), 0, 0, ILD_TRANSPARENT);
        // One pixel in the stretched transparent column and one in the red. A mix-up of handles
        // between the threads would show up here.
        if (dc.At(0, 0) != RGB(0, 200, 0) || dc.At(8, 8) != RGB(255, 0, 0)) ++failures[t];
        // The context and its bitmap go at the end of the round, so each round gives back all it
        // made.
        if (!ImageList_Destroy(list) || !DestroyIcon(icon)) ++failures[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
  // The counts cover the whole process, so they are compared once the four threads have ended.
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdi);
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), user);
}

// ---- the golden panel ----

std::string ReadBytes(const std::string& path) {
  // A file that cannot be opened reads as an empty string, which is why the caller checks for that
  // before it compares two runs.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Paints text, icons and a scaled bitmap at fixed places on a 160 x 64 panel. The places matter:
// the test below reads single pixels from them, and moving anything changes the golden image.
void PaintPanel(HDC dc) {
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  // The three words share one rectangle, so the alignment alone keeps them apart.
  RECT line{4, 2, 156, 16};
  DrawTextW(dc, L"Left", -1, &line, DT_LEFT | DT_SINGLELINE);
  DrawTextW(dc, L"Centre", -1, &line, DT_CENTER | DT_SINGLELINE);
  DrawTextW(dc, L"Right", -1, &line, DT_RIGHT | DT_SINGLELINE);
  // A negative height is the height of the characters without the internal leading.
  HFONT bold = CreateFontW(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Shell Dlg");
  HGDIOBJ old = SelectObject(dc, bold);
  SetTextColor(dc, RGB(160, 0, 0));
  TextOutW(dc, 4, 18, L"Bold", 4);
  // The font before is selected again first, so the bold one is no longer in use when it is
  // deleted.
  SelectObject(dc, old);
  DeleteObject(bold);
  // 900 tenths of a degree turn the text by 90 degrees, so it runs upwards from the point given to
  // TextOutW.
  HFONT up = CreateFontW(-11, 0, 900, 900, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Shell Dlg");
  old = SelectObject(dc, up);
  SetTextColor(dc, RGB(0, 0, 160));
  TextOutW(dc, 142, 60, L"Tab 1", 5);
  SelectObject(dc, old);
  DeleteObject(up);
  // An icon with a mask, at its size and doubled.
  HICON icon = MaskedIcon();
  DrawIconEx(dc, 4, 36, icon, 0, 0, 0, nullptr, DI_NORMAL);
  // At 16 x 16 each icon pixel is four wide: the transparent column lies at x = 12 to 15 and the
  // red at 16 to 27.
  DrawIconEx(dc, 12, 36, icon, 16, 16, 0, nullptr, DI_NORMAL);
  DestroyIcon(icon);
  // A bitmap of stripes, halftone-scaled from 8 x 8 into 20 x 12.
  MemoryDc stripes(8, 8, RGB(255, 255, 255));
  for (int x = 0; x < 8; x += 2) {
    RECT stripe{x, 0, x + 1, 8};
    // Red is 0 in the stripes and 255 in the white between them, so a red value in between proves
    // that the two were blended. Green rises from 0 to 240 over the four stripes.
    HBRUSH brush = CreateSolidBrush(RGB(0, 40 * x, 200));
    FillRect(stripes.dc(), &stripe, brush);
    DeleteObject(brush);
  }
  // Set just before the stretch; a mode that drops pixels would leave pure stripes and white.
  SetStretchBltMode(dc, HALFTONE);
  StretchBlt(dc, 40, 36, 20, 12, stripes.dc(), 0, 0, 8, 8, SRCCOPY);
}

TEST(ImageTest, ThePanelMatchesItsGoldenImage) {
  const fs::path dir = fs::path(PROJECT_BINARY_ROOT) / "screenshots" / "ImageTest";
  fs::create_directories(dir);
  std::vector<std::string> runs;
  platform::ui::Capture first;
  // The panel is painted twice from nothing, and equal files show that neither drawing nor saving
  // depends on leftover state.
  for (int run = 0; run < 2; ++run) {
    MemoryDc panel(160, 64, RGB(255, 255, 255));
    PaintPanel(panel.dc());
    const platform::ui::Capture image = platform::ui::CaptureBitmap(panel.bitmap());
    const std::string path = (dir / ("panel-" + std::to_string(run) + ".png")).string();
    ASSERT_TRUE(platform::ui::SaveCapturePng(image, path));
    runs.push_back(ReadBytes(path));
    // One image is enough for the golden comparison, as the other run has to match it byte for
    // byte.
    if (run == 0) first = image;
  }
  EXPECT_FALSE(runs[0].empty());
  EXPECT_TRUE(runs[0] == runs[1]) << "two runs wrote different files";
  // Returns the golden image, so the pixels below are read from the stored file and not from what
  // was just painted.
  const platform::ui::Capture expected = uitest::ExpectMatchesGolden(first, "image-panel");
  // The golden image holds the icon's red and the scaled stripes' blend, not a blank panel.
  EXPECT_EQ(expected.Pixel(20, 44), RGB(255, 0, 0));
  EXPECT_EQ(expected.Pixel(13, 44), RGB(255, 255, 255)) << "the icon's masked column";
  // Column 42 is the third of the 20 and covers 0.8 to 1.2 of the 8 source columns: half a stripe
  // and half white.
  const COLORREF blended = expected.Pixel(42, 40);
  EXPECT_GT(GetRValue(blended), 0);
  EXPECT_LT(GetRValue(blended), 255);
}

}  // namespace
