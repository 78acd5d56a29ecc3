/*
 * Turns stat results into the attribute bits of platform.h and holds the error mode as a plain
 * stored value.
 */
#include <sys/stat.h>

#include "platform/posix/posix_platform.h"

namespace vellox {

namespace {
constexpr std::uint32_t kFileAttributeArchive = 0x20;
}  // namespace

std::uint32_t PosixPlatform::GetFileAttributes(const std::string& name) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0) return kInvalidFileAttributes;
  std::uint32_t attributes =
      S_ISDIR(st.st_mode) ? kFileAttributeDirectory : kFileAttributeArchive;
  // Mode 0444 & 0222 gives 0, so read-only; 0644 leaves 0200, so not, whoever runs the program.
  if ((st.st_mode & 0222) == 0) attributes |= kFileAttributeReadOnly;
  return attributes;
}

std::uint32_t PosixPlatform::SetErrorMode(std::uint32_t mode) {
  std::uint32_t old = error_mode_;
  error_mode_ = mode;
  return old;
}

}  // namespace vellox
