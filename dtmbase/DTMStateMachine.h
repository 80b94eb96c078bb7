// CDTMStateMachine: the life-cycle state of one DTM object, the transitions it may make and the
// FDT calls it serves in each state.
#pragma once

#include <atomic>
#include <deque>
#include <memory>

#include "dtmbase/StateTracker.h"
#include "platform/win32/Synchronization.h"

// The life-cycle states (32-bit numbers).
namespace DTMState {
enum : LONG {
  Up = 0,
  NewCreated = 1,
  NewEnabled = 2,
  ExistingCreated = 3,
  Running = 4,
  Configured = 5,
  GoingOffline = 6,
  Online = 7,
  GoingOnline = 8,
  Destroyed = 9,
  CommunicationSet = 10,
  Zombie = 11,
};
inline constexpr LONG Count = 12;
}  // namespace DTMState

// The incoming conditions: one FDT call, or all calls of one interface, that the state machine
// serves or refuses by state.
enum class IncomingCondition : LONG {
  IPersistXXX_InitNew = 0,
  IPersistXXX_Load = 1,
  IPersistXXX_Save = 2,
  IDtm_Environment = 3,
  IDtm_InitNew = 4,
  IDtm_Config = 5,
  IDtm_SetCommunication = 6,
  IDtm_ReleaseCommunication = 7,
  IDtm_PrepareToDelete = 8,
  IDtm_PrepareToRelease = 9,
  IDtm_SetLanguage = 10,
  IDtm_InvokeFunctionRequest = 11,
  IDtm_PrepareToReleaseCommunication = 12,
  IDtm_PrivateDialogEnabled = 13,
  IDtm_GetFunctions = 14,
  IDtmActiveXInformation = 15,
  IDtmApplication = 16,
  IDtmChannel = 17,
  IDtmDocumentation = 18,
  IDtmDiagnosis = 19,
  IDtmInformation = 20,
  IDtmImportExport = 21,
  IDtmOnlineDiagnosis = 22,
  IDtmOnlineParameter = 23,
  IDtmParameter = 24,
  IFdtCommunicationEvents = 25,
  IFdtEvents = 26,
  IFdtChannel = 27,
  IFdtChannelActiveXInformation = 28,
  IFdtChannelSubTopology_OnAddChild = 29,
  IFdtChannelSubTopology_OnRemoveChild = 30,
  IFdtChannelSubTopology_ScanRequest = 31,
  IFdtChannelSubTopology_ValidateAddChild = 32,
  IFdtChannelSubTopology_ValidateRemoveChild = 33,
  IFdtCommunication_Abort = 34,
  IFdtCommunication_ConnectRequest = 35,
  IFdtCommunication_DisconnectRequest = 36,
  IFdtCommunication_TransactionRequest = 37,
  IFdtCommunication_GetSupportedProtocols = 38,
  IFdtCommunication_SequenceBegin = 39,
  IFdtCommunication_SequenceStart = 40,
  IFdtCommunication_SequenceEnd = 41,
  IFdtFunctionBlockData = 42,
  IDtm2_Environment2 = 43,
  IDtm2_SetSystemGuiLabel = 44,
  IDtmInformation2 = 45,
  IDtmHardwareIdentification = 46,
  IFdtCommunicationEvents2 = 47,
  IFdtChannelSubTopology2_SetChildrenAddresses = 48,
  IFdtChannelScan_ScanRequest = 49,
  IFdtChannelScan_CancelAction = 50,
  IDtmSingleInstanceDataAccess_GetItemList = 51,
  IDtmSingleInstanceDataAccess_Read = 52,
  IDtmSingleInstanceDataAccess_Write = 53,
  IDtmSingleDeviceDataAccess_CancelRequest = 54,
  IDtmSingleDeviceDataAccess_ItemListRequest = 55,
  IDtmSingleDeviceDataAccess_ReadRequest = 56,
  IDtmSingleDeviceDataAccess_WriteRequest = 57,
};
inline constexpr LONG IncomingConditionCount = 58;

class CDTMStateMachine {
 public:
  // State Up, with a tracker that has no observers.
  CDTMStateMachine();
  CDTMStateMachine(const CDTMStateMachine&) = delete;
  CDTMStateMachine& operator=(const CDTMStateMachine&) = delete;
  virtual ~CDTMStateMachine();

  LONG GetState() const { return m_State.load(); }

  // Changes the state and answers whether it changed. A new state equal to the current one
  // changes nothing, forced or not, and notifies nobody. Otherwise, unless forced, the transition
  // table must allow the change, else CBaseException 0x206 ("Old -> New") and nothing changes.
  //
  // The observers receive every change in the order of the changes, each with the pair that the
  // change made, and never while the state's lock is held. One thread at a time delivers: a
  // change made while another thread (or an observer further up the same thread) is delivering
  // is queued for that delivery, and this call returns without waiting for it, so a delivery that
  // waits on a thread which changes the state cannot deadlock. The observers of a change may
  // therefore run on another thread than the one that made it, and after SetState has returned.
  bool SetState(LONG newState, bool forced, const _bstr_t& argument);

  // The condition table at (condition, current state); the state is read once, atomically.
  bool IsCallAllowed(IncomingCondition condition) const { return IsCallAllowedInState(condition, GetState()); }
  // The transition table at (current state, new state).
  bool IsTransitionAllowed(LONG newState) const { return IsTransitionAllowed(GetState(), newState); }
  bool IsCommunicationState() const { return IsCommunicationState(GetState()); }

  // Forms that need no state machine. Numbers outside the tables are refused.
  static bool IsCallAllowedInState(IncomingCondition condition, LONG state);
  static bool IsTransitionAllowed(LONG fromState, LONG toState);
  // CommunicationSet, GoingOffline, GoingOnline and Online.
  static bool IsCommunicationState(LONG state);
  // "?Unknown State?" for a number that is not a state.
  static _bstr_t GetStateName(LONG state);
  // "? Unknown Condition ?" for a number that is not a condition.
  static _bstr_t GetConditionName(IncomingCondition condition);

  // For registering observers.
  CStateTracker* GetStateTracker() const { return m_Tracker.get(); }

 private:
  struct Change {
    LONG previousState;
    LONG newState;
    _bstr_t argument;
  };

  void DeliverChanges();

  std::atomic<LONG> m_State{DTMState::Up};
  mutable CRITICAL_SECTION m_Lock;
  std::unique_ptr<CStateTracker> m_Tracker;
  // Under m_Lock: the changes not yet delivered, and whether a thread is delivering them.
  std::deque<Change> m_Undelivered;
  bool m_Delivering = false;
};
