// Forms built to hurt the tool: nesting far deeper than any real form,
// counts that promise gigabytes in a file of a hundred bytes, texts past the
// 2 GiB limit of the text buffer; and the memory a large form costs.
//
// Tests of the HostileSlow suite need about 2.5 GB of memory and several
// seconds each; they run only where VELLOX_SLOW_TESTS is set.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/cli/cli_support.h"
#include "tests/testing/form_builder.h"
#include "tests/testing/scoped_temp_dir.h"

namespace vellox::testing {
namespace {

namespace fs = std::filesystem;

// A build under AddressSanitizer reserves terabytes of address space and
// keeps freed memory aside, so its memory figures say nothing about ours.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Memory figures are the POSIX build's own; under Wine they are Wine's.
bool MeasuresMemory() { return !kSanitized && !CurrentTarget().windows; }

bool SlowTestsEnabled() { return std::getenv("VELLOX_SLOW_TESTS") != nullptr; }

std::string Bytes(const FormBuilder& b) {
  return std::string(b.Bytes().begin(), b.Bytes().end());
}

// depth objects, each the only child of the one before, with class T and
// no name, properties or further children.
FormBuilder NestedObjects(std::size_t depth) {
  FormBuilder b;
  b.Header().Signature();
  for (std::size_t i = 0; i < depth; ++i) b.Object("T", "").End();
  for (std::size_t i = 0; i < depth; ++i) b.End();
  return b;
}

::testing::AssertionResult IsReportAfterPrefix(const RunResult& r,
                                               const std::string& prefix,
                                               const std::string& class_name,
                                               const std::string& message) {
  if (r.signal != 0) {
    return ::testing::AssertionFailure() << "killed by signal " << r.signal;
  }
  if (r.exit_code != 1) {
    return ::testing::AssertionFailure() << "exit code " << r.exit_code;
  }
  if (r.out.compare(0, prefix.size(), prefix) != 0 ||
      !IsErrorReport(r.out.substr(prefix.size()), class_name, message)) {
    return ::testing::AssertionFailure() << "output: " << r.out;
  }
  return ::testing::AssertionSuccess();
}

TEST(Hostile, TenThousandDeepNestingConverts) {
  constexpr std::size_t kDepth = 10000;
  ScopedTempDir dir;
  WriteFileBytes(dir / "Deep.dfm", Bytes(NestedObjects(kDepth)));
  RunResult r = RunVellox(dir.path(), {"Deep.dfm"});
  ASSERT_EQ(r.out, BannerLine() + Lines({"- Deep.dfm: OK"}));
  EXPECT_EQ(r.exit_code, 0);

  // Object k (from 0) opens with 2k blanks and "object T"; the ends close
  // them innermost first. About 200 MB, walked line by line.
  const std::string text = ReadFileBytes(dir / "Deep.dfm.txt");
  std::string_view rest(text);
  auto take = [&rest](std::size_t blanks, std::string_view line) {
    if (rest.size() < blanks + line.size() ||
        rest.find_first_not_of(' ') != blanks ||
        rest.substr(blanks, line.size()) != line) {
      return false;
    }
    rest.remove_prefix(blanks + line.size());
    return true;
  };
  for (std::size_t k = 0; k < kDepth; ++k) {
    ASSERT_TRUE(take(2 * k, "object T\r\n")) << "header of object " << k;
  }
  for (std::size_t k = kDepth; k-- > 0;) {
    ASSERT_TRUE(take(2 * k, "end\r\n")) << "end of object " << k;
  }
  EXPECT_TRUE(rest.empty()) << rest.size() << " bytes more";
}

// 300,000 nested lists in 600 KB would take some 90 GB of text, nearly all
// of it blanks. vellox reaches its out-of-memory outcome by counting the
// text past its bound (16 MiB and 64 times the form) instead of keeping
// it; vellox-convert stops at that bound with its own error.
TEST(Hostile, DeepListsFailWithoutTakingGigabytes) {
  FormBuilder b;
  b.Header().Signature().Object("TForm1", "Form1").Property("P");
  for (int i = 0; i < 300000; ++i) b.BeginList();
  for (int i = 0; i < 300000; ++i) b.End();
  b.End().End();
  ScopedTempDir dir;
  WriteFileBytes(dir / "Deep.dfm", Bytes(b));
  RunOptions measured;
  measured.measure_memory = MeasuresMemory();
  const long kMostKib = 256 * 1024;

  RunResult r = RunVellox(dir.path(), {"Deep.dfm"}, Stdout::kPipe, measured);
  EXPECT_TRUE(
      IsReportAfterPrefix(r, BannerLine() + "- Deep.dfm: ", "EStreamError",
                          "Out of memory while expanding memory stream"));
  EXPECT_FALSE(fs::exists(dir / "Deep.dfm.txt"));
  if (MeasuresMemory()) {
    EXPECT_LT(r.peak_rss_kib, kMostKib);
  }

  r = RunConvertTool(dir.path(), {"Deep.dfm"}, Stdout::kPipe, measured);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "vellox-convert: Deep.dfm: Text form larger than 16 MiB and 64 "
            "times the binary form, which no real form comes near "
            "(EStreamError)\n");
  if (MeasuresMemory()) {
    EXPECT_LT(r.peak_rss_kib, kMostKib);
  }
}

// A 100-byte file whose count promises gigabytes: the read fails as soon
// as the count is read, before any memory is taken for it.
TEST(Hostile, CountOfGigabytesInASmallFileFailsAtOnce) {
  struct Case {
    const char* name;
    std::uint8_t tag;
    std::uint32_t count;
  } cases[] = {
      {"binary data of 2^31 - 1 bytes", 10, 0x7FFFFFFF},
      {"long string of 2^31 bytes", 12, 0x80000000u},
      {"long string of 2^32 - 1 bytes", 12, 0xFFFFFFFFu},
      {"wide string of 2^30 characters", 18, 0x40000000u},
      {"wide string of 2^32 - 1 characters", 18, 0xFFFFFFFFu},
      {"UTF-8 string of 2^31 bytes", 20, 0x80000000u},
      {"UTF-8 string of 2^32 - 1 bytes", 20, 0xFFFFFFFFu},
  };
  // Without the sanitizers, the tool also runs with an address-space limit
  // far below what the count asks for.
  RunOptions small;
  small.measure_memory = MeasuresMemory();
  if (MeasuresMemory()) {
    small.before_exec = [] {
      const rlimit limit{64 << 20, 64 << 20};
      setrlimit(RLIMIT_AS, &limit);
    };
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormBuilder b;
    b.Header().Signature().Object("T", "F").Property("P").Tag(c.tag).U32(c.count);
    b.Raw(std::string(100 - b.Size(), 'a'));
    ASSERT_EQ(b.Size(), 100u);
    ScopedTempDir dir;
    WriteFileBytes(dir / "Count.dfm", Bytes(b));
    RunResult r = RunVellox(dir.path(), {"Count.dfm"}, Stdout::kPipe, small);
    EXPECT_TRUE(IsReportAfterPrefix(r, BannerLine() + "- Count.dfm: ",
                                    "EReadError", "Stream read error"));
    if (MeasuresMemory()) {
      EXPECT_LT(r.peak_rss_kib, 16 * 1024);
    }
    EXPECT_FALSE(fs::exists(dir / "Count.dfm.txt"));
  }
}

// Converting an input of n bytes whose text has m bytes holds the input
// (n), the text buffer, which doubles as it grows and so holds less than
// 2m, and the program itself, a few MB.
TEST(Hostile, PeakMemoryStaysBelowInputPlusTwiceTheText) {
  if (!MeasuresMemory()) GTEST_SKIP() << "no memory figures of our own here";
  FormBuilder b;
  b.Header().Signature().Object("TForm1", "Form1");
  // 4 MiB of binary data, about 8.8 MB of text.
  std::vector<std::uint8_t> data(4 << 20);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<std::uint8_t>(i * 31);
  }
  b.Property("Picture.Data").Binary(data);
  // 2 MiB of strings with control bytes, about 4 MB of text.
  std::string line(65, 'x');
  line[20] = '\r';
  line[21] = '\n';
  std::string strings;
  while (strings.size() < (2u << 20)) strings += line;
  b.Property("Lines.Strings").LongString(strings);
  b.End().End();

  ScopedTempDir dir;
  WriteFileBytes(dir / "Large.dfm", Bytes(b));
  RunOptions measured;
  measured.measure_memory = true;
  RunResult r = RunVellox(dir.path(), {"Large.dfm"}, Stdout::kPipe, measured);
  ASSERT_EQ(r.out, BannerLine() + Lines({"- Large.dfm: OK"}));
  const long n = static_cast<long>(b.Size());
  const long m = static_cast<long>(fs::file_size(dir / "Large.dfm.txt"));
  const long bound_kib = (n + 2 * m) / 1024 + 4 * 1024;
  std::cout << "[   NOTE   ] input " << n / 1024 << " KiB, text " << m / 1024
            << " KiB, peak resident " << r.peak_rss_kib << " KiB, bound "
            << bound_kib << " KiB\n";
  EXPECT_LE(r.peak_rss_kib, bound_kib);
}

// The text of a million nested objects would need terabytes; it ends when
// the text buffer reaches its limit near 46,000 levels.
TEST(HostileSlow, MillionDeepNestingEndsInAnErrorReport) {
  if (!SlowTestsEnabled()) GTEST_SKIP() << "set VELLOX_SLOW_TESTS to run";
  ScopedTempDir dir;
  WriteFileBytes(dir / "Million.dfm", Bytes(NestedObjects(1000000)));
  RunResult r = RunVellox(dir.path(), {"Million.dfm"});
  EXPECT_TRUE(IsReportAfterPrefix(r, BannerLine() + "- Million.dfm: ",
                                  "EStreamError",
                                  "Out of memory while expanding memory stream"));
  EXPECT_FALSE(fs::exists(dir / "Million.dfm.txt"));
}

// 1,000 levels down, 1.1 million empty identifiers take 4 bytes of input
// each and 2,006 bytes of text: "P = " and CR LF after 2,000 blanks.
TEST(HostileSlow, TextPastTheLimitFailsWithOutOfMemory) {
  if (!SlowTestsEnabled()) GTEST_SKIP() << "set VELLOX_SLOW_TESTS to run";
  FormBuilder b;
  b.Header().Signature();
  for (int i = 0; i < 999; ++i) b.Object("T", "").End();
  b.Object("T", "");
  for (int i = 0; i < 1100000; ++i) b.Property("P").Ident("");
  b.End();
  for (int i = 0; i < 1000; ++i) b.End();
  ScopedTempDir dir;
  WriteFileBytes(dir / "Wide.dfm", Bytes(b));
  WriteFileBytes(dir / "Wide.dfm.txt", "older text");
  RunOptions measured;
  measured.measure_memory = MeasuresMemory();
  RunResult r = RunVellox(dir.path(), {"Wide.dfm"}, Stdout::kPipe, measured);
  EXPECT_TRUE(IsReportAfterPrefix(r, BannerLine() + "- Wide.dfm: ",
                                  "EStreamError",
                                  "Out of memory while expanding memory stream"));
  EXPECT_EQ(ReadFileBytes(dir / "Wide.dfm.txt"), "older text");
  if (MeasuresMemory()) {
    std::cout << "[   NOTE   ] peak resident " << r.peak_rss_kib / 1024
              << " MiB for a text limit of 2048 MiB\n";
  }
}

}  // namespace
}  // namespace vellox::testing
