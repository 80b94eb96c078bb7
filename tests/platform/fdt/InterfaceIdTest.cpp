// Interface ids, the fixed identifiers of the FDT type library, and name lookup through the
// dispatch description.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/fdt/Fdt.h"

using platform::fdt::DescribedInterfaces;
using platform::fdt::FindInterfaceDescription;

namespace {

// One expected id. The text is typed by hand from the type library, while the declared id comes
// from the compiler's view of the interface, so the two are independent and a slip in either shows
// up as a mismatch.
struct IdRow {
  const wchar_t* itf;
  const char* text;
  IID declared;
};
// One token gives both the wide name and the id: ID(IDtm, "036D...") becomes {L"IDtm", "036D...",
// __uuidof(IDtm)}. A row therefore cannot pair one interface's name with another's id.
#define ID(Itf, text) IdRow{L## #Itf, text, __uuidof(Itf)}

// The FDT interface ids, as the FDT type library fixes them.
const IdRow kFdtIds[] = {
    ID(IDtm, "036D1481-387B-11D4-86E1-00E0987270B9"),
    ID(IDtm2, "51E1F44B-D6A1-423D-B11F-AD38EDE78047"),
    ID(IDtmActiveXInformation, "036D1480-387B-11D4-86E1-00E0987270B9"),
    ID(IDtmApplication, "036D147E-387B-11D4-86E1-00E0987270B9"),
    ID(IDtmChannel, "036D1489-387B-11D4-86E1-00E0987270B9"),
    ID(IDtmDiagnosis, "036D1476-387B-11D4-86E1-00E0987270B9"),
    ID(IDtmDocumentation, "036D147C-387B-11D4-86E1-00E0987270B9"),
    ID(IDtmHardwareIdentification, "9A1DD233-987C-43D1-9424-DA5C1FC6F292"),
    ID(IDtmImportExport, "036D148E-387B-11D4-86E1-00E0987270B9"),
    ID(IDtmInformation, "036D147F-387B-11D4-86E1-00E0987270B9"),
    ID(IDtmInformation2, "C2934CC6-B72D-4611-890F-1C6531D1F8EB"),
    ID(IDtmOnlineDiagnosis, "036D1477-387B-11D4-86E1-00E0987270B9"),
    ID(IDtmOnlineParameter, "036D1483-387B-11D4-86E1-00E0987270B9"),
    ID(IDtmParameter, "036D147D-387B-11D4-86E1-00E0987270B9"),
    ID(IDtmSingleDeviceDataAccess, "D67240E4-664B-44B0-B692-A1D1ED3FB8F8"),
    ID(IDtmSingleInstanceDataAccess, "84F9A19A-7E38-40B5-A311-60B14F30C258"),
    ID(IFdtCommunicationEvents, "036D1485-387B-11D4-86E1-00E0987270B9"),
    ID(IFdtCommunicationEvents2, "7A0AEF6A-A9E7-4673-8F45-01B8AC28F55D"),
    ID(IFdtEvents, "036D1478-387B-11D4-86E1-00E0987270B9"),
    ID(IDtmActiveXControl, "036D1486-387B-11D4-86E1-00E0987270B9"),
    ID(IFdtChannel, "036D1488-387B-11D4-86E1-00E0987270B9"),
    ID(IFdtChannelActiveXInformation, "F2BD2970-13FA-470C-A28C-6A5969A04037"),
    ID(IFdtChannelCollection, "E4F31A10-45BF-11D4-BBB3-0060080993FF"),
    ID(IFdtChannelScan, "64A4310D-F9EE-411D-B4F9-51D3360DF359"),
    ID(IFdtChannelSubTopology, "036D1484-387B-11D4-86E1-00E0987270B9"),
    ID(IFdtChannelSubTopology2, "6359FBF1-D373-4202-90E8-E696C37739D4"),
    ID(IFdtCommunication, "039ECFC4-9CA8-44E6-944D-B37F288A34D8"),
    ID(IFdtFunctionBlockData, "036D1475-387B-11D4-86E1-00E0987270B9"),
    ID(IFdtContainer, "036D1487-387B-11D4-86E1-00E0987270B9"),
    ID(IFdtTopology, "036D147A-387B-11D4-86E1-00E0987270B9"),
    ID(IFdtActiveX, "5959F485-2C51-4A55-80A7-DD3C45D8BAF2"),
    ID(IFdtActiveX2, "1922C2DE-4EE7-4085-878A-80AC6C6728AD"),
    ID(IFdtBulkData, "036D148D-387B-11D4-86E1-00E0987270B9"),
    ID(IFdtDialog, "15C19931-6161-11D4-A0A9-005004011A04"),
    ID(IDtmEvents, "F15BA42E-BBF1-42ED-8009-7F664A002CFB"),
    ID(IDtmEvents2, "494FFD2B-6E58-4E42-80DB-85EBDF6E2CF5"),
    ID(IDtmAuditTrailEvents, "036D1479-387B-11D4-86E1-00E0987270B9"),
    ID(IDtmSingleDeviceDataAccessEvents, "2357691C-E69A-4E0A-A8AA-EB7F1D080CEF"),
    ID(IDtmSingleInstanceDataAccessEvents, "EBC093F1-4F7A-4208-A209-C172E54AB185"),
    ID(IDtmScanEvents, "515590B9-5177-474A-9310-708A3E785B2B"),
};

// Copies each wide character into a char without any conversion, which is enough for the ASCII
// names and ids in failure messages. The text must not be null, because wcslen reads it.
std::string Narrow(const wchar_t* text) { return std::string(text, text + std::wcslen(text)); }

// Ties three sources together for each row: the id on the declaration, the id written in the table
// and the id in the dispatch description.
TEST(InterfaceIdTest, FdtInterfacesHaveTheTypeLibraryIds) {
  for (const IdRow& row : kFdtIds) {
    GUID expected;
    // Fatal on failure, because the comparisons below would otherwise read a GUID that was never
    // filled in.
    ASSERT_TRUE(platform::ParseGuid(std::string(row.text), &expected)) << row.text;
    EXPECT_EQ(row.declared, expected) << Narrow(row.itf);
    const auto* described = FindInterfaceDescription(row.itf);
    // Also fatal, since the next lines dereference the description. An interface that is declared
    // but not described stops the test here with its name.
    ASSERT_NE(described, nullptr) << Narrow(row.itf);
    EXPECT_EQ(*described->iid, expected) << Narrow(row.itf);
    EXPECT_EQ(*described->libId, LIBID_Fdt100) << Narrow(row.itf);
    // Compares addresses, not contents: the search by id and the search by name must end at the
    // same description object.
    EXPECT_EQ(FindInterfaceDescription(expected), described) << Narrow(row.itf);
  }
}

TEST(InterfaceIdTest, TheDialogHasAnIdOfItsOwnBesideTheContainer) {
  // Guards against one id being copied to the other interface. A frame implements both, so a
  // shared id would make one of the two faces unreachable through QueryInterface.
  EXPECT_NE(IID_IFdtDialog, IID_IFdtContainer);
  EXPECT_EQ(platform::GuidToBracedString(IID_IFdtContainer), L"{036D1487-387B-11D4-86E1-00E0987270B9}");
  EXPECT_EQ(std::wstring(FindInterfaceDescription(IID_IFdtContainer)->name), L"IFdtContainer");
}

TEST(InterfaceIdTest, NoTwoInterfacesShareAnId) {
  std::set<GUID> seen;
  for (const auto& itf : DescribedInterfaces()) {
    // A single null id would still be unique and pass the set check below, so it is ruled out
    // separately.
    EXPECT_NE(*itf.iid, GUID_NULL) << Narrow(itf.name);
    // insert reports false in second when the id is already in the set, so the message names the
    // later of the two interfaces that collide.
    EXPECT_TRUE(seen.insert(*itf.iid).second) << Narrow(itf.name);
  }
  // The project's own libraries are distinct from the FDT library and from each other.
  std::set<GUID> libraries{LIBID_Fdt100, LIBID_DTMPELLIUM_01Lib, LIBID_VANTRELLib, LIBID_VantrelObserveLib};
  // A set drops duplicates, so a size of four proves that all four library ids differ.
  EXPECT_EQ(libraries.size(), 4u);
}

TEST(InterfaceIdTest, SharedInterfacesBelongToTheirTypeLibraries) {
  const struct {
    IID iid;
    GUID libId;
  } rows[] = {
      {IID_IDTMBaseServices, LIBID_DTMPELLIUM_01Lib}, {IID_IChannelConfiguration, LIBID_DTMPELLIUM_01Lib},
      {IID_IUpdateUI, LIBID_DTMPELLIUM_01Lib},        {IID_IUserInteraction, LIBID_VANTRELLib},
      {IID_IParameterAccess, LIBID_VANTRELLib},       {IID_IMethodInteraction, LIBID_VANTRELLib},
      {IID_IObserveUIAccess, LIBID_VantrelObserveLib},
  };
  for (const auto& row : rows) {
    const auto* described = FindInterfaceDescription(row.iid);
    // Without a description there is no name to print, so the message shows the id. The temporary
    // string lives until the end of the statement, which keeps its c_str valid while it is
    // streamed.
    ASSERT_NE(described, nullptr) << Narrow(platform::GuidToBracedString(row.iid).c_str());
    EXPECT_EQ(*described->libId, row.libId) << Narrow(described->name);
  }
}

TEST(InterfaceIdTest, FixedIdentifiersOfTheTypeLibrary) {
  const struct {
    GUID id;
    const char* text;
  } rows[] = {
      {LIBID_Fdt100, "036D1471-387B-11D4-86E1-00E0987270B9"},
      {GUID_FdtUUIDString, "036D1472-387B-11D4-86E1-00E0987270B9"},
      {GUID_FdtXmlDocument, "036D1473-387B-11D4-86E1-00E0987270B9"},
      {GUID_FdtXPath, "036D1474-387B-11D4-86E1-00E0987270B9"},
      {GUID_FdtHartProtocol, "036D1498-387B-11D4-86E1-00E0987270B9"},
      {GUID_FdtProfibusDPV1Protocol, "036D1499-387B-11D4-86E1-00E0987270B9"},
      {GUID_FdtProfibusDPV0Protocol, "036D1497-387B-11D4-86E1-00E0987270B9"},
      {CATID_FdtDtm, "036D1490-387B-11D4-86E1-00E0987270B9"},
      {CATID_FdtDevice, "036D1491-387B-11D4-86E1-00E0987270B9"},
      {CATID_FdtModule, "036D1492-387B-11D4-86E1-00E0987270B9"},
      {CATID_FdtChannel, "036D1493-387B-11D4-86E1-00E0987270B9"},
      {CATID_FdtCommunication, "036D1494-387B-11D4-86E1-00E0987270B9"},
      {CATID_FdtPresentationActiveX, "036D1495-387B-11D4-86E1-00E0987270B9"},
      {CATID_FdtIncludedPresentation, "036D1496-387B-11D4-86E1-00E0987270B9"},
  };
  // These ids belong to no interface, so no description can be checked; the constant is compared
  // with its text alone.
  for (const auto& row : rows) {
    GUID expected;
    ASSERT_TRUE(platform::ParseGuid(std::string(row.text), &expected));
    EXPECT_EQ(row.id, expected) << row.text;
  }
  // The protocol id text is the upper-case unbraced form of the same GUID.
  EXPECT_EQ(std::wstring(FdtHartProtocolId), L"036D1498-387B-11D4-86E1-00E0987270B9");
  GUID parsed;
  // The comparison above fixes the spelling of the text, and this one its value, going through the
  // wide-character form of ParseGuid.
  ASSERT_TRUE(platform::ParseGuid(std::wstring(FdtHartProtocolId), &parsed));
  EXPECT_EQ(parsed, GUID_FdtHartProtocol);
  EXPECT_EQ(FdtTypeLibMinorVersion, 20100);
}

// One lookup. The first name is a member and the others are its parameters; ids holds the expected
// result for each name in the same order, also when hr is a failure.
struct NamesCase {
  const wchar_t* itf;
  std::vector<std::wstring> names;
  std::vector<DISPID> ids;
  HRESULT hr;
};

// A member yields its dispatch id and a parameter its zero-based position: ConnectRequest with
// protocolId and CALLBACK gives 2, 2, 0. An unknown parameter spoils only its own entry, as in 9,
// unknown, 1, while an unknown member leaves its parameters unknown as well.
TEST(InterfaceIdTest, GetIDsOfNamesFollowsTheDescription) {
  const NamesCase cases[] = {
      {L"IDtm", {L"Environment"}, {1}, S_OK},
      // Names match without regard to case.
      {L"IFdtContainer", {L"GetXMLSchemaPath"}, {4}, S_OK},
      // Dispatch ids after a gap are not the slot numbers.
      {L"IDtmEvents", {L"OnFunctionChanged"}, {8}, S_OK},
      {L"IDtmEvents", {L"onscanresponse"}, {16}, S_OK},
      {L"IFdtChannelSubTopology", {L"ValidateRemoveChild"}, {4}, S_OK},
      {L"IFdtBulkData", {L"GetInstanceRelatedPath"}, {0x60030001}, S_OK},
      {L"IFdtChannelCollection", {L"_NewEnum"}, {DISPID_NEWENUM}, S_OK},
      // Parameters get their positions.
      {L"IFdtCommunication", {L"ConnectRequest", L"protocolId", L"CALLBACK"}, {2, 2, 0}, S_OK},
      {L"IDtmParameter", {L"SetParameters", L"FdtXmlDocument"}, {2, 1}, S_OK},
      // The type library's spelling is the only one; an unknown parameter is reported alone.
      {L"IFdtChannelSubTopology2", {L"SetChildrenAddresses"}, {DISPID_UNKNOWN}, DISP_E_UNKNOWNNAME},
      {L"IDtm", {L"SetLanguage", L"language", L"result"}, {9, DISPID_UNKNOWN, 1}, DISP_E_UNKNOWNNAME},
      {L"IDtm", {L"PreparedToDelete", L"result"}, {DISPID_UNKNOWN, DISPID_UNKNOWN}, DISP_E_UNKNOWNNAME},
  };
  for (const NamesCase& c : cases) {
    const auto* itf = FindInterfaceDescription(c.itf);
    ASSERT_NE(itf, nullptr) << Narrow(c.itf);
    std::vector<LPOLESTR> names;
    // LPOLESTR is not const, hence the cast. The pointers borrow the strings held in cases, which
    // outlive the call.
    for (const std::wstring& name : c.names) names.push_back(const_cast<LPOLESTR>(name.c_str()));
    // 12345 is not an expected id in any case, so an entry that the lookup fails to write is
    // caught by the comparison below.
    std::vector<DISPID> ids(names.size(), 12345);
    EXPECT_EQ(platform::fdt::GetIDsOfNames(*itf, names.data(), static_cast<UINT>(names.size()), ids.data()), c.hr)
        << Narrow(c.names[0].c_str());
    // Checked after failures too, because a caller may read the entries that were resolved before
    // or after an unknown name.
    EXPECT_EQ(ids, c.ids) << Narrow(c.names[0].c_str());
  }
}

}  // namespace
