// CBinaryData: an owned, growable byte buffer.
#pragma once

#include "platform/com/Bstr.h"

class CBinaryData {
 public:
  CBinaryData() = default;
  CBinaryData(const CBinaryData& other);
  CBinaryData(CBinaryData&& other) noexcept;
  CBinaryData& operator=(const CBinaryData& other);
  CBinaryData& operator=(CBinaryData&& other) noexcept;
  virtual ~CBinaryData();

  // Grows the buffer to n bytes when it holds fewer, keeping the content and zero-filling the
  // bytes from the size to n; the size stays.
  void Reserve(ULONG n);
  // Copies n bytes; without bytes or with n = 0 the buffer is cleared.
  void Assign(const BYTE* bytes, ULONG n);
  // Assigns the bytes of a hexadecimal text (CConversions::to_byte_array).
  void AssignFromHexString(const _bstr_t& text, bool cutAtNul = false);
  // Frees the buffer: size and capacity 0.
  void Clear();
  // The byte at the index; an index at or beyond the size throws std::invalid_argument.
  BYTE& operator[](ULONG index);
  const BYTE& operator[](ULONG index) const;

  const BYTE* GetData() const { return m_Data; }
  BYTE* GetData() { return m_Data; }
  ULONG GetSize() const { return m_Size; }
  ULONG GetCapacity() const { return m_Capacity; }

 private:
  BYTE* m_Data = nullptr;
  ULONG m_Size = 0;
  ULONG m_Capacity = 0;
};
