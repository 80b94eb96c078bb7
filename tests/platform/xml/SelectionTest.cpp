// The rules of the selection language, each shown on a small document.
#include <gtest/gtest.h>

#include <thread>

#include "SelectionTestSupport.h"

namespace {

using platform::xml::CheckSelectionNamespaces;
using platform::xml::Select;
using platform::xml::SelectionResult;
using selection_test::DocPtr;
using selection_test::Find;
using selection_test::Parse;
using selection_test::Paths;

using Expected = std::vector<std::string>;

struct Case {
  const wchar_t* expression;
  const wchar_t* namespaces;
  Expected expected;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << std::string(c.expression, c.expression + wcslen(c.expression)) << " with "
      << std::string(c.namespaces, c.namespaces + wcslen(c.namespaces));
}

Expected Selected(xmlNodePtr context, const wchar_t* expression, const wchar_t* namespaces = L"") {
  SelectionResult r = Select(context, expression, namespaces);
  EXPECT_EQ(r.hr, S_OK) << std::string(r.error.begin(), r.error.end());
  return Paths(r.nodes);
}

// ---------------------------------------------------------------------------------------------
// Names and prefixes

const char kPrefixDoc[] =
    "<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'"
    " xmlns:dt='x-schema:FDTDataTypesSchema.xml' xmlns:q='urn:x-y'>"
    "<fdt:DtmDeviceType fdt:tag='A'/>"
    "<dt:DtmDeviceType dt:tag='B'/>"
    "<DtmDeviceType tag='C'/>"
    "<Other xmlns:fdt='urn:elsewhere'><fdt:DtmDeviceType fdt:tag='D'/></Other>"
    "<q:E/>"
    "</FDT>";

const wchar_t kFdt[] = L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'";

class PrefixTest : public testing::TestWithParam<Case> {};

TEST_P(PrefixTest, MatchesAsMsxmlDoes) {
  DocPtr doc = Parse(kPrefixDoc);
  EXPECT_EQ(Selected(reinterpret_cast<xmlNodePtr>(doc.get()), GetParam().expression, GetParam().namespaces), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Selection, PrefixTest,
    testing::Values(
        // Declared: by namespace URI, whatever prefix the document writes.
        Case{L"//fdt:DtmDeviceType", kFdt, {"/FDT/fdt:DtmDeviceType", "/FDT/dt:DtmDeviceType"}},
        Case{L"//x:DtmDeviceType", L"xmlns:x='x-schema:FDTDataTypesSchema.xml'",
             {"/FDT/fdt:DtmDeviceType", "/FDT/dt:DtmDeviceType"}},
        Case{L"//@fdt:tag", kFdt, {"/FDT/fdt:DtmDeviceType/@fdt:tag=A", "/FDT/dt:DtmDeviceType/@dt:tag=B"}},
        Case{L"/FDT/fdt:*", kFdt, {"/FDT/fdt:DtmDeviceType", "/FDT/dt:DtmDeviceType"}},
        // The selection namespaces' references are resolved (the DOM's tests show the same of a
        // document's declarations, which the DOM's parser resolves).
        Case{L"//a:E", L"xmlns:a='urn:x&#45;y'", {"/FDT/q:E"}},
        // Not declared: the prefix as written.
        Case{L"//fdt:DtmDeviceType", L"", {"/FDT/fdt:DtmDeviceType", "/FDT/Other/fdt:DtmDeviceType"}},
        Case{L"//dt:DtmDeviceType", L"", {"/FDT/dt:DtmDeviceType"}},
        Case{L"//dt:DtmDeviceType", kFdt, {"/FDT/dt:DtmDeviceType"}},
        Case{L"//@fdt:tag", L"", {"/FDT/fdt:DtmDeviceType/@fdt:tag=A", "/FDT/Other/fdt:DtmDeviceType/@fdt:tag=D"}},
        Case{L"//x:DtmDeviceType", L"", {}},
        // No prefix: written without a prefix, whatever the default namespace.
        Case{L"//DtmDeviceType", L"", {"/FDT/DtmDeviceType"}},
        Case{L"//DtmDeviceType", kFdt, {"/FDT/DtmDeviceType"}},
        Case{L"//@tag", kFdt, {"/FDT/DtmDeviceType/@tag=C"}},
        Case{L"/FDT/*", L"",
             {"/FDT/fdt:DtmDeviceType", "/FDT/dt:DtmDeviceType", "/FDT/DtmDeviceType", "/FDT/Other", "/FDT/q:E"}},
        // A default namespace among the selection namespaces binds unprefixed element names to it.
        Case{L"//DtmDeviceType", L"xmlns='x-schema:FDTDataTypesSchema.xml'",
             {"/FDT/fdt:DtmDeviceType", "/FDT/dt:DtmDeviceType"}},
        Case{L"//DtmDeviceType/@tag", L"xmlns='x-schema:DTMParameterSchema.xml'", {"/FDT/DtmDeviceType/@tag=C"}}));

// ---------------------------------------------------------------------------------------------
// Indices, positions and conditions

const char kListDoc[] =
    "<Root>"
    "<List><Item a='x' n='10'>one</Item><Item a='y' n='9'>two</Item><Item a='x' n='5' b='1'>three</Item></List>"
    "<List><Item a='Y' n='2'>four</Item></List>"
    "</Root>";

class PredicateTest : public testing::TestWithParam<Case> {};

TEST_P(PredicateTest, SelectsAsMsxmlDoes) {
  DocPtr doc = Parse(kListDoc);
  EXPECT_EQ(Selected(reinterpret_cast<xmlNodePtr>(doc.get()), GetParam().expression, GetParam().namespaces), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Selection, PredicateTest,
    testing::Values(
        // An index counts from 0 among the step's nodes of each parent.
        Case{L"//Item[0]", L"", {"/Root/List#0/Item#0", "/Root/List#1/Item"}},
        Case{L"/Root/List/Item[1]", L"", {"/Root/List#0/Item#1"}},
        Case{L"/Root/List[1]/Item[0]", L"", {"/Root/List#1/Item"}},
        Case{L"//Item[3]", L"", {}},
        Case{L"(//Item)[3]", L"", {"/Root/List#1/Item"}},
        Case{L"(//Item)[0]", L"", {"/Root/List#0/Item#0"}},
        // Conditions narrow first; a following index counts among what is left.
        Case{L"//Item[@a='x'][1]", L"", {"/Root/List#0/Item#2"}},
        Case{L"//Item[1][@a='x']", L"", {}},
        Case{L"//Item[end()]", L"", {"/Root/List#0/Item#2", "/Root/List#1/Item"}},
        Case{L"//Item[index() $gt$ 0]", L"", {"/Root/List#0/Item#1", "/Root/List#0/Item#2"}},
        // Attribute and child comparisons, any node of a set.
        Case{L"//Item[@a='x']", L"", {"/Root/List#0/Item#0", "/Root/List#0/Item#2"}},
        Case{L"//Item[@a!='x']", L"", {"/Root/List#0/Item#1", "/Root/List#1/Item"}},
        Case{L"//Item[@a $ieq$ 'y']", L"", {"/Root/List#0/Item#1", "/Root/List#1/Item"}},
        Case{L"//List[Item='two']", L"", {"/Root/List#0"}},
        Case{L"//List[Item/@a='Y']", L"", {"/Root/List#1"}},
        Case{L"/Root[List/Item/@n='5']", L"", {"/Root"}},
        Case{L"//Item[text()='three']", L"", {"/Root/List#0/Item#2"}},
        // Against a number the comparison is numeric, against a text it compares texts.
        Case{L"//Item[@n > 5]", L"", {"/Root/List#0/Item#0", "/Root/List#0/Item#1"}},
        Case{L"//Item[@n > '5']", L"", {"/Root/List#0/Item#1"}},
        Case{L"//Item[@n = 5.0]", L"", {"/Root/List#0/Item#2"}},
        // and, or, not in both spellings; a bare path is an existence test.
        Case{L"//Item[@a='x' and not(@b)]", L"", {"/Root/List#0/Item#0"}},
        Case{L"//Item[@a='x' $and$ $not$ @b]", L"", {"/Root/List#0/Item#0"}},
        Case{L"//Item[@b or @a='Y']", L"", {"/Root/List#0/Item#2", "/Root/List#1/Item"}},
        Case{L"//Item[not(@a='x' or @a='y')]", L"", {"/Root/List#1/Item"}},
        Case{L"//List[not(Item[@b])]", L"", {"/Root/List#1"}},
        // Quantifiers over the node sets of a comparison.
        Case{L"//List[Item/@n > 6]", L"", {"/Root/List#0"}},
        Case{L"//List[$all$ Item/@n > 6]", L"", {}},
        Case{L"//List[$all$ Item/@n > 4]", L"", {"/Root/List#0"}},
        Case{L"//List[$any$ Item/@n < 6]", L"", {"/Root/List#0", "/Root/List#1"}},
        // Elements named like operators and functions are still names.
        Case{L"//and | //not | //or", L"", {}},
        // Unions: document order, no duplicates.
        Case{L"//Item[@a='Y'] | //Item[0]", L"", {"/Root/List#0/Item#0", "/Root/List#1/Item"}},
        Case{L"//Item | /Root/List/Item", L"",
             {"/Root/List#0/Item#0", "/Root/List#0/Item#1", "/Root/List#0/Item#2", "/Root/List#1/Item"}},
        Case{L"//Item[@b] $union$ /Root/List", L"", {"/Root/List#0", "/Root/List#0/Item#2", "/Root/List#1"}},
        Case{L"//Item[@a='x'] $intersect$ //Item[@b]", L"", {"/Root/List#0/Item#2"}},
        Case{L"(//List | //Item)[@b]", L"", {"/Root/List#0/Item#2"}},
        Case{L"(//List)[1]/Item", L"", {"/Root/List#1/Item"}},
        // Other steps.
        Case{L"//Item[@b]/..", L"", {"/Root/List#0"}},
        Case{L"//Item/@*[0]", L"",
             {"/Root/List#0/Item#0/@a=x", "/Root/List#0/Item#1/@a=y", "/Root/List#0/Item#2/@a=x",
              "/Root/List#1/Item/@a=Y"}},
        Case{L"/Root/List/Item[2]/@*", L"",
             {"/Root/List#0/Item#2/@a=x", "/Root/List#0/Item#2/@n=5", "/Root/List#0/Item#2/@b=1"}},
        Case{L"/Root/*/Item[0]/text()", L"", {"/Root/List#0/Item#0/text()", "/Root/List#1/Item/text()"}},
        Case{L"/Root/List[1]/node()", L"", {"/Root/List#1/Item"}},
        Case{L"//Item[nodeName()='Item' and value()='four']", L"", {"/Root/List#1/Item"}},
        Case{L"/.", L"", {"/"}},
        Case{L"/", L"", {"/"}},
        Case{L"//Item/.[@b]", L"", {"/Root/List#0/Item#2"}}));

// "//" and "/" start at the document even from a node deep inside it; "." and ".." from it.
TEST(SelectionContext, AbsolutePathsIgnoreTheContextRelativeOnesStartAtIt) {
  DocPtr doc = Parse(kListDoc);
  xmlNodePtr second = Find(doc.get(), "/Root/List#1");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Selected(second, L"//Item[0]"), (Expected{"/Root/List#0/Item#0", "/Root/List#1/Item"}));
  EXPECT_EQ(Selected(second, L"/Root/List"), (Expected{"/Root/List#0", "/Root/List#1"}));
  EXPECT_EQ(Selected(second, L".//Item"), (Expected{"/Root/List#1/Item"}));
  EXPECT_EQ(Selected(second, L"Item/@a"), (Expected{"/Root/List#1/Item/@a=Y"}));
  EXPECT_EQ(Selected(second, L"../List[0]/Item[1]"), (Expected{"/Root/List#0/Item#1"}));
  EXPECT_EQ(Selected(second, L"."), (Expected{"/Root/List#1"}));

  // From an attribute: ".." is its element.
  SelectionResult attr = Select(second, L"Item/@n", L"");
  ASSERT_EQ(attr.nodes.size(), 1u);
  EXPECT_EQ(Selected(attr.nodes[0], L".."), (Expected{"/Root/List#1/Item"}));
  EXPECT_EQ(Selected(attr.nodes[0], L"."), (Expected{"/Root/List#1/Item/@n=2"}));
}

// Attributes come after their element and before its children.
TEST(SelectionOrder, AttributesStandBetweenTheirElementAndItsChildren) {
  DocPtr doc = Parse("<A x='1' y='2'><B z='3'/><C/></A>");
  xmlNodePtr d = reinterpret_cast<xmlNodePtr>(doc.get());
  EXPECT_EQ(Selected(d, L"//C | //B | /A/@y | //@z | /A | /A/@x"),
            (Expected{"/A", "/A/@x=1", "/A/@y=2", "/A/B", "/A/B/@z=3", "/A/C"}));
  EXPECT_EQ(Selected(d, L"//@*"), (Expected{"/A/@x=1", "/A/@y=2", "/A/B/@z=3"}));
}

// Steps from several context nodes, some inside others, still give document order without repeats.
TEST(SelectionOrder, StepsFromNestedContextsMergeInDocumentOrder) {
  DocPtr doc = Parse("<a><b i='1'/><a><b i='2'/><b i='3'/></a><b i='4'/></a>");
  xmlNodePtr d = reinterpret_cast<xmlNodePtr>(doc.get());
  EXPECT_EQ(Selected(d, L"//a/b/@i"), (Expected{"/a/b#0/@i=1", "/a/a/b#0/@i=2", "/a/a/b#1/@i=3", "/a/b#1/@i=4"}));
  EXPECT_EQ(Selected(d, L"//b/.."), (Expected{"/a", "/a/a"}));
  EXPECT_EQ(Selected(d, L"//a//b[0]/@i"), (Expected{"/a/b#0/@i=1", "/a/a/b#0/@i=2"}));
}

// A node created in a document but not yet put into its tree is a tree of its own.
TEST(SelectionContext, DetachedElementIsItsOwnTree) {
  DocPtr doc = Parse("<Root><Child a='doc'/></Root>");
  xmlNodePtr created = xmlNewDocNode(doc.get(), nullptr, BAD_CAST "Created", nullptr);
  xmlSetProp(created, BAD_CAST "tag", BAD_CAST "new");
  xmlNodePtr child = xmlNewDocNode(doc.get(), nullptr, BAD_CAST "Child", nullptr);
  xmlSetProp(child, BAD_CAST "a", BAD_CAST "created");
  xmlAddChild(created, child);

  EXPECT_EQ(Selected(created, L"."), (Expected{"Created"}));
  EXPECT_EQ(Selected(created, L"./@tag"), (Expected{"Created/@tag=new"}));
  EXPECT_EQ(Selected(created, L"Child[@a='created']"), (Expected{"Created/Child"}));
  EXPECT_EQ(Selected(created, L"//Child"), (Expected{"Created/Child"}));
  EXPECT_EQ(Selected(created, L"//@*"), (Expected{"Created/@tag=new", "Created/Child/@a=created"}));
  EXPECT_EQ(Selected(created, L"/Child"), (Expected{"Created/Child"}));
  EXPECT_EQ(Selected(created, L".."), Expected{});
  EXPECT_EQ(Selected(child, L"..[@tag='new']"), (Expected{"Created"}));
  // The document's own nodes are not reached.
  EXPECT_EQ(Selected(created, L"//Root"), Expected{});
  xmlFreeNode(created);
}

// Selections on one document from several threads at once.
TEST(SelectionThreads, ConcurrentSelectionsOnOneDocumentAgree) {
  DocPtr doc = Parse(kListDoc);
  xmlNodePtr d = reinterpret_cast<xmlNodePtr>(doc.get());
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        SelectionResult r = Select(d, t % 2 ? L"//Item[@a='x'] | //List[1]" : L"(//Item)[end()]/@n", L"xmlns:p='urn:p'");
        if (r.hr != S_OK || r.nodes.size() != (t % 2 ? 3u : 1u)) ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// ---------------------------------------------------------------------------------------------
// Rejected expressions

struct Rejected {
  const wchar_t* expression;
  const wchar_t* reason;  // a part of the error text
};

void PrintTo(const Rejected& r, std::ostream* os) {
  std::wstring e = r.expression;
  *os << std::string(e.begin(), e.end());
}

class RejectedTest : public testing::TestWithParam<Rejected> {};

TEST_P(RejectedTest, FailsWithAReason) {
  DocPtr doc = Parse(kListDoc);
  SelectionResult r = Select(reinterpret_cast<xmlNodePtr>(doc.get()), GetParam().expression, L"");
  EXPECT_EQ(r.hr, E_FAIL);
  EXPECT_TRUE(r.nodes.empty());
  EXPECT_NE(r.error.find(GetParam().reason), std::wstring::npos) << std::string(r.error.begin(), r.error.end());
  // The text shows the expression with the offending part marked.
  EXPECT_NE(r.error.find(L"-->"), std::wstring::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Selection, RejectedTest,
    testing::Values(
        // A value pasted into a query with an apostrophe in it.
        Rejected{L"//ControlData[@tag='it's']", L"Expected token ']' found 'NAME'"},
        Rejected{L"//ControlData[@tag='it's']", L"[@tag='it'-->s<--']"},
        Rejected{L"/DTMBrandingData/SupportedDeviceTypes/DeviceType[@name='O'Brien']/DeviceIcon", L"Expected token ']'"},
        // XPath functions that the language does not have.
        Rejected{L"//Item[last()]", L"Unknown method."},
        Rejected{L"//Item[position()=1]", L"Unknown method."},
        Rejected{L"//Item[count(@a) > 0]", L"Unknown method."},
        Rejected{L"//Item[contains(@a, 'x')]", L"Unknown method."},
        Rejected{L"//Item[starts-with(@a, 'x')]", L"Unknown method."},
        Rejected{L"//Item/fdt:text()", L"Unknown method."},
        // Malformed.
        Rejected{L"", L"Unexpected token 'EOF'"},
        Rejected{L"//", L"Unexpected token 'EOF'"},
        Rejected{L"/Root/", L"Unexpected token 'EOF'"},
        Rejected{L"//Item[", L"Unexpected token 'EOF'"},
        Rejected{L"//Item[@a='x'", L"Expected token ']' found 'EOF'"},
        Rejected{L"//Item]", L"Expected token 'EOF' found ']'"},
        Rejected{L"//Item[@a=\"x]", L"Unterminated string literal."},
        Rejected{L"//Item[@]", L"Expected token 'NAME' found ']'"},
        Rejected{L"//fdt:", L"Expected a name after ':'."},
        Rejected{L"//Item[@a $like$ 'x']", L"Unknown operator."},
        Rejected{L"//Item[@a = = 'x']", L"Unexpected token '='"},
        Rejected{L"//Item!nodeName()", L"Expected token 'EOF' found '!'"},
        Rejected{L"//Item[@a='x'] | 'x'", L"Expression must evaluate to a node-set."},
        Rejected{L"('x')[0]", L"Expression must evaluate to a node-set."},
        Rejected{L"#Item", L"Unexpected character."},
        // A selection must give nodes.
        Rejected{L"@a='x'", L"Expression does not return a DOM node."},
        Rejected{L"'text'", L"Expression does not return a DOM node."},
        Rejected{L"not(//Item)", L"Expression does not return a DOM node."}));

// Nesting that would run the parser or the evaluator out of stack is refused; nesting far beyond
// what real expressions use still works. (Found by running the selection fuzz target on long
// inputs: 100000 parentheses, not(...) or predicates, 20000 unions overflowed the stack.)
TEST(SelectionErrors, DeepNestingIsRefusedInsteadOfOverflowingTheStack) {
  struct Form {
    const char* what;
    std::wstring before, repeated, middle, closing, after;
  } const forms[] = {
      {"parentheses", L"", L"(", L"//Item", L")", L""},
      {"predicates", L"//Item", L"[Item", L"", L"]", L""},
      {"not(...)", L"//Item[", L"not(", L"@a", L")", L"]"},
      {"$not$", L"//Item[", L"$not$ ", L"@a", L"", L"]"},
      {"unions", L"//Item", L" | //Item", L"", L"", L""},
      {"and", L"//Item[@a", L" and @a", L"", L"", L"]"},
      {"or", L"//Item[@a", L" $or$ @a", L"", L"", L"]"},
  };
  DocPtr doc = Parse(kListDoc);
  for (const Form& f : forms) {
    for (size_t count : {size_t{200}, size_t{100000}}) {
      std::wstring expression = f.before;
      for (size_t i = 0; i < count; ++i) expression += f.repeated;
      expression += f.middle;
      for (size_t i = 0; i < count; ++i) expression += f.closing;
      expression += f.after;
      SelectionResult r = Select(reinterpret_cast<xmlNodePtr>(doc.get()), expression, L"");
      if (count == 200) {
        EXPECT_EQ(r.hr, S_OK) << f.what << ": " << std::string(r.error.begin(), r.error.end());
      } else {
        EXPECT_EQ(r.hr, E_FAIL) << f.what;
        EXPECT_EQ(r.error.rfind(L"The expression is nested too deeply.", 0), 0u) << f.what;
      }
    }
  }
}

// An evaluation has a budget of work (two million steps, or a hundred per node of the tree when
// that is more): predicates nested in predicates that each run over the whole document grow as a
// power of its size and fail instead of holding the thread for minutes ("//*[//*[//*[//*]]]" ran
// for minutes on the selection fuzz target's FDT parameter document), as does a quadratic one over
// a large document, while linear selections over that document and a quadratic one over a small
// document stay well within it. A path evaluated counts for more than the nodes it looks at:
// "//*[//*[//*[/*]]]" evaluates a path finding one node for every node of every inner step, and
// ran nearly three times as long as "//*[//*[//*[//*]]]" before its budget ran out.
TEST(SelectionErrors, ExpressionsThatWouldRunForMinutesFail) {
  std::string large = "<r>";
  for (int i = 0; i < 20000; ++i) large += "<Item a='" + std::to_string(i) + "' b='" + std::to_string(i % 7) + "'/>";
  large += "</r>";
  std::string small = "<r>";
  for (int i = 0; i < 200; ++i) small += "<Item a='" + std::to_string(i) + "' b='" + std::to_string(i % 7) + "'/>";
  small += "</r>";
  std::string tiny = "<r>";
  for (int i = 0; i < 50; ++i) tiny += "<Item a='" + std::to_string(i) + "' b='" + std::to_string(i % 7) + "'/>";
  tiny += "</r>";
  struct Case {
    const std::string* document;
    const wchar_t* expression;
    bool completes;
  } const cases[] = {
      {&small, L"//*[//*[//*[//*]]]", false},
      {&tiny, L"//*[//*[//*[/*]]]", false},  // some 130000 paths, each finding one node
      {&small, L"//*[//*[/*]]", true},
      {&large, L"//Item[@a = //Item/@b]", false},
      {&small, L"//Item[@a = //Item/@b]", true},
      {&large, L"//Item[@a = '19999'] | //*[@b = '3'][index() $lt$ 3] | //Item[end()]/@*", true},
  };
  for (const Case& c : cases) {
    DocPtr doc = Parse(*c.document);
    SelectionResult r = Select(reinterpret_cast<xmlNodePtr>(doc.get()), c.expression, L"");
    std::string shown(c.expression, c.expression + wcslen(c.expression));
    if (c.completes) {
      EXPECT_EQ(r.hr, S_OK) << shown;
      EXPECT_FALSE(r.nodes.empty()) << shown;
    } else {
      EXPECT_EQ(r.hr, E_FAIL) << shown;
      EXPECT_EQ(r.error.rfind(L"The expression is too complex to evaluate on this document.", 0), 0u) << shown;
    }
  }
}

TEST(SelectionErrors, NullContextIsAnInvalidPointer) {
  EXPECT_EQ(Select(nullptr, L".", L"").hr, E_POINTER);
}

// ---------------------------------------------------------------------------------------------
// The "SelectionNamespaces" value

struct NamespaceText {
  const wchar_t* text;
  bool valid;
};

void PrintTo(const NamespaceText& n, std::ostream* os) {
  std::wstring t = n.text;
  *os << std::string(t.begin(), t.end());
}

class SelectionNamespacesTest : public testing::TestWithParam<NamespaceText> {};

TEST_P(SelectionNamespacesTest, IsCheckedAsMsxmlDoes) {
  std::wstring error;
  HRESULT hr = CheckSelectionNamespaces(GetParam().text, &error);
  if (GetParam().valid) {
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(error.empty());
  } else {
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(error, L"SelectionNamespaces property value is invalid. Only well-formed xmlns attributes are allowed.");
    // A selection under such a value fails the same way.
    DocPtr doc = Parse("<A/>");
    EXPECT_EQ(Select(reinterpret_cast<xmlNodePtr>(doc.get()), L"/A", GetParam().text).hr, E_FAIL);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Selection, SelectionNamespacesTest,
    testing::Values(NamespaceText{L"", true}, NamespaceText{L"   ", true},
                    NamespaceText{L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'", true},
                    // As the namespace manager builds it: single quotes, a blank after each.
                    NamespaceText{L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' ", true},
                    NamespaceText{L"xmlns:a=\"urn:a\"\txmlns:b = 'urn:b'\r\n", true},
                    NamespaceText{L"xmlns='urn:default' xmlns:a='urn:a&amp;b&#65;'", true},
                    NamespaceText{L"xmlns:xml='http://www.w3.org/XML/1998/namespace'", true},
                    // An empty prefix, as an empty name would give.
                    NamespaceText{L"xmlns:='urn:a'", false},
                    NamespaceText{L"xmlns:a", false},
                    NamespaceText{L"xmlns:a=urn:a", false},
                    NamespaceText{L"xmlns:a='urn:a", false},
                    NamespaceText{L"xmlns:a='urn:a'xmlns:b='urn:b'", false},
                    NamespaceText{L"xmlns:a=''", false},
                    NamespaceText{L"xmlns:a='urn:a' xmlns:a='urn:b'", false},
                    NamespaceText{L"xmlns:a:b='urn:a'", false},
                    NamespaceText{L"xmlns:1a='urn:a'", false},
                    NamespaceText{L"xmlns:xmlns='urn:a'", false},
                    NamespaceText{L"xmlns:xml='urn:a'", false},
                    NamespaceText{L"xmlns:a='a<b'", false},
                    NamespaceText{L"xmlns:a='a&b'", false},
                    NamespaceText{L"fdt='urn:a'", false},
                    NamespaceText{L"xmlnsx:a='urn:a'", false}));

}  // namespace
