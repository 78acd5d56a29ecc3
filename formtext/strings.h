#pragma once

// The layouts of quoted strings, wide strings and binary data. Each appends
// the value's text to out; level is the level of the line the value starts
// on.

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/code_page.h"
#include "formtext/byte_reader.h"
#include "formtext/output_buffer.h"

namespace vellox::formtext {

// How the pieces of a string are spelled. The lines and the places where a
// string splits are the same in both.
enum class Spelling {
  // Quoted runs hold the string's 8-bit characters, or the 16-bit ones up
  // to 255, as bytes of the ANSI code page; every other character is a "#"
  // item.
  kCodePage,
  // Quoted runs hold every character from 32 on as UTF-8, an 8-bit string's
  // bytes decoded through the code page (a double-byte pair as one
  // character), a surrogate pair on one line as one character. Characters
  // below 32, the quote, and what has no character of its own (a byte or
  // pair the code page leaves undefined, an unpaired surrogate, a pair
  // split between lines) are "#" items; an undefined byte's item is the
  // unit the system's conversion gives it.
  kUtf8,
};

// The UTF-8 spelling of each byte of a code page, worked out once for all
// the strings of a form, so that a string costs a lookup per byte rather
// than a question to the page.
class Utf8Spelling {
 public:
  explicit Utf8Spelling(const CodePage& code_page);

  // The UTF-8 bytes of byte b in a quoted run, lowest first in the low three
  // bytes, and their count in the high byte; a count of 0 for a byte that is
  // a "#" item of Unit(b) (below 32, the quote, undefined in the page) or a
  // lead byte.
  std::uint32_t Spelled(std::uint8_t b) const { return spelled_[b]; }
  std::uint16_t Unit(std::uint8_t b) const { return units_[b]; }
  // Whether b starts a pair that must be decoded with the byte after it.
  bool IsLeadByte(std::uint8_t b) const { return lead_[b]; }
  const CodePage& code_page() const { return code_page_; }

 private:
  const CodePage& code_page_;
  std::array<std::uint32_t, 256> spelled_;
  std::array<std::uint16_t, 256> units_;
  std::array<bool, 256> lead_;
};

// Characters of one string on one line; a "#" item counts as one.
inline constexpr std::size_t kMaxStringLineChars = 64;
// Bytes of binary data on one line, two hexadecimal digits each.
inline constexpr std::size_t kHexBytesPerLine = 32;

// bytes are the string's 8-bit characters. Strings longer than one line
// start on a line of their own one level deeper; lines are joined by " +".
// A double-byte character of code_page is never split between lines.
// Spelled in UTF-8 when utf8 is given, which must be of code_page.
void WriteQuotedString(OutputBuffer& out, ByteView bytes, std::size_t level,
                       const CodePage& code_page,
                       const Utf8Spelling* utf8 = nullptr);

// When WriteQuotedString would write bytes as one quoted run on the line it
// starts on (at most 64 characters, none of them a "#" item), writes that at
// p, which has room for 66 bytes, and returns the end; else nullptr. It
// spells the bytes as they are, so for Spelling::kUtf8 only ASCII may take
// it (WriteOneRunUtf8String).
char* WriteOneRunString(ByteView bytes, char* p);

// The same spelled in UTF-8, for p with room for 195 bytes: bytes that are
// at most 64 characters of one byte each, none of them an item, are written
// as one run.
char* WriteOneRunString(ByteView bytes, const Utf8Spelling& utf8, char* p);

// chars holds the 16-bit characters, little-endian, two bytes each. The same
// layout as WriteQuotedString, except that characters above 255 become "#"
// items too.
void WriteWideString(OutputBuffer& out, ByteView chars, std::size_t level,
                     const CodePage& code_page,
                     const Utf8Spelling* utf8 = nullptr);

// The same for a UTF-8 string, and for any string spelled in UTF-8: the
// bytes are written as one run when they are ASCII alone and
// WriteOneRunString writes them so.
char* WriteOneRunUtf8String(ByteView utf8, char* p);

// utf8 holds UTF-8 text: its characters as 16-bit code units (a character
// above U+FFFF as its surrogate pair) are written exactly as WriteWideString
// writes them. Raises EReadError "Invalid property value" when utf8 is not
// well-formed UTF-8, before anything is written.
void WriteUtf8String(OutputBuffer& out, ByteView utf8, std::size_t level,
                     const CodePage& code_page,
                     const Utf8Spelling* spelled = nullptr);

// "{", the bytes as upper-case hexadecimal digits, "}". Data of a full line
// or more is split into lines one level deeper.
void WriteHexBlock(OutputBuffer& out, ByteView bytes, std::size_t level);

}  // namespace vellox::formtext
