// An in-process server with one registered class (the widget) and one whose construction fails.
#include <atomic>

#include "TestServerInterfaces.h"
#include "platform/com/AtlCom.h"

namespace {

// Shared live count: FinalConstruct of the widget raises it, FinalRelease lowers it and
// TestServerLiveObjects reads it. It is atomic, so a read from a thread other than the widget's is
// no data race.
std::atomic<LONG> g_widgets{0};

ATL_REGISTRY_RESOURCE(101, LR"(
HKCR
{
  NoRemove AppID
  {
    '%APPID%' = s 'ComTestServer'
    'libcomtestserver.so'
    {
      val AppID = s '%APPID%'
    }
  }
}
)")

ATL_REGISTRY_RESOURCE(102, LR"(
HKCR
{
  Test.Widget.1 = s 'Widget Class'
  {
    CLSID = s '{A3C1E5F7-9B2D-4F61-8E03-5C7A9B1D3E50}'
  }
  Test.Widget = s 'Widget Class'
  {
    CLSID = s '{A3C1E5F7-9B2D-4F61-8E03-5C7A9B1D3E50}'
    CurVer = s 'Test.Widget.1'
  }
  NoRemove CLSID
  {
    ForceRemove {A3C1E5F7-9B2D-4F61-8E03-5C7A9B1D3E50} = s 'Widget Class'
    {
      ProgID = s 'Test.Widget.1'
      VersionIndependentProgID = s 'Test.Widget'
      ForceRemove 'Programmable'
      InprocServer32 = s '%MODULE%'
      {
        val ThreadingModel = s 'Apartment'
      }
      val AppID = s '%APPID%'
      val Flags = d '0x11'
    }
  }
}
)")

struct AlphaFace : public ITestAlpha {
  // The two interfaces declare Face with the same signature, so an override in the widget itself
  // would replace both. One struct for each base keeps the answers 1 and 2 apart.
  int STDMETHODCALLTYPE Face() override { return kAlphaFace; }
};
struct BetaFace : public ITestBeta {
  int STDMETHODCALLTYPE Face() override { return kBetaFace; }
};

// The beta face is the first base, the alpha face the first map entry: the map decides.
class CTestWidget : public CComObjectRootEx<CComSingleThreadModel>,
                    public CComCoClass<CTestWidget, &CLSID_TestWidget>,
                    public BetaFace,
                    public AlphaFace {
 public:
  DECLARE_REGISTRY_RESOURCEID(102)
  DECLARE_PROTECT_FINAL_CONSTRUCT()

  BEGIN_COM_MAP(CTestWidget)
  COM_INTERFACE_ENTRY(ITestAlpha)
  COM_INTERFACE_ENTRY(ITestBeta)
  COM_INTERFACE_ENTRY_IID(IID_ITestShared, ITestBeta)
  COM_INTERFACE_ENTRY_IID(IID_ITestShared, ITestAlpha)
  END_COM_MAP()

  HRESULT FinalConstruct() {
    ++g_widgets;
    // Handing itself out during construction is safe under DECLARE_PROTECT_FINAL_CONSTRUCT.
    ITestAlpha* self = nullptr;
    // With the protection the count goes 1, 2, 1 across this query and the Release below. Without
    // it the count would go 0, 1, 0, and the Release would delete the widget while it is still
    // being built.
    _InternalQueryInterface(__uuidof(ITestAlpha), reinterpret_cast<void**>(&self));
    self->Release();
    return S_OK;
  }
  void FinalRelease() {
    // A Release from inside the destruction must not delete the object a second time.
    ITestBeta* self = nullptr;
    _InternalQueryInterface(__uuidof(ITestBeta), reinterpret_cast<void**>(&self));
    self->Release();
    // Lowered last, so the widget still counts as alive while it hands itself out above.
    --g_widgets;
  }
};

// Creation reaches FinalConstruct and ends there with E_FAIL. The class writes no registry
// entries, and it leaves g_widgets alone, so failed attempts do not show in the live count.
class CTestFailing : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CTestFailing, &CLSID_TestFailing>,
                     public ITestAlpha {
 public:
  DECLARE_NO_REGISTRY()
  DECLARE_NOT_AGGREGATABLE(CTestFailing)
  BEGIN_COM_MAP(CTestFailing)
  COM_INTERFACE_ENTRY(ITestAlpha)
  END_COM_MAP()
  HRESULT FinalConstruct() { return E_FAIL; }
  int STDMETHODCALLTYPE Face() override { return kAlphaFace; }
};

}  // namespace

OBJECT_ENTRY_AUTO(CLSID_TestWidget, CTestWidget)
OBJECT_ENTRY_AUTO(CLSID_TestFailing, CTestFailing)

class CTestServerModule : public CAtlDllModuleT<CTestServerModule> {
 public:
  // This string replaces %APPID% in script 101 and must stay equal to kTestServerAppId in the
  // shared header.
  DECLARE_REGISTRY_APPID_RESOURCEID(101, L"{A3C1E5F7-9B2D-4F61-8E03-5C7A9B1D3E5A}")
} _AtlModule;

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}
STDAPI DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }
STDAPI DllRegisterServer() { return _AtlModule.DllRegisterServer(); }
STDAPI DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }
// Tests find this export by name, so its signature must match TestServerLiveObjectsFn.
STDAPI_(LONG) TestServerLiveObjects() { return g_widgets; }
