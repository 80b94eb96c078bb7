/*
 * Builds method page layouts with CMethodPageLayoutBuilder and compares the resulting XML with
 * hand-written elements. The builder works directly on the document it is given: the constructor
 * finds or creates the layout root, a view finds or creates the application area, controls go into
 * the view made last, and decorations go to the control made last. Calls therefore have to come in
 * the order view, control, decoration. A control without a view fails with a COM error, whereas a
 * decoration without a control quietly writes nothing. The free functions at the end do similar
 * work on a node passed by the caller.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "documents/MethodPageLayoutBuilder.h"
#include "tests/documents/DocumentTestSupport.h"
#include "tests/foundation/XmlTestSupport.h"

namespace {

using writers::AsXml;
using writers::Attributes;
using writers::ChildElements;
using writers::ElementXml;
using writers::Parse;
using writers::Text;
using Strings = std::vector<std::wstring>;

// The page the device methods' built-ins start from.
const wchar_t kMethodPage[] =
    L"<MethodPage>\t<UILayoutDescription>\t</UILayoutDescription>\t<ControlData>\t</ControlData>\t<Response>\t"
    L"</Response></MethodPage>";

// What CreateGenericView(1, 0, false, 0) writes. The attribute order counts, since the comparison
// is made on text.
const wchar_t kView1[] = L"<GenericView layoutManager='SingleColumnLayout' viewId='1'/>";

// A document without a root element. Parse cannot supply this, because it expects its text to load
// as XML.
IXMLDOMDocument2Ptr EmptyDocument() {
  IXMLDOMDocument2Ptr document;
  EXPECT_EQ(S_OK, document.CreateInstance(CLSID_DOMDocument30));
  return document;
}

// Runs the body and returns the code of the _com_error it throws, or S_OK when it throws none.
// Other exceptions are not caught and end the test as a failure.
template <class Body>
HRESULT ComFailure(Body&& body) {
  try {
    body();
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

// Has no members of its own; each test makes its own document, and the loops make a new one per
// case.
class MethodPageLayoutBuilderTest : public ComThreadTest {};

// ---------------------------------------------------------------------------------------------
// Layout root and application area

TEST_F(MethodPageLayoutBuilderTest, FindsOrCreatesTheLayoutRootAndTheApplicationArea) {
  // The cases cover what may already be there: nothing, a layout root without an area, and an area
  // outside the layout root. In the last case the view joins the existing area under Other and the
  // empty UILayoutDescription stays empty, so the area is looked up in the whole document.
  struct Case {
    const char* what;
    const wchar_t* document;  // null: a new, empty document
    std::wstring expected;
  } const cases[] = {
      {"empty document", nullptr,
       L"<UILayoutDescription><ApplicationArea>" + std::wstring(kView1) + L"</ApplicationArea></UILayoutDescription>"},
      {"method page", kMethodPage,
       L"<MethodPage>\t<UILayoutDescription>\t<ApplicationArea>" + std::wstring(kView1) +
           L"</ApplicationArea></UILayoutDescription>\t<ControlData>\t</ControlData>\t<Response>\t</Response>"
           L"</MethodPage>"},
      {"page with an area of its own",
       L"<Page><UILayoutDescription/><Other><ApplicationArea><GenericView viewId='0'/></ApplicationArea></Other></Page>",
       L"<Page><UILayoutDescription/><Other><ApplicationArea><GenericView viewId='0'/>" + std::wstring(kView1) +
           L"</ApplicationArea></Other></Page>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A null text selects the document without a root, where the builder has to create both levels
    // itself.
    IXMLDOMDocument2Ptr document = c.document ? Parse(c.document) : EmptyDocument();
    CMethodPageLayoutBuilder builder(document);
    IXMLDOMElementPtr view = builder.CreateGenericView(1, 0, false, 0);
    EXPECT_EQ(Text(builder.GetXML()), AsXml(c.expected));
    // The returned element must be the view itself and not the area that holds it.
    EXPECT_EQ(Text(view->GetnodeName()), L"GenericView");
  }
}

// Only the root is written at construction. The application area comes with the first view, so a
// builder that is made and dropped leaves just an empty UILayoutDescription.
TEST_F(MethodPageLayoutBuilderTest, TheLayoutRootAloneIsWrittenByTheConstructor) {
  IXMLDOMDocument2Ptr document = EmptyDocument();
  CMethodPageLayoutBuilder builder(document);
  ASSERT_TRUE(document->GetdocumentElement());
  EXPECT_EQ(Text(document->GetdocumentElement()->GetnodeName()), L"UILayoutDescription");
  EXPECT_EQ(Text(document->Getxml()), AsXml(L"<UILayoutDescription/>"));
}

// A second builder on the same page extends what the first wrote.
TEST_F(MethodPageLayoutBuilderTest, ASecondBuilderAddsNoSecondRootOrArea) {
  IXMLDOMDocument2Ptr document = Parse(kMethodPage);
  {
    // The inner scope ends the first builder before the second starts, so the document is all that
    // passes between them.
    CMethodPageLayoutBuilder first(document);
    first.CreateGenericView(1, 0, false, 0);
  }
  CMethodPageLayoutBuilder second(document);
  second.CreateGenericView(2, 1, false, 0);
  EXPECT_EQ(document->selectNodes(L"//UILayoutDescription")->Getlength(), 1);
  EXPECT_EQ(document->selectNodes(L"//ApplicationArea")->Getlength(), 1);
  EXPECT_EQ(ChildElements(document->selectSingleNode(L"//ApplicationArea")), (Strings{L"GenericView", L"GenericView"}));
  // The index counts from zero here: DOMDocument30 uses XSL patterns unless told otherwise, so [1]
  // is the second view, the one with id 2. Under XPath the same path would select the first.
  EXPECT_EQ(Text(document->selectSingleNode(L"//GenericView[1]/@viewId")->Gettext()), L"2");
}

// An XML document can have only one root element, so a layout root cannot be added beside Other.
// The constructor has to throw and leave the document as it was.
TEST_F(MethodPageLayoutBuilderTest, ADocumentWithAnotherRootRefusesANewLayoutRoot) {
  IXMLDOMDocument2Ptr document = Parse(L"<Other/>");
  EXPECT_TRUE(FAILED(ComFailure([&] { CMethodPageLayoutBuilder builder(document); })));
  EXPECT_EQ(Text(document->Getxml()), AsXml(L"<Other/>"));
  // A null document is refused in the constructor already, not at the first view.
  EXPECT_EQ(ComFailure([&] { CMethodPageLayoutBuilder builder(nullptr); }), E_POINTER);
}

// ---------------------------------------------------------------------------------------------
// Views and controls

TEST_F(MethodPageLayoutBuilderTest, ViewAttributes) {
  // Only layout kind 1 gives DummyLayout; 0, 7 and -1 all give SingleColumnLayout. The label and
  // help attributes are left out for false and 0, and viewId comes last whatever else is written.
  struct Case {
    UINT viewId;
    LONG layoutKind;
    bool autoSizeLables;
    ULONG helpContextId;
    Strings attributes;
  } const cases[] = {
      {1, 0, false, 0, {L"layoutManager=SingleColumnLayout", L"viewId=1"}},
      {2, 1, false, 0, {L"layoutManager=DummyLayout", L"viewId=2"}},
      {3, 7, false, 0, {L"layoutManager=SingleColumnLayout", L"viewId=3"}},
      {4, -1, true, 0, {L"layoutManager=SingleColumnLayout", L"autoSizeLables=1", L"viewId=4"}},
      {5, 1, true, 1200, {L"layoutManager=DummyLayout", L"autoSizeLables=1", L"helpContextId=1200", L"viewId=5"}},
      {4294967295u, 0, false, 4294967295u,
       {L"layoutManager=SingleColumnLayout", L"helpContextId=4294967295", L"viewId=4294967295"}},
  };
  // The largest 32-bit ids must appear as 4294967295; formatted as signed numbers they would read
  // -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.viewId);
    IXMLDOMDocument2Ptr document = EmptyDocument();
    CMethodPageLayoutBuilder builder(document);
    EXPECT_EQ(Attributes(builder.CreateGenericView(c.viewId, c.layoutKind, c.autoSizeLables, c.helpContextId)),
              c.attributes);
  }
}

TEST_F(MethodPageLayoutBuilderTest, EachControlKindWithItsAttributesInOrder) {
  using Add = std::function<IXMLDOMElementPtr(CMethodPageLayoutBuilder&)>;
  // An empty tag is treated differently by kind: a static text leaves the attribute out, while a
  // text control writes tag=''. A stringLength is written for 32 or 24 but not for -1 or 0. Bit
  // enumerations and combo boxes get their empty list element at once, so that entries can be
  // added later. Markup characters in a label are escaped by the DOM, so callers pass plain text.
  struct Case {
    Add add;
    const wchar_t* expected;
  } const cases[] = {
      {[](auto& b) { return b.AddCaptionControl(7, L"Set-up"); }, L"<FdtCaptionControl controlId='7' label='Set-up'/>"},
      {[](auto& b) { return b.AddStaticTextControl(8, L"", L"Note"); },
       L"<FdtStaticTextControl controlId='8' label='Note'/>"},
      {[](auto& b) { return b.AddStaticTextControl(8, L"t_note", L"Note"); },
       L"<FdtStaticTextControl controlId='8' label='Note' tag='t_note'/>"},
      {[](auto& b) { return b.AddTextControl(9, L"", L"Tag", -1); },
       L"<FdtTextControl controlId='9' label='Tag' tag=''/>"},
      {[](auto& b) { return b.AddTextControl(9, L"tag", L"Tag", 0); },
       L"<FdtTextControl controlId='9' label='Tag' tag='tag'/>"},
      {[](auto& b) { return b.AddTextControl(9, L"tag", L"Tag", 32); },
       L"<FdtTextControl controlId='9' label='Tag' tag='tag' stringLength='32'/>"},
      {[](auto& b) { return b.AddPackedAsciiControl(10, L"msg", L"Message", -1); },
       L"<FdtPackedAsciiControl controlId='10' label='Message' tag='msg'/>"},
      {[](auto& b) { return b.AddPackedAsciiControl(10, L"msg", L"Message", 24); },
       L"<FdtPackedAsciiControl controlId='10' label='Message' tag='msg' stringLength='24'/>"},
      {[](auto& b) { return b.AddBitEnumeratedControl(11, L"status", L"Status"); },
       L"<FdtBitEnumeratedControl controlId='11' label='Status' tag='status'><BitEnumeratorList/>"
       L"</FdtBitEnumeratedControl>"},
      {[](auto& b) { return b.AddComboBoxControl(12, L"mode", L"Mode"); },
       L"<FdtComboBoxControl controlId='12' label='Mode' tag='mode'><ChoiceCollection/></FdtComboBoxControl>"},
      {[](auto& b) { return b.AddButtonControl(4294967295u, L"go", L"Start", 4000000000u); },
       L"<FdtButtonControl controlId='4294967295' label='Start' tag='go' actionId='4000000000'/>"},
      {[](auto& b) { return b.AddCaptionControl(1, L"a < b & \"c\""); },
       L"<FdtCaptionControl controlId='1' label='a &lt; b &amp; &quot;c&quot;'/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(writers::Narrow(c.expected));
    IXMLDOMDocument2Ptr document = EmptyDocument();
    CMethodPageLayoutBuilder builder(document);
    // A control needs a view to go into; without this line the add below would throw.
    builder.CreateGenericView(1, 0, false, 0);
    IXMLDOMElementPtr control = c.add(builder);
    ASSERT_TRUE(control);
    // The element's own text has no line end, hence ElementXml and not AsXml for the expected
    // side.
    EXPECT_EQ(Text(control->Getxml()), ElementXml(c.expected));
    // The element returned is the one in the view.
    EXPECT_EQ(document->selectSingleNode(L"//GenericView/*"), IXMLDOMNodePtr(control));
  }
}

// Controls go to the view created last; a new view keeps the current control, so a decoration
// right after it still applies to the last control of the earlier view.
TEST_F(MethodPageLayoutBuilderTest, ControlsGoToTheLastViewAndDecorationsToTheLastControl) {
  IXMLDOMDocument2Ptr document = EmptyDocument();
  CMethodPageLayoutBuilder builder(document);
  builder.CreateGenericView(1, 0, false, 0);
  builder.AddCaptionControl(1, L"First");
  builder.AddTextControl(2, L"tag", L"Tag", -1);
  // Changes the target for new controls but not the current control, which is still the text
  // control with id 2 in the first view.
  builder.CreateGenericView(2, 0, false, 0);
  // Applies to control 2, as does the next call: the expected text has groupType and
  // OverwriteLabelLines in view 1, and view 2 shows neither.
  EXPECT_TRUE(builder.SetGroupType(3));
  builder.SetOverwriteLabelLines(2);
  // From here on view 2 receives the controls, and this caption replaces control 2 as the target
  // of decorations.
  builder.AddCaptionControl(3, L"Second");
  EXPECT_EQ(Text(builder.GetXML()),
            AsXml(L"<UILayoutDescription><ApplicationArea>"
                  L"<GenericView layoutManager='SingleColumnLayout' viewId='1'>"
                  L"<FdtCaptionControl controlId='1' label='First'/>"
                  L"<FdtTextControl controlId='2' label='Tag' tag='tag' groupType='3'>"
                  L"<OverwriteLabelLines labelLines='2'/></FdtTextControl></GenericView>"
                  L"<GenericView layoutManager='SingleColumnLayout' viewId='2'>"
                  L"<FdtCaptionControl controlId='3' label='Second'/></GenericView>"
                  L"</ApplicationArea></UILayoutDescription>"));
}

// Runs every kind of control against a builder that has no view yet. The failure must come before
// anything is written, so the page has to read the same afterwards.
TEST_F(MethodPageLayoutBuilderTest, AControlBeforeAnyViewFailsAndWritesNothing) {
  using Add = std::function<void(CMethodPageLayoutBuilder&)>;
  Add adds[] = {
      [](auto& b) { b.AddCaptionControl(1, L"x"); },
      [](auto& b) { b.AddStaticTextControl(1, L"t", L"x"); },
      [](auto& b) { b.AddTextControl(1, L"t", L"x", 4); },
      [](auto& b) { b.AddPackedAsciiControl(1, L"t", L"x", 4); },
      [](auto& b) { b.AddBitEnumeratedControl(1, L"t", L"x"); },
      [](auto& b) { b.AddComboBoxControl(1, L"t", L"x"); },
      [](auto& b) { b.AddButtonControl(1, L"t", L"x", 5); },
  };
  for (size_t i = 0; i < std::size(adds); ++i) {
    SCOPED_TRACE(i);
    IXMLDOMDocument2Ptr document = Parse(kMethodPage);
    // Taken before the builder exists. That works because kMethodPage already has a layout root;
    // with an empty document the constructor would add one and the texts would differ even without
    // a control.
    std::wstring before = Text(document->Getxml());
    CMethodPageLayoutBuilder builder(document);
    // Each add has to throw rather than return a null element, so a caller learns of the missing
    // view at once.
    EXPECT_EQ(ComFailure([&] { adds[i](builder); }), E_POINTER);
    EXPECT_EQ(Text(document->Getxml()), before);
  }
}

// ---------------------------------------------------------------------------------------------
// Decorations of the current control

TEST_F(MethodPageLayoutBuilderTest, OverwriteElementsAreAppendedEvenWithoutAttributes) {
  using Decorate = std::function<void(CMethodPageLayoutBuilder&)>;
  // A size or line count of 0 or less leaves out its attribute but not the element:
  // SetOverwriteSize(-20, 45) writes only controlHeight='45', and (0, 0) writes a bare
  // OverwriteSize.
  struct Case {
    Decorate decorate;
    const wchar_t* expected;  // the control's children
  } const cases[] = {
      {[](auto& b) { b.SetOverwriteSize(600, 0); }, L"<OverwriteSize controlWidth='600'/>"},
      {[](auto& b) { b.SetOverwriteSize(0, 0); }, L"<OverwriteSize/>"},
      {[](auto& b) { b.SetOverwriteSize(-20, 45); }, L"<OverwriteSize controlHeight='45'/>"},
      {[](auto& b) { b.SetOverwriteSize(600, 45); }, L"<OverwriteSize controlWidth='600' controlHeight='45'/>"},
      {[](auto& b) { b.SetOverwriteLabelLines(0); }, L"<OverwriteLabelLines/>"},
      {[](auto& b) { b.SetOverwriteLabelLines(3); }, L"<OverwriteLabelLines labelLines='3'/>"},
      {[](auto& b) {
         b.SetOverwriteSize(100, 0);
         // A second call does not replace the first: both elements stay, in the order of the
         // calls. Code that sets a size twice therefore gets two OverwriteSize elements.
         b.SetOverwriteSize(200, 0);
       },
       L"<OverwriteSize controlWidth='100'/><OverwriteSize controlWidth='200'/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(writers::Narrow(c.expected));
    IXMLDOMDocument2Ptr document = EmptyDocument();
    CMethodPageLayoutBuilder builder(document);
    builder.CreateGenericView(1, 0, false, 0);
    // A combo box already has a child, its ChoiceCollection, so the result also shows that
    // decorations are placed behind it.
    IXMLDOMElementPtr control = builder.AddComboBoxControl(5, L"mode", L"Mode");
    c.decorate(builder);
    EXPECT_EQ(Text(control->Getxml()),
              ElementXml(L"<FdtComboBoxControl controlId='5' label='Mode' tag='mode'><ChoiceCollection/>" +
                    std::wstring(c.expected) + L"</FdtComboBoxControl>"));
  }
}

TEST_F(MethodPageLayoutBuilderTest, ListsOnlyOnTheirControlKind) {
  using Add = std::function<IXMLDOMElementPtr(CMethodPageLayoutBuilder&)>;
  // The two flags are the expected return values of AddChoices and AddBitEnumerators. Choices are
  // accepted only by a combo box and bit enumerators only by a bit enumeration; buttons and text
  // controls refuse both and keep their text unchanged.
  struct Case {
    const char* what;
    Add add;
    bool choices;
    bool bitEnumerators;
    const wchar_t* expected;
  } const cases[] = {
      {"button", [](auto& b) { return b.AddButtonControl(1, L"go", L"Go", 7); }, false, false,
       L"<FdtButtonControl controlId='1' label='Go' tag='go' actionId='7'/>"},
      {"combo box", [](auto& b) { return b.AddComboBoxControl(2, L"mode", L"Mode"); }, true, false,
       L"<FdtComboBoxControl controlId='2' label='Mode' tag='mode'><ChoiceCollection>"
       L"<Choice caption='Manual' tag='0'/><Choice caption='Auto' tag='1'/></ChoiceCollection></FdtComboBoxControl>"},
      {"bit enumeration", [](auto& b) { return b.AddBitEnumeratedControl(3, L"st", L"Status"); }, false, true,
       L"<FdtBitEnumeratedControl controlId='3' label='Status' tag='st'><BitEnumeratorList>"
       L"<BitEnumerator label='Fault' value='1' tooltip='Device fault' status='ok'/>"
       L"<BitEnumerator label='Busy' value='2147483648' tooltip='' status='ok'/>"
       L"</BitEnumeratorList></FdtBitEnumeratedControl>"},
      {"text", [](auto& b) { return b.AddTextControl(4, L"t", L"Text", 8); }, false, false,
       L"<FdtTextControl controlId='4' label='Text' tag='t' stringLength='8'/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IXMLDOMDocument2Ptr document = EmptyDocument();
    CMethodPageLayoutBuilder builder(document);
    builder.CreateGenericView(1, 0, false, 0);
    IXMLDOMElementPtr control = c.add(builder);
    // Accepted and refused calls alternate, so a refusal must neither change the list nor lose the
    // current control: the combo box still takes Auto after a bit enumerator was turned down.
    EXPECT_EQ(builder.AddChoices(L"Manual", L"0"), c.choices);
    EXPECT_EQ(builder.AddBitEnumerators(L"Fault", 1, L"Device fault"), c.bitEnumerators);
    EXPECT_EQ(builder.AddChoices(L"Auto", L"1"), c.choices);
    // The value 2147483648 is the highest bit of 32 and must be written unsigned. The call has no
    // argument for the status, and the entries get status='ok'.
    EXPECT_EQ(builder.AddBitEnumerators(L"Busy", 2147483648u, L""), c.bitEnumerators);
    EXPECT_EQ(Text(control->Getxml()), ElementXml(c.expected));
  }
}

// There is a view but no control in it. Unlike adding a control without a view, this is no error:
// the two overwrite calls do nothing and the other three return false.
TEST_F(MethodPageLayoutBuilderTest, WithoutAControlTheDecorationsWriteNothing) {
  IXMLDOMDocument2Ptr document = EmptyDocument();
  CMethodPageLayoutBuilder builder(document);
  builder.CreateGenericView(1, 0, false, 0);
  std::wstring before = Text(document->Getxml());
  builder.SetOverwriteSize(600, 40);
  builder.SetOverwriteLabelLines(2);
  EXPECT_FALSE(builder.SetGroupType(1));
  EXPECT_FALSE(builder.AddChoices(L"c", L"t"));
  EXPECT_FALSE(builder.AddBitEnumerators(L"l", 1, L"t"));
  EXPECT_EQ(Text(document->Getxml()), before);
}

// ---------------------------------------------------------------------------------------------
// The free functions, on a control of any document

TEST_F(MethodPageLayoutBuilderTest, NumericRangeValidatorIsOneElementWithTheLastValues) {
  // Kind 1 gives numericRange_double, while 0 and 2 both give numericRange. The expected element
  // carries only the values of the second call.
  struct Case {
    LONG firstKind;
    LONG secondKind;
    const wchar_t* expected;
  } const cases[] = {
      {0, 1, L"<Validator type='numericRange_double' min='-1.5' max='2.5'/>"},
      {1, 0, L"<Validator type='numericRange' min='-1.5' max='2.5'/>"},
      {1, 2, L"<Validator type='numericRange' min='-1.5' max='2.5'/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondKind);
    IXMLDOMDocument2Ptr document = Parse(L"<ControlData><Param id='4'><Label/></Param></ControlData>");
    // The parameter already has a Label child, which has to stay in front of the validator.
    IXMLDOMNodePtr param = document->selectSingleNode(L"//Param");
    // Creates the validator with 0 and 100. The next call has to find that element and overwrite
    // type, min and max; if it appended instead, two validators would stand in the parameter.
    AddNumericRangeValidator(param, c.firstKind, L"0", L"100");
    // The bounds are texts and are written as passed, so -1.5 stays as it is even for the type
    // without _double.
    AddNumericRangeValidator(param, c.secondKind, L"-1.5", L"2.5");
    EXPECT_EQ(Text(param->Getxml()), ElementXml(L"<Param id='4'><Label/>" + std::wstring(c.expected) + L"</Param>"));
  }
}

TEST_F(MethodPageLayoutBuilderTest, ChoiceAndBitEnumeratorListsAreFoundOrAppended) {
  // The parameter starts with a choice list but no bit enumerator list, so one function has to
  // find its list and the other has to append it.
  IXMLDOMDocument2Ptr document =
      Parse(L"<ControlData><Param><ChoiceCollection><Choice caption='Off' tag='0'/></ChoiceCollection></Param></ControlData>");
  IXMLDOMNodePtr param = document->selectSingleNode(L"//Param");
  // Joins the existing collection behind Off; a second ChoiceCollection must not appear.
  AddChoiceCollection(param, L"On", L"1");
  // The first call appends the list and the entry, the second finds the list and adds only its
  // entry. Here the status is the caller's, and an empty one is written as status='' rather than
  // left out or replaced by ok.
  AddBitEnumeratorList(param, L"Low", 16, L"Below range", L"warning");
  AddBitEnumeratorList(param, L"High", 32, L"Above range", L"");
  EXPECT_EQ(Text(param->Getxml()),
            ElementXml(L"<Param><ChoiceCollection><Choice caption='Off' tag='0'/><Choice caption='On' tag='1'/>"
                  L"</ChoiceCollection><BitEnumeratorList>"
                  L"<BitEnumerator label='Low' value='16' tooltip='Below range' status='warning'/>"
                  L"<BitEnumerator label='High' value='32' tooltip='Above range' status=''/>"
                  L"</BitEnumeratorList></Param>"));
  // A null node makes all three functions throw E_POINTER. They do not skip it silently as the
  // builder's decorations do when there is no control.
  EXPECT_EQ(ComFailure([] { AddNumericRangeValidator(nullptr, 0, L"0", L"1"); }), E_POINTER);
  EXPECT_EQ(ComFailure([] { AddChoiceCollection(nullptr, L"c", L"t"); }), E_POINTER);
  EXPECT_EQ(ComFailure([] { AddBitEnumeratorList(nullptr, L"l", 1, L"t", L"ok"); }), E_POINTER);
}

}  // namespace
