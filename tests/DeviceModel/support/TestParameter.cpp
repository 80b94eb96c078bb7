/*
 * Builds a numeric parameter whose behaviour follows from a value-type code: the constructor picks
 * the matching wrapper, and text then goes in and out through it, while the default is written as
 * raw bytes. AddParameter creates such a parameter and registers it under its id.
 */
#include "tests/DeviceModel/support/TestParameter.h"

#include <stdexcept>
#include <vector>

#include "DeviceModel/NumericValueWrappers.h"
#include "foundation/Conversions.h"
#include "platform/win32/Utf16.h"

namespace devicemodel_test {

namespace {
// A code outside the cases, such as 14, throws, so the constructor fails before a wrapper is set.
CValueWrapper* MakeWrapper(IVirtualMemory* memory, LONG id, LONG valueType) {
  switch (valueType) {
    case 10: return new CUInt8ValueWrapper(memory, id);
    case 11: return new CUInt16ValueWrapper(memory, id);
    case 12: return new CUInt24ValueWrapper(memory, id);
    case 13: return new CUInt32ValueWrapper(memory, id);
    case 18: return new CInt8ValueWrapper(memory, id);
    case 19: return new CInt16ValueWrapper(memory, id);
    case 20: return new CInt24ValueWrapper(memory, id);
    case 21: return new CInt32ValueWrapper(memory, id);
    case 50: return new CFloatValueWrapper(memory, id);
    case 51: return new CDoubleValueWrapper(memory, id);
    default: throw std::invalid_argument("no numeric value type");
  }
}
}  // namespace

TestParameter::TestParameter(IVirtualMemory* memory, LONG id, LONG valueType) : CPrimitiveParameter(memory, id) {
  SetValueType(valueType);
  SetValueWrapper(MakeWrapper(memory, id, valueType));
  SetKeepByteOrder(0);
  m_Name = (L"parameter_" + std::to_wstring(id)).c_str();
}

void TestParameter::ResetToDefault() {
  // Zero bytes mean 0 for the integer and floating types alike, in either byte order.
  const std::vector<BYTE> zeros(GetSize(), 0);
  SetRawValue(zeros.data());
}

_bstr_t TestParameter::GetEngineeringValue() { return GetValueWrapper()->GetValueAsText(); }

bool TestParameter::SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) {
  try {
    const LONG type = GetValueType();
    // Tested first because 50 and 51 would also pass the check for 18 and above. Type 19 then
    // takes the signed setter and type 11 the unsigned one.
    if (type == 50 || type == 51)
      GetValueWrapper()->SetDouble(CConversions::to_double(text));
    else if (type >= 18)
      GetValueWrapper()->SetInt32(CConversions::to_int(text));
    else
      GetValueWrapper()->SetUInt32(CConversions::to_uint(text));
    return true;
  } catch (const std::exception& e) {
    // Conversion and setter failures derived from std::exception become text here; other
    // exceptions reach the caller. On success the message stays untouched.
    message = platform::FromUtf8(e.what()).c_str();
    return false;
  }
}

TestParameter* AddParameter(IVirtualMemory& memory, LONG id, LONG valueType) {
  TestParameter* parameter = new TestParameter(&memory, id, valueType);
  memory.RegisterParameter(parameter, static_cast<ULONG>(id));
  return parameter;
}

}  // namespace devicemodel_test
