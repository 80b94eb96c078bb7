// Module resources: a module's own table (strings, bitmaps, icons, named data), the stand-in icon
// library "Quorvane.dll" loaded as a data file, and the counts of live GDI and user objects.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/ui/Resources.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/win32/Windows.h"

namespace {

// Widens each char by itself, with no code page involved, so it suits plain ASCII text such as the
// path macros below.
std::wstring Wide(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

// The pixels of an icon drawn over black at its own size.
std::vector<COLORREF> IconPixels(HICON icon, int size) {
  // A memory DC of its own keeps the drawing off the screen.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, size, size);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // The black background is what shows through the transparent parts, so a transparent pixel reads
  // back as RGB(0, 0, 0).
  PatBlt(dc, 0, 0, size, size, BLACKNESS);
  // With width and height 0 and no DI_DEFAULTSIZE, the icon is drawn at its actual size instead of
  // being stretched.
  EXPECT_TRUE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  std::vector<COLORREF> pixels;
  // Rows are stored one after another, so pixel (x, y) lies at index y * size + x.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) pixels.push_back(GetPixel(dc, x, y));
  // A bitmap cannot be deleted properly while it is selected into a DC, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return pixels;
}

// Reads the size from the icon's colour bitmap, and answers {0, 0} when the icon cannot be
// queried, which fails the callers' width checks. GetIconInfo hands out new copies of both
// bitmaps, so they are deleted here; otherwise each call would leak two GDI objects.
SIZE IconSize(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return {0, 0};
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return {bitmap.bmWidth, bitmap.bmHeight};
}

// Loads the same module twice, once with flags 0 and once as a data file, so that the test body
// can demand the same answers from both handles. TearDown frees each handle once.
class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (DWORD flags : {0u, static_cast<DWORD>(LOAD_LIBRARY_AS_DATAFILE)}) {
      modules_.push_back(LoadLibraryExW(Wide(RESOURCE_MODULE_PATH).c_str(), nullptr, flags));
      ASSERT_NE(modules_.back(), nullptr);
    }
  }
  void TearDown() override {
    for (HMODULE m : modules_) FreeLibrary(m);
  }
  std::vector<HMODULE> modules_;  // loaded normally and as a data file
};

TEST_F(ResourceTest, AModuleAnswersItsStringBitmapAndIcon) {
  for (HMODULE module : modules_) {
    wchar_t buffer[64];
    EXPECT_EQ(LoadStringW(module, 100, buffer, 64), 15);
    EXPECT_STREQ(buffer, L"Own module text");
    // Room for 4 characters means 3 of text and the terminating null; the result counts the 3
    // only.
    EXPECT_EQ(LoadStringW(module, 100, buffer, 4), 3) << "truncated to the buffer";
    EXPECT_STREQ(buffer, L"Own");
    const wchar_t* direct = nullptr;
    // A buffer length of 0 asks for no copy: the call stores a pointer to the text inside the
    // resource itself. That text is not null-terminated, so the returned length of 15 has to be
    // used to build the string.
    EXPECT_EQ(LoadStringW(module, 100, reinterpret_cast<LPWSTR>(&direct), 0), 15);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(std::wstring(direct, 15), L"Own module text");
    // The marker shows that a missing string still writes an empty string into the buffer.
    buffer[0] = L'x';
    EXPECT_EQ(LoadStringW(module, 101, buffer, 64), 0);
    EXPECT_EQ(buffer[0], 0);

    HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(102));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 4);
    EXPECT_EQ(info.bmHeight, 2);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(255, 255, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    // "#102" is the text form of the integer name 102. The 4 x 2 bitmap is stretched to the 8 x 6
    // asked for, and as a DIB section it exposes its pixels through bmBits.
    HBITMAP scaled = static_cast<HBITMAP>(LoadImageW(module, L"#102", IMAGE_BITMAP, 8, 6, LR_CREATEDIBSECTION));
    ASSERT_NE(scaled, nullptr);
    GetObjectW(scaled, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 8);
    EXPECT_NE(info.bmBits, nullptr);
    DeleteObject(scaled);

    // Icon 202: the 16 x 16 entry when asked for 16, the 32 x 32 one for LoadIcon.
    HICON small = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(202), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(IconSize(small).cx, 16);
    const std::vector<COLORREF> pixels = IconPixels(small, 16);
    EXPECT_EQ(pixels[0], RGB(0, 0, 0)) << "the transparent corner";
    // Index 17 is 1 * 16 + 1, the pixel at (1, 1), just inside the transparent corner.
    EXPECT_EQ(pixels[17], RGB(255, 0, 0));
    DestroyIcon(small);
    HICON large = LoadIconW(module, MAKEINTRESOURCEW(202));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(IconSize(large).cx, 32);
    // Index 40 is 1 * 32 + 8, the pixel at (8, 1). Its blue, unlike the red of the small entry,
    // tells the two pictures apart.
    EXPECT_EQ(IconPixels(large, 32)[40], RGB(0, 0, 255));
    DestroyIcon(large);

    HRSRC found = FindResourceW(module, L"greeting", L"TEXTDATA");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(SizeofResource(module, found), 3u);
    // The data is 3 raw bytes with no terminator, so the length is passed explicitly.
    EXPECT_EQ(std::string(static_cast<const char*>(LockResource(LoadResource(module, found))), 3), "raw");

    struct Missing {
      LPCWSTR name;
      LPCWSTR type;
      DWORD error;
    };
    // The error separates a type that exists without that name from a type the module lacks
    // altogether. The trailing x keeps "#0102x" from passing for the number 102.
    for (Missing m : {Missing{MAKEINTRESOURCEW(103), RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
                      Missing{MAKEINTRESOURCEW(102), RT_MENU, ERROR_RESOURCE_TYPE_NOT_FOUND},
                      Missing{L"#0102x", RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND}}) {
      // Cleared in each round, so that an error left by the round before cannot satisfy the check.
      SetLastError(0);
      EXPECT_EQ(FindResourceW(module, m.name, m.type), nullptr);
      EXPECT_EQ(GetLastError(), m.error);
    }
    SetLastError(0);
    EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(203), IMAGE_ICON, 16, 16, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  }
  // A module without a table (the platform library itself) has no resources.
  SetLastError(0);
  // The address of LoadStringW serves to find the module that implements it.
  EXPECT_EQ(LoadStringW(platform::ModuleFromAddress(reinterpret_cast<const void*>(&LoadStringW)), 100, nullptr, 0), 0);
  EXPECT_EQ(FindResourceW(platform::ModuleFromAddress(reinterpret_cast<const void*>(&LoadStringW)), MAKEINTRESOURCEW(1), RT_ICON),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

TEST(QuorvaneTest, TheIconLibraryAnswersIcons1To37) {
  const std::wstring path = Wide(QUORVANE_DIR) + L"\\Quorvane.dll";
  HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(library, nullptr);
  std::set<std::vector<COLORREF>> seen;
  // 38 slots let an id from 1 to 37 be the index directly; slot 0 stays empty.
  std::vector<std::vector<COLORREF>> byId(38);
  for (int id = 1; id <= 37; ++id) {
    SCOPED_TRACE(id);
    HICON icon = static_cast<HICON>(LoadImageW(library, MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(IconSize(icon).cx, 16);
    byId[id] = IconPixels(icon, 16);
    // The set drops equal pictures, so it reaches 37 entries only if no two icons share the same
    // pixels.
    seen.insert(byId[id]);
    DestroyIcon(icon);
    HICON large = static_cast<HICON>(LoadImageW(library, MAKEINTRESOURCEW(id), IMAGE_ICON, 32, 32, 0));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(IconSize(large).cx, 32);
    DestroyIcon(large);
  }
  EXPECT_EQ(seen.size(), 37u) << "every icon looks different";
  // The state icons carry their states' colours below their centres: normal green, error red,
  // modified amber.
  auto centre = [&](int id) { return byId[id][12 * 16 + 8]; };
  // The colour bytes are promoted to int before the margin is added, so the sums cannot wrap at
  // 255.
  EXPECT_GT(GetGValue(centre(34)), GetRValue(centre(34)) + 60);
  EXPECT_GT(GetRValue(centre(30)), GetGValue(centre(30)) + 100);
  EXPECT_GT(GetRValue(centre(31)), GetBValue(centre(31)) + 100);
  EXPECT_GT(GetGValue(centre(31)), GetBValue(centre(31)) + 60);
  SetLastError(0);
  // 38 and 0 are the ids just outside both ends of the range.
  EXPECT_EQ(LoadImageW(library, MAKEINTRESOURCEW(38), IMAGE_ICON, 16, 16, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(LoadImageW(library, MAKEINTRESOURCEW(0), IMAGE_ICON, 16, 16, 0), nullptr);
  EXPECT_TRUE(FreeLibrary(library));
  // By name alone: the library lies in the system folder.
  library = LoadLibraryExW(L"Quorvane.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(library, nullptr);
  HICON icon = LoadIconW(library, MAKEINTRESOURCEW(1));
  EXPECT_NE(icon, nullptr);
  DestroyIcon(icon);
  FreeLibrary(library);
}

TEST(GuiResourcesTest, CountsFollowCreationAndDeletion) {
  const HANDLE self = GetCurrentProcess();
  // Counts are compared with this starting value, since the process may already own objects.
  const DWORD start = GetGuiResources(self, GR_GDIOBJECTS);
  std::vector<HBITMAP> bitmaps;
  for (int i = 1; i <= 3; ++i) {
    bitmaps.push_back(CreateCompatibleBitmap(nullptr, 4, 4));
    EXPECT_EQ(GetGuiResources(self, GR_GDIOBJECTS), start + static_cast<DWORD>(i));
  }
  HIMAGELIST list = ImageList_Create(16, 16, ILC_MASK, 1, 1);
  // The 3 bitmaps above plus the list's picture and its ILC_MASK mask make 5.
  EXPECT_EQ(GetGuiResources(self, GR_GDIOBJECTS), start + 5) << "an image list holds two bitmaps";
  ImageList_Destroy(list);
  for (HBITMAP bitmap : bitmaps) EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_EQ(GetGuiResources(self, GR_GDIOBJECTS), start);

  const DWORD icons = GetGuiResources(self, GR_USEROBJECTS);
  HBITMAP mask = CreateBitmap(2, 2, 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, nullptr};
  // Without a colour bitmap the mask holds two halves, the AND mask above the XOR mask, so a
  // height of 4 describes a 2 x 2 icon.
  HBITMAP tall = CreateBitmap(2, 4, 1, 1, nullptr);
  info.hbmMask = tall;
  HICON icon = CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(GetGuiResources(self, GR_USEROBJECTS), icons + 1);
  DestroyIcon(icon);
  EXPECT_EQ(GetGuiResources(self, GR_USEROBJECTS), icons);
  // CreateIconIndirect copies the bitmaps it is given, so both remain the test's to delete.
  DeleteObject(mask);
  DeleteObject(tall);
  // 7 is neither of the two kinds of object that can be counted.
  EXPECT_EQ(GetGuiResources(self, 7), 0u);
}

}  // namespace
