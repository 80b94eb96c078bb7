// MSXML 3.0's default selection language (XSL Patterns) evaluated on libxml2 trees.
//
// What the language means here:
// - "/" is the root of the tree that holds the context node: the document for a node in a document,
//   otherwise the topmost node of the detached subtree; "//" descends from there, so it finds
//   matches anywhere in the document. ".", "..", "*", "@name", "@*", "text()", "node()",
//   "comment()", "pi()", "cdata()" and "textnode()" select as usual.
// - A name without a prefix matches a node written without a prefix, whatever default namespace is
//   in scope. A prefix declared in the selection namespaces matches by namespace URI (any prefix
//   the document uses for it, or none); an undeclared prefix matches the prefix as written. A
//   default namespace declared there ("xmlns='uri'") makes unprefixed element names match that
//   URI instead, as MSXML does.
// - A predicate whose value is a number is an index that counts from 0 among the nodes the step
//   found from one context node ("[0]" is the first child of that name of each parent); any other
//   predicate is a condition. "index()" and "end()" give the 0-based position and whether the node
//   is the last one.
// - Conditions: "and"/"$and$", "or"/"$or$", "not(...)"/"$not$", comparisons "=", "!=", "<", "<=",
//   ">", ">=" and their "$eq$" forms (with "$ieq$"... ignoring case, "$any$"/"$all$" quantifiers),
//   functions "nodeName()", "baseName()", "nodeType()", "value()", "number()". A comparison holds
//   when it holds for any node of a node set; against a number it compares numerically, otherwise
//   as text.
// - Unions "|"/"$union$", "$intersect$", grouping "( ... )" with predicates and further steps.
// - XPath functions that the language lacks (position(), last(), count(), contains(), ...) and
//   malformed expressions are rejected, as MSXML 3.0 rejects them without SelectionLanguage=XPath.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"

// libxml2's node type, declared as libxml2 declares it so that users need not include libxml2.
struct _xmlNode;
typedef _xmlNode* xmlNodePtr;

namespace platform::xml {

// The name of the language Select evaluates, as the "SelectionLanguage" property gives it.
inline constexpr const wchar_t* kSelectionLanguage = L"XSLPattern";

struct SelectionResult {
  HRESULT hr = S_OK;                // S_OK (with or without nodes) or E_FAIL for a rejected expression
  std::vector<xmlNodePtr> nodes;    // in document order, no duplicates; attributes are xmlAttrPtr
  std::wstring error;               // the reason when hr failed
};

// Evaluates the expression from the context node. selectionNamespaces is the text of the
// "SelectionNamespaces" property ("xmlns:a='uri' xmlns:b='uri'"); an empty text declares nothing.
PLATFORM_API SelectionResult Select(xmlNodePtr context, const std::wstring& expression,
                                    const std::wstring& selectionNamespaces);

// Checks a "SelectionNamespaces" value as MSXML does when the property is set: S_OK for a list of
// well-formed xmlns attributes (blank-separated, either quote), E_FAIL otherwise, with MSXML's
// reason in *error when error is given.
PLATFORM_API HRESULT CheckSelectionNamespaces(const std::wstring& text, std::wstring* error = nullptr);

}  // namespace platform::xml
