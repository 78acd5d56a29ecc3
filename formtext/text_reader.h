#pragma once

// The text form of a form compiled back into the binary notation, the way
// the writers of binary forms store it, so that converting the result to
// text gives the text again.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formtext/text_buffer.h"

namespace vellox::formtext {

// Where an object's header, one of its properties or its "end" starts in
// the text: the byte offset of its first token, counted from the text's
// first byte (a byte-order mark included).
enum class SourcePart : std::uint8_t { kObject, kProperty, kEnd };
struct SourceEntry {
  SourcePart part;
  std::size_t begin;
};

// Appends to out the binary form (resource header, signature, root object)
// that the text in data denotes. Text that starts with a UTF-8 byte-order
// mark holds UTF-8 strings; other text holds bytes of the ANSI code page.
// Raises EParserError, naming the line and column and what was expected, on
// text that is not the notation; out then holds part of a form, which the
// caller discards. Nesting is bounded by memory, not by the call stack.
// When outline is given, the objects' parts are appended to it in the order
// of the text (those inside values, such as collection items, are not).
void CompileFormText(const std::uint8_t* data, std::size_t size,
                     TextBuffer& out,
                     std::vector<SourceEntry>* outline = nullptr);

}  // namespace vellox::formtext
