/*
 * Stores strings in fixed-length byte blocks under four encodings: six-bit packed characters, one
 * byte per character, one bit per character, and two hexadecimal digits per byte. A text enters
 * through SetFromEngineeringValue, which adjusts and checks it as its encoding needs, and goes on
 * to the wrapper's SetValueAsText, which encodes it and writes the block only if it would read
 * differently. Reading decodes the block again in GetValueAsText. Each constructor passes the
 * shared length check first, then any check of its own, and attaches the wrapper last.
 */
#include "DeviceModel/StringParameter.h"

#include <stdexcept>
#include <string>

#include "foundation/Conversions.h"
#include "foundation/LanguageSupport.h"
#include "foundation/StringUtilities.h"
#include "platform/com/Format.h"
#include "platform/win32/TextCase.h"
#include "platform/win32/Utf16.h"

namespace {

std::wstring Wide(const _bstr_t& text) { return text.length() ? text.wstr() : std::wstring(); }

_bstr_t Text(const std::wstring& text) { return CStringUtilities::MakeBstr(text); }

// The message travels as UTF-8 inside the exception; the SetFromEngineeringValue methods turn it
// back with FromUtf8 when they catch it.
[[noreturn]] void ThrowLanguageText(const wchar_t* key) {
  throw std::runtime_error(platform::ToUtf8(GetText(key).wstr()));
}

// Only upper-case digits count, so a text with a to f must be raised to upper case before it is
// checked.
bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'); }

// Accepts the 64 codes from space (0x20) to underscore (0x5F), which is what six bits can tell
// apart. Lower-case letters lie above that range, and a non-ASCII character fails because its
// UTF-8 bytes are 0x80 or higher. An empty text passes.
bool IsPackedAsciiText(const std::wstring& text) {
  for (const unsigned char byte : platform::ToUtf8(text))
    if (byte < 0x20 || byte > 0x5F) return false;
  return true;
}

}  // namespace

// The string parameters' shared part.

CStringParameter::CStringParameter(IVirtualMemory* memory, LONG id, const _bstr_t& name, LONG valueType, LONG length)
    : CPrimitiveParameter(memory, id), m_Length(length) {
  // Runs before any derived constructor body, so a negative length is refused before a wrapper
  // turns it into a block size.
  if (length < 0) throw std::range_error("Invalid string length");
  m_Name = name;
  SetValueType(valueType);
}

// What counts as valid is decided by the derived class; a refused text throws and leaves the
// earlier default in place.
void CStringParameter::SetDefaultText(const _bstr_t& text) {
  if (!IsValidDefaultText(text)) throw std::invalid_argument(InvalidDefaultTextMessage());
  m_DefaultText = text;
}

void CStringParameter::ResetToDefault() {
  // Without a default text the stored value stays as it is.
  if (m_DefaultText.length() == 0) return;
  _bstr_t message;
  SetFromEngineeringValue(m_DefaultText, message);
}

_bstr_t CStringParameter::LengthExceededText() const {
  return Text(platform::FormatW(GetText(L"EDMERROR_ENGINEERING_VALUE_STRING_LENGTH_EXCEEDED").wstr(), m_Length));
}

// Packed ASCII.

CStringPackedAsciiParameter::CStringPackedAsciiValueWrapper::CStringPackedAsciiValueWrapper(IVirtualMemory* memory,
                                                                                           LONG parameterId, LONG length)
    : CByteBlockValueWrapper(80, memory, parameterId, std::vector<BYTE>(static_cast<size_t>(length / 4 * 3), 0)),
      m_Length(length) {}

// Takes the bytes by value because an unwritten block is replaced before decoding. Each group of
// three bytes yields four six-bit codes, highest bits first: 04 20 C4 gives 1, 2, 3, 4 and reads
// as ABCD.
std::wstring CStringPackedAsciiParameter::CStringPackedAsciiValueWrapper::Unpack(std::vector<BYTE> bytes) {
  if (bytes.size() % 3 != 0) ThrowLanguageText(L"EDMERROR_INVALID_PACKED_ASCII_ARRAY_LENGTH");
  // A block of nothing but zero bytes counts as unwritten; decoded as it stands, it would read as
  // a row of @ characters.
  bool unwritten = true;
  for (const BYTE byte : bytes) unwritten = unwritten && byte == 0;
  if (unwritten) bytes.assign(bytes.size(), 0xFF);  // reads as question marks

  std::wstring text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const BYTE b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
    const BYTE codes[4] = {static_cast<BYTE>(b0 >> 2), static_cast<BYTE>(((b0 & 0x03) << 4) | (b1 >> 4)),
                           static_cast<BYTE>(((b1 & 0x0F) << 2) | (b2 >> 6)), static_cast<BYTE>(b2 & 0x3F)};
    // Restores the bit dropped in packing: codes with 0x20 set are already their character (0x35
    // is the digit 5), while the others move up by 0x40 (1 becomes 0x41, the letter A).
    for (const BYTE code : codes) text += static_cast<wchar_t>((code & 0x20) ? code : code + 0x40);
  }
  const std::wstring trimmed = Wide(CStringUtilities::TrimRight(Text(text)));
  // A block holding only spaces reads as one space, which keeps it distinct from a block of no
  // bytes, whose text is empty.
  return trimmed.empty() && !text.empty() ? std::wstring(L" ") : trimmed;
}

// The reverse of Unpack. A short text is filled with spaces up to the length, and only the first
// m_Length characters are encoded. The mask keeps the low six bits, so ABCD becomes the codes 1,
// 2, 3, 4, joined into 0x0420C4 and stored as 04 20 C4.
std::vector<BYTE> CStringPackedAsciiParameter::CStringPackedAsciiValueWrapper::Pack(const std::wstring& text) const {
  std::wstring padded = text;
  if (padded.size() < static_cast<size_t>(m_Length)) padded.resize(static_cast<size_t>(m_Length), L' ');
  if (padded.size() % 4 != 0) ThrowLanguageText(L"EDMERROR_INVALID_PACKED_ASCII_STRING_LENGTH");
  std::vector<BYTE> bytes;
  for (size_t i = 0; i + 4 <= static_cast<size_t>(m_Length); i += 4) {
    const ULONG packed = ((padded[i] & 0x3Fu) << 18) | ((padded[i + 1] & 0x3Fu) << 12) | ((padded[i + 2] & 0x3Fu) << 6) |
                         (padded[i + 3] & 0x3Fu);
    bytes.push_back(static_cast<BYTE>(packed >> 16));
    bytes.push_back(static_cast<BYTE>(packed >> 8));
    bytes.push_back(static_cast<BYTE>(packed));
  }
  return bytes;
}

_bstr_t CStringPackedAsciiParameter::CStringPackedAsciiValueWrapper::GetValueAsText(USHORT) { return Text(Unpack(ReadBlock())); }

void CStringPackedAsciiParameter::CStringPackedAsciiValueWrapper::SetValueAsText(const _bstr_t& text, USHORT) {
  const std::vector<BYTE> bytes = Pack(Wide(text));
  // Compared as the texts that would be read, so that padding makes no difference.
  if (Unpack(bytes) == Unpack(ReadBlock())) return;
  WriteBlock(bytes, true);
}

CStringPackedAsciiParameter::CStringPackedAsciiParameter(LONG id, LONG length, const _bstr_t& name, IVirtualMemory* memory)
    : CStringParameter(memory, id, name, 80, length) {
  // Checked before the wrapper is created, because its block size is worked out in whole groups of
  // four characters.
  if (length % 4 != 0) throw std::range_error(platform::ToUtf8(GetText(L"EDMERROR_INVALID_PACKED_ASCII_STRING_LENGTH").wstr()));
  SetValueWrapper(new CStringPackedAsciiValueWrapper(memory, id, length));
}

bool CStringPackedAsciiParameter::IsValidDefaultText(const _bstr_t& text) {
  const std::wstring wide = Wide(text);
  return wide.size() <= static_cast<size_t>(GetLength()) && IsPackedAsciiText(wide);
}

bool CStringPackedAsciiParameter::SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) {
  std::wstring wide = Wide(text);
  // Rounds up to whole groups of four: 5 characters become (5 + 3) / 4 * 4 = 8. The parameter's
  // length is itself a multiple of four, so the filling cannot push a text that fits over the
  // limit.
  wide.resize((wide.size() + 3) / 4 * 4, L' ');
  // Must come before the character check, which refuses lower-case letters.
  wide = platform::UpperText(wide);
  if (wide.size() > static_cast<size_t>(GetLength())) {
    message = LengthExceededText();
    return false;
  }
  if (!IsPackedAsciiText(wide)) {
    message = GetText(L"EDMERROR_INVALID_PACKED_ASCII_STRING");
    return false;
  }
  // An exception from the wrapper becomes the message and a false answer, just like the refusals
  // above.
  try {
    GetValueWrapper()->SetValueAsText(Text(wide));
    return true;
  } catch (const std::exception& e) {
    message = Text(platform::FromUtf8(e.what()));
    return false;
  }
}

// ASCII.

CStringAsciiParameter::CStringAsciiValueWrapper::CStringAsciiValueWrapper(IVirtualMemory* memory, LONG parameterId, LONG length)
    : CByteBlockValueWrapper(81, memory, parameterId, std::vector<BYTE>(static_cast<size_t>(length), 0x3F)) {}

_bstr_t CStringAsciiParameter::CStringAsciiValueWrapper::GetValueAsText(USHORT) {
  std::vector<BYTE> bytes = ReadBlock();
  // The text goes into XML attribute values, where U+0000 has no place: the zero bytes that fill
  // a short text up to the length are not part of it.
  while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  std::wstring text;
  // A byte of 0xFF is left out wherever it stands, so 41 FF 42 reads as AB; the other bytes become
  // the character with the same code.
  for (const BYTE byte : bytes)
    if (byte != 0xFF) text += static_cast<wchar_t>(byte);
  return Text(text);
}

void CStringAsciiParameter::CStringAsciiValueWrapper::SetValueAsText(const _bstr_t& text, USHORT) {
  const std::wstring wide = Wide(text);
  // The comparison is between texts, so a block that already reads as this text is not rewritten,
  // even if its filler bytes differ from the zeros used below.
  if (wide == Wide(GetValueAsText())) return;
  std::vector<BYTE> bytes(GetSize(), 0);
  // Stops at the shorter of the two: AB in a block of four bytes is stored as 41 42 00 00, and the
  // trailing zeros are removed again on reading.
  for (size_t i = 0; i < bytes.size() && i < wide.size(); ++i) bytes[i] = static_cast<BYTE>(wide[i]);
  WriteBlock(bytes, false);
}

CStringAsciiParameter::CStringAsciiParameter(LONG id, LONG length, const _bstr_t& name, IVirtualMemory* memory)
    : CStringParameter(memory, id, name, 81, length) {
  SetValueWrapper(new CStringAsciiValueWrapper(memory, id, length));
}

bool CStringAsciiParameter::SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) {
  // Length is the only check made here; a shorter text is accepted and filled up by the wrapper.
  if (text.length() > static_cast<unsigned int>(GetLength())) {
    message = LengthExceededText();
    return false;
  }
  try {
    GetValueWrapper()->SetValueAsText(text);
    return true;
  } catch (const std::exception& e) {
    message = Text(platform::FromUtf8(e.what()));
    return false;
  }
}

// Bit strings.

CStringBitStringParameter::CStringBitStringValueWrapper::CStringBitStringValueWrapper(IVirtualMemory* memory,
                                                                                     LONG parameterId, LONG length)
    : CByteBlockValueWrapper(82, memory, parameterId, std::vector<BYTE>(static_cast<size_t>(length / 8), 0)),
      m_Length(length) {}

_bstr_t CStringBitStringParameter::CStringBitStringValueWrapper::GetValueAsText(USHORT) {
  std::wstring text;
  for (const BYTE byte : ReadBlock())
    for (int bit = 7; bit >= 0; --bit) text += (byte >> bit) & 1 ? L'1' : L'0';
  return Text(text);
}

void CStringBitStringParameter::CStringBitStringValueWrapper::SetValueAsText(const _bstr_t& text, USHORT) {
  const std::wstring wide = Wide(text);
  // The loop below indexes the text once for each bit of the block, so a shorter text would be
  // read past its end.
  if (wide.size() != static_cast<size_t>(m_Length)) ThrowLanguageText(L"EDMERROR_ENGINEERING_VALUE_STRING_LENGTH_MISMATCH");
  if (wide == Wide(GetValueAsText())) return;
  std::vector<BYTE> bytes(GetSize(), 0);
  // Character i goes to byte i / 8, bit 7 - i % 8: character 9 lands in byte 1, bit 6. Subtracting
  // the digit zero gives a clean bit only for 0 and 1, which SetFromEngineeringValue has checked
  // before calling.
  for (size_t i = 0; i < bytes.size() * 8; ++i)
    bytes[i / 8] = static_cast<BYTE>(bytes[i / 8] | ((wide[i] - L'0') << (7 - i % 8)));
  WriteBlock(bytes, true);
}

CStringBitStringParameter::CStringBitStringParameter(LONG id, LONG length, const _bstr_t& name, IVirtualMemory* memory)
    : CStringParameter(memory, id, name, 82, length) {
  // A whole number of bytes is required because the wrapper reserves length / 8 of them; 12 would
  // leave four characters without a place.
  if (length % 8 != 0) throw std::range_error("The length of a bit string must be a multiple of 8");
  m_DefaultText = Text(std::wstring(static_cast<size_t>(length), L'0'));
  SetValueWrapper(new CStringBitStringValueWrapper(memory, id, length));
}

// The text must fill the length exactly, since nothing is padded here; with a length of 8, 1010 is
// refused and 10100000 is accepted.
bool CStringBitStringParameter::IsValidDefaultText(const _bstr_t& text) {
  const std::wstring wide = Wide(text);
  if (wide.size() != static_cast<size_t>(GetLength())) return false;
  for (const wchar_t c : wide)
    if (c != L'0' && c != L'1') return false;
  return true;
}

bool CStringBitStringParameter::SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) {
  const std::wstring wide = Wide(text);
  if (wide.size() != static_cast<size_t>(GetLength())) {
    message = LengthExceededText();
    return false;
  }
  // The length is already known to match, so a failure here can only come from a character other
  // than 0 or 1, which is what the message reports.
  if (!IsValidDefaultText(text)) {
    message = GetText(L"EDMERROR_INVALID_BIT_STRING_FORMAT");
    return false;
  }
  try {
    GetValueWrapper()->SetValueAsText(text);
    return true;
  } catch (const std::exception& e) {
    message = Text(platform::FromUtf8(e.what()));
    return false;
  }
}

// Octet strings.

COctetStringParameter::CStringFFOctetValueWrapper::CStringFFOctetValueWrapper(IVirtualMemory* memory, LONG parameterId,
                                                                             LONG length)
    : CByteBlockValueWrapper(83, memory, parameterId, std::vector<BYTE>(static_cast<size_t>(length), 0)), m_Length(length) {}

_bstr_t COctetStringParameter::CStringFFOctetValueWrapper::GetValueAsText(USHORT) {
  const std::vector<BYTE> bytes = ReadBlock();
  // A parameter of length 0 has no bytes to convert and reads as the empty text.
  if (bytes.empty()) return L"";
  return CConversions::to_hex_string(bytes.data(), static_cast<ULONG>(bytes.size()));
}

void COctetStringParameter::CStringFFOctetValueWrapper::SetValueAsText(const _bstr_t& text, USHORT) {
  const std::wstring wide = Wide(text);
  // Two digits stand for each byte, so a length of 4 needs exactly 8 characters; the check comes
  // before the conversion so that the block written matches the one reserved.
  if (wide.size() != 2 * static_cast<size_t>(m_Length)) throw std::runtime_error("Length of strings does not match.");
  if (wide == Wide(GetValueAsText())) return;
  WriteBlock(CConversions::to_byte_array(text), true);
}

COctetStringParameter::COctetStringParameter(LONG id, LONG length, const _bstr_t& name, IVirtualMemory* memory)
    : CStringParameter(memory, id, name, 83, length) {
  // One byte is two zero digits, so a length of 3 gives 000000, which IsValidDefaultText accepts.
  m_DefaultText = Text(std::wstring(2 * static_cast<size_t>(length), L'0'));
  SetUnit(L"hex");
  SetValueWrapper(new CStringFFOctetValueWrapper(memory, id, length));
}

// Default texts are checked as given, without a change of case, so 1aff is refused here although
// SetFromEngineeringValue accepts it.
bool COctetStringParameter::IsValidDefaultText(const _bstr_t& text) {
  const std::wstring wide = Wide(text);
  if (wide.size() != 2 * static_cast<size_t>(GetLength())) return false;
  for (const wchar_t c : wide)
    if (!IsHexDigit(c)) return false;
  return true;
}

bool COctetStringParameter::SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) {
  // Raised first because the digit check knows only upper case. With a length of 2, 1aff becomes
  // 1AFF, has the required 4 digits and is handed to the wrapper in that form.
  const std::wstring wide = platform::UpperText(Wide(text));
  if (wide.size() != 2 * static_cast<size_t>(GetLength())) {
    message = LengthExceededText();
    return false;
  }
  if (!IsValidDefaultText(Text(wide))) {
    message = GetText(L"FF_OCTET_PARAMETER_INVALID_FORMAT");
    return false;
  }
  try {
    GetValueWrapper()->SetValueAsText(Text(wide));
    return true;
  } catch (const std::exception& e) {
    message = Text(platform::FromUtf8(e.what()));
    return false;
  }
}
