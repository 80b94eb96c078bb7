/*
 * Gives a parameter value its place in a memory's byte buffers and supplies the raw fetch,
 * overwrite and compare operations. The place is kept as an offset, not a pointer, and the same
 * offset applies to the base buffer and the edit copy. Reserve must have set it before bytes are
 * touched. The width comes from the virtual GetSize, which is zero here, so these operations cover
 * no bytes until a derived class overrides it.
 */
#include "DeviceModel/ValueWrapper.h"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include "DeviceModel/BinaryBuffer.h"
#include "DeviceModel/VirtualMemory.h"
#include "foundation/LanguageSupport.h"
#include "platform/com/Format.h"
#include "platform/win32/Utf16.h"

namespace {
// What every unsupported operation throws.
[[noreturn]] void Unsupported() { throw std::exception(); }
}  // namespace

CValueWrapper::CValueWrapper(LONG valueType, IVirtualMemory* memory, LONG parameterId)
    : m_ValueType(valueType), m_ParameterId(parameterId), m_Memory(memory) {}

// Widths up to 16 bytes are filled on the stack, larger ones in a vector. Four bytes appended to a
// buffer of 10 get address 10. A second call would append a new area and move the value there.
void CValueWrapper::Reserve(ULONG width, BYTE fill) {
  BYTE bytes[16];
  std::vector<BYTE> wide;
  BYTE* filled = bytes;
  if (width > sizeof bytes) {
    wide.resize(width);
    filled = wide.data();
  }
  std::memset(filled, fill, width);
  m_Address = static_cast<LONG>(BaseBuffer().AppendBytes(filled, width));
}

// The buffer is asked for on each call and not cached, so the opening or closing of an edit
// session takes effect at once.
CBinaryBuffer& CValueWrapper::BaseBuffer() const {
  CBinaryBuffer* buffer = m_Memory ? m_Memory->GetBuffer(false) : nullptr;
  if (!buffer) throw std::logic_error("Value wrapper without a memory buffer");
  return *buffer;
}

CBinaryBuffer& CValueWrapper::ReadingBuffer() const {
  CBinaryBuffer* buffer = m_Memory ? m_Memory->GetBuffer(true) : nullptr;
  if (!buffer) throw std::logic_error("Value wrapper without a memory buffer");
  return *buffer;
}

// Without the test, the initial -1 would become the offset 4294967295 in the cast.
ULONG CValueWrapper::Address() const {
  if (m_Address < 0) throw std::logic_error("Value wrapper without an address");
  return static_cast<ULONG>(m_Address);
}

void CValueWrapper::NotifyValueSet() { m_Memory->NotifyValueSet(static_cast<ULONG>(m_ParameterId)); }

// The text is formatted as wide characters and converted to UTF-8, because std::range_error takes
// a narrow string.
void CValueWrapper::ThrowEngineeringValueOutOfRange(double minimum, double maximum) {
  throw std::range_error(
      platform::ToUtf8(platform::FormatW(GetText(L"EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE").wstr(), minimum, maximum)));
}

const BYTE* CValueWrapper::GetRawPointer(USHORT) {
  if (m_ValueType == 0) Unsupported();
  const CBinaryBuffer& base = BaseBuffer();
  const ULONG address = Address();
  // The 0ull makes the sum 64 bits wide, so a large address cannot wrap past the check. Address 8
  // with size 4 fits a buffer of 12 bytes but not one of 11. The pointer leads into the buffer's
  // own storage, so do not keep it across a later Reserve.
  if (0ull + address + GetSize() > base.GetLength()) throw std::runtime_error("Invalid index at CBinaryBuffer::Read");
  return base.GetData() + address;
}

void CValueWrapper::SetRaw(const BYTE* bytes, USHORT index) {
  if (index != kWholeValue) Unsupported();
  const ULONG width = GetSize();
  // Without an edit session both writes reach the same buffer, and the second changes nothing.
  ReadingBuffer().Write(width, bytes, Address());
  BaseBuffer().Write(width, bytes, Address());
}

// Unsupported is declared noreturn, so the functions with a result need no return statement.
_bstr_t CValueWrapper::GetValueAsText(USHORT) { Unsupported(); }
void CValueWrapper::SetValueAsText(const _bstr_t&, USHORT) { Unsupported(); }
SHORT CValueWrapper::GetInt16(USHORT) { Unsupported(); }
LONG CValueWrapper::GetInt32(USHORT) { Unsupported(); }
void CValueWrapper::ReservedSlot7(USHORT) { Unsupported(); }
signed char CValueWrapper::GetInt8(USHORT) { Unsupported(); }
USHORT CValueWrapper::GetUInt16(USHORT) { Unsupported(); }
ULONG CValueWrapper::GetUInt32(USHORT) { Unsupported(); }
void CValueWrapper::ReservedSlot11(USHORT) { Unsupported(); }
BYTE CValueWrapper::GetUInt8(USHORT) { Unsupported(); }
double CValueWrapper::GetDouble(USHORT) { Unsupported(); }
float CValueWrapper::GetFloat(USHORT) { Unsupported(); }
void CValueWrapper::SetFloat(float, USHORT) { Unsupported(); }
void CValueWrapper::SetDouble(double, USHORT) { Unsupported(); }
void CValueWrapper::SetInt16(SHORT, USHORT) { Unsupported(); }
void CValueWrapper::SetInt32(LONG, USHORT) { Unsupported(); }
void CValueWrapper::SetInt8(signed char, USHORT) { Unsupported(); }
void CValueWrapper::ReservedSlot20(USHORT) { Unsupported(); }
void CValueWrapper::SetUInt16(USHORT, USHORT) { Unsupported(); }
void CValueWrapper::SetUInt32(ULONG, USHORT) { Unsupported(); }
void CValueWrapper::SetUInt8(BYTE, USHORT) { Unsupported(); }
void CValueWrapper::ReservedSlot24(USHORT) { Unsupported(); }
void CValueWrapper::SetDay(LONG, USHORT) { Unsupported(); }
LONG CValueWrapper::GetDay(USHORT) { Unsupported(); }
void CValueWrapper::SetMonth(LONG, USHORT) { Unsupported(); }
LONG CValueWrapper::GetMonth(USHORT) { Unsupported(); }
void CValueWrapper::SetYear(LONG, USHORT) { Unsupported(); }
LONG CValueWrapper::GetYear(USHORT) { Unsupported(); }
void CValueWrapper::ReservedSlot31(USHORT) { Unsupported(); }
void CValueWrapper::ReservedSlot32(USHORT) { Unsupported(); }
void CValueWrapper::ReservedSlot33(USHORT) { Unsupported(); }
void CValueWrapper::ReservedSlot34(USHORT) { Unsupported(); }

// Value types are not compared: wrappers of different types with equal width and bytes are equal.
// A width of zero is answered before GetRawPointer, which would throw without a memory or an
// address.
bool CValueWrapper::IsEqual(CValueWrapper* other, USHORT) {
  if (!other) return false;
  const ULONG width = GetSize();
  if (width != other->GetSize()) return false;
  return width == 0 || std::memcmp(GetRawPointer(), other->GetRawPointer(), width) == 0;
}

bool CValueWrapper::IsEqualToEditCopy(USHORT) { return IsEqualToBuffer(&ReadingBuffer()); }

bool CValueWrapper::IsEqualToBuffer(const CBinaryBuffer* buffer, USHORT) {
  // A zero-width value equals any buffer, even a null one.
  const ULONG width = GetSize();
  if (width == 0) return true;
  const ULONG address = Address();
  // A buffer that does not hold the whole value cannot hold the same bytes.
  if (!buffer || 0ull + address + width > buffer->GetLength()) return false;
  return std::memcmp(buffer->GetData() + address, GetRawPointer(), width) == 0;
}

// Broader than IsNumericValueType: codes 17 and 40 pass here but not there.
bool CValueWrapper::IsNumeric(USHORT) { return m_ValueType < 60; }

ULONG CValueWrapper::GetSize(USHORT) { return 0; }
