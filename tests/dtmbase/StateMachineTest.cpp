/*
 * Compares the state machine's answers with tables written out here: which state may follow which,
 * and which incoming calls each state serves. The table tests walk the combinations by number,
 * bringing a new machine to the starting state with Force, since a forced change bypasses the
 * transition rules. An entry's position in kAllowedNewStates or kConditions is its state or
 * condition number, so the order of rows matters. The fixture tests at the end add an observer and
 * check what a refused, forced or repeated change reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dtmbase/DTMStateMachine.h"
#include "foundation/BaseException.h"
#include "foundation/ErrorCodes.h"
#include "tests/dtmbase/ObserverLog.h"

namespace {

bool Contains(const std::vector<LONG>& states, LONG state) {
  return std::find(states.begin(), states.end(), state) != states.end();
}

// A machine in the given state, reached by a forced change.
void Force(CDTMStateMachine& machine, LONG state) { machine.SetState(state, true, L""); }

// Per current state, the new states it may go to.
const std::vector<LONG> kAllowedNewStates[DTMState::Count] = {
    {1, 3},       // Up
    {2},          // NewCreated
    {4, 11},      // NewEnabled
    {4},          // ExistingCreated
    {5},          // Running
    {9, 10, 11},  // Configured
    {7, 10},      // GoingOffline
    {6, 10},      // Online
    {7, 10},      // GoingOnline
    {11},         // Destroyed
    {5, 8},       // CommunicationSet
    {1, 3},       // Zombie
};

// Running (4), for example, lists only 5, so going to Configured must succeed and the ten other
// different states must be refused. The member and static forms of IsTransitionAllowed are held to
// the same table, and so is SetState itself.
TEST(DTMStateMachine, TransitionTableAllowsExactlyTheListedChanges) {
  for (LONG from = 0; from < DTMState::Count; ++from) {
    for (LONG to = 0; to < DTMState::Count; ++to) {
      SCOPED_TRACE(testing::Message() << "from " << from << " to " << to);
      const bool allowed = Contains(kAllowedNewStates[from], to);
      // A machine per pair is needed because an allowed SetState below moves it away from the
      // starting state.
      CDTMStateMachine machine;
      Force(machine, from);
      EXPECT_EQ(allowed, machine.IsTransitionAllowed(to));
      EXPECT_EQ(allowed, CDTMStateMachine::IsTransitionAllowed(from, to));
      // The table lists no state as its own successor, yet SetState to the current state returns
      // false without throwing, so comparing refused with allowed would fail here.
      if (to == from) continue;
      // An unforced change goes exactly where the table allows.
      bool refused = false;
      try {
        machine.SetState(to, false, L"");
      } catch (const CBaseException& e) {
        // Only this error code counts as a refusal; a different CBaseException leaves refused
        // false and fails the check for a forbidden change.
        refused = e.GetErrorCode() == DTM_E_INVALID_STATE_TRANSITION;
      }
      EXPECT_EQ(!allowed, refused);
      EXPECT_EQ(allowed ? to : from, machine.GetState());
    }
  }
}

// Per incoming condition, in condition order: its name and the states that serve it.
struct ConditionCase {
  const wchar_t* name;
  // Contains searches the whole list, so the order within it has no effect; a state left out means
  // the call must be refused there.
  std::vector<LONG> states;
};
// The row index is cast to IncomingCondition, so a new condition needs its row at the position of
// its enum value. Row 9, IDtm::PrepareToRelease, is served in NewEnabled (2), Configured (5) and
// Destroyed (9) and in no other state.
const ConditionCase kConditions[] = {
    {L"IPersistXXX::InitNew", {0, 11}},
    {L"IPersistXXX::Load", {0, 11}},
    {L"IPersistXXX::Save", {5, 6, 7, 8, 10}},
    {L"IDtm::Environment", {1, 3}},
    {L"IDtm::InitNew", {2}},
    {L"IDtm::Config", {4}},
    {L"IDtm::SetCommunication", {5}},
    {L"IDtm::ReleaseCommunication", {10}},
    {L"IDtm::PreparedToDelete", {5}},
    {L"IDtm::PrepareToRelease", {2, 5, 9}},
    {L"IDtm::SetLanguage", {2, 4, 5, 10}},
    {L"IDtm::InvokeFunctionRequest", {5, 6, 7, 8, 10}},
    {L"IDtm::PrepareToReleaseCommunication", {6, 7, 8, 10}},
    {L"IDtm::PrivateDialogEnabled", {5, 6, 7, 8, 10}},
    {L"IDtm::GetFunctions", {4, 5, 6, 7, 8, 10}},
    {L"IDtmActiveXInformation", {4, 5, 6, 7, 8, 10}},
    {L"IDtmApplication", {5, 6, 7, 8, 10}},
    {L"IDtmChannel", {4, 5, 6, 7, 8, 10}},
    {L"IDtmDocumentation", {5, 6, 7, 8, 10}},
    {L"IDtmDiagnosis", {5, 6, 7, 8, 10}},
    {L"IDtmInformation", {2, 4, 5, 6, 7, 8, 10}},
    {L"IDtmImportExport", {5}},
    {L"IDtmOnlineDiagnosis", {7, 8, 10}},
    {L"IDtmOnlineParameter", {7, 8, 10}},
    {L"IDtmParameter", {5, 6, 7, 8, 10}},
    {L"IFdtCommunicationEvents", {6, 7, 8, 10}},
    {L"IFdtEvents", {4, 5, 6, 7, 8, 10}},
    {L"IFdtChannel", {4, 5, 6, 7, 8, 10}},
    {L"IFdtChannelActiveXInformation", {4, 5, 6, 7, 8, 10}},
    {L"IFdtChannelSubTopology::OnAddChild", {4, 5, 6, 7, 8, 10}},
    {L"IFdtChannelSubTopology::OnRemoveChild", {4, 5, 6, 7, 8, 10}},
    {L"IFdtChannelSubTopology::ScanRequest", {7, 8, 10}},
    {L"IFdtChannelSubTopology::ValidateAddChild", {4, 5, 6, 7, 8, 10}},
    {L"IFdtChannelSubTopology::ValidateRemoveChild", {4, 5, 6, 7, 8, 10}},
    {L"IFdtCommunication::Abort", {6, 7, 8, 10}},
    {L"IFdtCommunication::ConnectRequest", {6, 7, 8, 10}},
    {L"IFdtCommunication::DisconnectRequest", {6, 7, 8, 10}},
    {L"IFdtCommunication::TransactionRequest", {6, 7, 8, 10}},
    {L"IFdtCommunication::GetSupportedProtocols", {5, 6, 7, 8, 10}},
    {L"IFdtCommunication::SequenceBegin", {6, 7, 8, 10}},
    {L"IFdtCommunication::SequenceStart", {6, 7, 8, 10}},
    {L"IFdtCommunication::SequenceEnd", {6, 7, 8, 10}},
    {L"IFdtFunctionBlockData", {5, 6, 7, 8, 10}},
    {L"IDtm2::Environment2", {1, 3}},
    {L"IDtm2::SetSystemGuiLabel", {2, 4, 5, 6, 7, 8, 10}},
    {L"IDtmInformation2", {2, 4, 5, 6, 7, 8, 10}},
    {L"IDtmHardwareIdentification", {6, 7, 8, 10}},
    {L"IFdtCommunicationEvents2", {6, 7, 8, 10}},
    {L"IFdtChannelSubTopology2::SetChildrenAddresses", {4, 5, 6, 7, 8, 10}},
    {L"IFdtChannelScan::ScanRequest", {7, 8, 10}},
    {L"IFdtChannelScan::CancelAction", {7, 8, 10}},
    {L"IDtmSingleInstanceDataAccess::GetItemList", {5, 6, 7, 8, 10}},
    {L"IDtmSingleInstanceDataAccess::Read", {5, 6, 7, 8, 10}},
    {L"IDtmSingleInstanceDataAccess::Write", {5, 6, 7, 8, 10}},
    {L"IDtmSingleDeviceDataAccess::CancelRequest", {6, 7, 8, 10}},
    {L"IDtmSingleDeviceDataAccess::ItemListRequest", {5, 6, 7, 8, 10}},
    {L"IDtmSingleDeviceDataAccess::ReadRequest", {7, 8, 10}},
    {L"IDtmSingleDeviceDataAccess::WriteRequest", {7, 8, 10}},
};

TEST(DTMStateMachine, ConditionTableNamesEachCallAndServesItInExactlyTheListedStates) {
  // This has to stop the test and not just record a failure: the loops below run to
  // IncomingConditionCount and would read past the end of a shorter table.
  ASSERT_EQ(static_cast<size_t>(IncomingConditionCount), std::size(kConditions));
  for (LONG row = 0; row < IncomingConditionCount; ++row) {
    EXPECT_EQ(std::wstring(kConditions[row].name),
              CDTMStateMachine::GetConditionName(static_cast<IncomingCondition>(row)).wstr());
  }
  for (LONG state = 0; state < DTMState::Count; ++state) {
    CDTMStateMachine machine;
    Force(machine, state);
    for (LONG row = 0; row < IncomingConditionCount; ++row) {
      SCOPED_TRACE(testing::Message() << "condition " << row << " in state " << state);
      EXPECT_EQ(Contains(kConditions[row].states, state), machine.IsCallAllowed(static_cast<IncomingCondition>(row)));
    }
  }
}

TEST(DTMStateMachine, NamesStatesAndAnswersForNumbersOutsideTheTables) {
  const wchar_t* names[] = {L"Up",           L"NewCreated", L"NewEnabled",  L"ExistingCreated",
                            L"Running",      L"Configured", L"GoingOffline", L"Online",
                            L"GoingOnline",  L"Destroyed",  L"CommunicationSet", L"Zombie"};
  for (LONG state = 0; state < DTMState::Count; ++state)
    EXPECT_EQ(std::wstring(names[state]), CDTMStateMachine::GetStateName(state).wstr());
  // Valid states are 0 to 11 and valid conditions 0 to 57, so 12 and 58 are the first numbers past
  // each table and -1 is the one before. The name functions answer these with a placeholder text
  // instead of throwing.
  EXPECT_EQ(L"?Unknown State?", CDTMStateMachine::GetStateName(12).wstr());
  EXPECT_EQ(L"?Unknown State?", CDTMStateMachine::GetStateName(-1).wstr());
  EXPECT_EQ(L"? Unknown Condition ?", CDTMStateMachine::GetConditionName(static_cast<IncomingCondition>(58)).wstr());
  EXPECT_EQ(L"? Unknown Condition ?", CDTMStateMachine::GetConditionName(static_cast<IncomingCondition>(-1)).wstr());

  CDTMStateMachine machine;
  // Numbers out of range count as not allowed, whether the number is the condition, the new state
  // or the state asked about.
  EXPECT_FALSE(machine.IsCallAllowed(static_cast<IncomingCondition>(58)));
  EXPECT_FALSE(machine.IsTransitionAllowed(12));
  EXPECT_FALSE(machine.IsTransitionAllowed(-1));
  EXPECT_FALSE(CDTMStateMachine::IsCallAllowedInState(IncomingCondition::IPersistXXX_InitNew, 12));
}

TEST(DTMStateMachine, CommunicationStatesAreTheFourOfTheConnection) {
  for (LONG state = 0; state < DTMState::Count; ++state) {
    SCOPED_TRACE(testing::Message() << "state " << state);
    // By name these are GoingOffline (6), Online (7), GoingOnline (8) and CommunicationSet (10);
    // Configured (5) and Destroyed (9) lie next to them but do not belong.
    const bool communicating = state == 6 || state == 7 || state == 8 || state == 10;
    EXPECT_EQ(communicating, CDTMStateMachine::IsCommunicationState(state));
    CDTMStateMachine machine;
    Force(machine, state);
    EXPECT_EQ(communicating, machine.IsCommunicationState());
  }
}

// GoogleTest builds a new fixture for each test, so each starts with a machine in Up and an empty
// log.
class DTMStateMachineObserved : public testing::Test {
 protected:
  // The observer is registered for Running alone, so only changes that arrive there are logged.
  void SetUp() override { machine.GetStateTracker()->AddStateObserver(DTMState::Running, &observer); }

  CDTMStateMachine machine;
  ObserverLog log;
  LoggingObserver observer{log, "observer"};
};

TEST_F(DTMStateMachineObserved, RefusedTransitionThrowsWithBothStateNamesAndChangesNothing) {
  try {
    machine.SetState(DTMState::Running, false, L"");
    FAIL() << "no exception";
  } catch (const CBaseException& e) {
    EXPECT_EQ(DTM_E_INVALID_STATE_TRANSITION, e.GetErrorCode());
    EXPECT_EQ(L"Invalid state transition", e.GetErrorText().wstr());
    EXPECT_EQ(L"Up -> Running", e.GetAdditionalInfo().wstr());
    // A find result of 0 means the location starts with this text; what follows the colon is left
    // open.
    EXPECT_EQ(0u, e.GetLocation().wstr().find(L"CDTMBase::SetState (.\\DTMStateMachine:"));
  }
  EXPECT_EQ(DTMState::Up, machine.GetState());
  EXPECT_TRUE(log.Changes().empty());
}

TEST_F(DTMStateMachineObserved, ForcedChangeStoresTheStateAndPassesThePreviousOneAndTheArgument) {
  // Up may only go to NewCreated or ExistingCreated, so this change succeeds through the force
  // flag alone.
  EXPECT_TRUE(machine.SetState(DTMState::Running, true, L"<reason/>"));
  EXPECT_EQ(DTMState::Running, machine.GetState());
  EXPECT_EQ(std::vector<ObservedChange>({{"observer", DTMState::Up, DTMState::Running, L"<reason/>", {}}}),
            log.Changes());
}

TEST_F(DTMStateMachineObserved, TheCurrentStateAgainChangesNothingForcedOrNot) {
  // This first change is the one entry the log must still hold at the end.
  machine.SetState(DTMState::Running, true, L"");
  // Neither form is refused: the table has no self-transition, but nothing would change.
  EXPECT_FALSE(machine.SetState(DTMState::Running, false, L""));
  EXPECT_FALSE(machine.SetState(DTMState::Running, true, L""));
  EXPECT_EQ(1u, log.Changes().size());
}

}  // namespace
