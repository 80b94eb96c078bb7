// Hosting of ActiveX controls in a window, as ATL's host window does it: the window class
// "AtlAxWin" (AtlAxWinInit), whose window holds one control and is that control's client site,
// in-place site, control site, in-place frame and ambient-property dispatch; CAxWindow, the
// wrapper of such a window.
//
// Creating a control (a ProgID or a braced class id text): the in-process class is created,
// asked for IOleObject, given the host as client site (before or after its initialization, as
// its OLEMISC_SETCLIENTSITEFIRST asks), initialized (IPersistStreamInit::Load from the stream
// given, InitNew without one), given the host's client size as its extent and activated in place
// into the host's client rectangle. Any failure on the way is answered as its HRESULT, and the
// object is closed and released again, so that nothing of it is left. Resizing the host calls
// the control's SetObjectRects; destroying the host deactivates the control (InPlaceDeactivate),
// closes it (Close), clears its site and releases it, in that order.
//
// Ambient properties answered: back colour (the host's, COLOR_BTNFACE until set), fore colour,
// user mode (true), UI dead, grab handles and hatching (false), message reflection (true), the
// locale and the display name. There is no font object here, so the ambient font is not answered
// (DISP_E_MEMBERNOTFOUND, as for a container without one).
#pragma once

#include "platform/com/ComApi.h"
#include "platform/com/OleControl.h"
#include "platform/ui/SysColors.h"
#include "platform/win32/AtlWindow.h"

// The host's class name.
#define ATLAXWIN_CLASS L"AtlAxWin"

// Registers the host window class (once per process; later calls answer TRUE as well).
PLATFORM_API BOOL AtlAxWinInit();

// The host object of a host window (its IUnknown) and the control it holds. E_INVALIDARG for a
// window that is not a host; AtlAxGetControl answers E_FAIL while the host holds no control.
PLATFORM_API HRESULT AtlAxGetHost(HWND hWnd, IUnknown** ppUnkHost);
PLATFORM_API HRESULT AtlAxGetControl(HWND hWnd, IUnknown** ppUnkControl);

// Creates the control named by `name` (ProgID or "{class id}") in the host window `hWnd`,
// replacing any control it held. A non-null event sink is refused with E_NOTIMPL: controls here
// have no connection points.
PLATFORM_API HRESULT AtlAxCreateControlEx(LPCOLESTR name, HWND hWnd, IStream* pStream, IUnknown** ppUnkContainer,
                                          IUnknown** ppUnkControl, REFIID iidSink, IUnknown* punkSink);
inline HRESULT AtlAxCreateControl(LPCOLESTR name, HWND hWnd, IStream* pStream, IUnknown** ppUnkContainer) {
  return AtlAxCreateControlEx(name, hWnd, pStream, ppUnkContainer, nullptr, IID_NULL, nullptr);
}
// Hosts an object already created (initialized by the host as above).
PLATFORM_API HRESULT AtlAxAttachControl(IUnknown* pControl, HWND hWnd, IUnknown** ppUnkContainer);

// Sets the host's ambient back colour and tells the control (IOleControl::OnAmbientPropertyChange
// with DISPID_AMBIENT_BACKCOLOR); E_INVALIDARG for a window that is not a host.
PLATFORM_API HRESULT AtlAxSetAmbientBackColor(HWND hWnd, OLE_COLOR color);

// An OLE_COLOR as a COLORREF: 0x80000000 | index is the system colour of that index, a colour
// with a zero high byte is itself; anything else is E_INVALIDARG.
inline HRESULT OleTranslateColor(OLE_COLOR color, HPALETTE, COLORREF* pColorRef) {
  COLORREF result;
  if ((color & 0xFF000000u) == 0x80000000u) result = ::GetSysColor(static_cast<int>(color & 0xFFu));
  else if ((color & 0xFF000000u) == 0) result = color;
  else return E_INVALIDARG;
  if (pColorRef) *pColorRef = result;
  return S_OK;
}

namespace ATL {

class CAxWindow : public CWindow {
 public:
  CAxWindow(HWND hWnd = nullptr) : CWindow(hWnd) {}
  CAxWindow& operator=(HWND hWnd) {
    m_hWnd = hWnd;
    return *this;
  }

  static LPCWSTR GetWndClassName() { return ATLAXWIN_CLASS; }

  // A host window; a window name, when given, is created as its control (the window is
  // destroyed again when that fails, as a WM_CREATE failure would).
  HWND Create(HWND parent, _U_RECT rect = nullptr, LPCWSTR windowName = nullptr, DWORD style = 0, DWORD exStyle = 0,
              _U_MENUorID menuOrId = 0U, LPVOID createParam = nullptr) {
    ::AtlAxWinInit();
    HWND hWnd = CWindow::Create(GetWndClassName(), parent, rect, windowName, style, exStyle, menuOrId, createParam);
    if (hWnd && windowName && *windowName && FAILED(CreateControl(windowName))) {
      ::DestroyWindow(hWnd);
      m_hWnd = hWnd = nullptr;
    }
    return hWnd;
  }

  HRESULT CreateControl(LPCOLESTR name, IStream* pStream = nullptr, IUnknown** ppUnkContainer = nullptr) {
    return ::AtlAxCreateControlEx(name, m_hWnd, pStream, ppUnkContainer, nullptr, IID_NULL, nullptr);
  }
  HRESULT CreateControlEx(LPCOLESTR name, IStream* pStream = nullptr, IUnknown** ppUnkContainer = nullptr,
                          IUnknown** ppUnkControl = nullptr, REFIID iidSink = IID_NULL, IUnknown* punkSink = nullptr) {
    return ::AtlAxCreateControlEx(name, m_hWnd, pStream, ppUnkContainer, ppUnkControl, iidSink, punkSink);
  }
  HRESULT AttachControl(IUnknown* pControl, IUnknown** ppUnkContainer) {
    return ::AtlAxAttachControl(pControl, m_hWnd, ppUnkContainer);
  }

  HRESULT QueryHost(REFIID iid, void** ppUnk) {
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    IUnknown* host = nullptr;
    HRESULT hr = ::AtlAxGetHost(m_hWnd, &host);
    if (SUCCEEDED(hr)) {
      hr = host->QueryInterface(iid, ppUnk);
      host->Release();
    }
    return hr;
  }
  template <class Q>
  HRESULT QueryHost(Q** ppUnk) {
    return QueryHost(__uuidof(Q), reinterpret_cast<void**>(ppUnk));
  }

  // Any interface of the hosted control; the failure (E_NOINTERFACE, or E_FAIL without a
  // control) with a null pointer.
  HRESULT QueryControl(REFIID iid, void** ppUnk) {
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    IUnknown* control = nullptr;
    HRESULT hr = ::AtlAxGetControl(m_hWnd, &control);
    if (SUCCEEDED(hr)) {
      hr = control->QueryInterface(iid, ppUnk);
      control->Release();
    }
    return hr;
  }
  template <class Q>
  HRESULT QueryControl(Q** ppUnk) {
    return QueryControl(__uuidof(Q), reinterpret_cast<void**>(ppUnk));
  }

  HRESULT SetAmbientBackColor(OLE_COLOR color) { return ::AtlAxSetAmbientBackColor(m_hWnd, color); }
};

}  // namespace ATL
