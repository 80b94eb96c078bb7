// Fuzz target: loadXML of arbitrary text with validation against the schemas of the FDT 1.2.1
// schema folder, as the DTM loads the frame's documents. A document that loads is valid: it is
// read node by node (typed values by the types the validation found), validate() must agree,
// and its serialization must load again.
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  fuzz::FdtSchemaCache();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IXMLDOMDocument2Ptr document = fuzz::NewDocument();
  document->PutRefschemas(_variant_t(static_cast<IDispatch*>(fuzz::FdtSchemaCache())));
  if (document->loadXML(fuzz::Bstr(data, size)) != VARIANT_TRUE) {
    if (document->GetdocumentElement()) fuzz::Fail("a failed load leaves a document element");
    if (document->GetparseError()->GeterrorCode() == 0) fuzz::Fail("a failed load reports no parse error");
    return 0;
  }
  fuzz::ReadTree(document);
  IXMLDOMParseErrorPtr again = document->validate();
  if (again->GeterrorCode() != 0)
    fuzz::Fail("a document that validated on load does not validate again", again->Getreason().wstr());
  fuzz::CheckSerializationRoundTrip(document);
  return 0;
}
