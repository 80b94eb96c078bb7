// Answers of the stand-in frame that a test shapes: later, held until the test lets them go, with
// a call back into the DTM first; the frame thread serves other calls meanwhile. And the documents
// a DTM sends, checked against the frame's schema set as they arrive.
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "FrameTestSupport.h"
#include "frame/AnswerGate.h"
#include "platform/win32/VirtualClock.h"

namespace {

using frame::Answer;
using frame::AnswerGate;

// A call of one of the DTM's worker threads: the container from the global interface table, in an
// apartment of the worker's own, so that the call runs on the frame thread.
template <class Itf, class Call>
std::future<HRESULT> FromWorker(DWORD cookie, Call call) {
  // cookie and call are captured by value because the worker can outlive this function's frame.
  // The async policy forces a thread of its own; a deferred task would run on whichever thread
  // calls get. The future's destructor waits for the worker, so a test that leaves early still
  // blocks there until the call has returned.
  return std::async(std::launch::async, [cookie, call] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HRESULT hr;
    {
      // The inner block ends the interface pointer's life before CoUninitialize; released later,
      // it would outlive the apartment it was fetched in.
      _com_ptr_t<Itf> face;
      hr = FetchFromWorker(cookie, &face);
      if (SUCCEEDED(hr)) hr = call(face);
    }
    CoUninitialize();
    return hr;
  });
}

// Whether the call has returned within realMs: only for checks that it has NOT (a call that must
// return is waited for with get, without bound).
bool Done(std::future<HRESULT>& f, int realMs = 0) {
  // With realMs 0 this is a plain poll. A larger bound gives a wrong early return time to show
  // itself, at the cost of that much real time in a passing run.
  return f.wait_for(std::chrono::milliseconds(realMs)) == std::future_status::ready;
}

// Opens the gate when the test ends, also after a failed assertion, so that the held call (and
// the worker that waits for it) can end.
struct OpenedAtEnd {
  std::shared_ptr<AnswerGate> gate;
  ~OpenedAtEnd() { gate->Open(); }
};

TEST_F(FrameTest, ASaveCanBeMadeInsideTheDtmsSaveRequestBeforeTheFrameAnswers) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  dtm->SetData(L"changed");
  frame_->SetSavesOnRequest(false);  // only the call back saves
  bool requestOpen = false;
  DWORD callBackThread = 0;
  // The callback takes the locals by reference. That holds because it runs within the SaveRequest
  // below, and RunOnFrameThread comes back after that call has ended.
  frame_->QueueAnswer(L"IFdtContainer::SaveRequest", Answer().CallingBack([&] {
    callBackThread = GetCurrentThreadId();
    // A bound of 0 asks about now: a call counts for WaitForCalls once it has been answered, so a
    // failed wait for one SaveRequest means that the request is still open.
    requestOpen = !frame_->WaitForCalls(L"IFdtContainer::SaveRequest", 1, 0);
    EXPECT_EQ(frame_->SaveDtm(L"Positioner_1"), S_OK);
  }));
  VARIANT_BOOL accepted = VARIANT_FALSE;
  frame_->RunOnFrameThread([&] { dtm->container->SaveRequest(_bstr_t(L"Positioner_1"), &accepted); });
  EXPECT_EQ(accepted, VARIANT_TRUE);
  EXPECT_TRUE(requestOpen) << "the Save ran inside the SaveRequest";
  EXPECT_EQ(callBackThread, frame_->FrameThreadId());
  EXPECT_EQ(dtm->Calls().back(), L"Save");
  EXPECT_TRUE(frame_->HasProjectStream(L"Positioner_1"));
  EXPECT_FALSE(dtm->dirty);
}

TEST_F(FrameTest, ASecondSaveRequestIsServedWhileTheFirstIsHeld) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  auto gate = std::make_shared<AnswerGate>();
  frame_->QueueAnswer(L"IFdtContainer::SaveRequest", Answer().HeldBy(gate));
  // An accepted flag other than VARIANT_TRUE is folded into the HRESULT: S_OK with VARIANT_FALSE
  // becomes S_FALSE, so a single comparison with S_OK covers both. The flag stays on the worker's
  // stack, so the two workers share nothing here.
  auto save = [](IFdtContainerPtr& container) {
    VARIANT_BOOL accepted = VARIANT_FALSE;
    HRESULT hr = container->SaveRequest(_bstr_t(L"Positioner_1"), &accepted);
    return SUCCEEDED(hr) && accepted != VARIANT_TRUE ? S_FALSE : hr;
  };
  std::future<HRESULT> first = FromWorker<IFdtContainer>(dtm->containerCookie, save);
  // Declared after first and so destroyed before it: on an early exit the gate opens before the
  // destructor of first waits for its worker. In the other order that wait would not end.
  OpenedAtEnd opened{gate};
  // The one queued answer must be taken by the first request before the second starts. Otherwise
  // the second might take it and be held instead.
  ASSERT_TRUE(gate->WaitUntilHeld(1, INFINITE));
  std::future<HRESULT> second = FromWorker<IFdtContainer>(dtm->containerCookie, save);
  // The frame thread serves the second request while the first is held (get waits for it).
  EXPECT_EQ(second.get(), S_OK);
  EXPECT_FALSE(Done(first));
  EXPECT_TRUE(frame_->WaitForCalls(L"IFdtContainer::SaveRequest", 1, 0));
  EXPECT_FALSE(frame_->WaitForCalls(L"IFdtContainer::SaveRequest", 2, 0));
  gate->Open();
  EXPECT_EQ(first.get(), S_OK);
  EXPECT_TRUE(frame_->WaitForCalls(L"IFdtContainer::SaveRequest", 2, 0));
  const std::vector<std::wstring> calls = dtm->Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), L"Save"), 2);
  for (const frame::CallRecord& call : frame_->Calls(L"IFdtContainer::SaveRequest"))
    EXPECT_EQ(call.threadId, frame_->FrameThreadId());
}

TEST_F(FrameTest, ADelayedLockAnswerComesLaterFromTheFrameThreadWhichGoesOnMeanwhile) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  std::future<HRESULT> lock;  // ends after the clock's scope, when the delay runs on in real time
  platform::VirtualClock::Scope clock;
  frame_->QueueAnswer(L"IFdtContainer::LockDataSet", Answer().After(500));
  lock = FromWorker<IFdtContainer>(dtm->containerCookie, [](IFdtContainerPtr& container) {
    VARIANT_BOOL locked = VARIANT_FALSE;
    HRESULT hr = container->LockDataSet(_bstr_t(L"Positioner_1"), &locked);
    return SUCCEEDED(hr) && locked != VARIANT_TRUE ? S_FALSE : hr;
  });
  // The delay must have begun before the clock moves, or the steps below would not measure it from
  // its start.
  ASSERT_TRUE(platform::VirtualClock::WaitForTimedWaiters(1));
  bool ran = false;
  frame_->RunOnFrameThread([&] { ran = true; });
  EXPECT_TRUE(ran) << "other work runs on the frame thread while the answer waits";
  EXPECT_FALSE(Done(lock));
  // The lock itself waits with the answer: it is not taken early and then reported late.
  EXPECT_FALSE(frame_->IsLockedByDtm(L"Positioner_1"));
  // The frame thread waits on for the rest of the delay.
  ASSERT_TRUE(platform::VirtualClock::WaitForTimedWaiters(1));
  // 499 of the 500 ms leave the answer pending, and the 20 ms of real time let an early one show.
  // The one further ms completes 499 + 1 = 500 and releases it.
  ASSERT_TRUE(platform::VirtualClock::Advance(499));
  EXPECT_FALSE(Done(lock, 20));
  ASSERT_TRUE(platform::VirtualClock::Advance(1));
  EXPECT_EQ(lock.get(), S_OK);
  EXPECT_TRUE(frame_->IsLockedByDtm(L"Positioner_1"));
  EXPECT_EQ(frame_->Calls(L"IFdtContainer::LockDataSet")[0].threadId, frame_->FrameThreadId());
}

TEST_F(FrameTest, AHeldUserDialogIsAnsweredLaterWithTheButtonTheTestChooses) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  auto gate = std::make_shared<AnswerGate>();
  frame_->QueueAnswer(L"IFdtDialog::UserDialog", Answer().HeldBy(gate));
  // Declared before the future, so it outlives the worker that writes it by reference, even if an
  // assertion ends the test early. The test reads it after get, which orders the worker's write
  // before the read.
  std::wstring answer;
  std::future<HRESULT> dialog = FromWorker<IFdtDialog>(dtm->containerCookie, [&answer](IFdtDialogPtr& face) {
    BSTR result = nullptr;
    HRESULT hr = face->UserDialog(
        _bstr_t(L"Positioner_1"),
        _bstr_t(L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTUserMessageSchema.xml'><FDTUserMessage "
                L"messageType='messageQuestion' messageButtons='buttonsYesNo' messageDefault='buttonYes'/></FDT>"),
        &result);
    answer = Take(result);
    return hr;
  });
  OpenedAtEnd opened{gate};
  ASSERT_TRUE(gate->WaitUntilHeld(1, INFINITE));
  EXPECT_FALSE(Done(dialog, 20));
  // The button comes with the opening, and it differs from the default in the question, buttonYes.
  // The check therefore can't pass by falling back to the default.
  gate->Open(Answer::Button(L"buttonNo"));
  EXPECT_EQ(dialog.get(), S_OK);
  EXPECT_NE(answer.find(L"resultMessage=\"buttonNo\""), std::wstring::npos) << answer;
  EXPECT_TRUE(frame_->Faults().empty());
}

// Reads the file as bytes and widens each byte to one wchar_t, without decoding. The fixtures
// therefore have to be plain ASCII: a UTF-8 character of two bytes would become two characters. A
// file that can't be opened yields an empty string.
std::wstring Fixture(const char* name) {
  std::ifstream in(std::filesystem::path(PROJECT_SOURCE_ROOT) / "tests/frame/fixtures" / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string bytes = text.str();
  return std::wstring(bytes.begin(), bytes.end());
}

TEST_F(FrameTest, ADocumentTheDtmSendsThatDoesNotValidateIsRecordedAsItsFault) {
  // call is the name under which the fault has to be recorded; send passes a document to the
  // matching interface, queried from the container. The two documents differ in whether a fault is
  // expected.
  struct Case {
    const wchar_t* call;
    std::function<HRESULT(IFdtContainer*, const std::wstring&)> send;
    std::wstring valid;
    std::wstring invalid;
  };
  auto events = [](IFdtContainer* c) { return IDtmEventsPtr(c); };
  const std::wstring wrongRoot = L"<FDT xmlns='x-schema:DTMParameterSchema.xml'/>";
  const Case cases[] = {
      {L"IDtmEvents2::OnStateChanged",
       [](IFdtContainer* c, const std::wstring& d) {
         return IDtmEvents2Ptr(c)->OnStateChanged(_bstr_t(L"Positioner_1"), _bstr_t(d.c_str()));
       },
       Fixture("state-transition.xml"),
       L"<FDT xmlns='x-schema:DTMStateSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmStateTransition>"
       L"<fdt:CommunicationError communicationError='lost'/></DtmStateTransition></FDT>"},
      {L"IDtmAuditTrailEvents::OnAuditTrailEvent",
       [](IFdtContainer* c, const std::wstring& d) {
         return IDtmAuditTrailEventsPtr(c)->OnAuditTrailEvent(_bstr_t(L"Positioner_1"), _bstr_t(d.c_str()));
       },
       Fixture("audit-function-event.xml"), L"<Audit/>"},
      {L"IDtmEvents::OnScanResponse",
       [=](IFdtContainer* c, const std::wstring& d) { return events(c)->OnScanResponse(_bstr_t(L"ID"), _bstr_t(d.c_str())); },
       Fixture("topology-scan-empty.xml"), wrongRoot},
      {L"IDtmEvents::OnPrint",
       [=](IFdtContainer* c, const std::wstring& d) { return events(c)->OnPrint(_bstr_t(L"Positioner_1"), _bstr_t(d.c_str())); },
       Fixture("function-call.xml"),
       L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml'><FDTFunctionCall><Unknown/></FDTFunctionCall></FDT>"},
      {L"IFdtActiveX::OpenActiveXControlRequest",
       [](IFdtContainer* c, const std::wstring& d) {
         VARIANT_BOOL opened = VARIANT_FALSE;
         return IFdtActiveXPtr(c)->OpenActiveXControlRequest(_bstr_t(L"Positioner_1"), _bstr_t(d.c_str()), &opened);
       },
       Fixture("function-call.xml"), L"not xml"},
      {L"IFdtDialog::UserDialog",
       [](IFdtContainer* c, const std::wstring& d) {
         BSTR answer = nullptr;
         HRESULT hr = IFdtDialogPtr(c)->UserDialog(_bstr_t(L"Positioner_1"), _bstr_t(d.c_str()), &answer);
         SysFreeString(answer);
         return hr;
       },
       Fixture("user-message-question.xml"),
       L"<FDT xmlns='x-schema:FDTUserMessageSchema.xml'><FDTUserMessage messageType='messageShout'/></FDT>"},
      {L"IFrameScanEvents::OnScanResponse",
       [](IFdtContainer* c, const std::wstring& d) { return IFrameScanEventsPtr(c)->OnScanResponse(_bstr_t(L"ID"), _bstr_t(d.c_str())); },
       Fixture("topology-scan-empty.xml"), L"<Scan/>"},
  };
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call, c.call + wcslen(c.call)));
    // Faults pile up across the cases, so each case compares with the count at its start: the
    // valid document leaves it as it was, the invalid one raises it by exactly one.
    const size_t before = frame_->Faults().size();
    frame_->RunOnFrameThread([&] { c.send(dtm->container, c.valid); });
    EXPECT_EQ(frame_->Faults().size(), before) << (frame_->Faults().empty() ? std::wstring() : frame_->Faults().back().fault).c_str();
    frame_->RunOnFrameThread([&] { c.send(dtm->container, c.invalid); });
    const std::vector<frame::DtmFault> faults = frame_->Faults();
    // Fatal, because back() on an empty vector would be undefined.
    ASSERT_EQ(faults.size(), before + 1);
    EXPECT_EQ(faults.back().node, L"Positioner_1");
    EXPECT_EQ(faults.back().call, c.call);
    EXPECT_FALSE(faults.back().fault.empty());
  }
}

TEST_F(FrameTest, TheChannelOfACommunicationNodeSpeaksTheFdtVersionOfTheFramesSchemaSet) {
  struct Case {
    const char* name;
    frame::SchemaSet schemas;
    std::optional<frame::HartFdtVersion> version;
    const wchar_t* answer;  // what a sink with IFdtCommunicationEvents2 receives
  };
  const Case cases[] = {
      {"FDT 1.2 frame", frame::SchemaSet::Fdt12, std::nullopt, L"OnConnectResponse"},
      {"FDT 1.2.1 frame", frame::SchemaSet::Fdt121, std::nullopt, L"OnConnectResponse2"},
      {"FDT 1.2.1 frame, an FDT 1.2 channel", frame::SchemaSet::Fdt121, frame::HartFdtVersion::Fdt12, L"OnConnectResponse"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame_->SetSchemaSet(c.schemas);
    // A fresh node in each round, Modem_0 to Modem_2, added after the schema set is chosen, so
    // that its channel is made under that set.
    const std::wstring node = L"Modem_" + std::to_wstring(n++);
    ASSERT_EQ(frame_->AddCommunicationNode(node, nullptr, c.version), S_OK);
    // The sink can take both forms of the response, so the method it records shows the channel's
    // choice and not a limit of the sink.
    CComPtr<harttest::RecordingSink> sink = new harttest::RecordingSink(true);
    VARIANT_BOOL accepted = VARIANT_FALSE;
    ASSERT_EQ(frame_->Channel(node)->ConnectRequest(sink, _bstr_t(L"0A1B2C3D-0000-0000-0000-000000000001"),
                                                    _bstr_t(FdtHartProtocolId),
                                                    _bstr_t(harttest::ConnectDocument(L"PT-1", L"0").c_str()), &accepted),
              S_OK);
    ASSERT_EQ(accepted, VARIANT_TRUE);
    ASSERT_TRUE(sink->WaitFor(1));
    EXPECT_EQ(sink->Calls()[0].method, c.answer);
    EXPECT_TRUE(frame_->Responder(node)) << "the frame scripts the channel";
  }
}

}  // namespace
