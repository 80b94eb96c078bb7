// The frame link's container services and the frame's interfaces from any thread, through the
// stand-in frame: each service is one call into the frame on the frame's thread, whichever thread
// asks, with its own answers on refusal and failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/dtmbase/FrameLinkRig.h"

namespace framelink {
namespace {

// Both ids contain letters, so Lower turns them into a different text. The rows about case in
// ProtocolOfAChild depend on that.
constexpr wchar_t kHart[] = L"036D1498-387B-11D4-86E1-00E0987270B9";
constexpr wchar_t kProfibus[] = L"036D1499-387B-11D4-86E1-00E0987270B9";

// The default button is buttonCancel, and that is the result UserDialogs looks for in the frame's
// answer. Changing the default here means changing the expectation there.
const std::wstring kUserMessage =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTUserMessageSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"<FDTUserMessage messageType='messageQuestion' messageButtons='buttonsOkCancel' messageDefault='buttonCancel' "
    L"title='Download'><TextLine fdt:string='Continue?'/></FDTUserMessage></FDT>";

// Matches the level exactly, so a request for warnings leaves out errors and the two can be
// checked apart.
std::vector<std::wstring> Messages(const CapturingLogger& log, LONG level) {
  std::vector<std::wstring> messages;
  for (const LoggedEntry& e : log.Entries())
    if (e.level == level) messages.push_back(e.message);
  return messages;
}

// Compares whole messages; a message that merely contains the text does not count.
bool Has(const std::vector<std::wstring>& texts, const std::wstring& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Runs the work on a thread of its own that is a single-threaded apartment, as the DTM's worker
// threads are; its thread id.
DWORD OnWorkerThread(const std::function<void()>& work) {
  // Written by the worker and read only after the join, so it needs no lock.
  DWORD id = 0;
  std::thread worker([&] {
    // COM is set up for each thread, so this has to come before the work. Interface pointers
    // fetched in the work must also be released in it, before CoUninitialize runs. An exception
    // that leaves the work would end the process, since nothing catches it on this thread.
    id = GetCurrentThreadId();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    work();
    CoUninitialize();
  });
  // The thread uses the caller's work and the local id by reference, so it has to finish before
  // this function returns.
  worker.join();
  return id;
}

// --- the frame's interfaces from any thread -----------------------------------------------------

struct ServiceCase {
  const char* name;
  // Runs on the worker thread and carries its own expectations about the answer; the test body
  // checks only what arrived at the frame.
  std::function<void(CDTMBaseImpl&)> ask;
  std::wstring call;                    // what reaches the frame
  std::vector<std::wstring> arguments;  // with it ("$tag" stands for the DTM's system tag)
};

// Without this, a failing case would be printed as the raw bytes of the structure.
void PrintTo(const ServiceCase& c, std::ostream* out) { *out << c.name; }

class FrameInterfacesFromAnyThread : public FrameLinkTest, public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(FrameInterfacesFromAnyThread, ReachTheFrameOnItsOwnThread) {
  const ServiceCase& c = GetParam();
  CDTMBaseImpl& link = AddDtm(L"Positioner_1");
  const DWORD worker = OnWorkerThread([&] { c.ask(link); });

  const std::vector<frame::CallRecord> calls = frame_->Calls(c.call);
  // A second call, such as a silent retry, fails here as well as a missing one. The assertion also
  // guards the access to calls[0] below.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].threadId, frame_->FrameThreadId());
  // Together with the line above this shows that the call changed threads on its way, and that the
  // worker was not the frame's thread by chance.
  EXPECT_NE(calls[0].threadId, worker);
  // The parameters are shared and constant, so the tag is filled into a copy. Only an argument
  // that is "$tag" as a whole is replaced: {"$tag", "Valve stuck"} becomes {"Positioner_1", "Valve
  // stuck"}.
  std::vector<std::wstring> expected = c.arguments;
  for (std::wstring& a : expected)
    if (a == L"$tag") a = L"Positioner_1";
  EXPECT_EQ(calls[0].arguments, expected);
  EXPECT_TRUE(frame_->Faults().empty());
}

// The arguments are compared as text. The number 40 of the Progress case arrives as "40" and its
// true as "-1", the value of VARIANT_TRUE.
INSTANTIATE_TEST_SUITE_P(
    FrameLink, FrameInterfacesFromAnyThread,
    ::testing::Values(
        ServiceCase{"LockDataSet", [](CDTMBaseImpl& l) { EXPECT_TRUE(l.LockDataSet()); }, L"IFdtContainer::LockDataSet",
                    {L"$tag"}},
        ServiceCase{"UnlockDataSet", [](CDTMBaseImpl& l) { EXPECT_FALSE(l.UnlockDataSet()) << "nothing was locked"; },
                    L"IFdtContainer::UnlockDataSet", {L"$tag"}},
        ServiceCase{"SaveRequest", [](CDTMBaseImpl& l) { EXPECT_TRUE(l.SignalSaveRequest()); },
                    L"IFdtContainer::SaveRequest", {L"$tag"}},
        ServiceCase{"ErrorMessage", [](CDTMBaseImpl& l) { l.SignalError(L"Valve stuck"); }, L"IDtmEvents::OnErrorMessage",
                    {L"$tag", L"Valve stuck"}},
        ServiceCase{"Progress", [](CDTMBaseImpl& l) { l.SignalProgress(L"Upload", 40, true); }, L"IDtmEvents::OnProgress",
                    {L"$tag", L"Upload", L"40", L"-1"}},
        ServiceCase{"EventsFetchedDirectly",
                    [](CDTMBaseImpl& l) {
                      // The pointer is fetched, used and released on the worker thread, inside its
                      // apartment. A failed assertion leaves only this lambda, and the missing
                      // call then fails the test body too.
                      IDtmEventsPtr events = l.GetDtmEvents();
                      ASSERT_TRUE(events);
                      EXPECT_EQ(events->OnFunctionChanged(_bstr_t(L"Positioner_1")), S_OK);
                    },
                    L"IDtmEvents::OnFunctionChanged", {L"$tag"}},
        ServiceCase{"UserDialog", [](CDTMBaseImpl& l) { EXPECT_NE(l.UserDialog(kUserMessage.c_str()).length(), 0u); },
                    L"IFdtDialog::UserDialog", {L"$tag", kUserMessage}},
        ServiceCase{"OpenActiveX",
                    [](CDTMBaseImpl& l) {
                      // The false answer does not mean that the frame was left out: the test body
                      // still expects one request carrying exactly this document.
                      EXPECT_FALSE(l.OpenActiveXRequest(L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' "
                                                        L"xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
                                                        L"<FDTFunctionCall func:functionId='3'/></FDT>"))
                          << "the rig's DTM names no user interface";
                    },
                    L"IFdtActiveX::OpenActiveXControlRequest",
                    {L"$tag", L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' "
                              L"xmlns:func='x-schema:DTMFunctionsSchema.xml'><FDTFunctionCall func:functionId='3'/></FDT>"}}),
    [](const ::testing::TestParamInfo<ServiceCase>& info) { return std::string(info.param.name); });

TEST_F(FrameLinkTest, BeforeEnvironmentNoFrameInterfaceIsAvailableAndNothingReachesTheFrame) {
  frame::DtmStart start;
  // Ends the start before the Environment step, which the test runs itself further down. The first
  // half of the test needs a DTM that has no container yet.
  start.last = frame::LifeCycleStep::PersistInitNew;
  ASSERT_EQ(frame_->CreateDtm(CLSID_FrameLinkDtm, L"Positioner_1", start), S_OK);
  CDTMBaseImpl& link = *CFrameLinkDtm::Latest()->link;
  CapturingLogger log;
  EXPECT_FALSE(link.GetFrameContainer());
  EXPECT_FALSE(link.GetDtmEvents());
  EXPECT_FALSE(link.GetDtmAuditTrailEvents());
  EXPECT_FALSE(link.LockDataSet());
  EXPECT_FALSE(link.SignalSaveRequest());
  EXPECT_TRUE(Has(Messages(log, LOG_LEVEL_WARNING), L"Cannot lock DTM dataset"));
  EXPECT_TRUE(Messages(log, LOG_LEVEL_ERROR).empty()) << "a missing container is no error";
  // The null pointers and false answers above were therefore decided in the link alone.
  EXPECT_TRUE(frame_->Calls().empty());

  // The same link object answers differently after this step, so the empty results from before
  // must not have been kept.
  ASSERT_EQ(frame_->RunStep(L"Positioner_1", frame::LifeCycleStep::Environment), S_OK);
  EXPECT_TRUE(link.GetFrameContainer());
  EXPECT_TRUE(link.GetDtmEvents());
  // Switched off in the frame: no interface, and no exception.
  frame_->SetInterfaceEnabled(frame::FrameInterface::DtmEvents2, false);
  EXPECT_FALSE(link.GetDtmEvents2());
}

struct SchemaPathCase {
  const char* name;
  frame::SchemaSet schemas;
  std::optional<frame::Answer> answer;  // of IFdtContainer::GetXmlSchemaPath
  bool expectFolder;                    // the frame's folder, else the empty text
};

void PrintTo(const SchemaPathCase& c, std::ostream* out) { *out << c.name; }

class SchemaPathOfTheFrame : public FrameLinkTest, public ::testing::WithParamInterface<SchemaPathCase> {
 protected:
  // The schema set is part of the frame's settings, so it is supplied through this override, while
  // the answer of a single method can be set later in the test body.
  frame::FrameSettings Settings() override {
    frame::FrameSettings settings;
    settings.schemas = GetParam().schemas;
    return settings;
  }
};

TEST_P(SchemaPathOfTheFrame, IsTakenFromTheContainerAtEnvironment) {
  const SchemaPathCase& c = GetParam();
  // Has to come before AddDtm, because the path is fetched while the DTM gets its environment. An
  // answer set afterwards would come too late to matter.
  if (c.answer) frame_->SetAnswer(L"IFdtContainer::GetXmlSchemaPath", *c.answer);
  CDTMBaseImpl& link = AddDtm();
  EXPECT_EQ(link.GetSchemaPath().wstr(), c.expectFolder ? frame_->SchemaFolder() : L"");
  EXPECT_TRUE(link.GetFrameContainer()) << "the registration stands whatever the folder's answer";
}

// AnswerFails uses a schema set that yields a folder in the first row, so its empty path can only
// come from the failing answer.
INSTANTIATE_TEST_SUITE_P(
    FrameLink, SchemaPathOfTheFrame,
    ::testing::Values(SchemaPathCase{"Fdt121", frame::SchemaSet::Fdt121, std::nullopt, true},
                      SchemaPathCase{"Fdt12", frame::SchemaSet::Fdt12, std::nullopt, true},
                      SchemaPathCase{"NoFolder", frame::SchemaSet::None, std::nullopt, false},
                      SchemaPathCase{"AnswerFails", frame::SchemaSet::Fdt121, frame::Answer::Fails(E_FAIL), false}),
    [](const ::testing::TestParamInfo<SchemaPathCase>& info) { return std::string(info.param.name); });

// --- user interfaces ------------------------------------------------------------------------------

TEST_F(FrameLinkTest, ADecoupledCloseReturnsAtOnceAndTheFrameIsAskedLaterOnTheCreatingThread) {
  CDTMBaseImpl& link = AddDtm();
  frame_->SetAnswer(L"IFdtActiveX::CloseActiveXControlRequest", frame::Answer::Bool(VARIANT_TRUE));
  // The first half of the test runs on the frame's thread and counts as the creating thread only
  // if this holds.
  ASSERT_EQ(dtm_->creatorThread, frame_->FrameThreadId());

  // From the creating thread itself: the frame is asked once that thread serves its messages.
  bool posted = false;
  // Starts at 1 so that the check for 0 fails if the lambda never stores a count.
  size_t askedBeforeReturn = 1;
  // The count is read while the frame's thread is still inside this lambda. A request that was
  // posted cannot have been served yet, whereas a direct call would already be counted.
  frame_->RunOnFrameThread([&] {
    posted = link.CloseActiveXRequest(L"4D2A9C10-0001", true);
    askedBeforeReturn = frame_->CallCount(L"IFdtActiveX::CloseActiveXControlRequest");
  });
  EXPECT_TRUE(posted);
  EXPECT_EQ(askedBeforeReturn, 0u);
  // From another thread.
  EXPECT_TRUE(link.CloseActiveXRequest(L"4D2A9C10-0002", true));

  // Both answers came back before the frame was asked, so the calls have to be awaited before they
  // are read. The wait has no time limit: a lost request shows as a test that does not end.
  ASSERT_TRUE(frame_->WaitForCalls(L"IFdtActiveX::CloseActiveXControlRequest", 2, INFINITE));
  const std::vector<frame::CallRecord> calls = frame_->Calls(L"IFdtActiveX::CloseActiveXControlRequest");
  std::vector<std::wstring> ids;
  for (const frame::CallRecord& call : calls) {
    ids.push_back(call.arguments.at(0));
    // Holds for both requests, including the one made from the test's own thread.
    EXPECT_EQ(call.threadId, dtm_->creatorThread);
  }
  // The test makes no claim about the order in which the two requests arrive, so they are sorted
  // before the comparison.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::wstring>{L"4D2A9C10-0001", L"4D2A9C10-0002"}));
}

struct ActiveXCase {
  const char* name;
  bool open;                  // OpenActiveXRequest, else CloseActiveXRequest (not decoupled)
  frame::Answer answer;
  bool expected;
  const wchar_t* warning;     // the level-2 line, empty for none
  const wchar_t* additional;  // its additional information
};

void PrintTo(const ActiveXCase& c, std::ostream* out) { *out << c.name; }

class ActiveXRequests : public FrameLinkTest, public ::testing::WithParamInterface<ActiveXCase> {};

TEST_P(ActiveXRequests, AnswerTheFramesVerdict) {
  const ActiveXCase& c = GetParam();
  CDTMBaseImpl& link = AddDtm();
  frame_->SetAnswer(c.open ? L"IFdtActiveX::OpenActiveXControlRequest" : L"IFdtActiveX::CloseActiveXControlRequest",
                    c.answer);
  CapturingLogger log;
  // With false as the second argument the close request is made before the call returns, so the
  // result is the frame's verdict and not merely the success of posting.
  const bool result = c.open ? link.OpenActiveXRequest(L"<FDT/>") : link.CloseActiveXRequest(L"4D2A9C10-0003", false);
  EXPECT_EQ(result, c.expected);
  std::vector<LoggedEntry> warnings;
  // A lower level is more severe, so this also collects errors. An unexpected error line would
  // then break the count of one, or the empty list in rows without a warning.
  for (const LoggedEntry& e : log.Entries())
    if (e.level <= LOG_LEVEL_WARNING) warnings.push_back(e);
  if (*c.warning == 0) {
    EXPECT_TRUE(warnings.empty());
  } else {
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, LOG_LEVEL_WARNING);
    EXPECT_EQ(warnings[0].message, c.warning);
    EXPECT_EQ(warnings[0].additionalInfo, c.additional);
    EXPECT_EQ(warnings[0].context, kDeviceTag);
  }
}

// OpenAcceptedWithOne shows that only VARIANT_TRUE, which is -1, counts as acceptance; a plain 1
// is a refusal. A refused open logs nothing, while a close that is refused or fails logs a
// warning. Its additional information is the result in signed decimal: E_FAIL, 0x80004005, becomes
// -2147467259, and a refusal without a failure gives 0.
INSTANTIATE_TEST_SUITE_P(
    FrameLink, ActiveXRequests,
    ::testing::Values(ActiveXCase{"OpenRefused", true, frame::Answer::Bool(VARIANT_FALSE), false, L"", L""},
                      ActiveXCase{"OpenAcceptedWithOne", true, frame::Answer::Bool(1), false, L"", L""},
                      ActiveXCase{"OpenAccepted", true, frame::Answer::Bool(VARIANT_TRUE), true, L"", L""},
                      ActiveXCase{"CloseAccepted", false, frame::Answer::Bool(VARIANT_TRUE), true, L"", L""},
                      ActiveXCase{"CloseFails", false, frame::Answer::Fails(E_FAIL), false,
                                  L"IFdtActiveX::CloseActiveXControlRequest failed!", L"-2147467259"},
                      ActiveXCase{"CloseRefused", false, frame::Answer::Bool(VARIANT_FALSE), false,
                                  L"IFdtActiveX::CloseActiveXControlRequest failed!", L"0"}),
    [](const ::testing::TestParamInfo<ActiveXCase>& info) { return std::string(info.param.name); });

// --- user dialogs ---------------------------------------------------------------------------------

struct DialogCase {
  const char* name;
  bool dialogInterface;
  std::optional<frame::Answer> answer;
  LONG fdtVersion;
  bool answered;       // a non-empty answer comes back
  bool failureLine;    // "UserDialog failed!" at level 2
  bool cascadeLine;    // one level-1 line
};

void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.name; }

class UserDialogs : public FrameLinkTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(UserDialogs, AnswerTheFramesDocumentOrTheEmptyText) {
  const DialogCase& c = GetParam();
  CDTMBaseImpl& link = AddDtm();
  frame_->SetInterfaceEnabled(frame::FrameInterface::Dialog, c.dialogInterface);
  if (c.answer) frame_->SetAnswer(L"IFdtDialog::UserDialog", *c.answer);
  // Set after AddDtm, so that the row's version is the one in force when the dialog is requested.
  // It is changed on the frame's thread, not on the test's.
  frame_->RunOnFrameThread([&] { link.SetFdtVersion(c.fdtVersion); });
  CapturingLogger log;
  const _bstr_t answer = link.UserDialog(kUserMessage.c_str());
  if (c.answered) {
    // Looks for the result attribute only and leaves the rest of the answer open. The double
    // quotes are part of the searched text, so an answer written with single quotes would not
    // match.
    EXPECT_NE(answer.wstr().find(L"resultMessage=\"buttonCancel\""), std::wstring::npos) << answer.wstr();
  } else {
    EXPECT_EQ(answer.wstr(), L"");
  }
  // Checked in each row, so a line that appears where none belongs fails just like a missing one.
  // The two kinds of line are independent: a failing frame gives the warning, a refusal by the
  // version gives the error.
  EXPECT_EQ(Has(Messages(log, LOG_LEVEL_WARNING), L"UserDialog failed!"), c.failureLine);
  EXPECT_EQ(Messages(log, LOG_LEVEL_ERROR).size(), c.cascadeLine ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    FrameLink, UserDialogs,
    ::testing::Values(DialogCase{"Shown", true, std::nullopt, FDT_VERSION_1_2, true, false, false},
                      DialogCase{"WithoutIFdtDialog", false, std::nullopt, FDT_VERSION_1_2, false, true, false},
                      DialogCase{"FrameFails", true, frame::Answer::Fails(E_FAIL), FDT_VERSION_1_2, false, true, false},
                      // An FDT 1.2.1 frame permits no dialog before the DTM runs: the refusal is
                      // the cascade's line only.
                      DialogCase{"RefusedByTheFdtVersion", true, std::nullopt, FDT_VERSION_1_2_1, false, false, true}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

// --- other DTMs of the project ------------------------------------------------------------------

// A child's parameter document whose device type has the bus categories.
std::wstring ChildParameters(const std::wstring& categories) {
  // The categories are inserted as they are, so they must already be well-formed elements with the
  // fdt prefix that is declared here.
  return L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
         L"<DtmDevice><fdt:DtmDeviceType manufacturerId='96'>"
         L"<fdt:VersionInformation name='Child' vendor='Velcora' version='1.0' date='2024-03-15'/>"
         L"<fdt:BusCategories>" +
         categories + L"</fdt:BusCategories></fdt:DtmDeviceType></DtmDevice></FDT>";
}

std::wstring Category(const std::wstring& id, const std::wstring& entries) {
  // The id keeps its case, which the rows on case need. Empty entries give a category without any
  // communication type.
  return L"<fdt:BusCategory busCategory='" + id + L"' busCategoryName='bus'>" + entries + L"</fdt:BusCategory>";
}

const std::wstring kRequired = L"<fdt:CommunicationTypeEntry communicationType='required'/>";
const std::wstring kSupported = L"<fdt:CommunicationTypeEntry communicationType='supported'/>";

std::wstring Lower(std::wstring text) {
  // Digits and hyphens stay as they are, so a lowered id differs from the original in its letters
  // only.
  for (wchar_t& ch : text) ch = static_cast<wchar_t>(towlower(ch));
  return text;
}

struct ProtocolCase {
  const char* name;
  std::wstring parameters;            // the child's document
  // A value here replaces the document in parameters, which is why the failing row can leave that
  // text empty.
  std::optional<frame::Answer> answer;  // of the child's GetParameters
  bool parameterInterface;            // the child answers IDtmParameter
  std::wstring protocol;
  bool required;
  bool cascadeLine;
};

void PrintTo(const ProtocolCase& c, std::ostream* out) { *out << c.name; }

class ProtocolOfAChild : public FrameLinkTest, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(ProtocolOfAChild, IsComparedWithoutCaseAndTheChildIsAlwaysGivenBack) {
  const ProtocolCase& c = GetParam();
  CDTMBaseImpl& link = AddDtm(L"Positioner_1");
  // The returned text is the tag under which the frame knows the child. It is used for the
  // question, and it is also what has to come back in the release call.
  const std::wstring child = frame_->AddChildDtm(L"Positioner_1", L"Positioner_1/PV", L"<child/>");
  ASSERT_FALSE(child.empty());
  frame_->SetChildParameters(child, c.parameters);
  frame_->SetInterfaceEnabled(frame::FrameInterface::ChildParameter, c.parameterInterface);
  if (c.answer) frame_->SetAnswer(L"IDtmParameter::GetParameters", *c.answer);
  // Drops the calls made while the DTMs were set up, so the counts below belong to
  // IsProtocolRequired alone.
  frame_->ClearCalls();
  // The count is static and shared by the DTM objects of the process. It is therefore compared
  // with its value at the start and not with zero.
  const LONG count = CDTMBaseImpl::GetSystemTagCount();
  CapturingLogger log;

  EXPECT_EQ(link.IsProtocolRequired(child.c_str(), c.protocol.c_str()), c.required);
  EXPECT_EQ(frame_->CallCount(L"IFdtTopology::GetDtmForSystemTag"), 1u);
  const std::vector<frame::CallRecord> released = frame_->Calls(L"IFdtTopology::ReleaseDtmForSystemTag");
  // Applies to rows that fail as well: when GetParameters returns E_FAIL or the document cannot be
  // parsed, the child has still been fetched and must go back exactly once.
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].arguments, std::vector<std::wstring>{child});
  // Fetching raises the count by one and the release lowers it again. A path that forgot the
  // release would leave it one too high for later tests.
  EXPECT_EQ(CDTMBaseImpl::GetSystemTagCount(), count);
  EXPECT_FALSE(Has(Messages(log, LOG_LEVEL_WARNING), L"ReleaseDTMForSystemTag failed!")) << "the frame took it back";
  EXPECT_EQ(Messages(log, LOG_LEVEL_ERROR).size(), c.cascadeLine ? 1u : 0u);
  // Without the parameter interface there is no such call to expect, and the row with a prepared
  // failure is left out of this check.
  if (c.parameterInterface && !c.answer) {
    const std::vector<frame::CallRecord> asked = frame_->Calls(L"IDtmParameter::GetParameters");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].arguments, std::vector<std::wstring>{L"FDT"});
  }
}

// NoEntryCountsAsRequired lists the other protocol first, so the search has to go past the first
// category. AnotherProtocol and OnlySupported both answer false, but only the second logs an
// error, because no required protocol is left to build a document from. A failing GetParameters is
// quiet at that level, while text that is not XML is not.
INSTANTIATE_TEST_SUITE_P(
    FrameLink, ProtocolOfAChild,
    ::testing::Values(
        ProtocolCase{"RequiredInOtherCase", ChildParameters(Category(Lower(kHart), kRequired)), std::nullopt, true, kHart,
                     true, false},
        ProtocolCase{"AskedInOtherCase", ChildParameters(Category(kHart, kRequired)), std::nullopt, true, Lower(kHart),
                     true, false},
        // A device type that requires nothing has no protocols document: the cascade's line.
        ProtocolCase{"OnlySupported", ChildParameters(Category(kHart, kSupported)), std::nullopt, true, kHart, false,
                     true},
        ProtocolCase{"NoEntryCountsAsRequired", ChildParameters(Category(kProfibus, L"") + Category(kHart, L"")),
                     std::nullopt, true, kHart, true, false},
        ProtocolCase{"AnotherProtocol", ChildParameters(Category(kProfibus, kRequired)), std::nullopt, true, kHart, false,
                     false},
        ProtocolCase{"ParametersFail", L"", frame::Answer::Fails(E_FAIL), true, kHart, false, false},
        ProtocolCase{"ParametersNotXml", L"not a document", std::nullopt, true, kHart, false, true},
        ProtocolCase{"NoParameterInterface", L"", std::nullopt, false, kHart, false, false}),
    [](const ::testing::TestParamInfo<ProtocolCase>& info) { return std::string(info.param.name); });

TEST_F(FrameLinkTest, ADtmTheFrameDoesNotKnowIsCountedAndReportedWhenItIsNotGivenBack) {
  // Two DTMs are needed: the first is ended halfway through, while the link of the second has to
  // stay usable until the end.
  AddDtm(L"Positioner_1");
  CDTMBaseImpl& link = AddDtm(L"Positioner_2");
  const LONG count = CDTMBaseImpl::GetSystemTagCount();
  CapturingLogger log;

  // The returned pointer is a temporary that is gone before the next line gives the DTM back. The
  // pair leaves the count unchanged.
  EXPECT_TRUE(link.GetDTMForSystemTag(L"Positioner_1"));
  EXPECT_TRUE(link.ReleaseDTMForSystemTag(L"Positioner_1"));
  EXPECT_FALSE(link.GetDTMForSystemTag(L"Nowhere_9"));
  EXPECT_TRUE(Has(Messages(log, LOG_LEVEL_WARNING), L"SystemTag not found!"));
  EXPECT_EQ(CDTMBaseImpl::GetSystemTagCount(), count + 1) << "counted although nothing was handed out";

  // The first DTM ends while the count is raised.
  ASSERT_EQ(frame_->ReleaseDtm(L"Positioner_1"), S_OK);
  EXPECT_TRUE(Has(Messages(log, LOG_LEVEL_WARNING),
                  L"Imbalance between GetDTMForSystemTag and ReleaseDTMForSystemTag detected!"));
  EXPECT_EQ(CDTMBaseImpl::GetSystemTagCount(), count + 1) << "the count stays for the next DTM object";

  // The release lowers the count even though the frame refuses it. This settles the failed request
  // for the same tag above and returns the shared count to its starting value for the tests that
  // follow.
  EXPECT_FALSE(link.ReleaseDTMForSystemTag(L"Nowhere_9")) << "the frame knows no such DTM";
  EXPECT_TRUE(Has(Messages(log, LOG_LEVEL_WARNING), L"ReleaseDTMForSystemTag failed!"));
  EXPECT_EQ(CDTMBaseImpl::GetSystemTagCount(), count);
}

}  // namespace
}  // namespace framelink
