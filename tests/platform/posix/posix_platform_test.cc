/*
 * Runs the POSIX platform against real files in a scratch folder, one platform object per test.
 * The search test fills the folder with awkward names and compares each mask's result with a
 * sorted list. The file tests keep streams open while they try further opens, so the lifetime of
 * each stream is part of what is checked. Tests of new and replaced text files also read back both
 * the bytes and the folder's entries, which shows when a name appears and that no temporary stays
 * behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/errors.h"
#include "platform/platform.h"
#include "tests/testing/expect_throw.h"
#include "tests/testing/scoped_temp_dir.h"
#include "tests/testing/unnamed_files.h"

namespace vellox {
namespace {

using testing::MakesUnnamedFiles;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// The parameter is a copy, so the caller's list keeps its order.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The iterator leaves out only "." and "..", so a leftover temporary would show here even under a
// hidden name.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  return Sorted(names);
}

TEST(PosixSearch, OnlyStarAndQuestionMarkAreWildcards) {
  ScopedTempDir dir;
  for (const char* n : {"a.dfm", "ab.dfm", "abc.dfm", "[a].dfm", "a\\b.dfm",
                        "A.DFM", ".a.dfm", "x.dfmx"}) {
    WriteFileBytes(dir / n, "x");
  }
  std::filesystem::create_directory(dir / "dir.dfm");
  // A relative target is resolved from the link's own folder, so link.dfm leads to the regular
  // file a.dfm and is found, while dangling.dfm leads nowhere and is not.
  symlink("a.dfm", (dir / "link.dfm").c_str());
  symlink("missing", (dir / "dangling.dfm").c_str());
  auto p = MakePlatform();
  // The lists are in byte order, as Sorted gives them: '[' comes before 'a', and '\' before 'b'. A
  // leading dot needs a dot in the mask, so "*.dfm" passes over .a.dfm, and the whole name must
  // match, which drops x.dfmx.
  struct Case {
    std::string mask;
    std::vector<std::string> found;
  } cases[] = {
      {"*.dfm",
       {"[a].dfm", "a.dfm", "a\\b.dfm", "ab.dfm", "abc.dfm", "link.dfm"}},
      {"?.dfm", {"a.dfm"}},
      {"a??.dfm", {"a\\b.dfm", "abc.dfm"}},
      {"[a].dfm", {"[a].dfm"}},
      {"a\\b.dfm", {"a\\b.dfm"}},
      {"*.DFM", {"A.DFM"}},
      {".*", {".a.dfm"}},
      {"*a*b*", {"a\\b.dfm", "ab.dfm", "abc.dfm"}},
      {"dir.dfm", {}},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(Sorted(p->FindFiles(dir.path() + "/" + c.mask)), c.found);
  }
  EXPECT_TRUE(p->FindFiles(dir.path() + "/missing/*").empty());
  EXPECT_TRUE(p->FindFiles(dir.path() + "/").empty());
}

// Only '/' ends a directory part here; a backslash is an ordinary character of the name. The
// extension starts at the last dot after that part, so "dir.d/Main" has none.
TEST(PosixNames, DirectoryPartAndExtension) {
  auto p = MakePlatform();
  EXPECT_EQ(p->ExtractFilePath("forms/sub/Main.dfm"), "forms/sub/");
  EXPECT_EQ(p->ExtractFilePath("Main.dfm"), "");
  EXPECT_EQ(p->ExtractFilePath("a\\b.dfm"), "");
  EXPECT_EQ(p->ExtractFileExt("Main.dfm.bak"), ".bak");
  EXPECT_EQ(p->ExtractFileExt("Main"), "");
  EXPECT_EQ(p->ExtractFileExt("dir.d/Main"), "");
  EXPECT_EQ(p->ExtractFileExt(".profile"), ".profile");
}

// By plain byte values "C.dfm" would come before "b.dfm", since 'C' is 0x43 and 'b' is 0x62.
TEST(PosixNames, CaseIsIgnoredInTheListOrder) {
  auto p = MakePlatform();
  EXPECT_LT(p->CompareFileNames("A.dfm", "b.dfm"), 0);
  EXPECT_LT(p->CompareFileNames("b.dfm", "C.dfm"), 0);
  EXPECT_EQ(p->CompareFileNames("MAIN.dfm", "main.DFM"), 0);
  EXPECT_NE(p->CompareFileNames("main.dfm", "main.dfm2"), 0);
}

// All the opens are in one process, so a lock owned by the process, such as an fcntl record lock,
// would not refuse the second one.
TEST(PosixFiles, TextFilesAreHeldExclusivelyInputsShared) {
  ScopedTempDir dir;
  WriteFileBytes(dir / "Main.dfm", "form");
  WriteFileBytes(dir / "Main.dfm.txt", "text");
  auto p = MakePlatform();
  auto in1 = p->OpenInput(dir / "Main.dfm");
  auto in2 = p->OpenInput(dir / "Main.dfm");
  auto out = p->OpenOutput(dir / "Main.dfm.txt");
  EXPECT_RAISES(
      EFOpenError, [&] { p->OpenOutput(dir / "Main.dfm.txt"); },
      "Cannot open file " + (dir / "Main.dfm.txt"));
  EXPECT_RAISES(
      EFCreateError, [&] { p->CreateOutput(dir / "Main.dfm.txt"); },
      "Cannot create file " + (dir / "Main.dfm.txt"));
  // in1 and in2 are still open, and their shared hold is enough to keep a writer out.
  EXPECT_RAISES(
      EFOpenError, [&] { p->OpenOutput(dir / "Main.dfm"); },
      "Cannot open file " + (dir / "Main.dfm"));
  out.reset();
  EXPECT_NE(p->OpenOutput(dir / "Main.dfm.txt"), nullptr);
}

TEST(PosixFiles, OpenFailures) {
  ScopedTempDir dir;
  auto p = MakePlatform();
  std::filesystem::create_directory(dir / "sub.dfm");
  EXPECT_RAISES(
      EFOpenError, [&] { p->OpenInput(dir / "missing.dfm"); },
      "Cannot open file " + (dir / "missing.dfm"));
  // The system's own open takes a directory for reading, so this refusal needs a check beyond that
  // call.
  EXPECT_RAISES(
      EFOpenError, [&] { p->OpenInput(dir / "sub.dfm"); },
      "Cannot open file " + (dir / "sub.dfm"));
  EXPECT_RAISES(
      EFCreateError, [&] { p->CreateOutput(dir / "sub.dfm"); },
      "Cannot create file " + (dir / "sub.dfm"));
  EXPECT_RAISES(
      EFCreateError, [&] { p->CreateOutput(dir / "no/such.txt"); },
      "Cannot create file " + (dir / "no/such.txt"));
  WriteFileBytes(dir / "ro.txt", "x");
  // Mode bits do not stop root, so the refusal below expects an ordinary user.
  chmod((dir / "ro.txt").c_str(), 0444);
  EXPECT_RAISES(
      EFOpenError, [&] { p->OpenOutput(dir / "ro.txt"); },
      "Cannot open file " + (dir / "ro.txt"));
}

TEST(PosixFiles, ANewTextFileGetsItsNameOnlyWhenWhole) {
  ScopedTempDir dir;
  if (!MakesUnnamedFiles(dir.path())) GTEST_SKIP() << "no unnamed files here";
  auto p = MakePlatform();
  // The mask can only be read by setting it, so it is put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  auto out = p->CreateOutput(dir / "New.dfm.txt");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{});
  p->RewriteOutput(out, "Text\r\n", 6);
  // Read while out is still open: the name appears with RewriteOutput, not with the close.
  EXPECT_EQ(ReadFileBytes(dir / "New.dfm.txt"), "Text\r\n");
  out.reset();
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"New.dfm.txt"});
  struct stat st;
  ASSERT_EQ(stat((dir / "New.dfm.txt").c_str(), &st), 0);
  // 07777 drops the file type bits. With a mask of 022 the file must have mode 0644.
  EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);

  // A name taken while the text was made is not overwritten.
  auto late = p->CreateOutput(dir / "Late.dfm.txt");
  // The name was free at CreateOutput and is taken before the text is ready.
  WriteFileBytes(dir / "Late.dfm.txt", "theirs");
  EXPECT_RAISES(
      EFCreateError, [&] { p->RewriteOutput(late, "Text\r\n", 6); },
      "Cannot create file " + (dir / "Late.dfm.txt"));
  late.reset();
  EXPECT_EQ(ReadFileBytes(dir / "Late.dfm.txt"), "theirs");
  EXPECT_EQ(Entries(dir.path()),
            (std::vector<std::string>{"Late.dfm.txt", "New.dfm.txt"}));
}

// Where the name is taken when the text file is made (here by a file that
// appeared meanwhile), the text goes the common way: the file is emptied
// under its name, and the text is written beside it and renamed over it.
TEST(PosixFiles, ATextFileMadeUnderATakenNameIsReplacedWhole) {
  ScopedTempDir dir;
  auto p = MakePlatform();
  WriteFileBytes(dir / "Late.dfm.txt", "theirs, and longer than the text");
  auto out = p->CreateOutput(dir / "Late.dfm.txt");
  // CreateOutput alone has already emptied the file, before there is a text to put in it.
  EXPECT_EQ(ReadFileBytes(dir / "Late.dfm.txt"), "");
  p->RewriteOutput(out, "Text\r\n", 6);
  out.reset();
  EXPECT_EQ(ReadFileBytes(dir / "Late.dfm.txt"), "Text\r\n");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"Late.dfm.txt"});
}

TEST(PosixFiles, AttributesFromStat) {
  ScopedTempDir dir;
  auto p = MakePlatform();
  WriteFileBytes(dir / "f", "x");
  EXPECT_EQ(p->GetFileAttributes(dir.path()) & kFileAttributeDirectory,
            kFileAttributeDirectory);
  EXPECT_EQ(p->GetFileAttributes(dir / "f") & kFileAttributeDirectory, 0u);
  EXPECT_EQ(p->GetFileAttributes(dir / "missing"), kInvalidFileAttributes);
  // Each call returns the mode set before it, starting from 0.
  EXPECT_EQ(p->SetErrorMode(kSemFailCriticalErrors), 0u);
  EXPECT_EQ(p->SetErrorMode(0), kSemFailCriticalErrors);
}

}  // namespace
}  // namespace vellox
