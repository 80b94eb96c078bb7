// Fuzz target: the registrar running an arbitrary registration script, registering and then
// unregistering, against an empty registry. A script that fails must leave the registry as it
// was; one that registers must unregister without breaking.
#include <cstdio>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/com/Registrar.h"

namespace {
std::string* g_Path = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  g_Path = new std::string(fuzz::TempFolder() + "/registry.txt");  // kept for the whole process
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::remove(g_Path->c_str());  // an empty registry for every script
  const std::wstring empty = fuzz::DumpRegistry();
  const std::wstring script = fuzz::Text(data, size);
  platform::Registrar registrar;
  registrar.AddReplacement(L"MODULE", L"/opt/valve pos/lib/libValvePosDtm.so");
  registrar.AddReplacement(L"CLSID", L"{F5078F32-C551-11D3-89B9-0000F81FE221}");
  registrar.AddReplacement(L"QUOTE", L"o'neil");
  if (FAILED(registrar.StringRegister(script.c_str()))) {
    const std::wstring after = fuzz::DumpRegistry();
    if (after != empty) fuzz::Fail("a script that failed changed the registry", registrar.LastError() + L"\n" + after);
    return 0;
  }
  fuzz::DumpRegistry();
  registrar.StringUnregister(script.c_str());
  fuzz::DumpRegistry();
  return 0;
}
