// CDTMCoreImpl: the device-specific core of the DTM object, the one object that the COM class
// DTMCore embeds. It derives from the framework's CDTMBase, which answers the FDT calls, and fills
// the framework's hooks with what this DTM does: it reads the settings file beside the library,
// configures the process-wide log, loads the branding file and selects the language.
//
// It answers the device types of the branding file and sets itself up for one of them: the
// functions, the tag, the slave address, the device model of the family (CMXTDeviceModel, created
// with the core) for that device type, the data set's objects and the state observer. The
// parameter document carries the tag, the bus information and the device model's exported
// variables.
//
// Device work runs on the request queue's worker: upload, download, the identity check, printing,
// device methods of the user interfaces, edit sessions, the channel's hold and release, closing the
// connection, the tag notification and the mode updaters. The DTM's own interfaces (IDTMCore, the
// parameter access, the method interaction, the observe parameters) answer at once: device work
// goes to the request queue as a CommandRequest, the descriptions come from the device model's
// user-interface service on the caller's thread.
#pragma once

#include <atomic>

#include "DeviceModel/BrandingManager.h"
#include "DeviceModel/DeviceModel.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "communication/CommunicationProvider.h"
#include "communication/HART/HartAccessSynchron.h"
#include "communication/HART/SlaveAddressInfo.h"
#include "dtmbase/DTMBase.h"
#include "dtmbase/StateObserver.h"
#include "dtmbase/WorkerQueue.h"
#include "dtmcore/CommandRequest.h"
#include "dtmcore/GuardedTag.h"

class CHARTDeviceModel;
class ICommunicationOptimizer;
class IMenuBuilder;

// The values of the settings file, with their defaults.
struct CoreSettings {
  _bstr_t logFileName = L"";
  _bstr_t logLevel = L"";
  _bstr_t logTruncation = L"";
  ULONG cyclicReadInterval = 10000;
  ULONG statusUpdateCycle = 10000;
  ULONG modeUpdateCycle = 10000;
  bool dispatchWhileWaiting = false;
  ULONG communicationRetries = 10;
};

class CDTMCoreImpl : public CDTMBase, public IStateObserver, public IParameterObserver {
 public:
  CDTMCoreImpl();
  ~CDTMCoreImpl() override;

  // Called once by the COM object's construction: the module folder, the settings, the branding
  // file, then the framework's own start-up (which configures the logger and sets the language).
  // False when the framework's start-up fails; the settings and the branding never fail it.
  bool Initialize(HMODULE module, IDtm* self) override;

  // Reads "XML\DTMSettings.xml" below the module folder. The first failure (no file, no XML, a
  // missing attribute, a value that does not convert) ends the reading silently: what was read
  // stays, the later keys keep their defaults.
  void LoadSettings();
  // The log configuration document for the settings read; creates the log folder.
  _bstr_t BuildLogConfiguration();

  const CoreSettings& Settings() const { return m_Settings; }
  const _bstr_t& ModuleFolder() const { return m_ModuleFolder; }
  // The module folder the core reads its files from (Initialize sets it from the module).
  void SetModuleFolder(const _bstr_t& folder) { m_ModuleFolder = folder; }
  CBrandingManager& Branding() { return m_Branding; }

  // --- hooks of the framework ---------------------------------------------------------------------
  void ConfigureLogger() override;
  // Loads the language's texts from ".\NLS\Language.xml" when the branding file lists the language
  // (1033 always counts as listed) and it is not the current one; then tells every registered user
  // interface. A language the file lacks falls back to 1033 and still fails with 0x208.
  void Callback_SetLanguage(const _bstr_t& language) override;
  void Callback_GetClassID(CLSID* classId) override;
  // The branding file's DTM information, each device type with the icon of its branding entry.
  void Callback_FillInformationDocument(CDTMInformationDocument* document) override;
  // Whether the branding file lists a device type of exactly that name (case-sensitive).
  bool Callback_IsDeviceTypeSupported(CDeviceType* deviceType) override;
  // Sets the DTM up for an accepted device type: the functions, tag := the name, slave address 0,
  // the device model, the slave address into it, the core as observer of the device's tag, the
  // tag, the slave address and the device model's data registered with the data set in that
  // order, and the core's state observer. A set-up that runs again (after a failed load) repeats
  // only what depends on the device type and registers nothing a second time.
  void Callback_SetDeviceType(CDeviceType* deviceType) override;
  // A copy of the tag, safe on any thread.
  _bstr_t Callback_GetTag() override;
  // The frame has set the channel: the identity is to be checked again, the online data set is
  // invalid, the provider and the HART access are prepared, the optimizer forgets what it knew,
  // and the request queue runs with its worker bound to the channel before any device work.
  // Failures are logged; true once the optimizer was cleared.
  bool Callback_SetCommunication() override;
  // Refuses (the frame hears the "METHOD_CANNOT_CANCEL" text) while a device method runs that
  // cannot be terminated; otherwise winds the communication down on a thread of its own, which
  // tells the frame at its end (signalsItself). The core outlives the thread: its release and
  // destruction wait for it.
  bool Callback_PrepareToReleaseCommunication(bool& signalsItself) override;
  // From now on the core is shutting down: a shut-down thread still running is waited for, the
  // queued requests are dropped and the queue stops, the calling thread serving its messages
  // meanwhile.
  bool Callback_PrepareToRelease() override;
  // No function of the core runs itself: the framework's handling follows.
  bool Callback_ExecuteFunction(LONG functionId, const _bstr_t& invokeId, _bstr_t& result, bool& handled) override;
  // The slave address as the document's bus information, then the device model's exported
  // variables.
  void Callback_GetParameters(CDTMParameterDocument* document) override;
  // Takes the document's tag (when it carries one) and its bus information (when it carries a
  // valid one); a bus information with an invalid address fails the call before anything
  // changes. The address goes on into the device model, then the device model reads the exported
  // variables. True when the tag or the address changed.
  bool Callback_SetParameters(CDTMParameterDocument* document) override;
  // Removes function 200 and sets the printable flag of standard function 3.
  void Callback_AdjustFunctionsDocument(IXMLDOMNodePtr document, LONG operationPhase) override;
  // The branding file's identification document of the device type and protocol id; empty when
  // it has none.
  _bstr_t Callback_GetDeviceIdentification(CDeviceType* deviceType, const _bstr_t& protocolId) override;

  // Registers standard function 3 (online parameterization), function 10 (about) and the
  // internal function 200, once per DTM.
  void RegisterFunctions();
  // The device model's set-up for the device type; without a device model the frame is told that
  // the DTM won't work. The current device type of the branding is set either way. The model is
  // started once: a model whose start-up failed is replaced by a new one first, and a started
  // one is not started again (only the steps of the device type are redone). A failing start-up
  // passes on to the caller.
  void InitializeDeviceModel(CDeviceType* deviceType);
  // The branding's current device type, and the variant of the name into var_DTMDeviceType of the
  // online memory; a name outside the family fails with 0x200 "Unexpected device type.".
  void SetupDeviceModelForDeviceType(CDeviceType* deviceType);
  // Copies the slave address into polling_address of the offline memory and commits the offline
  // edit copy, so that it is no pending edit; nothing without a device model. Failures are
  // logged, never passed on.
  void LinkSlaveAddressWithDeviceModel();
  // Gives the online menu's items their help topics, in ascending order of the item id; an item
  // the menu lacks, or whose binding fails, is passed over silently. Nothing without a builder.
  static void BindViewHelpIds(IMenuBuilder* menuBuilder);
  // The variant of the device type's name (exact, case-sensitive): true with its value for one of
  // the four names of the family, else false.
  static bool FindDeviceTypeVariant(const _bstr_t& deviceTypeName, BYTE& variant);

  // --- requests -------------------------------------------------------------------------------------
  // The request queue's handler, on its worker thread: 0 upload, 1 download, 2 identity check for
  // a function call, 4 print, 5 a device method for a user interface, 6 holds and 7 releases the
  // parent channel for the worker, 8 closes the connection, 9 tells of a changed tag, 10 runs the
  // updaters of the mode parameter; each failure is logged, and the worker goes on.
  void ProcessRequest(CommandRequest* request);
  // Disconnects a connected device; a failure aborts the running HART request instead.
  void CloseConnection();
  // The communication optimizer forgets which values are current.
  void ClearCommunicationOptimizer();
  // The shut-down of the communication on its own thread (see Callback_PrepareToReleaseCommunication).
  unsigned ShutdownThreadProc();
  LONG IdentityCheckState() const { return m_IdentityCheckState.load(); }
  bool IsShuttingDown() const { return m_ShuttingDown.load(); }

  // --- device work: upload, download, identity, printing, methods from a user interface ----------
  // Each ends with exactly one final 503 (upload) or 502 (download) to every user interface whose
  // text is the outcome: "Success", "Error" (a failure, a refused lock, a failed run) or "Canceled".
  // The frame hears the end under the invoke id the request carries (the stored one may already
  // belong to the next request).
  void HandleUploadRequest(const _bstr_t& invokeId);
  void HandleDownloadRequest(const _bstr_t& invokeId);
  // Checks by command 0 that the connected device is the expected one; a mismatch closes the
  // connection. The state becomes 1 (confirmed) or 2 (failed).
  bool CheckDeviceIdentity(bool showSuccessDialog);
  // The identity check once per connection, then a consistent online data set (a failed run sets
  // the identity state back to 0), with the value-age limit at 60 s meanwhile.
  void EnsureDeviceIdentity();
  // The print request on the worker: the documentation of function 3 with the online ranges
  // widened, which are set back on every way out. Always sets the documentation-done event.
  void HandlePrintRequest();
  // Runs a device method by name for the calling user interface; the functions are reported
  // changed at its start and its end.
  void ExecuteMethodFromUI(const _bstr_t& methodName, const _bstr_t& caller);
  bool IsMethodFromUIRunning() const { return m_MethodFromUIRunning.load(); }
  // The named items of the online user interface and the frame.
  void Callback_GetItem(const _bstr_t& name, _variant_t& value) override;
  bool Callback_SetItem(const _bstr_t& name, const _variant_t& value) override;
  // The help viewer's window for the context topic of the help file, or null.
  static HWND ShowHtmlHelpContext(const _bstr_t& helpFile, LONG contextId);
  // The request queue's longest wait for its worker at a shut-down, on the platform's clock;
  // then the provider is terminated, which wakes a worker waiting for the device.
  static constexpr DWORD kWorkerStopWaitMs = 60000;
  void StopRequestQueue(bool pumpMessages);

  // --- IStateObserver: the functions' availability follows the communication states ------------
  void OnStateChanged(LONG previousState, LONG newState, const _bstr_t& argument) override;

  // --- IParameterObserver: the device's tag in the online memory --------------------------------
  // A typed edit of the tag: the DTM's tag follows the device's, the frame hears that parameters
  // changed. Any thread.
  void OnValueSet(LONG parameterId, LONG memoryId) override;
  // A tag stored from the device: the same, then the tag-changed request (save, tell the user
  // interfaces) goes to the back of the queue.
  void OnRawValueSet(LONG parameterId, LONG memoryId) override;

  // The device model (owned by the core); null when the core has none.
  IDeviceModel* GetDeviceModel() const;

  _bstr_t DeviceTypeName() const { return m_DeviceTypeName; }
  _bstr_t SlaveAddressText() const { return m_SlaveAddress.GetSlaveAddressText(); }

  // --- IUserInteraction ---------------------------------------------------------------------------
  HRESULT ShowUserMessage(LONG messageType, BSTR title, BSTR text);
  // E_POINTER for a null answer; otherwise the frame's button as its FdtResultButton value.
  HRESULT ShowUserDialog(LONG messageType, BSTR title, BSTR text, LONG buttons, LONG defaultButton, LONG* answer);

  // --- the DTM's own interfaces and the documentation call ------------------------------------------
  HRESULT Cancel(BSTR invokeId, VARIANT_BOOL* result);
  HRESULT DownloadRequest(BSTR invokeId, BSTR unused, VARIANT_BOOL* accepted);
  HRESULT UploadRequest(BSTR invokeId, BSTR unused, VARIANT_BOOL* accepted);
  HRESULT _GetDocumentation(BSTR functionCall, BSTR* result);
  HRESULT GetLayoutDescription(BSTR progId, LONG memoryId, BSTR* layout);
  HRESULT GetViewDataOfView(BSTR progId, LONG memoryId, LONG viewId, BSTR* viewData);
  HRESULT GetViewData(LONG memoryId, BSTR listOfControls, BSTR* viewData);
  HRESULT GetParameterDescription(LONG memoryId, LONG parameterId, LONG* parameterType, BSTR* controlData);
  HRESULT SetEngineeringValue(LONG memoryId, LONG parameterId, BSTR value, BSTR* result);
  HRESULT ReadParameter(LONG memoryId, BSTR progId, LONG parameterId, VARIANT_BOOL atHead, VARIANT_BOOL* queued);
  HRESULT PostEditAction(LONG memoryId, BSTR progId, LONG parameterId, VARIANT_BOOL atHead, VARIANT_BOOL* queued);
  HRESULT CancelEditRequests(BSTR progId, VARIANT_BOOL all, VARIANT_BOOL* result);
  HRESULT CancelPostEditRequests(BSTR progId, VARIANT_BOOL all, VARIANT_BOOL* result);
  HRESULT _ManageEditSession(LONG memoryId, LONG subKind, BSTR text, VARIANT_BOOL* accepted);
  HRESULT MapFunctionId(BSTR functionCall, LONG* value);
  HRESULT GetViewLayoutDescription(BSTR progId, LONG memoryId, LONG viewId, BSTR* layout);
  HRESULT ExecuteMethod(BSTR callerProgId, BSTR methodName, VARIANT_BOOL* accepted);
  HRESULT CancelMethod(BSTR text, VARIANT_BOOL* result);
  HRESULT SetMethodResponse(BSTR response, VARIANT_BOOL* result);
  HRESULT GetObserveUIParams(BSTR* parameters);

  // --- edit sessions and the DTM's own interfaces ---------------------------------------------------
  // The worker's side of an edit-session request (kind 3). An "edit action running" page that the
  // request showed is closed exactly once, whatever becomes of the request.
  void ProcessEditSessionRequest(CommandRequest* request);
  // The online memory's work of a sub-kind: printing, or after the identity check a read, a write
  // or a named HART exchange. False when the connected device is not confirmed.
  bool ExecuteManageEditSessionFromOnlineView(LONG subKind, const _bstr_t& text);
  // The pre-edit actions of the controls of a ListOfControls (post-edit action of one parameter),
  // when the expected device answers; otherwise the frame hears the error text. Both then close
  // the page (1601).
  void RunPreEditActions(LONG memoryId, const _bstr_t& text);
  void RunPostEditActions(LONG memoryId, LONG parameterId);
  // The offline memory's edit copy is committed (with the cached audit events); a change marks the
  // data set modified and dirty and saves it.
  void CommitOfflineEdit(LONG memoryId);
  // The memory's edit copy is reverted and the cached audit events are discarded.
  void RevertEdit(LONG memoryId);
  // 0 and 2 select the online memory.
  static bool IsOnlineMemoryId(LONG memoryId) { return memoryId == 0 || memoryId == 2; }
  // How many requests may wait before an edit-session request is refused (20 at start).
  void SetMaxWorkerQueueItems(ULONG count) { m_MaxQueueItems = count; }
  ULONG MaxWorkerQueueItems() const { return m_MaxQueueItems; }

 protected:
  Threading::CWorkerQueue<CDTMCoreImpl, CommandRequest>& RequestQueue() { return m_RequestQueue; }

 private:
  // Whether the DTM's state is one in which it talks to its device.
  bool IsCommunicating();
  // Builds the "edit action running" page, shows it (1600) and gives the request the close (1601).
  void ShowEditActionPage(CommandRequest* request);
  void EndEditActionPage();
  // Posts at the head or the back; a refused request is deleted. True when posted.
  bool PostRequest(CommandRequest* request, bool atHead);
  // The communication service's optimizer, or null.
  ICommunicationOptimizer* CommunicationOptimizer();
  // The tag's observer: the DTM's tag from the device's, the frame told.
  void TakeDeviceTag(LONG parameterId);

 protected:
  // A new device model of the family, for a model whose start-up failed.
  virtual CHARTDeviceModel* CreateDeviceModel();
  // Deletes the current device model and takes the given one (null: none); only while nothing
  // registered (the tag observer, the data set's object) points into the current one.
  void ReplaceDeviceModel(CHARTDeviceModel* model);

 private:
  // The set-up steps that a started device model takes once.
  void PrepareDeviceModel();
  // Waits, serving the calling thread's messages, until the last shut-down thread has ended: it
  // uses the core up to its last step, and the frame may release the DTM as soon as it is told.
  void WaitForShutdownThread();

  // The device model goes first in the destructor.
  CHARTDeviceModel* m_DeviceModel = nullptr;
  CGuardedTag m_Tag;
  CCommunicationProvider m_CommunicationProvider;
  Threading::CWorkerQueue<CDTMCoreImpl, CommandRequest> m_RequestQueue;
  ULONG m_MaxQueueItems = 20;
  _bstr_t m_UploadInvokeId = L"";
  _bstr_t m_DownloadInvokeId = L"";
  std::atomic<LONG> m_IdentityCheckState{0};
  _bstr_t m_ModuleFolder = L"";
  CoreSettings m_Settings;
  CBrandingManager m_Branding;
  _bstr_t m_DeviceTypeName = L"";
  std::atomic<bool> m_ShuttingDown{false};
  CSlaveAddressInfo m_SlaveAddress;
  CHartAccessSynchron m_HartAccess;
  HANDLE m_DocumentationDone = nullptr;
  _bstr_t m_DocumentationRequest = L"";
  _bstr_t m_DocumentationResult = L"";
  std::atomic<bool> m_MethodFromUIRunning{false};
  // The shut-down thread of the last release of the communication; used on the frame's thread.
  HANDLE m_ShutdownThread = nullptr;
  bool m_FunctionsRegistered = false;
  bool m_StateObserverRegistered = false;
  // The device model's start-up succeeded; its one-time set-up steps ran; the core observes the
  // device's tag.
  bool m_DeviceModelStarted = false;
  bool m_DeviceModelPrepared = false;
  bool m_TagObserved = false;
};
