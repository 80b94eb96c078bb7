// The updaters of the two characteristic series of 16 points (input 36 to 51, output 52 to 67),
// one class per point, attached to that point. They differ only in their owner; the rule and the
// order in which each serves its neighbours are shared data.
#pragma once

#include "DtmSpecific/Updaters.h"

// When the point's value changes, the limits (range 0) of its neighbours are derived again from
// their own neighbours: the minimum of point j is the value of point j - 1 plus 0.0001, not below
// -199.99; the maximum of point j the value of point j + 1 minus 0.0001, not above 199.99. The
// minimum of point 1 and the maximum of point 16 are never written. The neighbours are served in
// the order that CharacteristicPointNeighboursOf gives for the owner; every bound is written, also
// when it keeps its value, which raises the neighbour's attribute event.
class CCharacteristicPointUpdater : public CDescriptionUpdater {
 public:
  void Update() final;

  static constexpr double kGap = 0.0001;
  static constexpr double kLowestMinimum = -199.99;
  static constexpr double kHighestMaximum = 199.99;

 protected:
  // owner: the id of the point the updater is attached to.
  CCharacteristicPointUpdater(IVirtualMemory* memory, COperations* operations, ULONG owner);

 private:
  ULONG m_Owner;
};

// The limit rule on stored values, widened to double. A neighbour that is not a number yields the
// clamp.
double CharacteristicPointMinimum(double lowerNeighbour);
double CharacteristicPointMaximum(double upperNeighbour);

// The neighbours of a point whose limits its updater derives, in the order served; the second is
// 0 for the two end points of a series. Throws std::out_of_range for an id that is not a point.
struct CharacteristicPointNeighbours {
  ULONG first;
  ULONG second;
};
CharacteristicPointNeighbours CharacteristicPointNeighboursOf(ULONG owner);

#define DECLARE_CHARACTERISTIC_POINT_UPDATER(owner, id)                                  \
  class CUpdater_##owner final : public CCharacteristicPointUpdater {                     \
   public:                                                                                \
    CUpdater_##owner(IVirtualMemory* memory, COperations* operations)                     \
        : CCharacteristicPointUpdater(memory, operations, id) {}                          \
  };

DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_in1_data4, 36)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_in2_data4, 37)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_in3_data4, 38)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_in4_data4, 39)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_in5_data4, 40)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_in6_data4, 41)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_in7_data4, 42)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_in8_data4, 43)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_in9_data4, 44)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_in10_data4, 45)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_in11_data4, 46)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_in12_data4, 47)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_in13_data4, 48)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_in14_data4, 49)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_in15_data4, 50)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_in16_data4, 51)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_out1_data4, 52)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_out2_data4, 53)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_out3_data4, 54)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_out4_data4, 55)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_out5_data4, 56)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_out6_data4, 57)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_out7_data4, 58)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_out8_data4, 59)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_out9_data4, 60)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_out10_data4, 61)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_out11_data4, 62)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_out12_data4, 63)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_out13_data4, 64)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_out14_data4, 65)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_out15_data4, 66)
DECLARE_CHARACTERISTIC_POINT_UPDATER(rlm_out16_data4, 67)

#undef DECLARE_CHARACTERISTIC_POINT_UPDATER
