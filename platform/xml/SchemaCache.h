// The schema cache of MSXML 3.0 (class XMLSchemaCache30, "Msxml2.XMLSchemaCache.3.0"): XDR
// schemas by namespace URI, which documents validate against on load when the cache is their
// schemas property.
//
// - add(namespaceURI, var): var is a path (VT_BSTR; "\" and "/" alike, as DOMDocument::load takes
//   it) or a DOM document (VT_DISPATCH / VT_UNKNOWN). The schema is read and checked at once; a
//   file that does not load fails with its parse error's code, a document that is no valid XDR
//   schema with XDR_E_INVALID_SCHEMA; the error information describes the fault. A schema already
//   held under the namespace is replaced. References to other schemas resolve when a document is
//   validated, so schemas may be added in any order.
// - get(namespaceURI): the Schema element of the schema held under the namespace; S_OK with a null
//   node when there is none.
// - remove(namespaceURI) (S_OK also when there was none), length, namespaceURI(index) in the order
//   of adding (E_INVALIDARG outside 0 .. length-1), addCollection (the schemas of another cache;
//   a replaced namespace keeps its place). _newEnum is not offered (E_NOTIMPL).
// The object is free-threaded: its methods lock.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/xml/DomObject.h"
#include "platform/xml/MsXml.h"
#include "platform/xml/XdrSchema.h"

namespace platform::xml {

// The interface id under which a schema cache of this platform answers its own object.
inline constexpr IID IID_SchemaCacheObject = MakeGuid("5C3A7F0E-2B64-4D8E-A1F9-7E06B3C2D415");

class PLATFORM_API SchemaCache final : public DomObject<IXMLDOMSchemaCollection> {
 public:
  // The class factory's creation function (registered as the built-in class XMLSchemaCache30).
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv);
  // The cache behind an interface of it, or null (no reference is added).
  static SchemaCache* From(IUnknown* unknown);

  // The schemas held now (a copy that stays unchanged by later adds and removes).
  XdrSchemaSet Schemas() const;

  // IUnknown: also the cache itself under IID_SchemaCacheObject.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  // IXMLDOMSchemaCollection
  STDMETHODIMP raw_add(BSTR namespaceURI, VARIANT var) override;
  STDMETHODIMP raw_get(BSTR namespaceURI, IXMLDOMNode** schemaNode) override;
  STDMETHODIMP raw_remove(BSTR namespaceURI) override;
  STDMETHODIMP get_length(LONG* length) override;
  STDMETHODIMP get_namespaceURI(LONG index, BSTR* namespaceURI) override;
  STDMETHODIMP raw_addCollection(IXMLDOMSchemaCollection* otherCollection) override;
  STDMETHODIMP get__newEnum(IUnknown** ppUnk) override;
  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  SchemaCache() = default;
  ~SchemaCache() override = default;

  struct Entry {
    std::shared_ptr<const XdrSchema> schema;
    CComPtr<IUnknown> document;  // the DOM document the schema was read from
  };
  void Put(Entry entry);

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace platform::xml
