// Window classes and windows: hidden and message-only windows with window procedures, the
// default procedure, window data and properties.
//
// A window belongs to the thread that created it: its procedure runs on that thread only
// (messages from other threads are posted or sent to it). DestroyWindow sends WM_DESTROY, then
// destroys the children, then sends WM_NCDESTROY, all at once, also from inside a message of
// the window; from then on the handle is invalid and messages still queued for it are dropped.
// When a thread ends, its remaining windows are destroyed without messages.
#pragma once

#include "platform/win32/WinTypes.h"
#include "platform/win32/BaseTypes.h"
#include "platform/win32/WinError.h"
#include "platform/win32/WindowTypes.h"

// Class styles
#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_OWNDC 0x0020u
#define CS_CLASSDC 0x0040u
#define CS_PARENTDC 0x0080u
#define CS_NOCLOSE 0x0200u
#define CS_SAVEBITS 0x0800u
#define CS_GLOBALCLASS 0x4000u

// Window styles
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_TRANSPARENT 0x00000020u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTROLPARENT 0x00010000u
#define WS_EX_APPWINDOW 0x00040000u

#define CW_USEDEFAULT ((int)0x80000000)

// Window data (GetWindowLongPtr / SetWindowLongPtr)
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWL_WNDPROC GWLP_WNDPROC
#define GWL_ID GWLP_ID
#define GWL_USERDATA GWLP_USERDATA
#define ERROR_INVALID_INDEX 1413L

// The parent that makes a window message-only.
#define HWND_MESSAGE ((HWND)(intptr_t)-3)

#define COLOR_WINDOW 5
#define IDC_ARROW MAKEINTRESOURCEW(32512)

// The same class name may be registered once per process (ERROR_CLASS_ALREADY_EXISTS); the
// answer is the class atom, 0 on failure.
PLATFORM_API ATOM RegisterClassW(const WNDCLASSW* windowClass);
PLATFORM_API ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
// Fails with ERROR_CLASS_HAS_WINDOWS while windows of the class exist.
PLATFORM_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
PLATFORM_API BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSEXW windowClass);

// Sends WM_NCCREATE and WM_CREATE; a FALSE from WM_NCCREATE or -1 from WM_CREATE destroys the
// window again and answers null. The class may be given by name or atom (MAKEINTATOM).
PLATFORM_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                  int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Only the window's own thread may destroy it (ERROR_ACCESS_DENIED otherwise).
PLATFORM_API BOOL DestroyWindow(HWND hWnd);
// True from creation until WM_NCDESTROY has returned.
PLATFORM_API BOOL IsWindow(HWND hWnd);
PLATFORM_API DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD processId);
PLATFORM_API HWND GetParent(HWND hWnd);
PLATFORM_API BOOL IsChild(HWND parent, HWND hWnd);
// A window of no thread that stands for the screen; it cannot be destroyed.
PLATFORM_API HWND GetDesktopWindow();

// WM_CLOSE destroys the window; WM_NCCREATE keeps the window text; WM_SETTEXT, WM_GETTEXT and
// WM_GETTEXTLENGTH work on it; everything else answers 0.
PLATFORM_API LRESULT DefWindowProcW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Calls a window procedure, also one obtained from GetWindowLongPtr(GWLP_WNDPROC).
PLATFORM_API LRESULT CallWindowProcW(WNDPROC proc, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Indices GWLP_* / GWL_*, or a byte offset into the class's cbWndExtra bytes. The setter answers
// the previous value (0 with GetLastError() == 0 when that was 0).
PLATFORM_API LONG_PTR GetWindowLongPtrW(HWND hWnd, int index);
PLATFORM_API LONG_PTR SetWindowLongPtrW(HWND hWnd, int index, LONG_PTR value);
PLATFORM_API LONG GetWindowLongW(HWND hWnd, int index);
PLATFORM_API LONG SetWindowLongW(HWND hWnd, int index, LONG value);

PLATFORM_API BOOL SetWindowTextW(HWND hWnd, LPCWSTR text);
PLATFORM_API int GetWindowTextW(HWND hWnd, LPWSTR buffer, int maxCount);
PLATFORM_API int GetWindowTextLengthW(HWND hWnd);

// Window properties, by name.
PLATFORM_API BOOL SetPropW(HWND hWnd, LPCWSTR name, HANDLE data);
PLATFORM_API HANDLE GetPropW(HWND hWnd, LPCWSTR name);
PLATFORM_API HANDLE RemovePropW(HWND hWnd, LPCWSTR name);

inline ATOM RegisterClass(const WNDCLASSW* c) { return RegisterClassW(c); }
inline ATOM RegisterClassEx(const WNDCLASSEXW* c) { return RegisterClassExW(c); }
inline BOOL UnregisterClass(LPCWSTR name, HINSTANCE instance) { return UnregisterClassW(name, instance); }
inline BOOL GetClassInfoEx(HINSTANCE instance, LPCWSTR name, LPWNDCLASSEXW c) {
  return GetClassInfoExW(instance, name, c);
}
inline HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                           int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExW(exStyle, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}
inline HWND CreateWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width, int height,
                          HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExW(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}
inline LRESULT DefWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hWnd, message, wParam, lParam);
}
inline LRESULT CallWindowProc(WNDPROC proc, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(proc, hWnd, message, wParam, lParam);
}
inline LONG_PTR GetWindowLongPtr(HWND hWnd, int index) { return GetWindowLongPtrW(hWnd, index); }
inline LONG_PTR SetWindowLongPtr(HWND hWnd, int index, LONG_PTR value) { return SetWindowLongPtrW(hWnd, index, value); }
inline BOOL SetWindowText(HWND hWnd, LPCWSTR text) { return SetWindowTextW(hWnd, text); }
inline int GetWindowText(HWND hWnd, LPWSTR buffer, int maxCount) { return GetWindowTextW(hWnd, buffer, maxCount); }

namespace platform {

// A window procedure bound to an object, as ATL's thunk binds one: the procedure is called with
// the object in place of the window handle. Its WNDPROC value may be installed with
// SetWindowLongPtr(GWLP_WNDPROC) and called through CallWindowProc (not directly).
class PLATFORM_API WindowThunk {
 public:
  WindowThunk();
  ~WindowThunk();
  WindowThunk(const WindowThunk&) = delete;
  WindowThunk& operator=(const WindowThunk&) = delete;

  void Init(WNDPROC proc, void* self);
  WNDPROC GetWNDPROC() const;

  WNDPROC proc = nullptr;
  void* self = nullptr;
};

// The creation data of a window being created on the calling thread (ATL's create-window data):
// pushed before CreateWindowEx, taken by the first message the new window receives.
PLATFORM_API void PushCreateWindowData(void* object);
// Takes the data pushed last (null when there is none).
PLATFORM_API void* TakeCreateWindowData();
// Drops the data if it was not taken (the window could not be created).
PLATFORM_API void CancelCreateWindowData(void* object);

}  // namespace platform
