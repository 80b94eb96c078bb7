// The COM objects of the DOM nodes over libxml2 nodes (internal to the platform).
//
// Every libxml2 node that the DOM hands out has exactly one wrapper object (its _private field
// points to it), so that the same node is always the same object. A wrapper holds a reference
// to its document, so a node stays valid as long as it is referenced, also after it was removed
// from its tree or its document was released. A namespace declaration is shown as an attribute
// node ("xmlns" / "xmlns:p") whose wrapper sits on the libxml2 namespace (xmlNs) instead.
#pragma once

#include <libxml/tree.h>

#include <atomic>
#include <string>

#include "platform/com/ErrorInfo.h"
#include "platform/xml/DomObject.h"
#include "platform/xml/MsXml.h"

namespace platform::xml {

class DomDocument;

// The interface id under which every DOM object of this platform answers its DomNodeBase.
inline constexpr IID IID_DomNodeBase = MakeGuid("7B0E6C2A-4F1D-4C83-9E4B-5A2F0D6B8C31");

// Sets the calling thread's error information (source "msxml3.dll") and returns hr.
HRESULT DomError(HRESULT hr, const std::wstring& description);

class DomNodeBase {
 public:
  DomNodeBase(const DomNodeBase&) = delete;
  DomNodeBase& operator=(const DomNodeBase&) = delete;

  // The wrapper of a COM node given to the DOM (null when it is not one of ours).
  static DomNodeBase* From(IUnknown* unknown);

  virtual IXMLDOMNode* Node() = 0;
  virtual void* CastTo(REFIID riid) = 0;

  ULONG AddRefNode() { return ++refs_; }
  ULONG ReleaseNode();
  HRESULT QueryNode(REFIID riid, void** ppv);

  // The libxml2 node: an element, text, ..., the xmlAttr of an attribute (cast), the xmlDoc of
  // the document (cast); null for a namespace declaration.
  xmlNodePtr XmlNode() const { return node_; }
  // For a namespace declaration shown as an attribute: the namespace and its element (null
  // when the declaration was removed or not yet added).
  xmlNsPtr NsDecl() const { return nsDecl_; }
  xmlNodePtr NsOwner() const { return nsOwner_; }
  DomDocument* Document() const { return doc_; }
  // The libxml2 node type, XML_ATTRIBUTE_NODE for a namespace declaration.
  xmlElementType Type() const { return nsDecl_ ? XML_ATTRIBUTE_NODE : node_->type; }

  // Moves the wrapper to another document (the node moved there).
  void SetDocument(DomDocument* doc);
  void SetNsDecl(xmlNsPtr ns, xmlNodePtr owner);

  // IXMLDOMNode
  HRESULT NodeName(BSTR* name);
  HRESULT NodeValue(VARIANT* value);
  HRESULT PutNodeValue(const VARIANT& value);
  HRESULT NodeType(DOMNodeType* type);
  HRESULT ParentNode(IXMLDOMNode** parent);
  HRESULT ChildNodes(IXMLDOMNodeList** list);
  HRESULT FirstChild(IXMLDOMNode** child);
  HRESULT LastChild(IXMLDOMNode** child);
  HRESULT PreviousSibling(IXMLDOMNode** sibling);
  HRESULT NextSibling(IXMLDOMNode** sibling);
  HRESULT Attributes(IXMLDOMNamedNodeMap** map);
  HRESULT InsertBefore(IXMLDOMNode* newChild, const VARIANT& refChild, IXMLDOMNode** out);
  HRESULT ReplaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** out);
  HRESULT RemoveChild(IXMLDOMNode* child, IXMLDOMNode** out);
  HRESULT AppendChild(IXMLDOMNode* newChild, IXMLDOMNode** out);
  HRESULT HasChildNodes(VARIANT_BOOL* has);
  HRESULT OwnerDocument(IXMLDOMDocument** doc);
  HRESULT CloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone);
  HRESULT NodeTypeString(BSTR* type);
  HRESULT Text(BSTR* text);
  HRESULT PutText(BSTR text);
  HRESULT Specified(VARIANT_BOOL* specified);
  HRESULT Definition(IXMLDOMNode** definition);
  HRESULT NodeTypedValue(VARIANT* value);
  HRESULT PutNodeTypedValue(const VARIANT& value);
  HRESULT DataType(VARIANT* type);
  HRESULT PutDataType(BSTR type);
  HRESULT Xml(BSTR* xml);
  HRESULT TransformNode(IXMLDOMNode* stylesheet, BSTR* out);
  HRESULT SelectNodes(BSTR query, IXMLDOMNodeList** list);
  HRESULT SelectSingleNode(BSTR query, IXMLDOMNode** node);
  HRESULT Parsed(VARIANT_BOOL* parsed);
  HRESULT NamespaceURI(BSTR* uri);
  HRESULT Prefix(BSTR* prefix);
  HRESULT BaseName(BSTR* name);
  HRESULT TransformNodeToObject(IXMLDOMNode* stylesheet, const VARIANT& output);

  // Plain forms used inside the DOM.
  std::wstring QualifiedName() const;
  std::wstring TextValue() const;
  std::string XmlText() const;  // UTF-8

 protected:
  DomNodeBase(DomDocument* doc, xmlNodePtr node);
  DomNodeBase(DomDocument* doc, xmlNsPtr ns, xmlNodePtr owner);
  virtual ~DomNodeBase();
  // Called when the last reference goes; the document object overrides it.
  virtual void Destroy();

  DomDocument* doc_;  // holds a reference (except on the document itself)
  xmlNodePtr node_;
  xmlNsPtr nsDecl_ = nullptr;
  xmlNodePtr nsOwner_ = nullptr;

 private:
  std::atomic<ULONG> refs_{1};
};

// The COM plumbing and the IXMLDOMNode methods for a node interface Itf.
template <class Itf>
class DomNodeImpl : public DomDispatch<Itf>, public DomNodeBase {
 public:
  using DomNodeBase::DomNodeBase;

  IXMLDOMNode* Node() override { return this; }
  void* CastTo(REFIID riid) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(IXMLDOMNode))
      return static_cast<IXMLDOMNode*>(this);
    if (riid == __uuidof(Itf)) return static_cast<Itf*>(this);
    if (riid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
    return CastMore(riid);
  }
  // Intermediate interfaces (IXMLDOMCharacterData, IXMLDOMDocument, ...).
  virtual void* CastMore(REFIID) { return nullptr; }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return QueryNode(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefNode(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseNode(); }

  // IXMLDOMNode
  STDMETHODIMP get_nodeName(BSTR* p) override { return NodeName(p); }
  STDMETHODIMP get_nodeValue(VARIANT* p) override { return NodeValue(p); }
  STDMETHODIMP put_nodeValue(VARIANT v) override { return PutNodeValue(v); }
  STDMETHODIMP get_nodeType(DOMNodeType* p) override { return NodeType(p); }
  STDMETHODIMP get_parentNode(IXMLDOMNode** p) override { return ParentNode(p); }
  STDMETHODIMP get_childNodes(IXMLDOMNodeList** p) override { return ChildNodes(p); }
  STDMETHODIMP get_firstChild(IXMLDOMNode** p) override { return FirstChild(p); }
  STDMETHODIMP get_lastChild(IXMLDOMNode** p) override { return LastChild(p); }
  STDMETHODIMP get_previousSibling(IXMLDOMNode** p) override { return PreviousSibling(p); }
  STDMETHODIMP get_nextSibling(IXMLDOMNode** p) override { return NextSibling(p); }
  STDMETHODIMP get_attributes(IXMLDOMNamedNodeMap** p) override { return Attributes(p); }
  STDMETHODIMP raw_insertBefore(IXMLDOMNode* n, VARIANT r, IXMLDOMNode** p) override { return InsertBefore(n, r, p); }
  STDMETHODIMP raw_replaceChild(IXMLDOMNode* n, IXMLDOMNode* o, IXMLDOMNode** p) override {
    return ReplaceChild(n, o, p);
  }
  STDMETHODIMP raw_removeChild(IXMLDOMNode* c, IXMLDOMNode** p) override { return RemoveChild(c, p); }
  STDMETHODIMP raw_appendChild(IXMLDOMNode* n, IXMLDOMNode** p) override { return AppendChild(n, p); }
  STDMETHODIMP raw_hasChildNodes(VARIANT_BOOL* p) override { return HasChildNodes(p); }
  STDMETHODIMP get_ownerDocument(IXMLDOMDocument** p) override { return OwnerDocument(p); }
  STDMETHODIMP raw_cloneNode(VARIANT_BOOL deep, IXMLDOMNode** p) override { return CloneNode(deep, p); }
  STDMETHODIMP get_nodeTypeString(BSTR* p) override { return NodeTypeString(p); }
  STDMETHODIMP get_text(BSTR* p) override { return Text(p); }
  STDMETHODIMP put_text(BSTR t) override { return PutText(t); }
  STDMETHODIMP get_specified(VARIANT_BOOL* p) override { return Specified(p); }
  STDMETHODIMP get_definition(IXMLDOMNode** p) override { return Definition(p); }
  STDMETHODIMP get_nodeTypedValue(VARIANT* p) override { return NodeTypedValue(p); }
  STDMETHODIMP put_nodeTypedValue(VARIANT v) override { return PutNodeTypedValue(v); }
  STDMETHODIMP get_dataType(VARIANT* p) override { return DataType(p); }
  STDMETHODIMP put_dataType(BSTR t) override { return PutDataType(t); }
  STDMETHODIMP get_xml(BSTR* p) override { return Xml(p); }
  STDMETHODIMP raw_transformNode(IXMLDOMNode* s, BSTR* p) override { return TransformNode(s, p); }
  STDMETHODIMP raw_selectNodes(BSTR q, IXMLDOMNodeList** p) override { return SelectNodes(q, p); }
  STDMETHODIMP raw_selectSingleNode(BSTR q, IXMLDOMNode** p) override { return SelectSingleNode(q, p); }
  STDMETHODIMP get_parsed(VARIANT_BOOL* p) override { return Parsed(p); }
  STDMETHODIMP get_namespaceURI(BSTR* p) override { return NamespaceURI(p); }
  STDMETHODIMP get_prefix(BSTR* p) override { return Prefix(p); }
  STDMETHODIMP get_baseName(BSTR* p) override { return BaseName(p); }
  STDMETHODIMP raw_transformNodeToObject(IXMLDOMNode* s, VARIANT o) override { return TransformNodeToObject(s, o); }
};

// Small helpers shared by the DOM objects.
HRESULT ReturnBstr(const std::wstring& text, BSTR* out);
// The text of a VARIANT for a node value (VariantChangeType to VT_BSTR).
HRESULT VariantText(const VARIANT& value, std::wstring& text);
// Reads the optional node of a VARIANT argument (VT_EMPTY, VT_NULL, VT_ERROR or a null
// interface mean none). E_INVALIDARG for anything else than a DOM node of ours.
HRESULT VariantNode(const VARIANT& value, DomNodeBase** node);

}  // namespace platform::xml
