/*
 * Wraps one fdt:DtmDeviceType element of a DOM document and reads and edits its attributes and
 * children in place. The element comes from parsed text (ReadFromXML), from a document handed in
 * (Attach) or from another object (CopyTo); until then, methods guarded by CheckElement throw
 * DTM_E_NOT_INITIALIZED. Edits go straight into the DOM through nodes made by CreateElement,
 * top-level children are placed by kChildOrder, and m_Modified records that something changed.
 * Some methods let a failure reach the caller, while others run their body in TryAndLog and return
 * a default; the CheckElement call stands outside that body in both kinds.
 */
#include "documents/DeviceType.h"

#include <cstring>
#include <string>
#include <vector>

#include "documents/FdtEnumerations.h"
#include "documents/XMLComparer.h"
#include "dtmbase/DTMStatus.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/Logger.h"
#include "foundation/StringUtilities.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "platform/com/CodePage.h"
#include "platform/com/OleDate.h"
#include "platform/win32/Files.h"
#include "platform/win32/Synchronization.h"

namespace {

const char kFile[] = ".\\DeviceType";
// Must be the namespace that the fdt prefix stands for in the paths: FindOrCreateContainer and
// SetVersionInfo look up the element they have just created by such a path and throw when it is
// not found.
const wchar_t kFdtNamespace[] = L"x-schema:FDTDataTypesSchema.xml";
// Latin-1, which takes every byte.
constexpr UINT kLatin1CodePage = 28591;

// The children of fdt:DtmDeviceType in the order of the data-types schema. A new child is put
// behind its predecessors: the names in front of its own here.
const wchar_t* const kChildOrder[] = {
    L"fdt:VersionInformation", L"fdt:SupportedLanguages", L"fdt:BusCategories", L"fdt:DeviceIcon",
    L"fdt:DtmDocuments",       L"fdt:DeviceBitmap",       L"fdt:ClassificationIds", L"fdt:DataSetFormats",
};
// Each position is the index of the name in kChildOrder and so also the number of names in front
// of it. With kBusCategoriesPosition = 2 the predecessors are fdt:VersionInformation and
// fdt:SupportedLanguages. A change to the order of kChildOrder needs a matching change here.
constexpr size_t kVersionInformationPosition = 0;
constexpr size_t kBusCategoriesPosition = 2;
constexpr size_t kDeviceIconPosition = 3;
constexpr size_t kDtmDocumentsPosition = 4;
constexpr size_t kDeviceBitmapPosition = 5;
constexpr size_t kDataSetFormatsPosition = 7;

// Copies the first count names of kChildOrder; count must not exceed the eight entries. Zero gives
// an empty list, which means that nothing has to come before the child.
std::vector<_bstr_t> Predecessors(size_t count) { return std::vector<_bstr_t>(kChildOrder, kChildOrder + count); }

// Gives exceptions and log entries the function and line of the place that failed. Helpers such as
// CheckElement take both as arguments, so that the public method is named and not the helper.
_bstr_t Location(const wchar_t* function, LONG line) { return FormatLocation(function, kFile, line); }

// Text of a file read in the ANSI code page: UTF-8 here; bytes that are no UTF-8 are taken as
// Latin-1, so that files written in a Western single-byte code page keep their characters.
_bstr_t AnsiFileText(const char* bytes) {
  // The text ends at the first zero byte, so the caller must supply a terminated buffer, and bytes
  // behind an embedded zero are not converted.
  int length = static_cast<int>(std::strlen(bytes));
  // An empty input has to leave here: MultiByteToWideChar returns 0 for a zero length, which the
  // code below would take for invalid bytes.
  if (length == 0) return L"";
  UINT codePage = CP_ACP;
  DWORD flags = MB_ERR_INVALID_CHARS;
  // This call only measures. With MB_ERR_INVALID_CHARS an invalid sequence yields 0 instead of
  // replacement characters, and that selects the fallback. The four bytes 63 61 66 E9, for
  // example, are no valid UTF-8, so Latin-1 is used and count becomes 4.
  int count = MultiByteToWideChar(codePage, flags, bytes, length, nullptr, 0);
  if (count == 0) {
    codePage = kLatin1CodePage;
    flags = 0;
    count = MultiByteToWideChar(codePage, flags, bytes, length, nullptr, 0);
  }
  // The length was passed explicitly, so count includes no terminator; the string brings its own,
  // which c_str() relies on below.
  std::wstring text(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(codePage, flags, bytes, length, text.data(), count);
  return text.c_str();
}

// The "path" of the first picture, in document order, whose "deviceGraphicState" is the text (a
// picture without the attribute has the empty state); the empty text when none is.
_bstr_t PathOfState(IXMLDOMNodeList* pictures, const _bstr_t& stateText) {
  LONG count = pictures->Getlength();
  for (LONG i = 0; i < count; ++i) {
    IXMLDOMNodePtr picture = pictures->Getitem(i);
    // The comparison is exact, including case. When several pictures have the same state, the
    // first in document order wins.
    if (CXMLUtilities::GetAttributeValue(picture, L"", L"deviceGraphicState") == stateText)
      return CXMLUtilities::GetAttributeValue(picture, L"", L"path");
  }
  return L"";
}

// Owns a file handle and closes it at the end of the scope, also when an exception leaves the
// scope. It cannot be copied, since two owners would close the same handle twice.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : m_Handle(handle) {}
  ~FileHandle() {
    if (IsOpen()) CloseHandle(m_Handle);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  // CreateFileW reports failure as INVALID_HANDLE_VALUE and not as null; both count as not open,
  // and the destructor closes neither.
  bool IsOpen() const { return m_Handle != INVALID_HANDLE_VALUE && m_Handle != nullptr; }
  HANDLE Get() const { return m_Handle; }

 private:
  HANDLE m_Handle;
};

}  // namespace

CDeviceType::CDeviceType() = default;

// The flag is set after the parse because ReadFromXML clears it. An object built from text
// therefore starts as modified, while one filled later through ReadFromXML or Attach starts as
// unmodified.
CDeviceType::CDeviceType(const _bstr_t& xml, IDTMStatus* status) : m_Status(status) {
  ReadFromXML(xml);
  m_Modified = true;
}

CDeviceType::~CDeviceType() = default;

// Guards the methods that use m_Element, which is null in an object that was default-constructed
// and has not yet been given an element.
void CDeviceType::CheckElement(const wchar_t* function, LONG line) const {
  if (!m_Element) throw CBaseException(Location(function, line), DTM_E_NOT_INITIALIZED, L"");
}

// The path is evaluated relative to the device type element, so "@subDeviceType" is its own
// attribute and "fdt:VersionInformation/@version" that of a direct child.
_bstr_t CDeviceType::ReadValue(const wchar_t* function, LONG line, const wchar_t* xpath, bool required) {
  CheckElement(function, line);
  return CXMLUtilities::GetNodeValue(m_Element, xpath, required);
}

// A failed write passes to the caller, and because the flag is set last, it does not mark the
// object as modified. WriteAttributeLogged is the variant that catches the failure.
void CDeviceType::WriteAttribute(const wchar_t* function, LONG line, const wchar_t* name, const _bstr_t& value) {
  CheckElement(function, line);
  CXMLUtilities::SetAttributeValue(m_Element, name, value);
  m_Modified = true;
}

// Only the write runs inside TryAndLog. A missing element still throws to the caller, because
// CheckElement comes first.
void CDeviceType::WriteAttributeLogged(const wchar_t* function, LONG line, const wchar_t* name, const _bstr_t& value) {
  CheckElement(function, line);
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    CXMLUtilities::SetAttributeValue(m_Element, name, value);
    m_Modified = true;
  });
}

// ---------------------------------------------------------------------------------------------
// Persistence, identity and sharing

void CDeviceType::ReadFromXML(const _bstr_t& xml) {
  TryAndRethrow(CODE_LOCATION(L"CDeviceType::ReadFromXML", kFile), [&] {
    // Works on local variables until the element has been found. If parsing or the search throws,
    // the object keeps its earlier document, element and modified flag.
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, false, GetFdtCommonNamespaceManager());
    // The search covers the whole document, so the text may be a larger document with the device
    // type at some depth; the first one in document order is taken.
    IXMLDOMNodePtr element = document->selectSingleNode(L"//fdt:DtmDeviceType");
    if (!element)
      throw CBaseException(Location(L"CDeviceType::ReadFromXML", __LINE__), DTM_E_INVALID_XML,
                           xml.length() != 0 ? xml : _bstr_t(L""));
    m_Document = document;
    m_Element = element;
    m_Modified = false;
  });
}

// Returns the markup of the element alone, not of the document around it. The modified flag stays
// as it is; a caller that has stored the text clears it with ResetModified.
_bstr_t CDeviceType::WriteToXML() {
  CheckElement(L"CDeviceType::WriteToXML", __LINE__);
  return m_Element->Getxml();
}

bool CDeviceType::IsModified() { return m_Modified; }

void CDeviceType::ResetModified() { m_Modified = false; }

// Takes the nodes without copying them, so later edits change the caller's document directly. A
// null element is accepted here and shows up as DTM_E_NOT_INITIALIZED in the next guarded call.
void CDeviceType::Attach(IXMLDOMDocument2* document, IXMLDOMNode* element, IDTMStatus* status) {
  m_Document = document;
  m_Element = element;
  m_Status = status;
  m_Modified = false;
}

// Returns a deep copy, so changes to the returned node do not reach this object's element.
IXMLDOMNodePtr CDeviceType::GetNode() {
  CheckElement(L"CDeviceType::GetNode", __LINE__);
  return m_Element->cloneNode(VARIANT_TRUE);
}

// Shares the element instead of cloning it: after the call both objects edit the same DOM nodes.
// The modified flag is copied only once, so a later edit through one object marks that object
// alone. Use GetNode where an independent copy is needed.
void CDeviceType::CopyTo(CDeviceType& target) {
  target.m_Element = m_Element;
  target.m_Document = m_Document;
  target.m_Status = m_Status;
  target.m_Modified = m_Modified;
}

// Compares the elements only; the status and the modified flag play no part.
bool CDeviceType::IsEqual(CDeviceType& other) { return CXMLComparer().Compare(m_Element, other.m_Element); }

// ---------------------------------------------------------------------------------------------
// Attribute reads

_bstr_t CDeviceType::GetVerInfo_Date(bool formatted) {
  CheckElement(L"CDeviceType::GetVerInfo_Date", __LINE__);
  IXMLDOMNodePtr attribute = m_Element->selectSingleNode(L"fdt:VersionInformation/@date");
  // A missing date is no error and gives the empty text. It must be handled before the conversion,
  // which would fail on a text that is no date.
  if (!attribute) return L"";
  _bstr_t text = attribute->Gettext();
  if (!formatted) return text;
  _variant_t value(text);
  // Raises a COM error when the text cannot be read as a date. Nothing in this method catches it,
  // so a caller asking for the formatted date must expect it.
  value.ChangeType(VT_DATE);
  SYSTEMTIME date = {};
  if (!VariantTimeToSystemTime(value.date, &date)) _com_issue_error(DISP_E_OVERFLOW);
  wchar_t formattedDate[256] = {};
  if (GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, nullptr, formattedDate, 255) == 0)
    _com_issue_error(E_FAIL);
  return formattedDate;
}

_bstr_t CDeviceType::GetVerInfo_Version() { return ReadValue(L"CDeviceType::GetVerInfo_Version", __LINE__, L"fdt:VersionInformation/@version"); }

// Passes required as true, whereas the other text readers leave that argument at its default.
_bstr_t CDeviceType::GetVerInfo_Name() { return ReadValue(L"CDeviceType::GetVerInfo_Name", __LINE__, L"fdt:VersionInformation/@name", true); }

_bstr_t CDeviceType::GetVerInfo_Vendor() { return ReadValue(L"CDeviceType::GetVerInfo_Vendor", __LINE__, L"fdt:VersionInformation/@vendor"); }

_bstr_t CDeviceType::GetDeviceTypeInformation() { return ReadValue(L"CDeviceType::GetDeviceTypeInformation", __LINE__, L"@deviceTypeInformation"); }

_bstr_t CDeviceType::GetSubDeviceType() { return ReadValue(L"CDeviceType::GetSubDeviceType", __LINE__, L"@subDeviceType"); }

_bstr_t CDeviceType::GetDeviceTypeInformationPath() { return ReadValue(L"CDeviceType::GetDeviceTypeInformationPath", __LINE__, L"@deviceTypeInformationPath"); }

_bstr_t CDeviceType::GetDtmDevTypeID() { return ReadValue(L"CDeviceType::GetDtmDevTypeID", __LINE__, L"@dtmDevTypeID"); }

// The number is stored as decimal text in the attribute, as SetDeviceTypeId writes it for the
// device type id. For an absent attribute the result is whatever to_ulong makes of the text from
// ReadValue.
ULONG CDeviceType::GetManufacturerId() {
  return CConversions::to_ulong(ReadValue(L"CDeviceType::GetManufacturerId", __LINE__, L"@manufacturerId"), 10);
}

ULONG CDeviceType::GetDeviceTypeId() {
  return CConversions::to_ulong(ReadValue(L"CDeviceType::GetDeviceTypeId", __LINE__, L"@deviceTypeId"), 10);
}

ULONG CDeviceType::GetDtmDevTypeIDVersion() {
  return CConversions::to_ulong(ReadValue(L"CDeviceType::GetDtmDevTypeIDVersion", __LINE__, L"@dtmDevTypeIDVersion"), 10);
}

// ---------------------------------------------------------------------------------------------
// Pictures and documents

_bstr_t CDeviceType::GetDeviceIcon(FdtDeviceGraphicState state) {
  CheckElement(L"CDeviceType::GetDeviceIcon", __LINE__);
  // Set before the guarded body, so that a failure inside it leaves the empty text as the result.
  _bstr_t path = L"";
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    _bstr_t stateText = FdtDeviceGraphicStateToString(state);
    IXMLDOMNodeListPtr icons = m_Element->selectNodes(L".//fdt:DeviceIcon");
    LONG count = icons->Getlength();
    // A single icon without a state serves for every requested state. If it has a state, that must
    // match or the path stays empty. With two or more icons this leniency ends, and PathOfState
    // demands an equal state.
    if (count == 1) {
      IXMLDOMNodePtr icon = icons->Getitem(0);
      _bstr_t iconState = CXMLUtilities::GetAttributeValue(icon, L"", L"deviceGraphicState");
      if (iconState.length() == 0 || iconState == stateText)
        path = CXMLUtilities::GetAttributeValue(icon, L"", L"path");
      // Leaves only the lambda; the method goes on to its own return of path.
      return;
    }
    path = PathOfState(icons, stateText);
  });
  return path;
}

// Unlike GetDeviceIcon, this has no special case for a single picture: a lone bitmap without a
// state is found only when the requested state has the empty text.
_bstr_t CDeviceType::GetDeviceBitmap(FdtDeviceGraphicState state) {
  CheckElement(L"CDeviceType::GetDeviceBitmap", __LINE__);
  _bstr_t path = L"";
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    _bstr_t stateText = FdtDeviceGraphicStateToString(state);
    path = PathOfState(m_Element->selectNodes(L".//fdt:DeviceBitmap"), stateText);
  });
  return path;
}

bool CDeviceType::GetDtmDocument(FdtDocumentClassification classification, ULONG languageId, DtmDocumentKind& kind,
                                 _bstr_t& label, _bstr_t& target, _bstr_t& parameters) {
  CheckElement(L"CDeviceType::GetDtmDocument", __LINE__);
  bool found = false;
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    // Builds the XPath predicate step by step. For language 7 it ends as
    // @documentClassification='...' and @documentLanguageId='7'; for language 0 the second part is
    // left out and a document in any language matches.
    _bstr_t condition = _bstr_t(L"@documentClassification='") + FdtDocumentClassificationToString(classification) + L"'";
    // The language counts only if at least one document of the device type declares one. If none
    // does, the request falls back to the classification alone; if one does, documents without a
    // language no longer match.
    if (languageId != 0 && m_Element->selectSingleNode(L".//fdt:DtmDocument[@documentLanguageId]"))
      condition += _bstr_t(L" and @documentLanguageId='") + CConversions::to_ulong_string(languageId) + L"'";
    // Takes the first match in document order when several documents fit.
    IXMLDOMNodePtr document = m_Element->selectSingleNode(_bstr_t(L".//fdt:DtmDocument[") + condition + L"]");
    if (!document) return;
    // The label is written before the kind of target is known, so it can change even when the
    // method returns false. Callers should use the output arguments only after true.
    label = CXMLUtilities::GetAttributeValue(document, L"", L"label");
    // The three kinds are tried in this order: file, URL, executable. The parameters argument is
    // written only for an executable and otherwise keeps the caller's value.
    if (IXMLDOMNodePtr file = document->selectSingleNode(L"fdt:DocumentFile")) {
      kind = DtmDocumentKind_file;
      target = CXMLUtilities::GetAttributeValue(file, L"", L"file");
    } else if (IXMLDOMNodePtr url = document->selectSingleNode(L"fdt:DocumentUrl")) {
      kind = DtmDocumentKind_url;
      target = CXMLUtilities::GetAttributeValue(url, L"", L"url");
    } else if (IXMLDOMNodePtr executable = document->selectSingleNode(L"fdt:DocumentExe")) {
      kind = DtmDocumentKind_executable;
      target = CXMLUtilities::GetAttributeValue(executable, L"", L"file");
      parameters = CXMLUtilities::GetAttributeValue(executable, L"", L"parameters");
    } else {
      return;
    }
    // Reached only when the target has been read completely; an exception on the way leaves found
    // at false.
    found = true;
  });
  return found;
}

_bstr_t CDeviceType::GetCurrentDataSetFormat() {
  CheckElement(L"CDeviceType::GetCurrentDataSetFormat", __LINE__);
  _bstr_t dataSetID = L"";
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    // Reads only the fdt:Current entry, the one that AddCurrentDataSetFormat writes; fdt:Supported
    // entries are not considered.
    dataSetID = CXMLUtilities::GetAttributeValue(m_Element, L".//fdt:DataSetFormats/fdt:Current", L"dataSetID");
  });
  return dataSetID;
}

// ---------------------------------------------------------------------------------------------
// Protocols

_bstr_t CDeviceType::ProtocolsDocument(const _bstr_t& categories) {
  // The categories are pasted in as markup without escaping, so they must be well-formed
  // fdt:BusCategory elements. Both extract methods pass the serialized nodes of the device type.
  return _bstr_t(
             L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMProtocolsSchema.xml' "
             L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories>") +
         categories + L"</fdt:BusCategories></FDT>";
}

_bstr_t CDeviceType::ExtractSupportedProtocols() {
  CheckElement(L"CDeviceType::ExtractSupportedProtocols", __LINE__);
  IXMLDOMNodeListPtr categories =
      m_Element->selectNodes(L".//fdt:BusCategory[fdt:CommunicationTypeEntry/@communicationType='supported']");
  LONG count = categories->Getlength();
  if (count == 0)
    throw CBaseException(Location(L"CDeviceType::ExtractSupportedProtocols", __LINE__), DTM_E_NO_PROTOCOLS, L"");
  _bstr_t xml = L"";
  for (LONG i = 0; i < count; ++i) xml += categories->Getitem(i)->Getxml();
  return ProtocolsDocument(xml);
}

_bstr_t CDeviceType::ExtractRequiredProtocols() {
  CheckElement(L"CDeviceType::ExtractRequiredProtocols", __LINE__);
  IXMLDOMNodeListPtr required =
      m_Element->selectNodes(L".//fdt:BusCategory[fdt:CommunicationTypeEntry/@communicationType='required']");
  // Selects categories without any entry, so it cannot overlap with the list above. One required
  // and two unmarked categories give a document with three, the required one first regardless of
  // their order in the element.
  IXMLDOMNodeListPtr unmarked = m_Element->selectNodes(L".//fdt:BusCategory[not(fdt:CommunicationTypeEntry)]");
  LONG requiredCount = required->Getlength();
  LONG unmarkedCount = unmarked->Getlength();
  if (requiredCount == 0 && unmarkedCount == 0)
    throw CBaseException(Location(L"CDeviceType::ExtractRequiredProtocols", __LINE__), DTM_E_NO_PROTOCOLS, L"");
  _bstr_t xml = L"";
  for (LONG i = 0; i < requiredCount; ++i) xml += required->Getitem(i)->Getxml();
  // A category without an entry counts as required, and says so from now on.
  for (LONG i = 0; i < unmarkedCount; ++i) {
    IXMLDOMNodePtr category = unmarked->Getitem(i);
    // Created in the device type's own document and inserted into the live category. A later call
    // therefore finds this category through the 'required' query.
    IXMLDOMNodePtr entry = CreateElement(L"fdt:CommunicationTypeEntry", L"CDeviceType::ExtractRequiredProtocols", __LINE__);
    CXMLUtilities::SetAttributeValue(entry, L"communicationType", FdtCommunicationTypeToString(FdtCommunicationType_required));
    InsertXMLNodeInOrder(category, entry, {});
    // Serialized only after the insertion, so that the extracted text contains the new entry.
    xml += category->Getxml();
  }
  _bstr_t document = ProtocolsDocument(xml);
  // Checks the assembled text before it is handed out. The entries added above are already in the
  // element by then, and a failure here does not take them back.
  GetXMLLoader()->Validate(L"CDeviceType::ExtractRequiredProtocols", document, true);
  return document;
}

bool CDeviceType::HasProtocol(const _bstr_t& protocolId) {
  CheckElement(L"CDeviceType::HasProtocol", __LINE__);
  // Selects the attributes themselves, so each item's text is a bus category id and categories
  // without the attribute are skipped. The communication type is ignored: supported and required
  // categories both count.
  IXMLDOMNodeListPtr categories = m_Element->selectNodes(L".//fdt:BusCategory/@busCategory");
  LONG count = categories->Getlength();
  for (LONG i = 0; i < count; ++i)
    if (CStringUtilities::Compare(categories->Getitem(i)->Gettext(), protocolId, true)) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Building and editing

IXMLDOMNodePtr CDeviceType::CreateElement(const wchar_t* qualifiedName, const wchar_t* function, LONG line) {
  IXMLDOMNodePtr element = m_Document->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)), qualifiedName, kFdtNamespace);
  if (!element) throw CBaseException(Location(function, line), DTM_E_OUT_OF_MEMORY, L"");
  return element;
}

void CDeviceType::InsertInOrder(IXMLDOMNode* child, size_t predecessorCount) {
  InsertXMLNodeInOrder(m_Element, child, Predecessors(predecessorCount));
}

// Looks below the element at any depth and creates the container only when there is none, so
// repeated calls fill the same one. It does not set m_Modified; the calling methods do so after
// their own insertion.
IXMLDOMNodePtr CDeviceType::FindOrCreateContainer(const wchar_t* qualifiedName, size_t predecessorCount,
                                                  const wchar_t* function, LONG line) {
  _bstr_t xpath = _bstr_t(L".//") + qualifiedName;
  IXMLDOMNodePtr container = m_Element->selectSingleNode(xpath);
  if (container) return container;
  InsertInOrder(CreateElement(qualifiedName, function, line), predecessorCount);
  // Selecting again returns the node as it stands in the tree and proves that the insertion
  // worked.
  container = m_Element->selectSingleNode(xpath);
  if (!container) throw CBaseException(Location(function, line), DTM_E_OUT_OF_MEMORY, L"");
  return container;
}

void CDeviceType::SetSubDeviceType(const _bstr_t& subDeviceType) {
  WriteAttribute(L"CDeviceType::SetSubDeviceType", __LINE__, L"subDeviceType", subDeviceType);
}

void CDeviceType::SetDeviceTypeId(ULONG deviceTypeId) {
  WriteAttribute(L"CDeviceType::SetDeviceTypeId", __LINE__, L"deviceTypeId", CConversions::to_ulong_string(deviceTypeId));
}

void CDeviceType::SetDeviceTypeInformationFromFile(const _bstr_t& path) {
  CheckElement(L"CDeviceType::SetDeviceTypeInformationFromFile", __LINE__);
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    // Sharing read and write access allows the file to be opened while another process has it open
    // for writing, provided that process shares read access.
    FileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen())
      throw CBaseException(Location(L"CDeviceType::SetDeviceTypeInformationFromFile", __LINE__), DTM_E_MISSING_FILE,
                           path.length() != 0 ? path : _bstr_t(L""));
    LARGE_INTEGER size = {};
    LARGE_INTEGER start = {};
    // Moving by 0 from the end returns the file size as the new position. The second move back to
    // the start is needed, as ReadFile would otherwise begin at the end and deliver nothing.
    if (!SetFilePointerEx(file.Get(), start, &size, FILE_END) || !SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN))
      throw CBaseException(Location(L"CDeviceType::SetDeviceTypeInformationFromFile", __LINE__), DTM_E_MISSING_FILE,
                           path);
    // One read of the whole file, with room for the terminating zero byte.
    if (size.QuadPart >= 0x7FFFFFFF)
      throw CBaseException(Location(L"CDeviceType::SetDeviceTypeInformationFromFile", __LINE__), DTM_E_OUT_OF_MEMORY,
                           path);
    // An empty file leaves deviceTypeInformation as it was, but the path below is still recorded.
    if (size.QuadPart > 0) {
      DWORD expected = static_cast<DWORD>(size.QuadPart);
      // One zero byte more than the file, which AnsiFileText needs to find the end. The limit
      // above keeps this within int range: the largest accepted size is 0x7FFFFFFE, with a buffer
      // of 0x7FFFFFFF bytes.
      std::vector<char> buffer(expected + 1, '\0');
      DWORD read = 0;
      if (ReadFile(file.Get(), buffer.data(), expected, &read, nullptr) && read == expected) {
        CXMLUtilities::SetAttributeValue(m_Element, L"deviceTypeInformation", AnsiFileText(buffer.data()));
        m_Modified = true;
      }
    }
    // The path is written only when a status is present and reports a version above FDT 1.2;
    // without a status the attribute is not touched.
    if (m_Status && m_Status->GetFdtVersion() > FdtVersion_Fdt_1_2) {
      CXMLUtilities::SetAttributeValue(m_Element, L"deviceTypeInformationPath", path);
      m_Modified = true;
    }
  });
}

void CDeviceType::SetDeviceTypeInformationFromString(const _bstr_t& information) {
  WriteAttributeLogged(L"CDeviceType::SetDeviceTypeInformationFromString", __LINE__, L"deviceTypeInformation",
                       information);
}

void CDeviceType::SetDtmDevTypeID(const _bstr_t& dtmDevTypeID) {
  WriteAttributeLogged(L"CDeviceType::SetDtmDevTypeID", __LINE__, L"dtmDevTypeID", dtmDevTypeID);
}

void CDeviceType::SetDtmDevTypeIDVersion(INT version) {
  WriteAttributeLogged(L"CDeviceType::SetDtmDevTypeIDVersion", __LINE__, L"dtmDevTypeIDVersion",
                       CConversions::to_string(version));
}

void CDeviceType::SetVersionInfo(const _bstr_t& name, const _bstr_t& vendor, const _bstr_t& version,
                                 const _bstr_t& date) {
  CheckElement(L"CDeviceType::SetVersionInfo", __LINE__);
  TryAndRethrow(CODE_LOCATION(L"CDeviceType::SetVersionInfo", kFile), [&] {
    // Searches direct children only, unlike the container lookup with ".//".
    IXMLDOMNodePtr information = m_Element->selectSingleNode(L"./fdt:VersionInformation");
    if (!information) {
      InsertInOrder(CreateElement(L"fdt:VersionInformation", L"CDeviceType::SetVersionInfo", __LINE__),
                    kVersionInformationPosition);
      information = m_Element->selectSingleNode(L"./fdt:VersionInformation");
      if (!information)
        throw CBaseException(Location(L"CDeviceType::SetVersionInfo", __LINE__), DTM_E_OUT_OF_MEMORY, L"");
    }
    CXMLUtilities::SetAttributeValue(information, L"name", name);
    CXMLUtilities::SetAttributeValue(information, L"vendor", vendor);
    CXMLUtilities::SetAttributeValue(information, L"version", version);
    CXMLUtilities::SetAttributeValue(information, L"date", date);
    // Set after all four attributes, so a failure that is rethrown leaves the flag at its earlier
    // value.
    m_Modified = true;
  });
}

void CDeviceType::AddDeviceIcon(FdtDeviceGraphicState state, const _bstr_t& path) {
  CheckElement(L"CDeviceType::AddDeviceIcon", __LINE__);
  // Only an icon without a state is reused: for FdtDeviceGraphicState_none an existing stateless
  // icon just gets the new path. For any other state a new element is added on each call.
  IXMLDOMNodePtr stateless =
      state == FdtDeviceGraphicState_none ? m_Element->selectSingleNode(L".//fdt:DeviceIcon[not(@deviceGraphicState)]")
                                          : IXMLDOMNodePtr();
  if (stateless) {
    CXMLUtilities::SetAttributeValue(stateless, L"path", path);
  } else {
    IXMLDOMNodePtr icon = CreateElement(L"fdt:DeviceIcon", L"CDeviceType::AddDeviceIcon", __LINE__);
    // For none the attribute is left out altogether, which is what the lookup above and the
    // single-icon rule in GetDeviceIcon test for.
    if (state != FdtDeviceGraphicState_none)
      CXMLUtilities::SetAttributeValue(icon, L"deviceGraphicState", FdtDeviceGraphicStateToString(state));
    CXMLUtilities::SetAttributeValue(icon, L"path", path);
    InsertInOrder(icon, kDeviceIconPosition);
  }
  m_Modified = true;
}

void CDeviceType::AddDeviceBitmap(FdtDeviceGraphicState state, const _bstr_t& path) {
  CheckElement(L"CDeviceType::AddDeviceBitmap", __LINE__);
  IXMLDOMNodePtr bitmap = CreateElement(L"fdt:DeviceBitmap", L"CDeviceType::AddDeviceBitmap", __LINE__);
  // The state is written in every case, also for none, and with the same conversion that
  // GetDeviceBitmap uses to search.
  CXMLUtilities::SetAttributeValue(bitmap, L"deviceGraphicState", FdtDeviceGraphicStateToString(state));
  CXMLUtilities::SetAttributeValue(bitmap, L"path", path);
  InsertInOrder(bitmap, kDeviceBitmapPosition);
  m_Modified = true;
}

void CDeviceType::AddDtmDocument(FdtDocumentClassification classification, ULONG languageId, DtmDocumentKind kind,
                                 const _bstr_t& label, const _bstr_t& target, const _bstr_t& parameters) {
  CheckElement(L"CDeviceType::AddDtmDocument", __LINE__);
  IXMLDOMNodePtr document = CreateElement(L"fdt:DtmDocument", L"CDeviceType::AddDtmDocument", __LINE__);
  CXMLUtilities::SetAttributeValue(document, L"label", label);
  CXMLUtilities::SetAttributeValue(document, L"documentClassification",
                                   FdtDocumentClassificationToString(classification));
  // Language 0 stands for no language and is not written, matching GetDtmDocument, where 0
  // switches the language filter off.
  if (languageId != 0)
    CXMLUtilities::SetAttributeValue(document, L"documentLanguageId", CConversions::to_ulong_string(languageId));
  IXMLDOMNodePtr targetElement;
  switch (kind) {
    case DtmDocumentKind_file:
      targetElement = CreateElement(L"fdt:DocumentFile", L"CDeviceType::AddDtmDocument", __LINE__);
      CXMLUtilities::SetAttributeValue(targetElement, L"file", target);
      break;
    case DtmDocumentKind_url:
      targetElement = CreateElement(L"fdt:DocumentUrl", L"CDeviceType::AddDtmDocument", __LINE__);
      CXMLUtilities::SetAttributeValue(targetElement, L"url", target);
      break;
    case DtmDocumentKind_executable:
      targetElement = CreateElement(L"fdt:DocumentExe", L"CDeviceType::AddDtmDocument", __LINE__);
      CXMLUtilities::SetAttributeValue(targetElement, L"file", target);
      CXMLUtilities::SetAttributeValue(targetElement, L"parameters", parameters);
      break;
  }
  // Another kind has no target: appending nothing fails in the DOM, before fdt:DtmDocuments is
  // touched.
  AppendXMLNode(document, targetElement, false, false);
  // Fetched only after the new document is complete, so a failure while building it leaves the
  // element unchanged and creates no empty container.
  IXMLDOMNodePtr documents =
      FindOrCreateContainer(L"fdt:DtmDocuments", kDtmDocumentsPosition, L"CDeviceType::AddDtmDocument", __LINE__);
  AppendXMLNode(documents, document, false, true);
  m_Modified = true;
}

// communicationTypes selects the entries: 0 gives supported, 1 required, 2 both. Any other value
// adds the category without an entry, which ExtractRequiredProtocols later treats as required.
void CDeviceType::AddBusCategory(const _bstr_t& busCategory, const _bstr_t& busCategoryName, LONG communicationTypes) {
  CheckElement(L"CDeviceType::AddBusCategory", __LINE__);
  IXMLDOMNodePtr categories =
      FindOrCreateContainer(L"fdt:BusCategories", kBusCategoriesPosition, L"CDeviceType::AddBusCategory", __LINE__);
  IXMLDOMNodePtr category = CreateElement(L"fdt:BusCategory", L"CDeviceType::AddBusCategory", __LINE__);
  CXMLUtilities::SetAttributeValue(category, L"busCategory", busCategory);
  if (busCategoryName.length() != 0) CXMLUtilities::SetAttributeValue(category, L"busCategoryName", busCategoryName);
  auto addEntry = [&](FdtCommunicationType type) {
    IXMLDOMNodePtr entry = CreateElement(L"fdt:CommunicationTypeEntry", L"CDeviceType::AddBusCategory", __LINE__);
    CXMLUtilities::SetAttributeValue(entry, L"communicationType", FdtCommunicationTypeToString(type));
    AppendXMLNode(category, entry, false, true);
  };
  // Each entry goes first, so with both the "supported" entry ends in front.
  if (communicationTypes == 1 || communicationTypes == 2) addEntry(FdtCommunicationType_required);
  if (communicationTypes == 0 || communicationTypes == 2) addEntry(FdtCommunicationType_supported);
  AppendXMLNode(categories, category, false, true);
  m_Modified = true;
}

void CDeviceType::AddCurrentDataSetFormat(const _bstr_t& dataSetID, const _bstr_t& description) {
  CheckElement(L"CDeviceType::AddCurrentDataSetFormat", __LINE__);
  IXMLDOMNodePtr formats = m_Element->selectSingleNode(L".//fdt:DataSetFormats");
  // An existing fdt:Current is updated in place, so repeated calls keep a single current format.
  IXMLDOMNodePtr current = formats ? m_Element->selectSingleNode(L".//fdt:Current") : IXMLDOMNodePtr();
  if (current) {
    CXMLUtilities::SetAttributeValue(current, L"dataSetID", dataSetID);
    // Written even when empty, so that the description of the previous format does not remain; a
    // new element below gets the attribute only for a non-empty description.
    CXMLUtilities::SetAttributeValue(current, L"description", description);
  } else {
    if (!formats) {
      formats = CreateElement(L"fdt:DataSetFormats", L"CDeviceType::AddCurrentDataSetFormat", __LINE__);
      InsertInOrder(formats, kDataSetFormatsPosition);
    }
    current = CreateElement(L"fdt:Current", L"CDeviceType::AddCurrentDataSetFormat", __LINE__);
    CXMLUtilities::SetAttributeValue(current, L"dataSetID", dataSetID);
    if (description.length() != 0) CXMLUtilities::SetAttributeValue(current, L"description", description);
    AppendXMLNode(formats, current, false, true);
  }
  m_Modified = true;
}

void CDeviceType::AddSupportedDataSetFormat(const _bstr_t& dataSetID, FdtLevelOfSupport levelOfSupport,
                                            const _bstr_t& description) {
  CheckElement(L"CDeviceType::AddSupportedDataSetFormat", __LINE__);
  IXMLDOMNodePtr formats = m_Element->selectSingleNode(L".//fdt:DataSetFormats");
  if (!formats) {
    // A supported format is never the first entry: without fdt:DataSetFormats the call is logged
    // and dropped, and neither the element nor m_Modified changes.
    GetLogger()->Log(LOG_LEVEL_ERROR, L"", Location(L"CDeviceType::AddSupportedDataSetFormat", __LINE__),
                     L"You should call CDeviceType::AddCurrentDataSetFormat first.", L"");
    return;
  }
  IXMLDOMNodePtr supported = CreateElement(L"fdt:Supported", L"CDeviceType::AddSupportedDataSetFormat", __LINE__);
  CXMLUtilities::SetAttributeValue(supported, L"dataSetID", dataSetID);
  CXMLUtilities::SetAttributeValue(supported, L"levelOfSupport", FdtLevelOfSupportToString(levelOfSupport));
  CXMLUtilities::SetAttributeValue(supported, L"description", description);
  AppendXMLNode(formats, supported, false, false);
  m_Modified = true;
}
