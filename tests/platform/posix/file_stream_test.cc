// The POSIX file stream reads small pieces from a block read ahead and moves
// the file offset only when it must; every read, write, seek and cut still
// behaves as if each call went straight to the file.

#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "platform/platform.h"
#include "tests/testing/expect_throw.h"
#include "tests/testing/scoped_temp_dir.h"

namespace vellox {
namespace {

using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Bytes that tell their offset apart over a few hundred kilobytes.
std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  }
  return s;
}

std::string ReadSome(TStream& s, std::size_t n) {
  std::string out(n, '\0');
  s.ReadBuffer(out.data(), n);
  return out;
}

TEST(PosixFileStream, SmallPassesDeliverEveryByteInOrder) {
  ScopedTempDir dir;
  const std::string bytes = Pattern(200001);
  WriteFileBytes(dir / "f", bytes);
  auto p = MakePlatform();
  auto in = p->OpenInput(dir / "f");
  std::string read;
  char block[4096];
  for (;;) {
    std::size_t n = in->Read(block, sizeof block);
    if (n == 0) break;
    read.append(block, n);
    EXPECT_EQ(in->Position(), static_cast<std::int64_t>(read.size()));
  }
  EXPECT_EQ(read, bytes);
  EXPECT_EQ(in->Size(), 200001);
}

TEST(PosixFileStream, SeeksAreFromWhereTheReaderIsNotFromWhatWasReadAhead) {
  ScopedTempDir dir;
  const std::string bytes = Pattern(100000);
  WriteFileBytes(dir / "f", bytes);
  auto p = MakePlatform();
  auto in = p->OpenInput(dir / "f");
  EXPECT_EQ(ReadSome(*in, 10), bytes.substr(0, 10));
  EXPECT_EQ(in->Seek(5, SeekOrigin::kCurrent), 15);
  EXPECT_EQ(ReadSome(*in, 20), bytes.substr(15, 20));
  in->SetPosition(3);
  EXPECT_EQ(ReadSome(*in, 4), bytes.substr(3, 4));
  EXPECT_EQ(in->Seek(-6, SeekOrigin::kEnd), 99994);
  EXPECT_EQ(ReadSome(*in, 6), bytes.substr(99994));
  char c;
  EXPECT_EQ(in->Read(&c, 1), 0u);
  // A large read after small ones continues at the reader's position.
  in->SetPosition(1);
  EXPECT_EQ(ReadSome(*in, 1), bytes.substr(1, 1));
  EXPECT_EQ(ReadSome(*in, 90000), bytes.substr(2, 90000));
}

TEST(PosixFileStream, SeekBeforeTheStartFailsAndStays) {
  ScopedTempDir dir;
  WriteFileBytes(dir / "f", "0123456789");
  auto p = MakePlatform();
  auto in = p->OpenInput(dir / "f");
  EXPECT_EQ(ReadSome(*in, 4), "0123");
  EXPECT_RAISES(EStreamError, [&] { in->Seek(-5, SeekOrigin::kCurrent); },
                "Stream read error");
  EXPECT_RAISES(EStreamError, [&] { in->Seek(-1, SeekOrigin::kBeginning); },
                "Stream read error");
  EXPECT_EQ(in->Position(), 4);
  EXPECT_EQ(ReadSome(*in, 2), "45");
}

TEST(PosixFileStream, WritesAndCutsAfterReadingAheadLandWhereTheReaderIs) {
  ScopedTempDir dir;
  const std::string bytes = Pattern(100000);
  WriteFileBytes(dir / "f", bytes);
  auto p = MakePlatform();
  {
    auto out = p->OpenOutput(dir / "f");
    EXPECT_EQ(ReadSome(*out, 10), bytes.substr(0, 10));
    out->WriteBuffer("XY", 2);
    EXPECT_EQ(out->Position(), 12);
    // What was read ahead before the write is not served again.
    EXPECT_EQ(ReadSome(*out, 3), bytes.substr(12, 3));
    // Cut below the position: the position follows, and nothing beyond the
    // cut is delivered from the block read ahead.
    out->SetSize(14);
    EXPECT_EQ(out->Position(), 14);
    out->SetPosition(11);
    char rest[8];
    EXPECT_EQ(out->Read(rest, sizeof rest), 3u);
    EXPECT_EQ(std::string(rest, 3), "Y" + bytes.substr(12, 2));
  }
  EXPECT_EQ(ReadFileBytes(dir / "f"), bytes.substr(0, 10) + "XY" +
                                          bytes.substr(12, 2));
}

// Creating skips the cut when the new file is empty, but a file that
// appeared under that name is still emptied.
TEST(PosixFileStream, CreateEmptiesAFileThatAppearedMeanwhile) {
  ScopedTempDir dir;
  auto p = MakePlatform();
  auto made = p->CreateOutput(dir / "new.txt");
  EXPECT_EQ(made->Size(), 0);
  WriteFileBytes(dir / "appeared.txt", Pattern(90000));
  auto emptied = p->CreateOutput(dir / "appeared.txt");
  EXPECT_EQ(emptied->Size(), 0);
  char c;
  EXPECT_EQ(emptied->Read(&c, 1), 0u);
  emptied.reset();
  EXPECT_EQ(ReadFileBytes(dir / "appeared.txt"), "");
}

}  // namespace
}  // namespace vellox
