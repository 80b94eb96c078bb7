/*
 * Translates between the channel's plain values and the FDT XML documents for HART, using the
 * MSXML 3 DOM. For a request, control goes from the loaded document to its FDT root, then to the
 * one element that fits the call, and that element's attributes fill a HartRequest; a document
 * that does not fit gives false and an error text. For an answer, a fixed template is loaded, its
 * attributes are set through the DOM and the result is returned as text; a COM failure there
 * leaves as a _com_error. Nothing is kept between calls: the schemas used for validation are
 * loaded once by the caller and passed in. Loading, parsing and building create COM objects, so
 * the calling thread needs COM initialized.
 */
#include "frame/HartDocuments.h"

#include "platform/com/ComApi.h"
#include "platform/fdt/FdtTypes.h"

namespace frame {
namespace {

// Throws _com_error when MSXML 3 cannot be created: ParseRequest turns that into an error text,
// the functions that build documents pass it on. The class has to stay the same MSXML version as
// the schema cache in LoadSchemas, as a document takes only a schema collection of its own
// version.
IXMLDOMDocument2Ptr NewDocument() {
  IXMLDOMDocument2Ptr doc;
  HRESULT hr = doc.CreateInstance(CLSID_DOMDocument30);
  if (FAILED(hr)) throw _com_error(hr);
  // With async off a load is complete when the call returns, so its result can be tested at once.
  doc->Putasync(VARIANT_FALSE);
  return doc;
}

// A document loaded from one of the channel's own templates.
IXMLDOMDocument2Ptr FromTemplate(const wchar_t* text) {
  IXMLDOMDocument2Ptr doc = NewDocument();
  // Templates hold no caller values. Those are set as attributes afterwards, so that the DOM
  // escapes characters such as & or < in a tag.
  if (doc->loadXML(text) != VARIANT_TRUE) throw _com_error(E_FAIL);
  return doc;
}

// The selections rely on MSXML 3's default selection language, XSL Patterns, which takes names as
// the document writes them. Under XPath an unprefixed name such as //ConnectResponse would not
// match an element in the template's default namespace. A selection that finds nothing throws, so
// callers use the result without a test.
IXMLDOMElementPtr Element(const IXMLDOMDocument2Ptr& doc, const wchar_t* selection) {
  IXMLDOMElementPtr element = doc->selectSingleNode(selection);
  if (!element) throw _com_error(E_FAIL);
  return element;
}

std::wstring XmlOf(const IXMLDOMDocument2Ptr& doc) { return doc->Getxml().wstr(); }

// The first child element of parent with that base name, in the HART communication namespace or
// in none.
IXMLDOMNodePtr RequestElement(const IXMLDOMNodePtr& parent, const wchar_t* baseName) {
  for (IXMLDOMNodePtr child = parent->GetfirstChild(); child; child = child->GetnextSibling()) {
    if (child->GetnodeType() != NODE_ELEMENT) continue;
    if (child->GetbaseName().wstr() != baseName) continue;
    const std::wstring ns = child->GetnamespaceURI().wstr();
    // The base name leaves out the prefix, so the namespace decides here; an element of the same
    // name from another namespace is passed over and the search goes on.
    if (ns.empty() || ns == kHartCommunicationNamespace) return child;
  }
  return nullptr;
}

// Stricter than RequestElement: the FDT data types namespace is required and an element without a
// namespace does not count. Only direct children are looked at.
IXMLDOMNodePtr DataTypesElement(const IXMLDOMNodePtr& parent, const wchar_t* baseName) {
  for (IXMLDOMNodePtr child = parent->GetfirstChild(); child; child = child->GetnextSibling()) {
    if (child->GetnodeType() == NODE_ELEMENT && child->GetbaseName().wstr() == baseName &&
        child->GetnamespaceURI().wstr() == kFdtDataTypesNamespace)
      return child;
  }
  return nullptr;
}

// An attribute's text, or false when the element lacks it.
bool Attribute(const IXMLDOMNodePtr& element, const wchar_t* baseName, const wchar_t* ns, std::wstring& value) {
  IXMLDOMNamedNodeMapPtr attributes = element->Getattributes();
  if (!attributes) return false;
  // An empty ns finds unprefixed attributes: these belong to no namespace, even when their element
  // is in a default one. When the attribute is missing, value keeps what it held.
  IXMLDOMNodePtr attribute = attributes->getQualifiedItem(baseName, ns);
  if (!attribute) return false;
  value = attribute->Gettext().wstr();
  return true;
}

// A decimal number 0..255 without sign or blanks.
bool ParseByte(const std::wstring& text, BYTE& value) {
  // Three digits at most keep the sum at 999 or below, so it cannot overflow. "012" gives 12;
  // "256" passes the digit test and is refused by the range test below. The output is written only
  // on success.
  if (text.empty() || text.size() > 3) return false;
  unsigned number = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    number = number * 10 + static_cast<unsigned>(c - L'0');
  }
  if (number > 255) return false;
  value = static_cast<BYTE>(number);
  return true;
}

// A missing reference and an empty one are refused alike. Whether the reference names an open
// connection is not decided here.
bool RequireReference(const IXMLDOMNodePtr& element, HartRequest& request, std::wstring& error) {
  if (!Attribute(element, L"communicationReference", L"", request.communicationReference) ||
      request.communicationReference.empty()) {
    error = L"The request names no communication reference.";
    return false;
  }
  return true;
}

// The element name differs from the call's name for a transaction, which travels as
// DataExchangeRequest. Null marks a kind without a request document; ParseRequest tests for it
// before anything else.
const wchar_t* RequestElementName(HartRequestKind kind) {
  switch (kind) {
    case HartRequestKind::Connect: return L"ConnectRequest";
    case HartRequestKind::Disconnect: return L"DisconnectRequest";
    case HartRequestKind::Transaction: return L"DataExchangeRequest";
    case HartRequestKind::Abort: return L"Abort";
    default: return nullptr;
  }
}

}  // namespace

// LoadSchemas adds the files in this order, so the data types are in the cache before the HART
// schema whose documents use them.
std::vector<std::wstring> HartDocuments::RequestSchemaFiles() {
  return {L"FDTDataTypesSchema.xml", std::wstring(kHartSchemaSubfolder) + L"/FDTHARTCommunicationSchema.xml"};
}

// The schemas are gathered in a local collection and handed out only when all files have loaded.
// On failure the caller gets a null cache, the failing HRESULT and, if it passed error, a text.
HRESULT HartDocuments::LoadSchemas(const std::wstring& folder, const std::vector<std::wstring>& files,
                                   IXMLDOMSchemaCollectionPtr& cache, std::wstring* error) {
  cache = nullptr;
  IXMLDOMSchemaCollectionPtr loaded;
  HRESULT hr = loaded.CreateInstance(CLSID_XMLSchemaCache30);
  if (FAILED(hr)) {
    if (error) *error = L"The schema cache cannot be created.";
    return hr;
  }
  for (const std::wstring& file : files) {
    const size_t slash = file.find_last_of(L"/\\");
    const std::wstring name = slash == std::wstring::npos ? file : file.substr(slash + 1);
    const std::wstring path = folder + L"/" + file;
    // The namespace is built from the bare file name: a file in the HART subfolder is registered
    // as x-schema:FDTHARTCommunicationSchema.xml, the name the documents declare, while the path
    // keeps the subfolder. raw_add returns its HRESULT where the wrapped add would throw.
    hr = loaded->raw_add(_bstr_t(std::wstring(L"x-schema:" + name).c_str()), _variant_t(path.c_str()));
    if (FAILED(hr)) {
      if (error) *error = L"The schema " + path + L" does not load.";
      return hr;
    }
  }
  cache = loaded;
  return S_OK;
}

// On false, request may be partly filled: fields read before the failure stay. The document text
// is stored before parsing, so a caller that records a refused call still has it.
bool HartDocuments::ParseRequest(HartRequestKind kind, const std::wstring& document, IXMLDOMSchemaCollection* schemas,
                                 HartRequest& request, std::wstring& error) {
  const wchar_t* elementName = RequestElementName(kind);
  if (!elementName) {
    error = L"The call takes no request document.";
    return false;
  }
  request.document = document;
  try {
    IXMLDOMDocument2Ptr doc = NewDocument();
    // The schemas must be attached before loadXML, because validation happens during the parse.
    // Without schemas only well-formedness is checked by the parser, and the checks below are what
    // guards the content.
    if (schemas) doc->PutRefschemas(_variant_t(static_cast<IDispatch*>(schemas)));
    doc->PutvalidateOnParse(schemas ? VARIANT_TRUE : VARIANT_FALSE);
    if (doc->loadXML(document.c_str()) != VARIANT_TRUE) {
      error = L"The document does not load: " + doc->GetparseError()->Getreason().wstr();
      return false;
    }
    IXMLDOMElementPtr root = doc->GetdocumentElement();
    const std::wstring rootNs = root ? root->GetnamespaceURI().wstr() : std::wstring();
    if (!root || root->GetbaseName().wstr() != L"FDT" || !(rootNs.empty() || rootNs == kHartCommunicationNamespace)) {
      error = L"The document is no FDT HART communication document.";
      return false;
    }
    IXMLDOMNodePtr element = RequestElement(root, elementName);
    if (!element) {
      error = std::wstring(L"The document holds no ") + elementName + L" element.";
      return false;
    }
    switch (kind) {
      case HartRequestKind::Connect: {
        // Both tags are optional here, so the results are ignored and an absent one leaves its
        // field as it was. They are read from the data types namespace, unlike the unprefixed
        // attributes of the other requests.
        Attribute(element, L"tag", kFdtDataTypesNamespace, request.tag);
        Attribute(element, L"systemTag", kFdtDataTypesNamespace, request.systemTag);
        // The address may be left out, but one that is present must be valid. hasShortAddress
        // tells address 0 from no address.
        if (IXMLDOMNodePtr address = RequestElement(element, L"ShortAddress")) {
          std::wstring text;
          if (!Attribute(address, L"shortAddress", L"", text) || !ParseByte(text, request.shortAddress)) {
            error = L"The short address is not a number from 0 to 255.";
            return false;
          }
          request.hasShortAddress = true;
        }
        return true;
      }
      case HartRequestKind::Disconnect:
      case HartRequestKind::Abort:
        return RequireReference(element, request, error);
      case HartRequestKind::Transaction: {
        std::wstring command;
        if (!Attribute(element, L"commandNumber", L"", command) || !ParseByte(command, request.commandNumber)) {
          error = L"The command number is missing or not a number from 0 to 255.";
          return false;
        }
        if (!RequireReference(element, request, error)) return false;
        // A transaction without a data element is valid and must end with no bytes, not with those
        // of an earlier use of request.
        request.requestBytes.clear();
        if (IXMLDOMNodePtr data = DataTypesElement(element, L"CommunicationData")) {
          std::wstring bytes;
          // A missing byteArray leaves the text empty, which ParseByteArray accepts as zero bytes.
          Attribute(data, L"byteArray", L"", bytes);
          if (!ParseByteArray(bytes, request.requestBytes)) {
            error = L"The byte array is not two hexadecimal characters per byte.";
            return false;
          }
        }
        return true;
      }
      default:
        return false;
    }
  } catch (const _com_error& e) {
    error = L"The document cannot be read: " + e.Description().wstr();
    return false;
  }
}

std::wstring HartDocuments::ConnectResponse(const std::wstring& tag, const std::wstring& communicationReference) {
  IXMLDOMDocument2Ptr doc = FromTemplate(
      L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
      L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><ConnectResponse/></FDT>");
  IXMLDOMElementPtr response = Element(doc, L"//ConnectResponse");
  // The fdt prefix is declared on the template's root. ParseRequest reads a connect request's tag
  // from the same namespace.
  response->setAttribute(L"fdt:tag", _variant_t(tag.c_str()));
  response->setAttribute(L"communicationReference", _variant_t(communicationReference.c_str()));
  return XmlOf(doc);
}

std::wstring HartDocuments::DisconnectResponse(const std::wstring& communicationReference) {
  IXMLDOMDocument2Ptr doc = FromTemplate(
      L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
      L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DisconnectResponse/></FDT>");
  Element(doc, L"//DisconnectResponse")->setAttribute(L"communicationReference", _variant_t(communicationReference.c_str()));
  return XmlOf(doc);
}

std::wstring HartDocuments::DataExchangeResponse(BYTE commandNumber, const std::wstring& communicationReference,
                                                 const HartReply& reply) {
  IXMLDOMDocument2Ptr doc = FromTemplate(
      reply.statusKind == HartStatusKind::CommandResponse
          ? L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
            L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DataExchangeResponse>"
            L"<Status><CommandResponse/></Status></DataExchangeResponse></FDT>"
          : L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
            L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DataExchangeResponse>"
            L"<Status><CommunicationStatus/></Status></DataExchangeResponse></FDT>");
  IXMLDOMElementPtr response = Element(doc, L"//DataExchangeResponse");
  // Numbers are written in decimal, as ParseByte reads them: command 0x30 becomes "48".
  response->setAttribute(L"commandNumber", _variant_t(std::to_wstring(commandNumber).c_str()));
  response->setAttribute(L"communicationReference", _variant_t(communicationReference.c_str()));
  IXMLDOMElementPtr status = Element(doc, L"//Status");
  status->setAttribute(L"deviceStatus", _variant_t(std::to_wstring(reply.deviceStatus).c_str()));
  // The template holds either CommandResponse or CommunicationStatus as the only child of Status,
  // so the wildcard reaches whichever was chosen.
  Element(doc, L"//Status/*")->setAttribute(L"value", _variant_t(std::to_wstring(reply.status).c_str()));
  if (!reply.data.empty()) {
    // createNode takes the namespace along, which makes this a data types element; a reply without
    // data gets no element at all.
    IXMLDOMElementPtr data = doc->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)), L"fdt:CommunicationData",
                                             kFdtDataTypesNamespace);
    data->setAttribute(L"byteArray", _variant_t(ByteArrayText(reply.data).c_str()));
    // Status is already in the template, so the data is inserted ahead of it instead of appended.
    response->insertBefore(data, _variant_t(static_cast<IDispatch*>(status.GetInterfacePtr())));
  }
  return XmlOf(doc);
}

std::wstring HartDocuments::CommunicationError(const HartCommunicationError& error, const std::wstring& tag) {
  IXMLDOMDocument2Ptr doc = FromTemplate(
      L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
      L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:CommunicationError/></FDT>");
  IXMLDOMElementPtr element = Element(doc, L"//fdt:CommunicationError");
  element->setAttribute(L"communicationError", _variant_t(CommunicationErrorText(error.error)));
  // The tag is unprefixed here, unlike in ConnectResponse, and is written even when empty; the
  // error code and descriptor are left out when empty.
  element->setAttribute(L"tag", _variant_t(tag.c_str()));
  if (!error.errorCode.empty()) element->setAttribute(L"errorCode", _variant_t(error.errorCode.c_str()));
  if (!error.descriptor.empty()) element->setAttribute(L"descriptor", _variant_t(error.descriptor.c_str()));
  return XmlOf(doc);
}

std::wstring HartDocuments::ParentInformation(const HartParentVersion& version) {
  IXMLDOMDocument2Ptr doc = FromTemplate(
      L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTConnectResponseSchema.xml' "
      L"xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
      L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml'><ParentVersion><dtmInfo:FDTVersion/></ParentVersion></FDT>");
  IXMLDOMElementPtr fdtVersion = Element(doc, L"//dtmInfo:FDTVersion");
  fdtVersion->setAttribute(L"major", _variant_t(std::to_wstring(version.major).c_str()));
  fdtVersion->setAttribute(L"minor", _variant_t(std::to_wstring(version.minor).c_str()));
  fdtVersion->setAttribute(L"release", _variant_t(std::to_wstring(version.release).c_str()));
  fdtVersion->setAttribute(L"build", _variant_t(std::to_wstring(version.build).c_str()));
  return XmlOf(doc);
}

std::wstring HartDocuments::SupportedProtocols() {
  IXMLDOMDocument2Ptr doc = FromTemplate(
      L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMProtocolsSchema.xml' "
      L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories><fdt:BusCategory/></fdt:BusCategories></FDT>");
  IXMLDOMElementPtr category = Element(doc, L"//fdt:BusCategory");
  category->setAttribute(L"busCategory", _variant_t(FdtHartProtocolId));
  category->setAttribute(L"busCategoryName", _variant_t(L"HART"));
  return XmlOf(doc);
}

// A value outside the list gives an empty text, not null, so CommunicationError can always build
// its attribute from the result.
const wchar_t* HartDocuments::CommunicationErrorText(FdtCommunicationError error) {
  switch (error) {
    case FdtCommunicationError_abort: return L"abort";
    case FdtCommunicationError_noConnection: return L"noConnection";
    case FdtCommunicationError_invalidCommunicationReference: return L"invalidCommunicationReference";
    case FdtCommunicationError_notSupportedFeature: return L"notSupportedFeature";
    case FdtCommunicationError_busy: return L"busy";
    case FdtCommunicationError_noParallelServices: return L"noParallelServices";
    case FdtCommunicationError_timeout: return L"timeout";
    case FdtCommunicationError_noPendingRequest: return L"noPendingRequest";
    case FdtCommunicationError_dtmSpecific: return L"dtmSpecific";
    case FdtCommunicationError_unknownError: return L"unknownError";
    case FdtCommunicationError_sequenceTimeExpired: return L"sequenceTimeExpired";
    default: return L"";
  }
}

// Each byte gives two uppercase digits, high half first: {0x01, 0xAF} becomes "01AF".
// ParseByteArray reads this form back.
std::wstring HartDocuments::ByteArrayText(const std::vector<BYTE>& bytes) {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring text;
  text.reserve(bytes.size() * 2);
  for (BYTE b : bytes) {
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 0x0F]);
  }
  return text;
}

// Takes digits of either case without separators: "3f" gives 3 * 16 + 15 = 63. Empty text succeeds
// with no bytes. An odd length or another character fails and leaves bytes unchanged, as the
// result is built aside and moved over at the end.
bool HartDocuments::ParseByteArray(const std::wstring& text, std::vector<BYTE>& bytes) {
  auto digit = [](wchar_t c) -> int {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
  };
  if (text.size() % 2 != 0) return false;
  std::vector<BYTE> parsed;
  parsed.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    parsed.push_back(static_cast<BYTE>(high * 16 + low));
  }
  bytes = std::move(parsed);
  return true;
}

}  // namespace frame
