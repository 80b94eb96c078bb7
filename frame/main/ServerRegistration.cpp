/*
 * Calls the library's exported registration function, keeps its result and unloads the library
 * again, so a library that was not loaded before does not stay in the process.
 */
#include "frame/main/ServerRegistration.h"

#include "platform/win32/Module.h"
#include "platform/win32/Synchronization.h"
#include "platform/win32/Utf16.h"

namespace frame {

HRESULT RegisterServer(const std::string& libraryPath) {
  HMODULE module = LoadLibraryW(platform::FromUtf8(libraryPath).c_str());
  if (!module) return HRESULT_FROM_WIN32(GetLastError());
  // GetProcAddress gives null for a library without this export; the test below turns that into an
  // HRESULT.
  auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
  const HRESULT hr = entry ? entry() : E_NOINTERFACE;
  FreeLibrary(module);
  return hr;
}

}  // namespace frame
