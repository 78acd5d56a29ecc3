#include <cstdint>

#include "platform/process.h"

// Set by the ELF linker at the first byte of the executable's image.
extern "C" char __executable_start;

namespace vellox {

std::uintptr_t ModuleLoadAddress() {
  return reinterpret_cast<std::uintptr_t>(&__executable_start);
}

}  // namespace vellox
