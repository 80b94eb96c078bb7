/*
 * Edits and reads a DTM information document held as a DOM tree in m_Document. One of the two load
 * methods has to run first: it replaces the tree and translates its text keys, and the other
 * operations then select elements by path and read or change them in place. The context is asked
 * for the frame's FDT version at the moment of use, which decides whether release and build take
 * part. A device type is looked up by attaching a CDeviceType to one entry after the other and
 * comparing.
 */
#include "documents/DTMInformationDocumentImpl.h"

#include <new>

#include "documents/DeviceType.h"
#include "documents/Translator.h"
#include "dtmbase/DTMStatus.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/Factories.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"

namespace {

const char kFile[] = ".\\DTMInformationDocumentImpl";

// The name has to be a wide string literal, because it is joined to the class prefix by literal
// concatenation.
#define OPERATION(name) CODE_LOCATION(L"CDTMInformationDocumentImpl::" name, kFile)

// A new element of the document in the namespace of its root element.
IXMLDOMNodePtr CreateElementInRootNamespace(IXMLDOMDocument2* document, const wchar_t* name) {
  // The namespace is passed explicitly, because an element made without one does not belong to the
  // root's default namespace and is written with an empty xmlns.
  _bstr_t namespaceURI = IXMLDOMDocument2Ptr(document)->GetdocumentElement()->GetnamespaceURI();
  return IXMLDOMDocument2Ptr(document)->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)), name, namespaceURI);
}

ULONG ReadNumber(IXMLDOMDocument2* document, const wchar_t* xpath) {
  return CConversions::to_ulong(CXMLUtilities::GetNodeValue(document, xpath), 10);
}

}  // namespace

// Returns null when memory runs out, so the result has to be tested; the caller owns the object,
// which starts without a document.
CDTMInformationDocument* CreateDTMInformationDocument() { return new (std::nothrow) CDTMInformationDocumentImpl(); }

bool CDTMInformationDocumentImpl::IsFdt121Frame() const {
  // Without a context no frame has chosen a version: FDT 1.2, as the status answers then.
  return m_Context && m_Context->GetFdtVersion() >= 1;
}

void CDTMInformationDocumentImpl::SetFdtVersion(ULONG major, ULONG minor, ULONG release, ULONG build) {
  TryAndRethrow(OPERATION(L"SetFdtVersion"), [&] {
    CXMLUtilities::SetAttributeValue(m_Document, L"//FDTVersion", L"major", CConversions::to_uint_string(major));
    CXMLUtilities::SetAttributeValue(m_Document, L"//FDTVersion", L"minor", CConversions::to_uint_string(minor));
    if (!IsFdt121Frame()) return;
    CXMLUtilities::SetAttributeValue(m_Document, L"//FDTVersion", L"release", CConversions::to_uint_string(release));
    CXMLUtilities::SetAttributeValue(m_Document, L"//FDTVersion", L"build", CConversions::to_uint_string(build));
  });
}

void CDTMInformationDocumentImpl::GetFdtVersion(ULONG& major, ULONG& minor, ULONG& release, ULONG& build) {
  TryAndRethrow(OPERATION(L"GetFdtVersion"), [&] {
    // The numbers are collected here first, so that a failing conversion leaves all four of the
    // caller's variables as they were.
    ULONG values[4] = {ReadNumber(m_Document, L"//FDTVersion/@major"), ReadNumber(m_Document, L"//FDTVersion/@minor"),
                       0, 0};
    // Release and build are not read for an FDT 1.2 frame, since a document without them would
    // fail in the conversion. The caller gets 0 even when the document has them.
    if (IsFdt121Frame()) {
      values[2] = ReadNumber(m_Document, L"//FDTVersion/@release");
      values[3] = ReadNumber(m_Document, L"//FDTVersion/@build");
    }
    major = values[0];
    minor = values[1];
    release = values[2];
    build = values[3];
  });
}

void CDTMInformationDocumentImpl::SetVersionInformation(const _bstr_t& name, const _bstr_t& vendor,
                                                        const _bstr_t& version, const _bstr_t& date) {
  TryAndRethrow(OPERATION(L"SetVersionInformation"), [&] {
    const wchar_t xpath[] = L"//DtmInfo/fdt:VersionInformation";
    CXMLUtilities::SetAttributeValue(m_Document, xpath, L"name", name);
    CXMLUtilities::SetAttributeValue(m_Document, xpath, L"vendor", vendor);
    CXMLUtilities::SetAttributeValue(m_Document, xpath, L"version", version);
    CXMLUtilities::SetAttributeValue(m_Document, xpath, L"date", date);
  });
}

void CDTMInformationDocumentImpl::AddSchemaPath(const _bstr_t& busCategory, const _bstr_t& path) {
  TryAndRethrow(OPERATION(L"AddSchemaPath"), [&] {
    IXMLDOMNodePtr paths = m_Document->selectSingleNode(L"//DtmSchemaPaths");
    if (!paths) {
      IXMLDOMNodePtr dtmInfo = m_Document->selectSingleNode(L"//DtmInfo");
      // The list names the siblings that the new element has to follow.
      InsertXMLNodeInOrder(dtmInfo, CreateElementInRootNamespace(m_Document, L"DtmSchemaPaths"),
                           {L"FDTVersion", L"fdt:VersionInformation"});
      // Selected again to make sure that the insertion took effect, since the new path has to go
      // into the element that stands in the tree.
      paths = m_Document->selectSingleNode(L"//DtmSchemaPaths");
      if (!paths)
        throw CBaseException(FormatLocation(L"CDTMInformationDocumentImpl::AddSchemaPath", kFile, __LINE__),
                             DTM_E_INVALID_XML, L"");
    }
    // The entry gets its attributes before it joins the tree, so a failure while setting them
    // leaves no half-filled entry in the list.
    IXMLDOMNodePtr schemaPath = CreateElementInRootNamespace(m_Document, L"DtmSchemaPath");
    CXMLUtilities::SetAttributeValue(schemaPath, L"fdt:busCategory", busCategory);
    CXMLUtilities::SetAttributeValue(schemaPath, L"fdt:path", path);
    // The path added last stands first.
    AppendXMLNode(paths, schemaPath, false, true);
  });
}

void CDTMInformationDocumentImpl::AddDeviceType(CDeviceType* deviceType) {
  TryAndRethrow(OPERATION(L"AddDeviceType"), [&] {
    if (!deviceType) return;
    SelectAndAppendXMLNode(m_Document, L"//DtmDeviceTypes", deviceType->GetNode(), false, false);
  });
}

_bstr_t CDTMInformationDocumentImpl::GetXML() {
  // A call through the null pointer would end in a plain COM error; the test gives the caller the
  // "not initialized" code instead.
  if (!m_Document)
    throw CBaseException(FormatLocation(L"CDTMInformationDocumentImpl::GetXML", kFile, __LINE__),
                         DTM_E_NOT_INITIALIZED, L"");
  return m_Document->Getxml();
}

void CDTMInformationDocumentImpl::LoadTemplate(const _bstr_t& xml) {
  TryAndRethrow(OPERATION(L"LoadTemplate"), [&] {
    // Released before the load, so that after a failure no old document can pass for the new one.
    m_Document = nullptr;
    m_Document = GetXMLLoader()->LoadFromString(xml, false, GetFdtCommonNamespaceManager());
    // Needs the loaded tree in m_Document. When the translation throws, the new document stays in
    // place.
    Translate();
  });
}

void CDTMInformationDocumentImpl::LoadTemplateFromFile(const _bstr_t& path) {
  TryAndRethrow(OPERATION(L"LoadTemplateFromFile"), [&] {
    m_Document = nullptr;
    m_Document = GetXMLLoader()->LoadFromFile(path, false, GetFdtCommonNamespaceManager());
    Translate();
  });
}

LONG CDTMInformationDocumentImpl::GetDeviceTypeCount() {
  return TryAndRethrow(OPERATION(L"GetDeviceTypeCount"),
                       [&] { return m_Document->selectNodes(L"//fdt:DtmDeviceType")->Getlength(); });
}

bool CDTMInformationDocumentImpl::GetDeviceType(LONG index, CDeviceType& deviceType) {
  return TryAndRethrow(OPERATION(L"GetDeviceType"), [&] {
    if (index < 0 || index >= GetDeviceTypeCount()) return false;
    IXMLDOMNodePtr element =
        m_Document->selectSingleNode(_bstr_t(L"//DtmDeviceTypes/fdt:DtmDeviceType[") + CConversions::to_long_string(index) + L"]");
    // The count covers the whole document, the path only the entries under "DtmDeviceTypes", so an
    // index below the count can still select nothing.
    if (!element) return false;
    deviceType.Attach(m_Document, element, m_Context);
    return true;
  });
}

bool CDTMInformationDocumentImpl::HasDeviceType(CDeviceType& deviceType) {
  for (LONG index = 0; index < GetDeviceTypeCount(); ++index) {
    CDeviceType entry;
    // An index without an entry is passed over and does not end the search.
    if (!GetDeviceType(index, entry)) continue;
    // Both have to match: an entry with the same id but another name counts as a different device
    // type.
    if (entry.GetDtmDevTypeID() == deviceType.GetDtmDevTypeID() &&
        entry.GetVerInfo_Name() == deviceType.GetVerInfo_Name())
      return true;
  }
  return false;
}

void CDTMInformationDocumentImpl::Translate() {
  // The tree itself is changed, so GetXML gives the language texts afterwards and no longer the
  // keys.
  TryAndRethrow(OPERATION(L"Translate"), [&] { CTranslator().TranslateAttributeValues(m_Document); });
}
