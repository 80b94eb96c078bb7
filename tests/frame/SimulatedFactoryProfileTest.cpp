// The simulated positioner's factory values and the transactions it keeps a record of.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "frame/SimulatedFactoryProfile.h"
#include "frame/SimulatedHartDevice.h"

namespace {

using frame::SimulatedHartDevice;
using frame::simulated::FactoryProfile;
using frame::simulated::FieldType;

// Distinct floats make a mix-up visible: a read that lands on another field cannot return the
// expected value. A new float field therefore needs a value that no other one has.
TEST(SimulatedFactoryProfile, NamesEveryFieldOnceAndNoTwoFloatsAlike) {
  std::map<std::string, int> named;
  // Counts the entries per name, so a field listed twice ends at 2 and is reported by name in the
  // next loop.
  for (const frame::simulated::FactoryValue& value : FactoryProfile()) ++named[value.field];
  for (const auto& [field, times] : named) EXPECT_EQ(times, 1) << field;
  for (const frame::simulated::FieldSpec& field : frame::simulated::Fields())
    EXPECT_EQ(named.count(field.name), 1u) << field.name << " has no factory value";
  // A masked field is a view of its group's bytes, which have a value of their own.
  for (const frame::simulated::MaskedFieldSpec& field : frame::simulated::MaskedFields())
    EXPECT_EQ(named.count(field.group), 1u) << field.group << " has no factory value";

  SimulatedHartDevice device;
  std::map<float, std::string> floats;
  for (const frame::simulated::FieldSpec& field : frame::simulated::Fields()) {
    if (field.type != FieldType::Float) continue;
    const float value = device.FloatField(field.name);
    // emplace keeps the earlier entry when the value is already there, so the message can name
    // both fields. The comparison is exact, so values that differ in their last bit count as
    // different.
    const auto [at, fresh] = floats.emplace(value, field.name);
    EXPECT_TRUE(fresh) << field.name << " has the value of " << at->second;
  }
}

TEST(SimulatedFactoryProfile, ANewDeviceHasTheFactoryValues) {
  SimulatedHartDevice device;
  struct Unsigned {
    const char* field;
    uint32_t value;
  };
  // Fixed numbers that other tests build on: the three counters at the end, with the rest at 0,
  // give the ratios 25, 25 and 50 that the command-line test expects.
  const Unsigned unsignedFields[] = {
      {"manufacturer_id", 0xE7}, {"device_type", 0x8B}, {"f_inst_mode", 0}, {"cmd133_byte0", 0x10},
      {"valve_chara_byte", 3}, {"cmd133_byte2", 0x40}, {"cmd133_byte3", 0x01}, {"actuator_action_byte", 1},
      {"positioner_action_byte", 0}, {"dummy_byte_cmd_133", 0}, {"valve_action_byte", 1}, {"actuator_size", 0},
      {"hysteresis_size", 1}, {"write_protect", 0}, {"cmd135_status", 0}, {"arg_diag_param_wr_travel", 8},
      {"v_travel_rate_count1", 1}, {"v_travel_rate_count2", 1}, {"v_travel_rate_count3", 2},
  };
  for (const Unsigned& u : unsignedFields) EXPECT_EQ(device.UnsignedField(u.field), u.value) << u.field;
  for (int n = 4; n <= 16; ++n) EXPECT_EQ(device.UnsignedField("v_travel_rate_count" + std::to_string(n)), 0u) << n;
  EXPECT_EQ(device.FloatField("sensor_damping_value"), 1.0f);
  EXPECT_EQ(device.TextField("tag"), "FCV-101");
  // For these texts, the date and the assembly number the test asks only that they are set, so
  // their values may change freely.
  for (const char* text : {"descriptor", "message"}) EXPECT_FALSE(device.TextField(text).empty()) << text;
  EXPECT_NE(device.DateField("date"), frame::HartDate{});
  EXPECT_NE(device.UnsignedField("final_assembly_number"), 0u);
}

TEST(SimulatedFactoryProfile, OrderedSeriesAscendAndHighThresholdsLieAboveLow) {
  SimulatedHartDevice device;
  for (const char* series : {"v_travel_seg", "rlm_in", "rlm_out"}) {
    // The number stands inside the names of two series and at the end of the third: rlm_in1_data4,
    // but v_travel_seg1.
    const std::string suffix = std::string(series).rfind("rlm_", 0) == 0 ? "_data4" : "";
    // Compares neighbours, 15 pairs for 16 points. Equal values fail as well, since the order has
    // to be strict.
    for (int n = 2; n <= 16; ++n) {
      const std::string lower = series + std::to_string(n - 1) + suffix;
      const std::string upper = series + std::to_string(n) + suffix;
      EXPECT_LT(device.FloatField(lower), device.FloatField(upper)) << upper;
    }
  }
  // The travel segments' first fifteen stay below 3 (above -1); the points inside -199.99 to 199.99.
  for (int n = 1; n <= 15; ++n) {
    const float segment = device.FloatField("v_travel_seg" + std::to_string(n));
    EXPECT_GT(segment, -1.0f);
    EXPECT_LT(segment, 3.0f);
  }
  const std::pair<const char*, const char*> pairs[] = {{"f_cutoff_high", "f_cutoff_low"},
                                                       {"v_cycle_hi", "v_cycle_lo"},
                                                       {"v_deviation_threshold_plus", "v_deviation_threshold_minus"},
                                                       {"v_temp_threshold_hi", "v_temp_threshold_lo"}};
  for (const auto& [high, low] : pairs) EXPECT_GT(device.FloatField(high), device.FloatField(low)) << high;
}

// Changes a text, a float and two unsigned fields, then compares all fields, not just these four,
// with a device that was never touched. A field that the restore changes wrongly therefore shows
// up too.
TEST(SimulatedFactoryProfile, ApplyRestoresEveryFieldAfterChanges) {
  SimulatedHartDevice fresh;
  SimulatedHartDevice device;
  device.SetTextField("tag", "OTHER");
  device.SetUnsignedField("actuator_size", 5);
  device.SetFloatField("v_travel_seg7", 2.5f);
  device.SetUnsignedField("v_travel_rate_count1", 99);
  device.ApplyFactoryProfile();
  for (const frame::simulated::FieldSpec& field : frame::simulated::Fields())
    EXPECT_EQ(device.Field(field.name), fresh.Field(field.name)) << field.name;
}

// Builds a request as the simulated device receives it; without bytes it selects no transaction,
// which the record shows as 0.
frame::HartRequest Transaction(BYTE command, std::vector<BYTE> bytes = {}) {
  frame::HartRequest request;
  request.kind = frame::HartRequestKind::Transaction;
  request.commandNumber = command;
  request.requestBytes = std::move(bytes);
  return request;
}

TEST(SimulatedServedTransactions, KeepsCommandAndSelectedTransactionInOrder) {
  SimulatedHartDevice device;
  // Makes the device answer command 3 as busy once, so that of the two requests for it below one
  // is recorded.
  device.AnswerBusy(3, 1);
  // The selected number is the first byte for 208 and 209 but the third for 130: {0, 0, 8} gives
  // 8, and no bytes give 0. The busy answer, 208 with 14 and command 99 leave no entry, so nine
  // requests give six.
  for (const frame::HartRequest& request :
       {Transaction(0), Transaction(208, {10}), Transaction(130, {0, 0, 8}), Transaction(130), Transaction(3),
        Transaction(3), Transaction(208, {14}), Transaction(99), Transaction(209, {16, 0, 0, 0, 0})})
    device.Decide(request);
  const std::vector<frame::ServedTransaction> expected = {{0, 0}, {208, 10}, {130, 8}, {130, 0}, {3, 0}, {209, 16}};
  EXPECT_EQ(device.ServedTransactions(), expected);
  // The request count includes the three requests that were not recorded as served.
  EXPECT_EQ(device.RequestCount(), 9u);
  device.ClearRequests();
  EXPECT_TRUE(device.ServedTransactions().empty());
}

}  // namespace
