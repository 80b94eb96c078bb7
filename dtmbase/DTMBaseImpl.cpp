/*
 * Carries a DTM's calls to its FDT frame, and ties the DTM's managers together. The frame
 * container and the parent channel are held as global interface table cookies; an outgoing call
 * fetches the container for its own thread and queries it for the interface it needs.
 * Notifications and most container services log a failure and answer false or empty, while the
 * topology operations that take a channel name throw. Initialize comes first, because it creates
 * the channel dictionary and wires the managers; Terminate lets the frame's interfaces go, and the
 * process's last DTM object also clears the shared caches.
 */
#include "dtmbase/DTMBaseImpl.h"

#include <memory>

#include "documents/ParameterDocumentContext.h"
#include "dtmbase/DTMBaseCallback.h"
#include "dtmbase/MessageDecoupler.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/GIT.h"
#include "foundation/LanguageSupport.h"
#include "foundation/Logger.h"
#include "foundation/PathHelpers.h"
#include "foundation/StringUtilities.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLNodeIterator.h"
#include "platform/com/ComApi.h"
#include "platform/win32/Module.h"
#include "support/DtmPelliumClasses.h"

namespace {

// FormatLocation joins this with the function name and the line number, so log lines and
// exceptions from here carry the same kind of location text.
constexpr const char* kSourceFile = ".\\DTMBaseImpl";
// The support libraries that register the channel dictionary class, in the order tried.
const wchar_t* const kSupportLibraries[] = {DTMPELLIUM_MODULE_NAME};
// The class context in which the DTM creates the channel dictionary: in-process server and
// handler, local and remote server.
constexpr DWORD kDictionaryContext = 0x17;

// The namespace that decides the route of a scan response in SignalScanResponse; the empty scan
// below declares the same one, so a frame can read it as a topology scan.
constexpr wchar_t kTopologyScanNamespace[] = L"x-schema:DTMTopologyScanSchema.xml";
// What an FDT 1.2 frame gets for a scan response that is not a topology scan when it has no further
// scan event interface.
constexpr wchar_t kEmptyTopologyScan[] =
    L"<?xml version='1.0'?>\t\t\t\t\t\t\t\t<TopologyScan xmlns='x-schema:DTMTopologyScanSchema.xml' "
    L"xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >"
    L"\t\t\t\t\t\t\t\t</TopologyScan>";
// The outside control that follows the frame's navigation, and the notification it gets.
constexpr wchar_t kExplorerViewProgId[] = L"BrowsePanelUI.ExplorerView";
constexpr LONG kNavigationNotification = 3;

// Initialize calls not yet matched by Terminate, and DTMs obtained by system tag and not yet
// given back, for all DTM objects of the process; the DTM objects may live on different threads.
std::atomic<ULONG> g_InitializeCount{0};
std::atomic<LONG> g_SystemTagCount{0};

// The system folder; empty when it is not available. A folder longer than the first buffer is
// asked for again with a buffer of the size it needs: a cut folder (or an empty buffer taken for
// the current folder) would load a library from somewhere else.
std::wstring SystemFolder() {
  std::wstring folder(MAX_PATH, L'\0');
  UINT length = GetSystemDirectoryW(folder.data(), MAX_PATH);
  // On success the call returns the length without the terminating null; when the buffer is too
  // small it returns the size needed with the null. A folder of 300 characters gives 301 here, so
  // the buffer becomes 301 and the second call returns 300, which is below the buffer size and
  // therefore accepted.
  if (length >= MAX_PATH) {
    folder.assign(length, L'\0');
    length = GetSystemDirectoryW(folder.data(), length);
    if (length >= folder.size()) length = 0;  // it grew meanwhile
  }
  // Cuts the buffer to the characters written. A failed call returns 0, which leaves the empty
  // string that SelfRegistration takes as "no system folder".
  folder.resize(length);
  return folder;
}

}  // namespace

CDTMBaseImpl::CDTMBaseImpl() = default;

CDTMBaseImpl::~CDTMBaseImpl() { Log(LOG_LEVEL_LIBRARY_TRACE, L"CDTMBaseImpl::~CDTMBaseImpl", __LINE__, L"", L""); }

// Both counters are snapshots: a DTM object on another thread may change them right after the
// read.
ULONG CDTMBaseImpl::GetInitializeCount() { return g_InitializeCount.load(); }
LONG CDTMBaseImpl::GetSystemTagCount() { return g_SystemTagCount.load(); }

// The tag comes from the core, which may fail at any stage of the life cycle. Such a failure must
// not replace the one being logged, so the line then goes out with an empty context.
_bstr_t CDTMBaseImpl::LogContext() noexcept {
  try {
    return GetDeviceTag();
  } catch (...) {
  }
  return L"";
}

// Swallows its own failures, so that destructors, noexcept methods and error paths can call it
// without a guard. A line that cannot be written is lost without a trace.
void CDTMBaseImpl::Log(LONG level, const wchar_t* function, LONG line, const _bstr_t& message,
                       const _bstr_t& additionalInfo) noexcept {
  try {
    GetLogger()->Log(level, LogContext(), FormatLocation(function, kSourceFile, line), message, additionalInfo);
  } catch (...) {
  }
}

// --- life cycle ------------------------------------------------------------------------------

IFdtChannelCollectionPtr CDTMBaseImpl::CreateChannelDictionary() {
  IFdtChannelCollectionPtr dictionary;
  IUnknown* unknown = nullptr;
  // The context 0x17 is the sum 1 + 2 + 4 + 16 of the four server kinds, so the dictionary may
  // live in this process, in another one or on another machine.
  if (SUCCEEDED(CoCreateInstance(CLSID_CChannelDictionary, nullptr, kDictionaryContext, IID_IUnknown,
                                 reinterpret_cast<void**>(&unknown))) &&
      unknown) {
    // OleRun brings an object of a local server into the running state before it is asked for its
    // interface; for an in-process object it has nothing to start.
    if (SUCCEEDED(OleRun(unknown)))
      unknown->QueryInterface(IID_IFdtChannelCollection, reinterpret_cast<void**>(&dictionary));
    // Gives back the reference of CoCreateInstance on both paths. After a successful query the
    // dictionary pointer holds a reference of its own, so the object lives on.
    unknown->Release();
  }
  return dictionary;
}

// Makes sure that the channel dictionary class can be created, registering its library only when a
// trial creation fails. Without a module there is no folder to search beside the system folder,
// and the method returns without any test. Initialize calls it before it creates its own
// dictionary.
void CDTMBaseImpl::SelfRegistration(HMODULE module) {
  if (!module) return;
  if (CreateChannelDictionary()) return;  // the library is registered
  for (const wchar_t* file : kSupportLibraries) {
    // Starts as a failure, so that a library not found, a missing DllRegisterServer and an
    // exception in the block all end in the throw below. Only the library's own success code
    // replaces it.
    HRESULT result = E_FAIL;
    TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
      HMODULE library = nullptr;
      const std::wstring folder = SystemFolder();
      // The full path keeps the loader from searching the current folder and the path variable for
      // a file of this name. The DTM's own folder is the second choice, also given in full.
      if (!folder.empty()) library = LoadLibraryW(CombinePath(folder.c_str(), file));
      if (!library) library = LoadLibraryW(CombinePath(GetModuleDirectory(module), file));
      if (!library) return;
      // Unloads the library when the block ends, also after an exception. It must stay loaded
      // until registerServer has returned, because that pointer leads into its code.
      std::unique_ptr<std::remove_pointer_t<HMODULE>, BOOL (*)(HMODULE)> loaded(library, &FreeLibrary);
      auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(library, "DllRegisterServer"));
      if (registerServer) result = registerServer();
    });
    if (FAILED(result)) {
      throw CBaseException(FormatLocation(L"CDTMBaseImpl::SelfRegistration", kSourceFile, __LINE__),
                           DTM_E_COM_OBJECT_NOT_CREATED, L"");
    }
  }
}

// Wires the DTM together once the device-specific core is known. The managers receive pointers to
// this object, to its members and to the callback, so the callback must outlive their use of it. A
// missing channel dictionary ends the method with an exception before the managers below it are
// initialized.
void CDTMBaseImpl::Initialize(IDTMBaseCallback* callback, HMODULE module, CMessageDecoupler* messageWindow) {
  // Counted before the first step that can throw: an Initialize that fails counts as well, and
  // needs its Terminate to bring the number back down.
  ++g_InitializeCount;
  m_MessageWindow = messageWindow;
  m_Callback = callback;
  m_Status.Attach(callback, &m_PersistenceManager, &m_UIManager, this);
  m_LinkedDTMs.SetContainerServices(this);
  SelfRegistration(module);
  // Lets the dictionary of an earlier Initialize go before a new one is made, so the two do not
  // exist at the same time.
  m_ChannelDictionary = nullptr;
  m_ChannelDictionary = CreateChannelDictionary();
  if (!m_ChannelDictionary) {
    throw CBaseException(FormatLocation(L"CDTMBaseImpl::Initialize", kSourceFile, __LINE__),
                         DTM_E_COM_OBJECT_NOT_CREATED, L"CChannelDictionary");
  }
  m_PersistenceManager.Initialize(this, this, this, callback, &m_DeviceType);
  // The callback is a face of the DTM object, which the document reads when it fills itself.
  m_ParameterDocument.Initialize(dynamic_cast<IParameterDocumentContext*>(callback), L"");
  m_FunctionManager.Initialize(this, this, &m_UIManager, callback);
  m_UIManager.Initialize(this, this);
  // Comes after the managers are initialized, because from here on a change of the online state
  // can reach this object and the UI manager.
  m_OnlineStateObserver.Subscribe(GetStateMachine()->GetStateTracker(), this, this, &m_UIManager);
  m_Status.InstallVersionExtender();
}

// Takes the object apart in the opposite direction: first no more online-state events, then the
// frame's container and the parent channel, then the remaining observers, and the dictionary last.
// The destructor only logs, so the global registrations have to be given back here.
void CDTMBaseImpl::Terminate() {
  Log(LOG_LEVEL_LIBRARY_TRACE, L"CDTMBaseImpl::Terminate", __LINE__, L"", L"");
  // Stops the state events while the frame can still be reached; later, a state change would try
  // to notify a frame whose container is already gone.
  m_OnlineStateObserver.Unsubscribe();
  SetFrameContainer(nullptr);
  // A parent channel that the frame did not take back is let go here: once the object is gone,
  // nobody could revoke its registration, which would keep the frame's channel alive.
  SetCommunication(nullptr);
  GetStateMachine()->GetStateTracker()->RemoveAll();

  ULONG count = g_InitializeCount.load();
  // Lowers the counter without ever passing below 0, which in an unsigned number would wrap to a
  // huge count. A failed exchange reloads count and tries again. After success count still holds
  // the value before the decrement: with two live objects this one sees 2, and the next sees 1 and
  // knows that it is the last. A count of 0 means that there was nothing to match.
  while (count > 0 && !g_InitializeCount.compare_exchange_weak(count, count - 1)) {
  }
  if (count == 0) {
    Log(LOG_LEVEL_WARNING, L"CDTMBaseImpl::Terminate", __LINE__, L"Imbalance between Initialize and Terminate detected!",
        L"");
  } else if (count == 1) {
    // The last DTM object of the process: a DTM created later loads its schemas and texts anew.
    GetXMLLoader()->ReleaseSchemaCache();
    GetLanguageSupport()->Clear();
  }
  if (g_SystemTagCount.load() != 0) {
    Log(LOG_LEVEL_WARNING, L"CDTMBaseImpl::Terminate", __LINE__,
        L"Imbalance between GetDTMForSystemTag and ReleaseDTMForSystemTag detected!", L"");
  }
  m_ChannelDictionary = nullptr;
}

void CDTMBaseImpl::SetUserInfo(const _bstr_t& userInformation) {
  TryAndRethrow(CODE_LOCATION(L"CDTMBaseImpl::SetUserInfo", kSourceFile), [&] { m_UserInfo.LoadFromXML(userInformation); });
}

// Copies into the existing member instead of replacing it: the persistence manager received the
// address of m_DeviceType in Initialize and sees the new type through it.
void CDTMBaseImpl::SetDeviceType(CDeviceType& deviceType) {
  Log(LOG_LEVEL_LIBRARY_TRACE, L"CDTMBaseImpl::SetDeviceType", __LINE__, L"", L"");
  deviceType.CopyTo(m_DeviceType);
}

// --- the frame's interfaces ------------------------------------------------------------------

void CDTMBaseImpl::SetFrameContainer(IFdtContainerPtr container) {
  // The exchange takes the cookie out in one step, so two threads cannot both revoke the same
  // registration, and a reader that comes afterwards finds 0, meaning no container. The old
  // registration goes even when the new container is null; the schema folder read from the old
  // container is kept in that case.
  if (const DWORD old = m_ContainerCookie.exchange(0)) GetGIT()->RevokeInterfaceFromGlobal(old);
  if (!container) return;
  m_ContainerCookie = GetGIT()->RegisterInterface(container, IID_IFdtContainer);
  // Asked on the pointer received: this is the frame's thread. A failed or empty answer leaves
  // no schema folder.
  _bstr_t path;
  const HRESULT hr = container->GetXmlSchemaPath(path.GetAddress());
  m_SchemaPath = SUCCEEDED(hr) && path.length() > 0 ? path : _bstr_t(L"");
}

// Works as SetFrameContainer does: the old registration is revoked first, and null just clears the
// connection. The frame's channel stays alive as long as its registration exists.
void CDTMBaseImpl::SetCommunication(IFdtCommunicationPtr communication) {
  if (const DWORD old = m_CommunicationCookie.exchange(0)) GetGIT()->RevokeInterfaceFromGlobal(old);
  if (communication) m_CommunicationCookie = GetGIT()->RegisterInterface(communication, IID_IFdtCommunication);
}

// Gets a pointer that is valid on the calling thread, which need not be the one that received the
// container. Attach takes over the fetched reference without adding another. The result is empty
// when no container is set, so callers have to test it.
IFdtContainerPtr CDTMBaseImpl::GetFrameContainer() {
  IFdtContainerPtr container;
  if (const DWORD cookie = m_ContainerCookie.load())
    container.Attach(GetGIT()->GetInterfaceFromGlobal<IFdtContainer>(cookie));
  return container;
}

IFdtCommunicationPtr CDTMBaseImpl::GetFdtCommunication() {
  IFdtCommunicationPtr communication;
  if (const DWORD cookie = m_CommunicationCookie.load())
    communication.Attach(GetGIT()->GetInterfaceFromGlobal<IFdtCommunication>(cookie));
  return communication;
}

template <class Ptr>
Ptr CDTMBaseImpl::QueryContainer() {
  // The conversion queries the container for the interface of Ptr. A missing container, or a frame
  // without that interface, gives an empty pointer, which callers treat as "not offered". Other
  // failures of the query may throw, which is why the calls below stand inside a guarded block.
  IFdtContainerPtr container = GetFrameContainer();
  return Ptr(container);
}

IDtmEventsPtr CDTMBaseImpl::GetDtmEvents() { return QueryContainer<IDtmEventsPtr>(); }
IDtmEvents2Ptr CDTMBaseImpl::GetDtmEvents2() { return QueryContainer<IDtmEvents2Ptr>(); }
IFrameScanEventsPtr CDTMBaseImpl::GetFrameEventInterface() { return QueryContainer<IFrameScanEventsPtr>(); }
IDtmAuditTrailEventsPtr CDTMBaseImpl::GetDtmAuditTrailEvents() { return QueryContainer<IDtmAuditTrailEventsPtr>(); }

// --- channel dictionary ----------------------------------------------------------------------

IFdtChannelPtr CDTMBaseImpl::FindChannelByName(const _bstr_t& name) {
  IFdtChannelCollectionPtr dictionary = GetChannelDictionary();
  _variant_t key(name);
  if (!dictionary) _com_issue_error(E_POINTER);
  IFdtChannelPtr channel;
  const HRESULT hr = dictionary->get_Item(&key, &channel);
  if (FAILED(hr) || !channel) {
    throw CBaseException(FormatLocation(L" CDTMBaseImpl::FindChannelByName", kSourceFile, __LINE__),
                         DTM_E_CHANNEL_NOT_FOUND, L"");
  }
  return channel;
}

void CDTMBaseImpl::CreateChannelEntry(const _bstr_t& name, IUnknown* channel) {
  IChannelDictionaryPtr dictionary(GetChannelDictionary());
  if (!dictionary) return;
  // The channel learns its id before the dictionary makes it visible to others under that name. A
  // channel without the configuration interface is still added, only without being told its id.
  if (IChannelConfigurationPtr configuration = IChannelConfigurationPtr(channel)) configuration->SetChannelId(name);
  dictionary->Add(name, channel);
}

// Empties the dictionary but keeps the object, so channels can be entered again afterwards.
// Without a dictionary it does nothing.
void CDTMBaseImpl::InvokeOnChannelDictionary() {
  if (IChannelDictionaryPtr dictionary = IChannelDictionaryPtr(GetChannelDictionary())) dictionary->RemoveAll();
}

// --- IDTMNotification ------------------------------------------------------------------------

template <class Get, class Call>
bool CDTMBaseImpl::Notify(const wchar_t* function, const wchar_t* frameOperation, Get get, Call call) noexcept {
  bool succeeded = false;
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    auto frameInterface = get();
    if (!frameInterface) return;
    const HRESULT hr = call(frameInterface.GetInterfacePtr());
    if (FAILED(hr)) {
      Log(LOG_LEVEL_ERROR, function, __LINE__, _bstr_t(frameOperation) + L" failed!", CConversions::to_long_string(hr));
      return;
    }
    succeeded = true;
  });
  return succeeded;
}

namespace {
// VARIANT_TRUE is -1, not 1, so a plain bool handed to the frame would fail a comparison with
// VARIANT_TRUE.
VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }
}  // namespace

void CDTMBaseImpl::SignalParameterChanged() {
  Notify(L"CDTMBaseImpl::SignalParameterChanged", L"OnParameterChanged", [this] { return GetDtmEvents(); },
         [this](IDtmEvents* events) { return events->OnParameterChanged(GetSystemTag(), _bstr_t(L"")); });
}

// Needs two agreements: the call has to succeed and the frame has to answer VARIANT_TRUE. When the
// call itself fails, Notify has already logged it; the second line is for a frame that took the
// call and declined to save.
bool CDTMBaseImpl::SignalSaveRequest() {
  VARIANT_BOOL answer = VARIANT_FALSE;
  if (!Notify(L"CDTMBaseImpl::SignalSaveRequest", L"SaveRequest", [this] { return GetFrameContainer(); },
              [&](IFdtContainer* container) { return container->SaveRequest(GetSystemTag(), &answer); }))
    return false;
  if (answer == VARIANT_TRUE) return true;
  Log(LOG_LEVEL_ERROR, L"CDTMBaseImpl::SignalSaveRequest", __LINE__, L"SaveRequest was not accepted!", L"");
  return false;
}

void CDTMBaseImpl::SignalFunctionChanged() {
  Notify(L"CDTMBaseImpl::SignalFunctionChanged", L"OnFunctionChanged", [this] { return GetDtmEvents(); },
         [this](IDtmEvents* events) { return events->OnFunctionChanged(GetSystemTag()); });
}

// The invoke id alone tells the frame which of its calls has ended, so no system tag goes with it.
void CDTMBaseImpl::SignalFunctionFinished(_bstr_t invokeId, bool success) {
  Notify(L"CDTMBaseImpl::SignalFunctionFinished", L"OnInvokedFunctionFinished", [this] { return GetDtmEvents(); },
         [&](IDtmEvents* events) { return events->OnInvokedFunctionFinished(invokeId, ToVariantBool(success)); });
}

void CDTMBaseImpl::SingalApplicationClosed(_bstr_t invokeId) {
  Notify(L"CDTMBaseImpl::SingalApplicationClosed", L"OnApplicationClosed", [this] { return GetDtmEvents(); },
         [&](IDtmEvents* events) { return events->OnApplicationClosed(invokeId); });
}

void CDTMBaseImpl::SignalPreparedToRelease() {
  Notify(L"CDTMBaseImpl::SignalPreparedToRelease", L"OnPreparedToRelease", [this] { return GetDtmEvents(); },
         [this](IDtmEvents* events) { return events->OnPreparedToRelease(GetSystemTag()); });
}

void CDTMBaseImpl::SignalError(_bstr_t message) {
  Notify(L"CDTMBaseImpl::SignalError", L"OnErrorMessage", [this] { return GetDtmEvents(); },
         [&](IDtmEvents* events) { return events->OnErrorMessage(GetSystemTag(), message); });
}

void CDTMBaseImpl::SignalOnlineStateChanged(bool online) {
  Notify(L"CDTMBaseImpl::SignalOnlineStateChanged", L"OnOnlineStateChanged", [this] { return GetDtmEvents(); },
         [&](IDtmEvents* events) { return events->OnOnlineStateChanged(GetSystemTag(), ToVariantBool(online)); });
}

void CDTMBaseImpl::SignalPreparedToReleaseCommunication() {
  Notify(L"CDTMBaseImpl::SignalPreparedToReleaseCommunication", L"OnPreparedToReleaseCommunication",
         [this] { return GetDtmEvents(); },
         [this](IDtmEvents* events) { return events->OnPreparedToReleaseCommunication(GetSystemTag()); });
}

void CDTMBaseImpl::SignalProgress(const _bstr_t& title, SHORT percent, bool show) {
  Notify(L"CDTMBaseImpl::SignalProgress", L"OnProgress", [this] { return GetDtmEvents(); },
         [&](IDtmEvents* events) { return events->OnProgress(GetSystemTag(), title, percent, ToVariantBool(show)); });
}

void CDTMBaseImpl::SignalUploadFinished(const _bstr_t& invokeId, bool success) {
  if (success) {
    // The state is brought up to date before the frame hears of the end, so a frame that asks for
    // it from within the notification gets the new values. A failed upload leaves both as they
    // were.
    SetIsModifiedInDevice(false);
    SetDataSetState(3);  // allDataLoaded
  }
  Notify(L"CDTMBaseImpl::SignalUploadFinished", L"OnUploadFinished", [this] { return GetDtmEvents(); },
         [&](IDtmEvents* events) { return events->OnUploadFinished(invokeId, ToVariantBool(success)); });
}

void CDTMBaseImpl::SignalDownloadFinished(const _bstr_t& invokeId, bool success) {
  // Same order as for the upload: after a successful download the device and the data set agree,
  // and this is recorded before the frame is told.
  if (success) {
    SetIsModifiedInDevice(false);
    SetDataSetState(3);  // allDataLoaded
  }
  Notify(L"CDTMBaseImpl::SignalDownloadFinished", L"OnDownloadFinished", [this] { return GetDtmEvents(); },
         [&](IDtmEvents* events) { return events->OnDownloadFinished(invokeId, ToVariantBool(success)); });
}

// Sends the response on one of three routes. A topology scan goes to the standard events; other
// content goes to the frame's scan event interface; without that interface an FDT 1.2 frame
// receives an empty topology scan, and a frame of another version receives nothing. Plain text,
// for example, already fails in LoadFromString, so topologyScan stays false and the second route
// is tried.
void CDTMBaseImpl::SignalScanResponse(_bstr_t invokeId, _bstr_t response) {
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    // A response that is not XML, or not of the topology-scan schema, goes to the frame's further
    // scan event interface; the test is no failure of its own.
    bool topologyScan = false;
    // The inner catch turns a failed load or a wrong namespace into a plain "no". Without it the
    // outer guard would log an error and end the method before the other routes were tried.
    try {
      IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(response, false, GetNullNamespaceManager());
      GetXMLLoader()->CheckNamespace(document, kTopologyScanNamespace);
      topologyScan = true;
    } catch (...) {
    }
    auto logFailure = [&](HRESULT hr) {
      if (FAILED(hr))
        Log(LOG_LEVEL_ERROR, L"CDTMBaseImpl::SignalScanResponse", __LINE__, L"OnScanResponse failed!",
            CConversions::to_long_string(hr));
    };
    if (topologyScan) {
      if (IDtmEventsPtr events = GetDtmEvents()) logFailure(events->OnScanResponse(invokeId, response));
      return;
    }
    if (IFrameScanEventsPtr scanEvents = GetFrameEventInterface()) {
      logFailure(scanEvents->OnScanResponse(invokeId, response));
      return;
    }
    // An FDT 1.2 frame gets the empty topology scan in its place; its answer is not examined.
    if (GetFdtVersion() == FDT_VERSION_1_2) {
      if (IDtmEventsPtr events = GetDtmEvents()) events->OnScanResponse(invokeId, _bstr_t(kEmptyTopologyScan));
    }
  });
}

// The outer guard is for the making of the function call, which can throw; Notify guards only what
// happens inside it. When the making fails, the frame is not asked to print.
void CDTMBaseImpl::SignalPrint(LONG functionId, bool check) {
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    // Made (and checked) before the frame is asked for its interface.
    const _bstr_t functionCall = m_FunctionManager.GetPrintFunctionCall(functionId, check, 0, 0);
    Notify(L"CDTMBaseImpl::SignalPrint", L"OnPrint", [this] { return GetDtmEvents(); },
           [&](IDtmEvents* events) { return events->OnPrint(GetSystemTag(), functionCall); });
  });
}

// A frame without an audit trail gives false without a log line. Otherwise both the call and the
// answer must be positive; a line that shows a success code therefore means that the frame refused
// the transaction, not that the call failed.
bool CDTMBaseImpl::SignalAuditTrailTransaction(bool start) {
  bool agreed = false;
  const wchar_t* failure = start ? L"OnStartTransaction failed!" : L"OnEndTransaction failed!";
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    IDtmAuditTrailEventsPtr audit = GetDtmAuditTrailEvents();
    if (!audit) return;
    VARIANT_BOOL answer = VARIANT_FALSE;
    const HRESULT hr = start ? audit->OnStartTransaction(GetSystemTag(), &answer)
                             : audit->OnEndTransaction(GetSystemTag(), &answer);
    agreed = SUCCEEDED(hr) && answer == VARIANT_TRUE;
    if (!agreed)
      Log(LOG_LEVEL_ERROR, L"CDTMBaseImpl::SignalAuditTrailTransaction", __LINE__, failure, CConversions::to_long_string(hr));
  });
  return agreed;
}

void CDTMBaseImpl::SignalAuditTrailEvent(const _bstr_t& eventDocument) {
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    // Validated before the frame is asked: an invalid event is logged also without an audit trail.
    GetXMLLoader()->Validate(L"CDTMBaseImpl::SignalAuditTrailEvent", eventDocument, true);
    if (IDtmAuditTrailEventsPtr audit = GetDtmAuditTrailEvents()) audit->OnAuditTrailEvent(GetSystemTag(), eventDocument);
  });
}

// Offers the navigation to the frame first and then passes the second text to the explorer
// control. The control is notified only when the frame has the navigation interface, whatever the
// frame answers.
template <class Call>
void CDTMBaseImpl::Navigate(const _bstr_t& second, Call call) noexcept {
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    IFrameNavigationPtr navigation = QueryContainer<IFrameNavigationPtr>();
    if (!navigation) return;
    call(navigation.GetInterfacePtr());  // the frame's answer is not examined
    m_UIManager.NotifyControl(kExplorerViewProgId, kNavigationNotification, second);
  });
}

void CDTMBaseImpl::SignalNavigationA(const _bstr_t& first, const _bstr_t& second) {
  Navigate(second, [&](IFrameNavigation* navigation) { return navigation->NavigationA(first, second); });
}

void CDTMBaseImpl::SignalNavigationB(const _bstr_t& first, const _bstr_t& second) {
  Navigate(second, [&](IFrameNavigation* navigation) { return navigation->NavigationB(first, second); });
}

void CDTMBaseImpl::SignalNavigationC(const _bstr_t& first, const _bstr_t& second) {
  Navigate(second, [&](IFrameNavigation* navigation) { return navigation->NavigationC(first, second); });
}

// --- IContainerServices ----------------------------------------------------------------------

bool CDTMBaseImpl::OpenActiveXRequest(const _bstr_t& functionCall) {
  bool opened = false;
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    VerifyCondition(OutgoingCondition::IFdtActiveX);
    IFdtActiveXPtr activeX = QueryContainer<IFdtActiveXPtr>();
    if (!activeX) return;
    VARIANT_BOOL answer = VARIANT_FALSE;
    opened = SUCCEEDED(activeX->OpenActiveXControlRequest(GetSystemTag(), functionCall, &answer)) && answer == VARIANT_TRUE;
  });
  return opened;
}

// Closes the user interface either at once or, when decoupled, through a message to the DTM's
// window, so that the caller's stack has unwound before the control goes. In the decoupled case
// true only means that the message was queued, not that the frame agreed to close.
bool CDTMBaseImpl::CloseActiveXRequest(const _bstr_t& invokeId, bool decoupled) {
  bool closed = false;
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    VerifyCondition(OutgoingCondition::IFdtActiveX);
    if (decoupled) {
      // The window's thread hands the copy to the DTM object, which frees it and closes the user
      // interface from there.
      const HWND window = m_MessageWindow ? m_MessageWindow->GetPostHandle() : nullptr;
      const WPARAM text = MakeDecoupledText(invokeId);
      // A posted message hands the text over to the receiver. With no window, or when posting
      // fails, nobody would ever take it, so it is taken back and freed on the next line. It must
      // not be touched here after a successful post.
      closed = window && PostMessageW(window, WM_DECOUPLED_CALL, text, 0);
      if (!closed) TakeDecoupledText(text);
      return;
    }
    IFdtActiveXPtr activeX = QueryContainer<IFdtActiveXPtr>();
    if (!activeX) return;
    VARIANT_BOOL answer = VARIANT_FALSE;
    const HRESULT hr = activeX->CloseActiveXControlRequest(invokeId, &answer);
    closed = SUCCEEDED(hr) && answer == VARIANT_TRUE;
    if (!closed) {
      Log(LOG_LEVEL_WARNING, L"CDTMBaseImpl::CloseActiveXRequest", __LINE__,
          L"IFdtActiveX::CloseActiveXControlRequest failed!", CConversions::to_long_string(hr));
    }
  });
  return closed;
}

// True only when the frame was reached, the call succeeded and the answer was VARIANT_TRUE. The
// result line is written after the guard, so a refused condition or an exception also ends in the
// warning, in addition to the guard's own line.
bool CDTMBaseImpl::LockDataSet() {
  bool locked = false;
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    VerifyCondition(OutgoingCondition::IFdtContainer_LockDataSet);
    IFdtContainerPtr container = GetFrameContainer();
    if (!container) return;
    VARIANT_BOOL answer = VARIANT_FALSE;
    locked = SUCCEEDED(container->LockDataSet(GetSystemTag(), &answer)) && answer == VARIANT_TRUE;
  });
  if (locked)
    Log(LOG_LEVEL_LIBRARY_TRACE, L"CDTMBaseImpl::LockDataSet", __LINE__, L"DataSet was successfully locked", GetSystemTag());
  else
    Log(LOG_LEVEL_WARNING, L"CDTMBaseImpl::LockDataSet", __LINE__, L"Cannot lock DTM dataset", L"");
  return locked;
}

bool CDTMBaseImpl::UnlockDataSet() {
  bool unlocked = false;
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    VerifyCondition(OutgoingCondition::IFdtContainer_UnlockDataSet);
    IFdtContainerPtr container = GetFrameContainer();
    if (!container) return;
    VARIANT_BOOL answer = VARIANT_FALSE;
    unlocked = SUCCEEDED(container->UnlockDataSet(GetSystemTag(), &answer)) && answer == VARIANT_TRUE;
  });
  if (unlocked)
    Log(LOG_LEVEL_LIBRARY_TRACE, L"CDTMBaseImpl::UnlockDataSet", __LINE__, L"DataSet was successfully unlocked",
        GetSystemTag());
  else
    Log(LOG_LEVEL_WARNING, L"CDTMBaseImpl::UnlockDataSet", __LINE__, L"UnlockDataSet failed!", L"");
  return unlocked;
}

// An empty result covers a refused condition, a frame without the topology interface and an
// unknown tag; only the last has its own warning. A DTM that is returned belongs to the frame and
// has to be given back with ReleaseDTMForSystemTag under the same tag.
IDtmPtr CDTMBaseImpl::GetDTMForSystemTag(const _bstr_t& systemTag) {
  Log(LOG_LEVEL_LIBRARY_TRACE, L"CDTMBaseImpl::GetDTMForSystemTag", __LINE__, L"", L"");
  ++g_SystemTagCount;
  IDtmPtr dtm;
  try {
    VerifyCondition(OutgoingCondition::IFdtTopology);
    IFdtTopologyPtr topology = QueryContainer<IFdtTopologyPtr>();
    if (topology) {
      // The answer lands in a separate pointer, so that dtm stays empty after a failed call even
      // if the frame wrote something into the output.
      IDtmPtr answer;
      if (SUCCEEDED(topology->GetDtmForSystemTag(systemTag, &answer)))
        dtm = answer;
      else
        Log(LOG_LEVEL_WARNING, L"CDTMBaseImpl::GetDTMForSystemTag", __LINE__, L"SystemTag not found!", L"");
    }
  } catch (...) {
    // Refused or failed: no DTM, and no line.
  }
  return dtm;
}

bool CDTMBaseImpl::ReleaseDTMForSystemTag(const _bstr_t& systemTag) {
  Log(LOG_LEVEL_LIBRARY_TRACE, L"CDTMBaseImpl::ReleaseDTMForSystemTag", __LINE__, L"", L"");
  --g_SystemTagCount;
  bool released = false;
  try {
    VerifyCondition(OutgoingCondition::IFdtTopology);
    IFdtTopologyPtr topology = QueryContainer<IFdtTopologyPtr>();
    if (topology) {
      VARIANT_BOOL answer = VARIANT_FALSE;
      released = SUCCEEDED(topology->ReleaseDtmForSystemTag(systemTag, &answer)) && answer == VARIANT_TRUE;
    }
  } catch (...) {
    // Reported by the line below.
  }
  // Every way to fail ends here: a refused condition, a missing interface, a failed call, a
  // negative answer or an exception. The caller gets one warning line and false.
  if (!released)
    Log(LOG_LEVEL_WARNING, L"CDTMBaseImpl::ReleaseDTMForSystemTag", __LINE__, L"ReleaseDTMForSystemTag failed!", L"");
  return released;
}

// Borrows the child DTM from the frame, reads its parameter document and looks for protocolId
// among the bus categories that its device type requires. Each step that yields nothing leaves the
// answer false, so false can also mean that the child could not be asked.
bool CDTMBaseImpl::IsProtocolRequired(const _bstr_t& systemTag, const _bstr_t& protocolId) {
  bool required = false;
  IDtmPtr child = GetDTMForSystemTag(systemTag);
  // The query of the child is inside the cascade too, so that a child that fails it is given back
  // like any other.
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    IDtmParameterPtr parameter(child);
    if (!parameter) return;
    _bstr_t document;
    if (FAILED(parameter->GetParameters(_bstr_t(L"FDT"), document.GetAddress()))) return;
    CDeviceType deviceType(document, this);
    IXMLDOMDocument2Ptr protocols =
        GetXMLLoader()->LoadFromString(deviceType.ExtractRequiredProtocols(), true, GetNullNamespaceManager());
    if (!protocols) return;
    Log(LOG_LEVEL_LIBRARY_TRACE, L"CDTMBaseImpl::IsProtocolRequired", __LINE__, L"Required protocols of the child DTM",
        protocols->Getxml());
    IXMLDOMNodeListPtr categories = protocols->selectNodes(L"//fdt:BusCategory/@busCategory");
    const LONG count = categories ? categories->Getlength() : 0;
    // Stops at the first match: with two categories and the wanted one second, i = 0 leaves
    // required false, i = 1 sets it, and the loop ends. A missing list counts as 0 entries.
    for (LONG i = 0; i < count && !required; ++i)
      required = CStringUtilities::Compare(categories->Getitem(i)->Gettext(), protocolId, true);
  });
  // Stands outside the guard, so the child goes back to the frame after early returns and
  // exceptions alike. The parameter interface was already released when the block ended.
  if (child) ReleaseDTMForSystemTag(systemTag);
  return required;
}

_bstr_t CDTMBaseImpl::UserDialog(const _bstr_t& userMessage) {
  _bstr_t answer = L"";
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    VerifyCondition(OutgoingCondition::IFdtDialog);
    IFdtDialogPtr dialog = QueryContainer<IFdtDialogPtr>();
    // Keeps "not shown" apart from "shown, but answered with nothing". Both return the empty text,
    // yet only the first writes the warning. An exception leaves the block early and is logged by
    // the guard instead.
    bool shown = false;
    if (dialog) {
      _bstr_t result;
      shown = SUCCEEDED(dialog->UserDialog(GetSystemTag(), userMessage, result.GetAddress()));
      if (shown && result.length() > 0) answer = result;
    }
    if (!shown) Log(LOG_LEVEL_WARNING, L"CDTMBaseImpl::UserDialog", __LINE__, L"UserDialog failed!", L"");
  });
  return answer;
}

// --- topology ---------------------------------------------------------------------------------

void CDTMBaseImpl::GetLinkedDTMs(const _bstr_t& systemTag, const _bstr_t& channelPath, std::vector<_bstr_t>& systemTags) {
  // The container's query is inside the cascade too: its failure is logged like any other.
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    IFdtTopologyPtr topology = QueryContainer<IFdtTopologyPtr>();
    VerifyCondition(OutgoingCondition::IFdtTopology);
    if (!topology) {
      Log(LOG_LEVEL_WARNING, L"CDTMBaseImpl::GetLinkedDTMs", __LINE__,
          L"Container application does not suppoert IFdtTopology", L"");
      return;
    }
    _bstr_t answer;
    const HRESULT hr = topology->GetChildNodes(systemTag, channelPath, answer.GetAddress());
    if (FAILED(hr)) {
      Log(LOG_LEVEL_WARNING, L"CDTMBaseImpl::GetLinkedDTMs", __LINE__, L"IFdtContainer::GetChildNodes failed!",
          CConversions::to_long_string(hr));
      return;
    }
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(answer, true, GetFdtCommonNamespaceManager());
    IXMLDOMNodeListPtr tags = document->selectNodes(L"//DtmSystemTag/@systemTag");
    const LONG count = tags ? tags->Getlength() : 0;
    for (LONG i = 0; i < count; ++i) systemTags.push_back(tags->Getitem(i)->Gettext());
  });
}

// The caller passes its own name and line, so the exception points to the operation that failed
// rather than to this helper. The result is never empty: a refused condition or a frame without
// the topology interface ends in an exception.
IFdtTopologyPtr CDTMBaseImpl::TopologyFor(const wchar_t* function, LONG line) {
  VerifyCondition(OutgoingCondition::IFdtTopology);
  IFdtTopologyPtr topology = QueryContainer<IFdtTopologyPtr>();
  if (!topology)
    throw CBaseException(FormatLocation(function, kSourceFile, line), DTM_E_INTERFACE_NOT_SUPPORTED, L"IFdtTopology");
  return topology;
}

// Turns the DTM's own channel name into the path that the frame's topology calls expect. An
// unknown name and a failed query both throw, so a path returned here comes from a channel that
// exists.
_bstr_t CDTMBaseImpl::ChannelPathOf(const _bstr_t& channelName) {
  IFdtChannelPtr channel = FindChannelByName(channelName);
  _bstr_t path;
  const HRESULT hr = channel->GetChannelPath(path.GetAddress());
  if (FAILED(hr)) _com_issue_error(hr);
  return path;
}

// Asks the frame for the nodes below one of this DTM's own channels and adds their tags to
// systemTags, keeping what is already there. Failures are rethrown to the caller with this
// method's location.
void CDTMBaseImpl::GetChildren(const _bstr_t& channelName, std::vector<_bstr_t>& systemTags) {
  TryAndRethrow(CODE_LOCATION(L"CDTMBaseImpl::GetChildren", kSourceFile), [&] {
    IFdtTopologyPtr topology = TopologyFor(L"CDTMBaseImpl::GetChildren", __LINE__);
    const _bstr_t path = ChannelPathOf(channelName);
    _bstr_t answer;
    const HRESULT hr = topology->GetChildNodes(GetSystemTag(), path, answer.GetAddress());
    if (FAILED(hr)) {
      throw CBaseException(FormatLocation(L"CDTMBaseImpl::GetChildren", kSourceFile, __LINE__),
                           DTM_E_FRAME_CALL_FAILED, _bstr_t(L"IFdtTopology::GetChildren hr=") + CConversions::to_long_string(hr));
    }
    CXMLNodeIterator nodes;
    nodes.Open(answer, L"//DtmSystemTag/@systemTag", false, GetNullNamespaceManager());
    while (nodes.MoveNext()) systemTags.push_back(nodes.GetCurrentNode()->Gettext());
  });
}

void CDTMBaseImpl::DeleteChild(const _bstr_t& channelName, const _bstr_t& childSystemTag) {
  TryAndRethrow(CODE_LOCATION(L"CDTMBaseImpl::DeleteChild", kSourceFile), [&] {
    IFdtTopologyPtr topology = TopologyFor(L"CDTMBaseImpl::DeleteChild", __LINE__);
    const _bstr_t path = ChannelPathOf(channelName);
    VARIANT_BOOL answer = VARIANT_FALSE;
    // A refusal can come with a successful result code. The exception text then shows that success
    // code as hr, which tells a refused deletion from a failed call.
    const HRESULT hr = topology->DeleteChild(childSystemTag, path, &answer);
    // Any answer but 0 counts as done.
    if (SUCCEEDED(hr) && answer != VARIANT_FALSE) return;
    throw CBaseException(FormatLocation(L"CDTMBaseImpl::DeleteChild", kSourceFile, __LINE__), DTM_E_FRAME_CALL_FAILED,
                         _bstr_t(L"IFdtTopology::DeleteChild hr=") + CConversions::to_long_string(hr));
  });
}

_bstr_t CDTMBaseImpl::CreateChild(const _bstr_t& channelName, const _bstr_t& childDescription) {
  return TryAndRethrow(CODE_LOCATION(L"CDTMBaseImpl::CreateChild", kSourceFile), [&] {
    IFdtTopologyPtr topology = TopologyFor(L"CDTMBaseImpl::CreateChild", __LINE__);
    const _bstr_t path = ChannelPathOf(channelName);
    _bstr_t answer;
    const HRESULT hr = topology->CreateChild(childDescription, path, answer.GetAddress());
    // An empty answer counts as a failure even when the call succeeded, so the caller never
    // receives an empty text as the new child. As in DeleteChild, a success code in the exception
    // text marks this case.
    if (SUCCEEDED(hr) && answer.length() > 0) return answer;
    throw CBaseException(FormatLocation(L"CDTMBaseImpl::CreateChild", kSourceFile, __LINE__), DTM_E_FRAME_CALL_FAILED,
                         _bstr_t(L"IFdtTopology::CreateChild hr=") + CConversions::to_long_string(hr));
  });
}
