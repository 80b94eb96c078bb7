// The two objects that carry out the frame's requests on a channel (CChannel). The channel's
// creator implements them and passes them to CChannel::Init; the channel checks each call against
// the DTM's state machine and its supported protocols and then hands it over unchanged.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/fdt/FdtInterfaces.h"

class CDTMProxy;
class CDtmDeviceList;

// Communication, scan, cancel and abort requests. Every operation receives the channel's handler
// context last; the channel does not look at what the operations return. Setting the accepted flag
// (VARIANT_TRUE for an accepted request) and any later answer through the events sink are the
// handler's.
class IChannelRequestHandler {
 public:
  virtual ~IChannelRequestHandler() = default;
  virtual HRESULT ConnectRequest(IFdtCommunicationEvents* events, BSTR invokeId, BSTR protocolId, BSTR request,
                                 VARIANT_BOOL* accepted, LONG context) = 0;
  virtual HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted, LONG context) = 0;
  virtual HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted, LONG context) = 0;
  virtual HRESULT SubTopologyScanRequest(BSTR argument, VARIANT_BOOL* accepted, LONG context) = 0;
  virtual HRESULT ScanRequest(BSTR first, BSTR second, VARIANT_BOOL* accepted, LONG context) = 0;
  virtual HRESULT CancelAction(BSTR argument, VARIANT_BOOL* accepted, LONG context) = 0;
  virtual HRESULT Abort(BSTR abortDocument, LONG context) = 0;
};

// Channel parameters and the children below the channel.
class IChannelParameterHandler {
 public:
  virtual ~IChannelParameterHandler() = default;
  // The channel parameter document for the protocol; the empty text lets the channel answer from
  // its own documents, "UNSUPPORTED" (any case) makes its answer empty.
  virtual _bstr_t GetChannelParameters(const _bstr_t& channelId, const _bstr_t& protocolId) = 0;
  // True accepts the document.
  virtual bool SetChannelParameters(const _bstr_t& channelId, const _bstr_t& protocolId, const _bstr_t& document) = 0;
  virtual void OnChildChanged(const _bstr_t& channelId, CDTMProxy& child, bool added) = 0;
  // True allows the child to be added (adding) or removed.
  virtual bool ValidateChild(const _bstr_t& channelId, CDTMProxy& child, bool adding) = 0;
  // May change the device list in place.
  virtual void SetChildrenAddresses(const _bstr_t& channelId, CDtmDeviceList& list) = 0;
};
