// The schema cache class XMLSchemaCache30 and the validation of documents that have it as their
// schemas property, through the COM interfaces the system uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/com/ComApi.h"
#include "platform/com/ErrorInfo.h"
#include "platform/xml/DomDocument.h"
#include "platform/xml/MsXml.h"
#include "platform/xml/SchemaCache.h"
#include "platform/xml/XdrError.h"

namespace {

namespace fs = std::filesystem;

// The fixture schemas, addressed with backslashes as the system's paths are.
std::wstring FixturePath(const char* name) {
  // The directory part comes from the build's source root, and only the last separator is forced
  // to a backslash. The final conversion widens char by char, which fits ASCII paths.
  fs::path p = fs::path(PROJECT_SOURCE_ROOT) / "tests/platform/xml/xdr";
  std::string s = p.string() + "\\" + name;
  return std::wstring(s.begin(), s.end());
}

const wchar_t* const kDeviceNs = L"x-schema:Device.xml";
const wchar_t* const kTypesNs = L"x-schema:Types.xml";

// A document that satisfies both schemas. It leaves out the version and state attributes so that a
// load has defaults to fill in, and its line breaks and tabs become text nodes that a walk over
// siblings must step across.
const wchar_t* const kValidDevice =
    L"<Device xmlns='x-schema:Device.xml' xmlns:t='x-schema:Types.xml'>\n"
    L"\t<t:DeviceType classId='F5078F34-C551-11D3-89B9-0000F81FE221'/>\n"
    L"\t<Bus t:address='200' t:offset='-7' t:enabled='1'/>\n"
    L"</Device>";

// Makes wide text printable in test messages: a character from 0x80 up becomes a question mark, so
// searches in the result are reliable for ASCII parts only.
std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return s;
}

// GetErrorInfo hands over the thread's current error object and clears it, so a second call
// without a new failure gives an empty text. Call it directly after the failing method, before
// another COM call can replace the object.
std::wstring LastErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return L"";
  BSTR d = nullptr;
  info->GetDescription(&d);
  info->Release();
  std::wstring text = d ? d : L"";
  // The caller owns the description. SysFreeString accepts null, so a failed GetDescription needs
  // no branch of its own.
  SysFreeString(d);
  return text;
}

// COM is initialized around each test. The interface pointers are locals of the test bodies and
// are therefore released before TearDown uninitializes COM; a pointer kept as a fixture member
// would outlive that call.
class SchemaCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }

  static IXMLDOMSchemaCollectionPtr NewCache() {
    IXMLDOMSchemaCollectionPtr cache;
    EXPECT_EQ(cache.CreateInstance(CLSID_XMLSchemaCache30), S_OK);
    return cache;
  }

  // Builds the cache in either order, because the Device namespace is used together with
  // attributes and elements of the Types namespace and neither order may matter. With the default
  // order Device is at index 0 and Types at index 1, which the listing test relies on.
  static IXMLDOMSchemaCollectionPtr FixtureCache(bool typesFirst = false) {
    IXMLDOMSchemaCollectionPtr cache = NewCache();
    if (typesFirst) cache->add(kTypesNs, _variant_t(FixturePath("Types.xml").c_str()));
    cache->add(kDeviceNs, _variant_t(FixturePath("Device.xml").c_str()));
    if (!typesFirst) cache->add(kTypesNs, _variant_t(FixturePath("Types.xml").c_str()));
    return cache;
  }

  // Loading is made synchronous so that the result of a load call is final. A null cache leaves
  // the schemas property untouched, which gives a document that is not validated.
  static IXMLDOMDocument2Ptr NewDocument(IXMLDOMSchemaCollection* cache) {
    IXMLDOMDocument2Ptr doc;
    EXPECT_EQ(doc.CreateInstance(CLSID_DOMDocument30), S_OK);
    doc->Putasync(VARIANT_FALSE);
    if (cache) doc->PutRefschemas(_variant_t(static_cast<IDispatch*>(cache)));
    return doc;
  }
};

TEST_F(SchemaCacheTest, IsFoundWithoutTheRegistry) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(L"Msxml2.XMLSchemaCache.3.0", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_XMLSchemaCache30);
  IXMLDOMSchemaCollectionPtr cache = NewCache();
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->Getlength(), 0);
  EXPECT_TRUE(platform::xml::SchemaCache::From(cache));
  IXMLDOMDocument2Ptr doc = NewDocument(nullptr);
  // From tells the cache class apart from other COM objects: a DOM document yields nothing instead
  // of being taken for a cache.
  EXPECT_FALSE(platform::xml::SchemaCache::From(doc));
}

TEST_F(SchemaCacheTest, AddGetRemoveAndList) {
  IXMLDOMSchemaCollectionPtr cache = FixtureCache();
  ASSERT_EQ(cache->Getlength(), 2);
  EXPECT_EQ(std::wstring(cache->GetnamespaceURI(0)), kDeviceNs);
  EXPECT_EQ(std::wstring(cache->GetnamespaceURI(1)), kTypesNs);
  BSTR none = nullptr;
  // The raw property method returns its HRESULT, whereas the Getxxx wrapper would throw. With two
  // entries the valid indexes are 0 and 1, so 2 and -1 lie just outside on both sides.
  EXPECT_EQ(cache->get_namespaceURI(2, &none), E_INVALIDARG);
  EXPECT_EQ(cache->get_namespaceURI(-1, &none), E_INVALIDARG);

  // get: the Schema element; a namespace the cache lacks gives none without an error.
  IXMLDOMNodePtr schema = cache->get(kTypesNs);
  ASSERT_TRUE(schema);
  EXPECT_EQ(std::wstring(schema->GetnodeName()), L"Schema");
  EXPECT_FALSE(cache->get(L"x-schema:Missing.xml"));
  EXPECT_FALSE(cache->get(L"x-schema:types.xml"));  // namespaces compare exactly

  // Adding a namespace again replaces its schema in its place.
  IXMLDOMDocument2Ptr other = NewDocument(nullptr);
  ASSERT_EQ(other->loadXML(L"<Schema name='Other' xmlns='urn:schemas-microsoft-com:xml-data'/>"), VARIANT_TRUE);
  EXPECT_EQ(cache->add(kDeviceNs, _variant_t(static_cast<IDispatch*>(other.GetInterfacePtr()))), S_OK);
  EXPECT_EQ(cache->Getlength(), 2);
  EXPECT_EQ(std::wstring(cache->GetnamespaceURI(0)), kDeviceNs);
  // The length stayed 2 and the position stayed 0, so the name attribute is what proves that the
  // new schema took the old one's place.
  EXPECT_EQ(std::wstring(IXMLDOMElementPtr(cache->get(kDeviceNs))->getAttribute(L"name").bstrVal), L"Other");

  EXPECT_EQ(cache->remove(kDeviceNs), S_OK);
  // Removing a namespace that is already gone also succeeds, so callers need not check first.
  EXPECT_EQ(cache->remove(kDeviceNs), S_OK);
  EXPECT_EQ(cache->Getlength(), 1);
  EXPECT_EQ(std::wstring(cache->GetnamespaceURI(0)), kTypesNs);
  EXPECT_FALSE(cache->get(kDeviceNs));

  // addCollection takes the other cache's schemas.
  IXMLDOMSchemaCollectionPtr copy = NewCache();
  copy->add(kDeviceNs, _variant_t(FixturePath("Device.xml").c_str()));
  // At this point the source cache holds Types alone. It is appended behind the Device schema
  // already in the copy, hence index 1 below.
  EXPECT_EQ(copy->addCollection(cache), S_OK);
  EXPECT_EQ(copy->Getlength(), 2);
  EXPECT_EQ(std::wstring(copy->GetnamespaceURI(1)), kTypesNs);
}

TEST_F(SchemaCacheTest, AddRefusesWhatIsNoSchema) {
  fs::path dir = fs::path(PROJECT_BINARY_ROOT) / "schema-cache-test";
  fs::create_directories(dir);
  // The Schema element is not closed, which makes this an XML error. The next file is well-formed
  // but has a content value the schema language does not know, so it must fail later and with a
  // different code.
  std::ofstream(dir / "Broken.xml") << "<Schema xmlns='urn:schemas-microsoft-com:xml-data'><ElementType/>";
  std::ofstream(dir / "Wrong.xml")
      << "<Schema xmlns='urn:schemas-microsoft-com:xml-data'><ElementType name='a' content='any'/></Schema>";
  struct Case {
    fs::path file;
    HRESULT code;
    const char* descriptionPart;
  };
  const Case cases[] = {
      {dir / "Missing.xml", INET_E_OBJECT_NOT_FOUND, ""},
      {dir / "Broken.xml", XML_E_UNCLOSEDTAG, ""},
      {dir / "Wrong.xml", XDR_E_INVALID_SCHEMA, "'any'"},
  };
  IXMLDOMSchemaCollectionPtr cache = NewCache();
  for (const auto& c : cases) {
    std::string p = c.file.string();
    // raw_add is used because it returns the code instead of throwing, and the error description
    // is read right after it while it still belongs to this call.
    EXPECT_EQ(cache->raw_add(_bstr_t(L"x-schema:X.xml"), _variant_t(std::wstring(p.begin(), p.end()).c_str())),
              c.code)
        << p;
    EXPECT_NE(Narrow(LastErrorDescription()).find(c.descriptionPart), std::string::npos) << p;
  }
  // Neither a number nor a node that is not a document is a schema.
  EXPECT_EQ(cache->raw_add(_bstr_t(L"x-schema:X.xml"), _variant_t(3L)), E_INVALIDARG);
  IXMLDOMDocument2Ptr doc = NewDocument(nullptr);
  ASSERT_EQ(doc->loadXML(L"<Schema xmlns='urn:schemas-microsoft-com:xml-data'/>"), VARIANT_TRUE);
  EXPECT_EQ(cache->raw_add(_bstr_t(L"x-schema:X.xml"),
                           _variant_t(static_cast<IDispatch*>(doc->GetdocumentElement().GetInterfacePtr()))),
            E_INVALIDARG);
  // None of the refused calls left an entry behind, so a failed add does not change the cache.
  EXPECT_EQ(cache->Getlength(), 0);
}

TEST_F(SchemaCacheTest, ValidLoadFillsDefaultsAndTypes) {
  for (bool typesFirst : {false, true}) {
    IXMLDOMDocument2Ptr doc = NewDocument(FixtureCache(typesFirst));
    ASSERT_EQ(doc->loadXML(kValidDevice), VARIANT_TRUE) << Narrow(std::wstring(doc->GetparseError()->Getreason()));
    IXMLDOMElementPtr root = doc->GetdocumentElement();
    // Defaults of both schemas, serialized as attributes of the text.
    EXPECT_EQ(std::wstring(root->getAttribute(L"version").bstrVal), L"1.2");
    // The star picks the first child element and so passes over the line break and tab in front of
    // it.
    IXMLDOMElementPtr deviceType = root->selectSingleNode(L"*");
    ASSERT_TRUE(deviceType);
    EXPECT_EQ(std::wstring(deviceType->getAttribute(L"state").bstrVal), L"offline");
    std::wstring xml(doc->Getxml());
    EXPECT_NE(xml.find(L"version=\"1.2\""), std::wstring::npos) << Narrow(xml);
    EXPECT_NE(xml.find(L"state=\"offline\""), std::wstring::npos) << Narrow(xml);

    // Typed values: ui1, i4 and boolean of the other schema's attribute types, uuid.
    IXMLDOMElementPtr bus = deviceType->GetnextSibling()->GetnextSibling();
    // The first sibling step reached the white space between the two elements, the second one the
    // Bus element. Removing the white space from the sample would break this walk.
    ASSERT_TRUE(bus);
    _variant_t address = bus->getAttributeNode(L"t:address")->GetnodeTypedValue();
    EXPECT_EQ(address.vt, VT_UI1);
    EXPECT_EQ(address.bVal, 200);
    _variant_t offset = bus->getAttributeNode(L"t:offset")->GetnodeTypedValue();
    EXPECT_EQ(offset.vt, VT_I4);
    EXPECT_EQ(offset.lVal, -7);
    _variant_t enabled = bus->getAttributeNode(L"t:enabled")->GetnodeTypedValue();
    EXPECT_EQ(enabled.vt, VT_BOOL);
    EXPECT_EQ(enabled.boolVal, VARIANT_TRUE);
    _variant_t classId = deviceType->getAttributeNode(L"classId")->GetnodeTypedValue();
    EXPECT_EQ(classId.vt, VT_BSTR);
    EXPECT_EQ(std::wstring(classId.bstrVal), L"F5078F34-C551-11D3-89B9-0000F81FE221");
    // An untyped attribute stays text.
    EXPECT_EQ(root->getAttributeNode(L"version")->GetnodeTypedValue().vt, VT_BSTR);
  }
}

TEST_F(SchemaCacheTest, InvalidDocumentsAreRefusedWithAParseError) {
  const std::wstring head = L"<Device xmlns='x-schema:Device.xml' xmlns:t='x-schema:Types.xml'>\n";
  const std::wstring deviceType = L"<t:DeviceType classId='F5078F34-C551-11D3-89B9-0000F81FE221'/>";
  struct Case {
    std::wstring text;
    HRESULT code;
    const char* reasonPart;
    LONG line, linepos;
  };
  const Case cases[] = {
      // An unknown element under the closed model.
      {head + deviceType + L"<Bus t:address='1'/><Other/></Device>", XDR_E_INVALID_CONTENT, "'Other'", 2, 91},
      // A missing required attribute.
      {head + deviceType + L"\n<Bus t:offset='1'/></Device>", XDR_E_REQUIRED_ATTRIBUTE_MISSING, "'t:address'", 3, 20},
      // A value outside its dt:values.
      {head + L"<t:DeviceType classId='F5078F34-C551-11D3-89B9-0000F81FE221' state='broken'/></Device>",
       XDR_E_ENUM_VALUE, "'state'", 2, 78},
      // A child out of its order.
      {head + L"<Bus t:address='1'/>" + deviceType + L"</Device>", XDR_E_INVALID_CONTENT, "'Bus'", 2, 21},
      // A value that is not of its data type.
      {head + deviceType + L"<Bus t:address='256'/></Device>", XDR_E_DATATYPE_PARSE, "'t:address'", 2, 85},
  };
  // One cache serves all the cases while each gets its own document, so a refused load must not
  // disturb the shared schemas.
  IXMLDOMSchemaCollectionPtr cache = FixtureCache();
  for (const auto& c : cases) {
    IXMLDOMDocument2Ptr doc = NewDocument(cache);
    EXPECT_EQ(doc->loadXML(c.text.c_str()), VARIANT_FALSE) << Narrow(c.text);
    IXMLDOMParseErrorPtr error = doc->GetparseError();
    EXPECT_EQ(error->GeterrorCode(), c.code) << Narrow(c.text);
    std::wstring reason(error->Getreason());
    EXPECT_NE(Narrow(reason).find(c.reasonPart), std::string::npos) << Narrow(reason);
    EXPECT_EQ(error->Getline(), c.line) << Narrow(c.text);
    EXPECT_EQ(error->Getlinepos(), c.linepos) << Narrow(c.text);
    EXPECT_FALSE(std::wstring(error->GetsrcText()).empty());
    EXPECT_FALSE(doc->GetdocumentElement());  // a failed load leaves the document empty
  }
}

TEST_F(SchemaCacheTest, WhatValidatesAndWhatDoesNot) {
  const wchar_t* invalid = L"<Device xmlns='x-schema:Device.xml'><Other/></Device>";
  // No cache, validation switched off, or a namespace the cache lacks: no validation.
  EXPECT_EQ(NewDocument(nullptr)->loadXML(invalid), VARIANT_TRUE);
  // The cache is attached but unused during the load, which lets an invalid document in for the
  // explicit validate() calls below.
  IXMLDOMDocument2Ptr off = NewDocument(FixtureCache());
  off->PutvalidateOnParse(VARIANT_FALSE);
  EXPECT_EQ(off->loadXML(invalid), VARIANT_TRUE);
  // validate() checks the loaded document against the same cache.
  EXPECT_EQ(off->validate()->GeterrorCode(), XDR_E_INVALID_CONTENT);
  // An invalid document is left as it was: no defaults of the schemas are added to it, not even
  // those of the elements before the fault.
  const wchar_t* invalidAfterDefaults =
      L"<Device xmlns='x-schema:Device.xml' xmlns:t='x-schema:Types.xml'>"
      L"<t:DeviceType classId='F5078F34-C551-11D3-89B9-0000F81FE221'/><Other/></Device>";
  ASSERT_EQ(off->loadXML(invalidAfterDefaults), VARIANT_TRUE);
  const std::wstring before(off->Getxml());
  EXPECT_EQ(off->validate()->GeterrorCode(), XDR_E_INVALID_CONTENT);
  EXPECT_EQ(std::wstring(off->Getxml()), before);
  EXPECT_EQ(IXMLDOMElementPtr(off->GetdocumentElement())->getAttribute(L"version").vt, VT_NULL);
  EXPECT_EQ(NewDocument(FixtureCache())->loadXML(L"<Device xmlns='x-schema:Unknown.xml'><Other/></Device>"),
            VARIANT_TRUE);
  // An empty cache behaves like no cache. The next line loads the same text with the schemas
  // present and is refused, so the text really is invalid.
  EXPECT_EQ(NewDocument(NewCache())->loadXML(invalid), VARIANT_TRUE);
  EXPECT_EQ(NewDocument(FixtureCache())->loadXML(invalid), VARIANT_FALSE);

  // The open model admits undeclared elements and attributes around its declared content.
  EXPECT_EQ(NewDocument(FixtureCache())
                ->loadXML(L"<Extension xmlns='x-schema:Device.xml' xmlns:x='urn:x' x:any='1' any='2'>"
                          L"<x:First/><Note>text</Note><x:Last><x:Deep/></x:Last></Extension>"),
            VARIANT_TRUE);
  EXPECT_EQ(NewDocument(FixtureCache())->loadXML(L"<Extension xmlns='x-schema:Device.xml'><x:First xmlns:x='urn:x'/></Extension>"),
            VARIANT_FALSE);  // its declared Note is still required

  // A schema removed from the cache no longer validates.
  IXMLDOMSchemaCollectionPtr cache = FixtureCache();
  IXMLDOMDocument2Ptr doc = NewDocument(cache);
  // The removal happens after the cache was handed to the document. The load still sees it, so the
  // document refers to the live cache and not to a copy of its contents.
  cache->remove(kDeviceNs);
  EXPECT_EQ(doc->loadXML(invalid), VARIANT_TRUE);
}

TEST_F(SchemaCacheTest, LoadOfAFileValidatesWithItsPositions) {
  fs::path file = fs::path(PROJECT_BINARY_ROOT) / "schema-cache-test" / "device.xml";
  fs::create_directories(file.parent_path());
  {
    // Binary mode keeps each line break one byte and writes the non-ASCII byte as it is. The
    // declared encoding is needed to read that byte. The inner block closes the stream, so the
    // file is complete before it is loaded.
    std::ofstream out(file, std::ios::binary);
    out << "<?xml version='1.0' encoding='ISO-8859-1'?>\n<!-- \xE9 -->\n"
           "<Device xmlns='x-schema:Device.xml' xmlns:t='x-schema:Types.xml'>\n"
           "  <t:DeviceType classId='F5078F34-C551-11D3-89B9-0000F81FE221'/>\n"
           "  <Bus t:address='x'/>\n</Device>\n";
  }
  IXMLDOMDocument2Ptr doc = NewDocument(FixtureCache());
  std::string p = file.string();
  EXPECT_EQ(doc->load(_variant_t(std::wstring(p.begin(), p.end()).c_str())), VARIANT_FALSE);
  IXMLDOMParseErrorPtr error = doc->GetparseError();
  EXPECT_EQ(error->GeterrorCode(), XDR_E_DATATYPE_PARSE);
  EXPECT_EQ(error->Getline(), 5);
  // The line has two spaces and a Bus tag of 20 characters, so the column behind the tag is 23.
  EXPECT_EQ(error->Getlinepos(), 23);
  EXPECT_EQ(std::wstring(error->GetsrcText()), L"  <Bus t:address='x'/>");
}

}  // namespace
