// HART packed ASCII: four characters in three bytes, six bits each, the first character in the
// high bits of the first byte. A six-bit value v stands for the character v + 0x40 when bit 5 of v
// is clear and for v itself when it is set, so the character set is 0x20 ('SPACE') to 0x5F ('_').
//
//   EncodePackedAscii("ABCD", 4) == {0x04, 0x20, 0xC4}
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/WinTypes.h"

namespace frame {

// The bytes of text as a packed-ASCII string of `characters` characters (a multiple of 4; the
// result has characters / 4 * 3 bytes). A shorter text is padded with spaces; lower-case letters
// are sent as upper-case ones, as HART hosts do. Throws std::invalid_argument for a character
// count that is no multiple of 4 or a character outside the set, std::length_error for a text
// longer than the string.
inline std::vector<BYTE> EncodePackedAscii(std::string_view text, size_t characters) {
  if (characters % 4 != 0) throw std::invalid_argument("packed ASCII strings have a multiple of 4 characters");
  if (text.size() > characters) throw std::length_error("text longer than the packed ASCII string");
  std::vector<BYTE> bytes;
  bytes.reserve(characters / 4 * 3);
  unsigned bits = 0;  // the characters of the current group of four, six bits each
  for (size_t i = 0; i < characters; ++i) {
    unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (c < 0x20 || c > 0x5F) throw std::invalid_argument("character outside the packed ASCII set");
    bits = (bits << 6) | (c & 0x3Fu);
    if (i % 4 == 3) {
      bytes.push_back(static_cast<BYTE>(bits >> 16));
      bytes.push_back(static_cast<BYTE>(bits >> 8));
      bytes.push_back(static_cast<BYTE>(bits));
      bits = 0;
    }
  }
  return bytes;
}

// The characters of packed-ASCII bytes: four per complete group of three bytes (bytes after the
// last complete group are not read); padding spaces are kept.
inline std::string DecodePackedAscii(const std::vector<BYTE>& bytes) {
  std::string text;
  text.reserve(bytes.size() / 3 * 4);
  for (size_t i = 0; i + 3 <= bytes.size(); i += 3) {
    const unsigned bits = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) {
      const unsigned v = (bits >> shift) & 0x3Fu;
      text.push_back(static_cast<char>((v & 0x20u) ? v : v + 0x40u));
    }
  }
  return text;
}

}  // namespace frame
