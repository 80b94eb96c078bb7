// The device's methods in their setting: the HART communication service's rig (the device's
// parameter and command tables, the stand-in frame's channel with the simulated positioner behind
// it) with two user interfaces, a method environment over it, the operations object with its store
// (also the communication service's action executor) and the device's method registry. The
// device's command table does not hold the device-specific commands of the methods yet; the rig
// adds them from a fixture table with the device's layouts (a command the device table already
// has keeps the device table's form).
//
// Pages are answered by a scripted responder on its own thread, keyed by the page's first line;
// every prompt text is its key, so that a page names its prompt.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DeviceModel/DescriptionInitializers.h"
#include "DeviceModel/MethodEnvironment.h"
#include "DeviceModel/MethodStore.h"
#include "DeviceModel/Operations.h"
#include "DtmSpecific/CommandInitializer.h"
#include "DtmSpecific/CommandTable.h"
#include "platform/com/ComApi.h"
#include "tests/DeviceModel/support/MethodRig.h"
#include "tests/DeviceModel/support/ServiceRig.h"

namespace dtmspecific_test {

using devicemodel_test::kListener;
using devicemodel_test::kMethodFinished;
using devicemodel_test::kMethodPage;
using devicemodel_test::kOtherListener;

// The commands the methods send, with the device's layouts; response code 16 has a text key of its
// own per command ("refused_<command>"), so that a response-code page names its command.
inline const CommandRow kMethodCommandRows[] = {
    {.command = 130, .transaction = 8, .role = CommandRole::kRead,
     .request = {Param(190, L"arg_diag_param_wr_travel")},
     .reply = {Param(190, L"arg_diag_param_wr_travel"), Param(174, L"v_travel_rate_count1"),
               Param(175, L"v_travel_rate_count2"), Param(176, L"v_travel_rate_count3"),
               Param(177, L"v_travel_rate_count4"), Param(178, L"v_travel_rate_count5"),
               Param(179, L"v_travel_rate_count6"), Param(180, L"v_travel_rate_count7"),
               Param(181, L"v_travel_rate_count8"), Param(182, L"v_travel_rate_count9"),
               Param(183, L"v_travel_rate_count10"), Param(184, L"v_travel_rate_count11"),
               Param(185, L"v_travel_rate_count12"), Param(186, L"v_travel_rate_count13"),
               Param(187, L"v_travel_rate_count14"), Param(188, L"v_travel_rate_count15"),
               Param(189, L"v_travel_rate_count16")},
     .replySameAsRequest = false, .codeSet = 'a'},
    {.command = 184, .transaction = 0, .role = CommandRole::kNone, .request = {}, .reply = {},
     .replySameAsRequest = false, .codeSet = 'b'},
    {.command = 196, .transaction = 0, .role = CommandRole::kRead, .request = {}, .reply = {Param(87, L"f_inst_mode")},
     .replySameAsRequest = false, .codeSet = 'c'},
    {.command = 208, .transaction = 2, .role = CommandRole::kRead, .request = {Constant(0x02)},
     .reply = {Constant(0x02), Param(98, L"v_stick_slip_count")}, .replySameAsRequest = false, .codeSet = 'd'},
    {.command = 208, .transaction = 16, .role = CommandRole::kRead, .request = {Constant(0x10)},
     .reply = {Constant(0x10), Param(124, L"v_travel_seg1"), Param(125, L"v_travel_seg2"), Param(126, L"v_travel_seg3"),
               Param(127, L"v_travel_seg4")},
     .replySameAsRequest = false, .codeSet = 'd'},
    {.command = 208, .transaction = 17, .role = CommandRole::kRead, .request = {Constant(0x11)},
     .reply = {Constant(0x11), Param(128, L"v_travel_seg5"), Param(129, L"v_travel_seg6"), Param(130, L"v_travel_seg7"),
               Param(131, L"v_travel_seg8")},
     .replySameAsRequest = false, .codeSet = 'd'},
    {.command = 209, .transaction = 2, .role = CommandRole::kWrite,
     .request = {Constant(0x02), Param(98, L"v_stick_slip_count")}, .reply = {}, .replySameAsRequest = true,
     .codeSet = 'e'},
    {.command = 209, .transaction = 28, .role = CommandRole::kWrite,
     .request = {Constant(0x1C), Param(148, L"v_max_speed_plus")}, .reply = {}, .replySameAsRequest = true,
     .codeSet = 'e'},
    {.command = 209, .transaction = 29, .role = CommandRole::kWrite,
     .request = {Constant(0x1D), Param(149, L"v_max_speed_minus")}, .reply = {}, .replySameAsRequest = true,
     .codeSet = 'e'},
};
inline const LONG kMethodCommandOrder[] = {130, 184, 196, 208, 209};
inline const ResponseCodeSet kMethodCommandCodes[] = {
    {'a', {{0, 0, L"no_command_specific_errors"}, {16, 4, L"refused_130"}}},
    {'b', {{0, 0, L"no_command_specific_errors"}, {16, 4, L"refused_184"}}},
    {'c', {{0, 0, L"no_command_specific_errors"}, {16, 4, L"refused_196"}}},
    {'d', {{0, 0, L"no_command_specific_errors"}, {16, 4, L"refused_208"}}},
    {'e', {{0, 0, L"no_command_specific_errors"}, {16, 4, L"refused_209"}}},
};
inline const CommandTable kMethodCommands{kMethodCommandOrder, {kMethodCommandRows}, kMethodCommandCodes};

// The four methods of the counter clears and the pre-read.
inline constexpr LONG kMaxSpeedClear = 20008;
inline constexpr LONG kStickSlipClear = 20009;
inline constexpr LONG kTravelRateClear = 20012;
inline constexpr LONG kPreRead = 20013;
inline const wchar_t* const kCounterMethodNames[] = {L"dp_max_travel_data_clear_method",
                                                     L"dp_clear_stick_slip_count_method",
                                                     L"clear_travel_rate_count_method", L"pre_read_travel_seg"};

inline std::wstring FirstLine(const std::wstring& text) { return text.substr(0, text.find(L'\n')); }

struct DeviceMethodRig {
  // registry: false leaves the store empty (the device's registration does not run).
  explicit DeviceMethodRig(bool registry = true) : t({kListener, kOtherListener}) {
    devicemodel_test::SetMethodTexts(t.texts);
    for (const wchar_t* name : kCounterMethodNames) {
      const std::wstring n(name);
      t.texts.SetText((n + L"_Label").c_str(), (n + L" label").c_str());
      for (const wchar_t* suffix : {L"_Help", L"_ButtonText", L"_1", L"_2", L"_3"})
        t.texts.SetText((n + suffix).c_str(), (n + suffix).c_str());
    }
    t.texts.SetText(L"DISPLAY_RESPONSE_STATUS", L"Refused");
    for (const wchar_t* key : {L"refused_130", L"refused_184", L"refused_196", L"refused_208", L"refused_209"})
      t.texts.SetText(key, key);
    CCommandInitializer(t.service.GetCommandAssembler(), t.service.GetCommandSelector(), kMethodCommands).Initialize();
    env.m_pOperations = &ops;
    t.service.SetActionExecutor(&ops);
    if (registry) CMethodInitializer(&env).Initialize();
  }
  CPrimitiveParameter* Parameter(ULONG id) { return t.online.GetPrimitiveParameter(id); }
  float Float(ULONG id) { return Parameter(id)->GetValueWrapper()->GetFloat(); }
  void SetFloat(ULONG id, float value) { Parameter(id)->GetValueWrapper()->SetFloat(value); }

  devicemodel_test::ServiceRig t;
  CHARTMethodEnvironment env{&t.bundle, &t.registry, &t.service, &t.services, nullptr};
  COperations ops{&env};
};

// One page as the user interface of the run saw it.
struct SeenPage {
  std::wstring prompt;   // the first line of its text
  std::wstring caption;  // its title
  std::wstring countDown;  // a count-down page: its first count ("Delay for 3 s"); else empty
};

// Answers the pages of a run started for kListener from its own thread, until the run's end
// notification: a page whose first line the script names gets that answer; other pages (count-down
// pages) are left to end by themselves. A page sent again with the same first line and no answer
// between (a count-down tick) is seen once.
class ScriptedResponder {
 public:
  ScriptedResponder(DeviceMethodRig& rig, std::map<std::wstring, std::wstring> script)
      : m_Rig(rig), m_Script(std::move(script)), m_Thread([this] { Loop(); }) {}
  ~ScriptedResponder() {
    if (m_Thread.joinable()) m_Thread.join();
  }
  ScriptedResponder(const ScriptedResponder&) = delete;
  ScriptedResponder& operator=(const ScriptedResponder&) = delete;

  // After the run: the pages it saw, in order.
  std::vector<SeenPage> Pages() {
    if (m_Thread.joinable()) m_Thread.join();
    return m_Pages;
  }

 private:
  // The page documents are read with COM, which the thread enters for its lifetime.
  void Loop() {
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    Answer();
    CoUninitialize();
  }
  void Answer() {
    for (;;) {
      for (const devicemodel_test::ReceivedEvent& event : m_Rig.t.events.Events(kListener)) {
        if (event.code == kMethodFinished) return;
        if (event.code != kMethodPage) continue;
        const std::wstring label = devicemodel_test::PageLabel(event);
        const std::wstring last = label.substr(label.rfind(L'\n') + 1);
        const SeenPage page{FirstLine(label), devicemodel_test::PageAttribute(event.text, L"//FdtCaptionControl/@label"),
                            last.rfind(L"Delay for ", 0) == 0 ? last : L""};
        const bool again = !m_Pages.empty() && m_Pages.back().prompt == page.prompt && !m_Answered;
        m_Answered = false;
        if (!again) m_Pages.push_back(page);
        const auto answer = m_Script.find(page.prompt);
        if (answer == m_Script.end()) continue;
        m_Answered = true;
        EXPECT_TRUE(m_Rig.ops.SetMethodResponse(
            (L"<MethodPage><Response clicked='" + answer->second + L"'/></MethodPage>").c_str()));
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }

  DeviceMethodRig& m_Rig;
  std::map<std::wstring, std::wstring> m_Script;
  std::vector<SeenPage> m_Pages;
  bool m_Answered = false;
  std::thread m_Thread;
};

}  // namespace dtmspecific_test
