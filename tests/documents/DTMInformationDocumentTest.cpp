/*
 * Loads DTM information documents from text or a file, changes them through the document object
 * and compares the resulting XML, nodes or exceptions. The fixture's Load hands the document a
 * status object that carries the frame's FDT version, and that version decides whether release and
 * build take part. Texts in braces are translated during loading, through the language support
 * that the fixture fills. Device types move in two ways: adding one copies it into the document,
 * while getting one by index attaches the object to the entry in place. A failed load leaves no
 * document, and later operations then throw.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "documents/DTMInformationDocumentImpl.h"
#include "documents/DeviceType.h"
#include "dtmbase/DTMStatusImpl.h"
#include "foundation/Factories.h"
#include "foundation/XMLLoaderImpl.h"
#include "tests/foundation/XmlTestSupport.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/StandInLanguageSupport.h"

namespace {

// The expected text of the filled document repeats this value literally, so the two must be
// changed together.
const wchar_t kHart[] = L"036D1498-387B-11D4-86E1-00E0987270B9";

// The DTM information as the branding file gives it: a text key in braces, a comment, no schema
// paths and no device types yet.
const wchar_t kBrandingInformation[] =
    L"<?xml version='1.0'?>\n"
    L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\n"
    L"<DtmInfo>\n"
    L"<!-- the DTM itself -->\n"
    L"<FDTVersion major='0' minor='0'/>\n"
    L"<fdt:VersionInformation name='{dtm_name}' vendor='' version='' date=''/>\n"
    L"<DtmDeviceTypes>\n"
    L"</DtmDeviceTypes>\n"
    L"</DtmInfo>\n"
    L"</FDT>\n";

// Declares the fdt prefix itself so that the text can be parsed on its own; the declaration stays
// on the element when it is copied into a document. The name is inserted as it is, so callers
// escape it.
std::wstring DeviceTypeText(const std::wstring& dtmDevTypeID, const std::wstring& name) {
  return L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml' dtmDevTypeID='" + dtmDevTypeID +
         L"'><fdt:VersionInformation name='" + name + L"'/></fdt:DtmDeviceType>";
}

// An empty argument gives a DtmInfo without children, which the tests use for missing elements.
std::wstring InformationWith(const std::wstring& dtmInfoChildren) {
  return L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmInfo>" +
         dtmInfoChildren + L"</DtmInfo></FDT>";
}

// Uses a loader of its own with the 1.2.1 schemas, whichever frame version the document was filled
// for, so the shorter FDTVersion of a 1.2 frame must fit them too.
bool IsValidForFrame(const _bstr_t& xml) {
  CXMLLoaderImpl loader;
  std::filesystem::path schemas = std::filesystem::path(PROJECT_SOURCE_ROOT) / "data" / "FDTSchemas" / "1.2.1";
  EXPECT_TRUE(loader.LoadSchemasFromFolder(schemas.wstring().c_str(), true));
  return loader.IsValid(L"DTM information", xml, true);
}

// The attributes of the first node the XPath selects, as "name=value" texts in order.
std::vector<std::wstring> AttributesOf(IXMLDOMDocument2* document, const wchar_t* xpath) {
  std::vector<std::wstring> texts;
  // The XPath must select a node, because its attributes are read without a check.
  IXMLDOMNamedNodeMapPtr attributes = IXMLDOMDocument2Ptr(document)->selectSingleNode(xpath)->Getattributes();
  for (LONG i = 0; i < attributes->Getlength(); ++i) {
    IXMLDOMNodePtr attribute = attributes->Getitem(i);
    texts.push_back(attribute->GetnodeName().wstr() + L"=" + attribute->Gettext().wstr());
  }
  return texts;
}

// The node names of the element's child elements and comments, in order.
std::vector<std::wstring> ChildNames(IXMLDOMNode* element) {
  // Text nodes are left out, so documents with and without line breaks between the elements give
  // the same list.
  std::vector<std::wstring> names;
  for (IXMLDOMNodePtr child = element->GetfirstChild(); child; child = child->GetnextSibling())
    if (child->GetnodeType() == NODE_ELEMENT || child->GetnodeType() == NODE_COMMENT)
      names.push_back(child->GetnodeName().wstr());
  return names;
}

// Shares one document and one status among the steps of a test. A test may call Load several
// times; each call replaces the document loaded before.
class DTMInformationDocumentTest : public ComThreadTest {
 protected:
  void SetUp() override {
    ComThreadTest::SetUp();
    // Registered before any test loads a document, because keys such as {dtm_name} are replaced
    // during loading.
    texts.SetText(L"dtm_name", L"ValvePos DTM");
  }
  // The document with the context of a frame of the FDT version (0: 1.2, 1: 1.2.1), loaded.
  void Load(LONG fdtVersion, const std::wstring& xml) {
    // The document is given the address of this status, so setting the version here and loading
    // again switches the same document object to another frame version.
    status.SetFdtVersion(fdtVersion);
    document.SetContext(&status);
    document.LoadTemplate(xml.c_str());
  }
  std::vector<std::wstring> DtmInfoChildren() { return ChildNames(document.GetDocument()->selectSingleNode(L"//DtmInfo")); }

  CapturingLogger log;
  StandInLanguageSupport texts;
  CDTMInformationDocumentImpl document;
  CDTMStatusImpl status;
};

// ---------------------------------------------------------------------------------------------
// The document as the DTM fills it for the frame

TEST_F(DTMInformationDocumentTest, FilledForEachFrameVersionAsExactTextAndValid) {
  // The comment and the line breaks between the elements come from the branding text and must
  // survive. The quotes become double quotes, and the declaration ends with a carriage return and
  // a line feed.
  const std::wstring head =
      L"<?xml version=\"1.0\"?>\r\n"
      L"<FDT xmlns=\"x-schema:DTMInformationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\n"
      L"<DtmInfo>\n"
      L"<!-- the DTM itself -->\n";
  // The schema paths stand in the reverse order of the calls: HART is added first, but the path
  // added after it is put in front. The new DtmSchemaPaths goes directly before DtmDeviceTypes, so
  // no line break separates the two.
  const std::wstring tail =
      L"<fdt:VersionInformation name=\"ValvePos DTM\" vendor=\"Velcora Corporation\" version=\"2.1.0\" date=\"2008-04-03\"/>\n"
      L"<DtmSchemaPaths>"
      L"<DtmSchemaPath fdt:busCategory=\"AAAA0000-0000-0000-0000-000000000001\" fdt:path=\"Other\"/>"
      L"<DtmSchemaPath fdt:busCategory=\"036D1498-387B-11D4-86E1-00E0987270B9\" fdt:path=\"HART\"/>"
      L"</DtmSchemaPaths><DtmDeviceTypes>\n"
      L"<fdt:DtmDeviceType xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" dtmDevTypeID=\"MXT110\">"
      L"<fdt:VersionInformation name=\"MXT110-V2 &lt;Rev1&gt;\"/></fdt:DtmDeviceType>"
      L"<fdt:DtmDeviceType xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" dtmDevTypeID=\"MXR140\">"
      L"<fdt:VersionInformation name=\"MXR140-V2 &lt;Rev1&gt;\"/><fdt:DeviceIcon path=\"icons\\MXR140.ico\"/>"
      L"</fdt:DtmDeviceType></DtmDeviceTypes>\n"
      L"</DtmInfo>\n"
      L"</FDT>\r\n";
  struct Case {
    LONG fdtVersion;
    std::wstring version;
  } const cases[] = {
      {0, L"<FDTVersion major=\"1\" minor=\"2\"/>\n"},
      {1, L"<FDTVersion major=\"1\" minor=\"2\" release=\"1\" build=\"0\"/>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fdtVersion);
    Load(c.fdtVersion, kBrandingInformation);
    // Checked before SetVersionInformation writes the same name; afterwards it would be impossible
    // to tell whether loading had translated the key.
    EXPECT_EQ(_bstr_t(document.GetDocument()->selectSingleNode(L"//fdt:VersionInformation/@name")->Gettext()).wstr(),
              L"ValvePos DTM");
    // The same four numbers go in for both frames; release and build reach the output for version
    // 1 only.
    document.SetFdtVersion(1, 2, 1, 0);
    document.SetVersionInformation(L"ValvePos DTM", L"Velcora Corporation", L"2.1.0", L"2008-04-03");
    document.AddSchemaPath(kHart, L"HART");
    document.AddSchemaPath(L"AAAA0000-0000-0000-0000-000000000001", L"Other");
    CDeviceType first(DeviceTypeText(L"MXT110", L"MXT110-V2 &lt;Rev1&gt;").c_str(), &status);
    CDeviceType second(DeviceTypeText(L"MXR140", L"MXR140-V2 &lt;Rev1&gt;").c_str(), &status);
    document.AddDeviceType(&first);
    document.AddDeviceType(&second);
    // An attached device type edits its entry of this document.
    CDeviceType attached;
    // Index 1 is the MXR140 entry, counted from zero. The icon set through the attached object
    // must then show up in that entry and not in the one for MXT110.
    ASSERT_TRUE(document.GetDeviceType(1, attached));
    attached.AddDeviceIcon(FdtDeviceGraphicState_none, L"icons\\MXR140.ico");

    std::wstring xml = document.GetXML().wstr();
    EXPECT_EQ(xml, head + c.version + tail);
    EXPECT_TRUE(IsValidForFrame(xml.c_str())) << xml;
    // Starts at 9 so that the zeros expected for a 1.2 frame prove that release and build were
    // written and not just left alone.
    ULONG version[4] = {9, 9, 9, 9};
    document.GetFdtVersion(version[0], version[1], version[2], version[3]);
    EXPECT_EQ(std::vector<ULONG>(version, version + 4),
              (std::vector<ULONG>{1, 2, c.fdtVersion == 1 ? 1u : 0u, 0}));
  }
}

TEST_F(DTMInformationDocumentTest, SchemaPathsAreCreatedBehindTheVersionElements) {
  struct Case {
    std::wstring dtmInfo;
    // The expected order of the elements and comments under DtmInfo once both paths have been
    // added. DtmSchemaPaths appears once in each list, so the second call must reuse the element
    // that the first one created.
    std::vector<std::wstring> children;
  } const cases[] = {
      {L"<!--c--><FDTVersion/><fdt:VersionInformation/><DtmDeviceTypes/>",
       {L"#comment", L"FDTVersion", L"fdt:VersionInformation", L"DtmSchemaPaths", L"DtmDeviceTypes"}},
      {L"<FDTVersion/><fdt:VersionInformation/>", {L"FDTVersion", L"fdt:VersionInformation", L"DtmSchemaPaths"}},
      {L"\n  <FDTVersion/>\n  <fdt:VersionInformation/>\n  <DtmDeviceTypes/>\n",
       {L"FDTVersion", L"fdt:VersionInformation", L"DtmSchemaPaths", L"DtmDeviceTypes"}},
      {L"", {L"DtmSchemaPaths"}},
      // An existing (empty) element takes the paths where it stands.
      {L"<DtmSchemaPaths/><FDTVersion/>", {L"DtmSchemaPaths", L"FDTVersion"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dtmInfo);
    Load(1, InformationWith(c.dtmInfo));
    document.AddSchemaPath(L"first", L"1");
    document.AddSchemaPath(L"second", L"2");
    EXPECT_EQ(DtmInfoChildren(), c.children);
    IXMLDOMNodeListPtr paths = document.GetDocument()->selectNodes(L"//DtmSchemaPaths/DtmSchemaPath/@fdt:path");
    ASSERT_EQ(paths->Getlength(), 2);
    // The path added last comes first, because a new entry is inserted in front of the existing
    // ones.
    EXPECT_EQ(paths->Getitem(0)->Gettext().wstr(), L"2");
    EXPECT_EQ(paths->Getitem(1)->Gettext().wstr(), L"1");
    // Created in the document's namespace, with the prefixed attributes of the data types.
    EXPECT_EQ(document.GetDocument()->selectSingleNode(L"//DtmSchemaPaths")->GetnamespaceURI().wstr(),
              L"x-schema:DTMInformationSchema.xml");
    EXPECT_TRUE(document.GetDocument()->selectSingleNode(L"//DtmSchemaPath[@fdt:busCategory='first']"));
  }
  // Without DtmInfo the new element meets no parent.
  Load(1, L"<FDT xmlns='x-schema:DTMInformationSchema.xml'/>");
  CBaseException error = CaughtBaseException([&] { document.AddSchemaPath(L"b", L"p"); });
  // Here the missing parent ends in a COM exception that carries the method's name as its
  // location.
  EXPECT_EQ(error.GetErrorCode(), DTM_E_COM_EXCEPTION);
  EXPECT_NE(error.GetLocation().wstr().find(L"CDTMInformationDocumentImpl::AddSchemaPath"), std::wstring::npos);
}

// ---------------------------------------------------------------------------------------------
// FDT version and version information

TEST_F(DTMInformationDocumentTest, FdtVersionReleaseAndBuildBelongToFdt121FramesOnly) {
  struct Case {
    LONG fdtVersion;
    std::wstring fdtVersionElement;
    std::vector<std::wstring> afterSet;  // the element's attributes after SetFdtVersion(1, 2, 3, 4)
    // What GetFdtVersion returns after the write. In the second case the element still holds
    // release 7 and build 8, but a 1.2 frame neither overwrites nor reads them, so both come back
    // as 0.
    std::vector<ULONG> read;
  } const cases[] = {
      {0, L"<FDTVersion major='0' minor='0'/>", {L"major=1", L"minor=2"}, {1, 2, 0, 0}},
      {0, L"<FDTVersion major='0' minor='0' release='7' build='8'/>",
       {L"major=1", L"minor=2", L"release=7", L"build=8"}, {1, 2, 0, 0}},
      {1, L"<FDTVersion/>", {L"major=1", L"minor=2", L"release=3", L"build=4"}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fdtVersionElement);
    Load(c.fdtVersion, InformationWith(c.fdtVersionElement));
    document.SetFdtVersion(1, 2, 3, 4);
    EXPECT_EQ(AttributesOf(document.GetDocument(), L"//FDTVersion"), c.afterSet);
    ULONG read[4] = {};
    document.GetFdtVersion(read[0], read[1], read[2], read[3]);
    EXPECT_EQ(std::vector<ULONG>(read, read + 4), c.read);
  }
}

TEST_F(DTMInformationDocumentTest, FdtVersionThatIsNoNumberIsRefusedAndChangesNoOutput) {
  // Which parts are needed depends on the frame: the first element lacks a release and fails for
  // version 1, while version 0 needs just major and minor. 4294967296 is one more than a 32-bit
  // ULONG can hold, and -1 must be refused instead of wrapping round to 4294967295. A missing
  // element gives the same message as a missing attribute.
  struct Case {
    LONG fdtVersion;
    std::wstring element;
    std::wstring message;
  } const cases[] = {
      {1, L"<FDTVersion major='1' minor='2'/>", L"Input is empty"},  // no release
      {0, L"<FDTVersion minor='2'/>", L"Input is empty"},
      {0, L"<FDTVersion major='-1' minor='2'/>", L"Input format is not valid"},
      {0, L"<FDTVersion major='1x' minor='2'/>", L"Input format is not valid"},
      {1, L"<FDTVersion major='1' minor='2' release='4294967296' build='0'/>", L"Value is out of range"},
      {0, L"", L"Input is empty"},  // no element
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    Load(c.fdtVersion, InformationWith(c.element));
    // In the first case major and minor can be read before the release fails, yet all four numbers
    // must stay at 5. The results may therefore be handed out only after every needed part has
    // been read.
    ULONG read[4] = {5, 5, 5, 5};
    CBaseException error = CaughtBaseException([&] { document.GetFdtVersion(read[0], read[1], read[2], read[3]); });
    ASSERT_TRUE(error.IsSet());
    EXPECT_EQ(error.GetErrorCode(), DTM_E_STD_EXCEPTION);
    EXPECT_EQ(error.GetAdditionalInfo().wstr(), c.message);
    EXPECT_NE(error.GetLocation().wstr().find(L"CDTMInformationDocumentImpl::GetFdtVersion"), std::wstring::npos);
    EXPECT_EQ(std::vector<ULONG>(read, read + 4), (std::vector<ULONG>{5, 5, 5, 5}));
  }
}

TEST_F(DTMInformationDocumentTest, WritersLeaveADocumentWithoutTheirElementUnchanged) {
  // DtmInfo has no FDTVersion here, and SetFdtVersion must neither create one nor throw.
  const std::wstring xml = InformationWith(L"<fdt:VersionInformation/>");
  Load(1, xml);
  _bstr_t before = document.GetXML();
  document.SetFdtVersion(1, 2, 1, 0);
  EXPECT_EQ(document.GetXML(), before);
  // Only the version information under DtmInfo is the DTM's.
  Load(1, L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
          L"<fdt:VersionInformation/><DtmInfo><FDTVersion/></DtmInfo></FDT>");
  // Taken again because the second Load replaced the document.
  before = document.GetXML();
  document.SetVersionInformation(L"n", L"v", L"1", L"2000-01-01");
  EXPECT_EQ(document.GetXML(), before);
}

// ---------------------------------------------------------------------------------------------
// Device types

TEST_F(DTMInformationDocumentTest, DeviceTypesAreAttachedByPositionInDtmDeviceTypesOnly) {
  // A and B stand inside DtmDeviceTypes and C stands behind it, directly under DtmInfo, so
  // counting and attaching give different answers.
  Load(1, InformationWith(L"<DtmDeviceTypes>" + DeviceTypeText(L"A", L"Alpha") + DeviceTypeText(L"B", L"Beta") +
                          L"</DtmDeviceTypes>" + DeviceTypeText(L"C", L"Outside")));
  // Counted wherever it stands, attached only inside DtmDeviceTypes.
  EXPECT_EQ(document.GetDeviceTypeCount(), 3);
  struct Case {
    // Index 2 is below the count of 3 but still not attached, so a caller that loops up to the
    // count has to check the result of GetDeviceType.
    LONG index;
    const wchar_t* name;  // null: not attached
  } const cases[] = {{0, L"Alpha"}, {1, L"Beta"}, {2, nullptr}, {3, nullptr}, {-1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    CDeviceType deviceType;
    // Gives the object an element of its own first, so that a refused index can be seen to leave
    // it as it was.
    deviceType.ReadFromXML(DeviceTypeText(L"untouched", L"Untouched").c_str());
    EXPECT_EQ(document.GetDeviceType(c.index, deviceType), c.name != nullptr);
    EXPECT_EQ(deviceType.GetVerInfo_Name().wstr(), c.name ? c.name : L"Untouched");
    if (c.name) {
      // The same document pointer shows that the object now works on this document and not on a
      // copy of the entry.
      EXPECT_EQ(deviceType.GetDocument(), document.GetDocument());
    }
  }
}

TEST_F(DTMInformationDocumentTest, HasDeviceTypeMatchesIdAndNameExactly) {
  Load(1, InformationWith(L"<DtmDeviceTypes>" + DeviceTypeText(L"MXT110", L"MXT110-V2 &lt;Rev1&gt;") +
                          DeviceTypeText(L"MXT210", L"MXT210-V2 &lt;Rev1&gt;") + L"</DtmDeviceTypes>"));
  // Id and name must match in one and the same entry. The fifth case takes the id of the first
  // entry and the name of the second, which two separate searches would wrongly find.
  struct Case {
    std::wstring id, name;
    bool found;
  } const cases[] = {
      {L"MXT110", L"MXT110-V2 &lt;Rev1&gt;", true},
      {L"MXT210", L"MXT210-V2 &lt;Rev1&gt;", true},
      {L"MXT110", L"mxt110-V2 &lt;Rev1&gt;", false},  // the name differs in letter case
      {L"mxt110", L"MXT110-V2 &lt;Rev1&gt;", false},
      {L"MXT110", L"MXT210-V2 &lt;Rev1&gt;", false},  // both exist, not together
      {L"MXT310", L"MXT310-V2 &lt;Rev1&gt;", false},
  };
  for (const Case& c : cases) {
    // The wanted device type lives in a document of its own, so the match rests on the texts and
    // not on the identity of the nodes.
    CDeviceType wanted(DeviceTypeText(c.id, c.name).c_str(), nullptr);
    EXPECT_EQ(document.HasDeviceType(wanted), c.found) << c.id << L" " << c.name;
  }
  // An empty list must answer false without an exception.
  Load(1, InformationWith(L"<DtmDeviceTypes/>"));
  CDeviceType any(DeviceTypeText(L"MXT110", L"MXT110-V2 &lt;Rev1&gt;").c_str(), nullptr);
  EXPECT_FALSE(document.HasDeviceType(any));
}

TEST_F(DTMInformationDocumentTest, AddingDeviceTypes) {
  Load(1, InformationWith(L"<DtmDeviceTypes/>"));
  _bstr_t before = document.GetXML();
  // A null pointer is ignored: no exception, and the XML stays the same.
  document.AddDeviceType(nullptr);
  EXPECT_EQ(document.GetXML(), before);

  // A default-constructed device type has no element to copy. Unlike the null pointer this is an
  // error, and it must be raised before the document changes.
  CDeviceType withoutElement;
  EXPECT_EQ(CaughtBaseException([&] { document.AddDeviceType(&withoutElement); }).GetErrorCode(), DTM_E_NOT_INITIALIZED);
  EXPECT_EQ(document.GetXML(), before);

  CDeviceType added(DeviceTypeText(L"MXT110", L"n").c_str(), nullptr);
  document.AddDeviceType(&added);
  // Adding the same object again makes a second entry; duplicates are not filtered, so a caller
  // that wants none asks HasDeviceType first.
  document.AddDeviceType(&added);
  EXPECT_EQ(document.GetDeviceTypeCount(), 2);
  // The document holds copies: the device type keeps its own element.
  EXPECT_NE(added.GetDocument(), document.GetDocument());

  // Without DtmDeviceTypes there is no place for the entry. AddDeviceType does not create that
  // element, whereas AddSchemaPath creates a missing DtmSchemaPaths.
  Load(1, InformationWith(L""));
  CBaseException error = CaughtBaseException([&] { document.AddDeviceType(&added); });
  EXPECT_EQ(error.GetErrorCode(), DTM_E_COM_EXCEPTION);
  EXPECT_NE(error.GetLocation().wstr().find(L"CDTMInformationDocumentImpl::AddDeviceType"), std::wstring::npos);
}

// ---------------------------------------------------------------------------------------------
// Loading and the object without a document

TEST_F(DTMInformationDocumentTest, LoadingTranslatesWholeTextKeysAndAFailedLoadLeavesNoDocument) {
  // Covers three texts: a known key in braces is replaced, the same word without braces stays, and
  // an unknown key comes back as ## and its name.
  Load(1, InformationWith(L"<fdt:VersionInformation name='{dtm_name}' vendor='dtm_name' version='{missing}'/>"));
  IXMLDOMDocument2Ptr loaded = document.GetDocument();
  auto value = [&](const wchar_t* xpath) { return loaded->selectSingleNode(xpath)->Gettext().wstr(); };
  EXPECT_EQ(value(L"//@name"), L"ValvePos DTM");
  EXPECT_EQ(value(L"//@vendor"), L"dtm_name");
  EXPECT_EQ(value(L"//@version"), L"##missing");

  // DtmInfo is not closed, so the text is not well-formed. The document loaded above must be gone
  // afterwards, not kept as a fallback.
  CBaseException error = CaughtBaseException([&] { document.LoadTemplate(L"<FDT><DtmInfo></FDT>"); });
  EXPECT_EQ(error.GetErrorCode(), DTM_E_INVALID_XML);
  EXPECT_NE(error.GetLocation().wstr().find(L"CDTMInformationDocumentImpl::LoadTemplate"), std::wstring::npos);
  EXPECT_FALSE(document.GetDocument());
  EXPECT_EQ(CaughtBaseException([&] { document.GetXML(); }).GetErrorCode(), DTM_E_NOT_INITIALIZED);
}

TEST_F(DTMInformationDocumentTest, LoadsAFile) {
  TemporaryFolder folder("information-document");
  folder.Write("DTMInfo.xml", "<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                              "<DtmInfo><fdt:VersionInformation name='{dtm_name}'/></DtmInfo></FDT>");
  // No context has been set at this point, so translating the keys must not depend on one.
  document.LoadTemplateFromFile((folder.Path() / "DTMInfo.xml").wstring().c_str());
  EXPECT_EQ(document.GetDocument()->selectSingleNode(L"//@name")->Gettext().wstr(), L"ValvePos DTM");

  // The document from the first file is still loaded here; the failed load must drop it, as it
  // does for text.
  CBaseException error = CaughtBaseException(
      [&] { document.LoadTemplateFromFile((folder.Path() / "missing.xml").wstring().c_str()); });
  EXPECT_TRUE(error.IsSet());
  EXPECT_NE(error.GetLocation().wstr().find(L"CDTMInformationDocumentImpl::LoadTemplateFromFile"), std::wstring::npos);
  EXPECT_FALSE(document.GetDocument());
}

TEST_F(DTMInformationDocumentTest, WithoutDocumentEveryOperationFails) {
  // Complete in itself, so a failure of the device type operations comes from the missing document
  // and not from this argument.
  CDeviceType deviceType(DeviceTypeText(L"MXT110", L"n").c_str(), nullptr);
  ULONG v = 0;
  struct Case {
    const char* operation;
    std::function<void()> call;
    // The code differs by operation: GetXML reports that nothing is initialized, the operations on
    // the version elements report an invalid argument, and those on schema paths and device types
    // report a COM exception.
    WORD code;
  } const cases[] = {
      {"GetXML", [&] { document.GetXML(); }, DTM_E_NOT_INITIALIZED},
      {"SetFdtVersion", [&] { document.SetFdtVersion(1, 2, 1, 0); }, DTM_E_INVALID_ARGUMENT},
      {"GetFdtVersion", [&] { document.GetFdtVersion(v, v, v, v); }, DTM_E_INVALID_ARGUMENT},
      {"SetVersionInformation", [&] { document.SetVersionInformation(L"n", L"v", L"1", L"d"); }, DTM_E_INVALID_ARGUMENT},
      {"AddSchemaPath", [&] { document.AddSchemaPath(L"b", L"p"); }, DTM_E_COM_EXCEPTION},
      {"AddDeviceType", [&] { document.AddDeviceType(&deviceType); }, DTM_E_COM_EXCEPTION},
      {"GetDeviceTypeCount", [&] { document.GetDeviceTypeCount(); }, DTM_E_COM_EXCEPTION},
      {"GetDeviceType", [&] { document.GetDeviceType(0, deviceType); }, DTM_E_COM_EXCEPTION},
      {"HasDeviceType", [&] { document.HasDeviceType(deviceType); }, DTM_E_COM_EXCEPTION},
  };
  // Makes sure that the fixture starts without a document, since no test step has called Load.
  EXPECT_FALSE(document.GetDocument());
  for (const Case& c : cases) {
    CBaseException error = CaughtBaseException(c.call);
    ASSERT_TRUE(error.IsSet()) << c.operation;
    EXPECT_EQ(error.GetErrorCode(), c.code) << c.operation;
  }
}

TEST_F(DTMInformationDocumentTest, TheFactoryMakesAnEmptyDocumentWithoutContext) {
  // The unique_ptr takes over the object from the factory and deletes it at the end of the test.
  std::unique_ptr<CDTMInformationDocument> made(CreateDTMInformationDocument());
  ASSERT_TRUE(made);
  EXPECT_FALSE(made->GetDocument());
  made->LoadTemplate(InformationWith(L"<FDTVersion major='1' minor='2' release='1' build='0'/>").c_str());
  // Without a context the document acts as for an FDT 1.2 frame.
  ULONG read[4] = {9, 9, 9, 9};
  made->GetFdtVersion(read[0], read[1], read[2], read[3]);
  EXPECT_EQ(std::vector<ULONG>(read, read + 4), (std::vector<ULONG>{1, 2, 0, 0}));
  // Major and minor change to 3 and 4, while release 1 and build 0 stay as loaded; the given 5 and
  // 6 are dropped.
  made->SetFdtVersion(3, 4, 5, 6);
  EXPECT_EQ(AttributesOf(made->GetDocument(), L"//FDTVersion"),
            (std::vector<std::wstring>{L"major=3", L"minor=4", L"release=1", L"build=0"}));
}

}  // namespace
