// The updaters of the four threshold pairs, which keep each high threshold above its low one: the
// cut-off points (90, 91), the cycle-count thresholds (105, 106), the deviation alarm thresholds
// (150, 151) and the temperature alarm thresholds (154, 155). One rule serves all eight; each
// class only names its owner, and the partner, the bound, the gap and the clamp are data.
#pragma once

#include "DtmSpecific/Updaters.h"

// The bound an owner's value gives its partner.
struct ThresholdRule {
  ULONG owner;
  ULONG partner;
  // True: the partner's maximum becomes the smaller of (value - gap) and the clamp; false: its
  // minimum the larger of (value + gap) and the clamp.
  bool setsMaximum;
  double gap;
  double clamp;
};

// The rule of an owner; throws std::out_of_range for an id that owns no threshold rule.
const ThresholdRule& ThresholdRuleOf(ULONG owner);

// The partner's bound for the owner's stored value, widened from the float. A value that is not a
// number gives the clamp, so that the partner's range never holds a bound that refuses everything.
double ThresholdBound(const ThresholdRule& rule, double value);

// When the owner's value changes, sets the one bound of range 0 of its partner that the rule names;
// the partner's other bound stays. An owner missing from the memory leaves everything alone.
class CThresholdUpdater : public CDescriptionUpdater {
 public:
  void Update() final;

 protected:
  CThresholdUpdater(IVirtualMemory* memory, COperations* operations, ULONG owner);

 private:
  const ThresholdRule& m_Rule;
};

#define DECLARE_THRESHOLD_UPDATER(owner, id)                                         \
  class CUpdater_##owner final : public CThresholdUpdater {                          \
   public:                                                                           \
    CUpdater_##owner(IVirtualMemory* memory, COperations* operations)                \
        : CThresholdUpdater(memory, operations, id) {}                               \
  };

DECLARE_THRESHOLD_UPDATER(f_cutoff_high, 90)
DECLARE_THRESHOLD_UPDATER(f_cutoff_low, 91)
DECLARE_THRESHOLD_UPDATER(v_cycle_hi, 105)
DECLARE_THRESHOLD_UPDATER(v_cycle_lo, 106)
DECLARE_THRESHOLD_UPDATER(v_deviation_threshold_plus, 150)
DECLARE_THRESHOLD_UPDATER(v_deviation_threshold_minus, 151)
DECLARE_THRESHOLD_UPDATER(v_temp_threshold_hi, 154)
DECLARE_THRESHOLD_UPDATER(v_temp_threshold_lo, 155)

#undef DECLARE_THRESHOLD_UPDATER
