// Fuzz target: an XDR schema of arbitrary text added to a schema cache (beside the FDT 1.2.1
// schemas, which it may refer to), and a document validated against it. The input is the schema,
// then a 0 byte and the document. A schema the cache refuses must leave the cache as it was; a
// document that validates on load must validate again and keep its serialization.
#include "fuzz/FuzzSupport.h"
#include "platform/win32/Utf16.h"

namespace {
const wchar_t kNamespace[] = L"x-schema:Fuzz.xml";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  fuzz::FdtSchemaCache();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [schemaText, documentText] = fuzz::SplitAtZero(data, size);
  IXMLDOMDocument2Ptr schema = fuzz::NewDocument();
  schema->PutvalidateOnParse(VARIANT_FALSE);
  if (schema->loadXML(fuzz::Bstr(platform::FromUtf8(schemaText))) != VARIANT_TRUE) return 0;

  IXMLDOMSchemaCollectionPtr cache;
  if (FAILED(cache.CreateInstance(CLSID_XMLSchemaCache30))) fuzz::Fail("no XMLSchemaCache30");
  cache->addCollection(fuzz::FdtSchemaCache());
  const LONG before = cache->Getlength();
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_DISPATCH;
  source.pdispVal = schema;
  if (FAILED(cache->raw_add(_bstr_t(kNamespace), source))) {
    IXMLDOMNode* held = nullptr;
    if (cache->Getlength() != before || FAILED(cache->raw_get(_bstr_t(kNamespace), &held)) || held)
      fuzz::Fail("a refused schema changed the cache");
    return 0;
  }
  if (!cache->get(kNamespace)) fuzz::Fail("an added schema is not in the cache");
  fuzz::ReadTree(cache->get(kNamespace));

  IXMLDOMDocument2Ptr document = fuzz::NewDocument();
  document->PutRefschemas(_variant_t(static_cast<IDispatch*>(cache.GetInterfacePtr())));
  if (document->loadXML(fuzz::Bstr(platform::FromUtf8(documentText))) != VARIANT_TRUE) return 0;
  fuzz::ReadTree(document);
  IXMLDOMParseErrorPtr again = document->validate();
  if (again->GeterrorCode() != 0)
    fuzz::Fail("a document that validated on load does not validate again", again->Getreason().wstr());
  fuzz::CheckSerializationRoundTrip(document);
  return 0;
}
