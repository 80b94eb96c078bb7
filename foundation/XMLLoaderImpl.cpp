/*
 * Creates MSXML documents, loads text or files into them and keeps the schema collection that
 * validating loads refer to. Both loads get their document from CreateDOMDocument, which sets the
 * parse options before anything is parsed, and a failed parse goes through ReportParseError into a
 * CBaseException. IsValid and Validate run LoadFromString and turn its exception into a log entry
 * or into a new exception that names the text. The schema cache, the last error text and the
 * externals switch are shared state under one lock, which must be recursive because locked methods
 * call one another. Schemas have to be in place before a validating load.
 */
#include "foundation/XMLLoaderImpl.h"

#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/Logger.h"
#include "foundation/PathHelpers.h"
#include "foundation/StringUtilities.h"
#include "platform/com/ComApi.h"
#include "platform/com/Format.h"
#include "platform/win32/Files.h"

namespace {

const char kFile[] = ".\\XMLLoaderImpl";
// The starting folder has depth 0, so files are collected from it and from up to eight levels
// below it.
constexpr int kMaxFolderDepth = 8;

// The file name of a schema path: the part after its last separator ("\" or "/": both separate
// folders here), the whole path when it has none.
_bstr_t SchemaFileName(const _bstr_t& path) {
  // For "schemas\sub/frame.xml" the last separator is at index 11, so the text from index 12 on,
  // "frame.xml", is the result.
  std::wstring text = path.wstr();
  size_t separator = text.find_last_of(L"\\/");
  return separator == std::wstring::npos ? path : _bstr_t(text.substr(separator + 1).c_str());
}

// The name "Config" gives "XML validation at -->Config<-- failed!", and the additional info of the
// caught exception follows on the next line.
_bstr_t ValidationFailureInfo(const _bstr_t& name, const CBaseException& error) {
  return _bstr_t(L"XML validation at -->") + name + L"<-- failed!\n" + error.GetAdditionalInfo();
}

}  // namespace

CXMLLoaderImpl::CXMLLoaderImpl() = default;

// Nothing may leave a destructor as an exception, since that would end the process, so a failure
// of the lock or of the release is swallowed.
CXMLLoaderImpl::~CXMLLoaderImpl() {
  try {
    ReleaseSchemaCache();
  } catch (...) {
  }
}

// Reads the schema cache and the externals switch without locking, so the caller must already hold
// m_Lock, as both load methods do.
IXMLDOMDocument2Ptr CXMLLoaderImpl::CreateDOMDocument(bool validate) {
  // The line is a parameter so that the exception tells which of the three creation steps failed;
  // they share one error code.
  auto fail = [](LONG line) {
    throw CBaseException(FormatLocation(L"CXMLLoaderImpl::CreateDOMDocument", kFile, line),
                         DTM_E_COM_OBJECT_NOT_CREATED, L"CLSID_DOMDocument30");
  };
  IUnknown* unknown = nullptr;
  if (FAILED(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_ALL, IID_IUnknown,
                              reinterpret_cast<void**>(&unknown))) ||
      !unknown)
    fail(__LINE__);
  // The false makes the smart pointer adopt the reference from CoCreateInstance; a further AddRef
  // would leak the object. The same holds for the document pointer below.
  _com_ptr_t<IUnknown> object(unknown, false);
  if (FAILED(OleRun(object))) fail(__LINE__);
  IXMLDOMDocument2* raw = nullptr;
  if (FAILED(object->QueryInterface(IID_IXMLDOMDocument2, reinterpret_cast<void**>(&raw))) || !raw) fail(__LINE__);
  IXMLDOMDocument2Ptr document(raw, false);

  // MSXML loads asynchronously by default; load could then return before parsing is over, and its
  // result would not tell whether the document is well-formed.
  document->Putasync(VARIANT_FALSE);
  // Without a schema cache a validating load is not refused: it logs the warning, switches
  // validation off and goes on as a plain parse that still resolves externals.
  if (validate) {
    if (!m_SchemaCache)
      GetLogger()->Log(LOG_LEVEL_WARNING, L"", FormatLocation(L"CXMLLoaderImpl::LoadFromString", kFile, __LINE__),
                       L"XML validation not possible. Schema cache is not available yet!", L"");
    document->PutresolveExternals(VARIANT_TRUE);
    // validateOnParse is on by default in MSXML, so attaching the schemas is enough here, while
    // the other branches have to switch it off.
    if (m_SchemaCache)
      document->PutRefschemas(_variant_t(static_cast<IDispatch*>(m_SchemaCache.GetInterfacePtr())));
    else
      document->PutvalidateOnParse(VARIANT_FALSE);
  } else {
    document->PutvalidateOnParse(VARIANT_FALSE);
    document->PutresolveExternals(m_ResolveExternals ? VARIANT_TRUE : VARIANT_FALSE);
  }
  return document;
}

// Runs while a load method still holds the lock, and relies on it being recursive.
_bstr_t CXMLLoaderImpl::ReportParseError(IXMLDOMDocument2Ptr& document) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  // Cleared first, so that a document without an error object leaves an empty text and not the
  // report of an earlier load.
  m_LastErrorText = L"";
  IXMLDOMParseErrorPtr error = document->GetparseError();
  if (!error) return m_LastErrorText;
  // The cast to unsigned goes with the hexadecimal format: the code -1072896682 is reported as
  // c00ce556.
  _bstr_t report = _bstr_t(L"Error #: ") + platform::FormatW(L"%x", static_cast<ULONG>(error->GeterrorCode())).c_str();
  report += _bstr_t(L"\n Line #: ") + CConversions::to_long_string(error->Getline());
  report += _bstr_t(L"\n LinePos #: ") + CConversions::to_long_string(error->Getlinepos());
  report += _bstr_t(L"\n Position in File #: ") + CConversions::to_long_string(error->Getfilepos());
  _bstr_t reason = error->Getreason();
  // Reason, source text and URL get a line only when the parser supplies them; the numbers above
  // are written even when they are zero.
  if (reason.length() != 0) report += _bstr_t(L"\n Reason in File #: ") + reason;
  _bstr_t source = error->GetsrcText();
  if (source.length() != 0) report += _bstr_t(L"\n Source Text #: ") + source;
  _bstr_t url = error->Geturl();
  if (url.length() != 0) report += _bstr_t(L"\n Document URL #: ") + url;
  m_LastErrorText = report;
  return m_LastErrorText;
}

IXMLDOMDocument2Ptr CXMLLoaderImpl::LoadFromString(const _bstr_t& xml, bool validate, INamespaceManager& manager) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  IXMLDOMDocument2Ptr document = CreateDOMDocument(validate);
  if (document->loadXML(xml) == VARIANT_TRUE) {
    // The prefixes are installed only after a successful parse, and before the caller gets the
    // document, so that its first XPath can already use them.
    manager.ApplyNamespaces(document);
    return document;
  }
  // The report is read while the document is still alive, and building it also stores it for
  // GetLastErrorText.
  throw CBaseException(FormatLocation(L"CXMLLoaderImpl::LoadFromString", kFile, __LINE__), DTM_E_INVALID_XML,
                       ReportParseError(document));
}

IXMLDOMDocument2Ptr CXMLLoaderImpl::LoadFromFile(const _bstr_t& path, bool validate, INamespaceManager& manager) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  IXMLDOMDocument2Ptr document = CreateDOMDocument(validate);
  // load takes a variant, hence the wrapped path; a file that cannot be opened ends in the same
  // exception as one that does not parse.
  if (document->load(_variant_t(path)) == VARIANT_TRUE) {
    manager.ApplyNamespaces(document);
    return document;
  }
  throw CBaseException(FormatLocation(L"CXMLLoaderImpl::LoadFromFile", kFile, __LINE__), DTM_E_INVALID_XML,
                       ReportParseError(document));
}

bool CXMLLoaderImpl::IsValid(const _bstr_t& name, const _bstr_t& xml, bool validate) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  // The document is dropped at the end of the lambda, as only the outcome counts; the null
  // namespace manager will do because no XPath is run on it.
  CBaseException error = TryAndTranslate(CODE_LOCATION(L"CXMLLoaderImpl::IsValid", kFile), [&] {
    IXMLDOMDocument2Ptr document = LoadFromString(xml, validate, GetNullNamespaceManager());
  });
  if (!error.IsSet()) return true;
  GetLogger()->Log(LOG_LEVEL_WARNING, L"", FormatLocation(L"CXMLLoaderImpl::IsValid", kFile, __LINE__),
                   error.GetErrorText(), ValidationFailureInfo(name, error));
  return false;
}

void CXMLLoaderImpl::Validate(const _bstr_t& name, const _bstr_t& xml, bool validate) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  CBaseException error = TryAndTranslate(CODE_LOCATION(L"CXMLLoaderImpl::Validate", kFile), [&] {
    IXMLDOMDocument2Ptr document = LoadFromString(xml, validate, GetNullNamespaceManager());
  });
  // Whatever was caught leaves as DTM_E_INVALID_XML, even when the document could not be created;
  // the original cause survives only in the info text.
  if (error.IsSet())
    throw CBaseException(FormatLocation(L"CXMLLoaderImpl::Validate", kFile, __LINE__), DTM_E_INVALID_XML,
                         ValidationFailureInfo(name, error));
}

_bstr_t CXMLLoaderImpl::GetLastErrorText() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  return m_LastErrorText;
}

// The schema-cache operations take the lock too: the process-wide loader is shared by every DTM
// of the process, and one DTM may load its frame's schemas while another one's thread loads a
// document with validation.
void CXMLLoaderImpl::ReleaseSchemaCache() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_LastErrorText = L"";
  // Drops this loader's reference only; a caller that got the cache from GetSchemaCache keeps its
  // own.
  m_SchemaCache = nullptr;
}

IXMLDOMSchemaCollectionPtr CXMLLoaderImpl::GetSchemaCache() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  // The returned copy takes its reference under the lock, so another thread cannot release the
  // cache between reading the pointer and AddRef.
  return m_SchemaCache;
}

void CXMLLoaderImpl::SetSchemaCache(IXMLDOMSchemaCollection* cache) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  // The assignment adds a reference to the new cache and releases the old one; the caller keeps
  // its own reference. Null leaves the loader without a cache.
  m_SchemaCache = cache;
}

void CXMLLoaderImpl::SetResolveExternals(bool resolveExternals) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  // Affects documents created from now on; those already loaded keep their setting.
  m_ResolveExternals = resolveExternals;
}

// Needs the lock held by the caller. An existing cache is kept, so schemas accumulate over several
// calls until the cache is released or replaced.
bool CXMLLoaderImpl::CreateSchemaCacheIfMissing() {
  if (m_SchemaCache) return true;
  IXMLDOMSchemaCollection* cache = nullptr;
  if (FAILED(CoCreateInstance(CLSID_XMLSchemaCache30, nullptr, CLSCTX_ALL, IID_IXMLDOMSchemaCollection,
                              reinterpret_cast<void**>(&cache))) ||
      !cache)
    return false;
  // Attach takes over the reference from CoCreateInstance without adding one.
  m_SchemaCache.Attach(cache);
  return true;
}

// Expects a non-null cache and the lock held. The key uses the file name alone, so "a\x.xml" and
// "b\x.xml" both become "x-schema:x.xml": the first one added stays, and the second answers false.
bool CXMLLoaderImpl::AddSchema(const _bstr_t& path) {
  _bstr_t namespaceURI = _bstr_t(L"x-schema:") + SchemaFileName(path);
  IXMLDOMNode* held = nullptr;
  // The raw call reports a missing entry as a result code or a null node, not as an exception; a
  // node it does return carries a reference that must be released.
  if (SUCCEEDED(m_SchemaCache->raw_get(namespaceURI, &held)) && held) {
    held->Release();
    return false;
  }
  // A schema that cannot be added is logged with its path and answered with false, so the callers'
  // loops go on with the remaining files.
  CBaseException error = TryAndTranslate(CODE_LOCATION(L"CXMLLoaderImpl::AddSchema", kFile),
                                         [&] { m_SchemaCache->add(namespaceURI, _variant_t(path)); });
  if (!error.IsSet()) return true;
  LogException(L"", error);
  GetLogger()->Write(path);
  return false;
}

bool CXMLLoaderImpl::AddSchemas(const _bstr_t& folder, const std::vector<_bstr_t>& names) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_LastErrorText = L"";
  if (!CreateSchemaCacheIfMissing()) return false;
  bool added = false;
  for (const _bstr_t& name : names)
    if (AddSchema(CombinePath(folder, name))) added = true;
  return added;
}

bool CXMLLoaderImpl::LoadSchemasFromFolder(const _bstr_t& folder, bool recurse) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_LastErrorText = L"";
  std::vector<_bstr_t> paths;
  // All paths are gathered before the first schema is added. The cache is then created even when
  // the list is empty, in which case the answer is false.
  CollectSchemaFiles(folder, recurse, 0, paths);
  if (!CreateSchemaCacheIfMissing()) return false;
  bool added = false;
  for (const _bstr_t& path : paths)
    if (AddSchema(path)) added = true;
  return added;
}

// The order is that of the platform's listing, which sorts the names. Sub-folders deeper than
// kMaxFolderDepth are not entered, so that a folder linked into itself cannot recurse forever.
void CXMLLoaderImpl::CollectSchemaFiles(const _bstr_t& folder, bool recurse, int depth, std::vector<_bstr_t>& paths) {
  WIN32_FIND_DATAW entry;
  _bstr_t pattern = CombinePath(folder, L"*");
  HANDLE search = FindFirstFileW(pattern, &entry);
  // A folder that is missing or cannot be listed contributes no files and raises no error.
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    _bstr_t name(entry.cFileName);
    // Also skips "." and "..", which would lead the recursion back into this folder and its
    // parent. In a do-while loop, continue still evaluates the condition, so the search moves on.
    if (entry.cFileName[0] == L'.') continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (recurse && depth < kMaxFolderDepth) CollectSchemaFiles(CombinePath(folder, name), recurse, depth + 1, paths);
    } else if (CStringUtilities::EndsWith(CStringUtilities::ToLower(name), L".xml")) {
      // Only the comparison uses lower case: "Frame.XML" is accepted and keeps its spelling in the
      // path.
      paths.push_back(CombinePath(folder, name));
    }
  } while (FindNextFileW(search, &entry));
  FindClose(search);
}

void CXMLLoaderImpl::CheckNamespace(IXMLDOMDocument2* document, const _bstr_t& namespaceURI) {
  // A null document, a collection that cannot be read and a URI that is not found all end at the
  // throw below. No lock is needed, as no member is used.
  if (document) {
    IXMLDOMSchemaCollection* collection = nullptr;
    if (SUCCEEDED(document->get_namespaces(&collection)) && collection) {
      IXMLDOMSchemaCollectionPtr namespaces(collection, false);
      LONG count = namespaces->Getlength();
      for (LONG i = 0; i < count; ++i)
        if (namespaces->GetnamespaceURI(i) == namespaceURI) return;
    }
  }
  throw CBaseException(FormatLocation(L"CXMLLoaderImpl::CheckNamespace", kFile, __LINE__), DTM_E_INVALID_XML,
                       namespaceURI);
}
