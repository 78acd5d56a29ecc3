/*
 * Checks that ParseDecimal splits the text of a number into sign, digits and power of ten, and
 * refuses text that is not such a number from end to end. One table compares the parts of the
 * result. The other also checks that a refusal leaves the caller's result alone.
 */
#include "formtext/number_parse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vellox::formtext {
namespace {

TEST(ParseDecimal, ReadsSignDigitsAndPowerOfTen) {
  struct Case {
    const char* text;
    bool negative;
    // Leading zeros are dropped and trailing ones kept, so "007.50" gives "750"; a zero has no
    // digits at all.
    const char* digits;
    // The written exponent less the count of fraction digits: 1.23456789012346E15 has 14 of them,
    // so 15 - 14 = 1.
    std::int64_t exponent;
    // True when the text has neither a point nor an exponent, so it is false for 1E5 although its
    // value is whole.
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
    // A marker that no parse of these texts would produce, so a partly written result shows up.
    d.digits = "unchanged";
    EXPECT_FALSE(ParseDecimal(text, d));
    EXPECT_EQ(d.digits, "unchanged");
  }
}

}  // namespace
}  // namespace vellox::formtext
