// The communication provider between the stand-in frame and the DTM's threads, as the core runs
// it: the frame's thread with its HART channel (FDT 1.2 or 1.2.1) and a scripted responder; the
// DTM's worker thread, which sends the requests and waits for the answers; and the frame link
// (CDTMBaseImpl, not started up: its status with the state machine and its access to the parent
// channel are all the provider uses), given the channel on the frame's thread as SetCommunication
// gives it, and handing it out anew from the interface table on every call, on the calling thread.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "communication/CommunicationProvider.h"
#include "communication/HartXMLBuilder.h"
#include "dtmbase/DTMBaseImpl.h"
#include "foundation/BaseException.h"
#include "foundation/GIT.h"
#include "frame/FrameThread.h"
#include "frame/HartChannel.h"
#include "frame/ScriptedHartResponder.h"
#include "platform/com/AtlCom.h"
#include "platform/com/ComApi.h"

namespace provider {

inline std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// How a provider call ended: 0 when it returned, else the framework code of its CBaseException.
struct Failure {
  WORD code = 0;
  std::wstring info;
  bool operator==(const Failure&) const = default;
};
inline void PrintTo(const Failure& failure, std::ostream* out) {
  *out << "0x" << std::hex << failure.code << std::dec << " \"" << Narrow(failure.info) << "\"";
}
inline Failure FailureOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const CBaseException& e) {
    return {e.GetErrorCode(), e.GetAdditionalInfo().wstr()};
  }
  return {};
}

// What a wait gave.
struct Answer {
  int result = -1;
  std::wstring response;
  bool aborted = false;
};

// The locks of the library (the test program's module): held by every events thread and sink.
inline LONG LibraryLocks() { return _pAtlModule ? _pAtlModule->GetLockCount() : 0; }

// Waits in real time until the condition holds. Something that must happen is waited for without
// a wall-clock bound (a slow machine must not fail the test; ctest's per-test time-out guards
// against a hang); only a check that something does NOT happen passes a bound, and gets false
// when the condition did not hold within it.
inline bool Eventually(const std::function<bool()>& condition, int milliseconds = -1) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
  while (!condition()) {
    if (milliseconds >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class ProviderRig {
 public:
  explicit ProviderRig(frame::HartFdtVersion version = frame::HartFdtVersion::Fdt121,
                       frame::HartParentVersion parentVersion = {})
      : m_ComInitialized(SUCCEEDED(CoInitialize(nullptr))), m_LibraryLocks(LibraryLocks()) {
    frameThread.Run([&] {
      frame::HartChannelSettings settings;
      settings.fdtVersion = version;
      settings.parentVersion = parentVersion;
      ASSERT_EQ(S_OK, frame::HartChannel::Create(settings, responder, channel));
      link.SetCommunication(IFdtCommunicationPtr(static_cast<IFdtCommunication*>(channel)));
    });
    link.SetState(DTMState::CommunicationSet, true, L"");
  }

  // The provider goes first; then the frame lets go of the channel and with it of the sinks, and
  // the events threads end.
  ~ProviderRig() {
    provider.reset();
    DropChannel();
    EXPECT_TRUE(Eventually([&] { return LibraryLocks() <= m_LibraryLocks; })) << "an events thread did not end";
    if (m_ComInitialized) CoUninitialize();
  }

  // The frame takes the channel back (ReleaseCommunication); the DTM has no parent channel.
  void ReleaseCommunication() {
    frameThread.Run([&] { link.SetCommunication(nullptr); });
  }
  // The frame lets go of its channel altogether.
  void DropChannel() {
    frameThread.Run([&] {
      link.SetCommunication(nullptr);
      channel = nullptr;
    });
  }

  void Initialize() {
    frameThread.Run([&] { provider->Initialize(&link, &link); });
  }

  // A new invoke id, in upper case as the DTM writes GUIDs.
  std::wstring NextInvokeId() {
    wchar_t text[64];
    swprintf(text, 64, L"6A1F0C2E-3B4D-4E5F-8A9B-%012d", ++m_InvokeIds);
    return text;
  }

  Failure OnWorker(const std::function<void()>& work) {
    Failure failure;
    worker.Run([&] { failure = FailureOf(work); });
    return failure;
  }

  // The documents as the DTM builds them (on the calling thread).
  static _bstr_t ConnectDocument() { return CHartXMLBuilder().BuildConnectRequest(L"PV-101", 0, L""); }
  _bstr_t ExchangeDocument(BYTE command) {
    return CHartXMLBuilder().BuildDataExchangeRequest(command, provider->GetCommunicationReference(), L"");
  }
  _bstr_t DisconnectDocument() {
    return CHartXMLBuilder().BuildDisconnectRequest(provider->GetCommunicationReference());
  }

  // The requests on the worker.
  Failure Connect(const std::wstring& invokeId) {
    return OnWorker([&] { provider->ConnectRequest(invokeId.c_str(), FdtHartProtocolId, ConnectDocument()); });
  }
  Failure Transact(const std::wstring& invokeId, BYTE command = 0, bool keep = false) {
    return OnWorker([&] { provider->TransactionRequest(invokeId.c_str(), ExchangeDocument(command), keep); });
  }
  Failure Disconnect(const std::wstring& invokeId) {
    return OnWorker([&] { provider->DisconnectRequest(invokeId.c_str(), DisconnectDocument()); });
  }
  Answer Wait(const std::wstring& invokeId, DWORD timeoutMs = INFINITE) {
    Answer answer;
    worker.Run([&] {
      CCommunicationRequest record;
      answer.result = provider->WaitForResponse(invokeId.c_str(), record, timeoutMs);
      answer.response = record.GetResponse().wstr();
      answer.aborted = record.IsAborted();
    });
    return answer;
  }

  // Initialized and connected: Online with the channel's reference.
  void BringOnline() {
    Initialize();
    const std::wstring invokeId = NextInvokeId();
    const size_t answers = channel->Answers().size();
    ASSERT_EQ(Failure{}, Connect(invokeId));
    ASSERT_EQ(CResponseQueue::WaitResponse, Wait(invokeId).result);
    ASSERT_EQ(DTMState::Online, link.GetState());
    // The channel records its answer once the sink's call has returned.
    ASSERT_TRUE(channel->WaitForAnswers(answers + 1, INFINITE));
  }

  LONG DtmState() { return link.GetState(); }
  std::wstring Reference() { return provider->GetCommunicationReference().wstr(); }

  // The test's thread is an apartment too (it reads documents and destroys the provider).
  const bool m_ComInitialized;
  const LONG m_LibraryLocks;
  frame::FrameThread frameThread;  // the frame's thread; the channel lives here
  frame::FrameThread worker;       // the DTM's worker thread
  std::shared_ptr<frame::ScriptedHartResponder> responder = std::make_shared<frame::ScriptedHartResponder>();
  CComPtr<frame::HartChannel> channel;
  CDTMBaseImpl link;
  std::unique_ptr<CCommunicationProvider> provider = std::make_unique<CCommunicationProvider>();

 private:
  int m_InvokeIds = 0;
};

// A wait for a response on a thread of its own, for a test that acts while the wait blocks.
class PendingWait {
 public:
  PendingWait(CCommunicationProvider& provider, std::wstring invokeId, DWORD timeoutMs)
      : m_Thread([this, &provider, invokeId, timeoutMs] {
          const bool com = SUCCEEDED(CoInitialize(nullptr));
          CCommunicationRequest record;
          m_Answer.result = provider.WaitForResponse(invokeId.c_str(), record, timeoutMs);
          m_Answer.response = record.GetResponse().wstr();
          m_Answer.aborted = record.IsAborted();
          if (com) CoUninitialize();
        }) {}
  ~PendingWait() {
    if (m_Thread.joinable()) m_Thread.join();
  }
  PendingWait(const PendingWait&) = delete;
  PendingWait& operator=(const PendingWait&) = delete;

  Answer Get() {
    if (m_Thread.joinable()) m_Thread.join();
    return m_Answer;
  }

 private:
  Answer m_Answer;
  std::thread m_Thread;
};

}  // namespace provider
