// What the tests of single method pages share: COM for the test's thread (which builds the page
// documents), the method texts installed as the language texts, and the page's text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "DeviceModel/BuiltInUIBase.h"
#include "platform/com/ComApi.h"
#include "tests/DeviceModel/support/MethodRig.h"
#include "tests/support/StandInLanguageSupport.h"

namespace devicemodel_test {

// COM on the test's thread for the scope.
struct ComScope {
  ComScope() { EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
  ~ComScope() { CoUninitialize(); }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
};

// A text as a wide string; empty for a null text.
inline std::wstring WText(const _bstr_t& text) { return text.length() ? text.wstr() : std::wstring(); }

// The set-up for building pages without a method run: COM and the method texts.
struct PageRig {
  PageRig() { SetMethodTexts(texts); }
  // The page document as text.
  static std::wstring Xml(CBuiltInUIBase& page) { return WText(page.GetXML()); }

  ComScope com;
  StandInLanguageSupport texts;
};

}  // namespace devicemodel_test
