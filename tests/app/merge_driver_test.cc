/*
 * Runs merges through RunConvert on a FakePlatform that holds the files in memory, and checks the
 * exit status, the bytes left behind and the messages on standard error. A test fills p.files,
 * calls RunConvert once and reads files, events and output back from the same object, so each run
 * needs a platform of its own. Status 0 stands for a clean merge, 1 for conflicts written into
 * ours, and 2 for bad arguments, an unreadable version or an ours that cannot be written.
 */
#include "app/merge_driver.h"

#include <gtest/gtest.h>

#include "app/convert_driver.h"
#include "tests/testing/fake_platform.h"
#include "tests/testing/form_builder.h"

namespace vellox {
namespace {

using testing::FakePlatform;

std::string Form(int left, int top) {
  return "object Form1: TForm1\r\n  Left = " + std::to_string(left) +
         "\r\n  Top = " + std::to_string(top) + "\r\nend\r\n";
}

// Events that change a file. (OURS is opened for output from the start, to
// be held until it is replaced.)
std::vector<std::string> Writes(const FakePlatform& p) {
  // The result is grouped by kind, not by time: a write that came before a create is still listed
  // after it. That is enough for the callers, which ask whether it is empty.
  std::vector<std::string> out;
  for (const char* kind : {"create", "setsize", "write", "replace"}) {
    for (const std::string& e : p.EventsStartingWith(kind)) out.push_back(e);
  }
  return out;
}

TEST(RunMerge, CleanMergeReplacesOursAndExitsZero) {
  FakePlatform p;
  // Ours moves Left from 1 to 5 and theirs moves Top from 2 to 7, so each side changed one
  // property and the merge holds both: Form(5, 7).
  p.files["base"].content = Form(1, 2);
  p.files["ours"].content = Form(5, 2);
  p.files["theirs"].content = Form(1, 7);
  EXPECT_EQ(RunConvert({"--merge", "base", "ours", "theirs", "--name",
                        "Main.dfm", "--marker-size", "7"},
                       p),
            0);
  EXPECT_EQ(p.files["ours"].content, Form(5, 7));
  EXPECT_EQ(p.files["base"].content, Form(1, 2));
  EXPECT_EQ(p.files["theirs"].content, Form(1, 7));
  EXPECT_EQ(p.EventsStartingWith("replace"),
            std::vector<std::string>{"replace ours"});
  EXPECT_EQ(p.standard_error, "");
  EXPECT_EQ(p.console, "");
}

TEST(RunMerge, AMergeThatGivesOursBackWritesNothing) {
  FakePlatform p;
  p.files["base"].content = Form(1, 2);
  p.files["ours"].content = Form(5, 2);
  p.files["theirs"].content = Form(1, 2);
  // Theirs equals base, so the merged text is Form(5, 2), the bytes ours already has, and no write
  // may follow.
  EXPECT_EQ(RunConvert({"--merge", "base", "ours", "theirs"}, p), 0);
  EXPECT_TRUE(Writes(p).empty());
}

TEST(RunMerge, ConflictsAreMarkedInOursListedAndExitOne) {
  FakePlatform p;
  // Both sides change both properties to different values, Left from 1 to 5 or 8 and Top from 2 to
  // 6 or 9. The neighbouring lines still get a conflict block each.
  p.files["base"].content = Form(1, 2);
  p.files["ours"].content = Form(5, 6);
  p.files["theirs"].content = Form(8, 9);
  EXPECT_EQ(RunConvert({"--merge", "--name=forms/Main.dfm", "--marker-size=3",
                        "base", "ours", "theirs"},
                       p),
            1);
  EXPECT_EQ(p.files["ours"].content,
            "object Form1: TForm1\r\n"
            "<<< ours\r\n"
            "  Left = 5\r\n"
            "||| base\r\n"
            "  Left = 1\r\n"
            "===\r\n"
            "  Left = 8\r\n"
            ">>> theirs\r\n"
            "<<< ours\r\n"
            "  Top = 6\r\n"
            "||| base\r\n"
            "  Top = 2\r\n"
            "===\r\n"
            "  Top = 9\r\n"
            ">>> theirs\r\n"
            "end\r\n");
  EXPECT_EQ(p.standard_error,
            "vellox-convert: forms/Main.dfm: conflict in object Form1, "
            "property Left\n"
            "vellox-convert: forms/Main.dfm: conflict in object Form1, "
            "property Top\n");
}

TEST(RunMerge, AnUnreadableVersionLeavesOursAndExitsTwo) {
  const std::string marked =
      "object Form1: TForm1\r\n"
      "<<<<<<< ours\r\n"
      "  Left = 5\r\n"
      "=======\r\n"
      "  Left = 8\r\n"
      ">>>>>>> theirs\r\n"
      "end\r\n";
  struct Case {
    const char* name;
    std::string base, ours, theirs;
    bool theirs_missing;
    std::string error;
  } cases[] = {
      {"text that is not the notation", Form(1, 2), Form(5, 2),
       "object Form1: TForm1\r\n  Left 3\r\nend\r\n", false,
       "vellox-convert: theirs:2:8: expected '=' after the property name\n"},
      // The resource header (FF, type 10) cut off in its name.
      {"a damaged binary", std::string("\xFF\x0A\x00\x01", 4), Form(5, 2),
       Form(1, 3), false,
       "vellox-convert: base: Stream read error (EReadError)\n"},
      {"a missing file", Form(1, 2), Form(5, 2), "", true,
       "vellox-convert: theirs: Cannot open file theirs (EFOpenError)\n"},
      {"ours with conflict markers", Form(1, 2), marked, Form(1, 3), false,
       "vellox-convert: ours:2:1: unresolved conflict marker\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform p;
    p.files["base"].content = c.base;
    p.files["ours"].content = c.ours;
    if (!c.theirs_missing) p.files["theirs"].content = c.theirs;
    EXPECT_EQ(
        RunConvert({"--merge", "base", "ours", "theirs", "--name", "Main.dfm"},
                   p),
        2);
    // These messages name the version by its path argument even though --name is given, since the
    // trouble lies in one of the three inputs.
    EXPECT_EQ(p.standard_error, c.error);
    EXPECT_TRUE(Writes(p).empty());
    EXPECT_EQ(p.files["ours"].content, c.ours);
  }
}

TEST(RunMerge, OursThatCannotBeWrittenStaysAndExitsTwo) {
  FakePlatform p;
  p.files["base"].content = Form(1, 2);
  p.files["ours"].content = Form(5, 2);
  // The merge itself would be clean, giving Form(5, 7), so status 2 can come from the write alone.
  p.files["ours"].read_only = true;
  p.files["theirs"].content = Form(1, 7);
  EXPECT_EQ(RunConvert({"--merge", "base", "ours", "theirs"}, p), 2);
  EXPECT_EQ(p.standard_error,
            "vellox-convert: ours: Cannot open file ours (EFOpenError)\n");
  EXPECT_EQ(p.files["ours"].content, Form(5, 2));
  EXPECT_TRUE(Writes(p).empty());
}

TEST(RunMerge, UsageErrors) {
  const std::string usage = "usage: vellox-convert [OPTION]... [FILE|DIR]...\n";
  const std::string three = "--merge needs three files: BASE OURS THEIRS";
  const std::string alone =
      "--merge takes none of -t, -b, -i, -r, --check, --lf, --utf8";
  // The cases use 0 and 1001, one step outside each end of the range, and 7x, which starts with a
  // valid number.
  const std::string size = "--marker-size needs a number from 1 to 1000";
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--merge", "a", "b"}, three},
      {{"--merge", "a", "b", "c", "d"}, three},
      {{"--merge", "a", "-", "c"}, three},
      {{"--merge", "-i", "a", "b", "c"}, alone},
      {{"--merge", "-b", "a", "b", "c"}, alone},
      {{"--merge", "--check", "a", "b", "c"}, alone},
      {{"--merge", "--utf8", "a", "b", "c"}, alone},
      {{"--merge", "a", "b", "c", "--marker-size", "0"}, size},
      {{"--merge", "a", "b", "c", "--marker-size=1001"}, size},
      {{"--merge", "a", "b", "c", "--marker-size", "7x"}, size},
      {{"--merge", "a", "b", "c", "--name"}, "--name needs a value"},
      {{"a", "--name", "x"}, "--name and --marker-size go with --merge"},
      {{"a", "--marker-size", "7"}, "--name and --marker-size go with --merge"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    FakePlatform p;
    // No files exist here and the expected text mentions none missing, so the arguments are
    // refused before a missing input is reported.
    EXPECT_EQ(RunConvert(c.args, p), 2);
    EXPECT_EQ(p.standard_error, "vellox-convert: " + c.error + "\n" + usage);
    EXPECT_TRUE(Writes(p).empty());
  }
}

}  // namespace
}  // namespace vellox
