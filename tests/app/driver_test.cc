/*
 * Tests the form-to-text converter from the outside in: whole runs through RunTool, single files
 * through ConvertFile, and the comparison in StreamsMatch that decides whether a text file must be
 * rewritten. The run and file tests set up files and search results in a FakePlatform, make the
 * call, then check exit code, console text, file contents or the recorded event order. The stream
 * tests need no platform and pass small TStream subclasses directly.
 */
#include "app/driver.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/testing/expect_throw.h"
#include "tests/testing/fake_platform.h"
#include "tests/testing/form_builder.h"

namespace vellox {
namespace {

using testing::FakePlatform;
using testing::FormBuilder;

// RunTool prints this line ahead of everything else, so its expectations start with it. The direct
// ConvertFile tests expect output without it.
const std::string kBannerLine = std::string(kBanner) + "\r\n";

// A form whose text is three lines, 41 bytes.
std::string SmallForm(std::string_view name = "Form1") {
  FormBuilder b;
  b.Header().Signature().Object("TForm1", name);
  // 192 is above 127, the largest signed byte, so it is stored as a 16-bit integer. The first End
  // closes the property list and the second the empty list of child components.
  b.Property("Left").Int16(192).End().End();
  return std::string(b.Bytes().begin(), b.Bytes().end());
}
// Must stay byte for byte what SmallForm() with its default name converts to, CRLF endings
// included, because several tests plant it as an up-to-date text file.
const std::string kSmallText =
    "object Form1: TForm1\r\n"
    "  Left = 192\r\n"
    "end\r\n";

TEST(RunTool, UsageForNoArgumentsOrALeadingHelpSwitch) {
  for (auto args : {std::vector<std::string>{},
                    std::vector<std::string>{"/?"},
                    std::vector<std::string>{"/?", "Main.dfm"}}) {
    // The third argument list also names a form that exists and would be found, so the empty event
    // lists below show that the leading switch really stops the run.
    FakePlatform p;
    p.files["Main.dfm"].content = SmallForm();
    p.search_results["Main.dfm"] = {"Main.dfm"};
    EXPECT_EQ(RunTool(args, p), 1);
    EXPECT_EQ(p.console,
              kBannerLine + "usage:  vellox file.dfm [file2.dfm ...]\r\n");
    // Nothing is searched for or opened after the usage line.
    EXPECT_TRUE(p.EventsStartingWith("search").empty());
    EXPECT_TRUE(p.EventsStartingWith("open").empty());
  }
}

TEST(RunTool, HelpSwitchLaterOrSpelledOtherwiseIsAPattern) {
  FakePlatform p;
  p.files["Main.dfm"].content = SmallForm();
  p.search_results["Main.dfm"] = {"Main.dfm"};
  // One argument matched, so the exit code is 0 even though "/?" was searched for as a pattern and
  // found nothing.
  EXPECT_EQ(RunTool({"Main.dfm", "/?"}, p), 0);
  EXPECT_EQ(p.console, kBannerLine + "- Main.dfm: OK\r\n" +
                           "No files matching \"/?\" found.\r\n");

  FakePlatform q;
  EXPECT_EQ(RunTool({"-?"}, q), 2);
  EXPECT_EQ(q.console, kBannerLine + "No files matching \"-?\" found.\r\n");
}

TEST(RunTool, ListsSortedWithoutCaseDuplicatesOrBackupsUnderTheDirectory) {
  FakePlatform p;
  for (const char* n : {"forms\\A.dfm", "forms\\b.dfm", "forms\\c.dfm"}) {
    p.files[n].content = SmallForm();
  }
  // Six names shrink to three: both backup names drop out whatever the case of their extension,
  // and a.dfm counts as a repeat of A.dfm, whose spelling came first and is the one listed. Search
  // results are bare names, so the directory of the pattern has to be put back in front.
  p.search_results["forms\\*.*"] = {"b.dfm", "A.dfm", "Main.BAK", "c.dfm",
                                    "a.dfm", "Old.dfm.bAk"};
  EXPECT_EQ(RunTool({"forms\\*.*"}, p), 0);
  EXPECT_EQ(p.console, kBannerLine + "- forms\\A.dfm: OK\r\n" +
                           "- forms\\b.dfm: OK\r\n" + "- forms\\c.dfm: OK\r\n");
  EXPECT_EQ(p.files["forms\\b.dfm.txt"].content, kSmallText);
}

TEST(RunTool, DirectoryPartEndsAtTheLastDelimiter) {
  struct Case {
    const char* pattern;
    const char* listed;
  } cases[] = {
      {"C:*.dfm", "C:Main.dfm"},
      {"*.dfm", "Main.dfm"},
      {"a\\b/*.dfm", "a\\b/Main.dfm"},
      {"d:\\x\\*.dfm", "d:\\x\\Main.dfm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    FakePlatform p;
    p.files[c.listed].content = SmallForm();
    p.search_results[c.pattern] = {"Main.dfm"};
    EXPECT_EQ(RunTool({c.pattern}, p), 0);
    EXPECT_EQ(p.console, kBannerLine + "- " + c.listed + ": OK\r\n");
  }
}

TEST(RunTool, ExitCodesCountArgumentsThatMatched) {
  FakePlatform p;
  p.search_results["only.bak"] = {"Main.dfm.bak"};
  // The search did find a name, so the argument counts as matched although the backup is then
  // skipped: exit code 0, and no "No files" line.
  EXPECT_EQ(RunTool({"only.bak"}, p), 0);
  EXPECT_EQ(p.console, kBannerLine);

  FakePlatform q;
  q.files["Main.dfm"].content = SmallForm();
  q.search_results["Main.dfm"] = {"Main.dfm"};
  EXPECT_EQ(RunTool({"none*", "Main.dfm"}, q), 0);
  EXPECT_EQ(q.console, kBannerLine + "No files matching \"none*\" found.\r\n" +
                           "- Main.dfm: OK\r\n");

  FakePlatform r;
  // The 2 means that no argument matched and is not a count of misses; a single unmatched "-?"
  // gives 2 as well.
  EXPECT_EQ(RunTool({"a", "b"}, r), 2);
  EXPECT_EQ(r.console, kBannerLine + "No files matching \"a\" found.\r\n" +
                           "No files matching \"b\" found.\r\n");
}

// Repeats are dropped within one pattern's matches but not across arguments. The first pass
// creates the text file, and the second finds the same 41 bytes there.
TEST(RunTool, SameNameTwiceConvertsTwiceAndSecondIsNotModified) {
  FakePlatform p;
  p.files["Main.dfm"].content = SmallForm();
  p.search_results["Main.dfm"] = {"Main.dfm"};
  EXPECT_EQ(RunTool({"Main.dfm", "Main.dfm"}, p), 0);
  EXPECT_EQ(p.console, kBannerLine + "- Main.dfm: OK\r\n" +
                           "- Main.dfm: not modified\r\n");
}

TEST(RunTool, FirstErrorEndsTheRunAndLeavesTheTextFileUntouched) {
  FakePlatform p;
  p.files["a.dfm"].content = SmallForm();
  // Cutting the form to 30 bytes makes reading it run out of data partway.
  p.files["b.dfm"].content = SmallForm().substr(0, 30);
  p.files["b.dfm.txt"].content = "old text";
  p.files["c.dfm"].content = SmallForm();
  p.search_results["*.dfm"] = {"a.dfm", "b.dfm", "c.dfm"};
  EXPECT_RAISES(EReadError, [&] { RunTool({"*.dfm", "c.dfm"}, p); },
                "Stream read error");
  EXPECT_EQ(p.console, kBannerLine + "- a.dfm: OK\r\n- b.dfm: ");
  EXPECT_EQ(p.files["b.dfm.txt"].content, "old text");
  EXPECT_EQ(p.files["b.dfm.txt"].writes + p.files["b.dfm.txt"].truncations, 0);
  // c.dfm is due twice, as the third match and as the second argument, and neither is reached
  // after the error.
  EXPECT_TRUE(p.EventsStartingWith("open-input c.dfm").empty());
}

// A read the system fails in the middle of a form is not its end: the run
// ends with the read error and the text file is not touched.
TEST(RunTool, FailedReadOfTheFormIsAnError) {
  FormBuilder b;
  b.Header().Signature().Object("TForm1", "Form1");
  // The 300 data bytes make the form longer than 100 bytes, so the failure set below comes before
  // its end.
  b.Property("Data").Binary(std::vector<std::uint8_t>(300, 7)).End().End();
  FakePlatform p;
  p.files["a.dfm"].content.assign(b.Bytes().begin(), b.Bytes().end());
  p.files["a.dfm"].read_failure_at = 100;
  p.files["a.dfm.txt"].content = "old text";
  p.search_results["a.dfm"] = {"a.dfm"};
  EXPECT_RAISES(EReadError, [&] { RunTool({"a.dfm"}, p); },
                "Stream read error");
  EXPECT_EQ(p.console, kBannerLine + "- a.dfm: ");
  EXPECT_EQ(p.files["a.dfm.txt"].content, "old text");
  // The text file is not even opened, which shows that the form is converted completely before the
  // output is touched.
  EXPECT_TRUE(p.EventsStartingWith("open-output").empty());
}

TEST(ConvertFile, NotModifiedWritesNothingAndReleasesBeforeReporting) {
  FakePlatform p;
  p.files["Main.dfm"].content = SmallForm();
  p.files["Main.dfm.txt"].content = kSmallText;
  ConvertFile(p, "Main.dfm");
  EXPECT_EQ(p.console, "- Main.dfm: not modified\r\n");
  EXPECT_EQ(p.files["Main.dfm.txt"].writes, 0);
  EXPECT_EQ(p.files["Main.dfm.txt"].truncations, 0);
  // The whole event list is compared, so order matters: "not modified" is printed while both files
  // are still open, then the text file is closed before the form.
  EXPECT_EQ(p.events, (std::vector<std::string>{
                          "console - Main.dfm: ", "open-input Main.dfm",
                          "open-output Main.dfm.txt", "console not modified\r\n",
                          "close Main.dfm.txt", "close Main.dfm"}));
}

TEST(ConvertFile, NewTextFileIsCreatedAndOkFollowsTheReleases) {
  FakePlatform p;
  p.files["Main.dfm"].content = SmallForm();
  ConvertFile(p, "Main.dfm");
  EXPECT_EQ(p.files["Main.dfm.txt"].content, kSmallText);
  // Here the result comes last: OK is printed only after both closes, so a failure up to then
  // leaves the line without it. The size is set before the write.
  EXPECT_EQ(p.events, (std::vector<std::string>{
                          "console - Main.dfm: ", "open-input Main.dfm",
                          "create Main.dfm.txt", "setsize Main.dfm.txt",
                          "write Main.dfm.txt", "close Main.dfm.txt",
                          "close Main.dfm", "console OK\r\n"}));
}

TEST(ConvertFile, StaleTextOfAnySizeIsReplacedWhole) {
  std::string same_size_other_end = kSmallText;
  same_size_other_end.back() = 'X';
  // The stale sizes are 46, 41, 5 and 0 bytes against a new text of 41. Only the second has the
  // right size, so only a comparison of contents, down to the last byte, can tell it apart.
  for (const std::string& stale :
       {kSmallText + "extra", same_size_other_end, std::string("short"),
        std::string()}) {
    SCOPED_TRACE(stale);
    FakePlatform p;
    p.files["Main.dfm"].content = SmallForm();
    p.files["Main.dfm.txt"].content = stale;
    ConvertFile(p, "Main.dfm");
    EXPECT_EQ(p.console, "- Main.dfm: OK\r\n");
    EXPECT_EQ(p.files["Main.dfm.txt"].content, kSmallText);
    // One truncation is expected even for the empty file. Without it, the longest case would keep
    // "extra" at its end.
    EXPECT_EQ(p.files["Main.dfm.txt"].truncations, 1);
  }
}

TEST(ConvertFile, FailuresOfTheTextFile) {
  {
    // Read-only and already current: refused before any comparison.
    FakePlatform p;
    p.files["Main.dfm"].content = SmallForm();
    p.files["Main.dfm.txt"].content = kSmallText;
    p.files["Main.dfm.txt"].read_only = true;
    EXPECT_RAISES(EFOpenError, [&] { ConvertFile(p, "Main.dfm"); },
                  "Cannot open file Main.dfm.txt");
  }
  {
    FakePlatform p;
    p.files["Main.dfm"].content = SmallForm();
    p.files["Main.dfm.txt"].directory = true;
    // A directory in the way is reported as a failure to create, not to open, unlike the read-only
    // file above.
    EXPECT_RAISES(EFCreateError, [&] { ConvertFile(p, "Main.dfm"); },
                  "Cannot create file Main.dfm.txt");
  }
  {
    FakePlatform p;
    p.files["Main.dfm"].content = SmallForm();
    p.files["Main.dfm.txt"].content = "old";
    // The new text needs 41 bytes and only 10 fit, so the write comes up short and must raise.
    p.files["Main.dfm.txt"].write_capacity = 10;
    EXPECT_RAISES(EWriteError, [&] { ConvertFile(p, "Main.dfm"); },
                  "Stream write error");
  }
  {
    FakePlatform p;
    EXPECT_RAISES(EFOpenError, [&] { ConvertFile(p, "gone.dfm"); },
                  "Cannot open file gone.dfm");
    // The name is printed before the form is opened, so the console shows which file failed.
    EXPECT_EQ(p.console, "- gone.dfm: ");
  }
  {
    FakePlatform p;
    p.files["notes.txt"].content = "object Form1: TForm1\r\nend\r\n";
    EXPECT_RAISES(EInvalidImage, [&] { ConvertFile(p, "notes.txt"); },
                  "Invalid stream format");
    // Looks the key up with count because indexing would insert the entry being tested for.
    EXPECT_EQ(p.files.count("notes.txt.txt"), 0u);
  }
}

// Records the size of every read, to show the passes of the comparison.
class ReadRecorder final : public TStream {
 public:
  explicit ReadRecorder(std::string content) : content_(std::move(content)) {}
  std::vector<std::size_t> reads;
  std::size_t Read(void* buffer, std::size_t count) override {
    // Stores the size asked for, not the size delivered, so a last pass of 1 shows that the caller
    // requested just the remainder.
    reads.push_back(count);
    // Relies on pos_ never exceeding the content size, since the unsigned subtraction would wrap.
    // At the end it yields 0.
    std::size_t n = std::min(count, content_.size() - pos_);
    std::memcpy(buffer, content_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  std::size_t Write(const void*, std::size_t) override { return 0; }
  // Treats every offset as absolute and ignores the origin, so it suits only seeks from the
  // beginning.
  std::int64_t Seek(std::int64_t offset, SeekOrigin) override {
    pos_ = static_cast<std::size_t>(offset);
    return offset;
  }
  std::int64_t Size() override {
    return static_cast<std::int64_t>(content_.size());
  }
  void SetSize(std::int64_t) override {}

 private:
  std::string content_;
  std::size_t pos_ = 0;
};

TEST(StreamsMatch, ComparesInPassesOfAtMost4096Bytes) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> passes;
  } cases[] = {{0, {}}, {4096, {4096}}, {4097, {4096, 1}}, {8193, {4096, 4096, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string text(c.size, 'x');
    ReadRecorder file(text);
    EXPECT_TRUE(StreamsMatch(text, file));
    EXPECT_EQ(file.reads, c.passes);
  }
}

TEST(StreamsMatch, SizesDifferReadsNothingAndDifferenceStopsEarly) {
  const std::string text(8192, 'x');
  ReadRecorder longer(text + "y");
  EXPECT_FALSE(StreamsMatch(text, longer));
  EXPECT_TRUE(longer.reads.empty());

  std::string first_differs = text;
  // Index 4095 is the last byte of the first pass, so a mismatch there must be noticed without a
  // second read.
  first_differs[4095] = 'y';
  ReadRecorder early(first_differs);
  EXPECT_FALSE(StreamsMatch(text, early));
  EXPECT_EQ(early.reads, std::vector<std::size_t>{4096});

  std::string last_differs = text;
  last_differs.back() = 'y';
  ReadRecorder late(last_differs);
  EXPECT_FALSE(StreamsMatch(text, late));
  EXPECT_EQ(late.reads, (std::vector<std::size_t>{4096, 4096}));
}

TEST(StreamsMatch, ShortReadOfTheTextFileRaises) {
  // A file whose size claims more bytes than it delivers.
  class Shrinking final : public TStream {
   public:
    std::size_t Read(void*, std::size_t) override { return 0; }
    std::size_t Write(const void*, std::size_t) override { return 0; }
    std::int64_t Seek(std::int64_t o, SeekOrigin) override { return o; }
    // Equals the length of "abc", so the size check passes and the comparison goes on to a read
    // that delivers nothing. That must raise, not count as a difference.
    std::int64_t Size() override { return 3; }
    void SetSize(std::int64_t) override {}
  } file;
  EXPECT_RAISES(EReadError, [&] { StreamsMatch("abc", file); },
                "Stream read error");
}

}  // namespace
}  // namespace vellox
