/*
 * Turns each tree into a flat list of strings by recursion, sorts both lists and compares them
 * entry by entry, so sibling and attribute order drops out while repeated entries still count.
 */
#include "documents/XMLComparer.h"

#include <algorithm>

#include "platform/win32/Utf16.h"

bool CXMLComparer::Compare(IXMLDOMNode* first, IXMLDOMNode* second) {
  if (!first || !second) _com_issue_error(E_POINTER);
  std::vector<std::wstring> a;
  std::vector<std::wstring> b;
  CollectElement(first, L"", a);
  CollectElement(second, L"", b);
  // Ordinal order of UTF-16 code units, as the entries would sort on Windows.
  std::sort(a.begin(), a.end(), platform::Utf16Less());
  std::sort(b.begin(), b.end(), platform::Utf16Less());
  return a == b;
}

void CXMLComparer::CollectElement(IXMLDOMNode* element, const std::wstring& path, std::vector<std::wstring>& list) {
  // The path is empty only in the top call, where the node's own name stands in: a root a with x=1
  // and a child b with y=2 gives "a/x:1" and "/b/y:2".
  CollectAttributes(element, path.empty() ? element->GetnodeName().wstr() : path, list);
  for (IXMLDOMNodePtr child = element->GetfirstChild(); child; child = child->GetnextSibling())
    if (child->GetnodeType() == NODE_ELEMENT) CollectElement(child, path + L"/" + child->GetnodeName().wstr(), list);
}

void CXMLComparer::CollectAttributes(IXMLDOMNode* element, const std::wstring& prefix,
                                     std::vector<std::wstring>& list) {
  // A document node has no attribute map, so it is skipped here while its children are still
  // walked.
  if (element->GetnodeType() != NODE_ELEMENT) return;
  IXMLDOMNamedNodeMapPtr attributes = element->Getattributes();
  LONG count = attributes->Getlength();
  for (LONG i = 0; i < count; ++i) {
    IXMLDOMNodePtr attribute = attributes->Getitem(i);
    std::wstring name = attribute->GetnodeName().wstr();
    if (name.find(L"xmlns") != std::wstring::npos) continue;
    list.push_back(prefix + L"/" + name + L":" + attribute->Gettext().wstr());
  }
}
