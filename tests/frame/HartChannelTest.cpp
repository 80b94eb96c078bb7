// The stand-in frame's HART channel as a DTM uses it: requests in, answers to the DTM's sink with
// the same invoke id, from the channel's thread (now or later on the platform clock) or from
// inside the call; refusals, failures, communication errors, aborts, and the record of it all.
#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame/HartChannel.h"
#include "frame/ScriptedHartResponder.h"
#include "HartTestSupport.h"
#include "platform/com/ComApi.h"
#include "platform/win32/VirtualClock.h"

namespace {

using frame::HartAnswerKind;
using frame::HartChannel;
using frame::HartChannelSettings;
using frame::HartDecision;
using frame::HartFdtVersion;
using frame::HartReply;
using frame::HartRequestKind;
using frame::HartStatusKind;
using frame::ScriptedHartResponder;
using harttest::ConnectDocument;
using harttest::DisconnectDocument;
using harttest::ExchangeDocument;
using harttest::RecordingSink;
using harttest::Value;

// The number is padded to twelve digits and forms the last group, so Id(1) ends in 000000000001.
// The text is 36 characters plus the terminator and fits the buffer of 40. The letters in the
// fixed prefix are upper case, which gives the letter-case tests something to change.
std::wstring Id(int n) {
  wchar_t text[40];
  swprintf(text, 40, L"6F1C0A3E-77B2-4D5E-9A10-%012d", n);
  return text;
}

// Cuts each wide character down to one char, so the text survives only if it is ASCII. It serves
// for trace labels here.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Each test gets a fresh fixture, and tests that loop over cases call Open again for each one.
// Open replaces channel, sink and responder together, so the counts of calls and answers start
// from zero again. Decisions are scripted on the responder before the request they are meant for.
class HartChannelTest : public ::testing::Test {
 protected:
  // CoInitialize puts the test's thread in a single-threaded apartment. S_FALSE, for a thread
  // already initialized, passes SUCCEEDED as well.
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override {
    // The COM pointers are let go here and not left to the fixture's destructor, which runs after
    // TearDown and so after CoUninitialize.
    channel = nullptr;
    sink = nullptr;
    CoUninitialize();
  }

  // The ASSERT macros need a function that returns void. Open and Flush can therefore use them,
  // while the helpers that return a value check with EXPECT.
  void Open(HartChannelSettings settings = {}, bool events2 = true) {
    responder = std::make_shared<ScriptedHartResponder>();
    ASSERT_EQ(HartChannel::Create(settings, responder, channel), S_OK);
    // With events2 false the sink stands for an FDT 1.2 DTM, and a 1.2.1 channel then answers a
    // connect in the older form.
    sink = new RecordingSink(events2);
  }

  // Separates the two ways a request can be turned down: the HRESULT is compared with `expected`
  // here, and the channel's yes or no goes back to the test. A plain refusal is S_OK with
  // VARIANT_FALSE.
  VARIANT_BOOL ConnectCall(const std::wstring& invokeId, const std::wstring& document = ConnectDocument(L"PT-101", L"3"),
                           HRESULT expected = S_OK) {
    // Starts as VARIANT_FALSE, so a call that fails without writing its result reads as not
    // accepted.
    VARIANT_BOOL accepted = VARIANT_FALSE;
    EXPECT_EQ(channel->ConnectRequest(sink, _bstr_t(invokeId.c_str()), _bstr_t(FdtHartProtocolId),
                                      _bstr_t(document.c_str()), &accepted),
              expected);
    return accepted;
  }
  // No sink is passed: the answer goes to the sink that was given with the connect, found through
  // the communication reference in the document.
  VARIANT_BOOL TransactionCall(const std::wstring& invokeId, const std::wstring& document, HRESULT expected = S_OK) {
    VARIANT_BOOL accepted = VARIANT_FALSE;
    EXPECT_EQ(channel->TransactionRequest(_bstr_t(invokeId.c_str()), _bstr_t(document.c_str()), &accepted), expected);
    return accepted;
  }
  // Always expects S_OK, so it suits disconnects that are accepted or refused but not ones
  // scripted to fail.
  VARIANT_BOOL DisconnectCall(const std::wstring& invokeId, const std::wstring& reference) {
    VARIANT_BOOL accepted = VARIANT_FALSE;
    EXPECT_EQ(channel->DisconnectRequest(_bstr_t(invokeId.c_str()), _bstr_t(DisconnectDocument(reference).c_str()),
                                         &accepted),
              S_OK);
    return accepted;
  }

  // Connects with the regular answer and waits for it: the connection's reference.
  std::wstring Connect() {
    // Both counts are taken before the request, so that answers from earlier in the test do not
    // satisfy the waits. Some tests connect a second time.
    const size_t before = sink->Count();
    const size_t answered = channel->Answers().size();
    // Id(900) lies well away from the small numbers the tests use for their own requests, as does
    // Id(999) in Flush.
    EXPECT_EQ(ConnectCall(Id(900)), VARIANT_TRUE);
    EXPECT_TRUE(sink->WaitFor(before + 1));
    EXPECT_TRUE(channel->WaitForAnswers(answered + 1, INFINITE));  // filed once the sink's call has returned
    // Exactly one open connection is expected, so this helper can be used only while no other
    // connection is open. Otherwise front() might not be the new one.
    std::vector<std::wstring> open = channel->OpenConnections();
    EXPECT_EQ(open.size(), 1u);
    // An empty list has already failed the check above; the empty string keeps front() from being
    // called on it.
    return open.empty() ? L"" : open.front();
  }

  // A transaction answered at once, sent after others to show that nothing else is on its way:
  // the channel's thread gives answers in due order.
  void Flush(const std::wstring& reference) {
    const size_t before = sink->Count();
    // Queued without a delay, so the answer is due at once. An answer that had been left behind
    // with an earlier due time would reach the sink first and show up in the caller's count.
    responder->QueueDecision(HartRequestKind::Transaction, HartDecision::Accept());
    ASSERT_EQ(TransactionCall(Id(999), ExchangeDocument(L"0", reference)), VARIANT_TRUE);
    ASSERT_TRUE(sink->WaitFor(before + 1));
    EXPECT_EQ(sink->Calls().back().invokeId, Id(999));
  }

  CComPtr<HartChannel> channel;
  CComPtr<RecordingSink> sink;
  // Shared with the channel: the test scripts decisions on it and reads from Asked() what the
  // channel passed on.
  std::shared_ptr<ScriptedHartResponder> responder;
};

// --- connect --------------------------------------------------------------------------------------

TEST_F(HartChannelTest, ConnectAnswersInTheFormOfTheChannelsFdtVersion) {
  // The newer answer needs both sides: a 1.2.1 channel and a sink with Events2. If either is
  // missing the answer is OnConnectResponse, which carries no parent information.
  struct Case {
    const char* name;
    HartFdtVersion version;
    bool sinkHasEvents2;
    const wchar_t* method;
  };
  const Case cases[] = {
      {"FDT 1.2 channel, sink with Events2", HartFdtVersion::Fdt12, true, L"OnConnectResponse"},
      {"FDT 1.2.1 channel, sink with Events2", HartFdtVersion::Fdt121, true, L"OnConnectResponse2"},
      {"FDT 1.2.1 channel, FDT 1.2 sink", HartFdtVersion::Fdt121, false, L"OnConnectResponse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HartChannelSettings settings;
    settings.fdtVersion = c.version;
    // The four numbers come back as major 1, minor 2, release 1 and build 7 in the parent
    // information, which is checked below where the sink gets it.
    settings.parentVersion = {1, 2, 1, 7};
    Open(settings, c.sinkHasEvents2);
    ASSERT_EQ(ConnectCall(Id(1), ConnectDocument(L"PT-101", L"3")), VARIANT_TRUE);
    ASSERT_TRUE(sink->WaitFor(1));
    const harttest::SinkCall call = sink->Calls().front();
    EXPECT_EQ(call.method, c.method);
    EXPECT_EQ(call.invokeId, Id(1));
    EXPECT_EQ(call.threadId, GetCurrentThreadId());  // the sink's apartment

    const std::vector<std::wstring> open = channel->OpenConnections();
    ASSERT_EQ(open.size(), 1u);
    // The full path also checks that ConnectResponse sits directly under the FDT root. The shorter
    // paths with // find the element at any depth.
    EXPECT_EQ(Value(call.response, L"/hart:FDT/hart:ConnectResponse/@communicationReference"), open.front());
    EXPECT_EQ(Value(call.response, L"//hart:ConnectResponse/@fdt:tag"), L"PT-101");
    if (call.method == L"OnConnectResponse2") {
      EXPECT_EQ(Value(call.parentInformation, L"/cr:FDT/cr:ParentVersion/dtmInfo:FDTVersion/@major"), L"1");
      EXPECT_EQ(Value(call.parentInformation, L"//dtmInfo:FDTVersion/@minor"), L"2");
      EXPECT_EQ(Value(call.parentInformation, L"//dtmInfo:FDTVersion/@release"), L"1");
      EXPECT_EQ(Value(call.parentInformation, L"//dtmInfo:FDTVersion/@build"), L"7");
    } else {
      EXPECT_TRUE(call.parentInformation.empty());
    }
    ASSERT_TRUE(channel->WaitForAnswers(1, INFINITE));
    const std::vector<frame::HartAnswerRecord> answers = channel->Answers();
    ASSERT_EQ(answers.size(), 1u);
    // c.method is a plain pointer, so one side is made a std::wstring to compare the text and not
    // the addresses.
    EXPECT_EQ(answers[0].kind, c.method == std::wstring(L"OnConnectResponse2") ? HartAnswerKind::ConnectResponse2
                                                                             : HartAnswerKind::ConnectResponse);
    EXPECT_EQ(answers[0].communicationReference, open.front());
    // The record holds the thread the answer was sent from, while the sink saw its own apartment's
    // thread. COM carries the call from one to the other.
    EXPECT_EQ(answers[0].threadId, channel->ThreadId());
    EXPECT_FALSE(answers[0].inCall);
  }
}

// Two connections are open at once on one sink, so the references are what tells them apart.
TEST_F(HartChannelTest, EachConnectionHasItsOwnReferenceAndTheResponderSeesTheRequest) {
  Open();
  ASSERT_EQ(ConnectCall(Id(1), ConnectDocument(L"PT-1", L"0", L"SYS-A")), VARIANT_TRUE);
  ASSERT_EQ(ConnectCall(Id(2), ConnectDocument(L"PT-2", L"15")), VARIANT_TRUE);
  ASSERT_TRUE(sink->WaitFor(2));
  EXPECT_EQ(channel->OpenConnections().size(), 2u);

  const std::vector<frame::HartRequest> asked = responder->Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].kind, HartRequestKind::Connect);
  EXPECT_EQ(asked[0].invokeId, Id(1));
  EXPECT_EQ(asked[0].tag, L"PT-1");
  EXPECT_EQ(asked[0].systemTag, L"SYS-A");
  // Address 0 is a real address, so a separate flag says whether the document gave one at all.
  EXPECT_TRUE(asked[0].hasShortAddress);
  EXPECT_EQ(asked[0].shortAddress, 0);
  EXPECT_EQ(asked[1].shortAddress, 15);
  EXPECT_TRUE(asked[1].systemTag.empty());
  // The reference already exists when the responder is asked, before the connection is open. Other
  // tests rely on this to learn the reference of a connect that is still waiting or has failed.
  EXPECT_NE(asked[0].communicationReference, asked[1].communicationReference);
  // Each answer is paired with its request by invoke id, so the check does not depend on the order
  // in which the two answers arrive.
  for (const harttest::SinkCall& call : sink->Calls()) {
    const frame::HartRequest& request = call.invokeId == Id(1) ? asked[0] : asked[1];
    EXPECT_EQ(Value(call.response, L"//hart:ConnectResponse/@communicationReference"), request.communicationReference);
  }
}

// --- transactions -----------------------------------------------------------------------------------

TEST_F(HartChannelTest, TransactionAnswerCarriesTheScriptedReplyWithTheSameInvokeId) {
  Open();
  const std::wstring reference = Connect();
  // `command` and `bytes` go into the request, `reply` is what the responder is scripted to give,
  // and the remaining fields are what the answer document must show.
  struct Case {
    const char* name;
    std::wstring command;
    std::wstring bytes;
    HartReply reply;
    std::wstring commandAnswered;
    std::wstring byteArray;  // "<none>": no fdt:CommunicationData
    const wchar_t* statusElement;
    std::wstring status;
  };
  const Case cases[] = {
      {"reply with data", L"3", L"", HartReply{std::nullopt, {0x01, 0xA2, 0xFF}, 0x40, HartStatusKind::CommandResponse, 0},
       L"3", L"01A2FF", L"CommandResponse", L"0"},
      {"response code, no data", L"130", L"0a0B", HartReply{std::nullopt, {}, 0, HartStatusKind::CommandResponse, 7}, L"130",
       L"<none>", L"CommandResponse", L"7"},
      {"communication status", L"0", L"", HartReply{std::nullopt, {}, 0x10, HartStatusKind::CommunicationStatus, 0x88},
       L"0", L"<none>", L"CommunicationStatus", L"136"},
      {"a different command number", L"2", L"", HartReply{BYTE{3}, {0x00}, 0, HartStatusKind::CommandResponse, 0}, L"3",
       L"00", L"CommandResponse", L"0"},
  };
  // Incremented before use, so the four cases run with Id(11) to Id(14).
  int n = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = sink->Count();
    responder->QueueDecision(HartRequestKind::Transaction, HartDecision::Reply(c.reply));
    const std::wstring invokeId = Id(++n);
    ASSERT_EQ(TransactionCall(invokeId, ExchangeDocument(c.command, reference, c.bytes)), VARIANT_TRUE);
    ASSERT_TRUE(sink->WaitFor(before + 1));
    const harttest::SinkCall call = sink->Calls().back();
    EXPECT_EQ(call.method, L"OnTransactionResponse");
    EXPECT_EQ(call.invokeId, invokeId);
    // The sink's count can stand in for the channel's here because each call the sink got is also
    // filed as one answer. In the first case `before` is 1, for the connect, and the wait is for
    // 2.
    ASSERT_TRUE(channel->WaitForAnswers(before + 1, INFINITE));
    EXPECT_EQ(channel->Answers().back().threadId, channel->ThreadId());
    EXPECT_EQ(Value(call.response, L"/hart:FDT/hart:DataExchangeResponse/@commandNumber"), c.commandAnswered);
    EXPECT_EQ(Value(call.response, L"//hart:DataExchangeResponse/@communicationReference"), reference);
    EXPECT_EQ(Value(call.response, L"//hart:DataExchangeResponse/fdt:CommunicationData/@byteArray"), c.byteArray);
    EXPECT_EQ(Value(call.response, L"//hart:Status/@deviceStatus"), std::to_wstring(c.reply.deviceStatus));
    EXPECT_EQ(Value(call.response, (std::wstring(L"//hart:Status/hart:") + c.statusElement + L"/@value").c_str()), c.status);

    // What the responder was given: the command, the bytes and the connection's address.
    const frame::HartRequest asked = responder->Asked().back();
    EXPECT_EQ(std::to_wstring(asked.commandNumber), c.command);
    // Request bytes are read in either letter case but written back in upper case, so 0a0B returns
    // as 0A0B. An empty text stays empty.
    EXPECT_EQ(frame::HartDocuments::ByteArrayText(asked.requestBytes), c.bytes == L"0a0B" ? L"0A0B" : c.bytes);
    EXPECT_EQ(asked.communicationReference, reference);
    // Address and tag are those of the default connect document in ConnectCall. The transaction
    // itself names only the reference, so the channel must have filled them in from the
    // connection.
    EXPECT_EQ(asked.shortAddress, 3);
    EXPECT_EQ(asked.tag, L"PT-101");
  }
}

// The requests are made at tick 1000. Id(1) is due at 1500, Id(2) and Id(3) at 1200, and Id(4)
// never.
TEST_F(HartChannelTest, AnswersLaterOnThePlatformClockInDueOrder) {
  // Time stands still under this clock until Advance is called, which makes exact ticks such as
  // 1199 and 1200 testable.
  platform::VirtualClock::Scope clock(1000);
  Open();
  const std::wstring reference = Connect();
  responder->QueueDecision(HartRequestKind::Transaction, HartDecision::Accept().After(500));
  responder->QueueDecision(HartRequestKind::Transaction, HartDecision::Accept().After(200));
  responder->QueueDecision(HartRequestKind::Transaction, HartDecision::Accept().After(200));
  responder->QueueDecision(HartRequestKind::Transaction, HartDecision::Accept().NeverAnswered());
  for (int i = 1; i <= 4; ++i) ASSERT_EQ(TransactionCall(Id(i), ExchangeDocument(L"1", reference)), VARIANT_TRUE);
  // The request that is never answered counts as pending like the others.
  EXPECT_EQ(channel->PendingAnswers(), 4u);

  // Tick 1199 is one short of the first due time. The sink still has just the connect answer, so
  // waiting for a second call must run out.
  ASSERT_TRUE(platform::VirtualClock::Advance(199));
  EXPECT_FALSE(sink->WaitFor(2, 50));
  // Tick 1200 brings two answers together, which makes three calls with the connect answer.
  ASSERT_TRUE(platform::VirtualClock::Advance(1));
  ASSERT_TRUE(sink->WaitFor(3));
  // Tick 1499, again one short, now of the answer to Id(1).
  ASSERT_TRUE(platform::VirtualClock::Advance(299));
  EXPECT_FALSE(sink->WaitFor(4, 50));
  ASSERT_TRUE(platform::VirtualClock::Advance(1));
  ASSERT_TRUE(sink->WaitFor(4));
  // Far beyond any due time, to show that the fourth request stays unanswered.
  ASSERT_TRUE(platform::VirtualClock::Advance(100000));
  EXPECT_FALSE(sink->WaitFor(5, 50));

  const std::vector<harttest::SinkCall> calls = sink->Calls();
  ASSERT_EQ(calls.size(), 4u);
  // Equal due times keep the order of the requests.
  EXPECT_EQ(calls[1].invokeId, Id(2));
  EXPECT_EQ(calls[2].invokeId, Id(3));
  EXPECT_EQ(calls[3].invokeId, Id(1));
  const std::vector<frame::HartRequestRecord> sent = channel->Requests(HartRequestKind::Transaction);
  ASSERT_EQ(sent.size(), 4u);
  // calls[0] is the connect answer, while `sent` holds transactions only. So calls[1] belongs with
  // sent[1], the request of Id(2), and calls[3] with sent[0], the request of Id(1), due at 1000 +
  // 500.
  EXPECT_EQ(calls[1].tick, sent[1].tick + 200);
  EXPECT_EQ(calls[3].tick, sent[0].tick + 500);
  EXPECT_EQ(channel->PendingAnswers(), 1u);  // the one that is never answered
}

// An answer given inside the call reaches the sink before the DTM has learned that its request was
// accepted. No waits are needed in this test, since each answer has arrived and been filed by the
// time the call returns.
TEST_F(HartChannelTest, AnswerFromInsideTheRequestCall) {
  Open();
  responder->SetDecision(HartRequestKind::Connect, HartDecision::Accept().InCall());
  ASSERT_EQ(ConnectCall(Id(1)), VARIANT_TRUE);
  // Delivered before the call returned, on the caller's thread, and the connection is open.
  ASSERT_EQ(sink->Count(), 1u);
  EXPECT_EQ(sink->Calls()[0].threadId, GetCurrentThreadId());
  EXPECT_EQ(channel->Answers()[0].threadId, GetCurrentThreadId());
  ASSERT_EQ(channel->OpenConnections().size(), 1u);
  const std::wstring reference = channel->OpenConnections().front();

  size_t seenInsideCall = 0;
  // The callback calls back into the channel while TransactionRequest is still on the stack, so
  // the channel has to allow that reentry.
  sink->onCall = [&](const harttest::SinkCall&) { seenInsideCall = channel->Requests(HartRequestKind::Transaction).size(); };
  // This decision is tied to command number 13, the command sent in the next request.
  responder->SetCommandDecision(13, HartDecision::Reply(HartReply{std::nullopt, {0x55}, 0, HartStatusKind::CommandResponse, 0}).InCall());
  ASSERT_EQ(TransactionCall(Id(2), ExchangeDocument(L"13", reference)), VARIANT_TRUE);
  ASSERT_EQ(sink->Count(), 2u);
  const harttest::SinkCall call = sink->Calls()[1];
  EXPECT_EQ(call.invokeId, Id(2));
  EXPECT_EQ(call.threadId, GetCurrentThreadId());
  EXPECT_EQ(Value(call.response, L"//fdt:CommunicationData/@byteArray"), L"55");
  // The request was on record before its answer went out.
  EXPECT_EQ(seenInsideCall, 1u);
  // Index 0 is the connect answer, which was also given in its call; index 1 is the transaction's.
  ASSERT_EQ(channel->Answers().size(), 2u);
  EXPECT_TRUE(channel->Answers()[1].inCall);
  EXPECT_EQ(channel->PendingAnswers(), 0u);
}

// --- refusals and failures ----------------------------------------------------------------------

TEST_F(HartChannelTest, RefusedOrFailedRequestLeavesNothingPending) {
  Open();
  const std::wstring reference = Connect();
  // `hr` is what the call returns. A refusal is a successful call with VARIANT_FALSE, a failure
  // returns its own error code, and both leave VARIANT_FALSE behind.
  struct Case {
    const char* name;
    HartDecision decision;
    HRESULT hr;
  };
  // The third row shows that a refusal wins over InCall: no answer goes out, not even from inside
  // the call.
  const Case cases[] = {
      {"refused", HartDecision::Refused(), S_OK},
      {"failed", HartDecision::Failed(E_OUTOFMEMORY), E_OUTOFMEMORY},
      {"refused, though scripted to answer in the call", HartDecision::Refused().InCall(), S_OK},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    responder->QueueDecision(HartRequestKind::Transaction, c.decision);
    EXPECT_EQ(TransactionCall(Id(++n), ExchangeDocument(L"1", reference), c.hr), VARIANT_FALSE);
    EXPECT_EQ(channel->PendingAnswers(), 0u);
    const frame::HartRequestRecord record = channel->Requests().back();
    EXPECT_EQ(record.hr, c.hr);
    EXPECT_EQ(record.result, VARIANT_FALSE);
    // A failed call also leaves a reason in the record, not just a refused one.
    EXPECT_FALSE(record.refusal.empty());
  }
  // With nothing pending there is no event to wait for, so an answer known to arrive marks the
  // point up to which the sink has been served.
  Flush(reference);
  EXPECT_EQ(sink->Count(), 2u);  // the connect answer and the flush

  // A refused connect opens nothing.
  responder->QueueDecision(HartRequestKind::Connect, HartDecision::Refused());
  EXPECT_EQ(ConnectCall(Id(50)), VARIANT_FALSE);
  // The one still open is the connection made at the start of the test.
  EXPECT_EQ(channel->OpenConnections().size(), 1u);
}

// These requests are turned down by the channel itself, before the responder is asked. The record
// shows it by having a reason but no decision.
TEST_F(HartChannelTest, ChannelRefusesWhatACommunicationChannelCannotTake) {
  Open();
  const std::wstring reference = Connect();
  struct Case {
    const char* name;
    HartRequestKind kind;
    std::wstring invokeId;
    std::wstring document;
    // Applies to the rows that leave it out. Only the first row names another protocol, which
    // differs from HART's id in a single digit.
    std::wstring protocol = FdtHartProtocolId;
  };
  const std::wstring lowerProtocol = L"036d1498-387b-11d4-86e1-00e0987270b9";
  // Each row breaks one rule and is otherwise usable. For instance 256 is the first command number
  // that no longer fits a byte, and 012 is a byte and a half.
  const Case cases[] = {
      {"another protocol", HartRequestKind::Connect, Id(1), ConnectDocument(L"T", L"1"),
       L"036D1499-387B-11D4-86E1-00E0987270B9"},
      {"no invoke id", HartRequestKind::Transaction, L"", ExchangeDocument(L"1", reference)},
      {"not XML", HartRequestKind::Transaction, Id(2), L"<FDT><DataExchangeRequest"},
      {"another request", HartRequestKind::Transaction, Id(3), DisconnectDocument(reference)},
      {"not an FDT document", HartRequestKind::Transaction, Id(4), L"<Other commandNumber='1'/>"},
      {"command number out of range (schema)", HartRequestKind::Transaction, Id(5), ExchangeDocument(L"256", reference)},
      {"command number not a number", HartRequestKind::Transaction, Id(6), ExchangeDocument(L"x", reference)},
      {"no communication reference", HartRequestKind::Transaction, Id(7), ExchangeDocument(L"1", L"")},
      {"unknown communication reference", HartRequestKind::Transaction, Id(8),
       ExchangeDocument(L"1", L"00000000-0000-0000-0000-000000000000")},
      {"odd byte array", HartRequestKind::Transaction, Id(9), ExchangeDocument(L"1", reference, L"012")},
      {"byte array not hexadecimal", HartRequestKind::Transaction, Id(10), ExchangeDocument(L"1", reference, L"01G2")},
      {"an element the schema does not know", HartRequestKind::Transaction, Id(14),
       L"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml'><DataExchangeRequest commandNumber='1' "
       L"communicationReference='" + reference + L"'><Unknown/></DataExchangeRequest></FDT>"},
      {"short address out of range", HartRequestKind::Connect, Id(11), ConnectDocument(L"T", L"300")},
      {"short address empty", HartRequestKind::Connect, Id(12), ConnectDocument(L"T", L"")},
      {"unknown connection to disconnect", HartRequestKind::Disconnect, Id(13),
       DisconnectDocument(L"11111111-2222-3333-4444-555555555555")},
  };
  // This is 1, for the connect above. The same number after the loop proves that none of the rows
  // reached the responder.
  const size_t asked = responder->Asked().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as VARIANT_TRUE, and hr as an error, so the expected values below can only come from
    // the channel writing them.
    VARIANT_BOOL accepted = VARIANT_TRUE;
    const _bstr_t invokeId(c.invokeId.c_str());
    const _bstr_t document(c.document.c_str());
    HRESULT hr = E_UNEXPECTED;
    switch (c.kind) {
      case HartRequestKind::Connect:
        hr = channel->ConnectRequest(sink, invokeId, _bstr_t(c.protocol.c_str()), document, &accepted);
        break;
      case HartRequestKind::Disconnect:
        hr = channel->DisconnectRequest(invokeId, document, &accepted);
        break;
      default:
        hr = channel->TransactionRequest(invokeId, document, &accepted);
        break;
    }
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(accepted, VARIANT_FALSE);
    const frame::HartRequestRecord record = channel->Requests().back();
    // The kind is that of the method called, even when the document cannot be read or holds a
    // different request.
    EXPECT_EQ(record.request.kind, c.kind);
    EXPECT_FALSE(record.refusal.empty());
    EXPECT_FALSE(record.decision.has_value());
  }
  EXPECT_EQ(responder->Asked().size(), asked);
  // Neither the refused connects nor the refused disconnect changed the connection made at the
  // start.
  EXPECT_EQ(channel->OpenConnections().size(), 1u);

  // The protocol id compares without regard to case; a null sink is refused.
  VARIANT_BOOL accepted = VARIANT_FALSE;
  EXPECT_EQ(channel->ConnectRequest(sink, _bstr_t(Id(20).c_str()), _bstr_t(lowerProtocol.c_str()),
                                    _bstr_t(ConnectDocument(L"T", L"1").c_str()), &accepted),
            S_OK);
  EXPECT_EQ(accepted, VARIANT_TRUE);
  // `accepted` still holds VARIANT_TRUE from the call before, so the VARIANT_FALSE expected below
  // must be written by this one.
  EXPECT_EQ(channel->ConnectRequest(nullptr, _bstr_t(Id(21).c_str()), _bstr_t(FdtHartProtocolId),
                                    _bstr_t(ConnectDocument(L"T", L"1").c_str()), &accepted),
            S_OK);
  EXPECT_EQ(accepted, VARIANT_FALSE);
  // With no place for the result the call cannot refuse in the usual way, so the error code
  // carries it.
  EXPECT_EQ(channel->TransactionRequest(_bstr_t(Id(22).c_str()), _bstr_t(ExchangeDocument(L"1", reference).c_str()), nullptr),
            E_POINTER);
}

TEST_F(HartChannelTest, AnInvokeIdIsTakenOnceWhileItsAnswerIsPending) {
  Open();
  const std::wstring reference = Connect();
  // Keeps Id(1) pending for the rest of the test, whatever the clock does.
  responder->QueueDecision(HartRequestKind::Transaction, HartDecision::Accept().NeverAnswered());
  ASSERT_EQ(TransactionCall(Id(1), ExchangeDocument(L"1", reference)), VARIANT_TRUE);
  std::wstring lower = Id(1);
  // Id(1) becomes 6f1c0a3e-77b2-4d5e-9a10-000000000001. It is refused as the same id, so pending
  // ids are compared without regard to case.
  for (wchar_t& ch : lower) ch = static_cast<wchar_t>(std::towlower(ch));
  EXPECT_EQ(TransactionCall(lower, ExchangeDocument(L"1", reference)), VARIANT_FALSE);
  // Another id goes through on the same connection, so the refusal above was due to the id and not
  // to the transaction still pending.
  EXPECT_EQ(TransactionCall(Id(2), ExchangeDocument(L"1", reference)), VARIANT_TRUE);
}

TEST_F(HartChannelTest, TransactionsWaitForTheConnectAnswerAndStopAtADisconnect) {
  platform::VirtualClock::Scope clock;
  Open();
  responder->QueueDecision(HartRequestKind::Connect, HartDecision::Accept().After(100));
  ASSERT_EQ(ConnectCall(Id(1)), VARIANT_TRUE);
  // The DTM has no reference yet, as that comes with the connect answer. The test takes it from
  // what the responder was asked.
  const std::wstring reference = responder->Asked().back().communicationReference;
  EXPECT_TRUE(channel->OpenConnections().empty());
  // The reference exists, but the connection opens with the connect answer, so a transaction
  // before that is refused.
  EXPECT_EQ(TransactionCall(Id(2), ExchangeDocument(L"1", reference)), VARIANT_FALSE);
  ASSERT_TRUE(platform::VirtualClock::Advance(100));
  ASSERT_TRUE(sink->WaitFor(1));
  EXPECT_EQ(TransactionCall(Id(3), ExchangeDocument(L"1", reference)), VARIANT_TRUE);

  responder->QueueDecision(HartRequestKind::Disconnect, HartDecision::Accept().After(100));
  ASSERT_EQ(DisconnectCall(Id(4), reference), VARIANT_TRUE);
  // The disconnect has been accepted but not answered. From that moment new transactions are
  // refused, although the connection has not been closed yet.
  EXPECT_EQ(TransactionCall(Id(5), ExchangeDocument(L"1", reference)), VARIANT_FALSE);
  EXPECT_EQ(channel->Requests().back().refusal, L"The connection is being disconnected.");
  ASSERT_TRUE(platform::VirtualClock::Advance(100));
  // The three calls are the answers to Id(1), Id(3) and Id(4). The refused Id(2) and Id(5) add
  // none.
  ASSERT_TRUE(sink->WaitFor(3));
  const harttest::SinkCall call = sink->Calls().back();
  EXPECT_EQ(call.method, L"OnDisconnectResponse");
  EXPECT_EQ(call.invokeId, Id(4));
  EXPECT_EQ(Value(call.response, L"/hart:FDT/hart:DisconnectResponse/@communicationReference"), reference);
  EXPECT_TRUE(channel->OpenConnections().empty());
  EXPECT_EQ(TransactionCall(Id(6), ExchangeDocument(L"1", reference)), VARIANT_FALSE);
}

// --- communication errors ---------------------------------------------------------------------------

TEST_F(HartChannelTest, CommunicationErrorAnswers) {
  Open();
  // A connect answered with an error leaves no connection.
  responder->QueueDecision(HartRequestKind::Connect, HartDecision::Error(FdtCommunicationError_noConnection));
  // The request is accepted although it will fail: a communication error travels as an answer to
  // the sink and not as the result of the call.
  ASSERT_EQ(ConnectCall(Id(1), ConnectDocument(L"PT-7", L"7")), VARIANT_TRUE);
  ASSERT_TRUE(sink->WaitFor(1));
  harttest::SinkCall call = sink->Calls()[0];
  EXPECT_EQ(call.invokeId, Id(1));
  EXPECT_EQ(Value(call.response, L"/hart:FDT/fdt:CommunicationError/@communicationError"), L"noConnection");
  EXPECT_EQ(Value(call.response, L"//fdt:CommunicationError/@tag"), L"PT-7");
  // No error code was scripted, so the attribute is left out and not written as an empty text.
  EXPECT_EQ(Value(call.response, L"//fdt:CommunicationError/@errorCode"), L"<none>");
  EXPECT_EQ(Value(call.response, L"//hart:ConnectResponse"), L"<none>");
  EXPECT_TRUE(channel->OpenConnections().empty());
  // The responder was given a reference for this connect, but it never became a live one, and a
  // transaction that uses it is refused.
  const std::wstring refused = responder->Asked().back().communicationReference;
  EXPECT_EQ(TransactionCall(Id(2), ExchangeDocument(L"1", refused)), VARIANT_FALSE);

  const std::wstring reference = Connect();
  responder->QueueDecision(HartRequestKind::Transaction, HartDecision::Error(FdtCommunicationError_busy, L"32", L"Device is busy"));
  ASSERT_EQ(TransactionCall(Id(3), ExchangeDocument(L"48", reference)), VARIANT_TRUE);
  // Three calls: the failed connect, the good connect and the busy answer. The refused Id(2)
  // brought none.
  ASSERT_TRUE(sink->WaitFor(3));
  call = sink->Calls()[2];
  EXPECT_EQ(call.invokeId, Id(3));
  EXPECT_EQ(Value(call.response, L"//fdt:CommunicationError/@communicationError"), L"busy");
  EXPECT_EQ(Value(call.response, L"//fdt:CommunicationError/@errorCode"), L"32");
  EXPECT_EQ(Value(call.response, L"//fdt:CommunicationError/@descriptor"), L"Device is busy");

  // A disconnect answered with an error keeps the connection.
  responder->QueueDecision(HartRequestKind::Disconnect, HartDecision::Error(FdtCommunicationError_timeout));
  ASSERT_EQ(DisconnectCall(Id(4), reference), VARIANT_TRUE);
  ASSERT_TRUE(sink->WaitFor(4));
  EXPECT_EQ(Value(sink->Calls()[3].response, L"//fdt:CommunicationError/@communicationError"), L"timeout");
  EXPECT_EQ(channel->OpenConnections(), std::vector<std::wstring>{reference});
  // A new transaction is accepted again, so the failed disconnect has also lifted the refusal that
  // holds while a disconnect is pending.
  EXPECT_EQ(TransactionCall(Id(5), ExchangeDocument(L"1", reference)), VARIANT_TRUE);
}

TEST_F(HartChannelTest, ScriptedDocumentReplacesTheAnswer) {
  Open();
  const std::wstring odd = L"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml'><ConnectResponse communicationReference='"
                           L"00000000-0000-0000-0000-000000000000'/></FDT>";
  // The scripted text goes to the sink character for character. The channel does not put its own
  // reference or tag into it.
  responder->QueueDecision(HartRequestKind::Connect, HartDecision::WithDocument(odd));
  ASSERT_EQ(ConnectCall(Id(1)), VARIANT_TRUE);
  ASSERT_TRUE(sink->WaitFor(1));
  EXPECT_EQ(sink->Calls()[0].response, odd);
}

// --- aborts -------------------------------------------------------------------------------------------

TEST_F(HartChannelTest, AbortByTheDtmWhileATransactionIsPendingDropsItsAnswer) {
  // The field points to the function that builds the document, since the reference is known only
  // after the connect inside the loop.
  struct Case {
    const char* name;
    std::wstring (*document)(const std::wstring&);
  };
  const Case cases[] = {{"abort document", &harttest::AbortDocument}, {"plain abort document", &harttest::PlainAbortDocument}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::VirtualClock::Scope clock;
    Open();
    const std::wstring reference = Connect();
    responder->QueueDecision(HartRequestKind::Transaction, HartDecision::Accept().After(500));
    ASSERT_EQ(TransactionCall(Id(1), ExchangeDocument(L"1", reference)), VARIANT_TRUE);
    EXPECT_EQ(channel->PendingAnswers(), 1u);
    // The clock has not moved since the request, so its answer, due after 500, is certain to be
    // still pending.
    EXPECT_EQ(channel->Abort(_bstr_t(c.document(reference).c_str())), S_OK);
    EXPECT_EQ(channel->PendingAnswers(), 0u);
    EXPECT_TRUE(channel->OpenConnections().empty());
    const frame::HartRequestRecord record = channel->Requests().back();
    EXPECT_EQ(record.request.kind, HartRequestKind::Abort);
    EXPECT_EQ(record.request.communicationReference, reference);
    // Abort has no result parameter, so the record's VARIANT_TRUE is the channel's own mark that
    // it was carried out.
    EXPECT_EQ(record.result, VARIANT_TRUE);

    // Twice the scripted delay, so the dropped answer would have come by now.
    ASSERT_TRUE(platform::VirtualClock::Advance(1000));
    EXPECT_FALSE(sink->WaitFor(2, 50));  // neither the answer nor an OnAbort
    // The single reference waited for below is the fixture's own `sink` pointer.
    EXPECT_EQ(TransactionCall(Id(2), ExchangeDocument(L"1", reference)), VARIANT_FALSE);
    // The sink is let go with the connection.
    EXPECT_TRUE(sink->WaitForReferences(1));
  }
}

TEST_F(HartChannelTest, ChannelAbortWhileATransactionIsPendingReachesTheSinkWithTheLiveReference) {
  platform::VirtualClock::Scope clock;
  Open();
  const std::wstring reference = Connect();
  responder->QueueDecision(HartRequestKind::Transaction, HartDecision::Accept().After(500));
  ASSERT_EQ(TransactionCall(Id(1), ExchangeDocument(L"1", reference)), VARIANT_TRUE);
  // Unlike an abort by the DTM, this one is started on the channel's side and is reported to the
  // sink.
  ASSERT_TRUE(channel->AbortConnection(reference));
  // The first call has already removed the connection, so there is nothing left to abort under
  // that reference.
  EXPECT_FALSE(channel->AbortConnection(reference));
  ASSERT_TRUE(sink->WaitFor(2));
  const harttest::SinkCall call = sink->Calls()[1];
  EXPECT_EQ(call.method, L"OnAbort");
  EXPECT_EQ(call.reference, reference);
  ASSERT_TRUE(channel->WaitForAnswers(2, INFINITE));
  // The abort was asked for on the test's thread but sent from the channel's, like an ordinary
  // answer.
  EXPECT_EQ(channel->Answers().back().threadId, channel->ThreadId());
  ASSERT_TRUE(platform::VirtualClock::Advance(1000));
  // The two calls so far are the connect answer and OnAbort. The transaction's own answer, due
  // after 500, was dropped with the connection.
  EXPECT_FALSE(sink->WaitFor(3, 50));
  EXPECT_EQ(channel->Answers().back().kind, HartAnswerKind::Abort);

  // The responder can answer a request with the channel's abort as well.
  const std::wstring second = Connect();
  // The request is accepted normally, and at its due time the sink gets OnAbort in place of a
  // transaction answer.
  responder->QueueDecision(HartRequestKind::Transaction, HartDecision::Aborted().After(50));
  ASSERT_EQ(TransactionCall(Id(2), ExchangeDocument(L"1", second)), VARIANT_TRUE);
  ASSERT_TRUE(platform::VirtualClock::Advance(50));
  // Calls so far: connect, abort, connect, abort.
  ASSERT_TRUE(sink->WaitFor(4));
  EXPECT_EQ(sink->Calls()[3].method, L"OnAbort");
  EXPECT_EQ(sink->Calls()[3].reference, second);
  EXPECT_TRUE(channel->OpenConnections().empty());
}

// --- answers a communication DTM gets wrong ---------------------------------------------------------

TEST_F(HartChannelTest, AnAnswerCanComeInAnotherLetterCaseTwiceOrAfterItsConnectionClosed) {
  // `invokeIds` lists the transaction answers in the order expected; an empty list means that none
  // may arrive. `stale` is the mark expected on each of their records.
  struct Case {
    const char* name;
    HartDecision decision;
    bool abortFirst;                        // the DTM aborts the connection before the answer is due
    std::vector<std::wstring> invokeIds;    // what the sink receives after the connect answer
    bool stale;
  };
  const std::wstring lower = L"6f1c0a3e-77b2-4d5e-9a10-000000000001";
  // The last two rows differ in Stale() alone. Both answers are due after 100 and the connection
  // is aborted first: the stale one is still sent, the ordinary one is dropped.
  const Case cases[] = {
      {"invoke id in another letter case", HartDecision::Accept().InvokeIdInOtherCase(), false, {lower}, false},
      {"the same answer twice", HartDecision::Accept().Twice(), false, {Id(1), Id(1)}, false},
      {"a stale answer after an abort", HartDecision::Accept().After(100).Stale(), true, {Id(1)}, true},
      {"an answer dropped by the abort", HartDecision::Accept().After(100), true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::VirtualClock::Scope clock;
    Open();
    const std::wstring reference = Connect();
    responder->QueueDecision(HartRequestKind::Transaction, c.decision);
    ASSERT_EQ(TransactionCall(Id(1), ExchangeDocument(L"1", reference)), VARIANT_TRUE);
    // Done before the clock moves, so the delayed answer is still pending at the abort.
    if (c.abortFirst) {
      EXPECT_EQ(channel->Abort(_bstr_t(harttest::AbortDocument(reference).c_str())), S_OK);
    }
    ASSERT_TRUE(platform::VirtualClock::Advance(100));
    // The sink lives in this thread's apartment: its calls arrive while it waits and serves them.
    ASSERT_TRUE(sink->WaitFor(1 + c.invokeIds.size()));
    // Waits for one call more than expected. For the answer sent twice, three calls must arrive
    // and a fourth must not.
    EXPECT_FALSE(sink->WaitFor(2 + c.invokeIds.size(), 50));
    ASSERT_TRUE(channel->WaitForAnswers(1 + c.invokeIds.size(), INFINITE));
    const std::vector<harttest::SinkCall> calls = sink->Calls();
    ASSERT_EQ(calls.size(), 1 + c.invokeIds.size());
    const std::vector<frame::HartAnswerRecord> answers = channel->Answers();
    for (size_t i = 0; i < c.invokeIds.size(); ++i) {
      EXPECT_EQ(calls[1 + i].method, L"OnTransactionResponse");
      EXPECT_EQ(calls[1 + i].invokeId, c.invokeIds[i]);
      EXPECT_EQ(Value(calls[1 + i].response, L"//hart:DataExchangeResponse/@communicationReference"), reference);
      // Sink calls and answer records are both shifted by one, because the connect answer comes
      // first in each.
      EXPECT_EQ(answers[1 + i].stale, c.stale);
    }
    EXPECT_EQ(channel->PendingAnswers(), 0u);
  }
}

TEST_F(HartChannelTest, TheConnectAnswerCanCarryMalformedParentInformation) {
  Open();
  // The text breaks off with both elements still open, so a DTM that parses it gets an error.
  const std::wstring malformed = L"<FDT xmlns='x-schema:FDTConnectResponseSchema.xml'><ParentVersion>";
  responder->QueueDecision(HartRequestKind::Connect, HartDecision::Accept().WithParentInformation(malformed));
  ASSERT_EQ(ConnectCall(Id(1)), VARIANT_TRUE);
  ASSERT_TRUE(sink->WaitFor(1));
  // The default settings lead to the newer form of the answer, the one with parent information.
  // Without it the malformed text would not be delivered.
  EXPECT_EQ(sink->Calls()[0].method, L"OnConnectResponse2");
  EXPECT_EQ(sink->Calls()[0].parentInformation, malformed);
  EXPECT_EQ(channel->OpenConnections().size(), 1u) << "the connection itself is made";
}

TEST_F(HartChannelTest, AnAbortCanFailAndAnOnAbortCanNameAReferenceThatIsNotTheLiveOne) {
  platform::VirtualClock::Scope clock;
  Open();
  const std::wstring reference = Connect();
  // Abort is scripted like any other request, so the responder can make the call itself fail.
  responder->QueueDecision(HartRequestKind::Abort, HartDecision::Failed(E_FAIL));
  EXPECT_EQ(channel->Abort(_bstr_t(harttest::AbortDocument(reference).c_str())), E_FAIL);
  EXPECT_EQ(channel->OpenConnections(), std::vector<std::wstring>{reference}) << "a failed abort closes nothing";
  EXPECT_EQ(channel->Requests(HartRequestKind::Abort).back().hr, E_FAIL);

  const std::wstring other = L"0B0B0B0B-1111-2222-3333-444444444444";
  // The first reference picks the connection whose sink is called; the second is the one written
  // into the OnAbort.
  ASSERT_TRUE(channel->SendAbort(reference, other));
  EXPECT_FALSE(channel->SendAbort(other, reference)) << "no connection has that reference";
  ASSERT_TRUE(sink->WaitFor(2));
  EXPECT_EQ(sink->Calls()[1].method, L"OnAbort");
  EXPECT_EQ(sink->Calls()[1].reference, other);
  // SendAbort only sends the message. The connection stays open and usable, whereas
  // AbortConnection closes it.
  EXPECT_EQ(channel->OpenConnections(), std::vector<std::wstring>{reference});
  EXPECT_EQ(TransactionCall(Id(2), ExchangeDocument(L"1", reference)), VARIANT_TRUE);
}

// A disconnect settles what is still open first: both transactions are answered with the
// communication error "abort", in the order of their requests, and then the disconnect itself is
// answered.
TEST_F(HartChannelTest, PendingTransactionsAreAnsweredBeforeTheDisconnectAnswer) {
  platform::VirtualClock::Scope clock;
  Open();
  const std::wstring reference = Connect();
  responder->QueueDecision(HartRequestKind::Transaction, HartDecision::Accept().After(500));
  responder->QueueDecision(HartRequestKind::Transaction, HartDecision::Accept().NeverAnswered());
  ASSERT_EQ(TransactionCall(Id(1), ExchangeDocument(L"1", reference)), VARIANT_TRUE);
  ASSERT_EQ(TransactionCall(Id(2), ExchangeDocument(L"2", reference)), VARIANT_TRUE);
  ASSERT_EQ(DisconnectCall(Id(3), reference), VARIANT_TRUE);
  // The clock has not moved, so neither transaction could have been answered in the regular way.
  // The four calls are the connect, two aborted transactions and the disconnect.
  ASSERT_TRUE(sink->WaitFor(4));
  const std::vector<harttest::SinkCall> calls = sink->Calls();
  ASSERT_EQ(calls.size(), 4u);
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(calls[i].method, L"OnTransactionResponse");
    EXPECT_EQ(Value(calls[i].response, L"/hart:FDT/fdt:CommunicationError/@communicationError"), L"abort");
  }
  EXPECT_EQ((std::vector<std::wstring>{calls[1].invokeId, calls[2].invokeId}), (std::vector<std::wstring>{Id(1), Id(2)}));
  EXPECT_EQ(calls[3].method, L"OnDisconnectResponse");
  EXPECT_EQ(calls[3].invokeId, Id(3));
  ASSERT_TRUE(channel->WaitForAnswers(4, INFINITE));
  const std::vector<frame::HartAnswerRecord> answers = channel->Answers();
  // The flag marks answers sent because of the disconnect. The disconnect's own answer does not
  // carry it.
  EXPECT_TRUE(answers[1].atDisconnect);
  EXPECT_TRUE(answers[2].atDisconnect);
  EXPECT_FALSE(answers[3].atDisconnect);
  EXPECT_EQ(channel->PendingAnswers(), 0u);
  // Past the 500 scripted for Id(1), whose regular answer must have been withdrawn when the error
  // was sent.
  ASSERT_TRUE(platform::VirtualClock::Advance(1000));
  EXPECT_FALSE(sink->WaitFor(5, 50)) << "the transaction's own answer does not follow";
}

// --- the other calls ----------------------------------------------------------------------------------

TEST_F(HartChannelTest, SupportedProtocolsAndSequences) {
  Open();
  BSTR protocols = nullptr;
  ASSERT_EQ(channel->GetSupportedProtocols(&protocols), S_OK);
  const std::wstring text = platform::BstrToWString(protocols);
  // The caller owns the returned BSTR and frees it once the text is copied.
  SysFreeString(protocols);
  EXPECT_EQ(Value(text, L"/proto:FDT/fdt:BusCategories/fdt:BusCategory/@busCategory"), FdtHartProtocolId);
  EXPECT_EQ(channel->GetSupportedProtocols(nullptr), E_POINTER);
  // A channel that fails the call, or names other protocols.
  responder->QueueDecision(HartRequestKind::SupportedProtocols, HartDecision::Failed(E_UNEXPECTED));
  // The old value points to freed memory. Cleared, it also shows that a failing call hands out no
  // string.
  protocols = nullptr;
  EXPECT_EQ(channel->GetSupportedProtocols(&protocols), E_UNEXPECTED);
  EXPECT_EQ(protocols, nullptr);
  const std::wstring profibus =
      L"<FDT xmlns='x-schema:DTMProtocolsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories>"
      L"<fdt:BusCategory busCategory='036D1499-387B-11D4-86E1-00E0987270B9'/></fdt:BusCategories></FDT>";
  responder->QueueDecision(HartRequestKind::SupportedProtocols, HartDecision::WithDocument(profibus));
  ASSERT_EQ(channel->GetSupportedProtocols(&protocols), S_OK);
  EXPECT_EQ(platform::BstrToWString(protocols), profibus);
  SysFreeString(protocols);

  using Sequence = HRESULT (STDMETHODCALLTYPE IFdtCommunication::*)(FdtXmlDocument, VARIANT_BOOL*);
  const std::pair<Sequence, HartRequestKind> sequences[] = {
      {&IFdtCommunication::SequenceBegin, HartRequestKind::SequenceBegin},
      {&IFdtCommunication::SequenceStart, HartRequestKind::SequenceStart},
      {&IFdtCommunication::SequenceEnd, HartRequestKind::SequenceEnd},
  };
  // A raw interface pointer is needed because ->* is applied to it below, and the member pointers
  // belong to this interface.
  IFdtCommunication* communication = channel;
  for (const auto& [call, kind] : sequences) {
    SCOPED_TRACE(Narrow(frame::HartRequestKindName(kind)));
    VARIANT_BOOL accepted = VARIANT_TRUE;
    EXPECT_EQ((communication->*call)(_bstr_t(L"<FDT/>"), &accepted), S_OK);
    EXPECT_EQ(accepted, VARIANT_FALSE);
    EXPECT_EQ((communication->*call)(_bstr_t(L"<FDT/>"), nullptr), E_POINTER);
    // The count is 2 because the call with the null result pointer is recorded too, although it
    // returned E_POINTER.
    EXPECT_EQ(channel->RequestCount(kind), 2u);
  }
}

TEST_F(HartChannelTest, RecordCountsEveryRequestWithItsTimeAndThread) {
  // The start tick of 5000 and the advance of 40 give the 5040 expected in the first transaction's
  // record.
  platform::VirtualClock::Scope clock(5000);
  Open();
  const std::wstring reference = Connect();
  ASSERT_TRUE(platform::VirtualClock::Advance(40));
  ASSERT_EQ(TransactionCall(Id(1), ExchangeDocument(L"1", reference)), VARIANT_TRUE);

  DWORD otherThread = 0;
  // The channel is called directly from a second thread, and the record has to name that thread.
  // The results are not checked here but read from the record afterwards.
  std::thread other([&] {
    CoInitialize(nullptr);
    otherThread = GetCurrentThreadId();
    VARIANT_BOOL accepted = VARIANT_FALSE;
    channel->TransactionRequest(_bstr_t(Id(2).c_str()), _bstr_t(ExchangeDocument(L"2", reference).c_str()), &accepted);
    // Refused for its empty invoke id, so it brings no answer but still takes a place in the
    // record.
    channel->TransactionRequest(_bstr_t(L""), _bstr_t(ExchangeDocument(L"2", reference).c_str()), &accepted);
    CoUninitialize();
  });
  // join() serves no COM calls, so answers meant for the sink in this apartment are delivered in
  // the WaitFor below. Afterwards otherThread can be read without a lock.
  other.join();
  ASSERT_TRUE(sink->WaitFor(3));

  EXPECT_EQ(channel->RequestCount(HartRequestKind::Connect), 1u);
  const std::vector<frame::HartRequestRecord> transactions = channel->Requests(HartRequestKind::Transaction);
  ASSERT_EQ(transactions.size(), 3u);  // refused ones count too
  EXPECT_EQ(transactions[0].tick, 5040u);
  EXPECT_EQ(transactions[0].threadId, GetCurrentThreadId());
  EXPECT_EQ(transactions[1].threadId, otherThread);
  EXPECT_EQ(transactions[1].request.commandNumber, 2);
  EXPECT_EQ(transactions[2].result, VARIANT_FALSE);
  // Waits until the last answer is filed. If it were filed after ClearRecords, the lists would not
  // stay empty.
  EXPECT_TRUE(channel->WaitForAnswers(3, INFINITE));

  channel->ClearRecords();
  EXPECT_TRUE(channel->Requests().empty());
  EXPECT_TRUE(channel->Answers().empty());
}

// --- the channel's end ---------------------------------------------------------------------------------

TEST_F(HartChannelTest, ReleasedChannelDropsPendingAnswersAndLetsGoOfItsSinks) {
  platform::VirtualClock::Scope clock;
  Open();
  const std::wstring reference = Connect();
  responder->QueueDecision(HartRequestKind::Transaction, HartDecision::Accept().After(100));
  ASSERT_EQ(TransactionCall(Id(1), ExchangeDocument(L"1", reference)), VARIANT_TRUE);
  // More than the fixture's own reference: the channel holds the sink as long as the connection
  // lasts.
  EXPECT_GT(sink->References(), 1u);
  // Drops the last reference while an answer is pending. The channel has to give up the answer and
  // the sink without being asked to disconnect.
  channel = nullptr;
  EXPECT_TRUE(sink->WaitForReferences(1));
  ASSERT_TRUE(platform::VirtualClock::Advance(200));
  EXPECT_FALSE(sink->WaitFor(2, 50));
}

TEST_F(HartChannelTest, SinkMayReleaseTheLastReferenceOfTheChannelInsideAnAnswer) {
  Open();
  const std::wstring reference = Connect();
  HartChannel* raw = channel;
  // Taken before the smart pointer is cleared, as the channel would otherwise end there.
  raw->AddRef();
  channel = nullptr;  // the test's only reference is now `raw`, which the sink releases
  std::mutex m;
  bool released = false;
  sink->onCall = [&](const harttest::SinkCall&) {
    std::lock_guard<std::mutex> lock(m);
    // Makes sure that the one reference is released once. A second Release would hit an object
    // that is already gone.
    if (!released) {
      released = true;
      raw->Release();
    }
  };
  // TransactionCall goes through the fixture's `channel`, which is null by now, so the request is
  // made through `raw`.
  VARIANT_BOOL accepted = VARIANT_FALSE;
  ASSERT_EQ(raw->TransactionRequest(_bstr_t(Id(1).c_str()), _bstr_t(ExchangeDocument(L"1", reference).c_str()), &accepted), S_OK);
  ASSERT_EQ(accepted, VARIANT_TRUE);
  // The second call is the transaction's answer, in which the sink releases the channel. After
  // this wait `raw` must not be used again.
  ASSERT_TRUE(sink->WaitFor(2));
  // The channel ended on its own thread after the answer; its sink reference went with it.
  EXPECT_TRUE(sink->WaitForReferences(1));
}

}  // namespace
