#include "DtmSpecific/InstrumentModeUpdater.h"

#include <iterator>

#include "DeviceModel/ParameterBase.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"

namespace {

constexpr ULONG kInstrumentMode = 87;

// The mode in which the dependents may be written.
constexpr ULONG kWritableMode = 0;

constexpr LONG kRead = 0;
constexpr LONG kReadWrite = 2;

constexpr ULONG kDependents[] = {
    9,  10, 11, 12, 14, 15, 25, 26, 27, 28, 29, 30, 31, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
    48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 88, 89, 90, 91,
};
static_assert(std::size(kDependents) == 49);

}  // namespace

std::span<const ULONG> InstrumentModeDependents() { return kDependents; }

void CUpdater_f_inst_mode::Update() {
  if (!m_Memory->Contains(kInstrumentMode)) return;
  CPrimitiveParameter* mode = m_Memory->GetPrimitiveParameter(kInstrumentMode);
  // Online, a mode that the device has not (or no longer validly) sent does not open the values.
  const bool unavailable = !mode->IsValueAvailable() && m_Memory->IsOnline();
  const LONG handling = mode->GetValueWrapper()->GetUInt32() == kWritableMode && !unavailable ? kReadWrite : kRead;
  for (ULONG id : kDependents) m_Memory->GetPrimitiveParameter(id)->SetHandling(handling);
  const LONGLONG now = CParameterBase::CurrentTimeStamp();
  for (ULONG id : kDependents) m_Memory->GetPrimitiveParameter(id)->SetTimeStamp(now);
}
