// The set-up, calibration and maintenance methods run against the simulated positioner through
// COperations for a user interface: the commands on the wire, the pages by their text, the ticks
// of the virtual clock between them and how each run ends.
//
// The runs are driven by one loop on the test's thread (the method runs on the DTM's worker): it
// answers the pages the script names and moves the virtual clock by one second only when the
// run waits for it (a page arrived or a page without a timer was answered since the last tick),
// so that a count-down, a one-second pause and an unanswered dynamic page take exactly as many
// ticks as they last, and nothing sleeps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DeviceModel/Method.h"
#include "DtmSpecific/MethodInitializer.h"
#include "foundation/LanguageSupportImpl.h"
#include "platform/win32/VirtualClock.h"
#include "tests/DtmSpecific/MethodRig.h"

using namespace dtmspecific_test;
using devicemodel_test::ReceivedEvent;
using Bytes = std::vector<BYTE>;
using frame::ReceivedHartRequest;
using frame::ReplyData;
using Lines = std::vector<std::wstring>;
using Outcome = CMethodBase::RunOutcome;

namespace {

constexpr LONG kAutoSetup = 20000;
constexpr LONG kUserDataSave = 20003;
constexpr LONG kResetCorrection = 20004;
constexpr LONG kCalibrate4mA = 20010;
constexpr LONG kCalibrate20mA = 20011;

const wchar_t* const kNames[] = {L"auto_setup_method", L"user_data_save_method", L"reset_correct_method",
                                 L"input_sig_calib_4ma_method", L"input_sig_calib_20ma_method"};

constexpr const wchar_t* kTick = L"1s";  // the timeline's mark of one virtual second
// The page of the one-second pause (DelayTime): the count-down without a message, shown once.
constexpr const wchar_t* kPause = L"Delay for 1 s";

// How the script answers a page.
struct Answer {
  std::wstring clicked;  // "ok", "cancel"; empty: a method cancel (COperations::CancelMethod)
  int afterTicks = 0;    // leaves the page unanswered for that many virtual seconds first
  bool timerPage = false;  // a page that runs a timer of its own (DisplayDynamics)
};
using Script = std::map<std::wstring, Answer>;

std::wstring FlatText(const std::wstring& text) {
  std::wstring flat;
  for (wchar_t c : text) flat += c == L'\n' ? std::wstring(L" / ") : std::wstring(1, c);
  return flat;
}

struct RunResult {
  bool returned = false;         // ExecuteMethod's answer
  Outcome outcome = Outcome::None;
  Lines timeline;                // commands on the wire, pages (text, lines joined by " / ") and ticks
  std::vector<ReceivedHartRequest> wire;
  Lines captions;                // the title of every page, in order
  ULONGLONG elapsedMs = 0;       // virtual time of the run
};

// Rig with the texts of the five methods: each prompt text is its key; the calibrations' prompts 5
// and 8 show f_iin_ma on their second line.
struct SetupRig : DeviceMethodRig {
  SetupRig() {
    for (const wchar_t* name : kNames) {
      const std::wstring n(name);
      t.texts.SetText((n + L"_Label").c_str(), (n + L" label").c_str());
      t.texts.SetText((n + L"_Help").c_str(), (n + L"_Help").c_str());
      for (int k = 1; k <= 9; ++k) {
        const std::wstring key = n + L"_" + std::to_wstring(k);
        t.texts.SetText(key.c_str(), key.c_str());
      }
    }
    for (const wchar_t* name : {L"input_sig_calib_4ma_method", L"input_sig_calib_20ma_method"}) {
      for (int k : {5, 8}) {
        const std::wstring key = std::wstring(name) + L"_" + std::to_wstring(k);
        t.texts.SetText(key.c_str(), (key + L"\n%{0}").c_str());
      }
    }
    t.texts.SetText(L"input_current_too_high", L"Input current too high");
    t.texts.SetText(L"input_current_too_low", L"Input current too low");
    t.device->SetUnsignedField("f_inst_mode", 0);
  }

  // Runs the method for kListener and drives it to its end (see the file's head). beforeTick(n)
  // runs just before the n-th tick (from 1).
  RunResult Run(LONG id, const Script& script, const std::function<void(int)>& beforeTick = {}) {
    RunResult result;
    t.device->ClearRequests();
    t.events.Events(kListener);
    platform::VirtualClock::Scope clock;
    const ULONGLONG start = platform::VirtualClock::Now();
    std::atomic<bool> done{false};
    std::thread worker([&] {
      const devicemodel_test::Outcome outcome = t.OnWorker([&] { result.returned = ops.ExecuteMethod(id, kListener); });
      EXPECT_FALSE(outcome.failed) << std::string(outcome.text.begin(), outcome.text.end());
      done = true;
    });
    size_t wireSeen = 0;
    bool finished = false;
    bool mayTick = true;
    int ticks = 0;
    std::wstring lastPrompt;
    int lastCount = -1;
    bool answeredLast = false;
    int pageTicks = 0;  // ticks since the current page came
    // Takes what came since the last look: the wire first, then the pages (a page follows the
    // command whose answer it shows). The pages are taken before the wire is read: after a page
    // the method sends nothing until the driver answers it or ticks, so a command read here was
    // sent before every page taken here (reading the wire first lost that order under load).
    auto collect = [&] {
      bool moved = false;
      const std::vector<ReceivedEvent> events = t.events.Events(kListener);
      const std::vector<ReceivedHartRequest> requests = t.device->Requests();
      for (; wireSeen < requests.size(); ++wireSeen) {
        result.timeline.push_back(std::to_wstring(requests[wireSeen].command));
        moved = true;
      }
      for (const ReceivedEvent& event : events) {
        if (event.code == kMethodFinished) finished = true;
        if (event.code != kMethodPage) continue;
        moved = true;
        const std::wstring label = devicemodel_test::PageLabel(event);
        const std::wstring prompt = FirstLine(label);
        const size_t delay = label.rfind(L"Delay for ");
        const bool countDown = delay != std::wstring::npos && (delay == 0 || label[delay - 1] == L'\n');
        const int count = countDown ? std::stoi(label.substr(delay + 10)) : -1;
        // The same page refreshed: a dynamic page not answered since, or a count-down counting on.
        const bool again = prompt == lastPrompt && !answeredLast && (!countDown || count < lastCount);
        lastCount = count;
        if (!again) pageTicks = 0;
        // A count-down's ticks are the timeline's; its refreshed pages are not listed again.
        if (!(again && countDown)) {
          result.timeline.push_back(FlatText(label));
          result.captions.push_back(devicemodel_test::PageAttribute(event.text, L"//FdtCaptionControl/@label"));
        }
        lastPrompt = prompt;
        answeredLast = false;
        mayTick = true;
        const auto answer = script.find(prompt);
        if (answer == script.end() || pageTicks < answer->second.afterTicks) continue;
        answeredLast = true;
        mayTick = !answer->second.timerPage;
        if (answer->second.clicked.empty()) {
          EXPECT_TRUE(ops.CancelMethod());
        } else {
          EXPECT_TRUE(ops.SetMethodResponse(
              (L"<MethodPage><Response clicked='" + answer->second.clicked + L"'/></MethodPage>").c_str()));
        }
      }
      return moved;
    };
    auto due = [&] {
      ULONGLONG next = 0;
      return mayTick && platform::VirtualClock::NextDeadline(next) && next == platform::VirtualClock::Now() + 1000;
    };
    while (!(finished && done)) {
      bool moved = collect();
      // A timer is started after its page is sent: a second look takes that page first.
      if (due() && !collect() && due()) {
        ++ticks;
        if (beforeTick) beforeTick(ticks);
        platform::VirtualClock::Advance(1000);
        result.timeline.push_back(kTick);
        ++pageTicks;
        mayTick = false;
        moved = true;
      }
      if (!moved) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    worker.join();
    result.elapsedMs = platform::VirtualClock::Now() - start;
    result.wire = t.device->Requests();
    auto* method = dynamic_cast<CMethodBase*>(ops.GetMethod(id));
    if (method) result.outcome = method->GetRunOutcome();
    return result;
  }
};

std::wstring Help(const wchar_t* name) { return std::wstring(name) + L"_Help /  / Press OK to start."; }
std::wstring P(const wchar_t* name, int n) { return std::wstring(name) + L"_" + std::to_wstring(n); }
// A 3-second count-down page with the prompt: its page and its three ticks.
Lines Wait3(const std::wstring& prompt) { return {prompt + L" / Delay for 3 s", kTick, kTick, kTick}; }
Lines Cat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string S(const std::wstring& text) { return std::string(text.begin(), text.end()); }
void PrintTimeline(const Lines& lines, std::ostream* out) {
  for (const std::wstring& line : lines) *out << "\n    " << S(line);
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Automatic set-up

TEST(AutoSetup, WirePagesTicksAndEnd) {
  const wchar_t* a = L"auto_setup_method";
  using Device = frame::SimulatedHartDevice;
  struct Case {
    const char* name;
    std::function<void(Device&)> script;
    Script answers;
    Lines timeline;
    Outcome outcome;
    ULONGLONG elapsedMs;
  };
  const Lines start = {Help(a), L"196", P(a, 3), P(a, 4), L"169"};
  const Lines poll = Cat({Wait3(P(a, 6)), {L"135"}});
  auto polls = [&](int n) {
    Lines all;
    for (int i = 0; i < n; ++i) all.insert(all.end(), poll.begin(), poll.end());
    return all;
  };
  const Script okAll = {{a + std::wstring(L"_Help"), {L"ok"}}, {P(a, 2), {L"ok"}}, {P(a, 3), {L"ok"}},
                        {P(a, 4), {L"ok"}}, {P(a, 8), {L"ok"}}, {P(a, 9), {L"ok"}},
                        {L"Refused: Access restricted", {L"ok"}}, {L"Refused: ", {L"ok"}}};
  const Case cases[] = {
      {"bits clear at the first poll", [](Device& d) { d.SetSetupPolls(0); }, okAll,
       Cat({start, polls(1), {P(a, 8)}}), Outcome::Aborted, 3000},
      {"bits set for two polls", [](Device&) {}, okAll, Cat({start, polls(3), {P(a, 8)}}), Outcome::Aborted, 9000},
      {"only 0x0800 set for one poll", [](Device& d) { d.SetSetupPolls(1, 0x0800); }, okAll,
       Cat({start, polls(2), {P(a, 8)}}), Outcome::Aborted, 6000},
      {"only bits outside 0x0C00 set",
       [](Device& d) {
         d.SetUnsignedField("rlm_status_function_check", 0x000F);
         d.SetSetupPolls(0);
       },
       okAll, Cat({start, polls(1), {P(a, 8)}}), Outcome::Aborted, 3000},
      {"bits kept set: 300 polls", [](Device& d) { d.SetSetupPolls(Device::kUntilCleared); }, okAll,
       Cat({start, polls(300), {P(a, 9)}}), Outcome::Aborted, 900000},
      {"mode 1", [](Device& d) { d.SetUnsignedField("f_inst_mode", 1); }, okAll, {Help(a), L"196", P(a, 2)},
       Outcome::Aborted, 0},
      {"196 answered 16", [](Device& d) { d.AnswerWithResponseCode(196, 16); }, okAll,
       Cat({{Help(a), L"196", L"Refused: Access restricted"}, Wait3(P(a, 1))}), Outcome::Aborted, 3000},
      {"169 answered 16", [](Device& d) { d.AnswerWithResponseCode(169, 16); }, okAll,
       Cat({start, {L"Refused: Access restricted"}, Wait3(P(a, 5))}), Outcome::Aborted, 3000},
      {"135 answered 16 at the second poll",
       [](Device& d) {
         d.AnswerWithResponseCode(135, 0, ReplyData::Regular, 1);
         d.AnswerWithResponseCode(135, 16);
       },
       // 135's codes have no text for 16
       okAll, Cat({start, polls(2), {L"Refused: "}, Wait3(P(a, 7))}), Outcome::Aborted, 9000},
      {"cancel on prompt 4", [](Device&) {},
       {{a + std::wstring(L"_Help"), {L"ok"}}, {P(a, 3), {L"ok"}}, {P(a, 4), {L"cancel"}}},
       {Help(a), L"196", P(a, 3), P(a, 4)}, Outcome::Cancelled, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupRig rig;
    rig.t.device->SetUnsignedField("rlm_status_function_check", 0);
    c.script(*rig.t.device);
    const RunResult run = rig.Run(kAutoSetup, c.answers);
    EXPECT_EQ(run.timeline, c.timeline) << [&] { std::ostringstream o; PrintTimeline(run.timeline, &o); return o.str(); }();
    EXPECT_EQ(run.outcome, c.outcome);
    EXPECT_FALSE(run.returned);
    EXPECT_EQ(run.elapsedMs, c.elapsedMs);
    for (const std::wstring& caption : run.captions) EXPECT_EQ(caption, L"auto_setup_method label");
    for (const ReceivedHartRequest& request : run.wire) EXPECT_EQ(request.bytes, Bytes{}) << int(request.command);
  }
}

// ------------------------------------------------------------------------------------------------
// User-data save and correction reset

TEST(SaveAndReset, WirePagesAndEnd) {
  struct Case {
    const char* name;
    LONG method;
    const wchar_t* key;
    std::function<void(frame::SimulatedHartDevice&)> script;
    Script answers;
    Lines timeline;
    Outcome outcome;
  };
  const wchar_t* save = L"user_data_save_method";
  const wchar_t* reset = L"reset_correct_method";
  auto okAll = [](const wchar_t* n) {
    return Script{{n + std::wstring(L"_Help"), {L"ok"}}, {P(n, 3), {L"ok"}}, {P(n, 4), {L"ok"}},
                  {P(n, 6), {L"ok"}}, {L"Refused: Access restricted", {L"ok"}}, {P(n, 2), {L"ok"}}};
  };
  auto none = [](frame::SimulatedHartDevice&) {};
  const Case cases[] = {
      {"save", kUserDataSave, save, none, okAll(save),
       {Help(save), L"196", P(save, 3), P(save, 4), L"170", P(save, 6)}, Outcome::Normal},
      {"reset", kResetCorrection, reset, none, okAll(reset),
       {Help(reset), L"196", P(reset, 3), P(reset, 4), L"172", P(reset, 6)}, Outcome::Normal},
      {"save, mode 1", kUserDataSave, save, [](frame::SimulatedHartDevice& d) { d.SetUnsignedField("f_inst_mode", 1); },
       okAll(save), {Help(save), L"196", P(save, 2)}, Outcome::Aborted},
      {"reset, mode 1", kResetCorrection, reset,
       [](frame::SimulatedHartDevice& d) { d.SetUnsignedField("f_inst_mode", 1); }, okAll(reset),
       {Help(reset), L"196", P(reset, 2)}, Outcome::Aborted},
      {"170 answered 16", kUserDataSave, save, [](frame::SimulatedHartDevice& d) { d.AnswerWithResponseCode(170, 16); },
       okAll(save), Cat({{Help(save), L"196", P(save, 3), P(save, 4), L"170", L"Refused: Access restricted"}, Wait3(P(save, 5))}),
       Outcome::Aborted},
      {"196 answered 16", kResetCorrection, reset,
       [](frame::SimulatedHartDevice& d) { d.AnswerWithResponseCode(196, 16); }, okAll(reset),
       Cat({{Help(reset), L"196", L"Refused: Access restricted"}, Wait3(P(reset, 1))}), Outcome::Aborted},
      {"cancel on prompt 4", kResetCorrection, reset, none,
       {{reset + std::wstring(L"_Help"), {L"ok"}}, {P(reset, 3), {L"ok"}}, {P(reset, 4), {L"cancel"}}},
       {Help(reset), L"196", P(reset, 3), P(reset, 4)}, Outcome::Cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupRig rig;
    c.script(*rig.t.device);
    const RunResult run = rig.Run(c.method, c.answers);
    EXPECT_EQ(run.timeline, c.timeline) << [&] { std::ostringstream o; PrintTimeline(run.timeline, &o); return o.str(); }();
    EXPECT_EQ(run.outcome, c.outcome);
    EXPECT_EQ(run.returned, c.outcome == Outcome::Normal);
    for (const std::wstring& caption : run.captions) EXPECT_EQ(caption, std::wstring(c.key) + L" label");
  }
}

TEST(SaveAndReset, SaveSendsNoDataAndResetTheOneByteZero) {
  struct Case {
    LONG method;
    BYTE command;
    Bytes bytes;
  };
  const Case cases[] = {{kUserDataSave, 170, {}}, {kResetCorrection, 172, {0x00}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    SetupRig rig;
    const wchar_t* n = c.method == kUserDataSave ? L"user_data_save_method" : L"reset_correct_method";
    const RunResult run = rig.Run(
        c.method, {{n + std::wstring(L"_Help"), {L"ok"}}, {P(n, 3), {L"ok"}}, {P(n, 4), {L"ok"}}, {P(n, 6), {L"ok"}}});
    ASSERT_EQ(run.wire.size(), 2u);
    EXPECT_EQ(run.wire[0].command, 196);
    EXPECT_EQ(run.wire[0].bytes, Bytes{});
    EXPECT_EQ(run.wire[1].command, c.command);
    EXPECT_EQ(run.wire[1].bytes, c.bytes);
    EXPECT_EQ(run.outcome, Outcome::Normal);
  }
}

// ------------------------------------------------------------------------------------------------
// Input-signal calibrations

TEST(InputSignalCalibration, WirePagesTicksAndEnd) {
  struct Case {
    const char* name;
    LONG method;
    const wchar_t* key;
    BYTE command;
    std::function<void(frame::SimulatedHartDevice&)> script;
    Answer dynamicAnswer;  // the answer to prompt 8's page
    Lines tail;            // the timeline after the first 193 and prompt 5's page
    Outcome outcome;
  };
  const wchar_t* c4 = L"input_sig_calib_4ma_method";
  const wchar_t* c20 = L"input_sig_calib_20ma_method";
  auto none = [](frame::SimulatedHartDevice&) {};
  // The device answers 3.97 mA first; each tick moves it on: 4.01 for the pause, then 4.02, 4.03.
  const Case cases[] = {
      {"4 mA, ok at once", kCalibrate4mA, c4, 167, none, {L"ok", 0, true},
       {L"167", kPause, kTick, L"193", P(c4, 8) + L" / 4.01"}, Outcome::Normal},
      {"20 mA, ok at once", kCalibrate20mA, c20, 168, none, {L"ok", 0, true},
       {L"168", kPause, kTick, L"193", P(c20, 8) + L" / 4.01"}, Outcome::Normal},
      {"4 mA, page open for 2 s", kCalibrate4mA, c4, 167, none, {L"ok", 2, true},
       {L"167", kPause, kTick, L"193", P(c4, 8) + L" / 4.01", kTick, L"193", P(c4, 8) + L" / 4.02", kTick, L"193",
        P(c4, 8) + L" / 4.03"},
       Outcome::Normal},
      {"4 mA, cancel on the dynamic page", kCalibrate4mA, c4, 167, none, {L"cancel", 1, true},
       {L"167", kPause, kTick, L"193", P(c4, 8) + L" / 4.01", kTick, L"193", P(c4, 8) + L" / 4.02"}, Outcome::Cancelled},
      {"20 mA, method cancel on the dynamic page", kCalibrate20mA, c20, 168, none, {L"", 0, true},
       {L"168", kPause, kTick, L"193", P(c20, 8) + L" / 4.01"}, Outcome::Cancelled},
      {"167 answered 9", kCalibrate4mA, c4, 167,
       [](frame::SimulatedHartDevice& d) { d.AnswerWithResponseCode(167, 9); }, {L"ok", 0, true},
       Cat({{L"167", L"Refused: Input current too high"}, Wait3(P(c4, 6))}), Outcome::Aborted},
      {"168 answered 10", kCalibrate20mA, c20, 168,
       [](frame::SimulatedHartDevice& d) { d.AnswerWithResponseCode(168, 10); }, {L"ok", 0, true},
       Cat({{L"168", L"Refused: Input current too low"}, Wait3(P(c20, 6))}), Outcome::Aborted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupRig rig;
    rig.t.device->SetFloatField("f_iin_ma", 3.97f);
    c.script(*rig.t.device);
    const Script answers{{c.key + std::wstring(L"_Help"), {L"ok"}},
                         {P(c.key, 3), {L"ok"}},
                         {P(c.key, 5), {L"ok"}},
                         {P(c.key, 8), c.dynamicAnswer},
                         {L"Refused: Input current too high", {L"ok"}},
                         {L"Refused: Input current too low", {L"ok"}}};
    const float values[] = {4.01f, 4.02f, 4.03f, 4.04f};
    const RunResult run =
        rig.Run(c.method, answers, [&](int tick) { rig.t.device->SetFloatField("f_iin_ma", values[tick - 1]); });
    const Lines expected =
        Cat({{Help(c.key), L"196", P(c.key, 3), L"193", P(c.key, 5) + L" / 3.97"}, c.tail});
    EXPECT_EQ(run.timeline, expected) << [&] { std::ostringstream o; PrintTimeline(run.timeline, &o); return o.str(); }();
    EXPECT_EQ(run.outcome, c.outcome);
    EXPECT_EQ(run.returned, c.outcome == Outcome::Normal);
    for (const std::wstring& caption : run.captions) EXPECT_EQ(caption, std::wstring(c.key) + L" label");
    for (const ReceivedHartRequest& request : run.wire) EXPECT_EQ(request.bytes, Bytes{}) << int(request.command);
  }
}

TEST(InputSignalCalibration, ModeGuardAndRefusedReads) {
  struct Case {
    const char* name;
    std::function<void(frame::SimulatedHartDevice&)> script;
    Lines timeline;
  };
  const wchar_t* c4 = L"input_sig_calib_4ma_method";
  const Case cases[] = {
      {"mode 1", [](frame::SimulatedHartDevice& d) { d.SetUnsignedField("f_inst_mode", 1); },
       {Help(c4), L"196", P(c4, 2)}},
      {"first 193 answered 16", [](frame::SimulatedHartDevice& d) { d.AnswerWithResponseCode(193, 16); },
       Cat({{Help(c4), L"196", P(c4, 3), L"193", L"Refused: Access restricted"}, Wait3(P(c4, 4))})},
      {"second 193 answered 16",
       [](frame::SimulatedHartDevice& d) {
         d.AnswerWithResponseCode(193, 0, ReplyData::Regular, 1);
         d.AnswerWithResponseCode(193, 16);
       },
       Cat({{Help(c4), L"196", P(c4, 3), L"193", P(c4, 5) + L" / 3.97", L"167", kPause, kTick, L"193",
             L"Refused: Access restricted"},
            Wait3(P(c4, 7))})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupRig rig;
    rig.t.device->SetFloatField("f_iin_ma", 3.97f);
    c.script(*rig.t.device);
    const RunResult run = rig.Run(kCalibrate4mA, {{c4 + std::wstring(L"_Help"), {L"ok"}},
                                                  {P(c4, 2), {L"ok"}},
                                                  {P(c4, 3), {L"ok"}},
                                                  {P(c4, 5), {L"ok"}},
                                                  {L"Refused: Access restricted", {L"ok"}}});
    EXPECT_EQ(run.timeline, c.timeline) << [&] { std::ostringstream o; PrintTimeline(run.timeline, &o); return o.str(); }();
    EXPECT_EQ(run.outcome, Outcome::Aborted);
  }
}

// ------------------------------------------------------------------------------------------------
// Registration and texts

TEST(SetupMethodsRegistry, TheRowsWithTheirKeysAndStartScreens) {
  SetupRig rig;
  const std::pair<LONG, const wchar_t*> rows[] = {{kAutoSetup, L"auto_setup_method"},
                                                  {kUserDataSave, L"user_data_save_method"},
                                                  {kResetCorrection, L"reset_correct_method"},
                                                  {kCalibrate4mA, L"input_sig_calib_4ma_method"},
                                                  {kCalibrate20mA, L"input_sig_calib_20ma_method"}};
  for (const auto& [id, name] : rows) {
    SCOPED_TRACE(id);
    IMethod* method = rig.ops.GetMethod(id);
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(std::wstring(method->GetName().wstr()), name);
    EXPECT_EQ(std::wstring(method->GetLabel().wstr()), std::wstring(name) + L"_Label");
    EXPECT_EQ(std::wstring(method->GetHelp().wstr()), std::wstring(name) + L"_Help");
    EXPECT_EQ(method->GetButtonText().length(), 0u);
    EXPECT_TRUE(method->GetShowStartScreen());
    EXPECT_EQ(rig.ops.GetMethodByName(name), method);
  }
}

TEST(SetupMethodTexts, TheShippedLanguageFileHasEveryPromptKey) {
  struct Method {
    const wchar_t* name;
    int prompts;
  };
  const Method methods[] = {{L"auto_setup_method", 9},
                            {L"input_sig_calib_4ma_method", 8},
                            {L"input_sig_calib_20ma_method", 8},
                            {L"user_data_save_method", 6},
                            {L"reset_correct_method", 6}};
  SetupRig rig;  // COM for the loader
  CLanguageSupportImpl texts;
  ASSERT_NO_THROW(texts.SetLanguageFromFile((std::string(PROJECT_SOURCE_ROOT) + "/data/NLS/Language.xml").c_str(),
                                            L"1033", false));
  for (const Method& m : methods) {
    for (int k = 1; k <= m.prompts; ++k) {
      const std::wstring key = P(m.name, k);
      SCOPED_TRACE(S(key));
      ASSERT_TRUE(texts.HasText(key.c_str()));
      const _bstr_t text = texts.GetText(key.c_str());
      ASSERT_NE(text.length(), 0u);
      // The calibrations show the input current on prompts 5 and 8.
      const bool embeds = std::wstring(text.wstr()).find(L"%{0}") != std::wstring::npos;
      EXPECT_EQ(embeds, std::wstring(m.name).rfind(L"input_sig_calib_", 0) == 0 && (k == 5 || k == 8));
    }
  }
}
