// A small primitive parameter over one of the numeric value wrappers, chosen by value-type code, in
// place of the typed parameter classes; made and registered as the parameter factory does.
#pragma once

#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/VirtualMemory.h"

namespace devicemodel_test {

class TestParameter : public CPrimitiveParameter {
 public:
  // Codes 10-13, 18-21, 50 and 51; the wrapper reserves the value's bytes in the memory.
  TestParameter(IVirtualMemory* memory, LONG id, LONG valueType);

  // Zero bytes, written raw.
  void ResetToDefault() override;
  // The wrapper's text.
  _bstr_t GetEngineeringValue() override;
  // Decimal integers for the integer types, numbers for float and double, through the wrapper's
  // 32-bit or double setter; false with the failure's text otherwise.
  bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) override;
};

// A new test parameter registered in the memory under its id.
TestParameter* AddParameter(IVirtualMemory& memory, LONG id, LONG valueType);

}  // namespace devicemodel_test
