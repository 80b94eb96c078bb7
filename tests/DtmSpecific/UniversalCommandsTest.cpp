// The device's command table with its universal and common-practice commands, built on the
// device's parameter table: build order, data lengths, decoding of hand-built replies, read and
// write selection, response codes and the names beside the ids. Expected values are typed from the
// device's HART documentation, not read from the table under test.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/CommandIdentifier.h"
#include "DeviceModel/CommandSelection.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/HARTCommand.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/LookupService.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/VirtualMemory.h"
#include "DtmSpecific/CommandInitializer.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "foundation/LanguageSupportImpl.h"
#include "platform/com/ComApi.h"
#include "tests/DtmSpecific/CommandRig.h"
#include "tests/DtmSpecific/TableRig.h"
#include "tests/support/CapturingLogger.h"

using dtmspecific_test::CommandRig;
using dtmspecific_test::Hex;
using dtmspecific_test::W;

namespace {

// The universal and common-practice commands in the order the table builds them.
const std::vector<LONG> kUniversalOrder = {0, 1, 2, 3, 6, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 34, 35, 40, 43, 44, 47, 48};

// Every command in the order the table builds them: the device's own first, 184 last.
const std::vector<LONG> kBuildOrder = {
    133, 135, 138, 140, 142, 144, 146, 148, 150, 152, 154, 156, 158, 164, 134, 139, 141,
    143, 145, 147, 149, 151, 153, 155, 157, 159, 161, 163, 165, 166, 167, 168, 169, 170,
    171, 172, 192, 193, 194, 195, 196, 198, 200, 202, 204, 206, 197, 199, 201, 203, 205,
    208, 209, 188, 189, 251, 177, 178, 130, 131, 0,   1,   2,   3,   6,   11,  12,  13,
    14,  15,  16,  17,  18,  19,  20,  22,  34,  35,  40,  43,  44,  47,  48,  184};

// The numbers built before command 13.
std::vector<LONG> BuiltBefore13() {
  // Walks the build order up to 13 and leaves 13 out. The result holds the device's own commands
  // too, because these are built first, and ends with 11 and 12.
  std::vector<LONG> before;
  for (LONG number : kBuildOrder) {
    if (number == 13) break;
    before.push_back(number);
  }
  return before;
}

// Packed ASCII: six bits a character, four characters in three bytes.
std::vector<BYTE> Packed(const std::string& text) {
  // The length has to be a multiple of four, because the inner loop reads four characters each
  // time. The callers pass 8 and 16 characters, which give 6 and 12 bytes.
  std::vector<BYTE> bytes;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    ULONG group = 0;
    // Keeping the low six bits maps upper-case letters, digits and blanks without collisions;
    // lower-case letters would turn into other characters. "VALV" gives 16, 01, 0C and 16 in hex,
    // together 0x581316, stored as 58 13 16 with the high byte first.
    for (std::size_t k = 0; k < 4; ++k) group = (group << 6) | (static_cast<BYTE>(text[i + k]) & 0x3F);
    bytes.push_back(static_cast<BYTE>(group >> 16));
    bytes.push_back(static_cast<BYTE>(group >> 8));
    bytes.push_back(static_cast<BYTE>(group));
  }
  return bytes;
}

TEST(UniversalCommands, TheAssemblerSeesTheCommandsInTheBuildOrder) {
  CommandRig rig;
  // The rig records each number as the assembler receives it, so a command that is left out,
  // doubled or moved shows here.
  EXPECT_EQ(rig.registered, kBuildOrder);
}

TEST(UniversalCommands, RequestAndReplyLengths) {
  // Lengths are in data bytes, without the status bytes of a HART reply: the 17 of command 0 begin
  // with its 254 lead byte.
  struct Case {
    LONG command;
    std::size_t request;
    ULONG reply;
  };
  const Case cases[] = {{0, 0, 17},   {1, 0, 5},    {2, 0, 8},   {3, 0, 14},  {6, 1, 1},   {11, 6, 17},
                        {12, 0, 24},  {13, 0, 21},  {14, 0, 16}, {15, 0, 17}, {16, 0, 3},  {17, 24, 24},
                        {18, 21, 21}, {19, 3, 3},   {20, 0, 32}, {22, 32, 32}, {34, 4, 4}, {35, 9, 9},
                        {40, 4, 4},   {43, 0, 0},   {44, 1, 1},  {47, 1, 1},  {48, 0, 3}};
  CommandRig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_NE(rig.assembler.GetCommand(c.command), nullptr);
    EXPECT_EQ(rig.assembler.GetExpectedReplyLength(CCommandIdentifier(c.command, 0)), c.reply);
    // The request is assembled as hex text, two characters a byte: the 21 bytes of command 18 give
    // 42 characters.
    EXPECT_EQ(W(rig.assembler.AssembleRequest(c.command, 0)).size(), 2 * c.request);
  }
}

TEST(UniversalCommands, TheIdentityReplySkipsItsLeadByteAndSplitsByteSeven) {
  CommandRig rig;
  // 254, manufacturer, device type, preambles, revisions 5, 6, 7, AD, flags, id, preambles,
  // variables, counter, extended status.
  const std::vector<BYTE> reply = {0xFE, 0x11, 0x22, 0x05, 0x07, 0x02, 0x03, 0xAD, 0x01,
                                   0x12, 0x34, 0x56, 0x08, 0x04, 0x01, 0x02, 0x00};
  ASSERT_EQ(reply.size(), 17u);
  rig.assembler.DisassembleReply(CCommandIdentifier(0, 0), Hex(reply).c_str());
  EXPECT_EQ(rig.Byte(209), 0x11);
  EXPECT_EQ(rig.Byte(210), 0x22);
  EXPECT_EQ(rig.Value(211), L"5");
  EXPECT_EQ(rig.Value(214), L"3");
  // Byte seven holds two values: 0xAD is 10101 101 in binary, so the upper five bits give 21 for
  // parameter 215 and the lower three give 5 for 216.
  EXPECT_EQ(rig.Value(215), L"21");
  EXPECT_EQ(rig.Byte(216), 5);
  // Numbers of several bytes come high byte first: 12 34 56 is 0x123456, and the counter checked
  // below is 01 02, or 258.
  EXPECT_EQ(rig.Value(218), std::to_wstring(0x123456));
  EXPECT_EQ(rig.Value(238), L"8");
  EXPECT_EQ(rig.Value(240), std::to_wstring(0x0102));
}

TEST(UniversalCommands, TagDescriptorAndDateTravelInTwentyOneBytes) {
  CommandRig rig;
  std::vector<BYTE> bytes = Packed("VALVE 01");
  const std::vector<BYTE> descriptor = Packed("FEED WATER  LINE");
  bytes.insert(bytes.end(), descriptor.begin(), descriptor.end());
  // HART dates are day, month and year since 1900, so 28, 12, 126 is 2026-12-28.
  bytes.insert(bytes.end(), {28, 12, 126});
  ASSERT_EQ(bytes.size(), 21u);
  rig.assembler.DisassembleReply(CCommandIdentifier(13, 0), Hex(bytes).c_str());
  EXPECT_EQ(rig.Value(2), L"VALVE 01");
  EXPECT_EQ(rig.Value(220), L"FEED WATER  LINE");
  EXPECT_EQ(rig.Value(221), L"2026-12-28");
  const std::string hex = Hex(bytes);
  // The parameters just decoded are encoded again for the write command 18, which must give the
  // same 21 bytes, so encoding and decoding have to be exact opposites.
  EXPECT_EQ(W(rig.assembler.AssembleRequest(18, 0)), std::wstring(hex.begin(), hex.end()));
}

TEST(UniversalCommands, SelectionOfReadAndWriteCommands) {
  // The pairs are command and transaction number. Their order counts, because the vectors are
  // compared as they stand: sensor_units is to be read by 1 before 3 and 14.
  struct Case {
    const char* name;
    ULONG id;
    std::vector<std::pair<LONG, LONG>> reads;
    std::vector<std::pair<LONG, LONG>> writes;
  };
  const Case cases[] = {
      {"sensor_units", 69, {{1, 0}, {3, 0}, {14, 0}}, {{44, 0}}},
      {"sensor_value", 68, {{1, 0}, {3, 0}}, {}},
      {"analog_value", 74, {{2, 0}, {3, 0}}, {}},
      {"input_range_units", 78, {{15, 0}}, {}},
      {"input_upper_value", 79, {{15, 0}}, {{35, 0}}},
      {"input_lower_value", 80, {{15, 0}}, {{35, 0}}},
      {"sensor_damping_value", 73, {{15, 0}}, {{34, 0}}},
      {"tag", 2, {{13, 0}}, {{18, 0}}},
      {"polling_address", 1, {}, {{6, 0}}},
      {"manufacturer_id", 209, {{0, 0}}, {}},
      {"input_transfer_function", 77, {{15, 0}}, {{47, 0}}},
      {"long_tag", 237, {{20, 0}}, {{22, 0}}},
  };
  CommandRig rig;
  // Asks the selector first whether there is a command at all, so a parameter without one gives an
  // empty list and its candidates are not requested. An example is polling_address, which has a
  // write command and no read command.
  auto candidates = [&](ULONG id, bool write) {
    std::vector<std::pair<LONG, LONG>> out;
    const LONG parameter = static_cast<LONG>(id);
    if (write ? !rig.selector.HasWriteCommand(parameter) : !rig.selector.HasReadCommand(parameter)) return out;
    for (const CCommandIdentifier& candidate : rig.selector.GetCommandIdentifiersForParameter(parameter, write))
      out.emplace_back(candidate.GetCommandNumber(), candidate.GetTransactionNumber());
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(candidates(c.id, false), c.reads);
    EXPECT_EQ(candidates(c.id, true), c.writes);
    EXPECT_EQ(rig.selector.HasWriteCommand(static_cast<LONG>(c.id)), !c.writes.empty());
  }
  // Commands 11 and 40 are no candidate of any parameter.
  for (ULONG id = 0; id <= 241; ++id)
    for (bool write : {false, true})
      for (const auto& [command, transaction] : candidates(id, write)) {
        // In HART the request of command 11 carries a tag to address a device by, and that of
        // command 40 a current to hold for a while. Sending either stores nothing in a parameter,
        // so neither may be chosen to write one.
        EXPECT_NE(command, 11) << id;
        EXPECT_NE(command, 40) << id;
      }
}

// The response-code sets, as "code type key" entries separated by ";".
const std::map<char, std::string> kSets = {
    {'A', "0 0 no_command_specific_errors;16 4 access_restricted"},
    {'B', "0 0 no_command_specific_errors"},
    {'C', "0 0 no_command_specific_errors;9 6 input_current_too_high"},
    {'D', "0 0 no_command_specific_errors;10 6 input_current_too_low"},
    {'E', "0 0 no_command_specific_errors;5 6 too_few_data_bytes_recieved"},
    {'F', "0 0 no_command_specific_errors;5 6 too_few_data_bytes_recieved;6 6 xmtr_specific_command_error;"
          "16 4 access_restricted"},
    {'G', "0 0 no_command_specific_errors;6 6 xmtr_specific_command_error;8 1 update_failure;16 4 access_restricted"},
    {'H', "0 0 no_command_specific_errors;2 3 invalid_selection;5 6 too_few_data_bytes_recieved;"
          "6 6 xmtr_specific_command_error;7 4 in_write_protect_mode;16 4 access_restricted"},
    {'I', "0 0 no_command_specific_errors;6 6 xmtr_specific_command_error;16 4 access_restricted"},
    {'J', "0 0 no_command_specific_errors;5 6 too_few_data_bytes_recieved;6 6 xmtr_specific_command_error;"
          "7 4 in_write_protect_mode;16 4 access_restricted"},
    {'K', "0 0 no_command_specific_errors;16 4 access_restricted;32 4 busy"},
    {'L', "0 0 no_command_specific_errors;5 4 too_few_data_bytes_recieved;6 4 device_specific_command_error;"
          "7 4 in_write_protect_mode;16 4 access_restricted;32 4 busy;33 4 dr_initiated;34 4 dr_running;"
          "35 4 dr_dead;36 4 dr_conflict"},
    {'M', "0 0 no_command_specific_errors;3 3 passed_parameter_too_large;4 3 passed_parameter_too_small;"
          "5 6 too_few_data_bytes_recieved;6 6 xmtr_specific_command_error;7 4 in_write_protect_mode;"
          "8 2 set_to_nearest_possible_value;16 4 access_restricted"},
    {'N', "0 0 no_command_specific_errors;2 3 invalid_selection;5 6 too_few_data_bytes_recieved;"
          "6 6 xmtr_specific_command_error;7 4 in_write_protect_mode;9 3 lower_range_value_too_high;"
          "10 3 lower_range_value_too_low;11 3 upper_range_value_too_high;12 3 upper_range_value_too_low;"
          "13 3 URV_and_LRV_out_of_limits;14 2 span_too_small;16 4 access_restricted"},
    {'O', "0 0 no_command_specific_errors;3 3 passed_parameter_too_large;4 3 passed_parameter_too_small;"
          "5 6 too_few_data_bytes_recieved;6 6 xmtr_specific_command_error;7 4 in_write_protect_mode;"
          "11 4 in_multidrop_mode;16 4 access_restricted"},
    {'P', "0 0 no_command_specific_errors;6 6 xmtr_specific_command_error;7 4 in_write_protect_mode;"
          "9 5 applied_process_too_high;10 5 applied_process_too_low;16 4 access_restricted"},
    {'Q', "0 0 no_command_specific_errors;6 6 xmtr_specific_command_error;8 1 update_in_progress;16 4 access_restricted"},
};
// The set of every command of the table.
std::map<LONG, char> SetsOfTheCommands() {
  std::map<LONG, char> sets = {
      {0, 'B'},   {1, 'G'},   {2, 'G'},   {3, 'G'},   {6, 'H'},   {11, 'B'},  {12, 'I'},  {13, 'I'},  {14, 'I'},
      {15, 'I'},  {16, 'I'},  {17, 'J'},  {18, 'J'},  {19, 'J'},  {20, 'K'},  {22, 'L'},  {34, 'M'},  {35, 'N'},
      {40, 'O'},  {43, 'P'},  {44, 'H'},  {47, 'H'},  {48, 'Q'},  {130, 'A'}, {131, 'A'}, {133, 'A'}, {134, 'A'},
      {135, 'B'}, {161, 'A'}, {163, 'A'}, {164, 'A'}, {165, 'A'}, {166, 'A'}, {167, 'C'}, {168, 'D'}, {169, 'A'},
      {170, 'A'}, {171, 'A'}, {172, 'E'}, {177, 'A'}, {178, 'A'}, {184, 'B'}, {188, 'A'}, {189, 'A'}, {192, 'F'},
      {208, 'A'}, {209, 'A'}, {251, 'A'}};
  // The two ranges fill in numbers that the list above leaves out: 48 single entries, 22 from 138
  // to 159 and 14 from 193 to 206 make the 84 commands of the table.
  for (LONG number = 138; number <= 159; ++number) sets[number] = 'A';
  for (LONG number = 193; number <= 206; ++number) sets[number] = 'A';
  return sets;
}

// Expected and built codes are both brought into the "code type key" form of the sets, so a
// difference in any of the three parts shows as one readable line.
TEST(UniversalCommands, EveryCommandCarriesTheCodesOfItsSet) {
  CommandRig rig;
  const std::map<LONG, char> setOf = SetsOfTheCommands();
  ASSERT_EQ(setOf.size(), 84u);
  std::size_t total = 0;
  for (const auto& [number, set] : setOf) {
    SCOPED_TRACE(number);
    // A null pointer stays null through dynamic_cast, so the check below covers both an unknown
    // number and a command of another class.
    auto* command = dynamic_cast<CHARTCommand*>(rig.assembler.GetCommand(number));
    ASSERT_NE(command, nullptr);
    std::map<LONG, std::string> expected;
    std::istringstream entries(kSets.at(set));
    for (std::string entry; std::getline(entries, entry, ';');) {
      std::istringstream fields(entry);
      LONG code = 0;
      // Reads just the leading number as the map key and keeps the whole entry as the value: "16 4
      // access_restricted" goes under 16.
      fields >> code;
      expected[code] = entry;
    }
    std::map<LONG, std::string> built;
    for (const auto& [code, responseCode] : command->GetResponseCodes()) {
      const std::wstring key = W(responseCode->GetDescription());
      // The code is taken from the object and not from the map key, so an object filed under a
      // wrong number shows up as a difference.
      built[code] = std::to_string(responseCode->GetCode()) + " " + std::to_string(responseCode->GetType()) + " " +
                    std::string(key.begin(), key.end());
      EXPECT_EQ(W(responseCode->GetHelp()), L"") << code;
    }
    EXPECT_EQ(built, expected);
    // Adds up the codes over the commands: set A alone has 2 codes and 55 commands, which makes
    // 110 of the 235.
    total += built.size();
  }
  EXPECT_EQ(total, 235u);
}

// One number can mean different things in different commands, so some are typed out here apart
// from the sets: code 8 is set_to_nearest_possible_value in 34, update_in_progress in 48 and
// update_failure in 1, and code 6 has type 4 in 22 but type 6 in 17.
TEST(UniversalCommands, ResponseCodesMeanWhatTheirCommandSays) {
  struct Case {
    LONG command;
    LONG code;
    LONG type;
    const wchar_t* key;
  };
  const Case cases[] = {
      {34, 8, 2, L"set_to_nearest_possible_value"}, {22, 6, 4, L"device_specific_command_error"},
      {17, 6, 6, L"xmtr_specific_command_error"},   {22, 5, 4, L"too_few_data_bytes_recieved"},
      {17, 5, 6, L"too_few_data_bytes_recieved"},   {35, 13, 3, L"URV_and_LRV_out_of_limits"},
      {48, 8, 1, L"update_in_progress"},            {1, 8, 1, L"update_failure"},
      {20, 32, 4, L"busy"},
  };
  CommandRig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + "/" + std::to_string(c.code));
    auto* command = dynamic_cast<CHARTCommand*>(rig.assembler.GetCommand(c.command));
    ASSERT_NE(command, nullptr);
    const CHARTResponseCode* code = command->GetResponseCode(c.code);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->GetType(), c.type);
    EXPECT_EQ(W(code->GetDescription()), c.key);
    EXPECT_EQ(W(code->GetHelp()), L"");
  }
  for (auto [number, count] : std::vector<std::pair<LONG, std::size_t>>{{1, 4}, {22, 10}, {35, 12}, {48, 4}}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(dynamic_cast<CHARTCommand*>(rig.assembler.GetCommand(number))->GetResponseCodes().size(), count);
  }
}

TEST(UniversalCommands, EveryRowNamesItsParametersByTheirIds) {
  dtmspecific_test::TableRig table(true, true);
  INameLookup* lookup = table.services.GetNameLookup();
  for (const CommandRow& row : kUniversalCommands)
    for (const std::vector<CommandItem>* items : {&row.request, &row.reply})
      for (const CommandItem& item : *items) {
        // A constant in a row stands for no parameter, so it has no name to look up.
        if (item.constant) continue;
        SCOPED_TRACE(std::to_string(row.command) + ": " + std::string(item.name, item.name + wcslen(item.name)));
        ASSERT_TRUE(lookup->HasName(item.name));
        EXPECT_EQ(lookup->GetIDForName(item.name), item.parameterId);
      }
}

TEST(UniversalCommands, AFailureWhileRegisteringCommandThirteenKeepsTheCommandsBeforeIt) {
  // Set up before the rig, because the rig builds the command table in its constructor and the
  // entry is written there.
  CapturingLogger log;
  // The rig's assembler refuses command 13 and the initializer catches the failure, so the rig is
  // built all the same, with the 67 commands that came earlier.
  CommandRig rig(13);
  EXPECT_EQ(rig.registered, BuiltBefore13());
  for (LONG number : BuiltBefore13()) EXPECT_NE(rig.assembler.GetCommand(number), nullptr) << number;
  // Command 13 is not just skipped: the build stops there, so the later ones are absent as well,
  // down to 184.
  for (LONG number : {13, 14, 15, 16, 17, 18, 19, 20, 22, 34, 35, 40, 43, 44, 47, 48, 184})
    EXPECT_EQ(rig.assembler.GetCommand(number), nullptr) << number;
  // The partial table still works: parameter 68 can be read by commands 1 and 3, both built before
  // the failure, and the first of them is chosen.
  const CCommandIdentifier read = rig.selector.GetCommandIdentifierForParameter(68, false);
  EXPECT_EQ(read.GetCommandNumber(), 1);
  EXPECT_EQ(rig.assembler.GetExpectedReplyLength(read), 5u);
  std::vector<LoggedEntry> entries;
  // Entries of other levels are tolerated; just those of level 1 are counted.
  for (const LoggedEntry& entry : log.Entries())
    if (entry.level == 1) entries.push_back(entry);
  ASSERT_EQ(entries.size(), 1u);
  // A search with rfind from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the location open.
  EXPECT_EQ(entries[0].location.rfind(L"CCommandInitializer::Initialize (", 0), 0u);
  EXPECT_EQ(entries[0].additionalInfo, L"assembler refused");
}

TEST(UniversalCommands, EveryDescriptionKeyHasAnEnglishTextInTheShippedLanguageFile) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  {
    // The inner block ends before CoUninitialize, so the language support and any COM objects it
    // may hold are destroyed while COM is still initialised.
    CLanguageSupportImpl texts;
    // 1033 is the Windows language id of US English.
    ASSERT_NO_THROW(texts.SetLanguageFromFile(PROJECT_SOURCE_ROOT "/data/NLS/Language.xml", L"1033", false));
    CommandRig rig;
    std::set<std::wstring> keys;
    // A set counts shared keys once: access_restricted, which many of these commands carry, is
    // just one of the 26.
    for (LONG number : kUniversalOrder)
      for (const auto& [code, responseCode] : dynamic_cast<CHARTCommand*>(rig.assembler.GetCommand(number))->GetResponseCodes())
        keys.insert(W(responseCode->GetDescription()));
    // Sets C and D, of two device-specific commands, add two keys of their own.
    EXPECT_EQ(keys.size(), 26u);
    for (const ResponseCodeSet& set : kResponseCodeSets)
      for (const ResponseCodeEntry& entry : set.codes) keys.insert(entry.descriptionKey);
    EXPECT_EQ(keys.size(), 28u);
    for (const std::wstring& key : keys) {
      SCOPED_TRACE(std::string(key.begin(), key.end()));
      // An entry with an empty text could pass this check, hence the second one on the text
      // itself.
      EXPECT_TRUE(texts.HasText(key.c_str()));
      EXPECT_FALSE(W(texts.GetText(key.c_str())).empty());
    }
  }
  CoUninitialize();
}

}  // namespace
