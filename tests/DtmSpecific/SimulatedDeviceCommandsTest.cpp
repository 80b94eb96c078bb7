// The universal and common-practice commands of the device's table against the simulated HART
// device, whose command tables are its own: every reply the device gives has the length the table
// expects and lands, field by field, in the parameter of the field's name; written values come
// back through the read commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/LookupService.h"
#include "frame/SimulatedHartCommands.h"
#include "tests/DeviceModel/support/ServiceRig.h"

using namespace devicemodel_test;
namespace simulated = frame::simulated;

namespace {

const std::vector<BYTE> kUniversalWithReply = {0, 1, 2, 3, 6, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 34, 35, 40, 44, 47, 48};

const simulated::TransactionSpec& DeviceTransaction(BYTE command) {
  for (const simulated::CommandSpec& layout : simulated::Commands())
    if (layout.number == command) return layout.transactions.front();
  throw std::invalid_argument("the simulated device has no command " + std::to_string(command));
}

// The field's type and width in the device's tables.
simulated::FieldType TypeOf(const std::string& name, size_t& width, ULONG& mask) {
  mask = 0;
  for (const simulated::FieldSpec& field : simulated::Fields())
    if (field.name == name) {
      width = field.width;
      return field.type;
    }
  for (const simulated::MaskedFieldSpec& field : simulated::MaskedFields())
    if (field.name == name) {
      width = field.width;
      mask = field.mask;
      return field.type;
    }
  throw std::invalid_argument("the simulated device has no field " + name);
}

// The named fields of a reply; a field of shared bytes stands for its masked views.
std::vector<std::string> FieldsOf(const simulated::TransactionSpec& transaction) {
  std::vector<std::string> names;
  for (const simulated::LayoutItem& item : transaction.reply) {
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

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

struct DeviceRig : ServiceRig {
  ULONG Id(const std::string& name) { return services.GetNameLookup()->GetIDForName(std::wstring(name.begin(), name.end()).c_str()); }
  CPrimitiveParameter* Parameter(const std::string& name) { return online.GetPrimitiveParameter(Id(name)); }
  // An integer parameter's stored value (kept little-endian in the memory).
  ULONG Unsigned(const std::string& name) {
    CPrimitiveParameter* parameter = Parameter(name);
    ULONG value = 0;
    for (ULONG i = parameter->GetSize(); i-- > 0;) value = (value << 8) | parameter->GetRawValue()[i];
    return value;
  }
  float Float(const std::string& name) {
    float value = 0;
    std::memcpy(&value, Parameter(name)->GetRawValue(), sizeof value);
    return value;
  }
  std::string Text(const std::string& name) {
    const _bstr_t value = Parameter(name)->GetEngineeringValue();
    const std::wstring wide = value.length() ? value.wstr() : std::wstring();
    return Trimmed(std::string(wide.begin(), wide.end()));
  }
};

// Gives every field of the reply a value of its own, different from the other fields'.
void SetDistinctValues(frame::SimulatedHartDevice& device, const simulated::TransactionSpec& transaction, int& seed) {
  for (const simulated::LayoutItem& item : transaction.reply) {
    if (item.kind != simulated::ItemKind::Field) continue;
    ++seed;
    size_t width = 0;
    ULONG mask = 0;
    switch (TypeOf(item.field, width, mask)) {
      case simulated::FieldType::Float:
        device.SetFloatField(item.field, 1.25f * static_cast<float>(seed));
        break;
      case simulated::FieldType::PackedAscii:
      case simulated::FieldType::Ascii:
        device.SetTextField(item.field, "FIELD " + std::to_string(seed));
        break;
      case simulated::FieldType::Date:
        device.SetDateField(item.field, {seed % 28 + 1, seed % 12 + 1, 1990 + seed});
        break;
      default: {
        ULONG limit = width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
        if (mask) {
          ULONG bits = mask;
          while (!(bits & 1)) bits >>= 1;
          limit = bits;
        }
        device.SetUnsignedField(item.field, (0x35u * static_cast<ULONG>(seed) + 1) & limit);
      }
    }
  }
}

TEST(SimulatedDeviceCommands, EveryReplyHasItsLengthAndLandsInTheParametersOfItsFields) {
  DeviceRig rig;
  int seed = 0;
  for (BYTE command : kUniversalWithReply) {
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
      ASSERT_TRUE(rig.Parameter("tag")->SetFromEngineeringValue(L"TAG 11", message));
      rig.device->SetTextField("tag", "TAG 11");
      SetDistinctValues(*rig.device, transaction, seed);
    }
    HARTExchangeStatus status;
    ASSERT_EQ(Returned(), rig.Execute(command, &status));
    EXPECT_EQ(status.value, 0);
    for (const std::string& field : FieldsOf(transaction)) {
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
  ASSERT_EQ(Returned(), rig.Write(rig.Id("input_upper_value")));
  EXPECT_EQ(rig.device->UnsignedField("input_range_units"), 0x39u);
  EXPECT_EQ(rig.device->FloatField("input_upper_value"), 80.0f);
  EXPECT_EQ(rig.device->FloatField("input_lower_value"), 20.0f);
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
    rig.Parameter("sensor_units")->SetRawValue(std::vector<BYTE>{0x01}.data());
    ASSERT_EQ(Returned(), rig.Execute(command));
    EXPECT_EQ(rig.Unsigned("sensor_units"), 0x21u);
  }
}

TEST(SimulatedDeviceCommands, AFourByteAdditionalStatusIsRejectedAndStoresNothing) {
  DeviceRig rig;
  rig.Parameter("xmtr_specific_status_0")->SetRawValue(std::vector<BYTE>{0x5A}.data());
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

}  // namespace
