// The device's own commands in the command table, built on the device's parameter table: decoding
// of hand-built replies (packed bytes, the status group, the alarm switches, the counters),
// request and reply lengths, requests built from the memory, read and write selection and the
// response codes of the action commands. Expected values are typed from the device's command
// layouts, not read from the table under test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceModel/CommandIdentifier.h"
#include "DtmSpecific/CommandTable.h"
#include "tests/DtmSpecific/CommandRig.h"

using dtmspecific_test::CommandRig;
using dtmspecific_test::Hex;
using dtmspecific_test::W;

namespace {

// An integer parameter's value (kept little-endian in the memory).
ULONG Unsigned(CommandRig& rig, ULONG id) {
  CPrimitiveParameter* parameter = rig.Parameter(id);
  ULONG value = 0;
  for (ULONG i = parameter->GetSize(); i-- > 0;) value = (value << 8) | parameter->GetRawValue()[i];
  return value;
}

TEST(DeviceSpecificCommands, HandWrittenRepliesSetTheParametersOfTheirLayouts) {
  struct Case {
    const char* what;
    LONG command;
    LONG transaction;
    std::vector<BYTE> reply;
    std::vector<std::pair<ULONG, ULONG>> expected;  // parameter id, value
  };
  std::vector<BYTE> counters = {0x00, 0x00, 0x08, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2};
  counters.resize(67, 0x00);
  std::vector<std::pair<ULONG, ULONG>> counted = {{190, 8}, {174, 1}, {175, 1}, {176, 2}};
  for (ULONG id = 177; id <= 189; ++id) counted.emplace_back(id, 0);
  const Case cases[] = {
      {"133 packs seven parameters into four bytes",
       133,
       0,
       {0x5A, 0x03, 0xC0, 0x2D},
       {{10, 5}, {9, 10}, {11, 3}, {13, 0x80}, {12, 1}, {14, 5}, {15, 5}}},
      {"135 splits one 3-byte status group",
       135,
       0,
       {0x71, 0x4D, 0x0F, 0x12, 0x01},
       {{168, 0x71}, {169, 0x0C0F}, {170, 0x41}, {230, 0x12}, {17, 1}}},
      {"188 with every switch on",
       188,
       0,
       {0xF7, 0x01},
       {{236, 1}, {235, 1}, {234, 1}, {233, 1}, {232, 1}, {231, 1}, {161, 1}, {162, 1}}},
      {"188 with only the unused bit 0x08",
       188,
       0,
       {0x08, 0x00},
       {{236, 0}, {235, 0}, {234, 0}, {233, 0}, {232, 0}, {231, 0}, {161, 0}, {162, 0}}},
      {"130/8 returns the argument and sixteen counters", 130, 8, counters, counted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandRig rig;
    // Start every parameter of the case away from its expected value.
    for (const auto& [id, value] : c.expected) {
      std::vector<BYTE> raw(rig.Parameter(id)->GetSize(), static_cast<BYTE>(value == 0 ? 1 : 0));
      rig.Parameter(id)->SetRawValue(raw.data());
    }
    ASSERT_EQ(rig.assembler.GetExpectedReplyLength(CCommandIdentifier(c.command, c.transaction)), c.reply.size());
    rig.assembler.DisassembleReply(CCommandIdentifier(c.command, c.transaction), Hex(c.reply).c_str());
    for (const auto& [id, value] : c.expected) EXPECT_EQ(Unsigned(rig, id), value) << "parameter " << id;
  }
}

TEST(DeviceSpecificCommands, RequestAndReplyLengths) {
  struct Case {
    LONG command;
    LONG transaction;
    std::size_t request;
    ULONG reply;
  };
  std::vector<Case> cases = {{130, 8, 3, 67},  {131, 8, 67, 67}, {130, 0, 0, 0},   {131, 0, 0, 0},   {133, 0, 0, 4},
                             {134, 0, 4, 4},   {135, 0, 0, 5},   {138, 0, 0, 12},  {139, 0, 12, 12}, {161, 0, 4, 4},
                             {163, 0, 4, 4},   {164, 0, 0, 20},  {172, 0, 1, 0},   {177, 0, 12, 12}, {188, 0, 0, 2},
                             {189, 0, 2, 2}};
  for (LONG read = 140; read <= 158; read += 2) {
    cases.push_back({read, 0, 0, 16});
    cases.push_back({read + 1, 0, 16, 16});
  }
  for (LONG action : {165, 166, 167, 168, 169, 170, 171, 178, 184}) cases.push_back({action, 0, 0, 0});
  CommandRig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + "/" + std::to_string(c.transaction));
    ASSERT_NE(rig.assembler.GetCommand(c.command), nullptr);
    EXPECT_EQ(rig.assembler.GetExpectedReplyLength(CCommandIdentifier(c.command, c.transaction)), c.reply);
    EXPECT_EQ(W(rig.assembler.AssembleRequest(c.command, c.transaction)).size(), 2 * c.request);
  }
}

TEST(DeviceSpecificCommands, RequestsAreBuiltFromTheMemory) {
  CommandRig rig;
  rig.assembler.DisassembleReply(CCommandIdentifier(133, 0), "5A03C02D");
  rig.Parameter(12)->SetRawValue(std::vector<BYTE>{0x00}.data());
  // Writing valve_action_byte alone sends the whole block.
  const CCommandIdentifier write = rig.selector.GetCommandIdentifierForParameter(12, true);
  EXPECT_EQ(write.GetCommandNumber(), 134);
  EXPECT_EQ(write.GetTransactionNumber(), 0);
  EXPECT_EQ(W(rig.assembler.AssembleRequest(134, 0)), L"5A03802D");
  // Masked request values keep to their bits: an out-of-range value does not spill into its neighbour.
  rig.Parameter(9)->SetRawValue(std::vector<BYTE>{0x1A}.data());
  EXPECT_EQ(W(rig.assembler.AssembleRequest(134, 0)), L"5A03802D");
  // 130/8 sends the argument as the memory holds it (the table's default 8).
  EXPECT_EQ(W(rig.assembler.AssembleRequest(130, 8)), L"000008");
  EXPECT_EQ(W(rig.assembler.AssembleRequest(172, 0)), L"00");
}

TEST(DeviceSpecificCommands, SelectionOfReadAndWriteCommands) {
  using Candidates = std::vector<std::pair<LONG, LONG>>;
  struct Case {
    const char* name;
    ULONG id;
    Candidates reads;
    Candidates writes;
  };
  const Case cases[] = {
      {"arg_diag_param_wr_travel", 190, {{130, 8}}, {{131, 8}}},
      {"v_travel_rate_count1", 174, {{130, 8}}, {{131, 8}}},
      {"v_travel_rate_count16", 189, {{130, 8}}, {{131, 8}}},
      {"rlm_persent_iil_data4", 23, {}, {{161, 0}}},
      {"rlm_duty_drive_signal_data4", 24, {}, {{163, 0}}},
      {"valve_action_byte", 12, {{133, 0}}, {{134, 0}}},
      {"dummy_byte_cmd_133", 13, {{133, 0}}, {{134, 0}}},
      {"rlm_status_function_check", 169, {{135, 0}}, {}},
      {"rlm_fail_safe_direction", 17, {{135, 0}}, {}},
      {"d_data4", 27, {{138, 0}}, {{139, 0}}},
      {"rlm_in16_data4", 51, {{148, 0}}, {{149, 0}}},
      {"rlm_out5_data4", 56, {{152, 0}}, {{153, 0}}},
      {"rlm_speed_data4", 34, {{158, 0}}, {{159, 0}}},
      {"rlm_iin_persent_data4", 22, {{164, 0}}, {}},
      {"v_write_ramp_end_time", 166, {}, {{177, 0}}},
      {"v_diag_alarm_temperature_alert_enabled", 162, {{188, 0}}, {{189, 0}}},
      {"v_diag_alarm_deviation_alert_enabled", 236, {{188, 0}}, {{189, 0}}},
  };
  CommandRig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rig.Candidates(c.id, false), c.reads);
    EXPECT_EQ(rig.Candidates(c.id, true), c.writes);
  }
  // The action commands are no candidate of any parameter, and no parameter has two write commands.
  for (ULONG id = 0; id <= 241; ++id) {
    SCOPED_TRACE(id);
    EXPECT_LE(rig.Candidates(id, true).size(), 1u);
    for (bool write : {false, true})
      for (const auto& [command, transaction] : rig.Candidates(id, write))
        for (LONG action : {165, 166, 167, 168, 169, 170, 171, 172, 178, 184}) EXPECT_NE(command, action);
  }
}

TEST(DeviceSpecificCommands, ResponseCodesOfTheActionCommands) {
  struct Case {
    LONG command;
    LONG code;
    LONG type;
    const wchar_t* key;
  };
  const Case cases[] = {
      {167, 9, 6, L"input_current_too_high"},
      {168, 10, 6, L"input_current_too_low"},
      {172, 5, 6, L"too_few_data_bytes_recieved"},
      {133, 16, 4, L"access_restricted"},
      {184, 0, 0, L"no_command_specific_errors"},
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
  }
  for (LONG number : {135, 184}) {
    SCOPED_TRACE(number);
    const auto& codes = dynamic_cast<CHARTCommand*>(rig.assembler.GetCommand(number))->GetResponseCodes();
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes.begin()->first, 0);
  }
}

TEST(DeviceSpecificCommands, EveryRowNamesItsParametersByTheirIds) {
  dtmspecific_test::TableRig table(true, true);
  INameLookup* lookup = table.services.GetNameLookup();
  for (const CommandRow& row : kDeviceSpecificCommands)
    for (const std::vector<CommandItem>* items : {&row.request, &row.reply})
      for (const CommandItem& item : *items) {
        if (item.constant) continue;
        SCOPED_TRACE(std::to_string(row.command) + ": " + std::string(item.name, item.name + wcslen(item.name)));
        ASSERT_TRUE(lookup->HasName(item.name));
        EXPECT_EQ(lookup->GetIDForName(item.name), item.parameterId);
      }
}

}  // namespace
