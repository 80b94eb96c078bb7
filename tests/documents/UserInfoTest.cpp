/*
 * Checks how CUserInfo derives a user level and two rights from the FDT user information document.
 * LoadFromXML replaces the document held, and the three getters answer from it. A load that fails
 * must leave the earlier answers in place, and loading must be possible while other threads read.
 * The schemas sit in a process-wide loader, so the one test that loads them also releases them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "documents/UserInfo.h"
#include "foundation/XMLLoader.h"
#include "tests/foundation/XmlTestSupport.h"
#include "tests/support/CapturingLogger.h"

namespace {

// Puts attributes directly into the root's start tag, so a non-empty value has to begin with a
// space.
std::wstring UserInformation(const std::wstring& attributes, const std::wstring& inner = L"") {
  return L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'" + attributes + L">" + inner + L"</FDT>";
}

class UserInfoTest : public ComThreadTest {
 protected:
  CapturingLogger log;  // the loader's warning that it validates without schemas
  CUserInfo info;
};

struct Answers {
  LONG level;
  bool administrator;
  bool oemService;
};

void ExpectAnswers(CUserInfo& info, const Answers& expected, const std::wstring& what) {
  EXPECT_EQ(info.GetUserLevel(), expected.level) << what;
  EXPECT_EQ(info.IsAdministrator(), expected.administrator) << what;
  EXPECT_EQ(info.IsOEMService(), expected.oemService) << what;
}

TEST_F(UserInfoTest, WithoutDocumentTheLevelIsObserverAndTheFlagsAreRefused) {
  // The level has a harmless default, 0, before the first load, while the two flags throw instead
  // of answering false.
  EXPECT_EQ(info.GetUserLevel(), 0);
  for (auto [flag, location] : {std::pair<bool (CUserInfo::*)(), const wchar_t*>{&CUserInfo::IsAdministrator,
                                                                                 L"CUserInfo::IsAdministrator"},
                                {&CUserInfo::IsOEMService, L"CUserInfo::IsOEMService"}}) {
    CBaseException error = CaughtBaseException([&] { (info.*flag)(); });
    ASSERT_TRUE(error.IsSet());
    EXPECT_EQ(error.GetErrorCode(), DTM_E_NOT_INITIALIZED);
    EXPECT_NE(error.GetLocation().wstr().find(location), std::wstring::npos) << error.GetLocation().wstr();
  }
}

TEST_F(UserInfoTest, ReadsLevelAndRightsWhereverTheyStand) {
  // The levels run from 0 for observer to 3 for planningEngineer; a missing or differently
  // capitalised name gives 0. A right is granted by the value 1, and true or yes do not count.
  struct Case {
    std::wstring xml;
    Answers answers;
  } cases[] = {
      {UserInformation(L" userLevel='observer'"), {0, false, false}},
      {UserInformation(L" userLevel='operator' administrator='1'"), {1, true, false}},
      {UserInformation(L" userLevel='maintenance' oemService='1'"), {2, false, true}},
      {UserInformation(L" userLevel='planningEngineer' administrator='1' oemService='1'"), {3, true, true}},
      {UserInformation(L" userLevel='PlanningEngineer'"), {0, false, false}},
      {UserInformation(L" administrator='true' oemService='yes'"), {0, false, false}},
      {UserInformation(L"", L"<FDTUserInformation userLevel='maintenance' administrator='1' oemService='1'/>"),
       {2, true, true}},
      {UserInformation(L" userLevel='operator' administrator='0'",
                       L"<FDTUserInformation userLevel='maintenance' administrator='1'/>"),
       {1, false, false}},  // the first of each name in document order
  };
  for (const Case& c : cases) {
    // The same object takes one document after the other, so a right from an earlier row must
    // vanish: administrator is true in the second row and false again in the third.
    info.LoadFromXML(c.xml.c_str());
    ExpectAnswers(info, c.answers, c.xml);
  }
}

// A refused document leaves the answers of the document held before.
TEST_F(UserInfoTest, RefusedDocumentKeepsThePreviousOne) {
  info.LoadFromXML(UserInformation(L" userLevel='maintenance' administrator='1' oemService='1'").c_str());
  // In turn: a foreign namespace, no namespace, a start tag that is never closed, and an empty
  // string. Those that name a level say observer, so a value taken over by mistake would show as 0
  // instead of 2.
  const wchar_t* refused[] = {
      L"<FDT xmlns='x-schema:DTMParameterSchema.xml' userLevel='observer' administrator='0'/>",
      L"<FDT userLevel='observer'/>",
      L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml' userLevel='observer'",
      L"",
  };
  for (const wchar_t* xml : refused) {
    CBaseException error = CaughtBaseException([&] { info.LoadFromXML(xml); });
    ASSERT_TRUE(error.IsSet()) << std::wstring(xml);
    EXPECT_EQ(error.GetErrorCode(), DTM_E_INVALID_XML) << std::wstring(xml);
    EXPECT_NE(error.GetLocation().wstr().find(L"CUserInfo::LoadFromXML"), std::wstring::npos) << error.GetLocation().wstr();
    ExpectAnswers(info, {2, true, true}, xml);
  }
}

// With the frame's schemas in the process-wide loader the document is validated: text in the
// element-only FDT element is refused.
TEST_F(UserInfoTest, ValidatesAgainstTheFrameSchemas) {
  CXMLLoader* loader = GetXMLLoader();
  std::filesystem::path schemas = std::filesystem::path(PROJECT_SOURCE_ROOT) / "data" / "FDTSchemas" / "1.2";
  ASSERT_TRUE(loader->LoadSchemasFromFolder(schemas.wstring().c_str(), true));
  // The destructor empties the shared loader on leaving the test, even through an exception, so
  // that later tests do not validate against these schemas.
  struct ReleaseCache {
    CXMLLoader* loader;
    ~ReleaseCache() { loader->ReleaseSchemaCache(); }
  } release{loader};

  info.LoadFromXML(UserInformation(L"", L"<FDTUserInformation userLevel='operator'/>").c_str());
  EXPECT_EQ(info.GetUserLevel(), 1);
  std::wstring withText = UserInformation(L" userLevel='maintenance'", L"text");
  EXPECT_THROW(info.LoadFromXML(withText.c_str()), CBaseException);
  // The refused document says maintenance, which would be 2; the level is still that of the
  // operator document.
  EXPECT_EQ(info.GetUserLevel(), 1);
}

// The frame's configuration call may load a document while other threads ask.
TEST_F(UserInfoTest, LoadsWhileOtherThreadsAsk) {
  // A document has to be present before the readers start: without one IsAdministrator throws, and
  // an exception that leaves a thread function ends the process.
  info.LoadFromXML(UserInformation(L" userLevel='operator' administrator='1'").c_str());
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i)
    readers.emplace_back([&] {
      // COM is initialised per thread, so each reader has to do it before it touches the document.
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      while (!done) {
        LONG level = info.GetUserLevel();
        // The writer alternates between operator (1) and maintenance (2), both with
        // administrator='1'. Another level or a lost right would mean that a reader saw a state
        // between two documents.
        if (level != 1 && level != 2) ++wrong;
        if (!info.IsAdministrator()) ++wrong;
      }
      CoUninitialize();
    });
  for (int i = 0; i < 50; ++i)
    info.LoadFromXML(UserInformation(i % 2 ? L" userLevel='operator' administrator='1'"
                                           : L" userLevel='maintenance' administrator='1'")
                         .c_str());
  // Must come before the joins, since the readers loop until they see it.
  done = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
