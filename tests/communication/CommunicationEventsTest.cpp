// The frame's answers as the communication provider receives them on its events thread: the
// state and the reference they leave, the waiter they wake, the aborts from either side, time-outs
// and a disabled queue, the parent's FDT version, the termination, and the provider going while
// the channel keeps answering from its thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "communication/CommunicationEventsProxy.h"
#include "foundation/XMLUtilities.h"
#include "frame/MessagePump.h"
#include "platform/win32/Threads.h"
#include "platform/win32/VirtualClock.h"
#include "tests/communication/HartDocumentRig.h"
#include "tests/communication/ProviderRig.h"
#include "tests/dtmbase/ObserverLog.h"
#include "tests/support/CapturingLogger.h"

namespace {

using frame::HartDecision;
using frame::HartRequestKind;
using platform::VirtualClock;
using provider::Answer;
using provider::Failure;
using provider::PendingWait;
using provider::ProviderRig;
using Provider = CCommunicationProvider;

// The provider tests set up a fresh ProviderRig, take it to CommunicationSet with Initialize or on
// to Online with BringOnline, script the channel's reply through rig.responder where the default
// will not do, and send requests under new invoke ids. An answer can be seen from two sides:
// rig.Wait or a PendingWait gives what the waiter received, while WaitForAnswers on the channel
// returns once the sink's calls have been recorded as finished. State that no waiter announces
// must be checked after the second. Under a VirtualClock::Scope, delays and time-outs pass only
// through Advance, which fixes the order of events. The last fixture calls the sink directly and
// puts a recording provider behind it.
const wchar_t kNullGuid[] = L"00000000-0000-0000-0000-000000000000";

// Waits in real time until the threads that wait for the virtual clock include the caller's
// waiter (the other timed waiters of the test are counted in others).
void UntilWaiting(size_t others = 0) { ASSERT_TRUE(VirtualClock::WaitForTimedWaiters(others + 1)); }

// ------------------------------------------------------------------------------------------------
// Connect and disconnect answers

TEST(CommunicationEventsConnect, AnswerWithoutAUsableReferenceLeavesCommunicationSet) {
  // The first document has no communicationReference attribute at all, the second has one that
  // holds the null GUID. Both must count as an answer without a connection, so a check for the
  // attribute's presence alone would fail on the second.
  const std::wstring documents[] = {
      L"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml'><ConnectResponse /></FDT>",
      L"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml'><ConnectResponse communicationReference='" +
          std::wstring(kNullGuid) + L"' /></FDT>",
  };
  for (const std::wstring& document : documents) {
    ProviderRig rig;
    rig.Initialize();
    rig.responder->SetDecision(HartRequestKind::Connect, HartDecision::WithDocument(document));
    const std::wstring invokeId = rig.NextInvokeId();
    // A default Failure has code 0 and means that the call threw nothing. It says only that the
    // request was taken; how the connect ended is known from the wait below.
    ASSERT_EQ(Failure{}, rig.Connect(invokeId));
    const Answer answer = rig.Wait(invokeId);
    EXPECT_EQ(CResponseQueue::WaitResponse, answer.result);
    EXPECT_FALSE(answer.aborted);
    // The waiter gets the document unchanged and as an ordinary response, neither aborted nor
    // timed out. That the connect failed shows only in the DTM state, the communication state and
    // the empty reference.
    EXPECT_EQ(document, answer.response);
    EXPECT_EQ(DTMState::CommunicationSet, rig.DtmState());
    EXPECT_EQ(Provider::NotConnected, rig.provider->GetCommunicationState());
    EXPECT_EQ(L"", rig.Reference());
  }
}

TEST(CommunicationEventsConnect, UnreadableParentVersionIsLoggedAndTheConnectStillAnswered) {
  // Each document breaks at a later step of the reading: the XML itself, a ParentVersion without
  // an FDTVersion element, a minor version that is no number, and an FDTVersion that lacks its
  // build attribute.
  const std::wstring documents[] = {
      L"<FDT><ParentVersion>",  // does not parse
      L"<FDT xmlns='x-schema:FDTConnectResponseSchema.xml'><ParentVersion /></FDT>",
      L"<FDT xmlns:dtmInfo='x-schema:DTMInformationSchema.xml'><ParentVersion>"
      L"<dtmInfo:FDTVersion major='1' minor='two' release='1' build='0' /></ParentVersion></FDT>",
      L"<FDT xmlns:dtmInfo='x-schema:DTMInformationSchema.xml'><ParentVersion>"
      L"<dtmInfo:FDTVersion major='1' minor='2' release='1' /></ParentVersion></FDT>",
  };
  for (const std::wstring& document : documents) {
    ProviderRig rig;
    rig.BringOnline();
    ASSERT_EQ(0, rig.provider->GetParentVersion().Compare(1, 2, 1, 0));
    const std::wstring disconnect = rig.NextInvokeId();
    ASSERT_EQ(Failure{}, rig.Disconnect(disconnect));
    ASSERT_EQ(CResponseQueue::WaitResponse, rig.Wait(disconnect).result);
    // The disconnect's answer is recorded once the sink's call has returned; it must not count
    // as the connect's below.
    ASSERT_TRUE(rig.channel->WaitForAnswers(rig.channel->Requests().size(), INFINITE));

    CapturingLogger log;
    rig.responder->QueueDecision(HartRequestKind::Connect, HartDecision::Accept().WithParentInformation(document));
    const std::wstring invokeId = rig.NextInvokeId();
    // Counted before the request goes out, because the answer may be recorded before Connect
    // returns. A count taken later could already include it, and the wait for one more would then
    // never end.
    const size_t answers = rig.channel->Answers().size();
    ASSERT_EQ(Failure{}, rig.Connect(invokeId));
    EXPECT_EQ(CResponseQueue::WaitResponse, rig.Wait(invokeId).result) << provider::Narrow(document);
    // The waiter can wake while the sink's call is still running. The parent version and the log
    // are therefore read only when the call has been recorded as finished.
    ASSERT_TRUE(rig.channel->WaitForAnswers(answers + 1, INFINITE));
    EXPECT_EQ(DTMState::Online, rig.DtmState());
    // Not the version of the connection before.
    EXPECT_EQ(0, rig.provider->GetParentVersion().Compare(0, 0, 0, 0)) << provider::Narrow(document);
    bool logged = false;
    // The entry is recognised by its level and by the handler named in its location, not by its
    // message, so the same check fits all the ways in which the documents are unreadable.
    for (const LoggedEntry& entry : log.Entries())
      logged |= entry.level == LOG_LEVEL_ERROR && entry.location.find(L"OnConnectResponse2Handler") != std::wstring::npos;
    EXPECT_TRUE(logged) << provider::Narrow(document);
  }
}

TEST(CommunicationEventsConnect, AnswerThatTheStateMachineRefusesStillReachesTheWaiter) {
  VirtualClock::Scope clock;
  ProviderRig rig;
  rig.Initialize();
  // The answer is held back by 100 ms of virtual time, which leaves room to move the DTM to
  // another state between the request and its answer.
  rig.responder->SetDecision(HartRequestKind::Connect, HartDecision::Accept().After(100));
  const std::wstring invokeId = rig.NextInvokeId();
  ASSERT_EQ(Failure{}, rig.Connect(invokeId));
  // Meanwhile the DTM left the communication states (GoingOnline -> Configured is no step of
  // the provider), so Online cannot follow.
  rig.link.SetState(DTMState::Configured, true, L"");
  CapturingLogger log;
  const size_t answers = rig.channel->Answers().size();
  VirtualClock::Advance(100);
  const Answer answer = rig.Wait(invokeId);
  // The failure is logged after the waiter has its answer, before the sink's call returns.
  ASSERT_TRUE(rig.channel->WaitForAnswers(answers + 1, INFINITE));
  EXPECT_EQ(CResponseQueue::WaitResponse, answer.result);
  EXPECT_FALSE(answer.aborted);
  EXPECT_EQ(DTMState::Configured, rig.DtmState());
  // Neither the reference nor the communication state went ahead of the DTM state.
  EXPECT_EQ(L"", rig.Reference());
  // The provider keeps the state that the request gave it. Connected and the reference would be
  // set only together with the step to Online, which the state machine refused here.
  EXPECT_EQ(Provider::Connecting, rig.provider->GetCommunicationState());
  bool logged = false;
  for (const LoggedEntry& entry : log.Entries())
    logged |= entry.level == LOG_LEVEL_ERROR && entry.message == L"Invalid state transition";
  EXPECT_TRUE(logged);
}

TEST(CommunicationEventsDisconnect, AnswerWithACommunicationErrorKeepsTheConnection) {
  ProviderRig rig;
  rig.BringOnline();
  const std::wstring reference = rig.Reference();
  // The disconnect request takes the DTM from Online to GoingOffline. An answer with a
  // communication error must lead back to Online and leave the reference usable, since the channel
  // has not closed the connection.
  rig.responder->SetDecision(HartRequestKind::Disconnect, HartDecision::Error(FdtCommunicationError_busy));
  const std::wstring invokeId = rig.NextInvokeId();
  ASSERT_EQ(Failure{}, rig.Disconnect(invokeId));
  const Answer answer = rig.Wait(invokeId);
  EXPECT_EQ(CResponseQueue::WaitResponse, answer.result);
  // WaitResponse means just that an answer arrived. Whether the frame accepted the request has to
  // be read from the document, as HasCommunicationError does.
  EXPECT_TRUE(rig.provider->HasCommunicationError(answer.response.c_str()));
  EXPECT_EQ(DTMState::Online, rig.DtmState());
  EXPECT_EQ(Provider::Connected, rig.provider->GetCommunicationState());
  EXPECT_EQ(reference, rig.Reference());
}

// ------------------------------------------------------------------------------------------------
// Aborts

TEST(CommunicationEventsAbort, ChannelsOwnAbortOfTheLiveConnectionFailsTheWaitingTransaction) {
  VirtualClock::Scope clock;
  ProviderRig rig;
  ObserverLog changes;
  LoggingObserver observer(changes, "status");
  // Registered before the rig goes online, the observer still sees a single change into
  // CommunicationSet by the end of the test. It is the drop from Online that the abort causes, so
  // the front entry below is the right one.
  rig.link.GetStateMachine()->GetStateTracker()->AddStateObserver(DTMState::CommunicationSet, &observer);
  rig.BringOnline();
  const std::wstring reference = rig.Reference();
  // With no answer ever coming for the transaction, the abort is the only thing that can end the
  // wait.
  rig.responder->SetDecision(HartRequestKind::Transaction, HartDecision::Reply({}).NeverAnswered());
  const std::wstring invokeId = rig.NextInvokeId();
  ASSERT_EQ(Failure{}, rig.Transact(invokeId));
  // The wait runs beside the test's thread, which has to go on and send the abort. Its 60000 ms
  // are virtual and the clock is never advanced here, so the time-out cannot end it either.
  PendingWait wait(*rig.provider, invokeId, 60000);
  // The abort may be sent only when the waiter is really waiting. Sent earlier, it could fail the
  // transaction before the wait began, and the test would no longer show that a sleeping waiter is
  // woken.
  UntilWaiting();
  ASSERT_TRUE(rig.channel->AbortConnection(reference));
  const Answer answer = wait.Get();
  EXPECT_EQ(CResponseQueue::WaitResponse, answer.result);
  EXPECT_TRUE(answer.aborted);
  EXPECT_EQ(L"", answer.response);
  EXPECT_EQ(DTMState::CommunicationSet, rig.DtmState());
  // An abort by the channel leaves Aborted, whereas the DTM's own abort, tested further down,
  // leaves NotConnected. The DTM state is CommunicationSet in both cases.
  EXPECT_EQ(Provider::Aborted, rig.provider->GetCommunicationState());
  EXPECT_EQ(L"", rig.Reference());
  EXPECT_EQ(0u, rig.provider->GetPendingRequestCount());
  // The state change carries the FDT communication error "abort" with the DTM's tag.
  ASSERT_EQ(1u, changes.Changes().size());
  const std::wstring argument = changes.Changes().front().argument;
  EXPECT_EQ(L"abort", hartdocs::Text(CXMLUtilities::GetNodeValue(hartdocs::Parse(argument), L"//@communicationError")));
  EXPECT_EQ(rig.link.GetDeviceTag().wstr(),
            hartdocs::Text(CXMLUtilities::GetNodeValue(hartdocs::Parse(argument), L"//@tag")));
}

TEST(CommunicationEventsAbort, AbortNamingAnotherReferenceChangesNothing) {
  ProviderRig rig;
  rig.BringOnline();
  const std::wstring reference = rig.Reference();
  rig.responder->SetDecision(HartRequestKind::Transaction, HartDecision::Reply({}).NeverAnswered());
  const std::wstring invokeId = rig.NextInvokeId();
  ASSERT_EQ(Failure{}, rig.Transact(invokeId));
  const size_t answers = rig.channel->Answers().size();
  // One abort names a reference that belongs to no connection here, the other an empty one. Both
  // go out over the live connection, so the provider has to compare the reference named in the
  // abort with its own and must not take an empty one as a match.
  for (const wchar_t* other : {L"9D3E0A51-0000-4000-8000-000000000001", L""}) {
    ASSERT_TRUE(rig.channel->SendAbort(reference, other));
  }
  // Nothing wakes a waiter here, so the two recorded calls are the only sign that both aborts were
  // handled. Checked earlier, the unchanged state would prove nothing.
  ASSERT_TRUE(rig.channel->WaitForAnswers(answers + 2, INFINITE));
  EXPECT_EQ(DTMState::Online, rig.DtmState());
  EXPECT_EQ(Provider::Connected, rig.provider->GetCommunicationState());
  EXPECT_EQ(reference, rig.Reference());
  // The unanswered transaction must still be pending. An abort taken for the provider's own would
  // have failed it and brought the count to 0.
  EXPECT_EQ(1u, rig.provider->GetPendingRequestCount());
}

TEST(CommunicationEventsAbort, DtmsAbortWakesTheWaiterAlsoWhenTheFramesAbortFails) {
  // The frame accepts the abort in one round and returns E_FAIL in the other. The expectations on
  // the provider are the same for both: its own side of the connection ends whatever the frame
  // says.
  const HartDecision decisions[] = {HartDecision::Accept(), HartDecision::Failed(E_FAIL)};
  for (const HartDecision& decision : decisions) {
    VirtualClock::Scope clock;
    ProviderRig rig;
    rig.BringOnline();
    const _bstr_t reference = rig.Reference().c_str();
    rig.responder->SetDecision(HartRequestKind::Transaction, HartDecision::Reply({}).NeverAnswered());
    rig.responder->SetDecision(HartRequestKind::Abort, decision);
    const std::wstring invokeId = rig.NextInvokeId();
    ASSERT_EQ(Failure{}, rig.Transact(invokeId));
    PendingWait wait(*rig.provider, invokeId, 60000);
    UntilWaiting();
    // From the test's thread: the worker is not needed for it.
    EXPECT_EQ(Failure{}, provider::FailureOf([&] { rig.provider->Abort(CHartXMLBuilder().BuildAbortRequest(reference)); }));
    const Answer answer = wait.Get();
    EXPECT_EQ(CResponseQueue::WaitResponse, answer.result);
    EXPECT_TRUE(answer.aborted);
    EXPECT_EQ(L"", answer.response);
    EXPECT_EQ(DTMState::CommunicationSet, rig.DtmState());
    EXPECT_EQ(Provider::NotConnected, rig.provider->GetCommunicationState());
    EXPECT_EQ(L"", rig.Reference());
    EXPECT_EQ(0u, rig.provider->GetPendingRequestCount());
    ASSERT_EQ(1u, rig.channel->RequestCount(HartRequestKind::Abort));
    // Proves that the second round really failed at the channel, although Abort let no failure
    // through to its caller.
    EXPECT_EQ(decision.outcome == frame::HartOutcome::Fail ? E_FAIL : S_OK,
              rig.channel->Requests(HartRequestKind::Abort).front().hr);
  }
}

// ------------------------------------------------------------------------------------------------
// The queue and time-outs

TEST(CommunicationEventsQueue, DisablingTheQueueWakesTheWaiterAndDropsTheLaterAnswer) {
  VirtualClock::Scope clock;
  ProviderRig rig;
  rig.BringOnline();
  // The answer comes due after 500 ms of virtual time, well after the queue has been disabled, so
  // it arrives for a request that no one waits for any more.
  rig.responder->SetDecision(HartRequestKind::Transaction, HartDecision::Reply({}).After(500));
  const std::wstring invokeId = rig.NextInvokeId();
  ASSERT_EQ(Failure{}, rig.Transact(invokeId));
  const size_t answers = rig.channel->Answers().size();
  {
    PendingWait wait(*rig.provider, invokeId, 60000);
    UntilWaiting(1);  // the channel's thread waits for its answer's time too
    // A waiter woken by the disabled queue gets WaitEnded. This differs from an abort, which
    // arrives as WaitResponse with the aborted flag, and from WaitTimedOut.
    rig.provider->GetResponseQueue().Enable(false);
    EXPECT_EQ(CResponseQueue::WaitEnded, wait.Get().result);
  }
  VirtualClock::Advance(500);
  ASSERT_TRUE(rig.channel->WaitForAnswers(answers + 1, INFINITE));
  // The queue has to be enabled again for the next check to mean something: on a disabled queue
  // the wait could end for that reason alone. Enabled, a kept answer would come back as
  // WaitResponse, and a wait of 0 ms that times out shows that there is none.
  rig.provider->GetResponseQueue().Enable(true);
  EXPECT_EQ(CResponseQueue::WaitTimedOut, rig.Wait(invokeId, 0).result);
  EXPECT_EQ(0u, rig.provider->GetPendingRequestCount());
}

TEST(CommunicationEventsQueue, TimedOutRequestIsNoLongerPendingAndItsLateAnswerIsDropped) {
  struct Case {
    bool connect;
    LONG stateAfterTimeOut;
  };
  // A transaction that times out leaves the connection alone, so the DTM stays Online. A connect
  // that times out has to be taken back from GoingOnline to CommunicationSet, or the DTM would be
  // stuck between the two.
  const Case cases[] = {{false, DTMState::Online}, {true, DTMState::CommunicationSet}};
  for (const Case& c : cases) {
    VirtualClock::Scope clock;
    ProviderRig rig;
    if (c.connect)
      rig.Initialize();
    else
      rig.BringOnline();
    const HartRequestKind kind = c.connect ? HartRequestKind::Connect : HartRequestKind::Transaction;
    rig.responder->SetDecision(kind, HartDecision::Reply({}).After(100));
    const std::wstring invokeId = rig.NextInvokeId();
    ASSERT_EQ(Failure{}, c.connect ? rig.Connect(invokeId) : rig.Transact(invokeId));
    if (c.connect) {
      EXPECT_EQ(DTMState::GoingOnline, rig.DtmState());
    }
    const size_t answers = rig.channel->Answers().size();
    // A time-out of 0 ends the wait at once, while the answer is not due before 100 ms of virtual
    // time. The time-out therefore comes first in every run, and it also removes the request from
    // the pending ones.
    EXPECT_EQ(CResponseQueue::WaitTimedOut, rig.Wait(invokeId, 0).result);
    EXPECT_EQ(0u, rig.provider->GetPendingRequestCount());
    EXPECT_EQ(c.stateAfterTimeOut, rig.DtmState());
    // Taken after the time-out and compared again after the late answer. In the connect case this
    // shows that a late acceptance neither brings the DTM online nor stores a reference for a
    // connect already given up.
    const std::wstring reference = rig.Reference();
    VirtualClock::Advance(100);
    ASSERT_TRUE(rig.channel->WaitForAnswers(answers + 1, INFINITE));
    EXPECT_EQ(c.stateAfterTimeOut, rig.DtmState());
    EXPECT_EQ(reference, rig.Reference());
    // Asks once more under the same invoke id: a late answer left in the queue would turn up here
    // as WaitResponse.
    EXPECT_EQ(CResponseQueue::WaitTimedOut, rig.Wait(invokeId, 0).result);
  }
}

// ------------------------------------------------------------------------------------------------
// Termination

TEST(CommunicationEventsTerminate, WithoutAReferenceNothingIsSent) {
  ProviderRig rig;
  rig.Initialize();
  rig.OnWorker([&] { rig.provider->Terminate(); });
  EXPECT_FALSE(rig.provider->IsInitialized());
  EXPECT_EQ(0u, rig.channel->RequestCount(HartRequestKind::Abort));
}

TEST(CommunicationEventsTerminate, AbortsTheLiveConnectionOnceAndWakesTheWaiter) {
  VirtualClock::Scope clock;
  ProviderRig rig;
  rig.BringOnline();
  const std::wstring reference = rig.Reference();
  // Kept for the end of the test, which compares it with the thread after the second Initialize.
  // Terminate ends the connection but not the events thread.
  const DWORD eventsThread = rig.provider->GetEventsThreadId();
  rig.responder->SetDecision(HartRequestKind::Transaction, HartDecision::Reply({}).NeverAnswered());
  const std::wstring invokeId = rig.NextInvokeId();
  ASSERT_EQ(Failure{}, rig.Transact(invokeId));
  {
    PendingWait wait(*rig.provider, invokeId, 60000);
    UntilWaiting();
    rig.OnWorker([&] { rig.provider->Terminate(); });
    // The queue is disabled before the pending transaction is failed: the waiter wakes with the
    // disabled queue.
    EXPECT_EQ(CResponseQueue::WaitEnded, wait.Get().result);
  }
  rig.OnWorker([&] { rig.provider->Terminate(); });  // does nothing
  // Read after both calls of Terminate, so a single record also shows that the second call sent no
  // further abort.
  const std::vector<frame::HartRequestRecord> aborts = rig.channel->Requests(HartRequestKind::Abort);
  ASSERT_EQ(1u, aborts.size());
  // The whole text is compared, including the tab after the FDT tag, so a change in how the
  // builder lays out the request fails here as well.
  EXPECT_EQ(L"<?xml version='1.0' ?><FDT>\t<Abort communicationReference='" + reference + L"' /></FDT>",
            aborts.front().request.document);
  EXPECT_TRUE(rig.channel->OpenConnections().empty());
  EXPECT_EQ(DTMState::CommunicationSet, rig.DtmState());
  EXPECT_EQ(Provider::NotConnected, rig.provider->GetCommunicationState());
  EXPECT_EQ(L"", rig.Reference());
  // Initialized again, the provider keeps its events thread and connects as before.
  rig.Initialize();
  EXPECT_EQ(eventsThread, rig.provider->GetEventsThreadId());
  rig.responder->SetDecision(HartRequestKind::Transaction, HartDecision::Reply({}));
  const std::wstring again = rig.NextInvokeId();
  ASSERT_EQ(Failure{}, rig.Connect(again));
  EXPECT_EQ(CResponseQueue::WaitResponse, rig.Wait(again).result);
  EXPECT_EQ(DTMState::Online, rig.DtmState());
}

TEST(CommunicationEventsTerminate, RacingAConnectAnswerLeavesNoConnectionBehind) {
  // The order of the two threads is left to chance, and each round uses a new rig. Repeating the
  // race gives both orders an opportunity to occur; the checks below have to hold for either.
  for (int round = 0; round < 20; ++round) {
    ProviderRig rig;
    // Terminate runs on a frame thread of its own, so it can overlap with the connect and its
    // answer instead of queueing behind them on a thread of the rig.
    frame::FrameThread shutdown;
    rig.Initialize();
    const std::wstring invokeId = rig.NextInvokeId();
    Failure connect;
    Answer answer;
    std::thread worker([&] {
      // Both results are written by this thread alone and read after its join, so they need no
      // lock. The wait is skipped when Connect threw, since no request is pending then.
      connect = rig.Connect(invokeId);
      if (connect.code == 0) answer = rig.Wait(invokeId);
    });
    std::thread terminator([&] { shutdown.Run([&] { rig.provider->Terminate(); }); });
    worker.join();
    terminator.join();
    // If Terminate came first, Connect is refused with DTM_E_NOT_INITIALIZED. Otherwise the
    // request was taken, and the waiter gets either a response or the end of the disabled queue; a
    // time-out would mean that it was forgotten.
    if (connect.code != 0) {
      EXPECT_EQ(DTM_E_NOT_INITIALIZED, connect.code);
    } else {
      EXPECT_TRUE(answer.result == CResponseQueue::WaitResponse || answer.result == CResponseQueue::WaitEnded)
          << answer.result;
    }
    // Whichever came first, the provider holds no connection once both are through.
    ASSERT_TRUE(rig.channel->WaitForAnswers(connect.code == 0 ? 1 : 0, INFINITE));
    EXPECT_EQ(L"", rig.Reference()) << "round " << round;
    // The states are only ruled out, not fixed to one value, because the exact state left behind
    // may depend on which side came first.
    EXPECT_NE(Provider::Connected, rig.provider->GetCommunicationState()) << "round " << round;
    EXPECT_NE(DTMState::Online, rig.DtmState()) << "round " << round;
  }
}

// ------------------------------------------------------------------------------------------------
// The provider goes

TEST(CommunicationEventsDestruction, WhileTheChannelKeepsAnsweringFromItsThread) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    // The clock stands still: the events thread's wait for the frame to let go of the sink can end
    // only by the release, never by its time-out. A sink kept after the abort keeps the rig's end
    // waiting for the events thread (ctest's time-out ends it).
    VirtualClock::Scope clock;
    ProviderRig rig;
    rig.BringOnline();
    const std::wstring reference = rig.Reference();
    const size_t before = rig.channel->Answers().size();
    // No one waits for these four transactions. They give the channel answers to deliver while the
    // provider is being destroyed on the test's thread.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Failure{}, rig.Transact(rig.NextInvokeId()));
    // The answers come from the channel's thread while the provider goes.
    std::thread aborter([&] { rig.channel->AbortConnection(reference); });
    rig.provider.reset();
    aborter.join();
    // How many calls get through depends on the timing, so the test waits for one more than before
    // and not for an exact number.
    ASSERT_TRUE(rig.channel->WaitForAnswers(before + 1, INFINITE));
    // A call may reach the sink while it is still connected or find it already cut off, which COM
    // reports as RPC_E_DISCONNECTED. Any other result means that a call went wrong on its way into
    // a provider that was going.
    for (const frame::HartAnswerRecord& answer : rig.channel->Answers())
      EXPECT_TRUE(answer.hr == S_OK || answer.hr == RPC_E_DISCONNECTED) << std::hex << answer.hr;
  }
}

TEST(CommunicationEventsDestruction, OnTheFrameThreadWaitsForTheCallbackThatCallsIt) {
  VirtualClock::Scope clock;
  ProviderRig rig;
  rig.BringOnline();
  // The answer comes once the request has returned.
  rig.responder->SetDecision(HartRequestKind::Disconnect, HartDecision::Accept().After(100));
  // The two events fix the order: entered tells the test that the callback is inside the state
  // change, destroying holds the callback there until the frame's thread is about to destroy the
  // provider.
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE destroying = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> servedInside{false};
  // As the frame link's observer tells the frame: a call into the frame's thread from inside the
  // disconnect answer's state change.
  auto callFrame = [&](LONG, LONG, const _bstr_t&) {
    SetEvent(entered);
    WaitForSingleObject(destroying, INFINITE);
    // At this point the frame's thread is busy in the block that destroys the provider, so this
    // call can be served only if the destructor handles incoming calls while it waits. If it
    // merely blocked, callback and destructor would wait for each other for ever.
    rig.frameThread.Run([&] { servedInside = true; });
  };
  CallingObserver<decltype(callFrame)> observer(callFrame);
  rig.link.GetStateMachine()->GetStateTracker()->AddTransitionObserver(DTMState::GoingOffline,
                                                                                   DTMState::CommunicationSet, &observer);
  ASSERT_EQ(Failure{}, rig.Disconnect(rig.NextInvokeId()));
  VirtualClock::Advance(100);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered, INFINITE));
  // The block occupies the frame's thread from before the signal until after the destructor. The
  // callback's call cannot slip in ahead of the destruction, so servedInside can become true only
  // from within reset.
  rig.frameThread.Run([&] {
    SetEvent(destroying);
    rig.provider.reset();
    // The callback was served while the destructor waited for it, and has ended.
    EXPECT_TRUE(servedInside);
  });
  EXPECT_EQ(DTMState::CommunicationSet, rig.DtmState());
  CloseHandle(entered);
  CloseHandle(destroying);
}

TEST(CommunicationEventsDestruction, AnswersAfterTheMessageLoopEndedDoNothingAndTheLibraryStaysLocked) {
  ProviderRig rig;
  // Taken before the rig goes online, as the number to which the library's locks must return once
  // the events thread has ended.
  const LONG locksBefore = provider::LibraryLocks();
  rig.BringOnline();
  const std::wstring reference = rig.Reference();
  // This number includes the sink's entry in the global interface table. When it has fallen by
  // exactly one, the events thread has revoked the sink and its message loop is over.
  const LONG registrations = GetGIT()->GetRegistrationCount();
  const LONG state = rig.DtmState();
  rig.provider.reset();
  // The events thread revokes its sink once its message loop has ended.
  ASSERT_TRUE(provider::Eventually([&] { return GetGIT()->GetRegistrationCount() == registrations - 1; }));
  // The channel still holds the sink, and the thread waits for it: the library stays locked.
  EXPECT_GT(provider::LibraryLocks(), locksBefore);
  const size_t answers = rig.channel->Answers().size();
  ASSERT_TRUE(rig.channel->AbortConnection(reference));
  ASSERT_TRUE(rig.channel->WaitForAnswers(answers + 1, INFINITE));
  const frame::HartAnswerRecord abort = rig.channel->Answers().back();
  EXPECT_EQ(frame::HartAnswerKind::Abort, abort.kind);
  EXPECT_EQ(S_OK, abort.hr);
  // The late abort returned S_OK to the channel but reached no provider, so the DTM keeps the
  // state it had before the provider went.
  EXPECT_EQ(state, rig.DtmState());
  // The abort closed the connection and let go of the sink: the thread ends and unlocks.
  EXPECT_TRUE(provider::Eventually([&] { return provider::LibraryLocks() == locksBefore; }));
}

// ------------------------------------------------------------------------------------------------
// The state observers

TEST(CommunicationEventsObservers, SeeEveryTransitionInOrderWhileTheFrameThreadAsksTheProvider) {
  ProviderRig rig;
  rig.Initialize();
  struct Seen {
    LONG previous;
    LONG next;
    DWORD thread;
  };
  // The observers run on the worker's thread for requests and on the events thread for answers,
  // while the test's thread reads the list at the end, so access to seen is guarded.
  std::mutex lock;
  std::vector<Seen> seen;
  // As the frame link's observers do, each one calls into the frame's thread.
  auto tellFrame = [&](LONG previous, LONG next, const _bstr_t&) {
    {
      // The guard ends before the call into the frame's thread, so no observer holds the lock
      // while it waits for another thread.
      std::lock_guard<std::mutex> guard(lock);
      seen.push_back({previous, next, GetCurrentThreadId()});
    }
    rig.frameThread.Run([] {});
  };
  CallingObserver<decltype(tellFrame)> observer(tellFrame);
  for (LONG state : {DTMState::GoingOnline, DTMState::Online, DTMState::GoingOffline, DTMState::CommunicationSet})
    rig.link.GetStateMachine()->GetStateTracker()->AddStateObserver(state, &observer);

  // Meanwhile the frame's thread keeps asking the DTM about its connection.
  std::atomic<bool> done{false};
  std::atomic<int> questions{0};
  // The loop keeps the frame's thread busy for the whole test, and the extra thread is there to
  // wait for it, so that the test can go on with its cycles.
  std::thread frameCalls([&] {
    rig.frameThread.Run([&] {
      while (!done) {
        rig.provider->IsConnected();
        rig.provider->GetCommunicationState();
        rig.provider->GetCommunicationReference();
        rig.link.GetState();
        ++questions;
        // Lets the observers' calls into this thread be served between the questions. Without it
        // tellFrame would wait for the loop to end, and the state change that called it would
        // never finish.
        frame::DispatchPendingMessages();
      }
    });
  });
  constexpr int kCycles = 3;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    const std::wstring connect = rig.NextInvokeId();
    ASSERT_EQ(Failure{}, rig.Connect(connect));
    ASSERT_EQ(CResponseQueue::WaitResponse, rig.Wait(connect).result);
    for (int i = 0; i < 3; ++i) {
      const std::wstring transaction = rig.NextInvokeId();
      ASSERT_EQ(Failure{}, rig.Transact(transaction));
      ASSERT_EQ(CResponseQueue::WaitResponse, rig.Wait(transaction).result);
    }
    const std::wstring disconnect = rig.NextInvokeId();
    ASSERT_EQ(Failure{}, rig.Disconnect(disconnect));
    ASSERT_EQ(CResponseQueue::WaitResponse, rig.Wait(disconnect).result);
  }
  // The loop ends only through this flag, so it has to be set before the join.
  done = true;
  frameCalls.join();
  EXPECT_GT(questions.load(), 0);

  // The worker's thread id can be had only on that thread, so a small call on the worker fetches
  // it.
  const DWORD worker = [&] {
    DWORD id = 0;
    rig.worker.Run([&] { id = GetCurrentThreadId(); });
    return id;
  }();
  std::lock_guard<std::mutex> guard(lock);
  // Three cycles with four transitions each make 12 entries. The three transactions in each cycle
  // add none, because they leave the DTM Online.
  ASSERT_EQ(4u * kCycles, seen.size());
  // One cycle in order. The steps that a request causes run on the worker's thread, the steps that
  // an answer causes on the provider's events thread.
  const Seen expected[] = {
      {DTMState::CommunicationSet, DTMState::GoingOnline, worker},
      {DTMState::GoingOnline, DTMState::Online, rig.provider->GetEventsThreadId()},
      {DTMState::Online, DTMState::GoingOffline, worker},
      {DTMState::GoingOffline, DTMState::CommunicationSet, rig.provider->GetEventsThreadId()},
  };
  for (size_t i = 0; i < seen.size(); ++i) {
    // The index modulo 4 finds the step within the cycle: entry 5 is compared with expected[1],
    // the change from GoingOnline to Online in the second cycle.
    EXPECT_EQ(expected[i % 4].previous, seen[i].previous) << i;
    EXPECT_EQ(expected[i % 4].next, seen[i].next) << i;
    EXPECT_EQ(expected[i % 4].thread, seen[i].thread) << i;
  }
}

// ------------------------------------------------------------------------------------------------
// The sink itself

// The provider's side of the sink, recording what reaches it.
class RecordingProvider : public _IFdtCommunicationEvents, public _IFdtCommunicationEvents2 {
 public:
  void AbortReceived(const _bstr_t& reference) override { calls.push_back(L"abort " + reference.wstr()); }
  void ConnectResponseReceived(const _bstr_t& id, const _bstr_t& response) override {
    calls.push_back(L"connect " + id.wstr() + L" " + response.wstr());
  }
  void DisconnectResponseReceived(const _bstr_t& id, const _bstr_t& response) override {
    calls.push_back(L"disconnect " + id.wstr() + L" " + response.wstr());
  }
  void TransactionResponseReceived(const _bstr_t& id, const _bstr_t& response) override {
    calls.push_back(L"transaction " + id.wstr() + L" " + response.wstr());
  }
  void ConnectResponse2Received(const _bstr_t& id, const _bstr_t& parent, const _bstr_t& response) override {
    calls.push_back(L"connect2 " + id.wstr() + L" " + parent.wstr() + L" " + response.wstr());
  }
  // One text for each call, the kind of event followed by its arguments in the order received, so
  // comparing the whole list checks order and number as well as content.
  std::vector<std::wstring> calls;
};

// Joins a real sink to a RecordingProvider through the link, without a channel or an events
// thread. The link takes the provider twice, once for each of its two event interfaces. A test
// must let go of its own references to the sink before TearDown, which expects the sink to be
// destroyed as soon as m_Sink is released.
class CommunicationEventsSink : public hartdocs::ComTest {
 protected:
  void SetUp() override {
    hartdocs::ComTest::SetUp();
    // CreateInstance hands out the object with a reference count of 0. Assigning it to m_Sink
    // takes the first reference, so m_Sink owns the sink and m_Proxy is a plain pointer that is no
    // longer valid once m_Sink has let go.
    ASSERT_EQ(S_OK, CComObject<CCommunicationEventsProxy>::CreateInstance(&m_Proxy));
    m_Proxy->SetLink(m_Link);
    m_Sink = static_cast<IFdtCommunicationEvents*>(m_Proxy);
  }
  void TearDown() override {
    m_Sink = nullptr;
    // The fixture's share of the link outlives the sink, so the link can still be asked. A false
    // here means that someone kept a reference to the sink.
    EXPECT_TRUE(m_Link->IsSinkDestroyed());
    hartdocs::ComTest::TearDown();
  }

  // A late-bound call by name, every argument a text.
  HRESULT CallByName(IDispatch* dispatch, const wchar_t* name, std::vector<_variant_t> args) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    // DISPPARAMS expects the arguments from last to first: C-1 and <b/> are passed as <b/>, C-1.
    // The copies are shallow and still belong to args, so they must not be cleared here, and args
    // has to live until Invoke returns.
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(*it);
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    return dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  }

  RecordingProvider m_Provider;
  // Declared after m_Provider because it is built with that member's address; members are
  // destroyed in reverse order, so the provider outlasts the fixture's hold on the link.
  std::shared_ptr<CCommunicationEventsLink> m_Link = std::make_shared<CCommunicationEventsLink>(&m_Provider, &m_Provider);
  CComObject<CCommunicationEventsProxy>* m_Proxy = nullptr;
  IFdtCommunicationEventsPtr m_Sink;
};

TEST_F(CommunicationEventsSink, ForwardsVtableAndLateBoundCallsUntilTheLinkIsCleared) {
  IFdtCommunicationEvents2Ptr sink2(m_Sink);
  ASSERT_TRUE(sink2);
  _com_ptr_t<IDispatch> dispatch(m_Sink);
  ASSERT_TRUE(dispatch);
  EXPECT_EQ(S_OK, m_Sink->OnTransactionResponse(_bstr_t(L"T-1"), _bstr_t(L"<a/>")));
  EXPECT_EQ(S_OK, CallByName(dispatch, L"OnConnectResponse", {_variant_t(L"C-1"), _variant_t(L"<b/>")}));
  EXPECT_EQ(S_OK, CallByName(dispatch, L"onabort", {_variant_t(L"REF")}));  // names without case
  // One argument where two are needed is refused before anything is forwarded, which is why no
  // entry for D-1 appears in the expected list.
  EXPECT_EQ(DISP_E_BADPARAMCOUNT, CallByName(dispatch, L"OnDisconnectResponse", {_variant_t(L"D-1")}));
  // The sink offers two event interfaces, each with an IDispatch of its own. The inner cast picks
  // the second one, through which OnConnectResponse2 is called by name.
  _com_ptr_t<IDispatch> dispatch2(static_cast<IDispatch*>(static_cast<IFdtCommunicationEvents2*>(sink2)));
  EXPECT_EQ(S_OK, CallByName(dispatch2, L"OnConnectResponse2", {_variant_t(L"C-2"), _variant_t(L"<p/>"), _variant_t(L"<r/>")}));
  const std::vector<std::wstring> expected = {L"transaction T-1 <a/>", L"connect C-1 <b/>", L"abort REF",
                                              L"connect2 C-2 <p/> <r/>"};
  EXPECT_EQ(expected, m_Provider.calls);
  // From here on the sink still answers S_OK to its caller but passes nothing on. The list
  // compared at the end must therefore be the same as before, with neither the second abort nor
  // C-3 in it.
  m_Link->Clear(true);
  EXPECT_EQ(S_OK, m_Sink->OnAbort(_bstr_t(L"REF")));
  EXPECT_EQ(S_OK, sink2->OnConnectResponse2(_bstr_t(L"C-3"), _bstr_t(L""), _bstr_t(L"")));
  EXPECT_EQ(expected, m_Provider.calls);
}

}  // namespace
