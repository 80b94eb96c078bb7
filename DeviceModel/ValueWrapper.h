// CValueWrapper: the typed view of one parameter value inside a memory's byte buffer {value type,
// address, parameter id, memory}. Typed reads come from the reading buffer (the edit copy while an
// edit session is open, else the base buffer); a typed write that changes the value writes the
// reading buffer and tells the memory (NotifyValueSet). Every operation takes a trailing element
// index whose only meaningful value is kWholeValue. Here every typed operation is unsupported and
// throws a std::exception without message; each wrapper overrides what its type supports.
#pragma once

#include "platform/com/Bstr.h"

class CBinaryBuffer;
class IVirtualMemory;

class CValueWrapper {
 public:
  static constexpr USHORT kWholeValue = 0xFFFF;

  // The address stays -1 until a derived constructor reserves the value's bytes.
  CValueWrapper(LONG valueType, IVirtualMemory* memory, LONG parameterId);
  virtual ~CValueWrapper() = default;
  CValueWrapper(const CValueWrapper&) = delete;
  CValueWrapper& operator=(const CValueWrapper&) = delete;

  // The value's bytes in the base buffer (never the edit copy).
  virtual const BYTE* GetRawPointer(USHORT index = kWholeValue);
  // Copies the value's bytes into the reading buffer and then into the base buffer, so that an
  // open edit copy and the base change alike; no comparison, no notification.
  virtual void SetRaw(const BYTE* bytes, USHORT index = kWholeValue);
  virtual _bstr_t GetValueAsText(USHORT index = kWholeValue);
  virtual void SetValueAsText(const _bstr_t& text, USHORT index = kWholeValue);
  virtual SHORT GetInt16(USHORT index = kWholeValue);
  virtual LONG GetInt32(USHORT index = kWholeValue);
  virtual void ReservedSlot7(USHORT index = kWholeValue);
  virtual signed char GetInt8(USHORT index = kWholeValue);
  virtual USHORT GetUInt16(USHORT index = kWholeValue);
  virtual ULONG GetUInt32(USHORT index = kWholeValue);
  virtual void ReservedSlot11(USHORT index = kWholeValue);
  virtual BYTE GetUInt8(USHORT index = kWholeValue);
  virtual double GetDouble(USHORT index = kWholeValue);
  virtual float GetFloat(USHORT index = kWholeValue);
  virtual void SetFloat(float value, USHORT index = kWholeValue);
  virtual void SetDouble(double value, USHORT index = kWholeValue);
  virtual void SetInt16(SHORT value, USHORT index = kWholeValue);
  virtual void SetInt32(LONG value, USHORT index = kWholeValue);
  virtual void SetInt8(signed char value, USHORT index = kWholeValue);
  virtual void ReservedSlot20(USHORT index = kWholeValue);
  virtual void SetUInt16(USHORT value, USHORT index = kWholeValue);
  virtual void SetUInt32(ULONG value, USHORT index = kWholeValue);
  virtual void SetUInt8(BYTE value, USHORT index = kWholeValue);
  virtual void ReservedSlot24(USHORT index = kWholeValue);
  // The date wrapper's parts: day of month, month, year.
  virtual void SetDay(LONG day, USHORT index = kWholeValue);
  virtual LONG GetDay(USHORT index = kWholeValue);
  virtual void SetMonth(LONG month, USHORT index = kWholeValue);
  virtual LONG GetMonth(USHORT index = kWholeValue);
  virtual void SetYear(LONG year, USHORT index = kWholeValue);
  virtual LONG GetYear(USHORT index = kWholeValue);
  virtual void ReservedSlot31(USHORT index = kWholeValue);
  virtual void ReservedSlot32(USHORT index = kWholeValue);
  virtual void ReservedSlot33(USHORT index = kWholeValue);
  virtual void ReservedSlot34(USHORT index = kWholeValue);
  // Same width and the same bytes in the two base buffers.
  virtual bool IsEqual(CValueWrapper* other, USHORT index = kWholeValue);
  // True without an edit session or while the edit copy holds the base buffer's bytes.
  virtual bool IsEqualToEditCopy(USHORT index = kWholeValue);
  // The value's bytes at its address in the buffer equal those in the base buffer.
  virtual bool IsEqualToBuffer(const CBinaryBuffer* buffer, USHORT index = kWholeValue);
  // Value-type codes below 60.
  virtual bool IsNumeric(USHORT index = kWholeValue);
  virtual ULONG GetSize(USHORT index = kWholeValue);

  LONG GetValueType() const { return m_ValueType; }
  LONG GetAddress() const { return m_Address; }
  LONG GetParameterId() const { return m_ParameterId; }
  IVirtualMemory* GetMemory() const { return m_Memory; }

  // std::range_error with the language text of "EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE", formatted
  // with the bounds of the value the wrapper can hold (the text names them as two %g).
  [[noreturn]] static void ThrowEngineeringValueOutOfRange(double minimum, double maximum);

 protected:
  // Appends width bytes of the fill value to the memory's base buffer; their offset becomes the
  // address.
  void Reserve(ULONG width, BYTE fill = 0);
  CBinaryBuffer& BaseBuffer() const;
  // The edit copy while an edit session is open, else the base buffer.
  CBinaryBuffer& ReadingBuffer() const;
  ULONG Address() const;
  // The memory's NotifyValueSet for the parameter.
  void NotifyValueSet();

 private:
  LONG m_ValueType;
  LONG m_Address = -1;
  LONG m_ParameterId;
  IVirtualMemory* m_Memory;  // not owned
};
