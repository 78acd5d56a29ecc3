// Integers are written in decimal with a "-" when negative; the short path
// for values of up to four digits meets the general one at 10000.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "formtext/text_writer.h"

namespace vellox::formtext {
namespace {

TEST(FormatDecimal, EveryWidthAndBothSigns) {
  const struct {
    std::int64_t value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {9, "9"},
      {10, "10"},
      {42, "42"},
      {99, "99"},
      {100, "100"},
      {192, "192"},
      {999, "999"},
      {1000, "1000"},
      {1024, "1024"},
      {9999, "9999"},
      {10000, "10000"},
      {65535, "65535"},
      {-1, "-1"},
      {-10, "-10"},
      {-100, "-100"},
      {-9999, "-9999"},
      {-10000, "-10000"},
      {-2147483648LL, "-2147483648"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    char text[kMaxDecimal];
    char* end = FormatDecimal(c.value, text);
    EXPECT_EQ(std::string(text, end), c.expected);
  }
}

}  // namespace
}  // namespace vellox::formtext
