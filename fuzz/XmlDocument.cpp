// Fuzz target: a document read from arbitrary input, without validation, both ways the DOM
// reads: loadXML of the input as text, and load of the input as a file's bytes (byte-order
// marks and declared encodings). A document that loads is read node by node, and its
// serialization must load again to the same serialization. A failed load must leave the document
// empty with a parse error.
#include "fuzz/FuzzSupport.h"
#include <cstring>

#include "platform/com/SafeArray.h"

namespace {

void CheckLoaded(IXMLDOMDocument2* document, VARIANT_BOOL loaded) {
  if (loaded != VARIANT_TRUE) {
    if (document->GetdocumentElement()) fuzz::Fail("a failed load leaves a document element");
    if (document->GetparseError()->GeterrorCode() == 0) fuzz::Fail("a failed load reports no parse error");
    return;
  }
  if (!document->GetdocumentElement()) fuzz::Fail("a loaded document has no document element");
  fuzz::ReadTree(document);
  fuzz::CheckSerializationRoundTrip(document);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    IXMLDOMDocument2Ptr document = fuzz::NewDocument();
    document->PutvalidateOnParse(VARIANT_FALSE);
    CheckLoaded(document, document->loadXML(fuzz::Bstr(data, size)));
  }
  {
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size));
    if (size) {
      void* at = nullptr;
      SafeArrayAccessData(bytes, &at);
      std::memcpy(at, data, size);
      SafeArrayUnaccessData(bytes);
    }
    _variant_t source;
    source.vt = VT_ARRAY | VT_UI1;
    source.parray = bytes;
    IXMLDOMDocument2Ptr document = fuzz::NewDocument();
    document->PutvalidateOnParse(VARIANT_FALSE);
    CheckLoaded(document, document->load(source));
  }
  return 0;
}
