// The communication provider's requests against the stand-in frame's HART channel: what each
// request checks before it reaches the frame, what a refused or failed call leaves behind, the
// answers that come inside the call, the two document checks, the ownership mutex and the channel
// held for the worker thread.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/XMLUtilities.h"
#include "frame/HartDocuments.h"
#include "platform/win32/Threads.h"
#include "tests/communication/HartDocumentRig.h"
#include "tests/communication/ProviderRig.h"

namespace {

using frame::HartDecision;
using frame::HartRequestKind;
using provider::Failure;
using provider::ProviderRig;
using Provider = CCommunicationProvider;

// One operation of the provider, run on the worker.
struct Operation {
  // Printed with a failed check, and compared by the parent channel test to leave the connect out,
  // so a rename of "ConnectRequest" must be made there too.
  const char* name;
  // Takes the rig as an argument instead of capturing one, because the lists below are static and
  // shared while the tests build rigs of their own. It calls the provider directly; the tests wrap
  // it in OnWorker, which turns an exception into a Failure.
  std::function<void(ProviderRig&)> run;
};

// The order matters: the state machine test takes the first four entries as one group and entry 4,
// the protocols, as another. A new request put in the middle would move an operation into the
// wrong group without a compile error.
const std::vector<Operation>& EveryRequest() {
  static const std::vector<Operation> operations = {
      {"ConnectRequest", [](ProviderRig& rig) { rig.provider->ConnectRequest(L"C-1", FdtHartProtocolId, rig.ConnectDocument()); }},
      {"DisconnectRequest", [](ProviderRig& rig) { rig.provider->DisconnectRequest(L"D-1", rig.DisconnectDocument()); }},
      {"TransactionRequest", [](ProviderRig& rig) { rig.provider->TransactionRequest(L"T-1", rig.ExchangeDocument(0), false); }},
      {"Abort", [](ProviderRig& rig) { rig.provider->Abort(L"<FDT/>"); }},
      {"GetSupportedProtocols", [](ProviderRig& rig) { rig.provider->GetSupportedProtocols(); }},
  };
  return operations;
}

// Kept apart from the requests because these three end in DTM_E_NOT_SUPPORTED even in the states
// that allow them, so they cannot share the expectations of calls that reach the frame.
const std::vector<Operation>& SequenceOperations() {
  static const std::vector<Operation> operations = {
      {"SequenceBegin", [](ProviderRig& rig) { rig.provider->SequenceBegin(); }},
      {"SequenceStart", [](ProviderRig& rig) { rig.provider->SequenceStart(); }},
      {"SequenceEnd", [](ProviderRig& rig) { rig.provider->SequenceEnd(); }},
  };
  return operations;
}

// The first list comes by value, so the append works on a copy and the static list behind
// EveryRequest keeps its five entries.
std::vector<Operation> Joined(std::vector<Operation> first, const std::vector<Operation>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// ------------------------------------------------------------------------------------------------
// The connect

TEST(CommunicationProviderConnect, AnswerMakesTheDtmOnlineWithTheChannelsReferenceAndParentVersion) {
  struct Case {
    frame::HartFdtVersion channel;
    frame::HartParentVersion named;
    SchemaVersion expected;
  };
  const Case cases[] = {
      {frame::HartFdtVersion::Fdt12, {1, 2, 1, 0}, hartdocs::Version(0, 0, 0, 0)},  // OnConnectResponse
      {frame::HartFdtVersion::Fdt121, {1, 2, 1, 0}, hartdocs::Version(1, 2, 1, 0)},
      {frame::HartFdtVersion::Fdt121, {2, 0, 0, 7}, hartdocs::Version(2, 0, 0, 7)},
  };
  for (const Case& c : cases) {
    ProviderRig rig(c.channel, c.named);
    rig.Initialize();
    const std::wstring invokeId = rig.NextInvokeId();
    // An empty Failure stands for a call that threw nothing. That says only that the frame took
    // the request; the answer is fetched by the Wait that follows, under the same invoke id.
    ASSERT_EQ(Failure{}, rig.Connect(invokeId));
    const provider::Answer answer = rig.Wait(invokeId);
    EXPECT_EQ(CResponseQueue::WaitResponse, answer.result);
    EXPECT_FALSE(answer.aborted);
    ASSERT_EQ(1u, rig.channel->OpenConnections().size());
    // The channel's own list is the source of the reference. The answer's text and the rig's
    // reference are both held against it, so a reference made up on the provider's side would not
    // pass.
    const std::wstring reference = rig.channel->OpenConnections().front();
    EXPECT_NE(std::wstring::npos, answer.response.find(reference));
    EXPECT_EQ(reference, rig.Reference());
    EXPECT_EQ(DTMState::Online, rig.DtmState());
    EXPECT_EQ(Provider::Connected, rig.provider->GetCommunicationState());
    EXPECT_TRUE(rig.provider->IsConnected());
    // Compare gives 0 for equal versions. The parts are streamed one by one so that a mismatch
    // shows which of them differs.
    EXPECT_EQ(0, rig.provider->GetParentVersion().Compare(c.expected))
        << rig.provider->GetParentVersion().major << "." << rig.provider->GetParentVersion().minor << "."
        << rig.provider->GetParentVersion().release << "." << rig.provider->GetParentVersion().build;
    // An answered request has to leave the pending list, otherwise a later answer could still be
    // matched to it.
    EXPECT_EQ(0u, rig.provider->GetPendingRequestCount());
  }
}

TEST(CommunicationProviderConnect, WhileAReferenceIsPresentFailsAndChangesNothing) {
  ProviderRig rig;
  rig.BringOnline();
  const std::wstring reference = rig.Reference();
  // Uses a fresh invoke id, so the refusal can come only from the connection that exists and not
  // from a repeated id.
  EXPECT_EQ(DTM_E_CONNECTION_EXISTS, rig.Connect(rig.NextInvokeId()).code);
  EXPECT_EQ(DTMState::Online, rig.DtmState());
  EXPECT_EQ(Provider::Connected, rig.provider->GetCommunicationState());
  EXPECT_EQ(reference, rig.Reference());
  EXPECT_EQ(0u, rig.provider->GetPendingRequestCount());
  // The one connect counted is that of BringOnline. A count of 2 would mean that the second
  // attempt had reached the frame before it was refused.
  EXPECT_EQ(1u, rig.channel->RequestCount(HartRequestKind::Connect));
}

TEST(CommunicationProviderConnect, NotTakenByTheFrameRollsBackToCommunicationSet) {
  struct Case {
    HartDecision decision;
    Failure expected;
  };
  // A refusal carries no text, while a failed call puts its HRESULT into the text as a signed
  // decimal. E_FAIL is 0x80004005, which is 2147500037 unsigned; less 4294967296 that gives
  // -2147467259. E_OUTOFMEMORY, 0x8007000E, gives -2147024882 in the same way.
  const Case cases[] = {
      {HartDecision::Refused(), {DTM_E_REQUEST_DENIED, L""}},
      {HartDecision::Failed(E_FAIL), {DTM_E_COM_EXCEPTION, L"-2147467259"}},
      {HartDecision::Failed(E_OUTOFMEMORY), {DTM_E_COM_EXCEPTION, L"-2147024882"}},
  };
  for (const Case& c : cases) {
    ProviderRig rig;
    rig.Initialize();
    // The decision has to be in place before the connect is sent, since the responder is asked
    // while the request runs.
    rig.responder->SetDecision(HartRequestKind::Connect, c.decision);
    EXPECT_EQ(c.expected, rig.Connect(rig.NextInvokeId()));
    // A connect that was not taken must leave nothing of the attempt: neither the DTM state nor
    // the communication state may stay on the way to online, and no pending record may wait for an
    // answer that will not come.
    EXPECT_EQ(DTMState::CommunicationSet, rig.DtmState());
    EXPECT_EQ(Provider::NotConnected, rig.provider->GetCommunicationState());
    EXPECT_EQ(0u, rig.provider->GetPendingRequestCount());
    EXPECT_EQ(L"", rig.Reference());
  }
}

TEST(CommunicationProviderConnect, SinkReachesTheFrameAsTheDtmsEventsSink) {
  ProviderRig rig;
  rig.Initialize();
  ASSERT_EQ(Failure{}, rig.Connect(rig.NextInvokeId()));
  // The channel writes its record after the sink's call has returned, which can be later than the
  // return of Connect. Reading Answers without this wait could find the list empty.
  ASSERT_TRUE(rig.channel->WaitForAnswers(1, INFINITE));
  const frame::HartAnswerRecord answer = rig.channel->Answers().front();
  // The FDT 1.2.1 channel found the second face of the sink, and the call ran in its apartment.
  EXPECT_EQ(frame::HartAnswerKind::ConnectResponse2, answer.kind);
  EXPECT_EQ(S_OK, answer.hr);
  // The id stays 0 unless the sink has noted a thread, so a value other than 0 shows that the sink
  // was really entered.
  EXPECT_NE(0u, rig.provider->GetEventsThreadId());
}

// ------------------------------------------------------------------------------------------------
// Transactions and disconnects

TEST(CommunicationProviderTransaction, AnswerGivenInsideTheCallIsQueuedBeforeTheCallReturns) {
  ProviderRig rig;
  rig.BringOnline();
  // Set for command 1 alone, the command sent below. The two data bytes 0x12 and 0x34 come back as
  // the attribute text 1234, so the check on byteArray also proves that the queued document is
  // this reply and not another one.
  rig.responder->SetCommandDecision(1, HartDecision::Reply({.commandNumber = std::nullopt, .data = {0x12, 0x34}}).InCall());
  const std::wstring invokeId = rig.NextInvokeId();
  ASSERT_EQ(Failure{}, rig.Transact(invokeId, 1));
  // With a time-out of 0 the wait can only take what is queued already. If the provider registered
  // its request after calling the frame, the answer would come in before there was a record to
  // match it with.
  const provider::Answer answer = rig.Wait(invokeId, 0);  // must not need to wait
  ASSERT_EQ(CResponseQueue::WaitResponse, answer.result);
  EXPECT_EQ(L"1234", hartdocs::Text(CXMLUtilities::GetNodeValue(hartdocs::Parse(answer.response), L"//@byteArray")));
  // The first record is the connect answer from BringOnline, the second this transaction, so
  // back() is the one whose inCall flag counts.
  ASSERT_EQ(2u, rig.channel->Answers().size());
  EXPECT_TRUE(rig.channel->Answers().back().inCall);
}

TEST(CommunicationProviderTransaction, AnswerWithTheInvokeIdInAnotherCaseFindsItsRequest) {
  ProviderRig rig;
  rig.BringOnline();
  rig.responder->SetDecision(HartRequestKind::Transaction, HartDecision::Reply({}).InvokeIdInOtherCase());
  // Letters of both cases are mixed on purpose. The responder swaps the case of each letter and
  // leaves the digits: 6a1f becomes 6A1F and the ending aBcD becomes AbCd. A comparison that
  // respects case would leave the request pending.
  const std::wstring invokeId = L"6a1f0c2e-3b4d-4e5f-8a9b-00000000aBcD";
  ASSERT_EQ(Failure{}, rig.Transact(invokeId));
  const provider::Answer answer = rig.Wait(invokeId);
  EXPECT_EQ(CResponseQueue::WaitResponse, answer.result);
  // The channel records an answer once the sink's call has returned.
  ASSERT_TRUE(rig.channel->WaitForAnswers(2, INFINITE));
  EXPECT_EQ(L"6A1F0C2E-3B4D-4E5F-8A9B-00000000AbCd", rig.channel->Answers().back().invokeId);
  EXPECT_EQ(0u, rig.provider->GetPendingRequestCount());
}

TEST(CommunicationProviderTransaction, KeptRequestReceivesEveryAnswerAndStaysPending) {
  ProviderRig rig;
  rig.BringOnline();
  // Both answers are given inside the call, so they are queued when Transact returns and the waits
  // below need no time of their own.
  rig.responder->SetDecision(HartRequestKind::Transaction, HartDecision::Reply({}).Twice().InCall());
  const std::wstring invokeId = rig.NextInvokeId();
  // The last argument marks the request as kept. Without it the first answer would end the request
  // and the second would find no record.
  ASSERT_EQ(Failure{}, rig.Transact(invokeId, 0, true));
  EXPECT_EQ(CResponseQueue::WaitResponse, rig.Wait(invokeId, 0).result);
  EXPECT_EQ(CResponseQueue::WaitResponse, rig.Wait(invokeId, 0).result);
  // A time-out does not end a kept request.
  EXPECT_EQ(CResponseQueue::WaitTimedOut, rig.Wait(invokeId, 0).result);
  // The record outlives two answers and a time-out, so for a kept request neither of these can be
  // used as the sign that it is finished.
  EXPECT_EQ(1u, rig.provider->GetPendingRequestCount());
}

TEST(CommunicationProviderTransaction, NotTakenByTheFrameLeavesTheStateAlone) {
  const HartDecision decisions[] = {HartDecision::Refused(), HartDecision::Failed(E_FAIL)};
  for (const HartDecision& decision : decisions) {
    ProviderRig rig;
    rig.BringOnline();
    rig.responder->SetDecision(HartRequestKind::Transaction, decision);
    const Failure failure = rig.Transact(rig.NextInvokeId());
    // Takes the expected code from the decision itself: a refusal is the frame saying no, anything
    // else in this list is a call that failed with an HRESULT.
    EXPECT_EQ(decision.outcome == frame::HartOutcome::Refuse ? DTM_E_REQUEST_DENIED : DTM_E_COM_EXCEPTION, failure.code);
    // Unlike a connect or a disconnect, a transaction has no state to roll back. The connection
    // stays usable after the failure, and only the pending record has to go.
    EXPECT_EQ(DTMState::Online, rig.DtmState());
    EXPECT_EQ(Provider::Connected, rig.provider->GetCommunicationState());
    EXPECT_EQ(0u, rig.provider->GetPendingRequestCount());
  }
}

TEST(CommunicationProviderDisconnect, AnswerEndsTheConnection) {
  ProviderRig rig;
  rig.BringOnline();
  const std::wstring invokeId = rig.NextInvokeId();
  ASSERT_EQ(Failure{}, rig.Disconnect(invokeId));
  // The state and the reference are read after this wait because they change with the frame's
  // answer; the return of Disconnect alone does not prove that the connection has ended.
  EXPECT_EQ(CResponseQueue::WaitResponse, rig.Wait(invokeId).result);
  EXPECT_EQ(DTMState::CommunicationSet, rig.DtmState());
  EXPECT_EQ(Provider::NotConnected, rig.provider->GetCommunicationState());
  EXPECT_EQ(L"", rig.Reference());
  // Checks the frame's side as well, so that the provider cannot merely forget its reference while
  // the channel still has the connection open.
  EXPECT_TRUE(rig.channel->OpenConnections().empty());
}

TEST(CommunicationProviderDisconnect, NotTakenByTheFrameReturnsToOnline) {
  struct Case {
    HartDecision decision;
    Failure expected;
  };
  const Case cases[] = {
      {HartDecision::Refused(), {DTM_E_REQUEST_DENIED, L""}},
      {HartDecision::Failed(E_FAIL), {DTM_E_COM_EXCEPTION, L"-2147467259"}},
  };
  for (const Case& c : cases) {
    ProviderRig rig;
    rig.BringOnline();
    // Noted before the attempt, because the rollback must bring back the same reference and not
    // just some reference. A later transaction has to name the connection that the channel still
    // holds.
    const std::wstring reference = rig.Reference();
    rig.responder->SetDecision(HartRequestKind::Disconnect, c.decision);
    EXPECT_EQ(c.expected, rig.Disconnect(rig.NextInvokeId()));
    EXPECT_EQ(DTMState::Online, rig.DtmState());
    EXPECT_EQ(Provider::Connected, rig.provider->GetCommunicationState());
    EXPECT_EQ(reference, rig.Reference());
    EXPECT_EQ(0u, rig.provider->GetPendingRequestCount());
  }
}

// ------------------------------------------------------------------------------------------------
// The checks before the frame is called

TEST(CommunicationProviderChecks, StateMachineRefusesEachOperationOutsideItsStates) {
  struct Case {
    std::vector<Operation> operations;
    std::vector<LONG> refusedStates;
  };
  // The first group joins entries 0 to 3 of EveryRequest with the three sequence calls. Seven
  // operations in four states make 28 runs; the protocols in three states add 3, so 31 rigs are
  // built in all.
  const Case cases[] = {
      {Joined(std::vector<Operation>(EveryRequest().begin(), EveryRequest().begin() + 4), SequenceOperations()),
       {DTMState::Running, DTMState::Configured, DTMState::Destroyed, DTMState::Zombie}},
      // The protocols are also asked for before the channel is connected.
      {{EveryRequest()[4]}, {DTMState::Running, DTMState::Destroyed, DTMState::Zombie}},
  };
  for (const Case& c : cases) {
    for (const Operation& operation : c.operations) {
      for (LONG state : c.refusedStates) {
        ProviderRig rig;
        rig.Initialize();
        // The state is set directly, without a connect, so there is no reference either. The code
        // expected below therefore also fixes the order of the checks: were the reference looked
        // at first, a disconnect would fail with DTM_E_INVALID_COMMUNICATION_REFERENCE instead.
        rig.link.SetState(state, true, L"");
        // Compared with the count after the call to show that the refusal comes before the frame
        // is asked anything.
        const size_t requestsBefore = rig.channel->Requests().size();
        EXPECT_EQ(DTM_E_REJECTED_BY_STATE_MACHINE, rig.OnWorker([&] { operation.run(rig); }).code)
            << operation.name << " in " << provider::Narrow(CDTMStateMachine::GetStateName(state).wstr());
        EXPECT_EQ(state, rig.DtmState());
        EXPECT_EQ(requestsBefore, rig.channel->Requests().size()) << operation.name;
      }
    }
  }
}

TEST(CommunicationProviderChecks, SequencesAreNotSupportedInAnyStateThatAllowsThem) {
  // Running, Configured, Destroyed and Zombie are left out because there the state machine refuses
  // first, with another code. These four get past it, so the missing support is what shows.
  const LONG allowed[] = {DTMState::GoingOffline, DTMState::Online, DTMState::GoingOnline, DTMState::CommunicationSet};
  // One rig serves all twelve runs, three operations in four states, since the state is set anew
  // before each call.
  ProviderRig rig;
  rig.Initialize();
  for (const Operation& operation : SequenceOperations()) {
    for (LONG state : allowed) {
      rig.link.SetState(state, true, L"");
      EXPECT_EQ(DTM_E_NOT_SUPPORTED, rig.OnWorker([&] { operation.run(rig); }).code) << operation.name;
    }
  }
  EXPECT_TRUE(rig.channel->Requests().empty());
}

TEST(CommunicationProviderChecks, EveryOperationNeedsAnInitializedProvider) {
  const std::vector<Operation> operations = Joined(EveryRequest(), SequenceOperations());
  ProviderRig rig;
  // Nothing has been initialized yet, so the provider has no frame link to ask for a state. This
  // check must therefore come ahead of the state, reference and channel checks.
  for (const Operation& operation : operations)
    EXPECT_EQ(DTM_E_NOT_INITIALIZED, rig.OnWorker([&] { operation.run(rig); }).code) << operation.name << " before";
  rig.BringOnline();
  // Terminate comes after a full connect, so the second pass shows that a provider which once
  // worked goes back to refusing calls.
  rig.OnWorker([&] { rig.provider->Terminate(); });
  for (const Operation& operation : operations)
    EXPECT_EQ(DTM_E_NOT_INITIALIZED, rig.OnWorker([&] { operation.run(rig); }).code) << operation.name << " after";
}

// CommunicationSet lets a connect through, so the state does not explain these refusals; what is
// missing is the reference that only a successful connect brings.
TEST(CommunicationProviderChecks, DisconnectAndTransactionNeedAReference) {
  ProviderRig rig;
  rig.Initialize();
  EXPECT_EQ(DTM_E_INVALID_COMMUNICATION_REFERENCE, rig.Disconnect(rig.NextInvokeId()).code);
  EXPECT_EQ(DTM_E_INVALID_COMMUNICATION_REFERENCE, rig.Transact(rig.NextInvokeId()).code);
  EXPECT_EQ(DTMState::CommunicationSet, rig.DtmState());
  EXPECT_EQ(0u, rig.provider->GetPendingRequestCount());
}

TEST(CommunicationProviderChecks, EveryRequestNeedsTheParentChannel) {
  ProviderRig rig;
  rig.BringOnline();
  // Takes the channel away and leaves the state at Online and the reference in place. The state
  // and reference checks then pass, and the missing channel is the one reason left for a refusal.
  rig.ReleaseCommunication();
  for (const Operation& operation : EveryRequest()) {
    // A connect is refused for the reference first (below without one).
    if (std::string(operation.name) == "ConnectRequest") continue;
    EXPECT_EQ(DTM_E_INVALID_COMMUNICATION_POINTER, rig.OnWorker([&] { operation.run(rig); }).code) << operation.name;
    // Checked after each operation because they share one rig: a state moved by one of them would
    // change the code that the next one meets.
    EXPECT_EQ(DTMState::Online, rig.DtmState()) << operation.name;
  }
  EXPECT_EQ(0u, rig.provider->GetPendingRequestCount());
}

TEST(CommunicationProviderChecks, ConnectNeedsTheParentChannel) {
  ProviderRig rig;
  rig.Initialize();
  rig.ReleaseCommunication();
  EXPECT_EQ(DTM_E_INVALID_COMMUNICATION_POINTER, rig.Connect(rig.NextInvokeId()).code);
  // The failure has to leave the state as a refused connect does, so that the same DTM can try
  // again once a channel is there.
  EXPECT_EQ(DTMState::CommunicationSet, rig.DtmState());
  EXPECT_EQ(Provider::NotConnected, rig.provider->GetCommunicationState());
  EXPECT_EQ(0u, rig.provider->GetPendingRequestCount());
}

TEST(CommunicationProviderChecks, InitializeNeedsBothFacesOfTheFrameLink) {
  ProviderRig rig;
  // The status is checked first, and its failure names the argument in the text. The failure for
  // the missing access, checked next, has the code alone.
  EXPECT_EQ((Failure{DTM_E_INVALID_ARGUMENT, L"poDTMStatus == NULL"}),
            provider::FailureOf([&] { rig.provider->Initialize(nullptr, &rig.link); }));
  // A status that is not also the frame's interface access, and no access given.
  CDTMStatusImpl statusOnly;
  EXPECT_EQ((Failure{DTM_E_INVALID_ARGUMENT, L""}),
            provider::FailureOf([&] { rig.provider->Initialize(&statusOnly, nullptr); }));
  // Two failed attempts must not leave the provider half set up, since the following Initialize is
  // made on the same object.
  EXPECT_FALSE(rig.provider->IsInitialized());
  // The frame link is taken for both faces when only the status is given.
  rig.frameThread.Run([&] { rig.provider->Initialize(&rig.link, nullptr); });
  EXPECT_TRUE(rig.provider->IsInitialized());
  // A connect uses both faces of the link, so its success shows more than the IsInitialized flag
  // does.
  EXPECT_EQ(Failure{}, rig.Connect(rig.NextInvokeId()));
}

TEST(CommunicationProviderChecks, SupportedProtocolsAreTheChannelsDocument) {
  ProviderRig rig;
  rig.Initialize();
  // Configured is a state in which the other four requests are refused; the protocols must be
  // available there already.
  rig.link.SetState(DTMState::Configured, true, L"");
  _bstr_t protocols;
  // OnWorker returns the Failure, so the document itself comes out through the captured variable.
  // It is valid to read once OnWorker has returned.
  ASSERT_EQ(Failure{}, rig.OnWorker([&] { protocols = rig.provider->GetSupportedProtocols(); }));
  EXPECT_EQ(frame::HartDocuments::SupportedProtocols(), protocols.wstr());
  rig.responder->SetDecision(HartRequestKind::SupportedProtocols, HartDecision::Failed(E_ACCESSDENIED));
  // E_ACCESSDENIED is 0x80070005, which as a signed number is -2147024891. A query reports a
  // failed call in the same form as a connect.
  EXPECT_EQ((Failure{DTM_E_COM_EXCEPTION, L"-2147024891"}), rig.OnWorker([&] { rig.provider->GetSupportedProtocols(); }));
}

// ------------------------------------------------------------------------------------------------
// The two document checks

class CommunicationProviderDocuments : public hartdocs::ComTest {
 protected:
  // Left uninitialized throughout: the document checks work on the text they are given and need
  // neither a frame nor a channel.
  Provider provider;
};

TEST_F(CommunicationProviderDocuments, ExtractCommunicationReference) {
  struct Case {
    const wchar_t* document;
    // The expected return value, which is true when there is no reference. It reads the opposite
    // way to a function that reports success.
    bool none;
    const wchar_t* reference;
  };
  // An attribute that is missing or empty, a GUID of zeros and a document that breaks off all
  // count as no reference. A namespace prefix on the attribute makes no difference, but braces
  // around the zeros do, since the text is then another string.
  const Case cases[] = {
      {L"<FDT><ConnectResponse communicationReference='4F2A' /></FDT>", false, L"4F2A"},
      {L"<FDT xmlns:fftypes='x-schema:FDTDataTypesSchema.xml'><ConnectResponse fftypes:communicationReference='9C1D' /></FDT>",
       false, L"9C1D"},
      {L"<FDT><ConnectResponse /></FDT>", true, L""},
      {L"<FDT><ConnectResponse communicationReference='' /></FDT>", true, L""},
      {L"<FDT><ConnectResponse communicationReference='00000000-0000-0000-0000-000000000000' /></FDT>", true, L""},
      // The null GUID is compared exactly.
      {L"<FDT><ConnectResponse communicationReference='{00000000-0000-0000-0000-000000000000}' /></FDT>", false,
       L"{00000000-0000-0000-0000-000000000000}"},
      {L"<FDT><ConnectResponse", true, L""},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that the cases without a reference prove the output is emptied. With an
    // untouched output a caller could go on with the reference of an earlier connection.
    _bstr_t reference = L"left over";
    EXPECT_EQ(c.none, provider.ExtractCommunicationReference(c.document, reference)) << provider::Narrow(c.document);
    EXPECT_EQ(c.reference, hartdocs::Text(reference)) << provider::Narrow(c.document);
  }
}

TEST_F(CommunicationProviderDocuments, HasCommunicationError) {
  struct Case {
    const wchar_t* document;
    bool error;
  };
  // What counts is a communicationError attribute with some text, at whatever depth and on
  // whatever element. An empty one is no error, while text that cannot be parsed is one, so a
  // damaged answer is not taken for a good one.
  const Case cases[] = {
      {L"<FDT><fdt:CommunicationError xmlns:fdt='x-schema:FDTDataTypesSchema.xml' communicationError='busy' /></FDT>", true},
      {L"<FDT><DataExchangeResponse><X communicationError='abort' /></DataExchangeResponse></FDT>", true},
      {L"<FDT><DataExchangeResponse communicationError='' /></FDT>", false},
      {L"<FDT><DataExchangeResponse commandNumber='0' /></FDT>", false},
      {L"not a document", true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error, provider.HasCommunicationError(c.document)) << provider::Narrow(c.document);
}

// The attribute is written in single quotes, so an apostrophe in the reference would end it early
// and a less-than sign would break the document. The text is compared whole, the tab before the
// Abort element included.
TEST_F(CommunicationProviderDocuments, TerminationAbortEscapesTheReference) {
  EXPECT_EQ(L"<?xml version='1.0' ?><FDT>\t<Abort communicationReference='A&apos;B&lt;C' /></FDT>",
            Provider::BuildTerminationAbort(L"A'B<C").wstr());
}

// ------------------------------------------------------------------------------------------------
// Ownership of the device

TEST(CommunicationProviderOwnership, MutexIsReentrantPerThreadAndTakesOverFromAnEndedOwner) {
  // Ownership needs no Initialize, so a bare provider is enough.
  Provider provider;
  EXPECT_TRUE(provider.WaitForOwnership(0));
  EXPECT_TRUE(provider.WaitForOwnership(0));  // the owner again
  bool other = true;
  // Another thread is needed because a second wait on this one would succeed as the owner's. The
  // join comes before the result is read, and the start value true makes a wait that reports
  // nothing fail the check.
  std::thread([&] { other = provider.WaitForOwnership(0); }).join();
  EXPECT_FALSE(other);
  // Two waits succeeded, so two releases are due. This one brings the count from 2 to 1 and the
  // other thread must still be turned away.
  provider.ReleaseOwnershipMutex();
  std::thread([&] { other = provider.WaitForOwnership(0); }).join();
  EXPECT_FALSE(other) << "released once of twice";
  provider.ReleaseOwnershipMutex();
  // An owner that ends without releasing leaves it to the next.
  bool first = false;
  // This thread ends while it owns the mutex. Windows hands such an abandoned mutex to the next
  // waiter with a result of its own, and WaitForOwnership has to report that as success too.
  std::thread([&] { first = provider.WaitForOwnership(0); }).join();
  EXPECT_TRUE(first);
  EXPECT_TRUE(provider.WaitForOwnership(0));
  provider.ReleaseOwnershipMutex();
}

// ------------------------------------------------------------------------------------------------
// The channel held for the worker

// Serves the frame's and the worker's queues a number of times: the channel goes through calls
// posted between the threads, one after another.
void ServeQueues(ProviderRig& rig, int rounds) {
  // Empty functions are enough, because it is the visit to each thread that matters: a call posted
  // to a thread waits until that thread serves its queue.
  for (int round = 0; round < rounds; ++round) {
    rig.frameThread.Run([] {});
    rig.worker.Run([] {});
  }
}

// Reads the channel's life from the responder it shares with the rig. The rig's share counts 1, so
// a count of 2 or more means that the channel still has its own. A test that keeps another copy of
// the responder would make a gone channel look alive.
bool ChannelAlive(ProviderRig& rig) { return rig.responder.use_count() > 1; }

// Waits until the channel goes, serving the queues meanwhile.
bool ChannelGoes(ProviderRig& rig) {
  // The release travels between threads, so one look could come too early; each try serves both
  // queues once and then looks again.
  return provider::Eventually([&] {
    ServeQueues(rig, 1);
    return !ChannelAlive(rig);
  });
}

TEST(CommunicationProviderHold, WorkerKeepsTheChannelUntilItReleasesIt) {
  // The pass without a hold is the control: it shows that DropChannel alone lets the channel go,
  // so that in the other pass the hold is what keeps it.
  for (bool hold : {false, true}) {
    ProviderRig rig;
    rig.Initialize();
    rig.OnWorker([&] { rig.provider->ReleaseHeldCommunication(); });  // nothing held: nothing happens
    if (hold) {
      rig.OnWorker([&] { rig.provider->HoldCommunicationForThread(); });
      rig.OnWorker([&] { rig.provider->HoldCommunicationForThread(); });  // still the one channel
    }
    // The frame lets go of the channel; only what the worker holds may keep it.
    rig.DropChannel();
    if (hold) {
      // Gives a release already on its way 20 rounds to arrive. Looking at once would find the
      // channel alive even if nothing held it.
      ServeQueues(rig, 20);
      EXPECT_TRUE(ChannelAlive(rig)) << "held";
    } else {
      EXPECT_TRUE(ChannelGoes(rig)) << "not held";
    }
    // Runs on the worker because the hold belongs to that thread. One release ends both holds from
    // above, so holds are not counted. In the pass without a hold this is again a release of
    // nothing.
    rig.OnWorker([&] { rig.provider->ReleaseHeldCommunication(); });
    EXPECT_TRUE(ChannelGoes(rig)) << "released";
  }
}

}  // namespace
