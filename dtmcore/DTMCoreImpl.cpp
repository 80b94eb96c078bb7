#include "dtmcore/DTMCoreImpl.h"

#include <string>

#include "DeviceModel/ModulePaths.h"
#include "documents/UserDialog.h"
#include "dtmbase/UIManager.h"
#include "dtmcore/ValvePosDtmIds.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/ErrorCodes.h"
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
}

CDTMCoreImpl::~CDTMCoreImpl() {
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

HRESULT CDTMCoreImpl::Cancel(BSTR, VARIANT_BOOL* result) { return NotImplemented(result); }
HRESULT CDTMCoreImpl::DownloadRequest(BSTR, BSTR, VARIANT_BOOL* accepted) { return NotImplemented(accepted); }
HRESULT CDTMCoreImpl::UploadRequest(BSTR, BSTR, VARIANT_BOOL* accepted) { return NotImplemented(accepted); }
HRESULT CDTMCoreImpl::_GetDocumentation(BSTR, BSTR* result) { return NotImplemented(result); }
HRESULT CDTMCoreImpl::GetLayoutDescription(BSTR, LONG, BSTR* layout) { return NotImplemented(layout); }
HRESULT CDTMCoreImpl::GetViewDataOfView(BSTR, LONG, LONG, BSTR* viewData) { return NotImplemented(viewData); }
HRESULT CDTMCoreImpl::GetViewData(LONG, BSTR, BSTR* viewData) { return NotImplemented(viewData); }
HRESULT CDTMCoreImpl::GetParameterDescription(LONG, LONG, LONG* parameterType, BSTR* controlData) {
  return NotImplemented(parameterType, controlData);
}
HRESULT CDTMCoreImpl::SetEngineeringValue(LONG, LONG, BSTR, BSTR* result) { return NotImplemented(result); }
HRESULT CDTMCoreImpl::ReadParameter(LONG, BSTR, LONG, VARIANT_BOOL, VARIANT_BOOL* queued) { return NotImplemented(queued); }
HRESULT CDTMCoreImpl::PostEditAction(LONG, BSTR, LONG, VARIANT_BOOL, VARIANT_BOOL* queued) { return NotImplemented(queued); }
HRESULT CDTMCoreImpl::CancelEditRequests(BSTR, VARIANT_BOOL, VARIANT_BOOL* result) { return NotImplemented(result); }
HRESULT CDTMCoreImpl::CancelPostEditRequests(BSTR, VARIANT_BOOL, VARIANT_BOOL* result) { return NotImplemented(result); }
HRESULT CDTMCoreImpl::_ManageEditSession(LONG, LONG, BSTR, VARIANT_BOOL* accepted) { return NotImplemented(accepted); }
HRESULT CDTMCoreImpl::MapFunctionId(BSTR, LONG* value) { return NotImplemented(value); }
HRESULT CDTMCoreImpl::GetViewLayoutDescription(BSTR, LONG, LONG, BSTR* layout) { return NotImplemented(layout); }
HRESULT CDTMCoreImpl::ExecuteMethod(BSTR, BSTR, VARIANT_BOOL* accepted) { return NotImplemented(accepted); }
HRESULT CDTMCoreImpl::CancelMethod(BSTR, VARIANT_BOOL* result) { return NotImplemented(result); }
HRESULT CDTMCoreImpl::SetMethodResponse(BSTR, VARIANT_BOOL* result) { return NotImplemented(result); }
HRESULT CDTMCoreImpl::GetObserveUIParams(BSTR* parameters) { return NotImplemented(parameters); }
