#pragma once

// Lines of text written into a OutputBuffer's room. The writer knows lines,
// indentation (two blanks per level) and CR LF, nothing of the form
// notation. Layouts ask it for room for the most a piece can take, write the
// piece there with the Put functions below and pass the end on; what was
// written becomes part of the text at Flush(). Growth and the text's limit
// are the buffer's: past the limit it raises EStreamError "Out of memory
// while expanding memory stream", and what was flushed before stays.
//
// A writer is a local of the function that writes, so that its cursor stays
// in registers; only one writer of a buffer is active at a time, and a
// layout that takes the buffer itself is called between Flush() and
// Resume().

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "formtext/little_endian.h"
#include "formtext/output_buffer.h"

namespace vellox::formtext {

inline constexpr std::size_t kBlanksPerLevel = 2;

// Up to this level the blanks of a line are copied as one block.
inline constexpr std::size_t kBlockLevels = 16;
inline constexpr char kBlankBlock[kBlockLevels * kBlanksPerLevel + 1] =
    "                                ";

// The room PutIndent takes at level.
constexpr std::size_t IndentRoom(std::size_t level) {
  return level <= kBlockLevels ? kBlockLevels * kBlanksPerLevel
                               : level * kBlanksPerLevel;
}

// The blanks that open a line at level, at p; returns their end. What the
// block carries beyond them is overwritten by what follows.
inline char* PutIndent(char* p, std::size_t level) {
  if (level <= kBlockLevels) {
    std::memcpy(p, kBlankBlock, kBlockLevels * kBlanksPerLevel);
  } else {
    std::memset(p, ' ', level * kBlanksPerLevel);
  }
  return p + level * kBlanksPerLevel;
}

// CR LF at p, stored as a block of kEndLineRoom bytes: one store of an
// immediate, where two bytes alone take two instructions. What follows
// overwrites the two beyond them, so a line end takes kEndLineRoom of room.
inline constexpr std::size_t kEndLineRoom = 4;
inline char* PutEndLine(char* p) {
  std::memcpy(p, "\r\n\0", kEndLineRoom);
  return p + 2;
}

// CR LF, then the blanks of level; takes 2 + IndentRoom(level).
inline char* PutNewLine(char* p, std::size_t level) {
  return PutIndent(PutEndLine(p), level);
}

// Most pieces of a line (names, numbers, blanks) are short. Copying them as
// two overlapping fixed-size blocks spares a library call per piece, and
// writes exactly n bytes.
inline void CopyShort(char* to, const char* from, std::size_t n) {
  if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// text at p, exactly its size; returns the end.
inline char* PutText(char* p, std::string_view text) {
  if (text.size() > 16) {
    std::memcpy(p, text.data(), text.size());
  } else {
    CopyShort(p, text.data(), text.size());
  }
  return p + text.size();
}

// Writes the decimal digits of value, with a leading "-" when negative, at
// p, which has room for kMaxDecimal bytes; returns the end. What the room
// carries beyond the end may be overwritten.
inline constexpr std::size_t kMaxDecimal = 20;

// "00" to "99", two characters each.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536"
    "37383940414243444546474849505152535455565758596061626364656667686970717273"
    "7475767778798081828384858687888990919293949596979899";

// The decimal digits of 0 to 999, lowest address first in the low three
// bytes, and their count in the high byte.
constexpr std::array<std::uint32_t, 1000> MakeSmallDecimals() {
  std::array<std::uint32_t, 1000> t{};
  for (std::uint32_t u = 0; u < 1000; ++u) {
    const std::uint32_t count = u < 10 ? 1 : u < 100 ? 2 : 3;
    std::uint32_t digits = 0;
    for (std::uint32_t i = 0, v = u; i < count; ++i, v /= 10) {
      digits |= ('0' + v % 10) << (8 * (count - 1 - i));
    }
    t[u] = digits | count << 24;
  }
  return t;
}
inline constexpr std::array<std::uint32_t, 1000> kSmallDecimals =
    MakeSmallDecimals();

inline char* FormatDecimal(std::int64_t value, char* p) {
  std::uint64_t u = static_cast<std::uint64_t>(value);
  // Most numbers of a form are coordinates, sizes and counts of a few
  // digits, which skip the general path: 7, 42, 192, 1024. A value from 0
  // to 999 is tested first, as one unsigned comparison, and its digits are
  // stored as four bytes from a table, the last of which is overwritten by
  // what follows.
  if (u >= 1000) {
    if (value < 0) {
      *p++ = '-';
      // Negated in unsigned arithmetic, so the most negative value stays
      // exact.
      u = 0 - u;
    }
    if (u >= 10000) {
      // to_chars of an integer never consults the locale.
      return std::to_chars(p, p + kMaxDecimal, u).ptr;
    }
    if (u >= 1000) {
      std::memcpy(p, kDigitPairs + 2 * (u / 100), 2);
      std::memcpy(p + 2, kDigitPairs + 2 * (u % 100), 2);
      return p + 4;
    }
  }
  const std::uint32_t digits = kSmallDecimals[u];
  StoreLe32(p, digits);
  return p + (digits >> 24);
}

class TextWriter {
 public:
  explicit TextWriter(OutputBuffer& out) : out_(out) { Take(out.Spare()); }
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Room for count bytes at the cursor. The caller writes there and passes
  // the end of what it wrote to Done(), at most count bytes on.
  [[gnu::always_inline]] char* Room(std::size_t count) {
    if (static_cast<std::size_t>(end_ - p_) < count) {
      Take(out_.Refill(p_, count));
    }
    return p_;
  }
  // For a loop whose pieces take at most count bytes each: makes room for
  // one and returns the last cursor position at which count bytes fit,
  // which the loop keeps and Room(count, fits) renews, so that its test for
  // room is one comparison.
  const char* Fits(std::size_t count) {
    Room(count);
    return end_ - count;
  }
  [[gnu::always_inline]] char* Room(std::size_t count, const char*& fits) {
    if (p_ > fits) {
      Take(out_.Refill(p_, count));
      fits = end_ - count;
    }
    return p_;
  }
  void Done(char* end) { p_ = end; }

  // Makes what was written part of the text. A writer that goes on after
  // the buffer was written by someone else calls Resume() first.
  void Flush() { out_.Commit(p_); }
  void Resume() { Take(out_.Spare()); }

  void Write(std::string_view text) { Done(PutText(Room(text.size()), text)); }
  void Write(char c) {
    char* p = Room(1);
    *p = c;
    Done(p + 1);
  }
  // CR LF, then the blanks of level.
  void NewLine(std::size_t level) {
    Done(PutNewLine(Room(2 + IndentRoom(level)), level));
  }
  void EndLine() { Done(PutEndLine(Room(kEndLineRoom))); }

 private:
  void Take(OutputBuffer::Span room) {
    p_ = room.begin;
    end_ = room.end;
  }

  OutputBuffer& out_;
  char* p_;
  char* end_;
};

}  // namespace vellox::formtext
