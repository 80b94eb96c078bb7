// ATL's control classes as a composite ActiveX control uses them: CComControlBase (the control's
// state towards its container: client site, in-place site, extent, activation), CComControl, the
// implementations of the OLE control interfaces (IOleObjectImpl, IOleInPlaceObjectWindowlessImpl,
// IOleInPlaceActiveObjectImpl, IOleControlImpl, IViewObjectExImpl, IPersistStreamInitImpl,
// IPersistStorageImpl, ISpecifyPropertyPagesImpl, IQuickActivateImpl, IDataObjectImpl) and
// CComCompositeControl, whose window is the dialog of its template T::IDD.
//
//   class CThing : public CComObjectRootEx<CComSingleThreadModel>, public IThing,
//                  public IOleObjectImpl<CThing>, ..., public CComCompositeControl<CThing> {
//     enum { IDD = 104 };
//     DECLARE_OLEMISC_STATUS(OLEMISC_RECOMPOSEONRESIZE | ...)
//     BEGIN_MSG_MAP(CThing) ... CHAIN_MSG_MAP(CComCompositeControl<CThing>) END_MSG_MAP()
//   };
//
// The control is windowed: in-place activation creates its window as a child of the site's window
// in the site's position rectangle. A plain control (CComControl<T>) is a CWindowImpl whose window
// paints through T::DrawContent, as IViewObject::Draw does. There are no property maps, connection
// points or property pages here: a control that keeps properties in its stream writes its own
// layout in IPersistStreamInit_Load / IPersistStreamInit_Save.
#pragma once

#include "platform/com/AtlCom.h"
#include "platform/com/OleControl.h"
#include "platform/ui/atl/AtlDialog.h"
#include "platform/ui/atl/AtlHost.h"
#include "platform/ui/gdi/Gdi.h"

#define DECLARE_OLEMISC_STATUS(x) \
  static DWORD _GetMiscStatus() { return (x); }
#define DECLARE_VIEW_STATUS(x) \
  static DWORD _GetViewStatus() { return (x); }

#define HITRESULT_OUTSIDE 0
#define HITRESULT_HIT 3
#define DVEXTENT_CONTENT 0

namespace ATL {

class CComControlBase {
 public:
  explicit CComControlBase(HWND& hWnd) : m_hWndCD(hWnd) {
    // A new control's extent until the container sets one: 2 x 2 cm.
    m_sizeExtent = SIZEL{2000, 2000};
    m_sizeNatural = m_sizeExtent;
  }
  virtual ~CComControlBase() = default;
  CComControlBase(const CComControlBase&) = delete;
  CComControlBase& operator=(const CComControlBase&) = delete;

  // The ambient property of the container (E_FAIL without a site that answers it).
  HRESULT GetAmbientProperty(DISPID dispid, VARIANT& value) {
    ::VariantInit(&value);
    if (!m_spClientSite) return E_FAIL;
    _com_ptr_t<IDispatch> ambient;
    HRESULT hr = m_spClientSite->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient.GetInterfacePtr()));
    if (FAILED(hr)) return hr;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return ambient->Invoke(dispid, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
  }
  HRESULT GetAmbientBackColor(OLE_COLOR& color) {
    VARIANT value;
    const HRESULT hr = GetAmbientProperty(DISPID_AMBIENT_BACKCOLOR, value);
    if (FAILED(hr)) return hr;
    if (value.vt != VT_I4 && value.vt != VT_UI4) {
      ::VariantClear(&value);
      return DISP_E_TYPEMISMATCH;
    }
    color = value.ulVal;  // the bits of an OLE_COLOR, system colours included
    return S_OK;
  }
  HRESULT GetAmbientUserMode(BOOL& userMode) {
    VARIANT value;
    const HRESULT hr = GetAmbientProperty(DISPID_AMBIENT_USERMODE, value);
    if (FAILED(hr)) return hr;
    userMode = value.vt == VT_BOOL && value.boolVal != VARIANT_FALSE;
    ::VariantClear(&value);
    return S_OK;
  }

  // Redraws the control.
  HRESULT FireViewChange() {
    if (m_bInPlaceActive && m_hWndCD) ::InvalidateRect(m_hWndCD, nullptr, TRUE);
    if (m_spAdviseSink) m_spAdviseSink->OnViewChange(DVASPECT_CONTENT, -1);
    return S_OK;
  }

  // --- what the interface implementations call ---

  HRESULT IOleObject_SetClientSite(IOleClientSite* site) {
    m_spClientSite = site;
    return S_OK;
  }
  HRESULT IOleObject_Close(DWORD) {
    IOleInPlaceObject_InPlaceDeactivate();
    m_spAdviseSink = nullptr;
    return S_OK;
  }
  HRESULT IOleControl_OnAmbientPropertyChange(DISPID) { return S_OK; }
  HRESULT IOleObject_SetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return E_FAIL;
    if (!size) return E_POINTER;
    m_sizeExtent = *size;
    return S_OK;
  }

  // Activates the control in place (and, for OLEIVERB_UIACTIVATE, its user interface): asks the
  // site, creates the control window in the site's position rectangle, or moves it there.
  HRESULT InPlaceActivate(LONG verb, const RECT* = nullptr) {
    if (!m_spClientSite) return S_OK;
    if (!m_bInPlaceActive) {
      _com_ptr_t<IOleInPlaceSite> site;
      if (FAILED(m_spClientSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&site.GetInterfacePtr()))))
        return E_FAIL;
      if (site->CanInPlaceActivate() != S_OK) return E_FAIL;
      m_spInPlaceSite = site;
      m_bInPlaceActive = true;
      m_spInPlaceSite->OnInPlaceActivate();
    }
    HWND parent = nullptr;
    m_spInPlaceSite->GetWindow(&parent);
    RECT pos{}, clip{};
    OLEINPLACEFRAMEINFO info{};
    info.cb = sizeof info;
    m_spInPlaceFrame = nullptr;
    m_spInPlaceUIWindow = nullptr;
    m_spInPlaceSite->GetWindowContext(&m_spInPlaceFrame, &m_spInPlaceUIWindow, &pos, &clip, &info);
    m_rcPos = pos;
    if (!m_hWndCD) {
      if (!parent || !CreateControlWindow(parent, pos)) {
        IOleInPlaceObject_InPlaceDeactivate();
        return E_FAIL;
      }
    } else {
      IOleInPlaceObject_SetObjectRects(&pos, &clip);
      ::ShowWindow(m_hWndCD, SW_SHOWNOACTIVATE);  // shown again after OLEIVERB_HIDE
    }
    if (verb == OLEIVERB_UIACTIVATE && !m_bUIActive) {
      m_bUIActive = true;
      m_spInPlaceSite->OnUIActivate();
      _com_ptr_t<IOleInPlaceActiveObject> active;
      ControlUnknown()->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&active.GetInterfacePtr()));
      if (m_spInPlaceFrame) m_spInPlaceFrame->SetActiveObject(active, nullptr);
      if (m_spInPlaceUIWindow) m_spInPlaceUIWindow->SetActiveObject(active, nullptr);
      if (m_hWndCD && !::IsChild(m_hWndCD, ::GetFocus())) ::SetFocus(m_hWndCD);
    }
    return S_OK;
  }

  HRESULT IOleInPlaceObject_UIDeactivate() {
    if (!m_bUIActive) return S_OK;
    OnDeactivating();
    m_bUIActive = false;
    if (m_spInPlaceFrame) m_spInPlaceFrame->SetActiveObject(nullptr, nullptr);
    if (m_spInPlaceUIWindow) m_spInPlaceUIWindow->SetActiveObject(nullptr, nullptr);
    if (m_spInPlaceSite) m_spInPlaceSite->OnUIDeactivate(FALSE);
    return S_OK;
  }

  HRESULT IOleInPlaceObject_InPlaceDeactivate() {
    if (!m_bInPlaceActive) return S_OK;
    IOleInPlaceObject_UIDeactivate();
    OnDeactivating();
    m_bInPlaceActive = false;
    if (m_hWndCD) DestroyControlWindow();
    m_spInPlaceFrame = nullptr;
    m_spInPlaceUIWindow = nullptr;
    _com_ptr_t<IOleInPlaceSite> site;
    site.Attach(m_spInPlaceSite.Detach());
    if (site) site->OnInPlaceDeactivate();
    return S_OK;
  }

  HRESULT IOleInPlaceObject_SetObjectRects(LPCRECT pos, LPCRECT) {
    if (!pos) return E_POINTER;
    m_rcPos = *pos;
    if (m_hWndCD)
      ::SetWindowPos(m_hWndCD, nullptr, pos->left, pos->top, pos->right - pos->left, pos->bottom - pos->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    return S_OK;
  }

  // Draws the control's content into the bounds of a device context (IViewObject::Draw).
  virtual HRESULT DrawContent(HDC hdc, const RECT& bounds) = 0;

  // Keys for the active control before the container handles them (IOleInPlaceActiveObject::
  // TranslateAccelerator): none by default.
  BOOL PreTranslateAccelerator(LPMSG, HRESULT& hr) {
    hr = S_FALSE;
    return FALSE;
  }

  HWND& m_hWndCD;
  SIZEL m_sizeExtent;
  SIZEL m_sizeNatural;
  RECT m_rcPos{};
  _com_ptr_t<IOleClientSite> m_spClientSite;
  _com_ptr_t<IOleInPlaceSite> m_spInPlaceSite;
  _com_ptr_t<IOleInPlaceFrame> m_spInPlaceFrame;
  _com_ptr_t<IOleInPlaceUIWindow> m_spInPlaceUIWindow;
  _com_ptr_t<IAdviseSink> m_spAdviseSink;
  bool m_bInPlaceActive = false;
  bool m_bUIActive = false;
  bool m_bWindowOnly = false;
  bool m_bRequiresSave = false;

 protected:
  virtual HWND CreateControlWindow(HWND parent, RECT& pos) = 0;
  virtual void DestroyControlWindow() = 0;
  virtual IUnknown* ControlUnknown() = 0;
  // Before the control loses its activation (the composite control keeps its focus child).
  virtual void OnDeactivating() {}
};

template <class T, class WinBase = CWindowImpl<T>>
class CComControl : public CComControlBase, public WinBase {
 public:
  CComControl() : CComControlBase(this->m_hWnd) {}
  // A control released while still active takes its window down with it: the window must not
  // outlive the object its procedure calls.
  ~CComControl() override { IOleInPlaceObject_InPlaceDeactivate(); }

  IUnknown* GetControlUnknown() { return static_cast<T*>(this)->GetUnknown(); }

  HRESULT ControlQueryInterface(REFIID iid, void** ppv) { return GetControlUnknown()->QueryInterface(iid, ppv); }

  IUnknown* ControlUnknown() override { return GetControlUnknown(); }
  void DestroyControlWindow() override { ::DestroyWindow(this->m_hWnd); }

  // The control window: a child of the site's window in the position rectangle, in T's window
  // class and styles.
  HWND CreateControlWindow(HWND parent, RECT& pos) override { return static_cast<T*>(this)->Create(parent, pos); }

  // The window paints (and prints, WM_PRINTCLIENT) its client area through DrawContent.
  BEGIN_MSG_MAP(CComControl)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPaint)
  END_MSG_MAP()

  LRESULT OnPaint(UINT message, WPARAM wParam, LPARAM, BOOL&) {
    RECT client{};
    ::GetClientRect(this->m_hWnd, &client);
    if (message == WM_PRINTCLIENT) {
      if (wParam) DrawContent(reinterpret_cast<HDC>(wParam), client);
      return 0;
    }
    PAINTSTRUCT ps;
    if (HDC hdc = ::BeginPaint(this->m_hWnd, &ps)) {
      DrawContent(hdc, client);
      ::EndPaint(this->m_hWnd, &ps);
    }
    return 0;
  }
};

// --- the interface implementations --------------------------------------------------------

template <class T>
class IOleObjectImpl : public IOleObject {
 public:
  STDMETHOD(SetClientSite)(IOleClientSite* pClientSite) override { return Self()->IOleObject_SetClientSite(pClientSite); }
  STDMETHOD(GetClientSite)(IOleClientSite** ppClientSite) override {
    if (!ppClientSite) return E_POINTER;
    *ppClientSite = Self()->m_spClientSite;
    if (*ppClientSite) (*ppClientSite)->AddRef();
    return S_OK;
  }
  STDMETHOD(SetHostNames)(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  STDMETHOD(Close)(DWORD dwSaveOption) override { return Self()->IOleObject_Close(dwSaveOption); }
  STDMETHOD(SetMoniker)(DWORD, IMoniker*) override { return E_NOTIMPL; }
  STDMETHOD(GetMoniker)(DWORD, DWORD, IMoniker** ppmk) override {
    if (ppmk) *ppmk = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(InitFromData)(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(GetClipboardData)(DWORD, IDataObject** ppDataObject) override {
    if (ppDataObject) *ppDataObject = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(DoVerb)(LONG iVerb, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT lprcPosRect) override {
    T* self = Self();
    switch (iVerb) {
      case OLEIVERB_PRIMARY:
      case OLEIVERB_SHOW:
      case OLEIVERB_UIACTIVATE:
        return self->InPlaceActivate(OLEIVERB_UIACTIVATE, lprcPosRect);
      case OLEIVERB_INPLACEACTIVATE:
        return self->InPlaceActivate(OLEIVERB_INPLACEACTIVATE, lprcPosRect);
      case OLEIVERB_HIDE:
        self->IOleInPlaceObject_UIDeactivate();
        if (self->m_hWndCD) ::ShowWindow(self->m_hWndCD, SW_HIDE);
        return S_OK;
      case OLEIVERB_DISCARDUNDOSTATE:
        return S_OK;
      default:
        return iVerb > 0 ? OLEOBJ_S_INVALIDVERB : E_NOTIMPL;
    }
  }
  STDMETHOD(EnumVerbs)(IEnumOLEVERB** ppEnumOleVerb) override {
    if (ppEnumOleVerb) *ppEnumOleVerb = nullptr;
    return OLEOBJ_E_NOVERBS;
  }
  STDMETHOD(Update)() override { return S_OK; }
  STDMETHOD(IsUpToDate)() override { return S_OK; }
  STDMETHOD(GetUserClassID)(CLSID* pClsid) override {
    if (!pClsid) return E_POINTER;
    *pClsid = T::GetObjectCLSID();
    return S_OK;
  }
  STDMETHOD(GetUserType)(DWORD, LPOLESTR* pszUserType) override {
    if (pszUserType) *pszUserType = nullptr;
    return OLE_S_USEREG;
  }
  STDMETHOD(SetExtent)(DWORD dwDrawAspect, SIZEL* psizel) override {
    return Self()->IOleObject_SetExtent(dwDrawAspect, psizel);
  }
  STDMETHOD(GetExtent)(DWORD dwDrawAspect, SIZEL* psizel) override {
    if (dwDrawAspect != DVASPECT_CONTENT) return E_FAIL;
    if (!psizel) return E_POINTER;
    *psizel = Self()->m_sizeExtent;
    return S_OK;
  }
  STDMETHOD(Advise)(IAdviseSink*, DWORD* pdwConnection) override {
    if (pdwConnection) *pdwConnection = 0;
    return OLE_E_ADVISENOTSUPPORTED;
  }
  STDMETHOD(Unadvise)(DWORD) override { return OLE_E_NOCONNECTION; }
  STDMETHOD(EnumAdvise)(IEnumSTATDATA** ppenumAdvise) override {
    if (ppenumAdvise) *ppenumAdvise = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }
  STDMETHOD(GetMiscStatus)(DWORD, DWORD* pdwStatus) override {
    if (!pdwStatus) return E_POINTER;
    *pdwStatus = T::_GetMiscStatus();
    return S_OK;
  }
  STDMETHOD(SetColorScheme)(LOGPALETTE*) override { return E_NOTIMPL; }

 protected:
  ~IOleObjectImpl() = default;

 private:
  T* Self() { return static_cast<T*>(this); }
};

template <class T>
class IOleInPlaceObjectWindowlessImpl : public IOleInPlaceObjectWindowless {
 public:
  STDMETHOD(GetWindow)(HWND* phwnd) override {
    if (!phwnd) return E_POINTER;
    *phwnd = Self()->m_hWndCD;
    return *phwnd ? S_OK : E_FAIL;
  }
  STDMETHOD(ContextSensitiveHelp)(BOOL) override { return E_NOTIMPL; }
  STDMETHOD(InPlaceDeactivate)() override { return Self()->IOleInPlaceObject_InPlaceDeactivate(); }
  STDMETHOD(UIDeactivate)() override { return Self()->IOleInPlaceObject_UIDeactivate(); }
  STDMETHOD(SetObjectRects)(LPCRECT prcPos, LPCRECT prcClip) override {
    return Self()->IOleInPlaceObject_SetObjectRects(prcPos, prcClip);
  }
  STDMETHOD(ReactivateAndUndo)() override { return E_NOTIMPL; }
  // A windowed control gets its messages through its window.
  STDMETHOD(OnWindowMessage)(UINT, WPARAM, LPARAM, LRESULT* plResult) override {
    if (plResult) *plResult = 0;
    return S_FALSE;
  }
  STDMETHOD(GetDropTarget)(IDropTarget** ppDropTarget) override {
    if (ppDropTarget) *ppDropTarget = nullptr;
    return E_NOTIMPL;
  }

 protected:
  ~IOleInPlaceObjectWindowlessImpl() = default;

 private:
  T* Self() { return static_cast<T*>(this); }
};

template <class T>
class IOleInPlaceActiveObjectImpl : public IOleInPlaceActiveObject {
 public:
  STDMETHOD(GetWindow)(HWND* phwnd) override {
    if (!phwnd) return E_POINTER;
    *phwnd = Self()->m_hWndCD;
    return *phwnd ? S_OK : E_FAIL;
  }
  STDMETHOD(ContextSensitiveHelp)(BOOL) override { return E_NOTIMPL; }
  STDMETHOD(TranslateAccelerator)(LPMSG pMsg) override {
    if (!pMsg) return E_POINTER;
    HRESULT hr = S_FALSE;
    return Self()->PreTranslateAccelerator(pMsg, hr) ? S_OK : hr;
  }
  STDMETHOD(OnFrameWindowActivate)(BOOL) override { return S_OK; }
  STDMETHOD(OnDocWindowActivate)(BOOL fActivate) override {
    if (!fActivate) Self()->IOleInPlaceObject_UIDeactivate();
    return S_OK;
  }
  STDMETHOD(ResizeBorder)(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHOD(EnableModeless)(BOOL) override { return S_OK; }

 protected:
  ~IOleInPlaceActiveObjectImpl() = default;

 private:
  T* Self() { return static_cast<T*>(this); }
};

template <class T>
class IOleControlImpl : public IOleControl {
 public:
  STDMETHOD(GetControlInfo)(CONTROLINFO* pCI) override {
    if (!pCI) return E_POINTER;
    pCI->hAccel = nullptr;
    pCI->cAccel = 0;
    pCI->dwFlags = 0;
    return S_OK;
  }
  STDMETHOD(OnMnemonic)(MSG*) override { return E_NOTIMPL; }
  STDMETHOD(OnAmbientPropertyChange)(DISPID dispID) override { return Self()->IOleControl_OnAmbientPropertyChange(dispID); }
  STDMETHOD(FreezeEvents)(BOOL) override { return S_OK; }

 protected:
  ~IOleControlImpl() = default;

 private:
  T* Self() { return static_cast<T*>(this); }
};

template <class T>
class IViewObjectExImpl : public IViewObjectEx {
 public:
  STDMETHOD(Draw)(DWORD dwDrawAspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC hdcDraw, LPCRECTL prcBounds, LPCRECTL,
                  BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override {
    if (dwDrawAspect != DVASPECT_CONTENT) return E_FAIL;
    if (!hdcDraw) return E_INVALIDARG;
    T* self = Self();
    RECT bounds = self->m_rcPos;
    if (prcBounds) bounds = RECT{prcBounds->left, prcBounds->top, prcBounds->right, prcBounds->bottom};
    return self->DrawContent(hdcDraw, bounds);
  }
  STDMETHOD(GetColorSet)(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** ppColorSet) override {
    if (ppColorSet) *ppColorSet = nullptr;
    return S_FALSE;
  }
  STDMETHOD(Freeze)(DWORD, LONG, void*, DWORD* pdwFreeze) override {
    if (pdwFreeze) *pdwFreeze = 0;
    return E_NOTIMPL;
  }
  STDMETHOD(Unfreeze)(DWORD) override { return E_NOTIMPL; }
  STDMETHOD(SetAdvise)(DWORD, DWORD, IAdviseSink* pAdvSink) override {
    Self()->m_spAdviseSink = pAdvSink;
    return S_OK;
  }
  STDMETHOD(GetAdvise)(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink) override {
    if (pAspects) *pAspects = DVASPECT_CONTENT;
    if (pAdvf) *pAdvf = 0;
    if (ppAdvSink) {
      *ppAdvSink = Self()->m_spAdviseSink;
      if (*ppAdvSink) (*ppAdvSink)->AddRef();
    }
    return S_OK;
  }
  STDMETHOD(GetExtent)(DWORD dwDrawAspect, LONG, DVTARGETDEVICE*, LPSIZEL lpsizel) override {
    if (dwDrawAspect != DVASPECT_CONTENT) return E_FAIL;
    if (!lpsizel) return E_POINTER;
    *lpsizel = Self()->m_sizeExtent;
    return S_OK;
  }
  STDMETHOD(GetRect)(DWORD, LPRECTL) override { return E_NOTIMPL; }
  STDMETHOD(GetViewStatus)(DWORD* pdwStatus) override {
    if (!pdwStatus) return E_POINTER;
    *pdwStatus = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
    return S_OK;
  }
  STDMETHOD(QueryHitPoint)(DWORD dwAspect, LPCRECT pRectBounds, POINT ptlLoc, LONG, DWORD* pHitResult) override {
    if (!pRectBounds || !pHitResult) return E_POINTER;
    if (dwAspect != DVASPECT_CONTENT) return E_FAIL;
    *pHitResult = ::PtInRect(pRectBounds, ptlLoc) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
  }
  STDMETHOD(QueryHitRect)(DWORD dwAspect, LPCRECT pRectBounds, LPCRECT prcLoc, LONG, DWORD* pHitResult) override {
    if (!pRectBounds || !prcLoc || !pHitResult) return E_POINTER;
    if (dwAspect != DVASPECT_CONTENT) return E_FAIL;
    RECT common{};
    *pHitResult = ::IntersectRect(&common, pRectBounds, prcLoc) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
  }
  STDMETHOD(GetNaturalExtent)(DWORD dwAspect, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO* pExtentInfo,
                              LPSIZEL pSizel) override {
    if (!pExtentInfo || !pSizel) return E_POINTER;
    if (dwAspect != DVASPECT_CONTENT || pExtentInfo->dwExtentMode != DVEXTENT_CONTENT) return E_FAIL;
    *pSizel = Self()->m_sizeNatural;
    return S_OK;
  }

 protected:
  ~IViewObjectExImpl() = default;

 private:
  T* Self() { return static_cast<T*>(this); }
};

// The stream's content is T's: IPersistStreamInit_Load and IPersistStreamInit_Save read and write
// it (without them, and without a property map, the control keeps nothing in its streams). A
// loaded control, and a saved one told to clear it, is not dirty.
template <class T>
class IPersistStreamInitImpl : public IPersistStreamInit {
 public:
  STDMETHOD(GetClassID)(CLSID* pClassID) override {
    if (!pClassID) return E_POINTER;
    *pClassID = T::GetObjectCLSID();
    return S_OK;
  }
  STDMETHOD(IsDirty)() override { return static_cast<T*>(this)->m_bRequiresSave ? S_OK : S_FALSE; }
  STDMETHOD(Load)(LPSTREAM pStm) override {
    if (!pStm) return E_POINTER;
    T* self = static_cast<T*>(this);
    const HRESULT hr = self->IPersistStreamInit_Load(pStm);
    if (SUCCEEDED(hr)) self->m_bRequiresSave = false;
    return hr;
  }
  STDMETHOD(Save)(LPSTREAM pStm, BOOL fClearDirty) override {
    if (!pStm) return E_POINTER;
    T* self = static_cast<T*>(this);
    const HRESULT hr = self->IPersistStreamInit_Save(pStm, fClearDirty);
    if (SUCCEEDED(hr) && fClearDirty) self->m_bRequiresSave = false;
    return hr;
  }
  HRESULT IPersistStreamInit_Load(LPSTREAM) { return S_OK; }
  HRESULT IPersistStreamInit_Save(LPSTREAM, BOOL) { return S_OK; }
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER* pCbSize) override {
    if (!pCbSize) return E_POINTER;
    pCbSize->QuadPart = 0;
    return S_OK;
  }
  STDMETHOD(InitNew)() override { return S_OK; }

 protected:
  ~IPersistStreamInitImpl() = default;
};

// There are no storages here; a control is initialized anew, never loaded from one.
template <class T>
class IPersistStorageImpl : public IPersistStorage {
 public:
  STDMETHOD(GetClassID)(CLSID* pClassID) override {
    if (!pClassID) return E_POINTER;
    *pClassID = T::GetObjectCLSID();
    return S_OK;
  }
  STDMETHOD(IsDirty)() override { return static_cast<T*>(this)->m_bRequiresSave ? S_OK : S_FALSE; }
  STDMETHOD(InitNew)(IStorage* pStg) override { return pStg ? S_OK : E_POINTER; }
  STDMETHOD(Load)(IStorage*) override { return E_NOTIMPL; }
  STDMETHOD(Save)(IStorage*, BOOL) override { return E_NOTIMPL; }
  STDMETHOD(SaveCompleted)(IStorage*) override { return S_OK; }
  STDMETHOD(HandsOffStorage)() override { return S_OK; }

 protected:
  ~IPersistStorageImpl() = default;
};

template <class T>
class ISpecifyPropertyPagesImpl : public ISpecifyPropertyPages {
 public:
  STDMETHOD(GetPages)(CAUUID* pPages) override {
    if (!pPages) return E_POINTER;
    pPages->cElems = 0;
    pPages->pElems = nullptr;
    return S_OK;
  }

 protected:
  ~ISpecifyPropertyPagesImpl() = default;
};

template <class T>
class IQuickActivateImpl : public IQuickActivate {
 public:
  STDMETHOD(QuickActivate)(QACONTAINER* pQACont, QACONTROL* pQACtrl) override {
    if (!pQACont || !pQACtrl) return E_POINTER;
    T* self = static_cast<T*>(this);
    self->IOleObject_SetClientSite(pQACont->pClientSite);
    pQACtrl->dwMiscStatus = T::_GetMiscStatus();
    pQACtrl->dwViewStatus = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
    pQACtrl->dwEventCookie = 0;
    pQACtrl->dwPropNotifyCookie = 0;
    pQACtrl->dwPointerActivationPolicy = 0;
    return S_OK;
  }
  STDMETHOD(SetContentExtent)(LPSIZEL pSizel) override {
    return static_cast<T*>(this)->IOleObject_SetExtent(DVASPECT_CONTENT, pSizel);
  }
  STDMETHOD(GetContentExtent)(LPSIZEL pSizel) override {
    if (!pSizel) return E_POINTER;
    *pSizel = static_cast<T*>(this)->m_sizeExtent;
    return S_OK;
  }

 protected:
  ~IQuickActivateImpl() = default;
};

// The control offers no data formats.
template <class T>
class IDataObjectImpl : public IDataObject {
 public:
  STDMETHOD(GetData)(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  STDMETHOD(GetDataHere)(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  STDMETHOD(QueryGetData)(FORMATETC*) override { return DV_E_FORMATETC; }
  STDMETHOD(GetCanonicalFormatEtc)(FORMATETC*, FORMATETC* pOut) override {
    if (pOut) pOut->ptd = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(SetData)(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  STDMETHOD(EnumFormatEtc)(DWORD, IEnumFORMATETC** ppenum) override {
    if (ppenum) *ppenum = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(DAdvise)(FORMATETC*, DWORD, IAdviseSink*, DWORD* pdwConnection) override {
    if (pdwConnection) *pdwConnection = 0;
    return OLE_E_ADVISENOTSUPPORTED;
  }
  STDMETHOD(DUnadvise)(DWORD) override { return OLE_E_NOCONNECTION; }
  STDMETHOD(EnumDAdvise)(IEnumSTATDATA** ppenum) override {
    if (ppenum) *ppenum = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }

 protected:
  ~IDataObjectImpl() = default;
};

// --- the composite control ------------------------------------------------------------------

template <class T>
class CComCompositeControl : public CComControl<T, CAxDialogImpl<T>> {
 public:
  CComCompositeControl() {
    this->m_bWindowOnly = true;
    // The natural extent: the template's size (its dialog units in its font) in HIMETRIC.
    if (const DialogTemplate* dialogTemplate = T::FindTemplate()) {
      const SIZE pixels = platform::ui::TemplateClientSize(*dialogTemplate);
      SIZEL size{pixels.cx, pixels.cy};
      AtlPixelToHiMetric(&size, &this->m_sizeNatural);
      this->m_sizeExtent = this->m_sizeNatural;
    }
  }
  ~CComCompositeControl() override {
    if (m_hbrBackground) ::DeleteObject(m_hbrBackground);
  }

  HBRUSH m_hbrBackground = nullptr;
  HWND m_hWndFocus = nullptr;  // the child that had the focus last

  // Keys for the control's children: IsDialogMessage on the control window (Tab, arrows, the
  // default button); the focus child is kept.
  BOOL PreTranslateAccelerator(LPMSG pMsg, HRESULT& hr) {
    hr = S_FALSE;
    if (!this->m_hWnd || pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) return FALSE;
    if (pMsg->hwnd != this->m_hWnd && !::IsChild(this->m_hWnd, pMsg->hwnd)) return FALSE;
    if (!::IsDialogMessageW(this->m_hWnd, pMsg)) return FALSE;
    KeepFocusChild(::GetFocus());
    hr = S_OK;
    return TRUE;
  }

  // The container's back colour as the dialog's background.
  HRESULT SetBackgroundColorFromAmbient() {
    OLE_COLOR ambient = 0;
    COLORREF color = ::GetSysColor(COLOR_BTNFACE);
    if (SUCCEEDED(this->GetAmbientBackColor(ambient))) OleTranslateColor(ambient, nullptr, &color);
    if (m_hbrBackground) ::DeleteObject(m_hbrBackground);
    m_hbrBackground = ::CreateSolidBrush(color);
    return S_OK;
  }

  // DISPID_AMBIENT_BACKCOLOR: the container's back colour becomes the background, and the control
  // is redrawn.
  HRESULT IOleControl_OnAmbientPropertyChange(DISPID dispid) {
    if (dispid == DISPID_AMBIENT_BACKCOLOR) {
      SetBackgroundColorFromAmbient();
      this->FireViewChange();
    }
    return S_OK;
  }

  BEGIN_MSG_MAP(CComCompositeControl<T>)
    MESSAGE_HANDLER(WM_CTLCOLORDLG, OnDialogColor)
    MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
    MESSAGE_HANDLER(WM_COMMAND, OnChildCommand)
  END_MSG_MAP()

  LRESULT OnDialogColor(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    if (!m_hbrBackground) {
      bHandled = FALSE;
      return 0;
    }
    return reinterpret_cast<LRESULT>(m_hbrBackground);
  }
  // The focus comes to the control window: on to the child that had it, or the first tab stop.
  LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL&) {
    HWND target = m_hWndFocus && ::IsWindow(m_hWndFocus) && ::IsChild(this->m_hWnd, m_hWndFocus)
                      ? m_hWndFocus
                      : ::GetNextDlgTabItem(this->m_hWnd, nullptr, FALSE);
    if (target) ::SetFocus(target);
    return 0;
  }
  // Children tell their parent when they get or lose the focus (EN_SETFOCUS, EN_KILLFOCUS and the
  // like): the child is kept. The command goes on to the class's own handlers.
  LRESULT OnChildCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = FALSE;
    const WORD code = HIWORD(wParam);
    HWND child = reinterpret_cast<HWND>(lParam);
    if (child && (code == EN_SETFOCUS_CODE || code == EN_KILLFOCUS_CODE)) KeepFocusChild(child);
    return 0;
  }

  static constexpr WORD EN_SETFOCUS_CODE = 0x0100;
  static constexpr WORD EN_KILLFOCUS_CODE = 0x0200;

  void KeepFocusChild(HWND hwnd) {
    if (hwnd && this->m_hWnd && ::IsChild(this->m_hWnd, hwnd)) m_hWndFocus = hwnd;
  }
  void OnDeactivating() override { KeepFocusChild(::GetFocus()); }

  // The dialog of the template as a child of the container's window, in the position rectangle,
  // shown without activation.
  HWND CreateControlWindow(HWND parent, RECT& pos) override {
    SetBackgroundColorFromAmbient();
    T* self = static_cast<T*>(this);
    HWND hwnd = self->Create(parent);
    if (!hwnd) return nullptr;
    ::SetWindowPos(hwnd, nullptr, pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    return hwnd;
  }

  // IViewObject::Draw: the control window paints itself and its children through WM_PRINT.
  HRESULT DrawContent(HDC hdc, const RECT& bounds) override {
    if (!this->m_hWnd) {
      HBRUSH brush = m_hbrBackground ? m_hbrBackground : ::GetSysColorBrush(COLOR_BTNFACE);
      ::FillRect(hdc, &bounds, brush);
      return S_OK;
    }
    POINT old{};
    ::OffsetViewportOrgEx(hdc, bounds.left, bounds.top, &old);
    ::SendMessageW(this->m_hWnd, WM_PRINT, reinterpret_cast<WPARAM>(hdc),
                   PRF_CLIENT | PRF_CHILDREN | PRF_ERASEBKGND | PRF_NONCLIENT);
    ::SetViewportOrgEx(hdc, old.x, old.y, nullptr);
    return S_OK;
  }
};

}  // namespace ATL
