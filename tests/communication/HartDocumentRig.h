// Helpers for the communication tests: a COM apartment for the test's thread, the stand-in
// frame's schema caches, schema versions, and texts as the platform DOM reads and writes them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "communication/SchemaVersion.h"
#include "frame/HartChannel.h"
#include "frame/HartDocuments.h"
#include "platform/com/ComApi.h"
#include "platform/xml/MsXml.h"

namespace hartdocs {

inline std::wstring Text(const _bstr_t& text) {
  const wchar_t* p = text;
  return p ? std::wstring(p, text.length()) : std::wstring();
}

inline SchemaVersion Version(LONG major, LONG minor, LONG release, LONG build) {
  SchemaVersion version;
  version.Set(major, minor, release, build);
  return version;
}

inline std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A single-threaded apartment for the test's thread.
class ComTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }
};

// The named schema files of one of the frame's schema folders.
inline IXMLDOMSchemaCollectionPtr FrameSchemas(frame::HartFdtVersion version, const std::vector<std::wstring>& files) {
  IXMLDOMSchemaCollectionPtr cache;
  std::wstring error;
  EXPECT_EQ(S_OK, frame::HartDocuments::LoadSchemas(frame::HartChannel::DefaultSchemaFolder(version), files, cache, &error))
      << Narrow(error);
  return cache;
}

// A document of the text, loaded without validation; fails the test when it does not parse.
inline IXMLDOMDocument2Ptr Parse(const std::wstring& text) {
  IXMLDOMDocument2Ptr document;
  EXPECT_EQ(S_OK, document.CreateInstance(CLSID_DOMDocument30));
  document->Putasync(VARIANT_FALSE);
  EXPECT_EQ(VARIANT_TRUE, document->loadXML(text.c_str())) << Narrow(text);
  return document;
}

// The text as the DOM writes it after reading it: quoting, blanks inside tags and the prolog
// become the serializer's, so two texts that are the same XML compare equal.
inline std::wstring AsXml(const std::wstring& text) { return Text(Parse(text)->Getxml()); }

}  // namespace hartdocs
