#include "dtmcore/DTMCoreImpl.h"

#include <string>

#include "DeviceModel/DocumentationService.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/ExportServiceBase.h"
#include "DeviceModel/HARTCommunicationService.h"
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
#include "documents/DTMInformationDocumentImpl.h"
#include "documents/DTMParameterDocument.h"
#include "documents/DeviceType.h"
#include "dtmbase/DTMStateMachine.h"
#include "dtmbase/FunctionManagerImpl.h"
#include "dtmbase/PersistenceManager.h"
#include "dtmbase/ProgressTicker.h"
#include "documents/UserDialog.h"
#include "dtmbase/UIManager.h"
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
#include "platform/win32/Version.h"

namespace {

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
constexpr wchar_t kOfflineProgId[] = L"MXT310Offline.UICtrl";
constexpr wchar_t kWatchPanelProgId[] = L"WatchPanelUI.UICtrl";
constexpr ULONG kOfflineMemoryId = 1;
constexpr ULONG kOnlineMemoryId = 2;
constexpr ULONG kDeviceTypeVariantId = 173;
// A value read from the device longer ago than this (seconds) is not current.
constexpr ULONG kMaximumValueAge = 10;
// The documentation entries of the online user interface, by the ids of functions 200 and 201.
constexpr LONG kOnlineDocumentationId = 200;
constexpr LONG kNotPrintableDocumentationId = 201;
constexpr wchar_t kOnlineDocumentationTitle[] = L"Online UI";
constexpr wchar_t kOnlineDocumentationSection[] = L"online section";
constexpr wchar_t kCannotPrintKey[] = L"CANNOT_PRINT_MESSAGE";

// The request kinds handled so far.
constexpr LONG kEditSessionRequest = 3;
constexpr LONG kHoldCommunicationRequest = 6;
constexpr LONG kReleaseCommunicationRequest = 7;
constexpr LONG kCloseConnectionRequest = 8;
constexpr LONG kTagChangedRequest = 9;
constexpr LONG kModeUpdatersRequest = 10;
// The user interfaces hear of a changed tag with this code and the tag.
constexpr LONG kTagChangedCode = 0x20000000;
constexpr ULONG kInstrumentModeId = 87;
// The shut-down's progress: a step of 10 percent every 500 ms.
constexpr DWORD kShutdownTickMs = 500;
constexpr LONG kShutdownTickPercent = 10;
constexpr wchar_t kShutdownTitleKey[] = L"DTMCOREIMPL_SHUTDOWN_THREAD";
constexpr wchar_t kMethodCannotCancelKey[] = L"METHOD_CANNOT_CANCEL";

// Selects every queued request.
struct FlushPredicate : Threading::CPredicateBase<CommandRequest> {
  bool operator()(CommandRequest*) const override { return true; }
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
// whose user interface is named by a class id (never shown to the frame).
constexpr LONG kOnlineFunctionId = 3;
constexpr LONG kAboutFunctionId = 10;
constexpr LONG kInternalFunctionId = 200;
constexpr LONG kOnlineParameterizeApplicationId = 12;
constexpr wchar_t kOnlineProgId[] = L"ValvePosDtm.Online.UICtrl";
constexpr wchar_t kAboutProgId[] = L"InfoPanelUI.UICtrl";
constexpr wchar_t kAboutLabelKey[] = L"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL";
constexpr wchar_t kInternalFunctionClassId[] = L"{5D3A9E21-7B4C-4E8F-A1D6-3C2B8F907E14}";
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

// Clears a BSTR out value.
template <class... Outs>
HRESULT NotImplemented(Outs*... outs) {
  auto clear = [](auto* out) {
    if (out) *out = {};
  };
  (clear(outs), ...);
  return E_NOTIMPL;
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

HRESULT CDTMCoreImpl::_GetDocumentation(BSTR, BSTR* result) { return NotImplemented(result); }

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
  functions->AddFunction(kInternalFunctionId, L"", kInternalFunctionClassId, kWhileCommunicating, false);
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
    m_RequestQueue.RemoveIf(FlushPredicate());
    for (LONG kind : {kCloseConnectionRequest, kReleaseCommunicationRequest}) {
      CommandRequest* request = NewRequest(kind);
      if (!m_RequestQueue.Enqueue(request)) delete request;
    }
    if (COperations* operations = m_DeviceModel ? m_DeviceModel->GetOperations() : nullptr)
      if (operations->IsMethodRunning()) operations->CancelMethod();
    m_RequestQueue.Stop(false);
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
    m_RequestQueue.RemoveIf(FlushPredicate());
    m_RequestQueue.Stop(true);
  }
  return true;
}

void CDTMCoreImpl::ProcessRequest(CommandRequest* request) {
  if (!request) return;
  switch (request->kind) {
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
