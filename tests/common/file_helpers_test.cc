/*
 * Checks the path helper on literal strings, and the attribute helpers against a FakePlatform
 * whose file table is filled before the calls.
 */
#include "common/file_helpers.h"

#include <gtest/gtest.h>

#include "tests/testing/fake_platform.h"

namespace vellox {
namespace {

// "C:\" keeps its backslash because "C:" alone means the current directory of that drive; "\\"
// loses one and becomes "\", which by itself stays.
TEST(StripTrailingBackslash, RemovesAtMostOneBackslashAndKeepsDriveRoots) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"C:\\", "C:\\"},          {"C:\\forms\\", "C:\\forms"},
      {"\\", "\\"},              {"\\\\", "\\"},
      {"forms\\\\", "forms\\"},  {"forms", "forms"},
      {"", ""},                  {"forms/", "forms/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(StripTrailingBackslash(c.path), c.expected);
  }
}

TEST(IsExistingFile, TrueForFilesOfAnyAttributeFalseForFoldersAndMissing) {
  testing::FakePlatform p;
  p.files["forms"].directory = true;
  // Indexing the map is enough to create the entry, with default attributes.
  p.files["Main.dfm"];
  p.files["Locked.dfm"].read_only = true;
  EXPECT_TRUE(IsExistingFile(p, "Main.dfm"));
  EXPECT_TRUE(IsExistingFile(p, "Locked.dfm"));
  EXPECT_FALSE(IsExistingFile(p, "forms"));
  EXPECT_FALSE(IsExistingFile(p, "forms\\"));
  EXPECT_FALSE(IsExistingFile(p, "missing.dfm"));
}

TEST(QueryFileAttributes, AsksWithCriticalErrorsFailedAndRestoresTheMode) {
  testing::FakePlatform p;
  // A nonzero start value tells restoring the mode apart from resetting it to zero.
  p.error_mode = 0x8000;
  p.files["forms"].directory = true;
  EXPECT_EQ(QueryFileAttributes(p, "forms\\"), kFileAttributeDirectory);
  EXPECT_EQ(QueryFileAttributes(p, "nothing"), kInvalidFileAttributes);
  // One entry for each query, the failed one included.
  EXPECT_EQ(p.error_modes_seen_by_query,
            (std::vector<std::uint32_t>{kSemFailCriticalErrors,
                                        kSemFailCriticalErrors}));
  EXPECT_EQ(p.error_mode, 0x8000u);
}

}  // namespace
}  // namespace vellox
