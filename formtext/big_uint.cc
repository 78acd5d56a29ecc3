#include "formtext/big_uint.h"

#include <cassert>
#include <cstdint>
#include <string_view>

namespace vellox::formtext {
namespace {

// Leaves the remainder in num and returns the quotient, which the caller
// guarantees to be below 2^64.
std::uint64_t DivideWithSmallQuotient(BigUint& num, const BigUint& den) {
  const int shift = num.BitLength() - den.BitLength();
  if (shift < 0) return 0;
  assert(shift <= 64);
  BigUint shifted(den);
  shifted.ShiftLeft(shift);
  std::uint64_t quotient = 0;
  for (int i = shift; i >= 0; --i) {
    if (Compare(num, shifted) >= 0) {
      num.Subtract(shifted);
      quotient |= std::uint64_t{1} << i;
    }
    shifted.ShiftRightOne();
  }
  return quotient;
}

// num / den with its rounding facts; num is left holding twice the remainder.
Quotient DivideForRounding(BigUint& num, const BigUint& den) {
  Quotient q{DivideWithSmallQuotient(num, den), num.IsZero(), 0};
  num.ShiftLeft(1);
  q.half = Compare(num, den);
  return q;
}

// floor(num * 2^twos), which must fit 64 bits, with its rounding facts: the
// quotient and the remainder are bit fields of num.
Quotient ShiftForRounding(BigUint& num, int twos) {
  if (twos >= 0) {
    num.ShiftLeft(twos);
    return Quotient{num.BitsFrom(0), true, -1};
  }
  const int point = -twos;
  const bool below_half = num.AnyBitBelow(point - 1);
  Quotient q{num.BitsFrom(point), true, -1};
  if (num.Bit(point - 1)) {
    q.exact = false;
    q.half = below_half ? 1 : 0;
  } else if (below_half) {
    q.exact = false;
  }
  return q;
}

}  // namespace

Quotient ShiftWideForRounding(Wide128 num, int twos) {
  if (twos >= 0) return Quotient{num.low << twos, true, -1};
  const int point = -twos;
  assert(point <= 127);
  const std::uint64_t quotient =
      point >= 64 ? num.high >> (point - 64)
                  : (num.low >> point) | (num.high << (64 - point));
  const int half_bit = point - 1;
  const bool half = half_bit >= 64 ? ((num.high >> (half_bit - 64)) & 1) != 0
                                   : ((num.low >> half_bit) & 1) != 0;
  bool below_half;
  if (half_bit >= 64) {
    below_half = num.low != 0 ||
                 (num.high & ((std::uint64_t{1} << (half_bit - 64)) - 1)) != 0;
  } else {
    below_half =
        half_bit != 0 && (num.low & ((std::uint64_t{1} << half_bit) - 1)) != 0;
  }
  Quotient q{quotient, true, -1};
  if (half) {
    q.exact = false;
    q.half = below_half ? 1 : 0;
  } else if (below_half) {
    q.exact = false;
  }
  return q;
}

Quotient ScaleUpByBigInteger(std::uint64_t significand, int fives, int twos) {
  BigUint num(significand);
  num.MultiplyByPowerOfFive(fives);
  return ShiftForRounding(num, twos);
}

Quotient ScaleDownByBigInteger(std::uint64_t significand, int fives, int twos) {
  BigUint num(significand);
  BigUint den(1);
  den.MultiplyByPowerOfFive(fives);
  if (twos >= 0) {
    num.ShiftLeft(twos);
  } else {
    den.ShiftLeft(-twos);
  }
  return DivideForRounding(num, den);
}

Quotient ScaleDecimalByBigInteger(std::string_view digits,
                                  std::int64_t exponent, int& power) {
  const bool cut = digits.size() > kMaxExactDigits;
  if (cut) {
    exponent += static_cast<std::int64_t>(digits.size() - kMaxExactDigits);
    digits = digits.substr(0, kMaxExactDigits);
  }
  BigUint num(0);
  std::size_t i = 0;
  // Nine digits at a time: 10^9 is the largest power of ten below 2^32.
  for (; i + 9 <= digits.size(); i += 9) {
    std::uint32_t chunk = 0;
    for (std::size_t j = i; j < i + 9; ++j) {
      chunk = chunk * 10 + static_cast<std::uint32_t>(digits[j] - '0');
    }
    num.MultiplyAdd(1000000000, chunk);
  }
  std::uint32_t factor = 1;
  std::uint32_t chunk = 0;
  for (; i < digits.size(); ++i) {
    factor *= 10;
    chunk = chunk * 10 + static_cast<std::uint32_t>(digits[i] - '0');
  }
  if (factor != 1) num.MultiplyAdd(factor, chunk);
  if (cut) {
    // The digits cut off are not all zero (the last digit is not), so the
    // value lies strictly between the kept digits and their next step; a
    // digit 1 after them lies there too, and no halfway point does.
    num.MultiplyAdd(10, 1);
    --exponent;
  }

  const int e = static_cast<int>(exponent);
  if (e >= 0) {
    // digits x 5^e x 2^e: the divisor is a power of two.
    num.MultiplyByPowerOfFive(e);
    const int twos = 64 - num.BitLength();
    power = e - twos;
    return ShiftForRounding(num, twos);
  }
  // digits x 2^twos / 5^-e, the shift chosen so that the quotient lies in
  // (2^62, 2^64); one more step of the long division brings it to 64 bits.
  BigUint den(1);
  den.MultiplyByPowerOfFive(-e);
  int twos = 63 + den.BitLength() - num.BitLength();
  if (twos >= 0) {
    num.ShiftLeft(twos);
  } else {
    den.ShiftLeft(-twos);
  }
  std::uint64_t quotient = DivideWithSmallQuotient(num, den);
  if ((quotient >> 63) == 0) {
    num.ShiftLeft(1);
    const bool bit = Compare(num, den) >= 0;
    if (bit) num.Subtract(den);
    quotient = quotient * 2 + (bit ? 1 : 0);
    ++twos;
  }
  Quotient q{quotient, num.IsZero(), 0};
  num.ShiftLeft(1);
  q.half = Compare(num, den);
  power = e - twos;
  return q;
}

}  // namespace vellox::formtext
