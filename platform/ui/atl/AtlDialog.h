// ATL's dialog classes as the system's code uses them: CDialogImpl and CAxDialogImpl (modeless
// dialogs from a template, with a message map reached through a thunk as the dialog procedure),
// CContainedWindowT (a child subclassed into an alternate message map of its container), and
// the reflection of a child's notifications back to the child (OCM_* messages).
#pragma once

#include "platform/ui/dialogs/Dialogs.h"
#include "platform/win32/AtlWindow.h"

// Reflected messages: the parent's message number plus OCM__BASE.
#define OCM__BASE (WM_USER + 0x1C00)
#define OCM_COMMAND (OCM__BASE + WM_COMMAND)
#define OCM_NOTIFY (OCM__BASE + WM_NOTIFY)
#define OCM_CTLCOLOREDIT (OCM__BASE + WM_CTLCOLOREDIT)
#define OCM_CTLCOLORLISTBOX (OCM__BASE + WM_CTLCOLORLISTBOX)
#define OCM_CTLCOLORBTN (OCM__BASE + WM_CTLCOLORBTN)
#define OCM_CTLCOLORDLG (OCM__BASE + WM_CTLCOLORDLG)
#define OCM_CTLCOLORSTATIC (OCM__BASE + WM_CTLCOLORSTATIC)
#define OCM_HSCROLL (OCM__BASE + WM_HSCROLL)
#define OCM_VSCROLL (OCM__BASE + WM_VSCROLL)

namespace ATL {

// Sends a child's notification back to the child as OCM__BASE + message; bHandled FALSE when
// the message names no child.
inline LRESULT AtlReflectNotifications(UINT message, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  HWND child = nullptr;
  switch (message) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      child = reinterpret_cast<HWND>(lParam);
      break;
    case WM_NOTIFY:
      if (lParam) child = reinterpret_cast<LPNMHDR>(lParam)->hwndFrom;
      break;
    default:
      break;
  }
  if (!child || !::IsWindow(child)) {
    bHandled = FALSE;
    return 1;
  }
  return ::SendMessageW(child, OCM__BASE + message, wParam, lParam);
}

// A reflected message nobody answered: the child's default handling of the original message.
inline BOOL AtlDefaultReflectionHandler(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (message >= OCM__BASE && message < OCM__BASE + WM_USER) {
    result = ::DefWindowProcW(hWnd, message - OCM__BASE, wParam, lParam);
    return TRUE;
  }
  return FALSE;
}

// Messages a dialog procedure answers with its return value rather than DWLP_MSGRESULT.
inline bool _AtlDialogAnswersDirectly(UINT message) {
  switch (message) {
    case WM_INITDIALOG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return true;
    default:
      return false;
  }
}

template <class TBase = CWindow>
class CDialogImplBaseT : public CWindowImplRoot<TBase> {
 public:
  CWndProcThunk m_thunk;

  virtual DLGPROC GetDialogProc() { return DialogProc; }
  virtual void OnFinalMessage(HWND hWnd) { (void)hWnd; }

  // The first message of the dialog binds it to its object and installs the object's procedure.
  static INT_PTR CALLBACK StartDialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CDialogImplBaseT*>(platform::TakeCreateWindowData());
    if (!self) return FALSE;
    self->m_hWnd = hWnd;
    self->m_thunk.Init(reinterpret_cast<WNDPROC>(self->GetDialogProc()), self);
    WNDPROC proc = self->m_thunk.GetWNDPROC();
    ::SetWindowLongPtrW(hWnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    return ::CallWindowProcW(proc, hWnd, message, wParam, lParam);
  }

  // Reached through the thunk: hWnd is the object. A handled message's answer goes to
  // DWLP_MSGRESULT (or is the return value for the messages that answer so).
  static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CDialogImplBaseT*>(hWnd);
    _ATL_MSG msg(self->m_hWnd, message, wParam, lParam);
    const _ATL_MSG* previous = self->m_pCurrentMsg;
    self->m_pCurrentMsg = &msg;
    LRESULT result = 0;
    const BOOL handled = self->ProcessWindowMessage(self->m_hWnd, message, wParam, lParam, result, 0);
    self->m_pCurrentMsg = previous;
    INT_PTR answer = FALSE;
    if (handled) {
      if (_AtlDialogAnswersDirectly(message)) {
        answer = result;
      } else {
        if (self->m_hWnd) ::SetWindowLongPtrW(self->m_hWnd, DWLP_MSGRESULT, result);
        answer = TRUE;
      }
    }
    if (message == WM_NCDESTROY) self->m_dwState |= CWindowImplRoot<TBase>::WINSTATE_DESTROYED;
    if ((self->m_dwState & CWindowImplRoot<TBase>::WINSTATE_DESTROYED) && previous == nullptr) {
      HWND window = self->m_hWnd;
      self->m_hWnd = nullptr;
      self->m_dwState &= ~static_cast<DWORD>(CWindowImplRoot<TBase>::WINSTATE_DESTROYED);
      self->OnFinalMessage(window);
    }
    return answer;
  }

  BOOL MapDialogRect(LPRECT rect) { return ::MapDialogRect(this->m_hWnd, rect); }
};

// A modeless dialog from the template T::IDD of T::GetResourceInstance() (the module of the
// code by default); a class may give the template itself with a static FindTemplate().
template <class T, class TBase = CWindow>
class CDialogImpl : public CDialogImplBaseT<TBase> {
 public:
  static HINSTANCE GetResourceInstance() { return PLATFORM_ATL_MODULE_INSTANCE(); }
  static const DialogTemplate* FindTemplate() {
    return platform::ui::FindDialogTemplate(T::GetResourceInstance(), MAKEINTRESOURCEW(T::IDD));
  }

  HWND Create(HWND parent, LPARAM initParam = 0) {
    const DialogTemplate* dialogTemplate = T::FindTemplate();
    if (!dialogTemplate) return nullptr;
    platform::PushCreateWindowData(this);
    HWND hWnd = ::CreateDialogIndirectParamW(T::GetResourceInstance(), dialogTemplate, parent,
                                             CDialogImplBaseT<TBase>::StartDialogProc, initParam);
    platform::CancelCreateWindowData(this);
    return hWnd;
  }
  // A modal dialog; answers EndDialog's result (-1 when it could not be made).
  INT_PTR DoModal(HWND parent = ::GetActiveWindow(), LPARAM initParam = 0) {
    const DialogTemplate* dialogTemplate = T::FindTemplate();
    if (!dialogTemplate) return -1;
    platform::PushCreateWindowData(this);
    const INT_PTR result = ::DialogBoxIndirectParamW(T::GetResourceInstance(), dialogTemplate, parent,
                                                     CDialogImplBaseT<TBase>::StartDialogProc, initParam);
    platform::CancelCreateWindowData(this);
    return result;
  }
  BOOL EndDialog(int result) { return ::EndDialog(this->m_hWnd, result); }
  BOOL DestroyWindow() { return ::DestroyWindow(this->m_hWnd); }
};

// The same for dialogs that host outside controls.
template <class T, class TBase = CWindow>
class CAxDialogImpl : public CDialogImpl<T, TBase> {};

// A child window whose messages go to an alternate message map of its container.
template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CContainedWindowT : public TBase {
 public:
  CWndProcThunk m_thunk;
  LPCWSTR m_lpszClassName = nullptr;
  WNDPROC m_pfnSuperWindowProc = ::DefWindowProcW;
  CMessageMap* m_pObject = nullptr;
  DWORD m_dwMsgMapID = 0;
  const _ATL_MSG* m_pCurrentMsg = nullptr;

  explicit CContainedWindowT(CMessageMap* object, DWORD msgMapId = 0) : m_pObject(object), m_dwMsgMapID(msgMapId) {}
  CContainedWindowT(LPCWSTR className, CMessageMap* object, DWORD msgMapId = 0)
      : m_lpszClassName(className), m_pObject(object), m_dwMsgMapID(msgMapId) {}
  CContainedWindowT(const CContainedWindowT&) = delete;
  CContainedWindowT& operator=(const CContainedWindowT&) = delete;

  void SwitchMessageMap(DWORD msgMapId) { m_dwMsgMapID = msgMapId; }
  const _ATL_MSG* GetCurrentMessage() const { return m_pCurrentMsg; }

  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProcW(m_pfnSuperWindowProc, this->m_hWnd, message, wParam, lParam);
  }
  LRESULT DefWindowProc() {
    const _ATL_MSG* msg = m_pCurrentMsg;
    return msg ? DefWindowProc(msg->message, msg->wParam, msg->lParam) : 0;
  }

  // Reached through the thunk: hWnd is the object.
  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CContainedWindowT*>(hWnd);
    _ATL_MSG msg(self->m_hWnd, message, wParam, lParam);
    const _ATL_MSG* previous = self->m_pCurrentMsg;
    self->m_pCurrentMsg = &msg;
    LRESULT result = 0;
    const BOOL handled =
        self->m_pObject && self->m_pObject->ProcessWindowMessage(self->m_hWnd, message, wParam, lParam, result, self->m_dwMsgMapID);
    self->m_pCurrentMsg = previous;
    if (!handled) {
      if (message != WM_NCDESTROY) return self->DefWindowProc(message, wParam, lParam);
      // Put the super procedure back unless someone subclassed the window after us.
      LONG_PTR installed = ::GetWindowLongPtrW(self->m_hWnd, GWLP_WNDPROC);
      result = self->DefWindowProc(message, wParam, lParam);
      if (::IsWindow(self->m_hWnd) && ::GetWindowLongPtrW(self->m_hWnd, GWLP_WNDPROC) == installed)
        ::SetWindowLongPtrW(self->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->m_pfnSuperWindowProc));
      self->m_pfnSuperWindowProc = ::DefWindowProcW;
      self->m_hWnd = nullptr;
    }
    return result;
  }

  BOOL SubclassWindow(HWND hWnd) {
    if (this->m_hWnd || !::IsWindow(hWnd)) return FALSE;
    m_thunk.Init(WindowProc, this);
    WNDPROC proc = m_thunk.GetWNDPROC();
    WNDPROC previous = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    if (!previous) return FALSE;
    m_pfnSuperWindowProc = previous;
    this->m_hWnd = hWnd;
    return TRUE;
  }

  // Gives the window back its previous procedure; with force even when someone subclassed it
  // after us.
  HWND UnsubclassWindow(BOOL force = FALSE) {
    if (!this->m_hWnd) return nullptr;
    WNDPROC ours = m_thunk.GetWNDPROC();
    WNDPROC installed = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(this->m_hWnd, GWLP_WNDPROC));
    if (!force && installed != ours) return nullptr;
    ::SetWindowLongPtrW(this->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
    m_pfnSuperWindowProc = ::DefWindowProcW;
    HWND hWnd = this->m_hWnd;
    this->m_hWnd = nullptr;
    return hWnd;
  }
};

typedef CContainedWindowT<CWindow> CContainedWindow;

}  // namespace ATL

#define REFLECT_NOTIFICATIONS()                                                      \
  {                                                                                  \
    bHandled = TRUE;                                                                 \
    lResult = ::ATL::AtlReflectNotifications(uMsg, wParam, lParam, bHandled);        \
    if (bHandled) return TRUE;                                                       \
  }

#define DEFAULT_REFLECTION_HANDLER()                                                        \
  if (::ATL::AtlDefaultReflectionHandler(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

#define REFLECTED_COMMAND_HANDLER(id, code, func)                                                   \
  if (uMsg == OCM_COMMAND && (id) == LOWORD(wParam) && (code) == HIWORD(wParam)) {                  \
    bHandled = TRUE;                                                                                \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);       \
    if (bHandled) return TRUE;                                                                      \
  }

#define REFLECTED_COMMAND_CODE_HANDLER(code, func)                                                  \
  if (uMsg == OCM_COMMAND && (code) == HIWORD(wParam)) {                                            \
    bHandled = TRUE;                                                                                \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);       \
    if (bHandled) return TRUE;                                                                      \
  }

#define REFLECTED_NOTIFY_CODE_HANDLER(cd, func)                                                     \
  if (uMsg == OCM_NOTIFY && (cd) == reinterpret_cast<LPNMHDR>(lParam)->code) {                      \
    bHandled = TRUE;                                                                                \
    lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);           \
    if (bHandled) return TRUE;                                                                      \
  }
