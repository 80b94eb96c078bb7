// The updaters of the four threshold pairs and of the instrument mode on the device's own table:
// the bound a threshold gives its partner, the handling and the time stamps that the mode gives its
// dependents, and the attribute events of both.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/UpdaterBase.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "DtmSpecific/InstrumentModeUpdater.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "DtmSpecific/ThresholdUpdaters.h"
#include "platform/win32/VirtualClock.h"
#include "tests/DeviceModel/support/EventRig.h"
#include "tests/DtmSpecific/TableRig.h"

namespace {

using devicemodel_test::EventRig;
using devicemodel_test::kListener;
using devicemodel_test::ReceivedEvents;
using dtmspecific_test::W;

// Comparisons with NaN are false, so a rule that limits a value only by less-than and greater-than
// tests would let it through. The NaN rows of the threshold test cover that case.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// kNone is a third handling that no expectation names. Planted in a dependent, it exposes a rule
// that skipped that row.
constexpr LONG R = 0, RW = 2, kNone = 3;

// The table in an online or offline memory, after the start-up pass over the updaters.
struct UpdatersRig {
  explicit UpdatersRig(bool online = true)
      : memory(nullptr, &services, online ? L"OnlineParameters" : L"OfflineParameters", online) {
    // Only an online memory lends its services to the parameters, whereas the memory itself
    // receives their address in both modes.
    CParameterInitializer(&memory, online ? &services : nullptr, nullptr).Initialize();
    // This must follow the table initializer, because the updaters hang on the parameters it
    // creates. Each test therefore starts with bounds and handling that the rules have already
    // changed, not with the plain table values.
    memory.InitializeUpdaters(nullptr);
  }
  // The cast gives null for an id that is absent or not numeric. The callers use the result
  // unchecked, so pass only ids of numeric rows.
  CNumericParameter* Number(ULONG id) { return dynamic_cast<CNumericParameter*>(memory.GetParameter(id)); }
  std::pair<double, double> Bounds(ULONG id) {
    CNumericRange* range = Number(id)->GetRanges();
    return {range->GetMinimum(), range->GetMaximum()};
  }
  // A value as it arrives from the device, its bytes in the buffer's order.
  void SetFromDevice(ULONG id, float value) {
    // memcpy takes over the float's bytes in host order without breaking the aliasing rules. The
    // call below passes only a pointer and no length, so the buffer has to match the size of the
    // row's type, here four bytes.
    BYTE bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    memory.SetRawValueFromDevice(id, bytes);
  }
  // This writes through the value wrapper, as a normal change of the mode would, so the updater of
  // 87 is triggered by the write itself and needs no explicit call.
  void SetMode(BYTE mode) { memory.GetPrimitiveParameter(87)->GetValueWrapper()->SetUInt8(mode); }

  // The services must stay declared before the memory, which keeps their address: members are
  // built in this order and destroyed in reverse, so the memory is gone before what it points to.
  CCommonServices services;
  CVirtualMemory memory;
};

// The owners of a rule and the class names of their updaters, as the device description names them.
TEST(ThresholdAndModeUpdaters, EachOwnerCarriesItsOwnUpdaterOnly) {
  UpdatersRig rig;
  const std::pair<ULONG, const char*> owners[] = {
      {87, "CUpdater_f_inst_mode"},
      {90, "CUpdater_f_cutoff_high"},
      {91, "CUpdater_f_cutoff_low"},
      {105, "CUpdater_v_cycle_hi"},
      {106, "CUpdater_v_cycle_lo"},
      {150, "CUpdater_v_deviation_threshold_plus"},
      {151, "CUpdater_v_deviation_threshold_minus"},
      {154, "CUpdater_v_temp_threshold_hi"},
      {155, "CUpdater_v_temp_threshold_lo"},
  };
  for (const auto& [id, name] : owners) {
    SCOPED_TRACE(id);
    const auto& updaters = rig.memory.GetPrimitiveParameter(id)->GetUpdaters();
    ASSERT_EQ(updaters.size(), 1u);
    const std::string mangled = typeid(*updaters[0]).name();
    // The Itanium ABI writes a class name with its length in front, such as
    // 20CUpdater_f_inst_mode. Searching for the length too rejects a class whose name merely
    // begins with the expected one, but it ties the check to compilers that mangle this way.
    EXPECT_NE(mangled.find(std::to_string(std::strlen(name)) + name), std::string::npos) << mangled;
    EXPECT_EQ(updaters[0]->GetMemory(), &rig.memory);
  }
}

// The high or plus value of a pair sets its partner's maximum to the value minus a gap, and the
// low or minus value sets its partner's minimum to the value plus that gap. The other bound stays
// as the table gave it. Values beyond the limits are clamped: 3 in 150 leaves 151 a maximum of
// 1.9999, which is 2.0 less 0.0001.
TEST(ThresholdAndModeUpdaters, AThresholdSetsOneBoundOfItsPartner) {
  // The three routes are a direct write of the stored float, text as a user would enter it, and
  // raw bytes. The rule has to run on each of them.
  enum How { kTyped, kEntered, kFromDevice };
  struct Case {
    const char* name;
    ULONG owner;
    float value;  // stored
    How how;
    ULONG partner;
    double minimum;  // the partner's after the write
    double maximum;
  };
  // This is the gap of the cut-off, cycle and deviation pairs; the temperature pair uses 0.01.
  // Expectations widen the float first, because 0.2f is about 0.200000003 as a double and the
  // comparison is exact.
  const double d = 0.0001;
  const Case cases[] = {
      {"cut-off high 0.5", 90, 0.5f, kTyped, 91, -199.99, double(0.5f) - d},
      {"cut-off low 0.2", 91, 0.2f, kTyped, 90, double(0.2f) + d, 199.99},
      {"cut-off high 250 from the device", 90, 250.0f, kFromDevice, 91, -199.99, 199.99},
      {"cut-off low -250 from the device", 91, -250.0f, kFromDevice, 90, -199.99, 199.99},
      {"cycle high 2 from the device", 105, 2.0f, kFromDevice, 106, -0.1, 0.9999},
      {"cycle high 0.5", 105, 0.5f, kTyped, 106, -0.1, double(0.5f) - d},
      {"cycle low -0.5 from the device", 106, -0.5f, kFromDevice, 105, -0.0999, 1.0},
      {"cycle low 0.3", 106, 0.3f, kTyped, 105, double(0.3f) + d, 1.0},
      {"deviation plus 1", 150, 1.0f, kTyped, 151, -1.0, 1.0 - d},
      {"deviation plus entered 100", 150, 1.0f, kEntered, 151, -1.0, 1.0 - d},
      {"deviation plus 3 from the device", 150, 3.0f, kFromDevice, 151, -1.0, 1.9999},
      {"deviation minus -2 from the device", 151, -2.0f, kFromDevice, 150, -0.9999, 2.0},
      {"temperature high 80", 154, 80.0f, kTyped, 155, -100.0, 80.0 - 0.01},
      {"temperature high entered 80", 154, 80.0f, kEntered, 155, -100.0, 80.0 - 0.01},
      {"temperature high 300 from the device", 154, 300.0f, kFromDevice, 155, -100.0, 199.99},
      {"temperature low -150 from the device", 155, -150.0f, kFromDevice, 154, -99.99, 200.0},
      {"temperature low 20.3", 155, 20.3f, kTyped, 154, double(20.3f) + 0.01, 200.0},
      // Not a number gives the clamp.
      {"cut-off high NaN", 90, kNaN, kTyped, 91, -199.99, 199.99},
      {"cut-off low NaN", 91, kNaN, kFromDevice, 90, -199.99, 199.99},
      {"cycle high NaN", 105, kNaN, kFromDevice, 106, -0.1, 0.9999},
      {"cycle low NaN", 106, kNaN, kTyped, 105, -0.0999, 1.0},
      {"deviation plus NaN", 150, kNaN, kTyped, 151, -1.0, 1.9999},
      {"deviation minus NaN", 151, kNaN, kFromDevice, 150, -0.9999, 2.0},
      {"temperature high NaN", 154, kNaN, kFromDevice, 155, -100.0, 199.99},
      {"temperature low NaN", 155, kNaN, kTyped, 154, -99.99, 200.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh rig for each case keeps the bounds set by one row from leaking into the next.
    UpdatersRig rig;
    // The table's bounds of the owner, which its own write must keep: the partner's rule is the
    // only one that sets them, and it does not run.
    const auto ownBounds = rig.Bounds(c.owner);
    switch (c.how) {
      case kTyped:
        rig.Number(c.owner)->SetFloatValue(c.value);
        break;
      case kEntered: {
        _bstr_t message;
        // Entered text is in shown units, so the stored value is multiplied by the factor first:
        // 1.0 in 150 becomes "100.000000" and must be stored as 1.0 again.
        const std::wstring text = std::to_wstring(c.value * rig.Number(c.owner)->GetFactor());
        ASSERT_TRUE(rig.Number(c.owner)->SetFromEngineeringValue(text.c_str(), message)) << W(message);
        break;
      }
      case kFromDevice:
        // The finite values outside the owner's own range, such as 250 against a maximum of
        // 199.99, come only by this route, so the clamp is what keeps the partner's bound within
        // limits.
        rig.SetFromDevice(c.owner, c.value);
        break;
    }
    const auto bounds = rig.Bounds(c.partner);
    EXPECT_EQ(bounds.first, c.minimum);
    EXPECT_EQ(bounds.second, c.maximum);
    EXPECT_EQ(rig.Bounds(c.owner), ownBounds);
  }
}

TEST(ThresholdAndModeUpdaters, ThePartnersAcceptValuesBetweenTheirBoundsAgain) {
  UpdatersRig rig;
  // Each write moves the partner's bound, so the order of the steps matters. The stored 0.6 caps
  // 91 at 0.5999, and the stored 0.1 then lifts the minimum of 90 to 0.1001.
  rig.Number(90)->SetFloatValue(0.6f);
  rig.Number(91)->SetFloatValue(0.1f);
  _bstr_t message;
  // Shown in percent: 91 lies in [-19999, 59.99], 90 in [10.01, 19999].
  EXPECT_FALSE(rig.Number(91)->SetFromEngineeringValue(L"60", message));
  EXPECT_FALSE(rig.Number(90)->SetFromEngineeringValue(L"10", message));
  // Stored as 0.1002, this is just above the minimum of 0.1001. Accepting it also moves the
  // maximum of 91 down to about 0.1001, which the next two entries probe from both sides.
  EXPECT_TRUE(rig.Number(90)->SetFromEngineeringValue(L"10.02", message));
  // 90 now holds 10.02 shown, so 91 may reach 10.01 and no further.
  EXPECT_FALSE(rig.Number(91)->SetFromEngineeringValue(L"10.02", message));
  // The entry meets the bound itself and is accepted, so the limits are inclusive. It raises the
  // minimum of 90 to about 0.1002.
  EXPECT_TRUE(rig.Number(91)->SetFromEngineeringValue(L"10.01", message));
  // And 90 may not go below 10.02 again.
  EXPECT_FALSE(rig.Number(90)->SetFromEngineeringValue(L"10.01", message));
  EXPECT_TRUE(rig.Number(90)->SetFromEngineeringValue(L"50", message));
}

// Both sides of a pair start from 0, so one gets a minimum of 0 plus the gap and the other a
// maximum of 0 minus it. Afterwards 0 lies in neither range.
TEST(ThresholdAndModeUpdaters, TheStartUpPassOnZeroValuesGivesEachPartnerItsGap) {
  UpdatersRig rig;
  struct Expect {
    ULONG id;
    double minimum;
    double maximum;
  };
  const Expect expected[] = {
      {90, 0.0001, 199.99}, {91, -199.99, -0.0001}, {105, 0.0001, 1.0},  {106, -0.1, -0.0001},
      {150, 0.0001, 2.0},   {151, -1.0, -0.0001},   {154, 0.01, 200.0}, {155, -100.0, -0.01},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(rig.Bounds(e.id), std::make_pair(e.minimum, e.maximum));
  }
}

// (online, mode, available) -> handling of the 49 dependents.
TEST(ThresholdAndModeUpdaters, TheModeDecidesTheHandlingOfItsDependents) {
  // The dependents become writable only in mode 0, and online the mode's value must be available
  // as well. Offline, availability plays no part.
  struct Case {
    bool online;
    BYTE mode;
    bool available;
    LONG handling;
  };
  const Case cases[] = {
      {true, 0, true, RW},   {true, 1, true, R},   {true, 0, false, R},   {true, 1, false, R},
      {false, 0, true, RW},  {false, 1, true, R},  {false, 0, false, RW}, {false, 1, false, R},
  };
  // The dependents, typed here, and the rows between them with the handling their rows give.
  std::vector<ULONG> dependents = {9, 10, 11, 12, 14, 15, 25, 26, 27, 28, 29, 30, 31, 88, 89, 90, 91};
  // These 32 ids and the 17 above make up the 49 dependents. They are typed out instead of taken
  // from InstrumentModeDependents(), so a wrong entry in that list cannot hide itself.
  for (ULONG id = 36; id <= 67; ++id) dependents.push_back(id);
  const std::pair<ULONG, LONG> others[] = {{13, RW}, {16, R}, {17, R}, {32, RW}, {33, RW}, {34, RW}, {35, RW},
                                           {84, R},  {92, R}, {93, RW}};
  for (const Case& c : cases) {
    for (bool pass : {false, true}) {
      SCOPED_TRACE(std::string(c.online ? "online" : "offline") + " mode " + std::to_string(c.mode) +
                   (c.available ? " available" : " unavailable") + (pass ? " by a pass" : " by a write"));
      UpdatersRig rig(c.online);
      // The start-up pass has already made the dependents read-only. Without this reset, a rule
      // that never ran would look the same as one that gave R.
      for (ULONG id : dependents) rig.memory.GetPrimitiveParameter(id)->SetHandling(kNone);
      // The rule reads the availability when it runs, so this has to be set before the mode is
      // written.
      rig.memory.GetPrimitiveParameter(87)->SetValueAvailable(c.available);
      if (pass) {
        rig.SetMode(c.mode);
        // A pass runs the rules whether or not the write before it changed the value.
        rig.memory.RunAllUpdaters();
      } else {
        // The other mode first, so that the last write changes the value and runs the rule.
        rig.SetMode(c.mode ? 0 : 1);
        rig.SetMode(c.mode);
      }
      for (ULONG id : dependents) {
        SCOPED_TRACE(id);
        EXPECT_EQ(rig.memory.GetPrimitiveParameter(id)->GetHandling(), c.handling);
      }
      for (const auto& [id, handling] : others) {
        SCOPED_TRACE(id);
        EXPECT_EQ(rig.memory.GetPrimitiveParameter(id)->GetHandling(), handling);
      }
      // The mode never locks itself, so it can still be switched back after its dependents have
      // become read-only.
      EXPECT_EQ(rig.memory.GetPrimitiveParameter(87)->GetHandling(), RW);
    }
  }
}

TEST(ThresholdAndModeUpdaters, TheStartUpPassMakesTheDependentsReadOnly) {
  UpdatersRig rig;
  for (ULONG id : InstrumentModeDependents()) {
    SCOPED_TRACE(id);
    EXPECT_EQ(rig.memory.GetPrimitiveParameter(id)->GetHandling(), R);
  }
}

TEST(ThresholdAndModeUpdaters, TheModeStampsItsDependentsWithTheClocksSeconds) {
  constexpr LONGLONG kStart = 1700000000;  // seconds since 1970
  // The virtual clock counts milliseconds, while the stamps are whole seconds. It is in place
  // before the rig is built, so the start-up pass runs on it too.
  platform::VirtualClock::Scope clock(0, kStart * 1000);
  UpdatersRig rig;
  std::vector<ULONG> dependents = {9, 10, 11, 12, 14, 15, 25, 26, 27, 28, 29, 30, 31, 88, 89, 90, 91};
  for (ULONG id = 36; id <= 67; ++id) dependents.push_back(id);
  // The stamp 7 replaces whatever the start-up pass left, and the 42 below marks neighbouring rows
  // that the rule must leave alone.
  for (ULONG id : dependents) rig.memory.GetPrimitiveParameter(id)->SetTimeStamp(7);
  for (ULONG id : {13u, 16u, 84u, 92u}) rig.memory.GetPrimitiveParameter(id)->SetTimeStamp(42);
  // After 5500 ms the expected stamp is kStart + 5, since the half second is dropped. The later
  // 2000 ms bring the total to 7500, hence kStart + 7.
  ASSERT_TRUE(platform::VirtualClock::Advance(5500));
  rig.SetMode(0);
  for (ULONG id : dependents) {
    SCOPED_TRACE(id);
    EXPECT_EQ(rig.memory.GetParameter(id)->GetTimeStamp(), kStart + 5);
  }
  for (ULONG id : {13u, 16u, 84u, 92u}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(rig.memory.GetParameter(id)->GetTimeStamp(), 42);
  }
  // Every run stamps again, also when the handling stays.
  ASSERT_TRUE(platform::VirtualClock::Advance(2000));
  rig.memory.RunAllUpdaters();
  EXPECT_EQ(rig.memory.GetParameter(9)->GetTimeStamp(), kStart + 7);
  EXPECT_EQ(rig.memory.GetParameter(91)->GetTimeStamp(), kStart + 7);
}

TEST(ThresholdAndModeUpdaters, WritesAnnounceThePartnersAndTheDependents) {
  UpdatersRig rig;
  EventRig ui;
  // The sink is attached after the start-up pass, so the changes made by that pass do not show up
  // among the events.
  rig.memory.SetEventSink(ui.Manager());
  rig.memory.AddListener(kListener);

  rig.Number(90)->SetFloatValue(0.5f);
  // The comparison includes the order: the partner's event precedes that of the written row, so a
  // listener hears of the new bound first. Each call to Events() is expected to return only what
  // arrived since the previous one.
  EXPECT_EQ(ui.Events(), (ReceivedEvents{{110, L"91"}, {130, L"90"}}));
  rig.Number(155)->SetFloatValue(-20.0f);
  EXPECT_EQ(ui.Events(), (ReceivedEvents{{110, L"154"}, {130, L"155"}}));
  // An equal write runs nothing.
  rig.Number(90)->SetFloatValue(0.5f);
  EXPECT_EQ(ui.Events(), ReceivedEvents());

  rig.SetMode(0);
  ReceivedEvents expected;
  // The dependents are announced in ascending order and the mode itself comes last, giving 50
  // events. The thresholds 90 and 91 appear here as dependents of the mode, not because their
  // values changed.
  for (ULONG id : {9, 10, 11, 12, 14, 15, 25, 26, 27, 28, 29, 30, 31}) expected.push_back({110, std::to_wstring(id)});
  for (ULONG id = 36; id <= 67; ++id) expected.push_back({110, std::to_wstring(id)});
  for (ULONG id : {88, 89, 90, 91}) expected.push_back({110, std::to_wstring(id)});
  expected.push_back({130, L"87"});
  EXPECT_EQ(ui.Events(), expected);
}

TEST(ThresholdAndModeUpdaters, RulesWithoutTheirOwnerInTheMemoryDoNothing) {
  // Built directly on a memory without parameters, the updaters cannot find 87, 90 or 155, and
  // each Update() must return quietly. The memory is declared first because the updaters keep a
  // pointer to it.
  CVirtualMemory empty(nullptr, nullptr, L"OnlineParameters", true);
  CUpdater_f_inst_mode mode(&empty, nullptr);
  CUpdater_f_cutoff_high cutoff(&empty, nullptr);
  CUpdater_v_temp_threshold_lo temperature(&empty, nullptr);
  EXPECT_NO_THROW(mode.Update());
  EXPECT_NO_THROW(cutoff.Update());
  EXPECT_NO_THROW(temperature.Update());
}

}  // namespace
