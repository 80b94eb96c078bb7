// The device's whole parameter table as one: how many parameters of each kind it makes, which of
// them carry updaters, scale factors, signal types, change notification and a pre-read action;
// where every value lies in the three kinds of memory (online and offline after the standard HART
// parameters, a method's working memory without them); and a working memory on which every updater
// pass runs. The expected figures are typed here from the device's documentation.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "DeviceModel/BinaryBuffer.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/ParameterBase.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "tests/DtmSpecific/TableRig.h"
#include "tests/support/CapturingLogger.h"

namespace {

using dtmspecific_test::TableRig;

std::set<ULONG> Range(ULONG first, ULONG last) {
  std::set<ULONG> ids;
  for (ULONG id = first; id <= last; ++id) ids.insert(id);
  return ids;
}

std::set<ULONG> Union(std::initializer_list<std::set<ULONG>> parts) {
  std::set<ULONG> all;
  for (const auto& part : parts) all.insert(part.begin(), part.end());
  return all;
}

// The owners of the 60 rules.
const std::set<ULONG> kUpdaterOwners =
    Union({{11, 14, 28}, Range(36, 67), {87, 90, 91, 105, 106}, Range(124, 139), {150, 151, 154, 155}});

// The primitive parameters of the table: 4 to 241 without the three unused ids.
const std::set<ULONG> kPrimitiveIds = [] {
  std::set<ULONG> ids = Range(4, 241);
  for (ULONG unused : {172u, 202u, 229u}) ids.erase(unused);
  return ids;
}();

TEST(WholeTable, CountsOfKindsUpdatersFactorsSignalTypesNotificationAndActions) {
  TableRig rig(true, true);
  size_t primitive = 0, collections = 0, arrays = 0, numeric = 0, percent = 0;
  std::set<ULONG> primitiveIds, withUpdaters, inputSignals, notifying, silent, preRead;
  std::map<ULONG, size_t> updaterCounts;
  for (ULONG id : rig.Ids()) {
    CParameterBase* parameter = rig.memory.GetParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    (parameter->IsNotifyEnabled() ? notifying : silent).insert(id);
    if (id <= 2) continue;  // the standard HART parameters are not the table's
    switch (parameter->GetKind()) {
      case 4:
        ++collections;
        continue;
      case 5:
        ++arrays;
        continue;
      default:
        break;
    }
    ASSERT_EQ(parameter->GetKind(), 1) << id;
    auto* value = dynamic_cast<CPrimitiveParameter*>(parameter);
    ASSERT_NE(value, nullptr) << id;
    ++primitive;
    primitiveIds.insert(id);
    if (value->HasUpdaters()) {
      withUpdaters.insert(id);
      updaterCounts[id] = value->GetUpdaters().size();
    }
    if (value->GetExtraFlags() != 0) {
      EXPECT_EQ(value->GetExtraFlags(), 1) << id;
      inputSignals.insert(id);
    }
    if (value->GetPreReadAction() != 0) preRead.insert(id);
    if (auto* number = dynamic_cast<CNumericParameter*>(value)) {
      ++numeric;
      if (number->GetFactor() == 100.0) ++percent;
      else EXPECT_EQ(number->GetFactor(), 1.0) << id;
    }
  }
  EXPECT_EQ(primitive + collections + arrays, 238u);
  EXPECT_EQ(primitive, 235u);
  EXPECT_EQ(collections, 2u);
  EXPECT_EQ(arrays, 1u);
  EXPECT_EQ(primitiveIds, kPrimitiveIds);

  EXPECT_EQ(kUpdaterOwners.size(), 60u);
  EXPECT_EQ(withUpdaters, kUpdaterOwners);
  for (const auto& [id, count] : updaterCounts) EXPECT_EQ(count, 1u) << id;

  EXPECT_EQ(numeric, 175u);
  EXPECT_EQ(percent, 90u);
  EXPECT_EQ(inputSignals, Range(76, 80));

  std::set<ULONG> expectedNotifying = kPrimitiveIds;
  expectedNotifying.erase(237);
  expectedNotifying.insert({0, 1, 2});
  EXPECT_EQ(notifying.size(), 237u);
  EXPECT_EQ(notifying, expectedNotifying);
  EXPECT_EQ(silent, (std::set<ULONG>{237, 41000, 41001, 46000}));

  EXPECT_EQ(preRead, std::set<ULONG>{124});
  EXPECT_EQ(rig.As<CPrimitiveParameter>(124)->GetPreReadAction(), 20013);
}

// (id, offset, width) of the values on a memory without the standard parameters.
struct Place {
  ULONG id;
  LONG offset;
  ULONG width;
};
const Place kLayout[] = {
    {237, 0, 32},  {4, 32, 1},    {9, 37, 1},    {18, 46, 4},   {36, 118, 4},  {68, 246, 4},  {81, 286, 3},
    {84, 294, 4},  {94, 331, 9},  {95, 340, 2},  {124, 448, 4}, {168, 612, 3}, {171, 621, 2}, {173, 623, 1},
    {174, 624, 4}, {190, 688, 3}, {192, 692, 1}, {208, 707, 1}, {209, 708, 1}, {238, 720, 1}, {219, 725, 24},
    {220, 749, 12}, {221, 761, 3}, {224, 766, 3}, {230, 773, 1}, {236, 779, 1},
};

TEST(WholeTable, TheValueBufferLayoutIsTheSameInEveryMemoryBehindTheStandardParameters) {
  const struct {
    const char* name;
    bool online;
    bool standard;
    ULONG length;
    LONG shift;
  } memories[] = {
      {"working memory", true, false, 780, 0},
      {"online", true, true, 788, 8},
      {"offline", false, true, 788, 8},
  };
  for (const auto& m : memories) {
    SCOPED_TRACE(m.name);
    TableRig rig(m.online, m.standard);
    EXPECT_EQ(rig.memory.GetBuffer(false)->GetLength(), m.length);
    for (const Place& place : kLayout) {
      SCOPED_TRACE(place.id);
      CValueWrapper* value = rig.As<CPrimitiveParameter>(place.id)->GetValueWrapper();
      EXPECT_EQ(value->GetAddress(), place.offset + m.shift);
      EXPECT_EQ(value->GetSize(), place.width);
    }
    if (m.standard) {
      const Place standard[] = {{1, 0, 1}, {2, 1, 6}, {0, 7, 1}};
      for (const Place& place : standard) {
        SCOPED_TRACE(place.id);
        CValueWrapper* value = rig.As<CPrimitiveParameter>(place.id)->GetValueWrapper();
        EXPECT_EQ(value->GetAddress(), place.offset);
        EXPECT_EQ(value->GetSize(), place.width);
      }
    }
  }
  // Every value, not only the listed ones, sits at the same place behind the standard parameters.
  TableRig working(true, false);
  TableRig online(true, true);
  TableRig offline(false, true);
  for (ULONG id : kPrimitiveIds) {
    SCOPED_TRACE(id);
    const LONG at = working.As<CPrimitiveParameter>(id)->GetValueWrapper()->GetAddress();
    EXPECT_EQ(online.As<CPrimitiveParameter>(id)->GetValueWrapper()->GetAddress(), at + 8);
    EXPECT_EQ(offline.As<CPrimitiveParameter>(id)->GetValueWrapper()->GetAddress(), at + 8);
  }
}

TEST(WholeTable, AWorkingMemoryWithoutTheStandardParametersRunsEveryUpdaterPass) {
  CapturingLogger log;
  TableRig rig(true, false);
  EXPECT_FALSE(rig.memory.Contains(0));
  EXPECT_FALSE(rig.memory.Contains(1));
  EXPECT_FALSE(rig.memory.Contains(2));
  EXPECT_EQ(rig.memory.GetBuffer(false)->GetLength(), 780u);
  EXPECT_NO_THROW(rig.memory.InitializeUpdaters(nullptr));
  EXPECT_NO_THROW(rig.memory.RunAllUpdaters());
  EXPECT_NO_THROW(rig.memory.RunAllUpdaters());
  for (const LoggedEntry& entry : log.Entries()) EXPECT_GT(entry.level, 1) << entry.message;
  // The rules did their work on it: mode 1 (the default) leaves the mode's dependents read only,
  // and the cut-off pair has the bounds of two zero values.
  EXPECT_EQ(rig.As<CPrimitiveParameter>(9)->GetHandling(), 0);
  EXPECT_DOUBLE_EQ(rig.As<CNumericParameter>(90)->GetRanges()->GetMinimum(), 0.0001);
  EXPECT_DOUBLE_EQ(rig.As<CNumericParameter>(91)->GetRanges()->GetMaximum(), -0.0001);
}

}  // namespace
