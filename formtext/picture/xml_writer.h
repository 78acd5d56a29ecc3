#pragma once

// Appends the pieces of an XML document to an OutputBuffer: markup as it
// is, whole numbers, colours, and UTF-8 text escaped for content and
// attribute values alike.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "formtext/output_buffer.h"

namespace vellox::formtext::picture {

class XmlWriter {
 public:
  explicit XmlWriter(OutputBuffer& out) : out_(out) {}

  // Markup, written as it is.
  void Raw(std::string_view s) {
    const OutputBuffer::Span room = out_.Room(s.size());
    if (!s.empty()) std::memcpy(room.begin, s.data(), s.size());
    out_.Commit(room.begin + s.size());
  }
  void Int(std::int64_t value);
  // "#rrggbb" of 0xRRGGBB.
  void Color(std::uint32_t rgb);
  // A name="value" attribute with a leading blank, the value a number or
  // markup.
  void Attr(std::string_view name, std::int64_t value) {
    Raw(name);
    Raw("=\"");
    Int(value);
    Raw("\"");
  }

  // UTF-8 text as content or an attribute value: &, <, > and " as
  // references, tab, LF and CR as character references, and what XML does
  // not allow in a document (the other control characters, U+FFFE and
  // U+FFFF; a byte that starts no well-formed sequence) as U+FFFD. At most
  // max_chars characters are written; one more means the text is cut, and
  // ends in U+2026.
  void Text(std::string_view utf8, std::size_t max_chars = kUnlimited);
  static constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);

 private:
  OutputBuffer& out_;
};

// The count of characters in UTF-8 text (the bytes that start one).
std::size_t CountChars(std::string_view utf8);

}  // namespace vellox::formtext::picture
