// CByteBlockValueWrapper: the shared part of the value wrappers whose value is a fixed block of
// bytes shown as text (the strings and the date): the block's size, reserved with its first bytes
// in the memory's base buffer, and whole-block reads and writes of the reading buffer.
#pragma once

#include <vector>

#include "DeviceModel/ValueWrapper.h"

class CByteBlockValueWrapper : public CValueWrapper {
 public:
  ULONG GetSize(USHORT = kWholeValue) override { return static_cast<ULONG>(m_Initial.size()); }

 protected:
  // Appends the initial bytes to the memory's base buffer.
  CByteBlockValueWrapper(LONG valueType, IVirtualMemory* memory, LONG parameterId, const std::vector<BYTE>& initial);
  // The block as the reading buffer holds it.
  std::vector<BYTE> ReadBlock() const;
  // Writes the block into the reading buffer; with notify, tells the memory afterwards.
  void WriteBlock(const std::vector<BYTE>& bytes, bool notify);

 private:
  std::vector<BYTE> m_Initial;
};
