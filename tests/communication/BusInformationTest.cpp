/*
 * Checks the two forms of bus information, a slave address and a master/slave bus entry, through
 * Parse on a frame's document, ReadFromXML on text the object wrote itself, and the setters. The
 * helpers turn expected values into a frame document and compare an object's getters with the same
 * values, so a case travels from values to XML, into the object, out through GetXML and back.
 * Parse is strict and marks the object modified, while a successful ReadFromXML clears that mark
 * and also accepts an empty address. Refusals, comparison, cloning and creation by protocol id are
 * tested around these paths.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "communication/BusInformation.h"
#include "communication/HART/SlaveAddressInfo.h"
#include "communication/Profibus/MasterSlaveBusInfo.h"
#include "foundation/BusInformationRegistry.h"
#include "foundation/XMLLoaderImpl.h"
#include "tests/foundation/XmlTestSupport.h"
#include "tests/support/CapturingLogger.h"

namespace {

// An expected text is put together as kStart, an element literal and kEnd. The blank before the
// closing bracket and the line break belong to it, because the tests compare GetXML character by
// character.
const std::wstring kStart =
    L"<BusInformation xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >\n";
// Closes the element that the case's literal leaves open, which is why those literals end in a
// blank. For address 5 the middle part is SlaveAddress slaveAddress='5' with one trailing blank,
// followed directly by the slash and bracket from here.
const std::wstring kEnd = L"/>\n</BusInformation>";

using Attributes = std::vector<std::pair<std::wstring, std::wstring>>;

// A frame's parameter document whose BusInformation holds one element with the attributes (set
// through a DOM, so that any value is written correctly).
std::wstring FrameDocument(const wchar_t* element, const Attributes& attributes) {
  // The element sits below FDT and DtmDevice, not at the root, so Parse has to find it inside a
  // whole document.
  IXMLDOMDocument2Ptr document(CLSID_DOMDocument30);
  document->loadXML(_bstr_t((L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                             L"<DtmDevice fdt:tag='TV-101'><BusInformation><" +
                             std::wstring(element) + L"/></BusInformation></DtmDevice></FDT>")
                                .c_str()));
  // The path has no prefix although the element is in the default namespace. This works because
  // MSXML 3 selects with XSL patterns by default, which match names as they are written; under
  // XPath the same path would find nothing without a declared prefix.
  IXMLDOMElementPtr target = document->selectSingleNode(_bstr_t((L"//" + std::wstring(element)).c_str()));
  // A name may carry the fdt prefix. The root element declares that prefix, so the serialized text
  // can be loaded again with the attribute in the right namespace.
  for (const auto& [name, value] : attributes) target->setAttribute(name.c_str(), _variant_t(value.c_str()));
  return document->Getxml().wstr();
}

// A parameter document of a device without bus information.
const wchar_t kWithoutBusInformation[] =
    L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"<DtmDevice fdt:tag='TV-101'/></FDT>";

// CSlaveAddressInfo reads this element and CMasterSlaveBusInfo the one of the next helper. Handing
// one class the other's document is how the tests produce a mismatch of form.
std::wstring SlaveDocument(const Attributes& attributes) { return FrameDocument(L"SlaveAddress", attributes); }
std::wstring MasterSlaveDocument(const Attributes& attributes) { return FrameDocument(L"MasterSlaveBus", attributes); }

// An empty access text stands for an attribute that is absent, both when a document is built from
// the values and when they are compared with an object.
struct SlaveValues {
  std::wstring address, readAccess, writeAccess;
};
// Takes the address as text and not through GetSlaveAddress, which throws for an empty or unusable
// address; those states have to be comparable too.
SlaveValues ValuesOf(const CSlaveAddressInfo& info) {
  return {info.GetSlaveAddressText().wstr(), info.GetReadAccess().wstr(), info.GetWriteAccess().wstr()};
}
// Uses EXPECT throughout so that one wrong value does not hide the others. The what text names the
// case in the failure message, since many cases run through the same three lines.
void ExpectValues(const CSlaveAddressInfo& info, const SlaveValues& expected, const std::wstring& what) {
  SlaveValues held = ValuesOf(info);
  EXPECT_EQ(held.address, expected.address) << what;
  EXPECT_EQ(held.readAccess, expected.readAccess) << what;
  EXPECT_EQ(held.writeAccess, expected.writeAccess) << what;
}
// The address is put in even when empty, the access attributes only when they hold something.
// Values of 15, read and nothing give slaveAddress='15' and fdt:readAccess='read', with no write
// attribute.
Attributes AttributesOf(const SlaveValues& values) {
  Attributes attributes = {{L"slaveAddress", values.address}};
  if (!values.readAccess.empty()) attributes.emplace_back(L"fdt:readAccess", values.readAccess);
  if (!values.writeAccess.empty()) attributes.emplace_back(L"fdt:writeAccess", values.writeAccess);
  return attributes;
}

// As with the slave values, empty access means no attribute, while an empty bus address or
// configuration part is a real empty attribute.
struct MasterSlaveValues {
  std::wstring busAddress, configurationPart, readAccess, writeAccess;
};
void ExpectValues(const CMasterSlaveBusInfo& info, const MasterSlaveValues& expected, const std::wstring& what) {
  EXPECT_EQ(info.GetBusAddress().wstr(), expected.busAddress) << what;
  EXPECT_EQ(info.GetBusMasterConfigurationPart().wstr(), expected.configurationPart) << what;
  EXPECT_EQ(info.GetReadAccess().wstr(), expected.readAccess) << what;
  EXPECT_EQ(info.GetWriteAccess().wstr(), expected.writeAccess) << what;
}
// Both bus attributes are put in regardless of their content, because Parse refuses a document in
// which one of them is missing. Leaving one out has to be done by hand, as the refusal cases do.
Attributes AttributesOf(const MasterSlaveValues& values) {
  Attributes attributes = {{L"busAddress", values.busAddress}, {L"busMasterConfigurationPart", values.configurationPart}};
  if (!values.readAccess.empty()) attributes.emplace_back(L"fdt:readAccess", values.readAccess);
  if (!values.writeAccess.empty()) attributes.emplace_back(L"fdt:writeAccess", values.writeAccess);
  return attributes;
}

// Checks the text against the FDT 1.2.1 schemas with a new loader for each call. A schema folder
// that does not load is reported as a failure of its own, so it can be told apart from an invalid
// text.
bool IsValidForFrame(const std::wstring& xml) {
  CXMLLoaderImpl loader;
  std::filesystem::path schemas = std::filesystem::path(PROJECT_SOURCE_ROOT) / "data" / "FDTSchemas" / "1.2.1";
  EXPECT_TRUE(loader.LoadSchemasFromFolder(schemas.wstring().c_str(), true));
  return loader.IsValid(L"bus information", xml.c_str(), true);
}

class BusInformationTest : public ComThreadTest {
 protected:
  // Lives as long as one test, so its entries are those of that test alone. The equality test
  // relies on it to show that comparing two objects of the same form logs nothing.
  CapturingLogger log;
};

// ---------------------------------------------------------------------------------------------
// Written and read back

TEST_F(BusInformationTest, SlaveAddressIsWrittenExactlyAndReadsBackUnchanged) {
  // Tabs and line breaks must go out as character references: an XML parser turns them into blanks
  // when they stand literally in an attribute, and the value would read back changed. The
  // greater-than sign needs no such treatment and stays as it is.
  struct Case {
    SlaveValues values;
    std::wstring element;
  } const cases[] = {
      // An object without an address writes it empty.
      {{L"", L"", L""}, L"<SlaveAddress slaveAddress='' "},
      {{L"5", L"", L""}, L"<SlaveAddress slaveAddress='5' "},
      {{L"15", L"read", L""}, L"<SlaveAddress slaveAddress='15' fdt:readAccess='read' "},
      {{L"0", L"", L"write"}, L"<SlaveAddress slaveAddress='0' fdt:writeAccess='write' "},
      {{L"2", L"r", L"w"}, L"<SlaveAddress slaveAddress='2' fdt:readAccess='r' fdt:writeAccess='w' "},
      // What a single-quoted value cannot hold as it is goes out as character references.
      {{L"1", L"it's <a&b>", L"tab\there\nline\r"},
       L"<SlaveAddress slaveAddress='1' fdt:readAccess='it&#39;s &#60;a&#38;b>' "
       L"fdt:writeAccess='tab&#9;here&#10;line&#13;' "},
  };
  for (const Case& c : cases) {
    CSlaveAddressInfo info;
    // The case without an address skips Parse, which would refuse the empty number, and uses the
    // object as constructed.
    if (!c.values.address.empty()) {
      ASSERT_TRUE(info.Parse(SlaveDocument(AttributesOf(c.values)).c_str()));
    }
    ExpectValues(info, c.values, c.element);
    std::wstring text = info.GetXML().wstr();
    EXPECT_EQ(text, kStart + c.element + kEnd);
    // The exact comparison alone would accept a literal that is wrong in the same way as the
    // writer. The schema check shows independently that a frame can take the text, the empty
    // address included.
    EXPECT_TRUE(IsValidForFrame(text)) << text;

    CSlaveAddressInfo readBack;
    // The stored text takes the data set's way back. ReadFromXML must accept what WriteToXML gave
    // even where Parse would not, and it leaves the object unmodified, as the object then matches
    // its stored text.
    readBack.ReadFromXML(info.WriteToXML());
    ExpectValues(readBack, c.values, text);
    EXPECT_FALSE(readBack.IsModified());
  }
}

TEST_F(BusInformationTest, MasterSlaveBusIsWrittenExactlyAndReadsBackUnchanged) {
  struct Case {
    MasterSlaveValues values;
    std::wstring element;
  } const cases[] = {
      // The address and the configuration part are written also when empty.
      {{L"", L"", L"", L""}, L"<MasterSlaveBus busAddress='' busMasterConfigurationPart='' "},
      {{L"3", L"0A0B", L"", L""}, L"<MasterSlaveBus busAddress='3' busMasterConfigurationPart='0A0B' "},
      {{L"126", L"x'y", L"r", L"w"},
       L"<MasterSlaveBus busAddress='126' busMasterConfigurationPart='x&#39;y' fdt:readAccess='r' fdt:writeAccess='w' "},
  };
  for (const Case& c : cases) {
    CMasterSlaveBusInfo info;
    // Here too the empty case cannot come from a document, so the new object is written as it
    // stands.
    if (!c.values.busAddress.empty()) {
      ASSERT_TRUE(info.Parse(MasterSlaveDocument(AttributesOf(c.values)).c_str()));
    }
    std::wstring text = info.GetXML().wstr();
    EXPECT_EQ(text, kStart + c.element + kEnd);
    EXPECT_TRUE(IsValidForFrame(text)) << text;

    CMasterSlaveBusInfo readBack;
    // Reads into a second object, so that values left over in the first one cannot make the
    // comparison pass.
    readBack.ReadFromXML(info.WriteToXML());
    ExpectValues(readBack, c.values, text);
    EXPECT_FALSE(readBack.IsModified());
  }
}

// The data set keeps what GetXML writes and reads it with ReadFromXML: a text that left the object
// without a place on the bus (an element the form does not know, none at all) must read back
// after its save, although a frame's document with an empty number is refused.
TEST_F(BusInformationTest, TheDataSetReadsBackWhatItWroteForAnObjectWithoutAPlace) {
  // Three ways to have no slave address: BusInformation with an element of an unknown name,
  // BusInformation without content, and a document without BusInformation. The first one carries
  // the number 3, which must not be picked up.
  const std::wstring slaveTexts[] = {
      // found by fuzzing the data-set stream: the element's name with one character changed
      kStart + L"<SlaveAd\u0264dress slaveAddress='3' " + kEnd,
      L"<BusInformation/>",
      L"<FDT/>",
  };
  for (const std::wstring& text : slaveTexts) {
    CSlaveAddressInfo info;
    info.ReadFromXML(text.c_str());
    const _bstr_t written = info.GetXML();
    CSlaveAddressInfo readBack;
    readBack.ReadFromXML(written);
    ExpectValues(readBack, {L"", L"", L""}, text);
    // Writing what was just read must give the same text again. Otherwise the stored text would
    // change with each load and save although nobody touched the object.
    EXPECT_EQ(readBack.GetXML().wstr(), written.wstr()) << text;
    EXPECT_FALSE(readBack.IsModified()) << text;
    // The same text goes through Parse on a new object and is refused there, because its address
    // is empty. This fixes the difference between the two ways in: lenient for the object's own
    // text, strict for a frame's document.
    EXPECT_THROW(CSlaveAddressInfo().Parse(written), CBaseException) << text;
  }
  // In the first text the element inside is correct and only the one around it has a wrong name.
  // The address 3 must stay unread, since the element counts only below BusInformation.
  const std::wstring masterTexts[] = {
      L"<BusInformatio\u0264n><MasterSlaveBus busAddress='3' busMasterConfigurationPart=''/></BusInformatio\u0264n>",
      L"<FDT/>",
  };
  for (const std::wstring& text : masterTexts) {
    CMasterSlaveBusInfo info;
    info.ReadFromXML(text.c_str());
    const _bstr_t written = info.GetXML();
    CMasterSlaveBusInfo readBack;
    readBack.ReadFromXML(written);
    ExpectValues(readBack, {L"", L"", L"", L""}, text);
    EXPECT_EQ(readBack.GetXML().wstr(), written.wstr()) << text;
    EXPECT_THROW(CMasterSlaveBusInfo().Parse(written), CBaseException) << text;
  }
}

TEST_F(BusInformationTest, ParseReadsTheElementOutOfAWholeDocumentAndTellsWhetherItWasThere) {
  CSlaveAddressInfo slave;
  // A new object starts out modified, so the flag is cleared first; otherwise the check after
  // Parse would pass without Parse having set it.
  slave.ResetModified();
  EXPECT_TRUE(slave.Parse(SlaveDocument({{L"slaveAddress", L"7"}, {L"fdt:readAccess", L"r"}}).c_str()));
  ExpectValues(slave, {L"7", L"r", L""}, L"present");
  EXPECT_TRUE(slave.IsModified());

  // A document without the element: every value empty, modified, and the answer says so.
  slave.ResetModified();
  EXPECT_FALSE(slave.Parse(kWithoutBusInformation));
  ExpectValues(slave, {L"", L"", L""}, L"absent");
  EXPECT_TRUE(slave.IsModified());
  // The master/slave form's element is no slave address.
  ASSERT_TRUE(slave.Parse(SlaveDocument({{L"slaveAddress", L"7"}}).c_str()));
  // For this class a document with the other form counts as one without a slave address: the
  // answer is false and the old 7 is cleared. CMasterSlaveBusInfo behaves differently and throws
  // when BusInformation holds a slave address.
  EXPECT_FALSE(slave.Parse(MasterSlaveDocument({{L"busAddress", L"4"}, {L"busMasterConfigurationPart", L""}}).c_str()));
  ExpectValues(slave, {L"", L"", L""}, L"other form");

  CMasterSlaveBusInfo master;
  EXPECT_TRUE(master.Parse(MasterSlaveDocument({{L"busAddress", L"4"}, {L"busMasterConfigurationPart", L"C"}}).c_str()));
  ExpectValues(master, {L"4", L"C", L"", L""}, L"present");
  // The object still holds 4 and C from the call before, so this shows that an absent element
  // clears old values and does not merely leave a new object empty.
  EXPECT_FALSE(master.Parse(kWithoutBusInformation));
  ExpectValues(master, {L"", L"", L"", L""}, L"absent");
}

// ---------------------------------------------------------------------------------------------
// Refused documents

struct Refusal {
  std::wstring xml;
  // Separates the kinds of refusal: text that is not well-formed XML, a required attribute that is
  // missing, and a value that does not convert to a number.
  WORD code;
  std::wstring additionalInfo;  // compared when not empty
  // Searched for as a part of the error's location, because the location is a chain of several
  // method names when an error passes through more than one.
  const wchar_t* location;
};

// Parses the refused document and checks the refusal.
void ExpectRefused(CBusInformation& info, const Refusal& r) {
  CBaseException error = CaughtBaseException([&] { info.Parse(r.xml.c_str()); });
  // ASSERT leaves this helper only, so the caller still goes on to check that the object kept its
  // values even if nothing was thrown.
  ASSERT_TRUE(error.IsSet()) << r.xml;
  EXPECT_EQ(error.GetErrorCode(), r.code) << r.xml;
  if (!r.additionalInfo.empty()) {
    EXPECT_EQ(error.GetAdditionalInfo().wstr(), r.additionalInfo) << r.xml;
  }
  EXPECT_NE(error.GetLocation().wstr().find(r.location), std::wstring::npos) << error.GetLocation().wstr();
}

// A refused document leaves every value and the modified flag as they were.
TEST_F(BusInformationTest, ABadSlaveAddressLeavesThePreviousOneIntact) {
  // The number must fit 32 bits without a sign: 4294967296 is one more than the largest such value
  // and is out of range, while -1 already fails on its format. The access value that accompanies
  // the bad address would show up in the object if Parse stored values before checking them all.
  const Refusal refusals[] = {
      {SlaveDocument({{L"slaveAddress", L"x"}, {L"fdt:readAccess", L"other"}}), DTM_E_STD_EXCEPTION,
       L"Input format is not valid", L"CSlaveAddressInfo::Parse"},
      {SlaveDocument({{L"slaveAddress", L"-1"}}), DTM_E_STD_EXCEPTION, L"Input format is not valid",
       L"CSlaveAddressInfo::Parse"},
      {SlaveDocument({{L"slaveAddress", L"4294967296"}}), DTM_E_STD_EXCEPTION, L"Value is out of range",
       L"CSlaveAddressInfo::Parse"},
      {SlaveDocument({{L"slaveAddress", L""}}), DTM_E_STD_EXCEPTION, L"Input is empty", L"CSlaveAddressInfo::Parse"},
      {SlaveDocument({{L"fdt:readAccess", L"other"}}), DTM_E_INVALID_XPATH,
       L"//BusInformation/SlaveAddress/@slaveAddress", L"CSlaveAddressInfo::Parse"},
      {L"<BusInformation><SlaveAddress slaveAddress='3'>", DTM_E_INVALID_XML, L"", L"CSlaveAddressInfo::Parse"},
      {L"", DTM_E_INVALID_XML, L"", L"CSlaveAddressInfo::Parse"},
  };
  // Runs the refusals from both states of the modified flag, because a refusal that set or cleared
  // the flag would go unnoticed if the object were already in that state.
  for (bool restored : {true, false}) {
    for (const Refusal& r : refusals) {
      CSlaveAddressInfo info;
      // ReadFromXML and not Parse, as it leaves the flag cleared. The setter below then changes 12
      // to 13 and sets it.
      info.ReadFromXML(SlaveDocument({{L"slaveAddress", L"12"}, {L"fdt:readAccess", L"r"}, {L"fdt:writeAccess", L"w"}}).c_str());
      if (!restored) info.SetSlaveAddress(13);
      ExpectRefused(info, r);
      ExpectValues(info, {restored ? L"12" : L"13", L"r", L"w"}, r.xml);
      EXPECT_EQ(info.IsModified(), !restored) << r.xml;
      EXPECT_EQ(info.GetSlaveAddress(), restored ? 12 : 13);
    }
  }
}

TEST_F(BusInformationTest, ABadMasterSlaveBusLeavesThePreviousValuesIntact) {
  // The last number case pairs the address 3a with a valid new configuration part, so storing that
  // part before the address has been checked would be noticed.
  const Refusal refusals[] = {
      // Present is the BusInformation element, whatever form it holds.
      {SlaveDocument({{L"slaveAddress", L"3"}}), DTM_E_INVALID_XPATH, L"//BusInformation/MasterSlaveBus/@busAddress",
       L"CMasterSlaveBusInfo::Parse"},
      {MasterSlaveDocument({{L"busAddress", L"3"}}), DTM_E_INVALID_XPATH,
       L"//BusInformation/MasterSlaveBus/@busMasterConfigurationPart", L"CMasterSlaveBusInfo::Parse"},
      {MasterSlaveDocument({{L"busAddress", L"3a"}, {L"busMasterConfigurationPart", L"new"}}), DTM_E_STD_EXCEPTION,
       L"Input format is not valid", L"CMasterSlaveBusInfo::Parse"},
      {L"<FDT", DTM_E_INVALID_XML, L"", L"CMasterSlaveBusInfo::Parse"},
  };
  for (const Refusal& r : refusals) {
    CMasterSlaveBusInfo info;
    info.ReadFromXML(MasterSlaveDocument({{L"busAddress", L"9"}, {L"busMasterConfigurationPart", L"old"},
                                          {L"fdt:writeAccess", L"w"}})
                         .c_str());
    ExpectRefused(info, r);
    // The previous object has a write access and no read access, so a mix-up of the two would be
    // seen as well as a lost value.
    ExpectValues(info, {L"9", L"old", L"", L"w"}, r.xml);
    EXPECT_FALSE(info.IsModified()) << r.xml;
  }
}

TEST_F(BusInformationTest, ReadFromXMLThatFailsNamesItselfAndKeepsTheModifiedFlag) {
  CSlaveAddressInfo info;
  CBaseException error = CaughtBaseException([&] { info.ReadFromXML(SlaveDocument({{L"slaveAddress", L"x"}}).c_str()); });
  ASSERT_TRUE(error.IsSet());
  EXPECT_EQ(error.GetErrorCode(), DTM_E_STD_EXCEPTION);
  std::wstring chain = error.GetLocation().wstr();
  // The outer method must come before the inner one in the chain. ReadFromXML passes the text on
  // to Parse and puts its own name in front when the error comes through.
  EXPECT_LT(chain.find(L"CBusInformation::ReadFromXML"), chain.find(L"CSlaveAddressInfo::Parse")) << chain;
  // A successful read would have cleared the flag of the new object. After a failed one it must
  // still be set, or the object would pass for one that matches its stored text.
  EXPECT_TRUE(info.IsModified());
}

// ---------------------------------------------------------------------------------------------
// The address as a number and its modified flag

TEST_F(BusInformationTest, SlaveAddressAsANumber) {
  struct Case {
    const wchar_t* text;
    int value;               // -1: refused
    const wchar_t* message;  // of the refusal
  } const cases[] = {
      {L"0", 0, L""},
      {L"255", 255, L""},
      {L"256", -1, L"Value is out of range"},
      {L"", -1, L"Input is empty"},
  };
  for (const Case& c : cases) {
    CSlaveAddressInfo info;
    // Parse is not expected to throw here, so 256 is accepted as text although it is no usable
    // number. The limit of 255 is applied when GetSlaveAddress converts it.
    if (*c.text) info.Parse(SlaveDocument({{L"slaveAddress", c.text}}).c_str());
    if (c.value >= 0) {
      EXPECT_EQ(info.GetSlaveAddress(), c.value) << c.text;
      continue;
    }
    CBaseException error = CaughtBaseException([&] { info.GetSlaveAddress(); });
    ASSERT_TRUE(error.IsSet()) << c.text;
    EXPECT_EQ(error.GetErrorCode(), DTM_E_STD_EXCEPTION) << c.text;
    EXPECT_EQ(error.GetAdditionalInfo().wstr(), c.message) << c.text;
    EXPECT_NE(error.GetLocation().wstr().find(L"CSlaveAddressInfo::GetSlaveAddress"), std::wstring::npos);
  }
}

TEST_F(BusInformationTest, OnlyAChangedAddressMarksTheObjectModified) {
  CSlaveAddressInfo info;
  EXPECT_TRUE(info.IsModified());  // new
  info.SetSlaveAddress(5);
  EXPECT_TRUE(info.IsModified());
  info.ResetModified();
  // Setting the value the object already holds must not set the flag. The 5 is compared with the
  // stored 5, and only the 6 further down counts as a change.
  info.SetSlaveAddress(5);
  EXPECT_FALSE(info.IsModified());
  EXPECT_EQ(info.GetSlaveAddressText().wstr(), L"5");
  info.SetSlaveAddress(6);
  EXPECT_TRUE(info.IsModified());
  EXPECT_EQ(info.GetSlaveAddress(), 6);
  info.SetSlaveAddress(-1);  // stored as its text, refused as a number
  EXPECT_EQ(info.GetSlaveAddressText().wstr(), L"-1");
  EXPECT_TRUE(CaughtBaseException([&] { info.GetSlaveAddress(); }).IsSet());
}

// ---------------------------------------------------------------------------------------------
// Comparison, copies and the factory

TEST_F(BusInformationTest, EqualityComparesThePlaceOnTheBusNotTheAccess) {
  CSlaveAddressInfo a, b;
  a.Parse(SlaveDocument({{L"slaveAddress", L"3"}, {L"fdt:readAccess", L"r"}}).c_str());
  b.Parse(SlaveDocument({{L"slaveAddress", L"3"}, {L"fdt:writeAccess", L"w"}}).c_str());
  EXPECT_TRUE(a.IsEqual(&b));
  b.SetSlaveAddress(4);
  EXPECT_FALSE(a.IsEqual(&b));
  // Two objects without an address count as equal; comparing does not go through the numeric
  // getter, which would throw for them.
  CSlaveAddressInfo empty1, empty2;
  EXPECT_TRUE(empty1.IsEqual(&empty2));

  CMasterSlaveBusInfo m1, m2;
  m1.Parse(MasterSlaveDocument({{L"busAddress", L"3"}, {L"busMasterConfigurationPart", L"P"}}).c_str());
  m2.Parse(MasterSlaveDocument({{L"busAddress", L"3"}, {L"busMasterConfigurationPart", L"P"}, {L"fdt:readAccess", L"r"}}).c_str());
  EXPECT_TRUE(m1.IsEqual(&m2));
  // The address stays 3 and only the configuration part differs; the next step turns this round.
  // Either difference alone must make the objects unequal.
  m2.Parse(MasterSlaveDocument({{L"busAddress", L"3"}, {L"busMasterConfigurationPart", L"Q"}}).c_str());
  EXPECT_FALSE(m1.IsEqual(&m2));
  m2.Parse(MasterSlaveDocument({{L"busAddress", L"4"}, {L"busMasterConfigurationPart", L"P"}}).c_str());
  EXPECT_FALSE(m1.IsEqual(&m2));
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(BusInformationTest, AnotherFormIsNeverEqualAndIsLoggedOnce) {
  CSlaveAddressInfo slave;
  CMasterSlaveBusInfo master;
  struct Case {
    // The pairs run in both directions because each class has its own comparison, and a null
    // pointer must be answered like an object of the other form.
    CBusInformation* self;
    CBusInformation* other;
  } const cases[] = {{&slave, &master}, {&master, &slave}, {&slave, nullptr}, {&master, nullptr}};
  for (const Case& c : cases) {
    // A new logger for each pair, so the count of one entry belongs to a single comparison.
    CapturingLogger caseLog;
    EXPECT_FALSE(c.self->IsEqual(c.other));
    ASSERT_EQ(caseLog.Entries().size(), 1u);
    EXPECT_EQ(caseLog.Entries()[0].level, 1);
  }
}

TEST_F(BusInformationTest, ACloneIsAnIndependentModifiedCopy) {
  CSlaveAddressInfo slave;
  // ReadFromXML leaves the original unmodified. The modified flag of the copy therefore comes from
  // Clone and is not carried over.
  slave.ReadFromXML(SlaveDocument({{L"slaveAddress", L"8"}, {L"fdt:readAccess", L"r"}, {L"fdt:writeAccess", L"w"}}).c_str());
  std::unique_ptr<CBusInformation> copy(slave.Clone());
  auto* slaveCopy = dynamic_cast<CSlaveAddressInfo*>(copy.get());
  ASSERT_NE(slaveCopy, nullptr);
  ExpectValues(*slaveCopy, {L"8", L"r", L"w"}, L"clone");
  EXPECT_TRUE(slaveCopy->IsModified());
  EXPECT_FALSE(slave.IsModified());
  slaveCopy->SetSlaveAddress(9);
  EXPECT_EQ(slave.GetSlaveAddress(), 8);

  CMasterSlaveBusInfo master;
  master.ReadFromXML(MasterSlaveDocument({{L"busAddress", L"1"}, {L"busMasterConfigurationPart", L"P"}, {L"fdt:readAccess", L"r"}}).c_str());
  // Clone hands out a raw pointer that the caller owns, hence the unique_ptr around it.
  std::unique_ptr<CBusInformation> masterCopy(master.Clone());
  ASSERT_NE(dynamic_cast<CMasterSlaveBusInfo*>(masterCopy.get()), nullptr);
  ExpectValues(*dynamic_cast<CMasterSlaveBusInfo*>(masterCopy.get()), {L"1", L"P", L"r", L""}, L"clone");
  EXPECT_TRUE(masterCopy->IsModified());
  EXPECT_EQ(masterCopy->GetXML(), master.GetXML());
}

TEST_F(BusInformationTest, TheClonedNodeIsTheBusInformationElementOfTheText) {
  CSlaveAddressInfo slave;
  slave.SetSlaveAddress(5);
  CMasterSlaveBusInfo master;
  // The slave has the address 5 and the master is as constructed, so a node is also expected from
  // an object that has no place on a bus yet.
  for (CBusInformation* info : std::vector<CBusInformation*>{&slave, &master}) {
    IXMLDOMNodePtr node = info->GetClonedNode();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetnodeName().wstr(), L"BusInformation");
    EXPECT_EQ(node->GetnamespaceURI().wstr(), L"x-schema:DTMParameterSchema.xml");
    // The same element as the text: loaded again, both compare equal.
    IXMLDOMDocument2Ptr written(CLSID_DOMDocument30);
    ASSERT_EQ(written->loadXML(info->GetXML()), VARIANT_TRUE);
    EXPECT_EQ(node->Getxml(), written->GetdocumentElement()->Getxml());
    // The node has no parent, so it does not hang in the tree of the document it was made from.
    EXPECT_FALSE(node->GetparentNode());
  }
}

TEST_F(BusInformationTest, TheFactoryPicksTheFormByProtocolId) {
  // Letter case does not matter in a protocol id, but braces do: the slave id in braces gives no
  // object. The id with 1497 differs in one digit from a known one and must not match either.
  struct Case {
    const wchar_t* protocolId;
    const char* form;  // "slave", "master" or null
  } const cases[] = {
      {L"036D1498-387B-11D4-86E1-00E0987270B9", "slave"},
      {L"036d1498-387b-11d4-86e1-00e0987270b9", "slave"},
      {L"036D1499-387B-11D4-86E1-00E0987270B9", "master"},
      {L"036d1499-387b-11d4-86e1-00e0987270B9", "master"},
      {L"036D1497-387B-11D4-86E1-00E0987270B9", nullptr},
      {L"{036D1498-387B-11D4-86E1-00E0987270B9}", nullptr},
      {L"", nullptr},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CBusInformation> info(CreateBusInformation(c.protocolId));
    if (!c.form) {
      EXPECT_EQ(info, nullptr) << c.protocolId;
      continue;
    }
    ASSERT_NE(info, nullptr) << c.protocolId;
    // Both casts are checked in both directions, so an object of the wrong form fails and not just
    // a missing one.
    bool isSlave = dynamic_cast<CSlaveAddressInfo*>(info.get()) != nullptr;
    bool isMaster = dynamic_cast<CMasterSlaveBusInfo*>(info.get()) != nullptr;
    EXPECT_EQ(isSlave, std::string(c.form) == "slave") << c.protocolId;
    EXPECT_EQ(isMaster, std::string(c.form) == "master") << c.protocolId;
    EXPECT_TRUE(info->IsModified());
  }
}

TEST_F(BusInformationTest, OtherProtocolsGetAFreshCloneOfTheRegisteredPrototype) {
  const wchar_t kProtocol[] = L"0B5E0000-0000-4000-8000-00000000B05E";
  auto prototype = std::make_shared<CSlaveAddressInfo>();
  prototype->SetSlaveAddress(42);
  // Clears the flag so that the modified state of the clones cannot come from the prototype.
  prototype->ResetModified();
  BusInformationRegistry::Register(kProtocol, prototype);
  std::unique_ptr<CBusInformation> first(CreateBusInformation(kProtocol));
  std::unique_ptr<CBusInformation> second(CreateBusInformation(kProtocol));
  // Registering null takes the entry out, which the third creation confirms. It is done before the
  // first ASSERT, so a failing check cannot leave the protocol registered for the tests that run
  // later in the same process.
  BusInformationRegistry::Register(kProtocol, nullptr);
  std::unique_ptr<CBusInformation> none(CreateBusInformation(kProtocol));

  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first.get(), prototype.get());
  EXPECT_NE(first.get(), second.get());
  // The local shared pointer keeps the prototype alive after its entry is gone, so it can still be
  // compared with the clones.
  EXPECT_TRUE(first->IsEqual(prototype.get()));
  EXPECT_TRUE(first->IsModified());
  EXPECT_EQ(none, nullptr);
}

}  // namespace
