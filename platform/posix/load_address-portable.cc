#include <cstdint>

#include "platform/process.h"

namespace vellox {

// POSIX names no start of the executable's image. A function of the image
// stands in for it: an address relative to that function is the same in
// every run of one executable, wherever the system loads it, which is what
// the report's address is for.
std::uintptr_t ModuleLoadAddress() {
  return reinterpret_cast<std::uintptr_t>(&ModuleLoadAddress);
}

}  // namespace vellox
