#include "formtext/to_binary/text_scanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "formtext/to_binary/parser_messages.h"

namespace vellox::formtext {
namespace {

struct Seen {
  TokenKind kind;
  std::string text;
  std::size_t line;
  std::size_t column;
  bool new_line;
};

std::vector<Seen> Scan(const std::string& text, ScanFor what) {
  TextScanner sc(reinterpret_cast<const std::uint8_t*>(text.data()),
                 text.size());
  std::vector<Seen> seen;
  for (;;) {
    const Token& t = sc.Advance(what);
    if (t.Is(TokenKind::kEnd)) return seen;
    const TextPosition at = sc.CurrentPosition();
    seen.push_back(
        {t.kind, std::string(t.Text()), at.line, at.column, t.new_line});
  }
}

void ExpectTokens(const std::string& text, ScanFor what,
                  const std::vector<Seen>& expected) {
  const std::vector<Seen> seen = Scan(text, what);
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(seen[i].kind, expected[i].kind);
    EXPECT_EQ(seen[i].text, expected[i].text);
    EXPECT_EQ(seen[i].line, expected[i].line);
    EXPECT_EQ(seen[i].column, expected[i].column);
    EXPECT_EQ(seen[i].new_line, expected[i].new_line);
  }
}

using K = TokenKind;

TEST(TextScanner, TokensKnowTheirLineAndColumn) {
  // Lines end in CR LF, CR and LF; the blanks before "Font.Style" are nine,
  // more than one step of eight.
  ExpectTokens(
      "object A: T\r\n  Left = -12\r\t Top=+5\n         Font.Style = [a,b]"
      "\r\n  S = 'It''s'#13#$0A + 'x'\r\n  R = 1.5E-3s\n  Z = (1)<>{}",
      ScanFor::kValue, {{K::kName, "object", 1, 1, false},
                        {K::kName, "A", 1, 8, false},
                        {K::kColon, ":", 1, 9, false},
                        {K::kName, "T", 1, 11, false},
                        {K::kName, "Left", 2, 3, true},
                        {K::kEquals, "=", 2, 8, false},
                        {K::kInteger, "-12", 2, 10, false},
                        {K::kName, "Top", 3, 3, true},
                        {K::kEquals, "=", 3, 6, false},
                        {K::kInteger, "+5", 3, 7, false},
                        {K::kName, "Font.Style", 4, 10, true},
                        {K::kEquals, "=", 4, 21, false},
                        {K::kOpenBracket, "[", 4, 23, false},
                        {K::kName, "a", 4, 24, false},
                        {K::kComma, ",", 4, 25, false},
                        {K::kName, "b", 4, 26, false},
                        {K::kCloseBracket, "]", 4, 27, false},
                        {K::kName, "S", 5, 3, true},
                        {K::kEquals, "=", 5, 5, false},
                        {K::kString, "'It''s'", 5, 7, false},
                        {K::kCharacter, "#13", 5, 14, false},
                        {K::kCharacter, "#$0A", 5, 17, false},
                        {K::kPlus, "+", 5, 22, false},
                        {K::kString, "'x'", 5, 24, false},
                        {K::kName, "R", 6, 3, true},
                        {K::kEquals, "=", 6, 5, false},
                        {K::kNumber, "1.5E-3s", 6, 7, false},
                        {K::kName, "Z", 7, 3, true},
                        {K::kEquals, "=", 7, 5, false},
                        {K::kOpenParen, "(", 7, 7, false},
                        {K::kInteger, "1", 7, 8, false},
                        {K::kCloseParen, ")", 7, 9, false},
                        {K::kOpenAngle, "<", 7, 10, false},
                        {K::kCloseAngle, ">", 7, 11, false},
                        {K::kOpenBrace, "{", 7, 12, false},
                        {K::kOther, "}", 7, 13, false}});
}

TEST(TextScanner, DigitsStartNamesWhereNamesAreExpected) {
  ExpectTokens("1abc 12 -", ScanFor::kName,
               {{K::kName, "1abc", 1, 1, false},
                {K::kName, "12", 1, 6, false},
                {K::kOther, "-", 1, 9, false}});
  ExpectTokens("12 99999999999999999999 -INF", ScanFor::kValue,
               {{K::kInteger, "12", 1, 1, false},
                {K::kNumber, "99999999999999999999", 1, 4, false},
                {K::kNumber, "-INF", 1, 25, false}});
}

// A run of name characters ends at the last byte of the text that is no
// name character, or at the end of the text when none follows it: tokens
// that end the text, and tokens before its last stop.
TEST(TextScanner, TokensThatEndTheText) {
  ExpectTokens("abc", ScanFor::kName, {{K::kName, "abc", 1, 1, false}});
  ExpectTokens("a", ScanFor::kValue, {{K::kName, "a", 1, 1, false}});
  ExpectTokens("ab\xC3\xA9", ScanFor::kName,
               {{K::kName, "ab\xC3\xA9", 1, 1, false}});
  ExpectTokens("a.b", ScanFor::kName, {{K::kName, "a.b", 1, 1, false}});
  ExpectTokens("ab cd", ScanFor::kName, {{K::kName, "ab", 1, 1, false},
                                         {K::kName, "cd", 1, 4, false}});
  ExpectTokens("ab cd\n", ScanFor::kName, {{K::kName, "ab", 1, 1, false},
                                           {K::kName, "cd", 1, 4, false}});
  ExpectTokens("X = 12", ScanFor::kValue, {{K::kName, "X", 1, 1, false},
                                           {K::kEquals, "=", 1, 3, false},
                                           {K::kInteger, "12", 1, 5, false}});
  ExpectTokens("X = 12\r\n", ScanFor::kValue,
               {{K::kName, "X", 1, 1, false},
                {K::kEquals, "=", 1, 3, false},
                {K::kInteger, "12", 1, 5, false}});
  ExpectTokens("X = 12ab", ScanFor::kName, {{K::kName, "X", 1, 1, false},
                                            {K::kEquals, "=", 1, 3, false},
                                            {K::kName, "12ab", 1, 5, false}});
  try {
    Scan("a.", ScanFor::kName);
    ADD_FAILURE() << "a dot that ends the text was taken";
  } catch (const EParserError& e) {
    EXPECT_EQ(e.Message(), kExpectedNameAfterDot);
    EXPECT_EQ(e.Column(), 3u);
  }
}

// Names are read two bytes a step: a name of each length up to six ends at
// a blank, at the text's last byte that is no name character ('='), and at
// the text's end.
TEST(TextScanner, NamesEndOnEitherByteOfAStep) {
  for (std::size_t n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    const std::string name(n, 'a');
    ExpectTokens(name + " " + name + "=" + name, ScanFor::kName,
                 {{K::kName, name, 1, 1, false},
                  {K::kName, name, 1, n + 2, false},
                  {K::kEquals, "=", 1, 2 * n + 2, false},
                  {K::kName, name, 1, 2 * n + 3, false}});
  }
}

// The runs that are scanned eight bytes at a time end on each side of a
// step: a quote, a line end or a byte above 127 as the 7th, 8th and 9th
// byte of a run.
TEST(TextScanner, StringsEndAtTheirQuoteWhereverItFalls) {
  for (std::size_t n = 6; n <= 10; ++n) {
    SCOPED_TRACE(n);
    const std::string run(n, 'a');
    const std::string text = "'" + run + "''" + run + "' '" + run + "\xE9'";
    TextScanner sc(reinterpret_cast<const std::uint8_t*>(text.data()),
                   text.size());
    const Token first = sc.Advance(ScanFor::kValue);
    EXPECT_EQ(first.Text(), "'" + run + "''" + run + "'");
    EXPECT_TRUE(first.doubled_quote);
    EXPECT_FALSE(first.above_ascii);
    const Token second = sc.Advance(ScanFor::kValue);
    EXPECT_EQ(second.Text(), "'" + run + "\xE9'");
    EXPECT_FALSE(second.doubled_quote);
    EXPECT_TRUE(second.above_ascii);
    const std::string cut = "'" + run + "\r'";
    TextScanner cut_sc(reinterpret_cast<const std::uint8_t*>(cut.data()),
                       cut.size());
    try {
      cut_sc.Advance(ScanFor::kValue);
      ADD_FAILURE() << "a line end inside a run was taken";
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Message(), kUnterminatedString);
    }
  }
}

// Hexadecimal data decoded sixteen digits at a time and in pairs gives the
// same bytes; a wrong digit at any place of a step of sixteen is found
// there.
TEST(TextScanner, HexDataAtEveryPlaceOfAStep) {
  const std::string digits = "0123456789abcdefABCDEF0f1E2d3C4b";
  const std::string text = "{" + digits + "\r\n  " + digits.substr(0, 6) + "}";
  TextScanner sc(reinterpret_cast<const std::uint8_t*>(text.data()),
                 text.size());
  sc.Advance(ScanFor::kValue);
  std::vector<std::uint8_t> out(sc.HexDataBound());
  out.resize(sc.ReadHexData(out.data()));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{
                     0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xAB, 0xCD,
                     0xEF, 0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x01, 0x23, 0x45}));
  EXPECT_EQ(sc.CurrentPosition().line, 2u);
  EXPECT_EQ(sc.CurrentPosition().column, 9u);
  // Bytes that pass one test of a digit and not the other: '/', ':', '@',
  // 'G', '`', 'g', and one above 127.
  for (const char bad : std::string("/:@G`g\xC6")) {
    for (std::size_t at = 0; at < 16; ++at) {
      std::string data = digits.substr(0, 16);
      data[at] = bad;
      const std::string t = "{" + data + "}";
      TextScanner bad_sc(reinterpret_cast<const std::uint8_t*>(t.data()),
                         t.size());
      bad_sc.Advance(ScanFor::kValue);
      std::vector<std::uint8_t> room(bad_sc.HexDataBound());
      try {
        bad_sc.ReadHexData(room.data());
        ADD_FAILURE() << "byte " << int(bad) << " at " << at << " was taken";
      } catch (const EParserError& e) {
        EXPECT_EQ(e.Message(), kExpectedHexPair);
        // The pair that holds it starts the error.
        EXPECT_EQ(e.Column(), 2 + at / 2 * 2) << int(bad) << " at " << at;
      }
    }
  }
}

// Control bytes other than line ends belong to a run wherever they fall
// in a step of eight; a run the text's end cuts short, of any length, is
// unterminated from its quote.
TEST(TextScanner, RunsTakeControlBytesAndEndWithTheText) {
  for (std::size_t n = 0; n <= 17; ++n) {
    SCOPED_TRACE(n);
    for (const char control : {'\t', '\x01', '\0', '\x0B', '\x0C'}) {
      std::string run(n, 'a');
      run.insert(run.begin() + static_cast<std::ptrdiff_t>(n / 2), control);
      const std::string text = "'" + run + "'";
      TextScanner sc(reinterpret_cast<const std::uint8_t*>(text.data()),
                     text.size());
      EXPECT_EQ(sc.Advance(ScanFor::kValue).Text(), text);
    }
    const std::string cut = "  '" + std::string(n, 'b');
    TextScanner cut_sc(reinterpret_cast<const std::uint8_t*>(cut.data()),
                       cut.size());
    try {
      cut_sc.Advance(ScanFor::kValue);
      ADD_FAILURE() << "a run without its end was taken";
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Message(), kUnterminatedString);
      EXPECT_EQ(e.Column(), 3u);
    }
  }
}

// What TakeAdjacentPieces hands over, written out: a run as its bytes in
// quotes, ! after it when it holds a doubled quote and ^ when a byte above
// 127, an item as # and its code.
struct PieceRecorder : PieceSink {
  std::string seen;
  void TakeRun(const std::uint8_t* from, const std::uint8_t* to,
               bool doubled_quote, bool above_ascii) override {
    seen += "'" + std::string(from, to) + "'";
    if (doubled_quote) seen += "!";
    if (above_ascii) seen += "^";
  }
  void TakeCharacters(const std::uint8_t* codes, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) {
      seen += "#" + std::to_string(codes[2 * i] | codes[2 * i + 1] << 8);
    }
  }
};

struct PiecesRead {
  std::string seen;
  Token last;  // its bytes are gone with the text; last_text keeps them
  std::string last_text;
  std::string error;
  std::size_t column = 0;
  std::size_t last_column = 0;
};

// The pieces after the first token of text.
PiecesRead ReadPieces(const std::string& text) {
  TextScanner sc(reinterpret_cast<const std::uint8_t*>(text.data()),
                 text.size());
  PiecesRead read;
  try {
    sc.Advance(ScanFor::kValue);
    PieceRecorder recorder;
    if (sc.AdjacentPieceFollows()) sc.TakeAdjacentPieces(recorder);
    read.seen = recorder.seen;
    read.last = sc.Current();
    read.last_text = std::string(sc.Current().Text());
    read.last_column = sc.CurrentPosition().column;
  } catch (const EParserError& e) {
    read.error = e.Message();
    read.column = e.Column();
  }
  return read;
}

TEST(TextScanner, AdjacentPiecesComeInTheirOrderAndTheLastIsCurrent) {
  const PiecesRead read = ReadPieces("'a'#13#10'b''c'#$41#0#00065'' + 'x'");
  EXPECT_EQ(read.seen, "#13#10'b''c'!#65#0#65''");
  EXPECT_EQ(read.last.kind, TokenKind::kString);
  EXPECT_EQ(read.last_text, "''");
  EXPECT_EQ(read.last_column, 28u);
  // More items than one batch holds, the last at the text's end.
  std::string items;
  std::string expected;
  for (int i = 1; i <= 70; ++i) {
    items += "#" + std::to_string(i * 900);
    if (i > 1) expected += "#" + std::to_string(i * 900);
  }
  const PiecesRead many = ReadPieces(items);
  EXPECT_EQ(many.seen, expected);
  EXPECT_EQ(many.last.kind, TokenKind::kCharacter);
  EXPECT_EQ(many.last.value, 63000);
  EXPECT_EQ(many.last_text, "#63000");
  const PiecesRead high = ReadPieces("#1'\xE9'");
  EXPECT_EQ(high.seen, "'\xE9'^");
}

// Items are read without a look at the text's end where eight bytes are
// left after the '#', and one by one nearer the end, with leading zeros or
// with '$': codes of every length give the same code or the same error at
// every distance from the end, as the first token and after a run.
TEST(TextScanner, CharacterCodesAtEveryDistanceFromTheEnd) {
  const struct {
    const char* digits;
    int code;  // -1: beyond 65535
  } cases[] = {{"0", 0},          {"7", 7},          {"42", 42},
               {"255", 255},      {"1047", 1047},    {"8364", 8364},
               {"65535", 65535},  {"65536", -1},     {"99999", -1},
               {"100000", -1},    {"1234567", -1},   {"123456789", -1},
               {"000", 0},        {"0065535", 65535}, {"00065536", -1},
               {"$FFFF", 65535},  {"$10000", -1},    {"$0d", 13}};
  for (const auto& c : cases) {
    for (std::size_t blanks = 0; blanks <= 9; ++blanks) {
      SCOPED_TRACE(std::string(c.digits) + " and blanks: " +
                   std::to_string(blanks));
      const std::string item = std::string("#") + c.digits;
      const std::string tail(blanks, ' ');
      const PiecesRead after_run = ReadPieces("'a'" + item + tail);
      const PiecesRead first = ReadPieces(item + tail);
      if (c.code < 0) {
        EXPECT_EQ(after_run.error, kCharCodeTooLarge);
        EXPECT_EQ(after_run.column, 4u);
        EXPECT_EQ(first.error, kCharCodeTooLarge);
        EXPECT_EQ(first.column, 1u);
      } else {
        EXPECT_EQ(after_run.seen, "#" + std::to_string(c.code));
        EXPECT_EQ(after_run.last_text, item);
        EXPECT_EQ(first.error, "");
        EXPECT_EQ(first.last.value, c.code);
        EXPECT_EQ(first.last_text, item);
      }
    }
  }
  // A '#' or '$' that no digit follows, near the end and far from it.
  for (const std::string tail : {"", "        "}) {
    for (const std::string bad : {"#", "#x", "#'a'", "#$", "#$g"}) {
      SCOPED_TRACE(bad + tail);
      const PiecesRead read = ReadPieces("'a'" + bad + tail);
      EXPECT_EQ(read.error, kExpectedCharCode);
      EXPECT_EQ(read.column, bad.size() > 1 && bad[1] == '$' ? 6u : 5u);
    }
  }
}

// What ReadHexData makes of the data after the '{' that starts text: the
// bytes, or the error's text and place.
struct HexRead {
  std::vector<std::uint8_t> bytes;
  std::string error;
  std::size_t line = 0;
  std::size_t column = 0;
};

HexRead ReadHex(const std::string& text) {
  TextScanner sc(reinterpret_cast<const std::uint8_t*>(text.data()),
                 text.size());
  sc.Advance(ScanFor::kValue);
  HexRead read;
  read.bytes.resize(sc.HexDataBound());
  try {
    read.bytes.resize(sc.ReadHexData(read.bytes.data()));
  } catch (const EParserError& e) {
    read.bytes.clear();
    read.error = e.Message();
    read.line = e.Line();
    read.column = e.Column();
  }
  return read;
}

// Pairs are taken eight a step, then one by one: every count of pairs
// around the step and a line of data (32 pairs) gives its bytes, with a line
// end or the text's end after them; an odd digit, or a line end or a
// blank that splits a pair, is refused where its pair starts.
TEST(TextScanner, HexDataOfEveryLengthAroundAStep) {
  // 34 pairs, the bytes 01 23 ... EF, AB CD EF 0F 1E 2D 3C 4B twice, then
  // 01 23.
  const std::string pattern = "0123456789abcdefABCDEF0f1E2d3C4b";
  const std::string digits = pattern + pattern + "0123";
  const std::vector<std::uint8_t> pattern_bytes = {
      0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
      0xAB, 0xCD, 0xEF, 0x0F, 0x1E, 0x2D, 0x3C, 0x4B};
  std::vector<std::uint8_t> all = pattern_bytes;
  all.insert(all.end(), pattern_bytes.begin(), pattern_bytes.end());
  all.insert(all.end(), {0x01, 0x23});
  for (std::size_t n = 0; n <= 34; ++n) {
    SCOPED_TRACE(n);
    const std::string data = digits.substr(0, 2 * n);
    const std::vector<std::uint8_t> bytes(all.begin(), all.begin() + n);
    EXPECT_EQ(ReadHex("{" + data + "}").bytes, bytes);
    std::vector<std::uint8_t> twice = bytes;
    twice.insert(twice.end(), bytes.begin(), bytes.end());
    const HexRead lines = ReadHex("{" + data + "\r\n      " + data + "\n}");
    EXPECT_EQ(lines.bytes, twice);
    EXPECT_EQ(lines.error, "");
    const HexRead odd = ReadHex("{" + data + "A}");
    EXPECT_EQ(odd.error, kExpectedHexPair);
    EXPECT_EQ(odd.line, 1u);
    EXPECT_EQ(odd.column, 2 + 2 * n);
    // No '}': the data runs to the text's end.
    const HexRead open = ReadHex("{" + data);
    EXPECT_EQ(open.error, kExpectedHexPair);
    EXPECT_EQ(open.line, 1u);
    EXPECT_EQ(open.column, 2 + 2 * n);
    const HexRead open_line = ReadHex("{" + data + "\r\n  ");
    EXPECT_EQ(open_line.error, kExpectedHexPair);
    EXPECT_EQ(open_line.line, 2u);
    EXPECT_EQ(open_line.column, 3u);
  }
  for (std::size_t at = 0; at <= digits.size(); ++at) {
    SCOPED_TRACE(at);
    for (const std::string gap : {"\r\n   ", " ", "\t"}) {
      const std::string text =
          "{" + digits.substr(0, at) + gap + digits.substr(at) + "}";
      const HexRead read = ReadHex(text);
      if (at % 2 == 0) {
        EXPECT_EQ(read.bytes, all);
        EXPECT_EQ(read.error, "");
      } else {
        EXPECT_EQ(read.error, kExpectedHexPair);
        EXPECT_EQ(read.line, 1u);
        EXPECT_EQ(read.column, 1 + at);
      }
    }
    // A wrong digit in any place of the steps and pairs after them.
    if (at == digits.size()) break;
    std::string bad = digits;
    bad[at] = 'g';
    const HexRead read = ReadHex("{" + bad + "}");
    EXPECT_EQ(read.error, kExpectedHexPair);
    EXPECT_EQ(read.column, 2 + at / 2 * 2);
  }
}

}  // namespace
}  // namespace vellox::formtext
