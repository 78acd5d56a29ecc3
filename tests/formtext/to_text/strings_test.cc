/*
 * Checks, character for character, the text that the quoted-string, wide-string and hex-block
 * writers give for a value at a nesting level. Small helpers run one writer into a fresh buffer
 * and return its text, and tables of named cases compare that with the expected layout. Wide text
 * is first turned into little-endian bytes, the form its writer reads. Further tests cover splits
 * around double-byte pairs, the decimal value of each item character, and how often a code page is
 * consulted.
 */
#include "formtext/to_text/strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "formtext/output_buffer.h"
#include "tests/testing/fake_code_page.h"

namespace vellox::formtext {
namespace {

using testing::FakeDoubleBytePage;

// The view points into s, so s must outlive it. The callers here pass a parameter or local that
// lives until the writer has returned.
ByteView Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string Quoted(const std::string& s, std::size_t level,
                   const CodePage& code_page = SingleByteCodePage()) {
  OutputBuffer out;
  WriteQuotedString(out, Bytes(s), level, code_page);
  return std::string(out.View());
}

std::string Wide(const std::u16string& s, std::size_t level,
                 const CodePage& code_page = SingleByteCodePage()) {
  std::string le;
  for (char16_t c : s) {
    // Low byte first: U+20AC becomes AC 20.
    le += static_cast<char>(c & 0xFF);
    le += static_cast<char>(c >> 8);
  }
  OutputBuffer out;
  WriteWideString(out, Bytes(le), level, code_page);
  return std::string(out.View());
}

std::string Hex(const std::vector<std::uint8_t>& bytes, std::size_t level) {
  OutputBuffer out;
  WriteHexBlock(out, {bytes.data(), bytes.size()}, level);
  return std::string(out.View());
}

// Lengths just around the limit of 64 characters a line: after a62 two more characters fit, after
// a63 one, after a64 none.
const std::string a62(62, 'a');
const std::string a63(63, 'a');
const std::string a64(64, 'a');

struct StringCase {
  const char* name;
  std::string input;
  std::size_t level;
  std::string expected;
};

// The limit counts characters of the input, not of the output: 64 bytes of 01 stay on one line
// although "#1" repeated 64 times is 128 characters long. From the 65th on, the value starts on a
// new line indented by 2 * (level + 1) spaces, and each line but the last ends in " +". In the
// last case 60 items leave room for four characters, so the run splits into 'abcd' and 'efg'.
TEST(QuotedString, Layouts) {
  const StringCase cases[] = {
      {"empty", "", 1, "''"},
      {"plain run", "abc", 1, "'abc'"},
      {"quote alone", "'", 1, "#39"},
      {"CR LF", "\r\n", 1, "#13#10"},
      {"run, items, run", "a\r\nb", 1, "'a'#13#10'b'"},
      {"quote inside a word", "it's", 1, "'it'#39's'"},
      {"31 is an item, 32 starts a run", "\x1F ", 1, "#31' '"},
      {"bytes above 127 belong to runs", "\x80\xE9\xFF", 1, "'\x80\xE9\xFF'"},
      {"short string at a deep level has no line of its own", "x", 5, "'x'"},
      {"64 characters stay on the property's line", a64, 1, "'" + a64 + "'"},
      {"65th character starts a new line", a64 + "b", 1,
       "\r\n    '" + a64 + "' +\r\n    'b'"},
      {"lines follow the level", a64 + "b", 0,
       "\r\n  '" + a64 + "' +\r\n  'b'"},
      {"128 characters end without a join", a64 + a64, 1,
       "\r\n    '" + a64 + "' +\r\n    '" + a64 + "'"},
      {"129 characters take three lines", a64 + a64 + "c", 1,
       "\r\n    '" + a64 + "' +\r\n    '" + a64 + "' +\r\n    'c'"},
      {"65th character is CR", a64 + "\r", 1,
       "\r\n    '" + a64 + "' +\r\n    #13"},
      {"64th character is an item that ends the line", a63 + "'bc", 1,
       "\r\n    '" + a63 + "'#39 +\r\n    'bc'"},
      {"64 items", std::string(64, '\x01'), 1, Repeat("#1", 64)},
      {"65 items", std::string(65, '\x01'), 1,
       "\r\n    " + Repeat("#1", 64) + " +\r\n    #1"},
      {"a run after items is cut at the line's 64th character",
       std::string(60, '\x01') + "abcdefg", 1,
       "\r\n    " + Repeat("#1", 60) + "'abcd' +\r\n    'efg'"},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Quoted(c.input, c.level), c.expected);
  }
}

struct WideCase {
  const char* name;
  std::u16string input;
  std::string expected;
};

// Characters 32 to 255 except the quote go into runs as their low byte; the others become decimal
// items. These cases all run at level 1, so the row holds no level.
TEST(WideString, Layouts) {
  const WideCase cases[] = {
      {"empty", u"", "''"},
      {"euro sign", u"\u20AC", "#8364"},
      {"e acute is one byte in a run", u"\u00E9", "'\xE9'"},
      {"quote and CR", u"a'\r", "'a'#39#13"},
      {"255 in a run, 256 an item", u"\u00FF\u0100", "'\xFF'#256"},
      {"largest character", u"\uFFFF", "#65535"},
      {"64 items stay on the property's line", std::u16string(64, u'\u20AC'),
       Repeat("#8364", 64)},
      {"65th character above 255", std::u16string(64, u'a') + u"\u20AC",
       "\r\n    '" + a64 + "' +\r\n    #8364"},
  };
  for (const WideCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Wide(c.input, 1), c.expected);
  }
}

// A line ends one character early rather than part a pair. With "a" and 65 pairs, the first line
// takes 1 + 31 * 2 = 63 characters, because the next pair would fill places 64 and 65; the second
// takes 32 pairs, and two remain. Pairs are counted from the start, so in 81 81 the second byte is
// a trail byte, whatever its value.
TEST(QuotedString, DoubleBytePairsStayOnOneLine) {
  const FakeDoubleBytePage page;
  const std::string pair = "\x81\x40";
  const StringCase cases[] = {
      {"pair across the limit moves to the next line", a63 + pair + "b", 1,
       "\r\n    '" + a63 + "' +\r\n    '" + pair + "b'"},
      {"pair ending at the limit stays, though its second byte is a lead "
       "value",
       a62 + "\x81\x81x", 1, "\r\n    '" + a62 + "\x81\x81' +\r\n    'x'"},
      {"pairs counted from the first byte over several lines",
       "a" + Repeat(pair, 65), 1,
       "\r\n    'a" + Repeat(pair, 31) + "' +\r\n    '" + Repeat(pair, 32) +
           "' +\r\n    '" + Repeat(pair, 2) + "'"},
      {"a run of the lead byte alone is left empty", a62 + "'" + pair + "b", 1,
       "\r\n    '" + a62 + "'#39'' +\r\n    '" + pair + "b'"},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Quoted(c.input, c.level, page), c.expected);
  }
  // The same bytes in a single-byte code page split at 64.
  EXPECT_EQ(Quoted(a63 + pair + "b", 1),
            "\r\n    '" + a63 + "\x81' +\r\n    '\x40" + "b'");
}

// In the first case the converted string is 2 + 61 bytes, then 81 as the 64th and x as the 65th.
// That x ends a pair, so the line stops at 63 wide characters, although a 64th would fit.
TEST(WideString, DoubleByteCheckUsesTheConvertedString) {
  const FakeDoubleBytePage page;
  const std::u16string hiragana = u"\u3042";
  const std::string a61(61, 'a');
  // U+3042 takes two bytes once converted, so index 65 of the converted
  // string is one character earlier than in the wide string.
  EXPECT_EQ(Wide(hiragana + std::u16string(61, u'a') + u"\u0081xyz", 1, page),
            "\r\n    #12354'" + a61 + "\x81' +\r\n    'xyz'");
  // With one more a, the 65th converted byte is 81 itself, which starts a pair, so the line keeps
  // its full 64 characters.
  EXPECT_EQ(Wide(hiragana + std::u16string(62, u'a') + u"\u0081xy", 1, page),
            "\r\n    #12354'" + a62 + "\x81' +\r\n    'xy'");
}

// The digits of "#" items take a short path of their own; every character
// that is an item gives its value as the general decimal path writes it.
TEST(WideString, EveryItemCharacterGivesItsDecimalValue) {
  // The counter is wider than 16 bits because one of 16 bits would wrap after FFFF and the loop
  // would never end.
  for (std::uint32_t c = 0; c <= 0xFFFF; ++c) {
    if (c >= 32 && c <= 255 && c != 39) continue;
    const std::string got =
        Wide(std::u16string(1, static_cast<char16_t>(c)), 1);
    if (got != "#" + std::to_string(c)) {
      ADD_FAILURE() << c << " gives " << got;
      // One report is enough; a broken digit path could otherwise fail for tens of thousands of
      // characters.
      break;
    }
  }
}

// A single-byte page that counts the questions only a double-byte page needs.
class CountingSingleBytePage final : public CodePage {
 public:
  // Not counted: a writer may ask this to learn that the other questions are needless.
  bool IsDoubleByte() const override { return false; }
  bool IsLeadByte(std::uint8_t) const override {
    ++questions;
    return false;
  }
  std::string FromWide(const std::uint16_t*, std::size_t) const override {
    ++questions;
    return {};
  }
  DecodedChar Decode(const std::uint8_t* bytes, std::size_t) const override {
    return {bytes[0], 1, true};
  }
  // Mutable because the counted methods are const.
  mutable int questions = 0;
};

// The texts are 200 characters long, so they split over several lines, and 81 40 would be a pair
// in the fake double-byte page. The output must match the default page's without one counted
// question.
TEST(QuotedString, SingleBytePageIsNotAskedPerByte) {
  const CountingSingleBytePage page;
  const std::string long_text = Repeat("\x81\x40", 100);
  EXPECT_EQ(Quoted(long_text, 1, page), Quoted(long_text, 1));
  EXPECT_EQ(Wide(std::u16string(200, u'\u0081'), 1, page),
            Wide(std::u16string(200, u'\u0081'), 1));
  EXPECT_EQ(page.questions, 0);
}

struct HexCase {
  const char* name;
  std::vector<std::uint8_t> input;
  std::size_t level;
  std::string expected;
};

// The count must be at least 1, since back() on an empty vector is undefined. The different last
// byte shows whether the end of the data lands in its place.
std::vector<std::uint8_t> Filled(std::size_t count, std::uint8_t last) {
  std::vector<std::uint8_t> v(count, 0xAB);
  v.back() = last;
  return v;
}

// A hex line holds 32 bytes, and a block of exactly 32 already leaves the property's line, while a
// string of exactly 64 characters stays. The brace closes right after the last digits, so 64 bytes
// give two lines and no empty third. Level 40000 indents by 2 * 40001 = 80002 spaces.
TEST(HexBlock, Layouts) {
  const std::string ab32 = Repeat("AB", 32);
  const HexCase cases[] = {
      {"empty", {}, 1, "{}"},
      {"every digit, upper case",
       {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0xFF},
       1,
       "{0123456789ABCDEF00FF}"},
      {"31 bytes stay on the property's line", Filled(31, 0x5C), 1,
       "{" + Repeat("AB", 30) + "5C}"},
      {"32 bytes take a line of their own", Filled(32, 0x5C), 1,
       "{\r\n    " + Repeat("AB", 31) + "5C}"},
      {"64 bytes", Filled(64, 0x5C), 1,
       "{\r\n    " + ab32 + "\r\n    " + Repeat("AB", 31) + "5C}"},
      {"65 bytes", Filled(65, 0x5C), 1,
       "{\r\n    " + ab32 + "\r\n    " + ab32 + "\r\n    5C}"},
      {"lines follow the level", Filled(33, 0x5C), 0,
       "{\r\n  " + ab32 + "\r\n  5C}"},
      {"lines wider than a batch", Filled(33, 0x5C), 40000,
       "{\r\n" + std::string(80002, ' ') + ab32 + "\r\n" +
           std::string(80002, ' ') + "5C}"},
  };
  for (const HexCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(c.input, c.level), c.expected);
  }
}

// The data is 3125 * 32 + 5 = 100005 bytes, and each full line gives 70 characters with its line
// break and indent. A piece lost or repeated where batches meet would change the result.
TEST(HexBlock, ManyLinesKeepTheirOrder) {
  // 3125 lines of the bytes 00 to 1F, then a last piece of five bytes; far
  // more text than one batch of output.
  std::vector<std::uint8_t> data;
  for (int line = 0; line < 3125; ++line) {
    for (int b = 0; b < 32; ++b) data.push_back(static_cast<std::uint8_t>(b));
  }
  for (int b = 0; b < 5; ++b) data.push_back(static_cast<std::uint8_t>(b));
  const std::string line =
      "\r\n    000102030405060708090A0B0C0D0E0F"
      "101112131415161718191A1B1C1D1E1F";
  EXPECT_EQ(Hex(data, 1), "{" + Repeat(line, 3125) + "\r\n    0001020304}");
}

}  // namespace
}  // namespace vellox::formtext
