/*
 * Stores a double in a parameter of the working memory, choosing the setter by the parameter's
 * value type. Execute looks the parameter up, refuses non-finite values for integer types and
 * narrows the rest through LowBits. m_Result tells the caller whether a setter was reached.
 */
#include "DeviceModel/BuiltInValueAssign.h"

#include <cmath>
#include <cstdint>

#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"

namespace {

// The value truncated toward zero, modulo 2^32 (two's complement low bits), without a
// floating-to-integer conversion out of range. The value is finite.
uint32_t LowBits(double value) {
  constexpr double kWrap = 4294967296.0;
  // For -1.5 this gives -1, and adding 2^32 gives 4294967295, whose low 8 bits are 255.
  double wrapped = std::fmod(std::trunc(value), kWrap);  // exact, in (-2^32, 2^32)
  if (wrapped < 0) wrapped += kWrap;                     // exact, in [0, 2^32]
  // The cast below is undefined for 2^32 itself, so that value must become 0.
  if (wrapped >= kWrap) wrapped = 0;
  return static_cast<uint32_t>(wrapped);
}

}  // namespace

void CBuiltInValueAssign::Execute() {
  // Cleared first, so each early return below reports 0.
  m_Result = 0;
  CPrimitiveParameter* parameter = nullptr;
  try {
    parameter = m_pWorkingMemory ? m_pWorkingMemory->GetNumericParameter(m_ParameterId) : nullptr;
  } catch (...) {
    // A lookup that throws counts as an unknown parameter; errors from the setters further down
    // are not caught.
    return;
  }
  if (!parameter) return;
  CValueWrapper* wrapper = parameter->GetValueWrapper();
  auto* numeric = dynamic_cast<CNumericParameter*>(parameter);
  const LONG type = parameter->GetValueType();
  // Must list every type whose case calls LowBits, which needs a finite value.
  const bool integer = (type >= 10 && type <= 13) || (type >= 40 && type <= 43) || (type >= 18 && type <= 21);
  if (integer && !std::isfinite(m_Value)) return;
  switch (type) {
    case 10:
    case 40:
      wrapper->SetUInt8(static_cast<BYTE>(LowBits(m_Value) & 0xFFu));
      break;
    case 11:
    case 41:
      wrapper->SetUInt16(static_cast<USHORT>(LowBits(m_Value) & 0xFFFFu));
      break;
    case 12:
    case 13:
    case 42:
    case 43:
      wrapper->SetUInt32(static_cast<ULONG>(LowBits(m_Value)));
      break;
    case 18:
      // The bits are reread as signed: 200 is stored as -56.
      wrapper->SetInt8(static_cast<signed char>(static_cast<int8_t>(static_cast<uint8_t>(LowBits(m_Value)))));
      break;
    case 19: {
      // 40000 becomes 40000 - 65536 = -25536. A numeric parameter takes the value through its own
      // setter, others through the wrapper.
      const auto bits = static_cast<SHORT>(static_cast<int16_t>(static_cast<uint16_t>(LowBits(m_Value))));
      if (numeric)
        numeric->SetInt16Value(bits);
      else
        wrapper->SetInt16(bits);
      break;
    }
    case 20:
      wrapper->SetInt32(static_cast<LONG>(static_cast<int32_t>(LowBits(m_Value))));
      break;
    case 21: {
      const auto bits = static_cast<LONG>(static_cast<int32_t>(LowBits(m_Value)));
      if (numeric)
        numeric->SetInt32Value(bits);
      else
        wrapper->SetInt32(bits);
      break;
    }
    // NaN and infinities are let through for types 50 and 51.
    case 50:
      if (numeric)
        numeric->SetFloatValue(static_cast<float>(m_Value));
      else
        wrapper->SetFloat(static_cast<float>(m_Value));
      break;
    case 51:
      wrapper->SetDouble(m_Value);
      break;
    default:
      return;  // no number to store
  }
  m_Result = 1;
}
