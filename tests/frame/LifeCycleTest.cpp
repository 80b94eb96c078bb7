// The DTM's life cycle as the stand-in frame runs it: the frame's order of calls for a new and a
// reopened DTM, a refusal that ends the sequence, each step on its own, the communication given
// and taken back, and the close of a project with its saves, releases and refusals.
#include <algorithm>
#include <future>

#include "FrameTestSupport.h"
#include "platform/win32/VirtualClock.h"

namespace {

using frame::DtmStage;
using frame::LifeCycleStep;
using Steps = std::vector<LifeCycleStep>;

// Drives test DTMs through the frame's calls and compares three records of each run: the steps in
// the frame's report, the calls the DTM noted, and the stage the frame holds for it. Tests steer a
// DTM by scripting its answer to a named call, either directly or through the Prepare hook, which
// acts before the frame's first call. Work on the frame thread is awaited in real time, except in
// the time-out test, which moves a virtual clock. The list here is the order for a new DTM, and
// the single-step test relies on its length and sequence.
const Steps kNewDtm = {LifeCycleStep::PersistInitNew, LifeCycleStep::Environment, LifeCycleStep::InitNew,
                       LifeCycleStep::Config,         LifeCycleStep::SetLanguage, LifeCycleStep::PrivateDialogEnabled};

std::string Name(LifeCycleStep step) {
  const std::wstring name = frame::LifeCycleStepName(step);
  return std::string(name.begin(), name.end());
}

class LifeCycle : public FrameTest {
 protected:
  // A test DTM below a communication node of the frame.
  CTestDtm* AddDtmBelowNode(const std::wstring& tag, const std::wstring& node = L"Modem") {
    // A second DTM below the same node reuses the existing channel, which is how two DTMs come to
    // compete for one.
    if (!frame_->Channel(node)) {
      EXPECT_EQ(frame_->AddCommunicationNode(node), S_OK);
    }
    frame::DtmStart start;
    start.parent = node;
    return AddDtm(tag, start);
  }
  // The DTM's communication, on the frame thread: a connect, waited for until the DTM is online.
  void GoOnline(CTestDtm* dtm) {
    // Starts as FALSE and is checked again outside the lambda, because an ASSERT failing inside it
    // leaves only the lambda and not this method.
    VARIANT_BOOL accepted = VARIANT_FALSE;
    frame_->RunOnFrameThread([&] { ASSERT_EQ(dtm->Connect(&accepted), S_OK); });
    ASSERT_EQ(accepted, VARIANT_TRUE);
    // An accepted connect means only that the request was taken. The state becomes Online later,
    // so returning earlier would let a transaction run too soon.
    ASSERT_TRUE(WaitUntil([&] { return dtm->state == CTestDtm::State::Online; }));
  }
  // Real-time wait for something the frame thread does.
  static bool WaitUntil(const std::function<bool()>& done) { return harttest::RecordingSink::Until(done); }
};

TEST_F(LifeCycle, AReopenedDtmEndsConfiguredAndAcceptsSaveAndSetCommunication) {
  CTestDtm* dtm = AddDtmBelowNode(L"Positioner_1");
  dtm->SetData(L"configured offline");
  ASSERT_EQ(frame_->ReleaseDtm(L"Positioner_1"), S_OK);
  ASSERT_EQ(frame_->ReopenDtm(L"Positioner_1"), S_OK);
  // Reopening creates another DTM object, so the pointer has to be fetched again before state or
  // data are read.
  CTestDtm* reopened = CTestDtm::Latest();
  ASSERT_NE(reopened, dtm);
  // Five steps instead of the six for a new DTM: PersistLoad replaces PersistInitNew, and InitNew
  // is left out.
  EXPECT_EQ(frame_->LifeCycle(L"Positioner_1").Steps(),
            (Steps{LifeCycleStep::PersistLoad, LifeCycleStep::Environment, LifeCycleStep::Config, LifeCycleStep::SetLanguage,
                   LifeCycleStep::PrivateDialogEnabled}));
  EXPECT_EQ(reopened->state, CTestDtm::State::Configured);
  EXPECT_EQ(frame_->Stage(L"Positioner_1"), DtmStage::Configured);
  // The text was set on the first object, so it can only have come back through what the release
  // saved and PersistLoad read.
  EXPECT_EQ(reopened->data, L"configured offline");
  EXPECT_TRUE(reopened->deviceType.empty()) << "a loaded DTM gets no IDtm::InitNew";

  reopened->SetData(L"changed");
  EXPECT_EQ(frame_->SaveDtm(L"Positioner_1"), S_OK);
  VARIANT_BOOL accepted = VARIANT_FALSE;
  EXPECT_EQ(frame_->RunStep(L"Positioner_1", LifeCycleStep::SetCommunication, &accepted), S_OK);
  EXPECT_EQ(accepted, VARIANT_TRUE);
  EXPECT_EQ(reopened->state, CTestDtm::State::CommunicationSet);
  EXPECT_EQ(frame_->ChannelHolder(L"Modem"), L"Positioner_1");
}

TEST_F(LifeCycle, AStepTheDtmRefusesEndsTheSequence) {
  struct Case {
    // Also the key into the DTM's scripted answers, so it must match the noted name exactly. Both
    // InitNew calls carry their interface name to tell them apart.
    const wchar_t* call;  // as the test DTM notes it
    LifeCycleStep step;
    HRESULT hr;
    VARIANT_BOOL result;
    // A failed HRESULT is passed on unchanged, while S_OK with a FALSE result becomes S_FALSE.
    HRESULT created;      // what CreateDtm answers
    DtmStage stage;       // where the DTM stays
  };
  // The stage is the one the previous successful step led to: a refused Environment leaves
  // NewCreated, which PersistInitNew had reached. The last two rows share Configured because
  // SetLanguage does not move the stage.
  const Case cases[] = {
      {L"IPersistStreamInit::InitNew", LifeCycleStep::PersistInitNew, E_FAIL, VARIANT_FALSE, E_FAIL, DtmStage::Up},
      {L"Environment", LifeCycleStep::Environment, S_OK, VARIANT_FALSE, S_FALSE, DtmStage::NewCreated},
      {L"IDtm::InitNew", LifeCycleStep::InitNew, S_OK, VARIANT_FALSE, S_FALSE, DtmStage::NewEnabled},
      {L"Config", LifeCycleStep::Config, S_OK, VARIANT_FALSE, S_FALSE, DtmStage::Running},
      {L"SetLanguage", LifeCycleStep::SetLanguage, S_OK, VARIANT_FALSE, S_FALSE, DtmStage::Configured},
      {L"PrivateDialogEnabled", LifeCycleStep::PrivateDialogEnabled, E_UNEXPECTED, VARIANT_FALSE, E_UNEXPECTED,
       DtmStage::Configured},
  };
  // Each DTM answers one call as the case says.
  const Case* current = nullptr;
  // Captures the pointer by reference, so one hook serves all cases. The loop must set current
  // before CreateDtm, since the hook dereferences it for the new DTM.
  CTestDtm::Prepare() = [&](CTestDtm& dtm) { dtm.scripted[current->call] = {current->hr, current->result}; };
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.step));
    current = &c;
    const std::wstring tag = std::wstring(L"Dtm_") + c.call;
    EXPECT_EQ(frame_->CreateDtm(CLSID_TestDtm, tag), c.created);
    const frame::LifeCycleReport report = frame_->LifeCycle(tag);
    ASSERT_NE(report.Refused(), nullptr);
    EXPECT_EQ(report.Refused()->step, c.step);
    EXPECT_EQ(report.steps.back().step, c.step) << "nothing after the refused step";
    EXPECT_EQ(report.Refused()->hr, c.hr);
    const std::vector<std::wstring> calls = CTestDtm::Latest()->Calls();
    EXPECT_EQ(calls.back(), c.call);
    // Each step is one call, the refused one included. Refusing Config, for example, gives four
    // steps and four calls.
    EXPECT_EQ(calls.size(), report.steps.size());
    EXPECT_EQ(frame_->Stage(tag), c.stage);
    EXPECT_TRUE(frame_->Dtm(tag)) << "the DTM stays in the project";
  }
}

TEST_F(LifeCycle, EachStepRunsOnItsOwnInTheStagesTheFrameMakesItIn) {
  frame::DtmStart start;
  // With no last step set, the DTM is created and no life cycle call follows, so the test can make
  // each one itself.
  start.last.reset();
  CTestDtm* dtm = AddDtm(L"Positioner_1", start);
  EXPECT_TRUE(dtm->Calls().empty()) << "only created";
  EXPECT_EQ(frame_->Stage(L"Positioner_1"), DtmStage::Up);
  // Out of the frame's order nothing is sent.
  for (LifeCycleStep early : {LifeCycleStep::Environment, LifeCycleStep::Config, LifeCycleStep::PrepareToRelease}) {
    SCOPED_TRACE(Name(early));
    EXPECT_EQ(frame_->RunStep(L"Positioner_1", early), frame::kCallOutOfOrder);
  }
  // Shows that the frame turned down the early steps itself, without passing them to the DTM.
  EXPECT_TRUE(dtm->Calls().empty());
  // Entry i is the stage after step i of kNewDtm, so the two lists must keep the same length and
  // order. Config reaches Configured, and the two steps after it stay there.
  const DtmStage after[] = {DtmStage::NewCreated, DtmStage::NewEnabled, DtmStage::Running,
                            DtmStage::Configured, DtmStage::Configured, DtmStage::Configured};
  for (size_t i = 0; i < kNewDtm.size(); ++i) {
    SCOPED_TRACE(Name(kNewDtm[i]));
    VARIANT_BOOL result = VARIANT_FALSE;
    EXPECT_EQ(frame_->RunStep(L"Positioner_1", kNewDtm[i], &result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    EXPECT_EQ(frame_->Stage(L"Positioner_1"), after[i]);
  }
  EXPECT_EQ(dtm->state, CTestDtm::State::Configured);
  // InitNew succeeded earlier in this test, but the DTM is now past the stage it belongs to, so it
  // cannot be repeated.
  EXPECT_EQ(frame_->RunStep(L"Positioner_1", LifeCycleStep::InitNew), frame::kCallOutOfOrder);
  EXPECT_EQ(frame_->RunStep(L"Positioner_1", LifeCycleStep::SetCommunication), frame::kNoChannel) << "no parent node";
  // Still six calls: neither the repeated InitNew nor the step without a channel reached the DTM.
  EXPECT_EQ(dtm->Calls().size(), kNewDtm.size());
}

TEST_F(LifeCycle, TheChannelIsGivenTakenBackAfterTheLateSignalAndNotGivenToASecondDtm) {
  CTestDtm* dtm = AddDtmBelowNode(L"Positioner_1");
  CTestDtm* other = AddDtmBelowNode(L"Positioner_2");
  ASSERT_EQ(frame_->RunStep(L"Positioner_1", LifeCycleStep::SetCommunication), S_OK);
  // A channel has one holder at a time. The second DTM is turned away and stays Configured, so it
  // can try again once the channel is free.
  EXPECT_EQ(frame_->RunStep(L"Positioner_2", LifeCycleStep::SetCommunication), frame::kChannelInUse);
  EXPECT_EQ(other->state, CTestDtm::State::Configured);
  // Both sides are cast to the same interface, so the comparison is between like pointers.
  EXPECT_EQ(static_cast<IFdtCommunication*>(dtm->channel), static_cast<IFdtCommunication*>(frame_->Channel(L"Modem")));

  GoOnline(dtm);
  VARIANT_BOOL accepted = VARIANT_FALSE;
  std::wstring invokeId;
  frame_->RunOnFrameThread([&] { dtm->Transaction(L"3", &accepted, &invokeId); });
  ASSERT_EQ(accepted, VARIANT_TRUE);
  // The connect answer is the first call in the sink and the transaction's answer the second,
  // hence two here and index 1 below.
  ASSERT_TRUE(WaitUntil([&] { return dtm->sink->Count() >= 2; }));
  EXPECT_EQ(dtm->sink->Calls()[1].invokeId, invokeId);

  // Online, the DTM disconnects first and signals once the disconnect answer has come.
  ASSERT_EQ(frame_->ReleaseCommunication(L"Positioner_1"), S_OK);
  EXPECT_EQ(frame_->LifeCycle(L"Positioner_1").Steps().back(), LifeCycleStep::ReleaseCommunication);
  // The frame records the DTM's signal as a call of its own, which allows a check that it came
  // exactly once and on the frame thread.
  const std::vector<frame::CallRecord> signals = frame_->Calls(L"IDtmEvents::OnPreparedToReleaseCommunication");
  ASSERT_EQ(signals.size(), 1u);
  EXPECT_EQ(signals[0].threadId, frame_->FrameThreadId());
  const std::vector<harttest::SinkCall> answers = dtm->sink->Calls();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[2].method, L"OnDisconnectResponse") << "the disconnect answer came before the signal";
  const std::vector<std::wstring> calls = dtm->Calls();
  EXPECT_EQ(std::vector<std::wstring>(calls.end() - 2, calls.end()),
            (std::vector<std::wstring>{L"PrepareToReleaseCommunication", L"ReleaseCommunication"}));
  EXPECT_EQ(dtm->state, CTestDtm::State::Configured);
  EXPECT_EQ(frame_->Stage(L"Positioner_1"), DtmStage::Configured);
  EXPECT_EQ(frame_->ChannelHolder(L"Modem"), L"");

  // Now the second DTM gets it; offline it signals later from its window.
  other->releasesCommunicationLater = true;
  // Works only because the first release left the channel without a holder; the same step was
  // refused with kChannelInUse above.
  ASSERT_EQ(frame_->RunStep(L"Positioner_2", LifeCycleStep::SetCommunication), S_OK);
  ASSERT_EQ(frame_->ReleaseCommunication(L"Positioner_2"), S_OK);
  EXPECT_EQ(other->ThreadOf(L"CommunicationReleased"), frame_->FrameThreadId());
  EXPECT_TRUE(frame_->Faults().empty());
}

TEST_F(LifeCycle, AMissingSignalEndsTheWaitAfterItsBoundAndIsTheDtmsFault) {
  CTestDtm* dtm = AddDtmBelowNode(L"Positioner_1");
  ASSERT_EQ(frame_->RunStep(L"Positioner_1", LifeCycleStep::SetCommunication), S_OK);
  // Answers TRUE and never signals.
  dtm->scripted[L"PrepareToReleaseCommunication"] = {S_OK, VARIANT_TRUE};
  // A future from std::async waits for its task when destroyed. Locals are destroyed in reverse
  // order, so declaring it before the clock lets the virtual time end first if an ASSERT leaves
  // the test early; otherwise the destructor could wait on a clock that nobody advances.
  std::future<HRESULT> released;  // ends after the clock's scope, when the wait runs on in real time
  platform::VirtualClock::Scope clock;
  // ReleaseCommunication blocks until the signal or the bound, so it runs on a thread of its own,
  // with its own COM initialization, while the test thread moves the clock.
  released = std::async(std::launch::async, [&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HRESULT hr = frame_->ReleaseCommunication(L"Positioner_1");
    CoUninitialize();
    return hr;
  });
  // The release must already be waiting before time moves. An earlier advance would be over before
  // the wait began and would not count towards its bound.
  ASSERT_TRUE(platform::VirtualClock::WaitForTimedWaiters(1));
  // This one step has to cover the whole bound. If the bound is raised beyond it, the get below
  // would stay blocked, so the two must change together.
  ASSERT_TRUE(platform::VirtualClock::Advance(10000));
  EXPECT_EQ(released.get(), frame::kSignalTimedOut);
  EXPECT_EQ(frame_->Stage(L"Positioner_1"), DtmStage::CommunicationSet) << "no ReleaseCommunication without the signal";
  EXPECT_EQ(dtm->Calls().back(), L"PrepareToReleaseCommunication");
  const std::vector<frame::DtmFault> faults = frame_->Faults();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].node, L"Positioner_1");
  EXPECT_EQ(faults[0].call, L"IDtmEvents::OnPreparedToReleaseCommunication");
  dtm->scripted.clear();  // it closes as a DTM does at the test's end
}

TEST_F(LifeCycle, ReleaseIsSentOnlyWhereAFrameSendsItARefusalKeepsTheDtmAndNothingDirtyIsLost) {
  struct Case {
    const char* name;
    // Needed for answers given during creation, such as a refused Config; change acts on the
    // finished DTM and comes too late for those.
    std::function<void(CTestDtm&)> prepare;  // before the frame gets the DTM
    std::function<void(CTestDtm&)> change;   // before the release
    HRESULT released;
    DtmStage stage;                          // afterwards
    std::vector<std::wstring> calls;         // the DTM's calls during the release
    const wchar_t* fault;                    // the call of the fault recorded; null: none
  };
  // A newly created DTM already counts as dirty: the case with a refused PrepareToRelease is saved
  // without a SetData, and the clean case has to clear the flag itself. The last two never finish
  // their setup, so no save is attempted for them.
  const Case cases[] = {
      {"dirty and saved, then released", {}, [](CTestDtm& d) { d.SetData(L"new"); }, S_OK, DtmStage::Released,
       {L"IsDirty", L"GetSizeMax", L"Save", L"PrepareToRelease"}, nullptr},
      {"clean: not saved", {}, [](CTestDtm& d) { d.dirty = false; }, S_OK, DtmStage::Released,
       {L"IsDirty", L"PrepareToRelease"}, nullptr},
      {"PrepareToRelease answers FALSE: kept", {}, [](CTestDtm& d) { d.scripted[L"PrepareToRelease"] = {S_OK, VARIANT_FALSE}; },
       S_FALSE, DtmStage::Configured, {L"IsDirty", L"GetSizeMax", L"Save", L"PrepareToRelease"}, nullptr},
      {"the dirty data set does not save: kept", {}, [](CTestDtm& d) { d.saveResult = E_FAIL; }, E_FAIL,
       DtmStage::Configured, {L"IsDirty", L"GetSizeMax", L"Save"}, nullptr},
      {"Save writes more than GetSizeMax said", {}, [](CTestDtm& d) { d.sizeMaxShortBy = 2; }, S_OK, DtmStage::Released,
       {L"IsDirty", L"GetSizeMax", L"Save", L"PrepareToRelease"}, L"IPersistStreamInit::Save"},
      {"IDtm::InitNew refused: released in NewEnabled", [](CTestDtm& d) { d.scripted[L"IDtm::InitNew"] = {S_OK, VARIANT_FALSE}; },
       {}, S_OK, DtmStage::Released, {L"PrepareToRelease"}, nullptr},
      {"Config refused: let go without PrepareToRelease in Running",
       [](CTestDtm& d) { d.scripted[L"Config"] = {S_OK, VARIANT_FALSE}; }, {}, S_OK, DtmStage::Released, {}, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A tag of its own for each case, as the refused releases leave their DTM in the project.
    const std::wstring tag = L"Dtm_" + std::to_wstring(n++);
    CTestDtm::Prepare() = c.prepare;
    // The result is not checked, because two of the cases have the DTM refuse a step of its
    // creation.
    frame_->CreateDtm(CLSID_TestDtm, tag);
    CTestDtm* dtm = CTestDtm::Latest();
    // Holds a reference across the release, so the DTM's calls can still be read after the frame
    // has let it go.
    CComPtr<IDtm> keep = dtm;
    if (c.change) c.change(*dtm);
    // The creation has already noted calls, six when nothing was refused, so only those from this
    // index on belong to the release.
    const size_t before = dtm->Calls().size();
    const size_t faults = frame_->Faults().size();
    // Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the check below also proves that
    // ReleaseDtm wrote a result.
    VARIANT_BOOL prepared = 7;
    EXPECT_EQ(frame_->ReleaseDtm(tag, &prepared), c.released);
    const std::vector<std::wstring> calls = dtm->Calls();
    EXPECT_EQ(std::vector<std::wstring>(calls.begin() + before, calls.end()), c.calls);
    EXPECT_EQ(frame_->Stage(tag), c.stage);
    EXPECT_EQ(static_cast<bool>(frame_->Dtm(tag)), c.stage != DtmStage::Released);
    if (c.fault) {
      ASSERT_EQ(frame_->Faults().size(), faults + 1);
      EXPECT_EQ(frame_->Faults().back().call, c.fault);
    } else {
      EXPECT_EQ(frame_->Faults().size(), faults);
    }
    const bool sent = !c.calls.empty() && c.calls.back() == L"PrepareToRelease";
    // TRUE needs both a PrepareToRelease that was sent and a release that succeeded. The DTM let
    // go in Running returns S_OK but got no such call, so it expects FALSE.
    EXPECT_EQ(prepared, sent && c.released == S_OK ? VARIANT_TRUE : VARIANT_FALSE);
    // What was saved is in the project stream.
    const bool saved = std::find(c.calls.begin(), c.calls.end(), L"Save") != c.calls.end() && SUCCEEDED(c.released);
    // S_FALSE counts as success for SUCCEEDED, so a DTM kept after refusing PrepareToRelease still
    // has its saved stream, while a Save that failed with E_FAIL leaves none.
    EXPECT_EQ(frame_->HasProjectStream(tag), saved);
  }
  // The hook is shared by all test DTMs and would otherwise carry the last case's script over to
  // DTMs created later.
  CTestDtm::Prepare() = nullptr;
}

TEST_F(LifeCycle, ClosingTheProjectReleasesTheCommunicationSavesTheDirtyDataSetThenReleasesTheDtm) {
  CTestDtm* dtm = AddDtmBelowNode(L"Positioner_1");
  dtm->releasesLater = true;
  CComPtr<IDtm> keep = dtm;
  ASSERT_EQ(frame_->RunStep(L"Positioner_1", LifeCycleStep::SetCommunication), S_OK);
  GoOnline(dtm);
  dtm->SetData(L"uploaded values");
  {
    // The lists are also written from the frame thread, hence the lock. Clearing them leaves only
    // the calls made by closing the project.
    std::lock_guard<std::mutex> lock(dtm->mutex);
    dtm->calls.clear();
    dtm->callThreads.clear();
  }

  ASSERT_EQ(frame_->CloseProject(), S_OK);
  const Steps report = frame_->LifeCycle(L"Positioner_1").Steps();
  // Must stop the test when the report is shorter, because end() - 8 would then point before its
  // beginning.
  ASSERT_GE(report.size(), 8u);
  EXPECT_EQ(Steps(report.end() - 8, report.end()),
            (Steps{LifeCycleStep::PrepareToReleaseCommunication, LifeCycleStep::PreparedToReleaseCommunication,
                   LifeCycleStep::ReleaseCommunication, LifeCycleStep::IsDirty, LifeCycleStep::GetSizeMax,
                   LifeCycleStep::Save, LifeCycleStep::PrepareToRelease, LifeCycleStep::PreparedToRelease}));
  // The report's two PreparedTo steps are signals from the DTM and so are absent here. The final
  // Released entry appears with releasesLater set; the release cases above leave that flag alone
  // and end with PrepareToRelease.
  EXPECT_EQ(dtm->Calls(), (std::vector<std::wstring>{L"PrepareToReleaseCommunication", L"ReleaseCommunication", L"IsDirty",
                                                     L"GetSizeMax", L"Save", L"PrepareToRelease", L"Released"}));
  EXPECT_EQ(dtm->sink->Calls().back().method, L"OnDisconnectResponse");
  EXPECT_FALSE(frame_->Dtm(L"Positioner_1")) << "released once it said it was ready";
  EXPECT_EQ(frame_->Stage(L"Positioner_1"), DtmStage::Released);
  EXPECT_EQ(frame_->ChannelHolder(L"Modem"), L"");

  ASSERT_EQ(frame_->ReopenProject(), S_OK);
  // The value was set while online, after the setup, so it proves that closing saved the data set
  // before letting the DTM go and that reopening loaded that stream.
  EXPECT_EQ(CTestDtm::Latest()->data, L"uploaded values");
  EXPECT_TRUE(frame_->Faults().empty());
}

}  // namespace
