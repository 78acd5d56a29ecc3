#pragma once

// The binary form notation turned into its text form.

#include <cstddef>
#include <cstdint>

#include "base/code_page.h"
#include "base/streams.h"
#include "formtext/output_buffer.h"
#include "formtext/to_text/strings.h"

namespace vellox::formtext {

// Converts the binary form in data[0, size) and appends its complete text
// form to form_text. code_page decides how quoted strings split between
// double-byte characters, and spelling how their pieces are written; spelled
// in UTF-8, the text starts with the UTF-8 byte-order mark. Raises
// EInvalidImage or EReadError on input that does not follow the layout, and
// EStreamError when the text passes form_text's limit or the memory runs
// out; what was appended so far then stays in form_text.
void ConvertFormBytes(const std::uint8_t* data, std::size_t size,
                      OutputBuffer& form_text, const CodePage& code_page,
                      Spelling spelling = Spelling::kCodePage);

// The offset of the root object's record in data[0, size): after the
// resource header and the signature, as the conversion finds them. Raises
// what the conversion raises on a header or signature that is not the
// layout's.
std::size_t FormRootOffset(const std::uint8_t* data, std::size_t size);

// Parts of a form, for callers that piece texts together: the text of the
// object record that starts at data (children included), or of the property
// records that start at data up to the zero byte that ends them, with their
// lines at level, spelled as spelling says (without a byte-order mark).
// Raise what ConvertFormBytes raises.
void ConvertObjectRecord(const std::uint8_t* data, std::size_t size,
                         std::size_t level, OutputBuffer& text,
                         const CodePage& code_page,
                         Spelling spelling = Spelling::kCodePage);
void ConvertPropertyRecords(const std::uint8_t* data, std::size_t size,
                            std::size_t level, OutputBuffer& text,
                            const CodePage& code_page,
                            Spelling spelling = Spelling::kCodePage);

// The most text a binary form of form_size bytes is taken to have, 16 MiB
// and 64 bytes for each of its bytes, capped at a text buffer's limit.
// Real texts are a few times their binary at most; only nesting can make
// more of it, since each level indents its lines by two more blanks, and a
// form nested deep enough to pass the bound is a hostile one.
std::size_t TextBound(std::size_t form_size);

// The size a text block is taken at before a form of form_size bytes is
// converted into it, so that the text of most forms does not grow step by
// step: a form of binary data alone takes about 2.25 times its size, and
// 4 KiB more serve forms of a few bytes. At most a text buffer's limit.
std::size_t TextEstimate(std::size_t form_size);

// Appends the bytes of input from its current position to its end to the
// empty bytes. Raises what input's reads raise, and EStreamError when it
// holds more than a text buffer can, before a block of that size is asked
// for.
void ReadWholeStream(TStream& input, OutputBuffer& bytes);

// The same over the bytes of input from its current position to its end,
// which are read into memory first. Raises what input's reads raise, and
// EStreamError when it holds more than a text buffer can. A text past
// TextBound() is not kept while it is made: it is only counted, and made
// again in full when it turns out to fit form_text after all, so that a
// text past form_text's limit fails without taking that much memory.
void ConvertFormResource(TStream& input, OutputBuffer& form_text,
                         const CodePage& code_page,
                         Spelling spelling = Spelling::kCodePage);

}  // namespace vellox::formtext
