// The parts of the picture that stand alone: the table of classes (and its
// page in the docs), the colours, and the escaping of text.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "formtext/output_buffer.h"
#include "formtext/picture/class_table.h"
#include "formtext/picture/palette.h"
#include "formtext/picture/xml_writer.h"

namespace vellox::formtext::picture {
namespace {

// Checks the class table, the colour lookups and the text escaping each by itself, with no form
// parsed or drawn. The class table is held against its own lookup and then against the page in the
// docs, so a change to an entry needs the same change there. Colours and escaping run through
// tables of cases, and a new rule is covered by adding a row.
TEST(PictureClassTable, FindsEachClassInAnyCaseAndNoOther) {
  std::size_t count = 0;
  const ClassDefaults* table = ClassTable(count);
  // An empty table would let the loop below pass without checking anything.
  ASSERT_GT(count, 0u);
  for (std::size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(std::string(table[i].name));
    // Addresses are compared, not contents, so two entries whose names are equal or differ only in
    // case fail here: one lookup cannot return both.
    EXPECT_EQ(FindClass(table[i].name), &table[i]);
    std::string upper(table[i].name);
    for (char& c : upper) c = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    EXPECT_EQ(FindClass(upper), &table[i]);
  }
  // One letter more and one letter less than a class name: neither a prefix nor an extension may
  // match.
  EXPECT_EQ(FindClass("TButton1"), nullptr);
  EXPECT_EQ(FindClass("TButto"), nullptr);
  EXPECT_EQ(FindClass(""), nullptr);
  EXPECT_EQ(FindClass("TMyForm"), nullptr);
}

// The table of docs/pictures.md: a row "| TButton | 75 | 25 | ... |" for
// every class of the table, with its size, and none for another class.
TEST(PictureClassTable, TheDocsShowTheTable) {
  std::ifstream in(VELLOX_SOURCE_DIR "/docs/pictures.md");
  ASSERT_TRUE(in) << "docs/pictures.md";
  std::map<std::string, std::string> rows;
  std::string line;
  while (std::getline(in, line)) {
    // Only lines that begin with "| T" count as rows, so a heading whose first cell starts with T
    // would be read as a class.
    if (line.rfind("| T", 0) != 0) continue;
    std::istringstream cells(line);
    std::string bar, name, width, height;
    // Extraction splits at blanks, so each bar needs a blank on both sides: "| TButton | 75 | 25
    // |" gives TButton, 75 and 25.
    cells >> bar >> name >> bar >> width >> bar >> height;
    rows[name] = width + " " + height;
  }
  std::size_t count = 0;
  const ClassDefaults* table = ClassTable(count);
  std::map<std::string, std::string> expected;
  for (std::size_t i = 0; i < count; ++i) {
    const ClassDefaults& c = table[i];
    // A tab sheet has no size of its own in the docs, and a width of 0 is written "-"; a height is
    // written as it is, even when 0.
    expected[std::string(c.name)] =
        c.look == Look::kTabSheet
            ? "- -"
            : (c.width == 0 ? std::string("-") : std::to_string(c.width)) +
                  " " + std::to_string(c.height);
  }
  // Comparing whole maps catches a missing row, a surplus row and a wrong size at once.
  EXPECT_EQ(rows, expected);
}

TEST(PicturePalette, ColoursByNameAndByValue) {
  // Case is ignored but the whole name must match, prefix included. An unknown name gives the same
  // kNoColor as clNone, so the result does not tell them apart.
  struct Case {
    const char* name;
    std::uint32_t rgb;
  } names[] = {
      {"clBtnFace", 0xF0F0F0},    {"CLRED", 0xFF0000},
      {"clwindow", 0xFFFFFF},     {"clNavy", 0x000080},
      {"cl3DDkShadow", 0x696969}, {"clNone", kNoColor},
      {"clDefault", kNoColor},    {"clBtnFaces", kNoColor},
      {"Red", kNoColor},          {"cl", kNoColor},
  };
  for (const Case& c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NamedColor(c.name), c.rgb);
  }
  // Red is the lowest byte of a stored value and the highest of the result: 0x123456 has blue 12,
  // green 34 and red 56, giving 0x563412. -16777201 is 0xFF00000F in 32 bits, index 15 of the
  // system colours, as is 0x8000000F.
  struct Value {
    // The casts to 32 bits in the rows make the system colours negative; without them 0x8000000F
    // would widen to a positive number.
    std::int64_t stored;
    std::uint32_t rgb;
  } values[] = {
      // $00BBGGRR
      {0x0000FF, 0xFF0000},
      {0x123456, 0x563412},
      // clBtnFace as the newer and the older versions store it.
      {-16777201, 0xF0F0F0},
      {static_cast<std::int32_t>(0x8000000F), 0xF0F0F0},
      // COLOR_MENUBAR is the last index the table has.
      {static_cast<std::int32_t>(0xFF00001E), 0xF0F0F0},
      {static_cast<std::int32_t>(0xFF00001F), kNoColor},
      {0x1FFFFFFF, kNoColor},
      {0x20000000, kNoColor},
  };
  for (const Value& v : values) {
    SCOPED_TRACE(v.stored);
    EXPECT_EQ(IntegerColor(v.stored), v.rgb);
  }
}

// Flush comes before View so that the buffer holds all that was written, and the result is a copy
// because the buffer ends with the call.
std::string Escaped(std::string_view text, std::size_t max_chars) {
  OutputBuffer out;
  XmlWriter w(out);
  w.Text(text, max_chars);
  w.Flush();
  return std::string(out.View());
}

TEST(PictureXml, TextIsEscapedAndCut) {
  constexpr std::size_t kAll = XmlWriter::kUnlimited;
  struct Case {
    const char* name;
    // A std::string, since one case holds a zero byte and needs its length of 5 given.
    std::string text;
    // Counts characters of the source: "&" is one although it becomes five bytes, and the ellipsis
    // comes on top of the limit.
    std::size_t max_chars;
    // EF BF BD is U+FFFD and E2 80 A6 the ellipsis. Literals are split before a letter such as b,
    // which would otherwise be read as another digit of the hex escape.
    std::string escaped;
  } cases[] = {
      {"markup", "<a href=\"x\">&</a>", kAll,
       "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"},
      {"blanks that are characters", "a\tb\nc\rd", kAll, "a&#9;b&#10;c&#13;d"},
      {"controls XML leaves out", std::string("a\0b\x01\x1F", 5), kAll,
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"U+FFFE and U+FFFF, and U+FFFD kept",
       "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", kAll,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"bytes that start no sequence", "\x80x\xC0\xFF", kAll,
       "\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a sequence cut off", "a\xE2\x82", kAll, "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      // Each byte of a malformed sequence starts none.
      {"an overlong form, a surrogate, beyond U+10FFFF",
       "\xE0\x8F\x90"
       "a\xED\xA0\x80"
       "b\xF4\x90\x80\x80",
       kAll,
       std::string("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                   "a") +
           "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
           "b" +
           "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"characters of every length", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       kAll, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"as many characters as allowed", "abc", 3, "abc"},
      {"one more", "abcd", 3, "abc\xE2\x80\xA6"},
      {"cut before an escaped one", "ab&c", 2, "ab\xE2\x80\xA6"},
      {"cut after one", "a&bc", 2, "a&amp;\xE2\x80\xA6"},
      {"cut counts characters, not bytes", "\xC3\xA9\xC3\xA9\xC3\xA9", 2,
       "\xC3\xA9\xC3\xA9\xE2\x80\xA6"},
      // Text is judged eight bytes at a time where it can be: each kind of
      // byte at each place of a block, and cuts within one.
      {"markup in a second block", "0123456789abc&ef<g", kAll,
       "0123456789abc&amp;ef&lt;g"},
      {"a control in the first block", "abcdefg\x01ijklmnop", kAll,
       "abcdefg\xEF\xBF\xBDijklmnop"},
      {"a quote at a block's start", "abcdefgh\"jklmnopq", kAll,
       "abcdefgh&quot;jklmnopq"},
      {"a character of two bytes across blocks", "abcdefg\xC3\xA9ijklmnop",
       kAll, "abcdefg\xC3\xA9ijklmnop"},
      {"cut within a block", "abcdefghijklmnopqrstuvwxyz", 10,
       "abcdefghij\xE2\x80\xA6"},
      {"cut at a block's end", "abcdefghijklmnop", 8, "abcdefgh\xE2\x80\xA6"},
      {"nothing", "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Escaped(c.text, c.max_chars), c.escaped);
  }
}

}  // namespace
}  // namespace vellox::formtext::picture
