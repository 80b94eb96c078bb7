// IDeviceModel: the device model root as the DTM core holds it. The core owns its one device
// model through this face and deletes it first when it goes. The accessors hand out the model's
// services; none creates anything or fails, and a service that was not created answers null.
#pragma once

class COnlineConsistencyService;
class COperations;
class CParameters;
class CPersistenceService;
class ICommonServices;
class ICommunication;
class IAuditService;
class IDocumentationService;
class IDownloadService;
class IExportService;
class IIdentificationService;
class IObserveService;
class IUIService;
class IUploadService;

class IDeviceModel {
 public:
  virtual ~IDeviceModel() = default;
  // The registry of the parameter memories; exists from construction on.
  virtual CParameters* GetParameters() = 0;
  virtual ICommunication* GetCommunicationService() = 0;
  virtual IUIService* GetUIService() = 0;
  virtual IUploadService* GetUploadService() = 0;
  virtual IObserveService* GetObserveService() = 0;
  virtual IDownloadService* GetDownloadService() = 0;
  virtual IDocumentationService* GetDocumentationService() = 0;
  virtual IAuditService* GetAuditService() = 0;
  virtual IIdentificationService* GetIdentificationService() = 0;
  virtual CPersistenceService* GetPersistenceService() = 0;
  virtual IExportService* GetExportService() = 0;
  virtual COperations* GetOperations() = 0;
  virtual COnlineConsistencyService* GetOnlineConsistencyService() = 0;
  // Exists from construction on.
  virtual ICommonServices* GetCommonServices() = 0;
};
