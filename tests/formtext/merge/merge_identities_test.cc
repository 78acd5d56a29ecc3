// The two identities of a merge, held across the notations (binary, 8-bit
// text, UTF-8 text, each line end), the string kinds and the code pages, and
// the faults that break them: a merge that keeps no side's bytes where no
// side changed, that compares values by their bytes or their 8-bit text,
// that loses ours' byte-order mark or line ends, or that runs two parts of
// ours together into a text that does not read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"
#include "base/errors.h"
#include "formtext/merge/form_merge.h"
#include "formtext/notation.h"
#include "formtext/to_binary/form_compiler.h"
#include "formtext/to_text/convert.h"
#include "tests/testing/form_builder.h"

namespace vellox::formtext {
namespace {

using testing::FormBuilder;

// The strings of the tables, in UTF-8, UTF-16 and the bytes of the one code
// page that holds them.
// Café; its 1252 bytes are Cafй in 1251.
constexpr char kCafeUtf8[] = "Caf\xC3\xA9";
constexpr char kCafe1252[] = "Caf\xE9";
// Основной
constexpr char kMainUtf8[] =
    "\xD0\x9E\xD1\x81\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBD\xD0\xBE\xD0\xB9";
constexpr char kMain1251[] = "\xCE\xF1\xED\xEE\xE2\xED\xEE\xE9";
constexpr char16_t kMainWide[] =
    u"\u041E\u0441\u043D\u043E\u0432\u043D\u043E\u0439";
// Главный
constexpr char kChiefUtf8[] =
    "\xD0\x93\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xBD\xD1\x8B\xD0\xB9";
constexpr char kChief1251[] = "\xC3\xEB\xE0\xE2\xED\xFB\xE9";
constexpr char16_t kChiefWide[] = u"\u0413\u043B\u0430\u0432\u043D\u044B\u0439";
// Новый
constexpr char kNewUtf8[] = "\xD0\x9D\xD0\xBE\xD0\xB2\xD1\x8B\xD0\xB9";
constexpr char kNew1251[] = "\xCD\xEE\xE2\xFB\xE9";
constexpr char16_t kNewWide[] = u"\u041D\u043E\u0432\u044B\u0439";
// 日本語, 日本 and 語; 932 is Shift-JIS.
constexpr char kJapaneseUtf8[] = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
constexpr char kJapanese932[] = "\x93\xFA\x96\x7B\x8C\xEA";
constexpr char16_t kJapaneseWide[] = u"\u65E5\u672C\u8A9E";
constexpr char kJapanUtf8[] = "\xE6\x97\xA5\xE6\x9C\xAC";
constexpr char kJapan932[] = "\x93\xFA\x96\x7B";
constexpr char16_t kJapanWide[] = u"\u65E5\u672C";
constexpr char kWordUtf8[] = "\xE8\xAA\x9E";
constexpr char kWord932[] = "\x8C\xEA";
constexpr char16_t kWordWide[] = u"\u8A9E";

const std::uint8_t* Data(std::string_view s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

std::string Compile(const std::string& text) {
  OutputBuffer out;
  CompileFormText(Data(text), text.size(), out);
  return std::string(out.View());
}

std::string ToText(const std::string& binary, const CodePage& page,
                   Spelling spelling) {
  OutputBuffer out;
  ConvertFormBytes(Data(binary), binary.size(), out, page, spelling);
  return std::string(out.View());
}

// What decides whether two forms hold the same values.
std::string UtfView(const std::string& binary, const CodePage& page) {
  return ToText(binary, page, Spelling::kUtf8);
}

std::string AsBinary(const std::string& form) {
  return NotationOf(form) == formtext::Notation::kBinary ? form
                                                         : Compile(form);
}

// A text the converter wrote, each CR LF made line_end: the converter
// writes every other CR and LF as a "#" item.
std::string WithLineEnds(const std::string& text, std::string_view line_end) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") == 0) {
      out += line_end;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

using Records = std::function<void(FormBuilder&)>;

// A binary form of the root F of class_name, its properties and then its
// children, with the header the compiler writes: the class in upper case as
// resource name, memory flags 0x1030 and the size of what follows.
std::string Form(
    std::string_view class_name, const Records& properties,
    const Records& children = [](FormBuilder&) {}) {
  FormBuilder body;
  body.Signature().Object(class_name, "F");
  properties(body);
  body.End();
  children(body);
  body.End();
  std::string resource(class_name);
  for (char& c : resource) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  FormBuilder form;
  form.U8(0xFF).U16(10).Raw(resource).U8(0).U16(0x1030);
  form.U32(static_cast<std::uint32_t>(body.Size())).Raw(body.Bytes());
  return std::string(form.Bytes().begin(), form.Bytes().end());
}

std::string Form(const Records& properties) {
  return Form("TForm", properties);
}

struct Outcome {
  std::string result;
  std::vector<MergeConflict> conflicts;
  // The class and message of what the merge raised; empty when it did not.
  std::string error;
};

Outcome Merge(const std::string& base, const std::string& ours,
              const std::string& theirs, const CodePage& page) {
  Outcome m;
  try {
    const FormVersion b(base), o(ours), t(theirs);
    OutputBuffer out;
    MergeForms(b, o, t, /*marker_size=*/7, page, out, m.conflicts);
    m.result = std::string(out.View());
  } catch (const Exception& e) {
    m.error = std::string(e.ClassName()) + ": " + e.Message();
  }
  return m;
}

const CodePage& Page(std::uint32_t number) { return *TableCodePage(number); }

struct Notation {
  const char* name;
  bool text;
  Spelling spelling;
  const char* line_end;
};

// Each line end stands in one spelling, and CR LF in both.
constexpr Notation kNotations[] = {
    {"binary", false, Spelling::kCodePage, ""},
    {"8-bit text", true, Spelling::kCodePage, "\r\n"},
    {"8-bit text with CR line ends", true, Spelling::kCodePage, "\r"},
    {"UTF-8 text", true, Spelling::kUtf8, "\r\n"},
    {"UTF-8 text with LF line ends", true, Spelling::kUtf8, "\n"},
};
constexpr std::size_t kNotationCount = sizeof kNotations / sizeof *kNotations;

// The binary form in each of kNotations, or nothing where that notation
// cannot hold its values: an 8-bit text holds the 16-bit characters up to
// 255 as bytes of the page, which in 1251 are other characters.
std::vector<std::optional<std::string>> InEveryNotation(const std::string& form,
                                                        const CodePage& page) {
  std::vector<std::optional<std::string>> versions;
  for (const Notation& n : kNotations) {
    if (!n.text) {
      versions.emplace_back(form);
      continue;
    }
    const std::string text =
        WithLineEnds(ToText(form, page, n.spelling), n.line_end);
    std::optional<std::string> version;
    try {
      if (UtfView(Compile(text), page) == UtfView(form, page)) version = text;
    } catch (const Exception&) {
    }
    // Binary and UTF-8 text hold every value; a table that skipped them
    // would test nothing there.
    EXPECT_TRUE(version || n.spelling == Spelling::kCodePage) << n.name;
    versions.push_back(std::move(version));
  }
  return versions;
}

// Four strings named prefix and their tag, one of each kind.
void EveryKind(FormBuilder& b, const std::string& prefix, std::string_view s6,
               std::string_view s12, const std::u16string& s18,
               std::string_view s20) {
  b.Property(prefix + "6").String(s6);
  b.Property(prefix + "12").LongString(s12);
  b.Property(prefix + "18").WideString(s18);
  b.Property(prefix + "20").Utf8String(s20);
}

// The same names holding other strings, each in the next kind: the 8-bit
// strings become wide and UTF-8 ones and the others 8-bit ones.
void EveryKindMoved(FormBuilder& b, const std::string& prefix,
                    std::string_view s6, std::string_view s12,
                    const std::u16string& s18, std::string_view s20) {
  b.Property(prefix + "6").WideString(s18);
  b.Property(prefix + "12").Utf8String(s20);
  b.Property(prefix + "18").String(s6);
  b.Property(prefix + "20").LongString(s12);
}

// A form of the identities' tables: the root's Left, then the row's
// values, then a button. The edited form changes Left, the button's
// caption and the row's edited values; every edit changes characters or
// numbers, never only the kind that stores them.
struct FormCase {
  const char* name;
  std::vector<std::uint32_t> pages;
  Records base;
  Records edited;
};

std::string BaseForm(const FormCase& c) {
  return Form(
      "TForm",
      [&](FormBuilder& b) {
        b.Property("Left").Int8(100);
        c.base(b);
      },
      [](FormBuilder& b) {
        b.Object("TButton", "OK").Property("Caption").String("OK").End().End();
      });
}

std::string EditedForm(const FormCase& c) {
  return Form(
      "TForm",
      [&](FormBuilder& b) {
        b.Property("Left").Int16(200);
        c.edited(b);
      },
      [](FormBuilder& b) {
        b.Object("TButton", "OK").Property("Caption").String("Cancel");
        b.End().End();
      });
}

const std::vector<FormCase>& FormCases() {
  static const std::vector<FormCase> cases = {
      {"ASCII strings of every kind, integers wider than they need",
       {1252, 1251, 932},
       [](FormBuilder& b) {
         EveryKind(b, "Kept", "Main", "Hint", u"Wide", "Utf8");
         EveryKind(b, "Edited", "Old", "Old", u"Old", "Old");
         b.Property("Height").Int16(5).Property("Tag").Int16(3);
       },
       [](FormBuilder& b) {
         EveryKind(b, "Kept", "Main", "Hint", u"Wide", "Utf8");
         EveryKindMoved(b, "Edited", "New", "New", u"New", "New");
         b.Property("Height").Int16(5).Property("Tag").Int8(4);
       }},
      {"every value stored as the compiler stores it",
       {1252, 1251, 932},
       [](FormBuilder& b) {
         b.Property("Caption").String("Main").Property("Hint").String("Old");
       },
       [](FormBuilder& b) {
         b.Property("Caption").String("Main").Property("Hint").String("New");
       }},
      {"Latin-1 in every kind",
       {1252},
       [](FormBuilder& b) {
         EveryKind(b, "Kept", kCafe1252, "Cr\xE8me", u"Caf\u00E9", kCafeUtf8);
         EveryKind(b, "Edited", "Th\xE9", "Th\xE9", u"Th\u00E9", "Th\xC3\xA9");
       },
       [](FormBuilder& b) {
         EveryKind(b, "Kept", kCafe1252, "Cr\xE8me", u"Caf\u00E9", kCafeUtf8);
         EveryKindMoved(b, "Edited", "Na\xEFve", "Na\xEFve", u"Na\u00EFve",
                        "Na\xC3\xAFve");
       }},
      {"Cyrillic in every kind",
       {1251},
       [](FormBuilder& b) {
         EveryKind(b, "Kept", kMain1251, kMain1251, kMainWide, kMainUtf8);
         EveryKind(b, "Edited", kChief1251, kChief1251, kChiefWide, kChiefUtf8);
       },
       [](FormBuilder& b) {
         EveryKind(b, "Kept", kMain1251, kMain1251, kMainWide, kMainUtf8);
         EveryKindMoved(b, "Edited", kNew1251, kNew1251, kNewWide, kNewUtf8);
       }},
      {"CJK in every kind",
       {932},
       [](FormBuilder& b) {
         EveryKind(b, "Kept", kJapanese932, kJapanese932, kJapaneseWide,
                   kJapaneseUtf8);
         EveryKind(b, "Edited", kJapan932, kJapan932, kJapanWide, kJapanUtf8);
       },
       [](FormBuilder& b) {
         EveryKind(b, "Kept", kJapanese932, kJapanese932, kJapaneseWide,
                   kJapaneseUtf8);
         EveryKindMoved(b, "Edited", kWord932, kWord932, kWordWide, kWordUtf8);
       }},
      {"Cyrillic and CJK beyond the page, in wide and UTF-8 strings",
       {1252},
       [](FormBuilder& b) {
         EveryKind(b, "Kept", kCafe1252, "Cr\xE8me", kMainWide, kJapaneseUtf8);
         EveryKind(b, "Edited", "Old", "Old", kChiefWide, kJapanUtf8);
       },
       [](FormBuilder& b) {
         EveryKind(b, "Kept", kCafe1252, "Cr\xE8me", kMainWide, kJapaneseUtf8);
         EveryKindMoved(b, "Edited", "New", "New", kWordWide, kNewUtf8);
       }},
      // The 8-bit texts of the edited form write the new characters as
      // bytes that are others in these pages.
      {"Latin-1 added where the page has none",
       {1251, 932},
       [](FormBuilder& b) {
         EveryKind(b, "Kept", "Main", "Hint", u"Wide", "Utf8");
         EveryKind(b, "Edited", "Cafe", "Cafe", u"Cafe", "Cafe");
       },
       [](FormBuilder& b) {
         EveryKind(b, "Kept", "Main", "Hint", u"Wide", "Utf8");
         EveryKindMoved(b, "Edited", "Tea", "Tea", u"Caf\u00E9", kCafeUtf8);
       }},
      {"characters beyond U+FFFF",
       {1252, 1251, 932},
       [](FormBuilder& b) {
         // A surrogate pair in the wide string, four bytes in the UTF-8 one.
         EveryKind(b, "Kept", "Main", "Hint", u"\U0001F600",
                   "\xF0\x9F\x98\x80");
         EveryKind(b, "Edited", "Old", "Old", u"a\U0001F600",
                   "a\xF0\x9F\x98\x80");
       },
       [](FormBuilder& b) {
         EveryKind(b, "Kept", "Main", "Hint", u"\U0001F600",
                   "\xF0\x9F\x98\x80");
         EveryKindMoved(b, "Edited", "New", "New", u"\U0001F642",
                        "\xF0\x9F\x99\x82");
       }},
      // 40273 and 0.547337048607005300, whose text has 15 digits, and 1.5
      // made 2.5.
      {"extended numbers",
       {1252, 1251, 932},
       [](FormBuilder& b) {
         b.Property("Date").Extended(false, 0x400E, 0x9D51000000000000);
         b.Property("Time").Extended(false, 0x3FFE, 0x8C1E47E3A8000203);
         b.Property("Scale").Extended(false, 0x3FFF, 0xC000000000000000);
       },
       [](FormBuilder& b) {
         b.Property("Date").Extended(false, 0x400E, 0x9D51000000000000);
         b.Property("Time").Extended(false, 0x3FFE, 0x8C1E47E3A8000203);
         b.Property("Scale").Extended(false, 0x4000, 0xA000000000000000);
       }},
  };
  return cases;
}

std::string Combination(const FormCase& c, std::uint32_t page,
                        const std::vector<std::size_t>& notations,
                        const std::vector<const char*>& roles) {
  std::string s = std::string(c.name) + ", code page " + std::to_string(page);
  for (std::size_t i = 0; i < roles.size(); ++i) {
    s += std::string(", ") + roles[i] + " " + kNotations[notations[i]].name;
  }
  return s;
}

TEST(MergeIdentities, TheBaseAsTheirsGivesOursByteForByte) {
  for (const FormCase& c : FormCases()) {
    for (const std::uint32_t number : c.pages) {
      const CodePage& page = Page(number);
      const auto bases = InEveryNotation(BaseForm(c), page);
      const auto ours = InEveryNotation(EditedForm(c), page);
      for (std::size_t x = 0; x < kNotationCount; ++x) {
        for (std::size_t y = 0; y < kNotationCount; ++y) {
          if (!bases[x] || !ours[y]) continue;
          SCOPED_TRACE(Combination(c, number, {x, y}, {"base", "ours"}));
          const Outcome m = Merge(*bases[x], *ours[y], *bases[x], page);
          EXPECT_EQ(m.error, "");
          EXPECT_EQ(m.result, *ours[y]);
          EXPECT_TRUE(m.conflicts.empty());
        }
      }
    }
  }
}

// Ours holds the base's values in any notation. Where ours is the base
// byte for byte, the result is theirs. Otherwise a text result keeps ours'
// lines and takes theirs' edits as theirs' lines or as the converted
// values theirs stores, with ours' line ends, which makes it theirs in
// ours' notation where theirs is binary or spelled as ours; a binary result
// keeps ours' records and takes theirs' edited ones, which makes it theirs
// wherever ours' records are the base's and theirs' are the edited form's.
TEST(MergeIdentities, TheBaseAsOursGivesTheirsValues) {
  for (const FormCase& c : FormCases()) {
    const std::string base_form = BaseForm(c);
    const std::string edited = EditedForm(c);
    for (const std::uint32_t number : c.pages) {
      const CodePage& page = Page(number);
      const auto bases = InEveryNotation(base_form, page);
      const auto edits = InEveryNotation(edited, page);
      for (std::size_t x = 0; x < kNotationCount; ++x) {
        for (std::size_t y = 0; y < kNotationCount; ++y) {
          for (std::size_t z = 0; z < kNotationCount; ++z) {
            if (!bases[x] || !bases[y] || !edits[z]) continue;
            SCOPED_TRACE(
                Combination(c, number, {x, y, z}, {"base", "ours", "theirs"}));
            const std::string& base = *bases[x];
            const std::string& ours = *bases[y];
            const std::string& theirs = *edits[z];
            const Outcome m = Merge(base, ours, theirs, page);
            const bool text_result = kNotations[y].text == kNotations[x].text
                                         ? kNotations[z].text
                                         : kNotations[y].text;
            if (ours == base) {
              EXPECT_EQ(m.error, "");
              EXPECT_EQ(m.result, theirs);
            } else if (text_result && !edits[y]) {
              // Ours' 8-bit text cannot hold theirs' edit: the merge may
              // refuse, but never lose a character.
              if (!m.error.empty()) continue;
            } else if (text_result) {
              EXPECT_EQ(m.error, "");
              // Theirs' edits as their own lines, or as the stored values
              // they are. A text in the other spelling stores them as its
              // compile made them, not as the edited form holds them:
              // then only the values below are the same.
              if (!kNotations[z].text ||
                  kNotations[z].spelling == kNotations[y].spelling) {
                EXPECT_EQ(m.result, *edits[y]);
              }
            } else {
              EXPECT_EQ(m.error, "");
              EXPECT_EQ(NotationOf(m.result), formtext::Notation::kBinary);
              if (AsBinary(ours) == base_form && AsBinary(theirs) == edited) {
                EXPECT_EQ(m.result, edited);
              }
            }
            EXPECT_TRUE(m.conflicts.empty());
            if (!m.error.empty()) continue;
            std::string merged_view;
            try {
              merged_view = UtfView(AsBinary(m.result), page);
            } catch (const Exception& e) {
              merged_view = e.Message();
            }
            EXPECT_EQ(merged_view, UtfView(edited, page));
          }
        }
      }
    }
  }
}

// Three versions and the whole result expected, binary or text.
struct ExactCase {
  const char* name;
  std::uint32_t page;
  std::string base;
  std::string ours;
  std::string theirs;
  std::string expected;
  std::size_t conflicts;
};

constexpr char kCafeText[] =
    "\xEF\xBB\xBF"
    "object F: TForm\r\n"
    "  Left = 100\r\n"
    "  Caption = 'Caf\xC3\xA9'\r\n"
    "end\r\n";
constexpr char kCafeLeftText[] =
    "\xEF\xBB\xBF"
    "object F: TForm\r\n"
    "  Left = 200\r\n"
    "  Caption = 'Caf\xC3\xA9'\r\n"
    "end\r\n";

void Cafe(FormBuilder& b) { b.Property("Caption").Utf8String(kCafeUtf8); }
void Left(FormBuilder& b, int left) {
  if (left < 128) {
    b.Property("Left").Int8(static_cast<std::int8_t>(left));
  } else {
    b.Property("Left").Int16(static_cast<std::int16_t>(left));
  }
}
void Dates(FormBuilder& b) {
  b.Property("Date").Extended(false, 0x400E, 0x9D51000000000000);
  b.Property("Time").Extended(false, 0x3FFE, 0x8C1E47E3A8000203);
}

std::string UtfMainText(std::string_view header, std::string_view left,
                        std::string_view caption) {
  return "\xEF\xBB\xBF" + std::string(header) +
         "\r\n  Left = " + std::string(left) + "\r\n  Caption = '" +
         std::string(caption) + "'\r\nend\r\n";
}

std::vector<ExactCase> ExactCases() {
  const std::string main_text =
      UtfMainText("object F: TForm", "100", kMainUtf8);
  const std::string main_1251 =
      "object F: TForm\r\n  Left = 200\r\n  Caption = '" +
      std::string(kMain1251) + "'\r\nend\r\n";
  return {
      // Binary results: what no side changed is ours' record, what theirs
      // changed is theirs' record, each as stored.
      {"a UTF-8 caption no side changed stays tag 20, code page 1251", 1251,
       Compile(kCafeText), Compile(kCafeText), Compile(kCafeLeftText),
       Form([](FormBuilder& b) {
         Left(b, 200);
         Cafe(b);
       }),
       0},
      {"a UTF-8 caption no side changed stays tag 20, code page 1252", 1252,
       Compile(kCafeText), Compile(kCafeText), Compile(kCafeLeftText),
       Form([](FormBuilder& b) {
         Left(b, 200);
         Cafe(b);
       }),
       0},
      {"a UTF-8 caption no side changed stays tag 20 beside ours' edit", 1251,
       Compile(kCafeText), Form([](FormBuilder& b) {
         Left(b, 100);
         Cafe(b);
         b.Property("Tag").Int8(7);
       }),
       Compile(kCafeLeftText), Form([](FormBuilder& b) {
         Left(b, 200);
         Cafe(b);
         b.Property("Tag").Int8(7);
       }),
       0},
      {"extended numbers no side changed keep their ten bytes", 1251,
       Form([](FormBuilder& b) {
         Left(b, 100);
         Dates(b);
       }),
       Form([](FormBuilder& b) {
         Left(b, 100);
         Dates(b);
       }),
       Form([](FormBuilder& b) {
         Left(b, 200);
         Dates(b);
       }),
       Form([](FormBuilder& b) {
         Left(b, 200);
         Dates(b);
       }),
       0},
      {"extended numbers and a UTF-8 string beside ours' edit", 1251,
       Form([](FormBuilder& b) {
         Left(b, 100);
         Dates(b);
         Cafe(b);
       }),
       Form([](FormBuilder& b) {
         Left(b, 100);
         Dates(b);
         Cafe(b);
         b.Property("Tag").Int8(7);
       }),
       Form([](FormBuilder& b) {
         Left(b, 200);
         Dates(b);
         Cafe(b);
       }),
       Form([](FormBuilder& b) {
         Left(b, 200);
         Dates(b);
         Cafe(b);
         b.Property("Tag").Int8(7);
       }),
       0},
      // Ours is binary and the base text, so the result is binary, and
      // ours' records are the base's values in kinds the text does not
      // tell apart.
      {"ours' records in kinds of their own stay as ours stored them", 1251,
       "\xEF\xBB\xBF"
       "object F: TForm\r\n"
       "  Left = 100\r\n"
       "  Hint = 'Hint'\r\n"
       "  Caption = 'Caf\xC3\xA9'\r\n"
       "  Tag = 3\r\n"
       "end\r\n",
       Form([](FormBuilder& b) {
         Left(b, 100);
         b.Property("Hint").LongString("Hint");
         b.Property("Caption").WideString(u"Caf\u00E9");
         b.Property("Tag").Int16(3).Property("Top").Int8(5);
       }),
       "\xEF\xBB\xBF"
       "object F: TForm\r\n"
       "  Left = 200\r\n"
       "  Hint = 'Hint'\r\n"
       "  Caption = 'Caf\xC3\xA9'\r\n"
       "  Tag = 3\r\n"
       "end\r\n",
       Form([](FormBuilder& b) {
         Left(b, 200);
         b.Property("Hint").LongString("Hint");
         b.Property("Caption").WideString(u"Caf\u00E9");
         b.Property("Tag").Int16(3).Property("Top").Int8(5);
       }),
       0},
      {"theirs' edits go out as theirs stored them", 1252,
       "object F: TForm\r\n"
       "  Left = 100\r\n"
       "  Caption = 'Old'\r\n"
       "  Time = 0.5\r\n"
       "end\r\n",
       Form([](FormBuilder& b) {
         Left(b, 100);
         b.Property("Caption").String("Old");
         b.Property("Time").Extended(false, 0x3FFE, 0x8000000000000000);
         b.Property("Top").Int8(5);
       }),
       Form([](FormBuilder& b) {
         Left(b, 100);
         Cafe(b);
         b.Property("Time").Extended(false, 0x3FFE, 0x8C1E47E3A8000203);
       }),
       Form([](FormBuilder& b) {
         Left(b, 100);
         Cafe(b);
         b.Property("Time").Extended(false, 0x3FFE, 0x8C1E47E3A8000203);
         b.Property("Top").Int8(5);
       }),
       0},
      // Values compare by their characters, not by their bytes or their
      // 8-bit text.
      {"an 8-bit Cafй made the wide Café is theirs' edit, code page "
       "1251",
       1251, Form([](FormBuilder& b) {
         Left(b, 100);
         b.Property("Caption").String(kCafe1252);
       }),
       Form([](FormBuilder& b) {
         Left(b, 100);
         b.Property("Caption").String(kCafe1252);
       }),
       Form([](FormBuilder& b) {
         Left(b, 100);
         b.Property("Caption").WideString(u"Caf\u00E9");
       }),
       Form([](FormBuilder& b) {
         Left(b, 100);
         b.Property("Caption").WideString(u"Caf\u00E9");
       }),
       0},
      {"an 8-bit Cafй made the wide Café beside ours' edit", 1251,
       Form([](FormBuilder& b) {
         Left(b, 100);
         b.Property("Caption").String(kCafe1252);
       }),
       Form([](FormBuilder& b) {
         Left(b, 150);
         b.Property("Caption").String(kCafe1252);
       }),
       Form([](FormBuilder& b) {
         Left(b, 100);
         b.Property("Caption").WideString(u"Caf\u00E9");
       }),
       Form([](FormBuilder& b) {
         Left(b, 150);
         b.Property("Caption").WideString(u"Caf\u00E9");
       }),
       0},
      {"theirs' 8-bit text of the base's caption leaves ours' edit alone", 1251,
       main_text, UtfMainText("object F: TForm", "100", kChiefUtf8), main_1251,
       UtfMainText("object F: TForm", "200", kChiefUtf8), 0},
      {"theirs' tag 6 of the base's tag 20 caption leaves ours' edit alone",
       1251, Form([](FormBuilder& b) {
         Left(b, 100);
         b.Property("Caption").Utf8String(kMainUtf8);
       }),
       Form([](FormBuilder& b) {
         Left(b, 100);
         b.Property("Caption").Utf8String(kChiefUtf8);
       }),
       Form([](FormBuilder& b) {
         Left(b, 200);
         b.Property("Caption").String(kMain1251);
       }),
       Form([](FormBuilder& b) {
         Left(b, 200);
         b.Property("Caption").Utf8String(kChiefUtf8);
       }),
       0},
      // Ours' byte-order mark stays first when theirs' root header is taken.
      {"theirs' UTF-8 root header under ours' byte-order mark", 1251, main_text,
       UtfMainText("object F: TForm", "150", kMainUtf8),
       UtfMainText("object F: TMainForm", "100", kMainUtf8),
       UtfMainText("object F: TMainForm", "150", kMainUtf8), 0},
      {"theirs' 8-bit root header under ours' byte-order mark", 1251, main_text,
       UtfMainText("object F: TForm", "150", kMainUtf8),
       "object F: TMainForm\r\n  Left = 100\r\n  Caption = '" +
           std::string(kMain1251) + "'\r\nend\r\n",
       UtfMainText("object F: TMainForm", "150", kMainUtf8), 0},
      // Every line the merge writes ends as ours' lines do.
      {"ours' CR line ends for theirs' LF lines", 1252,
       "object F: TForm\r\n  Left = 1\r\n  Top = 2\r\n  Tag = 3\r\nend\r\n",
       "object F: TForm\r  Left = 10\r  Top = 2\r  Tag = 3\rend\r",
       "object F: TForm\n  Left = 1\n  Top = 20\n  Tag = 3\n  Hint = 'h'\n"
       "end\n",
       "object F: TForm\r  Left = 10\r  Top = 20\r  Tag = 3\r  Hint = 'h'\r"
       "end\r",
       0},
      {"ours' CR line ends for the conflict markers and both other sides", 1252,
       "object F: TForm\r\n  Left = 1\r\n  Top = 2\r\n  Tag = 3\r\nend\r\n",
       "object F: TForm\r  Left = 10\r  Top = 2\r  Tag = 30\rend\r",
       "object F: TForm\n  Left = 1\n  Top = 20\n  Tag = 31\nend\n",
       "object F: TForm\r"
       "  Left = 10\r"
       "  Top = 20\r"
       "<<<<<<< ours\r"
       "  Tag = 30\r"
       "||||||| base\r"
       "  Tag = 3\r"
       "=======\r"
       "  Tag = 31\r"
       ">>>>>>> theirs\r"
       "end\r",
       1},
      {"ours' LF line ends for theirs' CR lines", 1252,
       "object F: TForm\r\n  Left = 1\r\n  Top = 2\r\nend\r\n",
       "object F: TForm\n  Left = 10\n  Top = 2\nend\n",
       "object F: TForm\r  Left = 1\r  Top = 20\r  Hint = 'h'\rend\r",
       "object F: TForm\n  Left = 10\n  Top = 20\n  Hint = 'h'\nend\n", 0},
      {"ours' CR LF line ends for theirs' CR lines", 1252,
       "object F: TForm\r\n  Left = 1\r\n  Top = 2\r\nend\r\n",
       "object F: TForm\r\n  Left = 10\r\n  Top = 2\r\nend\r\n",
       "object F: TForm\r  Left = 1\r  Top = 20\r  Hint = 'h'\rend\r",
       "object F: TForm\r\n  Left = 10\r\n  Top = 20\r\n  Hint = "
       "'h'\r\nend\r\n",
       0},
  };
}

TEST(MergeIdentities, EachPartIsStoredAsItsSideStoredIt) {
  for (const ExactCase& c : ExactCases()) {
    SCOPED_TRACE(c.name);
    const Outcome m = Merge(c.base, c.ours, c.theirs, Page(c.page));
    EXPECT_EQ(m.error, "");
    EXPECT_EQ(m.result, c.expected);
    EXPECT_EQ(m.conflicts.size(), c.conflicts);
  }
}

// One side of every conflict kept: "ours", "base" or "theirs".
std::string Resolve(std::string_view merged, std::string_view side) {
  std::string out;
  std::string_view keeping;
  while (!merged.empty()) {
    const std::size_t end = std::min(merged.find('\n'), merged.size() - 1);
    const std::string_view line = merged.substr(0, end + 1);
    merged.remove_prefix(end + 1);
    if (line.substr(0, 8) == "<<<<<<< ") {
      keeping = "ours";
    } else if (line.substr(0, 8) == "||||||| ") {
      keeping = "base";
    } else if (line.substr(0, 7) == "=======" && line.size() <= 9) {
      keeping = "theirs";
    } else if (line.substr(0, 8) == ">>>>>>> ") {
      keeping = "";
    } else if (keeping.empty() || keeping == side) {
      out += line;
    }
  }
  return out;
}

TEST(MergeIdentities, ByteOrderMarkStandsBeforeAConflictOfTheRoot) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string base = UtfMainText("object F: TForm", "100", kMainUtf8);
  const std::string ours = UtfMainText("object F: TA", "150", kMainUtf8);
  const std::string theirs =
      UtfMainText("object F: TMainForm", "100", kMainUtf8);
  const Outcome m = Merge(base, ours, theirs, Page(1251));
  ASSERT_EQ(m.error, "");
  EXPECT_FALSE(m.conflicts.empty());
  ASSERT_EQ(m.result.substr(0, 3 + 14), bom + "<<<<<<< ours\r\n");
  EXPECT_EQ(m.result.find(bom, 3), std::string::npos) << m.result;
  const std::string_view marked = std::string_view(m.result).substr(3);
  EXPECT_EQ(bom + Resolve(marked, "ours"), ours);
  std::string theirs_view;
  try {
    theirs_view = UtfView(Compile(bom + Resolve(marked, "theirs")), Page(1251));
  } catch (const Exception& e) {
    theirs_view = e.Message();
  }
  EXPECT_EQ(theirs_view.substr(0, 3 + 21), bom + "object F: TMainForm\r\n");
}

// Where ours has two properties on one line and the merge drops the one
// between, what stood before it must not run into what stood after it:
// "X = #0" and "3 = 4" make "#03", a character code, and then a stray "=".
TEST(MergeIdentities, ACleanResultReadsBackOrTheMergeRefuses) {
  struct Case {
    const char* name;
    const char* base;
    const char* ours;
    const char* theirs;
    // The merged values as a text, or nullptr where only reading back is
    // checked.
    const char* values;
  };
  const Case cases[] = {
      {"theirs deletes the property between two of ours on one line",
       "object F: T\r\n  A = 1\r\n  B = 2\r\nend\r\n",
       "object F: T\r\n  A = 1\r\n  X = #0B = 2 3 = 4\r\nend\r\n",
       "object F: T\r\n  A = 1\r\nend\r\n",
       "object F: T\r\n  A = 1\r\n  X = #0\r\n  3 = 4\r\nend\r\n"},
      // What the merge fuzzer makes of the base in its corpus entry
      // properties_run_together.
      {"the fuzzer's lines of two properties, one deleted",
       "object F\n1=#0n=d\nend", "object F\n3=#0n=d\n3=#0n=d\n3=#0n=d\nend",
       "object F\nend", nullptr},
  };
  const CodePage& page = Page(1252);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome m = Merge(c.base, c.ours, c.theirs, page);
    if (!m.error.empty()) continue;
    if (c.values != nullptr) {
      EXPECT_TRUE(m.conflicts.empty());
    }
    for (const char* side : {"ours", "base", "theirs"}) {
      if (m.conflicts.empty() && side != std::string_view("ours")) break;
      SCOPED_TRACE(m.conflicts.empty() ? "clean" : side);
      std::string view;
      try {
        view = UtfView(Compile(Resolve(m.result, side)), page);
      } catch (const Exception& e) {
        ADD_FAILURE() << "the result does not read: " << e.Message() << "\n"
                      << m.result;
        continue;
      }
      if (c.values != nullptr) {
        EXPECT_EQ(view, UtfView(Compile(c.values), page));
      }
    }
  }
}

}  // namespace
}  // namespace vellox::formtext
