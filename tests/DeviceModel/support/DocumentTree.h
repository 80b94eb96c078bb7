// A document read as indented lines, for comparing built documents as trees.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "tests/DeviceModel/support/PageRig.h"

namespace devicemodel_test {

// A document as lines: each element, indented by its depth, with its attributes in their order;
// text and white space left out. "(not XML)" when the text does not parse.
inline std::vector<std::wstring> Tree(const std::wstring& xml, size_t indent = 0) {
  std::vector<std::wstring> lines;
  IXMLDOMDocument2Ptr document;
  try {
    document = GetXMLLoader()->LoadFromString(xml.c_str(), false, GetNullNamespaceManager());
  } catch (...) {
    return {L"(not XML)"};
  }
  std::function<void(IXMLDOMNodePtr, size_t)> walk = [&](IXMLDOMNodePtr node, size_t depth) {
    std::wstring line(2 * depth, L' ');
    line += WText(node->GetnodeName());
    IXMLDOMNamedNodeMapPtr attributes = node->Getattributes();
    for (LONG a = 0; attributes && a < attributes->Getlength(); ++a) {
      IXMLDOMNodePtr attribute = attributes->Getitem(a);
      line += L" " + WText(attribute->GetnodeName()) + L"='" + WText(attribute->Gettext()) + L"'";
    }
    lines.push_back(line);
    IXMLDOMNodeListPtr children = node->GetchildNodes();
    for (LONG i = 0; children && i < children->Getlength(); ++i) {
      IXMLDOMNodePtr child = children->Getitem(i);
      if (child->GetnodeType() == NODE_ELEMENT) walk(child, depth + 1);
    }
  };
  walk(document->GetdocumentElement(), indent);
  return lines;
}

}  // namespace devicemodel_test
