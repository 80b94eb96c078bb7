// The "msctls_statusbar32" control (registered when the platform library loads, CS_GLOBALCLASS).
//
// A row of parts given by their right edges (SB_SETPARTS, -1 to the end of the bar, at most 256;
// one part to the end at creation). Borders as SB_GETBORDERS answers them: no horizontal border,
// 2 pixels above and below the parts and 2 pixels between parts, so part i spans from the edge
// of part i-1 plus 2 to its own edge (SB_GETRECT). Each part holds a text (SB_SETTEXTW: the low
// byte of wParam the part, SBT_NOBORDERS drawn without the sunken frame; tabs split it into a
// left, a centred and a right-aligned piece), an icon drawn left of the text (SB_SETICON; the
// caller keeps it) and a tip text. The bar's height is its font's height (at least 16, the
// icons') plus 6; with CCS_NORESIZE it keeps its size, otherwise it spans its parent's client
// width at the bottom (at the top with CCS_TOP) when created and on each WM_SIZE it gets (a
// parent forwards its own WM_SIZE), unless CCS_NOPARENTALIGN keeps it where it is.
// SBARS_SIZEGRIP draws the grip in the bottom right corner and takes its width from the last
// part. With SBARS_TOOLTIPS the bar owns a tooltip (TTS_ALWAYSTIP) with a tool per part and
// relays its own mouse messages to it; as documented, a part's tip text shows only when the
// part shows an icon and no text, or when its text is cut off.
// Not built (nothing uses them): simple mode, pop-out and owner-drawn parts, right-to-left text.
#pragma once

#include "platform/ui/controls/CommCtrl.h"
