// Test helpers for the stand-in frame's HART channel: a recording communication sink (the DTM's
// side), the request documents as the DTM writes them, and readers of the channel's answers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame/CommunicationSink.h"
#include "frame/HartDocuments.h"
#include "frame/MessagePump.h"
#include "platform/com/Bstr.h"
#include "platform/fdt/Fdt.h"
#include "platform/win32/Messages.h"
#include "platform/win32/Threads.h"
#include "platform/win32/Time.h"
#include "platform/xml/MsXml.h"

namespace harttest {

// One callback that reached the sink.
struct SinkCall {
  std::wstring method;  // "OnConnectResponse", "OnConnectResponse2", "OnDisconnectResponse", ...
  std::wstring invokeId;
  std::wstring reference;  // OnAbort
  std::wstring response;
  std::wstring parentInformation;
  DWORD threadId = 0;
  ULONGLONG tick = 0;
};

// The DTM's communication sink: records every callback with its thread. With events2 it also
// answers IFdtCommunicationEvents2, as the DTM's sink does.
class RecordingSink final : public frame::CommunicationSink {
 public:
  explicit RecordingSink(bool events2) : CommunicationSink(events2) {}

  // Runs inside every callback (after it was recorded).
  std::function<void(const SinkCall&)> onCall;

  std::vector<SinkCall> Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  size_t Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.size();
  }
  // The rule for waits in these tests: a wait for something that must happen (an answer, a call,
  // a reference count, a held call) has no wall-clock bound, so that a slow machine cannot fail
  // it; ctest's per-test time-out guards against a hang. Only a check that something does NOT
  // happen within a time passes a bound (slowness can only make it pass).
  static constexpr int kNoBound = -1;

  // Waits in real time (also under the virtual clock) until the sink has that many calls,
  // serving the calling thread's message queue meanwhile: calls into a sink that lives on the
  // waiting thread arrive there.
  bool WaitFor(size_t count, int milliseconds = kNoBound) const {
    return Until([&] { return Count() >= count; }, milliseconds);
  }
  // Waits the same way until the sink holds that many references.
  bool WaitForReferences(ULONG count, int milliseconds = kNoBound) const {
    return Until([&] { return References() == count; }, milliseconds);
  }

  static void Pump() { frame::DispatchPendingMessages(); }
  // Pumps until done() holds (true) or, with a bound, the time is up (false).
  static bool Until(const std::function<bool()>& done, int milliseconds = kNoBound) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    for (;;) {
      Pump();
      if (done()) return true;
      if (milliseconds >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  ~RecordingSink() override = default;
  HRESULT Answer(const frame::SinkAnswer& answer) override {
    SinkCall call;
    call.method = answer.method;
    call.invokeId = platform::BstrToWString(answer.invokeId);
    call.reference = platform::BstrToWString(answer.reference);
    call.response = platform::BstrToWString(answer.response);
    call.parentInformation = platform::BstrToWString(answer.parentInformation);
    call.threadId = GetCurrentThreadId();
    call.tick = GetTickCount64();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(call);
    }
    if (onCall) onCall(call);
    return S_OK;
  }

  mutable std::mutex mutex_;
  std::vector<SinkCall> calls_;
};

// The request documents as the DTM's document builder writes them (templates with TAB characters,
// prefixed data-type attributes, the abort's own prolog).
inline std::wstring ConnectDocument(const std::wstring& tag, const std::wstring& shortAddress,
                                    const std::wstring& systemTag = L"") {
  std::wstring system = systemTag.empty() ? L"" : L" fdt:systemTag='" + systemTag + L"'";
  return L"<?xml version='1.0'?>\t\t<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
         L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t<ConnectRequest fdt:tag='" + tag + L"'" + system +
         L" >\t\t<ShortAddress shortAddress='" + shortAddress + L"' />\t\t</ConnectRequest>\t\t</FDT>";
}
inline std::wstring DisconnectDocument(const std::wstring& reference) {
  return L"<?xml version='1.0'?>\t\t<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
         L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t<DisconnectRequest communicationReference='" + reference +
         L"' />\t\t</FDT>";
}
inline std::wstring ExchangeDocument(const std::wstring& command, const std::wstring& reference,
                                     const std::wstring& byteArray = L"") {
  std::wstring data = byteArray.empty() ? L"" : L"<fdt:CommunicationData byteArray='" + byteArray + L"'/>";
  return L"<?xml version='1.0'?>\t\t<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
         L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t<DataExchangeRequest commandNumber='" + command +
         L"' communicationReference='" + reference + L"' >" + data + L"\t\t</DataExchangeRequest>\t\t</FDT>";
}
inline std::wstring AbortDocument(const std::wstring& reference) {
  return L"<?xml version='1.0' ?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
         L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><Abort communicationReference='" + reference + L"' /></FDT>";
}
// The plain abort the DTM sends when it ends: no namespace at all.
inline std::wstring PlainAbortDocument(const std::wstring& reference) {
  return L"<?xml version='1.0' ?><FDT>\t<Abort communicationReference='" + reference + L"' /></FDT>";
}

// An answer document loaded for reading; selection names the HART namespace "hart", the data
// types "fdt", the connect-response schema "cr" and the information schema "dtmInfo".
inline IXMLDOMDocument2Ptr Load(const std::wstring& text) {
  IXMLDOMDocument2Ptr doc;
  EXPECT_EQ(doc.CreateInstance(CLSID_DOMDocument30), S_OK);
  doc->Putasync(VARIANT_FALSE);
  doc->PutvalidateOnParse(VARIANT_FALSE);
  EXPECT_EQ(doc->loadXML(text.c_str()), VARIANT_TRUE) << std::string(text.begin(), text.end());
  doc->setProperty(L"SelectionNamespaces",
                   L"xmlns:hart='x-schema:FDTHARTCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
                   L"xmlns:cr='x-schema:FDTConnectResponseSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' "
                   L"xmlns:proto='x-schema:DTMProtocolsSchema.xml'");
  return doc;
}

// The text of the node a selection finds; "<none>" when it finds none.
inline std::wstring Value(const std::wstring& document, const wchar_t* selection) {
  IXMLDOMDocument2Ptr doc = Load(document);
  if (!doc) return L"<none>";
  IXMLDOMNodePtr node = doc->selectSingleNode(selection);
  if (!node) return L"<none>";
  return node->Gettext().wstr();
}

}  // namespace harttest
