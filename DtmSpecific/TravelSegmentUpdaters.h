// The updaters of the sixteen travel segment boundaries (124 to 139), one class per boundary,
// attached to it. They keep the boundaries strictly ascending: when a boundary's value changes,
// the ranges of its two neighbours are derived again from their own neighbours. The classes differ
// only in their owner; the rule and each boundary's clamp are shared data.
#pragma once

#include "DtmSpecific/Updaters.h"

// Boundary k (1 to 16) has the id 123 + k. The minimum of k (k >= 2) is the value of k - 1 plus the
// gap, not below the lowest end; the maximum of k (k <= 15) the value of k + 1 minus the gap, not
// above the clamp of k. The minimum of 1 and the maximum of 16 are the table's and never written.
// The updater of n derives the range of n + 1, then of n - 1 (minimum, then maximum); n's own
// range and value stay. Every bound is written, also when it keeps its value.
class CTravelSegmentUpdater : public CDescriptionUpdater {
 public:
  void Update() final;

  static constexpr ULONG kFirstId = 124;
  static constexpr ULONG kBoundaries = 16;
  static constexpr double kGap = 0.0001;
  static constexpr double kLowestMinimum = -1.0;

 protected:
  // boundary: 1 to 16.
  CTravelSegmentUpdater(IVirtualMemory* memory, COperations* operations, ULONG boundary);

 private:
  ULONG m_Boundary;
};

// The clamp of boundary k's maximum (1 to 15): 3.0, except 300.0 for boundary 8 as the device
// description defines it. Throws std::out_of_range outside 1 to 15.
double TravelSegmentClamp(ULONG boundary);

// The range rule on stored values, widened to double. A neighbour that is not a number yields the
// clamp.
double TravelSegmentMinimum(double lowerNeighbour);
double TravelSegmentMaximum(ULONG boundary, double upperNeighbour);

#define DECLARE_TRAVEL_SEGMENT_UPDATER(n)                                            \
  class CUpdater_v_travel_seg##n final : public CTravelSegmentUpdater {              \
   public:                                                                           \
    CUpdater_v_travel_seg##n(IVirtualMemory* memory, COperations* operations)        \
        : CTravelSegmentUpdater(memory, operations, n) {}                            \
  };

DECLARE_TRAVEL_SEGMENT_UPDATER(1)
DECLARE_TRAVEL_SEGMENT_UPDATER(2)
DECLARE_TRAVEL_SEGMENT_UPDATER(3)
DECLARE_TRAVEL_SEGMENT_UPDATER(4)
DECLARE_TRAVEL_SEGMENT_UPDATER(5)
DECLARE_TRAVEL_SEGMENT_UPDATER(6)
DECLARE_TRAVEL_SEGMENT_UPDATER(7)
DECLARE_TRAVEL_SEGMENT_UPDATER(8)
DECLARE_TRAVEL_SEGMENT_UPDATER(9)
DECLARE_TRAVEL_SEGMENT_UPDATER(10)
DECLARE_TRAVEL_SEGMENT_UPDATER(11)
DECLARE_TRAVEL_SEGMENT_UPDATER(12)
DECLARE_TRAVEL_SEGMENT_UPDATER(13)
DECLARE_TRAVEL_SEGMENT_UPDATER(14)
DECLARE_TRAVEL_SEGMENT_UPDATER(15)
DECLARE_TRAVEL_SEGMENT_UPDATER(16)

#undef DECLARE_TRAVEL_SEGMENT_UPDATER
