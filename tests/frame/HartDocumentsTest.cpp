// The FDT HART documents of the stand-in frame's HART channel: its answers are valid under the
// frame's schema folders (and carry the typed values the DTM reads), and it reads the request
// documents as DTMs write them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/HartChannel.h"
#include "frame/HartDocuments.h"
#include "HartTestSupport.h"
#include "platform/com/ComApi.h"

namespace {

using frame::HartDocuments;
using frame::HartReply;
using frame::HartRequest;
using frame::HartRequestKind;
using frame::HartStatusKind;

// Exercises HartDocuments in both directions. Answer texts go through Validate, which loads them
// under the schema collection that FolderSchemas builds, so a case is decided by the parse error
// alone. Request texts go through ParseRequest and are compared field by field with the expected
// HartRequest, and the hex helpers are tested last without a document. The fixture brackets each
// test with CoInitialize and CoUninitialize, so COM pointers must stay local to a test body.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

class HartDocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  // Runs after the test body has returned, when its local smart pointers have already released
  // their objects. A COM pointer kept as a fixture member would outlive this call.
  void TearDown() override { CoUninitialize(); }

  // Starts from the schemas ParseRequest needs and adds those used only by answers, so one
  // collection serves both directions of the tests.
  static IXMLDOMSchemaCollectionPtr FolderSchemas(frame::HartFdtVersion version) {
    std::vector<std::wstring> files = HartDocuments::RequestSchemaFiles();
    files.push_back(L"DTMProtocolsSchema.xml");
    files.push_back(L"DTMInformationSchema.xml");
    // Only the 1.2.1 folder is asked for this schema, which is why the parent information case is
    // marked fdt121Only and skipped for 1.2.
    if (version == frame::HartFdtVersion::Fdt121) files.push_back(L"FDTConnectResponseSchema.xml");
    IXMLDOMSchemaCollectionPtr cache;
    std::wstring error;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot stand
    // in a function that returns one. The pointer may therefore come back null, and the caller has
    // to check it.
    EXPECT_EQ(HartDocuments::LoadSchemas(frame::HartChannel::DefaultSchemaFolder(version), files, cache, &error), S_OK)
        << Narrow(error);
    return cache;
  }

  // Loads with validation; the parse error's reason, empty when valid.
  static std::wstring Validate(IXMLDOMSchemaCollection* schemas, const std::wstring& text, IXMLDOMDocument2Ptr* loaded = nullptr) {
    IXMLDOMDocument2Ptr doc;
    EXPECT_EQ(doc.CreateInstance(CLSID_DOMDocument30), S_OK);
    doc->Putasync(VARIANT_FALSE);
    // The schemas must be attached before loadXML, since validation happens during the parse. The
    // cast makes the variant carry an IDispatch pointer.
    doc->PutRefschemas(_variant_t(static_cast<IDispatch*>(schemas)));
    // Handed out before the parse, so the caller holds the document even when loading fails and
    // must look at the returned reason first.
    if (loaded) *loaded = doc;
    if (doc->loadXML(text.c_str()) == VARIANT_TRUE) return L"";
    const std::wstring reason = doc->GetparseError()->Getreason().wstr();
    // An empty string means valid to the callers, so a failure without a reason text needs a
    // substitute or it would count as a success.
    return reason.empty() ? L"invalid" : reason;
  }
};

TEST_F(HartDocumentsTest, AnswersAreValidUnderTheFrameSchemaFolders) {
  const std::wstring reference = L"3F2504E0-4F89-11D3-9A0C-0305E82C3301";
  struct Case {
    const char* name;
    std::wstring document;
    bool valid;
    // Defaults to false, so cases that hold for both folders list three values only.
    bool fdt121Only = false;
  };
  const Case cases[] = {
      {"connect response", HartDocuments::ConnectResponse(L"PT-101", reference), true},
      {"disconnect response", HartDocuments::DisconnectResponse(reference), true},
      {"data exchange with data", HartDocuments::DataExchangeResponse(3, reference, HartReply{std::nullopt, {1, 2, 3}, 0x40,
                                                                                               HartStatusKind::CommandResponse, 5}),
       true},
      {"data exchange, communication status",
       HartDocuments::DataExchangeResponse(255, reference, HartReply{std::nullopt, {}, 0, HartStatusKind::CommunicationStatus, 0x90}),
       true},
      {"communication error", HartDocuments::CommunicationError({FdtCommunicationError_sequenceTimeExpired, L"1", L"d"}, L"T"),
       true},
      {"supported protocols", HartDocuments::SupportedProtocols(), true},
      {"parent information", HartDocuments::ParentInformation({1, 2, 1, 0}), true, true},
      // Controls: the schemas do refuse what they must.
      {"command number beyond 255",
       L"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml'><DataExchangeResponse commandNumber='300'/></FDT>", false},
      {"unknown communication error",
       L"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
       L"<fdt:CommunicationError communicationError='broken'/></FDT>",
       false},
  };
  for (frame::HartFdtVersion version : {frame::HartFdtVersion::Fdt12, frame::HartFdtVersion::Fdt121}) {
    SCOPED_TRACE(version == frame::HartFdtVersion::Fdt12 ? "FDT 1.2 folder" : "FDT 1.2.1 folder");
    IXMLDOMSchemaCollectionPtr schemas = FolderSchemas(version);
    // A failed load only records an EXPECT failure and carries on; this stops the test before a
    // null collection is used for validation.
    ASSERT_TRUE(schemas);
    for (const Case& c : cases) {
      if (c.fdt121Only && version == frame::HartFdtVersion::Fdt12) continue;
      SCOPED_TRACE(c.name);
      const std::wstring reason = Validate(schemas, c.document);
      // Compares two booleans so that the controls are checked too: commandNumber 300 must give a
      // non-empty reason, making both sides false. If the schemas were not applied, the controls
      // would load and fail here.
      EXPECT_EQ(reason.empty(), c.valid) << Narrow(reason) << "\n" << Narrow(c.document);
    }
  }
}

TEST_F(HartDocumentsTest, DataExchangeResponseCarriesTypedValues) {
  IXMLDOMSchemaCollectionPtr schemas = FolderSchemas(frame::HartFdtVersion::Fdt121);
  IXMLDOMDocument2Ptr doc;
  // The command 200 and the device status 0x81 (129) lie above 127, so reading them as signed
  // bytes would give -56 and -127. The three numbers differ, so a value written to the wrong
  // attribute is noticed.
  const std::wstring text = HartDocuments::DataExchangeResponse(
      200, L"REF", HartReply{std::nullopt, {0xAB}, 0x81, HartStatusKind::CommandResponse, 32});
  // std::addressof yields the address of the smart pointer object itself, whatever its operator&
  // is overloaded to do.
  ASSERT_EQ(Validate(schemas, text, std::addressof(doc)), L"");
  // The star in the last selection takes whichever element sits below Status, so the check does
  // not depend on its name.
  for (const wchar_t* selection : {L"//@commandNumber", L"//Status/@deviceStatus", L"//Status/*/@value"}) {
    SCOPED_TRACE(Narrow(selection));
    IXMLDOMNodePtr node = doc->selectSingleNode(selection);
    ASSERT_TRUE(node);
    // The type comes from the schema the document was validated with; without one the value would
    // be a plain string and reading bVal below would be meaningless.
    EXPECT_EQ(node->GetnodeTypedValue().vt, VT_UI1);
  }
  EXPECT_EQ(doc->selectSingleNode(L"//@commandNumber")->GetnodeTypedValue().bVal, 200);
  EXPECT_EQ(doc->selectSingleNode(L"//Status/@deviceStatus")->GetnodeTypedValue().bVal, 0x81);
  EXPECT_EQ(doc->selectSingleNode(L"//Status/*/@value")->GetnodeTypedValue().bVal, 32);
  // The data come before the status.
  IXMLDOMNodePtr first = doc->selectSingleNode(L"//DataExchangeResponse")->GetfirstChild();
  EXPECT_EQ(first->GetbaseName().wstr(), L"CommunicationData");
}

TEST_F(HartDocumentsTest, ReadsRequestsAsDtmsWriteThem) {
  IXMLDOMSchemaCollectionPtr schemas = FolderSchemas(frame::HartFdtVersion::Fdt121);
  struct Case {
    const char* name;
    HartRequestKind kind;
    std::wstring document;
    std::wstring reference;
    std::wstring tag;
    std::wstring systemTag;
    // Tells an absent short address from address 0, as both leave shortAddress at 0.
    bool hasShortAddress;
    int shortAddress;
    int command;
    // Expected as ByteArrayText writes it, in upper case: the request's 00ff7F is compared as
    // 00FF7F.
    std::wstring bytes;
  };
  // The case with prefix d shows that the tag is found by its namespace and not by the usual fdt
  // prefix. The plain abort has no namespace at all and must still be read.
  const Case cases[] = {
      {"connect with system tag", HartRequestKind::Connect, harttest::ConnectDocument(L"TAG1", L"5", L"SYS"), L"", L"TAG1",
       L"SYS", true, 5, 0, L""},
      {"connect without short address", HartRequestKind::Connect,
       L"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
       L"<ConnectRequest fdt:tag='' /></FDT>",
       L"", L"", L"", false, 0, 0, L""},
      {"connect with another prefix for the data types", HartRequestKind::Connect,
       L"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:d='x-schema:FDTDataTypesSchema.xml'>"
       L"<ConnectRequest d:tag='X'><ShortAddress shortAddress='63'/></ConnectRequest></FDT>",
       L"", L"X", L"", true, 63, 0, L""},
      {"disconnect", HartRequestKind::Disconnect, harttest::DisconnectDocument(L"R-1"), L"R-1", L"", L"", false, 0, 0, L""},
      {"exchange without data", HartRequestKind::Transaction, harttest::ExchangeDocument(L"0", L"R-2"), L"R-2", L"", L"",
       false, 0, 0, L""},
      {"exchange with data", HartRequestKind::Transaction, harttest::ExchangeDocument(L"255", L"R-3", L"00ff7F"), L"R-3",
       L"", L"", false, 0, 255, L"00FF7F"},
      {"abort", HartRequestKind::Abort, harttest::AbortDocument(L"R-4"), L"R-4", L"", L"", false, 0, 0, L""},
      {"plain abort", HartRequestKind::Abort, harttest::PlainAbortDocument(L"R-5"), L"R-5", L"", L"", false, 0, 0, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each request is parsed with the schemas and again with a null collection, and both passes
    // must give the same fields.
    for (IXMLDOMSchemaCollection* validating : {static_cast<IXMLDOMSchemaCollection*>(schemas), static_cast<IXMLDOMSchemaCollection*>(nullptr)}) {
      // Fresh for each pass, so a field that the second parse fails to fill cannot keep the first
      // one's value.
      HartRequest request;
      request.kind = c.kind;
      std::wstring error;
      ASSERT_TRUE(HartDocuments::ParseRequest(c.kind, c.document, validating, request, error)) << Narrow(error);
      EXPECT_EQ(request.document, c.document);
      EXPECT_EQ(request.communicationReference, c.reference);
      EXPECT_EQ(request.tag, c.tag);
      EXPECT_EQ(request.systemTag, c.systemTag);
      EXPECT_EQ(request.hasShortAddress, c.hasShortAddress);
      EXPECT_EQ(request.shortAddress, c.shortAddress);
      EXPECT_EQ(request.commandNumber, c.command);
      EXPECT_EQ(HartDocuments::ByteArrayText(request.requestBytes), c.bytes);
    }
  }
}

TEST_F(HartDocumentsTest, ByteArrays) {
  struct Case {
    std::wstring text;
    bool valid;
    std::vector<BYTE> bytes;
  };
  const Case cases[] = {
      {L"", true, {}},
      {L"00", true, {0}},
      {L"0aF0ff", true, {0x0A, 0xF0, 0xFF}},
      {L"0", false, {}},
      {L"0g", false, {}},
      {L" 01", false, {}},
      {L"01 ", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    // The marker byte proves two things: a refused text leaves the vector alone, and an accepted
    // one replaces its content instead of appending. The empty text, for example, must end with no
    // bytes, not with 0x99.
    std::vector<BYTE> bytes = {0x99};
    EXPECT_EQ(HartDocuments::ParseByteArray(c.text, bytes), c.valid);
    if (c.valid) {
      EXPECT_EQ(bytes, c.bytes);
    } else {
      EXPECT_EQ(bytes, std::vector<BYTE>{0x99});  // left as it was
    }
  }
  // 0x00 and 0x0F check that each byte keeps two digits; without the leading zeros the text would
  // have odd length and ParseByteArray would refuse it.
  EXPECT_EQ(HartDocuments::ByteArrayText({0x00, 0x0F, 0xA5}), L"000FA5");
}

}  // namespace
