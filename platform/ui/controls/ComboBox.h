// The system "COMBOBOX" class, drop-down list only (registered when the platform library loads,
// CS_GLOBALCLASS and CS_DBLCLKS): a selection field with a button, and a list of class "ComboLBox"
// that drops below the field (above it when the work area has no room) while the user picks.
//
// Geometry: the height given at creation, SetWindowPos or MoveWindow is the closed field plus the
// dropped list; the window itself keeps the closed height (the selection field, CB_GETITEMHEIGHT
// -1, is the font's height plus 2; the client area 2 more; the non-client edges on top). The list
// is as wide as the window and shows enough rows of the item height to fill the height below the
// field, the last row whole (at least one, at most the number of entries), with a vertical scroll
// bar when the entries do not fit.
//
// Notifications (WM_COMMAND to the parent) come in one fixed order:
//  - opening (click on the field, F4, Alt+Down or Alt+Up, CB_SHOWDROPDOWN TRUE): CBN_DROPDOWN, then
//    the list shows, sized after the handler had its say;
//  - picking (click on an entry, Enter, F4 or Alt+arrow while open): the selection is set,
//    CBN_SELENDOK, the list hides, CBN_CLOSEUP, then CBN_SELCHANGE when the selection differs from
//    the one before the pick;
//  - cancelling (Escape, a click outside the list, focus loss, disabling): CBN_SELENDCANCEL, the
//    selection of the opening restored, the list hides, CBN_CLOSEUP, CBN_SELCHANGE when the
//    restore changed the selection (so that a parent told of each step is told of the end too),
//    and for focus loss CBN_KILLFOCUS last;
//  - CB_SHOWDROPDOWN FALSE: the list hides with CBN_CLOSEUP, the selection stays.
// Arrow keys (closed or open) and Home/End move the selection, a character selects the next entry
// that starts with it; each change is one CBN_SELCHANGE. CB_SETCURSEL notifies nothing.
//
// CBS_SIMPLE and CBS_DROPDOWN (which need an edit field) are not built: creating one fails with a
// line on the debugger output. Nor are owner-drawn or sorted lists (nothing uses them).
#pragma once

#include "platform/ui/controls/Edit.h"  // WM_CLEAR and the clipboard messages
#include "platform/ui/dialogs/Dialogs.h"

#define WC_COMBOBOXW L"COMBOBOX"

#define CBS_SIMPLE 0x0001u
#define CBS_DROPDOWN 0x0002u
#define CBS_DROPDOWNLIST 0x0003u
#define CBS_HASSTRINGS 0x0200u

#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)

#define CB_ADDSTRING 0x0143u
#define CB_DELETESTRING 0x0144u
#define CB_GETCOUNT 0x0146u
#define CB_GETCURSEL 0x0147u
#define CB_GETLBTEXT 0x0148u
#define CB_GETLBTEXTLEN 0x0149u
#define CB_RESETCONTENT 0x014Bu
#define CB_SETCURSEL 0x014Eu
#define CB_SHOWDROPDOWN 0x014Fu
#define CB_GETITEMDATA 0x0150u
#define CB_SETITEMDATA 0x0151u
#define CB_GETITEMHEIGHT 0x0154u
#define CB_GETDROPPEDSTATE 0x0157u

#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

namespace platform::ui {
// Registers "COMBOBOX" and "ComboLBox" (done once when the library loads; further calls do
// nothing).
PLATFORM_API void RegisterComboBoxClass();
}  // namespace platform::ui
