#include "DtmSpecific/Updaters.h"

#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"

namespace {

constexpr ULONG kValveCharacteristic = 11;
constexpr ULONG kActuatorSize = 14;
constexpr ULONG kHysteresisSize = 15;
constexpr ULONG kP = 25, kI = 26, kD = 27, kGE = 28, kGP = 29, kGI = 30, kGD = 31;
constexpr ULONG kFirstPoint = 36, kLastPoint = 67;

// The user-defined characteristic, whose points the user sets.
constexpr ULONG kUserCharacteristic = 3;

void Show(IVirtualMemory* memory, ULONG id, bool visible) { memory->GetPrimitiveParameter(id)->SetVisible(visible); }

// ge_data4 counts as zero when it is shown as "0.00" (its format and factor make that any stored
// value below 0.00005).
bool GainIsZero(IVirtualMemory* memory) {
  return memory->GetPrimitiveParameter(kGE)->GetEngineeringValue() == _bstr_t(L"0.00");
}

bool SizeIsZero(IVirtualMemory* memory) {
  return memory->GetPrimitiveParameter(kActuatorSize)->GetValueWrapper()->GetUInt32() == 0;
}

}  // namespace

void CUpdater_valve_chara_byte::Update() {
  if (!m_Memory->Contains(kValveCharacteristic)) return;
  const bool visible =
      m_Memory->GetPrimitiveParameter(kValveCharacteristic)->GetValueWrapper()->GetUInt32() == kUserCharacteristic;
  for (ULONG id = kFirstPoint; id <= kLastPoint; ++id) Show(m_Memory, id, visible);
}

void CUpdater_actuator_size::Update() {
  if (!m_Memory->Contains(kActuatorSize) || !m_Memory->Contains(kGE)) return;
  const bool gainZero = GainIsZero(m_Memory);
  const bool sizeZero = SizeIsZero(m_Memory);
  Show(m_Memory, kHysteresisSize, !sizeZero);
  Show(m_Memory, kD, sizeZero);
  Show(m_Memory, kI, sizeZero);
  Show(m_Memory, kGD, sizeZero && !gainZero);
  Show(m_Memory, kGE, sizeZero);
  Show(m_Memory, kP, sizeZero);
  Show(m_Memory, kGI, sizeZero && !gainZero);
  Show(m_Memory, kGP, sizeZero && !gainZero);
}

void CUpdater_GE::Update() {
  if (!m_Memory->Contains(kActuatorSize) || !m_Memory->Contains(kGE)) return;
  // The gain-scheduled values belong to the tuning group that only size 0 shows; without looking
  // at the size, a pass (which runs this rule after actuator_size's) would show them alone.
  const bool visible = SizeIsZero(m_Memory) && !GainIsZero(m_Memory);
  Show(m_Memory, kGP, visible);
  Show(m_Memory, kGI, visible);
  Show(m_Memory, kGD, visible);
}
