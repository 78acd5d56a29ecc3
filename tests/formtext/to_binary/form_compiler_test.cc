#include "formtext/to_binary/form_compiler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "formtext/to_binary/parser_messages.h"
#include "tests/testing/compile_outcome.h"
#include "tests/testing/hex_bytes.h"
#include "tests/testing/integer_texts.h"

namespace vellox::formtext {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Hex;
using testing::Join;

Bytes Compile(const std::string& text) {
  OutputBuffer out;
  CompileFormText(reinterpret_cast<const std::uint8_t*>(text.data()),
                  text.size(), out);
  return Bytes(out.Data(), out.Data() + out.Length());
}

// The form "object A: T" with the one property P = value compiles to 21
// bytes before the value: the header FF 0A 00 'T' 00 30 10 and the 32-bit
// size (11 bytes), "TPF0", the class and name 01 'T' 01 'A' and the
// property name 01 'P'. After the value come the two zero bytes that end
// the properties and the children.
constexpr std::size_t kValueOffset = 21;

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// The bytes of P's value; `before` goes ahead of the form's first line.
Bytes ValueBytes(const std::string& value, const std::string& before = "") {
  const Bytes form =
      Compile(before + "object A: T\r\n  P = " + value + "\r\nend\r\n");
  if (form.size() < kValueOffset + 2) return {};
  return Bytes(form.begin() + kValueOffset, form.end() - 2);
}

TEST(CompileFormText, SmallFormGivesTheWritersBytes) {
  // The size: "TPF0" 4, class 7, name 6, property name 5, value 3, and the
  // two zero bytes 2: 27.
  EXPECT_EQ(Compile("object Form1: TForm1\r\n  Left = 192\r\nend\r\n"),
            Join(Join(Hex("FF 0A 00"), Bytes{'T', 'F', 'O', 'R', 'M', '1'}),
                 Join(Hex("00 30 10 1B 00 00 00 54 50 46 30 06"),
                      Join(Bytes{'T', 'F', 'o', 'r', 'm', '1', 5, 'F', 'o', 'r',
                                 'm', '1', 4, 'L', 'e', 'f', 't'},
                           Hex("03 C0 00 00 00")))));
}

struct ValueCase {
  const char* name;
  std::string text;
  Bytes bytes;
};

TEST(CompileFormText, EveryValueKind) {
  const std::string a255(255, 'a');
  const std::string a256(256, 'a');
  const ValueCase cases[] = {
      {"empty string", "''", Hex("06 00")},
      {"one run", "'abc'", Hex("06 03 61 62 63")},
      {"doubled quote", "'It''s'", Hex("06 04 49 74 27 73")},
      {"quote alone", "#39", Hex("06 01 27")},
      {"items between runs", "'a'#13#10'b'", Hex("06 04 61 0D 0A 62")},
      {"hexadecimal item", "#$41#$ff", Hex("06 02 41 FF")},
      {"byte above 127 in a run", "'caf\xE9'", Hex("06 04 63 61 66 E9")},
      {"continued on the next line", "'a' +\r\n    'b' +\n#10",
       Hex("06 03 61 62 0A")},
      {"value on the next line", "\r\n    'ab'", Hex("06 02 61 62")},
      {"255 bytes", "'" + a255 + "'", Join(Hex("06 FF"), Bytes(255, 'a'))},
      {"256 bytes", "'" + a256 + "'",
       Join(Hex("0C 00 01 00 00"), Bytes(256, 'a'))},
      {"item above 255 makes it wide", "'\xE9'#8364'a'",
       Hex("12 03 00 00 00 E9 00 AC 20 61 00")},
      {"largest item", "#65535", Hex("12 01 00 00 00 FF FF")},
      {"doubled quote after widening", "#8364'It''s\xE9'",
       Hex("12 06 00 00 00 AC 20 49 00 74 00 27 00 73 00 E9 00")},
      {"True", "True", Hex("09")},
      {"TRUE", "TRUE", Hex("09")},
      {"false", "false", Hex("08")},
      {"NIL", "NIL", Hex("0D")},
      {"null", "null", Hex("00")},
      {"identifier", "alClient",
       Join(Hex("07 08"), Bytes{'a', 'l', 'C', 'l', 'i', 'e', 'n', 't'})},
      {"dotted identifier", "F.E", Hex("07 03 46 2E 45")},
      {"lower-case inf is a name", "inf", Hex("07 03 69 6E 66")},
      {"empty set", "[]", Hex("0B 00")},
      {"set", "[a, bc]", Hex("0B 01 61 02 62 63 00")},
      {"set across lines", "[\r\n a ,b\r\n]", Hex("0B 01 61 01 62 00")},
      {"empty list", "()", Hex("01 00")},
      {"list", "(\r\n    1\r\n    'a')", Hex("01 02 01 06 01 61 00")},
      {"two strings in a list", "('a' 'b')", Hex("01 06 01 61 06 01 62 00")},
      {"nested lists", "((1)())", Hex("01 01 02 01 00 01 00 00")},
      {"empty collection", "<>", Hex("0E 00")},
      {"collection",
       "<\r\n    item\r\n      Q = 1\r\n    end\r\n    item [300]\r\n"
       "    end>",
       Hex("0E 01 01 51 02 01 00 03 2C 01 01 00 00")},
      {"item index of four bytes", "<item [-40000] end>",
       Hex("0E 04 C0 63 FF FF 01 00 00")},
      {"empty binary data", "{}", Hex("0A 00 00 00 00")},
      {"binary data", "{0A1bFf}", Hex("0A 03 00 00 00 0A 1B FF")},
      {"binary data across lines", "{\r\n    00FF\r\n    10}",
       Hex("0A 03 00 00 00 00 FF 10")},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValueBytes(c.text), c.bytes);
  }
  for (const testing::IntegerText& c : testing::kIntegerTexts) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValueBytes(c.text), Hex(c.bytes));
  }
}

// The payloads of the number kinds, worked out from their formats:
// 1.5 is 1.1b x 2^0, extended significand C000000000000000, exponent 3FFF.
TEST(CompileFormText, NumberKinds) {
  const ValueCase cases[] = {
      {"extended", "1.5", Hex("05 00 00 00 00 00 00 00 C0 FF 3F")},
      {"extended by exponent", "15E-1",
       Hex("05 00 00 00 00 00 00 00 C0 FF 3F")},
      {"negative extended", "-0.75", Hex("05 00 00 00 00 00 00 00 C0 FE BF")},
      {"single", "1.5s", Hex("0F 00 00 C0 3F")},
      {"integral single", "1s", Hex("0F 00 00 80 3F")},
      {"upper-case suffix", "1.5S", Hex("0F 00 00 C0 3F")},
      {"double", "45000.5d", Hex("11 00 00 00 00 10 F9 E5 40")},
      {"currency", "15000c", Hex("10 98 3A 00 00 00 00 00 00")},
      {"currency rounds half to even", "2.5c",
       Hex("10 02 00 00 00 00 00 00 00")},
      {"INF", "INF", Hex("05 00 00 00 00 00 00 00 80 FF 7F")},
      {"-INF", "-INF", Hex("05 00 00 00 00 00 00 00 80 FF FF")},
      {"NAN", "NAN", Hex("05 00 00 00 00 00 00 00 C0 FF 7F")},
      {"-INFs", "-INFs", Hex("0F 00 00 80 FF")},
      {"upper-case suffix on INF", "-INFS", Hex("0F 00 00 80 FF")},
      {"NANd", "NANd", Hex("11 00 00 00 00 00 00 F8 7F")},
      // The 15-digit texts of the extremes lie beyond them.
      {"largest date as written", "1.79769313486232E308d",
       Hex("11 FF FF FF FF FF FF EF 7F")},
      {"smallest date as written", "-1.79769313486232E308d",
       Hex("11 FF FF FF FF FF FF EF FF")},
      {"largest currency as written", "9.22337203685478E18c",
       Hex("10 FF FF FF FF FF FF FF 7F")},
      {"smallest currency as written", "-9.22337203685478E18c",
       Hex("10 00 00 00 00 00 00 00 80")},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValueBytes(c.text), c.bytes);
  }
}

// After a UTF-8 byte-order mark a string above ASCII is stored as tag 20:
// its 32-bit length, then its UTF-8.
TEST(CompileFormText, Utf8TextGivesUtf8Strings) {
  const ValueCase cases[] = {
      {"ASCII stays tag 6", "'ab'#13", Hex("06 03 61 62 0D")},
      {"two-byte character", "'caf\xC3\xA9'",
       Hex("14 05 00 00 00 63 61 66 C3 A9")},
      {"item above 127", "#233", Hex("14 02 00 00 00 C3 A9")},
      {"euro sign item", "#8364", Hex("14 03 00 00 00 E2 82 AC")},
      {"surrogate pair across lines", "#55357 +\r\n    #56832",
       Hex("14 04 00 00 00 F0 9F 98 80")},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValueBytes(c.text, kUtf8Mark), c.bytes);
  }
}

// After a byte-order mark a surrogate that is not half of a pair has no
// UTF-8 form, so its string is stored as tag 18 of exactly its UTF-16
// units: what came before is decoded from UTF-8, later runs too. A pair
// stays one character, tag 20. D83D DE00 is U+1F600, F0 9F 98 80.
TEST(CompileFormText, Utf8TextWithUnpairedSurrogateGivesWideString) {
  const ValueCase cases[] = {
      {"lone high", "#55357", Hex("12 01 00 00 00 3D D8")},
      {"lone low after a run", "'a'#56832", Hex("12 02 00 00 00 61 00 00 DE")},
      {"high at the end", "'ab'#55357",
       Hex("12 03 00 00 00 61 00 62 00 3D D8")},
      {"high then a run", "#55357'\xC3\xA9'",
       Hex("12 02 00 00 00 3D D8 E9 00")},
      {"high at a line's end, a run on the next", "#55357 +\r\n    'a'",
       Hex("12 02 00 00 00 3D D8 61 00")},
      {"high then a non-low item", "#55357#65",
       Hex("12 02 00 00 00 3D D8 41 00")},
      {"high then a pair", "#55357#55357#56832",
       Hex("12 03 00 00 00 3D D8 3D D8 00 DE")},
      // U+00E9, U+20AC and U+1F600 in two, three and four bytes.
      {"after UTF-8 of every length",
       "'\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80'#56832",
       Hex("12 05 00 00 00 E9 00 AC 20 3D D8 00 DE 00 DE")},
      {"after items written as UTF-8", "#233#55357#56832#56832",
       Hex("12 04 00 00 00 E9 00 3D D8 00 DE 00 DE")},
      {"doubled quote after widening", "#56832'a''\xC3\xA9'",
       Hex("12 04 00 00 00 00 DE 61 00 27 00 E9 00")},
      {"pair split across lines stays UTF-8",
       "'\xC3\xA9'#55357 +\r\n    #56832",
       Hex("14 06 00 00 00 C3 A9 F0 9F 98 80")},
      {"pair around an empty run stays UTF-8", "#55357''#56832",
       Hex("14 04 00 00 00 F0 9F 98 80")},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValueBytes(c.text, kUtf8Mark), c.bytes);
  }
}

struct HeaderCase {
  const char* name;
  std::string text;
  Bytes object;  // the bytes after "TPF0"
};

TEST(CompileFormText, ObjectHeaders) {
  const HeaderCase cases[] = {
      {"no name", "object T\r\nend", Hex("01 54 00 00 00")},
      {"inherited", "inherited A: T\r\nend", Hex("F1 01 54 01 41 00 00")},
      {"inline", "inline A: T\r\nend", Hex("F4 01 54 01 41 00 00")},
      {"keyword in any case", "OBJECT A: T\r\nEnd", Hex("01 54 01 41 00 00")},
      {"child position", "object A: T [2]\r\nend",
       Hex("F2 02 02 01 54 01 41 00 00")},
      {"inherited with position of two bytes", "inherited A: T [-300]\nend",
       Hex("F3 03 D4 FE 01 54 01 41 00 00")},
      {"property named like a keyword", "object A: T\n  end = 1\nend",
       Hex("01 54 01 41 03 65 6E 64 02 01 00 00")},
      {"children after properties",
       "object A: T\r\n  P = 1\r\n  object B: U\r\n  end\r\n"
       "  inline C: V\r\n    Q = 2\r\n  end\r\nend\r\n",
       Hex("01 54 01 41 01 50 02 01 00"
           " 01 55 01 42 00 00"
           " F4 01 56 01 43 01 51 02 02 00 00 00")},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes form = Compile(c.text);
    // FF 0A 00, "T", zero byte, flags, size: 11 bytes; then "TPF0".
    ASSERT_GT(form.size(), 15u);
    EXPECT_EQ(Bytes(form.begin() + 15, form.end()), c.object);
    const std::uint32_t size = form[7] | form[8] << 8 | form[9] << 16 |
                               static_cast<std::uint32_t>(form[10]) << 24;
    EXPECT_EQ(size, form.size() - 11);
  }
}

// A ':', '=' or ',' right after its name or one blank after it is passed in
// the step that scans the token after it; more blanks, a tab or a line end
// before it make it a token of its own. Both ways give the same form.
TEST(CompileFormText, PunctuationOneStepOrTokenByToken) {
  const Bytes expected = Hex("01 54 01 41 01 50 0B 01 61 01 62 00 00 00");
  const char* const texts[] = {
      "object A: T\r\n  P = [a, b]\r\nend",
      "object A:T\r\n  P=[a,b]\r\nend",
      "object A : T\r\n  P =[a ,b]\r\nend",
      "object A  :  T\r\n  P  =  [a  ,  b]\r\nend",
      "object A\t: T\r\n  P\t= [a\t, b]\r\nend",
      "object A: T\r\n  P = [a\r\n , b]\r\nend",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Bytes form = Compile(text);
    ASSERT_GT(form.size(), 15u);
    EXPECT_EQ(Bytes(form.begin() + 15, form.end()), expected);
  }
}

TEST(CompileFormText, ResourceNameIsTheRootClassInUpperCase) {
  const Bytes form = Compile("object f: TMy_form9\r\nend");
  EXPECT_EQ(Bytes(form.begin(), form.begin() + 13),
            Join(Hex("FF 0A 00"),
                 Bytes{'T', 'M', 'Y', '_', 'F', 'O', 'R', 'M', '9', 0}));
}

TEST(CompileFormText, LineEndsBlanksAndEndOfText) {
  const Bytes expected = Compile("object A: T\r\n  P = 1\r\nend\r\n");
  const char* const texts[] = {
      "object A: T\n  P = 1\nend\n",
      "object A: T\r\n  P = 1\r\nend",
      "\r\n  object A: T\r\n\tP=1\r\nend\r\n\r\n  \r\n",
      "object A: T\r\n  P = 1\r\nend\r\n\x1A",
      "object   A :T\r\n  P=1\r\nend\r\n",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Compile(text), expected);
  }
}

TEST(CompileFormText, NestingIsBoundedByMemoryNotTheCallStack) {
  constexpr std::size_t kDepth = 1000000;
  const std::string text = "object A: T\n  P = " + std::string(kDepth, '(') +
                           std::string(kDepth, ')') + "\nend\n";
  const Bytes form = Compile(text);
  ASSERT_EQ(form.size(), kValueOffset + 2 * kDepth + 2);
  EXPECT_EQ(form[kValueOffset + kDepth - 1], 0x01);
  EXPECT_EQ(form[kValueOffset + kDepth], 0x00);
}

struct ErrorCase {
  const char* name;
  std::string text;
  std::size_t line;
  std::size_t column;
  const char* message;
};

void ExpectError(const ErrorCase& c) {
  SCOPED_TRACE(c.name);
  try {
    Compile(c.text);
    ADD_FAILURE() << "nothing was raised";
  } catch (const EParserError& e) {
    EXPECT_STREQ(e.ClassName(), "EParserError");
    EXPECT_EQ(e.Message(), c.message);
    EXPECT_EQ(e.Line(), c.line);
    EXPECT_EQ(e.Column(), c.column);
  }
}

TEST(CompileFormText, ErrorsNameLineColumnAndWhatWasExpected) {
  const std::string p = "object A: T\r\n  P = ";
  const ErrorCase cases[] = {
      {"empty text", "", 1, 1, kExpectedObject},
      {"not a keyword", "objekt A: T\r\nend", 1, 1, kExpectedObject},
      {"binary form", "\xFF\x0A", 1, 1, kExpectedObject},
      {"no class after ':'", "object A: \r\nend", 1, 11, kExpectedClassName},
      {"no '='", "object A: T\r\n  Left 192\r\nend", 2, 8, kExpectedEquals},
      {"no '=' at the line's end", "object A: T\r\n  Left\r\n  Top = 1\r\nend",
       2, 7, kExpectedEquals},
      {"no value", p + "\r\nend", 2, 7, kExpectedValue},
      {"control byte", p + "\x01\r\nend", 2, 7, kExpectedValue},
      {"unterminated string", p + "'abc\r\nend", 2, 7, kUnterminatedString},
      {"string at the end", p + "'abc", 2, 7, kUnterminatedString},
      {"item above 65535", p + "'a'#65536", 2, 10, kCharCodeTooLarge},
      {"hex item above 65535", p + "#$10000", 2, 7, kCharCodeTooLarge},
      {"item without digits", p + "#a", 2, 8, kExpectedCharCode},
      {"nothing after '+'", p + "'a' +\r\nend", 3, 1, kExpectedStringAfterPlus},
      {"integer beyond 64 bits", p + "9223372036854775808", 2, 7,
       kIntegerOutOfRange},
      {"negative beyond 64 bits", p + "-9223372036854775809", 2, 7,
       kIntegerOutOfRange},
      {"letters after digits", p + "12ab", 2, 9, kExpectedNumberEnd},
      {"no digit after the point", p + "1.", 2, 9, kExpectedDigit},
      {"no digit in the exponent", p + "1E+", 2, 10, kExpectedDigit},
      {"sign alone", p + "-", 2, 8, kExpectedDigit},
      {"sign before a name", p + "-abc", 2, 7, kExpectedDigit},
      {"INF has no currency", p + "INFc", 2, 7, kCurrencyOutOfRange},
      {"beyond the largest extended", p + "1.2E4932", 2, 7,
       kExtendedOutOfRange},
      {"beyond the largest single", p + "3.5E38s", 2, 7, kSingleOutOfRange},
      {"beyond the largest date", p + "1.79769313486233E308d", 2, 7,
       kDoubleOutOfRange},
      {"beyond the currency extremes", p + "-9.22337203685479E18c", 2, 7,
       kCurrencyOutOfRange},
      {"position beyond 32 bits", "object A: T [2147483648]\r\nend", 1, 14,
       kExpectedPosition},
      {"position not an integer", "object A: T [x]\r\nend", 1, 14,
       kExpectedPosition},
      {"position not closed", "object A: T [1\r\nend", 1, 15,
       kExpectedCloseBracket},
      {"item index beyond 32 bits", p + "<item [-2147483649] end>", 2, 14,
       kExpectedItemIndex},
      {"not an item", p + "<iten end>", 2, 8, kExpectedItem},
      {"object in an item", p + "<item object B: U end end>", 2, 20,
       kExpectedEquals},
      {"missing end", "object A: T\r\n  P = 1\r\n", 3, 1, kMissingEnd},
      {"missing end of a child", "object A: T\r\n  object B: U\r\n  end\r\n", 4,
       1, kMissingEnd},
      {"text after the end", "object A: T\r\nend\r\nobject B: U\r\nend", 3, 1,
       kExpectedTextEnd},
      {"text after Ctrl-Z", "object A: T\r\nend\r\n\x1A\r\n", 3, 2,
       kExpectedTextEnd},
      {"property after a child",
       "object A: T\r\n  object B: U\r\n  end\r\n  P = 1\r\nend", 4, 3,
       kExpectedChild},
      {"list not closed", p + "(1", 2, 9, kExpectedListValue},
      {"Null in a list", p + "(Null)", 2, 8, kNullInList},
      {"null after a value in a list", p + "(1\r\n    null)", 3, 5,
       kNullInList},
      {"set without comma", p + "[a b]", 2, 10, kExpectedSetSeparator},
      {"set member missing", p + "[a, ]", 2, 11, kExpectedSetMember},
      {"odd hexadecimal digits", p + "{0A1}", 2, 10, kExpectedHexPair},
      {"not hexadecimal", p + "{0G}", 2, 8, kExpectedHexPair},
      {"name of 256 bytes",
       "object A: T\r\n  " + std::string(256, 'N') + " = 1\r\nend", 2, 3,
       kNameTooLong},
      {"root class of 77 bytes",
       "object A: " + std::string(77, 'T') + "\r\nend", 1, 11,
       kResourceNameTooLong},
      {"zero byte", p + std::string(1, '\0'), 2, 7, kExpectedValue},
  };
  for (const ErrorCase& c : cases) ExpectError(c);
}

TEST(CompileFormText, NamesUpToTheirLimitsAreTaken) {
  const std::string name(255, 'N');
  const Bytes form = Compile("object A: " + std::string(76, 'T') + "\r\n  " +
                             name + " = 1\r\nend");
  // 3 + 76 + 1 + 2 + 4 header bytes, "TPF0", class 77, object name 2.
  constexpr std::size_t kProperty = 86 + 4 + 77 + 2;
  ASSERT_EQ(form.size(), kProperty + 256 + 2 + 2);
  EXPECT_EQ(form[kProperty], 255);
}

TEST(CompileFormText, Utf8ErrorsAreTheReadersRejections) {
  const std::string p = "\xEF\xBB\xBFobject A: T\r\n  P = ";
  const ErrorCase cases[] = {
      {"stray continuation byte", p + "'a\x80'", 2, 9, kInvalidUtf8},
      {"overlong form", p + "'\xC0\xAF'", 2, 8, kInvalidUtf8},
      {"encoded surrogate", p + "'\xED\xA0\x80'", 2, 8, kInvalidUtf8},
      {"above U+10FFFF", p + "'\xF4\x90\x80\x80'", 2, 8, kInvalidUtf8},
      {"cut off by the quote", p + "'\xE2\x82'", 2, 8, kInvalidUtf8},
  };
  for (const ErrorCase& c : cases) ExpectError(c);
}

}  // namespace
}  // namespace vellox::formtext

namespace vellox::formtext {
namespace {

// CR, CR LF and LF are each one line end, for the line and the column
// alike; CR CR LF and LF CR are two.
TEST(CompileFormText, EveryKindOfLineEndCountsOnce) {
  struct LineEndCase {
    const char* name;
    std::string eol;
    std::size_t line;
  };
  const LineEndCase cases[] = {
      {"LF", "\n", 3},           {"CR LF", "\r\n", 3}, {"CR", "\r", 3},
      {"CR CR LF", "\r\r\n", 5}, {"LF CR", "\n\r", 5},
  };
  for (const LineEndCase& c : cases) {
    // "  Q 2": the '=' is missing before the 2 in column 5.
    ExpectError(
        {c.name,
         "object A: T" + c.eol + "  P = 1" + c.eol + "  Q 2" + c.eol + "end",
         c.line, 5, kExpectedEquals});
  }
}

// An object's header stands on the line of its keyword, for the root, the
// first child and every later one; the error stands where the line ends.
TEST(CompileFormText, EveryObjectHeaderStandsOnOneLine) {
  const ErrorCase cases[] = {
      {"root", "object\r\n  A: T\r\nend", 1, 7, kExpectedObjectName},
      {"first child", "object A: T\r\n  object\r\n  B: U\r\n  end\r\nend", 2, 9,
       kExpectedObjectName},
      {"first child after a property",
       "object A: T\r\n  P = 1\r\n  inline \r\n  B: U\r\n  end\r\nend", 3, 10,
       kExpectedObjectName},
      {"second child",
       "object A: T\r\n  object B: U\r\n  end\r\n  object\r\n  C: U\r\n"
       "  end\r\nend",
       4, 9, kExpectedObjectName},
      {"class on the next line",
       "object A: T\r\n  object B:\r\n  U\r\n"
       "  end\r\nend",
       2, 12, kExpectedClassName},
      {"position on the next line",
       "object A: T\r\n  object B: U [\r\n"
       "  1]\r\n  end\r\nend",
       2, 16, kExpectedPosition},
  };
  for (const ErrorCase& c : cases) ExpectError(c);
}

// After a byte-order mark names, identifiers and set members are UTF-8 as
// strings are, and fail the same way at the malformed byte.
TEST(CompileFormText, Utf8NamesAfterAByteOrderMark) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string head = bom + "object A: T\r\n  ";
  const ErrorCase cases[] = {
      {"object name", bom + "object A\xC3: T\r\nend", 1, 9, kInvalidUtf8},
      {"class name", bom + "object A: T\xE2\x82\r\nend", 1, 12, kInvalidUtf8},
      {"child class", head + "object B: \xC0\xAF\r\n  end\r\nend", 2, 13,
       kInvalidUtf8},
      {"property name", head + "P\x80 = 1\r\nend", 2, 4, kInvalidUtf8},
      {"dotted property name", head + "Font.\xED\xA0\x80 = 1\r\nend", 2, 8,
       kInvalidUtf8},
      {"identifier", head + "P = al\xFF\r\nend", 2, 9, kInvalidUtf8},
      {"set member", head + "P = [a, \xF4\x90\x80\x80]\r\nend", 2, 11,
       kInvalidUtf8},
      {"signed name", head + "P = -IN\xC3\r\nend", 2, 10, kInvalidUtf8},
  };
  for (const ErrorCase& c : cases) ExpectError(c);
  // Well-formed names are taken as they stand.
  const Bytes form =
      Compile(bom + "object A: T\r\n  N\xC3\xA9 = [\xC3\xA9]\r\nend\r\n");
  EXPECT_EQ(Bytes(form.begin() + 19, form.end()),
            Hex("03 4E C3 A9 0B 02 C3 A9 00 00 00"));
}

// The outline of a form: each part's offsets and lines, worked out from the
// text by hand. Lines 1 to 10 start at offsets 0, 13, 26, 35, 44, 58, 71,
// 81, 96 and 103.
TEST(CompileFormText, OutlineGivesWhereEachPartStands) {
  const std::string text =
      "object A: T\r\n"
      "  P = 'a' +\r\n"
      "    'b'\r\n"
      "  C = <\r\n"
      "    item [1]\r\n"
      "      Q = 1\r\n"
      "    end>\r\n"
      "  object B: U\r\n"
      "  end\r\n"
      "end\r\n";
  OutputBuffer out;
  std::vector<SourceEntry> outline;
  CompileFormText(reinterpret_cast<const std::uint8_t*>(text.data()),
                  text.size(), out, &outline);
  const testing::ExpectedEntry expected[] = {
      {SourcePart::kObject, 0, 0, 11, 1, 1},
      {SourcePart::kProperty, 0, 15, 33, 2, 3},
      {SourcePart::kProperty, 0, 37, 79, 4, 7},
      {SourcePart::kItem, 1, 48, 56, 5, 5},
      {SourcePart::kProperty, 1, 64, 69, 6, 6},
      {SourcePart::kEnd, 1, 75, 78, 7, 7},
      {SourcePart::kObject, 1, 83, 94, 8, 8},
      {SourcePart::kEnd, 1, 98, 101, 9, 9},
      {SourcePart::kEnd, 0, 103, 106, 10, 10},
  };
  testing::ExpectOutline(outline, expected);
  // The same form without an outline gives the same bytes.
  EXPECT_EQ(Compile(text), Bytes(out.Data(), out.Data() + out.Length()));
}

// Each value of a list is a part of its own, a string of pieces joined over
// lines and a list inside the list whole, and so are the values of that
// list. Lines 1 to 8 start at offsets 0, 13, 22, 33, 42, 49, 59 and 67.
TEST(CompileFormText, OutlineGivesEachValueOfAList) {
  const std::string text =
      "object A: T\r\n"
      "  L = (\r\n"
      "    'a' +\r\n"
      "    'b'\r\n"
      "    (\r\n"
      "      1)\r\n"
      "    x)\r\n"
      "end\r\n";
  OutputBuffer out;
  std::vector<SourceEntry> outline;
  CompileFormText(reinterpret_cast<const std::uint8_t*>(text.data()),
                  text.size(), out, &outline);
  const testing::ExpectedEntry expected[] = {
      {SourcePart::kObject, 0, 0, 11, 1, 1},
      {SourcePart::kProperty, 0, 15, 65, 2, 7},
      {SourcePart::kValue, 0, 26, 40, 3, 4},
      {SourcePart::kValue, 0, 46, 57, 5, 6},
      {SourcePart::kValue, 0, 55, 56, 6, 6},
      {SourcePart::kValue, 0, 63, 64, 7, 7},
      {SourcePart::kEnd, 0, 67, 70, 8, 8},
  };
  testing::ExpectOutline(outline, expected);
}

}  // namespace
}  // namespace vellox::formtext
