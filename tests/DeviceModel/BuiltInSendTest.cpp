// The send built-ins of device methods: one exchange under the method's masks, aborts and retries.
#include <gtest/gtest.h>

#include "DeviceModel/BuiltInMasks.h"
#include "DeviceModel/Communication.h"
#include "DeviceModel/MethodExceptions.h"
#include "foundation/BaseException.h"
#include "platform/win32/VirtualClock.h"
#include "tests/DeviceModel/support/MethodRig.h"

using namespace devicemodel_test;
using Strings = std::vector<std::wstring>;
using Step = CMethod_test_method::Step;

namespace {

constexpr BYTE kCommand1 = static_cast<BYTE>(kReadPrimaryVariable);
constexpr BYTE kCommand48 = static_cast<BYTE>(kReadAdditionalStatus);

// Flattens the masks into a vector, with field number n at index n - 1 and the retry limit last.
// Comparing whole vectors makes a test fail as well when an operation changes a field it should
// leave alone.
std::vector<int> Fields(const CHARTBuiltInMasks& m) {
  return {m.m_ResponseCodeAbortMask, m.m_ResponseCodeRetryMask, m.m_AdditionalResponseCodeAbortMask,
          m.m_AdditionalResponseCodeRetryMask, m.m_DeviceStatusAbortMask, m.m_DeviceStatusRetryMask,
          m.m_AdditionalStatusAbortMask, m.m_AdditionalStatusRetryMask, m.m_Reserved9,
          m.m_CommunicationStatusRetryMask, m.m_Reserved11, m.m_AdditionalStatusSecondMask, m.m_Reserved13,
          m.m_Reserved14, m.m_CommunicationStatusAbortMask, m.m_Reserved16, m.m_Reserved17, m.m_Reserved18,
          m.m_Reserved19, m.m_Reserved20, m.m_Reserved21, m.m_Reserved22, m.m_RetryLimit};
}

// Same order as Fields, so an entry added there needs its default here at the same position. The
// last entry, 3, is the retry limit.
const std::vector<int> kDefaults = {0x50, 0, 0x50, 0, 0x80, 0, 0x80, 0, 0, 0xFF, 0, 0xFF,
                                    0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 3};

// What a reason 5 of the send built-in carries: the error text and the location of its catch.
const std::wstring kSendLocation = L"CBuiltInSend::Execute (..\\..\\..\\DeviceModel\\BuiltInSend:83)";

// Takes the text from the exception class itself, so the expectation follows the error text of
// code 0x204 instead of repeating it.
std::wstring CaughtText() { return CBaseException(0x204).GetErrorText().wstr(); }

}  // namespace

// Each clear operation is checked against all the fields, then ResetMasks is run on the same
// object to bring back the defaults.
TEST(BuiltInMasks, DefaultsAndTheClearOperations) {
  CHARTBuiltInMasks masks;
  EXPECT_EQ(kDefaults, Fields(masks));
  struct Case {
    const char* name;
    void (CHARTBuiltInMasks::*clear)();
    std::vector<size_t> cleared;  // field numbers from 1
  };
  const Case cases[] = {
      {"response codes", &CHARTBuiltInMasks::IgnoreAllResponseCodes, {1, 2}},
      {"additional response codes", &CHARTBuiltInMasks::IgnoreAllAdditionalResponseCodes, {3, 4}},
      {"device status", &CHARTBuiltInMasks::IgnoreAllDeviceStatus, {5, 6}},
      {"additional status", &CHARTBuiltInMasks::IgnoreAllAdditionalStatus, {7, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHARTBuiltInMasks changed;
    // These three retry masks are 0 by default, so clearing them would not show. With 0x11 in
    // each, a clear must change its own mask and leave the other two at 0x11.
    changed.m_DeviceStatusRetryMask = changed.m_ResponseCodeRetryMask = changed.m_AdditionalResponseCodeRetryMask = 0x11;
    std::vector<int> expected = Fields(changed);
    // Field numbers count from 1: {7, 12} zeroes index 6 and index 11, the abort mask and the
    // second mask of the additional status.
    for (size_t field : c.cleared) expected[field - 1] = 0;
    (changed.*c.clear)();
    EXPECT_EQ(expected, Fields(changed));
    // ResetMasks restores the masks but keeps the retry limit, so the 7 must survive while the
    // other fields return to kDefaults.
    changed.m_RetryLimit = 7;
    changed.ResetMasks();
    std::vector<int> reset = kDefaults;
    reset.back() = 7;
    EXPECT_EQ(reset, Fields(changed));
  }
}

// Sends command 1 once with untouched masks and compares the trace, the run's result and the
// requests the device counted.
TEST(BuiltInSend, DefaultMasks) {
  struct Case {
    const char* name;
    std::function<void(MethodRig&)> setUp;
    std::wstring trace;
    // Expected number of command 48 requests at the device, whoever sent them.
    size_t command48;
  };
  // A response code aborts when it shares a bit with the abort mask 0x50: 16 is 0x10 and hits it,
  // 8 is 0x08 and passes. The last number of a trace is the device status in decimal, so 0x40
  // appears as 64.
  const Case cases[] = {
      {"code 0, status 0", [](MethodRig&) {}, L"state 0 bytes 0 0 0", 0},
      {"response code 16", [](MethodRig& r) { r.t.device->AnswerWithResponseCode(kCommand1, 16); }, L"abort 5", 0},
      {"response code 8", [](MethodRig& r) { r.t.device->AnswerWithResponseCode(kCommand1, 8); },
       L"state 0 bytes 8 8 0", 0},
      {"device status 0x80", [](MethodRig& r) { r.t.device->SetDeviceStatus(0x80); }, L"abort 5", 0},
      {"device status 0x40", [](MethodRig& r) { r.t.device->SetDeviceStatus(0x40); }, L"state 0 bytes 0 0 64", 0},
      // More status available (0x10) while the device has additional status. The service reads
      // command 48 itself; the built-in adds its own raw exchange.
      {"more status, command 48 on", [](MethodRig& r) { r.t.device->SetUnsignedField("xmtr_specific_status_0", 1); },
       L"state 0 bytes 0 0 16", 2},
      {"more status, command 48 off",
       [](MethodRig& r) {
         r.t.device->SetUnsignedField("xmtr_specific_status_0", 1);
         // With the automatic read off, the count is 0 and not 1: the built-in's own exchange is
         // then missing too, although the status still reports 0x10.
         r.t.service.SetAutoCommand48(false);
       },
       L"state 0 bytes 0 0 16", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MethodRig r;
    c.setUp(r);
    r.method->steps = {CMethod_test_method::Send(kReadPrimaryVariable)};
    EXPECT_EQ(c.trace == L"abort 5" ? false : true, RunningMethod(r, kTestMethod, L"").Result());
    EXPECT_EQ(Strings{c.trace}, r.method->trace);
    // One request in every case, because the default retry masks for response code and device
    // status are 0 and an abort does not repeat the exchange.
    EXPECT_EQ(1u, r.t.device->RequestCount(kCommand1));
    EXPECT_EQ(c.command48, r.t.device->RequestCount(kCommand48));
    if (c.trace == L"abort 5") {
      EXPECT_EQ(kSendLocation, r.method->abortLocation);
      EXPECT_EQ(CaughtText(), r.method->abortText);
    }
  }
}

// Runs the same method object twice. The first run clears the device status masks and lets 0x80
// pass; the second does not clear them and must abort on the same status.
TEST(BuiltInSend, EveryRunStartsWithTheDefaultMasks) {
  MethodRig r;
  r.t.device->SetDeviceStatus(0x80);
  // The masks are cleared in a step, inside the run. Clearing them before the run would have no
  // effect, since the start of a run sets the defaults again.
  r.method->steps = {[](CMethod_test_method& m) { m.GetHARTMasks()->IgnoreAllDeviceStatus(); },
                     CMethod_test_method::Send(kReadPrimaryVariable)};
  EXPECT_TRUE(RunningMethod(r, kTestMethod, L"").Result());
  EXPECT_EQ(Strings{L"state 0 bytes 0 0 128"}, r.method->trace);

  // The trace belongs to the method object and would otherwise still hold the first run's line.
  r.method->trace.clear();
  r.method->steps = {CMethod_test_method::Send(kReadPrimaryVariable)};
  EXPECT_FALSE(RunningMethod(r, kTestMethod, L"").Result());
  EXPECT_EQ(Strings{L"abort 5"}, r.method->trace);
  EXPECT_EQ(kDefaults, Fields(*r.method->GetHARTMasks()));
}

// A status that hits a retry mask repeats the exchange after a wait of 200 ms, until the answer no
// longer hits it or the limit is used up, which aborts with reason 5.
TEST(BuiltInSend, Retries) {
  struct Case {
    const char* name;
    std::function<void(MethodRig&)> setUp;
    Step masks;
    int waits;  // of 200 ms; the last one comes before the attempt that the limit refuses
    // Requests at the device: the first attempt plus the retries. The default limit 3 gives 1 + 3
    // = 4, and a limit of 1 gives 2.
    size_t exchanges;
    std::wstring trace;
  };
  const Case cases[] = {
      {"a device status that persists", [](MethodRig& r) { r.t.device->SetDeviceStatus(0x40); },
       [](CMethod_test_method& m) { m.GetHARTMasks()->m_DeviceStatusRetryMask = 0x40; }, 4, 4, L"abort 5"},
      // The retry's outcome is the call's: its state and its status bytes.
      {"a response code once", [](MethodRig& r) { r.t.device->AnswerWithResponseCode(kCommand1, 8, frame::ReplyData::None, 1); },
       [](CMethod_test_method& m) { m.GetHARTMasks()->m_ResponseCodeRetryMask = 0x08; }, 1, 2, L"state 0 bytes 0 0 0"},
      {"a lower retry limit", [](MethodRig& r) { r.t.device->SetDeviceStatus(0x40); },
       [](CMethod_test_method& m) {
         m.GetHARTMasks()->m_DeviceStatusRetryMask = 0x40;
         m.GetHARTMasks()->m_RetryLimit = 1;
       },
       2, 2, L"abort 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MethodRig r;
    c.setUp(r);
    r.method->steps = {c.masks, CMethod_test_method::Send(kReadPrimaryVariable)};
    // Declared before the run, so the method's waits use the virtual clock from the start and the
    // run is destroyed before the clock scope ends.
    platform::VirtualClock::Scope clock;
    RunningMethod run(r, kTestMethod, L"");
    // The method stands still until the clock moves, so the waits must be driven here before the
    // result is asked for.
    EXPECT_EQ(c.waits, run.AdvanceWhileWaiting(200));
    EXPECT_EQ(c.trace != L"abort 5", run.Result());
    EXPECT_EQ(Strings{c.trace}, r.method->trace);
    EXPECT_EQ(c.exchanges, r.t.device->RequestCount(kCommand1));
  }
}

namespace {

// A communication service that is not a HART one.
class PlainCommunication : public ICommunication {
 public:
  // Reads, writes and requests share one counter, so a single check covers the ways in which the
  // built-in could have used the service.
  void ReadParameter(LONG) override { ++calls; }
  void WriteParameter(LONG, bool) override { ++calls; }
  void HandleCommunicationRequest(const CCommunicationServiceRequest&) override { ++calls; }
  ICommunicationOptimizer* GetCommunicationOptimizer() override { return nullptr; }
  void SetCommunicationOptimizer(ICommunicationOptimizer*) override {}
  void SetLibraryInterfaces(CBaseLibraryInterfaces*) override {}
  void SetActionExecutor(IOperations*) override {}
  int calls = 0;
};

}  // namespace

// The abort has reason 1 and its own text, unlike the reason 5 of a failed exchange, and it comes
// before anything is sent.
TEST(BuiltInSend, ACommunicationServiceThatIsNotHARTAbortsAtOnce) {
  MethodRig r;
  PlainCommunication plain;
  // Everything comes from the rig except the communication service, so the service alone accounts
  // for the different outcome.
  CHARTMethodEnvironment env{&r.t.bundle, &r.t.registry, &plain, &r.t.services, nullptr};
  CMethod_test_method method(&env, 20100, L"plain_method");
  method.steps = {CMethod_test_method::Send(kReadPrimaryVariable)};
  EXPECT_EQ(Returned(), r.t.OnWorker([&] { method.Run(L"", L"", nullptr); }));
  EXPECT_EQ(CMethodBase::RunOutcome::Aborted, method.GetRunOutcome());
  EXPECT_EQ(Strings{L"abort 1"}, method.trace);
  EXPECT_EQ(L"Wrong communication protocol selected", method.abortText);
  EXPECT_EQ(0, plain.calls);
  // The rig's device must stay untouched as well: the built-in does not fall back to another
  // service.
  EXPECT_EQ(0u, r.t.device->RequestCount());
}
