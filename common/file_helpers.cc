/*
 * Asks the platform for an entry's attributes with error dialogs held back, and builds the test
 * for an existing file on that answer.
 */
#include "common/file_helpers.h"

namespace vellox {

std::string StripTrailingBackslash(std::string path) {
  std::size_t n = path.size();
  if (n >= 2 && path[n - 1] == '\\' && path[n - 2] != ':') path.pop_back();
  return path;
}

std::uint32_t QueryFileAttributes(Platform& platform,
                                  const std::string& name) {
  struct RestoreErrorMode {
    Platform& platform;
    std::uint32_t mode;
    ~RestoreErrorMode() { platform.SetErrorMode(mode); }
  } restore{platform, platform.SetErrorMode(kSemFailCriticalErrors)};
  // The destructor of restore runs after this result is obtained, so the earlier error mode
  // returns even if the call throws.
  return platform.GetFileAttributes(StripTrailingBackslash(name));
}

bool IsExistingFile(Platform& platform, const std::string& name) {
  std::uint32_t attributes = QueryFileAttributes(platform, name);
  if (static_cast<std::int32_t>(attributes) < 0) return false;
  return (attributes & kFileAttributeDirectory) == 0;
}

}  // namespace vellox
