#pragma once

// Lines of text appended straight into a TMemoryStream. The writer knows
// lines, indentation (two blanks per level) and CR LF, nothing of the form
// notation. When the stream cannot grow it raises EStreamError "Out of memory
// while expanding memory stream"; what was appended before stays.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/streams.h"

namespace vellox::formtext {

inline constexpr std::size_t kBlanksPerLevel = 2;

class TextWriter {
 public:
  explicit TextWriter(TMemoryStream& out) : out_(out) {}

  void Write(std::string_view text) { out_.Append(text.data(), text.size()); }
  void Write(char c) { out_.Append(c); }
  void WriteDecimal(std::int64_t value);
  // The blanks that open a line at level.
  void Indent(std::size_t level);
  // CR LF, then the blanks of level.
  void NewLine(std::size_t level);
  // CR LF.
  void EndLine() { out_.Append("\r\n", 2); }

  // Room for exactly count bytes at the end, which the caller fills before
  // Commit(count). For layouts that know their size ahead.
  char* Reserve(std::size_t count) { return out_.Reserve(count); }
  void Commit(std::size_t count) { out_.Commit(count); }

 private:
  TMemoryStream& out_;
};

// Writes the decimal digits of value, with a leading "-" when negative, at
// p, which has room for kMaxDecimal bytes; returns the end.
inline constexpr std::size_t kMaxDecimal = 20;
char* FormatDecimal(std::int64_t value, char* p);

}  // namespace vellox::formtext
