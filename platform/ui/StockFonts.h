// The fonts of the window system as the text layer will map them: every font the system's code
// asks for becomes Liberation Sans at 96 dpi, so that dialog units and text extents are the same
// on every machine.
//  - DEFAULT_GUI_FONT, and the dialog faces "MS Shell Dlg" and "MS Sans Serif" at 8 points:
//    Liberation Sans, regular, 11 pixels high;
//  - SYSTEM_FONT, the font of a fresh device context: Liberation Sans Bold, 14 pixels high.
#pragma once

// GetStockObject indices of the two stock fonts.
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

namespace platform::ui {

struct FontMapping {
  const wchar_t* face;    // what the code asks for
  int points;             // at this size (0: the stock font)
  const wchar_t* family;  // what draws it
  int pixels;             // character height in pixels
  bool bold;
};

inline constexpr FontMapping kGuiFont{L"MS Shell Dlg", 8, L"Liberation Sans", 11, false};
inline constexpr FontMapping kSansSerifFont{L"MS Sans Serif", 8, L"Liberation Sans", 11, false};
inline constexpr FontMapping kSystemFont{L"System", 0, L"Liberation Sans", 14, true};

}  // namespace platform::ui
