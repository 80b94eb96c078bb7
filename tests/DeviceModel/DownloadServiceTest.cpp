// The download against the simulated positioner: the test description's list written from the
// offline memory, the question about edits not applied yet, and the ways a run ends (cancelled, a
// refused write, another device), with the frame's progress and the audit trail.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DeviceModel/NumericParameter.h"
#include "tests/DeviceModel/support/UpDownRig.h"

using namespace devicemodel_test;

namespace {

// Expected progress lines are built from this title by Progress, for instance "progress Download 0
// running", which the refused-write test spells out in full.
const wchar_t kTitle[] = L"Download";

// Starts from a filled list and offline values that the device does not hold, so each successful
// write leaves a visible trace on the device. EmptyListSucceeds uses the plain UpDownRig instead,
// because there the list must stay empty.
struct DownloadRig : UpDownRig {
  DownloadRig() {
    FillLists();
    // Offline values the device does not have yet.
    Wrapper(STANDARD_HART_TAG_ID)->SetValueAsText(L"OFFLINE1");
    Wrapper(kDescriptor)->SetValueAsText(L"FROM OFFLINE SET");
    Wrapper(kDate)->SetDay(5);
    Wrapper(kDate)->SetMonth(6);
    Wrapper(kDate)->SetYear(2026);
    // The damping value also feeds the range rule in the test of edits not applied: 110 plus 2.5
    // gives the maximum of 112.5 expected there.
    Wrapper(kSensorDampingValue)->SetFloat(2.5f);
    // Setting up already makes calls on the frame. They are dropped here so that the exact
    // comparisons in the tests see the run and nothing before it.
    frame.calls.Take();
    status.calls.Take();
  }
  Strings Audit() { return FrameCalls({L"audit "}); }
  // The id has to belong to a parameter of the offline memory, as the result of the lookup is used
  // without a null check.
  CValueWrapper* Wrapper(ULONG id) { return offline.GetPrimitiveParameter(id)->GetValueWrapper(); }
};

// The frame's calls of a run that are about progress, errors, the audit trail and saving.
const std::initializer_list<const wchar_t*> kRunCalls = {L"progress ", L"audit ", L"SignalError ",
                                                         L"SignalSaveRequest"};

}  // namespace

TEST(Download, WritesTheListFromTheOfflineMemory) {
  DownloadRig t;
  // The worker has memory 2 selected before the run and must have it selected again afterwards,
  // although the values are taken from the offline memory. A download that left its own selection
  // behind would fail the last check.
  ASSERT_EQ(2u, t.WorkerSelection());
  // The pair reads as succeeded, cancelled: {true, false} is a full run, {false, true} a cancelled
  // one and {false, false} a failed one.
  EXPECT_EQ((RunResult{true, false}), t.Download());
  // HART command 0 identifies the device first. Command 18 carries tag, descriptor and date
  // together, and it is sent once for each of these three list entries; 34 then writes the
  // damping. That makes four writes, hence the progress steps of 25.
  EXPECT_EQ((std::vector<int>{0, 18, 18, 18, 34}), t.Commands());
  EXPECT_EQ(t.device->Field("descriptor"), t.OfflineValue(kDescriptor));
  EXPECT_EQ(t.device->Field("tag"), t.OfflineValue(STANDARD_HART_TAG_ID));
  EXPECT_EQ(t.device->Field("date"), t.OfflineValue(kDate));
  // Equal bytes only show that device and offline memory agree. The decoded text and number show
  // that they agree on the values set by the rig.
  EXPECT_EQ("OFFLINE1", t.device->TextField("tag"));
  EXPECT_EQ(2.5f, t.device->FloatField("sensor_damping_value"));
  const Strings expected = [] {
    Strings lines = Progress(kTitle, {0});
    lines.insert(lines.end(), {L"audit begin", L"audit event Download started."});
    // Progress 0 is reported twice, once before the audit trail begins and once after the start
    // event, so the order of the two parts matters here.
    for (const std::wstring& line : Progress(kTitle, {0, 25, 50, 75, 100})) lines.push_back(line);
    lines.insert(lines.end(), {L"audit event Download finished.", L"audit end"});
    return lines;
  }();
  EXPECT_EQ(expected, t.FrameCalls(kRunCalls));
  // The data set state is set once, and only by a run that succeeds; the cancelled and failed runs
  // below leave it at 0.
  EXPECT_EQ((Strings{L"SetDataSetState 3"}), t.status.calls.Take());
  EXPECT_EQ(2u, t.WorkerSelection());
}

TEST(Download, EmptyListSucceeds) {
  UpDownRig t;
  t.frame.calls.Take();
  EXPECT_EQ((RunResult{true, false}), t.Download());
  EXPECT_EQ((std::vector<int>{0}), t.Commands());
  // Without list entries the progress goes over 50 instead of steps of 25, and it still ends at
  // 100.
  EXPECT_EQ(Progress(kTitle, {0, 50, 100}), t.FrameCalls({L"progress "}));
  EXPECT_EQ(3, t.status.dataSetState);
}

TEST(Download, CancelDuringTheThirdWriteLetsItCompleteAndWritesNoMore) {
  DownloadRig t;
  // The id has to be set before the run, since the cancel below names the same request.
  t.download->SetInvokeId(L"request-1");
  WorkerThread frameThread;
  // The hook runs before each write and counts from 1. At the third write the cancel comes from a
  // second thread and has returned before that write is sent, so the run must notice it between
  // two writes.
  t.communication.beforeWrite = [&](int write) {
    if (write == 3) frameThread.Run([&] { t.download->Cancel(L"request-1"); });
  };
  EXPECT_EQ((RunResult{false, true}), t.Download());
  // The third command 18 still goes out, while 34, the fourth write, does not.
  EXPECT_EQ((std::vector<int>{0, 18, 18, 18}), t.Commands());
  // No 100: the DTM core ends the frame's progress of a cancelled download.
  Strings expected = Progress(kTitle, {0});
  expected.insert(expected.end(), {L"audit begin", L"audit event Download started."});
  // The steps stop at 50, which is two finished writes of four; the third completes on the device
  // but is no longer reported as 75.
  for (const std::wstring& line : Progress(kTitle, {0, 25, 50})) expected.push_back(line);
  expected.insert(expected.end(), {L"audit event Download aborted.", L"audit end"});
  EXPECT_EQ(expected, t.FrameCalls(kRunCalls));
  EXPECT_EQ(0, t.status.dataSetState);
  EXPECT_EQ(2u, t.WorkerSelection());
  // The abort cleared the flag: the next download runs through.
  EXPECT_EQ((RunResult{true, false}), t.Download());
}

// A cancel given before the run stops it only when it came after the request's invoke id.
struct DownloadCancelCase {
  const char* name;
  // True gives the cancel after the invoke id is set, so it belongs to this request; false gives
  // it before, as a leftover that the new id must wipe out.
  bool cancelAfterInvokeId;
  RunResult expected;
  std::vector<int> commands;
};

class DownloadEarlyCancel : public ::testing::TestWithParam<DownloadCancelCase> {};

TEST_P(DownloadEarlyCancel, StopsOnlyTheRequestItWasMeantFor) {
  const DownloadCancelCase& c = GetParam();
  DownloadRig t;
  UpDownRig::CancelBeforeRun(*t.download, c.cancelAfterInvokeId);
  EXPECT_EQ(c.expected, t.Download());
  // Even a cancel that counts lets command 0 through: the run stops ahead of the first write, not
  // ahead of the identification.
  EXPECT_EQ(c.commands, t.Commands());
}

INSTANTIATE_TEST_SUITE_P(
    Cancels, DownloadEarlyCancel,
    ::testing::Values(DownloadCancelCase{"AfterInvokeId", true, {false, true}, {0}},
                      DownloadCancelCase{"LeftFromAnEarlierRequest", false, {true, false}, {0, 18, 18, 18, 34}}),
    [](const ::testing::TestParamInfo<DownloadCancelCase>& info) { return std::string(info.param.name); });

TEST(Download, RefusedWriteEndsWithAnErrorAndOneFinalProgress) {
  DownloadRig t;
  // Every command 18 is now answered with response code 16, so the first list entry, the tag,
  // already fails.
  t.device->AnswerWithResponseCode(18, 16);
  // LogLines below should find lines of this run alone, so what the setup logged is forgotten
  // first.
  t.ForgetLog();
  EXPECT_EQ((RunResult{false, false}), t.Download());
  // One command 18 and nothing after it: the refused write is neither repeated nor followed by the
  // next entry.
  EXPECT_EQ((std::vector<int>{0, 18}), t.Commands());
  // Progress goes straight from 0 to a closing 100 ahead of the last audit event. There is no
  // SignalError line, unlike with another device: a refused write is reported through the log.
  EXPECT_EQ((Strings{L"progress Download 0 running", L"audit begin", L"audit event Download started.",
                     L"progress Download 100 done", L"audit event Download finished with error.", L"audit end"}),
            t.FrameCalls(kRunCalls));
  const Strings errors = t.LogLines(1);
  EXPECT_NE(errors.end(), std::find(errors.begin(), errors.end(), L"Error during upload | Writing tag failed."))
      << ::testing::PrintToString(errors);
  EXPECT_EQ(0, t.status.dataSetState);
  EXPECT_EQ(2u, t.WorkerSelection());
}

TEST(Download, AnotherDeviceIsRefusedBeforeAnythingIsWritten) {
  DownloadRig t;
  // One above the expected manufacturer is enough for a mismatch, which the run can see from the
  // answer to command 0 alone.
  t.device->SetUnsignedField("manufacturer_id", kExpectedManufacturer + 1);
  EXPECT_EQ((RunResult{false, false}), t.Download());
  EXPECT_EQ((std::vector<int>{0}), t.Commands());
  EXPECT_EQ((Strings{L"progress Download 0 running", L"audit begin", L"audit event Download started.",
                     L"progress Download 100 done", L"SignalError Another device is connected.",
                     L"audit event Download finished with error.", L"audit end"}),
            t.FrameCalls(kRunCalls));
  // Stricter than looking at the state: the status object must not have been called at all.
  EXPECT_EQ(Strings{}, t.status.calls.Take());
}

TEST(Download, WithAuditingDisabledWritesNoAuditEvent) {
  DownloadRig t;
  t.audit.DisableAudit();
  EXPECT_EQ((RunResult{true, false}), t.Download());
  // Auditing off silences the start and end events too, and the download itself still succeeds.
  EXPECT_EQ(Strings{}, t.Audit());
}

// --- edits not applied yet ------------------------------------------------------------------------

struct UnappliedCase {
  const char* name;
  bool uncommittedEdit;
  const wchar_t* button;  // the user's answer
  // What HandleUnappliedData returns: true lets the download go on.
  bool expected;
  bool asked;
  // Counts only together with uncommittedEdit; without an edit there is nothing to keep.
  bool editKept;
};

class DownloadUnappliedData : public ::testing::TestWithParam<UnappliedCase> {};

TEST_P(DownloadUnappliedData, AsksTheUserOnlyAboutEditsThatAreNotApplied) {
  const UnappliedCase& c = GetParam();
  DownloadRig t;
  auto* sensorValue = dynamic_cast<CNumericParameter*>(t.offline.GetPrimitiveParameter(kSensorValue));
  ASSERT_NE(nullptr, sensorValue);
  // A range that only the damping rule sets back (to 110 plus the damping value).
  sensorValue->SetMaximumValue(5.0, 0);
  // Taken before the edit session opens, to prove later that neither answer touches the applied
  // values.
  const Bytes committed = t.OfflineBuffer();
  // An edit session is open in every case; only a changed edit copy is an edit not applied.
  t.offline.BeginEdit();
  if (c.uncommittedEdit) {
    const BYTE changed = 0xEE;
    // One changed byte in the edit copy is enough to make it differ from the applied buffer,
    // without going through a parameter and its rules.
    t.offline.GetBuffer(true)->Write(1, &changed, 0);
  }
  t.container.button = c.button;
  EXPECT_EQ(c.expected, t.download->HandleUnappliedData());
  const Strings dialogs = t.container.calls.Take();
  // Asserted, not just expected, because dialogs[0] is read next.
  ASSERT_EQ(c.asked ? 1u : 0u, dialogs.size()) << ::testing::PrintToString(dialogs);
  if (c.asked) {
    // The recorded call is its name followed by the message XML, so the name and the space are cut
    // off before parsing.
    const IXMLDOMDocument2Ptr message = writers::Parse(dialogs[0].substr(std::wstring(L"UserDialog ").size()));
    EXPECT_EQ((Strings{L"messageType=messageQuestion", L"messageButtons=buttonsOkCancel",
                       L"messageDefault=buttonCancel", L"title=Download"}),
              writers::Attributes(message->selectSingleNode(L"//FDTUserMessage")));
    EXPECT_NE(std::wstring::npos, dialogs[0].find(L"Apply or discard the edits?"));
  }
  EXPECT_EQ(c.uncommittedEdit && c.editKept, t.offline.HasUncommittedChanges());
  EXPECT_EQ(committed, t.OfflineBuffer());
  // Discarded edits: the rules ran over the values that stay.
  EXPECT_EQ(c.uncommittedEdit && !c.editKept ? 112.5 : 5.0,
            std::wcstod(Text(sensorValue->GetMaximumText()).c_str(), nullptr));
}

// Only the OK button discards the edits and lets the download go on; each other answer to the
// question keeps them and returns false.
INSTANTIATE_TEST_SUITE_P(Answers, DownloadUnappliedData,
                         ::testing::Values(UnappliedCase{"NoEdits", false, L"buttonCancel", true, false, false},
                                           UnappliedCase{"EditsAndCancel", true, L"buttonCancel", false, true, true},
                                           UnappliedCase{"EditsAndOk", true, L"buttonOk", true, true, false},
                                           UnappliedCase{"EditsAndNoButton", true, L"", false, true, true}),
                         [](const ::testing::TestParamInfo<UnappliedCase>& info) {
                           return std::string(info.param.name);
                         });
