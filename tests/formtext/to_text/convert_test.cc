/*
 * Builds binary forms byte by byte with FormBuilder, converts them to text and compares the result
 * with the exact text, or with the exception type and message, that is expected. Most tests walk a
 * table: a case adds one value, record or header to a builder, the loop closes the form around it,
 * and Convert() turns its bytes into a string. Tests of other code pages, text limits or stream
 * input call ConvertFormBytes or ConvertFormResource directly with their own OutputBuffer. Builder
 * calls must follow the order of the binary form: a complete object takes two End() calls, the
 * first after its properties, the second after its children.
 */
#include "formtext/to_text/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/streams.h"
#include "formtext/output_buffer.h"
#include "formtext/to_text/text_writer.h"
#include "tests/testing/expect_throw.h"
#include "tests/testing/fake_code_page.h"
#include "tests/testing/form_builder.h"

namespace vellox::formtext {
namespace {

using testing::ExpectThrow;
using testing::FormBuilder;

// Uses a new OutputBuffer for each call and copies the text out before that buffer is destroyed.
// When the conversion throws, the partial text is lost with the buffer, so tests that look at what
// was kept before a failure declare the buffer themselves.
std::string Convert(const std::vector<std::uint8_t>& bytes) {
  OutputBuffer out;
  ConvertFormBytes(bytes.data(), bytes.size(), out, SingleByteCodePage());
  return std::string(out.View());
}

// Returns a builder by value that stands just before the root object's record. Each case so
// extends its own form, and nothing a case adds can reach the next one.
FormBuilder Form() {
  FormBuilder b;
  b.Header().Signature();
  return b;
}

// One value and its expected text. The function must append exactly one complete value, since the
// test puts the property name before it and the End() calls after it. The text is written for
// level 1: blanks after its line breaks are those of a property that has two blanks itself.
struct ValueCase {
  const char* name;
  std::function<void(FormBuilder&)> value;
  std::string text;
};

// The text of a value whose property is deeper by extra levels: every line
// after the first has 2 * extra more blanks.
std::string Deeper(const std::string& text, std::size_t extra) {
  // The blanks go in after '\n', so CR LF pairs stay whole and a text without line breaks comes
  // back unchanged. With extra = 16, an item that had 4 blanks gets 32 more and starts after 36.
  std::string deeper;
  for (char c : text) {
    deeper += c;
    if (c == '\n') deeper.append(2 * extra, ' ');
  }
  return deeper;
}

// Each value as the one property of a root object, so it sits at level 1,
// and again at level 17, deeper than where a line's blanks are one block.
TEST(ConvertForm, EveryValueKind) {
  // 64 characters are the most a string keeps on the property's own line; cases add one more
  // character to force a split.
  const std::string a64(64, 'a');
  // 128 bytes but 64 characters, while the same characters take 64 bytes in the single-byte code
  // page. A count of bytes instead of characters would split at the wrong place.
  std::string e_acute64;  // UTF-8
  for (int i = 0; i < 64; ++i) e_acute64 += "\xC3\xA9";
  const std::string latin_e64(64, '\xE9');
  const ValueCase cases[] = {
      {"null", [](FormBuilder& b) { b.Null(); }, "Null"},
      {"-1 in one byte", [](FormBuilder& b) { b.Int8(-1); }, "-1"},
      {"-1 in two bytes", [](FormBuilder& b) { b.Int16(-1); }, "-1"},
      {"-1 in four bytes", [](FormBuilder& b) { b.Int32(-1); }, "-1"},
      {"largest one-byte", [](FormBuilder& b) { b.Int8(127); }, "127"},
      {"smallest two-byte", [](FormBuilder& b) { b.Int16(-32768); }, "-32768"},
      {"largest four-byte", [](FormBuilder& b) { b.Int32(2147483647); },
       "2147483647"},
      {"smallest four-byte", [](FormBuilder& b) { b.Int32(-2147483647 - 1); },
       "-2147483648"},
      {"smallest eight-byte",
       [](FormBuilder& b) { b.Int64(-9223372036854775807LL - 1); },
       "-9223372036854775808"},
      {"eight-byte beyond 32 bits", [](FormBuilder& b) { b.Int64(5000000000); },
       "5000000000"},
      {"zero", [](FormBuilder& b) { b.Int8(0); }, "0"},
      {"identifier", [](FormBuilder& b) { b.Ident("alClient"); }, "alClient"},
      {"false", [](FormBuilder& b) { b.Bool(false); }, "False"},
      {"true", [](FormBuilder& b) { b.Bool(true); }, "True"},
      {"nil", [](FormBuilder& b) { b.Nil(); }, "nil"},
      {"string", [](FormBuilder& b) { b.String("abc"); }, "'abc'"},
      {"empty string", [](FormBuilder& b) { b.String(""); }, "''"},
      {"string of 64 characters", [&](FormBuilder& b) { b.String(a64); },
       "'" + a64 + "'"},
      {"string of 65 characters", [&](FormBuilder& b) { b.String(a64 + "b"); },
       "\r\n    '" + a64 + "' +\r\n    'b'"},
      {"string with a quote and a control character",
       [](FormBuilder& b) { b.String("it's\t"); }, "'it'#39's'#9"},
      {"identifier of 40 characters",
       [](FormBuilder& b) {
         // The name has 40 bytes, and the value must come out whole, without quotes.
         b.Ident("Forty_characters_long_identifier_ABCDEFG");
       },
       "Forty_characters_long_identifier_ABCDEFG"},
      {"long string", [](FormBuilder& b) { b.LongString("it's"); },
       "'it'#39's'"},
      {"empty long string", [](FormBuilder& b) { b.LongString(""); }, "''"},
      {"long string of 65 characters",
       [&](FormBuilder& b) { b.LongString(a64 + "b"); },
       "\r\n    '" + a64 + "' +\r\n    'b'"},
      {"wide string", [](FormBuilder& b) { b.WideString(u"\u00E9\u20AC"); },
       "'\xE9'#8364"},
      {"UTF-8 string",
       [](FormBuilder& b) { b.Utf8String("\xC3\xA9\xE2\x82\xAC"); },
       "'\xE9'#8364"},
      {"binary data",
       [](FormBuilder& b) {
         // Three bytes stay on the property's line as upper-case hex digits. The 40 bytes used in
         // TextLimitOfEverySize show the other layout, broken into lines of 32 bytes.
         b.Binary({0x01, 0x02, 0xFF});
       },
       "{0102FF}"},
      {"binary count 0", [](FormBuilder& b) { b.Tag(10).I32(0); }, "{}"},
      {"negative binary count reads nothing more",
       [](FormBuilder& b) { b.Tag(10).I32(-5); }, "{}"},
      {"empty set", [](FormBuilder& b) { b.Set({}); }, "[]"},
      {"set of two",
       [](FormBuilder& b) {
         b.Set({"a", "b"});
       },
       "[a, b]"},
      {"set of a long and a short name",
       [](FormBuilder& b) {
         // The first name has 40 bytes, more than the larger block of 32 that set names are copied
         // in. The one-byte name after it shows that the separator starts right behind the long
         // name's last byte.
         b.Set({"fsStrikeOutAndEverythingElseThatCanBeSet", "x"});
       },
       "[fsStrikeOutAndEverythingElseThatCanBeSet, x]"},
      {"extended 192",
       [](FormBuilder& b) { b.Extended(false, 0x4006, 0xC000000000000000u); },
       "192"},
      {"single nearest to 0.1", [](FormBuilder& b) { b.Single(0x3DCCCCCD); },
       "0.100000001490116s"},
      {"currency 1.5", [](FormBuilder& b) { b.Currency(15000); }, "15000c"},
      {"currency 0", [](FormBuilder& b) { b.Currency(0); }, "0c"},
      {"currency of 15 digits",
       [](FormBuilder& b) { b.Currency(-999999999999999); },
       "-999999999999999c"},
      {"currency of 16 digits",
       [](FormBuilder& b) { b.Currency(-1000000000000000); }, "-1E15c"},
      {"date 1.5", [](FormBuilder& b) { b.Date(0x3FF8000000000000u); }, "1.5d"},
      {"empty list", [](FormBuilder& b) { b.BeginList().End(); }, "()"},
      {"list of two strings",
       [](FormBuilder& b) { b.BeginList().String("a").String("b").End(); },
       "(\r\n    'a'\r\n    'b')"},
      {"UTF-8 strings in a list",
       [](FormBuilder& b) {
         b.BeginList().Utf8String("\xC3\xA9").Utf8String("ab").End();
       },
       "(\r\n    '\xE9'\r\n    'ab')"},
      {"UTF-8 string of 65 characters in a list",
       [&](FormBuilder& b) {
         // The list writes the item's four blanks first, and the split string then begins with a
         // line break of its own. That leaves a line of blanks only, and the two pieces stand one
         // level deeper, after six blanks.
         b.BeginList().Utf8String(e_acute64 + "\xC3\xA9").End();
       },
       "(\r\n    \r\n      '" + latin_e64 + "' +\r\n      '\xE9')"},
      {"lists in a list",
       [](FormBuilder& b) {
         // The three End() calls close the empty list, the middle list and the outer list, in that
         // order. A closing bracket follows the last item without a line break, so the text ends
         // in "()))".
         b.BeginList().BeginList().Int8(1).BeginList().End().End().End();
       },
       "(\r\n    (\r\n      1\r\n      ()))"},
      {"empty collection", [](FormBuilder& b) { b.BeginCollection().End(); },
       "<>"},
      {"collection, second item with index 1",
       [](FormBuilder& b) {
         b.BeginCollection();
         // An item without an index starts directly with BeginList() and gives a bare "item" line.
         b.BeginList().Property("A").Int8(1).End();
         // The index is an integer value placed before the item's BeginList(), and it appears in
         // square brackets. It is taken from the form, not counted.
         b.Int8(1).BeginList().Property("A").Int8(2).End();
         // Closes the collection itself; the items are closed already. The ">" joins the last
         // item's "end" on the same line.
         b.End();
       },
       "<\r\n    item\r\n      A = 1\r\n    end\r\n"
       "    item [1]\r\n      A = 2\r\n    end>"},
      {"item indexes of two and four bytes",
       [](FormBuilder& b) {
         b.BeginCollection();
         // The index is signed, so -1 stays -1 in two bytes. 70000 in the next item is beyond 16
         // bits and needs the four-byte kind. Items without properties still get their "end" line.
         b.Int16(-1).BeginList().End();
         b.Int32(70000).BeginList().End();
         b.End();
       },
       "<\r\n    item [-1]\r\n    end\r\n    item [70000]\r\n    end>"},
      {"list in a collection item",
       [](FormBuilder& b) {
         b.BeginCollection().BeginList();
         // This End() closes the list only; the two on the next line close the item and then the
         // collection. The levels add up: "item" has 4 blanks, L has 6 and the list's 5 has 8.
         b.Property("L").BeginList().Int8(5).End();
         b.End().End();
       },
       "<\r\n    item\r\n      L = (\r\n        5)\r\n    end>"},
      {"UTF-8 string in a collection item",
       [](FormBuilder& b) {
         b.BeginCollection().BeginList();
         b.Property("S").Utf8String("\xE2\x82\xAC").End();
         b.End();
       },
       "<\r\n    item\r\n      S = #8364\r\n    end>"},
      {"collection in a list",
       [](FormBuilder& b) {
         // The End() calls close the item, the collection and the list. The closing signs pile up
         // behind the item's "end" as ">)".
         b.BeginList().BeginCollection().BeginList().End().End().End();
       },
       "(\r\n    <\r\n      item\r\n      end>)"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormBuilder b = Form();
    b.Object("TForm1", "Form1").Property("P");
    c.value(b);
    // The first End() finishes the properties, the second the empty list of children. Without the
    // second the form would be cut short and the conversion would throw.
    b.End().End();
    EXPECT_EQ(Convert(b.Bytes()),
              "object Form1: TForm1\r\n  P = " + c.text + "\r\nend\r\n");

    // Panels P0 to P16 are nested at levels 0 to 16, which puts the property of P16 at level 17
    // with 34 blanks.
    constexpr std::size_t kDepth = 16;
    FormBuilder deep = Form();
    std::string head, tail;
    for (std::size_t level = 0; level <= kDepth; ++level) {
      deep.Object("TPanel", "P" + std::to_string(level));
      // Closes the empty property list of each outer panel, so that the next Object() becomes its
      // child. The innermost panel stays open because the property under test is added to it after
      // the loop.
      if (level < kDepth) deep.End();
      head += std::string(2 * level, ' ') + "object P" + std::to_string(level) +
              ": TPanel\r\n";
      // Each new "end" goes in front, because the deepest object is the first to be closed in the
      // text.
      tail = std::string(2 * level, ' ') + "end\r\n" + tail;
    }
    deep.Property("P");
    c.value(deep);
    deep.End().End();
    for (std::size_t level = 0; level < kDepth; ++level) deep.End().End();
    const std::string blanks(2 * (kDepth + 1), ' ');
    // The expected text was written for level 1, and level 17 is 16 levels deeper, so lines after
    // the first move right by 32 blanks. The first line needs no shift since it follows "P = ".
    EXPECT_EQ(Convert(deep.Bytes()),
              head + blanks + "P = " + Deeper(c.text, kDepth) + "\r\n" + tail);
  }
}

// The text of a root object whose one property P holds value.
std::string PropertyText(const std::string& value) {
  return "object Form1: TForm1\r\n  P = " + value + "\r\nend\r\n";
}

// The argument need not be valid UTF-8: the tests of malformed input pass broken sequences through
// here. The result is the binary form held in a string, which selects the Convert() overload
// below.
std::string Utf8Form(const std::string& utf8) {
  FormBuilder b = Form();
  b.Object("TForm1", "Form1").Property("P").Utf8String(utf8).End().End();
  return std::string(b.Bytes().begin(), b.Bytes().end());
}

// The string holds the bytes of a binary form, not text. It may contain NUL bytes, so the whole
// range is copied and no terminator is looked for.
std::string Convert(const std::string& bytes) {
  return Convert(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// The input is a std::string rather than a pointer because one case contains a NUL, for which it
// gives the length 7 explicitly. The expected text covers the value alone; PropertyText() adds the
// lines around it.
struct Utf8Case {
  const char* name;
  std::string utf8;
  std::string text;
};

// Characters are counted in 16-bit units, so a character above U+FFFF is
// two "#" items and takes two places of a line's 64.
TEST(ConvertForm, Utf8Strings) {
  // The lengths put a two-unit character just before, at or across the 64th place. For example, 62
  // letters and a pair fill exactly 64 places and stay on the property's line.
  const std::string a60(60, 'a'), a61(61, 'a'), a62(62, 'a'), a63(63, 'a');
  const std::string a64(64, 'a');
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600
  // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give 0xD83D = 55357, and its lower
  // ten bits, 0x200, give 0xDE00 = 56832.
  const std::string smile_items = "#55357#56832";
  // 130 bytes for 65 characters, so the split must come after 64 characters, which is byte 128.
  std::string e_acute65;
  for (int i = 0; i < 65; ++i) e_acute65 += "\xC3\xA9";
  // Places are counted through runs and items alike. In smile + a61 + smile, the first pair and
  // the letters take 63 places, so the last pair's first half is the 64th and its second half
  // opens the next line. A value of more than 64 places starts on a new line of its own instead of
  // behind the "=".
  const Utf8Case cases[] = {
      {"empty", "", "''"},
      {"ASCII only", "Caption 1", "'Caption 1'"},
      {"ASCII with a quote, a control character and NUL",
       std::string("it's\t\0x", 7), "'it'#39's'#9#0'x'"},
      {"two bytes: e acute is its single byte", "\xC3\xA9", "'\xE9'"},
      {"three bytes: euro sign", "\xE2\x82\xAC", "#8364"},
      {"four bytes: a surrogate pair", smile, smile_items},
      {"runs around an item", "a\xE2\x82\xACz", "'a'#8364'z'"},
      {"quote and CR after a non-ASCII character", "\xC3\xA9'\r",
       "'\xE9'#39#13"},
      {"U+0080, the least of two bytes", "\xC2\x80", "'\x80'"},
      {"U+00FF in a run, U+0100 an item", "\xC3\xBF\xC4\x80", "'\xFF'#256"},
      {"U+07FF, the most of two bytes", "\xDF\xBF", "#2047"},
      {"U+0800, the least of three bytes", "\xE0\xA0\x80", "#2048"},
      {"U+D7FF and U+E000 around the surrogates", "\xED\x9F\xBF\xEE\x80\x80",
       "#55295#57344"},
      {"U+FFFF, the most of three bytes", "\xEF\xBF\xBF", "#65535"},
      {"a byte order mark is a character like any other", "\xEF\xBB\xBFok",
       "#65279'ok'"},
      {"U+10000, the least of four bytes", "\xF0\x90\x80\x80", "#55296#56320"},
      {"U+10FFFF, the largest character", "\xF4\x8F\xBF\xBF", "#56319#57343"},
      {"64 ASCII characters stay on the property's line", a64, "'" + a64 + "'"},
      {"65 ASCII characters split", a64 + "b",
       "\r\n    '" + a64 + "' +\r\n    'b'"},
      {"65 characters of two bytes split", e_acute65,
       "\r\n    '" + std::string(64, '\xE9') + "' +\r\n    '\xE9'"},
      {"a pair ends the 64th place", a62 + smile,
       "'" + a62 + "'" + smile_items},
      {"pairs at both ends of 64 places", smile + a60 + smile,
       smile_items + "'" + a60 + "'" + smile_items},
      {"a pair on each side of the split", a62 + smile + smile,
       "\r\n    '" + a62 + "'" + smile_items + " +\r\n    " + smile_items},
      {"a pair across the split", smile + a61 + smile,
       "\r\n    " + smile_items + "'" + a61 + "'#55357 +\r\n    #56832"},
      {"a pair across the split after ASCII", a63 + smile,
       "\r\n    '" + a63 + "'#55357 +\r\n    #56832"},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Convert(Utf8Form(c.utf8)), PropertyText(c.text));
  }
}

// Every kind of malformed UTF-8 at the start, in the middle and at the end
// of a string; a cut-off sequence only where the string ends.
TEST(ConvertForm, MalformedUtf8IsAnInvalidPropertyValue) {
  const struct {
    const char* name;
    std::string bytes;
    // Set for sequences that begin correctly and fail only because the string ends. With more text
    // behind them they would fail for another reason, a lead byte followed by a wrong byte, which
    // has its own case.
    bool at_end_only;
  } pieces[] = {
      {"stray continuation byte 80", "\x80", false},
      {"stray continuation byte BF", "\xBF", false},
      {"continuation byte after a whole character", "\xC3\xA9\xA9", false},
      {"overlong C0 80", "\xC0\x80", false},
      {"overlong C1 BF", "\xC1\xBF", false},
      {"overlong U+07FF in three bytes", "\xE0\x9F\xBF", false},
      {"overlong U+FFFF in four bytes", "\xF0\x8F\xBF\xBF", false},
      {"surrogate U+D800", "\xED\xA0\x80", false},
      {"surrogate U+DFFF", "\xED\xBF\xBF", false},
      {"U+110000", "\xF4\x90\x80\x80", false},
      {"byte F5", "\xF5\x80\x80\x80", false},
      {"byte FE", "\xFE", false},
      {"byte FF", "\xFF", false},
      {"lead byte followed by ASCII", "\xE2\x82x", false},
      {"two-byte sequence cut off", "\xC3", true},
      {"three-byte sequence cut off", "\xE2\x82", true},
      {"four-byte sequence cut off", "\xF0\x9F\x98", true},
  };
  // Eight ASCII bytes and a decoded character before, a decoded character
  // and ASCII after.
  const std::string before = "abcdefgh\xC3\xA9";
  const std::string after = "\xE2\x82\xACxyz";
  for (const auto& piece : pieces) {
    SCOPED_TRACE(piece.name);
    // A piece is tried alone and after valid text; a piece that may stand anywhere is also tried
    // before valid text and between two such texts. The broken bytes so fall at different offsets
    // of the string.
    std::vector<std::string> strings = {piece.bytes, before + piece.bytes};
    if (!piece.at_end_only) {
      strings.push_back(piece.bytes + after);
      strings.push_back(before + piece.bytes + after);
    }
    for (const std::string& s : strings) {
      // The size tells the variants apart in a failure report: a piece of n bytes gives strings of
      // n, n + 10, n + 6 and n + 16 bytes, as the text before it has 10 bytes and the text after
      // it 6.
      SCOPED_TRACE(s.size());
      // The string's stored length agrees with its bytes, so even a cut-off sequence is reported
      // as a bad value and not as a read past the end of the input.
      ExpectThrow<EReadError>([&] { Convert(Utf8Form(s)); },
                              kInvalidPropertyValue);
    }
  }
}

// Both strings must spell the same characters, as one expected text serves both. It is written for
// a property at level 1.
struct SameCharactersCase {
  const char* name;
  std::u16string wide;
  std::string utf8;
  std::string text;
};

// A string stored as 16-bit characters and the same characters stored as
// UTF-8, under one property name or as items of a list, give the same
// lines. Strings of ASCII alone take the 8-bit layout when stored as UTF-8,
// so their cases hold its edges: the 64th and 65th places, quotes and
// control characters, and a non-ASCII byte in each block of eight bytes the
// one-run test reads.
TEST(ConvertForm, Utf8AndWideStringsOfTheSameCharactersGiveTheSameLines) {
  // Works for ASCII only: each byte becomes one 16-bit unit of the same value. Bytes of a longer
  // UTF-8 sequence would not be decoded but turned into separate wrong characters.
  const auto widen = [](const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
  };
  const std::string a60(60, 'a'), a61(61, 'a'), a63(63, 'a'), a64(64, 'a');
  // Control characters are written as items, so 64 of them give 128 characters of text and still
  // fit on one line. The limit of 64 counts characters of the value, not of the output.
  const std::string items64(64, '\x01');
  std::string hash1_64;
  for (int i = 0; i < 64; ++i) hash1_64 += "#1";
  // Declared before the table of pages because the table holds only a reference to it.
  const testing::FakeDoubleBytePage double_byte;
  const struct {
    const char* name;
    const CodePage& page;
  } pages[] = {{"single-byte page", SingleByteCodePage()},
               {"double-byte page", double_byte}};
  // In the case cut from hash1_64, 120 characters are 60 items of "#1". Together with 'abcd' they
  // fill 64 places, so the run is cut there and 'efg' goes to the next line.
  const SameCharactersCase cases[] = {
      {"empty", u"", "", "''"},
      {"quote alone", u"'", "'", "#39"},
      {"CR LF", u"\r\n", "\r\n", "#13#10"},
      {"run, items, run", u"a\r\nb", "a\r\nb", "'a'#13#10'b'"},
      {"64 ASCII", widen(a64), a64, "'" + a64 + "'"},
      {"65 ASCII", widen(a64 + "b"), a64 + "b",
       "\r\n    '" + a64 + "' +\r\n    'b'"},
      {"quote in the 64th place", widen(a63 + "'bc"), a63 + "'bc",
       "\r\n    '" + a63 + "'#39 +\r\n    'bc'"},
      {"CR in the 65th place", widen(a64 + "\r"), a64 + "\r",
       "\r\n    '" + a64 + "' +\r\n    #13"},
      {"64 items", widen(items64), items64, hash1_64},
      {"65 items", widen(items64 + "\x01"), items64 + "\x01",
       "\r\n    " + hash1_64 + " +\r\n    #1"},
      {"a run after items cut at the 64th place",
       widen(std::string(60, '\x01') + "abcdefg"),
       std::string(60, '\x01') + "abcdefg",
       "\r\n    " + hash1_64.substr(0, 120) + "'abcd' +\r\n    'efg'"},
      {"e acute among fewer than eight bytes", u"ab\u00E9", "ab\xC3\xA9",
       "'ab\xE9'"},
      {"e acute in the first eight bytes", u"\u00E9ghijklmno",
       "\xC3\xA9ghijklmno", "'\xE9ghijklmno'"},
      {"e acute in the last eight bytes", u"abcdefghi\u00E9",
       "abcdefghi\xC3\xA9", "'abcdefghi\xE9'"},
      {"64 characters in 65 bytes", widen(a63) + u"\u00E9", a63 + "\xC3\xA9",
       "'" + a63 + "\xE9'"},
      {"Latin, Cyrillic, euro sign and a pair",
       u"caf\u00E9 \u0416 \u20AC \U0001F600",
       "caf\xC3\xA9 \xD0\x96 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "'caf\xE9 '#1046' '#8364' '#55357#56832"},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.name);
    for (const SameCharactersCase& c : cases) {
      SCOPED_TRACE(c.name);
      FormBuilder b = Form();
      b.Object("TForm1", "Form1");
      // The same property name is used twice on purpose. Both properties are written, and both
      // lines can then be compared with one expected line.
      b.Property("P").WideString(c.wide).Property("P").Utf8String(c.utf8);
      // The list holds the same two strings once more, since a string in a list has its
      // continuation lines one level deeper.
      b.Property("L").BeginList().WideString(c.wide).Utf8String(c.utf8).End();
      b.End().End();
      OutputBuffer out;
      // Called directly because Convert() is tied to the single-byte page.
      ConvertFormBytes(b.Bytes().data(), b.Bytes().size(), out, page.page);
      const std::string line = "  P = " + c.text + "\r\n";
      // An item starts on its own line after four blanks, and its continuation lines get two more
      // than those of the property. For 65 letters this gives a line of blanks and then two pieces
      // after six blanks.
      const std::string item = "\r\n    " + Deeper(c.text, 1);
      EXPECT_EQ(out.View(), "object Form1: TForm1\r\n" + line + line +
                                "  L = (" + item + item + ")\r\nend\r\n");
    }
  }
}

// The double-byte check at the 64th place is made on the string converted
// to the code page: there U+3042 takes two bytes, so index 65 of the
// converted string is the second byte of U+0081's pair.
TEST(ConvertForm, Utf8StringDoubleByteCheckUsesTheConvertedString) {
  const testing::FakeDoubleBytePage page;
  const std::string a61(61, 'a');
  FormBuilder b = Form();
  b.Object("TForm1", "Form1").Property("P");
  // The value has 66 characters: one, then 61 letters, U+0081 and three letters more. The first
  // line ends after 63 of them, one short of the usual 64. Without the check at that place the x
  // would still stand on the first line.
  b.Utf8String("\xE3\x81\x82" + a61 + "\xC2\x81xyz").End().End();
  OutputBuffer out;
  ConvertFormBytes(b.Bytes().data(), b.Bytes().size(), out, page);
  EXPECT_EQ(out.View(),
            PropertyText("\r\n    #12354'" + a61 + "\x81' +\r\n    'xyz'"));
}

// Numbers of different kinds whose payloads share their bits, and numbers
// that come again, each get their own text.
TEST(ConvertForm, RepeatedNumbersOfEveryKind) {
  FormBuilder b = Form();
  b.Object("TForm1", "Form1");
  // The same 32 bits mean 1 as a single and 1065353216 as a currency. The single comes again after
  // the currency, so a text looked up by the bits alone would show in B or C.
  b.Property("A").Single(0x3F800000);
  b.Property("B").Currency(0x3F800000);
  b.Property("C").Single(0x3F800000);
  b.Property("D").Date(0x3FF0000000000000u);
  // The bits of the date 1 read as an integer are 4607182418800017408. That is more than 15
  // digits, so the text is rounded to 15 and gets an exponent, 4.60718241880002E18.
  b.Property("E").Currency(0x3FF0000000000000);
  // This number and the next share their mantissa and differ only in the exponent, 0x3FFF against
  // 0x4000, which makes them 1 and 2.
  b.Property("F").Extended(false, 0x3FFF, 0x8000000000000000u);
  b.Property("G").Extended(false, 0x4000, 0x8000000000000000u);
  // As a double these bits are negative zero, which is written without a sign. They are also the
  // mantissa bits of the extended numbers in F and G.
  b.Property("H").Date(0x8000000000000000u);
  b.Property("I").Extended(false, 0x3FFF, 0x8000000000000000u);
  b.End().End();
  EXPECT_EQ(Convert(b.Bytes()),
            "object Form1: TForm1\r\n"
            "  A = 1s\r\n"
            "  B = 1065353216c\r\n"
            "  C = 1s\r\n"
            "  D = 1d\r\n"
            "  E = 4.60718241880002E18c\r\n"
            "  F = 1\r\n"
            "  G = 2\r\n"
            "  H = 0d\r\n"
            "  I = 1\r\n"
            "end\r\n");
}

TEST(ConvertForm, SmallFormGivesFortyOneBytes) {
  FormBuilder b;
  // The header is spelled out instead of using Header() and Signature(), so this test pins the
  // byte layout itself: FF, the type 10 in two bytes with the low one first, the name with its
  // NUL, then two bytes of flags and four of size.
  b.U8(0xFF).U8(0x0A).U8(0x00).Raw("TFORM1").U8(0x00).U8(0x30).U8(0x10);
  b.U8(0x00).U8(0x00).U8(0x00).U8(0x00).Raw("TPF0");
  // A name is one length byte and then its characters. The class comes before the object's name
  // here, while the text shows them the other way round.
  b.U8(0x06).Raw("TForm1").U8(0x05).Raw("Form1");
  // 192 does not fit a signed byte, so it takes the two-byte kind, tag 3, with C0 00 stored low
  // byte first. The last two zeros end the properties and the children.
  b.U8(0x04).Raw("Left").U8(0x03).U8(0xC0).U8(0x00).U8(0x00).U8(0x00);
  const std::string text = Convert(b.Bytes());
  EXPECT_EQ(text, "object Form1: TForm1\r\n  Left = 192\r\nend\r\n");
  // The three lines have 22, 14 and 5 bytes, each counted with its CR LF.
  EXPECT_EQ(text.size(), 41u);
}

// Unlike in ValueCase, the text is the complete output, since these cases change the object lines
// themselves.
struct FormCase {
  const char* name;
  std::function<void(FormBuilder&)> body;  // everything after the signature
  std::string text;
};

TEST(ConvertForm, ObjectRecords) {
  const FormCase cases[] = {
      {"no properties, no children",
       [](FormBuilder& b) { b.Object("TForm1", "Form1").End().End(); },
       "object Form1: TForm1\r\nend\r\n"},
      {"empty name", [](FormBuilder& b) { b.Object("TForm1", "").End().End(); },
       "object TForm1\r\nend\r\n"},
      {"inherited with child position",
       [](FormBuilder& b) {
         // The prefix is a set of bits: 1 gives "inherited", 2 announces a child position and 4
         // gives "inline". With 3 = 1 + 2, the position has to follow the prefix as an integer
         // value, before the class name.
         b.Prefix(3).Int8(2).Object("TPanel", "Panel1").End().End();
       },
       "inherited Panel1: TPanel [2]\r\nend\r\n"},
      {"inherited",
       [](FormBuilder& b) { b.Prefix(1).Object("T", "A").End().End(); },
       "inherited A: T\r\nend\r\n"},
      {"inline",
       [](FormBuilder& b) { b.Prefix(4).Object("T", "A").End().End(); },
       "inline A: T\r\nend\r\n"},
      {"inherited wins over inline",
       [](FormBuilder& b) { b.Prefix(5).Object("T", "A").End().End(); },
       "inherited A: T\r\nend\r\n"},
      {"flag 8 has no effect",
       [](FormBuilder& b) { b.Prefix(8).Object("T", "A").End().End(); },
       "object A: T\r\nend\r\n"},
      {"prefix without flags",
       [](FormBuilder& b) { b.Prefix(0).Object("T", "A").End().End(); },
       "object A: T\r\nend\r\n"},
      {"child position in two bytes",
       [](FormBuilder& b) {
         // 6 = 4 + 2, so "inline" and a position are combined. The position is signed and is
         // written as stored, even below zero.
         b.Prefix(6).Int16(-1).Object("T", "A").End().End();
       },
       "inline A: T [-1]\r\nend\r\n"},
      {"child position in four bytes",
       [](FormBuilder& b) {
         // 0xA = 8 + 2: the 8 changes nothing and the 2 asks for a position, so the line begins
         // with a plain "object".
         b.Prefix(0xA).Int32(100000).Object("T", "A").End().End();
       },
       "object A: T [100000]\r\nend\r\n"},
      {"children nest one level deeper",
       [](FormBuilder& b) {
         // This End() closes only the form's properties. Its list of children stays open for A and
         // C.
         b.Object("TForm1", "Form1").Property("Caption").String("x").End();
         b.Object("TA", "A").End();
         // B is complete after its two End() calls. The next one then closes the children of A,
         // which makes C a child of the form and not of A.
         b.Object("TB", "B").Property("Tag").Int8(1).End().End();
         b.End();
         b.Object("TC", "C").End().End();
         b.End();
       },
       "object Form1: TForm1\r\n  Caption = 'x'\r\n  object A: TA\r\n"
       "    object B: TB\r\n      Tag = 1\r\n    end\r\n  end\r\n"
       "  object C: TC\r\n  end\r\nend\r\n"},
      {"bytes after the root object are ignored",
       [](FormBuilder& b) {
         // The extra bytes would be no valid record, which shows that reading stops at the root
         // object's last End().
         b.Object("T", "A").End().End().Raw("\x01\xFF junk");
       },
       "object A: T\r\nend\r\n"},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormBuilder b = Form();
    c.body(b);
    EXPECT_EQ(Convert(b.Bytes()), c.text);
  }
}

TEST(ConvertForm, ResourceHeaders) {
  const std::string name76(76, 'N');
  // A case writes the header alone. The test adds the signature and a small form, so the right
  // text also shows that the header was passed over at its exact length.
  struct HeaderCase {
    const char* name;
    std::function<void(FormBuilder&)> header;
  };
  const HeaderCase cases[] = {
      {"empty name",
       [](FormBuilder& b) { b.U8(0xFF).U16(10).U8(0).U16(0).U32(0); }},
      {"flags and size are not checked",
       [](FormBuilder& b) {
         // The size field says 7 although 10 bytes follow the header, and the flags have each bit
         // set; the form is converted all the same.
         b.U8(0xFF).U16(10).Raw("X").U8(0).U16(0xFFFF).U32(7);
       }},
      {"76-byte name",
       [&](FormBuilder& b) {
         // 76 bytes is the longest name that is accepted. Failures holds the case with one byte
         // more.
         b.U8(0xFF).U16(10).Raw(name76).U8(0).U16(0).U32(0);
       }},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormBuilder b;
    c.header(b);
    b.Signature().Object("T", "A").End().End();
    EXPECT_EQ(Convert(b.Bytes()), "object A: T\r\nend\r\n");
  }
}

// ExpectThrow takes the exception type as a template argument, which a table cannot hold, so a
// case names it by this value and the loop picks the matching call. Rejected headers raise
// EInvalidImage, later trouble EReadError.
enum class Raised { kInvalidImage, kReadError };

// Type and message are both checked, because neither is enough alone: a wrong signature has the
// same message as a rejected header but another type.
struct FailureCase {
  const char* name;
  bool after_signature;  // the bytes follow a valid header and signature
  std::function<void(FormBuilder&)> bytes;
  Raised raised;
  const char* message;
};

TEST(ConvertForm, Failures) {
  // With the three bytes before it this name makes an input of 79 bytes that ends before the NUL.
  // That is a read past the end, whereas a 77th name byte makes the input an invalid image.
  const std::string name76(76, 'N');
  // The first three bytes decide between the two exception types. FF 0A alone is too short and
  // counts as an invalid image; FF 0A 00 is accepted as the start of a header, and only the
  // missing rest fails, as a read error.
  const FailureCase cases[] = {
      {"empty input", false, [](FormBuilder&) {}, Raised::kInvalidImage,
       kInvalidStreamFormat},
      {"one byte", false, [](FormBuilder& b) { b.U8(0xFF); },
       Raised::kInvalidImage, kInvalidStreamFormat},
      {"two bytes that start a header", false,
       [](FormBuilder& b) { b.U8(0xFF).U8(10); }, Raised::kInvalidImage,
       kInvalidStreamFormat},
      {"first byte not FF", false,
       [](FormBuilder& b) {
         b.U8(0xFE).U16(10).U8(0).U16(0).U32(0).Signature();
       },
       Raised::kInvalidImage, kInvalidStreamFormat},
      {"resource type 11", false,
       [](FormBuilder& b) {
         b.U8(0xFF).U16(11).U8(0).U16(0).U32(0).Signature();
       },
       Raised::kInvalidImage, kInvalidStreamFormat},
      {"resource type with a high byte", false,
       [](FormBuilder& b) {
         // The low byte is the accepted 10, so this is refused only if the type is compared as two
         // bytes.
         b.U8(0xFF).U16(0x010A).U8(0).U16(0).U32(0).Signature();
       },
       Raised::kInvalidImage, kInvalidStreamFormat},
      {"name longer than 76 bytes", false,
       [&](FormBuilder& b) {
         // A complete form follows the name, so its 77 bytes are the only reason left for the
         // failure.
         b.U8(0xFF).U16(10).Raw(name76).Raw("X").U8(0).U16(0).U32(0);
         b.Signature().Object("T", "A").End().End();
       },
       Raised::kInvalidImage, kInvalidStreamFormat},
      {"76-byte name in a file of 79 bytes", false,
       [&](FormBuilder& b) { b.U8(0xFF).U16(10).Raw(name76); },
       Raised::kReadError, kStreamReadError},
      {"header of three bytes", false,
       [](FormBuilder& b) { b.U8(0xFF).U16(10); }, Raised::kReadError,
       kStreamReadError},
      {"wrong signature", false, [](FormBuilder& b) { b.Header().Raw("TPF1"); },
       Raised::kReadError, kInvalidStreamFormat},
      {"cut signature", false, [](FormBuilder& b) { b.Header().Raw("TP"); },
       Raised::kReadError, kStreamReadError},
      {"tag 21", true,
       [](FormBuilder& b) { b.Object("T", "A").Property("P").Tag(21); },
       Raised::kReadError, kInvalidPropertyValue},
      {"tag 148, 128 above the UTF-8 string", true,
       [](FormBuilder& b) {
         // 148 is 20 with the top bit set. If that bit were dropped, the string "a" would be
         // accepted, and 'b' would then be taken as a name length of 98, which ends in a read
         // error with another message.
         b.Object("T", "A").Property("P").Tag(148).U32(1).Raw("ab");
       },
       Raised::kReadError, kInvalidPropertyValue},
      {"tag 128", true,
       [](FormBuilder& b) { b.Object("T", "A").Property("P").Tag(128); },
       Raised::kReadError, kInvalidPropertyValue},
      {"tag 255", true,
       [](FormBuilder& b) { b.Object("T", "A").Property("P").Tag(255); },
       Raised::kReadError, kInvalidPropertyValue},
      {"child position that is a string", true,
       [](FormBuilder& b) { b.Prefix(2).String("x").Object("T", "A"); },
       Raised::kReadError, kInvalidPropertyValue},
      {"child position of eight bytes", true,
       [](FormBuilder& b) { b.Prefix(2).Int64(1).Object("T", "A"); },
       Raised::kReadError, kInvalidPropertyValue},
      {"collection item not opened by tag 1", true,
       [](FormBuilder& b) {
         b.Object("T", "A").Property("P").BeginCollection();
         // The first integer is a valid index. The second stands where the item's BeginList() is
         // due, and that is what fails.
         b.Int8(0).Int8(1).End().End();
       },
       Raised::kReadError, kInvalidPropertyValue},
      {"collection item opened by a string", true,
       [](FormBuilder& b) {
         b.Object("T", "A").Property("P").BeginCollection().String("x").End();
       },
       Raised::kReadError, kInvalidPropertyValue},
      {"binary count of 2 GB in a short input", true,
       [](FormBuilder& b) {
         // The data breaks off after 60 bytes, more than one output line of 32 and less than two.
         // The count must be held against the bytes that are there, and the missing ones reported
         // as a read error.
         b.Object("T", "A").Property("P").Tag(10).I32(0x7FFFFFFF);
         b.Raw(std::string(60, '\0'));
       },
       Raised::kReadError, kStreamReadError},
      {"long string of 4 GB", true,
       [](FormBuilder& b) {
         // The length is unsigned, so these bits are a huge string that the input cannot hold. In
         // a binary count a negative number gives an empty value instead.
         b.Object("T", "A").Property("P").Tag(12).U32(0xFFFFFFFF).Raw("abc");
       },
       Raised::kReadError, kStreamReadError},
      {"wide string whose byte size wraps 32 bits", true,
       [](FormBuilder& b) {
         // 0x80000000 characters of two bytes make 2^32 bytes, which is 0 in 32-bit arithmetic.
         // The string would then pass as empty and the letters after it would be read as records.
         b.Object("T", "A").Property("P").Tag(18).U32(0x80000000);
         b.Raw(std::string(8, 'a'));
       },
       Raised::kReadError, kStreamReadError},
      {"wide string of the largest count", true,
       [](FormBuilder& b) {
         b.Object("T", "A").Property("P").Tag(18).U32(0xFFFFFFFF).Raw("abc");
       },
       Raised::kReadError, kStreamReadError},
      {"UTF-8 string one byte short", true,
       [](FormBuilder& b) {
         b.Object("T", "A").Property("P").Tag(20).U32(4).Raw("abc");
       },
       Raised::kReadError, kStreamReadError},
      {"UTF-8 string of the largest length", true,
       [](FormBuilder& b) {
         b.Object("T", "A").Property("P").Tag(20).U32(0xFFFFFFFF).Raw("abc");
       },
       Raised::kReadError, kStreamReadError},
      {"UTF-8 string cut inside a character by the input's end", true,
       [](FormBuilder& b) {
         // Four bytes are promised and three are there. The short input is reported, not the
         // incomplete character, although the same cut at the end of a complete string is an
         // invalid property value.
         b.Object("T", "A").Property("P").Tag(20).U32(4).Raw("a\xE2\x82");
       },
       Raised::kReadError, kStreamReadError},
      {"wide string one byte short", true,
       [](FormBuilder& b) {
         // The count is in characters, so 2 asks for four bytes and three are given.
         b.Object("T", "A").Property("P").Tag(18).U32(2).Raw("a b");
       },
       Raised::kReadError, kStreamReadError},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormBuilder b = c.after_signature ? Form() : FormBuilder();
    c.bytes(b);
    const auto run = [&] { Convert(b.Bytes()); };
    if (c.raised == Raised::kInvalidImage) {
      ExpectThrow<EInvalidImage>(run, c.message);
    } else {
      ExpectThrow<EReadError>(run, c.message);
    }
  }
}

// A form with every value kind, a prefix with a child position and nested
// children.
FormBuilder RichForm() {
  // Several tests share this form with its text in kRichText, so a change to a property here needs
  // the same change there, in the same order.
  FormBuilder b = Form();
  b.Object("TForm1", "Form1");
  b.Property("N").Null();
  b.Property("I8").Int8(-5);
  b.Property("I16").Int16(1000);
  b.Property("I32").Int32(-70000);
  b.Property("I64").Int64(5000000000);
  // The exponent 0x4006 lies 7 above 0x3FFF, the exponent of 1, and the mantissa with its two top
  // bits set is 1.5. 1.5 * 128 = 192.
  b.Property("E").Extended(false, 0x4006, 0xC000000000000000u);
  b.Property("S").String("it's");
  b.Property("Id").Ident("alClient");
  b.Property("F").Bool(false);
  b.Property("T").Bool(true);
  b.Property("B").Binary({0x01, 0x02, 0xFF});
  b.Property("St").Set({"akLeft", "akTop"});
  b.Property("LS").LongString("ab\r\n");
  b.Property("Nl").Nil();
  b.Property("C").BeginCollection();
  // An index of 0 is written as "item [0]", while the next item, which has no index, gives a bare
  // "item".
  b.Int8(0).BeginList().Property("X").Int8(1).End();
  b.BeginList().Property("Y").String("z").End();
  b.End();
  // 0x3F000000 is 0.5 as a 32-bit float.
  b.Property("Sg").Single(0x3F000000);
  // The stored integer itself is written, with a "c" behind it, and is not scaled to a decimal
  // fraction.
  b.Property("Cu").Currency(15000);
  // A date is stored as a double; these bits are 1.5.
  b.Property("D").Date(0x3FF8000000000000u);
  b.Property("W").WideString(u"\u00E9\u20AC");
  b.Property("U").Utf8String("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  b.Property("L").BeginList().Int8(1).String("a").End();
  // Ends the form's properties. It has to come before Panel1, or the panel's record would be read
  // as another property.
  b.End();
  b.Prefix(3).Int16(2).Object("TPanel", "Panel1");
  // Closes only the panel's properties, so that Frame1 becomes its child. The two End() calls
  // after Frame1 close the children of the panel and of the form.
  b.Property("Caption").String("x").End();
  b.Prefix(4).Object("TFrame1", "Frame1").End().End();
  b.End();
  b.End();
  return b;
}

// Lines end in CR LF, and E9 is the code page's single byte for e acute, so this text is not
// UTF-8.
const char kRichText[] =
    "object Form1: TForm1\r\n"
    "  N = Null\r\n"
    "  I8 = -5\r\n"
    "  I16 = 1000\r\n"
    "  I32 = -70000\r\n"
    "  I64 = 5000000000\r\n"
    "  E = 192\r\n"
    "  S = 'it'#39's'\r\n"
    "  Id = alClient\r\n"
    "  F = False\r\n"
    "  T = True\r\n"
    "  B = {0102FF}\r\n"
    "  St = [akLeft, akTop]\r\n"
    "  LS = 'ab'#13#10\r\n"
    "  Nl = nil\r\n"
    "  C = <\r\n"
    "    item [0]\r\n"
    "      X = 1\r\n"
    "    end\r\n"
    "    item\r\n"
    "      Y = 'z'\r\n"
    "    end>\r\n"
    "  Sg = 0.5s\r\n"
    "  Cu = 15000c\r\n"
    "  D = 1.5d\r\n"
    "  W = '\xE9'#8364\r\n"
    "  U = '\xE9'#8364#55357#56832\r\n"
    "  L = (\r\n"
    "    1\r\n"
    "    'a')\r\n"
    "  inherited Panel1: TPanel [2]\r\n"
    "    Caption = 'x'\r\n"
    "    inline Frame1: TFrame1\r\n"
    "    end\r\n"
    "  end\r\n"
    "end\r\n";

// Each conversion has its own output buffer, so a difference between the two texts could only come
// from something kept outside it.
TEST(ConvertForm, RichFormTwiceGivesTheSameText) {
  const std::vector<std::uint8_t> bytes = RichForm().Bytes();
  EXPECT_EQ(Convert(bytes), kRichText);
  EXPECT_EQ(Convert(bytes), kRichText);
}

// Under a text limit of every size up to the whole text, the conversion
// either fits exactly or fails, keeping a beginning of the text: no layout
// asks for more room than it fills, however near the limit it writes.
TEST(ConvertForm, TextLimitOfEverySize) {
  // 40 bytes give one full hex line of 32 and a second one of 8, which covers both the full and
  // the partial line.
  std::vector<std::uint8_t> data(40);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<std::uint8_t>(i);
  }
  const std::string a64(64, 'a');
  // This form adds layouts that RichForm() lacks: a string split over two lines and binary data
  // broken into lines.
  FormBuilder lines = Form();
  lines.Object("TForm1", "Form1");
  lines.Property("P").LongString(a64 + "b").Property("Q").Binary(data);
  lines.Property("R").BeginList().String("x").String("y").End();
  lines.End().End();
  const std::string lines_text =
      "object Form1: TForm1\r\n"
      "  P = \r\n    '" +
      a64 +
      "' +\r\n    'b'\r\n"
      "  Q = {\r\n"
      "    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
      "\r\n    2021222324252627}\r\n"
      "  R = (\r\n    'x'\r\n    'y')\r\n"
      "end\r\n";
  const struct {
    std::vector<std::uint8_t> form;
    std::string text;
  } cases[] = {{RichForm().Bytes(), kRichText}, {lines.Bytes(), lines_text}};
  for (const auto& c : cases) {
    for (std::size_t limit = 0; limit <= c.text.size(); ++limit) {
      SCOPED_TRACE("limit " + std::to_string(limit));
      OutputBuffer out(limit);
      // A limit equal to the text's size must be enough. A layout that asked for even one spare
      // byte would fail here.
      if (limit == c.text.size()) {
        ConvertFormBytes(c.form.data(), c.form.size(), out,
                         SingleByteCodePage());
        EXPECT_EQ(out.View(), c.text);
        continue;
      }
      ExpectThrow<EStreamError>(
          [&] {
            ConvertFormBytes(c.form.data(), c.form.size(), out,
                             SingleByteCodePage());
          },
          kMemoryStreamOutOfMemory);
      // The buffer is declared outside the lambda, so its text can still be read after the
      // exception. What is there must be an unbroken beginning of the full text.
      EXPECT_EQ(out.View(), c.text.substr(0, out.Length()));
      // What fits is kept: only the piece that did not fit is missing. The
      // longest piece of these texts is the hex block, 92 bytes in one
      // append.
      EXPECT_GE(out.Length() + 92, limit);
    }
  }
}

// A property line's blanks and name are copied as blocks where the blanks
// take at most 16 bytes (level 8) and the name at most 16, else one by one;
// a set's names are copied as blocks of 16 or 32 bytes. Names of every size
// at the edges of those blocks, at the levels on both sides of the edge,
// give the same lines; and under a text limit of every size no line asks
// for more room than it was given.
TEST(ConvertForm, NamesAtTheEdgesOfTheirBlocks) {
  // A name's length is stored in one byte, which makes 255 the longest possible. The other sizes
  // are 1 and those around the 16 and 32 byte blocks.
  const std::size_t sizes[] = {1, 15, 16, 17, 31, 32, 33, 255};
  // Properties stand at levels 1 to 10 and have 2 to 20 blanks. Level 8 has 16 of them and level 9
  // has 18, so both ways of writing blanks are used.
  constexpr std::size_t kLevels = 10;
  FormBuilder b = Form();
  std::string head, tail;
  for (std::size_t level = 0; level < kLevels; ++level) {
    const std::string blanks(2 * (level + 1), ' ');
    b.Object("TPanel", "P" + std::to_string(level));
    head += std::string(2 * level, ' ') + "object P" + std::to_string(level) +
            ": TPanel\r\n";
    std::vector<std::string> names;
    std::string set_text;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      // Each size has its own letter, so a byte left over from a neighbouring name shows up in the
      // comparison.
      const std::string name(sizes[i], static_cast<char>('a' + i));
      b.Property(name).Int8(static_cast<std::int8_t>(i));
      head += blanks + name + " = " + std::to_string(i) + "\r\n";
      names.push_back(name);
      set_text += (i == 0 ? "" : ", ") + name;
    }
    // The same names once more as a set, where they are joined by a comma and a blank instead of
    // standing at the start of a line.
    b.Property("S").Set(names);
    head += blanks + "S = [" + set_text + "]\r\n";
    // Ends only the properties, which leaves the panel open so that the next one becomes its
    // child.
    b.End();
    tail = std::string(2 * level, ' ') + "end\r\n" + tail;
  }
  // The ten nested panels each still lack the end of their children. One is closed here, the other
  // nine by the loop.
  b.End();
  for (std::size_t level = 1; level < kLevels; ++level) b.End();
  const std::vector<std::uint8_t> form = b.Bytes();
  const std::string text = head + tail;
  EXPECT_EQ(Convert(form), text);
  // The full size is left out because a limit of that size would not throw.
  for (std::size_t limit = 0; limit < text.size(); ++limit) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    OutputBuffer out(limit);
    ExpectThrow<EStreamError>(
        [&] { ConvertFormBytes(form.data(), form.size(), out,
                               SingleByteCodePage()); },
        kMemoryStreamOutOfMemory);
    EXPECT_EQ(out.View(), text.substr(0, out.Length()));
  }
}

TEST(ConvertForm, EveryTruncationRaises) {
  const std::vector<std::uint8_t> form = RichForm().Bytes();
  for (std::size_t n = 0; n < form.size(); ++n) {
    SCOPED_TRACE("first " + std::to_string(n) + " bytes");
    // The cut is a copy of exactly n bytes and not just a smaller count passed with the whole
    // form. A read past its end therefore cannot quietly find the rest of the form.
    const std::vector<std::uint8_t> cut(form.begin(), form.begin() + n);
    // A cut never changes what the bytes before it mean, so it always ends
    // in a read past the end; only the header probe needs three bytes first.
    if (n < 3) {
      ExpectThrow<EInvalidImage>([&] { Convert(cut); }, kInvalidStreamFormat);
    } else {
      ExpectThrow<EReadError>([&] { Convert(cut); }, kStreamReadError);
    }
  }
}

// Hands out at most three bytes per Read, as a slow pipe might, and reports
// a size that need not be the true one.
class TricklingStream final : public TStream {
 public:
  TricklingStream(std::vector<std::uint8_t> bytes, std::int64_t reported_size)
      : bytes_(std::move(bytes)), reported_size_(reported_size) {}
  // The result is the smallest of the request, 3 and what is left, so a short read does not mean
  // the end; only 0 for a nonzero request does. The position never passes the size, which keeps
  // the unsigned subtraction from wrapping.
  std::size_t Read(void* buffer, std::size_t count) override {
    std::size_t n = std::min<std::size_t>({count, 3, bytes_.size() - pos_});
    std::copy_n(bytes_.data() + pos_, n, static_cast<std::uint8_t*>(buffer));
    pos_ += n;
    return n;
  }
  std::size_t Write(const void*, std::size_t) override { return 0; }
  // Does not move and returns the current position whatever is asked. The stream can only be read
  // forward, and seeking to its end does not reveal its size.
  std::int64_t Seek(std::int64_t, SeekOrigin) override {
    return static_cast<std::int64_t>(pos_);
  }
  std::int64_t Size() override { return reported_size_; }
  void SetSize(std::int64_t) override {}

 private:
  std::vector<std::uint8_t> bytes_;
  std::int64_t reported_size_;
  std::size_t pos_ = 0;
};

// A form whose binary data (100,000 bytes, lines of the bytes 00 to 1F) is
// larger than one read block, and its text.
FormBuilder LargeBinaryForm() {
  std::vector<std::uint8_t> data;
  for (int i = 0; i < 100000; ++i)
    data.push_back(static_cast<std::uint8_t>(i % 32));
  FormBuilder b = Form();
  b.Object("T", "A").Property("P").Binary(data).End().End();
  return b;
}

std::string LargeBinaryText() {
  std::string text = "object A: T\r\n  P = {";
  // 100,000 bytes in lines of 32 are exactly 3125 full lines, so the closing brace follows a
  // complete line.
  for (int line = 0; line < 3125; ++line) {
    text +=
        "\r\n    000102030405060708090A0B0C0D0E0F"
        "101112131415161718191A1B1C1D1E1F";
  }
  return text + "}\r\nend\r\n";
}

TEST(ConvertFormResource, ReadsFromTheCurrentPosition) {
  TMemoryStream input;
  input.Write("skip", 4);
  const std::vector<std::uint8_t> form = RichForm().Bytes();
  input.Write(form.data(), form.size());
  // Writing left the position at the end of the data. It is set behind the four bytes of "skip",
  // which are no valid header: a conversion that started from 0 would throw.
  input.SetPosition(4);
  OutputBuffer out;
  ConvertFormResource(input, out, SingleByteCodePage());
  EXPECT_EQ(out.View(), kRichText);
}

TEST(ConvertFormResource, ReadsEverythingWhateverTheSizeSays) {
  const std::vector<std::uint8_t> form = LargeBinaryForm().Bytes();
  const std::int64_t size = static_cast<std::int64_t>(form.size());
  const struct {
    const char* name;
    // The reported size is wrong in three of the cases, while the text must be complete in each of
    // them. The form is larger than 100,000 bytes, so the size reduced by 70000 is still positive.
    std::int64_t reported;
  } cases[] = {
      {"true size", size},
      {"unknown size", 0},
      {"less than there is", size - 70000},
      {"more than there is", size + 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new stream for each case, since a used one stands at its end and cannot be rewound.
    TricklingStream input(form, c.reported);
    OutputBuffer out;
    ConvertFormResource(input, out, SingleByteCodePage());
    EXPECT_EQ(out.View(), LargeBinaryText());
  }
}

TEST(ConvertFormResource, AppendsToTheText) {
  TMemoryStream input;
  const std::vector<std::uint8_t> form = RichForm().Bytes();
  input.Write(form.data(), form.size());
  input.SetPosition(0);
  OutputBuffer out;
  TextWriter w(out);
  w.Write("kept");
  // The writer has to hand its text to the buffer before the conversion appends its own, so that
  // "kept" stands first.
  w.Flush();
  ConvertFormResource(input, out, SingleByteCodePage());
  EXPECT_EQ(out.View(), std::string("kept") + kRichText);
}

// Records are read a window at a time, and within the last 1024 bytes from a
// copy of them followed by zeros. A form of some 3,000 bytes of property
// records of every kind that stays on its line, with names of 1 to 40 bytes,
// and a child object: its records start before, across and after the point
// where the copy begins, at every offset from it as the names' lengths step.
// The text is the same as anywhere else, and every cut within the last
// window fails as a read past the end, although the zeros after the copy
// would read as an empty name, a Null or the end of a set.
TEST(ConvertForm, RecordsNearTheEndReadFromTheCopyOfTheLastBytes) {
  struct Kind {
    std::function<void(FormBuilder&)> value;
    const char* text;
  };
  const Kind kinds[] = {
      {[](FormBuilder& b) { b.Int8(-7); }, "-7"},
      {[](FormBuilder& b) { b.Int16(-300); }, "-300"},
      {[](FormBuilder& b) { b.Int32(70000); }, "70000"},
      {[](FormBuilder& b) { b.Int64(5000000000); }, "5000000000"},
      {[](FormBuilder& b) { b.Extended(false, 0x3FFF, 0xC000000000000000u); },
       "1.5"},
      {[](FormBuilder& b) { b.Single(0x3F000000); }, "0.5s"},
      {[](FormBuilder& b) { b.Currency(15000); }, "15000c"},
      {[](FormBuilder& b) { b.Date(0x3FF8000000000000u); }, "1.5d"},
      {[](FormBuilder& b) { b.Ident("alClient"); }, "alClient"},
      {[](FormBuilder& b) { b.String("it is"); }, "'it is'"},
      {[](FormBuilder& b) { b.Set({"akLeft", "akTop"}); }, "[akLeft, akTop]"},
      {[](FormBuilder& b) { b.Utf8String("caf\xC3\xA9"); }, "'caf\xE9'"},
      {[](FormBuilder& b) { b.Bool(true); }, "True"},
      {[](FormBuilder& b) { b.Null(); }, "Null"},
  };
  FormBuilder b = Form();
  b.Object("TForm1", "Form1");
  std::string text = "object Form1: TForm1\r\n";
  // Name lengths repeat after 40 records and kinds after 14, so a pair of the two comes back only
  // after 280. The 120 records therefore have 120 different pairs of name length and kind.
  for (std::size_t i = 0; i < 120; ++i) {
    const std::string name(1 + i % 40, static_cast<char>('A' + i % 26));
    const Kind& kind = kinds[i % (sizeof kinds / sizeof kinds[0])];
    b.Property(name);
    kind.value(b);
    text += "  " + name + " = " + kind.text + "\r\n";
  }
  // Ends the properties of the form; the button after it is a child record, so the last bytes hold
  // more than property records.
  b.End();
  b.Object("TButton", "Button1").Property("Left").Int16(8).End().End();
  b.End();
  text += "  object Button1: TButton\r\n    Left = 8\r\n  end\r\nend\r\n";
  const std::vector<std::uint8_t>& form = b.Bytes();
  // An assertion that stops the test, because the loop below starts at the size less 1100, which
  // would wrap to a huge number for a smaller form.
  ASSERT_GT(form.size(), 3000u);
  EXPECT_EQ(Convert(form), text);
  // The cuts cover the last 1100 lengths, somewhat more than the 1024 bytes of the copy. The copy
  // starts at a different byte of the form for each cut, so the input ends at each possible point
  // of the records in that range.
  for (std::size_t n = form.size() - 1100; n < form.size(); ++n) {
    SCOPED_TRACE("first " + std::to_string(n) + " bytes");
    const std::vector<std::uint8_t> cut(form.begin(), form.begin() + n);
    ExpectThrow<EReadError>([&] { Convert(cut); }, kStreamReadError);
  }
}

}  // namespace
}  // namespace vellox::formtext
