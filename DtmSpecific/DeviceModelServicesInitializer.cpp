#include "DtmSpecific/DeviceModelServicesInitializer.h"

#include "DeviceModel/DescriptionInitializers.h"
#include "DeviceModel/HARTDeviceModel.h"
#include "DeviceModel/HARTExportService.h"
#include "DeviceModel/HARTIdentificationService.h"
#include "DeviceModel/ObserveService.h"
#include "DtmSpecific/InitializerGuard.h"

CDeviceModelServicesInitializer::CDeviceModelServicesInitializer(CHARTDeviceModel* deviceModel)
    : m_pDeviceModel(deviceModel) {}

CDeviceModelServicesInitializer::~CDeviceModelServicesInitializer() = default;

void CDeviceModelServicesInitializer::Initialize() {
  CInitializerGuard guard(
      CODE_LOCATION(L"CDeviceModelServicesInitializer::Initialize", ".\\DtmSpecific\\DeviceModelServicesInitializer"));
  guard.Run([this] {
    // A service of another class is not this device's to configure: its step is skipped.
    if (auto* identification = dynamic_cast<CHARTIdentificationService*>(m_pDeviceModel->GetIdentificationService()))
      identification->SetExpectedIdentity(kExpectedIdentity[0], kExpectedIdentity[1], kExpectedIdentity[2]);
    if (auto* exports = dynamic_cast<CHARTExportService*>(m_pDeviceModel->GetExportService())) {
      for (LONG id : kExportedParameters) exports->AddExportedParameter(id);
      exports->PrepareExportedChannels();  // a channel that cannot be made is left out
    }
    // The observe service keeps its defaults.
    [[maybe_unused]] auto* observe = dynamic_cast<CObserveService*>(m_pDeviceModel->GetObserveService());
  });
  guard.LogFailure();
}
