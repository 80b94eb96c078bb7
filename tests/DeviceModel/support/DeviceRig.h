// The device model's parameter and command layers as the test description builds them: both
// memories (the online one named in the lookup), the registry with the offline memory under 1 and
// the online memory under 2 and selected, the command selector and the command assembler with the
// description's command table. The assembler has no communication service.
#pragma once

#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/CommandSelection.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/DescriptionInitializers.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/Parameters.h"
#include "tests/DeviceModel/support/TestDescription.h"

namespace devicemodel_test {

struct DeviceRig {
  DeviceRig() {
    CHARTParameterInitializer(&online, &services, nullptr).Initialize();
    CHARTParameterInitializer(&offline, nullptr, nullptr).Initialize();
    registry.AddMemory(&online, 2);
    registry.AddMemory(&offline, 1);
    registry.SelectMemory(2);
    CCommandInitializerCustom(&assembler, &selector).Initialize();
  }

  CCommonServices services;
  CVirtualMemory online{nullptr, &services, L"OnlineParameters", true};
  CVirtualMemory offline{nullptr, &services, L"OfflineParameters", false};
  CParameters registry;
  CCommandSelector selector{&services};
  CCommandAssembler assembler{nullptr, &services, &registry};
};

}  // namespace devicemodel_test
