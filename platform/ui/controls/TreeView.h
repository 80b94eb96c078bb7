// The "SysTreeView32" control (registered when the platform library loads; CS_GLOBALCLASS,
// CS_DBLCLKS).
//
// Items are inserted under a parent (TVI_ROOT: at the top) after a sibling, TVI_FIRST or TVI_LAST
// (TVI_SORT: by text); a handle stays valid until its item is deleted, and stale handles are
// refused. The styles TVS_HASBUTTONS, TVS_HASLINES, TVS_LINESATROOT and TVS_SHOWSELALWAYS are read
// whenever they matter, so styles added after creation take effect at once.
//
// Notifications (WM_NOTIFY to the parent): TVN_SELCHANGINGW (non-zero vetoes) and TVN_SELCHANGEDW
// with the action TVC_BYMOUSE, TVC_BYKEYBOARD or TVC_UNKNOWN; TVN_ITEMEXPANDINGW (non-zero
// vetoes) and TVN_ITEMEXPANDEDW for every expansion by the user or by TVM_ENSUREVISIBLE and
// TVM_SELECTITEM, but for TVM_EXPAND only while the item lacks TVIS_EXPANDEDONCE; TVN_DELETEITEMW
// for every item deleted (children before their parent); TVN_KEYDOWN before a key acts;
// TVN_BEGINDRAGW / TVN_BEGINRDRAGW when a pressed button moves beyond the drag distance; NM_CLICK
// (before the click selects: a non-zero answer keeps the selection), NM_DBLCLK, NM_RCLICK (on the
// release; the selection stays, the parent hit-tests GetMessagePos; a zero answer sends
// WM_CONTEXTMENU), NM_RETURN, NM_SETFOCUS, NM_KILLFOCUS.
//
// Deleting the subtree that holds the selection selects its next sibling, else its previous
// sibling, else its parent (TVC_UNKNOWN); when no item is left the selection becomes null without
// notifications. Collapsing an item that hides the selection selects the item.
//
// Geometry: indent 19; item height max(font height + 3, image height + 1), rounded up to even as
// Windows does without TVS_NONEVENHEIGHT; the label is the text with 2 pixels on each side,
// 3 pixels right of the image. A vertical scroll bar shows when the items exceed the client height.
//
// Not built (nothing uses them): label editing, check boxes, custom draw, text callbacks,
// incremental search and the numpad keys, horizontal scrolling, drawing of the state image list
// (TVSIL_STATE is kept and answered only), drop highlight.
#pragma once

#include "platform/ui/controls/CommCtrl.h"
