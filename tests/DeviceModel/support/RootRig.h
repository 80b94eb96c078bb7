// The device model root in its setting: a DTM object without a frame (its user-interface manager,
// function manager, persistence manager and channel administration are real; what it would tell
// the frame is recorded), and the HART access of a ServiceRig to the simulated positioner. The
// model is the device's own class, reachable through a test subclass that shows its method
// environment and lets a test make a step fail. The rig deletes the model before the DTM object.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DeviceModel/BaseLibraryInterfaces.h"
#include "DeviceModel/VirtualMemory.h"
#include "DtmSpecific/MXTDeviceModel.h"
#include "dtmbase/DTMBase.h"
#include "platform/win32/Module.h"
#include "tests/DeviceModel/support/FrameFaces.h"
#include "tests/DeviceModel/support/ServiceRig.h"

namespace devicemodel_test {

inline constexpr const wchar_t* kOfflineProgId = L"MXT310Offline.UICtrl";
inline constexpr const wchar_t* kOnlineProgId = L"ValvePosDtm.Online.UICtrl";

// The DTM object without a frame: the frame's error messages are recorded.
class RootDtm : public CDTMBase {
 public:
  RootDtm() { initialized = Initialize(platform::ThisModule(), nullptr); }
  ~RootDtm() override { Terminate(); }
  void ConfigureLogger() override {}
  void Callback_GetClassID(CLSID* classId) override { *classId = CLSID{}; }
  _bstr_t Callback_GetTag() override { return L"PV-101"; }
  void SignalError(_bstr_t message) override { errors.Note(Text(message)); }

  bool initialized = false;
  CallRecord errors;
};

// The device's model with its method environment in view and hooks that may fail a step.
class TestModel : public CMXTDeviceModel {
 public:
  void Callback_CreateOperations() override {
    if (failOperations) failOperations();
    CMXTDeviceModel::Callback_CreateOperations();
  }
  void Callback_CreateExportService(CDTMBase* pDTMBase) override {
    if (failExport) failExport();
    CMXTDeviceModel::Callback_CreateExportService(pDTMBase);
  }
  CHARTMethodEnvironment* MethodEnvironment() const { return m_pMethodEnvironment; }
  CBaseLibraryInterfaces* Bundle() const { return m_pBaseLibraryInterfaces; }
  // A bundle of the given form before the base start-up (the model owns it from then on).
  void SetBundle(CBaseLibraryInterfaces* bundle) { m_pBaseLibraryInterfaces = bundle; }
  using CHARTDeviceModel::Initialize;

  std::function<void()> failOperations;
  std::function<void()> failExport;
};

inline void SetRootTexts(StandInLanguageSupport& texts) {
  texts.SetText(L"ERROR_CREATING_OPERATIONS", L"The device methods could not be set up.");
  texts.SetText(L"ERROR_CREATING_EXPORT_SERVICE", L"The exported variables could not be set up.");
  texts.SetText(L"ERROR_CREATING_DEVICE_MODEL", L"The device model could not be set up.");
}

struct RootRig : ServiceRig {
  RootRig() {
    SetRootTexts(texts);
    EXPECT_TRUE(dtm.initialized);
    ForgetLog();
  }
  ~RootRig() { model.reset(); }

  // The start-up as the DTM core runs it; the outcome as a ServiceRig call's.
  Outcome Start(LONG uiKind = 1) {
    try {
      model->Initialize(&dtm, &access, uiKind, 0, kOfflineProgId, kOnlineProgId);
    } catch (const CBaseException& e) {
      return {true, e.GetErrorCode(), e.GetAdditionalInfo().wstr()};
    }
    return {};
  }
  CVirtualMemory* Memory(ULONG id) { return dynamic_cast<CVirtualMemory*>(model->GetParameters()->GetMemory(id)); }
  // The device-model channel's messages at information level since ForgetLog.
  std::vector<std::wstring> InfoMessages() const {
    std::vector<std::wstring> messages;
    for (const std::wstring& line : LogLines(LOG_LEVEL_INFO)) messages.push_back(line.substr(0, line.find(L" | ")));
    return messages;
  }

  RootDtm dtm;
  std::unique_ptr<TestModel> model = std::make_unique<TestModel>();
};

}  // namespace devicemodel_test
