// CHARTDeviceModel: the device model root of a HART device. It creates the HART forms of the
// services (communication, identification, upload, export, the method layer) and runs the
// initializers of the device description at start-up. The device's own model class derives from
// it.
#pragma once

#include "DeviceModel/DeviceModelBase.h"

class CHartAccessSynchron;

class CHARTDeviceModel : public CDeviceModelBase {
 public:
  CHARTDeviceModel() = default;

  // Builds the framework bundle of the HART form from the DTM object (its user-interface manager,
  // the folder of the DTM's library, its device type, container services, function manager,
  // status and persistence manager) and the HART access object, then runs the start-up
  // (CDeviceModelBase::Initialize). A second call is refused before anything is built. Without a
  // DTM object no bundle is built, and the start-up refuses for the missing bundle. reserved is
  // not used.
  void Initialize(CDTMBase* pDTMBase, CHartAccessSynchron* hartAccess, LONG uiKind, LONG reserved,
                  const _bstr_t& offlineProgID, const _bstr_t& onlineProgID);
  using CDeviceModelBase::Initialize;

  // A CHARTCommunicationService that holds the whole bundle.
  void Callback_CreateCommunicationService() override;
  // The method environment and the operations; the device's methods enter the method store here;
  // the operations become the communication service's action executor.
  void Callback_CreateOperations() override;
  // A CHARTIdentificationService on the bundle's HART access object; none, and no log line, when
  // the bundle is not of the HART form.
  void Callback_CreateIdentificationService() override;
  // A CHARTExportService when the communication service is command based; else none.
  void Callback_CreateExportService(CDTMBase* pDTMBase) override;
  // CHartUploadService and CDownloadService.
  void CreateUpDownloadServices(CUpDownLoadEnvironment environment) override;
  // The parameter tables of the online memory (whose names enter the name lookup) and of the
  // offline memory, the command table, the upload and download lists, the menu trees (when the
  // user-interface service is a menu builder) and the settings of the services.
  void Callback_RunInitializers(CDeviceType* deviceType) override;
};
