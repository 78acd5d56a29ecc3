// End-to-end runs that only the Windows build has: file attributes, sharing
// modes, drive letters, the double-byte code page and the import table; and
// the check that the two builds write the same text files.
//
// Besides the variables of cli_support.h these runs read:
//   VELLOX_HOLDFILE      the file-holding helper (holdfile-win32.cc); by
//                        default holdfile.exe beside VELLOX_EXE
//   VELLOX_WINE_LOCPATH  a locale folder holding ja_JP.UTF-8 and the other
//                        UTF-8 locales of the code page runs
//                        (wine-session.sh makes one)
//   VELLOX_POSIX_EXE     the POSIX build, for the comparison of the builds
//   VELLOX_POSIX_CONVERT_EXE  the POSIX build of vellox-convert, likewise
//                        (convert_cli_test.cc)

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "app/driver.h"
#include "tests/cli/cli_support.h"
#include "tests/testing/form_builder.h"
#include "tests/testing/scoped_env.h"
#include "tests/testing/scoped_temp_dir.h"

namespace vellox::testing {
namespace {

namespace fs = std::filesystem;

bool IsWindowsTarget() { return CurrentTarget().windows; }

std::string Bytes(const FormBuilder& b) {
  return std::string(b.Bytes().begin(), b.Bytes().end());
}

std::string SmallForm() {
  FormBuilder b;
  b.Header().Signature().Object("TForm1", "Form1");
  b.Property("Left").Int16(192).End().End();
  return Bytes(b);
}
const char kSmallFormText[] = "object Form1: TForm1\r\n  Left = 192\r\nend\r\n";

std::string Progress(const std::string& name, const std::string& outcome) {
  return Lines({"- " + name + ": " + outcome});
}

struct CommandResult {
  std::string out;
  int exit_code = -1;
};

std::vector<char*> ArgvOf(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return argv;
}

// Runs a command in cwd with its standard output captured.
CommandResult RunCommand(const std::string& cwd,
                         std::vector<std::string> words) {
  CommandResult result;
  std::vector<char*> argv = ArgvOf(words);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    dup2(null_fd, 0);
    dup2(out[1], 1);
    dup2(null_fd, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
    result.out.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

// A Windows program of the system (attrib, cmd) run the way vellox.exe is.
CommandResult RunWindowsCommand(const std::string& cwd,
                                std::vector<std::string> words) {
  std::vector<std::string> all = CurrentTarget().runner;
  all.insert(all.end(), words.begin(), words.end());
  return RunCommand(cwd, all);
}

std::string HoldfilePath() {
  if (const char* path = std::getenv("VELLOX_HOLDFILE")) return path;
  return (fs::path(CurrentTarget().exe).parent_path() / "holdfile.exe")
      .string();
}

// Another process that holds a file open with the given access and sharing
// (holdfile-win32.cc) until the object goes.
class HeldFile {
 public:
  HeldFile(const std::string& cwd, const std::string& name,
           const std::string& access, const std::string& share) {
    std::vector<std::string> words = CurrentTarget().runner;
    words.insert(words.end(), {HoldfilePath(), name, access, share});
    std::vector<char*> argv = ArgvOf(words);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(127);
      dup2(in[0], 0);
      dup2(out[1], 1);
      int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 2);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    release_fd_ = in[1];
    // The helper says "held" once its handle is open.
    std::string said;
    char buf[64];
    for (ssize_t n; said.find('\n') == std::string::npos &&
                    (n = read(out[0], buf, sizeof buf)) > 0;) {
      said.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    held_ = said == "held\r\n";
    EXPECT_TRUE(held_) << HoldfilePath() << " said: " << said;
  }
  ~HeldFile() {
    if (release_fd_ >= 0) close(release_fd_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  bool held_ = false;
};

// Splits a report of the error that ended a run into class and message; the
// module and the address differ between builds and are dropped.
std::pair<std::string, std::string> ReportedError(const std::string& report,
                                                  const std::string& line_end) {
  const std::string head = "Exception ";
  const std::string module = " in module ";
  std::size_t class_end = report.find(module);
  std::size_t message_start = report.find(".\n");
  if (report.compare(0, head.size(), head) != 0 ||
      class_end == std::string::npos || message_start == std::string::npos) {
    return {"(no report)", report};
  }
  std::string message = report.substr(message_start + 2);
  if (message.size() >= line_end.size() &&
      message.compare(message.size() - line_end.size(), line_end.size(),
                      line_end) == 0) {
    message.resize(message.size() - line_end.size());
  }
  return {report.substr(head.size(), class_end - head.size()), message};
}

TEST(WindowsCli, HiddenAndSystemFilesAreNotListed) {
  if (!IsWindowsTarget()) GTEST_SKIP() << "Windows attributes";
  ScopedTempDir dir;
  for (const char* name : {"Main.dfm", "Hidden.dfm", "System.dfm"}) {
    WriteFileBytes(dir / name, SmallForm());
  }
  ASSERT_EQ(
      RunWindowsCommand(dir.path(), {"attrib", "+h", "Hidden.dfm"}).exit_code,
      0);
  ASSERT_EQ(
      RunWindowsCommand(dir.path(), {"attrib", "+s", "System.dfm"}).exit_code,
      0);
  RunResult r = RunVellox(dir.path(), {"*.dfm", "Hidden.dfm", "System.dfm"});
  EXPECT_EQ(r.out, BannerLine() + Progress("Main.dfm", "OK") +
                       Lines({"No files matching \"Hidden.dfm\" found.",
                              "No files matching \"System.dfm\" found."}));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(fs::exists(dir / "Hidden.dfm.txt"));
  EXPECT_FALSE(fs::exists(dir / "System.dfm.txt"));
}

TEST(WindowsCli, ConvertWalkFindsHiddenFormsAndInPlaceKeepsAttributes) {
  if (!IsWindowsTarget()) GTEST_SKIP() << "Windows attributes";
  ScopedTempDir dir;
  WriteFileBytes(dir / "Hidden.dfm", SmallForm());
  ASSERT_EQ(
      RunWindowsCommand(dir.path(), {"attrib", "+h", "Hidden.dfm"}).exit_code,
      0);
  RunResult r = RunConvertTool(dir.path(), {"-r", "-i", "."});
  EXPECT_EQ(r.out,
            "./Hidden.dfm: converted\n"
            "1 converted, 0 already text, 0 failed\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadFileBytes(dir / "Hidden.dfm"), kSmallFormText);
  // attrib lists the flags in fixed columns: archive first, hidden fifth.
  CommandResult attributes =
      RunWindowsCommand(dir.path(), {"attrib", "Hidden.dfm"});
  EXPECT_EQ(attributes.out.substr(0, 5), "A   H") << attributes.out;
}

TEST(WindowsCli, SharingModesOfInputAndTextFile) {
  if (!IsWindowsTarget()) GTEST_SKIP() << "Windows sharing modes";
  struct Case {
    const char* name;
    const char* held;
    const char* access;
    const char* share;
    // Empty when the run succeeds.
    std::string error_message;
  } cases[] = {
      {"input read elsewhere", "Main.dfm", "r", "rw", ""},
      {"input open for writing elsewhere", "Main.dfm", "w", "rw",
       "Cannot open file Main.dfm"},
      {"text file read elsewhere", "Main.dfm.txt", "r", "rw",
       "Cannot open file Main.dfm.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    WriteFileBytes(dir / "Main.dfm", SmallForm());
    // Current already, so only the open itself can fail.
    WriteFileBytes(dir / "Main.dfm.txt", kSmallFormText);
    HeldFile holder(dir.path(), c.held, c.access, c.share);
    ASSERT_TRUE(holder.held());
    RunResult r = RunVellox(dir.path(), {"Main.dfm"});
    if (c.error_message.empty()) {
      EXPECT_EQ(r.out, BannerLine() + Progress("Main.dfm", "not modified"));
      EXPECT_EQ(r.exit_code, 0);
    } else {
      const std::string prefix = BannerLine() + "- Main.dfm: ";
      ASSERT_EQ(r.out.substr(0, prefix.size()), prefix);
      EXPECT_TRUE(IsErrorReport(r.out.substr(prefix.size()), "EFOpenError",
                                c.error_message))
          << r.out;
      EXPECT_EQ(r.exit_code, 1);
    }
    EXPECT_EQ(ReadFileBytes(dir / "Main.dfm.txt"), kSmallFormText);
  }
}

TEST(WindowsCli, BackslashAndDriveLetterPatterns) {
  if (!IsWindowsTarget()) GTEST_SKIP() << "Windows path forms";
  ScopedTempDir dir;
  fs::create_directory(dir / "forms");
  WriteFileBytes(dir / "forms/Main.dfm", SmallForm());
  WriteFileBytes(dir / "forms/about.dfm", SmallForm());
  WriteFileBytes(dir / "Top.dfm", SmallForm());
  // The drive that holds the test folder, as the system names its current
  // directory ("Z:\tmp\vellox-...").
  CommandResult cd = RunWindowsCommand(dir.path(), {"cmd", "/c", "cd"});
  ASSERT_GE(cd.out.size(), 3u) << cd.out;
  ASSERT_EQ(cd.out[1], ':') << cd.out;
  const std::string drive = cd.out.substr(0, 2);

  RunResult r = RunVellox(
      dir.path(), {"forms\\*.DFM", drive + "*.dfm", drive + "forms\\m*.dfm"});
  EXPECT_EQ(r.out, BannerLine() + Progress("forms\\about.dfm", "OK") +
                       Progress("forms\\Main.dfm", "OK") +
                       Progress(drive + "Top.dfm", "OK") +
                       Progress(drive + "forms\\Main.dfm", "not modified"));
  EXPECT_EQ(r.exit_code, 0);
  // "C:Top.dfm" is Top.dfm in the current directory of drive C.
  EXPECT_EQ(ReadFileBytes(dir / "Top.dfm.txt"), kSmallFormText);
  EXPECT_EQ(ReadFileBytes(dir / "forms/about.dfm.txt"), kSmallFormText);
}

// 63 letters, then the characters of tail: at the 64-character limit the
// line break falls between the two bytes of tail's first character when it
// is a double-byte one.
std::string SixtyThreeLetters() { return std::string(63, 'a'); }

TEST(WindowsCli, DoubleBytePairStaysOnOneLineUnderJapaneseCodePage) {
  if (!IsWindowsTarget()) GTEST_SKIP() << "Windows code pages";
  const std::string a63 = SixtyThreeLetters();
  struct Case {
    const char* name;
    std::string form;
    std::string text_932;
    std::string text_1252;
  } cases[] = {
      // 0x82 0xA0 is one character in code page 932, two in 1252.
      {"string",
       Bytes(FormBuilder()
                 .Header()
                 .Signature()
                 .Object("TForm1", "Form1")
                 .Property("Caption")
                 .String(a63 + "\x82\xA0" + "bc")
                 .End()
                 .End()),
       "object Form1: TForm1\r\n  Caption = \r\n    '" + a63 +
           "' +\r\n    '\x82\xA0" + "bc'\r\nend\r\n",
       "object Form1: TForm1\r\n  Caption = \r\n    '" + a63 +
           "\x82' +\r\n    '\xA0" + "bc'\r\nend\r\n"},
      // U+00A7 is written as the byte 0xA7 but is 0x81 0x98 in code page 932,
      // so there the 64th character ends on a lead byte.
      {"wide string",
       Bytes(FormBuilder()
                 .Header()
                 .Signature()
                 .Object("TForm1", "Form1")
                 .Property("Caption")
                 .WideString(std::u16string(63, u'a') + u"\u00A7bc")
                 .End()
                 .End()),
       "object Form1: TForm1\r\n  Caption = \r\n    '" + a63 +
           "' +\r\n    '\xA7" + "bc'\r\nend\r\n",
       "object Form1: TForm1\r\n  Caption = \r\n    '" + a63 +
           "\xA7' +\r\n    'bc'\r\nend\r\n"},
      // The same characters stored as UTF-8 give the same lines.
      {"UTF-8 string",
       Bytes(FormBuilder()
                 .Header()
                 .Signature()
                 .Object("TForm1", "Form1")
                 .Property("Caption")
                 .Utf8String(a63 + "\xC2\xA7" + "bc")
                 .End()
                 .End()),
       "object Form1: TForm1\r\n  Caption = \r\n    '" + a63 +
           "' +\r\n    '\xA7" + "bc'\r\nend\r\n",
       "object Form1: TForm1\r\n  Caption = \r\n    '" + a63 +
           "\xA7' +\r\n    'bc'\r\nend\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    WriteFileBytes(dir / "Main.dfm", c.form);
    {
      // Wine takes the ANSI code page from the locale: 932 for Japanese.
      ScopedEnv locale("LC_ALL", "ja_JP.UTF-8");
      RunResult r = RunVellox(dir.path(), {"Main.dfm"});
      EXPECT_EQ(r.exit_code, 0) << r.out;
      EXPECT_EQ(ReadFileBytes(dir / "Main.dfm.txt"), c.text_932);
    }
    {
      ScopedEnv locale("LC_ALL", "en_US.UTF-8");
      RunResult r = RunVellox(dir.path(), {"Main.dfm"});
      EXPECT_EQ(r.exit_code, 0) << r.out;
      EXPECT_EQ(ReadFileBytes(dir / "Main.dfm.txt"), c.text_1252);
    }
  }
}

TEST(WindowsCli, TrailByteBackslashDoesNotEndTheDirectoryPart) {
  if (!IsWindowsTarget()) GTEST_SKIP() << "Windows code pages";
  const char* locales = std::getenv("VELLOX_WINE_LOCPATH");
  if (locales == nullptr ||
      !fs::exists(fs::path(locales) / "ja_JP.UTF-8" / "LC_CTYPE")) {
    GTEST_SKIP() << "needs VELLOX_WINE_LOCPATH with ja_JP.UTF-8, for file "
                    "names that reach Wine intact";
  }
  ScopedEnv locpath("LOCPATH", locales);
  ScopedEnv locale("LC_ALL", "ja_JP.UTF-8");
  ScopedTempDir dir;
  // U+30BD is 0x83 0x5C in code page 932: its second byte is the value of
  // '\'. Had it ended the directory part, the name would be listed twice
  // over ("\x83\x5C\x83\x5C.dfm").
  const std::string unix_name = "\u30BD.dfm";
  const std::string ansi_name = "\x83\x5C.dfm";
  WriteFileBytes(dir / unix_name, SmallForm());
  RunResult r = RunVellox(dir.path(), {unix_name});
  EXPECT_EQ(r.out, BannerLine() + Progress(ansi_name, "OK"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadFileBytes(dir / (unix_name + ".txt")), kSmallFormText);
}

// What the tests check of a PE image: the DLLs its import directory names
// and where its code lies, relative to the load address.
struct PeImage {
  std::vector<std::string> dlls;
  std::uint32_t code_start = 0;
  std::uint32_t code_end = 0;
  std::uint32_t characteristics = 0;  // of the COFF header
};

PeImage ReadPeImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)),
                    std::istreambuf_iterator<char>());
  auto u16 = [&](std::size_t at) -> std::uint32_t {
    if (at + 2 > image.size()) return 0;
    return static_cast<std::uint8_t>(image[at]) |
           static_cast<std::uint8_t>(image[at + 1]) << 8;
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t {
    return u16(at) | u16(at + 2) << 16;
  };
  PeImage result;
  const std::size_t pe = u32(0x3C);  // e_lfanew
  if (image.compare(0, 2, "MZ") != 0 ||
      image.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
    ADD_FAILURE() << path << " is no PE image";
    return result;
  }
  const std::size_t coff = pe + 4;
  result.characteristics = u16(coff + 18);
  const std::uint32_t sections = u16(coff + 2);
  const std::size_t optional = coff + 20;
  const std::size_t optional_size = u16(coff + 16);
  EXPECT_EQ(u16(optional), 0x10Bu) << "a 32-bit image";
  // Data directory 1 (imports) of a PE32 optional header.
  const std::uint32_t import_rva = u32(optional + 96 + 8);
  // Section headers of 40 bytes: virtual size at 8, address at 12, raw size
  // at 16, raw offset at 20, characteristics at 36.
  const std::size_t section_table = optional + optional_size;
  const std::uint32_t kContainsCode = 0x20;
  for (std::uint32_t i = 0; i < sections; ++i) {
    const std::size_t h = section_table + i * 40;
    if ((u32(h + 36) & kContainsCode) != 0 && result.code_end == 0) {
      result.code_start = u32(h + 12);
      result.code_end = u32(h + 12) + u32(h + 8);
    }
  }
  auto file_offset = [&](std::uint32_t rva) -> std::size_t {
    for (std::uint32_t i = 0; i < sections; ++i) {
      const std::size_t h = section_table + i * 40;
      const std::uint32_t va = u32(h + 12), raw_size = u32(h + 16);
      if (rva >= va && rva < va + raw_size) return u32(h + 20) + (rva - va);
    }
    return image.size();
  };
  // Import descriptors of 20 bytes, up to an all-zero one; the name RVA is
  // at offset 12.
  for (std::size_t d = file_offset(import_rva); d + 20 <= image.size();
       d += 20) {
    const std::uint32_t name_rva = u32(d + 12);
    if (name_rva == 0) break;
    const std::size_t name = file_offset(name_rva);
    if (name >= image.size()) break;
    result.dlls.push_back(image.substr(name, image.find('\0', name) - name));
  }
  return result;
}

TEST(WindowsCli, ExecutablesNeedOnlyDllsWindowsShipsAndAreLargeAddressAware) {
  if (!IsWindowsTarget()) GTEST_SKIP() << "Windows executable";
  const std::uint32_t kLargeAddressAware = 0x20;
  for (const std::string& exe :
       {CurrentTarget().exe, CurrentTarget().convert_exe}) {
    SCOPED_TRACE(exe);
    const PeImage image = ReadPeImage(exe);
    std::set<std::string> dlls;
    for (std::string name : image.dlls) {
      for (char& ch : name) ch = static_cast<char>(std::tolower(ch));
      dlls.insert(name);
    }
    EXPECT_EQ(dlls, (std::set<std::string>{"kernel32.dll", "msvcrt.dll"}));
    EXPECT_NE(image.characteristics & kLargeAddressAware, 0u);
  }
}

TEST(WindowsCli, ReportedAddressLiesInTheModulesCode) {
  if (!IsWindowsTarget()) GTEST_SKIP() << "Windows executable";
  const PeImage image = ReadPeImage(CurrentTarget().exe);
  ASSERT_LT(image.code_start, image.code_end);
  ScopedTempDir dir;
  WriteFileBytes(dir / "Main.dfm", "not a form");
  RunResult r = RunVellox(dir.path(), {"Main.dfm"});
  const std::string head = BannerLine() +
                           "- Main.dfm: Exception EInvalidImage in module " +
                           CurrentTarget().module + " at ";
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  const std::uint32_t offset = static_cast<std::uint32_t>(
      std::stoul(r.out.substr(head.size(), 8), nullptr, 16));
  EXPECT_GE(offset, image.code_start);
  EXPECT_LT(offset, image.code_end);
}

// Forms beyond the samples: every kind of value, nesting, long strings,
// binary data, numbers, and damaged inputs whose error must be the same.
std::vector<std::pair<std::string, std::string>> GeneratedForms() {
  std::vector<std::pair<std::string, std::string>> forms;
  FormBuilder all;
  all.Header().Signature().Object("TForm1", "AllKinds");
  all.Property("I8").Int8(-5).Property("I16").Int16(-300);
  all.Property("I32").Int32(70000).Property("I64").Int64(-5000000000LL);
  all.Property("S").String("it's \x01 text");
  all.Property("Long").LongString(std::string(200, 'x') + "\r\n" +
                                  std::string(70, '\xE9'));
  all.Property("Wide").WideString(u"\u20AC \u00E9 'q'" +
                                  std::u16string(80, u'w'));
  all.Property("Id").Ident("clRed").Property("T").Bool(true);
  all.Property("F").Bool(false).Property("N").Nil().Property("Z").Null();
  all.Property("Set").Set({"akLeft", "akTop"}).Property("E").Set({});
  std::vector<std::uint8_t> blob(70);
  for (std::size_t i = 0; i < blob.size(); ++i) {
    blob[i] = static_cast<std::uint8_t>(i * 37);
  }
  all.Property("Data").Binary(blob).Property("Small").Binary({1, 2, 3});
  all.Property("X1").Extended(false, 16383, 0x8000000000000000ULL);
  all.Property("X2").Extended(true, 16383 - 20, 0xC90FDAA22168C235ULL);
  all.Property("X3").Extended(false, 16383 + 70, 0xFFFFFFFFFFFFFFFFULL);
  all.Property("Sg").Single(0x3F800001u);
  all.Property("L").BeginList().Int8(1).String("two").BeginList().End().End();
  all.Property("C").BeginCollection().End();
  all.End();
  all.Object("TPanel", "Panel1").Property("Top").Int8(8).End();
  all.Object("TButton", "Inner").End().End();
  all.End();
  all.End();
  forms.emplace_back("all kinds", Bytes(all));
  const std::string whole = Bytes(all);
  forms.emplace_back("cut short", whole.substr(0, whole.size() / 2));
  forms.emplace_back("no header", whole.substr(1));
  std::string bad_tag = Bytes(FormBuilder()
                                  .Header()
                                  .Signature()
                                  .Object("T", "F")
                                  .Property("P")
                                  .Tag(99)
                                  .End()
                                  .End());
  forms.emplace_back("unknown value kind", bad_tag);
  forms.emplace_back("empty file", "");
  return forms;
}

TEST(WindowsCli, BothBuildsWriteTheSameTextFiles) {
  if (!IsWindowsTarget()) GTEST_SKIP() << "compares against the POSIX build";
  const char* posix_exe = std::getenv("VELLOX_POSIX_EXE");
  ASSERT_NE(posix_exe, nullptr) << "VELLOX_POSIX_EXE names the POSIX build";
  const char* samples = std::getenv("VELLOX_SAMPLES");
  ASSERT_NE(samples, nullptr);

  std::vector<std::pair<std::string, std::string>> forms = GeneratedForms();
  // Every form the repository holds as test data.
  const fs::path root = fs::path(samples).parent_path();
  for (const char* folder : {"samples", "tests", "fuzz"}) {
    if (!fs::exists(root / folder)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
      if (e.is_regular_file() && e.path().extension() == ".dfm") {
        std::ifstream in(e.path(), std::ios::binary);
        forms.emplace_back(e.path().string(),
                           std::string(std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()));
      }
    }
  }
  int converted = 0;
  for (const auto& [name, bytes] : forms) {
    SCOPED_TRACE(name);
    ScopedTempDir windows_dir, posix_dir;
    WriteFileBytes(windows_dir / "F.dfm", bytes);
    WriteFileBytes(posix_dir / "F.dfm", bytes);
    RunResult windows = RunVellox(windows_dir.path(), {"F.dfm"});
    CommandResult posix = RunCommand(posix_dir.path(), {posix_exe, "F.dfm"});
    EXPECT_EQ(windows.exit_code, posix.exit_code) << windows.out << posix.out;
    const bool written = fs::exists(windows_dir / "F.dfm.txt");
    EXPECT_EQ(written, fs::exists(posix_dir / "F.dfm.txt"));
    if (written) {
      ++converted;
      EXPECT_EQ(ReadFileBytes(windows_dir / "F.dfm.txt"),
                ReadFileBytes(posix_dir / "F.dfm.txt"));
    }
    if (windows.exit_code == 1) {
      // The reports differ only in module, address and line end.
      const std::string head = "- F.dfm: ";
      const std::string windows_prefix = BannerLine() + head;
      const std::string posix_prefix = std::string(kBanner) + "\n" + head;
      ASSERT_EQ(windows.out.substr(0, windows_prefix.size()), windows_prefix);
      ASSERT_EQ(posix.out.substr(0, posix_prefix.size()), posix_prefix);
      EXPECT_EQ(ReportedError(posix.out.substr(posix_prefix.size()), "\n"),
                ReportedError(windows.out.substr(windows_prefix.size()),
                              CurrentTarget().line_end));
    }
  }
  // The samples and the generated forms convert; only the damaged ones fail.
  EXPECT_GE(converted, 2);
}

// A form whose strings beyond ASCII reach the 64-character limit at every
// offset: 8-bit strings of every byte from 80 to FF after 0 to 65 letters,
// so that each lead byte meets the limit with a second byte after it, and
// wide and UTF-8 strings of characters that one page or another makes
// double-byte.
std::string LimitForm(const std::string& pair) {
  const std::u16string wide =
      u"\u3042\u00A7\u4E2D\uAC00\u0416b\u0E01\u0391\u20AC\uFF71";
  const std::string utf8 =
      "\xE3\x81\x82\xC2\xA7\xE4\xB8\xAD\xEA\xB0\x80\xD0\x96"
      "b\xE0\xB8\x81\xCE\x91\xE2\x82\xAC\xEF\xBD\xB1";
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
  FormBuilder b;
  b.Header().Signature().Object("TForm1", "Form1");
  for (std::size_t k = 0; k <= 65; ++k) {
    const std::string n = std::to_string(k);
    b.Property("S" + n).String(std::string(k, 'a') + pair + high);
    b.Property("P" + n).String(std::string(k, 'a') + pair + pair + pair);
    b.Property("W" + n).WideString(std::u16string(k, u'a') + wide + wide);
    b.Property("U" + n).Utf8String(std::string(k, 'a') + utf8 + utf8);
  }
  b.End().End();
  return Bytes(b);
}

TEST(WindowsCli, BothBuildsGiveTheSameBytesInEachLocale) {
  if (!IsWindowsTarget()) GTEST_SKIP() << "compares against the POSIX build";
  const char* posix_vellox = std::getenv("VELLOX_POSIX_EXE");
  const char* posix_convert = std::getenv("VELLOX_POSIX_CONVERT_EXE");
  ASSERT_NE(posix_vellox, nullptr) << "VELLOX_POSIX_EXE names the POSIX build";
  ASSERT_NE(posix_convert, nullptr)
      << "VELLOX_POSIX_CONVERT_EXE names the POSIX build of vellox-convert";
  std::optional<ScopedEnv> locpath;
  if (const char* locales = std::getenv("VELLOX_WINE_LOCPATH")) {
    locpath.emplace("LOCPATH", locales);
  }
  struct Case {
    const char* locale;
    std::string pair;  // two bytes of characters of the locale's page
    bool double_byte;
  } cases[] = {
      {"ja_JP.UTF-8", "\x83\x5C", true},  {"zh_CN.UTF-8", "\xD6\xD0", true},
      {"ko_KR.UTF-8", "\xB0\xA1", true},  {"zh_TW.UTF-8", "\xA4\xA4", true},
      {"ru_RU.UTF-8", "\xCE\xF1", false}, {"el_GR.UTF-8", "\xC1\xE1", false},
      {"th_TH.UTF-8", "\xA1\xA2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    ScopedEnv locale("LC_ALL", c.locale);
    ScopedTempDir windows_dir, posix_dir;
    const std::string form = LimitForm(c.pair);
    WriteFileBytes(windows_dir / "F.dfm", form);
    WriteFileBytes(posix_dir / "F.dfm", form);
    RunResult windows = RunVellox(windows_dir.path(), {"F.dfm"});
    CommandResult posix = RunCommand(posix_dir.path(), {posix_vellox, "F.dfm"});
    EXPECT_EQ(windows.exit_code, 0) << windows.out;
    EXPECT_EQ(posix.exit_code, 0) << posix.out;
    const std::string text = ReadFileBytes(posix_dir / "F.dfm.txt");
    EXPECT_EQ(ReadFileBytes(windows_dir / "F.dfm.txt"), text);
    {
      // The locale reaches both: its double-byte rule splits otherwise than
      // the single-byte page of the C locale.
      ScopedEnv c_locale("LC_ALL", "C");
      RunResult windows_c = RunConvertTool(windows_dir.path(), {"F.dfm"});
      EXPECT_EQ(windows_c.out != text, c.double_byte);
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"F.dfm"},
          std::vector<std::string>{"--utf8", "F.dfm"}}) {
      SCOPED_TRACE(args[0]);
      RunResult windows_convert = RunConvertTool(windows_dir.path(), args);
      RunResult posix_convert_run =
          RunNative(posix_convert, posix_dir.path(), args);
      EXPECT_EQ(windows_convert.exit_code, 0) << windows_convert.err;
      EXPECT_EQ(posix_convert_run.exit_code, 0) << posix_convert_run.err;
      EXPECT_EQ(windows_convert.out, posix_convert_run.out);
      if (args.size() == 1) {
        EXPECT_EQ(posix_convert_run.out, text);
      }
    }
  }
}

}  // namespace
}  // namespace vellox::testing
