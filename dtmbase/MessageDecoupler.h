// CMessageDecoupler: the hidden window of the thread that created the DTM object. Other threads,
// and calls that must return first, post messages to it; the window hands them to its sink when
// the thread next dispatches messages. The window closes itself on WM_DECOUPLER_CLOSE, and its
// final message completes the DTM's release and deletes the object.
#pragma once

#include <atomic>
#include <memory>

#include "dtmbase/DecoupledMessages.h"
#include "dtmbase/WindowImplSafe.h"
#include "platform/com/Bstr.h"
#include "platform/win32/Messages.h"

// The window closes itself.
inline constexpr UINT WM_DECOUPLER_CLOSE = WM_APP + 99;
// For the sink: wParam carries a heap-allocated copy of the invoke id of the user interface to
// close, which the sink frees; lParam is 0.
inline constexpr UINT WM_DECOUPLED_CALL = WM_APP + 100;

// The text holder that WM_DECOUPLED_CALL carries: a heap copy of the text, and the receiver's
// taking it over (which frees the holder; 0 gives the null text).
inline WPARAM MakeDecoupledText(const _bstr_t& text) { return reinterpret_cast<WPARAM>(new _bstr_t(text)); }
inline _bstr_t TakeDecoupledText(WPARAM holder) {
  std::unique_ptr<_bstr_t> text(reinterpret_cast<_bstr_t*>(holder));
  return text ? *text : _bstr_t();
}

class CMessageDecoupler : public CWindowImplSafe<CMessageDecoupler, ATL::CWindow, ATL::CWinTraits<0, 0>> {
 public:
  CMessageDecoupler() = default;

  BEGIN_MSG_MAP(CMessageDecoupler)
    MESSAGE_HANDLER(WM_DECOUPLER_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_DECOUPLED_CALL, OnDecoupledCall)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  END_MSG_MAP()

  // Creates the hidden window on the calling thread, which then owns it, and stores the sink (also
  // when the window cannot be created). False when the window could not be created: the creator
  // then gets rid of the object with Discard.
  bool Create(IDecoupledMessages* sink);

  // Any thread: asks the window to close itself. Nothing happens when the window is gone.
  void PostClose();
  // Any thread: the window for posting WM_DECOUPLED_CALL; null before Create and once the window
  // is destroyed.
  HWND GetPostHandle() const { return m_PostHandle.load(); }

  // On the window's thread: the final message will complete no release.
  void ClearSink() { m_Sink = nullptr; }
  // On the window's thread: clears the sink and destroys a window that still exists, whose final
  // message deletes the object (once the outermost message of the window has returned); without a
  // window the object is deleted at once. False, doing nothing, on another thread.
  bool Discard();

  void OnFinalMessage(HWND hWnd) override;

 private:
  // The object deletes itself (OnFinalMessage, Discard).
  ~CMessageDecoupler() override = default;

  LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnDecoupledCall(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnDestroy(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

  IDecoupledMessages* m_Sink = nullptr;
  // A copy of the window handle that other threads read; cleared when the window is destroyed.
  std::atomic<HWND> m_PostHandle{nullptr};
  DWORD m_ThreadId = 0;
  bool m_HasWindow = false;  // from a successful Create until the final message
};
