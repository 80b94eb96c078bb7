/*
 * Runs CTranslator over small MSXML documents and checks what becomes of their attribute values. A
 * value enclosed in { and } is taken as the key of a text and replaced by that text, while other
 * values stay as they were. The fixture registers three texts before each test, so a key without a
 * text shows up as ## followed by the key.
 */
#include <gtest/gtest.h>

#include "documents/Translator.h"
#include "tests/foundation/XmlTestSupport.h"
#include "tests/support/StandInLanguageSupport.h"

namespace {

class TranslatorTest : public ComThreadTest {
 protected:
  void SetUp() override {
    ComThreadTest::SetUp();
    texts.SetText(L"online_root_menu_Label", L"Online");
    // The key contains braces itself, so it is found only if {a}{b} is read as the single key a}{b
    // and not as the two keys a and b.
    texts.SetText(L"a}{b", L"joined key");
    texts.SetText(L"", L"empty key");
  }
  StandInLanguageSupport texts;
};

TEST_F(TranslatorTest, ReplacesWholeBracedValuesByTheirTexts) {
  struct Case {
    const wchar_t* value;
    const wchar_t* translated;
  } cases[] = {
      {L"{online_root_menu_Label}", L"Online"},
      {L"{missing_Label}", L"##missing_Label"},
      {L"{}", L"empty key"},
      {L"{a}{b}", L"joined key"},                      // one key from the first to the last brace
      {L" {online_root_menu_Label}", L" {online_root_menu_Label}"},  // text before the brace
      {L"{online_root_menu_Label}.", L"{online_root_menu_Label}."},  // text after it
      {L"{", L"{"},
      {L"}", L"}"},
      {L"", L""},
      {L"plain", L"plain"},
  };
  for (const Case& c : cases) {
    IXMLDOMDocument2Ptr document(CLSID_DOMDocument30);
    IXMLDOMElementPtr root = document->createElement(L"r");
    document->appendChild(root);
    root->setAttribute(L"label", _variant_t(c.value));
    // The translator changes the document in place, so the result is read back from the same
    // element.
    CTranslator().TranslateAttributeValues(document);
    EXPECT_EQ(_bstr_t(root->getAttribute(L"label")).wstr(), c.translated) << std::wstring(c.value);
  }
}

TEST_F(TranslatorTest, TranslatesTheWholeDocumentFromAnyNode) {
  IXMLDOMDocument2Ptr document(CLSID_DOMDocument30);
  ASSERT_EQ(document->loadXML(L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml' title='{online_root_menu_Label}'>"
                              L"<a fdt:label='{missing}'><b><c deep='{a}{b}' keep='x'/></b></a></FDT>"),
            VARIANT_TRUE);
  // The call gets the innermost element, yet the title on the root three levels above must change
  // too.
  IXMLDOMNodePtr deep = document->selectSingleNode(L"//c");
  CTranslator().TranslateAttributeValues(deep);
  auto value = [&](const wchar_t* xpath) { return document->selectSingleNode(xpath)->Gettext().wstr(); };
  EXPECT_EQ(value(L"/FDT/@title"), L"Online");
  EXPECT_EQ(value(L"//a/@fdt:label"), L"##missing");
  EXPECT_EQ(value(L"//c/@deep"), L"joined key");
  EXPECT_EQ(value(L"//c/@keep"), L"x");
}

TEST_F(TranslatorTest, NullNodeIsAnInvalidArgument) {
  CBaseException error = CaughtBaseException([] { CTranslator().TranslateAttributeValues(nullptr); });
  ASSERT_TRUE(error.IsSet());
  EXPECT_EQ(error.GetErrorCode(), DTM_E_INVALID_ARGUMENT);
  EXPECT_NE(error.GetLocation().wstr().find(L"CTranslator::TranslateAttributeValues"), std::wstring::npos);
}

}  // namespace
