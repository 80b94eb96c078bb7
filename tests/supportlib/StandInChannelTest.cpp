// The stand-in channel as the DTM configures it and the frame reads it, and the dictionary
// registration the DTM makes with it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "SupportLibrary.h"
#include "platform/fdt/FdtTypes.h"

namespace {

std::wstring Text(BSTR b) {
  std::wstring t = platform::BstrToWString(b);
  SysFreeString(b);
  return t;
}

std::wstring Fixture(const char* name) {
  // Binary mode passes the bytes to the UTF-8 conversion without any translation of line ends.
  std::ifstream in(std::string(FRAME_TEST_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  // A file that cannot be opened ends up as an empty text, so the test fails at its comparison.
  // The loop below cuts line ends after the document, which would otherwise spoil an exact match.
  std::wstring text = platform::FromUtf8(s.str());
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  return text;
}

class StandInChannel : public RegisteredSupportLibrary {
 protected:
  void SetUp() override {
    RegisteredSupportLibrary::SetUp();
    config_ = Create<IChannelConfiguration>(CLSID_CStandInChannel);
    ASSERT_TRUE(config_);
    // This and the next assignment query the same object, so it lives until TearDown has cleared
    // all three pointers.
    channel_ = config_;
    owner_ = config_;
    ASSERT_TRUE(channel_);
    ASSERT_TRUE(owner_);
  }
  void TearDown() override {
    config_ = nullptr;
    channel_ = nullptr;
    owner_ = nullptr;
    RegisteredSupportLibrary::TearDown();
  }
  std::wstring Path() {
    BSTR path = nullptr;
    EXPECT_EQ(channel_->GetChannelPath(&path), S_OK);
    return Text(path);
  }

  IChannelConfigurationPtr config_;
  IFdtChannelPtr channel_;
  IStandInChannelPtr owner_;
};

TEST_F(StandInChannel, PathJoinsTheOwnerTagAndTheIdWithOneSlash) {
  // A tag that already ends in a slash gets no second one, while an empty tag still yields the
  // leading slash. The cases share one channel, so each setter call must also replace the value of
  // the case before.
  struct Case {
    const wchar_t* owner;
    const wchar_t* id;
    const wchar_t* path;
  } const cases[] = {
      {L"Positioner_1", L"pv_Id", L"Positioner_1/pv_Id"},
      {L"Project/", L"pv_Id", L"Project/pv_Id"},
      {L"", L"pv_Id", L"/pv_Id"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(owner_->SetOwnerSystemTag(_bstr_t(c.owner)), S_OK);
    ASSERT_EQ(config_->SetChannelId(_bstr_t(c.id)), S_OK);
    EXPECT_EQ(Path(), c.path);
  }
}

TEST_F(StandInChannel, KeepsItsParameterDocumentOnlyOnceItHasAnId) {
  const _bstr_t document(L"<FDT><FDTChannel/></FDT>");
  // Without an id both the write and the read fail with the same code; after SetChannelId the
  // identical calls succeed.
  EXPECT_EQ(config_->SetParameterXML(document), static_cast<HRESULT>(0x80040210));
  BSTR out = nullptr;
  EXPECT_EQ(config_->GetParameterXML(&out), static_cast<HRESULT>(0x80040210));
  ASSERT_EQ(config_->SetChannelId(_bstr_t(L"pv_Id")), S_OK);
  ASSERT_EQ(config_->SetParameterXML(document), S_OK);
  ASSERT_EQ(config_->GetParameterXML(&out), S_OK);
  EXPECT_EQ(Text(out), L"<FDT><FDTChannel/></FDT>");
}

TEST_F(StandInChannel, AnswersTheFrameForItsProtocolsOnly) {
  ASSERT_EQ(config_->SetChannelId(_bstr_t(L"pv_Id")), S_OK);
  ASSERT_EQ(config_->AddSupportedProtocol(_bstr_t(FdtHartProtocolId), _bstr_t(L"HART")), S_OK);
  ASSERT_EQ(config_->SetParameterXML(_bstr_t(L"<FDT a='1'/>")), S_OK);

  BSTR out = nullptr;
  // Protocol ids compare without case.
  ASSERT_EQ(channel_->GetChannelParameters(_bstr_t(L"FDT"), _bstr_t(L"036d1498-387b-11d4-86e1-00e0987270b9"), &out), S_OK);
  EXPECT_EQ(Text(out), L"<FDT a='1'/>");
  // This id differs from the supported one in a single digit, 1499 against 1498, so only a full
  // comparison refuses it.
  EXPECT_EQ(channel_->GetChannelParameters(_bstr_t(L"FDT"), _bstr_t(L"036D1499-387B-11D4-86E1-00E0987270B9"), &out),
            E_INVALIDARG);
  // The variable still held the address of the string freed by Text, so null here proves that the
  // failing call cleared its output.
  EXPECT_EQ(out, nullptr);

  // Starts as true so that the false expected below must have been written by the call.
  VARIANT_BOOL done = VARIANT_TRUE;
  // Unlike the read, a write for an unsupported protocol succeeds as a call and reports the
  // refusal through the flag alone, so callers have to check both.
  ASSERT_EQ(channel_->SetChannelParameters(_bstr_t(L"FDT"), _bstr_t(L"036D1499-387B-11D4-86E1-00E0987270B9"),
                                           _bstr_t(L"<FDT b='2'/>"), &done), S_OK);
  EXPECT_EQ(done, VARIANT_FALSE);
  ASSERT_EQ(channel_->SetChannelParameters(_bstr_t(L"FDT"), _bstr_t(FdtHartProtocolId), _bstr_t(L"<FDT b='2'/>"), &done),
            S_OK);
  EXPECT_EQ(done, VARIANT_TRUE);
  // Read back through the configuration interface: the frame and the DTM share one document.
  ASSERT_EQ(config_->GetParameterXML(&out), S_OK);
  EXPECT_EQ(Text(out), L"<FDT b='2'/>");
}

TEST_F(StandInChannel, DescribesItsProtocolsInTheProtocolsDocument) {
  BSTR out = nullptr;
  // Fails while no protocol has been added. No id is set in this test, so the protocols document,
  // unlike the parameter document, does not depend on one.
  EXPECT_EQ(config_->GetSupportedProtocolsXML(&out), static_cast<HRESULT>(0x80040210));
  ASSERT_EQ(config_->AddSupportedProtocol(_bstr_t(FdtHartProtocolId), _bstr_t(L"HART")), S_OK);
  ASSERT_EQ(config_->GetSupportedProtocolsXML(&out), S_OK);
  // The document the schema set accepts for a HART channel.
  EXPECT_EQ(Text(out), Fixture("protocols-hart.xml"));
  LONG modes = 0;
  ASSERT_EQ(config_->GetChannelModes(&modes), S_OK);
  EXPECT_EQ(modes, 4);
}

TEST_F(StandInChannel, IsFoundInTheDictionaryUnderTheNameTheDtmEntersItWith) {
  // The DTM's registration: the channel gets its id, then the dictionary takes it under the id;
  // later the channel is looked up by that name and asked for its path.
  IChannelDictionaryPtr dictionary = Create<IChannelDictionary>(CLSID_CChannelDictionary);
  ASSERT_TRUE(dictionary);
  ASSERT_EQ(owner_->SetOwnerSystemTag(_bstr_t(L"Positioner_1")), S_OK);
  IChannelConfigurationPtr configuration = channel_;
  ASSERT_TRUE(configuration);
  ASSERT_EQ(configuration->SetChannelId(_bstr_t(L"pv_Id")), S_OK);
  ASSERT_EQ(dictionary->Add(_bstr_t(L"pv_Id"), channel_), S_OK);

  // The collection is the dictionary's other interface, so the lookup sees the entry just added.
  IFdtChannelCollectionPtr collection = dictionary;
  _variant_t name(L"pv_Id");
  IFdtChannel* found = nullptr;
  ASSERT_EQ(collection->get_Item(&name, &found), S_OK);
  BSTR path = nullptr;
  ASSERT_EQ(found->GetChannelPath(&path), S_OK);
  EXPECT_EQ(Text(path), L"Positioner_1/pv_Id");
  // Gives back the reference that get_Item added for the caller.
  found->Release();
}

}  // namespace
