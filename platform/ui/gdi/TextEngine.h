// The text engine (internal): Pango over a font set-up of its own. Every call into Pango,
// fontconfig and the font files runs under the engine's one lock; a caller that draws holds its
// image's mutex first, so the order is always the image's mutex, then the engine's.
#pragma once

#include <cairo.h>

#include <string>

#include "platform/ui/SysColors.h"
#include "platform/ui/gdi/Text.h"

namespace platform::ui::gdi {

// Metrics of a font (the fixed grid in that mode).
TEXTMETRICW FontMetrics(const LOGFONTW& font);
// The width of one line of text in pixels.
int TextWidth(const LOGFONTW& font, const std::wstring& text);
// Draws one line with its cell's top-left corner at (x, y) in the cairo context's space, rotated
// by the font's escapement about that point; underline: the index of a character to underline
// (-1: none).
void DrawTextLine(cairo_t* cr, const LOGFONTW& font, const std::wstring& text, double x, double y, COLORREF color,
                  int underline);

}  // namespace platform::ui::gdi
