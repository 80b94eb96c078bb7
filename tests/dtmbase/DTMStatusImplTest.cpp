/*
 * Drives a CDTMStatusImpl through StatusRig, which records the events it sends, the dirty mark of
 * the data set and what reaches the core. Flag and data set setters report a real change as an XML
 * fragment and stay silent on a repeated value, while state changes go through the state machine
 * and send no fragment. The state and the FDT version then decide which calls are permitted.
 * Taking the recorded events also empties the list, so each check sees only what happened since
 * the last one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <thread>

#include "dtmbase/DTMStatusImpl.h"
#include "foundation/BaseException.h"
#include "foundation/ErrorCodes.h"
#include "tests/dtmbase/ObserverLog.h"
#include "tests/dtmbase/StatusRig.h"

namespace {

using namespace DTMState;
using Events = std::vector<std::wstring>;

// A text shorter than the prefix gives false and does not throw. Locations are compared this way
// because they go on after the colon with a part that the tests leave open.
bool StartsWith(const std::wstring& text, const std::wstring& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// The four flags that the user interfaces show.
struct FlagSetter {
  const char* name;
  void (CDTMStatusImpl::*set)(bool);
  // Null where no getter is tested; the stored value then shows only through the fragments.
  bool (CDTMStatusImpl::*get)();
  const wchar_t* attribute;
  bool marksDirty;
  bool signalsFunctionChanged;
};
const FlagSetter kFlagSetters[] = {
    {"SetIsCommunicating", &CDTMStatusImpl::SetIsCommunicating, nullptr, L"isCommunicating", false, false},
    {"CanOpenPrivateDialog", &CDTMStatusImpl::CanOpenPrivateDialog, &CDTMStatusImpl::IsPrivateDialogEnabled,
     L"isPrivateDialogEnabled", false, true},
    {"SetIsModifiedInDevice", &CDTMStatusImpl::SetIsModifiedInDevice, &CDTMStatusImpl::GetModifiedInDevice,
     L"modifiedInDevice", true, false},
};

std::wstring Fragment(const FlagSetter& setter, bool value) {
  // The text is compared character by character, including the quotes and the blank before the
  // slash. For SetIsModifiedInDevice and true it is <DTMInfo modifiedInDevice='1' />.
  return std::wstring(L"<DTMInfo ") + setter.attribute + L"='" + (value ? L"1" : L"0") + L"' />";
}

TEST(DTMStatus, EachFlagSetterSendsItsFragmentAndMarksTheDataSetOnlyOnAChange) {
  for (const FlagSetter& setter : kFlagSetters) {
    SCOPED_TRACE(setter.name);
    StatusRig rig;
    auto expected = [&](bool value) {
      Events events{Fragment(setter, value)};
      // The order matters: the fragment has to leave before the signal.
      if (setter.signalsFunctionChanged) events.push_back(L"SignalFunctionChanged");
      return events;
    };
    // A new rig holds false, so true has to come first to be a change; false is then a change as
    // well.
    for (bool value : {true, false}) {
      (rig.status.*setter.set)(value);
      EXPECT_EQ(expected(value), rig.events.Take());
      if (setter.get) {
        EXPECT_EQ(value, (rig.status.*setter.get)());
      }
      EXPECT_EQ(setter.marksDirty ? 1 : 0, rig.persistence.IsDirty());
      // Without this, the mark left by the first call would hide whether the repeated value sets
      // it again.
      rig.persistence.ClearDirty();
      // The same value again is no change.
      (rig.status.*setter.set)(value);
      EXPECT_EQ(Events{}, rig.events.Take());
      EXPECT_EQ(0, rig.persistence.IsDirty());
    }
  }
}

TEST(DTMStatus, DataSetStateFragmentNamesTheStoredValueAndEveryChangeMarksTheDataSet) {
  StatusRig rig;
  const struct {
    LONG value;
    // The values 7 and 0 share the name "default" but are different stored values, so going from
    // one to the other still sends a fragment and marks the data set.
    const wchar_t* name;
  } cases[] = {{1, L"validModified"}, {2, L"invalidModified"}, {3, L"allDataLoaded"}, {7, L"default"}, {0, L"default"}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.value);
    rig.status.SetDataSetState(test.value);
    EXPECT_EQ(test.value, rig.status.GetDataSetState());
    EXPECT_EQ(Events{std::wstring(L"<DTMInfo dataSetState='") + test.name + L"' />"}, rig.events.Take());
    EXPECT_EQ(1, rig.persistence.IsDirty());
    rig.persistence.ClearDirty();
    rig.status.SetDataSetState(test.value);
    EXPECT_EQ(Events{}, rig.events.Take());
    EXPECT_EQ(0, rig.persistence.IsDirty());
  }
}

TEST(DTMStatus, StateChangesAndTheStatusNoteSendNoFragmentAndRaiseNoStatusKind) {
  StatusRig rig;
  // True as the second argument puts the machine into the state directly, which the tests use as
  // setup. With false the move has to be a permitted transition, and Up to Online, for one, is
  // refused.
  rig.status.SetState(Configured, true, L"");
  rig.status.SetState(CommunicationSet, false, L"");
  rig.status.SetStatusNote(L"calibrated");
  EXPECT_EQ(CommunicationSet, rig.status.GetState());
  EXPECT_EQ(L"calibrated", rig.status.GetStatusNote().wstr());
  EXPECT_EQ(Events{}, rig.events.Take());
  EXPECT_EQ(0, rig.persistence.IsDirty());
  // No status-kind flag is ever on, so the core hears of no kind.
  EXPECT_EQ(0, rig.core.statusKinds.load());
}

TEST(DTMStatus, SetStateToTheCurrentStateIsNoChangeAndNoRefusal) {
  StatusRig rig;
  ObserverLog log;
  LoggingObserver observer(log, "observer");
  // Registered for both states, so a notification for the repeated Up or the repeated Configured
  // would show up as an extra entry in the log.
  for (LONG state : {Up, Configured}) rig.status.GetStateMachine()->GetStateTracker()->AddStateObserver(state, &observer);
  EXPECT_NO_THROW(rig.status.SetState(Up, false, L""));
  rig.status.SetState(Configured, true, L"");
  EXPECT_NO_THROW(rig.status.SetState(Configured, false, L""));
  EXPECT_EQ(std::vector<ObservedChange>({{"observer", Up, Configured, L"", {}}}), log.Changes());
}

TEST(DTMStatus, RefusedStateChangeCarriesTheStatusLocationBeforeTheStateMachines) {
  StatusRig rig;
  try {
    rig.status.SetState(Online, false, L"");
    FAIL() << "no exception";
  } catch (const CBaseException& e) {
    EXPECT_EQ(DTM_E_INVALID_STATE_TRANSITION, e.GetErrorCode());
    EXPECT_EQ(L"Up -> Online", e.GetAdditionalInfo().wstr());
    const std::wstring location = e.GetLocation().wstr();
    EXPECT_TRUE(StartsWith(location, L"CDTMBaseImpl::SetState (.\\DTMBaseImpl:")) << location;
    // The location is a chain with one entry per line, the outermost first. The line break in
    // front of the searched text proves that the state machine's entry follows the one of the
    // status object.
    EXPECT_NE(std::wstring::npos, location.find(L"\nCDTMBase::SetState (.\\DTMStateMachine:")) << location;
  }
  EXPECT_EQ(Up, rig.status.GetState());
}

TEST(DTMStatus, IncomingCallsAreRefusedWithTheConditionAndTheStateNamed) {
  const struct {
    LONG state;
    IncomingCondition condition;
    const wchar_t* refusal;  // null: served
  } cases[] = {
      {NewEnabled, IncomingCondition::IDtm_Config, L"IDtm::Config [State:NewEnabled]"},
      {Configured, IncomingCondition::IDtm_InitNew, L"IDtm::InitNew [State:Configured]"},
      {Zombie, IncomingCondition::IDtm_PrepareToRelease, L"IDtm::PrepareToRelease [State:Zombie]"},
      {Up, IncomingCondition::IDtm_PrepareToDelete, L"IDtm::PreparedToDelete [State:Up]"},
      {Zombie, IncomingCondition::IPersistXXX_Load, nullptr},
      {Running, IncomingCondition::IDtm_Config, nullptr},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message() << "condition " << static_cast<LONG>(test.condition) << " in " << test.state);
    StatusRig rig;
    // Moves directly into the row's state, since several of these cannot be assumed to be
    // reachable from Up in one step.
    rig.status.SetState(test.state, true, L"");
    if (!test.refusal) {
      EXPECT_NO_THROW(rig.status.VerifyCondition(test.condition));
      continue;
    }
    try {
      rig.status.VerifyCondition(test.condition);
      ADD_FAILURE() << "served";
    } catch (const CBaseException& e) {
      EXPECT_EQ(DTM_E_REJECTED_BY_STATE_MACHINE, e.GetErrorCode());
      EXPECT_EQ(L"Operation rejected by the state machine", e.GetErrorText().wstr());
      EXPECT_EQ(test.refusal, e.GetAdditionalInfo().wstr());
      EXPECT_TRUE(StartsWith(e.GetLocation().wstr(), L"CDTMBaseImpl::VerifyCondition (.\\DTMBaseImpl:"));
    }
  }
}

TEST(DTMStatus, OutgoingCallsAreCheckedByTheVersionExtender) {
  // A status object that has not been initialized has no extender to ask, so an outgoing check
  // fails with its own error code and does not let the call pass.
  StatusRig uninitialized(false);
  try {
    uninitialized.status.VerifyCondition(OutgoingCondition::IFdtContainer_LockDataSet);
    ADD_FAILURE() << "checked without an extender";
  } catch (const CBaseException& e) {
    EXPECT_EQ(DTM_E_NOT_INITIALIZED, e.GetErrorCode());
  }

  StatusRig rig;
  rig.status.SetState(Configured, true, L"");
  // The same call in the same state is refused further down. Only the FDT version changes in
  // between, so the version makes the difference. OnProgress stays permitted, which shows that the
  // newer version does not block outgoing calls as a whole.
  EXPECT_NO_THROW(rig.status.VerifyCondition(OutgoingCondition::IDtmEvents_OnDownloadFinished));
  rig.status.SetFdtVersion(FDT_VERSION_1_2_1);
  EXPECT_NO_THROW(rig.status.VerifyCondition(OutgoingCondition::IDtmEvents_OnProgress));
  try {
    rig.status.VerifyCondition(OutgoingCondition::IDtmEvents_OnDownloadFinished);
    ADD_FAILURE() << "permitted";
  } catch (const CBaseException& e) {
    EXPECT_EQ(DTM_E_REJECTED_BY_STATE_MACHINE, e.GetErrorCode());
    EXPECT_EQ(L"IDtmEvents::OnDownloadFinished [State:Configured]", e.GetAdditionalInfo().wstr());
    EXPECT_TRUE(StartsWith(e.GetLocation().wstr(), L"CDTMBaseImpl::VerifyCondition (outgoing) (.\\DTMBaseImpl:"));
  }
}

TEST(DTMStatus, TagAndVersionInformationComeFromTheCore) {
  StatusRig rig;
  EXPECT_EQ(L"PV-101", rig.status.GetDeviceTag().wstr());
  EXPECT_EQ(L"ValvePos 2.1.0", rig.status.GetVersionInfo().wstr());

  StatusRig uninitialized(false);
  // The tag falls back to a fixed text when nothing is initialized, whereas the version
  // information throws.
  EXPECT_EQ(L"_tag_not_available", uninitialized.status.GetDeviceTag().wstr());
  try {
    uninitialized.status.GetVersionInfo();
    ADD_FAILURE() << "no exception";
  } catch (const CBaseException& e) {
    EXPECT_EQ(DTM_E_NOT_INITIALIZED, e.GetErrorCode());
    EXPECT_TRUE(StartsWith(e.GetLocation().wstr(), L"CDTMBaseImpl::GetVersionInfo ("));
  }
}

TEST(DTMStatus, TextsAreHandedOutAsTheStoredStringItself) {
  StatusRig rig;
  // The operator ! of _bstr_t tests for a null string. Tag and language start as null, while the
  // note starts as a string of length zero, so callers can meet both forms.
  EXPECT_TRUE(!rig.status.GetSystemTag());
  EXPECT_TRUE(!rig.status.GetLanguage());
  EXPECT_FALSE(!rig.status.GetStatusNote());
  EXPECT_EQ(0u, rig.status.GetStatusNote().length());

  const _bstr_t tag(L"/Plant/Line 1/PV-101"), language(L"1031"), note(L"note");
  rig.status.SetSystemTag(tag);
  rig.status.SetLanguage(language);
  rig.status.SetStatusNote(note);
  // Compares addresses, not characters. Copies of a _bstr_t share one buffer, so a getter or
  // setter that built a new string from the text would fail here.
  EXPECT_EQ(static_cast<const wchar_t*>(tag), static_cast<const wchar_t*>(rig.status.GetSystemTag()));
  EXPECT_EQ(static_cast<const wchar_t*>(language), static_cast<const wchar_t*>(rig.status.GetLanguage()));
  EXPECT_EQ(static_cast<const wchar_t*>(note), static_cast<const wchar_t*>(rig.status.GetStatusNote()));
}

// Two threads set one flag to opposite values over and over: each change sends one fragment, and
// the fragments leave in the order of the changes, so they alternate and the last one tells the
// value that stays stored.
TEST(DTMStatus, FragmentsOfConcurrentChangesAlternateAndEndWithTheStoredValue) {
  for (const FlagSetter& setter : kFlagSetters) {
    SCOPED_TRACE(setter.name);
    StatusRig rig;
    // Holds both threads until each is ready, so that their loops overlap.
    std::latch start(2);
    auto repeat = [&](bool value) {
      start.arrive_and_wait();
      for (int i = 0; i < 2000; ++i) (rig.status.*setter.set)(value);
    };
    std::thread on(repeat, true), off(repeat, false);
    on.join();
    off.join();

    Events fragments;
    for (const std::wstring& event : rig.events.Take())
      if (event != L"SignalFunctionChanged") fragments.push_back(event);
    // The number of fragments differs from run to run, because setting the value that is already
    // stored sends nothing. At least one is certain: the flag starts as false and one thread sets
    // true.
    ASSERT_FALSE(fragments.empty());
    // The first change can only be to true, so even positions carry 1 and odd ones 0.
    for (size_t i = 0; i < fragments.size(); ++i) ASSERT_EQ(Fragment(setter, i % 2 == 0), fragments[i]) << i;
    if (setter.get) {
      // An odd number of fragments ends with 1: after 1, 0, 1 the stored value has to be true, and
      // after 1, 0 it has to be false.
      EXPECT_EQ(fragments.size() % 2 == 1, (rig.status.*setter.get)());
    }
  }
}

}  // namespace
