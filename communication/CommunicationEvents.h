// The callbacks of the parent channel as the communication provider receives them from its
// events sink: the four of IFdtCommunicationEvents and the connect response of
// IFdtCommunicationEvents2. Plain interfaces, called on the provider's events thread.
#pragma once

#include "platform/com/Bstr.h"

class _IFdtCommunicationEvents {
 public:
  virtual ~_IFdtCommunicationEvents() = default;
  // The channel aborted the connection of the reference.
  virtual void AbortReceived(const _bstr_t& communicationReference) = 0;
  virtual void ConnectResponseReceived(const _bstr_t& invokeId, const _bstr_t& response) = 0;
  virtual void DisconnectResponseReceived(const _bstr_t& invokeId, const _bstr_t& response) = 0;
  virtual void TransactionResponseReceived(const _bstr_t& invokeId, const _bstr_t& response) = 0;
};

class _IFdtCommunicationEvents2 {
 public:
  virtual ~_IFdtCommunicationEvents2() = default;
  // A connect response with the parent's FDTConnectResponse document (its FDT version).
  virtual void ConnectResponse2Received(const _bstr_t& invokeId, const _bstr_t& parentVersionXml,
                                        const _bstr_t& response) = 0;
};
