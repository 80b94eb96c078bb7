// CMethodEnvironment / CHARTMethodEnvironment: the services that device methods, the operations
// object and the method initializer use. The record owns none of them.
#pragma once

class CBaseLibraryInterfaces;
class CMethodStore;
class ICommonServices;
class ICommunication;
class IIdentificationService;
class IOperations;
class IParameters;
class IUIService;

class CMethodEnvironment {
 public:
  CMethodEnvironment() = default;
  virtual ~CMethodEnvironment() = default;
  CMethodEnvironment(const CMethodEnvironment&) = delete;
  CMethodEnvironment& operator=(const CMethodEnvironment&) = delete;

  CBaseLibraryInterfaces* m_pBaseLibraryInterfaces = nullptr;  // the user-interface manager comes from here
  IParameters* m_pParameters = nullptr;
  ICommunication* m_pCommunicationService = nullptr;
  ICommonServices* m_pCommonServices = nullptr;
  CMethodStore* m_pMethodStore = nullptr;  // filled by the operations object
  IIdentificationService* m_pIdentificationService = nullptr;
  IUIService* m_pUIService = nullptr;
  IOperations* m_pOperations = nullptr;
};

class CHARTMethodEnvironment : public CMethodEnvironment {
 public:
  // The store, the user-interface service and the operations stay null: the operations object
  // and the device model fill them.
  CHARTMethodEnvironment(CBaseLibraryInterfaces* bundle, IParameters* parameters, ICommunication* hartCommunication,
                         ICommonServices* commonServices, IIdentificationService* identification) {
    m_pBaseLibraryInterfaces = bundle;
    m_pParameters = parameters;
    m_pCommunicationService = hartCommunication;
    m_pCommonServices = commonServices;
    m_pIdentificationService = identification;
  }
};
