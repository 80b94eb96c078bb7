// Loading a document (load from a path, bytes, a stream or another document; loadXML from text)
// and its validation against the schemas property, on load and by validate().
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/com/Stream.h"
#include "platform/xml/DocumentPath.h"
#include "platform/xml/DomDocument.h"
#include "platform/xml/DomParseError.h"
#include "platform/xml/XmlChars.h"

namespace platform::xml {

// Puts the parsed tree into this document first and validates it in place. When validation fails
// the content is cleared again, so a rejected document does not stay loaded. The caller must have
// set lastError_.url beforehand, because a validation error takes its location from there.
bool DomDocument::TakeParsed(xmlDocPtr parsed, std::string_view sourceUtf8) {
  TakeContent(parsed);

  // The schemas property counts only when it holds an object; any other variant type means there
  // is nothing to validate against.
  IUnknown* schemas = (schemas_.vt == VT_UNKNOWN || schemas_.vt == VT_DISPATCH) ? schemas_.punkVal : nullptr;
  if (validateOnParse_ && schemas) {
    // ---- the one place where a loaded document is validated ----
    ParseErrorInfo error;
    HRESULT hr = ValidateLoadedDocument(schemas, xdoc_, types_, error, sourceUtf8);
    // Validation can fail through its result or through the error record alone. The next line
    // copies the result into a record without a failing code, so the stored error always shows a
    // failure.
    if (FAILED(hr) || FAILED(error.errorCode)) {
      if (!FAILED(error.errorCode)) error.errorCode = hr;
      if (error.url.empty()) error.url = lastError_.url;
      lastError_ = error;
      ClearContent();
      return false;
    }
  }
  return true;
}

// A source that cannot be loaded gives S_FALSE, with the reason in lastError_ and the content
// cleared. A source of an unsupported kind goes to DomError instead, before the current content is
// touched.
STDMETHODIMP DomDocument::raw_load(VARIANT source, VARIANT_BOOL* ok) {
  if (ok) *ok = VARIANT_FALSE;
  const VARIANT* v = &source;
  // Script callers may pass a variant by reference; one level of it is unwrapped.
  if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
  int depth = maxElementDepth_ > 0 ? maxElementDepth_ : 0;
  std::string bytes;
  std::wstring url;

  if (v->vt == VT_BSTR || v->vt == (VT_BSTR | VT_BYREF)) {
    url = platform::BstrToWString(v->vt == VT_BSTR ? v->bstrVal : (v->pbstrVal ? *v->pbstrVal : nullptr));
    // Decided on the location text alone, before the file system is asked for anything.
    if (IsNetworkLocation(url)) {
      lastError_ = XmlParser::MakeError(E_ACCESSDENIED, L"Access is denied.\r\n", url);
      ClearContent();
      return S_FALSE;
    }
    std::string path = FilePath(url);
    std::error_code ec;
    // The error_code overload reports trouble as false instead of throwing, so a directory, a
    // missing file and an unreadable path all end here.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
      lastError_ = XmlParser::MakeError(INET_E_OBJECT_NOT_FOUND, L"The system cannot locate the object specified.\r\n", url);
      ClearContent();
      return S_FALSE;
    }
    auto size = std::filesystem::file_size(path, ec);
    // Checked before reading, so an oversized file is never brought into memory. If the size
    // cannot be found, the load goes on.
    if (!ec && size > XmlParser::Limits().maxInputSize) {
      lastError_ = XmlParser::MakeError(
          E_ABORT, L"The document is larger than the limit of " + std::to_wstring(XmlParser::Limits().maxInputSize) + L" bytes.\r\n",
          url);
      ClearContent();
      return S_FALSE;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      lastError_ = XmlParser::MakeError(E_ACCESSDENIED, L"Access is denied.\r\n", url);
      ClearContent();
      return S_FALSE;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else if (v->vt == (VT_ARRAY | VT_UI1) && v->parray) {
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(v->parray, 1, &lo);
    SafeArrayGetUBound(v->parray, 1, &hi);
    void* data = nullptr;
    SafeArrayAccessData(v->parray, &data);
    // Both bounds are inclusive, so 0 and 9 mean 10 bytes; an empty array has an upper bound one
    // below the lower and gives none.
    bytes.assign(static_cast<const char*>(data), static_cast<size_t>(hi - lo + 1));
    SafeArrayUnaccessData(v->parray);
  } else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal) {
    if (DomNodeBase* other = DomNodeBase::From(v->punkVal)) {
      if (other->Type() != XML_DOCUMENT_NODE) return DomError(E_INVALIDARG, L"The source is not a document.");
      // A document of this implementation is copied as a tree, without being written out and
      // parsed again. Loading a document from itself keeps its content.
      if (other != this) CopyContentFrom(static_cast<DomDocument*>(other));
      lastError_ = ParseErrorInfo{};
      if (ok) *ok = VARIANT_TRUE;
      return S_OK;
    }
    IStream* stream = nullptr;
    if (SUCCEEDED(v->punkVal->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))) && stream) {
      char buffer[65536];
      ULONG read = 0;
      size_t limit = XmlParser::Limits().maxInputSize;
      while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) {
        bytes.append(buffer, read);
        // Stops an endless stream: at most one buffer beyond the limit is ever held.
        if (bytes.size() > limit) break;
      }
      stream->Release();
    } else {
      return DomError(E_INVALIDARG, L"The source is neither a path, a stream nor a document.");
    }
  } else {
    return DomError(E_INVALIDARG, L"The source is neither a path, a stream nor a document.");
  }

  ParseErrorInfo error;
  xmlDocPtr parsed = XmlParser::ParseBytes(bytes, url, error, depth);
  if (!parsed) {
    lastError_ = error;
    ClearContent();
    return S_FALSE;
  }
  lastError_ = ParseErrorInfo{};
  // Set before TakeParsed, which reads it for validation errors, and cleared again after success
  // so that no error is left to report.
  lastError_.url = url;
  if (!TakeParsed(parsed, XmlParser::SourceAsUtf8(bytes))) return S_FALSE;
  lastError_ = ParseErrorInfo{};
  // Stays empty for bytes and streams, for which get_url then answers S_FALSE.
  url_ = url;
  if (ok) *ok = VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP DomDocument::raw_loadXML(BSTR xml, VARIANT_BOOL* ok) {
  if (ok) *ok = VARIANT_FALSE;
  // Text has no location, so the one of an earlier load must not remain, even if parsing fails.
  url_.clear();
  ParseErrorInfo error;
  std::wstring text = platform::BstrToWString(xml);
  xmlDocPtr parsed = XmlParser::ParseText(text, error, maxElementDepth_ > 0 ? maxElementDepth_ : 0);
  if (!parsed) {
    lastError_ = error;
    ClearContent();
    return S_FALSE;
  }
  lastError_ = ParseErrorInfo{};
  if (!TakeParsed(parsed, ToUtf8Lenient(text))) return S_FALSE;
  if (ok) *ok = VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP DomDocument::get_readyState(LONG* state) {
  if (!state) return E_POINTER;
  *state = 4;  // completed: loading is synchronous
  return S_OK;
}

// Hands out an object even when the last load succeeded; callers look at its error code rather
// than for null.
STDMETHODIMP DomDocument::get_parseError(IXMLDOMParseError** error) {
  if (!error) return E_POINTER;
  *error = new DomParseError(lastError_);
  return S_OK;
}

STDMETHODIMP DomDocument::get_url(BSTR* url) {
  if (!url) return E_POINTER;
  *url = nullptr;
  if (url_.empty()) return S_FALSE;
  return ReturnBstr(url_, url);
}

// Loading has finished by the time raw_load returns, so there is nothing left to stop.
STDMETHODIMP DomDocument::raw_abort() { return S_OK; }

// Reports through its own error object and leaves lastError_ and the content alone, unlike
// validation on load: an invalid document stays available.
STDMETHODIMP DomDocument::raw_validate(IXMLDOMParseError** error) {
  if (error) *error = nullptr;
  ParseErrorInfo info;
  IUnknown* schemas = (schemas_.vt == VT_UNKNOWN || schemas_.vt == VT_DISPATCH) ? schemas_.punkVal : nullptr;
  // A document without a root element is invalid with or without schemas, so this is tested first.
  if (!xmlDocGetRootElement(xdoc_)) {
    info = XmlParser::MakeError(XML_E_MISSINGROOT, L"XML document must have a top level element.\r\n");
  } else if (schemas) {
    // The tree may have been changed since it was loaded, so the source text for the validation is
    // written from its present state.
    std::string source = XmlSerializer::Serialize(reinterpret_cast<xmlNodePtr>(xdoc_), SerializerOptions());
    HRESULT hr = ValidateLoadedDocument(schemas, xdoc_, types_, info, source);
    if (FAILED(hr) && !FAILED(info.errorCode)) info.errorCode = hr;
  }
  bool invalid = FAILED(info.errorCode);
  if (error) *error = new DomParseError(info);
  return invalid ? S_FALSE : S_OK;
}

}  // namespace platform::xml
