// Calls of a DTM's worker threads reach the frame as they do in COM: the container fetched from
// the global interface table in the worker's own apartment is a proxy, and every call through it
// runs on the frame thread.
#include <thread>

#include "FrameTestSupport.h"
#include "platform/com/GlobalInterfaceTable.h"

namespace {

struct WorkerCase {
  const char* apartment;
  DWORD coInit;
};

// Each TEST_P below runs once per WorkerCase, so with a worker in a single-threaded and in a
// multithreaded apartment.
class FrameFromWorkers : public FrameTest, public ::testing::WithParamInterface<WorkerCase> {};

TEST_P(FrameFromWorkers, AnIDtmEventsCallFromAWorkerThreadArrivesOnTheFrameThread) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  ASSERT_NE(dtm->containerCookie, 0u);
  DWORD worker = 0;
  // Both start as failures: an ASSERT inside the lambda leaves just the lambda, so a worker that
  // stops early has to be noticed by the checks after the join.
  HRESULT fetched = E_UNEXPECTED, called = E_UNEXPECTED;
  std::thread([&] {
    // S_OK and not S_FALSE: the thread is new, so this has to be its first initialization.
    ASSERT_EQ(CoInitializeEx(nullptr, GetParam().coInit), S_OK);
    worker = GetCurrentThreadId();
    IDtmEventsPtr events;
    fetched = FetchFromWorker(dtm->containerCookie, &events);
    if (SUCCEEDED(fetched)) called = events->OnProgress(_bstr_t(L"Positioner_1"), _bstr_t(L"Upload"), 40, VARIANT_TRUE);
    // The proxy is released while its apartment still exists; at the end of the lambda it would be
    // too late.
    events = nullptr;
    CoUninitialize();
  }).join();
  ASSERT_EQ(fetched, S_OK);
  EXPECT_EQ(called, S_OK);
  auto calls = frame_->Calls(L"IDtmEvents::OnProgress");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].threadId, frame_->FrameThreadId());
  EXPECT_NE(calls[0].threadId, worker);
  // Arguments are recorded as text. VARIANT_TRUE is -1 in COM, hence the last entry.
  EXPECT_EQ(calls[0].arguments, (std::vector<std::wstring>{L"Positioner_1", L"Upload", L"40", L"-1"}));
}

TEST_P(FrameFromWorkers, ASaveRequestFromAWorkerThreadIsSavedOnTheFrameThread) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  dtm->data = L"uploaded";
  // All three start false, so a worker that can't fetch the container fails the checks after the
  // join.
  VARIANT_BOOL locked = VARIANT_FALSE, saved = VARIANT_FALSE, unlocked = VARIANT_FALSE;
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, GetParam().coInit), S_OK);
    IFdtContainerPtr container;
    if (SUCCEEDED(FetchFromWorker(dtm->containerCookie, &container))) {
      // As the DTM's request queue does at the end of an upload.
      container->LockDataSet(_bstr_t(L"Positioner_1"), &locked);
      // Calls through the proxy are synchronous, so lock, save and unlock reach the frame in this
      // order.
      container->SaveRequest(_bstr_t(L"Positioner_1"), &saved);
      container->UnlockDataSet(_bstr_t(L"Positioner_1"), &unlocked);
    }
    container = nullptr;
    CoUninitialize();
  }).join();
  EXPECT_EQ(locked, VARIANT_TRUE);
  EXPECT_EQ(saved, VARIANT_TRUE);
  EXPECT_EQ(unlocked, VARIANT_TRUE);
  // The DTM's own Save is checked as well as the request: the frame calls the DTM from its thread,
  // not from the worker's.
  EXPECT_EQ(dtm->ThreadOf(L"Save"), frame_->FrameThreadId());
  EXPECT_TRUE(frame_->HasProjectStream(L"Positioner_1"));
  for (const wchar_t* call : {L"IFdtContainer::LockDataSet", L"IFdtContainer::SaveRequest", L"IFdtContainer::UnlockDataSet"}) {
    auto calls = frame_->Calls(call);
    ASSERT_EQ(calls.size(), 1u) << call;
    EXPECT_EQ(calls[0].threadId, frame_->FrameThreadId()) << call;
  }
}

TEST_P(FrameFromWorkers, EveryFrameInterfaceServesWorkersOnTheFrameThread) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  std::wstring child = frame_->AddChildDtm(L"Positioner_1", L"Positioner_1/pv_Id", L"<DtmDeviceType/>");
  ASSERT_FALSE(child.empty());
  frame_->SetChildParameters(child, L"<FDT child='1'/>");
  // The whole record is compared at the end, so calls made during the setup must not stay in it.
  frame_->ClearCalls();
  std::wstring dialogAnswer, childParameters;
  VARIANT_BOOL transaction = VARIANT_FALSE, released = VARIANT_FALSE;
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, GetParam().coInit), S_OK);
    IFdtDialogPtr dialog;
    IFdtTopologyPtr topology;
    IDtmAuditTrailEventsPtr audit;
    IFrameScanEventsPtr scan;
    IFrameNavigationPtr navigation;
    ASSERT_EQ(FetchFromWorker(dtm->containerCookie, &dialog), S_OK);
    ASSERT_EQ(FetchFromWorker(dtm->containerCookie, &topology), S_OK);
    ASSERT_EQ(FetchFromWorker(dtm->containerCookie, &audit), S_OK);
    ASSERT_EQ(FetchFromWorker(dtm->containerCookie, &scan), S_OK);
    ASSERT_EQ(FetchFromWorker(dtm->containerCookie, &navigation), S_OK);
    BSTR answer = nullptr;
    dialog->UserDialog(_bstr_t(L"Positioner_1"),
                       _bstr_t(L"<FDT xmlns='x-schema:FDTUserMessageSchema.xml'><FDTUserMessage messageDefault='buttonYes'/></FDT>"), &answer);
    dialogAnswer = Take(answer);
    // A child DTM handed out through the proxy is used in the worker's apartment.
    IDtm* other = nullptr;
    // Success with a null pointer counts as no child; childParameters then stays empty and the
    // check after the join fails.
    if (SUCCEEDED(topology->GetDtmForSystemTag(_bstr_t(child.c_str()), &other)) && other) {
      IDtmParameterPtr parameters = IDtmParameterPtr(other);
      BSTR document = nullptr;
      if (parameters && SUCCEEDED(parameters->GetParameters(_bstr_t(L"FDT"), &document))) childParameters = Take(document);
      // parameters holds a reference of its own, from its query, so this gives back the one from
      // GetDtmForSystemTag.
      other->Release();
    }
    topology->ReleaseDtmForSystemTag(_bstr_t(child.c_str()), &released);
    audit->OnStartTransaction(_bstr_t(L"Positioner_1"), &transaction);
    scan->OnScanResponse(_bstr_t(L"ID"), _bstr_t(L"<Scan/>"));
    navigation->NavigationA(_bstr_t(L"first"), _bstr_t(L"second"));
    dialog = nullptr;
    topology = nullptr;
    audit = nullptr;
    scan = nullptr;
    navigation = nullptr;
    CoUninitialize();
  }).join();
  EXPECT_NE(dialogAnswer.find(L"resultMessage=\"buttonYes\""), std::wstring::npos) << dialogAnswer;
  EXPECT_EQ(childParameters, L"<FDT child='1'/>");
  EXPECT_EQ(released, VARIANT_TRUE);
  EXPECT_EQ(transaction, VARIANT_TRUE);
  // In the order of the worker's calls, which is fixed because each one waits for its reply.
  // GetParameters is in the list because a call on the child DTM is recorded by the frame too.
  const wchar_t* expected[] = {L"IFdtDialog::UserDialog", L"IFdtTopology::GetDtmForSystemTag", L"IDtmParameter::GetParameters",
                               L"IFdtTopology::ReleaseDtmForSystemTag", L"IDtmAuditTrailEvents::OnStartTransaction",
                               L"IFrameScanEvents::OnScanResponse", L"IFrameNavigation::NavigationA"};
  auto calls = frame_->Calls();
  // Fatal on a mismatch, since the loop indexes expected by the number of recorded calls.
  ASSERT_EQ(calls.size(), std::size(expected));
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].Name(), expected[i]);
    EXPECT_EQ(calls[i].threadId, frame_->FrameThreadId()) << expected[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Apartments, FrameFromWorkers,
                         ::testing::Values(WorkerCase{"single-threaded", COINIT_APARTMENTTHREADED},
                                           WorkerCase{"multithreaded", COINIT_MULTITHREADED}),
                         [](const ::testing::TestParamInfo<WorkerCase>& info) {
                           // GoogleTest allows letters, digits and underscores in these names, so
                           // the hyphen in single-threaded rules out using the text itself. Its
                           // first letter decides: 's' gives SingleThreaded, the 'm' of
                           // multithreaded gives MultiThreaded.
                           return std::string(info.param.apartment[0] == 's' ? "SingleThreaded" : "MultiThreaded");
                         });

}  // namespace
