// Fuzz target: the reply data of a HART command as the device answers it through the frame's
// data-exchange response ("byteArray"), stored by the device model's command assembler into the
// parameters of two commands that hold every kind of item (whole numbers of each width, floats,
// enumerations, bit fields sharing a byte, packed ASCII, ASCII, bit and octet strings, a date,
// constants). The first byte picks the command; the rest is given both as the bytes' hexadecimal
// text and as the text itself. Every parameter is then read, and a reply of the expected length,
// read into parameters whose request has the reply's layout, must assemble to the same bytes but
// for its constants: a reply's constant that differs from the table's is logged, not stored, so
// the request holds the table's constant there.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/HARTCommand.h"
#include "DeviceModel/ParameterFactory.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/VirtualMemory.h"
#include "fuzz/FuzzSupport.h"

namespace {

// A parameter of the command: its value type, its length (strings) and its mask (bit fields).
struct Item {
  LONG valueType;
  LONG length;
  ULONG mask;
};

// Command 3: numbers, enumerations and bit fields; command 13: strings, a date and constants.
const Item kNumbers[] = {{50, 0, 0}, {60, 0, 0}, {50, 0, 0}, {10, 0, 0xF0}, {10, 0, 0x0F}, {11, 0, 0},
                         {12, 0, 0}, {13, 0, 0}, {18, 0, 0}, {19, 0, 0},  {21, 0, 0},    {51, 0, 0},
                         {63, 0, 0}, {70, 0, 0}, {72, 0, 0}};
const Item kTexts[] = {{80, 8, 0}, {80, 16, 0}, {0, 0x2A, 0}, {81, 4, 0}, {82, 16, 0}, {83, 3, 0}, {90, 0, 0}};

// One parameter memory selected in a registry, with the two commands.
struct Device {
  Device() {
    registry.AddMemory(&memory, 2);
    registry.SelectMemory(2);
    Add(3, kNumbers, std::size(kNumbers), 1);
    Add(13, kTexts, std::size(kTexts), 100);
  }

  void Add(LONG number, const Item* items, size_t count, ULONG firstId) {
    auto command = std::make_unique<CHARTCommand>(number);
    ULONG id = firstId;
    size_t offset = 0;  // of the next item while no bit field came before it
    bool bitFields = false;
    for (size_t i = 0; i < count; ++i) {
      const Item& item = items[i];
      if (item.valueType == 0) {
        if (bitFields) fuzz::Fail("a constant after bit fields: its place is not counted here");
        command->AddRequestConstant(static_cast<BYTE>(item.length), 0);
        command->AddReplyConstant(static_cast<BYTE>(item.length), 0);
        constants[number].emplace_back(offset++, static_cast<uint8_t>(item.length));
        continue;
      }
      if (item.valueType >= 80 && item.valueType <= 83)
        factory.CreateStringParameter(id, L"", item.valueType, item.length);
      else if (item.valueType == 90)
        factory.CreateDateParameter(id, L"");
      else if (item.valueType >= 70)
        factory.CreateBitEnumParameter(id, L"", item.valueType);
      else if (item.valueType >= 60)
        factory.CreateEnumParameter(id, L"", item.valueType);
      else
        factory.CreateNumericParameter(id, L"", item.valueType);
      if (item.mask != 0) bitFields = true;
      else if (CPrimitiveParameter* parameter = memory.GetPrimitiveParameter(id)) offset += parameter->GetSize();
      command->AddRequestParameter(static_cast<LONG>(id), 0, item.mask, -1, 0);
      command->AddReplyParameter(static_cast<LONG>(id), 0, item.mask, -1, 0);
      ids.push_back(id++);
    }
    if (!assembler.AddCommand(command.release(), number)) fuzz::Fail("the command table takes no command");
  }

  void ReadAll() {
    for (ULONG id : ids)
      if (CPrimitiveParameter* parameter = memory.GetPrimitiveParameter(id)) parameter->GetEngineeringValue();
  }

  CCommonServices services;
  CVirtualMemory memory{nullptr, &services, L"OnlineParameters", true};
  CParameters registry;
  CParameterFactory factory{&memory, nullptr};
  CCommandAssembler assembler{nullptr, &services, &registry};
  std::vector<ULONG> ids;
  std::map<LONG, std::vector<std::pair<size_t, uint8_t>>> constants;  // per command: offset, value
};

Device* g_Device = nullptr;

std::wstring Hex(const uint8_t* data, size_t size) {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring text;
  for (size_t i = 0; i < size; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  g_Device = new Device;  // kept for the whole process
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Device& device = *g_Device;
  const LONG number = data[0] % 2 ? 13 : 3;
  const CCommandIdentifier identifier(number, 0);
  const uint8_t* reply = data + 1;
  const size_t length = size - 1;

  // A reply shorter than its items and a text that is no hexadecimal throw, storing nothing.
  for (const _bstr_t& text : {fuzz::Bstr(Hex(reply, length)), fuzz::Bstr(reply, length)}) {
    try {
      device.assembler.DisassembleReply(identifier, text);
    } catch (const std::exception&) {
    }
    device.ReadAll();
  }
  device.assembler.InvalidateReplyParameters(identifier);
  device.ReadAll();

  const ULONG expected = device.assembler.GetExpectedReplyLength(identifier);
  if (length >= expected) {
    std::vector<uint8_t> exact(reply, reply + expected);
    for (const auto& [offset, value] : device.constants[number]) exact[offset] = value;
    const std::wstring bytes = Hex(exact.data(), exact.size());
    device.assembler.DisassembleReply(identifier, fuzz::Bstr(bytes));
    const std::wstring request = device.assembler.AssembleRequest(number, 0).wstr();
    if (request != bytes) fuzz::Fail("a reply read into its parameters assembles to other bytes", bytes + L" -> " + request);
  }
  fuzz::PumpMessages();
  return 0;
}
