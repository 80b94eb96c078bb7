// The core's device work as a frame and the online user interface meet it, through the stand-in
// frame against the simulated device: upload and download with the data-set lock and their one
// final notification, the identity check and the print request, a device method for a user
// interface, the release of the communication around queued and blocked work, and the named items.
#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "OnlineDtmRig.h"
#include "frame/AnswerGate.h"
#include "frame/SimulatedHartDevice.h"
#include "platform/fdt/DtmPelliumLib.h"
#include "platform/fdt/VantrelLib.h"
#include "platform/win32/HtmlHelp.h"
#include "platform/win32/VirtualClock.h"
#include "platform/xml/MsXml.h"
#include "tests/DeviceModel/support/TestDescription.h"
#include "tests/dtmbase/NotifiedControl.h"

namespace dtmcore_test {
namespace {

const wchar_t kRuntime[] = L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml' operationPhase='runtime'/>";
const wchar_t kSelection[] = L"xmlns:fun='x-schema:DTMFunctionsSchema.xml'";

// The texts the core shows, under their keys.
const char kLanguage[] =
    "<?xml version='1.0'?><texts><languages><language lcid='1033' code='en'/></languages>"
    "<text key='LOCKING_DATASET_FAILED_UPLOAD_PARAMETERS_NOT_PERFORMED'><locale code='en'>Upload: no lock</locale></text>"
    "<text key='LOCKING_DATASET_FAILED_DOWNLOAD_PARAMETERS_NOT_PERFORMED'><locale code='en'>Download: no lock</locale></text>"
    "<text key='DTMCOREIMPL_DEVICE_IDENTITY_DLG_TITLE'><locale code='en'>Identity</locale></text>"
    "<text key='DTMCOREIMPL_DEVICE_IDENTITY_DLG_OK_MSG'><locale code='en'>The device is the expected one</locale></text>"
    "<text key='METHOD_CANNOT_CANCEL'><locale code='en'>The method cannot be cancelled</locale></text>"
    "<text key='MXT_ONLINE_HELP'><locale code='en'>Help\\online.chm</locale></text>"
    "<text key='f_inst_mode_0_EnumDescr'><locale code='en'>Mode {0}</locale></text>"
    "<text key='ERROR_MISMATCH_COMMAND_0_HART_RLM_V2'><locale code='en'>Expected %u/%u, found %u/%u.</locale></text>"
    "</texts>";

std::wstring FunctionCall(LONG functionId) {
  return L"<FDT xmlns='x-schema:FDTFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
         L"<FDTFunctionCall func:functionId='" + std::to_wstring(functionId) + L"'/></FDT>";
}

class CoreRequestsTest : public OnlineDtmTest {
 protected:
  void SetUp() override {
    DtmLibraryTest::SetUp();
    folder_->Write("NLS/Language.xml", kLanguage);
  }
  VARIANT_BOOL Request(bool upload, const std::wstring& invokeId) {
    VARIANT_BOOL accepted = VARIANT_FALSE;
    EXPECT_EQ(OnFrame<IDTMCore>(kTag, [&](IDTMCore* core) {
                return upload ? core->UploadRequest(_bstr_t(invokeId.c_str()), _bstr_t(L""), &accepted)
                              : core->DownloadRequest(_bstr_t(invokeId.c_str()), _bstr_t(L""), &accepted);
              }),
              S_OK);
    return accepted;
  }
  void Cancel(const std::wstring& invokeId) {
    VARIANT_BOOL result = VARIANT_FALSE;
    EXPECT_EQ(OnFrame<IDTMCore>(kTag, [&](IDTMCore* core) { return core->Cancel(_bstr_t(invokeId.c_str()), &result); }),
              S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
  }
  // The texts of the notifications of the code, once `count` of them arrived.
  std::vector<std::wstring> AwaitTexts(LONG code, size_t count) {
    const std::vector<ControlUpdate> updates = control_.PumpUntil([&](const std::vector<ControlUpdate>& u) {
      size_t seen = 0;
      for (const ControlUpdate& update : u) seen += update.code == code;
      return seen >= count;
    });
    std::vector<std::wstring> texts;
    for (const ControlUpdate& update : updates)
      if (update.code == code) texts.push_back(update.data);
    return texts;
  }
  // The codes of the notifications so far that are among the given ones, in their order.
  std::vector<LONG> Codes(const std::vector<LONG>& among) {
    std::vector<LONG> codes;
    for (LONG code : control_.Codes())
      if (std::find(among.begin(), among.end(), code) != among.end()) codes.push_back(code);
    return codes;
  }
  VARIANT_BOOL ExecuteMethod(const wchar_t* name) {
    VARIANT_BOOL accepted = VARIANT_FALSE;
    EXPECT_EQ(OnFrame<IMethodInteraction>(kTag, [&](IMethodInteraction* m) {
                return m->ExecuteMethod(_bstr_t(kOnlineProgId), _bstr_t(name), &accepted);
              }),
              S_OK);
    return accepted;
  }
  std::vector<std::wstring> ErrorMessages() {
    std::vector<std::wstring> messages;
    for (const frame::CallRecord& call : Frame().Calls(L"IDtmEvents::OnErrorMessage"))
      messages.push_back(call.arguments.size() > 1 ? call.arguments[1] : L"");
    return messages;
  }
  std::vector<std::wstring> Finished(const wchar_t* call) {
    std::vector<std::wstring> results;
    for (const frame::CallRecord& record : Frame().Calls(call)) results.push_back(record.arguments.at(1));
    return results;
  }
  std::wstring Functions() {
    std::wstring text;
    OnFrame<IDtm>(kTag, [&](IDtm* dtm) {
      BSTR out = nullptr;
      const HRESULT hr = dtm->GetFunctions(_bstr_t(kRuntime), &out);
      text = platform::BstrToWString(out);
      SysFreeString(out);
      return hr;
    });
    return text;
  }
  std::wstring Documentation(LONG functionId) {
    std::wstring text;
    EXPECT_EQ(OnFrame<IDtmDocumentation>(kTag, [&](IDtmDocumentation* d) {
                BSTR out = nullptr;
                const HRESULT hr = d->GetDocumentation(_bstr_t(FunctionCall(functionId).c_str()), &out);
                text = platform::BstrToWString(out);
                SysFreeString(out);
                return hr;
              }),
              S_OK);
    return text;
  }
  // The frame's parameter document with one attribute (written `name=`) changed, given back to the
  // DTM; whether the DTM took it.
  VARIANT_BOOL SetParameterAttribute(const std::wstring& name, const std::wstring& value) {
    std::wstring parameters;
    OnFrame<IDtmParameter>(kTag, [&](IDtmParameter* p) {
      BSTR out = nullptr;
      const HRESULT hr = p->GetParameters(_bstr_t(L""), &out);
      parameters = platform::BstrToWString(out);
      SysFreeString(out);
      return hr;
    });
    const size_t at = parameters.find(name + L"=");
    EXPECT_NE(at, std::wstring::npos) << parameters;
    if (at == std::wstring::npos) return VARIANT_FALSE;
    const size_t begin = at + name.size() + 2;
    parameters.replace(begin, parameters.find(parameters[begin - 1], begin) - begin, value);
    VARIANT_BOOL accepted = VARIANT_FALSE;
    EXPECT_EQ(OnFrame<IDtmParameter>(kTag, [&](IDtmParameter* p) {
                return p->SetParameters(_bstr_t(L""), _bstr_t(parameters.c_str()), &accepted);
              }),
              S_OK);
    return accepted;
  }
  _variant_t Item(const wchar_t* name) {
    _variant_t value;
    EXPECT_EQ(OnFrame<IDTMBaseServices>(kTag, [&](IDTMBaseServices* s) { return s->GetItem(_bstr_t(name), &value); }),
              S_OK);
    return value;
  }
  std::wstring TextItem(const wchar_t* name) {
    const _variant_t value = Item(name);
    return value.vt == VT_BSTR && value.bstrVal ? value.bstrVal : L"<not a text>";
  }
  HRESULT SetItem(const wchar_t* name, const _variant_t& value, VARIANT_BOOL* done) {
    return OnFrame<IDTMBaseServices>(kTag, [&](IDTMBaseServices* s) { return s->SetItem(_bstr_t(name), value, done); });
  }
};

// --- upload and download ---------------------------------------------------------------------------

struct TransferCase {
  const char* name;
  bool upload;
  bool lockRefused;
  bool failingDevice;  // the device refuses the transfer's commands
  std::vector<std::wstring> errors;
  std::vector<std::wstring> finished;  // the success argument of OnUploadFinished / OnDownloadFinished
  const wchar_t* outcome;
};

void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }

class TransferTest : public CoreRequestsTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(TransferTest, EndsWithOneFinalNotificationOfItsOutcome) {
  const TransferCase& c = GetParam();
  StartOnline();
  if (c.lockRefused) Frame().SetAnswer(L"IFdtContainer::LockDataSet", frame::Answer::Bool(VARIANT_FALSE));
  if (c.failingDevice)
    for (BYTE command : {BYTE{1}, BYTE{13}, BYTE{18}, BYTE{34}}) device_->AnswerWithResponseCode(command, 16);
  EXPECT_EQ(TextItem(L"IsConsistencyUploadNeeded"), L"1") << "the communication was set";
  ASSERT_EQ(Request(c.upload, L"job-1"), VARIANT_TRUE);
  const LONG code = c.upload ? 503 : 502;
  EXPECT_EQ(AwaitTexts(code, 1), std::vector<std::wstring>{c.outcome});
  // The user interfaces heard of the accepted request (501 upload, 500 download) once, before its end.
  EXPECT_EQ(Codes({code - 2, code}), (std::vector<LONG>{code - 2, code}));
  EXPECT_EQ(AwaitTexts(code - 2, 1), std::vector<std::wstring>{L""});
  // The device's own failure may bring texts of its own before the transfer's.
  const std::vector<std::wstring> errors = ErrorMessages();
  if (c.failingDevice && c.upload) {
    EXPECT_EQ(errors.empty() ? L"" : errors.back(), c.errors.back());
  } else if (!c.failingDevice) {
    EXPECT_EQ(errors, c.errors);
  }
  EXPECT_EQ(Finished(c.upload ? L"IDtmEvents::OnUploadFinished" : L"IDtmEvents::OnDownloadFinished"), c.finished);
  for (const frame::CallRecord& record :
       Frame().Calls(c.upload ? L"IDtmEvents::OnUploadFinished" : L"IDtmEvents::OnDownloadFinished"))
    EXPECT_EQ(record.arguments.at(0), L"job-1") << "the request's invoke id";
  if (c.upload) {
    const bool succeeded = c.finished == std::vector<std::wstring>{L"-1"};
    EXPECT_EQ(TextItem(L"IsConsistencyUploadNeeded"), succeeded ? L"0" : L"1");
    // After a successful upload the online memory's rules run: 90's sets its range (event 110).
    bool rangeOf90 = false;
    for (const ControlUpdate& update : control_.Updates()) rangeOf90 = rangeOf90 || (update.code == 110 && update.data == L"90");
    EXPECT_EQ(rangeOf90, succeeded);
  }
  EXPECT_FALSE(Frame().IsLockedByDtm(kTag)) << "the lock is given back";
  if (!c.lockRefused) {
    EXPECT_GT(device_->RequestCount(c.upload ? 1 : 18), 0u);
  }
  EXPECT_TRUE(Frame().Faults().empty());
  EXPECT_EQ(AwaitTexts(code, 1).size(), 1u) << "one final notification";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransferTest,
    ::testing::Values(
        TransferCase{"UploadSucceeds", true, false, false, {}, {L"-1"}, L"Success"},
        TransferCase{"UploadLockRefused", true, true, false, {L"Upload: no lock", L"Upload parameters failed."}, {L"0"},
                     L"Error"},
        TransferCase{"UploadRunFails", true, false, true, {L"Upload parameters failed."}, {L"0"}, L"Error"},
        TransferCase{"DownloadSucceeds", false, false, false, {}, {L"-1"}, L"Success"},
        TransferCase{"DownloadLockRefused", false, true, false, {L"Download: no lock"}, {L"0"}, L"Error"},
        TransferCase{"DownloadWritesFail", false, false, true, {}, {L"0"}, L"Error"}),
    [](const ::testing::TestParamInfo<TransferCase>& info) { return std::string(info.param.name); });

// A transfer cancelled while it waits for the data set's lock tells the frame nothing of its end;
// the user interfaces hear "Canceled" from the cancel and once more from the handler's end. A
// cancelled download reports its progress as done.
TEST_F(CoreRequestsTest, CancelledTransferSignalsNothingToTheFrameAndEndsCanceled) {
  StartOnline();
  for (bool upload : {true, false}) {
    SCOPED_TRACE(upload ? "upload" : "download");
    Frame().ClearCalls();
    auto gate = std::make_shared<frame::AnswerGate>();
    Frame().QueueAnswer(L"IFdtContainer::LockDataSet", frame::Answer().HeldBy(gate));
    const std::wstring invokeId = upload ? L"up-1" : L"down-1";
    ASSERT_EQ(Request(upload, invokeId), VARIANT_TRUE);
    ASSERT_TRUE(gate->WaitUntilHeld(1, 10000));
    Cancel(invokeId);
    gate->Open();
    const LONG code = upload ? 503 : 502;
    EXPECT_EQ(AwaitTexts(code, 2), (std::vector<std::wstring>{L"Canceled", L"Canceled"}));
    EXPECT_TRUE(Finished(upload ? L"IDtmEvents::OnUploadFinished" : L"IDtmEvents::OnDownloadFinished").empty());
    EXPECT_TRUE(ErrorMessages().empty());
    std::vector<frame::CallRecord> progress = Frame().Calls(L"IDtmEvents::OnProgress");
    if (!upload) {
      ASSERT_FALSE(progress.empty());
      EXPECT_EQ(progress.back().arguments[1], L"");
      EXPECT_EQ(progress.back().arguments[2], L"100");
    }
    EXPECT_EQ(device_->RequestCount(upload ? 1 : 18), 0u) << "nothing was transferred";
  }
}

// An upload goes to the head of the queue: posted while a download waits for the data set's lock,
// behind a method queued before it, it runs as soon as the download ends, and the method after it.
TEST_F(CoreRequestsTest, AnUploadOvertakesTheQueuedWorkAndEndsWithTheFramesUploadFinished) {
  StartOnline();
  auto gate = std::make_shared<frame::AnswerGate>();
  Frame().QueueAnswer(L"IFdtContainer::LockDataSet", frame::Answer().HeldBy(gate));
  ASSERT_EQ(Request(false, L"down-1"), VARIANT_TRUE);
  ASSERT_TRUE(gate->WaitUntilHeld(1, 10000));
  ASSERT_EQ(ExecuteMethod(L"test_method"), VARIANT_TRUE);
  ASSERT_EQ(Request(true, L"up-1"), VARIANT_TRUE);
  EXPECT_EQ(AwaitTexts(501, 1), std::vector<std::wstring>{L""});
  EXPECT_EQ(Codes({501, 502, 503}), std::vector<LONG>{501}) << "accepted while the download waits";
  EXPECT_EQ(device_->RequestCount(1), 0u);
  gate->Open();
  AwaitTexts(5000, 1);  // the method's start page
  // Behind the waiting method the upload would not run at all: stop here rather than wait for it.
  ASSERT_EQ(Codes({501, 502, 503, 5000}), (std::vector<LONG>{501, 502, 503, 5000}));
  EXPECT_EQ(AwaitTexts(502, 1), std::vector<std::wstring>{L"Success"});
  EXPECT_EQ(AwaitTexts(503, 1), std::vector<std::wstring>{L"Success"});
  ASSERT_EQ(Finished(L"IDtmEvents::OnUploadFinished"), std::vector<std::wstring>{L"-1"});
  EXPECT_EQ(Frame().Calls(L"IDtmEvents::OnUploadFinished").front().arguments.at(0), L"up-1");
  EXPECT_GT(device_->RequestCount(1), 0u) << "the description's upload list was read";
  EXPECT_TRUE(ErrorMessages().empty());
  // The release of the communication cancels the waiting method.
  ASSERT_EQ(Frame().ReleaseCommunication(kTag), S_OK);
  AwaitTexts(5001, 1);
}

TEST_F(CoreRequestsTest, AnUploadKeepsTheVariantOfTheDeviceTypeTheDtmServes) {
  StartOnline();
  auto variant = [&] {
    std::wstring description;
    EXPECT_EQ(OnFrame<IParameterAccess>(kTag, [&](IParameterAccess* access) {
                LONG type = 0;
                BSTR text = nullptr;
                const HRESULT hr = access->GetParameterDescription(2, 173, &type, &text);
                description = platform::BstrToWString(text);
                SysFreeString(text);
                return hr;
              }),
              S_OK);
    IXMLDOMDocument2Ptr document;
    document.CreateInstance(CLSID_DOMDocument30);
    document->loadXML(_bstr_t(description.c_str()));
    IXMLDOMNodePtr value = document->selectSingleNode(L"//ControlData/@value");
    return value ? std::wstring(value->Gettext().wstr()) : std::wstring(L"(none)");
  };
  // The first device type of the family is not the variant 0 that the offline memory holds.
  const std::wstring before = variant();
  ASSERT_NE(before, L"0");
  ASSERT_EQ(Request(true, L"up-1"), VARIANT_TRUE);
  EXPECT_EQ(AwaitTexts(503, 1), std::vector<std::wstring>{L"Success"});
  EXPECT_EQ(variant(), before);
}

// --- identity and printing --------------------------------------------------------------------------

struct IdentityCase {
  const char* name;
  bool expectedDevice;
  bool uploadFirst;  // a successful upload made the online data set consistent before
  const wchar_t* result;            // the text of 151
  const wchar_t* identityNeeded;    // "IsIdentityCheckNeeded" after the print, then once more
  const wchar_t* identityNeededAgain;
  size_t identityCommands;          // command 0 after a second print
  const wchar_t* stopText;          // the stop message's text; null: none shown
};

void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }

class IdentityTest : public CoreRequestsTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(IdentityTest, ThePrintOfTheOnlineFunctionChecksTheDeviceOncePerConnection) {
  const IdentityCase& c = GetParam();
  if (!c.expectedDevice) device_->SetUnsignedField("manufacturer_id", 0x11);
  StartOnline();
  if (c.uploadFirst) {
    ASSERT_EQ(Request(true, L"job-1"), VARIANT_TRUE);
    ASSERT_EQ(AwaitTexts(503, 1), std::vector<std::wstring>{L"Success"});
  }
  Functions();  // the frame reads the function list before it prints one
  EXPECT_EQ(TextItem(L"IsIdentityCheckNeeded"), L"1");
  const size_t dialogsBefore = Frame().CallCount(L"IFdtDialog::UserDialog");
  // The upload checks the device type with command 0 too.
  const size_t identityCommandsBefore = device_->RequestCount(0);
  CComPtr<frame::HartChannel> channel = Frame().Channel(kNode);
  const size_t disconnectsBefore = channel->RequestCount(frame::HartRequestKind::Disconnect);
  EXPECT_NE(Documentation(3), L"");
  EXPECT_EQ(AwaitTexts(151, 1), std::vector<std::wstring>{c.result});
  EXPECT_EQ(AwaitTexts(150, 1).size(), 1u);
  const std::vector<frame::CallRecord> dialogs = Frame().Calls(L"IFdtDialog::UserDialog");
  if (!c.stopText) {
    EXPECT_EQ(dialogs.size(), dialogsBefore) << "no success dialog for a print";
    EXPECT_EQ(channel->RequestCount(frame::HartRequestKind::Disconnect), disconnectsBefore);
    EXPECT_EQ(channel->OpenConnections().size(), 1u) << "the connection stays";
  } else {
    ASSERT_EQ(dialogs.size(), dialogsBefore + 1);
    const std::wstring& message = dialogs.back().arguments[1];
    EXPECT_NE(message.find(L"messageStop"), std::wstring::npos) << message;
    EXPECT_NE(message.find(L"Identity"), std::wstring::npos) << message;
    EXPECT_NE(message.find(c.stopText), std::wstring::npos) << message;
    EXPECT_EQ(channel->RequestCount(frame::HartRequestKind::Disconnect), disconnectsBefore + 1);
    EXPECT_TRUE(channel->OpenConnections().empty()) << "the mismatch closed the connection";
  }
  EXPECT_EQ(TextItem(L"IsIdentityCheckNeeded"), c.identityNeeded);
  EXPECT_EQ(TextItem(L"IsIdentityCheckNeeded"), c.identityNeededAgain);
  EXPECT_EQ(device_->RequestCount(0) - identityCommandsBefore, 1u);
  // A confirmed device is not checked again; a failed check or a failed consistency run is.
  Documentation(3);
  EXPECT_EQ(device_->RequestCount(0) - identityCommandsBefore, c.identityCommands);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdentityTest,
    ::testing::Values(IdentityCase{"ExpectedDevice", true, true, L"1", L"0", L"0", 1, nullptr},
                      // The test description's parameter 24 has no read command: the run fails.
                      IdentityCase{"ConsistencyRunFails", true, false, L"1", L"1", L"1", 2, nullptr},
                      // The family's manufacturer 0xE7 and device type 0x8B; the device says 0x11.
                      IdentityCase{"OtherDevice", false, false, L"2", L"1", L"1", 2, L"Expected 231/139, found 17/139."}),
    [](const ::testing::TestParamInfo<IdentityCase>& info) { return std::string(info.param.name); });

// Each set-up of the communication starts afresh: the device is to be identified again and the
// online data set to be read again; the connect names the DTM's tag and its short address, and
// the new worker reaches the device.
TEST_F(CoreRequestsTest, EachSetUpOfTheCommunicationStartsAfresh) {
  device_->SetUnsignedField("polling_address", 5);
  StartOnline();
  ASSERT_EQ(SetParameterAttribute(L"slaveAddress", L"5"), VARIANT_TRUE);
  ASSERT_EQ(Frame().ReleaseCommunication(kTag), S_OK);
  ASSERT_EQ(Frame().RunStep(kTag, frame::LifeCycleStep::SetCommunication), S_OK);
  Functions();
  std::vector<std::wstring> tags;  // the DTM's tag at each connect
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    tags.push_back(TextItem(L"Tag"));
    EXPECT_EQ(TextItem(L"IsIdentityCheckNeeded"), L"1");
    EXPECT_EQ(TextItem(L"IsConsistencyUploadNeeded"), L"1");
    ASSERT_EQ(Request(true, L"job-" + std::to_wstring(round)), VARIANT_TRUE);
    EXPECT_EQ(AwaitTexts(503, round).back(), L"Success");
    EXPECT_EQ(TextItem(L"IsConsistencyUploadNeeded"), L"0");
    EXPECT_NE(Documentation(3), L"");
    EXPECT_EQ(TextItem(L"IsIdentityCheckNeeded"), L"0");
    ASSERT_EQ(Frame().ReleaseCommunication(kTag), S_OK);
    if (round == 1) {
      ASSERT_EQ(Frame().RunStep(kTag, frame::LifeCycleStep::SetCommunication), S_OK);
    }
  }
  const std::vector<frame::HartRequestRecord> connects = Frame().Channel(kNode)->Requests(frame::HartRequestKind::Connect);
  ASSERT_EQ(connects.size(), 2u);
  for (size_t i = 0; i < connects.size(); ++i) {
    EXPECT_EQ(connects[i].request.tag, tags[i]);
    EXPECT_TRUE(connects[i].request.hasShortAddress);
    EXPECT_EQ(connects[i].request.shortAddress, 5);
  }
  EXPECT_TRUE(Frame().Faults().empty());
}

// The print widens the ranges of the online parameters it shows (parameter event 110 for each)
// and the online memory's rules set the dynamic ones back afterwards.
TEST_F(CoreRequestsTest, PrintWidensTheRangesAndTheRulesSetThemBack) {
  StartOnline();
  Functions();
  EXPECT_NE(Documentation(3), L"");
  // Other parameters' attributes change too (the consistency run's rules); the print's are these.
  auto widenedId = [](const std::wstring& text) {
    const ULONG id = std::wcstoul(text.c_str(), nullptr, 10);
    for (const devicemodel_test::PrintRangeIds& ids : devicemodel_test::kPrintRangeIds)
      if (id >= ids.first && id <= ids.last) return true;
    return false;
  };
  // A second print widens them again: its first event comes behind everything of the first.
  EXPECT_NE(Documentation(3), L"");
  std::vector<std::wstring> changed;
  control_.PumpUntil([&](const std::vector<ControlUpdate>& updates) {
    changed.clear();
    for (const ControlUpdate& update : updates)
      if (update.code == 110 && widenedId(update.data)) changed.push_back(update.data);
    return changed.size() >= 28;
  });
  // In the print's order: 90, 91, 105, 106, 151, 150, 155, 154, 124 to 139.
  std::vector<std::wstring> order{L"90", L"91", L"105", L"106", L"151", L"150", L"155", L"154"};
  for (int id = 124; id <= 139; ++id) order.push_back(std::to_wstring(id));
  EXPECT_EQ(std::vector<std::wstring>(changed.begin(), changed.begin() + 24), order);
  EXPECT_EQ(changed[24], L"90") << "90's rule set it back";
  EXPECT_EQ(changed[25], L"90") << "the second print";
}

TEST_F(CoreRequestsTest, OnlyTheOnlineFunctionPrints) {
  StartOnline();
  Functions();
  EXPECT_EQ(Documentation(10), L"") << "a function other than 3";
  EXPECT_EQ(device_->RequestCount(0), 0u) << "nothing was checked for it";
  EXPECT_NE(Documentation(3), L"");
  EXPECT_EQ(device_->RequestCount(0), 1u);
}

// --- a device method for a user interface -------------------------------------------------------------

// The method's start page waits for the user interface's answer: while it waits, the method runs.
TEST_F(CoreRequestsTest, WhileAMethodOfAUserInterfaceRunsTheOnlineFunctionIsNotPrintable) {
  StartOnline();
  auto printable = [&] {
    IXMLDOMDocument2Ptr document(CLSID_DOMDocument30);
    document->loadXML(_bstr_t(Functions().c_str()));
    document->setProperty(L"SelectionNamespaces", _variant_t(kSelection));
    IXMLDOMNodePtr flag = document->selectSingleNode(L"//fun:StandardFunction[@functionId='3']/@printableStandardFunction");
    return flag ? flag->Gettext().wstr() : L"<none>";
  };
  EXPECT_EQ(printable(), L"1");
  Frame().ClearCalls();
  VARIANT_BOOL accepted = VARIANT_FALSE;
  ASSERT_EQ(OnFrame<IMethodInteraction>(kTag, [&](IMethodInteraction* m) {
              return m->ExecuteMethod(_bstr_t(kOnlineProgId), _bstr_t(L"test_method"), &accepted);
            }),
            S_OK);
  EXPECT_EQ(accepted, VARIANT_TRUE);
  AwaitTexts(5000, 1);
  EXPECT_EQ(Frame().CallCount(L"IDtmEvents::OnFunctionChanged"), 1u);
  EXPECT_EQ(printable(), L"0");
  // A print meanwhile shows the tip and answers the documentation that says it cannot print.
  const size_t dialogs = Frame().CallCount(L"IFdtDialog::UserDialog");
  EXPECT_NE(Documentation(3), L"");
  EXPECT_EQ(Frame().CallCount(L"IFdtDialog::UserDialog"), dialogs + 1);
  EXPECT_EQ(device_->RequestCount(0), 0u) << "no print request was queued";

  // The release of the communication cancels the method.
  ASSERT_EQ(Frame().ReleaseCommunication(kTag), S_OK);
  AwaitTexts(5001, 1);
  EXPECT_GE(Frame().CallCount(L"IDtmEvents::OnFunctionChanged"), 2u);
  EXPECT_EQ(printable(), L"1");
}

// Releasing the communication while a method waits for its user interface cancels the method;
// the requests queued behind it (here further methods) are dropped unrun.
TEST_F(CoreRequestsTest, ReleaseCancelsTheRunningMethodAndDropsTheQueuedRequests) {
  StartOnline();
  for (int i = 0; i < 11; ++i) {
    VARIANT_BOOL accepted = VARIANT_FALSE;
    ASSERT_EQ(OnFrame<IMethodInteraction>(kTag, [&](IMethodInteraction* m) {
                return m->ExecuteMethod(_bstr_t(kOnlineProgId), _bstr_t(L"test_method"), &accepted);
              }),
              S_OK);
    if (i == 0) AwaitTexts(5000, 1);
  }
  Frame().ClearCalls();
  ASSERT_EQ(Frame().ReleaseCommunication(kTag), S_OK);
  EXPECT_EQ(Frame().CallCount(L"IDtmEvents::OnPreparedToReleaseCommunication"), 1u);
  EXPECT_EQ(AwaitTexts(5001, 1).size(), 1u);
  EXPECT_EQ(AwaitTexts(5000, 1).size(), 1u) << "only the first method ran";
  EXPECT_TRUE(ErrorMessages().empty());
}

// The simulated device behind a channel that decides the disconnect of its own.
class DisconnectDecider : public frame::IHartResponder {
 public:
  DisconnectDecider(std::shared_ptr<frame::SimulatedHartDevice> device, frame::HartDecision disconnect)
      : device_(std::move(device)), disconnect_(std::move(disconnect)) {}
  frame::HartDecision Decide(const frame::HartRequest& request) override {
    return request.kind == frame::HartRequestKind::Disconnect ? disconnect_ : device_->Decide(request);
  }

 private:
  const std::shared_ptr<frame::SimulatedHartDevice> device_;
  const frame::HartDecision disconnect_;
};

struct LiveReleaseCase {
  const char* name;
  frame::HartDecision disconnect;
  size_t aborts;  // the Abort documents the channel received in all
};

void PrintTo(const LiveReleaseCase& c, std::ostream* os) { *os << c.name; }

class LiveReleaseTest : public CoreRequestsTest, public ::testing::WithParamInterface<LiveReleaseCase> {};

// The release after a live connection closes it on the worker: a disconnect the device answers
// needs no abort; one that fails or is refused is followed by one abort of the connection, and
// the provider's termination, finding no connection left, sends none of its own.
TEST_P(LiveReleaseTest, ClosesTheConnectionOnceAndAbortsAtMostOnce) {
  const LiveReleaseCase& c = GetParam();
  StartOnline(std::make_shared<DisconnectDecider>(device_, c.disconnect));
  ASSERT_EQ(Request(true, L"job-1"), VARIANT_TRUE);
  ASSERT_EQ(AwaitTexts(503, 1), std::vector<std::wstring>{L"Success"});
  CComPtr<frame::HartChannel> channel = Frame().Channel(kNode);
  ASSERT_EQ(channel->OpenConnections().size(), 1u) << "the upload left the connection open";
  channel->ClearRecords();
  ASSERT_EQ(Frame().ReleaseCommunication(kTag), S_OK);
  EXPECT_EQ(channel->RequestCount(frame::HartRequestKind::Disconnect), 1u);
  const std::vector<frame::HartRequestRecord> aborts = channel->Requests(frame::HartRequestKind::Abort);
  EXPECT_EQ(aborts.size(), c.aborts);
  for (const frame::HartRequestRecord& abort : aborts)
    EXPECT_NE(abort.request.document.find(L"x-schema:FDTHARTCommunicationSchema.xml"), std::wstring::npos)
        << "the close's own abort, not the termination's plain one: " << abort.request.document;
  EXPECT_EQ(channel->RequestCount(frame::HartRequestKind::Transaction), 0u);
  EXPECT_TRUE(channel->OpenConnections().empty());
  EXPECT_EQ(Frame().CallCount(L"IDtmEvents::OnPreparedToReleaseCommunication"), 1u);
  EXPECT_TRUE(Frame().Faults().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveReleaseTest,
    ::testing::Values(LiveReleaseCase{"DisconnectAnswered", frame::HartDecision::Accept(), 0},
                      LiveReleaseCase{"DisconnectFails", frame::HartDecision::Error(FdtCommunicationError_busy), 1},
                      LiveReleaseCase{"DisconnectRefused", frame::HartDecision::Refused(), 1}),
    [](const ::testing::TestParamInfo<LiveReleaseCase>& info) { return std::string(info.param.name); });

// A frame whose channel takes an exchange and never answers it: the worker waits for the device
// without end, so the shut-down waits for it a bounded time (60 s on the platform clock), then
// terminates the communication, which aborts the connection and wakes the worker. The frame still
// hears that the communication is released, and the upload that held the worker ends "Error".
TEST_F(CoreRequestsTest, ReleaseEndsAfterTheBoundWhenTheFrameNeverAnswers) {
  frame::FrameSettings settings;
  settings.signalWaitMs = 120000;  // a frame that waits for the signal longer than the core's bound
  frame_ = std::make_unique<frame::StandInFrame>(settings);
  StartOnline();
  device_->DoNotAnswer(1);
  ASSERT_EQ(Request(true, L"job-1"), VARIANT_TRUE);
  CComPtr<frame::HartChannel> channel = Frame().Channel(kNode);
  ASSERT_TRUE(channel);
  for (size_t n = 1; device_->RequestCount(1) == 0; ++n)
    ASSERT_TRUE(channel->WaitForRequests(frame::HartRequestKind::Transaction, n, INFINITE));
  const std::vector<std::wstring> connections = channel->OpenConnections();
  ASSERT_EQ(connections.size(), 1u);
  ASSERT_EQ(channel->PendingAnswers(), 1u) << "the upload waits for its read";

  std::future<HRESULT> released;  // declared before the clock: its end runs in real time if it must
  platform::VirtualClock::Scope clock;
  const ULONGLONG start = platform::VirtualClock::Now();
  released = std::async(std::launch::async, [&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const HRESULT hr = Frame().ReleaseCommunication(kTag);
    CoUninitialize();
    return hr;
  });
  // Three threads wait for time while the worker waits for the device: the frame for the signal,
  // the shut-down thread for the worker, and the ticker between two progress reports. The clock
  // moves only while all three wait, so that no report is on its way meanwhile; once the bound
  // has passed the shut-down thread waits without one, and the clock stands until the end.
  constexpr size_t kTimedWaiters = 3;
  while (released.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    if (platform::VirtualClock::WaitForTimedWaiters(kTimedWaiters, 1)) platform::VirtualClock::Advance(500);
  const ULONGLONG ended = platform::VirtualClock::Now() - start;
  EXPECT_EQ(released.get(), S_OK);
  EXPECT_GE(ended, 60000u) << "not before the bound";
  EXPECT_LT(ended, 61000u) << "right after it";
  EXPECT_EQ(Frame().CallCount(L"IDtmEvents::OnPreparedToReleaseCommunication"), 1u);
  EXPECT_TRUE(Frame().Faults().empty()) << "the frame had its signal in time";
  EXPECT_EQ(Frame().Stage(kTag), frame::DtmStage::Configured);
  EXPECT_EQ(LogCount("CDTMCoreImpl::StopRequestQueue"), 1u) << "the bound ended the wait";

  // The termination aborted the live connection once (a second termination sends nothing) and
  // dropped the read; the upload ended with the read's failure.
  const std::vector<frame::HartRequestRecord> aborts = channel->Requests(frame::HartRequestKind::Abort);
  ASSERT_EQ(aborts.size(), 1u);
  EXPECT_GE(aborts[0].tick - start, 60000u);
  EXPECT_NE(aborts[0].request.document.find(L"communicationReference='" + connections[0] + L"'"), std::wstring::npos)
      << aborts[0].request.document;
  EXPECT_EQ(aborts[0].request.document.find(L"xmlns"), std::wstring::npos) << "the termination's plain abort";
  EXPECT_TRUE(channel->OpenConnections().empty());
  EXPECT_EQ(channel->PendingAnswers(), 0u);
  EXPECT_EQ(AwaitTexts(503, 1), std::vector<std::wstring>{L"Error"});
  EXPECT_EQ(Finished(L"IDtmEvents::OnUploadFinished"), std::vector<std::wstring>{L"0"});
  EXPECT_FALSE(Frame().IsLockedByDtm(kTag));
}

// --- items and help ---------------------------------------------------------------------------------------

TEST_F(CoreRequestsTest, ItemsAnswerTheirSourcesAndAnUnknownNameAnswersNothing) {
  StartOnline();
  const _variant_t cycle = Item(L"CyclicTimeInterval");
  EXPECT_EQ(cycle.vt, VT_UI4);
  EXPECT_EQ(cycle.ulVal, 10000u) << "the default without a settings file entry";
  ASSERT_EQ(SetParameterAttribute(L"fdt:tag", L"PV-7"), VARIANT_TRUE);
  EXPECT_EQ(TextItem(L"Tag"), L"PV-7") << "the tag the frame's parameter document set";
  EXPECT_EQ(Item(L"NoSuchItem").vt, VT_EMPTY);
  EXPECT_EQ(TextItem(L"Instance_Mode"), L"Mode Unknown");

  VARIANT_BOOL done = VARIANT_FALSE;
  EXPECT_EQ(SetItem(L"MaxNumberOfWorkerQueueItems", _variant_t(L"5"), &done), S_OK);
  EXPECT_EQ(done, VARIANT_TRUE);
  done = VARIANT_TRUE;
  EXPECT_NE(SetItem(L"NoSuchItem", _variant_t(1L), &done), S_OK);
  EXPECT_EQ(done, VARIANT_FALSE);
  EXPECT_NE(SetItem(L"MaxNumberOfWorkerQueueItems", _variant_t(L"five"), &done), S_OK);
}

struct HelpCase {
  const char* name;
  VARIANT_BOOL privateDialogs;
  bool helpFile;
  VARIANT_BOOL answer;
  std::vector<DWORD_PTR> contexts;  // the contexts asked for, in order
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class HelpTest : public CoreRequestsTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(HelpTest, ShowHelpOpensTheContextTopicOfTheLanguagesHelpFile) {
  const HelpCase& c = GetParam();
  frame::FrameSettings settings;
  settings.privateDialogEnabled = c.privateDialogs;
  frame_ = std::make_unique<frame::StandInFrame>(settings);
  if (c.helpFile) folder_->Write("Help/online.chm", "help");
  StartOnline();
  platform::ClearHtmlHelpCalls();
  VARIANT_BOOL done = VARIANT_FALSE;
  // The low 16 bits count, as a signed number.
  ASSERT_EQ(SetItem(L"ShowHelp", _variant_t(static_cast<LONG>(0x10000 + 117)), &done), S_OK);
  EXPECT_EQ(done, c.answer);
  std::vector<DWORD_PTR> contexts;
  for (const platform::HtmlHelpCall& call : platform::RecordedHtmlHelpCalls()) {
    EXPECT_EQ(call.command, static_cast<UINT>(HH_HELP_CONTEXT));
    EXPECT_NE(call.file.find(L"online.chm"), std::wstring::npos) << call.file;
    contexts.push_back(call.data);
  }
  EXPECT_EQ(contexts, c.contexts);
}

INSTANTIATE_TEST_SUITE_P(Cases, HelpTest,
                         ::testing::Values(HelpCase{"PrivateDialogsDisabled", VARIANT_FALSE, true, VARIANT_TRUE, {}},
                                           HelpCase{"HelpFileShown", VARIANT_TRUE, true, VARIANT_TRUE, {117}},
                                           HelpCase{"NoHelpFile", VARIANT_TRUE, false, VARIANT_FALSE, {117, 0}}),
                         [](const ::testing::TestParamInfo<HelpCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dtmcore_test
