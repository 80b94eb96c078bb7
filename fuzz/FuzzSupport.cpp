/*
 * Sets up a fuzzing process, builds documents, streams and a data set for the targets, and checks
 * rules that must hold for whatever input arrives. Initialize comes first, because it prepares the
 * registry file, the temporary folder and the COM apartment that the rest works in. The checks end
 * in Fail, which aborts, so the code after a check may rely on what it tested. The schema helpers
 * read one folder and keep their result in function-local statics for later calls. DataSet moves
 * its bytes through the same memory streams, made by StreamOf and read back by BytesOf.
 */
#include "fuzz/FuzzSupport.h"

#include <stdlib.h>

#include <cstdio>
#include <cwchar>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/BaseException.h"
#include "foundation/XMLLoader.h"
#include "platform/com/ComApi.h"
#include "platform/com/Registry.h"
#include "platform/xml/DomDocument.h"
#include "platform/win32/Messages.h"
#include "platform/win32/Utf16.h"

namespace fuzz {
namespace {

// Empty until Initialize has made the folder, which is also how a second call of Initialize knows
// that it has nothing to do.
std::string g_TempFolder;
const char kFdtSchemaFolder[] = "data/FDTSchemas/1.2.1";

// Runs from atexit, where an escaping exception would terminate the process, hence the error_code
// overload. Fail ends in abort, which runs no atexit handlers, so the folder stays behind after a
// broken rule.
void RemoveTempFolder() {
  std::error_code ignored;
  if (!g_TempFolder.empty()) std::filesystem::remove_all(g_TempFolder, ignored);
}

}  // namespace

void Initialize() {
  if (!g_TempFolder.empty()) return;
  const char* tmp = std::getenv("TMPDIR");
  // An unset and an empty TMPDIR both fall back to /tmp. mkdtemp replaces the six X characters in
  // place, so the pattern must be a writable string, and it holds the real folder name afterwards.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/valvepos-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) Fail("no temporary folder");
  g_TempFolder = pattern;
  std::atexit(RemoveTempFolder);
  setenv("VALVEPOS_REGISTRY", (g_TempFolder + "/registry.txt").c_str(), 1);
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) Fail("CoInitializeEx");
}

const std::string& TempFolder() { return g_TempFolder; }

std::wstring Text(const uint8_t* data, size_t size) {
  return platform::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
}

// The false makes _bstr_t take over the freshly allocated BSTR instead of copying it, so the
// wrapper frees it exactly once.
_bstr_t Bstr(std::wstring_view text) { return _bstr_t(platform::AllocBstr(text), false); }

_bstr_t Bstr(const uint8_t* data, size_t size) { return Bstr(Text(data, size)); }

std::string SourcePath(const char* relative) { return std::string(PROJECT_SOURCE_ROOT) + "/" + relative; }

std::string ReadSourceFile(const char* relative) {
  std::ifstream in(SourcePath(relative), std::ios::binary);
  if (!in) Fail("a source file does not open", platform::FromUtf8(relative));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const void* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) Fail("a temporary file does not open", platform::FromUtf8(path));
  // An empty write skips fwrite, so data may be null when size is 0.
  bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  // fclose stands first in the condition so that the file is closed even after a short write. Its
  // result counts too, since buffered bytes may reach the disk only then.
  if (std::fclose(file) != 0 || !written) Fail("a temporary file was not written", platform::FromUtf8(path));
}

void Fail(const char* what, std::wstring_view detail) {
  std::fprintf(stderr, "\n*** fuzz rule broken: %s\n", what);
  if (!detail.empty()) std::fprintf(stderr, "*** %s\n", platform::ToUtf8(detail).c_str());
  std::fflush(stderr);
  std::abort();
}

void PumpMessages() {
  // The null window takes messages for the whole thread, and the loop runs until the queue is
  // empty, including messages posted by the handlers it dispatches to. A WM_QUIT is removed like
  // the others and does not end the loop.
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

IXMLDOMDocument2Ptr NewDocument() {
  IXMLDOMDocument2Ptr document;
  if (FAILED(document.CreateInstance(CLSID_DOMDocument30))) Fail("no DOMDocument30");
  document->Putasync(VARIANT_FALSE);
  return document;
}

namespace {

template <class Read>
void Quietly(Read read) {
  // Swallows only the COM error of a refused read. Another exception type passes through to the
  // fuzzer as a finding.
  try {
    read();
  } catch (const _com_error&) {
  }
}

void ReadNode(IXMLDOMNode* node, int depth) {
  Quietly([&] { node->GetnodeName(); });
  Quietly([&] { node->GetnodeType(); });
  Quietly([&] { node->GetnodeTypeString(); });
  Quietly([&] { node->GetnodeValue(); });
  Quietly([&] { node->GetnamespaceURI(); });
  Quietly([&] { node->Getprefix(); });
  Quietly([&] { node->GetbaseName(); });
  Quietly([&] { node->Gettext(); });
  Quietly([&] { node->GetdataType(); });
  Quietly([&] { node->GetnodeTypedValue(); });
  Quietly([&] { node->Getspecified(); });
  Quietly([&] { node->GetparentNode(); });
  Quietly([&] { node->GetpreviousSibling(); });
  // Serializing the starting node already covers its whole subtree. Doing it again at each level
  // would make deep documents cost quadratic time.
  if (depth == 0) Quietly([&] { node->Getxml(); });
  // Attributes go through the same function, so their own child nodes are visited as well. For <a
  // b="1"><c/></a>, a has depth 0, b and c have depth 1, and the text of b has depth 2. An error
  // in fetching an attribute ends this loop but not the walk over the children below.
  Quietly([&] {
    if (IXMLDOMNamedNodeMapPtr attributes = node->Getattributes()) {
      const LONG count = attributes->Getlength();
      for (LONG i = 0; i < count; ++i)
        if (IXMLDOMNodePtr attribute = attributes->Getitem(i)) ReadNode(attribute, depth + 1);
    }
  });
  Quietly([&] {
    for (IXMLDOMNodePtr child = node->GetfirstChild(); child; child = child->GetnextSibling())
      ReadNode(child, depth + 1);
  });
}

}  // namespace

void ReadTree(IXMLDOMNode* node) {
  if (node) ReadNode(node, 0);
}

void CheckSerializationRoundTrip(IXMLDOMDocument* document) {
  // The comparison starts from the first serialization, not from the input, because quotes,
  // entities and the like may legitimately be written differently from how they were read.
  const _bstr_t first = document->Getxml();
  IXMLDOMDocument2Ptr again = NewDocument();
  again->PutvalidateOnParse(VARIANT_FALSE);
  if (again->loadXML(first) != VARIANT_TRUE)
    Fail("the serialization of a loaded document does not load", first.wstr() + L"\n--- because: " +
                                                                      again->GetparseError()->Getreason().wstr());
  const _bstr_t second = again->Getxml();
  if (first.wstr() != second.wstr())
    Fail("a document serializes differently after a load of its serialization",
         first.wstr() + L"\n--- then: " + second.wstr());
}

IXMLDOMSchemaCollection* FdtSchemaCache() {
  static IXMLDOMSchemaCollection* cache = [] {
    IXMLDOMSchemaCollectionPtr made;
    if (FAILED(made.CreateInstance(CLSID_XMLSchemaCache30))) Fail("no XMLSchemaCache30");
    int added = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(SourcePath(kFdtSchemaFolder))) {
      if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
      const std::wstring name = platform::FromUtf8(entry.path().filename().string());
      const std::wstring path = platform::FromUtf8(entry.path().string());
      // Only the file name enters the namespace, not the sub-folder, so FDTDataTypesSchema.xml is
      // found as x-schema:FDTDataTypesSchema.xml wherever it lies. Documents must use exactly this
      // form to be matched with their schema.
      made->add(Bstr(L"x-schema:" + name), _variant_t(path.c_str()));
      ++added;
    }
    // An empty cache would let later documents load without the schemas they are meant to be
    // validated against, so it stops the run here.
    if (added == 0) Fail("the FDT schema folder holds no schema");
    // Detach gives up the smart pointer's reference without releasing it. Callers borrow the
    // returned pointer and must not release it.
    return made.Detach();  // kept for the whole process
  }();
  return cache;
}

void LoadFdtSchemasIntoDtmLoader() {
  static const bool loaded = [] {
    const std::wstring folder = platform::FromUtf8(SourcePath(kFdtSchemaFolder));
    return GetXMLLoader()->LoadSchemasFromFolder(Bstr(folder), true);
  }();
  // The load runs once, but its stored result is tested on each call.
  if (!loaded) Fail("the DTM's loader takes no schema of the FDT schema folder");
}

IXMLDOMDocument2Ptr LoadFixedFdtDocument() {
  IXMLDOMDocument2Ptr document = NewDocument();
  // The schemas must be attached before loadXML, as validation and the typing of nodes happen
  // during the parse.
  document->PutRefschemas(_variant_t(static_cast<IDispatch*>(FdtSchemaCache())));
  const std::string text = ReadSourceFile("tests/frame/fixtures/parameter-document-1.2.1.xml");
  if (document->loadXML(Bstr(platform::FromUtf8(text))) != VARIANT_TRUE)
    Fail("the fixed FDT document does not load", document->GetparseError()->Getreason().wstr());
  // The prefixes are for selection expressions only and need not match those in the document. The
  // URIs must equal the names under which FdtSchemaCache adds the schemas.
  document->setProperty(L"SelectionNamespaces",
                        L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:p='x-schema:DTMParameterSchema.xml'");
  return document;
}

void CheckSelection(IXMLDOMNode* context, const _bstr_t& expression) {
  IXMLDOMNodeList* rawList = nullptr;
  // The raw calls return an HRESULT instead of throwing, so a refusal by one method can be
  // compared with the other's answer. The pointers are then wrapped with false, which takes over
  // the reference already counted.
  const HRESULT listed = context->raw_selectNodes(expression, &rawList);
  IXMLDOMNodeListPtr list(rawList, false);
  IXMLDOMNode* rawFirst = nullptr;
  const HRESULT single = context->raw_selectSingleNode(expression, &rawFirst);
  IXMLDOMNodePtr first(rawFirst, false);
  // Only success or failure has to agree, not the exact code. selectSingleNode without a match
  // returns S_FALSE, which counts as success here.
  if (FAILED(listed) != FAILED(single)) Fail("selectNodes and selectSingleNode disagree on an expression");
  if (FAILED(listed)) {
    if (list || first) Fail("a refused selection hands out a result");
    return;
  }
  if (!list) Fail("a selection hands out no node list");
  const LONG length = list->Getlength();
  if (length < 0) Fail("a node list has a negative length");
  // Both sides must say the same about "no match". With length 3 and a null first, the left side
  // is false and the right side true, so the check fails.
  if ((length == 0) != !first) Fail("selectSingleNode and selectNodes disagree on whether a node matches");
  // Compares the underlying library nodes, because two interface pointers to one node need not be
  // equal.
  if (first && platform::xml::XmlNodeOf(first) != platform::xml::XmlNodeOf(list->Getitem(0)))
    Fail("selectSingleNode finds another node than the first of selectNodes");
  const xmlDocPtr home = platform::xml::XmlDocOf(context);
  LONG counted = 0;
  for (IXMLDOMNodePtr node = list->nextNode(); node; node = list->nextNode()) {
    if (platform::xml::XmlDocOf(node) != home) Fail("a selection finds a node of another document");
    node->GetnodeName();
    ++counted;
  }
  if (counted != length) Fail("nextNode gives another count of nodes than the list's length");
}

namespace {

// Writes the key's own line and values, then descends into its subkeys depth first, appending to
// one shared text. One handle per level stays open during the descent.
void DumpKey(HKEY key, const std::wstring& path, std::wstring& out) {
  DWORD subkeys = 0, maxSubkey = 0, values = 0, maxValueName = 0, maxValue = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr, &values, &maxValueName,
                       &maxValue, nullptr, nullptr) != ERROR_SUCCESS)
    Fail("a key that opened gives no information", path);
  out += L"[" + path + L"]\n";
  for (DWORD i = 0; i < values; ++i) {
    // The maximum lengths from RegQueryInfoKeyW leave out the terminating null, so one more
    // character is needed. It also keeps both buffers non-empty when a maximum is 0.
    std::vector<wchar_t> name(maxValueName + 1);
    std::vector<BYTE> bytes(maxValue + 1);
    DWORD nameLength = static_cast<DWORD>(name.size()), type = 0, size = static_cast<DWORD>(bytes.size());
    if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS)
      Fail("a value that the key counts does not enumerate", path);
    wchar_t hex[4];
    // nameLength goes in as the buffer's capacity and comes back as the name's length without the
    // null. A value "count" of type 4 with bytes 01 00 00 00 gives "count=4:01000000".
    out += std::wstring(name.data(), nameLength) + L"=" + std::to_wstring(type) + L":";
    for (DWORD b = 0; b < size; ++b) {
      std::swprintf(hex, 4, L"%02x", bytes[b]);
      out += hex;
    }
    out += L"\n";
  }
  for (DWORD i = 0; i < subkeys; ++i) {
    std::vector<wchar_t> name(maxSubkey + 1);
    DWORD nameLength = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(key, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      Fail("a subkey that the key counts does not enumerate", path);
    const std::wstring child(name.data(), nameLength);
    HKEY opened = nullptr;
    // A name that no key may be opened by (a control character, a 0 that would end the name
    // early) is listed alone.
    if (child.find(L'\0') != std::wstring::npos ||
        RegOpenKeyExW(key, child.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
      out += L"[" + path + L"\\" + child + L"] (not opened)\n";
      continue;
    }
    DumpKey(opened, path + L"\\" + child, out);
    RegCloseKey(opened);
  }
}

}  // namespace

std::wstring DumpRegistry() {
  std::wstring out;
  const std::pair<HKEY, const wchar_t*> roots[] = {{HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT"},
                                                   {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER"},
                                                   {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE"},
                                                   {HKEY_USERS, L"HKEY_USERS"}};
  for (const auto& [root, name] : roots) DumpKey(root, name, out);
  return out;
}

CComPtr<IStream> StreamOf(const void* data, size_t size) {
  CComPtr<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream) Fail("no memory stream");
  ULONG written = 0;
  // With size 0 nothing is written, so StreamOf(nullptr, 0) gives an empty stream for a save to
  // fill.
  if (size && (stream->Write(data, static_cast<ULONG>(size), &written) != S_OK || written != size))
    Fail("a memory stream takes no bytes");
  // Writing leaves the position behind the last byte, where a reader would find nothing.
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return stream;
}

ULONGLONG PositionOf(IStream* stream) {
  LARGE_INTEGER zero{};
  ULARGE_INTEGER at{};
  if (stream->Seek(zero, STREAM_SEEK_CUR, &at) != S_OK) Fail("a memory stream tells no position");
  return at.QuadPart;
}

std::vector<uint8_t> BytesOf(IStream* stream) {
  // The position is remembered and put back at the end, so looking at the bytes does not disturb a
  // caller in the middle of reading or writing.
  const ULONGLONG position = PositionOf(stream);
  STATSTG stat{};
  // STATFLAG_NONAME leaves out the stream's name, which the caller would otherwise have to free.
  if (stream->Stat(&stat, STATFLAG_NONAME) != S_OK) Fail("a memory stream tells no size");
  std::vector<uint8_t> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
  LARGE_INTEGER to{};
  stream->Seek(to, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  if (!bytes.empty() && (stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read) != S_OK ||
                         read != bytes.size()))
    Fail("a memory stream gives back less than it holds");
  to.QuadPart = static_cast<LONGLONG>(position);
  stream->Seek(to, STREAM_SEEK_SET, nullptr);
  return bytes;
}

std::pair<std::string_view, std::string_view> SplitAtZero(const uint8_t* data, size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  size_t zero = all.find('\0');
  // Needed before the split: npos + 1 wraps to 0, and the second part would then be the whole
  // input. Both parts are views into data and hold only as long as it does. "a", 0, "b", 0, "c"
  // splits into "a" and the rest with its second 0 kept.
  if (zero == std::string_view::npos) return {all, {}};
  return {all.substr(0, zero), all.substr(zero + 1)};
}

// --- the data set ---------------------------------------------------------------------------

bool DataSet::Core::Callback_IsDeviceTypeSupported(CDeviceType* deviceType) {
  // rfind with position 0 can match only at the start, so this is a case-sensitive prefix test:
  // "MXT310" gives 0 and is taken, "AMXT" gives npos and is not.
  return deviceType->GetVerInfo_Name().wstr().rfind(L"MXT", 0) == 0;
}

void DataSet::Core::Callback_SetDeviceType(CDeviceType* deviceType) {
  name.SetValue(deviceType->GetVerInfo_Name());
  model.SetValue(L"<DeviceModel/>");
  m_Manager.AddPersistentObject(&name);
  m_Manager.AddPersistentObject(&bus);
  m_Manager.AddPersistentObject(&model);
}

// Status and manager each need the other's address, so they are connected here, once all members
// exist. These pointers lead into this object, which is why it cannot be copied.
DataSet::DataSet() {
  status.Initialize(&core, &manager, &ui, &notification);
  manager.Initialize(&status, &notification, &container, &core, &deviceType);
}

void DataSet::StartNew(const std::wstring& deviceTypeDocument) {
  // The document is read into a local object first, so an exception from its constructor leaves
  // the core and deviceType untouched. The manager was given the address of deviceType, so the
  // result is copied into that member rather than replacing it.
  CDeviceType type(deviceTypeDocument.c_str(), &status);
  core.Callback_SetDeviceType(&type);
  type.CopyTo(deviceType);
}

bool DataSet::Load(const void* data, size_t size, std::wstring* why) {
  try {
    manager.Load(StreamOf(data, size));
    return true;
  } catch (const CBaseException& e) {
    // Only this kind of exception fills *why, as "code at location: information". The handler
    // below returns false and leaves *why as the caller had it.
    if (why) *why = std::to_wstring(e.GetErrorCode()) + L" at " + e.GetLocation().wstr() + L": " + e.GetAdditionalInfo().wstr();
    return false;
  } catch (...) {
    return false;
  }
}

std::vector<uint8_t> DataSet::Save() {
  CComPtr<IStream> stream = StreamOf(nullptr, 0);
  manager.Save(stream, true);
  // The save leaves the stream's position wherever it stopped. BytesOf reads from the start
  // regardless, so no rewind is needed here.
  return BytesOf(stream);
}

}  // namespace fuzz
