// CIndexParameter: a primitive parameter whose value is an index into an index array (value types
// 40 to 43: 8, 16, 24 and 32 bits). It names the id of its CHARTIndexArray, whose elements are the
// choices the user interfaces offer, and keeps its value in the unsigned value wrapper of its width.
// The parameter factory creates none; the description builders show it.
#pragma once

#include "DeviceModel/PrimitiveParameter.h"

class CIndexParameter : public CPrimitiveParameter {
 public:
  // A value type outside 40 to 43 throws std::invalid_argument. The value starts at 0.
  CIndexParameter(LONG id, const _bstr_t& name, LONG valueType, ULONG indexArrayId, IVirtualMemory* memory);

  ULONG GetIndexArrayId() const { return m_IndexArrayId; }

  // Writes 0.
  void ResetToDefault() override;
  // The value in decimal.
  _bstr_t GetEngineeringValue() override;
  // A decimal number of the width; never throws: a text that is no such number is refused with the
  // text of "EDMERROR_INVALID_NUMBER_FORMAT" and changes nothing.
  bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) override;

 private:
  ULONG m_IndexArrayId;
};
