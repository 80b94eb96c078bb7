// MSXML 3.0's default selection language on libxml2 trees: a lexer and recursive-descent parser
// that build a small expression tree, and an evaluator that walks libxml2 nodes directly. Nothing
// here touches libxml2's global state, so concurrent selections on different documents are safe.
#include "platform/xml/Selection.h"

#include <libxml/tree.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/win32/TextCase.h"
#include "platform/win32/Utf16.h"
#include "platform/xml/XmlChars.h"

namespace platform::xml {
namespace {

// ---------------------------------------------------------------------------------------------
// Text

bool IsXmlSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// Accepts every character from U+00C0 up without consulting the XML name tables. The colon is left
// out on purpose: callers handle it themselves, because it separates a prefix from a local name.
bool IsNameStart(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || c >= 0xC0;
}

// U+00B7, the middle dot, may continue a name but not begin one, as in XML.
bool IsNameChar(wchar_t c) {
  return IsNameStart(c) || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.' || c == 0xB7;
}

// Numbers as the language reads them: optional "-", digits with an optional fraction, surrounding
// white space allowed; anything else is NaN. Independent of the C locale.
double ParseNumber(std::string_view text) {
  // b and e close in on the text from both ends, so " 12 " is read as "12". Text that is nothing
  // but white space leaves an empty view, which the digit count below turns into NaN.
  size_t b = 0, e = text.size();
  while (b < e && IsXmlSpace(text[b])) ++b;
  while (e > b && IsXmlSpace(text[e - 1])) --e;
  std::string_view t = text.substr(b, e - b);
  // The shape is checked by hand before the conversion because from_chars would also take words
  // such as "inf" and "nan", which are no numbers in this language.
  size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "-", "."
  // and "-." have a count of 0 and fail.
  size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') { ++i; ++digits; }
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') { ++i; ++digits; }
  }
  // i stops at the first character that does not fit, so "12px" ends with i at 2 and a size of 4
  // and is NaN.
  if (digits == 0 || i != t.size()) return std::numeric_limits<double>::quiet_NaN();
  double value = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::fixed);
  // A number too large or too small for a double is reported by from_chars as out of range and
  // becomes NaN here, not infinity or 0.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::numeric_limits<double>::quiet_NaN();
  return value;
}

// ---------------------------------------------------------------------------------------------
// Selection namespaces

const char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";
// Reserved by the XML namespaces standard for the xmlns attributes themselves; ParseNamespaces
// refuses to bind it to a prefix or as the default.
const char kXmlnsNamespace[] = "http://www.w3.org/2000/xmlns/";
const wchar_t kBadNamespaces[] =
    L"SelectionNamespaces property value is invalid. Only well-formed xmlns attributes are allowed.";

// The declarations that name tests are resolved against. An expression that uses a prefix not
// listed here is still accepted and then matched by the prefix as written.
struct Namespaces {
  std::map<std::string, std::string> prefixes;   // prefix -> URI, both UTF-8
  std::optional<std::string> defaultUri;         // from "xmlns='uri'"
};

// Decodes the predefined entities and character references of an attribute value.
bool DecodeAttributeValue(std::wstring_view raw, std::wstring& out) {
  // On failure out keeps whatever was decoded so far, so it may be used only when the result is
  // true.
  out.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    wchar_t c = raw[i];
    // A bare "<" cannot stand in an attribute value in well-formed XML. A bare "&" fails too,
    // since it finds no ";" or no known name before one.
    if (c == L'<') return false;
    if (c != L'&') { out += c; continue; }
    size_t semi = raw.find(L';', i);
    if (semi == std::wstring_view::npos) return false;
    std::wstring_view ref = raw.substr(i + 1, semi - i - 1);
    if (ref == L"lt") out += L'<';
    else if (ref == L"gt") out += L'>';
    else if (ref == L"amp") out += L'&';
    else if (ref == L"apos") out += L'\'';
    else if (ref == L"quot") out += L'"';
    else if (ref.size() >= 2 && ref[0] == L'#') {
      // Only the lower-case "x" introduces hexadecimal digits. In "&#X41;" the "X" is taken for a
      // decimal digit and the reference is refused.
      bool hex = ref[1] == L'x';
      std::wstring_view digits = ref.substr(hex ? 2 : 1);
      if (digits.empty()) return false;
      unsigned long value = 0;
      for (wchar_t d : digits) {
        int v;
        if (d >= L'0' && d <= L'9') v = d - L'0';
        else if (hex && d >= L'a' && d <= L'f') v = d - L'a' + 10;
        else if (hex && d >= L'A' && d <= L'F') v = d - L'A' + 10;
        else return false;
        // For "&#x41;" value goes 4, then 4 * 16 + 1 = 65, the letter A.
        value = value * (hex ? 16 : 10) + v;
        // Testing after every digit keeps value at or below 0x10FFFF before the next
        // multiplication, so a long run of digits cannot overflow it.
        if (value > 0x10FFFF) return false;
      }
      // The null character and lone surrogate halves are no XML characters, however they are
      // written.
      if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return false;
      out += static_cast<wchar_t>(value);
    } else {
      return false;
    }
    // i moves to the ";" and the loop's own step then passes it.
    i = semi;
  }
  return true;
}

// Reads a list such as "xmlns:a='u' xmlns='v'" in one pass, one attribute per turn of the loop.
// Empty or blank text is valid and declares nothing. Entries go into out as they are read, so
// after a false result it may hold the first few and must be dropped.
bool ParseNamespaces(const std::wstring& text, Namespaces& out) {
  size_t i = 0;
  const size_t n = text.size();
  while (true) {
    while (i < n && IsXmlSpace(text[i])) ++i;
    if (i == n) return true;
    // The name is scanned with its colons included and judged afterwards, which lets "xmlns:a:b"
    // be refused as a whole by the check for a second colon.
    size_t nameStart = i;
    if (!IsNameStart(text[i])) return false;
    while (i < n && (IsNameChar(text[i]) || text[i] == L':')) ++i;
    std::wstring_view name(text.data() + nameStart, i - nameStart);
    std::optional<std::wstring_view> prefix;
    if (name.substr(0, 6) == L"xmlns:") {
      prefix = name.substr(6);
      if (prefix->empty() || !IsNameStart((*prefix)[0]) || prefix->find(L':') != std::wstring_view::npos)
        return false;
    } else if (name != L"xmlns") {
      return false;
    }
    while (i < n && IsXmlSpace(text[i])) ++i;
    if (i == n || text[i] != L'=') return false;
    ++i;
    while (i < n && IsXmlSpace(text[i])) ++i;
    if (i == n || (text[i] != L'\'' && text[i] != L'"')) return false;
    // The value ends at the same kind of quote that opened it, so the other kind may occur inside.
    wchar_t quote = text[i++];
    size_t close = text.find(quote, i);
    if (close == std::wstring::npos) return false;
    std::wstring value;
    if (!DecodeAttributeValue(std::wstring_view(text.data() + i, close - i), value)) return false;
    i = close + 1;
    // Attributes are separated by white space.
    if (i < n && !IsXmlSpace(text[i])) return false;
    std::string uri = ToUtf8(value);
    if (!prefix) {
      if (out.defaultUri) return false;  // duplicate attribute
      if (uri == kXmlNamespace || uri == kXmlnsNamespace) return false;
      // An empty URI is stored as well, which differs from having no default: name tests then
      // carry an empty URI to match instead of none.
      out.defaultUri = uri;
      continue;
    }
    std::string p = ToUtf8(*prefix);
    // The prefix "xmlns" cannot be declared at all. "xml" may be declared but only with its own
    // URI, and the two reserved URIs may not go to any other prefix.
    if (p == "xmlns") return false;
    if (p == "xml" ? uri != kXmlNamespace : (uri == kXmlNamespace || uri == kXmlnsNamespace)) return false;
    if (uri.empty()) return false;  // a prefix cannot be undeclared
    // emplace leaves an existing entry alone and reports false, which makes a prefix declared
    // twice an error even when both URIs are equal.
    if (!out.prefixes.emplace(p, uri).second) return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Errors

struct ParseError {
  // Thrown by the lexer and the parser and caught in Select. begin and end are a half-open range
  // of character offsets into the expression.
  std::wstring message;
  size_t begin;
  size_t end;
};

// Puts arrows around the faulty range on a second line. For "a[" the parser meets the end at
// offset 2, so the range is empty and the line reads "a[--><--".
std::wstring FormatError(const ParseError& e, const std::wstring& expression) {
  size_t b = std::min(e.begin, expression.size());
  // std::clamp requires its lower bound not to exceed the upper one; limiting b to the
  // expression's size first guarantees that.
  size_t en = std::clamp(e.end, b, expression.size());
  return e.message + L"\r\n" + expression.substr(0, b) + L"-->" + expression.substr(b, en - b) + L"<--" +
         expression.substr(en);
}

// ---------------------------------------------------------------------------------------------
// Lexer

enum class Tok {
  End, Name, Literal, Number, Slash, DoubleSlash, Dot, DotDot, At, Star, LBracket, RBracket,
  LParen, RParen, Pipe, Compare, Word, Comma, Bang
};

enum class CompareOp { Eq, Ne, Lt, Le, Gt, Ge };

// begin and end give the half-open range of the token in the expression, which error messages mark
// and Describe copies from. The text fields hold something just for the kinds named beside them.
struct Token {
  Tok kind = Tok::End;
  size_t begin = 0, end = 0;
  std::wstring prefix, local;  // Name: "p:l", "p:*" or "l"; Word: the word between the dollars
  std::wstring text;           // Literal: contents; Number: digits
  CompareOp op = CompareOp::Eq;
  bool ignoreCase = false;
};

// Tokens whose text varies are named by their class; operators and punctuation are quoted as the
// user wrote them, so "$ieq$" appears with its dollars.
std::wstring Describe(const Token& t, const std::wstring& expression) {
  switch (t.kind) {
    case Tok::End: return L"EOF";
    case Tok::Name: return L"NAME";
    case Tok::Literal: return L"STRING";
    case Tok::Number: return L"NUMBER";
    default: return expression.substr(t.begin, t.end - t.begin);
  }
}

// Produces one token per call and keeps no state but a position. The parser relies on this: it
// copies the lexer, reads a token from the copy and so looks ahead without moving its own.
class Lexer {
 public:
  explicit Lexer(const std::wstring& text) : text_(text) {}

  Token Next() {
    while (pos_ < text_.size() && IsXmlSpace(text_[pos_])) ++pos_;
    Token t;
    t.begin = pos_;
    if (pos_ >= text_.size()) {
      t.kind = Tok::End;
      t.end = pos_;
      return t;
    }
    wchar_t c = text_[pos_];
    // At the end of the text d is a null character, which matches none of the tests below, so
    // two-character operators need no bounds check of their own.
    wchar_t d = pos_ + 1 < text_.size() ? text_[pos_ + 1] : L'\0';
    auto single = [&](Tok kind, size_t len = 1) {
      t.kind = kind;
      pos_ += len;
      t.end = pos_;
      return t;
    };
    auto compare = [&](CompareOp op, size_t len) {
      t.op = op;
      return single(Tok::Compare, len);
    };
    switch (c) {
      case L'/': return d == L'/' ? single(Tok::DoubleSlash, 2) : single(Tok::Slash);
      case L'@': return single(Tok::At);
      case L'*': return single(Tok::Star);
      case L'[': return single(Tok::LBracket);
      case L']': return single(Tok::RBracket);
      case L'(': return single(Tok::LParen);
      case L')': return single(Tok::RParen);
      case L'|': return single(Tok::Pipe);
      case L',': return single(Tok::Comma);
      case L'=': return compare(CompareOp::Eq, 1);
      case L'!': return d == L'=' ? compare(CompareOp::Ne, 2) : single(Tok::Bang);
      case L'<': return d == L'=' ? compare(CompareOp::Le, 2) : compare(CompareOp::Lt, 1);
      case L'>': return d == L'=' ? compare(CompareOp::Ge, 2) : compare(CompareOp::Gt, 1);
      // A point has three readings: ".." for the parent, a point before a digit as a number such
      // as ".5", and otherwise the context node. The longer forms are tested first.
      case L'.':
        if (d == L'.') return single(Tok::DotDot, 2);
        if (d >= L'0' && d <= L'9') return LexNumber(t);
        return single(Tok::Dot);
      case L'\'':
      case L'"': {
        // There is no escape inside a literal; it runs to the next quote of the same kind, and the
        // other kind can be used freely inside.
        size_t close = text_.find(c, pos_ + 1);
        if (close == std::wstring::npos)
          throw ParseError{L"Unterminated string literal.", pos_, text_.size()};
        t.kind = Tok::Literal;
        t.text = text_.substr(pos_ + 1, close - pos_ - 1);
        pos_ = close + 1;
        t.end = pos_;
        return t;
      }
      case L'$': {
        // Words between dollars are matched exactly, with case and without trimming, so "$ eq $"
        // and "$EQ$" are unknown operators.
        size_t close = text_.find(L'$', pos_ + 1);
        if (close == std::wstring::npos) throw ParseError{L"Unexpected character '$'.", pos_, pos_ + 1};
        std::wstring word = text_.substr(pos_ + 1, close - pos_ - 1);
        size_t end = close + 1;
        static const std::pair<const wchar_t*, CompareOp> kComparisons[] = {
            {L"eq", CompareOp::Eq}, {L"ne", CompareOp::Ne}, {L"lt", CompareOp::Lt},
            {L"le", CompareOp::Le}, {L"gt", CompareOp::Gt}, {L"ge", CompareOp::Ge}};
        for (const auto& [name, op] : kComparisons) {
          if (word == name || word == std::wstring(L"i") + name) {
            // The plain comparison words have two letters, so three letters with a leading "i"
            // mark the form that ignores case: "$ieq$" gives Eq with ignoreCase set, "$eq$" gives
            // Eq alone.
            t.ignoreCase = word[0] == L'i' && word.size() == 3;
            return compare(op, end - pos_);
          }
        }
        // "and" and "or" also work as bare names, which the parser decides from where they stand.
        // The other words are operators only between dollars.
        static const wchar_t* const kWords[] = {L"and", L"or", L"not", L"union", L"intersect", L"any", L"all"};
        for (const wchar_t* w : kWords) {
          if (word == w) {
            t.local = word;
            return single(Tok::Word, end - pos_);
          }
        }
        throw ParseError{L"Unknown operator.", pos_, end};
      }
      default: break;
    }
    if (c >= L'0' && c <= L'9') return LexNumber(t);
    if (IsNameStart(c)) {
      size_t start = pos_;
      while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
      t.kind = Tok::Name;
      t.local = text_.substr(start, pos_ - start);
      // White space is not skipped on either side of the colon: "p:l" and "p:*" are single tokens,
      // while "p: l" fails here and "p :l" fails at the colon as an unexpected character.
      if (pos_ < text_.size() && text_[pos_] == L':') {
        wchar_t after = pos_ + 1 < text_.size() ? text_[pos_ + 1] : L'\0';
        if (after == L'*') {
          t.prefix = t.local;
          t.local = L"*";
          pos_ += 2;
        } else if (IsNameStart(after)) {
          // The increment steps over the colon, so the local part begins right after it. The part
          // before the colon is moved to prefix below, before local is overwritten.
          size_t localStart = ++pos_;
          while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
          t.prefix = t.local;
          t.local = text_.substr(localStart, pos_ - localStart);
        } else {
          throw ParseError{L"Expected a name after ':'.", start, pos_ + 1};
        }
      }
      t.end = pos_;
      return t;
    }
    throw ParseError{L"Unexpected character.", pos_, pos_ + 1};
  }

 private:
  // Takes no sign, so "-1" in an expression fails at the "-". Entered at a digit or at a point
  // that a digit follows; in the second case the first loop reads nothing and the fraction is read
  // after the point.
  Token LexNumber(Token& t) {
    size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= L'0' && text_[pos_] <= L'9') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == L'.') {
      ++pos_;
      while (pos_ < text_.size() && text_[pos_] >= L'0' && text_[pos_] <= L'9') ++pos_;
    }
    t.kind = Tok::Number;
    t.text = text_.substr(start, pos_ - start);
    t.end = pos_;
    return t;
  }

  // A reference, so the expression must outlive the lexer and every copy of it.
  const std::wstring& text_;
  size_t pos_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Expression tree

struct NodeTest {
  // The default, Node, accepts every node, which is what the steps ".", ".." and "//" need. Text
  // takes CDATA sections as well as text nodes, while TextNode takes text nodes alone.
  enum Kind { Name, Text, TextNode, CData, Comment, Pi, Node } kind = Node;
  std::string prefix, local;      // Name; local "*" matches any name
  std::optional<std::string> uri; // Name: match by namespace URI instead of the written prefix
};

// The axes that the syntax can express. A plain name is Child, "@" is Attribute, "." is Self, ".."
// is Parent and "//" adds a DescendantOrSelf step before the next one.
enum class Axis { Child, Attribute, Self, Parent, DescendantOrSelf };

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

// The predicates run in order and for each context node separately, so positions count within one
// parent and not over the whole result.
struct Step {
  Axis axis = Axis::Child;
  NodeTest test;
  std::vector<ExprPtr> predicates;
};

enum class Function { Not, Index, End, NodeName, BaseName, NodeType, Value, Number };

// One struct serves every kind, and kind decides which fields count. Or, And, Compare, Union and
// Intersect have two operands, Not and the function not() have one, and the remaining kinds have
// none.
struct Expr {
  enum Kind { Or, And, Not, Compare, Union, Intersect, Path, Literal, Number, Call } kind;
  std::vector<ExprPtr> operands;
  // Compare
  CompareOp op = CompareOp::Eq;
  bool ignoreCase = false;
  // True for "$all$". False means that one matching value on the left is enough, which is also the
  // meaning when neither word is written.
  bool all = false;
  // Path: an optional filter expression with predicates, or the root, or the context; then steps
  ExprPtr filter;
  std::vector<ExprPtr> filterPredicates;
  // Decides the starting node when there is no filter; with a filter the path starts from the
  // filter's nodes and this is not looked at.
  bool absolute = false;
  std::vector<Step> steps;
  // Literal, Number, Call
  std::string text;
  double number = 0;
  Function function = Function::Not;

  explicit Expr(Kind k) : kind(k) {}
  // Known from the syntax alone, so a wrong operand of a union or a filter is refused while
  // parsing and the evaluator need not check it.
  bool IsNodeSet() const { return kind == Path || kind == Union || kind == Intersect; }
};

// ---------------------------------------------------------------------------------------------
// Parser

class Parser {
 public:
  // The first token is read here, so construction itself can throw ParseError and belongs inside
  // the caller's try block. lexer_ is declared before tok_ and is ready by then.
  Parser(const std::wstring& text, const Namespaces& ns) : text_(text), lexer_(text), ns_(ns) {
    tok_ = lexer_.Next();
  }

  // Each level of binding has its own method, from loosest to tightest: or, and, $not$,
  // comparison, union, path. Input left over after a complete expression is an error: "a b"
  // reports that EOF was expected and NAME was found.
  ExprPtr ParseAll() {
    ExprPtr e = ParseOr();
    if (tok_.kind != Tok::End) ExpectFailed(L"EOF");
    return e;
  }

 private:
  void Advance() { tok_ = lexer_.Next(); }

  [[noreturn]] void ExpectFailed(const std::wstring& expected) {
    throw ParseError{L"Expected token '" + expected + L"' found '" + Describe(tok_, text_) + L"'.", tok_.begin,
                     tok_.end};
  }

  void Expect(Tok kind, const wchar_t* shown) {
    if (tok_.kind != kind) ExpectFailed(shown);
    Advance();
  }

  // Asked only where an operator may stand, so an element may still be called "or": in "or or or"
  // the first and third are steps and the second is the operator. A name with a prefix is never an
  // operator.
  bool IsOperatorWord(const wchar_t* word) const {
    return (tok_.kind == Tok::Word && tok_.local == word) ||
           (tok_.kind == Tok::Name && tok_.prefix.empty() && tok_.local == word);
  }

  // How deep expressions may nest: parentheses, predicates, not(...), and each operator of a
  // chain of "or", "and" or unions (a chain's tree is as deep as its operators are many). The
  // parser and the evaluator recurse as deep as the tree, so a deeper expression is refused
  // rather than running the thread out of stack; real expressions nest a few levels.
  static constexpr size_t kMaxNesting = 256;

  // Counts one level from construction to destruction.
  class Nesting {
   public:
    // If Deeper throws, this object was never completed and its destructor does not run. That is
    // why Deeper must leave the count unchanged when it refuses.
    explicit Nesting(Parser& parser) : parser_(parser) {
      parser_.Deeper();
    }
    ~Nesting() { --parser_.nesting_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    Parser& parser_;
  };

  // The levels that a chain's operators add, given back when the chain ends.
  class ChainNesting {
   public:
    // Remembers the level at the start because the number of operators is not known in advance. "a
    // or b or c" builds Or(Or(a, b), c) and takes two levels on top of that start.
    explicit ChainNesting(Parser& parser) : parser_(parser), start_(parser.nesting_) {}
    ~ChainNesting() { parser_.nesting_ = start_; }
    ChainNesting(const ChainNesting&) = delete;
    ChainNesting& operator=(const ChainNesting&) = delete;
    void Operator() { parser_.Deeper(); }

   private:
    Parser& parser_;
    size_t start_;
  };

  void Deeper() {
    // Testing before counting keeps the count right when a level is refused. The whole expression
    // takes one level itself, so 255 nested pairs of parentheses around a name are accepted and
    // 256 are not.
    if (nesting_ >= kMaxNesting)
      throw ParseError{L"The expression is nested too deeply.", tok_.begin, tok_.end};
    ++nesting_;
  }

  static ExprPtr Binary(Expr::Kind kind, ExprPtr l, ExprPtr r) {
    auto e = std::make_unique<Expr>(kind);
    e->operands.push_back(std::move(l));
    e->operands.push_back(std::move(r));
    return e;
  }

  // The entry for the whole expression, each pair of parentheses, each predicate and the argument
  // of not(), so the one level taken here covers all those ways of nesting.
  ExprPtr ParseOr() {
    Nesting level(*this);
    // Declared after level so that it is destroyed first: it puts the count back to the value that
    // includes level, and level then takes off its own one.
    ChainNesting chain(*this);
    ExprPtr l = ParseAnd();
    while (IsOperatorWord(L"or")) {
      chain.Operator();
      Advance();
      l = Binary(Expr::Or, std::move(l), ParseAnd());
    }
    return l;
  }

  ExprPtr ParseAnd() {
    ChainNesting chain(*this);
    ExprPtr l = ParseNot();
    while (IsOperatorWord(L"and")) {
      chain.Operator();
      Advance();
      l = Binary(Expr::And, std::move(l), ParseNot());
    }
    return l;
  }

  // "$not$" binds more loosely than a comparison: "$not$ a = 1" negates the comparison, not a. It
  // calls itself for repeated "$not$" without passing through ParseOr, so it has to count its own
  // level.
  ExprPtr ParseNot() {
    if (tok_.kind == Tok::Word && tok_.local == L"not") {
      Nesting level(*this);
      Advance();
      auto e = std::make_unique<Expr>(Expr::Not);
      e->operands.push_back(ParseNot());
      return e;
    }
    return ParseCompare();
  }

  // Reads at most one comparison. In "a = b = c" the second "=" is left over and whoever called
  // for the expression refuses it. "$any$" and "$all$" stand before the left operand and are an
  // error when no comparison follows.
  ExprPtr ParseCompare() {
    std::optional<bool> all;
    if (tok_.kind == Tok::Word && (tok_.local == L"any" || tok_.local == L"all")) {
      all = tok_.local == L"all";
      Advance();
    }
    ExprPtr l = ParseUnion();
    if (tok_.kind != Tok::Compare) {
      if (all) ExpectFailed(L"=");
      return l;
    }
    auto e = std::make_unique<Expr>(Expr::Compare);
    e->op = tok_.op;
    e->ignoreCase = tok_.ignoreCase;
    e->all = all.value_or(false);
    Advance();
    e->operands.push_back(std::move(l));
    e->operands.push_back(ParseUnion());
    return e;
  }

  // "|", "$union$" and "$intersect$" bind equally and group from the left, so "a | b $intersect$
  // c" intersects the union of a and b with c.
  ExprPtr ParseUnion() {
    size_t begin = tok_.begin;
    ChainNesting chain(*this);
    ExprPtr l = ParsePath();
    while (tok_.kind == Tok::Pipe || (tok_.kind == Tok::Word && (tok_.local == L"union" || tok_.local == L"intersect"))) {
      chain.Operator();
      Expr::Kind kind = tok_.kind == Tok::Word && tok_.local == L"intersect" ? Expr::Intersect : Expr::Union;
      Advance();
      size_t rightBegin = tok_.begin;
      ExprPtr r = ParsePath();
      // The left side can fail only on the first turn, since after that it is a union or
      // intersection itself. For "1 | a" the marked range runs from the 1 up to the a, giving
      // "-->1 | <--a".
      if (!l->IsNodeSet()) throw ParseError{L"Expression must evaluate to a node-set.", begin, rightBegin};
      if (!r->IsNodeSet()) throw ParseError{L"Expression must evaluate to a node-set.", rightBegin, tok_.begin};
      l = Binary(kind, std::move(l), std::move(r));
    }
    return l;
  }

  // The functions that yield a value. Names are matched with case, so "nodename" is unknown, and f
  // is written only when the result is true.
  static bool IsValueFunction(const std::wstring& name, Function& f) {
    static const std::pair<const wchar_t*, Function> kFunctions[] = {
        {L"not", Function::Not},         {L"index", Function::Index},       {L"end", Function::End},
        {L"nodeName", Function::NodeName}, {L"baseName", Function::BaseName}, {L"nodeType", Function::NodeType},
        {L"value", Function::Value},     {L"number", Function::Number}};
    for (const auto& [n, fn] : kFunctions) {
      if (name == n) {
        f = fn;
        return true;
      }
    }
    return false;
  }

  static bool IsNodeTypeTest(const std::wstring& name, NodeTest::Kind& kind) {
    static const std::pair<const wchar_t*, NodeTest::Kind> kTests[] = {
        {L"text", NodeTest::Text},     {L"textnode", NodeTest::TextNode}, {L"cdata", NodeTest::CData},
        {L"comment", NodeTest::Comment}, {L"pi", NodeTest::Pi},            {L"node", NodeTest::Node}};
    for (const auto& [n, k] : kTests) {
      if (name == n) {
        kind = k;
        return true;
      }
    }
    return false;
  }

  // Tells "/" alone, which is the root, from "/" followed by a step.
  bool StartsStep() const {
    return tok_.kind == Tok::Dot || tok_.kind == Tok::DotDot || tok_.kind == Tok::At || tok_.kind == Tok::Star ||
           tok_.kind == Tok::Name;
  }

  // Reads one operand. The first token decides between literal, number, parentheses and path; a
  // leading name needs one more token of look-ahead, because "value" may be an element and
  // "value()" is a function.
  ExprPtr ParsePath() {
    if (tok_.kind == Tok::Literal) {
      auto e = std::make_unique<Expr>(Expr::Literal);
      e->text = ToUtf8(tok_.text);
      Advance();
      return e;
    }
    if (tok_.kind == Tok::Number) {
      auto e = std::make_unique<Expr>(Expr::Number);
      e->number = ParseNumber(ToUtf8(tok_.text));
      Advance();
      return e;
    }
    auto path = std::make_unique<Expr>(Expr::Path);
    if (tok_.kind == Tok::LParen) {
      size_t begin = tok_.begin;
      Advance();
      ExprPtr inner = ParseOr();
      Expect(Tok::RParen, L")");
      // Parentheses that nothing further follows just group, so the inner expression is returned
      // as it is and may be of any kind, such as "(a or b)". A predicate or step after them needs
      // nodes to work on.
      if (tok_.kind != Tok::LBracket && tok_.kind != Tok::Slash && tok_.kind != Tok::DoubleSlash) return inner;
      if (!inner->IsNodeSet()) throw ParseError{L"Expression must evaluate to a node-set.", begin, tok_.begin};
      // The predicates of a filter run over the whole set at once: "(a/b)[0]" is a single node,
      // whereas "a/b[0]" is the first b of every a.
      path->filter = std::move(inner);
      ParsePredicates(path->filterPredicates);
      if (tok_.kind == Tok::Slash || tok_.kind == Tok::DoubleSlash) ParseRelative(*path, true);
      return path;
    }
    if (tok_.kind == Tok::Name && tok_.prefix.empty()) {
      Function f;
      std::wstring name = tok_.local;
      Token nameTok = tok_;
      // lexer_ already stands behind tok_, so the copy's next token is the one after the name.
      // Neither lexer_ nor tok_ has moved if this turns out to be a plain step.
      Lexer peek = lexer_;
      Token after = peek.Next();
      if (after.kind == Tok::LParen) {
        NodeTest::Kind kind;
        if (IsNodeTypeTest(name, kind)) {
          // A node-type test such as "text()" is a step and not a value, so nothing is consumed
          // here and ParseStep reads it again from the name.
          ParseRelative(*path, false);
          return path;
        }
        if (!IsValueFunction(name, f)) throw ParseError{L"Unknown method.", nameTok.begin, after.end};
        // Passes the name and then the opening parenthesis.
        Advance();
        Advance();
        auto call = std::make_unique<Expr>(Expr::Call);
        call->function = f;
        // not() is the one function with an argument. For the others the closing parenthesis must
        // follow at once, so "value(a)" fails at the a.
        if (f == Function::Not) {
          call->operands.push_back(ParseOr());
        }
        Expect(Tok::RParen, L")");
        return call;
      }
    }
    if (tok_.kind == Tok::Slash) {
      path->absolute = true;
      Advance();
      // "/" may stand alone and then selects the root. "//" may not: its branch goes straight to
      // the steps, which fail when none follows.
      if (StartsStep()) ParseSteps(*path);
      return path;
    }
    if (tok_.kind == Tok::DoubleSlash) {
      path->absolute = true;
      ParseRelative(*path, true);
      return path;
    }
    if (!StartsStep()) {
      throw ParseError{L"Unexpected token '" + Describe(tok_, text_) + L"'.", tok_.begin, tok_.end};
    }
    ParseSteps(*path);
    return path;
  }

  // Parses "/" or "//" followed by steps (when afterSeparator), or steps directly.
  void ParseRelative(Expr& path, bool afterSeparator) {
    if (afterSeparator) {
      // "//b" means b children of any node at or below the start, so it becomes a DescendantOrSelf
      // step followed by the Child step for b.
      if (tok_.kind == Tok::DoubleSlash) path.steps.push_back(DescendantOrSelf());
      Advance();
    }
    ParseSteps(path);
  }

  static Step DescendantOrSelf() {
    Step s;
    s.axis = Axis::DescendantOrSelf;
    return s;
  }

  // Needs at least one step. Each "//" between steps inserts an extra step, so "a//b" yields
  // three.
  void ParseSteps(Expr& path) {
    path.steps.push_back(ParseStep());
    while (tok_.kind == Tok::Slash || tok_.kind == Tok::DoubleSlash) {
      if (tok_.kind == Tok::DoubleSlash) path.steps.push_back(DescendantOrSelf());
      Advance();
      path.steps.push_back(ParseStep());
    }
  }

  // A declared prefix is replaced by its URI, so the document may use another prefix for it; an
  // undeclared one leaves uri unset and is compared as text. As in XML, the default namespace does
  // not apply to attributes, and "*" stays open to all namespaces. With "xmlns='u'", "a" finds
  // elements a in u while "@a" finds attributes a without a prefix.
  NodeTest NameTest(const Token& t, bool attribute) const {
    NodeTest test;
    test.kind = NodeTest::Name;
    test.prefix = ToUtf8(t.prefix);
    test.local = ToUtf8(t.local);
    if (!test.prefix.empty()) {
      auto it = ns_.prefixes.find(test.prefix);
      if (it != ns_.prefixes.end()) test.uri = it->second;
    } else if (!attribute && ns_.defaultUri && test.local != "*") {
      test.uri = *ns_.defaultUri;
    }
    return test;
  }

  // Cases that leave step.test alone keep its default, which accepts every node.
  Step ParseStep() {
    Step step;
    switch (tok_.kind) {
      case Tok::Dot:
        step.axis = Axis::Self;
        Advance();
        break;
      case Tok::DotDot:
        step.axis = Axis::Parent;
        Advance();
        break;
      case Tok::Star:
        step.test.kind = NodeTest::Name;
        step.test.local = "*";
        Advance();
        break;
      case Tok::At:
        step.axis = Axis::Attribute;
        Advance();
        if (tok_.kind == Tok::Star) {
          step.test.kind = NodeTest::Name;
          step.test.local = "*";
        } else if (tok_.kind == Tok::Name) {
          step.test = NameTest(tok_, true);
        } else {
          ExpectFailed(L"NAME");
        }
        // Passes the "*" or the name, for both branches above.
        Advance();
        break;
      case Tok::Name: {
        // ParsePath looks ahead for the first step of a path only; this look-ahead serves the
        // later ones, such as the second step of "a/text()".
        Lexer peek = lexer_;
        Token after = peek.Next();
        if (after.kind == Tok::LParen) {
          NodeTest::Kind kind;
          if (!tok_.prefix.empty() || !IsNodeTypeTest(tok_.local, kind))
            throw ParseError{L"Unknown method.", tok_.begin, after.end};
          step.test.kind = kind;
          // Passes the test's name and its opening parenthesis; the tests take no argument.
          Advance();
          Advance();
          Expect(Tok::RParen, L")");
        } else {
          step.test = NameTest(tok_, false);
          Advance();
        }
        break;
      }
      default:
        throw ParseError{L"Unexpected token '" + Describe(tok_, text_) + L"'.", tok_.begin, tok_.end};
    }
    // Every form of step may have predicates, "." and ".." included.
    ParsePredicates(step.predicates);
    return step;
  }

  // Each predicate is a complete expression read by ParseOr, which also counts its nesting level.
  // "[a][b]" is kept as two predicates and not joined by "and", because the second counts
  // positions among the nodes the first has kept.
  void ParsePredicates(std::vector<ExprPtr>& predicates) {
    while (tok_.kind == Tok::LBracket) {
      Advance();
      predicates.push_back(ParseOr());
      Expect(Tok::RBracket, L"]");
    }
  }

  const std::wstring& text_;
  Lexer lexer_;
  // A reference: the declarations must outlive the parser. The finished tree copies the URIs it
  // needs and no longer depends on them.
  const Namespaces& ns_;
  Token tok_;
  size_t nesting_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Evaluation

using NodeList = std::vector<xmlNodePtr>;

// The result of evaluating an expression. kind says which one of the other fields holds it; the
// rest keep their defaults.
struct Value {
  enum Kind { Nodes, String, Number, Boolean } kind = Boolean;
  NodeList nodes;
  std::string text;
  double number = 0;
  bool boolean = false;
};

Value MakeBool(bool b) {
  Value v;
  v.kind = Value::Boolean;
  v.boolean = b;
  return v;
}

Value MakeNumber(double d) {
  Value v;
  v.kind = Value::Number;
  v.number = d;
  return v;
}

Value MakeString(std::string s) {
  Value v;
  v.kind = Value::String;
  v.text = std::move(s);
  return v;
}

// Attributes are excluded although libxml2 keeps an attribute's value as child nodes, so a child
// step from an attribute finds nothing.
bool IsContainer(const xmlNode* n) {
  return n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE || n->type == XML_HTML_DOCUMENT_NODE ||
         n->type == XML_DOCUMENT_FRAG_NODE;
}

// Nodes that the language sees as children: no DTD, declarations or XInclude markers.
bool IsChildNode(const xmlNode* n) {
  // Entity references are not listed either, so steps pass over them, though AppendText does
  // include their text.
  switch (n->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      return true;
    default:
      return false;
  }
}

// The prefix, local name and namespace URI of an element or attribute. A node named "p:l" that
// carries no namespace (created by name only) still has the prefix p as written.
struct QName {
  // Views into strings that belong to the tree, valid as long as the node and its namespace are
  // neither changed nor freed.
  std::string_view prefix, local, uri;
};

QName NameOf(const xmlNode* n) {
  QName q;
  // xmlAttr and xmlNode agree only in their common leading fields, which end before ns, so an
  // attribute's namespace is read through its real type.
  const xmlNs* ns = n->type == XML_ATTRIBUTE_NODE ? reinterpret_cast<const xmlAttr*>(n)->ns : n->ns;
  q.local = View(n->name);
  if (ns) {
    q.prefix = View(ns->prefix);
    q.uri = View(ns->href);
  } else if (size_t colon = q.local.find(':'); colon != std::string_view::npos) {
    q.prefix = q.local.substr(0, colon);
    q.local = q.local.substr(colon + 1);
  }
  return q;
}

// The local name comes first, then the URI if the test has one, then the written prefix. Without a
// default declaration "a" therefore finds an element a that has no prefix, even if the document
// puts it in a namespace by its own "xmlns", but does not find "p:a".
bool NameMatches(const NodeTest& test, const xmlNode* n) {
  QName q = NameOf(n);
  if (test.local != "*" && test.local != q.local) return false;
  if (test.uri) return *test.uri == q.uri;
  if (test.prefix.empty()) return test.local == "*" || q.prefix.empty();
  return test.prefix == q.prefix;
}

bool Matches(const NodeTest& test, Axis axis, const xmlNode* n) {
  switch (test.kind) {
    case NodeTest::Name:
      // "*" and names select attributes on the attribute axis and elements on all others, so "*"
      // never returns text or comments.
      if (axis == Axis::Attribute ? n->type != XML_ATTRIBUTE_NODE : n->type != XML_ELEMENT_NODE) return false;
      return NameMatches(test, n);
    case NodeTest::Text: return n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE;
    case NodeTest::TextNode: return n->type == XML_TEXT_NODE;
    case NodeTest::CData: return n->type == XML_CDATA_SECTION_NODE;
    case NodeTest::Comment: return n->type == XML_COMMENT_NODE;
    case NodeTest::Pi: return n->type == XML_PI_NODE;
    case NodeTest::Node: return true;
  }
  return false;
}

// visited counts the nodes the walk passes.
void AppendText(const xmlNode* n, std::string& out, size_t& visited) {
  // Comments and processing instructions inside an element add nothing: "<a>x<!--c-->y</a>" gives
  // "xy".
  for (const xmlNode* c = n->children; c; c = c->next) {
    ++visited;
    switch (c->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        out += View(c->content);
        break;
      case XML_ELEMENT_NODE:
        AppendText(c, out, visited);
        break;
      case XML_ENTITY_REF_NODE:
        // In libxml2 the child of an entity reference is the entity's declaration. It is passed as
        // the parent of the next walk, so its content is read but not its siblings, which are
        // other declarations of the DTD.
        if (c->children) AppendText(c->children, out, visited);  // the entity's own content
        break;
      default:
        break;
    }
  }
}

// The text value of a node: an element's (or document's) descendant text, an attribute's value,
// the content of a text, comment or processing instruction.
std::string StringValue(const xmlNode* n, size_t& visited) {
  std::string out;
  switch (n->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      out = View(n->content);
      break;
    default:
      // Serves attributes as well, since libxml2 holds their value as text and entity reference
      // children.
      AppendText(n, out, visited);
      break;
  }
  return out;
}

// Maps to the nodeType numbers of the DOM; a kind without a number here gives 0.
LONG DomNodeType(const xmlNode* n) {
  switch (n->type) {
    case XML_ELEMENT_NODE: return 1;
    case XML_ATTRIBUTE_NODE: return 2;
    case XML_TEXT_NODE: return 3;
    case XML_CDATA_SECTION_NODE: return 4;
    case XML_ENTITY_REF_NODE: return 5;
    case XML_PI_NODE: return 7;
    case XML_COMMENT_NODE: return 8;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return 9;
    case XML_DOCUMENT_FRAG_NODE: return 11;
    default: return 0;
  }
}

// A string counts as true when it is not empty, so "0" and "false" are true. NaN is false like 0,
// although NaN != 0 holds, hence the separate test.
bool ToBool(const Value& v) {
  switch (v.kind) {
    case Value::Nodes: return !v.nodes.empty();
    case Value::String: return !v.text.empty();
    case Value::Number: return v.number != 0 && !std::isnan(v.number);
    case Value::Boolean: return v.boolean;
  }
  return false;
}

std::wstring Folded(std::string_view s) {
  return platform::LowerText(FromUtf8(s));
}

// For NaN every operator but Ne is false, so text that is no number satisfies only "!=" against a
// number. Strings are ordered character by character, which puts "10" before "9".
template <typename T>
bool Holds(CompareOp op, const T& l, const T& r) {
  switch (op) {
    case CompareOp::Eq: return l == r;
    case CompareOp::Ne: return l != r;
    case CompareOp::Lt: return l < r;
    case CompareOp::Le: return l <= r;
    case CompareOp::Gt: return l > r;
    case CompareOp::Ge: return l >= r;
  }
  return false;
}

// An evaluation that would take longer than its budget.
struct TooComplex {};

// Walks the expression tree for one selection. The node ranks and the work counter last as long as
// the object, so the tree must not change meanwhile and the budget covers the whole evaluation.
class Evaluator {
 public:
  explicit Evaluator(xmlNodePtr root) : root_(root) {}

  // Evaluates an expression that yields nodes. pos is the zero-based position of node in the list
  // being filtered and size is that list's length; index() and end() read them inside predicates.
  NodeList Nodes(const Expr& e, xmlNodePtr node, size_t pos, size_t size) {
    switch (e.kind) {
      case Expr::Path: return EvalPath(e, node, pos, size);
      case Expr::Union: {
        NodeList l = Nodes(*e.operands[0], node, pos, size);
        NodeList r = Nodes(*e.operands[1], node, pos, size);
        Spend(l.size() + r.size());
        l.insert(l.end(), r.begin(), r.end());
        // The two lists may overlap and interleave, so the joined list is sorted and cleared of
        // duplicates.
        Normalize(l);
        return l;
      }
      case Expr::Intersect: {
        NodeList l = Nodes(*e.operands[0], node, pos, size);
        NodeList r = Nodes(*e.operands[1], node, pos, size);
        Spend(l.size() + r.size());
        // Sorted by address just to allow the binary search. The result is what remains of the
        // left list and keeps that list's order, so it needs no further sorting.
        std::sort(r.begin(), r.end());
        std::erase_if(l, [&](xmlNodePtr n) { return !std::binary_search(r.begin(), r.end(), n); });
        return l;
      }
      // Not reached: the parser, Select and Eval pass only the three kinds that IsNodeSet accepts.
      default: return {};
    }
  }

 private:
  Value Eval(const Expr& e, xmlNodePtr node, size_t pos, size_t size) {
    switch (e.kind) {
      case Expr::Or:
        // The right operand is evaluated only when the left one is false, and for And only when it
        // is true, which also saves its share of the budget.
        return MakeBool(ToBool(Eval(*e.operands[0], node, pos, size)) || ToBool(Eval(*e.operands[1], node, pos, size)));
      case Expr::And:
        return MakeBool(ToBool(Eval(*e.operands[0], node, pos, size)) && ToBool(Eval(*e.operands[1], node, pos, size)));
      case Expr::Not: return MakeBool(!ToBool(Eval(*e.operands[0], node, pos, size)));
      case Expr::Compare:
        return MakeBool(Compare(e, Eval(*e.operands[0], node, pos, size), Eval(*e.operands[1], node, pos, size)));
      case Expr::Path:
      case Expr::Union:
      case Expr::Intersect: {
        Value v;
        v.kind = Value::Nodes;
        v.nodes = Nodes(e, node, pos, size);
        return v;
      }
      case Expr::Literal: return MakeString(e.text);
      case Expr::Number: return MakeNumber(e.number);
      case Expr::Call: return Call(e, node, pos, size);
    }
    return MakeBool(false);
  }

  Value Call(const Expr& e, xmlNodePtr node, size_t pos, size_t size) {
    switch (e.function) {
      case Function::Not: return MakeBool(!ToBool(Eval(*e.operands[0], node, pos, size)));
      // Positions count from 0, so "[index() = 0]" keeps the first node.
      case Function::Index: return MakeNumber(static_cast<double>(pos));
      // For a list of three nodes this is true at pos 2.
      case Function::End: return MakeBool(pos + 1 == size);
      case Function::NodeName: {
        // Nodes without a qualified name get the DOM's fixed names such as "#text"; a processing
        // instruction gets its target.
        if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE) return MakeString(DomName(node));
        QName q = NameOf(node);
        std::string name = q.prefix.empty() ? std::string(q.local) : std::string(q.prefix) + ":" + std::string(q.local);
        return MakeString(name);
      }
      case Function::BaseName:
        if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE) return MakeString(std::string());
        return MakeString(std::string(NameOf(node).local));
      case Function::NodeType: return MakeNumber(DomNodeType(node));
      case Function::Value: return MakeString(Text(node));
      case Function::Number: return MakeNumber(ParseNumber(Text(node)));
    }
    return MakeBool(false);
  }

  static std::string DomName(const xmlNode* n) {
    switch (n->type) {
      case XML_TEXT_NODE: return "#text";
      case XML_CDATA_SECTION_NODE: return "#cdata-section";
      case XML_COMMENT_NODE: return "#comment";
      case XML_DOCUMENT_NODE:
      case XML_HTML_DOCUMENT_NODE: return "#document";
      case XML_DOCUMENT_FRAG_NODE: return "#document-fragment";
      default: return std::string(View(n->name));
    }
  }

  // The text value of a node, its walk paid for.
  std::string Text(const xmlNode* n) {
    // The text is built first and charged afterwards, because the length of the walk is not known
    // before.
    size_t visited = 0;
    std::string text = StringValue(n, visited);
    Spend(visited);
    return text;
  }

  // The values a comparison operand stands for.
  std::vector<std::string> Texts(const Value& v) {
    if (v.kind == Value::Nodes) {
      std::vector<std::string> out;
      out.reserve(v.nodes.size());
      for (xmlNodePtr n : v.nodes) out.push_back(Text(n));
      return out;
    }
    // Reached for strings only: Compare deals with booleans before calling this and does not call
    // it for numbers.
    return {v.text};
  }

  bool Compare(const Expr& e, const Value& l, const Value& r) {
    // One boolean side turns the other into a boolean too, so "end() = 1" holds for the last node
    // because 1 counts as true. As integers, false orders before true.
    if (l.kind == Value::Boolean || r.kind == Value::Boolean) {
      return Holds(e.op, static_cast<int>(ToBool(l)), static_cast<int>(ToBool(r)));
    }
    // A number keeps its list empty and is counted as a single value below, so it is not turned
    // into text and back.
    std::vector<std::string> left = l.kind == Value::Number ? std::vector<std::string>{} : Texts(l);
    std::vector<std::string> right = r.kind == Value::Number ? std::vector<std::string>{} : Texts(r);
    // Every pair may be compared.
    Spend(std::max<size_t>(left.size(), 1) * std::max<size_t>(right.size(), 1));
    // Tells whether one left value holds against at least one right value.
    auto holdsFor = [&](size_t li) {
      if (l.kind == Value::Number || r.kind == Value::Number) {
        // With a number on either side the comparison is numeric and the other side's text is
        // parsed. Without one it is textual, so two elements holding 10 and 9 compare as strings
        // and the 10 is the smaller.
        double lv = l.kind == Value::Number ? l.number : ParseNumber(left[li]);
        size_t count = r.kind == Value::Number ? 1 : right.size();
        for (size_t ri = 0; ri < count; ++ri) {
          double rv = r.kind == Value::Number ? r.number : ParseNumber(right[ri]);
          if (Holds(e.op, lv, rv)) return true;
        }
        return false;
      }
      for (const std::string& rv : right) {
        // Ignoring case matters for text alone; the numeric branch above does not look at the
        // flag.
        if (e.ignoreCase ? Holds(e.op, Folded(left[li]), Folded(rv)) : Holds(e.op, left[li], rv)) return true;
      }
      return false;
    };
    size_t count = l.kind == Value::Number ? 1 : left.size();
    // "$all$" asks every left value to hold against some right value, not against all of them. The
    // loop stops at the first value that settles the answer.
    for (size_t li = 0; li < count; ++li) {
      bool holds = holdsFor(li);
      if (holds && !e.all) return true;
      if (!holds && e.all) return false;
    }
    // Without left values the loop never runs: "$all$" is then true and the ordinary comparison is
    // false.
    return e.all;
  }

  // Starts from the filter's nodes, the root or the context node, and feeds the result of each
  // step into the next. pos and size are handed on to the filter alone, since predicates of steps
  // count in their own lists.
  NodeList EvalPath(const Expr& e, xmlNodePtr node, size_t pos, size_t size) {
    Spend(kPathWork);
    NodeList current;
    if (e.filter) {
      current = Nodes(*e.filter, node, pos, size);
      ApplyPredicates(e.filterPredicates, current);
    } else {
      current.push_back(e.absolute ? root_ : node);
    }
    for (const Step& step : e.steps) {
      if (current.empty()) break;
      current = ApplyStep(current, step);
    }
    return current;
  }

  NodeList ApplyStep(const NodeList& contexts, const Step& step) {
    NodeList out;
    NodeList found;
    for (xmlNodePtr context : contexts) {
      found.clear();
      Collect(context, step, found);
      // Applied before the nodes join out, so each context node has its own positions: "a/b[0]"
      // returns one b for every a that has any.
      ApplyPredicates(step.predicates, found);
      out.insert(out.end(), found.begin(), found.end());
    }
    // One context gives its nodes in document order and once each. Several can repeat or
    // interleave them: ".." from two siblings finds the same parent twice.
    if (contexts.size() > 1) Normalize(out);
    return out;
  }

  void Collect(xmlNodePtr context, const Step& step, NodeList& found) {
    // Starts at 1 for the context node, so a step that finds nothing still costs something.
    size_t visited = 1;
    CollectNodes(context, step, found, visited);
    Spend(visited);
  }

  static void CollectNodes(xmlNodePtr context, const Step& step, NodeList& found, size_t& visited) {
    switch (step.axis) {
      case Axis::Child:
        if (!IsContainer(context)) return;
        // Every child passed is counted, whether it matches or not, since the budget measures time
        // and not results.
        for (xmlNodePtr c = context->children; c; c = c->next, ++visited) {
          if (IsChildNode(c) && Matches(step.test, step.axis, c)) found.push_back(c);
        }
        return;
      case Axis::Attribute:
        if (context->type != XML_ELEMENT_NODE) return;
        for (xmlAttrPtr a = context->properties; a; a = a->next, ++visited) {
          // xmlAttr begins with the same common fields as xmlNode, among them type and name, so
          // the matching code can take it as a node.
          xmlNodePtr n = reinterpret_cast<xmlNodePtr>(a);
          if (Matches(step.test, step.axis, n)) found.push_back(n);
        }
        return;
      case Axis::Self:
        if (Matches(step.test, step.axis, context)) found.push_back(context);
        return;
      case Axis::Parent:
        if (context->parent && Matches(step.test, step.axis, context->parent)) found.push_back(context->parent);
        return;
      case Axis::DescendantOrSelf: {
        // Added without a test, because steps on this axis are made for "//" and accept every
        // node. An attribute or text node as context yields just itself.
        found.push_back(context);
        if (!IsContainer(context)) return;
        // Pre-order walk over the children, without recursion.
        xmlNodePtr n = context->children;
        while (n) {
          ++visited;
          if (IsChildNode(n)) found.push_back(n);
          // Descends into elements only. The child pointer of an entity reference leads into the
          // DTD, and climbing back from there would not return to this place.
          if (n->type == XML_ELEMENT_NODE && n->children) {
            n = n->children;
            continue;
          }
          while (n && n != context && !n->next) n = n->parent;
          // The climb stops at the context node, which keeps the walk from running on into the
          // context's own siblings.
          if (!n || n == context) break;
          n = n->next;
        }
        return;
      }
    }
  }

  // Each predicate sees the list left by the one before, so "b[@x][0]" is the first b that has x,
  // while "b[0][@x]" is the first b provided that it has x.
  void ApplyPredicates(const std::vector<ExprPtr>& predicates, NodeList& nodes) {
    for (const ExprPtr& p : predicates) {
      NodeList kept;
      const size_t size = nodes.size();
      Spend(size);
      for (size_t i = 0; i < size; ++i) {
        Value v = Eval(*p, nodes[i], i, size);
        // A numeric result selects by zero-based position instead of counting as true or false:
        // "[1]" keeps the second node, and "[1.5]" keeps none.
        bool keep = v.kind == Value::Number ? v.number == static_cast<double>(i) : ToBool(v);
        if (keep) kept.push_back(nodes[i]);
      }
      nodes.swap(kept);
      if (nodes.empty()) return;
    }
  }

  // Sorts into document order and drops duplicates.
  void Normalize(NodeList& nodes) {
    if (nodes.size() < 2) return;
    // A sort, each comparison by a look-up of the node's rank.
    Spend(nodes.size() * std::bit_width(nodes.size()));
    // The tree is numbered at the first need and the ranks are kept for later calls. Afterwards
    // the map holds at least the root, so being empty reliably means not yet numbered.
    if (order_.empty()) NumberTree();
    auto rank = [&](xmlNodePtr n) {
      auto it = order_.find(n);
      // A node that the numbering did not reach sorts behind all others, and several such nodes
      // are ordered by address.
      return it == order_.end() ? std::numeric_limits<size_t>::max() : it->second;
    };
    std::vector<std::pair<size_t, xmlNodePtr>> ranked;
    ranked.reserve(nodes.size());
    for (xmlNodePtr n : nodes) ranked.emplace_back(rank(n), n);
    std::sort(ranked.begin(), ranked.end());
    // Duplicates have equal rank and equal pointer, so after the sort they stand next to each
    // other, as std::unique requires.
    ranked.erase(std::unique(ranked.begin(), ranked.end()), ranked.end());
    nodes.clear();
    for (const auto& [r, n] : ranked) nodes.push_back(n);
  }

  // Numbers every node of the tree in document order: a node, then its attributes, then its
  // children.
  void NumberTree() {
    size_t next = 0;
    auto number = [&](xmlNodePtr n) {
      // For an element a with an attribute x and a child b the ranks are a 0, x 1 and b 2. The
      // walk below has the same shape as that of the DescendantOrSelf step, with the root as its
      // limit.
      order_[n] = next++;
      if (n->type == XML_ELEMENT_NODE) {
        for (xmlAttrPtr a = n->properties; a; a = a->next) order_[reinterpret_cast<xmlNodePtr>(a)] = next++;
      }
    };
    number(root_);
    if (!IsContainer(root_)) return;
    xmlNodePtr n = root_->children;
    while (n) {
      number(n);
      if (n->type == XML_ELEMENT_NODE && n->children) {
        n = n->children;
        continue;
      }
      while (n && n != root_ && !n->next) n = n->parent;
      if (!n || n == root_) break;
      n = n->next;
    }
  }

  // The work an evaluation may do: at least kMinWork units (a node looked at, a predicate or a
  // comparison made, a path evaluated: kPathWork), or kWorkPerNode for each node of the tree, whichever is more. Expressions
  // that would take longer (predicates nested in predicates, each running over the whole
  // document, grow as a power of the document's size) fail instead of holding the thread for
  // minutes; every expression that is linear or nearly so in the document stays far below.
  static constexpr size_t kMinWork = 2'000'000;
  static constexpr size_t kWorkPerNode = 100;
  // A path evaluated costs as much as some 20 nodes looked at (its node lists are made and freed
  // whatever it finds): a predicate holding a path that finds little, such as "/*", is evaluated
  // once per node of the predicate's step, and without this charge an expression nesting such
  // predicates ran some 40 times as many paths as one nesting "//*" within the same budget.
  static constexpr size_t kPathWork = 20;

  // Called wherever work is done, and ends the evaluation by throwing TooComplex. The tree is
  // counted only when the minimum is used up, so ordinary selections never pay for that walk.
  void Spend(size_t units) {
    work_ += units;
    if (work_ <= limit_) return;
    if (!limitFromTree_) {
      limitFromTree_ = true;
      // The two bounds meet at 20,000 nodes; a tree of 50,000 nodes raises the limit to 5,000,000
      // units.
      limit_ = std::max(kMinWork, kWorkPerNode * CountNodes());
      if (work_ <= limit_) return;
    }
    throw TooComplex{};
  }

  // The nodes of the tree, attributes included.
  size_t CountNodes() const {
    // Follows the same walk as NumberTree and so counts the nodes that would get a rank. It
    // charges nothing, since it runs from within Spend.
    size_t count = 0;
    auto add = [&](xmlNodePtr n) {
      ++count;
      if (n->type == XML_ELEMENT_NODE)
        for (xmlAttrPtr a = n->properties; a; a = a->next) ++count;
    };
    add(root_);
    if (!IsContainer(root_)) return count;
    xmlNodePtr n = root_->children;
    while (n) {
      add(n);
      if (n->type == XML_ELEMENT_NODE && n->children) {
        n = n->children;
        continue;
      }
      while (n && n != root_ && !n->next) n = n->parent;
      if (!n || n == root_) break;
      n = n->next;
    }
    return count;
  }

  xmlNodePtr root_;
  // The document-order rank of each node, empty until the first list needs sorting.
  std::unordered_map<xmlNodePtr, size_t> order_;
  size_t work_ = 0;
  size_t limit_ = kMinWork;
  // Set once the limit has been worked out from the tree, so the nodes are counted at most once.
  bool limitFromTree_ = false;
};

// The root of the tree that holds the node: the document, or the top of a detached subtree.
xmlNodePtr RootOf(xmlNodePtr node) {
  while (node->parent) node = node->parent;
  // For a node in a detached subtree the root is the topmost element, or the node itself, and "/"
  // then selects that.
  return node;
}

}  // namespace

// Checks the context, reads the namespaces, parses and then evaluates. The first stage to fail
// sets hr and error and leaves the nodes unset. No ParseError or TooComplex leaves this function.
SelectionResult Select(xmlNodePtr context, const std::wstring& expression, const std::wstring& selectionNamespaces) {
  SelectionResult result;
  if (!context) {
    result.hr = E_POINTER;
    result.error = L"No context node.";
    return result;
  }
  Namespaces ns;
  if (!ParseNamespaces(selectionNamespaces, ns)) {
    result.hr = E_FAIL;
    result.error = kBadNamespaces;
    return result;
  }
  ExprPtr expr;
  try {
    Parser parser(expression, ns);
    expr = parser.ParseAll();
    // Refuses expressions that are valid but yield a value, such as "a = b" or "not(a)". They are
    // useful inside predicates but cannot be a selection.
    if (!expr->IsNodeSet()) throw ParseError{L"Expression does not return a DOM node.", 0, expression.size()};
  } catch (const ParseError& e) {
    result.hr = E_FAIL;
    result.error = FormatError(e, expression);
    return result;
  }
  Evaluator evaluator(RootOf(context));
  try {
    // The context node is treated as the one item of a list, hence position 0 and size 1.
    result.nodes = evaluator.Nodes(*expr, context, 0, 1);
  } catch (const TooComplex&) {
    result.hr = E_FAIL;
    result.error = FormatError({L"The expression is too complex to evaluate on this document.", 0, expression.size()},
                               expression);
  }
  return result;
}

// Runs the same reader as Select and throws the declarations away, so text accepted here will not
// fail there. error may be null and is written only on failure.
HRESULT CheckSelectionNamespaces(const std::wstring& text, std::wstring* error) {
  Namespaces ns;
  if (ParseNamespaces(text, ns)) return S_OK;
  if (error) *error = kBadNamespaces;
  return E_FAIL;
}

}  // namespace platform::xml
