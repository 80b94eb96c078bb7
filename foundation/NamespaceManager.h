// Namespace managers: which prefixes the selections on a loaded document may use. A manager
// writes its declarations into the document's "SelectionNamespaces" property once the document
// has loaded; a prefix that no manager declares keeps the meaning of the default selection
// language (it matches the prefix as the document writes it).
#pragma once

#include "platform/xml/MsXml.h"

class INamespaceManager {
 public:
  virtual ~INamespaceManager() = default;
  // Installs the manager's declarations on the document (a counted reference for the call).
  virtual void ApplyNamespaces(IXMLDOMDocument2Ptr document) = 0;
  // Declares prefix for the namespace URI, where the manager's set is open to additions.
  virtual void AddNamespace(const _bstr_t& prefix, const _bstr_t& namespaceURI) = 0;
};

// Declares nothing and leaves the document as it is.
class CNullNamespaceManager : public INamespaceManager {
 public:
  void ApplyNamespaces(IXMLDOMDocument2Ptr document) override;
  void AddNamespace(const _bstr_t& prefix, const _bstr_t& namespaceURI) override;
};

// Declarations added by its user, in the order added.
class CNamespaceManager : public INamespaceManager {
 public:
  // Sets "SelectionNamespaces" to the declaration text unless nothing was declared.
  void ApplyNamespaces(IXMLDOMDocument2Ptr document) override;
  // Appends "xmlns:prefix='namespaceURI' " to the declaration text.
  void AddNamespace(const _bstr_t& prefix, const _bstr_t& namespaceURI) override;
  _bstr_t GetDeclarations() const { return m_Declarations; }

 private:
  _bstr_t m_Declarations = L"";
};

// The five prefixes of the FDT documents, fixed at construction:
// fdt, dtmInfo, appId, func and ops.
class CFdtCommonNamespaceManager : public INamespaceManager {
 public:
  CFdtCommonNamespaceManager();
  void ApplyNamespaces(IXMLDOMDocument2Ptr document) override;
  // Does nothing: the set is fixed.
  void AddNamespace(const _bstr_t& prefix, const _bstr_t& namespaceURI) override;
  _bstr_t GetDeclarations() const { return m_Declarations; }

 private:
  _bstr_t m_Declarations = L"";
};

// The process-wide managers that most loads pass.
CNullNamespaceManager& GetNullNamespaceManager();
CFdtCommonNamespaceManager& GetFdtCommonNamespaceManager();
