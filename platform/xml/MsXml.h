// MSXML 3.0: the DOM interfaces, their ids and the class ids of the documents and the schema cache.
//
// Naming follows the header that #import of msxml3.dll generates, so that code reads as it does on
// Windows:
// - interfaces live in namespace MSXML2 (also visible unqualified through the using-directive at
//   the end) and derive from IDispatch in MSXML's method order;
// - the virtual (raw) methods are get_xxx / put_xxx / putref_xxx for properties and raw_xxx for
//   methods; they return the HRESULT and never throw;
// - for every raw method there is a wrapper: Getxxx() / Putxxx(v) / PutRefxxx(v) for properties
//   and the plain name for methods (doc->loadXML(L"..."), node->selectSingleNode(L"..."),
//   node->Getxml()). A wrapper throws _com_error (with the object's error information) when the
//   HRESULT fails; a success such as S_FALSE is not a failure, so a selection without a match
//   gives an empty IXMLDOMNodePtr. Wrappers of methods without a result return the HRESULT.
// - IFooPtr is the _com_ptr_t smart pointer of IFoo.
// LONG stands where MSXML's IDL says long (32 bits).
//
// IDispatch on these objects: GetTypeInfoCount answers 0, the other methods E_NOTIMPL (there are
// no type libraries here).
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/ComError.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"

namespace MSXML2 {

// The values 1 to 12 are the node type numbers of the W3C DOM and part of the binary interface, so
// adding a name must not shift an old one. NODE_INVALID lies outside that numbering; it is also
// what GetnodeType starts from, because Type r{} in MSXML_GET_VALUE gives 0.
enum tagDOMNodeType {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12,
};
// An alias, not a second type: the tag name and DOMNodeType mix freely in signatures and need no
// cast.
typedef enum tagDOMNodeType DOMNodeType;

// The interfaces name each other in a circle: IXMLDOMNode has a wrapper that returns an
// IXMLDOMDocumentPtr, while IXMLDOMDocument derives from IXMLDOMNode. Declaring the names first
// breaks the circle, and the ids and smart pointer types further down are made from these still
// incomplete types.
struct IXMLDOMImplementation;
struct IXMLDOMNode;
struct IXMLDOMDocumentFragment;
struct IXMLDOMDocument;
struct IXMLDOMDocument2;
struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;
struct IXMLDOMCharacterData;
struct IXMLDOMAttribute;
struct IXMLDOMElement;
struct IXMLDOMText;
struct IXMLDOMComment;
struct IXMLDOMProcessingInstruction;
struct IXMLDOMCDATASection;
struct IXMLDOMDocumentType;
struct IXMLDOMNotation;
struct IXMLDOMEntity;
struct IXMLDOMEntityReference;
struct IXMLDOMParseError;
struct IXMLDOMSchemaCollection;

// The classes (for __uuidof and CoCreateInstance).
struct DOMDocument;
// A declaration is enough for the classes, because only their identity is used: __uuidof reads the
// class id tied to the name, and the objects are worked with through the interfaces. DOMDocument
// and DOMDocument30 carry different ids, so they count as two classes wherever ids are compared.
struct DOMDocument30;
struct FreeThreadedDOMDocument30;
struct XMLSchemaCache30;

}  // namespace MSXML2

// Ties a type to the id that __uuidof gives for it. The block stands before the constants and the
// smart pointer types because both ask for __uuidof. QueryInterface and CoCreateInstance identify
// interfaces and classes by these values alone, so a changed digit makes the lookup miss without
// any compile error.
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMImplementation, "2933BF8F-7B36-11D2-B20E-00C04F983E60")
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMNode, "2933BF80-7B36-11D2-B20E-00C04F983E60")
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMDocumentFragment, "3EFAA413-272F-11D2-836F-0000F87A7782")
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMDocument, "2933BF81-7B36-11D2-B20E-00C04F983E60")
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMDocument2, "2933BF95-7B36-11D2-B20E-00C04F983E60")
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMNodeList, "2933BF82-7B36-11D2-B20E-00C04F983E60")
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMNamedNodeMap, "2933BF83-7B36-11D2-B20E-00C04F983E60")
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMCharacterData, "2933BF84-7B36-11D2-B20E-00C04F983E60")
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMAttribute, "2933BF85-7B36-11D2-B20E-00C04F983E60")
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMElement, "2933BF86-7B36-11D2-B20E-00C04F983E60")
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMText, "2933BF87-7B36-11D2-B20E-00C04F983E60")
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMComment, "2933BF88-7B36-11D2-B20E-00C04F983E60")
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMProcessingInstruction, "2933BF89-7B36-11D2-B20E-00C04F983E60")
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMCDATASection, "2933BF8A-7B36-11D2-B20E-00C04F983E60")
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMDocumentType, "2933BF8B-7B36-11D2-B20E-00C04F983E60")
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMNotation, "2933BF8C-7B36-11D2-B20E-00C04F983E60")
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMEntity, "2933BF8D-7B36-11D2-B20E-00C04F983E60")
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMEntityReference, "2933BF8E-7B36-11D2-B20E-00C04F983E60")
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMParseError, "3EFAA426-272F-11D2-836F-0000F87A7782")
DECLARE_INTERFACE_IID(MSXML2::IXMLDOMSchemaCollection, "373984C8-B845-449B-91E7-45AC83036ADE")
DECLARE_INTERFACE_IID(MSXML2::DOMDocument, "F6D90F11-9C73-11D3-B32E-00C04F990BB4")
DECLARE_INTERFACE_IID(MSXML2::DOMDocument30, "F5078F32-C551-11D3-89B9-0000F81FE221")
DECLARE_INTERFACE_IID(MSXML2::FreeThreadedDOMDocument30, "F5078F33-C551-11D3-89B9-0000F81FE221")
DECLARE_INTERFACE_IID(MSXML2::XMLSchemaCache30, "F5078F34-C551-11D3-89B9-0000F81FE221")

inline constexpr CLSID CLSID_DOMDocument = __uuidof(MSXML2::DOMDocument);
// Constants for calls that take a CLSID or IID as an argument. They draw their values from
// __uuidof, so an id is written down in one place only, and inline gives the whole program a
// single object for each.
inline constexpr CLSID CLSID_DOMDocument30 = __uuidof(MSXML2::DOMDocument30);
inline constexpr CLSID CLSID_FreeThreadedDOMDocument30 = __uuidof(MSXML2::FreeThreadedDOMDocument30);
inline constexpr CLSID CLSID_XMLSchemaCache30 = __uuidof(MSXML2::XMLSchemaCache30);
// Only some of the interfaces have such a constant; for the others, IXMLDOMText for example, write
// __uuidof(MSXML2::IXMLDOMText). The constants are in the global namespace, not in MSXML2.
inline constexpr IID IID_IXMLDOMNode = __uuidof(MSXML2::IXMLDOMNode);
inline constexpr IID IID_IXMLDOMDocument = __uuidof(MSXML2::IXMLDOMDocument);
inline constexpr IID IID_IXMLDOMDocument2 = __uuidof(MSXML2::IXMLDOMDocument2);
inline constexpr IID IID_IXMLDOMElement = __uuidof(MSXML2::IXMLDOMElement);
inline constexpr IID IID_IXMLDOMAttribute = __uuidof(MSXML2::IXMLDOMAttribute);
inline constexpr IID IID_IXMLDOMNodeList = __uuidof(MSXML2::IXMLDOMNodeList);
inline constexpr IID IID_IXMLDOMNamedNodeMap = __uuidof(MSXML2::IXMLDOMNamedNodeMap);
inline constexpr IID IID_IXMLDOMParseError = __uuidof(MSXML2::IXMLDOMParseError);
inline constexpr IID IID_IXMLDOMSchemaCollection = __uuidof(MSXML2::IXMLDOMSchemaCollection);

namespace MSXML2 {

// The smart pointer types must exist before the interface bodies, whose wrappers return them by
// value. The interfaces may still be incomplete at this point, since naming the pointer type does
// not yet call AddRef or Release; the inline wrappers that do so come after the last interface.
_COM_SMARTPTR_TYPEDEF(IXMLDOMImplementation, __uuidof(IXMLDOMImplementation));
_COM_SMARTPTR_TYPEDEF(IXMLDOMNode, __uuidof(IXMLDOMNode));
_COM_SMARTPTR_TYPEDEF(IXMLDOMDocumentFragment, __uuidof(IXMLDOMDocumentFragment));
_COM_SMARTPTR_TYPEDEF(IXMLDOMDocument, __uuidof(IXMLDOMDocument));
_COM_SMARTPTR_TYPEDEF(IXMLDOMDocument2, __uuidof(IXMLDOMDocument2));
_COM_SMARTPTR_TYPEDEF(IXMLDOMNodeList, __uuidof(IXMLDOMNodeList));
_COM_SMARTPTR_TYPEDEF(IXMLDOMNamedNodeMap, __uuidof(IXMLDOMNamedNodeMap));
_COM_SMARTPTR_TYPEDEF(IXMLDOMCharacterData, __uuidof(IXMLDOMCharacterData));
_COM_SMARTPTR_TYPEDEF(IXMLDOMAttribute, __uuidof(IXMLDOMAttribute));
_COM_SMARTPTR_TYPEDEF(IXMLDOMElement, __uuidof(IXMLDOMElement));
_COM_SMARTPTR_TYPEDEF(IXMLDOMText, __uuidof(IXMLDOMText));
_COM_SMARTPTR_TYPEDEF(IXMLDOMComment, __uuidof(IXMLDOMComment));
_COM_SMARTPTR_TYPEDEF(IXMLDOMProcessingInstruction, __uuidof(IXMLDOMProcessingInstruction));
_COM_SMARTPTR_TYPEDEF(IXMLDOMCDATASection, __uuidof(IXMLDOMCDATASection));
_COM_SMARTPTR_TYPEDEF(IXMLDOMDocumentType, __uuidof(IXMLDOMDocumentType));
_COM_SMARTPTR_TYPEDEF(IXMLDOMNotation, __uuidof(IXMLDOMNotation));
_COM_SMARTPTR_TYPEDEF(IXMLDOMEntity, __uuidof(IXMLDOMEntity));
_COM_SMARTPTR_TYPEDEF(IXMLDOMEntityReference, __uuidof(IXMLDOMEntityReference));
_COM_SMARTPTR_TYPEDEF(IXMLDOMParseError, __uuidof(IXMLDOMParseError));
_COM_SMARTPTR_TYPEDEF(IXMLDOMSchemaCollection, __uuidof(IXMLDOMSchemaCollection));

// ---------------------------------------------------------------------------------------------

struct IXMLDOMImplementation : public IDispatch {
  // The wrappers are not virtual, so they take no place in the vtable and can be added or
  // reordered freely. That freedom ends at the first virtual method.
  VARIANT_BOOL hasFeature(_bstr_t feature, _bstr_t version);

  // IUnknown brings 3 methods and IDispatch 4, so this one is entry 7 of the vtable, counted from
  // 0.
  virtual HRESULT STDMETHODCALLTYPE raw_hasFeature(BSTR feature, BSTR version, VARIANT_BOOL* hasFeature) = 0;

 protected:
  // Protected, so that delete through an interface pointer does not compile and an object ends by
  // Release, which knows its real type. Not virtual, because a virtual destructor would take
  // vtable entries that COM callers do not expect and push back the methods of derived interfaces.
  // The other interfaces repeat the pattern for the same reasons.
  ~IXMLDOMImplementation() = default;
};

struct IXMLDOMNode : public IDispatch {
  _bstr_t GetnodeName();
  _variant_t GetnodeValue();
  void PutnodeValue(const _variant_t& value);
  DOMNodeType GetnodeType();
  IXMLDOMNodePtr GetparentNode();
  IXMLDOMNodeListPtr GetchildNodes();
  IXMLDOMNodePtr GetfirstChild();
  IXMLDOMNodePtr GetlastChild();
  IXMLDOMNodePtr GetpreviousSibling();
  IXMLDOMNodePtr GetnextSibling();
  IXMLDOMNamedNodeMapPtr Getattributes();
  // refChild is a variant, not a node pointer, so "no reference child" can be passed as a value;
  // in the DOM that means inserting at the end.
  IXMLDOMNodePtr insertBefore(IXMLDOMNode* newChild, const _variant_t& refChild);
  IXMLDOMNodePtr replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild);
  IXMLDOMNodePtr removeChild(IXMLDOMNode* childNode);
  IXMLDOMNodePtr appendChild(IXMLDOMNode* newChild);
  VARIANT_BOOL hasChildNodes();
  IXMLDOMDocumentPtr GetownerDocument();
  IXMLDOMNodePtr cloneNode(VARIANT_BOOL deep);
  _bstr_t GetnodeTypeString();
  _bstr_t Gettext();
  void Puttext(_bstr_t text);
  VARIANT_BOOL Getspecified();
  IXMLDOMNodePtr Getdefinition();
  // The VARIANT form for each data type is the one listed in DomTypedValue.h, so the type of the
  // result depends on the node's data type and callers should look at vt before reading a member.
  _variant_t GetnodeTypedValue();
  void PutnodeTypedValue(const _variant_t& typedValue);
  _variant_t GetdataType();
  void PutdataType(_bstr_t dataTypeName);
  _bstr_t Getxml();
  _bstr_t transformNode(IXMLDOMNode* stylesheet);
  IXMLDOMNodeListPtr selectNodes(_bstr_t queryString);
  IXMLDOMNodePtr selectSingleNode(_bstr_t queryString);
  VARIANT_BOOL Getparsed();
  _bstr_t GetnamespaceURI();
  _bstr_t Getprefix();
  _bstr_t GetbaseName();
  HRESULT transformNodeToObject(IXMLDOMNode* stylesheet, const _variant_t& outputObject);

  // From here on the order of declaration is the order of the vtable, and with it the binary
  // interface: nothing may be inserted, dropped or swapped. These methods also form the front part
  // of the vtable of each interface derived from IXMLDOMNode, so a change here would move the
  // methods of those as well.
  virtual HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* name) = 0;
  // A VARIANT can tell "no value" from an empty text. A BSTR cannot, since a null BSTR and an
  // empty one mean the same.
  virtual HRESULT STDMETHODCALLTYPE get_nodeValue(VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_nodeValue(VARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_nodeType(DOMNodeType* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_parentNode(IXMLDOMNode** parent) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_childNodes(IXMLDOMNodeList** childList) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_firstChild(IXMLDOMNode** firstChild) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_lastChild(IXMLDOMNode** lastChild) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_previousSibling(IXMLDOMNode** previousSibling) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_nextSibling(IXMLDOMNode** nextSibling) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_attributes(IXMLDOMNamedNodeMap** attributeMap) = 0;
  // By COM's rules an interface pointer handed out carries a reference that the caller must
  // release. Callers of the raw method do that themselves; the wrapper passes the duty to the
  // smart pointer it returns.
  virtual HRESULT STDMETHODCALLTYPE raw_insertBefore(IXMLDOMNode* newChild, VARIANT refChild,
                                                     IXMLDOMNode** outNewChild) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild,
                                                     IXMLDOMNode** outOldChild) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_removeChild(IXMLDOMNode* childNode, IXMLDOMNode** oldChild) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_hasChildNodes(VARIANT_BOOL* hasChild) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ownerDocument(IXMLDOMDocument** XMLDOMDocument) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_cloneNode(VARIANT_BOOL deep, IXMLDOMNode** cloneRoot) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_nodeTypeString(BSTR* nodeType) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_text(BSTR* text) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_text(BSTR text) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_specified(VARIANT_BOOL* isSpecified) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_definition(IXMLDOMNode** definitionNode) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_nodeTypedValue(VARIANT* typedValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_nodeTypedValue(VARIANT typedValue) = 0;
  // Reading and writing differ in type: the getter fills a VARIANT, which has room for "no type
  // set", while the setter takes the type name as a BSTR.
  virtual HRESULT STDMETHODCALLTYPE get_dataType(VARIANT* dataTypeName) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_dataType(BSTR dataTypeName) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_xml(BSTR* xmlString) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_transformNode(IXMLDOMNode* stylesheet, BSTR* xmlString) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_selectNodes(BSTR queryString, IXMLDOMNodeList** resultList) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_selectSingleNode(BSTR queryString, IXMLDOMNode** resultNode) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_parsed(VARIANT_BOOL* isParsed) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_namespaceURI(BSTR* namespaceURI) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_prefix(BSTR* prefixString) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_baseName(BSTR* nameString) = 0;
  // The outputObject is an input that names the receiver of the result, so there is no out
  // parameter and the wrapper has only the HRESULT to return. raw_transformNode is the variant
  // that hands the result back as text.
  virtual HRESULT STDMETHODCALLTYPE raw_transformNodeToObject(IXMLDOMNode* stylesheet, VARIANT outputObject) = 0;

 protected:
  ~IXMLDOMNode() = default;
};

// Adds no method: the vtable has the same layout as that of IXMLDOMNode, and only the IID tells a
// fragment from another node. To find out which one a node pointer holds, query for the interface
// or read the node type.
struct IXMLDOMDocumentFragment : public IXMLDOMNode {
 protected:
  ~IXMLDOMDocumentFragment() = default;
};

// A document is itself a node, so the tree and selection methods work on it directly. It is also
// the factory for the other nodes, through the create methods.
struct IXMLDOMDocument : public IXMLDOMNode {
  IXMLDOMDocumentTypePtr Getdoctype();
  IXMLDOMImplementationPtr Getimplementation();
  IXMLDOMElementPtr GetdocumentElement();
  // A putref property hands over an object reference, not a value to copy, hence the bare
  // interface pointer and the PutRef prefix.
  void PutRefdocumentElement(IXMLDOMElement* DOMElement);
  IXMLDOMElementPtr createElement(_bstr_t tagName);
  IXMLDOMDocumentFragmentPtr createDocumentFragment();
  IXMLDOMTextPtr createTextNode(_bstr_t data);
  IXMLDOMCommentPtr createComment(_bstr_t data);
  IXMLDOMCDATASectionPtr createCDATASection(_bstr_t data);
  IXMLDOMProcessingInstructionPtr createProcessingInstruction(_bstr_t target, _bstr_t data);
  IXMLDOMAttributePtr createAttribute(_bstr_t name);
  IXMLDOMEntityReferencePtr createEntityReference(_bstr_t name);
  IXMLDOMNodeListPtr getElementsByTagName(_bstr_t tagName);
  // Unlike createElement and createAttribute, this one has a parameter for the namespace URI, so
  // it is the way to make a node that belongs to a namespace.
  IXMLDOMNodePtr createNode(const _variant_t& Type, _bstr_t name, _bstr_t namespaceURI);
  IXMLDOMNodePtr nodeFromID(_bstr_t idString);
  // Takes a source wrapped in a VARIANT; loadXML takes the markup itself as text. Passing markup
  // here would offer it as a source.
  VARIANT_BOOL load(const _variant_t& xmlSource);
  LONG GetreadyState();
  IXMLDOMParseErrorPtr GetparseError();
  _bstr_t Geturl();
  VARIANT_BOOL Getasync();
  void Putasync(VARIANT_BOOL isAsync);
  HRESULT abort();
  VARIANT_BOOL loadXML(_bstr_t bstrXML);
  HRESULT save(const _variant_t& destination);
  VARIANT_BOOL GetvalidateOnParse();
  void PutvalidateOnParse(VARIANT_BOOL isValidating);
  VARIANT_BOOL GetresolveExternals();
  void PutresolveExternals(VARIANT_BOOL isResolving);
  VARIANT_BOOL GetpreserveWhiteSpace();
  void PutpreserveWhiteSpace(VARIANT_BOOL isPreserving);
  // The three event handlers are write-only: there are put methods and no getters. Code that wants
  // to restore an earlier handler has to remember it.
  void Putonreadystatechange(const _variant_t& value);
  void Putondataavailable(const _variant_t& value);
  void Putontransformnode(const _variant_t& value);

  // The document's own methods follow the 7 of IUnknown and IDispatch and the 36 of IXMLDOMNode,
  // so get_doctype is entry 43, counted from 0.
  virtual HRESULT STDMETHODCALLTYPE get_doctype(IXMLDOMDocumentType** documentType) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_implementation(IXMLDOMImplementation** impl) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_documentElement(IXMLDOMElement** DOMElement) = 0;
  virtual HRESULT STDMETHODCALLTYPE putref_documentElement(IXMLDOMElement* DOMElement) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_createElement(BSTR tagName, IXMLDOMElement** element) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_createDocumentFragment(IXMLDOMDocumentFragment** docFrag) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_createTextNode(BSTR data, IXMLDOMText** text) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_createComment(BSTR data, IXMLDOMComment** comment) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_createProcessingInstruction(BSTR target, BSTR data,
                                                                    IXMLDOMProcessingInstruction** pi) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_createAttribute(BSTR name, IXMLDOMAttribute** attribute) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_createEntityReference(BSTR name, IXMLDOMEntityReference** entityRef) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_getElementsByTagName(BSTR tagName, IXMLDOMNodeList** resultList) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_createNode(VARIANT Type, BSTR name, BSTR namespaceURI,
                                                   IXMLDOMNode** node) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_nodeFromID(BSTR idString, IXMLDOMNode** node) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_readyState(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_parseError(IXMLDOMParseError** errorObj) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_url(BSTR* urlString) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_async(VARIANT_BOOL* isAsync) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_async(VARIANT_BOOL isAsync) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_abort() = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_save(VARIANT destination) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_validateOnParse(VARIANT_BOOL* isValidating) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_validateOnParse(VARIANT_BOOL isValidating) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_resolveExternals(VARIANT_BOOL* isResolving) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_resolveExternals(VARIANT_BOOL isResolving) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_preserveWhiteSpace(VARIANT_BOOL* isPreserving) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_preserveWhiteSpace(VARIANT_BOOL isPreserving) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_onreadystatechange(VARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ondataavailable(VARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ontransformnode(VARIANT value) = 0;

 protected:
  ~IXMLDOMDocument() = default;
};

// Extends the document interface at the end of its vtable, so a pointer to it also serves as an
// IXMLDOMDocument pointer. The other direction is not a plain cast: it needs QueryInterface,
// because an object may offer the older interface alone.
struct IXMLDOMDocument2 : public IXMLDOMDocument {
  IXMLDOMSchemaCollectionPtr Getnamespaces();
  // schemas travels in a VARIANT both ways, which leaves room for "no collection". namespaces has
  // its exact interface type and no put method, so it can only be read.
  _variant_t Getschemas();
  void PutRefschemas(const _variant_t& otherCollection);
  // The verdict is in the returned object, where errorCode 0 means success. An exception reports
  // only a failing HRESULT, so the absence of one does not prove that the document is valid;
  // callers have to read GeterrorCode.
  IXMLDOMParseErrorPtr validate();
  HRESULT setProperty(_bstr_t name, const _variant_t& value);
  _variant_t getProperty(_bstr_t name);

  virtual HRESULT STDMETHODCALLTYPE get_namespaces(IXMLDOMSchemaCollection** namespaceCollection) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_schemas(VARIANT* otherCollection) = 0;
  virtual HRESULT STDMETHODCALLTYPE putref_schemas(VARIANT otherCollection) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_validate(IXMLDOMParseError** errorObj) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_setProperty(BSTR name, VARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_getProperty(BSTR name, VARIANT* value) = 0;

 protected:
  ~IXMLDOMDocument2() = default;
};

// Can be read by index or with a cursor, through nextNode and reset. nextNode takes no position,
// so the cursor is part of the list object: two loops that call it through the same pointer
// disturb each other, and a nested loop should use Getitem instead.
struct IXMLDOMNodeList : public IDispatch {
  IXMLDOMNodePtr Getitem(LONG index);
  LONG Getlength();
  IXMLDOMNodePtr nextNode();
  HRESULT reset();
  _com_ptr_t<IUnknown> Get_newEnum();

  virtual HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** listItem) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_length(LONG* listLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_nextNode(IXMLDOMNode** nextItem) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_reset() = 0;
  // The property is named _newEnum, hence the double underscore after get. The result is typed as
  // IUnknown, so the caller has to query it for the enumerator interface before it can step
  // through the items.
  virtual HRESULT STDMETHODCALLTYPE get__newEnum(IUnknown** ppUnk) = 0;

 protected:
  ~IXMLDOMNodeList() = default;
};

// Offers item, length, nextNode, reset and _newEnum as IXMLDOMNodeList does, but the two are
// unrelated types with different vtables: get_item is the first own method there and the fourth
// here. A pointer to one must not be cast to the other.
struct IXMLDOMNamedNodeMap : public IDispatch {
  IXMLDOMNodePtr getNamedItem(_bstr_t name);
  IXMLDOMNodePtr setNamedItem(IXMLDOMNode* newItem);
  IXMLDOMNodePtr removeNamedItem(_bstr_t name);
  IXMLDOMNodePtr Getitem(LONG index);
  LONG Getlength();
  // Base name and namespace URI are separate arguments, so the lookup does not depend on the
  // prefix the document happens to use. getNamedItem has just the one name to go by.
  IXMLDOMNodePtr getQualifiedItem(_bstr_t baseName, _bstr_t namespaceURI);
  IXMLDOMNodePtr removeQualifiedItem(_bstr_t baseName, _bstr_t namespaceURI);
  IXMLDOMNodePtr nextNode();
  HRESULT reset();
  _com_ptr_t<IUnknown> Get_newEnum();

  virtual HRESULT STDMETHODCALLTYPE raw_getNamedItem(BSTR name, IXMLDOMNode** namedItem) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_setNamedItem(IXMLDOMNode* newItem, IXMLDOMNode** nameItem) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_removeNamedItem(BSTR name, IXMLDOMNode** namedItem) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** listItem) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_length(LONG* listLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_getQualifiedItem(BSTR baseName, BSTR namespaceURI,
                                                         IXMLDOMNode** qualifiedItem) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_removeQualifiedItem(BSTR baseName, BSTR namespaceURI,
                                                            IXMLDOMNode** qualifiedItem) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_nextNode(IXMLDOMNode** nextItem) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE get__newEnum(IUnknown** ppUnk) = 0;

 protected:
  ~IXMLDOMNamedNodeMap() = default;
};

// The shared base of text and comment nodes and, through IXMLDOMText, of CDATA sections.
// Attributes and processing instructions hold text too but derive straight from IXMLDOMNode, so
// these editing methods are not available on them.
struct IXMLDOMCharacterData : public IXMLDOMNode {
  _bstr_t Getdata();
  void Putdata(_bstr_t data);
  LONG Getlength();
  _bstr_t substringData(LONG offset, LONG count);
  HRESULT appendData(_bstr_t data);
  HRESULT insertData(LONG offset, _bstr_t data);
  HRESULT deleteData(LONG offset, LONG count);
  HRESULT replaceData(LONG offset, LONG count, _bstr_t data);

  // Similar to get_nodeValue but with a plain BSTR, because character data has text, possibly
  // empty, and needs no "no value" state.
  virtual HRESULT STDMETHODCALLTYPE get_data(BSTR* data) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_data(BSTR data) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_length(LONG* dataLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_substringData(LONG offset, LONG count, BSTR* data) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_appendData(BSTR data) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_insertData(LONG offset, BSTR data) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_deleteData(LONG offset, LONG count) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_replaceData(LONG offset, LONG count, BSTR data) = 0;

 protected:
  ~IXMLDOMCharacterData() = default;
};

// Getvalue and IXMLDOMNode's GetnodeValue are separate vtable entries, so an implementation has to
// supply both and keep them in step.
struct IXMLDOMAttribute : public IXMLDOMNode {
  _bstr_t Getname();
  _variant_t Getvalue();
  void Putvalue(const _variant_t& attributeValue);

  virtual HRESULT STDMETHODCALLTYPE get_name(BSTR* attributeName) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_value(VARIANT* attributeValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_value(VARIANT attributeValue) = 0;

 protected:
  ~IXMLDOMAttribute() = default;
};

struct IXMLDOMElement : public IXMLDOMNode {
  _bstr_t GettagName();
  // The calls come in two sets: by name with the value in a VARIANT, and by node with an
  // IXMLDOMAttribute. The node set is for callers that need the attribute object, for example to
  // move or keep it.
  _variant_t getAttribute(_bstr_t name);
  HRESULT setAttribute(_bstr_t name, const _variant_t& value);
  HRESULT removeAttribute(_bstr_t name);
  IXMLDOMAttributePtr getAttributeNode(_bstr_t name);
  IXMLDOMAttributePtr setAttributeNode(IXMLDOMAttribute* DOMAttribute);
  IXMLDOMAttributePtr removeAttributeNode(IXMLDOMAttribute* DOMAttribute);
  IXMLDOMNodeListPtr getElementsByTagName(_bstr_t tagName);
  HRESULT normalize();

  virtual HRESULT STDMETHODCALLTYPE get_tagName(BSTR* tagName) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_getAttribute(BSTR name, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_setAttribute(BSTR name, VARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_removeAttribute(BSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_getAttributeNode(BSTR name, IXMLDOMAttribute** attributeNode) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_setAttributeNode(IXMLDOMAttribute* DOMAttribute,
                                                         IXMLDOMAttribute** attributeNode) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_removeAttributeNode(IXMLDOMAttribute* DOMAttribute,
                                                            IXMLDOMAttribute** attributeNode) = 0;
  // Has the same name and signature as the method of IXMLDOMDocument, yet is an entry of its own,
  // since the common base IXMLDOMNode does not declare it.
  virtual HRESULT STDMETHODCALLTYPE raw_getElementsByTagName(BSTR tagName, IXMLDOMNodeList** resultList) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_normalize() = 0;

 protected:
  ~IXMLDOMElement() = default;
};

struct IXMLDOMText : public IXMLDOMCharacterData {
  IXMLDOMTextPtr splitText(LONG offset);

  // In the DOM the original node keeps the text before the offset and the new node gets the rest:
  // splitting "abcdef" at 2 leaves "ab" and hands out a node with "cdef".
  virtual HRESULT STDMETHODCALLTYPE raw_splitText(LONG offset, IXMLDOMText** rightHandTextNode) = 0;

 protected:
  ~IXMLDOMText() = default;
};

struct IXMLDOMComment : public IXMLDOMCharacterData {
 protected:
  ~IXMLDOMComment() = default;
};

// Has its own data property, because it does not derive from IXMLDOMCharacterData; length and the
// editing methods are missing here.
struct IXMLDOMProcessingInstruction : public IXMLDOMNode {
  _bstr_t Gettarget();
  _bstr_t Getdata();
  void Putdata(_bstr_t value);

  virtual HRESULT STDMETHODCALLTYPE get_target(BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_data(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_data(BSTR value) = 0;

 protected:
  ~IXMLDOMProcessingInstruction() = default;
};

// Derives from IXMLDOMText, so code that takes a text pointer accepts a CDATA section as well and
// splitText is available on it. Where the difference matters, ask for the node type.
struct IXMLDOMCDATASection : public IXMLDOMText {
 protected:
  ~IXMLDOMCDATASection() = default;
};

struct IXMLDOMDocumentType : public IXMLDOMNode {
  _bstr_t Getname();
  IXMLDOMNamedNodeMapPtr Getentities();
  IXMLDOMNamedNodeMapPtr Getnotations();

  virtual HRESULT STDMETHODCALLTYPE get_name(BSTR* rootName) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_entities(IXMLDOMNamedNodeMap** entityMap) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_notations(IXMLDOMNamedNodeMap** notationMap) = 0;

 protected:
  ~IXMLDOMDocumentType() = default;
};

// IXMLDOMEntity declares the same two id properties again. There is no common base for them, so
// code that handles both kinds needs a branch for each.
struct IXMLDOMNotation : public IXMLDOMNode {
  _variant_t GetpublicId();
  _variant_t GetsystemId();

  virtual HRESULT STDMETHODCALLTYPE get_publicId(VARIANT* publicID) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_systemId(VARIANT* systemID) = 0;

 protected:
  ~IXMLDOMNotation() = default;
};

struct IXMLDOMEntity : public IXMLDOMNode {
  _variant_t GetpublicId();
  _variant_t GetsystemId();
  _bstr_t GetnotationName();

  virtual HRESULT STDMETHODCALLTYPE get_publicId(VARIANT* publicID) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_systemId(VARIANT* systemID) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_notationName(BSTR* name) = 0;

 protected:
  ~IXMLDOMEntity() = default;
};

struct IXMLDOMEntityReference : public IXMLDOMNode {
 protected:
  ~IXMLDOMEntityReference() = default;
};

// Derives from IDispatch and not from IXMLDOMNode: an error is a record about a document, not part
// of its tree. DomParseError implements the seven getters.
struct IXMLDOMParseError : public IDispatch {
  LONG GeterrorCode();
  _bstr_t Geturl();
  _bstr_t Getreason();
  _bstr_t GetsrcText();
  LONG Getline();
  LONG Getlinepos();
  LONG Getfilepos();

  virtual HRESULT STDMETHODCALLTYPE get_errorCode(LONG* errorCode) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_url(BSTR* urlString) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_reason(BSTR* reasonString) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_srcText(BSTR* sourceString) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_line(LONG* lineNumber) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_linepos(LONG* linePosition) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_filepos(LONG* filePosition) = 0;

 protected:
  ~IXMLDOMParseError() = default;
};

// A set of schemas by namespace URI (XMLSchemaCache30), and the read-only list of the namespace
// URIs a document uses (IXMLDOMDocument2::namespaces).
struct IXMLDOMSchemaCollection : public IDispatch {
  HRESULT add(_bstr_t namespaceURI, const _variant_t& var);
  IXMLDOMNodePtr get(_bstr_t namespaceURI);
  HRESULT remove(_bstr_t namespaceURI);
  // Together with GetnamespaceURI(index) this walks the keys of the collection; get then fetches
  // the schema node for a key.
  LONG Getlength();
  _bstr_t GetnamespaceURI(LONG index);
  HRESULT addCollection(IXMLDOMSchemaCollection* otherCollection);
  _com_ptr_t<IUnknown> Get_newEnum();

  virtual HRESULT STDMETHODCALLTYPE raw_add(BSTR namespaceURI, VARIANT var) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_get(BSTR namespaceURI, IXMLDOMNode** schemaNode) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_remove(BSTR namespaceURI) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_length(LONG* length) = 0;
  // The out parameter receives the URI text, whatever its name says; the wrapper GetnamespaceURI
  // returns it as a _bstr_t.
  virtual HRESULT STDMETHODCALLTYPE get_namespaceURI(LONG index, BSTR* length) = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_addCollection(IXMLDOMSchemaCollection* otherCollection) = 0;
  virtual HRESULT STDMETHODCALLTYPE get__newEnum(IUnknown** ppUnk) = 0;

 protected:
  ~IXMLDOMSchemaCollection() = default;
};

// ---------------------------------------------------------------------------------------------
// Wrapper implementations

namespace msxml_detail {
// Itf has to be the interface that declares the method, because its id goes to _com_issue_errorex,
// which uses it to ask the object whether its error information applies. For an inherited method
// that is the base: GetnodeName on an element passes the id of IXMLDOMNode. An implementation must
// therefore answer for its base interfaces too.
template <class Itf>
inline void Check(HRESULT hr, Itf* self) {
  // FAILED looks at the sign only: S_FALSE is 1 and passes, while E_NOTIMPL, 0x80004001, is
  // negative as an HRESULT and throws.
  if (FAILED(hr)) _com_issue_errorex(hr, self, __uuidof(Itf));
}
// The false means attach, not copy: the _bstr_t becomes the owner and frees the string that the
// raw method allocated. A copy would leave the original without an owner, and attaching the same
// BSTR twice would free it twice.
inline _bstr_t Bstr(BSTR b) { return _bstr_t(b, false); }
// Attaches as Bstr does. The parameter is a non-const reference because ownership moves out of v,
// whose contents must not be cleared by the caller afterwards.
inline _variant_t Var(VARIANT& v) { return _variant_t(v, false); }
// Starting from VT_EMPTY matters: a raw method that succeeds without setting its result then
// yields an empty value, not stray bits that the _variant_t would later try to free.
inline VARIANT Empty() {
  VARIANT v;
  ::VariantInit(&v);
  return v;
}
}  // namespace msxml_detail

// Writes the wrapper of a raw method whose only argument is a BSTR result; methods with further
// arguments are spelled out below in the same shape. Check comes before the wrapping, so a failure
// leaves with r still unowned. The raw method therefore has to follow COM's rule and hand out
// nothing when it fails.
#define MSXML_GET_BSTR(Itf, Name, raw)    \
  inline _bstr_t Itf::Name() {            \
    BSTR r = nullptr;                     \
    msxml_detail::Check<Itf>(raw(&r), this);    \
    return msxml_detail::Bstr(r);               \
  }
// The same for a VARIANT result. It starts from Empty and not from plain declaration, because a
// VARIANT has no constructor that would set vt.
#define MSXML_GET_VAR(Itf, Name, raw)     \
  inline _variant_t Itf::Name() {         \
    VARIANT r = msxml_detail::Empty();          \
    msxml_detail::Check<Itf>(raw(&r), this);    \
    return msxml_detail::Var(r);                \
  }
// For results that own nothing, such as LONG, VARIANT_BOOL and DOMNodeType. The braces set r to
// zero, so a raw method that succeeds without writing gives 0, VARIANT_FALSE or NODE_INVALID.
#define MSXML_GET_VALUE(Itf, Type, Name, raw) \
  inline Type Itf::Name() {                   \
    Type r{};                                 \
    msxml_detail::Check<Itf>(raw(&r), this);        \
    return r;                                 \
  }
// Ptr::Interface yields the raw type, IXMLDOMNode for IXMLDOMNodePtr, so one argument covers both.
// The false suppresses AddRef, as the raw method has already counted the reference; with AddRef
// the count would stay one too high and the object would not be freed. A null r makes an empty
// pointer.
#define MSXML_GET_PTR(Itf, Ptr, Name, raw)                 \
  inline Ptr Itf::Name() {                                 \
    Ptr::Interface* r = nullptr;                           \
    msxml_detail::Check<Itf>(raw(&r), this);                     \
    return Ptr(r, false);                                  \
  }

// IXMLDOMImplementation
inline VARIANT_BOOL IXMLDOMImplementation::hasFeature(_bstr_t feature, _bstr_t version) {
  VARIANT_BOOL r = VARIANT_FALSE;
  // The by-value _bstr_t parameters convert to BSTR for the call and free their text when the
  // wrapper returns, so a raw method must copy any text it wants to keep.
  msxml_detail::Check<IXMLDOMImplementation>(raw_hasFeature(feature, version, &r), this);
  return r;
}

// IXMLDOMNode
MSXML_GET_BSTR(IXMLDOMNode, GetnodeName, get_nodeName)
MSXML_GET_VAR(IXMLDOMNode, GetnodeValue, get_nodeValue)
inline void IXMLDOMNode::PutnodeValue(const _variant_t& value) { msxml_detail::Check<IXMLDOMNode>(put_nodeValue(value), this); }
MSXML_GET_VALUE(IXMLDOMNode, DOMNodeType, GetnodeType, get_nodeType)
MSXML_GET_PTR(IXMLDOMNode, IXMLDOMNodePtr, GetparentNode, get_parentNode)
MSXML_GET_PTR(IXMLDOMNode, IXMLDOMNodeListPtr, GetchildNodes, get_childNodes)
MSXML_GET_PTR(IXMLDOMNode, IXMLDOMNodePtr, GetfirstChild, get_firstChild)
MSXML_GET_PTR(IXMLDOMNode, IXMLDOMNodePtr, GetlastChild, get_lastChild)
MSXML_GET_PTR(IXMLDOMNode, IXMLDOMNodePtr, GetpreviousSibling, get_previousSibling)
MSXML_GET_PTR(IXMLDOMNode, IXMLDOMNodePtr, GetnextSibling, get_nextSibling)
MSXML_GET_PTR(IXMLDOMNode, IXMLDOMNamedNodeMapPtr, Getattributes, get_attributes)
inline IXMLDOMNodePtr IXMLDOMNode::insertBefore(IXMLDOMNode* newChild, const _variant_t& refChild) {
  IXMLDOMNode* r = nullptr;
  // refChild reaches the raw method as a plain VARIANT, a bitwise copy that shares its contents
  // with the caller's variant. Ownership stays with the caller, so the raw method must not clear
  // it.
  msxml_detail::Check<IXMLDOMNode>(raw_insertBefore(newChild, refChild, &r), this);
  return IXMLDOMNodePtr(r, false);
}
// The result is the node that was taken out, not the one put in. The caller holds a reference to
// newChild already.
inline IXMLDOMNodePtr IXMLDOMNode::replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild) {
  IXMLDOMNode* r = nullptr;
  msxml_detail::Check<IXMLDOMNode>(raw_replaceChild(newChild, oldChild, &r), this);
  return IXMLDOMNodePtr(r, false);
}
// The returned pointer holds a reference to the removed node, so it can be inserted elsewhere. If
// the result is ignored, the temporary smart pointer gives that reference up at the end of the
// statement.
inline IXMLDOMNodePtr IXMLDOMNode::removeChild(IXMLDOMNode* childNode) {
  IXMLDOMNode* r = nullptr;
  msxml_detail::Check<IXMLDOMNode>(raw_removeChild(childNode, &r), this);
  return IXMLDOMNodePtr(r, false);
}
inline IXMLDOMNodePtr IXMLDOMNode::appendChild(IXMLDOMNode* newChild) {
  IXMLDOMNode* r = nullptr;
  msxml_detail::Check<IXMLDOMNode>(raw_appendChild(newChild, &r), this);
  return IXMLDOMNodePtr(r, false);
}
// Fits the macro despite its raw_ prefix, since the only argument is the result. VARIANT_TRUE is
// -1, so use the answer as a condition or compare it with VARIANT_FALSE, not with 1 or true.
MSXML_GET_VALUE(IXMLDOMNode, VARIANT_BOOL, hasChildNodes, raw_hasChildNodes)
MSXML_GET_PTR(IXMLDOMNode, IXMLDOMDocumentPtr, GetownerDocument, get_ownerDocument)
inline IXMLDOMNodePtr IXMLDOMNode::cloneNode(VARIANT_BOOL deep) {
  IXMLDOMNode* r = nullptr;
  // deep is passed on unchanged, so callers should give VARIANT_TRUE or VARIANT_FALSE; a C++ true
  // would convert to 1, which is neither.
  msxml_detail::Check<IXMLDOMNode>(raw_cloneNode(deep, &r), this);
  return IXMLDOMNodePtr(r, false);
}
MSXML_GET_BSTR(IXMLDOMNode, GetnodeTypeString, get_nodeTypeString)
MSXML_GET_BSTR(IXMLDOMNode, Gettext, get_text)
inline void IXMLDOMNode::Puttext(_bstr_t text) { msxml_detail::Check<IXMLDOMNode>(put_text(text), this); }
MSXML_GET_VALUE(IXMLDOMNode, VARIANT_BOOL, Getspecified, get_specified)
MSXML_GET_PTR(IXMLDOMNode, IXMLDOMNodePtr, Getdefinition, get_definition)
MSXML_GET_VAR(IXMLDOMNode, GetnodeTypedValue, get_nodeTypedValue)
inline void IXMLDOMNode::PutnodeTypedValue(const _variant_t& typedValue) {
  // A void wrapper keeps nothing of a success code: if it matters whether the setter answered S_OK
  // or S_FALSE, call the raw method.
  msxml_detail::Check<IXMLDOMNode>(put_nodeTypedValue(typedValue), this);
}
MSXML_GET_VAR(IXMLDOMNode, GetdataType, get_dataType)
inline void IXMLDOMNode::PutdataType(_bstr_t dataTypeName) {
  msxml_detail::Check<IXMLDOMNode>(put_dataType(dataTypeName), this);
}
MSXML_GET_BSTR(IXMLDOMNode, Getxml, get_xml)
inline _bstr_t IXMLDOMNode::transformNode(IXMLDOMNode* stylesheet) {
  BSTR r = nullptr;
  msxml_detail::Check<IXMLDOMNode>(raw_transformNode(stylesheet, &r), this);
  return msxml_detail::Bstr(r);
}
inline IXMLDOMNodeListPtr IXMLDOMNode::selectNodes(_bstr_t queryString) {
  IXMLDOMNodeList* r = nullptr;
  msxml_detail::Check<IXMLDOMNode>(raw_selectNodes(queryString, &r), this);
  return IXMLDOMNodeListPtr(r, false);
}
inline IXMLDOMNodePtr IXMLDOMNode::selectSingleNode(_bstr_t queryString) {
  IXMLDOMNode* r = nullptr;
  // With no match r stays null and Check lets the success code pass, so the caller must test the
  // returned pointer before using it. An error in the query, answered with a failing HRESULT,
  // arrives as an exception instead.
  msxml_detail::Check<IXMLDOMNode>(raw_selectSingleNode(queryString, &r), this);
  return IXMLDOMNodePtr(r, false);
}
MSXML_GET_VALUE(IXMLDOMNode, VARIANT_BOOL, Getparsed, get_parsed)
MSXML_GET_BSTR(IXMLDOMNode, GetnamespaceURI, get_namespaceURI)
MSXML_GET_BSTR(IXMLDOMNode, Getprefix, get_prefix)
MSXML_GET_BSTR(IXMLDOMNode, GetbaseName, get_baseName)
inline HRESULT IXMLDOMNode::transformNodeToObject(IXMLDOMNode* stylesheet, const _variant_t& outputObject) {
  // hr is kept in a variable because it is needed twice: for Check, and as the result, so that a
  // success code other than S_OK still reaches the caller. The other wrappers that return an
  // HRESULT are built the same way.
  HRESULT hr = raw_transformNodeToObject(stylesheet, outputObject);
  msxml_detail::Check<IXMLDOMNode>(hr, this);
  return hr;
}

// IXMLDOMDocument
MSXML_GET_PTR(IXMLDOMDocument, IXMLDOMDocumentTypePtr, Getdoctype, get_doctype)
MSXML_GET_PTR(IXMLDOMDocument, IXMLDOMImplementationPtr, Getimplementation, get_implementation)
MSXML_GET_PTR(IXMLDOMDocument, IXMLDOMElementPtr, GetdocumentElement, get_documentElement)
inline void IXMLDOMDocument::PutRefdocumentElement(IXMLDOMElement* DOMElement) {
  // The pointer is lent for the call only. If the document keeps the element,
  // putref_documentElement has to take its own reference.
  msxml_detail::Check<IXMLDOMDocument>(putref_documentElement(DOMElement), this);
}
inline IXMLDOMElementPtr IXMLDOMDocument::createElement(_bstr_t tagName) {
  IXMLDOMElement* r = nullptr;
  // By the DOM's rules a created node belongs to this document but has no parent yet; it joins the
  // tree only when it is passed to appendChild, insertBefore or replaceChild. The same holds for
  // the text, comment, CDATA and other nodes made below.
  msxml_detail::Check<IXMLDOMDocument>(raw_createElement(tagName, &r), this);
  return IXMLDOMElementPtr(r, false);
}
MSXML_GET_PTR(IXMLDOMDocument, IXMLDOMDocumentFragmentPtr, createDocumentFragment, raw_createDocumentFragment)
inline IXMLDOMTextPtr IXMLDOMDocument::createTextNode(_bstr_t data) {
  IXMLDOMText* r = nullptr;
  msxml_detail::Check<IXMLDOMDocument>(raw_createTextNode(data, &r), this);
  return IXMLDOMTextPtr(r, false);
}
inline IXMLDOMCommentPtr IXMLDOMDocument::createComment(_bstr_t data) {
  IXMLDOMComment* r = nullptr;
  msxml_detail::Check<IXMLDOMDocument>(raw_createComment(data, &r), this);
  return IXMLDOMCommentPtr(r, false);
}
inline IXMLDOMCDATASectionPtr IXMLDOMDocument::createCDATASection(_bstr_t data) {
  IXMLDOMCDATASection* r = nullptr;
  msxml_detail::Check<IXMLDOMDocument>(raw_createCDATASection(data, &r), this);
  return IXMLDOMCDATASectionPtr(r, false);
}
inline IXMLDOMProcessingInstructionPtr IXMLDOMDocument::createProcessingInstruction(_bstr_t target, _bstr_t data) {
  IXMLDOMProcessingInstruction* r = nullptr;
  msxml_detail::Check<IXMLDOMDocument>(raw_createProcessingInstruction(target, data, &r), this);
  return IXMLDOMProcessingInstructionPtr(r, false);
}
inline IXMLDOMAttributePtr IXMLDOMDocument::createAttribute(_bstr_t name) {
  IXMLDOMAttribute* r = nullptr;
  // A new attribute is attached with setAttributeNode of an element or setNamedItem of its
  // attribute map, not with appendChild.
  msxml_detail::Check<IXMLDOMDocument>(raw_createAttribute(name, &r), this);
  return IXMLDOMAttributePtr(r, false);
}
inline IXMLDOMEntityReferencePtr IXMLDOMDocument::createEntityReference(_bstr_t name) {
  IXMLDOMEntityReference* r = nullptr;
  msxml_detail::Check<IXMLDOMDocument>(raw_createEntityReference(name, &r), this);
  return IXMLDOMEntityReferencePtr(r, false);
}
inline IXMLDOMNodeListPtr IXMLDOMDocument::getElementsByTagName(_bstr_t tagName) {
  IXMLDOMNodeList* r = nullptr;
  // Check names IXMLDOMDocument, as this is the document's own method; the element's version names
  // IXMLDOMElement.
  msxml_detail::Check<IXMLDOMDocument>(raw_getElementsByTagName(tagName, &r), this);
  return IXMLDOMNodeListPtr(r, false);
}
inline IXMLDOMNodePtr IXMLDOMDocument::createNode(const _variant_t& Type, _bstr_t name, _bstr_t namespaceURI) {
  IXMLDOMNode* r = nullptr;
  msxml_detail::Check<IXMLDOMDocument>(raw_createNode(Type, name, namespaceURI, &r), this);
  return IXMLDOMNodePtr(r, false);
}
inline IXMLDOMNodePtr IXMLDOMDocument::nodeFromID(_bstr_t idString) {
  IXMLDOMNode* r = nullptr;
  // As with selectSingleNode, an unknown id that is answered with a success code gives an empty
  // pointer, not an exception.
  msxml_detail::Check<IXMLDOMDocument>(raw_nodeFromID(idString, &r), this);
  return IXMLDOMNodePtr(r, false);
}
inline VARIANT_BOOL IXMLDOMDocument::load(const _variant_t& xmlSource) {
  VARIANT_BOOL r = VARIANT_FALSE;
  // There are two ways to fail: a failing HRESULT throws, while a load that ends with a success
  // code and VARIANT_FALSE simply returns. Callers have to test the result as well, and can then
  // ask GetparseError for the reason.
  msxml_detail::Check<IXMLDOMDocument>(raw_load(xmlSource, &r), this);
  return r;
}
MSXML_GET_VALUE(IXMLDOMDocument, LONG, GetreadyState, get_readyState)
MSXML_GET_PTR(IXMLDOMDocument, IXMLDOMParseErrorPtr, GetparseError, get_parseError)
MSXML_GET_BSTR(IXMLDOMDocument, Geturl, get_url)
MSXML_GET_VALUE(IXMLDOMDocument, VARIANT_BOOL, Getasync, get_async)
inline void IXMLDOMDocument::Putasync(VARIANT_BOOL isAsync) { msxml_detail::Check<IXMLDOMDocument>(put_async(isAsync), this); }
inline HRESULT IXMLDOMDocument::abort() {
  HRESULT hr = raw_abort();
  msxml_detail::Check<IXMLDOMDocument>(hr, this);
  return hr;
}
inline VARIANT_BOOL IXMLDOMDocument::loadXML(_bstr_t bstrXML) {
  VARIANT_BOOL r = VARIANT_FALSE;
  // Reports like load: test the returned VARIANT_BOOL too, because text that does not parse need
  // not raise an exception.
  msxml_detail::Check<IXMLDOMDocument>(raw_loadXML(bstrXML, &r), this);
  return r;
}
inline HRESULT IXMLDOMDocument::save(const _variant_t& destination) {
  HRESULT hr = raw_save(destination);
  msxml_detail::Check<IXMLDOMDocument>(hr, this);
  return hr;
}
MSXML_GET_VALUE(IXMLDOMDocument, VARIANT_BOOL, GetvalidateOnParse, get_validateOnParse)
inline void IXMLDOMDocument::PutvalidateOnParse(VARIANT_BOOL v) {
  msxml_detail::Check<IXMLDOMDocument>(put_validateOnParse(v), this);
}
MSXML_GET_VALUE(IXMLDOMDocument, VARIANT_BOOL, GetresolveExternals, get_resolveExternals)
inline void IXMLDOMDocument::PutresolveExternals(VARIANT_BOOL v) {
  msxml_detail::Check<IXMLDOMDocument>(put_resolveExternals(v), this);
}
MSXML_GET_VALUE(IXMLDOMDocument, VARIANT_BOOL, GetpreserveWhiteSpace, get_preserveWhiteSpace)
inline void IXMLDOMDocument::PutpreserveWhiteSpace(VARIANT_BOOL v) {
  msxml_detail::Check<IXMLDOMDocument>(put_preserveWhiteSpace(v), this);
}
inline void IXMLDOMDocument::Putonreadystatechange(const _variant_t& v) {
  // The handler travels inside the VARIANT and is still owned by v. An implementation that calls
  // it later must hold its own reference, or the handler may be gone by then.
  msxml_detail::Check<IXMLDOMDocument>(put_onreadystatechange(v), this);
}
inline void IXMLDOMDocument::Putondataavailable(const _variant_t& v) {
  msxml_detail::Check<IXMLDOMDocument>(put_ondataavailable(v), this);
}
inline void IXMLDOMDocument::Putontransformnode(const _variant_t& v) {
  msxml_detail::Check<IXMLDOMDocument>(put_ontransformnode(v), this);
}

// IXMLDOMDocument2
MSXML_GET_PTR(IXMLDOMDocument2, IXMLDOMSchemaCollectionPtr, Getnamespaces, get_namespaces)
MSXML_GET_VAR(IXMLDOMDocument2, Getschemas, get_schemas)
inline void IXMLDOMDocument2::PutRefschemas(const _variant_t& otherCollection) {
  msxml_detail::Check<IXMLDOMDocument2>(putref_schemas(otherCollection), this);
}
// Uses the pointer macro because raw_validate has only the result argument, although it does work
// and is not a property.
MSXML_GET_PTR(IXMLDOMDocument2, IXMLDOMParseErrorPtr, validate, raw_validate)
inline HRESULT IXMLDOMDocument2::setProperty(_bstr_t name, const _variant_t& value) {
  HRESULT hr = raw_setProperty(name, value);
  msxml_detail::Check<IXMLDOMDocument2>(hr, this);
  return hr;
}
inline _variant_t IXMLDOMDocument2::getProperty(_bstr_t name) {
  // This is MSXML_GET_VAR written out, because the property name is an extra argument that the
  // macro has no place for.
  VARIANT r = msxml_detail::Empty();
  msxml_detail::Check<IXMLDOMDocument2>(raw_getProperty(name, &r), this);
  return msxml_detail::Var(r);
}

// IXMLDOMNodeList
inline IXMLDOMNodePtr IXMLDOMNodeList::Getitem(LONG index) {
  IXMLDOMNode* r = nullptr;
  // The range check is left to the raw method: an index it answers with success and no node gives
  // an empty pointer. Counting from 0 up to, not including, Getlength() stays within the list.
  msxml_detail::Check<IXMLDOMNodeList>(get_item(index, &r), this);
  return IXMLDOMNodePtr(r, false);
}
MSXML_GET_VALUE(IXMLDOMNodeList, LONG, Getlength, get_length)
MSXML_GET_PTR(IXMLDOMNodeList, IXMLDOMNodePtr, nextNode, raw_nextNode)
inline HRESULT IXMLDOMNodeList::reset() {
  HRESULT hr = raw_reset();
  msxml_detail::Check<IXMLDOMNodeList>(hr, this);
  return hr;
}
// _com_ptr_t<IUnknown> can be a macro argument because it contains no comma; a template type with
// two arguments would be split by the preprocessor and needs an alias first.
MSXML_GET_PTR(IXMLDOMNodeList, _com_ptr_t<IUnknown>, Get_newEnum, get__newEnum)

// IXMLDOMNamedNodeMap
inline IXMLDOMNodePtr IXMLDOMNamedNodeMap::getNamedItem(_bstr_t name) {
  IXMLDOMNode* r = nullptr;
  msxml_detail::Check<IXMLDOMNamedNodeMap>(raw_getNamedItem(name, &r), this);
  return IXMLDOMNodePtr(r, false);
}
inline IXMLDOMNodePtr IXMLDOMNamedNodeMap::setNamedItem(IXMLDOMNode* newItem) {
  IXMLDOMNode* r = nullptr;
  msxml_detail::Check<IXMLDOMNamedNodeMap>(raw_setNamedItem(newItem, &r), this);
  return IXMLDOMNodePtr(r, false);
}
inline IXMLDOMNodePtr IXMLDOMNamedNodeMap::removeNamedItem(_bstr_t name) {
  IXMLDOMNode* r = nullptr;
  // The node leaves the map but lives on as long as the returned pointer is held, so it can be put
  // back or added to another map.
  msxml_detail::Check<IXMLDOMNamedNodeMap>(raw_removeNamedItem(name, &r), this);
  return IXMLDOMNodePtr(r, false);
}
inline IXMLDOMNodePtr IXMLDOMNamedNodeMap::Getitem(LONG index) {
  IXMLDOMNode* r = nullptr;
  msxml_detail::Check<IXMLDOMNamedNodeMap>(get_item(index, &r), this);
  return IXMLDOMNodePtr(r, false);
}
MSXML_GET_VALUE(IXMLDOMNamedNodeMap, LONG, Getlength, get_length)
inline IXMLDOMNodePtr IXMLDOMNamedNodeMap::getQualifiedItem(_bstr_t baseName, _bstr_t namespaceURI) {
  IXMLDOMNode* r = nullptr;
  msxml_detail::Check<IXMLDOMNamedNodeMap>(raw_getQualifiedItem(baseName, namespaceURI, &r), this);
  return IXMLDOMNodePtr(r, false);
}
inline IXMLDOMNodePtr IXMLDOMNamedNodeMap::removeQualifiedItem(_bstr_t baseName, _bstr_t namespaceURI) {
  IXMLDOMNode* r = nullptr;
  msxml_detail::Check<IXMLDOMNamedNodeMap>(raw_removeQualifiedItem(baseName, namespaceURI, &r), this);
  return IXMLDOMNodePtr(r, false);
}
MSXML_GET_PTR(IXMLDOMNamedNodeMap, IXMLDOMNodePtr, nextNode, raw_nextNode)
inline HRESULT IXMLDOMNamedNodeMap::reset() {
  // Moves the cursor that nextNode advances. Since the cursor belongs to the object, call this
  // before a new pass over a map that other code may have walked.
  HRESULT hr = raw_reset();
  msxml_detail::Check<IXMLDOMNamedNodeMap>(hr, this);
  return hr;
}
MSXML_GET_PTR(IXMLDOMNamedNodeMap, _com_ptr_t<IUnknown>, Get_newEnum, get__newEnum)

// IXMLDOMCharacterData
MSXML_GET_BSTR(IXMLDOMCharacterData, Getdata, get_data)
inline void IXMLDOMCharacterData::Putdata(_bstr_t data) { msxml_detail::Check<IXMLDOMCharacterData>(put_data(data), this); }
MSXML_GET_VALUE(IXMLDOMCharacterData, LONG, Getlength, get_length)
inline _bstr_t IXMLDOMCharacterData::substringData(LONG offset, LONG count) {
  BSTR r = nullptr;
  // Offset and count go through unchecked; whether a range past the end is cut short or refused is
  // decided by the raw method, and a refusal arrives as an exception.
  msxml_detail::Check<IXMLDOMCharacterData>(raw_substringData(offset, count, &r), this);
  return msxml_detail::Bstr(r);
}
inline HRESULT IXMLDOMCharacterData::appendData(_bstr_t data) {
  HRESULT hr = raw_appendData(data);
  msxml_detail::Check<IXMLDOMCharacterData>(hr, this);
  return hr;
}
inline HRESULT IXMLDOMCharacterData::insertData(LONG offset, _bstr_t data) {
  HRESULT hr = raw_insertData(offset, data);
  msxml_detail::Check<IXMLDOMCharacterData>(hr, this);
  return hr;
}
inline HRESULT IXMLDOMCharacterData::deleteData(LONG offset, LONG count) {
  HRESULT hr = raw_deleteData(offset, count);
  msxml_detail::Check<IXMLDOMCharacterData>(hr, this);
  return hr;
}
inline HRESULT IXMLDOMCharacterData::replaceData(LONG offset, LONG count, _bstr_t data) {
  // Replaces in one call what would take deleteData and insertData at the same offset, so there is
  // no moment in which another reader sees the text half changed by two calls.
  HRESULT hr = raw_replaceData(offset, count, data);
  msxml_detail::Check<IXMLDOMCharacterData>(hr, this);
  return hr;
}

// IXMLDOMAttribute
MSXML_GET_BSTR(IXMLDOMAttribute, Getname, get_name)
MSXML_GET_VAR(IXMLDOMAttribute, Getvalue, get_value)
inline void IXMLDOMAttribute::Putvalue(const _variant_t& v) { msxml_detail::Check<IXMLDOMAttribute>(put_value(v), this); }

// IXMLDOMElement
MSXML_GET_BSTR(IXMLDOMElement, GettagName, get_tagName)
inline _variant_t IXMLDOMElement::getAttribute(_bstr_t name) {
  VARIANT r = msxml_detail::Empty();
  // The result is a VARIANT so that a missing attribute can be told from one with an empty value.
  // Look at vt before turning it into text.
  msxml_detail::Check<IXMLDOMElement>(raw_getAttribute(name, &r), this);
  return msxml_detail::Var(r);
}
inline HRESULT IXMLDOMElement::setAttribute(_bstr_t name, const _variant_t& value) {
  HRESULT hr = raw_setAttribute(name, value);
  msxml_detail::Check<IXMLDOMElement>(hr, this);
  return hr;
}
inline HRESULT IXMLDOMElement::removeAttribute(_bstr_t name) {
  // The HRESULT is worth reading: an answer such as S_FALSE is no exception, so it is the only
  // sign that the call succeeded without doing the ordinary thing.
  HRESULT hr = raw_removeAttribute(name);
  msxml_detail::Check<IXMLDOMElement>(hr, this);
  return hr;
}
inline IXMLDOMAttributePtr IXMLDOMElement::getAttributeNode(_bstr_t name) {
  IXMLDOMAttribute* r = nullptr;
  msxml_detail::Check<IXMLDOMElement>(raw_getAttributeNode(name, &r), this);
  return IXMLDOMAttributePtr(r, false);
}
inline IXMLDOMAttributePtr IXMLDOMElement::setAttributeNode(IXMLDOMAttribute* a) {
  IXMLDOMAttribute* r = nullptr;
  // In the DOM the result is the attribute of the same name that was replaced, or nothing if there
  // was none. An empty pointer is therefore no sign of failure.
  msxml_detail::Check<IXMLDOMElement>(raw_setAttributeNode(a, &r), this);
  return IXMLDOMAttributePtr(r, false);
}
inline IXMLDOMAttributePtr IXMLDOMElement::removeAttributeNode(IXMLDOMAttribute* a) {
  IXMLDOMAttribute* r = nullptr;
  msxml_detail::Check<IXMLDOMElement>(raw_removeAttributeNode(a, &r), this);
  return IXMLDOMAttributePtr(r, false);
}
inline IXMLDOMNodeListPtr IXMLDOMElement::getElementsByTagName(_bstr_t tagName) {
  IXMLDOMNodeList* r = nullptr;
  msxml_detail::Check<IXMLDOMElement>(raw_getElementsByTagName(tagName, &r), this);
  return IXMLDOMNodeListPtr(r, false);
}
inline HRESULT IXMLDOMElement::normalize() {
  HRESULT hr = raw_normalize();
  msxml_detail::Check<IXMLDOMElement>(hr, this);
  return hr;
}

// IXMLDOMText
inline IXMLDOMTextPtr IXMLDOMText::splitText(LONG offset) {
  IXMLDOMText* r = nullptr;
  // The returned pointer is the right-hand part. On a CDATA section this is the inherited method,
  // so a failure is raised with the id of IXMLDOMText.
  msxml_detail::Check<IXMLDOMText>(raw_splitText(offset, &r), this);
  return IXMLDOMTextPtr(r, false);
}

// IXMLDOMProcessingInstruction
MSXML_GET_BSTR(IXMLDOMProcessingInstruction, Gettarget, get_target)
MSXML_GET_BSTR(IXMLDOMProcessingInstruction, Getdata, get_data)
inline void IXMLDOMProcessingInstruction::Putdata(_bstr_t v) {
  msxml_detail::Check<IXMLDOMProcessingInstruction>(put_data(v), this);
}

// IXMLDOMDocumentType
MSXML_GET_BSTR(IXMLDOMDocumentType, Getname, get_name)
MSXML_GET_PTR(IXMLDOMDocumentType, IXMLDOMNamedNodeMapPtr, Getentities, get_entities)
MSXML_GET_PTR(IXMLDOMDocumentType, IXMLDOMNamedNodeMapPtr, Getnotations, get_notations)

// IXMLDOMNotation, IXMLDOMEntity
MSXML_GET_VAR(IXMLDOMNotation, GetpublicId, get_publicId)
MSXML_GET_VAR(IXMLDOMNotation, GetsystemId, get_systemId)
MSXML_GET_VAR(IXMLDOMEntity, GetpublicId, get_publicId)
MSXML_GET_VAR(IXMLDOMEntity, GetsystemId, get_systemId)
MSXML_GET_BSTR(IXMLDOMEntity, GetnotationName, get_notationName)

// IXMLDOMParseError
MSXML_GET_VALUE(IXMLDOMParseError, LONG, GeterrorCode, get_errorCode)
MSXML_GET_BSTR(IXMLDOMParseError, Geturl, get_url)
MSXML_GET_BSTR(IXMLDOMParseError, Getreason, get_reason)
MSXML_GET_BSTR(IXMLDOMParseError, GetsrcText, get_srcText)
MSXML_GET_VALUE(IXMLDOMParseError, LONG, Getline, get_line)
MSXML_GET_VALUE(IXMLDOMParseError, LONG, Getlinepos, get_linepos)
MSXML_GET_VALUE(IXMLDOMParseError, LONG, Getfilepos, get_filepos)

// IXMLDOMSchemaCollection
inline HRESULT IXMLDOMSchemaCollection::add(_bstr_t namespaceURI, const _variant_t& var) {
  // var is handed over as a shared VARIANT, still owned by the caller; a collection that keeps an
  // object from it has to add its own reference.
  HRESULT hr = raw_add(namespaceURI, var);
  msxml_detail::Check<IXMLDOMSchemaCollection>(hr, this);
  return hr;
}
inline IXMLDOMNodePtr IXMLDOMSchemaCollection::get(_bstr_t namespaceURI) {
  IXMLDOMNode* r = nullptr;
  // A URI without a schema is an empty pointer if the raw method answers with a success code, so
  // test the result before using it.
  msxml_detail::Check<IXMLDOMSchemaCollection>(raw_get(namespaceURI, &r), this);
  return IXMLDOMNodePtr(r, false);
}
inline HRESULT IXMLDOMSchemaCollection::remove(_bstr_t namespaceURI) {
  HRESULT hr = raw_remove(namespaceURI);
  msxml_detail::Check<IXMLDOMSchemaCollection>(hr, this);
  return hr;
}
MSXML_GET_VALUE(IXMLDOMSchemaCollection, LONG, Getlength, get_length)
inline _bstr_t IXMLDOMSchemaCollection::GetnamespaceURI(LONG index) {
  BSTR r = nullptr;
  // Written out because of the index argument. The BSTR belongs to the returned _bstr_t, so the
  // text stays valid even if the collection changes afterwards.
  msxml_detail::Check<IXMLDOMSchemaCollection>(get_namespaceURI(index, &r), this);
  return msxml_detail::Bstr(r);
}
inline HRESULT IXMLDOMSchemaCollection::addCollection(IXMLDOMSchemaCollection* other) {
  // other is passed uncounted and only needs to live through the call as far as the wrapper is
  // concerned.
  HRESULT hr = raw_addCollection(other);
  msxml_detail::Check<IXMLDOMSchemaCollection>(hr, this);
  return hr;
}
MSXML_GET_PTR(IXMLDOMSchemaCollection, _com_ptr_t<IUnknown>, Get_newEnum, get__newEnum)

#undef MSXML_GET_BSTR
#undef MSXML_GET_VAR
#undef MSXML_GET_VALUE
#undef MSXML_GET_PTR

}  // namespace MSXML2

using namespace MSXML2;
