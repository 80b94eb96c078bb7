// One HART exchange of the communication service against the simulated positioner, through the
// real HART access and the stand-in frame's channel: busy retries on the virtual clock, the
// automatic command 48, the analysis of the device's status and response codes, the reply's
// length, the device's ownership and the raw form.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "frame/FrameThread.h"

#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/CommunicationOptimizer.h"
#include "tests/DeviceModel/support/ServiceRig.h"
#include "tests/DeviceModel/support/WorkerThread.h"
#include "tests/documents/DocumentTestSupport.h"

namespace {

using devicemodel_test::Outcome;
using devicemodel_test::PendingCall;
using devicemodel_test::ReceivedEvent;
using devicemodel_test::ReceivedEvents;
using devicemodel_test::Returned;
using devicemodel_test::ServiceRig;
using frame::ReplyData;
using Strings = std::vector<std::wstring>;
using namespace devicemodel_test;

// The two texts an event with code 1 can carry. Tests compare them whole, so a change in attribute
// quoting or spacing shows up as a failure.
const wchar_t kCommunicating[] = L"<DTMInfo isCommunicating='1' />";
const wchar_t kNotCommunicating[] = L"<DTMInfo isCommunicating='0' />";

// Expected form of a value notification: the code that the filters below name as 100, with the
// parameter id as decimal text, so id 2 gives the text "2".
ReceivedEvent ValueEvent(ULONG id) { return {PARAMETER_EVENT_VALUE_FROM_DEVICE, std::to_wstring(id)}; }

// The attributes of a 551 notification's ResponseCodeInfo element.
Strings ResponseCodeInfo(const ReceivedEvent& event) {
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns one.
  EXPECT_EQ(551, event.code);
  return writers::Attributes(writers::Parse(event.text)->GetdocumentElement());
}
// Builds the attribute list that ResponseCodeInfo is compared with. Vectors compare element by
// element, so the order here must match the order of the attributes in the element. Transaction 0
// and an empty help text are fixed, which limits the helper to commands for which both hold.
Strings InfoOf(LONG command, LONG code, LONG type, const std::wstring& description) {
  return {L"commandNumber=" + std::to_wstring(command), L"commandTransaction=0", L"responseCode=" + std::to_wstring(code),
          L"responseCodeType=" + std::to_wstring(type), L"responseCodeDescription=" + description, L"responseCodeHelp="};
}

// The trailing separator belongs to the expected line: the message has an empty second part.
const std::wstring kBusyWarning13 =
    L"HART Command 13, Transaction 0 failed because the device is busy. Retry to communicate. | ";
const std::wstring kRetrySuccessful13 = L"HART Command 13, Transaction 0: Retry of communication successful. | ";

// ------------------------------------------------------------------------------------------------
// Busy retries

TEST(HARTExchange, BusyDeviceIsAskedAgainEvery200msUpToTwelveTimes) {
  // The last busy answer is evaluated; the table has no entry for 32.
  Strings kBusyBeyond(11, kBusyWarning13);
  // Makes twelve lines in all: eleven busy warnings, one for each retry, and this one for the
  // twelfth answer, after which no retry follows.
  kBusyBeyond.push_back(
      L"Unknown response code received | No response code defined for Command 13 Transaction 0. Command response was: 32");
  // In each row exchanges is waits + 1, since a wait lies between two exchanges. One busy answer
  // gives 2 exchanges and 1 wait; twelve give 12 exchanges and 11 waits, and the busy code 32 is
  // returned.
  struct Case {
    const char* name;
    int busyTimes;
    size_t exchanges;
    int waits;
    BYTE returned;
    Strings frameErrors;
    Strings warnings;
  };
  const Case cases[] = {
      {"busy once, then served", 1, 2, 1, 0, {}, {kBusyWarning13, kRetrySuccessful13}},
      {"busy beyond the retries", 12, 12, 11, 32, {L"Command 13, transaction 0: device busy."}, kBusyBeyond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceRig t;
    platform::VirtualClock::Scope clock;
    // Twice in a row: the second call starts its count anew.
    for (int call = 1; call <= 2; ++call) {
      SCOPED_TRACE("call " + std::to_string(call));
      t.device->ClearRequests();
      // Armed anew for each call, because the previous call used up the busy answers. In the
      // second row all twelve go to the first call, and without this the second call would be
      // served at once.
      t.device->AnswerBusy(13, c.busyTimes);
      HARTExchangeStatus status;
      PendingCall pending(t, [&] { status = t.service.ExecuteCommand(CCommandIdentifier(13, 0)); });
      // Reading the start after the call has begun is fine: virtual time moves only in the
      // AdvanceWhileWaiting below. The difference is therefore exactly 200 ms for each wait, 2200
      // ms for eleven.
      const ULONGLONG start = platform::VirtualClock::Now();
      EXPECT_EQ(c.waits, pending.AdvanceWhileWaiting(200));
      // Get comes before any look at status, which the pending call fills by reference from
      // another thread.
      EXPECT_EQ(Returned(), pending.Get());
      EXPECT_EQ(static_cast<ULONGLONG>(200 * c.waits), platform::VirtualClock::Now() - start);
      EXPECT_EQ(c.exchanges, t.device->RequestCount(13));
      EXPECT_EQ(1, status.statusKind);
      EXPECT_EQ(c.returned, status.value);
      EXPECT_EQ(c.frameErrors, t.FrameErrors());
      EXPECT_EQ(c.warnings, t.LogLines(LOG_LEVEL_WARNING));
      // The busy answers are not evaluated again by the calls that retried them: one evaluation
      // per call, that of its last exchange (32 has no entry in the table).
      const ReceivedEvents codes = t.Notifications({551});
      if (c.returned == 0) {
        ASSERT_EQ(1u, codes.size());
        EXPECT_EQ(InfoOf(13, 0, 0, L"No command-specific errors"), ResponseCodeInfo(codes[0]));
      } else {
        EXPECT_TRUE(codes.empty());
      }
      // Without this the second pass would find the first pass's warnings too, four lines instead
      // of two in the first row.
      t.ForgetLog();
    }
  }
}

// Two threads that meet a busy device at once: each call has the full number of retries, and the
// user interfaces see the communicating state change from one value to the other each time.
TEST(HARTExchange, CallsOnTwoThreadsRetryEachWithItsOwnCount) {
  ServiceRig t;
  frame::FrameThread second;
  platform::VirtualClock::Scope clock;
  // Eleven busy answers are the most a call can survive: the twelfth exchange is served. With one
  // count shared by both threads, the retries would run out early and a call would return 32
  // instead of 0.
  t.device->AnswerBusy(13, 11);
  t.device->AnswerBusy(1, 11);
  HARTExchangeStatus first, other;
  Outcome firstOutcome, otherOutcome;
  // The flags are atomic because the test thread polls them while the workers run. The statuses
  // and outcomes are plain variables, read only after both joins.
  std::atomic<bool> firstDone{false}, otherDone{false};
  std::thread a([&] {
    firstOutcome = t.OnWorker([&] { first = t.service.ExecuteCommand(CCommandIdentifier(13, 0)); });
    firstDone = true;
  });
  // This call runs on a second frame thread, so it does not queue behind the one on the rig's
  // worker. The catch is needed because an exception leaving a std::thread function ends the
  // process.
  std::thread b([&] {
    try {
      second.Run([&] { other = t.service.ExecuteCommand(CCommandIdentifier(1, 0)); });
    } catch (...) {
      otherOutcome.failed = true;
    }
    // Set after a failure as well, otherwise the loop that advances the clock would wait for this
    // thread without end.
    otherDone = true;
  });
  AdvanceWhileWaiting(200, [&] { return firstDone && otherDone; });
  a.join();
  b.join();
  EXPECT_EQ(Returned(), firstOutcome);
  EXPECT_EQ(Returned(), otherOutcome);
  EXPECT_EQ(0, first.value);
  EXPECT_EQ(0, other.value);
  EXPECT_EQ(12u, t.device->RequestCount(13));
  EXPECT_EQ(12u, t.device->RequestCount(1));
  EXPECT_TRUE(t.FrameErrors().empty());
  const ReceivedEvents states = t.Notifications({1});
  ASSERT_FALSE(states.empty());
  // How often the state flips depends on how the threads interleave, so no count is expected. Even
  // positions must be the communicating text and odd ones the other; two equal neighbours would
  // mean that an unchanged state was announced.
  for (size_t i = 0; i < states.size(); ++i)
    EXPECT_EQ(i % 2 == 0 ? kCommunicating : kNotCommunicating, states[i].text) << i;
  EXPECT_EQ(kNotCommunicating, states.back().text);
  EXPECT_FALSE(t.service.IsCommunicating());
}

// ------------------------------------------------------------------------------------------------
// Command 48

TEST(HARTExchange, MoreStatusAvailableSendsCommand48) {
  // For command 48 itself the count of 1 is the requested exchange; an automatic one on top would
  // make it 2.
  struct Case {
    const char* name;
    bool automatic;
    LONG command;
    size_t command48;  // exchanges of command 48
  };
  const Case cases[] = {
      {"after command 1", true, 1, 1},
      {"not after command 48 itself", true, 48, 1},
      {"switched off", false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceRig t;
    t.device->SetUnsignedField("xmtr_specific_status_0", 1);  // the device reports more status
    t.service.SetAutoCommand48(c.automatic);
    EXPECT_EQ(c.automatic, t.service.GetAutoCommand48());
    HARTExchangeStatus status;
    ASSERT_EQ(Returned(), t.Execute(c.command, &status));
    // The bit is set in all three rows, also with the automatic switched off. The differing counts
    // below thus come from the setting and the command, not from the device's answer.
    EXPECT_EQ(0x10, status.deviceStatus & 0x10);
    EXPECT_EQ(c.command48, t.device->RequestCount(48));
    // Command 48 has one transaction: the device answered transaction 0 with its three bytes.
    if (c.command48) {
      // The 1 is the value given to the device's field above, so the reply was not merely received
      // but decoded into the online parameters.
      EXPECT_EQ(1u, t.online.GetPrimitiveParameter(kXmtrSpecificStatus0)->GetValueWrapper()->GetUInt32());
    }
  }
}

// ------------------------------------------------------------------------------------------------
// Device status and response codes

TEST(HARTExchange, StatusAndResponseCodesReachTheUserInterfaces) {
  // The script prepares the device before the single exchange; the other members are what that
  // exchange must leave behind. Events are compared in order of arrival.
  struct Case {
    const char* name;
    LONG command;
    std::function<void(frame::SimulatedHartDevice&)> script;
    HARTExchangeStatus returned;
    ReceivedEvents events;  // 100 and 550
    Strings responseCodeInfo;  // of the one 551, empty for none
    size_t dialogs;
  };
  // The middle member of the returned status tells the kinds apart: 0 with a communication status,
  // 1 with a response code. The communication status 0x88 is announced by event 550 as decimal 136
  // and yields no 551. Of the codes, 16 has type 4 and opens a dialog, while 8 has type 2 and
  // opens none.
  const Case cases[] = {
      {"communication status 0x88", 1, [](auto& d) { d.AnswerWithCommunicationStatus(1, 0x88, 1); }, {0, 0, 0x88},
       {ValueEvent(kSensorUnits), ValueEvent(kSensorValue), {550, L"136"}}, {}, 0},
      {"code 16, an error", 18, [](auto& d) { d.AnswerWithResponseCode(18, 16, ReplyData::None, 1); }, {0, 1, 16},
       {ValueEvent(2), ValueEvent(kDescriptor), ValueEvent(kDate)}, InfoOf(18, 16, 4, L"Access restricted"), 1},
      {"code 8, a warning", 34, [](auto& d) { d.AnswerWithResponseCode(34, 8, ReplyData::None, 1); }, {0, 1, 8},
       {ValueEvent(kSensorDampingValue)}, InfoOf(34, 8, 2, L"Set to nearest possible value"), 0},
      {"code 0", 1, [](auto&) {}, {0, 1, 0}, {ValueEvent(0), ValueEvent(kSensorUnits), ValueEvent(kSensorValue)},
       InfoOf(1, 0, 0, L"No command-specific errors"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceRig t;
    c.script(*t.device);
    HARTExchangeStatus status;
    ASSERT_EQ(Returned(), t.Execute(c.command, &status));
    EXPECT_EQ(c.returned, status);
    ReceivedEvents events;
    Strings info;
    // Sorts one mixed stream: a 551 goes to info, the rest to events. The value event of id 0 is
    // dropped when the returned value is not 0, so the rows for 136, 16 and 8 do not list it,
    // while the row for code 0 expects it first.
    for (const ReceivedEvent& event : t.Notifications({100, 550, 551})) {
      if (event.code == 551)
        info = ResponseCodeInfo(event);
      else if (!(event.code == 100 && event.text == L"0") || c.returned.value == 0)
        events.push_back(event);
    }
    EXPECT_EQ(c.events, events);
    EXPECT_EQ(c.responseCodeInfo, info);
    const Strings dialogs = t.Dialogs();
    // ASSERT, because dialogs[0] is read below.
    ASSERT_EQ(c.dialogs, dialogs.size());
    if (c.dialogs) {
      IXMLDOMNodePtr message = writers::Parse(dialogs[0])->selectSingleNode(L"//FDTUserMessage");
      ASSERT_TRUE(message);
      EXPECT_EQ((Strings{L"messageType=messageStop", L"messageButtons=buttonsOk", L"messageDefault=buttonOk",
                         L"title=Response code"}),
                writers::Attributes(message));
    }
  }
}

// Unlike code 16, which has a table entry, 99 yields a warning in the log and no 551. The exchange
// itself still returns normally with 99 as its value, and the parameters of command 1's reply
// become unavailable.
TEST(HARTExchange, CodeWithoutEntryIsLoggedAndInvalidatesTheReply) {
  ServiceRig t;
  t.device->AnswerWithResponseCode(1, 99, ReplyData::None, 1);
  HARTExchangeStatus status;
  ASSERT_EQ(Returned(), t.Execute(1, &status));
  EXPECT_EQ(99, status.value);
  EXPECT_EQ((Strings{L"Unknown response code received | No response code defined for Command 1 Transaction 0. "
                     L"Command response was: 99"}),
            t.LogLines(LOG_LEVEL_WARNING));
  EXPECT_TRUE(t.Notifications({551}).empty());
  EXPECT_FALSE(t.Available(kSensorValue));
  EXPECT_FALSE(t.Available(kSensorUnits));
}

// ------------------------------------------------------------------------------------------------
// Length, failures of the exchange, ownership

TEST(HARTExchange, ReplyOfTheWrongLengthFailsTheExchange) {
  // Both rows answer with response code 0 or plain short data, so the length alone makes the
  // exchange fail.
  struct Case {
    const char* name;
    std::function<void(frame::SimulatedHartDevice&)> script;
  };
  const Case cases[] = {
      {"one byte short", [](auto& d) { d.AnswerShort(13, 1, 1); }},
      {"empty", [](auto& d) { d.AnswerWithResponseCode(13, 0, ReplyData::None, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceRig t;
    CCommunicationOptimizer* optimizer = dynamic_cast<CCommunicationOptimizer*>(t.service.GetCommunicationOptimizer());
    ASSERT_TRUE(optimizer);
    // This query has an effect the test relies on: it marks the reply's parameters as covered,
    // which gives the IsCovered check below something to undo.
    ASSERT_TRUE(optimizer->NeedsRead(kDescriptor));  // covers the reply of command 13
    c.script(*t.device);
    const Outcome outcome = t.Execute(13);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(L"Length of data received from device does not match the expected data length", outcome.text);
    EXPECT_EQ((Strings{L"Communication failed."}), t.FrameErrors());
    // The failed exchange must take the mark back, since the descriptor was not obtained.
    EXPECT_FALSE(optimizer->IsCovered(kDescriptor));
    for (ULONG id : {ULONG{2}, kDescriptor, kDate}) EXPECT_FALSE(t.Available(id)) << id;
    // The order matters: the value events of the reply's parameters come after the state has
    // returned to not communicating, while that of id 0 comes in between.
    EXPECT_EQ((ReceivedEvents{{1, kCommunicating}, ValueEvent(0), {1, kNotCommunicating}, ValueEvent(2),
                              ValueEvent(kDescriptor), ValueEvent(kDate)}),
              t.Notifications({1, 100}));
  }
}

// Nothing reaches the device, yet the call reports no failure: it returns kind 1 with value 0, and
// that code is evaluated and announced like a served exchange.
TEST(HARTExchange, WithoutHartAccessNothingIsSent) {
  ServiceRig t;
  CHartBaseLibraryInterfaces none(&t.events.notification, t.events.Manager(), L"", nullptr, &t.events.container, nullptr,
                                  nullptr, nullptr, nullptr);
  t.service.SetLibraryInterfaces(&none);
  HARTExchangeStatus status;
  ASSERT_EQ(Returned(), t.Execute(1, &status));
  EXPECT_EQ((HARTExchangeStatus{0, 1, 0}), status);
  EXPECT_EQ(0u, t.device->RequestCount());
  const ReceivedEvents codes = t.Notifications({551});
  ASSERT_EQ(1u, codes.size());
  EXPECT_EQ(InfoOf(1, 0, 0, L"No command-specific errors"), ResponseCodeInfo(codes[0]));
}

TEST(HARTExchange, OwnerHoldingTheDeviceTooLongFailsTheExchange) {
  ServiceRig t;
  WorkerThread owner;
  // Ownership is taken on a thread of its own, so that the exchange on the rig's worker has to
  // compete for it. The same thread gives it back further down.
  ASSERT_TRUE(owner.Run([&] { return t.access.ObtainOwnership(0); }));
  {
    // The inner block ends the virtual clock before the device is released, so the last exchange
    // runs without it.
    platform::VirtualClock::Scope clock;
    PendingCall pending(t, [&] { t.service.ExecuteCommand(CCommandIdentifier(1, 0)); });
    // A single step of 10000 ms is enough for the wait for ownership to time out. The request
    // count of 0 below shows that nothing was sent before the device was owned.
    EXPECT_EQ(1, pending.AdvanceWhileWaiting(10000));
    const Outcome outcome = pending.Get();
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(L"Timeout on Device Access object occured.", outcome.text);
  }
  owner.Run([&] { t.access.ReleaseOwnership(); });
  EXPECT_EQ(0u, t.device->RequestCount());
  EXPECT_EQ((Strings{L"Communication failed."}), t.FrameErrors());
  // The device is free again: the next exchange is served.
  EXPECT_EQ(Returned(), t.Execute(1));
}

// ------------------------------------------------------------------------------------------------
// The communicating state

TEST(HARTExchange, EveryExchangeIsAnnouncedAsCommunicating) {
  ServiceRig t;
  // The repeated true must add no event: three calls, two notifications.
  t.service.SetIsCommunicating(true);
  t.service.SetIsCommunicating(true);
  t.service.SetIsCommunicating(false);
  EXPECT_EQ((ReceivedEvents{{1, kCommunicating}, {1, kNotCommunicating}}), t.Notifications({1}));
  ASSERT_EQ(Returned(), t.Execute(1));
  ASSERT_EQ(Returned(), t.Execute(13));
  // Four events, not six: the earlier call to Notifications already took the first pair out. Each
  // exchange adds one pair.
  EXPECT_EQ((ReceivedEvents{{1, kCommunicating}, {1, kNotCommunicating}, {1, kCommunicating}, {1, kNotCommunicating}}),
            t.Notifications({1}));
  EXPECT_FALSE(t.service.IsCommunicating());
}

// Uses a service of its own, built over empty parameters, because the rig's service could assemble
// the request.
TEST(HARTExchange, RequestThatCannotBeAssembledLeavesTheStateAlone) {
  ServiceRig t;
  CParameters nothingSelected;  // the request's parameters cannot be read
  CHARTCommunicationService service(&t.services, &nothingSelected, &t.events.notification, &t.events.container,
                                    t.events.Manager());
  // The new service has its own assembler and selector, so the commands must be entered here
  // before one can be executed.
  CCommandInitializerCustom(service.GetCommandAssembler(), service.GetCommandSelector()).Initialize();
  service.SetLibraryInterfaces(&t.bundle);
  EXPECT_TRUE(t.OnWorker([&] { service.ExecuteCommand(CCommandIdentifier(kWriteTagDescriptorDate, 0)); }).failed);
  EXPECT_FALSE(service.IsCommunicating());
  // The state was already announced when assembling failed, so the failure path has to announce
  // its end too; otherwise user interfaces would go on showing communication.
  EXPECT_EQ((ReceivedEvents{{1, kCommunicating}, {1, kNotCommunicating}}), t.Notifications({1}));
  EXPECT_EQ(0u, t.device->RequestCount());
}

// ------------------------------------------------------------------------------------------------
// The raw exchange

TEST(HARTExchange, RawExchangeAnswersTheReplyText) {
  ServiceRig t;
  t.device->SetTextField("descriptor", "VALVE 7");
  std::wstring reply;
  // Filled with nines so that each member left unwritten by the call would show in the comparison
  // below.
  HARTExchangeStatus status{9, 9, 9};
  ASSERT_EQ(Returned(), t.OnWorker([&] { reply = t.service.ExecuteCommandRaw(CCommandIdentifier(13, 0), status).wstr(); }));
  // Two hex digits for each byte: 42 characters are 21 data bytes.
  EXPECT_EQ(42u, reply.size());
  EXPECT_EQ((HARTExchangeStatus{0, 1, 0}), status);
  // Only the first seven characters are compared, the length of "VALVE 7"; what follows in the
  // field is left open. The raw form also updates the online parameters.
  EXPECT_EQ(L"VALVE 7", std::wstring(t.online.GetPrimitiveParameter(kDescriptor)->GetEngineeringValue()).substr(0, 7));
  // The filter asks for 551 as well, so the list proves that the raw form announces no response
  // code.
  EXPECT_EQ((ReceivedEvents{{1, kCommunicating}, {1, kNotCommunicating}}), t.Notifications({1, 551}));
}

TEST(HARTExchange, RawExchangeWithAnOddReplyTextFailsAndStopsCommunicating) {
  ServiceRig t;
  // Replies now come from the scripted responder rather than the simulated device, which allows a
  // malformed reply document.
  t.provider.channel->SetResponder(t.provider.responder);
  // Three hex digits cannot form whole bytes. Both status values are 0, so the text's odd length
  // is the one thing wrong with the reply.
  t.provider.responder->SetCommandDecision(
      13, frame::HartDecision::WithDocument(
              L"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
              L"<DataExchangeResponse commandNumber='13'><fdt:CommunicationData byteArray='ABC'/>"
              L"<Status deviceStatus='0'><CommandResponse value='0'/></Status></DataExchangeResponse></FDT>"));
  HARTExchangeStatus status;
  const Outcome outcome = t.OnWorker([&] { t.service.ExecuteCommandRaw(CCommandIdentifier(13, 0), status); });
  EXPECT_TRUE(outcome.failed);
  EXPECT_EQ(L"Error during communication with synchronizer!", outcome.text);
  EXPECT_FALSE(t.service.IsCommunicating());
  EXPECT_EQ((Strings{L"Device communication error."}), t.FrameErrors());
  EXPECT_EQ((ReceivedEvents{{1, kCommunicating}, {1, kNotCommunicating}}), t.Notifications({1}));
  const Strings errors = t.LogLines(LOG_LEVEL_ERROR);
  ASSERT_EQ(2u, errors.size());
  EXPECT_EQ(L"Error reading from device. | Error during execution of command 13; number 13 transaction 0 \n", errors[0]);
  // Only the beginning is fixed here: find gives 0 when the line starts with this text, and the
  // rest of the message may vary.
  EXPECT_EQ(0u, errors[1].find(L"Error during communication with synchronizer! | "));
}

}  // namespace
