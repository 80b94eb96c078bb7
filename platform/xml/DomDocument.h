// The document object of the DOM (classes DOMDocument30 and DOMDocument) and the libxml2 side of
// its tree (internal to the platform; other code uses platform/xml/MsXml.h).
//
// Behaviour that the system relies on:
// - loadXML takes already decoded text: an encoding named in its declaration is ignored. load
//   takes a path (or "file:" URL) in a VARIANT; "\" and "/" separate folders alike, a relative
//   path (".\XML\a.xml") is taken from the current folder; the file's byte-order mark or
//   declaration gives its encoding. Network locations are refused. A failed load leaves the
//   document empty and fills the parse error.
// - Whitespace-only text nodes are always kept (preserveWhiteSpace is stored, not applied).
// - validateOnParse defaults to true; with schemas set and validateOnParse true, a load validates
//   (see ValidateLoadedDocument). resolveExternals is stored: nothing outside a document is ever
//   loaded. Loading is always synchronous; async is stored (default true, as in MSXML).
// - The text property is raw: the concatenation of all text and CDATA below the node, nothing
//   trimmed (values round-trip exactly, and the templates' whitespace stays where it is).
// - Node lists (childNodes, selectNodes, getElementsByTagName) are snapshots; the attributes map
//   is live.
// - Elements and attributes created by name (createElement, createAttribute, createNode without
//   namespace URI, setAttribute) keep the qualified name as written; when such a node is put
//   under an element where its prefix (for an element also the default namespace) is declared,
//   it takes that namespace URI.
// - A node can be inserted into another document: it moves there with its subtree.
// - A value with characters that XML does not allow is refused (E_INVALIDARG) when it is set.
// - SelectionLanguage is "XSLPattern", the language selections are evaluated in (Selection.h);
//   setProperty refuses any other value, "XPath" included, with E_FAIL.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/xml/DomNode.h"
#include "platform/xml/XmlParser.h"
#include "platform/xml/XmlSerializer.h"

namespace platform::xml {

// The data type (dt:type name such as "ui1", "boolean", "uuid", UTF-8) of elements and attributes
// of one document, by node (attributes as their xmlAttr cast), filled by a validation or by
// put_dataType; nodeTypedValue converts by it. The same form as XdrTypeMap.
using TypeAnnotations = std::unordered_map<const xmlNode*, std::string>;

// Validation of a freshly parsed document against the schema cache set as the document's schemas
// property. The document calls it at one place: in load / loadXML after a successful parse when
// validateOnParse is true and schemas holds a collection, and in validate(). `schemas` is the
// collection's IUnknown; `types` receives the data type of every typed element and attribute;
// `sourceUtf8` is the text the document was parsed from (UTF-8), for the positions of errors.
// Returns S_OK when the document is valid (or nothing validates it); on failure it fills `error`
// (errorCode, reason, line, linepos, filepos, srcText) and returns its errorCode; the load then
// fails as for a parse error. The schema cache defines it.
HRESULT ValidateLoadedDocument(IUnknown* schemas, xmlDocPtr doc, TypeAnnotations& types, ParseErrorInfo& error,
                               std::string_view sourceUtf8);

// The libxml2 node of a DOM node of this platform (attributes as xmlAttrPtr, the document as its
// xmlDocPtr); null for anything else and for a namespace declaration.
PLATFORM_API xmlNodePtr XmlNodeOf(IUnknown* domNode);
// The libxml2 document and the data-type annotations of the document that holds a DOM node.
PLATFORM_API xmlDocPtr XmlDocOf(IUnknown* domNode);
PLATFORM_API TypeAnnotations* TypeAnnotationsOf(IUnknown* domNode);
// The DOM node of a libxml2 node of a document made by this DOM (a new reference), or null.
PLATFORM_API IXMLDOMNode* DomNodeOf(xmlNodePtr node);

// A new, empty document (DOMDocument30).
PLATFORM_API HRESULT CreateDomDocument(IUnknown* outer, REFIID riid, void** ppv);

// The class is defined by responsibility: DomDocument.cpp holds the tree and node creation,
// DocumentInput.cpp loading and validation, DocumentOutput.cpp save, DocumentProperties.cpp the
// properties.
class DomDocument final : public DomNodeImpl<IXMLDOMDocument2> {
 public:
  DomDocument();

  void* CastMore(REFIID riid) override;

  // IXMLDOMDocument
  STDMETHODIMP get_doctype(IXMLDOMDocumentType** documentType) override;
  STDMETHODIMP get_implementation(IXMLDOMImplementation** impl) override;
  STDMETHODIMP get_documentElement(IXMLDOMElement** element) override;
  STDMETHODIMP putref_documentElement(IXMLDOMElement* element) override;
  STDMETHODIMP raw_createElement(BSTR tagName, IXMLDOMElement** element) override;
  STDMETHODIMP raw_createDocumentFragment(IXMLDOMDocumentFragment** fragment) override;
  STDMETHODIMP raw_createTextNode(BSTR data, IXMLDOMText** text) override;
  STDMETHODIMP raw_createComment(BSTR data, IXMLDOMComment** comment) override;
  STDMETHODIMP raw_createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) override;
  STDMETHODIMP raw_createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) override;
  STDMETHODIMP raw_createAttribute(BSTR name, IXMLDOMAttribute** attribute) override;
  STDMETHODIMP raw_createEntityReference(BSTR name, IXMLDOMEntityReference** entityRef) override;
  STDMETHODIMP raw_getElementsByTagName(BSTR tagName, IXMLDOMNodeList** list) override;
  STDMETHODIMP raw_createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) override;
  STDMETHODIMP raw_nodeFromID(BSTR id, IXMLDOMNode** node) override;
  STDMETHODIMP raw_load(VARIANT source, VARIANT_BOOL* ok) override;
  STDMETHODIMP get_readyState(LONG* state) override;
  STDMETHODIMP get_parseError(IXMLDOMParseError** error) override;
  STDMETHODIMP get_url(BSTR* url) override;
  STDMETHODIMP get_async(VARIANT_BOOL* value) override;
  STDMETHODIMP put_async(VARIANT_BOOL value) override;
  STDMETHODIMP raw_abort() override;
  STDMETHODIMP raw_loadXML(BSTR xml, VARIANT_BOOL* ok) override;
  STDMETHODIMP raw_save(VARIANT destination) override;
  STDMETHODIMP get_validateOnParse(VARIANT_BOOL* value) override;
  STDMETHODIMP put_validateOnParse(VARIANT_BOOL value) override;
  STDMETHODIMP get_resolveExternals(VARIANT_BOOL* value) override;
  STDMETHODIMP put_resolveExternals(VARIANT_BOOL value) override;
  STDMETHODIMP get_preserveWhiteSpace(VARIANT_BOOL* value) override;
  STDMETHODIMP put_preserveWhiteSpace(VARIANT_BOOL value) override;
  STDMETHODIMP put_onreadystatechange(VARIANT value) override;
  STDMETHODIMP put_ondataavailable(VARIANT value) override;
  STDMETHODIMP put_ontransformnode(VARIANT value) override;
  // IXMLDOMDocument2
  STDMETHODIMP get_namespaces(IXMLDOMSchemaCollection** namespaces) override;
  STDMETHODIMP get_schemas(VARIANT* schemas) override;
  STDMETHODIMP putref_schemas(VARIANT schemas) override;
  STDMETHODIMP raw_validate(IXMLDOMParseError** error) override;
  STDMETHODIMP raw_setProperty(BSTR name, VARIANT value) override;
  STDMETHODIMP raw_getProperty(BSTR name, VARIANT* value) override;

  // ---- the tree behind the document ----
  xmlDocPtr XmlDoc() const { return xdoc_; }
  // The wrapper of a node of this document (a new reference); the document itself for the xmlDoc.
  DomNodeBase* Wrap(xmlNodePtr node);
  // The wrapper of a namespace declaration (a new reference).
  DomNodeBase* WrapNsDecl(xmlNsPtr ns, xmlNodePtr owner);
  template <class Itf>
  HRESULT WrapAs(xmlNodePtr node, Itf** out) {
    DomNodeBase* w = Wrap(node);
    if (!w) return E_OUTOFMEMORY;
    HRESULT hr = w->QueryNode(__uuidof(Itf), reinterpret_cast<void**>(out));
    w->ReleaseNode();
    return hr;
  }

  // A node without parent (created, removed or replaced): kept while something references it,
  // freed with its subtree otherwise.
  void Discard(xmlNodePtr node);
  // The wrapper of a node went away.
  void WrapperGone(xmlNodePtr node);
  // A namespace of the document not declared on one of its elements (owned by the document).
  xmlNsPtr PoolNs(const xmlChar* prefix, const xmlChar* href);
  // A detached namespace (owned by the document until it is declared on an element).
  xmlNsPtr NewDetachedNs(const xmlChar* prefix, const xmlChar* href);
  // Takes a namespace declaration off its element; it stays valid (the document owns it).
  void RetireNs(xmlNodePtr element, xmlNsPtr ns);
  // Declares a detached namespace on an element (moving it from the document's pool).
  void DeclareNs(xmlNodePtr element, xmlNsPtr ns);

  TypeAnnotations& Types() { return types_; }
  const std::wstring& SelectionNamespaces() const { return selectionNamespaces_; }
  XmlSerializer::Options SerializerOptions() const;

  // Puts `child` (a node of this or another document; a fragment puts its children) under
  // `parent` before `before` (null: at the end). Checks what may stand where.
  HRESULT InsertChild(xmlNodePtr parent, DomNodeBase* child, xmlNodePtr before);
  HRESULT RemoveChildNode(xmlNodePtr parent, DomNodeBase* child);
  // Sets an attribute node on an element (replacing one of the same name); old gets the replaced
  // one (a new reference) or null.
  HRESULT SetAttributeNode(xmlNodePtr element, DomNodeBase* attribute, DomNodeBase** old);
  HRESULT RemoveAttributeNode(xmlNodePtr element, DomNodeBase* attribute);
  // setAttribute by name.
  HRESULT SetAttributeByName(xmlNodePtr element, const std::wstring& name, const std::wstring& value);
  // Replaces the children of a node by one text node (none for an empty text).
  HRESULT ReplaceChildrenByText(xmlNodePtr node, const std::string& utf8);
  // Sets the value of an attribute (its children become one text node).
  void SetAttributeText(xmlAttrPtr attribute, const std::string& utf8);
  // Binds the names of created nodes below `subtree` whose prefix is now declared.
  void Resolve(xmlNodePtr subtree);
  // A new document with the properties of this one (and its content when deep).
  HRESULT CloneDocument(bool deep, IXMLDOMNode** clone);
  // A copy of a node (with its subtree when deep) in this document, without parent.
  xmlNodePtr CopyNode(xmlNodePtr node, bool deep);

 protected:
  ~DomDocument() override;
  void Destroy() override;

 private:
  friend class DomNodeBase;

  xmlDocPtr xdoc_;
  std::vector<xmlNsPtr> nsPool_;
  std::map<std::pair<std::string, std::string>, xmlNsPtr> nsIndex_;  // PoolNs entries by (prefix, href)
  std::unordered_set<xmlNodePtr> orphans_;
  std::unordered_set<xmlNodePtr> unresolved_;
  TypeAnnotations types_;

  VARIANT_BOOL async_ = VARIANT_TRUE;
  VARIANT_BOOL validateOnParse_ = VARIANT_TRUE;
  VARIANT_BOOL resolveExternals_ = VARIANT_TRUE;
  VARIANT_BOOL preserveWhiteSpace_ = VARIANT_FALSE;
  std::wstring url_;
  ParseErrorInfo lastError_;
  VARIANT schemas_;
  std::wstring selectionNamespaces_;
  VARIANT_BOOL serverHttpRequest_ = VARIANT_FALSE;
  VARIANT_BOOL prohibitDtd_ = VARIANT_FALSE;
  VARIANT_BOOL allowDocumentFunction_ = VARIANT_TRUE;
  VARIANT_BOOL allowXsltScript_ = VARIANT_TRUE;
  LONG maxElementDepth_ = 0;

  void ClearContent();
  // Takes over the content of a parsed document (and frees it).
  void TakeContent(xmlDocPtr parsed);
  // Takes over the content of a parsed document and validates it when asked to; false (with
  // lastError_ filled) when the validation fails.
  bool TakeParsed(xmlDocPtr parsed, std::string_view sourceUtf8);
  bool HasWrappers(xmlNodePtr root) const;
  void FreeTree(xmlNodePtr root);
  HRESULT InsertOne(xmlNodePtr parent, xmlNodePtr child, DomDocument* from, xmlNodePtr before);
  // Moves a parentless subtree of another document into this one.
  void Adopt(xmlNodePtr subtree, DomDocument* from);
  HRESULT CopyContentFrom(DomDocument* other);
  HRESULT SaveTo(std::string& bytes);
};

}  // namespace platform::xml
