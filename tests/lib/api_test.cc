// The C API's one-call conversions, merge, notation test, options and
// errors, each held against what vellox-convert gives for the same input.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/convert_driver.h"
#include "tests/lib/results.h"
#include "tests/testing/fake_platform.h"
#include "tests/testing/form_builder.h"
#include "tests/testing/scoped_env.h"
#include "vellox/vellox.h"

namespace vellox {
namespace {

using testing::FakePlatform;
using testing::FormBuilder;

// Begin and end come from two separate calls, so this relies on b.Bytes() giving the same storage
// both times. The range constructor keeps zero bytes, which binary forms are full of.
std::string Bytes(const FormBuilder& b) {
  return std::string(b.Bytes().begin(), b.Bytes().end());
}

// vellox_options_init has to come first: it fills in the size and the defaults, and only then is
// one field changed. Fixing the page keeps results from depending on the locale of the machine,
// because a code page of 0 means the system's.
vellox_options CodePage1252() {
  vellox_options o;
  vellox_options_init(&o);
  o.code_page = 1252;
  return o;
}

// The length is passed along with the pointer, so zero bytes inside a binary form do not end the
// input.
Result ToText(const std::string& in, const vellox_options& o = CodePage1252()) {
  return Result(vellox_to_text(in.data(), in.size(), &o));
}
Result ToBinary(const std::string& in,
                const vellox_options& o = CodePage1252()) {
  return Result(vellox_to_binary(in.data(), in.size(), &o));
}

// "object F: TForm1" with Left = 192 (a 16-bit integer), binary: the header
// names the class in upper case and, at offset 12 (after FF 0A 00,
// "TFORM1", its zero byte and the flags), holds the size of what follows:
// "TPF0" 4, class 7, name 2, "Left" 5, its value 3, two ends 2.
std::string LeftForm() {
  // 192 is above 127 and so does not fit a signed byte, which is why the value takes 16 bits: one
  // type byte and two bytes of number, the 3 in the sum above.
  FormBuilder b;
  b.Header().Signature().Object("TForm1", "F");
  b.Property("Left").Int16(192).End().End();
  std::string form = Bytes(b);
  // 4 + 7 + 2 + 5 + 3 + 2 = 23. One byte is enough while the sum stays below 256. Tests compare
  // converted binaries with this form byte for byte, so a change to the form's contents needs a
  // new sum here.
  form[12] = 23;
  return form;
}
// The same form as LeftForm, in the spelling the converter gives by default: two blanks of indent
// and CR LF line ends. It serves both as input and as expected output, so the two must be changed
// together.
const char kLeftText[] = "object F: TForm1\r\n  Left = 192\r\nend\r\n";

// A form with an 8-bit caption holding a byte above 127.
std::string CaptionForm(std::string_view caption) {
  // The header's size field is left as the builder wrote it, unlike in LeftForm. These forms are
  // only converted to text and are never the expected bytes of a binary.
  FormBuilder b;
  b.Header().Signature().Object("TForm1", "F");
  b.Property("Caption").String(caption).End().End();
  return Bytes(b);
}

TEST(Conversions, EachDirectionAndEachNotationAsTheProgramGivesThem) {
  const std::string text = kLeftText;
  struct Case {
    const char* name;
    // A function pointer does not carry default arguments, so the loop has to pass the options
    // itself although ToText and ToBinary both have a default for them.
    Result (*convert)(const std::string&, const vellox_options&);
    std::string input;
    std::string expected;
  } cases[] = {
      {"binary to text", ToText, LeftForm(), text},
      {"text stays text", ToText, text, text},
      {"text to binary", ToBinary, text, LeftForm()},
      {"binary stays binary", ToBinary, LeftForm(), LeftForm()},
      {"an 8-bit caption in the code page's bytes", ToText,
       CaptionForm("Caf\xE9"),
       "object F: TForm1\r\n  Caption = 'Caf\xE9'\r\nend\r\n"},
  };
  // Input already in the wanted notation has to come back byte for byte, so a caller may convert
  // without asking first which notation it holds.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Data(c.convert(c.input, CodePage1252())), c.expected);
  }
}

TEST(Conversions, OptionsSpellTheTextAsTheProgramsOptionsDo) {
  vellox_options lf = CodePage1252();
  lf.lf = 1;
  vellox_options utf8 = CodePage1252();
  utf8.utf8 = 1;
  // Copied from utf8 after that flag was set, so only the code page differs. The same byte E9 then
  // reads as U+00E9 in 1252, written C3 A9, and as U+0439 in 1251, written D0 B9.
  vellox_options cyrillic = utf8;
  cyrillic.code_page = 1251;
  const std::string caption = CaptionForm("Caf\xE9");
  struct Case {
    const char* name;
    vellox_options options;
    std::string input;
    // A case that names a code page here must also set it in options, and the other way round,
    // since the library reads one and the program the other.
    std::vector<std::string> args;  // of vellox-convert, the file F.dfm
    std::string expected;
  } cases[] = {
      {"--lf on a binary form",
       lf,
       LeftForm(),
       {"--lf"},
       "object F: TForm1\n  Left = 192\nend\n"},
      {"--lf on a text",
       lf,
       kLeftText,
       {"--lf"},
       "object F: TForm1\n  Left = 192\nend\n"},
      {"--utf8 in 1252",
       utf8,
       caption,
       {"--utf8"},
       "\xEF\xBB\xBFobject F: TForm1\r\n  Caption = 'Caf\xC3\xA9'\r\nend\r\n"},
      {"--utf8 in 1251",
       cyrillic,
       caption,
       {"--utf8", "--code-page=1251"},
       "\xEF\xBB\xBFobject F: TForm1\r\n  Caption = 'Caf\xD0\xB9'\r\nend\r\n"},
      {"--utf8 on a text in the code page",
       utf8,
       "object F: TForm1\r\n  Caption = 'Caf\xE9'\r\nend\r\n",
       {"--utf8"},
       "\xEF\xBB\xBFobject F: TForm1\r\n  Caption = 'Caf\xC3\xA9'\r\nend\r\n"},
      {"--utf8 on a text that does not compile goes through",
       utf8,
       "object F: TForm1\r\n  Left\r\nend\r\n",
       {"--utf8"},
       "object F: TForm1\r\n  Left\r\nend\r\n"},
  };
  // Each case runs twice, through the library and through the program, and both are held against
  // the same expected text. In the last case the text does not compile, so it comes back unchanged
  // and without the UTF-8 mark that the other --utf8 cases gain.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Data(ToText(c.input, c.options)), c.expected);
    FakePlatform p;
    p.files["F.dfm"].content = c.input;
    std::vector<std::string> args = c.args;
    args.push_back("--code-page=1252");
    // The 1251 case already has its own --code-page among its args, so the one just added is taken
    // off again. This must happen before the file name is appended, or pop_back would remove that
    // instead.
    if (c.options.code_page != 1252) args.pop_back();
    args.push_back("F.dfm");
    RunConvert(args, p);
    // With no output option given, the program writes the converted text to the console, so the
    // console must hold the result and nothing else.
    EXPECT_EQ(p.console, c.expected);
  }
}

// The options a caller's struct does not hold take their defaults, and so
// does every field of a struct whose size leaves it out.
TEST(Options, ASmallerStructGetsDefaultsForWhatItLacks) {
  vellox_options all = CodePage1252();
  all.utf8 = 1;
  all.lf = 1;
  const std::string caption = CaptionForm("Caf\xE9");
  struct Case {
    const char* name;
    // Each size is the offset of the first field left out, so offsetof(lf) keeps utf8 and drops
    // lf. A new field placed between existing ones would shift what these cases cover.
    std::size_t size;
    std::string expected;
  } cases[] = {
      {"the whole struct", sizeof(vellox_options),
       "\xEF\xBB\xBFobject F: TForm1\n  Caption = 'Caf\xC3\xA9'\nend\n"},
      {"up to utf8", offsetof(vellox_options, lf),
       "\xEF\xBB\xBFobject F: TForm1\r\n  Caption = 'Caf\xC3\xA9'\r\nend\r\n"},
      {"up to the code page", offsetof(vellox_options, utf8),
       "object F: TForm1\r\n  Caption = 'Caf\xE9'\r\nend\r\n"},
      // The code page cut in half is not read: the system's is taken,
      // which the locale makes 1252.
      {"half the code page", offsetof(vellox_options, code_page) + 2,
       "object F: TForm1\r\n  Caption = 'Caf\xE9'\r\nend\r\n"},
      {"the size alone", sizeof(std::size_t),
       "object F: TForm1\r\n  Caption = 'Caf\xE9'\r\nend\r\n"},
  };
  // Must stay in scope for the whole test: the cases that lose the code page, and the merge below,
  // fall back to the system's page, which this locale makes 1252.
  testing::ScopedEnv locale("LC_ALL", "C");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vellox_options o = all;
    // Only the size shrinks; the fields past it still hold their values. With the size at
    // offsetof(lf), lf is still 1 in memory, yet the text must come out with CR LF.
    o.size = c.size;
    EXPECT_EQ(Data(ToText(caption, o)), c.expected);
  }
  // A merge's marker size is read only when the struct holds it.
  vellox_options markers;
  vellox_options_init(&markers);
  markers.marker_size = 3;
  // The 3 set above now lies just past the end of what the struct claims to hold, so the merge has
  // to use its default of seven signs.
  markers.size = offsetof(vellox_options, marker_size);
  const std::string base = "object F: TForm1\r\n  Tag = 1\r\nend\r\n";
  const std::string ours = "object F: TForm1\r\n  Tag = 2\r\nend\r\n";
  const std::string theirs = "object F: TForm1\r\n  Tag = 3\r\nend\r\n";
  const Result merged(vellox_merge(base.data(), base.size(), ours.data(),
                                   ours.size(), theirs.data(), theirs.size(),
                                   &markers));
  // The first line, "object F: TForm1" and CR LF, is 16 + 2 = 18 bytes, so the marker line starts
  // at 18. It is 7 + 1 + 4 + 2 = 14 bytes long; a marker size of 3 would give "<<< ours" there.
  EXPECT_EQ(Data(merged).substr(18, 14), "<<<<<<< ours\r\n");
}

TEST(Options, CodePageZeroIsTheSystemsAsTheProgramFindsIt) {
  // C0 is a letter of its own in each of the three pages below, so the decoded character shows
  // which page was used. In 932 it is a single-byte katakana, not the first half of a pair.
  const std::string caption = CaptionForm("\xC0");
  vellox_options o;
  vellox_options_init(&o);
  // These two defaults are what the other tests build on: the size covers the whole struct, and
  // page 0 asks for the system's.
  EXPECT_EQ(o.size, sizeof(vellox_options));
  EXPECT_EQ(o.code_page, 0u);
  o.utf8 = 1;
  struct Case {
    const char* locale;
    std::uint32_t page;
    const char* caption;
  } cases[] = {
      {"ru_RU.UTF-8", 1251, "'\xD0\x90'"},     // U+0410
      {"C", 1252, "'\xC3\x80'"},               // U+00C0
      {"ja_JP.UTF-8", 932, "'\xEF\xBE\x80'"},  // U+FF80, a katakana
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // The locale changes with each pass, so the library has to work out the system's page at each
    // call; a value kept from the first pass would fail the second.
    testing::ScopedEnv locale("LC_ALL", c.locale);
    EXPECT_EQ(vellox_system_code_page(), c.page);
    vellox_options numbered = o;
    numbered.code_page = c.page;
    // Page 0 and the page's own number must give the same text. The search after it then pins the
    // character itself, as two equally wrong texts would also be equal.
    EXPECT_EQ(Data(ToText(caption, o)), Data(ToText(caption, numbered)));
    EXPECT_NE(Data(ToText(caption, o)).find(c.caption), std::string::npos)
        << Data(ToText(caption, o));
  }
}

TEST(Merge, CleanAndConflictingMergesAsTheProgramMakesThem) {
  // Builds a version with two properties on separate lines, so that a case can change one, the
  // other or both.
  auto form = [](const char* caption, int left) {
    return std::string("object F: TForm1\r\n  Caption = '") + caption +
           "'\r\n  Left = " + std::to_string(left) + "\r\nend\r\n";
  };
  struct Case {
    const char* name;
    std::string base, ours, theirs;
    std::string expected;
    // One entry for each conflict, in the order reported: the object, the property and the full
    // message.
    std::vector<std::vector<std::string>> conflicts;
  } cases[] = {
      {"each side changes its own property",
       form("x", 1),
       form("a", 1),
       form("x", 2),
       form("a", 2),
       {}},
      {"both sides change the caption",
       form("x", 1),
       form("a", 1),
       form("b", 2),
       "object F: TForm1\r\n"
       "<<<<<<< ours\r\n"
       "  Caption = 'a'\r\n"
       "||||||| base\r\n"
       "  Caption = 'x'\r\n"
       "=======\r\n"
       "  Caption = 'b'\r\n"
       ">>>>>>> theirs\r\n"
       "  Left = 2\r\n"
       "end\r\n",
       {{"F", "Caption", "conflict in object F, property Caption"}}},
      {"a binary ours and a text theirs",
       LeftForm(),
       LeftForm(),
       "object F: TForm1\r\n  Left = 7\r\nend\r\n",
       "object F: TForm1\r\n  Left = 7\r\nend\r\n",
       {}},
  };
  // A property changed on one side only is taken from that side, even beside a conflict: in the
  // second case Left = 2 from theirs stands outside the markers. Binary versions are merged as
  // text, so the third case gives text although ours was binary.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vellox_options o = CodePage1252();
    const Result r(vellox_merge(c.base.data(), c.base.size(), c.ours.data(),
                                c.ours.size(), c.theirs.data(), c.theirs.size(),
                                &o));
    // A merge with conflicts still counts as a success and has data; the conflicts show only in
    // their count and in the markers.
    EXPECT_EQ(Data(r), c.expected);
    // Asserted rather than expected, because the loop below uses the same index for both lists.
    ASSERT_EQ(vellox_result_conflict_count(r.get()), c.conflicts.size());
    FakePlatform p;
    p.files["base"].content = c.base;
    p.files["ours"].content = c.ours;
    p.files["theirs"].content = c.theirs;
    // The exit status is 0 for a clean merge and 1 for one with conflicts. The name given with
    // --name stands in the messages in place of the path of a version.
    EXPECT_EQ(RunConvert({"--merge", "base", "ours", "theirs", "--name",
                          "F.dfm", "--code-page", "1252"},
                         p),
              c.conflicts.empty() ? 0 : 1);
    // The program writes the merge over the ours file, so a binary ours becomes text there.
    EXPECT_EQ(p.files["ours"].content, c.expected);
    std::string lines;
    for (std::size_t i = 0; i < c.conflicts.size(); ++i) {
      EXPECT_STREQ(vellox_result_conflict_object(r.get(), i),
                   c.conflicts[i][0].c_str());
      EXPECT_STREQ(vellox_result_conflict_property(r.get(), i),
                   c.conflicts[i][1].c_str());
      EXPECT_STREQ(vellox_result_conflict_text(r.get(), i),
                   c.conflicts[i][2].c_str());
      lines += "vellox-convert: F.dfm: " + c.conflicts[i][2] + "\n";
    }
    // A clean merge leaves lines empty, so this also requires that the program then prints no
    // error at all.
    EXPECT_EQ(p.standard_error, lines);
    // The first index past the end gives a null pointer, in a merge without conflicts also at
    // index 0.
    EXPECT_EQ(vellox_result_conflict_text(r.get(), c.conflicts.size()),
              nullptr);
  }
}

TEST(Notation, EachKindOfFirstBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    vellox_notation_kind expected;
  } cases[] = {
      {"a form's resource header", LeftForm(), VELLOX_NOTATION_BINARY},
      {"a header whose type 10 became CR LF", "\xFF\x0D\x0A\x00",
       VELLOX_NOTATION_OTHER_RESOURCE},
      {"the signature alone", "TPF0\x06TForm1",
       VELLOX_NOTATION_HEADERLESS_BINARY},
      {"a text after a mark and a blank line",
       "\xEF\xBB\xBF\r\n  inherited F: TForm1\r\nend\r\n",
       VELLOX_NOTATION_TEXT},
      {"a keyword without a blank after it", "objectF",
       VELLOX_NOTATION_NEITHER},
      {"nothing", "", VELLOX_NOTATION_NEITHER},
  };
  // For a text, a UTF-8 mark, blank lines and indentation before the keyword are skipped, and
  // inherited counts as well as object. The keyword needs a blank after it, so "objectF" is not a
  // form.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vellox_notation(c.bytes.data(), c.bytes.size()), c.expected);
  }
  // A null pointer with size 0 is allowed and reads like empty input.
  EXPECT_EQ(vellox_notation(nullptr, 0), VELLOX_NOTATION_NEITHER);
}

// The error line vellox-convert prints for the file F.dfm holding input,
// run with args, without "vellox-convert: F.dfm" and what follows it up to
// the report, and without its line end.
std::string ProgramReport(std::vector<std::string> args,
                          const std::string& input) {
  FakePlatform p;
  p.files["F.dfm"].content = input;
  args.push_back("F.dfm");
  RunConvert(args, p);
  const std::string prefix = "vellox-convert: F.dfm";
  // The 3 stands for a separator, at least one character of report and the line end. With that
  // many, the substr, pop_back and report[0] below stay in range. Otherwise the whole error output
  // is returned, so that the failed comparison shows it.
  if (p.standard_error.compare(0, prefix.size(), prefix) != 0 ||
      p.standard_error.size() < prefix.size() + 3 ||
      p.standard_error.back() != '\n') {
    return "unexpected: " + p.standard_error;
  }
  // Drops the separator after the file name. If a blank follows, it goes too, so "F.dfm: Stream
  // read error" and "F.dfm:2:8: expected" both leave the bare report. Later lines of the error
  // output are kept, so they must match as well.
  std::string report = p.standard_error.substr(prefix.size() + 1);
  report.pop_back();
  if (report[0] == ' ') report.erase(0, 1);
  return report;
}

TEST(Errors, FailuresAsTheProgramReportsThem) {
  // The form cut off inside its first property's name: 16 bytes of header,
  // "TPF0", the class and name strings, then 3 bytes of "Left".
  const std::string cut = LeftForm().substr(0, 16 + 4 + 7 + 2 + 3);
  // A line-end conversion turned the LF at offset 1, in the resource
  // type, into CR LF.
  std::string damaged = LeftForm();
  // FF 0A 00 becomes FF 0D 0A 00, which also moves everything after it up by one byte.
  damaged.replace(1, 1, "\r\n");
  const char kCrLfHint[] =
      "the file holds CR LF byte pairs, and a line-end conversion (git's "
      "core.autocrlf, an editor) is the commonest way binary forms are "
      "damaged";
  const char kHeaderlessHint[] =
      "the file begins with the signature TPF0 without the resource header "
      "that binary forms start with";
  struct Case {
    const char* name;
    bool to_binary;
    // The literals are split after \x01 because the F that follows is a hex digit and would
    // otherwise be read as part of the escape.
    std::string input;
    const char* class_name;
    // Null here, and in text below, means that the wording is not pinned by the case; the
    // comparison with the program's report still covers the text.
    const char* message;
    const char* hint;
    // Both are 0 when the error has no place in a text, as for binary input. For a text they count
    // from 1: in "  Left 192" the two blanks, Left and one more blank fill columns 1 to 7, so 192
    // stands at 8.
    std::size_t line, column;
    const char* text;
  } cases[] = {
      {"a damaged binary", false, cut, "EReadError", "Stream read error", "", 0,
       0, "Stream read error (EReadError)"},
      {"a binary a line-end conversion damaged", false, damaged,
       "EInvalidImage", "Invalid stream format", kCrLfHint, 0, 0, nullptr},
      {"the signature alone, to text", false,
       "TPF0\x06TForm1\x01"
       "F\x00\x00",
       "EInvalidImage", "Invalid stream format", kHeaderlessHint, 0, 0,
       nullptr},
      {"a text with a syntax error", true,
       "object F: TForm1\r\n  Left 192\r\nend\r\n", "EParserError",
       "expected '=' after the property name", "", 2, 8,
       "2:8: expected '=' after the property name"},
      {"the signature alone, to binary", true,
       std::string("TPF0\x06TForm1\x01"
                   "F\x00\x00",
                   15),
       "EParserError", nullptr, kHeaderlessHint, 1, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = c.to_binary ? ToBinary(c.input) : ToText(c.input);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(vellox_result_ok(r.get()), 0);
    // Starts at 1 so that the 0 expected below can only have been written by the call.
    std::size_t size = 1;
    EXPECT_EQ(vellox_result_data(r.get(), &size), nullptr);
    EXPECT_EQ(size, 0u);
    const vellox_error* e = vellox_result_get_error(r.get());
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(vellox_error_class(e), c.class_name);
    if (c.message != nullptr) {
      EXPECT_STREQ(vellox_error_message(e), c.message);
    }
    // An error without a hint gives an empty string, not a null pointer, which this comparison
    // would reject.
    EXPECT_STREQ(vellox_error_hint(e), c.hint);
    EXPECT_EQ(vellox_error_line(e), c.line);
    EXPECT_EQ(vellox_error_column(e), c.column);
    if (c.text != nullptr) {
      EXPECT_STREQ(vellox_error_text(e), c.text);
    }
    // The short way to the message, without the error object, has to give the same text.
    EXPECT_STREQ(vellox_result_error(r.get()), vellox_error_text(e));
    // The same page that ToText and ToBinary use by default, so both sides read the input alike.
    std::vector<std::string> args = {"--code-page", "1252"};
    if (c.to_binary) args.push_back("-b");
    EXPECT_EQ(vellox_error_text(e), ProgramReport(args, c.input));
  }
}

TEST(Errors, AnUnknownCodePageIsRefusedWithTheProgramsMessage) {
  vellox_options o;
  vellox_options_init(&o);
  o.code_page = 1200;
  FakePlatform p;
  // The fake platform holds no F.dfm, yet the page is what gets reported: bad options are refused,
  // with status 2, before the file matters.
  EXPECT_EQ(RunConvert({"--code-page", "1200", "F.dfm"}, p), 2);
  // Only the first line carries the message; what may follow it is left out of the comparison.
  const std::string usage_line =
      p.standard_error.substr(0, p.standard_error.find('\n'));
  const std::string message =
      usage_line.substr(std::string("vellox-convert: ").size());
  EXPECT_EQ(message,
            "unknown code page 1200; known are 874, 932, 936, 949, 950, "
            "1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258");
  // A form that converts and merges cleanly, so that the code page is the only thing the three
  // calls can refuse.
  const std::string text = kLeftText;
  const Result results[] = {
      Result(vellox_to_text(text.data(), text.size(), &o)),
      Result(vellox_to_binary(text.data(), text.size(), &o)),
      Result(vellox_merge(text.data(), text.size(), text.data(), text.size(),
                          text.data(), text.size(), &o)),
  };
  for (const Result& r : results) {
    const vellox_error* e = vellox_result_get_error(r.get());
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(vellox_error_class(e), "EArgumentError");
    EXPECT_EQ(vellox_error_message(e), message);
    // The library adds the class in parentheses, which the program's usage line does not have.
    EXPECT_EQ(vellox_error_text(e), message + " (EArgumentError)");
    EXPECT_STREQ(vellox_error_hint(e), "");
  }
}

TEST(Errors, AMergeNamesWhatTheProgramNamesOfAVersionThatFails) {
  const std::string good = kLeftText;
  std::string damaged = LeftForm();
  damaged.replace(1, 1, "\r\n");
  const std::string broken_text = "object F: TForm1\r\n  Left = \r\nend\r\n";
  const vellox_options o = CodePage1252();
  struct Case {
    const char* name;
    std::string base, ours, theirs;
    // Also the name of the file in the fake platform. Without --name the program's error begins
    // with that path, which shows which version failed.
    const char* failing;  // the version the program names
  } cases[] = {
      {"a damaged binary base", damaged, good, good, "base"},
      {"a text ours that does not compile", good, broken_text, good, "ours"},
      {"an empty theirs", good, good, "", "theirs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r(vellox_merge(c.base.data(), c.base.size(), c.ours.data(),
                                c.ours.size(), c.theirs.data(), c.theirs.size(),
                                &o));
    ASSERT_EQ(vellox_result_ok(r.get()), 0);
    // Unlike a merge with conflicts, a failed one has no data to mark, and its count stays 0.
    EXPECT_EQ(vellox_result_conflict_count(r.get()), 0u);
    FakePlatform p;
    p.files["base"].content = c.base;
    p.files["ours"].content = c.ours;
    p.files["theirs"].content = c.theirs;
    EXPECT_EQ(
        RunConvert({"--merge", "base", "ours", "theirs", "--code-page", "1252"},
                   p),
        2);
    const std::string name = std::string("vellox-convert: ") + c.failing;
    ASSERT_EQ(p.standard_error.compare(0, name.size(), name), 0)
        << p.standard_error;
    // The same trimming as in ProgramReport, with the failing version's name in place of F.dfm.
    // What is left must equal the library's error text, which does not begin with that name.
    std::string report = p.standard_error.substr(name.size() + 1);
    if (report[0] == ' ') report.erase(0, 1);
    report.pop_back();
    EXPECT_EQ(vellox_result_error(r.get()), report);
  }
  vellox_options markers = o;
  // One past the highest size allowed. All three versions are the same good text, so nothing else
  // can make the merge fail.
  markers.marker_size = 1001;
  const Result r(vellox_merge(good.data(), good.size(), good.data(),
                              good.size(), good.data(), good.size(), &markers));
  EXPECT_STREQ(vellox_result_error(r.get()),
               "a marker size needs a number from 1 to 1000 (EArgumentError)");
}

// A NULL result is what a call gives when there was no memory even for a
// result; each accessor takes it as the out-of-memory error.
TEST(Errors, ANullResultReadsAsOutOfMemory) {
  EXPECT_EQ(vellox_result_ok(nullptr), 0);
  std::size_t size = 1;
  EXPECT_EQ(vellox_result_data(nullptr, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_STREQ(vellox_result_error(nullptr), "Out of memory (EOutOfMemory)");
  // Even for a null result the error is a real object that the accessors can read, so callers need
  // no separate branch for it.
  const vellox_error* e = vellox_result_get_error(nullptr);
  EXPECT_STREQ(vellox_error_class(e), "EOutOfMemory");
  EXPECT_STREQ(vellox_error_message(e), "Out of memory");
  EXPECT_EQ(vellox_result_conflict_count(nullptr), 0u);
  // The function answers for the linked library and the macro for the header this test was
  // compiled with, so a mismatch between the two shows here.
  EXPECT_STREQ(vellox_version(), VELLOX_VERSION_STRING);
}

}  // namespace
}  // namespace vellox
