#pragma once

// Decimal number texts to the binary number kinds: the text read exactly into
// digits and a power of ten, then rounded to the kind by integer arithmetic
// alone, so every platform stores the same bits for the same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formtext/to_binary/number_kinds.h"

namespace vellox::formtext {

// A decimal number as written in the text notation, before its kind suffix:
// an optional sign, digits with an optional '.' and fraction, an optional
// exponent "E" or "e" with an optional sign. Examples: 192, -1.5, 0.0001,
// 1.23456789012346E15, 1E-5, +3. A digit must come first (".5" is not a
// number) and one must follow the '.' ("1." is not one either).
struct Decimal {
  bool negative = false;
  // Significant digits, leading zeros removed; empty for zero.
  std::string digits;
  // value = digits x 10^exponent. An exponent written beyond +-10^15 is held
  // at that bound, which keeps every meaning: such a value overflows or
  // rounds to zero in every kind.
  std::int64_t exponent = 0;
  // The text had neither '.' nor an exponent.
  bool integral_text = false;
};

// Parses exactly the whole of text; false when it is not of the form above.
bool ParseDecimal(std::string_view text, Decimal& out);

// Writes the payload bytes (FactsOf(kind).payload_size of them) of the value
// correctly rounded to the kind's format: nearest, ties to even, denormals
// where the value is that small. Currency stores the number as a
// signed 64-bit integer exactly as written (no scaling by 10000), a fraction
// or an exponent rounding it to the nearest integer, ties to even.
// Returns false, writing nothing, when the value is out of range for the
// kind: beyond the largest finite value after rounding (for currency: beyond
// int64). A value too small for the smallest denormal rounds to zero, keeping
// its sign.
bool EncodeNumber(const Decimal& value, NumberKind kind, std::uint8_t* out);

// The same result as EncodeNumber, always by the general big-integer path.
// EncodeNumber takes a shortcut for short numbers of the float kinds; this is
// what that shortcut is held against. Currency has the one path.
bool EncodeNumberByBigInteger(const Decimal& value, NumberKind kind,
                              std::uint8_t* out);

// The result of EncodeNumber for a float kind, by its shortcut alone, for
// the value digits x 10^exponent as the scanner reads it from a short number
// text (1.5 is 15, -1; 0.100000001490116 is 100000001490116, -15), without
// building a Decimal: digits below 10^19, exponent within +-27. Returns
// false, writing nothing, outside that range, for currency, and for a value
// beyond the kind's range; the general path then decides.
bool EncodeShortDecimal(bool negative, std::uint64_t digits, int exponent,
                        NumberKind kind, std::uint8_t* out);

// INF, -INF, NAN, -NAN of a float kind (not currency): infinity, or the quiet
// NaN with only the top fraction bit set (extended: exponent 0x7FFF,
// significand 0xC000000000000000; single 0x7FC00000; double
// 0x7FF8000000000000), the sign bit set for '-'.
void EncodeSpecial(bool negative, bool nan, NumberKind kind, std::uint8_t* out);

}  // namespace vellox::formtext
