// The device model's parameter memories as the device model holds them, the common ground of the
// service rigs: the language texts and the log capture (made first, gone last), the common
// services, and the registry with the online memory "OnlineParameters" under id 2 and the offline
// memory "OfflineParameters" under id 1. The memories carry the standard HART parameters and the
// test description's table as the rig asks; only the online memory records names.
#pragma once

#include <string>
#include <vector>

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/VirtualMemory.h"
#include "tests/DeviceModel/support/LogCapture.h"
#include "tests/support/StandInLanguageSupport.h"

namespace devicemodel_test {

struct RegistryRig {
  enum class Tables { Both, OnlineOnly, None };

  // selected: the memory the registry selects first; 0 selects none.
  explicit RegistryRig(Tables tables = Tables::Both, ULONG selected = 2) {
    if (tables != Tables::None) CHARTParameterInitializer(&online, &services, nullptr).Initialize();
    if (tables == Tables::Both) CHARTParameterInitializer(&offline, nullptr, nullptr).Initialize();
    registry.AddMemory(&online, 2);
    registry.AddMemory(&offline, 1);
    if (selected != 0) registry.SelectMemory(selected);
  }
  RegistryRig(const RegistryRig&) = delete;
  RegistryRig& operator=(const RegistryRig&) = delete;

  // The device model's log lines ("message | extra") at a framework level since ForgetLog, or
  // since the capture began.
  std::vector<std::wstring> LogLines(LONG level) const {
    std::vector<std::wstring> lines;
    const std::vector<LoggedEntry> entries = log.Entries();
    for (size_t i = m_LogMark; i < entries.size(); ++i)
      if (entries[i].context == LogCapture::kDeviceModelContext && entries[i].level == level)
        lines.push_back(entries[i].message + L" | " + entries[i].additionalInfo);
    return lines;
  }
  void ForgetLog() { m_LogMark = log.Entries().size(); }

  StandInLanguageSupport texts;
  LogCapture log;
  CCommonServices services;
  CVirtualMemory online{nullptr, &services, L"OnlineParameters", true};
  CVirtualMemory offline{nullptr, &services, L"OfflineParameters", false};
  CParameters registry;

 private:
  size_t m_LogMark = 0;
};

}  // namespace devicemodel_test
