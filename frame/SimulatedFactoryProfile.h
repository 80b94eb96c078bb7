// The simulated positioner's factory values: one value for every field it keeps, written from the
// command layouts on the wire. A new device starts with them, and ApplyFactoryProfile restores
// them; the four device types of the family share them.
//
// Chosen so that a value stored into the wrong place shows: no two float fields have the same
// value, every value lies inside what the device accepts, and the series that the device keeps in
// order ascend (the sixteen travel segments, both series of characteristic points, and each
// threshold pair has its high value above its low one).
#pragma once

#include <string>
#include <vector>

#include "frame/SimulatedHartCommands.h"

namespace frame::simulated {

struct FactoryValue {
  std::string field;  // a field or a masked field; a masked field after the field whose bits it is
  InitialValue value;
};

const std::vector<FactoryValue>& FactoryProfile();

}  // namespace frame::simulated
