// Integers are written in decimal with a "-" when negative; the short path
// for values of up to four digits meets the general one at 10000.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "formtext/to_text/text_writer.h"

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

// The short paths for up to four digits against the general one.
TEST(FormatDecimal, ShortPathsMatchTheGeneralOne) {
  std::vector<std::int64_t> values;
  for (std::int64_t v = -100000; v <= 100000; ++v) values.push_back(v);
  // Counted unsigned, where the step past the last power cannot overflow.
  for (std::uint64_t power = 10; power <= 1000000000000000000u; power *= 10) {
    const auto p = static_cast<std::int64_t>(power);
    for (std::int64_t v : {p - 1, p, p + 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  for (std::int64_t v : values) {
    char text[kMaxDecimal];
    char general[kMaxDecimal + 1];
    const std::string got(text, FormatDecimal(v, text));
    const std::string expected(
        general, std::to_chars(general, general + sizeof general, v).ptr);
    if (got != expected) {
      ADD_FAILURE() << v << " gives " << got;
      break;
    }
  }
}

}  // namespace
}  // namespace vellox::formtext
