// CHartXMLBuilder: the request documents a DTM sends through a HART communication channel
// (connect, disconnect, data exchange, abort), written from fixed templates.
#pragma once

#include "communication/SchemaVersion.h"
#include "platform/com/Bstr.h"

class CHartXMLBuilder {
 public:
  virtual ~CHartXMLBuilder() = default;

  // The schema version decides whether a connect request may carry the system tag (from 1.2.1.0).
  void SetSchemaVersion(const SchemaVersion& version);

  // Each answers the filled document as the DOM serializes it. A template that does not load or a
  // DOM call that fails reaches the caller as the loader's CBaseException or a _com_error.
  //
  // ConnectRequest with fdt:tag and ShortAddress/@shortAddress; fdt:systemTag only from schema
  // version 1.2.1.0 on and for a non-empty system tag.
  _bstr_t BuildConnectRequest(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag);
  _bstr_t BuildDisconnectRequest(const _bstr_t& communicationReference);
  // DataExchangeRequest; a non-empty byte array (the caller's text as it is) becomes its first
  // child fdt:CommunicationData/@byteArray.
  _bstr_t BuildDataExchangeRequest(BYTE commandNumber, const _bstr_t& communicationReference, const _bstr_t& byteArray);
  _bstr_t BuildAbortRequest(const _bstr_t& communicationReference);

 private:
  SchemaVersion m_SchemaVersion;
};
