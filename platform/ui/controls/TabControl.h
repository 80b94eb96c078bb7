// The "SysTabControl32" control (registered when the platform library loads, CS_GLOBALCLASS, so
// that it can be found with GetClassInfoExW(NULL, ...) and superclassed).
//
// One row of tabs on top (TCS_TABS; TCM_GETROWCOUNT answers 1): a tab is as wide as its text in
// the control's font plus 6 pixels each side and as high as the font plus 6; the row starts 2
// pixels in from the left and the top. The selected tab is drawn raised: 2 pixels wider each
// side, 2 higher and joined to the frame of the display area below the row (TCM_GETITEMRECT
// answers the tab's unraised rectangle). Tabs that do not fit get two arrow buttons at the right
// end of the row, which scroll the row by one tab; the selected tab is scrolled into view.
// WM_SETFONT re-lays the tabs (and repaints when its lParam says so).
//
// A left click on a tab other than the selected one, or Left/Right with the focus, sends the
// parent WM_NOTIFY TCN_SELCHANGING (a nonzero answer keeps the selection), selects the tab and
// sends TCN_SELCHANGE; a click leaves the focus where it is (as TCS_FOCUSNEVER would), so that a
// page that had it can keep it. TCM_SETCURSEL selects without notifications, as documented. The first tab
// inserted becomes the selected one; deleting the selected tab leaves none selected.
// Not built (nothing uses them): multiple rows, tabs at the bottom or the sides, buttons, images,
// owner draw, TCM_ADJUSTRECT and the extended styles.
#pragma once

#include "platform/ui/controls/CommCtrl.h"
