// STOPGAP, to be replaced whole by the device description: the device's other tables, all empty.
//
// Empty upload and download lists, no menu items, no process
// channels and no expected device identity: enough for the DTM to start, nothing that talks to
// the device.
#include "DeviceModel/DescriptionInitializers.h"

CCommunicationServiceInitializer::CCommunicationServiceInitializer(IUploadService* uploadService,
                                                                   IDownloadService* downloadService)
    : CCommunicationServiceInitializerBase(uploadService, downloadService) {}

CCommunicationServiceInitializer::~CCommunicationServiceInitializer() = default;

void CCommunicationServiceInitializer::Initialize() {}

CMenuInitializer::CMenuInitializer(IMenuBuilder* menuBuilder) : CMenuInitializerBase(menuBuilder) {}

CMenuInitializer::~CMenuInitializer() = default;

void CMenuInitializer::Initialize() {}

CDeviceModelServicesInitializer::CDeviceModelServicesInitializer(CHARTDeviceModel* deviceModel)
    : m_pDeviceModel(deviceModel) {}

CDeviceModelServicesInitializer::~CDeviceModelServicesInitializer() = default;

void CDeviceModelServicesInitializer::Initialize() {}
