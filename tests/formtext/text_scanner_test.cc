/*
 * Runs TextScanner over short texts held in memory and checks the tokens it gives: their kind,
 * exact source text, line, column and whether a line end came before them. Most cases go through
 * one path, in which Scan collects the tokens up to the end and ExpectTokens compares them with a
 * list worked out by hand. The string and hexadecimal cases drive a scanner directly, because they
 * need the token's flags or a call made while "{" is the current token. Malformed input has to
 * raise EParserError, and the tests check its message and in places its column.
 */
#include "formtext/text_scanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "formtext/parser_messages.h"

namespace vellox::formtext {
namespace {

// A copy of the token fields under test. The text is an owned string, so the list stays valid
// after the scanner inside Scan is gone.
struct Seen {
  TokenKind kind;
  std::string text;
  std::size_t line;
  // Counted from 1 in bytes, with a tab as one column: after "\t " a name stands in column 3.
  std::size_t column;
  // True for the first token after a line end. The first token of the whole text has false, since
  // no line end precedes it.
  bool new_line;
};

// Every token is asked for with the same expectation, so a text that needs names in one place and
// values in another cannot be scanned here. An EParserError passes through to the caller.
std::vector<Seen> Scan(const std::string& text, ScanFor what) {
  TextScanner sc(reinterpret_cast<const std::uint8_t*>(text.data()),
                 text.size());
  std::vector<Seen> seen;
  for (;;) {
    const Token& t = sc.Advance(what);
    // The end token stops the loop and is not recorded, so expected lists leave it out.
    if (t.Is(TokenKind::kEnd)) return seen;
    seen.push_back(
        {t.kind, std::string(t.Text()), t.line, t.column, t.new_line});
  }
}

void ExpectTokens(const std::string& text, ScanFor what,
                  const std::vector<Seen>& expected) {
  const std::vector<Seen> seen = Scan(text, what);
  // A fatal check: it leaves this helper before the loop could index past the shorter list. The
  // calling test still goes on to its next text.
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

// A sign directly before digits belongs to the number, while the "+" between two strings is a
// token of its own. String text keeps its quotes as written: 'It''s' takes columns 7 to 13, so #13
// starts at 14.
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
  // The twenty nines do not fit in 64 bits, so they come back as a number instead of an integer,
  // without an error. They fill columns 4 to 23, which puts -INF at 25.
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
  // Bytes above 127 count as name characters, so the two-byte character stays inside the name.
  ExpectTokens("ab\xC3\xA9", ScanFor::kName,
               {{K::kName, "ab\xC3\xA9", 1, 1, false}});
  ExpectTokens("a.b", ScanFor::kName, {{K::kName, "a.b", 1, 1, false}});
  // The blank is the last stop here, so "cd" has to end with the text; the line end added in the
  // next case gives it a stop.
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
    // The text has two bytes, so column 3 is the place just after the dot, where the name is
    // missing.
    EXPECT_EQ(e.Column(), 3u);
  }
}

// The runs that are scanned eight bytes at a time end on each side of a
// step: a quote, a line end or a byte above 127 as the 7th, 8th and 9th
// byte of a run.
TEST(TextScanner, StringsEndAtTheirQuoteWhereverItFalls) {
  // The byte that ends a run is its byte n + 1, so these lengths put it at the 7th to the 11th
  // byte.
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
    // The same scanner has just read a string with a doubled quote, so this fails if the flag
    // carries over from one token to the next.
    EXPECT_FALSE(second.doubled_quote);
    EXPECT_TRUE(second.above_ascii);
    // A quote follows the CR, so a scanner that ran past the line end would find a closing quote
    // and raise nothing.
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
  // Thirty-two digits make two full steps of sixteen. The six digits on the next line are too few
  // for a step, so both ways of decoding are used: 16 + 3 = 19 bytes.
  const std::string digits = "0123456789abcdefABCDEF0f1E2d3C4b";
  const std::string text = "{" + digits + "\r\n  " + digits.substr(0, 6) + "}";
  TextScanner sc(reinterpret_cast<const std::uint8_t*>(text.data()),
                 text.size());
  // Makes "{" the current token, which has to happen before the data is read.
  sc.Advance(ScanFor::kValue);
  std::vector<std::uint8_t> out(sc.HexDataBound());
  // The bound is only an upper limit for the buffer; the count returned by ReadHexData cuts it to
  // the bytes decoded.
  out.resize(sc.ReadHexData(out.data()));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{
                     0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xAB, 0xCD,
                     0xEF, 0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x01, 0x23, 0x45}));
  EXPECT_EQ(sc.Current().line, 2u);
  // Two blanks and six digits come before the "}", which is the current token once the data is
  // read.
  EXPECT_EQ(sc.Current().column, 9u);
  // Bytes that pass one test of a digit and not the other: '/', ':', '@',
  // 'G', '`', 'g', and one above 127.
  for (const char bad : std::string("/:@G`g\xC6")) {
    // The "{" is column 1, so digit 0 is column 2. A bad byte at 5 belongs to the pair of digits 4
    // and 5, and 2 + 5 / 2 * 2 gives column 6.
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

}  // namespace
}  // namespace vellox::formtext
