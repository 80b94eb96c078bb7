// The module of the support library: its object map and its four entry points.
#include "platform/com/AtlCom.h"
#include "support/ChannelDictionary.h"
#include "support/StandInChannel.h"

OBJECT_ENTRY_AUTO(CLSID_CChannelDictionary, CChannelDictionary)
OBJECT_ENTRY_AUTO(CLSID_CStandInChannel, CStandInChannel)

class CDtmPelliumModule : public CAtlDllModuleT<CDtmPelliumModule> {
} _AtlModule;

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}
STDAPI DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }
STDAPI DllRegisterServer() { return _AtlModule.DllRegisterServer(); }
STDAPI DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }
