/*
 * Answers the IXMLDOMParseError getters from the info_ snapshot: numbers are copied out directly
 * and texts go through ReturnBstr. No getter changes info_, so they can be called in any order and
 * repeatedly.
 */
#include "platform/xml/DomParseError.h"

#include "platform/xml/DomNode.h"

namespace platform::xml {

STDMETHODIMP DomParseError::get_errorCode(LONG* errorCode) {
  // The test must come before the write through the pointer; the other LONG getters do the same.
  if (!errorCode) return E_POINTER;
  *errorCode = info_.errorCode;
  return S_OK;
}

STDMETHODIMP DomParseError::get_url(BSTR* url) { return ReturnBstr(info_.url, url); }
STDMETHODIMP DomParseError::get_reason(BSTR* reason) { return ReturnBstr(info_.reason, reason); }
STDMETHODIMP DomParseError::get_srcText(BSTR* srcText) { return ReturnBstr(info_.srcText, srcText); }

STDMETHODIMP DomParseError::get_line(LONG* line) {
  if (!line) return E_POINTER;
  *line = info_.line;
  return S_OK;
}

STDMETHODIMP DomParseError::get_linepos(LONG* linepos) {
  if (!linepos) return E_POINTER;
  *linepos = info_.linepos;
  return S_OK;
}

STDMETHODIMP DomParseError::get_filepos(LONG* filepos) {
  if (!filepos) return E_POINTER;
  *filepos = info_.filepos;
  return S_OK;
}

}  // namespace platform::xml
