// The frame's documentation call and the print request with the core inside the test: the ranges
// the print widens are set back also when the documentation fails, a call that the stopping queue
// cannot take answers at once, a call still waiting when the DTM or its communication is released
// ends with an empty documentation; and the identity check (its messages, states and notifications,
// the identity request of a function call) with the value-age limit raised while the online data
// set is made consistent.
#include <future>
#include <thread>

#include "DeviceModel/NumericOptions.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/OnlineConsistencyService.h"
#include "DeviceModel/UIService.h"
#include "EditCoreRig.h"
#include "dtmbase/DTMStateMachine.h"
#include "tests/DeviceModel/support/TestDescription.h"

namespace dtmcore_test {
namespace {

constexpr LONG kPrintRequestKind = 4;
const wchar_t kRuntime[] = L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml' operationPhase='runtime'/>";

std::wstring FunctionCall(LONG functionId) {
  return L"<FDT xmlns='x-schema:FDTFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
         L"<FDTFunctionCall func:functionId='" + std::to_wstring(functionId) + L"'/></FDT>";
}

struct Range {
  double minimum;
  double maximum;
  bool operator==(const Range& other) const { return minimum == other.minimum && maximum == other.maximum; }
};
std::ostream& operator<<(std::ostream& out, const Range& r) { return out << "[" << r.minimum << ", " << r.maximum << "]"; }

class CoreDocumentationTest : public EditCoreTest {
 protected:
  // The DTM with its communication set, and the function list as the frame read it last: the
  // online function is printable.
  void PrepareForPrinting() {
    SetState(DTMState::CommunicationSet);
    BSTR functions = nullptr;
    ASSERT_EQ(core_->_GetFunctions(_bstr_t(kRuntime), &functions), S_OK);
    SysFreeString(functions);
  }
  // The frame's documentation call for the function, on the calling thread.
  std::wstring Documentation(LONG functionId) {
    BSTR out = nullptr;
    EXPECT_EQ(core_->_GetDocumentation(_bstr_t(FunctionCall(functionId).c_str()), &out), S_OK);
    std::wstring text = out ? out : L"";
    SysFreeString(out);
    return text;
  }
  // The same on a thread of its own.
  std::future<std::wstring> DocumentationOnThread(LONG functionId) {
    return std::async(std::launch::async, [this, functionId] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      std::wstring text = Documentation(functionId);
      CoUninitialize();
      return text;
    });
  }
  Range RangeOf(ULONG id) {
    auto* numeric = dynamic_cast<CNumericParameter*>(Parameter(2, id));
    CNumericRange* range = numeric ? numeric->GetRanges() : nullptr;
    if (!range) return {0, 0};
    return {range->GetMinimum(), range->GetMaximum()};
  }
  // The level-1 log lines with the location since the entry count.
  size_t ErrorLines(const wchar_t* location, size_t since = 0) {
    size_t count = 0;
    const std::vector<LoggedEntry> entries = log_.Entries();
    for (size_t i = since; i < entries.size(); ++i)
      count += entries[i].level == 1 && entries[i].location.find(location) != std::wstring::npos;
    return count;
  }
  bool PrintServed() {
    for (const Queued& served : core_->Served())
      if (served.kind == kPrintRequestKind) return true;
    return false;
  }
};

// --- the print request ----------------------------------------------------------------------------

struct PrintCase {
  const char* name;
  bool documentationFails;  // the documentation of the online layout (200) throws
  size_t errorLines;        // the handler's level-1 lines
};

void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

class PrintRangesTest : public CoreDocumentationTest, public ::testing::WithParamInterface<PrintCase> {};

// Widened for the print and set back by the online memory's rules afterwards, whichever way the
// print ends: 90 has a rule that sets its range back, 91 has none and keeps the print's range.
TEST_P(PrintRangesTest, TheRulesSetTheWidenedRangesBackOnEveryWayOut) {
  const PrintCase& c = GetParam();
  if (c.documentationFails) script_.failingDocumentation = 200;
  PrepareForPrinting();
  const size_t before = log_.Entries().size();
  Documentation(3);
  EXPECT_EQ(ErrorLines(L"CDTMCoreImpl::HandlePrintRequest", before), c.errorLines);
  EXPECT_EQ(RangeOf(91), (Range{-199.9, 199.9})) << "the print widened the ranges";
  EXPECT_EQ(RangeOf(devicemodel_test::kPrintRangeWithRule), (Range{0.0, 1.0})) << "its rule set it back";
  EXPECT_EQ(RangeOf(124), (Range{-1.0, 3.0}));
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintRangesTest,
                         ::testing::Values(PrintCase{"Documented", false, 0}, PrintCase{"DocumentationThrows", true, 1}),
                         [](const ::testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

// --- the documentation call and the queue ------------------------------------------------------------

// A queue that is being stopped takes no print request: the call answers an empty documentation
// at once, while the worker is still busy, and nothing is printed (the ranges stay as they were);
// the same call prints once the queue runs again.
TEST_F(CoreDocumentationTest, ACallWhileTheQueueStopsAnswersAnEmptyDocumentationAtOnce) {
  const Range widened{-199.9, 199.9};
  PrepareForPrinting();
  ASSERT_NE(RangeOf(91), widened);
  core_->HoldWorker();
  std::thread stopper = core_->BeginStop();
  const size_t before = log_.Entries().size();
  EXPECT_EQ(Documentation(3), L"");
  EXPECT_EQ(ErrorLines(L"CDTMCoreImpl::_GetDocumentation", before), 0u) << "refused by the queue, not failed";
  core_->ReleaseWorker();
  stopper.join();
  EXPECT_FALSE(PrintServed());
  EXPECT_NE(RangeOf(91), widened);
  Documentation(3);
  EXPECT_EQ(RangeOf(91), widened) << "the queue starts again for the next call, which prints";
}

struct ReleaseCase {
  const char* name;
  std::function<void(EditCore&)> release;
};

void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

class WaitingCallTest : public CoreDocumentationTest, public ::testing::WithParamInterface<ReleaseCase> {};

// A release removes the queued print request unrun: the call that waits for it answers an empty
// documentation, while the worker is still busy with the request before it.
TEST_P(WaitingCallTest, AReleaseEndsAWaitingCallWithAnEmptyDocumentation) {
  PrepareForPrinting();
  core_->HoldWorker();
  std::future<std::wstring> documentation = DocumentationOnThread(3);
  for (;;) {
    const std::vector<Queued> queued = core_->QueuedRequests();
    if (!queued.empty() && queued.front().kind == kPrintRequestKind) break;
    Sleep(1);
  }
  std::thread releaser([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    GetParam().release(*core_);
    CoUninitialize();
  });
  EXPECT_EQ(documentation.get(), L"");
  core_->ReleaseWorker();
  releaser.join();
  EXPECT_FALSE(PrintServed());
}

INSTANTIATE_TEST_SUITE_P(
    Releases, WaitingCallTest,
    ::testing::Values(ReleaseCase{"PrepareToRelease", [](EditCore& core) { core.Callback_PrepareToRelease(); }},
                      ReleaseCase{"PrepareToReleaseCommunication",
                                  [](EditCore& core) {
                                    bool signalsItself = false;
                                    EXPECT_TRUE(core.Callback_PrepareToReleaseCommunication(signalsItself));
                                  }}),
    [](const ::testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

// --- the identity check before device work --------------------------------------------------------------

struct CheckCase {
  const char* name;
  bool deviceConfirmed;
  bool showDialog;
  bool result;
  LONG stateAfter;
  const wchar_t* answer;       // the text of 151
  const wchar_t* messageType;  // of the one user message; null: none
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class IdentityCheckTest : public CoreDocumentationTest, public ::testing::WithParamInterface<CheckCase> {};

// The online user interface hears the check's start (150) and its result (151 "1" or "2"); a
// confirmed device is shown only when asked, a mismatch always, as a stop message.
TEST_P(IdentityCheckTest, TellsTheOnlineUserInterfaceAndShowsWhatItFound) {
  const CheckCase& c = GetParam();
  script_.deviceConfirmed = c.deviceConfirmed;
  EXPECT_EQ(core_->CheckDeviceIdentity(c.showDialog), c.result);
  EXPECT_EQ(core_->IdentityCheckState(), c.stateAfter);
  std::vector<std::pair<LONG, std::wstring>> identity;
  for (const ControlUpdate& update : UpdatesSoFar())
    if (update.code == 150 || update.code == 151) identity.push_back({update.code, update.data});
  EXPECT_EQ(identity, (std::vector<std::pair<LONG, std::wstring>>{{150, L""}, {151, c.answer}}));
  const std::vector<std::wstring> dialogs = core_->Dialogs();
  ASSERT_EQ(dialogs.size(), c.messageType ? 1u : 0u);
  if (c.messageType) {
    EXPECT_NE(dialogs[0].find(c.messageType), std::wstring::npos) << dialogs[0];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdentityCheckTest,
    ::testing::Values(CheckCase{"ConfirmedAndShown", true, true, true, 1, L"1", L"messageInformation"},
                      CheckCase{"ConfirmedQuietly", true, false, true, 1, L"1", nullptr},
                      CheckCase{"OtherDevice", false, false, false, 2, L"2", L"messageStop"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// The identity request of a function call checks with the success message and tells the frame
// that the function has finished; a failed check is answered once by "IsIdentityCheckNeeded",
// which then finds the device to be checked again.
TEST_F(CoreDocumentationTest, TheIdentityRequestEndsTheFunctionAndAFailedCheckIsAnsweredOnce) {
  for (bool confirmed : {true, false}) {
    SCOPED_TRACE(confirmed ? "confirmed" : "other device");
    script_.deviceConfirmed = confirmed;
    const size_t calls = core_->FrameCalls().size();
    CommandRequest request;
    request.kind = 2;
    request.invokeId = L"fn-7";
    core_->ProcessRequest(&request);
    const std::vector<std::wstring> frameCalls = core_->FrameCalls();
    EXPECT_EQ(std::vector<std::wstring>(frameCalls.begin() + calls, frameCalls.end()),
              (std::vector<std::wstring>{L"UserDialog", L"FunctionFinished fn-7 1"}));
    _variant_t needed;
    core_->Callback_GetItem(L"IsIdentityCheckNeeded", needed);
    EXPECT_EQ(std::wstring(_bstr_t(needed)), confirmed ? L"0" : L"1");
    EXPECT_EQ(core_->IdentityCheckState(), confirmed ? 1 : 0) << "a failed check is to be made again";
    core_->Callback_GetItem(L"IsIdentityCheckNeeded", needed);
    EXPECT_EQ(std::wstring(_bstr_t(needed)), confirmed ? L"0" : L"1");
  }
}

// An optimizer that notes the value-age limit of the user-interface service whenever the
// consistency run asks it about a parameter.
class ExpiryNotingOptimizer : public ICommunicationOptimizer {
 public:
  ExpiryNotingOptimizer(CUIServiceBase* ui, bool readsNeeded) : ui_(ui), readsNeeded_(readsNeeded) {}
  void Remove(ULONG) override {}
  void Add(ULONG) override {}
  bool NeedsRead(ULONG) override {
    seen.push_back(ui_->GetExpiryTime());
    return readsNeeded_;
  }
  void Clear() override {}
  void InvalidateCommand(ULONG) override {}

  std::vector<ULONG> seen;  // the calling thread's only: the run is on it

 private:
  CUIServiceBase* ui_;
  bool readsNeeded_;
};

struct IdentityCase {
  const char* name;
  bool deviceConfirmed;
  bool readsNeeded;  // the run reads, which fails without a connected device
  LONG stateAfter;
  bool consistentAfter;
  bool runs;  // the consistency run takes place
};

void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }

class EnsureIdentityTest : public CoreDocumentationTest, public ::testing::WithParamInterface<IdentityCase> {};

// The value-age limit is 60 s while the online data set is made consistent and 10 s again
// afterwards, however the check and the run end; a run that fails makes the identity to be
// checked again.
TEST_P(EnsureIdentityTest, RaisesTheValueAgeLimitAroundTheConsistencyRunOnly) {
  const IdentityCase& c = GetParam();
  auto* ui = dynamic_cast<CUIServiceBase*>(core_->GetDeviceModel()->GetUIService());
  ASSERT_NE(ui, nullptr);
  ASSERT_EQ(ui->GetExpiryTime(), 10u);
  auto* optimizer = new ExpiryNotingOptimizer(ui, c.readsNeeded);
  core_->GetDeviceModel()->GetCommunicationService()->SetCommunicationOptimizer(optimizer);
  optimizer_ = nullptr;  // the fixture's optimizer has gone
  script_.deviceConfirmed = c.deviceConfirmed;
  core_->EnsureDeviceIdentity();
  EXPECT_EQ(core_->IdentityCheckState(), c.stateAfter);
  EXPECT_EQ(core_->GetDeviceModel()->GetOnlineConsistencyService()->IsOnlineDataSetConsistent(), c.consistentAfter);
  if (c.runs) {
    ASSERT_FALSE(optimizer->seen.empty());
    EXPECT_EQ(optimizer->seen, std::vector<ULONG>(optimizer->seen.size(), 60u));
  } else {
    EXPECT_TRUE(optimizer->seen.empty());
  }
  EXPECT_EQ(ui->GetExpiryTime(), 10u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnsureIdentityTest,
    ::testing::Values(IdentityCase{"ValuesCurrent", true, false, 1, true, true},
                      IdentityCase{"RunFails", true, true, 0, false, true},
                      IdentityCase{"OtherDevice", false, false, 2, false, false}),
    [](const ::testing::TestParamInfo<IdentityCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dtmcore_test
