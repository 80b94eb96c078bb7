// The "ToolbarWindow32" control (registered when the platform library loads, CS_GLOBALCLASS).
//
// A row of buttons from the left, each 24 x 22 pixels (images 16 x 15 centred in them) unless an
// image list of another size is set (the button is then the image plus 8 x 7); separators are
// iBitmap pixels wide, 8 when iBitmap is 0; hidden buttons take no room. The records of
// TB_ADDBUTTONSW and TB_GETBUTTON are TBBUTTON as laid out for this platform whatever size
// TB_BUTTONSTRUCTSIZE gave (20, the legacy size, is taken as a tag). The bar is as high as its
// buttons plus 2 pixels above and below; when created, on TB_AUTOSIZE and on each WM_SIZE it
// gets, it spans its parent's client width at the top (at the bottom with CCS_BOTTOM), unless
// CCS_NORESIZE keeps its size or CCS_NOPARENTALIGN its place.
//
// A left button press on an enabled button takes the capture and draws it pressed while the
// pointer stays on it; the release on the same button toggles a TBSTYLE_CHECK button first and
// then sends the parent WM_COMMAND (id, 0, toolbar). Disabled buttons draw greyed and ignore the
// mouse; checked buttons draw sunken; with TBSTYLE_FLAT buttons have no frame until pressed or
// checked. TB_ADDSTRINGW with hinst 0 appends the texts of a list ended by an empty one and
// answers the first new index; TB_GETSTRINGW (MAKEWPARAM(size, index)) copies one and answers
// its length, -1 for no such string.
//
// With TBSTYLE_TOOLTIPS the bar owns a tooltip (TTS_ALWAYSTIP, TB_GETTOOLTIPS) with one callback
// tool per button (uId the command id), relays its own mouse messages to it and forwards the
// tooltip's TTN_GETDISPINFOW to its parent as the tooltip sent it (hwndFrom the tooltip, idFrom
// the command id).
// Not built (nothing uses them): button labels, string resources for TB_ADDSTRINGW, wrapping,
// drop-downs, hot images, customisation and the extended styles.
#pragma once

#include "platform/ui/controls/CommCtrl.h"
