// The HART request templates load with their whitespace, serialize in the DOM's one style, and
// are filled as the request builder fills them: by node values of selected attributes, by
// SetAttributeValue (select "./@name", else create the attribute and add it) and by an element
// created by its qualified name.
#include <gtest/gtest.h>

#include "DomTestSupport.h"

namespace {

using namespace dom_test;

// The request templates as the system writes them (\t is one TAB).
const wchar_t kConnect[] =
    L"<?xml version='1.0'?>\t\t<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t<ConnectRequest fdt:tag='' >\t\t<ShortAddress "
    L"shortAddress='' />\t\t</ConnectRequest>\t\t</FDT>";
// The element is self-closed and surrounded by tabs. The tabs are kept on load, while the space
// before the closing slash is lost when the document is serialized.
const wchar_t kDisconnect[] =
    L"<?xml version='1.0'?>\t\t<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t<DisconnectRequest communicationReference='' />\t\t</FDT>";
// The two tabs between the start and end tags are this element's content, so it serializes with a
// separate end tag instead of collapsing to the short form.
const wchar_t kDataExchange[] =
    L"<?xml version='1.0'?>\t\t<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t<DataExchangeRequest commandNumber='' "
    L"communicationReference='' >\t\t</DataExchangeRequest>\t\t</FDT>";
const wchar_t kAbort[] =
    L"<?xml version='1.0' ?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><Abort communicationReference='' /></FDT>";

// Start tag of the root as the DOM writes it, with double quotes where the templates use single
// ones. It leaves the element open, so an expected text built on it has to append the content and
// the closing FDT tag itself.
const wchar_t kRoot[] =
    L"<FDT xmlns=\"x-schema:FDTHARTCommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">";

struct TemplateCase {
  const char* name;
  const wchar_t* text;
  std::wstring serialized;  // the whole document's xml
};

class TemplateTest : public ::testing::TestWithParam<TemplateCase> {};

// Checks one template three ways: its serialized text, the kind of its first node, and a second
// load of the serialized text. Load throws on text that does not parse, which ends the case before
// any comparison.
TEST_P(TemplateTest, LoadsKeepsItsWhitespaceAndSerializesInTheFixedStyle) {
  const TemplateCase& c = GetParam();
  IXMLDOMDocument2Ptr doc = Load(c.text);
  EXPECT_EQ(W(doc->Getxml()), c.serialized);

  // The declaration is the first node, a processing instruction.
  IXMLDOMNodePtr first = doc->GetfirstChild();
  EXPECT_EQ(first->GetnodeType(), NODE_PROCESSING_INSTRUCTION);
  EXPECT_EQ(W(first->GetnodeName()), L"xml");

  // The serialized text loads to the same text again.
  IXMLDOMDocument2Ptr again = Load(W(doc->Getxml()));
  // Writing is stable: quotes, spacing and the line breaks around the root no longer change after
  // the first pass. Had the line break after the declaration been kept as content, a second one
  // could appear here.
  EXPECT_EQ(W(again->Getxml()), c.serialized);
}

// In the Connect case the tabs after the declaration give way to one CR LF, the tabs inside the
// root stay, the space before the closing bracket of ConnectRequest goes, and another CR LF ends
// the text. The lambda uses the case name as test name, so names must be unique and limited to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    HartRequests, TemplateTest,
    ::testing::Values(
        TemplateCase{"Connect", kConnect,
                     std::wstring(L"<?xml version=\"1.0\"?>\r\n") + kRoot +
                         L"\t\t<ConnectRequest fdt:tag=\"\">\t\t<ShortAddress shortAddress=\"\"/>\t\t</ConnectRequest>"
                         L"\t\t</FDT>\r\n"},
        TemplateCase{"Disconnect", kDisconnect,
                     std::wstring(L"<?xml version=\"1.0\"?>\r\n") + kRoot +
                         L"\t\t<DisconnectRequest communicationReference=\"\"/>\t\t</FDT>\r\n"},
        TemplateCase{"DataExchange", kDataExchange,
                     std::wstring(L"<?xml version=\"1.0\"?>\r\n") + kRoot +
                         L"\t\t<DataExchangeRequest commandNumber=\"\" communicationReference=\"\">\t\t"
                         L"</DataExchangeRequest>\t\t</FDT>\r\n"},
        TemplateCase{"Abort", kAbort,
                     std::wstring(L"<?xml version=\"1.0\"?>\r\n") + kRoot +
                         L"<Abort communicationReference=\"\"/></FDT>\r\n"}),
    [](const ::testing::TestParamInfo<TemplateCase>& info) { return info.param.name; });

TEST(TemplateWhitespace, TabsBetweenTagsAreTextNodes) {
  IXMLDOMDocument2Ptr doc = Load(kConnect);
  IXMLDOMNodePtr request = Select(doc, L"//ConnectRequest");
  IXMLDOMNodeListPtr children = request->GetchildNodes();
  // Two tabs, the ShortAddress element, two tabs. A DOM that dropped white space between tags
  // would report one child here.
  ASSERT_EQ(children->Getlength(), 3);
  EXPECT_EQ(children->Getitem(0)->GetnodeType(), NODE_TEXT);
  EXPECT_EQ(Text(children->Getitem(0)->GetnodeValue()), L"\t\t");
  EXPECT_EQ(W(children->Getitem(1)->GetnodeName()), L"ShortAddress");
  EXPECT_EQ(Text(children->Getitem(2)->GetnodeValue()), L"\t\t");
}

// CXMLUtilities::SetAttributeValue as the system does it.
void SetAttributeValue(IXMLDOMNode* node, const std::wstring& name, const std::wstring& value) {
  // The relative path looks at the attributes of this node alone, and the name may carry a prefix,
  // as in ./@fdt:systemTag.
  IXMLDOMNodePtr attr = node->selectSingleNode((L"./@" + name).c_str());
  if (attr) {
    attr->PutnodeValue(value.c_str());
    return;
  }
  // The owner document is reachable even while the node stands outside the tree, so this also
  // works on an element that was just created.
  IXMLDOMAttributePtr created = node->GetownerDocument()->createAttribute(name.c_str());
  created->PutnodeValue(value.c_str());
  // Until this call the new attribute belongs to no element and would be missing from the
  // serialized text.
  node->Getattributes()->setNamedItem(created);
}

TEST(TemplateFilling, ConnectRequestWithSystemTagSetTwiceHasOneAttribute) {
  IXMLDOMDocument2Ptr doc = Load(kConnect);
  Select(doc, L"//@fdt:tag")->PutnodeValue(L"TAG1");
  Select(doc, L"//@shortAddress")->PutnodeValue(L"5");
  IXMLDOMNodePtr request = Select(doc, L"//ConnectRequest");
  SetAttributeValue(request, L"fdt:systemTag", L"SYS");
  SetAttributeValue(request, L"fdt:systemTag", L"SYS2");
  // fdt:tag is in the template, so this call takes the branch that overwrites: TAG1 becomes TAG2
  // and the attribute keeps its place in front of fdt:systemTag.
  SetAttributeValue(request, L"fdt:tag", L"TAG2");

  IXMLDOMNamedNodeMapPtr attributes = request->Getattributes();
  ASSERT_EQ(attributes->Getlength(), 2);
  IXMLDOMNodePtr systemTag = attributes->getNamedItem(L"fdt:systemTag");
  ASSERT_TRUE(systemTag);
  EXPECT_EQ(Text(systemTag->GetnodeValue()), L"SYS2");
  // The attribute was created from its qualified name alone; the URI comes from the xmlns:fdt
  // declaration on the root above it.
  EXPECT_EQ(W(systemTag->GetnamespaceURI()), L"x-schema:FDTDataTypesSchema.xml");
  EXPECT_EQ(W(doc->GetdocumentElement()->Getxml()),
            std::wstring(kRoot) +
                L"\t\t<ConnectRequest fdt:tag=\"TAG2\" fdt:systemTag=\"SYS2\">\t\t<ShortAddress shortAddress=\"5\"/>"
                L"\t\t</ConnectRequest>\t\t</FDT>");
}

TEST(TemplateFilling, AttributeAddedTwiceByNamedItemStaysOne) {
  // Even without finding the first one again, a second attribute of the same name replaces it.
  IXMLDOMDocument2Ptr doc = Load(kConnect);
  IXMLDOMNodePtr request = Select(doc, L"//ConnectRequest");
  for (const wchar_t* value : {L"A", L"B"}) {
    IXMLDOMAttributePtr a = doc->createAttribute(L"fdt:systemTag");
    a->PutnodeValue(value);
    request->Getattributes()->setNamedItem(a);
  }
  // The two are fdt:tag from the template and one fdt:systemTag. Adding the attribute a second
  // time must not bring the count to three.
  EXPECT_EQ(request->Getattributes()->Getlength(), 2);
  EXPECT_EQ(Text(IXMLDOMElementPtr(request)->getAttribute(L"fdt:systemTag")), L"B");
}

TEST(TemplateFilling, DataExchangeRequestGetsCommunicationDataInFront) {
  IXMLDOMDocument2Ptr doc = Load(kDataExchange);
  Select(doc, L"//@commandNumber")->PutnodeValue(L"0");
  Select(doc, L"//@communicationReference")->PutnodeValue(L"ref");
  IXMLDOMElementPtr data = doc->createElement(L"fdt:CommunicationData");
  EXPECT_EQ(W(data->GetnamespaceURI()), L"");  // no URI until it stands where fdt is declared
  SetAttributeValue(data, L"byteArray", L"0102");
  IXMLDOMNodePtr request = Select(doc, L"//DataExchangeRequest");
  // The first child is the text node with two tabs, so the new element lands directly behind the
  // start tag and the tabs follow it in the expected text.
  request->insertBefore(data, _variant_t(request->GetfirstChild().GetInterfacePtr()));

  EXPECT_EQ(W(data->GetnamespaceURI()), L"x-schema:FDTDataTypesSchema.xml");
  EXPECT_EQ(W(data->GetnodeName()), L"fdt:CommunicationData");
  EXPECT_EQ(W(doc->GetdocumentElement()->Getxml()),
            std::wstring(kRoot) +
                L"\t\t<DataExchangeRequest commandNumber=\"0\" communicationReference=\"ref\"><fdt:CommunicationData "
                L"byteArray=\"0102\"/>\t\t</DataExchangeRequest>\t\t</FDT>");
  IXMLDOMDocument2Ptr reread = Load(W(doc->Getxml()));
  // The prefix d differs from the fdt in the text on purpose: the match then has to come from the
  // namespace URI, which shows that the written element really belongs to it.
  reread->setProperty(L"SelectionNamespaces", L"xmlns:d='x-schema:FDTDataTypesSchema.xml'");
  EXPECT_TRUE(reread->selectSingleNode(L"//d:CommunicationData[@byteArray='0102']"));
}

}  // namespace
