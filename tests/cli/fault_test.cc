// Runs of the built executable that something goes wrong around: a disk
// that fills up, a run killed at any moment, a standard output that goes
// away. Whatever happens, a text file holds its old content or its new
// complete one.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_support.h"
#include "tests/testing/form_builder.h"
#include "tests/testing/scoped_temp_dir.h"
#include "tests/testing/unnamed_files.h"

namespace vellox::testing {
namespace {

namespace fs = std::filesystem;

struct FormAndText {
  std::string form;
  std::string text;
};

// A form holding one property of binary data, and its text: the data goes
// on lines of 32 bytes, one level below the property.
//   object F: T
//     B = {
//       000102...1F
//       2021...}
//   end
FormAndText BinaryForm(std::size_t size, std::uint8_t seed) {
  static const char kHex[] = "0123456789ABCDEF";
  std::vector<std::uint8_t> data(size);
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = static_cast<std::uint8_t>(i * 7 + seed);
  }
  FormBuilder b;
  b.Header().Signature().Object("T", "F").Property("B").Binary(data).End().End();
  std::string text = "object F: T\r\n  B = {";
  for (std::size_t i = 0; i < size; ++i) {
    if (i % 32 == 0) text += "\r\n    ";
    text += kHex[data[i] >> 4];
    text += kHex[data[i] & 15];
  }
  text += "}\r\nend\r\n";
  return {std::string(b.Bytes().begin(), b.Bytes().end()), text};
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The report that ends a run, after the progress prefix of the failing file.
::testing::AssertionResult EndsWithReport(const RunResult& r,
                                          const std::string& prefix,
                                          const std::string& class_name,
                                          const std::string& message) {
  if (r.out.compare(0, prefix.size(), prefix) != 0 ||
      !IsErrorReport(r.out.substr(prefix.size()), class_name, message)) {
    return ::testing::AssertionFailure() << "output: " << r.out;
  }
  return ::testing::AssertionSuccess();
}

TEST(Faults, FullDiskKeepsTheOldTextFileAndLeavesNoTemporaryFile) {
  // The text is about 2.2 MB, the file-size limit 256 KiB. SIGXFSZ is left
  // at its default, as a user's shell leaves it; the tool must not die of it.
  // Wine, which has no such signal to offer a Windows program, gets it
  // ignored, so that the write fails as on a full disk.
  const FormAndText f = BinaryForm(1 << 20, 1);
  RunOptions limited;
  limited.before_exec = [windows = CurrentTarget().windows] {
    signal(SIGXFSZ, windows ? SIG_IGN : SIG_DFL);
    const rlimit limit{256 * 1024, 256 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  const std::string old_text = BinaryForm(4096, 9).text;
  struct Case {
    const char* name;
    bool existing;
  } cases[] = {{"existing text file", true}, {"new text file", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    WriteFileBytes(dir / "Main.dfm", f.form);
    WriteFileBytes(dir / "Next.dfm", f.form);
    if (c.existing) WriteFileBytes(dir / "Main.dfm.txt", old_text);
    RunResult r = RunVellox(dir.path(), {"Main.dfm", "Next.dfm"},
                            Stdout::kPipe, limited);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(EndsWithReport(r, BannerLine() + "- Main.dfm: ", "EWriteError",
                               "Stream write error"));
    if (c.existing) {
      EXPECT_EQ(ReadFileBytes(dir / "Main.dfm.txt"), old_text);
      EXPECT_EQ(Entries(dir.path()),
                (std::vector<std::string>{"Main.dfm", "Main.dfm.txt", "Next.dfm"}));
    } else {
      // The POSIX build takes the text file it made away again; the Windows
      // build may leave it empty. Never is it partly written.
      std::vector<std::string> expected{"Main.dfm", "Next.dfm"};
      if (CurrentTarget().windows && fs::exists(dir / "Main.dfm.txt")) {
        EXPECT_EQ(ReadFileBytes(dir / "Main.dfm.txt"), "");
        expected.insert(expected.begin() + 1, "Main.dfm.txt");
      }
      EXPECT_EQ(Entries(dir.path()), expected);
    }
  }
}

TEST(Faults, FullDiskLeavesTheFormInPlaceAndTheNextAreDone) {
  // The first text is about 2.2 MB, over the file-size limit of 256 KiB; the
  // second is small. SIGXFSZ as in the test above.
  const FormAndText large = BinaryForm(1 << 20, 1);
  const FormAndText small = BinaryForm(4096, 2);
  RunOptions limited;
  limited.before_exec = [windows = CurrentTarget().windows] {
    signal(SIGXFSZ, windows ? SIG_IGN : SIG_DFL);
    const rlimit limit{256 * 1024, 256 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  ScopedTempDir dir;
  WriteFileBytes(dir / "Large.dfm", large.form);
  WriteFileBytes(dir / "Small.dfm", small.form);
  RunResult r = RunConvertTool(dir.path(), {"-i", "Large.dfm", "Small.dfm"},
                               Stdout::kPipe, limited);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out,
            "Small.dfm: converted\n1 converted, 0 already text, 1 failed\n");
  EXPECT_EQ(r.err,
            "vellox-convert: Large.dfm: Stream write error (EWriteError)\n");
  EXPECT_EQ(ReadFileBytes(dir / "Large.dfm"), large.form);
  EXPECT_EQ(ReadFileBytes(dir / "Small.dfm"), small.text);
  EXPECT_EQ(Entries(dir.path()),
            (std::vector<std::string>{"Large.dfm", "Small.dfm"}));
}

// Starts a program of the build under test without waiting for it; its
// output goes nowhere.
pid_t StartProgram(const std::string& exe, const std::string& cwd,
                   const std::vector<std::string>& args) {
  const Target& t = CurrentTarget();
  std::vector<std::string> words = t.runner;
  words.push_back(exe);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

pid_t StartVellox(const std::string& cwd,
                  const std::vector<std::string>& args) {
  return StartProgram(CurrentTarget().exe, cwd, args);
}

TEST(Faults, KilledInPlaceRunsLeaveEveryFormBinaryOrWholeText) {
  if (CurrentTarget().windows) GTEST_SKIP() << "the POSIX build is killed";
  constexpr int kForms = 24;
  constexpr int kRuns = 40;
  ScopedTempDir dir;
  fs::create_directory(dir / "forms");
  std::vector<FormAndText> forms;
  auto name = [&](int i) {
    return dir / ("forms/f" + std::to_string(10 + i) + ".dfm");
  };
  for (int i = 0; i < kForms; ++i) {
    forms.push_back(
        BinaryForm(256 * 1024 + 4096 * i, static_cast<std::uint8_t>(i)));
  }
  auto restore = [&] {
    for (int i = 0; i < kForms; ++i) WriteFileBytes(name(i), forms[i].form);
  };

  // One undisturbed run gives the time over which the kills are spread.
  restore();
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunConvertTool(dir.path(), {"-r", "-i", "forms"}).exit_code, 0);
  auto full_run = std::chrono::steady_clock::now() - start;
  int mixed_runs = 0, stray_temp_files = 0;
  for (int run = 0; run < kRuns; ++run) {
    restore();
    pid_t pid = StartProgram(CurrentTarget().convert_exe, dir.path(),
                             {"-r", "-i", "forms"});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(full_run * (run % 10 + 0.5) / 10);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    int binary = 0, text = 0;
    for (int i = 0; i < kForms; ++i) {
      SCOPED_TRACE("run " + std::to_string(run) + ", form " +
                   std::to_string(i));
      const std::string bytes = ReadFileBytes(name(i));
      if (bytes == forms[i].form) {
        ++binary;
      } else if (bytes == forms[i].text) {
        ++text;
      } else {
        ADD_FAILURE() << "neither binary nor text: " << bytes.size()
                      << " bytes";
      }
    }
    if (binary > 0 && text > 0) ++mixed_runs;
    if (text == kForms) full_run = full_run * 3 / 4;
    for (const std::string& entry : Entries(dir / "forms")) {
      if (entry[0] == '.') {
        ++stray_temp_files;
        fs::remove(dir / ("forms/" + entry));
      }
    }
  }
  std::cout << "[   NOTE   ] " << kRuns << " kills of -r -i: runs cut "
            << "mid-tree " << mixed_runs << "; temporary files left "
            << stray_temp_files << "\n";
  EXPECT_GT(mixed_runs, kRuns / 4);
}

TEST(Faults, KilledRunsLeaveEveryTextFileOldOrNew) {
  if (CurrentTarget().windows) GTEST_SKIP() << "the POSIX build is killed";
  // Even-numbered forms have a text file from an earlier version of the
  // form; odd-numbered ones have none yet.
  constexpr int kForms = 24;
  constexpr int kRuns = 60;
  ScopedTempDir dir;
  std::vector<FormAndText> forms;
  std::vector<std::string> old_texts(kForms);
  for (int i = 0; i < kForms; ++i) {
    forms.push_back(BinaryForm(256 * 1024 + 4096 * i, static_cast<std::uint8_t>(i)));
    WriteFileBytes(dir / ("f" + std::to_string(10 + i) + ".dfm"), forms[i].form);
    if (i % 2 == 0) old_texts[i] = BinaryForm(200 * 1024, 0x55).text;
  }
  auto text_name = [&](int i) { return dir / ("f" + std::to_string(10 + i) + ".dfm.txt"); };
  auto restore = [&] {
    for (int i = 0; i < kForms; ++i) {
      if (i % 2 == 0) {
        WriteFileBytes(text_name(i), old_texts[i]);
      } else {
        fs::remove(text_name(i));
      }
    }
  };

  // One undisturbed run gives the time over which the kills are spread.
  restore();
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunVellox(dir.path(), {"*.dfm"}).exit_code, 0);
  // Runs may go faster than this one did (a machine busy with other tests
  // slows them all); a kill that finds the run finished shortens the span.
  auto full_run = std::chrono::steady_clock::now() - start;
  for (int i = 0; i < kForms; ++i) {
    ASSERT_EQ(ReadFileBytes(text_name(i)), forms[i].text);
  }

  // There a new text file is never seen empty.
  const bool unnamed_files = testing::MakesUnnamedFiles(dir.path());
  int old_seen = 0, new_seen = 0, absent_seen = 0, empty_seen = 0;
  int mixed_runs = 0, stray_temp_files = 0;
  for (int run = 0; run < kRuns; ++run) {
    restore();
    pid_t pid = StartVellox(dir.path(), {"*.dfm"});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(full_run * (run % 10 + 0.5) / 10);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);

    bool has_old = false, has_new = false;
    int new_count = 0;
    for (int i = 0; i < kForms; ++i) {
      SCOPED_TRACE("run " + std::to_string(run) + ", form " + std::to_string(i));
      if (!fs::exists(text_name(i))) {
        EXPECT_EQ(i % 2, 1) << "an existing text file vanished";
        ++absent_seen;
        continue;
      }
      const std::string text = ReadFileBytes(text_name(i));
      if (text == forms[i].text) {
        ++new_seen;
        has_new = true;
        ++new_count;
      } else if (i % 2 == 0 && text == old_texts[i]) {
        ++old_seen;
        has_old = true;
      } else if (i % 2 == 1 && text.empty()) {
        EXPECT_FALSE(unnamed_files) << "a new text file was seen empty";
        ++empty_seen;
      } else {
        ADD_FAILURE() << "neither old nor new: " << text.size() << " bytes";
      }
    }
    if (has_old && has_new) ++mixed_runs;
    if (new_count == kForms) full_run = full_run * 3 / 4;
    // A run killed between making its temporary file and renaming it leaves
    // that hidden file behind; it is never taken for a text file.
    for (const std::string& name : Entries(dir.path())) {
      if (name[0] == '.') {
        ++stray_temp_files;
        fs::remove(dir / name);
      }
    }
  }
  std::cout << "[   NOTE   ] " << kRuns << " kills: text files old " << old_seen
            << ", new " << new_seen << ", absent " << absent_seen << ", empty "
            << empty_seen << "; runs cut mid-batch " << mixed_runs
            << "; temporary files left " << stray_temp_files << "\n";
  // Most kills must land in the middle of the batch, or this proves nothing.
  EXPECT_GT(mixed_runs, kRuns / 4);
}

// 2000 forms with long names make more console output than the tool
// buffers, so it writes to standard output while files are still to come.
struct ManyForms {
  ScopedTempDir dir;
  std::vector<std::string> names;
  std::string text;
  ManyForms() {
    FormBuilder b;
    b.Header().Signature().Object("TForm1", "Form1");
    b.Property("Left").Int16(192).End().End();
    const std::string form(b.Bytes().begin(), b.Bytes().end());
    text = "object Form1: TForm1\r\n  Left = 192\r\nend\r\n";
    for (int i = 0; i < 2000; ++i) {
      names.push_back("form_with_a_rather_long_name_of_sixty_characters_" +
                      std::to_string(10000 + i) + ".dfm");
      WriteFileBytes(dir / names.back(), form);
    }
  }
};

TEST(Faults, ReaderThatExitsEarlyEndsTheRunWithoutHalfWrittenFiles) {
  ManyForms many;
  RunOptions early;
  early.stdout_read_limit = 100;
  // A pipe of one page cannot take the tool's first block of output whole,
  // so that block meets the closed end, however the two processes run.
  early.before_exec = [] { fcntl(1, F_SETPIPE_SZ, 4096); };
  RunResult r = RunVellox(many.dir.path(), {"*.dfm"}, Stdout::kPipe, early);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out.substr(0, BannerLine().size()), BannerLine());
  int written = 0;
  for (const std::string& n : many.names) {
    if (!fs::exists(many.dir / (n + ".txt"))) continue;
    ++written;
    EXPECT_EQ(ReadFileBytes(many.dir / (n + ".txt")), many.text) << n;
  }
  // The run ended at the first output that found no reader, long before
  // the last form.
  EXPECT_GT(written, 0);
  EXPECT_LT(written, 2000);
}

TEST(Faults, ClosedStandardDescriptorsAreNeverTakenForFiles) {
  if (CurrentTarget().windows) GTEST_SKIP() << "POSIX descriptors";
  // With descriptors 0 and 1 closed, the files the tool opens would get
  // those numbers, and console output would go into a text file held open
  // for comparison. Every text file is current, so any byte in one is a
  // console byte.
  ManyForms many;
  for (const std::string& n : many.names) {
    WriteFileBytes(many.dir / (n + ".txt"), many.text);
  }
  RunOptions closed;
  closed.before_exec = [] {
    close(0);
    close(1);
  };
  RunResult r = RunVellox(many.dir.path(), {"*.dfm"}, Stdout::kPipe, closed);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  for (const std::string& n : many.names) {
    ASSERT_EQ(ReadFileBytes(many.dir / (n + ".txt")), many.text) << n;
  }
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace vellox::testing
