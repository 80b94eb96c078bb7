// The host window of ActiveX controls and its site object (see AtlHost.h).
#include <atomic>
#include <mutex>

#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/ui/atl/AtlHost.h"
#include "platform/ui/controls/ControlSupport.h"
#include "platform/ui/gdi/Gdi.h"

namespace {

// Hosts one ActiveX control in a window and gives that control the container interfaces it calls
// back on. WM_CREATE stores an AxHostSite in g_sites under the window handle, and the public
// functions find it there, so they need a window of this class that already exists. Creating or
// attaching a control goes through Attach, which loads, sizes and activates it in place; sizing,
// focus and painting then work through the in-place object that the site keeps. WM_DESTROY takes
// the control down while the window handle is still good, and WM_NCDESTROY drops the window's
// reference to the site.
#define XFORMCOORDS_POSITION 0x1
#define XFORMCOORDS_SIZE 0x2
#define XFORMCOORDS_HIMETRICTOCONTAINER 0x4
#define XFORMCOORDS_CONTAINERTOHIMETRIC 0x8
#define INPLACE_E_NOTOOLSPACE static_cast<HRESULT>(0x800401A1L)

// One host window's site: every interface a container offers its control. Lives from the
// window's WM_CREATE until WM_NCDESTROY and after that as long as the control holds it.
class AxHostSite final : public IOleClientSite,
                         public IOleInPlaceSite,
                         public IOleControlSite,
                         public IOleInPlaceFrame,
                         public IDispatch {
 public:
  // The high bit marks an OLE_COLOR as a system colour index, so COLOR_BTNFACE (15) is kept as
  // 0x8000000F and turned into RGB only when painting.
  explicit AxHostSite(HWND hwnd) : hwnd_(hwnd), backColor_(0x80000000u | COLOR_BTNFACE) {}

  // IUnknown
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Each interface is a separate base with its own pointer value, so the casts matter. IUnknown
    // has to give the same pointer on each query, because COM compares those pointers to tell
    // whether two objects are one.
    if (riid == IID_IUnknown || riid == IID_IOleClientSite) *ppv = static_cast<IOleClientSite*>(this);
    else if (riid == IID_IOleInPlaceSite || riid == IID_IOleWindow) *ppv = static_cast<IOleInPlaceSite*>(this);
    else if (riid == IID_IOleControlSite) *ppv = static_cast<IOleControlSite*>(this);
    else if (riid == IID_IOleInPlaceFrame || riid == IID_IOleInPlaceUIWindow) *ppv = static_cast<IOleInPlaceFrame*>(this);
    else if (riid == IID_IDispatch) *ppv = static_cast<IDispatch*>(this);
    else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
  STDMETHOD_(ULONG, Release)() override {
    // The count is copied first because no member may be read after the delete.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IOleClientSite
  STDMETHOD(SaveObject)() override { return S_OK; }
  STDMETHOD(GetMoniker)(DWORD, DWORD, IMoniker** ppmk) override {
    if (ppmk) *ppmk = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(GetContainer)(IOleContainer** ppContainer) override {
    if (!ppContainer) return E_POINTER;
    *ppContainer = nullptr;
    return E_NOINTERFACE;  // the host is no document container
  }
  STDMETHOD(ShowObject)() override { return S_OK; }
  STDMETHOD(OnShowWindow)(BOOL) override { return S_OK; }
  STDMETHOD(RequestNewObjectLayout)() override { return E_NOTIMPL; }

  // IOleWindow (of the in-place site and the frame alike)
  STDMETHOD(GetWindow)(HWND* phwnd) override {
    if (!phwnd) return E_POINTER;
    *phwnd = hwnd_;
    return hwnd_ ? S_OK : E_FAIL;
  }
  STDMETHOD(ContextSensitiveHelp)(BOOL) override { return S_OK; }

  // IOleInPlaceSite
  STDMETHOD(CanInPlaceActivate)() override { return hwnd_ ? S_OK : S_FALSE; }
  // Attach sets control_ before it activates the control, so the query here has something to ask.
  // It writes into the smart pointer's raw pointer, which therefore has to be empty beforehand or
  // the old reference would leak.
  STDMETHOD(OnInPlaceActivate)() override {
    inPlaceActive_ = true;
    // A control may report its activation more than once: the site keeps one reference to it.
    inPlaceObject_ = nullptr;
    if (control_) control_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlaceObject_.GetInterfacePtr()));
    return S_OK;
  }
  STDMETHOD(OnUIActivate)() override { return S_OK; }
  // Both results are the same interface pointer, yet each carries its own reference because the
  // control releases them separately. The control gets the whole client area as its position and
  // as its clip rectangle.
  STDMETHOD(GetWindowContext)(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                              LPRECT lprcClipRect, LPOLEINPLACEFRAMEINFO lpFrameInfo) override {
    if (!ppFrame || !ppDoc || !lprcPosRect || !lprcClipRect) return E_POINTER;
    // The host is the frame and the document window of its control.
    *ppFrame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    *ppDoc = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    ::GetClientRect(hwnd_, lprcPosRect);
    *lprcClipRect = *lprcPosRect;
    if (lpFrameInfo) {
      lpFrameInfo->fMDIApp = FALSE;
      // The frame information names the top-level window, while GetWindow on the frame interface
      // answers with the host window itself.
      lpFrameInfo->hwndFrame = ::GetAncestor(hwnd_, GA_ROOT);
      lpFrameInfo->haccel = nullptr;
      lpFrameInfo->cAccelEntries = 0;
    }
    return S_OK;
  }
  STDMETHOD(Scroll)(SIZE) override { return S_FALSE; }
  STDMETHOD(OnUIDeactivate)(BOOL) override { return S_OK; }
  STDMETHOD(OnInPlaceDeactivate)() override {
    inPlaceActive_ = false;
    inPlaceObject_ = nullptr;
    return S_OK;
  }
  STDMETHOD(DiscardUndoState)() override { return S_OK; }
  STDMETHOD(DeactivateAndUndo)() override { return inPlaceObject_ ? inPlaceObject_->InPlaceDeactivate() : S_OK; }
  // The control gets the rectangle it asks for, unclipped: the same rectangle serves as position
  // and clip.
  STDMETHOD(OnPosRectChange)(LPCRECT lprcPosRect) override {
    if (!lprcPosRect) return E_POINTER;
    if (inPlaceObject_) inPlaceObject_->SetObjectRects(lprcPosRect, lprcPosRect);
    return S_OK;
  }

  // IOleControlSite
  STDMETHOD(OnControlInfoChanged)() override { return S_OK; }
  STDMETHOD(LockInPlaceActive)(BOOL) override { return S_OK; }
  STDMETHOD(GetExtendedControl)(IDispatch** ppDisp) override {
    if (!ppDisp) return E_POINTER;
    *ppDisp = nullptr;
    return E_NOTIMPL;
  }
  // HIMETRIC to and from the container's units, which are pixels.
  STDMETHOD(TransformCoords)(POINTL* pPtlHimetric, POINTF* pPtfContainer, DWORD dwFlags) override {
    if (!pPtlHimetric || !pPtfContainer) return E_POINTER;
    if (dwFlags & XFORMCOORDS_HIMETRICTOCONTAINER) {
      SIZEL him{pPtlHimetric->x, pPtlHimetric->y}, px;
      AtlHiMetricToPixel(&him, &px);
      pPtfContainer->x = static_cast<float>(px.cx);
      pPtfContainer->y = static_cast<float>(px.cy);
      return S_OK;
    }
    if (dwFlags & XFORMCOORDS_CONTAINERTOHIMETRIC) {
      SIZEL px{static_cast<LONG>(pPtfContainer->x), static_cast<LONG>(pPtfContainer->y)}, him;
      AtlPixelToHiMetric(&px, &him);
      pPtlHimetric->x = him.cx;
      pPtlHimetric->y = him.cy;
      return S_OK;
    }
    return E_INVALIDARG;
  }
  STDMETHOD(TranslateAccelerator)(MSG*, DWORD) override { return S_FALSE; }
  STDMETHOD(OnFocus)(BOOL) override { return S_OK; }
  STDMETHOD(ShowPropertyFrame)() override { return E_NOTIMPL; }

  // IOleInPlaceUIWindow / IOleInPlaceFrame: no tool space, menus or status line to share.
  STDMETHOD(GetBorder)(LPRECT lprectBorder) override {
    if (!lprectBorder) return E_POINTER;
    return INPLACE_E_NOTOOLSPACE;
  }
  STDMETHOD(RequestBorderSpace)(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHOD(SetBorderSpace)(LPCBORDERWIDTHS) override { return S_OK; }
  STDMETHOD(SetActiveObject)(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR) override {
    activeObject_ = pActiveObject;
    return S_OK;
  }
  STDMETHOD(InsertMenus)(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
  STDMETHOD(SetMenu)(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHOD(RemoveMenus)(HMENU) override { return S_OK; }
  STDMETHOD(SetStatusText)(LPCOLESTR) override { return S_OK; }
  STDMETHOD(EnableModeless)(BOOL) override { return S_OK; }
  // A separate overload from the control site's, which takes a DWORD: both interfaces need theirs
  // implemented. S_FALSE tells the caller that the message was not translated.
  STDMETHOD(TranslateAccelerator)(LPMSG, WORD) override { return S_FALSE; }

  // IDispatch: the ambient properties.
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
  }
  // No names are known, since controls ask for ambient properties by their fixed DISPIDs. The loop
  // condition also covers a null result array.
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT cNames, LCID, DISPID* rgDispId) override {
    for (UINT i = 0; rgDispId && i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  // Answers property reads only. The flag is tested as a bit, so a call that combines
  // DISPATCH_METHOD with DISPATCH_PROPERTYGET gets through. The result is initialised without
  // being cleared, so it must not hold a value that still needs freeing. For an id not listed, it
  // stays empty.
  STDMETHOD(Invoke)(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS*, VARIANT* pVarResult, EXCEPINFO*,
                    UINT*) override {
    if (!(wFlags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (!pVarResult) return E_POINTER;
    ::VariantInit(pVarResult);
    switch (dispIdMember) {
      case DISPID_AMBIENT_BACKCOLOR:
        // The unsigned colour travels as a signed integer with the same bits, so a system colour
        // such as 0x8000000F arrives as a negative number.
        pVarResult->vt = VT_I4;
        pVarResult->lVal = static_cast<LONG>(backColor_);
        return S_OK;
      case DISPID_AMBIENT_FORECOLOR:
        pVarResult->vt = VT_I4;
        pVarResult->lVal = static_cast<LONG>(0x80000000u | COLOR_BTNTEXT);
        return S_OK;
      // User mode tells the control that it is running and not being laid out in a designer.
      case DISPID_AMBIENT_USERMODE:
      case DISPID_AMBIENT_MESSAGEREFLECT:
        pVarResult->vt = VT_BOOL;
        pVarResult->boolVal = VARIANT_TRUE;
        return S_OK;
      case DISPID_AMBIENT_UIDEAD:
      case DISPID_AMBIENT_SHOWGRABHANDLES:
      case DISPID_AMBIENT_SHOWHATCHING:
      case DISPID_AMBIENT_DISPLAYASDEFAULT:
        pVarResult->vt = VT_BOOL;
        pVarResult->boolVal = VARIANT_FALSE;
        return S_OK;
      case DISPID_AMBIENT_LOCALEID:
        pVarResult->vt = VT_I4;
        pVarResult->lVal = 0x0409;
        return S_OK;
      case DISPID_AMBIENT_DISPLAYNAME:
        pVarResult->vt = VT_BSTR;
        // The string belongs to the caller, who frees it by clearing the variant.
        pVarResult->bstrVal = ::SysAllocString(L"");
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

  // --- the host's own operations ---

  HRESULT Attach(IUnknown* control, IStream* stream) {
    Detach();
    _com_ptr_t<IOleObject> oleObject;
    HRESULT hr = control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&oleObject.GetInterfacePtr()));
    if (FAILED(hr)) return hr;
    // Stored only once IOleObject is there, so the early return above leaves nothing to undo.
    control_ = control;
    oleObject_ = oleObject;
    // Stays 0 if the control cannot tell its status, which means the site is set after loading.
    DWORD misc = 0;
    oleObject_->GetMiscStatus(DVASPECT_CONTENT, &misc);
    // Such a control wants its site, and with it the ambient properties, before it loads its
    // state. Others get the site after loading; either way it is set once.
    const bool siteFirst = (misc & OLEMISC_SETCLIENTSITEFIRST) != 0;
    if (siteFirst) hr = oleObject_->SetClientSite(static_cast<IOleClientSite*>(this));
    if (SUCCEEDED(hr)) {
      _com_ptr_t<IPersistStreamInit> persist;
      if (SUCCEEDED(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist.GetInterfacePtr()))))
        hr = stream ? persist->Load(stream) : persist->InitNew();
      else if (stream)
        hr = E_NOINTERFACE;  // data to load, but no way to load it
    }
    if (SUCCEEDED(hr) && !siteFirst) hr = oleObject_->SetClientSite(static_cast<IOleClientSite*>(this));
    // Set even when a step above failed, so that the Detach below also clears a site that was
    // given before loading went wrong.
    clientSiteSet_ = true;
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    if (SUCCEEDED(hr)) {
      // The extent is passed in HIMETRIC: at 96 dpi a client area of 192 by 96 pixels becomes 5080
      // by 2540. The result of SetExtent is not checked, so a control that refuses the size is
      // still activated.
      SIZEL pixels{client.right - client.left, client.bottom - client.top}, himetric;
      AtlPixelToHiMetric(&pixels, &himetric);
      oleObject_->SetExtent(DVASPECT_CONTENT, &himetric);
      // During this call the control comes back to the site for its window, its rectangles and
      // OnInPlaceActivate, so the members have to be set by now.
      hr = oleObject_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(this), 0, hwnd_, &client);
    }
    if (FAILED(hr)) Detach();
    return hr;
  }

  // Deactivate, close, clear the site, release: the order a container takes its control down in.
  void Detach() {
    _com_ptr_t<IOleObject> oleObject = oleObject_;
    if (inPlaceActive_ && inPlaceObject_) {
      // Deactivating normally brings the control back to OnInPlaceDeactivate, which clears
      // inPlaceObject_. The local reference keeps the object alive until its call returns.
      _com_ptr_t<IOleInPlaceObject> inPlace = inPlaceObject_;
      inPlace->InPlaceDeactivate();
    }
    inPlaceActive_ = false;
    inPlaceObject_ = nullptr;
    activeObject_ = nullptr;
    if (oleObject) {
      oleObject->Close(OLECLOSE_NOSAVE);
      if (clientSiteSet_) oleObject->SetClientSite(nullptr);
    }
    clientSiteSet_ = false;
    oleObject_ = nullptr;
    control_ = nullptr;
  }

  // Returns a borrowed pointer; a caller that passes it on has to add a reference.
  IUnknown* Control() const { return control_; }

  // A size change before activation needs no action here, because Attach reads the client
  // rectangle itself.
  void Resize() {
    if (!inPlaceObject_) return;
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    _com_ptr_t<IOleInPlaceObject> inPlace = inPlaceObject_;
    inPlace->SetObjectRects(&client, &client);
  }

  // The control's window (a windowed control in place), for the host's focus.
  HWND ControlWindow() const {
    HWND window = nullptr;
    // Null when nothing is active in place or when the object reports no window; the callers then
    // treat the host as having no control window.
    if (inPlaceObject_ && SUCCEEDED(inPlaceObject_->GetWindow(&window))) return window;
    return nullptr;
  }

  HRESULT SetBackColor(OLE_COLOR color) {
    // The new colour has to be stored before the control is told, because the control reacts by
    // reading the property back through Invoke.
    backColor_ = color;
    _com_ptr_t<IOleControl> control;
    if (control_ && SUCCEEDED(control_->QueryInterface(IID_IOleControl, reinterpret_cast<void**>(&control.GetInterfacePtr()))))
      control->OnAmbientPropertyChange(DISPID_AMBIENT_BACKCOLOR);
    ::InvalidateRect(hwnd_, nullptr, TRUE);
    return S_OK;
  }
  OLE_COLOR BackColor() const { return backColor_; }

  // A control may hold the site longer than the window lives. From here on GetWindow fails and
  // CanInPlaceActivate answers S_FALSE.
  void WindowGone() { hwnd_ = nullptr; }

 private:
  // Private, so that the site can end only through Release.
  ~AxHostSite() = default;

  // The first reference is the window's own, given up in WM_NCDESTROY.
  std::atomic<ULONG> refs_{1};
  HWND hwnd_;
  OLE_COLOR backColor_;
  // The control usually holds the site while the site holds the control. Detach breaks this cycle;
  // without it neither would be freed.
  _com_ptr_t<IUnknown> control_;
  _com_ptr_t<IOleObject> oleObject_;
  _com_ptr_t<IOleInPlaceObject> inPlaceObject_;
  _com_ptr_t<IOleInPlaceActiveObject> activeObject_;
  // Can be true while inPlaceObject_ is null, if the control reports activation but does not offer
  // IOleInPlaceObject.
  bool inPlaceActive_ = false;
  bool clientSiteSet_ = false;
};

// Host windows and their sites. A site is used only on its window's thread.
constinit platform::ui::StateTable<AxHostSite*> g_sites;

// Gives a borrowed pointer, or null for a window without a site. Callers that go on to run the
// control's code add a reference of their own where the window could be destroyed meanwhile.
AxHostSite* SiteOf(HWND hwnd) {
  AxHostSite* site = nullptr;
  g_sites.Visit(hwnd, [&](AxHostSite** entry) {
    if (entry) site = *entry;
  });
  return site;
}

// The host paints its background only while it shows no control window: a windowed control
// paints itself, and the host (without WS_CLIPCHILDREN) must not paint over it.
void PaintBackground(HWND hwnd, HDC hdc) {
  AxHostSite* site = SiteOf(hwnd);
  if (site && site->ControlWindow()) return;
  COLORREF color = ::GetSysColor(COLOR_BTNFACE);
  // Turns a system colour index into the current RGB value; a plain RGB colour passes through.
  if (site) OleTranslateColor(site->BackColor(), nullptr, &color);
  RECT client{};
  ::GetClientRect(hwnd, &client);
  HBRUSH brush = ::CreateSolidBrush(color);
  ::FillRect(hdc, &client, brush);
  ::DeleteObject(brush);
}

LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      g_sites.Put(hwnd, new AxHostSite(hwnd));
      return 0;
    case WM_SIZE:
      if (AxHostSite* site = SiteOf(hwnd)) site->Resize();
      return 0;
    case WM_SETFOCUS:
      // The focus goes on to the control's window.
      if (AxHostSite* site = SiteOf(hwnd))
        if (HWND control = site->ControlWindow()) ::SetFocus(control);
      return 0;
    // Claims the background as erased; PaintBackground fills it during WM_PAINT.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return platform::ui::AnswerPaint(hwnd, message, wParam, PaintBackground);
    case WM_DESTROY:
      // Child windows still exist at WM_DESTROY, so the control can close its window in order. By
      // WM_NCDESTROY they are gone.
      if (AxHostSite* site = SiteOf(hwnd)) site->Detach();
      break;
    case WM_NCDESTROY:
      // Taking the entry out first means later lookups find no site. The handle is cleared before
      // Release, which may delete the site.
      if (auto taken = g_sites.Take(hwnd)) {
        (*taken)->WindowGone();
        (*taken)->Release();
      }
      break;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

std::once_flag g_registered;

}  // namespace

// May be called repeatedly: the once flag lets registration run a single time, and the answer
// comes from looking the class up.
BOOL AtlAxWinInit() {
  platform::ui::RegisterControlClass(g_registered, platform::ui::ControlClass{
                                                       .name = ATLAXWIN_CLASS,
                                                       .proc = HostWindowProc,
                                                       .style = CS_DBLCLKS,
                                                   });
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  return ::GetClassInfoExW(nullptr, ATLAXWIN_CLASS, &info) ? TRUE : FALSE;
}

HRESULT AtlAxGetHost(HWND hWnd, IUnknown** ppUnkHost) {
  if (!ppUnkHost) return E_POINTER;
  *ppUnkHost = nullptr;
  AxHostSite* site = SiteOf(hWnd);
  if (!site) return E_INVALIDARG;
  return site->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppUnkHost));
}

// Tells two failures apart: E_INVALIDARG for a window without a site, E_FAIL for a host with no
// control. On success the caller owns a reference.
HRESULT AtlAxGetControl(HWND hWnd, IUnknown** ppUnkControl) {
  if (!ppUnkControl) return E_POINTER;
  *ppUnkControl = nullptr;
  AxHostSite* site = SiteOf(hWnd);
  if (!site) return E_INVALIDARG;
  IUnknown* control = site->Control();
  if (!control) return E_FAIL;
  control->AddRef();
  *ppUnkControl = control;
  return S_OK;
}

namespace {

// For use after a successful Attach. Each pointer handed out carries its own reference, and a null
// argument means that the caller does not want that one.
HRESULT HandOut(AxHostSite* site, IUnknown* control, IUnknown** ppUnkContainer, IUnknown** ppUnkControl) {
  if (ppUnkContainer) site->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppUnkContainer));
  if (ppUnkControl) {
    control->AddRef();
    *ppUnkControl = control;
  }
  return S_OK;
}

}  // namespace

HRESULT AtlAxCreateControlEx(LPCOLESTR name, HWND hWnd, IStream* pStream, IUnknown** ppUnkContainer,
                             IUnknown** ppUnkControl, REFIID iidSink, IUnknown* punkSink) {
  // Cleared before the first check, so the failure paths leave null in both results.
  if (ppUnkContainer) *ppUnkContainer = nullptr;
  if (ppUnkControl) *ppUnkControl = nullptr;
  if (!name) return E_INVALIDARG;
  AxHostSite* site = SiteOf(hWnd);
  if (!site) return E_INVALIDARG;
  // A request to connect an event sink is turned down before a control is created.
  if (punkSink && iidSink != IID_NULL) return E_NOTIMPL;
  CLSID clsid{};
  // A leading brace selects the CLSID form, "{...}"; other names are looked up as ProgIDs.
  HRESULT hr = name[0] == L'{' ? ::CLSIDFromString(name, &clsid) : ::CLSIDFromProgID(name, &clsid);
  if (FAILED(hr)) return hr;
  _com_ptr_t<IUnknown> control;
  hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                          reinterpret_cast<void**>(&control.GetInterfacePtr()));
  if (FAILED(hr)) return hr;
  site->AddRef();  // the window may go while the control runs its activation
  hr = site->Attach(control, pStream);
  if (SUCCEEDED(hr)) HandOut(site, control, ppUnkContainer, ppUnkControl);
  // Comes after the last use of the site, since this may be the reference that deletes it.
  site->Release();
  return hr;
}

HRESULT AtlAxAttachControl(IUnknown* pControl, HWND hWnd, IUnknown** ppUnkContainer) {
  if (ppUnkContainer) *ppUnkContainer = nullptr;
  if (!pControl) return E_INVALIDARG;
  AxHostSite* site = SiteOf(hWnd);
  if (!site) return E_INVALIDARG;
  site->AddRef();
  // Without a stream, Attach calls InitNew on a control that offers IPersistStreamInit.
  HRESULT hr = site->Attach(pControl, nullptr);
  if (SUCCEEDED(hr)) HandOut(site, pControl, ppUnkContainer, nullptr);
  site->Release();
  return hr;
}

// The colour stays with the site, so a control attached later reads it too. The extra reference
// covers the control's code that runs on the change.
HRESULT AtlAxSetAmbientBackColor(HWND hWnd, OLE_COLOR color) {
  AxHostSite* site = SiteOf(hWnd);
  if (!site) return E_INVALIDARG;
  site->AddRef();
  const HRESULT hr = site->SetBackColor(color);
  site->Release();
  return hr;
}
