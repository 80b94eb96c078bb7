// Loading from text and from files, saving, the document's defaults and properties, and the
// classes found through COM activation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "DomTestSupport.h"
#include "platform/com/ComApi.h"
#include "platform/win32/Files.h"

namespace {

using namespace dom_test;

// A temporary directory for one test. The process id and the object's address make the name differ
// between processes and between objects alive together. All of it is deleted with the object, so
// files must not be needed longer than that.
class Folder {
 public:
  Folder() {
    path_ = std::filesystem::temp_directory_path() /
            ("dom-load-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    // Creates the folder itself along with its XML subfolder. Write makes no directories, so XML
    // is the only subfolder a name may use.
    std::filesystem::create_directories(path_ / "XML");
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  std::filesystem::path Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path p = path_ / name;
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before the path is returned. Binary mode keeps line ends and encoded bytes as given.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes the low byte first: U+20AC becomes AC 20. Each character gives exactly two bytes, so text
// beyond U+FFFF would lose its upper bits and must not be passed.
std::string Utf16Le(const std::wstring& text, bool bom) {
  std::string out = bom ? "\xFF\xFE" : "";
  for (wchar_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>((c >> 8) & 0xFF);
  }
  return out;
}

TEST(LoadText, DeclaredEncodingIsIgnoredForDecodedText) {
  // ISO-8859-1 has no euro sign, so a parser that obeyed the declaration could not return the text
  // below unharmed.
  for (const wchar_t* encoding : {L"UTF-16", L"ISO-8859-1", L"UTF-8", L"windows-1252"}) {
    std::wstring text = std::wstring(L"<?xml version=\"1.0\" encoding=\"") + encoding + L"\"?><a>\u00e4\u20ac</a>";
    IXMLDOMDocument2Ptr doc = NewDocument();
    ASSERT_EQ(doc->loadXML(text.c_str()), VARIANT_TRUE) << W(_bstr_t(encoding));
    EXPECT_EQ(W(doc->GetdocumentElement()->Gettext()), L"\u00e4\u20ac");
    // The xml property is text, no longer in the declared encoding.
    EXPECT_EQ(W(doc->Getxml()), L"<?xml version=\"1.0\"?>\r\n<a>\u00e4\u20ac</a>\r\n");
    // The declaration node keeps the encoding as it was written; only the xml property leaves it
    // out.
    EXPECT_EQ(Text(doc->GetfirstChild()->GetnodeValue()), std::wstring(L"version=\"1.0\" encoding=\"") + encoding + L"\"");
  }
}

// One file for the parameterized test. The name becomes part of the test's name, so it may hold
// only letters, digits and underscores.
struct FileCase {
  const char* name;
  // A std::string rather than a char pointer, because UTF-16 text is full of zero bytes that would
  // end a C string.
  std::string bytes;
};

class LoadFileTest : public ::testing::TestWithParam<FileCase> {};

// Each file spells the same two letters in its own bytes, E4 DF in the single-byte encodings and
// C3 A4 C3 9F in UTF-8, so one expected text serves all cases.
TEST_P(LoadFileTest, ReadsTheEncodingTheFileDeclares) {
  Folder folder;
  std::filesystem::path p = folder.Write("doc.xml", GetParam().bytes);
  IXMLDOMDocument2Ptr doc = NewDocument();
  ASSERT_EQ(doc->load(p.c_str()), VARIANT_TRUE) << W(doc->GetparseError()->Getreason());
  EXPECT_EQ(W(doc->GetdocumentElement()->Gettext()), L"\u00e4\u00df");
  EXPECT_EQ(W(doc->Geturl()), p.wstring());
}

// The first case has neither a mark nor a declaration and relies on the UTF-8 default. The last
// has no byte order mark, so only its opening bytes 3C 00 tell how to read the declaration.
INSTANTIATE_TEST_SUITE_P(
    Encodings, LoadFileTest,
    ::testing::Values(FileCase{"Utf8", "<a>\xC3\xA4\xC3\x9F</a>"},
                      FileCase{"Utf8WithBom", "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?><a>\xC3\xA4\xC3\x9F</a>"},
                      FileCase{"Latin1", "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE4\xDF</a>"},
                      FileCase{"Windows1252", "<?xml version='1.0' encoding='windows-1252'?><a>\xE4\xDF</a>"},
                      FileCase{"Utf16WithBom", Utf16Le(L"<?xml version='1.0' encoding='UTF-16'?><a>\u00e4\u00df</a>", true)},
                      FileCase{"Utf16WithoutBom", Utf16Le(L"<?xml version='1.0' encoding='UTF-16'?><a>\u00e4\u00df</a>", false)}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// A namespace declaration's value is its URI with references resolved, "&" included, for the
// node's namespace, its selections and its serialization, which loads back to the same URI.
// (Found by fuzzing: the URI held "&#38;" for each "&", so a document with an "&amp;" in a
// namespace did not load from its own serialization.)
TEST(LoadText, NamespaceDeclarationsResolveTheirAmpersands) {
  // References are resolved exactly once. In the fourth row "&amp;#38;" becomes the text "&#38;",
  // which must not be resolved again to "&".
  struct Case {
    const wchar_t* written;
    const wchar_t* uri;
  } const cases[] = {
      {L"urn:a&amp;b", L"urn:a&b"},
      {L"urn:a&#38;b", L"urn:a&b"},
      {L"urn:a&#x26;b&amp;&amp;c", L"urn:a&b&&c"},
      {L"urn:a&amp;#38;b", L"urn:a&#38;b"},
      {L"x-schema:FDTUserInformationSchema&amp;.xml", L"x-schema:FDTUserInformationSchema&.xml"},
  };
  for (const Case& c : cases) {
    // The URI is declared twice, as the default namespace of r and with a prefix on e, so both
    // forms of declaration are covered.
    const std::wstring text = std::wstring(L"<r xmlns='") + c.written + L"'><p:e xmlns:p='" + c.written + L"'/></r>";
    IXMLDOMDocument2Ptr doc = Load(text);
    EXPECT_EQ(W(doc->GetdocumentElement()->GetnamespaceURI()), c.uri) << text;
    // The property is written as namespace declarations too, so its references need the same
    // resolving. Otherwise q would stand for another URI and the selection would find nothing.
    doc->setProperty(L"SelectionNamespaces", (std::wstring(L"xmlns:q='") + c.written + L"'").c_str());
    EXPECT_TRUE(doc->selectSingleNode(L"/q:r/q:e")) << text;

    IXMLDOMDocument2Ptr again = NewDocument();
    ASSERT_EQ(again->loadXML(doc->Getxml()), VARIANT_TRUE) << W(doc->Getxml());
    EXPECT_EQ(W(again->GetdocumentElement()->GetnamespaceURI()), c.uri) << text;
    // Saving the reloaded text changes nothing more, so repeated round trips do not add or lose
    // escapes.
    EXPECT_EQ(W(again->Getxml()), W(doc->Getxml()));
  }
}

TEST(LoadFile, BackslashAndDotBackslashPathsAreAccepted) {
  Folder folder;
  folder.Write("XML/DTMInfo.xml", "<DTMBrandingData>\n\t<x/>\n</DTMBrandingData>");
  std::filesystem::path saved = std::filesystem::current_path();
  // The current directory belongs to the whole process. Results are collected while it points at
  // the folder and checked only after it has been set back.
  std::filesystem::current_path(folder.Path());
  IXMLDOMDocument2Ptr doc = NewDocument();
  VARIANT_BOOL relative = doc->load(L".\\XML\\DTMInfo.xml");
  std::wstring relativeXml = W(doc->Getxml());
  std::filesystem::current_path(saved);
  EXPECT_EQ(relative, VARIANT_TRUE);
  // Line feeds inside the document stay as they were; only the line end after the root is written
  // as a carriage return and line feed.
  EXPECT_EQ(relativeXml, L"<DTMBrandingData>\n\t<x/>\n</DTMBrandingData>\r\n");

  // Mixes the platform's slashes with backslashes. The url property must return this spelling, not
  // the path the file was opened by.
  std::wstring absolute = folder.Path().wstring() + L"\\XML\\DTMInfo.xml";
  EXPECT_EQ(doc->load(absolute.c_str()), VARIANT_TRUE);
  EXPECT_EQ(W(doc->Geturl()), absolute);
}

TEST(LoadFile, MissingFileAndMalformedFileFillTheParseError) {
  Folder folder;
  IXMLDOMDocument2Ptr doc = NewDocument();
  std::wstring missing = (folder.Path() / "none.xml").wstring();
  EXPECT_EQ(doc->load(missing.c_str()), VARIANT_FALSE);
  IXMLDOMParseErrorPtr e = doc->GetparseError();
  // The code is compared as unsigned because its top bit is set and errorCode is a signed number.
  EXPECT_EQ(static_cast<uint32_t>(e->GeterrorCode()), 0x800C0006u);
  EXPECT_EQ(W(e->Geturl()), missing);

  // The end tag that does not match stands on the second line. Lines count from 1, and the source
  // text is that line alone, without its line end.
  std::filesystem::path bad = folder.Write("bad.xml", "<a>\n<b></a>");
  EXPECT_EQ(doc->load(bad.c_str()), VARIANT_FALSE);
  e = doc->GetparseError();
  EXPECT_EQ(static_cast<uint32_t>(e->GeterrorCode()), 0xC00CE56Du);
  EXPECT_EQ(e->Getline(), 2);
  EXPECT_EQ(W(e->GetsrcText()), L"<b></a>");
  EXPECT_EQ(W(e->Geturl()), bad.wstring());
}

// The source text of the error shows each byte of an invalid sequence as U+FFFD, never as the
// character an overlong form would spell ("\xC0\xBC" is no "<").
TEST(LoadFile, BytesThatAreNoUtf8ShowAsReplacementsInTheSourceText) {
  Folder folder;
  IXMLDOMDocument2Ptr doc = NewDocument();
  // C0 BC would decode to 3C, which is "<". A parser that accepted it would see "<a></a>" and load
  // the file.
  std::filesystem::path bad = folder.Write("overlong.xml", "<a>\xC0\xBC/a>");
  EXPECT_EQ(doc->load(bad.c_str()), VARIANT_FALSE);
  EXPECT_EQ(W(doc->GetparseError()->GetsrcText()), L"<a>\uFFFD\uFFFD/a>");
}

// A file whose name is no valid UTF-8 loads and saves under the name the platform's file
// functions give it (its bad bytes kept), as FindFirstFile lists it.
TEST(LoadFile, NamesThatAreNoUtf8LoadAndSaveAsListed) {
  Folder folder;
  const std::filesystem::path odd = folder.Write("a\xC0\xAE.xml", "<a/>");
  IXMLDOMDocument2Ptr doc = NewDocument();
  // WidePath carries the bad bytes into the wide name in a form that load and save can turn back,
  // so the same file is reached.
  EXPECT_EQ(doc->load(platform::WidePath(odd.string()).c_str()), VARIANT_TRUE);
  const std::string saved = (folder.Path() / "b\xFF.xml").string();
  EXPECT_EQ(doc->save(platform::WidePath(saved).c_str()), S_OK);
  // Checks the original byte name on disk: a name with its bad byte replaced would have made a
  // different file.
  EXPECT_TRUE(std::filesystem::exists(saved));
}

TEST(Save, WritesTheDeclaredEncodingAndLoadsBack) {
  Folder folder;
  IXMLDOMDocument2Ptr doc = Load(L"<?xml version='1.0' encoding='ISO-8859-1'?><a x='\u00e4'>\u00df</a>");
  std::wstring path = (folder.Path() / "saved.xml").wstring();
  doc->save(path.c_str());
  // Read as raw bytes, since loading the file again would not show which encoding was written.
  std::ifstream in(folder.Path() / "saved.xml", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Both letters are single bytes, as the declaration says. The quotes come out double whatever
  // the source used, and the declaration and the root each end with a carriage return and line
  // feed.
  EXPECT_EQ(bytes, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a x=\"\xE4\">\xDF</a>\r\n");
  IXMLDOMDocument2Ptr back = NewDocument();
  ASSERT_EQ(back->load(path.c_str()), VARIANT_TRUE);
  EXPECT_EQ(W(back->GetdocumentElement()->Getxml()), L"<a x=\"\u00e4\">\u00df</a>");
}

// A declaration the DOM makes is read as the parser reads one: save takes its encoding, and the
// xml property leaves the encoding out wherever it stands, with the white space around it.
TEST(Save, DeclarationMadeByTheDomIsReadAsAParsedOne) {
  struct Case {
    const wchar_t* data;
    const wchar_t* xml;  // the declaration as the xml property writes it
    std::string saved;   // the bytes of the element as save writes them
  };
  // The encoding stands in the middle, then first, then nowhere. Without one save writes UTF-8, so
  // the same letter takes two bytes, C3 A4, instead of the one byte E4.
  const Case cases[] = {
      {L"version='1.0'\n\tencoding='ISO-8859-1' standalone='yes'", L"<?xml version='1.0' standalone='yes'?>",
       "<a>\xE4</a>"},
      {L"encoding=\"ISO-8859-1\"\n version=\"1.0\"", L"<?xml version=\"1.0\"?>", "<a>\xE4</a>"},
      {L"version='1.0' standalone='no'", L"<?xml version='1.0' standalone='no'?>", "<a>\xC3\xA4</a>"},
  };
  for (const Case& c : cases) {
    Folder folder;
    IXMLDOMDocument2Ptr doc = Load(L"<a>\u00e4</a>");
    // The declaration is placed before the root element, since XML allows it only at the very
    // start.
    doc->insertBefore(doc->createProcessingInstruction(L"xml", c.data), _variant_t(doc->GetdocumentElement().GetInterfacePtr()));
    EXPECT_EQ(W(doc->Getxml()), std::wstring(c.xml) + L"\r\n<a>\u00e4</a>\r\n") << W(c.data);
    std::wstring path = (folder.Path() / "made.xml").wstring();
    doc->save(path.c_str());
    std::ifstream in(folder.Path() / "made.xml", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Skips the "?>" and the two line-end characters after it, leaving the element's bytes. The
    // declaration is left out because the saved one may still name its encoding.
    EXPECT_EQ(bytes.substr(bytes.find("?>") + 4), c.saved + "\r\n") << W(c.data);
  }
}

TEST(Document, DefaultsAreThoseOfMsxml) {
  IXMLDOMDocument2Ptr doc = NewDocument();
  EXPECT_EQ(doc->GetvalidateOnParse(), VARIANT_TRUE);
  EXPECT_EQ(doc->Getasync(), VARIANT_TRUE);
  EXPECT_EQ(doc->GetresolveExternals(), VARIANT_TRUE);
  // 4 is the completed state of MSXML: a new document has no load to wait for.
  EXPECT_EQ(doc->GetreadyState(), 4);
  EXPECT_EQ(W(_bstr_t(doc->getProperty(L"SelectionLanguage"))), L"XSLPattern");
  EXPECT_EQ(W(_bstr_t(doc->getProperty(L"SelectionNamespaces"))), L"");
  // Without a collection the property is a null variant, not an object variant holding a null
  // pointer.
  EXPECT_EQ(doc->Getschemas().vt, VT_NULL);
  EXPECT_FALSE(doc->GetdocumentElement());
  EXPECT_EQ(doc->GetnodeType(), NODE_DOCUMENT);
  EXPECT_EQ(W(doc->GetnodeName()), L"#document");
}

TEST(Document, PropertiesAreCheckedAndKept) {
  IXMLDOMDocument2Ptr doc = NewDocument();
  doc->PutvalidateOnParse(VARIANT_FALSE);
  EXPECT_EQ(doc->GetvalidateOnParse(), VARIANT_FALSE);
  // Only the language the selections are evaluated in is taken: XPath would be a promise that
  // "//a[1]" is the first element, where the default language reads it as the second.
  doc->setProperty(L"SelectionLanguage", L"XSLPattern");
  // The raw call returns the failure code, where the wrapper used below throws it. Even the
  // accepted name is refused in lower case, so the comparison is exact.
  for (const wchar_t* other : {L"XPath", L"XQuery", L"xslpattern", L""})
    EXPECT_EQ(doc->raw_setProperty(_bstr_t(L"SelectionLanguage"), _variant_t(other)), E_FAIL) << W(other);
  // The refused values have not replaced the one set before.
  EXPECT_EQ(W(_bstr_t(doc->getProperty(L"SelectionLanguage"))), L"XSLPattern");
  EXPECT_THROW(doc->setProperty(L"SelectionNamespaces", L"xmlns:a="), _com_error);
  EXPECT_THROW(doc->setProperty(L"NoSuchProperty", 1), _com_error);
  // Kept character for character, with the blank at the end, rather than rebuilt from the parsed
  // declarations.
  doc->setProperty(L"SelectionNamespaces", L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' ");
  EXPECT_EQ(W(_bstr_t(doc->getProperty(L"SelectionNamespaces"))), L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' ");
}

TEST(Document, SchemasHoldTheCollectionObject) {
  IXMLDOMDocument2Ptr doc = NewDocument();
  IXMLDOMDocument2Ptr other = NewDocument();  // any object stands for a collection here
  // The cast picks the object form of the variant, so the value read back should have type
  // VT_DISPATCH.
  doc->PutRefschemas(_variant_t(static_cast<IDispatch*>(other.GetInterfacePtr())));
  _variant_t held = doc->Getschemas();
  ASSERT_EQ(held.vt, VT_DISPATCH);
  EXPECT_TRUE(other == held.pdispVal);
  // An empty variant takes the collection away, and the property returns to its null default.
  doc->PutRefschemas(_variant_t());
  EXPECT_EQ(doc->Getschemas().vt, VT_NULL);
}

TEST(Document, BuiltTopDownSerializesWithTheNamespacesItUses) {
  // The document writer's way: root without namespace, child in one.
  IXMLDOMDocument2Ptr doc = NewDocument();
  // The nodes are made without any xmlns attribute. The serializer has to add the declaration from
  // the child's namespace, or the reloaded child would be in none.
  IXMLDOMNodePtr root = doc->createNode(_variant_t(static_cast<int>(NODE_ELEMENT)), L"FDT", L"");
  doc->appendChild(root);
  IXMLDOMNodePtr error = doc->createNode(_variant_t(static_cast<int>(NODE_ELEMENT)), L"CommunicationError",
                                         L"x-schema:FDTDataTypesSchema.xml");
  root->appendChild(error);
  IXMLDOMElementPtr(error)->setAttribute(L"communicationError", L"abort");
  IXMLDOMElementPtr(error)->setAttribute(L"tag", L"");
  // The declaration appears on the child that needs it and not on the root. Attributes follow in
  // the order they were set, and an empty one is still written.
  EXPECT_EQ(W(doc->Getxml()),
            L"<FDT><CommunicationError xmlns=\"x-schema:FDTDataTypesSchema.xml\" communicationError=\"abort\" "
            L"tag=\"\"/></FDT>\r\n");
  IXMLDOMDocument2Ptr back = Load(W(doc->Getxml()));
  // The prefix fdt does not occur in the document, which uses a default namespace. The selection
  // matches by URI, not by prefix.
  back->setProperty(L"SelectionNamespaces", L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'");
  EXPECT_TRUE(back->selectSingleNode(L"//fdt:CommunicationError"));
}

TEST(Activation, ClassesAreFoundWithoutTheRegistry) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  {
    // The inner block makes the smart pointers release their objects before CoUninitialize closes
    // COM for the thread.
    IUnknown* unknown = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_ALL, IID_IUnknown,
                               reinterpret_cast<void**>(&unknown)),
              S_OK);
    EXPECT_EQ(OleRun(unknown), S_OK);
    // The smart pointer asks for its own interface and holds its own reference, so the one from
    // CoCreateInstance is released right after.
    IXMLDOMDocument2Ptr doc(unknown);
    unknown->Release();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->loadXML(L"<a/>"), VARIANT_TRUE);

    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(L"Msxml2.DOMDocument.3.0", &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_DOMDocument30);
    // The name without a version leads to CLSID_DOMDocument and is checked separately from the one
    // that names version 3.0.
    EXPECT_EQ(CLSIDFromProgID(L"Msxml2.DOMDocument", &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_DOMDocument);
    IXMLDOMDocumentPtr plain;
    EXPECT_EQ(plain.CreateInstance(CLSID_DOMDocument), S_OK);
    EXPECT_TRUE(plain);
  }
  CoUninitialize();
}

}  // namespace
