/*
 * Writes a communication error as XML and detects one in received XML. Both directions use the
 * same namespace constant, so what the builder writes is what the query looks for.
 */
#include "foundation/CommunicationErrorDocument.h"

#include "documents/FdtEnumerations.h"
#include "foundation/XMLDocumentWriter.h"
#include "foundation/XMLLoader.h"

namespace {
const wchar_t kFdtDataTypes[] = L"x-schema:FDTDataTypesSchema.xml";
}

_bstr_t BuildCommunicationErrorXML(LONG communicationError, const _bstr_t& tag, const _bstr_t& errorCode,
                                   const _bstr_t& descriptor, const _bstr_t& rootNamespace) {
  CXMLDocumentWriter writer;
  if (rootNamespace.length() == 0)
    writer.CreateRoot(L"FDT");
  else
    writer.CreateElement(L"FDT", rootNamespace);
  writer.CreateElement(L"CommunicationError", kFdtDataTypes);
  writer.SetAttribute(L"communicationError", _variant_t(FdtCommunicationErrorToString(communicationError)));
  // The tag attribute is written even when empty, unlike the two optional ones below.
  writer.SetAttribute(L"tag", _variant_t(tag.length() != 0 ? tag : _bstr_t(L"")));
  if (errorCode.length() != 0) writer.SetAttribute(L"errorCode", _variant_t(errorCode));
  if (descriptor.length() != 0) writer.SetAttribute(L"descriptor", _variant_t(descriptor));
  return writer.GetXML();
}

bool IsCommunicationError(const _bstr_t& xml) {
  CNamespaceManager namespaces;
  // XPath matches by namespace, not by prefix, so the document may use another prefix or a default
  // namespace.
  namespaces.AddNamespace(L"fdt", kFdtDataTypes);
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, false, namespaces);
  // The "//" finds the element at any depth; no match gives a null pointer and so false.
  return static_cast<bool>(document->selectSingleNode(L"//fdt:CommunicationError"));
}
