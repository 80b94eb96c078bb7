/*
 * Drives a CDocumentation through its calls and compares the XML it returns with documents written
 * out by hand. Document, Unit and Range put the expected text together, and AsXml passes it
 * through the DOM so that quotes and the prolog do not decide the result. The object has a state
 * that the calls depend on: Initialize creates the document, a list is opened or closed around the
 * variables, and a unit or range goes to the variable added last. The tests therefore check the
 * refusals as well as the written order. The last test also validates the text against the frame's
 * schemas.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "documents/Documentation.h"
#include "tests/documents/DocumentTestSupport.h"
#include "tests/foundation/XmlTestSupport.h"
#include "tests/support/CapturingLogger.h"

namespace {

using writers::AsXml;
using writers::Attributes;
using writers::Parse;
using writers::Text;
using Strings = std::vector<std::wstring>;

// The URI that Document binds to the fdt prefix. Nodes are compared by this URI, because a prefix
// alone does not show that an element really belongs to the namespace.
const wchar_t kFdtNamespace[] = L"x-schema:FDTDataTypesSchema.xml";

// The whole document after Initialize with the texts below, with the given content after the
// white space of the top list.
std::wstring Document(const std::wstring& topListContent) {
  // The title, the version data and the name of the top list repeat the arguments of the fixture's
  // Initialize, so a change on one side has to be made on the other too.
  return L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMDocumentationSchema.xml' "
         L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' "
         L"title='Device documentation'>\t\t<fdt:VersionInformation name='ValvePos DTM' vendor='Velcora' "
         L"version='2.1.0' date='2024-03-15'/>\t\t<DocumentVariables fdt:name='Parameters'>\t\t" +
         topListContent + L"</DocumentVariables>\t\t</FDT>";
}

// The unit goes into the markup as it stands, so a caller has to pass it already escaped: for
// m<sup>3</sup>/h the expected side passes m&lt;sup&gt;3&lt;/sup&gt;/h. The index is 1 whatever
// the unit.
std::wstring Unit(const std::wstring& unit) {
  return L"<fdt:Unit><fdt:EnumeratorVariable><fdt:Variable><fdt:EnumeratorEntry index='1' name='" + unit +
         L"'/></fdt:Variable></fdt:EnumeratorVariable></fdt:Unit>";
}

// Both bounds are present even when one is empty: Range(L"0", L"") gives a LowerRange with
// number='0' and an UpperRange with number=''.
std::wstring Range(const std::wstring& lower, const std::wstring& upper) {
  return L"<fdt:Ranges><fdt:Range><fdt:LowerRange><fdt:NumberData number='" + lower +
         L"'/></fdt:LowerRange><fdt:UpperRange><fdt:NumberData number='" + upper +
         L"'/></fdt:UpperRange></fdt:Range></fdt:Ranges>";
}

// Holds one documentation object per test. Tests that loop over cases call Initialize again to get
// a fresh document, or use a local object where a case must start without one.
class DocumentationTest : public ComThreadTest {
 protected:
  void Initialize() {
    documentation.Initialize(L"Device documentation", L"ValvePos DTM", L"Velcora", L"2.1.0", L"2024-03-15",
                             L"Parameters");
  }
  // The document's text, which must also read back.
  std::wstring Xml() { return Text(documentation.GetXML()); }

  // Declared before the documentation, so it is constructed first and destroyed last and is in
  // place for the whole life of the object under test.
  CapturingLogger log;  // the loader's warning when it validates without schemas
  CDocumentation documentation;
};

// Without a document GetXML returns an empty text and does not fail. After Initialize the top list
// is there but has no content yet.
TEST_F(DocumentationTest, FillsTheTemplate) {
  EXPECT_EQ(Xml(), L"");
  Initialize();
  EXPECT_EQ(Xml(), AsXml(Document(L"")));
}

// A second Initialize starts a new document: what was written and the current variable go.
TEST_F(DocumentationTest, InitializeStartsANewDocument) {
  Initialize();
  documentation.AddDocumentVariable(L"tag", L"PV-101", 0);
  Initialize();
  EXPECT_EQ(Xml(), AsXml(Document(L"")));
  // If the variable from before the second Initialize were still current, the unit would be taken
  // without an error. The refusal shows that a new document starts with no current variable.
  EXPECT_EQ(CaughtBaseException([&] { documentation.AddUnit(L"%"); }).GetErrorCode(), DTM_E_NOT_INITIALIZED);
}

// A unit or range needs a current variable, and opening or closing a list clears it. The same
// error code stands for a missing document and for a missing variable, so the location is what
// tells which operation refused.
TEST_F(DocumentationTest, MisuseIsRefusedAtTheOperation) {
  using Steps = std::function<void(CDocumentation&)>;
  struct Case {
    const char* what;
    bool initialized;
    Steps steps;
    const wchar_t* location;
  } const cases[] = {
      {"unit before any variable", true, [](auto& d) { d.AddUnit(L"%"); }, L"CDocumentation::AddUnit"},
      {"range before any variable", true, [](auto& d) { d.AddRange(L"0", L"1"); }, L"CDocumentation::AddRange"},
      {"unit after a push",
       true,
       [](auto& d) {
         // The variable is added and would accept a unit, but the push that follows makes it no
         // longer current, although its own list is still open further up.
         d.AddDocumentVariable(L"a", L"1", 0);
         d.PushVariableList(L"Inner");
         d.AddUnit(L"%");
       },
       L"CDocumentation::AddUnit"},
      {"unit after a pop",
       true,
       [](auto& d) {
         // The variable belongs to the list that the pop closes. No variable of the outer list
         // takes its place, so the unit has nowhere to go.
         d.PushVariableList(L"Inner");
         d.AddDocumentVariable(L"a", L"1", 0);
         d.PopVariableList();
         d.AddUnit(L"%");
       },
       L"CDocumentation::AddUnit"},
      {"range after a pop at the top",
       true,
       [](auto& d) {
         // A pop at the top list leaves no list, yet it still clears the current variable, so the
         // range is refused here as well.
         d.AddDocumentVariable(L"a", L"1", 0);
         d.PopVariableList();
         d.AddRange(L"0", L"1");
       },
       L"CDocumentation::AddRange"},
      {"push without document", false, [](auto& d) { d.PushVariableList(L"Inner"); },
       L"CDocumentation::PushVariableList"},
      {"variable without document", false, [](auto& d) { d.AddDocumentVariable(L"a", L"1", 0); },
       L"CDocumentation::AddDocumentVariable"},
      {"pop, then a variable, without document",
       false,
       [](auto& d) {
         // The pop has to pass silently without a document. If it threw, the location would not
         // name AddDocumentVariable and the case would fail.
         d.PopVariableList();
         d.AddDocumentVariable(L"a", L"1", 0);
       },
       L"CDocumentation::AddDocumentVariable"},
      {"unit without document", false, [](auto& d) { d.AddUnit(L"%"); }, L"CDocumentation::AddUnit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This local object hides the fixture's, so no document or current variable is carried from
    // one case to the next.
    CDocumentation documentation;
    if (c.initialized)
      documentation.Initialize(L"t", L"n", L"v", L"1", L"d", L"Parameters");
    // All steps of a case run inside the one guarded call, so an earlier step that threw would be
    // caught too; the location check below then reports it.
    CBaseException error = CaughtBaseException([&] { c.steps(documentation); });
    ASSERT_TRUE(error.IsSet());
    EXPECT_EQ(error.GetErrorCode(), DTM_E_NOT_INITIALIZED);
    EXPECT_NE(Text(error.GetLocation()).find(c.location), std::wstring::npos) << writers::Narrow(Text(error.GetLocation()));
    // A refused call must not leave a half-made document behind, so the text is still the empty
    // one of an object without Initialize.
    if (!c.initialized) {
      EXPECT_EQ(Text(documentation.GetXML()), L"");
    }
  }
}

// Flag 0 leaves the attribute out, 1 to 4 write their text, and a value outside that range, such
// as 5 or -1, still writes the attribute but with an empty text. Zero and an unknown flag are
// therefore told apart in the output.
TEST_F(DocumentationTest, StatusFlagTexts) {
  struct Case {
    LONG flag;
    Strings attributes;
  } const cases[] = {
      {0, {L"fdt:name=pv", L"fdt:display=12.5"}},
      {1, {L"fdt:name=pv", L"fdt:display=12.5", L"fdt:statusFlag=ok"}},
      {2, {L"fdt:name=pv", L"fdt:display=12.5", L"fdt:statusFlag=warning"}},
      {3, {L"fdt:name=pv", L"fdt:display=12.5", L"fdt:statusFlag=error"}},
      {4, {L"fdt:name=pv", L"fdt:display=12.5", L"fdt:statusFlag=invalid"}},
      {5, {L"fdt:name=pv", L"fdt:display=12.5", L"fdt:statusFlag="}},
      {-1, {L"fdt:name=pv", L"fdt:display=12.5", L"fdt:statusFlag="}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    Initialize();
    documentation.AddDocumentVariable(L"pv", L"12.5", c.flag);
    IXMLDOMDocument2Ptr written = Parse(Xml());
    EXPECT_EQ(Attributes(written->selectSingleNode(L"//DocumentVariable")), c.attributes);
  }
}

// Whatever the order of the calls, a variable holds its unit first and its range second.
TEST_F(DocumentationTest, UnitAndRangeOfAVariable) {
  using Steps = std::function<void(CDocumentation&)>;
  // A range is left out only when both bounds are empty; with one bound, the other is written as
  // an empty number. An empty unit writes nothing at all, so the variable stays without children.
  struct Case {
    const char* what;
    Steps steps;
    std::wstring content;
  } const cases[] = {
      {"unit, then range",
       [](auto& d) {
         d.AddUnit(L"%");
         d.AddRange(L"0", L"100");
       },
       Unit(L"%") + Range(L"0", L"100")},
      {"range, then unit",
       [](auto& d) {
         // The range already stands in the variable when the unit arrives, so the unit has to be
         // inserted in front of it; plain appending would give the wrong order.
         d.AddRange(L"0", L"100");
         d.AddUnit(L"%");
       },
       Unit(L"%") + Range(L"0", L"100")},
      {"lower bound only", [](auto& d) { d.AddRange(L"0", L""); }, Range(L"0", L"")},
      {"upper bound only", [](auto& d) { d.AddRange(L"", L"-4.5e3"); }, Range(L"", L"-4.5e3")},
      {"no bounds", [](auto& d) { d.AddRange(L"", L""); }, L""},
      {"empty unit", [](auto& d) { d.AddUnit(L""); }, L""},
      {"unit with markup", [](auto& d) { d.AddUnit(L"m<sup>3</sup>/h"); }, Unit(L"m&lt;sup&gt;3&lt;/sup&gt;/h")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces the document of the previous case; without it the variables of all cases would pile
    // up in the one shared object.
    Initialize();
    documentation.AddDocumentVariable(L"pv", L"12.5", 0);
    c.steps(documentation);
    EXPECT_EQ(Xml(), AsXml(Document(L"<DocumentVariable fdt:name='pv' fdt:display='12.5'>" + c.content +
                                    L"</DocumentVariable>")));
  }
}

// Within a list the nested lists stand before the variables, in the order they were opened; a
// pop at the top list stays there.
TEST_F(DocumentationTest, ListsAndVariablesInTheirOrder) {
  Initialize();
  documentation.AddDocumentVariable(L"tag", L"PV-101", 0);
  documentation.PushVariableList(L"Process");
  documentation.AddDocumentVariable(L"pv", L"12.5", 1);
  // Opened after pv was written, yet the expected text has Limits in front of pv: a nested list is
  // placed before the variables that are already there.
  documentation.PushVariableList(L"Limits");
  documentation.AddDocumentVariable(L"low", L"0", 0);
  documentation.PopVariableList();
  // The pop has made Process the open list again, so sv joins it and follows pv, not low.
  documentation.AddDocumentVariable(L"sv", L"3", 0);
  documentation.PopVariableList();
  documentation.PushVariableList(L"Device");
  documentation.PopVariableList();
  documentation.PopVariableList();  // at the top: stays there
  // Lands in the top list behind tag, which was the first thing written. Process and Device stand
  // before both of them although they were opened later.
  documentation.AddDocumentVariable(L"descriptor", L"Valve", 0);
  EXPECT_EQ(Xml(), AsXml(Document(L"<DocumentVariables fdt:name='Process'>"
                                  L"<DocumentVariables fdt:name='Limits'>"
                                  L"<DocumentVariable fdt:name='low' fdt:display='0'/></DocumentVariables>"
                                  L"<DocumentVariable fdt:name='pv' fdt:display='12.5' fdt:statusFlag='ok'/>"
                                  L"<DocumentVariable fdt:name='sv' fdt:display='3'/></DocumentVariables>"
                                  L"<DocumentVariables fdt:name='Device'/>"
                                  L"<DocumentVariable fdt:name='tag' fdt:display='PV-101'/>"
                                  L"<DocumentVariable fdt:name='descriptor' fdt:display='Valve'/>")));
}

// The text of a document with three nested levels reads back with its elements in their
// namespaces and validates in both schema folders; with the frame's schemas in the loader the
// template itself is validated too.
TEST_F(DocumentationTest, NestedDocumentReadsBackAndValidates) {
  for (const char* version : writers::kSchemaFolders) {
    SCOPED_TRACE(version);
    // Has to be set up before Initialize, so that the template is checked as well. It goes at the
    // end of the pass, which releases the cache before the next folder is loaded.
    writers::ProcessSchemas schemas(writers::SchemaFolder(version));
    Initialize();
    documentation.PushVariableList(L"Level 1");
    documentation.AddDocumentVariable(L"pv", L"12.5", 1);
    documentation.AddRange(L"-10", L"110");
    documentation.AddUnit(L"%");
    documentation.PushVariableList(L"Level 2");
    documentation.PushVariableList(L"Level 3");
    documentation.AddDocumentVariable(L"sv", L"3", 4);
    documentation.AddUnit(L"mA");
    documentation.AddRange(L"4", L"");
    documentation.PopVariableList();
    documentation.AddDocumentVariable(L"tv", L"7", 0);
    documentation.PopVariableList();
    // An empty display text and a flag outside the table, which gives an empty statusFlag, must
    // also pass the schemas.
    documentation.AddDocumentVariable(L"uv", L"", 5);
    documentation.AddRange(L"", L"1");
    // Level 1 is still open here: three lists were pushed and two popped. The text is complete
    // without closing the remaining list.
    std::wstring xml = Xml();

    EXPECT_TRUE(writers::IsValidIn(writers::SchemaFolder(version), xml.c_str())) << writers::Narrow(xml);
    IXMLDOMDocument2Ptr reread = Parse(xml);
    // The three pushed levels and the top list that Initialize makes.
    EXPECT_EQ(reread->selectNodes(L"//DocumentVariables")->Getlength(), 4);
    const wchar_t* fdtElements[] = {L"//fdt:Unit", L"//fdt:EnumeratorVariable", L"//fdt:Variable",
                                    L"//fdt:EnumeratorEntry", L"//fdt:Ranges", L"//fdt:Range",
                                    L"//fdt:LowerRange", L"//fdt:UpperRange", L"//fdt:NumberData"};
    for (const wchar_t* path : fdtElements) {
      IXMLDOMNodePtr node = reread->selectSingleNode(path);
      // Stops before a null node is used, since the next check calls a method on it.
      ASSERT_TRUE(node) << writers::Narrow(path);
      EXPECT_EQ(Text(node->GetnamespaceURI()), kFdtNamespace) << writers::Narrow(path);
    }
    // DocumentVariable has no prefix and so must take the default namespace, not the one of its
    // fdt children.
    EXPECT_EQ(Text(reread->selectSingleNode(L"//DocumentVariable")->GetnamespaceURI()),
              L"x-schema:DTMDocumentationSchema.xml");
  }
}

}  // namespace
