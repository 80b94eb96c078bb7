// Message numbers and the message functions: per-thread queues, posting, sending, getting and
// dispatching, and the waits that also wake on queue input.
//
// Every thread gets its queue on first use (a message function, creating a window, a message
// wait). Posted messages and calls posted to the thread share one first-in first-out queue;
// messages sent from other threads are handled first, inside GetMessage, PeekMessage and while
// the thread itself waits in SendMessage. Keyboard input, paint and timers follow (see
// GetMessageW).
#pragma once

#include "platform/win32/WinTypes.h"
#include "platform/win32/BaseTypes.h"
#include "platform/win32/WinError.h"
#include "platform/win32/WindowTypes.h"

#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_ACTIVATE 0x0006u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_ENABLE 0x000Au
#define WM_SETREDRAW 0x000Bu
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUERYENDSESSION 0x0011u
#define WM_QUIT 0x0012u
#define WM_ERASEBKGND 0x0014u
#define WM_SHOWWINDOW 0x0018u
#define WM_CANCELMODE 0x001Fu
#define WM_SETCURSOR 0x0020u
#define WM_MOUSEACTIVATE 0x0021u
#define WM_CHILDACTIVATE 0x0022u
#define WM_GETMINMAXINFO 0x0024u
#define WM_SETFONT 0x0030u
#define WM_GETFONT 0x0031u
#define WM_WINDOWPOSCHANGING 0x0046u
#define WM_WINDOWPOSCHANGED 0x0047u
#define WM_NOTIFY 0x004Eu
#define WM_HELP 0x0053u
#define WM_CONTEXTMENU 0x007Bu
#define WM_STYLECHANGING 0x007Cu
#define WM_STYLECHANGED 0x007Du
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_NCCALCSIZE 0x0083u
#define WM_NCHITTEST 0x0084u
#define WM_NCPAINT 0x0085u
#define WM_NCACTIVATE 0x0086u
#define WM_GETDLGCODE 0x0087u
#define WM_NCMOUSEMOVE 0x00A0u
#define WM_NCLBUTTONDOWN 0x00A1u
#define WM_NCLBUTTONUP 0x00A2u
#define WM_NCLBUTTONDBLCLK 0x00A3u
#define WM_NCRBUTTONDOWN 0x00A4u
#define WM_NCRBUTTONUP 0x00A5u
#define WM_NCRBUTTONDBLCLK 0x00A6u
#define WM_NCMBUTTONDOWN 0x00A7u
#define WM_NCMBUTTONUP 0x00A8u
#define WM_NCMBUTTONDBLCLK 0x00A9u
#define WM_KEYFIRST 0x0100u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_DEADCHAR 0x0103u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_SYSCHAR 0x0106u
#define WM_SYSDEADCHAR 0x0107u
#define WM_KEYLAST 0x0108u
#define WM_UNICHAR 0x0109u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
#define WM_TIMER 0x0113u
#define WM_SETTINGCHANGE 0x001Au
#define WM_HSCROLL 0x0114u
#define WM_VSCROLL 0x0115u
#define WM_INITMENUPOPUP 0x0117u
#define WM_MENUSELECT 0x011Fu
#define WM_CTLCOLOREDIT 0x0133u
#define WM_CTLCOLORLISTBOX 0x0134u
#define WM_CTLCOLORBTN 0x0135u
#define WM_CTLCOLORDLG 0x0136u
#define WM_CTLCOLORSTATIC 0x0138u
#define WM_PRINT 0x0317u
#define WM_PRINTCLIENT 0x0318u
#define WM_MOUSEFIRST 0x0200u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_RBUTTONDBLCLK 0x0206u
#define WM_MBUTTONDOWN 0x0207u
#define WM_MBUTTONUP 0x0208u
#define WM_MBUTTONDBLCLK 0x0209u
#define WM_MOUSEWHEEL 0x020Au
#define WM_XBUTTONDOWN 0x020Bu
#define WM_XBUTTONUP 0x020Cu
#define WM_XBUTTONDBLCLK 0x020Du
#define WM_MOUSELAST 0x020Du
#define WM_MOUSEHWHEEL 0x020Eu
#define WM_CAPTURECHANGED 0x0215u
#define WM_PARENTNOTIFY 0x0210u
#define WM_USER 0x0400u
#define WM_APP 0x8000u

// PeekMessage
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

// Kinds of queue input (GetQueueStatus, MsgWaitForMultipleObjects)
#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_HOTKEY 0x0080u
#define QS_ALLPOSTMESSAGE 0x0100u
#define QS_RAWINPUT 0x0400u
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY | QS_RAWINPUT)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)

// MsgWaitForMultipleObjectsEx
#define MWMO_WAITALL 0x0001u
#define MWMO_ALERTABLE 0x0002u
#define MWMO_INPUTAVAILABLE 0x0004u

#define ERROR_NOT_ENOUGH_QUOTA 1816L

// Posts to the queue of the window's thread (hWnd null: the calling thread). Fails with
// ERROR_INVALID_WINDOW_HANDLE for a null-less invalid or destroyed window.
PLATFORM_API BOOL PostMessageW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Fails with ERROR_INVALID_THREAD_ID when the thread has no message queue (yet) or has ended.
PLATFORM_API BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// To a window of the calling thread: a direct call of its window procedure. To a window of
// another thread: waits until that thread has handled it (handling messages sent to the calling
// thread meanwhile); 0 when the window is gone or its thread ends first.
PLATFORM_API LRESULT SendMessageW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Asks for WM_QUIT once no posted message is left.
PLATFORM_API void PostQuitMessage(int exitCode);

// Waits for a message; answers 0 for WM_QUIT, -1 for an invalid window filter. hWnd filters:
// null any, (HWND)-1 thread messages only, a window that window (and its children). Messages come
// in Windows' order: sent messages (handled inside the call), posted messages and posted calls
// in one first-in first-out queue, keyboard input (made into key messages for the focus window
// when retrieved), WM_PAINT for a window whose paint flag is set, WM_TIMER for a due timer. The
// thread's WH_GETMESSAGE hooks see each message before it is returned.
PLATFORM_API BOOL GetMessageW(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax);
PLATFORM_API BOOL PeekMessageW(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// For WM_KEYDOWN and WM_SYSKEYDOWN posts the character the key types (WM_CHAR, WM_SYSCHAR with
// Alt) by a US keyboard layout and the thread's key state, or the text the raw key event
// carried; F1 sends WM_HELP to the focus window. Answers TRUE for the four key messages.
PLATFORM_API BOOL TranslateMessage(const MSG* msg);
// The cursor place (x low word, y high word) and time of the last message the thread retrieved
// (GetMessage, PeekMessage with PM_REMOVE).
PLATFORM_API DWORD GetMessagePos();
PLATFORM_API LONG GetMessageTime();
// Calls the window procedure of the message's window (a TIMERPROC given in a WM_TIMER's lParam
// instead); 0 for a thread message or a window that is gone.
PLATFORM_API LRESULT DispatchMessageW(const MSG* msg);
// HIWORD: the kinds of input in the queue; LOWORD: the kinds that arrived since the last look.
PLATFORM_API DWORD GetQueueStatus(UINT flags);
// Waits until new input arrives.
PLATFORM_API BOOL WaitMessage();

// As WaitForMultipleObjects(Ex), and answers WAIT_OBJECT_0 + count when input of the wake-mask
// kinds arrived in the calling thread's queue since the thread last looked at it (any such input
// with MWMO_INPUTAVAILABLE). With wait-all it ends when all objects are signalled and such input
// has arrived. count may be 0.
PLATFORM_API DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                             DWORD wakeMask);
PLATFORM_API DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                               DWORD flags);

namespace platform {

// Waits for the handle, at most timeoutMs on the platform clock (INFINITE: without bound), and
// handles the calling thread's messages meanwhile (translate, then dispatch). A WM_QUIT taken out
// of the queue is posted again once the wait is over, as Windows' modal loops do. Answers
// WAIT_OBJECT_0, WAIT_ABANDONED_0, WAIT_TIMEOUT or WAIT_FAILED.
PLATFORM_API DWORD WaitHandlingMessages(HANDLE handle, DWORD timeoutMs);

}  // namespace platform

inline BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(hWnd, message, wParam, lParam);
}
inline BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostThreadMessageW(threadId, message, wParam, lParam);
}
inline LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(hWnd, message, wParam, lParam);
}
inline BOOL GetMessage(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax) {
  return GetMessageW(msg, hWnd, filterMin, filterMax);
}
inline BOOL PeekMessage(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  return PeekMessageW(msg, hWnd, filterMin, filterMax, removeFlags);
}
inline LRESULT DispatchMessage(const MSG* msg) { return DispatchMessageW(msg); }
