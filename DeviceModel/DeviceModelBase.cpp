/*
 * Builds the device model's services in one fixed order and takes them down in another. Initialize
 * runs the steps, and each one hands raw pointers to the services made after it, so a step moved
 * forward would pass on nulls. The Callback_ hooks let a derived model put in its own services
 * between the steps. The exception of a failing step travels up through Initialize, which logs it
 * and tells the frame, while the half-built model stays for the destructor.
 */
#include "DeviceModel/DeviceModelBase.h"

#include <utility>

#include "DeviceModel/AuditService.h"
#include "DeviceModel/BaseLibraryInterfaces.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/Communication.h"
#include "DeviceModel/DescriptionInitializers.h"
#include "DeviceModel/DocumentationService.h"
#include "DeviceModel/DownloadService.h"
#include "DeviceModel/ExportServiceBase.h"
#include "DeviceModel/HARTIdentificationService.h"
#include "DeviceModel/MenuBuilder.h"
#include "DeviceModel/MethodEnvironment.h"
#include "DeviceModel/ModulePaths.h"
#include "DeviceModel/ObserveService.h"
#include "DeviceModel/OnlineConsistencyService.h"
#include "DeviceModel/Operations.h"
#include "DeviceModel/PersistenceService.h"
#include "DeviceModel/UIService.h"
#include "DeviceModel/UpDownLoadEnvironment.h"
#include "DeviceModel/UploadService.h"
#include "DeviceModel/VirtualMemory.h"
#include "dtmbase/DTMBase.h"
#include "dtmbase/DTMNotification.h"
#include "foundation/CatchCascade.h"
#include "foundation/ErrorCodes.h"
#include "foundation/LanguageSupport.h"

namespace {

constexpr char kUnit[] = "..\\..\\..\\DeviceModel\\DeviceModelBase";

// The conversion guard of the start-up steps: whatever the body throws is kept as one
// CBaseException with the step's location; on a failure the step reports it (when it has a
// report) and throws it on with the location appended once more.
template <class Body, class Report>
void RunGuarded(const CodeLocation& location, Body&& body, Report&& report) {
  // TryAndTranslate hands back an unset exception when the body succeeded, which is the normal way
  // out. On a failure the report runs before Rethrow, because Rethrow leaves the function.
  CBaseException failure = TryAndTranslate(location, std::forward<Body>(body));
  if (!failure.IsSet()) return;
  std::forward<Report>(report)(failure);
  failure.Rethrow(location.Format());
}

template <class Body>
void RunGuarded(const CodeLocation& location, Body&& body) {
  RunGuarded(location, std::forward<Body>(body), [](const CBaseException&) {});
}

}  // namespace

// The other service pointers start as null from their member initializers, which lets the
// destructor and the accessors work on a model that was not started.
CDeviceModelBase::CDeviceModelBase() { m_pCommonServices = new CCommonServices(); }

CDeviceModelBase::~CDeviceModelBase() {
  if (m_pCommonServices) LogInfo(L"Shutting down Device Model ...");
  // The services that may log go while the log channel exists; the ones after it log nothing.
  auto drop = [](auto*& service) {
    // Deleting a null pointer does nothing, so the same list serves a model whose start-up stopped
    // halfway. Setting the pointer to null afterwards makes LogInfo and LogError silent once the
    // common services are gone.
    delete service;
    service = nullptr;
  };
  drop(m_pUIService);
  drop(m_pUploadService);
  drop(m_pDownloadService);
  drop(m_pCommonServices);
  drop(m_pIdentificationService);
  drop(m_pDocumentationService);
  drop(m_pPersistenceService);
  drop(m_pExportService);
  drop(m_pAuditService);
  drop(m_pOnlineConsistencyService);
  drop(m_pObserveService);
  // The memories were built over m_OfflineValues and m_OnlineValues, which are members and
  // therefore outlive them here.
  drop(m_pOfflineMemory);
  drop(m_pOnlineMemory);
  drop(m_pCommunicationService);
  drop(m_pOperations);
  drop(m_pBaseLibraryInterfaces);
  drop(m_pMethodEnvironment);
  // The strings, the registry (which does not own the memories) and the value buffers go with the
  // object, in the reverse order of their declaration.
}

void CDeviceModelBase::LogInfo(const wchar_t* message) {
  if (m_pCommonServices && m_pCommonServices->GetLogger()) m_pCommonServices->GetLogger()->LogInfo(message, L"");
}

void CDeviceModelBase::LogError(const wchar_t* message, const _bstr_t& extra) {
  if (m_pCommonServices && m_pCommonServices->GetLogger())
    m_pCommonServices->GetLogger()->Log(CDeviceModelLogger::kError, message, extra);
}

void CDeviceModelBase::SignalErrorText(const wchar_t* key) {
  if (m_pBaseLibraryInterfaces && m_pBaseLibraryInterfaces->m_pDTMBase)
    m_pBaseLibraryInterfaces->m_pDTMBase->SignalError(GetText(key));
}

void CDeviceModelBase::RefuseSecondInitialize() {
  // m_Started is not reset after a failure, so a model whose start-up failed cannot be started
  // again; a new one has to be created.
  if (!m_Started) return;
  // The services, their registrations and the memories' contents exist once; a second start-up
  // would build them again over the first ones.
  LogError(L"Device Model can not be initialized twice!", L"");
  throw CBaseException(L"CDeviceModelBase::Initialize", DTM_E_NOT_SPECIFIED, L"Device Model is already initialized");
}

void CDeviceModelBase::Initialize(CDTMBase* pDTMBase, LONG uiKind, CDeviceType* /*deviceType*/,
                                  const _bstr_t& offlineProgID, const _bstr_t& onlineProgID) {
  // Comes first so that a refused second call leaves the stored ProgIDs as they were.
  RefuseSecondInitialize();
  m_OfflineUIProgID = offlineProgID;
  m_OnlineUIProgID = onlineProgID;
  if (!m_pBaseLibraryInterfaces) {
    LogInfo(L"Device Model can not be initialized because m_pBaseLibraryInterfaces is NULL!");
    throw CBaseException(L"CDeviceModelBase::Initialize", DTM_E_NOT_SPECIFIED, L"m_pBaseLibraryInterfaces is NULL");
  }
  if (!pDTMBase) {
    LogInfo(L"Device Model can not be initialized because pDTMBase is NULL!");
    throw CBaseException(L"CDeviceModelBase::Initialize", DTM_E_NOT_SPECIFIED, L"pDTMBase is NULL");
  }
  // Set after the null checks and before the first step. A call refused for a missing bundle or
  // pDTMBase can be repeated, while a start-up that fails midway counts as started, because some
  // services may already exist.
  m_Started = true;
  // A step with its own report, such as CreateOperations, is reported twice on a failure: first by
  // itself with its own key, then here with ERROR_CREATING_DEVICE_MODEL as the exception passes
  // through.
  RunGuarded(
      CODE_LOCATION(L"CDeviceModelBase::Initialize", kUnit),
      [&] {
        LogInfo(L"Initializing Device Model!");
        m_pUIManager = pDTMBase->GetUIManager();
        CreateCore(m_pBaseLibraryInterfaces);
        CreateCommunicationService();
        CreateIdentificationService();
        // Copies the communication and identification pointers into the upload and download
        // environment, so both services must have been created by now.
        CreateFDTServices(m_pBaseLibraryInterfaces, pDTMBase);
        CreateOperations();
        CreateExportService(pDTMBase);
        CreateUIService(uiKind, pDTMBase);
        // Runs after the steps above, so the device description finds the memories and services
        // they created.
        Callback_RunInitializers(pDTMBase->GetDeviceType());
        // The cast gives null when the user-interface service does not implement IMenuBuilder or
        // when none was created; both memories then get a null menu builder.
        IMenuBuilder* menuBuilder = dynamic_cast<IMenuBuilder*>(m_pUIService);
        m_pOfflineMemory->InitializeUpdaters(menuBuilder);
        m_pOnlineMemory->InitializeUpdaters(menuBuilder);
        // Memory 1 is the offline memory, as registered in CreateCore. The session opens after the
        // initializers and updaters have run, so what they write comes before the edit.
        if (auto* edit = dynamic_cast<IParameterBufferAdministration*>(m_Parameters.GetMemory(1))) edit->BeginEdit();
        CreateOnlineConsistencyService();
        LogInfo(L"Device Model is up and running!");
      },
      [this](const CBaseException& failure) {
        LogError(L"Could not create Device Model", failure.GetErrorText());
        SignalErrorText(L"ERROR_CREATING_DEVICE_MODEL");
      });
}

void CDeviceModelBase::CreateCore(CBaseLibraryInterfaces* baseLibraryInterfaces) {
  RunGuarded(CODE_LOCATION(L"CDeviceModelBase::CreateCore", kUnit), [&] {
    m_pOnlineMemory = new CVirtualMemory(&m_OnlineValues, m_pCommonServices, L"OnlineParameters", true);
    m_pOnlineMemory->SetEventSink(baseLibraryInterfaces->m_pUIManager);
    m_pOnlineMemory->AddListener(m_OnlineUIProgID);
    LogInfo(L"Diagnosis Parameters are up and running!");
    m_pOfflineMemory = new CVirtualMemory(&m_OfflineValues, m_pCommonServices, L"OfflineParameters", false);
    m_pOfflineMemory->AddListener(m_OfflineUIProgID);
    m_pOfflineMemory->SetEventSink(baseLibraryInterfaces->m_pUIManager);
    LogInfo(L"Configuration Parameters are up and running!");
    // The ids are fixed numbers that other code relies on: Initialize opens the edit session on
    // memory 1, and the documentation service prints its section documents from memory 1.
    m_Parameters.AddMemory(m_pOnlineMemory, 2);
    m_Parameters.AddMemory(m_pOfflineMemory, 1);
    m_Parameters.SelectMemory(2);
  });
}

// The base hook creates nothing, so without a derived model m_pCommunicationService stays null and
// is handed on as null.
void CDeviceModelBase::CreateCommunicationService() {
  RunGuarded(CODE_LOCATION(L"CDeviceModelBase::CreateCommunicationService", kUnit),
             [&] { Callback_CreateCommunicationService(); });
}

void CDeviceModelBase::CreateIdentificationService() {
  RunGuarded(CODE_LOCATION(L"CDeviceModelBase::CreateIdentificationService", kUnit),
             [&] { Callback_CreateIdentificationService(); });
}

void CDeviceModelBase::CreateFDTServices(CBaseLibraryInterfaces* baseLibraryInterfaces, CDTMBase* pDTMBase) {
  RunGuarded(CODE_LOCATION(L"CDeviceModelBase::CreateFDTServices", kUnit), [&] {
    m_pAuditService = new CAuditService(m_pCommonServices, baseLibraryInterfaces->m_pDTMBase);
    m_pAuditService->EnableAudit();

    CUpDownLoadEnvironment environment;
    environment.m_pCommunicationService = m_pCommunicationService;
    environment.m_pParameters = &m_Parameters;
    environment.m_pCommonServices = m_pCommonServices;
    environment.m_pDTMBase = baseLibraryInterfaces->m_pDTMBase;
    environment.m_pIdentificationService = m_pIdentificationService;
    environment.m_pDTMStatus = baseLibraryInterfaces->m_pDTMStatus;
    environment.m_pPersistenceManager = baseLibraryInterfaces->m_pPersistenceManager;
    environment.m_pAuditService = m_pAuditService;
    environment.m_pContainerServices = baseLibraryInterfaces->m_pContainerServices;
    // The environment holds plain copies of the pointers as they are at this moment; a service
    // replaced later would not reach upload or download through it.
    CreateUpDownloadServices(environment);

    CreateObserveService(CObserveEnvironment(&m_Parameters, baseLibraryInterfaces->m_pUIManager));

    m_pDocumentationService =
        new CDocumentationService(m_pCommonServices, &m_Parameters, baseLibraryInterfaces->m_pDeviceType,
                                  baseLibraryInterfaces->m_pFunctionManager, GetCommunicationService(), pDTMBase);
    m_pPersistenceService = new CPersistenceService(m_pCommonServices, &m_Parameters, baseLibraryInterfaces->m_pDTMBase);
    LogInfo(L"FDT Services are up and running!");
  });
}

void CDeviceModelBase::CreateUpDownloadServices(CUpDownLoadEnvironment environment) {
  m_pUploadService = new CUploadService(environment);
  m_pDownloadService = new CDownloadService(environment);
}

void CDeviceModelBase::CreateObserveService(const CObserveEnvironment& environment) {
  m_pObserveService = new CObserveService(environment);
}

void CDeviceModelBase::CreateOperations() {
  RunGuarded(
      CODE_LOCATION(L"CDeviceModelBase::CreateOperations", kUnit),
      [&] {
        Callback_CreateOperations();
        // Linked after the hook, since the hook is the place where m_pOperations is set; a model
        // without a method environment skips this.
        if (m_pMethodEnvironment) m_pMethodEnvironment->m_pOperations = m_pOperations;
      },
      [this](const CBaseException& failure) {
        LogError(L"Could not create operations", failure.GetErrorText());
        SignalErrorText(L"ERROR_CREATING_OPERATIONS");
      });
}

void CDeviceModelBase::CreateExportService(CDTMBase* pDTMBase) {
  RunGuarded(
      CODE_LOCATION(L"CDeviceModelBase::CreateExportService", kUnit), [&] { Callback_CreateExportService(pDTMBase); },
      [this](const CBaseException& failure) {
        LogError(L"Could not create Export Service", failure.GetErrorText());
        SignalErrorText(L"ERROR_CREATING_EXPORT_SERVICE");
      });
}

void CDeviceModelBase::CreateUIService(LONG uiKind, CDTMBase* pDTMBase) {
  RunGuarded(CODE_LOCATION(L"CDeviceModelBase::CreateUIService", kUnit), [&] {
    // Any other uiKind creates no service here: m_pUIService stays null unless
    // Callback_UIServiceCreated sets it, and the lines below pass that value on.
    if (uiKind == DEVICE_MODEL_UI_LAYOUT_FILE) {
      const _bstr_t path = GetOwnModuleDirectory() + m_LayoutFile;
      m_pUIService = new CUIService(&m_Parameters, m_pCommunicationService, m_pCommonServices, m_pDocumentationService,
                                    pDTMBase, m_pAuditService, GetOperations(), path);
    } else if (uiKind == DEVICE_MODEL_UI_MENU_TREE) {
      m_pUIService = new CMenuBuilder(&m_Parameters, m_pCommunicationService, m_pCommonServices,
                                      m_pDocumentationService, pDTMBase, m_pAuditService, GetOperations());
    }
    Callback_UIServiceCreated();
    LogInfo(L"UI Service is up and running!");
    // The user-interface service takes the documentation service in its constructor, so the way
    // back can be set up only now that both exist.
    m_pDocumentationService->SetUIService(m_pUIService);
    if (m_pMethodEnvironment) m_pMethodEnvironment->m_pUIService = m_pUIService;
  });
}

void CDeviceModelBase::CreateOnlineConsistencyService() {
  // This step throws a plain copy of its failure: its location is not added a second time.
  CBaseException failure = TryAndTranslate(CODE_LOCATION(L"CDeviceModelBase::CreateOnlineConsistencyService", kUnit), [&] {
    m_pOnlineConsistencyService =
        new COnlineConsistencyService(m_pCommunicationService, m_pOnlineMemory, m_pBaseLibraryInterfaces);
  });
  if (failure.IsSet()) throw CBaseException(failure);
}
