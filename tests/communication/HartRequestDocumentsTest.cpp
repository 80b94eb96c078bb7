// The HART request documents as the stand-in frame's HART channel reads them: fields, the
// namespaces of fdt:systemTag and fdt:CommunicationData after reparsing, the templates' TAB layout,
// and validity under the frame's HART communication schemas.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "communication/HartXMLBuilder.h"
#include "tests/communication/HartDocumentRig.h"

namespace {

using frame::HartDocuments;
using frame::HartFdtVersion;
using frame::HartRequest;
using frame::HartRequestKind;
using hartdocs::Narrow;
using hartdocs::Text;
using hartdocs::Version;

// Builds each HART request with CHartXMLBuilder and hands the text to the frame's
// HartDocuments::ParseRequest, so builder and reader are checked against each other and not
// against a copied string. The fixture holds the schema caches that the validating reads use, one
// for each FDT folder. Where the parsed request hides a detail, such as a namespace or the order
// of children, the tests parse the same text again with the plain DOM. The layout test works on
// the raw text as well, and the last test shows that the validating read can refuse a document.
const wchar_t kReference[] = L"3F2504E0-4F89-11D3-9A0C-0305E82C3301";

// Whether the text, from the root's start tag to its end tag, has exactly two TABs after every tag
// and nothing else between the tags.
bool TwoTabsAfterEveryTag(const std::wstring& text) {
  // The blank in the search text makes it match the root's start tag and pass over the prolog.
  // Without a root, find gives npos, the loop does not run and the answer is false.
  size_t at = text.find(L"<FDT ");
  while (at < text.size() && text[at] == L'<') {
    // A tag is taken to end at the next '>', which holds as long as no attribute value contains
    // one.
    const size_t end = text.find(L'>', at);
    if (end == std::wstring::npos) return false;
    // The root's end tag is tested before the TABs, because nothing has to follow it.
    if (text.compare(at, end + 1 - at, L"</FDT>") == 0) return true;
    // At the very end of the text compare sees an empty piece, which differs from two TABs, so a
    // text that breaks off gives false and does not throw.
    if (text.compare(end + 1, 2, L"\t\t") != 0) return false;
    // Steps over '>' and both TABs. In "<FDT a>\t\t<X/>" the first tag starts at 0 and ends at 6,
    // so the next one must start at 9. A third TAB would stand there instead of '<' and end the
    // loop.
    at = end + 3;
  }
  // Reached when there is no root, or when something other than a tag follows the two TABs.
  return false;
}

// Loads both schema caches anew for each test, since gtest makes a new fixture object for each
// one.
class HartRequestDocumentsTest : public hartdocs::ComTest {
 protected:
  void SetUp() override {
    // The base goes first: the schema caches are COM objects and need the apartment it opens.
    hartdocs::ComTest::SetUp();
    m_Schemas121 = hartdocs::FrameSchemas(HartFdtVersion::Fdt121, HartDocuments::RequestSchemaFiles());
    m_Schemas12 = hartdocs::FrameSchemas(HartFdtVersion::Fdt12, HartDocuments::RequestSchemaFiles());
  }
  void TearDown() override {
    // The caches must be let go before the base closes the apartment. Left to the members'
    // destructors, they would be released after CoUninitialize.
    m_Schemas121 = nullptr;
    m_Schemas12 = nullptr;
    hartdocs::ComTest::TearDown();
  }

  // The request as the channel reads it, validating against the 1.2.1 folder's HART schema and,
  // with fdt12Too, also against the 1.2 folder's.
  HartRequest ReadAsChannel(HartRequestKind kind, const std::wstring& document, bool fdt12Too) {
    HartRequest request;
    std::wstring error;
    // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns void.
    // After a failure the request is returned as far as it was filled.
    EXPECT_TRUE(HartDocuments::ParseRequest(kind, document, m_Schemas121, request, error))
        << "1.2.1: " << Narrow(error) << "\n" << Narrow(document);
    if (fdt12Too) {
      // The second read fills a request of its own, so the values handed to the test come from the
      // 1.2.1 read alone.
      HartRequest again;
      EXPECT_TRUE(HartDocuments::ParseRequest(kind, document, m_Schemas12, again, error))
          << "1.2: " << Narrow(error) << "\n" << Narrow(document);
    }
    return request;
  }

  IXMLDOMSchemaCollectionPtr m_Schemas121;
  IXMLDOMSchemaCollectionPtr m_Schemas12;
};

TEST_F(HartRequestDocumentsTest, ConnectRequestCarriesTagAndShortAddressAndTheSystemTagOnlyFrom121On) {
  struct Case {
    const char* name;
    SchemaVersion version;
    std::wstring tag;
    BYTE shortAddress;
    std::wstring systemTag;
    std::wstring shortAddressText;
    // No value means that the attribute must be absent, which is not the same as present and
    // empty.
    std::optional<std::wstring> writtenSystemTag;
  };
  const Case cases[] = {
      {"version 0.0.0.0, no system tag", Version(0, 0, 0, 0), L"TAG1", 5, L"", L"5", std::nullopt},
      {"version 1.2.1.0 with a system tag", Version(1, 2, 1, 0), L"TAG1", 5, L"SYS", L"5", L"SYS"},
      {"version 1.3.0.0 with a system tag", Version(1, 3, 0, 0), L"TAG1", 5, L"SYS", L"5", L"SYS"},
      {"version 1.2.0.9 with a system tag", Version(1, 2, 0, 9), L"TAG1", 5, L"SYS", L"5", std::nullopt},
      {"version 0.0.0.0 with a system tag", Version(0, 0, 0, 0), L"TAG1", 5, L"SYS", L"5", std::nullopt},
      {"version 1.2.1.0, empty system tag", Version(1, 2, 1, 0), L"TAG1", 5, L"", L"5", std::nullopt},
      {"short address 0", Version(0, 0, 0, 0), L"TAG1", 0, L"", L"0", std::nullopt},
      {"short address 255", Version(0, 0, 0, 0), L"TAG1", 255, L"", L"255", std::nullopt},
      {"empty tag", Version(1, 2, 1, 0), L"", 7, L"SYS", L"7", L"SYS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHartXMLBuilder builder;
    builder.SetSchemaVersion(c.version);
    const std::wstring document = Text(builder.BuildConnectRequest(c.tag.c_str(), c.shortAddress, c.systemTag.c_str()));

    // Only a document without the system tag is also read against the 1.2 folder's schemas, as the
    // attribute belongs to 1.2.1 and later.
    const HartRequest request = ReadAsChannel(HartRequestKind::Connect, document, !c.writtenSystemTag);
    EXPECT_EQ(c.tag, request.tag);
    EXPECT_TRUE(request.hasShortAddress);
    EXPECT_EQ(c.shortAddress, request.shortAddress);
    // The channel finds the system tag only in the data-types namespace.
    EXPECT_EQ(c.writtenSystemTag.value_or(L""), request.systemTag);

    IXMLDOMDocument2Ptr reparsed = hartdocs::Parse(document);
    IXMLDOMNodePtr connect = reparsed->selectSingleNode(L"/FDT/ConnectRequest");
    ASSERT_TRUE(connect);
    // getNamedItem looks for the name as it is written, so this also fixes the prefix fdt.
    IXMLDOMNodePtr tag = connect->Getattributes()->getNamedItem(L"fdt:tag");
    ASSERT_TRUE(tag);
    EXPECT_EQ(c.tag, Text(tag->Gettext()));
    IXMLDOMNodePtr systemTag = connect->Getattributes()->getNamedItem(L"fdt:systemTag");
    // Checks absence as well as presence; the namespace can be read only when the attribute is
    // there.
    EXPECT_EQ(c.writtenSystemTag.has_value(), static_cast<bool>(systemTag));
    if (systemTag) {
      EXPECT_EQ(frame::kFdtDataTypesNamespace, Text(systemTag->GetnamespaceURI()));
    }
    // The address must be written as a decimal number. 255 would show a byte taken as signed,
    // which would give -1.
    EXPECT_EQ(c.shortAddressText, Text(reparsed->selectSingleNode(L"//ShortAddress/@shortAddress")->Gettext()));
  }
}

// An empty byte array leaves out the whole fdt:CommunicationData element and not just its
// attribute. No schema version is set here, and the documents must be valid under both folders'
// schemas.
TEST_F(HartRequestDocumentsTest, DataExchangeRequestCarriesTheByteArrayAsItsFirstChildOnlyWhenThereIsOne) {
  struct Case {
    const char* name;
    BYTE commandNumber;
    std::wstring byteArray;
    std::vector<BYTE> bytes;
  };
  const Case cases[] = {
      {"command 0 without data", 0, L"", {}},
      {"command 0 with 0102", 0, L"0102", {0x01, 0x02}},
      {"command 255, the text kept as passed", 255, L"ab0C", {0xAB, 0x0C}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHartXMLBuilder builder;
    const std::wstring document = Text(builder.BuildDataExchangeRequest(c.commandNumber, kReference, c.byteArray.c_str()));

    const HartRequest request = ReadAsChannel(HartRequestKind::Transaction, document, true);
    EXPECT_EQ(c.commandNumber, request.commandNumber);
    EXPECT_EQ(kReference, request.communicationReference);
    // The reader turns each pair of hexadecimal digits into one byte in either case, so "ab0C"
    // gives 0xAB and 0x0C.
    EXPECT_EQ(c.bytes, request.requestBytes);

    IXMLDOMDocument2Ptr reparsed = hartdocs::Parse(document);
    IXMLDOMNodePtr exchange = reparsed->selectSingleNode(L"/FDT/DataExchangeRequest");
    ASSERT_TRUE(exchange);
    EXPECT_EQ(std::to_wstring(c.commandNumber), Text(exchange->selectSingleNode(L"@commandNumber")->Gettext()));
    // The star selects elements only, so white space between the tags does not count.
    IXMLDOMNodeListPtr elements = exchange->selectNodes(L"*");
    if (c.byteArray.empty()) {
      EXPECT_EQ(0, elements->Getlength());
      continue;
    }
    ASSERT_EQ(1, elements->Getlength());
    // The first child may be a node of another kind than an element, so other text ahead of the
    // data would be noticed here, though not by the count above.
    IXMLDOMNodePtr data = exchange->GetfirstChild();
    EXPECT_EQ(L"fdt:CommunicationData", Text(data->GetnodeName()));
    EXPECT_EQ(frame::kFdtDataTypesNamespace, Text(data->GetnamespaceURI()));
    // The attribute keeps the digits as passed: "ab0C" is not brought to one case.
    EXPECT_EQ(c.byteArray, Text(data->selectSingleNode(L"@byteArray")->Gettext()));
  }
}

TEST_F(HartRequestDocumentsTest, DisconnectAndAbortNameTheCommunicationReference) {
  CHartXMLBuilder builder;
  EXPECT_EQ(kReference,
            ReadAsChannel(HartRequestKind::Disconnect, Text(builder.BuildDisconnectRequest(kReference)), true).communicationReference);
  EXPECT_EQ(kReference,
            ReadAsChannel(HartRequestKind::Abort, Text(builder.BuildAbortRequest(kReference)), true).communicationReference);
}

// The whole documents compared as XML, and the white space of the templates on the text: two TABs
// between each pair of tags inside FDT, none in the abort.
TEST_F(HartRequestDocumentsTest, DocumentsKeepTheTemplatesLayout) {
  CHartXMLBuilder builder;
  builder.SetSchemaVersion(Version(1, 2, 1, 0));
  struct Case {
    const char* name;
    std::wstring built;
    std::wstring expected;
    // What TwoTabsAfterEveryTag must say of the raw text.
    bool tabbed;
  };
  // Two rows are not tabbed for different reasons: with data, fdt:CommunicationData follows the
  // start tag of DataExchangeRequest directly, while the abort has no TABs at all.
  const Case cases[] = {
      {"connect", Text(builder.BuildConnectRequest(L"TAG1", 5, L"SYS")),
       L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
       L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t"
       L"<ConnectRequest fdt:tag='TAG1' fdt:systemTag='SYS'>\t\t<ShortAddress shortAddress='5'/>\t\t"
       L"</ConnectRequest>\t\t</FDT>",
       true},
      {"disconnect", Text(builder.BuildDisconnectRequest(L"R1")),
       L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
       L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t"
       L"<DisconnectRequest communicationReference='R1'/>\t\t</FDT>",
       true},
      {"data exchange", Text(builder.BuildDataExchangeRequest(3, L"R1", L"")),
       L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
       L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t"
       L"<DataExchangeRequest commandNumber='3' communicationReference='R1'>\t\t</DataExchangeRequest>\t\t</FDT>",
       true},
      {"data exchange with data", Text(builder.BuildDataExchangeRequest(3, L"R1", L"0102")),
       L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
       L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t"
       L"<DataExchangeRequest commandNumber='3' communicationReference='R1'><fdt:CommunicationData byteArray='0102'/>"
       L"\t\t</DataExchangeRequest>\t\t</FDT>",
       false},
      {"abort", Text(builder.BuildAbortRequest(L"R1")),
       L"<?xml version='1.0' ?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
       L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><Abort communicationReference='R1'/></FDT>",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sides pass through the same parser and serializer, so the apostrophes and the blank in
    // the abort's prolog make no difference.
    EXPECT_EQ(hartdocs::AsXml(c.expected), hartdocs::AsXml(c.built)) << Narrow(c.built);
    EXPECT_EQ(c.tabbed, TwoTabsAfterEveryTag(c.built)) << Narrow(c.built);
  }
  // Index 4 is the abort row and must follow it if rows are added before it. The false above would
  // also fit a text with some TABs, so their absence is checked separately.
  EXPECT_EQ(std::wstring::npos, cases[4].built.find(L'\t'));
}

// The validating read above refuses what the schema refuses, so its acceptance means something.
TEST_F(HartRequestDocumentsTest, TheChannelsValidatingReadRefusesADocumentTheSchemaRefuses) {
  // The document is well formed and has each field that the reader wants; what the schemas refuse
  // is the text inside ShortAddress.
  const std::wstring invalid =
      L"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
      L"<ConnectRequest fdt:tag='T'><ShortAddress shortAddress='5'>text</ShortAddress></ConnectRequest></FDT>";
  HartRequest request;
  std::wstring error;
  // Without a schema cache the same text is accepted, so the two refusals below come from
  // validation and not from a missing field.
  EXPECT_TRUE(HartDocuments::ParseRequest(HartRequestKind::Connect, invalid, nullptr, request, error)) << Narrow(error);
  EXPECT_FALSE(HartDocuments::ParseRequest(HartRequestKind::Connect, invalid, m_Schemas121, request, error));
  EXPECT_FALSE(HartDocuments::ParseRequest(HartRequestKind::Connect, invalid, m_Schemas12, request, error));
}

}  // namespace
