#include <cstdlib>

#include "platform/posix/posix_platform.h"

namespace vellox {

namespace {

// The locale a program runs in is the first of these that is set and not
// empty, as setlocale() takes it for the character type.
std::string_view LocaleName() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return std::string_view();
}

}  // namespace

const CodePage& LocaleCodePage() {
  // Every page the mapping gives has a table.
  return *TableCodePage(SystemAnsiCodePageNumber());
}

const CodePage& SystemAnsiCodePage() { return LocaleCodePage(); }

std::uint32_t SystemAnsiCodePageNumber() {
  return PosixLocaleAnsiCodePage(LocaleName());
}

}  // namespace vellox
