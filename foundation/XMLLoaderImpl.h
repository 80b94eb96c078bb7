// CXMLLoaderImpl: the XML loader on MSXML 3.0 documents and its XDR schema cache.
#pragma once

#include <mutex>

#include "foundation/XMLLoader.h"

// Implements the loader interface around one recursive lock that guards the three other fields.
// The public methods that use those fields take the lock themselves, while the private helpers,
// except ReportParseError, rely on the caller holding it. Copying is ruled out, so the cache and
// the error text belong to one object.
class CXMLLoaderImpl : public CXMLLoader {
 public:
  CXMLLoaderImpl();
  ~CXMLLoaderImpl() override;
  CXMLLoaderImpl(const CXMLLoaderImpl&) = delete;
  CXMLLoaderImpl& operator=(const CXMLLoaderImpl&) = delete;

  bool IsValid(const _bstr_t& name, const _bstr_t& xml, bool validate) override;
  void Validate(const _bstr_t& name, const _bstr_t& xml, bool validate) override;
  IXMLDOMDocument2Ptr LoadFromFile(const _bstr_t& path, bool validate, INamespaceManager& manager) override;
  IXMLDOMDocument2Ptr LoadFromString(const _bstr_t& xml, bool validate, INamespaceManager& manager) override;
  _bstr_t GetLastErrorText() override;
  void ReleaseSchemaCache() override;
  IXMLDOMSchemaCollectionPtr GetSchemaCache() override;
  void SetSchemaCache(IXMLDOMSchemaCollection* cache) override;
  bool AddSchemas(const _bstr_t& folder, const std::vector<_bstr_t>& names) override;
  bool LoadSchemasFromFolder(const _bstr_t& folder, bool recurse) override;
  void CheckNamespace(IXMLDOMDocument2* document, const _bstr_t& namespaceURI) override;
  void SetResolveExternals(bool resolveExternals) override;

 private:
  IXMLDOMDocument2Ptr CreateDOMDocument(bool validate);
  // Writes the document's parse-error report into the last error text and returns it.
  _bstr_t ReportParseError(IXMLDOMDocument2Ptr& document);
  bool CreateSchemaCacheIfMissing();
  // True only when the schema was newly added; one already held under the same key gives false.
  bool AddSchema(const _bstr_t& path);
  // Appends to paths and never clears it, so the recursive calls fill one list.
  void CollectSchemaFiles(const _bstr_t& folder, bool recurse, int depth, std::vector<_bstr_t>& paths);

  _bstr_t m_LastErrorText = L"";
  // Null until schemas are added or a cache is set, and again after ReleaseSchemaCache.
  IXMLDOMSchemaCollectionPtr m_SchemaCache;
  std::recursive_mutex m_Lock;
  // Read only for loads without validation; validating loads resolve externals regardless.
  bool m_ResolveExternals = false;
};
