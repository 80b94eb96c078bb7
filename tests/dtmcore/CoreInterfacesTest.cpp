// The DTM's own interfaces beside the edit sessions, called as a user interface calls them: the
// upload and download requests and their cancellation, the method interaction, the descriptions
// and the engineering value, the function-id mapping, the observe parameters, and the core's
// observers of the DTM's state and of the device's tag.
#include <functional>
#include <thread>

#include "DeviceModel/ObserveService.h"
#include "DeviceModel/ValueWrapper.h"
#include "EditCoreRig.h"
#include "dtmbase/DTMStateMachine.h"
#include "dtmbase/PersistenceManager.h"

namespace dtmcore_test {
namespace {

// Parameter ids, the second argument of Parameter(memory, id). The first argument picks the data
// set: 1 is the offline one, 2 the online one.
constexpr ULONG kPollingAddress = 1;
constexpr ULONG kTagId = 2;

using CoreInterfacesTest = EditCoreTest;

// A state in which the state machine allows (refuses) the online parameter calls.
LONG StateFor(bool allowed) {
  // Asks the state machine itself and takes the first state in this order whose answer equals
  // `allowed`, so the tests name no state that a change of the state table could turn around.
  for (LONG state : {DTMState::CommunicationSet, DTMState::Online, DTMState::Configured, DTMState::Running,
                     DTMState::NewEnabled, DTMState::Up}) {
    if (CDTMStateMachine::IsCallAllowedInState(IncomingCondition::IDtmOnlineParameter, state) == allowed) return state;
  }
  // ADD_FAILURE marks the test as failed but does not leave the function, so a state still has to
  // be returned and the calling test runs on with it.
  ADD_FAILURE() << "no state";
  return DTMState::Up;
}

// Keeps the updates in their order of arrival, so a result can be compared with a sequence. A code
// listed twice in `codes` would add its updates twice.
std::vector<ControlUpdate> Only(const std::vector<ControlUpdate>& updates, std::initializer_list<LONG> codes) {
  std::vector<ControlUpdate> result;
  for (const ControlUpdate& update : updates)
    for (LONG code : codes)
      if (update.code == code) result.push_back(update);
  return result;
}

// Reduces each update to code and text, which lets an expectation be written as a plain list of
// pairs.
std::vector<std::pair<LONG, std::wstring>> Pairs(const std::vector<ControlUpdate>& updates) {
  std::vector<std::pair<LONG, std::wstring>> pairs;
  for (const ControlUpdate& update : updates) pairs.push_back({update.code, update.data});
  return pairs;
}

// `from` is the number of log entries taken before the call under test, so earlier rejections
// don't count. Message and additional info are searched as one joined text, and an entry adds at
// most one.
size_t RejectedLines(CapturingLogger& log, size_t from) {
  size_t count = 0;
  const std::vector<LoggedEntry> entries = log.Entries();
  for (size_t i = from; i < entries.size(); ++i)
    if (entries[i].level == 1 && (entries[i].message + entries[i].additionalInfo).find(L"rejected by the state machine") !=
                                     std::wstring::npos)
      ++count;
  return count;
}

TEST_F(CoreInterfacesTest, TransferRequestsAreRefusedWhereTheStateMachineRefusesThem) {
  SetState(StateFor(false));
  for (bool upload : {true, false}) {
    SCOPED_TRACE(upload ? "upload" : "download");
    const size_t before = log_.Entries().size();
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the check below passes only if the
    // call itself wrote the answer. The other tests preset their flags for the same reason.
    VARIANT_BOOL accepted = 7;
    _bstr_t id(L"inv-7");
    // A refusal is not a failed call: the HRESULT stays S_OK and only the out flag tells the
    // caller that nothing will run.
    EXPECT_EQ(upload ? core_->UploadRequest(id, nullptr, &accepted) : core_->DownloadRequest(id, nullptr, &accepted),
              S_OK);
    EXPECT_EQ(accepted, VARIANT_FALSE);
    EXPECT_EQ(RejectedLines(log_, before), 1u);
  }
  EXPECT_FALSE(core_->RequestQueue().IsRunning()) << "nothing queued";
  EXPECT_TRUE(Only(UpdatesSoFar(), {500, 501}).empty());
}

TEST_F(CoreInterfacesTest, AnAcceptedTransferIsAnnouncedAndGoesToTheHead) {
  SetState(StateFor(true));
  // With the worker held, requests stay in the queue and their order can be examined. The request
  // queued next gives the transfers something to overtake.
  core_->HoldWorker();
  ASSERT_EQ(Manage(2, 11, L"waiting"), VARIANT_TRUE);
  VARIANT_BOOL accepted = 7;
  _bstr_t up(L"up-1");
  _bstr_t down(L"down-1");
  EXPECT_EQ(core_->UploadRequest(up, nullptr, &accepted), S_OK);
  EXPECT_EQ(accepted, VARIANT_TRUE);
  accepted = 7;
  EXPECT_EQ(core_->DownloadRequest(down, nullptr, &accepted), S_OK);
  EXPECT_EQ(accepted, VARIANT_TRUE);
  // Each transfer goes in front of all that waits: after the upload the queue is upload, waiting;
  // after the download it is download, upload, waiting. Hence kind 1 (download) stands before kind
  // 0 (upload), though it was asked for later.
  const std::vector<Queued> queued = core_->QueuedRequests();
  ASSERT_EQ(queued.size(), 3u);
  EXPECT_EQ(queued[0].kind, 1);
  EXPECT_EQ(queued[1].kind, 0);
  EXPECT_EQ(queued[2].subKind, 11);
  // The announcements follow the order of the calls, 501 for the upload and then 500 for the
  // download, not the order in the queue. No end (502, 503) has been told yet.
  EXPECT_EQ(Pairs(Only(UpdatesSoFar(), {500, 501, 502, 503})),
            (std::vector<std::pair<LONG, std::wstring>>{{501, L""}, {500, L""}}));

  // Cancel: the id of a running transfer ends it for the user interfaces; another changes nothing.
  const struct {
    const wchar_t* id;
    std::vector<std::pair<LONG, std::wstring>> notified;
  } cancels[] = {
      {L"other", {}},
      {L"", {}},
      {L"up-1", {{503, L"Canceled"}}},
      {L"down-1", {{502, L"Canceled"}}},
  };
  // The cases run in sequence on the same two transfers. Each looks only at the updates added by
  // its own call, and Cancel answers VARIANT_TRUE even for an id that matches no transfer.
  for (const auto& c : cancels) {
    SCOPED_TRACE(std::string(c.id, c.id + wcslen(c.id)));
    const size_t before = UpdatesSoFar().size();
    VARIANT_BOOL result = 7;
    _bstr_t id(c.id);
    EXPECT_EQ(core_->Cancel(id, &result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    std::vector<ControlUpdate> updates = UpdatesSoFar();
    updates.erase(updates.begin(), updates.begin() + static_cast<long>(before));
    EXPECT_EQ(Pairs(updates), c.notified);
  }
  core_->ClearQueue();
}

TEST_F(CoreInterfacesTest, ATransferThatAStoppingQueueRefusesEndsAtOnce) {
  SetState(StateFor(true));
  core_->HoldWorker();
  // The stop runs on a thread of its own, so this thread can make requests while the queue is
  // stopping. The thread must be joined before the test ends, because destroying a joinable
  // std::thread terminates the process.
  std::thread stopper = core_->BeginStop();
  VARIANT_BOOL accepted = 7;
  _bstr_t up(L"up-2");
  EXPECT_EQ(core_->UploadRequest(up, nullptr, &accepted), S_OK);
  EXPECT_EQ(accepted, VARIANT_FALSE);
  accepted = 7;
  _bstr_t down(L"down-2");
  EXPECT_EQ(core_->DownloadRequest(down, nullptr, &accepted), S_OK);
  EXPECT_EQ(accepted, VARIANT_FALSE);
  core_->ReleaseWorker();
  stopper.join();
  // The start is announced even though the queue then refuses the request, so an end with "Error"
  // has to follow: 501 is closed by 503, and 500 by 502. Without it a user interface would keep
  // showing a transfer that never runs.
  EXPECT_EQ(Pairs(Only(UpdatesSoFar(), {500, 501, 502, 503})),
            (std::vector<std::pair<LONG, std::wstring>>{{501, L""}, {503, L"Error"}, {500, L""}, {502, L"Error"}}));
}

TEST_F(CoreInterfacesTest, ADownloadOverUncommittedOfflineEditsNeedsTheUsersConsent) {
  SetState(StateFor(true));
  // The edit is deliberately left without CommitEdit, since pending changes in the offline memory
  // are what make the download ask the user.
  Parameter(1, kTagId)->GetValueWrapper()->SetValueAsText(L"EDITED");
  ASSERT_TRUE(Memory(1)->HasUncommittedChanges());
  // The scripted answer of the dialog: the user presses Cancel.
  core_->dialogAnswer = L"<FDT><UserMessage resultMessage='buttonCancel'/></FDT>";
  VARIANT_BOOL accepted = 7;
  _bstr_t id(L"down-3");
  EXPECT_EQ(core_->DownloadRequest(id, nullptr, &accepted), S_OK);
  EXPECT_EQ(accepted, VARIANT_FALSE);
  EXPECT_FALSE(core_->RequestQueue().IsRunning()) << "nothing queued";
  // The question comes before the announcement, so a declined download sends no 500 and needs no
  // closing 502, unlike one that a stopping queue refuses.
  EXPECT_TRUE(Only(UpdatesSoFar(), {500}).empty());
}

TEST_F(CoreInterfacesTest, AMethodRunsOnlyWhereTheQueueTakesIt) {
  VARIANT_BOOL accepted = 7;
  _bstr_t caller(L"Some.UICtrl");
  _bstr_t method(L"calibrate");
  EXPECT_EQ(core_->ExecuteMethod(caller, method, &accepted), S_OK);
  EXPECT_EQ(accepted, VARIANT_FALSE) << "before the communication is set";
  EXPECT_FALSE(core_->RequestQueue().IsRunning());

  core_->HoldWorker();
  // The test sets no state between the two ExecuteMethod calls. The second one meets a held worker
  // and a queue that already has a request in it.
  ASSERT_EQ(Manage(2, 11, L"waiting"), VARIANT_TRUE);
  EXPECT_EQ(core_->ExecuteMethod(caller, method, &accepted), S_OK);
  EXPECT_EQ(accepted, VARIANT_TRUE);
  const std::vector<Queued> queued = core_->QueuedRequests();
  ASSERT_EQ(queued.size(), 2u);
  // A method waits its turn behind the earlier request, whereas an upload or download goes to the
  // head.
  EXPECT_EQ(queued[1].kind, 5) << "at the back";
  EXPECT_EQ(queued[1].text, L"calibrate");
  core_->ClearQueue();
}

TEST_F(CoreInterfacesTest, TheDescriptionsComeFromTheUserInterfaceService) {
  _bstr_t progId(L"Asking.UICtrl");
  _bstr_t list(L"<ListOfControls/>");
  // The view data comes back exactly as scripted here. The other answers repeat the caller's
  // arguments in their `of` attribute, which shows that prog id, memory and view or parameter id
  // arrive unchanged and in order.
  script_.viewData = L"<ViewData preEditActionFlag='0'/>";
  const struct {
    const char* name;
    std::function<HRESULT(BSTR*)> call;
    const wchar_t* answer;
  } cases[] = {
      {"layout", [&](BSTR* out) { return core_->GetLayoutDescription(progId, 2, out); },
       L"<UILayoutDescription user='1' of='Asking.UICtrl 2'/>"},
      {"view layout", [&](BSTR* out) { return core_->GetViewLayoutDescription(progId, 1, 7, out); },
       L"<UILayoutDescription user='1' of='Asking.UICtrl 1 7'/>"},
      {"view data of a view", [&](BSTR* out) { return core_->GetViewDataOfView(progId, 2, 9, out); },
       L"<ViewData user='1' of='Asking.UICtrl 2 9'/>"},
      {"view data", [&](BSTR* out) { return core_->GetViewData(2, list, out); }, L"<ViewData preEditActionFlag='0'/>"},
      {"parameter", [&](BSTR* out) {
         LONG type = 0;
         const HRESULT hr = core_->GetParameterDescription(1, 24, &type, out);
         // The type is filled in only together with the description: without a place for the text
         // the call fails with E_POINTER and the type stays 0.
         EXPECT_EQ(type, out ? 7 : 0);
         return hr;
       },
       L"<ControlData of='1 24'/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BSTR out = nullptr;
    EXPECT_EQ(c.call(&out), S_OK);
    EXPECT_EQ(std::wstring(out ? out : L"(null)"), c.answer);
    // The caller owns the returned string and frees it; SysFreeString accepts null, so a failed
    // case needs no check.
    SysFreeString(out);
    EXPECT_EQ(c.call(nullptr), E_POINTER);
  }
}

TEST_F(CoreInterfacesTest, AnAcceptedInstrumentModeIsAnnounced) {
  // An empty answer of the service means that the value was accepted, any other text is the reason
  // for the refusal. The notification 0x10000000 needs both an accepted value and parameter 87, so
  // each of the last two cases breaks one of these conditions.
  const struct {
    const char* name;
    LONG parameterId;
    const wchar_t* serviceAnswer;
    size_t announced;
  } cases[] = {
      {"mode accepted", 87, L"", 1},
      {"mode refused", 87, L"Value out of range", 0},
      {"another parameter accepted", 24, L"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script_.engineeringValueAnswer = c.serviceAnswer;
    const size_t before = Only(UpdatesSoFar(), {0x10000000}).size();
    BSTR result = nullptr;
    _bstr_t value(L"3");
    EXPECT_EQ(core_->SetEngineeringValue(2, c.parameterId, value, &result), S_OK);
    EXPECT_EQ(std::wstring(result ? result : L""), c.serviceAnswer);
    SysFreeString(result);
    EXPECT_EQ(Only(UpdatesSoFar(), {0x10000000}).size() - before, c.announced);
  }
  EXPECT_EQ(core_->SetEngineeringValue(2, 87, _bstr_t(L"4"), nullptr), S_OK) << "the answer is optional";
}

TEST_F(CoreInterfacesTest, MapFunctionIdMapsTheTwoFunctionsOfTheOnlineUserInterface) {
  const struct {
    const wchar_t* functionId;
    LONG value;
  } cases[] = {{L"3", 2}, {L"2", 1}, {L"5", 99}, {L"0", 99}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.functionId, c.functionId + wcslen(c.functionId)));
    const std::wstring call = L"<FDTFunctionCall xmlns:func='x-schema:DTMFunctionsSchema.xml' func:functionId='" +
                              std::wstring(c.functionId) + L"'/>";
    LONG value = 99;
    EXPECT_EQ(core_->MapFunctionId(_bstr_t(call.c_str()), &value), S_OK);
    EXPECT_EQ(value, c.value);
  }
  LONG value = 99;
  // Text that can't be parsed is an error, unlike an unknown function id, but it too leaves the
  // value as it was.
  EXPECT_EQ(core_->MapFunctionId(_bstr_t(L"not xml"), &value), E_FAIL);
  EXPECT_EQ(value, 99);
}

TEST_F(CoreInterfacesTest, TheObserveParametersAreTheObserveServicesDocument) {
  IObserveService* observe = core_->GetDeviceModel()->GetObserveService();
  ASSERT_NE(observe, nullptr);
  // Observing a parameter gives the document some content, so the comparison below can't pass
  // merely because both sides are empty.
  observe->AddObservedParameter(24);
  BSTR parameters = nullptr;
  EXPECT_EQ(core_->GetObserveUIParams(&parameters), S_OK);
  ASSERT_NE(parameters, nullptr);
  EXPECT_EQ(std::wstring(parameters), observe->GetObserveUIParams().wstr());
  EXPECT_NE(std::wstring(parameters).find(L"24"), std::wstring::npos) << parameters;
  SysFreeString(parameters);
}

TEST_F(CoreInterfacesTest, TheMethodLayerCallsNeedTheDeviceModel) {
  VARIANT_BOOL result = 7;
  // With a device model present, cancelling succeeds even when there is nothing to cancel. This
  // sets the baseline for the failures that follow once the model is taken away.
  EXPECT_EQ(core_->CancelMethod(nullptr, &result), S_OK) << "no method runs";
  EXPECT_EQ(result, VARIANT_TRUE);
  core_->ReplaceDeviceModel(nullptr);
  // Counted after the model was removed, so only the three failing calls below add to the log, one
  // entry each. Their out values must still be set: VARIANT_FALSE for the flags and null for the
  // text.
  const size_t before = log_.Entries().size();
  result = 7;
  EXPECT_EQ(core_->CancelMethod(nullptr, &result), E_FAIL);
  EXPECT_EQ(result, VARIANT_FALSE);
  result = 7;
  EXPECT_EQ(core_->SetMethodResponse(_bstr_t(L"<Response/>"), &result), E_FAIL);
  EXPECT_EQ(result, VARIANT_FALSE);
  BSTR text = nullptr;
  EXPECT_EQ(core_->GetObserveUIParams(&text), E_FAIL);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(log_.Entries().size(), before + 3) << "each failure logged";
}

// --- the observers ----------------------------------------------------------------------------------

TEST_F(CoreInterfacesTest, TheRegisteredTransitionsTellTheFrameThatTheFunctionsChanged) {
  // OnStateChanged is called directly with each pair, so the state machine takes no part. Only the
  // step from Up to ExistingCreated also links the address, which turns the model's 9 into the
  // DTM's 0; in the other two cases the 9 stays.
  const struct {
    LONG previous;
    LONG next;
    bool linksAddress;
  } cases[] = {
      {DTMState::Up, DTMState::ExistingCreated, true},
      {DTMState::CommunicationSet, DTMState::Configured, false},
      {DTMState::Configured, DTMState::CommunicationSet, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.next);
    // An address in the model that is not the DTM's (0).
    Parameter(1, kPollingAddress)->GetValueWrapper()->SetUInt8(9);
    Memory(1)->CommitEdit();
    const size_t before = core_->FrameCalls().size();
    core_->OnStateChanged(c.previous, c.next, L"");
    std::vector<std::wstring> calls = core_->FrameCalls();
    calls.erase(calls.begin(), calls.begin() + static_cast<long>(before));
    // Comparing the whole list proves that the transition makes exactly one call to the frame.
    EXPECT_EQ(calls, std::vector<std::wstring>{L"FunctionChanged"});
    EXPECT_EQ(Parameter(1, kPollingAddress)->GetValueWrapper()->GetUInt8(), c.linksAddress ? 0 : 9);
  }
}

TEST_F(CoreInterfacesTest, TheDevicesTagBecomesTheDtmsTag) {
  core_->GetPersistenceManager()->Initialize(core_.get(), core_.get(), core_.get(), core_.get(),
                                             core_->GetDeviceType());
  // Holding the worker keeps the tag's request countable. The queue is not cleared between the
  // cases, so the typed edit, which queues nothing, has to come before the device reply, which
  // leaves one request behind.
  core_->HoldWorker();
  const struct {
    const char* name;
    bool fromDevice;
    const wchar_t* tag;
  } cases[] = {{"typed edit", false, L"EDIT-1"}, {"device reply", true, L"REPLY-2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = core_->FrameCalls().size();
    CPrimitiveParameter* tag = Parameter(2, kTagId);
    if (c.fromDevice) {
      // As a reply stores it: other raw bytes, then the raw-value notification.
      CPrimitiveParameter* scratch = Parameter(1, kTagId);
      // The offline tag serves as an encoder: it turns the text into the raw form that a reply
      // would carry. The bytes are then copied and stored in the online tag.
      scratch->GetValueWrapper()->SetValueAsText(c.tag);
      Memory(1)->CommitEdit();
      const std::vector<BYTE> bytes(scratch->GetRawValue(), scratch->GetRawValue() + scratch->GetSize());
      tag->SetRawValue(bytes.data());
    } else {
      tag->GetValueWrapper()->SetValueAsText(c.tag);
    }
    // Both ways change the DTM's tag at once and tell the frame. Only the device's reply also
    // queues a request of kind 9.
    EXPECT_EQ(core_->Callback_GetTag().wstr(), c.tag);
    std::vector<std::wstring> calls = core_->FrameCalls();
    calls.erase(calls.begin(), calls.begin() + static_cast<long>(before));
    EXPECT_NE(std::find(calls.begin(), calls.end(), L"ParameterChanged"), calls.end());
    const std::vector<Queued> queued = core_->QueuedRequests();
    EXPECT_EQ(queued.size(), c.fromDevice ? 1u : 0u);
    if (!queued.empty()) {
      EXPECT_EQ(queued[0].kind, 9);
    }
  }
  // The tag-changed request saves the data set and tells the user interfaces the tag.
  core_->GetPersistenceManager()->SetDirty();
  // The data set is marked dirty before the worker is let go, because the request saves only what
  // is dirty. Draining then waits for the request, so the checks below see its results.
  core_->ReleaseWorker();
  core_->DrainWorker();
  // Exactly one notification, with the device's tag: the typed "EDIT-1" is not announced this way.
  EXPECT_EQ(Pairs(Only(UpdatesSoFar(), {0x20000000})), (std::vector<std::pair<LONG, std::wstring>>{{0x20000000, L"REPLY-2"}}));
  const std::vector<std::wstring> calls = core_->FrameCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), L"SaveRequest"), calls.end());
}

}  // namespace
}  // namespace dtmcore_test
