#include "formtext/to_text/number_text.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "formtext/big_uint.h"
#include "formtext/little_endian.h"
#include "formtext/to_text/text_writer.h"

namespace vellox::formtext {
namespace {

constexpr std::uint16_t kExponentBias = 16383;
constexpr std::uint16_t kSpecialExponent = 0x7FFF;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kTenPow14 = 100000000000000;
constexpr std::uint64_t kTenPow15 = 1000000000000000;
constexpr std::uint64_t kTenPow17 = 100000000000000000;
constexpr std::uint64_t kTenPow18 = 1000000000000000000;

// Shifts a nonzero value of at most 64 bits, whose lowest bit is worth
// 2^lowest_bit_power, into an extended significand with its integer bit set.
// Every such value fits the extended range, so the widening is exact.
Extended NormalizedExtended(bool negative, std::uint64_t magnitude,
                            int lowest_bit_power) {
  const int top = BitLength64(magnitude) - 1;
  Extended e;
  e.negative = negative;
  e.exponent =
      static_cast<std::uint16_t>(kExponentBias + lowest_bit_power + top);
  e.significand = magnitude << (63 - top);
  return e;
}

// Widens an IEEE binary format with `fraction_bits` stored fraction bits and
// the given exponent bias. Its denormals are normal numbers in extended.
Extended WidenIeee(bool negative, std::uint32_t exponent_field,
                   std::uint64_t fraction, int fraction_bits,
                   std::uint32_t max_exponent_field, int bias) {
  Extended e;
  e.negative = negative;
  if (exponent_field == max_exponent_field) {
    e.exponent = kSpecialExponent;
    // A NaN keeps a nonzero fraction; an infinity keeps a zero one.
    e.significand = kIntegerBit | (fraction << (63 - fraction_bits));
    return e;
  }
  if (exponent_field == 0) {
    if (fraction == 0) return e;
    return NormalizedExtended(negative, fraction, 1 - bias - fraction_bits);
  }
  e.exponent = static_cast<std::uint16_t>(static_cast<int>(exponent_field) -
                                          bias + kExponentBias);
  e.significand = kIntegerBit | (fraction << (63 - fraction_bits));
  return e;
}

// significand * 5^fives * 2^twos with fives >= 0. The divisor is 1 or a power
// of two, so the quotient and the remainder are bit fields of the numerator.
// This is the path of every value below 10^18: up to 5^27 the numerator is a
// 128-bit product, and the point is at most 127 (the quotient holds at least
// 57 bits of a numerator below 2^127).
Quotient ScaleUpAndDivide(std::uint64_t significand, int fives, int twos) {
  if (fives <= kMaxSmallFive) {
    return ShiftWideForRounding(Multiply64(significand, kFives[fives]), twos);
  }
  return ScaleUpByBigInteger(significand, fives, twos);
}

// floor(x * log10(2)) for |x| up to 16,600, from a 32-bit fixed-point
// log10(2) rounded down. Over that range x * log10(2) never comes closer to
// an integer than the constant's error, so the floor is exact.
int FloorLog10OfPowerOfTwo(int x) {
  constexpr std::int64_t kLog10Of2Fixed32 = 1292913986;
  const std::int64_t product = std::int64_t{x} * kLog10Of2Fixed32;
  if (product >= 0) return static_cast<int>(product >> 32);
  return -static_cast<int>((-product + 0xFFFFFFFF) >> 32);
}

// The count of zero bits below the lowest one of a nonzero value: the
// lowest bit alone, times a de Bruijn sequence, has a distinct top six bits
// for each position.
constexpr std::uint64_t kDeBruijn64 = 0x03F79D71B4CB0A89;
constexpr std::array<std::uint8_t, 64> MakeTrailingZeroTable() {
  std::array<std::uint8_t, 64> t{};
  for (int i = 0; i < 64; ++i) {
    t[((std::uint64_t{1} << i) * kDeBruijn64) >> 58] =
        static_cast<std::uint8_t>(i);
  }
  return t;
}
constexpr std::array<std::uint8_t, 64> kTrailingZeros = MakeTrailingZeroTable();

int TrailingZeros64(std::uint64_t v) {
  return kTrailingZeros[((v & (0 - v)) * kDeBruijn64) >> 58];
}

// The largest n with n * 5^k below 10^15, for k = 0 to kMaxSmallFive.
constexpr std::array<std::uint64_t, kMaxSmallFive + 1> MakeShortLimits() {
  std::array<std::uint64_t, kMaxSmallFive + 1> t{};
  for (int k = 0; k <= kMaxSmallFive; ++k) t[k] = (kTenPow15 - 1) / kFives[k];
  return t;
}
constexpr std::array<std::uint64_t, kMaxSmallFive + 1> kShortLimits =
    MakeShortLimits();

// The digits of a value whose exact decimal has at most 15 significant
// digits, such as 1.5, 0.75, 192 or 15000: rounding those to 18 digits and
// then to 15 changes nothing, so they are taken as they stand. Most numbers
// of a form are of this kind. False for any other value.
bool ExactShortDigits(const Extended& v, DecimalDigits& d) {
  std::uint64_t m = v.significand;
  int twos = static_cast<int>(v.exponent) - kExponentBias - 63;
  const int zeros = TrailingZeros64(m);
  m >>= zeros;
  twos += zeros;
  // value = n / 10^point
  std::uint64_t n;
  int point;
  if (twos >= 0) {
    // 2^50 is beyond 10^15.
    if (twos >= 50 || m > (kTenPow15 - 1) >> twos) return false;
    n = m << twos;
    point = 0;
  } else {
    // m is odd, so m / 2^k has exactly k decimals: m * 5^k / 10^k.
    point = -twos;
    if (point > kMaxSmallFive || m > kShortLimits[point]) return false;
    n = m * kFives[point];
  }
  int length = 1;
  for (std::uint64_t bound = 10; length < 15 && n >= bound; bound *= 10) {
    ++length;
  }
  d.exponent = length - point;
  d.count = length;
  char* p = d.digits + length;
  for (; n >= 100; n /= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (n % 100), 2);
  }
  if (n >= 10) {
    std::memcpy(p - 2, kDigitPairs + 2 * n, 2);
  } else {
    p[-1] = static_cast<char>('0' + n);
  }
  while (d.digits[d.count - 1] == '0') --d.count;
  return true;
}

char* WriteUnsigned(unsigned value, char* out) {
  char reversed[10];
  int n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *out++ = reversed[--n];
  return out;
}

char* WriteText(const char* text, char* out) {
  while (*text != '\0') *out++ = *text++;
  return out;
}

}  // namespace

Extended DecodeExtended(const std::uint8_t* bytes) {
  Extended e;
  e.significand = LoadLe64(bytes);
  const std::uint16_t top = LoadLe16(bytes + 8);
  e.negative = (top & 0x8000) != 0;
  e.exponent = static_cast<std::uint16_t>(top & 0x7FFF);
  return e;
}

Extended ExtendedFromSingle(std::uint32_t bits) {
  return WidenIeee((bits >> 31) != 0, (bits >> 23) & 0xFF, bits & 0x7FFFFF,
                   /*fraction_bits=*/23, /*max_exponent_field=*/0xFF,
                   /*bias=*/127);
}

Extended ExtendedFromDouble(std::uint64_t bits) {
  return WidenIeee((bits >> 63) != 0,
                   static_cast<std::uint32_t>((bits >> 52) & 0x7FF),
                   bits & 0xFFFFFFFFFFFFF, /*fraction_bits=*/52,
                   /*max_exponent_field=*/0x7FF, /*bias=*/1023);
}

Extended ExtendedFromInt64(std::int64_t value) {
  if (value == 0) return Extended{};
  // Negating in unsigned arithmetic keeps the most negative value exact.
  const std::uint64_t magnitude = value < 0
                                      ? 0 - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  return NormalizedExtended(value < 0, magnitude, 0);
}

DecimalDigits GenerateDigits(const Extended& v) {
  // value = significand * 2^binary_power. An unnormal has its integer bit
  // clear; moving its top bit up only changes how the same value is written.
  assert(v.significand != 0);
  std::uint64_t significand = v.significand;
  int binary_power = static_cast<int>(v.exponent) - kExponentBias - 63;
  if ((significand & kIntegerBit) == 0) {
    const int top = BitLength64(significand) - 1;
    significand <<= 63 - top;
    binary_power -= 63 - top;
  }

  // 2^(63 + binary_power) <= value < 2^(64 + binary_power), so the decimal
  // exponent of the leading digit is this estimate or one more.
  int leading_power = FloorLog10OfPowerOfTwo(63 + binary_power);

  // value * 10^scale lies in [10^17, 10^19). Split 10^scale into 5^scale *
  // 2^scale so the powers of two cancel before any big arithmetic.
  const int scale = 17 - leading_power;
  const int twos = binary_power + scale;
  const Quotient q = scale >= 0
                         ? ScaleUpAndDivide(significand, scale, twos)
                         : ScaleDownByBigInteger(significand, -scale, twos);
  std::uint64_t eighteen = q.value;

  // Correct rounding to 18 significant digits, half to even: the rounding the
  // x87 packed-decimal store makes in its default mode. (Only a tie on an odd
  // 18th digit can reach the 16th, so the 15 digits kept would be the same
  // with ties rounded up.)
  bool round_up;
  if (eighteen >= kTenPow18) {
    ++leading_power;
    const unsigned dropped = static_cast<unsigned>(eighteen % 10);
    eighteen /= 10;
    round_up =
        dropped > 5 || (dropped == 5 && (!q.exact || (eighteen & 1) != 0));
  } else {
    round_up = q.half > 0 || (q.half == 0 && (eighteen & 1) != 0);
  }
  if (round_up && ++eighteen == kTenPow18) {
    eighteen = kTenPow17;
    ++leading_power;
  }

  // Then cut to 15 digits, the 16th deciding alone; the 17th and 18th are
  // ignored, so this is not the same as rounding the exact value once.
  std::uint64_t fifteen = eighteen / 1000;
  if ((eighteen / 100) % 10 >= 5 && ++fifteen == kTenPow15) {
    fifteen = kTenPow14;
    ++leading_power;
  }

  DecimalDigits d;
  d.exponent = leading_power + 1;
  d.count = 15;
  // Two digits at a time, from two halves that do not wait on each other:
  // 123456789012345 -> 1234567 | 89012345.
  std::uint32_t high = static_cast<std::uint32_t>(fifteen / 100000000);
  std::uint32_t low = static_cast<std::uint32_t>(fifteen % 100000000);
  for (int i = 13; i >= 7; i -= 2) {
    std::memcpy(d.digits + i, kDigitPairs + 2 * (low % 100), 2);
    low /= 100;
  }
  for (int i = 5; i >= 1; i -= 2) {
    std::memcpy(d.digits + i, kDigitPairs + 2 * (high % 100), 2);
    high /= 100;
  }
  d.digits[0] = static_cast<char>('0' + high);
  while (d.digits[d.count - 1] == '0') --d.count;
  return d;
}

std::size_t LayOutNumber(bool negative, const DecimalDigits& d, char* out) {
  char* p = out;
  if (negative) *p++ = '-';
  const char* const digits = d.digits;
  const std::size_t count = static_cast<std::size_t>(d.count);
  if (d.exponent > 15 || d.exponent < -3) {
    // 0.15 x 10^-5 -> 1.5E-6; 0.1 x 10^21 -> 1E20
    *p++ = digits[0];
    if (count > 1) {
      *p++ = '.';
      CopyShort(p, digits + 1, count - 1);
      p += count - 1;
    }
    *p++ = 'E';
    int power = d.exponent - 1;
    if (power < 0) {
      *p++ = '-';
      power = -power;
    }
    p = WriteUnsigned(static_cast<unsigned>(power), p);
  } else if (d.exponent >= 1) {
    // 0.12345 x 10^3 -> 123.45; 0.12 x 10^5 -> 12000
    const std::size_t whole = static_cast<std::size_t>(d.exponent);
    if (count <= whole) {
      // The zeros after the digits are laid first, as one block of the
      // longest whole part.
      std::memset(p, '0', 15);
      CopyShort(p, digits, count);
      p += whole;
    } else {
      CopyShort(p, digits, whole);
      p += whole;
      *p++ = '.';
      CopyShort(p, digits + whole, count - whole);
      p += count - whole;
    }
  } else {
    // 0.15 x 10^-2 -> 0.0015
    *p++ = '0';
    *p++ = '.';
    for (int i = 0; i < -d.exponent; ++i) *p++ = '0';
    CopyShort(p, digits, count);
    p += count;
  }
  return static_cast<std::size_t>(p - out);
}

std::size_t FormatNumberText(const Extended& v, char* out) {
  char* p = out;
  // An exponent field of zero is a zero or a denormal; denormals are shown as
  // zero, without a sign.
  if (v.exponent == 0 ||
      (v.exponent != kSpecialExponent && v.significand == 0)) {
    *p++ = '0';
    return 1;
  }
  if (v.exponent == kSpecialExponent) {
    if (v.negative) *p++ = '-';
    const bool is_infinity = (v.significand & ~kIntegerBit) == 0;
    p = WriteText(is_infinity ? "INF" : "NAN", p);
    return static_cast<std::size_t>(p - out);
  }
  DecimalDigits d;
  if (!ExactShortDigits(v, d)) d = GenerateDigits(v);
  return LayOutNumber(v.negative, d, out);
}

}  // namespace vellox::formtext
