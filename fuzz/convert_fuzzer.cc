// Arbitrary bytes as a form file.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  vellox::fuzz::ConvertAndCheck(data, size, vellox::SingleByteCodePage());
  return 0;
}
