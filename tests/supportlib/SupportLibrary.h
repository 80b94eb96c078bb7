// Test helpers: the support library loaded by its Windows-style name, registered into a private
// registry, and its classes created through the registry.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/com/ComApi.h"
#include "platform/win32/Utf16.h"
#include "platform/win32/Module.h"
#include "support/DtmPelliumClasses.h"
#include "tests/platform/com/PrivateRegistry.h"

typedef HRESULT (*RegistrationEntry)();

// Calls one of the library's registration entry points as the DTM does: load, look up, call, free.
inline HRESULT CallSupportLibraryEntry(const char* name) {
  std::wstring path = platform::SystemDirectory() + L"/" + DTMPELLIUM_MODULE_NAME;
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) return E_FAIL;
  auto entry = reinterpret_cast<RegistrationEntry>(GetProcAddress(module, name));
  HRESULT hr = entry ? entry() : E_NOTIMPL;
  FreeLibrary(module);
  return hr;
}

// A test case with a private registry in which the support library is registered.
class RegisteredSupportLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CallSupportLibraryEntry("DllRegisterServer"), S_OK);
  }
  void TearDown() override {
    CoFreeUnusedLibraries();
    CoUninitialize();
  }

  template <class Q>
  _com_ptr_t<Q> Create(REFCLSID clsid) {
    _com_ptr_t<Q> p;
    // The class context the DTM uses (in-process server and handler, local and remote server).
    EXPECT_EQ(p.CreateInstance(clsid, nullptr, 0x17), S_OK);
    return p;
  }

  PrivateRegistry registry_;
};
