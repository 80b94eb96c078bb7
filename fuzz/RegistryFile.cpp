// Fuzz target: the registry stand-in reading an arbitrary registry file. Every key and value
// must be readable through the registry functions; after a change the store writes the file, and
// what it wrote must read back to the same keys and values.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/com/Registry.h"

namespace {

std::string* g_Input = nullptr;
std::string* g_Copy = nullptr;

void Use(const std::string& path) { setenv("VALVEPOS_REGISTRY", path.c_str(), 1); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  g_Input = new std::string(fuzz::TempFolder() + "/input.reg");  // kept for the whole process
  g_Copy = new std::string(fuzz::TempFolder() + "/written.reg");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The store reads a file again when its path changes: each input is read afresh.
  fuzz::WriteFile(*g_Input, data, size);
  Use(*g_Input);
  fuzz::DumpRegistry();

  {
    platform::RegistryBatch change;  // one write of the file for both calls
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      fuzz::Fail("the registry takes no key");
    const DWORD value = 7;
    if (RegSetValueExW(key, L"written", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) !=
        ERROR_SUCCESS)
      fuzz::Fail("the registry takes no value");
    RegCloseKey(key);
  }
  const std::wstring held = fuzz::DumpRegistry();

  std::ifstream written(*g_Input, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  fuzz::WriteFile(*g_Copy, bytes.data(), bytes.size());
  Use(*g_Copy);
  const std::wstring reread = fuzz::DumpRegistry();
  if (reread != held) fuzz::Fail("the registry file written by the store reads back otherwise", held + L"\n---\n" + reread);
  return 0;
}
