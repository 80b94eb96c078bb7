// A module with a resource table of its own, as the online module has: string 100, bitmap 102
// (4 x 2 pixels, each of another colour) and icon 202 (16 x 16 red, 32 x 32 blue, a transparent
// corner pixel in each), dialog 105 of 249 x 28 with two items, and a named text resource.
#include <cstdint>
#include <vector>

#include "platform/ui/Resources.h"
#include "platform/ui/dialogs/DialogTemplate.h"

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

const DialogItemTemplate kItems[] = {
    {L"BUTTON", 1, 0x50010001u, 0, 7, 7, 50, 14, L"OK"},
    {L"STATIC", 0xFFFF, 0x50000000u, 0, 7, 24, 100, 8, L"Text"},
};
const DialogTemplate kDialog{0x40000040u, 0, 0, 0, 249, 28, L"MS Shell Dlg", 8, 0, 0, nullptr, 2, kItems};

const PlatformResource kEntries[] = {
    {RT_DIALOG, MAKEINTRESOURCEW(105), &kDialog, sizeof(kDialog)},
    {RT_STRING, MAKEINTRESOURCEW(100), kString, sizeof(kString) - sizeof(wchar_t)},
    {RT_BITMAP, MAKEINTRESOURCEW(102), &kBitmapImage, sizeof(kBitmapImage)},
    {RT_GROUP_ICON, MAKEINTRESOURCEW(202), &kIcon, sizeof(kIcon)},
    {L"TEXTDATA", L"Greeting", kData, 3},
};
const PlatformResourceTable kTable{5, kEntries};

}  // namespace

extern "C" PLATFORM_API const PlatformResourceTable* PlatformModuleResources() { return &kTable; }
