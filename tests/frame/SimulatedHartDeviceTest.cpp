// The simulated HART device behind the stand-in frame's HART channel, asked the way a DTM asks it:
// FDT HART request documents into the channel, the channel's answers at the DTM's sink. The
// layouts and values the tests expect are written here from the device's command layouts, not
// taken from the device's tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "frame/HartChannel.h"
#include "frame/PackedAscii.h"
#include "frame/SimulatedHartDevice.h"
#include "HartTestSupport.h"
#include "platform/com/ComApi.h"
#include "platform/win32/VirtualClock.h"

namespace {

using frame::HartChannel;
using frame::HartDate;
using frame::ReplyData;
using frame::SimulatedHartDevice;
using frame::SimulatedHartIdentity;
using harttest::ConnectDocument;
using harttest::ExchangeDocument;
using harttest::RecordingSink;
using harttest::Value;
using Bytes = std::vector<BYTE>;

// n bytes 0x11, 0x12, ... (from another start with first).
Bytes Pattern(size_t n, BYTE first = 0x11) {
  Bytes bytes(n);
  // The cast lets the count wrap past 0xFF to 0x00. Consecutive values make a shifted, swapped or
  // dropped byte show up in a comparison, which a constant fill would hide.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<BYTE>(first + i);
  return bytes;
}

// The head is taken by value, so the caller's vector stays unchanged and one pattern can serve
// several requests.
Bytes Join(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// A range that runs past the end gives an empty result, so a reply that is too short fails the
// caller's comparison instead of being read out of bounds.
Bytes Slice(const Bytes& bytes, size_t offset, size_t length) {
  if (offset + length > bytes.size()) return {};
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
               bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// One answer as the DTM's sink got it.
struct Answer {
  std::wstring error;  // the FDT communication error ("busy", ...); empty for a HART answer
  // Stays -1 when the channel reported a communication error, because Read then returns before it
  // looks at the other nodes.
  int command = -1;
  Bytes data;
  int deviceStatus = -1;
  bool communicationStatus = false;  // Status/CommunicationStatus in place of CommandResponse
  int status = -1;                   // the response code or the communication status
  ULONGLONG tick = 0;                // the platform clock when the sink got it
};

int Number(const std::wstring& text) { return text == L"<none>" ? -1 : std::stoi(text); }

// The communication error is looked for first, because such a response holds no HART answer.
// Otherwise the answer is taken apart node by node; absent numbers end as -1 and absent data as an
// empty vector.
Answer Read(const std::wstring& response) {
  Answer answer;
  const std::wstring error = Value(response, L"/hart:FDT/fdt:CommunicationError/@communicationError");
  if (error != L"<none>") {
    answer.error = error;
    return answer;
  }
  answer.command = Number(Value(response, L"/hart:FDT/hart:DataExchangeResponse/@commandNumber"));
  const std::wstring data = Value(response, L"//hart:DataExchangeResponse/fdt:CommunicationData/@byteArray");
  if (data != L"<none>") {
    EXPECT_TRUE(frame::HartDocuments::ParseByteArray(data, answer.data));
  }
  answer.deviceStatus = Number(Value(response, L"//hart:Status/@deviceStatus"));
  const int code = Number(Value(response, L"//hart:Status/hart:CommandResponse/@value"));
  const int communication = Number(Value(response, L"//hart:Status/hart:CommunicationStatus/@value"));
  // The presence of the element decides, not its value, since Number gives -1 only for a missing
  // node. Command 2 answered with communication status 0x82 thus gives communicationStatus true
  // and status 130.
  answer.communicationStatus = communication >= 0;
  answer.status = answer.communicationStatus ? communication : code;
  return answer;
}

class SimulatedHartDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // Each test gets a new device with its initial fields, polling address 0 and tag "FCV-101"
    // among them. The test and the channel work on the same object, so faults and fields set here
    // show in the channel's next answers.
    device = std::make_shared<SimulatedHartDevice>();
    ASSERT_EQ(HartChannel::Create({}, device, channel), S_OK);
    sink = new RecordingSink(true);
  }
  void TearDown() override {
    // The COM references are dropped before CoUninitialize. Left to the member destructors they
    // would be released only after COM had been closed for this thread.
    channel = nullptr;
    sink = nullptr;
    CoUninitialize();
  }

  // Ids differ within a test because the counter grows with each call; the first ends in
  // 000000000001. The text is 36 characters plus the terminator, which fits the buffer of 40.
  std::wstring NextId() {
    wchar_t text[40];
    swprintf(text, 40, L"2B7D9E40-51A3-4C6F-8E12-%012d", ++lastId);
    return text;
  }

  // The sink's call with the invoke id, once it came.
  bool WaitForCall(const std::wstring& invokeId, harttest::SinkCall& found) {
    // Each try searches a fresh list of the sink's calls. The first match wins, and found is
    // written only on a match, so on a false result it still holds what the caller put there.
    return RecordingSink::Until(
        [&] {
          for (const harttest::SinkCall& call : sink->Calls()) {
            if (call.invokeId == invokeId) {
              found = call;
              return true;
            }
          }
          return false;
        });
  }
  // Looks once and does not wait. A false result proves that an answer is held back only after a
  // later request has been answered, which is how the late-answer tests use it.
  bool HasCall(const std::wstring& invokeId) const {
    for (const harttest::SinkCall& call : sink->Calls()) {
      if (call.invokeId == invokeId) return true;
    }
    return false;
  }

  // Connects at the short address and waits for the answer: the new connection's reference, or
  // empty with the communication error in *error.
  std::wstring Connect(int address, std::wstring* error = nullptr) {
    // When the call itself is refused, this returns before ConnectAnswer runs, so *error keeps its
    // old value. Only an answered connect sets it.
    const std::wstring invokeId = PostConnect(address);
    if (invokeId.empty()) return L"";
    return ConnectAnswer(invokeId, error);
  }
  // The connect request alone: its invoke id, empty when the call answered FALSE.
  std::wstring PostConnect(int address) {
    const std::wstring invokeId = NextId();
    VARIANT_BOOL accepted = VARIANT_FALSE;
    // A refusal comes back through the accepted flag while the HRESULT is still S_OK, so the two
    // are checked apart: the HRESULT here, the flag through the returned invoke id.
    EXPECT_EQ(channel->ConnectRequest(sink, _bstr_t(invokeId.c_str()), _bstr_t(FdtHartProtocolId),
                                      _bstr_t(ConnectDocument(L"PT-101", std::to_wstring(address)).c_str()), &accepted),
              S_OK);
    return accepted == VARIANT_TRUE ? invokeId : L"";
  }
  std::wstring ConnectAnswer(const std::wstring& invokeId, std::wstring* error = nullptr) {
    const size_t answered = channel->Answers().size();
    harttest::SinkCall call;
    EXPECT_TRUE(WaitForCall(invokeId, call));
    EXPECT_TRUE(channel->WaitForAnswers(answered + 1, INFINITE));  // filed once the sink's call returned
    const std::wstring failure = Value(call.response, L"/hart:FDT/fdt:CommunicationError/@communicationError");
    // A successful connect writes an empty text, so the caller may use one variable for several
    // connects without clearing it.
    if (error) *error = failure == L"<none>" ? L"" : failure;
    if (failure != L"<none>") return L"";
    // The newest connection becomes the one Post sends on. A failed connect has already returned
    // above, so the earlier reference stays in use.
    reference = Value(call.response, L"//hart:ConnectResponse/@communicationReference");
    return reference;
  }

  // Sends one command on the connection: its invoke id (empty when the call answered FALSE).
  std::wstring Post(int command, const Bytes& bytes = {}) {
    // Starts as FALSE so that a call which never sets the flag counts as refused.
    const std::wstring invokeId = NextId();
    VARIANT_BOOL accepted = VARIANT_FALSE;
    const std::wstring document =
        ExchangeDocument(std::to_wstring(command), reference, frame::HartDocuments::ByteArrayText(bytes));
    EXPECT_EQ(channel->TransactionRequest(_bstr_t(invokeId.c_str()), _bstr_t(document.c_str()), &accepted), S_OK);
    EXPECT_EQ(accepted, VARIANT_TRUE);
    return accepted == VARIANT_TRUE ? invokeId : L"";
  }
  // Waits for the answer to this invoke id only, so answers to other requests may arrive in
  // between. An empty id, from a refused Post, is reported as a failure at once instead of being
  // waited for.
  Answer AnswerTo(const std::wstring& invokeId) {
    harttest::SinkCall call;
    if (invokeId.empty() || !WaitForCall(invokeId, call)) {
      ADD_FAILURE() << "no answer";
      return {};
    }
    // A transaction's answer has to come through the transaction callback; the same invoke id on
    // another sink method would be a channel error.
    EXPECT_EQ(call.method, L"OnTransactionResponse");
    Answer answer = Read(call.response);
    answer.tick = call.tick;
    return answer;
  }
  // Posts one request and waits for its answer, so requests sent this way reach the device
  // strictly one after the other. It must not be used where the device is told not to answer;
  // those tests call Post alone.
  Answer Send(int command, const Bytes& bytes = {}) { return AnswerTo(Post(command, bytes)); }

  std::shared_ptr<SimulatedHartDevice> device;
  CComPtr<HartChannel> channel;
  CComPtr<RecordingSink> sink;
  std::wstring reference;
  int lastId = 0;
};

// Expects a regular answer with response code 0.
void ExpectData(const Answer& answer, const Bytes& data) {
  // Device status is not compared here; the tests that care about it read it from the Answer
  // themselves.
  EXPECT_EQ(answer.error, L"");
  EXPECT_FALSE(answer.communicationStatus);
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.data, data);
}

// --- the command set ----------------------------------------------------------------------------------

TEST_F(SimulatedHartDeviceTest, EveryCommandAnswersCodeZeroWithItsReplyLength) {
  // An assertion rather than an expectation: without a connection there is no reference to put in
  // the later requests.
  ASSERT_FALSE(Connect(0).empty());
  // Command 11 is answered only for the device's own tag, so the request takes it from the device
  // instead of using a pattern.
  const Bytes tag = device->Field("tag");
  struct Row {
    int command;
    Bytes request;
    size_t replyLength;
    bool echoes = false;  // the reply is the request
  };
  // Builds the row of a write whose reply repeats its request. write(17, 24) sends 0x11 to 0x28
  // and expects the same 24 bytes back.
  auto write = [](int command, size_t length) { return Row{command, Pattern(length), length, true}; };
  // The order matters: 11 has to run before 18, which overwrites the tag held in the 11 row.
  // Command 130 has two rows because without data it answers nothing, while a three-byte argument
  // brings back the argument plus sixteen four-byte counters, 3 + 64 = 67.
  std::vector<Row> rows = {
      {0, {}, 17},        {1, {}, 5},          {2, {}, 8},          {3, {}, 14},         write(6, 1),
      {11, tag, 17},      {12, {}, 24},        {13, {}, 21},        {14, {}, 16},        {15, {}, 17},
      {16, {}, 3},        write(17, 24),       write(18, 21),       write(19, 3),        {20, {}, 32},
      write(22, 32),      write(34, 4),        write(35, 9),        write(40, 4),        {43, {}, 0},
      write(44, 1),       write(47, 1),        {48, {}, 3},
      {130, {}, 0},       {130, Pattern(3), 67}, {131, {}, 0},      write(131, 67),
      {133, {}, 4},       write(134, 4),       {135, {}, 5},        {138, {}, 12},       write(139, 12),
      {164, {}, 20},      {165, {}, 0},        {166, {}, 0},        {167, {}, 0},        {168, {}, 0},
      {169, {}, 0},       {170, {}, 0},        {171, {}, 0},        {172, {0x00}, 0},    write(161, 4),
      write(163, 4),      write(177, 12),      {178, {}, 0},        {184, {}, 0},        {188, {}, 2},
      write(189, 2),      {192, {}, 9},        {193, {}, 4},        {194, {}, 4},        {195, {}, 4},
      {196, {}, 1},       write(197, 1),       {198, {}, 4},        write(199, 4),       {200, {}, 4},
      write(201, 4),      {202, {}, 4},        write(203, 4),       {204, {}, 4},        write(205, 4),
      {206, {}, 4},       {251, {}, 2},
  };
  // 140/141 to 158/159: four floats each.
  for (int command = 140; command <= 158; command += 2) {
    // Even numbers read and the following odd number writes the same layout, which adds ten pairs,
    // or twenty commands, to the table.
    rows.push_back({command, {}, 16});
    rows.push_back(write(command + 1, 16));
  }
  // The diagnostic block: selector byte and data length of each transaction.
  const std::pair<BYTE, size_t> block[] = {
      {0x00, 3},  {0x01, 9},  {0x02, 2},  {0x03, 5},  {0x04, 2},  {0x05, 5},  {0x06, 5},  {0x07, 5},  {0x08, 5},
      {0x09, 5},  {0x0A, 5},  {0x0B, 5},  {0x10, 17}, {0x11, 17}, {0x12, 17}, {0x13, 17}, {0x14, 5},  {0x15, 5},
      {0x16, 5},  {0x17, 5},  {0x18, 5},  {0x19, 5},  {0x1A, 5},  {0x1B, 5},  {0x1C, 5},  {0x1D, 5},  {0x1E, 5},
      {0x1F, 5},  {0x20, 5},  {0x21, 5},  {0x22, 5},  {0x23, 5},  {0x24, 5},  {0x25, 5},
  };
  for (const auto& [selector, length] : block) {
    // The lengths in the block count the selector byte, so the write pattern is one byte shorter.
    // Selector 0x00 with length 3 is written as 00 40 41 and read by sending 00 alone.
    rows.push_back({208, {selector}, length});
    rows.push_back({209, Join({selector}, Pattern(length - 1, 0x40)), length, true});
  }
  // A set, because 130, 131, 208 and 209 fill several rows each. It also tells the sweep at the
  // end which commands to leave out.
  std::set<int> numbers;
  for (const Row& row : rows) numbers.insert(row.command);
  ASSERT_EQ(numbers.size(), 84u);  // the table above names every command of the device

  for (const Row& row : rows) {
    SCOPED_TRACE("command " + std::to_string(row.command) + " with " + std::to_string(row.request.size()) + " bytes");
    const Answer answer = Send(row.command, row.request);
    EXPECT_EQ(answer.error, L"");
    EXPECT_EQ(answer.command, row.command);
    EXPECT_FALSE(answer.communicationStatus);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.deviceStatus, 0);
    // Has to stop the test on a mismatch, since the checks below index into the data.
    ASSERT_EQ(answer.data.size(), row.replyLength);
    if (row.echoes) {
      EXPECT_EQ(answer.data, row.request);
    }
    if (row.command == 0 || row.command == 11) {
      EXPECT_EQ(answer.data[0], 0xFE);
    }
    if (row.command == 208) {
      EXPECT_EQ(answer.data[0], row.request[0]);
    }
  }
  // Any other command is not implemented.
  for (int command = 0; command < 256; ++command) {
    // With 84 commands served, the remaining 172 of the 256 possible numbers are sent here without
    // data, and each has to answer code 64.
    if (numbers.count(command)) continue;
    SCOPED_TRACE("command " + std::to_string(command));
    const Answer answer = Send(command);
    EXPECT_EQ(answer.status, 64);
    EXPECT_TRUE(answer.data.empty());
  }
}

TEST_F(SimulatedHartDeviceTest, CommandZeroAnswersTheFamilysIdentity) {
  ASSERT_FALSE(Connect(0).empty());
  const Answer answer = Send(0);
  ASSERT_EQ(answer.data.size(), 17u);
  // Values of several bytes go out high byte first, the device id in bytes 9 to 11 and the counter
  // in bytes 14 and 15. Byte 7 packs the hardware revision into the upper five bits and the
  // signaling code into the lower three.
  const Bytes expected = {0xFE,
                          SimulatedHartIdentity::kManufacturerId,
                          SimulatedHartIdentity::kDeviceTypeCode,
                          SimulatedHartIdentity::kRequestPreambles,
                          SimulatedHartIdentity::kUniversalRevision,
                          SimulatedHartIdentity::kTransmitterRevision,
                          SimulatedHartIdentity::kSoftwareRevision,
                          static_cast<BYTE>(SimulatedHartIdentity::kHardwareRevision << 3 |
                                            SimulatedHartIdentity::kPhysicalSignalingCode),
                          SimulatedHartIdentity::kDeviceFlags,
                          static_cast<BYTE>(SimulatedHartIdentity::kDeviceId >> 16),
                          static_cast<BYTE>(SimulatedHartIdentity::kDeviceId >> 8),
                          static_cast<BYTE>(SimulatedHartIdentity::kDeviceId),
                          SimulatedHartIdentity::kResponsePreambles,
                          SimulatedHartIdentity::kMaxDeviceVariables,
                          0x00,
                          0x07,  // configuration change counter 7
                          0x00};
  EXPECT_EQ(answer.data, expected);
  // Byte 7 is shared by two fields.
  EXPECT_EQ(device->UnsignedField("hardware_revision"), SimulatedHartIdentity::kHardwareRevision);
  EXPECT_EQ(device->UnsignedField("physical_signaling_code"), SimulatedHartIdentity::kPhysicalSignalingCode);
}

// --- what is written is what is read ----------------------------------------------------------------------

TEST_F(SimulatedHartDeviceTest, WhatAWriteCommandStoresItsReadCommandAnswers) {
  ASSERT_FALSE(Connect(0).empty());
  struct Row {
    int write;
    Bytes request;
    int read;
    Bytes readRequest;
  };
  // The first byte is the selector and the other sixteen are its data. Command 209 repeats both,
  // and 208 with the selector alone must answer the same seventeen bytes.
  const Bytes block17 = Join({0x11}, Pattern(16, 0x90));
  // Three bytes of argument followed by the sixteen counters. The read has to send the same
  // argument, because 130 answers the argument it was sent, not the stored one.
  const Bytes counters = Join({0x00, 0x00, 0x08}, Pattern(64, 0x20));
  std::vector<Row> rows = {
      {18, Pattern(21), 13, {}},          // tag, descriptor, date
      {17, Pattern(24), 12, {}},          // message
      {19, Pattern(3), 16, {}},           // final assembly number
      {22, Pattern(32, 0x30), 20, {}},    // long tag
      {209, block17, 208, {0x11}},        // travel segments 5 to 8
      {131, counters, 130, {0x00, 0x00, 0x08}},
      {134, {0x5A, 0x03, 0xC0, 0x2D}, 133, {}},
      {139, Pattern(12), 138, {}},
      {189, {0xF7, 0x01}, 188, {}},
      {197, {0x02}, 196, {}},
  };
  // The pattern starts at the read command's own number, so each pair stores different data: 140
  // starts at 0x8C and 142 at 0x8E. A read answering its neighbour's field would be noticed.
  for (int read = 140; read <= 158; read += 2) rows.push_back({read + 1, Pattern(16, static_cast<BYTE>(read)), read, {}});
  for (int read = 198; read <= 204; read += 2) rows.push_back({read + 1, Pattern(4, static_cast<BYTE>(read)), read, {}});
  for (BYTE selector = 0x00; selector <= 0x25; ++selector) {
    // These four selectors are not served; the device answers them with code 2 and no data.
    if (selector >= 0x0C && selector <= 0x0F) continue;
    // The current answer is read only for its length, so the selector layouts need not be listed a
    // second time.
    const Answer current = Send(208, {selector});
    // The next line subtracts one from the size, which would wrap to a huge length on an empty
    // answer.
    ASSERT_FALSE(current.data.empty());
    rows.push_back({209, Join({selector}, Pattern(current.data.size() - 1, 0xA0)), 208, {selector}});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE("command " + std::to_string(row.write) + " then " + std::to_string(row.read));
    // Each write is checked twice: its own reply repeats the request, and the matching read then
    // answers the same bytes from the stored fields.
    ExpectData(Send(row.write, row.request), row.request);
    ExpectData(Send(row.read, row.readRequest), row.request);
  }
}

TEST_F(SimulatedHartDeviceTest, AFieldWrittenByOneCommandIsCarriedByEveryCommandWithIt) {
  ASSERT_FALSE(Connect(0).empty());
  // Names a read command and where in its reply the written bytes must appear. Sensor units
  // written by 44, for example, show up at byte 0 of command 1, byte 4 of command 3 and byte 3 of
  // command 14.
  struct Carrier {
    int command;
    size_t offset;
  };
  struct Row {
    const char* name;
    int write;
    Bytes request;
    std::vector<Carrier> carriers;  // where the request's bytes appear, in this order
  };
  const Row rows[] = {
      {"sensor units", 44, {0x21}, {{1, 0}, {3, 4}, {14, 3}}},
      // range units and both values
      {"input range", 35, {0x27, 0x41, 0xA0, 0x00, 0x00, 0x40, 0x80, 0x00, 0x00}, {{15, 2}}},
      {"damping", 34, {0x3F, 0x00, 0x00, 0x00}, {{15, 11}}},
      {"transfer function", 47, {0x01}, {{15, 1}}},
      {"tag", 18, Pattern(21, 0x60), {{13, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectData(Send(row.write, row.request), row.request);
    for (const Carrier& carrier : row.carriers) {
      SCOPED_TRACE("read by " + std::to_string(carrier.command));
      // If the reply is shorter than expected, Slice gives an empty vector and the comparison
      // fails.
      EXPECT_EQ(Slice(Send(carrier.command).data, carrier.offset, row.request.size()), row.request);
    }
  }
  // Command 11 finds the device by the tag that 18 wrote.
  EXPECT_EQ(Send(11, Pattern(6, 0x60)).data.size(), 17u);
}

TEST_F(SimulatedHartDeviceTest, TravelRateCountersAnswerTheArgumentTheyWereSent) {
  ASSERT_FALSE(Connect(0).empty());
  // Sixteen counters of four bytes, high byte first. The last one begins at byte 60, so it starts
  // with 0x50 + 60 = 0x8C and reads 0x8C8D8E8F.
  const Bytes counters = Pattern(64, 0x50);
  ExpectData(Send(131, Join({0x01, 0x02, 0x03}, counters)), Join({0x01, 0x02, 0x03}, counters));
  EXPECT_EQ(device->UnsignedField("arg_diag_param_wr_travel"), 0x010203u);
  EXPECT_EQ(device->UnsignedField("v_travel_rate_count16"), 0x8C8D8E8Fu);
  // The argument is no key: another one gets itself back with the same counters.
  ExpectData(Send(130, {0x07, 0x08, 0x09}), Join({0x07, 0x08, 0x09}, counters));
  // The read with another argument has not replaced the stored one; only the write command sets
  // this field.
  EXPECT_EQ(device->UnsignedField("arg_diag_param_wr_travel"), 0x010203u);
  // Without data both commands are transaction 0, which carries nothing.
  ExpectData(Send(130), {});
  ExpectData(Send(131), {});
  // The counters have survived the empty 131, so a write without data neither clears nor shortens
  // what is stored.
  ExpectData(Send(130, {0x01, 0x02, 0x03}), Join({0x01, 0x02, 0x03}, counters));
}

TEST_F(SimulatedHartDeviceTest, CommandOneEightyFourClearsTheTravelRateCountersAndNothingElse) {
  ASSERT_FALSE(Connect(0).empty());
  // None of these counters is zero, so clearing them is visible in every one.
  const Bytes counters = Pattern(64, 0x50);
  ExpectData(Send(131, Join({0x00, 0x00, 0x08}, counters)), Join({0x00, 0x00, 0x08}, counters));
  // A field from a different transaction, set to a value of its own so that a clear reaching too
  // far would show.
  device->SetFloatField("v_travel_seg1", 12.5f);
  ExpectData(Send(184), {});
  for (int n = 1; n <= 16; ++n) EXPECT_EQ(device->UnsignedField("v_travel_rate_count" + std::to_string(n)), 0u) << n;
  ExpectData(Send(130, {0x00, 0x00, 0x08}), Join({0x00, 0x00, 0x08}, Bytes(64, 0x00)));
  EXPECT_EQ(device->UnsignedField("arg_diag_param_wr_travel"), 0x000008u);
  EXPECT_EQ(device->FloatField("v_travel_seg1"), 12.5f);
  // Refused, it clears nothing.
  ExpectData(Send(131, Join({0x00, 0x00, 0x08}, counters)), Join({0x00, 0x00, 0x08}, counters));
  // The counters were filled again just before. With code 16 and no data the command is not
  // carried out, so the first counter still holds its bytes 50 51 52 53.
  device->AnswerWithResponseCode(184, 16, frame::ReplyData::None, 1);
  Send(184);
  EXPECT_EQ(device->UnsignedField("v_travel_rate_count1"), 0x50515253u);
}

TEST_F(SimulatedHartDeviceTest, MaskedFieldsAreViewsOfTheBytesTheyShare) {
  ASSERT_FALSE(Connect(0).empty());
  ExpectData(Send(134, {0x5A, 0x03, 0xC0, 0x2D}), {0x5A, 0x03, 0xC0, 0x2D});
  struct View {
    const char* field;
    uint32_t value;
  };
  // How the four bytes split: 0x5A gives the nibbles 5 and 10, and 0x03 stands alone. In 0xC0, bit
  // 0x40 is the valve action, and the dummy view reads 0x80 in place, without a shift. 0x2D is 00
  // 101 101, whose two groups of three bits are both 5.
  const View views[] = {
      {"actuator_action_byte", 5}, {"positioner_action_byte", 10}, {"valve_chara_byte", 3},
      {"dummy_byte_cmd_133", 0x80}, {"valve_action_byte", 1},      {"actuator_size", 5},
      {"hysteresis_size", 5},
  };
  for (const View& view : views) EXPECT_EQ(device->UnsignedField(view.field), view.value) << view.field;

  // Setting one view changes its bits and nothing else.
  struct Change {
    const char* field;
    uint32_t value;
    int command;
    Bytes reply;
  };
  // The rows build on each other, so their order matters: each expected reply still holds the bits
  // set by the rows before it. Setting 0x41 out of spec lands in byte 1 beside the 0x0C of the
  // function check, and 0x41 | 0x0C = 0x4D.
  const Change changes[] = {
      {"valve_action_byte", 0, 133, {0x5A, 0x03, 0x80, 0x2D}},
      {"actuator_action_byte", 0xC, 133, {0xCA, 0x03, 0x80, 0x2D}},
      {"hysteresis_size", 2, 133, {0xCA, 0x03, 0x80, 0x2A}},
      {"rlm_status_failures", 0x71, 135, {0x71, 0x00, 0x00}},
      {"rlm_status_function_check", 0x0C0F, 135, {0x71, 0x0C, 0x0F}},
      {"rlm_status_out_of_spec", 0x41, 135, {0x71, 0x4D, 0x0F}},
      {"v_diag_alarm_stick_slip_enabled", 1, 188, {0x01, 0x00}},
      {"v_diag_alarm_temperature_alert_enabled", 1, 188, {0x01, 0x01}},
      {"v_diag_alarm_deviation_alert_enabled", 1, 188, {0x81, 0x01}},
      {"hardware_revision", 0x1F, 0, {0xF8 | SimulatedHartIdentity::kPhysicalSignalingCode}},
  };
  // The alarm switches of 188 start off here.
  device->SetField("cmd188_byte0", {0x00});
  device->SetField("cmd188_byte1", {0x00});
  for (const Change& change : changes) {
    SCOPED_TRACE(change.field);
    device->SetUnsignedField(change.field, change.value);
    const Bytes reply = Send(change.command).data;
    // In the reply to command 0 the changed field sits at byte 7; the others begin at byte 0. Only
    // as many bytes as the row names are compared, so the last two bytes of 135 stay out of it.
    EXPECT_EQ(Slice(reply, change.command == 0 ? 7 : 0, change.reply.size()), change.reply);
  }
  // The status summary's bytes as a whole: every view reads its bits.
  device->SetField("cmd135_status", {0xFF, 0xFF, 0xFF});
  // With every bit set, a view returns exactly the bits that belong to it. The three views share
  // no bit, and bits that are in none of them do not appear.
  EXPECT_EQ(device->Field("rlm_status_failures"), (Bytes{0x00, 0x00, 0x71}));
  EXPECT_EQ(device->Field("rlm_status_function_check"), (Bytes{0x00, 0x0C, 0x0F}));
  EXPECT_EQ(device->Field("rlm_status_out_of_spec"), (Bytes{0x00, 0x02, 0x41}));
}

// --- encodings ----------------------------------------------------------------------------------------------

TEST(PackedAsciiTest, EncodesFourCharactersInThreeBytes) {
  // "ABCD" is 000001 000010 000011 000100. Cut into bytes instead of groups of six, the same 24
  // bits are 00000100 00100000 11000100, or 04 20 C4.
  struct Case {
    const char* text;
    size_t characters;
    Bytes bytes;
  };
  // Six bits per character: 'A' 000001, 'B' 000010, ' ' 100000, '-' 101101, '0' 110000.
  const Case cases[] = {
      {"ABCD", 4, {0x04, 0x20, 0xC4}},
      {"abcd", 4, {0x04, 0x20, 0xC4}},  // sent as upper case
      {"AB", 4, {0x04, 0x28, 0x20}},    // padded with spaces
      {"", 4, {0x82, 0x08, 0x20}},
      {"TAG-0001", 8, {0x50, 0x11, 0xED, 0xC3, 0x0C, 0x31}},
      {"VALVE POSITIONER", 16, {0x58, 0x13, 0x16, 0x16, 0x04, 0x0F, 0x4C, 0x95, 0x09, 0x3C, 0xE1, 0x52}},
      {"_?@ ", 4, {0x7F, 0xF0, 0x20}},  // the ends of the character set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(frame::EncodePackedAscii(c.text, c.characters), c.bytes);
    std::string decoded(c.text);
    // The expected text is raised to upper case and padded with spaces, because the encoding keeps
    // neither lower case nor the original length. The cast to unsigned char is needed since
    // std::toupper is undefined for negative values.
    for (char& ch : decoded) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    decoded.resize(c.characters, ' ');
    EXPECT_EQ(frame::DecodePackedAscii(c.bytes), decoded);
  }
  // Every six-bit value is a character; bytes after the last group of three are not read.
  EXPECT_EQ(frame::DecodePackedAscii({0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x41}), "@@@@????");
  // Text longer than the field is a length error. Six characters would be 36 bits, which do not
  // fill whole groups of three bytes, so that count is an invalid argument, as are characters
  // outside the six-bit set.
  EXPECT_THROW(frame::EncodePackedAscii("ABCDE", 4), std::length_error);
  EXPECT_THROW(frame::EncodePackedAscii("AB", 6), std::invalid_argument);
  EXPECT_THROW(frame::EncodePackedAscii("A~", 4), std::invalid_argument);
  EXPECT_THROW(frame::EncodePackedAscii("A\x7f", 4), std::invalid_argument);
}

TEST_F(SimulatedHartDeviceTest, TypedFieldsTravelInTheirEncodings) {
  ASSERT_FALSE(Connect(0).empty());
  // Each case sets a field through the typed setter and then reads the raw bytes with a command,
  // starting at the offset where the reply carries that field.
  struct Case {
    const char* name;
    std::function<void()> set;
    int command;
    Bytes request;
    size_t offset;
    Bytes bytes;
  };
  // The date follows six bytes of tag and twelve of descriptor, hence offset 18, and its year is
  // sent as the distance from 1900: 2023 becomes 123. Integers go out high byte first, so 0x123456
  // travels as 12 34 56.
  const Case cases[] = {
      {"float 1.0", [&] { device->SetFloatField("sensor_value", 1.0f); }, 1, {}, 1, {0x3F, 0x80, 0x00, 0x00}},
      {"float -2.5", [&] { device->SetFloatField("sensor_value", -2.5f); }, 3, {}, 5, {0xC0, 0x20, 0x00, 0x00}},
      {"tag of 8 characters", [&] { device->SetTextField("tag", "TAG-0001"); }, 13, {}, 0,
       {0x50, 0x11, 0xED, 0xC3, 0x0C, 0x31}},
      {"descriptor of 16 characters", [&] { device->SetTextField("descriptor", "VALVE POSITIONER"); }, 13, {}, 6,
       {0x58, 0x13, 0x16, 0x16, 0x04, 0x0F, 0x4C, 0x95, 0x09, 0x3C, 0xE1, 0x52}},
      {"date", [&] { device->SetDateField("date", {24, 12, 2023}); }, 13, {}, 18, {24, 12, 123}},
      {"24-bit integer", [&] { device->SetUnsignedField("final_assembly_number", 0x123456); }, 16, {}, 0,
       {0x12, 0x34, 0x56}},
      {"16-bit integer", [&] { device->SetUnsignedField("v_stick_slip_N", 0xBEEF); }, 208, {0x00}, 1, {0xBE, 0xEF}},
      {"32-bit integer", [&] { device->SetUnsignedField("vf_cycle_count", 0x01020304); }, 208, {0x08}, 1,
       {0x01, 0x02, 0x03, 0x04}},
      {"ASCII, padded with NUL", [&] { device->SetTextField("long_tag", "Pt-7"); }, 20, {}, 0,
       Join({'P', 't', '-', '7'}, Bytes(28, 0x00))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    EXPECT_EQ(Slice(Send(c.command, c.request).data, c.offset, c.bytes.size()), c.bytes);
  }
  // And back.
  EXPECT_EQ(device->FloatField("sensor_value"), -2.5f);
  EXPECT_EQ(device->TextField("tag"), "TAG-0001");
  EXPECT_EQ(device->TextField("long_tag"), "Pt-7");
  EXPECT_EQ(device->DateField("date"), (HartDate{24, 12, 2023}));
  EXPECT_EQ(device->UnsignedField("vf_cycle_count"), 0x01020304u);
  // The tag is stored as eight characters with spaces behind the text. Reading it as text drops
  // that padding again, so the caller gets back the two characters it set.
  device->SetTextField("tag", "AB");
  EXPECT_EQ(device->TextField("tag"), "AB");
}

TEST_F(SimulatedHartDeviceTest, FieldMisuseThrows) {
  // No connection is opened, because the field functions work on the device directly without the
  // channel.
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* exception;
  };
  // The limits follow from the encodings. A year is one byte counted from 1900, so 2156 would need
  // 256; 0x1000000 needs 25 bits in a 24-bit field; the valve action is one bit, so 2 does not
  // fit.
  const Case cases[] = {
      {"unknown name", [&] { device->Field("no_such_field"); }, "invalid_argument"},
      {"wrong length", [&] { device->SetField("tag", Bytes(5)); }, "invalid_argument"},
      {"masked view of the wrong length", [&] { device->SetField("rlm_status_failures", {0x01}); }, "invalid_argument"},
      {"value outside the mask", [&] { device->SetUnsignedField("valve_action_byte", 2); }, "out_of_range"},
      {"value wider than the field", [&] { device->SetUnsignedField("final_assembly_number", 0x1000000); },
       "out_of_range"},
      {"float of a text", [&] { device->SetFloatField("tag", 1.0f); }, "invalid_argument"},
      {"text of a float", [&] { device->TextField("sensor_value"); }, "invalid_argument"},
      {"integer of a float", [&] { device->UnsignedField("sensor_value"); }, "invalid_argument"},
      {"text too long", [&] { device->SetTextField("tag", "TOO-LONG-TAG"); }, "length_error"},
      {"date of an integer", [&] { device->SetDateField("polling_address", {}); }, "invalid_argument"},
      {"date out of range", [&] { device->SetDateField("date", {1, 1, 2156}); }, "out_of_range"},
      {"fault for no request", [&] { device->AnswerBusy(1, 0); }, "invalid_argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stays in place when the call throws nothing, so the failure message says so. The three
    // exception types are siblings under std::logic_error, so the order of the handlers makes no
    // difference.
    std::string thrown = "nothing";
    try {
      c.call();
    } catch (const std::invalid_argument&) {
      thrown = "invalid_argument";
    } catch (const std::out_of_range&) {
      thrown = "out_of_range";
    } catch (const std::length_error&) {
      thrown = "length_error";
    }
    EXPECT_EQ(thrown, c.exception);
  }
  // Nothing of it changed the fields.
  EXPECT_EQ(device->TextField("tag"), "FCV-101");
  EXPECT_EQ(device->UnsignedField("valve_action_byte"), 1u);
}

// --- addresses and tags ---------------------------------------------------------------------------------------

TEST_F(SimulatedHartDeviceTest, PollingAddressDecidesWhereTheDeviceAnswersAConnect) {
  const std::wstring first = Connect(0);
  ASSERT_FALSE(first.empty());
  // The write takes effect for later connects only; the connection opened at address 0 is not
  // moved or closed.
  ExpectData(Send(6, {0x03}), {0x03});
  EXPECT_EQ(device->UnsignedField("polling_address"), 3u);
  // The open connection is still answered.
  EXPECT_EQ(Send(0).data.size(), 17u);

  std::wstring error;
  EXPECT_EQ(Connect(0, &error), L"");
  EXPECT_EQ(error, L"noConnection");
  // The failed connect has left no connection behind, and the fixture still sends on the first
  // one.
  EXPECT_EQ(channel->OpenConnections().size(), 1u);
  const std::wstring second = Connect(3, &error);
  EXPECT_EQ(error, L"");
  EXPECT_FALSE(second.empty());
  EXPECT_NE(second, first);
  // Sent on the second connection, because the successful connect replaced the fixture's
  // reference.
  EXPECT_EQ(Send(1).data.size(), 5u);
}

TEST_F(SimulatedHartDeviceTest, CommandElevenAnswersItsOwnTagOnly) {
  ASSERT_FALSE(Connect(0).empty());
  const Bytes identity = Send(0).data;
  // Seven characters in a field of eight; the encoder adds a space, which makes the six bytes the
  // device compares with.
  const Bytes oldTag = frame::EncodePackedAscii("FCV-101", 8);
  EXPECT_EQ(Send(11, oldTag).data, identity);
  const Bytes newTag = frame::EncodePackedAscii("FV-2041", 8);
  // The fifteen bytes after the tag fill the descriptor and the date, which command 18 always
  // writes along with it.
  ExpectData(Send(18, Join(newTag, Pattern(15))), Join(newTag, Pattern(15)));

  ExpectData(Send(11, newTag), identity);
  // For a tag that is not its own the device keeps silent instead of sending a response code, and
  // the channel turns this into a timeout.
  EXPECT_EQ(Send(11, oldTag).error, L"timeout");
  // The unanswered request counts too: the old tag, the new tag and the old tag again.
  EXPECT_EQ(device->RequestCount(11), 3u);
}

TEST_F(SimulatedHartDeviceTest, ConnectRefusedOrLate) {
  platform::VirtualClock::Scope clock(1000);
  device->RefuseConnect(1);
  // A refused connect shows at the call itself, which answers FALSE; no answer is to be waited
  // for.
  EXPECT_EQ(PostConnect(0), L"");
  EXPECT_TRUE(channel->OpenConnections().empty());

  device->AnswerConnectLate(300, 1);
  const std::wstring late = PostConnect(0);
  ASSERT_FALSE(late.empty());
  // The answer is due at 1000 + 300 = 1300. This step stops at 1299, one millisecond short.
  ASSERT_TRUE(platform::VirtualClock::Advance(299));
  // The channel answers in due order: once a connect answered now is through, nothing due
  // earlier is left.
  EXPECT_FALSE(Connect(0).empty());
  EXPECT_FALSE(HasCall(late));
  // Reaches 1300, the moment the late answer falls due.
  ASSERT_TRUE(platform::VirtualClock::Advance(1));
  EXPECT_FALSE(ConnectAnswer(late).empty());
  const std::vector<frame::HartAnswerRecord> answers = channel->Answers();
  auto answer = std::find_if(answers.begin(), answers.end(), [&](const auto& a) { return a.invokeId == late; });
  ASSERT_NE(answer, answers.end());
  EXPECT_GE(answer->tick, 1300u);
  // The faults were for one connect each.
  EXPECT_FALSE(Connect(0).empty());
  // The connect made during the wait, the late one and the last one. The refused connect added
  // none.
  EXPECT_EQ(channel->OpenConnections().size(), 3u);
}

// --- faults ---------------------------------------------------------------------------------------------------

TEST_F(SimulatedHartDeviceTest, FaultsATestSetsApplyToTheirRequestsInOrder) {
  ASSERT_FALSE(Connect(0).empty());
  // An FDT error leaves the status at -1 and the data empty, because Read stops at the error.
  struct Expected {
    std::wstring error;       // an FDT communication error instead of an answer
    bool communicationStatus;
    int status;
    size_t length;
  };
  const Expected ok5{L"", false, 0, 5};
  struct Case {
    const char* name;
    std::function<void()> script;
    int command;
    Bytes request;
    std::vector<Expected> answers;  // for successive requests
  };
  // A count of 2 covers the next two requests of that command, and then it answers normally.
  // AnswerShort takes bytes off the end: one from five leaves four, while nine from five leaves
  // none.
  const Case cases[] = {
      {"busy twice, then normal", [&] { device->AnswerBusy(1, 2); }, 1, {},
       {{L"", false, 32, 0}, {L"", false, 32, 0}, ok5}},
      {"code 16 for one request", [&] { device->AnswerWithResponseCode(3, 16, ReplyData::None, 1); }, 3, {},
       {{L"", false, 16, 0}, {L"", false, 0, 14}}},
      {"a warning with the regular data", [&] { device->AnswerWithResponseCode(34, 8, ReplyData::Regular, 1); }, 34,
       {0x40, 0x00, 0x00, 0x00}, {{L"", false, 8, 4}, {L"", false, 0, 4}}},
      {"communication status 0x82", [&] { device->AnswerWithCommunicationStatus(2, 0x82, 1); }, 2, {},
       {{L"", true, 0x82, 0}, {L"", false, 0, 8}}},
      {"FDT communication error busy", [&] { device->AnswerWithCommunicationError(12, FdtCommunicationError_busy, 1); },
       12, {}, {{L"busy", false, -1, 0}, {L"", false, 0, 24}}},
      {"queued faults one after the other",
       [&] {
         device->AnswerBusy(1, 1);
         device->AnswerWithResponseCode(1, 16, ReplyData::None, 1);
       },
       1, {}, {{L"", false, 32, 0}, {L"", false, 16, 0}, ok5}},
      {"one byte short, twice", [&] { device->AnswerShort(1, 1, 2); }, 1, {},
       {{L"", false, 0, 4}, {L"", false, 0, 4}, ok5}},
      {"shorter than it is long: no data", [&] { device->AnswerShort(1, 9, 1); }, 1, {}, {{L"", false, 0, 0}, ok5}},
      {"until cleared", [&] { device->AnswerBusy(1); }, 1, {},
       {{L"", false, 32, 0}, {L"", false, 32, 0}, {L"", false, 32, 0}, {L"", false, 32, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.script();
    int n = 0;
    for (const Expected& expected : c.answers) {
      SCOPED_TRACE("request " + std::to_string(++n));
      const Answer answer = Send(c.command, c.request);
      EXPECT_EQ(answer.error, expected.error);
      EXPECT_EQ(answer.communicationStatus, expected.communicationStatus);
      EXPECT_EQ(answer.status, expected.status);
      EXPECT_EQ(answer.data.size(), expected.length);
    }
    // Needed for the open-ended busy fault, which would otherwise reach the next case. The request
    // after it shows that the command is back to normal.
    device->ClearFaults();
    EXPECT_EQ(Send(c.command, c.request).status, 0);
  }
  // A fault on one command leaves the others alone.
  device->AnswerBusy(1);
  EXPECT_EQ(Send(2).status, 0);
  // Clears the faults of this one command by its number.
  device->ClearFaults(1);
  EXPECT_EQ(Send(1).status, 0);
}

TEST_F(SimulatedHartDeviceTest, AFaultForOneTransactionLeavesTheCommandsOtherTransactionsAlone) {
  ASSERT_FALSE(Connect(0).empty());
  device->AnswerWithResponseCode(frame::ServedTransaction{208, 17}, 16, ReplyData::None, 1);
  // Selector 16 does not match the fault, so it is answered normally and does not use the fault
  // up.
  EXPECT_EQ(Send(208, {16}).status, 0);
  EXPECT_EQ(Send(208, {17}).status, 16);
  EXPECT_EQ(Send(208, {17}).status, 0);
  // A fault of the whole command queued behind one of a transaction waits until that one is used.
  device->AnswerBusy(frame::ServedTransaction{208, 17}, 1);
  device->AnswerBusy(208, 1);
  // Four requests trace the queue: 16 passes because the fault in front is for 17, then 17 takes
  // that fault, the next 16 takes the one for the whole command, and the last finds nothing left.
  EXPECT_EQ(Send(208, {16}).status, 0);
  EXPECT_EQ(Send(208, {17}).status, 32);
  EXPECT_EQ(Send(208, {16}).status, 32);
  EXPECT_EQ(Send(208, {16}).status, 0);
  const std::vector<frame::ServedTransaction> served = device->ServedTransactions();
  // Three requests with selector 17 were sent, but only the one answered with status 0 counts as
  // served. Those answered with 16 and 32 do not.
  EXPECT_EQ(std::count(served.begin(), served.end(), frame::ServedTransaction{208, 17}), 1);
}

TEST_F(SimulatedHartDeviceTest, ADeviceFallenSilentIsReportedAsTimedOutUntilCleared) {
  ASSERT_FALSE(Connect(0).empty());
  device->FallSilentFrom(frame::ServedTransaction{209, 20});
  // The silence begins with the named transaction, not with this call, so other requests before it
  // are still answered.
  EXPECT_EQ(Send(208, {20}).status, 0);
  const size_t served = device->ServedTransactions().size();
  // The first request sets off the silence. The other two then time out as well, even selector 20
  // of command 208, which has just worked.
  for (const auto& [command, request] : std::vector<std::pair<int, Bytes>>{{209, {20, 0, 0, 0, 0}}, {1, {}}, {208, {20}}}) {
    const Answer answer = Send(command, request);
    EXPECT_EQ(answer.error, L"timeout") << command;
  }
  // Requests met with silence are not entered among the served transactions.
  EXPECT_EQ(device->ServedTransactions().size(), served);
  device->ClearFaults();
  EXPECT_EQ(Send(1).status, 0);
}

TEST_F(SimulatedHartDeviceTest, WhichFaultyRequestsAreCarriedOut) {
  ASSERT_FALSE(Connect(0).empty());
  struct Case {
    const char* name;
    std::function<void()> script;
    bool carriedOut;
  };
  const Case cases[] = {
      {"busy", [&] { device->AnswerBusy(17, 1); }, false},
      {"response code without data", [&] { device->AnswerWithResponseCode(17, 6, ReplyData::None, 1); }, false},
      {"communication status", [&] { device->AnswerWithCommunicationStatus(17, 0x90, 1); }, false},
      {"communication error", [&] { device->AnswerWithCommunicationError(17, FdtCommunicationError_timeout, 1); },
       false},
      {"never answered", [&] { device->DoNotAnswer(17, 1); }, false},
      {"response code with data", [&] { device->AnswerWithResponseCode(17, 8, ReplyData::Regular, 1); }, true},
      {"short", [&] { device->AnswerShort(17, 3, 1); }, true},
      {"late", [&] { device->AnswerLate(17, 600000, 1); }, true},  // answered after the test
  };
  BYTE first = 0x20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes before = device->Field("message");
    // Each message starts eight higher than the last, from 0x28 on, so it differs from whatever an
    // earlier case stored. With equal messages a write that was carried out could not be told from
    // one that was not.
    const Bytes message = Pattern(24, first += 0x08);
    c.script();
    Post(17, message);  // the device decides while the request call runs
    EXPECT_EQ(device->Field("message"), c.carriedOut ? message : before);
  }
}

TEST_F(SimulatedHartDeviceTest, ALateAnswerArrivesOnlyAfterItsTimeOnThePlatformClock) {
  platform::VirtualClock::Scope clock(5000);
  ASSERT_FALSE(Connect(0).empty());
  device->AnswerLate(1, 500, 1);
  const std::wstring late = Post(1);
  // The answer is due at 5000 + 500 = 5500, and this step stops at 5499.
  ASSERT_TRUE(platform::VirtualClock::Advance(499));
  // The channel answers in due order: once an answer given now arrived, nothing due earlier is left.
  EXPECT_EQ(Send(0).data.size(), 17u);
  EXPECT_FALSE(HasCall(late));
  ASSERT_TRUE(platform::VirtualClock::Advance(1));
  const Answer answer = AnswerTo(late);
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.data.size(), 5u);
  EXPECT_GE(answer.tick, 5500u);
  // One request only.
  EXPECT_EQ(Send(1).data.size(), 5u);
}

TEST_F(SimulatedHartDeviceTest, AnUnansweredRequestStaysPendingAtTheChannel) {
  ASSERT_FALSE(Connect(0).empty());
  device->DoNotAnswer(13, 1);
  const std::wstring never = Post(13);
  EXPECT_EQ(channel->PendingAnswers(), 1u);
  // A second request of the same command is answered normally, so the one left open does not block
  // the connection.
  EXPECT_EQ(Send(13).data.size(), 21u);
  EXPECT_FALSE(HasCall(never));
  EXPECT_EQ(channel->PendingAnswers(), 1u);
  // The request that got no answer is counted like the other.
  EXPECT_EQ(device->RequestCount(13), 2u);
}

TEST_F(SimulatedHartDeviceTest, MoreStatusAvailableFollowsTheCommand48Bytes) {
  ASSERT_FALSE(Connect(0).empty());
  struct Case {
    BYTE deviceStatus;
    Bytes additional;  // the three bytes of command 48
    int expected;
  };
  // Any nonzero byte in command 48 adds 0x10 to the device status: 0x41 with 00 00 20 gives 0x51.
  // A 0x10 set by the test itself is dropped when the three bytes are zero, which the sixth row
  // shows.
  const Case cases[] = {
      {0x00, {0x00, 0x00, 0x00}, 0x00}, {0x00, {0x00, 0x04, 0x00}, 0x10}, {0x00, {0x80, 0x00, 0x01}, 0x10},
      {0x40, {0x00, 0x00, 0x00}, 0x40}, {0x41, {0x00, 0x00, 0x20}, 0x51},
      {0x10, {0x00, 0x00, 0x00}, 0x00},  // the bit is the device's own
      {0x00, {0x00, 0x00, 0x00}, 0x00},  // cleared again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    device->SetDeviceStatus(c.deviceStatus);
    for (int i = 0; i < 3; ++i) device->SetField("xmtr_specific_status_" + std::to_string(i), {c.additional[i]});
    const Answer additional = Send(48);
    EXPECT_EQ(additional.data, c.additional);
    EXPECT_EQ(additional.deviceStatus, c.expected);
    EXPECT_EQ(Send(1).deviceStatus, c.expected);
    EXPECT_EQ(Send(99).deviceStatus, c.expected);  // also with an error code
  }
  // Busy answers carry the device status as well. The last case left the three bytes at zero, so
  // 0x80 comes through without the extra bit.
  device->AnswerBusy(1, 1);
  device->SetDeviceStatus(0x80);
  EXPECT_EQ(Send(1).deviceStatus, 0x80);
}

TEST_F(SimulatedHartDeviceTest, RequestsTheDeviceRefusesOfItsOwn) {
  ASSERT_FALSE(Connect(0).empty());
  struct Case {
    const char* name;
    int command;
    Bytes request;
    int code;
    size_t length;
  };
  // No fault is set here; the codes come from the device's own checks. Too few bytes give 5, a
  // selector it does not serve gives 2, and an unknown command gives 64. Command 131 needs 3 + 64
  // = 67 bytes, so 66 are refused. Surplus bytes are ignored.
  const Case cases[] = {
      {"write one byte short", 18, Pattern(20), 5, 0},
      {"tag one byte short", 11, Pattern(5), 5, 0},
      {"constant byte missing", 172, {}, 5, 0},
      {"counters one byte short", 131, Pattern(66), 5, 0},
      {"argument one byte short", 130, Pattern(2), 5, 0},
      {"no selector", 208, {}, 5, 0},
      {"no selector to write", 209, {}, 5, 0},
      {"selector without data", 209, {0x11}, 5, 0},
      {"selector 0x0C", 208, {0x0C}, 2, 0},
      {"selector 0x0F", 209, Join({0x0F}, Pattern(16)), 2, 0},
      {"selector 0x26", 208, {0x26}, 2, 0},
      {"selector 0xFF", 208, {0xFF}, 2, 0},
      {"not implemented", 99, {}, 64, 0},
      {"not implemented with data", 21, Pattern(32), 64, 0},
      {"bytes beyond the layout of a read", 13, Pattern(4), 0, 21},
      {"bytes beyond the layout of a selector", 208, {0x02, 0x55}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer answer = Send(c.command, c.request);
    EXPECT_EQ(answer.error, L"");
    EXPECT_EQ(answer.status, c.code);
    EXPECT_EQ(answer.data.size(), c.length);
  }
  // A write with more bytes stores and answers its layout only.
  ExpectData(Send(44, {0x20, 0x99}), {0x20});
  EXPECT_EQ(device->UnsignedField("sensor_units"), 0x20u);
}

TEST_F(SimulatedHartDeviceTest, WriteProtectionRefusesEveryWriteAndChangesNothing) {
  ASSERT_FALSE(Connect(0).empty());
  device->SetUnsignedField("write_protect", 1);
  // Command 15 reports the protection in its byte 15, so a DTM can see it before it tries to
  // write.
  EXPECT_EQ(Slice(Send(15).data, 15, 1), Bytes{0x01});
  struct Case {
    int write;
    Bytes request;
    int read;
    Bytes readRequest;
  };
  const Case cases[] = {
      {18, Pattern(21), 13, {}},
      {6, {0x05}, 0, {}},  // the polling address stays: a connect at 0 still works below
      {44, {0x20}, 1, {}},
      {209, Join({0x11}, Pattern(16)), 208, {0x11}},
      {131, Pattern(67), 130, {0x00, 0x00, 0x00}},
      {134, {0x5A, 0x03, 0xC0, 0x2D}, 133, {}},
      {197, {0x03}, 196, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    // The read command's answer before the write is the reference. Comparing it with the one
    // afterwards shows that the refusal came before anything was stored.
    const Bytes before = Send(c.read, c.readRequest).data;
    const Answer refused = Send(c.write, c.request);
    EXPECT_EQ(refused.status, 7);
    EXPECT_TRUE(refused.data.empty());
    EXPECT_EQ(Send(c.read, c.readRequest).data, before);
  }
  // Commands that store nothing are still answered.
  ExpectData(Send(40, {0x41, 0x40, 0x00, 0x00}), {0x41, 0x40, 0x00, 0x00});
  ExpectData(Send(43), {});
  EXPECT_FALSE(Connect(0).empty());

  // The same write of sensor units that was refused above now goes through, so the protection
  // follows the field's current value.
  device->SetUnsignedField("write_protect", 0);
  ExpectData(Send(44, {0x20}), {0x20});
}

TEST_F(SimulatedHartDeviceTest, CountsTheRequestsOfEachCommandWithTheirBytes) {
  ASSERT_FALSE(Connect(0).empty());
  // The first of the two requests for command 1 gets the busy answer; it is still counted and
  // recorded.
  device->AnswerBusy(1, 1);
  device->DoNotAnswer(3, 1);
  const std::vector<std::pair<int, Bytes>> sequence = {
      {0, {}}, {13, {}}, {1, {}}, {1, {}}, {208, {0x11}}, {13, {}}, {208, {0x10}}, {99, {}}, {18, Pattern(21)},
  };
  for (const auto& [command, bytes] : sequence) Send(command, bytes);
  // Posted without waiting, because this request is never answered and Send would report a missing
  // answer.
  Post(3);
  ASSERT_FALSE(Connect(0).empty());  // connects are not transactions

  // Command 99 is counted although the device does not implement it, and 209 and 11, which were
  // not sent, report zero. The nine requests of the sequence and the posted 3 make ten.
  const std::pair<int, size_t> counts[] = {{0, 1}, {1, 2}, {3, 1}, {13, 2}, {18, 1}, {99, 1}, {208, 2}, {209, 0}, {11, 0}};
  for (const auto& [command, count] : counts) EXPECT_EQ(device->RequestCount(static_cast<BYTE>(command)), count) << command;
  EXPECT_EQ(device->RequestCount(), 10u);
  const std::vector<frame::ReceivedHartRequest> requests = device->Requests();
  // Has to hold before the loop, which indexes the list by the position in the sequence.
  ASSERT_EQ(requests.size(), 10u);
  for (size_t i = 0; i < sequence.size(); ++i) {
    EXPECT_EQ(requests[i].command, sequence[i].first);
    EXPECT_EQ(requests[i].bytes, sequence[i].second);
  }
  EXPECT_EQ(requests.back().command, 3);

  device->ClearRequests();
  EXPECT_EQ(device->RequestCount(), 0u);
  Send(0);
  EXPECT_EQ(device->RequestCount(0), 1u);
}

TEST_F(SimulatedHartDeviceTest, ATestSetsFieldsWhileTheDeviceAnswers) {
  ASSERT_FALSE(Connect(0).empty());
  const Bytes one = {0x3F, 0x80, 0x00, 0x00};
  const Bytes two = {0x40, 0x00, 0x00, 0x00};
  // Set before the writer starts, so even the first answer holds one of the two accepted values.
  device->SetField("sensor_value", one);
  std::atomic<bool> stop{false};
  // The writer changes the value and the status and reads a field without pause while the main
  // thread sends requests, so both use the device at the same time.
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) {
      device->SetFloatField("sensor_value", i % 2 ? 2.0f : 1.0f);
      device->SetDeviceStatus(static_cast<BYTE>(i % 2 ? 0x40 : 0x00));
      device->Field("tag");
    }
  });
  for (int i = 0; i < 100; ++i) {
    const Bytes value = Slice(Send(1).data, 1, 4);
    // A mix of both writes, such as 3F 00 00 00 or 40 80 00 00, would mean the answer was built
    // while the field was half changed. An assertion would be wrong in this loop: returning early
    // would destroy a thread not yet joined, which ends the program.
    EXPECT_TRUE(value == one || value == two);
  }
  // The flag has to be set before the join, or the writer's loop would never end. The join comes
  // before the test returns because the thread uses its local variables and the fixture.
  stop = true;
  writer.join();
}

}  // namespace

// --- method effects -----------------------------------------------------------------------------------

TEST_F(SimulatedHartDeviceTest, CommandOneSeventyTwoTakesOnlyTheByteZero) {
  // The unnamed namespace ends above, but its names stay visible in the rest of this source file,
  // so the fixture and helpers are used as before.
  ASSERT_FALSE(Connect(0).empty());
  struct Case {
    Bytes request;
    BYTE code;
  };
  // Only the single byte 0x00 is accepted. Other values and a missing byte get the same code 5.
  const Case cases[] = {{{0x00}, 0}, {{0x01}, 5}, {{0xFF}, 5}, {{}, 5}};
  for (const Case& c : cases) {
    // Both branches become int, so the trace shows a number, with -1 for the empty request.
    SCOPED_TRACE(c.request.empty() ? -1 : c.request[0]);
    const Answer answer = Send(172, c.request);
    EXPECT_EQ(answer.error, L"");
    EXPECT_EQ(answer.status, c.code);
    EXPECT_EQ(answer.data, Bytes{});
  }
  for (int command : {167, 168, 170}) {
    SCOPED_TRACE(command);
    ExpectData(Send(command), {});
  }
}

TEST_F(SimulatedHartDeviceTest, AfterOneSixtyNineTheSetUpBitsStayForTheGivenPolls) {
  ASSERT_FALSE(Connect(0).empty());
  // Marks the case that leaves the poll count untouched. The number must differ from every count
  // the other cases pass on.
  constexpr int kDefault = -2;
  struct Case {
    const char* name;
    int polls;               // kDefault: not set
    uint32_t bits;
    uint32_t before;         // rlm_status_function_check before 169
    std::vector<uint32_t> seen;  // rlm_status_function_check in the answers of the next 135s
  };
  // The default case comes first, before another case has set a count. In the last row the set-up
  // bits join the bit already there, 0x0C00 | 0x0004 = 0x0C04; with zero polls they never appear
  // and 0x000F stays alone.
  const Case cases[] = {
      {"default: two polls", kDefault, 0x0C00, 0x0000, {0x0C00, 0x0C00, 0x0000, 0x0000}},
      {"one poll, only 0x0800", 1, 0x0800, 0x0000, {0x0800, 0x0000, 0x0000}},
      {"no poll, other bits stay", 0, 0x0C00, 0x000F, {0x000F, 0x000F}},
      {"bits kept", SimulatedHartDevice::kUntilCleared, 0x0C00, 0x0004, {0x0C04, 0x0C04, 0x0C04, 0x0C04, 0x0C04}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device->SetUnsignedField("rlm_status_function_check", c.before);
    if (c.polls != kDefault) device->SetSetupPolls(c.polls, c.bits);
    // Before 169 a 135 answers what was set.
    EXPECT_EQ(Send(135).data.at(1), static_cast<BYTE>(c.before >> 8));
    ExpectData(Send(169), {});
    for (size_t i = 0; i < c.seen.size(); ++i) {
      SCOPED_TRACE(i);
      const Answer answer = Send(135);
      ASSERT_EQ(answer.data.size(), 5u);
      EXPECT_EQ(answer.data[1], static_cast<BYTE>(c.seen[i] >> 8));  // byte 1 of the group: 0x0C
      // Read after the answer, the field still holds the bits that answer showed. With two polls
      // they are there after the second 135 and gone once the third has been answered.
      EXPECT_EQ(device->UnsignedField("rlm_status_function_check"), c.seen[i]);
    }
    // Back to two polls, so that the setting of the last case, which keeps the bits, does not
    // govern the check after the loop.
    device->SetSetupPolls(2);
  }
  // A refused 169 starts nothing.
  device->SetUnsignedField("rlm_status_function_check", 0);
  device->AnswerWithResponseCode(169, 16, frame::ReplyData::None, 1);
  EXPECT_EQ(Send(169).status, 16);
  // Had the refused 169 been carried out, the set-up bits would make this byte 0x0C.
  EXPECT_EQ(Send(135).data.at(1), 0x00);
}
