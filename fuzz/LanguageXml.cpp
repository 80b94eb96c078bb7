// Fuzz target: an arbitrary XML language file, loaded by the language support both as a file
// (its bytes, in the encoding they declare) and as text, for a language the project's files list
// and for one they do not. A load that fails must keep the texts held before.
#include <string>

#include "foundation/LanguageSupportImpl.h"
#include "fuzz/FuzzSupport.h"
#include "platform/win32/Utf16.h"

namespace {

std::string* g_Path = nullptr;

void ReadTexts(CLanguageSupportImpl& texts) {
  texts.GetText(L"GREETING");
  texts.GetText(L"");
  texts.GetLanguageCode();
  _bstr_t found;
  texts.FindText(L"ERROR_TEXT_525", found);
}

// Loads with the support holding one text of its own; a failed load must keep it.
template <class Load>
void LoadKeeping(Load load) {
  CLanguageSupportImpl texts;
  texts.SetText(L"KEPT", L"kept");
  try {
    load(texts);
  } catch (...) {
    _bstr_t kept;
    if (!texts.FindText(L"KEPT", kept) || kept.wstr() != L"kept") fuzz::Fail("a failed language load lost a text");
    return;
  }
  ReadTexts(texts);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  g_Path = new std::string(fuzz::TempFolder() + "/language.xml");  // kept for the whole process
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile(*g_Path, data, size);
  const _bstr_t path = fuzz::Bstr(platform::FromUtf8(*g_Path));
  const _bstr_t text = fuzz::Bstr(data, size);
  for (const wchar_t* language : {L"1033", L"7"}) {
    LoadKeeping([&](CLanguageSupportImpl& texts) { texts.SetLanguageFromFile(path, language, true); });
    LoadKeeping([&](CLanguageSupportImpl& texts) { texts.SetLanguageFromString(text, language, true); });
  }
  return 0;
}
