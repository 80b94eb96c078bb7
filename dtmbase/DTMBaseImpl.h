// CDTMBaseImpl: the frame link object of one DTM, the DTM's side towards the frame application.
// It owns what the frame describes or keeps of the DTM: the persisted data set, the device type,
// the parameter document, the function list, the DTM status with its state machine, the manager
// of the open user interfaces, the user information, the channel dictionary of the support
// library, the linked child DTMs and the online-state observer. It answers four faces:
// IDTMNotification (the notifications to the frame), IContainerServices (the services of the
// frame's container), IFdtInterfaceAccess (the frame's interfaces for the calling thread) and
// IDTMStatus (the status, kept by its CDTMStatusImpl).
//
// The frame's container and the parent channel's communication interface are kept only as
// cookies in the global interface table and fetched anew on the calling thread for every use;
// every further frame interface is queried from the freshly fetched container. So the faces may
// be used from any thread that has initialized COM. The cookies change only on the frame's thread
// (Environment, SetCommunication, ReleaseCommunication, Terminate) and are read atomically.
//
// Process-wide, for all DTM objects: the count of Initialize calls not yet matched by Terminate
// (the last Terminate of the process releases the schema cache and the language texts) and the
// count of DTMs obtained by system tag and not yet given back.
#pragma once

#include <atomic>
#include <vector>

#include "communication/LinkedDTMListImpl.h"
#include "documents/DTMParameterDocumentImpl.h"
#include "documents/DeviceType.h"
#include "documents/UserInfo.h"
#include "dtmbase/ContainerServices.h"
#include "dtmbase/DTMNotification.h"
#include "dtmbase/DTMStatusImpl.h"
#include "dtmbase/FdtInterfaceAccess.h"
#include "dtmbase/FunctionManagerImpl.h"
#include "dtmbase/OnlineStateObserver.h"
#include "dtmbase/PersistenceManager.h"
#include "dtmbase/UIManager.h"

class CMessageDecoupler;
class IDTMBaseCallback;

class CDTMBaseImpl : public IDTMNotification, public IContainerServices, public IFdtInterfaceAccess, public IDTMStatus {
 public:
  // Every member empty or off, state Up, nothing registered or started outside the object.
  CDTMBaseImpl();
  CDTMBaseImpl(const CDTMBaseImpl&) = delete;
  CDTMBaseImpl& operator=(const CDTMBaseImpl&) = delete;
  // Revokes no cookie: Terminate has revoked them.
  ~CDTMBaseImpl() override;

  // Registers the support library when its channel dictionary class is missing (the system folder
  // first, then the folder of the module), creates the channel dictionary, initializes the
  // members and installs the FDT 1.2 version extender. Throws CBaseException: 0x216 when the
  // library cannot be registered (empty additional information) or the dictionary cannot be
  // created ("CChannelDictionary"). The initialize count is raised first, whatever follows; the
  // steps done before a failure stay done. A null module skips the registration.
  void Initialize(IDTMBaseCallback* callback, HMODULE module, CMessageDecoupler* messageWindow);
  // Unsubscribes the observer, revokes the frame's interfaces, removes the state observers, lowers
  // the initialize count (the last one releases the process-wide schema cache and language texts)
  // and releases the channel dictionary. Imbalances of the counts are only logged.
  void Terminate();

  CUIManager* GetUIManager() { return &m_UIManager; }
  CFunctionManagerImpl* GetFunctionManager() { return &m_FunctionManager; }
  CDTMStateMachine* GetStateMachine() { return m_Status.GetStateMachine(); }
  CUserInfo* GetUserInfo() { return &m_UserInfo; }
  CPersistenceManager* GetPersistenceManager() { return &m_PersistenceManager; }
  CDeviceType* GetDeviceType() { return &m_DeviceType; }
  CDTMParameterDocumentImpl* GetParameterDocument() { return &m_ParameterDocument; }
  CLinkedDTMListImpl* GetLinkedDTMList() { return &m_LinkedDTMs; }
  CFdtVersionExtenderBase* GetVersionExtender() const { return m_Status.GetVersionExtender(); }
  _bstr_t GetSchemaPath() const { return m_SchemaPath; }
  // With a new reference; empty when there is none.
  IFdtChannelCollectionPtr GetChannelDictionary() const { return m_ChannelDictionary; }
  // The latest DTM information document that the DTM made for the frame.
  _bstr_t GetInformationDocument() const { return m_InformationDocument; }

  void SetSystemTag(const _bstr_t& systemTag) { m_Status.SetSystemTag(systemTag); }
  // Loads the frame's user information; what it throws leaves as a CBaseException located here.
  void SetUserInfo(const _bstr_t& userInformation);
  void SetDeviceType(CDeviceType& deviceType);
  void SetLanguage(const _bstr_t& language) { m_Status.SetLanguage(language); }
  // 0 FDT 1.2, 1 FDT 1.2.1, anything else FDT 1.2 with a warning; the current version changes
  // nothing. Only while no other thread uses the DTM.
  void SetFdtVersion(LONG version) { m_Status.SetFdtVersion(version); }
  void SetInformationDocument(const _bstr_t& document) { m_InformationDocument = document; }
  // The frame's container, from IDtm::Environment: the old registration is revoked, the new one
  // made (CBaseException 0x224 when refused) and the frame's schema folder read from it; an empty
  // container only revokes. On the frame's thread.
  void SetFrameContainer(IFdtContainerPtr container);
  // The parent channel's communication interface, from IDtm::SetCommunication; empty from
  // ReleaseCommunication. As SetFrameContainer, without the schema folder.
  void SetCommunication(IFdtCommunicationPtr communication);

  // The channel that the dictionary holds under the name (its IFdtChannel face). CBaseException
  // 0x246 when it holds none; the COM error E_POINTER without a dictionary.
  IFdtChannelPtr FindChannelByName(const _bstr_t& name);
  // Gives the channel the name as its id (when it answers IChannelConfiguration) and enters it in
  // the dictionary under the name.
  void CreateChannelEntry(const _bstr_t& name, IUnknown* channel);
  // The dictionary's argument-less operation: it empties the dictionary.
  void InvokeOnChannelDictionary();

  // The process-wide counts.
  static ULONG GetInitializeCount();
  static LONG GetSystemTagCount();

  // --- IDTMNotification ----------------------------------------------------------------------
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

  // --- IContainerServices --------------------------------------------------------------------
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

  // --- IFdtInterfaceAccess -------------------------------------------------------------------
  IFdtCommunicationPtr GetFdtCommunication() override;
  IFdtContainerPtr GetFdtContainer() override { return GetFrameContainer(); }
  IDtmEventsPtr GetDtmEvents() override;
  IDtmEvents2Ptr GetDtmEvents2() override;
  IFrameScanEventsPtr GetFrameEventInterface() override;
  IDtmAuditTrailEventsPtr GetDtmAuditTrailEvents() override;

  // --- IDTMStatus: the status object's ------------------------------------------------------------
  void SetState(LONG newState, bool force, const _bstr_t& argument) override { m_Status.SetState(newState, force, argument); }
  void SetDataSetState(LONG value) override { m_Status.SetDataSetState(value); }
  void SetIsCommunicating(bool value) override { m_Status.SetIsCommunicating(value); }
  LONG GetState() override { return m_Status.GetState(); }
  LONG GetDataSetState() override { return m_Status.GetDataSetState(); }
  void VerifyCondition(OutgoingCondition condition) override { m_Status.VerifyCondition(condition); }
  void VerifyCondition(IncomingCondition condition) override { m_Status.VerifyCondition(condition); }
  bool IsBusy() override { return m_Status.IsBusy(); }
  void SetBusy(bool value) override { m_Status.SetBusy(value); }
  _bstr_t GetDeviceTag() override { return m_Status.GetDeviceTag(); }
  _bstr_t GetSystemTag() override { return m_Status.GetSystemTag(); }
  _bstr_t GetVersionInfo() override { return m_Status.GetVersionInfo(); }
  bool IsPrivateDialogEnabled() override { return m_Status.IsPrivateDialogEnabled(); }
  void CanOpenPrivateDialog(bool value) override { m_Status.CanOpenPrivateDialog(value); }
  LONG GetFdtVersion() override { return m_Status.GetFdtVersion(); }
  _bstr_t GetStatusNote() override { return m_Status.GetStatusNote(); }
  void SetStatusNote(const _bstr_t& value) override { m_Status.SetStatusNote(value); }
  void SetIsModifiedInDevice(bool value) override { m_Status.SetIsModifiedInDevice(value); }
  bool GetModifiedInDevice() override { return m_Status.GetModifiedInDevice(); }
  _bstr_t GetLanguage() override { return m_Status.GetLanguage(); }

 private:
  // The support library's channel dictionary class, created as the DTM creates it (class context
  // 0x17, OleRun, its first interface); empty when any step fails.
  static IFdtChannelCollectionPtr CreateChannelDictionary();
  void SelfRegistration(HMODULE module);
  // The interface queried from the freshly fetched container; empty without a container or when
  // the container lacks it, the COM error of any other failed query.
  template <class Ptr>
  Ptr QueryContainer();
  // The device tag for a log line; empty when the core cannot answer.
  _bstr_t LogContext() noexcept;
  void Log(LONG level, const wchar_t* function, LONG line, const _bstr_t& message, const _bstr_t& additionalInfo) noexcept;
  // A frame call of a notification: nothing without the interface; a failed HRESULT logged at
  // level 1 as the frame operation's name and " failed!"; every exception caught by the logging
  // cascade. True when the call was made and succeeded.
  template <class Get, class Call>
  bool Notify(const wchar_t* function, const wchar_t* frameOperation, Get get, Call call) noexcept;
  // A navigation notification: the frame's navigation interface, when it has one, is called (its
  // answer not examined) and the explorer view told the second text.
  template <class Call>
  void Navigate(const _bstr_t& second, Call call) noexcept;
  // The frame's topology for the operation: the outgoing check first, 0x21C "IFdtTopology" when
  // the frame has none.
  IFdtTopologyPtr TopologyFor(const wchar_t* function, LONG line);
  // The path of the DTM's channel of that name (0x246 when there is none).
  _bstr_t ChannelPathOf(const _bstr_t& channelName);

  std::atomic<DWORD> m_ContainerCookie{0};
  std::atomic<DWORD> m_CommunicationCookie{0};
  CPersistenceManager m_PersistenceManager;
  CDeviceType m_DeviceType;
  CDTMParameterDocumentImpl m_ParameterDocument;
  CFunctionManagerImpl m_FunctionManager;
  // The state machine and the status values: state, system tag, private-dialog flag, busy flag,
  // status-kind flags, data-set state, communicating flag, version extender, status note,
  // modified-in-device flag and language.
  CDTMStatusImpl m_Status;
  CUIManager m_UIManager;
  CUserInfo m_UserInfo;
  IFdtChannelCollectionPtr m_ChannelDictionary;
  IDTMBaseCallback* m_Callback = nullptr;
  CLinkedDTMListImpl m_LinkedDTMs;
  _bstr_t m_SchemaPath{L""};
  COnlineStateObserver m_OnlineStateObserver;
  CMessageDecoupler* m_MessageWindow = nullptr;
  _bstr_t m_InformationDocument{L""};
};
