// End-to-end runs of the built executable in temporary directories.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>

#include "tests/cli/cli_support.h"
#include "tests/testing/form_builder.h"
#include "tests/testing/scoped_temp_dir.h"

namespace vellox::testing {
namespace {

namespace fs = std::filesystem;

// The smallest form used here, one object with one property. FormText spells out its exact
// conversion, so the two have to change together.
std::string FormBytes(std::string_view name = "Form1") {
  FormBuilder b;
  b.Header().Signature().Object("TForm1", name);
  b.Property("Left").Int16(192).End().End();
  return std::string(b.Bytes().begin(), b.Bytes().end());
}
// The text file has CR LF line ends on both targets, unlike the console output, whose line ends
// come from Target.
std::string FormText(std::string_view name = "Form1") {
  return "object " + std::string(name) + ": TForm1\r\n  Left = 192\r\nend\r\n";
}

std::string Progress(const std::string& name, const std::string& outcome) {
  return Lines({"- " + name + ": " + outcome});
}

TEST(Cli, UsageAndHelpSwitch) {
  ScopedTempDir dir;
  WriteFileBytes(dir / "Main.dfm", FormBytes());
  // Exit code 1 goes with the usage text and 2 with a run in which no argument matched a file. /?
  // works as a switch just in first place and then stops the run even when Main.dfm follows; -?
  // and /h are taken as file patterns.
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int exit_code;
  } cases[] = {
      {{}, BannerLine() + Lines({"usage:  vellox file.dfm [file2.dfm ...]"}), 1},
      {{"/?"}, BannerLine() + Lines({"usage:  vellox file.dfm [file2.dfm ...]"}), 1},
      {{"/?", "Main.dfm"},
       BannerLine() + Lines({"usage:  vellox file.dfm [file2.dfm ...]"}), 1},
      {{"-?"}, BannerLine() + Lines({"No files matching \"-?\" found."}), 2},
      {{"/h"}, BannerLine() + Lines({"No files matching \"/h\" found."}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    RunResult r = RunVellox(dir.path(), c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_code, c.exit_code);
  }
  EXPECT_FALSE(fs::exists(dir / "Main.dfm.txt"));
}

TEST(Cli, HelpSwitchInALaterPositionIsAPattern) {
  ScopedTempDir dir;
  WriteFileBytes(dir / "Main.dfm", FormBytes());
  RunResult r = RunVellox(dir.path(), {"Main.dfm", "/?"});
  EXPECT_EQ(r.out, BannerLine() + Progress("Main.dfm", "OK") +
                       Lines({"No files matching \"/?\" found."}));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadFileBytes(dir / "Main.dfm.txt"), FormText());
  // A runner such as Wine can print messages of its own to standard error, so this is checked for
  // the POSIX build alone.
  if (!CurrentTarget().windows) {
    EXPECT_EQ(r.err, "");
  }
}

TEST(Cli, FilesOfOneArgumentComeSortedAndBackupsAreSkipped) {
  ScopedTempDir dir;
  // Written in the order c, A, b, and expected as A, b, c, which is both the byte order and the
  // order without regard to case.
  for (const char* n : {"c.dfm", "A.dfm", "b.dfm"}) WriteFileBytes(dir / n, FormBytes());
  // The backups differ in the case of their extension and hold no form, so reading one of them
  // would end the run with an error.
  WriteFileBytes(dir / "Main.dfm.bak", "not a form");
  WriteFileBytes(dir / "Old.BAK", "not a form");
  WriteFileBytes(dir / "Older.Bak", "not a form");
  RunResult r = RunVellox(dir.path(), {"*"});
  EXPECT_EQ(r.out, BannerLine() + Progress("A.dfm", "OK") +
                       Progress("b.dfm", "OK") + Progress("c.dfm", "OK"));
  EXPECT_EQ(r.exit_code, 0);

  // An argument whose only match is a backup still counts as matched.
  r = RunVellox(dir.path(), {"Main.dfm.bak"});
  EXPECT_EQ(r.out, BannerLine());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(fs::exists(dir / "Main.dfm.bak.txt"));
}

TEST(Cli, ArgumentsAreNeverMerged) {
  ScopedTempDir dir;
  WriteFileBytes(dir / "a.dfm", FormBytes());
  WriteFileBytes(dir / "b.dfm", FormBytes());
  // b.dfm is converted for the first argument and comes up again under the third, by then with a
  // current text file, hence "not modified". The argument without a match is reported in its own
  // place.
  RunResult r = RunVellox(dir.path(), {"b.dfm", "nothing*.dfm", "*.dfm"});
  EXPECT_EQ(r.out, BannerLine() + Progress("b.dfm", "OK") +
                       Lines({"No files matching \"nothing*.dfm\" found."}) +
                       Progress("a.dfm", "OK") +
                       Progress("b.dfm", "not modified"));
  EXPECT_EQ(r.exit_code, 0);

  r = RunVellox(dir.path(), {"x*.dfm", "missing/*.dfm"});
  EXPECT_EQ(r.out, BannerLine() + Lines({"No files matching \"x*.dfm\" found.",
                                         "No files matching \"missing/*.dfm\" found."}));
  EXPECT_EQ(r.exit_code, 2);
}

TEST(Cli, NamesEqualButForCaseAreListedOnce) {
  if (!CurrentTarget().case_sensitive_names) GTEST_SKIP() << "one name per case";
  ScopedTempDir dir;
  WriteFileBytes(dir / "a.dfm", FormBytes());
  WriteFileBytes(dir / "A.dfm", FormBytes());
  RunResult r = RunVellox(dir.path(), {"?.dfm"});
  EXPECT_EQ(r.exit_code, 0);
  // Which of the two names is kept is left open, so the test looks for the text file that exists
  // and expects that name alone.
  bool lower = fs::exists(dir / "a.dfm.txt");
  bool upper = fs::exists(dir / "A.dfm.txt");
  EXPECT_NE(lower, upper);
  EXPECT_EQ(r.out, BannerLine() + Progress(lower ? "a.dfm" : "A.dfm", "OK"));
}

TEST(Cli, SubfolderPatternKeepsItsDirectory) {
  ScopedTempDir dir;
  fs::create_directories(dir / "forms/sub");
  WriteFileBytes(dir / "forms/Main.dfm", FormBytes());
  WriteFileBytes(dir / "forms/About.dfm", FormBytes("About"));
  // Matches the pattern's last part but lies one level deeper, where the search must not go.
  WriteFileBytes(dir / "forms/sub/Deep.dfm", FormBytes());
  RunResult r = RunVellox(dir.path(), {"forms/*.dfm"});
  EXPECT_EQ(r.out, BannerLine() + Progress("forms/About.dfm", "OK") +
                       Progress("forms/Main.dfm", "OK"));
  EXPECT_EQ(ReadFileBytes(dir / "forms/About.dfm.txt"), FormText("About"));
  EXPECT_FALSE(fs::exists(dir / "Main.dfm.txt"));
  EXPECT_FALSE(fs::exists(dir / "forms/sub/Deep.dfm.txt"));
}

TEST(Cli, DirectoriesAndHiddenEntriesAreNotListed) {
  ScopedTempDir dir;
  // A directory whose name fits the pattern does not count as a match, so the code is 2.
  fs::create_directories(dir / "folder.dfm");
  RunResult r = RunVellox(dir.path(), {"*.dfm"});
  EXPECT_EQ(r.out, BannerLine() + Lines({"No files matching \"*.dfm\" found."}));
  EXPECT_EQ(r.exit_code, 2);
  if (CurrentTarget().windows) return;
  // POSIX: a dot file is hidden from wildcards but found when spelled, and
  // nothing but regular files is read: not a FIFO, whose reading would wait
  // for a writer, nor a device, whose reading would never end.
  WriteFileBytes(dir / ".hidden.dfm", FormBytes());
  ASSERT_EQ(mkfifo((dir / "pipe.dfm").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir / "zero.dfm").c_str()), 0);
  // The pattern .*.dfm spells out the leading dot and so finds .hidden.dfm. As the one match among
  // four arguments it turns the exit code to 0.
  r = RunVellox(dir.path(), {"*.dfm", "pipe.dfm", "zero.dfm", ".*.dfm"});
  EXPECT_EQ(r.out, BannerLine() + Lines({"No files matching \"*.dfm\" found.",
                                         "No files matching \"pipe.dfm\" found.",
                                         "No files matching \"zero.dfm\" found."}) +
                       Progress(".hidden.dfm", "OK"));
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Cli, NotModifiedKeepsContentAndModificationTime) {
  ScopedTempDir dir;
  WriteFileBytes(dir / "Main.dfm", FormBytes());
  ASSERT_EQ(RunVellox(dir.path(), {"Main.dfm"}).exit_code, 0);
  // A rewrite in the same clock tick could keep the time unchanged; from an hour back, it could
  // not.
  AgeFile(dir / "Main.dfm.txt");
  timespec before = MTime(dir / "Main.dfm.txt");
  RunResult r = RunVellox(dir.path(), {"Main.dfm"});
  EXPECT_EQ(r.out, BannerLine() + Progress("Main.dfm", "not modified"));
  EXPECT_EQ(r.exit_code, 0);
  timespec after = MTime(dir / "Main.dfm.txt");
  EXPECT_EQ(before.tv_sec, after.tv_sec);
  EXPECT_EQ(before.tv_nsec, after.tv_nsec);
}

TEST(Cli, StaleTextFilesOfEverySizeAreRewritten) {
  std::string text = FormText();
  std::string last_byte_differs = text;
  last_byte_differs.back() = '!';
  // FormText is 41 bytes long, so the stale files hold 42, 41, 10 and 0 bytes. The longest must be
  // cut, not just overwritten, and the second has the right length and can be told apart by its
  // content alone.
  for (const std::string& stale : {text + "x", last_byte_differs,
                                   text.substr(0, 10), std::string()}) {
    SCOPED_TRACE(stale.size());
    ScopedTempDir dir;
    WriteFileBytes(dir / "Main.dfm", FormBytes());
    WriteFileBytes(dir / "Main.dfm.txt", stale);
    RunResult r = RunVellox(dir.path(), {"Main.dfm"});
    EXPECT_EQ(r.out, BannerLine() + Progress("Main.dfm", "OK"));
    EXPECT_EQ(ReadFileBytes(dir / "Main.dfm.txt"), text);
  }
}

// A form whose text is exactly size bytes: identifier properties of chosen
// lengths, each line "  A = " + identifier + CR LF.
std::pair<std::string, std::string> FormOfTextSize(std::size_t size) {
  // Head and tail take 13 and 5 bytes: a size of 4096 leaves 4078 for lines, which become 15 of
  // 263 bytes and one of 133. A size that leaves 1 to 8 bytes cannot be met, as the shortest line
  // has 9.
  const std::string head = "object F: T\r\n", tail = "end\r\n";
  std::size_t room = size - head.size() - tail.size();
  FormBuilder b;
  b.Header().Signature().Object("T", "F");
  std::string text = head;
  while (room > 0) {
    // Lines hold 9 to 263 bytes; keep what is left a possible line length.
    std::size_t line = std::min<std::size_t>(room, 263);
    // With room 265, a full line would leave 2 bytes, too few for a line; taking 256 leaves the
    // needed 9.
    if (room - line != 0 && room - line < 9) line = room - 9;
    // Eight bytes of each line are fixed, six before the identifier and two for CR LF, so
    // identifiers have 1 to 255 bytes.
    std::string ident(line - 8, 'v');
    b.Property("A").Ident(ident);
    text += "  A = " + ident + "\r\n";
    room -= line;
  }
  b.End().End();
  text += tail;
  return {std::string(b.Bytes().begin(), b.Bytes().end()), text};
}

TEST(Cli, ComparisonAcrossThe4096ByteBoundary) {
  for (std::size_t size : {4096u, 4097u}) {
    SCOPED_TRACE(size);
    auto [form, text] = FormOfTextSize(size);
    ASSERT_EQ(text.size(), size);
    ScopedTempDir dir;
    WriteFileBytes(dir / "F.dfm", form);
    WriteFileBytes(dir / "F.dfm.txt", text);
    RunResult r = RunVellox(dir.path(), {"F.dfm"});
    EXPECT_EQ(r.out, BannerLine() + Progress("F.dfm", "not modified"));

    std::string stale = text;
    stale[size - 3] = 'w';  // the last identifier byte, in the last pass
    WriteFileBytes(dir / "F.dfm.txt", stale);
    // The stale file has the right length and differs in one byte, so it takes a comparison of the
    // content to notice.
    r = RunVellox(dir.path(), {"F.dfm"});
    EXPECT_EQ(r.out, BannerLine() + Progress("F.dfm", "OK"));
    EXPECT_EQ(ReadFileBytes(dir / "F.dfm.txt"), text);
  }
}

TEST(Cli, FirstErrorEndsTheRunAndLeavesTheTextFileUntouched) {
  ScopedTempDir dir;
  WriteFileBytes(dir / "a.dfm", FormBytes());
  // A form cut off before its end makes the reader run out of data, which gives the EReadError
  // below.
  WriteFileBytes(dir / "b.dfm", FormBytes().substr(0, 40));
  WriteFileBytes(dir / "b.dfm.txt", "older text");
  AgeFile(dir / "b.dfm.txt");
  timespec before = MTime(dir / "b.dfm.txt");
  WriteFileBytes(dir / "c.dfm", FormBytes());
  // c.dfm is covered by both arguments, and yet must get no text file: the error ends the whole
  // run and not just the current argument.
  RunResult r = RunVellox(dir.path(), {"*.dfm", "c.dfm"});
  // The prefix stops after "- b.dfm: " because the error report follows on the same console line
  // in place of an outcome.
  std::string prefix = BannerLine() + Progress("a.dfm", "OK") + "- b.dfm: ";
  // ASSERT, not EXPECT: with shorter output the substr below would throw.
  ASSERT_EQ(r.out.substr(0, prefix.size()), prefix);
  EXPECT_TRUE(IsErrorReport(r.out.substr(prefix.size()), "EReadError",
                            "Stream read error"))
      << r.out;
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(ReadFileBytes(dir / "b.dfm.txt"), "older text");
  EXPECT_EQ(MTime(dir / "b.dfm.txt").tv_sec, before.tv_sec);
  EXPECT_FALSE(fs::exists(dir / "c.dfm.txt"));
}

// Both builds write the same bytes for UTF-8 strings, and a malformed one
// ends the run like any damaged form: no text file for it or after it.
TEST(Cli, Utf8StringsConvertAndAMalformedOneEndsTheRun) {
  // 63 letters and the first half of the surrogate pair make 64 UTF-16 units, where the text
  // wraps, so the pair for U+1F600 is split: #55357 (D83D) ends one line and #56832 (DE00) starts
  // the next.
  const std::string a63(63, 'a');
  FormBuilder good;
  good.Header().Signature().Object("TForm1", "Form1");
  // In the text, U+00E9 becomes the single byte E9 and the euro sign, U+20AC, the escape #8364.
  good.Property("Caption").Utf8String("Caf\xC3\xA9 \xE2\x82\xAC 5");
  good.Property("Hint").Utf8String(a63 + "\xF0\x9F\x98\x80");
  good.Property("Items").BeginList().Utf8String("plain").End();
  good.End().End();
  const std::string good_text =
      "object Form1: TForm1\r\n"
      "  Caption = 'Caf\xE9 '#8364' 5'\r\n"
      "  Hint = \r\n"
      "    '" + a63 + "'#55357 +\r\n"
      "    #56832\r\n"
      "  Items = (\r\n"
      "    'plain')\r\n"
      "end\r\n";
  FormBuilder bad;
  bad.Header().Signature().Object("TForm1", "Form1");
  // U+D800, a surrogate, encoded as if it were a character.
  bad.Property("Caption").Utf8String("ab\xED\xA0\x80").End().End();

  ScopedTempDir dir;
  WriteFileBytes(dir / "a.dfm", std::string(good.Bytes().begin(), good.Bytes().end()));
  WriteFileBytes(dir / "b.dfm", std::string(bad.Bytes().begin(), bad.Bytes().end()));
  WriteFileBytes(dir / "c.dfm", FormBytes());
  RunResult r = RunVellox(dir.path(), {"*.dfm"});
  const std::string prefix = BannerLine() + Progress("a.dfm", "OK") + "- b.dfm: ";
  ASSERT_EQ(r.out.substr(0, prefix.size()), prefix);
  EXPECT_TRUE(IsErrorReport(r.out.substr(prefix.size()), "EReadError",
                            "Invalid property value"))
      << r.out;
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(ReadFileBytes(dir / "a.dfm.txt"), good_text);
  EXPECT_FALSE(fs::exists(dir / "b.dfm.txt"));
  EXPECT_FALSE(fs::exists(dir / "c.dfm.txt"));
}

TEST(Cli, ErrorsOfInputsAndTextFiles) {
  struct Case {
    const char* name;
    std::function<void(const ScopedTempDir&)> setup;
    std::string class_name;
    std::string message;
    bool needs_read_only = false;
  } cases[] = {
      {"text file is not a form",
       [](const ScopedTempDir& d) { WriteFileBytes(d / "Main.dfm", FormText()); },
       "EInvalidImage", "Invalid stream format"},
      {"read-only text file already current",
       [](const ScopedTempDir& d) {
         // The text is already right and nothing would need writing, but the file is expected to
         // be opened for writing all the same, so the run fails.
         WriteFileBytes(d / "Main.dfm", FormBytes());
         WriteFileBytes(d / "Main.dfm.txt", FormText());
         chmod((d / "Main.dfm.txt").c_str(), 0444);
       },
       "EFOpenError", "Cannot open file Main.dfm.txt", true},
      {"directory in the text file's place",
       [](const ScopedTempDir& d) {
         WriteFileBytes(d / "Main.dfm", FormBytes());
         fs::create_directory(d / "Main.dfm.txt");
       },
       "EFCreateError", "Cannot create file Main.dfm.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_read_only && !CurrentTarget().read_only_enforced) {
      std::cout << "[   NOTE   ] not run: " << c.name
                << " (Wine as root writes read-only files)\n";
      continue;
    }
    ScopedTempDir dir;
    c.setup(dir);
    RunResult r = RunVellox(dir.path(), {"Main.dfm"});
    std::string prefix = BannerLine() + "- Main.dfm: ";
    ASSERT_EQ(r.out.substr(0, prefix.size()), prefix);
    EXPECT_TRUE(IsErrorReport(r.out.substr(prefix.size()), c.class_name, c.message))
        << r.out;
    EXPECT_EQ(r.exit_code, 1);
  }
}

TEST(Cli, UnreadableInputIsCannotOpen) {
  if (CurrentTarget().windows || geteuid() == 0) {
    GTEST_SKIP() << "root reads any file; the read-only text file case covers root";
  }
  ScopedTempDir dir;
  WriteFileBytes(dir / "Main.dfm", FormBytes());
  chmod((dir / "Main.dfm").c_str(), 0);
  RunResult r = RunVellox(dir.path(), {"Main.dfm"});
  std::string prefix = BannerLine() + "- Main.dfm: ";
  ASSERT_EQ(r.out.substr(0, prefix.size()), prefix);
  EXPECT_TRUE(IsErrorReport(r.out.substr(prefix.size()), "EFOpenError",
                            "Cannot open file Main.dfm"));
}

TEST(Cli, RedirectedOutputIsComplete) {
  ScopedTempDir dir;
  std::string expected = BannerLine();
  for (int i = 0; i < 300; ++i) {
    // Numbers from 1000 to 1299 all have four digits, so sorted names follow the loop and expected
    // can be built in the same order.
    std::string name = "f" + std::to_string(1000 + i) + ".dfm";
    WriteFileBytes(dir / name, FormBytes());
    expected += Progress(name, "OK");
  }
  for (Stdout mode : {Stdout::kFile, Stdout::kPipe}) {
    for (const auto& e : fs::directory_iterator(dir.path())) {
      // Left in place, the text files of the first round would turn each OK of the second into
      // "not modified".
      if (e.path().extension() == ".txt") fs::remove(e.path());
    }
    RunResult r = RunVellox(dir.path(), {"*.dfm"}, mode);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.exit_code, 0);
  }
}

TEST(Cli, ClosedStandardOutputEndsWithExitCodeOne) {
  ScopedTempDir dir;
  WriteFileBytes(dir / "Main.dfm", FormBytes());
  RunResult r = RunVellox(dir.path(), {"Main.dfm"}, Stdout::kClosedPipe);
  // SIGPIPE has its default action in the child, so signal 0 with code 1 shows that the tool met
  // the failed write itself and was not killed by it.
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  // The text file is written before the buffered console output goes out,
  // and it is complete.
  if (fs::exists(dir / "Main.dfm.txt")) {
    EXPECT_EQ(ReadFileBytes(dir / "Main.dfm.txt"), FormText());
  }
}

TEST(Cli, SamplesConvertToTheirExpectedTexts) {
  const char* samples = std::getenv("VELLOX_SAMPLES");
  ASSERT_NE(samples, nullptr);
  // The samples are copied because the tool writes its text files beside the forms.
  ScopedTempDir dir;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(samples)) {
    if (e.path().extension() == ".dfm") {
      fs::copy_file(e.path(), dir / e.path().filename().string());
      names.push_back(e.path().filename().string());
    }
  }
  ASSERT_FALSE(names.empty());
  RunResult r = RunVellox(dir.path(), {"*.dfm"});
  // One run converts them all, so a sample that fails also keeps those after it from getting a
  // text; r.out shows where it stopped.
  EXPECT_EQ(r.exit_code, 0) << r.out;
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ReadFileBytes(dir / (n + ".txt")),
              ReadFileBytes(std::string(samples) + "/expected/" + n + ".txt"));
  }
}

TEST(Cli, RewriteKeepsPermissionsAndLeavesNoTemporaryFile) {
  ScopedTempDir dir;
  WriteFileBytes(dir / "Main.dfm", FormBytes());
  // Stale content forces a rewrite; a current text would leave the file alone and prove nothing
  // about permissions.
  WriteFileBytes(dir / "Main.dfm.txt", "stale");
  chmod((dir / "Main.dfm.txt").c_str(), 0640);
  RunResult r = RunVellox(dir.path(), {"Main.dfm"});
  EXPECT_EQ(r.out, BannerLine() + Progress("Main.dfm", "OK"));
  EXPECT_EQ(ReadFileBytes(dir / "Main.dfm.txt"), FormText());
  struct stat st {};
  stat((dir / "Main.dfm.txt").c_str(), &st);
  if (!CurrentTarget().windows) {
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    left.push_back(e.path().filename().string());
  }
  // Directory order is unspecified, so the names are sorted before the exact comparison, in which
  // a leftover temporary file would show as a third name.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Main.dfm", "Main.dfm.txt"}));
}

}  // namespace
}  // namespace vellox::testing
