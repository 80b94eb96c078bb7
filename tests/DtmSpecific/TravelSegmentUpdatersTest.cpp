// The updaters of the sixteen travel segment boundaries (124 to 139) on the device's own table:
// the ranges they give the neighbours of a changed boundary, the clamps, and what they leave alone.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "DtmSpecific/TravelSegmentUpdaters.h"
#include "tests/DeviceModel/support/EventRig.h"

namespace {

using devicemodel_test::EventRig;
using devicemodel_test::kListener;
using devicemodel_test::ReceivedEvent;
using devicemodel_test::ReceivedEvents;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Turns a position from 1 to 16 into the parameter id: Seg(1) is 124 and Seg(16) is 139.
ULONG Seg(ULONG k) { return 123 + k; }

using Bounds = std::pair<double, double>;

// Holds a parameter memory filled from the device's own table. With startUp false the updaters are
// attached but their start-up pass has not run, so a test can look at the table alone.
struct SegmentsRig {
  explicit SegmentsRig(bool startUp = true) : memory(nullptr, &services, L"OnlineParameters", true) {
    CParameterInitializer(&memory, &services, nullptr).Initialize();
    if (startUp) memory.InitializeUpdaters(nullptr);
  }
  CNumericParameter* Boundary(ULONG k) { return dynamic_cast<CNumericParameter*>(memory.GetParameter(Seg(k))); }
  Bounds Range(ULONG k) {
    CNumericRange* range = Boundary(k)->GetRanges();
    return {range->GetMinimum(), range->GetMaximum()};
  }
  void SetRange(ULONG k, Bounds bounds) {
    Boundary(k)->SetMinimumValue(bounds.first, 0);
    Boundary(k)->SetMaximumValue(bounds.second, 0);
  }
  // Hands the float over as its four bytes in host order. This path also stores values outside the
  // boundary's range, which the clamp cases rely on when they store 400 or -5.
  void SetFromDevice(ULONG k, float value) {
    BYTE bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    memory.SetRawValueFromDevice(Seg(k), bytes);
  }
  // Boundary k holds 0.1 k, written in ascending order.
  void Ascending() {
    // SetFloatValue is not held to the current range: after start-up boundary 3 has an empty one
    // and still takes 0.3. Each write moves the neighbours' limits, so in the end boundary 3 lies
    // in [0.2001, 0.3999].
    for (ULONG k = 1; k <= 16; ++k) Boundary(k)->SetFloatValue(0.1f * static_cast<float>(k));
  }
  std::map<ULONG, Bounds> AllRanges() {
    std::map<ULONG, Bounds> ranges;
    for (ULONG k = 1; k <= 16; ++k) ranges[k] = Range(k);
    return ranges;
  }

  // Stays above memory: members are built in this order, and memory takes this address in its
  // constructor and has to be destroyed first.
  CCommonServices services;
  CVirtualMemory memory;
};

// The same float expression as in Ascending, so the expected ranges match to the last bit and can
// be compared without a tolerance.
float Tenth(ULONG k) { return 0.1f * static_cast<float>(k); }

TEST(TravelSegmentUpdaters, EachBoundaryCarriesItsOwnUpdaterOnly) {
  SegmentsRig rig(false);
  for (ULONG k = 1; k <= 16; ++k) {
    SCOPED_TRACE(k);
    const auto& updaters = rig.Boundary(k)->GetUpdaters();
    ASSERT_EQ(updaters.size(), 1u);
    const std::string name = "CUpdater_v_travel_seg" + std::to_string(k);
    const std::string mangled = typeid(*updaters[0]).name();
    // Under the Itanium C++ ABI a class name is mangled with its length in front. Searching for
    // "22CUpdater_v_travel_seg1" therefore cannot match "23CUpdater_v_travel_seg10", which the
    // bare name would.
    EXPECT_NE(mangled.find(std::to_string(name.size()) + name), std::string::npos) << mangled;
    EXPECT_EQ(updaters[0]->GetMemory(), &rig.memory);
  }
}

TEST(TravelSegmentUpdaters, TheStartUpPassOnZeroBoundariesLeavesTheInnerOnesAnEmptyRange) {
  SegmentsRig rig;
  for (ULONG k = 1; k <= 16; ++k) {
    SCOPED_TRACE(k);
    const Bounds range = rig.Range(k);
    // With all boundaries at zero an inner one gets 0 + 0.0001 as minimum and 0 - 0.0001 as
    // maximum, so no value fits. Boundary 1 has no lower neighbour and boundary 16 no upper one,
    // so those ends keep the table's -1.0 and 3.0.
    EXPECT_EQ(range.first, k == 1 ? -1.0 : 0.0001);
    EXPECT_EQ(range.second, k == 16 ? 3.0 : -0.0001);
  }
}

// A neighbour's range runs from the boundary below it plus a gap to the boundary above it minus
// the gap. A limit that would pass the neighbour's clamp is replaced by the clamp: 10 := 3.5 would
// give boundary 9 a maximum of 3.4999 and gives 3.0, and 5 := -2 would give boundary 6 a minimum
// of -1.9999 and gives -1.0.
TEST(TravelSegmentUpdaters, AChangedBoundarySetsTheRangesOfItsNeighboursFromTheirNeighbours) {
  struct Expect {
    ULONG k;
    double minimum;
    double maximum;
  };
  struct Case {
    const char* name;
    ULONG changed;
    float value;
    bool fromDevice;
    std::vector<Expect> ranges;  // every other boundary keeps the range it had before the write
  };
  const double g = 0.0001;
  // Before each write boundary k holds 0.1 k.
  const Case cases[] = {
      {"3 := 0.25", 3, 0.25f, false, {{2, Tenth(1) + g, 0.25f - g}, {4, 0.25f + g, Tenth(5) - g}}},
      {"3 := 0.25 from the device", 3, 0.25f, true, {{2, Tenth(1) + g, 0.25f - g}, {4, 0.25f + g, Tenth(5) - g}}},
      {"10 := 3.5 from the device", 10, 3.5f, true, {{9, Tenth(8) + g, 3.0}, {11, 3.5f + g, Tenth(12) - g}}},
      // Boundary 8's clamp is 300.0.
      {"9 := 3.5 from the device", 9, 3.5f, true, {{8, Tenth(7) + g, 3.5f - g}, {10, 3.5f + g, Tenth(11) - g}}},
      {"9 := 400 from the device", 9, 400.0f, true, {{8, Tenth(7) + g, 300.0}, {10, 400.0f + g, Tenth(11) - g}}},
      {"7 := 400 from the device", 7, 400.0f, true, {{6, Tenth(5) + g, 3.0}, {8, 400.0f + g, Tenth(9) - g}}},
      {"5 := -2 from the device", 5, -2.0f, true, {{6, -1.0, Tenth(7) - g}, {4, Tenth(3) + g, -2.0f - g}}},
      // Not a number gives the clamps.
      {"5 not a number", 5, kNaN, true, {{6, -1.0, Tenth(7) - g}, {4, Tenth(3) + g, 3.0}}},
      {"9 not a number", 9, kNaN, false, {{8, Tenth(7) + g, 300.0}, {10, -1.0, Tenth(11) - g}}},
      // Next to the ends: the minimum of 1 and the maximum of 16 stay the table's.
      {"2 := 0.15", 2, 0.15f, false, {{1, -1.0, 0.15f - g}, {3, 0.15f + g, Tenth(4) - g}}},
      {"2 := -5 from the device", 2, -5.0f, true, {{1, -1.0, -5.0f - g}, {3, -1.0, Tenth(4) - g}}},
      {"15 := 1.55", 15, 1.55f, false, {{16, 1.55f + g, 3.0}, {14, Tenth(13) + g, 1.55f - g}}},
      {"15 := 5 from the device", 15, 5.0f, true, {{16, 5.0f + g, 3.0}, {14, Tenth(13) + g, 3.0}}},
      {"1 := 0.05", 1, 0.05f, false, {{2, 0.05f + g, Tenth(3) - g}}},
      {"16 := 1.7", 16, 1.7f, false, {{15, Tenth(14) + g, 1.7f - g}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SegmentsRig rig;
    rig.Ascending();
    // A range of the changed boundary that its own write must keep.
    rig.SetRange(c.changed, {-7.0, 7.0});
    // Taken after the artificial range is set and before the write, so that each boundary not
    // listed in the case must come out unchanged, the changed one included.
    std::map<ULONG, Bounds> expected = rig.AllRanges();
    for (const Expect& e : c.ranges) expected[e.k] = {e.minimum, e.maximum};
    if (c.fromDevice)
      rig.SetFromDevice(c.changed, c.value);
    else
      rig.Boundary(c.changed)->SetFloatValue(c.value);
    const std::map<ULONG, Bounds> ranges = rig.AllRanges();
    for (ULONG k = 1; k <= 16; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(ranges.at(k).first, expected.at(k).first);
      EXPECT_EQ(ranges.at(k).second, expected.at(k).second);
    }
    const float stored = rig.Boundary(c.changed)->GetFloatValue();
    // A NaN is unequal to itself, so it needs a check of its own.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(stored));
    } else {
      EXPECT_EQ(stored, c.value);
    }
  }
}

TEST(TravelSegmentUpdaters, AnEnteredValueMustLieInTheBoundarysCurrentRange) {
  SegmentsRig rig;
  rig.Ascending();
  const std::map<ULONG, Bounds> before = rig.AllRanges();
  _bstr_t message;
  // Boundary 3 lies in [20.01, 39.99] shown.
  EXPECT_FALSE(rig.Boundary(3)->SetFromEngineeringValue(L"45", message));
  // Entered text is in percent, so "45" stands for 0.45, above 0.3999, and "20" for 0.20, just
  // below 0.2001.
  EXPECT_FALSE(rig.Boundary(3)->SetFromEngineeringValue(L"20", message));
  EXPECT_EQ(rig.Boundary(3)->GetFloatValue(), Tenth(3));
  EXPECT_EQ(rig.AllRanges(), before);
  EXPECT_TRUE(rig.Boundary(3)->SetFromEngineeringValue(L"25", message));
  EXPECT_EQ(rig.Boundary(3)->GetFloatValue(), 0.25f);
  EXPECT_EQ(rig.Range(2), Bounds(double(Tenth(1)) + 0.0001, double(0.25f) - 0.0001));
  EXPECT_EQ(rig.Range(4), Bounds(double(0.25f) + 0.0001, double(Tenth(5)) - 0.0001));
  // The ends stay within the table's outer bounds, -100.00 and 300.00 shown.
  EXPECT_FALSE(rig.Boundary(1)->SetFromEngineeringValue(L"-100.01", message));
  EXPECT_TRUE(rig.Boundary(1)->SetFromEngineeringValue(L"-100", message));
  EXPECT_FALSE(rig.Boundary(16)->SetFromEngineeringValue(L"300.01", message));
  EXPECT_TRUE(rig.Boundary(16)->SetFromEngineeringValue(L"300", message));
}

TEST(TravelSegmentUpdaters, AWriteAnnouncesBothBoundsOfEachNeighbourThenTheValue) {
  SegmentsRig rig;
  rig.Ascending();
  EventRig ui;
  // Connected only after the start-up pass and the ascending writes, so their events are not
  // received.
  rig.memory.SetEventSink(ui.Manager());
  rig.memory.AddListener(kListener);
  // An id is listed once for each bound that is announced. Boundaries 1 and 16 appear once as
  // neighbours, because their outer bound stays the table's.
  const std::pair<ULONG, std::vector<ULONG>> writes[] = {
      {5, {Seg(4), Seg(4), Seg(6), Seg(6)}}, {1, {Seg(2), Seg(2)}}, {16, {Seg(15), Seg(15)}},
      {2, {Seg(1), Seg(3), Seg(3)}},        {15, {Seg(14), Seg(14), Seg(16)}},
  };
  for (const auto& [k, announced] : writes) {
    SCOPED_TRACE(k);
    rig.Boundary(k)->SetFloatValue(Tenth(k) + 0.01f);
    ReceivedEvents events = ui.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), (ReceivedEvent{130, std::to_wstring(Seg(k))}));
    events.pop_back();
    std::vector<ULONG> ids;
    for (const ReceivedEvent& event : events) {
      EXPECT_EQ(event.code, 110);
      ids.push_back(std::stoul(event.text));
    }
    // The order among the neighbours is left open; only the value event has to come last.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, announced);
  }
}

TEST(TravelSegmentUpdaters, RulesWithoutTheirOwnerInTheMemoryDoNothing) {
  // No table is loaded, so the rules find neither their own boundary nor its neighbours. An end
  // rule and an inner one are tried.
  CVirtualMemory empty(nullptr, nullptr, L"OnlineParameters", true);
  CUpdater_v_travel_seg1 first(&empty, nullptr);
  CUpdater_v_travel_seg8 eighth(&empty, nullptr);
  EXPECT_NO_THROW(first.Update());
  EXPECT_NO_THROW(eighth.Update());
}

}  // namespace
