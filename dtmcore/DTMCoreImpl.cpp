#include "dtmcore/DTMCoreImpl.h"

#include <algorithm>
#include <string>
#include <vector>

#include "DeviceModel/DocumentationService.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/ExportServiceBase.h"
#include "DeviceModel/DownloadService.h"
#include "DeviceModel/HARTCommunicationService.h"
#include "DeviceModel/HARTIdentificationService.h"
#include "DeviceModel/NumericOptions.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/UploadService.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/CommunicationOptimizer.h"
#include "DeviceModel/MenuBuilder.h"
#include "DeviceModel/ModulePaths.h"
#include "DeviceModel/OnlineConsistencyService.h"
#include "DeviceModel/Operations.h"
#include "DeviceModel/PersistenceService.h"
#include "DeviceModel/UIService.h"
#include "DeviceModel/UpdaterBase.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "DtmSpecific/MXTDeviceModel.h"
#include "DtmSpecific/MenuKeys.h"
#include "documents/DTMInformationDocumentImpl.h"
#include "documents/DTMParameterDocument.h"
#include "documents/DeviceType.h"
#include "dtmbase/DTMStateMachine.h"
#include "dtmbase/FunctionManagerImpl.h"
#include "dtmbase/PersistenceManager.h"
#include "dtmbase/ProgressTicker.h"
#include "documents/UserDialog.h"
#include "dtmbase/UIManager.h"
#include "dtmcore/CoreCodes.h"
#include "dtmcore/ValvePosDtmIds.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/ErrorCodes.h"
#include "foundation/Factories.h"
#include "foundation/LanguageSupport.h"
#include "foundation/Logger.h"
#include "foundation/NamespaceManager.h"
#include "foundation/PathHelpers.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "platform/win32/HtmlHelp.h"
#include "platform/win32/Version.h"

namespace {

using namespace core_codes;

const char kSourceFile[] = ".\\DTMCoreImpl";
constexpr wchar_t kSettingsFile[] = L".\\XML\\DTMSettings.xml";
constexpr wchar_t kBrandingFile[] = L".\\XML\\DTMInfo.xml";
constexpr wchar_t kLanguageFile[] = L".\\NLS\\Language.xml";
constexpr wchar_t kDefaultLanguage[] = L"1033";
constexpr wchar_t kLogFolder[] = L"Velcora Corporation\\DTMs\\HART\\RLM_02_01";
constexpr LONG kLanguageChangedCode = 1;
constexpr wchar_t kLanguageChanged[] = L"<DTMInfo languageChanged='1'/>";

constexpr wchar_t kNoDeviceModel[] = L"No Device Model available. DTM won't work.";

// What the device model is started with: the menu builder as its user-interface service, the
// offline control and the online control as the listeners of their memories.
constexpr LONG kMenuTreeUIKind = 1;
// The user interfaces are named by the keys of their menu trees (DtmSpecific/MenuKeys.h).
constexpr const wchar_t* kOfflineProgId = kOfflineMenuKey;
constexpr wchar_t kWatchPanelProgId[] = L"WatchPanelUI.UICtrl";
constexpr ULONG kDeviceTypeVariantId = 173;
// A value read from the device longer ago than this (seconds) is not current.
constexpr ULONG kMaximumValueAge = 10;
// The documentation entries of the online user interface, by the ids of functions 200 and 201.
constexpr LONG kOnlineDocumentationId = 200;
constexpr LONG kNotPrintableDocumentationId = 201;
constexpr wchar_t kOnlineDocumentationTitle[] = L"Online UI";
constexpr wchar_t kOnlineDocumentationSection[] = L"online section";
constexpr wchar_t kCannotPrintKey[] = L"CANNOT_PRINT_MESSAGE";

// The user interfaces hear of a changed tag with this code and the tag.
constexpr LONG kTagChangedCode = 0x20000000;
// The shut-down's progress: a step of 10 percent every 500 ms.
constexpr DWORD kShutdownTickMs = 500;
constexpr LONG kShutdownTickPercent = 10;
constexpr wchar_t kShutdownTitleKey[] = L"DTMCOREIMPL_SHUTDOWN_THREAD";
constexpr wchar_t kMethodCannotCancelKey[] = L"METHOD_CANNOT_CANCEL";

// What the frame hears when an upload or a download cannot run.
constexpr wchar_t kUploadLockFailedKey[] = L"LOCKING_DATASET_FAILED_UPLOAD_PARAMETERS_NOT_PERFORMED";
constexpr wchar_t kDownloadLockFailedKey[] = L"LOCKING_DATASET_FAILED_DOWNLOAD_PARAMETERS_NOT_PERFORMED";
constexpr wchar_t kUploadFailed[] = L"Upload parameters failed.";

// The identity check, told to the online user interface: 150 when it starts, 151 with the state.
constexpr LONG kIdentityCheckStartedCode = 150;
constexpr LONG kIdentityCheckResultCode = 151;
constexpr LONG kIdentityConfirmed = 1;
constexpr LONG kIdentityFailed = 2;
constexpr wchar_t kIdentityTitleKey[] = L"DTMCOREIMPL_DEVICE_IDENTITY_DLG_TITLE";
constexpr wchar_t kIdentityConfirmedKey[] = L"DTMCOREIMPL_DEVICE_IDENTITY_DLG_OK_MSG";
// User message types: exclamation, information, stop.
constexpr LONG kExclamationMessage = 0;
constexpr LONG kInformationMessage = 1;
constexpr LONG kStopMessage = 3;
// While the identity is checked and the online data made consistent, values this old still count.
constexpr ULONG kIdentityValueAge = 60;

// Printing: the print tip while a method runs; the widened ranges of the online parameters that
// the printed documentation shows, in the order they are set.
constexpr wchar_t kPrintTipTitleKey[] = L"PRINT_TIP_TITLE";
constexpr wchar_t kPrintTipMessageKey[] = L"PRINT_TIP_MESSAGE";
struct PrintRange {
  ULONG first;
  ULONG last;
  double minimum;
  double maximum;
};
constexpr PrintRange kPrintRanges[] = {
    {90, 91, -199.9, 199.9},   {36, 67, -199.9, 199.9},   {105, 105, -0.0999, 1.0}, {106, 106, -0.1, 0.9999},
    {151, 151, -1.0, 1.9999},  {150, 150, -0.9999, 2.0},  {155, 155, -100.0, 199.99}, {154, 154, -99.99, 200.0},
    {124, 139, -1.0, 3.0},
};

// Help: the online user interface's help file, by language, and its context topics.
constexpr wchar_t kHelpFileKey[] = L"MXT_ONLINE_HELP";
// The items of the DTM's own.
constexpr wchar_t kUnknownModeArgument[] = L"Unknown";

// Selects every queued request. A print request removed unrun releases the documentation call
// that waits for it, which then answers an empty documentation.
struct FlushPredicate : Threading::CPredicateBase<CommandRequest> {
  explicit FlushPredicate(HANDLE documentationDone) : m_DocumentationDone(documentationDone) {}
  bool operator()(CommandRequest* request) const override {
    if (request && request->kind == 4 && m_DocumentationDone) SetEvent(m_DocumentationDone);
    return true;
  }
  HANDLE m_DocumentationDone;
};

CommandRequest* NewRequest(LONG kind) {
  auto* request = new CommandRequest;
  request->kind = kind;
  return request;
}

// The enumerations of the online memory that the online user interface shows as one row of
// choices, in the order they are set.
constexpr ULONG kHorizontalEnumerations[] = {10, 12, 9, 161, 231, 232, 233, 234, 235, 236, 162};

// The core's functions: the online parameterization, the about panel and the internal function
// whose user interface is named by a class id (never shown to the frame): the key of the print
// menu tree.
constexpr LONG kOnlineFunctionId = 3;
constexpr LONG kAboutFunctionId = 10;
constexpr LONG kInternalFunctionId = 200;
constexpr LONG kOnlineParameterizeApplicationId = 12;
constexpr const wchar_t* kOnlineProgId = kOnlineMenuKey;
constexpr wchar_t kAboutProgId[] = L"InfoPanelUI.UICtrl";
constexpr wchar_t kAboutLabelKey[] = L"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL";
// Availability modes of the function manager: only while communicating, in every state.
constexpr LONG kWhileCommunicating = 0;
constexpr LONG kAlways = 2;

// The device types of the family by name, with the variant each selects.
struct DeviceTypeVariant {
  const wchar_t* name;
  BYTE variant;
};
constexpr DeviceTypeVariant kDeviceTypeVariants[] = {
    {L"MXT310-V2 <Rev1>", 0},
    {L"MXT210-V2 <Rev1>", 1},
    {L"MXR140-V2 <Rev1>", 2},
    {L"MXT110-V2 <Rev1>", 3},
};

// The help topics of the online menu's items, in ascending order of the item id. Topic 107 has
// no item.
struct ViewHelpId {
  LONG menuItemId;
  LONG helpContextId;
};
constexpr ViewHelpId kViewHelpIds[] = {
    {1005002, 100}, {1005003, 101}, {1005006, 102}, {1005009, 117}, {1005011, 120},
    {1005012, 121}, {1005013, 122}, {1005014, 103}, {1005015, 104}, {1005016, 105},
    {1005017, 106}, {1005019, 108}, {1005020, 109}, {1005021, 110}, {1005022, 111},
    {1005023, 112}, {1005024, 113}, {1005025, 114}, {1005026, 115}, {1005027, 116},
    {1005028, 118}, {1005029, 119}, {1005030, 123}, {1005032, 124}, {1005033, 125},
};

// The cycles of the status and mode parameters stay within 5 s and 60 s.
ULONG ClampCycle(ULONG value) { return value > 60000 ? 60000 : value < 5000 ? 5000 : value; }

// The text as the value of a single-quoted XML attribute.
std::wstring EscapeAttribute(const _bstr_t& value) {
  std::wstring escaped;
  for (wchar_t c : value.wstr()) {
    switch (c) {
      case L'&': escaped += L"&amp;"; break;
      case L'<': escaped += L"&lt;"; break;
      case L'>': escaped += L"&gt;"; break;
      case L'\'': escaped += L"&apos;"; break;
      case L'"': escaped += L"&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// The file name of a path: what follows its last "\" or "/", so that no name reaches outside the
// log folder.
_bstr_t FileNameOf(const _bstr_t& path) {
  const std::wstring text = path.wstr();
  const size_t separator = text.find_last_of(L"\\/");
  return separator == std::wstring::npos ? path : _bstr_t(text.substr(separator + 1).c_str());
}

}  // namespace

CDTMCoreImpl::CDTMCoreImpl() : m_RequestQueue(true, 1) {
  m_DocumentationDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_DeviceModel = new CMXTDeviceModel();
}

CDTMCoreImpl::~CDTMCoreImpl() {
  WaitForShutdownThread();
  delete m_DeviceModel;
  m_DeviceModel = nullptr;
  if (m_DocumentationDone) CloseHandle(m_DocumentationDone);
}

bool CDTMCoreImpl::Initialize(HMODULE module, IDtm* self) {
  m_ModuleFolder = GetModuleDirectory(module);
  LoadSettings();
  m_Branding.Initialize(CombinePath(m_ModuleFolder, kBrandingFile));
  return CDTMBase::Initialize(module, self);
}

void CDTMCoreImpl::LoadSettings() {
  try {
    CNullNamespaceManager noNamespaces;
    IXMLDOMDocument2Ptr document =
        GetXMLLoader()->LoadFromFile(CombinePath(m_ModuleFolder, kSettingsFile), false, noNamespaces);
    if (!document) return;
    auto attribute = [&](IXMLDOMNode* element, const wchar_t* name) {
      return CXMLUtilities::GetAttributeValue(element, L"", name, true);
    };
    if (IXMLDOMNodePtr logger = document->selectSingleNode(L"//add[@key='Logger']")) {
      m_Settings.logLevel = attribute(logger, L"LogLevel");
      m_Settings.logFileName = attribute(logger, L"LogFilename");
      m_Settings.logTruncation = attribute(logger, L"Truncate");
    }
    if (IXMLDOMNodePtr cyclic = document->selectSingleNode(L"//add[@key='CyclicParameterReading']"))
      m_Settings.cyclicReadInterval = CConversions::to_ulong(attribute(cyclic, L"TimeInterval"));
    if (IXMLDOMNodePtr status = document->selectSingleNode(L"//add[@key='StatusParametersUpdateCycle']"))
      m_Settings.statusUpdateCycle = ClampCycle(CConversions::to_ulong(attribute(status, L"TimeInterval")));
    if (IXMLDOMNodePtr mode = document->selectSingleNode(L"//add[@key='ModeParameterUpdateCycle']"))
      m_Settings.modeUpdateCycle = ClampCycle(CConversions::to_ulong(attribute(mode, L"TimeInterval")));
    if (IXMLDOMNodePtr dispatch = document->selectSingleNode(L"//add[@key='DispatchMessageOnWaitForResponse']"))
      m_Settings.dispatchWhileWaiting = CConversions::to_bool(attribute(dispatch, L"TurnedOn"));
    if (IXMLDOMNodePtr retries = document->selectSingleNode(L"//add[@key='CommunicationRetries']"))
      m_Settings.communicationRetries = CConversions::to_ulong(attribute(retries, L"CommunicationRetries"));
  } catch (...) {
    // The log is not configured yet: the reading ends silently, the defaults stand.
  }
}

_bstr_t CDTMCoreImpl::BuildLogConfiguration() {
  _bstr_t logPath;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (GetVersionExW(&version) && version.dwMajorVersion >= 6) {
    const _bstr_t folder = CombinePath(GetApplicationDataFolder(), kLogFolder);
    logPath = CombinePath(folder, FileNameOf(m_Settings.logFileName));
    CreateDirectoryPath(folder);
  } else {
    logPath = CombinePath(m_ModuleFolder, m_Settings.logFileName);
  }
  // The values are escaped: a quote or an ampersand in a path must not make the document
  // unreadable, which would leave the whole process without a log.
  const std::wstring configuration = L"<Configuration outFile='" + EscapeAttribute(logPath) + L"' truncate='" +
                                     EscapeAttribute(m_Settings.logTruncation) + L"' logLevel='" +
                                     EscapeAttribute(m_Settings.logLevel) + L"'/>";
  return configuration.c_str();
}

void CDTMCoreImpl::ConfigureLogger() {
  try {
    GetLogger()->Configure(BuildLogConfiguration());
  } catch (...) {
    // Without a usable configuration nothing is logged until some DTM of the process configures it.
  }
}

void CDTMCoreImpl::Callback_SetLanguage(const _bstr_t& language) {
  const _bstr_t location = FormatLocation(L"CDTMCoreImpl::Callback_SetLanguage", kSourceFile, __LINE__);
  bool loaded = false;
  CBaseException kept;
  bool failed = false;
  try {
    IXMLDOMNodePtr information = m_Branding.GetDTMInformation();
    if (information && language != _bstr_t(kDefaultLanguage)) {
      // Language ids are decimal numbers; any other text cannot be listed.
      const std::wstring id = language.wstr();
      const bool numeric = !id.empty() && id.find_first_not_of(L"0123456789") == std::wstring::npos;
      if (!numeric) return;
      if (!information->selectSingleNode(_bstr_t(L"//fdt:SupportedLanguages/fdt:LanguageId[@languageId='") +
                                         language + L"']"))
        return;
    }
    if (language != GetLanguageSupport()->GetLanguageCode()) {
      GetLanguageSupport()->SetLanguage(CombinePath(m_ModuleFolder, kLanguageFile), language, false);
      loaded = true;
    }
  } catch (...) {
    kept = TranslateCurrentException(location);
    failed = true;
  }
  if (failed) {
    if (kept.GetErrorCode() == DTM_E_LANGUAGE_NOT_SUPPORTED) {
      TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
        GetLanguageSupport()->SetLanguage(CombinePath(m_ModuleFolder, kLanguageFile), kDefaultLanguage, false);
      });
      LogException(LogContext(), kept);
    }
    // The translation put the operation's location in front of the failure's own.
    throw kept;
  }
  if (loaded) {
    if (CUIManager* manager = GetUIManager()) manager->NotifyAll(kLanguageChangedCode, kLanguageChanged);
  }
}

void CDTMCoreImpl::Callback_GetClassID(CLSID* classId) {
  if (classId) *classId = CLSID_DTMCore;
}

// --- IUserInteraction --------------------------------------------------------------------------

HRESULT CDTMCoreImpl::ShowUserMessage(LONG messageType, BSTR title, BSTR text) {
  HRESULT hr = E_FAIL;
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    CUserDialog dialog(this);
    dialog.ShowDialog(messageType, _bstr_t(title), _bstr_t(text));
    hr = S_OK;
  });
  return hr;
}

HRESULT CDTMCoreImpl::ShowUserDialog(LONG messageType, BSTR title, BSTR text, LONG buttons, LONG defaultButton,
                                     LONG* answer) {
  if (!answer) return E_POINTER;
  HRESULT hr = E_FAIL;
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    CUserDialog dialog(this);
    *answer = dialog.ShowDialog(messageType, _bstr_t(title), _bstr_t(text), buttons, defaultButton);
    hr = S_OK;
  });
  return hr;
}

// --- operations that come with the device model ---------------------------------------------------


// --- device types and set-up ----------------------------------------------------------------------

void CDTMCoreImpl::Callback_FillInformationDocument(CDTMInformationDocument* document) {
  if (!document) return;
  IXMLDOMNodePtr information = m_Branding.GetDTMInformation();
  if (!information) return;
  document->LoadTemplate(information->Getxml());
  for (LONG index = 0; index < document->GetDeviceTypeCount(); ++index) {
    CDeviceType deviceType;
    if (!document->GetDeviceType(index, deviceType)) continue;
    const _bstr_t icon = m_Branding.GetDeviceIconPath(deviceType.GetVerInfo_Name());
    deviceType.AddDeviceIcon(FdtDeviceGraphicState_none, icon);
  }
}

bool CDTMCoreImpl::Callback_IsDeviceTypeSupported(CDeviceType* deviceType) {
  if (!deviceType) return false;
  IXMLDOMNodePtr information = m_Branding.GetDTMInformation();
  if (!information) return false;
  CDTMInformationDocumentImpl document;
  document.SetContext(static_cast<IDTMStatus*>(this));
  document.LoadTemplate(information->Getxml());
  const _bstr_t name = deviceType->GetVerInfo_Name();
  for (LONG index = 0; index < document.GetDeviceTypeCount(); ++index) {
    CDeviceType listed;
    if (document.GetDeviceType(index, listed) && listed.GetVerInfo_Name() == name) return true;
  }
  return false;
}

void CDTMCoreImpl::Callback_SetDeviceType(CDeviceType* deviceType) {
  if (!deviceType) return;
  RegisterFunctions();
  m_DeviceTypeName = deviceType->GetVerInfo_Name();
  m_Tag.SetValue(m_DeviceTypeName);
  m_SlaveAddress.SetSlaveAddress(0);
  InitializeDeviceModel(deviceType);
  LinkSlaveAddressWithDeviceModel();
  // Changes of the device's tag raise the event of a parameter with updaters; once per model.
  if (m_DeviceModel && !m_TagObserved) {
    CPrimitiveParameter* tag =
        m_DeviceModel->GetParameters()->GetMemory(kOnlineMemoryId)->GetPrimitiveParameter(STANDARD_HART_TAG_ID);
    tag->AddObserver(this);
    tag->AddUpdater(new CDummyUpdater());
    m_TagObserved = true;
  }
  // The order of the objects is the order of the data set's stored texts. A set-up that runs
  // again follows a load that failed, and the data set forgot the objects that set-up registered.
  if (CPersistenceManager* persistence = GetPersistenceManager()) {
    persistence->AddPersistentObject(&m_Tag);
    persistence->AddPersistentObject(&m_SlaveAddress);
    if (m_DeviceModel && m_DeviceModel->GetPersistenceService())
      persistence->AddPersistentObject(m_DeviceModel->GetPersistenceService());
  }
  // A set-up that a failed load undid runs again at IDtm::InitNew: the observer stays registered once.
  if (!m_StateObserverRegistered) {
    if (CDTMStateMachine* machine = GetStateMachine()) {
      CStateTracker* tracker = machine->GetStateTracker();
      tracker->AddTransitionObserver(DTMState::CommunicationSet, DTMState::Configured, this);
      tracker->AddTransitionObserver(DTMState::Configured, DTMState::CommunicationSet, this);
      tracker->AddStateObserver(DTMState::ExistingCreated, this);
      m_StateObserverRegistered = true;
    }
  }
}

void CDTMCoreImpl::RegisterFunctions() {
  if (m_FunctionsRegistered) return;
  CFunctionManagerImpl* functions = GetFunctionManager();
  if (!functions) return;
  functions->AddStandardFunction(kOnlineFunctionId, kOnlineParameterizeApplicationId, kOnlineProgId,
                                 kWhileCommunicating, true);
  functions->AddFunction(kAboutFunctionId, kAboutLabelKey, kAboutProgId, kAlways, false);
  functions->AddFunction(kInternalFunctionId, L"", kPrintMenuKey, kWhileCommunicating, false);
  m_FunctionsRegistered = true;
}

void CDTMCoreImpl::InitializeDeviceModel(CDeviceType* deviceType) {
  // A model starts once; one whose start-up failed gives way to a new one. Nothing points into it
  // yet: the tag observer and the data set's object come after a successful start-up.
  if (!m_DeviceModelStarted && m_DeviceModel && m_DeviceModel->IsStarted())
    ReplaceDeviceModel(CreateDeviceModel());
  if (!m_DeviceModel) {
    SignalError(kNoDeviceModel);
    // The branding's current device type serves the items even without a device model.
    if (deviceType) m_Branding.SetCurrentDeviceType(deviceType->GetVerInfo_Name());
    return;
  }
  if (!m_DeviceModelStarted) {
    m_DeviceModel->Initialize(this, &m_HartAccess, kMenuTreeUIKind, 0, kOfflineProgId, kOnlineProgId);
    m_DeviceModelStarted = true;
  }
  if (!m_DeviceModelPrepared) {
    PrepareDeviceModel();
    m_DeviceModelPrepared = true;
  }
  // Sets the branding's current device type too.
  SetupDeviceModelForDeviceType(deviceType);
}

void CDTMCoreImpl::PrepareDeviceModel() {
  if (auto* hart = dynamic_cast<IHARTCommunication*>(m_DeviceModel->GetCommunicationService()))
    hart->SetAutoCommand48(false);
  IUIService* uiService = m_DeviceModel->GetUIService();
  if (auto* menuBuilder = dynamic_cast<IMenuBuilder*>(uiService)) BindViewHelpIds(menuBuilder);
  IVirtualMemory* online = m_DeviceModel->GetParameters()->GetMemory(kOnlineMemoryId);
  for (ULONG id : kHorizontalEnumerations) {
    if (auto* enumeration = dynamic_cast<CEnumParameter*>(online->GetPrimitiveParameter(id)))
      enumeration->SetOptionLayout(true, -1);
  }
  if (auto* documentation = dynamic_cast<CDocumentationService*>(m_DeviceModel->GetDocumentationService())) {
    documentation->AddLayoutDocumentation(kOnlineDocumentationId, kOnlineMemoryId, kOnlineDocumentationTitle,
                                          kOnlineDocumentationSection);
    documentation->AddDocumentation(kNotPrintableDocumentationId, kOnlineDocumentationTitle,
                                    GetLanguageSupport()->GetText(kCannotPrintKey));
  }
  if (uiService) {
    uiService->SetBrandingManager(&m_Branding);
    uiService->SetExpiryTime(kMaximumValueAge);
  }
  online->AddListener(kWatchPanelProgId);
  online->GetPrimitiveParameter(STANDARD_HART_POLLING_ADDRESS_ID)->SetValueExpires(false);
}

void CDTMCoreImpl::SetupDeviceModelForDeviceType(CDeviceType* deviceType) {
  const _bstr_t name = deviceType ? deviceType->GetVerInfo_Name() : _bstr_t(L"");
  m_Branding.SetCurrentDeviceType(name);
  if (!m_DeviceModel) return;
  BYTE variant = 0;
  if (!FindDeviceTypeVariant(name, variant))
    throw CBaseException(FormatLocation(L"CDTMCoreImpl::SetupDeviceModelForDeviceType", kSourceFile, __LINE__),
                         L"Unexpected device type.",
                         L"Unexpected device type name encountered. This is required input for the DTM. Cannot start.");
  m_DeviceModel->GetParameters()
      ->GetMemory(kOnlineMemoryId)
      ->GetPrimitiveParameter(kDeviceTypeVariantId)
      ->GetValueWrapper()
      ->SetUInt8(variant);
}

void CDTMCoreImpl::LinkSlaveAddressWithDeviceModel() {
  if (!m_DeviceModel) return;
  TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::LinkSlaveAddressWithDeviceModel", kSourceFile), [&] {
    IVirtualMemory* offline = m_DeviceModel->GetParameters()->GetMemory(kOfflineMemoryId);
    offline->GetPrimitiveParameter(STANDARD_HART_POLLING_ADDRESS_ID)
        ->GetValueWrapper()
        ->SetUInt8(static_cast<BYTE>(m_SlaveAddress.GetSlaveAddress()));
    offline->GetBufferAdministration()->CommitEdit();
  });
}

CHARTDeviceModel* CDTMCoreImpl::CreateDeviceModel() { return new CMXTDeviceModel(); }

void CDTMCoreImpl::ReplaceDeviceModel(CHARTDeviceModel* model) {
  delete m_DeviceModel;
  m_DeviceModel = model;
  m_DeviceModelStarted = false;
  m_DeviceModelPrepared = false;
  m_TagObserved = false;
}

IDeviceModel* CDTMCoreImpl::GetDeviceModel() const { return m_DeviceModel; }

void CDTMCoreImpl::BindViewHelpIds(IMenuBuilder* menuBuilder) {
  if (!menuBuilder) return;
  for (const ViewHelpId& pair : kViewHelpIds) {
    try {
      if (IMenuItem* item = menuBuilder->FindMenuItem(pair.menuItemId)) item->SetHelpContextId(pair.helpContextId);
    } catch (...) {
      // A binding that fails leaves that item without its topic; the others are still bound.
    }
  }
}

bool CDTMCoreImpl::FindDeviceTypeVariant(const _bstr_t& deviceTypeName, BYTE& variant) {
  const std::wstring name = deviceTypeName.wstr();
  for (const DeviceTypeVariant& entry : kDeviceTypeVariants) {
    if (name == entry.name) {
      variant = entry.variant;
      return true;
    }
  }
  return false;
}

_bstr_t CDTMCoreImpl::Callback_GetTag() { return m_Tag.GetValue(); }

// --- communication set-up and shut-down --------------------------------------------------------------

bool CDTMCoreImpl::Callback_SetCommunication() {
  bool result = false;
  TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::Callback_SetCommunication", kSourceFile), [&] {
    m_IdentityCheckState = 0;
    if (m_DeviceModel)
      if (COnlineConsistencyService* consistency = m_DeviceModel->GetOnlineConsistencyService())
        consistency->InvalidateOnlineDataSet();
    m_CommunicationProvider.Initialize(this, nullptr);
    if (m_Settings.dispatchWhileWaiting) m_CommunicationProvider.GetResponseQueue().SetDispatchMessages(true);
    m_HartAccess.SetCommunicationProvider(&m_CommunicationProvider);
    m_HartAccess.SetConnectParameters(m_Tag.GetValue(), m_SlaveAddress.GetSlaveAddress(), L"");
    ClearCommunicationOptimizer();
    result = true;
    if (!m_RequestQueue.IsRunning()) m_RequestQueue.Start(this, &CDTMCoreImpl::ProcessRequest);
    // The worker holds the channel before it serves any device work.
    CommandRequest* hold = NewRequest(kHoldCommunicationRequest);
    if (!m_RequestQueue.EnqueueFront(hold)) delete hold;
  });
  return result;
}

bool CDTMCoreImpl::Callback_PrepareToReleaseCommunication(bool& signalsItself) {
  COperations* operations = m_DeviceModel ? m_DeviceModel->GetOperations() : nullptr;
  if (operations && operations->IsMethodRunning() && !operations->CanTerminate()) {
    SignalError(GetLanguageSupport()->GetText(kMethodCannotCancelKey));
    return false;
  }
  // The thread of an earlier release has told the frame already and is at its end.
  WaitForShutdownThread();
  const Threading::ThreadStart thread = Threading::StartThread(this, &CDTMCoreImpl::ShutdownThreadProc);
  // The frame hears the end from the shut-down thread; without one it is told now.
  signalsItself = thread.handle != nullptr;
  m_ShutdownThread = thread.handle;
  return true;
}

void CDTMCoreImpl::WaitForShutdownThread() {
  if (!m_ShutdownThread) return;
  Threading::WaitWithMessagePump(1, &m_ShutdownThread, FALSE, INFINITE);
  CloseHandle(m_ShutdownThread);
  m_ShutdownThread = nullptr;
}

unsigned CDTMCoreImpl::ShutdownThreadProc() {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::unique_ptr<CProgressTicker> ticker;
  TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::ShutdownThreadProc", kSourceFile), [&] {
    ticker.reset(CreateProgressTicker());
    if (ticker && ticker->Initialize(this, nullptr, true))
      ticker->RunProgress(kShutdownTickMs, kShutdownTickPercent, GetLanguageSupport()->GetText(kShutdownTitleKey));
    m_RequestQueue.RemoveIf(FlushPredicate(m_DocumentationDone));
    for (LONG kind : {kCloseConnectionRequest, kReleaseCommunicationRequest}) {
      CommandRequest* request = NewRequest(kind);
      if (!m_RequestQueue.Enqueue(request)) delete request;
    }
    if (COperations* operations = m_DeviceModel ? m_DeviceModel->GetOperations() : nullptr)
      if (operations->IsMethodRunning()) operations->CancelMethod();
    StopRequestQueue(false);
    m_CommunicationProvider.Terminate();
  });
  // The frame hears the end whatever failed on the way.
  TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::ShutdownThreadProc", kSourceFile), [&] {
    if (ticker) {
      ticker->Stop(true);
      ticker->Terminate();
    }
  });
  TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::ShutdownThreadProc", kSourceFile),
            [&] { SignalPreparedToReleaseCommunication(); });
  ticker.reset();
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

bool CDTMCoreImpl::Callback_PrepareToRelease() {
  m_ShuttingDown = true;
  WaitForShutdownThread();
  if (m_RequestQueue.IsRunning()) {
    m_RequestQueue.RemoveIf(FlushPredicate(m_DocumentationDone));
    StopRequestQueue(true);
  }
  return true;
}

void CDTMCoreImpl::StopRequestQueue(bool pumpMessages) {
  if (m_RequestQueue.Stop(pumpMessages, kWorkerStopWaitMs)) return;
  // The worker still waits, for a device answer that does not come: the provider's termination
  // wakes every waiter, and the worker serves what is left and ends.
  GetLogger()->Log(1, LogContext(), FormatLocation(L"CDTMCoreImpl::StopRequestQueue", kSourceFile, __LINE__),
                   L"The worker did not end in time; the communication is terminated.", L"");
  m_CommunicationProvider.Terminate();
  m_RequestQueue.Stop(pumpMessages);
}

void CDTMCoreImpl::ProcessRequest(CommandRequest* request) {
  if (!request) return;
  switch (request->kind) {
    case kUploadRequest:
      HandleUploadRequest(request->invokeId);
      break;
    case kDownloadRequest:
      HandleDownloadRequest(request->invokeId);
      break;
    case kIdentityCheckRequest:
      TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::ProcessRequest", kSourceFile), [&] {
        CheckDeviceIdentity(true);
        SignalFunctionFinished(request->invokeId, true);
      });
      break;
    case kPrintRequest:
      HandlePrintRequest();
      break;
    case kMethodRequest:
      ExecuteMethodFromUI(request->text, request->caller);
      break;
    case kHoldCommunicationRequest:
      TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::ProcessRequest", kSourceFile),
                [&] { static_cast<IOptimizable&>(m_CommunicationProvider).HoldCommunicationForThread(); });
      break;
    case kReleaseCommunicationRequest:
      TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::ProcessRequest", kSourceFile),
                [&] { static_cast<IOptimizable&>(m_CommunicationProvider).ReleaseHeldCommunication(); });
      break;
    case kCloseConnectionRequest:
      CloseConnection();
      break;
    case kEditSessionRequest:
      ProcessEditSessionRequest(request);
      break;
    case kTagChangedRequest:
      TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::ProcessRequest", kSourceFile), [&] {
        if (CPersistenceManager* persistence = GetPersistenceManager()) persistence->SaveIfDirty();
        if (CUIManager* manager = GetUIManager()) manager->NotifyAll(kTagChangedCode, m_Tag.GetValue());
      });
      break;
    case kModeUpdatersRequest:
      TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::ProcessRequest", kSourceFile), [&] {
        if (m_DeviceModel)
          m_DeviceModel->GetParameters()
              ->GetMemory(kOnlineMemoryId)
              ->GetPrimitiveParameter(kInstrumentModeId)
              ->RunUpdatersOnValueSet();
      });
      break;
    default:
      break;
  }
}

// --- device work ---------------------------------------------------------------------------------------

void CDTMCoreImpl::HandleUploadRequest(const _bstr_t& invokeId) {
  CPersistenceManager* persistence = GetPersistenceManager();
  bool locked = false;
  bool success = false;
  bool cancelled = false;
  try {
    locked = persistence && persistence->LockDataSet();
    if (locked)
      if (IUploadService* upload = m_DeviceModel ? m_DeviceModel->GetUploadService() : nullptr)
        success = upload->PerformUploadFromDevice(cancelled);
  } catch (...) {
    LogCurrentException(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::HandleUploadRequest", kSourceFile));
    success = false;
  }
  if (!cancelled) {
    TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::HandleUploadRequest", kSourceFile), [&] {
      if (!locked) SignalError(GetLanguageSupport()->GetText(kUploadLockFailedKey));
      if (!success) {
        SignalError(kUploadFailed);
        return;
      }
      // The online memory takes what was read, so that the online user interface shows it.
      success = false;
      CParameters* parameters = m_DeviceModel->GetParameters();
      IVirtualMemory* offline = parameters->GetMemory(kOfflineMemoryId);
      IVirtualMemory* online = parameters->GetMemory(kOnlineMemoryId);
      CPrimitiveParameter* deviceTag = online->GetPrimitiveParameter(STANDARD_HART_TAG_ID);
      const std::vector<BYTE> tagBefore(deviceTag->GetRawValue(), deviceTag->GetRawValue() + deviceTag->GetSize());
      // The variant the DTM serves is written into the online memory alone and is no value of the
      // device's data set: the copy keeps it, so that the saved data set records it.
      CPrimitiveParameter* variant = online->GetPrimitiveParameter(kDeviceTypeVariantId);
      const BYTE served = variant ? variant->GetValueWrapper()->GetUInt8() : 0;
      online->GetBufferAdministration()->CopyIn(offline->GetBuffer(true));
      online->GetBufferAdministration()->CommitEdit();
      if (variant) variant->GetValueWrapper()->SetUInt8(served);
      online->RunAllUpdaters();
      // The copy stores the device's tag without the parameter's change handling: the tag observer
      // hears of a changed tag as from a device reply, else a later read of the same tag finds
      // nothing changed and the DTM's tag stays behind the device's.
      if (!std::equal(tagBefore.begin(), tagBefore.end(), deviceTag->GetRawValue()))
        OnRawValueSet(STANDARD_HART_TAG_ID, static_cast<LONG>(kOnlineMemoryId));
      if (COnlineConsistencyService* consistency = m_DeviceModel->GetOnlineConsistencyService())
        consistency->SetOnlineDataSetConsistent();
      success = true;
    });
    TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::HandleUploadRequest", kSourceFile),
              [&] { SignalUploadFinished(invokeId, success); });
  }
  if (locked)
    TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::HandleUploadRequest", kSourceFile),
              [&] { persistence->UnlockDataSet(); });
  if (CUIManager* manager = GetUIManager())
    manager->NotifyAll(kUploadEndedCode, cancelled ? kCanceled : success ? kSuccess : kError);
}

void CDTMCoreImpl::HandleDownloadRequest(const _bstr_t& invokeId) {
  CPersistenceManager* persistence = GetPersistenceManager();
  bool locked = false;
  bool success = false;
  bool cancelled = false;
  try {
    locked = persistence && persistence->LockDataSet();
    if (locked)
      if (IDownloadService* download = m_DeviceModel ? m_DeviceModel->GetDownloadService() : nullptr)
        success = download->PerformDownloadToDevice(cancelled);
  } catch (...) {
    LogCurrentException(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::HandleDownloadRequest", kSourceFile));
    success = false;
  }
  TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::HandleDownloadRequest", kSourceFile), [&] {
    if (cancelled) {
      SignalProgress(L"", 100, false);
      return;
    }
    if (!locked) SignalError(GetLanguageSupport()->GetText(kDownloadLockFailedKey));
    SignalDownloadFinished(invokeId, success);
  });
  if (locked)
    TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::HandleDownloadRequest", kSourceFile),
              [&] { persistence->UnlockDataSet(); });
  if (CUIManager* manager = GetUIManager())
    manager->NotifyAll(kDownloadEndedCode, cancelled ? kCanceled : success ? kSuccess : kError);
}

bool CDTMCoreImpl::CheckDeviceIdentity(bool showSuccessDialog) {
  CUIManager* manager = GetUIManager();
  if (manager) manager->NotifyControl(kOnlineProgId, kIdentityCheckStartedCode, L"");
  IIdentificationService* identification = m_DeviceModel ? m_DeviceModel->GetIdentificationService() : nullptr;
  const _bstr_t title = GetLanguageSupport()->GetText(kIdentityTitleKey);
  if (identification && identification->IsExpectedDeviceTypeConnected()) {
    if (showSuccessDialog)
      CUserDialog(this).ShowDialog(kInformationMessage, title, GetLanguageSupport()->GetText(kIdentityConfirmedKey));
    m_IdentityCheckState = kIdentityConfirmed;
    if (manager) manager->NotifyControl(kOnlineProgId, kIdentityCheckResultCode, L"1");
    return true;
  }
  if (manager) manager->NotifyControl(kOnlineProgId, kIdentityCheckResultCode, L"2");
  m_IdentityCheckState = kIdentityFailed;
  auto* hart = dynamic_cast<CHARTIdentificationService*>(identification);
  TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::CheckDeviceIdentity", kSourceFile), [&] {
    CUserDialog(this).ShowDialog(kStopMessage, title, hart ? hart->GetErrorText() : _bstr_t(L""));
  });
  CloseConnection();
  return false;
}

void CDTMCoreImpl::EnsureDeviceIdentity() {
  const LONG state = m_IdentityCheckState.load();
  if (state != kIdentityConfirmed && state != kIdentityFailed) CheckDeviceIdentity(false);
  IUIService* uiService = m_DeviceModel ? m_DeviceModel->GetUIService() : nullptr;
  if (uiService) uiService->SetExpiryTime(kIdentityValueAge);
  // The limit goes back to its normal value on every way out.
  struct RestoreValueAge {
    IUIService* service;
    ~RestoreValueAge() {
      if (service) service->SetExpiryTime(kMaximumValueAge);
    }
  } restore{uiService};
  if (m_IdentityCheckState.load() != kIdentityConfirmed) return;
  COnlineConsistencyService* consistency = m_DeviceModel ? m_DeviceModel->GetOnlineConsistencyService() : nullptr;
  if (consistency && !consistency->IsOnlineDataSetConsistent() && !consistency->CreateConsistentOnlineDataSet())
    m_IdentityCheckState = 0;
}

void CDTMCoreImpl::HandlePrintRequest() {
  bool widened = false;
  IVirtualMemory* online = nullptr;
  try {
    IDocumentationService* documentation = m_DeviceModel ? m_DeviceModel->GetDocumentationService() : nullptr;
    if (documentation && CDocumentationService::GetFunctionIdFromFunctionCall(m_DocumentationRequest) ==
                             kOnlineFunctionId) {
      EnsureDeviceIdentity();
      const bool confirmed = m_IdentityCheckState.load() == kIdentityConfirmed;
      IXMLDOMDocument2Ptr request =
          GetXMLLoader()->LoadFromString(m_DocumentationRequest, false, GetFdtCommonNamespaceManager());
      SetXMLNodeValue(request, L"//@func:functionId", CConversions::to_long_string(kOnlineDocumentationId));
      m_DocumentationRequest = request->Getxml();
      m_DocumentationResult = documentation->GetDocumentationForFunctionCall(m_DocumentationRequest, confirmed);
      online = m_DeviceModel->GetParameters()->GetMemory(kOnlineMemoryId);
      // From here the updaters set the dynamic ranges back, whatever happens.
      widened = true;
      for (const PrintRange& range : kPrintRanges)
        for (ULONG id = range.first; id <= range.last; ++id)
          if (!online->Contains(id)) continue;  // a description without it prints the others
          else if (auto* numeric = dynamic_cast<CNumericParameter*>(online->GetPrimitiveParameter(id)))
            numeric->SetRanges(new CNumericRange(nullptr, range.minimum, range.maximum));
      m_DocumentationResult = documentation->GetDocumentation(kOnlineDocumentationId, false);
    } else {
      m_DocumentationResult = L"";
    }
  } catch (...) {
    LogCurrentException(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::HandlePrintRequest", kSourceFile));
  }
  if (widened)
    TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::HandlePrintRequest", kSourceFile),
              [&] { online->RunAllUpdaters(); });
  SetEvent(m_DocumentationDone);
}

HRESULT CDTMCoreImpl::_GetDocumentation(BSTR functionCall, BSTR* result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  _bstr_t documentation = L"";
  try {
    COperations* operations = m_DeviceModel ? m_DeviceModel->GetOperations() : nullptr;
    IDocumentationService* service = m_DeviceModel ? m_DeviceModel->GetDocumentationService() : nullptr;
    if (operations && operations->IsMethodRunning()) {
      _bstr_t title = GetLanguageSupport()->GetText(kPrintTipTitleKey);
      _bstr_t text = GetLanguageSupport()->GetText(kPrintTipMessageKey);
      ShowUserMessage(kExclamationMessage, title, text);
      if (service) documentation = service->GetDocumentation(kNotPrintableDocumentationId, false);
    } else {
      VerifyCondition(IncomingCondition::IDtmDocumentation);
      const _bstr_t call(functionCall);
      const LONG functionId = CDocumentationService::GetFunctionIdFromFunctionCall(call);
      if (CFunctionManagerImpl* functions = GetFunctionManager()) functions->CheckFunctionAvailable(functionId, true);
      m_DocumentationRequest = call;
      m_DocumentationResult = L"";
      ResetEvent(m_DocumentationDone);
      if (!m_RequestQueue.IsRunning()) m_RequestQueue.Start(this, &CDTMCoreImpl::ProcessRequest);
      CommandRequest* print = NewRequest(kPrintRequest);
      if (!m_RequestQueue.EnqueueFront(print)) {
        delete print;
      } else {
        Threading::WaitWithMessagePump(1, &m_DocumentationDone, FALSE, INFINITE);
        documentation = m_DocumentationResult;
      }
    }
  } catch (...) {
    LogCurrentException(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::_GetDocumentation", kSourceFile));
  }
  ResetEvent(m_DocumentationDone);
  *result = documentation.copy();
  return S_OK;
}

void CDTMCoreImpl::ExecuteMethodFromUI(const _bstr_t& methodName, const _bstr_t& caller) {
  COperations* operations = m_DeviceModel ? m_DeviceModel->GetOperations() : nullptr;
  if (!operations) return;
  m_MethodFromUIRunning = true;
  SignalFunctionChanged();
  try {
    operations->ExecuteMethodByName(methodName, caller);
  } catch (...) {
    LogCurrentException(LogContext() + L" " + CDTMStateMachine::GetStateName(GetState()),
                        CODE_LOCATION(L"CDTMCoreImpl::ExecuteMethodFromUI", kSourceFile));
  }
  m_MethodFromUIRunning = false;
  SignalFunctionChanged();
}

void CDTMCoreImpl::CloseConnection() {
  try {
    if (m_HartAccess.IsConnected()) m_HartAccess.Disconnect();
  } catch (...) {
    try {
      m_HartAccess.Abort();
    } catch (...) {
      // Nothing more can be done for the connection.
    }
  }
}

void CDTMCoreImpl::ClearCommunicationOptimizer() {
  if (!m_DeviceModel) return;
  if (ICommunication* communication = m_DeviceModel->GetCommunicationService())
    if (ICommunicationOptimizer* optimizer = communication->GetCommunicationOptimizer()) optimizer->Clear();
}

bool CDTMCoreImpl::Callback_ExecuteFunction(LONG, const _bstr_t&, _bstr_t&, bool&) { return false; }

// --- parameter document -----------------------------------------------------------------------------

void CDTMCoreImpl::Callback_GetParameters(CDTMParameterDocument* document) {
  if (!document) return;
  document->SetBusInformation(&m_SlaveAddress);
  if (m_DeviceModel)
    if (IExportService* exported = m_DeviceModel->GetExportService()) exported->ExportVariables(document);
}

bool CDTMCoreImpl::Callback_SetParameters(CDTMParameterDocument* document) {
  if (!document) return false;
  // Everything is read and checked before anything changes: a document without a tag keeps the
  // tag, one without bus information keeps the address, and an address that is no number from 0
  // to 255 fails the call with both unchanged.
  IXMLDOMDocument2Ptr loaded = document->GetDocument();
  const bool hasTag = loaded && loaded->selectSingleNode(L"//FDT/DtmDevice/@fdt:tag") != nullptr;
  const _bstr_t newTag = hasTag ? document->GetTag() : m_Tag.GetValue();
  CSlaveAddressInfo candidate;
  const bool hasAddress = document->GetBusInformation(&candidate);
  if (hasAddress) candidate.GetSlaveAddress();

  bool changed = m_Tag.SetValue(newTag);
  if (hasAddress) {
    const bool addressChanged = candidate.GetSlaveAddressText() != m_SlaveAddress.GetSlaveAddressText();
    // Taken only when something differs, so that an unchanged document leaves the data set clean.
    if (addressChanged || candidate.GetReadAccess() != m_SlaveAddress.GetReadAccess() ||
        candidate.GetWriteAccess() != m_SlaveAddress.GetWriteAccess())
      document->GetBusInformation(&m_SlaveAddress);
    changed = changed || addressChanged;
  }
  LinkSlaveAddressWithDeviceModel();
  if (m_DeviceModel)
    if (IExportService* exported = m_DeviceModel->GetExportService()) exported->ReadExportedParameters(document);
  return changed;
}

// --- functions document ------------------------------------------------------------------------------

void CDTMCoreImpl::Callback_AdjustFunctionsDocument(IXMLDOMNodePtr document, LONG) {
  if (!document) return;
  if (IXMLDOMNodePtr internal = document->selectSingleNode(
          _bstr_t(L"//Function[@functionId='") + CConversions::to_long_string(kInternalFunctionId) + L"']"))
    CXMLUtilities::RemoveXMLElement(internal);
  if (IXMLDOMNodePtr online = document->selectSingleNode(
          _bstr_t(L"//StandardFunction[@functionId='") + CConversions::to_long_string(kOnlineFunctionId) + L"']"))
    CXMLUtilities::SetAttributeValue(online, L"printableStandardFunction", m_MethodFromUIRunning ? L"0" : L"1");
}

// --- items and help ---------------------------------------------------------------------------------------

void CDTMCoreImpl::Callback_GetItem(const _bstr_t& name, _variant_t& value) {
  value.Clear();
  const std::wstring item = name.wstr();
  if (item == L"CompanyLogoPath") {
    value = m_Branding.GetCompanyLogoPath();
  } else if (item == L"DeviceImagePath") {
    value = m_Branding.GetDevicePicturePath(m_DeviceTypeName);
  } else if (item == L"ABOUT_VIEW_URL") {
    value = m_Branding.GetAboutFilePath();
  } else if (item == L"DeviceCategory") {
    value = GetLanguageSupport()->GetText(L"ID_CATEGORY_OF_DEVICE");
  } else if (item == L"Manufacturer") {
    value = GetLanguageSupport()->GetText(L"ID_MANUFACTURER");
  } else if (item == L"DTMVersion") {
    _bstr_t version = L"";
    if (IXMLDOMNodePtr information = m_Branding.GetDTMInformation())
      if (IXMLDOMNodePtr attribute = information->selectSingleNode(L"./DtmInfo/fdt:VersionInformation/@version"))
        version = attribute->Gettext();
    value = version;
  } else if (item == L"IsIdentityCheckNeeded") {
    const LONG state = m_IdentityCheckState.load();
    value = _bstr_t(state == kIdentityConfirmed ? L"0" : L"1");
    // A failed check is answered once; the next question finds it to be checked again.
    LONG failed = kIdentityFailed;
    m_IdentityCheckState.compare_exchange_strong(failed, 0);
  } else if (item == L"IsConsistencyUploadNeeded") {
    COnlineConsistencyService* consistency = m_DeviceModel ? m_DeviceModel->GetOnlineConsistencyService() : nullptr;
    value = consistency ? _bstr_t(consistency->IsOnlineDataSetConsistent() ? L"0" : L"1") : _bstr_t(L"");
  } else if (item == L"CyclicTimeInterval") {
    value = m_Settings.cyclicReadInterval;
  } else if (item == L"StatusParametersUpdateCycle") {
    value = m_Settings.statusUpdateCycle;
  } else if (item == L"ModeParameterUpdateCycle") {
    value = m_Settings.modeUpdateCycle;
  } else if (item == L"Tag") {
    value = m_Tag.GetValue();
  } else if (item == L"Instance_Mode") {
    _bstr_t text = L"";
    if (m_DeviceModel)
      if (auto* mode = dynamic_cast<CEnum8Parameter*>(
              m_DeviceModel->GetParameters()->GetSelectedMemory()->GetPrimitiveParameter(kInstrumentModeId)))
        text = GetFormattedText(mode->GetValueKey(), kUnknownModeArgument);
    value = text;
  }
}

bool CDTMCoreImpl::Callback_SetItem(const _bstr_t& name, const _variant_t& value) {
  const std::wstring item = name.wstr();
  // A text of a number converts as the number; an empty or non-numeric one fails the call.
  auto number = [&]() -> LONG {
    if (value.vt == VT_BSTR) return CConversions::to_long(_bstr_t(value.bstrVal));
    return static_cast<long>(value);
  };
  if (item == L"MaxNumberOfWorkerQueueItems") {
    m_MaxQueueItems = static_cast<ULONG>(number());
    return true;
  }
  if (item == L"PrintRequest") {
    const LONG functionId = number();
    if (IDocumentationService* documentation = m_DeviceModel ? m_DeviceModel->GetDocumentationService() : nullptr)
      documentation->RequestPrinting(functionId);
    return true;
  }
  if (item == L"RunModeUpdater") {
    CommandRequest* request = NewRequest(kModeUpdatersRequest);
    if (!m_RequestQueue.EnqueueFront(request)) delete request;
    return false;
  }
  if (item == L"ShowHelp") {
    if (!IsPrivateDialogEnabled()) return true;
    const _bstr_t helpFile = CombinePath(m_ModuleFolder, GetLanguageSupport()->GetText(kHelpFileKey));
    const LONG contextId = static_cast<SHORT>(number() & 0xFFFF);
    if (ShowHtmlHelpContext(helpFile, contextId)) return true;
    return ShowHtmlHelpContext(helpFile, 0) != nullptr;
  }
  throw CBaseException(FormatLocation(L"CDTMCoreImpl::Callback_SetItem", kSourceFile, __LINE__), DTM_E_ITEM_NOT_FOUND,
                       name);
}

HWND CDTMCoreImpl::ShowHtmlHelpContext(const _bstr_t& helpFile, LONG contextId) {
  return HtmlHelpW(GetDesktopWindow(), helpFile, HH_HELP_CONTEXT, static_cast<DWORD_PTR>(contextId));
}

// --- device identification -----------------------------------------------------------------------------

_bstr_t CDTMCoreImpl::Callback_GetDeviceIdentification(CDeviceType* deviceType, const _bstr_t& protocolId) {
  if (!deviceType) return L"";
  IXMLDOMNodePtr identification = m_Branding.GetDeviceIdentInformation(deviceType->GetVerInfo_Name(), protocolId);
  return identification ? identification->Getxml() : _bstr_t(L"");
}

// --- IStateObserver -------------------------------------------------------------------------------------

void CDTMCoreImpl::OnStateChanged(LONG, LONG newState, const _bstr_t&) {
  if (newState == DTMState::ExistingCreated) LinkSlaveAddressWithDeviceModel();
  SignalFunctionChanged();
}
