/*
 * Makes parameter objects, hands them to the factory's memory and puts their names into the name
 * lookup. Creators that take a value-type code pick the class in a switch and leave with null when
 * the code has no case; the others make one fixed class. After that they share one path: Register
 * passes the object over, then a default or an edit format is set, and the name is recorded last.
 * Registration has to come before the reset, because the reset finds the parameter through the
 * memory and not through the creator's pointer.
 */
#include "DeviceModel/ParameterFactory.h"

#include <memory>

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/DateParameter.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/HARTIndexArray.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/StringParameter.h"
#include "DeviceModel/VirtualMemory.h"

// Answers the same typed pointer it was given, so that a creator can go on using its own class
// without a cast.
template <class Parameter>
Parameter* CParameterFactory::Register(Parameter* parameter, ULONG id) {
  // Until the memory holds it the parameter is the factory's.
  std::unique_ptr<Parameter> created(parameter);
  // If this call throws, created deletes the parameter and the exception goes on to the creator's
  // caller; release runs after a normal return, so exactly one side owns the object.
  m_Memory->RegisterParameter(created.get(), id);
  return created.release();
}

// Looks the parameter up again by id. When the memory answers null or an object that is not a
// CPrimitiveParameter, the cast gives null and nothing happens.
void CParameterFactory::ResetRegistered(ULONG id) {
  if (auto* primitive = dynamic_cast<CPrimitiveParameter*>(m_Memory->GetParameter(id))) primitive->ResetToDefault();
}

void CParameterFactory::RecordName(ULONG id, const _bstr_t& name) {
  if (m_CommonServices) m_CommonServices->GetNameLookup()->AddName(id, name);
}

// Code 12, for example, makes a CUInt24Parameter that then gets "%u", while code 50 makes a
// CFloatParameter that gets no edit format here.
CNumericParameter* CParameterFactory::CreateNumericParameter(ULONG id, const _bstr_t& name, LONG valueType) {
  // The memory and the name lookup keep the unsigned id, the parameter gets it signed: an id above
  // 2147483647 is negative in this form.
  const LONG parameterId = static_cast<LONG>(id);
  CNumericParameter* parameter = nullptr;
  switch (valueType) {
    case 10: parameter = new CUInt8Parameter(parameterId, name, m_Memory); break;
    case 11: parameter = new CUInt16Parameter(parameterId, name, m_Memory); break;
    case 12: parameter = new CUInt24Parameter(parameterId, name, m_Memory); break;
    case 13: parameter = new CUInt32Parameter(parameterId, name, m_Memory); break;
    case 18: parameter = new CInt8Parameter(parameterId, name, m_Memory); break;
    case 19: parameter = new CInt16Parameter(parameterId, name, m_Memory); break;
    case 20: parameter = new CInt24Parameter(parameterId, name, m_Memory); break;
    case 21: parameter = new CInt32Parameter(parameterId, name, m_Memory); break;
    case 50: parameter = new CFloatParameter(parameterId, name, m_Memory); break;
    case 51: parameter = new CDoubleParameter(parameterId, name, m_Memory); break;
    // Leaves before Register, so an unknown code changes neither the memory nor the name lookup.
    default: return nullptr;
  }
  Register(parameter, id);
  if (valueType >= 10 && valueType <= 13) parameter->SetEditFormat(L"%u");
  if (valueType >= 18 && valueType <= 21) parameter->SetEditFormat(L"%d");
  if (name.length() != 0) RecordName(id, name);
  return parameter;
}

// Unlike the numeric creator, this one passes an empty name on to RecordName as well.
CEnumParameter* CParameterFactory::CreateEnumParameter(ULONG id, const _bstr_t& name, LONG valueType) {
  const LONG parameterId = static_cast<LONG>(id);
  CEnumParameter* parameter = nullptr;
  switch (valueType) {
    case 60: parameter = new CEnum8Parameter(parameterId, name, m_Memory); break;
    case 61: parameter = new CEnum16Parameter(parameterId, name, m_Memory); break;
    case 62: parameter = new CEnum24Parameter(parameterId, name, m_Memory); break;
    case 63: parameter = new CEnum32Parameter(parameterId, name, m_Memory); break;
    default: return nullptr;
  }
  Register(parameter, id);
  RecordName(id, name);
  return parameter;
}

CBitEnumParameter* CParameterFactory::CreateBitEnumParameter(ULONG id, const _bstr_t& name, LONG valueType) {
  const LONG parameterId = static_cast<LONG>(id);
  CBitEnumParameter* parameter = nullptr;
  switch (valueType) {
    case 70: parameter = new CBitEnum8Parameter(parameterId, name, m_Memory); break;
    case 71: parameter = new CBitEnum16Parameter(parameterId, name, m_Memory); break;
    case 72: parameter = new CBitEnum24Parameter(parameterId, name, m_Memory); break;
    case 73: parameter = new CBitEnum32Parameter(parameterId, name, m_Memory); break;
    default: return nullptr;
  }
  Register(parameter, id);
  RecordName(id, name);
  return parameter;
}

CStringParameter* CParameterFactory::CreateStringParameter(ULONG id, const _bstr_t& name, LONG valueType, LONG length) {
  const LONG parameterId = static_cast<LONG>(id);
  CStringParameter* parameter = nullptr;
  switch (valueType) {
    case 80: parameter = new CStringPackedAsciiParameter(parameterId, length, name, m_Memory); break;
    case 81: parameter = new CStringAsciiParameter(parameterId, length, name, m_Memory); break;
    case 82: parameter = new CStringBitStringParameter(parameterId, length, name, m_Memory); break;
    case 83: parameter = new COctetStringParameter(parameterId, length, name, m_Memory); break;
    default: return nullptr;
  }
  Register(parameter, id);
  // Must follow Register: before it, the id would lead to no parameter or to an earlier one.
  ResetRegistered(id);
  // An octet string cannot be found by name.
  if (valueType != 83) RecordName(id, name);
  return parameter;
}

CDateParameter* CParameterFactory::CreateDateParameter(ULONG id, const _bstr_t& name) {
  CDateParameter* parameter = Register(new CDateParameter(static_cast<LONG>(id), name, m_Memory), id);
  ResetRegistered(id);
  RecordName(id, name);
  return parameter;
}

CHARTIndexArray* CParameterFactory::CreateIndexArray(ULONG id, const _bstr_t& name) {
  CHARTIndexArray* parameter = Register(new CHARTIndexArray(static_cast<LONG>(id), name, m_Memory), id);
  RecordName(id, name);
  return parameter;
}

CStandardCollectionParameter* CParameterFactory::CreateCollection(ULONG id, const _bstr_t& name) {
  CStandardCollectionParameter* parameter =
      Register(new CStandardCollectionParameter(static_cast<LONG>(id), name, m_Memory), id);
  RecordName(id, name);
  return parameter;
}
