// CParameterFactory: the one place where typed parameters are made. It creates the class that a
// value-type code names, registers it in its memory under its id (the memory owns it from then
// on), brings strings and dates to their default and gives the integer classes their edit format,
// and records the name under the id in the name lookup of its common services. A short-lived
// object made for one memory; without common services it records no names (the offline memory's
// table, a method's local variables).
#pragma once

#include "platform/com/Bstr.h"

class CBitEnumParameter;
class CDateParameter;
class CEnumParameter;
class CHARTIndexArray;
class CNumericParameter;
class CParameterBase;
class CStandardCollectionParameter;
class CStringParameter;
class ICommonServices;
class IVirtualMemory;

class CParameterFactory {
 public:
  // Neither is owned; commonServices may be null.
  CParameterFactory(IVirtualMemory* memory, ICommonServices* commonServices)
      : m_Memory(memory), m_CommonServices(commonServices) {}
  virtual ~CParameterFactory() = default;

  // Each creator answers the parameter it registered, or null, creating nothing, for a code that is
  // not its own. A taken id is logged by the memory and the new parameter replaces the entry.

  // 10-13 unsigned (edit format "%u"), 18-21 signed (edit format "%d"), 50 float, 51 double. Only a
  // non-empty name is recorded.
  CNumericParameter* CreateNumericParameter(ULONG id, const _bstr_t& name, LONG valueType);
  // 60-63: 8, 16, 24 and 32 bits.
  CEnumParameter* CreateEnumParameter(ULONG id, const _bstr_t& name, LONG valueType);
  // 70-73: 8, 16, 24 and 32 bits.
  CBitEnumParameter* CreateBitEnumParameter(ULONG id, const _bstr_t& name, LONG valueType);
  // 80 packed ASCII, 81 ASCII, 82 bit string, 83 octet string, of the length in the kind's unit,
  // reset to default after registration. An octet string's name is never recorded.
  CStringParameter* CreateStringParameter(ULONG id, const _bstr_t& name, LONG valueType, LONG length);
  // Reset to default after registration.
  CDateParameter* CreateDateParameter(ULONG id, const _bstr_t& name);
  CHARTIndexArray* CreateIndexArray(ULONG id, const _bstr_t& name);
  CStandardCollectionParameter* CreateCollection(ULONG id, const _bstr_t& name);

 private:
  // Registers the parameter and answers it.
  template <class Parameter>
  Parameter* Register(Parameter* parameter, ULONG id);
  // The memory's parameter under the id reset to its default.
  void ResetRegistered(ULONG id);
  void RecordName(ULONG id, const _bstr_t& name);

  IVirtualMemory* m_Memory;
  ICommonServices* m_CommonServices;
};
