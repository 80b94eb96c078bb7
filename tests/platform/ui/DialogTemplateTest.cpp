// Dialog templates: the template font's base units and the conversion of dialog units to pixels.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/dialogs/DialogTemplate.h"
#include "platform/win32/Windows.h"

namespace {

// One template and the client size expected of it. Width is cx times the horizontal base unit over
// 4, height is cy times the vertical one over 8: 681 x 453 at 6 x 13 gives 1021.5 and 736.1, so
// 1022 x 736.
struct SizeCase {
  short cx, cy;
  DWORD style;
  const wchar_t* face;
  WORD points;
  SIZE pixels;
};

TEST(DialogTemplateTest, ClientSizesFollowTheTemplateFont) {
  // The pinned base units of "MS Shell Dlg" 8 are 6 x 13; halves round away from zero.
  const SizeCase cases[] = {
      {681, 453, DS_SETFONT, L"MS Shell Dlg", 8, {1022, 736}},
      {249, 28, DS_SETFONT, L"MS Shell Dlg", 8, {374, 46}},
      {230, 131, 0x46000040u, L"MS Shell Dlg", 8, {345, 213}},
      {351, 43, DS_SETFONT, L"MS Sans Serif", 8, {527, 70}},
      {187, 91, 0x44080048u, L"MS Shell Dlg", 8, {281, 148}},
      {297, 8, DS_SETFONT | DS_CONTROL, L"MS Shell Dlg 2", 8, {446, 13}},
      // Without DS_SETFONT the dialog has the system font's units, 9 x 16.
      {100, 40, DS_MODALFRAME, L"MS Shell Dlg", 8, {225, 80}},
  };
  for (const SizeCase& c : cases) {
    DialogTemplate t{};
    t.style = c.style;
    t.cx = c.cx;
    t.cy = c.cy;
    t.face = c.face;
    t.pointSize = c.points;
    const SIZE size = platform::ui::TemplateClientSize(t);
    EXPECT_EQ(size.cx, c.pixels.cx) << c.cx << " x " << c.cy;
    EXPECT_EQ(size.cy, c.pixels.cy) << c.cx << " x " << c.cy;
  }
}

TEST(DialogTemplateTest, TemplateFontsAndUnitConversion) {
  DialogTemplate t{};
  t.style = DS_SETFONT;
  t.face = L"MS Shell Dlg";
  t.pointSize = 8;
  t.weight = FW_BOLD;
  HFONT font = platform::ui::CreateTemplateFont(t);
  ASSERT_NE(font, nullptr);
  LOGFONTW logfont{};
  ASSERT_EQ(GetObjectW(font, sizeof logfont, &logfont), static_cast<int>(sizeof logfont));
  // A negative height asks for a character height: 8 points at 96 dots per inch are 10.67 pixels,
  // rounded to 11.
  EXPECT_EQ(logfont.lfHeight, -11);
  EXPECT_EQ(logfont.lfWeight, FW_BOLD);
  EXPECT_STREQ(logfont.lfFaceName, L"MS Shell Dlg");
  // The font belongs to the caller.
  DeleteObject(font);
  // Without DS_SETFONT there is no template font, although the face and size are still filled in.
  t.style = 0;
  EXPECT_EQ(platform::ui::CreateTemplateFont(t), nullptr);

  // Each edge converts on its own; negative halves round away from zero too.
  const RECT pixels = platform::ui::DialogUnitsToPixels(RECT{-3, -1, 7, 5}, SIZE{6, 13});
  // -3 * 6 / 4 is -4.5 and becomes -5; 7 * 6 / 4 is 10.5 and becomes 11.
  EXPECT_EQ(pixels.left, -5);
  EXPECT_EQ(pixels.top, -2);
  EXPECT_EQ(pixels.right, 11);
  EXPECT_EQ(pixels.bottom, 8);
  // No font means the system font's units.
  const SIZE system = platform::ui::BaseUnitsOf(nullptr);
  EXPECT_EQ(system.cx, LOWORD(GetDialogBaseUnits()));
  EXPECT_EQ(system.cy, HIWORD(GetDialogBaseUnits()));
}

TEST(DialogTemplateTest, AModuleKeepsItsTemplatesInItsResourceTable) {
  const std::string path = RESOURCE_MODULE_PATH;
  // Loaded as data, so none of the module's code runs.
  HMODULE module = LoadLibraryExW(std::wstring(path.begin(), path.end()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  const DialogTemplate* dialog = platform::ui::FindDialogTemplate(module, MAKEINTRESOURCEW(105));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->itemCount, 2);
  EXPECT_STREQ(dialog->items[0].className, L"BUTTON");
  EXPECT_STREQ(dialog->items[1].text, L"Text");
  // 249 x 28 units would give the same size: 373.5 and 45.5, both rounded up.
  const SIZE size = platform::ui::TemplateClientSize(*dialog);
  EXPECT_EQ(size.cx, 374);
  EXPECT_EQ(size.cy, 46);
  // Cleared first, so the error read below was set by the failed lookup.
  SetLastError(0);
  EXPECT_EQ(platform::ui::FindDialogTemplate(module, MAKEINTRESOURCEW(106)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  FreeLibrary(module);
}

}  // namespace
