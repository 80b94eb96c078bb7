// The core's choice of language: the branding file lists the languages, the language file holds
// their texts, and a change reaches the registered user interfaces. The core runs inside the test,
// started from a module folder of the test's own.
#include <gtest/gtest.h>

#include <memory>

#include "ModuleFolderRig.h"
#include "dtmbase/UIManager.h"
#include "dtmcore/DTMCoreImpl.h"
#include "foundation/BaseException.h"
#include "foundation/ErrorCodes.h"
#include "foundation/LanguageSupportImpl.h"
#include "platform/com/ComApi.h"
#include "platform/win32/Module.h"
#include "tests/dtmbase/NotifiedControl.h"
#include "tests/platform/com/PrivateRegistry.h"
#include "tests/support/CapturingLogger.h"

namespace dtmcore_test {
namespace {

// A branding file that lists the languages.
std::string BrandingListing(const std::string& languages) {
  // Commas separate the ids. For "1033,1031" the first round takes characters 0 to 3 and moves
  // start to 5; the second finds no comma, takes the rest and ends the loop with start at 10. An
  // empty listing yields no LanguageId element.
  std::string ids;
  for (size_t start = 0; start < languages.size();) {
    size_t end = languages.find(',', start);
    if (end == std::string::npos) end = languages.size();
    ids += "<fdt:LanguageId languageId='" + languages.substr(start, end - start) + "'/>";
    start = end + 1;
  }
  return "<?xml version='1.0'?><DTMBrandingData xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DTMInformationXML>"
         "<FDT xmlns='x-schema:DTMInformationSchema.xml'><DtmInfo><fdt:SupportedLanguages>" + ids +
         "</fdt:SupportedLanguages></DtmInfo></FDT></DTMInformationXML><SupportedDeviceTypes/></DTMBrandingData>";
}

// A language file: 1033 with the English text, and 1031 with the German one when given.
std::string LanguageFile(const std::string& english, const std::string& german = "") {
  // The texts go into the XML as they are, so they must not contain markup characters. An empty
  // German text leaves out both the 1031 language entry and its locale, which makes a file that
  // lacks the language altogether.
  std::string text = "<?xml version='1.0'?><texts><languages><language lcid='1033' code='en'/>";
  if (!german.empty()) text += "<language lcid='1031' code='de'/>";
  text += "</languages><text key='GREETING'><locale code='en'>" + english + "</locale>";
  if (!german.empty()) text += "<locale code='de'>" + german + "</locale>";
  return text + "</text></texts>";
}

// A test calls Start before it uses core_, which is null until then. TearDown also copes with a
// Start that stopped halfway.
class CoreLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // The core loads its texts into whichever language support is installed, so texts_ goes in
    // before Start and the former one is kept for TearDown.
    previousTexts_ = SetTestLanguageSupport(&texts_);
  }
  void TearDown() override {
    // The order matters: the control leaves the UI manager while the core still runs, the core is
    // destroyed before its module is unloaded, and COM ends last.
    if (core_) {
      if (registered_) core_->GetUIManager()->UnregisterControl(L"inv-1");
      core_->Terminate();
      core_.reset();
    }
    if (module_) FreeLibrary(module_);
    SetTestLanguageSupport(previousTexts_);
    CoFreeUnusedLibraries();
    CoUninitialize();
  }

  // The core started from the folder with the branding and language files given.
  void Start(const std::string& branding, const std::string& language) {
    // Both files must be in place before Initialize, which already loads the default language.
    folder_.Write("XML/DTMInfo.xml", branding);
    folder_.Write("NLS/Language.xml", language);
    module_ = LoadLibraryW(folder_.LibraryText().c_str());
    ASSERT_NE(module_, nullptr);
    core_ = std::make_unique<CDTMCoreImpl>();
    ASSERT_TRUE(core_->Initialize(module_, nullptr));
    ASSERT_EQ(core_->ModuleFolder().wstr(), folder_.FolderText());
    core_->GetUIManager()->RegisterControl(L"Test.Control", L"inv-1", control_.Unknown());
    // Set last, so that TearDown unregisters only a control that was registered; a failed
    // assertion above returns from Start early.
    registered_ = true;
  }
  // What the control received up to a marker notification sent now, without the markers.
  std::vector<ControlUpdate> UpdatesSoFar() {
    // Each call uses a new code, 100001, then 100002, so that the pump cannot stop at the marker
    // of an earlier call.
    const LONG marker = kMarker + ++markers_;
    core_->GetUIManager()->NotifyAll(marker, L"");
    const std::vector<ControlUpdate> all = control_.PumpUntil([marker](const std::vector<ControlUpdate>& u) {
      return !u.empty() && u.back().code == marker;
    });
    std::vector<ControlUpdate> updates;
    // The control keeps all it has received, earlier markers included, so the result is
    // cumulative: a second call returns the first call's updates again.
    for (const ControlUpdate& update : all)
      if (update.code < kMarker) updates.push_back(update);
    return updates;
  }
  std::vector<LoggedEntry> ErrorLines() {
    std::vector<LoggedEntry> lines;
    for (const LoggedEntry& e : log_.Entries())
      if (e.level == 1) lines.push_back(e);
    return lines;
  }

  PrivateRegistry registry_;
  CapturingLogger log_;
  CLanguageSupportImpl texts_;
  CLanguageSupport* previousTexts_ = nullptr;
  ModuleFolder folder_{FIXTURE_MODULE_PATH, false};
  HMODULE module_ = nullptr;
  std::unique_ptr<CDTMCoreImpl> core_;
  NotifiedControl control_;
  bool registered_ = false;
  static constexpr LONG kMarker = 100000;
  LONG markers_ = 0;
};

TEST_F(CoreLanguageTest, StartUpLoadsTheDefaultLanguage) {
  Start(BrandingListing("1033"), LanguageFile("Hello"));
  EXPECT_EQ(texts_.GetLanguageCode().wstr(), L"1033");
  EXPECT_EQ(texts_.GetText(L"GREETING").wstr(), L"Hello");
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(CoreLanguageTest, CurrentLanguageLoadsNothingAndNotifiesNothing) {
  Start(BrandingListing("1033,1031"), LanguageFile("Hello", "Hallo"));
  core_->Callback_SetLanguage(L"1031");
  ASSERT_EQ(texts_.GetText(L"GREETING").wstr(), L"Hallo");
  ASSERT_EQ(UpdatesSoFar().size(), 1u);
  // The German text changes on disk only, so a reload would show as "Servus".
  folder_.Write("NLS/Language.xml", LanguageFile("Hello", "Servus"));
  core_->Callback_SetLanguage(L"1031");
  EXPECT_EQ(texts_.GetText(L"GREETING").wstr(), L"Hallo") << "nothing was loaded";
  // Still the one update of the first change, as the list is cumulative.
  EXPECT_EQ(UpdatesSoFar().size(), 1u) << "no second notification";
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(CoreLanguageTest, ChangeReachesTheRegisteredControl) {
  Start(BrandingListing("1033,1031"), LanguageFile("Hello", "Hallo"));
  // Start-up leaves no update behind, so the one counted below comes from the change.
  ASSERT_TRUE(UpdatesSoFar().empty());
  core_->Callback_SetLanguage(L"1031");
  EXPECT_EQ(texts_.GetLanguageCode().wstr(), L"1031");
  const std::vector<ControlUpdate> updates = UpdatesSoFar();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].code, 1);
  EXPECT_EQ(updates[0].type, VT_BSTR);
  EXPECT_EQ(updates[0].data, L"<DTMInfo languageChanged='1'/>");
}

TEST_F(CoreLanguageTest, UnlistedLanguageChangesNothingWithoutError) {
  // The language file does hold 1031, so only the branding list can turn it down. The second id
  // would match any entry if it were pasted into a quoted XPath comparison; it has to count as
  // plain text.
  Start(BrandingListing("1033"), LanguageFile("Hello", "Hallo"));
  for (const wchar_t* id : {L"1031", L"1031' or '1'='1", L""}) {
    SCOPED_TRACE(id);
    EXPECT_NO_THROW(core_->Callback_SetLanguage(id));
    EXPECT_EQ(texts_.GetLanguageCode().wstr(), L"1033");
    EXPECT_EQ(texts_.GetText(L"GREETING").wstr(), L"Hello");
  }
  EXPECT_TRUE(UpdatesSoFar().empty());
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(CoreLanguageTest, ListedLanguageThatTheFileLacksFallsBackAndStillFails) {
  Start(BrandingListing("1033,1031"), LanguageFile("Hello"));
  // Stays 0 if nothing is thrown, which fails the comparison below.
  WORD code = 0;
  try {
    core_->Callback_SetLanguage(L"1031");
  } catch (const CBaseException& e) {
    code = e.GetErrorCode();
  }
  EXPECT_EQ(code, DTM_E_LANGUAGE_NOT_SUPPORTED);
  // The branding list lets 1031 pass, but the file has no such language: English is in force
  // afterwards, although the call throws, and no control is notified.
  EXPECT_EQ(texts_.GetLanguageCode().wstr(), L"1033");
  EXPECT_EQ(texts_.GetText(L"GREETING").wstr(), L"Hello");
  const std::vector<LoggedEntry> lines = ErrorLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message, L"Language is not supported");
  EXPECT_NE(lines[0].location.find(L"CDTMCoreImpl::Callback_SetLanguage"), std::wstring::npos);
  EXPECT_TRUE(UpdatesSoFar().empty());
}

TEST_F(CoreLanguageTest, WithoutBrandingEveryLanguageIsTried) {
  // This root element holds no language list. Start-up still succeeds, and 1031 is loaded without
  // being listed.
  Start("<not-branding/>", LanguageFile("Hello", "Hallo"));
  core_->Callback_SetLanguage(L"1031");
  EXPECT_EQ(texts_.GetText(L"GREETING").wstr(), L"Hallo");
}

}  // namespace
}  // namespace dtmcore_test
