/*
 * Builds each request by loading a fixed template into a DOM document, filling its empty
 * attributes and serializing the result. Each call works on its own document, so the schema
 * version is the only state kept between calls. It matters to the connect request alone and has to
 * be set before that request is built.
 */
#include "communication/HartXMLBuilder.h"

#include "foundation/Conversions.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "platform/com/ComError.h"

namespace {

// The templates keep their TABs and the blanks before ">" and "/>"; the documents are loaded with
// the null namespace manager, so "fdt:" in a selection names the prefix as the template writes it.
const wchar_t kConnectTemplate[] =
    L"<?xml version='1.0'?>\t\t<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t<ConnectRequest fdt:tag='' >\t\t"
    L"<ShortAddress shortAddress='' />\t\t</ConnectRequest>\t\t</FDT>";
const wchar_t kDisconnectTemplate[] =
    L"<?xml version='1.0'?>\t\t<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t<DisconnectRequest communicationReference='' />\t\t</FDT>";
// The data element is absent here because it is optional; BuildDataExchangeRequest adds it when
// there are bytes to send.
const wchar_t kDataExchangeTemplate[] =
    L"<?xml version='1.0'?>\t\t<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t<DataExchangeRequest commandNumber='' "
    L"communicationReference='' >\t\t</DataExchangeRequest>\t\t</FDT>";
const wchar_t kAbortTemplate[] =
    L"<?xml version='1.0' ?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><Abort communicationReference='' /></FDT>";

// The template is loaded for every request, so values filled in for one request do not show up in
// the next.
IXMLDOMDocument2Ptr LoadTemplate(const wchar_t* text) {
  return GetXMLLoader()->LoadFromString(text, false, GetNullNamespaceManager());
}

// Writes the value into the node the selection finds; a template without it fails as E_POINTER.
void SetSelectedValue(const IXMLDOMDocument2Ptr& document, const wchar_t* selection, const _bstr_t& value) {
  // The value goes in through the DOM and not by joining strings, so markup characters are escaped
  // on serialization: a tag such as A&B still gives a well-formed document.
  IXMLDOMNodePtr node = document->selectSingleNode(selection);
  if (!node) _com_issue_error(E_POINTER);
  node->PutnodeValue(_variant_t(value));
}

// The text comes from the DOM and not from the template, so its white space and quotes can differ
// from what the template shows.
_bstr_t DocumentText(const IXMLDOMDocument2Ptr& document) { return document->Getxml(); }

}  // namespace

void CHartXMLBuilder::SetSchemaVersion(const SchemaVersion& version) { m_SchemaVersion = version; }

_bstr_t CHartXMLBuilder::BuildConnectRequest(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag) {
  IXMLDOMDocument2Ptr document = LoadTemplate(kConnectTemplate);
  // SetSelectedValue only fills attributes that exist, which is why the templates carry them with
  // empty values. An attribute missing from the template, like the system tag, has to be created
  // with SetAttributeValue instead.
  SetSelectedValue(document, L"//@fdt:tag", tag);
  SetSelectedValue(document, L"//@shortAddress", CConversions::to_uchar_string(shortAddress));
  // Frames before FDT 1.2.1 do not know the system tag.
  if (m_SchemaVersion.Compare(1, 2, 1, 0) >= 0 && systemTag.length() != 0)
    CXMLUtilities::SetAttributeValue(document, L"//ConnectRequest", L"fdt:systemTag", systemTag);
  return DocumentText(document);
}

_bstr_t CHartXMLBuilder::BuildDisconnectRequest(const _bstr_t& communicationReference) {
  IXMLDOMDocument2Ptr document = LoadTemplate(kDisconnectTemplate);
  SetSelectedValue(document, L"//@communicationReference", communicationReference);
  return DocumentText(document);
}

_bstr_t CHartXMLBuilder::BuildDataExchangeRequest(BYTE commandNumber, const _bstr_t& communicationReference,
                                                  const _bstr_t& byteArray) {
  IXMLDOMDocument2Ptr document = LoadTemplate(kDataExchangeTemplate);
  SetSelectedValue(document, L"//@commandNumber", CConversions::to_uchar_string(commandNumber));
  SetSelectedValue(document, L"//@communicationReference", communicationReference);
  if (byteArray.length() != 0) {
    // The prefix is simply part of the name given here; the xmlns:fdt declaration on the
    // template's root gives it its meaning for whoever parses the finished text.
    IXMLDOMElementPtr data = document->createElement(L"fdt:CommunicationData");
    // The selection "." addresses the new element itself, which is not yet part of the document;
    // it appears in the output only once it is appended below.
    CXMLUtilities::SetAttributeValue(data, L".", L"byteArray", byteArray);
    SelectAndAppendXMLNode(document, L"//DataExchangeRequest", data, false, true);
  }
  return DocumentText(document);
}

_bstr_t CHartXMLBuilder::BuildAbortRequest(const _bstr_t& communicationReference) {
  IXMLDOMDocument2Ptr document = LoadTemplate(kAbortTemplate);
  SetSelectedValue(document, L"//@communicationReference", communicationReference);
  return DocumentText(document);
}
