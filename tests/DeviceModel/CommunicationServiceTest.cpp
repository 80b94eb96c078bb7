// The parameter level of the communication service against the simulated positioner: which
// parameters are transferred, the parameters' device methods around the exchange, how a device
// that refuses or does not serve an exchange fails the read or write, the re-read of dependents,
// the requests of the user interfaces and the modified-in-device flag of the DTM object.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DeviceModel/CommunicationOptimizer.h"
#include "dtmbase/DTMBase.h"
#include "platform/win32/Module.h"
#include "tests/DeviceModel/support/RecordingOperations.h"
#include "tests/DeviceModel/support/ServiceRig.h"

namespace {

using namespace devicemodel_test;
using frame::ReplyData;
using Strings = std::vector<std::wstring>;

// Expected result of a call that failed with this code and text. Outcome is compared as a whole,
// so flag, code and text must all match.
Outcome Failed(WORD code, const std::wstring& text) { return {true, code, text}; }

// The framework's error text for a standard-library exception (0x226).
const std::wstring kStandardExceptionText = L"Catched standard C++ exception";

// Works only while the rig's service holds a CCommunicationOptimizer, because the result of the
// cast is dereferenced directly.
CCommunicationOptimizer& Optimizer(ServiceRig& t) {
  return *dynamic_cast<CCommunicationOptimizer*>(t.service.GetCommunicationOptimizer());
}

// ------------------------------------------------------------------------------------------------
// Which parameters are transferred

TEST(CommunicationService, VisibilityAndHandlingDecideWhatIsTransferred) {
  struct Case {
    const char* name;
    std::function<void(CPrimitiveParameter&)> setUp;  // on the descriptor
    size_t reads;   // exchanges of command 13 for a read
    size_t writes;  // exchanges of command 18 for a write
  };
  // Each setUp changes one property of the descriptor. Read only gives 1 and 0 exchanges, write
  // only 0 and 1, while an invisible parameter is left out in both directions even though its
  // handling still allows transfer.
  const Case cases[] = {
      {"read and write", [](auto&) {}, 1, 1},
      {"invisible", [](auto& p) { p.SetVisible(false); }, 0, 0},
      {"read only", [](auto& p) { p.SetHandling(PARAMETER_HANDLING_READ_ONLY); }, 1, 0},
      {"write only", [](auto& p) { p.SetHandling(PARAMETER_HANDLING_WRITE_ONLY); }, 0, 1},
      {"no transfer", [](auto& p) { p.SetHandling(PARAMETER_HANDLING_NONE); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case starts the request counts at zero and drops the visibility or
    // handling set by the case before.
    ServiceRig t;
    c.setUp(*t.online.GetPrimitiveParameter(kDescriptor));
    // Entered before the read, so that the IsCovered check below has an entry whose removal it can
    // show.
    Optimizer(t).Add(kDescriptor);
    // A transfer that is skipped counts as success: the call returns normally also in the cases
    // with 0 exchanges.
    EXPECT_EQ(Returned(), t.Read(kDescriptor));
    EXPECT_EQ(c.reads, t.device->RequestCount(kReadTagDescriptorDate));
    // A read that was not sent still tells the optimizer that the value need not be read.
    EXPECT_FALSE(Optimizer(t).IsCovered(kDescriptor));
    EXPECT_EQ(Returned(), t.Write(kDescriptor));
    EXPECT_EQ(c.writes, t.device->RequestCount(kWriteTagDescriptorDate));
    EXPECT_TRUE(t.FrameErrors().empty());
  }
}

// The text for the frame and the text for the caller differ. An unknown id reaches the caller as
// the general code 0x226, and only the frame error names the id; a channel failure gives 0x233,
// and the frame error names the parameter and the direction.
TEST(CommunicationService, FailedReadsAndWritesNameTheirParameter) {
  struct Case {
    const char* name;
    bool write;
    ULONG id;
    std::function<void(frame::SimulatedHartDevice&)> script;
    Outcome outcome;
    std::wstring frameError;  // the last one
  };
  const Case cases[] = {
      {"read of an unknown id", false, 999, [](auto&) {}, Failed(0x226, kStandardExceptionText),
       L"Parameter 999 does not exist."},
      {"write of an unknown id", true, 999, [](auto&) {}, Failed(0x226, kStandardExceptionText),
       L"Parameter 999 does not exist."},
      {"read, the channel fails", false, kDescriptor,
       [](auto& d) { d.AnswerWithCommunicationError(13, FdtCommunicationError_timeout, 1); }, Failed(0x233, L""),
       L"Reading Descriptor failed."},
      {"write, the channel fails", true, kDescriptor,
       [](auto& d) { d.AnswerWithCommunicationError(18, FdtCommunicationError_timeout, 1); }, Failed(0x233, L""),
       L"Writing Descriptor failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceRig t;
    c.script(*t.device);
    // This is deliberately not the parameter being transferred. That it is no longer covered
    // afterwards shows that a failure empties the optimizer's entries in general, not just the
    // entry of the parameter that failed.
    Optimizer(t).Add(kSensorValue);
    Outcome outcome = c.write ? t.Write(c.id) : t.Read(c.id);
    // The expected outcome holds an empty text for 0x233, so only the flag and the code are
    // compared there. For 0x226 the text stays and must match in full.
    if (c.outcome.code == 0x233) outcome.text.clear();  // the framework's own text for the code
    EXPECT_EQ(c.outcome, outcome);
    const Strings errors = t.FrameErrors();
    // Must hold before back() is called, which is undefined on an empty vector.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(c.frameError, errors.back());
    EXPECT_FALSE(Optimizer(t).IsCovered(kSensorValue));  // cleared
    // The log line is a prefix for the direction followed by the same text the frame got, for
    // example "Error reading parameter | Parameter 999 does not exist." It may stand anywhere
    // among the error lines.
    const Strings logged = t.LogLines(LOG_LEVEL_ERROR);
    EXPECT_NE(logged.end(), std::find(logged.begin(), logged.end(),
                                      (c.write ? L"Error writing parameter | " : L"Error reading parameter | ") + c.frameError));
  }
}

// ------------------------------------------------------------------------------------------------
// A device that refuses or does not serve the exchange

TEST(CommunicationService, RefusedOrUnservedExchangesFailTheTransfer) {
  // The flag for failure, the dialogs and the executed methods are kept apart because they don't
  // follow from each other: a transfer can return normally and still leave its parameters
  // unavailable.
  struct Case {
    const char* name;
    bool write;
    ULONG id;
    std::function<void(frame::SimulatedHartDevice&)> script;
    bool fails;
    std::wstring frameError;
    size_t dialogs;
    std::vector<MethodCall> executed;  // post-read 8, post-write 9
  };
  // Four ways a reply is not taken. Communication status 0x88 fails the read without a dialog, and
  // response code 16 fails the write with one. Code 8 on command 34 is a warning: the write
  // returns normally but its post-write action is left out. Code 99 has no entry for command 13,
  // and the read goes on to method 8.
  const Case cases[] = {
      {"communication status", false, kDescriptor, [](auto& d) { d.AnswerWithCommunicationStatus(13, 0x88, 1); }, true,
       L"Reading Descriptor failed.", 0, {}},
      {"code 16, an error", true, kDescriptor, [](auto& d) { d.AnswerWithResponseCode(18, 16, ReplyData::None, 1); },
       true, L"Writing Descriptor failed.", 1, {}},
      {"code 8, a warning", true, kSensorDampingValue,
       [](auto& d) { d.AnswerWithResponseCode(34, 8, ReplyData::None, 1); }, false, L"", 0, {}},
      // A read that did not fail goes on with its post-read actions.
      {"code without entry", false, kDescriptor, [](auto& d) { d.AnswerWithResponseCode(13, 99, ReplyData::None, 1); },
       false, L"", 0, {{8, L""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceRig t;
    RecordingOperations methods;
    t.service.SetActionExecutor(&methods);
    // Both actions are set in every case, whatever its direction. The executed list therefore also
    // shows that a read never starts method 9 and a write never starts method 8.
    t.online.GetPrimitiveParameter(c.id)->SetPostWriteAction(9);
    t.online.GetPrimitiveParameter(c.id)->SetPostReadAction(8);
    c.script(*t.device);
    const Outcome outcome = c.write ? t.Write(c.id) : t.Read(c.id);
    EXPECT_EQ(c.fails, outcome.failed);
    const Strings errors = t.FrameErrors();
    // The complete list is compared, so a case that does not fail must not report anything to the
    // frame.
    EXPECT_EQ(c.fails ? Strings{c.frameError} : Strings{}, errors);
    EXPECT_EQ(c.dialogs, t.Dialogs().size());
    // The reply was not taken: its parameters are not available.
    EXPECT_FALSE(t.Available(c.id));
    EXPECT_EQ(c.executed, methods.executed);
  }
}

TEST(CommunicationService, ReadOfADeviceBusyBeyondTheRetriesFails) {
  // Twelve busy answers use up the first request and its eleven retries, so the read fails with
  // the twelfth.
  ServiceRig t;
  // Opened before the call starts, so that the waits between the retries run on the virtual clock
  // and the test moves them on itself.
  platform::VirtualClock::Scope clock;
  t.device->AnswerBusy(13, 12);
  // The read is left pending because it waits between its attempts; the test needs to go on
  // meanwhile to advance the clock.
  PendingCall pending(t, [&] { t.service.ReadParameter(static_cast<LONG>(kDescriptor)); });
  // One step of 200 lies between each request and the next: twelve requests leave eleven gaps.
  EXPECT_EQ(11, pending.AdvanceWhileWaiting(200));
  EXPECT_TRUE(pending.Get().failed);
  EXPECT_EQ(12u, t.device->RequestCount(13));
  // The exchange reports first, then the parameter level that called it, so the order of the two
  // texts is fixed.
  EXPECT_EQ((Strings{L"Command 13, transaction 0: device busy.", L"Reading Descriptor failed."}), t.FrameErrors());
  // Served at once now: the retry count began anew.
  EXPECT_EQ(Returned(), t.Read(kDescriptor));
  // Twelve requests from the failed read plus a single one now. A retry count left over from
  // before would have shown here as a failure.
  EXPECT_EQ(13u, t.device->RequestCount(13));
}

// ------------------------------------------------------------------------------------------------
// The parameters' device methods

TEST(CommunicationService, ActionsAroundTheExchange) {
  struct Case {
    const char* name;
    bool write;
    std::function<void(CPrimitiveParameter&)> setAction;  // method 7 on the descriptor
    bool answer;
    Outcome outcome;
    size_t exchanges;
    Strings frameErrors;
  };
  // The four setters put the same method 7 into different places of the descriptor, so the checks
  // below can be the same for all cases.
  const auto preRead = [](CPrimitiveParameter& p) { p.SetPreReadAction(7); };
  const auto postRead = [](CPrimitiveParameter& p) { p.SetPostReadAction(7); };
  const auto preWrite = [](CPrimitiveParameter& p) { p.SetPreWriteAction(7); };
  const auto postWrite = [](CPrimitiveParameter& p) { p.SetPostWriteAction(7); };
  // An action before the exchange can stop it: the answer false gives code 0x200, no request and a
  // frame error. After the exchange the data has already been transferred, so the same answer
  // leaves the outcome a success and the frame without an error.
  const Case cases[] = {
      {"pre-read succeeds", false, preRead, true, Returned(), 1, {}},
      {"pre-read fails", false, preRead, false, Failed(0x200, L"Error executing action"), 0, {L"Reading Descriptor failed."}},
      {"post-read fails", false, postRead, false, Returned(), 1, {}},
      {"pre-write succeeds", true, preWrite, true, Returned(), 1, {}},
      {"pre-write fails", true, preWrite, false, Failed(0x200, L"Error executing action"), 0, {L"Writing Descriptor failed."}},
      {"post-write fails", true, postWrite, false, Returned(), 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceRig t;
    RecordingOperations methods;
    methods.executeAnswer = c.answer;
    t.service.SetActionExecutor(&methods);
    c.setAction(*t.online.GetPrimitiveParameter(kDescriptor));
    EXPECT_EQ(c.outcome, c.write ? t.Write(kDescriptor) : t.Read(kDescriptor));
    // The method runs exactly once, also when it answers false; a failed action is not repeated.
    EXPECT_EQ((std::vector<MethodCall>{{7, L""}}), methods.executed);
    EXPECT_EQ(c.exchanges, t.device->RequestCount(c.write ? kWriteTagDescriptorDate : kReadTagDescriptorDate));
    EXPECT_EQ(c.frameErrors, t.FrameErrors());
    const Strings errors = t.LogLines(LOG_LEVEL_ERROR);
    // A false answer is logged in all positions, which is the only trace it leaves when a
    // post-read or post-write action fails.
    if (!c.answer) {
      EXPECT_NE(errors.end(), std::find(errors.begin(), errors.end(), L"Error executing action | Method 7 answered false"));
    }
  }
}

// An exception from the method is caught and treated like the answer false: the read fails before
// anything is sent.
TEST(CommunicationService, ActionThatThrowsCountsAsFailed) {
  ServiceRig t;
  RecordingOperations methods;
  methods.onExecute = [] { throw std::runtime_error("method failed"); };
  t.service.SetActionExecutor(&methods);
  t.online.GetPrimitiveParameter(kDescriptor)->SetPreReadAction(7);
  EXPECT_TRUE(t.Read(kDescriptor).failed);
  EXPECT_EQ(0u, t.device->RequestCount(13));
  const Strings errors = t.LogLines(LOG_LEVEL_ERROR);
  ASSERT_FALSE(errors.empty());
  // The log carries the framework's text for a standard exception, not "method failed". It is the
  // first error line because the action fails before the read that called it.
  EXPECT_EQ(L"Error executing action | " + kStandardExceptionText, errors.front());
}

// ------------------------------------------------------------------------------------------------
// Dependents

TEST(CommunicationService, WriteReReadsTheDependentsTheOptimizerAsksFor) {
  // The two dependents are read by different commands, 1 for the sensor value and 48 for the
  // status, so the request counts tell which of them was read again.
  ServiceRig t;
  CPrimitiveParameter* descriptor = t.online.GetPrimitiveParameter(kDescriptor);
  descriptor->AddDependent(t.online.GetPrimitiveParameter(kSensorValue));
  descriptor->AddDependent(t.online.GetPrimitiveParameter(kXmtrSpecificStatus0));
  ASSERT_TRUE(Optimizer(t).NeedsRead(kSensorValue));  // command 1 is already on its way
  // With true the write is followed by a re-read of the dependents, but only of those whose
  // command the optimizer does not already hold. Command 1 was noted by the NeedsRead call above,
  // so only command 48 goes out.
  EXPECT_EQ(Returned(), t.Write(kDescriptor, true));
  EXPECT_EQ(0u, t.device->RequestCount(1));
  EXPECT_EQ(1u, t.device->RequestCount(48));
  // Without re-reading only the write goes out.
  t.device->ClearRequests();
  EXPECT_EQ(Returned(), t.Write(kDescriptor, false));
  // The list of all commands is compared instead of a count, so one additional exchange of
  // whatever number fails the test.
  EXPECT_EQ((std::vector<BYTE>{kWriteTagDescriptorDate}), [&] {
    std::vector<BYTE> commands;
    for (const frame::ReceivedHartRequest& r : t.device->Requests()) commands.push_back(r.command);
    return commands;
  }());
}

// ------------------------------------------------------------------------------------------------
// Requests

TEST(CommunicationService, RequestsOfTheUserInterfaces) {
  struct Case {
    const char* name;
    CCommunicationServiceRequest request;
    std::vector<BYTE> commands;
    Strings errors;  // log lines
  };
  // The first field is the kind: 0 reads and 1 writes the parameter whose id follows, 2 sends the
  // command named in the XML text. In the last two cases nothing can be sent, and the request ends
  // in a log line.
  const Case cases[] = {
      {"read", {0, static_cast<LONG>(kDescriptor), L""}, {13}, {}},
      {"write", {1, static_cast<LONG>(kDescriptor), L""}, {18}, {}},
      {"command 48", {2, _bstr_t(L"<CommandIdentifier commandNumber='48' commandTransaction='0'/>"), _bstr_t(L"")}, {48}, {}},
      {"no command identifier", {2, _bstr_t(L"<Other commandNumber='48'/>"), _bstr_t(L"")}, {},
       {L"No command identifier in the request | CHARTCommunicationService::HandleCommunicationRequest"}},
      {"unknown kind", {5, static_cast<LONG>(kDescriptor), L""}, {},
       {L"Unknown request | CCommunicationService::HandleCommunicationRequest"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceRig t;
    // Returned() is expected for the refused requests too: they are logged and do not throw to the
    // caller.
    EXPECT_EQ(Returned(), t.OnWorker([&] { t.service.HandleCommunicationRequest(c.request); }));
    std::vector<BYTE> commands;
    for (const frame::ReceivedHartRequest& r : t.device->Requests()) commands.push_back(r.command);
    EXPECT_EQ(c.commands, commands);
    EXPECT_EQ(c.errors, t.LogLines(LOG_LEVEL_ERROR));
  }
}

}  // namespace

namespace {

// The DTM object as the device model's notification face: initialized without a frame (its frame
// link keeps the status), terminated at the end.
class StatusDtm : public CDTMBase {
 public:
  // The result is kept because a constructor cannot return it; the test asserts it before it uses
  // the object.
  StatusDtm() { m_Initialized = Initialize(platform::ThisModule(), nullptr); }
  // Called here and not left to the base class, because the overrides of this class can no longer
  // be reached once its destructor has ended.
  ~StatusDtm() override { Terminate(); }
  void ConfigureLogger() override {}
  void Callback_GetClassID(CLSID* classId) override { *classId = CLSID{}; }
  _bstr_t Callback_GetTag() override { return L"PV-101"; }
  bool m_Initialized = false;
};

// Only a write that the device answers with code 0 sets the flag and runs the post-write method.
// Warning code 8 is handed back to the caller without an exception, but changes neither.
TEST(CommunicationService, SuccessfulWriteMarksTheDtmModifiedInTheDevice) {
  struct Case {
    const char* name;
    std::function<void(frame::SimulatedHartDevice&)> script;
    bool modified;
    std::vector<MethodCall> executed;  // post-write method 9
  };
  const Case cases[] = {
      {"code 0", [](auto&) {}, true, {{9, L""}}},
      {"code 8, a warning", [](auto& d) { d.AnswerWithResponseCode(34, 8, ReplyData::None, 1); }, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceRig t;
    StatusDtm dtm;
    ASSERT_TRUE(dtm.m_Initialized);
    // The rig's parts are used with a service of its own, since the DTM object that receives the
    // flag is passed to the constructor.
    CHARTCommunicationService service(&t.services, &t.registry, &dtm, &t.events.container, t.events.Manager());
    // The new service needs its own command table; assembler and selector are filled before the
    // write command is executed.
    CCommandInitializerCustom(service.GetCommandAssembler(), service.GetCommandSelector()).Initialize();
    service.SetLibraryInterfaces(&t.bundle);
    RecordingOperations methods;
    service.SetActionExecutor(&methods);
    t.online.GetPrimitiveParameter(kSensorDampingValue)->SetPostWriteAction(9);
    c.script(*t.device);
    // The start value is neither 0 nor 8, so a call that left the code unset would be noticed.
    BYTE code = 0xFF;
    EXPECT_EQ(Returned(), t.OnWorker([&] { code = service.ExecuteWriteCommand(CCommandIdentifier(kWriteDamping, 0)); }));
    EXPECT_EQ(c.modified ? 0 : 8, code);
    EXPECT_EQ(c.modified, dtm.GetModifiedInDevice());
    EXPECT_EQ(c.executed, methods.executed);
  }
}

}  // namespace
