// CConversions: conversions between texts and values. The parsers are strict and locale-
// independent and throw standard-library exceptions with fixed English texts:
// std::invalid_argument "Input is empty", std::runtime_error "Input format is not valid" and
// std::runtime_error "Value is out of range".
#pragma once

#include <vector>

#include "platform/com/Bstr.h"

namespace CConversions {

// Value to text.
_bstr_t to_bool_string(bool value);                   // "1" / "0"
_bstr_t to_variant_bool_string(VARIANT_BOOL value);   // "VARIANT_TRUE" for -1, else "VARIANT_FALSE"
_bstr_t to_long_string(LONG value);                   // "%ld"
_bstr_t to_ulong_string(ULONG value);                 // "%lu"
_bstr_t to_string(INT value);                         // "%d"
_bstr_t to_uint_string(UINT value);                   // "%u"
_bstr_t to_double_string(double value);               // "%.18g"
_bstr_t to_char_string(signed char value);            // "%d"
_bstr_t to_uchar_string(unsigned char value);         // "%d"
// Two upper-case hexadecimal digits per byte. No bytes and a count of 0 give the empty text; a
// count without bytes, or bytes with a count of 0, throw std::invalid_argument "Input values are
// inconsistent".
_bstr_t to_hex_string(const BYTE* bytes, ULONG count);
VARIANT_BOOL to_variant_bool(bool value);
bool from_variant_bool(VARIANT_BOOL value);           // true only for VARIANT_TRUE (-1)
// A copy of the text up to its first NUL character.
_bstr_t copy_string(const _bstr_t& text);

// Text to value. Leading blanks and a sign are accepted as the C library accepts them; the
// unsigned forms refuse a "-" ("Input format is not valid").
LONG to_long(const _bstr_t& text, int radix = 10);
INT to_int(const _bstr_t& text, int radix = 10);
ULONG to_ulong(const _bstr_t& text, int radix = 10);
UINT to_uint(const _bstr_t& text, int radix = 10);
USHORT to_uint16(const _bstr_t& text, int radix = 10);
BYTE to_uint8(const _bstr_t& text, int radix = 10);
double to_double(const _bstr_t& text);
// "0", "false" and the empty text give false, "1" and "true" true; anything else throws
// std::runtime_error "Input format is not valid".
bool to_bool(const _bstr_t& text);
// The bytes of a text of hexadecimal digit pairs. With cutAtNul the text ends at its first NUL.
// An odd length throws std::invalid_argument "Invalid argument at CConversions::to_byte_array";
// each pair is read by wcstol in radix 16 (so " F" and "+F" are 0x0F) and one that it does not
// read whole throws std::runtime_error "Input format is not valid".
std::vector<BYTE> to_byte_array(const _bstr_t& text, bool cutAtNul = false);

}  // namespace CConversions
