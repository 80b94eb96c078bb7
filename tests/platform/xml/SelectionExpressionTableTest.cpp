// Every selection expression that the DTM and its online user interface use, run on documents
// shaped as the ones they read and write (default namespaces, "fdt:" and other prefixes bound to
// "x-schema:" URIs), with the namespace declarations each document is loaded with.
#include <gtest/gtest.h>

#include <map>

#include "SelectionTestSupport.h"

namespace {

using platform::xml::Select;
using platform::xml::SelectionResult;
using selection_test::DocPtr;
using selection_test::Find;
using selection_test::Parse;
using selection_test::Paths;

using Expected = std::vector<std::string>;

// The declarations of the common FDT namespace manager, as it builds the text.
const wchar_t kCommon[] =
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' "
    L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml' "
    L"xmlns:ops='x-schema:FDTOperationPhaseSchema.xml' ";
// The null namespace manager declares nothing.
const wchar_t kNone[] = L"";
// The HART response reader's seven prefixes.
const wchar_t kHartResponse[] =
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:fdthart='x-schema:FDTHARTCommunicationSchema.xml' "
    L"xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' xmlns:dt='urn:schemas-microsoft-com:datatypes' "
    L"xmlns:hartident='x-schema:FDTHARTIdentSchema.xml' xmlns:ident='x-schema:DTMIdentSchema.xml' "
    L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml' ";
// With this single declaration fdt: stands for a namespace, so //fdt:CommunicationError finds the
// element whether the document writes it with the prefix or places it in that namespace by a
// default declaration. Rows without declarations run the same query and find only the spelling
// with the prefix, so the two kinds of rows must not be merged.
const wchar_t kFdtOnly[] = L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' ";
// Serves one query on two documents. In "information" the FDTVersion element has no prefix and is
// reached through its default namespace; in "parent-version" it carries the dtmInfo prefix. Both
// must be found by //dtmInfo:FDTVersion, while the same query without declarations finds nothing
// in "information".
const wchar_t kDtmInfoOnly[] = L"xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' ";
// Lets the second branch of the device-list union match by namespace. For "device-list" the
// unprefixed branch matches the names as written and the devList branch matches the same two
// elements by their namespace, yet two nodes are expected and not four: a union holds a node once.
// For the document that uses the prefix dl only the second branch can match, and without this
// declaration it finds nothing.
const wchar_t kDevList[] = L"xmlns:devList='x-schema:DTMDeviceListSchema.xml' ";

// Maps the name used in Row::document to the XML text. A repeated key would be dropped silently,
// with the first text kept, so new names must be unique. The expected paths depend on these texts
// in detail: they hold attribute values, document order and the number of equally named siblings.
// A second FdtNumericControl in the first view of "layout", for example, would turn its path into
// FdtNumericControl#0 and break the rows written without an index. Put a new variant under a new
// key instead of extending a text in use.
const std::map<std::string, const char*> kDocuments = {
    // The DTM's parameter document, filled.
    {"parameter",
     "<?xml version='1.0' ?>\n<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'\n"
     " fdt:storageState='persistent' fdt:dataSetState='default' fdt:modifiedInDevice='0' >\n"
     "<fdt:DtmDeviceType manufacturerId='96' deviceTypeId='110'>\n"
     "<fdt:VersionInformation name='MXT110-V2 &lt;Rev1&gt;' vendor='Valve Co' version='1.0' date='2008-04-03'/>\n"
     "<fdt:ChannelInformation/>\n"
     "</fdt:DtmDeviceType>\n"
     "<DtmDevice fdt:tag='PV-101'>\n"
     "<fdt:ChannelReferences><fdt:ChannelReference idref='Ch_1'/><fdt:ChannelReference idref='Ch_2'/></fdt:ChannelReferences>\n"
     "<BusInformation fdt:busCategory='036D1498-387B-11D4-86E1-00E0987270B9'>\n"
     "<SlaveAddress slaveAddress='3' fdt:readAccess='1' fdt:writeAccess='0'/>\n"
     "<MasterSlaveBus busAddress='5' busMasterConfigurationPart='master' fdt:readAccess='1' fdt:writeAccess='1'/>\n"
     "<fdt:BusRedundancy/>\n"
     "</BusInformation>\n"
     "<BusInformation><UserDefinedBus/></BusInformation>\n"
     "<ExportedVariables>\n<fdt:DtmVariables name='DTM Variables'>\n"
     "<fdt:DtmVariable fdt:name='PV'>\n<fdt:StatusInformation writeAccess='1'/>\n"
     "<fdt:Value><fdt:Variant dataType='float'><fdt:NumberData number='12.5'/></fdt:Variant></fdt:Value>\n"
     "<fdt:LowerRawValue/><fdt:UpperRawValue/>\n"
     "<fdt:Ranges><fdt:LowerRange><fdt:StringData string='a'/></fdt:LowerRange>"
     "<fdt:UpperRange><fdt:TimeData time='t'/><fdt:NumberData number='1'/></fdt:UpperRange></fdt:Ranges>\n"
     "<fdt:SemanticInformation/>\n</fdt:DtmVariable>\n"
     "<fdt:DtmVariable fdt:name='Mode'><fdt:Value><fdt:Variant><fdt:EnumeratorVariable><fdt:Variable>"
     "<fdt:EnumeratorEntry index='2'/></fdt:Variable></fdt:EnumeratorVariable></fdt:Variant></fdt:Value></fdt:DtmVariable>\n"
     "<fdt:DtmVariable fdt:name='Alarms'><fdt:Value><fdt:Variant><fdt:BitEnumeratorVariable><fdt:BitVariable>"
     "<fdt:EnumeratorEntry index='4'/></fdt:BitVariable></fdt:BitEnumeratorVariable></fdt:Variant></fdt:Value></fdt:DtmVariable>\n"
     "<fdt:DtmVariable fdt:name='Text'><fdt:Value><fdt:Variant><fdt:StringData string='abc'/></fdt:Variant></fdt:Value></fdt:DtmVariable>\n"
     "<fdt:DtmVariable fdt:name='When'><fdt:Value><fdt:Variant><fdt:TimeData time='2008-04-03T10:00:00'/></fdt:Variant></fdt:Value></fdt:DtmVariable>\n"
     "</fdt:DtmVariables>\n</ExportedVariables>\n"
     "<InternalTopology/>\n"
     "</DtmDevice>\n</FDT>\n"},
    // The DTM information document with two device types.
    {"information",
     "<?xml version='1.0'?>\n<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\n"
     "<DtmInfo>\n<fdt:VersionInformation name='ValvePos DTM' vendor='Valve Co' version='1.2.0' date='2008-04-03'/>\n"
     "<DtmSchemaPaths><DtmSchemaPath fdt:busCategory='036D1498' fdt:path='schemas'/></DtmSchemaPaths>\n"
     "<fdt:SupportedLanguages><fdt:LanguageId languageId='1033'/><fdt:LanguageId languageId='1031'/></fdt:SupportedLanguages>\n"
     "</DtmInfo>\n"
     "<FDTVersion major='1' minor='2' release='1' build='0'/>\n"
     "<DtmDeviceTypes>\n"
     "<fdt:DtmDeviceType manufacturerId='96' deviceTypeId='110' deviceTypeInformation='MXT110' subDeviceType='S'"
     " deviceTypeInformationPath='info.xml' dtmDevTypeID='MXT110-V2' dtmDevTypeIDVersion='2' classificationId='controlValve'>\n"
     "<fdt:VersionInformation name='MXT110-V2 &lt;Rev1&gt;' vendor='Valve Co' version='2.0' date='2008-04-03'/>\n"
     "<fdt:ClassificationIds/>\n"
     "<fdt:BusCategories>\n"
     "<fdt:BusCategory busCategory='036D1498-387B-11D4-86E1-00E0987270B9' busCategoryName='HART'>"
     "<fdt:CommunicationTypeEntry communicationType='required'/><fdt:PhysicalLayer/></fdt:BusCategory>\n"
     "<fdt:BusCategory busCategory='PROFIBUS'><fdt:CommunicationTypeEntry communicationType='supported'/></fdt:BusCategory>\n"
     "<fdt:BusCategory busCategory='FF'><!-- none --></fdt:BusCategory>\n"
     "</fdt:BusCategories>\n"
     "<fdt:DeviceIcon deviceGraphicState='0' path='ok.ico'/>\n<fdt:DeviceIcon path='plain.ico'/>\n"
     "<fdt:DeviceIcon deviceGraphicState='2' path='err.ico'/>\n"
     "<fdt:DeviceBitmap deviceGraphicState='0' path='ok.bmp'/>\n"
     "<fdt:DtmDocuments>\n"
     "<fdt:DtmDocument documentClassification='manual' label='Manual EN' documentLanguageId='1033'><fdt:DocumentFile path='en.pdf'/></fdt:DtmDocument>\n"
     "<fdt:DtmDocument documentClassification='manual' label='Manual DE' documentLanguageId='1031'/>\n"
     "<fdt:DtmDocument documentClassification='certificate' label='Cert'/>\n"
     "</fdt:DtmDocuments>\n"
     "<fdt:DataSetFormats><fdt:Current dataSetID='DS1' description='current'/><fdt:Supported dataSetID='DS0'/></fdt:DataSetFormats>\n"
     "<fdt:DeviceTypeVariants><fdt:DeviceTypeVariant/></fdt:DeviceTypeVariants>\n"
     "</fdt:DtmDeviceType>\n"
     "<fdt:DtmDeviceType deviceTypeId='111'>\n"
     "<fdt:VersionInformation name='MXT110-V2 &lt;Rev2&gt;' vendor='Valve Co' version='2.1' date='2009-01-01'/>\n"
     "<fdt:BusCategories><fdt:BusCategory busCategory='036D1498-387B-11D4-86E1-00E0987270B9'/></fdt:BusCategories>\n"
     "<fdt:DeviceTypeVariant/>\n"
     "</fdt:DtmDeviceType>\n"
     "</DtmDeviceTypes>\n</FDT>\n"},
    // A DTM information document from the frame that writes the data types with other prefixes.
    {"information-other-prefixes",
     "<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:t='x-schema:FDTDataTypesSchema.xml'><DtmDeviceTypes>"
     "<t:DtmDeviceType deviceTypeId='5'><t:VersionInformation name='A'/></t:DtmDeviceType>"
     "<DtmDeviceType xmlns='x-schema:FDTDataTypesSchema.xml' deviceTypeId='6'><VersionInformation name='B'/></DtmDeviceType>"
     "</DtmDeviceTypes></FDT>"},
    {"parent-version",
     "<FDT xmlns:dtmInfo='x-schema:DTMInformationSchema.xml'><dtmInfo:FDTVersion major='1' minor='2' release='1' build='0' /></FDT>"},
    // The functions document.
    {"functions",
     "<FDT xmlns='x-schema:DTMFunctionsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'"
     " xmlns:appId='x-schema:FDTApplicationIdSchema.xml' defaultFunctionId='3'>\t"
     "<Functions label='---' fdt:name='' help='' moduleId='m'>\t"
     "<Function functionId='3' label='Online parameters' printable='1'><Status enabled='1' visible='1' checked='0'/></Function>"
     "<Function functionId='200' label='Print'><Status enabled='0'/><appId:FDTApplicationIds>"
     "<appId:ApplicationId applicationId='fdtIdentify'/><appId:ApplicationId applicationId='custom'/></appId:FDTApplicationIds></Function>"
     "<Functions label='Sub'><Function functionId='12' label='Nested'><Status enabled='1'/></Function></Functions>"
     "</Functions>"
     "<StandardFunctions moduleId='s'><appId:ApplicationId applicationId='fdtCalibration'/>"
     "<StandardFunction functionId='4' printableStandardFunction='1'><appId:ApplicationId applicationId='fdtMainOperation'/></StandardFunction>"
     "</StandardFunctions></FDT>"},
    {"function-call",
     "<?xml version='1.0'?>\t\t <FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'"
     " xmlns:appId='x-schema:FDTApplicationIdSchema.xml' xmlns:ops='x-schema:FDTOperationPhaseSchema.xml' >\t\t "
     "<FDTFunctionCall func:functionId='3' ops:operationPhase='engineering' />\t\t </FDT>"},
    {"operation-phase", "<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml' operationPhase='runtime'/>"},
    // HART requests built from their templates, and responses.
    {"connect-request",
     "<?xml version='1.0'?>\t\t<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
     "\t\t<ConnectRequest fdt:tag='' >\t\t<ShortAddress shortAddress='' />\t\t</ConnectRequest>\t\t</FDT>"},
    {"disconnect-request",
     "<?xml version='1.0'?>\t\t<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
     "\t\t<DisconnectRequest communicationReference='' />\t\t</FDT>"},
    {"data-exchange-request",
     "<?xml version='1.0'?>\t\t<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
     "\t\t<DataExchangeRequest commandNumber='' communicationReference='' >\t\t</DataExchangeRequest>\t\t</FDT>"},
    {"abort-request",
     "<?xml version='1.0' ?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
     "<Abort communicationReference='' /></FDT>"},
    {"data-exchange-response",
     "<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
     "<DataExchangeResponse communicationReference='{5F0A}' commandNumber='48'><fdt:CommunicationData byteArray='0102'/>"
     "<Status deviceStatus='64'><CommandResponse value='0'/></Status></DataExchangeResponse></FDT>"},
    {"data-exchange-response-communication-status",
     "<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml'><DataExchangeResponse commandNumber='3'>"
     "<Status deviceStatus='0'><CommunicationStatus value='130'/></Status></DataExchangeResponse></FDT>"},
    {"fftypes-reference",
     "<FDT xmlns='x-schema:FDTFFCommunicationSchema.xml' xmlns:fftypes='x-schema:FDTFFTypesSchema.xml'>"
     "<ConnectResponse fftypes:communicationReference='{A1}'/></FDT>"},
    // A communication error as the DTM builds it (element in the data-types namespace, no prefix)
    // and as a frame may write it.
    {"communication-error",
     "<FDT><CommunicationError xmlns='x-schema:FDTDataTypesSchema.xml' communicationError='abort' tag='t'/></FDT>"},
    {"communication-error-prefixed",
     "<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:CommunicationError communicationError='abort'/></FDT>"},
    {"user-message",
     "<?xml version='1.0'?><FDT xmlns='x-schema:FDTUserMessageSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
     "<FDTUserMessage messageType='' messageButtons='buttonsOk' messageDefault='buttonOk' title='' ><TextLine fdt:string=''/>"
     "</FDTUserMessage></FDT>"},
    {"user-message-answer",
     "<FDT xmlns='x-schema:FDTUserMessageSchema.xml'><FDTUserMessageResult resultMessage='buttonYes'/></FDT>"},
    // Channel documents.
    {"basic-channel",
     "<?xml version='1.0'?><FDT xmlns='x-schema:FDTBasicChannelParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
     "\t<FDTChannelType>\t\t<fdt:VersionInformation name='' />\t</FDTChannelType>\t"
     "<FDTBasicChannel fdt:tag='CHANNEL_TAG' fdt:id='CHANNEL_ID' /></FDT>"},
    {"basic-channel-from-frame",
     "<FDT xmlns='x-schema:FDTBasicChannelParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
     "<FDTChannelType><fdt:VersionInformation name='x'/></FDTChannelType>"
     "<FDTBasicChannel fdt:tag='T' fdt:id='I' protectedByChannelAssignment='1' frameApplicationTag='Frame tag'/></FDT>"},
    {"hart-channel",
     "<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTChannelParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
     "<FDTChannelType><fdt:VersionInformation name='' date='2008-04-03'/></FDTChannelType>"
     "<FDTChannel fdt:tag='' fdt:id='' protectedByChannelAssignment='0' fdt:dataType='' byteLength='' fdt:signalType='input'>"
     "<ReadCommand commandNumber=''><Request/><Reply/><ResponseCodes/></ReadCommand>"
     "<WriteCommand commandNumber=''><Request/><Reply/><ResponseCodes/></WriteCommand></FDTChannel></FDT>"},
    {"protocols",
     "<?xml version='1.0'?><FDT xmlns='x-schema:DTMProtocolsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
     "<fdt:BusCategories><fdt:BusCategory busCategory='036D1498-387B-11D4-86E1-00E0987270B9' busCategoryName='HART'>"
     "<fdt:CommunicationTypeEntry communicationType='supported'/></fdt:BusCategory>"
     "<fdt:BusCategory busCategory='PROFIBUS'/></fdt:BusCategories></FDT>"},
    // Device lists, written without and with the device-list prefix.
    {"device-list",
     "<FDT xmlns='x-schema:DTMDeviceListSchema.xml'><DeviceList><Device id='1'/><Device id='2'/></DeviceList></FDT>"},
    {"device-list-prefixed",
     "<devList:FDT xmlns:devList='x-schema:DTMDeviceListSchema.xml'><devList:DeviceList>"
     "<devList:Device id='1'/><devList:Device id='2'/><devList:Device id='3'/></devList:DeviceList></devList:FDT>"},
    {"device-list-other-prefix",
     "<dl:FDT xmlns:dl='x-schema:DTMDeviceListSchema.xml'><dl:DeviceList><dl:Device id='1'/></dl:DeviceList></dl:FDT>"},
    {"system-tags",
     "<FDT xmlns='x-schema:DTMTopologySchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
     "<ChildNodes><DtmSystemTag systemTag='A'/><Group><DtmSystemTag systemTag='B'/></Group></ChildNodes></FDT>"},
    {"audit-function",
     "<?xml version='1.0'?>\t\t\t\t <FDT xmlns='x-schema:DTMAuditTrailSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
     "\t\t\t\t <AuditTrailEvent>\t\t\t\t <AuditTrailFunctionEvent fdt:display=''/>\t\t\t\t </AuditTrailEvent>\t\t\t\t </FDT>"},
    {"audit-variable",
     "<?xml version='1.0'?>\t\t\t\t <FDT xmlns='x-schema:DTMAuditTrailSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
     "\t\t\t\t <AuditTrailEvent>\t\t\t\t <AuditTrailVariableEvent fdt:name=''>\t\t\t\t <ChangedFrom>\t\t\t\t "
     "<AuditTrailVariable fdt:display=''/>\t\t\t\t </ChangedFrom>\t\t\t\t <ChangedTo>\t\t\t\t "
     "<AuditTrailVariable fdt:display=''/>\t\t\t\t </ChangedTo>\t\t\t\t </AuditTrailVariableEvent>\t\t\t\t "
     "</AuditTrailEvent>\t\t\t\t </FDT>"},
    {"state",
     "<FDT xmlns='x-schema:DTMStateSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >\t<DtmStateTransition>\t\t"
     "<PreviousState fdt:dtmStateMachine='' />\t\t<CurrentState fdt:dtmStateMachine='' /></DtmStateTransition></FDT>"},
    {"documentation",
     "<?xml version='1.0'?>\t\t<FDT xmlns='x-schema:DTMDocumentationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'"
     " xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' title=''>\t\t<fdt:VersionInformation name='' vendor='' version='' date=''/>"
     "\t\t<DocumentVariables fdt:name=''>\t\t<DocumentVariables fdt:name='Inner'/></DocumentVariables>\t\t</FDT>"},
    {"user-information",
     "<FDT xmlns='x-schema:FDTUserInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
     "<UserInformation userLevel='maintenance' administrator='1' oemService='0'/></FDT>"},
    {"user-documentation",
     "<FDT xmlns='x-schema:DTMFunctionCallSchema.xml'><UserDocumentation functionId='200'>"
     "<DocumentationData><Section name='General'/></DocumentationData></UserDocumentation></FDT>"},
    {"branding",
     "<DTMBrandingData>\n<CompanyLogo>logo.bmp</CompanyLogo>\n<AboutFile>about.htm</AboutFile>\n"
     "<DTMInformationXML>\n<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\n"
     "<DtmInfo><fdt:VersionInformation name='ValvePos DTM' vendor='Valve Co' version='1.2.0' date='2008-04-03'/>"
     "<fdt:SupportedLanguages><fdt:LanguageId languageId='1031'/></fdt:SupportedLanguages></DtmInfo>\n"
     "</FDT>\n</DTMInformationXML>\n"
     "<SupportedDeviceTypes>\n"
     "<DeviceType name='MXT110-V2 &lt;Rev1&gt;'>\n"
     "<DeviceTypeInfoXML><fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml' deviceTypeId='110'/></DeviceTypeInfoXML>\n"
     "<DTMDeviceIdentInfoXML protocolId='HART'><FDT xmlns='x-schema:DTMIdentSchema.xml'/></DTMDeviceIdentInfoXML>\n"
     "<DTMDeviceIdentInfoXML protocolId='PROFIBUS'><FDT/></DTMDeviceIdentInfoXML>\n"
     "<DevicePicture>pic1.bmp</DevicePicture>\n<DeviceIcon>icon1.ico</DeviceIcon>\n"
     "</DeviceType>\n"
     "<DeviceType name='MXT110-V2 &lt;Rev2&gt;'>\n"
     "<DeviceTypeInfoXML><fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml' deviceTypeId='111'/></DeviceTypeInfoXML>\n"
     "<DevicePicture>pic2.bmp</DevicePicture>\n<LargeDevicePicture>large2.bmp</LargeDevicePicture>\n"
     "</DeviceType>\n</SupportedDeviceTypes>\n</DTMBrandingData>\n"},
    {"settings",
     "<configuration><appSettings><add key='Logger' value='1'/><add key='CyclicParameterReading' value='1'/>"
     "<add key='StatusParametersUpdateCycle' value='1000'/><add key='ModeParameterUpdateCycle' value='5000'/>"
     "<add key='DispatchMessageOnWaitForResponse' value='0'/><add key='CommunicationRetries' value='3'/>"
     "</appSettings></configuration>"},
    {"logger-configuration", "<Configuration outFile='dtm.log' truncate='1' logLevel='3'/>"},
    {"language",
     "<LanguageFile><languages><language lcid='1033' code='en'/><language lcid='1031' code='de'/></languages>"
     "<texts><text key='ID_MANUFACTURER'><locale code='en'>Valve Co</locale><locale code='de'>Ventil AG</locale></text>"
     "<text key='ID_CATEGORY_OF_DEVICE'><locale code='en'>Positioner</locale></text></texts></LanguageFile>"},
    {"device-model",
     "<?xml version='1.0'?>\t\t\t<DeviceModel version='3'>\t\t\t<OnlineData>0A0B</OnlineData>\t\t\t<OfflineData>0C</OfflineData>"
     "\t\t\t<AdditionalData><LastCalibration LastCalibration='2008-04-03'/></AdditionalData>\t\t\t</DeviceModel>"},
    {"string-object", "<StringObject>some text</StringObject>"},
    {"command-identifier", "<CommandIdentifier commandNumber='48' commandTransaction='1'/>"},
    {"observe", "<ObserveUIParams/>"},
    {"response-code-info",
     "<ResponseCodeInfo commandNumber='' commandTransaction='' responseCode='' responseCodeType='' responseCodeDescription='' responseCodeHelp=''/>"},
    // Documents of the online user interface (no namespaces).
    {"dtm-info-fragment",
     "<DTMInfo state='Online' dataSetState='validModified' isCommunicating='1' modifiedInDevice='0'"
     " isPrivateDialogEnabled='1' languageChanged='1'/>"},
    {"dtm-info-language", "<DTMInfo languageChanged='1'/>"},
    {"layout",
     "<UILayoutDescription>"
     "<NavigationArea hide='1'>"
     "<Entry label='Device' assignedApplicationViewId='1' tag='n1'><Entry label='Sub' assignedApplicationViewId='2' tag='n2'/></Entry>"
     "<Entry label='Diagnosis' assignedApplicationViewId='3' tag='n3'/>"
     "</NavigationArea>"
     "<ApplicationArea enableIconTooltip='1'>"
     "<GenericView viewId='1' label='Main' layoutManager='SingleColumnLayout'>"
     "<FdtNumericControl tag='101' label='Setpoint' editFormat='%.2f' controlId='5' groupType='0' helpContextID='7'"
     " stringLength='8' autoSize='1' enabled='1'>"
     "<Location x='10' y='20' newRow='0' column='2'/><OverwriteSize controlWidth='100' controlHeight='20'/>"
     "<OverwriteLabelLines labelLines='2'/><Validator type='numericRange' min='0' max='100' step='1'/>"
     "</FdtNumericControl>"
     "<FdtOptionControl tag='102' label='Mode' horizontal='1' itemsEachLine='3'>"
     "<ChoiceCollection><Choice caption='Auto' tag='0'/><Choice caption='Manual' tag='1'/></ChoiceCollection>"
     "</FdtOptionControl>"
     "<FdtBitEnumeratedControl tag='103' label='Alarms'><BitEnumeratorList>"
     "<BitEnumerator label='Low' value='1' tooltip='low' status='warning'/>"
     "<BitEnumerator label='High' value='2' tooltip='high' status='error'/></BitEnumeratorList></FdtBitEnumeratedControl>"
     "</GenericView>"
     "<GenericView viewId='2' label='Tabs'><GenericView viewId='21' label='Page 1'/><GenericView viewId='22' label='Page 2'/></GenericView>"
     "<GenericView viewId='3' label='Other'>"
     "<FdtStaticTextControl tag='static_control'><OverwriteSize controlWidth='200' controlHeight='100'/></FdtStaticTextControl>"
     "<FdtImageControl tag='img' imagePath='logo.bmp' resourceId='0' actionId='400' width='32' height='16'/>"
     "<FdtLabelButtonControl tag='btn' icon='i.ico' buttonText='Go' actionId='401'/>"
     "<FdtFloatBarControl tag='bar' horizontalBar='1'/>"
     "</GenericView>"
     "</ApplicationArea></UILayoutDescription>"},
    {"layouts-with-prog-id",
     "<Layouts><UILayoutDescription progId='Other.UI'/><UILayoutDescription/><UILayoutDescription/></Layouts>"},
    {"view-data",
     "<ViewData preEditActionFlag='0'>"
     "<ControlData tag='101' name='Setpoint' label='Setpoint' value='42.5' unit='%' dynamic='0' available='1' enabled='0'"
     " modified='1' handling='ParameterHandlingRead' parameterID='12' refreshing='1' tooltip='tip' semanticError=''"
     " helpContextID='7' visible='0' inconsistentFlag='1' valueType='float' min='0' max='100'/>"
     "<ControlData tag='102' value='1' handling='ParameterHandlingBoth' parameterID='13'>"
     "<ChoiceCollection><Choice caption='Auto' tag='0'/></ChoiceCollection></ControlData>"
     "<ControlData tag='103' value='3' parameterID='14' refreshing='0'>"
     "<BitEnumeratorList><BitEnumerator label='Low' value='1'/><BitEnumerator label='High' value='2'/></BitEnumeratorList>"
     "</ControlData>"
     "<ControlData tag='104'><FFValueArray elementType='record' valueType='uint'>"
     "<ArrayElement index='0' value='5' description='first'/><ArrayElement index='1' value='6'/></FFValueArray></ControlData>"
     "</ViewData>"},
    {"method-page",
     "<MethodPage>\t<UILayoutDescription>\t<GenericView viewId='7'/></UILayoutDescription>\t<ControlData label='Prompt'>\t</ControlData>"
     "\t<Response clicked='ok'>\t<Value tag='a' value='1'/><Value tag='b' value='2'/></Response></MethodPage>"},
    {"list-of-controls", "<ListOfControls><Control tag='12'/><Control tag='MethodA'/></ListOfControls>"},
    {"view-states", "<ViewStates><ApplicationView viewID='1' state='0'/><ApplicationView viewID='2' state='1'/></ViewStates>"},
};

// One query with its starting point, its declarations and the nodes it must find. The pointers
// refer to string literals, so rows can be copied freely; only the expected list owns its strings.
// The fields are filled by position in the table, so reordering them or inserting one in the
// middle means changing each row.
struct Row {
  // A key of kDocuments, compared exactly. An unknown name fails the row before anything is
  // parsed, with the name in the message.
  const char* document;
  // Where the selection starts: "" the document; an element path; "copy:" and a path for a deep
  // copy of that element that is not in the tree.
  const char* context;
  // The declarations are passed to Select unchanged and decide how a prefix in the expression is
  // read. If it is declared, it stands for its URI: fdt:DtmDeviceType then also finds
  // t:DtmDeviceType and an unprefixed DtmDeviceType in that namespace. If it is not declared, the
  // name is compared as the document writes it, so the same query finds neither of the two. An
  // unprefixed name finds unprefixed elements even when a default namespace applies to them.
  const wchar_t* namespaces;
  // Wide because Select takes it that way. It may be a path from the document, a path relative to
  // the context, or a union in parentheses. The language differs from standard XPath in one point
  // the table depends on: a number in brackets counts from 0.
  const wchar_t* expression;
  // The paths of the result in document order, so a difference in order fails the row as well. An
  // index such as #1 counts from 0 among the siblings with the same written name and is left out
  // when there is just one. Attributes end with an equals sign and their value, with entities
  // resolved. An empty list means that the query succeeds and finds nothing; it does not stand for
  // an error, because the test asks for S_OK too.
  Expected expected;
};

// GoogleTest finds this function by its name and argument type, which is why it must stay in the
// namespace of Row and keep this signature. The rows are only numbered in the test names, so this
// text is what tells a reader which one failed: document, context in brackets, then the
// expression. Without it GoogleTest would fall back to the raw bytes of the struct.
void PrintTo(const Row& r, std::ostream* os) {
  // Copied into a wide string so that its characters can be narrowed one by one through iterators.
  // That keeps ASCII readable, which covers the expressions in the table; a character beyond it
  // would print wrongly but would not affect the result of the test.
  std::wstring e = r.expression;
  *os << r.document << " [" << r.context << "] " << std::string(e.begin(), e.end());
}

// A macro and not a constant, because adjacent string literals are joined at compile time and a
// pointer could not be extended that way. The five variables below it are numbered #0 to #4 and
// each has a different kind of value: number, enumerator, bit enumerator, string and time.
// Variable #0 also has ranges, so .//fdt:NumberData finds two nodes there, one in the value and
// one in the upper range, while the path through fdt:Value finds no string although the lower
// range has one.
#define VARS "/FDT/DtmDevice/ExportedVariables/fdt:DtmVariables"
// The first device type, with deviceTypeId 110. It already contains its index, so a row appends
// only the rest of the path. The expression //DtmDeviceTypes/fdt:DtmDeviceType[0] must find it:
// the index in the expression counts from 0 like the one in the expected path, whereas in standard
// XPath position 0 matches nothing. Behind the word copy: the same macro names the element that is
// duplicated before the query runs.
#define DT0 "/FDT/DtmDeviceTypes/fdt:DtmDeviceType#0"
// The second device type, with deviceTypeId 111, kept sparse so that queries which succeed on the
// first one can come back empty: it has no manufacturerId and no fdt:Current. Its bus category has
// no communication entry and so is found by the not() predicate. It has a single fdt:BusCategory,
// and the path of that element therefore has no index, unlike the three in the first device type.
// Adding another category here would change the rows that name it.
#define DT1 "/FDT/DtmDeviceTypes/fdt:DtmDeviceType#1"
// Carries no index. The document has two DeviceType elements, so a row must append #0 or #1 to
// name one of them. The second has a LargeDevicePicture and no ident information, the first the
// reverse, so a predicate on the name attribute that picked the wrong element would show up in the
// result.
#define BRAND_DT "/DTMBrandingData/SupportedDeviceTypes/DeviceType"
// The views directly under ApplicationArea; a row appends #0, #1 or #2. View #1 contains two
// further GenericView elements, which separates two kinds of query:
// //ApplicationArea/GenericView[@viewId='22'] finds nothing because the step goes to direct
// children, while //GenericView[@viewId='22'] finds the nested one at #1/GenericView#1. Neither
// may be confused by viewId 2, since the whole value is compared.
#define GV "/UILayoutDescription/ApplicationArea/GenericView"
// Joins the view path, its index and the control, giving
// /UILayoutDescription/ApplicationArea/GenericView#0/FdtNumericControl. The control needs no index
// of its own as long as it is the only one of its name in that view. Most attribute reads relative
// to a control start here. One row starts here and uses //ApplicationArea, to show that a leading
// double slash goes back to the document and ignores the context.
#define NUMERIC GV "#0/FdtNumericControl"
// Four ControlData elements, so a row appends #0 to #3. The first has the full set of attributes;
// #1 holds choices, #2 a bit enumerator list and #3 a value array. Only the first three have a
// value attribute of their own, so //ControlData/@value expects three nodes: the values on the
// ArrayElement children of #3 are not attributes of ControlData. Rows on "method-page" spell their
// path out, since ControlData stands elsewhere there.
#define CD "/ViewData/ControlData"

// Each row is one independent test with a freshly parsed document, so rows can be added in any
// order. The order does set the number in the test name, so an insertion renumbers the rows behind
// it. Rows with an empty list matter as much as the others: they pin down that keys compare with
// case (Logger against logger), that an unprefixed attribute name does not match a prefixed
// attribute, and that an undeclared prefix matches by spelling only. Where a row for a missing
// node sits next to one for a present node, keep the pair together.
const Row kRows[] = {
    // Parameter document, loaded without selection namespaces.
    {"parameter", "", kNone, L"//FDT", {"/FDT"}},
    {"parameter", "", kNone, L"//FDT/@fdt:dataSetState", {"/FDT/@fdt:dataSetState=default"}},
    {"parameter", "", kNone, L"//FDT/@fdt:modifiedInDevice", {"/FDT/@fdt:modifiedInDevice=0"}},
    {"parameter", "", kNone, L"//FDT/@fdt:storageState", {"/FDT/@fdt:storageState=persistent"}},
    {"parameter", "", kNone, L"//FDT/DtmDevice/@fdt:tag", {"/FDT/DtmDevice/@fdt:tag=PV-101"}},
    {"parameter", "", kNone, L"//DtmDevice/@fdt:tag", {"/FDT/DtmDevice/@fdt:tag=PV-101"}},
    {"parameter", "", kNone, L"//fdt:DtmDeviceType/fdt:VersionInformation/@name",
     {"/FDT/fdt:DtmDeviceType/fdt:VersionInformation/@name=MXT110-V2 <Rev1>"}},
    {"parameter", "", kNone, L"/FDT/DtmDevice", {"/FDT/DtmDevice"}},
    {"parameter", "", kNone, L"//DtmDevice", {"/FDT/DtmDevice"}},
    {"parameter", "", kNone, L"/FDT/DtmDevice/ExportedVariables", {"/FDT/DtmDevice/ExportedVariables"}},
    {"parameter", "", kNone, L"//ExportedVariables", {"/FDT/DtmDevice/ExportedVariables"}},
    {"parameter", "", kNone, L"//ExportedVariables/fdt:DtmVariables", {VARS}},
    {"parameter", "/FDT/DtmDevice/ExportedVariables", kNone, L".//fdt:DtmVariable",
     {VARS "/fdt:DtmVariable#0", VARS "/fdt:DtmVariable#1", VARS "/fdt:DtmVariable#2", VARS "/fdt:DtmVariable#3",
      VARS "/fdt:DtmVariable#4"}},
    {"parameter", VARS, kNone, L"./@name", {VARS "/@name=DTM Variables"}},
    {"parameter", VARS "/fdt:DtmVariable#0", kNone, L"./fdt:StatusInformation/@writeAccess",
     {VARS "/fdt:DtmVariable#0/fdt:StatusInformation/@writeAccess=1"}},
    {"parameter", VARS "/fdt:DtmVariable#1", kNone, L"./fdt:StatusInformation/@writeAccess", {}},
    {"parameter", VARS "/fdt:DtmVariable#0", kNone, L"./fdt:StatusInformation",
     {VARS "/fdt:DtmVariable#0/fdt:StatusInformation"}},
    {"parameter", VARS "/fdt:DtmVariable#0", kNone, L"./fdt:Value/fdt:Variant",
     {VARS "/fdt:DtmVariable#0/fdt:Value/fdt:Variant"}},
    {"parameter", VARS "/fdt:DtmVariable#0", kNone, L".//fdt:NumberData",
     {VARS "/fdt:DtmVariable#0/fdt:Value/fdt:Variant/fdt:NumberData",
      VARS "/fdt:DtmVariable#0/fdt:Ranges/fdt:UpperRange/fdt:NumberData"}},
    {"parameter", VARS "/fdt:DtmVariable#1", kNone,
     L".//fdt:Value/fdt:Variant/fdt:EnumeratorVariable/fdt:Variable/fdt:EnumeratorEntry",
     {VARS "/fdt:DtmVariable#1/fdt:Value/fdt:Variant/fdt:EnumeratorVariable/fdt:Variable/fdt:EnumeratorEntry"}},
    {"parameter", VARS "/fdt:DtmVariable#2", kNone,
     L".//fdt:Value/fdt:Variant/fdt:BitEnumeratorVariable/fdt:BitVariable/fdt:EnumeratorEntry",
     {VARS "/fdt:DtmVariable#2/fdt:Value/fdt:Variant/fdt:BitEnumeratorVariable/fdt:BitVariable/fdt:EnumeratorEntry"}},
    {"parameter", VARS "/fdt:DtmVariable#1", kNone,
     L".//fdt:Value/fdt:Variant/fdt:BitEnumeratorVariable/fdt:BitVariable/fdt:EnumeratorEntry", {}},
    {"parameter", VARS "/fdt:DtmVariable#3", kNone, L".//fdt:Value/fdt:Variant/fdt:StringData",
     {VARS "/fdt:DtmVariable#3/fdt:Value/fdt:Variant/fdt:StringData"}},
    // A string range value is no value of the variable.
    {"parameter", VARS "/fdt:DtmVariable#0", kNone, L".//fdt:Value/fdt:Variant/fdt:StringData", {}},
    {"parameter", VARS "/fdt:DtmVariable#4", kNone, L".//fdt:Value/fdt:Variant/fdt:TimeData",
     {VARS "/fdt:DtmVariable#4/fdt:Value/fdt:Variant/fdt:TimeData"}},
    {"parameter", "", kNone, L"//BusInformation", {"/FDT/DtmDevice/BusInformation#0", "/FDT/DtmDevice/BusInformation#1"}},
    {"parameter", "", kNone, L"//DtmDevice/BusInformation",
     {"/FDT/DtmDevice/BusInformation#0", "/FDT/DtmDevice/BusInformation#1"}},
    {"parameter", "/FDT/DtmDevice/BusInformation#0", kCommon, L"(SlaveAddress|MasterSlaveBus|UserDefinedBus)",
     {"/FDT/DtmDevice/BusInformation#0/SlaveAddress", "/FDT/DtmDevice/BusInformation#0/MasterSlaveBus"}},
    {"parameter", "/FDT/DtmDevice/BusInformation#1", kCommon, L"(SlaveAddress|MasterSlaveBus|UserDefinedBus)",
     {"/FDT/DtmDevice/BusInformation#1/UserDefinedBus"}},
    {"parameter", "", kNone, L"//BusInformation/SlaveAddress", {"/FDT/DtmDevice/BusInformation#0/SlaveAddress"}},
    {"parameter", "", kNone, L"//BusInformation/SlaveAddress/@slaveAddress",
     {"/FDT/DtmDevice/BusInformation#0/SlaveAddress/@slaveAddress=3"}},
    {"parameter", "", kNone, L"//BusInformation/SlaveAddress/@fdt:readAccess",
     {"/FDT/DtmDevice/BusInformation#0/SlaveAddress/@fdt:readAccess=1"}},
    {"parameter", "", kNone, L"//BusInformation/SlaveAddress/@fdt:writeAccess",
     {"/FDT/DtmDevice/BusInformation#0/SlaveAddress/@fdt:writeAccess=0"}},
    {"parameter", "", kNone, L"//BusInformation/MasterSlaveBus/@busAddress",
     {"/FDT/DtmDevice/BusInformation#0/MasterSlaveBus/@busAddress=5"}},
    {"parameter", "", kNone, L"//BusInformation/MasterSlaveBus/@busMasterConfigurationPart",
     {"/FDT/DtmDevice/BusInformation#0/MasterSlaveBus/@busMasterConfigurationPart=master"}},
    {"parameter", "", kNone, L"//BusInformation/MasterSlaveBus/@fdt:readAccess",
     {"/FDT/DtmDevice/BusInformation#0/MasterSlaveBus/@fdt:readAccess=1"}},
    {"parameter", "", kNone, L"//BusInformation/MasterSlaveBus/@fdt:writeAccess",
     {"/FDT/DtmDevice/BusInformation#0/MasterSlaveBus/@fdt:writeAccess=1"}},
    {"parameter", "", kNone, L"//DtmDevice/fdt:ChannelReferences", {"/FDT/DtmDevice/fdt:ChannelReferences"}},
    {"parameter", "", kNone, L"//fdt:ChannelReference[@idref='Ch_2']",
     {"/FDT/DtmDevice/fdt:ChannelReferences/fdt:ChannelReference#1"}},
    {"parameter", "", kNone, L"//fdt:ChannelReference[@idref='Ch_3']", {}},
    {"parameter", "", kNone, L"//InternalTopology", {"/FDT/DtmDevice/InternalTopology"}},
    // Parameter document under the filter, with the common declarations.
    {"parameter", "", kCommon, L"//FDT/fdt:DtmDeviceType", {"/FDT/fdt:DtmDeviceType"}},
    {"parameter", "", kCommon, L"//fdt:ChannelInformation", {"/FDT/fdt:DtmDeviceType/fdt:ChannelInformation"}},
    {"parameter", "", kCommon, L"//fdt:SemanticInformation", {VARS "/fdt:DtmVariable#0/fdt:SemanticInformation"}},
    {"parameter", "", kCommon, L"(//fdt:LowerRawValue|//fdt:UpperRawValue)",
     {VARS "/fdt:DtmVariable#0/fdt:LowerRawValue", VARS "/fdt:DtmVariable#0/fdt:UpperRawValue"}},
    {"parameter", "", kCommon,
     L"(//fdt:LowerRange/fdt:StringData|//fdt:LowerRange/fdt:TimeData|//fdt:UpperRange/fdt:StringData|//fdt:UpperRange/fdt:TimeData)",
     {VARS "/fdt:DtmVariable#0/fdt:Ranges/fdt:LowerRange/fdt:StringData",
      VARS "/fdt:DtmVariable#0/fdt:Ranges/fdt:UpperRange/fdt:TimeData"}},
    {"parameter", "/FDT/DtmDevice/BusInformation#0", kCommon, L"fdt:BusRedundancy",
     {"/FDT/DtmDevice/BusInformation#0/fdt:BusRedundancy"}},

    // DTM information document, common declarations.
    {"information", "", kCommon, L"//FDTVersion", {"/FDT/FDTVersion"}},
    {"information", "", kCommon, L"//FDTVersion/@major", {"/FDT/FDTVersion/@major=1"}},
    {"information", "", kCommon, L"//FDTVersion/@minor", {"/FDT/FDTVersion/@minor=2"}},
    {"information", "", kCommon, L"//FDTVersion/@release", {"/FDT/FDTVersion/@release=1"}},
    {"information", "", kCommon, L"//FDTVersion/@build", {"/FDT/FDTVersion/@build=0"}},
    // Declared: the prefix finds the element that the document writes without a prefix in that namespace.
    {"information", "", kDtmInfoOnly, L"//dtmInfo:FDTVersion", {"/FDT/FDTVersion"}},
    {"information", "", kNone, L"//dtmInfo:FDTVersion", {}},
    {"parent-version", "", kDtmInfoOnly, L"//dtmInfo:FDTVersion", {"/FDT/dtmInfo:FDTVersion"}},
    {"information", "", kCommon, L"//DtmInfo", {"/FDT/DtmInfo"}},
    {"information", "", kCommon, L"//DtmInfo/fdt:VersionInformation", {"/FDT/DtmInfo/fdt:VersionInformation"}},
    {"information", "", kCommon, L"//DtmSchemaPaths", {"/FDT/DtmInfo/DtmSchemaPaths"}},
    {"information", "", kCommon, L"//DtmDeviceTypes", {"/FDT/DtmDeviceTypes"}},
    {"information", "", kCommon, L"//DtmDeviceTypes/fdt:DtmDeviceType", {DT0, DT1}},
    {"information", "", kCommon, L"//DtmDeviceTypes/fdt:DtmDeviceType[0]", {DT0}},
    {"information", "", kCommon, L"//DtmDeviceTypes/fdt:DtmDeviceType[1]", {DT1}},
    {"information", "", kCommon, L"//DtmDeviceTypes/fdt:DtmDeviceType[2]", {}},
    {"information", "", kCommon, L"//fdt:DtmDeviceType", {DT0, DT1}},
    {"information", "", kCommon, L"//fdt:DtmDeviceType/fdt:VersionInformation/@name",
     {DT0 "/fdt:VersionInformation/@name=MXT110-V2 <Rev1>", DT1 "/fdt:VersionInformation/@name=MXT110-V2 <Rev2>"}},
    {"information", "", kCommon, L"//fdt:DtmDeviceType/fdt:BusCategories/fdt:BusCategory",
     {DT0 "/fdt:BusCategories/fdt:BusCategory#0", DT0 "/fdt:BusCategories/fdt:BusCategory#1",
      DT0 "/fdt:BusCategories/fdt:BusCategory#2", DT1 "/fdt:BusCategories/fdt:BusCategory"}},
    {"information", "", kCommon, L"//fdt:SupportedLanguages/fdt:LanguageId[@languageId='1031']",
     {"/FDT/DtmInfo/fdt:SupportedLanguages/fdt:LanguageId#1"}},
    {"information", "", kCommon, L"//fdt:SupportedLanguages/fdt:LanguageId[@languageId='1036']", {}},
    // The online user interface reads the first "name" attribute of the DTM information.
    {"information", "", kNone, L"//@name",
     {"/FDT/DtmInfo/fdt:VersionInformation/@name=ValvePos DTM", DT0 "/fdt:VersionInformation/@name=MXT110-V2 <Rev1>",
      DT1 "/fdt:VersionInformation/@name=MXT110-V2 <Rev2>"}},
    // The device-type element.
    {"information", DT0, kCommon, L"fdt:VersionInformation/@version", {DT0 "/fdt:VersionInformation/@version=2.0"}},
    {"information", DT0, kCommon, L"fdt:VersionInformation/@name", {DT0 "/fdt:VersionInformation/@name=MXT110-V2 <Rev1>"}},
    {"information", DT0, kCommon, L"fdt:VersionInformation/@vendor", {DT0 "/fdt:VersionInformation/@vendor=Valve Co"}},
    {"information", DT0, kCommon, L"fdt:VersionInformation/@date", {DT0 "/fdt:VersionInformation/@date=2008-04-03"}},
    {"information", DT0, kCommon, L"./fdt:VersionInformation", {DT0 "/fdt:VersionInformation"}},
    {"information", DT0, kCommon, L"@deviceTypeInformation", {DT0 "/@deviceTypeInformation=MXT110"}},
    {"information", DT0, kCommon, L"@subDeviceType", {DT0 "/@subDeviceType=S"}},
    {"information", DT0, kCommon, L"@deviceTypeInformationPath", {DT0 "/@deviceTypeInformationPath=info.xml"}},
    {"information", DT0, kCommon, L"@dtmDevTypeID", {DT0 "/@dtmDevTypeID=MXT110-V2"}},
    {"information", DT0, kCommon, L"@manufacturerId", {DT0 "/@manufacturerId=96"}},
    {"information", DT0, kCommon, L"@deviceTypeId", {DT0 "/@deviceTypeId=110"}},
    {"information", DT0, kCommon, L"@dtmDevTypeIDVersion", {DT0 "/@dtmDevTypeIDVersion=2"}},
    {"information", DT1, kCommon, L"@manufacturerId", {}},
    {"information", DT0, kCommon, L".//fdt:DeviceIcon",
     {DT0 "/fdt:DeviceIcon#0", DT0 "/fdt:DeviceIcon#1", DT0 "/fdt:DeviceIcon#2"}},
    {"information", DT0, kCommon, L".//fdt:DeviceIcon[not(@deviceGraphicState)]", {DT0 "/fdt:DeviceIcon#1"}},
    {"information", DT0, kCommon, L".//fdt:DeviceBitmap", {DT0 "/fdt:DeviceBitmap"}},
    {"information", DT0, kCommon, L".//fdt:DtmDocuments", {DT0 "/fdt:DtmDocuments"}},
    {"information", DT0, kCommon, L".//fdt:DtmDocument[@documentLanguageId]",
     {DT0 "/fdt:DtmDocuments/fdt:DtmDocument#0", DT0 "/fdt:DtmDocuments/fdt:DtmDocument#1"}},
    {"information", DT0, kCommon, L".//fdt:DtmDocument[@documentClassification='manual' and @documentLanguageId='1031']",
     {DT0 "/fdt:DtmDocuments/fdt:DtmDocument#1"}},
    {"information", DT0, kCommon, L".//fdt:DtmDocument[@documentClassification='certificate' and @documentLanguageId='1031']", {}},
    {"information", DT0, kCommon, L".//fdt:DtmDocument[@documentClassification='certificate']",
     {DT0 "/fdt:DtmDocuments/fdt:DtmDocument#2"}},
    {"information", DT0, kCommon, L".//fdt:DataSetFormats", {DT0 "/fdt:DataSetFormats"}},
    {"information", DT0, kCommon, L".//fdt:DataSetFormats/fdt:Current", {DT0 "/fdt:DataSetFormats/fdt:Current"}},
    {"information", DT0, kCommon, L".//fdt:Current", {DT0 "/fdt:DataSetFormats/fdt:Current"}},
    {"information", DT1, kCommon, L".//fdt:Current", {}},
    {"information", DT0, kCommon, L".//fdt:ClassificationIds", {DT0 "/fdt:ClassificationIds"}},
    {"information", DT0, kCommon, L".//fdt:BusCategories", {DT0 "/fdt:BusCategories"}},
    {"information", DT0, kCommon, L".//fdt:BusCategories/fdt:BusCategory/fdt:PhysicalLayer",
     {DT0 "/fdt:BusCategories/fdt:BusCategory#0/fdt:PhysicalLayer"}},
    {"information", DT0, kCommon, L".//fdt:BusCategory/@busCategory",
     {DT0 "/fdt:BusCategories/fdt:BusCategory#0/@busCategory=036D1498-387B-11D4-86E1-00E0987270B9",
      DT0 "/fdt:BusCategories/fdt:BusCategory#1/@busCategory=PROFIBUS", DT0 "/fdt:BusCategories/fdt:BusCategory#2/@busCategory=FF"}},
    {"information", DT0, kCommon, L".//fdt:BusCategory[fdt:CommunicationTypeEntry/@communicationType='required']",
     {DT0 "/fdt:BusCategories/fdt:BusCategory#0"}},
    {"information", DT0, kCommon, L".//fdt:BusCategory[fdt:CommunicationTypeEntry/@communicationType='supported']",
     {DT0 "/fdt:BusCategories/fdt:BusCategory#1"}},
    {"information", DT0, kCommon, L".//fdt:BusCategory[not(fdt:CommunicationTypeEntry)]",
     {DT0 "/fdt:BusCategories/fdt:BusCategory#2"}},
    {"information", DT1, kCommon, L".//fdt:BusCategory[not(fdt:CommunicationTypeEntry)]",
     {DT1 "/fdt:BusCategories/fdt:BusCategory"}},
    {"information", DT0 "/fdt:BusCategories/fdt:BusCategory#0", kCommon, L"./fdt:CommunicationTypeEntry",
     {DT0 "/fdt:BusCategories/fdt:BusCategory#0/fdt:CommunicationTypeEntry"}},
    {"information", DT0, kCommon, L"(.//fdt:DeviceTypeVariants|.//fdt:DeviceTypeVariant)",
     {DT0 "/fdt:DeviceTypeVariants", DT0 "/fdt:DeviceTypeVariants/fdt:DeviceTypeVariant"}},
    {"information", DT1, kCommon, L"(.//fdt:DeviceTypeVariants|.//fdt:DeviceTypeVariant)", {DT1 "/fdt:DeviceTypeVariant"}},
    {"information", DT0, kCommon, L".", {DT0}},
    // A copy of the device-type element that is not in the tree.
    {"information", "copy:" DT0, kCommon, L"fdt:VersionInformation/@name",
     {"fdt:DtmDeviceType/fdt:VersionInformation/@name=MXT110-V2 <Rev1>"}},
    {"information", "copy:" DT0, kCommon, L".//fdt:BusCategory[not(fdt:CommunicationTypeEntry)]",
     {"fdt:DtmDeviceType/fdt:BusCategories/fdt:BusCategory#2"}},
    {"information", "copy:" DT0, kCommon, L"//fdt:DeviceIcon[not(@deviceGraphicState)]",
     {"fdt:DtmDeviceType/fdt:DeviceIcon#1"}},
    // A frame's document with other prefixes, or a default namespace, for the data types.
    {"information-other-prefixes", "", kCommon, L"//DtmDeviceTypes/fdt:DtmDeviceType[1]",
     {"/FDT/DtmDeviceTypes/DtmDeviceType"}},
    {"information-other-prefixes", "", kCommon, L"//fdt:DtmDeviceType/fdt:VersionInformation/@name",
     {"/FDT/DtmDeviceTypes/t:DtmDeviceType/t:VersionInformation/@name=A",
      "/FDT/DtmDeviceTypes/DtmDeviceType/VersionInformation/@name=B"}},
    {"information-other-prefixes", "", kNone, L"//fdt:DtmDeviceType", {}},
    {"information-other-prefixes", "", kNone, L"//DtmDeviceType", {"/FDT/DtmDeviceTypes/DtmDeviceType"}},

    // Functions document.
    {"functions", "", kCommon, L"//FDT", {"/FDT"}},
    {"functions", "", kCommon, L"//Functions", {"/FDT/Functions", "/FDT/Functions/Functions"}},
    {"functions", "", kCommon, L"//StandardFunctions", {"/FDT/StandardFunctions"}},
    {"functions", "", kCommon, L"(//Functions|//StandardFunctions)",
     {"/FDT/Functions", "/FDT/Functions/Functions", "/FDT/StandardFunctions"}},
    {"functions", "", kCommon, L"//StandardFunction", {"/FDT/StandardFunctions/StandardFunction"}},
    {"functions", "", kCommon, L"//Function[@functionId='200']", {"/FDT/Functions/Function#1"}},
    {"functions", "", kCommon, L"//Function[@functionId='4']", {}},
    {"functions", "", kCommon, L"//StandardFunction[@functionId='4']", {"/FDT/StandardFunctions/StandardFunction"}},
    {"functions", "", kCommon, L"//*[@functionId='4']", {"/FDT/StandardFunctions/StandardFunction"}},
    {"functions", "", kCommon, L"//*[@functionId='12']", {"/FDT/Functions/Functions/Function"}},
    {"functions", "", kCommon, L"//*[@functionId='1']", {}},
    {"functions", "", kCommon, L"//Function/appId:FDTApplicationIds/appId:ApplicationId",
     {"/FDT/Functions/Function#1/appId:FDTApplicationIds/appId:ApplicationId#0",
      "/FDT/Functions/Function#1/appId:FDTApplicationIds/appId:ApplicationId#1"}},
    {"functions", "/FDT/Functions/Function#0", kCommon, L"./@printable", {"/FDT/Functions/Function#0/@printable=1"}},
    {"functions", "/FDT/Functions/Function#0", kCommon, L"./@printableStandardFunction", {}},
    {"functions", "/FDT/Functions/Function#0", kCommon, L"./Status/@enabled",
     {"/FDT/Functions/Function#0/Status/@enabled=1"}},
    {"functions", "/FDT/Functions/Function#0", kCommon, L"Status/@enabled", {"/FDT/Functions/Function#0/Status/@enabled=1"}},
    {"functions", "/FDT/Functions/Function#0", kCommon, L"Status/@visible", {"/FDT/Functions/Function#0/Status/@visible=1"}},
    {"functions", "/FDT/Functions/Function#0", kCommon, L"Status/@checked", {"/FDT/Functions/Function#0/Status/@checked=0"}},
    {"functions", "/FDT/Functions/Function#1", kCommon, L"Status/@checked", {}},
    {"functions", "/FDT/Functions/Function#0", kCommon, L"./@label", {"/FDT/Functions/Function#0/@label=Online parameters"}},
    {"functions", "/FDT/StandardFunctions", kCommon, L"./appId:ApplicationId",
     {"/FDT/StandardFunctions/appId:ApplicationId"}},
    {"functions", "/FDT/StandardFunctions/StandardFunction", kCommon, L"./@printableStandardFunction",
     {"/FDT/StandardFunctions/StandardFunction/@printableStandardFunction=1"}},
    {"function-call", "", kCommon, L"//FDTFunctionCall", {"/FDT/FDTFunctionCall"}},
    {"function-call", "", kCommon, L"//@func:functionId", {"/FDT/FDTFunctionCall/@func:functionId=3"}},
    {"function-call", "", kNone, L"//@func:functionId", {"/FDT/FDTFunctionCall/@func:functionId=3"}},
    // An unprefixed attribute name does not find the attribute written with a prefix.
    {"function-call", "", kCommon, L"//@operationPhase", {}},
    {"operation-phase", "", kCommon, L"//@operationPhase", {"/FDT/@operationPhase=runtime"}},
    {"user-documentation", "", kNone, L"//UserDocumentation", {"/FDT/UserDocumentation"}},
    {"user-documentation", "", kNone, L"//UserDocumentation/DocumentationData",
     {"/FDT/UserDocumentation/DocumentationData"}},

    // HART requests from their templates, loaded without selection namespaces.
    {"connect-request", "", kNone, L"//@fdt:tag", {"/FDT/ConnectRequest/@fdt:tag="}},
    {"connect-request", "", kNone, L"//@shortAddress", {"/FDT/ConnectRequest/ShortAddress/@shortAddress="}},
    {"connect-request", "", kNone, L"//ConnectRequest", {"/FDT/ConnectRequest"}},
    {"disconnect-request", "", kNone, L"//@communicationReference", {"/FDT/DisconnectRequest/@communicationReference="}},
    {"data-exchange-request", "", kNone, L"//@commandNumber", {"/FDT/DataExchangeRequest/@commandNumber="}},
    {"data-exchange-request", "", kNone, L"//@communicationReference",
     {"/FDT/DataExchangeRequest/@communicationReference="}},
    {"data-exchange-request", "", kNone, L"//DataExchangeRequest", {"/FDT/DataExchangeRequest"}},
    {"abort-request", "", kNone, L"//@communicationReference", {"/FDT/Abort/@communicationReference="}},
    // HART responses, with the response reader's seven prefixes.
    {"data-exchange-response", "", kHartResponse, L"//@byteArray",
     {"/FDT/DataExchangeResponse/fdt:CommunicationData/@byteArray=0102"}},
    {"data-exchange-response", "", kHartResponse, L"//@commandNumber", {"/FDT/DataExchangeResponse/@commandNumber=48"}},
    {"data-exchange-response", "", kHartResponse, L"//Status/@deviceStatus",
     {"/FDT/DataExchangeResponse/Status/@deviceStatus=64"}},
    {"data-exchange-response", "", kHartResponse, L"//Status/CommunicationStatus", {}},
    {"data-exchange-response", "", kHartResponse, L"//Status/CommandResponse",
     {"/FDT/DataExchangeResponse/Status/CommandResponse"}},
    {"data-exchange-response", "", kHartResponse, L"//Status/*/@value",
     {"/FDT/DataExchangeResponse/Status/CommandResponse/@value=0"}},
    {"data-exchange-response-communication-status", "", kHartResponse, L"//Status/CommunicationStatus",
     {"/FDT/DataExchangeResponse/Status/CommunicationStatus"}},
    {"data-exchange-response-communication-status", "", kHartResponse, L"//Status/*/@value",
     {"/FDT/DataExchangeResponse/Status/CommunicationStatus/@value=130"}},
    {"data-exchange-response-communication-status", "", kHartResponse, L"//@byteArray", {}},
    {"data-exchange-response", "", kNone, L"//@communicationReference",
     {"/FDT/DataExchangeResponse/@communicationReference={5F0A}"}},
    {"fftypes-reference", "", kNone, L"//@communicationReference", {}},
    {"fftypes-reference", "", kNone, L"//@fftypes:communicationReference",
     {"/FDT/ConnectResponse/@fftypes:communicationReference={A1}"}},
    {"communication-error", "", kNone, L"//@communicationError", {"/FDT/CommunicationError/@communicationError=abort"}},
    {"data-exchange-response", "", kNone, L"//@communicationError", {}},
    {"communication-error", "", kFdtOnly, L"//fdt:CommunicationError", {"/FDT/CommunicationError"}},
    {"communication-error", "", kCommon, L"//fdt:CommunicationError", {"/FDT/CommunicationError"}},
    {"communication-error", "", kNone, L"//fdt:CommunicationError", {}},
    {"communication-error-prefixed", "", kFdtOnly, L"//fdt:CommunicationError", {"/FDT/fdt:CommunicationError"}},
    {"data-exchange-response", "", kFdtOnly, L"//fdt:CommunicationError", {}},
    // User messages.
    {"user-message", "", kNone, L"//TextLine/@fdt:string", {"/FDT/FDTUserMessage/TextLine/@fdt:string="}},
    {"user-message", "", kNone, L"//FDTUserMessage/@title", {"/FDT/FDTUserMessage/@title="}},
    {"user-message", "", kNone, L"//FDTUserMessage/@messageType", {"/FDT/FDTUserMessage/@messageType="}},
    {"user-message", "", kNone, L"//FDTUserMessage/@messageButtons", {"/FDT/FDTUserMessage/@messageButtons=buttonsOk"}},
    {"user-message", "", kNone, L"//FDTUserMessage/@messageDefault", {"/FDT/FDTUserMessage/@messageDefault=buttonOk"}},
    {"user-message-answer", "", kNone, L"//@resultMessage", {"/FDT/FDTUserMessageResult/@resultMessage=buttonYes"}},
    {"user-information", "", kNone, L"//@userLevel", {"/FDT/UserInformation/@userLevel=maintenance"}},
    {"user-information", "", kNone, L"//@administrator", {"/FDT/UserInformation/@administrator=1"}},
    {"user-information", "", kNone, L"//@oemService", {"/FDT/UserInformation/@oemService=0"}},

    // Channel documents, loaded without selection namespaces.
    {"basic-channel", "", kNone, L"/FDT/*/@fdt:id", {"/FDT/FDTBasicChannel/@fdt:id=CHANNEL_ID"}},
    {"basic-channel", "", kNone, L"/FDT/*/@fdt:tag", {"/FDT/FDTBasicChannel/@fdt:tag=CHANNEL_TAG"}},
    {"basic-channel", "", kNone, L"/FDT/*/@protectedByChannelAssignment", {}},
    {"basic-channel", "", kNone, L"//@frameApplicationTag", {}},
    {"basic-channel-from-frame", "", kNone, L"/FDT/*/@protectedByChannelAssignment",
     {"/FDT/FDTBasicChannel/@protectedByChannelAssignment=1"}},
    {"basic-channel-from-frame", "", kNone, L"//@frameApplicationTag", {"/FDT/FDTBasicChannel/@frameApplicationTag=Frame tag"}},
    {"hart-channel", "", kNone, L"/FDT/*/@fdt:id", {"/FDT/FDTChannel/@fdt:id="}},
    {"hart-channel", "", kNone, L"/FDT/*/@protectedByChannelAssignment", {"/FDT/FDTChannel/@protectedByChannelAssignment=0"}},
    {"hart-channel", "", kNone, L"/FDT/FDTChannelType/fdt:VersionInformation/@name",
     {"/FDT/FDTChannelType/fdt:VersionInformation/@name="}},
    {"hart-channel", "", kNone, L"/FDT/FDTChannel/@fdt:tag", {"/FDT/FDTChannel/@fdt:tag="}},
    {"hart-channel", "", kNone, L"/FDT/FDTChannel/@fdt:id", {"/FDT/FDTChannel/@fdt:id="}},
    {"hart-channel", "", kNone, L"/FDT/FDTChannel/@fdt:dataType", {"/FDT/FDTChannel/@fdt:dataType="}},
    {"hart-channel", "", kNone, L"/FDT/FDTChannel/@byteLength", {"/FDT/FDTChannel/@byteLength="}},
    {"hart-channel", "", kNone, L"/FDT/FDTChannel/@fdt:signalType", {"/FDT/FDTChannel/@fdt:signalType=input"}},
    {"hart-channel", "", kNone, L"/FDT/FDTChannel/ReadCommand", {"/FDT/FDTChannel/ReadCommand"}},
    {"hart-channel", "", kNone, L"/FDT/FDTChannel/WriteCommand", {"/FDT/FDTChannel/WriteCommand"}},
    {"hart-channel", "", kNone, L"//FDTChannel/ReadCommand", {"/FDT/FDTChannel/ReadCommand"}},
    {"hart-channel", "", kNone, L"//FDTChannel/WriteCommand", {"/FDT/FDTChannel/WriteCommand"}},
    {"hart-channel", "", kNone, L"//ReadCommand/Request", {"/FDT/FDTChannel/ReadCommand/Request"}},
    {"hart-channel", "", kNone, L"//ReadCommand/Reply", {"/FDT/FDTChannel/ReadCommand/Reply"}},
    {"hart-channel", "", kNone, L"//ReadCommand/ResponseCodes", {"/FDT/FDTChannel/ReadCommand/ResponseCodes"}},
    {"hart-channel", "", kNone, L"//WriteCommand/Request", {"/FDT/FDTChannel/WriteCommand/Request"}},
    {"hart-channel", "", kNone, L"//WriteCommand/Reply", {"/FDT/FDTChannel/WriteCommand/Reply"}},
    {"hart-channel", "", kNone, L"//WriteCommand/ResponseCodes", {"/FDT/FDTChannel/WriteCommand/ResponseCodes"}},
    {"hart-channel", "", kNone, L"/FDT/FDTChannel/@commandNumber", {}},
    {"protocols", "", kNone, L"//fdt:BusCategories", {"/FDT/fdt:BusCategories"}},
    {"protocols", "", kNone, L"//@busCategory",
     {"/FDT/fdt:BusCategories/fdt:BusCategory#0/@busCategory=036D1498-387B-11D4-86E1-00E0987270B9",
      "/FDT/fdt:BusCategories/fdt:BusCategory#1/@busCategory=PROFIBUS"}},
    {"protocols", "", kNone, L"//fdt:BusCategory",
     {"/FDT/fdt:BusCategories/fdt:BusCategory#0", "/FDT/fdt:BusCategories/fdt:BusCategory#1"}},
    {"protocols", "", kCommon, L"//fdt:BusCategory/@busCategory",
     {"/FDT/fdt:BusCategories/fdt:BusCategory#0/@busCategory=036D1498-387B-11D4-86E1-00E0987270B9",
      "/FDT/fdt:BusCategories/fdt:BusCategory#1/@busCategory=PROFIBUS"}},
    {"connect-request", "", kNone, L"//fdt:BusCategory", {}},
    {"command-identifier", "", kCommon, L"CommandIdentifier", {"/CommandIdentifier"}},
    {"command-identifier", "/CommandIdentifier", kCommon, L"./@commandNumber", {"/CommandIdentifier/@commandNumber=48"}},
    {"command-identifier", "/CommandIdentifier", kCommon, L"./@commandTransaction",
     {"/CommandIdentifier/@commandTransaction=1"}},
    {"observe", "", kCommon, L"CommandIdentifier", {}},
    // Device lists with the local device-list prefix: either branch of the union finds the devices.
    {"device-list", "", kDevList, L"/FDT/DeviceList/Device|/devList:FDT/devList:DeviceList/devList:Device",
     {"/FDT/DeviceList/Device#0", "/FDT/DeviceList/Device#1"}},
    {"device-list-prefixed", "", kDevList, L"/FDT/DeviceList/Device|/devList:FDT/devList:DeviceList/devList:Device",
     {"/devList:FDT/devList:DeviceList/devList:Device#0", "/devList:FDT/devList:DeviceList/devList:Device#1",
      "/devList:FDT/devList:DeviceList/devList:Device#2"}},
    {"device-list-other-prefix", "", kDevList, L"/FDT/DeviceList/Device|/devList:FDT/devList:DeviceList/devList:Device",
     {"/dl:FDT/dl:DeviceList/dl:Device"}},
    {"device-list-other-prefix", "", kNone, L"/FDT/DeviceList/Device|/devList:FDT/devList:DeviceList/devList:Device", {}},
    {"system-tags", "", kCommon, L"//DtmSystemTag/@systemTag",
     {"/FDT/ChildNodes/DtmSystemTag/@systemTag=A", "/FDT/ChildNodes/Group/DtmSystemTag/@systemTag=B"}},
    // Audit trail, state and documentation documents.
    {"audit-function", "", kNone, L"//AuditTrailFunctionEvent", {"/FDT/AuditTrailEvent/AuditTrailFunctionEvent"}},
    {"audit-variable", "", kNone, L"//AuditTrailVariableEvent", {"/FDT/AuditTrailEvent/AuditTrailVariableEvent"}},
    {"audit-variable", "", kNone, L"//ChangedFrom/AuditTrailVariable",
     {"/FDT/AuditTrailEvent/AuditTrailVariableEvent/ChangedFrom/AuditTrailVariable"}},
    {"audit-variable", "", kNone, L"//ChangedTo/AuditTrailVariable",
     {"/FDT/AuditTrailEvent/AuditTrailVariableEvent/ChangedTo/AuditTrailVariable"}},
    {"state", "", kCommon, L"//DtmStateTransition", {"/FDT/DtmStateTransition"}},
    {"state", "", kCommon, L"//PreviousState/@fdt:dtmStateMachine",
     {"/FDT/DtmStateTransition/PreviousState/@fdt:dtmStateMachine="}},
    {"state", "", kCommon, L"//CurrentState/@fdt:dtmStateMachine",
     {"/FDT/DtmStateTransition/CurrentState/@fdt:dtmStateMachine="}},
    {"documentation", "", kNone, L"/FDT", {"/FDT"}},
    {"documentation", "", kNone, L"/FDT/fdt:VersionInformation", {"/FDT/fdt:VersionInformation"}},
    {"documentation", "", kNone, L"/FDT/DocumentVariables", {"/FDT/DocumentVariables"}},
    {"documentation", "", kNone, L"//DocumentVariables", {"/FDT/DocumentVariables", "/FDT/DocumentVariables/DocumentVariables"}},

    // Branding file.
    {"branding", "", kCommon, L"/DTMBrandingData", {"/DTMBrandingData"}},
    {"branding", "", kCommon, L"/DTMBrandingData/CompanyLogo", {"/DTMBrandingData/CompanyLogo"}},
    {"branding", "", kCommon, L"/DTMBrandingData/AboutFile", {"/DTMBrandingData/AboutFile"}},
    {"branding", "", kCommon, L"/DTMBrandingData/DTMInformationXML/FDT", {"/DTMBrandingData/DTMInformationXML/FDT"}},
    {"branding", "", kCommon, L"/DTMBrandingData/SupportedDeviceTypes/DeviceType", {BRAND_DT "#0", BRAND_DT "#1"}},
    {"branding", "", kCommon, L"//SupportedDeviceTypes/DeviceType", {BRAND_DT "#0", BRAND_DT "#1"}},
    {"branding", "", kCommon,
     L"/DTMBrandingData/SupportedDeviceTypes/DeviceType[@name='MXT110-V2 <Rev1>']/DTMDeviceIdentInfoXML[@protocolId='HART']/FDT",
     {BRAND_DT "#0/DTMDeviceIdentInfoXML#0/FDT"}},
    {"branding", "", kCommon,
     L"/DTMBrandingData/SupportedDeviceTypes/DeviceType[@name='MXT110-V2 <Rev2>']/DTMDeviceIdentInfoXML[@protocolId='HART']/FDT",
     {}},
    {"branding", "", kCommon, L"/DTMBrandingData/SupportedDeviceTypes/DeviceType[@name='MXT110-V2 <Rev1>']/DeviceIcon",
     {BRAND_DT "#0/DeviceIcon"}},
    {"branding", "", kCommon, L"/DTMBrandingData/SupportedDeviceTypes/DeviceType[@name='MXT110-V2 <Rev2>']/DevicePicture",
     {BRAND_DT "#1/DevicePicture"}},
    {"branding", "", kCommon,
     L"/DTMBrandingData/SupportedDeviceTypes/DeviceType[@name='MXT110-V2 <Rev2>']/LargeDevicePicture",
     {BRAND_DT "#1/LargeDevicePicture"}},
    {"branding", "", kCommon,
     L"/DTMBrandingData/SupportedDeviceTypes/DeviceType[@name='MXT110-V2 <Rev1>']/LargeDevicePicture", {}},
    {"branding", "", kCommon, L"//LargeDevicePicture", {BRAND_DT "#1/LargeDevicePicture"}},
    {"branding", BRAND_DT "#0", kCommon, L"./DeviceTypeInfoXML/fdt:DtmDeviceType",
     {BRAND_DT "#0/DeviceTypeInfoXML/fdt:DtmDeviceType"}},
    // The DTM information taken from the branding file is a copy outside the tree.
    {"branding", "copy:/DTMBrandingData/DTMInformationXML/FDT", kCommon, L"./DtmInfo/DtmDeviceTypes", {}},
    {"branding", "copy:/DTMBrandingData/DTMInformationXML/FDT", kCommon, L"./DtmInfo", {"FDT/DtmInfo"}},
    {"branding", "copy:/DTMBrandingData/DTMInformationXML/FDT", kCommon, L"./DtmInfo/fdt:VersionInformation",
     {"FDT/DtmInfo/fdt:VersionInformation"}},
    {"branding", "copy:/DTMBrandingData/DTMInformationXML/FDT", kCommon,
     L"//fdt:SupportedLanguages/fdt:LanguageId[@languageId='1031']", {"FDT/DtmInfo/fdt:SupportedLanguages/fdt:LanguageId"}},

    // Settings, logger configuration, language file, persisted device model.
    {"settings", "", kNone, L"//add[@key='Logger']", {"/configuration/appSettings/add#0"}},
    {"settings", "", kNone, L"//add[@key='CyclicParameterReading']", {"/configuration/appSettings/add#1"}},
    {"settings", "", kNone, L"//add[@key='StatusParametersUpdateCycle']", {"/configuration/appSettings/add#2"}},
    {"settings", "", kNone, L"//add[@key='ModeParameterUpdateCycle']", {"/configuration/appSettings/add#3"}},
    {"settings", "", kNone, L"//add[@key='DispatchMessageOnWaitForResponse']", {"/configuration/appSettings/add#4"}},
    {"settings", "", kNone, L"//add[@key='CommunicationRetries']", {"/configuration/appSettings/add#5"}},
    {"settings", "", kNone, L"//add[@key='logger']", {}},
    {"logger-configuration", "", kNone, L"//Configuration/@outFile", {"/Configuration/@outFile=dtm.log"}},
    {"logger-configuration", "", kNone, L"//@truncate", {"/Configuration/@truncate=1"}},
    {"logger-configuration", "", kNone, L"//Configuration/@logLevel", {"/Configuration/@logLevel=3"}},
    {"language", "", kNone, L"//languages/language[@lcid='1031']/@code", {"/LanguageFile/languages/language#1/@code=de"}},
    {"language", "", kNone, L"//languages/language[@lcid='1040']/@code", {}},
    {"language", "", kNone, L"//locale[@code='en']",
     {"/LanguageFile/texts/text#0/locale#0", "/LanguageFile/texts/text#1/locale"}},
    {"language", "/LanguageFile/texts/text#0/locale#1", kNone, L"../@key",
     {"/LanguageFile/texts/text#0/@key=ID_MANUFACTURER"}},
    {"device-model", "", kNone, L"/DeviceModel", {"/DeviceModel"}},
    {"device-model", "", kNone, L"//OnlineData", {"/DeviceModel/OnlineData"}},
    {"device-model", "", kNone, L"//OfflineData", {"/DeviceModel/OfflineData"}},
    {"device-model", "", kNone, L"//AdditionalData", {"/DeviceModel/AdditionalData"}},
    {"device-model", "", kNone, L"//LastCalibration", {"/DeviceModel/AdditionalData/LastCalibration"}},
    {"device-model", "", kNone, L"//@LastCalibration", {"/DeviceModel/AdditionalData/LastCalibration/@LastCalibration=2008-04-03"}},
    {"device-model", "", kNone, L"//SerialNumber", {}},
    {"string-object", "", kNone, L"//StringObject", {"/StringObject"}},
    {"observe", "", kNone, L"//ObserveUIParams", {"/ObserveUIParams"}},
    {"response-code-info", "", kNone, L"//ResponseCodeInfo", {"/ResponseCodeInfo"}},

    // Online user interface: DTM information fragments.
    {"dtm-info-fragment", "", kNone, L"//@state", {"/DTMInfo/@state=Online"}},
    {"dtm-info-fragment", "", kNone, L"//@dataSetState", {"/DTMInfo/@dataSetState=validModified"}},
    {"dtm-info-fragment", "", kNone, L"//@isCommunicating", {"/DTMInfo/@isCommunicating=1"}},
    {"dtm-info-fragment", "", kNone, L"//@modifiedInDevice", {"/DTMInfo/@modifiedInDevice=0"}},
    {"dtm-info-fragment", "", kNone, L"//@isPrivateDialogEnabled", {"/DTMInfo/@isPrivateDialogEnabled=1"}},
    {"dtm-info-fragment", "", kNone, L"/DTMInfo/@languageChanged", {"/DTMInfo/@languageChanged=1"}},
    {"dtm-info-language", "", kNone, L"//@state", {}},
    // Layout description.
    {"layout", "", kNone, L"/UILayoutDescription", {"/UILayoutDescription"}},
    {"layout", "", kNone, L"//UILayoutDescription", {"/UILayoutDescription"}},
    {"layouts-with-prog-id", "", kNone, L"//UILayoutDescription[not(@progId)]",
     {"/Layouts/UILayoutDescription#1", "/Layouts/UILayoutDescription#2"}},
    {"layout", "", kNone, L"//NavigationArea", {"/UILayoutDescription/NavigationArea"}},
    {"layout", "", kNone, L"//NavigationArea/@hide", {"/UILayoutDescription/NavigationArea/@hide=1"}},
    {"layout", "", kNone, L"//NavigationArea/Entry",
     {"/UILayoutDescription/NavigationArea/Entry#0", "/UILayoutDescription/NavigationArea/Entry#1"}},
    {"layout", "/UILayoutDescription/NavigationArea/Entry#0", kNone, L"./Entry",
     {"/UILayoutDescription/NavigationArea/Entry#0/Entry"}},
    {"layout", "/UILayoutDescription/NavigationArea/Entry#1", kNone, L"./Entry", {}},
    {"layout", "/UILayoutDescription/NavigationArea/Entry#0", kNone, L"./@label",
     {"/UILayoutDescription/NavigationArea/Entry#0/@label=Device"}},
    {"layout", "/UILayoutDescription/NavigationArea/Entry#0", kNone, L"./@assignedApplicationViewId",
     {"/UILayoutDescription/NavigationArea/Entry#0/@assignedApplicationViewId=1"}},
    {"layout", "/UILayoutDescription/NavigationArea/Entry#0", kNone, L"./@tag",
     {"/UILayoutDescription/NavigationArea/Entry#0/@tag=n1"}},
    {"layout", "", kNone, L"//ApplicationArea", {"/UILayoutDescription/ApplicationArea"}},
    {"layout", "", kNone, L"//ApplicationArea/@enableIconTooltip",
     {"/UILayoutDescription/ApplicationArea/@enableIconTooltip=1"}},
    // From a control deep inside, "//" still starts at the document.
    {"layout", NUMERIC, kNone, L"//ApplicationArea/@enableIconTooltip",
     {"/UILayoutDescription/ApplicationArea/@enableIconTooltip=1"}},
    {"layout", "", kNone, L"//ApplicationArea/GenericView[@viewId='2']", {GV "#1"}},
    {"layout", "", kNone, L"//ApplicationArea/GenericView[@viewId='22']", {}},
    {"layout", "", kNone, L"//GenericView[@viewId='22']", {GV "#1/GenericView#1"}},
    {"layout", "", kNone, L"//UILayoutDescription/ApplicationArea/GenericView[@viewId='1']", {GV "#0"}},
    {"layout", "", kNone, L"//UILayoutDescription/ApplicationArea/GenericView[@viewId='-1']", {}},
    {"layout", GV "#0", kNone, L".//@tag",
     {NUMERIC "/@tag=101", GV "#0/FdtOptionControl/@tag=102",
      GV "#0/FdtOptionControl/ChoiceCollection/Choice#0/@tag=0", GV "#0/FdtOptionControl/ChoiceCollection/Choice#1/@tag=1",
      GV "#0/FdtBitEnumeratedControl/@tag=103"}},
    {"layout", "", kNone, L"//GenericView/*/@tag",
     {NUMERIC "/@tag=101", GV "#0/FdtOptionControl/@tag=102", GV "#0/FdtBitEnumeratedControl/@tag=103",
      GV "#2/FdtStaticTextControl/@tag=static_control", GV "#2/FdtImageControl/@tag=img",
      GV "#2/FdtLabelButtonControl/@tag=btn", GV "#2/FdtFloatBarControl/@tag=bar"}},
    {"layout", GV "#1", kNone, L"./GenericView", {GV "#1/GenericView#0", GV "#1/GenericView#1"}},
    {"layout", GV "#1", kNone, L"./*/@label", {GV "#1/GenericView#0/@label=Page 1", GV "#1/GenericView#1/@label=Page 2"}},
    {"layout", GV "#0", kNone, L"./*/@label",
     {NUMERIC "/@label=Setpoint", GV "#0/FdtOptionControl/@label=Mode", GV "#0/FdtBitEnumeratedControl/@label=Alarms"}},
    {"layout", GV "#0", kNone, L"./@label", {GV "#0/@label=Main"}},
    {"layout", NUMERIC, kNone, L"./@tag", {NUMERIC "/@tag=101"}},
    {"layout", NUMERIC, kNone, L"./@editFormat", {NUMERIC "/@editFormat=%.2f"}},
    {"layout", NUMERIC, kNone, L"./@controlId", {NUMERIC "/@controlId=5"}},
    {"layout", NUMERIC, kNone, L"./@groupType", {NUMERIC "/@groupType=0"}},
    {"layout", NUMERIC, kNone, L"./@helpContextID", {NUMERIC "/@helpContextID=7"}},
    {"layout", NUMERIC, kNone, L"./@stringLength", {NUMERIC "/@stringLength=8"}},
    {"layout", NUMERIC, kNone, L"./@autoSize", {NUMERIC "/@autoSize=1"}},
    {"layout", NUMERIC, kNone, L"./@enabled", {NUMERIC "/@enabled=1"}},
    {"layout", NUMERIC, kNone, L"./@visible", {}},
    {"layout", NUMERIC, kNone, L".//Location/@x", {NUMERIC "/Location/@x=10"}},
    {"layout", NUMERIC, kNone, L".//Location/@y", {NUMERIC "/Location/@y=20"}},
    {"layout", NUMERIC, kNone, L".//Location/@newRow", {NUMERIC "/Location/@newRow=0"}},
    {"layout", NUMERIC, kNone, L".//Location/@column", {NUMERIC "/Location/@column=2"}},
    {"layout", GV "#0/FdtOptionControl", kNone, L".//Location/@x", {}},
    {"layout", NUMERIC, kNone, L"./Location", {NUMERIC "/Location"}},
    {"layout", NUMERIC, kNone, L"./OverwriteSize", {NUMERIC "/OverwriteSize"}},
    {"layout", NUMERIC, kNone, L"./OverwriteSize/@controlWidth", {NUMERIC "/OverwriteSize/@controlWidth=100"}},
    {"layout", NUMERIC, kNone, L"./OverwriteSize/@controlHeight", {NUMERIC "/OverwriteSize/@controlHeight=20"}},
    {"layout", NUMERIC, kNone, L"./OverwriteLabelLines/@labelLines", {NUMERIC "/OverwriteLabelLines/@labelLines=2"}},
    {"layout", NUMERIC, kNone, L"./Validator", {NUMERIC "/Validator"}},
    {"layout", NUMERIC "/Validator", kNone, L"./@type", {NUMERIC "/Validator/@type=numericRange"}},
    {"layout", NUMERIC "/Validator", kNone, L"./@min", {NUMERIC "/Validator/@min=0"}},
    {"layout", NUMERIC "/Validator", kNone, L"./@max", {NUMERIC "/Validator/@max=100"}},
    {"layout", NUMERIC "/Validator", kNone, L"./@step", {NUMERIC "/Validator/@step=1"}},
    {"layout", NUMERIC "/Validator", kNone, L"../@editFormat", {NUMERIC "/@editFormat=%.2f"}},
    {"layout", NUMERIC "/Validator", kNone, L"../@valueType", {}},
    {"layout", GV "#0/FdtOptionControl", kNone, L"./@horizontal", {GV "#0/FdtOptionControl/@horizontal=1"}},
    {"layout", GV "#0/FdtOptionControl", kNone, L"./@itemsEachLine", {GV "#0/FdtOptionControl/@itemsEachLine=3"}},
    {"layout", GV "#0/FdtOptionControl", kNone, L".//Choice",
     {GV "#0/FdtOptionControl/ChoiceCollection/Choice#0", GV "#0/FdtOptionControl/ChoiceCollection/Choice#1"}},
    {"layout", GV "#0/FdtOptionControl/ChoiceCollection/Choice#1", kNone, L"./@caption",
     {GV "#0/FdtOptionControl/ChoiceCollection/Choice#1/@caption=Manual"}},
    {"layout", GV "#0/FdtBitEnumeratedControl", kNone, L".//BitEnumerator",
     {GV "#0/FdtBitEnumeratedControl/BitEnumeratorList/BitEnumerator#0",
      GV "#0/FdtBitEnumeratedControl/BitEnumeratorList/BitEnumerator#1"}},
    {"layout", GV "#0/FdtBitEnumeratedControl", kNone, L"./BitEnumeratorList",
     {GV "#0/FdtBitEnumeratedControl/BitEnumeratorList"}},
    {"layout", GV "#0/FdtBitEnumeratedControl/BitEnumeratorList/BitEnumerator#1", kNone, L"./@value",
     {GV "#0/FdtBitEnumeratedControl/BitEnumeratorList/BitEnumerator#1/@value=2"}},
    {"layout", GV "#0/FdtBitEnumeratedControl/BitEnumeratorList/BitEnumerator#1", kNone, L"./@status",
     {GV "#0/FdtBitEnumeratedControl/BitEnumeratorList/BitEnumerator#1/@status=error"}},
    {"layout", GV "#0/FdtBitEnumeratedControl/BitEnumeratorList/BitEnumerator#1", kNone, L"./@tooltip",
     {GV "#0/FdtBitEnumeratedControl/BitEnumeratorList/BitEnumerator#1/@tooltip=high"}},
    {"layout", GV "#2/FdtImageControl", kNone, L"./@imagePath", {GV "#2/FdtImageControl/@imagePath=logo.bmp"}},
    {"layout", GV "#2/FdtImageControl", kNone, L"./@resourceId", {GV "#2/FdtImageControl/@resourceId=0"}},
    {"layout", GV "#2/FdtImageControl", kNone, L"./@actionId", {GV "#2/FdtImageControl/@actionId=400"}},
    {"layout", GV "#2/FdtImageControl", kNone, L"./@width", {GV "#2/FdtImageControl/@width=32"}},
    {"layout", GV "#2/FdtImageControl", kNone, L"./@height", {GV "#2/FdtImageControl/@height=16"}},
    {"layout", GV "#2/FdtLabelButtonControl", kNone, L"./@icon", {GV "#2/FdtLabelButtonControl/@icon=i.ico"}},
    {"layout", GV "#2/FdtLabelButtonControl", kNone, L"./@buttonText", {GV "#2/FdtLabelButtonControl/@buttonText=Go"}},
    {"layout", GV "#2/FdtFloatBarControl", kNone, L"./@horizontalBar", {GV "#2/FdtFloatBarControl/@horizontalBar=1"}},
    {"layout", "", kNone, L"//FdtStaticTextControl[@tag='static_control']/OverwriteSize",
     {GV "#2/FdtStaticTextControl/OverwriteSize"}},
    // View data and control data.
    {"view-data", "", kNone, L"//ViewData", {"/ViewData"}},
    {"view-data", "", kNone, L"//ControlData", {CD "#0", CD "#1", CD "#2", CD "#3"}},
    {"view-data", "", kNone, L"//ControlData[@tag='102']", {CD "#1"}},
    {"view-data", "", kNone, L"//ControlData[@tag='999']", {}},
    {"view-data", "", kNone, L"//ControlData/@value", {CD "#0/@value=42.5", CD "#1/@value=1", CD "#2/@value=3"}},
    {"view-data", "", kNone, L"//@enabled", {CD "#0/@enabled=0"}},
    {"view-data", "", kNone, L"//@available", {CD "#0/@available=1"}},
    {"view-data", "", kNone, L"//@parameterID", {CD "#0/@parameterID=12", CD "#1/@parameterID=13", CD "#2/@parameterID=14"}},
    {"view-data", "", kNone, L"//*[@refreshing='1']/@parameterID", {CD "#0/@parameterID=12"}},
    {"view-data", "", kNone, L"//BitEnumerator/@value",
     {CD "#2/BitEnumeratorList/BitEnumerator#0/@value=1", CD "#2/BitEnumeratorList/BitEnumerator#1/@value=2"}},
    {"view-data", "", kNone, L"//ChoiceCollection", {CD "#1/ChoiceCollection"}},
    {"view-data", "", kNone, L"//BitEnumeratorList", {CD "#2/BitEnumeratorList"}},
    {"view-data", "", kNone, L"//FFValueArray", {CD "#3/FFValueArray"}},
    {"view-data", CD "#3/FFValueArray", kNone, L"./@elementType", {CD "#3/FFValueArray/@elementType=record"}},
    {"view-data", CD "#3/FFValueArray", kNone, L"./@valueType", {CD "#3/FFValueArray/@valueType=uint"}},
    {"view-data", CD "#3/FFValueArray/ArrayElement#0", kNone, L"./@index", {CD "#3/FFValueArray/ArrayElement#0/@index=0"}},
    {"view-data", CD "#3/FFValueArray/ArrayElement#0", kNone, L"./@value", {CD "#3/FFValueArray/ArrayElement#0/@value=5"}},
    {"view-data", CD "#3/FFValueArray/ArrayElement#0", kNone, L"./@description",
     {CD "#3/FFValueArray/ArrayElement#0/@description=first"}},
    {"view-data", CD "#3/FFValueArray/ArrayElement#1", kNone, L"./@description", {}},
    {"view-data", CD "#0", kNone, L"./@handling", {CD "#0/@handling=ParameterHandlingRead"}},
    {"view-data", CD "#0", kNone, L"./@enabled", {CD "#0/@enabled=0"}},
    {"view-data", CD "#1", kNone, L"./@enabled", {}},
    {"view-data", CD "#0", kNone, L"./@modified", {CD "#0/@modified=1"}},
    {"view-data", CD "#0", kNone, L"./@available", {CD "#0/@available=1"}},
    {"view-data", CD "#0", kNone, L"./@tooltip", {CD "#0/@tooltip=tip"}},
    {"view-data", CD "#0", kNone, L"./@unit", {CD "#0/@unit=%"}},
    {"view-data", CD "#0", kNone, L"./@label", {CD "#0/@label=Setpoint"}},
    {"view-data", CD "#0", kNone, L"./@name", {CD "#0/@name=Setpoint"}},
    {"view-data", CD "#0", kNone, L"./@refreshing", {CD "#0/@refreshing=1"}},
    {"view-data", CD "#0", kNone, L"./@semanticError", {CD "#0/@semanticError="}},
    {"view-data", CD "#0", kNone, L"./@helpContextID", {CD "#0/@helpContextID=7"}},
    {"view-data", CD "#0", kNone, L"./@value", {CD "#0/@value=42.5"}},
    {"view-data", CD "#0", kNone, L"./@visible", {CD "#0/@visible=0"}},
    {"view-data", CD "#0", kNone, L"./@inconsistentFlag", {CD "#0/@inconsistentFlag=1"}},
    {"view-data", CD "#0", kNone, L"./@valueType", {CD "#0/@valueType=float"}},
    {"view-data", CD "#0", kNone, L"./@min", {CD "#0/@min=0"}},
    {"view-data", CD "#0", kNone, L"./@max", {CD "#0/@max=100"}},
    {"view-data", CD "#1", kNone, L".//ChoiceCollection", {CD "#1/ChoiceCollection"}},
    {"view-data", CD "#1", kNone, L"./ChoiceCollection", {CD "#1/ChoiceCollection"}},
    {"view-data", CD "#2", kNone, L"./BitEnumeratorList", {CD "#2/BitEnumeratorList"}},
    {"view-data", CD "#2", kNone, L"./ChoiceCollection", {}},
    // Method page and its answer.
    {"method-page", "", kNone, L"/MethodPage/ControlData/@label", {"/MethodPage/ControlData/@label=Prompt"}},
    {"method-page", "", kNone, L"//ControlData", {"/MethodPage/ControlData"}},
    {"method-page", "", kNone, L"//Response/Value/@value",
     {"/MethodPage/Response/Value#0/@value=1", "/MethodPage/Response/Value#1/@value=2"}},
    {"method-page", "", kNone, L"//Value/@value", {"/MethodPage/Response/Value#0/@value=1", "/MethodPage/Response/Value#1/@value=2"}},
    {"method-page", "", kNone, L"//Value[@tag='b']/@value", {"/MethodPage/Response/Value#1/@value=2"}},
    {"method-page", "", kNone, L"//@clicked", {"/MethodPage/Response/@clicked=ok"}},
    {"method-page", "", kNone, L"//@viewId", {"/MethodPage/UILayoutDescription/GenericView/@viewId=7"}},
    {"list-of-controls", "", kNone, L"/ListOfControls/Control", {"/ListOfControls/Control#0", "/ListOfControls/Control#1"}},
    {"list-of-controls", "/ListOfControls/Control#1", kNone, L".", {"/ListOfControls/Control#1"}},
    // Every attribute of the document, wherever the context node stands.
    {"list-of-controls", "/ListOfControls/Control#1", kNone, L"//@*",
     {"/ListOfControls/Control#0/@tag=12", "/ListOfControls/Control#1/@tag=MethodA"}},
    {"dtm-info-fragment", "", kNone, L"//@*",
     {"/DTMInfo/@state=Online", "/DTMInfo/@dataSetState=validModified", "/DTMInfo/@isCommunicating=1",
      "/DTMInfo/@modifiedInDevice=0", "/DTMInfo/@isPrivateDialogEnabled=1", "/DTMInfo/@languageChanged=1"}},
    {"view-states", "", kNone, L"//ApplicationView", {"/ViewStates/ApplicationView#0", "/ViewStates/ApplicationView#1"}},
};

// An empty fixture: it only ties a Row to the test. There is no shared document, so a node copied
// or changed for one row cannot influence another.
class ExpressionTableTest : public testing::TestWithParam<Row> {};

// Runs one row from start to end: look up the text, parse it, find the context node, copy it if
// asked, select, and compare the paths. The steps that later ones depend on use ASSERT and end the
// row; the two comparisons use EXPECT, so that both are reported and the cleanup at the end is
// still reached.
TEST_P(ExpressionTableTest, FindsWhatMsxmlFinds) {
  // The reference stays valid for the whole test, since GoogleTest owns the parameter, and avoids
  // copying the list of expected paths.
  const Row& row = GetParam();
  // The key type is std::string, so the literal in the row is converted and compared by content.
  // find is used in place of at so that a mistyped name gives a readable test failure and not an
  // exception.
  auto text = kDocuments.find(row.document);
  // Must come before the parse, which reads text->second: that is not allowed for the end
  // iterator. The streamed name tells which entry is wanting.
  ASSERT_NE(text, kDocuments.end()) << row.document;
  // White space between elements stays: it must not change what a selection finds.
  DocPtr doc = Parse(text->second, true);
  // Taken as a std::string because the marker in front may have to be cut off. For most rows it is
  // an element path in the same notation as the expected results, with #n counting from 0.
  std::string context = row.context;
  // Searching backwards from position 0 can match at position 0 only, so this asks whether the
  // text starts with the marker without scanning the rest of the path.
  bool copy = context.rfind("copy:", 0) == 0;
  // The marker has five characters. What is left, for example
  // /DTMBrandingData/DTMInformationXML/FDT, is an ordinary path in the parsed document and is
  // resolved like that of any other row.
  if (copy) context = context.substr(5);
  // An empty path means the document itself. The cast works because libxml2 gives xmlDoc and
  // xmlNode the same leading fields, including the type that tells them apart; code that receives
  // such a pointer must look at the type before it uses fields that only a real node has. A path
  // is resolved against the parsed document even for a copy, because the copy is made from the
  // node found.
  xmlNodePtr start = context.empty() ? reinterpret_cast<xmlNodePtr>(doc.get()) : Find(doc.get(), context);
  // A wrong context path is an error in the row and must not pass as a query that finds nothing.
  // Stopping here also keeps a null node away from the copy and the selection. At this point
  // nothing has been allocated besides the document, which its owner pointer frees.
  ASSERT_NE(start, nullptr) << context;
  // The last argument asks for a deep copy with attributes and descendants. The result has no
  // parent and is not linked into the document, so it forms a tree of its own whose top is the
  // copied element. Queries with a leading double slash then search the copy and not the document:
  // //fdt:DeviceIcon[not(@deviceGraphicState)] finds one node, inside the copy. The document is
  // passed along because the copy still refers to it, and the test owns the copy until it frees it
  // below.
  if (copy) start = xmlDocCopyNode(start, doc.get(), 1);

  // The result holds a status, an error text and plain pointers to nodes. The pointers refer into
  // the document, or into the copy when there is one, and own nothing, so the tree must stay alive
  // and unchanged until the paths have been built.
  SelectionResult r = Select(start, row.expression, row.namespaces);
  // Checked separately from the nodes, because a failed query and one that finds nothing could
  // otherwise look the same in a row with an empty list. The error text is narrowed for output and
  // appears only when the status is wrong.
  EXPECT_EQ(r.hr, S_OK) << std::string(r.error.begin(), r.error.end());
  // Nodes are compared through their paths, which name the place, the prefix as written and the
  // value of an attribute, so a failure can be read directly. In the copied tree a path starts
  // with the element's name and no slash, as in FDT/DtmInfo, which shows that the search did not
  // leave the copy. This has to stand before the copy is freed, as Paths reads the nodes.
  EXPECT_EQ(Paths(r.nodes), row.expected);
  // The copy is not part of the document, so freeing the document would not free it. It has to go
  // while the document still exists, because libxml2 looks into the owner document's dictionary to
  // decide which strings to release; doc is destroyed only at the end of the function. Without a
  // copy, start points into the document and must not be freed here.
  if (copy) xmlFreeNode(start);
}

// Creates one test per row and copies the rows. No name function is given, so GoogleTest appends
// the index counting from 0, as in Selection/ExpressionTableTest.FindsWhatMsxmlFinds/0, and
// PrintTo supplies the readable part. Two rows may therefore be alike in document and expression
// without a clash of names.
INSTANTIATE_TEST_SUITE_P(Selection, ExpressionTableTest, testing::ValuesIn(kRows));

// An element created by its qualified name alone (no namespace) and filled through "." before it
// is put under the request, as the data-exchange request is built.
TEST(SelectionOfCreatedNodes, ElementCreatedByQualifiedNameIsFoundAsWritten) {
  // at is needed because the map is const and operator[] would have to be able to insert. A
  // missing key throws, which GoogleTest reports as a failure of this test. The document is parsed
  // anew, since this test changes it.
  DocPtr doc = Parse(kDocuments.at("data-exchange-request"), true);
  // The null namespace leaves the node without one, and libxml2 stores the text as the complete
  // name without splitting it at the colon. The node belongs to the document but has no parent
  // yet. It thus differs from a parsed fdt:CommunicationData, whose prefix and URI are held in a
  // namespace record, and selection has to cope with both forms.
  xmlNodePtr data = xmlNewDocNode(doc.get(), nullptr, BAD_CAST "fdt:CommunicationData", nullptr);
  // The dot selects the context node itself. It must work although the node has no parent and
  // cannot be reached from the document's root.
  SelectionResult self = Select(data, L".", kNone);
  // Compares the pointer and not just a path: the result must be this very node, because the
  // caller goes on to change it through the selection. ASSERT also covers the status indirectly,
  // as a failed query would not give this single node.
  ASSERT_EQ(self.nodes, std::vector<xmlNodePtr>{data});
  // Sets the attribute while the element still stands alone, the order in which the request is
  // built. xmlSetProp would replace the value if the attribute existed already.
  xmlSetProp(data, BAD_CAST "byteArray", BAD_CAST "0A0B");
  // The path starts with the element's name and has no leading slash, since nothing stands above
  // it. The prefix appears in it although the node has no namespace, because the colon is part of
  // the stored name.
  EXPECT_EQ(Paths(Select(data, L"./@byteArray", kNone).nodes), Expected{"fdt:CommunicationData/@byteArray=0A0B"});

  // A second query, this time from the document, finds the element that is to become the parent.
  // The new node is not in the tree yet and plays no part in this search.
  SelectionResult request = Select(reinterpret_cast<xmlNodePtr>(doc.get()), L"//DataExchangeRequest", kNone);
  // Guards the access to the first entry below; with an empty result that access would be
  // undefined. It also makes sure that the template has a single request element, so the target is
  // not a matter of order.
  ASSERT_EQ(request.nodes.size(), 1u);
  // Appends the node behind the tabs that are the request's only content. From here on the
  // document owns it and frees it with the rest of the tree, so this test must not call
  // xmlFreeNode as the table test does for its copies. The pointer stays valid, because libxml2
  // merges only text nodes when it adds a child.
  xmlAddChild(request.nodes[0], data);
  // Adding a child does not make libxml2 look up the prefix, so the node still has no namespace
  // even though the root declares fdt. The query runs without declarations and compares the name
  // as written, which is why it is found. The path is now the full one from the root.
  EXPECT_EQ(Paths(Select(reinterpret_cast<xmlNodePtr>(doc.get()), L"//fdt:CommunicationData", kNone).nodes),
            Expected{"/FDT/DataExchangeRequest/fdt:CommunicationData"});
  // The attribute set before the insertion moved along with its element. Compared with the earlier
  // result only the front of the path has changed, which shows that the same query works on a
  // loose node and on one in the tree.
  EXPECT_EQ(Paths(Select(reinterpret_cast<xmlNodePtr>(doc.get()), L"//@byteArray", kNone).nodes),
            Expected{"/FDT/DataExchangeRequest/fdt:CommunicationData/@byteArray=0A0B"});
}

// Names pasted into queries: an apostrophe makes the query fail instead of selecting something.
TEST(SelectionOfPastedNames, ApostropheInAPastedValueIsRejected) {
  // This document has ControlData elements with tag attributes, so a query that ran would have
  // candidates to compare. A failure below must therefore come from the expression.
  DocPtr doc = Parse(kDocuments.at("view-data"));
  // The document serves as context node, with the same cast as in the table test.
  xmlNodePtr d = reinterpret_cast<xmlNodePtr>(doc.get());
  // The second apostrophe ends the string after it, and the characters behind that are no valid
  // continuation of the predicate. The result has to be E_FAIL, which callers can tell from a tag
  // that does not exist: in the table, [@tag='999'] gives S_OK and no nodes. Code that inserts a
  // value into a query in this way must expect the failure for values with an apostrophe.
  EXPECT_EQ(Select(d, L"//ControlData[@tag='it's']", kNone).hr, E_FAIL);
  // The second document has named device types, so the longer branding query is tried on the kind
  // of document it is written for.
  DocPtr branding = Parse(kDocuments.at("branding"));
  // Here the faulty predicate stands in the middle of a path with valid steps on both sides. The
  // whole expression is refused; the steps in front of the fault do not yield a partial result.
  // The declarations are the ones the table uses for branding queries, so the failure cannot come
  // from a missing prefix.
  EXPECT_EQ(Select(reinterpret_cast<xmlNodePtr>(branding.get()),
                   L"/DTMBrandingData/SupportedDeviceTypes/DeviceType[@name='O'Brien']/DeviceIcon", kCommon)
                .hr,
            E_FAIL);
}

}  // namespace
