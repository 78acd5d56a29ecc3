#pragma once

// The layouts of quoted strings, wide strings and binary data. Each appends
// the value's text to out; level is the level of the line the value starts
// on.

#include <cstddef>

#include "formtext/byte_reader.h"
#include "base/code_page.h"
#include "formtext/text_buffer.h"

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

// Characters of one string on one line; a "#" item counts as one.
inline constexpr std::size_t kMaxStringLineChars = 64;
// Bytes of binary data on one line, two hexadecimal digits each.
inline constexpr std::size_t kHexBytesPerLine = 32;

// bytes are the string's 8-bit characters. Strings longer than one line
// start on a line of their own one level deeper; lines are joined by " +".
// A double-byte character of code_page is never split between lines.
void WriteQuotedString(TextBuffer& out, ByteView bytes, std::size_t level,
                       const CodePage& code_page,
                       Spelling spelling = Spelling::kCodePage);

// When WriteQuotedString would write bytes as one quoted run on the line it
// starts on (at most 64 characters, none of them a "#" item), writes that at
// p, which has room for 66 bytes, and returns the end; else nullptr. It
// spells the bytes as they are, so for Spelling::kUtf8 only ASCII may take
// it (WriteOneRunUtf8String).
char* WriteOneRunString(ByteView bytes, char* p);

// chars holds the 16-bit characters, little-endian, two bytes each. The same
// layout as WriteQuotedString, except that characters above 255 become "#"
// items too.
void WriteWideString(TextBuffer& out, ByteView chars, std::size_t level,
                     const CodePage& code_page,
                     Spelling spelling = Spelling::kCodePage);

// The same for a UTF-8 string, and for any string spelled in UTF-8: the
// bytes are written as one run when they are ASCII alone and
// WriteOneRunString writes them so.
char* WriteOneRunUtf8String(ByteView utf8, char* p);

// utf8 holds UTF-8 text: its characters as 16-bit code units (a character
// above U+FFFF as its surrogate pair) are written exactly as WriteWideString
// writes them. Raises EReadError "Invalid property value" when utf8 is not
// well-formed UTF-8, before anything is written.
void WriteUtf8String(TextBuffer& out, ByteView utf8, std::size_t level,
                     const CodePage& code_page,
                     Spelling spelling = Spelling::kCodePage);

// "{", the bytes as upper-case hexadecimal digits, "}". Data of a full line
// or more is split into lines one level deeper.
void WriteHexBlock(TextBuffer& out, ByteView bytes, std::size_t level);

}  // namespace vellox::formtext
