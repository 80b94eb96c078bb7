/*
 * Parses wide text or raw bytes into a libxml2 tree, within limits on size and depth, and turns
 * the first failure into an MSXML error code, a reason and a source position. ParseText and
 * ParseBytes check the limits, then Run drives libxml2 with callbacks that wrap its own tree
 * builders. The callbacks share one ParseState, reached through ctxt->_private, which must be set
 * before parsing starts. After a failure MapError picks the code and text and Locate finds the
 * place; after a success the XML declaration is put into the tree as a processing instruction.
 */
#include "platform/xml/XmlParser.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/uri.h>
#include <libxml/xmlerror.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/xml/XmlChars.h"
#include "platform/xml/XmlDeclaration.h"

namespace platform::xml {
namespace {

// The limits hold for the whole process. A parse loads them once at its start, so a later
// SetLimits does not touch a parse that is already running.
std::atomic<size_t> g_maxInputSize{ParseLimits{}.maxInputSize};
std::atomic<int> g_maxDepth{ParseLimits{}.maxDepth};

// Swallows libxml2's generic messages, which would otherwise go to stderr.
void SilentGenericError(void*, const char*, ...) {}

// What one parse learns about its first error and its open elements.
struct ParseState {
  // Counts the element that breaks the limit too, although that one is not pushed to open.
  int depth = 0;
  int maxDepth = 0;
  std::vector<std::string> open;  // qualified names of the open elements, outermost first

  // haveError and refused exclude each other: whichever is set first blocks the other, so line and
  // column belong to the one that is set.
  bool haveError = false;
  int code = 0;
  int domain = 0;
  int line = 0;
  int column = 0;
  std::string str1;
  std::string str2;
  std::string message;
  bool atEnd = false;
  std::string next;  // the input at the error, a few bytes
  // A copy, because parsing can go on after a namespace error, and open then keeps changing.
  std::vector<std::string> openAtError;

  bool refused = false;
  HRESULT refusedCode = S_OK;
  std::wstring refusedReason;

  // A namespace value that libxml2 found no valid URI only in its form with "&#38;" for "&".
  bool forgaveNamespaceUri = false;
};

// libxml2 hands a namespace declaration's value with each "&" as the reference "&#38;" (its form
// of attribute values whose entities it keeps). Every "&" of the value comes so (a "&#38;" of the
// text itself comes as "&#38;#38;"), so turning each such reference back into "&" gives the
// declared URI.
std::string DeclaredNamespaceUri(const xmlChar* href) {
  std::string value(reinterpret_cast<const char*>(href));
  // The search resumes one character after the restored "&", so nothing is decoded twice:
  // "a&#38;b" becomes "a&b", while "&#38;#38;" becomes "&#38;" and stays so.
  for (size_t at = value.find("&#38;"); at != std::string::npos; at = value.find("&#38;", at + 1))
    value.replace(at, 5, "&");
  return value;
}

// Whether libxml2's "is not a valid URI" of a namespace value came only from that form: the value
// with its ampersands is a valid URI.
bool IsUriOnlyWithAmpersands(xmlErrorPtr e) {
  if (e->domain != XML_FROM_NAMESPACE || e->code != XML_WAR_NS_URI) return false;
  // The value of "xmlns" comes first, that of "xmlns:p" after its prefix.
  const char* value = e->str2 ? e->str2 : e->str1;
  // Without such a reference the decoded value would equal the one libxml2 has already judged, so
  // its error stands.
  if (!value || !xmlStrstr(BAD_CAST value, BAD_CAST "&#38;")) return false;
  xmlURIPtr uri = xmlParseURI(DeclaredNamespaceUri(BAD_CAST value).c_str());
  if (!uri) return false;
  xmlFreeURI(uri);
  return true;
}

// libxml2 passes the parser context as user data to the SAX callbacks and to the error handler
// alike, so both find the state this way.
ParseState* StateOf(void* ctx) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  return ctxt ? static_cast<ParseState*>(ctxt->_private) : nullptr;
}

// Ends the parse for a reason of this parser's own, not a syntax error. An earlier error or
// refusal keeps its place as the reported one, but the parser is stopped in either case.
void Refuse(xmlParserCtxtPtr ctxt, ParseState* st, HRESULT code, std::wstring reason) {
  if (!st->refused && !st->haveError) {
    st->refused = true;
    st->refusedCode = code;
    st->refusedReason = std::move(reason);
    // The position is read before xmlStopParser, which drops the rest of the input.
    if (ctxt->input) {
      st->line = ctxt->input->line;
      st->column = ctxt->input->col;
    }
  }
  xmlStopParser(ctxt);
}

void OnStructuredError(void* userData, xmlErrorPtr e) {
  ParseState* st = StateOf(userData);
  // Warnings are passed over, and only the first error counts, since later ones are often just its
  // consequences.
  if (!st || !e || e->level < XML_ERR_ERROR || st->haveError || st->refused) return;
  // libxml2 still marks the document as not namespace-well-formed, so the flag tells Run to
  // disregard that mark.
  if (IsUriOnlyWithAmpersands(e)) {
    st->forgaveNamespaceUri = true;
    return;
  }
  auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
  st->haveError = true;
  st->code = e->code;
  st->domain = e->domain;
  st->line = e->line;
  // For parser errors libxml2 keeps the column in int2.
  st->column = e->int2;
  st->str1 = e->str1 ? e->str1 : "";
  st->str2 = e->str2 ? e->str2 : "";
  // libxml2 ends its messages with a line feed; it is cut off because MapError adds its own line
  // end.
  st->message = e->message ? e->message : "";
  while (!st->message.empty() && (st->message.back() == '\n' || st->message.back() == '\r')) st->message.pop_back();
  st->openAtError = st->open;
  if (ctxt->input && ctxt->input->cur) {
    const xmlChar* cur = ctxt->input->cur;
    const xmlChar* end = ctxt->input->end;
    // A zero byte counts as the end too, since libxml2 closes its input buffer with one.
    st->atEnd = cur >= end || *cur == 0;
    for (int i = 0; i < 4 && cur + i < end && cur[i]; ++i) st->next += static_cast<char>(cur[i]);
  } else {
    st->atEnd = true;
  }
}

// Prefix "p" and local name "item" give "p:item"; without a prefix the result is "item".
std::string QualifiedName(const xmlChar* prefix, const xmlChar* localname) {
  std::string name;
  if (prefix) {
    name = reinterpret_cast<const char*>(prefix);
    name += ':';
  }
  if (localname) name += reinterpret_cast<const char*>(localname);
  return name;
}

void OnStartElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                      int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                      const xmlChar** attributes) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  ParseState* st = StateOf(ctx);
  // The check comes before the node is built, so the tree never holds an element beyond the limit:
  // with a maximum of 2, the third nested start tag is refused.
  if (++st->depth > st->maxDepth) {
    Refuse(ctxt, st, E_ABORT,
           L"Element nesting exceeds the limit of " + std::to_wstring(st->maxDepth) + L" levels.\r\n");
    return;
  }
  st->open.push_back(QualifiedName(prefix, localname));
  // The tree holds each namespace declaration's URI with its ampersands.
  std::vector<std::string> decoded;
  // Filled only when some URI holds a reference; otherwise libxml2's own array is passed on
  // unchanged.
  std::vector<const xmlChar*> declarations;
  for (int i = 0; i < nbNamespaces; ++i) {
    // The array holds pairs of prefix and URI, so the URI of declaration 1 stands at index 3.
    const xmlChar* href = namespaces[2 * i + 1];
    if (!href || !xmlStrstr(href, BAD_CAST "&#38;")) continue;
    if (declarations.empty()) {
      declarations.assign(namespaces, namespaces + 2 * nbNamespaces);
      // declarations points into these strings. Room for all of them is reserved first, because a
      // growing vector would move them and leave the earlier pointers dangling.
      decoded.reserve(static_cast<size_t>(nbNamespaces));
    }
    decoded.push_back(DeclaredNamespaceUri(href));
    declarations[2 * i + 1] = BAD_CAST decoded.back().c_str();
  }
  // The tree builder copies the URIs, so the local vectors need to live only until this call
  // returns.
  xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces,
                        declarations.empty() ? namespaces : declarations.data(), nbAttributes, nbDefaulted,
                        attributes);
}

void OnEndElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
  ParseState* st = StateOf(ctx);
  // Undoes what OnStartElementNs did, so that depth and open describe only the elements still open
  // when a later error is recorded.
  --st->depth;
  if (!st->open.empty()) st->open.pop_back();
  xmlSAX2EndElementNs(ctx, localname, prefix, uri);
}

// Entities are never expanded: a document that declares any is refused.
void OnEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  // The refusal comes at the declaration itself, even if no reference to the entity follows.
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  Refuse(ctxt, StateOf(ctx), E_ACCESSDENIED, L"Entity declarations are not allowed in this document.\r\n");
}

// Nothing outside the document is ever loaded.
xmlParserInputPtr OnResolveEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }
// An external DTD subset is left unread, and naming one is not an error in itself.
void OnExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

// ---------------------------------------------------------------------------------------------
// Error texts

std::wstring W(const std::string& s) { return FromUtf8(s); }

// Tells a second root element from other markup after the first: "<b" is true, "</" , "<!" and
// "<?" are false. A byte from 0x80 up begins a non-ASCII character and is taken as a name start
// without further checks.
bool StartsName(const std::string& next) {
  if (next.size() < 2 || next[0] != '<') return false;
  unsigned char c = static_cast<unsigned char>(next[1]);
  return c == '_' || c == ':' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

// Works in two passes over the code: the first decides whether the end of the input outweighs the
// error, the second maps the error itself. Codes that share one MSXML error are grouped in one
// case.
void MapError(const ParseState& st, HRESULT& code, std::wstring& reason) {
  auto set = [&](HRESULT c, std::wstring r) {
    code = c;
    reason = std::move(r);
  };
  // Input that ends too early is "unexpected end of file", unless the error already says what
  // was left open.
  switch (st.code) {
    case XML_ERR_DOCUMENT_EMPTY:
    case XML_ERR_TAG_NAME_MISMATCH:
    case XML_ERR_TAG_NOT_FINISHED:
    case XML_ERR_COMMENT_NOT_FINISHED:
    case XML_ERR_CDATA_NOT_FINISHED:
    case XML_ERR_PI_NOT_FINISHED:
    case XML_ERR_STRING_NOT_CLOSED:
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
    case XML_ERR_LITERAL_NOT_FINISHED:
    case XML_ERR_DOCTYPE_NOT_FINISHED:
      break;
    default:
      // This text carries its own line end, because the return skips the one added after the
      // second switch.
      if (st.atEnd) {
        set(XML_E_UNEXPECTEDEOF, L"Unexpected end of file.\r\n");
        return;
      }
      break;
  }
  switch (st.code) {
    case XML_ERR_DOCUMENT_EMPTY:
      // Blank input has no root at all, while input such as "abc" has something else in the root's
      // place.
      if (st.atEnd)
        set(XML_E_MISSINGROOT, L"XML document must have a top level element.");
      else
        set(XML_E_INVALIDATROOTLEVEL, L"Invalid at the top level of the document.");
      break;
    case XML_ERR_DOCUMENT_END:
    case XML_ERR_EXTRA_CONTENT:
      // For "<a/><b/>" next begins with "<b", which means a second root; for "<a/>text" it begins
      // with "t", which is merely misplaced.
      if (StartsName(st.next))
        set(XML_E_MULTIPLEROOTS, L"Only one top level element is allowed in an XML document.");
      else
        set(XML_E_INVALIDATROOTLEVEL, L"Invalid at the top level of the document.");
      break;
    // str1 is the name of the open element and str2 that of the end tag: "a" and "b" for
    // "<a></b>".
    case XML_ERR_TAG_NAME_MISMATCH:
      set(XML_E_ENDTAGMISMATCH, L"End tag '" + W(st.str2) + L"' does not match the start tag '" + W(st.str1) + L"'.");
      break;
    case XML_ERR_TAG_NOT_FINISHED: {
      std::wstring names;
      // Walks from the innermost element outwards, so "<a><b>" cut short reports "b, a".
      for (auto it = st.openAtError.rbegin(); it != st.openAtError.rend(); ++it) {
        if (!names.empty()) names += L", ";
        names += W(*it);
      }
      // With no element recorded as open, the name libxml2 gave with the error is used.
      if (names.empty()) names = W(st.str1);
      set(XML_E_UNCLOSEDTAG, L"Unexpected end of file. The following elements are not closed: " + names + L".");
      break;
    }
    case XML_ERR_INVALID_CHAR:
    case XML_ERR_INVALID_ENCODING:
      set(XML_E_BADCHARDATA, L"An invalid character was found in text content.");
      break;
    case XML_ERR_INVALID_DEC_CHARREF:
      set(XML_E_INVALID_DECIMAL, L"Invalid character in a decimal number.");
      break;
    case XML_ERR_INVALID_HEX_CHARREF:
      set(XML_E_INVALID_HEXIDECIMAL, L"Invalid character in a hexadecimal number.");
      break;
    case XML_ERR_INVALID_CHARREF:
      set(XML_E_INVALID_UNICODE, L"Invalid Unicode character.");
      break;
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
    case XML_ERR_PEREF_SEMICOL_MISSING:
      set(XML_E_MISSINGSEMICOLON, L"A semi colon character was expected.");
      break;
    case XML_ERR_ENTITYREF_NO_NAME:
    case XML_ERR_PEREF_NO_NAME:
      set(XML_E_BADCHARINENTREF, L"An invalid character was found inside an entity reference.");
      break;
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
      set(XML_E_MISSING_ENTITY, L"Reference to undefined entity '" + W(st.str1) + L"'.");
      break;
    case XML_ERR_LT_IN_ATTRIBUTE:
      set(XML_E_BADCHARINSTRING, L"The character '<' cannot be used in an attribute value.");
      break;
    case XML_ERR_ATTRIBUTE_REDEFINED:
    case XML_NS_ERR_ATTRIBUTE_REDEFINED:
      set(XML_E_DUPLICATEATTRIBUTE, L"Duplicate attribute.");
      break;
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
    case XML_ERR_EQUAL_REQUIRED:
      set(XML_E_MISSINGEQUALS, L"Missing equals sign between attribute and attribute value.");
      break;
    case XML_ERR_STRING_NOT_STARTED:
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
    case XML_ERR_LITERAL_NOT_STARTED:
      set(XML_E_MISSINGQUOTE, L"A string literal was expected, but no opening quote character was found.");
      break;
    case XML_ERR_STRING_NOT_CLOSED:
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
    case XML_ERR_LITERAL_NOT_FINISHED:
      set(XML_E_UNCLOSEDSTRING, L"A string literal was not closed.");
      break;
    case XML_ERR_COMMENT_NOT_FINISHED:
      set(XML_E_UNCLOSEDCOMMENT, L"A comment was not closed.");
      break;
    case XML_ERR_HYPHEN_IN_COMMENT:
      set(XML_E_COMMENTSYNTAX, L"Incorrect syntax was used in a comment.");
      break;
    case XML_ERR_PI_NOT_STARTED:
    case XML_ERR_PI_NOT_FINISHED:
      set(XML_E_UNCLOSEDPI, L"A processing instruction was not closed.");
      break;
    case XML_ERR_CDATA_NOT_FINISHED:
      set(XML_E_UNCLOSEDCDATA, L"A CDATA section was not closed.");
      break;
    case XML_ERR_MISPLACED_CDATA_END:
      set(_HRESULT_TYPEDEF_(0xC00CE55CL), L"The literal string ']]>' is not allowed in element content.");
      break;
    case XML_ERR_NAME_REQUIRED:
      set(XML_E_BADSTARTNAMECHAR, L"A name was started with an invalid character.");
      break;
    case XML_ERR_NAME_TOO_LONG:
      set(XML_E_BADNAMECHAR, L"A name contained an invalid character.");
      break;
    case XML_ERR_GT_REQUIRED:
    case XML_ERR_LTSLASH_REQUIRED:
      if (st.atEnd)
        set(XML_E_UNEXPECTEDEOF, L"Unexpected end of file.");
      else
        set(XML_E_EXPECTINGTAGEND, L"The character '>' was expected.");
      break;
    case XML_ERR_SPACE_REQUIRED:
      set(XML_E_MISSINGWHITESPACE, L"Required white space was missing.");
      break;
    case XML_ERR_XMLDECL_NOT_STARTED:
    case XML_ERR_XMLDECL_NOT_FINISHED:
      set(XML_E_XMLDECLSYNTAX, L"Invalid syntax for an XML declaration.");
      break;
    case XML_ERR_RESERVED_XML_NAME:
      set(XML_E_BADXMLDECL, L"Invalid xml declaration.");
      break;
    case XML_ERR_VERSION_MISSING:
      set(XML_E_EXPECTING_VERSION, L"Version number expected.");
      break;
    case XML_ERR_UNKNOWN_ENCODING:
    case XML_ERR_UNSUPPORTED_ENCODING:
      set(XML_E_INVALIDENCODING, L"System does not support the specified encoding.");
      break;
    case XML_ERR_DOCTYPE_NOT_FINISHED:
      set(XML_E_UNCLOSEDDECL, L"A declaration was not closed.");
      break;
    case XML_NS_ERR_UNDEFINED_NAMESPACE:
      set(XML_E_UNDECLAREDPREFIX, L"Reference to undeclared namespace prefix: '" + W(st.str1) + L"'.");
      break;
    case XML_NS_ERR_XML_NAMESPACE:
    case XML_NS_ERR_EMPTY:
      set(XML_E_RESERVEDNAMESPACE, L"The namespace prefix is not allowed to start with the reserved string 'xml'.");
      break;
    // An error with no counterpart above keeps libxml2's own message, with a full stop added
    // unless the message is empty or already has one.
    default:
      if (st.atEnd)
        set(XML_E_UNEXPECTEDEOF, L"Unexpected end of file.");
      else
        set(XML_E_INTERNALERROR, W(st.message) + (st.message.empty() || st.message.back() == '.' ? L"" : L"."));
      break;
  }
  // The cases above leave the line end off; it is added once here.
  reason += L"\r\n";
}

// Line, position and source line of (line, column) in the text; positions in UTF-16 units.
void Locate(std::wstring_view text, int line, int column, ParseErrorInfo& out) {
  // A line of zero means that no position was recorded; out then keeps its defaults.
  if (line <= 0 || text.empty()) return;
  size_t pos = 0;
  LONG units = 0;
  for (int l = 1; l < line && pos < text.size(); ++l) {
    while (pos < text.size() && text[pos] != L'\n' && text[pos] != L'\r') units += Utf16Units(text[pos++]);
    if (pos < text.size()) {
      // A carriage return with its line feed is one line break but two units.
      if (text[pos] == L'\r' && pos + 1 < text.size() && text[pos + 1] == L'\n') {
        ++pos;
        ++units;
      }
      ++pos;
      ++units;
    }
  }
  size_t lineStart = pos;
  size_t lineEnd = lineStart;
  while (lineEnd < text.size() && text[lineEnd] != L'\n' && text[lineEnd] != L'\r') ++lineEnd;
  LONG col = 0;
  size_t p = lineStart;
  // The column counts characters, and one beyond U+FFFF adds two units. A column past the end of
  // the line stops at its end.
  for (int c = 1; c < column && p < lineEnd; ++c) col += Utf16Units(text[p++]);
  out.line = line;
  out.linepos = col + 1;
  out.filepos = units + col;
  out.srcText.assign(text.substr(lineStart, lineEnd - lineStart));
}

// ---------------------------------------------------------------------------------------------
// The XML declaration

// Decodes the bytes of a file well enough to read its declaration and its error lines: UTF-16 by
// byte-order mark or by the form of "<?", UTF-8 otherwise (other single-byte encodings show
// their ASCII part correctly).
std::wstring DecodeForReport(std::string_view bytes, size_t limit) {
  if (bytes.size() > limit) bytes = bytes.substr(0, limit);
  // Past the end this gives 0x100, which equals no byte value, so short input fails the
  // comparisons below without being read out of range.
  auto b = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u; };
  bool le = (b(0) == 0xFF && b(1) == 0xFE) || (b(0) == '<' && b(1) == 0 && b(2) == '?' && b(3) == 0);
  bool be = (b(0) == 0xFE && b(1) == 0xFF) || (b(0) == 0 && b(1) == '<' && b(2) == 0 && b(3) == '?');
  if (le || be) {
    std::wstring out;
    // Only a byte-order mark is skipped; input recognized by its "<?" is decoded from the first
    // byte.
    size_t i = (b(0) == 0xFF || b(0) == 0xFE) ? 2 : 0;
    // An odd last byte is dropped.
    for (; i + 1 < bytes.size(); i += 2) {
      char32_t u = le ? (b(i) | (b(i + 1) << 8)) : ((b(i) << 8) | b(i + 1));
      if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
        char32_t lo = le ? (b(i + 2) | (b(i + 3) << 8)) : ((b(i + 2) << 8) | b(i + 3));
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          // Joins a surrogate pair into one code point, since Locate expects one wchar_t for each
          // character: 0xD83D and 0xDE00 give 0x1F600. A surrogate without its partner is kept as
          // it is.
          u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
          i += 2;
        }
      }
      out += static_cast<wchar_t>(u);
    }
    return out;
  }
  if (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) bytes.remove_prefix(3);
  return FromUtf8(bytes);
}

// libxml2 keeps version and encoding as fields of the document, not as a node, so the declaration
// is linked in by hand as the first child. If the node can't be allocated, the document simply
// goes without it.
void InsertDeclaration(xmlDocPtr doc, const std::string& content) {
  xmlNodePtr pi = xmlNewDocPI(doc, BAD_CAST "xml", BAD_CAST content.c_str());
  if (!pi) return;
  if (doc->children) {
    pi->parent = reinterpret_cast<xmlNodePtr>(doc);
    pi->next = doc->children;
    doc->children->prev = pi;
    doc->children = pi;
  } else {
    pi->parent = reinterpret_cast<xmlNodePtr>(doc);
    doc->children = doc->last = pi;
  }
}

// Runs one parse over a memory buffer. textForReport gives the source lines of an error.
xmlDocPtr Run(const char* data, size_t size, bool ignoreDeclaredEncoding, int maxDepth,
              const std::function<std::wstring()>& textForReport, ParseErrorInfo& error) {
  // On success the caller owns the returned document; on failure the result is null and error is
  // filled, with its url kept.
  XmlParser::Initialize();
  // libxml2 holds these handlers per thread, so they are set for each parse and not once in
  // Initialize.
  xmlSetGenericErrorFunc(nullptr, SilentGenericError);
  xmlSetStructuredErrorFunc(nullptr, nullptr);

  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(data, static_cast<int>(size));
  if (!ctxt) {
    error = XmlParser::MakeError(E_OUTOFMEMORY, L"Not enough memory to parse the document.\r\n", error.url);
    return nullptr;
  }
  // XML_PARSE_NODICT gives the nodes their own strings instead of shared dictionary entries, and
  // XML_PARSE_BIG_LINES keeps line numbers above 65535. XML_PARSE_HUGE is not set, so libxml2's
  // built-in limits apply besides maxDepth.
  int options = XML_PARSE_NONET | XML_PARSE_NODICT | XML_PARSE_BIG_LINES;
  // Text already converted to UTF-8 may still declare another encoding, such as UTF-16; obeying it
  // would decode the text wrongly.
  if (ignoreDeclaredEncoding) options |= XML_PARSE_IGNORE_ENC;
  xmlCtxtUseOptions(ctxt, options);

  ParseState st;
  st.maxDepth = maxDepth;
  // st lives on this stack frame; the context that points to it is freed before Run returns.
  ctxt->_private = &st;
  // The handlers are replaced after xmlCtxtUseOptions, because options can change entries of the
  // same table.
  xmlSAXHandlerPtr sax = ctxt->sax;
  sax->serror = OnStructuredError;
  sax->error = nullptr;
  sax->warning = nullptr;
  sax->fatalError = nullptr;
  sax->startElementNs = OnStartElementNs;
  sax->endElementNs = OnEndElementNs;
  sax->entityDecl = OnEntityDecl;
  sax->resolveEntity = OnResolveEntity;
  sax->externalSubset = OnExternalSubset;
  ctxt->vctxt.error = nullptr;
  ctxt->vctxt.warning = nullptr;

  xmlParseDocument(ctxt);
  xmlDocPtr doc = ctxt->myDoc;
  // Every other namespace error is an error of its own, which haveError records.
  bool ok = doc && ctxt->wellFormed && (ctxt->nsWellFormed || st.forgaveNamespaceUri) && !st.haveError && !st.refused;
  // From here the document belongs to Run, which either returns it or frees the partly built tree.
  ctxt->myDoc = nullptr;
  xmlFreeParserCtxt(ctxt);

  if (ok) return doc;
  if (doc) xmlFreeDoc(doc);
  // The url is saved across the reset, which clears whatever else error held.
  std::wstring url = error.url;
  error = ParseErrorInfo{};
  error.url = url;
  if (st.refused) {
    error.errorCode = st.refusedCode;
    error.reason = st.refusedReason;
  } else if (st.haveError) {
    MapError(st, error.errorCode, error.reason);
  } else {
    error.errorCode = XML_E_INTERNALERROR;
    error.reason = L"The document could not be parsed.\r\n";
  }
  // The text is produced only here, so a successful parse doesn't pay for decoding or copying the
  // whole input.
  if (!(error.errorCode == XML_E_MISSINGROOT && size == 0)) Locate(textForReport(), st.line, st.column, error);
  return nullptr;
}

}  // namespace

void XmlParser::Initialize() {
  // Threads that start parsing together wait here until the one initialization is finished.
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

ParseLimits XmlParser::Limits() {
  ParseLimits l;
  l.maxInputSize = g_maxInputSize.load();
  l.maxDepth = g_maxDepth.load();
  return l;
}

void XmlParser::SetLimits(const ParseLimits& limits) {
  g_maxInputSize = limits.maxInputSize;
  g_maxDepth = limits.maxDepth;
}

std::string XmlParser::SourceAsUtf8(std::string_view bytes) {
  // UTF-16 is assumed from a byte-order mark, or from a zero among the first two of at least four
  // bytes, as in "<" 00 "?" 00. Other bytes are returned as they are, less a UTF-8 mark.
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF') ||
                            (bytes.size() >= 4 && (bytes[1] == 0 || bytes[0] == 0))))
    return ToUtf8Lenient(DecodeForReport(bytes, bytes.size()));
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return std::string(bytes);
}

ParseErrorInfo XmlParser::MakeError(HRESULT code, const std::wstring& reason, const std::wstring& url) {
  ParseErrorInfo e;
  e.errorCode = code;
  e.reason = reason;
  e.url = url;
  return e;
}

xmlDocPtr XmlParser::ParseText(std::wstring_view text, ParseErrorInfo& error, int maxDepth) {
  error = ParseErrorInfo{};
  size_t maxSize = g_maxInputSize.load();
  if (text.size() > maxSize) {
    error = MakeError(E_ABORT, L"The document is larger than the limit of " + std::to_wstring(maxSize) +
                                   L" characters.\r\n");
    return nullptr;
  }
  int depth = g_maxDepth.load();
  // The caller can only lower the limit: with a limit of 100, a maxDepth of 10 gives 10, while 500
  // and 0 both give 100.
  if (maxDepth > 0 && maxDepth < depth) depth = maxDepth;
  if (text.empty()) {
    error = MakeError(XML_E_MISSINGROOT, L"XML document must have a top level element.\r\n");
    return nullptr;
  }
  // The buffer must outlive Run, since libxml2 reads from it. The lenient form lets a forbidden
  // character reach the parser, which reports it with its position.
  std::string utf8 = ToUtf8Lenient(text);
  xmlDocPtr doc = Run(utf8.data(), utf8.size(), true, depth, [&] { return std::wstring(text); }, error);
  if (!doc) return nullptr;
  // The declaration is looked for in the first 512 characters; one that closes later adds no node.
  if (auto decl = DeclarationAtStart(text.substr(0, 512))) InsertDeclaration(doc, NormalizedDeclaration(*decl));
  return doc;
}

xmlDocPtr XmlParser::ParseBytes(std::string_view bytes, const std::wstring& url, ParseErrorInfo& error,
                                int maxDepth) {
  error = ParseErrorInfo{};
  error.url = url;
  size_t maxSize = g_maxInputSize.load();
  if (bytes.size() > maxSize) {
    error = MakeError(E_ABORT, L"The document is larger than the limit of " + std::to_wstring(maxSize) + L" bytes.\r\n",
                      url);
    return nullptr;
  }
  int depth = g_maxDepth.load();
  if (maxDepth > 0 && maxDepth < depth) depth = maxDepth;
  if (bytes.empty()) {
    error = MakeError(XML_E_MISSINGROOT, L"XML document must have a top level element.\r\n", url);
    return nullptr;
  }
  // Here the encoding named by the byte-order mark or the declaration is obeyed, since the bytes
  // come unconverted.
  xmlDocPtr doc = Run(bytes.data(), bytes.size(), false, depth,
                      [&] { return DecodeForReport(bytes, bytes.size()); }, error);
  if (!doc) return nullptr;
  // A prefix is enough for the declaration: 1024 bytes hold 512 units of UTF-16.
  if (auto decl = DeclarationAtStart(DecodeForReport(bytes, 1024))) InsertDeclaration(doc, NormalizedDeclaration(*decl));
  return doc;
}

}  // namespace platform::xml
