// CUserInfo: the frame's FDT user information (schema "x-schema:FDTUserInformationSchema.xml")
// and the three answers the DTM takes from it: the user level and the administrator and
// OEM-service rights.
#pragma once

#include <mutex>

#include "platform/xml/MsXml.h"

class CUserInfo {
 public:
  CUserInfo() = default;
  virtual ~CUserInfo() = default;
  CUserInfo(const CUserInfo&) = delete;
  CUserInfo& operator=(const CUserInfo&) = delete;

  // Loads the text with validation and the common FDT prefixes and keeps it when it uses the
  // user-information namespace. A text that does not load, or one of another schema, throws a
  // CBaseException located at "CUserInfo::LoadFromXML" and leaves the document held before.
  void LoadFromXML(const _bstr_t& xml);
  // The first "userLevel" of the document as an FdtUserLevel value; 0 (observer) without a
  // document, without the attribute or for a text that is no user level.
  LONG GetUserLevel();
  // Whether the first "administrator" / "oemService" of the document is "1". Without a document
  // they throw CBaseException 0x210.
  bool IsAdministrator();
  bool IsOEMService();

 private:
  // Whether the attribute that the XPath selects is "1"; 0x210 at the function without a document.
  bool IsFlagSet(const wchar_t* function, LONG line, const wchar_t* xpath);

  // Guards the document: the frame's configuration call loads it while the threads that serve
  // the frame and the user interfaces may be reading it, and the DOM is not safe for concurrent
  // readers.
  std::mutex m_Lock;
  IXMLDOMDocument2Ptr m_Document;
};
