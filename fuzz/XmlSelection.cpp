// Fuzz target: selectNodes and selectSingleNode with an arbitrary expression on a fixed FDT
// document, from the document, its element, an inner element and an attribute. Both must agree,
// and no selection may change the document.
#include "fuzz/FuzzSupport.h"

namespace {

struct Contexts {
  IXMLDOMDocument2Ptr document = fuzz::LoadFixedFdtDocument();
  IXMLDOMNodePtr element = document->GetdocumentElement();
  IXMLDOMNodePtr device = document->selectSingleNode(L"//p:DtmDevice");
  IXMLDOMNodePtr attribute = document->selectSingleNode(L"//p:DtmDevice/@fdt:tag");
  _bstr_t text = document->Getxml();
};

Contexts* g_Contexts = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  g_Contexts = new Contexts;  // kept for the whole process
  if (!g_Contexts->device || !g_Contexts->attribute) fuzz::Fail("the fixed document lacks its device");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const _bstr_t expression = fuzz::Bstr(data, size);
  const Contexts& c = *g_Contexts;
  for (IXMLDOMNode* context : {static_cast<IXMLDOMNode*>(c.document), c.element.GetInterfacePtr(),
                               c.device.GetInterfacePtr(), c.attribute.GetInterfacePtr()})
    fuzz::CheckSelection(context, expression);
  if (c.document->Getxml().wstr() != c.text.wstr()) fuzz::Fail("a selection changed the document");
  return 0;
}
