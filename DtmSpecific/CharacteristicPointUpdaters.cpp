#include "DtmSpecific/CharacteristicPointUpdaters.h"

#include <stdexcept>
#include <string>

#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"

namespace {

constexpr ULONG kPoints = 16;
constexpr ULONG kFirstInput = 36;
constexpr ULONG kFirstOutput = 52;

// For each point of a series, the ids of the neighbours its updater serves, in order (0: none).
// The two series serve some neighbours in a different order, which shows in the order of the
// attribute events only.
constexpr CharacteristicPointNeighbours kInputOrder[kPoints] = {
    {37, 0},  {38, 36}, {37, 39}, {38, 40}, {41, 39}, {42, 40}, {41, 43}, {42, 44},
    {45, 43}, {44, 46}, {45, 47}, {48, 46}, {47, 49}, {48, 50}, {51, 49}, {50, 0},
};
constexpr CharacteristicPointNeighbours kOutputOrder[kPoints] = {
    {53, 0},  {54, 52}, {55, 53}, {56, 54}, {57, 55}, {56, 58}, {57, 59}, {60, 58},
    {61, 59}, {60, 62}, {61, 63}, {64, 62}, {65, 63}, {64, 66}, {65, 67}, {66, 0},
};

ULONG SeriesStart(ULONG id) {
  if (id >= kFirstInput && id < kFirstInput + kPoints) return kFirstInput;
  if (id >= kFirstOutput && id < kFirstOutput + kPoints) return kFirstOutput;
  throw std::out_of_range("Parameter " + std::to_string(id) + " is no characteristic point");
}

CNumericParameter* Point(IVirtualMemory* memory, ULONG id) {
  auto* point = dynamic_cast<CNumericParameter*>(memory->GetNumericParameter(id));
  if (!point) throw std::runtime_error("Parameter " + std::to_string(id) + " is no numeric parameter");
  return point;
}

double StoredValue(IVirtualMemory* memory, ULONG id) { return Point(memory, id)->GetFloatValue(); }

}  // namespace

double CharacteristicPointMinimum(double lowerNeighbour) {
  const double minimum = lowerNeighbour + CCharacteristicPointUpdater::kGap;
  return minimum > CCharacteristicPointUpdater::kLowestMinimum ? minimum : CCharacteristicPointUpdater::kLowestMinimum;
}

double CharacteristicPointMaximum(double upperNeighbour) {
  // Written as the test that passes, so that a neighbour that is not a number gets the clamp: a
  // bound that is not a number would make the range check refuse every value.
  const double maximum = upperNeighbour - CCharacteristicPointUpdater::kGap;
  return maximum <= CCharacteristicPointUpdater::kHighestMaximum ? maximum : CCharacteristicPointUpdater::kHighestMaximum;
}

CharacteristicPointNeighbours CharacteristicPointNeighboursOf(ULONG owner) {
  const ULONG start = SeriesStart(owner);
  return (start == kFirstInput ? kInputOrder : kOutputOrder)[owner - start];
}

CCharacteristicPointUpdater::CCharacteristicPointUpdater(IVirtualMemory* memory, COperations* operations, ULONG owner)
    : CDescriptionUpdater(memory, operations), m_Owner(owner) {
  SeriesStart(owner);
}

void CCharacteristicPointUpdater::Update() {
  const ULONG start = SeriesStart(m_Owner);
  const ULONG last = start + kPoints - 1;
  const CharacteristicPointNeighbours neighbours = CharacteristicPointNeighboursOf(m_Owner);
  for (ULONG id : {neighbours.first, neighbours.second}) {
    if (id == 0) continue;
    CNumericParameter* point = Point(m_Memory, id);
    if (id > start) point->SetMinimumValue(CharacteristicPointMinimum(StoredValue(m_Memory, id - 1)), 0);
    if (id < last) point->SetMaximumValue(CharacteristicPointMaximum(StoredValue(m_Memory, id + 1)), 0);
  }
}
