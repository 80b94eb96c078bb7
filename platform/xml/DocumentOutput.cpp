// Saving a document: to a path or a stream in the encoding its declaration names, or into
// another document.
#include <cctype>
#include <cstring>
#include <fstream>
#include <iconv.h>

#include "platform/com/Stream.h"
#include "platform/win32/Utf16.h"
#include "platform/xml/DocumentPath.h"
#include "platform/xml/DomDocument.h"
#include "platform/xml/XmlChars.h"
#include "platform/xml/XmlDeclaration.h"

namespace platform::xml {

namespace {

// The encoding named by the declaration of a serialized document, empty when none.
std::string DeclaredEncoding(xmlDocPtr doc) {
  // The declaration stands in the tree as a processing instruction named "xml". Other kinds of
  // nodes are stepped over and the first processing instruction decides: if it has another name,
  // the document counts as having no declaration.
  for (xmlNodePtr c = doc->children; c; c = c->next) {
    if (c->type != XML_PI_NODE) continue;
    if (View(c->name) != "xml") return "";
    return DeclarationValue(View(c->content), "encoding");
  }
  return "";
}

bool Iequals(const std::string& a, const char* b) {
  // Equal lengths are settled first, so the loop cannot read b past its end.
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

// Serializes to UTF-8 and then converts that text as a whole. The result is assigned only once its
// text is ready, so a failed conversion leaves the caller's bytes untouched.
HRESULT DomDocument::SaveTo(std::string& bytes) {
  XmlSerializer::Options o = SerializerOptions();
  o.keepDeclarationEncoding = true;
  std::string text = XmlSerializer::Serialize(reinterpret_cast<xmlNodePtr>(xdoc_), o);
  std::string encoding = DeclaredEncoding(xdoc_);
  if (encoding.empty() || Iequals(encoding, "UTF-8")) {
    bytes = std::move(text);
    return S_OK;
  }
  if (Iequals(encoding, "UTF-16")) {
    std::vector<uint8_t> le = platform::EncodeUtf16LE(FromUtf8(text));
    // UTF-16 goes out little-endian behind its byte order mark.
    bytes = "\xFF\xFE";
    bytes.append(le.begin(), le.end());
    return S_OK;
  }
  iconv_t cd = iconv_open(encoding.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1))
    return DomError(E_FAIL, L"System does not support the specified encoding.");
  // Four bytes of room for each byte of text and 16 to spare: 10 bytes get a buffer of 56. iconv
  // lowers outLeft by what it writes, so 46 left over means that 10 bytes are kept.
  std::string out(text.size() * 4 + 16, '\0');
  char* in = text.data();
  size_t inLeft = text.size();
  char* dst = out.data();
  size_t outLeft = out.size();
  size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1))
    return DomError(E_FAIL, L"The document holds characters that its declared encoding cannot represent.");
  out.resize(out.size() - outLeft);
  bytes = std::move(out);
  return S_OK;
}

STDMETHODIMP DomDocument::raw_save(VARIANT destination) {
  const VARIANT* v = &destination;
  // A variant that refers to another variant is unwrapped, one level deep.
  if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
  if (v->vt == VT_BSTR) {
    std::wstring target = platform::BstrToWString(v->bstrVal);
    if (IsNetworkLocation(target)) return DomError(E_ACCESSDENIED, L"Access is denied.");
    std::string bytes;
    // The bytes are made before the file is opened, because opening truncates it: a document that
    // cannot be encoded leaves an existing file as it was.
    HRESULT hr = SaveTo(bytes);
    if (FAILED(hr)) return hr;
    std::ofstream out(FilePath(target), std::ios::binary | std::ios::trunc);
    if (!out) return DomError(E_ACCESSDENIED, L"Access is denied.");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out ? S_OK : DomError(STG_E_WRITEFAULT, L"The document could not be written.");
  }
  if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal) {
    if (DomNodeBase* other = DomNodeBase::From(v->punkVal)) {
      if (other->Type() != XML_DOCUMENT_NODE) return DomError(E_INVALIDARG, L"The destination is not a document.");
      // CopyContentFrom empties its target first, so a document saved into itself must be left
      // alone or it would lose its content.
      if (other != this) static_cast<DomDocument*>(other)->CopyContentFrom(this);
      return S_OK;
    }
    IStream* stream = nullptr;
    if (SUCCEEDED(v->punkVal->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))) && stream) {
      std::string bytes;
      HRESULT hr = SaveTo(bytes);
      if (SUCCEEDED(hr)) {
        ULONG written = 0;
        hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
      }
      // Drops the reference QueryInterface added, whether or not the write succeeded.
      stream->Release();
      return hr;
    }
  }
  return DomError(E_INVALIDARG, L"The destination is neither a path, a stream nor a document.");
}

}  // namespace platform::xml
