// The module of libValvePosDtm.so: its module object, the AppID script, the object map with the
// one class DTMCore, and the four entry points, each of which asks the merged proxy/stub first.
#include "dtmbase/MessageDecoupler.h"
#include "dtmcore/DTMCore.h"
#include "dtmcore/ValvePosDtmIds.h"
#include "platform/com/AtlCom.h"

namespace {

// The AppID script: the AppID key and the library's key that names it.
constexpr wchar_t kAppIdScript[] =
    L"HKCR\n"
    L"{\n"
    L"  NoRemove AppID\n"
    L"  {\n"
    L"    '%APPID%' = s 'ValvePosDtm-V2.1'\n"
    L"    'ValvePosDtm.dll'\n"
    L"    {\n"
    L"      val AppID = s '%APPID%'\n"
    L"    }\n"
    L"  }\n"
    L"}\n";

}  // namespace

ATL_REGISTRY_RESOURCE(101, kAppIdScript)

class CValvePosDtmModule : public CAtlDllModuleT<CValvePosDtmModule> {
 public:
  DECLARE_REGISTRY_APPID_RESOURCEID(101, kValvePosDtmAppIdText)
  // A library's window classes outlive it unless it unregisters them: the message window's class
  // goes with the module, so that a later load of the library registers it anew.
  ~CValvePosDtmModule() override {
    ATL::CWndClassInfo& windowClass = CMessageDecoupler::GetWndClassInfo();
    if (windowClass.m_atom != 0 && UnregisterClassW(windowClass.m_wc.lpszClassName, windowClass.m_wc.hInstance))
      windowClass.m_atom = 0;
  }
} _AtlModule;

OBJECT_ENTRY_AUTO(CLSID_DTMCore, CDTMCore)

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (PrxDllGetClassObject(rclsid, riid, ppv) == S_OK) return S_OK;
  return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() {
  const HRESULT proxyStub = PrxDllCanUnloadNow();
  if (proxyStub != S_OK) return proxyStub;
  return _AtlModule.DllCanUnloadNow();
}

STDAPI DllRegisterServer() {
  const HRESULT hr = _AtlModule.DllRegisterServer();
  if (FAILED(hr)) return hr;
  return PrxDllRegisterServer();
}

STDAPI DllUnregisterServer() {
  HRESULT hr = _AtlModule.DllUnregisterServer();
  if (FAILED(hr)) return hr;
  hr = PrxDllRegisterServer();
  if (FAILED(hr)) return hr;
  return PrxDllUnregisterServer();
}
