// The DeviceModel document written from and read into the test description's online and offline
// memories: the round trip, the version check, the checks of the stored blocks and the additional
// values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceModel/BinaryBuffer.h"
#include "DeviceModel/PersistenceService.h"
#include "DeviceModel/VirtualMemory.h"
#include "foundation/Conversions.h"
#include "platform/com/ComApi.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "tests/DeviceModel/support/FrameFaces.h"
#include "tests/DeviceModel/support/RegistryRig.h"

using namespace devicemodel_test;
using Strings = std::vector<std::wstring>;
using Bytes = std::vector<BYTE>;

namespace {

// The two texts separate the outcomes of a refused load: the first is expected for a version
// number that reads but is not 1, the second for a version that does not read, for broken XML and
// for bad blocks.
const wchar_t kMismatchLog[] = L"Error during loading Device Model data: data version mismatch or invalid data!";
const wchar_t kLoadingLog[] = L"Error during loading Device Model data.";

// COM on the test's thread, for the XML documents.
struct ComScope {
  ComScope() { EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
  ~ComScope() { CoUninitialize(); }
  // A copy would run CoUninitialize a second time for one CoInitializeEx, so copying is ruled out.
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
};

// The registry selects no memory: the service reaches both by their ids.
struct PersistenceRig : RegistryRig {
  // The texts given here differ from the log texts, so a test can tell what reached the frame from
  // what reached the log. The log is emptied last, which keeps lines from the set-up out of
  // Errors().
  PersistenceRig() : RegistryRig(Tables::Both, 0) {
    texts.SetText(L"PERSISTENCE_SERVICE_ERROR_DATA_VERSION_MISMATCH", L"Stored data of another version.");
    texts.SetText(L"PERSISTENCE_SERVICE_ERROR_LOADING_DATA", L"Stored data could not be loaded.");
    texts.SetText(L"PERSISTENCE_SERVICE_ERROR_SAVING_DATA", L"Data could not be saved.");
    ForgetLog();
  }
  // Returns a copy of the bytes, so a snapshot taken before a load keeps its values when the
  // buffer changes afterwards.
  static Bytes Contents(const CBinaryBuffer* buffer) { return Bytes(buffer->GetData(), buffer->GetData() + buffer->GetLength()); }
  // The argument false selects the committed buffer; true, used on the offline memory, gives the
  // buffer that an edit session writes to.
  Bytes Online() { return Contents(online.GetBuffer(false)); }
  Bytes Offline() { return Contents(offline.GetBuffer(false)); }
  // Every byte of the buffer set to seed + its offset.
  static void Fill(CBinaryBuffer* buffer, BYTE seed) {
    for (ULONG i = 0; i < buffer->GetLength(); ++i) {
      // The sum wraps at 256: with seed 0xA0, offset 0x5F holds 0xFF and offset 0x60 holds 0x00.
      // Neighbouring bytes differ, so a shifted block would not compare equal.
      const BYTE value = static_cast<BYTE>(seed + i);
      buffer->Write(1, &value, i);
    }
  }
  // Committed offline values, as after an applied edit session.
  void CommitOffline(BYTE seed) {
    // The session is opened first, then the edit buffer is filled, and the commit carries the
    // values into the buffer that Offline() reads. The commit also makes the service report itself
    // as modified, which several tests build on.
    offline.BeginEdit();
    Fill(offline.GetBuffer(true), seed);
    // A failed ASSERT leaves this helper and not the calling test, which runs on with the failure
    // recorded.
    ASSERT_TRUE(offline.CommitEdit());
  }
  Strings Errors() const { return LogLines(1); }
  // Keeps the error signals out of the recorded notifications and strips the 12 characters of the
  // prefix: "SignalError Data could not be saved." becomes "Data could not be saved.".
  Strings FrameErrors() {
    Strings errors;
    for (const std::wstring& line : notification.calls.Take())
      if (line.rfind(L"SignalError ", 0) == 0) errors.push_back(line.substr(12));
    return errors;
  }

  // Members are built in the order declared and destroyed in reverse, so COM is ready before the
  // service is built and is released after it has gone. XML documents that a test declares after
  // its rig are released earlier still.
  ComScope com;
  RecordingNotification notification;
  CPersistenceService persistence{&services, &registry, &notification};
};

// The empty case is answered first because data() of an empty vector may be null. Two digits stand
// for one byte: 0x0A, 0xFF gives "0AFF".
std::wstring Hex(const Bytes& bytes) {
  return bytes.empty() ? std::wstring() : Text(CConversions::to_hex_string(bytes.data(), static_cast<ULONG>(bytes.size())));
}

// The version attribute comes as a whole with its leading blank, such as " version='1'", so that
// an empty text gives a root element without a version.
std::wstring Document(const std::wstring& versionAttribute, const std::wstring& online, const std::wstring& offline) {
  return L"<DeviceModel" + versionAttribute + L"><OnlineData>" + online + L"</OnlineData><OfflineData>" + offline +
         L"</OfflineData><AdditionalData/></DeviceModel>";
}

IXMLDOMDocument2Ptr Parse(const _bstr_t& xml) { return GetXMLLoader()->LoadFromString(xml, false, GetNullNamespaceManager()); }

// The text is public so that a test can change it without the service and then see what a load
// puts back.
class Value : public IAdditionalData {
 public:
  explicit Value(std::wstring text) : value(std::move(text)) {}
  void SetValue(const _bstr_t& text) override { value = Text(text); }
  _bstr_t GetValue() override { return value.c_str(); }
  std::wstring value;
};

}  // namespace

TEST(Persistence, WritesVersionOneAndBothCommittedBuffersAsUpperCaseHex) {
  PersistenceRig t;
  // With empty memories the comparisons below would hold without proving anything.
  ASSERT_GT(t.online.GetBuffer(false)->GetLength(), 0u);
  // Starting at 0xA0 the first byte is written as "A0", so the digits contain letters and the
  // upper-case check has something to catch.
  PersistenceRig::Fill(t.online.GetBuffer(false), 0xA0);
  t.CommitOffline(0x3C);
  const _bstr_t xml = t.persistence.WriteToXML();
  ASSERT_GT(xml.length(), 0u);
  const std::wstring text = Text(xml);
  EXPECT_EQ(0u, text.find(L"<?xml version=\"1.0\"?>")) << text;
  // The template's layout between the elements is kept.
  EXPECT_NE(std::wstring::npos, text.find(L"<DeviceModel version=\"1\">\t\t\t <OnlineData>")) << text;
  IXMLDOMDocument2Ptr document = Parse(xml);
  EXPECT_EQ(L"1", Text(CXMLUtilities::GetAttributeValue(document, L"/DeviceModel", L"version", true)));
  const std::wstring online = Text(CXMLUtilities::GetNodeValue(document, L"/DeviceModel/OnlineData", true));
  EXPECT_EQ(Hex(t.Online()), online);
  // npos means that no character lies outside the set; a single lower-case "a" would give its
  // position instead.
  EXPECT_EQ(std::wstring::npos, online.find_first_not_of(L"0123456789ABCDEF"));
  EXPECT_EQ(Hex(t.Offline()), Text(CXMLUtilities::GetNodeValue(document, L"/DeviceModel/OfflineData", true)));
  // No additional value is registered in this rig, so the element is written but stays empty.
  EXPECT_FALSE(document->selectSingleNode(L"/DeviceModel/AdditionalData")->hasChildNodes());
  EXPECT_EQ(Strings{}, t.Errors());
}

TEST(Persistence, WrittenDocumentReadsBackIntoEqualBuffersAndAnUnmodifiedMemory) {
  PersistenceRig source;
  PersistenceRig::Fill(source.online.GetBuffer(false), 0x11);
  source.CommitOffline(0x80);
  // The commit alone marks the source as modified, and writing the document depends on neither
  // state nor a reset.
  ASSERT_TRUE(source.persistence.IsModified());
  const _bstr_t xml = source.persistence.WriteToXML();

  PersistenceRig target;
  // The target starts with other committed values and as modified, so both the equal bytes and the
  // cleared flag must come from the load.
  target.CommitOffline(0x05);
  target.persistence.ReadFromXML(xml);
  EXPECT_EQ(source.Online(), target.Online());
  EXPECT_EQ(source.Offline(), target.Offline());
  EXPECT_FALSE(target.persistence.IsModified());
  EXPECT_EQ(Strings{}, target.FrameErrors());
  EXPECT_EQ(Strings{}, target.Errors());
}

TEST(Persistence, UncommittedOfflineEditsAreNeitherWrittenNorKeptByALoad) {
  PersistenceRig t;
  t.CommitOffline(0x20);
  const Bytes committed = t.Offline();
  // The edit buffer now starts at 0x70 while the committed one still starts at 0x20, so the
  // document shows which of the two was written.
  PersistenceRig::Fill(t.offline.GetBuffer(true), 0x70);
  ASSERT_TRUE(t.offline.HasUncommittedChanges());
  const _bstr_t xml = t.persistence.WriteToXML();
  EXPECT_EQ(Hex(committed), Text(CXMLUtilities::GetNodeValue(Parse(xml), L"//OfflineData", true)));
  t.persistence.ReadFromXML(xml);
  EXPECT_FALSE(t.offline.HasUncommittedChanges());
  EXPECT_EQ(committed, t.Offline());
  // The load has to replace the edit buffer as well; otherwise a later commit would bring the
  // dropped 0x70 values back.
  EXPECT_EQ(committed, PersistenceRig::Contents(t.offline.GetBuffer(true)));
  EXPECT_FALSE(t.persistence.IsModified());
}

TEST(Persistence, ResetModifiedClearsTheOfflineFlag) {
  PersistenceRig t;
  EXPECT_FALSE(t.persistence.IsModified());
  t.CommitOffline(0x01);
  EXPECT_TRUE(t.persistence.IsModified());
  // The flag can be cleared through the persistence interface without a load, and the committed
  // bytes are not involved.
  t.persistence.GetPersistence()->ResetModified();
  EXPECT_FALSE(t.persistence.IsModified());
}

// One case per document that must not be loaded: how its version reads, which message the log
// and the frame get.
struct RefusedCase {
  // Also becomes the last part of the test's name.
  const char* name;
  std::wstring document;  // {on} and {off} stand for the good blocks
  // True when the version is a number other than 1; a version that is absent or not wholly a
  // number counts as a loading error.
  bool mismatch;
};

class PersistenceRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PersistenceRefused, ChangesNothingAndReports) {
  const RefusedCase& c = GetParam();
  PersistenceRig t;
  PersistenceRig::Fill(t.online.GetBuffer(false), 0x40);
  // The commit leaves the service modified, so a refused load that cleared the flag would be
  // noticed.
  t.CommitOffline(0x50);
  const Bytes online = t.Online();
  const Bytes offline = t.Offline();
  std::wstring document = c.document;
  // The good blocks take their length from the memories and their bytes from a constant, so a
  // block loaded by mistake would change the contents. What is wrong with a document then comes
  // from its case alone: "{on}0" has one digit too many.
  const Bytes good(online.size(), 0x99);
  const Bytes goodOffline(offline.size(), 0x98);
  // Replaces the first occurrence of each placeholder; documents without one, such as NotXml, pass
  // through unchanged.
  for (auto [tag, bytes] : {std::pair<std::wstring, const Bytes*>{L"{on}", &good}, {L"{off}", &goodOffline}})
    if (const size_t at = document.find(tag); at != std::wstring::npos) document.replace(at, tag.size(), Hex(*bytes));

  t.persistence.ReadFromXML(document.c_str());
  EXPECT_EQ(online, t.Online());
  EXPECT_EQ(offline, t.Offline());
  EXPECT_TRUE(t.persistence.IsModified()) << "nothing was loaded";
  EXPECT_EQ(Strings{c.mismatch ? L"Stored data of another version." : L"Stored data could not be loaded."}, t.FrameErrors());
  // One line is expected, whose second part after the separator is empty.
  EXPECT_EQ(Strings{std::wstring(c.mismatch ? kMismatchLog : kLoadingLog) + L" | "}, t.Errors());
}

// The lambda turns the case name into the test name, so names must be unique and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Documents, PersistenceRefused,
    ::testing::Values(
        RefusedCase{"BareTemplate",
                    L"<?xml version='1.0'?>\t\t\t <DeviceModel version='0'>\t\t\t <OnlineData/>\t\t\t <OfflineData/>\t\t\t "
                    L"<AdditionalData/>\t\t\t </DeviceModel>",
                    true},
        RefusedCase{"VersionTwo", Document(L" version='2'", L"{on}", L"{off}"), true},
        RefusedCase{"NoVersion", Document(L"", L"{on}", L"{off}"), false},
        RefusedCase{"VersionNotANumber", Document(L" version='one'", L"{on}", L"{off}"), false},
        RefusedCase{"VersionWithTrailingText", Document(L" version='1x'", L"{on}", L"{off}"), false},
        RefusedCase{"NotXml", L"<DeviceModel version='1'>", false},
        RefusedCase{"OnlineOddLength", Document(L" version='1'", L"{on}0", L"{off}"), false},
        RefusedCase{"OnlineShort", Document(L" version='1'", L"0102", L"{off}"), false},
        RefusedCase{"OnlineLong", Document(L" version='1'", L"{on}00", L"{off}"), false},
        RefusedCase{"OnlineEmpty", Document(L" version='1'", L"", L"{off}"), false},
        RefusedCase{"OnlineNotHex", Document(L" version='1'", L"ZZ{on}", L"{off}"), false},
        RefusedCase{"OnlineMissing", L"<DeviceModel version='1'><OfflineData>{off}</OfflineData></DeviceModel>", false}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// A bad offline block after a good online one: the online memory stays loaded, the offline one
// keeps what it had.
struct OfflineBlockCase {
  const char* name;
  std::wstring suffix;  // appended to a block of the right length
  bool cut;             // the block loses its last byte first
  // Leaves out the OfflineData element altogether; suffix and cut then have no effect on the
  // document.
  bool missing;
};

class PersistenceOfflineBlock : public ::testing::TestWithParam<OfflineBlockCase> {};

TEST_P(PersistenceOfflineBlock, LeavesTheOfflineMemoryAsItWas) {
  const OfflineBlockCase& c = GetParam();
  PersistenceRig t;
  t.CommitOffline(0x50);
  const Bytes offline = t.Offline();
  // Sized like the online memory, so the first block is accepted and the load gets as far as the
  // offline one.
  const Bytes stored(t.Online().size(), 0x42);
  Bytes storedOffline(offline.size(), 0x24);
  if (c.cut) storedOffline.pop_back();
  // For n bytes the full block has 2n digits: OddLength makes 2n + 1, Short 2n - 2 and Long 2n +
  // 4, which is two bytes too many.
  const std::wstring block = Hex(storedOffline) + c.suffix;
  const std::wstring document =
      c.missing ? L"<DeviceModel version='1'><OnlineData>" + Hex(stored) + L"</OnlineData></DeviceModel>"
                : Document(L" version='1'", Hex(stored), block);
  t.persistence.ReadFromXML(document.c_str());
  // The load is not all or nothing: the online block is already in place when the offline block
  // turns out to be bad.
  EXPECT_EQ(stored, t.Online());
  EXPECT_EQ(offline, t.Offline());
  EXPECT_EQ(offline, PersistenceRig::Contents(t.offline.GetBuffer(true)));
  EXPECT_EQ(Strings{L"Stored data could not be loaded."}, t.FrameErrors());
}

INSTANTIATE_TEST_SUITE_P(Blocks, PersistenceOfflineBlock,
                         ::testing::Values(OfflineBlockCase{"OddLength", L"0", false, false},
                                           OfflineBlockCase{"Short", L"", true, false},
                                           OfflineBlockCase{"Long", L"0000", false, false},
                                           OfflineBlockCase{"Missing", L"", false, true}),
                         [](const ::testing::TestParamInfo<OfflineBlockCase>& info) { return std::string(info.param.name); });

TEST(Persistence, AdditionalValuesAreWrittenInNameOrderAndReadBack) {
  PersistenceRig t;
  Value zeta(L"last");
  Value alpha(L"first");
  // Registered against the name order, so Alpha standing before Zeta in the document cannot come
  // from the order of registration.
  t.persistence.RegisterAdditionalData(&zeta, L"Zeta");
  t.persistence.RegisterAdditionalData(&alpha, L"Alpha");
  Value other(L"ignored");
  // A name that is already taken keeps its first object; the later registration has no effect.
  t.persistence.RegisterAdditionalData(&other, L"Alpha");
  EXPECT_EQ(&alpha, t.persistence.GetAdditionalData(L"Alpha"));
  EXPECT_EQ(nullptr, t.persistence.GetAdditionalData(L"Beta"));

  const _bstr_t xml = t.persistence.WriteToXML();
  IXMLDOMDocument2Ptr document = Parse(xml);
  const std::wstring text = Text(xml);
  // The blank after the name belongs to the search because the value follows as an attribute,
  // named like its element.
  const size_t alphaAt = text.find(L"<Alpha ");
  ASSERT_NE(std::wstring::npos, alphaAt) << text;
  EXPECT_LT(alphaAt, text.find(L"<Zeta ")) << text;
  EXPECT_EQ(L"first", Text(CXMLUtilities::GetAttributeValue(document, L"/DeviceModel/AdditionalData/Alpha", L"Alpha", true)));
  EXPECT_EQ(L"last", Text(CXMLUtilities::GetAttributeValue(document, L"/DeviceModel/AdditionalData/Zeta", L"Zeta", true)));

  // Both values are changed after writing, so the texts checked at the end can only come from the
  // document. The commit adds a modified state for the load to clear.
  alpha.value = L"changed";
  zeta.value = L"changed";
  t.CommitOffline(0x33);
  t.persistence.ReadFromXML(xml);
  EXPECT_EQ(L"first", alpha.value);
  EXPECT_EQ(L"last", zeta.value);
  EXPECT_FALSE(t.persistence.IsModified());
}

TEST(Persistence, AdditionalValueWithoutItsNodeIsLeftAlone) {
  PersistenceRig t;
  // Written before the registration, so the document holds no Later node. Unlike a missing memory
  // block, this is no error and the value stays.
  const _bstr_t xml = t.persistence.WriteToXML();
  Value later(L"kept");
  t.persistence.RegisterAdditionalData(&later, L"Later");
  t.persistence.ReadFromXML(xml);
  EXPECT_EQ(L"kept", later.value);
  EXPECT_EQ(Strings{}, t.FrameErrors());
}
