#include "formtext/to_binary/number_parse.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "formtext/big_uint.h"
#include "formtext/little_endian.h"

namespace vellox::formtext {
namespace {

// Beyond this an exponent changes nothing: 10^(10^15) overflows every kind
// and its inverse rounds to zero, whatever the digits.
constexpr std::int64_t kExponentBound = 1000000000000000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A value of 10^(lead - 1) or more overflows every kind from here on:
// 10^4933 is beyond the largest extended value (about 1.19 x 10^4932).
constexpr std::int64_t kOverflowLead = 4934;
// A value below 10^lead rounds to zero in every kind from here down: 10^-4951
// is less than half the smallest extended denormal, 2^-16446 (about
// 1.82 x 10^-4951).
constexpr std::int64_t kZeroLead = -4951;

// The value as q.value x 2^power with 2^63 <= q.value < 2^64, and what its
// remainder tells for rounding.
struct Scaled {
  Quotient q;
  int power;
};

// The digits of a nonzero value with leading and trailing zeros gone:
// value = digits x 10^exponent.
struct Significant {
  std::string_view digits;
  std::int64_t exponent;
};

Significant Trim(const Decimal& value) {
  std::string_view digits = value.digits;
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  std::size_t length = digits.size();
  while (length > 0 && digits[length - 1] == '0') --length;
  const auto zeros = static_cast<std::int64_t>(digits.size() - length);
  return Significant{digits.substr(0, length), value.exponent + zeros};
}

// n x 2^shift for shift from 0 to 127, where the result fits.
Wide128 ShiftLeftWide(std::uint64_t n, int shift) {
  if (shift == 0) return Wide128{0, n};
  if (shift < 64) return Wide128{n >> (64 - shift), n << shift};
  return Wide128{n << (shift - 64), 0};
}

// floor((high x 2^64 + low) / divisor) for high < divisor, with the
// remainder: two steps of schoolbook division by 32-bit digits, each digit
// estimated from the divisor's top half and corrected at most twice.
std::uint64_t DivideWide(Wide128 n, std::uint64_t divisor,
                         std::uint64_t& remainder) {
  constexpr std::uint64_t kBase = std::uint64_t{1} << 32;
  const int shift = 64 - BitLength64(divisor);
  const std::uint64_t v = divisor << shift;
  const std::uint64_t v_high = v >> 32;
  const std::uint64_t v_low = v & 0xFFFFFFFF;
  const std::uint64_t top =
      shift == 0 ? n.high : (n.high << shift) | (n.low >> (64 - shift));
  const std::uint64_t bottom = n.low << shift;
  const std::uint64_t bottom_high = bottom >> 32;
  const std::uint64_t bottom_low = bottom & 0xFFFFFFFF;

  std::uint64_t q1 = top / v_high;
  std::uint64_t rest = top - q1 * v_high;
  while (q1 >= kBase || q1 * v_low > kBase * rest + bottom_high) {
    --q1;
    rest += v_high;
    if (rest >= kBase) break;
  }
  // The true value of each partial remainder is below v, so arithmetic
  // modulo 2^64 gives it exactly.
  const std::uint64_t middle = top * kBase + bottom_high - q1 * v;
  std::uint64_t q0 = middle / v_high;
  rest = middle - q0 * v_high;
  while (q0 >= kBase || q0 * v_low > kBase * rest + bottom_low) {
    --q0;
    rest += v_high;
    if (rest >= kBase) break;
  }
  remainder = (middle * kBase + bottom_low - q0 * v) >> shift;
  return q1 * kBase + q0;
}

// The shortcut for up to 19 digits and a power of ten within 5^27: the same
// facts as ScaleDecimalByBigInteger from 128-bit arithmetic, for n x 10^e
// with n nonzero. This covers the numbers forms hold (0.5, 192.75,
// 1.23456789012346E15).
void ScaleShortValue(std::uint64_t n, int e, Scaled& out) {
  if (e >= 0) {
    const Wide128 product = Multiply64(n, kFives[e]);
    const int length = product.high != 0 ? 64 + BitLength64(product.high)
                                         : BitLength64(product.low);
    const int twos = 64 - length;
    out = Scaled{ShiftWideForRounding(product, twos), e - twos};
    return;
  }
  // n x 2^twos / 5^-e with the quotient in [2^63, 2^64): with the lengths
  // matched it lies in (2^63, 2^65), and one shift less halves it when the
  // high half shows it is 2^64 or more. n < 2^64 and 5^27 < 2^63 keep the
  // numerator within 128 bits.
  const std::uint64_t divisor = kFives[-e];
  // 1.5, 0.25, 192.75: the value is a whole number of powers of two, and the
  // quotient exact, when 5^-e divides the digits.
  if (n % divisor == 0) {
    const std::uint64_t whole = n / divisor;
    const int shift = 64 - BitLength64(whole);
    out = Scaled{Quotient{whole << shift, true, -1}, e - shift};
    return;
  }
  int twos = 64 + BitLength64(divisor) - BitLength64(n);
  Wide128 num = ShiftLeftWide(n, twos);
  if (num.high >= divisor) num = ShiftLeftWide(n, --twos);
  std::uint64_t remainder;
  const std::uint64_t quotient = DivideWide(num, divisor, remainder);
  // remainder < divisor < 2^63, so doubling it cannot overflow; the divisor
  // is odd, so the remainder is never exactly half of it.
  const int half = remainder * 2 < divisor ? -1 : 1;
  out = Scaled{Quotient{quotient, remainder == 0, half}, e - twos};
}

bool ScaleShort(const Significant& s, Scaled& out) {
  if (s.digits.size() > 19 || s.exponent > kMaxSmallFive ||
      s.exponent < -kMaxSmallFive) {
    return false;
  }
  std::uint64_t n = 0;
  for (const char c : s.digits) {
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  ScaleShortValue(n, static_cast<int>(s.exponent), out);
  return true;
}

// Rounds the scaled value to the format, nearest with ties to even, at the
// format's precision or, for values below its normal range, at its lowest
// bit. False when the result is beyond the largest finite value.
bool RoundToFormat(const Scaled& v, const FloatFormat& f, std::uint64_t& m,
                   int& power) {
  int drop = 64 - f.precision;
  if (v.power + drop < f.min_power) drop = f.min_power - v.power;
  const std::uint64_t q = v.q.value;
  bool up;
  if (drop == 0) {
    m = q;
    up = v.q.half > 0 || (v.q.half == 0 && (m & 1) != 0);
  } else if (drop < 64) {
    m = q >> drop;
    const std::uint64_t rest = q & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    up = rest > half || (rest == half && (!v.q.exact || (m & 1) != 0));
  } else if (drop == 64) {
    // The whole quotient is below the lowest bit; its top bit is the half.
    m = 0;
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    up = q > kHalf || (q == kHalf && !v.q.exact);
  } else {
    // Below 2^64 x 2^(min_power - 65): less than half the smallest denormal.
    m = 0;
    up = false;
  }
  power = v.power + drop;
  if (up) {
    ++m;
    // 0xFF..F + 1 -> 0x80..0 one power up; 2^precision likewise. A denormal
    // that rounds up to 2^(precision - 1) is the smallest normal as it stands.
    if (m == 0) {
      m = std::uint64_t{1} << 63;
      ++power;
    } else if (f.precision < 64 && (m >> f.precision) != 0) {
      m >>= 1;
      ++power;
    }
  }
  return power <= f.max_power;
}

// The kind's layout, its format's numbers constants: m as RoundToFormat()
// gives it, the exponent biased, 0 for a denormal or zero.
template <NumberKind kKind>
void StoreFloatAs(bool negative, std::uint64_t m, int power,
                  std::uint8_t* out) {
  constexpr NumberKindFacts facts = kNumberKinds[static_cast<int>(kKind)];
  constexpr FloatFormat f = facts.format;
  const bool normal = (m >> (f.precision - 1)) != 0;
  const auto biased =
      static_cast<std::uint64_t>(normal ? power - f.min_power + 1 : 0);
  const std::uint64_t sign = negative ? 1 : 0;
  if constexpr (kKind == NumberKind::kExtended) {
    // The significand with its integer bit, then the sign over the
    // exponent.
    StoreLe64(out, m);
    StoreLe16(out + 8, static_cast<std::uint16_t>(biased | sign << 15));
  } else {
    // IEEE: the fraction without the integer bit, the exponent above it and
    // the sign on top.
    constexpr int fraction = f.precision - 1;
    constexpr int top = 8 * static_cast<int>(facts.payload_size) - 1;
    const std::uint64_t bits = (m & ((std::uint64_t{1} << fraction) - 1)) |
                               biased << fraction | sign << top;
    if constexpr (facts.payload_size == 4) {
      StoreLe32(out, static_cast<std::uint32_t>(bits));
    } else {
      StoreLe64(out, bits);
    }
  }
}

void StoreFloat(bool negative, std::uint64_t m, int power, NumberKind kind,
                std::uint8_t* out) {
  switch (kind) {
    case NumberKind::kExtended:
      StoreFloatAs<NumberKind::kExtended>(negative, m, power, out);
      return;
    case NumberKind::kSingle:
      StoreFloatAs<NumberKind::kSingle>(negative, m, power, out);
      return;
    case NumberKind::kDouble:
      StoreFloatAs<NumberKind::kDouble>(negative, m, power, out);
      return;
    case NumberKind::kCurrency:
      break;
  }
}

// The integer nearest the value, ties to even, read straight from the digits.
bool EncodeCurrency(const Decimal& value, std::uint8_t* out) {
  const Significant s = Trim(value);
  std::uint64_t magnitude = 0;
  if (!s.digits.empty()) {
    const auto count = static_cast<std::int64_t>(s.digits.size());
    const std::int64_t whole = count + s.exponent;
    // 10^19 is beyond int64.
    if (whole > 19) return false;
    const std::int64_t integer_digits = whole < count ? whole : count;
    for (std::int64_t i = 0; i < integer_digits; ++i) {
      magnitude =
          magnitude * 10 + static_cast<std::uint64_t>(s.digits[i] - '0');
    }
    for (std::int64_t i = count; i < whole; ++i) magnitude *= 10;
    if (whole >= 0 && whole < count) {
      // 2.5 -> 2, 3.5 -> 4, 2.51 -> 3: the digit after the point decides,
      // and after a 5 any later digit (the last one is never a zero).
      const char next = s.digits[static_cast<std::size_t>(whole)];
      const bool more = whole + 1 < count;
      if (next > '5' || (next == '5' && (more || (magnitude & 1) != 0))) {
        ++magnitude;
      }
    }
  }
  constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;
  if (magnitude > kMaxMagnitude - (value.negative ? 0 : 1)) return false;
  StoreLe64(out, value.negative ? 0 - magnitude : magnitude);
  return true;
}

bool EncodeFloat(const Decimal& value, NumberKind kind, bool shortcut,
                 std::uint8_t* out) {
  const Significant s = Trim(value);
  if (s.digits.empty()) {
    StoreFloat(value.negative, 0, 0, kind, out);
    return true;
  }
  const std::int64_t lead =
      s.exponent + static_cast<std::int64_t>(s.digits.size());
  if (lead >= kOverflowLead) return false;
  if (lead <= kZeroLead) {
    StoreFloat(value.negative, 0, 0, kind, out);
    return true;
  }
  Scaled scaled;
  if (!shortcut || !ScaleShort(s, scaled)) {
    scaled.q = ScaleDecimalByBigInteger(s.digits, s.exponent, scaled.power);
  }
  std::uint64_t m;
  int power;
  if (!RoundToFormat(scaled, FactsOf(kind).format, m, power)) return false;
  StoreFloat(value.negative, m, power, kind, out);
  return true;
}

}  // namespace

bool ParseDecimal(std::string_view text, Decimal& out) {
  // The text is checked whole before out is touched, so a refusal leaves it
  // as it was and an accepted one is written once.
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || !IsDigit(*p)) return false;
  while (p != end && *p == '0') ++p;
  const char* const whole = p;
  while (p != end && IsDigit(*p)) ++p;
  const char* const whole_end = p;
  const char* fraction = p;
  const char* fraction_end = p;
  if (p != end && *p == '.') {
    fraction = ++p;
    if (p == end || !IsDigit(*p)) return false;
    while (p != end && IsDigit(*p)) ++p;
    fraction_end = p;
  }
  const std::int64_t fraction_length = fraction_end - fraction;
  std::int64_t written_exponent = 0;
  bool has_exponent = false;
  if (p != end && (*p == 'E' || *p == 'e')) {
    has_exponent = true;
    ++p;
    bool exponent_negative = false;
    if (p != end && (*p == '+' || *p == '-')) exponent_negative = *p++ == '-';
    if (p == end || !IsDigit(*p)) return false;
    for (; p != end && IsDigit(*p); ++p) {
      if (written_exponent < kExponentBound) {
        written_exponent = written_exponent * 10 + (*p - '0');
      }
    }
    if (written_exponent > kExponentBound) written_exponent = kExponentBound;
    if (exponent_negative) written_exponent = -written_exponent;
  }
  if (p != end) return false;

  // 0.0012 -> digits "12": the zeros after the point lead only when no whole
  // digit came before them.
  if (whole == whole_end) {
    while (fraction != fraction_end && *fraction == '0') ++fraction;
  }
  const std::size_t whole_length = static_cast<std::size_t>(whole_end - whole);
  out.digits.resize(whole_length +
                    static_cast<std::size_t>(fraction_end - fraction));
  if (!out.digits.empty()) {
    char* digits = &out.digits[0];
    std::memcpy(digits, whole, whole_length);
    std::memcpy(digits + whole_length, fraction,
                static_cast<std::size_t>(fraction_end - fraction));
  }
  out.negative = negative;
  out.integral_text = fraction_length == 0 && !has_exponent;
  out.exponent = out.digits.empty() ? 0 : written_exponent - fraction_length;
  return true;
}

bool EncodeNumber(const Decimal& value, NumberKind kind, std::uint8_t* out) {
  if (kind == NumberKind::kCurrency) return EncodeCurrency(value, out);
  return EncodeFloat(value, kind, /*shortcut=*/true, out);
}

bool EncodeNumberByBigInteger(const Decimal& value, NumberKind kind,
                              std::uint8_t* out) {
  if (kind == NumberKind::kCurrency) return EncodeCurrency(value, out);
  return EncodeFloat(value, kind, /*shortcut=*/false, out);
}

bool EncodeShortDecimal(bool negative, std::uint64_t digits, int exponent,
                        NumberKind kind, std::uint8_t* out) {
  constexpr std::uint64_t kNineteenDigits = 10000000000000000000u;
  if (kind == NumberKind::kCurrency || digits >= kNineteenDigits ||
      exponent > kMaxSmallFive || exponent < -kMaxSmallFive) {
    return false;
  }
  if (digits == 0) {
    StoreFloat(negative, 0, 0, kind, out);
    return true;
  }
  Scaled scaled;
  ScaleShortValue(digits, exponent, scaled);
  std::uint64_t m;
  int power;
  if (!RoundToFormat(scaled, FactsOf(kind).format, m, power)) return false;
  StoreFloat(negative, m, power, kind, out);
  return true;
}

void EncodeSpecial(bool negative, bool nan, NumberKind kind,
                   std::uint8_t* out) {
  switch (kind) {
    case NumberKind::kExtended: {
      const std::uint64_t significand =
          nan ? 0xC000000000000000 : 0x8000000000000000;
      StoreLe64(out, significand);
      StoreLe16(out + 8,
                static_cast<std::uint16_t>(negative ? 0xFFFF : 0x7FFF));
      return;
    }
    case NumberKind::kSingle: {
      std::uint32_t bits = nan ? 0x7FC00000 : 0x7F800000;
      if (negative) bits |= 0x80000000;
      StoreLe32(out, bits);
      return;
    }
    case NumberKind::kDouble: {
      std::uint64_t bits = nan ? 0x7FF8000000000000 : 0x7FF0000000000000;
      if (negative) bits |= std::uint64_t{1} << 63;
      StoreLe64(out, bits);
      return;
    }
    case NumberKind::kCurrency:
      assert(false && "currency has no infinity or NaN");
      return;
  }
}

}  // namespace vellox::formtext
