// The step that takes the commonest property lines whole, against the bytes
// the rules give and against the token path alone, at the edges of each
// shape it takes: whatever it takes must come out as the token path writes
// it, and whatever it leaves must come out, or fail, exactly as before.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "base/errors.h"
#include "formtext/to_binary/form_compiler.h"
#include "formtext/to_binary/parser_messages.h"
#include "tests/testing/compile_outcome.h"
#include "tests/testing/hex_bytes.h"
#include "tests/testing/integer_texts.h"

namespace vellox::formtext {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Hex;
using testing::Join;

using Outcome = testing::CompileOutcome;

// Both ways, which must agree in every part.
Outcome Compile(const std::string& text) {
  const Outcome whole = testing::Compile(text, /*by_tokens=*/false);
  testing::ExpectSame(whole, testing::Compile(text, /*by_tokens=*/true));
  return whole;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Lines are taken whole only where the text goes on for a while after
// them; the padding after the root's "end" makes sure it does.
const std::string kPadding = std::string(100, ' ') + "\r\n";

// The form "object A: T" with the line "  P = value" between "  O = 1" and
// "  Z = 1", with eol after it. Its bytes: the header FF 0A 00 'T' 00 30 10
// and the 32-bit size (11 bytes), "TPF0", class and name 01 'T' 01 'A',
// then 01 'O' 02 01 (23 bytes), the property P, then 01 'Z' 02 01 and the
// two zero bytes that end the properties and the children (6 bytes).
std::string Form(const std::string& line, const std::string& eol = "\r\n") {
  return "object A: T\r\n  O = 1\r\n" + line + eol + "  Z = 1\r\nend\r\n" +
         kPadding;
}
constexpr std::size_t kPropertyOffset = 23;

// The bytes of the property P, from its name's length on.
Bytes PropertyBytes(const Outcome& o) {
  if (o.bytes.size() < kPropertyOffset + 6) return {};
  EXPECT_EQ(Bytes(o.bytes.end() - 6, o.bytes.end()), Hex("01 5A 02 01 00 00"));
  return Bytes(o.bytes.begin() + kPropertyOffset, o.bytes.end() - 6);
}

struct Case {
  const char* name;
  std::string line;
  Bytes bytes;
};

// "P" and the tag's bytes.
Bytes P(const std::string& value_hex) {
  return Join(Hex("01 50"), Hex(value_hex));
}

using testing::ExpectedEntry;
using testing::ExpectOutline;

TEST(PropertyLines, ValuesAtTheEdgesOfEachShape) {
  const std::string a255(255, 'a');
  const std::string a256(256, 'a');
  std::string set16 = "[";
  Bytes set16_bytes = Hex("0B");
  for (int i = 0; i < 16; ++i) {
    set16 += std::string(i == 0 ? "" : ", ") + static_cast<char>('a' + i);
    set16_bytes.push_back(1);
    set16_bytes.push_back(static_cast<std::uint8_t>('a' + i));
  }
  const std::string set17 = set16 + ", q]";
  Bytes set17_bytes = Join(set16_bytes, Hex("01 71 00"));
  set16 += "]";
  set16_bytes.push_back(0);
  const Case cases[] = {
      // Names up to their limit, dotted, or starting with a digit.
      {"name of 255 bytes", "  " + a255 + " = 1",
       Join(Join(Hex("FF"), Text(a255)), Hex("02 01"))},
      {"dotted name", "  Font.Name = 1",
       Join(Text("\x09"
                 "Font.Name"),
            Hex("02 01"))},
      {"name starting with a digit", "  1a = 1",
       Join(Text("\x02"
                 "1a"),
            Hex("02 01"))},
      {"property named end", "  end = 1",
       Join(Text("\x03"
                 "end"),
            Hex("02 01"))},
      {"deeper indentation", std::string(17, ' ') + "P = 1", P("02 01")},
      {"no indentation", "P = 1", P("02 01")},
      // Strings: one run of up to 255 bytes; anything more is the token
      // path's.
      {"empty string", "  P = ''", P("06 00")},
      {"string", "  P = 'Caption of Control1'",
       Join(P("06 13"), Text("Caption of Control1"))},
      {"string of 255 bytes", "  P = '" + a255 + "'",
       Join(P("06 FF"), Text(a255))},
      {"string of 256 bytes", "  P = '" + a256 + "'",
       Join(P("0C 00 01 00 00"), Text(a256))},
      {"doubled quote", "  P = 'It''s'", P("06 04 49 74 27 73")},
      {"hash in a run", "  P = 'a#1'", P("06 03 61 23 31")},
      {"item after a run", "  P = 'a'#13", P("06 02 61 0D")},
      {"tab in a run", "  P = 'a\tb'", P("06 03 61 09 62")},
      {"byte above 127", "  P = 'caf\xE9'", P("06 04 63 61 66 E9")},
      {"string continued", "  P = 'a' +\r\n    'b'", P("06 02 61 62")},
      {"string on the next line", "  P =\r\n    'ab'", P("06 02 61 62")},
      // Identifiers and the constants, in any case.
      {"True", "  P = True", P("09")},
      {"FALSE", "  P = FALSE", P("08")},
      {"nil", "  P = nil", P("0D")},
      {"Null", "  P = Null", P("00")},
      {"INF", "  P = INF", P("05 00 00 00 00 00 00 00 80 FF 7F")},
      {"NANs", "  P = NANs", P("0F 00 00 C0 7F")},
      {"INFO is a name", "  P = INFO", P("07 04 49 4E 46 4F")},
      {"keyword end as a value", "  P = end", P("07 03 65 6E 64")},
      {"keyword object as a value", "  P = object",
       P("07 06 6F 62 6A 65 63 74")},
      {"identifier", "  P = alNone", P("07 06 61 6C 4E 6F 6E 65")},
      {"dotted identifier", "  P = F.E", P("07 03 46 2E 45")},
      {"identifier of 255 bytes", "  P = " + a255,
       Join(P("07 FF"), Text(a255))},
      // Sets: up to 16 names taken whole.
      {"empty set", "  P = []", P("0B 00")},
      {"set of one", "  P = [fsBold]", P("0B 06 66 73 42 6F 6C 64 00")},
      {"set", "  P = [akLeft, akTop]",
       P("0B 06 61 6B 4C 65 66 74 05 61 6B 54 6F 70 00")},
      {"set without blanks", "  P = [a,b]", P("0B 01 61 01 62 00")},
      {"set with blanks inside", "  P = [ a ]", P("0B 01 61 00")},
      {"empty set with a blank", "  P = [ ]", P("0B 00")},
      {"set of 16", "  P = " + set16, Join(Hex("01 50"), set16_bytes)},
      {"set of 17", "  P = " + set17, Join(Hex("01 50"), set17_bytes)},
      // Short decimals: 1.5 is 1.1b x 2^0 (extended significand
      // C000000000000000, exponent 3FFF; double 3FF8000000000000); 0.5 is
      // 2^-1; 0.1 as a single is 3DCCCCCD, which is 0.100000001490116 to
      // fifteen digits. 19 digits after leading zeros are taken whole, 20
      // by the token path.
      {"extended", "  P = 1.5", P("05 00 00 00 00 00 00 00 C0 FF 3F")},
      {"negative extended", "  P = -1.5",
       P("05 00 00 00 00 00 00 00 C0 FF BF")},
      {"negative zero", "  P = -0.0", P("05 00 00 00 00 00 00 00 00 00 80")},
      {"single", "  P = 0.100000001490116s", P("0F CD CC CC 3D")},
      {"date", "  P = 1.5d", P("11 00 00 00 00 00 00 F8 3F")},
      {"date in upper case", "  P = 1.5D", P("11 00 00 00 00 00 00 F8 3F")},
      // Currency is the integer as written, 1.5 rounded to even.
      {"currency", "  P = 1.5c", P("10 02 00 00 00 00 00 00 00")},
      {"leading zeros of a decimal", "  P = 0000.5",
       P("05 00 00 00 00 00 00 00 80 FE 3F")},
      {"19 digits", "  P = 0.5000000000000000000",
       P("05 00 00 00 00 00 00 00 80 FE 3F")},
      {"20 digits", "  P = 0.50000000000000000000",
       P("05 00 00 00 00 00 00 00 80 FE 3F")},
      {"19 digits with a whole part", "  P = 1.000000000000000000",
       P("05 00 00 00 00 00 00 00 80 FF 3F")},
      {"20 digits with a whole part", "  P = 1.0000000000000000000",
       P("05 00 00 00 00 00 00 00 80 FF 3F")},
      {"exponent", "  P = 15E-1", P("05 00 00 00 00 00 00 00 C0 FF 3F")},
      {"decimal with exponent", "  P = 0.15e1",
       P("05 00 00 00 00 00 00 00 C0 FF 3F")},
      // What follows the value.
      {"blank after the value", "  P = 1 ", P("02 01")},
      {"tab after the value", "  P = 1\t", P("02 01")},
      {"tab before the name", "\tP = 1", P("02 01")},
      {"two blanks before '='", "  P  = 1", P("02 01")},
      {"no blanks around '='", "  P=1", P("02 01")},
      {"list", "  P = (1)", P("01 02 01 00")},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Integers: the smallest tag that holds them, 18 digits taken whole and
  // more by the token path.
  for (const testing::IntegerText& c : testing::kIntegerTexts) {
    all.push_back({c.name, std::string("  P = ") + c.text, P(c.bytes)});
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    for (const char* eol : {"\r\n", "\n", "\r"}) {
      SCOPED_TRACE(static_cast<int>(eol[1]));
      const Outcome o = Compile(Form(c.line, eol));
      EXPECT_EQ(o.error, "");
      EXPECT_EQ(PropertyBytes(o), c.bytes);
    }
  }
}

// The payloads of recent decimals are cached by digits, exponent, kind and
// sign: the same numbers again, between others of the same digits, give
// their own bytes each time. 15.0 is 1.111b x 2^3 (extended significand
// F000000000000000, exponent 4002); 1.5 as a single is 3FC00000.
TEST(PropertyLines, CachedDecimalsByDigitsExponentKindAndSign) {
  const struct {
    const char* text;
    const char* bytes;
  } values[] = {
      {"1.5", "05 00 00 00 00 00 00 00 C0 FF 3F"},
      {"1.5s", "0F 00 00 C0 3F"},
      {"1.5d", "11 00 00 00 00 00 00 F8 3F"},
      {"-1.5", "05 00 00 00 00 00 00 00 C0 FF BF"},
      {"15.0", "05 00 00 00 00 00 00 00 F0 02 40"},
      {"1.50", "05 00 00 00 00 00 00 00 C0 FF 3F"},
  };
  std::string text = "object A: T\r\n";
  Bytes expected;
  for (int round = 0; round < 3; ++round) {
    for (const auto& v : values) {
      text += std::string("  P = ") + v.text + "\r\n";
      expected = Join(expected, P(v.bytes));
    }
  }
  const Outcome o = Compile(text + "end\r\n" + kPadding);
  ASSERT_EQ(o.error, "");
  ASSERT_GT(o.bytes.size(), 19u + 2u);
  EXPECT_EQ(Bytes(o.bytes.begin() + 19, o.bytes.end() - 2), expected);
}

// Where a line is not one of the shapes, the token path reads it from its
// start, and so names the same place in its error as it always did, on a
// line that follows lines taken whole.
TEST(PropertyLines, ErrorsAfterLinesTakenWholeNameTheirPlace) {
  const std::string a256(256, 'a');
  const struct {
    const char* name;
    std::string line;
    std::size_t column;
    const char* message;
  } cases[] = {
      {"name of 256 bytes", "  " + a256 + " = 1", 3, kNameTooLong},
      {"identifier of 256 bytes", "  P = " + a256, 7, kNameTooLong},
      {"set member of 256 bytes", "  P = [" + a256 + "]", 8, kNameTooLong},
      {"dot in a set member", "  P = [a.b]", 9, kExpectedSetSeparator},
      {"no '='", "  P 1", 5, kExpectedEquals},
      {"no value", "  P = ", 7, kExpectedValue},
      {"dot without a name", "  P = a.", 9, kExpectedNameAfterDot},
      {"dot after a name", "  P. = 1", 5, kExpectedNameAfterDot},
      {"nothing after the point", "  P = 1.", 9, kExpectedDigit},
      {"letter after a number", "  P = 1.5x", 10, kExpectedNumberEnd},
      {"digits beyond 64 bits", "  P = 9223372036854775808", 7,
       kIntegerOutOfRange},
      {"currency infinity", "  P = INFc", 7, kCurrencyOutOfRange},
      {"string not ended", "  P = 'abc", 7, kUnterminatedString},
      {"conflict marker", "<<<<<<< ours", 1, kUnresolvedConflictMarker},
      {"indented conflict marker", "  <<<<<<< ours", 3, kExpectedProperty},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Compile(Form(c.line));
    EXPECT_EQ(o.error, c.message);
    EXPECT_EQ(o.line, 3u);
    EXPECT_EQ(o.column, c.column);
  }
}

// The end of the text: a property right before it, with and without its
// line end, fails as before; near the end lines go by the token path, with
// the same bytes.
TEST(PropertyLines, AtTheEndOfTheText) {
  // Line 2 is the padding, line 3 "  O = 1", line 4 "  P = 5".
  const std::string start = "object A: T\r\n" + kPadding + "  O = 1\r\n  P = 5";
  const struct {
    std::string text;
    std::size_t line, column;
  } cases[] = {{start, 4, 8}, {start + "\r\n", 5, 1}, {start + "\n  ", 5, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    const Outcome o = Compile(c.text);
    EXPECT_EQ(o.error, kMissingEnd);
    EXPECT_EQ(o.line, c.line);
    EXPECT_EQ(o.column, c.column);
  }
  // Digits that run to the text's end, in a line after one taken whole:
  // beyond 64 bits, or the fraction of a number the text ends in.
  const std::string digits(100, '1');
  const std::string before = "object A: T\r\n" + kPadding + "  O = 1\r\n  P = ";
  const Outcome integer = Compile(before + digits);
  EXPECT_EQ(integer.error, kIntegerOutOfRange);
  EXPECT_EQ(integer.line, 4u);
  EXPECT_EQ(integer.column, 7u);
  const Outcome fraction = Compile(before + "1." + digits);
  EXPECT_EQ(fraction.error, kMissingEnd);
  EXPECT_EQ(fraction.line, 4u);
  EXPECT_EQ(fraction.column, 109u);
  const Outcome o = Compile(start + "\r\nend");
  ASSERT_EQ(o.error, "");
  ASSERT_GT(o.bytes.size(), 10u);
  EXPECT_EQ(Bytes(o.bytes.end() - 10, o.bytes.end()),
            Hex("01 4F 02 01 01 50 02 05 00 00"));
}

// After a byte-order mark names and identifiers are taken whole in ASCII
// alone, and strings with the bytes of well-formed UTF-8 as UTF-8 strings
// (tag 14 hexadecimal, a 32-bit count); a name or value with other bytes
// goes by the token path, on a line after lines taken whole.
TEST(PropertyLines, AfterAByteOrderMark) {
  const std::string mark = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"string in ASCII", "  P = 'ab'", P("06 02 61 62")},
      {"string in UTF-8", "  P = 'caf\xC3\xA9'",
       P("14 05 00 00 00 63 61 66 C3 A9")},
      {"name in UTF-8", "  Caf\xC3\xA9 = 1",
       Join(Text("\x05"
                 "Caf\xC3\xA9"),
            Hex("02 01"))},
      {"identifier in UTF-8", "  P = \xC3\xA9", P("07 02 C3 A9")},
      {"set member in UTF-8", "  P = [\xC3\xA9]", P("0B 02 C3 A9 00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Compile(mark + Form(c.line));
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(PropertyBytes(o), c.bytes);
  }
  const struct {
    const char* name;
    std::string line;
    std::size_t column;
  } errors[] = {
      {"name cut off", "  Caf\xC3 = 1", 6},
      {"name with a lone byte", "  F.Caf\xA9x = 1", 8},
      {"string cut off", "  P = 'caf\xC3'", 11},
      {"identifier cut off", "  P = ab\xC3", 9},
  };
  for (const auto& c : errors) {
    SCOPED_TRACE(c.name);
    const Outcome o = Compile(mark + Form(c.line));
    EXPECT_EQ(o.error, kInvalidUtf8);
    EXPECT_EQ(o.line, 3u);
    EXPECT_EQ(o.column, c.column);
  }
}

// The outline of lines taken whole: each property from its name to the end
// of its value, on its line; a line end of any kind, and the blank after a
// value, are no part of it.
TEST(PropertyLines, OutlineOfLinesTakenWhole) {
  const std::string text =
      "object A: T\r\n  O = 1\n  P = 'ab' \r\n  Q = [a]\r"
      "  R = 1.5\r\nend\r\n" +
      kPadding;
  const Outcome o = Compile(text);
  ASSERT_EQ(o.error, "");
  const ExpectedEntry expected[] = {
      {SourcePart::kObject, 0, 0, 11, 1, 1},
      {SourcePart::kProperty, 0, 15, 20, 2, 2},
      {SourcePart::kProperty, 0, 23, 31, 3, 3},
      {SourcePart::kProperty, 0, 36, 43, 4, 4},
      {SourcePart::kProperty, 0, 46, 53, 5, 5},
      {SourcePart::kEnd, 0, 55, 58, 6, 6},
  };
  ExpectOutline(o.outline, expected);
}

// The form "object A: T" with its property "  O = 1" and then the children
// given, from the line after it. The bytes of the children, from the zero
// that ends A's properties on, up to the zero that ends A's children.
std::string Children(const std::string& children,
                     const std::string& start = "") {
  return start + "object A: T\r\n  O = 1\r\n" + children + "end\r\n" +
         kPadding;
}
Bytes ChildBytes(const Outcome& o) {
  if (o.bytes.size() < kPropertyOffset + 2) return {};
  EXPECT_EQ(o.bytes[kPropertyOffset], 0);
  EXPECT_EQ(o.bytes.back(), 0);
  return Bytes(o.bytes.begin() + kPropertyOffset + 1, o.bytes.end() - 1);
}

TEST(PropertyLines, ObjectHeadersAndEnds) {
  // B of class U with "X = 1": 01 'U' 01 'B' 01 'X' 02 01, then the zeros
  // that end its properties and its children.
  const std::string b = "    X = 1\r\n  end\r\n";
  const std::string body = "01 58 02 01 00 00";
  const std::string c239(239, 'c');
  const std::string c240(240, 'c');
  const std::string c255(255, 'c');
  const std::string n255(255, 'n');
  const Case cases[] = {
      {"object", "  object B: U\r\n" + b, Hex("01 55 01 42 " + body)},
      {"inherited", "  inherited B: U\r\n" + b,
       Hex("F1 01 55 01 42 " + body)},
      {"inline", "  inline B: U\r\n" + b, Hex("F4 01 55 01 42 " + body)},
      {"keywords in capitals", "  OBJECT B: U\r\n    X = 1\r\n  END\r\n",
       Hex("01 55 01 42 " + body)},
      {"keywords in mixed case", "  Inherited B: U\r\n    X = 1\r\n  End\r\n",
       Hex("F1 01 55 01 42 " + body)},
      {"inline in capitals", "  INLINE B: U\r\n" + b,
       Hex("F4 01 55 01 42 " + body)},
      {"LF alone", "  object B: U\n    X = 1\n  end\n",
       Hex("01 55 01 42 " + body)},
      {"CR alone", "  object B: U\r    X = 1\r  end\r",
       Hex("01 55 01 42 " + body)},
      {"no properties", "  object B: U\r\n  end\r\n", Hex("01 55 01 42 00 00")},
      {"no indentation", "object B: U\r\nX = 1\r\nend\r\n",
       Hex("01 55 01 42 " + body)},
      // Shapes the token path reads.
      {"child position", "  object B: U [2]\r\n" + b,
       Hex("F2 02 02 01 55 01 42 " + body)},
      {"inherited with position", "  inherited B: U [-1]\r\n" + b,
       Hex("F3 02 FF 01 55 01 42 " + body)},
      {"class without a name", "  object U\r\n" + b, Hex("01 55 00 " + body)},
      {"two blanks after the keyword", "  object  B: U\r\n" + b,
       Hex("01 55 01 42 " + body)},
      {"tab after the keyword", "  object\tB: U\r\n" + b,
       Hex("01 55 01 42 " + body)},
      {"blank before the colon", "  object B : U\r\n" + b,
       Hex("01 55 01 42 " + body)},
      {"no blank after the colon", "  object B:U\r\n" + b,
       Hex("01 55 01 42 " + body)},
      {"two blanks after the colon", "  object B:  U\r\n" + b,
       Hex("01 55 01 42 " + body)},
      {"blank after the class", "  object B: U \r\n" + b,
       Hex("01 55 01 42 " + body)},
      {"blank after end", "  object B: U\r\n    X = 1\r\n  end \r\n",
       Hex("01 55 01 42 " + body)},
      {"keyword with a dot", "  object.x B: U\r\n" + b, {}},
      // Names: dotted, starting with a digit, up to their limit; a class of
      // 240 bytes or more has the prefix byte F0 before it.
      {"dotted name", "  object B.C: U\r\n" + b,
       Hex("01 55 03 42 2E 43 " + body)},
      {"dotted class", "  object B: U.V\r\n" + b,
       Hex("03 55 2E 56 01 42 " + body)},
      {"name starting with a digit", "  object 1B: U\r\n" + b,
       Hex("01 55 02 31 42 " + body)},
      {"class of 239 bytes", "  object B: " + c239 + "\r\n" + b,
       Join(Join(Hex("EF"), Text(c239)), Hex("01 42 " + body))},
      {"class of 240 bytes", "  object B: " + c240 + "\r\n" + b,
       Join(Join(Hex("F0 F0"), Text(c240)), Hex("01 42 " + body))},
      {"inherited class of 255 bytes", "  inherited B: " + c255 + "\r\n" + b,
       Join(Join(Hex("F1 FF"), Text(c255)), Hex("01 42 " + body))},
      {"name of 255 bytes", "  object " + n255 + ": U\r\n" + b,
       Join(Join(Hex("01 55 FF"), Text(n255)), Hex(body))},
      // Nesting: ends one after another, siblings, objects without
      // properties.
      {"grandchild and sibling",
       "  object B: U\r\n    X = 1\r\n    object C: V\r\n      Y = 2\r\n"
       "    end\r\n  end\r\n  inherited D: W\r\n    X = 1\r\n  end\r\n",
       Hex("01 55 01 42 01 58 02 01 00 01 56 01 43 01 59 02 02 00 00 00 "
           "F1 01 57 01 44 01 58 02 01 00 00")},
      // The step stops among B's children at the depth it started at.
      {"stop among the children",
       "  object B: U\r\n    object C: V\r\n      Y = 2\r\n    end\r\n"
       "    object D: W [1]\r\n    end\r\n  end\r\n",
       Hex("01 55 01 42 00 01 56 01 43 01 59 02 02 00 00 F2 02 01 01 57 01 44 "
           "00 00 00")},
      {"objects without properties",
       "  object B: U\r\n    object C: V\r\n    end\r\n  end\r\n",
       Hex("01 55 01 42 00 01 56 01 43 00 00 00")},
      // A collection's items end as objects do: 0E, then per item 01, its
      // properties and 00, and 00 after the last.
      {"items of a collection",
       "  object B: U\r\n    C = <\r\n      item\r\n        X = 1\r\n"
       "      end\r\n      item\r\n        X = 1\r\n      end>\r\n"
       "    X = 1\r\n  end\r\n",
       Hex("01 55 01 42 01 43 0E 01 01 58 02 01 00 01 01 58 02 01 00 00 "
           "01 58 02 01 00 00")},
      // "end" with '=' on the next line is a property named end.
      {"end with '=' on the next line",
       "  object B: U\r\n    X = 1\r\n  end\r\n  = 2\r\n  end\r\n",
       Hex("01 55 01 42 01 58 02 01 03 65 6E 64 02 02 00 00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Compile(Children(c.line));
    if (c.bytes.empty()) {
      EXPECT_NE(o.error, "");
      continue;
    }
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(ChildBytes(o), c.bytes);
  }
  // After a byte-order mark names with letters above ASCII go by the token
  // path: B with e acute (C3 A9), and a class of it.
  const std::string bom = "\xEF\xBB\xBF";
  const Outcome name = Compile(Children("  object B\xC3\xA9: U\r\n" + b, bom));
  ASSERT_EQ(name.error, "");
  EXPECT_EQ(ChildBytes(name), Hex("01 55 03 42 C3 A9 " + body));
  const Outcome cls = Compile(Children("  object B: U\xC3\xA9\r\n" + b, bom));
  ASSERT_EQ(cls.error, "");
  EXPECT_EQ(ChildBytes(cls), Hex("03 55 C3 A9 01 42 " + body));
  const Outcome plain = Compile(Children("  object B: U\r\n" + b, bom));
  ASSERT_EQ(plain.error, "");
  EXPECT_EQ(ChildBytes(plain), Hex("01 55 01 42 " + body));
}

TEST(PropertyLines, ErrorsAroundObjectHeadersAndEnds) {
  const std::string c256(256, 'c');
  const std::string n256(256, 'n');
  const struct {
    const char* name;
    std::string text;
    std::size_t line, column;
    const char* message;
  } cases[] = {
      {"property among the children",
       Children("  object B: U\r\n  end\r\n  X = 1\r\n"), 5, 3,
       kExpectedChild},
      {"property after a grandchild",
       Children("  object B: U\r\n    object C: V\r\n    end\r\n    X = 1\r\n"
                "  end\r\n"),
       6, 5, kExpectedChild},
      {"object among an item's properties",
       Children("  object B: U\r\n    C = <\r\n      item\r\n        X = 1\r\n"
                "        object D: W\r\n        end\r\n      end>\r\n"
                "  end\r\n"),
       7, 16, kExpectedEquals},
      {"property after an item",
       Children("  object B: U\r\n    C = <\r\n      item\r\n        X = 1\r\n"
                "      end\r\n      X = 1\r\n      end>\r\n  end\r\n"),
       8, 7, kExpectedItem},
      {"class of 256 bytes", Children("  object B: " + c256 + "\r\n  end\r\n"),
       3, 13, kNameTooLong},
      {"name of 256 bytes",
       Children("  object " + n256 + ": U\r\n  end\r\n"), 3, 10, kNameTooLong},
      {"name after the root's end",
       "object A: T\r\n  O = 1\r\nend\r\nfoo\r\n" + kPadding, 4, 1,
       kExpectedTextEnd},
      {"the root not ended",
       "object A: T\r\n  O = 1\r\n  object B: U\r\n  end\r\n" + kPadding, 6, 1,
       kMissingEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Compile(c.text);
    EXPECT_EQ(o.error, c.message);
    EXPECT_EQ(o.line, c.line);
    EXPECT_EQ(o.column, c.column);
  }
}

TEST(PropertyLines, OutlineOfObjectHeadersAndEnds) {
  // Offsets: "object A: T" 0-11, "O = 1" 15-20, "object B: U" 24-35,
  // "X = 1" 41-46, "end" 50-53, "end" 55-58.
  const std::string text =
      "object A: T\r\n  O = 1\r\n  object B: U\r\n    X = 1\r\n  end\r\n"
      "end\r\n" +
      kPadding;
  const Outcome o = Compile(text);
  ASSERT_EQ(o.error, "");
  const ExpectedEntry expected[] = {
      {SourcePart::kObject, 0, 0, 11, 1, 1},
      {SourcePart::kProperty, 0, 15, 20, 2, 2},
      {SourcePart::kObject, 1, 24, 35, 3, 3},
      {SourcePart::kProperty, 1, 41, 46, 4, 4},
      {SourcePart::kEnd, 1, 50, 53, 5, 5},
      {SourcePart::kEnd, 0, 55, 58, 6, 6},
  };
  ExpectOutline(o.outline, expected);
}

}  // namespace
}  // namespace vellox::formtext
