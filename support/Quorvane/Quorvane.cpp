// The icon library the online user interface loads as "Quorvane.dll" (a data file): icons 1 to 37,
// each at 16 x 16 and 32 x 32, drawn here. Each icon is a shape (disc, square, diamond or
// triangle) in a colour of its own with a dark outline and a white mark of its id's bits, so that
// no two look alike; the state icons have the colours of their states.
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/ui/Resources.h"

namespace {

constexpr int kIconCount = 37;
constexpr int kSizes[] = {16, 32};

struct Style {
  uint32_t color;  // 0xRRGGBB
  int shape;       // 0 disc, 1 square, 2 diamond, 3 triangle
};

// The state icons: aborted, offline, direct mode, refreshing, not available, error, modified,
// normal, no connection and modified in device.
Style StyleOf(int id) {
  switch (id) {
    case 1: return {0xC62828, 2};   // aborted: red diamond
    case 2: return {0x8A8A8A, 0};   // offline: grey disc
    case 15: return {0x6A1B9A, 1};  // direct mode: purple square
    case 16: return {0x1E6FD9, 0};  // refreshing: blue disc
    case 29: return {0x9E9E9E, 1};  // not available: grey square
    case 30: return {0xE53935, 3};  // error: red triangle
    case 31: return {0xF9A825, 2};  // modified: amber diamond
    case 34: return {0x2E9D3A, 0};  // normal: green disc
    case 36: return {0x5D4037, 3};  // no state: brown triangle
    case 37: return {0xEF6C00, 1};  // modified in device: orange square
    default: break;
  }
  // The others: hues spread by the golden angle, so that neighbours differ.
  const double hue = std::fmod(id * 137.508, 360.0) / 60.0;
  const double x = 1.0 - std::fabs(std::fmod(hue, 2.0) - 1.0);
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(hue)) {
    case 0: r = 1, g = x; break;
    case 1: r = x, g = 1; break;
    case 2: g = 1, b = x; break;
    case 3: g = x, b = 1; break;
    case 4: r = x, b = 1; break;
    default: r = 1, b = x; break;
  }
  auto channel = [](double v) { return static_cast<uint32_t>(40 + v * 170); };
  return {(channel(r) << 16) | (channel(g) << 8) | channel(b), id % 4};
}

// Inside the shape, with the shape filling [0, 1] x [0, 1]; edge: within the outline band.
bool Inside(int shape, double x, double y, double inset) {
  switch (shape) {
    case 0: return std::hypot(x - 0.5, y - 0.5) <= 0.5 - inset;
    case 1: return x >= inset && x <= 1 - inset && y >= inset && y <= 1 - inset;
    case 2: return std::fabs(x - 0.5) + std::fabs(y - 0.5) <= 0.5 - inset * 1.41;
    default: {
      const double top = 0.05 + inset * 2, bottom = 0.95 - inset;
      if (y < top || y > bottom) return false;
      const double half = 0.5 * (y - 0.05) / 0.9 - inset;
      return std::fabs(x - 0.5) <= half;
    }
  }
}

// The id's bits as white dots in a grid of 3 x 2 in the middle of the icon.
bool Mark(int id, double x, double y) {
  for (int bit = 0; bit < 6; ++bit) {
    if (!((id >> bit) & 1)) continue;
    const double cx = 0.34 + 0.16 * (bit % 3), cy = 0.46 + 0.18 * (bit / 3);
    if (std::fabs(x - cx) <= 0.055 && std::fabs(y - cy) <= 0.065) return true;
  }
  return false;
}

std::vector<uint32_t> Draw(int id, int size) {
  const Style style = StyleOf(id);
  const double outline = 1.0 / size;  // one pixel
  std::vector<uint32_t> pixels(static_cast<size_t>(size) * size, 0);
  constexpr int kSamples = 4;  // per axis, for smooth edges
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px) {
      int fill = 0, edge = 0, mark = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = (px + (sx + 0.5) / kSamples) / size, y = (py + (sy + 0.5) / kSamples) / size;
          if (!Inside(style.shape, x, y, 0)) continue;
          if (!Inside(style.shape, x, y, outline)) ++edge;
          else if (Mark(id, x, y)) ++mark;
          else ++fill;
        }
      const int covered = fill + edge + mark;
      if (covered == 0) continue;
      double rgb[3];
      for (int c = 0; c < 3; ++c) {
        const double base = (style.color >> (16 - 8 * c)) & 0xFF;
        rgb[c] = (fill * base + edge * base * 0.45 + mark * 255.0) / covered;
      }
      const uint32_t alpha = static_cast<uint32_t>(std::lround(255.0 * covered / (kSamples * kSamples)));
      pixels[static_cast<size_t>(py) * size + px] = (alpha << 24) | (static_cast<uint32_t>(std::lround(rgb[0])) << 16) |
                                                    (static_cast<uint32_t>(std::lround(rgb[1])) << 8) |
                                                    static_cast<uint32_t>(std::lround(rgb[2]));
    }
  return pixels;
}

struct Library {
  std::vector<std::vector<uint32_t>> pixels;
  std::vector<PlatformImage> images;        // two per icon
  std::vector<PlatformIconGroup> groups;
  std::vector<PlatformResource> entries;
  PlatformResourceTable table{};

  Library() {
    pixels.reserve(kIconCount * 2);
    images.reserve(kIconCount * 2);
    for (int id = 1; id <= kIconCount; ++id)
      for (int size : kSizes) {
        pixels.push_back(Draw(id, size));
        images.push_back(PlatformImage{size, size, pixels.back().data()});
      }
    for (int i = 0; i < kIconCount; ++i) groups.push_back(PlatformIconGroup{2, &images[static_cast<size_t>(i) * 2]});
    for (int i = 0; i < kIconCount; ++i)
      entries.push_back(PlatformResource{RT_GROUP_ICON, MAKEINTRESOURCEW(i + 1), &groups[static_cast<size_t>(i)],
                                         static_cast<DWORD>(sizeof(PlatformIconGroup))});
    table = PlatformResourceTable{static_cast<int>(entries.size()), entries.data()};
  }
};

}  // namespace

extern "C" PLATFORM_API const PlatformResourceTable* PlatformModuleResources() {
  static const Library library;
  return &library.table;
}
