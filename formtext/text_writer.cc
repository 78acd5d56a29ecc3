/*
 * Appends text and blanks straight to the buffer without moving the writer's cursor, so Flush()
 * comes before and Resume() after.
 */
#include "formtext/text_writer.h"

#include <cstring>

namespace vellox::formtext {

void TextWriter::WriteLong(std::string_view text) {
  out_.Append(text.data(), text.size());
}

void TextWriter::IndentDeep(std::size_t blanks) {
  std::memset(out_.Reserve(blanks), ' ', blanks);
  out_.Commit(blanks);
}

}  // namespace vellox::formtext
