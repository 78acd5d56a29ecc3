/*
 * Creates a nameless file and later links it into a directory through its descriptor's /proc
 * entry.
 */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/posix/unnamed_files.h"

namespace vellox {

int OpenUnnamedFile(const std::string& dir) {
  return open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

int LinkUnnamedFile(int fd, const std::string& name) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  // Without AT_SYMLINK_FOLLOW, linkat would take the /proc symlink itself, not the open file.
  if (linkat(AT_FDCWD, path, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  return errno;
}

}  // namespace vellox
