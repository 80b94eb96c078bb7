/*
 * Provides the behaviour shared by the DOM node wrappers: lifetime, names and values, typed
 * values, navigation, tree changes and selection. A wrapper stands for either a libxml2 node or a
 * namespace declaration; in the second case there is no node, so methods must deal with the
 * declaration before touching the node. Each wrapper holds a reference to its document, and the
 * tree record points back to the wrapper through its _private field. Changes to the structure of
 * the tree are checked here and then carried out by the document. Failures with a description go
 * through DomError, which leaves the text in the thread's COM error object.
 */
#include "platform/xml/DomNode.h"

#include <cstring>
#include <vector>

#include "platform/win32/TextCase.h"
#include "platform/xml/DomDocument.h"
#include "platform/xml/DomNamedNodeMap.h"
#include "platform/xml/DomNodeList.h"
#include "platform/xml/DomTypedValue.h"
#include "platform/xml/Selection.h"
#include "platform/xml/XmlChars.h"

namespace platform::xml {
namespace {

std::wstring W(const xmlChar* s) { return FromXmlChar(s); }

// These names serve as the node type string and, in upper case, in error messages. A type outside
// the list gives an empty string.
const char* NodeTypeText(xmlElementType t) {
  switch (t) {
    case XML_ELEMENT_NODE: return "element";
    case XML_ATTRIBUTE_NODE: return "attribute";
    case XML_TEXT_NODE: return "text";
    case XML_CDATA_SECTION_NODE: return "cdatasection";
    case XML_ENTITY_REF_NODE: return "entityreference";
    case XML_ENTITY_DECL: return "entity";
    case XML_PI_NODE: return "processinginstruction";
    case XML_COMMENT_NODE: return "comment";
    case XML_DOCUMENT_NODE: return "document";
    case XML_DTD_NODE: return "documenttype";
    case XML_DOCUMENT_FRAG_NODE: return "documentfragment";
    case XML_NOTATION_NODE: return "notation";
    default: return "";
  }
}

std::wstring UpperTypeName(xmlElementType t) {
  return platform::UpperText(W(BAD_CAST NodeTypeText(t)));
}

HRESULT WrongType(xmlElementType t) {
  return DomError(E_FAIL, L"This operation can not be performed with a Node of type " + UpperTypeName(t) + L".");
}

// Attributes are left out although libxml2 gives them child nodes; callers that accept them test
// for them separately.
bool IsContainer(xmlElementType t) {
  return t == XML_ELEMENT_NODE || t == XML_DOCUMENT_NODE || t == XML_DOCUMENT_FRAG_NODE;
}

// Joins text and CDATA in document order, going into child elements and skipping comments and
// processing instructions: <a>x<b>y</b><!--c-->z</a> gives "xyz".
void AppendText(xmlNodePtr n, std::string& out) {
  for (xmlNodePtr c = n->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
      if (c->content) out += reinterpret_cast<const char*>(c->content);
    } else if (c->type == XML_ELEMENT_NODE) {
      AppendText(c, out);
    }
  }
}

// Reads the value the same way as DomElement::raw_getAttribute, so the two agree for an ordinary
// attribute.
std::string AttributeValueUtf8(xmlNodePtr attr) {
  std::string out;
  for (xmlNodePtr c = attr->children; c; c = c->next)
    if (c->type == XML_TEXT_NODE && c->content) out += reinterpret_cast<const char*>(c->content);
  return out;
}

DOMNodeType DomType(xmlElementType t) {
  switch (t) {
    case XML_ELEMENT_NODE: return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE: return NODE_ATTRIBUTE;
    case XML_TEXT_NODE: return NODE_TEXT;
    case XML_CDATA_SECTION_NODE: return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE: return NODE_ENTITY_REFERENCE;
    case XML_ENTITY_DECL: return NODE_ENTITY;
    case XML_PI_NODE: return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE: return NODE_COMMENT;
    case XML_DOCUMENT_NODE: return NODE_DOCUMENT;
    case XML_DTD_NODE: return NODE_DOCUMENT_TYPE;
    case XML_DOCUMENT_FRAG_NODE: return NODE_DOCUMENT_FRAGMENT;
    case XML_NOTATION_NODE: return NODE_NOTATION;
    default: return NODE_INVALID;
  }
}

// A null node means there is no such relative and gives S_FALSE, while a node that cannot be
// wrapped is an error. The new reference from Wrap passes to the caller.
HRESULT ReturnNode(DomDocument* doc, xmlNodePtr n, IXMLDOMNode** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!n) return S_FALSE;
  DomNodeBase* w = doc->Wrap(n);
  if (!w) return E_OUTOFMEMORY;
  *out = w->Node();
  return S_OK;
}

const wchar_t kXmlnsUri[] = L"http://www.w3.org/2000/xmlns/";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

HRESULT DomError(HRESULT hr, const std::wstring& description) {
  // The error object is an extra: if it cannot be created, the caller still gets hr. Returning hr
  // unchanged lets callers report and return in one statement.
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
    // The setters take non-const strings, so they are given writable copies.
    std::wstring d = description;
    std::wstring source = L"msxml3.dll";
    create->SetDescription(d.data());
    create->SetSource(source.data());
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
      // SetErrorInfo takes its own reference, so both local references are released afterwards.
      SetErrorInfo(0, info);
      info->Release();
    }
    create->Release();
  }
  return hr;
}

HRESULT ReturnBstr(const std::wstring& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  // Empty text still gives an allocated, zero-length BSTR, so null can only mean that the
  // allocation failed.
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT VariantText(const VARIANT& value, std::wstring& text) {
  VARIANT v;
  VariantInit(&v);
  // Converts into a local variant, so the caller's value stays as it is and text is written only
  // on success. With no flags set, a boolean VARIANT_TRUE becomes "-1", not "True".
  HRESULT hr = VariantChangeType(&v, const_cast<VARIANT*>(&value), 0, VT_BSTR);
  if (FAILED(hr)) return hr;
  text = platform::BstrToWString(v.bstrVal);
  VariantClear(&v);
  return S_OK;
}

// Tells three cases apart: a node, no node (S_OK with null) and something that is not a node of
// this DOM (E_INVALIDARG). The node is borrowed from the variant; no reference is added.
HRESULT VariantNode(const VARIANT& value, DomNodeBase** node) {
  *node = nullptr;
  const VARIANT* v = &value;
  // Script callers may pass a variable by reference, which wraps the real value in one more
  // variant.
  if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
  switch (v->vt) {
    case VT_EMPTY:
    case VT_NULL:
    // COM passes an omitted optional argument as VT_ERROR, so it counts as no node.
    case VT_ERROR:
      return S_OK;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      // Reading punkVal also serves VT_DISPATCH, since both pointers share the union and IDispatch
      // derives from IUnknown.
      if (!v->punkVal) return S_OK;
      *node = DomNodeBase::From(v->punkVal);
      return *node ? S_OK : E_INVALIDARG;
    case VT_UNKNOWN | VT_BYREF:
    case VT_DISPATCH | VT_BYREF:
      if (!v->ppunkVal || !*v->ppunkVal) return S_OK;
      *node = DomNodeBase::From(*v->ppunkVal);
      return *node ? S_OK : E_INVALIDARG;
    default:
      return E_INVALIDARG;
  }
}

// ---------------------------------------------------------------------------------------------
// Life cycle

DomNodeBase::DomNodeBase(DomDocument* doc, xmlNodePtr node) : doc_(doc), node_(node) {
  if (doc_) doc_->AddRefNode();
  // Links the tree node back to its wrapper; Destroy undoes this.
  if (node_) node_->_private = this;
}

DomNodeBase::DomNodeBase(DomDocument* doc, xmlNsPtr ns, xmlNodePtr owner)
    : doc_(doc), node_(nullptr), nsDecl_(ns), nsOwner_(owner) {
  // node_ stays null for a declaration, and the owner may be null too, as for the copy made by
  // CloneNode.
  if (doc_) doc_->AddRefNode();
  nsDecl_->_private = this;
}

DomNodeBase::~DomNodeBase() = default;

ULONG DomNodeBase::ReleaseNode() {
  ULONG n = --refs_;
  if (n == 0) Destroy();
  // Returns the local copy, because the object may already be deleted.
  return n;
}

void DomNodeBase::Destroy() {
  // The order matters. The document pointer is saved because the members go away with the wrapper,
  // and the back pointer is cleared before the document hears of it, so the tree no longer refers
  // to a dying wrapper. The document reference is dropped last, since it may be the one that keeps
  // the document alive.
  DomDocument* doc = doc_;
  xmlNodePtr anchor = nullptr;
  if (nsDecl_) {
    nsDecl_->_private = nullptr;
    anchor = nsOwner_;
  } else if (node_) {
    node_->_private = nullptr;
    anchor = node_;
  }
  if (anchor) doc->WrapperGone(anchor);
  delete this;
  doc->ReleaseNode();
}

void DomNodeBase::SetDocument(DomDocument* doc) {
  if (doc == doc_) return;
  // The new document is referenced and stored before the old one is released, so doc_ does not
  // point to a released document at any moment.
  doc->AddRefNode();
  DomDocument* old = doc_;
  doc_ = doc;
  old->ReleaseNode();
}

void DomNodeBase::SetNsDecl(xmlNsPtr ns, xmlNodePtr owner) {
  if (ns != nsDecl_) {
    // Clears the old back pointer only while it still names this wrapper; another wrapper may have
    // taken over that declaration.
    if (nsDecl_ && nsDecl_->_private == this) nsDecl_->_private = nullptr;
    nsDecl_ = ns;
    nsDecl_->_private = this;
  }
  // Set even when the declaration is the same, since it may now belong to another element.
  nsOwner_ = owner;
}

HRESULT DomNodeBase::QueryNode(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // This interface ID yields the C++ object itself instead of a COM interface; From uses it to
  // recognise the wrappers of this DOM.
  if (riid == IID_DomNodeBase) {
    *ppv = this;
    AddRefNode();
    return S_OK;
  }
  void* p = CastTo(riid);
  // The reference is added only after the cast has succeeded, so a failed query leaves the count
  // unchanged.
  if (!p) return E_NOINTERFACE;
  AddRefNode();
  *ppv = p;
  return S_OK;
}

// Returns null for null and for objects of another DOM implementation. The result is borrowed, so
// a method that changes the tree adds its own reference first.
DomNodeBase* DomNodeBase::From(IUnknown* unknown) {
  if (!unknown) return nullptr;
  void* p = nullptr;
  if (FAILED(unknown->QueryInterface(IID_DomNodeBase, &p)) || !p) return nullptr;
  auto* base = static_cast<DomNodeBase*>(p);
  base->ReleaseNode();  // the caller holds its own reference
  return base;
}

// ---------------------------------------------------------------------------------------------
// Names and values

std::wstring DomNodeBase::QualifiedName() const {
  // Must come first, because a declaration has no node to read a type from.
  if (nsDecl_) return nsDecl_->prefix ? L"xmlns:" + W(nsDecl_->prefix) : std::wstring(L"xmlns");
  switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
      if (node_->ns && node_->ns->prefix) return W(node_->ns->prefix) + L":" + W(node_->name);
      return W(node_->name);
    case XML_TEXT_NODE: return L"#text";
    case XML_CDATA_SECTION_NODE: return L"#cdata-section";
    case XML_COMMENT_NODE: return L"#comment";
    case XML_DOCUMENT_NODE: return L"#document";
    case XML_DOCUMENT_FRAG_NODE: return L"#document-fragment";
    default: return W(node_->name);
  }
}

// Containers give the joined text of their descendants, leaf nodes their own content. Other types,
// such as a document type, give an empty string.
std::wstring DomNodeBase::TextValue() const {
  if (nsDecl_) return W(nsDecl_->href);
  switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE: {
      std::string s;
      AppendText(node_, s);
      return FromUtf8(s);
    }
    case XML_ATTRIBUTE_NODE: return FromUtf8(AttributeValueUtf8(node_));
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: return W(node_->content);
    default: return std::wstring();
  }
}

std::string DomNodeBase::XmlText() const {
  // A declaration is no node that the serializer could take, so it is written by hand: prefix p
  // with the URI a&b gives xmlns:p="a&amp;b".
  if (nsDecl_) {
    std::string s = nsDecl_->prefix ? "xmlns:" + std::string(reinterpret_cast<const char*>(nsDecl_->prefix)) : "xmlns";
    s += "=\"";
    for (const char* p = nsDecl_->href ? reinterpret_cast<const char*>(nsDecl_->href) : ""; *p; ++p) {
      // Going byte by byte is enough for UTF-8, because the bytes of a multibyte character never
      // equal these ASCII characters.
      switch (*p) {
        case '&': s += "&amp;"; break;
        case '<': s += "&lt;"; break;
        case '"': s += "&quot;"; break;
        default: s += *p; break;
      }
    }
    return s + "\"";
  }
  return XmlSerializer::Serialize(node_, doc_->SerializerOptions());
}

HRESULT DomNodeBase::NodeName(BSTR* name) { return ReturnBstr(QualifiedName(), name); }

HRESULT DomNodeBase::NodeValue(VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  switch (Type()) {
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: {
      std::wstring t = TextValue();
      value->vt = VT_BSTR;
      value->bstrVal = SysAllocStringLen(t.data(), static_cast<UINT>(t.size()));
      return S_OK;
    }
    // An element or document has no value of its own; its text is available through Text instead.
    default:
      value->vt = VT_NULL;
      return S_FALSE;
  }
}

// Sets the value of an attribute, text, CDATA, comment or processing instruction.
static HRESULT SetLeafValue(DomNodeBase& n, const std::wstring& text) {
  std::string utf8;
  // All checks come before the first change, so a rejected value leaves the node as it was.
  if (!ToUtf8Strict(text, utf8))
    return DomError(E_INVALIDARG, L"The value contains a character that is not allowed in XML.");
  xmlElementType t = n.Type();
  // XML does not allow "--" inside a comment, and a trailing "-" would join the closing mark to
  // form "--->".
  if (t == XML_COMMENT_NODE &&
      (utf8.find("--") != std::string::npos || (!utf8.empty() && utf8.back() == '-')))
    return DomError(E_INVALIDARG, L"A comment may not contain '--' or end with '-'.");
  // "?>" would end the instruction early once it is written out as text.
  if (t == XML_PI_NODE && utf8.find("?>") != std::string::npos)
    return DomError(E_INVALIDARG, L"A processing instruction may not contain '?>'.");
  // Must precede the attribute branch, which needs a node. Elements and attributes in this
  // namespace point to the same record, so their namespace URI changes with it.
  if (n.NsDecl()) {
    xmlNsPtr ns = n.NsDecl();
    // The record owns its URI, so the old string is freed and the new one duplicated with
    // libxml2's own functions.
    if (ns->href) xmlFree(const_cast<xmlChar*>(ns->href));
    ns->href = xmlStrdup(BAD_CAST utf8.c_str());
    return S_OK;
  }
  if (t == XML_ATTRIBUTE_NODE) {
    n.Document()->SetAttributeText(reinterpret_cast<xmlAttrPtr>(n.XmlNode()), utf8);
    return S_OK;
  }
  // For the remaining types libxml2 stores the string literally, so "&" needs no escaping here.
  xmlNodeSetContent(n.XmlNode(), BAD_CAST utf8.c_str());
  return S_OK;
}

HRESULT DomNodeBase::PutNodeValue(const VARIANT& value) {
  xmlElementType t = Type();
  // The type is checked before the value is converted, so an unsuitable node reports its type
  // whatever the value is.
  switch (t) {
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: {
      std::wstring text;
      HRESULT hr = VariantText(value, text);
      if (FAILED(hr)) return DomError(hr, L"The value cannot be converted to text.");
      return SetLeafValue(*this, text);
    }
    default:
      return WrongType(t);
  }
}

HRESULT DomNodeBase::NodeType(DOMNodeType* type) {
  if (!type) return E_POINTER;
  *type = DomType(Type());
  return S_OK;
}

HRESULT DomNodeBase::NodeTypeString(BSTR* type) { return ReturnBstr(W(BAD_CAST NodeTypeText(Type())), type); }

HRESULT DomNodeBase::Text(BSTR* text) { return ReturnBstr(TextValue(), text); }

HRESULT DomNodeBase::PutText(BSTR text) {
  std::wstring value = platform::BstrToWString(text);
  xmlElementType t = Type();
  switch (t) {
    // Setting the text of an element or fragment replaces its children by that text. A document
    // can be read as text but not set, so it falls through to the type error.
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE: {
      std::string utf8;
      if (!ToUtf8Strict(value, utf8))
        return DomError(E_INVALIDARG, L"The value contains a character that is not allowed in XML.");
      return doc_->ReplaceChildrenByText(node_, utf8);
    }
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      return SetLeafValue(*this, value);
    default:
      return WrongType(t);
  }
}

HRESULT DomNodeBase::Xml(BSTR* xml) { return ReturnBstr(FromUtf8(XmlText()), xml); }

HRESULT DomNodeBase::NamespaceURI(BSTR* uri) {
  if (nsDecl_) return ReturnBstr(kXmlnsUri, uri);
  xmlElementType t = node_->type;
  // A node without a namespace gives an empty string and S_OK, not S_FALSE.
  if ((t == XML_ELEMENT_NODE || t == XML_ATTRIBUTE_NODE) && node_->ns && node_->ns->href)
    return ReturnBstr(W(node_->ns->href), uri);
  return ReturnBstr(std::wstring(), uri);
}

HRESULT DomNodeBase::Prefix(BSTR* prefix) {
  // In "xmlns:p" the prefix is "xmlns" and the base name "p"; a plain "xmlns" has no prefix.
  if (nsDecl_) return ReturnBstr(nsDecl_->prefix ? L"xmlns" : L"", prefix);
  xmlElementType t = node_->type;
  if (t == XML_ELEMENT_NODE || t == XML_ATTRIBUTE_NODE) {
    if (node_->ns) return ReturnBstr(node_->ns->prefix ? W(node_->ns->prefix) : std::wstring(), prefix);
    // Without a namespace record the prefix may still be part of the stored name: "p:a" gives "p"
    // here and "a" in BaseName.
    std::wstring name = W(node_->name);
    size_t colon = name.find(L':');
    return ReturnBstr(colon == std::wstring::npos ? std::wstring() : name.substr(0, colon), prefix);
  }
  return ReturnBstr(std::wstring(), prefix);
}

HRESULT DomNodeBase::BaseName(BSTR* name) {
  if (nsDecl_) return ReturnBstr(nsDecl_->prefix ? W(nsDecl_->prefix) : std::wstring(L"xmlns"), name);
  xmlElementType t = node_->type;
  if (t == XML_ELEMENT_NODE || t == XML_ATTRIBUTE_NODE) {
    std::wstring n = W(node_->name);
    // With a namespace record the stored name is already local, so no colon is looked for.
    size_t colon = node_->ns ? std::wstring::npos : n.find(L':');
    return ReturnBstr(colon == std::wstring::npos ? n : n.substr(colon + 1), name);
  }
  if (t == XML_PI_NODE || t == XML_ENTITY_REF_NODE || t == XML_DTD_NODE) return ReturnBstr(W(node_->name), name);
  return ReturnBstr(std::wstring(), name);
}

HRESULT DomNodeBase::Specified(VARIANT_BOOL* specified) {
  if (!specified) return E_POINTER;
  *specified = VARIANT_TRUE;
  return S_OK;
}

HRESULT DomNodeBase::Definition(IXMLDOMNode** definition) {
  if (!definition) return E_POINTER;
  *definition = nullptr;
  return S_FALSE;
}

HRESULT DomNodeBase::Parsed(VARIANT_BOOL* parsed) {
  if (!parsed) return E_POINTER;
  *parsed = VARIANT_TRUE;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Typed values

HRESULT DomNodeBase::NodeTypedValue(VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  xmlElementType t = Type();
  // Data types are kept in a table of the document with the node as key, so a declaration cannot
  // have one.
  if (node_ && (t == XML_ELEMENT_NODE || t == XML_ATTRIBUTE_NODE)) {
    auto it = doc_->Types().find(node_);
    if (it != doc_->Types().end()) {
      std::wstring type = FromUtf8(it->second);
      HRESULT hr = TypedValueFromText(type, TextValue(), value);
      // The stored text may no longer fit the type, since a later change of the text does not
      // check it against the type.
      if (FAILED(hr)) return DomError(hr, L"Error parsing '" + TextValue() + L"' as " + type + L" datatype.");
      return hr;
    }
  }
  // Without a data type the value is plain text. Unlike NodeValue, an element answers with its
  // text here.
  switch (t) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: {
      std::wstring text = TextValue();
      value->vt = VT_BSTR;
      value->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      return S_OK;
    }
    default:
      value->vt = VT_NULL;
      return S_FALSE;
  }
}

HRESULT DomNodeBase::PutNodeTypedValue(const VARIANT& value) {
  xmlElementType t = Type();
  std::wstring text;
  HRESULT hr;
  // The recorded data type decides how the value is turned into text; without one the general COM
  // conversion is used.
  auto it = node_ ? doc_->Types().find(node_) : doc_->Types().end();
  if (it != doc_->Types().end())
    hr = TextFromTypedValue(FromUtf8(it->second), value, text);
  else
    hr = VariantText(value, text);
  if (FAILED(hr)) return DomError(hr, L"The value cannot be converted to the node's data type.");
  if (t == XML_ELEMENT_NODE) {
    // PutText takes a BSTR and copies it at once, so the temporary string can be freed right after
    // the call.
    BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    hr = PutText(b);
    SysFreeString(b);
    return hr;
  }
  switch (t) {
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      return SetLeafValue(*this, text);
    default:
      return WrongType(t);
  }
}

HRESULT DomNodeBase::DataType(VARIANT* type) {
  if (!type) return E_POINTER;
  VariantInit(type);
  if (node_) {
    auto it = doc_->Types().find(node_);
    if (it != doc_->Types().end()) {
      std::wstring name = FromUtf8(it->second);
      type->vt = VT_BSTR;
      type->bstrVal = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
      return S_OK;
    }
  }
  type->vt = VT_NULL;
  return S_FALSE;
}

HRESULT DomNodeBase::PutDataType(BSTR type) {
  xmlElementType t = Type();
  if (!node_ || (t != XML_ELEMENT_NODE && t != XML_ATTRIBUTE_NODE)) return WrongType(t);
  std::wstring name = platform::BstrToWString(type);
  if (!IsKnownDataType(name)) return DomError(E_FAIL, L"Type '" + name + L"' is not supported.");
  // The present text must parse as the new type before the type is recorded. The parsed result
  // itself is not needed and is cleared whether or not parsing worked.
  VARIANT probe;
  VariantInit(&probe);
  HRESULT hr = TypedValueFromText(name, TextValue(), &probe);
  VariantClear(&probe);
  if (FAILED(hr)) return DomError(E_FAIL, L"Error parsing '" + TextValue() + L"' as " + name + L" datatype.");
  // Replaces a type recorded earlier for the same node.
  doc_->Types()[node_] = ToUtf8Lenient(name);
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Navigation

HRESULT DomNodeBase::ParentNode(IXMLDOMNode** parent) {
  if (!parent) return E_POINTER;
  *parent = nullptr;
  // libxml2 links an attribute to its element as parent, but in the DOM an attribute has no
  // parent.
  if (nsDecl_ || node_->type == XML_ATTRIBUTE_NODE || node_->type == XML_DOCUMENT_NODE) return S_FALSE;
  return ReturnNode(doc_, node_->parent, parent);
}

HRESULT DomNodeBase::ChildNodes(IXMLDOMNodeList** list) {
  if (!list) return E_POINTER;
  std::vector<DomNodeBase*> nodes;
  xmlElementType t = Type();
  // Other node types give an empty list, not an error. The type test is needed because the child
  // pointer of an entity reference in libxml2 leads to the entity's declaration, not to children
  // of its own.
  if (!nsDecl_ && (IsContainer(t) || t == XML_ATTRIBUTE_NODE)) {
    for (xmlNodePtr c = node_->children; c; c = c->next) {
      DomNodeBase* w = doc_->Wrap(c);
      if (w) nodes.push_back(w);
    }
  }
  *list = new DomNodeList(std::move(nodes));
  return S_OK;
}

HRESULT DomNodeBase::FirstChild(IXMLDOMNode** child) {
  if (!child) return E_POINTER;
  *child = nullptr;
  xmlElementType t = Type();
  if (nsDecl_ || !(IsContainer(t) || t == XML_ATTRIBUTE_NODE)) return S_FALSE;
  return ReturnNode(doc_, node_->children, child);
}

HRESULT DomNodeBase::LastChild(IXMLDOMNode** child) {
  if (!child) return E_POINTER;
  *child = nullptr;
  xmlElementType t = Type();
  if (nsDecl_ || !(IsContainer(t) || t == XML_ATTRIBUTE_NODE)) return S_FALSE;
  return ReturnNode(doc_, node_->last, child);
}

HRESULT DomNodeBase::PreviousSibling(IXMLDOMNode** sibling) {
  if (!sibling) return E_POINTER;
  *sibling = nullptr;
  // In libxml2 these links chain the attributes of an element together, which the DOM does not
  // present as siblings.
  if (nsDecl_ || node_->type == XML_ATTRIBUTE_NODE || node_->type == XML_DOCUMENT_NODE) return S_FALSE;
  return ReturnNode(doc_, node_->prev, sibling);
}

HRESULT DomNodeBase::NextSibling(IXMLDOMNode** sibling) {
  if (!sibling) return E_POINTER;
  *sibling = nullptr;
  if (nsDecl_ || node_->type == XML_ATTRIBUTE_NODE || node_->type == XML_DOCUMENT_NODE) return S_FALSE;
  return ReturnNode(doc_, node_->next, sibling);
}

HRESULT DomNodeBase::Attributes(IXMLDOMNamedNodeMap** map) {
  if (!map) return E_POINTER;
  *map = nullptr;
  // Only an element has a map. One without attributes still gets a map, which is then empty.
  if (nsDecl_ || node_->type != XML_ELEMENT_NODE) return S_FALSE;
  *map = new DomNamedNodeMap(this);
  return S_OK;
}

HRESULT DomNodeBase::HasChildNodes(VARIANT_BOOL* has) {
  if (!has) return E_POINTER;
  xmlElementType t = Type();
  bool any = !nsDecl_ && (IsContainer(t) || t == XML_ATTRIBUTE_NODE) && node_->children;
  *has = any ? VARIANT_TRUE : VARIANT_FALSE;
  // The answer is given twice, as the value and as S_OK or S_FALSE, so callers can test either.
  return any ? S_OK : S_FALSE;
}

HRESULT DomNodeBase::OwnerDocument(IXMLDOMDocument** doc) {
  if (!doc) return E_POINTER;
  *doc = nullptr;
  // A document has no owner document, not even itself.
  if (!nsDecl_ && node_->type == XML_DOCUMENT_NODE) return S_FALSE;
  *doc = static_cast<IXMLDOMDocument*>(doc_);
  doc_->AddRefNode();
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Changing the tree

HRESULT DomNodeBase::InsertBefore(IXMLDOMNode* newChild, const VARIANT& refChild, IXMLDOMNode** out) {
  if (out) *out = nullptr;
  DomNodeBase* child = From(newChild);
  if (!child) return DomError(E_INVALIDARG, L"The node to insert is not a node of this DOM.");
  // Stays null when no reference node is given, which is how AppendChild comes through here.
  DomNodeBase* ref = nullptr;
  if (FAILED(VariantNode(refChild, &ref))) return DomError(E_INVALIDARG, L"The reference node is not a node.");
  if (nsDecl_) return WrongType(XML_ATTRIBUTE_NODE);
  // A reference node from elsewhere in the tree, or a declaration, cannot mark a position among
  // these children.
  if (ref && (ref->NsDecl() || !ref->XmlNode() || ref->XmlNode()->parent != node_))
    return DomError(E_INVALIDARG, L"Insert position Node must be a Child of the Node to insert under.");
  // The child is only borrowed from the argument, so a reference is held while the document moves
  // it.
  child->AddRefNode();
  HRESULT hr = doc_->InsertChild(node_, child, ref ? ref->XmlNode() : nullptr);
  if (SUCCEEDED(hr) && out) {
    *out = child->Node();
    // Separate from the working reference, which is released below in any case.
    child->AddRefNode();
  }
  child->ReleaseNode();
  return hr;
}

HRESULT DomNodeBase::AppendChild(IXMLDOMNode* newChild, IXMLDOMNode** out) {
  VARIANT none;
  // An empty variant is read by VariantNode as no reference node.
  VariantInit(&none);
  return InsertBefore(newChild, none, out);
}

HRESULT DomNodeBase::ReplaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** out) {
  if (out) *out = nullptr;
  DomNodeBase* child = From(newChild);
  DomNodeBase* old = From(oldChild);
  if (!child || !old) return DomError(E_INVALIDARG, L"The node to insert is not a node of this DOM.");
  if (nsDecl_) return WrongType(XML_ATTRIBUTE_NODE);
  // The attribute test is needed because an attribute also has its element as parent in libxml2
  // and would pass the parent test.
  if (old->NsDecl() || !old->XmlNode() || old->XmlNode()->parent != node_ ||
      old->XmlNode()->type == XML_ATTRIBUTE_NODE)
    return DomError(E_INVALIDARG, L"The parameter Node is not a child of this Node.");
  old->AddRefNode();
  child->AddRefNode();
  HRESULT hr = S_OK;
  // Replacing a node by itself changes nothing and still returns it.
  if (child != old) {
    // Inserting before the old node and then removing it keeps the position: a, b, c with b
    // replaced by x goes through a, x, b, c to a, x, c. If the insertion fails, the old node is
    // not removed.
    hr = doc_->InsertChild(node_, child, old->XmlNode());
    if (SUCCEEDED(hr)) hr = doc_->RemoveChildNode(node_, old);
  }
  if (SUCCEEDED(hr) && out) {
    *out = old->Node();
    old->AddRefNode();
  }
  child->ReleaseNode();
  old->ReleaseNode();
  return hr;
}

HRESULT DomNodeBase::RemoveChild(IXMLDOMNode* childNode, IXMLDOMNode** out) {
  if (out) *out = nullptr;
  DomNodeBase* child = From(childNode);
  if (!child) return DomError(E_INVALIDARG, L"The parameter Node is not a node of this DOM.");
  if (nsDecl_ || child->NsDecl() || !child->XmlNode() || child->XmlNode()->parent != node_ ||
      child->XmlNode()->type == XML_ATTRIBUTE_NODE)
    return DomError(E_INVALIDARG, L"The parameter Node is not a child of this Node.");
  // Holds the child while it leaves the tree, until the caller has its own reference.
  child->AddRefNode();
  HRESULT hr = doc_->RemoveChildNode(node_, child);
  if (SUCCEEDED(hr) && out) {
    *out = child->Node();
    child->AddRefNode();
  }
  child->ReleaseNode();
  return hr;
}

HRESULT DomNodeBase::CloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) {
  if (!clone) return E_POINTER;
  *clone = nullptr;
  if (nsDecl_) {
    // The copy belongs to no element, hence the null owner.
    xmlNsPtr ns = doc_->NewDetachedNs(nsDecl_->prefix, nsDecl_->href);
    DomNodeBase* w = doc_->WrapNsDecl(ns, nullptr);
    if (!w) return E_OUTOFMEMORY;
    *clone = w->Node();
    return S_OK;
  }
  if (node_->type == XML_DOCUMENT_NODE) {
    // A document wrapper is the DomDocument itself, so the cast is valid, and copying is left to
    // it.
    auto* self = static_cast<DomDocument*>(this);
    return self->CloneDocument(deep != VARIANT_FALSE, clone);
  }
  xmlNodePtr copy = doc_->CopyNode(node_, deep != VARIANT_FALSE);
  if (!copy) return E_OUTOFMEMORY;
  DomNodeBase* w = doc_->Wrap(copy);
  // Called after Wrap, so the copy already has its wrapper, and before the check, so that a copy
  // without a wrapper is handed over as well.
  doc_->Discard(copy);
  if (!w) return E_OUTOFMEMORY;
  *clone = w->Node();
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Selection

namespace {

// Evaluates a selection from a node; nodes are returned as wrappers (new references).
HRESULT RunSelection(DomNodeBase& from, BSTR query, bool firstOnly, std::vector<DomNodeBase*>& out) {
  // A declaration cannot be the context of a query, so its owner element takes its place. A
  // detached declaration has no owner and gives an error.
  xmlNodePtr context = from.NsDecl() ? from.NsOwner() : from.XmlNode();
  if (!context) return DomError(E_FAIL, L"The node cannot be the context of a selection.");
  DomDocument* doc = from.Document();
  SelectionResult r = Select(context, platform::BstrToWString(query), doc->SelectionNamespaces());
  if (FAILED(r.hr)) return DomError(r.hr, r.error);
  for (xmlNodePtr n : r.nodes) {
    // libxml2 returns namespace results as xmlNs records cast to nodes; the type field lies at the
    // same place, but the rest must not be read as a node.
    if (!n || n->type == XML_NAMESPACE_DECL) continue;
    DomNodeBase* w = doc->Wrap(n);
    if (w) out.push_back(w);
    // Stops at the first node that has a wrapper, not simply at the first result.
    if (firstOnly && !out.empty()) break;
  }
  return S_OK;
}

}  // namespace

HRESULT DomNodeBase::SelectNodes(BSTR query, IXMLDOMNodeList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  std::vector<DomNodeBase*> nodes;
  HRESULT hr = RunSelection(*this, query, false, nodes);
  // Nothing needs releasing, because RunSelection reports its errors before it creates the first
  // wrapper.
  if (FAILED(hr)) return hr;
  *list = new DomNodeList(std::move(nodes));
  return S_OK;
}

HRESULT DomNodeBase::SelectSingleNode(BSTR query, IXMLDOMNode** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  std::vector<DomNodeBase*> nodes;
  HRESULT hr = RunSelection(*this, query, true, nodes);
  if (FAILED(hr)) return hr;
  // No match is not an error, so no error description is set.
  if (nodes.empty()) return S_FALSE;
  *node = nodes[0]->Node();
  return S_OK;
}

HRESULT DomNodeBase::TransformNode(IXMLDOMNode*, BSTR* out) {
  if (out) *out = nullptr;
  return DomError(E_NOTIMPL, L"XSL transformations are not supported.");
}

HRESULT DomNodeBase::TransformNodeToObject(IXMLDOMNode*, const VARIANT&) {
  return DomError(E_NOTIMPL, L"XSL transformations are not supported.");
}

}  // namespace platform::xml
