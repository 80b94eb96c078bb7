// The FDT schema folders of the stand-in frame (data/FDTSchemas/1.2 and data/FDTSchemas/1.2.1):
// the documents the DTM writes and reads validate against the folder of their frame, and the
// FDT 1.2 folder refuses what only an FDT 1.2.1 frame knows, so that the DTM's tag filter runs.
// Each table runs twice: through the XDR validator itself, and through a DOM document whose
// schemas are a schema cache filled from the folder, as the DTM loads its documents.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/ComApi.h"
#include "platform/xml/MsXml.h"
#include "platform/xml/XdrSchema.h"
#include "platform/xml/XdrValidator.h"

namespace {

namespace fs = std::filesystem;
using platform::xml::ValidateDocument;
using platform::xml::XdrError;
using platform::xml::XdrSchema;
using platform::xml::XdrSchemaSet;
using platform::xml::XdrTypeMap;

// Name of the sub-folder, not a path: the contents test joins it with "/" to each HART file name.
// The rows of the change table that need the same id as a bus category spell it out in their
// literals, so a change here doesn't reach them.
const char* const kHartFolder = "036D1498-387B-11D4-86E1-00E0987270B9";

// Reads in binary mode so that line ends arrive as stored; some search texts of the change table
// contain "\n" and must match byte for byte. A file that can't be opened gives an empty string,
// not an error, so callers have to notice that themselves.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The path starts at the source root given by a macro, so the tests don't depend on the working
// directory. A misspelt name comes back as an empty text, which a test could mistake for a refused
// document unless it checks.
std::string Fixture(const std::string& name) {
  return ReadFile(fs::path(PROJECT_SOURCE_ROOT) / "tests/frame/fixtures" / name);
}

fs::path SchemaFolder(const std::string& version) {
  return fs::path(PROJECT_SOURCE_ROOT) / "data/FDTSchemas" / version;
}

// The fixtures and schemas are ASCII.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
// Converts character by character with no code page, which is right only while each byte stands
// for the same code point, as in ASCII. A fixture with UTF-8 text would reach the DOM route
// garbled, while the validator route gets the bytes as they are.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The schema files of a frame's folder as the DTM collects them: every "*.xml" of the folder and
// its sub-folders, names starting with "." skipped; relative paths, "/" separated.
std::vector<std::string> SchemaFiles(const std::string& version) {
  // The result feeds both routes, so the validator's set and the schema cache are filled from the
  // same list in the same order.
  std::vector<std::string> files;
  const fs::path root = SchemaFolder(version);
  // The iterator is stepped by hand because skipping a sub-folder has to be told to the iterator
  // itself, which a range-based loop would hide.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".")) {
      // Without this the skip would cover only the folder's own entry: the walk would still go
      // down into it and collect the "*.xml" files inside, whose names need not start with ".".
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    // The lower-case copy serves only the test of the extension, so "A.XML" is taken too. The path
    // that is stored keeps its letter case, as it is used to open the file and to form the
    // schema's name.
    std::string lower = name;
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // A folder whose name ends in ".xml" is not listed as a schema, but the walk still enters it.
    if (it->is_regular_file() && lower.ends_with(".xml"))
      files.push_back(fs::relative(it->path(), root).generic_string());
  }
  // Directory iteration has no specified order. Sorting makes the list comparable with the
  // expected one and the load order repeatable; digits sort before letters, so the files under
  // "036D1498-..." come ahead of the "DTM..." and "FDT..." files.
  std::sort(files.begin(), files.end());
  return files;
}

// Drops the sub-folder: "036D1498-387B-11D4-86E1-00E0987270B9/FDTHARTIdentSchema.xml" becomes
// "FDTHARTIdentSchema.xml". Schema names are built from this alone, so file names have to be
// unique across a folder and its sub-folders.
std::string FileName(const std::string& relative) { return fs::path(relative).filename().string(); }

// The schemas of a folder parsed by the validator, each under "x-schema:" and its file name.
struct FolderSchemas {
  // A file ends up either here or as one entry of `faults`, made of its relative path and the
  // parser's reason.
  XdrSchemaSet set;
  std::vector<std::string> faults;
};

// A file that fails to parse doesn't stop the loop, so one run reports each broken schema of the
// folder and the others can still be used.
FolderSchemas LoadFolder(const std::string& version) {
  FolderSchemas result;
  for (const std::string& file : SchemaFiles(version)) {
    // Declared inside the loop so that each file starts with an empty error and no reason is
    // carried over from the file before.
    XdrError err;
    auto schema = XdrSchema::ParseFile((SchemaFolder(version) / file).string(), "x-schema:" + FileName(file), &err);
    if (schema)
      result.set.Add(schema);
    else
      result.faults.push_back(file + ": " + Narrow(err.reason));
  }
  return result;
}

// Parses a folder on the first request for its version and keeps it until the process ends; the
// tables ask for it once per document. The faults stay unreported here, which is why the contents
// test loads the folders itself and checks them.
const XdrSchemaSet& Schemas(const std::string& version) {
  static std::map<std::string, FolderSchemas> loaded;
  auto it = loaded.find(version);
  // std::map doesn't move its entries when others are added, so the reference returned for "1.2"
  // stays valid after "1.2.1" has been loaded.
  if (it == loaded.end()) it = loaded.emplace(version, LoadFolder(version)).first;
  return it->second.set;
}

using DocPtr = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// A document parsed and validated by the validator against the schemas of one frame's folder.
struct Validated {
  // The deleter is a function pointer and has to be named here, as a unique_ptr with such a
  // deleter can't be default-constructed. The keys of `types` are nodes of this document, so the
  // map is useful only as long as the document lives. Moving the struct keeps the nodes where they
  // are, and so the keys valid.
  DocPtr doc{nullptr, &xmlFreeDoc};
  bool valid = false;
  std::string reason;
  XdrTypeMap types;
};

// Tells two kinds of refusal apart: text that isn't well-formed never reaches the validator and
// gets a fixed reason, while a schema violation carries the validator's own. On success the reason
// stays empty.
Validated Validate(const std::string& version, const std::string& text) {
  Validated v;
  // "fixture.xml" is only the name the parser uses for the document; no such file is opened.
  // XML_PARSE_NONET keeps the parser off the network. Empty text gives a null document and so ends
  // in the branch below.
  v.doc.reset(xmlReadMemory(text.data(), static_cast<int>(text.size()), "fixture.xml", nullptr, XML_PARSE_NONET));
  if (!v.doc) {
    v.reason = "not well-formed";
    return v;
  }
  XdrError err;
  // The tree is handed over as well as the text, and callers go on reading the tree afterwards:
  // the version test expects to find attribute defaults of the schema in it, and the typing test
  // looks up its nodes in `types`.
  v.valid = ValidateDocument(v.doc.get(), Schemas(version), &v.types, &err, text);
  if (!v.valid) v.reason = Narrow(err.reason);
  return v;
}

// The schema cache of a frame's folder, filled as the DTM's loader fills it: each file added
// under "x-schema:" and its file name, by its path with "\" separators.
IXMLDOMSchemaCollectionPtr SchemaCacheOf(const std::string& version) {
  IXMLDOMSchemaCollectionPtr cache;
  // EXPECT is used because the ASSERT macros return without a value and so can't stand in a
  // function that returns something. The null check that follows does the early exit instead.
  EXPECT_EQ(cache.CreateInstance(CLSID_XMLSchemaCache30), S_OK);
  if (!cache) return cache;
  for (std::string file : SchemaFiles(version)) {
    // Taken before the separators are changed, since splitting off the file name relies on the "/"
    // that SchemaFiles writes.
    const std::string name = FileName(file);
    std::replace(file.begin(), file.end(), '/', '\\');
    const std::wstring path = Widen(SchemaFolder(version).string() + "\\" + file);
    // The result is compared for each file, so a schema that the cache refuses is named in the
    // failure and the remaining files are still added.
    EXPECT_EQ(cache->raw_add(_bstr_t(Widen("x-schema:" + name).c_str()), _variant_t(path.c_str())), S_OK) << file;
  }
  return cache;
}

// A DOM document loaded from the text with validation against a schema cache.
struct Loaded {
  // Kept after loading so that the tests can read attributes and typed values from the very
  // document that was validated.
  IXMLDOMDocument2Ptr doc;
  bool valid = false;
  std::string reason;
};

// Validation is part of loading here, so one result covers both malformed text and text that
// breaks the schemas; only the reason tells them apart.
Loaded LoadWithSchemas(IXMLDOMSchemaCollection* cache, const std::string& text) {
  Loaded l;
  EXPECT_EQ(l.doc.CreateInstance(CLSID_DOMDocument30), S_OK);
  // The verdict and the parse error are read straight after loadXML, so the load has to be
  // complete when the call returns.
  l.doc->Putasync(VARIANT_FALSE);
  // The schemas must be in place before loadXML, because the document is validated while it is
  // being parsed. The cast makes the variant carry the cache as an IDispatch pointer.
  l.doc->PutRefschemas(_variant_t(static_cast<IDispatch*>(cache)));
  l.valid = l.doc->loadXML(_bstr_t(Widen(text).c_str())) == VARIANT_TRUE;
  if (!l.valid) l.reason = Narrow(std::wstring(l.doc->GetparseError()->Getreason()));
  return l;
}

// The two ways a document meets the schemas of a folder.
enum class Route { Validator, DomDocument };

// Holds the choice of route, so that a test can ask for a verdict without knowing how it is
// reached. Tests that need more than the verdict branch on GetParam() themselves.
class FdtSchemaFolders : public ::testing::TestWithParam<Route> {
 protected:
  void SetUp() override {
    // SUCCEEDED also accepts S_FALSE, which CoInitialize returns when the thread is already
    // initialized. Such a call counts as well and needs its own CoUninitialize, which TearDown
    // makes.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // Caches are built anew for each test on the DOM route, since they are COM objects and can't
    // outlive the CoUninitialize of TearDown. The validator route leaves the map empty and uses
    // the sets kept by Schemas().
    if (GetParam() == Route::DomDocument) {
      caches_["1.2"] = SchemaCacheOf("1.2");
      caches_["1.2.1"] = SchemaCacheOf("1.2.1");
    }
  }
  void TearDown() override {
    // The caches have to be released while COM is still initialized. Left to the destructor of the
    // fixture, the release would come after CoUninitialize.
    caches_.clear();
    CoUninitialize();
  }

  // Whether the folder of that frame accepts the text; `reason` tells why not.
  bool Accepts(const std::string& version, const std::string& text, std::string* reason) {
    // Both branches overwrite `reason`, with an empty string when the text is accepted. One string
    // can therefore serve several calls in a row without showing an old reason. The parsed
    // document is dropped on return.
    if (GetParam() == Route::Validator) {
      Validated v = Validate(version, text);
      *reason = v.reason;
      return v.valid;
    }
    // at() throws for a version that SetUp made no cache for, so a further frame version has to be
    // added there before a test can ask for it.
    Loaded l = LoadWithSchemas(caches_.at(version), text);
    *reason = l.reason;
    return l.valid;
  }

  // Keyed by the folder name of the frame version, "1.2" or "1.2.1"; filled only on the DOM route.
  std::map<std::string, IXMLDOMSchemaCollectionPtr> caches_;
};

// Gives the last part of the test name, as in
// "Routes/FdtSchemaFolders.DocumentsValidateAgainstTheFolderTheyBelongTo/Validator". GoogleTest
// accepts only letters, digits and underscores here, and the names must differ from each other.
std::string RouteName(const ::testing::TestParamInfo<Route>& info) {
  return info.param == Route::Validator ? "Validator" : "DomDocument";
}

std::string RootAttribute(const Validated& v, const char* name) {
  // xmlGetProp returns a newly allocated copy, or null if there is no such attribute; the copy is
  // turned into a std::string before it is freed below.
  xmlChar* value = xmlGetProp(xmlDocGetRootElement(v.doc.get()), reinterpret_cast<const xmlChar*>(name));
  std::string result = value ? reinterpret_cast<const char*>(value) : "<none>";
  xmlFree(value);
  return result;
}

std::string RootAttribute(const Loaded& l, const char* name) {
  // A missing attribute comes back as a variant that holds no string, so the type is checked
  // before bstrVal is touched.
  _variant_t value = l.doc->GetdocumentElement()->getAttribute(_bstr_t(Widen(name).c_str()));
  return value.vt == VT_BSTR ? Narrow(value.bstrVal) : "<none>";
}

// Searches depth first in document order: the attributes of an element, then its children, then
// its next sibling. The first match wins, so a table row always speaks of the first attribute of
// that name in the file. The name is compared without its prefix: "functionId" finds
// "func:functionId".
const xmlAttr* FindAttribute(const xmlNode* node, const char* name) {
  for (; node; node = node->next) {
    // Text and comment nodes have no attributes to look at, and libxml2 defines `properties` for
    // element nodes only.
    if (node->type != XML_ELEMENT_NODE) continue;
    for (const xmlAttr* a = node->properties; a; a = a->next)
      if (xmlStrEqual(a->name, reinterpret_cast<const xmlChar*>(name))) return a;
    if (const xmlAttr* a = FindAttribute(node->children, name)) return a;
  }
  return nullptr;
}

// The DOM counterpart of the search above, with the same order and the same disregard for
// prefixes, so both routes look at the same attribute. It takes a single node and walks the
// children itself instead of following siblings.
IXMLDOMNodePtr FindAttribute(IXMLDOMNode* node, const std::wstring& name) {
  // Ends the recursion at text and comment nodes, for which the DOM has no attribute map to ask.
  if (node->GetnodeType() != NODE_ELEMENT) return nullptr;
  IXMLDOMNamedNodeMapPtr attributes = node->Getattributes();
  for (LONG i = 0; i < attributes->Getlength(); ++i) {
    IXMLDOMNodePtr a = attributes->Getitem(i);
    if (std::wstring(a->GetbaseName()) == name) return a;
  }
  IXMLDOMNodeListPtr children = node->GetchildNodes();
  for (LONG i = 0; i < children->Getlength(); ++i)
    if (IXMLDOMNodePtr found = FindAttribute(children->Getitem(i), name)) return found;
  return nullptr;
}

// A plain TEST, since the content of the folders has nothing to do with the route. It is also the
// place where a schema that doesn't parse is reported with its reason by the validator's parser.
TEST(FdtSchemaFolderContents, EachFolderHoldsTheSchemasOfItsFrame) {
  const std::vector<std::string> common = {
      "DTMAuditTrailSchema.xml",      "DTMDeviceListSchema.xml",        "DTMDocumentationSchema.xml",
      "DTMFunctionCallSchema.xml",    "DTMFunctionsSchema.xml",         "DTMIdentSchema.xml",
      "DTMInformationSchema.xml",     "DTMParameterSchema.xml",         "DTMProtocolsSchema.xml",
      "DTMStateSchema.xml",           "DTMSystemTagListSchema.xml",     "DTMTopologyScanSchema.xml",
      "FDTApplicationIdSchema.xml",   "FDTBasicChannelParameterSchema.xml", "FDTDataTypesSchema.xml",
      "FDTFailSafeDataSchema.xml",    "FDTOperationPhaseSchema.xml",    "FDTUserInformationSchema.xml",
      "FDTUserMessageSchema.xml"};
  // Kept apart from the common names because these lie one level deeper and get the folder prefix
  // when the expected list is put together.
  const std::vector<std::string> hart = {"FDTHARTChannelParameterSchema.xml", "FDTHARTCommunicationSchema.xml",
                                         "FDTHARTIdentSchema.xml"};
  for (const std::string version : {"1.2", "1.2.1"}) {
    SCOPED_TRACE(version);
    const FolderSchemas folder = LoadFolder(version);
    // front() is reached only when the expectation fails, and then the list has at least one
    // entry; on success the message is never evaluated.
    EXPECT_TRUE(folder.faults.empty()) << folder.faults.front();
    std::vector<std::string> expected = common;
    // The parent version of a connect response comes only from a parent of FDT 1.2.1 or later.
    if (version == "1.2.1") expected.push_back("FDTConnectResponseSchema.xml");
    // The protocol's own schemas lie in the folder named after the HART protocol id, which the
    // DTM looks for when the frame asks for device identification.
    for (const auto& name : hart) expected.push_back(std::string(kHartFolder) + "/" + name);
    // SchemaFiles returns a sorted list, so the expected one needs the same order; the HART paths,
    // appended last, move to the front.
    std::sort(expected.begin(), expected.end());
    // Compares whole lists, so a surplus file fails the test just as a missing one does.
    EXPECT_EQ(SchemaFiles(version), expected);
    // The 19 common and 3 HART schemas make 22 for "1.2"; the connect response makes it 23 for
    // "1.2.1". A smaller set means that some listed file did not arrive in it as a schema of its
    // own.
    EXPECT_EQ(folder.set.Size(), expected.size());
  }
}

// Each document as the DTM writes it or a frame passes it, and whether each frame's folder accepts
// it. The "-1.2.1" documents carry what only an FDT 1.2.1 frame knows; their "-filtered" forms are
// what the DTM's tag filter for an FDT 1.2 frame leaves of them.
TEST_P(FdtSchemaFolders, DocumentsValidateAgainstTheFolderTheyBelongTo) {
  // `fdt12` and `fdt121` are the verdicts expected from the folders "1.2" and "1.2.1".
  struct Case {
    const char* file;
    bool fdt12;
    bool fdt121;
  };
  const Case cases[] = {
      {"parameter-template.xml", true, true},
      {"parameter-document.xml", true, true},
      {"parameter-document-1.2.1.xml", false, true},
      {"parameter-document-1.2.1-filtered.xml", true, true},
      {"information-document.xml", true, true},
      {"information-document-1.2.1.xml", false, true},
      {"information-document-1.2.1-filtered.xml", true, true},
      {"functions-template.xml", true, true},
      {"functions-document.xml", true, true},
      {"functions-document-1.2.1.xml", false, true},
      {"functions-document-1.2.1-filtered.xml", true, true},
      {"function-call.xml", true, true},
      {"function-call-application.xml", true, true},
      {"function-call-user-interface.xml", true, true},
      {"operation-phase.xml", true, true},
      {"user-message-plain.xml", true, true},
      {"user-message-question.xml", true, true},
      {"user-message-answer.xml", true, true},
      {"user-information.xml", true, true},
      // The DTM reads these words itself and must get the document to do so.
      {"user-information-words.xml", true, true},
      {"audit-function-event-template.xml", true, true},
      {"audit-variable-event-template.xml", true, true},
      {"audit-function-event.xml", true, true},
      {"audit-variable-event.xml", true, true},
      {"documentation-template.xml", true, true},
      {"documentation-document.xml", true, true},
      {"state-transition-template.xml", true, true},
      {"state-transition.xml", true, true},
      {"state-transition-error.xml", true, true},
      {"topology-scan-empty.xml", true, true},
      {"fail-safe-data-empty.xml", true, true},
      {"protocols-template.xml", true, true},
      {"protocols-hart.xml", true, true},
      {"protocols-required.xml", true, true},
      {"channel-basic-template.xml", true, true},
      {"channel-hart.xml", true, true},
      {"channel-hart-nocommands.xml", true, true},
      {"device-list.xml", true, true},
      {"system-tag-list.xml", true, true},
      {"hart-connect-request.xml", true, true},
      {"hart-connect-request-systag.xml", true, true},
      {"hart-disconnect-request.xml", true, true},
      {"hart-data-exchange-request.xml", true, true},
      {"hart-data-exchange-request-nodata.xml", true, true},
      {"hart-abort-request.xml", true, true},
      {"hart-connect-response.xml", true, true},
      {"hart-disconnect-response.xml", true, true},
      {"hart-data-exchange-response.xml", true, true},
      {"hart-data-exchange-response-status.xml", true, true},
      {"hart-communication-error.xml", true, true},
      // Release and build of the parent's version are unknown to an FDT 1.2 frame's schemas.
      {"connect-response-default.xml", false, true},
  };
  for (const Case& c : cases) {
    const std::string text = Fixture(c.file);
    // An empty text is refused by both routes as malformed. Without this check a missing fixture
    // would satisfy a row that expects a refusal.
    ASSERT_FALSE(text.empty()) << c.file;
    std::string reason;
    // The call runs before the message is put together, so `reason` belongs to this very verdict.
    // It is empty when the folder accepted a document it should have refused.
    EXPECT_EQ(Accepts("1.2", text, &reason), c.fdt12) << c.file << " (FDT 1.2): " << reason;
    EXPECT_EQ(Accepts("1.2.1", text, &reason), c.fdt121) << c.file << " (FDT 1.2.1): " << reason;
  }
}

// One change at a time to a document that both folders accept. Every element and attribute that
// the DTM's tag filter removes for an FDT 1.2 frame is refused by the FDT 1.2 folder (so that the
// first validation fails and the filter runs) and accepted by the FDT 1.2.1 folder; the last rows
// are faults that both refuse.
TEST_P(FdtSchemaFolders, EachChangeIsJudgedByTheFolderOfItsFrame) {
  // `find` has to occur exactly once in the fixture `base`; `replace` is what stands there
  // instead. To insert something, the row repeats the found text in `replace` next to the
  // addition.
  struct Case {
    const char* what;
    const char* base;
    const char* find;
    const char* replace;
    bool fdt12;
    bool fdt121;
  };
  // Neighbouring rows isolate the cause of a refusal. Adding StandardFunctions with
  // "fdtAuditTrail" is accepted by both folders; the same element with "fdtNetworkManagement", or
  // with a moduleId, is refused by "1.2". So the new value or attribute is what counts, not the
  // added element. Some search texts run on into the following element only to be unique.
  const Case cases[] = {
      {"modified-in-device flag", "parameter-document.xml", "fdt:dataSetState='validModified'",
       "fdt:dataSetState='validModified' fdt:modifiedInDevice='0'", false, true},
      {"device-type information path", "parameter-document.xml", "classificationId=\"positioner\"",
       "classificationId=\"positioner\" deviceTypeInformationPath=\"C:\\x.txt\"", false, true},
      {"new classification id", "parameter-document.xml", "classificationId=\"positioner\"",
       "classificationId=\"universal\"", false, true},
      {"last new classification id", "parameter-document.xml", "classificationId=\"positioner\"",
       "classificationId=\"programmableController\"", false, true},
      {"DTM device-type id", "parameter-document.xml", "classificationId=\"positioner\"",
       "classificationId=\"positioner\" dtmDevTypeID=\"MXT210\"", false, true},
      {"DTM device-type id version", "parameter-document.xml", "classificationId=\"positioner\"",
       "classificationId=\"positioner\" dtmDevTypeIDVersion=\"1\"", false, true},
      {"physical layer", "parameter-document.xml", "<fdt:CommunicationTypeEntry communicationType=\"required\"/>",
       "<fdt:CommunicationTypeEntry communicationType=\"required\"/><fdt:PhysicalLayer/>", false, true},
      {"icon state", "parameter-document.xml", "<fdt:DeviceIcon path=", "<fdt:DeviceIcon deviceGraphicState=\"device\" path=",
       false, true},
      {"second icon", "parameter-document.xml", "</fdt:DtmDeviceType>",
       "<fdt:DeviceIcon path=\"C:\\second.ico\"/></fdt:DtmDeviceType>", false, true},
      {"device documents", "parameter-document.xml", "</fdt:DtmDeviceType>",
       "<fdt:DtmDocuments><fdt:DtmDocument label=\"Manual\" documentClassification=\"help\"><fdt:DocumentFile "
       "file=\"m.pdf\"/></fdt:DtmDocument></fdt:DtmDocuments></fdt:DtmDeviceType>",
       false, true},
      {"device bitmap", "parameter-document.xml", "</fdt:DtmDeviceType>",
       "<fdt:DeviceBitmap deviceGraphicState=\"\" path=\"C:\\b.bmp\"/></fdt:DtmDeviceType>", false, true},
      {"classification ids", "parameter-document.xml", "</fdt:DtmDeviceType>",
       "<fdt:ClassificationIds/></fdt:DtmDeviceType>", false, true},
      {"data-set formats", "parameter-document.xml", "</fdt:DtmDeviceType>",
       "<fdt:DataSetFormats><fdt:Current dataSetID=\"DS1\"/></fdt:DataSetFormats></fdt:DtmDeviceType>", false, true},
      {"device-type variants", "parameter-document.xml", "</fdt:DtmDeviceType>",
       "<fdt:DeviceTypeVariants><fdt:DeviceTypeVariant/></fdt:DeviceTypeVariants></fdt:DtmDeviceType>", false, true},
      {"channel information", "parameter-document.xml", "<fdt:ChannelReference idref=\"PV_Id\"/>",
       "<fdt:ChannelReference idref=\"PV_Id\"><fdt:ChannelInformation><fdt:ChannelModes><fdt:ChannelMode "
       "channelMode=\"processValue\"/></fdt:ChannelModes></fdt:ChannelInformation></fdt:ChannelReference>",
       false, true},
      {"second bus information", "parameter-document.xml", "</BusInformation>",
       "</BusInformation><BusInformation><SlaveAddress slaveAddress=\"6\"/></BusInformation>", false, true},
      {"bus category of the bus information", "parameter-document.xml",
       "xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >\n<SlaveAddress",
       "xmlns:fdt='x-schema:FDTDataTypesSchema.xml' fdt:busCategory='036D1498-387B-11D4-86E1-00E0987270B9'>\n"
       "<SlaveAddress",
       false, true},
      {"bus redundancy", "parameter-document.xml", "\n</BusInformation>", "<fdt:BusRedundancy/>\n</BusInformation>",
       false, true},
      {"two bus addresses", "parameter-document.xml", "\n</BusInformation>",
       "<MasterSlaveBus busAddress='3' busMasterConfigurationPart=''/>\n</BusInformation>", false, true},
      {"semantic information", "parameter-document.xml", "</fdt:StatusInformation></fdt:DtmVariable><fdt:DtmVariable name=\"Operating_mode\">",
       "</fdt:StatusInformation><fdt:SemanticInformation/></fdt:DtmVariable><fdt:DtmVariable name=\"Operating_mode\">",
       false, true},
      {"raw values of a range", "parameter-document.xml", "</fdt:UpperRange></fdt:Range>",
       "</fdt:UpperRange><fdt:LowerRawValue/><fdt:UpperRawValue/></fdt:Range>", false, true},
      {"string bound", "parameter-document.xml", "<fdt:LowerRange><fdt:NumberData number=\"-25\"/></fdt:LowerRange>",
       "<fdt:LowerRange><fdt:StringData string=\"A\"/></fdt:LowerRange>", false, true},
      {"time bound", "parameter-document.xml", "<fdt:UpperRange><fdt:NumberData number=\"125\"/></fdt:UpperRange>",
       "<fdt:UpperRange><fdt:TimeData time=\"2010-01-01\"/></fdt:UpperRange>", false, true},
      {"schema paths", "information-document.xml", "</fdt:SupportedLanguages>",
       "</fdt:SupportedLanguages><DtmSchemaPaths><DtmSchemaPath fdt:busCategory=\"036D1498-387B-11D4-86E1-00E0987270B9\" "
       "fdt:path=\"HART\"/></DtmSchemaPaths>",
       false, true},
      {"FDT release", "information-document.xml", "<FDTVersion major=\"1\" minor=\"2\"/>",
       "<FDTVersion major=\"1\" minor=\"2\" release=\"1\"/>", false, true},
      {"FDT build", "information-document.xml", "<FDTVersion major=\"1\" minor=\"2\"/>",
       "<FDTVersion major=\"1\" minor=\"2\" build=\"0\"/>", false, true},
      {"new classification id of a listed device type", "information-document.xml", "classificationId=\"actuator\"",
       "classificationId=\"controlValve\"", false, true},
      {"default function", "functions-document.xml", "xmlns:appId='x-schema:FDTApplicationIdSchema.xml' >",
       "xmlns:appId='x-schema:FDTApplicationIdSchema.xml' defaultFunctionId='3'>", false, true},
      {"module id of functions", "functions-document.xml", "<Functions label='---' fdt:name='' help=''>",
       "<Functions label='---' fdt:name='' help='' moduleId='M1'>", false, true},
      {"standard function of a new application", "functions-document.xml", "applicationId=\"fdtOnlineParameterize\"",
       "applicationId=\"fdtCalibration\"", false, true},
      {"new application of a function", "functions-document.xml", "applicationId=\"fdtDiagnosis\"",
       "applicationId=\"fdtIdentify\"", false, true},
      {"module id of standard functions", "functions-document.xml", "<Document help",
       "<StandardFunctions fdt:name=\"\" help=\"\" moduleId=\"M2\"><appId:ApplicationId applicationId=\"fdtAuditTrail\"/>"
       "</StandardFunctions><Document help",
       false, true},
      {"standard functions of a new application", "functions-document.xml", "<Document help",
       "<StandardFunctions fdt:name=\"\" help=\"\"><appId:ApplicationId applicationId=\"fdtNetworkManagement\"/>"
       "</StandardFunctions><Document help",
       false, true},
      {"standard functions of a known application", "functions-document.xml", "<Document help",
       "<StandardFunctions fdt:name=\"\" help=\"\"><appId:ApplicationId applicationId=\"fdtAuditTrail\"/>"
       "</StandardFunctions><Document help",
       true, true},
      {"function call of a new application", "function-call-application.xml", "applicationId='fdtOnlineParameterize'",
       "applicationId='fdtMainOperation'", false, true},
      {"required protocol with a physical layer", "protocols-required.xml",
       "<fdt:CommunicationTypeEntry communicationType=\"required\"/></fdt:BusCategory><fdt:BusCategory",
       "<fdt:CommunicationTypeEntry communicationType=\"required\"/><fdt:PhysicalLayer/></fdt:BusCategory><fdt:BusCategory",
       false, true},
      // Faults that both folders refuse.
      {"unknown classification id", "parameter-document.xml", "classificationId=\"positioner\"",
       "classificationId=\"valvePositioner\"", false, false},
      {"data-set state in other letter case", "parameter-document.xml", "fdt:dataSetState='validModified'",
       "fdt:dataSetState='ValidModified'", false, false},
      {"empty application id", "functions-document.xml", "applicationId=\"fdtOnlineParameterize\"", "applicationId=\"\"",
       false, false},
      {"function id that is no number", "function-call.xml", "func:functionId='10'", "func:functionId='ten'", false, false},
      {"operation phase in other letter case", "function-call.xml", "ops:operationPhase='runtime'",
       "ops:operationPhase='Runtime'", false, false},
      {"command number above 255", "hart-data-exchange-request.xml", "commandNumber='35'", "commandNumber='256'", false,
       false},
      {"empty command number", "hart-data-exchange-request.xml", "commandNumber='35'", "commandNumber=''", false, false},
      {"device status that is no number", "hart-data-exchange-response.xml", "deviceStatus='64'", "deviceStatus='x40'",
       false, false},
      {"default button outside the table", "user-message-question.xml", "messageDefault='buttonCancel'",
       "messageDefault=''", false, false},
      {"misspelt button set", "user-message-question.xml", "messageButtons='buttonsOkCancel'",
       "messageButtons='buttonsOKCancel'", false, false},
      {"empty message type", "user-message-plain.xml", "messageType='messageStop'", "messageType=''", false, false},
      {"documentation list after a variable", "documentation-document.xml", "<DocumentVariables fdt:name='General'/>",
       "<DocumentVariable fdt:name='x' fdt:display='y'/><DocumentVariables fdt:name='General'/>", false, false},
  };
  for (const Case& c : cases) {
    // Each row starts from a fresh copy of the fixture, so changes never add up and a verdict can
    // be put down to a single change.
    std::string text = Fixture(c.base);
    const size_t at = text.find(c.find);
    // Covers a missing fixture as well, whose text is empty. Going on would make replace() throw,
    // as npos lies beyond the end of the text.
    ASSERT_NE(at, std::string::npos) << c.what;
    // With a second occurrence it would be left to chance whether the intended place is the one
    // changed. The search starts one character further on, so it would find an overlapping match
    // too.
    ASSERT_EQ(text.find(c.find, at + 1), std::string::npos) << c.what << ": the text to change is not unique";
    // The length is that of the found text, not of the new one: "commandNumber='35'" has 18
    // characters and gives way to the 19 of "commandNumber='256'", a value one above what an
    // unsigned byte can hold.
    text.replace(at, std::string(c.find).size(), c.replace);
    std::string reason;
    EXPECT_EQ(Accepts("1.2", text, &reason), c.fdt12) << c.what << " (FDT 1.2): " << reason;
    EXPECT_EQ(Accepts("1.2.1", text, &reason), c.fdt121) << c.what << " (FDT 1.2.1): " << reason;
  }
}

// The DTM learns the version of the installed HART communication schema from the default that a
// validated load gives the root of a sample connect request.
TEST_P(FdtSchemaFolders, HartSchemaGivesItsVersionToAValidatedDocument) {
  std::string named = Fixture("hart-connect-request.xml");
  // Five characters, "<FDT " with its space, are replaced, so that an element whose name merely
  // begins with FDT can't match. "7.3" is the default of neither folder; if a default overwrote a
  // given value, the last row would show it.
  named.replace(named.find("<FDT "), 5, "<FDT schemaVersion='7.3' ");
  struct Case {
    // Holds the text itself and not a file name, because one of the documents exists only in
    // memory.
    std::string text;
    const char* fdt12;
    const char* fdt121;
  };
  // The same text is expected to give "1.2" with one folder and "1.21" with the other, so the
  // value can only come from the schema. It is the version the HART schema states, which is why it
  // is written differently from the folder name "1.2.1".
  const Case cases[] = {
      {Fixture("hart-connect-request-systag.xml"), "1.2", "1.21"},
      {Fixture("hart-data-exchange-response.xml"), "1.2", "1.21"},
      // A document that names its version keeps it.
      {named, "7.3", "7.3"},
  };
  for (const Case& c : cases) {
    for (const std::string version : {"1.2", "1.2.1"}) {
      const std::string expected = version == "1.2" ? c.fdt12 : c.fdt121;
      if (GetParam() == Route::Validator) {
        const Validated v = Validate(version, c.text);
        // Stops here on a refusal, since the defaults are looked for in a validated document and a
        // missing one would only hide the real reason.
        ASSERT_TRUE(v.valid) << v.reason;
        EXPECT_EQ(RootAttribute(v, "schemaVersion"), expected) << version;
      } else {
        const Loaded l = LoadWithSchemas(caches_.at(version), c.text);
        ASSERT_TRUE(l.valid) << l.reason;
        EXPECT_EQ(RootAttribute(l, "schemaVersion"), expected) << version;
      }
    }
  }
}

// Typed values where the DTM reads a typed value (the function id of a function call, the HART
// command number and status bytes); text everywhere else, so that what the DTM compares as words
// stays words.
TEST_P(FdtSchemaFolders, ValuesAreTypedOnlyWhereTheDtmReadsThemTyped) {
  struct Case {
    const char* file;
    const char* attribute;
    const char* type;  // empty: untyped text
  };
  // The type hangs on the document's schema, not on the attribute's name: functionId is "i4" in a
  // function call but text in the functions document, and commandNumber is "ui1" in a data
  // exchange but text in the channel document. A type given to the wrong one of these would be
  // caught here.
  const Case cases[] = {
      {"function-call.xml", "functionId", "i4"},
      {"hart-data-exchange-request.xml", "commandNumber", "ui1"},
      {"hart-data-exchange-response.xml", "commandNumber", "ui1"},
      {"hart-data-exchange-response.xml", "deviceStatus", "ui1"},
      {"hart-data-exchange-response.xml", "value", "ui1"},
      {"functions-document.xml", "functionId", ""},
      {"functions-document.xml", "enabled", ""},
      {"user-information.xml", "administrator", ""},
      {"user-information.xml", "userLevel", ""},
      {"parameter-document.xml", "slaveAddress", ""},
      {"hart-connect-request.xml", "shortAddress", ""},
      {"hart-data-exchange-request.xml", "byteArray", ""},
      {"channel-hart.xml", "commandNumber", ""},
      {"information-document.xml", "major", ""},
  };
  for (const std::string version : {"1.2", "1.2.1"}) {
    for (const Case& c : cases) {
      const std::string where = std::string(c.file) + " @" + c.attribute + " (" + version + ")";
      if (GetParam() == Route::Validator) {
        // Kept in a variable because `attr` and the keys of `v.types` point into its document.
        const Validated v = Validate(version, Fixture(c.file));
        ASSERT_TRUE(v.valid) << where << ": " << v.reason;
        const xmlAttr* attr = FindAttribute(xmlDocGetRootElement(v.doc.get()), c.attribute);
        ASSERT_NE(attr, nullptr) << where;
        // The map is keyed by node pointers. libxml2 lays out xmlAttr with the same leading fields
        // as xmlNode, and the cast keeps the address, which is all that the lookup needs.
        auto it = v.types.find(reinterpret_cast<const xmlNode*>(attr));
        // An attribute with no entry in the map counts as untyped. For the text rows an explicit
        // "string" is accepted as well, since both leave the value as words.
        const std::string type = it == v.types.end() ? "" : it->second;
        if (*c.type)
          EXPECT_EQ(type, c.type) << where;
        else
          EXPECT_TRUE(type.empty() || type == "string") << where << " is typed " << type;
      } else {
        const Loaded l = LoadWithSchemas(caches_.at(version), Fixture(c.file));
        ASSERT_TRUE(l.valid) << where << ": " << l.reason;
        IXMLDOMNodePtr attr = FindAttribute(l.doc->GetdocumentElement(), Widen(c.attribute));
        ASSERT_TRUE(attr) << where;
        // The typed value is a variant whose `vt` shows how the schema made the DOM convert the
        // text. Only this kind is compared, not the value.
        const _variant_t value = attr->GetnodeTypedValue();
        // "i4" maps to VT_I4 and "ui1" to VT_UI1; whatever else stands in the table is expected as
        // a string. A row with a further type therefore needs its own branch here, or this route
        // would demand text for it.
        const VARTYPE expected = std::string(c.type) == "i4" ? VT_I4 : std::string(c.type) == "ui1" ? VT_UI1 : VT_BSTR;
        EXPECT_EQ(value.vt, expected) << where;
      }
    }
  }
}

// Runs the four parameterized tests once per route, eight in all. A new route needs a value here,
// a name in RouteName and a branch wherever a test or Accepts asks for GetParam().
INSTANTIATE_TEST_SUITE_P(Routes, FdtSchemaFolders, ::testing::Values(Route::Validator, Route::DomDocument),
                         RouteName);

}  // namespace
