// The HART channel between apartments, as a DTM meets it: the channel lives on the frame's
// thread, the DTM's worker reaches it through the global interface table, and the DTM's sink
// lives on an events thread of its own. Answers reach the sink there, in its apartment, with the
// invoke id of their request, whether the channel's thread gives them or the request call does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "frame/FrameThread.h"
#include "frame/HartChannel.h"
#include "frame/HartSinkReference.h"
#include "frame/ScriptedHartResponder.h"
#include "HartTestSupport.h"
#include "platform/com/ComApi.h"
#include "platform/com/GlobalInterfaceTable.h"

namespace {

using frame::HartDecision;
using frame::HartReply;
using frame::HartRequestKind;
using frame::HartStatusKind;
using harttest::ExchangeDocument;
using harttest::RecordingSink;
using harttest::Value;

_com_ptr_t<IGlobalInterfaceTable> Table() {
  _com_ptr_t<IGlobalInterfaceTable> table;
  EXPECT_EQ(table.CreateInstance(CLSID_StdGlobalInterfaceTable), S_OK);
  return table;
}

class HartChannelApartmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));  // this thread is the DTM's worker
    responder = std::make_shared<frame::ScriptedHartResponder>();
    frameThread.Run([&] {
      frame::HartChannelSettings settings;
      settings.fdtVersion = frame::HartFdtVersion::Fdt121;
      ASSERT_EQ(frame::HartChannel::Create(settings, responder, channel), S_OK);
      ASSERT_EQ(Table()->RegisterInterfaceInGlobal(static_cast<IFdtCommunication*>(channel), IID_IFdtCommunication,
                                                   &channelCookie),
                S_OK);
    });
    eventsThread->Run([&] {
      sinkObject = new RecordingSink(true);
      ASSERT_EQ(Table()->RegisterInterfaceInGlobal(static_cast<IFdtCommunicationEvents*>(sinkObject),
                                                   IID_IFdtCommunicationEvents, &sinkCookie),
                S_OK);
    });
    ASSERT_EQ(Table()->GetInterfaceFromGlobal(channelCookie, IID_IFdtCommunication, reinterpret_cast<void**>(&communication)), S_OK);
    ASSERT_EQ(Table()->GetInterfaceFromGlobal(sinkCookie, IID_IFdtCommunicationEvents, reinterpret_cast<void**>(&sink)), S_OK);
    ASSERT_NE(static_cast<void*>(communication), static_cast<void*>(static_cast<IFdtCommunication*>(channel)));
  }

  void TearDown() override {
    communication = nullptr;
    sink = nullptr;
    frameThread.Run([&] {
      Table()->RevokeInterfaceFromGlobal(channelCookie);
      channel = nullptr;
    });
    EndEventsThread();
    CoUninitialize();
  }

  // The DTM's events thread lets go of its sink and ends.
  void EndEventsThread() {
    if (!eventsThread) return;
    eventsThread->Run([&] {
      Table()->RevokeInterfaceFromGlobal(sinkCookie);
      sinkObject = nullptr;
    });
    eventsThread.reset();
  }

  std::wstring Connect() {
    VARIANT_BOOL accepted = VARIANT_FALSE;
    EXPECT_EQ(communication->ConnectRequest(sink, _bstr_t(L"0D6E7F21-5A4B-4C3D-8E9F-000000000001"), _bstr_t(FdtHartProtocolId),
                                            _bstr_t(harttest::ConnectDocument(L"PT-101", L"0").c_str()), &accepted),
              S_OK);
    EXPECT_EQ(accepted, VARIANT_TRUE);
    EXPECT_TRUE(sinkObject->WaitFor(1));
    const harttest::SinkCall call = sinkObject->Calls().front();
    EXPECT_EQ(call.method, L"OnConnectResponse2");  // IFdtCommunicationEvents2 was found through the proxy
    EXPECT_EQ(call.invokeId, L"0D6E7F21-5A4B-4C3D-8E9F-000000000001");
    EXPECT_EQ(call.threadId, eventsThread->ThreadId());
    EXPECT_TRUE(channel->WaitForAnswers(1, INFINITE));  // filed once the sink's call has returned
    return Value(call.response, L"//hart:ConnectResponse/@communicationReference");
  }

  frame::FrameThread frameThread;
  std::unique_ptr<frame::FrameThread> eventsThread = std::make_unique<frame::FrameThread>();
  std::shared_ptr<frame::ScriptedHartResponder> responder;
  CComPtr<frame::HartChannel> channel;  // on the frame thread
  CComPtr<RecordingSink> sinkObject;    // lives on the events thread
  DWORD channelCookie = 0;
  DWORD sinkCookie = 0;
  IFdtCommunicationPtr communication;   // the worker's proxies
  IFdtCommunicationEventsPtr sink;
};

TEST_F(HartChannelApartmentTest, ScriptedTransactionAnswerReachesTheSinkInItsApartment) {
  const std::wstring reference = Connect();
  ASSERT_FALSE(reference.empty());
  responder->SetCommandDecision(48, HartDecision::Reply(HartReply{std::nullopt, {0x12, 0x34}, 0, HartStatusKind::CommandResponse, 0}));
  VARIANT_BOOL accepted = VARIANT_FALSE;
  const std::wstring invokeId = L"0D6E7F21-5A4B-4C3D-8E9F-000000000002";
  ASSERT_EQ(communication->TransactionRequest(_bstr_t(invokeId.c_str()), _bstr_t(ExchangeDocument(L"48", reference).c_str()),
                                              &accepted),
            S_OK);
  ASSERT_EQ(accepted, VARIANT_TRUE);
  ASSERT_TRUE(sinkObject->WaitFor(2));
  const harttest::SinkCall call = sinkObject->Calls()[1];
  EXPECT_EQ(call.method, L"OnTransactionResponse");
  EXPECT_EQ(call.invokeId, invokeId);
  EXPECT_EQ(call.threadId, eventsThread->ThreadId());
  EXPECT_EQ(Value(call.response, L"//fdt:CommunicationData/@byteArray"), L"1234");

  // The channel took the call on the frame thread and answered from its own thread.
  EXPECT_EQ(channel->Requests(HartRequestKind::Transaction).front().threadId, frameThread.ThreadId());
  ASSERT_TRUE(channel->WaitForAnswers(2, INFINITE));
  EXPECT_EQ(channel->Answers()[1].threadId, channel->ThreadId());
  EXPECT_EQ(channel->Answers()[1].hr, S_OK);
}

TEST_F(HartChannelApartmentTest, AnswerFromInsideTheRequestCallReachesTheSinkInItsApartment) {
  const std::wstring reference = Connect();
  responder->SetDecision(HartRequestKind::Transaction, HartDecision::Accept().InCall());
  VARIANT_BOOL accepted = VARIANT_FALSE;
  ASSERT_EQ(communication->TransactionRequest(_bstr_t(L"0D6E7F21-5A4B-4C3D-8E9F-000000000003"),
                                              _bstr_t(ExchangeDocument(L"1", reference).c_str()), &accepted),
            S_OK);
  ASSERT_EQ(accepted, VARIANT_TRUE);
  // Delivered before the request call returned to the worker.
  ASSERT_EQ(sinkObject->Count(), 2u);
  EXPECT_EQ(sinkObject->Calls()[1].threadId, eventsThread->ThreadId());
  EXPECT_EQ(sinkObject->Calls()[1].invokeId, L"0D6E7F21-5A4B-4C3D-8E9F-000000000003");
  const frame::HartAnswerRecord answer = channel->Answers().back();
  EXPECT_TRUE(answer.inCall);
  EXPECT_EQ(answer.threadId, frameThread.ThreadId());
}

TEST_F(HartChannelApartmentTest, ChannelAbortReachesTheSinkInItsApartment) {
  const std::wstring reference = Connect();
  responder->SetDecision(HartRequestKind::Transaction, HartDecision::Accept().NeverAnswered());
  VARIANT_BOOL accepted = VARIANT_FALSE;
  ASSERT_EQ(communication->TransactionRequest(_bstr_t(L"0D6E7F21-5A4B-4C3D-8E9F-000000000004"),
                                              _bstr_t(ExchangeDocument(L"1", reference).c_str()), &accepted),
            S_OK);
  ASSERT_TRUE(channel->AbortConnection(reference));
  ASSERT_TRUE(sinkObject->WaitFor(2));
  EXPECT_EQ(sinkObject->Calls()[1].method, L"OnAbort");
  EXPECT_EQ(sinkObject->Calls()[1].reference, reference);
  EXPECT_EQ(sinkObject->Calls()[1].threadId, eventsThread->ThreadId());
  EXPECT_EQ(channel->PendingAnswers(), 0u);
}

TEST_F(HartChannelApartmentTest, AnswerForASinkWhoseApartmentHasEndedFailsAndTheChannelGoesOn) {
  const std::wstring reference = Connect();
  sink = nullptr;
  EndEventsThread();
  VARIANT_BOOL accepted = VARIANT_FALSE;
  ASSERT_EQ(communication->TransactionRequest(_bstr_t(L"0D6E7F21-5A4B-4C3D-8E9F-000000000005"),
                                              _bstr_t(ExchangeDocument(L"1", reference).c_str()), &accepted),
            S_OK);
  ASSERT_EQ(accepted, VARIANT_TRUE);
  ASSERT_TRUE(channel->WaitForAnswers(2, INFINITE));
  EXPECT_EQ(channel->Answers()[1].hr, RPC_E_DISCONNECTED);
  // The channel still answers its other callers.
  BSTR protocols = nullptr;
  EXPECT_EQ(communication->GetSupportedProtocols(&protocols), S_OK);
  EXPECT_NE(platform::BstrToWString(protocols).find(FdtHartProtocolId), std::wstring::npos);
  SysFreeString(protocols);
}

// The channel's hold on a sink may go on any thread (the last copy of an abort's work, say): the
// sink is let go in its apartment either way, also from a thread that never initialized COM.
TEST_F(HartChannelApartmentTest, SinkHoldLetGoOnAnyThreadReleasesTheSink) {
  struct Case {
    const char* name;
    bool withCom;
  };
  for (const Case& c : {Case{"thread with COM", true}, Case{"thread without COM", false}}) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<frame::HartSinkReference> held;
    ULONG before = 0;
    eventsThread->Run([&] {
      before = sinkObject->References();
      ASSERT_EQ(frame::HartSinkReference::Hold(static_cast<IFdtCommunicationEvents*>(sinkObject), held), S_OK);
      EXPECT_GT(sinkObject->References(), before);
    });
    ASSERT_TRUE(held);
    std::thread([&] {
      const bool com = c.withCom && SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
      held.reset();
      if (com) CoUninitialize();
    }).join();
    // The release runs on the events thread, which serves its queue while it waits.
    eventsThread->Run([&] { EXPECT_TRUE(sinkObject->WaitForReferences(before)) << c.name << ": " << sinkObject->References() << " references, " << before << " before"; });
  }
}

}  // namespace
