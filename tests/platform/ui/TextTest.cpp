// Fonts and text: extents of the pinned fonts, metrics, the text calls' pixels and DrawText's
// layout.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "GoldenImage.h"
#include "UiTestSupport.h"
#include "platform/ui/gdi/Text.h"
#include "platform/win32/Windows.h"

namespace {

using platform::ui::test::SetTextMetricsMode;
using platform::ui::test::TextMetricsMode;

// A memory context with a white bitmap of its own, the GUI font selected or not.
class TextDc {
 public:
  explicit TextDc(int width = 200, int height = 60, bool guiFont = true) {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, width, height);
    old_ = SelectObject(dc_, bitmap_);
    RECT all{0, 0, width, height};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (guiFont) SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT));
  }
  ~TextDc() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  TextDc(const TextDc&) = delete;
  TextDc& operator=(const TextDc&) = delete;
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }

  SIZE Extent(const std::wstring& text) const {
    SIZE size{-1, -1};
    EXPECT_TRUE(GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size));
    return size;
  }
  // Pixels in the rectangle darker than mid-grey.
  int Dark(const RECT& r) const {
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const COLORREF c = GetPixel(dc_, x, y);
        if (c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128) ++count;
      }
    return count;
  }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

struct ExtentCase {
  const wchar_t* text;
  LONG width;
  LONG height;
};

constexpr ExtentCase kGuiExtents[] = {
    {L"Connected", 53, 13},
    {L"This button is currently disabled!", 157, 13},
    {L"W", 10, 13},
    {L"(", 4, 13},
};

// The start-up check: on a machine without the pinned fonts this fails with the engine's reason.
TEST(TextEngineStartTest, StartsWithThePinnedFonts) { EXPECT_EQ(platform::ui::TextEngineStartError(), ""); }

// The child of the test below: the engine started without its font folder; exits 3 when it
// refused to start (and says what it measured), 1 when it started.
[[noreturn]] void StartWithoutFonts() {
  if (!platform::ui::test::SetFontFolder("/nonexistent-font-folder")) std::_Exit(4);
  const std::string error = platform::ui::TextEngineStartError();
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE extent{-1, -1};
  GetTextExtentPoint32W(dc, L"Connected", 9, &extent);
  DeleteDC(dc);
  std::fprintf(stderr, "extent %ld\n", static_cast<long>(extent.cx));
  std::_Exit(error.empty() ? 1 : 3);
}

// Without its font files the engine refuses to start, names the file, and measures nothing
// (no other font stands in). In a process of its own, as the engine starts once.
TEST(TextEngineStartTest, RefusesToStartWithoutItsFontFiles) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartWithoutFonts(), ::testing::ExitedWithCode(3),
              "font file /nonexistent-font-folder/liberation2/LiberationSans-Regular.ttf is missing or unreadable "
              "\\(package fonts-liberation2(.|\n)*extent 0");
  // Once started, the folder cannot change.
  ASSERT_EQ(platform::ui::TextEngineStartError(), "");
  EXPECT_FALSE(platform::ui::test::SetFontFolder("/tmp"));
}

TEST(TextTest, TheGuiFontMeasuresThePinnedExtents) {
  TextDc t;
  for (const ExtentCase& c : kGuiExtents) {
    const SIZE size = t.Extent(c.text);
    EXPECT_EQ(size.cx, c.width) << testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(size.cy, c.height) << testing::PrintToString(std::wstring(c.text));
  }
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(t.dc(), &tm));
  EXPECT_EQ(tm.tmHeight, 13);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  EXPECT_EQ(tm.tmInternalLeading, 2);  // 13-pixel cell of an 11-pixel font
  EXPECT_EQ(tm.tmWeight, FW_NORMAL);
  EXPECT_GE(tm.tmMaxCharWidth, t.Extent(L"W").cx);
  EXPECT_GT(tm.tmAveCharWidth, 0);
  EXPECT_LT(tm.tmAveCharWidth, tm.tmMaxCharWidth);
  // An empty string is as wide as nothing and as high as the font.
  const SIZE empty = t.Extent(L"");
  EXPECT_EQ(empty.cx, 0);
  EXPECT_EQ(empty.cy, 13);
  SIZE size{};
  EXPECT_FALSE(GetTextExtentPoint32W(t.dc(), L"x", -1, &size));
  EXPECT_FALSE(GetTextExtentPoint32W(nullptr, L"x", 1, &size));
}

TEST(TextTest, DialogBaseUnitsAndTheSystemFont) {
  const SIZE gui = platform::ui::DialogBaseUnits(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  EXPECT_EQ(gui.cx, 6);
  EXPECT_EQ(gui.cy, 13);
  // GetDialogBaseUnits answers the system font's units, not a dialog font's.
  const SIZE system = platform::ui::DialogBaseUnits(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  const LONG units = GetDialogBaseUnits();
  EXPECT_EQ(LOWORD(units), system.cx);
  EXPECT_EQ(HIWORD(units), system.cy);
  EXPECT_EQ(system.cy, 16);
  EXPECT_GT(system.cx, gui.cx);

  // A fresh context draws with the 14-pixel bold system font, 16 pixels high.
  TextDc fresh(200, 60, false);
  EXPECT_EQ(GetCurrentObject(fresh.dc(), OBJ_FONT), GetStockObject(SYSTEM_FONT));
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(fresh.dc(), &tm));
  EXPECT_EQ(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 14);
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  EXPECT_GT(fresh.Extent(L"Connected").cx, 53);  // bold and larger than the GUI font
  EXPECT_EQ(fresh.Extent(L"Connected").cy, 16);
}

TEST(TextTest, TheFixedGridGivesSixByThirteenCells) {
  TextDc t;
  SetTextMetricsMode(TextMetricsMode::FixedGrid);
  const SIZE grid = t.Extent(L"Connected");
  TEXTMETRICW tm{};
  GetTextMetricsW(t.dc(), &tm);
  const SIZE units = platform::ui::DialogBaseUnits(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  SetTextMetricsMode(TextMetricsMode::Fonts);
  EXPECT_EQ(grid.cx, 54);
  EXPECT_EQ(grid.cy, 13);
  EXPECT_EQ(tm.tmHeight, 13);
  EXPECT_EQ(tm.tmAveCharWidth, 6);
  EXPECT_EQ(tm.tmMaxCharWidth, 6);
  EXPECT_EQ(units.cx, 6);  // (6 * 52 / 26 + 1) / 2
  EXPECT_EQ(t.Extent(L"Connected").cx, 53);
}

std::vector<SIZE> MeasureTable() {
  TextDc t;
  std::vector<SIZE> out;
  for (const ExtentCase& c : kGuiExtents) out.push_back(t.Extent(c.text));
  return out;
}

TEST(TextTest, FourThreadsMeasureTheSame) {
  const std::vector<SIZE> expected = MeasureTable();
  std::vector<std::vector<SIZE>> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results)
    threads.emplace_back([&result] {
      for (int round = 0; round < 20; ++round) result = MeasureTable();
    });
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) {
    ASSERT_EQ(result.size(), expected.size());
    for (size_t i = 0; i < result.size(); ++i) {
      EXPECT_EQ(result[i].cx, expected[i].cx);
      EXPECT_EQ(result[i].cy, expected[i].cy);
    }
  }
}

// The pinned extents again in a process of their own, with another HOME and locale: the font
// set-up is the layer's own, so neither may change a pixel.
TEST(TextTest, AnotherHomeAndLocaleMeasureTheSame) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::filesystem::path home = std::filesystem::temp_directory_path() / ("text-home-" + std::to_string(getpid()));
  std::filesystem::create_directories(home / ".config" / "fontconfig");
  // A user configuration that would make every face another, were it read.
  {
    std::FILE* conf = std::fopen((home / ".config" / "fontconfig" / "fonts.conf").c_str(), "w");
    ASSERT_NE(conf, nullptr);
    std::fputs("<?xml version=\"1.0\"?><fontconfig><match target=\"pattern\"><edit name=\"family\" mode=\"assign\">"
               "<string>DejaVu Serif</string></edit><edit name=\"pixelsize\" mode=\"assign\"><double>20</double>"
               "</edit></match></fontconfig>",
               conf);
    std::fclose(conf);
  }
  const std::string command = "HOME='" + home.string() + "' XDG_CONFIG_HOME='" + (home / ".config").string() +
                              "' LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 LANGUAGE=de '" + self +
                              "' --gtest_filter=TextTest.TheGuiFontMeasuresThePinnedExtents > '" + (home / "out.txt").string() +
                              "' 2>&1";
  const int status = std::system(command.c_str());
  std::string output;
  if (std::FILE* out = std::fopen((home / "out.txt").c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) output.append(buffer, n);
    std::fclose(out);
  }
  std::filesystem::remove_all(home);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

TEST(TextTest, FontObjects) {
  LOGFONTW asked{};
  asked.lfHeight = -14;
  asked.lfWeight = FW_BOLD;
  asked.lfItalic = 1;
  asked.lfEscapement = 900;
  std::wcscpy(asked.lfFaceName, L"MS Shell Dlg 2");
  HFONT font = CreateFontIndirectW(&asked);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
  EXPECT_EQ(GetObjectW(font, 0, nullptr), static_cast<int>(sizeof(LOGFONTW)));
  LOGFONTW back{};
  EXPECT_EQ(GetObjectW(font, sizeof back, &back), static_cast<int>(sizeof back));
  EXPECT_EQ(back.lfHeight, -14);
  EXPECT_EQ(back.lfWeight, FW_BOLD);
  EXPECT_EQ(back.lfItalic, 1);
  EXPECT_EQ(back.lfEscapement, 900);
  EXPECT_EQ(std::wstring(back.lfFaceName), L"MS Shell Dlg 2");
  // A shorter buffer takes what fits and nothing beyond.
  std::vector<unsigned char> part(12, 0xAB);
  EXPECT_EQ(GetObjectW(font, 8, part.data()), 8);
  EXPECT_EQ(part[8], 0xAB);
  LONG height = 0;
  std::memcpy(&height, part.data(), sizeof height);
  EXPECT_EQ(height, -14);
  EXPECT_EQ(GetObjectW(nullptr, sizeof back, &back), 0);
  EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);

  TextDc t;
  HGDIOBJ previous = SelectObject(t.dc(), font);
  EXPECT_EQ(previous, GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_FALSE(DeleteObject(font));  // selected
  wchar_t face[LF_FACESIZE] = {};
  EXPECT_EQ(GetTextFaceW(t.dc(), LF_FACESIZE, face), 15);
  EXPECT_EQ(std::wstring(face), L"MS Shell Dlg 2");
  EXPECT_EQ(GetTextFaceW(t.dc(), 3, face), 3);
  EXPECT_EQ(std::wstring(face), L"MS");
  EXPECT_EQ(GetTextFaceW(t.dc(), 0, nullptr), 15);
  EXPECT_EQ(SelectObject(t.dc(), previous), font);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(GetObjectType(font), 0u);
}

struct HeightCase {
  LONG lfHeight;
  LONG weight;
  LONG tmHeight;
  LONG characterHeight;
};

TEST(TextTest, HeightsAndFacesMapToThePinnedFont) {
  const HeightCase cases[] = {
      {-11, FW_NORMAL, 13, 11},  // the GUI font
      {13, FW_NORMAL, 13, 11},   // the same by its cell
      {-14, FW_BOLD, 16, 14},    // the system font
      {16, FW_BOLD, 16, 14},
      {0, FW_DONTCARE, 13, 11},  // the default height
  };
  TextDc t;
  for (const HeightCase& c : cases) {
    HFONT font = CreateFontW(c.lfHeight, 0, 0, 0, c.weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    HGDIOBJ old = SelectObject(t.dc(), font);
    TEXTMETRICW tm{};
    GetTextMetricsW(t.dc(), &tm);
    EXPECT_EQ(tm.tmHeight, c.tmHeight) << c.lfHeight;
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, c.characterHeight) << c.lfHeight;
    SelectObject(t.dc(), old);
    DeleteObject(font);
  }
  // Every dialog face is the same font: the same extents as the GUI font.
  for (const wchar_t* face : {L"MS Shell Dlg", L"MS Shell Dlg 2", L"MS Sans Serif", L"Tahoma", L"Arial"}) {
    HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    HGDIOBJ old = SelectObject(t.dc(), font);
    EXPECT_EQ(t.Extent(L"Connected").cx, 53) << testing::PrintToString(std::wstring(face));
    SelectObject(t.dc(), old);
    DeleteObject(font);
  }
  HFONT bold = CreateFontW(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Shell Dlg");
  HGDIOBJ old = SelectObject(t.dc(), bold);
  EXPECT_GT(t.Extent(L"Connected").cx, 53);
  SelectObject(t.dc(), old);
  DeleteObject(bold);
}

TEST(TextTest, SystemParametersAndDeviceCaps) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  for (const LOGFONTW* font : {&metrics.lfMessageFont, &metrics.lfStatusFont, &metrics.lfMenuFont}) {
    EXPECT_EQ(font->lfHeight, -11);
    EXPECT_EQ(font->lfWeight, FW_NORMAL);
  }
  EXPECT_EQ(metrics.lfCaptionFont.lfWeight, FW_BOLD);
  EXPECT_EQ(metrics.iScrollWidth, GetSystemMetrics(SM_CXVSCROLL));
  // The message font measures as the GUI font.
  HFONT message = CreateFontIndirectW(&metrics.lfMessageFont);
  TextDc t;
  HGDIOBJ old = SelectObject(t.dc(), message);
  EXPECT_EQ(t.Extent(L"Connected").cx, 53);
  SelectObject(t.dc(), old);
  DeleteObject(message);
  // The older structure without the padded border is taken too; another size is refused.
  NONCLIENTMETRICSW older{};
  older.cbSize = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
  older.iPaddedBorderWidth = 77;
  EXPECT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, older.cbSize, &older, 0));
  EXPECT_EQ(older.iPaddedBorderWidth, 77);
  EXPECT_EQ(older.lfMessageFont.lfHeight, -11);
  NONCLIENTMETRICSW wrong{};
  wrong.cbSize = 12;
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 12, &wrong, 0));

  EXPECT_EQ(GetDeviceCaps(t.dc(), LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(t.dc(), LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(t.dc(), BITSPIXEL), 32);
  EXPECT_GT(GetDeviceCaps(t.dc(), HORZRES), 0);
  EXPECT_GT(GetDeviceCaps(t.dc(), VERTRES), 0);
}

TEST(TextTest, MulDivRoundsAndRefuses) {
  struct Case {
    int number, numerator, denominator, expected;
  };
  const Case cases[] = {
      {8, 96, 72, 11},            // 8 points at 96 dpi, 10.67
      {-8, 96, 72, -11},          // the negative height of the same
      {5, 1, 2, 3},               // halves away from zero
      {-5, 1, 2, -3},
      {5, 1, -2, -3},
      {-5, -1, -2, -3},
      {7, 1, 3, 2},
      {1, 1, 0, -1},              // no denominator
      {0x40000000, 4, 1, -1},     // beyond 32 bits
      {0x40000000, 4, 2, -1},      // 2^31 is one beyond
      {0x40000000, 4, 3, 1431655765},  // the product needs 64 bits, the answer not
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << " * " << c.numerator << " / " << c.denominator;
}

// Where in a text the dark pixels are, column bounds.
struct Ink {
  int left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
};

Ink InkOf(const TextDc& t, const RECT& r) {
  Ink ink;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (t.Dark(RECT{x, y, x + 1, y + 1})) {
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x + 1);
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y + 1);
      }
  return ink;
}

TEST(TextTest, DrawTextLaysOutAndMeasures) {
  TextDc t(240, 120);
  // Wrapping at the given width: every line fits, the height is whole lines.
  RECT wrap{0, 0, 60, 0};
  const int height = DrawTextW(t.dc(), L"This button is currently disabled!", -1, &wrap, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(height % 13, 0);
  EXPECT_GE(height, 3 * 13);
  EXPECT_EQ(wrap.bottom, height);
  EXPECT_LE(wrap.right, 60);
  EXPECT_GT(wrap.right, 0);
  // Without the word break it is one line as wide as the extent.
  RECT one{0, 0, 60, 0};
  EXPECT_EQ(DrawTextW(t.dc(), L"This button is currently disabled!", -1, &one, DT_CALCRECT), 13);
  EXPECT_EQ(one.right, 157);
  // Line breaks count without DT_SINGLELINE and not with it.
  RECT lines{0, 0, 100, 0};
  EXPECT_EQ(DrawTextW(t.dc(), L"a\r\nb\nc", -1, &lines, DT_CALCRECT), 39);
  RECT flat{0, 0, 100, 0};
  EXPECT_EQ(DrawTextW(t.dc(), L"a\r\nb\nc", -1, &flat, DT_CALCRECT | DT_SINGLELINE), 13);
  // The prefix takes no room; "&&" is one '&'; DT_NOPREFIX keeps both.
  RECT prefixed{0, 0, 100, 0};
  DrawTextW(t.dc(), L"&File", -1, &prefixed, DT_CALCRECT);
  EXPECT_EQ(prefixed.right, t.Extent(L"File").cx);
  RECT amp{0, 0, 100, 0};
  DrawTextW(t.dc(), L"A&&B", -1, &amp, DT_CALCRECT);
  EXPECT_EQ(amp.right, t.Extent(L"A&B").cx);
  DrawTextW(t.dc(), L"A&&B", -1, &amp, DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(amp.right, t.Extent(L"A&&B").cx);
  // The end ellipsis shortens to the width.
  RECT cut{0, 0, 70, 0};
  DrawTextW(t.dc(), L"This button is currently disabled!", -1, &cut, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_LE(cut.right, 70);
  EXPECT_GT(cut.right, 50);
  // Tabs expand to stops of eight characters.
  RECT tab{0, 0, 200, 0};
  DrawTextW(t.dc(), L"a\tb", -1, &tab, DT_CALCRECT | DT_EXPANDTABS);
  EXPECT_EQ(tab.right, t.Extent(L"a       b").cx);
  EXPECT_EQ(DrawTextW(nullptr, L"a", -1, &tab, 0), 0);
}

TEST(TextTest, DrawTextPixels) {
  {
    // "&File": the F underlined under its glyph, the rest of the baseline row not.
    TextDc t(100, 30);
    SetBkMode(t.dc(), TRANSPARENT);
    RECT r{0, 0, 100, 30};
    EXPECT_EQ(DrawTextW(t.dc(), L"&File", -1, &r, DT_LEFT), 13);
    const int fWidth = t.Extent(L"F").cx;
    const int fileWidth = t.Extent(L"File").cx;
    TEXTMETRICW tm{};
    GetTextMetricsW(t.dc(), &tm);
    const RECT below{0, tm.tmAscent, fWidth, tm.tmHeight};
    const RECT belowRest{fWidth + 1, tm.tmAscent, fileWidth, tm.tmHeight};
    EXPECT_GE(t.Dark(below), fWidth - 2);  // a line under F
    EXPECT_EQ(t.Dark(belowRest), 0);        // none under "ile"
    TextDc plain(100, 30);
    SetBkMode(plain.dc(), TRANSPARENT);
    DrawTextW(plain.dc(), L"&File", -1, &r, DT_NOPREFIX);
    EXPECT_EQ(plain.Dark(RECT{0, tm.tmAscent, 4, tm.tmHeight}), 0);  // '&' has no descent
  }
  {
    // "&&" draws one '&': the ink is as wide as that of "A&B".
    TextDc a(100, 30), b(100, 30);
    RECT r{0, 0, 100, 30};
    DrawTextW(a.dc(), L"A&&B", -1, &r, 0);
    DrawTextW(b.dc(), L"A&B", -1, &r, DT_NOPREFIX);
    const Ink inkA = InkOf(a, r), inkB = InkOf(b, r);
    EXPECT_EQ(inkA.right, inkB.right);
    EXPECT_EQ(inkA.left, inkB.left);
  }
  {
    // Centred in both directions on one line; right aligned ends at the right.
    TextDc t(200, 60);
    RECT r{0, 0, 200, 60};
    const int answer = DrawTextW(t.dc(), L"W", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EXPECT_EQ(answer, (60 - 13) / 2 + 13);
    const Ink ink = InkOf(t, r);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 2);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 30, 3);
    TextDc right(200, 60);
    DrawTextW(right.dc(), L"W", -1, &r, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
    const Ink inkRight = InkOf(right, r);
    EXPECT_GE(inkRight.right, 197);
    EXPECT_GE(inkRight.top, 60 - 13);
  }
  {
    // Clipped to the rectangle unless DT_NOCLIP.
    TextDc clipped(100, 30), free(100, 30);
    RECT r{0, 0, 20, 30};
    DrawTextW(clipped.dc(), L"Connected", -1, &r, 0);
    DrawTextW(free.dc(), L"Connected", -1, &r, DT_NOCLIP);
    EXPECT_EQ(clipped.Dark(RECT{20, 0, 100, 30}), 0);
    EXPECT_GT(free.Dark(RECT{20, 0, 100, 30}), 0);
  }
}

TEST(TextTest, TextOutColoursAndBackground) {
  TextDc t(200, 60);
  SetTextColor(t.dc(), RGB(0, 0, 255));
  SetBkColor(t.dc(), RGB(255, 255, 0));
  SetBkMode(t.dc(), OPAQUE);
  ASSERT_TRUE(TextOutW(t.dc(), 10, 10, L"Connected", 9));
  // The cell is filled with the background; the glyphs are in the text colour.
  EXPECT_EQ(GetPixel(t.dc(), 10, 10), RGB(255, 255, 0));
  EXPECT_EQ(GetPixel(t.dc(), 10 + 52, 10 + 12), RGB(255, 255, 0));
  EXPECT_EQ(GetPixel(t.dc(), 10 + 53, 10), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(t.dc(), 10, 10 + 13), RGB(255, 255, 255));
  // Antialiased glyphs mix the two: inked pixels are blue over yellow, never another hue.
  int inked = 0;
  for (int x = 10; x < 63; ++x)
    for (int y = 10; y < 23; ++y) {
      const COLORREF c = GetPixel(t.dc(), x, y);
      EXPECT_EQ(GetRValue(c), GetGValue(c)) << x << "," << y;
      if (GetBValue(c) > 200 && GetRValue(c) < 100) ++inked;
    }
  EXPECT_GT(inked, 20);

  SetBkMode(t.dc(), TRANSPARENT);
  TextOutW(t.dc(), 10, 30, L"Connected", 9);
  EXPECT_EQ(GetPixel(t.dc(), 10, 30), RGB(255, 255, 255));

  // ETO_OPAQUE fills the whole rectangle, ETO_CLIPPED keeps the text in it; no text at all
  // still fills (a gradient band).
  TextDc e(200, 60);
  SetBkColor(e.dc(), RGB(0, 128, 0));
  RECT band{0, 0, 200, 5};
  ASSERT_TRUE(ExtTextOutW(e.dc(), 0, 0, ETO_OPAQUE, &band, nullptr, 0, nullptr));
  EXPECT_EQ(GetPixel(e.dc(), 199, 4), RGB(0, 128, 0));
  EXPECT_EQ(GetPixel(e.dc(), 199, 5), RGB(255, 255, 255));
  SetBkMode(e.dc(), TRANSPARENT);
  RECT box{0, 20, 20, 40};
  ExtTextOutW(e.dc(), 0, 20, ETO_CLIPPED, &box, L"Connected", 9, nullptr);
  EXPECT_GT(e.Dark(RECT{0, 20, 20, 40}), 0);
  EXPECT_EQ(e.Dark(RECT{20, 20, 200, 40}), 0);
  EXPECT_FALSE(TextOutW(e.dc(), 0, 0, L"x", -1));
}

TEST(TextTest, RotatedTextRunsUpAndDown) {
  struct Case {
    LONG escapement;
    RECT inkWithin;  // where the glyphs of "Connected" drawn at (50, 60) must lie
  };
  const Case cases[] = {
      {0, {50, 60, 50 + 53, 60 + 13}},
      {900, {50, 60 - 53, 50 + 13, 60}},   // upwards, glyph tops to the left
      {2700, {50 - 13, 60, 50, 60 + 53}},  // downwards
  };
  for (const Case& c : cases) {
    TextDc t(120, 120);
    SetBkMode(t.dc(), TRANSPARENT);
    HFONT font = CreateFontW(-11, 0, c.escapement, c.escapement, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                             L"MS Shell Dlg");
    HGDIOBJ old = SelectObject(t.dc(), font);
    TextOutW(t.dc(), 50, 60, L"Connected", 9);
    const Ink ink = InkOf(t, RECT{0, 0, 120, 120});
    EXPECT_GE(ink.left, c.inkWithin.left - 1) << c.escapement;
    EXPECT_LE(ink.right, c.inkWithin.right + 1) << c.escapement;
    EXPECT_GE(ink.top, c.inkWithin.top - 1) << c.escapement;
    EXPECT_LE(ink.bottom, c.inkWithin.bottom + 1) << c.escapement;
    // And it fills most of its long side.
    const int length = c.escapement == 0 ? ink.right - ink.left : ink.bottom - ink.top;
    EXPECT_GT(length, 45) << c.escapement;
    SelectObject(t.dc(), old);
    DeleteObject(font);
  }
}

// A small panel of text: left, centred and right aligned, bold, and rotated to run upwards.
void PaintPanel(HDC dc) {
  SetBkMode(dc, TRANSPARENT);
  RECT row{4, 4, 156, 17};
  DrawTextW(dc, L"Left", -1, &row, DT_LEFT | DT_SINGLELINE);
  DrawTextW(dc, L"Centre", -1, &row, DT_CENTER | DT_SINGLELINE);
  DrawTextW(dc, L"Right", -1, &row, DT_RIGHT | DT_SINGLELINE);
  HFONT bold = CreateFontW(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Shell Dlg");
  HGDIOBJ old = SelectObject(dc, bold);
  SetTextColor(dc, RGB(160, 0, 0));
  TextOutW(dc, 4, 22, L"Bold &File", 10);
  SelectObject(dc, old);
  DeleteObject(bold);
  HFONT up = CreateFontW(-11, 0, 900, 900, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Shell Dlg");
  old = SelectObject(dc, up);
  SetTextColor(dc, RGB(0, 0, 160));
  TextOutW(dc, 140, 56, L"Tab 1", 5);
  SelectObject(dc, old);
  DeleteObject(up);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 255, 160));
  RECT wrapped{4, 40, 100, 60};
  DrawTextW(dc, L"A status line that wraps", -1, &wrapped, DT_WORDBREAK | DT_END_ELLIPSIS);
}

std::string ReadBytes(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

TEST(TextTest, ThePanelMatchesItsGoldenImage) {
  const std::filesystem::path dir = std::filesystem::path(PROJECT_BINARY_ROOT) / "screenshots" / "TextTest";
  std::filesystem::create_directories(dir);
  std::vector<std::string> runs;
  platform::ui::Capture first;
  for (int run = 0; run < 2; ++run) {
    TextDc t(160, 64);
    PaintPanel(t.dc());
    const platform::ui::Capture image = platform::ui::CaptureBitmap(t.bitmap());
    const std::string path = (dir / ("panel-" + std::to_string(run) + ".png")).string();
    ASSERT_TRUE(platform::ui::SaveCapturePng(image, path));
    runs.push_back(ReadBytes(path));
    if (run == 0) first = image;
  }
  EXPECT_FALSE(runs[0].empty());
  EXPECT_TRUE(runs[0] == runs[1]) << "two runs wrote different files";

  const platform::ui::Capture expected = uitest::ExpectMatchesGolden(first, "text-panel");
  // The panel has text in it at all: the golden image is no blank one.
  size_t inked = 0;
  for (uint32_t pixel : expected.pixels)
    if (((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) < 3 * 128) ++inked;
  EXPECT_GT(inked, 200u);
}

}  // namespace
