#pragma once

// Appends the pieces of an XML document to an OutputBuffer: markup as it
// is, whole numbers, colours, and UTF-8 text escaped for content and
// attribute values alike.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "formtext/output_buffer.h"
#include "formtext/to_text/text_writer.h"

namespace vellox::formtext::picture {

// Whether text is printable ASCII that XML takes as it is, as Text() writes
// it.
bool IsPlainXml(std::string_view text);

class XmlWriter {
 public:
  // What is written goes into out's room, and is part of its text once
  // Flush() is called.
  explicit XmlWriter(OutputBuffer& out) : out_(out) {}

  // Markup, written as it is.
  // Inline, so that the copy of markup of a size known where it is written
  // is a move or two.
  [[gnu::always_inline]] void Raw(std::string_view s) {
    Need(s.size());
    if (!s.empty()) std::memcpy(p_, s.data(), s.size());
    p_ += s.size();
  }
  [[gnu::always_inline]] void Int(std::int64_t value) {
    Need(kMaxDecimal);
    p_ = FormatDecimal(value, p_);
  }
  // "#rrggbb" of 0xRRGGBB.
  void Color(std::uint32_t rgb);
  // A name="value" attribute with a leading blank, the value a number or
  // markup.
  [[gnu::always_inline]] void Attr(std::string_view name, std::int64_t value) {
    Need(name.size() + 3 + kMaxDecimal);
    std::memcpy(p_, name.data(), name.size());
    p_ += name.size();
    std::memcpy(p_, "=\"", 2);
    p_ = FormatDecimal(value, p_ + 2);
    *p_++ = '"';
  }

  // UTF-8 text as content or an attribute value: &, <, > and " as
  // references, tab, LF and CR as character references, and what XML does
  // not allow in a document (the other control characters, U+FFFE and
  // U+FFFF; a byte that starts no well-formed sequence) as U+FFFD. At most
  // max_chars characters are written; one more means the text is cut, and
  // ends in U+2026.
  void Text(std::string_view utf8, std::size_t max_chars = kUnlimited) {
    Text(utf8, max_chars, IsPlainXml(utf8));
  }
  // The same for text known to be plain or not (IsPlainXml).
  void Text(std::string_view utf8, std::size_t max_chars, bool plain);
  static constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);

  // Makes what was written part of out's text. Raises EStreamError when it
  // passes out's limit.
  void Flush();

 private:
  // Room for n more bytes at p_: a check in the writer's own cursor, and
  // out's room taken in blocks, so that a piece costs its copy.
  [[gnu::always_inline]] void Need(std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) < n) Refill(n);
  }
  void Refill(std::size_t n);

  OutputBuffer& out_;
  char* p_ = nullptr;
  char* end_ = nullptr;
};

// The count of characters in UTF-8 text (the bytes that start one).
std::size_t CountChars(std::string_view utf8);

}  // namespace vellox::formtext::picture
