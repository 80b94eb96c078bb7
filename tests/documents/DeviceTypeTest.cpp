/*
 * Checks how CDeviceType reads, edits, compares and writes the fdt:DtmDeviceType element that it
 * holds inside an XML document. Tests feed it XML text through ReadFromXML, a constructor or
 * Attach, then look at the getters' results or run XPath over the node that GetNode returns. The
 * fixture gives each test a device type without an element and a log whose entries show which
 * failures are only reported. Short date picture and schema cache are shared beyond a single test,
 * so the fixture resets both. Most tests are tables of cases whose text goes into the failure
 * message.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "documents/DeviceType.h"
#include "dtmbase/DTMStatusImpl.h"
#include "foundation/XMLLoaderImpl.h"
#include "foundation/XMLUtilities.h"
#include "platform/com/OleDate.h"
#include "tests/foundation/XmlTestSupport.h"
#include "tests/support/CapturingLogger.h"

namespace {

// Both ids stand in upper case. The document below spells the first one in lower case and the
// second one in upper case, so looking up these two constants covers a differing and an identical
// spelling.
const wchar_t kHart[] = L"036D1498-387B-11D4-86E1-00E0987270B9";
const wchar_t kProfibus[] = L"036D1499-387B-11D4-86E1-00E0987270B9";

// A device type of every kind of child, declared (as the frame writes it) on the root of the
// document around it, with the white space of a file.
const wchar_t kDeviceTypeDocument[] =
    L"<?xml version='1.0'?>\n"
    L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\n"
    L"  <fdt:DtmDeviceType deviceTypeInformation='Positioner family' deviceTypeInformationPath='info\\mxt.txt'\n"
    L"      subDeviceType='V2' manufacturerId='96' deviceTypeId='207' dtmDevTypeID='MXT310'\n"
    L"      dtmDevTypeIDVersion='3'>\n"
    L"    <!-- the type's name, vendor and release -->\n"
    L"    <fdt:VersionInformation name='MXT310-V2 &lt;Rev1&gt;' vendor='Velcora' version='2.1.0' date='2024-03-15'/>\n"
    L"    <fdt:SupportedLanguages><fdt:LanguageId languageId='1033'/></fdt:SupportedLanguages>\n"
    L"    <fdt:BusCategories>\n"
    L"      <fdt:BusCategory busCategory='036d1498-387b-11d4-86e1-00e0987270b9' busCategoryName='HART'>\n"
    L"        <fdt:CommunicationTypeEntry communicationType='required'/>\n"
    L"      </fdt:BusCategory>\n"
    L"      <fdt:BusCategory busCategory='036D1499-387B-11D4-86E1-00E0987270B9' busCategoryName='Profibus'>\n"
    L"        <fdt:CommunicationTypeEntry communicationType='supported'/>\n"
    L"      </fdt:BusCategory>\n"
    L"      <fdt:BusCategory busCategory='AAAA0000-0000-0000-0000-000000000001' busCategoryName='Both'>\n"
    L"        <fdt:CommunicationTypeEntry communicationType='supported'/>\n"
    L"        <fdt:CommunicationTypeEntry communicationType='required'/>\n"
    L"      </fdt:BusCategory>\n"
    L"    </fdt:BusCategories>\n"
    L"    <fdt:DeviceIcon path='icons\\device.ico' deviceGraphicState='device'/>\n"
    L"    <fdt:DeviceIcon path='icons\\plain.ico'/>\n"
    L"    <fdt:DtmDocuments>\n"
    L"      <fdt:DtmDocument label='Help' documentClassification='help'><fdt:DocumentFile file='help.chm'/></fdt:DtmDocument>\n"
    L"      <fdt:DtmDocument label='Manual' documentClassification='technicalDocumentation'>\n"
    L"        <fdt:DocumentUrl url='http://example.invalid/manual'/></fdt:DtmDocument>\n"
    L"      <fdt:DtmDocument label='Order' documentClassification='orderingInformation'>\n"
    L"        <fdt:DocumentExe file='order.exe' parameters='/q'/></fdt:DtmDocument>\n"
    L"      <fdt:DtmDocument label='Notes' documentClassification='miscellaneous'/>\n"
    L"    </fdt:DtmDocuments>\n"
    L"    <fdt:DeviceBitmap path='bitmaps\\device.bmp' deviceGraphicState='device'/>\n"
    L"    <fdt:DeviceBitmap path='bitmaps\\diagnosis.bmp' deviceGraphicState='diagnosis'/>\n"
    L"    <fdt:ClassificationIds/>\n"
    L"    <fdt:DataSetFormats>\n"
    L"      <fdt:Current dataSetID='DS-3' description='current'/>\n"
    L"      <fdt:Supported dataSetID='DS-2' levelOfSupport='full' description='older'/>\n"
    L"    </fdt:DataSetFormats>\n"
    L"  </fdt:DtmDeviceType>\n"
    L"</FDT>\n";

// Here the element is itself the root and has neither attributes nor children. The building tests
// start from it, so whatever they find afterwards was written by the call under test.
const wchar_t kEmptyDeviceType[] = L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml'/>";

// The status of a DTM whose frame speaks the FDT version.
std::unique_ptr<CDTMStatusImpl> StatusOfFrame(LONG fdtVersion) {
  // Ownership goes to the caller, while device types are handed just the raw pointer. A test
  // therefore keeps this object in a variable declared before the device type, so that it is
  // destroyed later.
  auto status = std::make_unique<CDTMStatusImpl>();
  status->SetFdtVersion(fdtVersion);
  return status;
}

// The attributes are pasted right behind the quote of the namespace declaration, so the text must
// begin with a space: L" deviceTypeId='1'" gives xmlns:fdt='...' deviceTypeId='1'. Nothing is
// escaped, and the children go in as ready-made markup.
std::wstring DeviceTypeWith(const std::wstring& attributes, const std::wstring& children = L"") {
  return L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml'" + attributes + L">" + children +
         L"</fdt:DtmDeviceType>";
}

// The node names of the element's child elements, in order.
std::vector<std::wstring> ChildNames(IXMLDOMNode* element) {
  // Comments and text nodes are passed over, so an expected list speaks about the order of
  // elements alone. An element without child elements gives an empty list.
  std::vector<std::wstring> names;
  for (IXMLDOMNodePtr child = element->GetfirstChild(); child; child = child->GetnextSibling())
    if (child->GetnodeType() == NODE_ELEMENT) names.push_back(child->GetnodeName().wstr());
  return names;
}

// The values of an attribute on every node that the XPath selects from the element.
std::vector<std::wstring> Values(IXMLDOMNode* element, const wchar_t* xpath) {
  // A missing attribute adds no entry, while an empty one adds an empty string, so {} and {L""}
  // tell the two apart. The XPath positions used in these tests count from zero: BusCategory[0] is
  // the first category.
  std::vector<std::wstring> values;
  IXMLDOMNodeListPtr nodes = element->selectNodes(xpath);
  for (LONG i = 0; i < nodes->Getlength(); ++i) values.push_back(nodes->Getitem(i)->Gettext().wstr());
  return values;
}

// Each test gets a fresh instance of this fixture, so neither the device type nor the log carries
// over. What does outlive a test is the state behind platform::SetShortDateFormat and
// GetXMLLoader, and the two overrides take care of that.
class DeviceTypeTest : public ComThreadTest {
 protected:
  // The base is set up first and torn down last, so the fixture's own steps run within its set-up
  // state. The date picture is set on both sides because a picture such as dd.MM.yyyy from one
  // test would change the formatted dates that the next one expects.
  void SetUp() override {
    ComThreadTest::SetUp();
    platform::SetShortDateFormat(L"");
  }
  void TearDown() override {
    platform::SetShortDateFormat(L"");
    // Schemas loaded by LoadFrameSchemas would otherwise stay in the shared loader and take part
    // in the loads of later tests. The call is made for tests that loaded none as well.
    GetXMLLoader()->ReleaseSchemaCache();
    ComThreadTest::TearDown();
  }
  // The frame's schemas in the process-wide loader, so that the device type's validating loads
  // check against them (released in TearDown).
  void LoadFrameSchemas() {
    std::filesystem::path schemas = std::filesystem::path(PROJECT_SOURCE_ROOT) / "data" / "FDTSchemas" / "1.2.1";
    // A failed ASSERT leaves this helper but not the test that called it; the test is marked as
    // failed and still runs on without the schemas.
    ASSERT_TRUE(GetXMLLoader()->LoadSchemasFromFolder(schemas.wstring().c_str(), true));
  }
  // Whether the XML validates against the frame's FDT 1.2.1 schemas.
  bool IsValidForFrame(const _bstr_t& xml) {
    // A loader of its own keeps the schemas out of the shared one, so a validity check doesn't
    // change how the device type under test loads its XML.
    CXMLLoaderImpl loader;
    std::filesystem::path schemas = std::filesystem::path(PROJECT_SOURCE_ROOT) / "data" / "FDTSchemas" / "1.2.1";
    // EXPECT rather than ASSERT, since ASSERT returns without a value and so can't be used in a
    // function that returns bool.
    EXPECT_TRUE(loader.LoadSchemasFromFolder(schemas.wstring().c_str(), true));
    return loader.IsValid(L"device type", xml, true);
  }

  // Declared ahead of the device type, the log is constructed before it and destroyed after it, so
  // it exists during the whole life of the object it listens to.
  CapturingLogger log;
  CDeviceType deviceType;
};

// Turns a standard exception into its text so that a table can hold the expected failure next to
// the expected value. An empty result means that the body ran to its end. Exceptions of other
// families pass through and fail the test.
template <class Body>
std::string StandardFailure(Body&& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

// The counterpart for COM errors: it returns the HRESULT that the _com_error carries, or S_OK when
// nothing was thrown. An error object that itself carries S_OK would look like success.
template <class Body>
HRESULT ComFailure(Body&& body) {
  try {
    body();
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST_F(DeviceTypeTest, ReadsTheDocumentAttributeByAttribute) {
  // The values come back decoded and otherwise as written: &lt;Rev1&gt; in the document is read as
  // <Rev1>. A date is handed out as the stored 2024-03-15 or, on request, in the short form
  // 03/15/2024.
  deviceType.ReadFromXML(kDeviceTypeDocument);
  EXPECT_FALSE(deviceType.IsModified());
  // Each getter is wrapped in a function so that it runs inside the loop, where a mismatch is
  // reported together with its name. The document has two icons, hence the oem state finds nothing
  // and does not fall back to the one without a state.
  struct Read {
    const char* what;
    std::function<_bstr_t()> read;
    const wchar_t* expected;
  } reads[] = {
      {"name", [&] { return deviceType.GetVerInfo_Name(); }, L"MXT310-V2 <Rev1>"},
      {"vendor", [&] { return deviceType.GetVerInfo_Vendor(); }, L"Velcora"},
      {"version", [&] { return deviceType.GetVerInfo_Version(); }, L"2.1.0"},
      {"date", [&] { return deviceType.GetVerInfo_Date(false); }, L"2024-03-15"},
      {"short date", [&] { return deviceType.GetVerInfo_Date(true); }, L"03/15/2024"},
      {"information", [&] { return deviceType.GetDeviceTypeInformation(); }, L"Positioner family"},
      {"information path", [&] { return deviceType.GetDeviceTypeInformationPath(); }, L"info\\mxt.txt"},
      {"sub-device type", [&] { return deviceType.GetSubDeviceType(); }, L"V2"},
      {"DTM device type id", [&] { return deviceType.GetDtmDevTypeID(); }, L"MXT310"},
      {"current data set", [&] { return deviceType.GetCurrentDataSetFormat(); }, L"DS-3"},
      {"device icon", [&] { return deviceType.GetDeviceIcon(FdtDeviceGraphicState_device); }, L"icons\\device.ico"},
      {"stateless icon", [&] { return deviceType.GetDeviceIcon(FdtDeviceGraphicState_none); }, L"icons\\plain.ico"},
      {"no oem icon", [&] { return deviceType.GetDeviceIcon(FdtDeviceGraphicState_oem); }, L""},
      {"diagnosis bitmap", [&] { return deviceType.GetDeviceBitmap(FdtDeviceGraphicState_diagnosis); },
       L"bitmaps\\diagnosis.bmp"},
      {"no oem bitmap", [&] { return deviceType.GetDeviceBitmap(FdtDeviceGraphicState_oem); }, L""},
  };
  for (const Read& r : reads) EXPECT_EQ(r.read().wstr(), r.expected) << r.what;
  EXPECT_EQ(deviceType.GetManufacturerId(), 96u);
  EXPECT_EQ(deviceType.GetDeviceTypeId(), 207u);
  EXPECT_EQ(deviceType.GetDtmDevTypeIDVersion(), 3u);
  EXPECT_FALSE(deviceType.IsModified()) << "reading changes nothing";
  EXPECT_TRUE(log.Entries().empty());
}

// The text must consist of decimal digits and fit 32 bits: 4294967295 is read, one more is out of
// range. A sign, a hexadecimal prefix or trailing letters are a format failure. A missing
// attribute fails just like an empty one instead of reading as 0.
TEST_F(DeviceTypeTest, NumbersAreStrictUnsignedDecimals) {
  struct Case {
    const wchar_t* attribute;  // the manufacturerId attribute as written, or none
    ULONG value;
    const char* failure;
  } cases[] = {
      {L" manufacturerId='4294967295'", 4294967295u, ""},
      {L" manufacturerId='0'", 0, ""},
      {L"", 0, "Input is empty"},
      {L" manufacturerId=''", 0, "Input is empty"},
      {L" manufacturerId='-1'", 0, "Input format is not valid"},
      {L" manufacturerId='12x'", 0, "Input format is not valid"},
      {L" manufacturerId='0x1A'", 0, "Input format is not valid"},
      {L" manufacturerId='4294967296'", 0, "Value is out of range"},
  };
  for (const Case& c : cases) {
    // Loading accepts all of these texts. The number is parsed when the getter is called, so a
    // malformed id surfaces there and not in ReadFromXML.
    deviceType.ReadFromXML(DeviceTypeWith(c.attribute).c_str());
    // Set anew in every round. When the getter throws, the assignment inside the body never
    // happens and the 0 expected by the failing cases remains; without the reset a value could be
    // left from the round before.
    ULONG value = 0;
    EXPECT_EQ(StandardFailure([&] { value = deviceType.GetManufacturerId(); }), c.failure) << std::wstring(c.attribute);
    EXPECT_EQ(value, c.value) << std::wstring(c.attribute);
  }
}

// Version, vendor and date are optional and read as empty text when their element is missing; even
// the formatted date stays empty instead of failing to parse. The name is mandatory: its getter
// throws, and the error names the path that found nothing.
TEST_F(DeviceTypeTest, MissingVersionInformation) {
  deviceType.ReadFromXML(DeviceTypeWith(L" deviceTypeId='1'").c_str());
  EXPECT_EQ(deviceType.GetVerInfo_Version().wstr(), L"");
  EXPECT_EQ(deviceType.GetVerInfo_Vendor().wstr(), L"");
  EXPECT_EQ(deviceType.GetVerInfo_Date(true).wstr(), L"");
  CBaseException error = CaughtBaseException([&] { deviceType.GetVerInfo_Name(); });
  ASSERT_TRUE(error.IsSet());
  EXPECT_EQ(error.GetErrorCode(), DTM_E_INVALID_XPATH);
  EXPECT_EQ(error.GetAdditionalInfo().wstr(), L"fdt:VersionInformation/@name");
}

// The picture is looked up on each formatting call and not when the document is read: one loaded
// element gives 05.03.2024 and then, after the picture changes, 2024/3/5. A doubled letter pads to
// two digits, a single one does not.
TEST_F(DeviceTypeTest, FormattedDateFollowsTheShortDatePicture) {
  deviceType.ReadFromXML(DeviceTypeWith(L"", L"<fdt:VersionInformation name='n' date='2024-03-05'/>").c_str());
  platform::SetShortDateFormat(L"dd.MM.yyyy");
  EXPECT_EQ(deviceType.GetVerInfo_Date(true).wstr(), L"05.03.2024");
  platform::SetShortDateFormat(L"yyyy/M/d");
  EXPECT_EQ(deviceType.GetVerInfo_Date(true).wstr(), L"2024/3/5");

  // The plain getter returns the stored text without looking at it, so it works for any content.
  // Only the formatted one has to turn the text into a date, and it raises a COM type mismatch
  // when that fails.
  deviceType.ReadFromXML(DeviceTypeWith(L"", L"<fdt:VersionInformation name='n' date='not a date'/>").c_str());
  EXPECT_EQ(deviceType.GetVerInfo_Date(false).wstr(), L"not a date");
  EXPECT_EQ(ComFailure([&] { deviceType.GetVerInfo_Date(true); }), DISP_E_TYPEMISMATCH);
}

// A lone icon whose state is missing or empty stands for all states. In the other cases the state
// must match: with a device icon and a stateless one, states 0 to 3 give device.ico, nothing,
// nothing and plain.ico. A lone icon that names a state serves that state alone, and among several
// of one state the first in the document is taken.
TEST_F(DeviceTypeTest, IconsOfOneOrSeveralStates) {
  struct Case {
    const char* what;
    const wchar_t* icons;
    const wchar_t* paths[4];  // for the states 0, 1, 2 and 3 (none)
  } cases[] = {
      {"one icon without state serves every state", L"<fdt:DeviceIcon path='one.ico'/>",
       {L"one.ico", L"one.ico", L"one.ico", L"one.ico"}},
      {"one icon with an empty state", L"<fdt:DeviceIcon path='one.ico' deviceGraphicState=''/>",
       {L"one.ico", L"one.ico", L"one.ico", L"one.ico"}},
      {"one icon of a state", L"<fdt:DeviceIcon path='diag.ico' deviceGraphicState='diagnosis'/>",
       {L"", L"diag.ico", L"", L""}},
      {"a state icon and a stateless one",
       L"<fdt:DeviceIcon path='device.ico' deviceGraphicState='device'/><fdt:DeviceIcon path='plain.ico'/>",
       {L"device.ico", L"", L"", L"plain.ico"}},
      {"the first of a state wins",
       L"<fdt:DeviceIcon path='first.ico' deviceGraphicState='oem'/>"
       L"<fdt:DeviceIcon path='second.ico' deviceGraphicState='oem'/>",
       {L"", L"", L"first.ico", L""}},
      {"no icon", L"", {L"", L"", L"", L""}},
  };
  for (const Case& c : cases) {
    deviceType.ReadFromXML(DeviceTypeWith(L"", c.icons).c_str());
    for (LONG state = 0; state < 4; ++state)
      EXPECT_EQ(deviceType.GetDeviceIcon(static_cast<FdtDeviceGraphicState>(state)).wstr(), c.paths[state])
          << c.what << ", state " << state;
  }
  // For bitmaps the lone stateless entry is not shared out: asking for the device state gives
  // nothing, and the path comes back just for the none state. Code common to icons and bitmaps has
  // to keep this difference.
  deviceType.ReadFromXML(DeviceTypeWith(L"", L"<fdt:DeviceBitmap path='plain.bmp'/>").c_str());
  EXPECT_EQ(deviceType.GetDeviceBitmap(FdtDeviceGraphicState_device).wstr(), L"") << "no single-bitmap rule";
  EXPECT_EQ(deviceType.GetDeviceBitmap(FdtDeviceGraphicState_none).wstr(), L"plain.bmp");
}

// A language id other than 0 narrows the choice: in the second document 1031 picks Hilfe, while a
// manual marked 1033 is not offered to a caller asking for 1031. In the first document no entry
// carries a language, and the help document is still found for 1031. Id 0 ignores languages and
// takes the first entry of the classification.
TEST_F(DeviceTypeTest, DocumentsByClassificationAndLanguage) {
  const std::wstring withoutLanguages = DeviceTypeWith(
      L"", L"<fdt:DtmDocuments>"
           L"<fdt:DtmDocument label='Help' documentClassification='help'><fdt:DocumentFile file='help.chm'/></fdt:DtmDocument>"
           L"<fdt:DtmDocument label='Later' documentClassification='help'><fdt:DocumentFile file='later.chm'/></fdt:DtmDocument>"
           L"<fdt:DtmDocument label='Manual' documentClassification='technicalDocumentation'>"
           L"<fdt:DocumentUrl url='http://example.invalid/m'/></fdt:DtmDocument>"
           L"<fdt:DtmDocument label='Order' documentClassification='orderingInformation'>"
           L"<fdt:DocumentExe file='order.exe' parameters='/q'/></fdt:DtmDocument>"
           L"<fdt:DtmDocument label='Notes' documentClassification='miscellaneous'/>"
           L"</fdt:DtmDocuments>");
  const std::wstring withLanguages = DeviceTypeWith(
      L"", L"<fdt:DtmDocuments>"
           L"<fdt:DtmDocument label='Hilfe' documentClassification='help' documentLanguageId='1031'>"
           L"<fdt:DocumentFile file='hilfe.chm'/></fdt:DtmDocument>"
           L"<fdt:DtmDocument label='Help' documentClassification='help'><fdt:DocumentFile file='help.chm'/></fdt:DtmDocument>"
           L"<fdt:DtmDocument label='Manual' documentClassification='technicalDocumentation' documentLanguageId='1033'>"
           L"<fdt:DocumentUrl url='http://example.invalid/m'/></fdt:DtmDocument>"
           L"</fdt:DtmDocuments>");
  // The last four columns describe the output parameters, which the loop presets to -1 and
  // (unset). Finding a preset value afterwards means that the call left that output alone, so the
  // table also pins down which outputs are written: parameters, for one, only for an executable.
  struct Case {
    const char* what;
    const std::wstring* xml;
    FdtDocumentClassification classification;
    ULONG languageId;
    // False does not mean that all outputs are untouched. For the Notes document, which has no
    // target child, the label is already filled in when the call returns false, so callers have to
    // go by the result and not by the label.
    bool found;
    DtmDocumentKind kind;
    const wchar_t* label;
    const wchar_t* target;
    const wchar_t* parameters;
  } cases[] = {
      {"the first help document; no language to match", &withoutLanguages, FdtDocumentClassification_help, 1031, true,
       DtmDocumentKind_file, L"Help", L"help.chm", L"(unset)"},
      {"an url", &withoutLanguages, FdtDocumentClassification_technicalDocumentation, 0, true, DtmDocumentKind_url,
       L"Manual", L"http://example.invalid/m", L"(unset)"},
      {"an executable", &withoutLanguages, FdtDocumentClassification_orderingInformation, 0, true,
       DtmDocumentKind_executable, L"Order", L"order.exe", L"/q"},
      {"no target: false, the label read", &withoutLanguages, FdtDocumentClassification_miscellaneous, 0, false,
       static_cast<DtmDocumentKind>(-1), L"Notes", L"(unset)", L"(unset)"},
      {"the language is matched", &withLanguages, FdtDocumentClassification_help, 1031, true, DtmDocumentKind_file,
       L"Hilfe", L"hilfe.chm", L"(unset)"},
      {"no fall-back to another language", &withLanguages, FdtDocumentClassification_technicalDocumentation, 1031,
       false, static_cast<DtmDocumentKind>(-1), L"(unset)", L"(unset)", L"(unset)"},
      {"language 0 takes the first of the classification", &withLanguages, FdtDocumentClassification_help, 0, true,
       DtmDocumentKind_file, L"Hilfe", L"hilfe.chm", L"(unset)"},
      {"a classification outside the list matches nothing", &withoutLanguages,
       static_cast<FdtDocumentClassification>(9), 0, false, static_cast<DtmDocumentKind>(-1), L"(unset)", L"(unset)",
       L"(unset)"},
  };
  for (const Case& c : cases) {
    deviceType.ReadFromXML(c.xml->c_str());
    DtmDocumentKind kind = static_cast<DtmDocumentKind>(-1);
    _bstr_t label = L"(unset)", target = L"(unset)", parameters = L"(unset)";
    EXPECT_EQ(deviceType.GetDtmDocument(c.classification, c.languageId, kind, label, target, parameters), c.found)
        << c.what;
    EXPECT_EQ(kind, c.kind) << c.what;
    EXPECT_EQ(label.wstr(), c.label) << c.what;
    EXPECT_EQ(target.wstr(), c.target) << c.what;
    EXPECT_EQ(parameters.wstr(), c.parameters) << c.what;
  }
  EXPECT_TRUE(log.Entries().empty());
}

// A category is listed once for each kind of entry it holds, so the one with both entries turns up
// in both results: supported gives Profibus and Both, required gives HART and Both. Each result is
// a complete document with its own root, not a fragment.
TEST_F(DeviceTypeTest, SupportedAndRequiredProtocols) {
  LoadFrameSchemas();
  deviceType.ReadFromXML(kDeviceTypeDocument);
  const std::wstring head =
      L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMProtocolsSchema.xml' "
      L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories>";

  std::wstring supported = deviceType.ExtractSupportedProtocols().wstr();
  // Searching backwards from position 0 can match at the start alone, so this tests that the text
  // begins with the expected head, its XML declaration and both namespaces included.
  EXPECT_EQ(supported.rfind(head, 0), 0u) << supported;
  EXPECT_TRUE(supported.ends_with(L"</fdt:BusCategories></FDT>")) << supported;
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(supported.c_str(), true, GetFdtCommonNamespaceManager());
  EXPECT_EQ(Values(document, L"//fdt:BusCategory/@busCategoryName"), (std::vector<std::wstring>{L"Profibus", L"Both"}));

  std::wstring required = deviceType.ExtractRequiredProtocols().wstr();
  EXPECT_EQ(required.rfind(head, 0), 0u) << required;
  document = GetXMLLoader()->LoadFromString(required.c_str(), true, GetFdtCommonNamespaceManager());
  EXPECT_EQ(Values(document, L"//fdt:BusCategory/@busCategoryName"), (std::vector<std::wstring>{L"HART", L"Both"}));
  EXPECT_FALSE(deviceType.IsModified());
}

// Extracting the required protocols also writes to the held document. Category B has no entry, so
// it is treated as required and gets a CommunicationTypeEntry saying so, while A already had one.
// Later extractions and the written XML then show B as marked.
TEST_F(DeviceTypeTest, CategoriesWithoutEntryAreRequiredFromThenOn) {
  LoadFrameSchemas();
  deviceType.ReadFromXML(DeviceTypeWith(
                             L"", L"<fdt:BusCategories>"
                                  L"<fdt:BusCategory busCategory='B' busCategoryName='unmarked'><!--note--></fdt:BusCategory>"
                                  L"<fdt:BusCategory busCategory='A' busCategoryName='required'>"
                                  L"<fdt:CommunicationTypeEntry communicationType='required'/></fdt:BusCategory>"
                                  L"</fdt:BusCategories>")
                             .c_str());
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(deviceType.ExtractRequiredProtocols(), true,
                                                                GetFdtCommonNamespaceManager());
  EXPECT_EQ(Values(document, L"//fdt:BusCategory/@busCategoryName"),
            (std::vector<std::wstring>{L"required", L"unmarked"}))
      << "the marked ones first";
  EXPECT_EQ(Values(document, L"//fdt:BusCategory[@busCategory='B']/fdt:CommunicationTypeEntry/@communicationType"),
            (std::vector<std::wstring>{L"required"}));
  // The modified flag stays clear although the held document has just gained an entry, so the flag
  // can't be used to find out whether an extraction added something.
  EXPECT_FALSE(deviceType.IsModified());

  // The held document carries the entry now, after the comment, and reads back with it.
  CDeviceType reread;
  reread.ReadFromXML(deviceType.WriteToXML());
  IXMLDOMNodePtr unmarked = reread.GetNode()->selectSingleNode(L"fdt:BusCategories/fdt:BusCategory[@busCategory='B']");
  ASSERT_TRUE(unmarked);
  EXPECT_EQ(unmarked->GetfirstChild()->GetnodeType(), NODE_COMMENT);
  EXPECT_EQ(ChildNames(unmarked), (std::vector<std::wstring>{L"fdt:CommunicationTypeEntry"}));
  EXPECT_EQ(reread.ExtractRequiredProtocols(), deviceType.ExtractRequiredProtocols()) << "nothing more is added";
}

// A missing list, an empty list and a list with entries of just the other kind all end the same
// way: an exception with DTM_E_NO_PROTOCOLS, not an empty document. Callers have to expect it from
// a device type that is otherwise in order.
TEST_F(DeviceTypeTest, NoProtocolsOfTheKind) {
  struct Case {
    const wchar_t* categories;
    bool supported;
    bool required;
  } cases[] = {
      {L"", false, false},
      {L"<fdt:BusCategories/>", false, false},
      {L"<fdt:BusCategories><fdt:BusCategory busCategory='A'><fdt:CommunicationTypeEntry communicationType='required'/>"
       L"</fdt:BusCategory></fdt:BusCategories>",
       false, true},
      {L"<fdt:BusCategories><fdt:BusCategory busCategory='A'><fdt:CommunicationTypeEntry communicationType='supported'/>"
       L"</fdt:BusCategory></fdt:BusCategories>",
       true, false},
  };
  for (const Case& c : cases) {
    for (bool required : {false, true}) {
      // Read again for each of the two extractions, because extracting the required protocols can
      // add entries to the held document and so influence a second call.
      deviceType.ReadFromXML(DeviceTypeWith(L"", c.categories).c_str());
      CBaseException error = CaughtBaseException([&] {
        required ? deviceType.ExtractRequiredProtocols() : deviceType.ExtractSupportedProtocols();
      });
      // An error is expected exactly when the table says that the category list has no protocol of
      // the requested kind, which is why the column is negated.
      EXPECT_EQ(error.IsSet(), !(required ? c.required : c.supported)) << std::wstring(c.categories) << required;
      if (error.IsSet()) {
        EXPECT_EQ(error.GetErrorCode(), DTM_E_NO_PROTOCOLS);
      }
    }
  }
}

// The ids are compared over their full length without regard to case, and as text. An id that
// lacks just its last digit is not found, so a matching beginning is not enough, and an empty id
// matches nothing.
TEST_F(DeviceTypeTest, HasProtocolIgnoresCase) {
  deviceType.ReadFromXML(kDeviceTypeDocument);
  struct Case {
    const wchar_t* id;
    bool has;
  } cases[] = {
      {kHart, true},  // written in lower case in the document
      {L"036d1498-387b-11d4-86e1-00e0987270b9", true},
      {kProfibus, true},
      {L"036d1499-387B-11d4-86E1-00e0987270b9", true},
      {L"036D1497-387B-11D4-86E1-00E0987270B9", false},
      {L"036D1498-387B-11D4-86E1-00E0987270B", false},
      {L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(deviceType.HasProtocol(c.id), c.has) << std::wstring(c.id);
}

// ---------------------------------------------------------------------------------------------
// Life cycle, persistence and identity

TEST_F(DeviceTypeTest, WithoutElementEveryOperationIsRefused) {
  // A default-constructed device type already counts as modified although it holds no document.
  // These two queries can be called in that state; the operations in the table below need an
  // element.
  EXPECT_TRUE(deviceType.IsModified());
  EXPECT_FALSE(deviceType.GetDocument());
  DtmDocumentKind kind;
  _bstr_t text;
  // An operation added to the class that needs the element belongs in this list, as the loop holds
  // each entry to the same error code, to a location within the class and to an unused log.
  const std::function<void()> operations[] = {
      [&] { deviceType.WriteToXML(); },
      [&] { deviceType.GetNode(); },
      [&] { deviceType.GetVerInfo_Date(false); },
      [&] { deviceType.GetVerInfo_Version(); },
      [&] { deviceType.GetVerInfo_Name(); },
      [&] { deviceType.GetVerInfo_Vendor(); },
      [&] { deviceType.GetDeviceTypeInformation(); },
      [&] { deviceType.GetSubDeviceType(); },
      [&] { deviceType.SetSubDeviceType(L"x"); },
      [&] { deviceType.GetManufacturerId(); },
      [&] { deviceType.GetDeviceTypeId(); },
      [&] { deviceType.SetDeviceTypeId(1); },
      [&] { deviceType.ExtractSupportedProtocols(); },
      [&] { deviceType.ExtractRequiredProtocols(); },
      [&] { deviceType.GetDeviceTypeInformationPath(); },
      [&] { deviceType.GetDtmDevTypeID(); },
      [&] { deviceType.GetDtmDevTypeIDVersion(); },
      [&] { deviceType.GetDeviceIcon(FdtDeviceGraphicState_device); },
      [&] { deviceType.GetDeviceBitmap(FdtDeviceGraphicState_device); },
      [&] { deviceType.GetDtmDocument(FdtDocumentClassification_help, 0, kind, text, text, text); },
      [&] { deviceType.GetCurrentDataSetFormat(); },
      [&] { deviceType.SetDeviceTypeInformationFromFile(L"missing.txt"); },
      [&] { deviceType.SetDeviceTypeInformationFromString(L"x"); },
      [&] { deviceType.SetDtmDevTypeID(L"x"); },
      [&] { deviceType.SetDtmDevTypeIDVersion(1); },
      [&] { deviceType.SetVersionInfo(L"n", L"v", L"1", L"2024-01-01"); },
      [&] { deviceType.AddDeviceIcon(FdtDeviceGraphicState_device, L"p"); },
      [&] { deviceType.AddDeviceBitmap(FdtDeviceGraphicState_device, L"p"); },
      [&] { deviceType.AddDtmDocument(FdtDocumentClassification_help, 0, DtmDocumentKind_file, L"l", L"t", L""); },
      [&] { deviceType.AddBusCategory(kHart, L"HART", 1); },
      [&] { deviceType.AddCurrentDataSetFormat(L"DS", L""); },
      [&] { deviceType.AddSupportedDataSetFormat(L"DS", FdtLevelOfSupport_full, L""); },
      [&] { deviceType.HasProtocol(kHart); },
  };
  int index = 0;
  // The element is checked before an operation does its own work. The entry with missing.txt shows
  // it: had the file been opened first, the attempt would have left an entry in the log.
  for (const auto& operation : operations) {
    CBaseException error = CaughtBaseException(operation);
    EXPECT_TRUE(error.IsSet()) << "operation " << index;
    EXPECT_EQ(error.GetErrorCode(), DTM_E_NOT_INITIALIZED) << "operation " << index;
    EXPECT_NE(error.GetLocation().wstr().find(L"CDeviceType::"), std::wstring::npos) << "operation " << index;
    ++index;
  }
  EXPECT_TRUE(log.Entries().empty()) << "the element check is passed on, not logged";

  // Comparison reports a missing element differently: a COM error with E_POINTER instead of
  // DTM_E_NOT_INITIALIZED, no matter which of the two sides lacks it.
  CDeviceType other(kDeviceTypeDocument, nullptr);
  EXPECT_EQ(ComFailure([&] { deviceType.IsEqual(other); }), E_POINTER);
  EXPECT_EQ(ComFailure([&] { other.IsEqual(deviceType); }), E_POINTER);
}

// The search goes through the whole document in document order, so the nested element with id 1 is
// taken before its later sibling with id 2. A failed read is all or nothing: document, values and
// flag stay as they were.
TEST_F(DeviceTypeTest, ReadTakesTheFirstElementAnywhereAndKeepsItsOwnOnFailure) {
  CDeviceType constructed(kDeviceTypeDocument, nullptr);
  EXPECT_TRUE(constructed.IsModified()) << "a constructed device type counts as modified";
  EXPECT_EQ(constructed.GetVerInfo_Name().wstr(), L"MXT310-V2 <Rev1>");

  deviceType.ReadFromXML(
      L"<a xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><b><fdt:DtmDeviceType deviceTypeId='1'/></b>"
      L"<fdt:DtmDeviceType deviceTypeId='2'/></a>");
  EXPECT_EQ(deviceType.GetDeviceTypeId(), 1u);
  IXMLDOMDocument2Ptr held = deviceType.GetDocument();
  // The edit gives the kept state marks of its own. If a failed read reloaded or reset anything,
  // the id would no longer be 5 or the flag no longer set.
  deviceType.SetDeviceTypeId(5);
  ASSERT_TRUE(deviceType.IsModified());

  // The first three texts parse but hold no fitting element: another name, the right prefix bound
  // to another namespace, and the right name without a namespace. So the namespace decides, not
  // the prefix. The last two already fail in the loader.
  struct Case {
    const wchar_t* xml;
    const wchar_t* innerLocation;  // the location that the failure passed first
  } cases[] = {
      {L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:Other/></FDT>", L"CDeviceType::ReadFromXML"},
      {L"<fdt:DtmDeviceType xmlns:fdt='x-schema:OtherSchema.xml'/>", L"CDeviceType::ReadFromXML"},
      {L"<DtmDeviceType/>", L"CDeviceType::ReadFromXML"},
      {L"<FDT><fdt:DtmDeviceType", L"CXMLLoaderImpl::LoadFromString"},
      {L"", L"CXMLLoaderImpl::LoadFromString"},
  };
  for (const Case& c : cases) {
    CBaseException error = CaughtBaseException([&] { deviceType.ReadFromXML(c.xml); });
    ASSERT_TRUE(error.IsSet()) << std::wstring(c.xml);
    EXPECT_EQ(error.GetErrorCode(), DTM_E_INVALID_XML) << std::wstring(c.xml);
    std::wstring chain = error.GetLocation().wstr();
    EXPECT_EQ(chain.rfind(L"CDeviceType::ReadFromXML", 0), 0u) << chain;
    // The search starts at 1 to skip the outermost location, which was just checked at position 0.
    // In the first three cases ReadFromXML must therefore appear a second time, once where it
    // threw and once where it passed the error on.
    EXPECT_NE(chain.find(c.innerLocation, 1), std::wstring::npos) << chain;
    // Where the element was not found, the error carries the complete input text as additional
    // information. For texts that the loader rejects, nothing is asserted about it.
    if (std::wstring(c.innerLocation) == L"CDeviceType::ReadFromXML") {
      EXPECT_EQ(error.GetAdditionalInfo().wstr(), c.xml);
    }
    EXPECT_EQ(deviceType.GetDocument(), held) << std::wstring(c.xml);
    EXPECT_EQ(deviceType.GetDeviceTypeId(), 5u) << std::wstring(c.xml);
    EXPECT_TRUE(deviceType.IsModified()) << std::wstring(c.xml);
  }
}

// The data set keeps the element's XML and reads it back: the text declares the fdt prefix,
// which stands on the root of the source document, and is the same device type again.
TEST_F(DeviceTypeTest, WrittenXmlReadsBackOnItsOwn) {
  // In this source the fdt prefix is declared on the outer FDT root. Written on its own, the
  // element has to bring that declaration along, or the stored text could not be parsed with its
  // prefix later.
  deviceType.ReadFromXML(kDeviceTypeDocument);
  std::wstring xml = deviceType.WriteToXML().wstr();
  EXPECT_EQ(xml.rfind(L"<fdt:DtmDeviceType", 0), 0u) << "the element alone: " << xml;
  EXPECT_NE(xml.find(L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\""), std::wstring::npos) << xml;
  EXPECT_EQ(xml.find(L"DTMParameterSchema"), std::wstring::npos) << "the ancestor's default namespace is not used";

  CDeviceType stored;
  stored.ReadFromXML(xml.c_str());
  // Asked in both directions, so that something lost on writing would show up whichever side the
  // comparison starts from.
  EXPECT_TRUE(stored.IsEqual(deviceType));
  EXPECT_TRUE(deviceType.IsEqual(stored));
  EXPECT_EQ(stored.GetVerInfo_Name().wstr(), L"MXT310-V2 <Rev1>");
  EXPECT_TRUE(IsValidForFrame(xml.c_str()));
}

// What counts is the set of elements with their attribute values. Sibling and attribute order, the
// place of the namespace declaration, comments and text have no influence, and neither does the
// childless, attributeless SupportedLanguages that only the second text contains. Repetition does
// count: the same icon twice is not equal to one.
TEST_F(DeviceTypeTest, EqualityIgnoresOrderButNotValues) {
  const std::wstring first =
      L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:DtmDeviceType manufacturerId='96' deviceTypeId='207'>"
      L"<fdt:VersionInformation name='MXT310-V2 &lt;Rev1&gt;' vendor='Velcora' version='2.1.0'/>"
      L"<fdt:BusCategories>"
      L"<fdt:BusCategory busCategory='H' busCategoryName='HART'><fdt:CommunicationTypeEntry communicationType='required'/>"
      L"</fdt:BusCategory>"
      L"<fdt:BusCategory busCategory='P'><fdt:CommunicationTypeEntry communicationType='supported'/></fdt:BusCategory>"
      L"</fdt:BusCategories>"
      L"<fdt:DeviceIcon path='device.ico' deviceGraphicState='device'/>"
      L"</fdt:DtmDeviceType></FDT>";
  // The same in another order, declared on the element itself, with a comment and text.
  const std::wstring second =
      L"<fdt:DtmDeviceType deviceTypeId='207' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' manufacturerId='96'>"
      L"<fdt:DeviceIcon deviceGraphicState='device' path='device.ico'/><!-- icon first -->"
      L"<fdt:BusCategories>"
      L"<fdt:BusCategory busCategory='P'><fdt:CommunicationTypeEntry communicationType='supported'/></fdt:BusCategory>"
      L"<fdt:BusCategory busCategoryName='HART' busCategory='H'><fdt:CommunicationTypeEntry communicationType='required'/>"
      L"</fdt:BusCategory>"
      L"</fdt:BusCategories>"
      L"<fdt:VersionInformation version='2.1.0' vendor='Velcora' name='MXT310-V2 &lt;Rev1&gt;'>text</fdt:VersionInformation>"
      L"<fdt:SupportedLanguages/>"
      L"</fdt:DtmDeviceType>";
  // Replaces the first occurrence and hands back a new string, leaving the base text as it is for
  // the next case. If the searched text is gone after an edit of the base, the expectation reports
  // it and replace then throws because of the invalid position.
  auto changed = [&](const std::wstring& from, const std::wstring& to) {
    std::wstring text = second;
    size_t at = text.find(from);
    EXPECT_NE(at, std::wstring::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct Case {
    const char* what;
    std::wstring other;
    bool equal;
  } cases[] = {
      {"order, declarations, comments and text", second, true},
      {"one attribute value differs", changed(L"version='2.1.0'", L"version='2.1.1'"), false},
      {"a root attribute differs", changed(L"deviceTypeId='207'", L"deviceTypeId='208'"), false},
      {"an attribute is missing", changed(L" busCategoryName='HART'", L""), false},
      {"the same icon twice", changed(L"<!-- icon first -->", L"<fdt:DeviceIcon deviceGraphicState='device' path='device.ico'/>"),
       false},
  };
  deviceType.ReadFromXML(first.c_str());
  for (const Case& c : cases) {
    CDeviceType other(c.other.c_str(), nullptr);
    // A missing attribute or an additional icon is an extra on just one side. A comparison that
    // merely looked for its own content in the other would accept it in one direction, hence both
    // are checked.
    EXPECT_EQ(deviceType.IsEqual(other), c.equal) << c.what;
    EXPECT_EQ(other.IsEqual(deviceType), c.equal) << c.what;
  }
}

// CopyTo duplicates no XML. Both objects end up holding the same document, so an edit through
// either is seen by both. The flag is passed on with the state it has at that moment: set for the
// freshly constructed source, clear after the reset.
TEST_F(DeviceTypeTest, CopiesShareElementStatusAndFlag) {
  std::unique_ptr<CDTMStatusImpl> status = StatusOfFrame(FdtVersion_Fdt_1_2_1);
  CDeviceType source(kDeviceTypeDocument, status.get());
  CDeviceType target;
  // The target begins with a document of its own and a clear flag, so the checks below can tell
  // that the copy replaced both.
  target.ReadFromXML(DeviceTypeWith(L" deviceTypeId='1'").c_str());
  source.CopyTo(target);
  EXPECT_TRUE(target.IsModified()) << "the flag as it was at the copy";
  EXPECT_EQ(target.GetDocument(), source.GetDocument());
  target.SetSubDeviceType(L"through the copy");
  EXPECT_EQ(source.GetSubDeviceType().wstr(), L"through the copy");

  source.ResetModified();
  source.CopyTo(target);
  EXPECT_FALSE(target.IsModified());
  // The status went along: the copy writes the path as for an FDT 1.2.1 frame.
  TemporaryFolder folder("devicetype-copy");
  folder.Write("info.txt", "copied");
  _bstr_t path = (folder.WidePath() + L"/info.txt").c_str();
  // The target had no status before, and without one just the file's content would be stored. The
  // path showing up proves that the copied status is used, and reading it through the source shows
  // again that the element is shared.
  target.SetDeviceTypeInformationFromFile(path);
  EXPECT_EQ(source.GetDeviceTypeInformationPath(), path);
}

// Attach works on a node inside a document that the caller goes on using, so edits appear there
// directly and nothing has to be written back. Unlike construction from text, attaching leaves the
// modified flag clear.
TEST_F(DeviceTypeTest, AttachedTypeEditsTheCallersDocument) {
  IXMLDOMDocument2Ptr information = GetXMLLoader()->LoadFromString(
      L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmInfo>"
      L"<DtmDeviceTypes><fdt:DtmDeviceType><fdt:VersionInformation name='A'/></fdt:DtmDeviceType>"
      L"<fdt:DtmDeviceType><fdt:VersionInformation name='B'/><fdt:DeviceIcon path='old.ico'/></fdt:DtmDeviceType>"
      L"</DtmDeviceTypes></DtmInfo></FDT>",
      false, GetFdtCommonNamespaceManager());
  // Position 1 is the second device type, as these positions count from zero. Picking it shows
  // that the device type stays with the node it was given and does not search for the first one,
  // which is A.
  IXMLDOMNodePtr second = information->selectSingleNode(L"//DtmDeviceTypes/fdt:DtmDeviceType[1]");
  ASSERT_TRUE(second);
  deviceType.Attach(information, second, nullptr);
  EXPECT_FALSE(deviceType.IsModified());
  EXPECT_EQ(deviceType.GetVerInfo_Name().wstr(), L"B");
  // The icon already there has no state, so adding one for the none state changes its path and
  // creates no second element. That is why just one path is expected in the whole document.
  deviceType.AddDeviceIcon(FdtDeviceGraphicState_none, L"branded.ico");
  EXPECT_TRUE(deviceType.IsModified());
  EXPECT_EQ(Values(information, L"//fdt:DeviceIcon/@path"), (std::vector<std::wstring>{L"branded.ico"}));

  // A node of the element is a deep copy for other documents: changing it leaves the element.
  IXMLDOMNodePtr copy = deviceType.GetNode();
  // The copy belongs to the same document but hangs nowhere in its tree, so it has to be inserted
  // by whoever wants to use it. A caller who wants to change the device type itself must go
  // through the setters and adders.
  EXPECT_FALSE(copy->GetparentNode());
  EXPECT_EQ(copy->GetownerDocument(), IXMLDOMDocumentPtr(information));
  EXPECT_EQ(copy->Getxml(), second->Getxml());
  CXMLUtilities::SetAttributeValue(copy->selectSingleNode(L"fdt:DeviceIcon"), L"path", L"changed.ico");
  EXPECT_EQ(deviceType.GetDeviceIcon(FdtDeviceGraphicState_none).wstr(), L"branded.ico");
}

// ---------------------------------------------------------------------------------------------
// Building and editing

// Built from an empty element in an order of calls unlike the schema's, the children stand in
// the schema's order and the result validates against the frame's data-types schema.
TEST_F(DeviceTypeTest, BuildsChildrenInSchemaOrder) {
  deviceType.ReadFromXML(kEmptyDeviceType);
  // The current data set has to come before the supported one, which is dropped if no current
  // format exists. Otherwise the sequence is mixed on purpose, so that correct positions can't
  // result from the order of calls.
  struct Edit {
    const char* what;
    std::function<void()> apply;
  } edits[] = {
      {"current data set", [&] { deviceType.AddCurrentDataSetFormat(L"DS-2", L"current"); }},
      {"supported data set", [&] { deviceType.AddSupportedDataSetFormat(L"DS-1", FdtLevelOfSupport_partial, L"old"); }},
      {"bitmap", [&] { deviceType.AddDeviceBitmap(FdtDeviceGraphicState_diagnosis, L"diag.bmp"); }},
      {"document",
       [&] { deviceType.AddDtmDocument(FdtDocumentClassification_help, 1033, DtmDocumentKind_file, L"Help", L"h.chm", L""); }},
      {"icon", [&] { deviceType.AddDeviceIcon(FdtDeviceGraphicState_device, L"device.ico"); }},
      {"bus category", [&] { deviceType.AddBusCategory(kHart, L"HART", FdtCommunicationType_required); }},
      {"version", [&] { deviceType.SetVersionInfo(L"MXT110-V2 <Rev1>", L"Velcora", L"2.1", L"2024-01-31"); }},
      {"second icon", [&] { deviceType.AddDeviceIcon(FdtDeviceGraphicState_none, L"plain.ico"); }},
      {"second bitmap", [&] { deviceType.AddDeviceBitmap(FdtDeviceGraphicState_device, L"device.bmp"); }},
      {"second category", [&] { deviceType.AddBusCategory(kProfibus, L"", 2); }},
      {"second document",
       [&] {
         deviceType.AddDtmDocument(FdtDocumentClassification_orderingInformation, 0, DtmDocumentKind_executable,
                                   L"Order", L"order.exe", L"/q");
       }},
      {"sub-device type", [&] { deviceType.SetSubDeviceType(L"V2"); }},
      {"device type id", [&] { deviceType.SetDeviceTypeId(4294967295u); }},
      {"DTM device type id", [&] { deviceType.SetDtmDevTypeID(L"MXT110"); }},
      {"DTM device type id version", [&] { deviceType.SetDtmDevTypeIDVersion(7); }},
      {"information", [&] { deviceType.SetDeviceTypeInformationFromString(L"Family"); }},
  };
  for (const Edit& e : edits) {
    // Cleared before each edit, otherwise the first edit would set the flag for all that follow
    // and an edit that forgets to set it would go unnoticed.
    deviceType.ResetModified();
    e.apply();
    EXPECT_TRUE(deviceType.IsModified()) << e.what;
  }
  IXMLDOMNodePtr element = deviceType.GetNode();
  EXPECT_EQ(ChildNames(element),
            (std::vector<std::wstring>{L"fdt:VersionInformation", L"fdt:BusCategories", L"fdt:DeviceIcon",
                                       L"fdt:DeviceIcon", L"fdt:DtmDocuments", L"fdt:DeviceBitmap", L"fdt:DeviceBitmap",
                                       L"fdt:DataSetFormats"}));
  // Adding the device icon and then the stateless one gives plain.ico, device.ico. The same front
  // insertion reverses bitmaps, bus categories and documents, which the next checks rely on. Since
  // readers take the first match, position matters.
  EXPECT_EQ(Values(element, L"fdt:DeviceIcon/@path"), (std::vector<std::wstring>{L"plain.ico", L"device.ico"}))
      << "a new icon goes before the icons there";
  EXPECT_EQ(Values(element, L"fdt:DeviceBitmap/@path"), (std::vector<std::wstring>{L"device.bmp", L"diag.bmp"}));
  EXPECT_EQ(Values(element, L"fdt:BusCategories/fdt:BusCategory/@busCategory"),
            (std::vector<std::wstring>{kProfibus, kHart}));
  // Communication type 2 is written as two entries in one category, supported first and then
  // required. Position 0 is the Profibus category, as it was added last.
  EXPECT_EQ(Values(element, L"fdt:BusCategories/fdt:BusCategory[0]/fdt:CommunicationTypeEntry/@communicationType"),
            (std::vector<std::wstring>{L"supported", L"required"}));
  EXPECT_EQ(Values(element, L"fdt:DtmDocuments/fdt:DtmDocument/@label"), (std::vector<std::wstring>{L"Order", L"Help"}));
  // Inside the data-set formats the current one leads and the supported ones follow, although the
  // newest entry comes first in the other lists.
  EXPECT_EQ(ChildNames(element->selectSingleNode(L"fdt:DataSetFormats")),
            (std::vector<std::wstring>{L"fdt:Current", L"fdt:Supported"}));
  EXPECT_TRUE(log.Entries().empty());

  // The attributes as the readers see them, and the text as the frame's schema wants it.
  EXPECT_EQ(deviceType.GetVerInfo_Name().wstr(), L"MXT110-V2 <Rev1>");
  EXPECT_EQ(deviceType.GetVerInfo_Date(false).wstr(), L"2024-01-31");
  EXPECT_EQ(deviceType.GetDeviceTypeId(), 4294967295u);
  EXPECT_EQ(deviceType.GetDtmDevTypeIDVersion(), 7u);
  EXPECT_EQ(deviceType.GetDtmDevTypeID().wstr(), L"MXT110");
  EXPECT_EQ(deviceType.GetSubDeviceType().wstr(), L"V2");
  EXPECT_EQ(deviceType.GetDeviceTypeInformation().wstr(), L"Family");
  EXPECT_EQ(deviceType.GetCurrentDataSetFormat().wstr(), L"DS-2");
  EXPECT_EQ(deviceType.GetDeviceIcon(FdtDeviceGraphicState_device).wstr(), L"device.ico");
  EXPECT_TRUE(deviceType.HasProtocol(kProfibus));
  DtmDocumentKind kind;
  _bstr_t label, target, parameters;
  // Asserted, because label and target may be left unset when nothing is found, and the target is
  // read next.
  ASSERT_TRUE(deviceType.GetDtmDocument(FdtDocumentClassification_help, 1033, kind, label, target, parameters));
  EXPECT_EQ(target.wstr(), L"h.chm");
  // The end check ties everything together: element order, attribute names and values of all edits
  // have to satisfy the frame's schemas at once.
  EXPECT_TRUE(IsValidForFrame(deviceType.WriteToXML()));
}

// Comments are passed over; children of other kinds stop the search, so that nothing is put
// behind an element that follows it.
TEST_F(DeviceTypeTest, NewChildrenGoBeforeTheirSuccessors) {
  // The place for a new child is found by walking over the children that may precede it and
  // stopping at the first that may not. With VersionInformation, DeviceTypeVariants,
  // BusCategories, an icon passes the first, stops at the unknown second and lands between them,
  // although BusCategories would normally precede icons.
  struct Case {
    const char* what;
    const wchar_t* children;
    std::function<void(CDeviceType&)> edit;
    std::vector<std::wstring> order;
  } cases[] = {
      {"version information before the first child", L"<!--c--><fdt:BusCategories/><fdt:DeviceIcon path='i'/>",
       [](CDeviceType& t) { t.SetVersionInfo(L"n", L"v", L"1", L"d"); },
       {L"fdt:VersionInformation", L"fdt:BusCategories", L"fdt:DeviceIcon"}},
      {"bus categories after the languages", L"<fdt:VersionInformation/><!--c--><fdt:SupportedLanguages/><fdt:DeviceIcon/>",
       [](CDeviceType& t) { t.AddBusCategory(L"B", L"", 0); },
       {L"fdt:VersionInformation", L"fdt:SupportedLanguages", L"fdt:BusCategories", L"fdt:DeviceIcon"}},
      {"an unknown child stops the search", L"<fdt:VersionInformation/><fdt:DeviceTypeVariants/><fdt:BusCategories/>",
       [](CDeviceType& t) { t.AddDeviceIcon(FdtDeviceGraphicState_oem, L"i"); },
       {L"fdt:VersionInformation", L"fdt:DeviceIcon", L"fdt:DeviceTypeVariants", L"fdt:BusCategories"}},
      {"data-set formats last", L"<fdt:ClassificationIds/><fdt:DeviceBitmap/>",
       [](CDeviceType& t) { t.AddCurrentDataSetFormat(L"DS", L""); },
       {L"fdt:ClassificationIds", L"fdt:DeviceBitmap", L"fdt:DataSetFormats"}},
      {"documents between icons and bitmaps", L"<fdt:DeviceIcon/><fdt:DeviceBitmap/>",
       [](CDeviceType& t) { t.AddDtmDocument(FdtDocumentClassification_help, 0, DtmDocumentKind_url, L"l", L"u", L""); },
       {L"fdt:DeviceIcon", L"fdt:DtmDocuments", L"fdt:DeviceBitmap"}},
      {"a bitmap before the classification ids", L"<fdt:DtmDocuments/><fdt:ClassificationIds/>",
       [](CDeviceType& t) { t.AddDeviceBitmap(FdtDeviceGraphicState_device, L"b"); },
       {L"fdt:DtmDocuments", L"fdt:DeviceBitmap", L"fdt:ClassificationIds"}},
  };
  for (const Case& c : cases) {
    deviceType.ReadFromXML(DeviceTypeWith(L"", c.children).c_str());
    c.edit(deviceType);
    // The names leave comments out, so the cases that contain one show that it neither stops the
    // walk nor disturbs the order of elements; its own position is not checked.
    EXPECT_EQ(ChildNames(deviceType.GetNode()), c.order) << c.what;
  }
}

// Version information, an icon of the same state and the current data-set format exist once each.
// The second call finds the element of the first and writes over its attributes, so repeating a
// call does not pile up children.
TEST_F(DeviceTypeTest, SecondEditsOverwriteInPlace) {
  deviceType.ReadFromXML(kEmptyDeviceType);
  deviceType.SetVersionInfo(L"first", L"v1", L"1", L"2024-01-01");
  deviceType.SetVersionInfo(L"second", L"v2", L"2", L"2024-02-02");
  deviceType.AddDeviceIcon(FdtDeviceGraphicState_none, L"first.ico");
  deviceType.AddDeviceIcon(FdtDeviceGraphicState_none, L"second.ico");
  deviceType.AddCurrentDataSetFormat(L"DS-1", L"first");
  deviceType.AddCurrentDataSetFormat(L"DS-2", L"");
  IXMLDOMNodePtr element = deviceType.GetNode();
  EXPECT_EQ(ChildNames(element),
            (std::vector<std::wstring>{L"fdt:VersionInformation", L"fdt:DeviceIcon", L"fdt:DataSetFormats"}));
  EXPECT_EQ(Values(element, L"fdt:VersionInformation/@*"),
            (std::vector<std::wstring>{L"second", L"v2", L"2", L"2024-02-02"}));
  EXPECT_EQ(Values(element, L"fdt:DeviceIcon/@path"), (std::vector<std::wstring>{L"second.ico"}));
  // An icon added for the none state gets no state attribute at all, which is the form that lets a
  // lone icon serve all states.
  EXPECT_EQ(Values(element, L"fdt:DeviceIcon/@deviceGraphicState"), (std::vector<std::wstring>{}));
  // The empty text has to be written here, because leaving it out would keep the description
  // "first" of DS-1 next to the new id DS-2.
  EXPECT_EQ(Values(element, L"fdt:DataSetFormats/fdt:Current/@*"), (std::vector<std::wstring>{L"DS-2", L""}))
      << "an empty description is written on the existing format";

  deviceType.ReadFromXML(kEmptyDeviceType);
  deviceType.AddCurrentDataSetFormat(L"DS-1", L"");
  EXPECT_EQ(Values(deviceType.GetNode(), L"fdt:DataSetFormats/fdt:Current/@*"), (std::vector<std::wstring>{L"DS-1"}))
      << "a new format leaves an empty description out";
}

// Covers unusual arguments: states, levels and communication types outside their lists, parameters
// for kinds that have none, and the largest language id. None of them is refused; the table
// records what is written instead.
TEST_F(DeviceTypeTest, AddersWriteTheirAttributes) {
  deviceType.ReadFromXML(kEmptyDeviceType);
  // A bitmap for the none state gets an empty deviceGraphicState attribute, unlike an icon, where
  // the attribute is left out. The icon with the unlisted state 7 ends up with an empty one too.
  deviceType.AddDeviceBitmap(FdtDeviceGraphicState_none, L"plain.bmp");
  deviceType.AddDeviceIcon(static_cast<FdtDeviceGraphicState>(7), L"odd.ico");
  // Language 0 leaves the language attribute out, while 4294967295 is written in full and not as a
  // negative number. The parameters text is discarded for both kinds, as only an executable has a
  // place for it.
  deviceType.AddDtmDocument(FdtDocumentClassification_help, 0, DtmDocumentKind_file, L"Help", L"h.chm", L"ignored");
  deviceType.AddDtmDocument(FdtDocumentClassification_miscellaneous, 4294967295u, DtmDocumentKind_url, L"Web", L"u",
                            L"ignored");
  // Type 7 creates the category without a CommunicationTypeEntry instead of failing. Category A is
  // therefore taken as required in the last check, while B is marked supported and stays out.
  deviceType.AddBusCategory(L"A", L"", 7);
  deviceType.AddBusCategory(L"B", L"Bee", FdtCommunicationType_supported);
  deviceType.AddCurrentDataSetFormat(L"DS", L"");
  // An unlisted level is written as an empty attribute, and so is the empty description. The
  // current format differs here: when new, it omits an empty description.
  deviceType.AddSupportedDataSetFormat(L"DS-0", static_cast<FdtLevelOfSupport>(5), L"");
  IXMLDOMNodePtr element = deviceType.GetNode();
  struct Case {
    const wchar_t* xpath;
    std::vector<std::wstring> values;
  } cases[] = {
      {L"fdt:DeviceBitmap/@*", {L"", L"plain.bmp"}},
      {L"fdt:DeviceIcon/@*", {L"", L"odd.ico"}},
      {L"fdt:DtmDocuments/fdt:DtmDocument[0]/@*", {L"Web", L"miscellaneous", L"4294967295"}},
      {L"fdt:DtmDocuments/fdt:DtmDocument[0]/fdt:DocumentUrl/@*", {L"u"}},
      {L"fdt:DtmDocuments/fdt:DtmDocument[1]/@*", {L"Help", L"help"}},
      {L"fdt:DtmDocuments/fdt:DtmDocument[1]/fdt:DocumentFile/@*", {L"h.chm"}},
      {L"fdt:BusCategories/fdt:BusCategory/@*", {L"B", L"Bee", L"A"}},
      {L"fdt:BusCategories/fdt:BusCategory[@busCategory='A']/*", {}},
      {L"fdt:DataSetFormats/fdt:Supported/@*", {L"DS-0", L"", L""}},
  };
  // The lists are compared in order, so they also fix the order of the attributes and put the
  // document and the category added last in front.
  for (const Case& c : cases) EXPECT_EQ(Values(element, c.xpath), c.values) << std::wstring(c.xpath);
  EXPECT_EQ(Values(element, L"fdt:DtmDocuments/fdt:DtmDocument/fdt:DocumentUrl/@parameters").size(), 0u);

  // A category without entries counts as required.
  LoadFrameSchemas();
  IXMLDOMDocument2Ptr required =
      GetXMLLoader()->LoadFromString(deviceType.ExtractRequiredProtocols(), true, GetFdtCommonNamespaceManager());
  EXPECT_EQ(Values(required, L"//fdt:BusCategory/@busCategory"), (std::vector<std::wstring>{L"A"}));
}

// An unlisted kind is refused before the tree is touched: no empty DtmDocuments container stays
// behind and the flag remains clear. The test only demands a COM error and leaves open which one.
TEST_F(DeviceTypeTest, DocumentOfAnotherKindAddsNothing) {
  deviceType.ReadFromXML(kEmptyDeviceType);
  deviceType.ResetModified();
  EXPECT_NE(ComFailure([&] {
              deviceType.AddDtmDocument(FdtDocumentClassification_help, 0, static_cast<DtmDocumentKind>(3), L"l", L"t",
                                        L"");
            }),
            S_OK);
  EXPECT_EQ(ChildNames(deviceType.GetNode()), (std::vector<std::wstring>{}));
  EXPECT_FALSE(deviceType.IsModified());
}

// Without a current format the call returns normally and drops the supported format. No container
// element is created and no exception thrown, so the log entry is the one sign a caller gets that
// the data was not stored.
TEST_F(DeviceTypeTest, SupportedFormatBeforeTheCurrentOneOnlyLogs) {
  deviceType.ReadFromXML(kEmptyDeviceType);
  deviceType.AddSupportedDataSetFormat(L"DS", FdtLevelOfSupport_full, L"d");
  EXPECT_FALSE(deviceType.IsModified());
  EXPECT_EQ(ChildNames(deviceType.GetNode()), (std::vector<std::wstring>{}));
  auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, LOG_LEVEL_ERROR);
  EXPECT_EQ(entries[0].message, L"You should call CDeviceType::AddCurrentDataSetFormat first.");
  EXPECT_EQ(entries[0].location.rfind(L"CDeviceType::AddSupportedDataSetFormat (", 0), 0u) << entries[0].location;
}

// Setter and getter don't cover the same range. The setter accepts a signed number and writes -3
// as it stands, whereas the getter accepts unsigned decimals and throws. The attribute is
// therefore inspected through the node.
TEST_F(DeviceTypeTest, NegativeVersionIsWrittenAndRefusedOnReading) {
  deviceType.ReadFromXML(kEmptyDeviceType);
  deviceType.SetDtmDevTypeIDVersion(-3);
  EXPECT_EQ(deviceType.GetNode()->selectSingleNode(L"@dtmDevTypeIDVersion")->Gettext().wstr(), L"-3");
  EXPECT_EQ(StandardFailure([&] { deviceType.GetDtmDevTypeIDVersion(); }), "Input format is not valid");
}

// The file's content goes into deviceTypeInformation, while its path is stored only when the frame
// speaks FDT 1.2.1. Bytes are read as UTF-8, so C3 BC becomes U+00FC. If they are not valid UTF-8,
// as with FC before an r, each byte counts as one Latin-1 character. Text ends at the first zero
// byte.
TEST_F(DeviceTypeTest, InformationFromAFile) {
  TemporaryFolder folder("devicetype-information");
  struct Case {
    const char* what;
    // Some literals are split in two because a hexadecimal escape takes in every hex digit behind
    // it: without the break, the b and e of "ber" would be read as part of \xBC.
    const char* file;     // written as bytes; null for a missing file
    // A size of 0 means that the length is measured up to the terminating zero. Contents with a
    // zero byte inside need it spelled out: "before\0after" is 6 + 1 + 5 = 12 bytes, and measuring
    // would stop after 6.
    size_t size;
    LONG fdtVersion;      // -1 for no status
    // Null and empty are different outcomes. A file that starts with a zero byte yields an
    // attribute with empty text, whereas a file without any bytes yields no attribute.
    const wchar_t* information;  // null when not written
    bool pathWritten;
  } cases[] = {
      {"UTF-8", "Stellungsregler \xC3\xBC" "ber HART \xE2\x82\xAC", 0, FdtVersion_Fdt_1_2,
       L"Stellungsregler \u00FCber HART \u20AC", false},
      {"Latin-1 where it is no UTF-8", "Ventil f\xFCr 50\xB0" "C", 0, FdtVersion_Fdt_1_2_1, L"Ventil f\u00FCr 50\u00B0C",
       true},
      {"up to the first zero byte", "before\0after", 12, FdtVersion_Fdt_1_2, L"before", false},
      {"a zero byte first", "\0after", 6, FdtVersion_Fdt_1_2, L"", false},
      {"line breaks kept", "<?xml version='1.0'?>\r\n<a/>", 0, -1, L"<?xml version='1.0'?>\r\n<a/>", false},
      {"an empty file under FDT 1.2", "", 0, FdtVersion_Fdt_1_2, nullptr, false},
      {"an empty file under FDT 1.2.1", "", 0, FdtVersion_Fdt_1_2_1, nullptr, true},
      {"a missing file", nullptr, 0, FdtVersion_Fdt_1_2_1, nullptr, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    std::string name = "info" + std::to_string(index++) + ".txt";
    if (c.file) folder.Write(name, std::string(c.file, c.size ? c.size : std::strlen(c.file)));
    std::wstring path = folder.WidePath() + L"\\" + std::wstring(name.begin(), name.end());
    // Declared before the device type that receives the raw pointer, so it lives longer. Without a
    // status the path is left out, just as under FDT 1.2.
    std::unique_ptr<CDTMStatusImpl> status = c.fdtVersion < 0 ? nullptr : StatusOfFrame(c.fdtVersion);
    CDeviceType type(kEmptyDeviceType, status.get());
    // Construction from text leaves the flag set, so it has to be cleared before it can tell
    // whether the file call changed anything.
    type.ResetModified();
    // One log serves all cases of the loop, so a case is judged by the entries added since this
    // point and not by the total.
    size_t logged = log.Entries().size();
    type.SetDeviceTypeInformationFromFile(path.c_str());

    IXMLDOMNodePtr element = type.GetNode();
    IXMLDOMNodePtr information = element->selectSingleNode(L"@deviceTypeInformation");
    // Presence is checked apart from the value, so a missing attribute is reported as such and the
    // text is read only from a node that exists.
    EXPECT_EQ(static_cast<bool>(information), c.information != nullptr) << c.what;
    if (information && c.information) {
      EXPECT_EQ(information->Gettext().wstr(), c.information) << c.what;
    }
    EXPECT_EQ(Values(element, L"@deviceTypeInformationPath"),
              c.pathWritten ? std::vector<std::wstring>{path} : std::vector<std::wstring>{})
        << c.what;
    // The flag follows what was written. Under FDT 1.2.1 an empty file sets it through the path
    // alone; under FDT 1.2 the same file changes nothing and leaves it clear.
    EXPECT_EQ(type.IsModified(), c.information != nullptr || c.pathWritten) << c.what;
    auto entries = log.Entries();
    if (c.file) {
      EXPECT_EQ(entries.size(), logged) << c.what;
    } else {
      // A missing file raises no exception. Nothing is stored, not even the path under FDT 1.2.1,
      // and a single error entry naming the file is added. The assertion also guards the access to
      // the last entry.
      ASSERT_EQ(entries.size(), logged + 1) << c.what;
      EXPECT_EQ(entries.back().level, LOG_LEVEL_ERROR);
      EXPECT_NE(entries.back().additionalInfo.find(path), std::wstring::npos) << entries.back().additionalInfo;
    }
  }
}

}  // namespace
