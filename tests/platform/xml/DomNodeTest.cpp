// Node semantics of the DOM that the system relies on.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "DomTestSupport.h"

namespace {

using namespace dom_test;

// The order of the children matters: the first item is child 1 of the root, after
// fdt:DtmDeviceType, and SameNodeIsTheSameObject fetches it by that index. The blanks around
// "valve" show whether a read trims.
const wchar_t kSample[] =
    L"<root xmlns:fdt='x-schema:FDTDataTypesSchema.xml' a='1'>"
    L"<fdt:DtmDeviceType fdt:tag='T1'><fdt:Name>  valve  </fdt:Name><!--c--><?pi data?></fdt:DtmDeviceType>"
    L"<item>x</item><item>y</item></root>";

// Calls the raw property method, which returns its HRESULT, where the PutnodeValue wrapper would
// throw a _com_error. Tests that compare the exact failure code need this form.
HRESULT RawPutNodeValue(IXMLDOMNode* n, const _variant_t& v) { return n->put_nodeValue(v); }

// ---------------------------------------------------------------------------------------------
// Values

TEST(NodeValues, ElementValueIsNullAndCannotBeReadAsTextNorSet) {
  IXMLDOMDocument2Ptr doc = Load(kSample);
  IXMLDOMNodePtr element = Select(doc, L"//item");
  _variant_t value = element->GetnodeValue();
  EXPECT_EQ(value.vt, VT_NULL);
  // A VT_NULL variant cannot be converted to a string, so code that reads an element's value as
  // text gets an exception here and not an empty string.
  EXPECT_THROW(static_cast<void>(static_cast<_bstr_t>(value)), _com_error);
  EXPECT_EQ(RawPutNodeValue(element, L"z"), E_FAIL);
  // The wrapper must report the same E_FAIL as the raw call, and its description must name the
  // kind of node. FAIL() is reached if nothing was thrown.
  try {
    element->PutnodeValue(L"z");
    FAIL() << "setting an element's value must fail";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_FAIL);
    EXPECT_NE(std::wstring(static_cast<const wchar_t*>(e.Description())).find(L"ELEMENT"), std::wstring::npos);
  }
  // Both refused writes must have left the element's content alone.
  EXPECT_EQ(W(element->Gettext()), L"x");
}

struct ValueCase {
  // An XPath expression run against kSample; the first match is the node under test.
  const wchar_t* selection;
  DOMNodeType type;
  const wchar_t* value;
};

class LeafValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(LeafValueTest, ValueAndUntypedTypedValueAreTheText) {
  const ValueCase& c = GetParam();
  IXMLDOMDocument2Ptr doc = Load(kSample);
  IXMLDOMNodePtr n = Select(doc, c.selection);
  EXPECT_EQ(n->GetnodeType(), c.type);
  EXPECT_EQ(Text(n->GetnodeValue()), c.value);
  // With no data type set, the typed value is the plain string, so value and typed value must
  // agree.
  _variant_t typed = n->GetnodeTypedValue();
  EXPECT_EQ(typed.vt, VT_BSTR);
  EXPECT_EQ(Text(typed), c.value);
  // Leaves accept a new value, unlike the element in the test above.
  n->PutnodeValue(L"new");
  EXPECT_EQ(Text(n->GetnodeValue()), L"new");
}

// Attributes and text nodes with and without a prefix in the path. The last case keeps its two
// blanks on both sides, so a value that came back trimmed would fail.
INSTANTIATE_TEST_SUITE_P(Leaves, LeafValueTest,
                         ::testing::Values(ValueCase{L"//@a", NODE_ATTRIBUTE, L"1"},
                                           ValueCase{L"//@fdt:tag", NODE_ATTRIBUTE, L"T1"},
                                           ValueCase{L"//item/text()", NODE_TEXT, L"x"},
                                           ValueCase{L"//fdt:Name/text()", NODE_TEXT, L"  valve  "}));

TEST(NodeValues, UntypedElementTypedValueIsItsRawText) {
  IXMLDOMDocument2Ptr doc = Load(kSample);
  IXMLDOMNodePtr name = Select(doc, L"//fdt:Name");
  EXPECT_EQ(Text(name->GetnodeTypedValue()), L"  valve  ");
  EXPECT_EQ(W(name->Gettext()), L"  valve  ");  // the text property is not trimmed
  // An element without a data type reports VT_NULL, not an empty string.
  EXPECT_EQ(name->GetdataType().vt, VT_NULL);
}

// The expected text is the line break and tab before b, then "1", then the CDATA content "<2>"
// taken literally, then the last line break. The comment and the instruction add nothing, not even
// a separator.
TEST(NodeValues, TextOfAnElementJoinsItsDescendantTextAndSkipsCommentsAndInstructions) {
  IXMLDOMDocument2Ptr doc = Load(L"<a>\n\t<b>1</b><!--no--><?p no?><![CDATA[<2>]]>\n</a>");
  EXPECT_EQ(W(doc->GetdocumentElement()->Gettext()), L"\n\t1<2>\n");
}

struct TypedCase {
  const wchar_t* dataType;
  const wchar_t* text;
  VARTYPE vt;
  // Ignored when vt is VT_BSTR. For VT_BOOL it counts as zero or non-zero.
  double number;  // the value as a number, for the numeric types
};

class TypedValueTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedValueTest, DataTypeGivesTheTypedVariant) {
  const TypedCase& c = GetParam();
  // The text is pasted between single quotes without escaping, so a case must not contain an
  // apostrophe, "<" or "&".
  IXMLDOMDocument2Ptr doc = Load(std::wstring(L"<a v='") + c.text + L"'/>");
  IXMLDOMNodePtr attr = Select(doc, L"//@v");
  // The type has to be set before the typed read; without it the result would be a plain string,
  // as LeafValueTest shows.
  attr->PutdataType(c.dataType);
  _variant_t typed = attr->GetnodeTypedValue();
  EXPECT_EQ(typed.vt, c.vt);
  // VARIANT_TRUE is -1, so a numeric comparison with the case's 1 would fail. Both sides are
  // reduced to a truth value first.
  if (c.vt == VT_BOOL) {
    EXPECT_EQ(typed.boolVal != VARIANT_FALSE, c.number != 0);
  } else if (c.vt != VT_BSTR) {
    // The variant's own conversion brings the integer, currency and date types to a double, so one
    // comparison serves them all. A date becomes its day count.
    EXPECT_DOUBLE_EQ(static_cast<double>(typed), c.number);
  }
  EXPECT_EQ(Text(attr->GetdataType()), c.dataType);
}

// A VT_DATE counts days from 1899-12-30, so 1899-12-31 is 1 and noon on 2000-01-01 is 36526.5. The
// time.tz case expects 0.25, which is 06:00 as written: the +02:00 offset is not applied, as 04:00
// would be about 0.167. The blanks around 42 are ignored, "char" gives the character's code (A is
// 65), and "number" stays a string.
INSTANTIATE_TEST_SUITE_P(
    Types, TypedValueTest,
    ::testing::Values(TypedCase{L"ui1", L"255", VT_UI1, 255}, TypedCase{L"i4", L"-2147483648", VT_I4, -2147483648.0},
                      TypedCase{L"int", L" 42 ", VT_I4, 42}, TypedCase{L"boolean", L"1", VT_BOOL, 1},
                      TypedCase{L"boolean", L"0", VT_BOOL, 0}, TypedCase{L"r8", L"1.5e3", VT_R8, 1500},
                      TypedCase{L"uuid", L"F5078F32-C551-11D3-89B9-0000F81FE221", VT_BSTR, 0},
                      TypedCase{L"date", L"1899-12-31", VT_DATE, 1},
                      TypedCase{L"dateTime", L"2000-01-01T12:00:00", VT_DATE, 36526.5},
                      TypedCase{L"time.tz", L"06:00:00+02:00", VT_DATE, 0.25},
                      TypedCase{L"fixed.14.4", L"-12.5", VT_CY, -12.5}, TypedCase{L"char", L"A", VT_UI2, 65},
                      TypedCase{L"number", L"-1.5", VT_BSTR, 0}));

// The check happens when the type is assigned, not at a later read. 256 is one more than ui1 can
// hold, "x1" is no integer, and an unknown type name fails in the same way.
TEST(TypedValues, TextOutsideTheTypeIsRefused) {
  IXMLDOMDocument2Ptr doc = Load(L"<a v='256' w='x1'/>");
  IXMLDOMNodePtr v = Select(doc, L"//@v");
  EXPECT_THROW(v->PutdataType(L"ui1"), _com_error);
  // A refused type must not stick: the attribute is still untyped afterwards.
  EXPECT_EQ(v->GetdataType().vt, VT_NULL);
  IXMLDOMNodePtr w = Select(doc, L"//@w");
  EXPECT_THROW(w->PutdataType(L"i4"), _com_error);
  EXPECT_THROW(w->PutdataType(L"no-such-type"), _com_error);
}

TEST(TypedValues, TypedValueIsWrittenInTheTypesForm) {
  IXMLDOMDocument2Ptr doc = Load(L"<a flag='0' n='1'/>");
  IXMLDOMNodePtr flag = Select(doc, L"//@flag");
  flag->PutdataType(L"boolean");
  // The boolean is written as "1", the form that the "boolean" type reads, and not as "true" or as
  // the variant's -1.
  flag->PutnodeTypedValue(true);
  EXPECT_EQ(Text(flag->GetnodeValue()), L"1");
  IXMLDOMNodePtr n = Select(doc, L"//@n");
  n->PutdataType(L"ui1");
  // 300 does not fit in ui1. The write must fail before it touches the text, so the old "1" is
  // still there.
  EXPECT_THROW(n->PutnodeTypedValue(300), _com_error);
  EXPECT_EQ(Text(n->GetnodeValue()), L"1");
}

TEST(TypedValues, ValidatorAnnotationsGiveTypedValues) {
  // A validation fills the document's annotations; nodeTypedValue converts by them.
  IXMLDOMDocument2Ptr doc = Load(L"<a n='7'>1</a>");
  IXMLDOMNodePtr n = Select(doc, L"//@n");
  // The map is keyed by the underlying XML node and holds type names. The test adds the entries
  // itself, so no schema or validation run is needed.
  platform::xml::TypeAnnotations* types = platform::xml::TypeAnnotationsOf(doc);
  ASSERT_NE(types, nullptr);
  (*types)[platform::xml::XmlNodeOf(n)] = "ui4";
  (*types)[platform::xml::XmlNodeOf(doc->GetdocumentElement())] = "boolean";
  // PutdataType was not called on this node, so the VT_UI4 result can come only from the
  // annotation.
  _variant_t typed = n->GetnodeTypedValue();
  EXPECT_EQ(typed.vt, VT_UI4);
  EXPECT_EQ(typed.ulVal, 7u);
  _variant_t flag = doc->GetdocumentElement()->GetnodeTypedValue();
  EXPECT_EQ(flag.vt, VT_BOOL);
  EXPECT_EQ(flag.boolVal, VARIANT_TRUE);
}

// ---------------------------------------------------------------------------------------------
// Characters XML does not allow

struct BadValueCase {
  // Becomes part of the generated test's name, so it must be unique within the suite and made of
  // letters, digits and underscores.
  const char* name;
  // Must make the change through a raw method and return its HRESULT; a throwing wrapper would
  // hide the code that the test compares.
  std::function<HRESULT(IXMLDOMDocument2*)> set;
};

class RefusedValueTest : public ::testing::TestWithParam<BadValueCase> {};

TEST_P(RefusedValueTest, IsRefusedWhenSetAndNeverWritten) {
  IXMLDOMDocument2Ptr doc = Load(L"<a x='1'>t<!--c--></a>");
  // The whole serialized document is compared afterwards, so a setter that fails but has already
  // stored part of the value is caught too.
  std::wstring before = W(doc->Getxml());
  EXPECT_EQ(GetParam().set(doc), E_INVALIDARG);
  EXPECT_EQ(W(doc->Getxml()), before);
}

// U+0001 is outside the characters XML 1.0 allows. It is joined in as a separate character because
// the literal "a\x01b" would take the "b" as a further hex digit and give the single character
// 0x1B.
const std::wstring kBad = std::wstring(L"a") + wchar_t(0x01) + L"b";

// One case for each way in: an existing attribute, a new attribute, element text, an existing text
// node, a new text node and a comment. The comment case holds ordinary characters only, but "--"
// may not occur inside an XML comment.
INSTANTIATE_TEST_SUITE_P(
    Setters, RefusedValueTest,
    ::testing::Values(
        BadValueCase{"AttributeValue",
                     [](IXMLDOMDocument2* d) { return Select(d, L"//@x")->put_nodeValue(_variant_t(kBad.c_str())); }},
        BadValueCase{"SetAttribute",
                     [](IXMLDOMDocument2* d) {
                       return d->GetdocumentElement()->raw_setAttribute(_bstr_t(L"y"), _variant_t(kBad.c_str()));
                     }},
        BadValueCase{"ElementText",
                     [](IXMLDOMDocument2* d) { return d->GetdocumentElement()->put_text(_bstr_t(kBad.c_str())); }},
        BadValueCase{"TextNode",
                     [](IXMLDOMDocument2* d) {
                       // U+FFFE is a noncharacter that XML excludes, at the other end of the range
                       // from the control characters.
                       return Select(d, L"//text()")->put_nodeValue(_variant_t(std::wstring(1, wchar_t(0xFFFE)).c_str()));
                     }},
        BadValueCase{"NewTextNode",
                     [](IXMLDOMDocument2* d) {
                       // Starts as null and is released only if the call handed out a node, so the
                       // result code can be returned whether or not a node was created.
                       IXMLDOMText* t = nullptr;
                       HRESULT hr = d->raw_createTextNode(_bstr_t(L"\x0B"), &t);
                       if (t) t->Release();
                       return hr;
                     }},
        BadValueCase{"CommentWithDoubleHyphen",
                     [](IXMLDOMDocument2* d) { return Select(d, L"//comment()")->put_nodeValue(_variant_t(L"a--b")); }}),
    [](const ::testing::TestParamInfo<BadValueCase>& info) { return info.param.name; });

TEST(Escaping, ValuesWithMarkupAndLineBreaksReadBackUnchanged) {
  // A parser turns a literal tab or line break in an attribute into a space, and "\r\n" in text
  // into "\n". The value survives the round trip only if the writer puts such characters out as
  // character references.
  const std::wstring value = L"a<b>&\"c'\td\ne\r\nf";
  IXMLDOMDocument2Ptr doc = Load(L"<a/>");
  IXMLDOMElementPtr root = doc->GetdocumentElement();
  root->setAttribute(L"v", value.c_str());
  root->Puttext(value.c_str());
  // Reading goes through a second document, so the comparison tests the written text and not the
  // value held in memory.
  IXMLDOMDocument2Ptr back = Load(W(doc->Getxml()));
  EXPECT_EQ(Text(back->GetdocumentElement()->getAttribute(L"v")), value);
  EXPECT_EQ(W(back->GetdocumentElement()->Gettext()), value);
}

// ---------------------------------------------------------------------------------------------
// Namespaces

TEST(Namespaces, DeclarationsAreAttributeNodes) {
  IXMLDOMDocument2Ptr doc = Load(L"<a xmlns='urn:d' xmlns:p='urn:p' p:x='1' y='2'/>");
  IXMLDOMNamedNodeMapPtr attributes = doc->GetdocumentElement()->Getattributes();
  // Two namespace declarations and two ordinary attributes: the declarations count towards the
  // length, so a loop over the attributes has to expect them.
  ASSERT_EQ(attributes->Getlength(), 4);
  std::vector<std::wstring> names, values;
  for (LONG i = 0; i < attributes->Getlength(); ++i) {
    IXMLDOMNodePtr a = attributes->Getitem(i);
    EXPECT_EQ(a->GetnodeType(), NODE_ATTRIBUTE);
    names.push_back(W(a->GetnodeName()));
    values.push_back(Text(a->GetnodeValue()));
  }
  // The order is that of the source text.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"xmlns", L"xmlns:p", L"p:x", L"y"}));
  EXPECT_EQ(values, (std::vector<std::wstring>{L"urn:d", L"urn:p", L"1", L"2"}));
  IXMLDOMNodePtr decl = attributes->getNamedItem(L"xmlns:p");
  ASSERT_TRUE(decl);
  EXPECT_EQ(W(decl->GetbaseName()), L"p");
  // This URI is the one the Namespaces in XML recommendation reserves for xmlns; the URI being
  // declared, urn:p, is the attribute's value.
  EXPECT_EQ(W(decl->GetnamespaceURI()), L"http://www.w3.org/2000/xmlns/");
  EXPECT_EQ(Text(doc->GetdocumentElement()->getAttribute(L"xmlns:p")), L"urn:p");
}

TEST(Namespaces, ElementXmlCarriesTheDeclarationsItUsesAndParsesOnItsOwn) {
  IXMLDOMDocument2Ptr doc =
      Load(L"<FDT xmlns='urn:root' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:unused='urn:u'>"
           L"<DtmDevice><fdt:DtmDeviceType fdt:tag='t'><Inner/></fdt:DtmDeviceType></DtmDevice></FDT>");
  // The selection prefix is independent of the document's: "f" finds elements written with "fdt"
  // because both are bound to the same URI.
  doc->setProperty(L"SelectionNamespaces", L"xmlns:f='x-schema:FDTDataTypesSchema.xml'");
  IXMLDOMNodePtr type = Select(doc, L"//f:DtmDeviceType");
  std::wstring xml = W(type->Getxml());
  // The fdt declaration is copied down from FDT because the element uses it, and urn:u is left out
  // because nothing here does. The default namespace is used first by Inner, so its declaration
  // appears there and not on the outer element.
  EXPECT_EQ(xml,
            L"<fdt:DtmDeviceType xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" fdt:tag=\"t\"><Inner "
            L"xmlns=\"urn:root\"/></fdt:DtmDeviceType>");
  IXMLDOMDocument2Ptr alone = Load(xml);
  IXMLDOMElementPtr root = alone->GetdocumentElement();
  EXPECT_EQ(W(root->GetnamespaceURI()), L"x-schema:FDTDataTypesSchema.xml");
  EXPECT_EQ(W(Select(alone, L"//@fdt:tag")->GetnamespaceURI()), L"x-schema:FDTDataTypesSchema.xml");
  EXPECT_EQ(W(Select(alone, L"//Inner")->GetnamespaceURI()), L"urn:root");
}

TEST(Namespaces, ElementWithoutNamespaceUnderADefaultNamespaceIsWrittenWithAnEmptyOne) {
  // This element belongs to no namespace, and moving it under urn:d must not change that. Without
  // xmlns="" in the output, a reader would place it in urn:d.
  IXMLDOMDocument2Ptr source = Load(L"<plain/>");
  IXMLDOMDocument2Ptr doc = Load(L"<a xmlns='urn:d'/>");
  doc->GetdocumentElement()->appendChild(source->GetdocumentElement());
  EXPECT_EQ(W(doc->GetdocumentElement()->Getxml()), L"<a xmlns=\"urn:d\"><plain xmlns=\"\"/></a>");
}

TEST(Namespaces, CreatedNamesTakeTheUriOfWhereTheyAreInserted) {
  IXMLDOMDocument2Ptr doc = Load(L"<r xmlns='urn:d' xmlns:p='urn:p'><s/></r>");
  // createElement receives a name but no URI. The prefix stays unresolved until the node is put
  // into a tree, which is why the URIs checked before the insertion are empty, even for the
  // declared prefix p.
  IXMLDOMElementPtr plain = doc->createElement(L"child");
  IXMLDOMElementPtr prefixed = doc->createElement(L"p:child");
  IXMLDOMElementPtr unknown = doc->createElement(L"q:child");
  plain->setAttribute(L"p:a", L"1");
  for (IXMLDOMElement* e : {plain.GetInterfacePtr(), prefixed.GetInterfacePtr(), unknown.GetInterfacePtr()})
    EXPECT_EQ(W(e->GetnamespaceURI()), L"");
  IXMLDOMNodePtr s = Select(doc, L"//s");
  // Insertion resolves the names against the declarations in scope at s: no prefix gives urn:d and
  // p gives urn:p. The attribute p:a, set while its element was still detached, is resolved along
  // with it.
  s->appendChild(plain);
  s->appendChild(prefixed);
  s->appendChild(unknown);
  EXPECT_EQ(W(plain->GetnamespaceURI()), L"urn:d");
  EXPECT_EQ(W(prefixed->GetnamespaceURI()), L"urn:p");
  EXPECT_EQ(W(unknown->GetnamespaceURI()), L"");  // q is declared nowhere: kept as written
  EXPECT_EQ(W(unknown->GetnodeName()), L"q:child");
  EXPECT_EQ(W(Select(plain, L"@p:a")->GetnamespaceURI()), L"urn:p");
  // Since s itself does not use p, each child that does carries its own xmlns:p. The default
  // namespace is declared once on s and covers the unprefixed child.
  EXPECT_EQ(W(s->Getxml()), L"<s xmlns=\"urn:d\"><child xmlns:p=\"urn:p\" p:a=\"1\"/><p:child xmlns:p=\"urn:p\"/>"
                            L"<q:child/></s>");
}

TEST(Namespaces, NodeCreatedWithAUriKeepsItAndIsDeclaredWhereNeeded) {
  IXMLDOMDocument2Ptr doc = Load(L"<FDT/>");
  // Here the URI is given at creation, so it is fixed and insertion does not resolve it again, in
  // contrast to createElement.
  IXMLDOMNodePtr e = doc->createNode(_variant_t(static_cast<int>(NODE_ELEMENT)), L"CommunicationError",
                                     L"x-schema:FDTDataTypesSchema.xml");
  IXMLDOMElementPtr(e)->setAttribute(L"communicationError", L"abort");
  doc->GetdocumentElement()->appendChild(e);
  // FDT has no namespace, so the declaration goes on the new element. The attribute has no prefix
  // and therefore belongs to no namespace.
  EXPECT_EQ(W(doc->GetdocumentElement()->Getxml()),
            L"<FDT><CommunicationError xmlns=\"x-schema:FDTDataTypesSchema.xml\" communicationError=\"abort\"/></FDT>");
}

// An attribute whose prefix the element (or another attribute) already binds to another URI is
// written with a prefix of its own, so that the text reads back in the same namespaces.
TEST(Namespaces, AttributeWhosePrefixIsTakenReadsBackInItsOwnNamespace) {
  struct Attr {
    const wchar_t* name;
    const wchar_t* uri;
  };
  struct Case {
    const wchar_t* outer;  // the document the element is put in
    std::vector<Attr> attributes;
  };
  // The element is p:e in urn:u throughout, so p:a in urn:v always clashes with it. The further
  // cases add a second attribute that shares urn:v, a name that already uses p0, an outer prefix q
  // for the wanted URI, an outer p0 bound elsewhere, and an attribute that may keep p because it
  // shares the element's URI.
  const Case cases[] = {
      {L"<r/>", {{L"p:a", L"urn:v"}}},
      {L"<r/>", {{L"p:a", L"urn:v"}, {L"p:b", L"urn:v"}, {L"p:c", L"urn:w"}}},
      {L"<r/>", {{L"p:a", L"urn:v"}, {L"p0:b", L"urn:w"}}},
      {L"<r xmlns:q='urn:v'/>", {{L"p:a", L"urn:v"}}},
      {L"<r xmlns:p0='urn:x'/>", {{L"p:a", L"urn:v"}, {L"p:b", L"urn:u"}}},
  };
  for (const Case& c : cases) {
    IXMLDOMDocument2Ptr doc = Load(c.outer);
    IXMLDOMElementPtr e = doc->createNode(_variant_t(static_cast<int>(NODE_ELEMENT)), L"p:e", L"urn:u");
    for (const Attr& a : c.attributes) {
      IXMLDOMAttributePtr attr = doc->createNode(_variant_t(static_cast<int>(NODE_ATTRIBUTE)), a.name, a.uri);
      // Each attribute's value is its original name, so it can be recognized after reading back
      // even though its prefix may have changed.
      attr->Putvalue(a.name);
      e->setAttributeNode(attr);
    }
    doc->GetdocumentElement()->appendChild(e);
    const std::wstring xml = W(doc->Getxml());
    IXMLDOMDocument2Ptr back = Load(xml);
    // Skips the outer element r; the element under test is its only child.
    IXMLDOMElementPtr read = back->GetdocumentElement()->GetfirstChild();
    EXPECT_EQ(W(read->GetnamespaceURI()), L"urn:u") << xml;
    EXPECT_EQ(W(read->GetbaseName()), L"e") << xml;
    IXMLDOMNamedNodeMapPtr attributes = read->Getattributes();
    for (const Attr& a : c.attributes) {
      // Takes the part after the colon: for "p0:b" the colon is at 2, so the local name starts at
      // 3 and is "b". The lookup goes by local name and URI because the written prefix is not
      // fixed.
      const std::wstring local = std::wstring(a.name).substr(std::wstring(a.name).find(L':') + 1);
      IXMLDOMNodePtr found = attributes->getQualifiedItem(local.c_str(), a.uri);
      ASSERT_TRUE(found) << W(a.name) << " in " << W(a.uri) << ": " << xml;
      EXPECT_EQ(Text(found->GetnodeValue()), a.name) << xml;
    }
  }
}

TEST(Namespaces, DeclarationThatContradictsTheElementIsRefused) {
  IXMLDOMDocument2Ptr doc = Load(L"<p:a xmlns:p='urn:p' xmlns:q='urn:q' q:x='1'><plain/></p:a>");
  IXMLDOMElementPtr root = doc->GetdocumentElement();
  // The prefix p is in use by the element's own name, and q by its attribute q:x. Binding either
  // to another URI would silently move an existing name to another namespace.
  EXPECT_THROW(root->setAttribute(L"xmlns:p", L"urn:other"), _com_error);
  EXPECT_THROW(root->setAttribute(L"xmlns:q", L"urn:other"), _com_error);
  IXMLDOMElementPtr plain = Select(doc, L"//plain");
  // The element plain has no namespace, so a default declaration on it would contradict its own
  // name.
  EXPECT_THROW(plain->setAttribute(L"xmlns", L"urn:other"), _com_error);
  root->setAttribute(L"xmlns:p", L"urn:p");  // the same binding again is fine
  root->setAttribute(L"xmlns:r", L"urn:r");
  // The refused calls left no trace, repeating xmlns:p added no duplicate, and the new xmlns:r
  // stands with the other declarations, ahead of q:x.
  EXPECT_EQ(W(doc->GetdocumentElement()->Getxml()),
            L"<p:a xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" xmlns:r=\"urn:r\" q:x=\"1\"><plain/></p:a>");
}

TEST(Namespaces, CollectionListsTheUrisOfTheDocumentInOrder) {
  // Four declarations but three URIs: urn:1 is declared again on e and is listed once, at its
  // first place.
  IXMLDOMDocument2Ptr doc = Load(L"<a xmlns='urn:1' xmlns:b='urn:2'><b:c xmlns:d='urn:3' d:x=''/><e xmlns='urn:1'/></a>");
  IXMLDOMSchemaCollectionPtr ns = doc->Getnamespaces();
  ASSERT_EQ(ns->Getlength(), 3);
  EXPECT_EQ(W(ns->GetnamespaceURI(0)), L"urn:1");
  EXPECT_EQ(W(ns->GetnamespaceURI(1)), L"urn:2");
  EXPECT_EQ(W(ns->GetnamespaceURI(2)), L"urn:3");
  // An index past the end throws here, whereas a node list returns an empty pointer.
  EXPECT_THROW(ns->GetnamespaceURI(3), _com_error);
}

// ---------------------------------------------------------------------------------------------
// Tree changes and lifetime

TEST(Tree, NodeMovesToAnotherDocumentAndOutlivesItsFirstOne) {
  IXMLDOMDocument2Ptr target = Load(L"<target/>");
  IXMLDOMNodePtr moved;
  {
    // This pointer is local to the block, so the source document is released while the moved node
    // and its target live on.
    IXMLDOMDocument2Ptr source = Load(L"<s:src xmlns:s='urn:s'><s:item s:k='v'>text</s:item></s:src>");
    moved = source->GetdocumentElement()->GetfirstChild();
    target->GetdocumentElement()->appendChild(moved);
    // appendChild takes the node out of its old parent; it does not copy it.
    EXPECT_FALSE(source->GetdocumentElement()->hasChildNodes());
  }
  EXPECT_TRUE(moved->GetownerDocument() == target);
  // The declaration of s stayed behind on the source's root, so the writer has to add it to the
  // moved element for the text to parse.
  EXPECT_EQ(W(target->GetdocumentElement()->Getxml()),
            L"<target><s:item xmlns:s=\"urn:s\" s:k=\"v\">text</s:item></target>");
  EXPECT_EQ(W(moved->GetnamespaceURI()), L"urn:s");
  IXMLDOMDocument2Ptr back = Load(W(target->Getxml()));
  EXPECT_EQ(W(back->GetdocumentElement()->GetfirstChild()->GetnamespaceURI()), L"urn:s");
}

TEST(Tree, RemovedNodeStaysValidWhileReferenced) {
  IXMLDOMNodePtr removed;
  {
    IXMLDOMDocument2Ptr doc = Load(L"<a xmlns:p='urn:p'><p:b x='1'><c>t</c></p:b></a>");
    IXMLDOMNodePtr b = doc->GetdocumentElement()->GetfirstChild();
    removed = doc->GetdocumentElement()->removeChild(b);
    // The xml of a document ends with "\r\n" after the root element; the xml of a single element
    // has no such ending.
    EXPECT_EQ(W(doc->Getxml()), L"<a xmlns:p=\"urn:p\"/>\r\n");
  }
  EXPECT_FALSE(removed->GetparentNode());
  EXPECT_EQ(W(removed->GetnodeName()), L"p:b");
  // The node is detached from the element that declares p, yet it still knows its namespace and
  // writes the declaration itself.
  EXPECT_EQ(W(removed->Getxml()), L"<p:b xmlns:p=\"urn:p\" x=\"1\"><c>t</c></p:b>");
  EXPECT_EQ(W(removed->GetfirstChild()->Gettext()), L"t");
  // The test's own pointer to the document is gone by now; the removed node still leads to it, and
  // its root is the one that lost the child.
  IXMLDOMDocumentPtr owner = removed->GetownerDocument();
  ASSERT_TRUE(owner);
  EXPECT_FALSE(owner->GetdocumentElement()->hasChildNodes());
}

TEST(Tree, ChildListIsASnapshotSoRemovingWhileWalkingIsSafe) {
  IXMLDOMDocument2Ptr doc = Load(L"<a><b/>text<c/><!--d--><e/></a>");
  IXMLDOMElementPtr root = doc->GetdocumentElement();
  IXMLDOMNodeListPtr children = root->GetchildNodes();
  ASSERT_EQ(children->Getlength(), 5);
  int walked = 0;
  // The list keeps its own position and contents. If it followed the tree, removing the current
  // node would shift the rest and the walk would skip some of them.
  for (IXMLDOMNodePtr n = children->nextNode(); n; n = children->nextNode()) {
    root->removeChild(n);
    ++walked;
  }
  EXPECT_EQ(walked, 5);
  EXPECT_EQ(children->Getlength(), 5);
  EXPECT_FALSE(root->hasChildNodes());
  // The list still hands out nodes that have left the tree, with their content intact.
  EXPECT_EQ(W(children->Getitem(1)->Gettext()), L"text");
  EXPECT_FALSE(children->Getitem(5));  // outside the list: empty, no failure
}

TEST(Tree, SelectionResultIsASnapshot) {
  IXMLDOMDocument2Ptr doc = Load(L"<a><b/><b/><b/></a>");
  IXMLDOMNodeListPtr bs = doc->selectNodes(L"//b");
  ASSERT_EQ(bs->Getlength(), 3);
  // The list's length is read again on each pass and the item is fetched twice, so the loop works
  // only because the result stays at three while the tree shrinks.
  for (LONG i = 0; i < bs->Getlength(); ++i) bs->Getitem(i)->GetparentNode()->removeChild(bs->Getitem(i));
  EXPECT_EQ(doc->selectNodes(L"//b")->Getlength(), 0);
  EXPECT_EQ(bs->Getlength(), 3);
}

TEST(Tree, SameNodeIsTheSameObject) {
  IXMLDOMDocument2Ptr doc = Load(kSample);
  IXMLDOMNodePtr a = doc->selectSingleNode(L"//item");
  // Index 1 is the first item element, after fdt:DtmDeviceType at index 0.
  IXMLDOMNodePtr b = doc->GetdocumentElement()->GetchildNodes()->Getitem(1);
  // Compares interface pointers, not content: reaching a node by selection and by walking the tree
  // must give one object, so callers may compare nodes by pointer.
  EXPECT_EQ(a.GetInterfacePtr(), b.GetInterfacePtr());
  EXPECT_TRUE(a->GetownerDocument() == doc);
}

struct InsertFault {
  const char* name;
  // Returns the raw HRESULT of a change that must be refused. The test then compares the
  // document's text with what it was before.
  std::function<HRESULT(IXMLDOMDocument2*)> call;
  HRESULT expected;
};

class InsertFaultTest : public ::testing::TestWithParam<InsertFault> {};

TEST_P(InsertFaultTest, IsRefusedAndLeavesTheTreeAsItWas) {
  IXMLDOMDocument2Ptr doc = Load(L"<a><b><c/></b></a>");
  std::wstring before = W(doc->Getxml());
  EXPECT_EQ(GetParam().call(doc), GetParam().expected);
  EXPECT_EQ(W(doc->Getxml()), before);
}

// Releases the node that raw_appendChild hands back on success, so the caller deals only with the
// result code.
HRESULT Append(IXMLDOMNode* parent, IXMLDOMNode* child) {
  IXMLDOMNode* out = nullptr;
  HRESULT hr = parent->raw_appendChild(child, &out);
  if (out) out->Release();
  return hr;
}

// The tree is a > b > c. A node in a place where it cannot go gives E_FAIL: an ancestor below its
// descendant, a second root, an attribute as a child. A reference or removal that names a node
// which is not a direct child gives E_INVALIDARG.
INSTANTIATE_TEST_SUITE_P(
    Faults, InsertFaultTest,
    ::testing::Values(
        InsertFault{"AncestorUnderItself",
                    [](IXMLDOMDocument2* d) { return Append(Select(d, L"//c"), Select(d, L"//b")); }, E_FAIL},
        InsertFault{"SecondDocumentElement",
                    [](IXMLDOMDocument2* d) { return Append(d, d->createElement(L"x")); }, E_FAIL},
        InsertFault{"AttributeAsChild",
                    [](IXMLDOMDocument2* d) { return Append(Select(d, L"//b"), d->createAttribute(L"x")); }, E_FAIL},
        InsertFault{"ReferenceNotAChild",
                    [](IXMLDOMDocument2* d) {
                      IXMLDOMNode* out = nullptr;
                      IXMLDOMNodePtr c = Select(d, L"//c");
                      // c is a grandchild of the root, so it cannot serve as the position for an
                      // insertion among the root's children.
                      HRESULT hr = d->GetdocumentElement()->raw_insertBefore(d->createElement(L"x"),
                                                                             _variant_t(c.GetInterfacePtr()), &out);
                      if (out) out->Release();
                      return hr;
                    },
                    E_INVALIDARG},
        InsertFault{"RemoveNotAChild",
                    [](IXMLDOMDocument2* d) {
                      IXMLDOMNode* out = nullptr;
                      return d->GetdocumentElement()->raw_removeChild(Select(d, L"//c"), &out);
                    },
                    E_INVALIDARG}),
    [](const ::testing::TestParamInfo<InsertFault>& info) { return info.param.name; });

TEST(Tree, FragmentPutsItsChildrenInOrder) {
  IXMLDOMDocument2Ptr doc = Load(L"<a><z/></a>");
  IXMLDOMDocumentFragmentPtr f = doc->createDocumentFragment();
  f->appendChild(doc->createElement(L"x"));
  f->appendChild(doc->createTextNode(L"t"));
  IXMLDOMElementPtr root = doc->GetdocumentElement();
  // Inserting a fragment moves its children in place of the fragment itself: x and the text land
  // before z in their own order, and the fragment is left empty.
  root->insertBefore(f, _variant_t(root->GetfirstChild().GetInterfacePtr()));
  EXPECT_EQ(W(root->Getxml()), L"<a><x/>t<z/></a>");
  EXPECT_FALSE(f->hasChildNodes());
}

TEST(Tree, ReplaceChildAndCloneNode) {
  IXMLDOMDocument2Ptr doc = Load(L"<a xmlns:p='urn:p'><p:b k='v'><c/></p:b><d/></a>");
  IXMLDOMNodePtr b = Select(doc, L"//p:b");
  // Both copies carry the attributes; only the deep one carries the descendants. Neither has a
  // parent until it is inserted.
  IXMLDOMNodePtr deep = b->cloneNode(VARIANT_TRUE);
  IXMLDOMNodePtr shallow = b->cloneNode(VARIANT_FALSE);
  EXPECT_FALSE(deep->GetparentNode());
  EXPECT_EQ(W(deep->Getxml()), L"<p:b xmlns:p=\"urn:p\" k=\"v\"><c/></p:b>");
  EXPECT_EQ(W(shallow->Getxml()), L"<p:b xmlns:p=\"urn:p\" k=\"v\"/>");
  IXMLDOMNodePtr d = Select(doc, L"//d");
  // The new node comes first and the old one second; the return value is the node that was taken
  // out.
  IXMLDOMNodePtr old = doc->GetdocumentElement()->replaceChild(deep, d);
  EXPECT_TRUE(old == d);
  // Now that the copy stands under a, which declares p, the declaration is in scope and is not
  // repeated as it was on the detached copy.
  EXPECT_EQ(W(doc->GetdocumentElement()->Getxml()),
            L"<a xmlns:p=\"urn:p\"><p:b k=\"v\"><c/></p:b><p:b k=\"v\"><c/></p:b></a>");
}

TEST(Tree, DocumentCloneIsIndependent) {
  IXMLDOMDocument2Ptr doc = Load(L"<a><b/></a>");
  // Set before cloning, because the test also checks that the copy takes over the document's
  // properties.
  doc->setProperty(L"SelectionNamespaces", L"xmlns:p='urn:p'");
  IXMLDOMDocument2Ptr copy = doc->cloneNode(VARIANT_TRUE);
  // Changes the copy only; the original must still have its b.
  copy->GetdocumentElement()->removeChild(copy->GetdocumentElement()->GetfirstChild());
  EXPECT_EQ(W(doc->GetdocumentElement()->Getxml()), L"<a><b/></a>");
  EXPECT_EQ(W(copy->GetdocumentElement()->Getxml()), L"<a/>");
  EXPECT_EQ(W(_bstr_t(copy->getProperty(L"SelectionNamespaces"))), L"xmlns:p='urn:p'");
}

// ---------------------------------------------------------------------------------------------
// Wrappers

TEST(Wrappers, SelectionWithoutMatchGivesAnEmptyPointer) {
  IXMLDOMDocument2Ptr doc = Load(kSample);
  // Starts as a non-null value so that the later check proves the call itself cleared the pointer.
  // It is never dereferenced.
  IXMLDOMNode* raw = reinterpret_cast<IXMLDOMNode*>(1);
  // S_FALSE is a success code, so the wrapper does not throw when nothing matches and its callers
  // must test the returned pointer.
  EXPECT_EQ(doc->raw_selectSingleNode(_bstr_t(L"//none"), &raw), S_FALSE);
  EXPECT_EQ(raw, nullptr);
  EXPECT_FALSE(doc->selectSingleNode(L"//none"));
  EXPECT_EQ(doc->selectNodes(L"//none")->Getlength(), 0);
  // A missing attribute reads as VT_NULL, which sets it apart from one that is present but empty.
  EXPECT_EQ(doc->GetdocumentElement()->getAttribute(L"none").vt, VT_NULL);
}

TEST(Wrappers, RejectedSelectionThrowsWithTheReason) {
  IXMLDOMDocument2Ptr doc = Load(kSample);
  try {
    // A malformed expression is an error, unlike a valid one that matches nothing. The exception
    // must carry a failure code and a description that is not empty.
    doc->selectSingleNode(L"//a[");
    FAIL() << "a malformed selection must fail";
  } catch (const _com_error& e) {
    EXPECT_TRUE(FAILED(e.Error()));
    EXPECT_FALSE(std::wstring(static_cast<const wchar_t*>(e.Description())).empty());
  }
}

}  // namespace
