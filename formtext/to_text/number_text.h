#pragma once

// The number text of floats, currency and dates: an 80-bit extended value
// decoded in software, its decimal digits generated exactly, and laid out in
// the fixed or scientific form. No host floating point, printf or locale is
// involved, so every platform gives the same digits.

#include <cstddef>
#include <cstdint>

namespace vellox::formtext {

// An x87 80-bit extended value: sign, 15-bit biased exponent (bias 16383) and
// the 64-bit significand with its explicit integer bit.
struct Extended {
  bool negative = false;
  std::uint16_t exponent = 0;
  std::uint64_t significand = 0;
};

// From the 10 little-endian bytes of the binary notation.
Extended DecodeExtended(const std::uint8_t* bytes);
// Exact widenings of the other number kinds.
Extended ExtendedFromSingle(std::uint32_t bits);
Extended ExtendedFromDouble(std::uint64_t bits);
Extended ExtendedFromInt64(std::int64_t value);

// A finite nonzero value rounded to at most 15 significant digits:
// 0.digits[0..count) x 10^exponent, with digits[0] not '0' and no trailing
// zeros.
struct DecimalDigits {
  char digits[15];
  int count;
  int exponent;
};

// The digits of v, which has an exponent field other than 0 and 0x7FFF and a
// nonzero significand. The exact value is rounded to 18 significant digits
// (half to even), and that result to 15 by its 16th digit alone.
DecimalDigits GenerateDigits(const Extended& v);

// Writes d in the fixed form when its exponent is from -3 to 15 and in the
// scientific form otherwise, after a "-" when negative; returns the count.
std::size_t LayOutNumber(bool negative, const DecimalDigits& d, char* out);

// Longest text FormatNumberText writes.
inline constexpr std::size_t kMaxNumberText = 32;

// Writes the number text of v (without a kind suffix) to out, which has room
// for kMaxNumberText bytes, and returns the count written.
std::size_t FormatNumberText(const Extended& v, char* out);

}  // namespace vellox::formtext
