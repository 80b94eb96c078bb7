// CXMLLoader: how the DTM creates, loads and validates its XML documents, and the process-wide
// loader.
#pragma once

#include <vector>

#include "foundation/NamespaceManager.h"
#include "platform/xml/MsXml.h"

class CXMLLoader {
 public:
  // Loads the text (with validation when asked) and answers whether that succeeded; a failure is
  // logged at level 2 with the name, never thrown.
  virtual bool IsValid(const _bstr_t& name, const _bstr_t& xml, bool validate) = 0;
  // The same load; a failure throws CBaseException 0x20E naming the text by the name.
  virtual void Validate(const _bstr_t& name, const _bstr_t& xml, bool validate) = 0;
  // A new document of the file or the text, with the manager's prefixes installed. A text that
  // does not parse (or does not validate) throws CBaseException 0x20E with the parse-error report,
  // which then also stays available through GetLastErrorText; a document that cannot be created
  // throws 0x216.
  virtual IXMLDOMDocument2Ptr LoadFromFile(const _bstr_t& path, bool validate, INamespaceManager& manager) = 0;
  virtual IXMLDOMDocument2Ptr LoadFromString(const _bstr_t& xml, bool validate, INamespaceManager& manager) = 0;
  virtual _bstr_t GetLastErrorText() = 0;
  // Forgets the last error text and releases the schema cache.
  virtual void ReleaseSchemaCache() = 0;
  // A new reference to the schema cache; null when there is none.
  virtual IXMLDOMSchemaCollectionPtr GetSchemaCache() = 0;
  virtual void SetSchemaCache(IXMLDOMSchemaCollection* cache) = 0;
  // Adds the named schema files of the folder to the cache (created when missing), each under
  // "x-schema:" and its file name. True when at least one schema was added.
  virtual bool AddSchemas(const _bstr_t& folder, const std::vector<_bstr_t>& names) = 0;
  // Adds every ".xml" file of the folder (and, with recurse, of its sub-folders) that does not
  // begin with "."; true when at least one schema was added.
  virtual bool LoadSchemasFromFolder(const _bstr_t& folder, bool recurse) = 0;
  // Throws CBaseException 0x20E unless the document uses the namespace URI (exact comparison).
  virtual void CheckNamespace(IXMLDOMDocument2* document, const _bstr_t& namespaceURI) = 0;
  // Whether loads without validation resolve external definitions.
  virtual void SetResolveExternals(bool resolveExternals) = 0;
  virtual ~CXMLLoader() = default;
};

// The process-wide loader; never null.
CXMLLoader* GetXMLLoader();
