// The clipboard of the process: one at a time opens it (OpenClipboard), empties it to become its
// owner, puts text on it and reads it back. The only format is CF_UNICODETEXT, carried in a
// GMEM_MOVEABLE block of GlobalAlloc that belongs to the clipboard once it is set there (freed by
// the next EmptyClipboard or SetClipboardData of the format).
#pragma once

#include "platform/com/GlobalMemory.h"
#include "platform/win32/BaseTypes.h"
#include "platform/win32/WinError.h"
#include "platform/win32/WinTypes.h"
#include "platform/win32/WindowTypes.h"

#define CF_UNICODETEXT 13u
#define WM_DESTROYCLIPBOARD 0x0307u
#ifndef ERROR_CLIPBOARD_NOT_OPEN
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#endif

// Fails (ERROR_ACCESS_DENIED) while another window or thread has the clipboard open; the same
// window opening it again on its thread succeeds. A null window: the calling thread opens it.
PLATFORM_API BOOL OpenClipboard(HWND newOwner);
// Fails (ERROR_CLIPBOARD_NOT_OPEN) unless the calling thread has it open.
PLATFORM_API BOOL CloseClipboard();
// Frees the data; the window that opened the clipboard becomes its owner (null when it was opened
// without a window, so that SetClipboardData then fails, as documented). The previous owner gets
// WM_DESTROYCLIPBOARD.
PLATFORM_API BOOL EmptyClipboard();
// Needs the clipboard open on the calling thread and an owner; the format CF_UNICODETEXT and a
// block of GlobalAlloc (no delayed rendering). Answers the block, null on failure.
PLATFORM_API HANDLE SetClipboardData(UINT format, HANDLE memory);
// Needs the clipboard open on the calling thread; the block stays the clipboard's.
PLATFORM_API HANDLE GetClipboardData(UINT format);
PLATFORM_API BOOL IsClipboardFormatAvailable(UINT format);
PLATFORM_API int CountClipboardFormats();
PLATFORM_API HWND GetClipboardOwner();
PLATFORM_API HWND GetOpenClipboardWindow();
