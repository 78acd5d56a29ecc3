/*
 * Forwards to the system's calls; without the leading ::, SetErrorMode would call itself.
 */
#include "platform/win32/win32_platform.h"

namespace vellox::win32 {

std::uint32_t Win32Platform::GetFileAttributes(const std::string& name) {
  return ::GetFileAttributesA(name.c_str());
}

std::uint32_t Win32Platform::SetErrorMode(std::uint32_t mode) {
  return ::SetErrorMode(mode);
}

}  // namespace vellox::win32
