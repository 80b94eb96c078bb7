// The start-up of a DTM object from its module folder: the log it configures, the language it
// reports to the frame. Each case loads its own copy of the library, whose logger is configured
// at most once.
#include "DtmLibraryRig.h"

namespace dtmcore_test {
namespace {

using StartUpTest = DtmLibraryTest;

TEST_F(StartUpTest, LogPathWithQuoteAndAmpersandStillConfiguresTheLogger) {
  // The attribute is delimited by apostrophes, so the apostrophe and the ampersand in the path
  // must be written as entities; once parsed the path reads C:\Users\o'neil & co\dtm.log.
  folder_->Write("XML/DTMSettings.xml",
                 Settings("<add key='Logger' LogLevel='5' LogFilename='C:\\Users\\o&apos;neil &amp; co\\dtm.log' Truncate='1'/>"));
  Register();
  ASSERT_EQ(AddDtm(L"PV-1", frame::LifeCycleStep::Environment), S_OK);
  EXPECT_NE(Log().find("CDTMBase::_Environment ("), std::string::npos) << "the log file is written";
  EXPECT_EQ(std::distance(fs::directory_iterator(appData_.LogFolder()), fs::directory_iterator()), 1)
      << "nothing outside the log folder's one file";
}

TEST_F(StartUpTest, WithoutSettingsTheLogFolderIsCreatedAndNothingIsLogged) {
  folder_->Remove("XML/DTMSettings.xml");
  Register();
  ASSERT_EQ(AddDtm(L"PV-1", frame::LifeCycleStep::Environment), S_OK);
  ASSERT_TRUE(fs::is_directory(appData_.LogFolder()));
  EXPECT_TRUE(fs::is_empty(appData_.LogFolder()));
}

TEST_F(StartUpTest, ASecondDtmDoesNotConfigureTheLoggerAgain) {
  Register();
  ASSERT_EQ(AddDtm(L"PV-1", frame::LifeCycleStep::Environment), S_OK);
  const std::string first = Log();
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(AddDtm(L"PV-2", frame::LifeCycleStep::Environment), S_OK);
  const std::string both = Log();
  // The first DTM's text must still be the exact beginning of the log. The size check after it
  // shows that the second DTM did write, so the prefix is not compared with an unchanged file.
  EXPECT_EQ(both.compare(0, first.size(), first), 0) << "the file was not truncated by a second configuration";
  EXPECT_GT(both.size(), first.size());
}

TEST_F(StartUpTest, ListedLanguageThatTheLanguageFileLacksIsReportedToTheFrame) {
  std::string branding = ReadFile(ShippedData() / "XML/DTMInfo.xml");
  const std::string listed = "<fdt:LanguageId languageId=\"1033\"/>";
  // The assertion below guards the insertion: npos plus the length of the searched text would wrap
  // to a small, wrong offset.
  const size_t at = branding.find(listed);
  ASSERT_NE(at, std::string::npos);
  branding.insert(at + listed.size(), "<fdt:LanguageId languageId=\"1031\"/>");
  folder_->Write("XML/DTMInfo.xml", branding);
  Register();
  ASSERT_EQ(AddDtm(L"PV-1", frame::LifeCycleStep::Environment), S_OK);
  // The message must be absent before the call, otherwise finding it afterwards would not show
  // that SetLanguage wrote it.
  ASSERT_EQ(Log().find("Language is not supported"), std::string::npos);
  // Preset to the opposite of the expected answer, so the check passes only if the call really
  // writes VARIANT_FALSE.
  VARIANT_BOOL result = VARIANT_TRUE;
  EXPECT_EQ(OnFrame<IDtm>(L"PV-1", [&](IDtm* dtm) { return dtm->SetLanguage(1031, &result); }), S_OK);
  EXPECT_EQ(result, VARIANT_FALSE);
  EXPECT_NE(Log().find("Language is not supported"), std::string::npos);
  result = VARIANT_TRUE;
  EXPECT_EQ(OnFrame<IDtm>(L"PV-1", [&](IDtm* dtm) { return dtm->SetLanguage(1036, &result); }), S_OK);
  EXPECT_EQ(result, VARIANT_TRUE) << "an unlisted language is no failure";
}

}  // namespace
}  // namespace dtmcore_test
