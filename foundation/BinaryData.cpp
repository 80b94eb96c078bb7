/*
 * Owns one heap array, of which m_Size bytes are content and m_Capacity bytes are allocated; the
 * size does not exceed the capacity. Reserve does the allocating, Assign fills the array through
 * it, and Clear returns to the null state that moved-from objects also have.
 */
#include "foundation/BinaryData.h"

#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/Conversions.h"

// The copy allocates the source's size, not its capacity: size 3 in capacity 10 becomes 3 in 3.
CBinaryData::CBinaryData(const CBinaryData& other) { Assign(other.m_Data, other.m_Size); }

CBinaryData::CBinaryData(CBinaryData&& other) noexcept
    : m_Data(std::exchange(other.m_Data, nullptr)),
      m_Size(std::exchange(other.m_Size, 0)),
      m_Capacity(std::exchange(other.m_Capacity, 0)) {}

CBinaryData& CBinaryData::operator=(const CBinaryData& other) {
  if (this != &other) {
    // Copying first means a failed allocation leaves this object unchanged.
    CBinaryData copy(other);
    *this = std::move(copy);
  }
  return *this;
}

CBinaryData& CBinaryData::operator=(CBinaryData&& other) noexcept {
  if (this != &other) {
    Clear();
    m_Data = std::exchange(other.m_Data, nullptr);
    m_Size = std::exchange(other.m_Size, 0);
    m_Capacity = std::exchange(other.m_Capacity, 0);
  }
  return *this;
}

CBinaryData::~CBinaryData() { Clear(); }

void CBinaryData::Reserve(ULONG n) {
  if (m_Capacity >= n) return;
  // Allocated before the old array is freed, so a throwing new loses nothing.
  BYTE* data = new BYTE[n];
  if (m_Size) std::memcpy(data, m_Data, m_Size);
  std::memset(data + m_Size, 0, n - m_Size);
  delete[] m_Data;
  m_Data = data;
  m_Capacity = n;
}

void CBinaryData::Assign(const BYTE* bytes, ULONG n) {
  if (!bytes || n == 0) {
    Clear();
    return;
  }
  // Must come before Reserve, which could free the array that bytes points into. With capacity 8
  // and bytes at offset 6, n may be at most 2.
  if (m_Data && bytes >= m_Data && bytes < m_Data + m_Capacity) {
    // A part of this buffer assigned to itself: it moves to the front, no reallocation.
    if (n > m_Capacity - static_cast<ULONG>(bytes - m_Data))
      throw std::invalid_argument("Invalid range at CBinaryData::Assign");
    std::memmove(m_Data, bytes, n);
    m_Size = n;
    return;
  }
  Reserve(n);
  std::memcpy(m_Data, bytes, n);
  m_Size = n;
}

void CBinaryData::AssignFromHexString(const _bstr_t& text, bool cutAtNul) {
  // The text is decoded completely first, so a malformed one throws with the old content intact.
  const std::vector<BYTE> bytes = CConversions::to_byte_array(text, cutAtNul);
  Assign(bytes.data(), static_cast<ULONG>(bytes.size()));
}

void CBinaryData::Clear() {
  delete[] m_Data;
  m_Data = nullptr;
  m_Size = 0;
  m_Capacity = 0;
}

BYTE& CBinaryData::operator[](ULONG index) {
  if (index >= m_Size) throw std::invalid_argument("Invalid index at CBinaryData::operator[]");
  return m_Data[index];
}

const BYTE& CBinaryData::operator[](ULONG index) const {
  if (index >= m_Size) throw std::invalid_argument("Invalid index at CBinaryData::operator[]");
  return m_Data[index];
}
