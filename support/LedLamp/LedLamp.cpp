// The round LED lamp control and its module (see LedLamp.h).
#include "support/LedLamp/LedLamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <mutex>

#include "platform/com/AtlCom.h"
#include "platform/ui/atl/AtlHost.h"
#include "platform/ui/controls/ControlSupport.h"
#include "platform/ui/gdi/Gdi.h"

#define DV_E_DVASPECT static_cast<HRESULT>(0x8004006BL)

namespace {

constexpr wchar_t kWindowClass[] = L"isDigitalLibrary.LedRoundWindow";
constexpr COLORREF kUnlitGrey = RGB(0x80, 0x80, 0x80);
constexpr LONG kDefaultPixels = 20;

std::mutex g_classLock;
bool g_classRegistered = false;

LRESULT CALLBACK LampWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

bool EnsureWindowClass() {
  std::lock_guard lock(g_classLock);
  if (g_classRegistered) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = LampWindowProc;
  wc.hInstance = PLATFORM_ATL_MODULE_INSTANCE();
  wc.lpszClassName = kWindowClass;
  g_classRegistered = ::RegisterClassExW(&wc) != 0;
  return g_classRegistered;
}

// Before the library may go: its window procedure must not stay registered.
void ForgetWindowClass() {
  std::lock_guard lock(g_classLock);
  if (g_classRegistered && ::UnregisterClassW(kWindowClass, PLATFORM_ATL_MODULE_INSTANCE())) g_classRegistered = false;
}

COLORREF Scaled(COLORREF color, double factor) {
  auto channel = [&](int shift) {
    return static_cast<int>(std::lround(std::clamp(((color >> shift) & 0xFF) * factor, 0.0, 255.0)));
  };
  return RGB(channel(0), channel(8), channel(16));
}

// Sample colours as three channels (R, G, B) for mixing.
struct Mix {
  double r = 0, g = 0, b = 0;
  void Add(COLORREF c, double weight) {
    r += GetRValue(c) * weight;
    g += GetGValue(c) * weight;
    b += GetBValue(c) * weight;
  }
  COLORREF Color() const {
    auto round = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
    return RGB(round(r), round(g), round(b));
  }
};

COLORREF Toward(COLORREF from, COLORREF to, double share) {
  Mix mix;
  mix.Add(from, 1.0 - share);
  mix.Add(to, share);
  return mix.Color();
}

// The lamp in `bounds`: a disc as large as the smaller side, centred, with a darker rim and, when
// lit, a soft highlight up to the left; each pixel is the mean of 4 x 4 samples, those outside
// the disc in the background colour, so the edge is smooth.
void DrawLamp(HDC hdc, const RECT& bounds, COLORREF face, bool lit, COLORREF background) {
  const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  if (width <= 0 || height <= 0) return;
  const double radius = std::min(width, height) / 2.0;
  const double cx = bounds.left + width / 2.0, cy = bounds.top + height / 2.0;
  const double rim = std::max(1.0, radius / 6.0);
  const COLORREF rimColor = Scaled(face, 0.55);
  const double hx = cx - radius * 0.4, hy = cy - radius * 0.4, hr = radius * 0.4;
  constexpr int kSamples = 4;
  for (int py = bounds.top; py < bounds.bottom; ++py)
    for (int px = bounds.left; px < bounds.right; ++px) {
      Mix mix;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = px + (sx + 0.5) / kSamples, y = py + (sy + 0.5) / kSamples;
          const double d = std::hypot(x - cx, y - cy);
          COLORREF sample = background;
          if (d <= radius) {
            sample = d > radius - rim ? rimColor : face;
            if (lit && d <= radius - rim) {
              const double h = std::hypot(x - hx, y - hy);
              if (h < hr) sample = Toward(sample, RGB(255, 255, 255), 0.7 * (1.0 - h / hr));
            }
          }
          mix.Add(sample, 1.0 / (kSamples * kSamples));
        }
      ::SetPixel(hdc, px, py, mix.Color());
    }
}

}  // namespace


class CLedRound : public CComObjectRootEx<CComSingleThreadModel>,
                  public CComCoClass<CLedRound, &CLSID_LedRound>,
                  public ILedRound,
                  public IOleObject,
                  public IOleInPlaceObject,
                  public IOleInPlaceActiveObject,
                  public IOleControl,
                  public IViewObject2,
                  public IPersistStreamInit {
 public:
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {
    return _pAtlModule->UpdateRegistryFromScript(LR"(
HKCR
{
  isDigitalLibrary.iLedRoundX = s 'LED round lamp'
  {
    CLSID = s '{74121664-471F-4F64-8E78-59AACC578C73}'
  }
  NoRemove CLSID
  {
    ForceRemove {74121664-471F-4F64-8E78-59AACC578C73} = s 'LED round lamp'
    {
      ProgID = s 'isDigitalLibrary.iLedRoundX'
      InprocServer32 = s '%MODULE%'
      {
        val ThreadingModel = s 'Apartment'
      }
      Control
      MiscStatus = s '0'
      {
        '1' = s '131473'
      }
    }
  }
}
)",
                                                 bRegister);
  }
  DECLARE_NOT_AGGREGATABLE(CLedRound)

  BEGIN_COM_MAP(CLedRound)
  COM_INTERFACE_ENTRY(ILedRound)
  COM_INTERFACE_ENTRY2(IDispatch, ILedRound)
  COM_INTERFACE_ENTRY(IOleObject)
  COM_INTERFACE_ENTRY(IOleInPlaceObject)
  COM_INTERFACE_ENTRY(IOleInPlaceActiveObject)
  COM_INTERFACE_ENTRY2(IOleWindow, IOleInPlaceObject)
  COM_INTERFACE_ENTRY(IOleControl)
  COM_INTERFACE_ENTRY(IViewObject2)
  COM_INTERFACE_ENTRY(IViewObject)
  COM_INTERFACE_ENTRY(IPersistStreamInit)
  COM_INTERFACE_ENTRY2(IPersist, IPersistStreamInit)
  END_COM_MAP()

  void FinalRelease() {
    if (hwnd_) InPlaceDeactivate();
    site_ = nullptr;
  }

  // ILedRound
  STDMETHOD(get_Lit)(VARIANT_BOOL* pLit) override {
    if (!pLit) return E_POINTER;
    *pLit = lit_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHOD(put_Lit)(VARIANT_BOOL lit) override {
    lit_ = lit != VARIANT_FALSE;
    Changed();
    return S_OK;
  }
  STDMETHOD(get_Color)(OLE_COLOR* pColor) override {
    if (!pColor) return E_POINTER;
    *pColor = color_;
    return S_OK;
  }
  STDMETHOD(put_Color)(OLE_COLOR color) override {
    if (FAILED(OleTranslateColor(color, nullptr, nullptr))) return E_INVALIDARG;
    color_ = color;
    Changed();
    return S_OK;
  }
  STDMETHOD(get_DimWhenOff)(VARIANT_BOOL* pDim) override {
    if (!pDim) return E_POINTER;
    *pDim = dimWhenOff_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHOD(put_DimWhenOff)(VARIANT_BOOL dim) override {
    dimWhenOff_ = dim != VARIANT_FALSE;
    Changed();
    return S_OK;
  }

  // IDispatch: the three properties by name (case-insensitive) and dispatch id.
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override {
    if (!rgszNames || !rgDispId) return E_POINTER;
    static const struct {
      const wchar_t* name;
      DISPID id;
    } kMembers[] = {{L"Lit", DISPID_LEDROUND_LIT}, {L"Color", DISPID_LEDROUND_COLOR}, {L"DimWhenOff", DISPID_LEDROUND_DIMWHENOFF}};
    HRESULT hr = S_OK;
    for (UINT i = 0; i < cNames; ++i) {
      rgDispId[i] = DISPID_UNKNOWN;
      // Named arguments (the names after the first) are not taken by any member.
      if (i == 0 && rgszNames[0])
        for (const auto& member : kMembers)
          if (EqualNoCase(rgszNames[0], member.name)) rgDispId[0] = member.id;
      if (rgDispId[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  STDMETHOD(Invoke)(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                    EXCEPINFO*, UINT* puArgErr) override {
    if (dispIdMember != DISPID_LEDROUND_LIT && dispIdMember != DISPID_LEDROUND_COLOR &&
        dispIdMember != DISPID_LEDROUND_DIMWHENOFF)
      return DISP_E_MEMBERNOTFOUND;
    if (!pDispParams) return E_INVALIDARG;
    if (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      if (pDispParams->cArgs != 1) return DISP_E_BADPARAMCOUNT;
      if (pDispParams->cNamedArgs != 1 || !pDispParams->rgdispidNamedArgs ||
          pDispParams->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
        return DISP_E_PARAMNOTOPTIONAL;
      _variant_t value;
      const VARTYPE type = dispIdMember == DISPID_LEDROUND_COLOR ? VT_UI4 : VT_BOOL;
      if (FAILED(::VariantChangeType(&value, &pDispParams->rgvarg[0], 0, type))) {
        if (puArgErr) *puArgErr = 0;
        return DISP_E_TYPEMISMATCH;
      }
      switch (dispIdMember) {
        case DISPID_LEDROUND_LIT: return put_Lit(value.boolVal);
        case DISPID_LEDROUND_COLOR: return put_Color(value.ulVal);
        default: return put_DimWhenOff(value.boolVal);
      }
    }
    if (!(wFlags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (pDispParams->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    if (!pVarResult) return S_OK;
    ::VariantInit(pVarResult);
    if (dispIdMember == DISPID_LEDROUND_COLOR) {
      pVarResult->vt = VT_UI4;
      pVarResult->ulVal = color_;
    } else {
      pVarResult->vt = VT_BOOL;
      pVarResult->boolVal = (dispIdMember == DISPID_LEDROUND_LIT ? lit_ : dimWhenOff_) ? VARIANT_TRUE : VARIANT_FALSE;
    }
    return S_OK;
  }

  // IOleObject
  STDMETHOD(SetClientSite)(IOleClientSite* pClientSite) override {
    site_ = pClientSite;
    return S_OK;
  }
  STDMETHOD(GetClientSite)(IOleClientSite** ppClientSite) override {
    if (!ppClientSite) return E_POINTER;
    *ppClientSite = site_;
    if (*ppClientSite) (*ppClientSite)->AddRef();
    return S_OK;
  }
  STDMETHOD(SetHostNames)(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  STDMETHOD(Close)(DWORD) override { return InPlaceDeactivate(); }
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
  STDMETHOD(DoVerb)(LONG iVerb, LPMSG, IOleClientSite* pActiveSite, LONG, HWND hwndParent,
                    LPCRECT lprcPosRect) override {
    switch (iVerb) {
      case OLEIVERB_PRIMARY:
      case OLEIVERB_SHOW:
      case OLEIVERB_UIACTIVATE:
      case OLEIVERB_INPLACEACTIVATE:
        return InPlaceActivate(pActiveSite ? pActiveSite : site_.GetInterfacePtr(), hwndParent, lprcPosRect);
      case OLEIVERB_HIDE:
        if (hwnd_) ::ShowWindow(hwnd_, SW_HIDE);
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
    *pClsid = CLSID_LedRound;
    return S_OK;
  }
  STDMETHOD(GetUserType)(DWORD, LPOLESTR* pszUserType) override {
    if (pszUserType) *pszUserType = nullptr;
    return OLE_S_USEREG;
  }
  STDMETHOD(SetExtent)(DWORD dwDrawAspect, SIZEL* psizel) override {
    if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!psizel) return E_POINTER;
    extent_ = *psizel;
    return S_OK;
  }
  STDMETHOD(GetExtent)(DWORD dwDrawAspect, SIZEL* psizel) override {
    if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!psizel) return E_POINTER;
    *psizel = extent_;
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
    *pdwStatus = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT |
                 OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;
    return S_OK;
  }
  STDMETHOD(SetColorScheme)(LOGPALETTE*) override { return E_NOTIMPL; }

  // IOleWindow
  STDMETHOD(GetWindow)(HWND* phwnd) override {
    if (!phwnd) return E_POINTER;
    *phwnd = hwnd_;
    return hwnd_ ? S_OK : E_FAIL;
  }
  STDMETHOD(ContextSensitiveHelp)(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceObject
  STDMETHOD(InPlaceDeactivate)() override {
    if (!inPlaceSite_) return S_OK;
    _com_ptr_t<IOleInPlaceSite> site;
    site.Attach(inPlaceSite_.Detach());
    if (HWND hwnd = hwnd_) {
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      ::DestroyWindow(hwnd);
    }
    site->OnInPlaceDeactivate();
    return S_OK;
  }
  STDMETHOD(UIDeactivate)() override { return S_OK; }
  STDMETHOD(SetObjectRects)(LPCRECT lprcPosRect, LPCRECT) override {
    if (!lprcPosRect) return E_POINTER;
    if (hwnd_)
      ::MoveWindow(hwnd_, lprcPosRect->left, lprcPosRect->top, lprcPosRect->right - lprcPosRect->left,
                   lprcPosRect->bottom - lprcPosRect->top, TRUE);
    return S_OK;
  }
  STDMETHOD(ReactivateAndUndo)() override { return E_NOTIMPL; }

  // IOleInPlaceActiveObject: the lamp takes no keys.
  STDMETHOD(TranslateAccelerator)(LPMSG) override { return S_FALSE; }
  STDMETHOD(OnFrameWindowActivate)(BOOL) override { return S_OK; }
  STDMETHOD(OnDocWindowActivate)(BOOL) override { return S_OK; }
  STDMETHOD(ResizeBorder)(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHOD(EnableModeless)(BOOL) override { return S_OK; }

  // IOleControl
  STDMETHOD(GetControlInfo)(CONTROLINFO* pCI) override {
    if (!pCI) return E_POINTER;
    pCI->hAccel = nullptr;
    pCI->cAccel = 0;
    pCI->dwFlags = 0;
    return S_OK;
  }
  STDMETHOD(OnMnemonic)(MSG*) override { return S_OK; }
  STDMETHOD(OnAmbientPropertyChange)(DISPID dispID) override {
    if (dispID == DISPID_AMBIENT_BACKCOLOR || dispID == DISPID_UNKNOWN) Changed();
    return S_OK;
  }
  STDMETHOD(FreezeEvents)(BOOL) override { return S_OK; }

  // IViewObject2
  STDMETHOD(Draw)(DWORD dwDrawAspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC hdcDraw, LPCRECTL lprcBounds, LPCRECTL,
                  BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override {
    if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!hdcDraw || !lprcBounds) return E_INVALIDARG;
    Paint(hdcDraw, RECT{lprcBounds->left, lprcBounds->top, lprcBounds->right, lprcBounds->bottom});
    return S_OK;
  }
  STDMETHOD(GetColorSet)(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** ppColorSet) override {
    if (ppColorSet) *ppColorSet = nullptr;
    return S_FALSE;  // no palette
  }
  STDMETHOD(Freeze)(DWORD, LONG, void*, DWORD* pdwFreeze) override {
    if (pdwFreeze) *pdwFreeze = 0;
    return E_NOTIMPL;
  }
  STDMETHOD(Unfreeze)(DWORD) override { return E_NOTIMPL; }
  STDMETHOD(SetAdvise)(DWORD, DWORD, IAdviseSink*) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHOD(GetAdvise)(DWORD*, DWORD*, IAdviseSink** ppAdvSink) override {
    if (ppAdvSink) *ppAdvSink = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }
  STDMETHOD(GetExtent)(DWORD dwDrawAspect, LONG, DVTARGETDEVICE*, LPSIZEL lpsizel) override {
    return GetExtent(dwDrawAspect, lpsizel);
  }

  // IPersistStreamInit: the three properties as three 32-bit little-endian words.
  STDMETHOD(GetClassID)(CLSID* pClassID) override { return GetUserClassID(pClassID); }
  STDMETHOD(IsDirty)() override { return dirty_ ? S_OK : S_FALSE; }
  STDMETHOD(Load)(LPSTREAM pStm) override {
    if (!pStm) return E_POINTER;
    BYTE data[12];
    ULONG read = 0;
    HRESULT hr = pStm->Read(data, sizeof data, &read);
    if (FAILED(hr)) return hr;
    if (read != sizeof data) return STG_E_READFAULT;
    const OLE_COLOR color = Word(data + 4);
    if (FAILED(OleTranslateColor(color, nullptr, nullptr))) return E_INVALIDARG;
    lit_ = Word(data) != 0;
    color_ = color;
    dimWhenOff_ = Word(data + 8) != 0;
    dirty_ = false;
    Changed();
    return S_OK;
  }
  STDMETHOD(Save)(LPSTREAM pStm, BOOL fClearDirty) override {
    if (!pStm) return E_POINTER;
    BYTE data[12];
    PutWord(data, lit_ ? 1 : 0);
    PutWord(data + 4, color_);
    PutWord(data + 8, dimWhenOff_ ? 1 : 0);
    const HRESULT hr = pStm->Write(data, sizeof data, nullptr);
    if (SUCCEEDED(hr) && fClearDirty) dirty_ = false;
    return hr;
  }
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER* pCbSize) override {
    if (!pCbSize) return E_POINTER;
    pCbSize->QuadPart = 12;
    return S_OK;
  }
  STDMETHOD(InitNew)() override {
    lit_ = false;
    color_ = RGB(0, 255, 0);
    dimWhenOff_ = false;
    dirty_ = false;
    return S_OK;
  }

  // The window's painting.
  void Paint(HDC hdc, const RECT& bounds) {
    COLORREF color = RGB(0, 255, 0);
    OleTranslateColor(color_, nullptr, &color);
    const COLORREF face = lit_ ? color : dimWhenOff_ ? Scaled(color, 0.35) : kUnlitGrey;
    DrawLamp(hdc, bounds, face, lit_, Background());
  }
  void WindowGone() { hwnd_ = nullptr; }

 private:
  static bool EqualNoCase(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; ++a, ++b)
      if (std::towlower(*a) != std::towlower(*b)) return false;
    return *a == *b;
  }
  static DWORD Word(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
  }
  static void PutWord(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
  }

  HRESULT InPlaceActivate(IOleClientSite* clientSite, HWND, LPCRECT lprcPosRect) {
    if (inPlaceSite_) {
      if (lprcPosRect) SetObjectRects(lprcPosRect, lprcPosRect);
      if (hwnd_) ::ShowWindow(hwnd_, SW_SHOWNA);
      return S_OK;
    }
    if (!clientSite) return E_UNEXPECTED;
    _com_ptr_t<IOleInPlaceSite> site;
    if (FAILED(clientSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&site.GetInterfacePtr()))))
      return E_NOINTERFACE;
    if (site->CanInPlaceActivate() != S_OK) return E_FAIL;
    HWND parent = nullptr;
    if (FAILED(site->GetWindow(&parent)) || !parent) return E_FAIL;
    if (!EnsureWindowClass()) return E_FAIL;
    site->OnInPlaceActivate();
    inPlaceSite_ = site;
    _com_ptr_t<IOleInPlaceFrame> frame;
    _com_ptr_t<IOleInPlaceUIWindow> document;
    RECT pos{}, clip{};
    OLEINPLACEFRAMEINFO info{};
    info.cb = sizeof info;
    if (FAILED(site->GetWindowContext(&frame, &document, &pos, &clip, &info))) {
      if (lprcPosRect) pos = *lprcPosRect;
      else ::GetClientRect(parent, &pos);
    }
    hwnd_ = ::CreateWindowExW(0, kWindowClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, pos.left, pos.top,
                              pos.right - pos.left, pos.bottom - pos.top, parent, nullptr,
                              PLATFORM_ATL_MODULE_INSTANCE(), nullptr);
    if (!hwnd_) {
      InPlaceDeactivate();
      return E_FAIL;
    }
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::InvalidateRect(hwnd_, nullptr, FALSE);
    return S_OK;
  }

  // The container's ambient back colour (the button face without a container that says).
  COLORREF Background() {
    COLORREF color = ::GetSysColor(COLOR_BTNFACE);
    _com_ptr_t<IDispatch> ambient;
    if (!site_ || FAILED(site_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient.GetInterfacePtr()))))
      return color;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    _variant_t value;
    if (SUCCEEDED(ambient->Invoke(DISPID_AMBIENT_BACKCOLOR, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                                  nullptr)) &&
        (value.vt == VT_I4 || value.vt == VT_UI4))  // the bits of an OLE_COLOR, system colours included
      OleTranslateColor(value.ulVal, nullptr, &color);
    return color;
  }

  // A property changed: marked dirty and drawn anew at once.
  void Changed() {
    dirty_ = true;
    if (hwnd_) {
      ::InvalidateRect(hwnd_, nullptr, FALSE);
      ::UpdateWindow(hwnd_);
    }
  }

  bool lit_ = false;
  OLE_COLOR color_ = RGB(0, 255, 0);
  bool dimWhenOff_ = false;
  bool dirty_ = false;
  SIZEL extent_{RoundedMulDiv(kDefaultPixels, kHimetricPerInch, kPixelsPerInch),
                RoundedMulDiv(kDefaultPixels, kHimetricPerInch, kPixelsPerInch)};
  _com_ptr_t<IOleClientSite> site_;
  _com_ptr_t<IOleInPlaceSite> inPlaceSite_;
  HWND hwnd_ = nullptr;
};

namespace {

void PaintWindow(HWND hwnd, HDC hdc) {
  auto* lamp = reinterpret_cast<CLedRound*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!lamp) return;
  RECT client{};
  ::GetClientRect(hwnd, &client);
  lamp->Paint(hdc, client);
}

LRESULT CALLBACK LampWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return platform::ui::AnswerPaint(hwnd, message, wParam, PaintWindow);
    case WM_NCDESTROY:
      if (auto* lamp = reinterpret_cast<CLedRound*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA))) lamp->WindowGone();
      break;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

OBJECT_ENTRY_AUTO(CLSID_LedRound, CLedRound)

class CLedLampModule : public CAtlDllModuleT<CLedLampModule> {
} _AtlModule;

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}
STDAPI DllCanUnloadNow() {
  const HRESULT hr = _AtlModule.DllCanUnloadNow();
  if (hr == S_OK) ForgetWindowClass();
  return hr;
}
STDAPI DllRegisterServer() { return _AtlModule.DllRegisterServer(); }
STDAPI DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }
