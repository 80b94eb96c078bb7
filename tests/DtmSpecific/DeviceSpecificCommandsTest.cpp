// The device's own commands in the command table, built on the device's parameter table: decoding
// of hand-built replies (packed bytes, the status group, the alarm switches, the counters),
// request and reply lengths, requests built from the memory, read and write selection and the
// response codes of the action commands. Expected values are typed from the device's command
// layouts, not read from the table under test.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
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
  // Goes from the highest byte down, so each pass moves what it has up by eight bits and puts the
  // next lower byte beneath it. Parameter 169, held as 0F 0C, gives 0x0C first and then 0x0C0F. An
  // ULONG has room for four bytes; the upper bytes of a longer value would be shifted out.
  for (ULONG i = parameter->GetSize(); i-- > 0;) value = (value << 8) | parameter->GetRawValue()[i];
  return value;
}

// The data bytes of each transaction of the diagnostic block, selector byte included.
const std::map<LONG, std::size_t> kDiagnosticLengths = {
    {0, 3},   {1, 9},   {2, 2},   {3, 5},   {4, 2},   {5, 5},   {6, 5},   {7, 5},   {8, 5},   {9, 5},   {10, 5}, {11, 5},
    {16, 17}, {17, 17}, {18, 17}, {19, 17}, {20, 5},  {21, 5},  {22, 5},  {23, 5},  {24, 5},  {25, 5},  {26, 5}, {27, 5},
    {28, 5},  {29, 5},  {30, 5},  {31, 5},  {32, 5},  {33, 5},  {34, 5},  {35, 5},  {36, 5},  {37, 5}};

TEST(DeviceSpecificCommands, TheCompleteTableHoldsEightyFourCommandsAndTheirRegistrations) {
  // 47 single numbers stand here; the loops below add 138 to 159 (22) and 192 to 206 (15), which
  // makes 84. The size check catches a number typed twice, because the set would swallow it
  // silently.
  std::set<LONG> numbers = {0,   1,   2,   3,   6,   11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  22,  34,
                            35,  40,  43,  44,  47,  48,  130, 131, 133, 134, 135, 161, 163, 164, 165, 166, 167,
                            168, 169, 170, 171, 172, 177, 178, 184, 188, 189, 208, 209, 251};
  for (LONG number = 138; number <= 159; ++number) numbers.insert(number);
  for (LONG number = 192; number <= 206; ++number) numbers.insert(number);
  ASSERT_EQ(numbers.size(), 84u);
  std::set<LONG> diagnostic;
  // 0 to 37 are 38 numbers; leaving out 12 to 15 gives the 34 transactions of kDiagnosticLengths.
  for (LONG t = 0; t <= 37; ++t)
    if (t < 12 || t > 15) diagnostic.insert(t);
  ASSERT_EQ(diagnostic.size(), 34u);

  CommandRig rig;
  std::size_t codes = 0;
  // Probes the whole range 0 to 255, not just the expected numbers, so a surplus command fails as
  // well as a lacking one. GetCommand's result goes through dynamic_cast, which turns a null
  // pointer into null, and the comparison below then covers both directions.
  for (LONG number = 0; number <= 255; ++number) {
    SCOPED_TRACE(number);
    auto* command = dynamic_cast<CHARTCommand*>(rig.assembler.GetCommand(number));
    ASSERT_EQ(command != nullptr, numbers.count(number) == 1);
    if (!command) continue;
    std::set<LONG> transactions;
    for (const auto& [transaction, unused] : command->GetTransactions()) transactions.insert(transaction);
    if (number == 208 || number == 209)
      EXPECT_EQ(transactions, diagnostic);
    else if (number == 130 || number == 131)
      EXPECT_EQ(transactions, (std::set<LONG>{0, 8}));
    else
      EXPECT_EQ(transactions, (std::set<LONG>{0}));
    codes += command->GetResponseCodes().size();
  }
  // A sum over the response codes of the 84 commands. It notices a code added to or dropped from a
  // command that the response code test further down doesn't list.
  EXPECT_EQ(codes, 235u);

  // Counts pairs of parameter and command, not parameters: an id carried by two read commands adds
  // two to the reads. The upper bound lies far above the device's own ids, so rows registered
  // under high numbers are counted too.
  std::size_t reads = 0, writes = 0;
  for (ULONG id = 0; id <= 46000; ++id) {
    reads += rig.Candidates(id, false).size();
    writes += rig.Candidates(id, true).size();
  }
  EXPECT_EQ(reads, 188u);
  EXPECT_EQ(writes, 144u);
}

TEST(DeviceSpecificCommands, HandWrittenRepliesSetTheParametersOfTheirLayouts) {
  struct Case {
    const char* what;
    LONG command;
    LONG transaction;
    std::vector<BYTE> reply;
    std::vector<std::pair<ULONG, ULONG>> expected;  // parameter id, value
  };
  // The three-byte argument 00 00 08 comes first, then sixteen counters of four bytes, high byte
  // first: 1, 1, 2 and, after the padding, thirteen zeros. 3 + 16 * 4 gives the 67 bytes. The
  // argument goes to parameter 190, the counters to 174 up to 189 in order.
  std::vector<BYTE> counters = {0x00, 0x00, 0x08, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2};
  counters.resize(67, 0x00);
  std::vector<std::pair<ULONG, ULONG>> counted = {{190, 8}, {174, 1}, {175, 1}, {176, 2}};
  for (ULONG id = 177; id <= 189; ++id) counted.emplace_back(id, 0);
  // In 133, 0x5A splits into the nibbles 5 (id 10) and 0xA (id 9), and 0x2D into two three-bit
  // fields of 5. 0xC0 gives bit 0x40 to id 12, shifted down to 1, while id 13 keeps its bit in
  // place as 0x80. In 135, the second byte 0x4D is shared: its bits 0x0C become the high byte of
  // id 169 above 0x0F, and its bits 0x41 go to id 170. In 188, 0xF7 sets seven switches and 0x01
  // the eighth.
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
    // A rig for each case, so that values decoded by one reply can't satisfy the expectations of
    // the next.
    CommandRig rig;
    // Start every parameter of the case away from its expected value.
    for (const auto& [id, value] : c.expected) {
      // An expected 0 starts as bytes of 0x01 and any other value starts as 0. Without this, a
      // parameter that the reply never reaches could pass on its start value, above all in the
      // case where the eight switches are expected to be 0.
      std::vector<BYTE> raw(rig.Parameter(id)->GetSize(), static_cast<BYTE>(value == 0 ? 1 : 0));
      rig.Parameter(id)->SetRawValue(raw.data());
    }
    // Checked before decoding and fatal, because a reply of the wrong length would make the value
    // mismatches that follow meaningless.
    ASSERT_EQ(rig.assembler.GetExpectedReplyLength(CCommandIdentifier(c.command, c.transaction)), c.reply.size());
    rig.assembler.DisassembleReply(CCommandIdentifier(c.command, c.transaction), Hex(c.reply).c_str());
    for (const auto& [id, value] : c.expected) EXPECT_EQ(Unsigned(rig, id), value) << "parameter " << id;
  }
}

TEST(DeviceSpecificCommands, RequestAndReplyLengths) {
  // Both lengths are in bytes. AssembleRequest returns hex text with two digits per byte, which is
  // why the check below compares its size with twice the request length: 130/8 sends 3 bytes, so 6
  // digits.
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
  // Ten pairs: an even number reads 16 bytes without sending data, and the odd number after it
  // sends 16 bytes and gets as many back. 140 pairs with 141, and 158 with 159.
  for (LONG read = 140; read <= 158; read += 2) {
    cases.push_back({read, 0, 0, 16});
    cases.push_back({read + 1, 0, 16, 16});
  }
  // These actions carry no data in either direction. 172 isn't among them because its request has
  // one data byte; it stands in the list above.
  for (LONG action : {165, 166, 167, 168, 169, 170, 171, 178, 184}) cases.push_back({action, 0, 0, 0});
  cases.insert(cases.end(), {{192, 0, 0, 9}, {196, 0, 0, 1}, {197, 0, 1, 1}, {251, 0, 0, 2}});
  for (LONG read : {193, 194, 195, 198, 200, 202, 204, 206}) cases.push_back({read, 0, 0, 4});
  for (LONG write : {199, 201, 203, 205}) cases.push_back({write, 0, 4, 4});
  // 208 sends just the selector byte and receives the whole transaction; 209 sends the whole
  // transaction and receives the same length. For transaction 17 that is 1 and 17 bytes for the
  // read, and 17 and 17 for the write.
  for (const auto& [transaction, length] : kDiagnosticLengths) {
    cases.push_back({208, transaction, 1, static_cast<ULONG>(length)});
    cases.push_back({209, transaction, length, static_cast<ULONG>(length)});
  }
  // One rig is enough for the whole list, since the loop asks for lengths and builds requests but
  // decodes no reply.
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
  // Fills the memory that the 134 request further down is built from; the bytes are those of the
  // 133 case in the reply test.
  rig.assembler.DisassembleReply(CCommandIdentifier(133, 0), "5A03C02D");
  // Mode 0 from the device makes the block writable.
  EXPECT_EQ(rig.Parameter(12)->GetHandling(), PARAMETER_HANDLING_READ_ONLY);
  // 196 reads f_inst_mode (87), which starts at 1. With the 0 from this reply the handling of
  // parameter 12 changes from read-only to read-write, although the reply doesn't carry parameter
  // 12 itself.
  rig.assembler.DisassembleReply(CCommandIdentifier(196, 0), "00");
  EXPECT_EQ(rig.Parameter(12)->GetHandling(), PARAMETER_HANDLING_READ_WRITE);
  // Clears the bit 0x40 in the third byte, so 0xC0 becomes 0x80 in the request. The other three
  // bytes come out as 133 delivered them, which shows that 134 packs the block with the same masks
  // that 133 unpacks.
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

  // Reading v_travel_seg7 fills the four segments of its transaction (0.5, 0.75, 1, 1.25), and
  // writing it sends all four after the selector.
  const CCommandIdentifier read = rig.selector.GetCommandIdentifierForParameter(130, false);
  EXPECT_EQ(read.GetCommandNumber(), 208);
  EXPECT_EQ(read.GetTransactionNumber(), 17);
  // The read request is the selector alone: transaction 17 is 0x11. The reply repeats this byte in
  // front of its four floats.
  EXPECT_EQ(W(rig.assembler.AssembleRequest(208, 17)), L"11");
  rig.assembler.DisassembleReply(read, "113F0000003F4000003F8000003FA00000");
  const float segments[] = {0.5f, 0.75f, 1.0f, 1.25f};
  for (ULONG id = 128; id <= 131; ++id) {
    float value = 0;
    // The reply has its floats with the high byte first, while the raw value is in the host's own
    // layout and can be copied straight into a float. The four values are exact in binary, so
    // comparing them for equality is sound.
    std::memcpy(&value, rig.Parameter(id)->GetRawValue(), sizeof value);
    EXPECT_EQ(value, segments[id - 128]) << "parameter " << id;
  }
  const float seven = 0.875f;  // 3F600000
  // Stores the float's bytes directly and changes just one of the four segments. In the write
  // request below, the third group turns from 3F800000 into 3F600000, while the first, second and
  // fourth repeat what the read left in the memory.
  rig.Parameter(130)->SetRawValue(reinterpret_cast<const BYTE*>(&seven));
  const CCommandIdentifier segmentWrite = rig.selector.GetCommandIdentifierForParameter(130, true);
  EXPECT_EQ(segmentWrite.GetCommandNumber(), 209);
  EXPECT_EQ(segmentWrite.GetTransactionNumber(), 17);
  EXPECT_EQ(W(rig.assembler.AssembleRequest(209, 17)), L"113F0000003F4000003F6000003FA00000");
}

TEST(DeviceSpecificCommands, SelectionOfReadAndWriteCommands) {
  using Candidates = std::vector<std::pair<LONG, LONG>>;
  // The pairs are command and transaction. An empty list means that no command of that kind
  // carries the parameter: 169 can be read but not written, 166 written but not read, and 93 has
  // neither.
  struct Case {
    const char* name;
    ULONG id;
    Candidates reads;
    Candidates writes;
  };
  // The travel segments 124 to 139 lie four to a transaction from 16 on: v_travel_seg7 is 130, six
  // after the first, so 16 + 6 / 4 gives 17. Ids 23 and 24 have no read command even though 161
  // and 163 answer with four bytes, so the reply of a write command doesn't make it a read
  // candidate.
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
      {"vf_factory_num", 94, {{192, 0}}, {}},
      {"f_temp_degc", 92, {{206, 0}}, {}},
      {"f_inst_mode", 87, {{196, 0}}, {{197, 0}}},
      {"f_cutoff_low", 91, {{204, 0}}, {{205, 0}}},
      {"v_read_value_maintenance_required", 171, {{251, 0}}, {}},
      {"v_stick_slip_N", 95, {{208, 0}}, {{209, 0}}},
      {"v_stick_slip_X", 96, {{208, 1}}, {{209, 1}}},
      {"v_stick_slip_Y", 97, {{208, 1}}, {{209, 1}}},
      {"v_stick_slip_xy_threshold", 100, {{208, 3}}, {{209, 3}}},
      {"v_stick_slip_count_threshold", 99, {{208, 4}}, {{209, 4}}},
      {"v_cycle_count_threshold", 107, {{208, 11}}, {{209, 11}}},
      {"v_travel_seg1", 124, {{208, 16}}, {{209, 16}}},
      {"v_travel_seg7", 130, {{208, 17}}, {{209, 17}}},
      {"v_travel_seg16", 139, {{208, 19}}, {{209, 19}}},
      {"v_travel_err_db_puls", 140, {{208, 20}}, {{209, 20}}},
      {"v_max_speed_plus", 148, {{208, 28}}, {{209, 28}}},
      {"v_temp_value", 157, {{208, 37}}, {{209, 37}}},
      {"f_temp_degf", 93, {}, {}},
  };
  CommandRig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the complete lists, so an additional candidate fails the case just as a wrong or
    // absent one does.
    EXPECT_EQ(rig.Candidates(c.id, false), c.reads);
    EXPECT_EQ(rig.Candidates(c.id, true), c.writes);
  }
  // The action commands are no candidate of any parameter, and no parameter has two write commands.
  for (ULONG id = 0; id <= 241; ++id) {
    SCOPED_TRACE(id);
    // A second write command would leave it open which one a changed value is sent with.
    EXPECT_LE(rig.Candidates(id, true).size(), 1u);
    for (bool write : {false, true})
      for (const auto& [command, transaction] : rig.Candidates(id, write))
        for (LONG action : {165, 166, 167, 168, 169, 170, 171, 172, 178, 184}) EXPECT_NE(command, action);
  }
}

TEST(DeviceSpecificCommands, ResponseCodesOfTheDeviceSpecificCommands) {
  // The type is compared as a plain number and the description as a text key. The pair 172/5 and
  // 192/5 shows that two commands can hold the same code with the same key.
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
      {192, 5, 6, L"too_few_data_bytes_recieved"},
      {192, 6, 6, L"xmtr_specific_command_error"},
      {209, 16, 4, L"access_restricted"},
  };
  CommandRig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + "/" + std::to_string(c.code));
    auto* command = dynamic_cast<CHARTCommand*>(rig.assembler.GetCommand(c.command));
    // Fatal, because the command is used on the next line; the same goes for the code looked up
    // there.
    ASSERT_NE(command, nullptr);
    const CHARTResponseCode* code = command->GetResponseCode(c.code);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->GetType(), c.type);
    EXPECT_EQ(W(code->GetDescription()), c.key);
  }
  // Complete code lists for five commands, in the order in which GetResponseCodes yields them. 135
  // holds 0 alone, so a code 16 given to it by mistake would fail here.
  for (const auto& [number, held] : std::vector<std::pair<LONG, std::vector<LONG>>>{
           {135, {0}}, {184, {0}}, {192, {0, 5, 6, 16}}, {208, {0, 16}}, {251, {0, 16}}}) {
    SCOPED_TRACE(number);
    std::vector<LONG> codes;
    for (const auto& [code, entry] : dynamic_cast<CHARTCommand*>(rig.assembler.GetCommand(number))->GetResponseCodes())
      codes.push_back(code);
    EXPECT_EQ(codes, held);
  }
}

// Reads the table's rows directly instead of going through the assembler. A row states both a name
// and an id, and nothing in the rows themselves keeps the two in step; a mismatch would move the
// bytes of one parameter into another.
TEST(DeviceSpecificCommands, EveryRowNamesItsParametersByTheirIds) {
  dtmspecific_test::TableRig table(true, true);
  INameLookup* lookup = table.services.GetNameLookup();
  // Holds pointers to the rows' own lists, which works because the rows outlive the test. The
  // number beside each pointer serves the trace message.
  std::vector<std::pair<LONG, const std::vector<CommandItem>*>> lists;
  for (const std::vector<CommandRow>* group : {&kDeviceSpecificCommands, &kProcessValueCommands})
    for (const CommandRow& row : *group) {
      lists.emplace_back(row.command, &row.request);
      lists.emplace_back(row.command, &row.reply);
    }
  for (const DiagnosticTransaction& transaction : kDiagnosticBlock) lists.emplace_back(208, &transaction.parameters);
  for (const auto& [command, items] : lists)
    for (const CommandItem& item : *items) {
      // A constant item stands for fixed bytes and has no parameter to look up.
      if (item.constant) continue;
      SCOPED_TRACE(std::to_string(command) + ": " + std::string(item.name, item.name + wcslen(item.name)));
      // Must come before the id comparison: for an unknown name there is no id to compare. For
      // v_travel_seg7, for instance, the lookup has to give 130.
      ASSERT_TRUE(lookup->HasName(item.name));
      EXPECT_EQ(lookup->GetIDForName(item.name), item.parameterId);
    }
}

}  // namespace
