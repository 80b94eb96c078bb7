/*
 * Sets up a HART device model by giving the base class's start-up the HART forms of its services.
 * Initialize replaces the framework bundle and hands over to the base class; the overrides then
 * draw on that bundle and on services stored in the model's fields. Their order matters: the
 * method layer takes the communication and identification services as they stand when it is
 * created, and the initializers fill the memories, commands and lists of services that must
 * already exist.
 */
#include "DeviceModel/HARTDeviceModel.h"

#include <memory>

#include "DeviceModel/BaseLibraryInterfaces.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/CommunicationService.h"
#include "DeviceModel/DescriptionInitializers.h"
#include "DeviceModel/DownloadService.h"
#include "DeviceModel/HARTCommunicationService.h"
#include "DeviceModel/HARTExportService.h"
#include "DeviceModel/HARTIdentificationService.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/HartUploadService.h"
#include "DeviceModel/MenuBuilder.h"
#include "DeviceModel/MethodEnvironment.h"
#include "DeviceModel/ModulePaths.h"
#include "DeviceModel/Operations.h"
#include "DeviceModel/UpDownLoadEnvironment.h"
#include "DeviceModel/VirtualMemory.h"
#include "dtmbase/DTMBase.h"
#include "foundation/CatchCascade.h"

namespace {
constexpr char kUnit[] = "..\\..\\..\\DeviceModel\\HARTDeviceModel";
}  // namespace

void CHARTDeviceModel::Initialize(CDTMBase* pDTMBase, CHartAccessSynchron* hartAccess, LONG uiKind, LONG /*reserved*/,
                                  const _bstr_t& offlineProgID, const _bstr_t& onlineProgID) {
  // Must stay ahead of the delete below: a repeated call that got that far would free the bundle
  // whose parts were handed to the services.
  RefuseSecondInitialize();
  CDeviceType* deviceType = nullptr;
  if (pDTMBase) {
    deviceType = pDTMBase->GetDeviceType();
    delete m_pBaseLibraryInterfaces;
    m_pBaseLibraryInterfaces = new CHartBaseLibraryInterfaces(
        pDTMBase, pDTMBase->GetUIManager(), GetOwnModuleDirectory(), deviceType, pDTMBase,
        pDTMBase->GetFunctionManager(), pDTMBase, pDTMBase->GetPersistenceManager(), hartAccess);
  }
  // Five arguments select the base class's overload, which the using declaration in the header
  // keeps visible beside the six-argument one. Without a DTM object, deviceType is still null
  // here.
  Initialize(pDTMBase, uiKind, deviceType, offlineProgID, onlineProgID);
}

void CHARTDeviceModel::Callback_CreateCommunicationService() {
  auto* service = new CHARTCommunicationService(m_pCommonServices, &m_Parameters, m_pBaseLibraryInterfaces->m_pDTMBase,
                                                m_pBaseLibraryInterfaces->m_pContainerServices,
                                                m_pBaseLibraryInterfaces->m_pUIManager);
  m_pCommunicationService = service;
  // The constructor received only single parts of the bundle; the HART access object reaches the
  // service through this call, so no exchange can work before it.
  service->SetLibraryInterfaces(m_pBaseLibraryInterfaces);
  LogInfo(L"Communication is up and running!");
}

void CHARTDeviceModel::Callback_CreateIdentificationService() {
  auto* hart = dynamic_cast<CHartBaseLibraryInterfaces*>(m_pBaseLibraryInterfaces);
  if (!hart) return;
  m_pIdentificationService = new CHARTIdentificationService(hart->m_pHartAccess);
  LogInfo(L"Identification Service is up and running!");
}

void CHARTDeviceModel::CreateUpDownloadServices(CUpDownLoadEnvironment environment) {
  m_pUploadService = new CHartUploadService(environment);
  m_pDownloadService = new CDownloadService(environment);
}

void CHARTDeviceModel::Callback_CreateOperations() {
  // The environment receives the current pointer values, so both services have to be created
  // first. The identification service may be null when the bundle is not of the HART form.
  m_pMethodEnvironment = new CHARTMethodEnvironment(m_pBaseLibraryInterfaces, &m_Parameters, m_pCommunicationService,
                                                    m_pCommonServices, m_pIdentificationService);
  m_pOperations = new COperations(m_pMethodEnvironment);
  CMethodInitializer(m_pMethodEnvironment).Initialize();
  if (m_pCommunicationService) m_pCommunicationService->SetActionExecutor(m_pOperations);
  LogInfo(L"Method Layer is up and ready!");
}

void CHARTDeviceModel::Callback_CreateExportService(CDTMBase* pDTMBase) {
  auto* commandBased = dynamic_cast<ICommandBasedCommunication*>(m_pCommunicationService);
  if (!commandBased) return;
  m_pExportService = new CHARTExportService(m_pCommonServices, &m_Parameters, m_pAuditService, pDTMBase, commandBased);
}

void CHARTDeviceModel::Callback_RunInitializers(CDeviceType* /*deviceType*/) {
  const CodeLocation location = CODE_LOCATION(L"CHARTDeviceModel::Callback_RunInitializers", kUnit);
  CBaseException failure = TryAndTranslate(location, [&] {
    CHARTParameterInitializer online(m_pOnlineMemory, m_pCommonServices, m_pOperations);
    // The null in place of the common services keeps the offline names out of the name lookup,
    // which the online table fills.
    CHARTParameterInitializer offline(m_pOfflineMemory, nullptr, m_pOperations);
    CCommunicationServiceInitializer lists(m_pUploadService, m_pDownloadService);
    auto* commandBased = dynamic_cast<ICommandBasedCommunication*>(m_pCommunicationService);
    // The null arguments are never put to use: Initialize is called on this object only when the
    // service is command based.
    CCommandInitializerCustom commands(commandBased ? commandBased->GetCommandAssembler() : nullptr,
                                       commandBased ? commandBased->GetCommandSelector() : nullptr);
    online.Initialize();
    offline.Initialize();
    if (commandBased) commands.Initialize();
    lists.Initialize();
    if (auto* menuBuilder = dynamic_cast<IMenuBuilder*>(m_pUIService)) CMenuInitializer(menuBuilder).Initialize();
    // The field lets the initializer's code reach the model being set up; it is cleared on every way out.
    std::unique_ptr<CDeviceModelServicesInitializer> services(new CDeviceModelServicesInitializer(this));
    m_pServicesInitializer = services.get();
    // Declared after services, so it is destroyed first: the field is already null when the
    // initializer is deleted, also when Initialize throws. With the order reversed the field would
    // briefly point to a deleted object.
    struct Clear {
      CDeviceModelServicesInitializer*& field;
      ~Clear() { field = nullptr; }
    } clear{m_pServicesInitializer};
    services->Initialize();
  });
  if (failure.IsSet()) failure.Rethrow(location.Format());
}
