// The document's properties: async and the parse switches, the schemas collection, and the
// second-level properties of setProperty / getProperty.
#include "platform/xml/DomDocument.h"
#include "platform/xml/Selection.h"

namespace platform::xml {

namespace {

// The boolean properties: read as they are kept, any value but VARIANT_FALSE kept as VARIANT_TRUE.
HRESULT GetFlag(VARIANT_BOOL flag, VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = flag;
  return S_OK;
}

HRESULT SetFlag(VARIANT_BOOL& flag, VARIANT_BOOL value) {
  // VARIANT_TRUE is -1, so a caller that puts 1 reads -1 back.
  flag = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace

STDMETHODIMP DomDocument::get_async(VARIANT_BOOL* value) { return GetFlag(async_, value); }
STDMETHODIMP DomDocument::put_async(VARIANT_BOOL value) { return SetFlag(async_, value); }

STDMETHODIMP DomDocument::get_validateOnParse(VARIANT_BOOL* value) { return GetFlag(validateOnParse_, value); }
STDMETHODIMP DomDocument::put_validateOnParse(VARIANT_BOOL value) { return SetFlag(validateOnParse_, value); }
STDMETHODIMP DomDocument::get_resolveExternals(VARIANT_BOOL* value) { return GetFlag(resolveExternals_, value); }
STDMETHODIMP DomDocument::put_resolveExternals(VARIANT_BOOL value) { return SetFlag(resolveExternals_, value); }
STDMETHODIMP DomDocument::get_preserveWhiteSpace(VARIANT_BOOL* value) { return GetFlag(preserveWhiteSpace_, value); }
STDMETHODIMP DomDocument::put_preserveWhiteSpace(VARIANT_BOOL value) { return SetFlag(preserveWhiteSpace_, value); }
// The three event handlers are accepted and dropped: the caller gets S_OK, but nothing is stored
// that could be called later.
STDMETHODIMP DomDocument::put_onreadystatechange(VARIANT) { return S_OK; }
STDMETHODIMP DomDocument::put_ondataavailable(VARIANT) { return S_OK; }
STDMETHODIMP DomDocument::put_ontransformnode(VARIANT) { return S_OK; }

STDMETHODIMP DomDocument::get_schemas(VARIANT* schemas) {
  if (!schemas) return E_POINTER;
  // VariantInit overwrites without freeing, so the caller must not pass a variant that still owns
  // something.
  VariantInit(schemas);
  // An empty schemas_ means that no collection is set. The answer is then VT_NULL with S_FALSE,
  // which FAILED does not count as an error.
  if (schemas_.vt == VT_EMPTY) {
    schemas->vt = VT_NULL;
    return S_FALSE;
  }
  // The copy holds its own reference to the collection, which the caller gives back with
  // VariantClear.
  return VariantCopy(schemas, &schemas_);
}

STDMETHODIMP DomDocument::putref_schemas(VARIANT schemas) {
  const VARIANT* v = &schemas;
  if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
  // Empty, null and an object variant without an object all take the collection away. VariantClear
  // leaves VT_EMPTY behind, the state get_schemas reads as none.
  if (v->vt == VT_EMPTY || v->vt == VT_NULL || ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && !v->punkVal)) {
    VariantClear(&schemas_);
    return S_OK;
  }
  if (v->vt != VT_UNKNOWN && v->vt != VT_DISPATCH)
    return DomError(E_INVALIDARG, L"The schemas must be a schema collection.");
  VariantClear(&schemas_);
  // Takes a reference of the document's own, so the collection outlives the caller's variant.
  return VariantCopy(&schemas_, v);
}

// Property names are compared exactly, case included. Each value is converted and checked before
// it is stored, so a refused value leaves the property as it was.
STDMETHODIMP DomDocument::raw_setProperty(BSTR name, VARIANT value) {
  std::wstring n = platform::BstrToWString(name);
  auto asBool = [&](VARIANT_BOOL& target) -> HRESULT {
    VARIANT v;
    VariantInit(&v);
    // The conversion lets a number stand for a boolean: 1 is stored as VARIANT_TRUE, 0 as
    // VARIANT_FALSE. A value that cannot be converted returns the conversion's own error code.
    HRESULT hr = VariantChangeType(&v, &value, 0, VT_BOOL);
    if (FAILED(hr)) return DomError(hr, L"The value of property '" + n + L"' must be a boolean.");
    target = v.boolVal ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  };
  if (n == L"SelectionLanguage") {
    // Selections are evaluated in the default language only, so only its name is taken; "XPath"
    // is refused rather than kept while its expressions would mean something else. E_FAIL is
    // what setProperty answers for a value it does not take.
    std::wstring text;
    if (FAILED(VariantText(value, text)) || text != kSelectionLanguage)
      return DomError(E_FAIL, L"The value of property 'SelectionLanguage' must be 'XSLPattern': XPath is not supported.");
    return S_OK;
  }
  if (n == L"SelectionNamespaces") {
    std::wstring text;
    if (FAILED(VariantText(value, text)))
      return DomError(E_FAIL, L"The value of property 'SelectionNamespaces' must be a text.");
    std::wstring reason;
    // Checked when set, so that a bad text is reported here with its reason and the former
    // namespaces stay in force.
    if (FAILED(CheckSelectionNamespaces(text, &reason))) return DomError(E_FAIL, reason);
    selectionNamespaces_ = text;
    return S_OK;
  }
  if (n == L"ServerHTTPRequest") return asBool(serverHttpRequest_);
  if (n == L"ProhibitDTD") return asBool(prohibitDtd_);
  if (n == L"AllowDocumentFunction") return asBool(allowDocumentFunction_);
  if (n == L"AllowXsltScript") return asBool(allowXsltScript_);
  if (n == L"MaxElementDepth") {
    VARIANT v;
    VariantInit(&v);
    // A text that reads as a number is converted too, so "256" is stored as 256. Zero is accepted,
    // negative numbers are not.
    if (FAILED(VariantChangeType(&v, &value, 0, VT_I4)) || v.lVal < 0)
      return DomError(E_FAIL, L"The value of property 'MaxElementDepth' must be a number from 0.");
    maxElementDepth_ = v.lVal;
    return S_OK;
  }
  return DomError(E_INVALIDARG, L"Property name is invalid.");
}

STDMETHODIMP DomDocument::raw_getProperty(BSTR name, VARIANT* value) {
  if (!value) return E_POINTER;
  // Cleared before the name is looked at, so an unknown name returns its error together with an
  // empty variant.
  VariantInit(value);
  std::wstring n = platform::BstrToWString(name);
  auto text = [&](const std::wstring& t) {
    value->vt = VT_BSTR;
    // The caller owns the new string and frees it with the variant.
    value->bstrVal = SysAllocStringLen(t.data(), static_cast<UINT>(t.size()));
    return S_OK;
  };
  auto boolean = [&](VARIANT_BOOL b) {
    value->vt = VT_BOOL;
    value->boolVal = b;
    return S_OK;
  };
  // Answered from the constant: setProperty accepts no other language, so there is nothing to
  // store.
  if (n == L"SelectionLanguage") return text(kSelectionLanguage);
  if (n == L"SelectionNamespaces") return text(selectionNamespaces_);
  if (n == L"ServerHTTPRequest") return boolean(serverHttpRequest_);
  if (n == L"ProhibitDTD") return boolean(prohibitDtd_);
  if (n == L"AllowDocumentFunction") return boolean(allowDocumentFunction_);
  if (n == L"AllowXsltScript") return boolean(allowXsltScript_);
  if (n == L"MaxElementDepth") {
    value->vt = VT_I4;
    value->lVal = maxElementDepth_;
    return S_OK;
  }
  return DomError(E_INVALIDARG, L"Property name is invalid.");
}

}  // namespace platform::xml
