/*
 * Loads the branding XML once and answers lookups from the document kept in m_Document. Initialize
 * has to succeed first; until then the getters return null or an empty text without logging. Each
 * getter runs its lookup inside TryAndLog, so a failure becomes a log line and the result keeps
 * what it held. The path getters share PathOrEmpty and differ only in whether they search the
 * whole document or below one device type found by FindDeviceType.
 */
#include "DeviceModel/BrandingManager.h"

#include "DeviceModel/ModulePaths.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/ErrorCodes.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "platform/com/ComError.h"

namespace {

const char kFile[] = "..\\..\\..\\DeviceModel\\BrandingManager";
constexpr wchar_t kDeviceTypes[] = L"/DTMBrandingData/SupportedDeviceTypes/DeviceType";
constexpr wchar_t kInformationNamespace[] = L"x-schema:DTMInformationSchema.xml";

// The value of an element's attribute; empty when the node is no element or lacks it.
_bstr_t AttributeText(IXMLDOMNode* node, const wchar_t* name) {
  // The assignment asks the node for its element interface and leaves the pointer null when the
  // node has none.
  IXMLDOMElementPtr element = node;
  if (!element) return L"";
  _variant_t value = element->getAttribute(name);
  // MSXML answers a missing attribute with a null variant, so the type is tested before the text
  // is taken.
  return value.vt == VT_BSTR ? _bstr_t(value.bstrVal) : _bstr_t(L"");
}

// The text of the query that the lookup by name stands for, for the line of a failed lookup.
_bstr_t DeviceTypeQuery(const _bstr_t& name, const wchar_t* element) {
  return _bstr_t(kDeviceTypes) + L"[@name='" + name + L"']/" + element;
}

}  // namespace

bool CBrandingManager::Initialize(const _bstr_t& path) {
  TryAndLog(L"", CODE_LOCATION(L"CBrandingManager::Initialize", kFile), [&] {
    CNullNamespaceManager noNamespaces;
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromFile(MakeAbsolutePath(path), false, noNamespaces);
    // The document is kept only when the root is present, so a non-null m_Document is all that the
    // getters need to test.
    if (document && document->selectSingleNode(L"/DTMBrandingData")) m_Document = document;
  });
  return m_Document != nullptr;
}

IXMLDOMNodePtr CBrandingManager::GetDTMInformation() {
  IXMLDOMNodePtr result;
  if (!m_Document) return result;
  TryAndLog(L"", CODE_LOCATION(L"CBrandingManager::GetDTMInformation", kFile), [&] {
    IXMLDOMNodePtr information = m_Document->selectSingleNode(L"/DTMBrandingData/DTMInformationXML/FDT");
    if (!information) _com_issue_error(E_POINTER);
    // A deep copy, so the device types appended below do not enter the branding document and a
    // second call does not find them twice. As result is set here, a later failure still returns
    // this copy with whatever was appended by then.
    result = information->cloneNode(VARIANT_TRUE);
    IXMLDOMNodePtr deviceTypes = result->selectSingleNode(L"./DtmInfo/DtmDeviceTypes");
    if (!deviceTypes) {
      IXMLDOMNodePtr dtmInfo = result->selectSingleNode(L"./DtmInfo");
      if (!dtmInfo) _com_issue_error(E_POINTER);
      // createNode is used because it takes a namespace; the new element gets the DTM information
      // namespace given here.
      IXMLDOMNodePtr created = m_Document->createNode(_variant_t(L"element"), L"DtmDeviceTypes", kInformationNamespace);
      deviceTypes = dtmInfo->appendChild(created);
    }
    IXMLDOMNodeListPtr supported = m_Document->selectNodes(L"//SupportedDeviceTypes/DeviceType");
    for (IXMLDOMNodePtr deviceType = supported->nextNode(); deviceType; deviceType = supported->nextNode()) {
      IXMLDOMNodePtr description = deviceType->selectSingleNode(L"./DeviceTypeInfoXML/fdt:DtmDeviceType");
      // One device type without a description ends the whole loop: those before it are in the
      // result, those after it are not.
      if (!description) _com_issue_error(E_POINTER);
      // appendChild moves a node that already has a parent, so appending the original would take
      // the description out of the branding document and the next call would miss it.
      deviceTypes->appendChild(description->cloneNode(VARIANT_TRUE));
    }
  });
  return result;
}

IXMLDOMNodePtr CBrandingManager::FindDeviceType(const _bstr_t& deviceTypeName) {
  // Needs m_Document, which the getters test before they come here. When several device types
  // share a name, the first in document order is returned.
  IXMLDOMNodeListPtr deviceTypes = m_Document->selectNodes(kDeviceTypes);
  for (IXMLDOMNodePtr deviceType = deviceTypes->nextNode(); deviceType; deviceType = deviceTypes->nextNode()) {
    if (AttributeText(deviceType, L"name") == deviceTypeName) return deviceType;
  }
  return nullptr;
}

IXMLDOMNodePtr CBrandingManager::GetDeviceIdentInformation(const _bstr_t& deviceTypeName, const _bstr_t& protocolId) {
  IXMLDOMNodePtr result;
  if (!m_Document) return result;
  TryAndLog(L"", CODE_LOCATION(L"CBrandingManager::GetDeviceIdentInformation", kFile), [&] {
    IXMLDOMNodePtr deviceType = FindDeviceType(deviceTypeName);
    // An unknown device type is an ordinary answer here: null, with no log line.
    if (!deviceType) return;
    IXMLDOMNodeListPtr identifications = deviceType->selectNodes(L"./DTMDeviceIdentInfoXML");
    for (IXMLDOMNodePtr identification = identifications->nextNode(); identification;
         identification = identifications->nextNode()) {
      if (AttributeText(identification, L"protocolId") == protocolId) {
        result = identification->selectSingleNode(L"./FDT");
        // Leaves only the lambda. The first entry with the protocol id decides, so if it has no
        // FDT child the result is null and later entries are not tried.
        return;
      }
    }
  });
  return result;
}

_bstr_t CBrandingManager::DocumentPath(const wchar_t* query) {
  // Throws when the lookup fails, so it is called only from within PathOrEmpty, which also makes
  // sure that there is a document.
  return MakeAbsolutePath(CXMLUtilities::GetAttributeValue(m_Document, query, L"path", true));
}

_bstr_t CBrandingManager::DeviceTypePath(const _bstr_t& deviceTypeName, const wchar_t* element,
                                         const CodeLocation& location) {
  IXMLDOMNodePtr deviceType = FindDeviceType(deviceTypeName);
  // The location comes from the public getter, so the log line names the getter and not this
  // helper. A missing device type and a missing child element raise the same error with the same
  // query text.
  if (!deviceType) throw CBaseException(location.Format(), DTM_E_INVALID_XPATH, DeviceTypeQuery(deviceTypeName, element));
  IXMLDOMNodePtr target = deviceType->selectSingleNode(_bstr_t(L"./") + element);
  if (!target) throw CBaseException(location.Format(), DTM_E_INVALID_XPATH, DeviceTypeQuery(deviceTypeName, element));
  return MakeAbsolutePath(CXMLUtilities::GetAttributeValue(target, L"", L"path", true));
}

template <class Lookup>
_bstr_t CBrandingManager::PathOrEmpty(const CodeLocation& location, Lookup&& lookup) {
  _bstr_t result = L"";
  if (!m_Document) return result;
  // The result is assigned only when the lookup returns, so a lookup that throws leaves the empty
  // text.
  TryAndLog(L"", location, [&] { result = lookup(); });
  return result;
}

_bstr_t CBrandingManager::GetCompanyLogoPath() {
  return PathOrEmpty(CODE_LOCATION(L"CBrandingManager::GetCompanyLogoPath", kFile),
                     [&] { return DocumentPath(L"/DTMBrandingData/CompanyLogo"); });
}

_bstr_t CBrandingManager::GetAboutFilePath() {
  return PathOrEmpty(CODE_LOCATION(L"CBrandingManager::GetAboutFilePath", kFile),
                     [&] { return DocumentPath(L"/DTMBrandingData/AboutFile"); });
}

_bstr_t CBrandingManager::GetDevicePicturePath(const _bstr_t& deviceTypeName) {
  const CodeLocation location = CODE_LOCATION(L"CBrandingManager::GetDevicePicturePath", kFile);
  return PathOrEmpty(location, [&] { return DeviceTypePath(deviceTypeName, L"DevicePicture", location); });
}

_bstr_t CBrandingManager::GetDeviceIconPath(const _bstr_t& deviceTypeName) {
  const CodeLocation location = CODE_LOCATION(L"CBrandingManager::GetDeviceIconPath", kFile);
  return PathOrEmpty(location, [&] { return DeviceTypePath(deviceTypeName, L"DeviceIcon", location); });
}

_bstr_t CBrandingManager::GetLargeDevicePicturePath(const _bstr_t& deviceTypeName) {
  const CodeLocation location = CODE_LOCATION(L"CBrandingManager::GetLargeDevicePicturePath", kFile);
  return PathOrEmpty(location, [&] {
    const _bstr_t name = deviceTypeName.length() ? deviceTypeName : m_CurrentDeviceType;
    // The name given wins, then the current device type, and only when both are empty is the whole
    // document searched. If the chosen device type has no large picture, the lookup fails and
    // gives an empty text; it does not fall back to another type's picture.
    return name.length() ? DeviceTypePath(name, L"LargeDevicePicture", location) : DocumentPath(L"//LargeDevicePicture");
  });
}
