// The process-wide registry of bus-information prototypes: an ordered map from protocol id to
// a prototype that the bus-information factory clones for protocols it does not build itself.
// It is built empty when the library is loaded and destroyed, prototypes included, at unload.
#pragma once

#include <memory>

#include "platform/com/Bstr.h"

class CBusInformation;

namespace BusInformationRegistry {

// Registers (replaces) the prototype of a protocol id. The pointer carries its own deleter, so
// the registry can destroy prototypes of a class it does not know.
void Register(const _bstr_t& protocolId, std::shared_ptr<CBusInformation> prototype);
// The prototype of the protocol id (compared exactly), null when none is registered.
std::shared_ptr<CBusInformation> Find(const _bstr_t& protocolId);
// Destroys every prototype.
void Clear();

}  // namespace BusInformationRegistry
