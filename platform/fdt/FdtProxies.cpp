// The cross-thread proxies of the interfaces that the system passes between apartments: the
// frame's interfaces (container and what is queried on it, the parent channel), the sink of a
// communication client, a child DTM's main and parameter interfaces, and the user interface
// control with its update face. Registered when the platform library loads; the two frame
// extensions follow their configured ids (FrameExtensions.cpp registers them again on a change).
#include "platform/fdt/FdtProxies.h"

#include "platform/fdt/DtmPelliumLib.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/fdt/FrameExtensions.h"
#include "platform/com/DispatchProxy.h"

namespace {

// The frame's container and the interfaces the DTM queries on it.

class FdtContainerProxy : public platform::DispatchProxy<IFdtContainer> {
 public:
  // An entry gives the method's name, its parameter list in parentheses and then the argument
  // names once more. The parentheses keep the commas inside the list from splitting it into
  // separate macro arguments. The names have to repeat the order of the list, since a text in the
  // wrong place still compiles. A result is a pointer into the caller's memory, so it must stay
  // valid until the call is over.
  PROXY_METHOD(SaveRequest, (BSTR systemTag, VARIANT_BOOL* result), systemTag, result)
  PROXY_METHOD(LockDataSet, (BSTR systemTag, VARIANT_BOOL* result), systemTag, result)
  PROXY_METHOD(UnlockDataSet, (BSTR systemTag, VARIANT_BOOL* result), systemTag, result)
  PROXY_METHOD(GetXmlSchemaPath, (BSTR* result), result)
};

// Proxies are registered by interface, so the one for IFdtContainer does not cover IFdtDialog,
// even though the DTM gets the dialog by a query on the container.
class FdtDialogProxy : public platform::DispatchProxy<IFdtDialog> {
 public:
  // The message goes in as a text and the answer comes back as another text through the pointer.
  // By the COM rules for BSTR the caller frees the answer and also keeps ownership of the message.
  PROXY_METHOD(UserDialog, (BSTR systemTag, FdtXmlDocument userMessage, FdtXmlDocument* result), systemTag, userMessage,
               result)
};

// None of these notifications has a result pointer, so the receiver has no answer to give back
// through a parameter. Some carry a systemTag and others an invokeId; FdtUUIDString is an alias of
// BSTR, so the compiler does not notice one passed for the other.
class DtmEventsProxy : public platform::DispatchProxy<IDtmEvents> {
 public:
  // OnProgress needs care with the order: SHORT and VARIANT_BOOL are the same 16-bit type. With
  // percent and show exchanged, a call with 40 and VARIANT_TRUE (-1) would still compile and
  // arrive as percent -1 and show 40.
  PROXY_METHOD(OnParameterChanged, (BSTR systemTag, FdtXmlDocument parameter), systemTag, parameter)
  PROXY_METHOD(OnErrorMessage, (BSTR systemTag, BSTR errorMessage), systemTag, errorMessage)
  PROXY_METHOD(OnProgress, (BSTR systemTag, BSTR title, SHORT percent, VARIANT_BOOL show), systemTag, title, percent,
               show)
  PROXY_METHOD(OnUploadFinished, (FdtUUIDString invokeId, VARIANT_BOOL success), invokeId, success)
  PROXY_METHOD(OnDownloadFinished, (FdtUUIDString invokeId, VARIANT_BOOL success), invokeId, success)
  PROXY_METHOD(OnApplicationClosed, (FdtUUIDString invokeId), invokeId)
  PROXY_METHOD(OnFunctionChanged, (BSTR systemTag), systemTag)
  PROXY_METHOD(OnChannelFunctionChanged, (BSTR systemTag, FdtXPath channelPath), systemTag, channelPath)
  PROXY_METHOD(OnPrint, (BSTR systemTag, FdtXmlDocument functionCall), systemTag, functionCall)
  PROXY_METHOD(OnNavigation, (BSTR systemTag), systemTag)
  PROXY_METHOD(OnOnlineStateChanged, (BSTR systemTag, VARIANT_BOOL onlineState), systemTag, onlineState)
  PROXY_METHOD(OnPreparedToRelease, (BSTR systemTag), systemTag)
  PROXY_METHOD(OnPreparedToReleaseCommunication, (BSTR systemTag), systemTag)
  PROXY_METHOD(OnInvokedFunctionFinished, (FdtUUIDString invokeId, VARIANT_BOOL success), invokeId, success)
  PROXY_METHOD(OnScanResponse, (FdtUUIDString invokeId, FdtXmlDocument response), invokeId, response)
};

// Registered apart from IDtmEvents, so that a query for either interface is matched with its own
// proxy.
class DtmEvents2Proxy : public platform::DispatchProxy<IDtmEvents2> {
 public:
  PROXY_METHOD(OnStateChanged, (BSTR systemTag, FdtXmlDocument xmldoc), systemTag, xmldoc)
};

class DtmAuditTrailEventsProxy : public platform::DispatchProxy<IDtmAuditTrailEvents> {
 public:
  // The start and the end of a transaction return an answer through result, while the entry
  // between them returns none. The sender therefore needs the first call completed before it can
  // act on the answer.
  PROXY_METHOD(OnStartTransaction, (BSTR systemTag, VARIANT_BOOL* result), systemTag, result)
  PROXY_METHOD(OnAuditTrailEvent, (BSTR systemTag, FdtXmlDocument logEntry), systemTag, logEntry)
  PROXY_METHOD(OnEndTransaction, (BSTR systemTag, VARIANT_BOOL* result), systemTag, result)
};

class FdtActiveXProxy : public platform::DispatchProxy<IFdtActiveX> {
 public:
  // Opening takes a systemTag and a document, closing takes just an invokeId. Whoever opens a
  // control must keep that id to be able to close it.
  PROXY_METHOD(OpenActiveXControlRequest, (BSTR systemTag, FdtXmlDocument functionCall, VARIANT_BOOL* result),
               systemTag, functionCall, result)
  PROXY_METHOD(CloseActiveXControlRequest, (FdtUUIDString invokeId, VARIANT_BOOL* result), invokeId, result)
};

class FdtTopologyProxy : public platform::DispatchProxy<IFdtTopology> {
 public:
  // Mind the first argument: CreateChild starts with the deviceType document and has no systemTag,
  // whereas GetChildNodes, DeleteChild and MoveChild start with the systemTag. All of these are
  // BSTR aliases, so a mix-up is not a compile error.
  PROXY_METHOD(GetParentNodes, (BSTR systemTag, FdtXmlDocument* result), systemTag, result)
  PROXY_METHOD(GetChildNodes, (BSTR systemTag, FdtXPath channelPath, FdtXmlDocument* result), systemTag, channelPath,
               result)
  PROXY_METHOD(CreateChild, (FdtXmlDocument deviceType, FdtXPath channelPath, BSTR* result), deviceType, channelPath,
               result)
  PROXY_METHOD(DeleteChild, (BSTR systemTag, FdtXPath channelPath, VARIANT_BOOL* result), systemTag, channelPath,
               result)
  // The DTM is wrapped for the caller's apartment.
  PROXY_METHOD(GetDtmForSystemTag, (BSTR systemTag, IDtm** result), systemTag, result)
  PROXY_METHOD(GetDtmInfoList, (FdtXmlDocument* result), result)
  PROXY_METHOD(MoveChild, (BSTR systemTag, FdtXPath destinationchannelPath, VARIANT_BOOL* result), systemTag,
               destinationchannelPath, result)
  PROXY_METHOD(ReleaseDtmForSystemTag, (BSTR systemTag, VARIANT_BOOL* result), systemTag, result)
};

// Has no DECLARE_INTERFACE_PROXY line below, because its interface id is a setting;
// RegisterFrameExtensionProxies registers it instead.
class FrameScanEventsProxy : public platform::DispatchProxy<IFrameScanEvents> {
 public:
  // OnScanResponse has the same parameters as the method of that name in IDtmEvents, but it
  // belongs to another interface and is reached through another id.
  PROXY_METHOD(OnScanResponse, (FdtUUIDString invokeId, FdtXmlDocument response), invokeId, response)
  PROXY_METHOD(OnScanHardwareResponse, (FdtUUIDString invokeId, FdtXmlDocument response), invokeId, response)
};

class FrameNavigationProxy : public platform::DispatchProxy<IFrameNavigation> {
 public:
  // The entries keep the order in which IFrameNavigation declares its methods: A, D, C, B. With
  // two plain texts in all four, an entry under the wrong name would compile and trigger a
  // different operation.
  PROXY_METHOD(NavigationA, (BSTR first, BSTR second), first, second)
  PROXY_METHOD(NavigationD, (BSTR first, BSTR second), first, second)
  PROXY_METHOD(NavigationC, (BSTR first, BSTR second), first, second)
  PROXY_METHOD(NavigationB, (BSTR first, BSTR second), first, second)
};

// The parent channel and the sink that its client hands over.

class FdtCommunicationProxy : public platform::DispatchProxy<IFdtCommunication> {
 public:
  // Abort has no result, unlike the requests below. The invokeId of a connect, disconnect or
  // transaction request appears again in the matching response of the sink, so it must pass
  // through unchanged for the client to pair the two.
  PROXY_METHOD(Abort, (FdtXmlDocument fieldbusFrame), fieldbusFrame)
  // The sink is wrapped for the channel's apartment; its calls back run on the sink's thread.
  PROXY_METHOD(ConnectRequest,
               (IFdtCommunicationEvents* callBack, FdtUUIDString invokeId, FdtUUIDString protocolId,
                FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result),
               callBack, invokeId, protocolId, fieldbusFrame, result)
  PROXY_METHOD(DisconnectRequest, (FdtUUIDString invokeId, FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result),
               invokeId, fieldbusFrame, result)
  PROXY_METHOD(TransactionRequest, (FdtUUIDString invokeId, FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result),
               invokeId, fieldbusFrame, result)
  PROXY_METHOD(GetSupportedProtocols, (FdtXmlDocument* result), result)
  PROXY_METHOD(SequenceBegin, (FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result), fieldbusFrame, result)
  PROXY_METHOD(SequenceStart, (FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result), fieldbusFrame, result)
  PROXY_METHOD(SequenceEnd, (FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result), fieldbusFrame, result)
};

class FdtCommunicationEventsProxy : public platform::DispatchProxy<IFdtCommunicationEvents> {
 public:
  // OnAbort is the exception here: it names the connection by its communicationReference, while
  // the three responses name the request by its invokeId. Both are FdtUUIDString, so the type does
  // not tell them apart.
  PROXY_METHOD(OnAbort, (FdtUUIDString communicationReference), communicationReference)
  PROXY_METHOD(OnConnectResponse, (FdtUUIDString invokeId, FdtXmlDocument response), invokeId, response)
  PROXY_METHOD(OnDisconnectResponse, (FdtUUIDString invokeId, FdtXmlDocument response), invokeId, response)
  PROXY_METHOD(OnTransactionResponse, (FdtUUIDString invokeId, FdtXmlDocument response), invokeId, response)
};

class FdtCommunicationEvents2Proxy : public platform::DispatchProxy<IFdtCommunicationEvents2> {
 public:
  // parentInformation stands between the id and the response, so this is not OnConnectResponse
  // with an argument added at the end. Both documents have the same type and must keep this order.
  PROXY_METHOD(OnConnectResponse2, (FdtUUIDString invokeId, FdtXmlDocument parentInformation, FdtXmlDocument response),
               invokeId, parentInformation, response)
};

// A DTM, as another DTM reaches it through the frame's topology.

class DtmProxy : public platform::DispatchProxy<IDtm> {
 public:
  // Environment and SetCommunication hand interfaces over rather than texts. IFdtContainer and
  // IFdtCommunication have proxies registered below, which lets the DTM call back into the
  // apartment they came from.
  PROXY_METHOD(Environment, (BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result), systemTag, container,
               result)
  PROXY_METHOD(InitNew, (FdtXmlDocument deviceType, VARIANT_BOOL* result), deviceType, result)
  PROXY_METHOD(Config, (FdtXmlDocument userInfo, VARIANT_BOOL* result), userInfo, result)
  PROXY_METHOD(SetCommunication, (IFdtCommunication* communication, VARIANT_BOOL* result), communication, result)
  PROXY_METHOD(PrepareToRelease, (VARIANT_BOOL* result), result)
  PROXY_METHOD(PrepareToReleaseCommunication, (VARIANT_BOOL* result), result)
  PROXY_METHOD(ReleaseCommunication, (VARIANT_BOOL* result), result)
  PROXY_METHOD(PrepareToDelete, (VARIANT_BOOL* result), result)
  PROXY_METHOD(SetLanguage, (LONG languageId, VARIANT_BOOL* result), languageId, result)
  PROXY_METHOD(GetFunctions, (FdtXmlDocument operationState, FdtXmlDocument* result), operationState, result)
  PROXY_METHOD(InvokeFunctionRequest, (FdtUUIDString invokeId, FdtXmlDocument functionCall, VARIANT_BOOL* result),
               invokeId, functionCall, result)
  PROXY_METHOD(PrivateDialogEnabled, (VARIANT_BOOL enabled, VARIANT_BOOL* result), enabled, result)
};

class DtmParameterProxy : public platform::DispatchProxy<IDtmParameter> {
 public:
  // The path and the document are both BSTR aliases; SetParameters takes the path first, as
  // GetParameters does.
  PROXY_METHOD(GetParameters, (FdtXPath parameterPath, FdtXmlDocument* result), parameterPath, result)
  PROXY_METHOD(SetParameters, (FdtXPath parameterPath, FdtXmlDocument xmlDocument, VARIANT_BOOL* result), parameterPath,
               xmlDocument, result)
};

// A user interface control, registered by the DTM and notified from its notification thread.

class DtmActiveXControlProxy : public platform::DispatchProxy<IDtmActiveXControl> {
 public:
  // The dtm argument travels towards the control, so the control's calls on it cross back the
  // other way; this relies on the registration of IDtm below.
  PROXY_METHOD(Init, (FdtUUIDString invokeId, FdtXmlDocument functionCall, IDtm* dtm, VARIANT_BOOL* result), invokeId,
               functionCall, dtm, result)
  PROXY_METHOD(PrepareToRelease, (VARIANT_BOOL* result), result)
};

// The data is a text (VT_BSTR), passed as it stands: the caller waits for the call.
class UpdateUIProxy : public platform::DispatchProxy<IUpdateUI> {
 public:
  // Copying a VARIANT by value copies the BSTR pointer, not the text. The text stays the caller's,
  // and turning this into a call that returns early would leave the receiver with a pointer to
  // freed memory.
  PROXY_METHOD(UpdateUI, (LONG code, VARIANT data), code, data)
};

}  // namespace

// A new proxy class needs its own line here, pairing the interface with the class.
// IFrameScanEvents and IFrameNavigation are left out on purpose, since their ids can change while
// the process runs.
DECLARE_INTERFACE_PROXY(IFdtContainer, FdtContainerProxy)
DECLARE_INTERFACE_PROXY(IFdtDialog, FdtDialogProxy)
DECLARE_INTERFACE_PROXY(IDtmEvents, DtmEventsProxy)
DECLARE_INTERFACE_PROXY(IDtmEvents2, DtmEvents2Proxy)
DECLARE_INTERFACE_PROXY(IDtmAuditTrailEvents, DtmAuditTrailEventsProxy)
DECLARE_INTERFACE_PROXY(IFdtActiveX, FdtActiveXProxy)
DECLARE_INTERFACE_PROXY(IFdtTopology, FdtTopologyProxy)
DECLARE_INTERFACE_PROXY(IFdtCommunication, FdtCommunicationProxy)
DECLARE_INTERFACE_PROXY(IFdtCommunicationEvents, FdtCommunicationEventsProxy)
DECLARE_INTERFACE_PROXY(IFdtCommunicationEvents2, FdtCommunicationEvents2Proxy)
DECLARE_INTERFACE_PROXY(IDtm, DtmProxy)
DECLARE_INTERFACE_PROXY(IDtmParameter, DtmParameterProxy)
DECLARE_INTERFACE_PROXY(IDtmActiveXControl, DtmActiveXControlProxy)
DECLARE_INTERFACE_PROXY(IUpdateUI, UpdateUIProxy)

namespace platform::fdt {

// Lives in this file because the proxy classes are in the unnamed namespace and cannot be named
// elsewhere. The setters in FrameExtensions.cpp call it after storing an id, so it has to bear
// repeated calls.
void RegisterFrameExtensionProxies() {
  // Both interfaces are registered on each call, even if just one id has changed.
  platform::RegisterInterfaceProxy<IFrameScanEvents, FrameScanEventsProxy>();
  platform::RegisterInterfaceProxy<IFrameNavigation, FrameNavigationProxy>();
}

}  // namespace platform::fdt

// Runs the first registration during static initialisation; the comma expression discards the void
// call and yields true, and the variable itself is not read. The ids are already set by then,
// whatever the order of the source files, because they are initialised from constants.
[[maybe_unused]] static const bool g_frameExtensionProxies = (platform::fdt::RegisterFrameExtensionProxies(), true);
