// ATL's window classes as the system's code uses them: CWindow, window traits, CWindowImpl with
// its message map, current-message pointer, state word and window-procedure chain, and the
// message-map macros.
//
// The thunk: a CWindowImpl's window procedure is installed as a platform::WindowThunk, so its
// static WindowProc (or the one a derived class returns from GetWindowProc) receives the
// CWindowImplBaseT object in place of the window handle, as with ATL: a derived class's procedure
// turns hWnd back into its object with a cast.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/Messages.h"
#include "platform/win32/Window.h"
#include "platform/win32/WindowTypes.h"
#if __has_include("platform/win32/Module.h")
#include "platform/win32/Module.h"
#define PLATFORM_ATL_MODULE_INSTANCE() ::platform::ThisModule()
#else
#define PLATFORM_ATL_MODULE_INSTANCE() static_cast<HINSTANCE>(nullptr)
#endif

namespace platform {
// Guards the registration of ATL window classes.
PLATFORM_API std::mutex& AtlWindowClassLock();

namespace atl {
// The window classes this module registered through CWndClassInfo, unregistered when the module
// goes: unloading a library does not unregister its classes, and their procedures go with it.
class ModuleWindowClasses {
 public:
  ModuleWindowClasses() = default;
  ModuleWindowClasses(const ModuleWindowClasses&) = delete;
  ModuleWindowClasses& operator=(const ModuleWindowClasses&) = delete;
  ~ModuleWindowClasses() {
    for (ATOM atom : atoms_) ::UnregisterClassW(MAKEINTATOM(atom), PLATFORM_ATL_MODULE_INSTANCE());
  }
  void Add(ATOM atom) { atoms_.push_back(atom); }

 private:
  std::vector<ATOM> atoms_;
};

// One list per module (hidden). Made at the module's first registration, after the window manager
// that its destructor calls.
inline __attribute__((visibility("hidden"))) ModuleWindowClasses& ThisModuleWindowClasses() {
  static ModuleWindowClasses classes;
  return classes;
}
}  // namespace atl
}  // namespace platform

namespace ATL {

// Width or height of a rectangle side; with rcDefault's CW_USEDEFAULT it gives CW_USEDEFAULT
// again (computed without signed overflow).
inline int _AtlExtent(LONG from, LONG to) {
  return static_cast<int>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

// A rectangle argument that may be given as a pointer, a reference or null.
class _U_RECT {
 public:
  _U_RECT(LPRECT rect) : m_lpRect(rect) {}
  _U_RECT(RECT& rect) : m_lpRect(&rect) {}
  _U_RECT(std::nullptr_t) : m_lpRect(nullptr) {}
  _U_RECT(int null) : m_lpRect(nullptr) { (void)null; }
  LPRECT m_lpRect;
};

// A menu handle or a child-window id.
class _U_MENUorID {
 public:
  _U_MENUorID(HMENU menu) : m_hMenu(menu) {}
  _U_MENUorID(UINT id) : m_hMenu(reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))) {}
  _U_MENUorID(int id) : m_hMenu(reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))) {}
  HMENU m_hMenu;
};

// The message being handled, with the handled flag of the message map.
struct _ATL_MSG : public MSG {
  BOOL bHandled;
  _ATL_MSG(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, BOOL handled = TRUE) : MSG{}, bHandled(handled) {
    hwnd = hWnd;
    this->message = message;
    this->wParam = wParam;
    this->lParam = lParam;
  }
};

class CWindow {
 public:
  HWND m_hWnd;
  static inline RECT rcDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

  CWindow(HWND hWnd = nullptr) : m_hWnd(hWnd) {}
  CWindow& operator=(HWND hWnd) {
    m_hWnd = hWnd;
    return *this;
  }
  operator HWND() const { return m_hWnd; }

  void Attach(HWND hWnd) { m_hWnd = hWnd; }
  HWND Detach() {
    HWND hWnd = m_hWnd;
    m_hWnd = nullptr;
    return hWnd;
  }

  HWND Create(LPCWSTR className, HWND parent, _U_RECT rect = nullptr, LPCWSTR windowName = nullptr, DWORD style = 0,
              DWORD exStyle = 0, _U_MENUorID menuOrId = 0U, LPVOID createParam = nullptr) {
    if (!rect.m_lpRect) rect.m_lpRect = &rcDefault;
    m_hWnd = ::CreateWindowExW(exStyle, className, windowName, style, rect.m_lpRect->left, rect.m_lpRect->top,
                               _AtlExtent(rect.m_lpRect->left, rect.m_lpRect->right),
                               _AtlExtent(rect.m_lpRect->top, rect.m_lpRect->bottom), parent, menuOrId.m_hMenu,
                               PLATFORM_ATL_MODULE_INSTANCE(), createParam);
    return m_hWnd;
  }
  BOOL DestroyWindow() {
    if (!::DestroyWindow(m_hWnd)) return FALSE;
    m_hWnd = nullptr;
    return TRUE;
  }
  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
  }
  LONG_PTR GetWindowLongPtr(int index) const { return ::GetWindowLongPtrW(m_hWnd, index); }
  LONG_PTR SetWindowLongPtr(int index, LONG_PTR value) { return ::SetWindowLongPtrW(m_hWnd, index, value); }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
  int GetDlgCtrlID() const { return static_cast<int>(::GetWindowLongPtrW(m_hWnd, GWLP_ID)); }
  HWND GetParent() const { return ::GetParent(m_hWnd); }
  BOOL SetWindowText(LPCWSTR text) { return ::SetWindowTextW(m_hWnd, text); }
  int GetWindowText(LPWSTR buffer, int maxCount) const { return ::GetWindowTextW(m_hWnd, buffer, maxCount); }
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }

  // Styles: true when the style word changed. With flags, SetWindowPos follows with them
  // (SWP_FRAMECHANGED makes a new edge count).
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0) {
    return ModifyStyleWord(GWL_STYLE, remove, add, flags);
  }
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0) {
    return ModifyStyleWord(GWL_EXSTYLE, remove, add, flags);
  }

  // Geometry, visibility and the enabled state.
  BOOL GetWindowRect(LPRECT rect) const { return ::GetWindowRect(m_hWnd, rect); }
  BOOL GetClientRect(LPRECT rect) const { return ::GetClientRect(m_hWnd, rect); }
  BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
    return ::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  BOOL MoveWindow(LPCRECT rect, BOOL repaint = TRUE) {
    return ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
  }
  BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
  }
  BOOL SetWindowPos(HWND insertAfter, LPCRECT rect, UINT flags) {
    return ::SetWindowPos(m_hWnd, insertAfter, rect->left, rect->top, rect->right - rect->left,
                          rect->bottom - rect->top, flags);
  }
  BOOL BringWindowToTop() { return ::BringWindowToTop(m_hWnd); }
  BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL ClientToScreen(LPPOINT point) const { return ::ClientToScreen(m_hWnd, point); }
  BOOL ClientToScreen(LPRECT rect) const {
    return ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(rect), 2) != 0 || ::GetLastError() == 0;
  }
  BOOL ScreenToClient(LPPOINT point) const { return ::ScreenToClient(m_hWnd, point); }
  BOOL ScreenToClient(LPRECT rect) const {
    return ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(rect), 2) != 0 || ::GetLastError() == 0;
  }
  int MapWindowPoints(HWND to, LPPOINT points, UINT count) const {
    return ::MapWindowPoints(m_hWnd, to, points, count);
  }
  int MapWindowPoints(HWND to, LPRECT rect) const {
    return ::MapWindowPoints(m_hWnd, to, reinterpret_cast<LPPOINT>(rect), 2);
  }

  // The tree.
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  HWND GetWindow(UINT command) const { return ::GetWindow(m_hWnd, command); }
  HWND GetTopWindow() const { return ::GetTopWindow(m_hWnd); }
  HWND GetTopLevelParent() const { return ::GetAncestor(m_hWnd, GA_ROOT); }
  BOOL IsChild(HWND hWnd) const { return ::IsChild(m_hWnd, hWnd); }

 private:
  BOOL ModifyStyleWord(int index, DWORD remove, DWORD add, UINT flags) {
    const DWORD style = static_cast<DWORD>(::GetWindowLongW(m_hWnd, index));
    const DWORD changed = (style & ~remove) | add;
    if (changed == style) return FALSE;
    ::SetWindowLongW(m_hWnd, index, static_cast<LONG>(changed));
    if (flags != 0)
      ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
  }
};

template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0>
class CWinTraits {
 public:
  static DWORD GetWndStyle(DWORD style) { return style == 0 ? t_dwStyle : style; }
  static DWORD GetWndExStyle(DWORD exStyle) { return exStyle == 0 ? t_dwExStyle : exStyle; }
};

template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0, class TWinTraits = CWinTraits<>>
class CWinTraitsOR {
 public:
  static DWORD GetWndStyle(DWORD style) { return style | t_dwStyle | TWinTraits::GetWndStyle(style); }
  static DWORD GetWndExStyle(DWORD exStyle) { return exStyle | t_dwExStyle | TWinTraits::GetWndExStyle(exStyle); }
};

typedef CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0> CControlWinTraits;
typedef CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE>
    CFrameWinTraits;
typedef CWinTraits<0, 0> CNullTraits;

class CMessageMap {
 public:
  virtual BOOL ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                    DWORD msgMapId) = 0;
};

// The thunk that binds a window procedure to its object.
class CWndProcThunk {
 public:
  void Init(WNDPROC proc, void* self) { m_thunk.Init(proc, self); }
  WNDPROC GetWNDPROC() const { return m_thunk.GetWNDPROC(); }

 private:
  platform::WindowThunk m_thunk;
};

// Procedure plumbing shared by windows, dialogs and contained windows.

// Binds the thunk to self and puts it at index (GWLP_WNDPROC, or DWLP_DLGPROC for a dialog) of the
// window; answers what was there.
inline LONG_PTR _AtlInstallThunk(CWndProcThunk& thunk, WNDPROC proc, void* self, HWND hWnd, int index) {
  thunk.Init(proc, self);
  return ::SetWindowLongPtrW(hWnd, index, reinterpret_cast<LONG_PTR>(thunk.GetWNDPROC()));
}

// The first message of a window: binds it to its object (in *boundWindow) and hands the message to
// the object's procedure.
inline LRESULT _AtlStartThunk(CWndProcThunk& thunk, WNDPROC proc, void* self, HWND& boundWindow, HWND hWnd,
                              int index, UINT message, WPARAM wParam, LPARAM lParam) {
  boundWindow = hWnd;
  _AtlInstallThunk(thunk, proc, self, hWnd, index);
  return ::CallWindowProcW(thunk.GetWNDPROC(), hWnd, message, wParam, lParam);
}

// Takes over an existing window (bound and superProc: the object's window and super procedure);
// FALSE when the window is not there or the object is already bound.
inline BOOL _AtlSubclass(CWndProcThunk& thunk, WNDPROC proc, void* self, HWND& bound, WNDPROC& superProc, HWND hWnd) {
  if (bound || !::IsWindow(hWnd)) return FALSE;
  WNDPROC previous = reinterpret_cast<WNDPROC>(_AtlInstallThunk(thunk, proc, self, hWnd, GWLP_WNDPROC));
  if (!previous) return FALSE;
  superProc = previous;
  bound = hWnd;
  return TRUE;
}

// Gives the bound window its super procedure back and lets go of it; without force only when our
// thunk is still the installed procedure (nobody subclassed the window after us). Answers the
// window, or null.
inline HWND _AtlUnsubclass(const CWndProcThunk& thunk, HWND& bound, WNDPROC& superProc, BOOL force) {
  if (!bound) return nullptr;
  const WNDPROC installed = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(bound, GWLP_WNDPROC));
  if (!force && installed != thunk.GetWNDPROC()) return nullptr;
  if (!::SetWindowLongPtrW(bound, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(superProc))) return nullptr;
  superProc = ::DefWindowProcW;
  HWND hWnd = bound;
  bound = nullptr;
  return hWnd;
}

// An unhandled WM_NCDESTROY: the super procedure's handling, then the super procedure is put
// back unless someone subclassed the window after us.
inline LRESULT _AtlDefaultNcDestroy(HWND hWnd, WNDPROC superProc, WPARAM wParam, LPARAM lParam) {
  const LONG_PTR installed = ::GetWindowLongPtrW(hWnd, GWLP_WNDPROC);
  const LRESULT result = ::CallWindowProcW(superProc, hWnd, WM_NCDESTROY, wParam, lParam);
  if (superProc != ::DefWindowProcW && ::IsWindow(hWnd) && ::GetWindowLongPtrW(hWnd, GWLP_WNDPROC) == installed)
    ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(superProc));
  return result;
}

// Runs one message through a message map with the current-message pointer set for its handlers
// (restored afterwards, so nested messages see their own); answers whether the map handled it.
inline BOOL _AtlRunMessageMap(CMessageMap* map, const _ATL_MSG*& current, HWND hWnd, UINT message, WPARAM wParam,
                              LPARAM lParam, LRESULT& result, DWORD msgMapId) {
  _ATL_MSG msg(hWnd, message, wParam, lParam);
  const _ATL_MSG* previous = current;
  current = &msg;
  result = 0;
  const BOOL handled = map ? map->ProcessWindowMessage(hWnd, message, wParam, lParam, result, msgMapId) : FALSE;
  current = previous;
  return handled;
}

// The window class of a CWindowImpl: registered on the first Create.
struct CWndClassInfo {
  WNDCLASSEXW m_wc;
  LPCWSTR m_lpszOrigName;  // superclassing: the class whose procedure becomes the super procedure
  WNDPROC pWndProc;        // that class's procedure
  LPCWSTR m_lpszCursorID;
  BOOL m_bSystemCursor;
  ATOM m_atom;
  WCHAR m_szAutoName[40];

  ATOM Register(WNDPROC* superProc) {
    std::lock_guard<std::mutex> lock(platform::AtlWindowClassLock());
    if (m_atom == 0) {
      if (m_lpszOrigName) {
        WNDCLASSEXW original{};
        original.cbSize = sizeof original;
        if (!::GetClassInfoExW(nullptr, m_lpszOrigName, &original)) return 0;
        WNDPROC start = m_wc.lpfnWndProc;
        LPCWSTR name = m_wc.lpszClassName;
        m_wc = original;
        m_wc.lpfnWndProc = start;
        m_wc.lpszClassName = name;
        pWndProc = original.lpfnWndProc;
      }
      m_wc.cbSize = sizeof(WNDCLASSEXW);
      m_wc.hInstance = PLATFORM_ATL_MODULE_INSTANCE();
      if (!m_wc.lpszClassName) {
        std::wstring name = L"ATL:" + std::to_wstring(reinterpret_cast<uintptr_t>(this));
        name.copy(m_szAutoName, sizeof m_szAutoName / sizeof m_szAutoName[0] - 1);
        m_szAutoName[std::min(name.size(), sizeof m_szAutoName / sizeof m_szAutoName[0] - 1)] = L'\0';
        m_wc.lpszClassName = m_szAutoName;
      }
      m_atom = ::RegisterClassExW(&m_wc);
      if (m_atom != 0) platform::atl::ThisModuleWindowClasses().Add(m_atom);
      if (m_atom != 0 && m_lpszOrigName) platform::NoteSuperclass(m_atom, m_lpszOrigName);
    }
    if (m_lpszOrigName && m_atom != 0) *superProc = pWndProc;
    return m_atom;
  }
};

// The window class of a CWindowImpl-derived class (no name: "ATL:" and a number).
#define DECLARE_WND_CLASS(WndClassName)                                                                         \
  static ::ATL::CWndClassInfo& GetWndClassInfo() {                                                              \
    static ::ATL::CWndClassInfo wc = {                                                                          \
        {sizeof(WNDCLASSEXW), CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, StartWindowProc, 0, 0, nullptr, nullptr,    \
         nullptr, reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(COLOR_WINDOW + 1)), nullptr, WndClassName,     \
         nullptr},                                                                                              \
        nullptr, nullptr, IDC_ARROW, TRUE, 0, L""};                                                             \
    return wc;                                                                                                  \
  }

#define DECLARE_WND_CLASS_EX(WndClassName, style, bkgnd)                                                        \
  static ::ATL::CWndClassInfo& GetWndClassInfo() {                                                              \
    static ::ATL::CWndClassInfo wc = {                                                                          \
        {sizeof(WNDCLASSEXW), style, StartWindowProc, 0, 0, nullptr, nullptr, nullptr,                          \
         reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>((bkgnd) + 1)), nullptr, WndClassName, nullptr},         \
        nullptr, nullptr, IDC_ARROW, TRUE, 0, L""};                                                             \
    return wc;                                                                                                  \
  }

// A class that takes over an existing class's procedure as its super procedure.
#define DECLARE_WND_SUPERCLASS(WndClassName, OrigWndClassName)                                                  \
  static ::ATL::CWndClassInfo& GetWndClassInfo() {                                                              \
    static ::ATL::CWndClassInfo wc = {                                                                          \
        {sizeof(WNDCLASSEXW), 0, StartWindowProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,            \
         WndClassName, nullptr},                                                                                \
        OrigWndClassName, nullptr, nullptr, TRUE, 0, L""};                                                      \
    return wc;                                                                                                  \
  }

template <class TBase = CWindow>
class CWindowImplRoot : public TBase, public CMessageMap {
 public:
  enum { WINSTATE_DESTROYED = 0x00000001 };

  const _ATL_MSG* m_pCurrentMsg = nullptr;  // the message being handled, null outside any
  DWORD m_dwState = 0;                      // WINSTATE_DESTROYED once WM_NCDESTROY was handled

  CWindowImplRoot() = default;
  virtual ~CWindowImplRoot() = default;

  virtual void OnFinalMessage(HWND hWnd) { (void)hWnd; }

  const _ATL_MSG* GetCurrentMessage() const { return m_pCurrentMsg; }
  BOOL IsMsgHandled() const { return m_pCurrentMsg ? m_pCurrentMsg->bHandled : FALSE; }
  void SetMsgHandled(BOOL handled) {
    if (m_pCurrentMsg) const_cast<_ATL_MSG*>(m_pCurrentMsg)->bHandled = handled;
  }

  // One message of the bound window: map 0 answers it, else unhandled(result) gives the answer
  // (the super procedure's, or a dialog's FALSE). After the outermost message of a destroyed
  // window the object lets go of it (OnFinalMessage).
  template <class Unhandled, class Handled>
  LRESULT DispatchBoundMessage(UINT message, WPARAM wParam, LPARAM lParam, Unhandled unhandled, Handled handledAnswer) {
    const bool outermost = m_pCurrentMsg == nullptr;
    LRESULT result = 0;
    if (_AtlRunMessageMap(this, m_pCurrentMsg, this->m_hWnd, message, wParam, lParam, result, 0))
      result = handledAnswer(result);
    else
      result = unhandled();
    if ((m_dwState & WINSTATE_DESTROYED) && outermost) {
      HWND window = this->m_hWnd;
      this->m_hWnd = nullptr;
      m_dwState &= ~static_cast<DWORD>(WINSTATE_DESTROYED);
      OnFinalMessage(window);
    }
    return result;
  }
};

template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImplBaseT : public CWindowImplRoot<TBase> {
 public:
  WNDPROC m_pfnSuperWindowProc = ::DefWindowProcW;
  CWndProcThunk m_thunk;

  static DWORD GetWndStyle(DWORD style) { return TWinTraits::GetWndStyle(style); }
  static DWORD GetWndExStyle(DWORD exStyle) { return TWinTraits::GetWndExStyle(exStyle); }

  virtual WNDPROC GetWindowProc() { return WindowProc; }

  // The class procedure: the first message of a window made by Create binds the window to its
  // object and installs the object's procedure.
  static LRESULT CALLBACK StartWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CWindowImplBaseT*>(platform::TakeCreateWindowData());
    if (!self) return ::DefWindowProcW(hWnd, message, wParam, lParam);
    return _AtlStartThunk(self->m_thunk, self->GetWindowProc(), self, self->m_hWnd, hWnd, GWLP_WNDPROC, message,
                          wParam, lParam);
  }

  // Reached through the thunk: hWnd is the object.
  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CWindowImplBaseT*>(hWnd);
    return self->DispatchBoundMessage(
        message, wParam, lParam,
        [&] {
          if (message != WM_NCDESTROY) return self->DefWindowProc(message, wParam, lParam);
          const LRESULT result = _AtlDefaultNcDestroy(self->m_hWnd, self->m_pfnSuperWindowProc, wParam, lParam);
          self->m_dwState |= CWindowImplRoot<TBase>::WINSTATE_DESTROYED;
          return result;
        },
        [](LRESULT result) { return result; });
  }

  HWND Create(HWND parent, _U_RECT rect, LPCWSTR windowName, DWORD style, DWORD exStyle, _U_MENUorID menuOrId,
              ATOM atom, LPVOID createParam = nullptr) {
    if (atom == 0) return nullptr;
    platform::PushCreateWindowData(this);
    if (!rect.m_lpRect) rect.m_lpRect = &TBase::rcDefault;
    HWND hWnd = ::CreateWindowExW(exStyle, MAKEINTATOM(atom), windowName, style, rect.m_lpRect->left,
                                  rect.m_lpRect->top, _AtlExtent(rect.m_lpRect->left, rect.m_lpRect->right),
                                  _AtlExtent(rect.m_lpRect->top, rect.m_lpRect->bottom), parent, menuOrId.m_hMenu,
                                  PLATFORM_ATL_MODULE_INSTANCE(), createParam);
    platform::CancelCreateWindowData(this);
    return hWnd;
  }

  BOOL DestroyWindow() { return ::DestroyWindow(this->m_hWnd); }

  // Takes over an existing window of the calling thread.
  BOOL SubclassWindow(HWND hWnd) {
    return _AtlSubclass(m_thunk, GetWindowProc(), this, this->m_hWnd, m_pfnSuperWindowProc, hWnd);
  }

  // Gives the window back its super procedure; with force even when someone subclassed it after us.
  HWND UnsubclassWindow(BOOL force = FALSE) { return _AtlUnsubclass(m_thunk, this->m_hWnd, m_pfnSuperWindowProc, force); }

  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProcW(m_pfnSuperWindowProc, this->m_hWnd, message, wParam, lParam);
  }
  // The current message to the super procedure.
  LRESULT DefWindowProc() {
    const _ATL_MSG* msg = this->m_pCurrentMsg;
    return msg ? DefWindowProc(msg->message, msg->wParam, msg->lParam) : 0;
  }
};

template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase, TWinTraits> {
 public:
  // Templates that use DECLARE_WND_CLASS name StartWindowProc the same way.
  using CWindowImplBaseT<TBase, TWinTraits>::StartWindowProc;
  DECLARE_WND_CLASS(nullptr)

  HWND Create(HWND parent, _U_RECT rect = nullptr, LPCWSTR windowName = nullptr, DWORD style = 0, DWORD exStyle = 0,
              _U_MENUorID menuOrId = 0U, LPVOID createParam = nullptr) {
    ATOM atom = T::GetWndClassInfo().Register(&this->m_pfnSuperWindowProc);
    style = T::GetWndStyle(style);
    exStyle = T::GetWndExStyle(exStyle);
    return CWindowImplBaseT<TBase, TWinTraits>::Create(parent, rect, windowName, style, exStyle, menuOrId, atom,
                                                       createParam);
  }
};

}  // namespace ATL

// ---- message maps ----

#define BEGIN_MSG_MAP(theClass)                                                                           \
 public:                                                                                                  \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,         \
                            DWORD dwMsgMapID = 0) {                                                       \
    BOOL bHandled = TRUE;                                                                                 \
    (void)hWnd;                                                                                           \
    (void)uMsg;                                                                                           \
    (void)wParam;                                                                                         \
    (void)lParam;                                                                                         \
    (void)lResult;                                                                                        \
    (void)bHandled;                                                                                       \
    switch (dwMsgMapID) {                                                                                 \
      case 0:

#define ALT_MSG_MAP(msgMapID) \
  break;                      \
  case msgMapID:

#define MESSAGE_HANDLER(msg, func)                      \
  if (uMsg == (msg)) {                                  \
    bHandled = TRUE;                                    \
    lResult = func(uMsg, wParam, lParam, bHandled);     \
    if (bHandled) return TRUE;                          \
  }

#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)  \
  if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {        \
    bHandled = TRUE;                                    \
    lResult = func(uMsg, wParam, lParam, bHandled);     \
    if (bHandled) return TRUE;                          \
  }

// The handler shapes shared by the command and notification macros (and their reflected forms):
// a message and a condition on it.
#define PLATFORM_ATL_COMMAND_HANDLER(msg, condition, func)                                        \
  if (uMsg == (msg) && (condition)) {                                                             \
    bHandled = TRUE;                                                                              \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);     \
    if (bHandled) return TRUE;                                                                    \
  }

#define PLATFORM_ATL_NOTIFY_HANDLER(msg, condition, func)                                         \
  if (uMsg == (msg) && (condition)) {                                                             \
    bHandled = TRUE;                                                                              \
    lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);        \
    if (bHandled) return TRUE;                                                                    \
  }

#define COMMAND_HANDLER(id, code, func) \
  PLATFORM_ATL_COMMAND_HANDLER(WM_COMMAND, (id) == LOWORD(wParam) && (code) == HIWORD(wParam), func)
#define COMMAND_ID_HANDLER(id, func) PLATFORM_ATL_COMMAND_HANDLER(WM_COMMAND, (id) == LOWORD(wParam), func)
#define COMMAND_CODE_HANDLER(code, func) PLATFORM_ATL_COMMAND_HANDLER(WM_COMMAND, (code) == HIWORD(wParam), func)
#define COMMAND_RANGE_HANDLER(idFirst, idLast, func) \
  PLATFORM_ATL_COMMAND_HANDLER(WM_COMMAND, LOWORD(wParam) >= (idFirst) && LOWORD(wParam) <= (idLast), func)

#define NOTIFY_HANDLER(id, cd, func)                                                               \
  PLATFORM_ATL_NOTIFY_HANDLER(WM_NOTIFY,                                                          \
                              (id) == reinterpret_cast<LPNMHDR>(lParam)->idFrom &&                \
                                  (cd) == reinterpret_cast<LPNMHDR>(lParam)->code,                \
                              func)
#define NOTIFY_ID_HANDLER(id, func) \
  PLATFORM_ATL_NOTIFY_HANDLER(WM_NOTIFY, (id) == reinterpret_cast<LPNMHDR>(lParam)->idFrom, func)
#define NOTIFY_CODE_HANDLER(cd, func) \
  PLATFORM_ATL_NOTIFY_HANDLER(WM_NOTIFY, (cd) == reinterpret_cast<LPNMHDR>(lParam)->code, func)

#define CHAIN_MSG_MAP(theChainClass)                                                        \
  {                                                                                         \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE; \
  }

#define CHAIN_MSG_MAP_ALT(theChainClass, msgMapID)                                                     \
  {                                                                                                    \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID)) return TRUE; \
  }

#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                                  \
  {                                                                                           \
    if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE; \
  }

#define END_MSG_MAP() \
  break;              \
  default:            \
    break;            \
  }                   \
  return FALSE;       \
  }

#define DECLARE_EMPTY_MSG_MAP() \
 public:                        \
  BOOL ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&, DWORD = 0) { return FALSE; }
