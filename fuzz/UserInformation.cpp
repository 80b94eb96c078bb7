// Fuzz target: an arbitrary user-information document, as the frame hands it to IDtm::Config,
// loaded by CUserInfo with validation against the frame's schemas. A document that is refused
// must leave the one held before (a document of the project's own) in place.
#include "documents/UserInfo.h"
#include "fuzz/FuzzSupport.h"
#include "platform/win32/Utf16.h"

namespace {
_bstr_t* g_Held = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  fuzz::LoadFdtSchemasIntoDtmLoader();
  g_Held = new _bstr_t(  // kept for the whole process
      fuzz::Bstr(platform::FromUtf8(fuzz::ReadSourceFile("tests/frame/fixtures/user-information.xml"))));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CUserInfo info;
  info.LoadFromXML(*g_Held);
  const LONG level = info.GetUserLevel();
  const bool administrator = info.IsAdministrator();
  const bool oemService = info.IsOEMService();
  try {
    info.LoadFromXML(fuzz::Bstr(data, size));
  } catch (...) {
    if (info.GetUserLevel() != level || info.IsAdministrator() != administrator || info.IsOEMService() != oemService)
      fuzz::Fail("a refused user information replaced the one held before");
    return 0;
  }
  const LONG now = info.GetUserLevel();
  if (now < 0 || now > 3) fuzz::Fail("a user level outside the FDT user levels");
  info.IsAdministrator();
  info.IsOEMService();
  return 0;
}
