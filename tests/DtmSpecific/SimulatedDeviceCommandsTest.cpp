// The device's command table against the simulated HART device, whose command tables are its
// own: every reply the device gives has the length the table expects and lands, field by field, in
// the parameter of the field's name; every write has the length the device expects and its values
// come back through the read commands.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/HARTCommand.h"
#include "DeviceModel/LookupService.h"
#include "frame/SimulatedHartCommands.h"
#include "tests/DeviceModel/support/ServiceRig.h"

using namespace devicemodel_test;
namespace simulated = frame::simulated;

namespace {

// The order matters to the first test: command 15 stands before 18, 35 and 44, which store values
// in the device, and it is at 15 that the test clears write_protect.
const std::vector<BYTE> kUniversalWithReply = {0, 1, 2, 3, 6, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 34, 35, 40, 44, 47, 48};

// Takes the first transaction the device lists for the command, so the caller has to mean
// transaction 0 by it. An unknown command throws, which ends the test at once. The result refers
// into the device's table and is not a copy.
const simulated::TransactionSpec& DeviceTransaction(BYTE command) {
  for (const simulated::CommandSpec& layout : simulated::Commands())
    if (layout.number == command) return layout.transactions.front();
  throw std::invalid_argument("the simulated device has no command " + std::to_string(command));
}

// The device's layout of one transaction; null when it has none.
const simulated::TransactionSpec* DeviceTransaction(LONG command, LONG transaction) {
  // Both numbers have to match. Null instead of an exception lets the callers name the missing
  // command and transaction through their trace and ASSERT_NE.
  for (const simulated::CommandSpec& layout : simulated::Commands())
    if (layout.number == command)
      for (const simulated::TransactionSpec& candidate : layout.transactions)
        if (candidate.transaction == transaction) return &candidate;
  return nullptr;
}

// The length is the furthest end of an item, not the sum of the widths, so items may overlap or
// come in any order. Items at offset 0 with width 1 and at offset 1 with width 4 give 5; an empty
// list gives 0.
size_t LengthOf(const std::vector<simulated::LayoutItem>& items) {
  size_t length = 0;
  for (const simulated::LayoutItem& item : items) length = std::max(length, item.offset + item.width);
  return length;
}

// The field's type and width in the device's tables.
simulated::FieldType TypeOf(const std::string& name, size_t& width, ULONG& mask) {
  // Cleared first because the callers take a nonzero mask to mean a view of shared bytes; a plain
  // field has to leave here with 0.
  mask = 0;
  for (const simulated::FieldSpec& field : simulated::Fields())
    if (field.name == name) {
      width = field.width;
      return field.type;
    }
  // Reached when no plain field has the name, so a name in both tables resolves to the plain field
  // and comes back without a mask.
  for (const simulated::MaskedFieldSpec& field : simulated::MaskedFields())
    if (field.name == name) {
      width = field.width;
      mask = field.mask;
      return field.type;
    }
  throw std::invalid_argument("the simulated device has no field " + name);
}

// The named fields of a reply (or a request); a field of shared bytes stands for its masked views.
std::vector<std::string> FieldsOf(const std::vector<simulated::LayoutItem>& items) {
  // The names are those of the DTM's parameters, which is why one item can give several: a shared
  // byte with two views yields both view names and not its own. The order of the items is kept.
  std::vector<std::string> names;
  for (const simulated::LayoutItem& item : items) {
    if (item.kind != simulated::ItemKind::Field) continue;
    bool shared = false;
    for (const simulated::MaskedFieldSpec& view : simulated::MaskedFields())
      if (view.group == item.field) {
        names.push_back(view.name);
        shared = true;
      }
    if (!shared) names.push_back(item.field);
  }
  return names;
}

// Removes the padding a fixed-width text carries at its end, so "TAG 11" followed by two spaces
// compares equal to "TAG 11". Leading and inner spaces stay.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// Reaches the DTM's parameters by name and in raw form, so that a test can set and compare what
// the memory holds without going through the text conversion. The device's side of a comparison
// comes from rig.device.
struct DeviceRig : ServiceRig {
  // Widens character by character, which is right for plain ASCII names and nothing else.
  ULONG Id(const std::string& name) { return services.GetNameLookup()->GetIDForName(std::wstring(name.begin(), name.end()).c_str()); }
  // The helpers below use the result without a check, so the name has to be one the DTM knows.
  CPrimitiveParameter* Parameter(const std::string& name) { return online.GetPrimitiveParameter(Id(name)); }
  // An integer parameter's stored value (kept little-endian in the memory).
  ULONG Unsigned(const std::string& name) {
    CPrimitiveParameter* parameter = Parameter(name);
    ULONG value = 0;
    // Runs from the last byte to the first, so the bytes 0x39, 0x01 give 0x0139. ULONG holds four
    // bytes; from a wider parameter the upper ones would be shifted out.
    for (ULONG i = parameter->GetSize(); i-- > 0;) value = (value << 8) | parameter->GetRawValue()[i];
    return value;
  }
  float Float(const std::string& name) {
    float value = 0;
    // Copies the bytes as they lie, so the parameter must hold a four-byte float in the machine's
    // own order.
    std::memcpy(&value, Parameter(name)->GetRawValue(), sizeof value);
    return value;
  }
  void SetUnsigned(const std::string& name, ULONG value) {
    // The parameter's own size decides how many bytes are written, lowest first: 0x0139 becomes
    // 0x39, 0x01 in two bytes, and 0x39 alone in one byte, the rest being dropped.
    std::vector<BYTE> raw(Parameter(name)->GetSize());
    for (BYTE& b : raw) {
      b = static_cast<BYTE>(value);
      value >>= 8;
    }
    Parameter(name)->SetRawValue(raw.data());
  }
  void SetFloat(const std::string& name, float value) {
    BYTE raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    Parameter(name)->SetRawValue(raw);
  }
  // Sends one transaction by number, as the device methods do.
  Outcome ExecuteAt(LONG command, LONG transaction, HARTExchangeStatus& status) {
    // The lambda writes the caller's status by reference from the worker, so status has to outlive
    // the call and may be looked at once OnWorker has returned.
    return OnWorker([&] { status = service.ExecuteCommand(CCommandIdentifier(command, transaction)); });
  }
  // Every (command, transaction) of the DTM's table from the first device-specific number on.
  std::vector<std::pair<LONG, LONG>> DeviceSpecificTransactions() {
    std::vector<std::pair<LONG, LONG>> out;
    // A number without a command of this class fails the cast and is passed over. The counter is
    // wider than a byte on purpose: a BYTE could not exceed 255 and the loop would not end.
    for (LONG number = 128; number <= 255; ++number)
      if (auto* command = dynamic_cast<CHARTCommand*>(service.GetCommandAssembler()->GetCommand(number)))
        for (const auto& [transaction, unused] : command->GetTransactions()) out.emplace_back(number, transaction);
    return out;
  }
  std::string Text(const std::string& name) {
    // An empty _bstr_t can hand out a null pointer, from which a std::wstring must not be built;
    // hence the test of the length first.
    const _bstr_t value = Parameter(name)->GetEngineeringValue();
    const std::wstring wide = value.length() ? value.wstr() : std::wstring();
    return Trimmed(std::string(wide.begin(), wide.end()));
  }
};

// Gives every field of the reply a value of its own, different from the other fields'; the
// complement sets the integers to the bits the first pass leaves clear.
void SetDistinctValues(frame::SimulatedHartDevice& device, const simulated::TransactionSpec& transaction, int& seed,
                       bool complement = false) {
  // The caller keeps the seed and passes it on from command to command, so a value left from an
  // earlier reply does not pass for the one expected now. Fields are set under the item's name: a
  // shared byte gets one value for the whole byte, not one for each view.
  for (const simulated::LayoutItem& item : transaction.reply) {
    if (item.kind != simulated::ItemKind::Field) continue;
    ++seed;
    size_t width = 0;
    ULONG mask = 0;
    switch (TypeOf(item.field, width, mask)) {
      case simulated::FieldType::Float:
        // Small multiples of 1.25 have an exact float form, so the tests can compare them for
        // equality.
        device.SetFloatField(item.field, 1.25f * static_cast<float>(seed));
        break;
      case simulated::FieldType::PackedAscii:
      case simulated::FieldType::Ascii:
        // Capital letters, digits and the space are all in the packed ASCII character set, so the
        // same text serves both text types.
        device.SetTextField(item.field, "FIELD " + std::to_string(seed));
        break;
      case simulated::FieldType::Date:
        // The day stays within 1 to 28 and so exists in every month. Seed 30 gives day 3, month 7,
        // year 2020.
        device.SetDateField(item.field, {seed % 28 + 1, seed % 12 + 1, 1990 + seed});
        break;
      default: {
        // Four bytes are a case of their own because shifting a 32-bit value by 32 is undefined. A
        // width of 2 gives 0xFFFF.
        ULONG limit = width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
        if (mask) {
          // Moves the mask down to bit 0, since the limit applies to the value as a number and not
          // to its place in the byte: mask 0x30 gives limit 3. A zero mask would loop for ever,
          // hence the test around it.
          ULONG bits = mask;
          while (!(bits & 1)) bits >>= 1;
          limit = bits;
        }
        // With seed 5 and one byte, 0x35 * 5 + 1 is 0x10A, cut to 0x0A. The odd factor keeps
        // neighbouring seeds apart in a full byte; a field of one or two bits has too few values
        // for that.
        const ULONG value = (0x35u * static_cast<ULONG>(seed) + 1) & limit;
        // The complement is cut to the limit again, as ~value sets the bits above the field too:
        // 0x0A in one byte becomes 0xF5.
        device.SetUnsignedField(item.field, complement ? ~value & limit : value);
      }
    }
  }
}

// The parameters and the device keep their state from one command to the next in a single rig. For
// the commands that are not reads the device is not seeded, and the comparison shows that both
// sides hold the same values after the exchange.
TEST(SimulatedDeviceCommands, EveryReplyHasItsLengthAndLandsInTheParametersOfItsFields) {
  DeviceRig rig;
  int seed = 0;
  for (BYTE command : kUniversalWithReply) {
    // The cast makes the trace print a number; a BYTE would come out as a character.
    SCOPED_TRACE(static_cast<int>(command));
    const simulated::TransactionSpec& transaction = DeviceTransaction(command);
    if (transaction.role == simulated::Role::Read) SetDistinctValues(*rig.device, transaction, seed);
    // The write commands below must not meet a write-protected device.
    if (command == 15) rig.device->SetUnsignedField("write_protect", 0);
    size_t length = 0;
    for (const simulated::LayoutItem& item : transaction.reply) length = std::max(length, item.offset + item.width);
    EXPECT_EQ(rig.service.GetCommandAssembler()->GetExpectedReplyLength(CCommandIdentifier(command, 0)), length);
    if (command == 11) {
      // Command 11 is answered by the device whose tag it sends.
      _bstr_t message;
      // Both sides get the same tag before the command goes out, otherwise the device would not
      // take itself to be addressed.
      ASSERT_TRUE(rig.Parameter("tag")->SetFromEngineeringValue(L"TAG 11", message));
      rig.device->SetTextField("tag", "TAG 11");
      // Fresh values once the tag is in place, so that what an earlier command left in the
      // parameters cannot satisfy the comparison.
      SetDistinctValues(*rig.device, transaction, seed);
    }
    HARTExchangeStatus status;
    // A failed exchange stops the test here, since the fields below would then show older values.
    ASSERT_EQ(Returned(), rig.Execute(command, &status));
    EXPECT_EQ(status.value, 0);
    for (const std::string& field : FieldsOf(transaction.reply)) {
      SCOPED_TRACE(field);
      size_t width = 0;
      ULONG mask = 0;
      switch (TypeOf(field, width, mask)) {
        case simulated::FieldType::Float:
          EXPECT_EQ(rig.Float(field), rig.device->FloatField(field));
          break;
        case simulated::FieldType::PackedAscii:
        case simulated::FieldType::Ascii:
          EXPECT_EQ(rig.Text(field), rig.device->TextField(field));
          break;
        case simulated::FieldType::Date: {
          const frame::HartDate date = rig.device->DateField(field);
          char text[16];
          // The form in which the DTM shows a date, zero-padded: "2024-03-09" takes 10 characters
          // and the terminator, well within the 16.
          std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
          EXPECT_EQ(rig.Text(field), text);
          break;
        }
        default:
          EXPECT_EQ(rig.Unsigned(field), rig.device->UnsignedField(field));
      }
    }
  }
}

TEST(SimulatedDeviceCommands, WrittenTagDescriptorAndDateComeBackThroughCommandThirteen) {
  DeviceRig rig;
  _bstr_t message;
  ASSERT_TRUE(rig.Parameter("tag")->SetFromEngineeringValue(L"NEW TAG", message));
  ASSERT_TRUE(rig.Parameter("descriptor")->SetFromEngineeringValue(L"NEW DESCRIPTOR", message));
  ASSERT_TRUE(rig.Parameter("date")->SetFromEngineeringValue(L"2024-03-09", message));
  ASSERT_EQ(Returned(), rig.Execute(18));
  EXPECT_EQ(rig.device->TextField("tag"), "NEW TAG");
  // Replaces all three values in the memory, so that command 13 has to bring the written ones
  // back; otherwise the last checks would pass on what was entered above.
  ASSERT_TRUE(rig.Parameter("tag")->SetFromEngineeringValue(L"OTHER", message));
  ASSERT_TRUE(rig.Parameter("descriptor")->SetFromEngineeringValue(L"OTHER", message));
  ASSERT_TRUE(rig.Parameter("date")->SetFromEngineeringValue(L"2000-01-01", message));
  ASSERT_EQ(Returned(), rig.Execute(13));
  EXPECT_EQ(rig.Text("tag"), "NEW TAG");
  EXPECT_EQ(rig.Text("descriptor"), "NEW DESCRIPTOR");
  EXPECT_EQ(rig.Text("date"), "2024-03-09");
}

TEST(SimulatedDeviceCommands, WrittenRangeAndUnitsComeBackThroughTheReadCommands) {
  DeviceRig rig;
  rig.device->SetUnsignedField("write_protect", 0);
  // Command 35 writes the range with its units; 15 reads them back.
  rig.Parameter("input_range_units")->SetRawValue(std::vector<BYTE>{0x39}.data());
  _bstr_t message;
  ASSERT_TRUE(rig.Parameter("input_upper_value")->SetFromEngineeringValue(L"80", message)) << static_cast<const char*>(message);
  ASSERT_TRUE(rig.Parameter("input_lower_value")->SetFromEngineeringValue(L"20", message)) << static_cast<const char*>(message);
  // The write names the upper value alone, yet the units and the lower value have to arrive with
  // it, as the next three checks show.
  ASSERT_EQ(Returned(), rig.Write(rig.Id("input_upper_value")));
  EXPECT_EQ(rig.device->UnsignedField("input_range_units"), 0x39u);
  EXPECT_EQ(rig.device->FloatField("input_upper_value"), 80.0f);
  EXPECT_EQ(rig.device->FloatField("input_lower_value"), 20.0f);
  // Changes the device behind the DTM's back. Reading the units must then bring 75 into the upper
  // value too, which shows that a real exchange took place and that its whole reply was stored.
  rig.device->SetFloatField("input_upper_value", 75.0f);
  ASSERT_EQ(Returned(), rig.Read(rig.Id("input_range_units")));
  EXPECT_EQ(rig.Unsigned("input_range_units"), 0x39u);
  EXPECT_EQ(rig.Float("input_upper_value"), 75.0f);
  EXPECT_EQ(rig.Float("input_lower_value"), 20.0f);

  // The sensor units have handling read, so the write goes by number through command 44.
  rig.Parameter("sensor_units")->SetRawValue(std::vector<BYTE>{0x21}.data());
  ASSERT_EQ(Returned(), rig.Execute(44));
  EXPECT_EQ(rig.device->UnsignedField("sensor_units"), 0x21u);
  for (BYTE command : {1, 3, 14}) {
    SCOPED_TRACE(static_cast<int>(command));
    // Spoiled before each of the three reads; without this the second and third would find 0x21
    // left by the first.
    rig.Parameter("sensor_units")->SetRawValue(std::vector<BYTE>{0x01}.data());
    ASSERT_EQ(Returned(), rig.Execute(command));
    EXPECT_EQ(rig.Unsigned("sensor_units"), 0x21u);
  }
}

TEST(SimulatedDeviceCommands, AFourByteAdditionalStatusIsRejectedAndStoresNothing) {
  DeviceRig rig;
  // A marker that differs from the reply's first byte 0x01, so storing even part of the rejected
  // reply would show. The second status has not been set and would turn from 0 to 0x02.
  rig.Parameter("xmtr_specific_status_0")->SetRawValue(std::vector<BYTE>{0x5A}.data());
  // Puts the scripted responder on the channel, so that the reply set below is what command 48
  // receives.
  rig.provider.channel->SetResponder(rig.provider.responder);
  frame::HartDecision decision;
  decision.reply.data = {0x01, 0x02, 0x03, 0x04};
  rig.provider.responder->SetCommandDecision(48, decision);
  const Outcome outcome = rig.Execute(48);
  EXPECT_TRUE(outcome.failed);
  EXPECT_EQ(outcome.text, L"Length of data received from device does not match the expected data length");
  EXPECT_EQ(rig.Unsigned("xmtr_specific_status_0"), 0x5Au);
  EXPECT_EQ(rig.Unsigned("xmtr_specific_status_1"), 0u);
}

// The field's value as the device holds it and as the DTM holds it, in one form.
std::string DeviceValue(DeviceRig& rig, const std::string& field) {
  size_t width = 0;
  ULONG mask = 0;
  switch (TypeOf(field, width, mask)) {
    case simulated::FieldType::Float:
      // The text has six decimals, enough to keep apart the multiples of 0.5 and 1.25 used here.
      return std::to_string(rig.device->FloatField(field));
    case simulated::FieldType::PackedAscii:
      return rig.device->TextField(field);
    // Plain ASCII and date fields would land here and be read as integers, so a transaction
    // compared through this pair of functions must not contain them.
    default:
      return std::to_string(rig.device->UnsignedField(field));
  }
}
// The cases have to match those of DeviceValue, as the two strings are compared with each other.
std::string DtmValue(DeviceRig& rig, const std::string& field) {
  size_t width = 0;
  ULONG mask = 0;
  switch (TypeOf(field, width, mask)) {
    case simulated::FieldType::Float:
      return std::to_string(rig.Float(field));
    case simulated::FieldType::PackedAscii:
      return rig.Text(field);
    default:
      return std::to_string(rig.Unsigned(field));
  }
}

TEST(SimulatedDeviceCommands, EveryDeviceSpecificReplyHasItsLengthAndLandsInTheParametersOfItsFields) {
  DeviceRig rig;
  const auto transactions = rig.DeviceSpecificTransactions();
  // The sum is 129. The fixed count fails when a transaction is added to or dropped from the DTM's
  // table, which the loop alone would not notice.
  ASSERT_EQ(transactions.size(), 61u + 2 + 2 * 33);
  int seed = 0;
  for (const auto& [command, number] : transactions) {
    SCOPED_TRACE(std::to_string(command) + "/" + std::to_string(number));
    const simulated::TransactionSpec* transaction = DeviceTransaction(command, number);
    ASSERT_NE(transaction, nullptr);
    EXPECT_EQ(rig.service.GetCommandAssembler()->GetExpectedReplyLength(CCommandIdentifier(command, number)),
              LengthOf(transaction->reply));
    // Of a write only the reply length is checked here; its values need parameters set beforehand,
    // as the next test does.
    if (transaction->role == simulated::Role::Write) continue;
    // Twice, the second time with the integers' other bits, so that every bit of a shared byte is
    // seen set once.
    for (bool complement : {false, true}) {
      SCOPED_TRACE(complement ? "complement" : "values");
      SetDistinctValues(*rig.device, *transaction, seed, complement);
      HARTExchangeStatus status;
      ASSERT_EQ(Returned(), rig.ExecuteAt(command, number, status));
      EXPECT_EQ(status.value, 0);
      for (const std::string& field : FieldsOf(transaction->reply)) {
        SCOPED_TRACE(field);
        EXPECT_EQ(DtmValue(rig, field), DeviceValue(rig, field));
      }
    }
  }
  // 130/8 answers the argument it was sent: the table's default 8.
  EXPECT_EQ(rig.Unsigned("arg_diag_param_wr_travel"), 8u);
}

// Each write is followed through three places: from the DTM's memory into the device, then, after
// the memory has been spoiled, back through the read that answers the same fields.
TEST(SimulatedDeviceCommands, EveryDeviceSpecificWriteIsStoredAndComesBackThroughItsTwinRead) {
  DeviceRig rig;
  rig.device->SetUnsignedField("write_protect", 0);
  // The read that answers what each write stored.
  auto twin = [](LONG command, LONG transaction) -> std::pair<LONG, LONG> {
    if (command == 131) return {130, transaction};
    if (command == 209) return {208, transaction};
    // A negative command marks the writes that get no read-back; the loop leaves them after
    // comparing the device's values.
    if (command == 161 || command == 163 || command == 177) return {-1, -1};
    // The other writes are read by the command one below, under the same transaction number.
    return {command - 1, transaction};
  };
  int seed = 1000;
  std::size_t writes = 0;
  for (const auto& [command, number] : rig.DeviceSpecificTransactions()) {
    const simulated::TransactionSpec* transaction = DeviceTransaction(command, number);
    ASSERT_NE(transaction, nullptr);
    if (transaction->role != simulated::Role::Write) continue;
    SCOPED_TRACE(std::to_string(command) + "/" + std::to_string(number));
    ++writes;
    // The request is assembled as hexadecimal text, two characters for a byte: a request of 17
    // bytes has length 34.
    EXPECT_EQ(rig.service.GetCommandAssembler()->AssembleRequest(command, number).length(),
              2 * LengthOf(transaction->request));
    // Values of the DTM's own, each different from the device's and from the other fields'.
    std::map<std::string, std::string> written;
    for (const std::string& field : FieldsOf(transaction->request)) {
      size_t width = 0;
      ULONG mask = 0;
      ++seed;
      if (TypeOf(field, width, mask) == simulated::FieldType::Float) {
        rig.SetFloat(field, 0.5f * static_cast<float>(seed));
      } else {
        ULONG limit = width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
        if (mask) {
          while (!(mask & 1)) mask >>= 1;
          limit = mask;
        }
        // With seed 1001 and one byte, 0x2B * 1001 + 3 is 43046, cut to 0x26.
        ULONG value = (0x2Bu * static_cast<ULONG>(seed) + 3) & limit;
        if (field == "arg_diag_param_wr_travel") value = 8;  // the argument, not a stored value
        rig.SetUnsigned(field, value);
      }
      // Notes the value as the DTM holds it after storing, in the same text form that both later
      // comparisons use.
      written[field] = DtmValue(rig, field);
    }
    HARTExchangeStatus status;
    ASSERT_EQ(Returned(), rig.ExecuteAt(command, number, status));
    EXPECT_EQ(status.value, 0);
    for (const auto& [field, value] : written) EXPECT_EQ(DeviceValue(rig, field), value) << field;

    const auto [readCommand, readTransaction] = twin(command, number);
    if (readCommand < 0) continue;
    const simulated::TransactionSpec* read = DeviceTransaction(readCommand, readTransaction);
    ASSERT_NE(read, nullptr);
    // Spoil the DTM's values, then read them back.
    for (const auto& [field, value] : written) {
      if (field == "arg_diag_param_wr_travel") continue;
      size_t width = 0;
      ULONG mask = 0;
      // Each spoiled value surely differs from the written one: the written floats are positive,
      // and flipping the lowest bit changes even a field of a single bit.
      if (TypeOf(field, width, mask) == simulated::FieldType::Float)
        rig.SetFloat(field, -1.0f);
      else
        rig.SetUnsigned(field, rig.Unsigned(field) ^ 1);
    }
    ASSERT_EQ(Returned(), rig.ExecuteAt(readCommand, readTransaction, status));
    EXPECT_EQ(status.value, 0);
    for (const auto& [field, value] : written) EXPECT_EQ(DtmValue(rig, field), value) << field << " read back";
  }
  // The sum is 56. It counts the writes without a read-back too, and fails if the loop above
  // passes over a write unnoticed.
  EXPECT_EQ(writes, 1u + 1 + 1 + 10 + 2 + 1 + 1 + 5 + 34);
}

TEST(SimulatedDeviceCommands, AccessRestrictedFromTheDiagnosticBlockIsReportedWithItsText) {
  DeviceRig rig;
  rig.device->AnswerWithResponseCode(208, 16);
  HARTExchangeStatus status;
  // The outcome is left unused; the test looks at the status and at the dialog that the response
  // code raises.
  rig.ExecuteAt(208, 17, status);
  EXPECT_EQ(status.value, 16);
  const std::vector<std::wstring> dialogs = rig.Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_NE(dialogs[0].find(L"Command 208/17 answered 16: Access restricted"), std::wstring::npos) << dialogs[0].c_str();
}

TEST(SimulatedDeviceCommands, ParameterWritesSendTheirWholeTransactionFromTheMemory) {
  DeviceRig rig;
  rig.device->SetUnsignedField("write_protect", 0);
  rig.device->SetField("cmd133_byte0", {0x5A});
  rig.device->SetField("valve_chara_byte", {0x03});
  rig.device->SetField("cmd133_byte2", {0xC0});
  rig.device->SetField("cmd133_byte3", {0x2D});
  rig.device->SetUnsignedField("f_inst_mode", 0);
  // The block and the mode that makes it writable, as read from the device.
  ASSERT_EQ(Returned(), rig.Read(rig.Id("valve_action_byte")));
  ASSERT_EQ(Returned(), rig.Read(rig.Id("f_inst_mode")));
  ASSERT_EQ(rig.Parameter("valve_action_byte")->GetHandling(), PARAMETER_HANDLING_READ_WRITE);
  rig.SetUnsigned("valve_action_byte", 0);
  // Forgets the reads above, so that the count below is that of the write alone.
  rig.device->ClearRequests();
  ASSERT_EQ(Returned(), rig.Write(rig.Id("valve_action_byte")));
  std::vector<frame::ReceivedHartRequest> requests = rig.device->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, 134);
  // The third byte was 0xC0. Clearing valve_action_byte takes out 0x40 and leaves 0x80, the part
  // that dummy_byte_cmd_133 keeps from the read.
  EXPECT_EQ(requests[0].bytes, (std::vector<BYTE>{0x5A, 0x03, 0x80, 0x2D}));
  EXPECT_EQ(rig.device->UnsignedField("valve_action_byte"), 0u);
  EXPECT_EQ(rig.device->UnsignedField("dummy_byte_cmd_133"), 0x80u);

  // A travel segment goes with the other three of its transaction, after the selector 0x11.
  rig.device->SetFloatField("v_travel_seg5", 0.5f);
  rig.device->SetFloatField("v_travel_seg6", 0.75f);
  rig.device->SetFloatField("v_travel_seg7", 1.0f);
  rig.device->SetFloatField("v_travel_seg8", 1.25f);
  ASSERT_EQ(Returned(), rig.Read(rig.Id("v_travel_seg7")));
  EXPECT_EQ(rig.Float("v_travel_seg5"), 0.5f);
  EXPECT_EQ(rig.Float("v_travel_seg8"), 1.25f);
  rig.SetFloat("v_travel_seg7", 0.875f);
  rig.device->ClearRequests();
  ASSERT_EQ(Returned(), rig.Write(rig.Id("v_travel_seg7")));
  requests = rig.device->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, 209);
  // One selector byte and four floats make 17 bytes, each float with its highest byte first: 0.5
  // is 3F 00 00 00, 0.75 is 3F 40 00 00, the changed 0.875 is 3F 60 00 00 and 1.25 is 3F A0 00 00.
  EXPECT_EQ(requests[0].bytes, (std::vector<BYTE>{0x11, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0x40, 0x00, 0x00, 0x3F, 0x60,
                                                  0x00, 0x00, 0x3F, 0xA0, 0x00, 0x00}));
  EXPECT_EQ(rig.device->FloatField("v_travel_seg7"), 0.875f);
}

}  // namespace
