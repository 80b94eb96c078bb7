// The device description's dependency rules. Each CUpdater_<owner> is attached to its owner
// parameter and runs Update after every write that changed the owner's value (typed or raw) and
// in the memory's passes over all updaters. A rule re-reads what it needs from its memory every
// time and keeps nothing between runs; it changes visibility only, never a value.
#pragma once

#include "DeviceModel/UpdaterBase.h"
#include "platform/win32/WinTypes.h"

// The shared shape: both value-set notifications run Update.
class CDescriptionUpdater : public CUpdaterBase {
 public:
  void OnValueSet() override { Update(); }
  void OnRawValueSet() override { Update(); }
  virtual void Update() = 0;

 protected:
  CDescriptionUpdater(IVirtualMemory* memory, COperations* operations) : CUpdaterBase(memory, operations) {}
};

// Owner 11 valve_chara_byte: the 32 characteristic points (36 to 67) are visible exactly when the
// user-defined characteristic (3) is chosen.
class CUpdater_valve_chara_byte final : public CDescriptionUpdater {
 public:
  CUpdater_valve_chara_byte(IVirtualMemory* memory, COperations* operations) : CDescriptionUpdater(memory, operations) {}
  void Update() override;
};

// Owner 14 actuator_size: with size 0 the control-tuning values 25 to 28 show and hysteresis_size
// (15) hides, with any other size the reverse; the gain-scheduled values 29 to 31 show with size 0
// and a ge_data4 (28) that is not shown as "0.00".
class CUpdater_actuator_size final : public CDescriptionUpdater {
 public:
  CUpdater_actuator_size(IVirtualMemory* memory, COperations* operations) : CDescriptionUpdater(memory, operations) {}
  void Update() override;
};

// Owner 28 ge_data4: the visibility of 29 to 31 by the same condition as actuator_size's rule
// (size 0 and ge_data4 not shown as "0.00"), so that the order in which the two run does not
// matter.
class CUpdater_GE final : public CDescriptionUpdater {
 public:
  CUpdater_GE(IVirtualMemory* memory, COperations* operations) : CDescriptionUpdater(memory, operations) {}
  void Update() override;
};
