// The device's methods in their setting: the HART communication service's rig (the device's
// parameter and command tables, the stand-in frame's channel with the simulated positioner behind
// it) with two user interfaces, a method environment over it, the operations object with its store
// (also the communication service's action executor) and the device's method registry.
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
#include "platform/com/ComApi.h"
#include "tests/DeviceModel/support/MethodRig.h"
#include "tests/DeviceModel/support/ServiceRig.h"

namespace dtmspecific_test {

using devicemodel_test::kListener;
using devicemodel_test::kMethodFinished;
using devicemodel_test::kMethodPage;
using devicemodel_test::kOtherListener;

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
