#pragma once

// Which notation a form file is in, told from its first bytes.

#include <string_view>

#include "formtext/output_buffer.h"

namespace vellox::formtext {

enum class Notation {
  // A form's resource header: 0xFF and the 16-bit type 10.
  kBinary,
  // 0xFF, the first byte of a resource header, with another type: a binary
  // form whose header is damaged (a line-end conversion makes type 10 into
  // 0D 0A) or a resource of another kind.
  kOtherResource,
  // The signature "TPF0" without the resource header before it.
  kHeaderlessBinary,
  // After an optional UTF-8 byte-order mark and any blanks, tabs and line
  // ends, one of the keywords that open a text form's first object
  // (object, inherited, inline; in any case) followed by a blank or a tab.
  kText,
  kNeither,
};

// The notation of bytes. A binary form begins with its resource header or
// its signature, so no binary form is ever taken for text, whatever its
// names hold.
Notation NotationOf(std::string_view bytes);

// Whether bytes in notation begin as a binary form does: with a resource
// header, damaged or not, or with the signature alone. Such bytes are read
// as binary, so that what is wrong with them is told as the binary
// reader tells it; the others are read as text.
inline bool BeginsAsBinary(Notation notation) {
  return notation == Notation::kBinary ||
         notation == Notation::kOtherResource ||
         notation == Notation::kHeaderlessBinary;
}

// bytes as a binary form, for the readers that take a form in either
// notation: the bytes themselves where they begin as a binary form does,
// else the binary form they compile to as text, appended to compiled.
// Raises what CompileFormText raises.
std::string_view BinaryFormOf(std::string_view bytes, OutputBuffer& compiled);

}  // namespace vellox::formtext
