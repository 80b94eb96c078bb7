// The interfaces of the FDT 1.2 / 1.2.1 type library.
//
// Every interface is dual: it derives from IDispatch, so its first own method is vtable slot 7,
// and the methods below stand in vtable order. Every method returns HRESULT; a functional result
// is the last parameter, an [out, retval] pointer. A Windows "long" is LONG, booleans are
// VARIANT_BOOL (VARIANT_TRUE = -1). The dispatch ids are given with each method; they are not
// always consecutive, but the vtable never has gaps.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/fdt/FdtTypes.h"

// Defines the calling contract between a frame application and a DTM as pure virtual tables, with
// no code of its own. The frame drives a DTM through IDtm and the companion faces it can query on
// it, and the DTM calls back through the container and the frame's event faces. Longer work is
// split in two: TransactionRequest, for example, only reports acceptance, and
// OnTransactionResponse later brings the outcome under the same invoke id. Channels link a parent
// DTM to its children and carry their communication. The macro block at the end ties each
// interface to its id and smart pointer.
struct IStream;

struct IDtm;
// A forward declaration is enough because the interfaces appear in signatures only as pointers.
// IFdtContainer, for one, is a parameter of IDtm::Environment but is defined far below it.
struct IFdtContainer;
struct IFdtCommunication;
struct IFdtCommunicationEvents;
struct IFdtChannel;
struct IFdtChannelCollection;

// ---------------------------------------------------------------------------------------------
// Implemented by a DTM
// ---------------------------------------------------------------------------------------------

// The main interface of a DTM.
struct IDtm : public IDispatch {
  // Comes before the other working calls on a DTM object. It hands over the system tag, which the
  // DTM repeats in calls such as SaveRequest and OnProgress so that the frame knows who is
  // speaking. The container pointer is only lent for the call, so a DTM that keeps it must AddRef
  // it.
  STDMETHOD(Environment)(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) = 0;  // 1
  // Meant for a new instance without stored data; an existing one gets its state back through COM
  // persistence instead.
  STDMETHOD(InitNew)(FdtXmlDocument deviceType, VARIANT_BOOL* result) = 0;                      // 2
  STDMETHOD(Config)(FdtXmlDocument userInfo, VARIANT_BOOL* result) = 0;                         // 3
  // A DTM without a parent receives a null communication.
  STDMETHOD(SetCommunication)(IFdtCommunication* communication, VARIANT_BOOL* result) = 0;      // 4
  // The result only acknowledges the call. The DTM reports that it is ready through
  // IDtmEvents::OnPreparedToRelease, and the frame has to wait for that before it drops its
  // references.
  STDMETHOD(PrepareToRelease)(VARIANT_BOOL* result) = 0;                                         // 5
  // First half of taking the communication away: the DTM closes its connections and then raises
  // OnPreparedToReleaseCommunication.
  STDMETHOD(PrepareToReleaseCommunication)(VARIANT_BOOL* result) = 0;                            // 6
  // Second half, after that notification: the DTM lets go of the pointer it got from
  // SetCommunication.
  STDMETHOD(ReleaseCommunication)(VARIANT_BOOL* result) = 0;                                     // 7
  // Unlike PrepareToRelease it has no matching notification in IDtmEvents, so the result is the
  // whole answer.
  STDMETHOD(PrepareToDelete)(VARIANT_BOOL* result) = 0;                                          // 8
  STDMETHOD(SetLanguage)(LONG languageId, VARIANT_BOOL* result) = 0;                             // 9
  // The answer depends on the operation state passed in, so a cached list goes stale when that
  // state changes or when the DTM raises OnFunctionChanged.
  STDMETHOD(GetFunctions)(FdtXmlDocument operationState, FdtXmlDocument* result) = 0;           // 10
  // A true result means started, not finished. The end is reported by OnInvokedFunctionFinished
  // with the same invoke id, so the caller must keep the id until then.
  STDMETHOD(InvokeFunctionRequest)(FdtUUIDString invokeId, FdtXmlDocument functionCall,
                                   VARIANT_BOOL* result) = 0;                                    // 11
  // The flag goes in by value and the result comes out by pointer, both as VARIANT_BOOL. Pass
  // VARIANT_TRUE (-1) and not 1: a comparison with VARIANT_TRUE would treat 1 as false.
  STDMETHOD(PrivateDialogEnabled)(VARIANT_BOOL enabled, VARIANT_BOOL* result) = 0;              // 12

 protected:
  // Protected and not virtual: deleting through an IDtm pointer does not compile, which leaves the
  // lifetime to Release, and the vtable gets no destructor entry that a COM caller would not
  // expect. The other interfaces below follow the same pattern.
  ~IDtm() = default;
};

// A separate interface because a published vtable and its id must stay fixed. A caller queries for
// it and has to cope with E_NOINTERFACE from a DTM that knows only IDtm.
struct IDtm2 : public IDispatch {
  // Takes the place of IDtm::Environment when the DTM has this interface, with the frame's
  // description as an extra argument. The rule about keeping the container pointer is the same.
  STDMETHOD(Environment2)(BSTR systemTag, IFdtContainer* container, FdtXmlDocument frameInfo,
                          VARIANT_BOOL* result) = 0;                                             // 1
  STDMETHOD(SetSystemGuiLabel)(FdtXmlDocument systemGuiLabel, VARIANT_BOOL* result) = 0;        // 2

 protected:
  ~IDtm2() = default;
};

// Tells the frame which control to create for a function. The frame then creates it and passes the
// function call on through IDtmActiveXControl::Init.
struct IDtmActiveXInformation : public IDispatch {
  // The class id without braces; empty when the function has no ActiveX user interface.
  STDMETHOD(GetActiveXGuid)(FdtXmlDocument functionCall, FdtUUIDString* result) = 0;            // 1
  STDMETHOD(GetActiveXProgId)(FdtXmlDocument functionCall, BSTR* result) = 0;                   // 2

 protected:
  ~IDtmActiveXInformation() = default;
};

// For functions that run in a window of the DTM's own instead of a control hosted by the frame.
struct IDtmApplication : public IDispatch {
  // The invoke id names the running application from here on: ExitApplication takes it to close
  // the window, and OnApplicationClosed repeats it when the application has ended.
  STDMETHOD(StartApplication)(FdtUUIDString invokeId, FdtXmlDocument functionCall, BSTR windowTitle,
                              VARIANT_BOOL* result) = 0;                                         // 1
  STDMETHOD(ExitApplication)(FdtUUIDString invokeId, VARIANT_BOOL* result) = 0;                 // 2

 protected:
  ~IDtmApplication() = default;
};

// Since the collection can be null, a successful HRESULT is not enough: test the pointer before
// calling get_Count, and Release it when it is not null.
struct IDtmChannel : public IDispatch {
  // The channel collection with one added reference (null in a refused state).
  STDMETHOD(GetChannels)(IFdtChannelCollection** result) = 0;                                    // 1

 protected:
  ~IDtmChannel() = default;
};

struct IDtmDiagnosis : public IDispatch {
  STDMETHOD(Verify)(VARIANT_BOOL* result) = 0;                                                   // 1
  // Opens a comparison with the instance named by the tag. Compare takes no tag itself, so the DTM
  // has to remember this one between the calls; the order is InitCompare, Compare, ReleaseCompare.
  STDMETHOD(InitCompare)(BSTR systemTag, VARIANT_BOOL* result) = 0;                             // 2
  // IDtmOnlineDiagnosis has a Compare too, but with a document as its result. A class that
  // implements both interfaces needs both overloads, as one cannot fill the other's slot.
  STDMETHOD(Compare)(VARIANT_BOOL* result) = 0;                                                  // 3
  STDMETHOD(ReleaseCompare)(VARIANT_BOOL* result) = 0;                                           // 4

 protected:
  ~IDtmDiagnosis() = default;
};

struct IDtmDocumentation : public IDispatch {
  STDMETHOD(GetDocumentation)(FdtXmlDocument functionCall, FdtXmlDocument* result) = 0;         // 1

 protected:
  ~IDtmDocumentation() = default;
};

struct IDtmHardwareIdentification : public IDispatch {
  // The devices found are reported later through IDtmScanEvents::OnScanHardwareResponse under this
  // invoke id.
  STDMETHOD(ScanHardwareRequest)(FdtUUIDString invokeId, FdtXmlDocument request,
                                 VARIANT_BOOL* result) = 0;                                      // 1
  // IDtmOnlineParameter and IFdtChannelScan declare the same signature, so in a class that
  // inherits several of them one override fills all those slots. It can then tell the actions
  // apart only by the invoke id. The dispatch ids differ: 2 here, 1 in IDtmOnlineParameter.
  STDMETHOD(CancelAction)(FdtUUIDString invokeId, VARIANT_BOOL* result) = 0;                    // 2

 protected:
  ~IDtmHardwareIdentification() = default;
};

// The stream is lent for the duration of the call; an implementation that goes on using it after
// returning must hold its own reference.
struct IDtmImportExport : public IDispatch {
  STDMETHOD(Import)(IStream* stream, VARIANT_BOOL* result) = 0;                                  // 1
  STDMETHOD(Export)(IStream* stream, VARIANT_BOOL* result) = 0;                                  // 2

 protected:
  ~IDtmImportExport() = default;
};

struct IDtmInformation : public IDispatch {
  STDMETHOD(GetInformation)(FdtXmlDocument* result) = 0;                                         // 1

 protected:
  ~IDtmInformation() = default;
};

// The protocol id selects the protocol the answer is about, so a DTM that supports several is
// asked once for each.
struct IDtmInformation2 : public IDispatch {
  // The only FDT method whose result is named "response".
  STDMETHOD(GetDeviceIdentificationInformation)(FdtXmlDocument request, FdtUUIDString protocolId,
                                                FdtXmlDocument* response) = 0;                  // 1

 protected:
  ~IDtmInformation2() = default;
};

// Both methods deliver their document as the return value instead of through an event, so the
// caller waits while the DTM talks to the device. They need a communication set with
// SetCommunication.
struct IDtmOnlineDiagnosis : public IDispatch {
  STDMETHOD(Compare)(FdtXmlDocument* result) = 0;                                                // 1
  STDMETHOD(GetDeviceStatus)(FdtXmlDocument* result) = 0;                                        // 2

 protected:
  ~IDtmOnlineDiagnosis() = default;
};

struct IDtmOnlineParameter : public IDispatch {
  STDMETHOD(CancelAction)(FdtUUIDString invokeId, VARIANT_BOOL* result) = 0;                    // 1
  // Writes the instance's parameters to the device and ends with OnDownloadFinished, whose success
  // flag is the real outcome.
  STDMETHOD(DownloadRequest)(FdtUUIDString invokeId, FdtXPath parameterPath, VARIANT_BOOL* result) = 0;  // 2
  // The opposite direction, from the device into the instance's data, ending with
  // OnUploadFinished.
  STDMETHOD(UploadRequest)(FdtUUIDString invokeId, FdtXPath parameterPath, VARIANT_BOOL* result) = 0;    // 3

 protected:
  ~IDtmOnlineParameter() = default;
};

// Works on the DTM's own data set. Moving those values to or from the device is left to
// IDtmOnlineParameter, so a successful SetParameters does not mean that the device has changed.
struct IDtmParameter : public IDispatch {
  STDMETHOD(GetParameters)(FdtXPath parameterPath, FdtXmlDocument* result) = 0;                 // 1
  // The type library names the second parameter "FdtXmlDocument", like its type.
  STDMETHOD(SetParameters)(FdtXPath parameterPath, FdtXmlDocument xmlDocument, VARIANT_BOOL* result) = 0;  // 2

 protected:
  ~IDtmParameter() = default;
};

struct IDtmSingleDeviceDataAccess : public IDispatch {
  // The one method here with a boolean result. For the other three, a refusal can show only in the
  // HRESULT or in the later response.
  STDMETHOD(CancelRequest)(FdtUUIDString invokeId, VARIANT_BOOL* result) = 0;                   // 1
  // The three requests have no result; the answers come through the events interface.
  STDMETHOD(ItemListRequest)(FdtUUIDString invokeId) = 0;                                        // 2
  // Takes a selection of items, while WriteRequest takes an item list. OnDeviceItemListChanged
  // signals that a list fetched earlier with ItemListRequest is out of date.
  STDMETHOD(ReadRequest)(FdtUUIDString invokeId, FdtXmlDocument itemSelectionList) = 0;         // 3
  STDMETHOD(WriteRequest)(FdtUUIDString invokeId, FdtXmlDocument itemList) = 0;                 // 4

 protected:
  ~IDtmSingleDeviceDataAccess() = default;
};

// The synchronous counterpart of IDtmSingleDeviceDataAccess for the instance's data: the answers
// are return values, so there is no invoke id and nothing to cancel.
struct IDtmSingleInstanceDataAccess : public IDispatch {
  STDMETHOD(GetItemList)(FdtXmlDocument* result) = 0;                                            // 1
  STDMETHOD(Read)(FdtXmlDocument itemSelectionList, FdtXmlDocument* result) = 0;                // 2
  // Returns a document and not a boolean, so the caller has to read it to learn what became of the
  // items.
  STDMETHOD(Write)(FdtXmlDocument itemList, FdtXmlDocument* result) = 0;                        // 3

 protected:
  ~IDtmSingleInstanceDataAccess() = default;
};

// The callback a client hands to IFdtCommunication::ConnectRequest. None of them has a result.
struct IFdtCommunicationEvents : public IDispatch {
  // Identified by the communication reference and not by an invoke id, because it ends a whole
  // connection and answers no single request. Requests still open on that connection should no
  // longer be waited for.
  STDMETHOD(OnAbort)(FdtUUIDString communicationReference) = 0;                                  // 1
  // Completes ConnectRequest. The response document has to be read, as the arrival of the call
  // alone does not prove that the connection was made.
  STDMETHOD(OnConnectResponse)(FdtUUIDString invokeId, FdtXmlDocument response) = 0;            // 2
  STDMETHOD(OnDisconnectResponse)(FdtUUIDString invokeId, FdtXmlDocument response) = 0;         // 3
  // Match answers by invoke id and not by arrival order: if requests A and B are both open, the
  // first call here may belong to B.
  STDMETHOD(OnTransactionResponse)(FdtUUIDString invokeId, FdtXmlDocument response) = 0;        // 4

 protected:
  ~IFdtCommunicationEvents() = default;
};

// Called by a parent of FDT 1.2.1 or later instead of OnConnectResponse when the client has it.
struct IFdtCommunicationEvents2 : public IDispatch {
  // The parent information stands before the response and both have the same type, so swapped
  // arguments compile without complaint.
  STDMETHOD(OnConnectResponse2)(FdtUUIDString invokeId, FdtXmlDocument parentInformation,
                                FdtXmlDocument response) = 0;                                    // 1

 protected:
  ~IFdtCommunicationEvents2() = default;
};

// The frame's calls on a DTM. Only OnUnlockDataSet has a result.
struct IFdtEvents : public IDispatch {
  STDMETHOD(OnChildParameterChanged)(BSTR systemTag) = 0;                                        // 1
  // IDtmEvents has a method of the same name and signature for the other direction: the DTM
  // reports a change there, and the frame passes it on to DTMs here. The dispatch id is 2 here but
  // 1 there, which matters to callers that go through Invoke.
  STDMETHOD(OnParameterChanged)(BSTR systemTag, FdtXmlDocument parameter) = 0;                  // 2
  STDMETHOD(OnLockDataSet)(BSTR systemTag, BSTR userName) = 0;                                   // 3
  STDMETHOD(OnUnlockDataSet)(BSTR systemTag, BSTR userName, VARIANT_BOOL* result) = 0;          // 4

 protected:
  ~IFdtEvents() = default;
};

// Implemented by a DTM's user interface control, called by the frame. The frame passes the DTM's
// IDtm face; the control queries it for whatever else it needs.
struct IDtmActiveXControl : public IDispatch {
  // The invoke id is the one the frame later uses to close the control. The DTM pointer is lent,
  // so the control must AddRef it to keep it and release it again when it shuts down, or the DTM
  // object stays alive.
  STDMETHOD(Init)(FdtUUIDString invokeId, FdtXmlDocument functionCall, IDtm* dtm, VARIANT_BOOL* result) = 0;  // 1
  // Has the signature of IDtm::PrepareToRelease but dispatch id 2 instead of 5.
  STDMETHOD(PrepareToRelease)(VARIANT_BOOL* result) = 0;                                         // 2

 protected:
  ~IDtmActiveXControl() = default;
};

// ---------------------------------------------------------------------------------------------
// Channels
// ---------------------------------------------------------------------------------------------

struct IFdtChannel : public IDispatch {
  // The path identifies the channel elsewhere: IFdtTopology takes one in GetChildNodes,
  // CreateChild and DeleteChild.
  STDMETHOD(GetChannelPath)(FdtXPath* result) = 0;                                               // 1
  // The protocol id matters because the parameters of one channel are described differently for
  // each fieldbus protocol.
  STDMETHOD(GetChannelParameters)(FdtXPath parameterPath, FdtUUIDString protocolId,
                                  FdtXmlDocument* result) = 0;                                   // 2
  STDMETHOD(SetChannelParameters)(FdtXPath parameterPath, FdtUUIDString protocolId,
                                  FdtXmlDocument XmlDocument, VARIANT_BOOL* result) = 0;         // 3

 protected:
  ~IFdtChannel() = default;
};

// The channel's counterpart of IDtmActiveXInformation, with the function list added.
// IDtmEvents::OnChannelFunctionChanged signals that this list has to be fetched again.
struct IFdtChannelActiveXInformation : public IDispatch {
  STDMETHOD(GetChannelActiveXGuid)(FdtXmlDocument functionCall, FdtUUIDString* result) = 0;     // 1
  STDMETHOD(GetChannelActiveXProgId)(FdtXmlDocument functionCall, BSTR* result) = 0;            // 2
  STDMETHOD(GetChannelFunctions)(FdtXmlDocument operationState, FdtXmlDocument* result) = 0;    // 3

 protected:
  ~IFdtChannelActiveXInformation() = default;
};

// The result type of IDtmChannel::GetChannels. All three members are property gets.
struct IFdtChannelCollection : public IDispatch {
  // The index is an [in] pointer to a VARIANT.
  STDMETHOD(get_Item)(VARIANT* pvarIndex, IFdtChannel** ppRes) = 0;                              // 1
  // LONG is 32 bits wide here while a plain long has 64, so the caller's variable must be declared
  // as LONG.
  STDMETHOD(get_Count)(LONG* plCount) = 0;                                                       // 2
  // An IEnumVARIANT over the channels.
  STDMETHOD(get__NewEnum)(IUnknown** ppEnumVariant) = 0;                                         // DISPID_NEWENUM

 protected:
  ~IFdtChannelCollection() = default;
};

struct IFdtChannelScan : public IDispatch {
  // The ScanRequest of IFdtChannelSubTopology lacks the request document, so a channel with both
  // interfaces needs two overloads.
  STDMETHOD(ScanRequest)(FdtUUIDString invokeId, FdtXmlDocument request, VARIANT_BOOL* result) = 0;  // 1
  STDMETHOD(CancelAction)(FdtUUIDString invokeId, VARIANT_BOOL* result) = 0;                    // 2

 protected:
  ~IFdtChannelScan() = default;
};

// There is no dispatch id 3.
struct IFdtChannelSubTopology : public IDispatch {
  STDMETHOD(ScanRequest)(FdtUUIDString invokeId, VARIANT_BOOL* result) = 0;                     // 1
  // The place for a veto: it has a result and comes before the topology changes. OnAddChild
  // follows as a plain notification and can refuse nothing.
  STDMETHOD(ValidateAddChild)(BSTR childsystemTag, VARIANT_BOOL* result) = 0;                   // 2
  // Here the dispatch id and the position part: id 4 is the third own method, at slot 9, and the
  // two after it have ids 5 and 6 at slots 10 and 11.
  STDMETHOD(ValidateRemoveChild)(BSTR childsystemTag, VARIANT_BOOL* result) = 0;                // 4
  STDMETHOD(OnAddChild)(BSTR childsystemTag) = 0;                                                // 5
  STDMETHOD(OnRemoveChild)(BSTR childsystemTag) = 0;                                             // 6

 protected:
  ~IFdtChannelSubTopology() = default;
};

struct IFdtChannelSubTopology2 : public IDispatch {
  // The type library spells it with one "d".
  STDMETHOD(SetChildrenAdresses)(FdtXmlDocument dtmDeviceList, FdtXmlDocument* result) = 0;     // 1

 protected:
  ~IFdtChannelSubTopology2() = default;
};

// Exposed by channels; a DTM also calls it on the parent channel. The requests are asynchronous:
// a TRUE result only means accepted, the answer arrives through the callback with the same
// invoke id. Abort has no result.
struct IFdtCommunication : public IDispatch {
  // Carries no invoke id, unlike DisconnectRequest, so no later response can be matched to it.
  STDMETHOD(Abort)(FdtXmlDocument fieldbusFrame) = 0;                                            // 1
  // The callback is used long after this call returns, so the implementation must hold a reference
  // to it until the connection ends. The other requests take no callback, and their answers go to
  // the one given here.
  STDMETHOD(ConnectRequest)(IFdtCommunicationEvents* callBack, FdtUUIDString invokeId,
                            FdtUUIDString protocolId, FdtXmlDocument fieldbusFrame,
                            VARIANT_BOOL* result) = 0;                                           // 2
  STDMETHOD(DisconnectRequest)(FdtUUIDString invokeId, FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) = 0;   // 3
  // The caller chooses the invoke id and must keep it unique among its open requests, since it is
  // the key by which OnTransactionResponse is matched.
  STDMETHOD(TransactionRequest)(FdtUUIDString invokeId, FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) = 0;  // 4
  STDMETHOD(GetSupportedProtocols)(FdtXmlDocument* result) = 0;                                  // 5
  // The three sequence methods stand in dispatch id order, which should not be read as the order
  // in which to call them.
  STDMETHOD(SequenceBegin)(FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) = 0;             // 6
  STDMETHOD(SequenceStart)(FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) = 0;             // 7
  STDMETHOD(SequenceEnd)(FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) = 0;               // 8

 protected:
  ~IFdtCommunication() = default;
};

struct IFdtFunctionBlockData : public IDispatch {
  STDMETHOD(SelectFBInstance)(BSTR systemTag, VARIANT_BOOL* result) = 0;                        // 1
  STDMETHOD(GetFBInstanceData)(BSTR systemTag, FdtXmlDocument* result) = 0;                     // 2

 protected:
  ~IFdtFunctionBlockData() = default;
};

// ---------------------------------------------------------------------------------------------
// Implemented by the frame
// ---------------------------------------------------------------------------------------------

struct IFdtContainer : public IDispatch {
  // Asks the frame to store the instance. The DTM does not write the data itself; the frame
  // fetches it through the DTM's persistence interface.
  STDMETHOD(SaveRequest)(BSTR systemTag, VARIANT_BOOL* result) = 0;                             // 1
  // Needed before the data set is changed. S_OK with VARIANT_FALSE means that the lock was not
  // granted, so testing the HRESULT alone would let two users edit the same data.
  STDMETHOD(LockDataSet)(BSTR systemTag, VARIANT_BOOL* result) = 0;                             // 2
  // Has to follow each LockDataSet that was granted, or the data set stays closed to others.
  STDMETHOD(UnlockDataSet)(BSTR systemTag, VARIANT_BOOL* result) = 0;                           // 3
  // The frame's schema folder.
  STDMETHOD(GetXmlSchemaPath)(BSTR* result) = 0;                                                 // 4

 protected:
  ~IFdtContainer() = default;
};

struct IFdtTopology : public IDispatch {
  STDMETHOD(GetParentNodes)(BSTR systemTag, FdtXmlDocument* result) = 0;                        // 1
  STDMETHOD(GetChildNodes)(BSTR systemTag, FdtXPath channelPath, FdtXmlDocument* result) = 0;   // 2
  // The result is the new child's system tag.
  STDMETHOD(CreateChild)(FdtXmlDocument deviceType, FdtXPath channelPath, BSTR* result) = 0;    // 3
  STDMETHOD(DeleteChild)(BSTR systemTag, FdtXPath channelPath, VARIANT_BOOL* result) = 0;      // 4
  // Pair each successful call with ReleaseDtmForSystemTag, besides the Release of the returned
  // pointer, so that the frame knows when the DTM is no longer needed.
  STDMETHOD(GetDtmForSystemTag)(BSTR systemTag, IDtm** result) = 0;                             // 5
  STDMETHOD(GetDtmInfoList)(FdtXmlDocument* result) = 0;                                         // 6
  // The path names the destination channel only; the child's present place is not passed.
  STDMETHOD(MoveChild)(BSTR systemTag, FdtXPath destinationchannelPath, VARIANT_BOOL* result) = 0;  // 7
  STDMETHOD(ReleaseDtmForSystemTag)(BSTR systemTag, VARIANT_BOOL* result) = 0;                  // 8

 protected:
  ~IFdtTopology() = default;
};

struct IFdtActiveX : public IDispatch {
  // The caller gets no invoke id back. The frame assigns it and gives it to the control in
  // IDtmActiveXControl::Init, from where it reaches CloseActiveXControlRequest.
  STDMETHOD(OpenActiveXControlRequest)(BSTR systemTag, FdtXmlDocument functionCall, VARIANT_BOOL* result) = 0;  // 1
  STDMETHOD(CloseActiveXControlRequest)(FdtUUIDString invokeId, VARIANT_BOOL* result) = 0;      // 2

 protected:
  ~IFdtActiveX() = default;
};

struct IFdtActiveX2 : public IDispatch {
  STDMETHOD(OpenDialogActiveXControlRequest)(BSTR systemTag, FdtXmlDocument functionCall,
                                             VARIANT_BOOL* result) = 0;                          // 1
  // The first argument is a channel path where the device variant takes a system tag. Both are
  // BSTR, so the compiler does not notice a mix-up.
  STDMETHOD(OpenChannelActiveXControlRequest)(BSTR channelPath, FdtXmlDocument functionCall,
                                              VARIANT_BOOL* result) = 0;                         // 2
  // Takes only the invoke id, so it does not matter to the caller's code which channel the control
  // belongs to.
  STDMETHOD(CloseChannelActiveXControlRequest)(FdtUUIDString invokeId, VARIANT_BOOL* result) = 0;  // 3
  STDMETHOD(OpenDialogChannelActiveXControlRequest)(BSTR channelPath, FdtXmlDocument functionCall,
                                                    VARIANT_BOOL* result) = 0;                   // 4

 protected:
  ~IFdtActiveX2() = default;
};

// Its dispatch ids are the automatic ones, 0x60030000 and 0x60030001.
struct IFdtBulkData : public IDispatch {
  STDMETHOD(GetProjectRelatedPath)(BSTR systemTag, BSTR* result) = 0;
  STDMETHOD(GetInstanceRelatedPath)(BSTR systemTag, BSTR* result) = 0;

 protected:
  ~IFdtBulkData() = default;
};

// Reached by querying the frame's container; the call blocks until the user or the frame answers.
struct IFdtDialog : public IDispatch {
  STDMETHOD(UserDialog)(BSTR systemTag, FdtXmlDocument userMessage, FdtXmlDocument* result) = 0;  // 1

 protected:
  ~IFdtDialog() = default;
};

// Fifteen notifications without results. There is no dispatch id 7: OnFunctionChanged (8) is the
// seventh method, at slot 13. The percent of OnProgress is a 16-bit signed number.
struct IDtmEvents : public IDispatch {
  STDMETHOD(OnParameterChanged)(BSTR systemTag, FdtXmlDocument parameter) = 0;                  // 1
  STDMETHOD(OnErrorMessage)(BSTR systemTag, BSTR errorMessage) = 0;                              // 2
  STDMETHOD(OnProgress)(BSTR systemTag, BSTR title, SHORT percent, VARIANT_BOOL show) = 0;      // 3
  // Closes an UploadRequest, with its invoke id. The flag separates success from failure, as both
  // end here.
  STDMETHOD(OnUploadFinished)(FdtUUIDString invokeId, VARIANT_BOOL success) = 0;                // 4
  STDMETHOD(OnDownloadFinished)(FdtUUIDString invokeId, VARIANT_BOOL success) = 0;              // 5
  STDMETHOD(OnApplicationClosed)(FdtUUIDString invokeId) = 0;                                    // 6
  // From here on the slot is the dispatch id plus 5 instead of plus 6: id 6 sits at slot 12, id 8
  // at slot 13 and the last one, id 16, at slot 21. A table that derives slots from ids must allow
  // for the gap.
  STDMETHOD(OnFunctionChanged)(BSTR systemTag) = 0;                                              // 8
  STDMETHOD(OnChannelFunctionChanged)(BSTR systemTag, FdtXPath channelPath) = 0;                // 9
  STDMETHOD(OnPrint)(BSTR systemTag, FdtXmlDocument functionCall) = 0;                          // 10
  STDMETHOD(OnNavigation)(BSTR systemTag) = 0;                                                   // 11
  STDMETHOD(OnOnlineStateChanged)(BSTR systemTag, VARIANT_BOOL onlineState) = 0;                // 12
  // The answer to IDtm::PrepareToRelease. After raising it the DTM must expect to be released.
  STDMETHOD(OnPreparedToRelease)(BSTR systemTag) = 0;                                            // 13
  STDMETHOD(OnPreparedToReleaseCommunication)(BSTR systemTag) = 0;                               // 14
  STDMETHOD(OnInvokedFunctionFinished)(FdtUUIDString invokeId, VARIANT_BOOL success) = 0;       // 15
  // IDtmScanEvents repeats this method with the same signature but dispatch id 1. A frame class
  // with both interfaces can serve them with one override, while Invoke needs the id of the right
  // interface.
  STDMETHOD(OnScanResponse)(FdtUUIDString invokeId, FdtXmlDocument response) = 0;               // 16

 protected:
  ~IDtmEvents() = default;
};

// Sent to FDT 1.2.1 frames only.
struct IDtmEvents2 : public IDispatch {
  STDMETHOD(OnStateChanged)(BSTR systemTag, FdtXmlDocument xmldoc) = 0;                         // 1

 protected:
  ~IDtmEvents2() = default;
};

// OnAuditTrailEvent has no result; its two neighbours do.
struct IDtmAuditTrailEvents : public IDispatch {
  // Opens a bracket that OnEndTransaction closes for the same system tag; the log entries sent in
  // between belong together.
  STDMETHOD(OnStartTransaction)(BSTR systemTag, VARIANT_BOOL* result) = 0;                      // 1
  STDMETHOD(OnAuditTrailEvent)(BSTR systemTag, FdtXmlDocument logEntry) = 0;                    // 2
  STDMETHOD(OnEndTransaction)(BSTR systemTag, VARIANT_BOOL* result) = 0;                        // 3

 protected:
  ~IDtmAuditTrailEvents() = default;
};

// Receives the answers to IDtmSingleDeviceDataAccess, one response method for each of its three
// requests. OnDeviceItemListChanged is unsolicited and so carries a system tag in place of an
// invoke id.
struct IDtmSingleDeviceDataAccessEvents : public IDispatch {
  STDMETHOD(OnItemListResponse)(FdtUUIDString invokeId, FdtXmlDocument response) = 0;           // 1
  STDMETHOD(OnDeviceItemListChanged)(BSTR systemTag) = 0;                                        // 2
  STDMETHOD(OnReadResponse)(FdtUUIDString invokeId, FdtXmlDocument response) = 0;               // 3
  STDMETHOD(OnWriteResponse)(FdtUUIDString invokeId, FdtXmlDocument response) = 0;              // 4

 protected:
  ~IDtmSingleDeviceDataAccessEvents() = default;
};

// Needs no response methods because the matching data access interface answers through return
// values.
struct IDtmSingleInstanceDataAccessEvents : public IDispatch {
  STDMETHOD(OnInstanceItemListChanged)(BSTR systemTag) = 0;                                      // 1

 protected:
  ~IDtmSingleInstanceDataAccessEvents() = default;
};

struct IDtmScanEvents : public IDispatch {
  STDMETHOD(OnScanResponse)(FdtUUIDString invokeId, FdtXmlDocument response) = 0;               // 1
  // The answer to ScanHardwareRequest, while OnScanResponse belongs to the ScanRequest calls on
  // channels.
  STDMETHOD(OnScanHardwareResponse)(FdtUUIDString invokeId, FdtXmlDocument response) = 0;       // 2

 protected:
  ~IDtmScanEvents() = default;
};

// ---------------------------------------------------------------------------------------------
// Interface ids
// ---------------------------------------------------------------------------------------------

#define PLATFORM_FDT_INTERFACE(Itf, text)   \
  DECLARE_INTERFACE_IID(Itf, text)          \
  inline constexpr IID IID_##Itf = __uuidof(Itf); \
  _COM_SMARTPTR_TYPEDEF(Itf, __uuidof(Itf));

// Each line yields the id for __uuidof, a constant such as IID_IDtm and a smart pointer type such
// as IDtmPtr. Many ids differ only in their first group, and a wrong digit still compiles:
// QueryInterface then fails, or returns another interface whose slots do not match. For the same
// reason an interface whose methods change needs a new id.
PLATFORM_FDT_INTERFACE(IDtm, "036D1481-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IDtm2, "51E1F44B-D6A1-423D-B11F-AD38EDE78047")
PLATFORM_FDT_INTERFACE(IDtmActiveXInformation, "036D1480-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IDtmApplication, "036D147E-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IDtmChannel, "036D1489-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IDtmDiagnosis, "036D1476-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IDtmDocumentation, "036D147C-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IDtmHardwareIdentification, "9A1DD233-987C-43D1-9424-DA5C1FC6F292")
PLATFORM_FDT_INTERFACE(IDtmImportExport, "036D148E-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IDtmInformation, "036D147F-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IDtmInformation2, "C2934CC6-B72D-4611-890F-1C6531D1F8EB")
PLATFORM_FDT_INTERFACE(IDtmOnlineDiagnosis, "036D1477-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IDtmOnlineParameter, "036D1483-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IDtmParameter, "036D147D-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IDtmSingleDeviceDataAccess, "D67240E4-664B-44B0-B692-A1D1ED3FB8F8")
PLATFORM_FDT_INTERFACE(IDtmSingleInstanceDataAccess, "84F9A19A-7E38-40B5-A311-60B14F30C258")
PLATFORM_FDT_INTERFACE(IFdtCommunicationEvents, "036D1485-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IFdtCommunicationEvents2, "7A0AEF6A-A9E7-4673-8F45-01B8AC28F55D")
PLATFORM_FDT_INTERFACE(IFdtEvents, "036D1478-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IDtmActiveXControl, "036D1486-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IFdtChannel, "036D1488-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IFdtChannelActiveXInformation, "F2BD2970-13FA-470C-A28C-6A5969A04037")
PLATFORM_FDT_INTERFACE(IFdtChannelCollection, "E4F31A10-45BF-11D4-BBB3-0060080993FF")
PLATFORM_FDT_INTERFACE(IFdtChannelScan, "64A4310D-F9EE-411D-B4F9-51D3360DF359")
PLATFORM_FDT_INTERFACE(IFdtChannelSubTopology, "036D1484-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IFdtChannelSubTopology2, "6359FBF1-D373-4202-90E8-E696C37739D4")
PLATFORM_FDT_INTERFACE(IFdtCommunication, "039ECFC4-9CA8-44E6-944D-B37F288A34D8")
PLATFORM_FDT_INTERFACE(IFdtFunctionBlockData, "036D1475-387B-11D4-86E1-00E0987270B9")
// The container's id. IFdtDialog has an id of its own and is queried on the container.
PLATFORM_FDT_INTERFACE(IFdtContainer, "036D1487-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IFdtTopology, "036D147A-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IFdtActiveX, "5959F485-2C51-4A55-80A7-DD3C45D8BAF2")
PLATFORM_FDT_INTERFACE(IFdtActiveX2, "1922C2DE-4EE7-4085-878A-80AC6C6728AD")
PLATFORM_FDT_INTERFACE(IFdtBulkData, "036D148D-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IFdtDialog, "15C19931-6161-11D4-A0A9-005004011A04")
PLATFORM_FDT_INTERFACE(IDtmEvents, "F15BA42E-BBF1-42ED-8009-7F664A002CFB")
PLATFORM_FDT_INTERFACE(IDtmEvents2, "494FFD2B-6E58-4E42-80DB-85EBDF6E2CF5")
PLATFORM_FDT_INTERFACE(IDtmAuditTrailEvents, "036D1479-387B-11D4-86E1-00E0987270B9")
PLATFORM_FDT_INTERFACE(IDtmSingleDeviceDataAccessEvents, "2357691C-E69A-4E0A-A8AA-EB7F1D080CEF")
PLATFORM_FDT_INTERFACE(IDtmSingleInstanceDataAccessEvents, "EBC093F1-4F7A-4208-A209-C172E54AB185")
PLATFORM_FDT_INTERFACE(IDtmScanEvents, "515590B9-5177-474A-9310-708A3E785B2B")
