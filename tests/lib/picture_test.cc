// The C API's pictures, each held against what vellox-convert draws for the
// same forms, and their errors against what it reports.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/convert_driver.h"
#include "tests/lib/results.h"
#include "tests/testing/fake_platform.h"
#include "tests/testing/form_builder.h"
#include "vellox/vellox.h"

namespace vellox {
namespace {

using testing::FakePlatform;
using testing::FormBuilder;

// Draws small forms through the C API and runs the converter on the same bytes, then requires both
// to give the same picture or the same error. CaptionForm builds the binary input and CodePage the
// options, while RunProgram hands the files to a fake platform and collects what the converter
// wrote. The first test compares pictures, of one form and of two versions; the second cuts the
// file name off the converter's message and compares the rest with the library's error.
vellox_options CodePage(std::uint32_t number) {
  vellox_options o;
  vellox_options_init(&o);
  o.code_page = number;
  return o;
}

// A form whose caption is an 8-bit string, binary.
std::string CaptionForm(const std::string& caption) {
  FormBuilder b;
  b.Header().Signature().Object("TForm1", "F");
  // The End here closes the property list of F, so B lands in its list of children. B needs two
  // Ends, for its properties and its children, and the last End closes the children of F.
  b.Property("Caption").String(caption).End();
  b.Object("TButton", "B").Property("Left").Int8(8).End().End();
  b.End();
  return std::string(b.Bytes().begin(), b.Bytes().end());
}

// What vellox-convert writes on standard output and standard error for
// args, with the files given.
struct Program {
  std::string out, err;
  int code;
};
Program RunProgram(
    const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& files) {
  // A new platform for each run, so that neither files nor output carry over from one run to the
  // next.
  FakePlatform p;
  for (const auto& [name, content] : files) p.files[name].content = content;
  // The run comes before the return because the braces there are evaluated from left to right: a
  // call placed last in them would come after the output was copied.
  const int code = RunConvert(args, p);
  return {p.console, p.standard_error, code};
}

TEST(Pictures, AsTheProgramDrawsThem) {
  const std::string form = CaptionForm("Caf\xE9");
  const std::string text =
      "object F: TForm1\r\n  Caption = 'Caf\xE9'\r\n"
      "  object B: TButton\r\n    Left = 9\r\n  end\r\nend\r\n";
  const vellox_options o = CodePage(1252);
  const Result svg(vellox_svg(form.data(), form.size(), &o));
  const std::string picture = Data(svg);
  EXPECT_EQ(picture, RunProgram({"--code-page", "1252", "--svg", "F.dfm"},
                                {{"F.dfm", form}})
                         .out);
  // The caption as its characters, through the code page.
  EXPECT_NE(picture.find(">Caf\xC3\xA9</text>"), std::string::npos);
  // The old version is binary and the new one text, so the two notations are compared with each
  // other. They differ in Left of B, 8 against 9.
  const Result diff(
      vellox_svg_diff(form.data(), form.size(), text.data(), text.size(), &o));
  const std::string diff_picture = Data(diff);
  EXPECT_EQ(diff_picture, RunProgram({"--code-page", "1252", "--svg-diff",
                                      "Old.dfm", "New.dfm"},
                                     {{"Old.dfm", form}, {"New.dfm", text}})
                              .out);
  // The box has the new Left, 9. The form stores no Top, Width or Height for B, so 0, 75 and 25
  // are what the drawing takes for them.
  EXPECT_NE(diff_picture.find("data-name=\"B\" data-class=\"TButton\" "
                              "data-box=\"9 0 75 25\" data-change=\"moved\""),
            std::string::npos);
}

TEST(Pictures, ErrorsAreThoseTheProgramReportsOfTheVersionThatFails) {
  const std::string good = CaptionForm("x");
  // A line-end conversion turned the LF at offset 1, in the resource type,
  // into CR LF.
  std::string damaged = good;
  damaged.replace(1, 1, "\r\n");
  const std::string broken = "object F: TForm1\r\n  Left 1\r\nend\r\n";
  const vellox_options o = CodePage(1252);
  struct Case {
    const char* name;
    std::string old_form, new_form;
    const char* failing;  // the file vellox-convert names
  } cases[] = {
      {"a damaged old binary", damaged, good, "Old.dfm"},
      {"a new text that does not compile", good, broken, "New.dfm"},
      {"nothing at all", good, "", "New.dfm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r(vellox_svg_diff(c.old_form.data(), c.old_form.size(),
                                   c.new_form.data(), c.new_form.size(), &o));
    ASSERT_EQ(vellox_result_ok(r.get()), 0);
    const Program p =
        RunProgram({"--code-page", "1252", "--svg-diff", "Old.dfm", "New.dfm"},
                   {{"Old.dfm", c.old_form}, {"New.dfm", c.new_form}});
    EXPECT_EQ(p.code, 1);
    const std::string name = std::string("vellox-convert: ") + c.failing;
    // An assertion, not an expectation, since the lines below cut the message at the length of
    // this prefix.
    ASSERT_EQ(p.err.compare(0, name.size(), name), 0) << p.err;
    // Drops the character after the file name, then a blank if one follows: ": text" becomes
    // "text", while ":2:3: text" keeps its position as "2:3: text". The last character goes too,
    // as the library's text ends without it.
    std::string report = p.err.substr(name.size() + 1);
    if (report[0] == ' ') report.erase(0, 1);
    report.pop_back();
    EXPECT_EQ(vellox_result_error(r.get()), report);
    // The picture of the failing version alone fails alike.
    const std::string& failing =
        std::string(c.failing) == "Old.dfm" ? c.old_form : c.new_form;
    const Result one(vellox_svg(failing.data(), failing.size(), &o));
    EXPECT_STREQ(vellox_result_error(one.get()), report.c_str());
  }
  const vellox_options unknown = CodePage(1234);
  const Result r(vellox_svg(good.data(), good.size(), &unknown));
  EXPECT_STREQ(vellox_result_error(r.get()),
               "unknown code page 1234; known are 874, 932, 936, 949, 950, "
               "1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258 "
               "(EArgumentError)");
}

}  // namespace
}  // namespace vellox
