// Template fonts and dialog units.
#include "platform/ui/dialogs/DialogTemplate.h"

#include <cwchar>

#include "platform/win32/WinError.h"

namespace platform::ui {

// Turns a dialog template into pixel measures: the template's font gives the base units, which
// scale dialog units to pixels. Without DS_SETFONT or a face the font is null, and BaseUnitsOf
// then falls back to the system's base units.
HFONT CreateTemplateFont(const DialogTemplate& dialogTemplate) {
  if (!(dialogTemplate.style & DS_SETFONT) || !dialogTemplate.face) return nullptr;
  LOGFONTW font{};
  // Points to a character height in pixels at 96 dpi: 8 points are 11 pixels.
  font.lfHeight = -MulDiv(dialogTemplate.pointSize, 96, 72);
  font.lfWeight = dialogTemplate.weight ? dialogTemplate.weight : FW_NORMAL;
  font.lfItalic = dialogTemplate.italic ? 1 : 0;
  font.lfCharSet = DEFAULT_CHARSET;
  // The zeroed record keeps its last character as the terminator when the face name is too long.
  std::wcsncpy(font.lfFaceName, dialogTemplate.face, LF_FACESIZE - 1);
  return CreateFontIndirectW(&font);
}

SIZE BaseUnitsOf(HFONT font) {
  if (font) return DialogBaseUnits(font);
  const LONG units = GetDialogBaseUnits();
  return SIZE{LOWORD(units), HIWORD(units)};
}

RECT DialogUnitsToPixels(const RECT& units, SIZE baseUnits) {
  // Each edge is rounded on its own, so widths depend on position: at base width 7, 1 to 3 becomes
  // 2 to 5, but 0 to 2 becomes 0 to 4.
  return RECT{MulDiv(units.left, baseUnits.cx, 4), MulDiv(units.top, baseUnits.cy, 8),
              MulDiv(units.right, baseUnits.cx, 4), MulDiv(units.bottom, baseUnits.cy, 8)};
}

SIZE TemplateClientSize(const DialogTemplate& dialogTemplate) {
  HFONT font = CreateTemplateFont(dialogTemplate);
  const SIZE base = BaseUnitsOf(font);
  if (font) DeleteObject(font);
  const RECT pixels = DialogUnitsToPixels(RECT{0, 0, dialogTemplate.cx, dialogTemplate.cy}, base);
  return SIZE{pixels.right, pixels.bottom};
}

const DialogTemplate* FindDialogTemplate(HMODULE module, LPCWSTR name) {
  const PlatformResource* entry = FindModuleResource(module, name, RT_DIALOG);
  if (!entry) return nullptr;
  // Only the fixed record's size is checked, not the items it points to.
  if (!entry->data || entry->size < sizeof(DialogTemplate)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return static_cast<const DialogTemplate*>(entry->data);
}

}  // namespace platform::ui
