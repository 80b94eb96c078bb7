// Window classes and windows: window procedures, the default procedure, window data and
// properties; the window tree (parents, owners, z-order), rectangles with their non-client
// edge, visibility and the enabled state.
//
// A window belongs to the thread that created it: its procedure runs on that thread only
// (messages from other threads are posted or sent to it). DestroyWindow destroys the owned
// windows first, then sends WM_DESTROY, destroys the children and sends WM_NCDESTROY, all at
// once, also from inside a message of the window; from then on the handle is invalid and
// messages still queued for it are dropped. When a thread ends, its remaining windows are
// destroyed without messages.
//
// Geometry: a child's window and client rectangles are kept in its parent's client
// coordinates, a top-level window's in screen coordinates, on the one virtual screen of
// 1024 x 768 pixels. Siblings are kept in z-order, top first; a new child joins its siblings at
// the bottom (so that creation order is the order of the dialog manager's tab stops), a new
// top-level window at the top. WS_VISIBLE and WS_DISABLED in the style word are the visible and
// enabled state. Where these functions are called for a window of another thread, the
// messages they cause are sent to that thread.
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
#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_NOPARENTNOTIFY 0x00000004u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_TRANSPARENT 0x00000020u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTROLPARENT 0x00010000u
#define WS_EX_APPWINDOW 0x00040000u
#define WS_EX_STATICEDGE 0x00020000u
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD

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

// SetWindowPos
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#define SWP_NOCOPYBITS 0x0100u
#define SWP_NOOWNERZORDER 0x0200u
#define SWP_NOSENDCHANGING 0x0400u
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#define SWP_DEFERERASE 0x2000u
#define SWP_ASYNCWINDOWPOS 0x4000u
#define HWND_TOP ((HWND)(intptr_t)0)
#define HWND_BOTTOM ((HWND)(intptr_t)1)
#define HWND_TOPMOST ((HWND)(intptr_t)-1)
#define HWND_NOTOPMOST ((HWND)(intptr_t)-2)

// ShowWindow
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// WM_SIZE
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// WM_SHOWWINDOW's lParam: why the window is shown or hidden (0: ShowWindow).
#define SW_PARENTCLOSING 1
#define SW_OTHERZOOM 2
#define SW_PARENTOPENING 3
#define SW_OTHERUNZOOM 4

// GetWindow
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GW_ENABLEDPOPUP 6

// GetAncestor
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// ChildWindowFromPointEx
#define CWP_ALL 0x0000u
#define CWP_SKIPINVISIBLE 0x0001u
#define CWP_SKIPDISABLED 0x0002u
#define CWP_SKIPTRANSPARENT 0x0004u

// WM_NCHITTEST answers
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
#define HTCLOSE 20
#define HTHELP 21

// The same class name may be registered once per process (ERROR_CLASS_ALREADY_EXISTS); the
// answer is the class atom, 0 on failure.
PLATFORM_API ATOM RegisterClassW(const WNDCLASSW* windowClass);
PLATFORM_API ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
// Fails with ERROR_CLASS_HAS_WINDOWS while windows of the class exist.
PLATFORM_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
PLATFORM_API BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSEXW windowClass);

// Sends, as Windows does: WM_GETMINMAXINFO (sizable top-level windows), WM_NCCREATE,
// WM_NCCALCSIZE, WM_CREATE, WM_SIZE and WM_MOVE, WM_PARENTNOTIFY to the ancestors (a child
// without WS_EX_NOPARENTNOTIFY), then for WS_VISIBLE the messages of ShowWindow; the window is
// not visible before that. A FALSE from WM_NCCREATE or -1 from WM_CREATE destroys the window
// again and answers null. The class may be given by name or atom (MAKEINTATOM). A parent given
// for a window without WS_CHILD becomes its owner (the top-level window of the one given). An
// overlapped window (neither WS_CHILD nor WS_POPUP) gets WS_CAPTION and WS_CLIPSIBLINGS; with
// CW_USEDEFAULT it takes the next place of a fixed cascade on the screen, a child or popup
// gets 0 instead.
PLATFORM_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                  int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Only the window's own thread may destroy it (ERROR_ACCESS_DENIED otherwise).
PLATFORM_API BOOL DestroyWindow(HWND hWnd);
// True from creation until WM_NCDESTROY has returned.
PLATFORM_API BOOL IsWindow(HWND hWnd);
PLATFORM_API DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD processId);
// The parent of a child window, the owner of a WS_POPUP window, else null.
PLATFORM_API HWND GetParent(HWND hWnd);
PLATFORM_API BOOL IsChild(HWND parent, HWND hWnd);
// A window of no thread that stands for the screen; it cannot be destroyed. Its rectangle is the
// screen's, its children are the top-level windows.
PLATFORM_API HWND GetDesktopWindow();
// GA_PARENT: the parent (the desktop window for a top-level window); GA_ROOT: the top-level
// window of the chain of parents; GA_ROOTOWNER: that window's last owner.
PLATFORM_API HWND GetAncestor(HWND hWnd, UINT flags);
// The GW_* relations: siblings in z-order, the top child, the owner.
PLATFORM_API HWND GetWindow(HWND hWnd, UINT command);
PLATFORM_API HWND GetTopWindow(HWND hWnd);
PLATFORM_API HWND GetNextWindow(HWND hWnd, UINT command);
// The first direct child with the id (the window's GWLP_ID), or null (ERROR_CONTROL_ID_NOT_FOUND).
PLATFORM_API HWND GetDlgItem(HWND dialog, int id);
PLATFORM_API int GetDlgCtrlID(HWND hWnd);
// The name of the window's class (as registered), truncated to the buffer; 0 on failure.
PLATFORM_API int GetClassNameW(HWND hWnd, LPWSTR buffer, int maxCount);
// Every descendant, depth first and in z-order, until the procedure answers FALSE. Windows
// destroyed meanwhile are passed over. A null parent enumerates the top-level windows.
PLATFORM_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
// The top-level windows (not the message-only ones) in z-order.
PLATFORM_API BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);

// Position, size and z-order: WM_WINDOWPOSCHANGING (unless SWP_NOSENDCHANGING; the handler may
// edit the WINDOWPOS, and what it leaves there is what the window gets), WM_NCCALCSIZE when the
// size changes or with SWP_FRAMECHANGED, then WM_WINDOWPOSCHANGED, whose default sends WM_MOVE
// and WM_SIZE for what changed of the client area. A window hidden hands the focus it holds to
// its parent (before WM_WINDOWPOSCHANGED); without SWP_NOACTIVATE a visible top-level window of
// the calling thread is activated afterwards. insertAfter: a sibling (the window goes
// below it), HWND_TOP, HWND_BOTTOM, HWND_TOPMOST or HWND_NOTOPMOST (top-level windows). A
// negative width or height becomes 0.
PLATFORM_API BOOL SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// SetWindowPos without z-order and activation; repaint false adds SWP_NOREDRAW.
PLATFORM_API BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint);
// To the top of its siblings.
PLATFORM_API BOOL BringWindowToTop(HWND hWnd);
// SW_HIDE hides, every other command shows (there is no minimized or maximized state). When the
// visibility changes: WM_SHOWWINDOW, then SetWindowPos with SWP_SHOWWINDOW or SWP_HIDEWINDOW.
// Answers whether the window was visible before.
PLATFORM_API BOOL ShowWindow(HWND hWnd, int command);
// The window and all its parents have WS_VISIBLE.
PLATFORM_API BOOL IsWindowVisible(HWND hWnd);
// When the state changes: WM_CANCELMODE (disabling), WS_DISABLED, the focus leaves a window
// disabled, then WM_ENABLE. Answers whether it was disabled before.
PLATFORM_API BOOL EnableWindow(HWND hWnd, BOOL enable);
PLATFORM_API BOOL IsWindowEnabled(HWND hWnd);

// Rectangles and points. GetWindowRect answers screen coordinates, GetClientRect (0, 0, width,
// height). MapWindowPoints maps between the client areas of two windows (null: the screen) and
// answers the offset it added, x in the low word and y in the high word.
PLATFORM_API BOOL GetWindowRect(HWND hWnd, LPRECT rect);
PLATFORM_API BOOL GetClientRect(HWND hWnd, LPRECT rect);
PLATFORM_API BOOL ClientToScreen(HWND hWnd, LPPOINT point);
PLATFORM_API BOOL ScreenToClient(HWND hWnd, LPPOINT point);
PLATFORM_API int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
// Grows a client rectangle to the window rectangle of the style (the non-client edge; scroll
// bars are not counted, as on Windows).
PLATFORM_API BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
PLATFORM_API BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
// The direct child whose window rectangle holds the point (parent client coordinates), the top
// one first; the parent itself when none does; null when the point lies outside the parent.
PLATFORM_API HWND ChildWindowFromPoint(HWND parent, POINT point);
PLATFORM_API HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags);
// The deepest visible, enabled window at a screen point: the top-level windows in z-order, then
// down through the children within each client area. Null when no window is there.
PLATFORM_API HWND WindowFromPoint(POINT point);

// WM_CLOSE destroys the window; WM_NCCREATE keeps the window text; WM_SETTEXT, WM_GETTEXT and
// WM_GETTEXTLENGTH work on it. WM_NCCALCSIZE takes the non-client edge off the rectangle,
// WM_NCHITTEST answers HTCLIENT, HTCAPTION, HTVSCROLL, HTHSCROLL, HTBORDER (the rest of the frame)
// or HTNOWHERE, WM_WINDOWPOSCHANGING asks a sizable top-level window WM_GETMINMAXINFO and keeps
// the new size within it, and WM_WINDOWPOSCHANGED sends WM_MOVE and WM_SIZE (SIZE_RESTORED) for
// what changed. WM_ACTIVATE gives a window activated the focus, WM_NCACTIVATE answers TRUE,
// WM_PAINT validates through BeginPaint and EndPaint, WM_NCPAINT draws the frame (border line,
// 3-D edges, caption band), WM_ERASEBKGND fills the client area with the class brush (nonzero;
// 0 without a brush), WM_PRINT draws into the DC it is given (see platform/ui/gdi), WM_HELP goes on to the parent (the owner of a top-level
// window). Everything else answers 0.
PLATFORM_API LRESULT DefWindowProcW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Calls a window procedure, also one obtained from GetWindowLongPtr(GWLP_WNDPROC).
PLATFORM_API LRESULT CallWindowProcW(WNDPROC proc, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Rectangle helpers. A rectangle holds its left and top edge, not its right and bottom one.
PLATFORM_API BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
PLATFORM_API BOOL SetRectEmpty(LPRECT rect);
PLATFORM_API BOOL CopyRect(LPRECT to, const RECT* from);
PLATFORM_API BOOL IsRectEmpty(const RECT* rect);
PLATFORM_API BOOL PtInRect(const RECT* rect, POINT point);
PLATFORM_API BOOL OffsetRect(LPRECT rect, int dx, int dy);
PLATFORM_API BOOL InflateRect(LPRECT rect, int dx, int dy);
// FALSE (and an empty result) when the two do not overlap.
PLATFORM_API BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b);
// The smallest rectangle holding both; empty ones add nothing.
PLATFORM_API BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b);
PLATFORM_API BOOL EqualRect(const RECT* a, const RECT* b);

// Indices GWLP_* / GWL_*, or a byte offset into the class's cbWndExtra bytes. The setter answers
// the previous value (0 with GetLastError() == 0 when that was 0). Setting GWL_STYLE or
// GWL_EXSTYLE sends WM_STYLECHANGING (the handler may edit the new style) and WM_STYLECHANGED;
// the non-client edge follows only after SetWindowPos with SWP_FRAMECHANGED, as on Windows.
// GWLP_HWNDPARENT reads the parent of a child and the owner of a top-level window; it sets only
// the owner of a top-level window (no window is moved to another parent).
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

// Records that a class took its procedure from another (ATL's superclassing), so that tools can
// tell which system class a window of it is.
PLATFORM_API void NoteSuperclass(ATOM atom, LPCWSTR originalClass);

// The creation data of a window being created on the calling thread (ATL's create-window data):
// pushed before CreateWindowEx, taken by the first message the new window receives.
PLATFORM_API void PushCreateWindowData(void* object);
// Takes the data pushed last (null when there is none).
PLATFORM_API void* TakeCreateWindowData();
// Drops the data if it was not taken (the window could not be created).
PLATFORM_API void CancelCreateWindowData(void* object);

}  // namespace platform
