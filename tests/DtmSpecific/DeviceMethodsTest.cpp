// The device's methods: the registry, the frame every body shares with its steps, the travel-segment
// pre-read (alone and as the pre-read action of the first travel segment) and the three counter
// clears, run against the simulated positioner; and the language texts of the methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DeviceModel/BuiltInLibrary.h"
#include "DeviceModel/CommandIdentifier.h"
#include "DeviceModel/LookupService.h"
#include "DeviceModel/MethodVariableVM.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "DtmSpecific/MethodInitializer.h"
#include "DtmSpecific/MethodSteps.h"
#include "foundation/LanguageSupportImpl.h"
#include "platform/win32/VirtualClock.h"
#include "tests/DeviceModel/support/PageRig.h"
#include "tests/DtmSpecific/MethodRig.h"
#include "tests/support/CapturingLogger.h"

using namespace dtmspecific_test;
using devicemodel_test::Outcome;
using devicemodel_test::PendingCall;
using devicemodel_test::ReceivedEvent;
using devicemodel_test::ReceivedEvents;
using devicemodel_test::Returned;
using Bytes = std::vector<BYTE>;

namespace {

// The part of a request that the tests compare: the command number and the data bytes the
// simulated device received with it. An expected list of these fixes content, number and order of
// the requests at once.
struct Wire {
  BYTE command;
  Bytes bytes;
  bool operator==(const Wire& other) const = default;
};
// The test library finds this function through the namespace of Wire, so the two must stay
// together. Command and bytes are cast to int because a BYTE would be printed as a character.
// Command 209 with 0x1C and 0x00 appears as 209 [ 1c 0 ].
void PrintTo(const Wire& wire, std::ostream* out) {
  *out << static_cast<int>(wire.command) << " [";
  // The stream is set back to decimal after each byte, so the command number of the next element
  // is not printed in hexadecimal.
  for (BYTE b : wire.bytes) *out << " " << std::hex << static_cast<int>(b) << std::dec;
  *out << " ]";
}
// The result includes requests made while a rig was being set up, which is why the tests call
// ClearRequests just before the run they examine.
std::vector<Wire> WireOf(frame::SimulatedHartDevice& device) {
  std::vector<Wire> wire;
  for (const frame::ReceivedHartRequest& request : device.Requests()) wire.push_back({request.command, request.bytes});
  return wire;
}

// An empty _bstr_t may hold a null pointer, from which a std::wstring must not be built. Its
// length is 0 in that case too, so the test on the length covers both.
std::wstring W(const _bstr_t& text) { return text.length() ? std::wstring(text.wstr()) : std::wstring(); }

// Runs the method on the DTM's worker for the user interface (none: empty) while the virtual clock
// moves on by whole seconds for the count-down pages; answers how the run ended.
struct MethodRun {
  bool result = false;
};
// The caller must hold a VirtualClock::Scope, since the waiting advances that clock by 1000 ms at
// a time. The call writes into the local run by reference, so Get has to be called before run is
// returned. A run that fails instead of returning is reported here, not in the result.
MethodRun RunMethod(DeviceMethodRig& rig, LONG id, const wchar_t* contextId) {
  MethodRun run;
  PendingCall call(rig.t, [&] { run.result = rig.ops.ExecuteMethod(id, contextId); });
  call.AdvanceWhileWaiting(1000);
  EXPECT_EQ(Returned(), call.Get());
  return run;
}

// The code-100 notifications of the sixteen ratios that reached the user interface, in order.
std::vector<std::wstring> RatioNotifications(const ReceivedEvents& events) {
  std::vector<std::wstring> texts;
  // Texts are compared by character, not as numbers, so the length check is needed: 1100 also
  // sorts between 108 and 123.
  for (const ReceivedEvent& event : events)
    if (event.code == 100 && event.text >= L"108" && event.text <= L"123" && event.text.size() == 3)
      texts.push_back(event.text);
  return texts;
}
std::vector<std::wstring> AllRatioTexts() {
  std::vector<std::wstring> texts;
  for (int id = 108; id <= 123; ++id) texts.push_back(std::to_wstring(id));
  return texts;
}

void SetCounters(frame::SimulatedHartDevice& device, const std::array<uint32_t, 16>& counters) {
  // The field names count from 1 and the array from 0. Elements left out of a braced list are 0,
  // so {1, 1, 2} also sets counters 4 to 16 to 0.
  for (int n = 1; n <= 16; ++n) device.SetUnsignedField("v_travel_rate_count" + std::to_string(n), counters[n - 1]);
}

// A body on the shared frame: the locals it is given, then the steps of the test.
class CMethod_frame_probe : public CHARTMethodBase {
 public:
  CMethod_frame_probe(CHARTMethodEnvironment* environment, LONG id)
      : CHARTMethodBase(environment, id, L"frame_probe", L"", L"", false) {}
  _bstr_t ExecuteBody(const _bstr_t&, IMethod* parent) override {
    m_pParent = parent;
    // The frame is a local object, so it is taken down on every way out of the body, also when a
    // step leaves by an exception. It has to exist before the look-up of tmp_mode, which is one of
    // the locals handed to it.
    CMethodFrame frame(*this, locals);
    if (CParameterBase* first = GetLocalVariables()->GetVariable(L"tmp_mode")) {
      // Id and type are copied into the probe so that the test can read them after the run without
      // holding a pointer to a local variable of the method.
      firstLocalId = first->GetId();
      firstLocalType = dynamic_cast<CPrimitiveParameter*>(first)->GetValueType();
    }
    // A step that ends the run does so by leaving this function, so reachedEnd stays false and the
    // steps after it are not called.
    for (const auto& step : steps) step(*this);
    reachedEnd = true;
    return L"";
  }

  std::initializer_list<LocalVariable> locals = {kTmpMode, kDelayCnt};
  std::vector<std::function<void(CMethod_frame_probe&)>> steps;
  // The value -1 means that the look-up found nothing or has not run. It differs from the id 0
  // that the first local is expected to get.
  LONG firstLocalId = -1;
  LONG firstLocalType = -1;
  bool reachedEnd = false;
};

// Lies outside 20008 to 20013, the range of the registered methods used here, so adding the probe
// to the store replaces none of them.
constexpr LONG kProbe = 20100;

}  // namespace

// ------------------------------------------------------------------------------------------------
// Registration

TEST(MethodRegistry, TheStoreHoldsTheFourMethodsWithTheirKeysAndStartScreens) {
  DeviceMethodRig rig;
  struct Row {
    LONG id;
    const wchar_t* name;
    const wchar_t* help;
    const wchar_t* buttonText;
    bool startScreen;
  };
  // Label, help and button text are expected as keys built from the method's name. The pre-read
  // has a label but neither help nor button text, in line with its having no start screen.
  const Row rows[] = {
      {20008, L"dp_max_travel_data_clear_method", L"dp_max_travel_data_clear_method_Help",
       L"dp_max_travel_data_clear_method_ButtonText", true},
      {20009, L"dp_clear_stick_slip_count_method", L"dp_clear_stick_slip_count_method_Help",
       L"dp_clear_stick_slip_count_method_ButtonText", true},
      {20012, L"clear_travel_rate_count_method", L"clear_travel_rate_count_method_Help",
       L"clear_travel_rate_count_method_ButtonText", true},
      {20013, L"pre_read_travel_seg", L"", L"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    IMethod* method = rig.ops.GetMethod(row.id);
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(W(method->GetName()), row.name);
    EXPECT_EQ(W(method->GetLabel()), std::wstring(row.name) + L"_Label");
    EXPECT_EQ(W(method->GetHelp()), row.help);
    EXPECT_EQ(W(method->GetButtonText()), row.buttonText);
    EXPECT_EQ(method->GetShowStartScreen(), row.startScreen);
    // Both ways into the store must give the same object, and the name look-up of the services
    // must lead to the same id, so a method can be reached by id or by name alike.
    EXPECT_EQ(rig.ops.GetMethodByName(row.name), method);
    EXPECT_EQ(rig.t.services.GetNameLookup()->GetIDForName(row.name), static_cast<ULONG>(row.id));
  }
  // The registry's rows come in the order of their ids, these four among them.
  std::vector<LONG> ids;
  for (const MethodRegistryRow& row : kMethodRegistry) ids.push_back(row.id);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  for (LONG id : {20008, 20009, 20012, 20013}) EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
  // An id that is not registered gives null and no exception.
  EXPECT_EQ(rig.ops.GetMethod(20007), nullptr);
}

TEST(MethodRegistry, WithoutAMethodStoreTheRegistrationEndsAtItsFirstRowWithOneEntry) {
  CCommonServices services;
  CHARTMethodEnvironment environment(nullptr, nullptr, nullptr, &services, nullptr);
  CapturingLogger log;
  EXPECT_NO_THROW(CMethodInitializer(&environment).Initialize());
  const std::vector<LoggedEntry> entries = log.Entries();
  ASSERT_EQ(entries.size(), 1u);
  // A single entry shows that the loop over the registry stops at its first row: carrying on would
  // log the lack of a store once per row. The caller sees no exception, so this entry is the only
  // sign of the failure.
  EXPECT_EQ(entries[0].level, 1);
  // A search that may only match at position 0 is a test for the beginning of the text. What
  // follows the colon is left open, so the expectation does not depend on a position in the
  // source.
  EXPECT_EQ(entries[0].location.rfind(L"CMethodInitializer::Initialize (.\\DtmSpecific\\MethodInitializer:", 0), 0u)
      << std::string(entries[0].location.begin(), entries[0].location.end());
  EXPECT_EQ(entries[0].additionalInfo, L"No Method Store available");
  EXPECT_EQ(environment.m_pMethodStore, nullptr);
  // The look-up throws for an unknown name, so this shows that the ended registration left none of
  // these names behind.
  for (const wchar_t* name : kCounterMethodNames) EXPECT_THROW(services.GetNameLookup()->GetIDForName(name), CBaseException);
}

// ------------------------------------------------------------------------------------------------
// The frame and its shared steps

TEST(MethodFrame, AfterTheMaskSetUpARefusalWithDeviceStatusReachesTheBody) {
  DeviceMethodRig rig;
  auto* probe = new CMethod_frame_probe(&rig.env, kProbe);
  rig.ops.GetMethodStore()->AddMethod(kProbe, probe);
  // The filler differs from the expected 16, so a status[0] of 16 can only have been written by
  // Send.
  BYTE status[3] = {0xEE, 0xEE, 0xEE};
  probe->steps = {[&](CMethod_frame_probe& m) { m.GetHARTLibrary()->Send(CCommandIdentifier(196, 0), status); }};
  // Both the response code and the device status are non-zero in this answer. The run must still
  // reach its end, with the code handed to the step in status instead of ending the method.
  rig.t.device->AnswerWithResponseCode(196, 16);
  rig.t.device->SetDeviceStatus(0x80);
  platform::VirtualClock::Scope clock;
  EXPECT_TRUE(RunMethod(rig, kProbe, L"").result);
  EXPECT_TRUE(probe->reachedEnd);
  EXPECT_EQ(status[0], 16);
  // The id 0 belongs to tmp_mode as the first of the probe's locals. It also proves that the
  // look-up in the body succeeded, since the field starts at -1.
  EXPECT_EQ(probe->firstLocalId, 0);
  EXPECT_EQ(probe->firstLocalType, 19);
}

TEST(MethodFrame, TheModeGuardEndsARunInAModeOtherThanNormal) {
  struct Case {
    uint32_t mode;
    std::vector<std::wstring> prompts;
    bool reachedEnd;
  };
  // Mode 0 passes the guard without a page. Mode 1 shows the second of the two texts given to the
  // guard and ends the run as aborted, so the flag after the steps is not reached. The first text
  // appears in neither case.
  const Case cases[] = {
      {1, {L"frame_probe_2"}, false},
      {0, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    DeviceMethodRig rig;
    // Each text is its own key, so the prompts of the pages can be compared with the keys
    // directly.
    rig.t.texts.SetText(L"frame_probe_1", L"frame_probe_1");
    rig.t.texts.SetText(L"frame_probe_2", L"frame_probe_2");
    auto* probe = new CMethod_frame_probe(&rig.env, kProbe);
    // Without this the start screen would come first, need an answer of its own and appear among
    // the prompts.
    probe->SetShowStartScreen(false);
    rig.ops.GetMethodStore()->AddMethod(kProbe, probe);
    probe->steps = {[](CMethod_frame_probe& m) { ModeGuard(m, L"frame_probe_1", L"frame_probe_2"); }};
    rig.t.device->SetUnsignedField("f_inst_mode", c.mode);
    rig.t.device->ClearRequests();
    platform::VirtualClock::Scope clock;
    ScriptedResponder responder(rig, {{L"frame_probe_2", L"ok"}});
    EXPECT_EQ(RunMethod(rig, kProbe, kListener).result, c.reachedEnd);
    EXPECT_EQ(probe->GetRunOutcome(), c.reachedEnd ? CMethodBase::RunOutcome::Normal : CMethodBase::RunOutcome::Aborted);
    std::vector<std::wstring> prompts;
    for (const SeenPage& page : responder.Pages()) prompts.push_back(page.prompt);
    EXPECT_EQ(prompts, c.prompts);
    EXPECT_EQ(probe->reachedEnd, c.reachedEnd);
    // Command 196 goes out once in both cases: the guard asks the device for the mode and does not
    // repeat the request after a refusal to go on.
    EXPECT_EQ(WireOf(*rig.t.device), (std::vector<Wire>{{196, {}}}));
  }
}

// ------------------------------------------------------------------------------------------------
// The travel-segment pre-read

TEST(TravelSegmentPreRead, TheCountersBecomeTheirSharesOfTheSum) {
  struct Case {
    const char* name;
    std::array<uint32_t, 16> counters;
    BYTE code;
    std::array<float, 16> ratios;
    bool available;
  };
  // The value the ratios hold before the run. No share of a sum can be 9, so a 9 afterwards means
  // that the ratio was not written.
  const std::array<float, 16> old = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  // With 1, 1 and 2 the sum is 4 and the shares are 0.25, 0.25 and 0.5. In the third case
  // 4294967295 becomes 4294967296 as a float and adding 1 does not change it, giving 1 and
  // 1/4294967296. Read as signed, the first counter would be -1 and the sum 0.
  const Case cases[] = {
      {"1, 1, 2", {1, 1, 2}, 0, {0.25f, 0.25f, 0.5f}, true},
      {"all 0: no division", {}, 0, {}, true},
      {"unsigned, summed as a float", {4294967295u, 1}, 0, {1.0f, 2.3283064e-10f}, true},
      {"refused: the old ratios, not available", {1, 1, 2}, 16, old, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceMethodRig rig;
    SetCounters(*rig.t.device, c.counters);
    if (c.code) rig.t.device->AnswerWithResponseCode(130, c.code);
    for (ULONG id = 108; id <= 123; ++id) {
      rig.SetFloat(id, 9.0f);
      // Availability starts as the opposite of what is expected, so the run has to change it in
      // each case. It is set after the value, as is the time stamp, so that the write of the 9
      // cannot disturb either.
      rig.Parameter(id)->SetValueAvailable(!c.available);
      rig.Parameter(id)->SetTimeStamp(0);
    }
    // Reading the events also empties the list, so what the set-up caused is gone for both
    // listeners before the run.
    rig.t.events.Events(kListener);
    rig.t.events.Events(kOtherListener);
    rig.t.device->ClearRequests();
    platform::VirtualClock::Scope clock;
    EXPECT_TRUE(RunMethod(rig, kPreRead, L"").result);
    for (ULONG id = 108; id <= 123; ++id) {
      SCOPED_TRACE(id);
      EXPECT_EQ(rig.Float(id), c.ratios[id - 108]);
      EXPECT_EQ(rig.Parameter(id)->IsValueAvailable(), c.available);
      // Equality with the current time relies on the virtual clock. After a refusal the stamp
      // stays at the 0 set above, so the old ratios do not look freshly read.
      EXPECT_EQ(rig.Parameter(id)->GetTimeStamp(), c.available ? CParameterBase::CurrentTimeStamp() : 0);
    }
    EXPECT_EQ(WireOf(*rig.t.device), (std::vector<Wire>{{130, {0x00, 0x00, 0x08}}}));
    // The sixteen notifications come in the order of the ids even after a refusal, when the values
    // are unchanged but their availability is not.
    EXPECT_EQ(RatioNotifications(rig.t.events.Events(kListener)), AllRatioTexts());
    // The other user interface listens to no memory: its parameter notifications are the sixteen.
    ReceivedEvents expected;
    for (const std::wstring& text : AllRatioTexts()) expected.push_back({100, text});
    ReceivedEvents other;
    // This list is filtered by code alone, not by id, so a notification for a parameter other than
    // the ratios would make the comparison fail.
    for (const ReceivedEvent& event : rig.t.events.Events(kOtherListener))
      if (event.code == 100) other.push_back(event);
    EXPECT_EQ(other, expected);
  }
}

TEST(TravelSegmentPreRead, RunsAsThePreReadActionOfTheFirstTravelSegmentsTransaction) {
  struct Case {
    ULONG segment;
    std::vector<Wire> wire;
  };
  // The pre-read's 130 must come before the 208 of the segment. Segments 1 and 2 share the
  // transaction with 0x10, so reading either one triggers it. Segment 5 is read with 0x11, whose
  // transaction has no such action.
  const Case cases[] = {
      {124, {{130, {0x00, 0x00, 0x08}}, {208, {0x10}}}},  // v_travel_seg1
      {125, {{130, {0x00, 0x00, 0x08}}, {208, {0x10}}}},  // v_travel_seg2, the same transaction
      {128, {{208, {0x11}}}},                             // v_travel_seg5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.segment);
    DeviceMethodRig rig;
    SetCounters(*rig.t.device, {1, 3});
    rig.t.device->ClearRequests();
    EXPECT_EQ(Returned(), rig.t.Read(c.segment));
    EXPECT_EQ(WireOf(*rig.t.device), c.wire);
    // Two requests mean that the pre-read ran: counters 1 and 3 give the second ratio 3/4 = 0.75.
    // With one request the ratio keeps its initial 0.
    EXPECT_EQ(rig.Float(109), c.wire.size() == 2 ? 0.75f : 0.0f);
  }
}

TEST(TravelSegmentPreRead, WithoutTheActionsMethodTheReadFails) {
  // The argument false builds the rig without the methods. The read then fails before anything is
  // sent: the request for the segment itself must not go out when its pre-read action cannot be
  // run.
  DeviceMethodRig rig(false);
  rig.t.device->ClearRequests();
  const Outcome outcome = rig.t.Read(124);
  EXPECT_TRUE(outcome.failed);
  EXPECT_EQ(WireOf(*rig.t.device), std::vector<Wire>{});
}

// ------------------------------------------------------------------------------------------------
// The counter clears

TEST(CounterClears, WirePagesAndEnd) {
  struct Case {
    const char* name;
    LONG method;
    std::function<void(frame::SimulatedHartDevice&)> script;
    // Maps the prompt of a page to the button pressed on it. Count-down pages have no entry, since
    // they pass by themselves as RunMethod moves the clock.
    std::map<std::wstring, std::wstring> answers;
    std::vector<Wire> wire;
    std::vector<std::wstring> pages;  // by prompt; a count-down page with its first count
  };
  const Bytes floatZero = {0x00, 0x00, 0x00, 0x00};
  // The first three cases run through. The rest stop at one point each, and their wire lists show
  // that nothing follows it: with 209 refused, the max-speed clear sends 0x1C but not 0x1D. The
  // four zero bytes after each are the float 0. The travel-rate clear sends no 196, so it has no
  // mode check to be refused at.
  const Case cases[] = {
      {"max-speed clear",
       kMaxSpeedClear,
       [](frame::SimulatedHartDevice&) {},
       {{L"dp_max_travel_data_clear_method_Help", L"ok"}, {L"dp_max_travel_data_clear_method_3", L"ok"}},
       {{196, {}}, {209, {0x1C, 0x00, 0x00, 0x00, 0x00}}, {209, {0x1D, 0x00, 0x00, 0x00, 0x00}}},
       {L"dp_max_travel_data_clear_method_Help", L"dp_max_travel_data_clear_method_3"}},
      {"stick-slip clear",
       kStickSlipClear,
       [](frame::SimulatedHartDevice&) {},
       {{L"dp_clear_stick_slip_count_method_Help", L"ok"}, {L"dp_clear_stick_slip_count_method_3", L"ok"}},
       {{196, {}}, {208, {0x02}}, {209, {0x02, 0x00}}},
       {L"dp_clear_stick_slip_count_method_Help", L"dp_clear_stick_slip_count_method_3"}},
      {"travel-rate clear",
       kTravelRateClear,
       [](frame::SimulatedHartDevice&) {},
       {{L"clear_travel_rate_count_method_Help", L"ok"}, {L"clear_travel_rate_count_method_1", L"ok"}},
       {{184, {}}},
       {L"clear_travel_rate_count_method_Help", L"clear_travel_rate_count_method_1"}},
      {"196 refused",
       kStickSlipClear,
       [](frame::SimulatedHartDevice& d) { d.AnswerWithResponseCode(196, 16); },
       {{L"dp_clear_stick_slip_count_method_Help", L"ok"}, {L"Refused: Access restricted", L"ok"}},
       {{196, {}}},
       {L"dp_clear_stick_slip_count_method_Help", L"Refused: Access restricted", L"dp_clear_stick_slip_count_method_1 (Delay for 3 s)"}},
      {"196 refused, max-speed clear",
       kMaxSpeedClear,
       [](frame::SimulatedHartDevice& d) { d.AnswerWithResponseCode(196, 16); },
       {{L"dp_max_travel_data_clear_method_Help", L"ok"}, {L"Refused: Access restricted", L"ok"}},
       {{196, {}}},
       {L"dp_max_travel_data_clear_method_Help", L"Refused: Access restricted", L"dp_max_travel_data_clear_method_1 (Delay for 3 s)"}},
      {"start screen cancelled",
       kTravelRateClear,
       [](frame::SimulatedHartDevice&) {},
       {{L"clear_travel_rate_count_method_Help", L"cancel"}},
       {},
       {L"clear_travel_rate_count_method_Help"}},
      {"confirmation cancelled",
       kMaxSpeedClear,
       [](frame::SimulatedHartDevice&) {},
       {{L"dp_max_travel_data_clear_method_Help", L"ok"}, {L"dp_max_travel_data_clear_method_3", L"cancel"}},
       {{196, {}}},
       {L"dp_max_travel_data_clear_method_Help", L"dp_max_travel_data_clear_method_3"}},
      {"209/2 refused",
       kStickSlipClear,
       [](frame::SimulatedHartDevice& d) { d.AnswerWithResponseCode(209, 16); },
       {{L"dp_clear_stick_slip_count_method_Help", L"ok"}, {L"dp_clear_stick_slip_count_method_3", L"ok"},
        {L"Refused: Access restricted", L"ok"}},
       {{196, {}}, {208, {0x02}}, {209, {0x02, 0x00}}},
       {L"dp_clear_stick_slip_count_method_Help", L"dp_clear_stick_slip_count_method_3", L"Refused: Access restricted"}},
      {"209/28 refused ends before 209/29",
       kMaxSpeedClear,
       [](frame::SimulatedHartDevice& d) { d.AnswerWithResponseCode(209, 16); },
       {{L"dp_max_travel_data_clear_method_Help", L"ok"}, {L"dp_max_travel_data_clear_method_3", L"ok"},
        {L"Refused: Access restricted", L"ok"}},
       {{196, {}}, {209, {0x1C, 0x00, 0x00, 0x00, 0x00}}},
       {L"dp_max_travel_data_clear_method_Help", L"dp_max_travel_data_clear_method_3", L"Refused: Access restricted"}},
      {"184 refused",
       kTravelRateClear,
       [](frame::SimulatedHartDevice& d) { d.AnswerWithResponseCode(184, 16); },
       {{L"clear_travel_rate_count_method_Help", L"ok"}, {L"clear_travel_rate_count_method_1", L"ok"},
        {L"Refused: ", L"ok"}},
       {{184, {}}},
       {L"clear_travel_rate_count_method_Help", L"clear_travel_rate_count_method_1", L"Refused: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceMethodRig rig;
    // Values the clears must overwrite: the maximum speeds in the memory, the count in the device.
    rig.SetFloat(148, 5.5f);
    rig.SetFloat(149, -5.5f);
    rig.t.device->SetUnsignedField("v_stick_slip_count", 7);
    // The script runs after the common set-up, so a case can override it, and before
    // ClearRequests, so it leaves no trace in the expected wire.
    c.script(*rig.t.device);
    rig.t.device->ClearRequests();
    // Every page of a method, including refusals and count-downs, must carry the method's button
    // text as its caption. Here that is the key itself.
    const std::wstring title = std::wstring(rig.ops.GetMethod(c.method)->GetName().wstr()) + L"_ButtonText";
    platform::VirtualClock::Scope clock;
    ScriptedResponder responder(rig, c.answers);
    const MethodRun run = RunMethod(rig, c.method, kListener);
    // The result is false for completed clears as well, so it cannot tell success from refusal.
    // That difference shows in the wire and the pages compared below.
    EXPECT_FALSE(run.result);
    // Every clear ends through method_abort, unless the user cancelled a page.
    bool cancelled = false;
    // One cancel among the answers is enough, because a cancelled page ends the run and no later
    // page is shown.
    for (const auto& answer : c.answers) cancelled = cancelled || answer.second == L"cancel";
    EXPECT_EQ(dynamic_cast<CMethodBase*>(rig.ops.GetMethod(c.method))->GetRunOutcome(),
              cancelled ? CMethodBase::RunOutcome::Cancelled : CMethodBase::RunOutcome::Aborted);
    EXPECT_EQ(WireOf(*rig.t.device), c.wire);
    std::vector<std::wstring> prompts;
    for (const SeenPage& page : responder.Pages()) {
      // A count-down page is compared together with its count text, as in "(Delay for 3 s)", which
      // fixes the length of the delay too.
      prompts.push_back(page.countDown.empty() ? page.prompt : page.prompt + L" (" + page.countDown + L")");
      EXPECT_EQ(page.caption, title) << std::string(page.prompt.begin(), page.prompt.end());
    }
    EXPECT_EQ(prompts, c.pages);
  }
}

TEST(CounterClears, AfterTheTravelRateClearThePreReadGivesSixteenZeros) {
  DeviceMethodRig rig;
  // Sixteen counters from 5 to 20 add up to 16 * 25 / 2 = 200, so the first ratio is 5/200 =
  // 0.025. None of them is 0, so each zero found at the end comes from the clear.
  SetCounters(*rig.t.device, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
  platform::VirtualClock::Scope clock;
  EXPECT_TRUE(RunMethod(rig, kPreRead, L"").result);
  EXPECT_EQ(rig.Float(108), 5.0f / 200.0f);
  {
    ScriptedResponder responder(rig, {{L"clear_travel_rate_count_method_Help", L"ok"},
                                      {L"clear_travel_rate_count_method_1", L"ok"}});
    EXPECT_FALSE(RunMethod(rig, kTravelRateClear, kListener).result);
    responder.Pages();
  }
  // The ratios are recomputed from counters that are now all 0, the case in which no division
  // takes place. Without this second pre-read the ratios would still hold their shares from before
  // the clear. Ids 174 to 189 hold the counters it read.
  EXPECT_TRUE(RunMethod(rig, kPreRead, L"").result);
  for (ULONG id = 108; id <= 123; ++id) EXPECT_EQ(rig.Float(id), 0.0f) << id;
  for (ULONG id = 174; id <= 189; ++id) EXPECT_EQ(rig.Parameter(id)->GetValueWrapper()->GetUInt32(), 0u) << id;
}

// ------------------------------------------------------------------------------------------------
// Texts

TEST(MethodTexts, TheShippedLanguageFileHasEveryKeyOfTheMethods) {
  const wchar_t* const names[] = {
      L"auto_setup_method",           L"dmy_input_sig_method",           L"dmy_drive_sig_method",
      L"user_data_save_method",       L"reset_correct_method",           L"angle_adjust_method",
      L"manual_adjust_method",        L"dp_max_travel_data_clear_method", L"dp_clear_stick_slip_count_method",
      L"input_sig_calib_4ma_method",  L"input_sig_calib_20ma_method",    L"clear_travel_rate_count_method",
      L"pre_read_travel_seg"};
  std::vector<std::wstring> keys;
  for (const wchar_t* name : names) {
    const std::wstring n(name);
    keys.push_back(n + L"_Label");
    // The pre-read is left out because it is registered with an empty help key, so there is no
    // text to look for.
    if (n != L"pre_read_travel_seg") keys.push_back(n + L"_Help");
  }
  for (const wchar_t* name : {L"dp_max_travel_data_clear_method", L"dp_clear_stick_slip_count_method",
                              L"clear_travel_rate_count_method"})
    keys.push_back(std::wstring(name) + L"_ButtonText");
  // Page prompts with numbers have to be listed by hand, as the numbers differ between methods:
  // the two clears with a mode check use 1 and 3, the travel-rate clear only 1. A new page in a
  // method needs its key added here.
  for (const wchar_t* key : {L"dp_max_travel_data_clear_method_1", L"dp_max_travel_data_clear_method_3",
                             L"dp_clear_stick_slip_count_method_1", L"dp_clear_stick_slip_count_method_3",
                             L"clear_travel_rate_count_method_1"})
    keys.push_back(key);
  // Declared before the texts so that it is destroyed after them and COM stays available for as
  // long as they exist.
  devicemodel_test::ComScope com;
  CLanguageSupportImpl texts;
  ASSERT_NO_THROW(texts.SetLanguageFromFile((std::string(PROJECT_SOURCE_ROOT) + "/data/NLS/Language.xml").c_str(),
                                            L"1033", false));
  for (const std::wstring& key : keys) {
    // Both checks are needed: a key can be present in the file with an empty text, which the first
    // check alone would accept.
    EXPECT_TRUE(texts.HasText(key.c_str())) << std::string(key.begin(), key.end());
    EXPECT_NE(W(texts.GetText(key.c_str())), L"") << std::string(key.begin(), key.end());
  }
}
