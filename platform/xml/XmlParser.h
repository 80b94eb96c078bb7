// The one place where XML text becomes a libxml2 tree.
//
// Every parse is safe against outside input: no network access, no external entity or DTD is
// loaded, no entity is expanded (a document that declares entities is refused), and the input
// size and element depth are limited; exceeding a limit is a parse error. Errors are collected
// per parse (never through libxml2's global handlers), so that threads parse at once.
// Whitespace-only text nodes are kept. An XML declaration becomes a processing instruction
// "xml" at the start of the document, as the DOM shows it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win32/WinTypes.h"

struct _xmlDoc;
typedef _xmlDoc* xmlDocPtr;

namespace platform::xml {

// MSXML's parse-error codes (the values MSXML 3.0 reports in IXMLDOMParseError::errorCode).
#define XML_E_MISSINGEQUALS _HRESULT_TYPEDEF_(0xC00CE501L)
#define XML_E_MISSINGQUOTE _HRESULT_TYPEDEF_(0xC00CE502L)
#define XML_E_COMMENTSYNTAX _HRESULT_TYPEDEF_(0xC00CE503L)
#define XML_E_BADSTARTNAMECHAR _HRESULT_TYPEDEF_(0xC00CE504L)
#define XML_E_BADNAMECHAR _HRESULT_TYPEDEF_(0xC00CE505L)
#define XML_E_BADCHARINSTRING _HRESULT_TYPEDEF_(0xC00CE506L)
#define XML_E_XMLDECLSYNTAX _HRESULT_TYPEDEF_(0xC00CE507L)
#define XML_E_BADCHARDATA _HRESULT_TYPEDEF_(0xC00CE508L)
#define XML_E_MISSINGWHITESPACE _HRESULT_TYPEDEF_(0xC00CE509L)
#define XML_E_EXPECTINGTAGEND _HRESULT_TYPEDEF_(0xC00CE50AL)
#define XML_E_MISSINGSEMICOLON _HRESULT_TYPEDEF_(0xC00CE50DL)
#define XML_E_BADCHARINENTREF _HRESULT_TYPEDEF_(0xC00CE50EL)
#define XML_E_INTERNALERROR _HRESULT_TYPEDEF_(0xC00CE512L)
#define XML_E_INVALID_DECIMAL _HRESULT_TYPEDEF_(0xC00CE51DL)
#define XML_E_INVALID_HEXIDECIMAL _HRESULT_TYPEDEF_(0xC00CE51EL)
#define XML_E_INVALID_UNICODE _HRESULT_TYPEDEF_(0xC00CE51FL)
#define XML_E_UNEXPECTEDENDTAG _HRESULT_TYPEDEF_(0xC00CE552L)
#define XML_E_UNCLOSEDTAG _HRESULT_TYPEDEF_(0xC00CE553L)
#define XML_E_DUPLICATEATTRIBUTE _HRESULT_TYPEDEF_(0xC00CE554L)
#define XML_E_MULTIPLEROOTS _HRESULT_TYPEDEF_(0xC00CE555L)
#define XML_E_INVALIDATROOTLEVEL _HRESULT_TYPEDEF_(0xC00CE556L)
#define XML_E_BADXMLDECL _HRESULT_TYPEDEF_(0xC00CE557L)
#define XML_E_MISSINGROOT _HRESULT_TYPEDEF_(0xC00CE558L)
#define XML_E_UNEXPECTEDEOF _HRESULT_TYPEDEF_(0xC00CE559L)
#define XML_E_UNCLOSEDPI _HRESULT_TYPEDEF_(0xC00CE55DL)
#define XML_E_UNCLOSEDSTRING _HRESULT_TYPEDEF_(0xC00CE560L)
#define XML_E_UNCLOSEDCOMMENT _HRESULT_TYPEDEF_(0xC00CE561L)
#define XML_E_UNCLOSEDDECL _HRESULT_TYPEDEF_(0xC00CE562L)
#define XML_E_UNCLOSEDCDATA _HRESULT_TYPEDEF_(0xC00CE564L)
#define XML_E_RESERVEDNAMESPACE _HRESULT_TYPEDEF_(0xC00CE568L)
#define XML_E_EXPECTING_VERSION _HRESULT_TYPEDEF_(0xC00CE569L)
#define XML_E_EXPECTING_NAME _HRESULT_TYPEDEF_(0xC00CE56BL)
#define XML_E_ENDTAGMISMATCH _HRESULT_TYPEDEF_(0xC00CE56DL)
#define XML_E_INVALIDENCODING _HRESULT_TYPEDEF_(0xC00CE56EL)
#define XML_E_MISSING_ENTITY _HRESULT_TYPEDEF_(0xC00CE57CL)
#define XML_E_DOCTYPE_OUTSIDE_PROLOG _HRESULT_TYPEDEF_(0xC00CE57EL)
#define XML_E_DUPLICATEDOCTYPE _HRESULT_TYPEDEF_(0xC00CE581L)
// "Reference to undeclared namespace prefix: 'p'."
#define XML_E_UNDECLAREDPREFIX _HRESULT_TYPEDEF_(0xC00CE01DL)
// A file or resource that is not there (MSXML's code for a missing file).
#define INET_E_OBJECT_NOT_FOUND _HRESULT_TYPEDEF_(0x800C0006L)

// This platform's refusals, reported with the Windows codes that say what happened:
// entity declarations and network locations E_ACCESSDENIED, a limit exceeded E_ABORT.

// A filled parse error: errorCode S_OK means "no error". Positions count UTF-16 units as MSXML
// does: line and linepos from 1, filepos from 0; all three are 0 when there is no position (an
// empty document). The reason ends in "\r\n" as MSXML's reasons do; srcText is the source line.
struct ParseErrorInfo {
  HRESULT errorCode = S_OK;
  LONG line = 0;
  LONG linepos = 0;
  LONG filepos = 0;
  std::wstring reason;
  std::wstring srcText;
  std::wstring url;
};

struct ParseLimits {
  size_t maxInputSize = 64u * 1024u * 1024u;  // characters of a text, bytes of a file
  int maxDepth = 256;                         // element nesting
};

class XmlParser {
 public:
  // libxml2's one-time initialization (thread-safe, idempotent).
  static void Initialize();

  // The process-wide limits (tests lower them).
  static ParseLimits Limits();
  static void SetLimits(const ParseLimits& limits);

  // Parses an already decoded text; an encoding named in its declaration is ignored. Returns null
  // and fills error on failure. maxDepth > 0 lowers the depth limit for this parse.
  static xmlDocPtr ParseText(std::wstring_view text, ParseErrorInfo& error, int maxDepth = 0);
  // Parses the bytes of a file in the encoding its byte-order mark or declaration names (UTF-8
  // without either). url is reported in the parse error.
  static xmlDocPtr ParseBytes(std::string_view bytes, const std::wstring& url, ParseErrorInfo& error,
                              int maxDepth = 0);

  // The text of a file's bytes as UTF-8 (UTF-16 and a UTF-8 byte-order mark recognized; other
  // encodings as far as they agree with ASCII).
  static std::string SourceAsUtf8(std::string_view bytes);

  // An error of this platform's own (a refused location, a missing file) in the parse-error form.
  static ParseErrorInfo MakeError(HRESULT code, const std::wstring& reason, const std::wstring& url = {});
};

}  // namespace platform::xml
