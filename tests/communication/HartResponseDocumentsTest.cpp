// Reading HART data-exchange responses: the byte array, the command number and the status, the
// failures of missing or malformed values, and the responses the stand-in frame's channel writes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "communication/HART/HartXMLExtractor.h"
#include "foundation/BaseException.h"
#include "platform/com/ComError.h"
#include "tests/communication/HartDocumentRig.h"

namespace {

using frame::HartDocuments;
using frame::HartReply;
using frame::HartStatusKind;
using hartdocs::Narrow;
using hartdocs::Text;

// A data-exchange response with the given content of DataExchangeResponse.
std::wstring Response(const std::wstring& attributes, const std::wstring& content) {
  // Attributes and content go in unescaped, which lets a row pass whole elements as well as values
  // that a schema would refuse. The root declares both namespaces, so content can use the prefix
  // fdt.
  return L"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
         L"<DataExchangeResponse " + attributes + L">" + content + L"</DataExchangeResponse></FDT>";
}

// For the rows that vary only the status or the data; they all expect command number 3.
const wchar_t kCommandAndReference[] = L"commandNumber='3' communicationReference='R1'";

// What the extractor's getters must give for one document. An empty byteArray stands for a
// response without data. statusKind is 1 for a command response alone and 0 as soon as a
// communication status is present.
struct Expected {
  std::wstring byteArray;
  BYTE commandNumber;
  BYTE deviceStatus;
  LONG statusKind;
  BYTE value;
};

// Uses EXPECT throughout, so one wrong field does not hide the others.
void ExpectRead(CHartXMLExtractor& extractor, const Expected& expected) {
  EXPECT_EQ(expected.byteArray, Text(extractor.GetByteArray()));
  EXPECT_EQ(expected.commandNumber, extractor.GetCommandNumber());
  // GetStatus delivers the device status, the kind and the value together, so the three are
  // checked from a single call.
  const HartResponseStatus status = extractor.GetStatus();
  EXPECT_EQ(expected.deviceStatus, status.deviceStatus);
  EXPECT_EQ(expected.statusKind, status.statusKind);
  EXPECT_EQ(expected.value, status.value);
}

// Adds nothing to the COM apartment of ComTest; it gives these tests a suite name of their own.
class HartResponseDocumentsTest : public hartdocs::ComTest {};

// The selections search the whole document and do not depend on its root, as the last row shows
// with an element named Other.
TEST_F(HartResponseDocumentsTest, ReadsByteArrayCommandNumberAndStatus) {
  struct Case {
    const char* name;
    std::wstring document;
    Expected expected;
  };
  // With both kinds present the kind is 0 in either order, while the value comes from the first
  // child that has one: 7 when CommandResponse leads with a value, 8 when the leading
  // CommunicationStatus has none.
  const Case cases[] = {
      {"command response with data",
       Response(kCommandAndReference,
                L"<fdt:CommunicationData byteArray='0A0B'/><Status deviceStatus='64'><CommandResponse value='5'/></Status>"),
       {L"0A0B", 3, 64, 1, 5}},
      {"no byte array",
       Response(L"commandNumber='255'", L"<Status deviceStatus='0'><CommandResponse value='0'/></Status>"),
       {L"", 255, 0, 1, 0}},
      {"communication status", Response(kCommandAndReference, L"<Status deviceStatus='1'><CommunicationStatus value='144'/></Status>"),
       {L"", 3, 1, 0, 144}},
      {"both kinds, command response first",
       Response(kCommandAndReference,
                L"<Status deviceStatus='2'><CommandResponse value='7'/><CommunicationStatus value='9'/></Status>"),
       {L"", 3, 2, 0, 7}},
      {"both kinds, the first child without a value",
       Response(kCommandAndReference, L"<Status deviceStatus='2'><CommunicationStatus/><CommandResponse value='8'/></Status>"),
       {L"", 3, 2, 0, 8}},
      {"any response element", L"<Other commandNumber='1' byteArray='FF'><Status deviceStatus='3'><CommandResponse value='4'/></Status></Other>",
       {L"FF", 1, 3, 1, 4}},
  };
  // One extractor for all: each load replaces the document before.
  CHartXMLExtractor extractor;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    extractor.LoadXML(c.document.c_str());
    ExpectRead(extractor, c.expected);
  }
}

// A value that is absent gives a CBaseException that names the selection which found nothing. A
// value that is there but does not fit a BYTE gives a _com_error.
TEST_F(HartResponseDocumentsTest, MissingOrMalformedValuesFail) {
  enum class Getter { CommandNumber, Status };
  enum class Failure { MissingAttribute, ComError };
  struct Case {
    const char* name;
    std::wstring document;
    Getter getter;
    Failure failure;
    // The selection expected in the exception's additional info; left empty in the _com_error
    // rows, where it is not compared.
    std::wstring selection;
  };
  // A complete status for the rows about the command number, so that nothing else in the document
  // can fail.
  const std::wstring goodStatus = L"<Status deviceStatus='0'><CommandResponse value='0'/></Status>";
  // A Status without children is reported for the missing CommandResponse and not for the missing
  // value, so the kind is settled first. Of the malformed numbers, 256 and -1 lie just outside the
  // range 0 to 255, 300 lies further out, and x is no number.
  const Case cases[] = {
      {"no command number", Response(L"communicationReference='R1'", goodStatus), Getter::CommandNumber,
       Failure::MissingAttribute, L"//@commandNumber"},
      {"no device status", Response(kCommandAndReference, L"<Status><CommandResponse value='0'/></Status>"), Getter::Status,
       Failure::MissingAttribute, L"//Status/@deviceStatus"},
      {"no status kind", Response(kCommandAndReference, L"<Status deviceStatus='0'/>"), Getter::Status,
       Failure::MissingAttribute, L"//Status/CommandResponse"},
      {"no status value", Response(kCommandAndReference, L"<Status deviceStatus='0'><CommandResponse/></Status>"),
       Getter::Status, Failure::MissingAttribute, L"//Status/*/@value"},
      {"command number 256", Response(L"commandNumber='256'", goodStatus), Getter::CommandNumber, Failure::ComError, L""},
      {"command number x", Response(L"commandNumber='x'", goodStatus), Getter::CommandNumber, Failure::ComError, L""},
      {"device status -1", Response(kCommandAndReference, L"<Status deviceStatus='-1'><CommandResponse value='0'/></Status>"),
       Getter::Status, Failure::ComError, L""},
      {"status value 300", Response(kCommandAndReference, L"<Status deviceStatus='0'><CommandResponse value='300'/></Status>"),
       Getter::Status, Failure::ComError, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHartXMLExtractor extractor;
    // Loading stands outside the checked call: these documents are well formed, and the failure
    // must come from the getter.
    extractor.LoadXML(c.document.c_str());
    const std::function<void()> read = [&] {
      if (c.getter == Getter::CommandNumber)
        extractor.GetCommandNumber();
      else
        extractor.GetStatus();
    };
    if (c.failure == Failure::ComError) {
      EXPECT_THROW(read(), _com_error);
      continue;
    }
    try {
      read();
      // Reached only when the getter returned normally. An exception of another type leaves the
      // test body, and gtest reports it.
      ADD_FAILURE() << "no failure";
    } catch (const CBaseException& e) {
      EXPECT_EQ(DTM_E_MISSING_XML_ATTRIBUTE, e.GetErrorCode());
      EXPECT_EQ(c.selection, Text(e.GetAdditionalInfo()));
    }
  }
}

// Before the first LoadXML each getter must refuse with DTM_E_NOT_INITIALIZED, and a text that is
// not XML must be refused by LoadXML itself.
TEST_F(HartResponseDocumentsTest, GettersNeedALoadedDocumentAndLoadingNeedsXml) {
  CHartXMLExtractor extractor;
  // GetNode is included because tests and callers can select nodes directly, without one of the
  // value getters.
  const std::function<void()> getters[] = {[&] { extractor.GetByteArray(); }, [&] { extractor.GetCommandNumber(); },
                                           [&] { extractor.GetStatus(); }, [&] { extractor.GetNode(L"//*", false); }};
  for (const auto& getter : getters) {
    try {
      getter();
      ADD_FAILURE() << "no failure before LoadXML";
    } catch (const CBaseException& e) {
      EXPECT_EQ(DTM_E_NOT_INITIALIZED, e.GetErrorCode());
    }
  }

  // An end tag that does not match its start tag, and an empty text: neither is a document.
  for (const wchar_t* text : {L"<FDT><DataExchangeResponse></FDT>", L""}) {
    SCOPED_TRACE(Narrow(text));
    try {
      extractor.LoadXML(text);
      ADD_FAILURE() << "no failure";
    } catch (const CBaseException& e) {
      EXPECT_EQ(DTM_E_INVALID_XML, e.GetErrorCode());
      const std::wstring location = Text(e.GetLocation());
      // The location must name both the extractor's method and the loader's method beneath it, so
      // the path of the failure can be followed.
      EXPECT_NE(std::wstring::npos, location.find(L"CHartXMLExtractor::LoadXML")) << Narrow(location);
      EXPECT_NE(std::wstring::npos, location.find(L"CXMLLoaderImpl::LoadFromString")) << Narrow(location);
    }
  }
}

// The prefixes of the extractor's selections stand for their namespaces, whatever prefix the
// response writes.
TEST_F(HartResponseDocumentsTest, SelectionPrefixesNameTheirNamespaces) {
  // Each pair is a prefix that the extractor's selections understand and the namespace it stands
  // for.
  const std::pair<const wchar_t*, const wchar_t*> prefixes[] = {
      {L"fdt", L"x-schema:FDTDataTypesSchema.xml"},        {L"fdthart", L"x-schema:FDTHARTCommunicationSchema.xml"},
      {L"dtmInfo", L"x-schema:DTMInformationSchema.xml"},  {L"dt", L"urn:schemas-microsoft-com:datatypes"},
      {L"hartident", L"x-schema:FDTHARTIdentSchema.xml"}, {L"ident", L"x-schema:DTMIdentSchema.xml"},
      {L"appId", L"x-schema:FDTApplicationIdSchema.xml"},
  };
  CHartXMLExtractor extractor;
  for (const auto& [prefix, uri] : prefixes) {
    SCOPED_TRACE(Narrow(prefix));
    // The response binds the namespace to the prefix "other", so "//fdt:Item" can find other:Item
    // only through the namespace. The plain Item, which is in no namespace, is there as a wrong
    // match.
    extractor.LoadXML((std::wstring(L"<FDT xmlns:other='") + uri + L"'><other:Item/><Item/></FDT>").c_str());
    IXMLDOMNodePtr found = extractor.GetNode((std::wstring(L"//") + prefix + L":Item").c_str(), false);
    ASSERT_TRUE(found);
    // The namespace tells which of the two Items was found.
    EXPECT_EQ(uri, Text(found->GetnamespaceURI()));
  }
}

// The channel's own writer of the responses, read back field by field.
TEST_F(HartResponseDocumentsTest, ReadsTheResponsesTheFramesChannelWrites) {
  struct Case {
    const char* name;
    BYTE commandNumber;
    HartReply reply;
    Expected expected;
  };
  // Each data byte becomes two upper-case digits with the leading zero kept: 0x01, 0xA2, 0xFF give
  // "01A2FF". Command numbers 128 and 255 would show a byte read as signed.
  const Case cases[] = {
      {"command response with data", 3, HartReply{std::nullopt, {0x01, 0xA2, 0xFF}, 0x40, HartStatusKind::CommandResponse, 5},
       {L"01A2FF", 3, 0x40, 1, 5}},
      {"command response without data", 0, HartReply{std::nullopt, {}, 0, HartStatusKind::CommandResponse, 0}, {L"", 0, 0, 1, 0}},
      {"communication status with data", 255, HartReply{std::nullopt, {0x10}, 0xFF, HartStatusKind::CommunicationStatus, 0x90},
       {L"10", 255, 0xFF, 0, 0x90}},
      {"communication status without data", 128, HartReply{std::nullopt, {}, 0x01, HartStatusKind::CommunicationStatus, 0x82},
       {L"", 128, 0x01, 0, 0x82}},
  };
  CHartXMLExtractor extractor;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The text comes from the frame's writer and not from Response above, so the writer and the
    // extractor must agree on names and number formats.
    extractor.LoadXML(HartDocuments::DataExchangeResponse(c.commandNumber, L"R1", c.reply).c_str());
    ExpectRead(extractor, c.expected);
  }
}

}  // namespace
