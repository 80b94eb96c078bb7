// The FDT HART communication documents as the stand-in frame's HART channel reads and writes them
// through the platform's DOM: the request documents of a DTM (connect, disconnect, data exchange,
// abort), the channel's answers (connect, disconnect and data-exchange responses, FDT
// communication errors), the parent information of an FDT 1.2.1 connect answer and the
// channel's protocol list.
//
// Requests are read by element and attribute base names under the root "FDT": the HART
// communication namespace or no namespace for the elements (a plain Abort document has none),
// "x-schema:FDTDataTypesSchema.xml" for fdt:tag, fdt:systemTag and fdt:CommunicationData. Byte
// arrays are two hexadecimal characters per byte (either case when read, upper case when written).
// The writers throw _com_error when the DOM fails.
#pragma once

#include <string>
#include <vector>

#include "frame/HartResponder.h"
#include "platform/xml/MsXml.h"

namespace frame {

inline constexpr wchar_t kHartCommunicationNamespace[] = L"x-schema:FDTHARTCommunicationSchema.xml";
inline constexpr wchar_t kFdtDataTypesNamespace[] = L"x-schema:FDTDataTypesSchema.xml";
// The HART protocol's sub-folder of an FDT schema folder.
inline constexpr wchar_t kHartSchemaSubfolder[] = L"036D1498-387B-11D4-86E1-00E0987270B9";

// The FDT version of a parent, as its connect answer carries it.
struct HartParentVersion {
  LONG major = 1;
  LONG minor = 2;
  LONG release = 1;
  LONG build = 0;
};

class HartDocuments {
 public:
  // A schema cache with the given schema files of an FDT schema folder, each under "x-schema:"
  // and its file name (files are relative to the folder: "FDTDataTypesSchema.xml",
  // "036D1498-.../FDTHARTCommunicationSchema.xml"). On failure *error names the file and the fault.
  static HRESULT LoadSchemas(const std::wstring& folder, const std::vector<std::wstring>& files,
                             IXMLDOMSchemaCollectionPtr& cache, std::wstring* error);
  // The two schemas a HART channel validates requests with.
  static std::vector<std::wstring> RequestSchemaFiles();

  // Reads a request document of the kind (Connect, Disconnect, Transaction or Abort) into
  // request (document, reference, tag, system tag, short address, command, bytes); with schemas
  // the document is validated on load. False with the reason in error when the document does not
  // load or validate, or lacks what the kind needs.
  static bool ParseRequest(HartRequestKind kind, const std::wstring& document, IXMLDOMSchemaCollection* schemas,
                           HartRequest& request, std::wstring& error);

  // The answers.
  static std::wstring ConnectResponse(const std::wstring& tag, const std::wstring& communicationReference);
  static std::wstring DisconnectResponse(const std::wstring& communicationReference);
  static std::wstring DataExchangeResponse(BYTE commandNumber, const std::wstring& communicationReference,
                                           const HartReply& reply);
  // "FDT" in the HART communication namespace holding one fdt:CommunicationError.
  static std::wstring CommunicationError(const HartCommunicationError& error, const std::wstring& tag);
  // The FDTConnectResponseSchema document with the parent's FDT version.
  static std::wstring ParentInformation(const HartParentVersion& version);
  // The DTMProtocolsSchema document that names the HART protocol.
  static std::wstring SupportedProtocols();

  // The FDT text of a communication-error value ("busy"); empty for none or an unknown value.
  static const wchar_t* CommunicationErrorText(FdtCommunicationError error);
  static std::wstring ByteArrayText(const std::vector<BYTE>& bytes);
  // False for an odd length or a character that is not hexadecimal.
  static bool ParseByteArray(const std::wstring& text, std::vector<BYTE>& bytes);
};

}  // namespace frame
