// The framework log as the device-model tests see it: every entry recorded (tests/support's
// capturing logger, installed for the object's lifetime), with the entries of the device model's
// channel picked out.
#pragma once

#include <string>
#include <vector>

#include "tests/support/CapturingLogger.h"

class LogCapture : public CapturingLogger {
 public:
  static constexpr const wchar_t* kDeviceModelContext = L">>DeviceModel<<";

  // The entries with the device model's context.
  std::vector<LoggedEntry> DeviceModelEntries() const {
    std::vector<LoggedEntry> picked;
    for (const LoggedEntry& entry : Entries())
      if (entry.context == kDeviceModelContext) picked.push_back(entry);
    return picked;
  }
  // The messages of the entries at one level, in order.
  std::vector<std::wstring> Messages(LONG level) const {
    std::vector<std::wstring> messages;
    for (const LoggedEntry& entry : Entries())
      if (entry.level == level) messages.push_back(entry.message);
    return messages;
  }
};
