// CDeviceModelBase: the device model root. It builds, once and in a fixed order, the registry with
// the two parameter memories, the communication and identification services, the FDT services
// (audit, upload, download, observe, documentation, persistence), the method layer, the export
// service and the user-interface service; runs the initializers of the device description, every
// dependency rule once, and opens the edit session of the offline memory. It owns every service
// and deletes them in a fixed order when it goes. The virtual Callback_ operations are where a
// derived model (the HART model) creates its own forms of the services; here they do nothing.
//
// Start-up and destruction run on the thread that sets up or releases the device model; the root
// takes no lock.
#pragma once

#include "DeviceModel/BinaryBuffer.h"
#include "DeviceModel/DeviceModel.h"
#include "DeviceModel/Parameters.h"
#include "platform/com/Bstr.h"

class CBaseLibraryInterfaces;
class CDTMBase;
class CDeviceModelServicesInitializer;
class CDeviceType;
class CHARTMethodEnvironment;
class CObserveEnvironment;
class CUIManager;
class CUpDownLoadEnvironment;
class CVirtualMemory;

// The user-interface service that Initialize creates.
inline constexpr LONG DEVICE_MODEL_UI_LAYOUT_FILE = 0;  // CUIService over the layout file
inline constexpr LONG DEVICE_MODEL_UI_MENU_TREE = 1;    // CMenuBuilder over the menu tree

class CDeviceModelBase : public IDeviceModel {
 public:
  // Creates the common services, so that the log channel exists before Initialize.
  CDeviceModelBase();
  // Logs "Shutting down Device Model ..." while the common services exist and deletes every
  // service that exists, in a fixed order: the common services go before the services that no
  // longer log.
  ~CDeviceModelBase() override;
  CDeviceModelBase(const CDeviceModelBase&) = delete;
  CDeviceModelBase& operator=(const CDeviceModelBase&) = delete;

  // --- IDeviceModel ---------------------------------------------------------------------------------
  CParameters* GetParameters() override { return &m_Parameters; }
  ICommunication* GetCommunicationService() override { return m_pCommunicationService; }
  IUIService* GetUIService() override { return m_pUIService; }
  IUploadService* GetUploadService() override { return m_pUploadService; }
  IObserveService* GetObserveService() override { return m_pObserveService; }
  IDownloadService* GetDownloadService() override { return m_pDownloadService; }
  IDocumentationService* GetDocumentationService() override { return m_pDocumentationService; }
  IAuditService* GetAuditService() override { return m_pAuditService; }
  IIdentificationService* GetIdentificationService() override { return m_pIdentificationService; }
  CPersistenceService* GetPersistenceService() override { return m_pPersistenceService; }
  IExportService* GetExportService() override { return m_pExportService; }
  COperations* GetOperations() override { return m_pOperations; }
  COnlineConsistencyService* GetOnlineConsistencyService() override { return m_pOnlineConsistencyService; }
  ICommonServices* GetCommonServices() override { return m_pCommonServices; }

  // The start-up. The framework bundle must be set and pDTMBase given (else a CBaseException with
  // code 0x200 and the missing one named, before anything is created). Every later failure is
  // logged, told to the frame ("ERROR_CREATING_DEVICE_MODEL") and thrown as one CBaseException;
  // what was created before it stays for the destructor. A model is started once: a second call
  // throws a CBaseException (0x200, "Device Model is already initialized") and changes nothing.
  // deviceType is passed on to nobody.
  virtual void Initialize(CDTMBase* pDTMBase, LONG uiKind, CDeviceType* deviceType, const _bstr_t& offlineProgID,
                          const _bstr_t& onlineProgID);

  virtual void Callback_CreateCommunicationService() {}
  virtual void Callback_CreateOperations() {}
  virtual void Callback_CreateIdentificationService() {}
  virtual void Callback_CreateExportService(CDTMBase* /*pDTMBase*/) {}
  virtual void Callback_UIServiceCreated() {}
  // CUploadService and CDownloadService.
  virtual void CreateUpDownloadServices(CUpDownLoadEnvironment environment);
  virtual void Callback_RunInitializers(CDeviceType* /*deviceType*/) {}
  virtual void CreateObserveService(const CObserveEnvironment& environment);

  _bstr_t GetOnlineUIProgID() const { return m_OnlineUIProgID; }
  _bstr_t GetOfflineUIProgID() const { return m_OfflineUIProgID; }
  // The layout file of UI kind 0, relative to the folder of the DTM's library; empty by default.
  void SetLayoutFile(const _bstr_t& layoutFile) { m_LayoutFile = layoutFile; }
  // Whether Initialize has begun its start-up (whatever its outcome).
  bool IsStarted() const { return m_Started; }

 protected:
  // The steps of Initialize, each guarded.
  void CreateCore(CBaseLibraryInterfaces* baseLibraryInterfaces);
  void CreateCommunicationService();
  void CreateIdentificationService();
  void CreateFDTServices(CBaseLibraryInterfaces* baseLibraryInterfaces, CDTMBase* pDTMBase);
  void CreateOperations();
  void CreateExportService(CDTMBase* pDTMBase);
  void CreateUIService(LONG uiKind, CDTMBase* pDTMBase);
  void CreateOnlineConsistencyService();
  // Throws when Initialize has run before.
  void RefuseSecondInitialize();
  // The frame hears the language text of the key, through the bundle's DTM object.
  void SignalErrorText(const wchar_t* key);
  void LogInfo(const wchar_t* message);
  void LogError(const wchar_t* message, const _bstr_t& extra);

  CVirtualMemory* m_pOfflineMemory = nullptr;
  CVirtualMemory* m_pOnlineMemory = nullptr;
  CBinaryBuffer m_OfflineValues;
  CBinaryBuffer m_OnlineValues;
  ICommunication* m_pCommunicationService = nullptr;
  IUIService* m_pUIService = nullptr;
  CUIManager* m_pUIManager = nullptr;  // not owned
  IUploadService* m_pUploadService = nullptr;
  IDownloadService* m_pDownloadService = nullptr;
  IObserveService* m_pObserveService = nullptr;
  COnlineConsistencyService* m_pOnlineConsistencyService = nullptr;
  ICommonServices* m_pCommonServices = nullptr;
  IDocumentationService* m_pDocumentationService = nullptr;
  IAuditService* m_pAuditService = nullptr;
  IIdentificationService* m_pIdentificationService = nullptr;
  CParameters m_Parameters;
  CPersistenceService* m_pPersistenceService = nullptr;
  IExportService* m_pExportService = nullptr;
  CBaseLibraryInterfaces* m_pBaseLibraryInterfaces = nullptr;
  COperations* m_pOperations = nullptr;
  CHARTMethodEnvironment* m_pMethodEnvironment = nullptr;
  CDeviceModelServicesInitializer* m_pServicesInitializer = nullptr;  // only while the initializers run
  _bstr_t m_LayoutFile;
  _bstr_t m_OfflineUIProgID;
  _bstr_t m_OnlineUIProgID;

 private:
  bool m_Started = false;
};
