#include "DtmSpecific/ThresholdUpdaters.h"

#include <stdexcept>
#include <string>

#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/VirtualMemory.h"

namespace {

// The clamps of three pairs are the partner's fixed bound moved by the gap; the cut-off points'
// clamps are their fixed bounds themselves.
constexpr ThresholdRule kRules[] = {
    {90, 91, true, 0.0001, 199.99},     {91, 90, false, 0.0001, -199.99},
    {105, 106, true, 0.0001, 0.9999},   {106, 105, false, 0.0001, -0.0999},
    {150, 151, true, 0.0001, 1.9999},   {151, 150, false, 0.0001, -0.9999},
    {154, 155, true, 0.01, 199.99},     {155, 154, false, 0.01, -99.99},
};

CNumericParameter* Numeric(IVirtualMemory* memory, ULONG id) {
  auto* number = dynamic_cast<CNumericParameter*>(memory->GetNumericParameter(id));
  if (!number) throw std::runtime_error("Parameter " + std::to_string(id) + " is no numeric parameter");
  return number;
}

}  // namespace

const ThresholdRule& ThresholdRuleOf(ULONG owner) {
  for (const ThresholdRule& rule : kRules)
    if (rule.owner == owner) return rule;
  throw std::out_of_range("Parameter " + std::to_string(owner) + " owns no threshold rule");
}

double ThresholdBound(const ThresholdRule& rule, double value) {
  // Written as the tests that pass, so that a value that is not a number gets the clamp.
  if (rule.setsMaximum) {
    const double maximum = value - rule.gap;
    return maximum <= rule.clamp ? maximum : rule.clamp;
  }
  const double minimum = value + rule.gap;
  return minimum >= rule.clamp ? minimum : rule.clamp;
}

CThresholdUpdater::CThresholdUpdater(IVirtualMemory* memory, COperations* operations, ULONG owner)
    : CDescriptionUpdater(memory, operations), m_Rule(ThresholdRuleOf(owner)) {}

void CThresholdUpdater::Update() {
  if (!m_Memory->Contains(m_Rule.owner)) return;
  const double value = Numeric(m_Memory, m_Rule.owner)->GetFloatValue();
  CNumericParameter* partner = Numeric(m_Memory, m_Rule.partner);
  const double bound = ThresholdBound(m_Rule, value);
  if (m_Rule.setsMaximum)
    partner->SetMaximumValue(bound, 0);
  else
    partner->SetMinimumValue(bound, 0);
}
