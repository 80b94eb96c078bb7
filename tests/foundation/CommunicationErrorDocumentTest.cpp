/*
 * Writes communication errors as FDT XML, reads them back through the XML loader, and checks which
 * documents count as such an error. The element is recognized by its name together with its
 * namespace, whatever prefix is used. The queries use the fdt prefix, so documents are loaded with
 * the FDT namespace manager.
 */
#include <gtest/gtest.h>

#include "foundation/CommunicationErrorDocument.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "tests/foundation/XmlTestSupport.h"

namespace {

class CommunicationErrorDocumentTest : public ComThreadTest {
 protected:
  IXMLDOMDocument2Ptr Load(const _bstr_t& xml) {
    return GetXMLLoader()->LoadFromString(xml, false, GetFdtCommonNamespaceManager());
  }
};

TEST_F(CommunicationErrorDocumentTest, WrittenAndReadBack) {
  struct Case {
    LONG value;
    const wchar_t* text;
    const wchar_t* tag;
    const wchar_t* errorCode;
    const wchar_t* descriptor;
    const wchar_t* rootNamespace;
  };
  for (const Case& c : {Case{1, L"abort", L"PV-101", L"", L"", L""},
                        Case{7, L"timeout", L"", L"0x1F", L"no answer", L"x-schema:FDTHARTCommunicationSchema.xml"},
                        Case{5, L"busy", L"T", L"", L"retry later", L""}}) {
    SCOPED_TRACE(testing::Message() << c.text);
    _bstr_t xml = BuildCommunicationErrorXML(c.value, c.tag, c.errorCode, c.descriptor, c.rootNamespace);
    EXPECT_TRUE(IsCommunicationError(xml)) << xml.wstr();

    IXMLDOMDocument2Ptr document = Load(xml);
    IXMLDOMElementPtr root = document->GetdocumentElement();
    EXPECT_EQ(root->GetbaseName(), _bstr_t(L"FDT"));
    EXPECT_EQ(root->GetnamespaceURI(), _bstr_t(c.rootNamespace));
    IXMLDOMNodePtr error = document->selectSingleNode(L"/*/fdt:CommunicationError");
    ASSERT_TRUE(error);
    EXPECT_EQ(CXMLUtilities::GetAttributeValue(error, L"", L"communicationError", true), _bstr_t(c.text));
    EXPECT_EQ(CXMLUtilities::GetAttributeValue(error, L"", L"tag", true), _bstr_t(c.tag));
    EXPECT_EQ(CXMLUtilities::GetAttributeValue(error, L"", L"errorCode", false), _bstr_t(c.errorCode));
    EXPECT_EQ(CXMLUtilities::GetAttributeValue(error, L"", L"descriptor", false), _bstr_t(c.descriptor));
    // The value and the tag are written even when the tag is empty, while errorCode and descriptor
    // appear only with text: abort gives 2 attributes, busy 3 and timeout 4.
    LONG expectedCount = 2 + (*c.errorCode ? 1 : 0) + (*c.descriptor ? 1 : 0);
    LONG count = 0;
    IXMLDOMNamedNodeMapPtr attributes = error->Getattributes();
    // Namespace declarations can show up among the attributes too, so names starting with xmlns
    // are left out of the count.
    for (LONG i = 0; i < attributes->Getlength(); ++i)
      if (attributes->Getitem(i)->GetnodeName().wstr().rfind(L"xmlns", 0) != 0) ++count;
    EXPECT_EQ(count, expectedCount) << xml.wstr();
  }
}

TEST_F(CommunicationErrorDocumentTest, RecognizesOnlyTheFdtElement) {
  struct Case {
    const wchar_t* xml;
    bool expected;
  };
  // The first two rows use another prefix and a default namespace and still match, the second even
  // without a communicationError attribute. The next two have the right local name but no
  // namespace or a foreign one.
  for (const Case& c :
       {Case{L"<FDT xmlns:x='x-schema:FDTDataTypesSchema.xml'><x:CommunicationError communicationError='abort' tag=''/></FDT>", true},
        Case{L"<FDT><CommunicationError xmlns='x-schema:FDTDataTypesSchema.xml'/></FDT>", true},
        Case{L"<FDT><CommunicationError/></FDT>", false},
        Case{L"<FDT xmlns:fdt='urn:other'><fdt:CommunicationError/></FDT>", false},
        Case{L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:CommunicationData byteArray='00'/></FDT>", false}}) {
    EXPECT_EQ(IsCommunicationError(c.xml), c.expected) << c.xml;
  }
  // Text that does not parse raises an error instead of counting as no match.
  CBaseException error = CaughtBaseException([] { IsCommunicationError(L"<FDT>"); });
  EXPECT_EQ(error.GetErrorCode(), 0x20E);
}

}  // namespace
