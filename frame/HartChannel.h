// The stand-in frame's HART communication channel: the IFdtCommunication a frame gives a DTM with
// IDtm::SetCommunication, behaving as a communication DTM's channel does.
//
//   auto responder = std::make_shared<frame::ScriptedHartResponder>();
//   responder->SetCommandDecision(3, frame::HartDecision::Reply({.data = {0x01}}).After(200));
//   CComPtr<frame::HartChannel> channel;
//   frame::HartChannel::Create({}, responder, channel);        // on a thread with COM
//   dtm->SetCommunication(channel, &ok);
//   ...
//   channel->RequestCount(frame::HartRequestKind::Transaction);
//   channel->Answers();                                        // what reached the DTM's sink
//
// What it does:
// - ConnectRequest, DisconnectRequest and TransactionRequest read their FDT HART document (and
//   validate it against the HART communication schema of an FDT schema folder), check the call
//   (a sink, the HART protocol id, an invoke id not already pending, a connection that is open)
//   and ask the responder. An accepted request answers TRUE; its answer goes to the sink given at
//   connect time with the same invoke id: from the channel's own thread (at once or later on the
//   platform clock), or from inside the call. A refused request answers FALSE, a failed one its
//   HRESULT; neither leaves anything pending.
// - A connect gives the new connection a fresh communication reference. An FDT 1.2 channel
//   answers with OnConnectResponse; an FDT 1.2.1 channel with OnConnectResponse2 and the parent
//   information document when the sink has IFdtCommunicationEvents2, else OnConnectResponse.
//   The connection is open once its answer went out (a communication-error answer leaves none).
//   A disconnect closes it when its answer went out (a communication-error answer keeps it open);
//   no transaction is taken while the disconnect is pending. Transactions still pending when the
//   disconnect answer goes out are answered first, each with an FDT communication error "abort",
//   as a communication DTM answers every request it took.
// - Abort closes the connection its document names (the DTM's namespaced abort document or its
//   plain one) and drops every answer still pending for it; the sink hears nothing more of it. A
//   document that names no connection changes nothing; a responder may fail the call, which then
//   closes nothing. AbortConnection is the channel's own abort: the connection goes the same way
//   and the sink receives OnAbort with its reference from the channel's thread. SendAbort names
//   another reference to the sink of a connection that stays open.
// - What a responder can make of an answer besides its outcome and time: another letter case of
//   the invoke id, the same answer twice, an answer that still comes after its connection has
//   closed (stale), malformed parent information in the connect answer.
// - GetSupportedProtocols names the HART protocol (or what the responder gives, or fails).
//   Sequences are not supported: SequenceBegin, SequenceStart and SequenceEnd answer FALSE.
// - Every call is recorded with its time (platform clock) and calling thread, every answer that
//   went to a sink with its time, thread and the sink's HRESULT (RPC_E_DISCONNECTED for a sink
//   whose apartment has ended; the channel goes on).
// - Releasing the channel's last reference drops the answers still pending and lets go of the
//   sinks. An answer being given at that moment keeps the channel until the sink's call has
//   returned; the channel then ends on its own thread.
//
// Windows behaviour kept: a null out-pointer gives E_POINTER. The sink crosses to the channel's
// thread through the global interface table (HartSinkReference), so that its calls run in the
// sink's own apartment.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frame/DispatchWithoutTypeInfo.h"
#include "frame/HartChannelThread.h"
#include "frame/HartDocuments.h"
#include "frame/HartResponder.h"
#include "platform/com/ComPtr.h"
#include "platform/fdt/Fdt.h"

namespace frame {

class HartSinkReference;

enum class HartFdtVersion {
  Fdt12,   // answers connects with OnConnectResponse
  Fdt121,  // answers connects with OnConnectResponse2 where the sink has it
};

struct HartChannelSettings {
  HartFdtVersion fdtVersion = HartFdtVersion::Fdt121;
  // The FDT version an FDT 1.2.1 channel names in its connect answers.
  HartParentVersion parentVersion;
  // Whether requests are validated against the HART communication schema of schemaFolder.
  bool validateRequests = true;
  // An FDT schema folder; empty: the project's folder of fdtVersion (data/FDTSchemas/1.2, 1.2.1).
  std::wstring schemaFolder;
};

// One call of IFdtCommunication.
struct HartRequestRecord {
  HartRequest request;                  // the call's arguments and what its document gave
  ULONGLONG tick = 0;                   // GetTickCount64() at the call
  DWORD threadId = 0;                   // the calling thread
  HRESULT hr = S_OK;                    // the call's HRESULT
  VARIANT_BOOL result = VARIANT_FALSE;  // its result: VARIANT_TRUE when accepted (Abort: when it
                                        // closed a connection)
  std::wstring refusal;                 // why it was not accepted; empty when it was
  std::optional<HartDecision> decision; // the responder's decision when it was asked
};

enum class HartAnswerKind {
  ConnectResponse,      // IFdtCommunicationEvents::OnConnectResponse
  ConnectResponse2,     // IFdtCommunicationEvents2::OnConnectResponse2
  DisconnectResponse,   // OnDisconnectResponse
  TransactionResponse,  // OnTransactionResponse
  Abort,                // OnAbort
};

// One callback the channel made on a sink.
struct HartAnswerRecord {
  HartAnswerKind kind = HartAnswerKind::TransactionResponse;
  std::wstring invokeId;                // the request's; empty for OnAbort
  std::wstring communicationReference;  // the connection's
  std::wstring response;                // the response document (empty for OnAbort)
  std::wstring parentInformation;       // OnConnectResponse2 only
  bool inCall = false;                  // made from inside the request call
  ULONGLONG tick = 0;                   // GetTickCount64() when it was made
  DWORD threadId = 0;                   // the thread that made it
  HRESULT hr = S_OK;                    // what the sink answered
  bool atDisconnect = false;            // a transaction answered with an abort error because its
                                        // connection was disconnected first
  bool stale = false;                   // given after its connection had closed
};

class HartChannel final : public DispatchWithoutTypeInfo<IFdtCommunication> {
 public:
  // Creates a channel (the calling thread must have initialized COM: the schemas load through the
  // schema cache). Fails with the schema cache's HRESULT when the schemas do not load.
  static HRESULT Create(const HartChannelSettings& settings, std::shared_ptr<IHartResponder> responder,
                        CComPtr<HartChannel>& channel);
  // The project's FDT schema folder of a version.
  static std::wstring DefaultSchemaFolder(HartFdtVersion version);

  // --- behind the channel -----------------------------------------------------------------------
  void SetResponder(std::shared_ptr<IHartResponder> responder);
  // The channel's own abort of a connection: the connection closes, its pending answers are
  // dropped and its sink receives OnAbort from the channel's thread. False when there is no such
  // connection.
  bool AbortConnection(const std::wstring& communicationReference);
  // An OnAbort that names namedReference, sent from the channel's thread to the sink of the open
  // connection communicationReference, which stays open (an abort for a reference that is not
  // the live one). False when there is no such connection.
  bool SendAbort(const std::wstring& communicationReference, const std::wstring& namedReference);

  // --- the record ---------------------------------------------------------------------------------
  std::vector<HartRequestRecord> Requests() const;
  std::vector<HartRequestRecord> Requests(HartRequestKind kind) const;
  size_t RequestCount(HartRequestKind kind) const;
  std::vector<HartAnswerRecord> Answers() const;
  // Wait in real time (also under the virtual clock) until the record holds that many; INFINITE
  // waits without bound.
  bool WaitForAnswers(size_t count, DWORD realTimeoutMs) const;
  bool WaitForRequests(HartRequestKind kind, size_t count, DWORD realTimeoutMs) const;
  void ClearRecords();

  // --- state ----------------------------------------------------------------------------------------
  // The references of the open connections.
  std::vector<std::wstring> OpenConnections() const;
  // Answers accepted and not yet given (HartTiming::Never ones included).
  size_t PendingAnswers() const;
  DWORD ThreadId() const { return thread_.ThreadId(); }

  // --- IUnknown (IDispatch: DispatchWithoutTypeInfo) ------------------------------------------------
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // --- IFdtCommunication ----------------------------------------------------------------------------
  STDMETHODIMP Abort(FdtXmlDocument fieldbusFrame) override;
  STDMETHODIMP ConnectRequest(IFdtCommunicationEvents* callBack, FdtUUIDString invokeId, FdtUUIDString protocolId,
                              FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) override;
  STDMETHODIMP DisconnectRequest(FdtUUIDString invokeId, FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) override;
  STDMETHODIMP TransactionRequest(FdtUUIDString invokeId, FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) override;
  STDMETHODIMP GetSupportedProtocols(FdtXmlDocument* result) override;
  STDMETHODIMP SequenceBegin(FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) override;
  STDMETHODIMP SequenceStart(FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) override;
  STDMETHODIMP SequenceEnd(FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) override;

 private:
  enum class ConnectionState { Connecting, Open, Closing };
  struct Connection {
    std::wstring tag;
    BYTE shortAddress = 0;
    ConnectionState state = ConnectionState::Connecting;
    std::shared_ptr<HartSinkReference> sink;
  };
  struct Pending {
    HartRequestKind kind = HartRequestKind::Transaction;
    HartOutcome outcome = HartOutcome::Answer;
    std::wstring invokeId;
    std::wstring reference;
    std::wstring response;
    std::optional<std::wstring> parentInformation;
    int copies = 1;
    bool otherCaseInvokeId = false;
    bool stale = false;
    std::shared_ptr<HartSinkReference> sink;  // kept for a stale answer only
  };
  // One callback to make on a sink.
  struct Callback {
    HartAnswerRecord answer;
    std::optional<std::wstring> parentInformation;
    bool events2 = false;  // a connect answer: OnConnectResponse2 where the sink has it
  };

  HartChannel(const HartChannelSettings& settings, std::shared_ptr<IHartResponder> responder);
  ~HartChannel();

  bool TryAddRef();
  HartRequestRecord Begin(HartRequestKind kind, BSTR invokeId, BSTR document) const;
  HRESULT RefuseSequence(HartRequestKind kind, FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result);
  HRESULT RequestOnConnection(HartRequestKind kind, FdtUUIDString invokeId, FdtXmlDocument fieldbusFrame,
                              VARIANT_BOOL* result);
  HRESULT Refuse(HartRequestRecord& record, std::wstring reason, VARIANT_BOOL* result);
  // The responder failed the call: it answers the responder's HRESULT.
  HRESULT Fail(HartRequestRecord& record, const HartDecision& decision);
  bool InvokeIdPendingLocked(const std::wstring& invokeId) const;
  // Checks the connection a disconnect or transaction names and fills the request from it.
  bool OpenConnectionLocked(HartRequest& request, std::wstring& reason) const;
  HartDecision Ask(const HartRequest& request);
  HRESULT Accept(HartRequestRecord& record, const HartDecision& decision, IFdtCommunicationEvents* connectSink,
                 VARIANT_BOOL* result);
  void Deliver(ULONGLONG id, bool inCall);
  // Makes the callback on the sink and records it.
  void Call(const std::shared_ptr<HartSinkReference>& sink, Callback callback, bool inCall);
  void DeliverAbort(const std::shared_ptr<HartSinkReference>& sink, const std::wstring& reference);
  // Takes the connection out with every answer pending for it (but stale ones); its sink is
  // handed back.
  std::shared_ptr<HartSinkReference> CloseLocked(const std::wstring& reference);
  void Record(HartRequestRecord record);
  void Record(HartAnswerRecord answer);

  std::atomic<ULONG> refs_{0};
  const HartChannelSettings settings_;
  IXMLDOMSchemaCollectionPtr schemas_;  // null without validation

  mutable std::mutex mutex_;
  mutable std::condition_variable recordChanged_;
  std::shared_ptr<IHartResponder> responder_;
  std::map<std::wstring, Connection> connections_;  // by communication reference
  std::map<ULONGLONG, Pending> pending_;            // by answer id
  ULONGLONG nextId_ = 1;
  std::vector<HartRequestRecord> requests_;
  std::vector<HartAnswerRecord> answers_;

  // Last member: stopped first, so that no answer runs while the members go.
  HartChannelThread thread_;
};

}  // namespace frame
