#include "formtext/to_binary/number_parse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "formtext/to_text/number_text.h"

namespace vellox::formtext {
namespace {

constexpr NumberKind kE = NumberKind::kExtended;
constexpr NumberKind kD = NumberKind::kDouble;
constexpr NumberKind kS = NumberKind::kSingle;
const std::string kOutOfRange = "out of range";

// The payload as one hexadecimal number, its last byte first, so that it
// reads as the bit pattern: "3FF0000000000000".
std::string Hex(const std::uint8_t* bytes, std::size_t count) {
  static const char kHexDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = count; i > 0; --i) {
    text += kHexDigits[bytes[i - 1] >> 4];
    text += kHexDigits[bytes[i - 1] & 15];
  }
  return text;
}

// The payload of EncodeNumber, or of the big-integer path alone, as Hex; a
// refusal must leave the output untouched.
std::string Encode(const Decimal& d, NumberKind kind, bool big = false) {
  std::uint8_t out[10];
  std::memset(out, 0xA5, sizeof out);
  const bool ok =
      big ? EncodeNumberByBigInteger(d, kind, out) : EncodeNumber(d, kind, out);
  if (!ok) {
    for (const std::uint8_t b : out) EXPECT_EQ(b, 0xA5);
    return kOutOfRange;
  }
  return Hex(out, FactsOf(kind).payload_size);
}

Decimal Parse(const std::string& text) {
  Decimal d;
  EXPECT_TRUE(ParseDecimal(text, d)) << text;
  return d;
}

// Both paths must agree; returns their result.
std::string EncodeText(const std::string& text, NumberKind kind) {
  const Decimal d = Parse(text);
  const std::string result = Encode(d, kind);
  EXPECT_EQ(Encode(d, kind, /*big=*/true), result) << text;
  return result;
}

TEST(ParseDecimal, ReadsSignDigitsAndPowerOfTen) {
  struct Case {
    const char* text;
    bool negative;
    const char* digits;
    std::int64_t exponent;
    bool integral_text;
  };
  const Case cases[] = {
      {"192", false, "192", 0, true},
      {"-1.5", true, "15", -1, false},
      {"+3", false, "3", 0, true},
      {"0.0001", false, "1", -4, false},
      {"1.23456789012346E15", false, "123456789012346", 1, false},
      {"1E-5", false, "1", -5, false},
      {"1e+5", false, "1", 5, false},
      {"007.50", false, "750", -2, false},
      {"1500", false, "1500", 0, true},
      {"10.01", false, "1001", -2, false},
      {"0", false, "", 0, true},
      {"-0", true, "", 0, true},
      {"-0.000E7", true, "", 0, false},
      {"123456789012345678", false, "123456789012345678", 0, true},
      // Written exponents beyond 10^15 are held there; the fraction still
      // counts against it.
      {"1E99999999999999999999", false, "1", 1000000000000000, false},
      {"0.5E-99999999999999999999", false, "5", -1000000000000001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Decimal d;
    ASSERT_TRUE(ParseDecimal(c.text, d));
    EXPECT_EQ(d.negative, c.negative);
    EXPECT_EQ(d.digits, c.digits);
    EXPECT_EQ(d.exponent, c.exponent);
    EXPECT_EQ(d.integral_text, c.integral_text);
  }
}

TEST(ParseDecimal, RejectsTextThatIsNotOneWholeNumberAndLeavesTheResult) {
  const char* const cases[] = {
      "",    "-",   "+",  ".5",   "-.5", "1.",    "1.E5",  "1E",
      "1E+", "1e-", "E5", "1 ",   " 1",  "1.5.2", "1E5E5", "1E5.0",
      "--1", "+-1", "1s", "0x10", "1,5", "INF",   "1e5 ",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Decimal d;
    d.digits = "unchanged";
    EXPECT_FALSE(ParseDecimal(text, d));
    EXPECT_EQ(d.digits, "unchanged");
  }
}

// Exact decimal arithmetic on digit strings (most significant first), apart
// from the code under test: the halfway points and the bounds the results are
// checked against come from it.
void MultiplySmall(std::string& digits, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    const std::uint64_t v =
        static_cast<std::uint64_t>(*it - '0') * factor + carry;
    *it = static_cast<char>('0' + v % 10);
    carry = v / 10;
  }
  std::string head;
  for (; carry != 0; carry /= 10) {
    head.insert(head.begin(), static_cast<char>('0' + carry % 10));
  }
  digits.insert(0, head);
}

void Increment(std::string& digits) {
  std::size_t i = digits.size();
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) {
    digits.insert(digits.begin(), '1');
  } else {
    ++digits[i - 1];
  }
}

// Requires a value of at least 1.
void Decrement(std::string& digits) {
  std::size_t i = digits.size();
  while (digits[i - 1] == '0') digits[--i] = '9';
  --digits[i - 1];
  if (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
}

// The exact decimal of multiplier x 2^power.
Decimal TimesPowerOfTwo(std::string multiplier, int power) {
  Decimal d;
  d.digits = std::move(multiplier);
  if (power >= 0) {
    for (; power >= 31; power -= 31) MultiplySmall(d.digits, 1u << 31);
    MultiplySmall(d.digits, 1u << power);
    return d;
  }
  // 2^-k = 5^k x 10^-k.
  d.exponent = power;
  int fives = -power;
  for (; fives >= 13; fives -= 13) MultiplySmall(d.digits, 1220703125);
  std::uint32_t rest = 1;
  for (; fives > 0; --fives) rest *= 5;
  MultiplySmall(d.digits, rest);
  return d;
}

// Compares two nonnegative decimals.
int CompareDecimals(const Decimal& a, const Decimal& b) {
  auto trim = [](const Decimal& d, std::string& digits) {
    digits = d.digits;
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return d.exponent + static_cast<std::int64_t>(d.digits.size());
  };
  std::string da, db;
  const std::int64_t lead_a = trim(a, da), lead_b = trim(b, db);
  if (da.empty() || db.empty()) {
    return da.empty() ? (db.empty() ? 0 : -1) : 1;
  }
  if (lead_a != lead_b) return lead_a < lead_b ? -1 : 1;
  const int c = da.compare(db);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// multiplier * m + add, in decimal.
std::string Linear(std::uint32_t multiplier, std::uint64_t m, int add) {
  std::string digits = std::to_string(m);
  MultiplySmall(digits, multiplier);
  if (add > 0) Increment(digits);
  if (add < 0) Decrement(digits);
  return digits;
}

struct Unpacked {
  bool negative;
  std::uint64_t m;
  int power;
};

// The value of a payload as m x 2^power, by the layout of each kind.
Unpacked Unpack(const std::string& hex, NumberKind kind) {
  Unpacked u{};
  if (kind == NumberKind::kExtended) {
    const auto top =
        static_cast<std::uint32_t>(std::stoul(hex.substr(0, 4), nullptr, 16));
    u.negative = (top & 0x8000) != 0;
    const int field = static_cast<int>(top & 0x7FFF);
    u.m = std::stoull(hex.substr(4), nullptr, 16);
    u.power = (field == 0 ? 1 : field) - 16383 - 63;
    return u;
  }
  const bool single = kind == NumberKind::kSingle;
  const std::uint64_t bits = std::stoull(hex, nullptr, 16);
  const int fraction_bits = single ? 23 : 52;
  const int bias = single ? 127 : 1023;
  u.negative = (bits >> (single ? 31 : 63)) != 0;
  const int field =
      static_cast<int>((bits >> fraction_bits) & (single ? 0xFF : 0x7FF));
  u.m = bits & ((std::uint64_t{1} << fraction_bits) - 1);
  if (field != 0) u.m |= std::uint64_t{1} << fraction_bits;
  u.power = (field == 0 ? 1 : field) - bias - fraction_bits;
  return u;
}

int Precision(NumberKind kind) {
  return kind == NumberKind::kExtended ? 64
         : kind == NumberKind::kDouble ? 53
                                       : 24;
}

int MinPower(NumberKind kind) {
  return kind == NumberKind::kExtended ? -16445
         : kind == NumberKind::kDouble ? -1074
                                       : -149;
}

// Checks that the encoding of a positive value is the nearest value of the
// kind, with ties to the even one: the value lies between the halfway points
// to the neighbours below and above.
void ExpectNearest(const Decimal& value, NumberKind kind) {
  const std::string hex = Encode(value, kind);
  ASSERT_NE(hex, kOutOfRange);
  const Unpacked u = Unpack(hex, kind);
  ASSERT_FALSE(u.negative);
  const Decimal above = TimesPowerOfTwo(Linear(2, u.m, +1), u.power - 1);
  const int to_above = CompareDecimals(value, above);
  EXPECT_TRUE(to_above < 0 || (to_above == 0 && u.m % 2 == 0)) << hex;
  if (u.m == 0) return;
  // Below a power of two that is not the smallest normal the spacing halves.
  const bool narrow = u.m == std::uint64_t{1} << (Precision(kind) - 1) &&
                      u.power > MinPower(kind);
  const Decimal below = narrow
                            ? TimesPowerOfTwo(Linear(4, u.m, -1), u.power - 2)
                            : TimesPowerOfTwo(Linear(2, u.m, -1), u.power - 1);
  const int to_below = CompareDecimals(value, below);
  EXPECT_TRUE(to_below > 0 || (to_below == 0 && u.m % 2 == 0)) << hex;
}

// Expected patterns worked out by hand. 0.1 = 1.6 x 2^-4 and 1.6 is
// 1.1001 1001 ... in binary: cut after 24, 53 or 64 bits the rest begins with
// 1 and is more than a half, so each rounds up (...CD, ...9A, ...CD).
// 192.75 = 11000000.11 in binary. The largest and smallest values of each
// kind are written to enough digits to lie within half a step of them.
TEST(EncodeNumber, KnownBitPatterns) {
  struct Case {
    const char* text;
    NumberKind kind;
    const char* expected;
  };
  const char* const out = "out of range";
  const Case cases[] = {
      {"1", kE, "3FFF8000000000000000"},
      {"0.5", kE, "3FFE8000000000000000"},
      {"0.1", kE, "3FFBCCCCCCCCCCCCCCCD"},
      {"-1.5", kE, "BFFFC000000000000000"},
      {"192.75", kE, "4006C0C0000000000000"},
      {"0", kE, "00000000000000000000"},
      {"-0", kE, "80000000000000000000"},
      {"-0.0E-7", kE, "80000000000000000000"},
      {"18446744073709551615", kE, "403EFFFFFFFFFFFFFFFF"},
      {"18446744073709551616", kE, "403F8000000000000000"},
      {"1.18973149535723176502E4932", kE, "7FFEFFFFFFFFFFFFFFFF"},
      {"-1.18973149535723176502E4932", kE, "FFFEFFFFFFFFFFFFFFFF"},
      {"1.2E4932", kE, out},
      {"9.99E4932", kE, out},
      {"1E4933", kE, out},
      {"1E99999999999999999999", kE, out},
      {"3.36210314311209350626E-4932", kE, "00018000000000000000"},
      {"3.6451995318824746025E-4951", kE, "00000000000000000001"},
      // 10^-4950 is 2.74 times the smallest denormal.
      {"1E-4950", kE, "00000000000000000003"},
      // Half the smallest denormal is 1.82 x 10^-4951.
      {"1.8E-4951", kE, "00000000000000000000"},
      {"1.9E-4951", kE, "00000000000000000001"},
      {"-1.8E-4951", kE, "80000000000000000000"},
      {"1E-5000", kE, "00000000000000000000"},
      {"-1E-99999999999999999999", kE, "80000000000000000000"},
      {"0E99999999999999999999", kE, "00000000000000000000"},

      {"1", kS, "3F800000"},
      {"0.5", kS, "3F000000"},
      {"0.1", kS, "3DCCCCCD"},
      {"-2", kS, "C0000000"},
      {"-0", kS, "80000000"},
      // The largest single is 3.4028234663852886 x 10^38, the halfway point
      // above it 3.4028235677973366 x 10^38.
      {"3.40282346638529E38", kS, "7F7FFFFF"},
      {"3.4028235E38", kS, "7F7FFFFF"},
      {"3.4028236E38", kS, out},
      {"1E39", kS, out},
      {"1.17549435082229E-38", kS, "00800000"},
      {"1.40129846432482E-45", kS, "00000001"},
      // Half the smallest denormal is 7.006 x 10^-46.
      {"7E-46", kS, "00000000"},
      {"7.1E-46", kS, "00000001"},
      {"-7E-46", kS, "80000000"},

      {"1", kD, "3FF0000000000000"},
      {"0.5", kD, "3FE0000000000000"},
      {"0.1", kD, "3FB999999999999A"},
      {"-0", kD, "8000000000000000"},
      {"1.7976931348623157E308", kD, "7FEFFFFFFFFFFFFF"},
      // The 15-digit text of the four largest doubles lies beyond the
      // halfway point above the largest (1.7976931348623158 x 10^308).
      {"1.79769313486232E308", kD, out},
      {"1E309", kD, out},
      {"2.2250738585072014E-308", kD, "0010000000000000"},
      {"4.94065645841247E-324", kD, "0000000000000001"},
      // Half the smallest denormal is 2.47 x 10^-324.
      {"2.4E-324", kD, "0000000000000000"},
      {"2.5E-324", kD, "0000000000000001"},
      {"1E-400", kD, "0000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EncodeText(c.text, c.kind), c.expected);
  }
}

// The halfway point between two neighbours of a kind is odd x 2^power. At it
// the even neighbour wins; a step of 10^-1 in the last digit either way, or a
// digit far beyond the digits the big integer keeps, decides for the nearer.
TEST(EncodeNumber, HalfwayPointsTieToEvenAndNeighboursRoundToTheNearer) {
  struct Case {
    const char* name;
    NumberKind kind;
    const char* odd;
    int power;
    const char* below;
    const char* tie;
    const char* above;
  };
  const char* const out = "out of range";
  const Case cases[] = {
      {"1 + 2^-24", kS, "16777217", -24, "3F800000", "3F800000", "3F800001"},
      {"1 + 3 x 2^-24", kS, "16777219", -24, "3F800001", "3F800002",
       "3F800002"},
      {"2^24 + 1", kS, "16777217", 0, "4B800000", "4B800000", "4B800001"},
      {"above the largest single", kS, "33554431", 103, "7F7FFFFF", out, out},
      {"half the smallest single", kS, "1", -150, "00000000", "00000000",
       "00000001"},
      {"1.5 smallest singles", kS, "3", -150, "00000001", "00000002",
       "00000002"},
      {"largest denormal single and smallest normal", kS, "16777215", -150,
       "007FFFFF", "00800000", "00800000"},

      {"1 + 2^-53", kD, "9007199254740993", -53, "3FF0000000000000",
       "3FF0000000000000", "3FF0000000000001"},
      {"1 + 3 x 2^-53", kD, "9007199254740995", -53, "3FF0000000000001",
       "3FF0000000000002", "3FF0000000000002"},
      {"2^53 + 1", kD, "9007199254740993", 0, "4340000000000000",
       "4340000000000000", "4340000000000001"},
      {"above the largest double", kD, "18014398509481983", 970,
       "7FEFFFFFFFFFFFFF", out, out},
      {"half the smallest double", kD, "1", -1075, "0000000000000000",
       "0000000000000000", "0000000000000001"},
      {"1.5 smallest doubles", kD, "3", -1075, "0000000000000001",
       "0000000000000002", "0000000000000002"},
      {"largest denormal double and smallest normal", kD, "9007199254740991",
       -1075, "000FFFFFFFFFFFFF", "0010000000000000", "0010000000000000"},

      {"1 + 2^-64", kE, "18446744073709551617", -64, "3FFF8000000000000000",
       "3FFF8000000000000000", "3FFF8000000000000001"},
      {"1 + 3 x 2^-64", kE, "18446744073709551619", -64, "3FFF8000000000000001",
       "3FFF8000000000000002", "3FFF8000000000000002"},
      {"2^64 - 1/2", kE, "36893488147419103231", -1, "403EFFFFFFFFFFFFFFFF",
       "403F8000000000000000", "403F8000000000000000"},
      {"above the largest extended", kE, "36893488147419103231", 16319,
       "7FFEFFFFFFFFFFFFFFFF", out, out},
      {"half the smallest extended", kE, "1", -16446, "00000000000000000000",
       "00000000000000000000", "00000000000000000001"},
      {"1.5 smallest extendeds", kE, "3", -16446, "00000000000000000001",
       "00000000000000000002", "00000000000000000002"},
      {"largest denormal extended and smallest normal", kE,
       "18446744073709551615", -16446, "00007FFFFFFFFFFFFFFF",
       "00018000000000000000", "00018000000000000000"},
  };
  constexpr std::size_t kFar = 12000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decimal tie = TimesPowerOfTwo(c.odd, c.power);
    Decimal above = tie;
    above.digits += "1";
    --above.exponent;
    Decimal below = tie;
    below.digits += "0";
    Decrement(below.digits);
    --below.exponent;
    Decimal far_above = tie;
    far_above.digits += std::string(kFar, '0') + "1";
    far_above.exponent -= kFar + 1;
    Decimal far_below = tie;
    far_below.digits += std::string(kFar, '0');
    Decrement(far_below.digits);
    far_below.exponent -= kFar;
    const struct {
      const char* name;
      const Decimal& value;
      const char* expected;
    } sides[] = {
        {"tie", tie, c.tie},
        {"above", above, c.above},
        {"below", below, c.below},
        {"far above", far_above, c.above},
        {"far below", far_below, c.below},
    };
    for (const auto& side : sides) {
      SCOPED_TRACE(side.name);
      EXPECT_EQ(Encode(side.value, c.kind), side.expected);
      EXPECT_EQ(Encode(side.value, c.kind, /*big=*/true), side.expected);
    }
    // The sign only sets the top bit.
    Decimal negative = tie;
    negative.negative = true;
    std::string expected = c.tie;
    if (expected != kOutOfRange) expected[0] = "89ABCDEF"[expected[0] - '0'];
    EXPECT_EQ(Encode(negative, c.kind), expected);
  }
}

TEST(EncodeNumber, ExtremePowersOfTenAndLongIntegersAreNearest) {
  const struct {
    const char* text;
    NumberKind kind;
  } cases[] = {
      {"1E4931", kE},
      {"1E-4950", kE},
      {"1E-4940", kE},
      {"1E-4931", kE},
      {"123456789012345678", kE},
      {"999999999999999999", kE},
      {"1.23456789012346E15", kE},
      {"1E308", kD},
      {"1E-320", kD},
      {"1E-310", kD},
      {"123456789012345678", kD},
      {"1E38", kS},
      {"1E-40", kS},
      {"123456789012345678", kS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ExpectNearest(Parse(c.text), c.kind);
  }
  // Integers below 2^64 are extended values exactly.
  for (const char* text :
       {"123456789012345678", "999999999999999999", "18446744073709551615"}) {
    SCOPED_TRACE(text);
    const Unpacked u = Unpack(Encode(Parse(text), kE), kE);
    EXPECT_EQ(CompareDecimals(Parse(text),
                              TimesPowerOfTwo(std::to_string(u.m), u.power)),
              0);
  }
}

// Texts far longer than the digits the big integer keeps, at both ends of
// the extended range and in the middle, where the numbers it holds are
// largest.
TEST(EncodeNumber, VeryLongDigitStringsAreNearest) {
  std::mt19937_64 random(6);
  for (const std::int64_t lead : {-4950, -4940, -1, 0, 1, 4900, 4932}) {
    for (const char fill : {'0', '9', 'r'}) {
      Decimal d;
      d.digits = "1";
      for (int i = 0; i < 30000; ++i) {
        d.digits += fill == 'r' ? static_cast<char>('0' + random() % 10) : fill;
      }
      d.digits += "1";
      d.exponent = lead - static_cast<std::int64_t>(d.digits.size());
      SCOPED_TRACE(std::to_string(lead) + " " + fill);
      ExpectNearest(d, kE);
      EXPECT_EQ(Encode(d, kE, /*big=*/true), Encode(d, kE));
      if (lead < 300 && lead > -300) {
        ExpectNearest(d, kD);
        ExpectNearest(d, kS);
      }
    }
  }
}

TEST(EncodeNumber, RandomLongDecimalsAreNearest) {
  std::mt19937_64 random(1);
  for (int i = 0; i < 300; ++i) {
    const NumberKind kind = i % 3 == 0 ? kE : i % 3 == 1 ? kD : kS;
    const int limit = kind == kS ? 45 : 330;
    Decimal d;
    const int length = 1 + static_cast<int>(random() % 40);
    d.digits += static_cast<char>('1' + random() % 9);
    for (int j = 1; j < length; ++j) {
      d.digits += static_cast<char>('0' + random() % 10);
    }
    d.exponent = static_cast<int>(random() % (2 * limit)) - limit - length / 2;
    SCOPED_TRACE(d.digits + "E" + std::to_string(d.exponent));
    if (kind == kS && d.exponent + length > 38) continue;
    if (kind == kD && d.exponent + length > 308) continue;
    ExpectNearest(d, kind);
    EXPECT_EQ(Encode(d, kind, /*big=*/true), Encode(d, kind));
  }
}

// The 128-bit shortcut takes up to 19 digits and powers of ten from 10^-27
// to 10^27; around those edges, and on both sides of them, it must give what
// the big-integer path gives.
TEST(EncodeNumber, ShortcutAgreesWithBigIntegerPathAtItsEdges) {
  std::vector<std::string> significands = {
      "1",
      "5",
      "9",
      "16777217",
      "33554431",
      "9007199254740993",
      "9007199254740995",
      "18014398509481983",
      "9223372036854775807",
      "9223372036854775808",
      "9999999999999999999",
      "1000000000000000001",
      "18446744073709551615",
      "18446744073709551616",
      "99999999999999999999",
      "123456789012346",
      "19275",
  };
  std::mt19937_64 random(2);
  for (int i = 0; i < 40; ++i) {
    const int length = 1 + static_cast<int>(random() % 20);
    std::string digits(1, static_cast<char>('1' + random() % 9));
    for (int j = 1; j < length; ++j) {
      digits += static_cast<char>('0' + random() % 10);
    }
    significands.push_back(digits);
  }
  for (const NumberKind kind : {kE, kD, kS}) {
    for (const std::string& digits : significands) {
      for (int exponent = -30; exponent <= 30; ++exponent) {
        Decimal d;
        d.digits = digits;
        d.exponent = exponent;
        ASSERT_EQ(Encode(d, kind), Encode(d, kind, /*big=*/true))
            << digits << "E" << exponent;
      }
    }
  }
}

// The compiler's entry to the shortcut, from the digits and exponent the
// scanner reads, against the general path: at the bounds of its range (19
// digits, exponents +-27, and just outside them, where it must decline),
// at halfway points of each precision (2^24 + 1, 2^53 + 1 and their odd
// neighbours), at the largest and smallest exponents it takes, and where a
// single overflows within its range of exponents.
TEST(EncodeShortDecimal, AgreesWithTheBigIntegerPathAtItsEdges) {
  const std::uint64_t digits[] = {
      0,
      1,
      5,
      15,
      16777217,
      16777219,
      33554431,
      9007199254740993,
      9007199254740995,
      18014398509481983,
      9223372036854775807,
      9223372036854775808u,
      9999999999999999999u,
      1000000000000000001,
      123456789012346,
      100000001490116,
      19275,
      7450580596923828125,  // 5^27
  };
  for (const NumberKind kind : {kE, kD, kS}) {
    for (const std::uint64_t n : digits) {
      for (int exponent = -29; exponent <= 29; ++exponent) {
        SCOPED_TRACE(std::to_string(n) + "E" + std::to_string(exponent));
        Decimal d = Parse(std::to_string(n));
        if (n != 0) d.exponent += exponent;
        const std::string general = Encode(d, kind, /*big=*/true);
        std::uint8_t out[10];
        std::memset(out, 0xA5, sizeof out);
        const bool taken = EncodeShortDecimal(false, n, exponent, kind, out);
        if (exponent < -27 || exponent > 27) {
          EXPECT_FALSE(taken);
        } else {
          // Within its range it declines only what is out of range.
          EXPECT_EQ(taken, general != kOutOfRange);
        }
        if (taken) {
          EXPECT_EQ(Hex(out, FactsOf(kind).payload_size), general);
        } else {
          for (const std::uint8_t b : out) EXPECT_EQ(b, 0xA5);
        }
      }
    }
  }
  // 10^19 has 20 digits and the sign goes to the sign bit.
  std::uint8_t out[10];
  EXPECT_FALSE(EncodeShortDecimal(false, 10000000000000000000u, 0, kD, out));
  ASSERT_TRUE(EncodeShortDecimal(true, 15, -1, kD, out));
  EXPECT_EQ(Hex(out, 8), "BFF8000000000000");
  EXPECT_FALSE(EncodeShortDecimal(false, 15, -1, NumberKind::kCurrency, out));
}

TEST(EncodeCurrency, RoundsToTheNearestIntegerTiesToEven) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"-0", true, 0},
      {"192", true, 192},
      {"-192", true, -192},
      {"2.5", true, 2},
      {"3.5", true, 4},
      {"-2.5", true, -2},
      {"-3.5", true, -4},
      {"2.51", true, 3},
      {"2.4999999999999999999999", true, 2},
      {"2.500000000000000000001", true, 3},
      {"0.5", true, 0},
      {"0.51", true, 1},
      {"-0.5", true, 0},
      {"0.05", true, 0},
      {"1.5", true, 2},
      {"12.5E-1", true, 1},
      {"25E-1", true, 2},
      {"35E-1", true, 4},
      {"1E-5", true, 0},
      {"1E-99999999999999999999", true, 0},
      {"1E18", true, 1000000000000000000},
      {"1.23456789012346E18", true, 1234567890123460000},
      {"9.2233720368547758E18", true, 9223372036854775800},
      {"9223372036854775807", true, 9223372036854775807},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775806.5", true, 9223372036854775806},
      {"-9223372036854775808.5", true, INT64_MIN},
      {"-9223372036854775807.5", true, INT64_MIN},
      // The 15-digit text of the values nearest the limits lies beyond them
      // (2^63 = 9.223372036854775808 x 10^18).
      {"9.22337203685477E18", true, 9223372036854770000},
      {"9.22337203685478E18", false, 0},
      {"-9.22337203685478E18", false, 0},
      {"9223372036854775807.5", false, 0},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"9999999999999999999", false, 0},
      {"10000000000000000000", false, 0},
      {"1E19", false, 0},
      {"1E99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string hex = EncodeText(c.text, NumberKind::kCurrency);
    if (!c.ok) {
      EXPECT_EQ(hex, kOutOfRange);
      continue;
    }
    ASSERT_NE(hex, kOutOfRange);
    EXPECT_EQ(static_cast<std::int64_t>(std::stoull(hex, nullptr, 16)),
              c.expected);
  }
}

TEST(EncodeSpecial, InfinityAndQuietNaNOfEachKind) {
  struct Case {
    bool negative;
    bool nan;
    NumberKind kind;
    const char* expected;
  };
  const Case cases[] = {
      {false, false, kE, "7FFF8000000000000000"},
      {true, false, kE, "FFFF8000000000000000"},
      {false, true, kE, "7FFFC000000000000000"},
      {true, true, kE, "FFFFC000000000000000"},
      {false, false, kS, "7F800000"},
      {true, true, kS, "FFC00000"},
      {false, true, kD, "7FF8000000000000"},
      {true, false, kD, "FFF0000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::uint8_t out[10];
    EncodeSpecial(c.negative, c.nan, c.kind, out);
    EXPECT_EQ(Hex(out, FactsOf(c.kind).payload_size), c.expected);
  }
}

std::string Format(const Extended& v) {
  char text[kMaxNumberText];
  return std::string(text, FormatNumberText(v, text));
}

std::string ExtendedHex(const Extended& e) {
  std::uint8_t bytes[10];
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<std::uint8_t>(e.significand >> (8 * i));
  }
  const unsigned top = e.exponent | (e.negative ? 0x8000u : 0u);
  bytes[8] = static_cast<std::uint8_t>(top);
  bytes[9] = static_cast<std::uint8_t>(top >> 8);
  return Hex(bytes, 10);
}

// The text of any value, read back into its kind, writes the same text
// again: 15 digits are fewer than any of the three kinds holds, so the value
// read lies nearer the text than the 15-digit neighbours of the text.
TEST(NumberRoundTrip, TextOfEveryKindReadsBackToTheSameText) {
  std::mt19937_64 random(3);
  // The smallest normal is left out: see the test below.
  std::vector<Extended> extendeds = {
      {false, 1, 0xFFFFFFFFFFFFFFFF},      {false, 2, 0x8000000000000000},
      {true, 0x7FFE, 0xFFFFFFFFFFFFFFFF},  {false, 0x7FFE, 0x8000000000000000},
      {false, 0x3FFF, 0x8000000000000001}, {false, 0x3FFE, 0xFFFFFFFFFFFFFFFF},
      {false, 0x403E, 0xFFFFFFFFFFFFFFFF},
  };
  std::vector<std::uint64_t> doubles = {
      0x0000000000000001, 0x000FFFFFFFFFFFFF, 0x0010000000000000,
      0x7FEFFFFFFFFFFFFB, 0x3FB999999999999A, 0x3FEFFFFFFFFFFFFF,
      0x8000000000000001, 0x4340000000000001,
  };
  for (int i = 0; i < 3000; ++i) {
    Extended e;
    e.negative = (random() & 1) != 0;
    // Half near 1, where the shortcut serves, half over the whole range.
    e.exponent = static_cast<std::uint16_t>(
        i % 2 == 0 ? 0x3FFF - 80 + random() % 160 : 1 + random() % 0x7FFE);
    e.significand = random() | 0x8000000000000000;
    extendeds.push_back(e);
    std::uint64_t bits = random();
    if (i % 2 == 0) {
      bits = (bits & 0x800FFFFFFFFFFFFF) |
             (std::uint64_t{1023 - 80 + random() % 160} << 52);
    }
    if (((bits >> 52) & 0x7FF) != 0x7FF) doubles.push_back(bits);
  }
  for (const Extended& e : extendeds) {
    const std::string text = Format(e);
    SCOPED_TRACE(text);
    std::uint8_t out[10];
    ASSERT_TRUE(EncodeNumber(Parse(text), kE, out));
    EXPECT_EQ(Format(DecodeExtended(out)), text);
  }
  for (const std::uint64_t bits : doubles) {
    const std::string text = Format(ExtendedFromDouble(bits));
    SCOPED_TRACE(text);
    std::uint8_t out[8];
    ASSERT_TRUE(EncodeNumber(Parse(text), kD, out));
    std::uint64_t read = 0;
    for (int i = 7; i >= 0; --i) read = read << 8 | out[i];
    EXPECT_EQ(Format(ExtendedFromDouble(read)), text);
  }
}

// The 15-digit text of the smallest normal extended, 2^-16382 =
// 3.3621031431120935 x 10^-4932, is cut below it; the nearest value to that
// text is a denormal, whose text is "0". The text direction shows
// denormals as zero, so these few values are the one place where reading a
// text back does not give the same text again.
TEST(NumberRoundTrip, TextOfTheSmallestNormalExtendedReadsBackAsADenormal) {
  const std::string text = Format(Extended{false, 1, 0x8000000000000000});
  EXPECT_EQ(text, "3.36210314311209E-4932");
  ExpectNearest(Parse(text), kE);
  const Unpacked u = Unpack(EncodeText(text, kE), kE);
  EXPECT_LT(u.m, std::uint64_t{1} << 63);
  EXPECT_GT(u.m, std::uint64_t{1} << 62);
}

// 15 digits are more than the 9 that tell every single apart, so every
// single comes back from its text exactly. Only the sign of zero is lost,
// since the text of a zero is "0".
TEST(NumberRoundTrip, EverySingleComesBackFromItsTextExactly) {
  std::mt19937_64 random(4);
  std::vector<std::uint32_t> singles = {
      0x00000001, 0x007FFFFF, 0x00800000, 0x7F7FFFFF, 0x3F800001,
      0x3DCCCCCD, 0xBF7FFFFF, 0x80000001, 0x4B800001, 0x00000000,
  };
  for (int i = 0; i < 5000; ++i) {
    const auto bits = static_cast<std::uint32_t>(random());
    if (((bits >> 23) & 0xFF) != 0xFF) singles.push_back(bits);
  }
  for (const std::uint32_t bits : singles) {
    const std::string text = Format(ExtendedFromSingle(bits));
    SCOPED_TRACE(text);
    std::uint8_t out[4];
    ASSERT_TRUE(EncodeNumber(Parse(text), kS, out));
    const std::uint32_t read = std::uint32_t{out[0]} | out[1] << 8 |
                               out[2] << 16 | std::uint32_t{out[3]} << 24;
    EXPECT_EQ(read, (bits & 0x7FFFFFFF) == 0 ? 0 : bits);
  }
}

// A value whose exact decimal has at most 15 significant digits is written
// exactly, so reading its text gives the same extended or double bits back.
TEST(NumberRoundTrip, ValuesWithShortExactDecimalsComeBackExactly) {
  std::mt19937_64 random(5);
  int checked = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::uint64_t m = 1 + random() % (1 << 20);
    const int power = static_cast<int>(random() % 44) - 14;
    Decimal exact = TimesPowerOfTwo(std::to_string(m), power);
    while (exact.digits.back() == '0') exact.digits.pop_back();
    if (exact.digits.size() > 15) continue;
    ++checked;
    Extended e = ExtendedFromInt64(static_cast<std::int64_t>(m));
    e.exponent = static_cast<std::uint16_t>(e.exponent + power);
    e.negative = (random() & 1) != 0;
    const std::string text = Format(e);
    SCOPED_TRACE(text);
    EXPECT_EQ(EncodeText(text, kE), ExtendedHex(e));
    // The double of the same value: the exponent rebiased, the integer bit
    // dropped; m has at most 21 bits, so nothing is cut.
    const std::uint64_t bits = (e.negative ? std::uint64_t{1} << 63 : 0) |
                               std::uint64_t{e.exponent - 16383u + 1023u}
                                   << 52 |
                               (e.significand << 1 >> 12);
    std::uint8_t expected[8];
    for (int b = 0; b < 8; ++b) {
      expected[b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
    EXPECT_EQ(EncodeText(text, kD), Hex(expected, 8));
  }
  EXPECT_GT(checked, 1000);
}

}  // namespace
}  // namespace vellox::formtext
