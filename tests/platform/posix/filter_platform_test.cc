// What the POSIX platform gives a filter program: directory listings that
// never lead through a link to a directory, and files replaced whole or not
// at all.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "base/errors.h"
#include "platform/platform.h"
#include "tests/testing/expect_throw.h"
#include "tests/testing/scoped_temp_dir.h"

namespace vellox {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;
using Kind = Platform::EntryKind;

TEST(PosixListDirectory, KindsOfEntriesAndLinks) {
  ScopedTempDir dir;
  WriteFileBytes(dir / "file.dfm", "x");
  WriteFileBytes(dir / ".hidden.dfm", "x");
  fs::create_directory(dir / "sub");
  fs::create_directory_symlink(dir / "sub", dir / "link-to-dir");
  fs::create_symlink(dir / "file.dfm", dir / "link-to-file");
  fs::create_symlink(dir / "missing", dir / "dangling");
  // A failed mkfifo stops the test here, since the listing would otherwise come up one entry short
  // and fail less clearly below.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  auto platform = MakePlatform();
  std::vector<Platform::DirectoryEntry> entries =
      platform->ListDirectory(dir.path());
  // Directory order is unspecified, so the entries are sorted to match the table below. Names
  // compare by byte: the dot of ".hidden.dfm" comes before the letters, and "link-to-dir" before
  // "link-to-file".
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  // A link to a file counts as a file, but a link to a directory is kOther, so a walk that
  // descends only into kDirectory cannot loop or leave the tree through a link.
  struct Expected {
    const char* name;
    Kind kind;
  } expected[] = {
      {".hidden.dfm", Kind::kFile},  {"dangling", Kind::kOther},
      {"fifo", Kind::kOther},        {"file.dfm", Kind::kFile},
      {"link-to-dir", Kind::kOther}, {"link-to-file", Kind::kFile},
      {"sub", Kind::kDirectory},
  };
  // Must stop the test on a mismatch, because the loop indexes expected by the size of entries.
  // Seven entries also means that "." and ".." are left out.
  ASSERT_EQ(entries.size(), std::size(expected));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(entries[i].name, expected[i].name);
    EXPECT_EQ(entries[i].kind, expected[i].kind);
  }
  // The directory's name may end in its delimiter.
  EXPECT_EQ(platform->ListDirectory(dir / "sub/").size(), 0u);
  EXPECT_RAISES(
      EFOpenError, [&] { platform->ListDirectory(dir / "none"); },
      "Cannot open directory " + (dir / "none"));
}

TEST(PosixReplaceFile, ReplacesWholeKeepingTheMode) {
  ScopedTempDir dir;
  const std::string name = dir / "Form.dfm";
  WriteFileBytes(name, "binary form");
  // An unusual mode, so that a new file created with common defaults such as 0644 or 0600 would be
  // noticed.
  chmod(name.c_str(), 0604);
  auto platform = MakePlatform();
  std::unique_ptr<TFileStream> file = platform->OpenOutput(name);
  platform->ReplaceFile(file, "text", 4);
  file.reset();
  // The new text is shorter than the old: writing over it in place without a cut would leave
  // "textry form".
  EXPECT_EQ(ReadFileBytes(name), "text");
  struct stat st {};
  stat(name.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  // A single entry shows that no temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()),
                          fs::directory_iterator()),
            1);
}

TEST(PosixReplaceFile, RefusesWhatCannotBeReplacedWhole) {
  struct Case {
    const char* name;
    void (*make)(const ScopedTempDir& dir);
  } cases[] = {
      {"further hard link",
       [](const ScopedTempDir& dir) {
         fs::create_hard_link(dir / "Form.dfm", dir / "Other.dfm");
       }},
      {"symbolic link",
       [](const ScopedTempDir& dir) {
         // The rename comes first because create_symlink fails if the name is already taken.
         fs::rename(dir / "Form.dfm", dir / "Other.dfm");
         fs::create_symlink(dir / "Other.dfm", dir / "Form.dfm");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case, as an Other.dfm left by the previous one would get in the
    // way.
    ScopedTempDir dir;
    WriteFileBytes(dir / "Form.dfm", "binary form");
    c.make(dir);
    auto platform = MakePlatform();
    // Opening succeeds even through the link; the refusal is expected from ReplaceFile alone.
    std::unique_ptr<TFileStream> file = platform->OpenOutput(dir / "Form.dfm");
    EXPECT_RAISES(
        EFCreateError, [&] { platform->ReplaceFile(file, "text", 4); },
        "Cannot replace file " + (dir / "Form.dfm"));
    file.reset();
    EXPECT_EQ(ReadFileBytes(dir / "Form.dfm"), "binary form");
    EXPECT_EQ(ReadFileBytes(dir / "Other.dfm"), "binary form");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()),
                            fs::directory_iterator()),
              2);
  }
}

}  // namespace
}  // namespace vellox
