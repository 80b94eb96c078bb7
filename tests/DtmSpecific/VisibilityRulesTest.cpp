// The visibility rules of actuator_size (14), ge_data4 (28) and valve_chara_byte (11) on the
// device's own table: which of hysteresis_size (15), the tuning values (25 to 31) and the
// characteristic points (36 to 67) show, whatever order the writes and the passes run in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "DtmSpecific/Updaters.h"
#include "tests/DeviceModel/support/EventRig.h"

namespace {

using devicemodel_test::EventRig;
using devicemodel_test::kListener;
using devicemodel_test::ReceivedEvents;

// The online memory after the table and the start-up pass over the updaters.
struct RulesRig {
  RulesRig() : memory(nullptr, &services, L"OnlineParameters", true) {
    CParameterInitializer(&memory, &services, nullptr).Initialize();
    memory.InitializeUpdaters(nullptr);
  }
  void SetSize(BYTE size) { memory.GetPrimitiveParameter(14)->GetValueWrapper()->SetUInt8(size); }
  void SetGain(float gain) { dynamic_cast<CNumericParameter*>(memory.GetParameter(28))->SetFloatValue(gain); }
  void SetCharacteristic(BYTE value) { memory.GetPrimitiveParameter(11)->GetValueWrapper()->SetUInt8(value); }
  bool Visible(ULONG id) { return memory.GetPrimitiveParameter(id)->IsVisible(); }
  // The visibility of 15 and 25 to 31, in that order.
  std::vector<bool> Group() {
    std::vector<bool> shown;
    for (ULONG id : {15u, 25u, 26u, 27u, 28u, 29u, 30u, 31u}) shown.push_back(Visible(id));
    return shown;
  }

  CCommonServices services;
  CVirtualMemory memory;
};

//                                      15     25    26    27    28    29     30     31
const std::vector<bool> kTuning = {false, true, true, true, true, false, false, false};
const std::vector<bool> kTuningWithGains = {false, true, true, true, true, true, true, true};
const std::vector<bool> kHysteresisOnly = {true, false, false, false, false, false, false, false};

TEST(VisibilityRules, TheStartUpPassShowsTheTuningWithoutGains) {
  RulesRig rig;
  EXPECT_EQ(rig.Group(), kTuning);
}

TEST(VisibilityRules, SizeAndGainDecideTheGroupInWhateverOrderTheyArrive) {
  struct Case {
    BYTE size;
    float gain;
    std::vector<bool> shown;
  };
  const Case cases[] = {
      {0, 0.0f, kTuning},
      {0, 0.00004f, kTuning},  // shown as "0.00"
      {0, 0.0001f, kTuningWithGains},
      {0, 1.0f, kTuningWithGains},
      {5, 0.0f, kHysteresisOnly},
      {5, 0.0001f, kHysteresisOnly},
      {9, 0.5f, kHysteresisOnly},
      {1, 0.00004f, kHysteresisOnly},
  };
  using Order = std::function<void(RulesRig&, const Case&)>;
  const std::pair<const char*, Order> orders[] = {
      {"size then gain", [](RulesRig& rig, const Case& c) { rig.SetSize(c.size); rig.SetGain(c.gain); }},
      {"gain then size", [](RulesRig& rig, const Case& c) { rig.SetGain(c.gain); rig.SetSize(c.size); }},
      {"then a pass", [](RulesRig& rig, const Case& c) { rig.SetSize(c.size); rig.SetGain(c.gain); rig.memory.RunAllUpdaters(); }},
      // Another gain first, so that the last write changes the value and runs the rule.
      {"gain changed last", [](RulesRig& rig, const Case& c) { rig.SetGain(0.75f); rig.SetSize(c.size); rig.SetGain(c.gain); }},
  };
  for (const Case& c : cases) {
    for (const auto& [name, order] : orders) {
      SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.gain) + " " + name);
      RulesRig rig;
      order(rig, c);
      EXPECT_EQ(rig.Group(), c.shown);
    }
  }
}

TEST(VisibilityRules, OnlyTheUserCharacteristicShowsThePoints) {
  RulesRig rig;
  for (BYTE value : {3, 0, 3, 1, 2, 3}) {
    SCOPED_TRACE(value);
    rig.SetCharacteristic(value);
    for (ULONG id = 36; id <= 67; ++id) {
      SCOPED_TRACE(id);
      EXPECT_EQ(rig.Visible(id), value == 3);
    }
    // Neighbouring rows keep theirs.
    EXPECT_TRUE(rig.Visible(35));
    EXPECT_TRUE(rig.Visible(68));
  }
}

TEST(VisibilityRules, EachVisibilityWriteIsAnnouncedBeforeTheOwnersValueEvent) {
  RulesRig rig;
  EventRig ui;
  rig.memory.SetEventSink(ui.Manager());
  rig.memory.AddListener(kListener);
  rig.SetSize(5);
  EXPECT_EQ(ui.Events(), (ReceivedEvents{{110, L"15"},
                                         {110, L"27"},
                                         {110, L"26"},
                                         {110, L"31"},
                                         {110, L"28"},
                                         {110, L"25"},
                                         {110, L"30"},
                                         {110, L"29"},
                                         {130, L"14"}}));
  rig.SetGain(0.5f);
  EXPECT_EQ(ui.Events(), (ReceivedEvents{{110, L"29"}, {110, L"30"}, {110, L"31"}, {130, L"28"}}));
  // The same value again changes nothing and runs nothing.
  rig.SetGain(0.5f);
  EXPECT_EQ(ui.Events(), ReceivedEvents());
}

TEST(VisibilityRules, ARuleWhoseSourceIsMissingDoesNothing) {
  CCommonServices services;
  CVirtualMemory memory(nullptr, &services, L"OnlineParameters", true);
  // Nothing of the table is there: neither rule may reach for a target.
  CUpdater_actuator_size size(&memory, nullptr);
  CUpdater_GE gain(&memory, nullptr);
  CUpdater_valve_chara_byte characteristic(&memory, nullptr);
  EXPECT_NO_THROW(size.OnValueSet());
  EXPECT_NO_THROW(gain.OnRawValueSet());
  EXPECT_NO_THROW(characteristic.OnValueSet());
}

}  // namespace
