// CWindowImplSafe: a window class over the platform's CWindowImpl whose window handle reads as
// empty from WM_NCDESTROY on, also inside messages of the window that are still being handled,
// while the final-message call waits until the outermost of them returns. The object may
// therefore delete itself in OnFinalMessage although the window was destroyed from inside one of
// its own messages.
#pragma once

#include "platform/win32/AtlWindow.h"

template <class T, class TBase = ATL::CWindow, class TWinTraits = ATL::CControlWinTraits>
class CWindowImplSafe : public ATL::CWindowImpl<T, TBase, TWinTraits> {
  typedef ATL::CWindowImplBaseT<TBase, TWinTraits> BaseT;
  typedef ATL::CWindowImplRoot<TBase> RootT;

 public:
  WNDPROC GetWindowProc() override { return WindowProc; }

  // Reached through the platform's thunk: hWnd is the object.
  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CWindowImplSafe*>(reinterpret_cast<BaseT*>(hWnd));
    const HWND handle = self->m_hWnd;
    ATL::_ATL_MSG msg(handle, message, wParam, lParam);
    const ATL::_ATL_MSG* previous = self->m_pCurrentMsg;
    self->m_pCurrentMsg = &msg;
    LRESULT result = 0;
    const BOOL handled = self->ProcessWindowMessage(handle, message, wParam, lParam, result, 0);
    self->m_pCurrentMsg = previous;
    if (!handled) {
      if (message != WM_NCDESTROY) {
        result = ::CallWindowProcW(self->m_pfnSuperWindowProc, handle, message, wParam, lParam);
      } else {
        // Put the super procedure back unless someone subclassed the window after us.
        const LONG_PTR installed = ::GetWindowLongPtrW(handle, GWLP_WNDPROC);
        result = ::CallWindowProcW(self->m_pfnSuperWindowProc, handle, message, wParam, lParam);
        if (self->m_pfnSuperWindowProc != ::DefWindowProcW && ::GetWindowLongPtrW(handle, GWLP_WNDPROC) == installed)
          ::SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->m_pfnSuperWindowProc));
        self->m_dwState |= RootT::WINSTATE_DESTROYED;
        self->m_hWndSaved = self->m_hWnd;
        self->m_hWnd = nullptr;
      }
    }
    if ((self->m_dwState & RootT::WINSTATE_DESTROYED) && self->m_pCurrentMsg == nullptr) {
      // The outermost message of a destroyed window: the object may now let go of it.
      self->m_dwState &= ~static_cast<DWORD>(RootT::WINSTATE_DESTROYED);
      const HWND saved = self->m_hWndSaved;
      self->m_hWndSaved = nullptr;
      self->OnFinalMessage(saved);
    }
    return result;
  }

 protected:
  HWND m_hWndSaved = nullptr;  // the handle, from WM_NCDESTROY until the final-message call
};
