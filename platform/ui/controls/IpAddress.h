// The "SysIPAddress32" control (registered when the platform library loads, CS_GLOBALCLASS): four
// child "EDIT" fields of up to three digits with dots drawn between them.
//
// The fields are made left to right, so EnumChildWindows and GW_CHILD order give them in octet
// order. They take digits only; a third digit or "." moves on to the next field (all of it
// selected), Backspace at the start of a field and Left/Right at its ends move to the neighbour.
// A field left with a value other than the one it had when it got the focus sends IPN_FIELDCHANGED
// (WM_NOTIFY to the parent) with the value as typed; then a value above 255 becomes 255. The
// fields are not tab stops (the control is), and WM_SETFOCUS of the control goes to the first.
//
// The fields' WM_COMMAND notifications reach the control's window (a superclass sees them
// first); it passes EN_CHANGE, EN_SETFOCUS and EN_KILLFOCUS on to its parent with its own id and
// window, the focus ones only when the focus enters or leaves the whole control. WM_ENABLE and
// WM_SETFONT reach the fields. IPM_SETADDRESS sets all four (no IPN_FIELDCHANGED); IPM_GETADDRESS
// answers the number of fields that are not blank (a blank field counts as 0 in the address).
//
// Not built (nothing uses them): IPM_CLEARADDRESS, IPM_SETRANGE, IPM_SETFOCUS, IPM_ISBLANK.
#pragma once

#include "platform/ui/controls/CommCtrl.h"
#include "platform/ui/controls/Edit.h"
