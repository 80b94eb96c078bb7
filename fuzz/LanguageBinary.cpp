// Fuzz target: an arbitrary binary language file loaded by the language support, once keeping
// the texts held before and once replacing them.
#include <string>

#include "foundation/LanguageSupportImpl.h"
#include "fuzz/FuzzSupport.h"
#include "platform/win32/Utf16.h"

namespace {
std::string* g_Path = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  g_Path = new std::string(fuzz::TempFolder() + "/language.bin");  // kept for the whole process
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile(*g_Path, data, size);
  const _bstr_t path = fuzz::Bstr(platform::FromUtf8(*g_Path));
  for (bool keep : {true, false}) {
    CLanguageSupportImpl texts;
    texts.SetText(L"KEPT", L"kept");
    try {
      texts.SetLanguageFromBinaryFile(path, keep);
    } catch (...) {
      fuzz::Fail("a binary language file that opens fails to load");
    }
    _bstr_t kept;
    if (keep && !texts.FindText(L"KEPT", kept)) fuzz::Fail("a load that keeps the texts held before lost one");
    texts.GetText(L"A");
    texts.GetLanguageCode();
  }
  return 0;
}
