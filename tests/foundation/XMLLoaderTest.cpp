/*
 * Tests CXMLLoaderImpl and its namespace managers against the platform's DOM, with a
 * CapturingLogger collecting what is logged. A load parses a text or file and applies the
 * manager's prefix declarations to later queries on the document; a failed load throws
 * CBaseException and leaves a report in GetLastErrorText. The folder tests add a temporary tree
 * and a schema collection that records what it is given, while one test fills the platform's own
 * cache from the frame's schema folder. The last test looks at the process-wide objects.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "foundation/XMLLoaderImpl.h"
#include "tests/foundation/XmlTestSupport.h"
#include "tests/support/CapturingLogger.h"

namespace {

const wchar_t kCacheWarning[] = L"XML validation not possible. Schema cache is not available yet!";

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }
// Searching backwards from position 0 can match only at the start, so the rest of a long text is
// not scanned.
bool BeginsWith(const std::wstring& text, const std::wstring& part) { return text.rfind(part, 0) == 0; }

// The cast to unsigned shows a negative code as its 32-bit pattern in lower-case digits without a
// prefix: -1 gives ffffffff. Eight digits and the terminator fit well within the 16 characters.
std::wstring Hex(LONG code) {
  wchar_t buffer[16];
  std::swprintf(buffer, 16, L"%x", static_cast<unsigned>(code));
  return buffer;
}

// The function id of a loaded function call.
std::wstring FunctionIdOf(IXMLDOMDocument2* document) {
  // The query relies on func being declared, so the document must come from a load with the common
  // manager.
  return document->selectSingleNode(L"//FDTFunctionCall/@func:functionId")->Gettext().wstr();
}

// Each test gets a loader of its own, without a schema cache until the test sets one or loads a
// folder, so reports and caches do not carry over from one test to the next.
class XMLLoaderTest : public ComThreadTest {
 protected:
  CXMLLoaderImpl loader;
  CapturingLogger log;
};

TEST_F(XMLLoaderTest, EmptyTextThrowsInvalidFormatWithTheReportKept) {
  CBaseException error = CaughtBaseException([&] { loader.LoadFromString(L"", false, GetNullNamespaceManager()); });
  ASSERT_TRUE(error.IsSet());
  EXPECT_EQ(error.GetErrorCode(), 0x20E);
  EXPECT_TRUE(Contains(error.GetLocation().wstr(), L"CXMLLoaderImpl::LoadFromString"));
  std::wstring report = loader.GetLastErrorText().wstr();
  EXPECT_TRUE(BeginsWith(report, L"Error #: ")) << report;
  // The exception carries the same report that the loader keeps, so a handler can show it without
  // reaching the loader.
  EXPECT_EQ(error.GetAdditionalInfo().wstr(), report);
}

// The report is built from the document's parse error: compare it with what a document of its
// own says about the same text.
TEST_F(XMLLoaderTest, ParseErrorReportLayout) {
  // The element b is still open when </a> arrives on the second line, so the reported line is not
  // simply the first.
  const wchar_t* text = L"<a>\n  <b></a>";
  IXMLDOMDocument2Ptr reference(CLSID_DOMDocument30);
  ASSERT_EQ(reference->loadXML(text), VARIANT_FALSE);
  IXMLDOMParseErrorPtr parseError = reference->GetparseError();
  ASSERT_LT(parseError->GeterrorCode(), 0) << "a parse error is a failure HRESULT";

  EXPECT_THROW(loader.LoadFromString(text, false, GetNullNamespaceManager()), CBaseException);
  std::wstring expected = L"Error #: " + Hex(parseError->GeterrorCode()) + L"\n Line #: " +
                          std::to_wstring(parseError->Getline()) + L"\n LinePos #: " +
                          std::to_wstring(parseError->Getlinepos()) + L"\n Position in File #: " +
                          std::to_wstring(parseError->Getfilepos()) + L"\n Reason in File #: " +
                          parseError->Getreason().wstr();
  // When the parser offers no source text, the report leaves out the whole entry, label included.
  if (parseError->GetsrcText().length() != 0) expected += L"\n Source Text #: " + parseError->GetsrcText().wstr();
  EXPECT_EQ(loader.GetLastErrorText().wstr(), expected);
  EXPECT_EQ(Hex(parseError->GeterrorCode()).size(), 8u) << "a negative code shows its 32 bits";
  EXPECT_FALSE(Contains(expected, L"Document URL")) << "a text has no URL";
}

TEST_F(XMLLoaderTest, FilesLoadAndTheirFailuresNameTheFile) {
  TemporaryFolder folder("xmlloader-files");
  folder.Write("good.xml", "<Settings level='3'/>");
  folder.Write("bad.xml", "<Settings>");
  std::wstring good = (folder.Path() / "good.xml").wstring();
  std::wstring bad = (folder.Path() / "bad.xml").wstring();

  IXMLDOMDocument2Ptr document = loader.LoadFromFile(good.c_str(), false, GetNullNamespaceManager());
  EXPECT_EQ(document->selectSingleNode(L"/Settings/@level")->Gettext(), _bstr_t(L"3"));

  // A malformed file and a missing one fail alike: same error code, same location and a report in
  // the same layout.
  for (const std::wstring& path : {bad, (folder.Path() / "missing.xml").wstring()}) {
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    CBaseException error = CaughtBaseException([&] { loader.LoadFromFile(path.c_str(), false, GetNullNamespaceManager()); });
    EXPECT_EQ(error.GetErrorCode(), 0x20E);
    EXPECT_TRUE(Contains(error.GetLocation().wstr(), L"CXMLLoaderImpl::LoadFromFile"));
    EXPECT_TRUE(BeginsWith(loader.GetLastErrorText().wstr(), L"Error #: "));
  }
  // This looks at the report of the last pass, the missing file. Unlike the report for a text, it
  // has a URL entry.
  EXPECT_TRUE(Contains(loader.GetLastErrorText().wstr(), L"\n Document URL #: "));
}

TEST_F(XMLLoaderTest, LastErrorTextIsResetBySchemaOperations) {
  EXPECT_THROW(loader.LoadFromString(L"<a>", false, GetNullNamespaceManager()), CBaseException);
  ASSERT_NE(loader.GetLastErrorText().length(), 0u);
  // The report is cleared even though this loader has no cache to release.
  loader.ReleaseSchemaCache();
  EXPECT_EQ(loader.GetLastErrorText().length(), 0u);

  EXPECT_THROW(loader.LoadFromString(L"<a>", false, GetNullNamespaceManager()), CBaseException);
  RecordingSchemaCollection* cache = new RecordingSchemaCollection;
  loader.SetSchemaCache(cache);
  // The test gives up its own reference here, so from now on the collection lives on the loader's.
  cache->Release();
  // An empty list adds no schema and still clears the report, so the reset belongs to the call and
  // not to a successful addition.
  loader.AddSchemas(L"folder", {});
  EXPECT_EQ(loader.GetLastErrorText().length(), 0u);
  // A successful load leaves the last report alone.
  EXPECT_THROW(loader.LoadFromString(L"<a>", false, GetNullNamespaceManager()), CBaseException);
  loader.LoadFromString(L"<a/>", false, GetNullNamespaceManager());
  EXPECT_TRUE(BeginsWith(loader.GetLastErrorText().wstr(), L"Error #: "));
}

// The five prefixes, each queried on a document that writes other prefixes for the same
// namespaces; a declared prefix matches by namespace, so a prefix bound to another namespace
// does not match.
TEST_F(XMLLoaderTest, CommonManagerAnswersItsFivePrefixes) {
  const wchar_t* text =
      L"<root xmlns:a='x-schema:FDTDataTypesSchema.xml' xmlns:b='x-schema:DTMInformationSchema.xml'"
      L" xmlns:c='x-schema:FDTApplicationIdSchema.xml' xmlns:d='x-schema:DTMFunctionsSchema.xml'"
      L" xmlns:e='x-schema:FDTOperationPhaseSchema.xml'>"
      L"<a:One/><b:Two/><c:Three/><d:Four/><e:Five/></root>";
  IXMLDOMDocument2Ptr common = loader.LoadFromString(text, false, GetFdtCommonNamespaceManager());
  IXMLDOMDocument2Ptr plain = loader.LoadFromString(text, false, GetNullNamespaceManager());
  struct Case {
    const wchar_t* query;
    const wchar_t* found;
  };
  for (const Case& c : {Case{L"//fdt:One", L"a:One"}, Case{L"//dtmInfo:Two", L"b:Two"}, Case{L"//appId:Three", L"c:Three"},
                        Case{L"//func:Four", L"d:Four"}, Case{L"//ops:Five", L"e:Five"}}) {
    SCOPED_TRACE(testing::Message() << c.query);
    IXMLDOMNodePtr node = common->selectSingleNode(c.query);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetnodeName(), _bstr_t(c.found));
    EXPECT_FALSE(plain->selectSingleNode(c.query)) << "without declarations the prefix is taken as written";
  }
  // The element Two exists, but in the DTMInformationSchema namespace and not in the one fdt
  // stands for.
  EXPECT_FALSE(common->selectSingleNode(L"//fdt:Two"));
}

// Without declarations a prefix means the prefix the document writes.
TEST_F(XMLLoaderTest, NullManagerMatchesPrefixesAsWritten) {
  IXMLDOMDocument2Ptr document = loader.LoadFromString(
      L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:DtmDeviceType name='x'/></FDT>", false,
      GetNullNamespaceManager());
  EXPECT_TRUE(document->selectSingleNode(L"//fdt:DtmDeviceType"));
  EXPECT_EQ(document->getProperty(L"SelectionNamespaces"), _variant_t(L""));
}

TEST_F(XMLLoaderTest, ManagersWriteTheirDeclarations) {
  // Each declaration ends with a space, the last one included, and the comparisons below are
  // exact.
  const std::wstring five =
      L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' "
      L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml' "
      L"xmlns:ops='x-schema:FDTOperationPhaseSchema.xml' ";
  CFdtCommonNamespaceManager common;
  EXPECT_EQ(common.GetDeclarations().wstr(), five);
  // The common manager ignores additions: its declarations stay the same five, both in its own
  // answer and on a loaded document.
  common.AddNamespace(L"x", L"urn:x");
  EXPECT_EQ(common.GetDeclarations().wstr(), five);
  IXMLDOMDocument2Ptr document = loader.LoadFromString(L"<a/>", false, common);
  EXPECT_EQ(_bstr_t(document->getProperty(L"SelectionNamespaces")).wstr(), five);

  CNamespaceManager own;
  document = loader.LoadFromString(L"<a/>", false, own);
  EXPECT_EQ(document->getProperty(L"SelectionNamespaces"), _variant_t(L"")) << "nothing declared, nothing set";
  own.AddNamespace(L"devList", L"x-schema:DTMDeviceListSchema.xml");
  own.AddNamespace(L"p", L"urn:p");
  // Declarations appear in the order in which they were added.
  EXPECT_EQ(own.GetDeclarations().wstr(), L"xmlns:devList='x-schema:DTMDeviceListSchema.xml' xmlns:p='urn:p' ");
  document = loader.LoadFromString(L"<devList:List xmlns:devList='x-schema:DTMDeviceListSchema.xml'/>", false, own);
  EXPECT_TRUE(document->selectSingleNode(L"/devList:List"));
}

// Validation asked for without a schema cache: one warning per document, and the text loads.
TEST_F(XMLLoaderTest, ValidationWithoutCacheWarnsOncePerDocument) {
  loader.LoadFromString(L"<a/>", true, GetNullNamespaceManager());
  loader.LoadFromString(L"<b/>", true, GetNullNamespaceManager());
  // This load asks for no validation and so adds no warning, which leaves two entries for three
  // loads.
  loader.LoadFromString(L"<c/>", false, GetNullNamespaceManager());
  std::vector<LoggedEntry> entries = log.Entries();
  ASSERT_EQ(entries.size(), 2u);
  for (const LoggedEntry& entry : entries) {
    EXPECT_EQ(entry.level, 2);
    EXPECT_EQ(entry.message, kCacheWarning);
    EXPECT_TRUE(Contains(entry.location, L"CXMLLoaderImpl::LoadFromString"));
  }
}

TEST_F(XMLLoaderTest, DocumentSettingsFollowValidationAndResolveExternals) {
  struct Case {
    bool validate;
    bool resolveExternals;
    VARIANT_BOOL expectedResolve;
  };
  // Asking for validation turns resolveExternals on even when the loader's setting is off.
  // validateOnParse stays off in all three cases because the loader has no schema cache.
  for (const Case& c : {Case{false, false, VARIANT_FALSE}, Case{false, true, VARIANT_TRUE}, Case{true, false, VARIANT_TRUE}}) {
    SCOPED_TRACE(testing::Message() << "validate " << c.validate << ", resolve " << c.resolveExternals);
    // Has to come before the load, which applies the setting to the document it creates.
    loader.SetResolveExternals(c.resolveExternals);
    IXMLDOMDocument2Ptr document = loader.LoadFromString(L"<a/>", c.validate, GetNullNamespaceManager());
    EXPECT_EQ(document->GetresolveExternals(), c.expectedResolve);
    EXPECT_EQ(document->GetvalidateOnParse(), VARIANT_FALSE) << "nothing to validate against";
    EXPECT_EQ(document->Getasync(), VARIANT_FALSE);
  }
}

// Both calls check a named text and differ in how a failure surfaces: IsValid answers false and
// logs one entry, Validate throws and logs nothing that is checked here. The name passed first
// ends up between the arrows of the message, followed on the next line by the parser's report.
TEST_F(XMLLoaderTest, IsValidLogsAndValidateThrows) {
  EXPECT_TRUE(loader.IsValid(L"Parameters", L"<a/>", false));
  EXPECT_TRUE(log.Entries().empty());

  EXPECT_FALSE(loader.IsValid(L"Parameters", L"<a>", false));
  std::vector<LoggedEntry> entries = log.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, 2);
  EXPECT_EQ(entries[0].context, L"");
  EXPECT_TRUE(Contains(entries[0].location, L"CXMLLoaderImpl::IsValid"));
  EXPECT_EQ(entries[0].message, L"Invalid XML format");
  EXPECT_TRUE(BeginsWith(entries[0].additionalInfo, L"XML validation at -->Parameters<-- failed!\nError #: "))
      << entries[0].additionalInfo;

  EXPECT_NO_THROW(loader.Validate(L"Functions", L"<a/>", false));
  CBaseException error = CaughtBaseException([&] { loader.Validate(L"Functions", L"", false); });
  EXPECT_EQ(error.GetErrorCode(), 0x20E);
  EXPECT_TRUE(Contains(error.GetLocation().wstr(), L"CXMLLoaderImpl::Validate"));
  EXPECT_EQ(error.GetAdditionalInfo().wstr(), L"XML validation at -->Functions<-- failed!\n" + loader.GetLastErrorText().wstr());
}

TEST_F(XMLLoaderTest, CheckNamespaceComparesExactly) {
  IXMLDOMDocument2Ptr document = loader.LoadFromString(
      L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:ops='x-schema:FDTOperationPhaseSchema.xml'>"
      L"<ops:OperationPhase/></FDT>",
      false, GetFdtCommonNamespaceManager());
  // The first URI belongs to the nested element and the second is the root's default namespace, so
  // the check has to look further than the root.
  EXPECT_NO_THROW(loader.CheckNamespace(document, L"x-schema:FDTOperationPhaseSchema.xml"));
  EXPECT_NO_THROW(loader.CheckNamespace(document, L"x-schema:DTMFunctionCallSchema.xml"));
  IXMLDOMDocument2Ptr plain = loader.LoadFromString(L"<FDT/>", false, GetNullNamespaceManager());
  struct Case {
    IXMLDOMDocument2* document;
    const wchar_t* uri;
  };
  // Different letter case, a missing extension, an absent namespace, a document without namespaces
  // and a null document all fail the same way. The manager of the first document declares the
  // FDTDataTypesSchema namespace for queries, but the text itself does not use it, so such
  // declarations do not count.
  for (const Case& c : {Case{document, L"x-schema:fdtoperationphaseschema.xml"}, Case{document, L"x-schema:FDTOperationPhaseSchema"},
                        Case{document, L"x-schema:FDTDataTypesSchema.xml"}, Case{plain, L"x-schema:DTMFunctionCallSchema.xml"},
                        Case{nullptr, L"x-schema:DTMFunctionCallSchema.xml"}}) {
    CBaseException error = CaughtBaseException([&] { loader.CheckNamespace(c.document, c.uri); });
    EXPECT_EQ(error.GetErrorCode(), 0x20E) << c.uri;
    EXPECT_EQ(error.GetAdditionalInfo(), _bstr_t(c.uri));
    EXPECT_TRUE(Contains(error.GetLocation().wstr(), L"CXMLLoaderImpl::CheckNamespace"));
  }
}

// The schema folder of the fixture: two schema files, files that are not schemas, a sub-folder
// listed between the two files, and hidden entries.
class SchemaFolderTest : public XMLLoaderTest {
 protected:
  void SetUp() override {
    XMLLoaderTest::SetUp();
    for (const char* name : {"A.xml", "B.XML", "c.xsd", "Am/D.xml", "Am/notes.txt", ".hidden.xml", ".hiddendir/E.xml"})
      folder.Write(name, "<Schema/>");
    // The fixture keeps the reference it gets here until TearDown, so a test can still read the
    // record after the loader has released its cache.
    cache = new RecordingSchemaCollection;
    loader.SetSchemaCache(cache);
  }
  void TearDown() override {
    cache->Release();
    XMLLoaderTest::TearDown();
  }
  // Gives a location in the form the loader passes on, joined with a backslash: for Am\D.xml it is
  // the folder's path followed by \Am\D.xml.
  std::wstring In(const std::wstring& relative) const { return folder.WidePath() + L"\\" + relative; }

  TemporaryFolder folder{"xmlloader-schemas"};
  RecordingSchemaCollection* cache = nullptr;
};

// The extension is matched without regard to case, so B.XML counts, while the .xsd and .txt files
// and the hidden entries are passed over. The namespace is "x-schema:" plus the bare file name, so
// Am\D.xml becomes x-schema:D.xml. With recursion the sub-folder is entered where it is listed,
// which puts D.xml between A.xml and B.XML.
TEST_F(SchemaFolderTest, LoadsTheFolderInListingOrder) {
  struct Case {
    bool recurse;
    std::vector<std::pair<std::wstring, std::wstring>> expected;
  };
  for (const Case& c :
       {Case{false, {{L"x-schema:A.xml", L"A.xml"}, {L"x-schema:B.XML", L"B.XML"}}},
        Case{true, {{L"x-schema:A.xml", L"A.xml"}, {L"x-schema:D.xml", L"Am\\D.xml"}, {L"x-schema:B.XML", L"B.XML"}}}}) {
    SCOPED_TRACE(c.recurse ? "recursive" : "flat");
    // Both passes share one loader and one collection. Without clearing the record, the additions
    // of the first pass would still be there in the second.
    cache->added.clear();
    EXPECT_TRUE(loader.LoadSchemasFromFolder(folder.WidePath().c_str(), c.recurse));
    std::vector<std::pair<std::wstring, std::wstring>> expected;
    // The table holds names relative to the folder, because the temporary path is known only at
    // run time.
    for (auto& entry : c.expected) expected.emplace_back(entry.first, In(entry.second));
    EXPECT_EQ(cache->added, expected);
  }
}

TEST_F(SchemaFolderTest, AddingASchemaTwiceAddsItOnce) {
  EXPECT_TRUE(loader.LoadSchemasFromFolder(folder.WidePath().c_str(), false));
  EXPECT_FALSE(loader.LoadSchemasFromFolder(folder.WidePath().c_str(), false)) << "every schema is held already";
  EXPECT_EQ(cache->AddedNamespaces(), (std::vector<std::wstring>{L"x-schema:A.xml", L"x-schema:B.XML"}));

  EXPECT_FALSE(loader.AddSchemas(folder.WidePath().c_str(), {L"A.xml"}));
  // D.xml is named twice: the first mention adds it, which is enough for the answer true, and the
  // second finds it already held.
  EXPECT_TRUE(loader.AddSchemas(folder.WidePath().c_str(), {L"Am\\D.xml", L"Am\\D.xml"}));
  EXPECT_EQ(cache->AddedNamespaces(),
            (std::vector<std::wstring>{L"x-schema:A.xml", L"x-schema:B.XML", L"x-schema:D.xml"}));
  // Meeting a schema that is already held is not an error, so nothing is logged for it.
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(SchemaFolderTest, AddSchemasJoinsFolderAndNames) {
  // The names are added in the order given, here B.XML before A.xml, and not in listing order.
  EXPECT_TRUE(loader.AddSchemas(folder.WidePath().c_str(), {L"B.XML", L"A.xml"}));
  EXPECT_EQ(cache->added, (std::vector<std::pair<std::wstring, std::wstring>>{{L"x-schema:B.XML", In(L"B.XML")},
                                                                               {L"x-schema:A.xml", In(L"A.xml")}}));
  // An empty folder name is replaced by the current directory, which gives .\Z.xml and not a path
  // starting at the root.
  EXPECT_TRUE(loader.AddSchemas(L"", {L"Z.xml"}));
  EXPECT_EQ(cache->added.back(), (std::pair<std::wstring, std::wstring>{L"x-schema:Z.xml", L".\\Z.xml"}));
}

TEST_F(SchemaFolderTest, AFailedAddIsLoggedAndTheOthersAreAdded) {
  // The value is compared with part of the location, so this one makes a single file of the folder
  // fail.
  cache->failingLocation = L"B.XML";
  // The answer tells whether at least one schema was added. A.xml and D.xml were, so the failure
  // of B.XML neither stops the walk nor makes the answer false.
  EXPECT_TRUE(loader.LoadSchemasFromFolder(folder.WidePath().c_str(), true));
  EXPECT_EQ(cache->AddedNamespaces(), (std::vector<std::wstring>{L"x-schema:A.xml", L"x-schema:D.xml"}));
  std::vector<LoggedEntry> entries = log.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, 1);
  EXPECT_TRUE(Contains(entries[0].location, L"CXMLLoaderImpl::AddSchema"));
  // The full path of the failing file goes out through Write, separately from the entry made with
  // Log.
  EXPECT_EQ(log.Written(), (std::vector<std::wstring>{In(L"B.XML")}));

  cache->failingLocation = L".xml";
  // The only schema named fails, so nothing is added and the answer is false.
  EXPECT_FALSE(loader.AddSchemas(folder.WidePath().c_str(), {L"F.xml"}));
}

TEST_F(SchemaFolderTest, MissingFolderAddsNothing) {
  // A folder that does not exist is reported through the answer alone, without an exception.
  EXPECT_FALSE(loader.LoadSchemasFromFolder((folder.WidePath() + L"\\missing").c_str(), true));
  EXPECT_TRUE(cache->added.empty());
}

TEST_F(SchemaFolderTest, SchemaCacheIsHeldAndReleased) {
  IXMLDOMSchemaCollectionPtr held = loader.GetSchemaCache();
  EXPECT_EQ(held.GetInterfacePtr(), static_cast<IXMLDOMSchemaCollection*>(cache));
  loader.ReleaseSchemaCache();
  EXPECT_FALSE(loader.GetSchemaCache());
}

// The frame's FDT 1.2 schema folder in the platform's schema cache: every schema of the folder and
// of its protocol sub-folder is added once, and validating loads then check documents against
// them.
TEST_F(XMLLoaderTest, ValidatesAgainstTheFrameSchemaFolder) {
  std::filesystem::path schemas = std::filesystem::path(PROJECT_SOURCE_ROOT) / "data" / "FDTSchemas" / "1.2";
  size_t files = 0;
  // Counting on disk keeps the test valid when schemas are added to the folder. The count takes
  // only the lower-case extension, while the loader also accepts .XML. Two files of the same name
  // in different sub-folders would share one namespace and upset the comparison too.
  for (auto& entry : std::filesystem::recursive_directory_iterator(schemas))
    if (entry.is_regular_file() && entry.path().extension() == ".xml") ++files;
  // No cache was set on this loader before, so loading the folder has to create one.
  ASSERT_TRUE(loader.LoadSchemasFromFolder(schemas.wstring().c_str(), true));
  IXMLDOMSchemaCollectionPtr cache = loader.GetSchemaCache();
  ASSERT_TRUE(cache);
  EXPECT_EQ(static_cast<size_t>(cache->Getlength()), files);
  EXPECT_TRUE(cache->get(L"x-schema:FDTHARTCommunicationSchema.xml")) << "the protocol sub-folder is loaded";
  // Everything is already held, so the second load adds nothing; the log must stay empty after
  // both.
  EXPECT_FALSE(loader.LoadSchemasFromFolder(schemas.wstring().c_str(), true));
  EXPECT_TRUE(log.Entries().empty());

  const wchar_t* call =
      L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
      L"<FDTFunctionCall func:functionId='%ls'/></FDT>";
  // Fills the function id into the template. With ids as short as these the text stays well below
  // 512 characters.
  auto callWith = [&](const wchar_t* id) {
    wchar_t text[512];
    std::swprintf(text, 512, call, id);
    return std::wstring(text);
  };
  IXMLDOMDocument2Ptr document = loader.LoadFromString(callWith(L"3").c_str(), true, GetFdtCommonNamespaceManager());
  EXPECT_EQ(FunctionIdOf(document), L"3");
  EXPECT_TRUE(loader.IsValid(L"FunctionCall", callWith(L"3").c_str(), true));

  // With "three" the text is still well formed, so the failure can come only from checking the id
  // against the schemas. The two calls below repeat the text through IsValid and then without
  // validation.
  CBaseException error = CaughtBaseException(
      [&] { loader.LoadFromString(callWith(L"three").c_str(), true, GetFdtCommonNamespaceManager()); });
  EXPECT_EQ(error.GetErrorCode(), 0x20E);
  EXPECT_TRUE(BeginsWith(loader.GetLastErrorText().wstr(), L"Error #: ")) << loader.GetLastErrorText().wstr();
  EXPECT_FALSE(loader.IsValid(L"FunctionCall", callWith(L"three").c_str(), true));
  EXPECT_NO_THROW(loader.LoadFromString(callWith(L"three").c_str(), false, GetFdtCommonNamespaceManager()))
      << "without validation only the form counts";
}

// The process-wide loader and namespace managers: one object each, the loader without a cache.
TEST_F(XMLLoaderTest, ProcessWideObjects) {
  EXPECT_EQ(GetXMLLoader(), GetXMLLoader());
  // This loader is separate from the one in the fixture, so caches set there do not reach it. The
  // expectation holds only as long as nothing else in the same process gives the shared loader a
  // cache.
  EXPECT_FALSE(GetXMLLoader()->GetSchemaCache());
  EXPECT_EQ(&GetNullNamespaceManager(), &GetNullNamespaceManager());
  EXPECT_EQ(&GetFdtCommonNamespaceManager(), &GetFdtCommonNamespaceManager());
  EXPECT_EQ(GetFdtCommonNamespaceManager().GetDeclarations(), CFdtCommonNamespaceManager().GetDeclarations());
}

}  // namespace
