#pragma once

// UTF-8 as both notations hold it: tag 20 strings of the binary notation and
// the text notation after a byte-order mark, and characters spelled in
// UTF-8. Well-formed means no stray continuation byte, no overlong form, no
// encoded surrogate, nothing above U+10FFFF, none of the bytes C0, C1 and F5
// to FF, and no sequence cut off by the end.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formtext/binary/byte_reader.h"

namespace vellox::formtext {

// What starts a text form that holds UTF-8.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
inline bool StartsWithUtf8Mark(std::string_view bytes) {
  return bytes.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark;
}

// The start of the first malformed sequence in [from, to), or to when all of
// it is well-formed.
const std::uint8_t* FindMalformedUtf8(const std::uint8_t* from,
                                      const std::uint8_t* to);

// Decodes utf8 into UTF-16 code units, a character above U+FFFF as its
// surrogate pair, and stores them little-endian, two bytes each, at out,
// which has room for 2 * utf8.size bytes; returns the number of bytes
// stored. Raises EReadError "Invalid property value" unless utf8 is
// well-formed.
std::size_t DecodeUtf8(ByteView utf8, std::uint8_t* out);

// Stores the UTF-8 bytes of code_point (at most U+10FFFF, no surrogate) at
// p, which has room for 4, and returns their end.
inline char* EncodeUtf8(std::uint32_t code_point, char* p) {
  // U+00E9 -> C3 A9, U+3042 -> E3 81 82, U+1F600 -> F0 9F 98 80
  if (code_point < 0x80) {
    *p++ = static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    *p++ = static_cast<char>(0xC0 | (code_point >> 6));
    *p++ = static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (code_point >> 12));
    *p++ = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (code_point >> 18));
    *p++ = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return p;
}

}  // namespace vellox::formtext
