// Cores that run inside the test with the device's own description: each is started from a module
// folder of the test's own, without a frame, and set up for a device type as IDtm::InitNew does it.
// The shipped library is the DtmLibraryTest's library, for the tests that also go through the
// stand-in frame. Every entry of the process log is captured.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DeviceModel/Parameters.h"
#include "DeviceModel/VirtualMemory.h"
#include "documents/DeviceType.h"
#include "dtmcore/DTMCoreImpl.h"
#include "tests/dtmcore/DeviceTypeXml.h"
#include "tests/dtmcore/DtmLibraryRig.h"
#include "tests/support/CapturingLogger.h"

namespace dtmcore_test {

class CoreInTest : public DtmLibraryTest {
 protected:
  const char* LibraryPath() const override { return VALVEPOS_DTM_PATH; }

  void TearDown() override {
    for (auto& core : cores_) core->Terminate();
    cores_.clear();
    if (module_) FreeLibrary(module_);
    DtmLibraryTest::TearDown();
  }

  // A core inside the test, set up for the device type (none: only initialized).
  CDTMCoreImpl* StartCore(const std::wstring& deviceType) {
    if (!module_) module_ = LoadLibraryW(coreFolder_.LibraryText().c_str());
    EXPECT_NE(module_, nullptr);
    cores_.push_back(std::make_unique<CDTMCoreImpl>());
    CDTMCoreImpl* core = cores_.back().get();
    EXPECT_TRUE(core->Initialize(module_, nullptr));
    if (!deviceType.empty()) {
      CDeviceType type(DeviceTypeXml(deviceType).c_str(), static_cast<IDTMStatus*>(core));
      EXPECT_NO_THROW(core->Callback_SetDeviceType(&type));
      // The framework keeps the device type of the data set once the set-up accepted it.
      type.CopyTo(*core->GetDeviceType());
    }
    return core;
  }
  static CVirtualMemory* Memory(CDTMCoreImpl* core, ULONG id) {
    return dynamic_cast<CVirtualMemory*>(core->GetDeviceModel()->GetParameters()->GetMemory(id));
  }

  CapturingLogger log_;
  ModuleFolder coreFolder_{FIXTURE_MODULE_PATH};
  HMODULE module_ = nullptr;
  std::vector<std::unique_ptr<CDTMCoreImpl>> cores_;
};

}  // namespace dtmcore_test
