#pragma once

// UTF-8 text of the binary notation turned into the 16-bit characters the
// wide-string layout works on.

#include <cstddef>
#include <cstdint>

#include "formtext/byte_reader.h"

namespace vellox::formtext {

// Decodes utf8 into UTF-16 code units, a character above U+FFFF as its
// surrogate pair, and stores them little-endian, two bytes each, at out,
// which has room for 2 * utf8.size bytes; returns the number of bytes
// stored. Raises EReadError "Invalid property value" unless utf8 is
// well-formed: no stray continuation byte, overlong form, encoded surrogate,
// value above U+10FFFF, byte C0, C1 or F5 to FF, or sequence cut off by the
// end.
std::size_t DecodeUtf8(ByteView utf8, std::uint8_t* out);

}  // namespace vellox::formtext
