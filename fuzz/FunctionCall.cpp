// Fuzz target: an arbitrary document of the frame read by the DTM's function list, both as a
// function-call document (IDtm::InvokeFunctionRequest and the frame's requests for a function's
// user interface: the named function's class id and ProgID, its execution) and as an
// operation-phase document (the functions document for that phase). The list holds the functions
// this DTM's core registers, in a state where they are available.
#include <cwchar>

#include "tests/dtmbase/SilentCallback.h"
#include "dtmbase/DTMNotification.h"
#include "dtmbase/DTMStateMachine.h"
#include "dtmbase/DTMStatusImpl.h"
#include "dtmbase/FunctionManagerImpl.h"
#include "dtmbase/PersistenceManager.h"
#include "dtmbase/UIManager.h"
#include "fuzz/FuzzSupport.h"
#include "tests/dtmbase/SilentFrameLink.h"
#include "platform/com/Registry.h"

namespace {

class Core : public SilentCallback {
 public:
  bool Callback_IsDeviceTypeSupported(CDeviceType*) override { return false; }
  void Callback_SetDeviceType(CDeviceType*) override {}
  _bstr_t Callback_GetVersionInfo() override { return L""; }
  _bstr_t Callback_GetTag() override { return L"PV-101"; }
  void Callback_OnStatusKind(LONG) override {}
  bool Callback_ExecuteFunction(LONG, const _bstr_t&, _bstr_t& result, bool&) override {
    result = L"<done/>";
    return true;
  }
  void Callback_AdjustFunctionsDocument(IXMLDOMNodePtr, LONG) override {}
};

class Notifications : public SilentNotification {};

// A function list as the frame link object holds it, its collaborators declared first.
struct FunctionList {
  explicit FunctionList(LONG state) {
    status.Initialize(&core, &persistence, &ui, &frame);
    manager.Initialize(&status, &frame, &ui, &core);
    manager.AddStandardFunction(3, 12, L"ValvePosDtm.Online.UICtrl", 0, true);
    manager.AddFunction(10, L"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL", L"InfoPanelUI.UICtrl", 2, false);
    manager.AddFunction(200, L"", L"{5C2E7A41-93D8-4F6B-A0C1-2D7E9B3F4A86}", 0, false);
    manager.AddMenuFunction(40, L"MENU_LABEL", 0, true);
    status.SetState(state, true, L"");
  }
  Core core;
  Notifications frame;
  CPersistenceManager persistence;
  CUIManager ui;
  CDTMStatusImpl status;
  CFunctionManagerImpl manager;
};

template <class Call>
void Quietly(Call call) {
  try {
    call();
  } catch (...) {
  }
}

void RegisterClass(const wchar_t* progId, const wchar_t* classId) {
  HKEY key = nullptr;
  const std::wstring path = std::wstring(progId) + L"\\CLSID";
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    fuzz::Fail("the registry takes no class");
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(classId),
                 static_cast<DWORD>((std::wcslen(classId) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  fuzz::LoadFdtSchemasIntoDtmLoader();
  RegisterClass(L"ValvePosDtm.Online.UICtrl", L"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
  RegisterClass(L"InfoPanelUI.UICtrl", L"{1B2C3D4E-5F60-7182-93A4-B5C6D7E8F90A}");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const _bstr_t document = fuzz::Bstr(data, size);
  for (LONG state : {DTMState::Configured, DTMState::Online}) {
    FunctionList list(state);
    Quietly([&] { list.manager.GetOperationPhase(document); });
    Quietly([&] { list.manager.GetXML(document); });
    Quietly([&] { list.manager.FindActiveXClassId(document); });
    Quietly([&] { list.manager.FindActiveXProgId(document); });
    Quietly([&] { list.manager.ExecuteFunction(L"{invoke}", document); });
    fuzz::PumpMessages();
  }
  return 0;
}
