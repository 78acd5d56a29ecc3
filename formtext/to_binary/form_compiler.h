#pragma once

// The text form of a form compiled back into the binary notation, the way
// the writers of binary forms store it, so that converting the result to
// text gives the text again.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formtext/output_buffer.h"

namespace vellox::formtext {

// Where one part of a form stands in its text: the byte offsets [begin, end)
// counted from the text's first byte (a byte-order mark included), and the
// lines of its first and last byte.
struct SourceSpan {
  std::size_t begin;
  std::size_t end;
  std::size_t first_line;
  std::size_t last_line;
};

// The parts of a form's text in the order they start:
// - kObject: an object header, "inherited Panel1: TPanel [2]";
// - kProperty: a property from its name to the end of its value, "Left =
//   192", or a collection "Items = <" ... "end>" whole;
// - kItem: a collection item's "item" keyword and its index, "item [3]";
// - kValue: a value of a list, from its first token to its last, "'a' +
//   'b'", or a list inside it whole;
// - kEnd: the "end" that closes an object or an item.
// depth is the nesting of objects and items: 0 for the root object's
// header, its properties and its "end"; 1 for its children's and for the
// items of its collections; and so on; a list's values take the depth of
// the property that holds them. An object or item runs from its header to
// the kEnd entry of the same depth that follows it.
enum class SourcePart : std::uint8_t {
  kObject,
  kProperty,
  kItem,
  kEnd,
  kValue
};
struct SourceEntry {
  SourcePart part;
  std::size_t depth;
  SourceSpan span;
};

// Appends to out the binary form (resource header, signature, root object)
// that the text in data denotes. Text that starts with a UTF-8 byte-order
// mark holds UTF-8 throughout; other text holds bytes of the ANSI code page.
// When outline is given, the parts of the text are appended to it. Raises
// EParserError, naming the line and column and what was expected, on text
// that is not the notation; out (and outline) then hold a beginning, which
// the caller discards. Nesting is bounded by memory, not by the call stack.
void CompileFormText(const std::uint8_t* data, std::size_t size,
                     OutputBuffer& out,
                     std::vector<SourceEntry>* outline = nullptr);

// The same as CompileFormText, without the step that takes the commonest
// property lines whole: every line goes token by token. This is what that
// step is held against in tests and fuzzing.
void CompileFormTextByTokens(const std::uint8_t* data, std::size_t size,
                             OutputBuffer& out,
                             std::vector<SourceEntry>* outline = nullptr);

}  // namespace vellox::formtext
