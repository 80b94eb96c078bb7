// The edit sessions of the user interfaces: what _ManageEditSession, the parameter reads and
// post-edit writes and their cancellation queue, in which order, what they refuse, and what the
// worker does with them: the page of the edit actions, which every request that showed it closes
// exactly once, and the work on the offline memory.
#include <thread>

#include "EditCoreRig.h"
#include "DeviceModel/ValueWrapper.h"
#include "dtmbase/DTMStateMachine.h"
#include "dtmbase/PersistenceManager.h"

namespace dtmcore_test {
namespace {

constexpr ULONG kPollingAddress = 1;  // online: never expires
// The tests also write this id out as the request text L"2" and as the script line "postEdit 2 2",
// so a change of the number has to be made in those literals too.
constexpr ULONG kTagId = 2;
constexpr LONG kPreEdit = 12;
constexpr LONG kPostEdit = 13;
// The text a pre-edit request carries. The script's call log is searched for it character by
// character, so it has to reach the actions unchanged.
const std::wstring kControls = L"<ListOfControls><Control id='5'/></ListOfControls>";

using CoreEditSessionTest = EditCoreTest;

// The cancel text is handled inside the call: it answers VARIANT_FALSE, queues nothing and puts
// the identity state from 2 back to 0. With other text, sub-kind 1 is an ordinary request that is
// queued and leaves the state at 2.
TEST_F(CoreEditSessionTest, SubKindOneCancelsTheConsistencyUploadOnlyForItsText) {
  const struct {
    const wchar_t* text;
    VARIANT_BOOL accepted;
    LONG identityAfter;
    size_t queued;
  } cases[] = {{L"CancelConsistencyUpload", VARIANT_FALSE, 0, 0}, {L"SomethingElse", VARIANT_TRUE, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + wcslen(c.text)));
    core_->HoldWorker();
    script_.deviceConfirmed = false;
    core_->EnsureDeviceIdentity();
    // The state has to be 2 before the call; from 0 the first case could not show that the
    // cancellation reset it.
    ASSERT_EQ(core_->IdentityCheckState(), 2);
    EXPECT_EQ(Manage(2, 1, c.text), c.accepted);
    EXPECT_EQ(core_->IdentityCheckState(), c.identityAfter);
    EXPECT_EQ(core_->QueuedRequests().size(), c.queued);
    // The held worker is let go first, then the queue is emptied and stopped, so that the next
    // round counts only its own requests.
    core_->ReleaseWorker();
    core_->DrainWorker();
    core_->RequestQueue().Stop(false);
  }
}

// With the worker held nothing leaves the queue, so three events fill the limit of 3 exactly and
// the fourth request meets a full queue.
TEST_F(CoreEditSessionTest, TheQueueLimitRefusesTheRequestBeyondIt) {
  core_->SetMaxWorkerQueueItems(3);
  core_->HoldWorker();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Manage(2, 11, L"event"), VARIANT_TRUE) << i;
  EXPECT_EQ(Manage(2, 11, L"event"), VARIANT_FALSE);
  EXPECT_EQ(Manage(2, 4, L"2"), VARIANT_FALSE) << "a read as well";
  EXPECT_EQ(core_->QueuedRequests().size(), 3u);
  // Had the refused read of 2 been noted as covered, later reads of it would be taken as done
  // already and the value would not be fetched.
  EXPECT_TRUE(optimizer_->NeedsRead(kTagId)) << "a refused read is not known to the optimizer";
}

TEST_F(CoreEditSessionTest, CancellingReadsOrWritesOfTheOnlineMemoryRemovesThemAndQueuesNothing) {
  const struct {
    const char* name;
    LONG memoryId;
    LONG subKind;
    // The entries are kind, sub-kind, text and caller; requests made through _ManageEditSession
    // have an empty caller. Before the cancellation the queue is 5/"7", 4/"2", 4/"3", 11/"e",
    // because the write goes to the head. Sub-kind 6 takes out the two reads, sub-kind 7 the
    // write. Memory 0 is treated like the online memory, while for memory 1 the cancellation
    // itself is queued at the end.
    std::vector<Queued> left;
  } cases[] = {
      {"reads, online", 2, 6, {{3, 5, L"7", L""}, {3, 11, L"e", L""}}},
      {"reads, memory 0", 0, 6, {{3, 5, L"7", L""}, {3, 11, L"e", L""}}},
      {"writes, online", 2, 7, {{3, 4, L"2", L""}, {3, 4, L"3", L""}, {3, 11, L"e", L""}}},
      {"reads, offline: queued", 1, 6,
       {{3, 5, L"7", L""}, {3, 4, L"2", L""}, {3, 4, L"3", L""}, {3, 11, L"e", L""}, {3, 6, L"", L""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core_->HoldWorker();
    // Reads of 2 and 3 from the round before may still be held by the optimizer. They would then
    // be accepted without being queued, and the expected lists would not match.
    optimizer_->Clear();
    ASSERT_EQ(Manage(2, 4, L"2"), VARIANT_TRUE);
    ASSERT_EQ(Manage(2, 4, L"3"), VARIANT_TRUE);
    ASSERT_EQ(Manage(2, 5, L"7"), VARIANT_TRUE);
    ASSERT_EQ(Manage(2, 11, L"e"), VARIANT_TRUE);
    // Counted only now, so that the Clear at the start of the round and whatever the four requests
    // cause stay out of the comparison.
    const int clears = optimizer_->Clears();
    EXPECT_EQ(Manage(c.memoryId, c.subKind, L""), VARIANT_TRUE);
    EXPECT_EQ(core_->QueuedRequests(), c.left);
    EXPECT_EQ(optimizer_->Clears(), clears + (c.subKind == 6 && c.memoryId != 1 ? 1 : 0))
        << "cancelled reads are read anew";
    // Emptied before the worker is let go, so that it does not serve what the round left behind.
    core_->ClearQueue();
    core_->ReleaseWorker();
    core_->RequestQueue().Stop(false);
  }
}

// VARIANT_TRUE here does not mean that something was queued: a read whose value the optimizer
// holds is accepted and dropped. An accepted read makes the optimizer hold its value, which is why
// the second read of 3 adds nothing.
TEST_F(CoreEditSessionTest, TheOptimizerDecidesWhetherAReadIsQueued) {
  core_->HoldWorker();
  optimizer_->Add(kTagId);
  EXPECT_EQ(Manage(2, 4, L"2"), VARIANT_TRUE) << "a current value is read already";
  EXPECT_TRUE(core_->QueuedRequests().empty());

  EXPECT_EQ(Manage(2, 4, L"3"), VARIANT_TRUE);
  EXPECT_TRUE(optimizer_->Holds(3)) << "a queued read covers the value";
  EXPECT_EQ(Manage(2, 4, L"3"), VARIANT_TRUE);
  EXPECT_EQ(core_->QueuedRequests(), (std::vector<Queued>{{3, 4, L"3", L""}})) << "once";

  // A read that a stopping queue refuses is not covered: the next one is queued.
  std::thread stopper = core_->BeginStop();
  EXPECT_EQ(Manage(2, 4, L"4"), VARIANT_FALSE);
  EXPECT_FALSE(optimizer_->Holds(4));
  core_->ReleaseWorker();
  stopper.join();
  // The request after the stop starts the queue again; the worker is held so that the request can
  // still be seen in it. The earlier read of 3 is gone by then, which leaves 4 alone in the list.
  core_->HoldWorker();
  EXPECT_EQ(Manage(2, 4, L"4"), VARIANT_TRUE);
  EXPECT_EQ(core_->QueuedRequests(), (std::vector<Queued>{{3, 4, L"4", L""}}));
}

// Reads and sub-kind 2 go to the end; sub-kinds 5, 8 and 0 go to the head, each before the earlier
// ones. So 4/"2", 4/"3" becomes 5, 4, 4, then 8, 5, 4, 4, then 2 is added at the end and 0 at the
// front: 0, 8, 5, 4, 4, 2.
TEST_F(CoreEditSessionTest, WritesAndTheHeadSubKindsOvertakeQueuedReads) {
  core_->HoldWorker();
  ASSERT_EQ(Manage(2, 4, L"2"), VARIANT_TRUE);
  ASSERT_EQ(Manage(2, 4, L"3"), VARIANT_TRUE);
  // The value is held beforehand, so that finding it gone after the write shows that the write
  // released it.
  optimizer_->Add(9);
  ASSERT_EQ(Manage(2, 5, L"9"), VARIANT_TRUE);
  EXPECT_FALSE(optimizer_->Holds(9)) << "the written value is read anew";
  ASSERT_EQ(Manage(1, 8, L"200"), VARIANT_TRUE);
  ASSERT_EQ(Manage(2, 2, L""), VARIANT_TRUE);
  optimizer_->Add(4);
  ASSERT_EQ(Manage(2, 0, L""), VARIANT_TRUE);
  EXPECT_FALSE(optimizer_->Holds(4)) << "sub-kind 0 clears the optimizer";
  EXPECT_EQ(core_->QueuedRequests(), (std::vector<Queued>{{3, 0, L"", L""},
                                                          {3, 8, L"200", L""},
                                                          {3, 5, L"9", L""},
                                                          {3, 4, L"2", L""},
                                                          {3, 4, L"3", L""},
                                                          {3, 2, L"", L""}}));
}

// The call itself shows the page (1600), before the worker has done anything, and the page is
// closed (1601) once the worker has served the request. A view that does not ask for the actions
// gets VARIANT_FALSE, no page and no queued request.
TEST_F(CoreEditSessionTest, PreEditActionsShowThePageOnlyWhenTheViewAsksForThem) {
  SetState(DTMState::CommunicationSet);
  const struct {
    const char* name;
    const wchar_t* viewData;
    VARIANT_BOOL accepted;
  } cases[] = {
      {"flag 0", L"<ViewData preEditActionFlag='0'/>", VARIANT_FALSE},
      {"no flag", L"<ViewData/>", VARIANT_FALSE},
      {"no view data", L"<Other preEditActionFlag='1'/>", VARIANT_FALSE},
      {"flag 1", L"<ViewData preEditActionFlag='1'/>", VARIANT_TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script_.viewData = c.viewData;
    core_->HoldWorker();
    EXPECT_EQ(Manage(2, kPreEdit, kControls), c.accepted);
    const std::vector<Queued> queued = core_->QueuedRequests();
    // The only accepted case stands last, so the count is 0 for the three before it and 1 for it
    // without a reset between rounds. A second accepted case would need a count taken at the start
    // of its round.
    const size_t pages = CountOf(1600);
    EXPECT_EQ(pages, c.accepted == VARIANT_TRUE ? 1u : 0u);
    EXPECT_EQ(queued.size(), pages);
    core_->ReleaseWorker();
    core_->DrainWorker();
    EXPECT_EQ(CountOf(1601), pages);
    core_->RequestQueue().Stop(false);
  }
  // The page: the trimmed text in one caption of one view.
  std::vector<ControlUpdate> updates = UpdatesSoFar();
  // Points into the local copy of the updates, so that vector has to stay alive and unchanged
  // until the last check of the page.
  const ControlUpdate* page = nullptr;
  for (const ControlUpdate& update : updates)
    if (update.code == 1600) page = &update;
  ASSERT_NE(page, nullptr);
  EXPECT_NE(page->data.find(L"<MethodPage>"), std::wstring::npos) << page->data;
  EXPECT_NE(page->data.find(L"label=\"Edit action running\""), std::wstring::npos) << page->data;
  EXPECT_NE(page->data.find(L"GenericView"), std::wstring::npos) << page->data;
  // The worker ran the actions of the view's controls before it closed the page.
  std::vector<std::wstring> calls = script_.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), L"preEdit 2 " + kControls), 1) << calls.size();
}

// The test description has no post-edit action; one is given to the tag.
TEST_F(CoreEditSessionTest, PostEditActionsShowThePageOnlyForAParameterWithAnAction) {
  SetState(DTMState::CommunicationSet);
  core_->HoldWorker();
  EXPECT_EQ(Manage(2, kPostEdit, L"2"), VARIANT_FALSE) << "no action";
  EXPECT_EQ(Manage(2, kPostEdit, L"99999"), VARIANT_FALSE) << "no parameter";
  // The two refusals before this showed no page either: the count of 1600 below is 1 after all
  // three calls.
  Parameter(2, kTagId)->SetPostEditAction(77, nullptr);
  EXPECT_EQ(Manage(2, kPostEdit, L"2"), VARIANT_TRUE);
  EXPECT_EQ(CountOf(1600), 1u);
  core_->ReleaseWorker();
  core_->DrainWorker();
  EXPECT_EQ(CountOf(1601), 1u);
  std::vector<std::wstring> calls = script_.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), L"postEdit 2 2"), 1);
}

// However a request that showed the page ends, the page is closed once.
TEST_F(CoreEditSessionTest, EveryRequestThatShowedThePageClosesItOnce) {
  Parameter(2, kTagId)->SetPostEditAction(77, nullptr);
  Parameter(1, kTagId)->SetPostEditAction(77, nullptr);
  script_.viewData = L"<ViewData preEditActionFlag='1'/>";
  // The four ways a request can end: the worker serves it, the worker is let go while the DTM is
  // not communicating, the queue is emptied before it runs, or a stopping queue does not take it.
  enum Ending { kServed, kNotCommunicating, kFlushed, kRefused };
  const struct {
    const char* name;
    LONG memoryId;
    LONG subKind;
    Ending ending;
    bool deviceConfirmed;
    size_t errors;
  } cases[] = {
      {"pre-edit, served", 2, kPreEdit, kServed, true, 0},
      {"pre-edit, device not confirmed", 2, kPreEdit, kServed, false, 1},
      {"post-edit, device not confirmed", 2, kPostEdit, kServed, false, 1},
      {"pre-edit, not communicating", 2, kPreEdit, kNotCommunicating, true, 0},
      {"post-edit, not communicating", 2, kPostEdit, kNotCommunicating, true, 0},
      {"pre-edit, offline memory", 1, kPreEdit, kServed, true, 0},
      {"post-edit, offline memory", 1, kPostEdit, kServed, true, 0},
      {"pre-edit, flushed", 2, kPreEdit, kFlushed, true, 0},
      {"post-edit, refused by a stopping queue", 2, kPostEdit, kRefused, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new rig, so the post-edit actions, the view data and the state are set
    // again after it and before the request is made.
    TearDown();
    SetUp();
    Parameter(2, kTagId)->SetPostEditAction(77, nullptr);
    Parameter(1, kTagId)->SetPostEditAction(77, nullptr);
    script_.viewData = L"<ViewData preEditActionFlag='1'/>";
    script_.deviceConfirmed = c.deviceConfirmed;
    // The state is set before the request. Without communication the request is still accepted; it
    // ends without running the actions and without a "no device" error, and has to close its page
    // all the same.
    SetState(c.ending == kNotCommunicating ? DTMState::Configured : DTMState::CommunicationSet);
    const std::wstring text = c.subKind == kPreEdit ? kControls : L"2";
    const size_t updatesBefore = UpdatesSoFar().size();
    const size_t callsBefore = script_.Calls().size();
    core_->HoldWorker();
    std::thread stopper;
    // The stop is begun while the worker is held, so it is still under way when the request comes.
    // The worker is let go before the join, or the stop could not come to its end.
    if (c.ending == kRefused) {
      stopper = core_->BeginStop();
      EXPECT_EQ(Manage(c.memoryId, c.subKind, text), VARIANT_FALSE);
      core_->ReleaseWorker();
      stopper.join();
    } else {
      EXPECT_EQ(Manage(c.memoryId, c.subKind, text), VARIANT_TRUE);
      if (c.ending == kFlushed) {
        // As the shut-down flushes the queue.
        core_->ClearQueue();
        core_->ReleaseWorker();
      } else {
        core_->ReleaseWorker();
        core_->DrainWorker();
      }
    }
    std::vector<LONG> pageCodes;
    const std::vector<ControlUpdate> updates = UpdatesSoFar();
    for (size_t i = updatesBefore; i < updates.size(); ++i)
      if (updates[i].code == 1600 || updates[i].code == 1601) pageCodes.push_back(updates[i].code);
    // The whole sequence is compared, which catches a missing close, a second close and a close
    // before the show. It holds for the refused request as well, although that call answers
    // VARIANT_FALSE.
    EXPECT_EQ(pageCodes, (std::vector<LONG>{1600, 1601}));
    std::vector<std::wstring> errors;
    // No starting count is needed here, as the core is new in each case. Other errors are passed
    // over; only the two "no device" messages count.
    for (const std::wstring& error : core_->Errors())
      if (error == L"pre: no device" || error == L"post: no device") errors.push_back(error);
    EXPECT_EQ(errors.size(), c.errors);
    if (c.errors && !errors.empty()) {
      EXPECT_EQ(errors[0], c.subKind == kPreEdit ? L"pre: no device" : L"post: no device");
    }
    std::vector<std::wstring> calls = script_.Calls();
    calls.erase(calls.begin(), calls.begin() + static_cast<long>(callsBefore));
    const bool ran = std::count(calls.begin(), calls.end(), c.subKind == kPreEdit ? L"preEdit 2 " + kControls
                                                                                 : std::wstring(L"postEdit 2 2")) == 1;
    // True for the first of the nine cases only: the others fail on the ending, on the memory id
    // or on the unconfirmed device. The page is therefore closed also when no action has run.
    EXPECT_EQ(ran, c.ending == kServed && c.memoryId == 2 && c.deviceConfirmed);
  }
}

// Cancelling reads (sub-kind 6) otherwise answers VARIANT_TRUE even when there is nothing to
// remove; its refusal here shows that the shut-down is tested before the sub-kind is acted on.
// Each call may add one log entry and no more.
TEST_F(CoreEditSessionTest, AfterThePrepareToReleaseEveryRequestIsRefusedWithATraceLine) {
  ASSERT_TRUE(core_->Callback_PrepareToRelease());
  const struct {
    LONG memoryId;
    LONG subKind;
    const wchar_t* text;
  } cases[] = {{2, 0, L""}, {2, 4, L"2"}, {2, 5, L"2"}, {1, 2, L""}, {2, 6, L""}, {2, 12, L"<ListOfControls/>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subKind);
    const size_t before = log_.Entries().size();
    EXPECT_EQ(Manage(c.memoryId, c.subKind, c.text), VARIANT_FALSE);
    const std::vector<LoggedEntry> entries = log_.Entries();
    ASSERT_EQ(entries.size(), before + 1);
    EXPECT_EQ(entries.back().level, 5);
    EXPECT_EQ(entries.back().location, L"CDTMCoreImpl::_ManageEditSession - shutting down!!!");
    EXPECT_EQ(entries.back().context, CDTMStateMachine::GetStateName(core_->GetState()).wstr());
  }
  EXPECT_FALSE(core_->RequestQueue().IsRunning()) << "not started again";
  EXPECT_EQ(CountOf(1600), 0u);
}

// --- parameter reads and post-edit writes ---------------------------------------------------------

VARIANT_BOOL Read(CDTMCoreImpl& core, LONG id, const wchar_t* progId, VARIANT_BOOL atHead, HRESULT expected = S_OK) {
  // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that leaves its result unset
  // fails the caller's comparison.
  VARIANT_BOOL queued = 7;
  _bstr_t caller(progId);
  EXPECT_EQ(core.ReadParameter(2, caller, id, atHead, &queued), expected);
  return queued;
}

// The counterpart of Read for post-edit writes, also on the online memory; it expects S_OK each
// time, so it does not suit a call that is meant to fail.
VARIANT_BOOL PostEdit(CDTMCoreImpl& core, LONG id, const wchar_t* progId, VARIANT_BOOL atHead) {
  VARIANT_BOOL queued = 7;
  _bstr_t caller(progId);
  EXPECT_EQ(core.PostEditAction(2, caller, id, atHead, &queued), S_OK);
  return queued;
}

// The caller chooses the place here, unlike sub-kind 5 of _ManageEditSession, which goes to the
// head by itself. From 11/"e" the read of 2 goes behind, 21 in front, the write of 24 behind and
// the write of 25 in front: 25, 21, e, 2, 24.
TEST_F(CoreEditSessionTest, ReadParameterQueuesOnlyWhatTheDeviceMustBeAskedFor) {
  SetState(DTMState::CommunicationSet);
  core_->HoldWorker();
  EXPECT_EQ(Read(*core_, kPollingAddress, L"A", VARIANT_FALSE), VARIANT_FALSE) << "never expires";
  EXPECT_EQ(PostEdit(*core_, kPollingAddress, L"A", VARIANT_FALSE), VARIANT_FALSE) << "never expires";
  EXPECT_TRUE(core_->QueuedRequests().empty());

  ASSERT_EQ(Manage(2, 11, L"e"), VARIANT_TRUE);
  EXPECT_EQ(Read(*core_, kTagId, L"A", VARIANT_FALSE), VARIANT_TRUE);
  EXPECT_TRUE(optimizer_->Holds(kTagId));
  // A value that is held answers VARIANT_FALSE here, as nothing was queued, whereas
  // _ManageEditSession answers VARIANT_TRUE for the same situation.
  EXPECT_EQ(Read(*core_, kTagId, L"A", VARIANT_FALSE), VARIANT_FALSE) << "the optimizer holds it";
  EXPECT_EQ(Read(*core_, 21, L"B", VARIANT_TRUE), VARIANT_TRUE);
  optimizer_->Add(24);
  EXPECT_EQ(PostEdit(*core_, 24, L"C", VARIANT_FALSE), VARIANT_TRUE);
  EXPECT_FALSE(optimizer_->Holds(24)) << "the next read reads";
  EXPECT_EQ(PostEdit(*core_, 25, L"C", VARIANT_TRUE), VARIANT_TRUE);
  EXPECT_EQ(core_->QueuedRequests(), (std::vector<Queued>{{3, 5, L"25", L"C"},
                                                          {3, 4, L"21", L"B"},
                                                          {3, 11, L"e", L""},
                                                          {3, 4, L"2", L"A"},
                                                          {3, 5, L"24", L"C"}}));

  // A stopping queue refuses: nothing queued, nothing covered.
  std::thread stopper = core_->BeginStop();
  // Parameter 22 has not been used before, so it is the stopping queue and not the optimizer that
  // turns the read down.
  EXPECT_EQ(Read(*core_, 22, L"A", VARIANT_FALSE), VARIANT_FALSE);
  EXPECT_FALSE(optimizer_->Holds(22));
  EXPECT_EQ(PostEdit(*core_, 22, L"A", VARIANT_FALSE), VARIANT_FALSE);
  core_->ReleaseWorker();
  stopper.join();
}

// The call succeeds with S_OK but queues nothing. The user interface learns of the lost value
// through one update with code 100 that carries the parameter's id as text.
TEST_F(CoreEditSessionTest, ReadParameterWhileNotCommunicatingMarksTheValueUnavailable) {
  SetState(DTMState::Configured);
  ASSERT_TRUE(Parameter(2, kTagId)->IsValueAvailable());
  EXPECT_EQ(Read(*core_, kTagId, L"A", VARIANT_FALSE), VARIANT_FALSE);
  EXPECT_FALSE(Parameter(2, kTagId)->IsValueAvailable());
  EXPECT_FALSE(core_->RequestQueue().IsRunning()) << "nothing posted";
  std::vector<ControlUpdate> events;
  for (const ControlUpdate& update : UpdatesSoFar())
    if (update.code == 100) events.push_back(update);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].data, L"2");
  // Were the value held, a read made once communication is set up would be dropped and the value
  // would stay unavailable.
  EXPECT_FALSE(optimizer_->Holds(kTagId));
}

TEST_F(CoreEditSessionTest, AnUnknownParameterFailsTheReadWithALogLine) {
  SetState(DTMState::CommunicationSet);
  const size_t before = log_.Entries().size();
  // The result is set on the failing way out too: it comes back as VARIANT_FALSE and not as the 7
  // it started with.
  EXPECT_EQ(Read(*core_, 99999, L"A", VARIANT_FALSE, E_FAIL), VARIANT_FALSE);
  const std::vector<LoggedEntry> entries = log_.Entries();
  bool logged = false;
  for (size_t i = before; i < entries.size(); ++i) logged = logged || entries[i].level == 1;
  EXPECT_TRUE(logged);
}

// Every round starts from read 2 of X, write 23 of X, read 21 of Y, write 24 of Y. Cancelling the
// reads of X removes only the first; with the flag for all, the caller X is disregarded and read
// 21 of Y goes as well. The other kind of request stays in either case.
TEST_F(CoreEditSessionTest, CancellingRemovesTheQueuedRequestsOfOneCallerOrOfAll) {
  SetState(DTMState::CommunicationSet);
  const struct {
    const char* name;
    bool postEdits;
    VARIANT_BOOL all;
    std::vector<Queued> left;
  } cases[] = {
      {"reads of X", false, VARIANT_FALSE, {{3, 5, L"23", L"X"}, {3, 4, L"21", L"Y"}, {3, 5, L"24", L"Y"}}},
      {"all reads", false, VARIANT_TRUE, {{3, 5, L"23", L"X"}, {3, 5, L"24", L"Y"}}},
      {"post-edits of X", true, VARIANT_FALSE, {{3, 4, L"2", L"X"}, {3, 4, L"21", L"Y"}, {3, 5, L"24", L"Y"}}},
      {"all post-edits", true, VARIANT_TRUE, {{3, 4, L"2", L"X"}, {3, 4, L"21", L"Y"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core_->HoldWorker();
    // Without this, reads 2 and 21 would still be held whenever a round left them so, and the
    // assertions on their being queued would fail.
    optimizer_->Clear();
    ASSERT_EQ(Read(*core_, 2, L"X", VARIANT_FALSE), VARIANT_TRUE);
    ASSERT_EQ(PostEdit(*core_, 23, L"X", VARIANT_FALSE), VARIANT_TRUE);
    ASSERT_EQ(Read(*core_, 21, L"Y", VARIANT_FALSE), VARIANT_TRUE);
    ASSERT_EQ(PostEdit(*core_, 24, L"Y", VARIANT_FALSE), VARIANT_TRUE);
    VARIANT_BOOL result = 7;
    _bstr_t x(L"X");
    EXPECT_EQ(c.postEdits ? core_->CancelPostEditRequests(x, c.all, &result) : core_->CancelEditRequests(x, c.all, &result),
              S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    EXPECT_EQ(core_->QueuedRequests(), c.left);
    // The optimizer forgets everything, not only what was cancelled: 21 is no longer held even in
    // the cases where its read is still queued, so another read of it would be queued as well.
    EXPECT_FALSE(optimizer_->Holds(21)) << "the optimizer forgot what it held";
    core_->ClearQueue();
    core_->ReleaseWorker();
    core_->RequestQueue().Stop(false);
  }
  // Without a queue there is nothing to remove; the answer is the same.
  VARIANT_BOOL result = 7;
  EXPECT_EQ(core_->CancelEditRequests(nullptr, VARIANT_TRUE, &result), S_OK);
  EXPECT_EQ(result, VARIANT_TRUE);
}

// --- the offline memory -------------------------------------------------------------------------

CommandRequest EditRequest(LONG memoryId, LONG subKind, const std::wstring& text) {
  // Kind 3 is the kind the edit-session requests have in the queue lists above. The tests below
  // hand the request straight to ProcessEditSessionRequest on their own thread, so its effects can
  // be checked as soon as the call returns.
  CommandRequest request;
  request.kind = 3;
  request.memoryId = memoryId;
  request.subKind = subKind;
  request.text = text.c_str();
  return request;
}

// The cached audit event goes to the frame at the commit whether or not a value has changed. Only
// a changed value sets the data set's state from 0 to 1 and asks the frame to save.
TEST_F(CoreEditSessionTest, CommittingChangedOfflineEditsMarksTheDataSetAndSavesIt) {
  const struct {
    const char* name;
    bool edit;
    LONG dataSetState;
    std::vector<std::wstring> frameCalls;
  } cases[] = {
      {"changed", true, 1, {L"AuditStart", L"AuditEvent <Cached/>", L"AuditStop", L"SaveRequest"}},
      {"unchanged", false, 0, {L"AuditStart", L"AuditEvent <Cached/>", L"AuditStop"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // The data set asks the test's core to save it.
    core_->GetPersistenceManager()->Initialize(core_.get(), core_.get(), core_.get(), core_.get(),
                                               core_->GetDeviceType());
    core_->GetDeviceModel()->GetAuditService()->EnableAudit();
    core_->SetDataSetState(0);
    core_->GetDeviceModel()->GetAuditService()->LogAuditTrailEvent(L"<Cached/>", true);
    if (c.edit) Parameter(1, kTagId)->GetValueWrapper()->SetValueAsText(L"NEW-TAG");
    // Taken after the event was logged, so finding the event among the later calls shows that the
    // commit sent it and not the logging.
    const size_t before = core_->FrameCalls().size();
    CommandRequest request = EditRequest(1, 2, L"");
    core_->ProcessEditSessionRequest(&request);
    EXPECT_FALSE(Memory(1)->HasUncommittedChanges());
    EXPECT_EQ(core_->GetDataSetState(), c.dataSetState);
    std::vector<std::wstring> calls = core_->FrameCalls();
    calls.erase(calls.begin(), calls.begin() + static_cast<long>(before));
    // The data set's release asks again while the frame has not saved.
    calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
    EXPECT_EQ(calls, c.frameCalls);
  }
}

TEST_F(CoreEditSessionTest, RevertingDiscardsTheEditsAndTheCachedAuditEvents) {
  core_->GetDeviceModel()->GetAuditService()->EnableAudit();
  core_->GetDeviceModel()->GetAuditService()->LogAuditTrailEvent(L"<Cached/>", true);
  Parameter(1, kTagId)->GetValueWrapper()->SetValueAsText(L"NEW-TAG");
  ASSERT_TRUE(Memory(1)->HasUncommittedChanges());
  CommandRequest revert = EditRequest(1, 3, L"");
  core_->ProcessEditSessionRequest(&revert);
  EXPECT_FALSE(Memory(1)->HasUncommittedChanges());
  // The discarded text has to be gone from the value itself, not only from the memory's record of
  // uncommitted changes.
  EXPECT_NE(Parameter(1, kTagId)->GetEngineeringValue().wstr(), L"NEW-TAG");
  // A commit afterwards has no event to send.
  CommandRequest commit = EditRequest(1, 2, L"");
  core_->ProcessEditSessionRequest(&commit);
  // All frame calls of the test are searched, so the event must not have gone out when it was
  // logged, at the revert or at the commit.
  for (const std::wstring& call : core_->FrameCalls()) EXPECT_EQ(call.find(L"AuditEvent"), std::wstring::npos) << call;
}

TEST_F(CoreEditSessionTest, TheOfflineMemoryRegistersUserDocumentationAndLogsAuditEvents) {
  core_->GetDeviceModel()->GetAuditService()->EnableAudit();
  IDocumentationService* documentation = core_->GetDeviceModel()->GetDocumentationService();
  // The functionId in the text is the key the documentation is stored under: 42 is looked up again
  // with GetDocumentation. The same request for memory 2 leaves 43 without its text.
  CommandRequest user = EditRequest(
      1, 9, L"<UserDocumentation functionId='42'><DocumentationData><Text>mine</Text></DocumentationData></UserDocumentation>");
  core_->ProcessEditSessionRequest(&user);
  EXPECT_NE(documentation->GetDocumentation(42, false).wstr().find(L"<Text>mine</Text>"), std::wstring::npos)
      << documentation->GetDocumentation(42, false).wstr();
  CommandRequest online = EditRequest(
      2, 9, L"<UserDocumentation functionId='43'><DocumentationData><Text>x</Text></DocumentationData></UserDocumentation>");
  core_->ProcessEditSessionRequest(&online);
  EXPECT_EQ(documentation->GetDocumentation(43, false).wstr().find(L"<Text>x</Text>"), std::wstring::npos)
      << "only for the offline memory";

  const size_t before = core_->FrameCalls().size();
  // Sub-kind 11 on the offline memory sends its event during the call, in an audit start and stop
  // of its own; it does not wait for a commit as a cached event does.
  CommandRequest audit = EditRequest(1, 11, L"changed by hand");
  core_->ProcessEditSessionRequest(&audit);
  std::vector<std::wstring> calls = core_->FrameCalls();
  calls.erase(calls.begin(), calls.begin() + static_cast<long>(before));
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], L"AuditStart");
  // The text is only looked for within the call, so the check does not depend on what surrounds it
  // in the event.
  EXPECT_NE(calls[1].find(L"changed by hand"), std::wstring::npos) << calls[1];
  EXPECT_EQ(calls[2], L"AuditStop");
}

}  // namespace
}  // namespace dtmcore_test
