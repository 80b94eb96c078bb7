#include "foundation/InvokeDecoupler.h"

#include "foundation/CatchCascade.h"
#include "platform/com/AtlCom.h"
#include "platform/com/ComApi.h"
#include "platform/win32/Windows.h"

namespace {

unsigned __stdcall DecoupledCall(void* argument) {
  IDecoupledFunctionObject* functionObject = static_cast<IDecoupledFunctionObject*>(argument);
  HRESULT init = E_FAIL;
  TryAndLog(L"", CATCH_LOCATION(".\\InvokeDecoupler"), [&] {
    init = CoInitialize(nullptr);
    functionObject->Execute();
  });
  // The object is deleted also when Execute threw: nobody else holds it. It goes before COM is
  // uninitialized, so that whatever COM pointers it still holds are released inside the
  // apartment they belong to.
  delete functionObject;
  if (SUCCEEDED(init)) CoUninitialize();
  // The lock taken for the thread at its start goes last, so that its library is not unloaded
  // while the thread still runs the library's code.
  platform::atl::ModuleUnlock();
  return 0;
}

}  // namespace

bool CInvokeDecoupler::Invoke(IDecoupledFunctionObject* functionObject) {
  if (!functionObject) return false;
  unsigned threadId = 0;
  platform::atl::ModuleLock();
  uintptr_t thread = _beginthreadex(nullptr, 0, &DecoupledCall, functionObject, 0, &threadId);
  if (thread == 0) {
    platform::atl::ModuleUnlock();
    return false;
  }
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  return true;
}
