// The parse-error object of a document: a snapshot of the error of its last load or validation
// (errorCode 0 and empty texts when it succeeded).
#pragma once

#include "platform/xml/DomObject.h"
#include "platform/xml/XmlParser.h"

namespace platform::xml {

class DomParseError final : public DomObject<IXMLDOMParseError> {
 public:
  explicit DomParseError(ParseErrorInfo info) : info_(std::move(info)) {}

  STDMETHODIMP get_errorCode(LONG* errorCode) override;
  STDMETHODIMP get_url(BSTR* url) override;
  STDMETHODIMP get_reason(BSTR* reason) override;
  STDMETHODIMP get_srcText(BSTR* srcText) override;
  STDMETHODIMP get_line(LONG* line) override;
  STDMETHODIMP get_linepos(LONG* linepos) override;
  STDMETHODIMP get_filepos(LONG* filepos) override;

 private:
  ParseErrorInfo info_;
};

}  // namespace platform::xml
