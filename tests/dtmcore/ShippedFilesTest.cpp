// The files shipped beside the library: the settings read as written, the branding's device
// types valid in both schema folders, the language texts of 1033.
#include <gtest/gtest.h>

#include "DeviceModel/BrandingManager.h"
#include "ModuleFolderRig.h"
#include "dtmbase/XMLTagFilter_1_2.h"
#include "dtmcore/DTMCoreImpl.h"
#include "foundation/LanguageSupportImpl.h"
#include "foundation/XMLLoader.h"
#include "tests/support/CapturingLogger.h"

namespace dtmcore_test {
namespace {

// Runs the library's own readers over the files in ShippedData(), so an edit to a shipped file is
// checked through the code that uses it. A ComApartment comes first in each test: the objects that
// work with XML documents are declared after it and so end before COM does. The branding test also
// works on the process-wide XML loader, whose schema cache it empties before each version and
// again at the end.
TEST(ShippedFilesTest, SettingsReadAsWritten) {
  ComApartment com;
  CapturingLogger log;
  CDTMCoreImpl core;
  core.SetModuleFolder((ShippedData().string() + "/").c_str());
  core.LoadSettings();
  const CoreSettings& s = core.Settings();
  EXPECT_EQ(s.logLevel.wstr(), L"LOG_LEVEL_WARNING");
  EXPECT_EQ(s.logFileName.wstr(), L"ValvePosDtm.log");
  EXPECT_EQ(s.logTruncation.wstr(), L"0");
  EXPECT_EQ(s.cyclicReadInterval, 10000u);
  EXPECT_EQ(s.statusUpdateCycle, 10000u);
  EXPECT_EQ(s.modeUpdateCycle, 10000u);
  EXPECT_FALSE(s.dispatchWhileWaiting);
  EXPECT_EQ(s.communicationRetries, 10u);
}

TEST(ShippedFilesTest, BrandingGivesTheFourDeviceTypesValidInBothSchemaFolders) {
  ComApartment com;
  CapturingLogger log;
  CBrandingManager branding;
  ASSERT_TRUE(branding.Initialize((ShippedData() / "XML/DTMInfo.xml").string().c_str()));
  IXMLDOMNodePtr information = branding.GetDTMInformation();
  ASSERT_NE(information, nullptr);
  // The names come in document order, and the comparison of whole vectors fails on a changed order
  // or an additional device type as well as on a missing one.
  IXMLDOMNodeListPtr names = information->selectNodes(L"DtmInfo/DtmDeviceTypes/*/*/@name");
  std::vector<std::wstring> found;
  for (IXMLDOMNodePtr name = names->nextNode(); name; name = names->nextNode()) found.push_back(name->Gettext().wstr());
  EXPECT_EQ(found, (std::vector<std::wstring>{L"MXT110-V2 <Rev1>", L"MXT210-V2 <Rev1>", L"MXT310-V2 <Rev1>",
                                              L"MXR140-V2 <Rev1>"}));
  for (const wchar_t* name : {L"MXT110-V2 <Rev1>", L"MXT210-V2 <Rev1>", L"MXT310-V2 <Rev1>", L"MXR140-V2 <Rev1>"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(branding.GetDeviceIdentInformation(name, L"036D1498-387B-11D4-86E1-00E0987270B9"), nullptr);
    for (const _bstr_t& path : {branding.GetDevicePicturePath(name), branding.GetLargeDevicePicturePath(name),
                                branding.GetDeviceIconPath(name)}) {
      std::wstring text = path.wstr();
      // The paths name the module folder; here the shipped data stands for it.
      text = text.substr(text.find(L".\\Images\\") + 2);
      for (wchar_t& c : text) c = c == L'\\' ? L'/' : c;
      EXPECT_TRUE(fs::exists(ShippedData() / std::string(text.begin(), text.end()))) << path.wstr();
    }
  }
  const _bstr_t document = information->Getxml();
  for (const char* version : {"1.2", "1.2.1"}) {
    SCOPED_TRACE(version);
    // Without this, schemas loaded for 1.2 could still be in the cache when the document is
    // checked against 1.2.1.
    GetXMLLoader()->ReleaseSchemaCache();
    ASSERT_TRUE(GetXMLLoader()->LoadSchemasFromFolder((ShippedData() / "FDTSchemas" / version).string().c_str(), true));
    // The filter edits its argument in place, so each version starts from the unfiltered document.
    _bstr_t text = document;
    if (std::string(version) == "1.2") CXMLTagFilter_1_2(nullptr).FilterInformationDocument(text);
    EXPECT_TRUE(GetXMLLoader()->IsValid(L"DTMInfo", text, true)) << GetXMLLoader()->GetLastErrorText().wstr();
  }
  GetXMLLoader()->ReleaseSchemaCache();
  // The FDT 1.2 filter logs each element and attribute it cuts; nothing else may be logged.
  for (const LoggedEntry& entry : log.Entries()) {
    // Searching backwards from position 0 can match only at the start of the message, so this is a
    // prefix test.
    const bool filterEdit = entry.message.rfind(L"Removed ", 0) == 0 || entry.message.rfind(L"Replaced ", 0) == 0;
    EXPECT_TRUE(filterEdit) << entry.level << " " << std::string(entry.message.begin(), entry.message.end());
  }
}

TEST(ShippedFilesTest, LanguageFileLoadsTheDefaultLanguage) {
  ComApartment com;
  CLanguageSupportImpl texts;
  EXPECT_NO_THROW(texts.SetLanguageFromFile((ShippedData() / "NLS/Language.xml").string().c_str(), L"1033", false));
  // A load that gave no texts would also throw nothing, so one known text is compared.
  EXPECT_EQ(texts.GetText(L"EDMERROR_INVALID_NUMBER_FORMAT").wstr(), L"The number format is not valid.");
}

}  // namespace
}  // namespace dtmcore_test
