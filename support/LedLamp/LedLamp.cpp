// The round LED lamp control and its module (see LedLamp.h).
#include "support/LedLamp/LedLamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>

#include "platform/ui/atl/AtlComposite.h"

namespace {

// Face of a lamp that is off while dimWhenOff_ is false; the chosen colour then does not show at
// all.
constexpr COLORREF kUnlitGrey = RGB(0x80, 0x80, 0x80);
constexpr LONG kDefaultPixels = 20;

// Multiplies the three colour bytes by the factor, rounds, and clamps to 0..255 so that a factor
// above 1 cannot spill into the neighbouring byte. Red sits in the low byte, hence the shifts 0, 8
// and 16. Scaling 255 by 0.35 gives 89.25, stored as 89.
COLORREF Scaled(COLORREF color, double factor) {
  auto channel = [&](int shift) {
    return static_cast<int>(std::lround(std::clamp(((color >> shift) & 0xFF) * factor, 0.0, 255.0)));
  };
  return RGB(channel(0), channel(8), channel(16));
}

// Sample colours as three channels (R, G, B) for mixing.
struct Mix {
  double r = 0, g = 0, b = 0;
  // Sums stay unrounded until Color(), so many small weights lose nothing on the way. The caller
  // must pass weights that add up to 1, or the result is too dark or too bright.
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

// Linear mix: share 0 gives `from`, share 1 gives `to`, and 0.5 the midpoint of both.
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
  // The rim lies inside the disc and is at least one pixel wide, so that it survives on tiny
  // lamps. A 20 pixel lamp has radius 10, a rim of about 1.67 and a face out to 8.33.
  const double rim = std::max(1.0, radius / 6.0);
  const COLORREF rimColor = Scaled(face, 0.55);
  // The highlight's centre and reach scale with the radius: for radius 10 it sits 4 pixels left
  // and 4 above the centre and fades out 4 pixels from there.
  const double hx = cx - radius * 0.4, hy = cy - radius * 0.4, hr = radius * 0.4;
  constexpr int kSamples = 4;
  for (int py = bounds.top; py < bounds.bottom; ++py)
    for (int px = bounds.left; px < bounds.right; ++px) {
      Mix mix;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples lie in the middle of their sub-cells, at 0.125, 0.375, 0.625 and 0.875 of the
          // pixel, which keeps the disc symmetric.
          const double x = px + (sx + 0.5) / kSamples, y = py + (sy + 0.5) / kSamples;
          const double d = std::hypot(x - cx, y - cy);
          COLORREF sample = background;
          if (d <= radius) {
            sample = d > radius - rim ? rimColor : face;
            // The highlight circle reaches about 0.97 of the radius from the centre, past the
            // face's edge at 0.83 on larger lamps; this test keeps the white off the rim.
            if (lit && d <= radius - rim) {
              const double h = std::hypot(x - hx, y - hy);
              // White is strongest at the highlight's centre with a share of 0.7, is 0.35 halfway
              // out and reaches 0 at hr, so no edge shows.
              if (h < hr) sample = Toward(sample, RGB(255, 255, 255), 0.7 * (1.0 - h / hr));
            }
          }
          // Sixteen samples of weight 1/16 add up to 1. A pixel with 8 samples outside the disc
          // becomes half background.
          mix.Add(sample, 1.0 / (kSamples * kSamples));
        }
      ::SetPixel(hdc, px, py, mix.Color());
    }
}

}  // namespace

// The control's state is the three fields at the end. Property writes, whether through the vtable
// or Invoke, end in the put_ methods, which store the value and call Changed(); a stream load sets
// the fields itself and only redraws. DrawContent reads the fields afresh at each drawing. There
// are no locks: the single-threaded model relies on calls arriving in the object's apartment.
class CLedRound : public CComObjectRootEx<CComSingleThreadModel>,
                  public CComCoClass<CLedRound, &CLSID_LedRound>,
                  public ILedRound,
                  public ATL::IOleObjectImpl<CLedRound>,
                  public ATL::IOleInPlaceObjectWindowlessImpl<CLedRound>,
                  public ATL::IOleInPlaceActiveObjectImpl<CLedRound>,
                  public ATL::IOleControlImpl<CLedRound>,
                  public ATL::IViewObjectExImpl<CLedRound>,
                  public ATL::IPersistStreamInitImpl<CLedRound>,
                  public ATL::CComControl<CLedRound> {
 public:
  // The CLSID in the script must stay equal to CLSID_LedRound. 131473 is the sum of the five flags
  // in DECLARE_OLEMISC_STATUS below (131072 + 256 + 128 + 16 + 1), so a change to one needs the
  // other. NoRemove keeps the shared CLSID key when the control is unregistered.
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
  DECLARE_OLEMISC_STATUS(OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT |
                         OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE)
  DECLARE_WND_CLASS(L"isDigitalLibrary.LedRoundWindow")

  BEGIN_COM_MAP(CLedRound)
  COM_INTERFACE_ENTRY(ILedRound)
  COM_INTERFACE_ENTRY2(IDispatch, ILedRound)
  COM_INTERFACE_ENTRY(IOleObject)
  COM_INTERFACE_ENTRY(IOleInPlaceObject)
  COM_INTERFACE_ENTRY(IOleInPlaceActiveObject)
  COM_INTERFACE_ENTRY2(IOleWindow, IOleInPlaceObjectWindowless)
  COM_INTERFACE_ENTRY(IOleControl)
  COM_INTERFACE_ENTRY(IViewObject2)
  COM_INTERFACE_ENTRY(IViewObject)
  COM_INTERFACE_ENTRY(IPersistStreamInit)
  COM_INTERFACE_ENTRY2(IPersist, IPersistStreamInit)
  END_COM_MAP()

  // The lamp paints every pixel of its window: no background is erased under it.
  BEGIN_MSG_MAP(CLedRound)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    CHAIN_MSG_MAP(ATL::CComControl<CLedRound>)
  END_MSG_MAP()

  CLedRound() {
    // OLE extents are in HIMETRIC, not pixels, so the default side is converted before it becomes
    // both the current and the natural size.
    const LONG himetric = RoundedMulDiv(kDefaultPixels, kHimetricPerInch, kPixelsPerInch);
    m_sizeExtent = SIZEL{himetric, himetric};
    m_sizeNatural = m_sizeExtent;
  }

  // ILedRound
  STDMETHOD(get_Lit)(VARIANT_BOOL* pLit) override {
    if (!pLit) return E_POINTER;
    *pLit = lit_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHOD(put_Lit)(VARIANT_BOOL lit) override {
    // Any nonzero value counts as true; a caller that writes 1 reads back VARIANT_TRUE.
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
    // Called without outputs, the translation serves as a pure validity check. A refused colour
    // leaves the old one in place, with no redraw and no dirty mark.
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
    // Zero announces that there is no type information, in line with GetTypeInfo; late-bound
    // callers go through GetIDsOfNames and Invoke.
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
    // Every requested name gets an answer even after a failure. For the names "Lit" and "x" the
    // ids are 1 and DISPID_UNKNOWN, and the call returns DISP_E_UNKNOWNNAME.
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
    // Unknown ids are turned away first, so the default case and the else branches below can only
    // mean one of the three properties.
    if (dispIdMember != DISPID_LEDROUND_LIT && dispIdMember != DISPID_LEDROUND_COLOR &&
        dispIdMember != DISPID_LEDROUND_DIMWHENOFF)
      return DISP_E_MEMBERNOTFOUND;
    if (!pDispParams) return E_INVALIDARG;
    if (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      if (pDispParams->cArgs != 1) return DISP_E_BADPARAMCOUNT;
      // By the Automation convention the new value of a property put arrives as one named argument
      // with the id DISPID_PROPERTYPUT.
      if (pDispParams->cNamedArgs != 1 || !pDispParams->rgdispidNamedArgs ||
          pDispParams->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
        return DISP_E_PARAMNOTOPTIONAL;
      _variant_t value;
      // The value is converted to the property's own type, so a script may pass, for example, the
      // integer 1 for Lit. Any failed conversion is reported as a type mismatch of argument 0.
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
    // A caller that wants no result still succeeds. Otherwise the VARIANT is initialised, not
    // cleared, so it must hold nothing that needs freeing.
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

  // The lamp over the container's ambient back colour (the button face without a container that
  // says), in the bounds of a window or of IViewObject::Draw.
  HRESULT DrawContent(HDC hdc, const RECT& bounds) override {
    COLORREF color = RGB(0, 255, 0);
    OleTranslateColor(color_, nullptr, &color);
    // Lit wins over dimming. With pure green, an unlit lamp has a green value of 89 when dimmed,
    // and DrawLamp darkens its rim further to 49.
    const COLORREF face = lit_ ? color : dimWhenOff_ ? Scaled(color, 0.35) : kUnlitGrey;
    COLORREF background = ::GetSysColor(COLOR_BTNFACE);
    OLE_COLOR ambient = 0;
    if (SUCCEEDED(GetAmbientBackColor(ambient))) OleTranslateColor(ambient, nullptr, &background);
    DrawLamp(hdc, bounds, face, lit_, background);
    return S_OK;
  }

  // A new ambient back colour (or any ambient change) draws the lamp anew.
  HRESULT IOleControl_OnAmbientPropertyChange(DISPID dispID) {
    // DISPID_UNKNOWN is how a container says that several ambient properties may have changed.
    // Redraw() rather than Changed(), because nothing that is saved has altered.
    if (dispID == DISPID_AMBIENT_BACKCOLOR || dispID == DISPID_UNKNOWN) Redraw();
    return S_OK;
  }

  // The stream: the three properties as three 32-bit little-endian words.
  HRESULT IPersistStreamInit_Load(LPSTREAM pStm) {
    BYTE data[12];
    ULONG read = 0;
    HRESULT hr = pStm->Read(data, sizeof data, &read);
    if (FAILED(hr)) return hr;
    // A stream that ends early reads successfully but short, so the count has to be checked as
    // well.
    if (read != sizeof data) return STG_E_READFAULT;
    // The colour is checked before the first field is assigned; a refused stream leaves the
    // control as it was.
    const OLE_COLOR color = Word(data + 4);
    if (FAILED(OleTranslateColor(color, nullptr, nullptr))) return E_INVALIDARG;
    lit_ = Word(data) != 0;
    color_ = color;
    dimWhenOff_ = Word(data + 8) != 0;
    // Not Changed(): the state now equals the stream, so loading does not mark the control dirty.
    Redraw();
    return S_OK;
  }
  HRESULT IPersistStreamInit_Save(LPSTREAM pStm, BOOL) {
    BYTE data[12];
    // Order and size must match the load. A lit, undimmed green lamp is written as the bytes 01 00
    // 00 00, 00 FF 00 00, 00 00 00 00.
    PutWord(data, lit_ ? 1 : 0);
    PutWord(data + 4, color_);
    PutWord(data + 8, dimWhenOff_ ? 1 : 0);
    return pStm->Write(data, sizeof data, nullptr);
  }
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER* pCbSize) override {
    if (!pCbSize) return E_POINTER;
    // The size of the record that the save writes; it must grow with it.
    pCbSize->QuadPart = 12;
    return S_OK;
  }

 private:
  static bool EqualNoCase(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; ++a, ++b)
      if (std::towlower(*a) != std::towlower(*b)) return false;
    // The loop stops at the end of the shorter string, so equality here means that both ended:
    // "Li" does not match "Lit".
    return *a == *b;
  }
  static DWORD Word(const BYTE* p) {
    // The casts come before the shifts because a byte of 0x80 or more, shifted by 24 as a signed
    // int, would not fit.
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
  }
  static void PutWord(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
  }

  // Nonzero tells Windows that the background is done, which avoids a flash before the lamp is
  // painted.
  LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }

  // Drawn anew at once, not at the next paint.
  void Redraw() {
    // The view change comes first, since UpdateWindow paints only what is already invalid. Without
    // a window there is just the notification.
    FireViewChange();
    if (m_hWnd) ::UpdateWindow(m_hWnd);
  }
  // A property changed: marked dirty and drawn anew.
  void Changed() {
    m_bRequiresSave = true;
    Redraw();
  }

  bool lit_ = false;
  // Kept as the caller gave it, so a system colour reads back unchanged and is resolved at drawing
  // time.
  OLE_COLOR color_ = RGB(0, 255, 0);
  bool dimWhenOff_ = false;
};

// Enters the class in the object map from which _AtlModule creates and registers it; without this
// the entry points below would not find it.
OBJECT_ENTRY_AUTO(CLSID_LedRound, CLedRound)

class CLedLampModule : public CAtlDllModuleT<CLedLampModule> {
} _AtlModule;

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}
STDAPI DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }
STDAPI DllRegisterServer() { return _AtlModule.DllRegisterServer(); }
STDAPI DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }
