/*
 * Turns asynchronous provider requests into blocking calls. Connect, DataExchange and Disconnect
 * share one path: m_Builder writes the document, a new invoke id ties request to answer,
 * AwaitResponse blocks for it and ValidateResponseXML loads it into m_Extractor. Abort sends its
 * document and waits for nothing. The builder carries the schema version settled by the last
 * Connect, and the extractor holds the last response loaded, so both are state shared between
 * calls.
 */
#include "communication/HART/HartAccessSynchron.h"

#include "communication/CommunicationProvider.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/CommunicationErrorDocument.h"
#include "foundation/ErrorCodes.h"
#include "foundation/Logger.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "platform/win32/Synchronization.h"

namespace {

constexpr char kSourceFile[] = ".\\HartAccessSynchron";

_bstr_t Location(const wchar_t* function, LONG line) { return FormatLocation(function, kSourceFile, line); }

_bstr_t Decimal(int value) { return _bstr_t(std::to_wstring(value).c_str()); }

}  // namespace

CHartAccessSynchron::CHartAccessSynchron()
    : m_TransactionTimeout(INFINITE), m_ConnectTimeout(INFINITE), m_DisconnectTimeout(INFINITE) {}

void CHartAccessSynchron::SetCommunicationProvider(CCommunicationProvider* provider) { m_Provider = provider; }

void CHartAccessSynchron::SetConnectParameters(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag) {
  m_Tag = tag;
  m_ShortAddress = shortAddress;
  m_SystemTag = systemTag;
  m_Version.Clear();
}

// Takes the caller's function and line so that the error names the public method that was called,
// not this helper.
CCommunicationProvider* CHartAccessSynchron::RequireProvider(const wchar_t* function, LONG line) const {
  if (!m_Provider) throw CBaseException(Location(function, line), DTM_E_NOT_INITIALIZED, L"");
  return m_Provider;
}

bool CHartAccessSynchron::ObtainOwnership(DWORD timeoutMs) {
  return RequireProvider(L"CHartAccessSynchron::ObtainOwnership", __LINE__)->WaitForOwnership(timeoutMs);
}

void CHartAccessSynchron::ReleaseOwnership() {
  RequireProvider(L"CHartAccessSynchron::ReleaseOwnership", __LINE__)->ReleaseOwnershipMutex();
}

bool CHartAccessSynchron::IsConnected() {
  return RequireProvider(L"CHartAccessSynchron::IsConnected", __LINE__)->IsConnected();
}

_bstr_t CHartAccessSynchron::AwaitResponse(const _bstr_t& invokeId, DWORD timeoutMs, const _bstr_t& location) {
  CCommunicationRequest record;
  // Uses m_Provider unchecked: callers must have passed RequireProvider and sent the request under
  // this invoke id first.
  const int result = m_Provider->WaitForResponse(invokeId, record, timeoutMs);
  if (result != CResponseQueue::WaitResponse) throw CBaseException(location, DTM_E_NO_RESPONSE, Decimal(result));
  // An aborted request also ends the wait with WaitResponse, so the result alone cannot tell it
  // from a real answer. Without this test the empty response text of an aborted record would be
  // handed on as a document.
  if (record.IsAborted()) throw CBaseException(location, DTM_E_NO_RESPONSE, Decimal(CResponseQueue::WaitResponse));
  return record.GetResponse();
}

void CHartAccessSynchron::Connect(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag,
                                  const SchemaVersion& version) {
  TryAndRethrow(CODE_LOCATION(L"CHartAccessSynchron::Connect", kSourceFile),
                [&] { ConnectUnguarded(tag, shortAddress, systemTag, version); });
}

void CHartAccessSynchron::ConnectWithStoredParameters() {
  // Copies: Connect stores its arguments over these members.
  const _bstr_t tag = m_Tag;
  const _bstr_t systemTag = m_SystemTag;
  const SchemaVersion version = m_Version;
  // The address is passed by value and needs no copy, unlike the three arguments passed by
  // reference.
  Connect(tag, m_ShortAddress, systemTag, version);
}

void CHartAccessSynchron::ConnectUnguarded(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag,
                                           const SchemaVersion& version) {
  const _bstr_t location = Location(L"CHartAccessSynchron::Connect", __LINE__);
  m_Tag = tag;
  m_ShortAddress = shortAddress;
  m_SystemTag = systemTag;
  m_Version = version;
  CCommunicationProvider* provider = RequireProvider(L"CHartAccessSynchron::Connect", __LINE__);
  // Must come before ConnectRequest: it drops what earlier traffic left behind, and done later it
  // would discard this connect's own pending entry or answer.
  provider->ClearRequestsAndResponses();

  const SchemaVersion installed = GetHartSchemaVersion();
  if (installed.Compare(m_Version) < 0) m_Version = installed;
  // The builder has to know the version before the request is built, since it writes the document
  // accordingly.
  m_Builder.SetSchemaVersion(m_Version);
  const _bstr_t request = m_Builder.BuildConnectRequest(m_Tag, m_ShortAddress, m_SystemTag);

  const _bstr_t invokeId = m_Ids.CreateGuidString();
  provider->ConnectRequest(invokeId, FdtHartProtocolId, request);
  ValidateResponseXML(AwaitResponse(invokeId, m_ConnectTimeout, location));

  // An answer that passes validation is not enough. Later exchanges put the communication
  // reference into their documents, so both the reference and the Connected state are required
  // here.
  if (provider->GetCommunicationReference().length() == 0 ||
      provider->GetCommunicationState() != CCommunicationProvider::Connected)
    throw CBaseException(location, DTM_E_NOT_CONNECTED, L"");

  // An FDT 1.2 parent gives 0.0.0.0: no later connect request names a system tag.
  const SchemaVersion parent = provider->GetParentVersion();
  // The parent's version is known only after the answer, so this second lowering cannot affect the
  // request just sent; it sets the builder up for the next one.
  if (parent.Compare(m_Version) < 0) {
    m_Version = parent;
    m_Builder.SetSchemaVersion(m_Version);
  }
}

_bstr_t CHartAccessSynchron::DataExchange(BYTE commandNumber, HartResponseStatus& status, const _bstr_t& requestBytes) {
  return TryAndRethrow(CODE_LOCATION(L"CHartAccessSynchron::DataExchange", kSourceFile), [&]() -> _bstr_t {
    const _bstr_t location = Location(L"CHartAccessSynchron::DataExchange", __LINE__);
    CCommunicationProvider* provider = RequireProvider(L"CHartAccessSynchron::DataExchange", __LINE__);
    // Read from the provider at each exchange and not stored here, so an exchange after a
    // reconnect uses the current reference.
    const _bstr_t reference = provider->GetCommunicationReference();
    const _bstr_t request = m_Builder.BuildDataExchangeRequest(commandNumber, reference, requestBytes);
    const _bstr_t invokeId = m_Ids.CreateGuidString();
    GetLogger()->Log(LOG_LEVEL_TRACE, L"", location, L"XML sent to communication DTM", request);
    provider->TransactionRequest(invokeId, request, false);
    const _bstr_t response = AwaitResponse(invokeId, m_TransactionTimeout, location);
    GetLogger()->Log(LOG_LEVEL_TRACE, L"", location, L"XML received from communication DTM", response);
    ValidateResponseXML(response);
    // The extractor was just filled by ValidateResponseXML. A reply naming command 3 to a request
    // for command 0 is refused here, before the caller's status is written, so a failed exchange
    // leaves status as it was.
    if (m_Extractor.GetCommandNumber() != commandNumber)
      throw CBaseException(location, DTM_E_INVALID_COMMUNICATION_DATA,
                           L"Mismatch of request and response command number.");
    status = m_Extractor.GetStatus();
    return m_Extractor.GetByteArray();
  });
}

void CHartAccessSynchron::Disconnect() {
  TryAndRethrow(CODE_LOCATION(L"CHartAccessSynchron::Disconnect", kSourceFile), [&] {
    const _bstr_t location = Location(L"CHartAccessSynchron::Disconnect", __LINE__);
    CCommunicationProvider* provider = RequireProvider(L"CHartAccessSynchron::Disconnect", __LINE__);
    const _bstr_t request = m_Builder.BuildDisconnectRequest(provider->GetCommunicationReference());
    const _bstr_t invokeId = m_Ids.CreateGuidString();
    provider->DisconnectRequest(invokeId, request);
    // The answer's content is not used beyond validation: a communication error or a missing
    // answer still makes the disconnect fail.
    ValidateResponseXML(AwaitResponse(invokeId, m_DisconnectTimeout, location));
  });
}

void CHartAccessSynchron::Abort() {
  // Logs where the other operations rethrow, so even a missing provider does not reach the caller.
  TryAndLog(L"", CODE_LOCATION(L"CHartAccessSynchron::Abort", kSourceFile), [&] {
    CCommunicationProvider* provider = RequireProvider(L"CHartAccessSynchron::Abort", __LINE__);
    provider->Abort(m_Builder.BuildAbortRequest(provider->GetCommunicationReference()));
  });
}

void CHartAccessSynchron::ValidateResponseXML(const _bstr_t& xml) {
  TryAndRethrow(CODE_LOCATION(L"CHartAccessSynchron::ValidateResponseXML", kSourceFile), [&] {
    // Tested before loading, so that an error document never replaces the response the extractor
    // already holds.
    if (IsCommunicationError(xml))
      throw CBaseException(Location(L"CHartAccessSynchron::ValidateResponseXML", __LINE__), DTM_E_COMMUNICATION, xml);
    m_Extractor.LoadXML(xml);
  });
}

SchemaVersion CHartAccessSynchron::GetHartSchemaVersion() {
  SchemaVersion result;
  try {
    // The schema's default fills in the root's schemaVersion when the sample is validated.
    const _bstr_t sample = m_Builder.BuildConnectRequest(L"tag", 1, L"systag");
    // The sample is never sent and its tag and address values do not matter. Validation, switched
    // on by the true argument, is essential, because without it the schema's default attribute
    // would not be added.
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(sample, true, GetNullNamespaceManager());
    result.Parse(CXMLUtilities::GetAttributeValue(document, L"//FDT", L"schemaVersion", false));
  } catch (...) {
    // Not readable: 0.0.0.0.
  }
  // Still the initial value if building, loading or reading the sample threw, which makes Connect
  // fall back to the lowest version instead of failing.
  return result;
}
