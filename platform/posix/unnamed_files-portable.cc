#include <errno.h>

#include "platform/posix/unnamed_files.h"

namespace vellox {

// POSIX has no file without a name that can be given one later.
int OpenUnnamedFile(const std::string&) { return -1; }

int LinkUnnamedFile(int, const std::string&) { return ENOTSUP; }

}  // namespace vellox
