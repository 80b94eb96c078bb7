// Function objects: availability by mode, DTM state and open user interface; labels in the
// current language; the user-interface manager's registrations that decide whether a function's
// user interface is open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dtmbase/DTMStatusImpl.h"
#include "dtmbase/FunctionActiveX.h"
#include "dtmbase/UIManager.h"
#include "tests/dtmbase/NotifiedControl.h"
#include "tests/dtmbase/SilentFrameLink.h"
#include "tests/support/StandInLanguageSupport.h"

namespace {

const LONG kAllStates[] = {DTMState::Up,           DTMState::NewCreated, DTMState::NewEnabled, DTMState::ExistingCreated,
                           DTMState::Running,      DTMState::Configured, DTMState::GoingOffline, DTMState::Online,
                           DTMState::GoingOnline,  DTMState::Destroyed,  DTMState::CommunicationSet,
                           DTMState::Zombie};

bool Communicating(LONG state) {
  return state == DTMState::CommunicationSet || state == DTMState::GoingOnline || state == DTMState::Online ||
         state == DTMState::GoingOffline;
}

TEST(FunctionBase, NewFunctionIsAlwaysAvailableVisibleUncheckedAndWithoutLabel) {
  CFunctionBase function(42);
  EXPECT_EQ(function.GetId(), 42);
  EXPECT_TRUE(function.IsEnabled(0));
  EXPECT_TRUE(function.IsVisible(3));
  EXPECT_FALSE(function.IsChecked(3));
  EXPECT_FALSE(function.HasLabel());
  EXPECT_EQ(function.GetLabel(), _bstr_t(L""));
}

// Mode 0 follows the communication states, mode 1 the others, every other mode is always
// available; the operation phase changes nothing.
TEST(FunctionBase, AvailabilityFollowsTheModeAndTheState) {
  CDTMStatusImpl status;
  CFunctionBase function(5);
  function.SetStatus(&status);
  for (LONG mode : {0, 1, 2, 7, -1}) {
    function.SetAvailabilityMode(mode);
    for (LONG state : kAllStates) {
      status.SetState(state, true, L"");
      bool expected = mode == 0 ? Communicating(state) : mode == 1 ? !Communicating(state) : true;
      for (LONG phase : {0, 1, 3, 4})
        EXPECT_EQ(function.IsEnabled(phase), expected)
            << "mode " << mode << " state " << state << " phase " << phase;
    }
  }
}

// Without a DTM status the state that modes 0 and 1 depend on is unknown: not available.
TEST(FunctionBase, StateBoundModesWithoutStatusAreUnavailable) {
  CFunctionBase function(5);
  function.SetAvailabilityMode(0);
  EXPECT_FALSE(function.IsEnabled(0));
  function.SetAvailabilityMode(1);
  EXPECT_FALSE(function.IsEnabled(0));
}

TEST(FunctionBase, LabelIsTheCurrentLanguageTextOrTheKey) {
  StandInLanguageSupport language;
  CFunctionBase function(10);
  function.SetLabel(L"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL");
  EXPECT_TRUE(function.HasLabel());
  EXPECT_EQ(function.GetLabel(), _bstr_t(L"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL"));
  language.SetText(L"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL", L"About");
  EXPECT_EQ(function.GetLabel(), _bstr_t(L"About"));
  language.SetText(L"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL", L"Info");
  EXPECT_EQ(function.GetLabel(), _bstr_t(L"Info"));

  CFunctionBase unlabelled(11);
  unlabelled.SetLabel(L"");
  EXPECT_TRUE(unlabelled.HasLabel());
  EXPECT_EQ(unlabelled.GetLabel(), _bstr_t(L""));
}

// A control registered for the function takes it out of use until the control is gone; a
// control of another function, or one registered under the bare ProgID, does not.
TEST(FunctionActiveX, UnavailableWhileItsControlIsOpen) {
  CUIManager ui;
  CFunctionActiveX function(10, L"InfoPanelUI.UICtrl", &ui);
  EXPECT_TRUE(function.IsEnabled(0));
  ui.RegisterControl(L"InfoPanelUI.UICtrl", L"bare", nullptr);
  ui.RegisterControl(L"InfoPanelUI.UICtrl.11=FunctionId", L"other", nullptr);
  EXPECT_TRUE(function.IsEnabled(0));
  ui.RegisterControl(L"InfoPanelUI.UICtrl.10=FunctionId", L"Invoke-10", nullptr);
  EXPECT_FALSE(function.IsEnabled(0));
  ui.UnregisterControl(L"INVOKE-10");
  EXPECT_TRUE(function.IsEnabled(0));
}

TEST(FunctionActiveX, OpenControlAndStateBothCount) {
  CDTMStatusImpl status;
  CUIManager ui;
  CFunctionActiveX function(3, L"ValvePosDtm.Online.UICtrl", &ui);
  function.SetStatus(&status);
  function.SetAvailabilityMode(0);
  status.SetState(DTMState::Configured, true, L"");
  EXPECT_FALSE(function.IsEnabled(0));
  status.SetState(DTMState::Online, true, L"");
  EXPECT_TRUE(function.IsEnabled(0));
  ui.RegisterControl(L"ValvePosDtm.Online.UICtrl.3=FunctionId", L"i", nullptr);
  EXPECT_FALSE(function.IsEnabled(0));
}

class FinishedSignals : public SilentNotification {
 public:
  void SignalParameterChanged() override {}
  bool SignalSaveRequest() override { return false; }
  void SignalFunctionChanged() override {}
  void SignalFunctionFinished(_bstr_t invokeId, bool success) override {
    signals.push_back(invokeId.wstr() + (success ? L":true" : L":false"));
  }
  void SingalApplicationClosed(_bstr_t) override {}
  void SignalProgress(const _bstr_t&, SHORT, bool) override {}
  std::vector<std::wstring> signals;
};

// The manager cannot pass the request on before it holds the frame's container services: the
// frame hears of the end, with false.
TEST(FunctionActiveX, ExecuteSignalsTheManagersAnswer) {
  CUIManager ui;
  FinishedSignals frame;
  CFunctionActiveX function(3, L"ValvePosDtm.Online.UICtrl", &ui);
  function.Execute(L"{invoke}", &frame);
  EXPECT_EQ(frame.signals, std::vector<std::wstring>{L"{invoke}:false"});
  function.Execute(L"{invoke}", nullptr);
  EXPECT_EQ(frame.signals.size(), 1u);
}

TEST(UIManagerRegistrations, FunctionKeysAreComparedExactly) {
  struct Case {
    const wchar_t* key;
    const wchar_t* progId;
    LONG functionId;
    bool found;
  } cases[] = {
      {L"Prog.Id.3=FunctionId", L"Prog.Id", 3, true},
      {L"Prog.Id.3=FunctionId", L"Prog.Id", 30, false},
      {L"Prog.Id.3=FunctionId", L"prog.id", 3, false},
      {L"Prog.Id.-1=FunctionId", L"Prog.Id", -1, true},
      {L"Prog.Id", L"Prog.Id", 3, false},
      {L"Prog.Id.3", L"Prog.Id", 3, false},
      {L"Prog.Id.3=FunctionIds", L"Prog.Id", 3, false},
  };
  for (const Case& c : cases) {
    CUIManager ui;
    ui.RegisterControl(c.key, L"invoke", nullptr);
    EXPECT_EQ(ui.IsControlRegistered(c.progId, c.functionId), c.found)
        << std::wstring(c.key) << " / " << std::wstring(c.progId) << " " << c.functionId;
  }
}

// Unregistering matches the invoke id without regard to case, removes only the first match and
// lets go of the manager's reference to the control (held through the global interface table).
TEST(UIManagerRegistrations, UnregisterReleasesTheFirstMatch) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  NotifiedControl first, second;
  {
    CUIManager ui;
    ui.RegisterControl(L"A.1=FunctionId", L"{ab}", first.Unknown());
    ui.RegisterControl(L"A.2=FunctionId", L"{AB}", second.Unknown());
    EXPECT_GT(first.refs.load(), 1u);
    ui.UnregisterControl(L"{Ab}");
    EXPECT_EQ(first.refs.load(), 1u);
    EXPECT_FALSE(ui.IsControlRegistered(L"A", 1));
    EXPECT_TRUE(ui.IsControlRegistered(L"A", 2));
    ui.UnregisterControl(L"unknown");
    EXPECT_TRUE(ui.IsControlRegistered(L"A", 2));
    EXPECT_GT(second.refs.load(), 1u);
  }
  EXPECT_EQ(second.refs.load(), 1u);
  CoUninitialize();
}

}  // namespace
