// The converter's fast paths against the layout rules and the general digit
// generation: one-run strings copied and checked in eight-byte blocks, the
// currency shortcut and the cached texts of recent numbers.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "formtext/output_buffer.h"
#include "formtext/to_text/convert.h"
#include "formtext/to_text/number_text.h"
#include "formtext/to_text/strings.h"
#include "tests/testing/form_builder.h"

namespace vellox::formtext {
namespace {

using testing::FormBuilder;

std::string Convert(const FormBuilder& b) {
  OutputBuffer out;
  ConvertFormBytes(b.Bytes().data(), b.Size(), out, SingleByteCodePage());
  return std::string(out.View());
}

FormBuilder Form() {
  FormBuilder b;
  b.Header().Signature();
  return b;
}

// The quoted text of bytes that are all run bytes, or nothing for none.
std::string Run(const std::string& bytes) {
  return bytes.empty() ? std::string() : "'" + bytes + "'";
}

// A string of n letters with one byte replaced at position at.
std::string Letters(std::size_t n, std::size_t at, char byte) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  s[at] = byte;
  return s;
}

// The text of s (n bytes, at most one of them an item byte at position at)
// whose line starts at level, by the layout rules: a string of up to 64
// characters stays on its line as runs and items; a longer one starts on a
// line of its own one level deeper, holding 64 characters, then " +" and the
// rest on the next line. item is the "#" item of the byte at at, or empty
// when that byte belongs to a run.
std::string Expected(const std::string& s, std::size_t at,
                     const std::string& item, std::size_t level) {
  auto layout = [&](std::size_t from, std::size_t to) {
    if (item.empty() || at < from || at >= to)
      return Run(s.substr(from, to - from));
    return Run(s.substr(from, at - from)) + item +
           Run(s.substr(at + 1, to - at - 1));
  };
  if (s.size() <= 64) return layout(0, s.size());
  const std::string indent(2 * (level + 1), ' ');
  return "\r\n" + indent + layout(0, 64) + " +\r\n" + indent +
         layout(64, s.size());
}

// Strings around the blocks (eight bytes, two overlapping four-byte ones
// below eight, the first, middle and last byte below four), with an item
// byte or a run byte at the first byte, the last one, and the first byte
// that only the last, overlapping block covers (or, where the blocks meet
// the end exactly, the last block's first byte). The run bytes are those
// next to the items (the blank, the bytes on either side of the quote) and
// bytes above 127.
TEST(OneRunString, EveryBlockPositionInPropertiesAndLists) {
  const struct {
    char byte;
    const char* item;
  } kinds[] = {{'\'', "#39"}, {'\x1F', "#31"}, {'\0', "#0"},
               {'\x80', ""},   {'\xFF', ""},    {' ', ""},
               {'&', ""},      {'(', ""},       {'!', ""}};
  for (std::size_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 63, 64, 65}) {
    const std::size_t overlap = n < 8 ? n / 2 : n % 8 == 0 ? n - 8 : n / 8 * 8;
    for (std::size_t at : {std::size_t{0}, overlap, n - 1}) {
      for (const auto& kind : kinds) {
        SCOPED_TRACE("length " + std::to_string(n) + ", byte " +
                     std::to_string(static_cast<unsigned char>(kind.byte)) +
                     " at " + std::to_string(at));
        const std::string s = Letters(n, at, kind.byte);
        FormBuilder property = Form();
        property.Object("T", "F").Property("P").String(s).End().End();
        EXPECT_EQ(Convert(property),
                  "object F: T\r\n  P = " + Expected(s, at, kind.item, 1) +
                      "\r\nend\r\n");
        FormBuilder list = Form();
        list.Object("T", "F").Property("P").BeginList().String(s).End();
        list.End().End();
        EXPECT_EQ(Convert(list), "object F: T\r\n  P = (\r\n    " +
                                     Expected(s, at, kind.item, 2) +
                                     ")\r\nend\r\n");
      }
    }
  }
}

// The one-run strings spelled in UTF-8, ASCII ones copied in blocks and the
// rest spelled byte by byte through the table, against the general layout
// of the same bytes: around the 64-character limit, with a byte beyond
// ASCII, an undefined one, a quote, a control byte and a lead byte at the
// first, a middle and the last position.
TEST(OneRunString, SpelledInUtf8AsTheGeneralLayoutSpellsIt) {
  for (unsigned number : {1251u, 1253u, 932u}) {
    const CodePage& page = *TableCodePage(number);
    const Utf8Spelling utf8(page);
    // 1251: CE is a letter; 1253: AA is undefined; 932: 82 a lead byte.
    for (char byte : {'\xCE', '\xAA', '\x82', '\'', '\x1F', 'z'}) {
      for (std::size_t n : {1, 8, 9, 63, 64, 65}) {
        for (std::size_t at : {std::size_t{0}, n / 2, n - 1}) {
          SCOPED_TRACE(std::to_string(number) + ", length " +
                       std::to_string(n) + ", byte " +
                       std::to_string(static_cast<unsigned char>(byte)) +
                       " at " + std::to_string(at));
          std::string s = Letters(n, at, byte);
          // Two more bytes beyond ASCII, so that the ASCII block copy does
          // not take the string.
          s[n / 3] = '\xE0';
          FormBuilder b = Form();
          b.Object("T", "F").Property("P").String(s).End().End();
          OutputBuffer text;
          ConvertFormBytes(b.Bytes().data(), b.Size(), text, page,
                           Spelling::kUtf8);
          OutputBuffer general;
          WriteQuotedString(
              general,
              {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}, 1,
              page, &utf8);
          EXPECT_EQ(text.View(), "\xEF\xBB\xBFobject F: T\r\n  P = " +
                                     std::string(general.View()) +
                                     "\r\nend\r\n");
        }
      }
    }
  }
}

// The text of a number by the general digit generation, which no shortcut
// takes.
std::string GeneralText(const Extended& v) {
  char text[kMaxNumberText];
  if (v.exponent == 0 || v.significand == 0) return "0";
  return std::string(text, LayOutNumber(v.negative, GenerateDigits(v), text));
}

// The text of each property of a form's root object, in order.
std::vector<std::string> Values(const std::string& text) {
  std::vector<std::string> values;
  for (std::size_t line = text.find("\r\n  "); line != std::string::npos;
       line = text.find("\r\n  ", line + 2)) {
    const std::size_t value = text.find(" = ", line) + 3;
    values.push_back(text.substr(value, text.find("\r\n", value) - value));
  }
  return values;
}

TEST(NumberShortcuts, CurrencyBelowTenToTheFifteenMatchesTheGeneralPath) {
  std::vector<std::int64_t> amounts;
  for (std::int64_t v = -2000; v <= 2000; ++v) amounts.push_back(v);
  // Counted unsigned, where the step past the last power cannot overflow.
  for (std::uint64_t power = 10; power <= 1000000000000000000u; power *= 10) {
    const auto p = static_cast<std::int64_t>(power);
    for (std::int64_t v : {p - 1, p, p + 1, p + p / 2}) {
      amounts.push_back(v);
      amounts.push_back(-v);
    }
  }
  amounts.push_back(9223372036854775807);
  amounts.push_back(-9223372036854775807 - 1);
  FormBuilder b = Form();
  b.Object("T", "F");
  for (std::int64_t v : amounts) b.Property("P").Currency(v);
  b.End().End();
  const std::vector<std::string> values = Values(Convert(b));
  ASSERT_EQ(values.size(), amounts.size());
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    SCOPED_TRACE(amounts[i]);
    EXPECT_EQ(values[i], GeneralText(ExtendedFromInt64(amounts[i])) + "c");
  }
}

// Numbers that meet in one slot of the cached texts (the same first eight
// bytes with another exponent or kind) and numbers that come back, in an
// order that makes each replace and find the others.
TEST(NumberShortcuts, CachedNumberTextsMatchTheGeneralPath) {
  struct Number {
    std::uint8_t tag;
    std::uint64_t low;
    std::uint16_t high;
  };
  std::vector<Number> numbers;
  const std::uint64_t significands[] = {
      0xC000000000000000u, 0xCCCCCCCCCCCCCCCDu, 0x8000000000000001u};
  for (int round = 0; round < 3; ++round) {
    for (std::uint64_t m : significands) {
      for (std::uint16_t e : {0x3FFF, 0x4006, 0x3FF0, 0xC006}) {
        numbers.push_back({5, m, e});
      }
      numbers.push_back({17, m, 0});  // a date with the same first bytes
    }
    for (std::uint32_t bits : {0x3DCCCCCDu, 0x3F800000u, 0xBF800000u}) {
      numbers.push_back({15, bits, 0});
      numbers.push_back({17, bits, 0});
    }
  }
  FormBuilder b = Form();
  b.Object("T", "F");
  std::vector<std::string> expected;
  for (const Number& n : numbers) {
    b.Property("P");
    if (n.tag == 5) {
      b.Extended((n.high & 0x8000) != 0, n.high & 0x7FFF, n.low);
      expected.push_back(GeneralText(
          Extended{(n.high & 0x8000) != 0,
                   static_cast<std::uint16_t>(n.high & 0x7FFF), n.low}));
    } else if (n.tag == 15) {
      b.Single(static_cast<std::uint32_t>(n.low));
      expected.push_back(
          GeneralText(ExtendedFromSingle(static_cast<std::uint32_t>(n.low))) +
          "s");
    } else {
      b.Date(n.low);
      expected.push_back(GeneralText(ExtendedFromDouble(n.low)) + "d");
    }
  }
  b.End().End();
  EXPECT_EQ(Values(Convert(b)), expected);
}

}  // namespace
}  // namespace vellox::formtext
