// CCommunicationProvider: the DTM's client of the parent channel's IFdtCommunication. It sends
// connect, disconnect and transaction requests under invoke ids, files each one as pending before
// the frame is called, and lets the caller wait for the answer with WaitForResponse. The frame
// answers through a COM sink on the provider's own events thread; the response handlers there
// match the answer to its pending request, keep the DTM state and the provider's communication
// state in step (through IDTMStatus::SetState, never forced), keep the communication reference
// and the parent's FDT version, and file the answer in the response queue for the one waiter.
// It also owns the mutex through which one user at a time talks to the device.
//
//   provider.Initialize(status, access);                 // the frame set the channel
//   provider.ConnectRequest(id, FdtHartProtocolId, document);
//   CCommunicationRequest answer;
//   if (provider.WaitForResponse(id, answer, INFINITE) == CResponseQueue::WaitResponse) ...
//   provider.Terminate();                                 // shut-down
//
// Locks: the state lock serializes the operations that change the connection (the checks of a
// request, every state step, a handler's update); the pending-map lock guards the pending
// requests; the response queue has its own lock. They are taken in that order only. The values
// that other threads read (initialized flag, communication state, reference, parent version, the
// status and access pointers) are guarded by a value lock of their own that is never held while
// anything else is called, so a reader never waits behind a state step: a state observer that
// calls the frame's thread while a state step runs does not block a frame thread that asks
// whether the DTM is connected.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "communication/CommunicationEvents.h"
#include "communication/CommunicationRequest.h"
#include "communication/Optimizable.h"
#include "communication/ResponseQueue.h"
#include "communication/SchemaVersion.h"
#include "dtmbase/DTMStatus.h"
#include "dtmbase/FdtInterfaceAccess.h"
#include "platform/win32/Synchronization.h"

class CCommunicationEventsLink;

// ConnectRequest while a connection exists. The error-text table has no text for it.
inline constexpr WORD DTM_E_CONNECTION_EXISTS = 0x962;

class CCommunicationProvider : public _IFdtCommunicationEvents, public _IFdtCommunicationEvents2, public IOptimizable {
 public:
  // The provider's view of the connection; every change goes with a change of the DTM state.
  enum CommunicationState : LONG {
    Aborted = 0,        // the frame aborted the connection (DTM CommunicationSet)
    Connected = 1,      // DTM Online
    NotConnected = 2,   // DTM CommunicationSet
    Connecting = 3,     // DTM GoingOnline
    Disconnecting = 4,  // DTM GoingOffline
  };

  // The plain abort document that Terminate sends for a live reference.
  static _bstr_t BuildTerminationAbort(const _bstr_t& communicationReference);

  // Not initialized, NotConnected, no reference, parent version 0.0.0.0, no events thread.
  CCommunicationProvider();
  CCommunicationProvider(const CCommunicationProvider&) = delete;
  CCommunicationProvider& operator=(const CCommunicationProvider&) = delete;
  // From here no frame callback reaches the provider; one that runs already is waited for
  // (serving this thread's messages meanwhile). The events thread is asked to end and ends by
  // itself once the frame has let go of the sink (or after 10 s of waiting for that).
  ~CCommunicationProvider() override;

  // _IFdtCommunicationEvents and _IFdtCommunicationEvents2: the entry points of the sink. Each
  // calls its handler; a failure is logged at level 1, never passed on. AbortReceived does so only
  // while the provider is initialized.
  void AbortReceived(const _bstr_t& communicationReference) override;
  void ConnectResponseReceived(const _bstr_t& invokeId, const _bstr_t& response) override;
  void DisconnectResponseReceived(const _bstr_t& invokeId, const _bstr_t& response) override;
  void TransactionResponseReceived(const _bstr_t& invokeId, const _bstr_t& response) override;
  void ConnectResponse2Received(const _bstr_t& invokeId, const _bstr_t& parentVersionXml,
                                const _bstr_t& response) override;

 protected:
  // The response handlers (events thread).
  // The live connection ends (DTM CommunicationSet with an FDT CommunicationError document,
  // state Aborted) and every pending request is failed as aborted; an abort for another
  // reference is ignored.
  virtual void OnAbortHandler(const _bstr_t& communicationReference);
  // A connect response of an FDT 1.2 parent: parent version 0.0.0.0.
  virtual void OnConnectResponseHandler(const _bstr_t& invokeId, const _bstr_t& response);
  // Without a pending disconnect the response is dropped. A response without a communication
  // error ends the connection; one with an error while Disconnecting keeps it (back to Online).
  virtual void OnDisconnectResponseHandler(const _bstr_t& invokeId, const _bstr_t& response);
  // Files the response of a pending transaction; a kept request stays pending.
  virtual void OnTransactionResponseHandler(const _bstr_t& invokeId, const _bstr_t& response);
  // Takes the parent's FDT version (0.0.0.0, logged at level 1, when the document does not give
  // one), then, for a pending connect, the reference: a usable one makes the DTM Online, none
  // CommunicationSet. The response is filed in either case.
  virtual void OnConnectResponse2Handler(const _bstr_t& invokeId, const _bstr_t& parentVersionXml,
                                         const _bstr_t& response);

 public:
  // Sends the caller's abort document to the frame and fails every pending request as aborted
  // (each waiter wakes with an aborted record); afterwards CommunicationSet, NotConnected. The
  // frame's result is not examined.
  virtual void Abort(const _bstr_t& abortXml);
  // The requests. Each is checked (initialized 0x210, the state machine 0x20D, the reference:
  // present 0x962 for a connect, missing 0x222 for the others, the parent channel 0x21E), filed
  // as pending under its invoke id (in lower case, so the frame may answer in any case) and sent
  // with no lock held. A refusal fails with 0x237, a failed call with 0x225 and the HRESULT in
  // signed decimal; both remove the pending entry and roll the state back (a connect to
  // CommunicationSet, a disconnect to Online). The answer is awaited with WaitForResponse.
  virtual void ConnectRequest(const _bstr_t& invokeId, const _bstr_t& protocolId, const _bstr_t& requestXml);
  virtual void DisconnectRequest(const _bstr_t& invokeId, const _bstr_t& requestXml);
  virtual void TransactionRequest(const _bstr_t& invokeId, const _bstr_t& requestXml, bool keepPending);
  // The parent channel's protocols document (0x210, 0x20D, 0x21E; a failed call 0x225).
  virtual _bstr_t GetSupportedProtocols();
  // Not supported: 0x210 before Initialize and after Terminate, 0x20D where the state machine
  // refuses them, else 0x213.
  virtual void SequenceBegin();
  virtual void SequenceStart();
  virtual void SequenceEnd();
  // True when the document carries a non-empty communicationError attribute, and when it does
  // not load (logged).
  virtual bool HasCommunicationError(const _bstr_t& xml);
  // The document's communicationReference (else fftypes:communicationReference) into reference;
  // false when that is a usable reference, true (with an empty reference) when it is missing,
  // empty or the null GUID, or when the document does not load (logged).
  virtual bool ExtractCommunicationReference(const _bstr_t& xml, _bstr_t& reference);

  // Stores the two faces (a null access is taken from the status by a dynamic cast), starts the
  // events thread the first time, enables the response queue. A null status fails with 0x227
  // "poDTMStatus == NULL", a missing access with 0x227; an events thread that does not come up
  // within 10 s with 0x220.
  void Initialize(IDTMStatus* status, IFdtInterfaceAccess* access);
  // Shut-down: does nothing unless initialized. Disables the response queue (a waiter wakes with
  // WaitEnded), sends the plain abort document for a live reference, drops the pending
  // requests and queued responses, forgets the status and lets go of the held channel. Answers
  // that are still on their way change nothing afterwards. The events thread keeps running.
  void Terminate();

  bool IsInitialized();
  // Initialized and the DTM is Online.
  bool IsConnected();
  CommunicationState GetCommunicationState();
  _bstr_t GetCommunicationReference();
  SchemaVersion GetParentVersion();
  // The events thread (0 until Initialize started it).
  DWORD GetEventsThreadId() const { return m_EventsThreadId; }

  // The ownership mutex: re-entrant per thread; true when obtained, also from an owner thread
  // that ended without releasing it; false on time-out.
  bool WaitForOwnership(DWORD timeoutMs);
  // Releases it once (the owning thread only).
  void ReleaseOwnershipMutex();

  CResponseQueue& GetResponseQueue() { return m_ResponseQueue; }
  // WaitResponse (3) with the response in the record, WaitOccupied (2) when another caller waits,
  // WaitTimedOut (0), WaitEnded (1) when the queue was disabled. After a time-out the request is
  // no longer pending (unless kept): its late answer is dropped, and a connect or disconnect
  // falls back to its former state.
  int WaitForResponse(const _bstr_t& invokeId, CCommunicationRequest& record, DWORD timeoutMs);
  // Drops every pending request and every queued response.
  void ClearRequestsAndResponses();
  // Requests sent and not answered yet (informative).
  size_t GetPendingRequestCount();

  // IOptimizable: the parent channel, fetched on the calling thread, is held until
  // ReleaseHeldCommunication; it is not used for calls.
  void HoldCommunicationForThread() override;
  void ReleaseHeldCommunication() override;

 private:
  // The DTM's status and frame access as stored now (value lock).
  IDTMStatus* Status();
  IFdtInterfaceAccess* Access();
  // The status while initialized; null otherwise.
  IDTMStatus* InitializedStatus();
  // The checks every request begins with: initialized (0x210), then the state machine's
  // condition (0x20D). Answers the status.
  IDTMStatus* CheckedStatus(const _bstr_t& location, IncomingCondition condition);
  // The parent channel for the calling thread; 0x21E when there is none.
  IFdtCommunicationPtr ParentChannel(const _bstr_t& location);
  void RefuseSequence(const wchar_t* function, LONG line, IncomingCondition condition);
  // The FDT version of a parent's FDTConnectResponse document; 0.0.0.0, logged at level 1, when
  // the document does not load or a part is missing or does not convert.
  SchemaVersion ReadParentVersion(const _bstr_t& parentVersionXml);
  // The context text of log lines: the DTM's device tag.
  _bstr_t LogContext();
  void StartEventsThread();

  // State steps; the caller holds the state lock. Without a status (after Terminate) they do
  // nothing. A transition that the state machine refuses throws 0x206 and changes nothing.
  void SetOnline();
  void SetGoingOnline();
  void SetGoingOffline();
  void ResetToCommunicationSet();
  void ResetAfterAbort();
  // Online with the reference of a new connection.
  void SetConnected(const _bstr_t& reference);
  // The communication state and, when given, the reference change together with the DTM state.
  void StateStep(LONG dtmState, CommunicationState state, const _bstr_t* reference, const _bstr_t& document);

  // The pending-request map.
  void AddPendingRequest(LONG type, const _bstr_t& invokeId, bool keep);
  std::unique_ptr<CCommunicationRequest> TakePendingRequest(const _bstr_t& invokeId, bool copyIfKept);
  bool IsPendingKept(const _bstr_t& invokeId);
  // Takes the entry; a connect still GoingOnline falls back to CommunicationSet, a disconnect
  // still GoingOffline to Online.
  void RemovePendingRequest(const _bstr_t& invokeId);
  void DropPendingRequests();
  void AbortPendingRequests();

  void SendTerminationAbort();
  // The sink for the calling thread; null when there is none.
  IFdtCommunicationEventsPtr FetchSink() noexcept;

  bool m_Initialized = false;
  HANDLE m_EventsThread = nullptr;
  DWORD m_EventsThreadId = 0;
  CRITICAL_SECTION m_StateLock;
  HANDLE m_OwnershipMutex;
  CRITICAL_SECTION m_PendingLock;
  std::map<std::wstring, std::unique_ptr<CCommunicationRequest>> m_PendingRequests;
  std::atomic<DWORD> m_SinkCookie{0};
  CommunicationState m_CommunicationState = NotConnected;
  IFdtCommunicationPtr m_HeldChannel;
  DWORD m_HolderThreadId = 0;
  IDTMStatus* m_Status = nullptr;
  IFdtInterfaceAccess* m_InterfaceAccess = nullptr;
  _bstr_t m_CommunicationReference{L""};
  SchemaVersion m_ParentVersion;
  CResponseQueue m_ResponseQueue;
  // Shared with the sink; cleared first when the provider goes.
  std::shared_ptr<CCommunicationEventsLink> m_EventsLink;
  CRITICAL_SECTION m_ValueLock;
};
