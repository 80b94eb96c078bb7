// CBaseLibraryInterfaces / CHartBaseLibraryInterfaces: the framework objects that the DTM lends its
// device model, as one bundle that the device model root receives once and lends, whole or object
// by object, to its services. The bundle owns none of them; the objects outlive the device model.
// Services that need HART access check at run time whether they were given the HART form and do
// without it otherwise (HartAccessOf).
#pragma once

#include "platform/com/Bstr.h"

class CDeviceType;
class CFunctionManagerImpl;
class CHartAccessSynchron;
class CPersistenceManager;
class CUIManager;
class IContainerServices;
class IDTMNotification;
class IDTMStatus;

class CBaseLibraryInterfaces {
 public:
  // dtmBase: the DTM object, held by its first face, through which the device model notifies the
  // frame. The module directory's text is shared (a counted reference), nothing else is taken.
  CBaseLibraryInterfaces(IDTMNotification* dtmBase, CUIManager* uiManager, const _bstr_t& moduleDirectory,
                         CDeviceType* deviceType, IContainerServices* containerServices,
                         CFunctionManagerImpl* functionManager, IDTMStatus* dtmStatus,
                         CPersistenceManager* persistenceManager)
      : m_pDTMBase(dtmBase),
        m_pUIManager(uiManager),
        m_ModuleDirectory(moduleDirectory),
        m_pDeviceType(deviceType),
        m_pContainerServices(containerServices),
        m_pFunctionManager(functionManager),
        m_pDTMStatus(dtmStatus),
        m_pPersistenceManager(persistenceManager) {}
  // Gives back the reference to the module directory's text only.
  virtual ~CBaseLibraryInterfaces() = default;
  CBaseLibraryInterfaces(const CBaseLibraryInterfaces&) = delete;
  CBaseLibraryInterfaces& operator=(const CBaseLibraryInterfaces&) = delete;

  IDTMNotification* const m_pDTMBase;
  CUIManager* const m_pUIManager;
  const _bstr_t m_ModuleDirectory;  // the folder of the DTM's own library
  CDeviceType* const m_pDeviceType;
  IContainerServices* const m_pContainerServices;
  CFunctionManagerImpl* const m_pFunctionManager;
  IDTMStatus* const m_pDTMStatus;
  CPersistenceManager* const m_pPersistenceManager;
};

class CHartBaseLibraryInterfaces : public CBaseLibraryInterfaces {
 public:
  CHartBaseLibraryInterfaces(IDTMNotification* dtmBase, CUIManager* uiManager, const _bstr_t& moduleDirectory,
                             CDeviceType* deviceType, IContainerServices* containerServices,
                             CFunctionManagerImpl* functionManager, IDTMStatus* dtmStatus,
                             CPersistenceManager* persistenceManager, CHartAccessSynchron* hartAccess)
      : CBaseLibraryInterfaces(dtmBase, uiManager, moduleDirectory, deviceType, containerServices, functionManager,
                               dtmStatus, persistenceManager),
        m_pHartAccess(hartAccess) {}

  // The DTM core's HART access object.
  CHartAccessSynchron* const m_pHartAccess;
};

// The HART access object of a bundle of the HART form; null for a plain bundle or none.
inline CHartAccessSynchron* HartAccessOf(const CBaseLibraryInterfaces* bundle) {
  const auto* hart = dynamic_cast<const CHartBaseLibraryInterfaces*>(bundle);
  return hart ? hart->m_pHartAccess : nullptr;
}
