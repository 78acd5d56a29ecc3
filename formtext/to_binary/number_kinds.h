#pragma once

// The four kinds of number of the text notation and what each one is: the
// tag its value takes in the binary notation, the size of its payload, the
// error of a number beyond its range and its binary float format, which the
// parser and the number encoding both read here; and the letter that names
// it after a number text.

#include <cstddef>
#include <cstdint>

#include "formtext/binary/binary_layout.h"
#include "formtext/to_binary/parser_messages.h"

namespace vellox::formtext {

// A number text with no kind letter is extended.
enum class NumberKind { kExtended, kSingle, kDouble, kCurrency };

// A binary float format: value = m x 2^power with m below 2^precision and
// power at least min_power; m has its top bit set unless power is min_power
// (a denormal or zero), and power is at most max_power.
struct FloatFormat {
  int precision;
  int min_power;
  int max_power;
};

struct NumberKindFacts {
  std::uint8_t tag;
  // Little-endian, as the binary notation stores it.
  std::size_t payload_size;
  const char* range_message;
  // Currency is a 64-bit integer and has none: all zeros.
  FloatFormat format;
};

// By NumberKind. Extended is the x87 80-bit format, 64 bits with the integer
// bit and biased exponents 1 to 32766 (bias 16383, the lowest bit 63 places
// below the integer bit); single and double are IEEE. A double is stored
// as a date.
inline constexpr NumberKindFacts kNumberKinds[] = {
    {kExtended,
     10,
     kExtendedOutOfRange,
     {64, 1 - 16383 - 63, 32766 - 16383 - 63}},
    {kSingle, 4, kSingleOutOfRange, {24, 1 - 127 - 23, 254 - 127 - 23}},
    {kDate, 8, kDoubleOutOfRange, {53, 1 - 1023 - 52, 2046 - 1023 - 52}},
    {kCurrency, 8, kCurrencyOutOfRange, {0, 0, 0}},
};

inline const NumberKindFacts& FactsOf(NumberKind kind) {
  return kNumberKinds[static_cast<int>(kind)];
}

// The kind that the last character of a number text names, in either case:
// s single, d date (a double), c currency; extended for any other.
constexpr NumberKind KindOfSuffix(char c) {
  switch (c | 0x20) {
    case 's':
      return NumberKind::kSingle;
    case 'd':
      return NumberKind::kDouble;
    case 'c':
      return NumberKind::kCurrency;
    default:
      return NumberKind::kExtended;
  }
}

}  // namespace vellox::formtext
