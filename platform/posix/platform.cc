/*
 * Builds the POSIX implementation and passes its ownership to the caller.
 */
#include "platform/posix/posix_platform.h"

namespace vellox {

std::unique_ptr<Platform> MakePlatform() {
  return std::make_unique<PosixPlatform>();
}

}  // namespace vellox
