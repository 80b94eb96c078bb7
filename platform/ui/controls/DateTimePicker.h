// The "SysDateTimePick32" control, short date only (registered when the platform library loads,
// CS_GLOBALCLASS): a field that shows a date in the user locale's short format ("M/d/yyyy" for
// en-US) with a button that drops a month calendar (a pop-up of class "SysMonthCal32").
//
// DTM_SETSYSTEMTIME (GDT_VALID) sets date and time of day, failing for a date that does not
// exist; DTM_GETSYSTEMTIME answers GDT_VALID; neither notifies. The user changes only the date:
// the time of day stays. Every change the user makes sends DTN_DATETIMECHANGE (WM_NOTIFY with
// NMDATETIMECHANGE, GDT_VALID).
//
// Keys in the field: Left/Right choose the part (month, day, year); Up/Down step it, month and day
// wrapping within their range, the day clamped to the month's last (31 January and a month up is
// 28 or 29 February); digits type the part (a part is done when no further digit would fit, then
// the next part is chosen; a separator chooses it too); the year takes four digits.
// F4 or Alt+Down opens the calendar: DTN_DROPDOWN before it shows. In the calendar the arrows move
// the picked day by a day or a week, Page Up/Down by a month, the buttons beside the title by a
// month; Enter or a click on a day sets that date (DTN_DATETIMECHANGE when it differs) and closes
// (DTN_CLOSEUP); Escape, F4, a click outside or the focus leaving close without a change
// (DTN_CLOSEUP only). Today (GetLocalTime, so the virtual clock) is framed.
//
// Painting: BeginPaint sends WM_ERASEBKGND first (the control always asks for the erase), whose
// default fills the field with the window colour (the button face while disabled); the text is
// drawn over it, so a subclass that fills the background in WM_ERASEBKGND shows its brush.
// A disabled picker takes no keys and does not open.
//
// Not built (nothing uses them): DTS_UPDOWN, DTS_SHOWNONE, the long date and time formats (a
// window with one of them fails creation with a line on the debugger output), ranges, custom
// formats, NM_SETFOCUS/NM_KILLFOCUS, and "SysMonthCal32" as a control of its own.
#pragma once

#include "platform/ui/controls/CommCtrl.h"
