// Runs of a dynamically linked build with a read() preloaded that fails
// after 100 bytes of a file (read_fault_shim.cc): a failed read is an
// error of that file, never the end of it. The runs need the shim, named by
// VELLOX_READ_FAULT_SHIM; without it they are skipped.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/cli_support.h"
#include "tests/testing/form_builder.h"
#include "tests/testing/scoped_temp_dir.h"

namespace vellox::testing {
namespace {

// Loads the shim into the child; fault_at empty leaves every read whole.
RunOptions WithShim(const char* fault_at) {
  RunOptions options;
  options.before_exec = [fault_at] {
    setenv("LD_PRELOAD", getenv("VELLOX_READ_FAULT_SHIM"), 1);
    // The sanitizer build wants its runtime first; the shim only wraps read.
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    if (*fault_at != '\0') setenv("VELLOX_READ_FAULT_AT", fault_at, 1);
  };
  return options;
}

// A binary form of about 330 bytes and a text form of about 320: both are
// cut by the failing read.
std::string BinaryForm() {
  FormBuilder b;
  b.Header().Signature().Object("TForm1", "A");
  b.Property("Data").Binary(std::vector<std::uint8_t>(300, 7)).End().End();
  return std::string(b.Bytes().begin(), b.Bytes().end());
}
std::string TextForm() {
  std::string text = "object A: TForm1\r\n";
  while (text.size() < 300) text += "  Left = 192\r\n";
  return text + "end\r\n";
}

class ReadFault : public ::testing::Test {
 protected:
  void SetUp() override {
    if (getenv("VELLOX_READ_FAULT_SHIM") == nullptr) {
      GTEST_SKIP() << "VELLOX_READ_FAULT_SHIM names no preloadable read()";
    }
  }
};

TEST_F(ReadFault, ConvertReportsTheReadErrorAndWritesNothingOfTheFile) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string form;
    bool from_stdin;
  } cases[] = {
      {"binary to text", {"F.dfm"}, BinaryForm(), false},
      {"text copied through", {"F.dfm"}, TextForm(), false},
      {"text to binary", {"-b", "F.dfm"}, TextForm(), false},
      {"binary kept", {"-b", "F.dfm"}, BinaryForm(), false},
      {"standard input", {}, BinaryForm(), true},
      {"in place", {"-i", "-q", "F.dfm"}, BinaryForm(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    const std::string path = dir.path() + "/F.dfm";
    WriteFileBytes(path, c.form);
    RunOptions options = WithShim("100");
    if (c.from_stdin) options.stdin_path = path;
    const RunResult r =
        RunConvertTool(dir.path(), c.args, Stdout::kPipe, options);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("vellox-convert: ") +
                         (c.from_stdin ? "-" : "F.dfm") +
                         ": Stream read error (EReadError)\n");
    EXPECT_EQ(ReadFileBytes(path), c.form);
  }
}

// The form ends within the first 100 bytes and the reader takes the bytes
// after it as they are, so a failure taken for the end would pass unseen.
TEST_F(ReadFault, VelloxReportsTheReadErrorAndMakesNoTextFile) {
  FormBuilder b;
  b.Header().Signature().Object("TForm1", "A");
  b.Property("Left").Int16(192).End().End();
  std::string form(b.Bytes().begin(), b.Bytes().end());
  ASSERT_LT(form.size(), 100u);
  form.resize(400);
  ScopedTempDir dir;
  WriteFileBytes(dir.path() + "/F.dfm", form);
  const RunResult r =
      RunVellox(dir.path(), {"F.dfm"}, Stdout::kPipe, WithShim("100"));
  EXPECT_EQ(r.exit_code, 1);
  const std::string prefix = BannerLine() + "- F.dfm: ";
  ASSERT_EQ(r.out.compare(0, prefix.size(), prefix), 0) << r.out;
  EXPECT_TRUE(IsErrorReport(r.out.substr(prefix.size()), "EReadError",
                            "Stream read error"))
      << r.out;
  EXPECT_FALSE(std::ifstream(dir.path() + "/F.dfm.txt").good());
}

// The shim itself leaves reads whole when no fault is asked for.
TEST_F(ReadFault, WithoutAFaultTheRunsSucceed) {
  ScopedTempDir dir;
  WriteFileBytes(dir.path() + "/F.dfm", TextForm());
  const RunResult r =
      RunConvertTool(dir.path(), {"F.dfm"}, Stdout::kPipe, WithShim(""));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, TextForm());
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace vellox::testing
