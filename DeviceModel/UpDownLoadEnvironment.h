// CUpDownLoadEnvironment: what the upload and the download service are built from. Every field is
// borrowed: neither the record nor a service made from it owns any of them.
#pragma once

class CPersistenceManager;
class IAuditService;
class ICommonServices;
class ICommunication;
class IContainerServices;
class IDTMNotification;
class IDTMStatus;
class IIdentificationService;
class IParameters;

class CUpDownLoadEnvironment {
 public:
  virtual ~CUpDownLoadEnvironment() = default;

  ICommunication* m_pCommunicationService = nullptr;
  IParameters* m_pParameters = nullptr;
  ICommonServices* m_pCommonServices = nullptr;
  IDTMNotification* m_pDTMBase = nullptr;
  IIdentificationService* m_pIdentificationService = nullptr;
  IDTMStatus* m_pDTMStatus = nullptr;
  CPersistenceManager* m_pPersistenceManager = nullptr;
  IAuditService* m_pAuditService = nullptr;
  IContainerServices* m_pContainerServices = nullptr;
};
