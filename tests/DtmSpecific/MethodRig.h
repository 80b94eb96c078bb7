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
  std::wstring text;       // its whole text (a choice page: its list's label)
};

// Answers the pages of a run started for kListener from its own thread, until the run's end
// notification: a page whose first line the script names gets that answer; count-down pages are
// left to end by themselves, and any other page is cancelled. A page sent again with the same first line and no answer
// between (a count-down tick) is seen once.
//
// An answer is a button ("ok", "cancel") or a button with a value ("ok:2": the choice of index 2,
// "ok:30": the entered value 30); "ok:1|ok:0" answers the page's first showing with the choice 1 and
// every later one with 0 (the last answer of a list stays).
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
        std::wstring label = devicemodel_test::PageLabel(event);
        if (label.empty()) label = devicemodel_test::PageAttribute(event.text, L"//FdtComboBoxControl/@label");
        const std::wstring last = label.substr(label.rfind(L'\n') + 1);
        const SeenPage page{FirstLine(label), devicemodel_test::PageAttribute(event.text, L"//FdtCaptionControl/@label"),
                            last.rfind(L"Delay for ", 0) == 0 ? last : L"", label};
        const bool again = !m_Pages.empty() && m_Pages.back().prompt == page.prompt && !m_Answered;
        m_Answered = false;
        if (!again) m_Pages.push_back(page);
        const auto answer = m_Script.find(page.prompt);
        if (answer == m_Script.end()) {
          // A page the script did not expect is cancelled, so that a wrong turn ends the run
          // (and shows in its pages) instead of leaving it waiting.
          if (page.countDown.empty()) {
            m_Answered = true;
            EXPECT_TRUE(m_Rig.ops.SetMethodResponse(Response(L"cancel").c_str()));
          }
          continue;
        }
        m_Answered = true;
        EXPECT_TRUE(m_Rig.ops.SetMethodResponse(Response(NextAnswer(answer->first, answer->second)).c_str()));
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }

  // The answer to this showing of the page: the next of its list, the last one once all are used.
  std::wstring NextAnswer(const std::wstring& prompt, const std::wstring& answers) {
    size_t& used = m_Used[prompt];
    size_t start = 0;
    for (size_t n = 0; n < used; ++n) {
      const size_t bar = answers.find(L'|', start);
      if (bar == std::wstring::npos) break;
      start = bar + 1;
    }
    ++used;
    return answers.substr(start, answers.find(L'|', start) - start);
  }
  static std::wstring Response(const std::wstring& answer) {
    const size_t colon = answer.find(L':');
    if (colon == std::wstring::npos) return L"<MethodPage><Response clicked='" + answer + L"'/></MethodPage>";
    return L"<MethodPage><Response clicked='" + answer.substr(0, colon) + L"'><Value value='" + answer.substr(colon + 1) +
           L"'/></Response></MethodPage>";
  }

  DeviceMethodRig& m_Rig;
  std::map<std::wstring, std::wstring> m_Script;
  std::map<std::wstring, size_t> m_Used;
  std::vector<SeenPage> m_Pages;
  bool m_Answered = false;
  std::thread m_Thread;
};

}  // namespace dtmspecific_test
