// Strings spelled in UTF-8: every kind of string, in real code pages, with
// the lines split where the code-page spelling splits them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/code_page.h"
#include "formtext/output_buffer.h"
#include "formtext/to_binary/form_compiler.h"
#include "formtext/to_text/convert.h"
#include "formtext/to_text/strings.h"
#include "tests/testing/form_builder.h"

namespace vellox::formtext {
namespace {

ByteView Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string LittleEndian(const std::u16string& s) {
  std::string le;
  for (char16_t c : s) {
    le += static_cast<char>(c & 0xFF);
    le += static_cast<char>(c >> 8);
  }
  return le;
}

enum class Kind { kBytes, kWide, kUtf8 };

std::string Spelled(Kind kind, const std::string& stored, const CodePage& page,
                    Spelling spelling) {
  const Utf8Spelling table(page);
  const Utf8Spelling* utf8 = spelling == Spelling::kUtf8 ? &table : nullptr;
  OutputBuffer out;
  switch (kind) {
    case Kind::kBytes:
      WriteQuotedString(out, Bytes(stored), 0, page, utf8);
      break;
    case Kind::kWide:
      WriteWideString(out, Bytes(stored), 0, page, utf8);
      break;
    case Kind::kUtf8:
      WriteUtf8String(out, Bytes(stored), 0, page, utf8);
      break;
  }
  return std::string(out.View());
}

const std::string a62(62, 'a');
const std::string a63(63, 'a');
// A line break inside a string at level 0: the pieces go one level deeper.
const std::string kBreak = "' +\r\n  '";

TEST(Utf8Spelling, EachKindOfStringInRealCodePages) {
  const CodePage& p1251 = *TableCodePage(1251);
  const CodePage& p1253 = *TableCodePage(1253);
  const CodePage& p932 = *TableCodePage(932);
  const CodePage& p1252 = *TableCodePage(1252);
  struct Case {
    const char* name;
    Kind kind;
    const CodePage& page;
    std::string stored;
    std::string expected;
  } cases[] = {
      // О с н in 1251 are CE F1 ED, U+041E U+0441 U+043D.
      {"8-bit Cyrillic", Kind::kBytes, p1251, "\xCE\xF1\xED",
       "'\xD0\x9E\xD1\x81\xD0\xBD'"},
      // The pair 82 A0 is U+3042, E3 81 82 in UTF-8.
      {"8-bit double-byte pair", Kind::kBytes, p932, "x\x82\xA0y",
       "'x\xE3\x81\x82y'"},
      // 1252's 80 is the euro sign, U+20AC.
      {"8-bit Western", Kind::kBytes, p1252, "5\x80", "'5\xE2\x82\xAC'"},
      {"wide", Kind::kWide, p1252, LittleEndian(u"Caf\u00E9 \u20AC"),
       "'Caf\xC3\xA9 \xE2\x82\xAC'"},
      {"wide surrogate pair on one line", Kind::kWide, p1252,
       LittleEndian(u"a\U0001F600"), "'a\xF0\x9F\x98\x80'"},
      {"UTF-8", Kind::kUtf8, p1251, "\xD0\x9E \xF0\x9F\x98\x80",
       "'\xD0\x9E \xF0\x9F\x98\x80'"},
      {"ASCII is spelled as it is", Kind::kBytes, p932, "Plain", "'Plain'"},
      // Below 32 and the quote stay items, also between characters beyond
      // ASCII.
      {"control characters and the quote", Kind::kBytes, p1251, "\xCE\r\n'\xF1",
       "'\xD0\x9E'#13#10#39'\xD1\x81'"},
      {"wide control characters and the quote", Kind::kWide, p1252,
       LittleEndian(u"\u00E9\t'"), "'\xC3\xA9'#9#39"},
      // 1253 leaves AA undefined; the system gives it U+F8F9.
      {"undefined byte", Kind::kBytes, p1253,
       "a\xAA"
       "b",
       "'a'#63737'b'"},
      // 85 40 is no character of 932; the system gives the pair U+30FB.
      {"undefined pair", Kind::kBytes, p932, "\x85\x40!", "#12539'!'"},
      {"lead byte at the end", Kind::kBytes, p932, "a\x82", "'a'#12539"},
      {"unpaired surrogates", Kind::kWide, p1252,
       LittleEndian(u"a\xD800"
                    u"b\xDC00"),
       "'a'#55296'b'#56320"},
      // Splits: the line holds 64 characters of the code-page spelling.
      {"pair before the limit stays", Kind::kBytes, p932,
       a62 + "\x82\xA0"
             "b",
       "\r\n  '" + a62 + "\xE3\x81\x82" + kBreak + "b'"},
      {"pair across the limit moves to the next line", Kind::kBytes, p932,
       a63 + "\x82\xA0"
             "b",
       "\r\n  '" + a63 + kBreak +
           "\xE3\x81\x82"
           "b'"},
      {"8-bit character of two UTF-8 bytes at the limit", Kind::kBytes, p1251,
       a63 + "\xCE\xF1", "\r\n  '" + a63 + "\xD0\x9E" + kBreak + "\xD1\x81'"},
      {"UTF-8 character on either side of the limit", Kind::kUtf8, p1252,
       a63 + "\xC3\xA9\xC3\xA8",
       "\r\n  '" + a63 + "\xC3\xA9" + kBreak + "\xC3\xA8'"},
      {"surrogate pair before the limit", Kind::kWide, p1252,
       LittleEndian(std::u16string(62, u'a') + u"\U0001F600"
                                               u"b"),
       "\r\n  '" + a62 + "\xF0\x9F\x98\x80" + kBreak + "b'"},
      {"surrogate pair split between two lines", Kind::kWide, p1252,
       LittleEndian(std::u16string(63, u'a') + u"\U0001F600"
                                               u"b"),
       "\r\n  '" + a63 + "'#55357 +\r\n  #56832'b'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Spelled(c.kind, c.stored, c.page, Spelling::kUtf8), c.expected);
  }
}

// The UTF-8 text has as many lines as the code-page one, at every offset of
// a double-byte pair and of a surrogate pair against the limit.
TEST(Utf8Spelling, SplitsWhereTheCodePageSpellingSplits) {
  const CodePage& p936 = *TableCodePage(936);
  for (std::size_t lead = 0; lead < 70; ++lead) {
    SCOPED_TRACE(lead);
    // 中 is D6 D0 in 936.
    std::string bytes(lead, 'a');
    std::u16string wide(lead, u'a');
    for (int i = 0; i < 70; ++i) {
      bytes += "\xD6\xD0";
      wide += u"\u4E2D\U0001F600";
    }
    for (const auto& [kind, stored] :
         {std::pair{Kind::kBytes, bytes},
          std::pair{Kind::kWide, LittleEndian(wide)}}) {
      const std::string plain =
          Spelled(kind, stored, p936, Spelling::kCodePage);
      const std::string utf8 = Spelled(kind, stored, p936, Spelling::kUtf8);
      std::size_t plain_lines = 0, utf8_lines = 0;
      for (char ch : plain) plain_lines += ch == '\n';
      for (char ch : utf8) utf8_lines += ch == '\n';
      EXPECT_EQ(utf8_lines, plain_lines);
      EXPECT_GT(plain_lines, 1u);
    }
  }
}

std::string Text(const std::string& form, const CodePage& page,
                 Spelling spelling) {
  OutputBuffer out;
  ConvertFormBytes(reinterpret_cast<const std::uint8_t*>(form.data()),
                   form.size(), out, page, spelling);
  return std::string(out.View());
}

std::string Compiled(const std::string& text) {
  OutputBuffer out;
  CompileFormText(reinterpret_cast<const std::uint8_t*>(text.data()),
                  text.size(), out);
  return std::string(out.View());
}

// The text in UTF-8, compiled back, gives the characters of the plain text
// again: the 8-bit strings' through the code page, and the others' as they
// were. Names stay as they are stored, in either spelling (here the UTF-8
// of "Ф", as newer designers store names).
TEST(Utf8Spelling, CompilesBackToTheCharactersOfThePlainText) {
  const CodePage& p1251 = *TableCodePage(1251);
  testing::FormBuilder b;
  b.Header().Signature().Object("TForm1", "\xD0\xA4");
  b.Property("Caption").String("\xCE\xF1");
  b.Property("Hint").WideString(u"\u00E9\U0001F600");
  b.Property("Text").Utf8String("\xE2\x82\xAC");
  b.Property("Plain").String("a'b");
  b.End().End();
  const std::string form(b.Bytes().begin(), b.Bytes().end());
  EXPECT_EQ(Text(form, p1251, Spelling::kCodePage),
            "object \xD0\xA4: TForm1\r\n"
            "  Caption = '\xCE\xF1'\r\n"
            "  Hint = '\xE9'#55357#56832\r\n"
            "  Text = #8364\r\n"
            "  Plain = 'a'#39'b'\r\n"
            "end\r\n");
  const std::string utf8 = Text(form, p1251, Spelling::kUtf8);
  EXPECT_EQ(utf8,
            "\xEF\xBB\xBFobject \xD0\xA4: TForm1\r\n"
            "  Caption = '\xD0\x9E\xD1\x81'\r\n"
            "  Hint = '\xC3\xA9\xF0\x9F\x98\x80'\r\n"
            "  Text = '\xE2\x82\xAC'\r\n"
            "  Plain = 'a'#39'b'\r\n"
            "end\r\n");
  // Compiled, the strings beyond ASCII are UTF-8 strings, whose plain text
  // is that of the wide string of their characters: U+041E U+0441 are the
  // 1251 bytes CE F1.
  const std::string again = Compiled(utf8);
  EXPECT_EQ(Text(again, p1251, Spelling::kCodePage),
            "object \xD0\xA4: TForm1\r\n"
            "  Caption = #1054#1089\r\n"
            "  Hint = '\xE9'#55357#56832\r\n"
            "  Text = #8364\r\n"
            "  Plain = 'a'#39'b'\r\n"
            "end\r\n");
  EXPECT_EQ(Text(again, p1251, Spelling::kUtf8), utf8);
}

}  // namespace
}  // namespace vellox::formtext
