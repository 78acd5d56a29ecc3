#pragma once

// Files made without a name in a directory and linked under a name once
// whole, so that no one ever sees them half written. Linux makes them
// (O_TMPFILE) and names them for linkat() through /proc/self/fd; the
// portable build of this layer makes none, and the caller takes the common
// way of a file made under its name. CMake picks the implementation by what
// the system offers, or the portable one when VELLOX_POSIX_PORTABLE is set.

#include <string>

namespace vellox {

// A new file without a name in dir, open for reading and writing, or -1
// when none can be made there.
int OpenUnnamedFile(const std::string& dir);

// Gives the unnamed file fd the name: 0 when done, else the errno of the
// failure (EEXIST when the name is taken meanwhile).
int LinkUnnamedFile(int fd, const std::string& name);

}  // namespace vellox
