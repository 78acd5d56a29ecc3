#pragma once

// What the scanner's own files share and its callers do not need: bytes
// taken eight at a time, the digits of hexadecimal, and the step over a
// line end.

#include <cstddef>
#include <cstdint>

#include "formtext/to_binary/text_scanner.h"

namespace vellox::formtext {

namespace text_bytes {

// Eight bytes at a time: byte i of the text is bits 8i to 8i+7, whatever
// the host's byte order. A test of a class then marks the high bit of each
// byte of the class.
inline constexpr std::uint64_t kOnes = 0x0101010101010101;
inline constexpr std::uint64_t kHighs = 0x8080808080808080;

// The index of the lowest byte of a nonzero mask that has a bit set: the
// first byte that differs, when mask is a load xor-ed with a byte repeated.
// Divided unsigned, so that the count needs no sign extension.
inline std::size_t FirstMarked(std::uint64_t mask) {
  return static_cast<unsigned>(__builtin_ctzll(mask)) / 8;
}

}  // namespace text_bytes

// A hexadecimal digit by its place in a pair: high[c] is its value times
// 16 and low[c] its value, both 0x100 for any other byte, so that high[a] |
// low[b] is the byte of the pair ab, or above 0xFF when it is none.
struct HexDigits {
  std::uint16_t high[256] = {};
  std::uint16_t low[256] = {};
  constexpr HexDigits() {
    for (int i = 0; i < 256; ++i) high[i] = low[i] = 0x100;
    for (int i = 0; i < 16; ++i) {
      const int c = i < 10 ? '0' + i : 'a' + i - 10;
      low[c] = static_cast<std::uint16_t>(i);
      high[c] = static_cast<std::uint16_t>(i << 4);
      if (i >= 10) {
        low[c - 0x20] = low[c];
        high[c - 0x20] = high[c];
      }
    }
  }
};
inline constexpr HexDigits kHexDigits;

// The first line end of a gap is noted where it stands, for
// LineEndBefore() and LineOfPreviousEnd().
[[gnu::always_inline]] inline const std::uint8_t* TextScanner::LineEnd(
    const std::uint8_t* p) {
  const std::uint8_t c = *p;
  if (!token_.new_line) {
    token_.new_line = true;
    line_end_ = p;
    line_end_line_ = line_;
    line_end_line_start_ = line_start_;
  }
  ++p;
  if (c == '\r' && p != end_ && *p == '\n') ++p;
  ++line_;
  line_start_ = p;
  return p;
}

}  // namespace vellox::formtext
