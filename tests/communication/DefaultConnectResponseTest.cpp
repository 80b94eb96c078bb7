// The FDTConnectResponse document that stands in for an FDT 1.2 parent's answer.
#include <gtest/gtest.h>

#include <string>

#include "communication/DefaultConnectResponse.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "tests/communication/HartDocumentRig.h"

namespace {

using hartdocs::Text;

// The tests add no state of their own, so the fixture base is used as it is.
class DefaultConnectResponseTest : public hartdocs::ComTest {};

TEST_F(DefaultConnectResponseTest, TextIsExactWithItsTabsAndBlanks) {
  // The runs of tabs and blanks are named apart from the markup so that they can be read and
  // counted. Typed inside the literal, four tabs and five would look alike.
  const std::wstring twoTabsTwoBlanks = L"\t\t  ";
  const std::wstring fourTabs(4, L'\t');
  const std::wstring fiveTabs(5, L'\t');
  const std::wstring expected =
      L"<?xml version='1.0'?>" + twoTabsTwoBlanks +
      L"<FDT xmlns='x-schema:FDTConnectResponseSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' "
      L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:appId='x-schema:FDTApplicationIdSchema.xml'>" +
      fourTabs + L"<ParentVersion>" + fiveTabs + L"<dtmInfo:FDTVersion major='0' minor='0' release='0' build='0' />" +
      fourTabs + L"</ParentVersion>" + twoTabsTwoBlanks + L"</FDT>";
  // The constant is wrapped in a std::wstring so that characters are compared and not pointers.
  // One blank more or less fails the test.
  EXPECT_EQ(expected, std::wstring(kDefaultFdtConnectResponse));
}

TEST_F(DefaultConnectResponseTest, NamesParentVersionZeroAndIsValidUnderThe121Schemas) {
  CNamespaceManager namespaces;
  // The prefix in the XPath query below is resolved through this manager, so it has to be
  // registered although the document declares it too.
  namespaces.AddNamespace(L"dtmInfo", L"x-schema:DTMInformationSchema.xml");
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(kDefaultFdtConnectResponse, false, namespaces);
  for (const wchar_t* part : {L"major", L"minor", L"release", L"build"}) {
    SCOPED_TRACE(hartdocs::Narrow(part));
    EXPECT_EQ(L"0", Text(CXMLUtilities::GetAttributeValue(document, L"//dtmInfo:FDTVersion", part, true)));
  }

  // The four schemas are those that the root element names in its x-schema declarations. The
  // validating parser looks each of them up in this collection.
  IXMLDOMSchemaCollectionPtr schemas = hartdocs::FrameSchemas(
      frame::HartFdtVersion::Fdt121, {L"FDTConnectResponseSchema.xml", L"DTMInformationSchema.xml",
                                      L"FDTDataTypesSchema.xml", L"FDTApplicationIdSchema.xml"});
  IXMLDOMDocument2Ptr validated;
  ASSERT_EQ(S_OK, validated.CreateInstance(CLSID_DOMDocument30));
  validated->Putasync(VARIANT_FALSE);
  // The collection has to be attached before loadXML, because MSXML validates while it parses. A
  // document that breaks a schema then makes loadXML return VARIANT_FALSE, with the reason in
  // parseError.
  validated->PutRefschemas(_variant_t(static_cast<IDispatch*>(schemas.GetInterfacePtr())));
  EXPECT_EQ(VARIANT_TRUE, validated->loadXML(kDefaultFdtConnectResponse))
      << hartdocs::Narrow(Text(validated->GetparseError()->Getreason()));
}

}  // namespace
