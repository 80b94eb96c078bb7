// CDTMBase: the framework's DTM object, the base of the device-specific core. Every FDT call that
// the DTM's COM object receives is forwarded one to one to a worker here named after the call
// with a leading underscore (_Environment for IDtm::Environment). A worker runs on the caller's
// thread: it writes its entry trace line, checks the call against the state machine, does the
// work through the frame link object and the core, and turns every failure into the call's FDT
// result (a logged failure and the result's failure value).
//
// Its faces, in this order: IDTMNotification (primary), IContainerServices, IDTMStatus,
// IDTMBaseCallback, IFdtInterfaceAccess, IChannelAdministration, IDecoupledMessages; then
// IParameterDocumentContext, through which the DTM's parameter document reads the DTM. The four
// faces of the frame link pass to the CDTMBaseImpl that Initialize creates; IDTMBaseCallback holds
// the defaults that the core overrides.
//
// The DTM object holds a reference to its own COM object from Initialize until the message
// window's final message after IDtm::PrepareToRelease completes the release on the creating
// thread (AsynchronousReleaseDTM): it tells the frame, terminates the frame link and gives the
// reference back. A DTM object that the frame releases without PrepareToRelease keeps itself
// alive.
//
// Once the frame link is gone (terminated, or not yet created) every worker and every operation
// of the faces answers as a caught 0x210 "Class is not initialized": one level-1 line and the
// operation's failure value (the channel operations and VerifyCondition throw it). Each call holds
// a share of the frame link for its duration, so a Terminate on another thread never deletes the
// link under a running call. After the release the DTM reads as Zombie for good.
#pragma once

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "dtmbase/ChannelAdministration.h"
#include "dtmbase/ContainerServices.h"
#include "dtmbase/DTMBaseCallback.h"
#include "dtmbase/DTMNotification.h"
#include "dtmbase/DTMStatus.h"
#include "dtmbase/DecoupledMessages.h"
#include "dtmbase/FdtInterfaceAccess.h"
#include "documents/ParameterDocumentContext.h"
#include "platform/com/Persist.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/win32/Synchronization.h"

class CDTMBaseImpl;
class CDTMStateMachine;
class CFunctionManagerImpl;
class CMessageDecoupler;
class CUIManager;
class CUserInfo;

class CDTMBase : public IDTMNotification,
                 public IContainerServices,
                 public IDTMStatus,
                 public IDTMBaseCallback,
                 public IFdtInterfaceAccess,
                 public IChannelAdministration,
                 public IDecoupledMessages,
                 public IParameterDocumentContext {
 public:
  // Every member empty: the object is unusable until Initialize.
  CDTMBase();
  CDTMBase(const CDTMBase&) = delete;
  CDTMBase& operator=(const CDTMBase&) = delete;
  // Gives back the reference to its own COM object when it is still held. Terminate must have
  // run: a frame link still held goes with the object without being terminated.
  ~CDTMBase() override;

  // --- IDTMNotification (the primary face) ----------------------------------------------------------
  void SignalParameterChanged() override;
  bool SignalSaveRequest() override;
  void SignalFunctionChanged() override;
  void SignalFunctionFinished(_bstr_t invokeId, bool success) override;
  void SingalApplicationClosed(_bstr_t invokeId) override;
  void SignalPreparedToRelease() override;
  void SignalScanResponse(_bstr_t invokeId, _bstr_t response) override;
  void SignalError(_bstr_t message) override;
  void SignalOnlineStateChanged(bool online) override;
  void SignalPreparedToReleaseCommunication() override;
  void SignalProgress(const _bstr_t& title, SHORT percent, bool show) override;
  void SignalUploadFinished(const _bstr_t& invokeId, bool success) override;
  void SignalDownloadFinished(const _bstr_t& invokeId, bool success) override;
  void SignalPrint(LONG functionId, bool check) override;
  bool SignalAuditTrailTransaction(bool start) override;
  void SignalAuditTrailEvent(const _bstr_t& eventDocument) override;
  void SignalNavigationA(const _bstr_t& first, const _bstr_t& second) override;
  void SignalNavigationB(const _bstr_t& first, const _bstr_t& second) override;
  void SignalNavigationC(const _bstr_t& first, const _bstr_t& second) override;

  // Called once, by the COM object's construction (through the core's own Initialize), on the
  // thread that creates the DTM: keeps a reference to the object's own IDtm, creates the message
  // window, configures the logger (ConfigureLogger), creates and initializes the frame link and
  // sets the language (the language support's current code, else "1033"). False when the window
  // cannot be created or the logger configuration or the frame link's start-up throws: the window
  // is then taken down and the reference to the COM object given back, so that the failed
  // creation can delete the object; the frame link, when it was created, stays for Terminate.
  // A failure of the language step is only logged.
  virtual bool Initialize(HMODULE module, IDtm* self);
  // Terminates and lets go of the frame link; a second call finds none and only traces. When the
  // frame link's Terminate throws, the failure is logged and the link stays.
  virtual void Terminate();
  // 0 FDT 1.2, 1 FDT 1.2.1 (to the frame link's version adaptation).
  virtual void SetFdtVersion(LONG version);
  // Loads every schema of the frame's schema folder and its subfolders into the process-wide
  // schema cache; nothing without a folder. Failures pass to the caller.
  virtual void LoadSchemaCache();

  // --- accessors: members of the frame link; null once it is gone (with the 0x210 line). A call that
  // still holds the frame link after a Terminate on another thread keeps its members. ----------------
  CUIManager* GetUIManager();
  CFunctionManagerImpl* GetFunctionManager();
  CPersistenceManager* GetPersistenceManager() override;
  CDTMStateMachine* GetStateMachine();
  CDeviceType* GetDeviceType() override;
  CUserInfo* GetUserInfo();

  // --- workers of IPersistStreamInit ---------------------------------------------------------------
  HRESULT _InitNew();
  HRESULT _Load(IStream* stream);
  HRESULT _Save(IStream* stream, BOOL clearDirty);
  HRESULT _GetClassID(CLSID* classId);
  HRESULT _IsDirty();
  HRESULT _GetSizeMax(ULARGE_INTEGER* size);

  // --- workers of IDtm (the life cycle) ------------------------------------------------------------
  HRESULT _Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result);
  HRESULT _InitNew(FdtXmlDocument deviceType, VARIANT_BOOL* result);
  HRESULT _Config(FdtXmlDocument userInformation, VARIANT_BOOL* result);
  HRESULT _SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result);
  HRESULT _PrepareToReleaseCommunication(VARIANT_BOOL* result);
  HRESULT _ReleaseCommunication(VARIANT_BOOL* result);
  HRESULT _PrepareToDelete(VARIANT_BOOL* result);
  HRESULT _PrepareToRelease(VARIANT_BOOL* result);
  HRESULT _SetLanguage(LONG languageId, VARIANT_BOOL* result);
  HRESULT _PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result);

  // --- workers of IFdtEvents ------------------------------------------------------------------------
  HRESULT _OnChildParameterChanged(BSTR systemTag);
  HRESULT _OnParameterChanged(BSTR systemTag, FdtXmlDocument parameter);
  HRESULT _OnLockDataSet(BSTR systemTag, BSTR userName);
  // The answer is VARIANT_FALSE also when the flag was cleared.
  HRESULT _OnUnlockDataSet(BSTR systemTag, BSTR userName, VARIANT_BOOL* result);

  // --- IContainerServices ---------------------------------------------------------------------------
  bool OpenActiveXRequest(const _bstr_t& functionCall) override;
  bool CloseActiveXRequest(const _bstr_t& invokeId, bool decoupled) override;
  bool LockDataSet() override;
  bool UnlockDataSet() override;
  IDtmPtr GetDTMForSystemTag(const _bstr_t& systemTag) override;
  bool ReleaseDTMForSystemTag(const _bstr_t& systemTag) override;
  bool IsProtocolRequired(const _bstr_t& systemTag, const _bstr_t& protocolId) override;
  void GetLinkedDTMs(const _bstr_t& systemTag, const _bstr_t& channelPath, std::vector<_bstr_t>& systemTags) override;
  _bstr_t UserDialog(const _bstr_t& userMessage) override;
  IFdtContainerPtr GetFrameContainer() override;
  void GetChildren(const _bstr_t& channelName, std::vector<_bstr_t>& systemTags) override;
  void DeleteChild(const _bstr_t& channelName, const _bstr_t& childSystemTag) override;
  _bstr_t CreateChild(const _bstr_t& channelName, const _bstr_t& childDescription) override;

  // --- IDTMStatus -----------------------------------------------------------------------------------
  void SetState(LONG newState, bool force, const _bstr_t& argument) override;
  void SetDataSetState(LONG value) override;
  void SetIsCommunicating(bool value) override;
  // Zombie once the frame link has been terminated, Up before it exists.
  LONG GetState() override;
  LONG GetDataSetState() override;
  void VerifyCondition(OutgoingCondition condition) override;
  void VerifyCondition(IncomingCondition condition) override;
  bool IsBusy() override;
  void SetBusy(bool value) override;
  // The core's Callback_GetTag, without the frame link.
  _bstr_t GetDeviceTag() override;
  _bstr_t GetSystemTag() override;
  // The core's Callback_GetVersionInfo, without the frame link.
  _bstr_t GetVersionInfo() override;
  bool IsPrivateDialogEnabled() override;
  void CanOpenPrivateDialog(bool value) override;
  LONG GetFdtVersion() override;
  _bstr_t GetStatusNote() override;
  void SetStatusNote(const _bstr_t& value) override;
  void SetIsModifiedInDevice(bool value) override;
  bool GetModifiedInDevice() override;
  _bstr_t GetLanguage() override;

  // --- IDTMBaseCallback: the defaults ---------------------------------------------------------------
  void Callback_SetLanguage(const _bstr_t& language) override;
  bool Callback_IsDeviceTypeSupported(CDeviceType* deviceType) override;  // false
  _bstr_t Callback_GetVersionInfo() override;                             // empty
  void Callback_FillInformationDocument(CDTMInformationDocument* document) override;
  _bstr_t Callback_GetInformationDocument() override;                     // empty
  void Callback_GetClassID(CLSID* classId) override;                      // the null GUID
  void ConfigureLogger() override;
  void Callback_SetDeviceType(CDeviceType* deviceType) override;
  _bstr_t Callback_GetTag() override;                                     // "_tag_not_available"
  bool Callback_SetCommunication() override;                              // true
  bool Callback_PrepareToReleaseCommunication(bool& signalsItself) override;  // true, flag untouched
  bool Callback_ReleaseCommunication() override;                          // true
  bool Callback_PrepareToRelease() override;                              // true
  bool Callback_PrepareToDelete() override;                               // true
  bool Callback_ExecuteFunction(LONG functionId, const _bstr_t& invokeId, _bstr_t& result,
                                bool& handled) override;                  // not handled, false
  void Callback_GetParameters(CDTMParameterDocument* document) override;
  bool Callback_SetParameters(CDTMParameterDocument* document) override;  // false
  void Callback_Reserved1(const _variant_t& first, const _variant_t& second, const _variant_t& third) override;
  void Callback_OnStatusKind(LONG kind) override;
  void Callback_AdjustFunctionsDocument(IXMLDOMNodePtr document, LONG operationPhase) override;  // releases it
  void Callback_GetItem(const _bstr_t& name, _variant_t& value) override;
  bool Callback_SetItem(const _bstr_t& name, const _variant_t& value) override;  // true
  void Callback_OnChildParameterChanged(const _bstr_t& systemTag) override;
  bool Callback_Reserved2(const _variant_t& value) override;  // true
  bool Callback_Reserved3(const _variant_t& value) override;  // true
  _bstr_t Callback_GetDeviceIdentification(CDeviceType* deviceType, const _bstr_t& protocolId) override;  // empty

  // --- IFdtInterfaceAccess --------------------------------------------------------------------------
  IFdtCommunicationPtr GetFdtCommunication() override;
  // The same operation as GetFrameContainer.
  IFdtContainerPtr GetFdtContainer() override { return GetFrameContainer(); }
  IDtmEventsPtr GetDtmEvents() override;
  IDtmEvents2Ptr GetDtmEvents2() override;
  IFrameScanEventsPtr GetFrameEventInterface() override;
  IDtmAuditTrailEventsPtr GetDtmAuditTrailEvents() override;

  // --- IChannelAdministration -----------------------------------------------------------------------
  void AddChannel(const _bstr_t& name, IUnknown* channel) override;
  // The channel object comes with the DTM's channels; until then there is none to create.
  IFdtChannelPtr CreateChannel(LONG kind, CDTMBase* owner, LONG first, LONG second, LONG third) override;
  // Also the parameter document's view of the channels.
  IFdtChannelCollectionPtr GetChannelDictionary() override;
  void InvokeOnChannelDictionary() override;

  // --- IDecoupledMessages: on the thread that created the DTM ----------------------------------------
  // 0x8064 (WM_DECOUPLED_CALL): takes over the text holder and asks the frame to close the user
  // interface of that invoke id; any other message is left alone.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Tells the frame that the DTM is ready to be released, terminates the DTM object and gives back
  // its reference to its own COM object, last: that may destroy the object.
  void AsynchronousReleaseDTM() override;

 protected:
  // The device tag for a log line; empty when the core cannot answer.
  _bstr_t LogContext() noexcept;

 private:
  // The frame link with a share for the caller; empty once it is gone.
  std::shared_ptr<CDTMBaseImpl> CurrentLink();
  // The same, or CBaseException 0x210 located at the function.
  std::shared_ptr<CDTMBaseImpl> Link(const wchar_t* function, LONG line);
  // The frame link's answer, or the failure value after the 0x210 line.
  template <class Result, class Call>
  Result Forward(const wchar_t* function, LONG line, Result failure, Call call);
  template <class Call>
  void ForwardVoid(const wchar_t* function, LONG line, Call call);
  // A member of the frame link: of the current one, else of the one that a running call holds.
  template <class Get>
  auto Member(const wchar_t* function, LONG line, Get get) -> decltype(get(std::declval<CDTMBaseImpl&>()));
  // The level-1 line of a call that found no frame link.
  void LogNotInitialized(const wchar_t* function, LONG line) noexcept;
  void Trace(const wchar_t* function, LONG line, const _bstr_t& message = L"") noexcept;
  // The pattern of the life-cycle workers: the entry trace, E_POINTER for a null result, the
  // result VARIANT_FALSE, the condition, the work (its answer: success), VARIANT_TRUE on success,
  // the logging cascade; S_OK after the pointer check.
  template <class Work>
  HRESULT LifeCycleCall(const wchar_t* function, LONG line, VARIANT_BOOL* result, IncomingCondition condition, Work work);
  // The pattern of the persistence workers: the entry trace, the failure value, the work (its
  // answer: the result) in the logging cascade.
  template <class Work>
  HRESULT PersistenceCall(const wchar_t* function, LONG line, HRESULT failure, Work work);
  // Takes the message window down and gives back the reference to the COM object.
  void UndoInitialize() noexcept;

  // The frame link, shared with the calls that use it; guarded by m_LinkLock.
  std::shared_ptr<CDTMBaseImpl> m_Impl;
  IDtmPtr m_SelfReference;
  // Deletes itself after its final message.
  std::atomic<CMessageDecoupler*> m_MessageWindow{nullptr};
  CRITICAL_SECTION m_LinkLock;
  // The frame link that Initialize made, while any call still holds it.
  std::weak_ptr<CDTMBaseImpl> m_Created;
  // Set once a Terminate has let go of the frame link.
  std::atomic<bool> m_Terminated{false};
};
