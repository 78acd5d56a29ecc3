#pragma once

// Which notation a form file is in, told from its first bytes.

#include <string_view>

namespace vellox::formtext {

// True when bytes are in the text notation: after an optional UTF-8 byte-order
// mark and any blanks, tabs and line ends, it begins with one of the keywords
// that open a text form's first object (object, inherited, inline; any case)
// followed by a blank or a tab. A binary form begins with its resource header
// or its signature, so no binary form is ever taken for text.
bool IsTextNotation(std::string_view bytes);

// True when bytes are in the binary notation that the converter reads: they
// begin with a resource header (0xFF and the 16-bit type 10). The signature
// "TPF0" alone, without the header, is neither notation.
bool IsBinaryNotation(std::string_view bytes);

}  // namespace vellox::formtext
