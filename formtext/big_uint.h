#pragma once

// The exact integer arithmetic of number conversion in both directions: a
// fixed-capacity unsigned big integer, a 128-bit product, and quotients that
// carry what is needed to round them (exactness and the side of one half).

#include <array>
#include <cassert>
#include <cstdint>
#include <string_view>

namespace vellox::formtext {

// Halving the range each step: six steps rather than one per bit.
inline int BitLength64(std::uint64_t v) {
  int n = 0;
  for (int step = 32; step > 0; step /= 2) {
    if ((v >> step) != 0) {
      n += step;
      v >>= step;
    }
  }
  return n + static_cast<int>(v);
}

// An unsigned integer of fixed capacity, in 32-bit limbs, least significant
// first. The capacity covers the largest numerator and denominator either
// direction forms: digit generation for any extended value (about 11,600
// bits), and reading a decimal text of up to kMaxExactDigits digits into a
// value near the extended denormals (about 38,600 bits). It lives on the stack
// and nothing is allocated per number; the functions below that hold one are
// out of line, so that the short paths of their callers keep a small frame.
class BigUint {
 public:
  static constexpr int kCapacity = 1280;

  explicit BigUint(std::uint64_t v) { Assign(v); }
  BigUint(const BigUint& other) : size_(other.size_) {
    for (int i = 0; i < size_; ++i) limbs_[i] = other.limbs_[i];
  }
  BigUint& operator=(const BigUint&) = delete;

  void Assign(std::uint64_t v) {
    size_ = 0;
    while (v != 0) {
      limbs_[size_++] = static_cast<std::uint32_t>(v);
      v >>= 32;
    }
  }

  bool IsZero() const { return size_ == 0; }

  bool Bit(int index) const {
    const int limb = index / 32;
    return limb < size_ && ((limbs_[limb] >> (index % 32)) & 1) != 0;
  }

  bool AnyBitBelow(int count) const {
    const int whole = count / 32 < size_ ? count / 32 : size_;
    for (int i = 0; i < whole; ++i) {
      if (limbs_[i] != 0) return true;
    }
    const int rest = count % 32;
    return whole < size_ && rest != 0 &&
           (limbs_[whole] & ((std::uint32_t{1} << rest) - 1)) != 0;
  }

  // The value shifted right by `from` bits, which must fit 64 bits.
  std::uint64_t BitsFrom(int from) const {
    const int limb = from / 32;
    const int shift = from % 32;
    const std::uint64_t low =
        std::uint64_t{Limb(limb)} | (std::uint64_t{Limb(limb + 1)} << 32);
    std::uint64_t result = low >> shift;
    if (shift != 0) result |= std::uint64_t{Limb(limb + 2)} << (64 - shift);
    return result;
  }

  int BitLength() const {
    if (size_ == 0) return 0;
    return (size_ - 1) * 32 + BitLength64(limbs_[size_ - 1]);
  }

  // *this = *this * factor + addend.
  void MultiplyAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (int i = 0; i < size_; ++i) {
      const std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
      limbs_[i] = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) Push(static_cast<std::uint32_t>(carry));
  }

  void MultiplyBy(std::uint32_t factor) { MultiplyAdd(factor, 0); }

  void MultiplyByPowerOfFive(int n) {
    // 5^13 is the largest power of five that fits a limb.
    constexpr std::uint32_t kFivePow13 = 1220703125;
    for (; n >= 13; n -= 13) MultiplyBy(kFivePow13);
    std::uint32_t rest = 1;
    for (; n > 0; --n) rest *= 5;
    if (rest != 1) MultiplyBy(rest);
  }

  void ShiftLeft(int bits) {
    if (size_ == 0 || bits == 0) return;
    const int limb_shift = bits / 32;
    const int bit_shift = bits % 32;
    const int new_size = size_ + limb_shift + (bit_shift != 0 ? 1 : 0);
    assert(new_size <= kCapacity);
    if (bit_shift == 0) {
      for (int i = size_ - 1; i >= 0; --i) limbs_[i + limb_shift] = limbs_[i];
    } else {
      limbs_[size_ + limb_shift] = limbs_[size_ - 1] >> (32 - bit_shift);
      for (int i = size_ - 1; i > 0; --i) {
        limbs_[i + limb_shift] =
            (limbs_[i] << bit_shift) | (limbs_[i - 1] >> (32 - bit_shift));
      }
      limbs_[limb_shift] = limbs_[0] << bit_shift;
    }
    for (int i = 0; i < limb_shift; ++i) limbs_[i] = 0;
    size_ = new_size;
    Trim();
  }

  void ShiftRightOne() {
    for (int i = 0; i + 1 < size_; ++i) {
      limbs_[i] = (limbs_[i] >> 1) | (limbs_[i + 1] << 31);
    }
    if (size_ > 0) limbs_[size_ - 1] >>= 1;
    Trim();
  }

  // Requires *this >= other.
  void Subtract(const BigUint& other) {
    std::uint32_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      const std::uint64_t subtrahend =
          std::uint64_t{i < other.size_ ? other.limbs_[i] : 0u} + borrow;
      const std::uint64_t minuend = limbs_[i];
      borrow = minuend < subtrahend ? 1 : 0;
      limbs_[i] = static_cast<std::uint32_t>(minuend - subtrahend);
    }
    Trim();
  }

  friend int Compare(const BigUint& a, const BigUint& b) {
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    for (int i = a.size_ - 1; i >= 0; --i) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  void Push(std::uint32_t limb) {
    assert(size_ < kCapacity);
    limbs_[size_++] = limb;
  }
  std::uint32_t Limb(int index) const {
    return index < size_ ? limbs_[index] : 0;
  }
  void Trim() {
    while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
  }

  std::uint32_t limbs_[kCapacity];
  int size_ = 0;
};

// floor(num / den), whether it is exact, and the sign of 2 * remainder - den
// (-1 when exact).
struct Quotient {
  std::uint64_t value;
  bool exact;
  int half;
};

// A 128-bit value as two halves.
struct Wide128 {
  std::uint64_t high;
  std::uint64_t low;
};

// The full product, from 32-bit partial products so that no compiler
// extension is needed (the 32-bit targets have no 128-bit type).
inline Wide128 Multiply64(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a_low = a & 0xFFFFFFFF, a_high = a >> 32;
  const std::uint64_t b_low = b & 0xFFFFFFFF, b_high = b >> 32;
  const std::uint64_t low_low = a_low * b_low;
  const std::uint64_t low_high = a_low * b_high;
  const std::uint64_t high_low = a_high * b_low;
  const std::uint64_t middle =
      (low_low >> 32) + (low_high & 0xFFFFFFFF) + (high_low & 0xFFFFFFFF);
  return {
      a_high * b_high + (low_high >> 32) + (high_low >> 32) + (middle >> 32),
      (middle << 32) | (low_low & 0xFFFFFFFF)};
}

// ShiftForRounding of a 128-bit numerator: floor(num * 2^twos), which must fit
// 64 bits; twos is from -127 to 63, and a positive one requires num < 2^64.
Quotient ShiftWideForRounding(Wide128 num, int twos);

// The powers of five that fit 64 bits, 5^0 to 5^27.
inline constexpr int kMaxSmallFive = 27;
constexpr std::array<std::uint64_t, kMaxSmallFive + 1> MakeFives() {
  std::array<std::uint64_t, kMaxSmallFive + 1> t{};
  t[0] = 1;
  for (int i = 1; i <= kMaxSmallFive; ++i) t[i] = t[i - 1] * 5;
  return t;
}
inline constexpr std::array<std::uint64_t, kMaxSmallFive + 1> kFives =
    MakeFives();

// significand * 5^fives * 2^twos for fives >= 0, which must fit 64 bits: the
// divisor is 1 or a power of two, so the quotient and the remainder are bit
// fields of the numerator.
Quotient ScaleUpByBigInteger(std::uint64_t significand, int fives, int twos);

// significand * 2^twos / 5^fives, which must fit 64 bits.
Quotient ScaleDownByBigInteger(std::uint64_t significand, int fives, int twos);

// Deciding the rounding of a value near the extended denormals can take every
// digit of a halfway point, (2m + 1) x 2^-16446, which has about 11,515
// significant digits. Beyond this many the digits only tell that the value
// lies above the number they begin with, and one nonzero digit after them
// says the same.
inline constexpr std::size_t kMaxExactDigits = 11600;

// digits x 10^exponent as a quotient in [2^63, 2^64) times 2^power. The
// digits have no leading or trailing zeros, and the value lies from 10^-4951
// to 10^4933, the range of the extended kind and a little beyond.
Quotient ScaleDecimalByBigInteger(std::string_view digits,
                                  std::int64_t exponent, int& power);

}  // namespace vellox::formtext
