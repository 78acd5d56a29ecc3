#include <cstdlib>

#include "platform/posix/posix_platform.h"

namespace vellox {

const CodePage& LocaleCodePage() {
  // The locale a program runs in is the first of these that is set and not
  // empty, as setlocale() takes it for the character type.
  std::string_view locale;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  }
  // Every page the mapping gives has a table.
  return *TableCodePage(PosixLocaleAnsiCodePage(locale));
}

}  // namespace vellox
