/*
 * Compares pairs of small documents, parsed by MSXML, through CXMLComparer and checks the verdict
 * in both orders. The table pins down what counts as a difference: attributes with their values
 * and the path of element names that leads to them. Order, text and elements without attributes
 * make none. A null element on either side has to raise a _com_error instead of giving a verdict.
 */
#include <gtest/gtest.h>

#include "documents/XMLComparer.h"
#include "tests/foundation/XmlTestSupport.h"

namespace {

class XMLComparerTest : public ComThreadTest {
 protected:
  // A text that does not parse is reported here, but the test goes on with a null element, which
  // then makes Compare throw.
  IXMLDOMNodePtr Root(const wchar_t* xml) {
    IXMLDOMDocument2Ptr document(CLSID_DOMDocument30);
    EXPECT_EQ(document->loadXML(xml), VARIANT_TRUE) << std::wstring(xml);
    return document->GetdocumentElement();
  }
  bool Equal(const wchar_t* a, const wchar_t* b) { return CXMLComparer().Compare(Root(a), Root(b)); }
};

struct ComparisonCase {
  const char* what;
  const wchar_t* first;
  const wchar_t* second;
  bool equal;
};

TEST_F(XMLComparerTest, ComparesAttributesByElementPath) {
  // Values are gathered by path, not by parent: in the last row both documents hold 1 and 2 at
  // x/y, only under swapped x elements, so they are equal. Duplicates still count, as the row with
  // two identical children shows.
  const ComparisonCase cases[] = {
      {"sibling and attribute order", L"<r a='1' b='2'><x n='1'/><y n='2'/></r>", L"<r b='2' a='1'><y n='2'/><x n='1'/></r>",
       true},
      {"namespace declarations", L"<p:r xmlns:p='urn:a' k='1'/>", L"<p:r xmlns:p='urn:a' xmlns:q='urn:q' k='1'/>", true},
      {"a prefix is part of the name", L"<p:r xmlns:p='urn:a' p:k='1'/>", L"<q:r xmlns:q='urn:a' q:k='1'/>", false},
      {"text, comments and processing instructions", L"<r><x n='1'>text</x><!--c--></r>",
       L"<r><?pi data?><x n='1'>other text</x></r>", true},
      {"an extra element without attributes", L"<r><x n='1'/><empty/></r>", L"<r><x n='1'/></r>", true},
      {"one attribute value differs", L"<r a='1'><x n='1'/></r>", L"<r a='1'><x n='2'/></r>", false},
      {"an attribute missing", L"<r a='1' b='2'/>", L"<r a='1'/>", false},
      {"value case matters", L"<r a='x'/>", L"<r a='X'/>", false},
      {"two identical children are not one", L"<r><x n='1'/><x n='1'/></r>", L"<r><x n='1'/></r>", false},
      {"names holding xmlns are skipped", L"<r myxmlnsflag='1' a='2'/>", L"<r a='2'/>", true},
      {"root names count only with the root's attributes", L"<r><x n='1'/></r>", L"<s><x n='1'/></s>", true},
      {"the root's own attributes carry its name", L"<r a='1'/>", L"<s a='1'/>", false},
      {"an attribute moved to a child", L"<r a='1'><x/></r>", L"<r><x a='1'/></r>", false},
      {"the path names every level below the root", L"<r><x><y n='1'/></x></r>", L"<r><y n='1'/></r>", false},
      {"the same paths under other parents", L"<r><x><y n='1'/></x><x><y n='2'/></x></r>",
       L"<r><x><y n='2'/></x><x><y n='1'/></x></r>", true},
  };
  for (const ComparisonCase& c : cases) {
    EXPECT_EQ(Equal(c.first, c.second), c.equal) << c.what;
    // A comparer that only looked up one side's attributes in the other would pass one order and
    // fail this one.
    EXPECT_EQ(Equal(c.second, c.first), c.equal) << c.what << " (swapped)";
  }
}

TEST_F(XMLComparerTest, NullElementFailsWithEPointer) {
  IXMLDOMNodePtr root = Root(L"<r a='1'/>");
  // The pairs hold raw pointers, so root has to keep its reference until the loop ends.
  for (auto [first, second] : {std::pair<IXMLDOMNode*, IXMLDOMNode*>{nullptr, root}, {root, nullptr}}) {
    try {
      CXMLComparer().Compare(first, second);
      ADD_FAILURE() << "no failure";
    } catch (const _com_error& error) {
      EXPECT_EQ(error.Error(), E_POINTER);
    }
  }
}

}  // namespace
