/*
 * Keeps a malloc-based byte array with a used length and a capacity, and layers typed access on
 * raw copying. Typed reads pass through ReadValue to Read; typed writes and appends end in Write,
 * which grows the array through GrowTo and EnsureSize. The length does not exceed the capacity,
 * and the bytes between the two are kept zero. The byte order is applied in ReadValue, WriteValue
 * and AppendBytes, while Read, Write and SetData copy bytes unchanged.
 */
#include "DeviceModel/BinaryBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "foundation/Conversions.h"

namespace {
// A copy of bytes that lie inside the buffer's own allocation, which a reallocation may move.
bool IsInside(const BYTE* bytes, const BYTE* data, ULONG capacity) {
  return data && bytes >= data && bytes < data + capacity;
}
}  // namespace

CBinaryBuffer::~CBinaryBuffer() { std::free(m_Data); }

void CBinaryBuffer::EnsureSize(ULONG n) {
  if (m_Data && n <= m_Capacity) return;
  if (!m_Data && n == 0) return;
  // Grows to exactly n with no spare room, so an EnsureSize for the final size spares a run of
  // appends their reallocations. A failed realloc leaves the old block valid, which is why m_Data
  // is replaced only after the test.
  BYTE* grown = static_cast<BYTE*>(m_Data ? std::realloc(m_Data, n) : std::malloc(n));
  if (!grown) throw CBinaryBufferAllocationError();
  m_Data = grown;
  m_Capacity = n;
  std::memset(m_Data + m_Length, 0, n - m_Length);
}

ULONG CBinaryBuffer::Read(ULONG offset, BYTE* destination, ULONG count) const {
  // The test comes before the count is looked at, so an empty buffer throws even for a read of 0
  // bytes.
  if (offset >= m_Length) throw std::runtime_error("Invalid index at CBinaryBuffer::Read");
  // The sum is formed in 64 bits because offset + count can wrap in 32. With length 10, offset 8
  // and count 4 the end is cut from 12 to 10 and 2 bytes are copied.
  const ULONG copied = static_cast<ULONG>(std::min<unsigned long long>(0ull + offset + count, m_Length) - offset);
  if (copied > 0) {
    if (!destination) throw std::invalid_argument("Invalid argument at CBinaryBuffer::Read");
    std::memcpy(destination, m_Data + offset, copied);
  }
  return copied;
}

void CBinaryBuffer::GrowTo(unsigned long long end) {
  if (end <= m_Length) return;
  // Lengths are 32-bit, so a larger end is refused here before the cast could cut it to a small
  // size.
  if (end > 0xFFFFFFFFull) throw CBinaryBufferAllocationError();
  EnsureSize(static_cast<ULONG>(end));
  std::memset(m_Data + m_Length, 0, static_cast<size_t>(end - m_Length));
  m_Length = static_cast<ULONG>(end);
}

void CBinaryBuffer::Write(ULONG count, const BYTE* bytes, ULONG offset) {
  // A count of 0 changes nothing: even an offset beyond the used length does not grow the buffer.
  if (count == 0) return;
  if (!bytes) throw std::invalid_argument("Invalid argument at CBinaryBuffer::Write");
  std::vector<BYTE> own;
  // GrowTo may move the block and leave a source inside it dangling, and memcpy does not allow
  // overlap; a private copy avoids both.
  if (IsInside(bytes, m_Data, m_Capacity)) {
    own.assign(bytes, bytes + count);
    bytes = own.data();
  }
  GrowTo(0ull + offset + count);
  std::memcpy(m_Data + offset, bytes, count);
}

void CBinaryBuffer::SetData(ULONG count, const BYTE* bytes) {
  if (!bytes || count == 0) {
    std::free(m_Data);
    m_Data = nullptr;
    m_Length = m_Capacity = 0;
    return;
  }
  std::vector<BYTE> own;
  if (IsInside(bytes, m_Data, m_Capacity)) {
    own.assign(bytes, bytes + count);
    bytes = own.data();
  }
  // Capacity does not shrink here: 3 bytes set over 8 leave the length at 3 and the old block in
  // place.
  EnsureSize(count);
  std::memcpy(m_Data, bytes, count);
  // The bytes beyond the new length stay zero, as growth leaves them.
  if (count < m_Length) std::memset(m_Data + count, 0, m_Length - count);
  m_Length = count;
}

void CBinaryBuffer::Assign(const CBinaryBuffer& other) {
  if (&other == this) return;
  BYTE* copy = nullptr;
  if (other.m_Capacity > 0) {
    // The new block is allocated before the old one is freed, so a failed allocation leaves this
    // buffer unchanged.
    copy = static_cast<BYTE*>(std::malloc(other.m_Capacity));
    if (!copy) throw CBinaryBufferAllocationError();
    std::memcpy(copy, other.m_Data, other.m_Capacity);
  }
  std::free(m_Data);
  m_Data = copy;
  m_Capacity = other.m_Capacity;
  m_Length = other.m_Length;
  m_ByteOrder = other.m_ByteOrder;
}

bool CBinaryBuffer::IsEqual(const CBinaryBuffer& other) const {
  // The length test keeps null pointers of empty buffers away from memcmp. The byte order takes no
  // part in the comparison.
  return m_Length == other.m_Length && (m_Length == 0 || std::memcmp(m_Data, other.m_Data, m_Length) == 0);
}

_bstr_t CBinaryBuffer::ToHexString() const {
  if (m_Length == 0) return _bstr_t(L"");
  return CConversions::to_hex_string(m_Data, m_Length);
}

unsigned long long CBinaryBuffer::ReadValue(ULONG offset, ULONG width) const {
  // Width is at most 8. Zeros stay where Read delivers fewer bytes than asked for.
  BYTE bytes[8] = {};
  Read(offset, bytes, width);
  if (m_ByteOrder == kReversedByteOrder) std::reverse(bytes, bytes + width);
  unsigned long long value = 0;
  // Builds the value from the last byte down. Bytes 12 34 56 (hex) give 0x563412; with the
  // reversed order they are turned round first and give 0x123456.
  for (ULONG i = width; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

void CBinaryBuffer::WriteValue(unsigned long long value, ULONG width, ULONG offset) {
  BYTE bytes[8];
  // Shifting makes the result independent of the processor's own byte order: 0x1234 becomes 34 12,
  // or 12 34 after the reversal.
  for (ULONG i = 0; i < width; ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));
  if (m_ByteOrder == kReversedByteOrder) std::reverse(bytes, bytes + width);
  Write(width, bytes, offset);
}

USHORT CBinaryBuffer::ReadUInt16(ULONG offset) const { return static_cast<USHORT>(ReadValue(offset, 2)); }

LONG CBinaryBuffer::ReadInt24(ULONG offset) const {
  const LONG value = static_cast<LONG>(ReadValue(offset, 3));
  // Values with bit 23 set are negative: 0xFFFFFE is 16777214, less 16777216 gives -2.
  return value >= 0x800000 ? value - 0x1000000 : value;
}

ULONG CBinaryBuffer::ReadUInt24(ULONG offset) const { return static_cast<ULONG>(ReadValue(offset, 3)); }

ULONG CBinaryBuffer::ReadUInt32(ULONG offset) const { return static_cast<ULONG>(ReadValue(offset, 4)); }

float CBinaryBuffer::ReadFloat(ULONG offset) const {
  const ULONG bits = ReadUInt32(offset);
  float value;
  // The bit pattern is copied, since reading an integer through a float pointer would be undefined
  // behaviour.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double CBinaryBuffer::ReadDouble(ULONG offset) const {
  const unsigned long long bits = ReadValue(offset, 8);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void CBinaryBuffer::WriteUInt16(USHORT value, ULONG offset) { WriteValue(value, 2, offset); }

void CBinaryBuffer::WriteInt24(LONG value, ULONG offset) {
  if (value > 0x7FFFFF) throw std::range_error("Value is too large for Int24");
  // The mask drops the top byte of the sign extension: -2 is 0xFFFFFFFE and is stored as 0xFFFFFE.
  WriteValue(static_cast<ULONG>(value) & 0xFFFFFFu, 3, offset);
}

void CBinaryBuffer::WriteUInt24(ULONG value, ULONG offset) {
  if (value > 0xFFFFFFu) throw std::range_error("Value is too large for UInt24");
  WriteValue(value, 3, offset);
}

void CBinaryBuffer::WriteUInt32(ULONG value, ULONG offset) { WriteValue(value, 4, offset); }

void CBinaryBuffer::WriteDouble(double value, ULONG offset) {
  unsigned long long bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteValue(bits, 8, offset);
}

// The returned offset lets the caller fill the place later with the write of the same width.
ULONG CBinaryBuffer::ReserveUInt16() { return AppendValue(0, 2); }
ULONG CBinaryBuffer::ReserveUInt24() { return AppendValue(0, 3); }
ULONG CBinaryBuffer::ReserveUInt32() { return AppendValue(0, 4); }
ULONG CBinaryBuffer::AppendUInt32(ULONG value) { return AppendValue(value, 4); }

ULONG CBinaryBuffer::AppendDouble(double value) {
  const ULONG offset = m_Length;
  WriteDouble(value, offset);
  return offset;
}

ULONG CBinaryBuffer::AppendBytes(const BYTE* bytes, ULONG count) {
  const ULONG offset = m_Length;
  // Null bytes skip the reversal and reach Write, which throws if count is above 0.
  if (m_ByteOrder == kReversedByteOrder && count > 1 && bytes) {
    std::vector<BYTE> reversed(bytes, bytes + count);
    std::reverse(reversed.begin(), reversed.end());
    Write(count, reversed.data(), offset);
  } else {
    Write(count, bytes, offset);
  }
  return offset;
}

ULONG CBinaryBuffer::AppendValue(unsigned long long value, ULONG width) {
  // Taken before the write, because writing at the used length moves m_Length.
  const ULONG offset = m_Length;
  WriteValue(value, width, offset);
  return offset;
}
