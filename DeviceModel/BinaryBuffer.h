// CBinaryBuffer: the growable byte array of the device model. The parameter memories keep all
// values in one (and their edit copy in another), the command data assembly builds request data in
// one and reads reply data from one. Raw access copies bytes as they are; typed access reads and
// writes 16, 24, 32-bit integers, floats and doubles in little-endian order, or reversed when the
// byte order is 1.
#pragma once

#include <new>

#include "platform/com/Bstr.h"

// The allocation failure of a growing operation: "No memory at CBinaryBuffer::EnsureSize".
class CBinaryBufferAllocationError : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "No memory at CBinaryBuffer::EnsureSize"; }
};

class CBinaryBuffer {
 public:
  // Multi-byte values held most significant byte first.
  static constexpr LONG kReversedByteOrder = 1;

  CBinaryBuffer() = default;
  // A buffer owns its bytes; copies are made with Assign.
  CBinaryBuffer(const CBinaryBuffer&) = delete;
  CBinaryBuffer& operator=(const CBinaryBuffer&) = delete;
  virtual ~CBinaryBuffer();

  // Makes the capacity at least n bytes; new bytes are zero. Throws CBinaryBufferAllocationError
  // and keeps the buffer as it was when the memory cannot be had.
  void EnsureSize(ULONG n);

  // Copies the bytes from offset up to offset + count, cut at the used length, and returns their
  // number. An offset at or beyond the used length throws std::runtime_error
  // "Invalid index at CBinaryBuffer::Read".
  ULONG Read(ULONG offset, BYTE* destination, ULONG count) const;
  // Copies count bytes to offset as they are. Beyond the used length the buffer grows to offset +
  // count, the gap zero-filled. A count without bytes throws std::invalid_argument.
  void Write(ULONG count, const BYTE* bytes, ULONG offset);
  // With bytes and a count above 0 the content becomes exactly those bytes; otherwise the buffer is
  // emptied and its memory freed.
  void SetData(ULONG count, const BYTE* bytes);
  // Becomes a copy of the other buffer: its bytes up to its capacity, its length and byte order.
  void Assign(const CBinaryBuffer& other);
  // Same length and same used bytes; capacity and the bytes beyond the length do not count.
  bool IsEqual(const CBinaryBuffer& other) const;
  // The used bytes as upper-case hexadecimal text, two digits a byte.
  _bstr_t ToHexString() const;

  // Typed reads. A value cut off by the end of the used bytes reads its missing bytes as zero.
  USHORT ReadUInt16(ULONG offset) const;
  LONG ReadInt24(ULONG offset) const;  // sign-extended from bit 23
  ULONG ReadUInt24(ULONG offset) const;
  ULONG ReadUInt32(ULONG offset) const;
  float ReadFloat(ULONG offset) const;
  double ReadDouble(ULONG offset) const;

  // Typed writes, growing the buffer like Write.
  void WriteUInt16(USHORT value, ULONG offset);
  // Above 8388607: std::range_error "Value is too large for Int24", nothing written. A negative
  // value is stored as its 24-bit two's complement (values below -8388608 wrap).
  void WriteInt24(LONG value, ULONG offset);
  // Above 16777215: std::range_error "Value is too large for UInt24", nothing written.
  void WriteUInt24(ULONG value, ULONG offset);
  void WriteUInt32(ULONG value, ULONG offset);
  void WriteDouble(double value, ULONG offset);

  // Appends 2, 3 or 4 zero bytes and returns the offset at which they start.
  ULONG ReserveUInt16();
  ULONG ReserveUInt24();
  ULONG ReserveUInt32();
  ULONG AppendUInt32(ULONG value);
  ULONG AppendDouble(double value);
  // Appends count bytes, reversed as a whole with byte order 1; returns their offset.
  ULONG AppendBytes(const BYTE* bytes, ULONG count);

  const BYTE* GetData() const { return m_Data; }
  ULONG GetLength() const { return m_Length; }
  ULONG GetCapacity() const { return m_Capacity; }
  LONG GetByteOrder() const { return m_ByteOrder; }
  void SetByteOrder(LONG byteOrder) { m_ByteOrder = byteOrder; }

 private:
  // Reads width bytes at offset into a little-endian value.
  unsigned long long ReadValue(ULONG offset, ULONG width) const;
  // Writes the width low bytes of the value at offset, in the buffer's byte order.
  void WriteValue(unsigned long long value, ULONG width, ULONG offset);
  // Writes the value at the used length and returns that offset.
  ULONG AppendValue(unsigned long long value, ULONG width);
  // Grows the used length to end, zero-filling from the old length.
  void GrowTo(unsigned long long end);

  BYTE* m_Data = nullptr;
  ULONG m_Length = 0;
  ULONG m_Capacity = 0;
  LONG m_ByteOrder = 0;
};
