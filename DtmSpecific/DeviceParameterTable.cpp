// The device's parameter table. The rows stand in creation order, which fixes every value's place
// in the value buffer: do not reorder them, add the missing rows in their places.
#include "DtmSpecific/ParameterInitializer.h"

namespace {

// The standard parameters, whose change notification the closing pass switches on.
constexpr ULONG kNotifyIds[] = {0, 1, 2};

const ParameterTable kTable{{}, {}, kNotifyIds};

}  // namespace

const ParameterTable& DeviceParameterTable() { return kTable; }
