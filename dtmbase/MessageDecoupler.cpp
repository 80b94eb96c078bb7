#include "dtmbase/MessageDecoupler.h"

#include "platform/win32/Threads.h"

bool CMessageDecoupler::Create(IDecoupledMessages* sink) {
  m_Sink = sink;
  m_ThreadId = GetCurrentThreadId();
  RECT empty = {0, 0, 0, 0};
  HWND window = CWindowImplSafe::Create(nullptr, empty, nullptr, 0, 0, 0U, nullptr);
  m_HasWindow = window != nullptr;
  m_PostHandle = window;
  return m_HasWindow;
}

void CMessageDecoupler::PostClose() {
  HWND window = m_PostHandle.load();
  if (window) ::PostMessageW(window, WM_DECOUPLER_CLOSE, 0, 0);
}

bool CMessageDecoupler::Discard() {
  if (!m_HasWindow) {
    // No window (it could not be created): nothing else refers to the object.
    delete this;
    return true;
  }
  if (GetCurrentThreadId() != m_ThreadId) return false;
  m_Sink = nullptr;
  // An empty handle: the window was destroyed inside one of its messages that is still being
  // handled; its final message deletes the object.
  if (m_hWnd) ::DestroyWindow(m_hWnd);
  return true;
}

LRESULT CMessageDecoupler::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  // WM_CLOSE is not in the map: the default procedure destroys the window. A window destroyed
  // meanwhile (from inside another of its messages) has an empty handle and is not closed again.
  if (m_hWnd) ::SendMessageW(m_hWnd, WM_CLOSE, 0, 0);
  return 1;
}

LRESULT CMessageDecoupler::OnDecoupledCall(UINT message, WPARAM wParam, LPARAM lParam, BOOL&) {
  if (m_Sink) m_Sink->OnMessage(message, wParam, lParam);
  return 1;
}

LRESULT CMessageDecoupler::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  m_PostHandle = nullptr;
  handled = FALSE;  // the default procedure goes on destroying the window
  return 0;
}

void CMessageDecoupler::OnFinalMessage(HWND) {
  m_HasWindow = false;
  if (IDecoupledMessages* sink = m_Sink) {
    m_Sink = nullptr;
    sink->AsynchronousReleaseDTM();
  }
  delete this;
}
