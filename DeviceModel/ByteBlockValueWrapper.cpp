/*
 * Keeps a block of bytes of fixed length in a buffer, with the length taken from the initial
 * bytes. The constructor reserves the space and fills it; ReadBlock and WriteBlock then work at
 * the same address.
 */
#include "DeviceModel/ByteBlockValueWrapper.h"

#include <stdexcept>

#include "DeviceModel/BinaryBuffer.h"

CByteBlockValueWrapper::CByteBlockValueWrapper(LONG valueType, IVirtualMemory* memory, LONG parameterId,
                                               const std::vector<BYTE>& initial)
    : CValueWrapper(valueType, memory, parameterId), m_Initial(initial) {
  const ULONG size = static_cast<ULONG>(initial.size());
  // Space must be reserved before the write that fills it.
  Reserve(size);
  if (size > 0) BaseBuffer().Write(size, initial.data(), Address());
}

std::vector<BYTE> CByteBlockValueWrapper::ReadBlock() const {
  std::vector<BYTE> bytes(m_Initial.size(), 0);
  if (!bytes.empty()) ReadingBuffer().Read(Address(), bytes.data(), static_cast<ULONG>(bytes.size()));
  return bytes;
}

void CByteBlockValueWrapper::WriteBlock(const std::vector<BYTE>& bytes, bool notify) {
  // Checked before anything is written, so a rejected block changes nothing.
  if (bytes.size() != m_Initial.size()) throw std::logic_error("Value block of the wrong size");
  if (!bytes.empty()) ReadingBuffer().Write(static_cast<ULONG>(bytes.size()), bytes.data(), Address());
  // Comes after the write, so the new bytes are in place when the notification goes out.
  if (notify) NotifyValueSet();
}
