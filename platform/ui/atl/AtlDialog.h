// ATL's dialog classes as the system's code uses them: CDialogImpl and CAxDialogImpl (modeless
// dialogs from a template, with a message map reached through a thunk as the dialog procedure),
// CContainedWindowT (a child subclassed into an alternate message map of its container), and
// the reflection of a child's notifications back to the child (OCM_* messages).
#pragma once

#include <cwchar>
#include <string>

#include "platform/ui/atl/AtlHost.h"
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

template <class TBase = CWindow>
class CDialogImplBaseT : public CWindowImplRoot<TBase> {
 public:
  CWndProcThunk m_thunk;

  virtual DLGPROC GetDialogProc() { return DialogProc; }

  // The first message of the dialog binds it to its object and installs the object's procedure.
  static INT_PTR CALLBACK StartDialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CDialogImplBaseT*>(platform::TakeCreateWindowData());
    if (!self) return FALSE;
    return _AtlStartThunk(self->m_thunk, reinterpret_cast<WNDPROC>(self->GetDialogProc()), self, self->m_hWnd, hWnd,
                          DWLP_DLGPROC, message, wParam, lParam);
  }

  // Reached through the thunk: hWnd is the object. A handled message's answer goes to
  // DWLP_MSGRESULT (or is the return value for the messages that answer so).
  static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CDialogImplBaseT*>(hWnd);
    if (message == WM_NCDESTROY) self->m_dwState |= CWindowImplRoot<TBase>::WINSTATE_DESTROYED;
    return self->DispatchBoundMessage(
        message, wParam, lParam, [] { return static_cast<LRESULT>(FALSE); },
        [&](LRESULT result) -> LRESULT {
          if (platform::ui::DialogAnswersDirectly(message)) return result;
          if (self->m_hWnd) ::SetWindowLongPtrW(self->m_hWnd, DWLP_MSGRESULT, result);
          return TRUE;
        });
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
  // The same, moved to rect (in the parent's client coordinates).
  HWND Create(HWND parent, RECT& rect, LPARAM initParam = 0) {
    HWND hWnd = Create(parent, initParam);
    if (hWnd)
      ::SetWindowPos(hWnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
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

// The same for dialogs that host outside controls: the template's host items (class "AtlAxWin",
// the control's ProgID or class id as their text) get their controls on WM_INITDIALOG, before the
// class's own handler runs. When one cannot be made, the dialog is destroyed (so Create answers
// null) and the thread's last error is the failure's HRESULT.
template <class T, class TBase = CWindow>
class CAxDialogImpl : public CDialogImpl<T, TBase> {
 public:
  DLGPROC GetDialogProc() override { return AxDialogProc; }

  HWND Create(HWND parent, LPARAM initParam = 0) {
    ::AtlAxWinInit();
    return CDialogImpl<T, TBase>::Create(parent, initParam);
  }
  HWND Create(HWND parent, RECT& rect, LPARAM initParam = 0) {
    ::AtlAxWinInit();
    return CDialogImpl<T, TBase>::Create(parent, rect, initParam);
  }
  INT_PTR DoModal(HWND parent = ::GetActiveWindow(), LPARAM initParam = 0) {
    ::AtlAxWinInit();
    return CDialogImpl<T, TBase>::DoModal(parent, initParam);
  }

  // Creates the control of every host child that holds none and names one; the first failure.
  static HRESULT CreateActiveXControls(HWND dialog) {
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      wchar_t className[32] = {};
      ::GetClassNameW(child, className, 32);
      if (std::wcscmp(className, ATLAXWIN_CLASS) != 0) continue;
      IUnknown* existing = nullptr;
      if (SUCCEEDED(::AtlAxGetControl(child, &existing))) {
        existing->Release();
        continue;
      }
      const int length = ::GetWindowTextLengthW(child);
      if (length <= 0) continue;
      std::wstring name(static_cast<size_t>(length) + 1, L'\0');
      name.resize(static_cast<size_t>(::GetWindowTextW(child, name.data(), length + 1)));
      const HRESULT hr = ::AtlAxCreateControl(name.c_str(), child, nullptr, nullptr);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  static INT_PTR CALLBACK AxDialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      HWND dialog = reinterpret_cast<CDialogImplBaseT<TBase>*>(hWnd)->m_hWnd;
      const HRESULT hr = CreateActiveXControls(dialog);
      if (FAILED(hr)) {
        ::DestroyWindow(dialog);
        ::SetLastError(static_cast<DWORD>(hr));
        return FALSE;
      }
    }
    return CDialogImplBaseT<TBase>::DialogProc(hWnd, message, wParam, lParam);
  }
};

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
    LRESULT result = 0;
    if (_AtlRunMessageMap(self->m_pObject, self->m_pCurrentMsg, self->m_hWnd, message, wParam, lParam, result,
                          self->m_dwMsgMapID))
      return result;
    if (message != WM_NCDESTROY) return self->DefWindowProc(message, wParam, lParam);
    result = _AtlDefaultNcDestroy(self->m_hWnd, self->m_pfnSuperWindowProc, wParam, lParam);
    self->m_pfnSuperWindowProc = ::DefWindowProcW;
    self->m_hWnd = nullptr;
    return result;
  }

  BOOL SubclassWindow(HWND hWnd) {
    return _AtlSubclass(m_thunk, WindowProc, this, this->m_hWnd, m_pfnSuperWindowProc, hWnd);
  }

  // Gives the window back its previous procedure; with force even when someone subclassed it
  // after us.
  HWND UnsubclassWindow(BOOL force = FALSE) { return _AtlUnsubclass(m_thunk, this->m_hWnd, m_pfnSuperWindowProc, force); }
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

#define REFLECTED_COMMAND_HANDLER(id, code, func) \
  PLATFORM_ATL_COMMAND_HANDLER(OCM_COMMAND, (id) == LOWORD(wParam) && (code) == HIWORD(wParam), func)
#define REFLECTED_COMMAND_CODE_HANDLER(code, func) \
  PLATFORM_ATL_COMMAND_HANDLER(OCM_COMMAND, (code) == HIWORD(wParam), func)
#define REFLECTED_NOTIFY_CODE_HANDLER(cd, func) \
  PLATFORM_ATL_NOTIFY_HANDLER(OCM_NOTIFY, (cd) == reinterpret_cast<LPNMHDR>(lParam)->code, func)
