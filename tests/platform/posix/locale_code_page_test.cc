// The POSIX platform's ANSI code page comes from the locale variables.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/code_page.h"
#include "platform/platform.h"

namespace vellox {
namespace {

// Sets or clears the three locale variables for one scope.
class ScopedLocale {
 public:
  ScopedLocale(const char* lc_all, const char* lc_ctype, const char* lang) {
    const char* values[] = {lc_all, lc_ctype, lang};
    for (int i = 0; i < 3; ++i) {
      if (const char* old = std::getenv(kNames[i])) old_[i] = old;
      if (values[i] != nullptr) {
        setenv(kNames[i], values[i], 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  ~ScopedLocale() {
    for (int i = 0; i < 3; ++i) {
      if (old_[i]) {
        setenv(kNames[i], old_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }

 private:
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::optional<std::string> old_[3];
};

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
    ScopedLocale locale(c.lc_all, c.lc_ctype, c.lang);
    EXPECT_EQ(&MakePlatform()->AnsiCodePage(), TableCodePage(c.page));
  }
}

}  // namespace
}  // namespace vellox
