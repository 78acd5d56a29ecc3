// End-to-end runs of the built vellox-convert in temporary directories. The
// same table runs against the Windows build under Wine, where every byte of
// output must be the same.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/cli/cli_support.h"
#include "tests/testing/form_builder.h"
#include "tests/testing/round_trip.h"
#include "tests/testing/scoped_temp_dir.h"

namespace vellox::testing {
namespace {

namespace fs = std::filesystem;

const char* const kSampleNames[] = {"About.dfm", "Panels.dfm", "Picture.dfm",
                                    "Status.dfm"};

std::string SamplesDir() {
  const char* samples = std::getenv("VELLOX_SAMPLES");
  return samples ? samples : "";
}
std::string Sample(const std::string& name) {
  return ReadFileBytes(SamplesDir() + "/" + name);
}
std::string Expected(const std::string& name) {
  return ReadFileBytes(SamplesDir() + "/expected/" + name + ".txt");
}

// Every CR LF pair as LF: the text with the line ends --lf gives it.
std::string WithLf(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// What a line-end conversion does to a binary form: every LF byte becomes
// CR LF.
std::string WithCrLf(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::vector<std::string> TreeFiles(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_directory()) {
      names.push_back(fs::relative(e.path(), root).generic_string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ConvertCli, SamplesGiveTheirExpectedTextsFromFilesAndStandardInput) {
  ASSERT_FALSE(SamplesDir().empty()) << "VELLOX_SAMPLES names samples/";
  ScopedTempDir dir;
  std::vector<std::string> all;
  std::string all_text;
  for (const char* name : kSampleNames) {
    SCOPED_TRACE(name);
    WriteFileBytes(dir / name, Sample(name));
    all.push_back(name);
    all_text += Expected(name);
    RunResult by_name = RunConvertTool(dir.path(), {name});
    EXPECT_EQ(by_name.out, Expected(name));
    EXPECT_EQ(by_name.err, "");
    EXPECT_EQ(by_name.exit_code, 0);
    RunOptions from_stdin;
    from_stdin.stdin_path = dir / name;
    RunResult piped = RunConvertTool(dir.path(), {}, Stdout::kFile, from_stdin);
    EXPECT_EQ(piped.out, Expected(name));
    EXPECT_EQ(piped.exit_code, 0);
    RunResult lf = RunConvertTool(dir.path(), {"--lf", name});
    EXPECT_EQ(lf.out, WithLf(Expected(name)));
  }
  RunResult r = RunConvertTool(dir.path(), all);
  EXPECT_EQ(r.out, all_text);
  EXPECT_EQ(r.exit_code, 0);
  // Nothing is written beside the inputs.
  EXPECT_EQ(TreeFiles(dir.path()).size(), std::size(kSampleNames));
}

TEST(ConvertCli, TextFormsAreCopiedThroughUnchanged) {
  ScopedTempDir dir;
  // An expected text as a file of its own, and the same behind a byte-order
  // mark and a blank line with LF ends.
  const std::string text = Expected("About.dfm");
  WriteFileBytes(dir / "Text.dfm", text);
  const std::string marked = "\xEF\xBB\xBF\n" + WithLf(text);
  WriteFileBytes(dir / "Marked.dfm", marked);
  RunOptions from_stdin;
  from_stdin.stdin_path = dir / "Text.dfm";
  RunResult r = RunConvertTool(dir.path(), {"Text.dfm", "Marked.dfm", "-"},
                               Stdout::kPipe, from_stdin);
  EXPECT_EQ(r.out, text + marked + text);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(ConvertCli, FailedFileIsOneErrorLineAndTheOthersAreDone) {
  ScopedTempDir dir;
  WriteFileBytes(dir / "About.dfm", Sample("About.dfm"));
  WriteFileBytes(dir / "Damaged.dfm", WithCrLf(Sample("About.dfm")));
  // The form's first 40 bytes: header and signature, then the middle of the
  // first object's class name.
  WriteFileBytes(dir / "Cut.dfm", Sample("Panels.dfm").substr(0, 40));
  fs::create_directory(dir / "forms");
  RunResult r = RunConvertTool(
      dir.path(), {"Damaged.dfm", "About.dfm", "Cut.dfm", "forms", "None.dfm"});
  EXPECT_EQ(r.out, Expected("About.dfm"));
  EXPECT_EQ(r.err,
            "vellox-convert: Damaged.dfm: Invalid stream format; the file "
            "holds CR LF byte pairs, and a line-end conversion (git's "
            "core.autocrlf, an editor) is the commonest way binary forms are "
            "damaged (EInvalidImage)\n"
            "vellox-convert: Cut.dfm: Stream read error (EReadError)\n"
            "vellox-convert: forms: Is a directory; -r walks it (EFOpenError)\n"
            "vellox-convert: None.dfm: Cannot open file None.dfm "
            "(EFOpenError)\n");
  EXPECT_EQ(r.exit_code, 1);
}

TEST(ConvertCli, ToBinaryGivesFormsThatGiveTheirTextsBack) {
  ScopedTempDir dir;
  for (const char* name : kSampleNames) {
    SCOPED_TRACE(name);
    WriteFileBytes(dir / name, Expected(name));
    RunResult binary = RunConvertTool(dir.path(), {"-b", name});
    EXPECT_EQ(binary.err, "");
    EXPECT_EQ(binary.exit_code, 0);
    // The samples hold a data size of 0 in their headers; Panels also holds
    // a 32-bit -1 and a long string of 67 bytes, which its text tells from
    // no 8-bit -1 and short string.
    if (std::string(name) != "Panels.dfm") {
      const std::string form = Sample(name);
      const auto exact = WithExactSize({form.begin(), form.end()});
      EXPECT_EQ(binary.out, std::string(exact.begin(), exact.end()));
    }
    WriteFileBytes(dir / "binary.dfm", binary.out);
    RunOptions from_stdin;
    from_stdin.stdin_path = dir / "binary.dfm";
    RunResult text = RunConvertTool(dir.path(), {}, Stdout::kFile, from_stdin);
    EXPECT_EQ(text.out, Expected(name));
    EXPECT_EQ(text.exit_code, 0);
  }
}

// --utf8, then -b, then the plain text: the values of the plain text again,
// for wide strings holding surrogates that are not half of a pair, which
// stay items in the UTF-8 text and make -b store the string as 16-bit
// units again. A pair is one character within a line.
TEST(ConvertCli, Utf8TextCompilesBackToThePlainTextsValues) {
  ScopedTempDir dir;
  FormBuilder b;
  b.Header().Signature().Object("TForm1", "Form1");
  // e-acute, euro, a lone low, Cyrillic Zhe.
  b.Property("A").WideString({0x00E9, 0x20AC, 0xDE00, 0x0416});
  // U+1F600 as its pair, then a lone high before a run.
  b.Property("B").WideString({0xD83D, 0xDE00, 0xD83D, u'x'});
  // A lone high at the end.
  b.Property("C").WideString({u'a', 0x00E9, 0xD83D});
  b.End().End();
  const std::string form(b.Bytes().begin(), b.Bytes().end());
  const std::string plain =
      "object Form1: TForm1\r\n"
      "  A = '\xE9'#8364#56832#1046\r\n"
      "  B = #55357#56832#55357'x'\r\n"
      "  C = 'a\xE9'#55357\r\n"
      "end\r\n";
  const std::string utf8 =
      "\xEF\xBB\xBFobject Form1: TForm1\r\n"
      "  A = '\xC3\xA9\xE2\x82\xAC'#56832'\xD0\x96'\r\n"
      "  B = '\xF0\x9F\x98\x80'#55357'x'\r\n"
      "  C = 'a\xC3\xA9'#55357\r\n"
      "end\r\n";
  WriteFileBytes(dir / "Form.dfm", form);
  RunResult text =
      RunConvertTool(dir.path(), {"--code-page", "1252", "Form.dfm"});
  EXPECT_EQ(text.out, plain);
  RunResult spelled =
      RunConvertTool(dir.path(), {"--utf8", "--code-page", "1252", "Form.dfm"});
  EXPECT_EQ(spelled.out, utf8);
  EXPECT_EQ(spelled.err, "");
  WriteFileBytes(dir / "Utf8.dfm", spelled.out);
  RunResult binary = RunConvertTool(dir.path(), {"-b", "Utf8.dfm"});
  EXPECT_EQ(binary.err, "");
  EXPECT_EQ(binary.exit_code, 0);
  // The same strings of the same units; the header gains the data size.
  const auto exact = WithExactSize({form.begin(), form.end()});
  EXPECT_EQ(binary.out, std::string(exact.begin(), exact.end()));
  WriteFileBytes(dir / "Again.dfm", binary.out);
  RunResult again =
      RunConvertTool(dir.path(), {"--code-page", "1252", "Again.dfm"});
  EXPECT_EQ(again.out, plain);
  EXPECT_EQ(again.exit_code, 0);
}

TEST(ConvertCli, ToBinaryInPlaceAndItsErrors) {
  ScopedTempDir dir;
  fs::create_directories(dir / "src/b");
  WriteFileBytes(dir / "src/About.dfm", Expected("About.dfm"));
  WriteFileBytes(dir / "src/b/Status.DFM", WithLf(Expected("Status.dfm")));
  WriteFileBytes(dir / "src/Panels.dfm", Sample("Panels.dfm"));
  const std::string broken = "object A: TForm1\r\n  Left 1\r\nend\r\n";
  WriteFileBytes(dir / "src/Broken.dfm", broken);
  RunResult check = RunConvertTool(dir.path(), {"-r", "-b", "--check", "src"});
  EXPECT_EQ(check.out, "src/About.dfm\nsrc/Broken.dfm\nsrc/b/Status.DFM\n");
  EXPECT_EQ(check.exit_code, 1);
  RunResult r = RunConvertTool(dir.path(), {"-rbi", "src"});
  EXPECT_EQ(r.out,
            "src/About.dfm: converted\n"
            "src/Panels.dfm: already binary\n"
            "src/b/Status.DFM: converted\n"
            "2 converted, 1 already binary, 1 failed\n");
  EXPECT_EQ(r.err,
            "vellox-convert: src/Broken.dfm:2:8: expected '=' after the "
            "property name\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(ReadFileBytes(dir / "src/Broken.dfm"), broken);
  EXPECT_EQ(ReadFileBytes(dir / "src/Panels.dfm"), Sample("Panels.dfm"));
  RunResult back = RunConvertTool(dir.path(), {"src/About.dfm", "src/b/Status.DFM"});
  EXPECT_EQ(back.out, Expected("About.dfm") + Expected("Status.dfm"));
}

// The merge driver replaces OURS whole, leaves it untouched when a version
// cannot be read, and gives both builds the same bytes and lines.
TEST(ConvertCli, MergeReplacesOursOrLeavesIt) {
  ScopedTempDir dir;
  const std::string base = Expected("About.dfm");
  const auto changed = [&](const std::string& from, const std::string& to) {
    std::string text = base;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The sample's root starts with these two properties.
  const std::string ours = changed("  Left = 200\r\n", "  Left = 210\r\n");
  const std::string theirs = changed("  Top = 120\r\n", "  Top = 130\r\n");
  WriteFileBytes(dir / "base.dfm", Sample("About.dfm"));
  WriteFileBytes(dir / "ours.dfm", ours);
  const std::vector<std::uint8_t> binary = ToBinary(theirs);
  WriteFileBytes(dir / "theirs.dfm", std::string(binary.begin(), binary.end()));
  RunResult clean = RunConvertTool(
      dir.path(), {"--merge", "base.dfm", "ours.dfm", "theirs.dfm", "--name",
                   "About.dfm", "--marker-size", "7"});
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(clean.err, "");
  EXPECT_EQ(clean.exit_code, 0);
  EXPECT_EQ(ReadFileBytes(dir / "ours.dfm"),
            changed("  Left = 200\r\n  Top = 120\r\n",
                    "  Left = 210\r\n  Top = 130\r\n"));

  WriteFileBytes(dir / "ours.dfm", ours);
  WriteFileBytes(dir / "theirs.dfm", changed("  Left = 200\r\n", "  Left = 220\r\n"));
  RunResult conflict = RunConvertTool(
      dir.path(), {"--merge", "base.dfm", "ours.dfm", "theirs.dfm"});
  EXPECT_EQ(conflict.err,
            "vellox-convert: ours.dfm: conflict in object AboutBox, property "
            "Left\n");
  EXPECT_EQ(conflict.exit_code, 1);
  EXPECT_EQ(ReadFileBytes(dir / "ours.dfm"),
            changed("  Left = 200\r\n",
                    "<<<<<<< ours\r\n  Left = 210\r\n||||||| base\r\n"
                    "  Left = 200\r\n=======\r\n  Left = 220\r\n"
                    ">>>>>>> theirs\r\n"));
  RunResult marked = RunConvertTool(
      dir.path(), {"--merge", "base.dfm", "ours.dfm", "theirs.dfm"});
  EXPECT_EQ(marked.err, "vellox-convert: ours.dfm:2:1: unresolved conflict marker\n");
  EXPECT_EQ(marked.exit_code, 2);

  WriteFileBytes(dir / "ours.dfm", ours);
  WriteFileBytes(dir / "theirs.dfm", WithCrLf(Sample("About.dfm")));
  RunResult damaged = RunConvertTool(
      dir.path(), {"--merge", "base.dfm", "ours.dfm", "theirs.dfm"});
  EXPECT_EQ(damaged.exit_code, 2);
  EXPECT_EQ(damaged.err,
            "vellox-convert: theirs.dfm: Invalid stream format; the file "
            "holds CR LF byte pairs, and a line-end conversion (git's "
            "core.autocrlf, an editor) is the commonest way binary forms are "
            "damaged (EInvalidImage)\n");
  EXPECT_EQ(ReadFileBytes(dir / "ours.dfm"), ours);
}

// A FIFO that a thread of the test feeds once, as a shell's process
// substitution feeds its pipe. When the tool never opens it, the test
// opens it itself, so that the thread does not wait forever.
class FedFifo {
 public:
  FedFifo(const std::string &path, std::string bytes) : path_(path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    writer_ = std::thread([this, bytes = std::move(bytes)] {
      const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      close(fd);
    });
  }
  ~FedFifo() {
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer_.join();
    if (fd >= 0) close(fd);
  }

 private:
  std::string path_;
  std::thread writer_;
};

TEST(ConvertCli, NamedFilesAreReadWhateverTheirKind) {
  if (CurrentTarget().windows) GTEST_SKIP() << "POSIX FIFOs";
  ScopedTempDir dir;
  const std::string text = Expected("About.dfm");
  {
    FedFifo fifo(dir / "About.dfm", Sample("About.dfm"));
    RunResult r = RunConvertTool(dir.path(), {"About.dfm"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, text);
    EXPECT_EQ(r.exit_code, 0);
  }
  fs::remove(dir / "About.dfm");
  {
    // Still binary: listed, as a file would be.
    FedFifo fifo(dir / "About.dfm", Sample("About.dfm"));
    RunResult r = RunConvertTool(dir.path(), {"--check", "About.dfm"});
    EXPECT_EQ(r.out, "About.dfm\n");
    EXPECT_EQ(r.exit_code, 1);
  }
  fs::remove(dir / "About.dfm");
  {
    // BASE and THEIRS of a merge may be pipes; OURS is the file replaced.
    const auto changed = [](std::string form, const std::string &from,
                            const std::string &to) {
      return form.replace(form.find(from), from.size(), to);
    };
    const std::string ours =
        changed(text, "  Left = 200\r\n", "  Left = 210\r\n");
    const std::string theirs =
        changed(text, "  Top = 120\r\n", "  Top = 130\r\n");
    const std::string merged =
        changed(ours, "  Top = 120\r\n", "  Top = 130\r\n");
    WriteFileBytes(dir / "ours.dfm", ours);
    FedFifo base(dir / "base", Sample("About.dfm"));
    FedFifo fed_theirs(dir / "theirs", theirs);
    RunResult r =
        RunConvertTool(dir.path(), {"--merge", "base", "ours.dfm", "theirs"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(ReadFileBytes(dir / "ours.dfm"), merged);
  }
  // The walk of a tree still keeps to regular files.
  fs::create_directory(dir / "src");
  ASSERT_EQ(mkfifo((dir / "src/Waiting.dfm").c_str(), 0600), 0);
  RunResult walk = RunConvertTool(dir.path(), {"--check", "-r", "src"});
  EXPECT_EQ(walk.out, "");
  EXPECT_EQ(walk.err, "");
  EXPECT_EQ(walk.exit_code, 0);
}

// A tree to migrate: binary forms in two levels and two spellings of the
// extension, a text form, a damaged form, and a file of another kind.
struct Tree {
  ScopedTempDir dir;
  Tree() {
    fs::create_directories(dir / "src/b");
    WriteFileBytes(dir / "src/About.dfm", Sample("About.dfm"));
    WriteFileBytes(dir / "src/b/Panels.DFM", Sample("Panels.dfm"));
    WriteFileBytes(dir / "src/Text.dfm", Expected("Status.dfm"));
    WriteFileBytes(dir / "src/Damaged.dfm", WithCrLf(Sample("Picture.dfm")));
    WriteFileBytes(dir / "src/notes.txt", Sample("Status.dfm"));
  }
};

TEST(ConvertCli, InPlaceRecursiveConvertsTheTreeAndLeavesTheRest) {
  Tree tree;
  const std::string root = tree.dir / "src";
  AgeFile(root + "/Text.dfm");
  const timespec text_time = MTime(root + "/Text.dfm");
  RunResult r = RunConvertTool(tree.dir.path(), {"-r", "-i", "src"});
  // Byte order of the paths: upper-case letters come before "b/".
  EXPECT_EQ(r.out,
            "src/About.dfm: converted\n"
            "src/Text.dfm: already text\n"
            "src/b/Panels.DFM: converted\n"
            "2 converted, 1 already text, 1 failed\n");
  EXPECT_EQ(r.err,
            "vellox-convert: src/Damaged.dfm: Invalid stream format; the file "
            "holds CR LF byte pairs, and a line-end conversion (git's "
            "core.autocrlf, an editor) is the commonest way binary forms are "
            "damaged (EInvalidImage)\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(ReadFileBytes(root + "/About.dfm"), Expected("About.dfm"));
  EXPECT_EQ(ReadFileBytes(root + "/b/Panels.DFM"), Expected("Panels.dfm"));
  EXPECT_EQ(ReadFileBytes(root + "/Text.dfm"), Expected("Status.dfm"));
  const timespec text_time_after = MTime(root + "/Text.dfm");
  EXPECT_EQ(text_time_after.tv_sec, text_time.tv_sec);
  EXPECT_EQ(text_time_after.tv_nsec, text_time.tv_nsec);
  EXPECT_EQ(ReadFileBytes(root + "/Damaged.dfm"),
            WithCrLf(Sample("Picture.dfm")));
  EXPECT_EQ(ReadFileBytes(root + "/notes.txt"), Sample("Status.dfm"));
  // No temporary file is left beside them.
  EXPECT_EQ(TreeFiles(root),
            (std::vector<std::string>{"About.dfm", "Damaged.dfm", "Text.dfm",
                                      "b/Panels.DFM", "notes.txt"}));

  // A second run finds everything but the damaged form done; -q keeps only
  // its error.
  RunResult again = RunConvertTool(tree.dir.path(), {"-riq", "src"});
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, r.err);
  EXPECT_EQ(again.exit_code, 1);
}

TEST(ConvertCli, CheckListsFormsStillBinaryAndWritesNothing) {
  Tree tree;
  const std::string root = tree.dir / "src";
  for (const std::string& f : TreeFiles(root)) AgeFile(root + "/" + f);
  RunResult r = RunConvertTool(tree.dir.path(), {"--check", "-r", "src"});
  EXPECT_EQ(r.out,
            "src/About.dfm\n"
            "src/Damaged.dfm\n"
            "src/b/Panels.DFM\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(ReadFileBytes(root + "/About.dfm"), Sample("About.dfm"));
  EXPECT_EQ(TreeFiles(root).size(), 5u);

  fs::remove(root + "/Damaged.dfm");
  RunResult before = RunConvertTool(tree.dir.path(), {"-r", "-i", "src"});
  EXPECT_EQ(before.exit_code, 0);
  RunResult after = RunConvertTool(tree.dir.path(), {"--check", "-r", "src"});
  EXPECT_EQ(after.out, "");
  EXPECT_EQ(after.exit_code, 0);
  // A named file is checked whatever its extension.
  RunResult named =
      RunConvertTool(tree.dir.path(), {"--check", "src/notes.txt"});
  EXPECT_EQ(named.out, "src/notes.txt\n");
  EXPECT_EQ(named.exit_code, 1);
}

TEST(ConvertCli, UsageHelpAndVersion) {
  ScopedTempDir dir;
  const std::string usage = "usage: vellox-convert [OPTION]... [FILE|DIR]...\n";
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out_start;
    std::string err;
  } cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 0, "vellox-convert 1.0.0\n", ""},
      {{"--frobnicate"},
       2,
       "",
       "vellox-convert: unknown option --frobnicate\n" + usage},
      {{"-i"},
       2,
       "",
       "vellox-convert: -i needs FILE or DIR arguments: standard input "
       "cannot be replaced\n" +
           usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunResult r = RunConvertTool(dir.path(), c.args);
    EXPECT_EQ(r.out.substr(0, c.out_start.size()), c.out_start);
    if (c.out_start.empty()) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit_code, c.exit_code);
  }
}

// A form whose text is far larger than a pipe holds: a long string of
// 400,000 'x' bytes, written as lines of 64 quoted characters.
std::string LargeForm() {
  FormBuilder b;
  b.Header().Signature().Object("TForm1", "Form1");
  b.Property("Caption").LongString(std::string(400000, 'x')).End().End();
  return std::string(b.Bytes().begin(), b.Bytes().end());
}

TEST(ConvertCli, ReaderThatGoesAwayEndsTheRunQuietly) {
  ScopedTempDir dir;
  WriteFileBytes(dir / "Large.dfm", LargeForm());
  RunOptions head;
  head.stdout_read_limit = 1;
  RunResult r = RunConvertTool(dir.path(), {"Large.dfm", "Large.dfm"},
                               Stdout::kPipe, head);
  EXPECT_EQ(r.out, "o");
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "");

  RunResult closed =
      RunConvertTool(dir.path(), {"Large.dfm"}, Stdout::kClosedPipe);
  EXPECT_EQ(closed.signal, 0);
  EXPECT_EQ(closed.exit_code, 1);
  EXPECT_EQ(closed.err, "");
}

TEST(ConvertCli, InPlaceKeepsPermissionsAndOwner) {
  if (CurrentTarget().windows) GTEST_SKIP() << "POSIX permissions";
  ScopedTempDir dir;
  const std::string form = dir / "About.dfm";
  WriteFileBytes(form, Sample("About.dfm"));
  chmod(form.c_str(), 0640);
  // Only a privileged run can give a file away; then the owner must stay.
  const bool privileged = geteuid() == 0;
  const uid_t owner = privileged ? 65534 : geteuid();
  if (privileged) {
    ASSERT_EQ(chown(form.c_str(), owner, -1), 0);
  }
  struct stat before {};
  stat(form.c_str(), &before);
  RunResult r = RunConvertTool(dir.path(), {"-i", "About.dfm"});
  EXPECT_EQ(r.exit_code, 0);
  struct stat after {};
  stat(form.c_str(), &after);
  EXPECT_EQ(ReadFileBytes(form), Expected("About.dfm"));
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not rewritten";
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, owner);
  EXPECT_EQ(after.st_gid, before.st_gid);
}

TEST(ConvertCli, WalkSkipsLinksToDirectoriesAndRefusesToReplaceLinks) {
  if (CurrentTarget().windows) GTEST_SKIP() << "POSIX symbolic links";
  ScopedTempDir dir;
  fs::create_directories(dir / "elsewhere");
  fs::create_directories(dir / "src");
  WriteFileBytes(dir / "elsewhere/Far.dfm", Sample("About.dfm"));
  fs::create_directory_symlink(dir / "elsewhere", dir / "src/far");
  fs::create_symlink(dir / "elsewhere/Far.dfm", dir / "src/Link.dfm");
  RunResult check = RunConvertTool(dir.path(), {"--check", "-r", "src"});
  EXPECT_EQ(check.out, "src/Link.dfm\n");
  RunResult r = RunConvertTool(dir.path(), {"-r", "-i", "src"});
  EXPECT_EQ(r.out, "0 converted, 0 already text, 1 failed\n");
  EXPECT_EQ(r.err,
            "vellox-convert: src/Link.dfm: Cannot replace file src/Link.dfm "
            "(EFCreateError)\n");
  EXPECT_EQ(ReadFileBytes(dir / "elsewhere/Far.dfm"), Sample("About.dfm"));
  EXPECT_TRUE(fs::is_symlink(dir / "src/Link.dfm"));
}

// Every form the repository holds as test data, damaged ones included,
// copied into dir as F00.dfm, F01.dfm, ...; returns their names.
std::vector<std::string> CopyRepositoryForms(const ScopedTempDir& dir) {
  std::vector<fs::path> found;
  const fs::path root = fs::path(SamplesDir()).parent_path();
  for (const char* folder : {"samples", "tests", "fuzz"}) {
    for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
      if (e.is_regular_file()) found.push_back(e.path());
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (const fs::path& path : found) {
    // The seeds the fuzzer found carry no extension; every file of the
    // corpora is a form, as are the .dfm files elsewhere.
    if (path.extension() != ".dfm" &&
        path.parent_path().parent_path().filename() != "corpus") {
      continue;
    }
    char name[16];
    std::snprintf(name, sizeof name, "F%02zu.dfm", names.size());
    WriteFileBytes(dir / name, ReadFileBytes(path.string()));
    names.push_back(name);
  }
  return names;
}

TEST(ConvertCli, BothBuildsGiveTheSameBytes) {
  if (!CurrentTarget().windows) GTEST_SKIP() << "compares against POSIX";
  const char* posix_exe = std::getenv("VELLOX_POSIX_CONVERT_EXE");
  ASSERT_NE(posix_exe, nullptr)
      << "VELLOX_POSIX_CONVERT_EXE names the POSIX build of vellox-convert";
  struct Case {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"to standard output", {}},
      {"with LF", {"--lf"}},
      {"check", {"--check", "-r", "."}},
      {"in place", {"-r", "-i", "."}},
      {"to binary in place", {"-b", "-r", "-i", "."}},
      {"pictures beside the forms", {"--svg", "-r", "."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir windows_dir, posix_dir;
    std::vector<std::string> args = c.args;
    const std::vector<std::string> names = CopyRepositoryForms(windows_dir);
    CopyRepositoryForms(posix_dir);
    if (args.empty() || args[0] == "--lf") {
      args.insert(args.end(), names.begin(), names.end());
    }
    RunResult windows = RunConvertTool(windows_dir.path(), args);
    RunResult posix = RunNative(posix_exe, posix_dir.path(), args);
    EXPECT_EQ(windows.out, posix.out);
    EXPECT_EQ(windows.err, posix.err);
    EXPECT_EQ(windows.exit_code, posix.exit_code);
    // Some forms are damaged, the rest convert; the check only tells the
    // notations apart.
    EXPECT_EQ(posix.exit_code, 1);
    EXPECT_EQ(posix.err.empty(), args[0] == "--check");
    EXPECT_GT(posix.out.size(), 0u);
    for (const std::string& name : names) {
      EXPECT_EQ(ReadFileBytes(windows_dir / name),
                ReadFileBytes(posix_dir / name))
          << name;
      EXPECT_EQ(fs::exists(windows_dir / (name + ".svg")),
                fs::exists(posix_dir / (name + ".svg")))
          << name;
      if (fs::exists(posix_dir / (name + ".svg"))) {
        EXPECT_EQ(ReadFileBytes(windows_dir / (name + ".svg")),
                  ReadFileBytes(posix_dir / (name + ".svg")))
            << name;
      }
    }
  }
}

}  // namespace
}  // namespace vellox::testing
