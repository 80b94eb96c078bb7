// The stand-in frame's project: DTMs created through COM on the frame thread, their data sets
// saved into project streams and loaded again, the frame's data-set lock, other parties' locks
// and changes, and the schema folder the frame names.
#include <filesystem>
#include <thread>

#include "FrameTestSupport.h"
#include "platform/win32/Threads.h"

namespace {

using frame::Answer;
using frame::SchemaSet;

TEST_F(FrameTest, CreatesTheDtmThroughComAndIntroducesItOnTheFrameThread) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  ASSERT_NE(dtm, nullptr);
  // The order is what CTestDtm's states demand: the persistence InitNew leads to NewCreated,
  // Environment to NewEnabled, IDtm::InitNew to Running and Config to Configured.
  // PrivateDialogEnabled is refused before Configured, so it has to follow Config.
  const std::vector<std::wstring> order = {L"IPersistStreamInit::InitNew", L"Environment", L"IDtm::InitNew",
                                           L"Config", L"SetLanguage", L"PrivateDialogEnabled"};
  EXPECT_EQ(dtm->Calls(), order);
  // The DTM notes a call before deciding whether to refuse it, so the list above would look the
  // same after a refusal. The state shows that the calls up to Config were accepted.
  EXPECT_EQ(dtm->state, CTestDtm::State::Configured);
  EXPECT_EQ(frame_->Stage(L"Positioner_1"), frame::DtmStage::Configured);
  EXPECT_EQ(dtm->systemTag, L"Positioner_1");
  // Without this the thread comparisons below would prove nothing, as a call made directly from
  // the test's thread would pass them too.
  EXPECT_NE(frame_->FrameThreadId(), GetCurrentThreadId());
  for (const std::wstring& call : order) EXPECT_EQ(dtm->ThreadOf(call), frame_->FrameThreadId());
  // The frame's arguments: the device type the DTM's information offers, a planning engineer,
  // its language, dialogs of the DTM's own allowed.
  EXPECT_NE(dtm->deviceType.find(L"DtmDeviceType"), std::wstring::npos) << dtm->deviceType;
  // The name must still be escaped here. With a bare < in the attribute the document handed to
  // IDtm::InitNew would no longer be well-formed XML.
  EXPECT_NE(dtm->deviceType.find(L"TV-100 &lt;Rev1&gt;"), std::wstring::npos) << dtm->deviceType;
  EXPECT_NE(dtm->userInformation.find(L"userLevel='planningEngineer'"), std::wstring::npos) << dtm->userInformation;
  EXPECT_EQ(dtm->language, 1033);
  EXPECT_EQ(dtm->privateDialogs, VARIANT_TRUE);
  EXPECT_TRUE(frame_->Faults().empty());
  // The container it got is the one the frame keeps for it, and its schema path call was recorded.
  EXPECT_EQ(static_cast<IFdtContainer*>(dtm->container), static_cast<IFdtContainer*>(frame_->ContainerOf(L"Positioner_1")));
  auto asked = frame_->Calls(L"IFdtContainer::GetXmlSchemaPath");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].node, L"Positioner_1");
  EXPECT_EQ(asked[0].threadId, frame_->FrameThreadId());
}

TEST_F(FrameTest, LaterConfigCallsSendTheUserInformationSetMeanwhile) {
  frame::DtmStart start;
  // Stopping here leaves the DTM in Running, the one state in which it accepts Config, so the test
  // can change the user information before that step runs.
  start.last = frame::LifeCycleStep::InitNew;
  CTestDtm* dtm = AddDtm(L"Positioner_1", start);
  ASSERT_NE(dtm, nullptr);
  const std::wstring maintenance =
      L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><FDTUserInformation userLevel='maintenance'/></FDT>";
  frame_->SetUserInformation(maintenance);
  EXPECT_EQ(frame_->RunStep(L"Positioner_1", frame::LifeCycleStep::Config), S_OK);
  EXPECT_EQ(dtm->userInformation, maintenance);
  // Empty: the frame's planning engineer again.
  frame_->SetUserInformation(L"");
  // This DTM gets its Config during creation, which is what fills the userInformation checked
  // below.
  start.last = frame::LifeCycleStep::Config;
  dtm = AddDtm(L"Positioner_2", start);
  ASSERT_NE(dtm, nullptr);
  EXPECT_NE(dtm->userInformation.find(L"userLevel='planningEngineer'"), std::wstring::npos) << dtm->userInformation;
}

TEST_F(FrameTest, RefusesASecondDtmUnderTheSameTagAndAClassThatIsNotThere) {
  AddDtm(L"Positioner_1");
  EXPECT_EQ(frame_->CreateDtm(CLSID_TestDtm, L"Positioner_1"), E_INVALIDARG);
  EXPECT_EQ(frame_->CreateDtm(MakeGuid("00000000-1111-2222-3333-444444444444"), L"Other"), REGDB_E_CLASSNOTREG);
  // Neither refused creation may leave a tag behind in the project.
  EXPECT_EQ(frame_->SystemTags(), std::vector<std::wstring>{L"Positioner_1"});
  // By ProgID, as a frame finds a DTM in its catalogue.
  EXPECT_EQ(frame_->CreateDtm(std::wstring(L"Test.Dtm"), L"Positioner_2"), S_OK);
  EXPECT_EQ(CTestDtm::Latest()->systemTag, L"Positioner_2");
  EXPECT_TRUE(FAILED(frame_->CreateDtm(std::wstring(L"No.Such.Dtm"), L"Positioner_3")));
}

TEST_F(FrameTest, SaveRequestSavesTheDataSetIntoTheProjectStreamAndAReopenedProjectLoadsIt) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  dtm->data = L"offline values";
  EXPECT_FALSE(frame_->HasProjectStream(L"Positioner_1"));

  VARIANT_BOOL accepted = VARIANT_FALSE;
  // The container pointer is valid on the frame thread, so the request is made there. An ASSERT
  // inside the lambda leaves just the lambda; the checks after it still run.
  frame_->RunOnFrameThread([&] { ASSERT_EQ(dtm->container->SaveRequest(_bstr_t(L"Positioner_1"), &accepted), S_OK); });
  EXPECT_EQ(accepted, VARIANT_TRUE);
  EXPECT_EQ(dtm->ThreadOf(L"Save"), frame_->FrameThreadId());
  ASSERT_TRUE(frame_->HasProjectStream(L"Positioner_1"));
  // Save writes a ULONG count and then the characters without a terminator. With four-byte ULONG
  // and wchar_t, the 14 characters of "offline values" give 4 + 14 * 4 = 60 bytes.
  EXPECT_EQ(frame_->ProjectStream(L"Positioner_1").size(), sizeof(ULONG) + dtm->data.size() * sizeof(wchar_t));

  VARIANT_BOOL prepared = VARIANT_FALSE;
  ASSERT_EQ(frame_->ReleaseDtm(L"Positioner_1", &prepared), S_OK);
  EXPECT_EQ(prepared, VARIANT_TRUE);
  EXPECT_FALSE(frame_->Dtm(L"Positioner_1"));

  ASSERT_EQ(frame_->ReopenProject(), S_OK);
  CTestDtm* reopened = CTestDtm::Latest();
  // The list in CTestDtm::Instances() keeps the released DTM alive, so its address can't have been
  // reused and different pointers mean a new instance.
  ASSERT_NE(reopened, dtm);
  // Load takes the place of both InitNew calls. It leaves the DTM in ExistingCreated, from which
  // Environment goes straight to Running; IDtm::InitNew would be refused there, since it needs
  // NewEnabled.
  EXPECT_EQ(reopened->Calls(),
            (std::vector<std::wstring>{L"Load", L"Environment", L"Config", L"SetLanguage", L"PrivateDialogEnabled"}));
  EXPECT_EQ(reopened->data, L"offline values");
  EXPECT_EQ(reopened->systemTag, L"Positioner_1");
  EXPECT_EQ(reopened->ThreadOf(L"Load"), frame_->FrameThreadId());
}

TEST_F(FrameTest, ADtmThatFinishesItsReleaseLaterDoesSoOnTheFrameThreadsLoop) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  // PrepareToRelease now posts a message to the DTM's hidden window and returns.
  // OnPreparedToRelease follows when that message is dispatched.
  dtm->releasesLater = true;
  CComPtr<IDtm> keep = dtm;  // to look at it afterwards
  ASSERT_EQ(frame_->ReleaseDtm(L"Positioner_1"), S_OK);
  // The frame learns it only once its loop has served the DTM's window.
  EXPECT_TRUE(frame_->WaitForCalls(L"IDtmEvents::OnPreparedToRelease", 1, INFINITE));
  EXPECT_TRUE(frame_->PreparedToRelease(L"Positioner_1"));
  EXPECT_EQ(frame_->Calls(L"IDtmEvents::OnPreparedToRelease")[0].threadId, frame_->FrameThreadId());
  // The window procedure notes "Released" before it tells the frame, so the entry is certain to
  // exist once the wait above has ended.
  EXPECT_EQ(dtm->ThreadOf(L"Released"), frame_->FrameThreadId());
}

TEST_F(FrameTest, ClosingTheFrameReleasesItsDtmsAndLetsThemFinish) {
  CTestDtm* later = AddDtm(L"Positioner_1");
  later->releasesLater = true;
  CTestDtm* plain = AddDtm(L"Positioner_2");
  // These references let the test read both DTMs after the frame has gone.
  CComPtr<IDtm> keepLater = later;
  CComPtr<IDtm> keepPlain = plain;
  frame_.reset();
  // A DTM that finishes at once tells the frame from inside PrepareToRelease and notes nothing
  // more. "Released" is noted by the window procedure alone.
  EXPECT_EQ(plain->Calls().back(), L"PrepareToRelease");
  EXPECT_EQ(later->Calls().back(), L"Released") << "its window was served before the thread ended";
  EXPECT_EQ(later->container, nullptr);
}

TEST_F(FrameTest, SaveRequestAnswersWhetherTheDataSetWasSaved) {
  struct Case {
    const char* what;
    // Without a value the frame gives its own answer.
    std::optional<Answer> script;
    bool saves;
    // What the DTM's Save returns. On a failure it returns before writing, and the request is
    // still expected to succeed with VARIANT_FALSE as its answer.
    HRESULT dtmSave;
    HRESULT hr;
    VARIANT_BOOL answer;
    bool stream;
  } const cases[] = {
      {"frame saves", std::nullopt, true, S_OK, S_OK, VARIANT_TRUE, true},
      {"DTM's save fails", std::nullopt, true, E_FAIL, S_OK, VARIANT_FALSE, false},
      {"frame refuses", Answer::Bool(VARIANT_FALSE), true, S_OK, S_OK, VARIANT_FALSE, false},
      {"frame fails", Answer::Fails(E_FAIL), true, S_OK, E_FAIL, VARIANT_FALSE, false},
      {"frame accepts without saving", std::nullopt, false, S_OK, S_OK, VARIANT_TRUE, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A tag of its own for each case, so that a stream saved by an earlier case can't be taken for
    // this one's.
    std::wstring tag = L"Dtm_" + std::to_wstring(n++);
    CTestDtm* dtm = AddDtm(tag);
    dtm->saveResult = c.dtmSave;
    // An answer set for the previous case would otherwise decide this one: "frame accepts without
    // saving" comes right after a scripted E_FAIL.
    frame_->ClearAnswers();
    if (c.script) frame_->SetAnswer(L"IFdtContainer::SaveRequest", *c.script);
    frame_->SetSavesOnRequest(c.saves);
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the check fails if the frame leaves
    // the answer unwritten, even where the call itself fails.
    VARIANT_BOOL answer = 7;
    HRESULT hr = E_UNEXPECTED;
    frame_->RunOnFrameThread([&] { hr = dtm->container->SaveRequest(_bstr_t(tag.c_str()), &answer); });
    EXPECT_EQ(hr, c.hr) << c.what;
    EXPECT_EQ(answer, c.answer) << c.what;
    EXPECT_EQ(frame_->HasProjectStream(tag), c.stream) << c.what;
  }
}

TEST_F(FrameTest, LendsTheDataSetLockToTheDtmUnlessAnotherPartyHoldsIt) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  auto lock = [&] {
    VARIANT_BOOL r = 7;
    frame_->RunOnFrameThread([&] { dtm->container->LockDataSet(_bstr_t(L"Positioner_1"), &r); });
    return r;
  };
  auto unlock = [&] {
    VARIANT_BOOL r = 7;
    frame_->RunOnFrameThread([&] { dtm->container->UnlockDataSet(_bstr_t(L"Positioner_1"), &r); });
    return r;
  };
  EXPECT_EQ(unlock(), VARIANT_FALSE) << "nothing to unlock";
  EXPECT_EQ(lock(), VARIANT_TRUE);
  EXPECT_TRUE(frame_->IsLockedByDtm(L"Positioner_1"));
  EXPECT_EQ(unlock(), VARIANT_TRUE);
  EXPECT_FALSE(frame_->IsLockedByDtm(L"Positioner_1"));

  ASSERT_EQ(frame_->LockByOtherParty(L"Positioner_1", L"Maintenance"), S_OK);
  EXPECT_EQ(dtm->Calls().back(), L"OnLockDataSet(Positioner_1,Maintenance)");
  // ThreadOf compares the beginning of the noted text, so the name is enough without the arguments
  // in brackets.
  EXPECT_EQ(dtm->ThreadOf(L"OnLockDataSet"), frame_->FrameThreadId());
  EXPECT_EQ(lock(), VARIANT_FALSE);

  // The DTM answers VARIANT_FALSE by default. Changing it shows that the value returned below
  // comes from the DTM.
  dtm->unlockAnswer = VARIANT_TRUE;
  VARIANT_BOOL answer = VARIANT_FALSE;
  ASSERT_EQ(frame_->UnlockByOtherParty(L"Positioner_1", L"Maintenance", &answer), S_OK);
  EXPECT_EQ(answer, VARIANT_TRUE) << "the DTM's answer";
  EXPECT_EQ(dtm->Calls().back(), L"OnUnlockDataSet(Positioner_1,Maintenance)");
  // The other party's lock is gone. This call also leaves the DTM holding the lock that the
  // scripted refusal below needs.
  EXPECT_EQ(lock(), VARIANT_TRUE);

  // A script decides against the frame's own answer.
  frame_->QueueAnswer(L"IFdtContainer::UnlockDataSet", Answer::Bool(VARIANT_FALSE));
  EXPECT_EQ(unlock(), VARIANT_FALSE);
  EXPECT_TRUE(frame_->IsLockedByDtm(L"Positioner_1")) << "a refused unlock keeps the lock";
  // The queued answer served one call; this unlock gets the frame's own answer again.
  EXPECT_EQ(unlock(), VARIANT_TRUE);
}

TEST_F(FrameTest, TellsTheDtmOfChangesByOtherParties) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  ASSERT_EQ(frame_->ParametersChangedByOtherParty(L"Positioner_1", L"<FDT/>"), S_OK);
  EXPECT_EQ(dtm->Calls().back(), L"OnParameterChanged(Positioner_1,<FDT/>)");
  ASSERT_EQ(frame_->ChildParametersChanged(L"Positioner_1", L"Positioner_1.1"), S_OK);
  // This event carries the child's tag and no second text, so nothing follows a comma.
  EXPECT_EQ(dtm->Calls().back(), L"OnChildParameterChanged(Positioner_1.1)");
  EXPECT_EQ(dtm->ThreadOf(L"OnChildParameterChanged"), frame_->FrameThreadId());
  EXPECT_EQ(frame_->LockByOtherParty(L"Unknown", L"x"), E_INVALIDARG);
}

TEST_F(FrameTest, NamesTheSchemaFolderOfItsFdtVersion) {
  struct Case {
    SchemaSet set;
    const wchar_t* folderEnd;  // null: no folder
  } const cases[] = {
      {SchemaSet::Fdt12, L"/data/FDTSchemas/1.2"},
      {SchemaSet::Fdt121, L"/data/FDTSchemas/1.2.1"},
      {SchemaSet::None, nullptr},
  };
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  for (const Case& c : cases) {
    frame_->SetSchemaSet(c.set);
    // A non-null start value shows that the frame writes the result even when it has no folder to
    // name. A null start would hide an untouched argument in the SchemaSet::None case.
    BSTR path = reinterpret_cast<BSTR>(1);
    frame_->RunOnFrameThread([&] { ASSERT_EQ(dtm->container->GetXmlSchemaPath(&path), S_OK); });
    std::wstring text = Take(path);
    if (!c.folderEnd) {
      EXPECT_EQ(text, L"");
      continue;
    }
    // Guards the subtraction below: for a shorter text it would wrap around to a huge position and
    // substr would throw.
    ASSERT_GE(text.size(), wcslen(c.folderEnd));
    // Just the end is compared, as the path in front of /data depends on where the tests run. A
    // folder ending in 1.2.1 doesn't pass for 1.2.
    EXPECT_EQ(text.substr(text.size() - wcslen(c.folderEnd)), c.folderEnd);
    // A folder the DTM can load its schemas from, with the HART protocol's folder inside.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(text) / "DTMParameterSchema.xml"));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(text) / "036D1498-387B-11D4-86E1-00E0987270B9"));
  }
  // The loop ended with SchemaSet::None, so a text returned now can come from the script alone.
  frame_->SetAnswer(L"IFdtContainer::GetXmlSchemaPath", Answer::Text(L"/elsewhere"));
  BSTR path = nullptr;
  frame_->RunOnFrameThread([&] { dtm->container->GetXmlSchemaPath(&path); });
  EXPECT_EQ(Take(path), L"/elsewhere");
}

// Supplies the schema set through the frame's settings instead of a later SetSchemaSet. The DTM
// asks for its path once, during Environment, so a change after AddDtm would not reach its
// schemaPath.
class FrameOfVersion12 : public FrameTest {
  frame::FrameSettings Settings() override {
    frame::FrameSettings settings;
    settings.schemas = SchemaSet::Fdt12;
    return settings;
  }
};

TEST_F(FrameOfVersion12, GivesTheDtmTheFolderOfItsSettingsAtEnvironment) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  EXPECT_EQ(dtm->schemaPath, frame_->SchemaFolder());
  // The last four characters tell the versions apart: the 1.2.1 folder would give ".2.1".
  EXPECT_EQ(dtm->schemaPath.substr(dtm->schemaPath.size() - 4), L"/1.2");
}

}  // namespace
