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
#include "DeviceModel/CommunicationService.h"
#include "DeviceModel/DescriptionInitializers.h"
#include "documents/DTMParameterDocumentImpl.h"
#include "foundation/BaseException.h"
#include "platform/com/ComApi.h"
#include "tests/DeviceModel/support/RegistryRig.h"
#include "tests/DeviceModel/support/TestDescription.h"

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

struct ExportRig : RegistryRig {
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
    ForgetLog();
  }

  ComScope com;
  CommandTables commands{&services, &registry};
  RecordingAuditService audit;
};

}  // namespace devicemodel_test
