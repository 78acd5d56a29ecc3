/*
 * Supplies the Win32 implementation of Platform behind the factory MakePlatform.
 */
#include "platform/win32/win32_platform.h"

namespace vellox {

std::unique_ptr<Platform> MakePlatform() {
  return std::make_unique<win32::Win32Platform>();
}

}  // namespace vellox
