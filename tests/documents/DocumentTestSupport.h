// Helpers of the document-writer tests: texts as the platform DOM writes them, the attributes and
// children of an element, and the stand-in frame's schema folders.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/XMLLoader.h"
#include "foundation/XMLLoaderImpl.h"
#include "platform/xml/MsXml.h"

namespace writers {

inline std::wstring Text(const _bstr_t& text) {
  const wchar_t* p = text;
  return p ? std::wstring(p, text.length()) : std::wstring();
}

inline std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

// A document of the text, loaded without validation; fails the test when it does not parse.
inline IXMLDOMDocument2Ptr Parse(const std::wstring& text) {
  IXMLDOMDocument2Ptr document;
  EXPECT_EQ(S_OK, document.CreateInstance(CLSID_DOMDocument30));
  document->Putasync(VARIANT_FALSE);
  EXPECT_EQ(VARIANT_TRUE, document->loadXML(text.c_str())) << Narrow(text);
  return document;
}

// The text as the DOM writes it after reading it, so that two texts of the same XML compare
// equal whatever their quotes, blanks inside tags and prolog.
inline std::wstring AsXml(const std::wstring& text) { return Text(Parse(text)->Getxml()); }
// The same for the text of one element, which the DOM writes without a line end.
inline std::wstring ElementXml(const std::wstring& text) { return Text(Parse(text)->GetdocumentElement()->Getxml()); }

// The attributes of the node as "name=value" texts, in their order.
inline std::vector<std::wstring> Attributes(IXMLDOMNode* node) {
  std::vector<std::wstring> texts;
  IXMLDOMNamedNodeMapPtr attributes = node->Getattributes();
  for (LONG i = 0; i < attributes->Getlength(); ++i) {
    IXMLDOMNodePtr attribute = attributes->Getitem(i);
    texts.push_back(Text(attribute->GetnodeName()) + L"=" + Text(attribute->Gettext()));
  }
  return texts;
}

// The node names of the node's child elements, in order.
inline std::vector<std::wstring> ChildElements(IXMLDOMNode* node) {
  std::vector<std::wstring> names;
  for (IXMLDOMNodePtr child = node->GetfirstChild(); child; child = child->GetnextSibling())
    if (child->GetnodeType() == NODE_ELEMENT) names.push_back(Text(child->GetnodeName()));
  return names;
}

// The stand-in frame's schema folders.
inline const char* const kSchemaFolders[] = {"1.2", "1.2.1"};

inline std::filesystem::path SchemaFolder(const char* version) {
  return std::filesystem::path(PROJECT_SOURCE_ROOT) / "data" / "FDTSchemas" / version;
}

// Whether the text validates against the schemas of the folder (a loader of its own).
inline bool IsValidIn(const std::filesystem::path& folder, const _bstr_t& xml) {
  CXMLLoaderImpl loader;
  EXPECT_TRUE(loader.LoadSchemasFromFolder(folder.wstring().c_str(), true)) << folder;
  return loader.IsValid(L"document", xml, true);
}

// The schemas of a folder in the process-wide loader for the object's lifetime, so that the
// writers' validating loads check against them.
class ProcessSchemas {
 public:
  explicit ProcessSchemas(const std::filesystem::path& folder) {
    EXPECT_TRUE(GetXMLLoader()->LoadSchemasFromFolder(folder.wstring().c_str(), true)) << folder;
  }
  ~ProcessSchemas() { GetXMLLoader()->ReleaseSchemaCache(); }
  ProcessSchemas(const ProcessSchemas&) = delete;
  ProcessSchemas& operator=(const ProcessSchemas&) = delete;
};

}  // namespace writers
