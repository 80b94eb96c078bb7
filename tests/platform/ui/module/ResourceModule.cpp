// A module with a resource table of its own, as the online module has: string 100, bitmap 102
// (4 x 2 pixels, each of another colour) and icon 202 (16 x 16 red, 32 x 32 blue, a transparent
// corner pixel in each), and a named text resource.
#include <cstdint>
#include <vector>

#include "platform/ui/Resources.h"

namespace {

const uint32_t kBitmap[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,
                            0xFF000000u, 0xFF808080u, 0xFFFFFF00u, 0xFF00FFFFu};
const PlatformImage kBitmapImage{4, 2, kBitmap};

std::vector<uint32_t> Square(int size, uint32_t color) {
  std::vector<uint32_t> pixels(static_cast<size_t>(size) * size, color);
  pixels[0] = 0;  // the top-left pixel is transparent
  return pixels;
}

const std::vector<uint32_t> kSmall = Square(16, 0xFFFF0000u);
const std::vector<uint32_t> kLarge = Square(32, 0xFF0000FFu);
const PlatformImage kIconImages[] = {{32, 32, kLarge.data()}, {16, 16, kSmall.data()}};
const PlatformIconGroup kIcon{2, kIconImages};

const wchar_t kString[] = L"Own module text";
const char kData[] = "raw";

const PlatformResource kEntries[] = {
    {RT_STRING, MAKEINTRESOURCEW(100), kString, sizeof(kString) - sizeof(wchar_t)},
    {RT_BITMAP, MAKEINTRESOURCEW(102), &kBitmapImage, sizeof(kBitmapImage)},
    {RT_GROUP_ICON, MAKEINTRESOURCEW(202), &kIcon, sizeof(kIcon)},
    {L"TEXTDATA", L"Greeting", kData, 3},
};
const PlatformResourceTable kTable{4, kEntries};

}  // namespace

extern "C" PLATFORM_API const PlatformResourceTable* PlatformModuleResources() { return &kTable; }
