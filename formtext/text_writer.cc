#include "formtext/text_writer.h"

#include <charconv>
#include <cstring>

namespace vellox::formtext {

char* FormatDecimal(std::int64_t value, char* p) {
  // to_chars of an integer never consults the locale.
  return std::to_chars(p, p + kMaxDecimal, value).ptr;
}

void TextWriter::WriteDecimal(std::int64_t value) {
  // Formatted aside, so the stream is asked for the exact size only and text
  // that ends right at its limit still fits.
  char digits[kMaxDecimal];
  Write(std::string_view(
      digits, static_cast<std::size_t>(FormatDecimal(value, digits) - digits)));
}

void TextWriter::Indent(std::size_t level) {
  std::size_t n = level * kBlanksPerLevel;
  if (n == 0) return;
  std::memset(out_.Reserve(n), ' ', n);
  out_.Commit(n);
}

void TextWriter::NewLine(std::size_t level) {
  EndLine();
  Indent(level);
}

}  // namespace vellox::formtext
