/*
 * Holds an unsigned index of 8 to 32 bits and converts it to and from decimal text. The
 * constructor picks the value wrapper from the value type; reset, reading and writing then all go
 * through that wrapper.
 */
#include "DeviceModel/IndexParameter.h"

#include <stdexcept>

#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/NumericValueWrappers.h"
#include "foundation/LanguageSupport.h"

namespace {

CValueWrapper* MakeIndexWrapper(IVirtualMemory* memory, LONG id, LONG valueType) {
  switch (valueType) {
    case 40: return new CUInt8ValueWrapper(memory, id);
    case 41: return new CUInt16ValueWrapper(memory, id);
    case 42: return new CUInt24ValueWrapper(memory, id);
    case 43: return new CUInt32ValueWrapper(memory, id);
    default: throw std::invalid_argument("Index parameters have the value types 40 to 43");
  }
}

}  // namespace

CIndexParameter::CIndexParameter(LONG id, const _bstr_t& name, LONG valueType, ULONG indexArrayId,
                                 IVirtualMemory* memory)
    : CPrimitiveParameter(memory, id), m_IndexArrayId(indexArrayId) {
  m_Name = name;
  // Made first, so an unsupported value type throws before a type or wrapper has been set.
  CValueWrapper* wrapper = MakeIndexWrapper(memory, id, valueType);
  SetValueType(valueType);
  SetValueWrapper(wrapper);
  SetKeepByteOrder(0);
}

void CIndexParameter::ResetToDefault() { CUnsignedValueAccess::StoreValue(*GetValueWrapper(), 0); }

_bstr_t CIndexParameter::GetEngineeringValue() { return GetValueWrapper()->GetValueAsText(); }

bool CIndexParameter::SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) {
  try {
    // ParseValue finishes before StoreValue starts, so a refused text never reaches the wrapper;
    // GetSize tells the parser which width the number must fit.
    CUnsignedValueAccess::StoreValue(*GetValueWrapper(), CUnsignedValueAccess::ParseValue(text, GetSize()));
    return true;
  } catch (...) {
    message = GetText(L"EDMERROR_INVALID_NUMBER_FORMAT");
    return false;
  }
}
