/*
 * Covers CXMLDocumentWriter, which builds a document around a current element, and
 * CXMLNodeIterator, which walks the nodes a query selects. A created element goes below the
 * current one and becomes current itself, and MoveToParent steps back up, so the order of calls
 * shapes the tree. The iterator stands before the first node after Open or Select, so MoveNext has
 * to come before GetCurrentNode.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/XMLDocumentWriter.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLNodeIterator.h"
#include "tests/foundation/XmlTestSupport.h"

namespace {

class XMLDocumentWriterTest : public ComThreadTest {};

TEST_F(XMLDocumentWriterTest, BuildsTopDown) {
  CXMLDocumentWriter writer;
  writer.CreateRoot(L"FDT");
  writer.CreateElement(L"fdt:Item", L"x-schema:FDTDataTypesSchema.xml");
  writer.SetAttribute(L"id", _variant_t(7));
  // With a current element CreateRoot adds a child, so Leaf lands below Item. The two moves then
  // go from Leaf to Item and from Item to FDT, which makes Second a sibling of Item.
  writer.CreateRoot(L"Leaf");
  writer.MoveToParent();
  writer.MoveToParent();
  writer.CreateRoot(L"Second");
  writer.SetAttribute(L"name", _variant_t(L"b"));

  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(writer.GetXML(), false, GetFdtCommonNamespaceManager());
  IXMLDOMNodePtr item = document->selectSingleNode(L"/FDT/fdt:Item");
  ASSERT_TRUE(item) << writer.GetXML().wstr();
  EXPECT_EQ(item->GetnamespaceURI(), _bstr_t(L"x-schema:FDTDataTypesSchema.xml"));
  EXPECT_EQ(document->selectSingleNode(L"/FDT/fdt:Item/@id")->Gettext(), _bstr_t(L"7"));
  EXPECT_TRUE(document->selectSingleNode(L"/FDT/fdt:Item/Leaf"));
  EXPECT_EQ(document->selectSingleNode(L"/FDT/Second/@name")->Gettext(), _bstr_t(L"b"));
  EXPECT_EQ(document->selectNodes(L"/FDT/*")->Getlength(), 2);
}

TEST_F(XMLDocumentWriterTest, ContinuesBelowAnElementOfAnExistingDocument) {
  IXMLDOMDocument2Ptr document =
      GetXMLLoader()->LoadFromString(L"<FDT><Functions><Old/></Functions></FDT>", false, GetNullNamespaceManager());
  IXMLDOMNodePtr functions = document->selectSingleNode(L"//Functions");
  {
    // Started on an existing element, the writer edits the caller's document in place, so the
    // queries below run on that same document.
    CXMLDocumentWriter writer(document, functions);
    writer.CreateElement(L"Function", L"");
    writer.SetAttribute(L"functionId", _variant_t(L"10"));
    writer.MoveToParent();
    // Comparing interface pointers shows that the writer is back at the very node it started from,
    // not at an equal one.
    EXPECT_EQ(writer.GetCurrentElement().GetInterfacePtr(), functions.GetInterfacePtr());
    writer.CreateElement(L"Function", L"");
    writer.SetAttribute(L"functionId", _variant_t(L"11"));
  }
  IXMLDOMNodeListPtr added = document->selectNodes(L"/FDT/Functions/Function/@functionId");
  ASSERT_EQ(added->Getlength(), 2);
  EXPECT_EQ(added->Getitem(0)->Gettext(), _bstr_t(L"10"));
  EXPECT_EQ(added->Getitem(1)->Gettext(), _bstr_t(L"11"));
  EXPECT_EQ(document->selectSingleNode(L"/FDT/Functions")->GetfirstChild()->GetnodeName(), _bstr_t(L"Old"));
}

TEST_F(XMLDocumentWriterTest, MovingAboveTheRootLeavesNoCurrentElement) {
  CXMLDocumentWriter writer;
  writer.MoveToParent();
  EXPECT_FALSE(writer.GetCurrentElement());
  writer.CreateRoot(L"Root");
  writer.MoveToParent();
  EXPECT_FALSE(writer.GetCurrentElement());
  EXPECT_THROW(writer.SetAttribute(L"a", _variant_t(L"1")), _com_error);
  // Without a current element the new one would go to document level, where Root already stands,
  // and the DOM refuses it. The count below shows that the refused element left nothing behind.
  EXPECT_THROW(writer.CreateRoot(L"SecondRoot"), _com_error) << "a document has one root";
  EXPECT_EQ(writer.GetDocument()->selectNodes(L"/*")->Getlength(), 1);
}

class XMLNodeIteratorTest : public ComThreadTest {};

TEST_F(XMLNodeIteratorTest, WalksTheSelectedNodesAndSelectsAgain) {
  CXMLNodeIterator iterator;
  iterator.Open(L"<Children><DtmSystemTag systemTag='a'/><Other/><DtmSystemTag systemTag='b'/>"
                L"<DtmSystemTag/></Children>",
                L"//DtmSystemTag/@systemTag", false, GetNullNamespaceManager());
  std::vector<std::wstring> tags;
  while (iterator.MoveNext()) tags.push_back(_bstr_t(iterator.GetCurrentNode()->GetnodeValue()).wstr());
  // The query selects attributes, so the last DtmSystemTag, which has no systemTag, contributes
  // nothing.
  EXPECT_EQ(tags, (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_FALSE(iterator.GetCurrentNode());
  EXPECT_FALSE(iterator.MoveNext());

  // Runs the stored query again on the open document and puts the iterator back before the first
  // node.
  iterator.Select();
  ASSERT_TRUE(iterator.MoveNext());
  EXPECT_EQ(iterator.GetCurrentNode()->Gettext(), _bstr_t(L"a"));
}

TEST_F(XMLNodeIteratorTest, EmptySelectionsAndFailures) {
  CXMLNodeIterator iterator;
  EXPECT_FALSE(iterator.MoveNext()) << "nothing opened";
  // Selecting with no document raises _com_error, whereas a text that cannot be parsed raises
  // CBaseException from Open.
  EXPECT_THROW(iterator.Select(), _com_error);
  iterator.Open(L"<Children/>", L"//DtmSystemTag", false, GetNullNamespaceManager());
  EXPECT_FALSE(iterator.MoveNext());
  CBaseException error = CaughtBaseException(
      [&] { iterator.Open(L"not xml", L"//DtmSystemTag", false, GetNullNamespaceManager()); });
  EXPECT_EQ(error.GetErrorCode(), 0x20E);
}

}  // namespace
