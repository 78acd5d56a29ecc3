#pragma once

// The layouts of quoted strings, wide strings and binary data. Each appends
// the value's text to out; level is the level of the line the value starts
// on.

#include <cstddef>

#include "formtext/byte_reader.h"
#include "base/code_page.h"
#include "formtext/output_buffer.h"

namespace vellox::formtext {

// Characters of one string on one line; a "#" item counts as one.
inline constexpr std::size_t kMaxStringLineChars = 64;
// Bytes of binary data on one line, two hexadecimal digits each.
inline constexpr std::size_t kHexBytesPerLine = 32;

// bytes are the string's 8-bit characters. Strings longer than one line
// start on a line of their own one level deeper; lines are joined by " +".
// A double-byte character of code_page is never split between lines.
void WriteQuotedString(OutputBuffer& out, ByteView bytes, std::size_t level,
                       const CodePage& code_page);

// When WriteQuotedString would write bytes as one quoted run on the line it
// starts on (at most 64 characters, none of them a "#" item), writes that at
// p, which has room for 66 bytes, and returns the end; else nullptr.
char* WriteOneRunString(ByteView bytes, char* p);

// chars holds the 16-bit characters, little-endian, two bytes each. The same
// layout as WriteQuotedString, except that characters above 255 become "#"
// items too.
void WriteWideString(OutputBuffer& out, ByteView chars, std::size_t level,
                     const CodePage& code_page);

// The same for a UTF-8 string: utf8 is written as one run when it is ASCII
// alone and WriteOneRunString writes it so.
char* WriteOneRunUtf8String(ByteView utf8, char* p);

// utf8 holds UTF-8 text: its characters as 16-bit code units (a character
// above U+FFFF as its surrogate pair) are written exactly as WriteWideString
// writes them. Raises EReadError "Invalid property value" when utf8 is not
// well-formed UTF-8, before anything is written.
void WriteUtf8String(OutputBuffer& out, ByteView utf8, std::size_t level,
                     const CodePage& code_page);

// "{", the bytes as upper-case hexadecimal digits, "}". Data of a full line
// or more is split into lines one level deeper.
void WriteHexBlock(OutputBuffer& out, ByteView bytes, std::size_t level);

}  // namespace vellox::formtext
