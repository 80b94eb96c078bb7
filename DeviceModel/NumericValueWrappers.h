// The numeric value wrappers: unsigned 8, 16, 24, 32 bits (also used by the enumerated and
// bit-enumerated parameters), signed 8, 16, 24, 32 bits, float and double. Each reserves its width
// in the memory's base buffer when it is made, so values lie end to end in the order of creation,
// little-endian. A setter converts its argument to the wrapper's type, does nothing for a value
// equal to the current one (a NaN is never equal), and otherwise writes the reading buffer and
// tells the memory. Setters that ignore an argument return at once without any change.
#pragma once

#include <type_traits>

#include "DeviceModel/ValueWrapper.h"

// The shared part of the numeric wrappers: the value of type T stored in Width bytes.
template <class T, LONG ValueType, ULONG Width>
class CNumericValueWrapper : public CValueWrapper {
 public:
  // Decimal text for integers, "%.18g" for float and double.
  _bstr_t GetValueAsText(USHORT index = kWholeValue) override;
  double GetDouble(USHORT = kWholeValue) override { return static_cast<double>(Read()); }
  ULONG GetSize(USHORT = kWholeValue) override { return Width; }

 protected:
  CNumericValueWrapper(IVirtualMemory* memory, LONG parameterId) : CValueWrapper(ValueType, memory, parameterId) {
    Reserve(Width);
  }
  T Read() const;
  // Writes and notifies unless the value equals the current one.
  void Store(T value);
};

class CUInt8ValueWrapper : public CNumericValueWrapper<BYTE, 10, 1> {
 public:
  CUInt8ValueWrapper(IVirtualMemory* memory, LONG parameterId) : CNumericValueWrapper(memory, parameterId) {}
  LONG GetInt32(USHORT = kWholeValue) override { return Read(); }
  USHORT GetUInt16(USHORT = kWholeValue) override { return Read(); }
  ULONG GetUInt32(USHORT = kWholeValue) override { return Read(); }
  BYTE GetUInt8(USHORT = kWholeValue) override { return Read(); }
  // Negative values are ignored.
  void SetInt8(signed char value, USHORT = kWholeValue) override;
  // Above 255: std::range_error with the text of "EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE".
  void SetUInt32(ULONG value, USHORT = kWholeValue) override;
  void SetUInt8(BYTE value, USHORT = kWholeValue) override { Store(value); }
};

class CUInt16ValueWrapper : public CNumericValueWrapper<USHORT, 11, 2> {
 public:
  CUInt16ValueWrapper(IVirtualMemory* memory, LONG parameterId) : CNumericValueWrapper(memory, parameterId) {}
  USHORT GetUInt16(USHORT = kWholeValue) override { return Read(); }
  ULONG GetUInt32(USHORT = kWholeValue) override { return Read(); }
  void SetInt8(signed char value, USHORT = kWholeValue) override;  // negative values ignored
  void SetUInt16(USHORT value, USHORT = kWholeValue) override { Store(value); }
  void SetUInt8(BYTE value, USHORT = kWholeValue) override { Store(value); }
};

class CUInt24ValueWrapper : public CNumericValueWrapper<ULONG, 12, 3> {
 public:
  CUInt24ValueWrapper(IVirtualMemory* memory, LONG parameterId) : CNumericValueWrapper(memory, parameterId) {}
  ULONG GetUInt32(USHORT = kWholeValue) override { return Read(); }
  void SetInt8(signed char value, USHORT = kWholeValue) override;  // negative values ignored
  void SetUInt16(USHORT value, USHORT = kWholeValue) override { Store(value); }
  // Above 16777215: std::range_error with the text of "EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE".
  void SetUInt32(ULONG value, USHORT = kWholeValue) override;
  void SetUInt8(BYTE value, USHORT = kWholeValue) override { Store(value); }
};

class CUInt32ValueWrapper : public CNumericValueWrapper<ULONG, 13, 4> {
 public:
  CUInt32ValueWrapper(IVirtualMemory* memory, LONG parameterId) : CNumericValueWrapper(memory, parameterId) {}
  ULONG GetUInt32(USHORT = kWholeValue) override { return Read(); }
  void SetInt8(signed char value, USHORT = kWholeValue) override;  // negative values ignored
  void SetUInt16(USHORT value, USHORT = kWholeValue) override { Store(value); }
  void SetUInt32(ULONG value, USHORT = kWholeValue) override { Store(value); }
  void SetUInt8(BYTE value, USHORT = kWholeValue) override { Store(value); }
};

// The signed wrappers; the parameter classes name them as their nested wrapper types.
class CInt8ValueWrapper : public CNumericValueWrapper<signed char, 18, 1> {
 public:
  CInt8ValueWrapper(IVirtualMemory* memory, LONG parameterId) : CNumericValueWrapper(memory, parameterId) {}
  SHORT GetInt16(USHORT = kWholeValue) override { return Read(); }
  LONG GetInt32(USHORT = kWholeValue) override { return Read(); }
  signed char GetInt8(USHORT = kWholeValue) override { return Read(); }
  // Values outside -128 to 127 are ignored.
  void SetInt32(LONG value, USHORT = kWholeValue) override;
  void SetInt8(signed char value, USHORT = kWholeValue) override { Store(value); }
};

class CInt16ValueWrapper : public CNumericValueWrapper<SHORT, 19, 2> {
 public:
  CInt16ValueWrapper(IVirtualMemory* memory, LONG parameterId) : CNumericValueWrapper(memory, parameterId) {}
  SHORT GetInt16(USHORT = kWholeValue) override { return Read(); }
  LONG GetInt32(USHORT = kWholeValue) override { return Read(); }
  void SetInt16(SHORT value, USHORT = kWholeValue) override { Store(value); }
  void SetInt8(signed char value, USHORT = kWholeValue) override { Store(value); }
  void SetUInt8(BYTE value, USHORT = kWholeValue) override { Store(value); }
};

class CInt24ValueWrapper : public CNumericValueWrapper<LONG, 20, 3> {
 public:
  CInt24ValueWrapper(IVirtualMemory* memory, LONG parameterId) : CNumericValueWrapper(memory, parameterId) {}
  LONG GetInt32(USHORT = kWholeValue) override { return Read(); }
  void SetInt16(SHORT value, USHORT = kWholeValue) override { Store(value); }
  // Outside -8388608 to 8388607: std::range_error "Int32 used for Int24Parameters is bigger than
  // INT24_MAX".
  void SetInt32(LONG value, USHORT = kWholeValue) override;
  void SetInt8(signed char value, USHORT = kWholeValue) override { Store(value); }
};

class CInt32ValueWrapper : public CNumericValueWrapper<LONG, 21, 4> {
 public:
  CInt32ValueWrapper(IVirtualMemory* memory, LONG parameterId) : CNumericValueWrapper(memory, parameterId) {}
  LONG GetInt32(USHORT = kWholeValue) override { return Read(); }
  void SetInt16(SHORT value, USHORT = kWholeValue) override { Store(value); }
  void SetInt32(LONG value, USHORT = kWholeValue) override { Store(value); }
  void SetInt8(signed char value, USHORT = kWholeValue) override { Store(value); }
  void SetUInt16(USHORT value, USHORT = kWholeValue) override { Store(value); }
  void SetUInt8(BYTE value, USHORT = kWholeValue) override { Store(value); }
};

class CFloatValueWrapper : public CNumericValueWrapper<float, 50, 4> {
 public:
  CFloatValueWrapper(IVirtualMemory* memory, LONG parameterId) : CNumericValueWrapper(memory, parameterId) {}
  float GetFloat(USHORT = kWholeValue) override { return Read(); }
  void SetFloat(float value, USHORT = kWholeValue) override { Store(value); }
  void SetInt16(SHORT value, USHORT = kWholeValue) override { Store(value); }
  void SetInt8(signed char value, USHORT = kWholeValue) override { Store(value); }
  void SetUInt8(BYTE value, USHORT = kWholeValue) override { Store(value); }
};

class CDoubleValueWrapper : public CNumericValueWrapper<double, 51, 8> {
 public:
  CDoubleValueWrapper(IVirtualMemory* memory, LONG parameterId) : CNumericValueWrapper(memory, parameterId) {}
  void SetFloat(float value, USHORT = kWholeValue) override { Store(value); }
  void SetDouble(double value, USHORT = kWholeValue) override { Store(value); }
  void SetInt16(SHORT value, USHORT = kWholeValue) override { Store(value); }
  void SetInt8(signed char value, USHORT = kWholeValue) override { Store(value); }
  void SetUInt8(BYTE value, USHORT = kWholeValue) override { Store(value); }
};

extern template class CNumericValueWrapper<BYTE, 10, 1>;
extern template class CNumericValueWrapper<USHORT, 11, 2>;
extern template class CNumericValueWrapper<ULONG, 12, 3>;
extern template class CNumericValueWrapper<ULONG, 13, 4>;
extern template class CNumericValueWrapper<signed char, 18, 1>;
extern template class CNumericValueWrapper<SHORT, 19, 2>;
extern template class CNumericValueWrapper<LONG, 20, 3>;
extern template class CNumericValueWrapper<LONG, 21, 4>;
extern template class CNumericValueWrapper<float, 50, 4>;
extern template class CNumericValueWrapper<double, 51, 8>;
