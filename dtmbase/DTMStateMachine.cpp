/*
 * Holds a DTM object's current state as one number and decides from two fixed tables which state
 * changes and which incoming calls are permitted. SetState checks, queues and stores a change
 * under the lock; the thread that finds no delivery under way then runs DeliverChanges, which
 * hands the queued changes to the tracker one by one. The queue and the delivering flag are
 * touched only under the lock, while the state is atomic so that queries read it without locking.
 * The static lookups check their numbers before they index a table.
 */
#include "dtmbase/DTMStateMachine.h"

#include "dtmbase/AutoLock.h"
#include "foundation/BaseException.h"
#include "foundation/ErrorCodes.h"

namespace {

using Row = BYTE[DTMState::Count];

// Indexed by the state number, so the order must follow DTMState. These texts end up in the
// messages of refused transitions and refused calls.
const wchar_t* const kStateNames[DTMState::Count] = {
    L"Up",           L"NewCreated", L"NewEnabled", L"ExistingCreated", L"Running",   L"Configured",
    L"GoingOffline", L"Online",     L"GoingOnline", L"Destroyed",      L"CommunicationSet", L"Zombie",
};

// Row: the current state; column: the new state; 1 = allowed. No state goes to itself.
const Row kTransitions[DTMState::Count] = {
    //  0  1  2  3  4  5  6  7  8  9 10 11
    {0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},  //  0 Up
    {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},  //  1 NewCreated
    {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1},  //  2 NewEnabled
    {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},  //  3 ExistingCreated
    {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},  //  4 Running
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1},  //  5 Configured
    {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0},  //  6 GoingOffline
    {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0},  //  7 Online
    {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0},  //  8 GoingOnline
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},  //  9 Destroyed
    {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0},  // 10 CommunicationSet
    {0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},  // 11 Zombie
};

// One row per incoming condition, in condition order: its name and the states that serve it.
struct ConditionRow {
  const wchar_t* name;
  // Indexed by the state number, like a row of kTransitions; nonzero means the call is served.
  Row allowed;
};
// Indexed by the numeric value of IncomingCondition, so a new condition needs its row at the same
// position as its enum number. The compiler rejects surplus rows but not missing or swapped ones;
// a missing row would be all zero, with a null name. Example: IDtm_Config is 5, and row 5 has its
// single 1 in column 4, so Config is served in Running alone.
const ConditionRow kConditions[IncomingConditionCount] = {
    //                                                 0  1  2  3  4  5  6  7  8  9 10 11
    {L"IPersistXXX::InitNew", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    {L"IPersistXXX::Load", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    {L"IPersistXXX::Save", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtm::Environment", {0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
    {L"IDtm::InitNew", {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {L"IDtm::Config", {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
    {L"IDtm::SetCommunication", {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
    {L"IDtm::ReleaseCommunication", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
    {L"IDtm::PreparedToDelete", {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
    {L"IDtm::PrepareToRelease", {0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0}},
    {L"IDtm::SetLanguage", {0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1, 0}},
    {L"IDtm::InvokeFunctionRequest", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtm::PrepareToReleaseCommunication", {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0}},
    {L"IDtm::PrivateDialogEnabled", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtm::GetFunctions", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmActiveXInformation", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmApplication", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmChannel", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmDocumentation", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmDiagnosis", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmInformation", {0, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmImportExport", {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
    {L"IDtmOnlineDiagnosis", {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0}},
    {L"IDtmOnlineParameter", {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0}},
    {L"IDtmParameter", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
    {L"IFdtCommunicationEvents", {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0}},
    {L"IFdtEvents", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IFdtChannel", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IFdtChannelActiveXInformation", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IFdtChannelSubTopology::OnAddChild", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IFdtChannelSubTopology::OnRemoveChild", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IFdtChannelSubTopology::ScanRequest", {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0}},
    {L"IFdtChannelSubTopology::ValidateAddChild", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IFdtChannelSubTopology::ValidateRemoveChild", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IFdtCommunication::Abort", {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0}},
    {L"IFdtCommunication::ConnectRequest", {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0}},
    {L"IFdtCommunication::DisconnectRequest", {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0}},
    {L"IFdtCommunication::TransactionRequest", {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0}},
    {L"IFdtCommunication::GetSupportedProtocols", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
    {L"IFdtCommunication::SequenceBegin", {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0}},
    {L"IFdtCommunication::SequenceStart", {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0}},
    {L"IFdtCommunication::SequenceEnd", {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0}},
    {L"IFdtFunctionBlockData", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtm2::Environment2", {0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
    {L"IDtm2::SetSystemGuiLabel", {0, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmInformation2", {0, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmHardwareIdentification", {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0}},
    {L"IFdtCommunicationEvents2", {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0}},
    {L"IFdtChannelSubTopology2::SetChildrenAddresses", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IFdtChannelScan::ScanRequest", {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0}},
    {L"IFdtChannelScan::CancelAction", {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0}},
    {L"IDtmSingleInstanceDataAccess::GetItemList", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmSingleInstanceDataAccess::Read", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmSingleInstanceDataAccess::Write", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmSingleDeviceDataAccess::CancelRequest", {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0}},
    {L"IDtmSingleDeviceDataAccess::ItemListRequest", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmSingleDeviceDataAccess::ReadRequest", {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0}},
    {L"IDtmSingleDeviceDataAccess::WriteRequest", {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0}},
};

// Guards the table lookups by state. LONG is signed, so the lower bound is needed as well as the
// upper one.
bool IsState(LONG state) { return state >= 0 && state < DTMState::Count; }

}  // namespace

CDTMStateMachine::CDTMStateMachine() : m_Tracker(std::make_unique<CStateTracker>()) {
  InitializeCriticalSection(&m_Lock);
}

CDTMStateMachine::~CDTMStateMachine() {
  // Destroyed here by hand, because a member would otherwise outlive this body and with it the
  // lock deleted on the next line.
  m_Tracker.reset();
  DeleteCriticalSection(&m_Lock);
}

bool CDTMStateMachine::SetState(LONG newState, bool forced, const _bstr_t& argument) {
  CAutoLock lock(&m_Lock);
  const LONG current = m_State.load();
  // Checked under the lock: a caller that read another state a moment ago cannot be refused a
  // self-transition that the table does not hold.
  if (newState == current) return false;
  // Forcing skips the table and also the range check inside IsTransitionAllowed, so a forcing
  // caller must itself pass a valid state number.
  if (!forced && !IsTransitionAllowed(current, newState)) {
    // Thrown before anything is queued or stored, so a refused change leaves no trace. Going from
    // 0 to 4 reads kTransitions[0][4], which is 0, and the text becomes "Up -> Running".
    throw CBaseException(FormatLocation(L"CDTMBase::SetState", ".\\DTMStateMachine", __LINE__),
                         DTM_E_INVALID_STATE_TRANSITION,
                         GetStateName(current) + _bstr_t(L" -> ") + GetStateName(newState));
  }
  // The pair is queued before the state is stored, so that a change is never left without its
  // notification.
  m_Undelivered.push_back({current, newState, argument});
  m_State.store(newState);
  // Example: an observer told of Up -> NewCreated calls SetState(NewEnabled). The pair {1, 2} is
  // queued, the inner call returns true at once, and the outer loop delivers the pair once the
  // current notification is finished.
  if (m_Delivering) return true;  // the thread that is delivering sends this one after the others
  m_Delivering = true;
  // A critical section can be entered again by its owner, so without this release the lock in
  // DeliverChanges would merely nest and the observers would run with it held.
  lock.Unlock();
  DeliverChanges();
  return true;
}

// Expects m_Delivering to have been set by the caller, and drains the queue, including changes
// added while it runs.
void CDTMStateMachine::DeliverChanges() {
  for (;;) {
    Change change;
    {
      CAutoLock lock(&m_Lock);
      // The test for empty and the clearing of the flag share one hold of the lock. A concurrent
      // SetState therefore either queues its change before the test, and this loop sends it, or
      // finds the flag cleared and delivers by itself; no change is stranded between the two.
      if (m_Undelivered.empty()) {
        m_Delivering = false;
        return;
      }
      // Taken out of the queue before the lock is left, since other threads may append to the
      // queue during the notification.
      change = std::move(m_Undelivered.front());
      m_Undelivered.pop_front();
    }
    // The pair comes from the queue, not from m_State, which may already have moved on to a later
    // state by now.
    m_Tracker->Notify(change.previousState, change.newState, change.argument);
  }
}

// The enum value may come from a cast number, so the row is checked too. The && chain stops before
// the table is indexed with a bad row or state.
bool CDTMStateMachine::IsCallAllowedInState(IncomingCondition condition, LONG state) {
  const LONG row = static_cast<LONG>(condition);
  return row >= 0 && row < IncomingConditionCount && IsState(state) && kConditions[row].allowed[state] != 0;
}

// Example: Online to GoingOffline reads [7][6] and is allowed; Online to Configured reads [7][5]
// and is refused, though the way through CommunicationSet (7, 10, 5) is open.
bool CDTMStateMachine::IsTransitionAllowed(LONG fromState, LONG toState) {
  return IsState(fromState) && IsState(toState) && kTransitions[fromState][toState] != 0;
}

// Tested one by one because the numbers 6, 7, 8 and 10 are not contiguous: 9 is Destroyed.
bool CDTMStateMachine::IsCommunicationState(LONG state) {
  return state == DTMState::CommunicationSet || state == DTMState::GoingOffline || state == DTMState::GoingOnline ||
         state == DTMState::Online;
}

// Never fails on an odd number, so SetState can name both ends of a refused change whatever the
// caller passed.
_bstr_t CDTMStateMachine::GetStateName(LONG state) {
  return IsState(state) ? _bstr_t(kStateNames[state]) : _bstr_t(L"?Unknown State?");
}

_bstr_t CDTMStateMachine::GetConditionName(IncomingCondition condition) {
  const LONG row = static_cast<LONG>(condition);
  return row >= 0 && row < IncomingConditionCount ? _bstr_t(kConditions[row].name) : _bstr_t(L"? Unknown Condition ?");
}
