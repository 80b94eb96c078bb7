// CHartXMLExtractor: reads the response document of a HART data exchange (reply bytes, command
// number, status) by selections over the whole document.
#pragma once

#include "foundation/NamespaceManager.h"
#include "platform/xml/MsXml.h"

// The status of one data-exchange response.
struct HartResponseStatus {
  BYTE deviceStatus = 0;
  // 0: the response carries a communication status (CommunicationStatus); 1: a command response
  // code (CommandResponse).
  LONG statusKind = 0;
  BYTE value = 0;
};

class CHartXMLExtractor {
 public:
  // Declares fdt, fdthart, dtmInfo, dt, hartident, ident and appId for the selections.
  CHartXMLExtractor();
  virtual ~CHartXMLExtractor() = default;
  CHartXMLExtractor(const CHartXMLExtractor&) = delete;
  CHartXMLExtractor& operator=(const CHartXMLExtractor&) = delete;

  // Loads the response (without validation) in place of the one loaded before. A text that does
  // not load throws the loader's CBaseException 0x20E with this operation's location added.
  void LoadXML(const _bstr_t& xml);
  // The first node the selection finds. Nothing loaded: CBaseException 0x210. Nothing found:
  // 0x221 with the selection as additional information when mustExist, else null.
  IXMLDOMNodePtr GetNode(const _bstr_t& selection, bool mustExist);

  // "//@byteArray"; empty without one.
  _bstr_t GetByteArray();
  // "//@commandNumber" (required); a value that does not convert to 0..255 throws _com_error.
  BYTE GetCommandNumber();
  // "//Status/@deviceStatus", the kind by the presence of "//Status/CommunicationStatus" (else
  // "//Status/CommandResponse" is required) and the first "//Status/*/@value"; the three
  // numbers as GetCommandNumber reads them.
  HartResponseStatus GetStatus();

 private:
  BYTE GetByte(const wchar_t* selection);

  IXMLDOMDocument2Ptr m_Document;
  CNamespaceManager m_Namespaces;
};
