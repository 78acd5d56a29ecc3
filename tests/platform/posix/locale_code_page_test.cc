// The POSIX platform's ANSI code page comes from the locale variables.

#include <gtest/gtest.h>

#include <cstdint>

#include "base/code_page.h"
#include "platform/platform.h"
#include "tests/testing/scoped_env.h"

namespace vellox {
namespace {

// The cases hold the order fixed: LC_ALL at "C" ends the search with 1252, although both names
// after it are Japanese.
TEST(PosixCodePage, FirstLocaleVariableSetAndNotEmptyDecides) {
  struct Case {
    const char* name;
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    std::uint32_t page;
  } cases[] = {
      {"LC_ALL first", "ja_JP.UTF-8", "ru_RU", "ko_KR", 932},
      {"then LC_CTYPE", nullptr, "ru_RU.UTF-8", "ko_KR", 1251},
      {"an empty one is skipped", "", "", "ko_KR.UTF-8", 949},
      {"then LANG", nullptr, nullptr, "zh_TW.Big5", 950},
      {"none", nullptr, nullptr, nullptr, 1252},
      {"C", "C", "ja_JP", "ja_JP", 1252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three are in place before MakePlatform, so the case holds whether the platform reads
    // them when made or when asked.
    testing::ScopedEnv lc_all("LC_ALL", c.lc_all);
    testing::ScopedEnv lc_ctype("LC_CTYPE", c.lc_ctype);
    testing::ScopedEnv lang("LANG", c.lang);
    // This compares addresses, so an equal copy of the table would fail.
    EXPECT_EQ(&MakePlatform()->AnsiCodePage(), TableCodePage(c.page));
  }
}

}  // namespace
}  // namespace vellox
