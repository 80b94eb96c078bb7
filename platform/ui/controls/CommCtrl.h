// The common controls' classes, messages and records, as the system's code expects of
// <commctrl.h>. Each control's part of it is one block.
#pragma once

#include "platform/win32/Windows.h"

// ---- tooltips ----
#define TOOLTIPS_CLASSW L"tooltips_class32"
// The unsuffixed names stand for the W forms whether or not UNICODE is defined, so text passed
// through them must be wide.
#define TOOLTIPS_CLASS TOOLTIPS_CLASSW

#define TTS_ALWAYSTIP 0x01u
#define TTS_NOPREFIX 0x02u
#define TTS_BALLOON 0x40u

// With this flag uId holds a window handle instead of a number the caller chose, and the whole
// window is the tool.
#define TTF_IDISHWND 0x0001u
#define TTF_CENTERTIP 0x0002u
#define TTF_RTLREADING 0x0004u
#define TTF_SUBCLASS 0x0010u
#define TTF_TRANSPARENT 0x0100u

#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3

// Numbers from WM_USER up have a meaning only within one window class. TTM_ACTIVATE,
// TB_ENABLEBUTTON, SB_SETTEXTA and PBM_SETRANGE are all WM_USER + 1, so a message sent to the
// wrong kind of control is taken for another one instead of being refused.
#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_POP (WM_USER + 28)
#define TTM_ADDTOOLW (WM_USER + 50)
#define TTM_DELTOOLW (WM_USER + 51)
#define TTM_GETTOOLINFOW (WM_USER + 53)
#define TTM_GETTEXTW (WM_USER + 56)
#define TTM_UPDATETIPTEXTW (WM_USER + 57)
#define TTM_ADDTOOL TTM_ADDTOOLW
#define TTM_DELTOOL TTM_DELTOOLW
#define TTM_GETTOOLINFO TTM_GETTOOLINFOW
#define TTM_GETTEXT TTM_GETTEXTW
#define TTM_UPDATETIPTEXT TTM_UPDATETIPTEXTW

// Notification codes count down from zero in unsigned arithmetic, which wraps: 0U - 520U is
// 4294966776, and TTN_GETDISPINFOW, ten lower, is 4294966766. Being unsigned, they compare with
// the UINT code of an NMHDR without a sign mismatch.
#define TTN_FIRST (0U - 520U)
#define TTN_GETDISPINFOW (TTN_FIRST - 10)
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
#define TTN_GETDISPINFO TTN_GETDISPINFOW
#define TTN_NEEDTEXTW TTN_GETDISPINFOW

// A pointer with all bits set, used as a mark and not as an address. Code that takes an lpszText
// must compare it with this value before reading through it; the text is then asked for with
// TTN_GETDISPINFO.
#define LPSTR_TEXTCALLBACKW (reinterpret_cast<LPWSTR>(static_cast<INT_PTR>(-1)))
#define LPSTR_TEXTCALLBACK LPSTR_TEXTCALLBACKW

// A tool. cbSize names the version of the record (it is laid out for this platform, so it is not
// its size in bytes): 40 is the first version, 44 adds lParam, 48 lpReserved.
typedef struct tagTOOLINFOW {
  // Set this to one of the TTTOOLINFOW_V sizes below. It tells which of the last fields the caller
  // filled: with 40, neither lParam nor lpReserved counts as given.
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPWSTR lpszText;
  LPARAM lParam;
  void* lpReserved;
} TTTOOLINFOW, TOOLINFOW, *LPTOOLINFOW, *PTOOLINFOW;
typedef TOOLINFOW TOOLINFO;
typedef LPTOOLINFOW LPTOOLINFO;
// These are the record's sizes with 4-byte pointers and handles: 4 + 4 + 4 + 4 + 16 + 4 + 4 = 40,
// and 4 more for each later field. With 8-byte pointers sizeof gives a larger number that matches
// none of them.
#define TTTOOLINFOW_V1_SIZE 40u
#define TTTOOLINFOW_V2_SIZE 44u
#define TTTOOLINFOW_V3_SIZE 48u

typedef struct tagNMTTDISPINFOW {
  // The header comes first in each notification record here, so the lParam of WM_NOTIFY can be
  // read as an NMHDR and, once its code is known, cast to the full record.
  NMHDR hdr;
  LPWSTR lpszText;
  // Room for 79 characters and the terminator. A handler with longer text points lpszText at its
  // own buffer instead.
  WCHAR szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
} NMTTDISPINFOW, *LPNMTTDISPINFOW;
typedef NMTTDISPINFOW NMTTDISPINFO;
typedef LPNMTTDISPINFOW LPNMTTDISPINFO;

namespace platform::ui {
// Registers "tooltips_class32" (done once when the library loads; further calls do nothing).
PLATFORM_API void RegisterTooltipClass();
}  // namespace platform::ui

// ---- tree view ----
#define WC_TREEVIEWW L"SysTreeView32"
#define WC_TREEVIEW WC_TREEVIEWW

// The notification codes every common control shares (others may define them too).
#ifndef NM_FIRST
#define NM_FIRST (0U - 0U)
// The guard tests NM_FIRST alone, so whoever defines that name first must define these codes as
// well.
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#endif

#define TVS_HASBUTTONS 0x0001u
#define TVS_HASLINES 0x0002u
#define TVS_LINESATROOT 0x0004u
#define TVS_SHOWSELALWAYS 0x0020u

typedef struct _TREEITEM* HTREEITEM;
// The negative int converts to the full pointer width, giving ...FFFF0000 here and ...FFFF0001 to
// ...FFFF0003 for the next three. They are marks, not items, and must be told apart before a
// handle is followed. TVI_ROOT serves as a parent, the others as hInsertAfter.
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFD)))

// Bits for the mask of an item record: they say which of its fields are meant, and a field whose
// bit is clear is not to be relied on.
#define TVIF_TEXT 0x0001u
#define TVIF_IMAGE 0x0002u
#define TVIF_PARAM 0x0004u
#define TVIF_STATE 0x0008u
#define TVIF_HANDLE 0x0010u
#define TVIF_SELECTEDIMAGE 0x0020u
#define TVIF_CHILDREN 0x0040u

#define TVIS_SELECTED 0x0002u
#define TVIS_BOLD 0x0010u
#define TVIS_EXPANDED 0x0020u
#define TVIS_EXPANDEDONCE 0x0040u

#define TVE_COLLAPSE 0x0001u
#define TVE_EXPAND 0x0002u
// This is TVE_COLLAPSE and TVE_EXPAND together (1 | 2 = 3), so compare the whole action value: a
// test of the expand bit alone also accepts a toggle.
#define TVE_TOGGLE 0x0003u

#define TVSIL_NORMAL 0
#define TVSIL_STATE 2

// These are consecutive values and not bits, so they cannot be combined.
#define TVGN_ROOT 0x0000u
#define TVGN_NEXT 0x0001u
#define TVGN_PREVIOUS 0x0002u
#define TVGN_PARENT 0x0003u
#define TVGN_CHILD 0x0004u
#define TVGN_FIRSTVISIBLE 0x0005u
#define TVGN_NEXTVISIBLE 0x0006u
#define TVGN_PREVIOUSVISIBLE 0x0007u
#define TVGN_DROPHILITE 0x0008u
#define TVGN_CARET 0x0009u
#define TVGN_LASTVISIBLE 0x000Au

#define TVC_UNKNOWN 0x0000u
#define TVC_BYMOUSE 0x0001u
#define TVC_BYKEYBOARD 0x0002u

#define TVHT_NOWHERE 0x0001u
#define TVHT_ONITEMICON 0x0002u
#define TVHT_ONITEMLABEL 0x0004u
#define TVHT_ONITEMINDENT 0x0008u
#define TVHT_ONITEMBUTTON 0x0010u
#define TVHT_ONITEMRIGHT 0x0020u
#define TVHT_ONITEMSTATEICON 0x0040u
// The sum is 0x0046: icon, label and state icon. A hit on the button (0x0010), the indent or the
// space to the right belongs to an item's row but fails this test.
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)
#define TVHT_ABOVE 0x0100u
#define TVHT_BELOW 0x0200u
#define TVHT_TORIGHT 0x0400u
#define TVHT_TOLEFT 0x0800u

// Tree messages have a base of their own above the WM_USER numbers; TVM_INSERTITEMW, for example,
// is 0x1100 + 50 = 0x1132.
#define TV_FIRST 0x1100u
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_EXPAND (TV_FIRST + 2)
#define TVM_GETITEMRECT (TV_FIRST + 4)
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_GETINDENT (TV_FIRST + 6)
#define TVM_SETINDENT (TV_FIRST + 7)
#define TVM_GETIMAGELIST (TV_FIRST + 8)
#define TVM_SETIMAGELIST (TV_FIRST + 9)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_GETVISIBLECOUNT (TV_FIRST + 16)
#define TVM_HITTEST (TV_FIRST + 17)
#define TVM_ENSUREVISIBLE (TV_FIRST + 20)
#define TVM_SETITEMHEIGHT (TV_FIRST + 27)
#define TVM_GETITEMHEIGHT (TV_FIRST + 28)
#define TVM_INSERTITEMW (TV_FIRST + 50)
#define TVM_GETITEMW (TV_FIRST + 62)
#define TVM_SETITEMW (TV_FIRST + 63)
#define TVM_INSERTITEM TVM_INSERTITEMW
#define TVM_GETITEM TVM_GETITEMW
#define TVM_SETITEM TVM_SETITEMW

#define TVN_FIRST (0U - 400U)
#define TVN_KEYDOWN (TVN_FIRST - 12)
#define TVN_SELCHANGINGW (TVN_FIRST - 50)
#define TVN_SELCHANGEDW (TVN_FIRST - 51)
#define TVN_ITEMEXPANDINGW (TVN_FIRST - 54)
#define TVN_ITEMEXPANDEDW (TVN_FIRST - 55)
#define TVN_BEGINDRAGW (TVN_FIRST - 56)
#define TVN_BEGINRDRAGW (TVN_FIRST - 57)
#define TVN_DELETEITEMW (TVN_FIRST - 58)
#define TVN_SELCHANGING TVN_SELCHANGINGW
#define TVN_SELCHANGED TVN_SELCHANGEDW
#define TVN_ITEMEXPANDING TVN_ITEMEXPANDINGW
#define TVN_ITEMEXPANDED TVN_ITEMEXPANDEDW
#define TVN_BEGINDRAG TVN_BEGINDRAGW
#define TVN_BEGINRDRAG TVN_BEGINRDRAGW
#define TVN_DELETEITEM TVN_DELETEITEMW

typedef struct tagTVITEMW {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  // Selects the bits of state that count. To clear TVIS_BOLD, set its bit here and leave it zero
  // in state.
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  // The capacity of pszText in characters when text is fetched, so the caller must set it along
  // with the buffer.
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
} TVITEMW, *LPTVITEMW;
typedef TVITEMW TVITEM;
typedef LPTVITEMW LPTVITEM;

typedef struct tagTVITEMEXW {
  // The fields down to lParam repeat TVITEMW in the same order and types. The union in
  // TVINSERTSTRUCTW relies on this, so a change to one record must be made in the other.
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
  int iIntegral;
} TVITEMEXW, *LPTVITEMEXW;
typedef TVITEMEXW TVITEMEX;

typedef struct tagTVINSERTSTRUCTW {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  // Both views share their leading fields, so mask can be read through either. A caller that fills
  // only item leaves iIntegral unset.
  union {
    TVITEMEXW itemex;
    TVITEMW item;
  };
} TVINSERTSTRUCTW, *LPTVINSERTSTRUCTW;
typedef TVINSERTSTRUCTW TVINSERTSTRUCT;
typedef LPTVINSERTSTRUCTW LPTVINSERTSTRUCT;

typedef struct tagTVHITTESTINFO {
  // The caller supplies the point in client coordinates; flags and hItem are the answer.
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
} TVHITTESTINFO, *LPTVHITTESTINFO;

typedef struct tagNMTREEVIEWW {
  NMHDR hdr;
  // Its meaning depends on the notification: a TVC_ cause for a selection change, a TVE_ action
  // for expanding.
  UINT action;
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag;
} NMTREEVIEWW, *LPNMTREEVIEWW;
typedef NMTREEVIEWW NMTREEVIEW;
typedef LPNMTREEVIEWW LPNMTREEVIEW;

typedef struct tagNMTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
} NMTVKEYDOWN, *LPNMTVKEYDOWN;

namespace platform::ui {
// Registers "SysTreeView32" (done once when the library loads; further calls do nothing).
PLATFORM_API void RegisterTreeViewClass();
}  // namespace platform::ui

// ---- IP-address field and date-time picker ----
#define WC_IPADDRESSW L"SysIPAddress32"
#define WC_IPADDRESS WC_IPADDRESSW

#define IPM_SETADDRESS (WM_USER + 101)
#define IPM_GETADDRESS (WM_USER + 102)

#define IPN_FIRST (0U - 860U)
#define IPN_FIELDCHANGED (IPN_FIRST - 0)

// Packs the first number into the top byte: 192, 168, 1, 2 gives 0xC0A80102. The casts to DWORD
// keep a first number above 127 from overflowing a signed int. The parts are added unmasked, so
// one above 255 carries into its neighbour: 0, 0, 1, 256 becomes 0.0.2.0.
#define MAKEIPADDRESS(b1, b2, b3, b4) \
  ((LPARAM)(((DWORD)(b1) << 24) + ((DWORD)(b2) << 16) + ((DWORD)(b3) << 8) + ((DWORD)(b4))))
// Masking after the shift drops any higher or sign bits of a wide argument: 0xC0A80102 >> 24,
// masked, is 192.
#define FIRST_IPADDRESS(x) ((int)(((x) >> 24) & 0xff))
#define SECOND_IPADDRESS(x) ((int)(((x) >> 16) & 0xff))
#define THIRD_IPADDRESS(x) ((int)(((x) >> 8) & 0xff))
#define FOURTH_IPADDRESS(x) ((int)((x) & 0xff))

// iValue: the field's number as typed (it may be above 255), -1 for a blank field; a handler may
// set it to another value of 0..255, which the field then shows.
typedef struct tagNMIPADDRESS {
  NMHDR hdr;
  int iField;
  int iValue;
} NMIPADDRESS, *LPNMIPADDRESS;

#define DATETIMEPICK_CLASSW L"SysDateTimePick32"
#define DATETIMEPICK_CLASS DATETIMEPICK_CLASSW
#define MONTHCAL_CLASSW L"SysMonthCal32"
#define MONTHCAL_CLASS MONTHCAL_CLASSW

#define DTS_SHORTDATEFORMAT 0x0000u
#define DTS_UPDOWN 0x0001u
#define DTS_SHOWNONE 0x0002u
#define DTS_LONGDATEFORMAT 0x0004u
// Contains the DTS_UPDOWN bit (0x0008 | 0x0001). To recognise a time picker compare (style &
// 0x0009) with 0x0009; a nonzero test also accepts a date picker with an up-down.
#define DTS_TIMEFORMAT 0x0009u

#define DTM_FIRST 0x1000u
#define DTM_GETSYSTEMTIME (DTM_FIRST + 1)
#define DTM_SETSYSTEMTIME (DTM_FIRST + 2)

#define GDT_ERROR (-1)
#define GDT_VALID 0
// The answer for a picker with DTS_SHOWNONE whose date is switched off; it is not an error.
#define GDT_NONE 1

#define DTN_FIRST2 (0U - 753U)
#define DTN_CLOSEUP (DTN_FIRST2)
#define DTN_DROPDOWN (DTN_FIRST2 - 1)
#define DTN_DATETIMECHANGE (DTN_FIRST2 - 6)

typedef struct tagNMDATETIMECHANGE {
  NMHDR nmhdr;
  DWORD dwFlags;  // GDT_VALID
  SYSTEMTIME st;
} NMDATETIMECHANGE, *LPNMDATETIMECHANGE;

namespace platform::ui {
// Registers "SysIPAddress32" (done once when the library loads; further calls do nothing).
PLATFORM_API void RegisterIpAddressClass();
// Registers "SysDateTimePick32" and its calendar's "SysMonthCal32" (likewise).
PLATFORM_API void RegisterDateTimePickerClass();
}  // namespace platform::ui

// ---- bars, tabs and progress: toolbar, status bar, tab control, progress bar ----
#include "platform/ui/gdi/ImageList.h"

// Shared by the bars (guarded: other controls' blocks may name them too).
#ifndef CCS_TOP
#define CCS_TOP 0x00000001u
#define CCS_NOMOVEY 0x00000002u
// Equals CCS_TOP | CCS_NOMOVEY, so the low two bits are to be compared as one value.
#define CCS_BOTTOM 0x00000003u
#define CCS_NORESIZE 0x00000004u
#define CCS_NOPARENTALIGN 0x00000008u
#define CCS_NODIVIDER 0x00000040u
#endif

#define TOOLBARCLASSNAMEW L"ToolbarWindow32"
#define TOOLBARCLASSNAME TOOLBARCLASSNAMEW

// Two sets share this prefix: values up to 0x0002 describe one button and fit the byte fsStyle,
// while 0x0100 and 0x0800 are styles of the toolbar window.
#define TBSTYLE_BUTTON 0x0000u
#define TBSTYLE_SEP 0x0001u
#define TBSTYLE_CHECK 0x0002u
#define TBSTYLE_TOOLTIPS 0x0100u
#define TBSTYLE_FLAT 0x0800u
#define BTNS_BUTTON TBSTYLE_BUTTON
#define BTNS_SEP TBSTYLE_SEP
#define BTNS_CHECK TBSTYLE_CHECK

#define TBSTATE_CHECKED 0x01u
#define TBSTATE_PRESSED 0x02u
// A button is disabled unless this bit is set, so a zeroed TBBUTTON gives a disabled one.
#define TBSTATE_ENABLED 0x04u
#define TBSTATE_HIDDEN 0x08u

#define TB_ENABLEBUTTON (WM_USER + 1)
#define TB_CHECKBUTTON (WM_USER + 2)
#define TB_ISBUTTONENABLED (WM_USER + 9)
#define TB_ISBUTTONCHECKED (WM_USER + 10)
#define TB_GETSTATE (WM_USER + 18)
#define TB_DELETEBUTTON (WM_USER + 22)
#define TB_GETBUTTON (WM_USER + 23)
#define TB_BUTTONCOUNT (WM_USER + 24)
// Turns a command identifier into a position. The enable, check and state messages name a button
// by its command, while TB_GETBUTTON, TB_DELETEBUTTON and TB_GETITEMRECT take the zero-based
// index.
#define TB_COMMANDTOINDEX (WM_USER + 25)
#define TB_GETITEMRECT (WM_USER + 29)
#define TB_BUTTONSTRUCTSIZE (WM_USER + 30)
#define TB_AUTOSIZE (WM_USER + 33)
#define TB_GETTOOLTIPS (WM_USER + 35)
#define TB_SETIMAGELIST (WM_USER + 48)
#define TB_GETIMAGELIST (WM_USER + 49)
#define TB_ADDBUTTONSW (WM_USER + 68)
#define TB_ADDSTRINGW (WM_USER + 77)
#define TB_GETSTRINGW (WM_USER + 91)
#define TB_ADDBUTTONS TB_ADDBUTTONSW
#define TB_ADDSTRING TB_ADDSTRINGW
#define TB_GETSTRING TB_GETSTRINGW

// A toolbar button. The record is laid out for this platform; TB_BUTTONSTRUCTSIZE takes the size
// callers pass for it (20, the legacy size, or sizeof(TBBUTTON)) as a tag only.
typedef struct _TBBUTTON {
  int iBitmap;
  int idCommand;
  BYTE fsState;
  BYTE fsStyle;
  // Fills the record up to offset 16 (4 + 4 + 1 + 1 + 6), where an 8-byte dwData is aligned.
  BYTE bReserved[6];
  DWORD_PTR dwData;
  // As wide as a pointer, because it may hold either the index of a string added with TB_ADDSTRING
  // or a pointer to text.
  INT_PTR iString;
} TBBUTTON, *PTBBUTTON, *LPTBBUTTON;
typedef const TBBUTTON* LPCTBBUTTON;

#define STATUSCLASSNAMEW L"msctls_statusbar32"
#define STATUSCLASSNAME STATUSCLASSNAMEW

#define SBARS_SIZEGRIP 0x0100u
#define SBARS_TOOLTIPS 0x0800u
// Has the value of SBARS_SIZEGRIP but is no window style: it is combined with the part number in
// SB_SETTEXT, so part 2 without borders is 0x0102.
#define SBT_NOBORDERS 0x0100u

// The narrow-text form; SB_SETTEXT below maps to the wide one, a different number.
#define SB_SETTEXTA (WM_USER + 1)
#define SB_SETPARTS (WM_USER + 4)
#define SB_GETPARTS (WM_USER + 6)
#define SB_GETBORDERS (WM_USER + 7)
#define SB_SETMINHEIGHT (WM_USER + 8)
#define SB_GETRECT (WM_USER + 10)
#define SB_SETTEXTW (WM_USER + 11)
#define SB_GETTEXTLENGTHW (WM_USER + 12)
#define SB_GETTEXTW (WM_USER + 13)
#define SB_SETICON (WM_USER + 15)
#define SB_SETTIPTEXTW (WM_USER + 17)
#define SB_GETTIPTEXTW (WM_USER + 19)
#define SB_GETICON (WM_USER + 20)
#define SB_SETTEXT SB_SETTEXTW
#define SB_GETTEXTLENGTH SB_GETTEXTLENGTHW
#define SB_GETTEXT SB_GETTEXTW
#define SB_SETTIPTEXT SB_SETTIPTEXTW
#define SB_GETTIPTEXT SB_GETTIPTEXTW

#define WC_TABCONTROLW L"SysTabControl32"
#define WC_TABCONTROL WC_TABCONTROLW

#define TCS_TABS 0x0000u
// These bits do not match the tree's: 0x0008 is TCIF_PARAM here but TVIF_STATE there, so the two
// sets must not be mixed.
#define TCIF_TEXT 0x0001u
#define TCIF_IMAGE 0x0002u
#define TCIF_PARAM 0x0008u
#define TCIF_STATE 0x0010u

#define TCM_FIRST 0x1300u
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETITEMW (TCM_FIRST + 60)
#define TCM_SETITEMW (TCM_FIRST + 61)
#define TCM_INSERTITEMW (TCM_FIRST + 62)
#define TCM_GETITEM TCM_GETITEMW
#define TCM_SETITEM TCM_SETITEMW
#define TCM_INSERTITEM TCM_INSERTITEMW

#define TCN_FIRST (0U - 550U)
#define TCN_SELCHANGE (TCN_FIRST - 1)
// Sent before the selection changes, when the parent can still refuse; TCN_SELCHANGE follows once
// it has changed.
#define TCN_SELCHANGING (TCN_FIRST - 2)

typedef struct tagTCITEMW {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
} TCITEMW, *LPTCITEMW;
typedef TCITEMW TCITEM;
typedef LPTCITEMW LPTCITEM;

#define PROGRESS_CLASSW L"msctls_progress32"
#define PROGRESS_CLASS PROGRESS_CLASSW

#define PBS_SMOOTH 0x01u
#define PBS_VERTICAL 0x04u

// Both limits are packed into lParam as 16-bit halves; PBM_SETRANGE32 passes each as a full int
// and is needed for anything larger.
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)

typedef struct {
  // Full ints, so limits set with PBM_SETRANGE32 come back whole from PBM_GETRANGE.
  int iLow;
  int iHigh;
} PBRANGE, *PPBRANGE;

namespace platform::ui {
// Register "ToolbarWindow32", "msctls_statusbar32", "SysTabControl32" and "msctls_progress32"
// (done once when the library loads; further calls do nothing).
PLATFORM_API void RegisterToolbarClass();
PLATFORM_API void RegisterStatusBarClass();
PLATFORM_API void RegisterTabControlClass();
PLATFORM_API void RegisterProgressClass();
}  // namespace platform::ui
