// The device's command table built over the device's parameters, for the command-table tests:
// the standard and the device's parameters in the selected online memory, the command assembler
// and selector filled by the device's command initializer, which records the numbers it registers
// and can be made to throw at one of them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/CommandIdentifier.h"
#include "DeviceModel/CommandSelection.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/HARTCommand.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/VirtualMemory.h"
#include "DtmSpecific/CommandInitializer.h"
#include "tests/DtmSpecific/TableRig.h"

namespace dtmspecific_test {

// A command initializer that records the numbers it registers and can throw at one of them.
class RecordingCommandInitializer : public CCommandInitializer {
 public:
  using CCommandInitializer::CCommandInitializer;
  std::vector<LONG> registered;
  LONG throwAt = -1;

 protected:
  CHARTCommand* RegisterCommand(std::unique_ptr<CHARTCommand> command) override {
    if (command->GetCommandNumber() == throwAt) throw std::runtime_error("assembler refused");
    registered.push_back(command->GetCommandNumber());
    return CCommandInitializer::RegisterCommand(std::move(command));
  }
};

// The device's parameters (standard ones first) in the selected online memory, and the command
// table built over them.
struct CommandRig {
  explicit CommandRig(LONG throwAt = -1) {
    CHARTParameterInitializer(&memory, &services, nullptr).Initialize();
    registry.AddMemory(&memory, 2);
    registry.SelectMemory(2);
    RecordingCommandInitializer table(&assembler, &selector);
    table.throwAt = throwAt;
    table.Initialize();
    registered = table.registered;
  }
  CPrimitiveParameter* Parameter(ULONG id) { return memory.GetPrimitiveParameter(id); }
  std::wstring Value(ULONG id) { return W(Parameter(id)->GetEngineeringValue()); }
  BYTE Byte(ULONG id) { return Parameter(id)->GetRawValue()[0]; }
  void Set(ULONG id, const wchar_t* text) {
    _bstr_t message;
    ASSERT_TRUE(Parameter(id)->SetFromEngineeringValue(text, message)) << id << ": " << static_cast<const char*>(message);
  }

  // The (command, transaction) candidates of a parameter, in the selector's order.
  std::vector<std::pair<LONG, LONG>> Candidates(ULONG id, bool write) {
    std::vector<std::pair<LONG, LONG>> out;
    const LONG parameter = static_cast<LONG>(id);
    if (write ? !selector.HasWriteCommand(parameter) : !selector.HasReadCommand(parameter)) return out;
    for (const CCommandIdentifier& candidate : selector.GetCommandIdentifiersForParameter(parameter, write))
      out.emplace_back(candidate.GetCommandNumber(), candidate.GetTransactionNumber());
    return out;
  }

  CCommonServices services;
  CVirtualMemory memory{nullptr, &services, L"OnlineParameters", true};
  CParameters registry;
  CCommandSelector selector{&services};
  CCommandAssembler assembler{nullptr, &services, &registry};
  std::vector<LONG> registered;
};

inline std::string Hex(const std::vector<BYTE>& bytes) {
  std::ostringstream text;
  for (BYTE b : bytes) {
    static const char digits[] = "0123456789ABCDEF";
    text << digits[b >> 4] << digits[b & 15];
  }
  return text.str();
}

}  // namespace dtmspecific_test
