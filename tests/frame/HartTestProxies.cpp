// Cross-thread proxies of the FDT communication interfaces for these tests (repeating a proxy
// declaration is harmless).
#include "platform/fdt/Fdt.h"
#include "platform/win32/DispatchProxy.h"

namespace {

// Hands the signatures of the communication interfaces to the platform's proxy macros: the
// requests made to a channel and the callbacks that answer them. Each PROXY_METHOD entry gives the
// typed parameters and then the same names as bare arguments, so both lists must change together
// and keep their order.
class CommunicationProxy : public platform::DispatchProxy<IFdtCommunication> {
 public:
  PROXY_METHOD(Abort, (FdtXmlDocument fieldbusFrame), fieldbusFrame)
  PROXY_METHOD(ConnectRequest, (IFdtCommunicationEvents * callBack, FdtUUIDString invokeId, FdtUUIDString protocolId,
                                FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result),
               callBack, invokeId, protocolId, fieldbusFrame, result)
  PROXY_METHOD(DisconnectRequest, (FdtUUIDString invokeId, FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result), invokeId,
               fieldbusFrame, result)
  PROXY_METHOD(TransactionRequest, (FdtUUIDString invokeId, FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result), invokeId,
               fieldbusFrame, result)
  PROXY_METHOD(GetSupportedProtocols, (FdtXmlDocument * result), result)
  PROXY_METHOD(SequenceBegin, (FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result), fieldbusFrame, result)
  PROXY_METHOD(SequenceStart, (FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result), fieldbusFrame, result)
  PROXY_METHOD(SequenceEnd, (FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result), fieldbusFrame, result)
};

class CommunicationEventsProxy : public platform::DispatchProxy<IFdtCommunicationEvents> {
 public:
  // An abort carries the communication reference, whereas the response callbacks carry the invoke
  // id of the request they answer.
  PROXY_METHOD(OnAbort, (FdtUUIDString communicationReference), communicationReference)
  PROXY_METHOD(OnConnectResponse, (FdtUUIDString invokeId, FdtXmlDocument response), invokeId, response)
  PROXY_METHOD(OnDisconnectResponse, (FdtUUIDString invokeId, FdtXmlDocument response), invokeId, response)
  PROXY_METHOD(OnTransactionResponse, (FdtUUIDString invokeId, FdtXmlDocument response), invokeId, response)
};

class CommunicationEvents2Proxy : public platform::DispatchProxy<IFdtCommunicationEvents2> {
 public:
  // The parent information stands between the invoke id and the response. Both are FdtXmlDocument,
  // so the compiler would not notice if they were swapped.
  PROXY_METHOD(OnConnectResponse2, (FdtUUIDString invokeId, FdtXmlDocument parentInformation, FdtXmlDocument response),
               invokeId, parentInformation, response)
};

}  // namespace

// Placed at global scope, after the unnamed namespace has closed; its classes are still visible
// here within the same translation unit.
DECLARE_INTERFACE_PROXY(IFdtCommunication, CommunicationProxy)
DECLARE_INTERFACE_PROXY(IFdtCommunicationEvents, CommunicationEventsProxy)
DECLARE_INTERFACE_PROXY(IFdtCommunicationEvents2, CommunicationEvents2Proxy)
