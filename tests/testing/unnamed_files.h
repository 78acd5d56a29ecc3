#pragma once

// POSIX only.

#include <unistd.h>

#include <string>

#include "platform/posix/unnamed_files.h"

namespace vellox::testing {

// Whether this build makes files without a name in dir. There, a new text
// file is written through one and gets its name only when whole; other file
// systems and the portable build take the common way, with an empty file
// under the name first.
inline bool MakesUnnamedFiles(const std::string& dir) {
  const int fd = vellox::OpenUnnamedFile(dir);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace vellox::testing
