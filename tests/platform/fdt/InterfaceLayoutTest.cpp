// Every declared method against the documented layout: its vtable slot (from the declaration) and
// its name and dispatch id (from the dispatch description).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/fdt/Fdt.h"
#include "tests/platform/fdt/VtableSlot.h"

using platform::fdt::FindInterfaceDescription;
using platform::fdt::InterfaceDescription;

namespace {

// One method with two slot numbers: declaredSlot is measured from the C++ declaration, slot is
// written by hand from the documentation. The tests compare the first with the second, and the
// second with the position in the dispatch description, so the declaration and the description are
// tied together through the documented number.
struct MethodRow {
  std::wstring itf;
  std::wstring name;  // the dispatch name
  size_t declaredSlot;
  size_t slot;  // documented
  DISPID dispId;
};

// M is deduced from the member pointer, so methods with different signatures fit one row type. The
// signature is no longer needed once the slot has been measured.
template <class M>
MethodRow Row(const wchar_t* itf, const wchar_t* name, M member, size_t slot, DISPID dispId) {
  // The values follow the field order of MethodRow. Both slots are size_t, so swapping them would
  // still compile; keep the measured one before the documented one, or failure messages will show
  // them in each other's place.
  return {itf, name, fdt_test::VtableSlot(member), slot, dispId};
}
// The same token supplies the name string and the member pointer, so a method missing from the
// interface does not compile, and the name in a row cannot drift from the method that was
// measured. For a property get, the macro below adds the get_ prefix to the member alone: _NewEnum
// stays the dispatch name while get__NewEnum is measured.
#define ROW(Itf, Method, slot, dispId) Row(L## #Itf, L## #Method, &Itf::Method, slot, dispId)
// A property get, declared as get_Name.
#define GET(Itf, Name, slot, dispId) Row(L## #Itf, L## #Name, &Itf::get_##Name, slot, dispId)

// The table is built on the first call and then shared, so references and pointers to its rows
// stay valid for the whole run; the description test relies on that. IUnknown takes slots 0 to 2
// and IDispatch 3 to 6, so each interface's own methods start at 7 and go on without a gap.
// Dispatch ids may skip: ValidateRemoveChild has slot 9 and id 4, where counting on from its
// neighbours would give 3. A new method needs a row here, or the member counts below no longer
// agree.
const std::vector<MethodRow>& Rows() {
  static const std::vector<MethodRow> rows = {
      ROW(IDtm, Environment, 7, 1),
      ROW(IDtm, InitNew, 8, 2),
      ROW(IDtm, Config, 9, 3),
      ROW(IDtm, SetCommunication, 10, 4),
      ROW(IDtm, PrepareToRelease, 11, 5),
      ROW(IDtm, PrepareToReleaseCommunication, 12, 6),
      ROW(IDtm, ReleaseCommunication, 13, 7),
      ROW(IDtm, PrepareToDelete, 14, 8),
      ROW(IDtm, SetLanguage, 15, 9),
      ROW(IDtm, GetFunctions, 16, 10),
      ROW(IDtm, InvokeFunctionRequest, 17, 11),
      ROW(IDtm, PrivateDialogEnabled, 18, 12),
      ROW(IDtm2, Environment2, 7, 1),
      ROW(IDtm2, SetSystemGuiLabel, 8, 2),
      ROW(IDtmActiveXInformation, GetActiveXGuid, 7, 1),
      ROW(IDtmActiveXInformation, GetActiveXProgId, 8, 2),
      ROW(IDtmApplication, StartApplication, 7, 1),
      ROW(IDtmApplication, ExitApplication, 8, 2),
      ROW(IDtmChannel, GetChannels, 7, 1),
      ROW(IDtmDiagnosis, Verify, 7, 1),
      ROW(IDtmDiagnosis, InitCompare, 8, 2),
      ROW(IDtmDiagnosis, Compare, 9, 3),
      ROW(IDtmDiagnosis, ReleaseCompare, 10, 4),
      ROW(IDtmDocumentation, GetDocumentation, 7, 1),
      ROW(IDtmHardwareIdentification, ScanHardwareRequest, 7, 1),
      ROW(IDtmHardwareIdentification, CancelAction, 8, 2),
      ROW(IDtmImportExport, Import, 7, 1),
      ROW(IDtmImportExport, Export, 8, 2),
      ROW(IDtmInformation, GetInformation, 7, 1),
      ROW(IDtmInformation2, GetDeviceIdentificationInformation, 7, 1),
      ROW(IDtmOnlineDiagnosis, Compare, 7, 1),
      ROW(IDtmOnlineDiagnosis, GetDeviceStatus, 8, 2),
      ROW(IDtmOnlineParameter, CancelAction, 7, 1),
      ROW(IDtmOnlineParameter, DownloadRequest, 8, 2),
      ROW(IDtmOnlineParameter, UploadRequest, 9, 3),
      ROW(IDtmParameter, GetParameters, 7, 1),
      ROW(IDtmParameter, SetParameters, 8, 2),
      ROW(IDtmSingleDeviceDataAccess, CancelRequest, 7, 1),
      ROW(IDtmSingleDeviceDataAccess, ItemListRequest, 8, 2),
      ROW(IDtmSingleDeviceDataAccess, ReadRequest, 9, 3),
      ROW(IDtmSingleDeviceDataAccess, WriteRequest, 10, 4),
      ROW(IDtmSingleInstanceDataAccess, GetItemList, 7, 1),
      ROW(IDtmSingleInstanceDataAccess, Read, 8, 2),
      ROW(IDtmSingleInstanceDataAccess, Write, 9, 3),
      ROW(IFdtCommunicationEvents, OnAbort, 7, 1),
      ROW(IFdtCommunicationEvents, OnConnectResponse, 8, 2),
      ROW(IFdtCommunicationEvents, OnDisconnectResponse, 9, 3),
      ROW(IFdtCommunicationEvents, OnTransactionResponse, 10, 4),
      ROW(IFdtCommunicationEvents2, OnConnectResponse2, 7, 1),
      ROW(IFdtEvents, OnChildParameterChanged, 7, 1),
      ROW(IFdtEvents, OnParameterChanged, 8, 2),
      ROW(IFdtEvents, OnLockDataSet, 9, 3),
      ROW(IFdtEvents, OnUnlockDataSet, 10, 4),
      ROW(IDtmActiveXControl, Init, 7, 1),
      ROW(IDtmActiveXControl, PrepareToRelease, 8, 2),
      ROW(IFdtChannel, GetChannelPath, 7, 1),
      ROW(IFdtChannel, GetChannelParameters, 8, 2),
      ROW(IFdtChannel, SetChannelParameters, 9, 3),
      ROW(IFdtChannelActiveXInformation, GetChannelActiveXGuid, 7, 1),
      ROW(IFdtChannelActiveXInformation, GetChannelActiveXProgId, 8, 2),
      ROW(IFdtChannelActiveXInformation, GetChannelFunctions, 9, 3),
      GET(IFdtChannelCollection, Item, 7, 1),
      GET(IFdtChannelCollection, Count, 8, 2),
      GET(IFdtChannelCollection, _NewEnum, 9, DISPID_NEWENUM),
      ROW(IFdtChannelScan, ScanRequest, 7, 1),
      ROW(IFdtChannelScan, CancelAction, 8, 2),
      ROW(IFdtChannelSubTopology, ScanRequest, 7, 1),
      ROW(IFdtChannelSubTopology, ValidateAddChild, 8, 2),
      ROW(IFdtChannelSubTopology, ValidateRemoveChild, 9, 4),
      ROW(IFdtChannelSubTopology, OnAddChild, 10, 5),
      ROW(IFdtChannelSubTopology, OnRemoveChild, 11, 6),
      ROW(IFdtChannelSubTopology2, SetChildrenAdresses, 7, 1),
      ROW(IFdtCommunication, Abort, 7, 1),
      ROW(IFdtCommunication, ConnectRequest, 8, 2),
      ROW(IFdtCommunication, DisconnectRequest, 9, 3),
      ROW(IFdtCommunication, TransactionRequest, 10, 4),
      ROW(IFdtCommunication, GetSupportedProtocols, 11, 5),
      ROW(IFdtCommunication, SequenceBegin, 12, 6),
      ROW(IFdtCommunication, SequenceStart, 13, 7),
      ROW(IFdtCommunication, SequenceEnd, 14, 8),
      ROW(IFdtFunctionBlockData, SelectFBInstance, 7, 1),
      ROW(IFdtFunctionBlockData, GetFBInstanceData, 8, 2),
      ROW(IFdtContainer, SaveRequest, 7, 1),
      ROW(IFdtContainer, LockDataSet, 8, 2),
      ROW(IFdtContainer, UnlockDataSet, 9, 3),
      ROW(IFdtContainer, GetXmlSchemaPath, 10, 4),
      ROW(IFdtTopology, GetParentNodes, 7, 1),
      ROW(IFdtTopology, GetChildNodes, 8, 2),
      ROW(IFdtTopology, CreateChild, 9, 3),
      ROW(IFdtTopology, DeleteChild, 10, 4),
      ROW(IFdtTopology, GetDtmForSystemTag, 11, 5),
      ROW(IFdtTopology, GetDtmInfoList, 12, 6),
      ROW(IFdtTopology, MoveChild, 13, 7),
      ROW(IFdtTopology, ReleaseDtmForSystemTag, 14, 8),
      ROW(IFdtActiveX, OpenActiveXControlRequest, 7, 1),
      ROW(IFdtActiveX, CloseActiveXControlRequest, 8, 2),
      ROW(IFdtActiveX2, OpenDialogActiveXControlRequest, 7, 1),
      ROW(IFdtActiveX2, OpenChannelActiveXControlRequest, 8, 2),
      ROW(IFdtActiveX2, CloseChannelActiveXControlRequest, 9, 3),
      ROW(IFdtActiveX2, OpenDialogChannelActiveXControlRequest, 10, 4),
      ROW(IFdtBulkData, GetProjectRelatedPath, 7, 0x60030000),
      ROW(IFdtBulkData, GetInstanceRelatedPath, 8, 0x60030001),
      ROW(IFdtDialog, UserDialog, 7, 1),
      ROW(IDtmEvents, OnParameterChanged, 7, 1),
      ROW(IDtmEvents, OnErrorMessage, 8, 2),
      ROW(IDtmEvents, OnProgress, 9, 3),
      ROW(IDtmEvents, OnUploadFinished, 10, 4),
      ROW(IDtmEvents, OnDownloadFinished, 11, 5),
      ROW(IDtmEvents, OnApplicationClosed, 12, 6),
      ROW(IDtmEvents, OnFunctionChanged, 13, 8),
      ROW(IDtmEvents, OnChannelFunctionChanged, 14, 9),
      ROW(IDtmEvents, OnPrint, 15, 10),
      ROW(IDtmEvents, OnNavigation, 16, 11),
      ROW(IDtmEvents, OnOnlineStateChanged, 17, 12),
      ROW(IDtmEvents, OnPreparedToRelease, 18, 13),
      ROW(IDtmEvents, OnPreparedToReleaseCommunication, 19, 14),
      ROW(IDtmEvents, OnInvokedFunctionFinished, 20, 15),
      ROW(IDtmEvents, OnScanResponse, 21, 16),
      ROW(IDtmEvents2, OnStateChanged, 7, 1),
      ROW(IDtmAuditTrailEvents, OnStartTransaction, 7, 1),
      ROW(IDtmAuditTrailEvents, OnAuditTrailEvent, 8, 2),
      ROW(IDtmAuditTrailEvents, OnEndTransaction, 9, 3),
      ROW(IDtmSingleDeviceDataAccessEvents, OnItemListResponse, 7, 1),
      ROW(IDtmSingleDeviceDataAccessEvents, OnDeviceItemListChanged, 8, 2),
      ROW(IDtmSingleDeviceDataAccessEvents, OnReadResponse, 9, 3),
      ROW(IDtmSingleDeviceDataAccessEvents, OnWriteResponse, 10, 4),
      ROW(IDtmSingleInstanceDataAccessEvents, OnInstanceItemListChanged, 7, 1),
      ROW(IDtmScanEvents, OnScanResponse, 7, 1),
      ROW(IDtmScanEvents, OnScanHardwareResponse, 8, 2),
      // The shared interfaces, in the order of their type libraries.
      ROW(IDTMBaseServices, CloseRequest, 7, 1),
      ROW(IDTMBaseServices, GetText, 8, 2),
      ROW(IDTMBaseServices, LockDataSet, 9, 3),
      ROW(IDTMBaseServices, UnlockDataSet, 10, 4),
      ROW(IDTMBaseServices, GetVersionInfo, 11, 5),
      ROW(IDTMBaseServices, GetDTMInfo, 12, 6),
      ROW(IDTMBaseServices, GetItem, 13, 7),
      ROW(IDTMBaseServices, SetItem, 14, 8),
      ROW(IDTMBaseServices, RegisterActiveXControl, 15, 9),
      ROW(IDTMBaseServices, UnregisterActiveXControl, 16, 10),
      ROW(IChannelConfiguration, SetParameterXML, 7, 1),
      ROW(IChannelConfiguration, GetParameterXML, 8, 2),
      ROW(IChannelConfiguration, IsChannelProtected, 9, 3),
      ROW(IChannelConfiguration, GetChannelModes, 10, 4),
      ROW(IChannelConfiguration, GetChannelId, 11, 5),
      ROW(IChannelConfiguration, SetChannelId, 12, 6),
      ROW(IChannelConfiguration, GetChannelTag, 13, 7),
      ROW(IChannelConfiguration, SetChannelTag, 14, 8),
      ROW(IChannelConfiguration, GetSupportedProtocolsXML, 15, 9),
      ROW(IChannelConfiguration, AddSupportedProtocol, 16, 10),
      ROW(IChannelConfiguration, ReservedOperation1, 17, 11),
      ROW(IChannelConfiguration, ReservedOperation2, 18, 12),
      ROW(IUpdateUI, UpdateUI, 7, 1),
      ROW(IUserInteraction, ShowUserMessage, 7, 1),
      ROW(IUserInteraction, ShowUserDialog, 8, 2),
      ROW(IParameterAccess, GetLayoutDescription, 7, 1),
      ROW(IParameterAccess, GetViewDataOfView, 8, 2),
      ROW(IParameterAccess, GetViewData, 9, 3),
      ROW(IParameterAccess, GetParameterDescription, 10, 4),
      ROW(IParameterAccess, SetEngineeringValue, 11, 5),
      ROW(IParameterAccess, ReadParameter, 12, 6),
      ROW(IParameterAccess, PostEditAction, 13, 7),
      ROW(IParameterAccess, CancelEditRequests, 14, 8),
      ROW(IParameterAccess, CancelPostEditRequests, 15, 9),
      ROW(IParameterAccess, ManageEditSession, 16, 10),
      ROW(IParameterAccess, MapFunctionId, 17, 11),
      ROW(IParameterAccess, GetViewLayoutDescription, 18, 12),
      ROW(IMethodInteraction, ExecuteMethod, 7, 1),
      ROW(IMethodInteraction, CancelMethod, 8, 2),
      ROW(IMethodInteraction, SetMethodResponse, 9, 3),
      ROW(IObserveUIAccess, GetObserveUIParams, 7, 1),
      ROW(IFrameScanEvents, OnScanResponse, 7, 1),
      ROW(IFrameScanEvents, OnScanHardwareResponse, 8, 2),
      ROW(IFrameNavigation, NavigationA, 7, 1),
      ROW(IFrameNavigation, NavigationD, 8, 2),
      ROW(IFrameNavigation, NavigationC, 9, 3),
      ROW(IFrameNavigation, NavigationB, 10, 4),
  };
  // Hands out the one table by reference; a copy would leave the row pointers kept by a caller
  // dangling.
  return rows;
}

// Slots follow the order of the virtual declarations, so moving a method or inserting one in the
// middle shifts those after it. Binary callers know just the number, and a shifted slot would send
// them to another method without any compile error.
TEST(InterfaceLayoutTest, EveryMethodSitsAtItsDocumentedSlot) {
  for (const MethodRow& row : Rows())
    EXPECT_EQ(row.declaredSlot, row.slot) << std::string(row.itf.begin(), row.itf.end()) << "::"
                                          << std::string(row.name.begin(), row.name.end());
}

TEST(InterfaceLayoutTest, TheBaseMethodsComeFirst) {
  // The dispatch methods take slots 3 to 6 of every interface.
  EXPECT_EQ(fdt_test::VtableSlot(&IDtm::AddRef), 1u);
  // AddRef at 1 and Release at 2 leave slot 0 to QueryInterface, the order COM fixes for IUnknown.
  EXPECT_EQ(fdt_test::VtableSlot(&IDtm::Release), 2u);
  // Slots 3 and 6 are the two ends of the IDispatch block, with GetTypeInfo and GetIDsOfNames
  // between them. The checks use different interfaces, so they do not rest on a single
  // declaration.
  EXPECT_EQ(fdt_test::VtableSlot(&IDtmEvents::GetTypeInfoCount), 3u);
  EXPECT_EQ(fdt_test::VtableSlot(&IUpdateUI::Invoke), 6u);
}

// Works in both directions. Each interface in the table must be found in the description with as
// many members as it has rows, and the final count shows that no described interface lacks rows.
TEST(InterfaceLayoutTest, TheDescriptionListsTheMembersInSlotOrder) {
  std::map<std::wstring, std::vector<const MethodRow*>> byInterface;
  // Groups the rows by interface name without copying them; the pointers lead into the static
  // table.
  for (const MethodRow& row : Rows()) byInterface[row.itf].push_back(&row);

  for (const auto& [name, rows] : byInterface) {
    const std::string label(name.begin(), name.end());
    const InterfaceDescription* itf = FindInterfaceDescription(name);
    // Fatal, because the members are read next. It fails when a name in the table has no
    // description.
    ASSERT_NE(itf, nullptr) << label;
    // Must hold before the indexing below. The slots of an interface run from 7 without a gap, so
    // equal counts keep each index in range: IDtmEvents has 15 rows, slots 7 to 21, for indexes 0
    // to 14.
    ASSERT_EQ(itf->members.size(), rows.size()) << label;
    for (const MethodRow* row : rows) {
      // The first own method has slot 7 and therefore index 0. OnFunctionChanged at slot 13 is
      // read from index 6, although its dispatch id is 8. The subtraction is unsigned, so a row
      // with a slot below 7 would wrap to a huge index.
      const auto& member = itf->members[row->slot - 7];
      // Wrapped in a wstring so that the characters are compared and not the pointers. The
      // comparison is exact in case and spelling, stricter than the name lookup, which ignores
      // case.
      EXPECT_EQ(std::wstring(member.name), row->name) << label;
      // Checked apart from the name, because a member can sit in the right place and still carry
      // the wrong id: callers bound by id would then reach another method, while those using the
      // vtable would notice nothing.
      EXPECT_EQ(member.dispId, row->dispId) << label << " " << std::string(row->name.begin(), row->name.end());
    }
  }
  // Every described interface has its rows here.
  EXPECT_EQ(byInterface.size(), platform::fdt::DescribedInterfaces().size());
}

// The slot and id checks do not look at the invoke kind, so a get described as a plain method
// would pass them. This test covers that with one interface made up of property gets and one made
// up of methods.
TEST(InterfaceLayoutTest, PropertyGetsAreDescribedAsSuch) {
  const InterfaceDescription* collection = FindInterfaceDescription(IID_IFdtChannelCollection);
  ASSERT_NE(collection, nullptr);
  // Item, Count and _NewEnum are all gets, and a script reads them without a call. With another
  // kind here, an Invoke that asks for a property would not match the description.
  for (const auto& member : collection->members) EXPECT_EQ(member.invokeKind, DISPATCH_PROPERTYGET) << member.name;
  const InterfaceDescription* dtm = FindInterfaceDescription(IID_IDtm);
  ASSERT_NE(dtm, nullptr);
  // The counterpart: Environment and Config read like properties, yet they are methods and must be
  // described as such.
  for (const auto& member : dtm->members) EXPECT_EQ(member.invokeKind, DISPATCH_METHOD) << member.name;
}

}  // namespace
