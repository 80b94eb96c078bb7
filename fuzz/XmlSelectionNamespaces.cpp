// Fuzz target: the "SelectionNamespaces" property of a fixed FDT document set to an arbitrary
// value. A value that is taken must read back unchanged and every selection must then be
// evaluated against it (with prefixes, a default namespace, or none) without breaking; a refused
// value must leave the property as it was.
#include "fuzz/FuzzSupport.h"

namespace {

IXMLDOMDocument2Ptr* g_Document = nullptr;

const wchar_t* const kExpressions[] = {
    L"//fdt:DtmDeviceType/@manufacturerId", L"//p:DtmDevice[@fdt:tag]", L"/FDT/DtmDevice", L"//a:*",
    L"//*[@b:x = 'y']", L"//xml:*", L"//@*[. $ieq$ 'PERSISTENT']", L"//fdt:*/ancestor-or-self::a:b",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  g_Document = new IXMLDOMDocument2Ptr(fuzz::LoadFixedFdtDocument());  // kept for the whole process
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IXMLDOMDocument2Ptr& document = *g_Document;
  const _bstr_t before = _bstr_t(document->getProperty(L"SelectionNamespaces"));
  const _bstr_t value = fuzz::Bstr(data, size);
  const HRESULT hr = document->raw_setProperty(_bstr_t(L"SelectionNamespaces"), _variant_t(value));
  const _bstr_t now = _bstr_t(document->getProperty(L"SelectionNamespaces"));
  if (FAILED(hr)) {
    if (now.wstr() != before.wstr()) fuzz::Fail("a refused SelectionNamespaces value changed the property");
    return 0;
  }
  if (now.wstr() != value.wstr()) fuzz::Fail("a SelectionNamespaces value that was taken reads back changed");
  for (const wchar_t* expression : kExpressions) fuzz::CheckSelection(document, expression);
  return 0;
}
