#pragma once

// The binary form notation turned into its text form.

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/streams.h"

namespace vellox::formtext {

// Reads the binary form from input, starting at its current position, and
// appends the complete text form to form_text. code_page decides how quoted
// strings split between double-byte characters. Raises EInvalidImage,
// EReadError, EStreamError or EStackOverflow on input that does not follow
// the layout; what was appended so far then stays in form_text.
void ConvertFormResource(TStream& input, TMemoryStream& form_text,
                         const CodePage& code_page);

// The same over bytes already in memory.
void ConvertFormBytes(const std::uint8_t* data, std::size_t size,
                      TMemoryStream& form_text, const CodePage& code_page);

}  // namespace vellox::formtext
