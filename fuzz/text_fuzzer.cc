// Arbitrary bytes as a text form. Text that compiles gives a form the
// reader takes, and the text written for that form compiles back to a form
// with the same text, byte for byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const vellox::CodePage& code_page =
      vellox::SingleByteCodePage();
  std::string form;
  if (!vellox::fuzz::Compile(
          std::string_view(reinterpret_cast<const char*>(data), size), form)) {
    return 0;
  }
  vellox::fuzz::CheckWrittenTextRoundTrip(
      vellox::fuzz::TextOfCompiled(form, code_page), code_page);
  return 0;
}
