// The shipped language file has an English text for every text key that the built memories name:
// the labels, help and unit keys of every parameter, the keys of every enumeration entry and bit,
// of every collection member and index-array element; and for the core's own keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/HARTIndexArray.h"
#include "DeviceModel/ParameterBase.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "foundation/LanguageSupportImpl.h"
#include "platform/com/ComApi.h"
#include "tests/DtmSpecific/TableRig.h"

namespace {

using dtmspecific_test::TableRig;
using dtmspecific_test::W;

// Every non-empty key the memory's parameters name, with where it was found.
std::set<std::pair<std::wstring, std::wstring>> KeysOf(TableRig& rig) {
  std::set<std::pair<std::wstring, std::wstring>> keys;
  auto add = [&](const _bstr_t& key, ULONG id, const wchar_t* what) {
    const std::wstring text = W(key);
    if (!text.empty()) keys.insert({text, std::to_wstring(id) + L" " + what});
  };
  for (ULONG id : rig.Ids()) {
    CParameterBase* parameter = rig.memory.GetParameter(id);
    add(parameter->GetLabel(), id, L"label");
    add(parameter->GetHelp(), id, L"help");
    if (auto* value = dynamic_cast<CPrimitiveParameter*>(parameter)) add(value->GetUnit(), id, L"unit");
    if (auto* choice = dynamic_cast<CEnumParameter*>(parameter)) {
      for (ULONG i = 0; i < choice->GetEntryCount(); ++i) {
        ULONG entry = 0;
        if (!choice->GetEntryValueAt(i, entry)) continue;
        add(choice->GetEntryKey(entry), id, L"entry");
        add(choice->GetEntrySecondKey(entry), id, L"entry help");
      }
    }
    if (auto* bits = dynamic_cast<CBitEnumParameter*>(parameter)) {
      for (ULONG i = 0; i < bits->GetEntryCount(); ++i) {
        ULONG bit = 0;
        if (!bits->GetEntryValueAt(i, bit)) continue;
        add(bits->GetEntryKey(bit), id, L"bit");
        add(bits->GetEntrySecondKey(bit), id, L"bit help");
      }
    }
    if (auto* collection = dynamic_cast<CStandardCollectionParameter*>(parameter)) {
      for (const auto& [number, member] : collection->GetMembers()) {
        add(member.nameKey, id, L"member");
        add(member.helpKey, id, L"member help");
      }
    }
    if (auto* array = dynamic_cast<CHARTIndexArray*>(parameter)) {
      for (const auto& element : array->GetElements()) {
        add(element.nameKey, id, L"element");
        add(element.helpKey, id, L"element help");
      }
    }
  }
  return keys;
}

class LanguageTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    const std::filesystem::path file = std::filesystem::path(PROJECT_SOURCE_ROOT) / "data/NLS/Language.xml";
    ASSERT_NO_THROW(texts_.SetLanguageFromFile(file.string().c_str(), L"1033", false));
  }
  void TearDown() override { CoUninitialize(); }
  CLanguageSupportImpl texts_;
};

TEST_F(LanguageTextsTest, EveryKeyOfTheBuiltMemoriesHasAnEnglishText) {
  // Online and offline with the standard parameters, and a working memory without them.
  size_t checked = 0;
  for (const auto& [online, standard] : {std::pair{true, true}, std::pair{false, true}, std::pair{true, false}}) {
    TableRig rig(online, standard);
    for (const auto& [key, where] : KeysOf(rig)) {
      ++checked;
      EXPECT_TRUE(texts_.HasText(key.c_str())) << std::string(key.begin(), key.end()) << " ("
                                               << std::string(where.begin(), where.end()) << ")";
    }
  }
  // The walk reaches the table: the code tables alone name hundreds of keys.
  EXPECT_GT(checked, 1000u);
}

TEST_F(LanguageTextsTest, TheTextsOfTheNeutralSchemeAndOfKeysThatSpellTheirText) {
  const struct {
    const wchar_t* key;
    const wchar_t* text;
  } cases[] = {
      {L"company_identification_code_17_EnumDescr", L"Manufacturer 17"},
      {L"degC", L"degC"},
      {L"Percent", L"%"},
  };
  for (const auto& c : cases) EXPECT_EQ(W(texts_.GetText(c.key)), c.text) << std::string(c.key, c.key + wcslen(c.key));
}

TEST_F(LanguageTextsTest, TheCoresOwnKeysHaveTexts) {
  for (const wchar_t* key : {L"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL", L"DTMCOREIMPL_DEVICE_IDENTITY_DLG_OK_MSG",
                             L"DTMCOREIMPL_DEVICE_IDENTITY_DLG_TITLE", L"DTMCOREIMPL_EDITACTION_RUN",
                             L"DTMCOREIMPL_SHUTDOWN_THREAD"})
    EXPECT_TRUE(texts_.HasText(key)) << std::string(key, key + wcslen(key));
}

}  // namespace
