// Errors of XDR schemas and of the validation against them, reported as MSXML reports a parse
// error: an HRESULT in MSXML's validation range, a reason that names the element or attribute,
// and the place in the source text.
#pragma once

#include <string>

#include "platform/win32/WinTypes.h"

namespace platform::xml {

// Validation errors of a document. The values are this platform's choice in MSXML's validation
// range; each reason ends in "\r\n" as MSXML's reasons do.
// "The element 'x' is used but not declared in the DTD/Schema."
#define XDR_E_ELEMENT_UNDECLARED _HRESULT_TYPEDEF_(0xC00CE00DL)
// "The attribute 'a' references the ID 'v' which is not defined anywhere in the document."
#define XDR_E_ELEMENT_ID_NOT_FOUND _HRESULT_TYPEDEF_(0xC00CE00EL)
// "The ID 'v' is duplicated."
#define XDR_E_ID_DUPLICATED _HRESULT_TYPEDEF_(0xC00CE00FL)
// "Error parsing 'v' as t datatype." (the value of an element or attribute is not of its type)
#define XDR_E_DATATYPE_PARSE _HRESULT_TYPEDEF_(0xC00CE010L)
// "The value 'v' of attribute 'a' is not one of the values allowed by the DTD/Schema."
#define XDR_E_ENUM_VALUE _HRESULT_TYPEDEF_(0xC00CE011L)
// "Attribute 'a' has a value that does not match the fixed value defined in the DTD/Schema."
#define XDR_E_ATTRIBUTE_FIXED _HRESULT_TYPEDEF_(0xC00CE012L)
// "Element content is incomplete according to the DTD/Schema." (a required child is missing)
#define XDR_E_ELEMENT_NOT_COMPLETE _HRESULT_TYPEDEF_(0xC00CE013L)
// "Element 'c' is unexpected according to content model of parent element 'p'."
#define XDR_E_INVALID_CONTENT _HRESULT_TYPEDEF_(0xC00CE014L)
// "Required attribute 'a' is missing."
#define XDR_E_REQUIRED_ATTRIBUTE_MISSING _HRESULT_TYPEDEF_(0xC00CE015L)
// "The attribute 'a' on this element is not defined in the DTD/Schema."
#define XDR_E_ATTRIBUTE_NOT_DEFINED _HRESULT_TYPEDEF_(0xC00CE016L)
// "Text is not allowed in the context of element 'e' according to DTD/Schema."
#define XDR_E_ILLEGAL_TEXT _HRESULT_TYPEDEF_(0xC00CE017L)

// Errors of a schema itself (when it is added to a schema set).
// The schema is not a valid XDR schema; the reason names the construct.
#define XDR_E_INVALID_SCHEMA _HRESULT_TYPEDEF_(0xC00CE100L)
// The schema text is not well-formed XML.
#define XDR_E_SCHEMA_NOT_WELL_FORMED _HRESULT_TYPEDEF_(0xC00CE101L)
// The schema file cannot be found or read (MSXML's code for a resource that is not there).
#define XDR_E_SCHEMA_NOT_FOUND _HRESULT_TYPEDEF_(0x800C0006L)

struct XdrError {
  HRESULT code = S_OK;
  std::wstring reason;
  LONG line = 0;     // 1-based; 0 when unknown
  LONG linepos = 0;  // 1-based column in UTF-16 units; 0 when unknown
  LONG filepos = 0;  // 0-based offset in UTF-16 units from the start of the text
  std::wstring srcText;  // the source line the error is on
};

}  // namespace platform::xml
