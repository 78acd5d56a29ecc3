/*
 * Tests how floating-point and integer values become decimal text, stage by stage and then end to
 * end. Raw bytes, singles, doubles and int64 values are first turned into the Extended fields of
 * sign, exponent and significand; GenerateDigits turns those into at most 15 decimal digits plus a
 * decimal exponent, and LayOutNumber places sign, point and exponent around the digits. The first
 * tests check these steps separately with tables of exact expected results. The last two call
 * FormatNumberText, which also handles zeros, infinities and NaNs, and compare it with fixed texts
 * and with the text built from the separate digit and layout steps.
 */
#include "formtext/to_text/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vellox::formtext {
namespace {

// The integer bit of the significand, which this format stores explicitly. A value is significand
// / 2^63 x 2^(exponent - 16383), so kTop with exponent 0x3FFF is exactly 1 and with 0x4000 exactly
// 2.
constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

// Sets the raw fields without normalizing them, so the tables can also hold encodings with a clear
// integer bit, or with the integer bit set under exponent zero.
Extended Make(bool negative, std::uint16_t exponent,
              std::uint64_t significand) {
  Extended e;
  e.negative = negative;
  e.exponent = exponent;
  e.significand = significand;
  return e;
}

// Runs the whole conversion and checks its buffer contract as well. The buffer has one byte more
// than kMaxNumberText; that last byte is a guard which must still hold '#' after the call, so a
// text that runs one character too far fails even when its characters are right.
std::string Format(const Extended& v) {
  char buffer[kMaxNumberText + 1];
  for (char& c : buffer) c = '#';
  const std::size_t n = FormatNumberText(v, buffer);
  EXPECT_LE(n, kMaxNumberText);
  EXPECT_EQ(buffer[kMaxNumberText], '#');
  // The text is taken by the returned length, so it needs no terminator; one written after a text
  // of full length would hit the guard byte.
  return std::string(buffer, n);
}

// Compares encodings, not numeric values: one half as (0x3FFE, kTop) and as (0x3FFF,
// 0x4000000000000000) are equal numbers but differ here, and so do +0 and -0. The checks are
// non-fatal, so one run shows every field that differs.
void ExpectFields(const Extended& actual, const Extended& expected) {
  EXPECT_EQ(actual.negative, expected.negative);
  EXPECT_EQ(actual.exponent, expected.exponent);
  EXPECT_EQ(actual.significand, expected.significand);
}

// Bytes 0 to 7 hold the significand and bytes 8 and 9 the sign and exponent, lowest byte first.
// Bytes 0x06, 0xC0 form 0xC006: the top bit is the sign, and the remaining 15 bits give exponent
// 0x4006.
TEST(NumberDecode, ReadsLittleEndianSignExponentAndSignificand) {
  struct Case {
    const char* name;
    std::uint8_t bytes[10];
    Extended expected;
  };
  // The row with the distinct bytes 01 to 07 would expose any two swapped bytes, which the rows
  // with repeated zeros or ones could miss.
  const Case cases[] = {
      // 192 = 1.5 x 2^7.
      {"192",
       {0, 0, 0, 0, 0, 0, 0, 0xC0, 0x06, 0x40},
       Make(false, 0x4006, 0xC000000000000000)},
      {"sign bit is the top bit of byte 9",
       {0, 0, 0, 0, 0, 0, 0, 0xC0, 0x06, 0xC0},
       Make(true, 0x4006, 0xC000000000000000)},
      {"byte 0 is the lowest significand byte",
       {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88, 0xFE, 0x7F},
       Make(false, 0x7FFE, 0x8807060504030201)},
      {"all ones",
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       Make(true, 0x7FFF, 0xFFFFFFFFFFFFFFFF)},
  };
  for (const Case& c : cases) {
    // All rows share the same assertions, so the trace is what names the failing row.
    SCOPED_TRACE(c.name);
    ExpectFields(DecodeExtended(c.bytes), c.expected);
  }
}

// Widening loses nothing, so the results are compared bit for bit. A normal single moves its
// exponent by 16383 - 127 and its 24 significant bits up by 40: field 123 becomes 0x3FFB and
// 0xCCCCCD becomes 0xCCCCCD0000000000. Denormals come out normalized, with the integer bit set and
// a lower exponent. Infinities and NaNs take exponent 0x7FFF, the NaN fraction moving up with the
// other bits.
TEST(NumberWiden, SingleDoubleAndInt64BecomeExactExtendedValues) {
  struct Case {
    const char* name;
    Extended actual;
    Extended expected;
  };
  // The int64 minimum needs its own row because its magnitude, 2^63, does not fit in a signed
  // 64-bit integer. It must come out as exponent 16383 + 63 = 0x403E with only the integer bit
  // set.
  const Case cases[] = {
      {"single 1", ExtendedFromSingle(0x3F800000), Make(false, 0x3FFF, kTop)},
      {"single -2", ExtendedFromSingle(0xC0000000), Make(true, 0x4000, kTop)},
      // 0x3DCCCCCD: fraction 0x4CCCCD, exponent field 123.
      {"single near 0.1", ExtendedFromSingle(0x3DCCCCCD),
       Make(false, 0x3FFB, 0xCCCCCD0000000000)},
      {"single +0", ExtendedFromSingle(0x00000000), Make(false, 0, 0)},
      {"single -0", ExtendedFromSingle(0x80000000), Make(true, 0, 0)},
      // 2^-149: 16383 - 149 = 16234.
      {"single smallest denormal", ExtendedFromSingle(0x00000001),
       Make(false, 0x3F6A, kTop)},
      // (2^23 - 1) x 2^-149, top bit worth 2^-127.
      {"single largest denormal", ExtendedFromSingle(0x007FFFFF),
       Make(false, 0x3F80, 0xFFFFFE0000000000)},
      {"single infinity", ExtendedFromSingle(0x7F800000),
       Make(false, 0x7FFF, kTop)},
      {"single -infinity", ExtendedFromSingle(0xFF800000),
       Make(true, 0x7FFF, kTop)},
      {"single NaN keeps fraction", ExtendedFromSingle(0x7FC00000),
       Make(false, 0x7FFF, 0xC000000000000000)},
      {"single signalling NaN", ExtendedFromSingle(0xFF800001),
       Make(true, 0x7FFF, 0x8000010000000000)},
      {"double 1", ExtendedFromDouble(0x3FF0000000000000),
       Make(false, 0x3FFF, kTop)},
      {"double -0", ExtendedFromDouble(0x8000000000000000), Make(true, 0, 0)},
      // 2^-1074: 16383 - 1074 = 15309.
      {"double smallest denormal", ExtendedFromDouble(0x0000000000000001),
       Make(false, 0x3BCD, kTop)},
      {"double largest denormal", ExtendedFromDouble(0x000FFFFFFFFFFFFF),
       Make(false, 0x3C00, 0xFFFFFFFFFFFFF000)},
      // 1023 + 16383 = 17406.
      {"double largest", ExtendedFromDouble(0x7FEFFFFFFFFFFFFF),
       Make(false, 0x43FE, 0xFFFFFFFFFFFFF800)},
      {"double -infinity", ExtendedFromDouble(0xFFF0000000000000),
       Make(true, 0x7FFF, kTop)},
      {"double NaN", ExtendedFromDouble(0x7FF8000000000000),
       Make(false, 0x7FFF, 0xC000000000000000)},
      {"int64 0", ExtendedFromInt64(0), Make(false, 0, 0)},
      {"int64 1", ExtendedFromInt64(1), Make(false, 0x3FFF, kTop)},
      {"int64 -1", ExtendedFromInt64(-1), Make(true, 0x3FFF, kTop)},
      // 15000 = 0x3A98, 14 bits: 2^13 x 1.83...
      {"int64 15000", ExtendedFromInt64(15000),
       Make(false, 0x400C, 0xEA60000000000000)},
      {"int64 max", ExtendedFromInt64(std::numeric_limits<std::int64_t>::max()),
       Make(false, 0x403D, 0xFFFFFFFFFFFFFFFE)},
      {"int64 min", ExtendedFromInt64(std::numeric_limits<std::int64_t>::min()),
       Make(true, 0x403E, kTop)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFields(c.actual, c.expected);
  }
}

// Rounding happens twice, and the first step can change the second. 1000000000000004996 has 4 as
// its 16th digit, so rounding straight to 15 digits would give "1". Rounding to 18 digits first
// turns ...4996 into ...500, the 16th digit becomes 5, and the result is "100000000000001".
// Replacing the two steps by one would change such texts.
TEST(NumberDigits, RoundTo18ThenBy16thDigitTo15) {
  struct Case {
    const char* name;
    Extended value;
    const char* digits;
    // The point stands before the first digit: the value is 0.digits x 10^exponent. So 192 is
    // "192" with 3, one half is "5" with 0, and a carry out of the top digit raises the exponent
    // by one.
    int exponent;
  };
  const Case cases[] = {
      {"192", ExtendedFromInt64(192), "192", 3},
      {"one", ExtendedFromInt64(1), "1", 1},
      // 13421773 x 2^-27 = 0.100000001490116119384...
      {"single near 0.1", ExtendedFromSingle(0x3DCCCCCD), "100000001490116", 0},
      // 2^-20 = 0.00000095367431640625 exactly.
      {"two to the -20", ExtendedFromSingle(0x35800000), "95367431640625", -6},
      // 1234567890123456 -> 18 digits ...345600, 16th digit 6.
      {"16th digit 6 rounds up", ExtendedFromInt64(1234567890123456),
       "123456789012346", 16},
      {"15 digits stay", ExtendedFromInt64(123456789012345), "123456789012345",
       15},
      // 999999999999999.5: 16th digit 5 carries through every 9.
      {"carry adds a digit", ExtendedFromDouble(0x430C6BF52633FFFC), "1", 16},
      {"carry at 18 digits", Make(false, 0x403E, 9999999999999999995u), "1",
       20},
      // 1000000000000004996: 18 digits ...499|6 -> ...500, then 16th digit 5.
      {"18-digit round up feeds 16th digit",
       ExtendedFromInt64(1000000000000004996), "100000000000001", 19},
      {"18-digit round down keeps 16th digit",
       ExtendedFromInt64(1000000000000004994), "1", 19},
      // An exact tie at the 19th digit on an odd 18th digit rounds up, into
      // the 16th digit. Near 10^18 and near 2^63 the exact quotient is
      // formed by different divisions.
      {"tie rounds up near 10^18", ExtendedFromInt64(1000000000000004995),
       "100000000000001", 19},
      {"tie rounds up near 2^63", ExtendedFromInt64(9223372036854774995),
       "922337203685478", 19},
      {"below tie rounds down", ExtendedFromInt64(9223372036854774994),
       "922337203685477", 19},
      // 9223372036854775807 -> ...580|7 -> ...581, 16th digit 5.
      {"int64 max", ExtendedFromInt64(std::numeric_limits<std::int64_t>::max()),
       "922337203685478", 19},
      // 2^64 = 18446744073709551616 -> ...516|16, 16th digit 5.
      {"two to the 64", Make(false, 0x403F, kTop), "184467440737096", 20},
      // 2^-149 = 1.40129846432481707092...e-45
      {"single smallest denormal", ExtendedFromSingle(0x00000001),
       "140129846432482", -44},
      // 1.17549421069244107548...e-38 -> ...107|548 -> ...108.
      {"single largest denormal", ExtendedFromSingle(0x007FFFFF),
       "117549421069244", -37},
      // 3.40282346638528859811...e38 -> ...859|81 -> ...860, 16th digit 8.
      {"single largest", ExtendedFromSingle(0x7F7FFFFF), "340282346638529", 39},
      // 2^-1074 = 4.94065645841246544176...e-324
      {"double smallest denormal", ExtendedFromDouble(0x0000000000000001),
       "494065645841247", -323},
      // 1.79769313486231570814...e308
      {"double largest", ExtendedFromDouble(0x7FEFFFFFFFFFFFFF),
       "179769313486232", 309},
      // 1.18973149535723176502...e4932
      {"extended largest", Make(false, 0x7FFE, 0xFFFFFFFFFFFFFFFF),
       "118973149535723", 4933},
      // 2^-16382 = 3.36210314311209350626...e-4932
      {"extended smallest normal", Make(false, 0x0001, kTop), "336210314311209",
       -4931},
      // Unnormal 1 x 2^(1 - 16383 - 63) = 3.64519953188247460252...e-4951
      {"smallest unnormal", Make(false, 0x0001, 1), "364519953188247", -4950},
      {"unnormal one half", Make(false, 0x3FFF, 0x4000000000000000), "5", 0},
      {"sign is ignored", Make(true, 0x3FFF, kTop), "1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecimalDigits d = GenerateDigits(c.value);
    // The count is part of the check, as trailing zeros must be dropped: 10^19 has to give the
    // single digit "1", not a one followed by zeros.
    EXPECT_EQ(std::string(d.digits, d.count), c.digits);
    EXPECT_EQ(d.exponent, c.exponent);
  }
}

// Builds layout input by hand, so the layout test does not depend on digit generation. The
// characters must fit the digits array, since the loop stops only at the terminator; the literals
// used here have at most 15.
DecimalDigits Digits(const char* digits, int exponent) {
  DecimalDigits d;
  d.count = 0;
  for (const char* p = digits; *p != '\0'; ++p) d.digits[d.count++] = *p;
  d.exponent = exponent;
  return d;
}

// Exponents -3 to 15 give fixed notation, padded with zeros where the digits end before the point
// or start after it: "15" with 5 is 15000, and "1" with -3 is 0.0001. Outside that range the point
// moves behind the first digit, so the printed power is one less than the stored exponent: "1"
// with 16 is 1E15. The power has no plus sign and no leading zeros.
TEST(NumberLayout, FixedFromMinus3To15ScientificOutside) {
  struct Case {
    const char* name;
    bool negative;
    DecimalDigits digits;
    const char* expected;
  };
  const Case cases[] = {
      {"e 16 is scientific", false, Digits("1", 16), "1E15"},
      {"e 16 with fraction", false, Digits("123456789012346", 16),
       "1.23456789012346E15"},
      {"e 15 is fixed and padded", false, Digits("1", 15), "100000000000000"},
      {"e 15 full", false, Digits("999999999999999", 15), "999999999999999"},
      {"padded with zeros", false, Digits("15", 5), "15000"},
      {"integer and fraction", false, Digits("12345", 3), "123.45"},
      {"e 1 digit only", false, Digits("5", 1), "5"},
      {"e 1 with fraction", false, Digits("15", 1), "1.5"},
      {"e 0", false, Digits("5", 0), "0.5"},
      {"e -2", false, Digits("1", -2), "0.001"},
      {"e -3 is fixed", false, Digits("1", -3), "0.0001"},
      {"e -3 full", false, Digits("123456789012345", -3),
       "0.000123456789012345"},
      {"e -4 is scientific", false, Digits("1", -4), "1E-5"},
      {"e -4 with fraction", false, Digits("15", -4), "1.5E-5"},
      {"e 21", false, Digits("1", 21), "1E20"},
      {"negative fixed", true, Digits("15", 1), "-1.5"},
      {"negative fraction", true, Digits("25", 0), "-0.25"},
      {"negative scientific", true, Digits("15", -5), "-1.5E-6"},
      {"four-digit exponent", false, Digits("118973149535723", 4933),
       "1.18973149535723E4932"},
      {"longest text", true, Digits("364519953188247", -4950),
       "-3.64519953188247E-4951"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No spare byte here: the buffer has exactly the promised size. The longest row takes 23
    // characters: the sign, 15 digits, the point and "E-4951".
    char buffer[kMaxNumberText];
    const std::size_t n = LayOutNumber(c.negative, c.digits, buffer);
    EXPECT_EQ(std::string(buffer, n), c.expected);
  }
}

// Covers the values that have no digits to generate, besides ordinary ones. Exponent zero gives
// "0" whatever the significand holds, and so does a zero significand under an ordinary exponent;
// both drop the sign. INF and NAN keep it.
TEST(NumberText, FormatsEveryKindOfValue) {
  struct Case {
    const char* name;
    Extended value;
    const char* expected;
  };
  // The same bytes as in the decode test, here taken all the way from raw storage to text.
  const std::uint8_t k192[10] = {0, 0, 0, 0, 0, 0, 0, 0xC0, 0x06, 0x40};
  // Exponent 0x7FFF has to take precedence over the zero-significand rule, since a zero
  // significand there is "INF" and not "0". The integer bit plays no part in telling the two
  // specials apart: kTop alone is INF, while kTop | 1 and plain 1 are both NAN.
  const Case cases[] = {
      {"192", DecodeExtended(k192), "192"},
      {"0.5", ExtendedFromDouble(0x3FE0000000000000), "0.5"},
      {"-1.5", ExtendedFromDouble(0xBFF8000000000000), "-1.5"},
      // The doubles nearest to 10^-3, 10^-4 and 10^-5 are off in the 17th
      // digit and beyond, which the rounding removes.
      {"0.001", ExtendedFromDouble(0x3F50624DD2F1A9FC), "0.001"},
      {"0.0001", ExtendedFromDouble(0x3F1A36E2EB1C432D), "0.0001"},
      {"0.00001", ExtendedFromDouble(0x3EE4F8B588E368F1), "1E-5"},
      {"-0.00001", ExtendedFromDouble(0xBEE4F8B588E368F1), "-1E-5"},
      // 10^-10 still has a numerator of 128 bits, 10^-11 needs more; the
      // doubles nearest them are within a unit of the 17th digit.
      {"1E-10", ExtendedFromDouble(0x3DDB7CDFD9D7BDBB), "1E-10"},
      {"1E-11", ExtendedFromDouble(0x3DA5FD7FE1796495), "1E-11"},
      {"1E20", ExtendedFromDouble(0x4415AF1D78B58C40), "1E20"},
      {"123456789012345", ExtendedFromInt64(123456789012345),
       "123456789012345"},
      {"1234567890123456", ExtendedFromInt64(1234567890123456),
       "1.23456789012346E15"},
      {"999999999999999", ExtendedFromInt64(999999999999999),
       "999999999999999"},
      {"10^15", ExtendedFromInt64(1000000000000000), "1E15"},
      {"999999999999999.5", ExtendedFromDouble(0x430C6BF52633FFFC), "1E15"},
      // Values whose exact decimal has at most 15 digits, and the nearest
      // ones beyond.
      {"0.75", ExtendedFromDouble(0x3FE8000000000000), "0.75"},
      {"2^-12", ExtendedFromDouble(0x3F30000000000000), "0.000244140625"},
      {"2^-14", ExtendedFromDouble(0x3F10000000000000), "6.103515625E-5"},
      {"2^-27", ExtendedFromDouble(0x3E40000000000000), "7.45058059692383E-9"},
      {"2^49", ExtendedFromDouble(0x4300000000000000), "562949953421312"},
      {"2^50", ExtendedFromInt64(1125899906842624), "1.12589990684262E15"},
      {"12000", ExtendedFromInt64(12000), "12000"},
      {"single near 0.1", ExtendedFromSingle(0x3DCCCCCD), "0.100000001490116"},
      {"currency is not scaled", ExtendedFromInt64(15000), "15000"},
      {"currency int64 max",
       ExtendedFromInt64(std::numeric_limits<std::int64_t>::max()),
       "9.22337203685478E18"},
      {"currency int64 min",
       ExtendedFromInt64(std::numeric_limits<std::int64_t>::min()),
       "-9.22337203685478E18"},
      {"double rounding", ExtendedFromInt64(1000000000000004996),
       "1.00000000000001E18"},
      {"single smallest denormal", ExtendedFromSingle(0x00000001),
       "1.40129846432482E-45"},
      {"double smallest denormal", ExtendedFromDouble(0x0000000000000001),
       "4.94065645841247E-324"},
      {"extended largest", Make(false, 0x7FFE, 0xFFFFFFFFFFFFFFFF),
       "1.18973149535723E4932"},
      {"extended smallest normal", Make(false, 0x0001, kTop),
       "3.36210314311209E-4932"},
      {"negative smallest unnormal", Make(true, 0x0001, 1),
       "-3.64519953188247E-4951"},
      {"single +0", ExtendedFromSingle(0x00000000), "0"},
      {"single -0", ExtendedFromSingle(0x80000000), "0"},
      {"double -0", ExtendedFromDouble(0x8000000000000000), "0"},
      {"extended -0", Make(true, 0, 0), "0"},
      {"extended denormal", Make(false, 0, 1), "0"},
      {"negative extended denormal", Make(true, 0, 0x7FFFFFFFFFFFFFFF), "0"},
      {"exponent zero with integer bit", Make(true, 0, kTop), "0"},
      {"zero significand, nonzero exponent", Make(true, 0x3FFF, 0), "0"},
      {"unnormal one half", Make(false, 0x3FFF, 0x4000000000000000), "0.5"},
      {"extended infinity", Make(false, 0x7FFF, kTop), "INF"},
      {"extended -infinity", Make(true, 0x7FFF, kTop), "-INF"},
      {"infinity without integer bit", Make(false, 0x7FFF, 0), "INF"},
      {"extended NaN", Make(false, 0x7FFF, 0xC000000000000000), "NAN"},
      {"extended -NaN", Make(true, 0x7FFF, 0xC000000000000000), "-NAN"},
      {"NaN with lowest fraction bit", Make(false, 0x7FFF, kTop | 1), "NAN"},
      {"NaN without integer bit", Make(false, 0x7FFF, 1), "NAN"},
      {"single -infinity", ExtendedFromSingle(0xFF800000), "-INF"},
      {"single NaN", ExtendedFromSingle(0x7FC00000), "NAN"},
      {"double infinity", ExtendedFromDouble(0x7FF0000000000000), "INF"},
      {"double -NaN", ExtendedFromDouble(0xFFF8000000000000), "-NAN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Format(c.value), c.expected);
  }
}

// The text by the general digit generation, which no shortcut takes.
std::string GeneralText(const Extended& v) {
  char text[kMaxNumberText];
  // LayOutNumber fills the buffer while the arguments are evaluated, before the string constructor
  // reads from it.
  return std::string(text, LayOutNumber(v.negative, GenerateDigits(v), text));
}

// Values whose exact decimal has at most 15 digits skip digit generation;
// on both sides of that bound they must give what digit generation gives.
TEST(NumberText, ShortExactValuesMatchDigitGeneration) {
  std::vector<Extended> values;
  // Small integers of both signs, which show that the short path treats the sign and trailing
  // zeros as the general one does, for example in 12000 and -12000.
  for (std::int64_t v = 1; v <= 20000; ++v) {
    values.push_back(ExtendedFromInt64(v));
    values.push_back(ExtendedFromInt64(-v));
  }
  // k / 2^j: exactly j decimals, so 15 digits are passed where k * 5^j
  // reaches 10^15, and no value below 2^-27 is short.
  for (std::uint64_t k = 1; k <= 1025; k += 2) {
    // The range of j covers both sides of the bound for each k. For k = 1, 5^21 = 476837158203125
    // still has 15 digits and 5^22 has 16; for k = 1025 the bound is already passed at j = 18.
    for (int j = 1; j <= 60; ++j) {
      // The outer loop uses only odd k because an even one would cancel against 2^j and leave
      // fewer than j decimals.
      Extended e = ExtendedFromInt64(static_cast<std::int64_t>(k));
      // Lowering the exponent by j divides by 2^j exactly and leaves the significand alone: 3 has
      // exponent 0x4000, and j = 1 makes it 0x3FFF, which is 1.5. The lowest exponent reached is
      // 16383 - 60, so the field cannot wrap.
      e.exponent = static_cast<std::uint16_t>(e.exponent - j);
      values.push_back(e);
    }
  }
  for (std::int64_t base : {std::int64_t{1000000000000000},
                            std::int64_t{1} << 49, std::int64_t{1} << 50}) {
    // Steps across 10^15, where 15 digits turn into 16, and around the neighbouring powers of two:
    // 2^49 = 562949953421312 lies below the bound and 2^50 = 1125899906842624 above it.
    for (std::int64_t d = -3; d <= 3; ++d) {
      values.push_back(ExtendedFromInt64(base + d));
      values.push_back(ExtendedFromInt64(-(base + d)));
    }
  }
  // Integers times a power of two whose product passes 10^15 by a little.
  for (std::uint64_t m : {999999999999999ull, 562949953421311ull, 3ull, 7ull}) {
    // Shift 0 keeps 999999999999999 at 15 digits, and shift 1 gives 1999999999999998 with 16. The
    // factors 3 and 7 stay short for every shift, the largest being 7 x 4096 = 28672.
    for (int shift = 0; shift <= 12; ++shift) {
      Extended e = ExtendedFromInt64(static_cast<std::int64_t>(m));
      e.exponent = static_cast<std::uint16_t>(e.exponent + shift);
      values.push_back(e);
    }
  }
  for (const Extended& v : values) {
    // These values have no row names, so their own general text identifies a failure.
    SCOPED_TRACE(GeneralText(v));
    EXPECT_EQ(Format(v), GeneralText(v));
  }
}

}  // namespace
}  // namespace vellox::formtext
