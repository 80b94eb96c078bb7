// CBrandingManager: the reader of the branding file (".\XML\DTMInfo.xml" beside the DTM): the
// DTM information with the supported device types, the identification document of each device
// type and protocol, and the paths of the company logo, the about page and each device type's
// picture, large picture and icon. Loaded once; afterwards only read.
//
// Every operation but construction, destruction and SetCurrentDeviceType catches its failures:
// one level-1 line, then what its result holds at that moment (null, an empty text, false).
// Device-type names and protocol ids are compared with the branding file's attributes as texts,
// never pasted into a query, so any text matches only itself.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/xml/MsXml.h"

struct CodeLocation;

class CBrandingManager {
 public:
  CBrandingManager() = default;
  virtual ~CBrandingManager() = default;
  CBrandingManager(const CBrandingManager&) = delete;
  CBrandingManager& operator=(const CBrandingManager&) = delete;

  // Loads the file (by the path rule of MakeAbsolutePath) without validation and without selection
  // namespaces; true when it has a DTMBrandingData root. A file that does not load gives false
  // after a line, one without that root false without a line.
  bool Initialize(const _bstr_t& path);
  // A new detached FDT element of the DTM information with every supported device type appended
  // to its DtmInfo/DtmDeviceTypes (created when missing); null without a branding document.
  IXMLDOMNodePtr GetDTMInformation();
  // The FDT element of the device type's identification document for the protocol id (a node of
  // the branding document); null when there is none.
  IXMLDOMNodePtr GetDeviceIdentInformation(const _bstr_t& deviceTypeName, const _bstr_t& protocolId);
  _bstr_t GetCompanyLogoPath();
  _bstr_t GetAboutFilePath();
  _bstr_t GetDevicePicturePath(const _bstr_t& deviceTypeName);
  // The given device type's large picture; for an empty name the current device type's, else the
  // first large picture of the file. A name that matches nothing gives an empty text.
  _bstr_t GetLargeDevicePicturePath(const _bstr_t& deviceTypeName);
  _bstr_t GetDeviceIconPath(const _bstr_t& deviceTypeName);
  void SetCurrentDeviceType(const _bstr_t& deviceTypeName) { m_CurrentDeviceType = deviceTypeName; }

 private:
  // The DeviceType element whose name attribute is the name; null when none is.
  IXMLDOMNodePtr FindDeviceType(const _bstr_t& deviceTypeName);
  // The path attribute of the device type's child element, by the path rule; throws 0x22E at the
  // location when the device type or the element is missing, 0x221 without the attribute.
  _bstr_t DeviceTypePath(const _bstr_t& deviceTypeName, const wchar_t* element, const CodeLocation& location);
  _bstr_t DocumentPath(const wchar_t* query);
  // What the lookup answers; the empty text without a branding document, and after a failure, which
  // is logged at the location.
  template <class Lookup>
  _bstr_t PathOrEmpty(const CodeLocation& location, Lookup&& lookup);

  IXMLDOMDocument2Ptr m_Document;
  _bstr_t m_CurrentDeviceType;
};
