#pragma once

// UTF-8 as both notations hold it: tag 20 strings of the binary notation and
// the text notation after a byte-order mark. Well-formed means no stray
// continuation byte, no overlong form, no encoded surrogate, nothing above
// U+10FFFF, none of the bytes C0, C1 and F5 to FF, and no sequence cut off
// by the end.

#include <cstddef>
#include <cstdint>

#include "formtext/byte_reader.h"

namespace vellox::formtext {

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

// Stores the 1 to 4 bytes of code point cp (at most U+10FFFF, not a
// surrogate) at out and returns how many.
std::size_t EncodeUtf8(std::uint32_t cp, std::uint8_t* out);

}  // namespace vellox::formtext
