// The shipped language file has an English text for every text key that the built memories name:
// the labels, help and unit keys of every parameter, the keys of every enumeration entry and bit,
// of every collection member and index-array element; for the core's own keys; and for every message key
// that the DTM shows, with the placeholders that the code fills. No key is given twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/HARTIndexArray.h"
#include "DeviceModel/ParameterBase.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "foundation/LanguageSupportImpl.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoaderImpl.h"
#include "platform/com/ComApi.h"
#include "platform/com/Format.h"
#include "DeviceModel/DescriptionInitializers.h"
#include "tests/DtmSpecific/MenuRecorder.h"
#include "tests/DtmSpecific/TableRig.h"

namespace {

using dtmspecific_test::TableRig;
using dtmspecific_test::W;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::filesystem::path ShippedLanguageFile() {
  return std::filesystem::path(PROJECT_SOURCE_ROOT) / "data/NLS/Language.xml";
}

// The printf conversions of a text ("%%" is none).
size_t ConversionCount(const std::wstring& text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'%') continue;
    if (i + 1 < text.size() && text[i + 1] == L'%') {
      ++i;
      continue;
    }
    ++count;
  }
  return count;
}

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
    ASSERT_NO_THROW(texts_.SetLanguageFromFile(ShippedLanguageFile().string().c_str(), L"1033", false));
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

// The keys of the messages, titles and labels that the DTM shows as their text stands: none is
// formatted, so none may carry a printf conversion or a "{0}".
TEST_F(LanguageTextsTest, EveryMessageKeyOfTheDtmHasAnEnglishTextThatStandsAsItIs) {
  const wchar_t* const keys[] = {
      // communication with the device
      L"COMMUNICATION_SERVICE_ERROR_COMM_SYNC", L"RESPONSE_CODE", L"DEVICE_COMMUNICATION_ERROR",
      L"COMMAND_SELECTOR_NO_COMMAND_READ", L"COMMAND_SELECTOR_NO_COMMAND_WRITE",
      // the device's identity
      L"ERROR_IDENTIFICATION", L"ERROR_READING_COMMAND_0", L"ERROR_CONNECTED_DEVICE",
      // upload, download and the data set's lock
      L"UPLOAD_SERVICE_PROGRESS", L"DOWNLOAD_SERVICE_PROGRESS", L"DOWNLOAD_SERVICE_UNAPPLIED_DATA",
      L"LOCKING_DATASET_FAILED_UPLOAD_PARAMETERS_NOT_PERFORMED", L"LOCKING_DATASET_FAILED_DOWNLOAD_PARAMETERS_NOT_PERFORMED",
      // saving and loading the data set
      L"PERSISTENCE_SERVICE_ERROR_SAVING_DATA", L"PERSISTENCE_SERVICE_ERROR_LOADING_DATA",
      L"PERSISTENCE_SERVICE_ERROR_DATA_VERSION_MISMATCH",
      // the device model
      L"ERROR_CREATING_DEVICE_MODEL", L"ERROR_CREATING_OPERATIONS", L"ERROR_CREATING_EXPORT_SERVICE",
      L"AUDIT_TRAIL_NOT_STARTED", L"UNKNOWN_VIRTUAL_MEMORY", L"INVALID_INDEX", L"UISERVICE_UNKNOWN_FAIL",
      L"UISERVICE_NONEXISTENT_PARAM", L"UISERVICE_NONEXISTENT_VIEW", L"UISERVICE_UNKNOWN_ERROR",
      // an enumeration value without an entry, shown through GetText and through GetFormattedText
      L"UNKNOWN_VALUE",
      // parameter values
      L"COLLECTION_PARAMETER_NOT_FOUND", L"COLLECTION_DUPLICATE_PARAMETER", L"DATATYPE_UNSUPPORTED_OPERATION",
      L"DATATYPE_NOT_SUPPORTED", L"DATEPARAMETER_INVALID_DATE_FORMAT", L"DATETIME_PARAMETER_INVALID_FORMAT_DAYOFMONTH",
      L"DATETIME_PARAMETER_INVALID_FORMAT_MONTH", L"DATETIME_PARAMETER_INVALID_FORMAT_YEAR",
      L"EDMERROR_ENGINEERING_VALUE_STRING_LENGTH_MISMATCH", L"EDMERROR_INVALID_BIT_STRING_FORMAT",
      L"EDMERROR_INVALID_NUMBER_FORMAT", L"EDMERROR_INVALID_PACKED_ASCII_STRING",
      L"EDMERROR_INVALID_PACKED_ASCII_STRING_LENGTH", L"EDMERROR_INVALID_PACKED_ASCII_ARRAY_LENGTH",
      L"ENUMPARAMETER_EMPTY_STRING", L"ENUMPARAMETER_INVALID_VALUE", L"ENUMPARAMETER_VALUE_NOT_DEFINED",
      L"FF_OCTET_PARAMETER_INVALID_FORMAT",
      // the export service (followed by a blank and a name, or by an id)
      L"EXPORT_SERVICE_UNKNOWN_PARAM", L"EXPORT_SERVICE_ERROR_SETTING_PARAM",
      L"EXPORT_SERVICE_ERROR_SETTING_PARAM_UNKNOWN_REASON",
      // documentation and printing
      L"DOCUMENTATION_PREPARE_DOCUMENTATION_PROGRESS_TITLE", L"DOCUMENTATION_SERVICE_CONSTRUCTING_ERROR",
      L"ERROR_UPLOAD_PRINT", L"CANNOT_PRINT_MESSAGE", L"PRINT_TIP_TITLE", L"PRINT_TIP_MESSAGE",
      // device methods
      L"METHOD_CANNOT_CANCEL", L"METHOD_LABEL_OK", L"METHOD_LABEL_CANCEL", L"METHOD_START_NO_HELP_AVAILABLE",
      L"METHOD_START_SCREEN_NOTE", L"DISPLAY_RESPONSE_STATUS",
      // edit actions and the items of the online user interface
      L"PREEDIT_ACTION_DEVICE_DISCONNECT", L"POSTEDIT_ACTION_DEVICE_DISCONNECT", L"ID_CATEGORY_OF_DEVICE",
      L"ID_MANUFACTURER",
  };
  for (const wchar_t* key : keys) {
    SCOPED_TRACE(Narrow(key));
    _bstr_t found;
    ASSERT_TRUE(texts_.FindText(key, found));
    const std::wstring text = W(found);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(ConversionCount(text), 0u) << Narrow(text);
    EXPECT_EQ(text.find(L"{0}"), std::wstring::npos) << Narrow(text);
  }
}

// The texts that the code uses as printf formats: filled with the arguments the code passes, of the
// types it passes them in, each argument shows in the code's order, and the text has no conversion
// beyond them (a conversion without an argument prints nothing).
TEST_F(LanguageTextsTest, EveryFormattedTextHasThePlaceholdersTheCodeFills) {
  // The text arguments point into these; they outlive the cases.
  const std::wstring label = L"Travel sensor";
  const std::wstring description = L"Access restricted";
  const std::wstring name = L"f_inst_mode";
  const struct {
    const wchar_t* key;
    std::vector<platform::FormatArg> arguments;
    std::vector<std::wstring> shown;
  } cases[] = {
      // the label text of the parameter
      {L"COMMUNICATION_SERVICE_ERROR_READING_PARAM", {label}, {label}},
      {L"ERROR_WRITING_PARAM", {label}, {label}},
      // a parameter id
      {L"COMMUNICATION_SERVICE_PARAM_NOT_EXIST", {LONG(4711)}, {L"4711"}},
      {L"PARAMETER_ID_DUPLICATE", {LONG(4711)}, {L"4711"}},
      {L"PARAMETER_ID_NOT_FOUND", {LONG(4711)}, {L"4711"}},
      // command and transaction; then the response code (a byte) and its description
      {L"COMMUNICATION_HART_RETRIES_EXCEEDED", {LONG(159), LONG(61)}, {L"159", L"61"}},
      {L"HART_COMMUNICATION_SERVICE_RESPONSE_CODE_MESSAGE",
       {LONG(159), LONG(61), BYTE(203), description},
       {L"159", L"61", L"203", description}},
      // the parameter's name (and for the upload its id)
      {L"UPLOAD_SERVICE_ERROR_READING_PARAM", {name, LONG(87)}, {name, L"87"}},
      {L"DOWNLOAD_SERVICE_ERROR_WRITING_PARAM", {name}, {name}},
      // expected manufacturer and device type, then the received ones
      {L"ERROR_MISMATCH_COMMAND_0_HART_RLM_V2",
       {unsigned(231), unsigned(139), unsigned(17), unsigned(200)},
       {L"231", L"139", L"17", L"200"}},
      // the range's bounds times the scale factor; the string's length
      {L"EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE", {-199.9, 199.5}, {L"-199.9", L"199.5"}},
      {L"EDMERROR_ENGINEERING_VALUE_STRING_LENGTH_EXCEEDED", {LONG(32)}, {L"32"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.key));
    _bstr_t found;
    ASSERT_TRUE(texts_.FindText(c.key, found));
    const std::wstring pattern = W(found);
    EXPECT_EQ(ConversionCount(pattern), c.arguments.size()) << Narrow(pattern);
    const std::wstring text = platform::FormatWArgs(pattern, c.arguments.data(), c.arguments.size());
    size_t at = 0;
    for (const std::wstring& shown : c.shown) {
      const size_t next = text.find(shown, at);
      EXPECT_NE(next, std::wstring::npos) << Narrow(shown) << " after position " << at << " in: " << Narrow(text);
      if (next != std::wstring::npos) at = next + shown.size();
    }
  }
}

// The shipped file parses, every entry names a key and has an English text, and no key is given
// twice: the language support keeps the last of two texts of a key, so the first would be dead.
// The menu trees' item labels and caption keys (in braces) name texts of the file.
TEST_F(LanguageTextsTest, EveryLabelAndCaptionKeyOfTheMenuTreesHasAnEnglishText) {
  dtmspecific_test::MenuRecorder recorder;
  CMenuInitializer(&recorder).Initialize();
  std::set<std::wstring> keys;
  for (const dtmspecific_test::MenuCall& call : recorder.calls) {
    if (call.op == "BeginMenuItem") keys.insert(call.label);
    if (call.op == "AddCaption" && !call.text.empty()) keys.insert(call.text);
  }
  EXPECT_EQ(keys.size(), 32u + 5);
  for (const std::wstring& key : keys) {
    ASSERT_GT(key.size(), 2u);
    ASSERT_EQ(key.front(), L'{') << Narrow(key);
    ASSERT_EQ(key.back(), L'}') << Narrow(key);
    const std::wstring bare = key.substr(1, key.size() - 2);
    EXPECT_TRUE(texts_.HasText(bare.c_str())) << Narrow(key);
  }
}

TEST_F(LanguageTextsTest, TheShippedFileGivesEveryKeyOnce) {
  CXMLLoaderImpl loader;
  CNullNamespaceManager noNamespaces;
  IXMLDOMDocument2Ptr document = loader.LoadFromFile(ShippedLanguageFile().string().c_str(), false, noNamespaces);
  ASSERT_TRUE(document) << Narrow(W(loader.GetLastErrorText()));
  IXMLDOMNodeListPtr entries = document->selectNodes(L"/texts/text");
  std::map<std::wstring, int> count;
  for (IXMLDOMNodePtr entry = entries->nextNode(); entry; entry = entries->nextNode()) {
    IXMLDOMNodePtr key = entry->selectSingleNode(L"@key");
    ASSERT_TRUE(key) << Narrow(W(entry->Getxml()));
    EXPECT_TRUE(entry->selectSingleNode(L"locale[@code='en']")) << Narrow(W(key->Gettext()));
    ++count[W(key->Gettext())];
  }
  // The file holds the parameter table's texts and the messages' texts.
  EXPECT_GT(count.size(), 1600u);
  for (const auto& [key, times] : count) EXPECT_EQ(times, 1) << Narrow(key);
  // Every text element is a child of the root: none is hidden where the language support does not look.
  EXPECT_EQ(document->selectNodes(L"//text")->Getlength(), entries->Getlength());
}

}  // namespace
