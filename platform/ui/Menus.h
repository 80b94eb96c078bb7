// Popup menus: a list of command items (text, separators, greyed items) shown by TrackPopupMenu.
//
// TrackPopupMenu shows the menu as a topmost popup window of class "#32768" at the point
// (TPM_LEFTALIGN: its left edge there; TPM_RIGHTALIGN, TPM_CENTERALIGN, TPM_BOTTOMALIGN and
// TPM_VCENTERALIGN likewise), flipped to the other side of the point where it would leave the work
// area of the point's monitor and then kept inside it. It runs a modal loop on the calling thread
// until the menu ends: the loop takes the keyboard and the mouse (the menu window holds the
// capture) and dispatches every other message (posted messages, timers, paints of other windows).
// The owner gets WM_ENTERMENULOOP (wParam TRUE), WM_INITMENUPOPUP (the menu, position 0),
// WM_MENUSELECT whenever the highlighted item changes (MAKEWPARAM(id, flags), the menu; on the end
// 0xFFFF with a null menu), WM_ENTERIDLE (MSGF_MENU, the menu window) each time the queue runs
// empty after messages were handled, then WM_UNINITMENUPOPUP and WM_EXITMENULOOP. The chosen
// command is posted to the owner as WM_COMMAND (id, 0) after the loop, so that it arrives after
// TrackPopupMenu returned (with TPM_RETURNCMD it is answered instead, with TPM_NONOTIFY nothing
// is sent to the owner). The answer is non-zero on success, whether a command was chosen or not.
//
// Keys: Up and Down move the highlight over the enabled items (skipping separators and greyed
// items, wrapping round), Home and End to the first and last, Enter chooses the highlighted item,
// Esc and Alt end the menu. Mouse: moving over an item highlights it, releasing the left button
// (or the right one with TPM_RIGHTBUTTON) over an enabled item chooses it; a button pressed
// outside the menu ends it and is consumed. EndMenu ends the calling thread's menu.
//
// Not built (nothing uses them): sub-menus, check marks, bitmaps, owner drawing, menu bars,
// mnemonics and accelerators, animation.
#pragma once

#include "platform/win32/Windows.h"

#ifndef WM_ENTERIDLE
#define WM_ENTERIDLE 0x0121u
#endif
#ifndef WM_UNINITMENUPOPUP
#define WM_UNINITMENUPOPUP 0x0125u
#endif
#ifndef WM_ENTERMENULOOP
#define WM_ENTERMENULOOP 0x0211u
#endif
#ifndef WM_EXITMENULOOP
#define WM_EXITMENULOOP 0x0212u
#endif
#ifndef MSGF_MENU
#define MSGF_MENU 2
#endif
#ifndef ERROR_INVALID_MENU_HANDLE
#define ERROR_INVALID_MENU_HANDLE 1401L
#endif

#define MF_STRING 0x0000u
#define MF_ENABLED 0x0000u
#define MF_BYCOMMAND 0x0000u
#define MF_GRAYED 0x0001u
#define MF_DISABLED 0x0002u
#define MF_HILITE 0x0080u
#define MF_BYPOSITION 0x0400u
#define MF_SEPARATOR 0x0800u
#define MF_MOUSESELECT 0x8000u

#define TPM_LEFTBUTTON 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_LEFTALIGN 0x0000u
#define TPM_CENTERALIGN 0x0004u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
#define TPM_VCENTERALIGN 0x0010u
#define TPM_BOTTOMALIGN 0x0020u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u

// A new empty popup menu (destroyed by DestroyMenu).
PLATFORM_API HMENU CreatePopupMenu();
PLATFORM_API BOOL DestroyMenu(HMENU menu);
PLATFORM_API BOOL IsMenu(HMENU menu);
// MF_STRING (text, id) or MF_SEPARATOR, with MF_GRAYED / MF_DISABLED; MF_POPUP is refused.
PLATFORM_API BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
// -1 for a menu that does not exist.
PLATFORM_API int GetMenuItemCount(HMENU menu);
// The id of the item at the position; -1 (as UINT) for a separator or no such item.
PLATFORM_API UINT GetMenuItemID(HMENU menu, int position);
// MF_BYCOMMAND or MF_BYPOSITION with MF_ENABLED, MF_GRAYED or MF_DISABLED; answers the previous
// state (MF_GRAYED | MF_DISABLED bits), -1 when there is no such item.
PLATFORM_API BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
// The state bits of an item (MF_GRAYED, MF_DISABLED, MF_SEPARATOR, MF_HILITE), -1 when none.
PLATFORM_API UINT GetMenuState(HMENU menu, UINT item, UINT flags);
PLATFORM_API int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max, UINT flags);
PLATFORM_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);
PLATFORM_API BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const void* params);
// The screen rectangle of an item (by position) of the menu the calling thread shows (window: the
// menu's owner or null); FALSE when that menu is not showing.
PLATFORM_API BOOL GetMenuItemRect(HWND window, HMENU menu, UINT item, LPRECT rect);
// Ends the calling thread's active menu (FALSE when there is none).
PLATFORM_API BOOL EndMenu();

inline BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) { return AppendMenuW(menu, flags, id, text); }
