// The upload against the simulated positioner: the test description's list read into the offline
// memory, and the ways a run ends (cancelled, a failed read, another device, auditing off), each
// with what it leaves in the memory, the frame's progress, the audit trail and the data set.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DeviceModel/NumericParameter.h"
#include "tests/DeviceModel/support/UpDownRig.h"

using namespace devicemodel_test;

namespace {

const wchar_t kTitle[] = L"Upload";

// The device's fields that the listed parameters hold in the order the replies carry them, by
// parameter id (the float, sensor_value, is compared by its value).
const std::vector<std::pair<ULONG, const char*>> kListedFields = {
    {kSensorUnits, "sensor_units"}, {STANDARD_HART_TAG_ID, "tag"}, {kDescriptor, "descriptor"}, {kDate, "date"}};

struct UploadRig : UpDownRig {
  UploadRig() {
    FillLists();
    // Values that differ from the offline memory's, so that a read shows.
    device->SetFloatField("sensor_value", 42.5f);
    device->SetUnsignedField("sensor_units", kUnitMilliamperes);
    device->SetTextField("tag", "PV-101");
    device->SetTextField("descriptor", "UPLOADED");
    device->SetDateField("date", frame::HartDate{24, 12, 2025});
    frame.calls.Take();
    status.calls.Take();
  }
  Strings Audit() { return FrameCalls({L"audit "}); }
};

}  // namespace

TEST(Upload, ReadsTheListIntoTheOfflineMemory) {
  UploadRig t;
  ASSERT_EQ(2u, t.WorkerSelection());
  const Bytes online = t.Buffer(t.online);
  EXPECT_EQ((RunResult{true, false}), t.Upload());
  // Command 0 first; 24 has no read command and is passed over.
  EXPECT_EQ((std::vector<int>{0, 1, 1, 13, 13, 13}), t.Commands());
  for (const auto& [id, field] : kListedFields) EXPECT_EQ(t.device->Field(field), t.OfflineValue(id)) << field;
  EXPECT_EQ(42.5, t.offline.GetPrimitiveParameter(kSensorValue)->GetValueWrapper()->GetDouble());
  // Progress, the audit trail and the one save request, in their order.
  Strings expected = Progress(kTitle, {0});
  expected.insert(expected.end(), {L"audit begin", L"audit event Upload started."});
  for (const std::wstring& line : Progress(kTitle, {0, 16, 33, 50, 66, 83, 99, 100})) expected.push_back(line);
  expected.insert(expected.end(), {L"SignalSaveRequest", L"audit event Upload finished.", L"audit end"});
  EXPECT_EQ(expected, t.FrameCalls({L"progress ", L"audit ", L"SignalSaveRequest"}));
  EXPECT_EQ((Strings{L"SetDataSetState 3"}), t.status.calls.Take());
  EXPECT_EQ(3, t.status.dataSetState);
  // The worker's selection is the one before; the online memory was not touched.
  EXPECT_EQ(2u, t.WorkerSelection());
  EXPECT_EQ(online, t.Buffer(t.online));
}

TEST(Upload, CommandListRunsAfterTheParametersWithProgressCountedOverBoth) {
  UploadRig t;
  t.upload->AddCommand(CCommandIdentifier(kReadAdditionalStatus, 0));
  // Command 48 only from the list: no automatic one after the status bit it raises.
  t.service.SetAutoCommand48(false);
  t.device->SetUnsignedField("xmtr_specific_status_1", 0x02);
  EXPECT_EQ((RunResult{true, false}), t.Upload());
  EXPECT_EQ((std::vector<int>{0, 1, 1, 13, 13, 13, 48}), t.Commands());
  // Seven items: the six parameters, then the command as the seventh.
  EXPECT_EQ(Progress(kTitle, {0, 0, 14, 28, 42, 57, 71, 85, 100}), t.FrameCalls({L"progress "}));
  EXPECT_EQ(t.device->Field("xmtr_specific_status_1"), t.OfflineValue(kXmtrSpecificStatus1));
}

// The generic form and the HART form: the progress of a run and whether a successful run
// re-evaluates the offline memory's dependency rules (the damping rule sets the maximum of
// sensor_value back to 110 plus the damping value, 0 here).
struct FormCase {
  const char* name;
  bool hartForm;
  bool listed;
  std::vector<int> progress;
  double maximumAfter;
};

class UploadForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(UploadForms, ReportProgressAndRunTheRulesAsTheirFormDoes) {
  const FormCase& c = GetParam();
  UpDownRig t;
  CUploadService generic(t.environment);
  IUploadService& upload = c.hartForm ? static_cast<IUploadService&>(*t.upload) : generic;
  if (c.listed) CCommunicationServiceInitializer(&upload, nullptr).Initialize();
  auto* sensorValue = dynamic_cast<CNumericParameter*>(t.offline.GetPrimitiveParameter(kSensorValue));
  ASSERT_NE(nullptr, sensorValue);
  sensorValue->SetMaximumValue(5.0, 0);
  t.frame.calls.Take();
  RunResult run;
  t.OnWorker([&] { run.result = upload.PerformUploadFromDevice(run.aborted); });
  EXPECT_EQ((RunResult{true, false}), run);
  EXPECT_EQ((c.listed ? std::vector<int>{0, 1, 1, 13, 13, 13} : std::vector<int>{0}), t.Commands());
  Strings expected;
  for (int percent : c.progress)
    expected.push_back(L"progress Upload " + std::to_wstring(percent) + (percent == 100 ? L" done" : L" running"));
  EXPECT_EQ(expected, t.FrameCalls({L"progress "}));
  EXPECT_EQ(c.maximumAfter, std::wcstod(Text(sensorValue->GetMaximumText()).c_str(), nullptr));
  EXPECT_EQ(3, t.status.dataSetState);
}

INSTANTIATE_TEST_SUITE_P(Forms, UploadForms,
                         ::testing::Values(FormCase{"Generic", false, true, {0, 0, 16, 33, 50, 66, 83, 100}, 110.0},
                                           FormCase{"GenericEmpty", false, false, {0, 50, 100}, 110.0},
                                           FormCase{"Hart", true, true, {0, 0, 16, 33, 50, 66, 83, 99, 100}, 5.0},
                                           FormCase{"HartEmpty", true, false, {0, 50, 99, 100}, 5.0}),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// --- how a run ends ------------------------------------------------------------------------------------

// A cancel given before the run (after its request got its invoke id) stops it before the first
// read; one left from an earlier request does not.
struct EarlyCancelCase {
  const char* name;
  bool cancelAfterInvokeId;
  RunResult expected;
  std::vector<int> commands;
  Strings progress;
  Strings audit;
};

class UploadEarlyCancel : public ::testing::TestWithParam<EarlyCancelCase> {};

TEST_P(UploadEarlyCancel, StopsOnlyTheRequestItWasMeantFor) {
  const EarlyCancelCase& c = GetParam();
  UploadRig t;
  t.CommitOfflineEdit(0x30);
  const Bytes before = t.OfflineBuffer();
  UpDownRig::CancelBeforeRun(*t.upload, c.cancelAfterInvokeId);
  EXPECT_EQ(c.expected, t.Upload());
  EXPECT_EQ(c.commands, t.Commands());
  const Strings calls = t.frame.calls.Take();
  Strings progress, audit, saves;
  for (const std::wstring& line : calls) {
    if (line.rfind(L"progress ", 0) == 0) progress.push_back(line);
    if (line.rfind(L"audit ", 0) == 0) audit.push_back(line);
    if (line == L"SignalSaveRequest") saves.push_back(line);
  }
  EXPECT_EQ(c.progress, progress);
  EXPECT_EQ(c.audit, audit);
  if (c.expected.aborted) {
    EXPECT_EQ(before, t.OfflineBuffer());
    EXPECT_EQ(Strings{}, saves);
    EXPECT_EQ(0, t.status.dataSetState);
  } else {
    EXPECT_EQ(Strings{L"SignalSaveRequest"}, saves);
    EXPECT_EQ(t.device->Field("descriptor"), t.OfflineValue(kDescriptor));
  }
  // The committed edit of the before image still counts as modified.
  EXPECT_TRUE(t.offline.IsModified());
  EXPECT_EQ(2u, t.WorkerSelection());
}

INSTANTIATE_TEST_SUITE_P(
    Cancels, UploadEarlyCancel,
    ::testing::Values(EarlyCancelCase{"AfterInvokeId",
                                      true,
                                      {false, true},
                                      {0},
                                      Progress(kTitle, {0, 99, 100}),
                                      {L"audit begin", L"audit event Upload started.",
                                       L"audit event Upload aborted. Before image was applied.", L"audit end"}},
                      EarlyCancelCase{"LeftFromAnEarlierRequest",
                                      false,
                                      {true, false},
                                      {0, 1, 1, 13, 13, 13},
                                      Progress(kTitle, {0, 0, 16, 33, 50, 66, 83, 99, 100}),
                                      {L"audit begin", L"audit event Upload started.", L"audit event Upload finished.",
                                       L"audit end"}}),
    [](const ::testing::TestParamInfo<EarlyCancelCase>& info) { return std::string(info.param.name); });

TEST(Upload, CancelDuringTheSecondReadLetsItCompleteAndReadsNoMore) {
  UploadRig t;
  const Bytes before = t.OfflineBuffer();
  t.upload->SetInvokeId(L"request-1");
  // The cancel comes from another thread while the second read is under way.
  WorkerThread frameThread;
  t.communication.beforeRead = [&](int read) {
    if (read == 2) frameThread.Run([&] { t.upload->Cancel(L"request-1"); });
  };
  EXPECT_EQ((RunResult{false, true}), t.Upload());
  EXPECT_EQ((std::vector<int>{0, 1, 1}), t.Commands());
  // The empty command list still reports its 99.
  EXPECT_EQ(Progress(kTitle, {0, 0, 16, 99, 100}), t.FrameCalls({L"progress "}));
  EXPECT_EQ(before, t.OfflineBuffer());
  EXPECT_FALSE(t.offline.IsModified());
  // The flag was cleared by the abort: the next upload runs through.
  EXPECT_EQ((RunResult{true, false}), t.Upload());
}

TEST(Upload, FailedThirdReadRestoresTheMemoryAndKeepsItsEditsModified) {
  UploadRig t;
  t.CommitOfflineEdit(0x40);
  const Bytes before = t.OfflineBuffer();
  t.device->AnswerWithResponseCode(13, 16);
  t.ForgetLog();
  EXPECT_EQ((RunResult{false, false}), t.Upload());
  EXPECT_EQ((std::vector<int>{0, 1, 1, 13}), t.Commands());
  // The two values read before the failure are overwritten by the before image, byte for byte.
  EXPECT_EQ(before, t.OfflineBuffer());
  EXPECT_TRUE(t.offline.IsModified());
  const Strings errors = t.LogLines(1);
  EXPECT_NE(errors.end(), std::find(errors.begin(), errors.end(), L"Error during upload | Reading tag (2) failed."))
      << ::testing::PrintToString(errors);
  const Strings calls = t.FrameCalls({L"progress ", L"audit ", L"SignalSaveRequest"});
  EXPECT_EQ(
      (Strings{L"progress Upload 0 running", L"audit begin", L"audit event Upload started.",
               L"progress Upload 0 running", L"progress Upload 16 running", L"progress Upload 100 done",
               L"SignalSaveRequest", L"audit event Error during Upload. Before image was applied.", L"audit end"}),
      calls);
  EXPECT_EQ(0, t.status.dataSetState);
  EXPECT_EQ(2u, t.WorkerSelection());
}

TEST(Upload, AnotherDeviceIsRefusedBeforeAnythingIsTouched) {
  UploadRig t;
  t.CommitOfflineEdit(0x50);
  const Bytes before = t.OfflineBuffer();
  t.device->SetUnsignedField("device_type", kExpectedDeviceType + 1);
  EXPECT_EQ((RunResult{false, false}), t.Upload());
  EXPECT_EQ((std::vector<int>{0}), t.Commands());
  EXPECT_EQ((Strings{L"progress Upload 0 running", L"audit begin", L"audit event Upload started.",
                     L"progress Upload 100 done", L"SignalError Another device is connected.",
                     L"audit event Error during Upload. Before image was applied.", L"audit end"}),
            t.FrameCalls({L"progress ", L"audit ", L"SignalError ", L"SignalSaveRequest"}));
  EXPECT_EQ(before, t.OfflineBuffer());
  EXPECT_TRUE(t.offline.IsModified());
  EXPECT_EQ(Strings{}, t.status.calls.Take());
}

// The pause before the first read: only once the device is known to be the right one.
TEST(Upload, PausesOnlyForTheExpectedDevice) {
  for (const bool expectedDevice : {false, true}) {
    SCOPED_TRACE(expectedDevice ? "expected device" : "another device");
    UploadRig t;
    if (!expectedDevice) t.device->SetUnsignedField("device_type", kExpectedDeviceType + 1);
    platform::VirtualClock::Scope clock;
    RunResult run;
    PendingCall pending(t, [&] { run.result = t.upload->PerformUploadFromDevice(run.aborted); });
    EXPECT_EQ(expectedDevice ? 1 : 0, pending.AdvanceWhileWaiting(20));
    EXPECT_FALSE(pending.Get().failed);
    EXPECT_EQ(expectedDevice, run.result);
  }
}

TEST(Upload, WithAuditingDisabledWritesNoAuditEvent) {
  UploadRig t;
  t.audit.DisableAudit();
  EXPECT_EQ((RunResult{true, false}), t.Upload());
  EXPECT_EQ(Strings{}, t.Audit());
  EXPECT_EQ(t.device->Field("tag"), t.OfflineValue(STANDARD_HART_TAG_ID));
}

TEST(Upload, HandleUnappliedDataDiscardsUncommittedEdits) {
  UploadRig t;
  t.CommitOfflineEdit(0x60);
  const Bytes committed = t.OfflineBuffer();
  const BYTE changed = 0xEE;
  t.offline.GetBuffer(true)->Write(1, &changed, 0);
  ASSERT_TRUE(t.offline.HasUncommittedChanges());
  EXPECT_TRUE(t.upload->HandleUnappliedData());
  EXPECT_FALSE(t.offline.HasUncommittedChanges());
  EXPECT_EQ(committed, t.OfflineBuffer());
  EXPECT_EQ(Strings{}, t.container.calls.Take());
}
