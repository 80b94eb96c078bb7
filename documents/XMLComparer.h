// CXMLComparer: whether two element trees carry the same attributes at the same element paths,
// whatever the order of their elements and attributes.
#pragma once

#include <string>
#include <vector>

#include "platform/xml/MsXml.h"

class CXMLComparer {
 public:
  CXMLComparer() = default;
  virtual ~CXMLComparer() = default;

  // Flattens each tree into one entry per attribute ("root/name:value" for the root's own
  // attributes, "/child/.../name:value" below it) and compares the two multisets. Namespace
  // declarations (any attribute whose name contains "xmlns"), text, comments and processing
  // instructions do not count. A null element fails with the COM error E_POINTER; DOM failures
  // pass on.
  bool Compare(IXMLDOMNode* first, IXMLDOMNode* second);

 private:
  void CollectElement(IXMLDOMNode* element, const std::wstring& path, std::vector<std::wstring>& list);
  void CollectAttributes(IXMLDOMNode* element, const std::wstring& prefix, std::vector<std::wstring>& list);
};
