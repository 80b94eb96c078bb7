// The updater of the instrument mode (87 f_inst_mode): the mode decides whether the configuration,
// tuning, characteristic-point and input-range values may be written.
#pragma once

#include <span>

#include "DtmSpecific/Updaters.h"

// When the mode changes, the 49 dependents become read and write in mode 0 and read only in
// mode 1; in the online memory, a mode whose value is not available counts as mode 1. Each run
// also stamps the dependents with the current time, as a value from the device is stamped, so
// that their online values count as fresh. A memory without the mode leaves everything alone.
class CUpdater_f_inst_mode final : public CDescriptionUpdater {
 public:
  CUpdater_f_inst_mode(IVirtualMemory* memory, COperations* operations) : CDescriptionUpdater(memory, operations) {}
  void Update() override;
};

// The dependents, ascending: 9 to 12, 14, 15, 25 to 31, 36 to 67 and 88 to 91.
std::span<const ULONG> InstrumentModeDependents();
