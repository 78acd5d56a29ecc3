#include "formtext/big_uint.h"

#include <cassert>
#include <cstdint>

namespace vellox::formtext {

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

Quotient DivideForRounding(BigUint& num, const BigUint& den) {
  Quotient q{DivideWithSmallQuotient(num, den), num.IsZero(), 0};
  num.ShiftLeft(1);
  q.half = Compare(num, den);
  return q;
}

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

}  // namespace vellox::formtext
