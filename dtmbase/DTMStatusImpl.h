// CDTMStatusImpl: the DTM status of one DTM object, as the frame link object holds it: the state
// machine, the status values and the FDT version extender. A changed value that the user
// interfaces show is broadcast to them as one "DTMInfo" fragment (notification code 1).
//
// Any thread may call the operations. The flags and the data-set state change in one atomic
// step, so one change sends one fragment, and the fragments of one value leave in the order of
// its changes. The version extender is replaced only while no other thread uses the status.
#pragma once

#include <atomic>
#include <memory>

#include "dtmbase/DTMStatus.h"
#include "platform/win32/Synchronization.h"

class CPersistenceManager;
class CUIManager;
class IDTMBaseCallback;
class IDTMNotification;

class CDTMStatusImpl : public IDTMStatus {
 public:
  // State Up, every value off, no extender.
  CDTMStatusImpl();
  CDTMStatusImpl(const CDTMStatusImpl&) = delete;
  CDTMStatusImpl& operator=(const CDTMStatusImpl&) = delete;
  ~CDTMStatusImpl() override;

  // Stores the collaborators of the frame link (none owned; each may be null) and installs the
  // FDT 1.2 extender: Attach, then InstallVersionExtender.
  void Initialize(IDTMBaseCallback* callback, CPersistenceManager* persistenceManager, CUIManager* uiManager,
                  IDTMNotification* notification);
  // Stores the collaborators only; the frame link installs the extender last in its start-up.
  void Attach(IDTMBaseCallback* callback, CPersistenceManager* persistenceManager, CUIManager* uiManager,
              IDTMNotification* notification);
  // Installs a new FDT 1.2 extender in place of the current one, without a log line.
  void InstallVersionExtender();
  // 0 gives the FDT 1.2 extender, 1 the FDT 1.2.1 extender, any other number FDT 1.2 with a
  // warning. The version of the current extender changes nothing.
  void SetFdtVersion(LONG version);
  CFdtVersionExtenderBase* GetVersionExtender() const { return m_VersionExtender.get(); }
  CDTMStateMachine* GetStateMachine() { return &m_StateMachine; }
  void SetSystemTag(const _bstr_t& systemTag);
  void SetLanguage(const _bstr_t& language);

  void SetState(LONG newState, bool force, const _bstr_t& argument) override;
  void SetDataSetState(LONG value) override;
  void SetIsCommunicating(bool value) override;
  LONG GetState() override { return m_StateMachine.GetState(); }
  LONG GetDataSetState() override { return m_DataSetState.load(); }
  void VerifyCondition(OutgoingCondition condition) override;
  void VerifyCondition(IncomingCondition condition) override;
  bool IsBusy() override { return m_Busy.load(); }
  void SetBusy(bool value) override { m_Busy.store(value); }
  // The core's tag; "_tag_not_available" without a core.
  _bstr_t GetDeviceTag() override;
  _bstr_t GetSystemTag() override;
  // The core's version information; CBaseException 0x210 without a core.
  _bstr_t GetVersionInfo() override;
  bool IsPrivateDialogEnabled() override { return m_IsPrivateDialogEnabled.load(); }
  void CanOpenPrivateDialog(bool value) override;
  LONG GetFdtVersion() override;
  _bstr_t GetStatusNote() override;
  void SetStatusNote(const _bstr_t& value) override;
  void SetIsModifiedInDevice(bool value) override;
  bool GetModifiedInDevice() override { return m_ModifiedInDevice.load(); }
  _bstr_t GetLanguage() override;

 private:
  static constexpr LONG kStatusKinds = 7;

  // Stores the value; when it differs from the stored one, marks the data set dirty (when asked)
  // and broadcasts "<DTMInfo attribute='text' />". Answers whether the value changed.
  template <class T>
  bool Store(std::atomic<T>& member, T value, bool markDirty, const wchar_t* attribute, const _bstr_t& text);
  // Passes the kind to the core when its flag is on; answers the flag.
  bool RaiseStatusKind(LONG kind);
  _bstr_t ReadText(const _bstr_t& text);

  CDTMStateMachine m_StateMachine;
  std::atomic<LONG> m_DataSetState{0};
  std::atomic<bool> m_IsCommunicating{false};
  std::atomic<bool> m_IsPrivateDialogEnabled{false};
  std::atomic<bool> m_ModifiedInDevice{false};
  std::atomic<bool> m_Busy{false};
  // Keeps each value's fragments in the order of its changes.
  CRITICAL_SECTION m_BroadcastLock;
  // Guards the texts.
  CRITICAL_SECTION m_TextLock;
  _bstr_t m_SystemTag;
  _bstr_t m_StatusNote{L""};
  _bstr_t m_Language;
  std::unique_ptr<CFdtVersionExtenderBase> m_VersionExtender;
  // No operation turns a kind on: raising one reaches the core only once a flag is set.
  const bool m_StatusKindFlags[kStatusKinds] = {};
  IDTMBaseCallback* m_Callback = nullptr;
  CPersistenceManager* m_PersistenceManager = nullptr;
  CUIManager* m_UIManager = nullptr;
  IDTMNotification* m_Notification = nullptr;
};
