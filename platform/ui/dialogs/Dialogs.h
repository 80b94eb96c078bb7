// The dialog manager: dialogs made from templates (the "#32770" class, whose procedure is
// DefDlgProcW), the dialog procedure and its answer slots, the default button, the item helpers
// and keyboard navigation (IsDialogMessageW with Tab and the arrow keys, Enter and Escape).
#pragma once

#include "platform/ui/dialogs/DialogTemplate.h"
#include "platform/win32/Windows.h"

extern "C" {

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// The dialog class's extra bytes: the answer, the dialog procedure, a slot for the application.
#define DLGWINDOWEXTRA 30
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC ((int)sizeof(LRESULT))
#define DWLP_USER ((int)(sizeof(LRESULT) + sizeof(DLGPROC)))
#define WC_DIALOG L"#32770"

#define IDOK 1
#define IDCANCEL 2

#define DM_GETDEFID 0x0400u
#define DM_SETDEFID 0x0401u
#define DC_HASDEFID 0x534Bu
#define WM_NEXTDLGCTL 0x0028u

// Button messages the item helpers send (the BUTTON class answers them).
#define BM_GETCHECK 0x00F0u
#define BM_SETCHECK 0x00F1u
#define BM_GETSTATE 0x00F2u
#define BM_SETSTATE 0x00F3u
#define BM_SETSTYLE 0x00F4u
#define BM_CLICK 0x00F5u
#define BST_UNCHECKED 0x0000u
#define BST_CHECKED 0x0001u
#define BST_INDETERMINATE 0x0002u
#define BN_CLICKED 0
#define BS_PUSHBUTTON 0x00000000u
#define BS_DEFPUSHBUTTON 0x00000001u
#define BS_TYPEMASK 0x0000000Fu

// Makes a modeless dialog: the window (WM_SETFONT with the template's font), the items in
// template order (each gets WM_SETFONT), then WM_INITDIALOG with the first tab stop in wParam and
// initParam in lParam (the focus goes to that item unless the procedure answers FALSE), then
// it shows when the template has WS_VISIBLE. Null when the window or an item cannot be made
// (unless DS_NOFAILCREATE) or the procedure destroys the dialog during WM_INITDIALOG.
PLATFORM_API HWND CreateDialogIndirectParamW(HINSTANCE instance, const DialogTemplate* dialogTemplate, HWND parent,
                                             DLGPROC dialogProc, LPARAM initParam);
// The same from the module's RT_DIALOG resource.
PLATFORM_API HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC dialogProc,
                                     LPARAM initParam);
// A modal dialog: the owner is disabled, the dialog runs its own message loop (through
// IsDialogMessageW) until EndDialog, then it is destroyed and the owner enabled again. Answers
// EndDialog's result; -1 when the dialog could not be made. A WM_QUIT ends the loop and is
// posted again.
PLATFORM_API INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DialogTemplate* dialogTemplate, HWND owner,
                                             DLGPROC dialogProc, LPARAM initParam);
PLATFORM_API INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc,
                                     LPARAM initParam);
// Marks the dialog ended with the result and hides it (a modeless dialog is still destroyed by
// its owner with DestroyWindow).
PLATFORM_API BOOL EndDialog(HWND dialog, INT_PTR result);
// Dialog units to pixels by the dialog's font.
PLATFORM_API BOOL MapDialogRect(HWND dialog, LPRECT rect);

// The dialog class's procedure: the dialog procedure first (TRUE: handled, the answer is at
// DWLP_MSGRESULT, except for WM_INITDIALOG and WM_CTLCOLOR*, whose answer is the return value),
// then the dialog's own handling, then DefWindowProcW.
PLATFORM_API LRESULT CALLBACK DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

PLATFORM_API LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
PLATFORM_API UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount);
PLATFORM_API BOOL CheckDlgButton(HWND dialog, int id, UINT check);
PLATFORM_API UINT IsDlgButtonChecked(HWND dialog, int id);

// The next (or previous) visible, enabled WS_TABSTOP item after the given one, descending into
// visible, enabled WS_EX_CONTROLPARENT children; wraps. A null item: the first (or last) one.
PLATFORM_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// The next (or previous) visible, enabled item of the control's group (WS_GROUP starts one);
// wraps inside the group.
PLATFORM_API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// Handles the keyboard message for the dialog when it is for the dialog or one of its items:
// Tab / Shift+Tab and the arrows move the focus, Enter clicks the focused push button or the
// default one (IDOK without one), Escape IDCANCEL; what the focus window asks for through
// WM_GETDLGCODE is left to it. Everything else of the dialog's is translated and dispatched.
// FALSE for a message of another window.
PLATFORM_API BOOL IsDialogMessageW(HWND dialog, LPMSG msg);

}  // extern "C"

namespace platform::ui {
// Whether EndDialog was called on the dialog, and its result.
PLATFORM_API bool DialogEnded(HWND dialog, INT_PTR* result);
// Whether a dialog procedure answers the message with its return value rather than with
// DWLP_MSGRESULT (WM_INITDIALOG and the WM_CTLCOLOR* messages).
PLATFORM_API bool DialogAnswersDirectly(UINT message);
}  // namespace platform::ui
