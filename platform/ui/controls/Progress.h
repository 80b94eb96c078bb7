// The "msctls_progress32" control (registered when the platform library loads, CS_GLOBALCLASS).
//
// A position inside a range (0 to 100 at creation); PBM_SETPOS clamps to the range and answers
// the previous position, PBM_SETRANGE (16-bit bounds) and PBM_SETRANGE32 answer the previous range
// as MAKELRESULT(low, high) and clamp the position into the new one. The bar is drawn inside a
// sunken one-pixel frame on COLOR_BTNFACE: filled in COLOR_HIGHLIGHT for the proportion
// (position - low) / (high - low) of the inner width, from the left, or of the inner height from
// the bottom with PBS_VERTICAL; without PBS_SMOOTH the filled part is made of blocks with a
// two-pixel gap (a block is two thirds of the inner height wide, or of the width when vertical).
// PBM_DELTAPOS, PBM_SETSTEP and PBM_STEPIT (which wraps to the low end past the high one) as
// documented. Not built (nothing uses them): marquee, colours set by message, states.
#pragma once

#include "platform/ui/controls/CommCtrl.h"
