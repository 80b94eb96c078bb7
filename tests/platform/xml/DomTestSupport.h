// Helpers for the DOM tests: documents made by the platform's DOM class, loading and reading
// texts with failures reported as test failures.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/xml/DomDocument.h"
#include "platform/xml/MsXml.h"

namespace dom_test {

inline IXMLDOMDocument2Ptr NewDocument() {
  IXMLDOMDocument2* doc = nullptr;
  HRESULT hr = platform::xml::CreateDomDocument(nullptr, IID_IXMLDOMDocument2, reinterpret_cast<void**>(&doc));
  if (FAILED(hr)) throw _com_error(hr);
  return IXMLDOMDocument2Ptr(doc, false);
}

// A document loaded from the text; throws when the text does not load.
inline IXMLDOMDocument2Ptr Load(const std::wstring& text) {
  IXMLDOMDocument2Ptr doc = NewDocument();
  if (doc->loadXML(text.c_str()) != VARIANT_TRUE)
    throw std::runtime_error("test document does not load: " + std::string(doc->GetparseError()->Getreason()));
  return doc;
}

inline std::wstring W(const _bstr_t& b) { return b.wstr(); }

// The text of a node value or typed value.
inline std::wstring Text(const _variant_t& v) {
  if (v.vt != VT_BSTR) throw std::runtime_error("not a text value");
  return W(_bstr_t(v.bstrVal, true));
}

// The node the selection finds (fails the test when none).
inline IXMLDOMNodePtr Select(IXMLDOMNode* context, const wchar_t* expression) {
  IXMLDOMNodePtr n = context->selectSingleNode(expression);
  if (!n) throw std::runtime_error("selection finds nothing");
  return n;
}

}  // namespace dom_test
