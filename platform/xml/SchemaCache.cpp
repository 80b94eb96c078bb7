/*
 * Keeps a set of parsed XDR schemas, one per namespace, and validates loaded documents against
 * them. A schema given as a path or as a DOM document is parsed first and then stored together
 * with its document, so a failed add leaves the stored entries as they were. The entry list is
 * shared state behind a mutex, held for lookups and updates but not while a schema is loaded,
 * parsed or used for validation. Validation starts from any COM object, recovers the cache behind
 * it and works on a snapshot of its schemas.
 */
#include "platform/xml/SchemaCache.h"

#include <algorithm>

#include "platform/com/Activation.h"
#include "platform/xml/DomDocument.h"
#include "platform/xml/XdrText.h"
#include "platform/xml/XdrValidator.h"

namespace platform::xml {

namespace {

// The class is found without the registry, as every platform class.
const bool kRegistered = [] {
  RegisterBuiltinClass(CLSID_XMLSchemaCache30, L"Msxml2.XMLSchemaCache.3.0", L"Msxml2.XMLSchemaCache",
                       &SchemaCache::Create);
  return true;
}();

// A null BSTR and an empty one give the same key, the empty namespace. The length comes from
// SysStringLen, so embedded null characters do not cut the name short.
std::string Namespace(BSTR namespaceURI) {
  return xdrtext::Utf8(namespaceURI ? std::wstring_view(namespaceURI, SysStringLen(namespaceURI)) : std::wstring_view());
}

// Where in the schema a fault is, for the error description.
std::wstring Described(const XdrError& err) {
  std::wstring text = err.reason;
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  if (err.line > 0) text += L" (line " + std::to_wstring(err.line) + L")";
  return text;
}

// Loads a schema file into a new DOM document (without validation).
HRESULT LoadSchemaDocument(const VARIANT& path, CComPtr<IUnknown>& document) {
  CComPtr<IXMLDOMDocument2> doc;
  HRESULT hr = CreateDomDocument(nullptr, IID_IXMLDOMDocument2, reinterpret_cast<void**>(&doc));
  if (FAILED(hr)) return hr;
  // Loading must be synchronous because the result flag and the parse error are read right after
  // raw_load returns.
  doc->put_async(VARIANT_FALSE);
  doc->put_validateOnParse(VARIANT_FALSE);
  doc->put_resolveExternals(VARIANT_FALSE);
  VARIANT_BOOL ok = VARIANT_FALSE;
  hr = doc->raw_load(path, &ok);
  if (FAILED(hr)) return hr;
  // A load can return a success code and still report failure through the flag, so both are
  // checked. E_FAIL and the fixed text remain when the parse error supplies nothing.
  if (ok != VARIANT_TRUE) {
    CComPtr<IXMLDOMParseError> error;
    LONG code = E_FAIL;
    BSTR reason = nullptr;
    if (SUCCEEDED(doc->get_parseError(&error)) && error) {
      error->get_errorCode(&code);
      error->get_reason(&reason);
    }
    std::wstring text = reason ? reason : L"The schema could not be loaded.";
    SysFreeString(reason);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    return DomError(code, text);
  }
  document = doc;
  return S_OK;
}

}  // namespace

HRESULT SchemaCache::Create(IUnknown* outer, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  SchemaCache* cache = new (std::nothrow) SchemaCache();
  if (!cache) return E_OUTOFMEMORY;
  HRESULT hr = cache->QueryInterface(iid, ppv);
  // Drops the creation reference: on success the caller's reference keeps the object alive, on
  // failure this destroys it.
  cache->Release();
  return hr;
}

// Returns a borrowed pointer: the reference from QueryInterface is given back at once, so the
// caller must keep its own reference to the object while using the result. Objects that do not
// answer the private IID give null.
SchemaCache* SchemaCache::From(IUnknown* unknown) {
  if (!unknown) return nullptr;
  void* p = nullptr;
  if (FAILED(unknown->QueryInterface(IID_SchemaCacheObject, &p)) || !p) return nullptr;
  auto* cache = static_cast<SchemaCache*>(p);
  cache->Release();
  return cache;
}

XdrSchemaSet SchemaCache::Schemas() const {
  std::lock_guard<std::mutex> lock(mutex_);
  XdrSchemaSet set;
  for (const auto& e : entries_) set.Add(e.schema);
  return set;
}

// The private IID hands out the class pointer itself, not an interface pointer. From casts the
// void pointer straight back to SchemaCache, so the two must stay in step.
STDMETHODIMP SchemaCache::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv || riid != IID_SchemaCacheObject) return DomObject::QueryInterface(riid, ppv);
  *ppv = this;
  AddRef();
  return S_OK;
}

STDMETHODIMP SchemaCache::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IID_IXMLDOMSchemaCollection ? S_OK : S_FALSE;
}

// Keeps namespaces unique. A schema for a known namespace replaces the old entry in place, so its
// index does not change; a new one goes to the end.
void SchemaCache::Put(Entry entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& e : entries_) {
    if (e.schema->NamespaceURI() == entry.schema->NamespaceURI()) {
      e = std::move(entry);
      return;
    }
  }
  entries_.push_back(std::move(entry));
}

STDMETHODIMP SchemaCache::raw_add(BSTR namespaceURI, VARIANT var) {
  // Unwraps nested variant references, which script callers commonly pass, until the actual value
  // is reached.
  const VARIANT* v = &var;
  while (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
  CComPtr<IUnknown> document;
  if (v->vt == VT_BSTR || v->vt == (VT_BYREF | VT_BSTR)) {
    HRESULT hr = LoadSchemaDocument(*v, document);
    if (FAILED(hr)) return hr;
  } else if (v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) {
    IUnknown* unk = v->vt == VT_DISPATCH ? static_cast<IUnknown*>(v->pdispVal) : v->punkVal;
    xmlNodePtr node = XmlNodeOf(unk);
    if (!node || node->type != XML_DOCUMENT_NODE)
      return DomError(E_INVALIDARG, L"The schema must be given as a path or as a DOM document.");
    document = unk;
  } else {
    return DomError(E_INVALIDARG, L"The schema must be given as a path or as a DOM document.");
  }
  XdrError err;
  auto schema = XdrSchema::Parse(XmlDocOf(document), Namespace(namespaceURI), &err);
  if (!schema) return DomError(err.code, Described(err));
  // The document is stored beside the schema because raw_get later returns its root element.
  Put({std::move(schema), document});
  return S_OK;
}

STDMETHODIMP SchemaCache::raw_get(BSTR namespaceURI, IXMLDOMNode** schemaNode) {
  if (!schemaNode) return E_POINTER;
  *schemaNode = nullptr;
  std::string ns = Namespace(namespaceURI);
  CComPtr<IUnknown> document;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& e : entries_)
      if (e.schema->NamespaceURI() == ns) document = e.document;
  }
  // The local reference keeps the document alive from here on, even if another thread removes the
  // entry after the lock is released.
  if (!document) return S_OK;  // none: no error
  xmlDocPtr doc = XmlDocOf(document);
  xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
  if (root) *schemaNode = DomNodeOf(root);
  return S_OK;
}

STDMETHODIMP SchemaCache::raw_remove(BSTR namespaceURI) {
  std::string ns = Namespace(namespaceURI);
  Entry removed;  // released outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.schema->NamespaceURI() == ns; });
  if (it != entries_.end()) {
    removed = std::move(*it);
    entries_.erase(it);
  }
  return S_OK;
}

STDMETHODIMP SchemaCache::get_length(LONG* length) {
  if (!length) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *length = static_cast<LONG>(entries_.size());
  return S_OK;
}

STDMETHODIMP SchemaCache::get_namespaceURI(LONG index, BSTR* namespaceURI) {
  if (!namespaceURI) return E_POINTER;
  *namespaceURI = nullptr;
  std::string ns;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Indexes are zero-based: with two entries, 0 and 1 are valid, while -1 and 2 are rejected.
    // Removing an entry moves the later ones down by one.
    if (index < 0 || static_cast<size_t>(index) >= entries_.size())
      return DomError(E_INVALIDARG, L"The index is outside the collection.");
    ns = entries_[static_cast<size_t>(index)].schema->NamespaceURI();
  }
  std::wstring w = xdrtext::Wide(ns);
  *namespaceURI = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
  return *namespaceURI ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP SchemaCache::raw_addCollection(IXMLDOMSchemaCollection* otherCollection) {
  if (!otherCollection) return E_POINTER;
  SchemaCache* other = From(otherCollection);
  if (!other) return DomError(E_INVALIDARG, L"The collection is not a schema cache.");
  if (other == this) return S_OK;
  // The other cache's entries are copied under its lock, and Put then takes this cache's lock for
  // each one. The two locks are never held together, so two caches adding each other at the same
  // time cannot deadlock. On a shared namespace the other cache's schema wins.
  std::vector<Entry> copied;
  {
    std::lock_guard<std::mutex> lock(other->mutex_);
    copied = other->entries_;
  }
  for (auto& e : copied) Put(std::move(e));
  return S_OK;
}

STDMETHODIMP SchemaCache::get__newEnum(IUnknown** ppUnk) {
  if (!ppUnk) return E_POINTER;
  *ppUnk = nullptr;
  return E_NOTIMPL;
}

// The DOM's validation on load (and of validate()): against the schema cache set as the document's
// schemas; any other collection (or an empty cache) validates nothing.
HRESULT ValidateLoadedDocument(IUnknown* schemas, xmlDocPtr doc, TypeAnnotations& types, ParseErrorInfo& error,
                               std::string_view sourceUtf8) {
  // Cleared first, so that no earlier error remains when the function returns S_OK, including when
  // nothing is validated.
  error = ParseErrorInfo{};
  SchemaCache* cache = SchemaCache::From(schemas);
  if (!cache) return S_OK;
  XdrSchemaSet set = cache->Schemas();
  if (set.Size() == 0) return S_OK;
  XdrError err;
  if (ValidateDocument(doc, set, &types, &err, sourceUtf8)) return S_OK;
  error.errorCode = err.code;
  error.reason = err.reason;
  error.line = err.line;
  error.linepos = err.linepos;
  error.filepos = err.filepos;
  error.srcText = err.srcText;
  return err.code;
}

}  // namespace platform::xml
