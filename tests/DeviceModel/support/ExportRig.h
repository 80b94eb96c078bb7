// The export service in its setting: both parameter memories of the test description (the online
// one selected), the description's commands in a command store and selector of their own, an
// audit service that records the events it is given, and a DTM parameter document with the
// built-in template.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceModel/AuditService.h"
#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/CommandSelection.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/CommunicationService.h"
#include "DeviceModel/DescriptionInitializers.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/VirtualMemory.h"
#include "documents/DTMParameterDocumentImpl.h"
#include "foundation/BaseException.h"
#include "platform/com/ComApi.h"
#include "tests/DeviceModel/support/LogCapture.h"
#include "tests/DeviceModel/support/TestDescription.h"
#include "tests/support/StandInLanguageSupport.h"

namespace devicemodel_test {

// Records every event; starts and stops answer as the field says.
class RecordingAuditService : public IAuditService {
 public:
  void EnableAudit() override {}
  void DisableAudit() override {}
  bool IsAuditEnabled() override { return true; }
  bool StartAuditTransaction() override { return accept; }
  bool StopAuditTransaction() override { return true; }
  void LogAuditTrailEvent(const _bstr_t& eventXml, bool) override { events.push_back(eventXml.wstr()); }
  void LogStandardAuditEvent(const _bstr_t&) override {}
  void CommitCachedAuditTrailEvents() override {}
  void DiscardCachedAuditTrailEvents() override {}

  bool accept = true;
  std::vector<std::wstring> events;
};

// The command-based face of a communication service: only its command store and selector, with
// the description's commands unless told otherwise.
class CommandTables : public ICommandBasedCommunication {
 public:
  CommandTables(ICommonServices* services, IParameters* parameters, bool describe = true)
      : selector(services), assembler(nullptr, services, parameters) {
    if (describe) CCommandInitializerCustom(&assembler, &selector).Initialize();
  }
  CCommandAssembler* GetCommandAssembler() override { return &assembler; }
  CCommandSelector* GetCommandSelector() override { return &selector; }
  void ExecuteReadCommand(const CCommandIdentifier&) override {}
  BYTE ExecuteWriteCommand(const CCommandIdentifier&) override { return 0; }
  CCommandIdentifier GetCommandIdentifierForParameterRead(LONG) override { return CCommandIdentifier(); }
  CCommandIdentifier GetCommandIdentifierForParameterWrite(LONG) override { return CCommandIdentifier(); }

  CCommandSelector selector;
  CCommandAssembler assembler;
};

struct ExportRig {
  // COM on the test's thread, for the XML documents.
  struct ComScope {
    ComScope() { EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    ~ComScope() { CoUninitialize(); }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
  };

  ExportRig() {
    texts.SetText(L"EXPORT_SERVICE_UNKNOWN_PARAM", L"Unknown parameter:");
    texts.SetText(L"EXPORT_SERVICE_ERROR_SETTING_PARAM", L"Parameter not set.");
    texts.SetText(L"EXPORT_SERVICE_ERROR_SETTING_PARAM_UNKNOWN_REASON", L"Parameter not set, reason unknown.");
    texts.SetText(L"no_command_specific_errors", L"No command-specific errors");
    texts.SetText(L"access_restricted", L"Access restricted");
    texts.SetText(L"set_to_nearest_possible_value", L"Set to nearest possible value");
    texts.SetText(L"UNITS_PERCENT", L"%");
    CHARTParameterInitializer(&online, &services, nullptr).Initialize();
    CHARTParameterInitializer(&offline, nullptr, nullptr).Initialize();
    registry.AddMemory(&online, 2);
    registry.AddMemory(&offline, 1);
    registry.SelectMemory(2);
    logMark = log.Entries().size();
  }

  // The device-model channel's lines ("message | extra") at a framework level since the rig was made.
  std::vector<std::wstring> LogLines(LONG level) const {
    std::vector<std::wstring> lines;
    const std::vector<LoggedEntry> entries = log.Entries();
    for (size_t i = logMark; i < entries.size(); ++i)
      if (entries[i].context == LogCapture::kDeviceModelContext && entries[i].level == level)
        lines.push_back(entries[i].message + L" | " + entries[i].additionalInfo);
    return lines;
  }

  ComScope com;
  StandInLanguageSupport texts;
  LogCapture log;
  CCommonServices services;
  CVirtualMemory online{nullptr, &services, L"OnlineParameters", true};
  CVirtualMemory offline{nullptr, &services, L"OfflineParameters", false};
  CParameters registry;
  CommandTables commands{&services, &registry};
  RecordingAuditService audit;
  size_t logMark = 0;
};

}  // namespace devicemodel_test
