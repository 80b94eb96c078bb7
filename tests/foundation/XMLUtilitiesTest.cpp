/*
 * Runs the XML helpers, both the static CXMLUtilities methods and the free functions such as
 * AppendXMLNode, against small documents parsed from literals, and checks results by reading the
 * DOM back. A test normally loads a document, picks nodes by XPath, calls a helper that edits the
 * tree in place, then compares values or the list of child names. Documents are not shared between
 * tests, so edits in one cannot reach another. Two error styles are pinned: CXMLUtilities throws
 * CBaseException with a numeric code, while the append and insert functions throw _com_error with
 * E_POINTER. The base fixture initializes COM before a test body creates a document, and the smart
 * pointers in the body are gone before it uninitializes COM.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "tests/foundation/XmlTestSupport.h"

namespace {

class XMLUtilitiesTest : public ComThreadTest {
 protected:
  // The tests use the fdt: prefix in XPaths on the returned document without declaring it
  // themselves, so they depend on the namespace manager passed here to make that prefix known to
  // selections.
  IXMLDOMDocument2Ptr Load(const wchar_t* text) {
    return GetXMLLoader()->LoadFromString(text, false, GetFdtCommonNamespaceManager());
  }
  // The names of the element children of a node, in order.
  static std::vector<std::wstring> ChildNames(IXMLDOMNode* parent) {
    std::vector<std::wstring> names;
    // Walks the sibling chain without filtering by node type, so a comment is listed too, under
    // its DOM name #comment. Expected lists have to include such nodes. A parent without children
    // gives an empty vector.
    for (IXMLDOMNodePtr child = parent->GetfirstChild(); child; child = child->GetnextSibling())
      names.push_back(child->GetnodeName().wstr());
    return names;
  }
};

// Holds one sample of what the value tests need: a prefixed attribute, a plain attribute, an
// element with text and an element without any.
const wchar_t kDevice[] =
    L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"<DtmDevice fdt:tag='PV-101' busCategory='hart'><Name>Positioner</Name><Empty/></DtmDevice></FDT>";

// The last argument decides what a missing node means. With false it reads as an empty string,
// just like the existing but empty element Empty; with true it throws, so a caller who must tell
// the two apart has to pass true.
TEST_F(XMLUtilitiesTest, GetNodeValueReadsAttributesAndElements) {
  IXMLDOMDocument2Ptr document = Load(kDevice);
  struct Case {
    const wchar_t* xpath;
    const wchar_t* expected;
  };
  for (const Case& c : {Case{L"//DtmDevice/@fdt:tag", L"PV-101"}, Case{L"//DtmDevice/@busCategory", L"hart"},
                        Case{L"//Name", L"Positioner"}, Case{L"//Empty", L""}, Case{L"//Missing", L""},
                        Case{L"//DtmDevice/@missing", L""}}) {
    EXPECT_EQ(CXMLUtilities::GetNodeValue(document, c.xpath, false).wstr(), c.expected) << c.xpath;
  }
  for (const wchar_t* xpath : {L"//Missing", L"//DtmDevice/@missing"}) {
    CBaseException error = CaughtBaseException([&] { CXMLUtilities::GetNodeValue(document, xpath, true); });
    // The error carries the XPath as its additional info, so a message can say which selection
    // failed. CaughtBaseException answers an unset error when nothing is thrown, so these checks
    // also cover a call that returns normally.
    EXPECT_EQ(error.GetErrorCode(), 0x22E) << xpath;
    EXPECT_EQ(error.GetAdditionalInfo(), _bstr_t(xpath));
  }
  EXPECT_EQ(CXMLUtilities::GetNodeValue(document, L"//Name", true), _bstr_t(L"Positioner"));
}

// The XPath picks the node relative to the one passed in, and an empty XPath or "." means that
// node itself. The attribute name then matches either the base name or the full name: "tag" and
// "fdt:tag" both find fdt:tag, while "Tag" fails on case and "x:tag" on the prefix.
TEST_F(XMLUtilitiesTest, GetAttributeValueMatchesBaseOrFullName) {
  IXMLDOMDocument2Ptr document = Load(kDevice);
  IXMLDOMNodePtr device = document->selectSingleNode(L"//DtmDevice");
  struct Case {
    IXMLDOMNode* node;
    const wchar_t* xpath;
    const wchar_t* name;
    const wchar_t* expected;
  };
  // The last rows select a node that lacks the attribute. Name is an element without attributes
  // and Name/text() is a text node, which in the DOM has no attribute map at all; both must give
  // an empty string when the value is not required.
  for (const Case& c : {Case{device, L"", L"tag", L"PV-101"}, Case{device, L"", L"fdt:tag", L"PV-101"},
                        Case{device, L".", L"busCategory", L"hart"}, Case{document, L"//DtmDevice", L"tag", L"PV-101"},
                        Case{device, L"", L"Tag", L""}, Case{device, L"", L"x:tag", L""},
                        Case{document, L"//Missing", L"tag", L""}, Case{device, L"Name", L"tag", L""},
                        Case{device, L"Name/text()", L"tag", L""}}) {
    SCOPED_TRACE(testing::Message() << c.xpath << " @" << c.name);
    EXPECT_EQ(CXMLUtilities::GetAttributeValue(c.node, c.xpath, c.name, false).wstr(), c.expected);
  }
  // With the value required, the two ways to fail stay distinct: 0x22E with the XPath when no node
  // is selected, and 0x221 with the attribute name when the node exists but lacks the attribute.
  CBaseException noNode = CaughtBaseException([&] { CXMLUtilities::GetAttributeValue(document, L"//Missing", L"tag", true); });
  EXPECT_EQ(noNode.GetErrorCode(), 0x22E);
  EXPECT_EQ(noNode.GetAdditionalInfo(), _bstr_t(L"//Missing"));
  CBaseException noAttribute = CaughtBaseException([&] { CXMLUtilities::GetAttributeValue(device, L"", L"version", true); });
  EXPECT_EQ(noAttribute.GetErrorCode(), 0x221);
  EXPECT_EQ(noAttribute.GetAdditionalInfo(), _bstr_t(L"version"));
}

// Covers both forms of the setter: the one with an XPath, and the shorter one that writes straight
// to the given node. Names that are absent, such as state and level, are added, while busCategory
// is overwritten.
TEST_F(XMLUtilitiesTest, SetAttributeValueAddsOrOverwrites) {
  IXMLDOMDocument2Ptr document = Load(kDevice);
  IXMLDOMNodePtr device = document->selectSingleNode(L"//DtmDevice");
  // These two calls reach the same attribute from different starting nodes. The first adds
  // state='first' and the second must find and replace it, which leaves one state attribute with
  // the value second.
  CXMLUtilities::SetAttributeValue(document, L"//DtmDevice", L"state", L"first");
  CXMLUtilities::SetAttributeValue(device, L"", L"state", L"second");
  CXMLUtilities::SetAttributeValue(device, L".", L"busCategory", L"profibus");
  CXMLUtilities::SetAttributeValue(device, L"level", L"2");
  // An XPath that selects nothing makes the setter do nothing: no exception here, and no attribute
  // with the value lost anywhere in the document, as checked further down.
  CXMLUtilities::SetAttributeValue(document, L"//Missing", L"state", L"lost");
  IXMLDOMNamedNodeMapPtr attributes = device->Getattributes();
  int states = 0;
  // The map is walked by index because a lookup by name answers a single node and could not reveal
  // a second one.
  for (LONG i = 0; i < attributes->Getlength(); ++i)
    if (attributes->Getitem(i)->GetnodeName() == _bstr_t(L"state")) ++states;
  EXPECT_EQ(states, 1);
  EXPECT_EQ(CXMLUtilities::GetAttributeValue(device, L"", L"state", true), _bstr_t(L"second"));
  EXPECT_EQ(CXMLUtilities::GetAttributeValue(device, L"", L"busCategory", true), _bstr_t(L"profibus"));
  EXPECT_EQ(CXMLUtilities::GetAttributeValue(device, L"", L"level", true), _bstr_t(L"2"));
  EXPECT_FALSE(document->selectSingleNode(L"//@state[. = 'lost']"));
  // A prefixed attribute that exists is overwritten in place.
  CXMLUtilities::SetAttributeValue(device, L"", L"fdt:tag", L"PV-102");
  EXPECT_EQ(CXMLUtilities::GetNodeValue(document, L"//DtmDevice/@fdt:tag", true), _bstr_t(L"PV-102"));
}

// Writing works for attributes and for element text, but does not create what the XPath fails to
// find: @missing is still absent afterwards. Callers that want an attribute added need
// SetAttributeValue.
TEST_F(XMLUtilitiesTest, SetNodeValueChangesOnlyWhatExists) {
  IXMLDOMDocument2Ptr document = Load(kDevice);
  CXMLUtilities::SetNodeValue(document, L"//DtmDevice/@fdt:tag", L"PV-200");
  SetXMLNodeValue(document, L"//Name", L"Valve");
  CXMLUtilities::SetNodeValue(document, L"//DtmDevice/@missing", L"x");
  // A null start node is ignored here, whereas GetNodeValue, GetAttributeValue and
  // SetAttributeValue throw 0x227 for one. An exception from this call would fail the test.
  CXMLUtilities::SetNodeValue(nullptr, L"//Name", L"ignored");
  EXPECT_EQ(CXMLUtilities::GetNodeValue(document, L"//DtmDevice/@fdt:tag", true), _bstr_t(L"PV-200"));
  EXPECT_EQ(CXMLUtilities::GetNodeValue(document, L"//Name", true), _bstr_t(L"Valve"));
  EXPECT_FALSE(document->selectSingleNode(L"//@missing"));
}

TEST_F(XMLUtilitiesTest, RemoveAndReplaceElements) {
  IXMLDOMDocument2Ptr document = Load(L"<root a='1' b='2'><A/><B/><C/></root>");
  IXMLDOMNodePtr root = document->selectSingleNode(L"/root");
  // Attribute b is read afterwards to show that the removal touches just the named attribute and
  // leaves its neighbour with the value 2.
  CXMLUtilities::RemoveXMLAttribute(root, L"a");
  EXPECT_EQ(CXMLUtilities::GetAttributeValue(root, L"", L"a", false), _bstr_t(L""));
  EXPECT_EQ(CXMLUtilities::GetAttributeValue(root, L"", L"b", false), _bstr_t(L"2"));

  CXMLUtilities::RemoveXMLElement(document->selectSingleNode(L"/root/B"));
  EXPECT_EQ(ChildNames(root), (std::vector<std::wstring>{L"A", L"C"}));

  IXMLDOMNodePtr replacement = document->createElement(L"Z");
  // The replacement takes over the position of the old node and is not appended: A, C becomes Z,
  // C.
  CXMLUtilities::ReplaceXMLElement(document->selectSingleNode(L"/root/A"), replacement);
  EXPECT_EQ(ChildNames(root), (std::vector<std::wstring>{L"Z", L"C"}));
}

// The start node and the XPath are combined as in the attribute functions, and the first match in
// document order is removed. An empty XPath removes the start node itself, and an XPath without a
// match changes nothing. From "/" the selection //fdt:DtmDeviceType has two matches; the leading
// one goes and the trailing one stays, giving B, B, fdt:DtmDeviceType.
TEST_F(XMLUtilitiesTest, RemoveXMLElementByXPathRemovesTheFirstSelected) {
  const wchar_t kDeviceType[] =
      L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
      L"<fdt:DtmDeviceType n='1'/><B/><B n='2'/><fdt:DtmDeviceType/></FDT>";
  const struct {
    const wchar_t* start;  // XPath of the node the removal starts from
    const wchar_t* xpath;
    std::vector<std::wstring> children;  // of FDT afterwards
  } cases[] = {
      {L"/", L"//fdt:DtmDeviceType", {L"B", L"B", L"fdt:DtmDeviceType"}},
      {L"/FDT", L"B", {L"fdt:DtmDeviceType", L"B", L"fdt:DtmDeviceType"}},
      {L"/FDT", L"B[@n='2']", {L"fdt:DtmDeviceType", L"B", L"fdt:DtmDeviceType"}},
      {L"/FDT/B", L"", {L"fdt:DtmDeviceType", L"B", L"fdt:DtmDeviceType"}},
      {L"/", L"//Missing", {L"fdt:DtmDeviceType", L"B", L"B", L"fdt:DtmDeviceType"}},
  };
  for (const auto& c : cases) {
    // Loaded afresh for each row, because the removal edits the tree and the expected lists all
    // start from the same four children.
    IXMLDOMDocument2Ptr document = Load(kDeviceType);
    CXMLUtilities::RemoveXMLElement(document->selectSingleNode(c.start), c.xpath);
    EXPECT_EQ(ChildNames(document->selectSingleNode(L"/FDT")), c.children) << c.xpath;
  }
  IXMLDOMDocument2Ptr document = Load(kDeviceType);
  CXMLUtilities::RemoveXMLElement(document, L"//fdt:DtmDeviceType");
  // The names alone cannot tell two DtmDeviceType elements apart, so the n='1' mark on the leading
  // one shows which of them was removed.
  EXPECT_FALSE(document->selectSingleNode(L"//fdt:DtmDeviceType[@n='1']")) << "the first one went";
}

// Every function that takes a node refuses a null one with 0x227, and the structural ones refuse
// nodes they cannot work on.
TEST_F(XMLUtilitiesTest, InvalidArgumentsThrow0x227) {
  IXMLDOMDocument2Ptr document = Load(L"<root a='1'><A/></root>");
  IXMLDOMNodePtr a = document->selectSingleNode(L"/root/A");
  IXMLDOMNodePtr attribute = document->selectSingleNode(L"/root/@a");
  // Created by the document but never inserted, so it has no parent. Removing and replacing both
  // work through the parent and must refuse such a node.
  IXMLDOMNodePtr detached = document->createElement(L"Detached");
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  // The calls are wrapped so that they run later, inside the try block of CaughtBaseException. The
  // attribute rows are refused for their node type or place: an attribute has no attributes of its
  // own, and the DOM gives it no parent node to be removed from.
  std::vector<Case> cases = {
      {"GetNodeValue null", [&] { CXMLUtilities::GetNodeValue(nullptr, L"//A", false); }},
      {"GetAttributeValue null", [&] { CXMLUtilities::GetAttributeValue(nullptr, L"", L"a", false); }},
      {"SetAttributeValue null", [&] { CXMLUtilities::SetAttributeValue(nullptr, L"", L"a", L"1"); }},
      {"RemoveXMLAttribute null", [&] { CXMLUtilities::RemoveXMLAttribute(nullptr, L"a"); }},
      {"RemoveXMLAttribute on an attribute", [&] { CXMLUtilities::RemoveXMLAttribute(attribute, L"a"); }},
      {"RemoveXMLElement null", [&] { CXMLUtilities::RemoveXMLElement(nullptr); }},
      {"RemoveXMLElement without parent", [&] { CXMLUtilities::RemoveXMLElement(detached); }},
      {"RemoveXMLElement by XPath from null", [&] { CXMLUtilities::RemoveXMLElement(nullptr, L"//A"); }},
      {"RemoveXMLElement by XPath of an attribute", [&] { CXMLUtilities::RemoveXMLElement(document, L"/root/@a"); }},
      {"ReplaceXMLElement null old", [&] { CXMLUtilities::ReplaceXMLElement(nullptr, detached); }},
      {"ReplaceXMLElement null new", [&] { CXMLUtilities::ReplaceXMLElement(a, nullptr); }},
      {"ReplaceXMLElement without parent", [&] { CXMLUtilities::ReplaceXMLElement(detached, a); }},
      {"CloneNode null", [&] { CXMLUtilities::CloneNode(nullptr, L""); }},
  };
  for (const Case& c : cases) {
    CBaseException error = CaughtBaseException(c.call);
    EXPECT_EQ(error.GetErrorCode(), 0x227) << c.what;
  }
  // Compares the serialized text with that of a freshly loaded twin, so an argument has to be
  // refused before the tree is touched. For example, ReplaceXMLElement(detached, a) must not have
  // pulled A out of root.
  EXPECT_EQ(document->Getxml(), Load(L"<root a='1'><A/></root>")->Getxml()) << "nothing was changed";
}

// The clone is deep: attributes, child elements, comments and text all come along. An empty new
// name keeps the name of the source, and another name changes the top element alone, so fdt:Source
// becomes fdt:Target while fdt:Child keeps its name and namespace.
TEST_F(XMLUtilitiesTest, CloneNodeCopiesNamespaceAttributesAndChildren) {
  IXMLDOMDocument2Ptr document = Load(
      L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:Source id='7' name='s'>"
      L"<fdt:Child n='1'>text</fdt:Child><!--note--><Plain/></fdt:Source></FDT>");
  IXMLDOMNodePtr source = document->selectSingleNode(L"//fdt:Source");

  IXMLDOMNodePtr same = CXMLUtilities::CloneNode(source, L"");
  EXPECT_EQ(same->GetnodeName(), _bstr_t(L"fdt:Source"));
  EXPECT_EQ(same->GetnamespaceURI(), _bstr_t(L"x-schema:FDTDataTypesSchema.xml"));
  EXPECT_FALSE(same->GetparentNode()) << "the copy is not placed anywhere";

  IXMLDOMNodePtr renamed = CXMLUtilities::CloneNode(source, L"fdt:Target");
  EXPECT_EQ(renamed->GetnodeName(), _bstr_t(L"fdt:Target"));
  EXPECT_EQ(renamed->GetnamespaceURI(), _bstr_t(L"x-schema:FDTDataTypesSchema.xml"));
  EXPECT_EQ(CXMLUtilities::GetAttributeValue(renamed, L"", L"id", true), _bstr_t(L"7"));
  EXPECT_EQ(CXMLUtilities::GetAttributeValue(renamed, L"", L"name", true), _bstr_t(L"s"));
  EXPECT_EQ(ChildNames(renamed), (std::vector<std::wstring>{L"fdt:Child", L"#comment", L"Plain"}));
  IXMLDOMNodePtr child = renamed->GetfirstChild();
  EXPECT_EQ(child->GetnamespaceURI(), _bstr_t(L"x-schema:FDTDataTypesSchema.xml"));
  EXPECT_EQ(child->Gettext(), _bstr_t(L"text"));
  EXPECT_EQ(CXMLUtilities::GetAttributeValue(child, L"", L"n", true), _bstr_t(L"1"));
  // The copy belongs to the same document as its source. The document is converted to
  // IXMLDOMDocument first so that two pointers to the same interface are compared.
  EXPECT_EQ(child->GetownerDocument().GetInterfacePtr(), IXMLDOMDocumentPtr(document).GetInterfacePtr());
  // Changing the copy leaves the original alone.
  CXMLUtilities::SetAttributeValue(renamed, L"", L"id", L"8");
  EXPECT_EQ(CXMLUtilities::GetAttributeValue(source, L"", L"id", true), _bstr_t(L"7"));
}

// The third argument asks for a copy to be inserted instead of the node, the fourth for the first
// place instead of the last. Asking for the first place also works on a parent without children,
// where there is no node to insert before.
TEST_F(XMLUtilitiesTest, AppendXMLNodeFirstLastAndCloned) {
  IXMLDOMDocument2Ptr document = Load(L"<root><Empty/><Full><A/><B/></Full></root>");
  IXMLDOMNodePtr empty = document->selectSingleNode(L"//Empty");
  IXMLDOMNodePtr full = document->selectSingleNode(L"//Full");
  AppendXMLNode(empty, IXMLDOMNodePtr(document->createElement(L"OnlyChild")), false, true);
  AppendXMLNode(full, IXMLDOMNodePtr(document->createElement(L"First")), false, true);
  AppendXMLNode(full, IXMLDOMNodePtr(document->createElement(L"Last")), false, false);
  EXPECT_EQ(ChildNames(empty), (std::vector<std::wstring>{L"OnlyChild"}));
  EXPECT_EQ(ChildNames(full), (std::vector<std::wstring>{L"First", L"A", L"B", L"Last"}));

  IXMLDOMNodePtr a = document->selectSingleNode(L"//Full/A");
  AppendXMLNode(empty, a, true, false);
  EXPECT_EQ(ChildNames(full), (std::vector<std::wstring>{L"First", L"A", L"B", L"Last"})) << "a copy was moved";
  EXPECT_EQ(ChildNames(empty), (std::vector<std::wstring>{L"OnlyChild", L"A"}));
  // Without the copy flag the DOM takes the node away from its old parent, so A disappears from
  // Full. The earlier call with the flag set left Full unchanged.
  AppendXMLNode(empty, a, false, false);
  EXPECT_EQ(ChildNames(full), (std::vector<std::wstring>{L"First", L"B", L"Last"})) << "the node itself moved";

  SelectAndAppendXMLNode(document, L"//Full", IXMLDOMNodePtr(document->createElement(L"Selected")), false, true);
  EXPECT_EQ(ChildNames(full), (std::vector<std::wstring>{L"Selected", L"First", L"B", L"Last"}));
}

// An XPath that selects nothing ends the same way as a null parent, with E_POINTER. Callers of
// these functions have to catch _com_error, since a handler for the CXMLUtilities codes is not
// what this contract promises.
TEST_F(XMLUtilitiesTest, AppendFailuresAreComErrors) {
  IXMLDOMDocument2Ptr document = Load(L"<root/>");
  IXMLDOMNodePtr node = document->createElement(L"N");
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  std::vector<Case> cases = {
      {"AppendXMLNode null parent", [&] { AppendXMLNode(nullptr, node, false, false); }},
      {"SelectAndAppendXMLNode null context", [&] { SelectAndAppendXMLNode(nullptr, L"/root", node, false, false); }},
      {"SelectAndAppendXMLNode nothing selected", [&] { SelectAndAppendXMLNode(document, L"//Missing", node, false, false); }},
      {"InsertXMLNodeSkipping null parent", [&] { InsertXMLNodeSkipping(nullptr, node, {}); }},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const _com_error& error) {
      EXPECT_EQ(error.Error(), E_POINTER) << c.what;
    }
  }
}

// The new node goes before the first child that is neither a comment nor an element named in the
// skip list, or at the end if there is none. Comments are passed over even with an empty list.
// With A, comment, A, B and the list {A}, the walk passes three nodes, stops at B and gives A,
// comment, A, New, B. A list entry matches with or without the prefix.
TEST_F(XMLUtilitiesTest, InsertXMLNodeSkippingKeepsLeadingElements) {
  struct Case {
    const wchar_t* children;
    std::vector<_bstr_t> skip;
    std::vector<std::wstring> expected;
  };
  std::vector<Case> cases = {
      {L"<!--c--><A/><B/>", {L"A"}, {L"#comment", L"A", L"New", L"B"}},
      {L"<!--c--><A/><B/>", {}, {L"#comment", L"New", L"A", L"B"}},
      {L"<!--c--><A/><B/>", {L"A", L"B"}, {L"#comment", L"A", L"B", L"New"}},
      {L"", {L"A"}, {L"New"}},
      {L"<fdt:ChannelReferences/><Other/>", {L"ChannelReferences"}, {L"fdt:ChannelReferences", L"New", L"Other"}},
      {L"<fdt:ChannelReferences/><Other/>", {L"fdt:ChannelReferences"}, {L"fdt:ChannelReferences", L"New", L"Other"}},
      {L"<A/><!--c--><A/><B/>", {L"A"}, {L"A", L"#comment", L"A", L"New", L"B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.children);
    // The wrapper declares the fdt prefix, without which the rows with fdt:ChannelReferences would
    // not parse.
    IXMLDOMDocument2Ptr document =
        Load((std::wstring(L"<P xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>") + c.children + L"</P>").c_str());
    IXMLDOMNodePtr parent = document->selectSingleNode(L"/P");
    InsertXMLNodeInOrder(parent, IXMLDOMNodePtr(document->createElement(L"New")), c.skip);
    EXPECT_EQ(ChildNames(parent), c.expected);
  }
}

}  // namespace
