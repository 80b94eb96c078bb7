// The signal simulations and the angle and manual adjustments, run against the simulated
// positioner through COperations for a user interface: the device's values and the page answers
// of each scenario, the commands on the wire with their request bytes, the pages by prompt and how
// the run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DeviceModel/Method.h"
#include "foundation/LanguageSupportImpl.h"
#include "DtmSpecific/MethodInitializer.h"
#include "platform/win32/VirtualClock.h"
#include "tests/DeviceModel/support/PageRig.h"
#include "tests/DtmSpecific/MethodRig.h"

using namespace dtmspecific_test;
using devicemodel_test::Returned;
using devicemodel_test::PendingCall;
using Bytes = std::vector<BYTE>;
using Outcome = CMethodBase::RunOutcome;

namespace {

// These four ids are registered under the same numbers in kRegistry further down, and
// ExecuteMethod and GetMethod are given them as they stand.
constexpr LONG kInputSimulation = 20001;
constexpr LONG kDriveSimulation = 20002;
constexpr LONG kAngleAdjustment = 20005;
constexpr LONG kManualAdjustment = 20006;

// One request as the device received it. The defaulted comparison lets two whole vectors of it go
// through EXPECT_EQ, so that order, number and data bytes all have to agree.
struct Wire {
  BYTE command;
  Bytes bytes;
  bool operator==(const Wire& other) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Wire.
// The casts to int keep a BYTE from being printed as a character, and std::dec puts the stream
// back for the next command number: {161, kHalf} prints as "161 [ 3f 0 0 0 ]".
void PrintTo(const Wire& wire, std::ostream* out) {
  *out << static_cast<int>(wire.command) << " [";
  for (BYTE b : wire.bytes) *out << " " << std::hex << static_cast<int>(b) << std::dec;
  *out << " ]";
}

// The texts of a method's prompts are their keys; a prompt that shows a variable has it on its
// second line. The start screen shows the help key's text.
void SetPromptTexts(DeviceMethodRig& rig, const std::wstring& name, int prompts, std::vector<int> withVariable = {}) {
  rig.t.texts.SetText((name + L"_Help").c_str(), (name + L"_Help").c_str());
  // Prompt numbers start at 1 and run up to and including the given count, in step with the key
  // suffixes.
  for (int n = 1; n <= prompts; ++n) {
    const std::wstring key = name + L"_" + std::to_wstring(n);
    const bool shows = std::find(withVariable.begin(), withVariable.end(), n) != withVariable.end();
    // A scenario's page list names such a page by its key alone, while the value filled in for
    // %{0} is checked through Scenario::shown, for instance "dmy_input_sig_method_4\n62.50".
    rig.t.texts.SetText(key.c_str(), (shows ? key + L"\n%{0}" : key).c_str());
  }
}

// One run from start to end. Both the wire list and the page list are compared whole, so a request
// or page too many fails the scenario just as a missing one does.
struct Scenario {
  const char* name;
  LONG method;
  // Runs after the mode has been set to 0, so it may also override the mode, as the "mode 1"
  // scenario does.
  std::function<void(frame::SimulatedHartDevice&)> device;  // values and faults besides mode 0
  // Answers for a prompt that comes up repeatedly are separated by a bar and used in turn:
  // "ok:2|ok:5" gives option 2 on the first showing and option 5 on the second.
  std::map<std::wstring, std::wstring> answers;              // by prompt (see ScriptedResponder)
  std::vector<Wire> wire;
  std::vector<std::wstring> pages;  // by prompt; a count-down page with its first count
  Outcome outcome;
  // The default lets a scenario leave out this last member when no variable text matters.
  std::map<std::wstring, std::wstring> shown = {};  // prompt -> the whole text of its (last) page
};

// Builds a fresh rig for each scenario, so no device value, fault or logged request carries over
// to the next one. The method runs on a pending call while the responder answers its pages; what
// was seen is compared only after the call has ended.
void RunScenario(const Scenario& c) {
  SCOPED_TRACE(c.name);
  DeviceMethodRig rig;
  // The counts and the prompts with a variable have to match the table in the MethodTexts test,
  // which holds the shipped language file to the same numbers.
  SetPromptTexts(rig, L"dmy_input_sig_method", 7, {4});
  SetPromptTexts(rig, L"dmy_drive_sig_method", 7, {4});
  SetPromptTexts(rig, L"angle_adjust_method", 30);
  SetPromptTexts(rig, L"manual_adjust_method", 14, {7, 12});
  // The other methods' pages as far as the mode guard.
  for (const wchar_t* name : {L"auto_setup_method", L"user_data_save_method", L"reset_correct_method",
                              L"input_sig_calib_4ma_method", L"input_sig_calib_20ma_method"})
    SetPromptTexts(rig, name, 2);
  // Mode 0 is what lets a method get past its mode guard; it has to be set before the scenario's
  // own device changes, or it would undo them.
  rig.t.device->SetUnsignedField("f_inst_mode", 0);
  // A failed ASSERT leaves only this function, so the calling loop still goes on to its next
  // scenario.
  ASSERT_NE(rig.ops.GetMethod(c.method), nullptr) << "not registered";  // a run of none would never end
  c.device(*rig.t.device);
  // Empties the request record as the last step of the set-up, so that the wire comparison starts
  // with the method's own first request.
  rig.t.device->ClearRequests();
  platform::VirtualClock::Scope clock;
  ScriptedResponder responder(rig, c.answers);
  {
    // ExecuteMethod does not return before its pages are answered, so it runs as a pending call
    // while this thread moves the virtual clock on. That is how the 3-second count-down pages come
    // to their end.
    PendingCall call(rig.t, [&] { rig.ops.ExecuteMethod(c.method, kListener); });
    call.AdvanceWhileWaiting(1000);
    // The same expectation holds for runs that are aborted, cancelled or refused: ExecuteMethod
    // returns normally in all these cases, and the difference shows only in the run outcome.
    EXPECT_EQ(Returned(), call.Get());
  }
  const std::vector<SeenPage> pages = responder.Pages();
  std::vector<Wire> wire;
  for (const frame::ReceivedHartRequest& request : rig.t.device->Requests()) wire.push_back({request.command, request.bytes});
  EXPECT_EQ(wire, c.wire);
  std::vector<std::wstring> prompts;
  std::map<std::wstring, std::wstring> texts;
  for (const SeenPage& page : pages) {
    // A count-down page is listed with its count, for example "dmy_input_sig_method_7 (Delay for 3
    // s)", so a plain page with the same prompt would not match.
    prompts.push_back(page.countDown.empty() ? page.prompt : page.prompt + L" (" + page.countDown + L")");
    // A later page with the same prompt overwrites the earlier one, so for an option page shown in
    // a loop the text from its last showing is kept.
    texts[page.prompt] = page.text;
  }
  EXPECT_EQ(prompts, c.pages);
  // A prompt that never appeared yields an empty text here and therefore fails against the
  // expected one. The narrowing of the name is enough because the prompts are plain ASCII keys.
  for (const auto& [prompt, text] : c.shown) EXPECT_EQ(texts[prompt], text) << std::string(prompt.begin(), prompt.end());
  // The store hands out the IMethod interface; the outcome is read through CMethodBase, hence the
  // cast.
  EXPECT_EQ(dynamic_cast<CMethodBase*>(rig.ops.GetMethod(c.method))->GetRunOutcome(), c.outcome);
}

// For scenarios that need nothing beyond the rig's own values and mode 0.
void NoDeviceChange(frame::SimulatedHartDevice&) {}

// The four floats of 158 and 159: shut-side angle, open-side angle, error, speed.
void Degrees(frame::SimulatedHartDevice& d) {
  // These values are exact in single precision, so angles that a method passes on unchanged come
  // back in 159 with predictable bytes, and the error and speed reappear as the fixed tail that
  // Quadruple appends.
  d.SetFloatField("rlm_shut_degree_data4", 10.0f);
  d.SetFloatField("rlm_open_degree_data4", 50.0f);
  d.SetFloatField("rlm_error_data4", 1.5f);
  d.SetFloatField("rlm_speed_data4", 2.25f);
}
// Captures by value, since the returned function is stored in a Scenario and called long after the
// arguments are gone. The low cut-off steers the shut-side scenarios and the high one the
// open-side scenarios; 0.0 and 1.0 are the values at which no correction pages appear.
std::function<void(frame::SimulatedHartDevice&)> DegreesAndCutoffs(float low, float high) {
  return [=](frame::SimulatedHartDevice& d) {
    Degrees(d);
    d.SetFloatField("f_cutoff_low", low);
    d.SetFloatField("f_cutoff_high", high);
  };
}
// Builds the 16 data bytes of a 159 request: shut-side angle, open-side angle, error and speed,
// four bytes each. The last two never vary, because the scenarios change only one of the angles
// and the method has to send the others back as they were read.
Bytes Quadruple(Bytes shut, Bytes open) {
  Bytes bytes = shut;
  bytes.insert(bytes.end(), open.begin(), open.end());
  for (BYTE b : {0x3F, 0xC0, 0x00, 0x00, 0x40, 0x10, 0x00, 0x00}) bytes.push_back(b);  // 1.5, 2.25
  return bytes;
}
// The float constants are written most significant byte first, the order in which the requests
// carry them.
const Bytes kTen = {0x41, 0x20, 0x00, 0x00};
// The shut-side angle after step option 1: 10 plus 0.006, rounded to the nearest single-precision
// value. The comparison is by byte, so a different rounding of the sum would show.
const Bytes kTenPlusStep = {0x41, 0x20, 0x18, 0x93};  // 10.006 in single precision
const Bytes kFifty = {0x42, 0x48, 0x00, 0x00};
// The open-side angle after step option 10, which takes 50 down to 20.
const Bytes kTwenty = {0x41, 0xA0, 0x00, 0x00};
const Bytes kZero = {0x00, 0x00, 0x00, 0x00};
const Bytes kOne = {0x3F, 0x80, 0x00, 0x00};
const Bytes kHalf = {0x3F, 0x00, 0x00, 0x00};

// The prompt of the page shown when a command is answered with response code 16, the code used for
// the refusals in these scenarios.
const std::wstring kRefused = L"Refused: Access restricted";

}  // namespace

// After the mode read (196) comes a 164, and then each option other than the exit sends one value,
// by 161 for the input and 163 for the drive simulation, followed by another 164. Option 0 sends
// 0, option 1 sends 0.5, option 2 sends 1.0, option 3 the entered percentage divided by 100 (25
// becomes 0.25). Option 5 leaves without sending anything.
TEST(SimulationMethods, WirePagesAndEnd) {
  const std::wstring in = L"dmy_input_sig_method";
  const std::wstring drive = L"dmy_drive_sig_method";
  // The device holds a fraction and the page shows a percentage with two decimals: 0.625 appears
  // as 62.50.
  const auto inputSignal = [](frame::SimulatedHartDevice& d) { d.SetFloatField("rlm_iin_persent_data4", 0.625f); };
  // Leaving by the method's own exit option counts as Aborted; Cancelled is the outcome when a
  // page itself is cancelled. Option 7 lies outside the option list and sends the previous value
  // again, here the 0.5 of option 1. A refused 161 ends the run, whereas a refused 164 lets it go
  // on.
  const Scenario cases[] = {
      {"input, option 2 then 5",
       kInputSimulation,
       inputSignal,
       {{in + L"_Help", L"ok"}, {in + L"_3", L"ok"}, {in + L"_4", L"ok:2|ok:5"}},
       {{196, {}}, {164, {}}, {161, kOne}, {164, {}}},
       {in + L"_Help", in + L"_3", in + L"_4", in + L"_4"},
       Outcome::Aborted,
       {{in + L"_4", in + L"_4\n62.50"}}},
      {"input, option 4 then 5",
       kInputSimulation,
       NoDeviceChange,
       {{in + L"_Help", L"ok"}, {in + L"_3", L"ok"}, {in + L"_4", L"ok:4|ok:5"}},
       {{196, {}}, {164, {}}, {161, {0xC6, 0x1C, 0x40, 0x00}}, {164, {}}},
       {in + L"_Help", in + L"_3", in + L"_4", in + L"_4"},
       Outcome::Aborted},
      {"input, option 5 at once",
       kInputSimulation,
       NoDeviceChange,
       {{in + L"_Help", L"ok"}, {in + L"_3", L"ok"}, {in + L"_4", L"ok:5"}},
       {{196, {}}, {164, {}}},
       {in + L"_Help", in + L"_3", in + L"_4"},
       Outcome::Aborted},
      {"input, options 1, 7 (X as it was), 5",
       kInputSimulation,
       NoDeviceChange,
       {{in + L"_Help", L"ok"}, {in + L"_3", L"ok"}, {in + L"_4", L"ok:1|ok:7|ok:5"}},
       {{196, {}}, {164, {}}, {161, kHalf}, {164, {}}, {161, kHalf}, {164, {}}},
       {in + L"_Help", in + L"_3", in + L"_4", in + L"_4", in + L"_4"},
       Outcome::Aborted},
      {"input, option 3: the entered 25 % is sent",
       kInputSimulation,
       NoDeviceChange,
       {{in + L"_Help", L"ok"}, {in + L"_3", L"ok"}, {in + L"_4", L"ok:3|ok:5"}, {in + L"_6", L"ok:25"}},
       {{196, {}}, {164, {}}, {161, {0x3E, 0x80, 0x00, 0x00}}, {164, {}}},
       {in + L"_Help", in + L"_3", in + L"_4", in + L"_6", in + L"_4"},
       Outcome::Aborted},
      {"input, option 3 with the value page cancelled",
       kInputSimulation,
       NoDeviceChange,
       {{in + L"_Help", L"ok"}, {in + L"_3", L"ok"}, {in + L"_4", L"ok:3"}, {in + L"_6", L"cancel"}},
       {{196, {}}, {164, {}}},
       {in + L"_Help", in + L"_3", in + L"_4", in + L"_6"},
       Outcome::Cancelled},
      {"drive, option 0 then 5",
       kDriveSimulation,
       [](frame::SimulatedHartDevice& d) {
         // The two signals get different values, so that 37.50 on the page proves it shows the
         // drive signal and not the input signal.
         d.SetFloatField("rlm_drive_signal_data4", 0.375f);
         d.SetFloatField("rlm_iin_persent_data4", 0.625f);
       },
       {{drive + L"_Help", L"ok"}, {drive + L"_3", L"ok"}, {drive + L"_4", L"ok:0|ok:5"}},
       {{196, {}}, {164, {}}, {163, kZero}, {164, {}}},
       {drive + L"_Help", drive + L"_3", drive + L"_4", drive + L"_4"},
       Outcome::Aborted,
       {{drive + L"_4", drive + L"_4\n37.50"}}},
      {"161 refused",
       kInputSimulation,
       [](frame::SimulatedHartDevice& d) { d.AnswerWithResponseCode(161, 16); },
       {{in + L"_Help", L"ok"}, {in + L"_3", L"ok"}, {in + L"_4", L"ok:0"}, {kRefused, L"ok"}},
       {{196, {}}, {164, {}}, {161, kZero}},
       {in + L"_Help", in + L"_3", in + L"_4", kRefused, in + L"_7 (Delay for 3 s)"},
       Outcome::Aborted},
      {"164 refused: not reported",
       kDriveSimulation,
       [](frame::SimulatedHartDevice& d) { d.AnswerWithResponseCode(164, 16); },
       {{drive + L"_Help", L"ok"}, {drive + L"_3", L"ok"}, {drive + L"_4", L"ok:1|ok:5"}},
       {{196, {}}, {164, {}}, {163, kHalf}, {164, {}}},
       {drive + L"_Help", drive + L"_3", drive + L"_4", drive + L"_4"},
       Outcome::Aborted},
      {"mode 1",
       kDriveSimulation,
       [](frame::SimulatedHartDevice& d) { d.SetUnsignedField("f_inst_mode", 1); },
       {{drive + L"_Help", L"ok"}, {drive + L"_2", L"ok"}},
       {{196, {}}},
       {drive + L"_Help", drive + L"_2"},
       Outcome::Aborted},
  };
  for (const Scenario& c : cases) RunScenario(c);
}

// Main choice 0 runs through pages 5, 7 and 9 with command 165, and choice 1 through pages 10, 12
// and 14 with 166; both send 194 first and then return to the choice on page 3. Choice 2 leaves.
TEST(ManualAdjustment, WirePagesAndEnd) {
  const std::wstring m = L"manual_adjust_method";
  // Unlike the simulated signals, the travel is shown without scaling: 42.5 appears as 42.50.
  const auto travel = [](frame::SimulatedHartDevice& d) { d.SetFloatField("f_travel_persent", 42.5f); };
  // Choice 4 is beyond the three options of the list, so the choice page simply comes again with
  // nothing sent. When 165 is refused, the run ends on the count-down page 8 instead of returning
  // to the choice.
  const Scenario cases[] = {
      {"choice 0, then 2",
       kManualAdjustment,
       travel,
       {{m + L"_Help", L"ok"}, {m + L"_3", L"ok:0|ok:2"}, {m + L"_5", L"ok"}, {m + L"_7", L"ok"}, {m + L"_9", L"ok"}},
       {{196, {}}, {194, {}}, {165, {}}},
       {m + L"_Help", m + L"_3", m + L"_5", m + L"_7", m + L"_9", m + L"_3"},
       Outcome::Aborted,
       {{m + L"_7", m + L"_7\n42.50"}}},
      {"choice 1, then 2",
       kManualAdjustment,
       travel,
       {{m + L"_Help", L"ok"}, {m + L"_3", L"ok:1|ok:2"}, {m + L"_10", L"ok"}, {m + L"_12", L"ok"}, {m + L"_14", L"ok"}},
       {{196, {}}, {194, {}}, {166, {}}},
       {m + L"_Help", m + L"_3", m + L"_10", m + L"_12", m + L"_14", m + L"_3"},
       Outcome::Aborted,
       {{m + L"_12", m + L"_12\n42.50"}}},
      {"choice 4 shows the choice again",
       kManualAdjustment,
       NoDeviceChange,
       {{m + L"_Help", L"ok"}, {m + L"_3", L"ok:4|ok:2"}},
       {{196, {}}},
       {m + L"_Help", m + L"_3", m + L"_3"},
       Outcome::Aborted},
      {"165 refused",
       kManualAdjustment,
       [](frame::SimulatedHartDevice& d) { d.AnswerWithResponseCode(165, 16); },
       {{m + L"_Help", L"ok"}, {m + L"_3", L"ok:0"}, {m + L"_5", L"ok"}, {m + L"_7", L"ok"}, {kRefused, L"ok"}},
       {{196, {}}, {194, {}}, {165, {}}},
       {m + L"_Help", m + L"_3", m + L"_5", m + L"_7", kRefused, m + L"_8 (Delay for 3 s)"},
       Outcome::Aborted},
  };
  for (const Scenario& c : cases) RunScenario(c);
}

// The shut side (main choice 0) sends 204, 158, 159 and 204 again, and the open side (choice 1)
// uses 202 in place of 204. A cut-off inside the range, such as 0.5, is corrected by 205 or 203
// before the steps; one beyond the end, -0.25 or 1.5, only after them.
TEST(AngleAdjustment, WirePagesAndEnd) {
  const std::wstring a = L"angle_adjust_method";
  const std::wstring help = a + L"_Help";
  // Every answer on the step page sends a 159, including the 0 that ends the loop, so "ok:1|ok:0"
  // gives two with the same angles. Step option 11 is beyond the list and leaves the angles alone.
  // The low cut-off is accepted only as 0: an answer of 30 brings pages 7 and 8 back and sends no
  // 205.
  const Scenario cases[] = {
      {"main choice 2 at once",
       kAngleAdjustment,
       NoDeviceChange,
       {{help, L"ok"}, {a + L"_3", L"ok:2"}},
       {{196, {}}},
       {help, a + L"_3"},
       Outcome::Aborted},
      {"main choice 3 shows the main choice again",
       kAngleAdjustment,
       NoDeviceChange,
       {{help, L"ok"}, {a + L"_3", L"ok:3|ok:2"}},
       {{196, {}}},
       {help, a + L"_3", a + L"_3"},
       Outcome::Aborted},
      {"shut side, low cut-off 0.0, options 1 then 0",
       kAngleAdjustment,
       DegreesAndCutoffs(0.0f, 1.0f),
       {{help, L"ok"}, {a + L"_3", L"ok:0|ok:2"}, {a + L"_5", L"ok"}, {a + L"_11", L"ok:1|ok:0"}},
       {{196, {}}, {204, {}}, {158, {}}, {159, Quadruple(kTenPlusStep, kFifty)}, {159, Quadruple(kTenPlusStep, kFifty)},
        {204, {}}},
       {help, a + L"_3", a + L"_5", a + L"_11", a + L"_11", a + L"_3"},
       Outcome::Aborted},
      {"shut side, step option 11 writes the angles unchanged",
       kAngleAdjustment,
       DegreesAndCutoffs(0.0f, 1.0f),
       {{help, L"ok"}, {a + L"_3", L"ok:0|ok:2"}, {a + L"_5", L"ok"}, {a + L"_11", L"ok:11|ok:0"}},
       {{196, {}}, {204, {}}, {158, {}}, {159, Quadruple(kTen, kFifty)}, {159, Quadruple(kTen, kFifty)}, {204, {}}},
       {help, a + L"_3", a + L"_5", a + L"_11", a + L"_11", a + L"_3"},
       Outcome::Aborted},
      {"shut side, low cut-off 0.5, answered 0",
       kAngleAdjustment,
       DegreesAndCutoffs(0.5f, 1.0f),
       {{help, L"ok"}, {a + L"_3", L"ok:0|ok:2"}, {a + L"_5", L"ok"}, {a + L"_7", L"ok"}, {a + L"_8", L"ok:0"},
        {a + L"_11", L"ok:0"}},
       {{196, {}}, {204, {}}, {205, kZero}, {158, {}}, {159, Quadruple(kTen, kFifty)}, {204, {}}},
       {help, a + L"_3", a + L"_5", a + L"_7", a + L"_8", a + L"_11", a + L"_3"},
       Outcome::Aborted},
      {"shut side, low cut-off 0.5, answered 30 (0.3) and then 0",
       kAngleAdjustment,
       DegreesAndCutoffs(0.5f, 1.0f),
       {{help, L"ok"}, {a + L"_3", L"ok:0|ok:2"}, {a + L"_5", L"ok"}, {a + L"_7", L"ok"}, {a + L"_8", L"ok:30|ok:0"},
        {a + L"_11", L"ok:0"}},
       {{196, {}}, {204, {}}, {205, kZero}, {158, {}}, {159, Quadruple(kTen, kFifty)}, {204, {}}},
       {help, a + L"_3", a + L"_5", a + L"_7", a + L"_8", a + L"_7", a + L"_8", a + L"_11", a + L"_3"},
       Outcome::Aborted},
      {"shut side, low cut-off -0.25: corrected after the step loop",
       kAngleAdjustment,
       DegreesAndCutoffs(-0.25f, 1.0f),
       {{help, L"ok"}, {a + L"_3", L"ok:0|ok:2"}, {a + L"_5", L"ok"}, {a + L"_11", L"ok:0"}, {a + L"_15", L"ok"},
        {a + L"_16", L"ok:0"}},
       {{196, {}}, {204, {}}, {158, {}}, {159, Quadruple(kTen, kFifty)}, {204, {}}, {205, kZero}},
       {help, a + L"_3", a + L"_5", a + L"_11", a + L"_15", a + L"_16", a + L"_3"},
       Outcome::Aborted},
      {"open side, high cut-off 1.0, options 10 then 0",
       kAngleAdjustment,
       DegreesAndCutoffs(0.0f, 1.0f),
       {{help, L"ok"}, {a + L"_3", L"ok:1|ok:2"}, {a + L"_18", L"ok"}, {a + L"_24", L"ok:10|ok:0"}},
       {{196, {}}, {202, {}}, {158, {}}, {159, Quadruple(kTen, kTwenty)}, {159, Quadruple(kTen, kTwenty)}, {202, {}}},
       {help, a + L"_3", a + L"_18", a + L"_24", a + L"_24", a + L"_3"},
       Outcome::Aborted},
      {"open side, high cut-off 0.5, answered 100",
       kAngleAdjustment,
       DegreesAndCutoffs(0.0f, 0.5f),
       {{help, L"ok"}, {a + L"_3", L"ok:1|ok:2"}, {a + L"_18", L"ok"}, {a + L"_20", L"ok"}, {a + L"_21", L"ok:100"},
        {a + L"_24", L"ok:0"}},
       {{196, {}}, {202, {}}, {203, kOne}, {158, {}}, {159, Quadruple(kTen, kFifty)}, {202, {}}},
       {help, a + L"_3", a + L"_18", a + L"_20", a + L"_21", a + L"_24", a + L"_3"},
       Outcome::Aborted},
      {"open side, high cut-off 1.5: corrected after the step loop",
       kAngleAdjustment,
       DegreesAndCutoffs(0.0f, 1.5f),
       {{help, L"ok"}, {a + L"_3", L"ok:1|ok:2"}, {a + L"_18", L"ok"}, {a + L"_24", L"ok:0"}, {a + L"_28", L"ok"},
        {a + L"_29", L"ok:100"}},
       {{196, {}}, {202, {}}, {158, {}}, {159, Quadruple(kTen, kFifty)}, {202, {}}, {203, kOne}},
       {help, a + L"_3", a + L"_18", a + L"_24", a + L"_28", a + L"_29", a + L"_3"},
       Outcome::Aborted},
      {"158 refused",
       kAngleAdjustment,
       [](frame::SimulatedHartDevice& d) {
         // The returned function is applied at once, so the usual angles and cut-offs are in place
         // and the refusal of 158 is the only difference from a normal shut-side run.
         DegreesAndCutoffs(0.0f, 1.0f)(d);
         d.AnswerWithResponseCode(158, 16);
       },
       {{help, L"ok"}, {a + L"_3", L"ok:0"}, {a + L"_5", L"ok"}, {kRefused, L"ok"}},
       {{196, {}}, {204, {}}, {158, {}}},
       {help, a + L"_3", a + L"_5", kRefused, a + L"_10 (Delay for 3 s)"},
       Outcome::Aborted},
  };
  for (const Scenario& c : cases) RunScenario(c);
}

// The shipped texts: every prompt of the four methods; the prompts with a variable show it; the
// option lists have as many options as the bodies give meanings to.
TEST(MethodTexts, TheShippedLanguageFileHasThePromptsOfTheSimulationsAndAdjustments) {
  struct Method {
    std::wstring name;
    int prompts;
    std::vector<int> withVariable;
    // Prompts not listed here are not checked for a number of options.
    std::map<int, size_t> optionLists;  // prompt -> number of options
  };
  // Options count from 0, so six options are answers 0 to 5, and eleven are 0 to 10. The scenarios
  // above use answers past these ends (7, 3, 11 and 4) to check how the methods treat a value
  // outside the list.
  const Method methods[] = {
      {L"dmy_input_sig_method", 7, {4}, {{5, 6}}},
      {L"dmy_drive_sig_method", 7, {4}, {{5, 6}}},
      {L"angle_adjust_method", 30, {}, {{4, 3}, {12, 11}, {25, 11}}},
      {L"manual_adjust_method", 14, {7, 12}, {{4, 3}}},
  };
  // Declared before the language support, so that COM is still initialised when that object is
  // destroyed.
  devicemodel_test::ComScope com;
  CLanguageSupportImpl texts;
  ASSERT_NO_THROW(texts.SetLanguageFromFile((std::string(PROJECT_SOURCE_ROOT) + "/data/NLS/Language.xml").c_str(),
                                            L"1033", false));
  for (const Method& m : methods) {
    for (int n = 1; n <= m.prompts; ++n) {
      const std::wstring key = m.name + L"_" + std::to_wstring(n);
      SCOPED_TRACE(std::string(key.begin(), key.end()));
      ASSERT_TRUE(texts.HasText(key.c_str()));
      const _bstr_t value = texts.GetText(key.c_str());
      // An empty _bstr_t may hold a null pointer, from which a std::wstring must not be built; the
      // length is therefore asked first.
      const std::wstring text = value.length() ? value.wstr() : L"";
      EXPECT_NE(text, L"");
      const bool shows = std::find(m.withVariable.begin(), m.withVariable.end(), n) != m.withVariable.end();
      // Checked in both directions: a prompt without a variable must not contain the placeholder
      // either.
      EXPECT_EQ(text.find(L"%{0}") != std::wstring::npos, shows);
      const auto list = m.optionLists.find(n);
      // Options are separated by semicolons, so two semicolons make three options. The count
      // covers the whole text, which means that a semicolon in the wording before the list would
      // also be counted.
      if (list != m.optionLists.end()) { EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), L';')) + 1, list->second); }
    }
    // The key after the last prompt has to be absent, which makes the prompt count exact: a
    // simulation with 7 prompts must have no "_8".
    EXPECT_FALSE(texts.HasText((m.name + L"_" + std::to_wstring(m.prompts + 1)).c_str()));
  }
}

namespace {

// The registry, as the device's method table gives it.
struct RegistryRow {
  LONG id;
  const wchar_t* name;
  bool help;
  bool buttonText;  // also: the pages take their title from the button text, not the label
  bool startScreen;
  // Not compared with the store; it selects the methods for the refused mode read test below.
  bool modeGuard;
};
// The rows stand in registration order, which is also ascending by id. The first registry test
// relies on both, so a new method with a lower id at the end would break its second comparison.
const RegistryRow kRegistry[] = {
    {20000, L"auto_setup_method", true, false, true, true},
    {20001, L"dmy_input_sig_method", true, false, true, true},
    {20002, L"dmy_drive_sig_method", true, false, true, true},
    {20003, L"user_data_save_method", true, false, true, true},
    {20004, L"reset_correct_method", true, false, true, true},
    {20005, L"angle_adjust_method", true, false, true, true},
    {20006, L"manual_adjust_method", true, false, true, true},
    {20008, L"dp_max_travel_data_clear_method", true, true, true, false},
    {20009, L"dp_clear_stick_slip_count_method", true, true, true, false},
    {20010, L"input_sig_calib_4ma_method", true, false, true, true},
    {20011, L"input_sig_calib_20ma_method", true, false, true, true},
    {20012, L"clear_travel_rate_count_method", true, true, true, false},
    {20013, L"pre_read_travel_seg", false, false, false, false},
};

std::wstring Text(const wchar_t* name, const wchar_t* suffix) { return std::wstring(name) + suffix; }

}  // namespace

TEST(MethodRegistry, TheStoreHoldsAllThirteenMethodsInTheirOrder) {
  DeviceMethodRig rig;
  std::vector<LONG> expectedIds;
  for (const RegistryRow& row : kRegistry) expectedIds.push_back(row.id);
  // The registration table gives the order, which the store cannot show when it is asked id by id.
  std::vector<LONG> tableIds;
  for (const MethodRegistryRow& row : kMethodRegistry) tableIds.push_back(row.id);
  EXPECT_EQ(tableIds, expectedIds);  // registered in this order
  // Exactly these ids are in the store; 20007 is not.
  std::vector<LONG> stored;
  // Probes a range wider than the known ids, from 100 below the first to 87 above the last, so
  // that an extra method registered nearby is noticed. The ids are collected in ascending order.
  for (LONG id = 19900; id <= 20100; ++id)
    if (rig.ops.GetMethod(id)) stored.push_back(id);
  EXPECT_EQ(stored, expectedIds);
  EXPECT_EQ(rig.ops.GetMethod(20007), nullptr);

  for (const RegistryRow& row : kRegistry) {
    SCOPED_TRACE(row.id);
    IMethod* method = rig.ops.GetMethod(row.id);
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(std::wstring(method->GetName().wstr()), row.name);
    // Compares pointers: looking up by name and by id must lead to the same object, not to two
    // alike.
    EXPECT_EQ(rig.ops.GetMethodByName(row.name), method);
    EXPECT_EQ(std::wstring(method->GetLabel().wstr()), Text(row.name, L"_Label"));
    // A method without help may return an empty _bstr_t with a null pointer, so the length decides
    // whether the text is read. The button text below is handled the same way.
    EXPECT_EQ(method->GetHelp().length() ? std::wstring(method->GetHelp().wstr()) : L"",
              row.help ? Text(row.name, L"_Help") : L"");
    EXPECT_EQ(method->GetButtonText().length() ? std::wstring(method->GetButtonText().wstr()) : L"",
              row.buttonText ? Text(row.name, L"_ButtonText") : L"");
    EXPECT_EQ(method->GetShowStartScreen(), row.startScreen);
  }
}

// The start screen of every method that has one, cancelled: its title is the text of the label
// key, or of the button-text key for the three with a button text; nothing goes on the wire.
TEST(MethodRegistry, EachStartScreenCarriesItsTitleAndACancelSendsNothing) {
  for (const RegistryRow& row : kRegistry) {
    // Leaves out pre_read_travel_seg, the one row without a start screen.
    if (!row.startScreen) continue;
    SCOPED_TRACE(row.id);
    DeviceMethodRig rig;
    ASSERT_NE(rig.ops.GetMethod(row.id), nullptr) << "not registered";  // a run of none would never end
    // Each text differs from its key by the added " text", so a page that showed the bare key
    // instead of looking it up would fail.
    for (const wchar_t* suffix : {L"_Label", L"_Help", L"_ButtonText"})
      rig.t.texts.SetText(Text(row.name, suffix).c_str(), (Text(row.name, suffix) + L" text").c_str());
    rig.t.device->ClearRequests();
    platform::VirtualClock::Scope clock;
    // The responder goes by the prompt as shown, so its key is the help text and not the help key.
    ScriptedResponder responder(rig, {{Text(row.name, L"_Help text"), L"cancel"}});
    {
      PendingCall call(rig.t, [&] { rig.ops.ExecuteMethod(row.id, kListener); });
      call.AdvanceWhileWaiting(1000);
      EXPECT_EQ(Returned(), call.Get());
    }
    const std::vector<SeenPage> pages = responder.Pages();
    // An ASSERT, because the lines below index the first page.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].prompt, Text(row.name, L"_Help text"));
    EXPECT_EQ(pages[0].caption, Text(row.name, row.buttonText ? L"_ButtonText text" : L"_Label text"));
    EXPECT_TRUE(rig.t.device->Requests().empty());
    EXPECT_EQ(dynamic_cast<CMethodBase*>(rig.ops.GetMethod(row.id))->GetRunOutcome(), Outcome::Cancelled);
  }
}

// 196 refused: every method with the mode guard shows the response code's page, then the 3-second
// Wait with its prompt 1, and ends with nothing more on the wire.
TEST(MethodRegistry, ARefusedModeReadEndsEveryMethodWithTheModeGuard) {
  // Counts the rows actually run, so that the test cannot pass by skipping them all; the expected
  // nine are ids 20000 to 20006, 20010 and 20011.
  size_t guarded = 0;
  for (const RegistryRow& row : kRegistry) {
    if (!row.modeGuard) continue;
    ++guarded;
    SCOPED_TRACE(row.id);
    const std::wstring name = row.name;
    // RunScenario sets the prompt texts of these methods by name. A method that newly gets the
    // mode guard needs its texts there too, since the expected pages are given as keys.
    RunScenario({"196 refused",
                 row.id,
                 [](frame::SimulatedHartDevice& d) { d.AnswerWithResponseCode(196, 16); },
                 {{name + L"_Help", L"ok"}, {kRefused, L"ok"}},
                 {{196, {}}},
                 {name + L"_Help", kRefused, name + L"_1 (Delay for 3 s)"},
                 Outcome::Aborted});
  }
  EXPECT_EQ(guarded, 9u);
}
