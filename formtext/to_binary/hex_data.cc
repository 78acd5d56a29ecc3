// The scanner's reading of binary data, '{' hexadecimal pairs '}', which
// is most of a form that holds a picture.

#include <cstring>

#include "formtext/little_endian.h"
#include "formtext/to_binary/parser_messages.h"
#include "formtext/to_binary/scanner_internal.h"
#include "formtext/to_binary/text_scanner.h"

namespace vellox::formtext {

using text_bytes::FirstMarked;
using text_bytes::kOnes;

namespace {

// HexDigits for all 65536 pairs of bytes, the first byte of a pair the low
// half of its index: one look-up a pair. Of the 128 KiB only the 22 rows of
// a digit second are read for data, and in each row the entries from '0' to
// 'f', three 64-byte lines: some 4 KiB stay in the cache.
struct HexPairs {
  std::uint16_t of[65536] = {};
  constexpr HexPairs() {
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        of[a | b << 8] =
            static_cast<std::uint16_t>(kHexDigits.high[a] | kHexDigits.low[b]);
      }
    }
  }
};
constexpr HexPairs kHexPairs;

std::uint32_t HexPair(const std::uint8_t* p) {
  return kHexPairs.of[LoadLe16(p)];
}

}  // namespace

std::size_t TextScanner::HexDataBound() {
  const std::uint8_t* const p = token_.end;
  hex_close_ = static_cast<const std::uint8_t*>(std::memchr(p, '}', end_ - p));
  if (hex_close_ == nullptr) hex_close_ = end_;
  return static_cast<std::size_t>(hex_close_ - p) / 2;
}

// Aligned to a 64-byte line: its time moved by a tenth with where code
// before it placed it, the instructions the same.
[[gnu::aligned(64)]] std::size_t TextScanner::ReadHexData(std::uint8_t* out) {
  const std::uint8_t* p = token_.end;
  const std::uint8_t* const close = hex_close_;
  std::uint8_t* q = out;
  token_.new_line = false;
  while (p != close) {
    // A line of data is 32 pairs: eight a step while the step holds pairs
    // only, its first pair tested alone, since that is where the step meets
    // the line's end. A step stores its bytes before they are checked; out
    // has room for them, as the text up to close holds at least two bytes
    // for each byte before them.
    while (close - p >= 16) {
      const std::uint32_t first = HexPair(p);
      if (first > 0xFF) break;
      std::uint32_t bad = 0;
      q[0] = static_cast<std::uint8_t>(first);
      for (int i = 1; i < 8; ++i) {
        const std::uint32_t b = HexPair(p + 2 * i);
        bad |= b;
        q[i] = static_cast<std::uint8_t>(b);
      }
      if (bad > 0xFF) break;
      p += 16;
      q += 8;
    }
    // Then pairs one by one up to what is no pair: a blank, a fault or
    // the end.
    for (; close - p >= 2; p += 2) {
      const std::uint32_t b = HexPair(p);
      if (b > 0xFF) break;
      *q++ = static_cast<std::uint8_t>(b);
    }
    if (p == close) break;
    const std::uint8_t c = *p;
    if (c == '\r' || c == '\n') {
      p = LineEnd(p);
      // The indentation of the next line, up to eight blanks at once.
      if (close - p >= 8) {
        const std::uint64_t x = LoadLe64(p) ^ (kOnes * ' ');
        p += x == 0 ? 8 : FirstMarked(x);
      }
    } else if (c == ' ' || c == '\t') {
      ++p;
    } else {
      FailAt(kExpectedHexPair, p);
    }
  }
  if (p == end_) FailAt(kExpectedHexPair, p);
  // The '}' becomes the current token.
  token_.kind = TokenKind::kOther;
  token_.begin = p;
  token_.end = p + 1;
  return static_cast<std::size_t>(q - out);
}

}  // namespace vellox::formtext
