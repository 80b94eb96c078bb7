// The XDR schema parser and the validation of documents against schema sets (the data types
// have their own table in DataTypeTest.cpp).
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/xml/XdrDataType.h"
#include "platform/xml/XdrSchema.h"
#include "platform/xml/XdrValidator.h"
#include "platform/xml/XmlParser.h"

using namespace platform::xml;

namespace {

// Frees the document together with its whole tree. Node pointers taken from a DocPtr, including
// the keys of an XdrTypeMap, dangle once that DocPtr is gone.
struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Parses without network access and with libxml2's own messages silenced. A parse failure is
// recorded with EXPECT, because ASSERT cannot be used in a function that returns a value, so the
// caller still gets a null pointer and has to handle it.
DocPtr ParseDoc(const std::string& text) {
  DocPtr doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  EXPECT_TRUE(doc) << text;
  return doc;
}

// Makes wide text printable and comparable in assertions. A character outside ASCII becomes one
// '?', so expected texts must carry one '?' per wchar_t, not per UTF-8 byte.
std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return s;
}

// Parses a schema that the test expects to be valid, with the parser's reason as the failure
// message. On failure null comes back and the test goes on, which is why ReadsTheModel asserts the
// pointer before using it.
std::shared_ptr<const XdrSchema> Schema(const std::string& text, const std::string& ns) {
  XdrError err;
  auto s = XdrSchema::ParseText(text, ns, &err);
  EXPECT_TRUE(s) << Narrow(err.reason);
  return s;
}

// An opening tag without its end: whatever is appended must supply </Schema>. It has to stay above
// the other schema constants, since namespace-scope strings in one source file are initialized in
// order of definition and those are built from it.
const std::string kHead =
    "<Schema xmlns='urn:schemas-microsoft-com:xml-data' xmlns:dt='urn:schemas-microsoft-com:datatypes'>";

// One schema with an ElementType for each content model the cases below need.
const std::string kTestSchema = kHead + R"(
  <description>fixture</description>
  <AttributeType name="kind" dt:type="enumeration" dt:values="alpha beta"/>
  <AttributeType name="count" dt:type="ui1"/>
  <AttributeType name="mode" default="auto"/>
  <AttributeType name="version" default="1.2" required="yes"/>
  <AttributeType name="key" dt:type="id"/>
  <AttributeType name="refs" dt:type="idrefs"/>
  <ElementType name="Item" content="empty" model="closed">
    <attribute type="kind" required="yes"/>
    <attribute type="count"/>
    <attribute type="mode"/>
  </ElementType>
  <ElementType name="Note" content="textOnly"/>
  <ElementType name="Value" dt:type="i4"/>
  <ElementType name="Closed" content="eltOnly" model="closed">
    <element type="Note" minOccurs="0"/>
    <element type="Item" maxOccurs="*"/>
  </ElementType>
  <ElementType name="Open" content="eltOnly">
    <element type="Note"/>
    <element type="Value" minOccurs="0"/>
  </ElementType>
  <ElementType name="Choice" content="eltOnly" model="closed" order="one">
    <element type="Note"/>
    <element type="Value"/>
  </ElementType>
  <ElementType name="Bag" content="eltOnly" model="closed" order="many">
    <element type="Note"/>
    <element type="Value"/>
  </ElementType>
  <ElementType name="Nested" content="eltOnly" model="closed">
    <group order="one" maxOccurs="*">
      <element type="Note"/>
      <element type="Value"/>
    </group>
    <element type="Item"/>
  </ElementType>
  <ElementType name="Text" content="mixed" model="closed">
    <element type="Note"/>
  </ElementType>
  <ElementType name="Fixed" content="empty">
    <attribute type="version"/>
  </ElementType>
  <ElementType name="Node" content="eltOnly" model="closed">
    <attribute type="key"/>
    <attribute type="refs"/>
    <element type="Node" minOccurs="0" maxOccurs="*"/>
  </ElementType>
  <ElementType name="Word" content="textOnly" dt:type="enumeration" dt:values="on off"/>
</Schema>)";

// The schema text does not contain this namespace. It is given to the parser beside the text, and
// Root declares it as the default namespace, so unprefixed elements in the test documents belong
// to kTestSchema.
const std::string kTestNs = "x-schema:Test.xml";

// A schema of another namespace: what elements of the test namespace may hold under an open model.
const std::string kOtherSchema = kHead + R"(
  <AttributeType name="flag" dt:type="boolean"/>
  <ElementType name="Extra" content="empty"/>
</Schema>)";

// Root binds the prefix o to this namespace. So o:Extra and o:flag are declared names, while
// o:Missing and o:other are in a known namespace but undeclared, which gives a different result
// from the u prefix, whose namespace has no schema.
const std::string kOtherNs = "x-schema:Other.xml";

// Holds the two schemas the Root documents refer to. No schema is added for urn:unknown, and the
// rows with u: elements depend on that.
XdrSchemaSet TestSet() {
  XdrSchemaSet set;
  set.Add(Schema(kTestSchema, kTestNs));
  set.Add(Schema(kOtherSchema, kOtherNs));
  return set;
}

// Parses the text, validates the tree and returns the error. The same text is passed as the
// source, so that errors get a line, a column and the source line. The map's keys are nodes of the
// parsed document, so a caller that looks entries up must also pass keep; otherwise the document
// is freed on return. If the text does not parse, the error comes back untouched and ParseDoc has
// already recorded the failure.
XdrError Validate(const std::string& text, const XdrSchemaSet& set, XdrTypeMap* types = nullptr,
                  DocPtr* keep = nullptr) {
  DocPtr doc = ParseDoc(text);
  XdrError err;
  if (!doc) return err;
  bool ok = ValidateDocument(doc.get(), set, types, &err, text);
  // The two ways of reporting must agree: true goes with S_OK, false with some other code.
  EXPECT_EQ(ok, err.code == S_OK);
  // Handed over after a failed validation too, so a test can check that a refused document was
  // left unchanged.
  if (keep) *keep = std::move(doc);
  return err;
}

// Wraps the body in an element of the test namespace, with o and u declared for the body and the
// attributes. The attrs text is inserted right after the last declaration and so must begin with a
// space, as in Root("Fixed", "", " version='1.2'").
std::string Root(const std::string& name, const std::string& body, const std::string& attrs = "") {
  return "<" + name + " xmlns='" + kTestNs + "' xmlns:o='" + kOtherNs + "' xmlns:u='urn:unknown'" + attrs + ">" +
         body + "</" + name + ">";
}

}  // namespace

// The code alone would not show which rule refused a schema, as nearly all rows share
// XDR_E_INVALID_SCHEMA. The reason fragment, mostly the offending name or value, ties the refusal
// to the fault the row was built for.
TEST(XdrSchemaTest, RefusesInvalidSchemas) {
  struct Case {
    std::string text;
    HRESULT code;
    // An empty string matches whatever reason is given, since find returns 0 for it.
    const char* reasonPart;
  };
  // Rows keep other faults out of the way. The textOnly and maxOccurs rows refer to 'a' itself, so
  // the reference resolves and the content or the count is what is refused. 'b' is an undeclared
  // type, whereas 'p:b' already fails at its undeclared prefix. Defaults are checked in both
  // places they can stand: 300 on an AttributeType exceeds the ui1 maximum of 255, and 'x' on an
  // attribute use does not fit the ui1 of the type it refers to.
  const Case cases[] = {
      {"<Schema/>", XDR_E_INVALID_SCHEMA, "root element"},
      {"<Schema xmlns='urn:schemas-microsoft-com:xml-data'", XDR_E_SCHEMA_NOT_WELL_FORMED, ""},
      {kHead + "<ElementType name='a' content='full'/></Schema>", XDR_E_INVALID_SCHEMA, "'full'"},
      {kHead + "<ElementType name='a' model='half'/></Schema>", XDR_E_INVALID_SCHEMA, "'half'"},
      {kHead + "<ElementType name='a' content='eltOnly' order='all'/></Schema>", XDR_E_INVALID_SCHEMA, "'all'"},
      {kHead + "<ElementType name='a' dt:type='real'/></Schema>", XDR_E_INVALID_SCHEMA, "'real'"},
      {kHead + "<ElementType name='a' dt:type='int' content='eltOnly'/></Schema>", XDR_E_INVALID_SCHEMA, "textOnly"},
      {kHead + "<ElementType name='a' content='mixed' order='seq'/></Schema>", XDR_E_INVALID_SCHEMA, "many"},
      {kHead + "<ElementType name='a' content='textOnly'><element type='a'/></ElementType></Schema>",
       XDR_E_INVALID_SCHEMA, "child elements"},
      {kHead + "<ElementType name='a' content='eltOnly'><element type='b'/></ElementType></Schema>",
       XDR_E_INVALID_SCHEMA, "'b'"},
      {kHead + "<ElementType name='a' content='eltOnly'><element type='p:b'/></ElementType></Schema>",
       XDR_E_INVALID_SCHEMA, "prefix 'p'"},
      {kHead + "<ElementType name='a'><attribute type='x'/></ElementType></Schema>", XDR_E_INVALID_SCHEMA, "'x'"},
      {kHead + "<ElementType name='a' content='eltOnly'><element type='a' maxOccurs='2'/></ElementType></Schema>",
       XDR_E_INVALID_SCHEMA, "maxOccurs"},
      {kHead + "<ElementType name='a'/><ElementType name='a'/></Schema>", XDR_E_INVALID_SCHEMA, "twice"},
      {kHead + "<AttributeType name='e' dt:type='enumeration'/></Schema>", XDR_E_INVALID_SCHEMA, "dt:values"},
      {kHead + "<AttributeType name='n' dt:type='ui1' default='300'/></Schema>", XDR_E_INVALID_SCHEMA, "'300'"},
      {kHead + "<AttributeType name='n' required='maybe'/></Schema>", XDR_E_INVALID_SCHEMA, "'maybe'"},
      {kHead + "<ElementType name='a'><AttributeType name='n' dt:type='ui1'/><attribute type='n' default='x'/>"
               "</ElementType></Schema>",
       XDR_E_INVALID_SCHEMA, "'x'"},
      {kHead + "<Element name='a'/></Schema>", XDR_E_INVALID_SCHEMA, "'Element'"},
  };
  for (const auto& c : cases) {
    // A fresh error for each row, so that a code or reason left by the previous one cannot satisfy
    // the checks.
    XdrError err;
    EXPECT_FALSE(XdrSchema::ParseText(c.text, "x-schema:S.xml", &err)) << c.text;
    EXPECT_EQ(err.code, c.code) << c.text;
    EXPECT_NE(Narrow(err.reason).find(c.reasonPart), std::string::npos) << Narrow(err.reason);
  }
}

// Schema texts are read by the DOM's parser with its safety rules: no entity declarations, and
// the size and depth limits apply.
TEST(XdrSchemaTest, SchemaTextIsReadUnderTheParsersSafetyRules) {
  // The limits are static state of XmlParser, shared with other tests in the process, so they are
  // saved here and put back after the loop.
  const ParseLimits saved = XmlParser::Limits();
  ParseLimits small = saved;
  // Nine nested x elements inside Schema and description reach depth 11, above this limit. The
  // remaining rows stay at depth 2 and so fail for their own reasons.
  small.maxDepth = 8;
  // Exceeded by the row with 4000 filler characters, because the tags around them come on top. The
  // other rows are far shorter.
  small.maxInputSize = 4000;
  XmlParser::SetLimits(small);
  std::string nested;
  for (int i = 0; i < 9; ++i) nested += "<x>";
  for (int i = 0; i < 9; ++i) nested += "</x>";
  struct Case {
    std::string text;
    HRESULT code;
  };
  // The second row declares an entity without using it and must get the same refusal as the first,
  // so the declaration itself is what is refused. Exceeded limits give E_ABORT, which keeps them
  // apart from plain syntax errors such as the unclosed Schema in the last row.
  const Case cases[] = {
      {"<!DOCTYPE Schema [<!ENTITY n 'a'>]>" + kHead + "<ElementType name='&n;'/></Schema>", E_ACCESSDENIED},
      {"<!DOCTYPE Schema [<!ENTITY n 'a'>]>" + kHead + "<ElementType name='a'/></Schema>", E_ACCESSDENIED},
      {kHead + "<description>" + nested + "</description></Schema>", E_ABORT},
      {kHead + "<description>" + std::string(4000, 'x') + "</description></Schema>", E_ABORT},
      {kHead + "<ElementType name='a'/>", XDR_E_SCHEMA_NOT_WELL_FORMED},
  };
  // The loop uses EXPECT throughout. A failing ASSERT would leave the test before the limits are
  // restored.
  for (const auto& c : cases) {
    XdrError err;
    // Cut to 80 characters because one row's text is over 4000 long.
    EXPECT_FALSE(XdrSchema::ParseText(c.text, "x-schema:S.xml", &err)) << c.text.substr(0, 80);
    EXPECT_EQ(err.code, c.code) << c.text.substr(0, 80);
    EXPECT_FALSE(err.reason.empty());
  }
  XmlParser::SetLimits(saved);
  // A syntax error keeps its place in the text.
  XdrError err;
  EXPECT_FALSE(XdrSchema::ParseText(kHead + "\n<ElementType name='a'></Schema>", "x-schema:S.xml", &err));
  EXPECT_EQ(err.code, XDR_E_SCHEMA_NOT_WELL_FORMED);
  EXPECT_EQ(err.line, 2);
  EXPECT_EQ(Narrow(err.srcText), "<ElementType name='a'></Schema>");
}

// Checks the parsed model directly, without a document. Several expectations concern settings that
// the fixture leaves out, so they pin down the defaults that validation then relies on.
TEST(XdrSchemaTest, ReadsTheModel) {
  auto s = Schema(kTestSchema, kTestNs);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->NamespaceURI(), kTestNs);
  const XdrElementType* closed = s->FindElementType("Closed");
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->content, XdrContent::EltOnly);
  EXPECT_EQ(closed->model, XdrModel::Closed);
  // The fixture gives Closed no order attribute; eltOnly content then means a sequence.
  EXPECT_EQ(closed->order, XdrOrder::Seq);
  // Open has no model attribute, and an omitted model means open.
  const XdrElementType* open = s->FindElementType("Open");
  EXPECT_EQ(open->model, XdrModel::Open);
  // Defaults: mixed content with order many, textOnly for a typed element.
  const XdrElementType* value = s->FindElementType("Value");
  EXPECT_EQ(value->content, XdrContent::TextOnly);
  EXPECT_EQ(value->type, XdrDataType::I4);
  const XdrAttributeType* kind = s->FindAttributeType("kind");
  ASSERT_TRUE(kind);
  // The dt:values string is split at its space into separate values, kept in the order written.
  EXPECT_EQ(kind->values, (std::vector<std::string>{"alpha", "beta"}));
  // Element types and attribute types are looked up separately: "kind" was found as an attribute
  // type above and must not turn up here.
  EXPECT_FALSE(s->FindElementType("kind"));
}

// Each row: a document and the error it must give (S_OK: valid) with a part of the reason.
TEST(XdrValidationTest, ContentModelsAndAttributes) {
  struct Case {
    std::string doc;
    HRESULT code;
    const char* reasonPart;
  };
  // The shortest valid Item: kind is required and must be one of the two enumerated values, while
  // count and mode may be left out.
  const std::string item = "<Item kind='alpha'/>";
  // Some rows are subtle. A leading Value in Open is refused at once, because the required Note
  // has not come yet. Nested needs at least one round of its choice group before Item, so Item
  // alone fails, although the group may repeat. An empty Choice is incomplete but an empty Bag is
  // valid. In the first Node row, refs='b' stands before key='b', so references can be settled
  // only after the ids of the whole document are known. In refs='a c', a exists and c alone is
  // reported.
  const Case cases[] = {
      // Closed model: only its declared children, in order, and only declared attributes.
      {Root("Closed", "<Note/>" + item + item), S_OK, ""},
      {Root("Closed", item), S_OK, ""},
      {Root("Closed", "<Note/><Value>1</Value>"), XDR_E_INVALID_CONTENT, "'Value'"},
      {Root("Closed", item + "<Note/>"), XDR_E_INVALID_CONTENT, "'Note'"},
      {Root("Closed", item + "<o:Extra/>"), XDR_E_INVALID_CONTENT, "'o:Extra'"},
      {Root("Closed", item + "<u:Foreign/>"), XDR_E_INVALID_CONTENT, "'u:Foreign'"},
      {Root("Closed", "<Note/>"), XDR_E_ELEMENT_NOT_COMPLETE, "Item"},
      {Root("Closed", item, " extra='1'"), XDR_E_ATTRIBUTE_NOT_DEFINED, "'extra'"},
      {Root("Closed", item, " o:flag='1'"), XDR_E_ATTRIBUTE_NOT_DEFINED, "'o:flag'"},
      {Root("Closed", item, " xml:lang='en'"), S_OK, ""},
      {Root("Closed", "\n\t<Note/>\n\t" + item + "\n"), S_OK, ""},
      {Root("Closed", "text" + item), XDR_E_ILLEGAL_TEXT, "'Closed'"},
      // Open model: undeclared elements and attributes anywhere; the declared ones keep their order.
      {Root("Open", "<u:Foreign><u:x/></u:Foreign><Note/><o:Extra/><Value>2</Value><Item kind='beta'/>", " extra='1'"),
       S_OK, ""},
      {Root("Open", "<Value>2</Value><Note/>"), XDR_E_INVALID_CONTENT, "'Value'"},
      {Root("Open", "<Value>2</Value>"), XDR_E_INVALID_CONTENT, "Expecting: Note"},
      {Root("Open", "<Note/>", " o:flag='1'"), S_OK, ""},
      {Root("Open", "<Note/>", " o:flag='yes'"), XDR_E_DATATYPE_PARSE, "'o:flag'"},
      {Root("Open", "<Note/>", " o:other='1'"), XDR_E_ATTRIBUTE_NOT_DEFINED, "'o:other'"},
      {Root("Open", "<Note/><o:Missing/>"), XDR_E_ELEMENT_UNDECLARED, "'o:Missing'"},
      {Root("Open", "<Note/><Unknown/>"), XDR_E_ELEMENT_UNDECLARED, "'Unknown'"},
      // Inside an unvalidated element, elements of known namespaces are still validated.
      {Root("Open", "<Note/><u:Foreign><Item/></u:Foreign>"), XDR_E_REQUIRED_ATTRIBUTE_MISSING, "'kind'"},
      // order one, many and nested groups.
      {Root("Choice", "<Value>3</Value>"), S_OK, ""},
      {Root("Choice", "<Note/><Value>3</Value>"), XDR_E_INVALID_CONTENT, "'Value'"},
      {Root("Choice", ""), XDR_E_ELEMENT_NOT_COMPLETE, "Expecting: Note, Value"},
      {Root("Bag", "<Value>1</Value><Note/><Value>2</Value>"), S_OK, ""},
      {Root("Bag", ""), S_OK, ""},
      {Root("Nested", "<Value>1</Value><Note/><Value>2</Value>" + item), S_OK, ""},
      {Root("Nested", item), XDR_E_INVALID_CONTENT, "'Item'"},
      {Root("Nested", "<Note/>" + item + item), XDR_E_INVALID_CONTENT, "'Item'"},
      // Empty, textOnly and mixed content.
      {Root("Closed", "<Item kind='alpha'><Note/></Item>"), XDR_E_INVALID_CONTENT, "'Item'"},
      {Root("Closed", "<Item kind='alpha'>x</Item>"), XDR_E_ILLEGAL_TEXT, "'Item'"},
      {Root("Open", "<Note>text<u:Foreign/></Note>"), S_OK, ""},
      {Root("Open", "<Note><Item kind='alpha'/></Note>"), S_OK, ""},
      {Root("Text", "a<Note/>b<Note/>c"), S_OK, ""},
      {Root("Text", "a<Value>1</Value>"), XDR_E_INVALID_CONTENT, "'Value'"},
      // Attribute values: required, enumeration, data type, fixed.
      {Root("Closed", "<Item/>"), XDR_E_REQUIRED_ATTRIBUTE_MISSING, "'kind'"},
      {Root("Closed", "<Item kind='gamma'/>"), XDR_E_ENUM_VALUE, "'kind'"},
      {Root("Closed", "<Item kind='beta' count='256'/>"), XDR_E_DATATYPE_PARSE, "'count'"},
      {Root("Closed", "<Item kind='beta' count='255'/>"), S_OK, ""},
      {Root("Fixed", "", " version='1.2'"), S_OK, ""},
      {Root("Fixed", "", " version='1.3'"), XDR_E_ATTRIBUTE_FIXED, "'version'"},
      {Root("Fixed", ""), XDR_E_REQUIRED_ATTRIBUTE_MISSING, "'version'"},
      // Typed element values.
      {Root("Open", "<Note/><Value> -5 </Value>"), S_OK, ""},
      {Root("Open", "<Note/><Value>x</Value>"), XDR_E_DATATYPE_PARSE, "'Value'"},
      {Root("Open", "<Note/><Value/>"), XDR_E_DATATYPE_PARSE, "'Value'"},
      {Root("Word", "on"), S_OK, ""},
      {Root("Word", "maybe"), XDR_E_ENUM_VALUE, "'Word'"},
      // ids and references to them.
      {Root("Node", "<Node key='a' refs='b'/><Node key='b' refs='a b'/>"), S_OK, ""},
      {Root("Node", "<Node key='a'/><Node key='a'/>"), XDR_E_ID_DUPLICATED, "'a'"},
      {Root("Node", "<Node key='a' refs='a c'/>"), XDR_E_ELEMENT_ID_NOT_FOUND, "'c'"},
      // A root in a namespace without a schema is not validated.
      {"<Closed xmlns='urn:unknown'><Anything/></Closed>", S_OK, ""},
      {"<Closed><Anything/></Closed>", S_OK, ""},
  };
  // Built once for the whole table; Validate takes it by const reference.
  XdrSchemaSet set = TestSet();
  for (const auto& c : cases) {
    XdrError err = Validate(c.doc, set);
    EXPECT_EQ(err.code, c.code) << c.doc << "\n" << Narrow(err.reason);
    EXPECT_NE(Narrow(err.reason).find(c.reasonPart), std::string::npos) << c.doc << "\n" << Narrow(err.reason);
  }
}

// Anything would break the closed model of Closed under TestSet. With no schemas in the set there
// is no declaration to hold the document against, so the result must be S_OK and not an undeclared
// element.
TEST(XdrValidationTest, EmptySetValidatesNothing) {
  XdrSchemaSet empty;
  EXPECT_EQ(Validate(Root("Closed", "<Anything/>"), empty).code, S_OK);
}

// Follows defaults from the schema into the tree, the type map and the serialized text, then
// checks that a refused document receives none of them.
TEST(XdrValidationTest, DefaultAttributesAreAddedAndSerialized) {
  // Contains just an attribute type, so the default "idle" has to reach Root through a reference
  // into another schema.
  const std::string other = kHead + R"(<AttributeType name="state" default="idle"/></Schema>)";
  // The level2 use stands before the AttributeType it names, so local declarations must be found
  // whatever their position. Its default of 7 is given on the use; the type itself has none. The
  // prefix s is declared on the attribute element and is unknown outside it.
  const std::string main = kHead + R"(
    <AttributeType name="mode" default="auto"/>
    <AttributeType name="level" dt:type="ui1" default="3"/>
    <ElementType name="Root" content="empty">
      <attribute type="mode"/>
      <attribute type="level"/>
      <attribute type="level2" default="7"/>
      <AttributeType name="level2" dt:type="i4"/>
      <attribute type="s:state" xmlns:s="x-schema:State.xml"/>
    </ElementType></Schema>)";
  XdrSchemaSet set;
  set.Add(Schema(main, "x-schema:Main.xml"));
  set.Add(Schema(other, "x-schema:State.xml"));

  // Must stay alive while types is used, since the map is keyed by this document's nodes.
  DocPtr doc;
  XdrTypeMap types;
  ASSERT_EQ(Validate("<Root xmlns='x-schema:Main.xml' mode='manual'/>", set, &types, &doc).code, S_OK);
  xmlNode* root = xmlDocGetRootElement(doc.get());
  auto prop = [&](const char* name, const char* ns) {
    xmlChar* v = ns ? xmlGetNsProp(root, BAD_CAST name, BAD_CAST ns) : xmlGetNoNsProp(root, BAD_CAST name);
    std::string s = v ? reinterpret_cast<char*>(v) : "<none>";
    xmlFree(v);
    return s;
  };
  EXPECT_EQ(prop("mode", nullptr), "manual");  // a given value stays
  EXPECT_EQ(prop("level", nullptr), "3");
  EXPECT_EQ(prop("level2", nullptr), "7");  // the use's default
  EXPECT_EQ(prop("state", "x-schema:State.xml"), "idle");
  // A default is typed like a given value.
  xmlAttr* level = xmlHasNsProp(root, BAD_CAST "level", nullptr);
  ASSERT_TRUE(level);
  // The key is the address of the attribute node, hence the cast. If the entry were absent,
  // operator[] would insert an empty string and the comparison would fail.
  EXPECT_EQ(types[reinterpret_cast<const xmlNode*>(level)], "ui1");

  // Serialized as written attributes, the qualified one with a declaration for its prefix.
  xmlBufferPtr buf = xmlBufferCreate();
  // Level 0 and format 0 add no indentation, so the output can be compared as one exact string.
  xmlNodeDump(buf, doc.get(), root, 0, 0);
  std::string xml(reinterpret_cast<const char*>(xmlBufferContent(buf)));
  xmlBufferFree(buf);
  // The document declared no prefix s; both the prefix and its declaration on Root come with the
  // default. The given attribute stays first and the added ones follow in the order of their uses
  // in the schema.
  EXPECT_EQ(xml,
            "<Root xmlns=\"x-schema:Main.xml\" xmlns:s=\"x-schema:State.xml\" mode=\"manual\" level=\"3\" "
            "level2=\"7\" s:state=\"idle\"/>");
  // The result validates again unchanged.
  EXPECT_EQ(Validate(xml, set).code, S_OK);

  // A document that turns out invalid gets no defaults, also none of the elements before the fault.
  const std::string invalid = "<Root xmlns='x-schema:Main.xml' mode='manual'><Child/></Root>";
  DocPtr refused;
  XdrTypeMap none;
  // Root must be empty, so Child makes the document invalid although Root's attributes are in
  // order. The defaults for level, level2 and s:state would show up in the dump below if they had
  // been added before the fault was found.
  ASSERT_EQ(Validate(invalid, set, &none, &refused).code, XDR_E_INVALID_CONTENT);
  xmlBufferPtr after = xmlBufferCreate();
  xmlNodeDump(after, refused.get(), xmlDocGetRootElement(refused.get()), 0, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(xmlBufferContent(after))),
            "<Root xmlns=\"x-schema:Main.xml\" mode=\"manual\"><Child/></Root>");
  xmlBufferFree(after);
  EXPECT_TRUE(none.empty());
}

// The recorded type comes from the declaration, not from the look of the value: on='1' is boolean,
// while text='1' has no dt:type and so gets no entry.
TEST(XdrValidationTest, RecordsTheDataTypesOfTypedNodes) {
  const std::string schema = kHead + R"(
    <AttributeType name="small" dt:type="ui1"/>
    <AttributeType name="signed" dt:type="i4"/>
    <AttributeType name="on" dt:type="boolean"/>
    <AttributeType name="guid" dt:type="uuid"/>
    <AttributeType name="text"/>
    <ElementType name="Count" dt:type="ui2"/>
    <ElementType name="Root" content="eltOnly">
      <attribute type="small"/><attribute type="signed"/><attribute type="on"/><attribute type="guid"/>
      <attribute type="text"/>
      <element type="Count"/>
    </ElementType></Schema>)";
  XdrSchemaSet set;
  set.Add(Schema(schema, "x-schema:T.xml"));
  DocPtr doc;
  XdrTypeMap types;
  ASSERT_EQ(Validate("<Root xmlns='x-schema:T.xml' small='200' signed='-7' on='1' "
                     "guid='F5078F34-C551-11D3-89B9-0000F81FE221' text='1'><Count>9</Count></Root>",
                     set, &types, &doc)
                .code,
            S_OK);
  xmlNode* root = xmlDocGetRootElement(doc.get());
  // Uses find instead of operator[], so that asking about an untyped attribute does not add an
  // entry for it.
  auto typeOf = [&](const char* attr) {
    auto it = types.find(reinterpret_cast<const xmlNode*>(xmlHasNsProp(root, BAD_CAST attr, nullptr)));
    return it == types.end() ? std::string("<untyped>") : it->second;
  };
  EXPECT_EQ(typeOf("small"), "ui1");
  EXPECT_EQ(typeOf("signed"), "i4");
  EXPECT_EQ(typeOf("on"), "boolean");
  EXPECT_EQ(typeOf("guid"), "uuid");
  EXPECT_EQ(typeOf("text"), "<untyped>");
  xmlNode* count = xmlFirstElementChild(root);
  // The type is recorded under the element node itself, not under the text node that holds the 9.
  EXPECT_EQ(types[count], "ui2");
  // Root has no data type of its own. count is used because it leaves the map as it is.
  EXPECT_EQ(types.count(root), 0u);
  // A failed validation records nothing.
  XdrTypeMap none;
  // small='2' is a valid ui1 and belongs to the root, ahead of the faulty Count. A map filled
  // during the walk and not cleared on failure would still hold its entry.
  EXPECT_EQ(Validate("<Root xmlns='x-schema:T.xml' small='2'><Count>x</Count></Root>", set, &none).code,
            XDR_E_DATATYPE_PARSE);
  EXPECT_TRUE(none.empty());
}

// Schema A uses an ElementType and an AttributeType of schema B through its own prefix for B.
TEST(XdrValidationTest, CrossSchemaReferencesResolveInEitherOrder) {
  // The schema reaches B through two prefixes, fdt in one ElementType and b in the other, while
  // the document writes fdt for both. The references can match only by namespace and local name,
  // not by prefix.
  const std::string a = kHead + R"(
    <ElementType name="FDT" content="eltOnly" model="closed" xmlns:fdt="x-schema:B.xml">
      <attribute type="fdt:tag" required="yes"/>
      <element type="fdt:DeviceType"/>
      <element type="Device"/>
    </ElementType>
    <ElementType name="Device" content="empty" xmlns:b="x-schema:B.xml">
      <attribute type="b:tag"/>
    </ElementType></Schema>)";
  const std::string b = kHead + R"(
    <AttributeType name="tag" dt:type="nmtoken"/>
    <AttributeType name="vendor" default="acme"/>
    <ElementType name="DeviceType" content="empty" model="closed">
      <attribute type="vendor"/>
    </ElementType></Schema>)";
  const std::string doc =
      "<FDT xmlns='x-schema:A.xml' xmlns:fdt='x-schema:B.xml' fdt:tag='T1'>"
      "<fdt:DeviceType/><Device fdt:tag='T2'/></FDT>";
  // With A added first, the types it refers to are not in the set yet, so a reference cannot be
  // settled when A is added. Both orders must give the same results.
  for (bool aFirst : {true, false}) {
    XdrSchemaSet set;
    if (aFirst) set.Add(Schema(a, "x-schema:A.xml"));
    set.Add(Schema(b, "x-schema:B.xml"));
    if (!aFirst) set.Add(Schema(a, "x-schema:A.xml"));
    DocPtr kept;
    EXPECT_EQ(Validate(doc, set, nullptr, &kept).code, S_OK) << aFirst;
    // B's declarations apply: its default, its closed model and its attribute type.
    xmlNode* dt = xmlFirstElementChild(xmlDocGetRootElement(kept.get()));
    // The vendor attribute is looked up without a namespace because B uses it without a prefix,
    // unlike tag, which A refers to with one.
    xmlChar* vendor = xmlGetNoNsProp(dt, BAD_CAST "vendor");
    // EXPECT_STREQ accepts a null pointer, so an absent default shows up as a failed comparison
    // and not as a crash.
    EXPECT_STREQ(reinterpret_cast<const char*>(vendor), "acme");
    xmlFree(vendor);
    // A uses DeviceType, but the closed model that refuses the attribute other is declared in B.
    EXPECT_EQ(Validate("<FDT xmlns='x-schema:A.xml' xmlns:fdt='x-schema:B.xml' fdt:tag='T1'>"
                       "<fdt:DeviceType other='1'/><Device/></FDT>",
                       set)
                  .code,
              XDR_E_ATTRIBUTE_NOT_DEFINED);
    // The space makes 'T 1' invalid as an nmtoken, the type that B gives to tag.
    EXPECT_EQ(Validate("<FDT xmlns='x-schema:A.xml' xmlns:fdt='x-schema:B.xml' fdt:tag='T 1'>"
                       "<fdt:DeviceType/><Device/></FDT>",
                       set)
                  .code,
              XDR_E_DATATYPE_PARSE);
    // Here the rule is A's: required stands on its use of tag, not on B's AttributeType.
    EXPECT_EQ(Validate("<FDT xmlns='x-schema:A.xml' xmlns:fdt='x-schema:B.xml'><fdt:DeviceType/><Device/></FDT>", set)
                  .code,
              XDR_E_REQUIRED_ATTRIBUTE_MISSING);
  }
  // Without B, A's reference to B's element still fixes the order; B's elements are not validated.
  XdrSchemaSet onlyA;
  onlyA.Add(Schema(a, "x-schema:A.xml"));
  // The attribute that B's closed model refused above passes here, because the declaration that
  // forbids it is not in the set.
  EXPECT_EQ(Validate("<FDT xmlns='x-schema:A.xml' xmlns:fdt='x-schema:B.xml' fdt:tag='T1'>"
                     "<fdt:DeviceType other='1'/><Device/></FDT>",
                     onlyA)
                .code,
            S_OK);
  // A's sequence names DeviceType before Device, and that order can be checked without knowing
  // anything about the content of DeviceType.
  EXPECT_EQ(Validate("<FDT xmlns='x-schema:A.xml' xmlns:fdt='x-schema:B.xml' fdt:tag='T1'>"
                     "<Device/><fdt:DeviceType/></FDT>",
                     onlyA)
                .code,
            XDR_E_INVALID_CONTENT);
}

// Checks line, column and source line for sources given as UTF-8 and as wide text, and then what
// remains when no source is given.
TEST(XdrValidationTest, ErrorsCarryTheirPlaceInTheText) {
  XdrSchemaSet set = TestSet();
  struct Case {
    std::string doc;
    // Both count from 1, and linepos is the column just after the construct the error is tied to.
    LONG line, linepos;
    const char* srcText;
  };
  const std::string head = "<Closed xmlns='" + kTestNs + "'>\n";
  const Case cases[] = {
      // After the start tag of the element at fault.
      {head + "  <Item kind='alpha'/>\n  <Item kind='x'/>\n</Closed>", 3, 19, "  <Item kind='x'/>"},
      {head + "  <Item kind='alpha'/>\n  <Note/></Closed>", 3, 10, "  <Note/></Closed>"},
      // After the end tag for content that is incomplete.
      {head + "  <Note/>\n</Closed>", 3, 10, "</Closed>"},
      // Where the text ends.
      {head + "  <Note/>\n  oops\n  <Item kind='alpha'/></Closed>", 4, 3, "  <Item kind='alpha'/></Closed>"},
      {head + "  <Item kind='alpha'/>oops\n</Closed>", 3, 1, "</Closed>"},
      // Columns count UTF-16 units.
      {head + "<!-- \xC3\xA9\xF0\x9F\x98\x80 --><Item/></Closed>", 2, 20, "<!-- ?? --><Item/></Closed>"},
  };
  for (const auto& c : cases) {
    XdrError err = Validate(c.doc, set);
    EXPECT_NE(err.code, S_OK) << c.doc;
    EXPECT_EQ(err.line, c.line) << c.doc;
    EXPECT_EQ(err.linepos, c.linepos) << c.doc;
    EXPECT_EQ(Narrow(err.srcText), c.srcText) << c.doc;
  }
  // The source as wide text gives the same place.
  {
    std::string text = head + "<!-- \xC3\xA9\xF0\x9F\x98\x80 --><Item/></Closed>";
    DocPtr doc = ParseDoc(text);
    // Widening the namespace character by character works because it is plain ASCII. The escapes
    // spell the same two characters as the UTF-8 bytes above.
    std::wstring wide = L"<Closed xmlns='" + std::wstring(kTestNs.begin(), kTestNs.end()) +
                        L"'>\n<!-- \u00e9\U0001F600 --><Item/></Closed>";
    XdrError err;
    // The tree comes from the UTF-8 text while the source is wide, so the place has to be found
    // again in the wide text. Position 20 still counts the emoji as two units, even where it is a
    // single wchar_t.
    EXPECT_FALSE(ValidateDocument(doc.get(), set, nullptr, &err, std::wstring_view(wide)));
    EXPECT_EQ(err.line, 2);
    EXPECT_EQ(err.linepos, 20);
    EXPECT_EQ(err.srcText, L"<!-- \u00e9\U0001F600 --><Item/></Closed>");
  }
  // Without the source text the line libxml2 recorded is given.
  DocPtr doc = ParseDoc(head + "\n<Item/></Closed>");
  XdrError err;
  EXPECT_FALSE(ValidateDocument(doc.get(), set, nullptr, &err));
  EXPECT_EQ(err.line, 3);
  EXPECT_EQ(err.linepos, 0);
  // The reason text ends with CR LF, which code that displays or compares it has to expect.
  EXPECT_EQ(err.reason.substr(err.reason.size() - 2), L"\r\n");
}

// The namespace belongs to the entry and not to the schema text, so the fixtures can be added
// under other names than their usual ones. Positions follow the order of adding.
TEST(XdrSchemaSetTest, AddReplaceRemove) {
  XdrSchemaSet set;
  set.Add(Schema(kTestSchema, "x-schema:A.xml"));
  set.Add(Schema(kOtherSchema, "x-schema:B.xml"));
  ASSERT_EQ(set.Size(), 2u);
  EXPECT_EQ(set.NamespaceAt(0), "x-schema:A.xml");
  EXPECT_EQ(set.NamespaceAt(1), "x-schema:B.xml");
  // Adding under a namespace already there replaces that schema.
  set.Add(Schema(kOtherSchema, "x-schema:A.xml"));
  EXPECT_EQ(set.Size(), 2u);
  EXPECT_TRUE(set.Find("x-schema:A.xml")->FindElementType("Extra"));
  EXPECT_FALSE(set.Find("x-schema:A.xml")->FindElementType("Closed"));
  // Namespaces are compared with case: the lower-case a names a different entry.
  EXPECT_FALSE(set.Find("x-schema:a.xml"));
  EXPECT_TRUE(set.Remove("x-schema:A.xml"));
  // Removing a namespace that is no longer there returns false and leaves the set unchanged.
  EXPECT_FALSE(set.Remove("x-schema:A.xml"));
  EXPECT_EQ(set.Size(), 1u);
  // The later entry moves down to index 0 after the removal.
  EXPECT_EQ(set.NamespaceAt(0), "x-schema:B.xml");
}

TEST(XdrSchemaTest, ParseFileTakesBackslashPaths) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(PROJECT_BINARY_ROOT) / "xdr-test" / "schemas";
  fs::create_directories(dir);
  {
    // Binary mode keeps the bytes exactly as written. The enclosing block closes, and so flushes,
    // the file before ParseFile reads it.
    std::ofstream out(dir / "S.xml", std::ios::binary);
    // The byte E9 is an accented e in ISO-8859-1 but not valid UTF-8 here, so the file can be read
    // only if the declared encoding is applied. The hex escapes end safely before t and the space,
    // which are not hex digits.
    out << "<?xml version='1.0' encoding='ISO-8859-1'?>" << kHead
        << "<ElementType name='A' dt:type='enumeration' dt:values='\xE9t\xE9 hiver'/></Schema>";
  }
  // Mixes separators: the build directory is in the platform's own form and the rest uses
  // backslashes, which are not separators on every system.
  std::string path = (fs::path(PROJECT_BINARY_ROOT) / "xdr-test").string() + "\\schemas\\S.xml";
  XdrError err;
  auto s = XdrSchema::ParseFile(path, "x-schema:S.xml", &err);
  ASSERT_TRUE(s) << Narrow(err.reason);
  // The declared encoding was honoured: values are UTF-8 now.
  EXPECT_EQ(s->FindElementType("A")->values.at(0), "\xC3\xA9t\xC3\xA9");
  // A file that does not exist has its own code, distinct from a schema that exists but cannot be
  // parsed.
  EXPECT_FALSE(XdrSchema::ParseFile(path + ".missing", "x-schema:S.xml", &err));
  EXPECT_EQ(err.code, XDR_E_SCHEMA_NOT_FOUND);
}

