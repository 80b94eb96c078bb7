// The device model's user-interface service over the device's own table: both memories (offline
// 1, online 2, the online one selected) with the standard HART parameters and the table, built
// as at start-up, on a virtual clock that stands still; the language texts ("text:" and the key
// for a key without a text of its own), the captured log, a recording audit service and an
// operations object with two device methods ("calibrate" with a help key, "reset_counters"
// without) that records the methods it runs. Documents are read as trees (Tree).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DeviceModel/AuditService.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/MenuBuilder.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/UIService.h"
#include "DeviceModel/VirtualMemory.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "foundation/BaseException.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "platform/win32/VirtualClock.h"
#include "tests/DeviceModel/support/DocumentTree.h"
#include "tests/DeviceModel/support/LogCapture.h"
#include "tests/DeviceModel/support/PageRig.h"
#include "tests/DeviceModel/support/RecordingOperations.h"
#include "tests/DeviceModel/support/TestMethod.h"
#include "tests/support/StandInLanguageSupport.h"

namespace devicemodel_test {

inline constexpr LONG kCalibrateId = 20101;
inline constexpr LONG kResetCountersId = 20102;

// RecordingOperations that also finds two methods by name; any other name throws, as the name
// lookup does for a name it does not hold.
class ScriptedOperations : public RecordingOperations {
 public:
  ScriptedOperations()
      : m_Calibrate(nullptr, kCalibrateId, L"calibrate"), m_ResetCounters(nullptr, kResetCountersId, L"reset_counters") {
    m_Calibrate.SetLabel(L"calibrate_Label");
    m_Calibrate.SetHelp(L"calibrate_Help");
    m_ResetCounters.SetLabel(L"reset_counters_Label");
  }
  IMethod* GetMethodByName(const _bstr_t& name) override {
    const std::wstring text = name.length() ? name.wstr() : std::wstring();
    if (text == L"calibrate") return &m_Calibrate;
    if (text == L"reset_counters") return &m_ResetCounters;
    throw CBaseException(L"ScriptedOperations::GetMethodByName", L"no id for name found", name);
  }

 private:
  CMethod_test_method m_Calibrate;
  CMethod_test_method m_ResetCounters;
};

// Keeps every event it is given, with its cached flag.
class CachingAuditRecorder : public IAuditService {
 public:
  struct Event {
    std::wstring xml;
    bool cached;
  };
  void EnableAudit() override {}
  void DisableAudit() override {}
  bool IsAuditEnabled() override { return true; }
  bool StartAuditTransaction() override { return true; }
  bool StopAuditTransaction() override { return true; }
  void LogAuditTrailEvent(const _bstr_t& eventXml, bool cache) override {
    events.push_back({eventXml.length() ? eventXml.wstr() : std::wstring(), cache});
  }
  void LogStandardAuditEvent(const _bstr_t&) override {}
  void CommitCachedAuditTrailEvents() override {}
  void DiscardCachedAuditTrailEvents() override {}

  std::vector<Event> events;
};

// A service whose view layout is a text the test gives; the whole layout is empty.
class FixedLayoutService : public CUIServiceBase {
 public:
  using CUIServiceBase::CUIServiceBase;
  _bstr_t GetLayoutDescription(CUserInfo*, const _bstr_t&, LONG) override { return L"<UILayoutDescription />"; }
  _bstr_t GetViewLayoutDescription(CUserInfo*, const _bstr_t&, LONG, LONG) override { return layout.c_str(); }
  std::wstring layout = L"<UILayoutDescription />";
};

struct ViewRig {
  ViewRig() {
    texts.SetMissingTextPrefix(L"text:");
    // The standard HART parameters, then the device's own table (not the tests' description).
    CStandardHartParameterInitializer(&online, &services, nullptr).Initialize();
    CStandardHartParameterInitializer(&offline, nullptr, nullptr).Initialize();
    CParameterInitializer(&online, &services, nullptr).Initialize();
    CParameterInitializer(&offline, nullptr, nullptr).Initialize();
    online.InitializeUpdaters(nullptr);
    offline.InitializeUpdaters(nullptr);
    registry.AddMemory(&online, 2);
    registry.AddMemory(&offline, 1);
    registry.SelectMemory(2);
    service = std::make_unique<FixedLayoutService>(&registry, nullptr, &services, nullptr, nullptr, &audit, &operations);
    EXPECT_TRUE(TakeErrors().empty()) << "the start-up logged an error";
    ForgetLog();
  }
  ViewRig(const ViewRig&) = delete;
  ViewRig& operator=(const ViewRig&) = delete;

  // The parameter of a memory (1 or 2) gets the pre-edit action with the method id.
  void SetPreEditAction(CVirtualMemory& memory, ULONG id, LONG methodId) {
    memory.GetPrimitiveParameter(id)->SetPreEditAction(methodId, &operations);
  }
  // The level-1 entries since the last call, as "context | message".
  std::vector<std::wstring> TakeErrors() {
    std::vector<std::wstring> lines;
    const std::vector<LoggedEntry> entries = log.Entries();
    for (size_t i = m_Mark; i < entries.size(); ++i)
      if (entries[i].level == 1) lines.push_back(entries[i].context + L" | " + entries[i].message);
    m_Mark = entries.size();
    return lines;
  }
  // The device model's error lines since the last call, as "message | extra".
  std::vector<std::wstring> TakeDeviceModelErrors() {
    std::vector<std::wstring> lines;
    const std::vector<LoggedEntry> entries = log.Entries();
    for (size_t i = m_DeviceModelMark; i < entries.size(); ++i)
      if (entries[i].level == 1 && entries[i].context == LogCapture::kDeviceModelContext)
        lines.push_back(entries[i].message + L" | " + entries[i].additionalInfo);
    m_DeviceModelMark = entries.size();
    return lines;
  }
  void ForgetLog() { m_Mark = m_DeviceModelMark = log.Entries().size(); }

  ComScope com;
  platform::VirtualClock::Scope clock{0, 1325758830000LL};
  StandInLanguageSupport texts;
  LogCapture log;
  CCommonServices services;
  ScriptedOperations operations;
  CachingAuditRecorder audit;
  CVirtualMemory online{nullptr, &services, L"OnlineParameters", true};
  CVirtualMemory offline{nullptr, &services, L"OfflineParameters", false};
  CParameters registry;
  std::unique_ptr<FixedLayoutService> service;

 private:
  size_t m_Mark = 0;
  size_t m_DeviceModelMark = 0;
};

// Lines appended to lines.
inline void Append(std::vector<std::wstring>& lines, const std::vector<std::wstring>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
}

// A list form of controls with the given tags, in order.
inline _bstr_t ListOf(const std::vector<std::wstring>& tags) {
  std::wstring list = L"<ListOfControls>";
  for (const std::wstring& tag : tags) list += L"<Control tag='" + tag + L"'/>";
  return (list + L"</ListOfControls>").c_str();
}

// The text of the node that the XPath selects in the document, "(none)" when nothing is selected.
inline std::wstring Select(const std::wstring& xml, const wchar_t* xpath) {
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml.c_str(), false, GetNullNamespaceManager());
  IXMLDOMNodePtr node = document->selectSingleNode(xpath);
  return node ? WText(node->Gettext()) : L"(none)";
}

}  // namespace devicemodel_test
