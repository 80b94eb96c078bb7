// The updaters of the characteristic points on the device's own table: the limits they give the
// neighbours of a changed point, the order of their attribute events, and what they leave alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/UpdaterBase.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "tests/DeviceModel/support/EventRig.h"

namespace {

using devicemodel_test::EventRig;
using devicemodel_test::kListener;
using devicemodel_test::ReceivedEvents;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

ULONG In(ULONG n) { return 35 + n; }
ULONG Out(ULONG n) { return 51 + n; }

using Bounds = std::pair<double, double>;

struct PointsRig {
  // startUp: run the start-up pass over the updaters after the table.
  explicit PointsRig(bool startUp = true) : memory(nullptr, &services, L"OnlineParameters", true) {
    CParameterInitializer(&memory, &services, nullptr).Initialize();
    if (startUp) memory.InitializeUpdaters(nullptr);
  }
  CNumericParameter* Point(ULONG id) { return dynamic_cast<CNumericParameter*>(memory.GetParameter(id)); }
  Bounds Limits(ULONG id) {
    CNumericRange* range = Point(id)->GetRanges();
    return {range->GetMinimum(), range->GetMaximum()};
  }
  void SetLimits(ULONG id, Bounds bounds) {
    Point(id)->SetMinimumValue(bounds.first, 0);
    Point(id)->SetMaximumValue(bounds.second, 0);
  }
  // A value as it arrives from the device, its bytes in the buffer's order (the command layer
  // has turned them from the wire's).
  void SetFromDevice(ULONG id, float value) {
    BYTE bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    memory.SetRawValueFromDevice(id, bytes);
  }
  std::map<ULONG, Bounds> AllLimits() {
    std::map<ULONG, Bounds> limits;
    for (ULONG id = 36; id <= 67; ++id) limits[id] = Limits(id);
    return limits;
  }

  CCommonServices services;
  CVirtualMemory memory;
};

// Compares bounds exactly, with NaN equal to NaN.
bool Same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

TEST(CharacteristicPointUpdaters, EachPointCarriesItsOwnUpdaterOnly) {
  PointsRig rig(false);
  for (const auto& [first, series] : {std::pair{36u, "rlm_in"}, std::pair{52u, "rlm_out"}}) {
    for (ULONG n = 1; n <= 16; ++n) {
      const ULONG id = first + n - 1;
      SCOPED_TRACE(id);
      const auto& updaters = rig.Point(id)->GetUpdaters();
      ASSERT_EQ(updaters.size(), 1u);
      const std::string name = "CUpdater_" + std::string(series) + std::to_string(n) + "_data4";
      // The mangled name holds the class name after its length.
      EXPECT_NE(std::string(typeid(*updaters[0]).name()).find(std::to_string(name.size()) + name), std::string::npos)
          << typeid(*updaters[0]).name();
      EXPECT_EQ(updaters[0]->GetMemory(), &rig.memory);
    }
  }
}

TEST(CharacteristicPointUpdaters, TheStartUpPassOnZeroPointsLeavesTheInnerPointsAnEmptyRange) {
  PointsRig rig;
  for (ULONG first : {36u, 52u}) {
    for (ULONG n = 1; n <= 16; ++n) {
      const ULONG id = first + n - 1;
      SCOPED_TRACE(id);
      const Bounds limits = rig.Limits(id);
      EXPECT_DOUBLE_EQ(limits.first, n == 1 ? -199.99 : 0.0001);
      EXPECT_DOUBLE_EQ(limits.second, n == 16 ? 199.99 : -0.0001);
    }
  }
}

TEST(CharacteristicPointUpdaters, AChangedPointSetsTheLimitsOfItsNeighboursFromTheirNeighbours) {
  struct Expect {
    ULONG id;
    double minimum;
    double maximum;
  };
  struct Case {
    const char* name;
    ULONG changed;
    double value;  // stored, as a float
    bool fromDevice;
    std::vector<Expect> limits;
  };
  // Before each write the point two below the changed one holds -2 and the point two above 3
  // (stored), so that the neighbours' far bounds show where they came from.
  const Case cases[] = {
      {"in5 10", In(5), 10.0, false, {{In(4), -1.9999, 9.9999}, {In(6), 10.0001, 2.9999}}},
      {"in5 10 from the device", In(5), 10.0, true, {{In(4), -1.9999, 9.9999}, {In(6), 10.0001, 2.9999}}},
      {"in7 10.1 widened", In(7), 10.1, false, {{In(8), 10.1001003815, 2.9999}, {In(6), -1.9999, 10.0999003815}}},
      {"out8 250", Out(8), 250, false, {{Out(7), -1.9999, 199.99}, {Out(9), 250.0001, 2.9999}}},
      {"out8 -250", Out(8), -250, true, {{Out(7), -1.9999, -250.0001}, {Out(9), -199.99, 2.9999}}},
      {"in10 not a number", In(10), kNaN, false, {{In(9), -1.9999, 199.99}, {In(11), -199.99, 2.9999}}},
      {"out10 not a number", Out(10), kNaN, true, {{Out(9), -1.9999, 199.99}, {Out(11), -199.99, 2.9999}}},
      {"in10 +inf", In(10), kInf, false, {{In(9), -1.9999, 199.99}, {In(11), kInf, 2.9999}}},
      {"in10 -inf", In(10), -kInf, false, {{In(9), -1.9999, -kInf}, {In(11), -199.99, 2.9999}}},
      // Next to the ends: the minimum of point 1 and the maximum of point 16 stay.
      {"in2 -250", In(2), -250, false, {{In(1), -199.99, -250.0001}, {In(3), -199.99, 2.9999}}},
      {"out15 300", Out(15), 300, false, {{Out(16), 300.0001, 199.99}, {Out(14), -1.9999, 199.99}}},
      {"in1 5", In(1), 5, false, {{In(2), 5.0001, 2.9999}}},
      {"out16 -5", Out(16), -5, false, {{Out(15), -1.9999, -5.0001}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointsRig rig;
    const ULONG start = c.changed <= 51 ? 36 : 52;
    const ULONG n = c.changed - start + 1;
    // The far neighbours (two points off), set before the write; their own updaters run then.
    if (n > 2) rig.Point(c.changed - 2)->SetFloatValue(-2.0f);
    if (n < 15) rig.Point(c.changed + 2)->SetFloatValue(3.0f);
    // Bounds that the write must replace, and the changed point's own, which it must keep.
    // (Not the fixed outer bounds: that they stay is checked.)
    for (ULONG id : {c.changed - 1, c.changed + 1}) {
      if (id < start || id >= start + 16) continue;
      if (id != start) rig.Point(id)->SetMinimumValue(-77, 0);
      if (id != start + 15) rig.Point(id)->SetMaximumValue(77, 0);
    }
    const Bounds own = n == 1 ? Bounds{-199.99, 0.1} : n == 16 ? Bounds{-1.1, 199.99} : Bounds{-1.1, 0.1};
    rig.SetLimits(c.changed, own);

    const float value = static_cast<float>(c.value);
    if (c.fromDevice)
      rig.SetFromDevice(c.changed, value);
    else
      rig.Point(c.changed)->SetFloatValue(value);
    ASSERT_TRUE(Same(rig.Point(c.changed)->GetFloatValue(), value));

    EXPECT_EQ(rig.Limits(c.changed), own);
    for (const Expect& e : c.limits) {
      SCOPED_TRACE(e.id);
      const Bounds limits = rig.Limits(e.id);
      for (const auto& [got, want] : {std::pair{limits.first, e.minimum}, std::pair{limits.second, e.maximum}}) {
        if (std::isinf(want) || std::isnan(want))
          EXPECT_TRUE(Same(got, want)) << got;
        else
          EXPECT_NEAR(got, want, 1e-9);
      }
    }
  }
}

TEST(CharacteristicPointUpdaters, TheSumIsFormedFromTheWidenedFloat) {
  PointsRig rig;
  rig.Point(In(7))->SetFloatValue(10.1f);
  const double minimum = rig.Limits(In(8)).first;
  EXPECT_NEAR(minimum, 10.1001003815, 1e-10);
  EXPECT_GT(std::fabs(minimum - 10.1001), 1e-8);
}

TEST(CharacteristicPointUpdaters, ANeighbourThatIsNotANumberLeavesARangeThatAcceptsValues) {
  PointsRig rig;
  rig.Point(In(10))->SetFloatValue(std::numeric_limits<float>::quiet_NaN());
  _bstr_t message;
  EXPECT_TRUE(rig.Point(In(9))->SetFromEngineeringValue(L"50", message));
  EXPECT_TRUE(rig.Point(In(11))->SetFromEngineeringValue(L"-50", message));
  EXPECT_FALSE(rig.Point(In(9))->SetFromEngineeringValue(L"20000", message));
}

TEST(CharacteristicPointUpdaters, TheSeriesAndTheCharacteristicChoiceLeaveEachOthersLimitsAlone) {
  struct Case {
    const char* name;
    ULONG written;  // 11: valve_chara_byte
    std::vector<ULONG> untouched;
  };
  std::vector<ULONG> inputs, outputs, all;
  for (ULONG n = 1; n <= 16; ++n) inputs.push_back(In(n)), outputs.push_back(Out(n));
  all = inputs;
  all.insert(all.end(), outputs.begin(), outputs.end());
  const Case cases[] = {{"input point", In(8), outputs}, {"output point", Out(8), inputs}, {"characteristic", 11, all}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointsRig rig;
    for (ULONG id : c.untouched) rig.SetLimits(id, {-7.0 - id, 7.0 + id});
    if (c.written == 11)
      rig.memory.GetPrimitiveParameter(11)->GetValueWrapper()->SetUInt8(3);
    else
      rig.Point(c.written)->SetFloatValue(0.5f);
    for (ULONG id : c.untouched) {
      SCOPED_TRACE(id);
      EXPECT_EQ(rig.Limits(id), (Bounds{-7.0 - id, 7.0 + id}));
    }
  }
}

TEST(CharacteristicPointUpdaters, EachUpdaterWritesItsNeighboursBoundsInItsOrderAndAnnouncesEach) {
  // The neighbours each updater serves, in order; each announces once per bound written (point 1
  // only its maximum, point 16 only its minimum).
  const std::map<ULONG, std::vector<ULONG>> order = {
      {In(1), {In(2)}},          {In(2), {In(3), In(1)}},     {In(3), {In(2), In(4)}},
      {In(4), {In(3), In(5)}},   {In(5), {In(6), In(4)}},     {In(6), {In(7), In(5)}},
      {In(7), {In(6), In(8)}},   {In(8), {In(7), In(9)}},     {In(9), {In(10), In(8)}},
      {In(10), {In(9), In(11)}}, {In(11), {In(10), In(12)}},  {In(12), {In(13), In(11)}},
      {In(13), {In(12), In(14)}}, {In(14), {In(13), In(15)}}, {In(15), {In(16), In(14)}},
      {In(16), {In(15)}},
      {Out(1), {Out(2)}},          {Out(2), {Out(3), Out(1)}},    {Out(3), {Out(4), Out(2)}},
      {Out(4), {Out(5), Out(3)}},  {Out(5), {Out(6), Out(4)}},    {Out(6), {Out(5), Out(7)}},
      {Out(7), {Out(6), Out(8)}},  {Out(8), {Out(9), Out(7)}},    {Out(9), {Out(10), Out(8)}},
      {Out(10), {Out(9), Out(11)}}, {Out(11), {Out(10), Out(12)}}, {Out(12), {Out(13), Out(11)}},
      {Out(13), {Out(14), Out(12)}}, {Out(14), {Out(13), Out(15)}}, {Out(15), {Out(14), Out(16)}},
      {Out(16), {Out(15)}},
  };
  PointsRig rig;
  EventRig ui;
  rig.memory.SetEventSink(ui.Manager());
  rig.memory.AddListener(kListener);
  for (const auto& [owner, neighbours] : order) {
    SCOPED_TRACE(owner);
    ReceivedEvents expected;
    for (ULONG id : neighbours) {
      const bool first = id == In(1) || id == Out(1), last = id == In(16) || id == Out(16);
      for (int bounds = (first || last) ? 1 : 2; bounds > 0; --bounds) expected.push_back({110, std::to_wstring(id)});
    }
    // Run by the pass entry, with no value change: the bounds keep their values and are still
    // announced.
    const std::map<ULONG, Bounds> before = rig.AllLimits();
    rig.Point(owner)->GetUpdaters()[0]->OnValueSet();
    EXPECT_EQ(ui.Events(), expected);
    EXPECT_EQ(rig.AllLimits(), before);
  }
}

TEST(CharacteristicPointUpdaters, WritesAnnounceTheBoundsThenTheValueAndAnEqualWriteRunsNothing) {
  PointsRig rig;
  EventRig ui;
  rig.memory.SetEventSink(ui.Manager());
  rig.memory.AddListener(kListener);

  rig.Point(In(15))->SetFloatValue(0.5f);
  EXPECT_EQ(ui.Events(), (ReceivedEvents{{110, L"51"}, {110, L"49"}, {110, L"49"}, {130, L"50"}}));
  rig.Point(Out(15))->SetFloatValue(0.5f);
  EXPECT_EQ(ui.Events(), (ReceivedEvents{{110, L"65"}, {110, L"65"}, {110, L"67"}, {130, L"66"}}));

  // The same value again: no rule runs, so a bound set meanwhile stays.
  rig.SetLimits(In(16), {-5, 5});
  ui.Events();
  rig.Point(In(15))->SetFloatValue(0.5f);
  EXPECT_EQ(ui.Events(), ReceivedEvents());
  EXPECT_EQ(rig.Limits(In(16)), (Bounds{-5, 5}));

  // New bytes from the device run the rule through the raw path.
  rig.SetFromDevice(In(15), 0.75f);
  const ReceivedEvents events = ui.Events();
  EXPECT_EQ(events, (ReceivedEvents{{110, L"51"}, {110, L"49"}, {110, L"49"}, {130, L"50"}, {100, L"50"}}));
  EXPECT_NEAR(rig.Limits(In(16)).first, 0.7501, 1e-7);
}

}  // namespace
