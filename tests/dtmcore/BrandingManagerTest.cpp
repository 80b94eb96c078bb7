// The branding file as the core reads it: the DTM information with the device types, the
// identification documents and the paths by the path rule.
#include <gtest/gtest.h>

#include "DeviceModel/BrandingManager.h"
#include "DeviceModel/ModulePaths.h"
#include "ModuleFolderRig.h"
#include "foundation/ErrorCodes.h"
#include "tests/support/CapturingLogger.h"

namespace dtmcore_test {
namespace {

// The protocol ids that TwoTypes writes into its identification documents. Lookups compare against
// the same text, so the file builder and the expectations both take the ids from here.
constexpr char kHart[] = "036D1498-387B-11D4-86E1-00E0987270B9";
constexpr char kProfibus[] = "036D1499-387B-11D4-86E1-00E0987270B9";

// Builds one device type of the file. The name goes into a single-quoted attribute as it is, so
// callers pass markup characters already escaped, as in &lt;Rev1&gt;. The text in large is only a
// stem: "one" gives one.bmp, one_Large.bmp and one.ico, which lets a test tell the three lookups
// apart.
std::string DeviceType(const std::string& name, const std::string& large, const std::string& extra = "") {
  return "<DeviceType name='" + name + "'><DeviceTypeInfoXML><fdt:DtmDeviceType manufacturerId='231'>"
         "<fdt:VersionInformation name='" + name + "'/></fdt:DtmDeviceType></DeviceTypeInfoXML>" + extra +
         "<DevicePicture path='" + large + ".bmp'/><LargeDevicePicture path='" + large + "_Large.bmp'/>"
         "<DeviceIcon path='" + large + ".ico'/></DeviceType>";
}

// A branding file: the DtmInfo's own content, then the device types.
std::string Branding(const std::string& dtmInfo, const std::string& deviceTypes) {
  // The fdt prefix has to be declared on the root, because the fragments from DeviceType use it
  // without declaring it themselves and would otherwise make the document fail to parse.
  return "<?xml version='1.0'?><DTMBrandingData xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
         "<DTMInformationXML><FDT xmlns='x-schema:DTMInformationSchema.xml'><DtmInfo>" + dtmInfo +
         "</DtmInfo></FDT></DTMInformationXML>"
         "<CompanyLogo path='C:\\Pictures\\x.bmp'/><AboutFile path='.\\Images\\x.bmp'/>"
         "<SupportedDeviceTypes>" + deviceTypes + "</SupportedDeviceTypes></DTMBrandingData>";
}

// Two types that differ on purpose: only the first carries identification documents, so a lookup
// for the second fails although its name exists. Their order matters too, as LargePictureRules
// expects the picture of the first one when no type is current.
std::string TwoTypes() {
  const std::string ident =
      std::string("<DTMDeviceIdentInfoXML protocolId='") + kHart + "'><FDT id='hart'/></DTMDeviceIdentInfoXML>"
      "<DTMDeviceIdentInfoXML protocolId='" + kProfibus + "'><FDT id='profibus'/></DTMDeviceIdentInfoXML>";
  return DeviceType("MXT110-V2 &lt;Rev1&gt;", "one", ident) + DeviceType("MXT210-V2 &lt;Rev1&gt;", "two");
}

class BrandingManagerTest : public ::testing::Test {
 protected:
  // A branding manager of the file; the log emptied after the load.
  bool Load(const std::string& content) {
    folder_.Write("XML/DTMInfo.xml", content);
    const bool loaded = branding_.Initialize((folder_.Folder() / "XML/DTMInfo.xml").string().c_str());
    // The entries stay in the log and only their number is kept. NewLines subtracts it, so it
    // counts what the lookups add, while a test that reads log_.Entries() directly still sees the
    // lines of the load.
    loadLines_ = log_.Entries().size();
    return loaded;
  }
  size_t NewLines() const { return log_.Entries().size() - loadLines_; }
  // Plain concatenation without adding a separator or tidying the path: for .\Images\x.bmp the
  // expected text is the folder followed by exactly these characters, the leading dot included.
  static std::wstring Module(const std::wstring& path) { return GetOwnModuleDirectory().wstr() + path; }

  // Members are destroyed in reverse order, so com_ outlives branding_, which works with COM
  // nodes. Keep it first.
  ComApartment com_;
  CapturingLogger log_;
  ModuleFolder folder_{FIXTURE_MODULE_PATH, false};
  CBrandingManager branding_;
  size_t loadLines_ = 0;
};

TEST_F(BrandingManagerTest, MissingOrMalformedFileGivesOneLineThenNothingWithoutLines) {
  for (const char* content : {"", "<DTMBrandingData><SupportedDeviceTypes>"}) {
    SCOPED_TRACE(content);
    CBrandingManager branding;
    // A fresh logger for each round keeps the expected count at 1 instead of adding up over the
    // rounds.
    CapturingLogger log;
    // The entry without characters stands for the missing file. The other one is written but
    // breaks off before its closing tags, so parsing fails.
    if (*content) folder_.Write("XML/DTMInfo.xml", content);
    else folder_.Remove("XML/DTMInfo.xml");
    EXPECT_FALSE(branding.Initialize((folder_.Folder() / "XML/DTMInfo.xml").string().c_str()));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].level, 1);
    EXPECT_EQ(branding.GetDTMInformation(), nullptr);
    EXPECT_EQ(branding.GetDeviceIdentInformation(L"MXT110-V2 <Rev1>", kHart), nullptr);
    EXPECT_EQ(branding.GetCompanyLogoPath().wstr(), L"");
    EXPECT_EQ(branding.GetAboutFilePath().wstr(), L"");
    EXPECT_EQ(branding.GetDevicePicturePath(L"MXT110-V2 <Rev1>").wstr(), L"");
    EXPECT_EQ(branding.GetLargeDevicePicturePath(L"").wstr(), L"");
    EXPECT_EQ(branding.GetDeviceIconPath(L"MXT110-V2 <Rev1>").wstr(), L"");
    // Still only the line of the failed load: without a document the getters return nothing
    // silently. After a good load it is different, as a path lookup that finds nothing then logs a
    // line.
    EXPECT_EQ(log.Entries().size(), 1u);
  }
}

TEST_F(BrandingManagerTest, FileWithAnotherRootIsNotLoadedWithoutALine) {
  // This file is well-formed, so parsing succeeds and only the root's name is wrong. Initialize
  // then answers false but logs nothing, unlike for a malformed file.
  EXPECT_FALSE(Load("<?xml version='1.0'?><Branding/>"));
  EXPECT_EQ(log_.Entries().size(), 0u);
  EXPECT_EQ(branding_.GetDTMInformation(), nullptr);
}

TEST_F(BrandingManagerTest, InformationGetsTheDeviceTypesAppendedToItsOwn) {
  // In the second round the DtmInfo already has a list, which the file's types must join; in the
  // first round the list has to be created.
  const std::string own = "<DtmDeviceTypes><fdt:DtmDeviceType manufacturerId='1'><fdt:VersionInformation name='Own'/>"
                          "</fdt:DtmDeviceType></DtmDeviceTypes>";
  for (const std::string& dtmInfo : {std::string(""), own}) {
    SCOPED_TRACE(dtmInfo);
    CBrandingManager branding;
    folder_.Write("XML/DTMInfo.xml", Branding(dtmInfo, TwoTypes()));
    ASSERT_TRUE(branding.Initialize((folder_.Folder() / "XML/DTMInfo.xml").string().c_str()));
    IXMLDOMNodePtr information = branding.GetDTMInformation();
    ASSERT_NE(information, nullptr);
    EXPECT_EQ(information->GetnodeName().wstr(), L"FDT");
    IXMLDOMNodeListPtr lists = information->selectNodes(L"DtmInfo/DtmDeviceTypes");
    EXPECT_EQ(lists->Getlength(), 1) << "no second DtmDeviceTypes";
    // The wildcards step over the two fdt elements, so the query needs no namespace prefix.
    IXMLDOMNodeListPtr names = information->selectNodes(L"DtmInfo/DtmDeviceTypes/*/*/@name");
    std::vector<std::wstring> found;
    for (IXMLDOMNodePtr name = names->nextNode(); name; name = names->nextNode()) found.push_back(name->Gettext().wstr());
    std::vector<std::wstring> expected = {L"MXT110-V2 <Rev1>", L"MXT210-V2 <Rev1>"};
    // The type the file already listed must come first, since the others are appended behind it.
    if (!dtmInfo.empty()) expected.insert(expected.begin(), L"Own");
    EXPECT_EQ(found, expected);
    EXPECT_EQ(information->GetparentNode(), nullptr) << "detached";
  }
  EXPECT_EQ(log_.Entries().size(), 0u);
}

TEST_F(BrandingManagerTest, TwoInformationResultsAreIndependentClones) {
  ASSERT_TRUE(Load(Branding("", TwoTypes())));
  IXMLDOMNodePtr first = branding_.GetDTMInformation();
  IXMLDOMNodePtr second = branding_.GetDTMInformation();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Taken before the first result is changed. If the results shared nodes, removing the list below
  // would shorten the second one's text. The third call must give this text as well, which also
  // shows that repeated calls do not pile up device types in the source document.
  const std::wstring before = second->Getxml().wstr();
  IXMLDOMNodePtr dtmInfo = first->selectSingleNode(L"DtmInfo");
  dtmInfo->removeChild(dtmInfo->selectSingleNode(L"DtmDeviceTypes"));
  EXPECT_EQ(second->Getxml().wstr(), before);
  EXPECT_EQ(branding_.GetDTMInformation()->Getxml().wstr(), before) << "the branding document is unchanged";
}

TEST_F(BrandingManagerTest, InformationFailuresLeaveAComExceptionLine) {
  struct Case {
    const char* name;
    std::string file;
    // Whether a node comes back at all. Without an FDT element there is nothing to return; a
    // failure after that point still returns the node with what it holds so far.
    bool result;
    // Checked only when there is a node. In the last case A is appended, B has no description and
    // raises the exception, and C is never reached, so the count is 1 and not 2.
    int deviceTypes;
  } cases[] = {
      {"no FDT", "<?xml version='1.0'?><DTMBrandingData><SupportedDeviceTypes/></DTMBrandingData>", false, 0},
      {"no DtmInfo",
       "<?xml version='1.0'?><DTMBrandingData xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DTMInformationXML><FDT/>"
       "</DTMInformationXML><SupportedDeviceTypes>" + TwoTypes() + "</SupportedDeviceTypes></DTMBrandingData>",
       true, 0},
      {"a device type without its description",
       Branding("", DeviceType("A", "a") + "<DeviceType name='B'/>" + DeviceType("C", "c")), true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CapturingLogger log;
    CBrandingManager branding;
    folder_.Write("XML/DTMInfo.xml", c.file);
    ASSERT_TRUE(branding.Initialize((folder_.Folder() / "XML/DTMInfo.xml").string().c_str()));
    IXMLDOMNodePtr information = branding.GetDTMInformation();
    EXPECT_EQ(information != nullptr, c.result);
    if (information) {
      EXPECT_EQ(information->selectNodes(L"DtmInfo/DtmDeviceTypes/*")->Getlength(), c.deviceTypes);
    }
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, L"COM exception");
    // A result of 0 means that the location begins with this text; whatever follows the colon is
    // left open.
    EXPECT_EQ(log.Entries()[0].location.find(L"CBrandingManager::GetDTMInformation (..\\..\\..\\DeviceModel\\BrandingManager:"),
              0u);
  }
}

TEST_F(BrandingManagerTest, IdentificationIsFoundByNameAndProtocolAndAnyTextMatchesOnlyItself) {
  ASSERT_TRUE(Load(Branding("", TwoTypes())));
  // The cases with quotes matter most. Pasted unescaped into a filter such as [@name='...'], the
  // text x' or '1'='1 would make the condition true for every type; the null expected here shows
  // that it is compared as plain text. MXT210 is a known name without documents, MXT310 is not in
  // the file.
  struct Case {
    std::wstring name;
    std::wstring protocol;
    const wchar_t* id;  // null: no document
  } cases[] = {
      {L"MXT110-V2 <Rev1>", platform::FromUtf8(kHart), L"hart"},
      {L"MXT110-V2 <Rev1>", platform::FromUtf8(kProfibus), L"profibus"},
      {L"MXT210-V2 <Rev1>", platform::FromUtf8(kHart), nullptr},
      {L"MXT310-V2 <Rev1>", platform::FromUtf8(kHart), nullptr},
      {L"MXT110-V2 <Rev1>", L"x' or '1'='1", nullptr},
      {L"x' or '1'='1", platform::FromUtf8(kHart), nullptr},
      {L"MXT110-V2 <Rev1>", L"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + L" / " + c.protocol);
    IXMLDOMNodePtr document = branding_.GetDeviceIdentInformation(c.name.c_str(), c.protocol.c_str());
    if (!c.id) {
      EXPECT_EQ(document, nullptr);
      continue;
    }
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetnodeName().wstr(), L"FDT");
    EXPECT_EQ(document->selectSingleNode(L"@id")->Gettext().wstr(), c.id);
  }
  EXPECT_EQ(NewLines(), 0u) << "a text that matches nothing leaves no line";
}

TEST_F(BrandingManagerTest, PathsFollowThePathRule) {
  const std::string types = DeviceType("N", "C:\\Pictures\\x") + DeviceType("A", "/opt/x") + DeviceType("R", ".\\Images\\x") +
                            DeviceType("S", "C:/x") + DeviceType("U", "\\\\server\\x") + DeviceType("E", "");
  ASSERT_TRUE(Load(Branding("", types)));
  EXPECT_EQ(branding_.GetCompanyLogoPath().wstr(), L"C:\\Pictures\\x.bmp");
  EXPECT_EQ(branding_.GetAboutFilePath().wstr(), Module(L".\\Images\\x.bmp"));
  // A drive letter with a backslash, or a leading slash, leaves the path as it is. Everything else
  // here goes behind the module folder, even C:/x with its forward slash and the \\server form.
  // Type E has an empty stem, so its picture is just .bmp and counts as relative.
  struct Case {
    const wchar_t* name;
    std::wstring picture;
  } cases[] = {
      {L"N", L"C:\\Pictures\\x.bmp"},     {L"A", L"/opt/x.bmp"},          {L"R", Module(L".\\Images\\x.bmp")},
      {L"S", Module(L"C:/x.bmp")},        {L"U", Module(L"\\\\server\\x.bmp")}, {L"E", Module(L".bmp")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(branding_.GetDevicePicturePath(c.name).wstr(), c.picture);
  }
  EXPECT_EQ(branding_.GetDeviceIconPath(L"N").wstr(), L"C:\\Pictures\\x.ico");
  EXPECT_EQ(NewLines(), 0u);
}

TEST_F(BrandingManagerTest, EmptyPathAttributeGivesTheModuleFolder) {
  // An attribute that is present but empty counts as a relative path, so the result is the folder
  // plus nothing. A missing attribute gives an empty text and a log line instead.
  ASSERT_TRUE(Load("<?xml version='1.0'?><DTMBrandingData><CompanyLogo path=''/></DTMBrandingData>"));
  EXPECT_EQ(branding_.GetCompanyLogoPath().wstr(), GetOwnModuleDirectory().wstr());
}

TEST_F(BrandingManagerTest, LargePictureRules) {
  ASSERT_TRUE(Load(Branding("", TwoTypes())));
  EXPECT_EQ(branding_.GetLargeDevicePicturePath(L"").wstr(), Module(L"one_Large.bmp")) << "the first in the file";
  // From here on an empty name means this type; before the call it meant the first one in the
  // file. A name that is given takes precedence over the current type.
  branding_.SetCurrentDeviceType(L"MXT210-V2 <Rev1>");
  EXPECT_EQ(branding_.GetLargeDevicePicturePath(L"").wstr(), Module(L"two_Large.bmp")) << "the current type's";
  EXPECT_EQ(branding_.GetLargeDevicePicturePath(L"MXT110-V2 <Rev1>").wstr(), Module(L"one_Large.bmp"));
  EXPECT_EQ(NewLines(), 0u);
  EXPECT_EQ(branding_.GetLargeDevicePicturePath(L"TV-100 <Rev1>").wstr(), L"") << "no fallback to the current type";
  ASSERT_EQ(NewLines(), 1u);
  EXPECT_EQ(log_.Entries().back().level, 1);
  EXPECT_EQ(log_.Entries().back().message, L"Invalid XPath");
}

TEST_F(BrandingManagerTest, PathLookupsThatFindNothingGiveAnEmptyTextAndOneLine) {
  // NoPath serves two cases: it has no DeviceIcon, so the icon lookup finds no element, while its
  // DevicePicture exists but lacks the path attribute. The two failures log different messages.
  ASSERT_TRUE(Load(Branding("", TwoTypes() + "<DeviceType name='NoPath'><DevicePicture/></DeviceType>")));
  struct Case {
    const char* name;
    // Wrapped in a function so that the lookup runs only after the loop has read the log's size.
    // The icon lookup with an empty name fails, as only the large picture falls back to another
    // type.
    std::function<_bstr_t()> call;
    const wchar_t* message;
  } cases[] = {
      {"unknown name", [&] { return branding_.GetDevicePicturePath(L"TV-100 <Rev1>"); }, L"Invalid XPath"},
      {"empty name", [&] { return branding_.GetDeviceIconPath(L""); }, L"Invalid XPath"},
      {"apostrophe", [&] { return branding_.GetDevicePicturePath(L"x' or '1'='1"); }, L"Invalid XPath"},
      {"no element", [&] { return branding_.GetDeviceIconPath(L"NoPath"); }, L"Invalid XPath"},
      {"no attribute", [&] { return branding_.GetDevicePicturePath(L"NoPath"); }, L"Missing attribute in XML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = log_.Entries().size();
    EXPECT_EQ(c.call().wstr(), L"");
    ASSERT_EQ(log_.Entries().size(), before + 1);
    EXPECT_EQ(log_.Entries().back().level, 1);
    EXPECT_EQ(log_.Entries().back().message, c.message);
  }
}

TEST(ModulePathsTest, CreateDirectoryPathCreatesParentsAndAnswersFalseForAnExistingFolder) {
  const fs::path root = MakeTemporaryFolder("valvepos-paths");
  const fs::path deep = root / "a" / "b" / "c";
  EXPECT_TRUE(CreateDirectoryPath(deep.string().c_str()));
  EXPECT_TRUE(fs::is_directory(deep));
  // False here means that nothing was created, not that the folder is unusable: the next line
  // still finds it. A caller that only needs the folder to exist must not take false for a
  // failure.
  EXPECT_FALSE(CreateDirectoryPath(deep.string().c_str()));
  EXPECT_TRUE(fs::is_directory(deep));
  // The checks above are EXPECTs, which let the test go on, so the temporary tree is removed after
  // a failed check too.
  fs::remove_all(root);
}

TEST(ModulePathsTest, ApplicationDataFolderIsTheUsersDataFolder) {
  ApplicationDataFolder appData;
  EXPECT_EQ(GetApplicationDataFolder().wstr(), appData.Text());
}

}  // namespace
}  // namespace dtmcore_test
