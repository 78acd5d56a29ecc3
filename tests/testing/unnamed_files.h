#pragma once

// POSIX only.

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace vellox::testing {

// Whether the file system of dir makes files without a name. There, a new
// text file is written through one and gets its name only when whole; other
// file systems take the common way, with an empty file under the name first.
inline bool MakesUnnamedFiles(const std::string& dir) {
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace vellox::testing
