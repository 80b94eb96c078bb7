// The frame link's notifications to the frame, through the stand-in frame: each one is one frame
// call through an interface fetched anew, from whichever thread notifies; a failure ends in the
// log and never reaches the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "dtmbase/UIManager.h"
#include "tests/dtmbase/FrameLinkRig.h"
#include "tests/dtmbase/NotifiedControl.h"

namespace framelink {
namespace {

constexpr wchar_t kTag[] = L"Positioner_1";
constexpr wchar_t kInvokeId[] = L"6F1C2A90-3B4D-4E5F-8A9B-0C1D2E3F4A5B";

// Used both as the response handed to the link and as the argument expected at the frame, so it
// also shows that the text passes through unaltered.
const std::wstring kTopologyScan =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMTopologyScanSchema.xml'><TopologyScan/></FDT>";
const std::wstring kAuditEvent =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMAuditTrailSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"<AuditTrailEvent><AuditTrailFunctionEvent fdt:display='Zero trim'/></AuditTrailEvent></FDT>";
// Compared character by character with what the link sends in place of a response, so the tabs and
// the blank before '>' belong to the expected value.
const std::wstring kEmptyTopologyScan =
    L"<?xml version='1.0'?>\t\t\t\t\t\t\t\t<TopologyScan xmlns='x-schema:DTMTopologyScanSchema.xml' "
    L"xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >"
    L"\t\t\t\t\t\t\t\t</TopologyScan>";

// Picks the entries of exactly this level in their logged order, so that a test can count errors
// without being disturbed by lines of other levels.
std::vector<LoggedEntry> AtLevel(const CapturingLogger& log, LONG level) {
  std::vector<LoggedEntry> entries;
  for (const LoggedEntry& e : log.Entries())
    if (e.level == level) entries.push_back(e);
  return entries;
}

// Runs the work on a thread of its own that is a single-threaded apartment, as the DTM's worker
// threads are.
void OnWorkerThread(const std::function<void()>& work) {
  // The work finishes before CoUninitialize closes the apartment, so COM pointers it acquires must
  // be released inside it. The join keeps the caller's captured references valid and lets the
  // caller read the results straight away.
  std::thread worker([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    work();
    CoUninitialize();
  });
  worker.join();
}

// One notification: how it is raised, the interface it needs, what reaches the frame (the
// arguments with "$tag" for the DTM's system tag), the line a failed call gives (empty: none), and
// what a yes/no notification answers when the frame agrees.
struct NotificationCase {
  const char* name;
  std::function<bool(CDTMBaseImpl&)> raise;
  // MissingInterface switches this interface off to show that the notification then goes nowhere.
  frame::FrameInterface needs;
  std::wstring call;
  // Placeholders stand where the value depends on the DTM under test; Expected() replaces them
  // just before the comparison.
  std::vector<std::wstring> arguments;
  std::wstring operation;  // "CDTMBaseImpl::..." of the failure line
  // Empty together with the operation for calls whose result is not examined; NotificationFailure
  // then expects no error line at all.
  std::wstring failure;
  // Defaulted so that the entries for notifications without an answer can leave it out; Raised()
  // returns the matching false.
  bool answers = false;    // a yes/no notification: true when the frame agreed
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the struct. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const NotificationCase& c, std::ostream* out) { *out << c.name; }

// Gives a notification that returns nothing the bool signature of the table. The constant false
// lets the tests check every entry's answer the same way, without a branch for the two kinds.
bool Raised(const std::function<void()>& raise) {
  raise();
  return false;
}

const std::vector<NotificationCase>& Notifications() {
  using FI = frame::FrameInterface;
  // Built on the first call and then shared by the suites and by the test that loops over it.
  // Flags are expected in the form of a VARIANT_BOOL number: SignalOnlineStateChanged(true) must
  // arrive as "-1", and SignalFunctionFinished(kInvokeId, false) as "0".
  static const std::vector<NotificationCase> cases = {
      {"ParameterChanged", [](CDTMBaseImpl& l) { return Raised([&] { l.SignalParameterChanged(); }); }, FI::DtmEvents,
       L"IDtmEvents::OnParameterChanged", {L"$tag", L""}, L"CDTMBaseImpl::SignalParameterChanged",
       L"OnParameterChanged failed!"},
      {"SaveRequest", [](CDTMBaseImpl& l) { return l.SignalSaveRequest(); }, FI::Container,
       L"IFdtContainer::SaveRequest", {L"$tag"}, L"CDTMBaseImpl::SignalSaveRequest", L"SaveRequest failed!", true},
      {"FunctionChanged", [](CDTMBaseImpl& l) { return Raised([&] { l.SignalFunctionChanged(); }); }, FI::DtmEvents,
       L"IDtmEvents::OnFunctionChanged", {L"$tag"}, L"CDTMBaseImpl::SignalFunctionChanged", L"OnFunctionChanged failed!"},
      {"FunctionFinished", [](CDTMBaseImpl& l) { return Raised([&] { l.SignalFunctionFinished(kInvokeId, false); }); },
       FI::DtmEvents, L"IDtmEvents::OnInvokedFunctionFinished", {kInvokeId, L"0"}, L"CDTMBaseImpl::SignalFunctionFinished",
       L"OnInvokedFunctionFinished failed!"},
      {"ApplicationClosed", [](CDTMBaseImpl& l) { return Raised([&] { l.SingalApplicationClosed(kInvokeId); }); },
       FI::DtmEvents, L"IDtmEvents::OnApplicationClosed", {kInvokeId}, L"CDTMBaseImpl::SingalApplicationClosed",
       L"OnApplicationClosed failed!"},
      {"PreparedToRelease", [](CDTMBaseImpl& l) { return Raised([&] { l.SignalPreparedToRelease(); }); }, FI::DtmEvents,
       L"IDtmEvents::OnPreparedToRelease", {L"$tag"}, L"CDTMBaseImpl::SignalPreparedToRelease",
       L"OnPreparedToRelease failed!"},
      {"ScanResponse", [](CDTMBaseImpl& l) { return Raised([&] { l.SignalScanResponse(kInvokeId, kTopologyScan.c_str()); }); },
       FI::DtmEvents, L"IDtmEvents::OnScanResponse", {kInvokeId, kTopologyScan}, L"CDTMBaseImpl::SignalScanResponse",
       L"OnScanResponse failed!"},
      {"Error", [](CDTMBaseImpl& l) { return Raised([&] { l.SignalError(L"Valve stuck"); }); }, FI::DtmEvents,
       L"IDtmEvents::OnErrorMessage", {L"$tag", L"Valve stuck"}, L"CDTMBaseImpl::SignalError", L"OnErrorMessage failed!"},
      {"OnlineStateChanged", [](CDTMBaseImpl& l) { return Raised([&] { l.SignalOnlineStateChanged(true); }); },
       FI::DtmEvents, L"IDtmEvents::OnOnlineStateChanged", {L"$tag", L"-1"}, L"CDTMBaseImpl::SignalOnlineStateChanged",
       L"OnOnlineStateChanged failed!"},
      {"PreparedToReleaseCommunication",
       [](CDTMBaseImpl& l) { return Raised([&] { l.SignalPreparedToReleaseCommunication(); }); }, FI::DtmEvents,
       L"IDtmEvents::OnPreparedToReleaseCommunication", {L"$tag"}, L"CDTMBaseImpl::SignalPreparedToReleaseCommunication",
       L"OnPreparedToReleaseCommunication failed!"},
      // The percentage goes on unchecked.
      {"Progress", [](CDTMBaseImpl& l) { return Raised([&] { l.SignalProgress(L"Upload", 130, false); }); },
       FI::DtmEvents, L"IDtmEvents::OnProgress", {L"$tag", L"Upload", L"130", L"0"}, L"CDTMBaseImpl::SignalProgress",
       L"OnProgress failed!"},
      {"UploadFinished", [](CDTMBaseImpl& l) { return Raised([&] { l.SignalUploadFinished(kInvokeId, true); }); },
       FI::DtmEvents, L"IDtmEvents::OnUploadFinished", {kInvokeId, L"-1"}, L"CDTMBaseImpl::SignalUploadFinished",
       L"OnUploadFinished failed!"},
      {"DownloadFinished", [](CDTMBaseImpl& l) { return Raised([&] { l.SignalDownloadFinished(kInvokeId, false); }); },
       FI::DtmEvents, L"IDtmEvents::OnDownloadFinished", {kInvokeId, L"0"}, L"CDTMBaseImpl::SignalDownloadFinished",
       L"OnDownloadFinished failed!"},
      // "$print": the function list's print call of the function, operation phase 0, no application.
      {"Print", [](CDTMBaseImpl& l) { return Raised([&] { l.SignalPrint(3, false); }); }, FI::DtmEvents,
       L"IDtmEvents::OnPrint", {L"$tag", L"$print"}, L"CDTMBaseImpl::SignalPrint", L"OnPrint failed!"},
      {"AuditTrailTransaction", [](CDTMBaseImpl& l) { return l.SignalAuditTrailTransaction(true); },
       FI::AuditTrailEvents, L"IDtmAuditTrailEvents::OnStartTransaction", {L"$tag"},
       L"CDTMBaseImpl::SignalAuditTrailTransaction", L"OnStartTransaction failed!", true},
      // The frame's answer to an event and to a navigation is not examined.
      {"AuditTrailEvent", [](CDTMBaseImpl& l) { return Raised([&] { l.SignalAuditTrailEvent(kAuditEvent.c_str()); }); },
       FI::AuditTrailEvents, L"IDtmAuditTrailEvents::OnAuditTrailEvent", {L"$tag", kAuditEvent}, L"", L""},
      {"NavigationA", [](CDTMBaseImpl& l) { return Raised([&] { l.SignalNavigationA(L"Tree", L"Node 7"); }); },
       FI::Navigation, L"IFrameNavigation::NavigationA", {L"Tree", L"Node 7"}, L"", L""},
      {"NavigationB", [](CDTMBaseImpl& l) { return Raised([&] { l.SignalNavigationB(L"Tree", L"Node 8"); }); },
       FI::Navigation, L"IFrameNavigation::NavigationB", {L"Tree", L"Node 8"}, L"", L""},
      {"NavigationC", [](CDTMBaseImpl& l) { return Raised([&] { l.SignalNavigationC(L"Tree", L"Node 9"); }); },
       FI::Navigation, L"IFrameNavigation::NavigationC", {L"Tree", L"Node 9"}, L"", L""},
  };
  return cases;
}

// Takes the arguments by value, so the shared table keeps its placeholders for the next test. An
// entry {"$tag", "Valve stuck"} becomes {"Positioner_1", "Valve stuck"}.
std::vector<std::wstring> Expected(std::vector<std::wstring> arguments, CDTMBaseImpl& link) {
  for (std::wstring& a : arguments) {
    if (a == L"$tag") a = kTag;
    // The print call comes from this link's own function manager, which does not exist yet when
    // the table is built; hence a placeholder rather than a fixed text.
    if (a == L"$print") a = link.GetFunctionManager()->GetPrintFunctionCall(3, false, 0, 0).wstr();
  }
  return arguments;
}

// --- every notification, from the frame's own thread and from a worker thread -----------------

class EachNotification : public FrameLinkTest, public ::testing::WithParamInterface<std::tuple<NotificationCase, bool>> {};

TEST_P(EachNotification, ReachesTheFrameWithItsArgumentsOnTheFrameThread) {
  const auto& [c, fromWorker] = GetParam();
  CDTMBaseImpl& link = AddDtm(kTag);
  // Drops the calls made while the DTM was started, so that the single call expected below can
  // only come from the notification.
  frame_->ClearCalls();
  bool answer = false;
  if (fromWorker)
    OnWorkerThread([&] { answer = c.raise(link); });
  else
    frame_->RunOnFrameThread([&] { answer = c.raise(link); });

  const std::vector<frame::CallRecord> calls = frame_->Calls(c.call);
  // An assertion rather than an expectation, because the lines below index the first element.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].arguments, Expected(c.arguments, link));
  // Holds for both variants: a notification raised on the worker must still arrive on the frame's
  // thread.
  EXPECT_EQ(calls[0].threadId, frame_->FrameThreadId());
  EXPECT_EQ(answer, c.answers);
  // The message after the stream operator is evaluated only when the check fails, so the first
  // fault is never read from an empty list.
  EXPECT_TRUE(frame_->Faults().empty()) << frame_->Faults()[0].fault;
}

// Combine runs each table entry twice, once for each value of fromWorker.
INSTANTIATE_TEST_SUITE_P(FrameLink, EachNotification, ::testing::Combine(::testing::ValuesIn(Notifications()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<NotificationCase, bool>>& info) {
                           // Test names may hold only letters, digits and underscores, and must be
                           // unique within the suite; the suffix keeps the two runs apart, as in
                           // "SaveRequest_FromAWorker".
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_FromAWorker" : "_OnTheFrameThread");
                         });

// --- failures and missing interfaces ---------------------------------------------------------------

class NotificationFailure : public FrameLinkTest, public ::testing::WithParamInterface<NotificationCase> {};

TEST_P(NotificationFailure, AFailedFrameCallIsLoggedOnceAndNeverReachesTheCaller) {
  const NotificationCase& c = GetParam();
  CDTMBaseImpl& link = AddDtm(kTag);
  // Set only after AddDtm, so the start of the DTM runs with the frame's normal answers.
  frame_->SetAnswer(c.call, frame::Answer::Fails(E_FAIL));
  CapturingLogger log;
  // Expected of the yes/no notifications too: a failed call counts as a refusal.
  EXPECT_FALSE(c.raise(link));
  const std::vector<LoggedEntry> errors = AtLevel(log, LOG_LEVEL_ERROR);
  if (c.failure.empty()) {
    EXPECT_TRUE(errors.empty());
    return;
  }
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, c.failure);
  // E_FAIL, 0x80004005, written as a signed decimal number.
  EXPECT_EQ(errors[0].additionalInfo, L"-2147467259");
  EXPECT_EQ(errors[0].context, kDeviceTag);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test. It
  // fixes the operation name and the opening bracket and leaves the rest of the location free.
  EXPECT_EQ(errors[0].location.rfind(c.operation + L" (", 0), 0u) << errors[0].location;
}

INSTANTIATE_TEST_SUITE_P(FrameLink, NotificationFailure, ::testing::ValuesIn(Notifications()),
                         [](const ::testing::TestParamInfo<NotificationCase>& info) { return std::string(info.param.name); });

// The notifications that need an interface queried from the container (the container itself stays
// the DTM's once the frame gave it).
std::vector<NotificationCase> QueriedFromTheContainer() {
  // Copies every entry except those that need only the container. SaveRequest is the one left out,
  // since switching the container off after the start would not take it away from the DTM.
  std::vector<NotificationCase> cases;
  for (const NotificationCase& c : Notifications())
    if (c.needs != frame::FrameInterface::Container) cases.push_back(c);
  return cases;
}

class MissingInterface : public FrameLinkTest, public ::testing::WithParamInterface<NotificationCase> {};

TEST_P(MissingInterface, AFrameWithoutTheInterfaceIsToldNothingAndNothingIsLogged) {
  const NotificationCase& c = GetParam();
  CDTMBaseImpl& link = AddDtm(kTag);
  // Switched off after the DTM has started; this takes effect because the link asks for the
  // interface at each notification instead of keeping it.
  frame_->SetInterfaceEnabled(c.needs, false);
  frame_->ClearCalls();
  CapturingLogger log;
  EXPECT_FALSE(c.raise(link));
  EXPECT_EQ(frame_->CallCount(c.call), 0u);
  // A missing interface is treated as a frame that does not offer the feature, unlike a failing
  // call, so neither an error nor a warning is expected.
  EXPECT_TRUE(AtLevel(log, LOG_LEVEL_ERROR).empty());
  EXPECT_TRUE(AtLevel(log, LOG_LEVEL_WARNING).empty());
  // The frame waits for the DTM's release through IDtmEvents.
  frame_->SetInterfaceEnabled(c.needs, true);
}

INSTANTIATE_TEST_SUITE_P(FrameLink, MissingInterface, ::testing::ValuesIn(QueriedFromTheContainer()),
                         [](const ::testing::TestParamInfo<NotificationCase>& info) { return std::string(info.param.name); });

TEST_F(FrameLinkTest, BeforeEnvironmentNoNotificationReachesTheFrame) {
  frame::DtmStart start;
  // Stops the start-up before the frame hands over its environment, so the link has no container
  // to ask for interfaces.
  start.last = frame::LifeCycleStep::PersistInitNew;
  ASSERT_EQ(frame_->CreateDtm(CLSID_FrameLinkDtm, kTag, start), S_OK);
  // AddDtm is not used here because the start is cut short; the link is taken from the DTM object
  // created last.
  CDTMBaseImpl& link = *CFrameLinkDtm::Latest()->link;
  CapturingLogger log;
  for (const NotificationCase& c : Notifications()) EXPECT_FALSE(c.raise(link)) << c.name;
  // Asks for calls of any name, and nothing was cleared before, so the shortened start must not
  // have called the frame either.
  EXPECT_TRUE(frame_->Calls().empty());
  EXPECT_TRUE(AtLevel(log, LOG_LEVEL_ERROR).empty());
}

// --- answers of the yes/no notifications ------------------------------------------------------------

struct VerdictCase {
  const char* name;
  std::wstring call;
  std::function<bool(CDTMBaseImpl&)> raise;
  std::optional<VARIANT_BOOL> answer;  // the frame's [out] answer; unset: the frame's own
  bool expected;
  std::wstring line;         // the level-1 line; empty: none
  std::wstring additional;   // its additional information
};

void PrintTo(const VerdictCase& c, std::ostream* out) { *out << c.name; }

class Verdicts : public FrameLinkTest, public ::testing::WithParamInterface<VerdictCase> {};

// VARIANT_TRUE is -1. An answer of 1 would pass a plain non-zero test, yet it must count as a
// refusal, which the SaveAnsweredOne case checks.
TEST_P(Verdicts, CountAsYesOnlyForVariantTrue) {
  const VerdictCase& c = GetParam();
  CDTMBaseImpl& link = AddDtm(kTag);
  // Without a value the frame's answer is left untouched, so the same body serves forced answers
  // and the frame's natural ones.
  if (c.answer) frame_->SetAnswer(c.call, frame::Answer::Bool(*c.answer));
  CapturingLogger log;
  EXPECT_EQ(c.raise(link), c.expected);
  const std::vector<LoggedEntry> errors = AtLevel(log, LOG_LEVEL_ERROR);
  if (c.line.empty()) {
    EXPECT_TRUE(errors.empty());
  } else {
    // A refusal is logged at error level although the COM call itself succeeded, so refusals and
    // failed calls both leave one line.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, c.line);
    EXPECT_EQ(errors[0].additionalInfo, c.additional);
  }
}

// A refused save is logged with empty additional information, a refused transaction with the
// answer "0". In StartThenEnd the && raises the end only if the start was accepted, so the
// expected true needs both answers to be yes.
INSTANTIATE_TEST_SUITE_P(
    FrameLink, Verdicts,
    ::testing::Values(
        VerdictCase{"SaveAccepted", L"IFdtContainer::SaveRequest", [](CDTMBaseImpl& l) { return l.SignalSaveRequest(); },
                    std::nullopt, true, L"", L""},
        VerdictCase{"SaveRefused", L"IFdtContainer::SaveRequest", [](CDTMBaseImpl& l) { return l.SignalSaveRequest(); },
                    VARIANT_FALSE, false, L"SaveRequest was not accepted!", L""},
        VerdictCase{"SaveAnsweredOne", L"IFdtContainer::SaveRequest", [](CDTMBaseImpl& l) { return l.SignalSaveRequest(); },
                    1, false, L"SaveRequest was not accepted!", L""},
        VerdictCase{"TransactionRefused", L"IDtmAuditTrailEvents::OnStartTransaction",
                    [](CDTMBaseImpl& l) { return l.SignalAuditTrailTransaction(true); }, VARIANT_FALSE, false,
                    L"OnStartTransaction failed!", L"0"},
        // The frame ends only a transaction that was started.
        VerdictCase{"EndWithoutStart", L"IDtmAuditTrailEvents::OnEndTransaction",
                    [](CDTMBaseImpl& l) { return l.SignalAuditTrailTransaction(false); }, std::nullopt, false,
                    L"OnEndTransaction failed!", L"0"},
        VerdictCase{"StartThenEnd", L"IDtmAuditTrailEvents::OnEndTransaction",
                    [](CDTMBaseImpl& l) { return l.SignalAuditTrailTransaction(true) && l.SignalAuditTrailTransaction(false); },
                    std::nullopt, true, L"", L""}),
    [](const ::testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

// --- what a notification does besides the frame call ---------------------------------------------------

struct FinishedCase {
  const char* name;
  bool download;
  bool success;
  // False withdraws IDtmEvents, to show that the link's own state changes do not depend on the
  // frame being told.
  bool withEvents;
};

void PrintTo(const FinishedCase& c, std::ostream* out) { *out << c.name; }

class FinishedTransfer : public FrameLinkTest, public ::testing::WithParamInterface<FinishedCase> {};

TEST_P(FinishedTransfer, ASuccessMarksAllDataLoadedEvenWhenTheFrameHearsNothing) {
  const FinishedCase& c = GetParam();
  CDTMBaseImpl& link = AddDtm(kTag);
  // Both values are chosen so that a success visibly changes them: the state goes from 1 to 3 and
  // the modified flag from true to false. After a failure they must still read 1 and true.
  link.SetDataSetState(1);
  link.SetIsModifiedInDevice(true);
  frame_->SetInterfaceEnabled(frame::FrameInterface::DtmEvents, c.withEvents);
  frame_->ClearCalls();
  if (c.download)
    link.SignalDownloadFinished(kInvokeId, c.success);
  else
    link.SignalUploadFinished(kInvokeId, c.success);
  EXPECT_EQ(link.GetDataSetState(), c.success ? 3 : 1);
  EXPECT_EQ(link.GetModifiedInDevice(), !c.success);
  // Counts the call of the chosen direction: one with the interface present, whatever the outcome
  // of the transfer, and none without it.
  EXPECT_EQ(frame_->CallCount(c.download ? L"IDtmEvents::OnDownloadFinished" : L"IDtmEvents::OnUploadFinished"),
            c.withEvents ? 1u : 0u);
  frame_->SetInterfaceEnabled(frame::FrameInterface::DtmEvents, true);  // for the DTM's release
}

INSTANTIATE_TEST_SUITE_P(FrameLink, FinishedTransfer,
                         ::testing::Values(FinishedCase{"UploadSucceeded", false, true, true},
                                           FinishedCase{"UploadSucceededWithoutEvents", false, true, false},
                                           FinishedCase{"UploadFailed", false, false, true},
                                           FinishedCase{"DownloadSucceededWithoutEvents", true, true, false},
                                           FinishedCase{"DownloadFailed", true, false, true}),
                         [](const ::testing::TestParamInfo<FinishedCase>& info) { return std::string(info.param.name); });

TEST_F(FrameLinkTest, RefusedPrintsAndInvalidAuditEventsSendNothingAndLogOneLine) {
  CDTMBaseImpl& link = AddDtm(kTag);
  frame_->ClearCalls();
  struct Case {
    const char* name;
    // Each action captures the link by reference, so the cases must not outlive this test body.
    std::function<void()> raise;
    std::wstring call;
  };
  const std::vector<Case> cases = {
      // No function 3 is registered: it may not be printed.
      {"PrintChecked", [&] { link.SignalPrint(3, true); }, L"IDtmEvents::OnPrint"},
      {"EventNotXml", [&] { link.SignalAuditTrailEvent(L"no document"); }, L"IDtmAuditTrailEvents::OnAuditTrailEvent"},
      // Two events in one, where the schema allows one.
      {"EventInvalid",
       [&] {
         link.SignalAuditTrailEvent(L"<FDT xmlns='x-schema:DTMAuditTrailSchema.xml'><AuditTrailEvent>"
                                    L"<AuditTrailFunctionEvent/><AuditTrailFunctionEvent/></AuditTrailEvent></FDT>");
       },
       L"IDtmAuditTrailEvents::OnAuditTrailEvent"},
  };
  for (const Case& c : cases) {
    // A new logger for each case, so that every case has to produce its own single line and cannot
    // borrow one from its predecessor.
    CapturingLogger log;
    c.raise();
    EXPECT_EQ(frame_->CallCount(c.call), 0u) << c.name;
    EXPECT_EQ(AtLevel(log, LOG_LEVEL_ERROR).size(), 1u) << c.name;
  }
  // Without an audit trail an invalid event is logged all the same.
  frame_->SetInterfaceEnabled(frame::FrameInterface::AuditTrailEvents, false);
  // The interface is now gone and the line is still expected, so the event must be checked
  // regardless of whether anyone could receive it. The interface may stay off afterwards, because
  // the DTM's release needs only IDtmEvents.
  CapturingLogger log;
  link.SignalAuditTrailEvent(L"no document");
  EXPECT_EQ(AtLevel(log, LOG_LEVEL_ERROR).size(), 1u);
}

// --- scan responses ----------------------------------------------------------------------------------

enum class Response { TopologyScan, OtherXml, NotXml };
// Where a response ends up: as it is through IDtmEvents, replaced there by an empty topology scan,
// as it is through IFrameScanEvents, or nowhere.
enum class Routed { Unchanged, EmptyTopologyScan, ScanEvents, Nothing };

struct ScanCase {
  const char* name;
  Response response;
  bool scanEvents;  // the frame offers its further scan event interface
  LONG fdtVersion;
  Routed routed;
};

void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }

class ScanResponses : public FrameLinkTest, public ::testing::WithParamInterface<ScanCase> {};

// The decisions fall in a fixed order. A topology scan goes through IDtmEvents unchanged; anything
// else goes to the scan event interface if there is one. Only when that is missing does the
// version count: 1.2 gets an empty scan, 1.2.1 gets nothing.
TEST_P(ScanResponses, AreRoutedByTheirSchemaTheFramesInterfacesAndTheFdtVersion) {
  const ScanCase& c = GetParam();
  CDTMBaseImpl& link = AddDtm(kTag);
  frame_->RunOnFrameThread([&] { link.SetFdtVersion(c.fdtVersion); });
  frame_->SetInterfaceEnabled(frame::FrameInterface::ScanEvents, c.scanEvents);
  // The three texts differ in how far they get when examined: the expected schema, well-formed XML
  // of another schema, and text that does not parse at all.
  const std::wstring response = c.response == Response::TopologyScan ? kTopologyScan
                                : c.response == Response::OtherXml
                                    ? L"<FDT xmlns='x-schema:DTMDeviceListSchema.xml'/>"
                                    : L"scan of 3 devices";
  frame_->ClearCalls();
  CapturingLogger log;
  // Raised from a worker apartment; the helper returns only once the notification is done, so the
  // call lists read next are complete.
  OnWorkerThread([&] { link.SignalScanResponse(kInvokeId, response.c_str()); });

  // Both routes are read up front, so that each branch can check the one taken and also that the
  // other stayed silent.
  const std::vector<frame::CallRecord> events = frame_->Calls(L"IDtmEvents::OnScanResponse");
  const std::vector<frame::CallRecord> scans = frame_->Calls(L"IFrameScanEvents::OnScanResponse");
  switch (c.routed) {
    case Routed::Unchanged:
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].arguments, (std::vector<std::wstring>{kInvokeId, response}));
      EXPECT_TRUE(scans.empty());
      break;
    case Routed::EmptyTopologyScan:
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].arguments, (std::vector<std::wstring>{kInvokeId, kEmptyTopologyScan}));
      EXPECT_TRUE(scans.empty());
      break;
    case Routed::ScanEvents:
      ASSERT_EQ(scans.size(), 1u);
      EXPECT_EQ(scans[0].arguments, (std::vector<std::wstring>{kInvokeId, response}));
      EXPECT_TRUE(events.empty());
      break;
    case Routed::Nothing:
      EXPECT_TRUE(events.empty());
      EXPECT_TRUE(scans.empty());
      break;
  }
  // Text that does not parse is an ordinary case here, in contrast to an audit trail event, where
  // the same condition logs an error.
  EXPECT_TRUE(AtLevel(log, LOG_LEVEL_ERROR).empty()) << "telling the responses apart is no failure";
  // Checked only where the link supplies a document of its own in place of the response it was
  // given.
  if (c.routed == Routed::EmptyTopologyScan) {
    EXPECT_TRUE(frame_->Faults().empty()) << "the empty scan is a valid topology scan";
  }
}

// The last step of the routing shows in the NotXml cases without scan events: the same text gives
// an empty topology scan under 1.2 and no call under 1.2.1. With a topology scan both versions
// lead to the same result.
INSTANTIATE_TEST_SUITE_P(
    FrameLink, ScanResponses,
    ::testing::Values(
        ScanCase{"TopologyScan12", Response::TopologyScan, true, FDT_VERSION_1_2, Routed::Unchanged},
        ScanCase{"TopologyScan121", Response::TopologyScan, true, FDT_VERSION_1_2_1, Routed::Unchanged},
        ScanCase{"OtherToScanEvents12", Response::OtherXml, true, FDT_VERSION_1_2, Routed::ScanEvents},
        ScanCase{"NotXmlToScanEvents121", Response::NotXml, true, FDT_VERSION_1_2_1, Routed::ScanEvents},
        ScanCase{"NotXmlWithoutScanEvents12", Response::NotXml, false, FDT_VERSION_1_2, Routed::EmptyTopologyScan},
        ScanCase{"OtherWithoutScanEvents12", Response::OtherXml, false, FDT_VERSION_1_2, Routed::EmptyTopologyScan},
        ScanCase{"NotXmlWithoutScanEvents121", Response::NotXml, false, FDT_VERSION_1_2_1, Routed::Nothing}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// --- navigation ---------------------------------------------------------------------------------------

TEST_F(FrameLinkTest, NavigationTellsTheExplorerViewOnlyWhenTheFrameCanNavigate) {
  CDTMBaseImpl& link = AddDtm(kTag);
  NotifiedControl explorer;
  // The id "explorer-1" is the key for removing the control again at the end of the test.
  link.GetUIManager()->RegisterControl(L"BrowsePanelUI.ExplorerView", L"explorer-1", explorer.Unknown());

  // A failed navigation still reaches the explorer view.
  frame_->SetAnswer(L"IFrameNavigation::NavigationB", frame::Answer::Fails(E_FAIL));
  CapturingLogger log;
  link.SignalNavigationA(L"Tree", L"Node 7");
  link.SignalNavigationB(L"Tree", L"Node 8");
  // Without the frame's navigation the explorer view is not told either.
  frame_->SetInterfaceEnabled(frame::FrameInterface::Navigation, false);
  // Has to leave no trace with either receiver; "Node 9" is used in this call alone, so a stray
  // update could be recognised.
  link.SignalNavigationC(L"Tree", L"Node 9");
  frame_->SetInterfaceEnabled(frame::FrameInterface::Navigation, true);
  link.SignalNavigationC(L"Tree", L"Node 10");

  // Three updates are awaited for four notifications. Had "Node 9" been passed on, it would take
  // the third place and the comparison of the texts would fail.
  const std::vector<ControlUpdate> updates = explorer.PumpUntilCount(3);
  std::vector<std::wstring> texts;
  for (const ControlUpdate& update : updates) {
    EXPECT_EQ(update.code, 3);
    texts.push_back(update.data);
  }
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"Node 7", L"Node 8", L"Node 10"}));
  // NavigationC was raised twice, but only the call made with the interface present may reach the
  // frame.
  EXPECT_EQ(frame_->CallCount(L"IFrameNavigation::NavigationC"), 1u);
  // The forced failure of NavigationB leaves no error line either, since the result of a
  // navigation is not examined.
  EXPECT_TRUE(AtLevel(log, LOG_LEVEL_ERROR).empty());
  // Done while the local control still exists, so that the manager does not keep a registration
  // beyond the control's lifetime.
  link.GetUIManager()->UnregisterControl(L"explorer-1");
}

}  // namespace
}  // namespace framelink
