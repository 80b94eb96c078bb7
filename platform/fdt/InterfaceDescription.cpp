/*
 * Turns interface ids, interface names, member names and parameter names into dispatch information
 * by searching constant tables. One small member table per interface feeds kInterfaces, which ties
 * it to the interface's name, id and type library. A caller first picks an interface with
 * FindInterfaceDescription, then asks it for a member by dispatch id or by name, or hands it to
 * GetIDsOfNames to resolve a member and its parameters in one call. The lookups are linear, return
 * pointers into the static tables and keep no state between calls, so no setup call is needed and
 * the results are never freed.
 */
#include "platform/fdt/InterfaceDescription.h"


#include "platform/fdt/DtmPelliumLib.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/fdt/FrameExtensions.h"
#include "platform/fdt/VantrelLib.h"
#include "platform/win32/TextCase.h"

namespace platform::fdt {
namespace {

// Short names for the invoke kinds keep the table rows on one line. kGet appears in the channel
// collection's table; the other tables use kMethod throughout.
constexpr WORD kMethod = DISPATCH_METHOD;
// A property get needs its own kind because automation callers pass DISPATCH_PROPERTYGET for it
// rather than DISPATCH_METHOD.
constexpr WORD kGet = DISPATCH_PROPERTYGET;

// Members in vtable order.
const MemberDescription kDtm[] = {
    {L"Environment", 1, kMethod, L"systemTag,container,result"},
    {L"InitNew", 2, kMethod, L"deviceType,result"},
    {L"Config", 3, kMethod, L"userInfo,result"},
    {L"SetCommunication", 4, kMethod, L"communication,result"},
    {L"PrepareToRelease", 5, kMethod, L"result"},
    {L"PrepareToReleaseCommunication", 6, kMethod, L"result"},
    {L"ReleaseCommunication", 7, kMethod, L"result"},
    {L"PrepareToDelete", 8, kMethod, L"result"},
    {L"SetLanguage", 9, kMethod, L"languageId,result"},
    {L"GetFunctions", 10, kMethod, L"operationState,result"},
    {L"InvokeFunctionRequest", 11, kMethod, L"invokeId,functionCall,result"},
    {L"PrivateDialogEnabled", 12, kMethod, L"enabled,result"},
};
// The numbering starts again at 1, so a dispatch id means something only together with its
// interface: id 1 is Environment in kDtm and Environment2 here.
const MemberDescription kDtm2[] = {
    {L"Environment2", 1, kMethod, L"systemTag,container,frameInfo,result"},
    {L"SetSystemGuiLabel", 2, kMethod, L"systemGuiLabel,result"},
};
const MemberDescription kDtmActiveXInformation[] = {
    {L"GetActiveXGuid", 1, kMethod, L"functionCall,result"},
    {L"GetActiveXProgId", 2, kMethod, L"functionCall,result"},
};
const MemberDescription kDtmApplication[] = {
    {L"StartApplication", 1, kMethod, L"invokeId,functionCall,windowTitle,result"},
    {L"ExitApplication", 2, kMethod, L"invokeId,result"},
};
const MemberDescription kDtmChannel[] = {
    {L"GetChannels", 1, kMethod, L"result"},
};
// The position of a row is its vtable index, so a row inserted in the middle moves the slots of
// those after it. Compare is at index 2, which makes it slot 9, after the three IUnknown and four
// IDispatch entries.
const MemberDescription kDtmDiagnosis[] = {
    {L"Verify", 1, kMethod, L"result"},
    {L"InitCompare", 2, kMethod, L"systemTag,result"},
    {L"Compare", 3, kMethod, L"result"},
    {L"ReleaseCompare", 4, kMethod, L"result"},
};
const MemberDescription kDtmDocumentation[] = {
    {L"GetDocumentation", 1, kMethod, L"functionCall,result"},
};
const MemberDescription kDtmHardwareIdentification[] = {
    {L"ScanHardwareRequest", 1, kMethod, L"invokeId,request,result"},
    {L"CancelAction", 2, kMethod, L"invokeId,result"},
};
const MemberDescription kDtmImportExport[] = {
    {L"Import", 1, kMethod, L"stream,result"},
    {L"Export", 2, kMethod, L"stream,result"},
};
const MemberDescription kDtmInformation[] = {
    {L"GetInformation", 1, kMethod, L"result"},
};
const MemberDescription kDtmInformation2[] = {
    {L"GetDeviceIdentificationInformation", 1, kMethod, L"request,protocolId,response"},
};
// Compare has id 1 here and id 3 in kDtmDiagnosis. An id looked up for one interface must not be
// reused on another, even when the member has the same name.
const MemberDescription kDtmOnlineDiagnosis[] = {
    {L"Compare", 1, kMethod, L"result"},
    {L"GetDeviceStatus", 2, kMethod, L"result"},
};
const MemberDescription kDtmOnlineParameter[] = {
    {L"CancelAction", 1, kMethod, L"invokeId,result"},
    {L"DownloadRequest", 2, kMethod, L"invokeId,parameterPath,result"},
    {L"UploadRequest", 3, kMethod, L"invokeId,parameterPath,result"},
};
// The commas in a parameter list decide the ids. For SetParameters, parameterPath is 0,
// FdtXmlDocument is 1 and result is 2.
const MemberDescription kDtmParameter[] = {
    {L"GetParameters", 1, kMethod, L"parameterPath,result"},
    {L"SetParameters", 2, kMethod, L"parameterPath,FdtXmlDocument,result"},
};
// Three of these lists have no result, because those requests take input parameters alone. Asking
// for the id of "result" on ReadRequest therefore gives DISPID_UNKNOWN, while on CancelRequest it
// gives 1.
const MemberDescription kDtmSingleDeviceDataAccess[] = {
    {L"CancelRequest", 1, kMethod, L"invokeId,result"},
    {L"ItemListRequest", 2, kMethod, L"invokeId"},
    {L"ReadRequest", 3, kMethod, L"invokeId,itemSelectionList"},
    {L"WriteRequest", 4, kMethod, L"invokeId,itemList"},
};
const MemberDescription kDtmSingleInstanceDataAccess[] = {
    {L"GetItemList", 1, kMethod, L"result"},
    {L"Read", 2, kMethod, L"itemSelectionList,result"},
    {L"Write", 3, kMethod, L"itemList,result"},
};
const MemberDescription kFdtCommunicationEvents[] = {
    {L"OnAbort", 1, kMethod, L"communicationReference"},
    {L"OnConnectResponse", 2, kMethod, L"invokeId,response"},
    {L"OnDisconnectResponse", 3, kMethod, L"invokeId,response"},
    {L"OnTransactionResponse", 4, kMethod, L"invokeId,response"},
};
// The extra parentInformation stands before response, so response has id 2 here but id 1 in
// OnConnectResponse. A caller with named arguments must resolve them against the member it is
// going to call.
const MemberDescription kFdtCommunicationEvents2[] = {
    {L"OnConnectResponse2", 1, kMethod, L"invokeId,parentInformation,response"},
};
const MemberDescription kFdtEvents[] = {
    {L"OnChildParameterChanged", 1, kMethod, L"systemTag"},
    {L"OnParameterChanged", 2, kMethod, L"systemTag,parameter"},
    {L"OnLockDataSet", 3, kMethod, L"systemTag,userName"},
    {L"OnUnlockDataSet", 4, kMethod, L"systemTag,userName,result"},
};
const MemberDescription kDtmActiveXControl[] = {
    {L"Init", 1, kMethod, L"invokeId,functionCall,dtm,result"},
    {L"PrepareToRelease", 2, kMethod, L"result"},
};
const MemberDescription kFdtChannel[] = {
    {L"GetChannelPath", 1, kMethod, L"result"},
    {L"GetChannelParameters", 2, kMethod, L"parameterPath,protocolId,result"},
    {L"SetChannelParameters", 3, kMethod, L"parameterPath,protocolId,XmlDocument,result"},
};
const MemberDescription kFdtChannelActiveXInformation[] = {
    {L"GetChannelActiveXGuid", 1, kMethod, L"functionCall,result"},
    {L"GetChannelActiveXProgId", 2, kMethod, L"functionCall,result"},
    {L"GetChannelFunctions", 3, kMethod, L"operationState,result"},
};
// These are property gets, and _NewEnum has the reserved id DISPID_NEWENUM, which is -4, because
// automation clients ask for a collection's enumerator by that id. Its slot still follows from its
// row: index 2, slot 9. Negative ids like this one are a reason to search the table by id and not
// to index it.
const MemberDescription kFdtChannelCollection[] = {
    {L"Item", 1, kGet, L"pvarIndex,ppRes"},
    {L"Count", 2, kGet, L"plCount"},
    {L"_NewEnum", DISPID_NEWENUM, kGet, L"ppEnumVariant"},
};
const MemberDescription kFdtChannelScan[] = {
    {L"ScanRequest", 1, kMethod, L"invokeId,request,result"},
    {L"CancelAction", 2, kMethod, L"invokeId,result"},
};
// The ids jump from 2 to 4, but the slots do not: ValidateRemoveChild has id 4, index 2 and slot
// 9. Computing the slot from the id would give 10, which belongs to OnAddChild. Find the row first
// and take its index.
const MemberDescription kFdtChannelSubTopology[] = {
    {L"ScanRequest", 1, kMethod, L"invokeId,result"},
    {L"ValidateAddChild", 2, kMethod, L"childsystemTag,result"},
    {L"ValidateRemoveChild", 4, kMethod, L"childsystemTag,result"},
    {L"OnAddChild", 5, kMethod, L"childsystemTag"},
    {L"OnRemoveChild", 6, kMethod, L"childsystemTag"},
};
// The string is the lookup key and is compared letter by letter apart from case, so a respelled
// name would no longer be found by callers that use this one.
const MemberDescription kFdtChannelSubTopology2[] = {
    {L"SetChildrenAdresses", 1, kMethod, L"dtmDeviceList,result"},
};
// ConnectRequest puts callBack first, so its invokeId has id 1, whereas in DisconnectRequest and
// TransactionRequest invokeId has id 0.
const MemberDescription kFdtCommunication[] = {
    {L"Abort", 1, kMethod, L"fieldbusFrame"},
    {L"ConnectRequest", 2, kMethod, L"callBack,invokeId,protocolId,fieldbusFrame,result"},
    {L"DisconnectRequest", 3, kMethod, L"invokeId,fieldbusFrame,result"},
    {L"TransactionRequest", 4, kMethod, L"invokeId,fieldbusFrame,result"},
    {L"GetSupportedProtocols", 5, kMethod, L"result"},
    {L"SequenceBegin", 6, kMethod, L"fieldbusFrame,result"},
    {L"SequenceStart", 7, kMethod, L"fieldbusFrame,result"},
    {L"SequenceEnd", 8, kMethod, L"fieldbusFrame,result"},
};
const MemberDescription kFdtFunctionBlockData[] = {
    {L"SelectFBInstance", 1, kMethod, L"systemTag,result"},
    {L"GetFBInstanceData", 2, kMethod, L"systemTag,result"},
};
const MemberDescription kFdtContainer[] = {
    {L"SaveRequest", 1, kMethod, L"systemTag,result"},
    {L"LockDataSet", 2, kMethod, L"systemTag,result"},
    {L"UnlockDataSet", 3, kMethod, L"systemTag,result"},
    {L"GetXmlSchemaPath", 4, kMethod, L"result"},
};
const MemberDescription kFdtTopology[] = {
    {L"GetParentNodes", 1, kMethod, L"systemTag,result"},
    {L"GetChildNodes", 2, kMethod, L"systemTag,channelPath,result"},
    {L"CreateChild", 3, kMethod, L"deviceType,channelPath,result"},
    {L"DeleteChild", 4, kMethod, L"systemTag,channelPath,result"},
    {L"GetDtmForSystemTag", 5, kMethod, L"systemTag,result"},
    {L"GetDtmInfoList", 6, kMethod, L"result"},
    {L"MoveChild", 7, kMethod, L"systemTag,destinationchannelPath,result"},
    {L"ReleaseDtmForSystemTag", 8, kMethod, L"systemTag,result"},
};
const MemberDescription kFdtActiveX[] = {
    {L"OpenActiveXControlRequest", 1, kMethod, L"systemTag,functionCall,result"},
    {L"CloseActiveXControlRequest", 2, kMethod, L"invokeId,result"},
};
const MemberDescription kFdtActiveX2[] = {
    {L"OpenDialogActiveXControlRequest", 1, kMethod, L"systemTag,functionCall,result"},
    {L"OpenChannelActiveXControlRequest", 2, kMethod, L"channelPath,functionCall,result"},
    {L"CloseChannelActiveXControlRequest", 3, kMethod, L"invokeId,result"},
    {L"OpenDialogChannelActiveXControlRequest", 4, kMethod, L"channelPath,functionCall,result"},
};
// The ids here are large numbers instead of a count from 1. The lookup compares them for equality,
// so their size does not matter, but the slots still come from the rows: 7 and 8.
const MemberDescription kFdtBulkData[] = {
    {L"GetProjectRelatedPath", 0x60030000, kMethod, L"systemTag,result"},
    {L"GetInstanceRelatedPath", 0x60030001, kMethod, L"systemTag,result"},
};
const MemberDescription kFdtDialog[] = {
    {L"UserDialog", 1, kMethod, L"systemTag,userMessage,result"},
};
// Id 7 is not used, so from OnFunctionChanged on, the id is two more than the row's index: that
// member has id 8, index 6 and slot 13. Renumbering the rows to close the gap would break callers
// that hold the ids.
const MemberDescription kDtmEvents[] = {
    {L"OnParameterChanged", 1, kMethod, L"systemTag,parameter"},
    {L"OnErrorMessage", 2, kMethod, L"systemTag,errorMessage"},
    {L"OnProgress", 3, kMethod, L"systemTag,title,percent,show"},
    {L"OnUploadFinished", 4, kMethod, L"invokeId,success"},
    {L"OnDownloadFinished", 5, kMethod, L"invokeId,success"},
    {L"OnApplicationClosed", 6, kMethod, L"invokeId"},
    {L"OnFunctionChanged", 8, kMethod, L"systemTag"},
    {L"OnChannelFunctionChanged", 9, kMethod, L"systemTag,channelPath"},
    {L"OnPrint", 10, kMethod, L"systemTag,functionCall"},
    {L"OnNavigation", 11, kMethod, L"systemTag"},
    {L"OnOnlineStateChanged", 12, kMethod, L"systemTag,onlineState"},
    {L"OnPreparedToRelease", 13, kMethod, L"systemTag"},
    {L"OnPreparedToReleaseCommunication", 14, kMethod, L"systemTag"},
    {L"OnInvokedFunctionFinished", 15, kMethod, L"invokeId,success"},
    {L"OnScanResponse", 16, kMethod, L"invokeId,response"},
};
const MemberDescription kDtmEvents2[] = {
    {L"OnStateChanged", 1, kMethod, L"systemTag,xmldoc"},
};
const MemberDescription kDtmAuditTrailEvents[] = {
    {L"OnStartTransaction", 1, kMethod, L"systemTag,result"},
    {L"OnAuditTrailEvent", 2, kMethod, L"systemTag,logEntry"},
    {L"OnEndTransaction", 3, kMethod, L"systemTag,result"},
};
const MemberDescription kDtmSingleDeviceDataAccessEvents[] = {
    {L"OnItemListResponse", 1, kMethod, L"invokeId,response"},
    {L"OnDeviceItemListChanged", 2, kMethod, L"systemTag"},
    {L"OnReadResponse", 3, kMethod, L"invokeId,response"},
    {L"OnWriteResponse", 4, kMethod, L"invokeId,response"},
};
const MemberDescription kDtmSingleInstanceDataAccessEvents[] = {
    {L"OnInstanceItemListChanged", 1, kMethod, L"systemTag"},
};
// OnScanResponse is also a member of IDtmEvents, with id 16 there and id 1 here. The names do not
// clash because a member is searched within a single interface.
const MemberDescription kDtmScanEvents[] = {
    {L"OnScanResponse", 1, kMethod, L"invokeId,response"},
    {L"OnScanHardwareResponse", 2, kMethod, L"invokeId,response"},
};

// The shared interfaces of the support library's and the VANTREL type libraries.
const MemberDescription kDTMBaseServices[] = {
    {L"CloseRequest", 1, kMethod, L"invokeId"},
    {L"GetText", 2, kMethod, L"key,text"},
    {L"LockDataSet", 3, kMethod, L"locked"},
    {L"UnlockDataSet", 4, kMethod, L"unlocked"},
    {L"GetVersionInfo", 5, kMethod, L"text"},
    {L"GetDTMInfo", 6, kMethod, L"document"},
    {L"GetItem", 7, kMethod, L"name,value"},
    {L"SetItem", 8, kMethod, L"name,value,done"},
    {L"RegisterActiveXControl", 9, kMethod, L"progId,invokeId,control,lockDataSet,locked"},
    {L"UnregisterActiveXControl", 10, kMethod, L"invokeId,unlockDataSet,unlocked"},
};
// The lists hold names without types or directions. GetChannelId and SetChannelId both list id,
// though one hands the value out and the other takes it in, so a caller that needs the direction
// cannot get it from here.
const MemberDescription kChannelConfiguration[] = {
    {L"SetParameterXML", 1, kMethod, L"document"},
    {L"GetParameterXML", 2, kMethod, L"document"},
    {L"IsChannelProtected", 3, kMethod, L"isProtected"},
    {L"GetChannelModes", 4, kMethod, L"modes"},
    {L"GetChannelId", 5, kMethod, L"id"},
    {L"SetChannelId", 6, kMethod, L"id"},
    {L"GetChannelTag", 7, kMethod, L"tag"},
    {L"SetChannelTag", 8, kMethod, L"tag"},
    {L"GetSupportedProtocolsXML", 9, kMethod, L"document"},
    {L"AddSupportedProtocol", 10, kMethod, L"protocolId,protocolName"},
    {L"ReservedOperation1", 11, kMethod, L"argument1,argument2,argument3,argument4,argument5"},
    {L"ReservedOperation2", 12, kMethod, L"argument1,argument2"},
};
const MemberDescription kUpdateUI[] = {
    {L"UpdateUI", 1, kMethod, L"code,data"},
};
// The rows must stay in step with the declaration of IUserInteraction. In ShowUserDialog the
// answer comes back through the last parameter, which therefore has position 5.
const MemberDescription kUserInteraction[] = {
    {L"ShowUserMessage", 1, kMethod, L"messageType,title,text"},
    {L"ShowUserDialog", 2, kMethod, L"messageType,title,text,buttons,defaultButton,answer"},
};
// The order of memoryId and progId differs between members, as in the declaration of
// IParameterAccess: progId is 0 in GetLayoutDescription but 1 in ReadParameter and PostEditAction.
// Making the lists uniform would give named arguments the wrong positions.
const MemberDescription kParameterAccess[] = {
    {L"GetLayoutDescription", 1, kMethod, L"progId,memoryId,layout"},
    {L"GetViewDataOfView", 2, kMethod, L"progId,memoryId,viewId,viewData"},
    {L"GetViewData", 3, kMethod, L"memoryId,listOfControls,viewData"},
    {L"GetParameterDescription", 4, kMethod, L"memoryId,parameterId,parameterType,controlData"},
    {L"SetEngineeringValue", 5, kMethod, L"memoryId,parameterId,value,result"},
    {L"ReadParameter", 6, kMethod, L"memoryId,progId,parameterId,atHead,queued"},
    {L"PostEditAction", 7, kMethod, L"memoryId,progId,parameterId,atHead,queued"},
    {L"CancelEditRequests", 8, kMethod, L"progId,all,result"},
    {L"CancelPostEditRequests", 9, kMethod, L"progId,all,result"},
    {L"ManageEditSession", 10, kMethod, L"memoryId,kind,text,accepted"},
    {L"MapFunctionId", 11, kMethod, L"functionCall,value"},
    {L"GetViewLayoutDescription", 12, kMethod, L"progId,memoryId,viewId,layout"},
};
// StartMethod and SendMethodPage are not listed: they are non-virtual helpers that forward to
// ExecuteMethod and SetMethodResponse, so they have neither a slot nor a dispatch id.
const MemberDescription kMethodInteraction[] = {
    {L"ExecuteMethod", 1, kMethod, L"callerProgId,methodName,accepted"},
    {L"CancelMethod", 2, kMethod, L"text,result"},
    {L"SetMethodResponse", 3, kMethod, L"response,result"},
};
const MemberDescription kObserveUIAccess[] = {
    {L"GetObserveUIParams", 1, kMethod, L"parameters"},
};

// The two frame interfaces outside the FDT set.
const MemberDescription kFrameScanEvents[] = {
    {L"OnScanResponse", 1, kMethod, L"invokeId,response"},
    {L"OnScanHardwareResponse", 2, kMethod, L"invokeId,response"},
};
// The rows follow the slots, not the letters: NavigationD is second and NavigationB last, with id
// 4 and slot 10. Sorting them by name would pair names with the wrong slots.
const MemberDescription kFrameNavigation[] = {
    {L"NavigationA", 1, kMethod, L"first,second"},
    {L"NavigationD", 2, kMethod, L"first,second"},
    {L"NavigationC", 3, kMethod, L"first,second"},
    {L"NavigationB", 4, kMethod, L"first,second"},
};

// Builds a row from the interface's bare name: #Itf makes the wide string and IID_##Itf the
// constant's name, so the two cannot drift apart. The array passed as table becomes a span that
// takes its length from the array, so a member added to a table needs no count changed here.
#define DESCRIBE(Itf, lib, table) {L## #Itf, &IID_##Itf, &lib, table}

// A new interface becomes visible to the lookups once it has a row here; a member table alone is
// not enough. The rows hold the addresses of the ids and not copies, so each lookup compares with
// the value the id has at that moment. That matters for the two frame interfaces, whose ids can be
// configured.
const InterfaceDescription kInterfaces[] = {
    DESCRIBE(IDtm, LIBID_Fdt100, kDtm),
    DESCRIBE(IDtm2, LIBID_Fdt100, kDtm2),
    DESCRIBE(IDtmActiveXInformation, LIBID_Fdt100, kDtmActiveXInformation),
    DESCRIBE(IDtmApplication, LIBID_Fdt100, kDtmApplication),
    DESCRIBE(IDtmChannel, LIBID_Fdt100, kDtmChannel),
    DESCRIBE(IDtmDiagnosis, LIBID_Fdt100, kDtmDiagnosis),
    DESCRIBE(IDtmDocumentation, LIBID_Fdt100, kDtmDocumentation),
    DESCRIBE(IDtmHardwareIdentification, LIBID_Fdt100, kDtmHardwareIdentification),
    DESCRIBE(IDtmImportExport, LIBID_Fdt100, kDtmImportExport),
    DESCRIBE(IDtmInformation, LIBID_Fdt100, kDtmInformation),
    DESCRIBE(IDtmInformation2, LIBID_Fdt100, kDtmInformation2),
    DESCRIBE(IDtmOnlineDiagnosis, LIBID_Fdt100, kDtmOnlineDiagnosis),
    DESCRIBE(IDtmOnlineParameter, LIBID_Fdt100, kDtmOnlineParameter),
    DESCRIBE(IDtmParameter, LIBID_Fdt100, kDtmParameter),
    DESCRIBE(IDtmSingleDeviceDataAccess, LIBID_Fdt100, kDtmSingleDeviceDataAccess),
    DESCRIBE(IDtmSingleInstanceDataAccess, LIBID_Fdt100, kDtmSingleInstanceDataAccess),
    DESCRIBE(IFdtCommunicationEvents, LIBID_Fdt100, kFdtCommunicationEvents),
    DESCRIBE(IFdtCommunicationEvents2, LIBID_Fdt100, kFdtCommunicationEvents2),
    DESCRIBE(IFdtEvents, LIBID_Fdt100, kFdtEvents),
    DESCRIBE(IDtmActiveXControl, LIBID_Fdt100, kDtmActiveXControl),
    DESCRIBE(IFdtChannel, LIBID_Fdt100, kFdtChannel),
    DESCRIBE(IFdtChannelActiveXInformation, LIBID_Fdt100, kFdtChannelActiveXInformation),
    DESCRIBE(IFdtChannelCollection, LIBID_Fdt100, kFdtChannelCollection),
    DESCRIBE(IFdtChannelScan, LIBID_Fdt100, kFdtChannelScan),
    DESCRIBE(IFdtChannelSubTopology, LIBID_Fdt100, kFdtChannelSubTopology),
    DESCRIBE(IFdtChannelSubTopology2, LIBID_Fdt100, kFdtChannelSubTopology2),
    DESCRIBE(IFdtCommunication, LIBID_Fdt100, kFdtCommunication),
    DESCRIBE(IFdtFunctionBlockData, LIBID_Fdt100, kFdtFunctionBlockData),
    DESCRIBE(IFdtContainer, LIBID_Fdt100, kFdtContainer),
    DESCRIBE(IFdtTopology, LIBID_Fdt100, kFdtTopology),
    DESCRIBE(IFdtActiveX, LIBID_Fdt100, kFdtActiveX),
    DESCRIBE(IFdtActiveX2, LIBID_Fdt100, kFdtActiveX2),
    DESCRIBE(IFdtBulkData, LIBID_Fdt100, kFdtBulkData),
    DESCRIBE(IFdtDialog, LIBID_Fdt100, kFdtDialog),
    DESCRIBE(IDtmEvents, LIBID_Fdt100, kDtmEvents),
    DESCRIBE(IDtmEvents2, LIBID_Fdt100, kDtmEvents2),
    DESCRIBE(IDtmAuditTrailEvents, LIBID_Fdt100, kDtmAuditTrailEvents),
    DESCRIBE(IDtmSingleDeviceDataAccessEvents, LIBID_Fdt100, kDtmSingleDeviceDataAccessEvents),
    DESCRIBE(IDtmSingleInstanceDataAccessEvents, LIBID_Fdt100, kDtmSingleInstanceDataAccessEvents),
    DESCRIBE(IDtmScanEvents, LIBID_Fdt100, kDtmScanEvents),
    DESCRIBE(IDTMBaseServices, LIBID_DTMPELLIUM_01Lib, kDTMBaseServices),
    DESCRIBE(IChannelConfiguration, LIBID_DTMPELLIUM_01Lib, kChannelConfiguration),
    DESCRIBE(IUpdateUI, LIBID_DTMPELLIUM_01Lib, kUpdateUI),
    DESCRIBE(IUserInteraction, LIBID_VANTRELLib, kUserInteraction),
    DESCRIBE(IParameterAccess, LIBID_VANTRELLib, kParameterAccess),
    DESCRIBE(IMethodInteraction, LIBID_VANTRELLib, kMethodInteraction),
    DESCRIBE(IObserveUIAccess, LIBID_VantrelObserveLib, kObserveUIAccess),
    // No type library of their own: they belong to the frame.
    {L"IFrameScanEvents", &IID_IFrameScanEvents, &GUID_NULL, kFrameScanEvents},
    {L"IFrameNavigation", &IID_IFrameNavigation, &GUID_NULL, kFrameNavigation},
};

#undef DESCRIBE

// The 0-based position of a parameter name in a comma-separated list, or -1.
DISPID ParameterPosition(const wchar_t* list, std::wstring_view name) {
  // Walks the list by shortening a view of it, without copying. Looking for "CHANNELPATH" in
  // "systemTag,channelPath,result", the first pass compares "systemTag", drops its 9 characters
  // and the comma, and the second pass matches at position 1.
  std::wstring_view rest(list);
  // An empty list skips the loop, so a member without parameters knows no parameter names.
  for (DISPID position = 0; !rest.empty(); ++position) {
    size_t comma = rest.find(L',');
    // For the last name comma is npos, and substr then takes the whole remainder, so that name
    // needs no case of its own. Nothing is trimmed: a blank after a comma in a table would become
    // part of the name and prevent the match.
    if (EqualNoCase(rest.substr(0, comma), name)) return position;
    // This must come before remove_prefix. With npos, comma + 1 wraps round to 0, nothing would be
    // removed and the loop would never end for an unknown name.
    if (comma == std::wstring_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // DISPID_UNKNOWN is -1, which cannot be mistaken for a position because those start at 0.
  return DISPID_UNKNOWN;
}

}  // namespace

// Compares the ids one by one, since they have gaps and can be negative or very large. The result
// points into members, so its distance from members.data() is the index from which the vtable slot
// is counted.
const MemberDescription* InterfaceDescription::FindMember(DISPID dispId) const {
  for (const MemberDescription& member : members)
    if (member.dispId == dispId) return &member;
  return nullptr;
}

// Finds the same rows as the search by id, so the caller can go on from the name to the id, the
// invoke kind and the parameter list.
const MemberDescription* InterfaceDescription::FindMember(std::wstring_view memberName) const {
  for (const MemberDescription& member : members)
    if (EqualNoCase(member.name, memberName)) return &member;
  return nullptr;
}

// The span refers to the static table, so it stays valid while the program runs and costs no copy.
std::span<const InterfaceDescription> DescribedInterfaces() { return kInterfaces; }

// Compares the id values and not their addresses, so a caller may pass its own copy of an IID. An
// id that is not in the table gives null, which callers must check before using the description.
const InterfaceDescription* FindInterfaceDescription(REFIID iid) {
  for (const InterfaceDescription& itf : kInterfaces)
    if (*itf.iid == iid) return &itf;
  return nullptr;
}

// Unlike the search for members, this comparison is exact and minds case: "IDtm" is found, "idtm"
// is not, and "IDtm" does not match "IDtm2".
const InterfaceDescription* FindInterfaceDescription(std::wstring_view name) {
  for (const InterfaceDescription& itf : kInterfaces)
    if (name == itf.name) return &itf;
  return nullptr;
}

// Resolves the member first, because the parameter names can be looked up only in that member's
// list. For IFdtTopology, the names "GetChildNodes", "channelPath" and "other" give the ids 2, 1
// and -1, and the call returns DISP_E_UNKNOWNNAME because of the third.
HRESULT GetIDsOfNames(const InterfaceDescription& itf, LPOLESTR* names, UINT count, DISPID* ids) {
  // Tested before the pointers, so a call with no names succeeds even when both arrays are null.
  if (count == 0) return S_OK;
  // Both arrays must hold count entries; their length cannot be checked here.
  if (!names || !ids) return E_POINTER;
  HRESULT hr = S_OK;
  // A null entry counts as an unknown name. It must be caught first, because a wstring_view built
  // from a null pointer is undefined behaviour.
  const MemberDescription* member = names[0] ? itf.FindMember(std::wstring_view(names[0])) : nullptr;
  ids[0] = member ? member->dispId : DISPID_UNKNOWN;
  if (!member) hr = DISP_E_UNKNOWNNAME;
  // The loop carries on after a miss so that each entry of ids gets a value. If the member itself
  // is unknown, the test of member also keeps the null pointer from being followed, and the
  // remaining ids become DISPID_UNKNOWN.
  for (UINT i = 1; i < count; ++i) {
    ids[i] = member && names[i] ? ParameterPosition(member->parameters, names[i]) : DISPID_UNKNOWN;
    // Once set, the error stays: a later name that is found does not turn hr back into S_OK.
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

}  // namespace platform::fdt
