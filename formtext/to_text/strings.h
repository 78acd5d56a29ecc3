#pragma once

// The layouts of quoted strings, wide strings and binary data. Each appends
// the value's text to out; level is the level of the line the value starts
// on.

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/code_page.h"
#include "formtext/binary/byte_reader.h"
#include "formtext/output_buffer.h"
#include "formtext/to_text/text_writer.h"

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

// Runs are judged eight bytes at a time, loaded lowest byte first.
inline constexpr std::uint64_t kEachByte = 0x0101010101010101u;
inline constexpr std::uint64_t kItemHighBits = kEachByte * 0x80;

// Nonzero in kItemHighBits exactly when some byte of x is below 32 or is the
// quote. Flipping the low three bits of each byte maps the quote (27) to 20
// and keeps bytes below 20 below it, while no other byte goes below 21, so
// the items are the bytes that come out below 21: the lowest of them takes
// no borrow from below, so its high bit is set, and with none of them no
// subtraction borrows at all. Without the mask to the high bits, results of
// several blocks can be gathered with "|" and masked once.
inline std::uint64_t UnmaskedItemBits(std::uint64_t x) {
  const std::uint64_t y = x ^ (kEachByte * 0x07);
  return (y - kEachByte * 0x21) & ~y;
}

// The one-run layout, refusing besides the items any byte whose high bit is
// set in refused: 0 for 8-bit characters, 80 in each byte for UTF-8, whose
// bytes above 127 belong to characters of more than one byte. The bytes are
// copied in blocks before they are judged, and the judgement of all blocks
// is tested once at the end: p has room for them whatever the verdict, and
// a refused string leaves its copy there for the general layout to
// overwrite. In the header, so that the converter's loop takes it inline:
// out of line, the call and its arguments cost as much as the copy of a
// typical string.
[[gnu::always_inline]] inline char* WriteOneRun(ByteView bytes, char* p,
                                                std::uint64_t refused) {
  const std::size_t n = bytes.size;
  if (n > kMaxStringLineChars) return nullptr;
  const std::uint8_t* const from = bytes.data;
  char* const run = p + 1;
  std::uint64_t judged;
  if (n >= 8) {
    // Eight bytes at a time; the last block overlaps the one before it
    // rather than reading past the string (for eight bytes, it is the
    // first). The bound of each step is a constant once the loop is
    // unrolled.
    const std::uint64_t first = LoadLe64(from);
    StoreLe64(run, first);
    judged = UnmaskedItemBits(first) | (first & refused);
    for (std::size_t i = 8; i + 8 < n; i += 8) {
      const std::uint64_t x = LoadLe64(from + i);
      StoreLe64(run + i, x);
      judged |= UnmaskedItemBits(x) | (x & refused);
    }
    const std::uint64_t x = LoadLe64(from + n - 8);
    judged |= UnmaskedItemBits(x) | (x & refused);
    StoreLe64(run + n - 8, x);
  } else if (n >= 4) {
    // Two four-byte blocks that overlap, judged as one: "Tahoma" is "Taho"
    // and "homa".
    const std::uint64_t head = LoadLe32(from);
    const std::uint64_t tail = LoadLe32(from + n - 4);
    const std::uint64_t x = head | tail << 32;
    judged = UnmaskedItemBits(x) | (x & refused);
    StoreLe32(run, static_cast<std::uint32_t>(head));
    StoreLe32(run + n - 4, static_cast<std::uint32_t>(tail));
  } else if (n > 0) {
    // The first, middle and last byte cover up to three; the block's other
    // bytes are letters, which no test refuses.
    const std::uint64_t x = std::uint64_t{from[0]} |
                            std::uint64_t{from[n / 2]} << 8 |
                            std::uint64_t{from[n - 1]} << 16 |
                            (kEachByte * 'a') << 24;
    judged = UnmaskedItemBits(x) | (x & refused);
    run[0] = static_cast<char>(from[0]);
    run[n / 2] = static_cast<char>(from[n / 2]);
    run[n - 1] = static_cast<char>(from[n - 1]);
  } else {
    judged = 0;
  }
  if ((judged & kItemHighBits) != 0) return nullptr;
  p[0] = '\'';
  run[n] = '\'';
  return run + n + 1;
}

// When WriteQuotedString would write bytes as one quoted run on the line it
// starts on (at most 64 characters, none of them a "#" item), writes that at
// p, which has room for 66 bytes, and returns the end; else nullptr. It
// spells the bytes as they are, so for Spelling::kUtf8 only ASCII may take
// it (WriteOneRunUtf8String).
[[gnu::always_inline]] inline char* WriteOneRunString(ByteView bytes,
                                                      char* p) {
  return WriteOneRun(bytes, p, 0);
}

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
