/*
 * Takes FDT communication requests over COM, lets a responder decide on them, and answers through
 * the sink given with the connect request. A request is checked, put to the responder and, once
 * accepted, stored as a pending answer under a number; Deliver later takes that number, moves the
 * connection to its next state and calls the sink. The connections, the pending answers and both
 * records share one mutex, which is not held while the responder decides or the sink is called.
 * Methods ending in Locked expect their caller to hold it.
 */
#include "frame/HartChannel.h"

#include <algorithm>

#include "frame/ComText.h"
#include "frame/HartSinkReference.h"
#include "platform/com/Bstr.h"
#include "platform/com/Guid.h"
#include "platform/win32/TextCase.h"
#include "platform/win32/Threads.h"
#include "platform/win32/Time.h"

#ifndef FRAME_SCHEMA_ROOT
#error "FRAME_SCHEMA_ROOT names the folder of the FDT schema sets"
#endif

namespace frame {
namespace {

// The text with the letter case of every letter turned.
std::wstring OtherCase(std::wstring text) {
  // A letter that lowering changes was upper case and stays lowered; anything else is raised,
  // which leaves digits and hyphens as they are. "aB-1" becomes "Ab-1".
  for (wchar_t& c : text) {
    const wchar_t lower = platform::LowerChar(c);
    c = lower != c ? lower : platform::UpperChar(c);
  }
  return text;
}

// A fresh communication reference: a UUID in upper case without braces.
std::wstring NewReference() {
  UUID id{};
  UuidCreate(&id);
  const std::wstring braced = platform::GuidToBracedString(id);
  // The first and the last character are the braces: of a 38-character text the 36 between them
  // remain.
  return braced.substr(1, braced.size() - 2);
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Creation and lifetime

std::wstring HartChannel::DefaultSchemaFolder(HartFdtVersion version) {
  // Fdt12 gives the root followed by "/1.2", any other version "/1.2.1". The root is widened char
  // by char, which carries ASCII over unchanged.
  const std::string root = FRAME_SCHEMA_ROOT;
  return std::wstring(root.begin(), root.end()) + (version == HartFdtVersion::Fdt12 ? L"/1.2" : L"/1.2.1");
}

// The schemas are loaded before the channel is made, so a folder that cannot be loaded returns its
// HRESULT and leaves channel null. With validateRequests off no folder is touched, and the parser
// is later handed a null schema collection.
HRESULT HartChannel::Create(const HartChannelSettings& settings, std::shared_ptr<IHartResponder> responder,
                            CComPtr<HartChannel>& channel) {
  channel = nullptr;
  IXMLDOMSchemaCollectionPtr schemas;
  if (settings.validateRequests) {
    const std::wstring folder =
        settings.schemaFolder.empty() ? DefaultSchemaFolder(settings.fdtVersion) : settings.schemaFolder;
    HRESULT hr = HartDocuments::LoadSchemas(folder, HartDocuments::RequestSchemaFiles(), schemas, nullptr);
    if (FAILED(hr)) return hr;
  }
  CComPtr<HartChannel> created(new HartChannel(settings, std::move(responder)));
  created->schemas_ = schemas;
  channel = created;
  return S_OK;
}

HartChannel::HartChannel(const HartChannelSettings& settings, std::shared_ptr<IHartResponder> responder)
    : settings_(settings), responder_(std::move(responder)) {}

HartChannel::~HartChannel() {
  // No answer runs after this; the connections' sinks and the pending answers go with the members.
  thread_.Stop();
}

// Takes a reference only while someone else still holds one. A plain AddRef would raise a count of
// 0 to 1 on an object whose destructor is already running, and the matching Release would delete
// it again. When the exchange fails, count is reloaded with the present value, so the loop tests
// for zero anew each time.
bool HartChannel::TryAddRef() {
  ULONG count = refs_.load();
  while (count != 0) {
    if (refs_.compare_exchange_weak(count, count + 1)) return true;
  }
  return false;
}

STDMETHODIMP HartChannel::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // All three ids yield the same pointer, which keeps the COM identity rule that IUnknown is the
  // same whichever interface it is asked from.
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IFdtCommunication) {
    *ppv = static_cast<IFdtCommunication*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) HartChannel::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) HartChannel::Release() {
  // The count is kept in a local because the member no longer exists after the delete.
  const ULONG count = --refs_;
  if (count == 0) delete this;
  return count;
}

// ------------------------------------------------------------------------------------------------
// Behind the channel, the record and the state

void HartChannel::SetResponder(std::shared_ptr<IHartResponder> responder) {
  // A request that is being decided at this moment keeps its own hold on the former responder and
  // finishes with it; the next request asks the new one.
  std::lock_guard<std::mutex> lock(mutex_);
  responder_ = std::move(responder);
}

// Closes the connection at once but tells the sink later, on the channel's thread. When this
// returns true, the reference is already unknown to new requests and its pending answers are
// withdrawn, except stale ones. An unknown reference returns false and sends nothing.
bool HartChannel::AbortConnection(const std::wstring& communicationReference) {
  std::shared_ptr<HartSinkReference> sink;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sink = CloseLocked(communicationReference);
  }
  if (!sink) return false;
  // The work takes the only hold on the sink, so that it is let go on the channel's thread once
  // the abort went out, not on the caller's.
  thread_.Schedule(GetTickCount64(), [this, sink = std::move(sink), communicationReference] {
    DeliverAbort(sink, communicationReference);
  });
  return true;
}

// Sends an abort without closing anything: the connection and its pending answers stay as they
// are. The sink is that of communicationReference, while the abort names namedReference, which may
// be another connection's or nobody's.
bool HartChannel::SendAbort(const std::wstring& communicationReference, const std::wstring& namedReference) {
  std::shared_ptr<HartSinkReference> sink;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = connections_.find(communicationReference);
    if (it != connections_.end()) sink = it->second.sink;
  }
  if (!sink) return false;
  thread_.Schedule(GetTickCount64(),
                   [this, sink = std::move(sink), namedReference] { DeliverAbort(sink, namedReference); });
  return true;
}

std::vector<HartRequestRecord> HartChannel::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<HartRequestRecord> HartChannel::Requests(HartRequestKind kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<HartRequestRecord> result;
  for (const HartRequestRecord& r : requests_)
    if (r.request.kind == kind) result.push_back(r);
  return result;
}

size_t HartChannel::RequestCount(HartRequestKind kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(
      std::count_if(requests_.begin(), requests_.end(), [kind](const HartRequestRecord& r) { return r.request.kind == kind; }));
}

std::vector<HartAnswerRecord> HartChannel::Answers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return answers_;
}

// Counts the answers since the last ClearRecords. An answer is recorded after its sink call has
// returned, so true means that those calls are over. The bound is real time, and the wait does not
// serve the calling thread's message queue.
bool HartChannel::WaitForAnswers(size_t count, DWORD realTimeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  auto enough = [&] { return answers_.size() >= count; };
  // INFINITE waits without bound, as a Win32 wait does.
  if (realTimeoutMs == INFINITE) {
    recordChanged_.wait(lock, enough);
    return true;
  }
  return recordChanged_.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), enough);
}

// Counts requests of this kind only, refused ones included. An accepted request is recorded before
// its answer is delivered or scheduled, so it can be seen here while the answer is still pending.
bool HartChannel::WaitForRequests(HartRequestKind kind, size_t count, DWORD realTimeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  auto enough = [&] {
    return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(),
                                             [kind](const HartRequestRecord& r) { return r.request.kind == kind; })) >= count;
  };
  if (realTimeoutMs == INFINITE) {
    recordChanged_.wait(lock, enough);
    return true;
  }
  return recordChanged_.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), enough);
}

// Only the records go; connections and pending answers live on. Later waits count from zero again,
// and an answer to a request made before the clearing still counts when it arrives.
void HartChannel::ClearRecords() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
  answers_.clear();
}

// A connection whose connect is still unanswered is left out. One that is being disconnected is
// still listed, because it exists until the disconnect response is delivered.
std::vector<std::wstring> HartChannel::OpenConnections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::wstring> result;
  for (const auto& [reference, connection] : connections_)
    if (connection.state != ConnectionState::Connecting) result.push_back(reference);
  return result;
}

// Includes answers that are never to be sent, which stay here until something closes their
// connection.
size_t HartChannel::PendingAnswers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

// All waiters are woken because each may wait for another kind or count. This happens after the
// lock is released, so that a woken thread does not at once block on the mutex again.
void HartChannel::Record(HartRequestRecord record) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(std::move(record));
  }
  recordChanged_.notify_all();
}

void HartChannel::Record(HartAnswerRecord answer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(std::move(answer));
  }
  recordChanged_.notify_all();
}

// ------------------------------------------------------------------------------------------------
// The requests

HartRequestRecord HartChannel::Begin(HartRequestKind kind, BSTR invokeId, BSTR document) const {
  // The tick is taken on entry, before the checks and the responder, and a delayed answer is timed
  // from it.
  HartRequestRecord record;
  record.request.kind = kind;
  record.request.invokeId = platform::BstrToWString(invokeId);
  record.request.document = platform::BstrToWString(document);
  record.tick = GetTickCount64();
  record.threadId = GetCurrentThreadId();
  return record;
}

// A refusal is an answer and not a COM failure: the call returns S_OK and VARIANT_FALSE carries
// the no. The record is moved away here, so a caller returns straight after this and does not use
// it again.
HRESULT HartChannel::Refuse(HartRequestRecord& record, std::wstring reason, VARIANT_BOOL* result) {
  record.hr = S_OK;
  record.result = VARIANT_FALSE;
  record.refusal = std::move(reason);
  if (result) *result = VARIANT_FALSE;
  Record(std::move(record));
  return S_OK;
}

// Unlike a refusal, this gives the caller the responder's own HRESULT. The out-value keeps what
// the caller set before, and the record is used up here too.
HRESULT HartChannel::Fail(HartRequestRecord& record, const HartDecision& decision) {
  record.decision = decision;
  record.hr = decision.hr;
  record.refusal = L"The responder failed the call.";
  Record(std::move(record));
  return decision.hr;
}

// Invoke ids are UUID texts, so "AB" and "ab" count as the same id. The search covers the pending
// answers of all connections, not just those of the request's own.
bool HartChannel::InvokeIdPendingLocked(const std::wstring& invokeId) const {
  return std::any_of(pending_.begin(), pending_.end(),
                     [&](const auto& entry) { return platform::EqualNoCase(entry.second.invokeId, invokeId); });
}

// Lets a request through only on an established connection and then copies tag and short address
// from it, since the responder and the response documents need them. On success reason is left
// untouched, which lets the caller judge by an empty reason alone.
bool HartChannel::OpenConnectionLocked(HartRequest& request, std::wstring& reason) const {
  auto it = connections_.find(request.communicationReference);
  if (it == connections_.end()) {
    reason = L"The communication reference names no connection.";
    return false;
  }
  if (it->second.state == ConnectionState::Connecting) {
    reason = L"The connection is not established yet.";
    return false;
  }
  if (it->second.state == ConnectionState::Closing) {
    reason = L"The connection is being disconnected.";
    return false;
  }
  request.tag = it->second.tag;
  request.shortAddress = it->second.shortAddress;
  request.hasShortAddress = true;
  return true;
}

// The responder is copied under the lock and asked outside it, so Decide may take its time or call
// back into the channel. Connections can therefore change while it decides. Without a responder
// each request is accepted.
HartDecision HartChannel::Ask(const HartRequest& request) {
  std::shared_ptr<IHartResponder> responder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    responder = responder_;
  }
  return responder ? responder->Decide(request) : HartDecision::Accept();
}

// The checks run in a fixed order and the first that fails gives the recorded reason: sink,
// protocol, invoke id, document, then an id already pending. A null result pointer comes before
// them all, because a refusal could not be reported without it.
STDMETHODIMP HartChannel::ConnectRequest(IFdtCommunicationEvents* callBack, FdtUUIDString invokeId,
                                         FdtUUIDString protocolId, FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) {
  HartRequestRecord record = Begin(HartRequestKind::Connect, invokeId, fieldbusFrame);
  record.request.protocolId = platform::BstrToWString(protocolId);
  if (!result) {
    record.hr = E_POINTER;
    Record(std::move(record));
    return E_POINTER;
  }
  *result = VARIANT_FALSE;
  if (!callBack) return Refuse(record, L"No sink was given.", result);
  if (!platform::EqualNoCase(record.request.protocolId, FdtHartProtocolId))
    return Refuse(record, L"The protocol is not supported.", result);
  if (record.request.invokeId.empty()) return Refuse(record, L"No invoke id was given.", result);
  std::wstring reason;
  if (!HartDocuments::ParseRequest(HartRequestKind::Connect, record.request.document, schemas_, record.request, reason))
    return Refuse(record, reason, result);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (InvokeIdPendingLocked(record.request.invokeId)) reason = L"A request with this invoke id is pending.";
  }
  if (!reason.empty()) return Refuse(record, reason, result);
  // The reference is made before the responder is asked, so that the responder already sees the
  // one the connect response will name.
  record.request.communicationReference = NewReference();
  const HartDecision decision = Ask(record.request);
  return Accept(record, decision, callBack, result);
}

STDMETHODIMP HartChannel::DisconnectRequest(FdtUUIDString invokeId, FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) {
  return RequestOnConnection(HartRequestKind::Disconnect, invokeId, fieldbusFrame, result);
}

STDMETHODIMP HartChannel::TransactionRequest(FdtUUIDString invokeId, FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) {
  return RequestOnConnection(HartRequestKind::Transaction, invokeId, fieldbusFrame, result);
}

// A disconnect or a transaction: both run on an open connection and take the same checks.
HRESULT HartChannel::RequestOnConnection(HartRequestKind kind, FdtUUIDString invokeId, FdtXmlDocument fieldbusFrame,
                                         VARIANT_BOOL* result) {
  HartRequestRecord record = Begin(kind, invokeId, fieldbusFrame);
  if (!result) {
    record.hr = E_POINTER;
    Record(std::move(record));
    return E_POINTER;
  }
  *result = VARIANT_FALSE;
  if (record.request.invokeId.empty()) return Refuse(record, L"No invoke id was given.", result);
  std::wstring reason;
  if (!HartDocuments::ParseRequest(kind, record.request.document, schemas_, record.request, reason))
    return Refuse(record, reason, result);
  {
    // Both checks are made under one hold of the lock. An empty reason afterwards means that both
    // passed and that the request now carries the connection's tag and address.
    std::lock_guard<std::mutex> lock(mutex_);
    if (InvokeIdPendingLocked(record.request.invokeId))
      reason = L"A request with this invoke id is pending.";
    else
      OpenConnectionLocked(record.request, reason);
  }
  if (!reason.empty()) return Refuse(record, reason, result);
  const HartDecision decision = Ask(record.request);
  return Accept(record, decision, nullptr, result);
}

// Turns the responder's decision into a pending answer and starts its delivery. The response and
// the sink hold are prepared first, outside the lock, so that a failure there leaves neither a
// connection nor a pending answer behind.
HRESULT HartChannel::Accept(HartRequestRecord& record, const HartDecision& decision,
                            IFdtCommunicationEvents* connectSink, VARIANT_BOOL* result) {
  const HartRequest& request = record.request;
  record.decision = decision;
  if (decision.outcome == HartOutcome::Refuse) return Refuse(record, L"The responder refused the request.", result);
  if (decision.outcome == HartOutcome::Fail) return Fail(record, decision);

  Pending pending;
  pending.kind = request.kind;
  pending.outcome = decision.outcome;
  pending.invokeId = request.invokeId;
  pending.reference = request.communicationReference;
  pending.parentInformation = decision.parentInformation;
  pending.copies = decision.copies;
  pending.otherCaseInvokeId = decision.otherCaseInvokeId;
  pending.stale = decision.stale;
  std::shared_ptr<HartSinkReference> sink;
  try {
    // A document from the decision replaces whatever would be built here, for any outcome. Without
    // one, an outcome such as AbortConnection keeps an empty response, as its delivery sends none.
    if (decision.document) {
      pending.response = *decision.document;
    } else if (decision.outcome == HartOutcome::CommunicationError) {
      pending.response = HartDocuments::CommunicationError(decision.error, request.tag);
    } else if (decision.outcome == HartOutcome::Answer) {
      switch (request.kind) {
        case HartRequestKind::Connect:
          pending.response = HartDocuments::ConnectResponse(request.tag, request.communicationReference);
          break;
        case HartRequestKind::Disconnect:
          pending.response = HartDocuments::DisconnectResponse(request.communicationReference);
          break;
        default:
          pending.response = HartDocuments::DataExchangeResponse(decision.reply.commandNumber.value_or(request.commandNumber),
                                                                 request.communicationReference, decision.reply);
          break;
      }
    }
    if (request.kind == HartRequestKind::Connect) {
      HRESULT hr = HartSinkReference::Hold(connectSink, sink);
      // Thrown so that a failed hold takes the same way out as a document that could not be built:
      // recorded with its HRESULT and returned to the caller.
      if (FAILED(hr)) throw _com_error(hr);
    }
  } catch (const _com_error& e) {
    record.hr = e.Error();
    record.refusal = L"The answer cannot be prepared.";
    Record(std::move(record));
    return e.Error();
  }

  ULONGLONG id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (request.kind == HartRequestKind::Connect) {
      Connection& connection = connections_[request.communicationReference];
      connection.tag = request.tag;
      connection.shortAddress = request.shortAddress;
      // Until the connect response is delivered, requests on this reference are refused.
      connection.state = ConnectionState::Connecting;
      connection.sink = sink;
      // A stale answer has to go out even after its connection is gone, so it keeps its own hold
      // on the sink. Other answers use the connection's sink and are withdrawn with it.
      if (pending.stale) pending.sink = sink;
    } else {
      auto it = connections_.find(request.communicationReference);
      if (it == connections_.end()) {
        // Closed while the responder decided (an abort on another thread).
        return Refuse(record, L"The communication reference names no connection.", result);
      }
      // Set only now that the disconnect is accepted: a refused one leaves the connection open.
      // From here on further requests on it are refused.
      if (request.kind == HartRequestKind::Disconnect) it->second.state = ConnectionState::Closing;
      if (pending.stale) pending.sink = it->second.sink;
    }
    id = nextId_++;
    pending_.emplace(id, std::move(pending));
  }
  // The connection, and a stale answer if there is one, keep the sink from here on. This local
  // hold must not outlast a connection that the answer closes.
  sink.reset();

  record.hr = S_OK;
  record.result = VARIANT_TRUE;
  // What is still needed is read now, because the next call moves the record away and request
  // refers into it. With a tick of 1000 and a delay of 200 the answer is due at 1200, even if the
  // responder took 150 of that; other timings give 1000.
  const HartTiming timing = decision.timing;
  const ULONGLONG due = record.tick + (timing == HartTiming::Later ? decision.delayMs : 0);
  Record(std::move(record));
  *result = VARIANT_TRUE;
  switch (timing) {
    case HartTiming::InCall:
      // The sink hears the answer before the requesting call has returned.
      Deliver(id, true);
      break;
    case HartTiming::AtOnce:
    case HartTiming::Later:
      // The scheduled work holds no reference to the channel, so a waiting answer does not keep it
      // alive; Deliver takes one when it runs. AtOnce differs from Later only in being due
      // already.
      thread_.Schedule(due, [this, id] { Deliver(id, false); });
      break;
    // The answer stays pending, so its invoke id remains taken until the connection closes, and a
    // connection waiting for it stays in its present state.
    case HartTiming::Never:
      break;
  }
  return S_OK;
}

// The call has no out-value, so an unreadable document or an unknown reference shows only in the
// record while the caller gets S_OK. Of the responder's decision only Fail counts; with any other
// outcome the connection is closed.
STDMETHODIMP HartChannel::Abort(FdtXmlDocument fieldbusFrame) {
  HartRequestRecord record = Begin(HartRequestKind::Abort, nullptr, fieldbusFrame);
  std::wstring reason;
  if (!HartDocuments::ParseRequest(HartRequestKind::Abort, record.request.document, schemas_, record.request, reason)) {
    record.refusal = reason;
    Record(std::move(record));
    return S_OK;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = connections_.find(record.request.communicationReference);
    if (it != connections_.end()) {
      record.request.tag = it->second.tag;
      record.request.shortAddress = it->second.shortAddress;
      record.request.hasShortAddress = true;
    }
  }
  const HartDecision decision = Ask(record.request);
  if (decision.outcome == HartOutcome::Fail) return Fail(record, decision);
  std::shared_ptr<HartSinkReference> sink;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sink = CloseLocked(record.request.communicationReference);
  }
  // The caller aborted the connection itself: its sink is let go without a word.
  if (sink) {
    // In the record, VARIANT_TRUE means that there was a connection to close.
    record.result = VARIANT_TRUE;
  } else {
    record.refusal = L"The communication reference names no connection.";
  }
  // Let go before the record is made, so that whoever waits for this abort finds the hold already
  // given up.
  sink.reset();
  Record(std::move(record));
  return S_OK;
}

STDMETHODIMP HartChannel::GetSupportedProtocols(FdtXmlDocument* result) {
  HartRequestRecord record = Begin(HartRequestKind::SupportedProtocols, nullptr, nullptr);
  if (!result) {
    record.hr = E_POINTER;
    Record(std::move(record));
    return E_POINTER;
  }
  *result = nullptr;
  // Only two parts of the decision matter here: Fail, and a document that replaces the channel's
  // own list of protocols.
  const HartDecision decision = Ask(record.request);
  if (decision.outcome == HartOutcome::Fail) return Fail(record, decision);
  try {
    record.hr = ReturnText(decision.document ? *decision.document : HartDocuments::SupportedProtocols(), result);
    if (SUCCEEDED(record.hr)) record.result = VARIANT_TRUE;
  } catch (const _com_error& e) {
    record.hr = e.Error();
  }
  // Copied out because the record is moved in the next step.
  const HRESULT hr = record.hr;
  Record(std::move(record));
  return hr;
}

// This channel does not take sequences: each of their calls is recorded and refused.
HRESULT HartChannel::RefuseSequence(HartRequestKind kind, FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) {
  HartRequestRecord record = Begin(kind, nullptr, fieldbusFrame);
  if (!result) {
    record.hr = E_POINTER;
    Record(std::move(record));
    return E_POINTER;
  }
  return Refuse(record, L"Sequences are not supported.", result);
}

STDMETHODIMP HartChannel::SequenceBegin(FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) {
  return RefuseSequence(HartRequestKind::SequenceBegin, fieldbusFrame, result);
}

STDMETHODIMP HartChannel::SequenceStart(FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) {
  return RefuseSequence(HartRequestKind::SequenceStart, fieldbusFrame, result);
}

STDMETHODIMP HartChannel::SequenceEnd(FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) {
  return RefuseSequence(HartRequestKind::SequenceEnd, fieldbusFrame, result);
}

// ------------------------------------------------------------------------------------------------
// The answers

std::shared_ptr<HartSinkReference> HartChannel::CloseLocked(const std::wstring& reference) {
  // Removes the connection together with its pending answers, so that their scheduled deliveries
  // find nothing and stay silent; stale ones remain. The sink is handed back so that the caller
  // can drop the last hold after unlocking, since letting go of it may call into foreign code.
  auto it = connections_.find(reference);
  if (it == connections_.end()) return nullptr;
  std::shared_ptr<HartSinkReference> sink = std::move(it->second.sink);
  connections_.erase(it);
  std::erase_if(pending_, [&](const auto& entry) { return entry.second.reference == reference && !entry.second.stale; });
  return sink;
}

void HartChannel::Deliver(ULONGLONG id, bool inCall) {
  // An answer that comes due while the channel is going is dropped.
  if (!TryAddRef()) return;
  std::shared_ptr<HartSinkReference> sink;
  std::vector<Callback> callbacks;
  std::vector<std::wstring> cutShort;  // transactions answered because their connection disconnects
  std::wstring tag;
  {
    // All changes of state are made under this lock and the calls are only collected; they go out
    // after it. A number that is no longer pending leaves everything empty, and nothing is sent.
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = pending_.find(id);
    if (found != pending_.end()) {
      // Taken off the list before the sink is called, so its invoke id is free again when the sink
      // sends a new request from within the answer.
      Pending pending = std::move(found->second);
      pending_.erase(found);
      Callback callback;
      HartAnswerRecord& answer = callback.answer;
      answer.invokeId = pending.otherCaseInvokeId ? OtherCase(pending.invokeId) : pending.invokeId;
      answer.communicationReference = pending.reference;
      answer.response = pending.response;
      callback.parentInformation = pending.parentInformation;
      answer.kind = pending.kind == HartRequestKind::Connect      ? HartAnswerKind::ConnectResponse
                    : pending.kind == HartRequestKind::Disconnect ? HartAnswerKind::DisconnectResponse
                                                                  : HartAnswerKind::TransactionResponse;
      // Says only that the newer connect response may be tried; whether the sink offers it is
      // found out in Call.
      callback.events2 = pending.kind == HartRequestKind::Connect && settings_.fdtVersion == HartFdtVersion::Fdt121;
      auto connection = connections_.find(pending.reference);
      if (connection == connections_.end()) {
        // The connection has closed meanwhile: only a stale answer still goes out.
        if (pending.stale && pending.outcome != HartOutcome::AbortConnection) {
          // The connection's sink is out of reach now, so the one kept in the pending answer is
          // used.
          sink = pending.sink;
          answer.stale = true;
        }
      } else {
        sink = connection->second.sink;
        tag = connection->second.tag;
        // The request is answered by an abort in place of its response. An abort names just the
        // connection, so invoke id and response are emptied and do not show up in the record.
        if (pending.outcome == HartOutcome::AbortConnection) {
          CloseLocked(pending.reference);
          answer.invokeId.clear();
          answer.response.clear();
          answer.kind = HartAnswerKind::Abort;
        } else if (pending.kind == HartRequestKind::Connect) {
          // A failed connect removes the connection. Otherwise it is open before the sink hears of
          // it, so the sink may send a transaction from within the connect response.
          if (pending.outcome == HartOutcome::CommunicationError)
            CloseLocked(pending.reference);
          else
            connection->second.state = ConnectionState::Open;
        } else if (pending.kind == HartRequestKind::Disconnect) {
          if (pending.outcome == HartOutcome::CommunicationError) {
            // The disconnect failed, so the connection takes requests again, and its waiting
            // transactions keep their answers.
            connection->second.state = ConnectionState::Open;
          } else {
            // Transactions still waiting are collected before CloseLocked would drop them in
            // silence, since each is owed an answer. With two waiting, the sink gets two
            // communication errors and then the disconnect response. Stale ones are passed over
            // and go out later by themselves.
            for (auto it = pending_.begin(); it != pending_.end();) {
              if (it->second.reference == pending.reference && it->second.kind == HartRequestKind::Transaction &&
                  !it->second.stale) {
                cutShort.push_back(it->second.invokeId);
                it = pending_.erase(it);
              } else {
                ++it;
              }
            }
            CloseLocked(pending.reference);
          }
        }
      }
      if (sink)
        for (int copy = 0; copy < std::max(pending.copies, 1); ++copy) callbacks.push_back(callback);
    }
  }
  if (sink) {
    // These go out before the disconnect response, so that the sink hears of no transaction after
    // its connection has ended. A sink implies at least one callback, which is why front() can be
    // read.
    for (const std::wstring& invokeId : cutShort) {
      Callback aborted;
      aborted.answer.kind = HartAnswerKind::TransactionResponse;
      aborted.answer.invokeId = invokeId;
      aborted.answer.communicationReference = callbacks.front().answer.communicationReference;
      aborted.answer.atDisconnect = true;
      try {
        aborted.answer.response =
            HartDocuments::CommunicationError(HartCommunicationError{FdtCommunicationError_abort, {}, {}}, tag);
      } catch (const _com_error& e) {
        // Without a document the sink is not called for this transaction, but the failure is
        // recorded and the remaining ones go on.
        aborted.answer.hr = e.Error();
        Record(std::move(aborted.answer));
        continue;
      }
      Call(sink, std::move(aborted), inCall);
    }
    for (Callback& callback : callbacks) Call(sink, std::move(callback), inCall);
    // Given up while the channel is still certain to exist, before its own reference goes.
    sink.reset();
  }
  // May end the channel (on this thread; its thread then ends after this work).
  Release();
}

// Makes one call to the sink and records how it went. It runs without the mutex, so the sink may
// send requests or abort from within. The tick and thread are those from before the call, and the
// answer is recorded even if the sink could not be reached, with that HRESULT.
void HartChannel::Call(const std::shared_ptr<HartSinkReference>& sink, Callback callback, bool inCall) {
  HartAnswerRecord& answer = callback.answer;
  answer.inCall = inCall;
  answer.tick = GetTickCount64();
  answer.threadId = GetCurrentThreadId();
  {
    // The block ends the hold on the interface before the answer is recorded, so a thread woken by
    // the record does not find it still in use.
    IFdtCommunicationEventsPtr events;
    answer.hr = sink->Get(events);
    if (SUCCEEDED(answer.hr)) {
      const _bstr_t invokeId(answer.invokeId.c_str());
      const _bstr_t response(answer.response.c_str());
      switch (answer.kind) {
        case HartAnswerKind::Abort:
          answer.hr = events->OnAbort(_bstr_t(answer.communicationReference.c_str()));
          break;
        case HartAnswerKind::ConnectResponse:
        case HartAnswerKind::ConnectResponse2: {
          IFdtCommunicationEvents2Ptr events2Sink;
          // If the sink lacks the newer interface, the pointer stays null and the older connect
          // response is sent. The recorded kind is set to the one really used.
          if (callback.events2) events.QueryInterface(IID_IFdtCommunicationEvents2, &events2Sink);
          if (events2Sink) {
            answer.kind = HartAnswerKind::ConnectResponse2;
            try {
              // Parent information from the decision goes first; otherwise it is built from the
              // configured parent version. A failure to build it becomes the answer's HRESULT, and
              // the sink is then not called.
              answer.parentInformation = callback.parentInformation
                                             ? *callback.parentInformation
                                             : HartDocuments::ParentInformation(settings_.parentVersion);
              answer.hr = events2Sink->OnConnectResponse2(invokeId, _bstr_t(answer.parentInformation.c_str()), response);
            } catch (const _com_error& e) {
              answer.hr = e.Error();
            }
          } else {
            answer.kind = HartAnswerKind::ConnectResponse;
            answer.hr = events->OnConnectResponse(invokeId, response);
          }
          break;
        }
        case HartAnswerKind::DisconnectResponse:
          answer.hr = events->OnDisconnectResponse(invokeId, response);
          break;
        case HartAnswerKind::TransactionResponse:
          answer.hr = events->OnTransactionResponse(invokeId, response);
          break;
      }
    }
  }
  Record(std::move(answer));
}

void HartChannel::DeliverAbort(const std::shared_ptr<HartSinkReference>& sink, const std::wstring& reference) {
  // As with other answers, an abort that comes due while the channel is being destroyed is
  // dropped. The reference is passed on as text and not looked up, so it may name a connection
  // that is already closed.
  if (!TryAddRef()) return;
  Callback callback;
  callback.answer.kind = HartAnswerKind::Abort;
  callback.answer.communicationReference = reference;
  Call(sink, std::move(callback), false);
  Release();
}

}  // namespace frame
