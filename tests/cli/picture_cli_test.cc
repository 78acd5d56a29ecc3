// End-to-end runs of vellox-convert --svg and --svg-diff: where pictures go,
// which options they take, and how forms that fail are told.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_support.h"
#include "tests/testing/scoped_temp_dir.h"

namespace vellox::testing {
namespace {

namespace fs = std::filesystem;

// Reads a binary sample form from the folder VELLOX_SAMPLES names. With the variable unset the
// path starts at "/", because building a std::string from a null pointer is undefined.
std::string Sample(const std::string& name) {
  const char* samples = std::getenv("VELLOX_SAMPLES");
  return ReadFileBytes(std::string(samples ? samples : "") + "/" + name);
}
// Reads the text notation of the same sample. The form's name keeps its extension, so "About.dfm"
// is looked up as expected/About.dfm.txt below the samples folder.
std::string SampleText(const std::string& name) {
  const char* samples = std::getenv("VELLOX_SAMPLES");
  return ReadFileBytes(std::string(samples ? samples : "") + "/expected/" +
                       name + ".txt");
}

// Checks only the two ends of the output, not the XML between them. The closing tag must be
// followed by one newline and nothing more.
bool IsSvgDocument(const std::string& out) {
  const std::string end = "</svg>\n";
  // rfind with position 0 can match only at the start, so this is a prefix test. The size check
  // has to come before compare: for output shorter than the 7 bytes of the end, the subtraction
  // would wrap and compare would throw.
  return out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0) ==
             0 &&
         out.size() > end.size() &&
         out.compare(out.size() - end.size(), end.size(), end) == 0;
}

// The picture made from the binary file is checked for its form once and then serves as the
// reference. The other runs must give the same bytes, so a picture may not depend on the form's
// notation or file name.
TEST(PictureCli, OnePictureOnStandardOutputFromEitherNotation) {
  ScopedTempDir dir;
  WriteFileBytes(dir / "About.dfm", Sample("About.dfm"));
  WriteFileBytes(dir / "About.txt", SampleText("About.dfm"));
  RunResult binary = RunConvertTool(dir.path(), {"--svg", "About.dfm"});
  EXPECT_TRUE(IsSvgDocument(binary.out));
  EXPECT_EQ(binary.err, "");
  EXPECT_EQ(binary.exit_code, 0);
  // The same form as text, and from standard input.
  RunResult text = RunConvertTool(dir.path(), {"--svg", "About.txt"});
  EXPECT_EQ(text.out, binary.out);
  RunOptions from_stdin;
  from_stdin.stdin_path = dir / "About.dfm";
  RunResult piped =
      RunConvertTool(dir.path(), {"--svg"}, Stdout::kFile, from_stdin);
  EXPECT_EQ(piped.out, binary.out);
  // "-" names standard input outright, and --code-page is accepted beside --svg. Page 1251 must
  // leave the picture of this sample as it was.
  RunResult dash =
      RunConvertTool(dir.path(), {"--code-page", "1251", "--svg", "-"},
                     Stdout::kPipe, from_stdin);
  EXPECT_EQ(dash.out, binary.out);
  EXPECT_EQ(dash.exit_code, 0);
  // Nothing is written beside the form.
  EXPECT_FALSE(fs::exists(dir / "About.dfm.svg"));
}

// None of the named files or folders is created, yet the only errors expected are about usage: the
// arguments have to be judged before anything is opened.
TEST(PictureCli, OptionsThatGoWithNeither) {
  ScopedTempDir dir;
  const std::string usage = "usage: vellox-convert [OPTION]... [FILE|DIR]...\n";
  const std::string svg_only =
      "vellox-convert: --svg takes no other option but --code-page and -r\n";
  const std::string diff_only =
      "vellox-convert: --svg-diff takes no other option but --code-page\n";
  const std::string two =
      "vellox-convert: --svg-diff needs two files, OLD NEW, of which one may "
      "be -\n";
  // err holds only the first line of the message; the usage line is added in the comparison. An
  // option that does not fit is told before a wrong number of files, as the --merge case with its
  // three names shows.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--svg", "-i", "a.dfm"}, svg_only},
      {{"--svg", "-b", "a.dfm"}, svg_only},
      {{"-t", "--svg", "a.dfm"}, svg_only},
      {{"--svg", "--check", "a.dfm"}, svg_only},
      {{"--svg", "--lf", "a.dfm"}, svg_only},
      {{"--svg", "--utf8", "a.dfm"}, svg_only},
      {{"--svg", "-q", "-r", "src"}, svg_only},
      {{"--svg", "--name", "x", "a.dfm"}, svg_only},
      {{"--svg", "--merge", "a", "b", "c"}, svg_only},
      {{"--svg", "a.dfm", "b.dfm"},
       "vellox-convert: --svg draws one FILE; -r draws the forms of a DIR\n"},
      {{"--svg", "-r"},
       "vellox-convert: --svg -r needs DIR arguments: a picture of standard "
       "input goes to standard output\n"},
      {{"--svg", "-r", "src", "-"},
       "vellox-convert: --svg -r needs DIR arguments: a picture of standard "
       "input goes to standard output\n"},
      {{"--svg-diff", "a.dfm", "b.dfm", "--svg"}, diff_only},
      {{"--svg-diff", "-r", "a.dfm", "b.dfm"}, diff_only},
      {{"--svg-diff", "--lf", "a.dfm", "b.dfm"}, diff_only},
      {{"--svg-diff", "--marker-size", "9", "a.dfm", "b.dfm"}, diff_only},
      {{"--svg-diff", "a.dfm"}, two},
      {{"--svg-diff", "a.dfm", "b.dfm", "c.dfm"}, two},
      {{"--svg-diff", "-", "-"}, two},
      {{"--svg-diff"}, two},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    RunResult r = RunConvertTool(dir.path(), c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err + usage);
    EXPECT_EQ(r.exit_code, 2);
  }
}

// The picture's name is the form's whole name with .svg added, so Status.DFM keeps its capitals.
// One failed form makes the exit code 1, though the other two still get their pictures.
TEST(PictureCli, TreeGetsAPictureBesideEachFormWrittenOnlyWhenChanged) {
  ScopedTempDir dir;
  fs::create_directories(dir / "src/sub");
  WriteFileBytes(dir / "src/About.dfm", Sample("About.dfm"));
  WriteFileBytes(dir / "src/sub/Status.DFM", SampleText("Status.dfm"));
  // The first 40 bytes of a form: its header and signature, then the
  // middle of its root's class name.
  WriteFileBytes(dir / "src/sub/Cut.dfm", Sample("Panels.dfm").substr(0, 40));
  // This file may not enter the counts: 2 written and 1 failed are the three forms alone.
  WriteFileBytes(dir / "src/notes.txt", "not a form");
  RunResult first = RunConvertTool(dir.path(), {"--svg", "-r", "src"});
  EXPECT_EQ(first.out,
            "src/About.dfm.svg: written\n"
            "src/sub/Status.DFM.svg: written\n"
            "2 written, 0 not modified, 1 failed\n");
  EXPECT_EQ(
      first.err,
      "vellox-convert: src/sub/Cut.dfm: Stream read error (EReadError)\n");
  EXPECT_EQ(first.exit_code, 1);
  EXPECT_FALSE(fs::exists(dir / "src/sub/Cut.dfm.svg"));
  EXPECT_FALSE(fs::exists(dir / "src/notes.txt.svg"));
  // The single picture is the reference for the file beside the form, and at the end also for
  // Status.DFM, which by then holds the same sample.
  RunResult about = RunConvertTool(dir.path(), {"--svg", "src/About.dfm"});
  EXPECT_EQ(ReadFileBytes(dir / "src/About.dfm.svg"), about.out);

  // Again: what did not change is left alone, time and all; a form that
  // changed gets its picture again.
  fs::remove(dir / "src/sub/Cut.dfm");
  // The pictures were written a moment ago. Moving their times away from the present lets a
  // needless rewrite show as a changed time.
  AgeFile(dir / "src/About.dfm.svg");
  AgeFile(dir / "src/sub/Status.DFM.svg");
  const timespec aged = MTime(dir / "src/About.dfm.svg");
  WriteFileBytes(dir / "src/sub/Status.DFM", Sample("About.dfm"));
  RunResult second = RunConvertTool(dir.path(), {"--svg", "-r", "src"});
  EXPECT_EQ(second.out,
            "src/About.dfm.svg: not modified\n"
            "src/sub/Status.DFM.svg: written\n"
            "1 written, 1 not modified, 0 failed\n");
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.exit_code, 0);
  const timespec after = MTime(dir / "src/About.dfm.svg");
  // Seconds and nanoseconds are both compared, as either alone could match after a rewrite.
  EXPECT_EQ(after.tv_sec, aged.tv_sec);
  EXPECT_EQ(after.tv_nsec, aged.tv_nsec);
  EXPECT_EQ(ReadFileBytes(dir / "src/sub/Status.DFM.svg"), about.out);
}

TEST(PictureCli, DiffOfTwoVersionsAndOfOneFromAPipe) {
  ScopedTempDir dir;
  const std::string old_text = SampleText("About.dfm");
  std::string new_text = old_text;
  // The old line is 16 bytes: 4 spaces, 10 characters and CR LF. If the sample no longer held it,
  // find would give npos and replace would throw, so the test cannot go on with two equal
  // versions.
  new_text.replace(new_text.find("    Left = 112\r\n"), 16,
                   "    Left = 120\r\n");
  WriteFileBytes(dir / "Old.dfm", Sample("About.dfm"));
  WriteFileBytes(dir / "New.dfm", new_text);
  RunResult r =
      RunConvertTool(dir.path(), {"--svg-diff", "Old.dfm", "New.dfm"});
  EXPECT_TRUE(IsSvgDocument(r.out));
  // The box is that of NEW: it shows the edited 120, and the old 112 is nowhere in it.
  EXPECT_NE(r.out.find("data-name=\"OKButton\" data-class=\"TButton\" "
                       "data-box=\"120 120 75 25\" data-change=\"moved\""),
            std::string::npos);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  // OLD from standard input.
  RunOptions from_stdin;
  from_stdin.stdin_path = dir / "Old.dfm";
  RunResult piped = RunConvertTool(dir.path(), {"--svg-diff", "-", "New.dfm"},
                                   Stdout::kPipe, from_stdin);
  EXPECT_EQ(piped.out, r.out);
  // As the docs show it for git: OLD through a shell's process
  // substitution, a pipe.
  if (!CurrentTarget().windows) {
    // Process substitution needs bash, not a plain sh. The first argument after the command string
    // becomes $0, and the quotes around it keep a path with spaces whole. OLD is then a pipe,
    // which cannot be rewound or read twice.
    RunResult shell =
        RunNative("/bin/bash", dir.path(),
                  {"-c", "\"$0\" --svg-diff <(cat Old.dfm) New.dfm",
                   CurrentTarget().convert_exe});
    EXPECT_EQ(shell.err, "");
    EXPECT_EQ(shell.out, r.out);
    EXPECT_EQ(shell.exit_code, 0);
  }
}

// A version that fails gives exit code 1 and no usage line, unlike the 2 of wrong arguments.
// Standard output must stay empty, so no part of a picture comes out before both versions are
// read.
TEST(PictureCli, DiffTellsWhichVersionFailed) {
  ScopedTempDir dir;
  WriteFileBytes(dir / "Good.dfm", Sample("About.dfm"));
  WriteFileBytes(dir / "Cut.dfm", Sample("Panels.dfm").substr(0, 40));
  // The "]" is the tenth character of the second line, counted from 1 with its two leading spaces,
  // hence 2:10 in the message.
  WriteFileBytes(dir / "Bad.txt", "object A: TA\n  Left = ]\nend\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--svg-diff", "None.dfm", "Good.dfm"},
       "vellox-convert: None.dfm: Cannot open file None.dfm (EFOpenError)\n"},
      {{"--svg-diff", "Good.dfm", "Cut.dfm"},
       "vellox-convert: Cut.dfm: Stream read error (EReadError)\n"},
      {{"--svg-diff", "Bad.txt", "Good.dfm"},
       "vellox-convert: Bad.txt:2:10: expected a value\n"},
  };
  for (const Case& c : cases) {
    // The OLD name differs in each case, so it is enough to tell them apart.
    SCOPED_TRACE(c.args[1]);
    RunResult r = RunConvertTool(dir.path(), c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit_code, 1);
  }
}

}  // namespace
}  // namespace vellox::testing
