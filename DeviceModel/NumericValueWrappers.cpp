/*
 * Moves one numeric value between its C++ type and its bytes in the reading buffer, at the address
 * the wrapper gives. A setter first ignores or refuses what its width cannot hold, then hands the
 * converted value to Store, which compares it through Read, writes it and notifies. Refusals come
 * before Store, so a refused value leaves the buffer untouched and sends no notification.
 */
#include "DeviceModel/NumericValueWrappers.h"

#include <cstring>
#include <stdexcept>

#include "DeviceModel/BinaryBuffer.h"
#include "foundation/Conversions.h"

template <class T, LONG ValueType, ULONG Width>
T CNumericValueWrapper<T, ValueType, Width>::Read() const {
  const CBinaryBuffer& buffer = ReadingBuffer();
  const ULONG address = Address();
  if constexpr (std::is_floating_point_v<T>) {
    if constexpr (Width == 4)
      return buffer.ReadFloat(address);
    else
      return buffer.ReadDouble(address);
  } else if constexpr (Width == 1) {
    BYTE byte = 0;
    buffer.Read(address, &byte, 1);
    // The cast restores the sign for the signed type: the byte 0xFF reads as -1 there and as 255
    // for BYTE.
    return static_cast<T>(byte);
  } else if constexpr (Width == 2) {
    return static_cast<T>(buffer.ReadUInt16(address));
  } else if constexpr (Width == 3) {
    // With three bytes a cast cannot recover the sign, since 0xFFFFFF fits a LONG as 16777215, so
    // the signed type has its own reader.
    if constexpr (std::is_signed_v<T>)
      return buffer.ReadInt24(address);
    else
      return buffer.ReadUInt24(address);
  } else {
    return static_cast<T>(buffer.ReadUInt32(address));
  }
}

template <class T, LONG ValueType, ULONG Width>
void CNumericValueWrapper<T, ValueType, Width>::Store(T value) {
  // Compares by value, not by bits: storing -0.0 over 0.0 counts as no change.
  if (Read() == value) return;
  CBinaryBuffer& buffer = ReadingBuffer();
  const ULONG address = Address();
  if constexpr (std::is_floating_point_v<T>) {
    if constexpr (Width == 4) {
      ULONG bits;
      // Copies the bit pattern, because a cast would convert the number: 1.0f must go out as
      // 0x3F800000, not as 1.
      std::memcpy(&bits, &value, sizeof bits);
      buffer.WriteUInt32(bits, address);
    } else {
      buffer.WriteDouble(value, address);
    }
  } else if constexpr (Width == 1) {
    const BYTE byte = static_cast<BYTE>(value);
    buffer.Write(1, &byte, address);
  } else if constexpr (Width == 2) {
    buffer.WriteUInt16(static_cast<USHORT>(value), address);
  } else if constexpr (Width == 3) {
    if constexpr (std::is_signed_v<T>)
      buffer.WriteInt24(value, address);
    else
      buffer.WriteUInt24(value, address);
  } else {
    buffer.WriteUInt32(static_cast<ULONG>(value), address);
  }
  // Comes after the write, so a read made in response finds the new value.
  NotifyValueSet();
}

template <class T, LONG ValueType, ULONG Width>
_bstr_t CNumericValueWrapper<T, ValueType, Width>::GetValueAsText(USHORT) {
  const T value = Read();
  if constexpr (std::is_floating_point_v<T>)
    return CConversions::to_double_string(value);
  else if constexpr (std::is_signed_v<T>)
    return CConversions::to_string(value);
  else
    return CConversions::to_uint_string(value);
}

// The template bodies exist only here, so a new combination needs a line here and its extern twin
// in the header. Codes below 50 count as integers in CNumericParameter, and 10 to 13 as unsigned.
template class CNumericValueWrapper<BYTE, 10, 1>;
template class CNumericValueWrapper<USHORT, 11, 2>;
template class CNumericValueWrapper<ULONG, 12, 3>;
template class CNumericValueWrapper<ULONG, 13, 4>;
template class CNumericValueWrapper<signed char, 18, 1>;
template class CNumericValueWrapper<SHORT, 19, 2>;
template class CNumericValueWrapper<LONG, 20, 3>;
template class CNumericValueWrapper<LONG, 21, 4>;
template class CNumericValueWrapper<float, 50, 4>;
template class CNumericValueWrapper<double, 51, 8>;

void CUInt8ValueWrapper::SetInt8(signed char value, USHORT) {
  // Without this test the cast would turn -1 into 255.
  if (value < 0) return;
  Store(static_cast<BYTE>(value));
}

void CUInt8ValueWrapper::SetUInt32(ULONG value, USHORT) {
  // Tested before the cast, which would cut 256 to 0.
  if (value > 0xFFu) ThrowEngineeringValueOutOfRange(0, 0xFFu);
  Store(static_cast<BYTE>(value));
}

void CUInt16ValueWrapper::SetInt8(signed char value, USHORT) {
  if (value < 0) return;
  Store(static_cast<USHORT>(value));
}

void CUInt24ValueWrapper::SetInt8(signed char value, USHORT) {
  if (value < 0) return;
  Store(static_cast<ULONG>(value));
}

void CUInt24ValueWrapper::SetUInt32(ULONG value, USHORT) {
  // ULONG is wider than the three stored bytes, so the type itself does not stop 0x1000000.
  if (value > 0xFFFFFFu) ThrowEngineeringValueOutOfRange(0, 0xFFFFFFu);
  Store(value);
}

void CUInt32ValueWrapper::SetInt8(signed char value, USHORT) {
  if (value < 0) return;
  Store(static_cast<ULONG>(value));
}

void CInt8ValueWrapper::SetInt32(LONG value, USHORT) {
  // A value that does not fit is ignored at both ends, not cut to its low byte.
  if (value > 127 || value < -128) return;
  Store(static_cast<signed char>(value));
}

void CInt24ValueWrapper::SetInt32(LONG value, USHORT) {
  if (value > 0x7FFFFF || value < -0x800000)
    throw std::range_error("Int32 used for Int24Parameters is bigger than INT24_MAX");
  Store(value);
}
