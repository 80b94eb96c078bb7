// CHartAccessSynchron: blocking HART access over the communication provider's asynchronous
// requests. Each call builds its request document, sends it under a fresh invoke id, waits for
// the answer without a time-out and checks it: an FDT communication error, a connect that left no
// connection and a reply that names another command are failures. A connect also settles the
// schema version of later connect requests: the lowest of the one asked for, the one the installed
// HART communication schema declares and the parent's FDT version.
//
//   access.SetCommunicationProvider(&provider);
//   access.SetConnectParameters(tag, slaveAddress.GetSlaveAddress(), L"");
//   if (access.ObtainOwnership(10000)) {
//     if (!access.IsConnected()) access.ConnectWithStoredParameters();
//     HartResponseStatus status;
//     const _bstr_t reply = access.DataExchange(0, status, L"");
//     access.ReleaseOwnership();
//   }
//
// The object has no lock of its own: callers take the ownership (the provider's mutex) around a
// sequence of connect and exchanges. A caller blocked on a frame that never answers wakes when the
// provider's Terminate disables its response queue.
#pragma once

#include "communication/HART/HartXMLExtractor.h"
#include "communication/HartXMLBuilder.h"
#include "communication/SchemaVersion.h"
#include "foundation/IdGenerator.h"
#include "platform/com/Bstr.h"

class CCommunicationProvider;

class CHartAccessSynchron {
 public:
  CHartAccessSynchron();
  virtual ~CHartAccessSynchron() = default;
  CHartAccessSynchron(const CHartAccessSynchron&) = delete;
  CHartAccessSynchron& operator=(const CHartAccessSynchron&) = delete;

  // The provider is not owned.
  void SetCommunicationProvider(CCommunicationProvider* provider);
  // Stores the connect parameters; the schema version starts again from 0.0.0.0.
  void SetConnectParameters(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag);

  // The provider's ownership mutex for the calling thread (re-entrant; an abandoned one counts as
  // obtained); false on time-out. Without a provider both fail with 0x210.
  bool ObtainOwnership(DWORD timeoutMs);
  void ReleaseOwnership();
  // The provider is initialized and the DTM is Online (0x210 without a provider).
  bool IsConnected();

  // Connects and waits for the answer. The arguments are stored first, so that
  // ConnectWithStoredParameters repeats them even after a failure. Failures: 0x210 without a
  // provider, the provider's own refusals, 0x238 when no answer came (the wait's result, or "3"
  // for an aborted request, as additional information), 0x233 for a communication-error answer
  // (the document as additional information), 0x242 when no connection exists afterwards.
  void Connect(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag, const SchemaVersion& version);
  void ConnectWithStoredParameters();
  // One HART command: requestBytes as hexadecimal text (empty: no request data). Answers the
  // reply's byte-array text and its status as read, not evaluated. Failures as Connect's, and
  // 0x22B when the reply names another command, 0x221 when it lacks the command number or status.
  _bstr_t DataExchange(BYTE commandNumber, HartResponseStatus& status, const _bstr_t& requestBytes);
  // Disconnects and waits for the answer (failures as DataExchange's waits and checks).
  void Disconnect();
  // Sends the abort document; every failure is logged at level 1, never passed on.
  void Abort();

  // 0x233 with the document as additional information when it carries an FDT communication error;
  // else the extractor loads it.
  void ValidateResponseXML(const _bstr_t& xml);
  // The schemaVersion the installed HART communication schema gives a connect request (through
  // the process loader's schema cache); 0.0.0.0 when that cannot be read.
  SchemaVersion GetHartSchemaVersion();

  // The stored connect parameters.
  _bstr_t GetTag() const { return m_Tag; }
  BYTE GetShortAddress() const { return m_ShortAddress; }
  _bstr_t GetSystemTag() const { return m_SystemTag; }
  SchemaVersion GetVersion() const { return m_Version; }
  // The last response read.
  CHartXMLExtractor& GetExtractor() { return m_Extractor; }

 private:
  CCommunicationProvider* RequireProvider(const wchar_t* function, LONG line) const;
  // Waits for the answer of invokeId; a missing or aborted one throws 0x238. Answers the document.
  _bstr_t AwaitResponse(const _bstr_t& invokeId, DWORD timeoutMs, const _bstr_t& location);
  void ConnectUnguarded(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag, const SchemaVersion& version);

  CCommunicationProvider* m_Provider = nullptr;
  _bstr_t m_Tag{L""};
  BYTE m_ShortAddress = 0;
  _bstr_t m_SystemTag{L""};
  SchemaVersion m_Version;
  DWORD m_TransactionTimeout;
  DWORD m_ConnectTimeout;
  DWORD m_DisconnectTimeout;
  CHartXMLExtractor m_Extractor;
  CHartXMLBuilder m_Builder;
  CIdGenerator m_Ids;
};
