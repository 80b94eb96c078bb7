// Keyboard input, the keyboard focus and activation.
//
// Raw key events (from the presenter or a test) wait in the input sub-queue of the thread of the
// foreground window; when GetMessage or PeekMessage retrieves one, it becomes WM_KEYDOWN or
// WM_KEYUP (WM_SYSKEYDOWN / WM_SYSKEYUP with Alt held, for Alt itself and for F10) for the
// thread's focus window, or its active window when none has the focus. GetKeyState follows the
// key messages retrieved, GetAsyncKeyState the raw events. TranslateMessage makes the characters.
//
// Focus and activation are kept per thread. SetFocus activates the new focus's top-level window
// first (WM_NCACTIVATE and WM_ACTIVATE to the window losing activation, then to the one gaining
// it; DefWindowProc's WM_ACTIVATE gives the focus to the window activated), then sends
// WM_KILLFOCUS (wParam: the new focus) to the old focus and WM_SETFOCUS (wParam: the old one) to
// the new. Hiding or destroying the focus or one of its ancestors gives the focus to the parent
// of the window hidden or destroyed (before WM_DESTROY); disabling it leaves no window focused.
#pragma once

#include <string>

#include "platform/win32/BaseTypes.h"
#include "platform/win32/WinError.h"
#include "platform/win32/WinTypes.h"
#include "platform/win32/WindowTypes.h"

// Virtual keys ('0'-'9' and 'A'-'Z' are their characters).
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE
// A key event that only carries text: TranslateMessage makes its characters.
#define VK_PACKET 0xE7

// WM_ACTIVATE
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// WM_GETDLGCODE answers
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// WM_HELP
#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002

struct HELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
};
typedef HELPINFO* LPHELPINFO;

// Mouse key flags of the button messages' wParam
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// WM_MOUSEACTIVATE answers
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4

#define WHEEL_DELTA 120
#define GET_WHEEL_DELTA_WPARAM(wParam) ((short)HIWORD(wParam))
#define GET_KEYSTATE_WPARAM(wParam) (LOWORD(wParam))

#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

// Stock cursors (LoadCursorW with a null instance)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#define IDC_HELP MAKEINTRESOURCEW(32651)

// High bit: the key is down; low bit: it is toggled (Caps Lock and the like).
PLATFORM_API SHORT GetKeyState(int virtualKey);
// 0x8000 while the key is down by the raw events.
PLATFORM_API SHORT GetAsyncKeyState(int virtualKey);

// Answers the previous focus; null (and nothing changes) for a window of another thread or one
// that is gone. SetFocus(null) takes the focus away.
PLATFORM_API HWND SetFocus(HWND hWnd);
PLATFORM_API HWND GetFocus();
// The top-level window of the one given, of the calling thread; answers the previous active one.
PLATFORM_API HWND SetActiveWindow(HWND hWnd);
PLATFORM_API HWND GetActiveWindow();
// Makes the top-level window the foreground window and activates it on its thread.
PLATFORM_API BOOL SetForegroundWindow(HWND hWnd);
PLATFORM_API HWND GetForegroundWindow();

// The help context id that WM_HELP's HELPINFO carries for the window.
PLATFORM_API BOOL SetWindowContextHelpId(HWND hWnd, DWORD contextId);
PLATFORM_API DWORD GetWindowContextHelpId(HWND hWnd);

// The mouse capture of the calling thread: every mouse message goes to it, as client-area
// messages, without WM_NCHITTEST or WM_SETCURSOR. SetCapture answers the previous capture; the
// window losing the capture gets WM_CAPTURECHANGED (lParam: the new capture, or null).
PLATFORM_API HWND SetCapture(HWND hWnd);
PLATFORM_API BOOL ReleaseCapture();
PLATFORM_API HWND GetCapture();

PLATFORM_API BOOL GetCursorPos(LPPOINT point);
// Moves the cursor; a WM_MOUSEMOVE follows for the window under it, as on Windows.
PLATFORM_API BOOL SetCursorPos(int x, int y);
// The shape of the cursor; answers the previous one.
PLATFORM_API HCURSOR SetCursor(HCURSOR cursor);
PLATFORM_API HCURSOR GetCursor();
// The stock cursors (a null instance and an IDC_* name); none of this system's modules has
// cursor resources, so an instance given answers null (ERROR_RESOURCE_NAME_NOT_FOUND).
PLATFORM_API HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
#define LoadCursor LoadCursorW
// The longest time between the two downs of a double click, in milliseconds.
PLATFORM_API UINT GetDoubleClickTime();

namespace platform {

// A raw mouse event, as the presenter or a test delivers it: message is WM_MOUSEMOVE, a left,
// right or middle WM_*BUTTONDOWN / WM_*BUTTONUP, or WM_MOUSEWHEEL (wheel: its delta); point in
// screen coordinates. The event goes to the thread of the capture, else (the wheel) of the
// foreground window, else of the top-level window under the point. It becomes its message when
// that thread retrieves it. False when no thread can take it.
PLATFORM_API bool InjectMouseEvent(UINT message, POINT point, int wheel = 0);

// A raw key event, as the presenter or a test delivers it, for the thread of the foreground
// window (the calling thread when there is none). text: the characters the key types, when the
// caller knows them better than the US layout (an empty text: the layout decides). False when
// that thread has no message queue.
PLATFORM_API bool InjectKeyEvent(UINT virtualKey, bool down, const std::wstring& text = std::wstring());

}  // namespace platform
