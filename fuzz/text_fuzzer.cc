// Arbitrary bytes as a text form. Text that compiles gives a form the
// reader takes, and the text written for that form compiles back to a form
// with the same text, byte for byte. The compile that takes common property
// lines whole and the one that goes token by token give the same form and
// outline, or the same error at the same place.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"

namespace {

using vellox::formtext::OutputBuffer;
using vellox::formtext::SourceEntry;

// The form and outline, or the error with its place, as one string.
template <class Compile>
std::string Outcome(const std::uint8_t* data, std::size_t size,
                    Compile compile) {
  OutputBuffer out(vellox::fuzz::kTextLimit);
  std::vector<SourceEntry> outline;
  try {
    compile(data, size, out, &outline);
  } catch (const vellox::EParserError& e) {
    return "error " + e.Message() + " " + std::to_string(e.Line()) + ":" +
           std::to_string(e.Column());
  } catch (const vellox::EStreamError& e) {
    return "stream error " + e.Message();
  }
  return std::string(out.View()) + vellox::fuzz::OutlineText(outline);
}

void CheckLinesTakenWhole(const std::uint8_t* data, std::size_t size) {
  const std::string whole =
      Outcome(data, size,
              [](const std::uint8_t* d, std::size_t n, OutputBuffer& out,
                 std::vector<SourceEntry>* outline) {
                vellox::formtext::CompileFormText(d, n, out, outline);
              });
  const std::string tokens =
      Outcome(data, size,
              [](const std::uint8_t* d, std::size_t n, OutputBuffer& out,
                 std::vector<SourceEntry>* outline) {
                vellox::formtext::CompileFormTextByTokens(d, n, out, outline);
              });
  if (whole != tokens) {
    vellox::fuzz::Fail("lines taken whole and token by token differ",
                       whole.substr(0, 100) + " | " + tokens.substr(0, 100));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const vellox::CodePage& code_page = vellox::SingleByteCodePage();
  CheckLinesTakenWhole(data, size);
  std::string form;
  if (!vellox::fuzz::Compile(
          std::string_view(reinterpret_cast<const char*>(data), size), form)) {
    return 0;
  }
  vellox::fuzz::CheckWrittenTextRoundTrip(
      vellox::fuzz::TextOfCompiled(form, code_page), code_page);
  return 0;
}
