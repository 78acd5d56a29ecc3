#pragma once

// The text form of a form compiled back into the binary notation, the way
// the writers of binary forms store it, so that converting the result to
// text gives the text again.

#include <cstddef>
#include <cstdint>

#include "formtext/text_buffer.h"

namespace vellox::formtext {

// Appends to out the binary form (resource header, signature, root object)
// that the text in data denotes. Text that starts with a UTF-8 byte-order
// mark holds UTF-8 strings; other text holds bytes of the ANSI code page.
// Raises EParserError, naming the line and column and what was expected, on
// text that is not the notation; out then holds part of a form, which the
// caller discards. Nesting is bounded by memory, not by the call stack.
void CompileFormText(const std::uint8_t* data, std::size_t size,
                     TextBuffer& out);

}  // namespace vellox::formtext
